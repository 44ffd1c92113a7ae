/*
 * Keeps one SDL window and a shared state record, and turns each SDL event into changes of that
 * record or calls into the keyboard, mouse, touch and text code. The display settings are filled
 * in elsewhere and read here, so they must be right before the window is created. Creation leaves
 * the window marked for showing, the next pump shows it, and the pump then passes events one by
 * one to the handler, which picks a windowed or a full-screen route. Two pointers track the
 * window: the owned one lasts until destruction, while the one in the state can be dropped earlier
 * by a close request. A small list of hooks run once per engine frame lives here as well.
 */
#include "engine/input/Window.h"

#include "engine/input/InputDevice.h"
#include "engine/input/Keyboard.h"
#include "engine/input/Mouse.h"
#include "engine/input/TextInput.h"
#include "engine/input/Touch.h"
#include "engine/system/Console.h"
#include "engine/system/Engine.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/FatalError.h"
#include "engine/system/Log.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <vector>

namespace {

class SdlDesktop final : public QV::IDesktop {
public:
    // SDL gives an origin and a size, while qvRect holds edges: a display at x = 1920 that is 1280
    // wide becomes left 1920, right 3200. If either query fails, neither output is written.
    bool DisplayBounds(int adapter, qvRect& monitor, qvRect& usable) override
    {
        SDL_Rect m, u;
        if (SDL_GetDisplayBounds(adapter, &m) != 0 || SDL_GetDisplayUsableBounds(adapter, &u) != 0) return false;
        monitor = {m.x, m.y, m.x + m.w, m.y + m.h};
        usable = {u.x, u.y, u.x + u.w, u.y + u.h};
        return true;
    }
    bool PrimaryUsableArea(qvRect& usable) override
    {
        SDL_Rect u;
        if (SDL_GetDisplayUsableBounds(0, &u) != 0) return false;
        usable = {u.x, u.y, u.x + u.w, u.y + u.h};
        return true;
    }
    void CursorPosition(int& x, int& y) override { SDL_GetGlobalMouseState(&x, &y); }
    void SetCursorPosition(int x, int y) override { SDL_WarpMouseGlobal(x, y); }
};

SdlDesktop s_sdlDesktop;
QV::IDesktop* s_desktop = &s_sdlDesktop;
qvWindowState s_state;
qvDisplayWindowSettings s_display;
bool s_cursorShown = true;     // the system pointer, as the game last asked for it
SDL_Window* s_owned = nullptr; // the window we made, also after a full-screen close dropped the handle
// Id of the registered fatal-exit hook; 0 means none is registered.
int s_fatalHook = 0;
std::vector<qvIdleStepHook> s_idleHooks;

bool ModeFlag(uint32_t flag) { return (s_display.modeFlags & flag) != 0; }

// The callback runs before the fields change, so it still sees the old focus and activity.
// activatedThisPump is what the running pump will return.
void Activate()
{
    if (s_state.onActivate) s_state.onActivate(true);
    s_state.hasFocus = true;
    s_state.appActive = true;
    s_state.activatedThisPump = true;
    s_state.renderEnabled = true;
    qv_Input_ClearAll();
}

// Decides what stops when the focus goes. Clearing appActive makes the pump block; clearing
// renderEnabled alone stops drawing while events are still polled, which a network session needs.
// A windowed game set to keep running leaves early, with drawing on and its input not cleared; in
// full screen the same setting still stops drawing.
void Deactivate(bool windowed)
{
    if (s_state.onActivate) s_state.onActivate(false);
    s_state.hasFocus = false;
    if (windowed) {
        if (s_state.keepRunningInBackground) return;
        qv_PrintToMemory_Dump();
        if (s_state.networkSessionActive) s_state.renderEnabled = false;
        else s_state.appActive = false;
    } else {
        if (s_state.keepRunningInBackground || s_state.networkSessionActive) s_state.renderEnabled = false;
        else s_state.appActive = false;
    }
    qv_Input_ClearAll();
}

// The close request. The SDL window itself lives on (hidden) until qv_Window_Destroy, because the
// display device may still hold a context on it; a full-screen close drops the handle at once.
void Close(bool windowed)
{
    if (!windowed) s_state.renderEnabled = false;
    s_state.closing = true;
    // Goes by s_owned, so a second close request after a full-screen close still finds the window.
    if (s_owned) SDL_HideWindow(s_owned);
    if (!windowed) s_state.window = nullptr;
}

bool IsDeviceChange(Uint32 type)
{
    return type == SDL_JOYDEVICEADDED || type == SDL_JOYDEVICEREMOVED ||
           type == SDL_CONTROLLERDEVICEADDED || type == SDL_CONTROLLERDEVICEREMOVED;
}

// What both modes do alike; false for an event neither handles.
bool HandleCommon(const SDL_Event& e, bool windowed)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        // Another window of the program (a message box) gains and loses the focus on its own.
        if (e.window.windowID != 0 && s_owned && e.window.windowID != SDL_GetWindowID(s_owned)) return true;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Activate(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Deactivate(windowed); break;
        case SDL_WINDOWEVENT_CLOSE: Close(windowed); break;
        default: break;
        }
        return true;
    case SDL_QUIT: Close(windowed); return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: qv_Keyboard_OnSdlKey(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0); return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL numbers the middle button 2 and the right one 3, while the engine wants left 0,
        // right 1, middle 2, so the numbers are mapped one by one.
        int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                          : e.button.button == SDL_BUTTON_MIDDLE  ? 2
                                                                                                  : -1;
        // Further buttons count as handled, so they go no further down the event chain.
        if (button < 0) return true;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Capture while a button is down lets a drag that leaves the window still deliver its
        // motion and release.
        SDL_CaptureMouse(down ? SDL_TRUE : SDL_FALSE);
        qv_Mouse_OnButtonMessage(button, down);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        int step = e.wheel.y;
        // With flipped scrolling SDL reports the opposite sign; turning it back keeps one wheel
        // direction for the engine, so a flipped -1 arrives as 1.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) step = -step;
        qv_Mouse_OnWheelMessage(step);
        return true;
    }
    case SDL_MOUSEMOTION: qv_Mouse_OnMotion(e.motion.xrel, e.motion.yrel); return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: qv_Touch_OnFingerEvent(e); return true;
    default: return false;
    }
}

