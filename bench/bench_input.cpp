// Input: events through the window's pump and the input update against a raw SDL drain, one input
// frame with a keyboard, a mouse and four pads against raw SDL reads, and control queries for
// every control and any player against direct bit tests.
#include "engine/data/TextScript.h"
#include "engine/input/ControlMappings.h"
#include "engine/input/InputDevice.h"
#include "engine/input/Pad.h"
#include "engine/input/Window.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Events queued per iteration; the two queue benchmarks also report this many items, so their
// rates read as events per second.
constexpr int kEvents = 10000;

// Runs its body once per process. The benchmarks below reach it directly or through FourPads and
// LoadControls, so any one of them can be run alone.
void Setup()
{
    static bool done = false;
    if (done) return;
    done = true;
    // Must come before input and the window start, because SDL reads this variable when its video
    // side initialises. The final 1 replaces a value already in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    qv_Input_Initialise();
    qv_Window_Create(320, 200, 0);
    qv_Window_PumpMessages();
}

// Queues equal shares of four kinds, 2,500 each. Every key press is followed by the release of the
// same key: i = 0 and 1 give A, 4 and 5 give B, and 104 wraps round to A again. Pushed events go
// only into SDL's queue; they do not alter the state SDL_GetKeyboardState reports.
void PushEvents()
{
    for (int i = 0; i < kEvents; ++i) {
        SDL_Event e{};
        switch (i % 4) {
        case 0:
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + (i / 4) % 26);
            break;
        case 1:
            e.type = SDL_KEYUP;
            e.key.keysym.scancode = SDL_Scancode(SDL_SCANCODE_A + (i / 4) % 26);
            break;
        case 2:
            e.type = SDL_MOUSEMOTION;
            e.motion.xrel = 1;
            break;
        default:
            e.type = SDL_MOUSEWHEEL;
            e.wheel.y = 1;
            break;
        }
        SDL_PushEvent(&e);
    }
}

void BM_PumpAndUpdate(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        // Filling the queue costs time of its own, so the clock is stopped for it and only the
        // handling is measured.
        state.PauseTiming();
        PushEvents();
        state.ResumeTiming();
        qv_Window_PumpMessages();
        qv_Input_Update();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_PumpAndUpdate)->Unit(benchmark::kMicrosecond);

// The floor for the benchmark above: the same events are taken off the queue and merely counted,
// until it is empty.
void BM_RawPollDrain(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        PushEvents();
        state.ResumeTiming();
        SDL_Event e;
        int n = 0;
        while (SDL_PollEvent(&e)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEvents);
}
BENCHMARK(BM_RawPollDrain)->Unit(benchmark::kMicrosecond);

// Four game controllers on SDL's virtual joysticks.
std::vector<SDL_GameController*> FourPads()
{
    // Kept for the whole process, so later calls return the same controllers without attaching
    // more. Callers get a copy of the pointers and must not close them.
    static std::vector<SDL_GameController*> pads;
    if (!pads.empty()) return pads;
    Setup();
    for (int i = 0; i < 4; ++i) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.vendor_id = 0x1234;
        // Gives the pads product ids 0 to 3, so that they differ in identity.
        desc.product_id = uint16_t(i);
        SDL_JoystickAttachVirtualEx(&desc);
    }
    // The rescan has to follow the attaching and precede the loop, which takes its controllers
    // from the engine's device table and skips rows that have none.
    qv_Pad_Rescan();
    for (int r = 0; r < qv_Input_DeviceCount(); ++r)
        if (qv_Input_Devices()[r].controller) pads.push_back(qv_Input_Devices()[r].controller);
    return pads;
}

// Nothing is queued or moved between iterations, so this is the cost of a frame without new input.
void BM_InputFrame(benchmark::State& state)
{
    FourPads();
    for (auto _ : state) qv_Input_Update();
}
BENCHMARK(BM_InputFrame)->Unit(benchmark::kMicrosecond);

