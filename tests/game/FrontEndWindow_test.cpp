// The built program's front end on a virtual X display of its own, as a player sees and drives it: the main
// menu after the start screen over its backdrop planes (the camera path held half way by
// -backdrop-at, so every run sees the same picture), compared with its reference picture (PictureCheck.h's rule;
// BRANNOC_UPDATE_REFERENCES=1 writes it again), the options screen by XTest's Down and Return,
// back, the credits and back, and "Quit" through its confirmation to exit code 0; a second
// program of the same instance refused while the first runs; a front-end script driving the same
// menus by forced controls, its screenshot saved as a JPEG file of the window's picture; the
// options' volumes stepped by keys, clicks and the wheel and kept across restarts, with and
// without a profile, and Apply keeping the backdrop; and menus that cannot be built, said.
#include "tests/ReferencePicture.h"
#include "tests/game/XWindowDriver.h"

#include "engine/render/JpegDecode.h"

namespace {

class FrontEndWindow : public xwindow::XWindowTest {};

} // namespace

TEST_F(FrontEndWindow, TheMainMenuShowsOverItsBackdropAndItsOptionsAndQuitAnswerTheKeys)
{
    ProgramRun run({"-window", "-instance", Instance("menus"), "-backdrop-at", "0.5"}, home, "menus");
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.start_screen\n", 60)) << run.Output();
    // The start screen passes by itself after 2 s.
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 30)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // The picture once the menu has come in (its fade over).
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    LookUntilSettled(window, got, w, h, "main_menu_backdrop");
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    game_test::CheckWindowReference(got, w, h, "main_menu_backdrop");
    game_test::CheckReadmePicture(got, w, h, "main_menu");

    // Down past "Single Player" and "Multiplayer" to "Options" and Return: the options screen;
    // Escape goes back to the main menu.
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.frontend.options", 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.options", XK_Escape, "menus.frontend.main_menu", 30)) << run.Output();

    // Down past "Profile" to "Credits" (the selection stayed on "Options"), Return: our
    // credits; Escape goes back.
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.frontend.credits", 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.credits", XK_Escape, "menus.frontend.main_menu", 30)) << run.Output();

    // Down once more to "Quit" (the selection stayed on "Credits"), Return: the confirmation;
    // Return on its "Yes" ends the game with code 0.
    ASSERT_TRUE(Step(run, window, XK_Down, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.dialog.dlg_confirm_exit", 30)) << run.Output();
    ConfirmQuit(run, window);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// The options' controls screen in the window, reached by the keys (Down past "Single Player" and
// "Multiplayer" to "Options", Return, Down past the display, sound and language rows, Display
// detail, Gameplay and Apply to "Controls", Return): its picture against its reference (a row a control of our controls files,
// with its keys, mouse and pad buttons); Down walks its rows and Escape returns to the options.
TEST_F(FrontEndWindow, TheOptionsControlsScreenListsEveryControlsKeysAndButtons)
{
    ProgramRun run({"-window", "-instance", Instance("controls"), "-backdrop-at", "0.5"}, home, "controls");
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 90)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    const std::string options = "menus.frontend.options", controls = "menus.frontend.controls";
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, options, 30)) << run.Output();
    ASSERT_TRUE(Steps(run, window, XK_Down, 8, options)) << run.Output(); // past Language, Display detail, Gameplay and Apply
    ASSERT_TRUE(PressItem(run, window, options, XK_Return, controls, 30)) << run.Output();
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    LookUntilSettled(window, got, w, h, "options_controls");
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    game_test::CheckWindowReference(got, w, h, "options_controls");
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, controls)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, controls, XK_Escape, options, 30)) << run.Output();
    run.Signal(SIGTERM);
    run.Wait(30);
}

TEST_F(FrontEndWindow, ASecondProgramOfTheSameInstanceIsRefusedWhileTheFirstRuns)
{
    ProgramRun first({"-window", "-instance", Instance("once"), "-quit-after", "30"}, home, "first");
    ASSERT_TRUE(first.WaitFor("app->Run()\n", 60)) << first.Output();
    ProgramRun second({"-window", "-instance", Instance("once")}, home, "second");
    EXPECT_EQ(second.Wait(30), 1) << second.Output();
    EXPECT_NE(second.Output().find("Brannoc is already running.\n"), std::string::npos) << second.Output();
    // The first goes on and ends as a player closes it.
    EXPECT_TRUE(WaitForWindow(10) != 0u);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30), 0) << first.Output();
}