// The command speaks of deactivating while the state stores the opposite, so both directions
// invert: "0" sets keepRunningInBackground and reads back as 0. Text that is not a number counts
// as 0 through atoi. argv[0] is the first argument, not the command's name.
void DeactivateWindowCommand(int argc, const char* const* argv, void*)
{
    if (argc == 0) {
        qv_Console_Printf("Deactivate Window = %d\n", s_state.keepRunningInBackground ? 0 : 1);
    } else if (argc == 1) {
        s_state.keepRunningInBackground = std::atoi(argv[0]) == 0;
    } else {
        qv_Console_Printf("@C(%i)Incorrect Parameters", int(QV_CONSOLE_COLOUR_ERROR));
    }
}

} // namespace

void qv_Window_SetDesktop(QV::IDesktop* desktop) { s_desktop = desktop ? desktop : &s_sdlDesktop; }
QV::IDesktop& qv_Window_Desktop() { return *s_desktop; }
qvWindowState& qv_WindowState() { return s_state; }
qvDisplayWindowSettings& qv_Display_WindowSettings() { return s_display; }

// With a usable area of 1920 x 1040 at the origin, an 800 x 600 window lands at x = 960 - 400 =
// 560 and y = 520 - 300 = 220. A size larger than the chosen area gives a position left of or
// above it, so the overhang is shared by both sides.
void qv_Window_CentreOnAdapter(int width, int height, int adapter, int& x, int& y)
{
    qvRect monitor, usable, area;
    if (s_desktop->DisplayBounds(adapter, monitor, usable)) {
        // Both dimensions must fit, and an exact match counts. A 1920 x 1080 window on a monitor
        // of that size with a 40-pixel panel fails on height, so it is centred on the whole
        // monitor and covers the panel.
        bool fits = width <= usable.right - usable.left && height <= usable.bottom - usable.top;
        area = fits ? usable : monitor;
    } else if (!s_desktop->PrimaryUsableArea(area)) {
        // Nothing is known about any display, so the centring is done around the point (0, 0).
        area = {};
    }
    x = area.left + (area.right - area.left) / 2 - width / 2;
    y = area.top + (area.bottom - area.top) / 2 - height / 2;
    s_state.x = x;
    s_state.y = y;
}

// Leaves the window alone when it is already large enough and its frame fits on the monitor. For
// example, a 1920-wide client with 1-pixel side borders needs 1922 pixels, so on a 1920-wide
// monitor it loses its frame.
void qv_Window_EnsureClientSize(int width, int height, int adapter)
{
    SDL_Window* w = s_state.window;
    if (!w) return;
    // The client area shows in full when the window has that size and the window with its frame
    // fits on the monitor (a window manager would otherwise cut it down).
    int cw = 0, ch = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    // Borders that cannot be read count as zero, which leaves the client size alone to be
    // compared.
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    qvRect monitor, usable;
    bool fitsMonitor = true;
    // Without display bounds fitsMonitor stays true, and only the present client size decides.
    if (s_desktop->DisplayBounds(adapter, monitor, usable))
        fitsMonitor = width + left + right <= monitor.right - monitor.left && height + top + bottom <= monitor.bottom - monitor.top;
    if (cw >= width && ch >= height && fitsMonitor) return;
    int x, y;
    qv_Window_CentreOnAdapter(width, height, adapter, x, y);
    if (!ModeFlag(QV_MODE_KEEP_STYLE)) {
        SDL_SetWindowBordered(w, SDL_FALSE);
        SDL_SetWindowAlwaysOnTop(w, SDL_TRUE);
    }
    SDL_SetWindowSize(w, width, height);
    SDL_SetWindowPosition(w, x, y);
    SDL_ShowWindow(w);
}