void BM_RawSdlReads(benchmark::State& state)
{
    std::vector<SDL_GameController*> pads = FourPads();
    for (auto _ : state) {
        // Refreshes the pad state once; the button and axis getters below only return what SDL
        // last stored.
        SDL_JoystickUpdate();
        int sum = 0;
        for (SDL_GameController* c : pads) {
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) sum += SDL_GameControllerGetButton(c, SDL_GameControllerButton(b));
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) sum += SDL_GameControllerGetAxis(c, SDL_GameControllerAxis(a));
        }
        int n = 0;
        // SDL owns this array and sets n to its length, so the loop covers every scancode.
        const Uint8* keys = SDL_GetKeyboardState(&n);
        for (int k = 0; k < n; ++k) sum += keys[k];
        int x, y;
        sum += int(SDL_GetMouseState(&x, &y));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawSdlReads)->Unit(benchmark::kMicrosecond);

// 234 controls, each bound to a key and to a pad button.
constexpr int kControls = 234;
// Order matters here and in kButtons: BM_DirectBitTests derives its bit numbers from the same
// remainders, c % 13 and 24 + c % 8.
const char* const kKeys[] = {"PC_A", "PC_B", "PC_C", "PC_D", "PC_E", "PC_F", "PC_G", "PC_H", "PC_I", "PC_J", "PC_K", "PC_L", "PC_M"};
const char* const kButtons[] = {"BUT_A", "BUT_B", "BUT_C", "BUT_D", "START", "SELECT", "L1", "R1"};

// Builds the mapping script in memory, one section per control. Control 15, for example, becomes
// [CONTROL_15] with PC_C (15 % 13 = 2) and R1 (15 % 8 = 7). The pads are attached first, so they
// exist when the mappings load.
void LoadControls()
{
    static bool done = false;
    if (done) return;
    done = true;
    FourPads();
    std::vector<std::string> names;
    std::string text;
    for (int i = 0; i < kControls; ++i) {
        names.push_back("CONTROL_" + std::to_string(i));
        text += "[" + names.back() + "]\n" + kKeys[i % 13] + "\n" + kButtons[i % 8] + "\n";
    }
    qv_Control_LoadMappings(qv_Script_OpenBuffer(text.data(), text.size(), "bench"), names);
    qv_Input_Update();
}

void BM_IsTriggeredAllControls(benchmark::State& state)
{
    LoadControls();
    for (auto _ : state) {
        int hits = 0;
        for (int c = 0; c < kControls; ++c) hits += qv_Control_IsTriggered(c, -1);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
}
BENCHMARK(BM_IsTriggeredAllControls);

// The same answers from the bits alone: for every control and player, the pressed bit of each
// binding's device (both bindings of every combination are single inputs).
void BM_DirectBitTests(benchmark::State& state)
{
    LoadControls();
    struct Probe {
        const qvInputDevice* device;
        int bit;
    };
    // Filled before the timed loop, so finding each player's devices is not measured. The probes
    // point into the device table, so it must not be rebuilt while they are in use.
    std::vector<std::vector<Probe>> probes(kControls);
    for (int c = 0; c < kControls; ++c)
        for (int p = 0; p < QV_CONTROL_PLAYERS; ++p) {
            // Slot 0 is used as the keyboard and slot 1 as the pad; a negative row means no
            // device, and no probe is added.
            int keyboard = qv_Control_GetPlayerDevice(p, 0), pad = qv_Control_GetPlayerDevice(p, 1);
            if (keyboard >= 0) probes[size_t(c)].push_back({&qv_Input_Devices()[keyboard], c % 13});
            if (pad >= 0) probes[size_t(c)].push_back({&qv_Input_Devices()[pad], 24 + c % 8});
        }
    for (auto _ : state) {
        int hits = 0;
        for (int c = 0; c < kControls; ++c)
            for (const Probe& probe : probes[size_t(c)])
                if (probe.device->current.Test(probe.bit) && probe.device->pressed.Test(probe.bit)) {
                    ++hits;
                    // One match settles a control, so it counts once however many players or
                    // bindings trigger it.
                    break;
                }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
}
BENCHMARK(BM_DirectBitTests);

} // namespace

BENCHMARK_MAIN();
