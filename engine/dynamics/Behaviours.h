// Behaviours and triggers: the link types registered at dynamics start-up. Trigger types stand
// for occasions of the engine frame (the frame code runs each occasion's plain type and then its
// timed partner); behaviour types change values of elements when their link runs, most of them by
// evaluating a periodic waveform at the engine time and writing it into a controlled attribute or
// into a lump's body. One behaviour calls a function stored in its link, which is how work is
// queued for an occasion of the dynamics step. Main thread only.
#pragma once

#include "engine/dynamics/DynLink.h"
#include "engine/maths/Matrix.h"

#include <cstdint>

// Waveform kinds.
enum : int32_t {
    QV_WAVE_CONSTANT = 0, // the middle of the range
    QV_WAVE_RAMP = 1,
    QV_WAVE_TRIANGLE = 2, // 0, 1 at a quarter, -1 at three quarters
    QV_WAVE_SQUARE = 3,
    QV_WAVE_SINE = 4,
    QV_WAVE_BLEND = 5,  // triangle and sine mixed
    QV_WAVE_SOURCE = 6, // the float at the source address
};

struct DynWaveform {
    int32_t kind = 0;
    float period = 1; // seconds
    float phase = 0;  // cycles
    float base = 0;   // the minimum
    float maximum = 0;
    float amplitude = 0; // maximum - minimum
    float duty = 0;      // -1..1, 0 for none
    float mix = 0;       // -1..1, blend only
    const float* source = nullptr;
};

// How callers hand a waveform over: the amplitude is computed from it.
struct DynWaveformDesc {
    int32_t kind = 0;
    float period = 1, phase = 0, minimum = 0, maximum = 0, duty = 0, mix = 0;
    const float* source = nullptr;
};
DynWaveform qv_Waveform_FromDesc(const DynWaveformDesc& desc);
float WaveformEvaluator(const DynWaveform& w, float seconds);
float qv_Waveform_Now(const DynWaveform& w); // at the engine's game clock

// Occasions of the engine frame, numbered as their plain trigger types.
enum : int {
    DynHook_StepStart = 1,     // the start of every dynamics world step
    DynHook_BeforePhysics = 2, // the world step, before the rigs and the physics
    DynHook_AfterPhysics = 3,  // the world step, after the physics frame
    DynHook_IdleFrame = 4,     // after a frame in which no tick ran
    DynHook_ResetCounters = 5,
    DynHook_FrameUpdate = 6, // the engine's per-frame update and an object's frame update
    DynHook_IdleWait = 7,    // the idle step while waiting, and the screenshot batch
    DynHook_FrameStart = 8,  // once a frame before its dynamics ticks
    DynHook_FrameEnd = 9,    // once a frame after its dynamics ticks
};
// Trigger types 1..22 in registration order; 10..17 are the timed partners of 1, 2, 3, 5, 6, 7, 8,
// 9; 18 holds a body's flags while linked; 19 and 20 a body starting to move and coming to rest;
// 21 and 22 a body inside and leaving a zone.
constexpr int QV_DYN_TRIGGER_TYPES = 22;
enum : int {
    QV_DYN_TRIGGER_HOLD_FLAGS = 18,
    QV_DYN_TRIGGER_STARTED_MOVING = 19,
    QV_DYN_TRIGGER_CAME_TO_REST = 20,
    QV_DYN_TRIGGER_IN_ZONE = 21,
    QV_DYN_TRIGGER_LEFT_ZONE = 22,
};

// Behaviour groups in registration order, with their type counts.
enum : int {
    QV_DYN_GROUP_SCALAR = 0,            // 8: u8, s8, u16, s16, s32, u32, s32 truncated, float
    QV_DYN_GROUP_VECTOR_LENGTH = 1,     // 2: 2- and 3-component
    QV_DYN_GROUP_DELTA_ROTATION = 2,    // 4: 2-D, about Z, Y, X
    QV_DYN_GROUP_TEXTURE_MATRIX = 3,    // 5: line, u, v, rotation, spin
    QV_DYN_GROUP_MATRIX = 4,            // 11: line, X, Y, Z, rotation X, Y, Z, spin X, Y, Z, copied rows
    QV_DYN_GROUP_LUMP_BODY = 5,         // 11: the same on the lump's body
    QV_DYN_GROUP_CALL = 6,              // 4: call, set flags, clear flags, stop
    QV_DYN_GROUP_TEXTURE_ANIMATION = 7, // 9
    QV_DYN_GROUPS = 8,
};
int qv_DynBehaviours_GroupSize(int group);

// Trigger data.
struct DynTimedTriggerData {
    uint8_t force = 0;
    float interval = 0; // seconds; 0 passes every check
    float next = 0;     // the engine time of the next pass; 0 until the first check
};

// Behaviour data of the value drivers and the initial values that make it.
struct DynIndexedDriver {
    int32_t index = 0;
    DynWaveform wave;
    float previous = 0;
    uint8_t firstRun = 0;
};
struct DynIndexedDriverInit {
    int32_t index = 0;
    const DynWaveformDesc* wave = nullptr;
};
struct DynLineDriverInit {
    const DynWaveformDesc* wave = nullptr;
    qvV3 start{}, end{};
    int32_t index = 0; // the matrix attribute (unused for a lump's body)
};
struct DynFrequencyInit {
    float period = 1;
    int32_t index = 0;
};
// The rows selected by flags 1, 2, 4 copied from the source (matrix drivers: into the index).
struct DynCopyRowsInit {
    const qvM34* source = nullptr;
    uint32_t flags = 0;
    int32_t index = 0;
};
// A 2x3 texture matrix: two rows and the translation.
struct DynTextureMatrix {
    float m[3][2] = {{1, 0}, {0, 1}, {0, 0}};
};
// The function the call behaviour runs: (element reference, trigger type) -> finished.
using DynCallFn = bool (*)(qvDynRef* ref, qvDynLinkType* trigger);

// Physics flags the second and third call behaviours set and clear.
constexpr uint32_t QV_DYN_FLAG_BEHAVIOUR_BITS = 0x16E07;

// Registers the trigger types, the eight groups and the bindings, and makes the texture-animation
// pool. 0; 30 when already registered or the link pools are missing; 14 when a type cannot be made
// (everything made so far is released).
int qv_DynBehaviours_Register();
void qv_DynBehaviours_Release();
bool qv_DynBehaviours_Registered();
qvDynLinkType* qv_DynBehaviours_Trigger(int number);              // 1..22, else null
qvDynLinkType* qv_DynBehaviours_Behaviour(int group, int member); // null outside the groups
int qv_DynBehaviours_BindingCount();
const qvDynLinkBinding* qv_DynBehaviours_Binding(int i);
int qv_DynBehaviours_TextureRecordsLive(); // -1 without the pool

// Runs an occasion: its plain trigger type's links, then its timed partner's. 30 for a number
// outside 1..9.
int qv_DynHook_Run(int occasion);
// A link that calls fn at each later run of the occasion's plain type until it returns true.
qvDynLink* qv_DynBehaviours_QueueCall(qvDynRef* ref, int occasion, DynCallFn fn);

// The trigger checks, for tests and the frame code.
bool qv_DynTrigger_PlainCheck(qvDynRef* ref, uint32_t force);
bool qv_DynTrigger_TimedCheck(qvDynRef* ref, DynTimedTriggerData& data, float now);
