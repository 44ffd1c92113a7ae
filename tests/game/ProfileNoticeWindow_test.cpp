// What befalls a profile, said in the built program's window and answered with the keyboard: a
// refused profile without a backup (go on without one; the deck picker's "Edit a deck" then asks
// for a profile and makes one only when the person says so, under a name typed - the refused
// one's own name is refused - the refused file staying where the message said), a damaged profile whose backup loads instead (go on with the backup), and a
// profile that cannot be written at all (try again: said again in the box, not in a new one;
// go on without saving: nothing said again while the game keeps trying), a fresh start whose
// duel and editor ask for a profile before anything is lost, the profile list (choose one of
// the folder's profiles, or make a new one) from the profile screen and from that question, and
// with no profile signed in every duel (Play, the campaign, a network match) and a lesson asking
// first, the lesson its own question; values put right on reading said, a refusal said again at
// each start until answered, and what a killed save left cleaned at the next start.
// The profile images first: X11's headers define None, a name the engine's headers use.
#include "game/player/ProfileFiles.h"
#include "game/player/ProfileTestKit.h"
#include "game/player/UserOptions.h"

#include "tests/game/XWindowDriver.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using xwindow::XWindowTest;

constexpr const char* kMain = "menus.frontend.main_menu";
constexpr const char* kPicker = "menus.frontend.deck_picker";
constexpr const char* kRefused = "menus.dialog.dlg_profile_ui_savegame_corrupt";
constexpr const char* kBackup = "menus.dialog.dlg_profile_ui_savegame_backup_loaded";
constexpr const char* kUnwritable = "menus.dialog.dlg_profile_ui_savegame_unwritable";
constexpr const char* kNeeded = "menus.dialog.dlg_profile_ui_profile_needed";
const std::string kName = "Ruvizu ZiRizu";
constexpr const char* kName_ = "menus.frontend.profile_name";

class ProfileNoticeWindow : public XWindowTest {
protected:
    fs::path Folder() const { return home / "data" / "Brannoc" / "profiles" / kName; }
    fs::path Profile() const { return Folder() / (kName + ".profile"); }
    std::vector<fs::path> Kept() const
    {
        std::vector<fs::path> kept;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Folder(), error))
            if (entry.path().filename().string().find(".corrupt-") != std::string::npos) kept.push_back(entry.path());
        return kept;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }
    // What a run wrote, with the script log the menus' errors go to.
    std::string Said(ProgramRun& run) const { return run.Output() + ReadAll(home / "state" / "Brannoc" / "SCRIPT_LOG.TXT"); }
    // The key on the focused menu until the next menu has the focus.
    bool PressFor(ProgramRun& run, Window window, KeySym key, const std::string& menu)
    {
        return PressItem(run, window, LastFocus(run.Output()), key, menu, 30);
    }
    // The program's window once the notice's dialog has the focus.
    Window WaitForDialog(ProgramRun& run, const std::string& dialog)
    {
        if (!run.WaitFor("focus menu: " + dialog + "\n", 90)) {
            ADD_FAILURE() << Said(run);
            return 0;
        }
        const Window window = WaitForWindow(10);
        if (window == 0u) ADD_FAILURE() << "no window";
        return window;
    }
    // The profile files of the profiles folder other than the refused one's.
    std::vector<fs::path> OtherProfiles() const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(home / "data" / "Brannoc" / "profiles", error))
            if (entry.path().extension() == ".profile" && entry.path() != Profile()) found.push_back(entry.path());
        return found;
    }
    // Types the text into the focused line by its keys (capitals with Shift).
    void Type(Window window, const std::string& text)
    {
        for (const char c : text) {
            if (c == ' ') Press(window, XK_space);
            else if (c >= 'A' && c <= 'Z') PressWith(window, XK_Shift_L, XK_a + (c - 'A'));
            else Press(window, XK_a + (c - 'a'));
        }
    }
    void Close(ProgramRun& run)
    {
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(30), 0) << Said(run);
    }
    // A save of a profile that loaded whole fails (readOnly: its folder is read-only, else a
    // folder stands where its temporary goes): said once, retried when asked.
    void FailedSaveIsSaidOnce(bool readOnly, const std::string& name);
};

} // namespace