// Repeated calls return at once while video runs. The hints are set before the subsystem starts so
// that they hold from its first event on.
int qv_Window_InitVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return QV_OK;
    // Touch comes as finger events only, never as a second, emulated mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // Keeps SDL from minimising a full-screen window when the focus moves elsewhere.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        qv_ScriptLog_Printf("Window: %s", SDL_GetError());
        return qv_Fail(7);
    }
    // The keyboard layout is known only once video runs.
    qv_Keyboard_BuildLayoutTables();
    // Applies a request to hide the pointer that was made before video ran.
    if (!s_cursorShown) SDL_ShowCursor(SDL_DISABLE);
    return QV_OK;
}

int qv_Window_Create(int width, int height, int adapter)
{
    if (const int error = qv_Window_InitVideo()) return error;
    // Replacing a window goes through the full destroy, which resets everything in the state but
    // the title. The activation callback and the background and network flags must therefore be
    // set again afterwards.
    if (s_owned) qv_Window_Destroy();
    SDL_Window* w = nullptr;
    // The window starts hidden so that it can be placed and sized before it is seen.
    Uint32 flags = SDL_WINDOW_HIDDEN | s_display.windowFlags;
    if (s_display.windowed) {
        int x, y;
        qv_Window_CentreOnAdapter(width, height, adapter, x, y);
        w = SDL_CreateWindow(s_state.title.c_str(), x, y, width, height, flags);
    } else {
        // Full screen is a borderless window at the origin, so the adapter plays no part in its
        // position here.
        w = SDL_CreateWindow(s_state.title.c_str(), 0, 0, width, height, flags | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
        s_state.x = s_state.y = 0;
    }
    if (!w) {
        qv_ScriptLog_Printf("Window: %s", SDL_GetError());
        return qv_Fail(7);
    }
    s_owned = w;
    s_state.window = w;
    s_state.closing = false;
    // A full-screen mouse reads relative motion; input may have started before the window did.
    qvInputDevice* mouse = qv_Input_CurrentMouse();
    if (!s_display.windowed && mouse && mouse->type == QV_DEVICE_MOUSE && !(mouse->flags & QV_DEVICE_MESSAGE_FED))
        SDL_SetRelativeMouseMode(SDL_TRUE);
    if (s_display.windowed && !ModeFlag(QV_MODE_KEEP_WINDOW)) qv_Window_EnsureClientSize(width, height, adapter);
    // Registered once per window lifetime and removed by qv_Window_Destroy. On a fatal exit it
    // stops windowed event handling and frees the pointer from relative mode, so the user can
    // reach other windows.
    if (!s_fatalHook) s_fatalHook = qv_Fatal_AddExitHook([] {
                          s_state.detached = true;
                          if (s_owned) SDL_SetRelativeMouseMode(SDL_FALSE);
                      });
    s_state.showPending = true;
    return qv_Fail(QV_OK);
}

// Fits an existing window to a new size or mode. In full screen the position comes from the
// centring: a size equal to the monitor's gives its top-left corner, on whichever display the
// adapter names.
void qv_Window_SetMode(int width, int height, int adapter)
{
    SDL_Window* w = s_state.window;
    if (!w || ModeFlag(QV_MODE_KEEP_WINDOW)) return;
    int x, y;
    qv_Window_CentreOnAdapter(width, height, adapter, x, y);
    if (s_display.windowed) {
        // The frame returns and the topmost flag goes before the size check below, which measures
        // the borders and may turn the window into a popup again.
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowAlwaysOnTop(w, SDL_FALSE);
        SDL_SetWindowSize(w, width, height);
        SDL_SetWindowPosition(w, x, y);
        SDL_ShowWindow(w);
        qv_Window_EnsureClientSize(width, height, adapter);
    } else {
        SDL_SetWindowAlwaysOnTop(w, SDL_TRUE);
        SDL_SetWindowSize(w, width, height);
        SDL_SetWindowPosition(w, x, y);
        SDL_ShowWindow(w);
    }
    s_state.x = x;
    s_state.y = y;
}

bool qv_Window_PumpMessages()
{
    // Without a window the queue is not read at all.
    if (!s_state.window) return false;
    if (s_state.showPending) {
        SDL_ShowWindow(s_state.window);
        SDL_RaiseWindow(s_state.window);
        s_state.showPending = false;
    }
    // A wheel notch has no release event, so the down flags of both wheel entries are cleared
    // here, before new events are read.
    if (qvKeyEntry* keys = qv_Keyboard_KeyTable()) {
        keys[QV_KEY_WHEEL_UP].flags &= ~QV_KEY_DOWN;
        keys[QV_KEY_WHEEL_DOWN].flags &= ~QV_KEY_DOWN;
    }
    s_state.activatedThisPump = false;
    SDL_Event e;
    for (;;) {
        bool got;
        // Tested again before each event, so losing the focus midway turns polling into waiting,
        // and activation turns it back. An empty queue ends the loop when polling; when waiting,
        // only an SDL error does. The closing test keeps an inactive game from blocking after its
        // close request.
        if (s_state.appActive || s_state.closing) got = SDL_PollEvent(&e) != 0;
        else got = SDL_WaitEvent(&e) != 0;
        if (!got) break;
        qv_Window_HandleEvent(e);
    }
    return s_state.activatedThisPump;
}

bool qv_Window_IsClosing() { return s_state.closing; }

void qv_Window_TakeBack()
{
    if (!s_state.closing || !s_state.window) return;
    s_state.closing = false;
    // Hidden by the close; the next pump shows it again.
    s_state.showPending = true;
}

void qv_Window_HandleEvent(const SDL_Event& e)
{
    // Comes first, so device changes are noted even after a fatal exit. Several in a row set the
    // same flag.
    if (IsDeviceChange(e.type)) {
        s_state.deviceChangePending = true;
        return;
    }
    bool windowed = s_display.windowed;
    if (windowed) {
        if (s_state.detached) return;
        // The hook sees every event; its answer does not change the handling.
        if (qvMessageHook hook = qv_Engine_Settings().messageHook) hook(&e);
        // In a window the text-input filter sees keys before the keyboard does and can keep them.
        // In full screen the common handling comes first, so the filter gets only what that leaves
        // over.
        if (qv_IME_FilterEvent(e)) return;
        if (HandleCommon(e, true)) return;
        if (e.type == SDL_TEXTINPUT) qv_Keyboard_OnSdlText(e.text.text);
        return;
    }
    if (HandleCommon(e, false)) return;
    if (qv_IME_FilterEvent(e)) return;
    if (e.type == SDL_TEXTINPUT) qv_Keyboard_OnSdlText(e.text.text);
}

void qv_Window_ShowCursor(bool shown)
{
    s_cursorShown = shown;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

bool qv_Window_CursorShown()
{
    // SDL is asked while video runs, since it holds the pointer's real state; the stored wish
    // serves until then.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    return s_cursorShown;
}

// Works from s_owned because the state's handle is already null after a full-screen close. SDL's
// video subsystem stays running, so a later create skips its start-up.
void qv_Window_Destroy()
{
    if (!s_cursorShown) qv_Window_ShowCursor(true);
    if (s_owned) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_DestroyWindow(s_owned);
    }
    s_owned = nullptr;
    if (s_fatalHook) qv_Fatal_RemoveExitHook(s_fatalHook);
    s_fatalHook = 0;
    // The title is carried over the reset so that the next window keeps it.
    std::string title = s_state.title;
    s_state = qvWindowState{};
    s_state.title = title;
}

void qv_System_IdleStep()
{
    SDL_Delay(1);
    // Indexing with a fresh size each time lets a hook add another while the list is walked;
    // iterators could be invalidated when the vector grows. A hook added this way runs in the same
    // step.
    for (size_t i = 0; i < s_idleHooks.size(); ++i) s_idleHooks[i]();
}

// Null and already listed hooks are refused with false, so no hook runs twice in a frame.
bool qv_System_AddIdleStepHook(qvIdleStepHook hook)
{
    if (!hook) return false;
    for (qvIdleStepHook h : s_idleHooks)
        if (h == hook) return false;
    s_idleHooks.push_back(hook);
    return true;
}

void qv_System_RemoveIdleStepHook(qvIdleStepHook hook)
{
    for (size_t i = 0; i < s_idleHooks.size(); ++i)
        if (s_idleHooks[i] == hook) {
            s_idleHooks.erase(s_idleHooks.begin() + long(i));
            // One match is enough, as adding refuses duplicates. An unknown hook changes nothing.
            return;
        }
}

int qv_Window_RegisterCommands()
{
    // An existing entry counts as success, so repeated calls are harmless.
    if (qv_Console_FindVariable("qv_DeactivateWindow")) return 0;
    return qv_Console_Register("qv_DeactivateWindow", qvConsoleFlags::None,
                               "qv_DeactivateWindow <0/1>\nDeactivate app when window is in background\n",
                               DeactivateWindowCommand);
}
