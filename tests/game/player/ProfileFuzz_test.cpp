// Random damage to good profile files and packed save slots. The profile reader must refuse every
// damaged file (keeping it aside and loading the backup), never crash and never load a file that
// is not a whole good one; the save-slot reader must never hand out more bytes than its blobs
// hold. Runs for BRANNOC_SOAK_SECONDS (default 2) shared by both inputs; the seed is printed so
// that a failure can be replayed with BRANNOC_FUZZ_SEED.
//
// Every field of a profile the game made (decks, a sealed slot, statistics, options), mutated
// with its checksum sealed again so that only the checks of its contents stand between the bytes
// and the readers: each field walked through edge values, then random mutations of several fields
// for the remaining time. A file is either refused (kept aside byte for byte, nothing written in
// its place) or loads with every count, length and index within its range. Run under the
// sanitizer build, a read past a block is a report.
#include "game/player/PlayerSlots.h"
#include "game/player/ProfileFiles.h"
#include "game/player/SaveGameManager.h"

#include "game/player/DeckFixture.h"
#include "game/player/PlayerData.h"
#include "game/player/UserOptions.h"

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

namespace {

constexpr size_t kSettingsAt = 72;
constexpr size_t kAchievementsAt = 4268;
constexpr size_t kProgressAt = 4418;
constexpr size_t kSealedSlot = 3;

size_t PackedAt(size_t at) { return kSettingsAt + 1112 + (at / 1000) * 1028 + at % 1000; }

struct Field {
    size_t at; // in the file
    int width; // 1, 2 or 4 bytes
};

// The profile's fields: the name's units, the settings, the blobs' lengths, the packing's total and
// slot sizes, every statistic, every byte and word of the options block, the achievement entries,
// the progress block's header, every sealed slot's booster count, every byte of the sealed slot in
// use, the owned-deck count, every entry's uid and every byte of the deck in use.
std::vector<Field> ProfileFields()
{
    std::vector<Field> f;
    for (size_t i = 0; i < 32; ++i) f.push_back({8 + 2 * i, 2});
    for (size_t at : {size_t{0}, size_t{4}, size_t{520}, size_t{524}}) f.push_back({kSettingsAt + at, 4});
    for (size_t i = 0; i < 256; i += 51) f.push_back({kSettingsAt + 8 + 2 * i, 2});
    for (size_t k = 0; k < 18; ++k) f.push_back({kSettingsAt + 528 + 4 * k, 4});
    for (size_t at : {size_t{2136}, size_t{3164}, size_t{4192}}) f.push_back({kSettingsAt + at, 4});
    for (size_t at : {size_t{0}, size_t{4}, size_t{212}}) f.push_back({PackedAt(at), 4});
    for (size_t i = 0; i < 51; ++i) f.push_back({PackedAt(8 + 4 * i), 4});
    for (size_t i = 0; i < OPTIONS_BLOCK_SIZE; ++i) {
        f.push_back({PackedAt(216 + i), 1});
        // Words that would straddle two blobs are left to the bytes and the random rounds.
        if (i % 4 == 0 && (216 + i) % 1000 <= 996) f.push_back({PackedAt(216 + i), 4});
    }
    for (size_t i = 0; i < 150; ++i) f.push_back({kAchievementsAt + i, 1});
    for (size_t i = 0; i < ProgressAt::SEALED; ++i) f.push_back({kProgressAt + i, 1});
    for (size_t s = 0; s < 40; ++s) f.push_back({kProgressAt + ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * s + 393, 1});
    const size_t sealed = kProgressAt + ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * kSealedSlot;
    for (size_t i = 0; i < ProgressAt::SEALED_ENTRY; ++i) f.push_back({sealed + i, 1});
    for (size_t at : {size_t{380}, size_t{384}, size_t{388}}) f.push_back({sealed + at, 4});
    f.push_back({kProgressAt + ProgressAt::OWNED_COUNT, 4});
    for (size_t e = 0; e < 23; ++e) f.push_back({kProgressAt + ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * e, 4});
    for (size_t i = 0; i < ProgressAt::OWNED_ENTRY; ++i) f.push_back({kProgressAt + ProgressAt::OWNED + i, 1});
    return f;
}

uint32_t ReadField(const std::vector<uint8_t>& b, const Field& f)
{
    uint32_t v = 0;
    for (int i = 0; i < f.width; ++i) v |= static_cast<uint32_t>(b[f.at + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

void WriteField(std::vector<uint8_t>& b, const Field& f, uint32_t v)
{
    for (int i = 0; i < f.width; ++i) b[f.at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint32_t> EdgeValues(const Field& f, uint32_t original)
{
    switch (f.width) {
    case 1: return {0, 0xFF, original ^ 0x80u};
    case 2: return {0, 0xFFFF, 0xD800};
    default: return {0, 0xFFFFFFFFu, 0x7FFFFFFFu, 1025, 3001, original + 1};
    }
}

class ProfileFieldFuzz : public deck_test::DeckFixture {
protected:
    // The game's profile: deck 900 edited with lands by hand, sealed slot 3 with a booster opened,
    // statistics; its bytes on disk.
    void MakeProfile()
    {
        CPlayerSlots slots;
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetActiveSlot(0);
        ASSERT_TRUE(slots.CreateDefaultProfile());
        Player& p = *slots.GetPlayer(0);
        ASSERT_TRUE(p.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeck(L"RED").get(), false));
        DeckRecord* deck = p.options->FindDeckExtra(900);
        ASSERT_TRUE(deck->MoveToSideboard(0));
        deck->SetLandCounts({0, 0, 0, 10, 7}, true);
        p.options->SetU32(OptionsAt::SEEDS + 4 * kSealedSlot, 4242);
        ASSERT_TRUE(p.options->UnlockSealedDeck(static_cast<int32_t>(kSealedSlot)));
        ASSERT_TRUE(p.options->OpenNextBooster(static_cast<int32_t>(kSealedSlot)));
        p.AddStat(1, 5);
        p.AddStat(43, 2);
        slots.RequestProfileSave();
        slots.SaveChangedProfiles();
        folder = home.Profiles() + "/" + p.fileName;
        path = folder + "/" + p.fileName + ".profile";
        good = ReadBytes(path);
        ASSERT_EQ(good.size(), PROFILE_FILE_SIZE);
    }

    // One load of bytes (their checksum sealed again) through the game's own path; the outcome's
    // rules checked. Returns whether the file loaded.
    bool LoadAndCheck(std::vector<uint8_t> bytes, const std::string& what)
    {
        PutU32(bytes, 4, qv_Fnv1a_32(bytes.data() + 8, PROFILE_PAYLOAD_SIZE));
        WriteBytes(path, bytes);
        CPlayerSlots slots;
        slots.hooks.showErrorMessage = [](const char*) {};
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetActiveSlot(0);
        EXPECT_EQ(slots.Files().GetProfileCount(), 1) << what;
        const bool loaded = slots.LoadPlayerSlotListedProfile(0, 0);
        Player& p = *slots.GetPlayer(0);
        slots.AssignPlayerSeat(0, 0, true);
        if (!loaded) {
            EXPECT_FALSE(p.loaded) << what;
            EXPECT_EQ(p.options, nullptr) << what;
            slots.SaveChangedProfiles();
            EXPECT_FALSE(fs::exists(path)) << what << ": nothing written in the refused file's place";
            std::vector<std::string> kept;
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename().string().find(".corrupt-") != std::string::npos) kept.push_back(entry.path().string());
            EXPECT_EQ(kept.size(), 1u) << what;
            if (kept.size() == 1) {
                EXPECT_TRUE(ReadBytes(kept[0]) == bytes) << what << ": kept byte for byte";
            }
            for (const std::string& file : kept) fs::remove(file);
            return false;
        }
        EXPECT_TRUE(p.loaded) << what;
        if (!p.options) {
            ADD_FAILURE() << what << ": loaded without options";
            return true;
        }
        const UserOptions& o = *p.options;
        for (const auto& [uid, deck] : o.OwnedDecks()) {
            EXPECT_TRUE(uid != 0 || DeckRecord::FindDeckByUid(0)) << what << ": a phantom deck 0";
            EXPECT_LE(deck.MainSize() + deck.LandTotal(), DECK_CARD_LIMIT) << what << ": deck " << uid;
        }
        for (const auto& [slot, deck] : o.SealedDecks()) {
            EXPECT_LE(deck.MainSize() + deck.LandTotal(), DECK_CARD_LIMIT) << what << ": sealed slot " << slot;
            EXPECT_TRUE(std::isfinite(deck.strength)) << what;
            EXPECT_LE(deck.boosterCount, DECK_BOOSTERS) << what;
            for (const DeckCardVector* list : {&deck.main, &deck.sideboard})
                for (const DeckCardEntryRef& e : *list) EXPECT_LT(e.card, 19) << what << ": a card outside the pool";
        }
        for (size_t at : {OptionsAt::MUSIC_VOLUME, OptionsAt::SFX_VOLUME, OptionsAt::VOICE_VOLUME}) {
            const float v = o.Float(at);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << what << ": volume " << v;
        }
        EXPECT_LE(o.Byte(OptionsAt::AI_DIFFICULTY), 3) << what;
        for (size_t k = 0; k < 10; ++k) EXPECT_LE(o.Byte(OptionsAt::CAMPAIGNS + 53 * k + 3), 24) << what << ": campaign " << k;
        EXPECT_LT(o.Byte(OptionsAt::SEALED_SLOT), OPTIONS_SEALED_SLOTS) << what;
        for (int32_t s = 0; s < SAVE_SLOT_COUNT; ++s) {
            SaveSlot slot;
            if (slots.Saves().GetSaveSlot(0, s, slot)) {
                EXPECT_EQ(static_cast<size_t>(slot.size), slot.data.size()) << what;
            }
        }
        // The rules' questions of the loaded decks, and the profile saved again reads whole.
        CPlayerData data(slots);
        VOR::DeckLandChoice lands;
        if (data.GetProfileDeckLands(0, *VOR::CDeckTable::Instance().FindDeck(L"RED"), lands)) {
            int32_t total = 0;
            for (uint8_t c : lands.counts) total += c;
            EXPECT_LE(total, DECK_CARD_LIMIT) << what;
        }
        if (p.options->SaveToSaveSlots(slots.Saves(), 0, true)) {
            uint32_t total = 0;
            std::array<SaveSlot, SAVE_SLOT_COUNT> unpacked;
            std::string why;
            EXPECT_NE(CSaveGameManager::UnpackSettings(p.settings.data(), total, unpacked, why), CSaveGameManager::Unpacked::DAMAGED)
                << what << ": " << why;
        }
        return true;
    }

    DataHome home{"/dev/shm"};
    std::string folder, path;
    std::vector<uint8_t> good;
};

} // namespace

TEST_F(ProfileFieldFuzz, EveryFieldOfAMadeProfileResealed)
{
    MakeProfile();
    if (HasFatalFailure()) return;
    ConsoleLines quiet;
    ASSERT_TRUE(LoadAndCheck(good, "the profile as made"));
    const std::vector<Field> fields = ProfileFields();
    int loads = 0, refusals = 0;
    for (const Field& f : fields) {
        for (uint32_t v : EdgeValues(f, ReadField(good, f))) {
            std::vector<uint8_t> bytes = good;
            WriteField(bytes, f, v);
            const bool loaded = LoadAndCheck(bytes, "byte " + std::to_string(f.at) + " (width " + std::to_string(f.width) +
                                                        ") = " + std::to_string(v));
            ++(loaded ? loads : refusals);
            if (HasFailure()) return;
        }
    }
    // The three blobs' lengths together: a short blob before a long one is what sends a reader
    // that checks only their sum past the settings block.
    const uint32_t lengths[] = {0, 3, 4, 1000, 1024, 1025, 2992, 0xFFFFFFFFu};
    for (uint32_t a : lengths)
        for (uint32_t b : lengths)
            for (uint32_t c : lengths) {
                std::vector<uint8_t> bytes = good;
                PutU32(bytes, kSettingsAt + 2136, a);
                PutU32(bytes, kSettingsAt + 3164, b);
                PutU32(bytes, kSettingsAt + 4192, c);
                const bool loaded = LoadAndCheck(bytes, "blob lengths " + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c));
                ++(loaded ? loads : refusals);
                if (HasFailure()) return;
            }
    // Then several fields at once, and bytes anywhere in the payload, until the time is up.
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const auto end = Clock::now() + std::chrono::duration<double>(SoakSeconds());
    int rounds = 0;
    while (Clock::now() < end && !HasFailure()) {
        std::vector<uint8_t> bytes = good;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < changes; ++k) {
            if (random() % 4 == 0) {
                bytes[8 + random() % PROFILE_PAYLOAD_SIZE] = static_cast<uint8_t>(random());
                continue;
            }
            const Field& f = fields[random() % fields.size()];
            const std::vector<uint32_t> values = EdgeValues(f, ReadField(bytes, f));
            WriteField(bytes, f, random() % 3 ? values[random() % values.size()] : static_cast<uint32_t>(random()));
        }
        ++(LoadAndCheck(bytes, "seed " + std::to_string(seed) + ", round " + std::to_string(rounds)) ? loads : refusals);
        ++rounds;
    }
    std::printf("%zu fields, %d loaded, %d refused, %d random rounds\n", fields.size(), loads, refusals, rounds);
}