TEST_F(ProfileNoticeWindow, ARefusedProfileIsSaidAndReplacedOnlyWhenThePersonAsks)
{
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    damaged[5] ^= 0x40; // its checksum
    profiletest::WriteBytes(Profile().string(), damaged);

    ProgramRun run({"-window", "-instance", Instance("refused"), "-backdrop-at", "0.5"}, home, "refused");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    EXPECT_NE(run.Output().find("profile notice: UI_SAVEGAME_CORRUPT"), std::string::npos) << Said(run);
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_NE(run.Output().find(Kept()[0].string()), std::string::npos) << "the message names where the file is kept";

    // "Go on without a profile": the main menu again, and no profile is made.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kRefused)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    EXPECT_FALSE(fs::exists(Profile()));

    // "Edit a deck" keeps its work in a profile: it asks first, and "Make a profile" asks its
    // name. The refused profile's name is refused (said under the line); another makes one.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    EXPECT_FALSE(fs::exists(Profile())) << "nothing made before the person answers";
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 15, 30));
    for (int i = 0; i < 32; ++i) Press(window, XK_BackSpace); // the offered name goes
    Type(window, "Ruvizu ZiRizu");
    const size_t typed = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(WaitAfterMark(run, "profile name refused: FE_PROFILE_NAME_REFUSED_KEPT", typed, 20)) << Said(run);
    EXPECT_EQ(LastFocus(run.Output()), kName_);
    EXPECT_FALSE(fs::exists(Profile())) << "the refused profile is not replaced";
    for (int i = 0; i < 14; ++i) Press(window, XK_BackSpace);
    Type(window, "Tamsin");
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return OtherProfiles().size() == 1u; }, 20)) << "the new profile is written";
    EXPECT_FALSE(fs::exists(Profile()));
    const std::vector<fs::path> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(profiletest::ReadBytes(kept[0].string()) == damaged) << "the refused file stays as it was";
    Close(run);
}

TEST_F(ProfileNoticeWindow, ABackupLoadedInPlaceOfADamagedProfileIsSaid)
{
    const std::vector<uint8_t> backup = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 4, 5, 6});
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    damaged.resize(21000); // cut short
    profiletest::WriteBytes(Profile().string(), damaged);
    profiletest::WriteBytes(Profile().string() + ".bak", backup);

    ProgramRun run({"-window", "-instance", Instance("backup"), "-backdrop-at", "0.5"}, home, "backup");
    const Window window = WaitForDialog(run, kBackup);
    if (window == 0u) return;
    EXPECT_NE(run.Output().find("profile notice: UI_SAVEGAME_BACKUP_LOADED"), std::string::npos) << Said(run);
    // "Go on with the backup".
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return profiletest::ReadBytes(Profile().string()).size() == 21630u; }, 20));
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_TRUE(profiletest::ReadBytes(Kept()[0].string()) == damaged);
    Close(run);
}

TEST_F(ProfileNoticeWindow, AProfileThatCannotBeWrittenIsSaidOnceAndRetried)
{
    // A plain file where the profiles folder would be: no profile can be saved.
    fs::create_directories(home / "data" / "Brannoc");
    std::ofstream(home / "data" / "Brannoc" / "profiles") << "not a folder\n";

    ProgramRun run({"-window", "-instance", Instance("unwritable"), "-backdrop-at", "0.5"}, home, "unwritable");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // "Edit a deck" asks for a profile and makes one, whose first save cannot be written.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    ASSERT_TRUE(PressItem(run, window, kNeeded, XK_Return, kName_, 30)) << Said(run);
    ASSERT_TRUE(PressItem(run, window, kName_, XK_Return, kUnwritable, 30)) << Said(run);
    EXPECT_EQ(Count(run.Output(), "profile notice: UI_SAVEGAME_UNWRITABLE"), 1u) << Said(run);

    // "Try again now": it fails again; the box stays with its reason.
    const size_t mark = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return run.Output().find("profile notice answered: retry (not done)", mark) != std::string::npos; }, 20))
        << Said(run);
    EXPECT_EQ(LastFocus(run.Output()), kUnwritable);

    // "Go on without saving": the deck choice again; the game keeps trying without saying it again.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kUnwritable)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 90, 30));
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << "said once, not every second";
    Close(run);
}

// A fresh start, no profile anywhere: the first duel asks for one ("Go on without saving" goes
// on, and the run does not ask again), the deck editor asks too and, answered "Back", makes
// nothing; the next run's duel is asked again and "Make a profile" makes one before the duel's
// set-up, after which the editor opens without a question.
TEST_F(ProfileNoticeWindow, WithoutAProfileWhatWouldBeKeptAsksFirst)
{
    const char* const setup = "menus.frontend.duel_setup";
    const char* const keep = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
    {
        ProgramRun run({"-window", "-instance", Instance("fresh"), "-backdrop-at", "0.5"}, home, "fresh");
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run);
        ASSERT_TRUE(Steps(run, window, XK_Down, 1, keep)) << Said(run); // "Go on without saving"
        ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run);
        EXPECT_FALSE(fs::exists(Folder())) << "no profile made";
        // Asked once a run: the next duel goes straight to its set-up.
        ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
        // The editor keeps its decks only in a profile: it asks, and Back makes nothing.
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
        ASSERT_TRUE(Steps(run, window, XK_Down, 1, kNeeded)) << Said(run); // "Back"
        ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
        ASSERT_TRUE(FramesDrawn(window, 30, 30));
        EXPECT_FALSE(fs::exists(Profile()));
        EXPECT_TRUE(OtherProfiles().empty());
        Close(run);
    }
    ProgramRun run({"-window", "-instance", Instance("fresh2"), "-backdrop-at", "0.5"}, home, "fresh2");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run) << "asked again in a new run";
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run); // "Make a profile" asks its name
    ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run);  // the name offered
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto made = OtherProfiles();
            return made.size() == 1u && profiletest::ReadBytes(made[0].string()).size() == 21630u;
        },
        20))
        << "the profile is written";
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run) << "no question with a profile";
    Close(run);
}

