// What befalls a profile, said in the built program's window and answered with the keyboard: a
// refused profile without a backup (go on without one; the deck picker's "Edit a deck" then asks
// for a profile and makes one only when the person says so, the refused file staying where the
// message said), a damaged profile whose backup loads instead (go on with the backup), and a
// profile that cannot be written at all (try again: said again in the box, not in a new one;
// go on without saving: nothing said again while the game keeps trying), and a fresh start whose
// duel and editor ask for a profile before anything is lost.
// The profile images first: X11's headers define None, a name the engine's headers use.
#include "game/player/ProfileTestKit.h"

#include "tests/game/XWindowDriver.h"

#include <chrono>
#include <fstream>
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
    void Close(ProgramRun& run)
    {
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Wait(30), 0) << Said(run);
    }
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

    // "Edit a deck" keeps its work in a profile: it asks first, and "Make a profile" makes one.
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kNeeded)) << Said(run);
    EXPECT_FALSE(fs::exists(Profile())) << "nothing made before the person answers";
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: new (done)"), std::string::npos) << Said(run);
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(Profile()); }, 20)) << "the new profile is written";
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
    ASSERT_TRUE(PressItem(run, window, kNeeded, XK_Return, kUnwritable, 30)) << Said(run);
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
        Close(run);
    }
    ProgramRun run({"-window", "-instance", Instance("fresh2"), "-backdrop-at", "0.5"}, home, "fresh2");
    ASSERT_TRUE(run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PressFor(run, window, XK_Return, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, keep)) << Said(run) << "asked again in a new run";
    ASSERT_TRUE(PressFor(run, window, XK_Return, setup)) << Said(run); // "Make a profile"
    EXPECT_TRUE(WaitUntil([&] { return profiletest::ReadBytes(Profile().string()).size() == 21630u; }, 20)) << "the profile is written";
    ASSERT_TRUE(PressFor(run, window, XK_Escape, kPicker)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kPicker)) << Said(run);
    ASSERT_TRUE(PressFor(run, window, XK_Return, "menus.frontend.deck_choice")) << Said(run) << "no question with a profile";
    Close(run);
}

// A save of a profile that loaded whole fails (a folder in the way of its temporary): said once,
// the box stays while "Try again now" fails, and once the way is clear the retry writes it.
TEST_F(ProfileNoticeWindow, AFailedSaveIsSaidOnceAndTriedAgainWhenThePersonAsks)
{
    const std::vector<uint8_t> good = profiletest::GoldenLocalImage({u"Ruvizu ZiRizu", 1, 2, 3});
    profiletest::WriteBytes(Profile().string(), good);
    // A folder where the save's temporary would be written: every save of the profile fails.
    const fs::path blocker = Profile().string() + ".tmp";
    fs::create_directories(blocker);
    const char* const failed = "menus.dialog.dlg_profile_ui_savegame_write_failed";
    const char* const editor = "menus.frontend.deck_editor";

    ProgramRun run({"-window", "-instance", Instance("failed"), "-backdrop-at", "0.5"}, home, "failed");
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
    fs::remove_all(blocker);
    mark = run.Output().size();
    ASSERT_TRUE(PressFor(run, window, XK_Return, editor)) << Said(run);
    EXPECT_NE(run.Output().find("profile notice answered: retry (done)", mark), std::string::npos) << Said(run);
    const std::vector<uint8_t> saved = profiletest::ReadBytes(Profile().string());
    EXPECT_EQ(saved.size(), 21630u);
    EXPECT_FALSE(saved == good) << "the changed options are in the profile";
    Close(run);
}
