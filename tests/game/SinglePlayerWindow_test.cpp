// The single-player screens in the built program's window, walked by keys as a player walks them:
// the first start's name question, the Cinder Road from its first duel to its last (each duel
// won through the developers' debug menu, the result the rules' own), the unlock notice after each
// win, the profile screen and a second run that finds what the profile kept; and the tutorial
// menu's lesson, left by the pause screen and its question.
#include "tests/game/XWindowDriver.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using xwindow::XWindowTest;

constexpr int CAMPAIGN_DUELS = 6;

class SinglePlayerWindow : public XWindowTest {
protected:
    // A copy of our data whose game-over timer is a second where ours is eight (the same road,
    // fewer frames to the end-of-duel screen).
    std::string QuickEndData()
    {
        const fs::path root = home / "gamedata";
        fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", root, fs::copy_options::recursive);
        const fs::path config = root / "Data_Core" / "CONFIGS" / "GENERAL_CONFIG.XML";
        std::string text = ReadAll(config);
        const std::string from = "KEY=\"GAME_OVER_TIMEOUT\"          TYPE=\"FLOAT\"   VALUE=\"8.0\"";
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << "the game-over timer's entry";
        if (at != std::string::npos) text.replace(at, from.size(), "KEY=\"GAME_OVER_TIMEOUT\" TYPE=\"FLOAT\" VALUE=\"1.0\"");
        std::ofstream(config, std::ios::binary | std::ios::trunc) << text;
        return root.string();
    }
    std::vector<std::string> Arguments(const std::string& name, const std::string& data)
    {
        // The person keeps each opening hand at the duel's frame 50.
        return {"-window", "-instance", Instance(name), "-person", "-seed", "1", "-developer", "-data", data, "-person-at", "50:keep"};
    }
    // From the main menu Up or Down to its item number `item` (1-based, its id) and Return until
    // `next` takes the focus.
    bool OpenFromMainMenu(ProgramRun& run, Window window, int item, const std::string& next)
    {
        const std::string menu = "menus.frontend.main_menu";
        const size_t focused = WaitForItem(run, menu);
        if (focused == std::string::npos) return false;
        for (int steps = 0; steps < 8; ++steps) {
            const std::string now = LastItem(run.Output(), menu, focused);
            if (now == std::to_string(item)) break;
            if (!Step(run, window, !now.empty() && std::stoi(now) > item ? XK_Up : XK_Down, menu)) return false;
        }
        return LastItem(run.Output(), menu, focused) == std::to_string(item) && PressItem(run, window, menu, XK_Return, next, 30);
    }
    // The duel on the status screen won through the debug menu (its key, "Win Game", Return),
    // the end-of-duel screen's Main Menu taken: the single-player menu comes back with
    // the campaign on it and the unlock notice over it.
    bool debugAtWin = false; // the debug menu's selection is on "Win Game"
    void WinTheDuel(ProgramRun& run, Window window, int duel, size_t mark)
    {
        SCOPED_TRACE("duel " + std::to_string(duel));
        ASSERT_TRUE(WaitAfterMark(run, "hand kept\n", mark, 120)) << run.Output();
        // The menu's Return is the person's too: in the person's own turn it would play the
        // card in focus instead. The person passes (E, the turn's finish) until the computer acts.
        const auto computerActs = [&] {
            const std::string out = run.Output();
            const size_t state = out.rfind("menu duel state: ");
            return state != std::string::npos && state > mark && out.find("computer active", state) < out.find('\n', state);
        };
        for (int press = 0; press < 12 && !computerActs(); ++press) {
            Press(window, XK_e);
            WaitUntil(computerActs, 3);
        }
        ASSERT_TRUE(computerActs()) << run.Output();
        const size_t kept = run.Output().size();
        // The menu stays as the last duel left it: its key until the last word is "opened".
        const auto open = [&] {
            const std::string out = run.Output();
            const size_t opened = out.rfind("debug menu opened\n"), closed = out.rfind("debug menu closed\n");
            return opened != std::string::npos && (closed == std::string::npos || opened > closed);
        };
        const auto over = [&] { return run.Output().find("focus menu: menus.end_game.main\n", kept) != std::string::npos; };
        const auto paused = [&] { return LastFocus(run.Output()) == "menus.duel.pause"; };
        // A key the duel took first (a play, its prompt) may leave the duel going: the menu's key
        // again, and Return once more.
        for (int attempt = 0; attempt < 4 && !over(); ++attempt) {
            // (A slow frame rate may bring the end of the duel won by the last Return only now.)
            for (int toggle = 0; toggle < 4 && !open() && !over(); ++toggle) {
                Press(window, XK_grave);
                ASSERT_TRUE(FramesDrawn(window, 10, 10));
            }
            if (over()) break;
            ASSERT_TRUE(open()) << run.Output();
            // The menu keeps its selection for the run: Down from its first entry once.
            if (!debugAtWin) Press(window, XK_Down);
            debugAtWin = true;
            ASSERT_TRUE(FramesDrawn(window, 3, 10));
            Press(window, XK_Return);
            // The same Return may have opened the pause screen over the won duel: Escape leaves it.
            WaitUntil([&] { return over() || paused(); }, 10);
            if (paused()) PressUntil(window, XK_Escape, over, 30, [&] { return !over() && paused(); });
            else WaitUntil(over, 10);
            if (!over()) Press(window, XK_grave);
        }
        ASSERT_TRUE(over()) << run.Output();
        ASSERT_TRUE(PressItem(run, window, "menus.end_game.main", XK_Return, "menus.dialog.dlg_unlock", 60)) << run.Output();
    }
};

} // namespace