// A save of a profile that loaded whole fails (a folder in the way of its temporary, or its folder
// read-only): said once, the box stays while "Try again now" fails, and once the way is clear the
// retry writes it.
TEST_F(ProfileNoticeWindow, AFailedSaveIsSaidOnceAndTriedAgainWhenThePersonAsks)
{
    // A folder where the save's temporary would be written, or a profile folder that is read-only:
    // every save of the profile fails until the way is cleared.
    struct Case {
        const char* what;
        bool readOnly;
    };
    for (const Case c : {Case{"a folder in the way", false}, Case{"a read-only folder", true}}) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && ::geteuid() == 0) continue; // the superuser writes into read-only folders
        std::error_code error;
        fs::remove_all(home / "data" / "Brannoc" / "profiles");
        FailedSaveIsSaidOnce(c.readOnly, std::string("failed") + (c.readOnly ? "ro" : "dir"));
        fs::permissions(Folder(), fs::perms::owner_all, error); // the home goes after the test
        if (HasFatalFailure()) return;
    }
}

void ProfileNoticeWindow::FailedSaveIsSaidOnce(bool readOnly, const std::string& name)
{
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    profiletest::WriteBytes(Profile().string(), good);
    const fs::path blocker = Profile().string() + ".tmp";
    if (readOnly) fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
    else fs::create_directories(blocker);
    const auto clear = [&] {
        if (readOnly) fs::permissions(Folder(), fs::perms::owner_all);
        else fs::remove_all(blocker);
    };
    const char* const failed = "menus.dialog.dlg_profile_ui_savegame_write_failed";
    const char* const editor = "menus.frontend.deck_editor";

    ProgramRun run({"-window", "-instance", Instance(name), "-backdrop-at", "0.5"}, home, name);
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // Into the editor of the first deck: the profile's changed options (the deck chosen) are
    // saved, and the save fails.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, editor)) << Said(run);
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + failed + "\n", 30)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice: UI_SAVEGAME_WRITE_FAILED"), std::string::npos) << Said(run);
    EXPECT_TRUE(profiletest::ReadBytes(Profile().string()) == good) << "the profile as it was";

    // "Try again now" while the save still cannot be made: the box stays.
    size_t mark = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return run.Output().find("profile notice answered: retry (not done)", mark) != std::string::npos; }, 20))
        << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 60, 30));
    EXPECT_EQ(LastFocus(run.Output()), failed);
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << "said once while it keeps failing";

    // The way cleared, "Try again now" saves: the editor again and the profile written.
    clear();
    mark = run.Output().size();
    ASSERT_TRUE(PressFor(run, window, XK_Return, editor)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: retry (done)", mark), std::string::npos) << Said(run);
    const std::vector<uint8_t> saved = profiletest::ReadBytes(Profile().string());
    EXPECT_EQ(saved.size(), 21630u);
    EXPECT_FALSE(saved == good) << "the changed options are in the profile";
    Close(run);
}

namespace {

// The observe file's last line for a screen ("" while none).
std::string LastObserved(const fs::path& observed, const std::string& screen)
{
    std::ifstream in(observed);
    std::string line, last;
    const std::string mark = "\"screen\":\"" + screen + "\"";
    while (std::getline(in, line))
        if (line.find(mark) != std::string::npos && line.find("\"texts\":[") != std::string::npos) last = line;
    return last;
}

// The id of the item a line shows with that label (0: none).
int ItemWithLabel(const std::string& line, const std::string& label)
{
    const std::string tail = "\",\"label\":\"" + label + "\"";
    const size_t at = line.find(tail);
    if (at == std::string::npos) return 0;
    const size_t start = line.rfind("item:", at);
    return start == std::string::npos ? 0 : std::atoi(line.c_str() + start + 5);
}

} // namespace

