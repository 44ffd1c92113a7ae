// The built program on a virtual X display of the test's own, driven as a player drives it: the
// window found by its title, its picture captured, keys pressed by XTest over it. Each test gets
// a home folder of its own with a config.cfg for a 1280x720 window.
#pragma once

#include "tests/PrivateXServer.h"
#include "tests/ProgramRun.h"

#include "engine/render/GLTestWindow.h"
#include "engine/render/PictureCheck.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    bool ok() const { return m_server.ok(); }
    ~PrivateDisplay() { xserver::Stop(m_server.pid); }

private:
    // No key repeat: a key held until a slow frame is drawn must stay one press.
    PrivateDisplay() : m_server(xserver::Start("1280x1024x24", {"-noreset", "-r", "-ardelay", "60000"})) {}
    xserver::Server m_server;
};

// The frames a window shows, counted as the X server sees them: each frame the program draws
// (llvmpipe puts its picture into the window) damages the window, which the DAMAGE extension
// reports once and again after each subtraction. The library is opened at run time (only its
// shared object is on the machine). A missing extension leaves ok() false.
class FrameWatch {
public:
    explicit FrameWatch(Display* x) : m_x(x)
    {
        Open();
        if (!m_ok) std::fprintf(stderr, "XWindowDriver: no DAMAGE extension; frames are waited for by time\n");
    }
    bool ok() const { return m_ok; }
    // Waits until the window has shown n frames drawn after this call (false after the time, or
    // once the window is gone).
    bool WaitFrames(Window window, int n, double seconds)
    {
        if (!m_ok || !window) return false;
        Watch(window);
        Reset();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int seen = 0; seen < n;) {
            XEvent e;
            bool damaged = false;
            while (XCheckTypedEvent(m_x, m_event, &e)) damaged = true;
            while (XCheckTypedWindowEvent(m_x, m_window, DestroyNotify, &e) || XCheckTypedWindowEvent(m_x, m_window, UnmapNotify, &e))
                m_gone = true;
            if (m_gone) return false;
            if (damaged) {
                ++seen;
                Reset();
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd fd = {ConnectionNumber(m_x), POLLIN, 0};
            ::poll(&fd, 1, int(std::min<long long>(left, 50)));
            XEventsQueued(m_x, QueuedAfterReading);
        }
        return true;
    }

private:
    using QueryExtension = Bool (*)(Display*, int*, int*);
    using QueryVersion = Status (*)(Display*, int*, int*);
    using Create = XID (*)(Display*, Drawable, int);
    using Subtract = void (*)(Display*, XID, XID, XID);
    static constexpr int REPORT_NON_EMPTY = 3;

    void Open()
    {
        void* lib = ::dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        m_query = reinterpret_cast<QueryExtension>(::dlsym(lib, "XDamageQueryExtension"));
        m_version = reinterpret_cast<QueryVersion>(::dlsym(lib, "XDamageQueryVersion"));
        m_create = reinterpret_cast<Create>(::dlsym(lib, "XDamageCreate"));
        m_subtract = reinterpret_cast<Subtract>(::dlsym(lib, "XDamageSubtract"));
        int error = 0, major = 1, minor = 1, ignored = 0;
        if (!m_query || !m_version || !m_create || !m_subtract || !m_query(m_x, &m_event, &error) ||
            !XQueryExtension(m_x, "DAMAGE", &s_opcode, &ignored, &ignored) || !m_version(m_x, &major, &minor))
            return;
        // A window that went away (the program ended) takes its damage record with it: the
        // server's answer to a later subtraction, or to a look at the window, is not an error of
        // the test's.
        if (!s_installed) s_previous = XSetErrorHandler(&FrameWatch::OnError);
        s_installed = true;
        m_ok = true;
    }

