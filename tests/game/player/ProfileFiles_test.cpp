#include "game/player/ProfileFiles.h"

#include "game/player/PlayerSlots.h"
#include "game/player/UserOptions.h"

#include "ProfileTestKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

using namespace profiletest;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kFixedUtc = 1800000000; // 2027-01-15 08:00:00 UTC

// A slot table on the temporary data folder, its error messages and clock recorded.
struct Slots {
    CPlayerSlots slots;
    std::vector<std::string> messages;
    double now = 0.0;
    Slots()
    {
        slots.hooks.showErrorMessage = [this](const char* key) { messages.push_back(key); };
        slots.hooks.clock = [this] { return now; };
        slots.Files().utcSeconds = [] { return kFixedUtc; };
        slots.InitPlayerSlots(ProfileConfig{});
    }
    // The profile notices said (a refusal, a backup loaded, a failed save).
    int Corrupt() const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const std::string& key) {
            return key.rfind("UI_SAVEGAME_", 0) == 0;
        }));
    }
};

std::vector<std::string> CorruptCopies(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".profile.corrupt-") != std::string::npos) out.push_back(entry.path().string());
    return out;
}

} // namespace

// The file is the layout table byte for byte; a name of 40 units keeps its first 32 and ends there.
TEST(ProfileFile, MatchesTheLayoutAndReadsBack)
{
    DataHome home;
    ImageSpec spec;
    spec.name = u"Abcdefghijklmnopqrstuvwxyz0123456789WXYZ"; // 40 units
    ASSERT_EQ(spec.name.size(), 40u);
    CProfileFiles files;
    files.FindProfilesFolder();
    Player written;
    FillPlayer(written, spec);
    written.fileName = "Ruvizu ZiRizu";
    ASSERT_TRUE(files.WriteProfileFile(written));
    const std::vector<uint8_t> bytes = ReadBytes(home.Profiles() + "/Ruvizu ZiRizu/Ruvizu ZiRizu.profile");
    ASSERT_EQ(bytes.size(), 21630u);
    EXPECT_TRUE(bytes == GoldenLocalImage(spec));

    ASSERT_EQ(files.EnumerateProfiles(), 1);
    Player read;
    read.settingsChanged = false;
    ASSERT_TRUE(files.ReadProfileFile(read));
    EXPECT_TRUE(read.loaded);
    EXPECT_FALSE(read.settingsChanged); // a profile that loads is not written again
    EXPECT_EQ(read.DisplayName(), spec.name.substr(0, 32));
    EXPECT_EQ(read.displayName[32], u'\0');
    EXPECT_TRUE(read.settings == written.settings);
    EXPECT_TRUE(read.achievements == written.achievements);
    EXPECT_TRUE(read.progress == written.progress);
    EXPECT_EQ(read.fileName, "Ruvizu ZiRizu");
    EXPECT_EQ(read.listIndex, 0);
    EXPECT_TRUE(CProfileFiles::BuildLocalImage(read) == GoldenLocalImage(spec));
}

