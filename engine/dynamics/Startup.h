// The spine of the dynamics: start-up and shut-down of every dynamics service, the dynamics clock
// task (40 ms ticks, at most 10 a frame, missed time skipped past a lag), the world step and its
// fixed order, the dynamics clock, the world list with its default world, and the named weakness
// call-backs. The program registers the start-up and shut-down with the engine
// (qv_Dyn_RegisterEngineHooks); the clock task is registered held (state 3), so the engine's
// fixed-step pump never runs it: tests call the clock call-backs and the step themselves. Main
// thread only.
#pragma once

#include "engine/dynamics/Membership.h"

#include <cstdint>

struct qvFixedStepTask;
struct qvSceneStream;
struct qvPhysHooks;
struct qvPhysLimit;
struct qvPhysLimitContext;
struct PhysicsCar;

// ---- Start-up and shut-down --------------------------------------------------------------------

// Makes, in order: the physics pools, the controller with its classes, the default world, the
// clock task and the replay channels, the force pools, the zone sets, the environments, the link
// pools, the link types, the surface materials, the object pools' start-up, the car list, the
// named weakness call-backs, the weakness library, then the class factories. The first failing
// step's code is returned (the earlier steps' work stays, the started flag stays clear).
int qv_Dyn_Startup();
// Undoes the start-up; 0 at once when the dynamics are not started. The first failing step's code
// ends it (the started flag then stays set).
int qv_Dyn_Shutdown();
bool qv_Dyn_Started();
// Adds the dynamics to the engine's start-up and shut-down (and the class registry with the
// instance library before it, when nothing else made them). A second call does nothing.
bool qv_Dyn_RegisterEngineHooks();

// Steps of the start-up: clears the three optional hooks, makes the default world, registers the
// clock task and the channels, installs the contact report. 0.
int qv_Dyn_RegisterFrameTasks();
void qv_Dyn_RegisterClockAndChannels();
qvFixedStepTask* qv_Dyn_ClockTask(); // the kept slot, null before start-up or when none was free
// The tick period: 40.0001 truncated.
int64_t qv_Dyn_TickPeriod();

// The physics hooks table handed to every physics frame (the contact report installed at start-up).
qvPhysHooks& qv_Dyn_PhysHooks();
// The "MAKE_MATRIX_GLOBAL" replay channel (none while the action replay is off).
struct qvReplayChannel* qv_Dyn_MakeGlobalChannel();
// The four "DynamicsWater" channels (0 zone entered, 1 out of the zone, 2 plane moved, 3 zone
// left), none while the action replay is off. Their events' object is the body's lump and their
// record the zone plane (normal, offset), or for 2 its change.
struct qvReplayChannel* qv_Dyn_WaterChannel(int which);
// Records a body's new zone plane before it is stored: the first as "zone entered", a later one
// as its change.
void qv_Dyn_RecordZonePlane(qvPhysicsObject* body, const struct qvPlane& plane);
// The optional step hook, called in the middle of every world step; cleared at start-up.
void qv_Dyn_SetStepHook(void (*hook)());

// The engine-wide list of cars (newest first, linked through each car's next field): the vehicle
// library links and unlinks its cars here; the start-up empties it.
PhysicsCar*& qv_CarList_HeadSlot();
int qv_CarList_Clear(); // 0
// Classes of a library above the dynamics (the vehicles' wheel attachments and modules): the
// hook registers them with the class registry at every start-up, after the dynamics' own.
void qv_Dyn_SetClassRegistrationHook(void (*hook)(class qvClassRegistry& registry));

// ---- The clock call-backs ----------------------------------------------------------------------

void qv_Dyn_BeforeTicks(int64_t periodMs, int64_t dueMs, int dueFlag);
bool qv_Dyn_Tick(int64_t periodMs, int64_t tickMs);
void qv_Dyn_AfterTicks(int64_t aheadMs, int noTickRan, int stepLimitReached);
// More than 500 ms behind (1500 in a network session); the engine clock then skips the missed time.
bool qv_Dyn_IsLagging(int64_t dueMs, int64_t nowMs, int64_t periodMs);

// The dynamics clock: t rounded up to a multiple of 40 (unsigned), also the task's next due time.
uint32_t qv_Dyn_SetTime(uint32_t ms);
uint32_t qv_Dyn_GetTimeMs();
float qv_Dyn_GetTimeSeconds();
uint32_t qv_Dyn_LastTickMs();
uint32_t qv_Dyn_LastStoredTickMs();
// How far the simulated world runs ahead of the game time after a frame's ticks (seconds, <= 0.04).
float qv_Dyn_ExtrapolationTime();
void qv_Dyn_SetExtrapolationTime(float seconds);

