// Profiles: the per-frame pass writing one changed profile (temporary, sync, backup link,
// rename) against a bare write, fsync and rename of the same 21630 bytes; loading a slot's
// profile (read, checksum, save slots unpacked, options restored, statistics) against reading
// the file and hashing it. Goals: save at most 1.3x, load at most 2x and under 5 ms. The files
// live in a temporary folder under /tmp, so the figures are of that file system.
#include "game/player/PlayerSlots.h"
#include "game/player/ProfileFiles.h"
#include "game/player/UserOptions.h"

#include "engine/system/Console.h"
#include "engine/system/Hash.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Quiet(const char*, void*) {}

// A data folder of its own with one written profile, its options and statistics in save slots.
struct Fixture {
    std::string root;
    std::unique_ptr<CPlayerSlots> slots;
    Fixture()
    {
        qv_Console_SetRedirect(&Quiet, nullptr);
        char pattern[] = "/tmp/brannoc-bench-profiles-XXXXXX";
        root = ::mkdtemp(pattern);
        ::setenv("XDG_DATA_HOME", root.c_str(), 1);
        slots = std::make_unique<CPlayerSlots>();
        slots->InitPlayerSlots(ProfileConfig{});
        slots->SetActiveSlot(0);
        slots->CreateDefaultProfile();
        Player& p = *slots->GetPlayer(0);
        p.AddStat(43, 1);
        p.options->SaveToSaveSlots(slots->Saves(), 0, true);
        slots->SaveChangedProfiles();
        slots->SaveChangedProfiles();
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string Path() const { return root + "/Brannoc/profiles/Ruvizu ZiRizu/Ruvizu ZiRizu.profile"; }
};

void SaveChangedProfiles(benchmark::State& state)
{
    Fixture f;
    Player& p = *f.slots->GetPlayer(0);
    for (auto _ : state) {
        p.settingsChanged = true;
        f.slots->SaveChangedProfiles();
    }
    if (p.settingsChanged) state.SkipWithError("the profile was not written");
}

void WriteFsyncRename(benchmark::State& state)
{
    Fixture f;
    const std::vector<uint8_t> image = CProfileFiles::BuildLocalImage(*f.slots->GetPlayer(0));
    const std::string path = f.Path(), temporary = path + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, image.data(), image.size()));
        ::fsync(fd);
        ::close(fd);
        std::rename(temporary.c_str(), path.c_str());
    }
}

void LoadPlayerSlotProfile(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.slots->LoadPlayerSlotListedProfile(1, 0));
    if (f.slots->GetPlayer(1)->GetStat(43) != 1) state.SkipWithError("the profile did not load");
}

void ReadAndHash(benchmark::State& state)
{
    Fixture f;
    const std::string path = f.Path();
    std::vector<uint8_t> bytes(PROFILE_FILE_SIZE + 1);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        benchmark::DoNotOptimize(qv_Fnv1a_32(bytes.data(), got));
    }
}

BENCHMARK(SaveChangedProfiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteFsyncRename)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadPlayerSlotProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadAndHash)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