// Every damaged or missing file gives one message, keeps the damaged bytes and loses nothing.
TEST(ProfileFile, DamageAndLoss)
{
    enum class Backup { GOOD,
                        DAMAGED,
                        NONE };
    struct Case {
        const char* what;
        bool profilePresent;
        void (*damage)(std::vector<uint8_t>&); // null: the profile file is good
        Backup backup;
        bool loads;
    };
    const auto wrongChecksum = [](std::vector<uint8_t>& b) { b[5] ^= 0x40; };
    const auto shortByOne = [](std::vector<uint8_t>& b) { b.pop_back(); };
    const auto longByOne = [](std::vector<uint8_t>& b) { b.push_back(0); };
    const auto header21614 = [](std::vector<uint8_t>& b) { PutU32(b, 0, 21614); };
    const auto header0 = [](std::vector<uint8_t>& b) { PutU32(b, 0, 0); };
    const auto payload = [](std::vector<uint8_t>& b) { b[9000] ^= 1; };
    const Case cases[] = {
        {"wrong checksum", true, wrongChecksum, Backup::GOOD, true},
        {"length 21629", true, shortByOne, Backup::GOOD, true},
        {"length 21631", true, longByOne, Backup::GOOD, true},
        {"size header 21614", true, header21614, Backup::GOOD, true},
        {"size header 0", true, header0, Backup::GOOD, true},
        {"profile missing, backup present", false, nullptr, Backup::GOOD, true},
        {"both damaged", true, payload, Backup::DAMAGED, false},
        {"profile damaged, no backup", true, payload, Backup::NONE, false},
        {"profile missing, backup damaged", false, nullptr, Backup::DAMAGED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataHome home;
        const std::string folder = home.Profiles() + "/Ash";
        const std::string path = folder + "/Ash.profile";
        ImageSpec current{u"Ash", 10, 11, 12}, previous{u"Ash", 20, 21, 22};
        std::vector<uint8_t> damaged = GoldenLocalImage(current);
        if (c.damage) c.damage(damaged);
        if (c.profilePresent) WriteBytes(path, damaged);
        std::vector<uint8_t> backup = GoldenLocalImage(previous);
        if (c.backup == Backup::DAMAGED) backup[100] ^= 1;
        if (c.backup != Backup::NONE) WriteBytes(path + ".bak", backup);

        ConsoleLines log;
        Slots s;
        ASSERT_EQ(s.slots.Files().GetProfileCount(), 1);
        s.slots.LoadPlayerSlotProfile(0);
        Player& p = *s.slots.GetPlayer(0);
        s.slots.SaveChangedProfiles();
        s.slots.SaveChangedProfiles();
        EXPECT_EQ(s.Corrupt(), 1);
        EXPECT_TRUE(log.Has(path)) << log.text;
        EXPECT_EQ(p.loaded, c.loads);
        if (c.profilePresent) {
            const auto copies = CorruptCopies(folder);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_TRUE(ReadBytes(copies[0]) == damaged);
            EXPECT_NE(copies[0].find("20270115T080000Z"), std::string::npos) << copies[0];
        }
        if (c.backup != Backup::NONE) {
            EXPECT_TRUE(ReadBytes(path + ".bak") == backup);
        }
        if (c.loads) {
            // The backup's contents, written back as the profile.
            EXPECT_TRUE(CProfileFiles::BuildLocalImage(p) == GoldenLocalImage(previous));
            EXPECT_TRUE(ReadBytes(path) == GoldenLocalImage(previous));
        } else {
            // No default profile over either file, even after a change is attempted.
            EXPECT_FALSE(p.SetSetting(0, SettingValue{}));
            s.slots.SaveChangedProfiles();
            EXPECT_FALSE(fs::exists(path));
        }
    }
}

// Each save makes the previous good profile the backup; a damaged one on disk never replaces it.
TEST(ProfileFile, SavesRotateTheBackup)
{
    DataHome home;
    CProfileFiles files;
    files.FindProfilesFolder();
    Player p;
    p.fileName = "Ash";
    const std::string path = home.Profiles() + "/Ash/Ash.profile";
    std::vector<std::vector<uint8_t>> saved;
    for (uint8_t round = 0; round < 3; ++round) {
        FillPlayer(p, ImageSpec{u"Ash", round, round, round});
        ASSERT_TRUE(files.WriteProfileFile(p));
        saved.push_back(CProfileFiles::BuildLocalImage(p));
        EXPECT_TRUE(ReadBytes(path) == saved.back());
        if (round == 0) {
            EXPECT_FALSE(fs::exists(path + ".bak"));
        } else {
            EXPECT_TRUE(ReadBytes(path + ".bak") == saved[round - 1u]);
        }
    }
    WriteBytes(path, std::vector<uint8_t>(21630, 0xEE));
    FillPlayer(p, ImageSpec{u"Ash", 9, 9, 9});
    ASSERT_TRUE(files.WriteProfileFile(p));
    EXPECT_TRUE(ReadBytes(path + ".bak") == saved[1]); // the damaged file did not take its place
    // No temporaries are left beside them.
    for (const auto& entry : fs::directory_iterator(home.Profiles() + "/Ash"))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

namespace {
int g_failedWrites = 0;
long FullDisk(int, const void*, size_t)
{
    ++g_failedWrites;
    errno = ENOSPC;
    return -1;
}
} // namespace

// A failing write (a full disk, a read-only folder) keeps both files, keeps the change pending,
// retries at most once a second and is reported once.
TEST(ProfileFile, FailedWritesKeepEverythingAndRetry)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
        DataHome home;
        // The superuser's writes meet the folder's permissions too.
        std::optional<WithoutPermissionOverride> plain;
        if (readOnly) {
            plain.emplace();
            ASSERT_TRUE(plain->ok()) << "the permission override cannot be put down here";
        }
        Slots s;
        ASSERT_NE(s.slots.CreatePlayerProfileInSlot(0, u"Ash"), nullptr);
        Player& p = *s.slots.GetPlayer(0);
        const std::string folder = home.Profiles() + "/Ash";
        const std::string path = folder + "/Ash.profile";
        for (int32_t v : {1, 2}) {
            SettingValue value;
            value.integer = v;
            ASSERT_TRUE(p.SetSetting(0, value));
            s.slots.SaveChangedProfiles();
        }
        const auto profileBefore = ReadBytes(path), backupBefore = ReadBytes(path + ".bak");
        ASSERT_EQ(profileBefore.size(), 21630u);
        ASSERT_EQ(backupBefore.size(), 21630u);
        SettingValue value;
        value.integer = 3;
        ASSERT_TRUE(p.SetSetting(0, value));
        g_failedWrites = 0;
        if (readOnly) ::chmod(folder.c_str(), 0555);
        else qv_Profile_SetWriteHook(&FullDisk);
        std::vector<double> times = {10.0, 10.5, 10.99, 11.1, 11.5, 12.2};
        int attempts = 0;
        for (double t : times) {
            s.now = t;
            const bool before = p.settingsChanged;
            s.slots.SaveChangedProfiles();
            attempts += before ? 0 : 1;
        }
        if (!readOnly) {
            EXPECT_EQ(g_failedWrites, 3); // at 10.0, 11.1 and 12.2
        }
        EXPECT_EQ(s.Corrupt(), 1);
        EXPECT_TRUE(p.settingsChanged);
        EXPECT_TRUE(ReadBytes(path) == profileBefore);
        EXPECT_TRUE(ReadBytes(path + ".bak") == backupBefore);
        // What quitting now would lose is known, with the reason.
        EXPECT_NE(s.slots.UnsavedBecause().find(readOnly ? "Permission denied" : "No space left on device"), std::string::npos)
            << s.slots.UnsavedBecause();
        qv_Profile_SetWriteHook(nullptr);
        ::chmod(folder.c_str(), 0755);
        s.now = 13.3;
        s.slots.SaveChangedProfiles();
        EXPECT_FALSE(p.settingsChanged);
        EXPECT_TRUE(ReadBytes(path) == CProfileFiles::BuildLocalImage(p));
        EXPECT_TRUE(ReadBytes(path + ".bak") == profileBefore);
        EXPECT_EQ(s.Corrupt(), 1);
        EXPECT_EQ(s.slots.UnsavedBecause(), "") << "everything written";
        (void)attempts;
    }
}

