// Random damage to good profile files and packed save slots. The profile reader must refuse every
// damaged file (keeping it aside and loading the backup), never crash and never load a file that
// is not a whole good one; the save-slot reader must never hand out more bytes than its blobs
// hold. Runs for BRANNOC_SOAK_SECONDS (default 2) shared by both inputs; the seed is printed so
// that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "game/player/PlayerSlots.h"
#include "game/player/ProfileFiles.h"
#include "game/player/SaveGameManager.h"

#include "ProfileTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace profiletest;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Flips, edge-value overwrites, cuts, insertions and runs, one to four at a time.
std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& random)
{
    const int rounds = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rounds; ++r) {
        const size_t at = b.empty() ? 0 : random() % b.size();
        switch (random() % 6) {
        case 0:
            if (!b.empty()) b[at] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1: {
            static const uint8_t edges[] = {0, 1, 0x7F, 0x80, 0xFF};
            if (!b.empty()) b[at] = edges[random() % 5];
            break;
        }
        case 2: b.resize(at); break;
        case 3: b.insert(b.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
        case 4:
            for (size_t i = at; i < b.size() && i < at + 16; ++i) b[i] = 0xFF;
            break;
        default:
            if (b.size() >= 4) {
                const uint32_t v = random() % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(random() % 4000);
                const size_t w = at & ~size_t{3};
                if (w + 4 <= b.size()) PutU32(b, w, v);
            }
            break;
        }
    }
    return b;
}

} // namespace

TEST(ProfileFuzz, DamagedFilesAndSaveSlots)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    DataHome home;
    const std::string folder = home.Profiles() + "/Ash";
    const std::string path = folder + "/Ash.profile";
    const ImageSpec goodSpec{u"Ash", 1, 2, 3}, backupSpec{u"Ash", 4, 5, 6};
    const std::vector<uint8_t> good = GoldenLocalImage(goodSpec), backup = GoldenLocalImage(backupSpec);

    // Packed save slots: a good packing of two slots, cut into the three blobs.
    std::vector<uint8_t> packed(3000, 0);
    PutU32(packed, 0, 3000);
    PutU32(packed, 4, 204);
    PutU32(packed, 212, 2784);

    ConsoleLines quiet; // the refusals' lines stay out of the test output
    const auto end = Clock::now() + std::chrono::duration<double>(SoakSeconds());
    int files = 0, slots = 0;
    while (Clock::now() < end) {
        if (random() % 2) {
            const std::vector<uint8_t> damaged = Mutate(good, random);
            fs::remove_all(folder);
            WriteBytes(path, damaged);
            WriteBytes(path + ".bak", backup);
            CProfileFiles reader;
            reader.FindProfilesFolder();
            ASSERT_EQ(reader.EnumerateProfiles(), 1);
            Player p;
            ASSERT_TRUE(reader.ReadProfileFile(p));
            const bool whole = damaged == good;
            EXPECT_TRUE(CProfileFiles::BuildLocalImage(p) == (whole ? good : backup)) << "seed " << seed;
            EXPECT_EQ(p.corrupt, !whole);
            ++files;
        } else {
            Player owner;
            owner.loaded = true;
            std::array<Player*, 8> table = {&owner};
            CSaveGameManager saves;
            saves.SetPlayers(table);
            const std::vector<uint8_t> damaged = Mutate(packed, random);
            size_t given = 0;
            for (int32_t k = 0; k < 3; ++k) {
                const size_t from = static_cast<size_t>(k) * 1000;
                if (from >= damaged.size()) break;
                SettingValue v;
                v.type = SettingValue::BLOB;
                v.blob = damaged.data() + from;
                v.length = static_cast<uint32_t>(std::min<size_t>(1000, damaged.size() - from));
                owner.SetSetting(24 + k, v);
                given += v.length;
            }
            saves.ReadFromProfile(0);
            size_t held = 0;
            for (int32_t s = 0; s < SAVE_SLOT_COUNT; ++s) {
                SaveSlot slot;
                if (!saves.GetSaveSlot(0, s, slot)) continue;
                EXPECT_GE(slot.size, 0);
                EXPECT_EQ(static_cast<size_t>(slot.size), slot.data.size());
                held += slot.data.size();
            }
            EXPECT_LE(held, given) << "seed " << seed;
            ++slots;
        }
    }
    std::printf("%d profile files, %d save-slot packings\n", files, slots);
}
