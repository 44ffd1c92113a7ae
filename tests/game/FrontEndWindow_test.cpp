// The built program's front end on a virtual X display of its own, as a player sees and drives it: the main
// menu after the start screen, compared with its reference picture (PictureCheck.h's rule;
// BRANNOC_UPDATE_REFERENCES=1 writes it again), the options screen by XTest's Down and Return,
// back, and "Quit" through its confirmation to exit code 0; a second program of the same
// instance refused while the first runs; and a front-end script driving the same menus by forced
// controls, its screenshot saved as a JPEG file of the window's picture.
#include "tests/game/ProgramRun.h"

#include "engine/render/GLTestWindow.h"
#include "engine/render/JpegDecode.h"
#include "engine/render/PictureCheck.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace {

// An X server of this test's own (1280x1024): other tests' windows on a shared display would take
// the keyboard focus from the program (it then idles in the background) or cover its picture.
class PrivateDisplay {
public:
    static PrivateDisplay& Get()
    {
        static PrivateDisplay display;
        return display;
    }
    bool ok() const { return m_ok; }
    ~PrivateDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    PrivateDisplay()
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (m_pid < 0 || number.empty()) return;
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        m_ok = true;
    }
    pid_t m_pid = -1;
    bool m_ok = false;
};

class FrontEndWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrivateDisplay::Get().ok()) << "Xvfb could not be started";
        ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok());
        home = fs::temp_directory_path() / ("brannoc_frontend_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        // The picture's size: 1280x720 in a window, whatever the virtual screen's shape.
        fs::create_directories(home / "config" / "Brannoc");
        std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n";
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        if (x) XCloseDisplay(x);
        fs::remove_all(home);
    }
    std::string Instance(const std::string& name) const { return name + "-" + std::to_string(::getpid()); }

    // The program's top-level window, found by its title.
    Window FindWindow(Window parent)
    {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, parent, &root, &up, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            // SDL writes the title as UTF-8 text, which XFetchName does not read.
            XTextProperty name = {};
            XWindowAttributes a;
            if (XGetWMName(x, children[i], &name) && name.value &&
                std::string(reinterpret_cast<const char*>(name.value), name.nitems) == "Brannoc" &&
                XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            if (name.value) XFree(name.value);
            if (!found) found = FindWindow(children[i]);
        }
        if (children) XFree(children);
        return found;
    }
    // What the window shows now, as 0xAARRGGBB with alpha 255.
    bool Capture(Window window, std::vector<uint32_t>& pixels, int& w, int& h)
    {
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, window, &a)) return false;
        w = a.width, h = a.height;
        XImage* image = XGetImage(x, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return false;
        pixels.resize(size_t(w) * size_t(h));
        for (int py = 0; py < h; ++py)
            for (int px = 0; px < w; ++px)
                pixels[size_t(py) * size_t(w) + size_t(px)] = 0xff000000u | (uint32_t(XGetPixel(image, px, py)) & 0xffffffu);
        XDestroyImage(image);
        return true;
    }
    // A key pressed and released over the window (the pointer on it: without a window manager
    // the keyboard follows the pointer).
    void Press(Window window, KeySym key)
    {
        XWindowAttributes a;
        XGetWindowAttributes(x, window, &a);
        int wx = 0, wy = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
        XTestFakeMotionEvent(x, -1, wx + a.width / 2, wy + a.height - 8, CurrentTime);
        XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
        const KeyCode code = XKeysymToKeycode(x, key);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    Window WaitForWindow(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        Window window = 0;
        while (!(window = FindWindow(DefaultRootWindow(x))) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return window;
    }

    fs::path home;
    Display* x = nullptr;
};

} // namespace

TEST_F(FrontEndWindow, TheMainMenuShowsAndItsOptionsAndQuitAnswerTheKeys)
{
    ProgramRun run({"-window", "-instance", Instance("menus")}, home, "menus");
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.start_screen\n", 60)) << run.Output();
    // The start screen passes by itself after 2 s.
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.main_menu\n", 30)) << run.Output();
    const Window window = WaitForWindow(10);
    ASSERT_NE(window, 0u);
    // A few frames for the menu to settle, then the picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<uint32_t> got;
    int w = 0, h = 0;
    ASSERT_TRUE(Capture(window, got, w, h));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    const std::string reference = std::string(BRANNOC_SOURCE_DIR) + "/tests/game/references/main_menu.png";
    if (const char* update = std::getenv("BRANNOC_UPDATE_REFERENCES"); update && *update == '1') {
        fs::create_directories(fs::path(reference).parent_path());
        ASSERT_TRUE(qvtest::WritePng(reference, got, w, h, false));
    }
    std::vector<uint32_t> want;
    int rw = 0, rh = 0;
    ASSERT_TRUE(qvtest::ReadPng(reference, want, rw, rh)) << reference;
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    qvtest::PictureRule rule;
    rule.compareAlpha = false;
    const qvtest::PictureResult result = qvtest::ComparePicture(got, want, w, h, rule, "main_menu");
    EXPECT_TRUE(result.passed) << result.message;

    // Down to "Options" and Return: the options screen; Escape goes back to the main menu.
    Press(window, XK_Down);
    Press(window, XK_Return);
    ASSERT_TRUE(run.WaitFor("focus menu: menus.frontend.options\n", 10)) << run.Output();
    const size_t options = run.Output().find("focus menu: menus.frontend.options\n");
    Press(window, XK_Escape);
    const auto backAgain = [&] { return run.Output().find("focus menu: menus.frontend.main_menu\n", options) != std::string::npos; };
    for (int n = 0; n < 100 && !backAgain(); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(backAgain()) << run.Output();

    // Down once more to "Quit" (the selection stayed on "Options"), Return: the confirmation;
    // Return on its "Yes" ends the game with code 0.
    Press(window, XK_Down);
    Press(window, XK_Return);
    ASSERT_TRUE(run.WaitFor("focus menu: menus.dialog.dlg_confirm_exit\n", 10)) << run.Output();
    Press(window, XK_Return);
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
    // The main menu's picture once it has settled, then Down to "Options" and Return, as a pad
    // would press them.
    const fs::path script = home / "fe.xml";
    std::ofstream(script) << "<frontend report_file_name=\"menus\"><commands>\n"
                             "<WAIT wait_time=\"5\"/><SCREENSHOT/><MOVE_DOWN/><RETURN/><WAIT wait_time=\"1\"/>\n"
                             "</commands></frontend>\n";
    const fs::path results = home / "results";
    ProgramRun run({"-automation", script.string(), "-results", results.string(), "-instance", Instance("script")}, home,
                   "script");
    ASSERT_EQ(run.Wait(120), 0) << run.Output();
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
    ASSERT_TRUE(qvtest::ReadPng(std::string(BRANNOC_SOURCE_DIR) + "/tests/game/references/main_menu.png", want, rw, rh));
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
