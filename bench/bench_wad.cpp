// Reading every member of a ~50 MB archive of mixed stored and deflated members, against
// reading the same members' bytes from loose files in a folder and inflating them with zlib's
// own inflate. The archive is opened (and its signature checked) once, outside the timed loop;
// BM_WadOpen times that check on its own. The Inflate cases time whole-member inflate alone,
// from memory into memory, of the archive's deflated members: the engine's (qv_Zip_InflateRaw),
// libdeflate's with one decompressor kept, and zlib's; the NetBlock cases the same for the
// zlib-format network data blocks (qv_Zip_Inflate against libdeflate's zlib decompressor).
#include "engine/data/Signature.h"
#include "engine/data/Wad.h"
#include "engine/data/Zip.h"

#include <benchmark/benchmark.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The position in members is also the member's index in the archive and its file name in the
// folder, so the three must stay in step. totalBytes counts unpacked bytes.
struct Fixture {
    std::string archivePath, folder;
    std::vector<QV::ArchiveMember> members;
    std::shared_ptr<QV::CWadArchive> archive;
    size_t totalBytes = 0;
};

// The bytes depend only on index and size, so every run builds the same members.
std::vector<uint8_t> MakeMember(size_t index, size_t size)
{
    std::vector<uint8_t> out(size);
    // Xorshift, used for odd members, would stay at zero if seeded with zero. Index 0 starts from
    // 7 and index 1 from 2654435768.
    uint32_t x = uint32_t(index) * 2654435761u + 7;
    if (index % 2 == 0) { // text-like: deflates to about a third
        static const char words[] = "card duel mana creature spell land graveyard library hand battlefield ";
        for (size_t i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            // The top four bits of x move the read position 0 to 15 letters ahead; the high bits
            // are used because the low bits of such a generator repeat quickly. The modulus leaves
            // out the string's terminator.
            out[i] = uint8_t(words[(i + (x >> 28)) % (sizeof words - 1)]);
        }
    } else { // already compressed data (textures, sounds): stored
        for (auto& b : out) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x);
        }
    }
    return out;
}