// The profile list, from the profile screen's "Change profile": every profile of the folder, the
// one signed in marked; choosing another signs it in (the profile screen then shows its name);
// choosing a damaged one says so with its ways on and replaces nothing. Profiles written while
// the game runs are listed the next time the list opens.
TEST_F(ProfileNoticeWindow, TheProfileListSignsInTheProfileChosen)
{
    profiletest::WriteBytes(Profile().string(), profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3}));
    const fs::path observed = home / "list_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("list"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "list");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // Two more profiles, one of them damaged.
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    // Tamsin's name is no folder's name as it stands (the apostrophe): the list shows the name she
    // gave, not the folder's.
    const std::string tamsinFolder = CProfileFiles::SafeFolderName(u"Tamsin O'Reed");
    ASSERT_NE(tamsinFolder, "Tamsin O'Reed");
    const fs::path tamsin = profiles / tamsinFolder / (tamsinFolder + ".profile");
    const fs::path hadrik = profiles / "Hadrik Oath" / "Hadrik Oath.profile";
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Tamsin O'Reed", 4, 5, 6});
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Hadrik Oath", 7, 8, 9});
    damaged[5] ^= 0x40;
    profiletest::WriteBytes(tamsin.string(), good);
    profiletest::WriteBytes(hadrik.string(), damaged);

    const char* const screen = "menus.frontend.profile";
    const char* const list = "menus.frontend.profile_list";
    ASSERT_TRUE(Steps(run, window, XK_Down, 4, kMain)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, screen)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, screen).find("Name: Ruvizu ZiRizu") != std::string::npos; }, 20));
    // The selection starts on "Change profile".
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(WaitUntil([&] { return ItemWithLabel(LastObserved(observed, list), "Hadrik Oath") != 0; }, 20))
        << LastObserved(observed, list);
    const std::string shown = LastObserved(observed, list);
    EXPECT_NE(ItemWithLabel(shown, "Ruvizu ZiRizu (signed in)"), 0) << shown;
    EXPECT_NE(ItemWithLabel(shown, "Tamsin O'Reed"), 0) << shown;
    EXPECT_EQ(ItemWithLabel(shown, tamsinFolder), 0) << shown;
    const auto choose = [&](const std::string& label) {
        const int id = ItemWithLabel(LastObserved(observed, list), label);
        ASSERT_NE(id, 0) << label;
        ASSERT_TRUE(Steps(run, window, XK_Down, id - 1, list)) << Said(run);
        Press(window, XK_Return);
    };
    size_t mark = run.Output().size();
    choose("Tamsin O'Reed");
    ASSERT_TRUE(WaitAfterMark(run, "profile chosen: " + tamsinFolder + " (signed in)", mark, 20)) << Said(run);
    ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + screen + "\n", mark, 20)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, screen).find("Name: Tamsin O'Reed") != std::string::npos; }, 20))
        << LastObserved(observed, screen);

    // The damaged one: its notice, nothing replaced, the file kept aside.
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(WaitUntil([&] { return ItemWithLabel(LastObserved(observed, list), "Tamsin O'Reed (signed in)") != 0; }, 20));
    mark = run.Output().size();
    choose("Hadrik Oath");
    ASSERT_TRUE(WaitAfterMark(run, "profile chosen: Hadrik Oath (refused)", mark, 20)) << Said(run);
    ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + kRefused + "\n", mark, 20)) << Said(run);
    EXPECT_FALSE(fs::exists(hadrik)) << "set aside";
    EXPECT_TRUE(profiletest::ReadBytes(tamsin.string()) == good || profiletest::ReadBytes(tamsin.string()).size() == 21630u);
    // "Go on without a profile": the list again; nothing made under the damaged one's name.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kRefused)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(FramesDrawn(window, 30, 30));
    EXPECT_FALSE(fs::exists(hadrik));

    // "Make a new profile" (after the three profiles' rows) under the name offered, then the list
    // again with it signed in, and Back to the profile screen, which shows it; the others stay.
    const int from = ItemWithLabel(LastObserved(observed, list), "Hadrik Oath");
    ASSERT_TRUE(Steps(run, window, XK_Down, 4 - from, list)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);
    // Profiles exist: the name screen asks for a new one, it does not welcome the player.
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, kName_).find("\"A new profile\"") != std::string::npos; }, 20))
        << LastObserved(observed, kName_);
    EXPECT_EQ(LastObserved(observed, kName_).find("Welcome to Brannoc"), std::string::npos) << LastObserved(observed, kName_);
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    // The row marked signed in, and the name it shows.
    const auto signedInName = [&] {
        const std::string line = LastObserved(observed, list), mark = " (signed in)\"";
        const size_t at = line.find(mark);
        const size_t start = at == std::string::npos ? std::string::npos : line.rfind("\"label\":\"", at);
        return start == std::string::npos ? std::string() : line.substr(start + 9, at - start - 9);
    };
    EXPECT_TRUE(WaitUntil([&] { return !signedInName().empty() && signedInName() != "Tamsin O'Reed"; }, 20))
        << LastObserved(observed, list);
    const std::string made = signedInName();
    ASSERT_FALSE(made.empty());
    ASSERT_TRUE(PressFor(run, window, XK_Escape, screen)) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, screen).find("Name: " + made) != std::string::npos; }, 20))
        << LastObserved(observed, screen);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(profiles / made / (made + ".profile")); }, 20)) << made;
    EXPECT_EQ(profiletest::ReadBytes(tamsin.string()).size(), 21630u);
    EXPECT_TRUE(fs::exists(Profile()));
    Close(run);
}

// Without any profile the question before a duel also offers choosing one: the list says there is
// none yet and makes one under the name typed, and the duel's set-up follows.
TEST_F(ProfileNoticeWindow, TheQuestionBeforeADuelOffersTheProfileList)
{
    const char* const keep = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
    const char* const list = "menus.frontend.profile_list";
    const fs::path observed = home / "ask_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("ask"), "-backdrop-at", "0.5", "-observe", observed.string()}, home, "ask");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, keep)) << Said(run); // "Choose a profile"
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run); // "Make a new profile"
    // The first profile of all: the name screen welcomes the player.
    EXPECT_TRUE(WaitUntil([&] { return LastObserved(observed, kName_).find("\"Welcome to Brannoc\"") != std::string::npos; }, 20))
        << LastObserved(observed, kName_);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.duel_setup")) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return OtherProfiles().size() == 1u; }, 20)) << "the profile is written";
    Close(run);
}