// ---- The world step ----------------------------------------------------------------------------

// One step: the clock, the step-start hook, the zone sets, the objects' forces, the springs, the
// step hook, the before-physics hook, the rigs, the animated accessories, the physics frame of
// every active world, the replay records, the after-physics hook, the rigs, the network update
// stamps, the impacts, the rigs' step end. 0.
int qv_Dyn_StepWorld(uint32_t tickMs, int64_t periodMs);
void qv_DynWorld_RunPhysics();
// One world's physics frame, active or not: the world gets its face store when it has none, and a
// world with bodies runs the frame with the dynamics' hooks, inside-physics set meanwhile.
void qv_DynWorld_RunPhysicsOf(qvDynWorld* world);
// The number of the physics step running or last run (one for every pass over the worlds, or
// for a world stepped on its own); breakables tell a contact's steps apart by it.
uint32_t qv_Dyn_PhysicsStepNumber();
void qv_DynWorld_UpdateObjects(int64_t periodMs);

// ---- Worlds ------------------------------------------------------------------------------------

// A new world at the head of the world list (inactive, its own physics workspace); null without
// memory.
qvDynWorld* qv_DynWorld_Create();
// Empties the world, unlists it and frees it.
void qv_DynWorld_Destroy(qvDynWorld* world);
// Empties, unlists and frees the default world; 0. The global keeps naming the freed record
// until the next start-up (nothing reads it in between).
int qv_DynWorld_DestroyDefault();
qvDynWorld* qv_DynWorld_Default();
qvDynWorld* qv_DynWorld_First();
// For every object of every active world and, recursively, its jointed children: fn(lump, value)
// when mask is 0 or the object's activity flags share a bit with it.
void qv_DynWorld_ForEachObject(void (*fn)(QV::Lump* lump, void* value), uint32_t mask, void* value);

// ---- The network session's share ---------------------------------------------------------------

// What the world step and the clock call-backs need of a network session; the network layer
// installs them. Without them the session state is 0 and nothing of the session runs.
struct qvDynNetHooks {
    int (*sessionState)() = nullptr;                // 3: in a session
    uint8_t (*dynamicsOptions)() = nullptr;         // bit 0: stamp the objects' update times
    void (*storeStates)(uint32_t tickMs) = nullptr; // the object states of the tick into the history
    bool (*applyStates)(uint32_t tickMs) = nullptr; // the states held for the tick; false when none
    void (*recordOwnInputs)(uint32_t tickMs) = nullptr;
    bool (*sendDueStates)() = nullptr; // true when states went out
    void (*applyFix)() = nullptr;
    void (*flush)(int channel) = nullptr;
    int (*missedTicks)() = nullptr;             // ticks to re-simulate, at most 26
    bool (*newestTime)(uint32_t& ms) = nullptr; // the newest time in the state history
    void (*freeRecordedStates)() = nullptr;     // shut-down
};
void qv_Dyn_SetNetHooks(const qvDynNetHooks* hooks); // null: none
int qv_Dyn_SessionState();

// ---- Named weakness call-backs -----------------------------------------------------------------

// Registered as "ConstraintTorqueWeaknessCallBack" and "BreakJoint"; the limit-weakness machinery
// calls them with the lumps of the two bodies. 9 for a protected lump, else 11.
int qv_Dyn_TorqueWeaknessCallBack(const void* lump, const void* partner, qvPhysLimit* limit, float strength,
                                  float impulse, qvPhysLimitContext* context);
int qv_Dyn_BreakJointCallBack(const void* lump, const void* partner, qvPhysLimit* limit, float strength,
                              float impulse, qvPhysLimitContext* context);

// ---- Scenes ------------------------------------------------------------------------------------

// The scene reader's collision-tree hook (installed at start-up): reads one stored octree for the
// lump and attaches it, so that it goes with its lump, with a log line naming the lump, its models
// and faces. A refused tree fails the stream (null, a log line naming the lump and why).
void* qv_Dyn_ReadSceneCollisionTree(qvSceneStream& stream, int variant, QV::Lump* lump);
// What the start-up installs for scenes: the collision-tree reader above and the lump hooks that
// release a lump's tree and test rays against it. Also for a program part that loads scenes
// without the rest of the dynamics (the board's tests); installing again changes nothing.
void qv_Dyn_InstallSceneReaders();
