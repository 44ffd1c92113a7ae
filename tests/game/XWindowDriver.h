// The built program on a virtual X display of the test's own, driven as a player drives it: the
// window found by its title, its picture captured, keys pressed by XTest over it. Each test gets
// a home folder of its own with a config.cfg for a 1280x720 window.
#pragma once

#include "tests/game/ProgramRun.h"

#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace xwindow {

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

class XWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrivateDisplay::Get().ok()) << "Xvfb could not be started";
        ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok());
        home = fs::temp_directory_path() / ("brannoc_xwindow_" + std::to_string(::getpid()) + "_" +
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
    // A key pressed and released with a modifier held (XK_Control_L and XK_q: Ctrl+Q).
    void PressWith(Window window, KeySym modifier, KeySym key)
    {
        XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
        const KeyCode held = XKeysymToKeycode(x, modifier);
        XTestFakeKeyEvent(x, held, True, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        Press(window, key);
        XTestFakeKeyEvent(x, held, False, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    // The pointer moved to (px, py) of the window, and left there.
    void MovePointer(Window window, int px, int py)
    {
        int wx = 0, wy = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
        XTestFakeMotionEvent(x, -1, wx + px, wy + py, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The pointer moved to (px, py) of the window, and a button (1 the left, 3 the right)
    // clicked there. The button is held longer than a slow run's frame: the program reads the
    // button once a frame, and a press released before the next frame is never seen.
    void Click(Window window, int px, int py, unsigned button = 1, int holdMs = 400)
    {
        MovePointer(window, px, py);
        XTestFakeButtonEvent(x, button, True, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        XTestFakeButtonEvent(x, button, False, CurrentTime);
        XSync(x, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Waits until done holds (false after the time).
    template <class Done>
    static bool WaitUntil(Done done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    }
    // A click at (px, py) until its effect shows (done): a click the program did not take (its
    // target not yet taking input, or the press lost on a slow frame) leaves no trace, so it is
    // clicked again, each time held longer - three clicks at most, 10 s for the effect of each of
    // the first two and lastSeconds for the last. again tells whether another click is still
    // safe (nothing says the last one was taken); once it is not, the effect is only waited for.
    template <class Done, class Again>
    bool ClickUntil(Window window, int px, int py, unsigned button, Done done, double lastSeconds, Again again)
    {
        static constexpr int kHoldMs[] = {400, 700, 1000};
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (done()) return true;
            if (!again()) return WaitUntil(done, lastSeconds);
            Click(window, px, py, button, kHoldMs[attempt]);
            if (WaitUntil(done, attempt < 2 ? 10.0 : lastSeconds)) return true;
        }
        return false;
    }
    // The name in the last "focus menu: " line of the output ("" while none).
    static std::string LastFocus(const std::string& out)
    {
        const std::string lead = "focus menu: ";
        std::string name;
        for (size_t at = out.find(lead); at != std::string::npos; at = out.find(lead, at + 1)) {
            const size_t nl = out.find('\n', at);
            if (nl == std::string::npos) break;
            name = out.substr(at + lead.size(), nl - at - lead.size());
        }
        return name;
    }
    // An item of the focused menu clicked until the next menu takes the focus (within seconds of
    // the last click): the menu's item line is waited for first, and the item clicked again only
    // while the menu still has the focus (a taken click moves it on).
    bool ClickItem(ProgramRun& run, Window window, const std::string& menu, int px, int py, const std::string& next,
                   double seconds)
    {
        const size_t focused = WaitForItem(run, menu);
        if (focused == std::string::npos) return false;
        const size_t mark = run.Output().size();
        const std::string line = "focus menu: " + next + "\n";
        const bool moved = ClickUntil(
            window, px, py, 1, [&] { return run.Output().find(line, mark) != std::string::npos; }, seconds,
            [&] { return LastFocus(run.Output()) == menu; });
        if (!moved) ADD_FAILURE() << "a click on " << menu << " at " << px << "," << py << " did not bring " << next;
        return moved;
    }
    // Waits until the output after the place holds the text (false after the time).
    static bool WaitAfterMark(ProgramRun& run, const std::string& text, size_t from, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (run.Output().find(text, from) == std::string::npos && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return run.Output().find(text, from) != std::string::npos;
    }
    // The last "focus item: <menu> <id>" line's id after the place, or "" while none.
    static std::string LastItem(const std::string& out, const std::string& menu, size_t from = 0)
    {
        const std::string line = "focus item: " + menu + " ";
        std::string id;
        for (size_t at = out.find(line, from); at != std::string::npos; at = out.find(line, at + 1)) {
            const size_t nl = out.find('\n', at);
            if (nl == std::string::npos) break; // a line still being written
            id = out.substr(at + line.size(), nl - at - line.size());
        }
        return id;
    }
    // The menu, which has the focus, with an item selected since it last took the focus (it takes
    // keys then): where its focus line is, or npos (a failure added) after 30 s.
    static size_t WaitForItem(ProgramRun& run, const std::string& menu)
    {
        const size_t focused = run.Output().rfind("focus menu: " + menu + "\n");
        if (focused == std::string::npos || !WaitAfterMark(run, "focus item: " + menu + " ", focused, 30)) {
            ADD_FAILURE() << "no item of " << menu << " was focused";
            return std::string::npos;
        }
        return focused;
    }
    // A key that moves the focused item of the menu, pressed until the program says the item
    // changed ("focus item: <menu> <id>" with another id): a key pressed before the menu takes
    // keys is lost, so it is pressed again when no line comes (three presses at most, 20 s for
    // the last). The menu has the focus; its first item line is waited for before the press.
    bool Step(ProgramRun& run, Window window, KeySym key, const std::string& menu)
    {
        const size_t focused = WaitForItem(run, menu);
        if (focused == std::string::npos) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::string out = run.Output();
            const size_t mark = out.size();
            const std::string before = LastItem(out, menu, focused);
            Press(window, key);
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(attempt < 2 ? 8.0 : 20.0);
            do {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const std::string now = LastItem(run.Output(), menu, mark);
                if (!now.empty() && now != before) return true;
            } while (std::chrono::steady_clock::now() < end);
        }
        ADD_FAILURE() << "no item line in " << menu << " after a key (" << XKeysymToString(key) << ")";
        return false;
    }
    // The key n times, each waited for as Step does.
    bool Steps(ProgramRun& run, Window window, KeySym key, int n, const std::string& menu)
    {
        for (int i = 0; i < n; ++i)
            if (!Step(run, window, key, menu)) return false;
        return true;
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

} // namespace xwindow