TEST_F(FrontEndWindow, AFrontEndScriptPressesTheMenusControlsAndSavesTheWindowsPicture)
{
    // The main menu's picture once it has settled, then Down past "Single Player" and
    // "Multiplayer" to "Options" and Return, as a pad would press them.
    const fs::path script = home / "fe.xml";
    std::ofstream(script) << "<frontend report_file_name=\"menus\"><commands>\n"
                             "<WAIT wait_time=\"5\"/><SCREENSHOT/><MOVE_DOWN/><MOVE_DOWN/><MOVE_DOWN/><RETURN/><WAIT wait_time=\"1\"/>\n"
                             "</commands></frontend>\n";
    const fs::path results = home / "results";
    ProgramRun run({"-automation", script.string(), "-results", results.string(), "-instance", Instance("script"),
                    "-backdrop-at", "0.5"},
                   home, "script");
    ASSERT_EQ(run.Wait(300), 0) << run.Output();
    EXPECT_NE(run.Output().find("focus menu: menus.frontend.options\n"), std::string::npos) << run.Output();
    EXPECT_NE(run.Output().find("1 passed, 0 failed\n"), std::string::npos) << run.Output();

    std::vector<fs::path> shots;
    for (const auto& entry : fs::recursive_directory_iterator(results))
        if (entry.path().extension() == ".jpg") shots.push_back(entry.path());
    ASSERT_EQ(shots.size(), 1u);
    std::ifstream in(shots[0], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char message[256] = {};
    int w = 0, h = 0;
    ASSERT_EQ(qv_Jpeg_ReadSize(bytes.data(), bytes.size(), &w, &h, message, sizeof message), 0) << message;
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    std::vector<uint32_t> got(size_t(w) * size_t(h));
    ASSERT_EQ(qv_Jpeg_DecodeInto(bytes.data(), bytes.size(), w, h, reinterpret_cast<uint8_t*>(got.data()), size_t(w) * 4,
                                 message, sizeof message),
              0)
        << message;
    // The same picture as the main menu's reference, top row first and in its colours, within what
    // the JPEG coding loses around the text's edges.
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(std::string(BRANNOC_SOURCE_DIR) + "/tests/game/references/main_menu_backdrop.png", want, rw, rh));
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    qvtest::PictureRule rule;
    rule.compareAlpha = false;
    // (A picture upside down or with red and blue swapped differs in tens of thousands of pixels.)
    rule.tolerance = 32;
    rule.windowLimit = 64;
    rule.totalPerMille = 3;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, w, h, rule, "main_menu_screenshot");
    EXPECT_TRUE(result.passed) << result.message << " (" << result.wrong << " wrong, " << result.worstWindow << " in one window)";
}

namespace {

// The options screen of a run: its volumes as config.cfg keeps them, and its music row stepped
// by a key, by a click left or right of the row's middle and by the wheel, each step waited for
// in config.cfg (a step not taken leaves the file as it was, so it is tried again; a taken one
// is never repeated).
class OptionsWindow : public xwindow::XWindowTest {
protected:
    static constexpr const char* kMain = "menus.frontend.main_menu";
    static constexpr const char* kOptions = "menus.frontend.options";
    // The music row (the third item: 48 high at y 308, 400 wide at x 440 of the 1280x720 screen).
    static constexpr int kRowY = 332, kLeftX = 520, kRightX = 760;

    std::string Config() const { return ReadAll(home / "config" / "Brannoc" / "config.cfg"); }
    // Whether config.cfg keeps that music volume (-1: none kept yet).
    bool Kept(int music) const
    {
        if (music < 0) return Config().find("[music_volume] ") == std::string::npos;
        return Config().find("[music_volume] " + std::to_string(music) + "\n") != std::string::npos;
    }
    void OpenOptions(ProgramRun& run, Window window)
    {
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, kMain)) << run.Output();
        ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, kOptions, 30)) << run.Output();
        ASSERT_TRUE(Steps(run, window, XK_Down, 2, kOptions)) << run.Output(); // the music volume
    }
    void KeyStep(ProgramRun& run, Window window, KeySym key, int from, int to)
    {
        ASSERT_TRUE(PressUntil(
            window, key, [&] { return Kept(to); }, 20, [&] { return Kept(from); }))
            << XKeysymToString(key) << ": " << from << " -> " << to << "\n"
            << Config() << run.Output();
    }
    void ClickStep(ProgramRun& run, Window window, int px, unsigned button, int from, int to)
    {
        ASSERT_TRUE(ClickUntil(
            window, px, kRowY, button, [&] { return Kept(to); }, 20, [&] { return Kept(from); }))
            << "button " << button << " at " << px << ": " << from << " -> " << to << "\n"
            << Config() << run.Output();
    }
    Window Started(ProgramRun& run)
    {
        if (!run.WaitFor(std::string("focus menu: ") + kMain + "\n", 90)) return 0;
        return WaitForWindow(10);
    }
};

} // namespace