    // The window watched from now on. A window gone since (the program ended) is watched anew:
    // the server may give the next program's window the same id.
    void Watch(Window window)
    {
        if (window == m_window && !m_gone) return;
        XSync(m_x, False);
        XEvent e;
        while (XCheckTypedWindowEvent(m_x, window, DestroyNotify, &e) || XCheckTypedWindowEvent(m_x, window, UnmapNotify, &e)) {
        }
        m_window = window;
        m_gone = false;
        XSelectInput(m_x, window, StructureNotifyMask);
        m_damage = m_create(m_x, window, REPORT_NON_EMPTY);
    }
    // The damage so far repaired, and its reports dropped: the next report is of a frame put
    // into the window after now.
    void Reset()
    {
        m_subtract(m_x, m_damage, 0, 0);
        XSync(m_x, False);
        XEvent e;
        while (XCheckTypedEvent(m_x, m_event, &e)) {
        }
    }
    static int OnError(Display* x, XErrorEvent* e)
    {
        if (e->request_code == s_opcode || e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
        return s_previous ? s_previous(x, e) : 0;
    }

    Display* m_x;
    bool m_ok = false, m_gone = false;
    int m_event = 0;
    Window m_window = 0;
    XID m_damage = 0;
    QueryExtension m_query = nullptr;
    QueryVersion m_version = nullptr;
    Create m_create = nullptr;
    Subtract m_subtract = nullptr;
    static inline int s_opcode = -1;
    static inline XErrorHandler s_previous = nullptr;
    static inline bool s_installed = false;
};

class XWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PrivateDisplay::Get().ok()) << "Xvfb could not be started";
        ASSERT_TRUE(qvtest::VirtualDisplay::Get().ok());
        // One folder: a parameterised test's name holds a "/" ("Test/Case").
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        home = fs::temp_directory_path() / ("brannoc_xwindow_" + std::to_string(::getpid()) + "_" + test);
        fs::remove_all(home);
        // The picture's size: 1280x720 in a window, whatever the virtual screen's shape.
        fs::create_directories(home / "config" / "Brannoc");
        std::ofstream(home / "config" / "Brannoc" / "config.cfg") << "[width] 1280\n[height] 720\n[fullscreen] 0\n";
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        frames = std::make_unique<FrameWatch>(x);
    }
    void TearDown() override
    {
        frames.reset();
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
    // Waits until the window has drawn frames since now: enough that a frame's input poll began
    // after the X server handed the program what was sent before (the program may be a frame
    // ahead of the server), at most 10 s. Without the DAMAGE extension, a quarter second.
    void AFrameDrawn(Window window, int n = 3)
    {
        XSync(x, False);
        if (frames && frames->ok()) frames->WaitFrames(window, n, 10.0);
        else std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The pointer and the keyboard focus on the window (without a window manager the keyboard
    // follows the pointer): the pointer near its foot, in its middle.
    void FocusWindow(Window window)
    {
        XWindowAttributes a;
        XGetWindowAttributes(x, window, &a);
        int wx = 0, wy = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
        XTestFakeMotionEvent(x, -1, wx + a.width / 2, wy + a.height - 8, CurrentTime);
        XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    }
    // A key pressed and released over the window (the pointer on it). The program reads the keys
    // once a frame: the key is held until a frame has been drawn, and the call returns once one
    // has been drawn after the release, so that the next key is another frame's.
    void Press(Window window, KeySym key)
    {
        FocusWindow(window);
        const KeyCode code = XKeysymToKeycode(x, key);
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        AFrameDrawn(window);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        AFrameDrawn(window);
    }
    // A key pressed and released with a modifier held (XK_Control_L and XK_q: Ctrl+Q).
    void PressWith(Window window, KeySym modifier, KeySym key)
    {
        XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
        const KeyCode held = XKeysymToKeycode(x, modifier);
        XTestFakeKeyEvent(x, held, True, CurrentTime);
        AFrameDrawn(window);
        Press(window, key);
        XTestFakeKeyEvent(x, held, False, CurrentTime);
        AFrameDrawn(window);
    }
    // The pointer moved to (px, py) of the window, and left there once a frame has seen it.
    void MovePointer(Window window, int px, int py)
    {
        int wx = 0, wy = 0;
        Window child = 0;
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &wx, &wy, &child);
        XTestFakeMotionEvent(x, -1, wx + px, wy + py, CurrentTime);
        AFrameDrawn(window);
    }
    // The pointer moved to (px, py) of the window, and a button (1 the left, 3 the right)
    // clicked there. The button is held until frames have been drawn (the program reads the
    // button once a frame): holdMs / 100 frames, three at least.
    void Click(Window window, int px, int py, unsigned button = 1, int holdMs = 400)
    {
        MovePointer(window, px, py);
        XTestFakeButtonEvent(x, button, True, CurrentTime);
        AFrameDrawn(window, std::max(3, holdMs / 100));
        XTestFakeButtonEvent(x, button, False, CurrentTime);
        AFrameDrawn(window);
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
    // A key pressed until its effect shows (done), as ClickUntil clicks: a key the program did not
    // take (its menu not yet taking keys) leaves no trace, so it is pressed again while again()
    // says another press is still safe - three presses at most, 10 s for the effect of each of the
    // first two and lastSeconds for the last.
    template <class Done, class Again>
    bool PressUntil(Window window, KeySym key, Done done, double lastSeconds, Again again)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (done()) return true;
            if (!again()) return WaitUntil(done, lastSeconds);
            Press(window, key);
            if (WaitUntil(done, attempt < 2 ? 10.0 : lastSeconds)) return true;
        }
        return false;
    }
    // A key on the focused menu (once it takes keys: an item of it selected) until the output
    // after the first press holds the text, within seconds of the last press; pressed again only
    // while the menu still has the focus and the text has not come. A failure is added when it
    // does not come.
    bool PressOn(ProgramRun& run, Window window, const std::string& menu, KeySym key, const std::string& text, double seconds)
    {
        if (WaitForItem(run, menu) == std::string::npos) return false;
        const size_t mark = run.Output().size();
        const auto done = [&] { return run.Output().find(text, mark) != std::string::npos; };
        const bool seen = PressUntil(window, key, done, seconds, [&] { return !done() && LastFocus(run.Output()) == menu; });
        if (!seen) ADD_FAILURE() << XKeysymToString(key) << " on " << menu << " did not bring \"" << text << "\"";
        return seen;
    }
    // A key on the focused menu until the next menu takes the focus (PressOn).
    bool PressItem(ProgramRun& run, Window window, const std::string& menu, KeySym key, const std::string& next, double seconds)
    {
        return PressOn(run, window, menu, key, "focus menu: " + next + "\n", seconds);
    }
    // Waits until the window has drawn n frames since now (false after the time or once the
    // window has gone); without the DAMAGE extension, n frames' time at 30 a second.
    bool FramesDrawn(Window window, int n, double seconds)
    {
        XSync(x, False);
        if (frames && frames->ok()) return frames->WaitFrames(window, n, seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(n * 1000 / 30));
        return true;
    }
    // The exit question (which has the focus) answered Yes by Return, pressed again while the
    // question stays and the program runs; the program's end is left to Wait.
    void ConfirmQuit(ProgramRun& run, Window window)
    {
        const std::string question = "menus.dialog.dlg_confirm_exit";
        if (WaitForItem(run, question) == std::string::npos) return;
        PressUntil(
            window, XK_Return, [&] { return run.Ended(); }, 30,
            [&] { return !run.Ended() && LastFocus(run.Output()) == question; });
    }
    // Looks at the window after each frame it draws until its picture matches the reference of
    // that name (tests/game/references) or has held still over 20 frames (a fade still running
    // when it is first looked at; the references being written again), at most 30 s; the last
    // look is left in got.
    bool LookUntilSettled(Window window, std::vector<uint32_t>& got, int& w, int& h, const std::string& name)
    {
        std::vector<uint32_t> want;
        int rw = 0, rh = 0;
        const bool reference = qvtest::ReadPng(std::string(BRANNOC_SOURCE_DIR) + "/tests/game/references/" + name + ".png", want, rw, rh);
        qvtest::PictureRule rule;
        rule.compareAlpha = false;
        std::vector<uint32_t> before;
        int still = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            AFrameDrawn(window, 1);
            if (!Capture(window, got, w, h) || w != 1280) return false;
            if (reference && rw == w && rh == h && qvtest::ComparePicture(got, want, w, h, rule, name).passed) return true;
            still = got == before ? still + 1 : 0;
            if (still >= 20) return true;
            before = got;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    // Looks at the window after each frame it draws until its picture has held still over n
    // frames, at most 30 s (false then); the last look is left in got.
    bool LookUntilStill(Window window, std::vector<uint32_t>& got, int& w, int& h, int n = 10)
    {
        std::vector<uint32_t> before;
        int still = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            if (!Capture(window, got, w, h) || w != 1280) return false;
            still = got == before ? still + 1 : 0;
            if (still >= n) return true;
            before = got;
            AFrameDrawn(window, 1);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    // A key whose effect is only seen in the picture: once the picture holds still, the key is
    // pressed until the picture changes (PressUntil); the changed picture is left in got.
    bool PressUntilChanged(Window window, KeySym key, std::vector<uint32_t>& got, int& w, int& h)
    {
        std::vector<uint32_t> before;
        if (!LookUntilStill(window, before, w, h)) return false;
        const auto changed = [&] { return Capture(window, got, w, h) && w == 1280 && got != before; };
        return PressUntil(window, key, changed, 20, [] { return true; });
    }
    // Looks at the window after each frame it draws until test() holds on the picture in got,
    // at most seconds.
    template <class Test>
    bool LookUntil(Window window, std::vector<uint32_t>& got, int& w, int& h, Test test, double seconds = 20.0)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            if (!Capture(window, got, w, h) || w != 1280) return false;
            if (test()) return true;
            AFrameDrawn(window, 1);
        } while (std::chrono::steady_clock::now() < until);
        return Capture(window, got, w, h) && w == 1280 && test();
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
    // Return on the focused menu until the next menu takes the focus, through the question for a
    // profile that comes first while none is signed in: answered by its first way (make one, under
    // the name its screen offers), or with goOn by its second ("Go on without saving").
    bool PressPastProfileQuestion(ProgramRun& run, Window window, const std::string& menu, const std::string& next, bool goOn,
                                  double seconds = 30)
    {
        if (WaitForItem(run, menu) == std::string::npos) return false;
        const size_t mark = run.Output().size();
        const std::string reached = "focus menu: " + next + "\n";
        const std::string asked = "focus menu: menus.dialog.dlg_profile_ui_profile_needed";
        const auto shown = [&](const std::string& text) { return run.Output().find(text, mark) != std::string::npos; };
        const auto done = [&] { return shown(reached) || shown(asked); };
        if (!PressUntil(window, XK_Return, done, seconds, [&] { return !done() && LastFocus(run.Output()) == menu; })) {
            ADD_FAILURE() << "Return on " << menu << " brought neither " << next << " nor the question for a profile";
            return false;
        }
        if (shown(reached)) return true;
        const std::string question = LastFocus(run.Output());
        if (goOn) return Step(run, window, XK_Down, question) && PressItem(run, window, question, XK_Return, next, seconds);
        // "Make a profile" asks its name first: the name offered is taken.
        const std::string name = "menus.frontend.profile_name";
        return PressItem(run, window, question, XK_Return, name, seconds) && PressItem(run, window, name, XK_Return, next, seconds);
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
    std::unique_ptr<FrameWatch> frames;
};

} // namespace xwindow
