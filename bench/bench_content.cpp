// The content scan of 10 signed 5 MB pack archives (header read, signature checked, each archive
// mounted as its header asks) against opening and checking the same archives through the archive
// layer alone and mounting them. Goal: at most 1.2x. A throw-away signing key is made once (it
// takes a second) and the archives live in a temporary folder under /tmp.
#include "game/content/ContentManager.h"

#include "engine/data/FileSystem.h"
#include "engine/data/Signature.h"
#include "engine/data/Wad.h"
#include "engine/system/Console.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Quiet(const char*, void*) {}

struct Packs {
    std::string root;
    std::vector<std::string> paths;
    Packs()
    {
        qv_Console_SetRedirect(&Quiet, nullptr);
        std::string key, pub, error;
        QV::GenerateSigningKey(key, pub, &error);
        qv_Wad_SetPublicKey(pub.c_str());
        char pattern[] = "/tmp/brannoc-bench-content-XXXXXX";
        root = ::mkdtemp(pattern);
        std::vector<uint8_t> noise(5u << 20);
        uint32_t x = 7;
        for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
        for (int i = 0; i < 10; ++i) {
            const std::string name = "Data_DLC_" + std::to_string(i) + ".WAD";
            const std::string header = "<CONTENTPACK UID=\"" + std::to_string(i) +
                                       "\"><CONTENTFLAGS><DECK_CONTENT/></CONTENTFLAGS><WAD_HEADER><ENTRY SOURCE=\"" + name +
                                       "\" ORDER=\"" + std::to_string(40 + i) + "\"/></WAD_HEADER></CONTENTPACK>";
            std::vector<uint8_t> archive;
            QV::WadWriter writer(archive);
            writer.Begin(QV_WAD_VERSION, header, &error);
            writer.Add("DECKS\\D" + std::to_string(i) + ".BIN", noise.data(), noise.size(), QV::WadWriter::Packing::Stored, &error);
            writer.Finish(&error);
            QV::AppendWadSignature(archive, key, &error);
            paths.push_back(root + "/" + name);
            std::ofstream(paths.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        }
    }
    ~Packs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        qv_Wad_SetPublicKey(nullptr);
    }
};

Packs& Fixture()
{
    static Packs packs;
    return packs;
}

void ContentScan(benchmark::State& state)
{
    Packs& packs = Fixture();
    for (auto _ : state) {
        qv_FileSystem_Reset();
        ContentManager manager(packs.root);
        manager.Enumerate(false);
        if (manager.Packs().size() != 10) state.SkipWithError("the packs did not list");
    }
}

void OpenCheckAndMount(benchmark::State& state)
{
    Packs& packs = Fixture();
    for (auto _ : state) {
        qv_FileSystem_Reset();
        for (size_t i = 0; i < packs.paths.size(); ++i)
            if (qv_FileSystem_MountWad(packs.paths[i], 40 + static_cast<int>(i)) != 0) state.SkipWithError("refused");
    }
}

BENCHMARK(ContentScan)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCheckAndMount)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