// Without a profile: Left by key, a click left of the middle and the wheel down lower the music
// volume, a click right of the middle and the wheel up raise it; config.cfg keeps each step, and
// the next start goes on from the kept volume.
TEST_F(OptionsWindow, TheVolumesStepBothWaysByKeyAndMouseAndHoldAtTheNextStartWithoutAProfile)
{
    {
        ProgramRun run({"-window", "-instance", Instance("volumes"), "-backdrop-at", "0.5"}, home, "volumes");
        const Window window = Started(run);
        ASSERT_NE(window, 0u) << run.Output();
        OpenOptions(run, window);
        KeyStep(run, window, XK_Left, -1, 70); // from the first start's 75 %
        KeyStep(run, window, XK_Right, 70, 80);
        ClickStep(run, window, kLeftX, 1, 80, 70);
        ClickStep(run, window, kRightX, 1, 70, 80);
        ClickStep(run, window, kRightX, 5, 80, 70); // the wheel down
        ClickStep(run, window, kRightX, 4, 70, 80); // the wheel up
        ClickStep(run, window, kLeftX, 1, 80, 70);
        EXPECT_NE(Config().find("[effects_volume] 50\n"), std::string::npos) << Config();
        run.Signal(SIGTERM);
        ASSERT_EQ(run.Wait(30), 0) << run.Output();
    }
    ProgramRun again({"-window", "-instance", Instance("volumes2"), "-backdrop-at", "0.5"}, home, "volumes2");
    const Window window = Started(again);
    ASSERT_NE(window, 0u) << again.Output();
    OpenOptions(again, window);
    KeyStep(again, window, XK_Left, 70, 60); // from the kept 70 %, not the first start's 75 %
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(30), 0) << again.Output();
}

// With a profile (made by "Edit a deck"): the profile keeps the volume. The next start takes
// the profile's, not what config.cfg says (changed here behind the game's back).
TEST_F(OptionsWindow, TheProfileKeepsTheVolumesForTheNextStart)
{
    {
        ProgramRun run({"-window", "-instance", Instance("profile"), "-backdrop-at", "0.5"}, home, "profile");
        const Window window = Started(run);
        ASSERT_NE(window, 0u) << run.Output();
        const std::string picker = "menus.frontend.deck_picker";
        ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, picker, 30)) << run.Output();
        ASSERT_TRUE(Steps(run, window, XK_Down, 3, picker)) << run.Output(); // "Edit a deck"
        ASSERT_TRUE(PressPastProfileQuestion(run, window, picker, "menus.frontend.deck_choice", false)) << run.Output();
        ASSERT_TRUE(PressItem(run, window, "menus.frontend.deck_choice", XK_Escape, picker, 30)) << run.Output();
        ASSERT_TRUE(PressItem(run, window, picker, XK_Escape, kMain, 30)) << run.Output();
        OpenOptions(run, window);
        KeyStep(run, window, XK_Left, -1, 70);
        KeyStep(run, window, XK_Left, 70, 60);
        ASSERT_TRUE(PressItem(run, window, kOptions, XK_Escape, kMain, 30)) << run.Output();
        ASSERT_TRUE(FramesDrawn(window, 30, 30)); // the profile's save step
        run.Signal(SIGTERM);
        ASSERT_EQ(run.Wait(30), 0) << run.Output();
    }
    std::string config = Config();
    const size_t at = config.find("[music_volume] 60\n");
    ASSERT_NE(at, std::string::npos) << config;
    config.replace(at, 18, "[music_volume] 20\n");
    std::ofstream(home / "config" / "Brannoc" / "config.cfg") << config;

    ProgramRun again({"-window", "-instance", Instance("profile2"), "-backdrop-at", "0.5"}, home, "profile2");
    const Window window = Started(again);
    ASSERT_NE(window, 0u) << again.Output();
    OpenOptions(again, window);
    KeyStep(again, window, XK_Right, 20, 70); // the profile's 60 %, up a tenth
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(30), 0) << again.Output();
}