// A refused profile's message also offers choosing another: the list opens (the refused one
// still in it, nothing made in its place) and the profile chosen there is signed in.
TEST_F(ProfileNoticeWindow, ARefusedProfilesMessageLeadsToTheProfileList)
{
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    const fs::path alder = profiles / "Alder" / "Alder.profile";
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Alder", 1, 2, 3});
    damaged[5] ^= 0x40;
    profiletest::WriteBytes(alder.string(), damaged); // listed first: the one read at the start
    profiletest::WriteBytes((profiles / "Tamsin Reed" / "Tamsin Reed.profile").string(),
                            profiletest::GoldenLocalImage({u"Tamsin Reed", 4, 5, 6}));
    const char* const list = "menus.frontend.profile_list";

    ProgramRun run({"-window", "-instance", Instance("refusedlist"), "-backdrop-at", "0.5"}, home, "refusedlist");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kRefused)) << Said(run); // "Choose a profile"
    ASSERT_TRUE(PressFor(run, window, XK_Return, list)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, list)) << Said(run); // Tamsin Reed, after Alder
    const size_t mark = run.Output().size();
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run);
    EXPECT_TRUE(WaitAfterMark(run, "profile chosen: Tamsin Reed (signed in)", mark, 20)) << Said(run);
    EXPECT_FALSE(fs::exists(alder)) << "nothing made in the refused one's place";
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << Said(run);
    Close(run);
}

namespace {

// A copy of our data whose one lesson is short: its welcome box, then it wins its duel.
std::string QuickLessonData(const fs::path& home)
{
    const fs::path data = home / "lesson_data";
    fs::create_directories(data / "Tutorial");
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(BRANNOC_SOURCE_DIR) / "data"))
        if (entry.path().filename() != "Tutorial") fs::copy(entry.path(), data / entry.path().filename(), fs::copy_options::recursive);
    std::ofstream(data / "Tutorial" / "SHORT.xml")
        << R"(<tutorial id="1" name="TUT_GROVE_NAME"><players><human deck="BRANNOC_LESSON_GROVE"/>)"
        << R"(<ai deck="BRANNOC_LESSON_SHORE" personality="ORRIN_DUSKWELL"/><human_plays_first/></players>)"
        << R"(<actions><message title="TUT_GROVE_TITLE" tag="TUT_GROVE_WELCOME"/><wingame/></actions></tutorial>)";
    return data.string();
}

constexpr const char* kKeep = "menus.dialog.dlg_profile_ui_profile_needed_to_keep";
constexpr const char* kLessonQuestion = "menus.dialog.dlg_profile_ui_profile_needed_for_lesson";
constexpr const char* kSinglePlayer = "menus.frontend.single_player";
constexpr const char* kCampaign = "menus.frontend.campaign";
constexpr const char* kTutorial = "menus.frontend.tutorial_menu";
constexpr const char* kMultiplayer = "menus.frontend.multiplayer_menu";

