// The built program's front end on a virtual X display of its own, as a player sees and drives it: the main
// menu after the start screen over its backdrop planes (the camera path held half way by
// -backdrop-at, so every run sees the same picture), compared with its reference picture (PictureCheck.h's rule;
// BRANNOC_UPDATE_REFERENCES=1 writes it again), the options screen by XTest's Down and Return,
// back, and "Quit" through its confirmation to exit code 0; a second program of the same
// instance refused while the first runs; and a front-end script driving the same menus by forced
// controls, its screenshot saved as a JPEG file of the window's picture.
#include "tests/game/ReferencePicture.h"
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

    // Down past "Multiplayer" to "Options" and Return: the options screen; Escape goes back to
    // the main menu.
    ASSERT_TRUE(Steps(run, window, XK_Down, 2, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.frontend.options", 30)) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.options", XK_Escape, "menus.frontend.main_menu", 30)) << run.Output();

    // Down once more to "Quit" (the selection stayed on "Options"), Return: the confirmation;
    // Return on its "Yes" ends the game with code 0.
    ASSERT_TRUE(Step(run, window, XK_Down, "menus.frontend.main_menu")) << run.Output();
    ASSERT_TRUE(PressItem(run, window, "menus.frontend.main_menu", XK_Return, "menus.dialog.dlg_confirm_exit", 30)) << run.Output();
    ConfirmQuit(run, window);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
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
    // The main menu's picture once it has settled, then Down past "Multiplayer" to "Options" and
    // Return, as a pad would press them.
    const fs::path script = home / "fe.xml";
    std::ofstream(script) << "<frontend report_file_name=\"menus\"><commands>\n"
                             "<WAIT wait_time=\"5\"/><SCREENSHOT/><MOVE_DOWN/><MOVE_DOWN/><RETURN/><WAIT wait_time=\"1\"/>\n"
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