// Apply on the options (the mode in use, in a window) opens the display again; back on the main
// menu its painted backdrop is there as before: the picture is the one before Apply.
TEST_F(OptionsWindow, ApplyKeepsTheMainMenusBackdrop)
{
    ProgramRun run({"-window", "-instance", Instance("apply"), "-backdrop-at", "0.5"}, home, "apply");
    const Window window = Started(run);
    ASSERT_NE(window, 0u) << run.Output();
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, kMain)) << run.Output();
    std::vector<uint32_t> before;
    int w = 0, h = 0;
    ASSERT_TRUE(LookUntilStill(window, before, w, h));
    ASSERT_TRUE(PressItem(run, window, kMain, XK_Return, kOptions, 30)) << run.Output();
    ASSERT_TRUE(Steps(run, window, XK_Down, 7, kOptions)) << run.Output(); // "Apply", past Display detail and Gameplay
    const size_t mark = run.Output().size();
    Press(window, XK_Return);
    ASSERT_TRUE(FramesDrawn(window, 30, 30));
    EXPECT_EQ(LastFocus(run.Output()), kOptions);
    ASSERT_TRUE(PressItem(run, window, kOptions, XK_Escape, kMain, 30)) << run.Output();
    const Window after = WaitForWindow(10);
    ASSERT_NE(after, 0u);
    std::vector<uint32_t> got;
    ASSERT_TRUE(LookUntilStill(after, got, w, h));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720) << "Apply of the mode in use changed the window's size";
    qvtest::PictureRule rule;
    rule.compareAlpha = false;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, before, w, h, rule, "main_menu_after_apply");
    EXPECT_TRUE(result.passed) << result.message << " (" << result.wrong << " wrong)";
    EXPECT_EQ(run.Output().find("Brannoc: the display mode", mark), std::string::npos) << run.Output();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

namespace {

// The program over a copy of our data with one menu script broken (the text in its place, or the
// file gone when null).
class BrokenMenuWindow : public xwindow::XWindowTest {
protected:
    fs::path BrokenData(const std::string& script, const char* text)
    {
        const fs::path data = home / "broken-data";
        fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
        const fs::path file = data / "Menus" / "LUBE" / script;
        if (text) std::ofstream(file, std::ios::trunc) << text;
        else fs::remove(file);
        return data;
    }
    // What a run wrote, with the script log.
    std::string Said(ProgramRun& run) const { return run.Output() + ReadAll(home / "state" / "Brannoc" / "SCRIPT_LOG.TXT"); }
};

} // namespace

// A main menu with a syntax error: past the start screen the error dialog says so with "Quit",
// the log names the script and the line, and Return quits with code 0.
TEST_F(BrokenMenuWindow, AMainMenuThatCannotBeBuiltIsSaidAndQuitEndsTheGame)
{
    const fs::path data = BrokenData("menus/frontend/main_menu.lua", "local m = types.make_menu(\n  {{{\n");
    ProgramRun run({"-window", "-instance", Instance("brokenmain"), "-data", data.string()}, home, "brokenmain");
    const std::string dialog = "menus.dialog.dlg_menu_failed_quit";
    ASSERT_TRUE(run.WaitFor("focus menu: " + dialog + "\n", 90)) << Said(run);
    EXPECT_NE(Said(run).find("menu script menus/frontend/main_menu.lua, line 3: "), std::string::npos) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForItem(run, dialog) != std::string::npos);
    PressUntil(
        window, XK_Return, [&] { return run.Ended(); }, 30, [&] { return !run.Ended(); });
    EXPECT_EQ(run.Wait(30), 0) << Said(run);
}

// The options' script gone: "Options" on the main menu brings the dialog over it, "Back" returns
// to the main menu, which goes on working (its "Quit" asks as ever).
TEST_F(BrokenMenuWindow, AScreenThatCannotBeBuiltIsSaidAndBackReturnsToTheMainMenu)
{
    const fs::path data = BrokenData("menus/frontend/options.lua", nullptr);
    ProgramRun run({"-window", "-instance", Instance("brokenoptions"), "-data", data.string()}, home, "brokenoptions");
    const std::string main = "menus.frontend.main_menu", dialog = "menus.dialog.dlg_menu_failed_back";
    ASSERT_TRUE(run.WaitFor("focus menu: " + main + "\n", 90)) << Said(run);
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, main)) << Said(run);
    ASSERT_TRUE(PressItem(run, window, main, XK_Return, dialog, 30)) << Said(run);
    EXPECT_NE(Said(run).find("menu script menus/frontend/options.lua is missing"), std::string::npos) << Said(run);
    ASSERT_TRUE(PressItem(run, window, dialog, XK_Return, main, 30)) << Said(run);
    ASSERT_TRUE(Steps(run, window, XK_Down, 3, main)) << Said(run); // past Profile and Credits
    ASSERT_TRUE(PressItem(run, window, main, XK_Return, "menus.dialog.dlg_confirm_exit", 30)) << Said(run);
    ConfirmQuit(run, window);
    EXPECT_EQ(run.Wait(30), 0) << Said(run);
}