class ProfileQuestionWindow : public ProfileNoticeWindow {
protected:
    // From the main menu Up or Down to its item `item` (1-based) and Return until `next` has the focus.
    bool OpenFromMain(ProgramRun& run, Window window, int item, const std::string& next)
    {
        const size_t focused = WaitForItem(run, kMain);
        if (focused == std::string::npos) return false;
        for (int steps = 0; steps < 8; ++steps) {
            const std::string now = LastItem(run.Output(), kMain, focused);
            if (now == std::to_string(item)) break;
            if (!Step(run, window, !now.empty() && std::stoi(now) > item ? XK_Up : XK_Down, kMain)) return false;
        }
        return LastItem(run.Output(), kMain, focused) == std::to_string(item) && PressFor(run, window, XK_Return, next);
    }
    // Two profiles in the folder, the first (read at the start) damaged: the refusal's box is
    // answered "Go on without a profile", so none is signed in. Tamsin's image, written.
    std::vector<uint8_t> NoneSignedIn()
    {
        const fs::path profiles = home / "data" / "Brannoc" / "profiles";
        std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Alder", 1, 2, 3});
        damaged[5] ^= 0x40;
        profiletest::WriteBytes((profiles / "Alder" / "Alder.profile").string(), damaged);
        const std::vector<uint8_t> tamsin = profiletest::GoldenLocalImage({u"Tamsin Reed", 4, 5, 6});
        profiletest::WriteBytes((profiles / "Tamsin Reed" / "Tamsin Reed.profile").string(), tamsin);
        return tamsin;
    }
    bool GoOnWithoutOne(ProgramRun& run, Window window)
    {
        return Steps(run, window, XK_Down, 1, kRefused) && PressFor(run, window, XK_Return, kMain);
    }
    // Every profile file of the profiles folder, by name.
    std::vector<std::string> ProfileNames() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(home / "data" / "Brannoc" / "profiles", error))
            if (entry.path().extension() == ".profile") names.push_back(entry.path().stem().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

// Profiles in the folder but none signed in (the one read at the start refused, the person went
// on without one): every way that would keep something asks - a network match, a duel, a
// campaign duel (which only a profile keeps: no going on), a lesson, which asks its own question
// though the duel's was answered "go on without saving". Back starts nothing; a profile made at
// the lesson's question keeps the lesson once it is finished.
TEST_F(ProfileQuestionWindow, WithNoneSignedInEachDuelAndLessonAsksFirst)
{
    const fs::path profiles = home / "data" / "Brannoc" / "profiles";
    const std::vector<uint8_t> tamsin = NoneSignedIn();
    const std::string data = QuickLessonData(home);

    ProgramRun run({"-window", "-instance", Instance("none"), "-backdrop-at", "0.5", "-person", "-seed", "3", "-data", data}, home,
                   "none");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(GoOnWithoutOne(run, window)) << Said(run);

    // A network match: asked; Back leaves the multiplayer menu as it was.
    ASSERT_TRUE(OpenFromMain(run, window, 3, kMultiplayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kKeep)) << Said(run); // Host
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kKeep)) << Said(run);   // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMultiplayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);

    // A duel from Play: asked, and gone on without saving.
    ASSERT_TRUE(OpenFromMain(run, window, 1, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kKeep)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kKeep)) << Said(run); // "Go on without saving"
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.duel_setup")) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);

    // Single Player opens without the first start's name (there are profiles); the campaign's
    // first duel asks, and Back starts nothing.
    ASSERT_TRUE(OpenFromMain(run, window, 2, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kCampaign)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kCampaign)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kNeeded)) << Said(run); // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kCampaign)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kSinglePlayer)) << Said(run);

    // The lesson asks its own question: Back first, then "Make a profile" under the name offered.
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kTutorial)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kLessonQuestion)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kLessonQuestion)) << Said(run); // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kTutorial)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kLessonQuestion)) << Said(run);
    EXPECT_EQ(run.Output().find("lesson 1 started from the menus"), std::string::npos) << "nothing started unasked";
    ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run); // "Make a profile"
    ASSERT_TRUE(PressOn(run, window, kName_, XK_Return, "lesson 1 started from the menus\n", 30)) << Said(run);
    ASSERT_TRUE(run.WaitFor("lesson box shown: TUT_GROVE_WELCOME\n", 120)) << Said(run);
    const auto finished = [&] { return run.Output().find("lesson 1 finished from the menus") != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_Return, finished, 30, [&] { return !finished(); })) << Said(run);
    EXPECT_NE(run.Output().find("lesson 1 finished from the menus, kept in the profile\n"), std::string::npos) << Said(run);

    // The profile screen of the new profile shows the lesson; Tamsin's stays as it was and the
    // refused file is not replaced.
    const size_t ended = run.Output().find("lesson 1 finished from the menus");
    ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + kTutorial + "\n", ended, 60)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 5, "menus.frontend.profile")) << Said(run);
    ASSERT_TRUE(run.WaitFor("profile screen: ", 10)) << Said(run);
    const std::string out = run.Output();
    const size_t at = out.rfind("profile screen: ");
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find("Lessons finished: 1 of 1"), std::string::npos) << line;
    EXPECT_EQ(line.find("Tamsin Reed"), std::string::npos) << line;
    EXPECT_TRUE(WaitUntil([&] { return ProfileNames().size() == 2u; }, 20));
    EXPECT_FALSE(fs::exists(profiles / "Alder" / "Alder.profile"));
    EXPECT_TRUE(profiletest::ReadBytes((profiles / "Tamsin Reed" / "Tamsin Reed.profile").string()) == tamsin);
    Close(run);
}

// A lesson taken without saving, with none signed in: its end says it was not kept and why, and
// the same run's next lesson is not asked again; nothing is written to either profile file.
TEST_F(ProfileQuestionWindow, ALessonTakenWithoutSavingSaysItWasNotKept)
{
    const std::vector<uint8_t> tamsin = NoneSignedIn();
    const std::string data = QuickLessonData(home);
    const fs::path observed = home / "unsaved_observe.jsonl";
    ProgramRun run({"-window", "-instance", Instance("unsaved"), "-backdrop-at", "0.5", "-person", "-seed", "3", "-data", data,
                    "-observe", observed.string()},
                   home, "unsaved");
    const Window window = WaitForDialog(run, kRefused);
    if (window == 0u) return;
    ASSERT_TRUE(GoOnWithoutOne(run, window)) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 2, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 1, kSinglePlayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kTutorial)) << Said(run);
    // The lesson is offered as one not yet taken (not locked: it needs no profile to be played).
    EXPECT_TRUE(WaitUntil([&] { return ItemWithLabel(LastObserved(observed, kTutorial), "First Steps in the Grove: not yet taken") != 0; },
                          20))
        << LastObserved(observed, kTutorial);
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const size_t mark = run.Output().size();
        const char* const from = time == 1 ? kLessonQuestion : kTutorial;
        if (time == 1) {
            ASSERT_TRUE(PressFor(run, window, XK_Return, kLessonQuestion)) << Said(run);
            ASSERT_TRUE(Steps(run, window, XK_Down, 1, kLessonQuestion)) << Said(run); // "Go on without saving"
        }
        ASSERT_TRUE(PressOn(run, window, from, XK_Return, "lesson 1 started from the menus\n", 30)) << Said(run);
        if (time == 2) {
            EXPECT_EQ(run.Output().find("focus menu: " + std::string(kLessonQuestion), mark), std::string::npos) << "asked once a run";
        }
        ASSERT_TRUE(WaitAfterMark(run, "lesson box shown: TUT_GROVE_WELCOME\n", mark, 120)) << Said(run);
        const auto finished = [&] { return run.Output().find("lesson 1 finished from the menus", mark) != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, finished, 30, [&] { return !finished(); })) << Said(run);
        const size_t ended = run.Output().find("lesson 1 finished from the menus", mark);
        EXPECT_EQ(run.Output().find("lesson 1 finished from the menus, not kept: no profile is signed in\n", mark), ended) << Said(run);
        ASSERT_TRUE(WaitAfterMark(run, std::string("focus menu: ") + kTutorial + "\n", ended, 60)) << Said(run);
    }
    Close(run);
    EXPECT_EQ(ProfileNames(), (std::vector<std::string>{"Tamsin Reed"}));
    EXPECT_TRUE(profiletest::ReadBytes((home / "data" / "Brannoc" / "profiles" / "Tamsin Reed" / "Tamsin Reed.profile").string()) ==
                tamsin);
}

