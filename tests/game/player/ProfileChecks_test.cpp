// Every length, count and index a profile stores is checked before it is used. A profile whose
// checksum holds but whose contents do not read whole (save slots whose lengths leave their
// blobs, an options slot of another size, a block without its valid mark) is refused like a
// damaged file: kept aside byte for byte, its backup loaded, or no profile at all and none made
// quietly in its place. Values out of range in a profile that reads whole (deck counts, lands,
// card indices, volumes) are clamped and said to the person. Saves killed half-way leave nothing behind at
// the next start, and a save that cannot fit says so before it touches a file.
#include "game/player/PlayerData.h"
#include "game/player/PlayerSlots.h"
#include "game/player/ProfileFiles.h"
#include "game/player/SaveGameManager.h"
#include "game/player/UserOptions.h"

#include "game/player/DeckFixture.h"

#include "ProfileTestKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>

using namespace profiletest;
namespace fs = std::filesystem;

namespace {

constexpr size_t kSettings = 72;   // the settings block in the file
constexpr size_t kProgress = 4418; // the progress block in the file
constexpr size_t kOptionsAt = 216; // the options block in the packed save slots
constexpr size_t kSealedSlot = 3;  // the sealed slot the made profile keeps
constexpr uint32_t kDeckUid = 900; // the fixture's constructed deck

// Where byte `at` of the packed save slots lies in the file (pieces of 1000 in blobs 24-26).
size_t PackedAt(size_t at) { return kSettings + 1112 + (at / 1000) * 1028 + at % 1000; }
size_t OptionsByte(size_t at) { return PackedAt(kOptionsAt + at); }
size_t SealedByte(size_t at) { return kProgress + ProgressAt::SEALED + ProgressAt::SEALED_ENTRY * kSealedSlot + at; }
size_t OwnedByte(size_t entry, size_t at) { return kProgress + ProgressAt::OWNED + ProgressAt::OWNED_ENTRY * entry + at; }

template <size_t N>
void PutU32Array(std::array<uint8_t, N>& block, size_t at, uint32_t v)
{
    qv_Player_WriteU32(block.data() + at, v);
}

void Reseal(std::vector<uint8_t>& file) { PutU32(file, 4, qv_Fnv1a_32(file.data() + 8, PROFILE_PAYLOAD_SIZE)); }

std::vector<std::string> KeptCopies(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().find(".profile.corrupt-") != std::string::npos) out.push_back(entry.path().string());
    return out;
}

// A slot table over the test's data folder with its notices and clock recorded.
struct Table {
    CPlayerSlots slots;
    std::vector<std::string> said;
    double now = 100.0;
    Table()
    {
        slots.hooks.showErrorMessage = [this](const char* key) { said.push_back(key); };
        slots.hooks.clock = [this] { return now; };
        slots.InitPlayerSlots(ProfileConfig{});
        slots.SetActiveSlot(0);
    }
};

class ProfileChecks : public deck_test::DeckFixture {
protected:
    // A profile as the game writes it: the default profile with deck 900 edited (a card in its
    // sideboard, lands by hand), sealed slot 3 with a booster opened and a statistic. With a
    // second save, the first becomes the backup.
    void MakeProfile(bool secondSave)
    {
        Table t;
        ASSERT_TRUE(t.slots.CreateDefaultProfile());
        Player& p = *t.slots.GetPlayer(0);
        ASSERT_NE(p.options, nullptr);
        ASSERT_TRUE(p.options->UnlockDeck(VOR::CDeckTable::Instance().FindDeck(L"RED").get(), false));
        DeckRecord* deck = p.options->FindDeckExtra(kDeckUid);
        ASSERT_NE(deck, nullptr);
        ASSERT_TRUE(deck->MoveToSideboard(0));
        deck->SetLandCounts({0, 0, 0, 10, 7}, true);
        p.options->SetU32(OptionsAt::SEEDS + 4 * kSealedSlot, 4242);
        ASSERT_TRUE(p.options->UnlockSealedDeck(static_cast<int32_t>(kSealedSlot)));
        ASSERT_TRUE(p.options->OpenNextBooster(static_cast<int32_t>(kSealedSlot)));
        p.AddStat(1, 5);
        t.slots.RequestProfileSave();
        t.slots.SaveChangedProfiles();
        folder = home.Profiles() + "/" + p.fileName;
        path = folder + "/" + p.fileName + ".profile";
        first = ReadBytes(path);
        ASSERT_EQ(first.size(), PROFILE_FILE_SIZE);
        if (!secondSave) return;
        p.AddStat(2, 1);
        t.slots.RequestProfileSave();
        t.slots.SaveChangedProfiles();
        second = ReadBytes(path);
        ASSERT_TRUE(ReadBytes(path + ".bak") == first);
    }