namespace {

// A copy of our data whose start screen waits for its key (ours passes by itself after two
// seconds, too soon to look at it on a loaded machine), and whose menus' "choose" may lead with
// another key.
fs::path HeldStartData(const fs::path& home, const std::string& tag, const char* firstChooseKey)
{
    const fs::path data = home / ("start-data-" + tag);
    fs::copy(fs::path(BRANNOC_SOURCE_DIR) / "data", data, fs::copy_options::recursive);
    const fs::path script = data / "Menus" / "LUBE" / "menus" / "frontend" / "start_screen.lua";
    std::string text = ReadAll(script);
    const std::string timer = "ui:get_time() - started >= 2 then";
    const size_t at = text.find(timer);
    if (at == std::string::npos) return {};
    text.replace(at, timer.size(), "ui:get_time() - started >= 600 then");
    std::ofstream(script, std::ios::trunc) << text;
    if (firstChooseKey) {
        const fs::path controls = data / "Controls_general.txt";
        std::string bindings = ReadAll(controls);
        const std::string section = "[FRONTEND_SELECT]\n";
        const size_t s = bindings.find(section);
        if (s == std::string::npos) return {};
        bindings.insert(s + section.size(), std::string(firstChooseKey) + "\n");
        std::ofstream(controls, std::ios::trunc) << bindings;
    }
    return data;
}

// The share of the rectangle's pixels that are the title art's gold (a warm, bright colour).
double GoldShare(const std::vector<uint32_t>& pixels, int w, int x0, int y0, int x1, int y1)
{
    size_t gold = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            if (r > 200 && g > 130 && b < 150 && r > b + 80) ++gold;
        }
    return all ? double(gold) / double(all) : 0;
}

} // namespace

// The start screen shows the game's title art (gold letters across the top half, nothing of it
// below) and names the key to press as the controls bind the menus' "choose" - Return as we
// ship them, Space when Space is bound first - and that key leads on to the main menu.
TEST_F(FrontEndWindow, TheStartScreenShowsTheTitleArtAndNamesTheKeyToPress)
{
    const struct {
        const char* what;
        const char* firstKey;
        const char* line;
        KeySym press;
    } cases[] = {
        {"as shipped", nullptr, "Press Return (or any key) or click to begin", XK_Return},
        {"Space bound first", "PC_SPACE", "Press Space (or any key) or click to begin", XK_space},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tag = "start" + std::to_string(n++);
        const fs::path data = HeldStartData(home, tag, c.firstKey);
        ASSERT_FALSE(data.empty()) << "the start screen's script or the controls changed shape";
        const std::string observed = (home / (tag + ".jsonl")).string();
        ProgramRun run({"-window", "-instance", Instance(tag), "-data", data.string(), "-observe", observed}, home, tag);
        ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.start_screen\n", 90)) << run.Output();
        const Window window = WaitForWindow(10);
        ASSERT_NE(window, 0u);
        std::vector<uint32_t> got;
        int w = 0, h = 0;
        const bool seen = LookUntil(
            window, got, w, h, [&] { return w == 1280 && h == 720 && GoldShare(got, w, 200, 170, 1080, 345) > 0.15; }, 60);
        ASSERT_TRUE(seen) << "no title art; gold share " << (w == 1280 ? GoldShare(got, w, 200, 170, 1080, 345) : 0.0);
        EXPECT_LT(GoldShare(got, w, 0, 420, 1280, 720), 0.01) << "gold below the title";
        // The key's line, as the observer read the screen's texts.
        const std::string quoted = "\"" + std::string(c.line) + "\"";
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(observed).find(quoted) != std::string::npos; }, 30)) << ReadAll(observed);
        // That key passes it (the screen has no item to focus: the key is pressed until it goes), to
        // the main menu or the first start's question of the player's name.
        const auto passed = [&] {
            const std::string focus = LastFocus(run.Output());
            return focus == "menus.frontend.main_menu" || focus == "menus.frontend.profile_name";
        };
        EXPECT_TRUE(PressUntil(window, c.press, passed, 30, [&] { return !passed(); })) << run.Output();
        run.Signal(SIGTERM);
        run.Wait(30);
    }
}