// No profile at all (a fresh home): Single Player, whose campaign and lessons only a profile
// keeps, asks the name first; Escape makes none and it is asked again; a network match asks
// the profile question.
TEST_F(ProfileQuestionWindow, AFreshHomeAsksBeforeSinglePlayerAndANetworkMatch)
{
    ProgramRun run({"-window", "-instance", Instance("freshsp"), "-backdrop-at", "0.5"}, home, "freshsp");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(OpenFromMain(run, window, 2, kName_)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Escape, kMain)) << Said(run);
    }
    EXPECT_TRUE(ProfileNames().empty());
    EXPECT_EQ(run.Output().find(std::string("focus menu: ") + kSinglePlayer), std::string::npos) << Said(run);
    ASSERT_TRUE(OpenFromMain(run, window, 3, kMultiplayer)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kKeep)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, kKeep)) << Said(run); // "Back"
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMultiplayer)) << Said(run);
    EXPECT_TRUE(ProfileNames().empty());
    Close(run);
}

// A profile the game wrote whose stored difficulty was changed to 9 (its checksum made whole
// again): the next start loads it, the difficulty put right to 3, and says so in a box naming
// the value and the file; "Go on" leaves it loaded, and nothing is set aside.
TEST_F(ProfileQuestionWindow, ValuesPutRightOnReadingAreSaid)
{
    // The save slots are packed (their total, then each slot's size and bytes, padded to 4) into
    // the settings block's blobs of 1000 bytes, 1028 apart from its byte 1112; the options are
    // the second slot.
    const auto inFile = [](size_t packed) { return 72 + 1112 + (packed / 1000) * 1028 + packed % 1000; };
    std::vector<uint8_t> read;
    const auto optionsByte = [&](size_t option) {
        const size_t first = inFile(4);
        const size_t size = first + 4 <= read.size() ? size_t(read[first]) | size_t(read[first + 1]) << 8 : 0;
        return inFile(8 + (size + 3) / 4 * 4 + 4 + option);
    };
    fs::path file;
    {
        // A profile made at the deck editor's question: the editor's deck choice writes its options.
        ProgramRun run({"-window", "-instance", Instance("make"), "-backdrop-at", "0.5"}, home, "make");
        ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(OpenFromMain(run, window, 1, kPicker)) << Said(run);
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, kName_)) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
        ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_editor")) << Said(run);
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::string> names = ProfileNames();
                if (names.size() != 1u) return false;
                file = home / "data" / "Brannoc" / "profiles" / names[0] / (names[0] + ".profile");
                read = profiletest::ReadBytes(file.string());
                return read.size() == 21630u && read[optionsByte(OptionsAt::VALID)] == 1;
            },
            20))
            << "the profile's options written";
        Close(run);
    }
    std::vector<uint8_t> bytes = profiletest::ReadBytes(file.string());
    ASSERT_EQ(bytes.size(), 21630u);
    read = bytes;
    const size_t at = optionsByte(OptionsAt::AI_DIFFICULTY);
    ASSERT_LE(bytes[at], 3u) << "the difficulty as the game wrote it";
    bytes[at] = 9;
    profiletest::PutU32(bytes, 4, qv_Fnv1a_32(bytes.data() + 8, PROFILE_PAYLOAD_SIZE));
    profiletest::WriteBytes(file.string(), bytes);

    ProgramRun run({"-window", "-instance", Instance("repaired"), "-backdrop-at", "0.5"}, home, "repaired");
    const Window window = WaitForDialog(run, "menus.dialog.dlg_profile_ui_savegame_repaired");
    if (window == 0u) return;
    const std::string out = run.Output();
    const size_t said = out.find("profile notice: UI_SAVEGAME_REPAIRED");
    ASSERT_NE(said, std::string::npos) << Said(run);
    const std::string line = out.substr(said, out.find('\n', said) - said);
    EXPECT_NE(line.find("difficulty 9"), std::string::npos) << line;
    EXPECT_NE(line.find(file.string()), std::string::npos) << line;
    ASSERT_TRUE(PressFor(run, window, XK_Return, kMain)) << Said(run); // "Go on"
    EXPECT_NE(run.Output().find("profile notice answered: continue (done)"), std::string::npos) << Said(run);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos) << entry.path();
    // Signed in: the profile screen opens without a question.
    ASSERT_TRUE(OpenFromMain(run, window, 5, "menus.frontend.profile")) << Said(run);
    EXPECT_EQ(Count(run.Output(), "profile notice: "), 1u) << Said(run);
    Close(run);
}