// Names that would leave the folder, name a device or collide each get a folder of their own
// inside the profiles folder; the display name stays in the file.
TEST(ProfileFolders, HostileNamesStayInside)
{
    DataHome home;
    const std::u16string names[] = {
        u"..\\x",
        u"a/b",
        u"CON:",
        u"....",
        u"\u0410\u043D\u043D\u0430",
        u"\u041F\u0451\u0442\u0440",
        u"Ruvizu ZiRizu",
        u"a_b",
    };
    Slots s;
    std::set<std::string> folders;
    for (size_t i = 0; i < std::size(names); ++i) {
        Player* p = s.slots.CreatePlayerProfileInSlot(static_cast<int32_t>(i), names[i]);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(folders.insert(p->fileName).second) << p->fileName;
        EXPECT_EQ(p->fileName.find('/'), std::string::npos);
        EXPECT_NE(p->fileName[0], '.');
    }
    s.slots.SaveChangedProfiles();
    EXPECT_EQ(CProfileFiles::SafeFolderName(u"Ruvizu ZiRizu"), "Ruvizu ZiRizu");
    char expected[32];
    std::snprintf(expected, sizeof expected, "a_b-%08x", qv_HashWide(std::u16string_view(u"a/b")));
    EXPECT_EQ(CProfileFiles::SafeFolderName(u"a/b"), expected);
    EXPECT_EQ(CProfileFiles::SafeFolderName(u"\u0410\u043D\u043D\u0430"), "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0");
    // Everything written lies in one folder of the profiles folder.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.Root())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const fs::path rel = fs::relative(entry.path(), home.Profiles());
        EXPECT_EQ(std::distance(rel.begin(), rel.end()), 2) << entry.path();
        EXPECT_NE(rel.string().substr(0, 2), "..") << entry.path();
    }
    EXPECT_EQ(files, std::size(names));
    // Read back in a new table: the display names come from the files.
    Slots again;
    std::set<std::u16string> shown;
    for (int32_t i = 0; i < again.slots.Files().GetProfileCount(); ++i) {
        ASSERT_TRUE(again.slots.LoadPlayerSlotListedProfile(0, i));
        shown.insert(again.slots.GetPlayer(0)->DisplayName());
    }
    EXPECT_EQ(shown, std::set<std::u16string>(std::begin(names), std::end(names)));
}

