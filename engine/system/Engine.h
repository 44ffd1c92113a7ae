// The engine's start-up, shut-down and per-frame entry points. The foundation starts what it owns
// (main-thread record, text locale, memory manager, job pool) and then runs the start-up hooks
// that higher subsystems (file layer, sound, class registry, dynamics, renderer...) register, in
// ascending order key; qv_Shutdown stops them in the reverse order, then the pool, and leaves the
// memory manager shut down (state 3: nothing may allocate after it). Frame hooks run in ascending
// order key from qv_UpdateFrame on the main thread (qv_Startup wires the clocks' own hooks). Hooks may be registered from any thread, also
// before main (the tables need no construction); they run on the thread that calls the entry.
#pragma once

#include <cstdint>

// The windowed procedure's message hook: given the window layer's event record, true when it
// consumed the event.
using qvMessageHook = bool (*)(const void* event);

struct qvStartupSettings {
    qvMessageHook messageHook = nullptr;
    bool mouseAsTouch = false;
    int requiredPixelShaderLevel = 0; // copied into the renderer's required level
    bool srgb = false;                // copied into the render state cache
    uint8_t skipDynamics = 0;         // 0: dynamics start with the engine
    bool actionReplay = false;        // the action replay is never set up
    int soundChannels = 0;            // 0: the sound system's own default
    bool noSound = false;
    int jobWorkers = 0; // 0: one per processor but one, at least one
};

// Start-up hook: 0 to go on, else the code the start-up fails with.
using qvStartupHook = int (*)(const qvStartupSettings& settings);
using qvShutdownHook = void (*)();
using qvFrameHook = void (*)();

// Order keys of the known subsystems; others fit between them.
enum : int {
    QV_ENGINE_ORDER_FILES = 100,
    QV_ENGINE_ORDER_SOUND = 200,
    QV_ENGINE_ORDER_RENDER = 300,
    QV_ENGINE_ORDER_CLASSES = 400, // class registry and instance library
    QV_ENGINE_ORDER_DYNAMICS = 500,
    QV_ENGINE_ORDER_SHELL = 900,
};
enum : int {
    QV_FRAME_ORDER_CLOCK = 100,      // advance the clocks
    QV_FRAME_ORDER_CONSOLE = 200,    // run the queued console commands on the main thread
    QV_FRAME_ORDER_FIXED_STEP = 300, // the fixed-step tasks
    QV_FRAME_ORDER_TIMERS = 400,
    QV_FRAME_ORDER_SOUND = 500,
    QV_FRAME_ORDER_REPLAY = 600,
};

constexpr int QV_ENGINE_MAX_HOOKS = 64; // per table

// Registers a subsystem: start runs at start-up, stop at shut-down (and when a later start-up
// hook fails). Either may be null. Equal keys keep registration order. Gives a hook id (> 0), or
// 0 when both functions are null or the table is full (last error QV_ERR_INVALID_PARAM or
// QV_ERR_NO_MEMORY). A hook registered while the engine runs joins the next start-up, except a
// stop-only hook, which takes part in the coming shut-down.
int qv_Engine_AddSubsystem(int order, const char* name, qvStartupHook start, qvShutdownHook stop);
// Registers a frame hook; same results.
int qv_Engine_AddFrameHook(int order, const char* name, qvFrameHook hook);
// Removes a hook of either table by id; false for an unknown id.
bool qv_Engine_RemoveHook(int id);

// Starts the engine. 0, or the code of the step that failed; the steps already done are undone
// in reverse order. QV_ERR_INVALID_PARAM when the engine runs already or was shut down.
int qv_Startup(const qvStartupSettings& settings);
// Stops the engine; nothing happens when it was not started.
void qv_Shutdown();
// The per-frame update; does nothing while the engine is not running.
void qv_UpdateFrame();

bool qv_Engine_Running();
// The settings of the running engine (defaults before start-up).
const qvStartupSettings& qv_Engine_Settings();