// A refused profile the person went on without is said again at the next start (its copy still
// kept aside, nothing made under its name in between); "Start a new profile" there makes one in
// its place, which the start after loads without a word, the kept copy staying where it was said.
TEST_F(ProfileNoticeWindow, ARefusedProfileIsSaidAgainAtEachStartUntilThePersonChooses)
{
    std::vector<uint8_t> damaged = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    damaged[5] ^= 0x40;
    profiletest::WriteBytes(Profile().string(), damaged);
    const auto start = [&](const std::string& name) {
        auto run = std::make_unique<ProgramRun>(std::vector<std::string>{"-window", "-instance", Instance(name), "-backdrop-at", "0.5"},
                                                home, name);
        return run;
    };
    std::string keptAt;
    {
        auto run = start("first");
        const Window window = WaitForDialog(*run, kRefused);
        if (window == 0u) return;
        ASSERT_EQ(Kept().size(), 1u);
        keptAt = Kept()[0].string();
        ASSERT_TRUE(Steps(*run, window, XK_Down, 1, kRefused)) << Said(*run); // "Go on without a profile"
        ASSERT_TRUE(PressFor(*run, window, XK_Return, kMain)) << Said(*run);
        Close(*run);
    }
    EXPECT_FALSE(fs::exists(Profile())) << "nothing made under its name";
    {
        auto run = start("second");
        const Window window = WaitForDialog(*run, kRefused);
        if (window == 0u) return;
        const std::string out = run->Output();
        EXPECT_NE(out.find("profile notice: UI_SAVEGAME_CORRUPT, " + keptAt + " (it was refused when it was last loaded)"),
                  std::string::npos)
            << Said(*run);
        EXPECT_EQ(out.find("focus menu: " + std::string(kName_)), std::string::npos) << "no new name asked in its place";
        // "Start a new profile".
        ASSERT_TRUE(PressFor(*run, window, XK_Return, kMain)) << Said(*run);
        EXPECT_NE(run->Output().find("profile notice answered: new (done)"), std::string::npos) << Said(*run);
        EXPECT_TRUE(WaitUntil([&] { return profiletest::ReadBytes(Profile().string()).size() == 21630u; }, 20));
        Close(*run);
    }
    {
        auto run = start("third");
        ASSERT_TRUE(run->WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(*run);
        // The menu answers keys (a waiting notice would be over it by now).
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Step(*run, window, XK_Down, kMain)) << Said(*run);
        EXPECT_EQ(LastFocus(run->Output()), kMain);
        EXPECT_EQ(run->Output().find("profile notice: "), std::string::npos) << Said(*run);
        Close(*run);
    }
    ASSERT_EQ(Kept().size(), 1u);
    EXPECT_EQ(Kept()[0].string(), keptAt);
    EXPECT_TRUE(profiletest::ReadBytes(keptAt) == damaged) << "the kept copy as it was";
}

// What a save killed half-way left beside a profile is gone once the game has started: its
// temporary, and the backup's link made before the rename (the same file as the profile); the
// profile loads as it was, with nothing to say.
TEST_F(ProfileNoticeWindow, WhatAKilledSaveLeftIsGoneAtTheNextStart)
{
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    const std::vector<uint8_t> backup = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 4, 5, 6});
    profiletest::WriteBytes(Profile().string(), good);
    profiletest::WriteBytes(Profile().string() + ".bak", backup);
    profiletest::WriteBytes(Profile().string() + ".tmp", std::vector<uint8_t>(5000, 1));
    fs::create_hard_link(Profile(), Profile().string() + ".bak.tmp");

    ProgramRun run({"-window", "-instance", Instance("leftovers"), "-backdrop-at", "0.5"}, home, "leftovers");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Step(run, window, XK_Down, kMain)) << Said(run);
    EXPECT_FALSE(fs::exists(Profile().string() + ".tmp"));
    EXPECT_FALSE(fs::exists(Profile().string() + ".bak.tmp"));
    EXPECT_TRUE(profiletest::ReadBytes(Profile().string() + ".bak") == backup);
    EXPECT_EQ(run.Output().find("profile notice: "), std::string::npos) << Said(run);
    EXPECT_TRUE(Kept().empty());
    Close(run);
    EXPECT_EQ(profiletest::ReadBytes(Profile().string()).size(), 21630u);
}