TEST_F(SinglePlayerWindow, TheCampaignIsPlayedToItsEndAndTheProfileKeepsItsUnlocks)
{
    const std::string data = QuickEndData();
    {
        ProgramRun run(Arguments("road", data), home, "road");
        ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        // The first start: Single Player asks the name first, a made-up one offered; typed letters
        // join it and Return makes the profile, then the single-player menu opens.
        ASSERT_TRUE(OpenFromMainMenu(run, window, 2, "menus.frontend.profile_name")) << run.Output();
        ASSERT_TRUE(FramesDrawn(window, 5, 10));
        for (KeySym key : {XK_space, XK_q, XK_x}) Press(window, key);
        ASSERT_TRUE(FramesDrawn(window, 5, 10));
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.profile_name", XK_Return, "menus.frontend.single_player", 30))
            << run.Output();
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.single_player", XK_Return, "menus.frontend.campaign", 30)) << run.Output();
        for (int duel = 1; duel <= CAMPAIGN_DUELS; ++duel) {
            // The deck list is first; the duels follow it in order.
            ASSERT_TRUE(Steps(run, window, XK_Down, duel, "menus.frontend.campaign")) << run.Output();
            const size_t mark = run.Output().size();
            ASSERT_TRUE(PressOn(run, window, "menus.frontend.campaign", XK_Return, "focus menu: menus.duel.status\n", 120))
                << run.Output();
            WinTheDuel(run, window, duel, mark);
            if (HasFatalFailure()) return;
            ASSERT_TRUE(PressItem(run, window, "menus.dialog.dlg_unlock", XK_Return, "menus.frontend.campaign", 30)) << run.Output();
        }
        const std::string out = run.Output();
        for (const char* deck : {"Reedwater", "Forgefire", "Bellguard", "Fenwell", "Thornmere", "Ashveil"})
            EXPECT_NE(out.find(std::string("unlock notice: You won the deck ") + deck + "."), std::string::npos) << deck;
        EXPECT_NE(out.find("You have walked the whole Cinder Road."), std::string::npos);
        // Back to the main menu and its Profile.
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.campaign", XK_Escape, "menus.frontend.single_player", 30));
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.single_player", XK_Escape, "menus.frontend.main_menu", 30));
        ASSERT_TRUE(OpenFromMainMenu(run, window, 5, "menus.frontend.profile")) << run.Output();
        ASSERT_TRUE(run.WaitFor("profile screen: ", 10));
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.profile", XK_Escape, "menus.frontend.main_menu", 30));
        ASSERT_TRUE(OpenFromMainMenu(run, window, 7, "menus.dialog.dlg_confirm_exit")) << run.Output();
        ConfirmQuit(run, window);
        EXPECT_EQ(run.Wait(60), 0) << run.Output();
    }
    // The next run: no name is asked, and the profile screen shows what the first run kept.
    ProgramRun again(Arguments("again", data), home, "again");
    ASSERT_TRUE(again.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << again.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(OpenFromMainMenu(again, window, 5, "menus.frontend.profile")) << again.Output();
    ASSERT_TRUE(again.WaitFor("profile screen: ", 10));
    const std::string out = again.Output();
    const size_t at = out.find("profile screen: ");
    const std::string line = out.substr(at, out.find('\n', at) - at);
    EXPECT_NE(line.find(" qx |"), std::string::npos) << line; // the typed letters ended the name
    EXPECT_NE(line.find("Campaign duels won: 6 of 6"), std::string::npos) << line;
    EXPECT_NE(line.find("Duels won against the computer: 6"), std::string::npos) << line;
    EXPECT_NE(line.find("Decks won: Reedwater, Forgefire, Bellguard, Fenwell, Thornmere, Ashveil"), std::string::npos) << line;
    EXPECT_EQ(out.find("focus menu: menus.frontend.profile_name"), std::string::npos) << out;
}

namespace {

// A copy of our data whose one lesson is short: its welcome box, then it wins its duel.
std::string ShortLessonData(const fs::path& home)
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

// The line of the last "profile screen: " in the output.
std::string ProfileLine(const std::string& out)
{
    const size_t at = out.rfind("profile screen: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

} // namespace

TEST_F(SinglePlayerWindow, ALessonFinishedFromTheTutorialMenuIsKeptInTheProfile)
{
    const std::string data = ShortLessonData(home);
    const std::string main = "menus.frontend.main_menu", tutorial = "menus.frontend.tutorial_menu";
    // The name first (Single Player on the first start), then the tutorial's lesson; its box
    // closed by Return, the lesson is won and the tutorial menu comes back.
    ProgramRun run({"-window", "-instance", Instance("menus"), "-person", "-seed", "3", "-data", data}, home, "menus");
    ASSERT_TRUE(run.WaitFor("focus menu: " + main + "\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(OpenFromMainMenu(run, window, 2, "menus.frontend.profile_name")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.profile_name", XK_Return, "menus.frontend.single_player", 30));
    ASSERT_TRUE(Step(run, window, XK_Down, "menus.frontend.single_player"));
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.single_player", XK_Return, tutorial, 30)) << run.Output();
    ASSERT_TRUE(PressOn(run, window, tutorial, XK_Return, "lesson 1 started from the menus\n", 30)) << run.Output();
    ASSERT_TRUE(run.WaitFor("lesson box shown: TUT_GROVE_WELCOME\n", 120)) << run.Output();
    const auto finished = [&] { return run.Output().find("lesson 1 finished from the menus") != std::string::npos; };
    ASSERT_TRUE(PressUntil(window, XK_Return, finished, 30, [&] { return !finished(); })) << run.Output();
    EXPECT_NE(run.Output().find("lesson 1 finished from the menus, kept in the profile\n"), std::string::npos) << run.Output();
    // The tutorial menu back after the lesson's end (it had the focus before the lesson too).
    const size_t ended = run.Output().find("lesson 1 finished from the menus");
    ASSERT_TRUE(WaitAfterMark(run, "focus menu: " + tutorial + "\n", ended, 60)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, tutorial, XK_Escape, "menus.frontend.single_player", 30));
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.single_player", XK_Escape, main, 30));
    ASSERT_TRUE(OpenFromMainMenu(run, window, 5, "menus.frontend.profile")) << run.Output();
    ASSERT_TRUE(run.WaitFor("profile screen: ", 10));
    EXPECT_NE(ProfileLine(run.Output()).find("Lessons finished: 1 of 1"), std::string::npos) << ProfileLine(run.Output());
}

TEST_F(SinglePlayerWindow, ALessonFinishedFromTheCommandLineIsKeptInTheProfile)
{
    const std::string data = ShortLessonData(home);
    const std::string main = "menus.frontend.main_menu";
    // A profile is made (the first start's name, asked before the profile screen), no lesson in it.
    const auto profileScreen = [&](const std::string& name, bool firstStart) {
        ProgramRun run({"-window", "-instance", Instance(name), "-data", data}, home, name);
        EXPECT_TRUE(run.WaitFor("focus menu: " + main + "\n", 90)) << run.Output();
        const Window window = WaitForWindow(10);
        EXPECT_NE(window, 0u);
        if (firstStart) {
            EXPECT_TRUE(OpenFromMainMenu(run, window, 5, "menus.frontend.profile_name")) << run.Output();
            EXPECT_TRUE(PressItem(run, window, "menus.frontend.profile_name", XK_Return, "menus.frontend.profile", 30)) << run.Output();
        } else {
            EXPECT_TRUE(OpenFromMainMenu(run, window, 5, "menus.frontend.profile")) << run.Output();
        }
        EXPECT_TRUE(run.WaitFor("profile screen: ", 10));
        const std::string line = ProfileLine(run.Output());
        EXPECT_TRUE(PressItem(run, window, "menus.frontend.profile", XK_Escape, main, 30));
        EXPECT_TRUE(OpenFromMainMenu(run, window, 7, "menus.dialog.dlg_confirm_exit")) << run.Output();
        ConfirmQuit(run, window);
        EXPECT_EQ(run.Wait(60), 0) << run.Output();
        return line;
    };
    EXPECT_NE(profileScreen("first", true).find("Lessons finished: 0 of 1"), std::string::npos);
    {
        ProgramRun lesson({"-lesson", "1", "-data", data, "-instance", Instance("line")}, home, "line");
        const Window window = WaitForWindow(60);
        ASSERT_NE(window, 0u) << lesson.Output();
        ASSERT_TRUE(lesson.WaitFor("lesson box shown: TUT_GROVE_WELCOME\n", 120)) << lesson.Output();
        const auto finished = [&] { return lesson.Output().find("lesson finished") != std::string::npos; };
        ASSERT_TRUE(PressUntil(window, XK_Return, finished, 30, [&] { return !finished(); })) << lesson.Output();
        EXPECT_NE(lesson.Output().find("lesson finished, kept in the profile\n"), std::string::npos) << lesson.Output();
        EXPECT_EQ(lesson.Wait(30), 0) << lesson.Output();
    }
    EXPECT_NE(profileScreen("again", false).find("Lessons finished: 1 of 1"), std::string::npos);
}