// The listing: eight of more folders, a backup-only folder listed, a ninth profile refused, the
// last listed one read into whichever slot asks.
TEST(ProfileList, ListsEightAndRefusesANinth)
{
    DataHome home;
    const char* names[] = {"A", "B.c", "C", "D", "E", "F", "G", "H", "I"};
    for (const char* n : names) {
        const std::string folder = home.Profiles() + "/" + n + "/" + n + ".profile";
        ImageSpec spec;
        spec.name = std::u16string(n, n + std::strlen(n));
        WriteBytes(std::string(n) == "C" ? folder + ".bak" : folder, GoldenLocalImage(spec));
    }
    fs::create_directories(home.Profiles() + "/Empty"); // no profile: not listed
    ConsoleLines log;
    Slots s;
    EXPECT_TRUE(log.Has("INFO: 8 profiles found."));
    ASSERT_EQ(s.slots.Files().GetProfileCount(), 8);
    EXPECT_EQ(s.slots.Files().List()[1].name, "B.c");
    EXPECT_EQ(s.slots.Files().List()[2].name, "C");
    EXPECT_EQ(s.slots.CreatePlayerProfileInSlot(1, u"Ninth"), nullptr);
    EXPECT_FALSE(s.slots.CreateDefaultProfile());
    // ReadProfileFile reads the last listed profile whatever the slot.
    Player& p = *s.slots.GetPlayer(5);
    ASSERT_TRUE(s.slots.Files().ReadProfileFile(p));
    EXPECT_EQ(p.fileName, "H");
    EXPECT_EQ(p.DisplayName(), u"H");
    EXPECT_EQ(p.listIndex, 7);
    // The backup-only folder loads from its backup.
    ASSERT_TRUE(s.slots.LoadPlayerSlotListedProfile(2, 2));
    EXPECT_EQ(s.slots.GetPlayer(2)->DisplayName(), u"C");
}