    DataHome home;
    std::string folder, path;
    std::vector<uint8_t> first, second;
};

} // namespace

// A blob's stored length above its 1024-byte block is refused, never handed out.
TEST(ProfileBlobs, StoredLengthsBeyondTheBlockAreRefused)
{
    const struct {
        uint32_t length;
        bool read;
    } cases[] = {{0, true}, {1000, true}, {1024, true}, {1025, false}, {2000, false}, {0xFFFFFFFFu, false}};
    for (int32_t kind = 24; kind <= 26; ++kind) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", length " << c.length);
            Player p;
            p.loaded = true;
            PutU32Array(p.settings, 1112 + static_cast<size_t>(kind - 24) * 1028 + 1024, c.length);
            SettingValue v;
            EXPECT_EQ(p.GetSetting(kind, v), c.read);
            EXPECT_EQ(v.length, c.read ? c.length : 0u);
            EXPECT_EQ(v.blob != nullptr, c.read);
        }
    }
}

// A packing whose total, pieces or slot sizes do not fit its blobs reads as damaged and hands out
// nothing beyond them; the good packing reads whole.
TEST(SaveSlotPacking, EveryStoredLengthIsCheckedAgainstItsBlock)
{
    struct Case {
        const char* what;
        size_t at; // in the settings block
        uint32_t value;
        const char* reason; // empty: reads whole
    };
    const size_t blob24 = 1112, blob25 = 2140;
    const Case cases[] = {
        {"as written", 0, 0, ""},
        {"blob 24 claims 2000 bytes", blob24 + 1024, 2000, "blob 24"},
        {"blob 25 claims 0xFFFFFFFF bytes", blob25 + 1024, 0xFFFFFFFFu, "blob 25"},
        {"blob 25 is one byte short", blob25 + 1024, 999, "blob 25"},
        {"blob 26 is empty", 3168 + 1024, 0, "blob 26"},
        {"a total above 3000", blob24, 3001, "total"},
        {"a total below 4", blob24, 3, "total"},
        {"a total shorter than the slots", blob24, 2000, "save slot 1"},
        {"slot 0 claims 0xFFFFFFFF bytes", blob24 + 4, 0xFFFFFFFFu, "save slot 0"},
        {"slot 0 claims one byte more than it has", blob24 + 4, 205, "save slot"},
        {"slot 1 claims 2785 bytes", blob24 + 212, 2785, "save slot 1"},
        {"slot 1 shorter than its room", blob24 + 212, 2000, "follow the last save slot"},
    };
    Player written;
    written.loaded = true;
    std::array<Player*, 8> table = {&written};
    CSaveGameManager saves;
    saves.SetPlayers(table);
    std::vector<uint8_t> stats(204, 7), options(2784, 9);
    ASSERT_TRUE(saves.Save(0, {204, stats.data()}, 0, false));
    ASSERT_TRUE(saves.Save(0, {2784, options.data()}, 1, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        p.loaded = true;
        p.settings = written.settings;
        if (c.at != 0) PutU32Array(p.settings, c.at, c.value);
        uint32_t total = 0;
        std::array<SaveSlot, SAVE_SLOT_COUNT> slots;
        std::string why;
        const CSaveGameManager::Unpacked result = CSaveGameManager::UnpackSettings(p.settings.data(), total, slots, why);
        if (*c.reason == 0) {
            ASSERT_EQ(result, CSaveGameManager::Unpacked::GOOD) << why;
            EXPECT_EQ(slots[0].data, stats);
            EXPECT_EQ(slots[1].data, options);
            continue;
        }
        EXPECT_EQ(result, CSaveGameManager::Unpacked::DAMAGED);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        size_t held = 0;
        for (const SaveSlot& s : slots) {
            EXPECT_EQ(static_cast<size_t>(s.size), s.data.size());
            held += s.data.size();
        }
        EXPECT_LE(held, 3000u);
        // The manager's own read says the same.
        std::array<Player*, 8> one = {&p};
        CSaveGameManager reader;
        reader.SetPlayers(one);
        ConsoleLines log;
        EXPECT_FALSE(reader.ReadFromProfile(0));
        EXPECT_TRUE(log.Has("cannot be read")) << log.text;
    }
}

// A checksum-valid profile whose contents do not read whole is refused: kept aside byte for byte;
// with a backup, the backup loads (the last save lost, and said so); without one, the slot holds no
// profile, nothing is written in its place, the next run says the same again and no new profile
// is made under its name until the person asks for one.
TEST_F(ProfileChecks, ChecksumValidButUnreadableProfilesAreRefusedAndKept)
{
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width; // bytes written
    };
    const Case cases[] = {
        {"the first save slot's length is 0xFFFFFFFF", PackedAt(4), 0xFFFFFFFFu, 4},
        {"blob 24 claims 2000 bytes", kSettings + 2136, 2000, 4},
        {"blob 26 claims 0xFFFFFFFF bytes", kSettings + 4192, 0xFFFFFFFFu, 4},
        {"a packing total of 2999", PackedAt(0), 2999, 4},
        {"an options slot of 100 bytes", PackedAt(212), 100, 4},
        {"an options block without its valid mark", OptionsByte(OptionsAt::VALID), 0, 1},
        {"a progress block without its valid mark", kProgress, 0, 1},
    };
    for (const bool withBackup : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (withBackup ? ", with a backup" : ", without a backup"));
            fs::remove_all(home.Profiles());
            MakeProfile(withBackup);
            if (HasFatalFailure()) return;
            std::vector<uint8_t> damaged = withBackup ? second : first;
            if (c.width == 4) PutU32(damaged, c.at, c.value);
            else damaged[c.at] = static_cast<uint8_t>(c.value);
            Reseal(damaged);
            WriteBytes(path, damaged);
            if (!withBackup) fs::remove(path + ".bak");

            ConsoleLines log;
            {
                Table t;
                ASSERT_EQ(t.slots.Files().GetProfileCount(), 1);
                EXPECT_EQ(t.slots.LoadPlayerSlotListedProfile(0, 0), withBackup);
                Player& p = *t.slots.GetPlayer(0);
                t.slots.SaveChangedProfiles();
                t.now += 2;
                t.slots.SaveChangedProfiles();
                const std::vector<std::string> kept = KeptCopies(folder);
                ASSERT_EQ(kept.size(), 1u) << log.text;
                EXPECT_TRUE(ReadBytes(kept[0]) == damaged) << "kept byte for byte";
                ASSERT_EQ(t.said.size(), 1u) << "said once";
                EXPECT_EQ(t.slots.LastNotice().file, kept[0]);
                EXPECT_FALSE(t.slots.LastNotice().reason.empty());
                if (withBackup) {
                    EXPECT_EQ(t.said[0], "UI_SAVEGAME_BACKUP_LOADED");
                    ASSERT_TRUE(p.loaded);
                    EXPECT_TRUE(ReadBytes(path) == first) << "the backup, written back as the profile";
                    EXPECT_EQ(p.GetStat(1), 5);
                    EXPECT_EQ(p.GetStat(2), 0) << "the last save is lost";
                    ASSERT_NE(p.options, nullptr);
                    EXPECT_NE(p.options->FindDeckExtra(kDeckUid), nullptr);
                    continue;
                }
                EXPECT_EQ(t.said[0], "UI_SAVEGAME_CORRUPT");
                EXPECT_FALSE(p.loaded);
                EXPECT_EQ(p.options, nullptr) << "nothing looks as if it kept the person's work";
                EXPECT_FALSE(fs::exists(path)) << "no defaults written in its place";
            }
            // The next run: the folder is listed, the refusal said again; no profile is made
            // quietly under its name, one is when the person asks.
            Table again;
            ASSERT_EQ(again.slots.Files().GetProfileCount(), 1);
            EXPECT_FALSE(again.slots.LoadPlayerSlotListedProfile(0, 0));
            again.slots.SaveChangedProfiles();
            ASSERT_EQ(again.said, std::vector<std::string>{"UI_SAVEGAME_CORRUPT"});
            EXPECT_TRUE(again.slots.NoticeOpen());
            again.slots.CreateDefaultProfile();
            EXPECT_FALSE(again.slots.GetPlayer(0)->loaded) << "no new profile over the refused one";
            Player* made = again.slots.StartNewProfile(0);
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(made->loaded);
            EXPECT_NE(made->options, nullptr);
            again.slots.SaveChangedProfiles();
            EXPECT_EQ(ReadBytes(path).size(), PROFILE_FILE_SIZE);
            const std::vector<std::string> kept = KeptCopies(folder);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_TRUE(ReadBytes(kept[0]) == damaged) << "the refused file stays where the message said";
        }
    }
}