// The first caller pays for building everything, so each benchmark calls this before its timed
// loop. Later calls return at once, as a set archive pointer marks the fixture as built.
Fixture& Setup()
{
    static Fixture f;
    if (f.archive) return f;
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the files of two runs at the same time apart.
    const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/brannoc-bench-wad-" + std::to_string(getpid());
    f.archivePath = base + ".WAD";
    f.folder = base + "-folder";
    std::string privatePem, publicPem, error;
    // A new key pair is made for each run. Its public half has to be set before OpenFile below,
    // which checks the signature made with the private half.
    if (!QV::GenerateSigningKey(privatePem, publicPem, &error) || !qv_Wad_SetPublicKey(publicPem.c_str(), &error)) {
        std::fprintf(stderr, "key: %s\n", error.c_str());
        std::abort();
    }
    std::vector<uint8_t> image;
    QV::WadWriter writer(image);
    writer.Begin(QV_WAD_VERSION, "<WAD_HEADER/>", &error);
    size_t total = 0;
    // Counts unpacked bytes up to 52,428,800; the last member may overshoot that by less than its
    // own size.
    for (size_t i = 0; total < (50u << 20); ++i) {
        // Sizes lie between 32,768 and 432,767 bytes: member 1 has 40,687, and member 51 wraps
        // round to 36,637.
        const size_t size = 32768 + (i * 7919) % 400000;
        const std::vector<uint8_t> data = MakeMember(i, size);
        if (!writer.Add("DATA\\M" + std::to_string(i) + ".BIN", data.data(), data.size(), QV::WadWriter::Packing::Auto, &error, 6)) std::abort();
        total += size;
    }
    writer.Finish(&error);
    // The signature goes on the finished image, so this comes after Finish and before the file is
    // written.
    QV::AppendWadSignature(image, privatePem, &error);
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // OpenFile reads it.
    std::ofstream(f.archivePath, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    f.archive = QV::CWadArchive::OpenFile(f.archivePath, "BENCH.WAD", &error);
    if (!f.archive) {
        std::fprintf(stderr, "open: %s\n", error.c_str());
        std::abort();
    }
    // The folder holds each member's bytes as the archive stores them.
    std::system(("mkdir -p '" + f.folder + "'").c_str());
    for (size_t i = 0; i < f.archive->MemberCount(); ++i) {
        std::vector<uint8_t> stored;
        f.archive->ReadStored(i, stored, &error);
        std::ofstream(f.folder + "/" + std::to_string(i), std::ios::binary).write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
        f.members.push_back(f.archive->Member(i));
        f.totalBytes += f.archive->Member(i).size;
    }
    std::fprintf(stderr, "archive: %zu members, %zu bytes unpacked, %zu bytes on disk\n", f.members.size(), f.totalBytes, image.size());
    return f;
}

void BM_WadReadAll(benchmark::State& state)
{
    Fixture& f = Setup();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        for (size_t i = 0; i < f.members.size(); ++i) {
            if (!f.archive->ReadMember(i, out, nullptr)) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Both this and the folder benchmark report unpacked bytes, so their rates compare directly
    // whatever was read from disk.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.totalBytes));
}

// The caller must size out to the exact unpacked length beforehand, since this never resizes it.
bool InflateWithZlib(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data with no header or checksum, here
    // with the full 32 KB window.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    // Both tests are needed: the stream must end, and it must fill the buffer. If member 2, of
    // 48,606 bytes, gave only 48,600, six bytes would be left and the result is false.
    return status == Z_STREAM_END && z.avail_out == 0;
}

void BM_FolderReadAll(benchmark::State& state)
{
    Fixture& f = Setup();
    std::vector<uint8_t> stored, out;
    for (auto _ : state) {
        for (size_t i = 0; i < f.members.size(); ++i) {
            std::FILE* file = std::fopen((f.folder + "/" + std::to_string(i)).c_str(), "rb");
            stored.resize(size_t(f.members[i].stored));
            const size_t got = std::fread(stored.data(), 1, stored.size(), file);
            std::fclose(file);
            if (got != stored.size()) state.SkipWithError("short read");
            if (f.members[i].compressed) {
                out.resize(size_t(f.members[i].size));
                if (!InflateWithZlib(stored, out)) state.SkipWithError("inflate failed");
                benchmark::DoNotOptimize(out.data());
            } else {
                // A stored member is usable as read, so no second buffer is filled.
                benchmark::DoNotOptimize(stored.data());
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.totalBytes));
}

void BM_WadOpen(benchmark::State& state)
{
    Fixture& f = Setup();
    for (auto _ : state) {
        std::string error;
        // The archive is destroyed at the end of each pass, so closing it is part of the time.
        auto archive = QV::CWadArchive::OpenFile(f.archivePath, "BENCH.WAD", &error);
        if (!archive) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(archive.get());
    }
}

// The deflated members' stored bytes and unpacked sizes, in memory.
struct Packed {
    // stored and sizes run in parallel: entry i of both describes the same member, though i is not
    // its archive index, as uncompressed members are skipped.
    std::vector<std::vector<uint8_t>> stored;
    std::vector<size_t> sizes;
    size_t totalBytes = 0;
};

Packed& DeflatedMembers()
{
    static Packed p;
    // A filled list marks the work as done, so the three Inflate cases share one copy.
    if (!p.stored.empty()) return p;
    Fixture& f = Setup();
    std::string error;
    for (size_t i = 0; i < f.members.size(); ++i) {
        if (!f.members[i].compressed) continue;
        std::vector<uint8_t> stored;
        if (!f.archive->ReadStored(i, stored, &error)) std::abort();
        p.stored.push_back(std::move(stored));
        p.sizes.push_back(size_t(f.members[i].size));
        p.totalBytes += size_t(f.members[i].size);
    }
    return p;
}

enum class Inflater { Engine,
                      Libdeflate,
                      Zlib };

template <Inflater kind>
void BM_Inflate(benchmark::State& state)
{
    Packed& p = DeflatedMembers();
    std::vector<uint8_t> out;
    // Allocated for every kind, though only the libdeflate case uses it; being outside the loop,
    // it costs the others no measured time.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        for (size_t i = 0; i < p.stored.size(); ++i) {
            // Growing the vector zeroes the added bytes inside the timed loop, at the same cost
            // for all three inflaters.
            out.resize(p.sizes[i]);
            bool ok = false;
            if (kind == Inflater::Engine) {
                ok = qv_Zip_InflateRaw(p.stored[i].data(), p.stored[i].size(), out.data(), out.size());
            } else if (kind == Inflater::Libdeflate) {
                // Given a place for the length, libdeflate accepts output shorter than the buffer,
                // so the length has to be compared as well.
                size_t made = 0;
                ok = libdeflate_deflate_decompress(d, p.stored[i].data(), p.stored[i].size(), out.data(), out.size(), &made) ==
                         LIBDEFLATE_SUCCESS &&
                     made == out.size();
            } else {
                ok = InflateWithZlib(p.stored[i], out);
            }
            if (!ok) state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.totalBytes));
}

// A network data block: 16 KB of the text-like member data in the zlib format.
template <bool engine>
void BM_NetBlock(benchmark::State& state)
{
    // Index 0 is even, which selects the text-like data.
    const std::vector<uint8_t> data = MakeMember(0, 16384);
    // The block is compressed once, before timing, and must stay allocated until the loop ends.
    qvZipStream* block = qv_Zip_CreateStream(uint32_t(data.size()), data.data());
    std::vector<uint8_t> out(data.size());
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        bool ok = false;
        if (engine) {
            ok = qv_Zip_Inflate(block->length, block->data, out.data(), uint32_t(out.size()));
        } else {
            size_t made = 0;
            ok = libdeflate_zlib_decompress(d, block->data, block->length, out.data(), out.size(), &made) == LIBDEFLATE_SUCCESS;
        }
        if (!ok) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    qv_Zip_FreeStream(block);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

BENCHMARK(BM_WadReadAll)->Unit(benchmark::kMillisecond);
// The given names replace the template's own, so a filter on Inflate/ picks the three cases
// together.
BENCHMARK_TEMPLATE(BM_Inflate, Inflater::Engine)->Name("Inflate/engine")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Inflate, Inflater::Libdeflate)->Name("Inflate/libdeflate")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Inflate, Inflater::Zlib)->Name("Inflate/zlib")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_NetBlock, true)->Name("NetBlock/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_NetBlock, false)->Name("NetBlock/libdeflate")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FolderReadAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WadOpen)->Unit(benchmark::kMillisecond);

} // namespace

// Written out in place of BENCHMARK_MAIN because the temporary files have to be deleted after the
// last benchmark.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Normally returns the fixture the benchmarks used; if the filter chose none that needs it, it
    // is built here just to be removed.
    Fixture& f = Setup();
    std::remove(f.archivePath.c_str());
    std::system(("rm -rf '" + f.folder + "'").c_str());
    benchmark::Shutdown();
    return 0;
}