// Two processes under one XDG_DATA_HOME: the first makes the profile and changes it, the second
// (this one) lists it and gets every byte back.
TEST(ProfileAcrossRuns, ChildWrites)
{
    const char* phase = std::getenv("BRANNOC_PROFILE_PHASE");
    if (!phase || std::string(phase) != "write") GTEST_SKIP() << "run by ProfileAcrossRuns.SecondRunGetsEveryByte";
    CPlayerSlots slots;
    slots.InitPlayerSlots(ProfileConfig{});
    slots.SetActiveSlot(0);
    ASSERT_TRUE(slots.CreateDefaultProfile());
    Player& p = *slots.GetPlayer(0);
    SettingValue text;
    text.type = SettingValue::TEXT;
    text.text = u"bindings";
    ASSERT_TRUE(p.SetSetting(2, text));
    SettingValue real;
    real.type = SettingValue::REAL;
    real.real = 2.5f;
    ASSERT_TRUE(p.SetSetting(4, real));
    p.AddStat(43, 7);
    p.ReplaceStatIfGreater(32, 31);
    ASSERT_NE(p.options, nullptr);
    p.options->SetFloat(OptionsAt::MUSIC_VOLUME, 0.25f);
    p.options->SetByte(OptionsAt::AI_DIFFICULTY, 3);
    ASSERT_TRUE(p.options->SaveToSaveSlots(slots.Saves(), 0, true));
    slots.SaveChangedProfiles();
    ASSERT_FALSE(p.settingsChanged);
    const auto image = CProfileFiles::BuildLocalImage(p);
    WriteBytes(std::string(std::getenv("XDG_DATA_HOME")) + "/expected.bin", image);
}