// Values out of range in a profile that reads whole are clamped or dropped, each reported.
TEST_F(ProfileChecks, OutOfRangeValuesAreClampedAndReported)
{
    struct Case {
        const char* what;
        void (*edit)(std::vector<uint8_t>&);
        bool (*holds)(const UserOptions&);
    };
    const Case cases[] = {
        {"an owned-deck count of 200",
         [](std::vector<uint8_t>& b) { PutU32(b, kProgress + ProgressAt::OWNED_COUNT, 200); },
         [](const UserOptions& o) { return o.OwnedDecks().count(0) == 0 && o.OwnedDecks().count(kDeckUid) == 1; }},
        {"a deck summary count of 200", [](std::vector<uint8_t>& b) { b[OptionsByte(OptionsAt::OWNED_DECK_COUNT)] = 200; },
         [](const UserOptions& o) { return o.OwnedDecks().count(0) == 0; }},
        {"255 lands of every colour",
         [](std::vector<uint8_t>& b) {
             for (size_t c = 0; c < 5; ++c) b[OwnedByte(0, 39 + c)] = 255;
         },
         [](const UserOptions& o) {
             const auto it = o.OwnedDecks().find(kDeckUid);
             return it != o.OwnedDecks().end() && !it->second.manualLands &&
                    it->second.MainSize() + it->second.LandTotal() <= DECK_CARD_LIMIT;
         }},
        {"a deck stored twice",
         [](std::vector<uint8_t>& b) {
             std::copy_n(b.begin() + static_cast<ptrdiff_t>(OwnedByte(0, 0)), ProgressAt::OWNED_ENTRY,
                         b.begin() + static_cast<ptrdiff_t>(OwnedByte(1, 0)));
             PutU32(b, kProgress + ProgressAt::OWNED_COUNT, 2);
         },
         [](const UserOptions& o) { return o.OwnedDecks().size() == 1; }},
        {"a sealed card outside the pool", [](std::vector<uint8_t>& b) { b[SealedByte(128)] = 200; },
         [](const UserOptions& o) {
             const auto it = o.SealedDecks().find(static_cast<int32_t>(kSealedSlot));
             if (it == o.SealedDecks().end()) return false;
             for (const DeckCardVector* list : {&it->second.main, &it->second.sideboard})
                 for (const DeckCardEntryRef& e : *list)
                     if (e.card >= 19) return false;
             return true;
         }},
        {"a sealed strength that is no number", [](std::vector<uint8_t>& b) { PutU32(b, SealedByte(388), 0x7FC00000u); },
         [](const UserOptions& o) {
             const auto it = o.SealedDecks().find(static_cast<int32_t>(kSealedSlot));
             return it != o.SealedDecks().end() && it->second.strength == 0.0f;
         }},
        {"50 boosters in a sealed slot", [](std::vector<uint8_t>& b) { b[SealedByte(393)] = 50; },
         [](const UserOptions& o) {
             const auto it = o.SealedDecks().find(static_cast<int32_t>(kSealedSlot));
             return it != o.SealedDecks().end() && it->second.boosterCount == DECK_BOOSTERS;
         }},
        {"a music volume that is no number",
         [](std::vector<uint8_t>& b) { PutU32(b, OptionsByte(OptionsAt::MUSIC_VOLUME), 0x7FC00000u); },
         [](const UserOptions& o) { return o.Float(OptionsAt::MUSIC_VOLUME) == 0.6f; }},
        {"an effects volume of 40", [](std::vector<uint8_t>& b) { PutU32(b, OptionsByte(OptionsAt::SFX_VOLUME), std::bit_cast<uint32_t>(40.0f)); },
         [](const UserOptions& o) { return o.Float(OptionsAt::SFX_VOLUME) == 1.0f; }},
        {"a campaign record of 200 matches", [](std::vector<uint8_t>& b) { b[OptionsByte(OptionsAt::CAMPAIGNS + 53 * 2 + 3)] = 200; },
         [](const UserOptions& o) { return o.Byte(OptionsAt::CAMPAIGNS + 53 * 2 + 3) == 24; }},
        {"difficulty 9", [](std::vector<uint8_t>& b) { b[OptionsByte(OptionsAt::AI_DIFFICULTY)] = 9; },
         [](const UserOptions& o) { return o.Byte(OptionsAt::AI_DIFFICULTY) == 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.Profiles());
        MakeProfile(false);
        if (HasFatalFailure()) return;
        std::vector<uint8_t> edited = first;
        c.edit(edited);
        Reseal(edited);
        WriteBytes(path, edited);
        Table t;
        ASSERT_TRUE(t.slots.LoadPlayerSlotListedProfile(0, 0));
        const Player& p = *t.slots.GetPlayer(0);
        ASSERT_NE(p.options, nullptr);
        EXPECT_TRUE(c.holds(*p.options));
        EXPECT_FALSE(p.options->DeckReports().empty()) << "reported";
        // Said to the person once, naming what was put right and the file; the profile is loaded.
        EXPECT_TRUE(t.said.empty()) << "said by the frame's pass, not while reading";
        EXPECT_EQ(p.notice, Player::Notice::REPAIRED);
        EXPECT_EQ(p.noticeReason.rfind(p.options->Repairs().front(), 0), 0u) << p.noticeReason;
        t.slots.SaveChangedProfiles();
        t.slots.SaveChangedProfiles();
        EXPECT_EQ(t.said, std::vector<std::string>{"UI_SAVEGAME_REPAIRED"});
        EXPECT_EQ(t.slots.LastNotice().file, path);
        EXPECT_TRUE(p.loaded);
    }
    // The profile as it was made has nothing to put right, and nothing is said.
    fs::remove_all(home.Profiles());
    MakeProfile(false);
    if (HasFatalFailure()) return;
    Table t;
    ASSERT_TRUE(t.slots.LoadPlayerSlotListedProfile(0, 0));
    t.slots.SaveChangedProfiles();
    EXPECT_TRUE(t.slots.GetPlayer(0)->options->Repairs().empty());
    EXPECT_TRUE(t.said.empty());
}

// Lands past the card limit in a record never reach a duel: the duel works its lands out.
TEST_F(ProfileChecks, LandsPastTheCardLimitStayOutOfTheDuel)
{
    Table t;
    ASSERT_TRUE(t.slots.CreateDefaultProfile());
    t.slots.AssignPlayerSeat(0, 0, true);
    Player& p = *t.slots.GetPlayer(0);
    std::shared_ptr<VOR::CDeckDefinition> red = VOR::CDeckTable::Instance().FindDeck(L"RED");
    ASSERT_TRUE(p.options->UnlockDeck(red.get(), false));
    DeckRecord* deck = p.options->FindDeckExtra(kDeckUid);
    CPlayerData data(t.slots);
    std::array<int32_t, 5> counts = {};
    VOR::DeckLandChoice lands;
    deck->SetLandCounts({10, 10, 10, 10, 10}, true);
    ASSERT_TRUE(data.GetProfileLandChoice(0, *red, counts));
    EXPECT_EQ(counts, (std::array<int32_t, 5>{10, 10, 10, 10, 10}));
    deck->SetLandCounts({255, 255, 255, 255, 255}, true);
    ConsoleLines log;
    EXPECT_FALSE(data.GetProfileLandChoice(0, *red, counts));
    ASSERT_TRUE(data.GetProfileDeckLands(0, *red, lands));
    EXPECT_FALSE(lands.given);
    EXPECT_EQ(lands.counts, (std::array<uint8_t, 5>{}));
    EXPECT_TRUE(log.Has("limit")) << log.text;
}

// What a save killed half-way leaves is cleaned at the next start: the temporary is removed, the
// backup's link becomes the backup when it is the previous profile, and is removed when it is the
// profile itself or damaged.
TEST(ProfileSaveLeftovers, StrayTemporariesAreCleanedAtTheNextStart)
{
    enum class Left { TEMPORARY,
                      LINK_OF_PROFILE,
                      PREVIOUS_PROFILE,
                      DAMAGED_LINK };
    struct Case {
        const char* what;
        Left left;
        bool backupIsPrevious; // afterwards
    };
    const Case cases[] = {
        {"the profile's temporary", Left::TEMPORARY, false},
        {"the backup's link, before the rename", Left::LINK_OF_PROFILE, false},
        {"the backup's link, after the rename", Left::PREVIOUS_PROFILE, true},
        {"a damaged link", Left::DAMAGED_LINK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        const std::string path = home.Profiles() + "/Ash/Ash.profile";
        const std::vector<uint8_t> profile = GoldenLocalImage({u"Ash", 1, 2, 3}), backup = GoldenLocalImage({u"Ash", 4, 5, 6}),
                                   previous = GoldenLocalImage({u"Ash", 7, 8, 9});
        WriteBytes(path, profile);
        WriteBytes(path + ".bak", backup);
        switch (c.left) {
        case Left::TEMPORARY: WriteBytes(path + ".tmp", std::vector<uint8_t>(5000, 1)); break;
        case Left::LINK_OF_PROFILE: ASSERT_EQ(::link(path.c_str(), (path + ".bak.tmp").c_str()), 0); break;
        case Left::PREVIOUS_PROFILE: WriteBytes(path + ".bak.tmp", previous); break;
        case Left::DAMAGED_LINK: WriteBytes(path + ".bak.tmp", std::vector<uint8_t>(21630, 0)); break;
        }
        ConsoleLines log;
        Table t;
        EXPECT_EQ(t.slots.Files().GetProfileCount(), 1);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        EXPECT_FALSE(fs::exists(path + ".bak.tmp"));
        EXPECT_TRUE(ReadBytes(path) == profile);
        EXPECT_TRUE(ReadBytes(path + ".bak") == (c.backupIsPrevious ? previous : backup));
        EXPECT_TRUE(log.Has("did not finish")) << log.text;
    }
}

namespace {
int64_t g_freeBytes = -1;
int g_spaceAsked = 0;
int64_t FreeSpace(const char*)
{
    ++g_spaceAsked;
    return g_freeBytes;
}
} // namespace

// A save that cannot fit fails before it touches a file, says so once (with the room it lacks),
// is retried and goes through once there is room; a profile whose folder cannot be made at all
// says that instead.
TEST(ProfileSaveRoom, ASaveThatCannotFitSaysSoBeforeTouchingAnything)
{
    DataHome home;
    Table t;
    Player* p = t.slots.CreatePlayerProfileInSlot(0, u"Ash");
    ASSERT_NE(p, nullptr);
    const std::string path = home.Profiles() + "/Ash/Ash.profile";
    for (int32_t v : {1, 2}) {
        SettingValue value;
        value.integer = v;
        ASSERT_TRUE(p->SetSetting(0, value));
        t.slots.SaveChangedProfiles();
    }
    const auto profileBefore = ReadBytes(path), backupBefore = ReadBytes(path + ".bak");
    ASSERT_EQ(backupBefore.size(), PROFILE_FILE_SIZE);
    SettingValue value;
    value.integer = 3;
    ASSERT_TRUE(p->SetSetting(0, value));
    g_freeBytes = 20000; // less than one profile
    g_spaceAsked = 0;
    qv_Profile_SetFreeSpaceHook(&FreeSpace);
    for (double at : {200.0, 200.5, 201.2, 202.4}) {
        t.now = at;
        t.slots.SaveChangedProfiles();
    }
    EXPECT_EQ(g_spaceAsked, 3) << "retried once a second";
    ASSERT_EQ(t.said, std::vector<std::string>{"UI_SAVEGAME_WRITE_FAILED"}) << "said once";
    EXPECT_NE(t.slots.LastNotice().reason.find("not enough room"), std::string::npos) << t.slots.LastNotice().reason;
    EXPECT_EQ(t.slots.LastNotice().file, path);
    EXPECT_TRUE(ReadBytes(path) == profileBefore);
    EXPECT_TRUE(ReadBytes(path + ".bak") == backupBefore);
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    EXPECT_TRUE(p->settingsChanged);
    // The person's "try again" with room again: written at once.
    g_freeBytes = -1;
    EXPECT_TRUE(t.slots.RetrySave(0));
    qv_Profile_SetFreeSpaceHook(nullptr);
    EXPECT_FALSE(p->settingsChanged);
    EXPECT_TRUE(ReadBytes(path) == CProfileFiles::BuildLocalImage(*p));

    // Profiles under a plain file: no folder can be made for them.
    const std::string blocked = home.Root() + "/blocked";
    WriteBytes(blocked, {1});
    CPlayerSlots nowhere(blocked + "/profiles");
    std::vector<std::string> said;
    nowhere.hooks.showErrorMessage = [&said](const char* key) { said.push_back(key); };
    nowhere.InitPlayerSlots(ProfileConfig{});
    ConsoleLines log;
    ASSERT_NE(nowhere.CreatePlayerProfileInSlot(0, u"Ash"), nullptr);
    nowhere.SaveChangedProfiles();
    EXPECT_EQ(said, std::vector<std::string>{"UI_SAVEGAME_UNWRITABLE"});
    EXPECT_FALSE(nowhere.LastNotice().reason.empty());
}
