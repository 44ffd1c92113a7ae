// The game window and its event pump, over one SDL2 window. qv_Window_Create makes the window
// (framed and centred on the display when windowed; a borderless, always-on-top window at (0, 0)
// in full screen) and qv_Window_PumpMessages hands the queued SDL events to qv_Window_HandleEvent,
// which turns them into engine state: focus and activity, the close request, keys, mouse
// buttons and wheel, touch contacts, text input and device changes. While the window is
// inactive (focus lost, no keep-running flag, no network session) the pump waits for events
// instead of returning, so a game in the background sleeps there until it is activated or
// closed. The display device owns the windowed setting and the mode flags
// (qv_Display_WindowSettings) and asks for an OpenGL-capable window through its window flags;
// it draws into qv_WindowState().window. Display bounds and the system cursor are read through
// one seam (QV::IDesktop) that tests replace. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

union SDL_Event;
struct SDL_Window;

struct qvRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

namespace QV {

// The desktop as the window layer sees it. The default reads SDL.
class IDesktop {
public:
    virtual ~IDesktop() = default;
    // The whole monitor and its usable area (without panels) of a display; false when unknown.
    virtual bool DisplayBounds(int adapter, qvRect& monitor, qvRect& usable) = 0;
    // The usable area of the primary display, used when an adapter's bounds cannot be read.
    virtual bool PrimaryUsableArea(qvRect& usable) = 0;
    // The system cursor, in screen pixels.
    virtual void CursorPosition(int& x, int& y) = 0;
    virtual void SetCursorPosition(int x, int y) = 0;
};

} // namespace QV

// Installs a desktop (null: SDL's). It must outlive its use.
void qv_Window_SetDesktop(QV::IDesktop* desktop);
QV::IDesktop& qv_Window_Desktop();

// One touch contact, in client pixels.
struct TouchPoint {
    float x = 0.0f, y = 0.0f;
    bool newContact = false;
};
constexpr int QV_TOUCH_MAX_CONTACTS = 11;

struct qvWindowState {
    SDL_Window* window = nullptr; // null before creation, and after a full-screen close request
    std::string title = "Brannoc";
    int32_t x = 0, y = 0; // the last computed top-left position
    bool showPending = false;
    bool appActive = true; // while clear the pump waits for events
    bool hasFocus = true;
    bool renderEnabled = true;
    bool activatedThisPump = false;
    bool closing = false;
    bool detached = false; // set by the fatal exit: events then get no handling
    bool keepRunningInBackground = false;
    bool networkSessionActive = false;
    bool deviceChangePending = false;
    void (*onActivate)(bool active) = nullptr;
    std::map<int64_t, TouchPoint> touchPoints; // by SDL finger id
};
qvWindowState& qv_WindowState();

// What the display device tells the window layer.
enum : uint32_t {
    QV_MODE_KEEP_STYLE = 0x20,  // a framed window that must shrink to a popup keeps its frame
    QV_MODE_KEEP_WINDOW = 0x40, // nothing moves, resizes or restyles the window
};
struct qvDisplayWindowSettings {
    bool windowed = true;
    bool windowRequested = false; // the shell asked for a window: the mouse stays event-fed
    uint32_t modeFlags = 0;
    uint32_t windowFlags = 0;              // SDL window flags added at creation (SDL_WINDOW_OPENGL for the renderer)
    int renderWidth = 0, renderHeight = 0; // back-buffer size; 0: the window's
    int windowWidth = 0, windowHeight = 0; // client size the cursor is read in; 0: no scaling
    int referenceX = 0, referenceY = 0;    // where a held cursor is kept, client pixels
    void (*present)() = nullptr;           // presents the frame; the input update calls it
};
qvDisplayWindowSettings& qv_Display_WindowSettings();

// Starts SDL's video (and the keyboard layout tables) once: 0, or 7 with SDL's error in the log.
// The display's mode queries run it before the window exists.
int qv_Window_InitVideo();
// 0, or 7 when the window could not be made (SDL's error is in the log).
int qv_Window_Create(int width, int height, int adapter);
void qv_Window_SetMode(int width, int height, int adapter);
// Runs the pump once; returns activatedThisPump; false at once without a window.
bool qv_Window_PumpMessages();
bool qv_Window_IsClosing();
// A window kept open (hidden) after a windowed close request, taken up by a new user of the
// display: the request was its last user's, so it is dropped and the window shows again.
// Nothing without a window or a request.
void qv_Window_TakeBack();
// The event handler that the pump calls for every event.
void qv_Window_HandleEvent(const SDL_Event& event);
// Destroys the window and resets the state to its start (shut-down); the system pointer is
// shown again.
void qv_Window_Destroy();
// The system pointer over the game window, shown (as at start) or hidden; kept until video
// starts when asked before.
void qv_Window_ShowCursor(bool shown);
bool qv_Window_CursorShown();

// x = left + (right - left) / 2 - width / 2, in the usable area when the size fits it, else in
// the whole monitor; stored in the state too.
void qv_Window_CentreOnAdapter(int width, int height, int adapter, int& x, int& y);
// A framed window whose client area cannot show width x height becomes a borderless, always-on-top
// popup of exactly that size, centred (only re-placed with QV_MODE_KEEP_STYLE).
void qv_Window_EnsureClientSize(int width, int height, int adapter);

// The last step of every engine frame: sleeps 1 ms and runs the idle-step hooks (the dynamic
// element links and the renderer's end-of-frame reset register theirs).
void qv_System_IdleStep();
using qvIdleStepHook = void (*)();
bool qv_System_AddIdleStepHook(qvIdleStepHook hook);
void qv_System_RemoveIdleStepHook(qvIdleStepHook hook);

// Registers the console command "qv_DeactivateWindow". 0 or the console's error.
int qv_Window_RegisterCommands();