TEST(ProfileAcrossRuns, SecondRunGetsEveryByte)
{
    DataHome home;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("BRANNOC_PROFILE_PHASE", "write", 1);
        ::execl("/proc/self/exe", "profiles", "--gtest_filter=ProfileAcrossRuns.ChildWrites", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::string path = home.Profiles() + "/Ruvizu ZiRizu/Ruvizu ZiRizu.profile";
    const auto expected = ReadBytes(home.Root() + "/expected.bin");
    ASSERT_EQ(expected.size(), 21630u);
    EXPECT_TRUE(ReadBytes(path) == expected);
    Slots s;
    ASSERT_EQ(s.slots.Files().GetProfileCount(), 1);
    ASSERT_TRUE(s.slots.LoadPlayerSlotListedProfile(3, 0));
    Player& p = *s.slots.GetPlayer(3);
    EXPECT_TRUE(CProfileFiles::BuildLocalImage(p) == expected);
    EXPECT_EQ(p.DisplayName(), u"Ruvizu ZiRizu");
    SettingValue v;
    ASSERT_TRUE(p.GetSetting(2, v));
    EXPECT_EQ(v.text, u"bindings");
    ASSERT_TRUE(p.GetSetting(4, v));
    EXPECT_EQ(v.real, 2.5f);
    EXPECT_EQ(p.GetStat(0), 3);
    EXPECT_EQ(p.GetStat(43), 7);
    EXPECT_EQ(p.GetStat(32), 31);
    ASSERT_NE(p.options, nullptr);
    EXPECT_EQ(p.options->Float(OptionsAt::MUSIC_VOLUME), 0.25f);
    EXPECT_EQ(p.options->Byte(OptionsAt::AI_DIFFICULTY), 3);
    // Loaded and unchanged: nothing is written again.
    struct stat before {};
    ::stat(path.c_str(), &before);
    s.slots.SaveChangedProfiles();
    EXPECT_FALSE(fs::exists(path + ".bak"));
    EXPECT_TRUE(s.messages.empty());
}

// A change to a player's options or progress asked to be saved reaches the file: the save step
// packs the options into the save slots before it writes, so the next load of the profile reads
// the change (a write of the settings block alone carries the options of the last packing).
TEST(ProfileSaveRequest, TheChangedOptionsAndProgressSurviveTheNextLoad)
{
    struct Change {
        const char* what;
        size_t at;
        uint8_t value;
        bool progress; // in the progress block, else the options block
    };
    const Change changes[] = {
        {"persona", OptionsAt::PERSONA, 12, false},
        {"ai difficulty", OptionsAt::AI_DIFFICULTY, 3, false},
        {"campaign 1's state and first match result", OptionsAt::CAMPAIGNS + 1, 2, false},
        {"campaign 3's unspent unlocks", OptionsAt::CAMPAIGNS + 2 * 53 + 4, 5, false},
        {"the progress block's reserved byte", 1, 9, true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        DataHome home;
        {
            Slots s;
            Player* p = s.slots.CreatePlayerProfileInSlot(0, u"Saver");
            ASSERT_NE(p, nullptr);
            s.slots.LoadPlayerSlotProfile(0);
            ASSERT_NE(p->options, nullptr);
            s.slots.SaveChangedProfiles(); // the new profile as it starts
            ASSERT_FALSE(p->settingsChanged);
            EXPECT_FALSE(s.slots.PendingSave());
            if (change.progress) {
                std::vector<uint8_t> block = p->options->SnapshotProgress();
                block[change.at] = change.value;
                ASSERT_TRUE(p->options->RestoreProgress({static_cast<uint32_t>(block.size()), block.data()}));
            } else {
                p->options->SetByte(change.at, change.value);
            }
            s.slots.RequestProfileSave();
            EXPECT_TRUE(s.slots.PendingSave());
            s.slots.SaveChangedProfiles();
            EXPECT_FALSE(s.slots.PendingSave()) << "written";
            EXPECT_FALSE(p->settingsChanged);
        }
        Slots next;
        next.slots.RefreshProfileList();
        ASSERT_EQ(next.slots.Files().GetProfileCount(), 1);
        ASSERT_TRUE(next.slots.LoadPlayerSlotListedProfile(0, 0));
        const Player& again = *next.slots.GetPlayer(0);
        ASSERT_NE(again.options, nullptr);
        if (change.progress) EXPECT_EQ(again.options->SnapshotProgress()[change.at], change.value);
        else EXPECT_EQ(again.options->Byte(change.at), change.value);
    }
}

// The pending save lasts while a write fails and ends with the write that goes through; a request
// without a loaded player is over at the next step; a transient player is never packed or written.
TEST(ProfileSaveRequest, PendingUntilWrittenAndNeverForATransientPlayer)
{
    DataHome home;
    Slots s;
    s.slots.RequestProfileSave();
    EXPECT_TRUE(s.slots.PendingSave());
    s.slots.SaveChangedProfiles();
    EXPECT_FALSE(s.slots.PendingSave()) << "nothing loaded to write";

    Player* p = s.slots.CreatePlayerProfileInSlot(0, u"Saver");
    ASSERT_NE(p, nullptr);
    s.slots.LoadPlayerSlotProfile(0);
    s.slots.SaveChangedProfiles();
    const std::string path = home.Profiles() + "/Saver/Saver.profile";
    const auto written = ReadBytes(path);
    ASSERT_EQ(written.size(), 21630u);

    p->options->SetByte(OptionsAt::PERSONA, 4);
    s.slots.RequestProfileSave();
    g_failedWrites = 0;
    qv_Profile_SetWriteHook(&FullDisk);
    s.now = 20.0;
    s.slots.SaveChangedProfiles();
    EXPECT_GT(g_failedWrites, 0);
    EXPECT_TRUE(s.slots.PendingSave()) << "the write failed: still to be written";
    EXPECT_TRUE(ReadBytes(path) == written);
    qv_Profile_SetWriteHook(nullptr);
    s.now = 22.0;
    s.slots.SaveChangedProfiles();
    EXPECT_FALSE(s.slots.PendingSave());
    EXPECT_TRUE(ReadBytes(path) == CProfileFiles::BuildLocalImage(*p));
    EXPECT_FALSE(ReadBytes(path) == written);

    // Another run's player in slot 1: its options stay out of its blobs and nothing is written.
    Player& visitor = *s.slots.GetPlayer(1);
    visitor.loaded = true;
    visitor.transient = true;
    visitor.options = std::make_unique<UserOptions>(&visitor);
    const auto blobs = visitor.settings;
    s.slots.RequestProfileSave();
    s.slots.SaveChangedProfiles();
    EXPECT_TRUE(visitor.settings == blobs);
    EXPECT_FALSE(s.slots.PendingSave());
}
