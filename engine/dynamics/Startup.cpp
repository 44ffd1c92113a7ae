/*
 * Starts the dynamics, advances them in 40 ms steps and takes them down again. The fixed-step
 * clock task calls qv_Dyn_BeforeTicks, qv_Dyn_Tick for each due step and qv_Dyn_AfterTicks; the
 * tick goes through qv_Dyn_StepWorld, which runs forces, springs, hooks and rigs, then the physics
 * frame, then recording and impacts. One DynState holds the clock, the list of worlds, the physics
 * and network hooks and the replay channels. While the action replay plays back, the ticks do not
 * step the worlds, and the channel call-backs set clock, extrapolation and zone state from records
 * instead. Start-up must come before any stepping, because it makes the pools, the default world
 * and the clock task.
 */
#include "engine/dynamics/Startup.h"

#include "engine/dynamics/Accessories.h"
#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/Breakables.h"
#include "engine/dynamics/ClassFactory.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/DynReplay.h"
#include "engine/dynamics/DynRig.h"
#include "engine/dynamics/DynScript.h"
#include "engine/dynamics/EngineSoundAttachment.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Impacts.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/Pools.h"
#include "engine/dynamics/Springs.h"
#include "engine/dynamics/Weakness.h"
#include "engine/dynamics/Zones.h"
#include "engine/maths/Bounds.h"
#include "engine/physics/PhysMaterial.h"
#include "engine/physics/PhysMemory.h"
#include "engine/physics/PhysWorld.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/physics/ShapeLabel.h"
#include "engine/scene/CntFile.h"
#include "engine/scene/Lump.h"
#include "engine/scene/SceneStream.h"
#include "engine/system/ActionReplay.h"
#include "engine/system/Clock.h"
#include "engine/system/Engine.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"
#include "engine/system/NameRegistry.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The step length of qv_Dyn_TickPeriod in seconds; the extrapolation may not exceed it.
constexpr float kStepSeconds = 0.04f;
// A bit of a body's activity word, not of its flags word as kCarBody is.
constexpr uint32_t kExtrapolationFlag = 0x4000;
constexpr uint32_t kCarBody = 0x1000000;
// The occasions of the frame and the step (plain trigger types).
enum : int {
    // Also the occasion for which qv_Dyn_TorqueWeaknessCallBack queues the restoring of a weakened
    // joint.
    kStepStart = 1,
    kBeforePhysics = 2,
    kAfterPhysics = 3,
    kIdleFrame = 4,
    kFrameStart = 8,
    kFrameEnd = 9,
};

struct DynState {
    bool started = false;
    uint32_t clockMs = 0;
    float clockSeconds = 0;
    uint32_t lastTickMs = 0;
    // Moved by qv_Dyn_Tick in session state 3; the states stored by the catch-up in
    // qv_Dyn_BeforeTicks or by an idle frame leave it alone.
    uint32_t lastStoredMs = 0;
    float extrapolation = 0;
    qvFixedStepTask* task = nullptr;
    qvDynWorld* worlds = nullptr;
    qvDynWorld* defaultWorld = nullptr;
    qvPhysHooks hooks;
    void (*stepHook)() = nullptr;
    qvDynNetHooks net;
    bool insidePhysics = false;
    // The replay channels: none while the action replay is off.
    qvReplayChannel* mechanics = nullptr;
    qvReplayChannel* frame = nullptr;
    qvReplayChannel* water[4] = {};
    qvReplayChannel* makeGlobal = nullptr;
};

DynState& S()
{
    // Built on first use, so a hook setter called from another file's static initialiser already
    // finds it constructed.
    static DynState s;
    return s;
}

PhysicsCar* g_carList = nullptr;

bool PlayingBack() { return qv_ActionReplay_IsPlayingBack(); }

void StoreAndApply(uint32_t ms)
{
    // Storing comes before applying, both for the same time, so what is applied can take in what
    // was just stored. Either hook may be unset.
    const qvDynNetHooks& n = S().net;
    if (n.storeStates) n.storeStates(ms);
    if (n.applyStates) n.applyStates(ms);
}

// ---- Replay channel call-backs ----------------------------------------------------------------

void ApplyMechanics(const void* record, float, void*)
{
    float v = 0;
    // Copied out bytewise, since a record in the replay's store need not be aligned for a float.
    std::memcpy(&v, record, sizeof v);
    S().extrapolation = v < 40.0f ? v : 40.0f;
    // During playback qv_Dyn_AfterTicks returns before its MarkExtrapolated walk, so the new
    // extrapolation is announced here, for the whole object class at once.
    qv_DynClass_NotifyDependents(qv_DynCtrl_Class(QV_DYN_CLASS_OBJECTS), QV_DYN_ATTR_PHYSICS_MATRIX);
}

void ApplyFrame(const void* record, float, void*)
{
    uint32_t ms = 0;
    std::memcpy(&ms, record, sizeof ms);
    // Written directly rather than through qv_Dyn_SetTime, so playback neither rounds the time nor
    // moves the clock task's next due time.
    S().clockMs = ms;
    S().clockSeconds = float(ms) * 0.001f;
    // No world step runs in playback, so the rigs get their start of tick from here.
    qvDynRig::TickStartAll();
}

void ApplyMakeGlobal(const void* record, float weight, void* object)
{
    auto* lump = static_cast<QV::Lump*>(object);
    if (!lump) return;
    const bool global = (*static_cast<const uint8_t*>(record) & 1) != 0;
    // The record holds the new state and the sign of the weight gives the direction. Bit 1 with
    // weight 1 makes the lump absolute; the same record with weight -1 undoes it and makes the
    // lump relative; bit 0 with weight -1 makes it absolute again.
    if (global == (weight > 0)) qv_Lump_SetAbsolute(lump);
    else qv_Lump_SetRelative(lump);
}

// The water channels carry a body's zone plane (normal, offset); the object of an event is the
// body's lump. The in-zone word is the last word of the body's face cache.
qvPhysicsObject* WaterBody(void* object) { return object ? qv_DynLump_Physics(static_cast<QV::Lump*>(object)) : nullptr; }

void SetInZone(qvPhysicsObject* body, int32_t inZone)
{
    // A body without a face cache has nowhere to keep the word, and the call does nothing.
    if (body->faceCache) body->faceCache->specialEnd = inZone;
}

qvPlane PlaneOf(const void* record)
{
    qvPlane p{};
    // A null record gives the zero plane.
    if (record) std::memcpy(&p, record, sizeof p);
    return p;
}

void ApplyWaterEntered(const void* record, float, void* object)
{
    qvPhysicsObject* body = WaterBody(object);
    if (!body || !record) return;
    body->supportPlane = PlaneOf(record);
    body->hasSupportPlane = 1;
    // A body that is already in the zone list has a back link; linking it a second time would
    // corrupt the list.
    if (!body->zoneListBack) qv_DynObject_LinkZone(body);
    SetInZone(body, 1);
}

void ApplyWaterOut(const void*, float, void* object)
{
    // Clears just the in-zone word: the body stays in the zone list and keeps its plane.
    // ApplyWaterLeft does the full removal.
    if (qvPhysicsObject* body = WaterBody(object)) SetInZone(body, 0);
}

void ApplyWaterMoved(const void* record, float sign, void* object)
{
    qvPhysicsObject* body = WaterBody(object);
    if (!body || !record) return;
    const qvPlane d = PlaneOf(record);
    // The record is a difference made by qv_Dyn_RecordZonePlane, so it can be run both ways. If
    // the offset went from 2 to 5 the record holds 3: forwards 2 + 3 = 5, backwards 5 - 3 = 2.
    const float k = sign < 0 ? -1.0f : 1.0f;
    qvPlane& p = body->supportPlane;
    p.n = qvV3{p.n.x + k * d.n.x, p.n.y + k * d.n.y, p.n.z + k * d.n.z};
    p.d += k * d.d;
}

void ApplyWaterLeft(const void*, float, void* object)
{
    qvPhysicsObject* body = WaterBody(object);
    if (!body) return;
    SetInZone(body, 0);
    body->submergedFraction = 0;
    // With this byte clear, the next qv_Dyn_RecordZonePlane records a full plane as an entry
    // instead of a difference from a plane that no longer holds.
    body->hasSupportPlane = 0; // the zone byte
    body->alternateEnvironment = nullptr;
    qv_DynObject_UnlinkZone(body);
}

// The pair call-backs undo an event: they take its record, the first of the two they are given.
const void* PairRecord(const void* before, const void* after) { return before ? before : after; }
// Undoing an entry needs no plane, so the records are ignored.
void PairWaterEntered(const void*, const void*, float, void* object) { ApplyWaterOut(nullptr, 0, object); }
void PairWaterOut(const void* before, const void* after, float w, void* object)
{
    // Undoing an exit needs the plane back, which the record carries; with both records null
    // ApplyWaterEntered leaves the body as it is. This also serves as the undo of the "left"
    // channel, where the body must be linked into the zone list again.
    ApplyWaterEntered(PairRecord(before, after), w, object);
}
void PairWaterMoved(const void* before, const void* after, float, void* object)
{
    ApplyWaterMoved(PairRecord(before, after), -1.0f, object);
}

// ---- The walks --------------------------------------------------------------------------------

void ForEachInTree(QV::Lump* lump, void (*fn)(QV::Lump*, void*), uint32_t mask, void* value)
{
    // Siblings are walked by the loop and children by recursion, so the stack grows with the depth
    // of the tree and not with the number of bodies. The links are in the bodies, so a lump
    // without one ends its sibling chain.
    while (lump) {
        qvPhysicsObject* body = qv_DynLump_Physics(lump);
        // Read before fn runs, so fn may relink the lump. The body itself must outlive fn, because
        // its first child is read afterwards.
        QV::Lump* next = body ? body->nextLump : nullptr;
        if (body && (mask == 0 || (body->activity & mask) != 0)) fn(lump, value);
        if (body) ForEachInTree(body->firstChildLump, fn, mask, value);
        lump = next;
    }
}

void MarkExtrapolated(QV::Lump* lump, void*)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    // The walk is started with mask 0, so the bodies that do not extrapolate are sorted out here.
    if (!body || !(body->activity & kExtrapolationFlag)) return;
    if (qvDynRef* ref = qv_DynLump_Ref(lump)) qv_DynElement_NotifyDependents(ref, QV_DYN_ATTR_PHYSICS_MATRIX);
}

void RecordMatrix(QV::Lump* lump, void*)
{
    qvDynRef* ref = qv_DynLump_Ref(lump);
    if (ref && ref->element && (ref->element->flags & QV_DYN_ELEMENT_RECORDED)) qv_DynElement_RecordAttribute(ref, QV_DYN_ATTR_PHYSICS_MATRIX);
}

// The network's update stamp: a body in a contact group with others takes the step's time (a
// body alone in its ring heads its own group and keeps its stamp).
void StampUpdate(QV::Lump* lump, void*)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (body && body->nextInRing != body) body->lastUpdateMs = S().clockMs;
}

// The frame works on the body's current placement (start) and writes the lump's matrix; the
// dynamics read and set the same placement as the physics-matrix attribute. The frame takes the
// attribute's value as its start and hands its result back, for every body of the list and its
// jointed parts.
void PlacementIntoFrame(qvPhysicsObject* o)
{
    o->start = o->physicsMatrix;
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) PlacementIntoFrame(c);
}

void PlacementFromFrame(qvPhysicsObject* o)
{
    o->physicsMatrix = o->start;
    for (qvPhysicsObject* c = o->firstChild; c; c = c->nextSibling) PlacementFromFrame(c);
}

void RemoveFrom(QV::Lump* lump)
{
    // Children first, then the following siblings, then the lump itself.
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return;
    // Both links are in the body, so they are followed before qv_DynWorld_RemoveObject is called
    // for this lump. The recursion goes one level deeper for each following sibling as well as for
    // each generation.
    if (body->firstChildLump) RemoveFrom(body->firstChildLump);
    if (body->nextLump) RemoveFrom(body->nextLump);
    qv_DynWorld_RemoveObject(lump);
}

// ---- Start-up steps --------------------------------------------------------------------------

int Fail(int code)
{
    // Stores the code and hands it back, so a failing step can report and leave in one statement.
    qv_SetLastError(code);
    return code;
}

std::unique_ptr<qvClassRegistry> g_registry;
std::unique_ptr<qvInstanceLibrary> g_library;

int StartClasses(const qvStartupSettings&)
{
    // An instance that already exists stays with its owner; g_registry and g_library then remain
    // empty and StopClasses frees nothing of it.
    if (!qvClassRegistry::Instance()) g_registry = std::make_unique<qvClassRegistry>();
    if (!qvInstanceLibrary::Instance()) g_library = std::make_unique<qvInstanceLibrary>();
    return 0;
}

void StopClasses()
{
    // The reverse of the order of creation: the library goes while the registry still exists.
    g_library.reset();
    g_registry.reset();
}

int StartDynamics(const qvStartupSettings& settings)
{
    // Skipping counts as success. StopDynamics later sees that the dynamics never started and does
    // nothing.
    if (settings.skipDynamics) return 0;
    const int code = qv_Dyn_Startup();
    if (code == 0) qv_ScriptLog_Printf("Dynamics started");
    return code;
}

void StopDynamics()
{
    if (!qv_Dyn_Started()) return;
    const int code = qv_Dyn_Shutdown();
    if (code) qv_ScriptLog_Printf("Dynamics shut-down stopped with error %d", code);
    else qv_ScriptLog_Printf("Dynamics stopped");
}

} // namespace

void* qv_Dyn_ReadSceneCollisionTree(qvSceneStream& stream, int variant, QV::Lump* lump)
{
    std::string why;
    qvCollisionOctree* octree = qv_CollisionOctree_Read(stream, variant, lump, &why);
    if (!octree) {
        qv_ScriptLog_Printf("Collision tree of lump %s refused: %s", lump && lump->name ? lump->name : "(unnamed)",
                            why.c_str());
        // The null result alone would not tell a refused tree from other cases, so the refusal is
        // also marked on the stream, with the reason in the log.
        stream.failed = true;
        return nullptr;
    }
    qv_CollisionOctree_Attach(lump, octree);
    size_t faces = 0;
    for (const qvCollisionOctreeEntry& entry : octree->entries) faces += entry.faceCount;
    qv_ScriptLog_Printf("Collision tree of lump %s read: %zu models, %zu faces", lump && lump->name ? lump->name : "(unnamed)",
                        octree->entries.size(), faces);
    return octree;
}

void qv_Dyn_InstallSceneReaders()
{
    qv_CollisionOctree_InstallLumpHooks();
    qv_Scene_SetCollisionTreeReader(qv_Dyn_ReadSceneCollisionTree);
}

// ---- Start-up and shut-down ----------------------------------------------------------------------

int64_t qv_Dyn_TickPeriod() { return int64_t(40.0001f); }

qvPhysHooks& qv_Dyn_PhysHooks() { return S().hooks; }
void qv_Dyn_SetStepHook(void (*hook)()) { S().stepHook = hook; }
qvFixedStepTask* qv_Dyn_ClockTask() { return S().task; }
qvReplayChannel* qv_Dyn_MakeGlobalChannel() { return S().makeGlobal; }
// 0 is entered, 1 out, 2 moved, 3 left; an index outside this range gives null.
qvReplayChannel* qv_Dyn_WaterChannel(int which) { return which >= 0 && which < 4 ? S().water[which] : nullptr; }

void qv_Dyn_RecordZonePlane(qvPhysicsObject* body, const qvPlane& plane)
{
    DynState& s = S();
    if (!body || !body->lump) return;
    // Must be called before the body's supportPlane is overwritten: a body without a plane gets an
    // entry record with the full plane, one with a plane gets the difference from the old one. The
    // body's lump is the event's object, so a body without a lump records nothing.
    if (!body->hasSupportPlane) {
        if (s.water[0]) qv_ActionReplay_Record(s.water[0], body->lump, &plane);
        return;
    }
    const qvPlane& was = body->supportPlane;
    const qvPlane change{{plane.n.x - was.n.x, plane.n.y - was.n.y, plane.n.z - was.n.z}, plane.d - was.d};
    if (s.water[2]) qv_ActionReplay_Record(s.water[2], body->lump, &change);
}
bool qv_Dyn_Started() { return S().started; }

PhysicsCar*& qv_CarList_HeadSlot() { return g_carList; }
namespace {
void (*g_classHook)(qvClassRegistry& registry) = nullptr;
}
// Takes effect at the next qv_Dyn_Startup, which calls the hook once if there is a class registry;
// setting it later does not register anything by itself.
void qv_Dyn_SetClassRegistrationHook(void (*hook)(qvClassRegistry& registry)) { g_classHook = hook; }
int qv_CarList_Clear()
{
    g_carList = nullptr;
    return 0;
}

// The hooks are copied, so the caller's struct need not live on; null clears them all.
void qv_Dyn_SetNetHooks(const qvDynNetHooks* hooks) { S().net = hooks ? *hooks : qvDynNetHooks{}; }
// Without a network the state is 0. State 3 is the one that turns on the storing, applying and
// catching up of states here.
int qv_Dyn_SessionState() { return S().net.sessionState ? S().net.sessionState() : 0; }

void qv_Dyn_RegisterClockAndChannels()
{
    DynState& s = S();
    qvFixedStepCallbacks callbacks;
    callbacks.step = qv_Dyn_Tick;
    callbacks.before = qv_Dyn_BeforeTicks;
    callbacks.after = qv_Dyn_AfterTicks;
    callbacks.lag = qv_Dyn_IsLagging;
    s.task = qv_Clock_AddFixedStepTask(qv_Dyn_TickPeriod(), callbacks);
    s.mechanics = qv_ActionReplay_RegisterChannel("MECHANICS", 4, nullptr, ApplyMechanics, 2, 3, nullptr);
    s.frame = qv_ActionReplay_RegisterChannel("Dynamics Frame", 4, nullptr, ApplyFrame, 2, 3, nullptr);
    // The four channels share one name and are told apart by their place in the array. A record is
    // 16 bytes, one qvPlane of four floats; the clock and extrapolation channels above carry 4
    // bytes.
    s.water[0] = qv_ActionReplay_RegisterChannel("DynamicsWater", 16, nullptr, ApplyWaterEntered, 0, 5, PairWaterEntered);
    s.water[1] = qv_ActionReplay_RegisterChannel("DynamicsWater", 16, nullptr, ApplyWaterOut, 0, 5, PairWaterOut);
    s.water[2] = qv_ActionReplay_RegisterChannel("DynamicsWater", 16, nullptr, ApplyWaterMoved, 0, 5, PairWaterMoved);
    s.water[3] = qv_ActionReplay_RegisterChannel("DynamicsWater", 16, nullptr, ApplyWaterLeft, 0, 5, PairWaterOut);
}

int qv_Dyn_RegisterFrameTasks()
{
    DynState& s = S();
    // The step, contact report and impact table hooks are cleared here, so they have to be set
    // after start-up; one set before it is lost.
    s.stepHook = nullptr;
    qv_Dyn_SetContactReportHook(nullptr);
    qv_Dyn_SetImpactTableHook(nullptr);
    s.defaultWorld = qv_DynWorld_Create();
    if (!s.defaultWorld) return Fail(QV_ERR_NO_MEMORY); // the world is used below
    s.defaultWorld->active = true;
    qv_Dyn_RegisterClockAndChannels();
    s.makeGlobal = qv_ActionReplay_RegisterChannel("MAKE_MATRIX_GLOBAL", 1, nullptr, ApplyMakeGlobal, 0, 1, nullptr);
    // Emptied first, so nothing a previous run put into the table remains when the dynamics fill
    // in their own entries.
    s.hooks = qvPhysHooks{};
    qv_DynObject_FillPhysHooks(s.hooks, nullptr);
    return 0;
}

int qv_Dyn_Startup()
{
    DynState& s = S();
    // A second start without a shut-down is an error, not a quiet success, and leaves the running
    // state untouched.
    if (s.started) return Fail(QV_ERR_INVALID_PARAM);
    // A new run's clock starts afresh: nothing of the run before (its last tick, its last stored
    // states) is taken for this one's.
    s.clockMs = 0;
    s.clockSeconds = 0;
    s.lastTickMs = 0;
    s.lastStoredMs = 0;
    s.extrapolation = 0;
    // The scene's lumps carry the bodies: their layout is known before the controller registers
    // the attribute paths through it.
    qv_DynObject_UseSceneLumps();
    qv_PhysMemory_Create(); // its result is not tested
    if (const int r = qv_DynCtrl_CreatePools()) return Fail(r);
    if (const int r = qv_DynCtrl_Start()) return Fail(r);
    if (const int r = qv_Dyn_RegisterFrameTasks()) return Fail(r);
    if (const int r = qv_DynForce_CreatePools()) return Fail(r);
    if (const int r = qv_Zone_Startup()) return Fail(r);
    if (const int r = qv_Env_Startup()) return Fail(r);
    if (const int r = qv_DynLink_CreatePools()) return Fail(r);
    if (const int r = qv_DynBehaviours_Register()) return Fail(r);
    qv_PhysMaterial_CreateDefaults();
    if (const int r = qv_DynPool_Startup()) return Fail(r);
    qv_CarList_Clear();
    // The registry keeps one general function type, so whoever looks up a name must cast the
    // pointer back to the real signature before calling it.
    if (const int r = qv_NameRegistry_Add(reinterpret_cast<qvNamedFunction>(qv_Dyn_TorqueWeaknessCallBack),
                                          "ConstraintTorqueWeaknessCallBack"))
        return Fail(r);
    if (const int r = qv_NameRegistry_Add(reinterpret_cast<qvNamedFunction>(qv_Dyn_BreakJointCallBack), "BreakJoint"))
        return Fail(r);
    qv_DynWeakness_Register();
    qv_DynWeakness_SetProtectedTest(qv_DynPool_IsProtected);
    // The steps that can fail are all above this line.
    s.started = true;
    qv_DynScript_Install(); // scripts reach lumps and their bodies through the dynamics
    qv_Dyn_InstallSceneReaders();
    // Without a class registry the dynamics still start; just these named classes are not
    // available.
    if (qvClassRegistry* registry = qvClassRegistry::Instance()) {
        registry->Register<qvDynBreakableReplace>("qvDynBreakableReplace");
        registry->Register<qvDynBreakableDisappear>("qvDynBreakableDisappear");
        if (g_classHook) g_classHook(*registry); // the vehicles' wheels, effects and wheels attachment
        registry->Register<qvDynEngineSoundAttachment>("DynamicsEngineSound");
    }
    return 0;
}

int qv_Dyn_Shutdown()
{
    DynState& s = S();
    // Nothing to take down, so a repeated call reports success.
    if (!s.started) return 0;
    qv_DynBehaviours_Release();
    qv_DynPool_Shutdown();
    qv_DynAccessory_Shutdown();
    // The default world is emptied and freed while the link, force and spring pools still exist;
    // they are destroyed further down.
    qv_DynWorld_DestroyDefault();
    qv_Clock_StopDynamicsTask(s.task);
    // qv_Dyn_SetTime tests this pointer before it writes the next due time, so it must not keep
    // naming the stopped task.
    s.task = nullptr;
    qv_DynLink_DestroyPools();
    qv_DynForce_DestroyPools();
    if (const int r = qv_Env_Shutdown()) return Fail(r);
    qv_Zone_Shutdown();
    qv_PhysMaterial_RemoveAll();
    qv_DynSpring_Shutdown();
    qv_DynCollision_FreeFaceStore();
    if (const int r = qv_DynCtrl_ShutDown()) return Fail(r);
    if (s.net.freeRecordedStates) s.net.freeRecordedStates();
    qv_DynList_DestroyPool();
    qv_ShapeLabel_Shutdown();
    qv_DynWeakness_Release();
    qv_DynWeakness_SetProtectedTest(nullptr);
    qv_NameRegistry_FreeAll();
    qv_Scene_SetCollisionTreeReader(nullptr);
    qv_DynScript_Uninstall();
    qv_DynObject_ForgetSceneLumps();
    s.started = false;
    // Comes last, as the counterpart of qv_PhysMemory_Create near the top of start-up, once the
    // stores above have been given up.
    qv_PhysMemory_Destroy();
    return 0;
}

bool qv_Dyn_RegisterEngineHooks()
{
    static std::atomic<bool> registered{false};
    // exchange returns the old value, so the first caller registers and later ones return at once,
    // even when called from several threads.
    if (registered.exchange(true)) return true;
    const bool classes = qv_Engine_AddSubsystem(QV_ENGINE_ORDER_CLASSES, "classes", StartClasses, StopClasses) != 0;
    // The stored result stands on the right of the &&, so the dynamics are registered even when
    // registering the classes failed.
    return qv_Engine_AddSubsystem(QV_ENGINE_ORDER_DYNAMICS, "dynamics", StartDynamics, StopDynamics) != 0 && classes;
}

// ---- The clock -------------------------------------------------------------------------------------

uint32_t qv_Dyn_SetTime(uint32_t ms)
{
    DynState& s = S();
    const uint32_t period = uint32_t(qv_Dyn_TickPeriod());
    // Rounds up to a whole step: 80 stays 80 (119 / 40 = 2), while 81 becomes 120 (120 / 40 = 3).
    s.clockMs = (ms + period - 1) / period * period;
    // Keeps the clock task's due time in line with the dynamics clock.
    if (s.task) s.task->nextDueMs = s.clockMs;
    s.clockSeconds = float(s.clockMs) * 0.001f;
    return s.clockMs;
}

uint32_t qv_Dyn_GetTimeMs() { return S().clockMs; }
float qv_Dyn_GetTimeSeconds() { return S().clockSeconds; }
uint32_t qv_Dyn_LastTickMs() { return S().lastTickMs; }
uint32_t qv_Dyn_LastStoredTickMs() { return S().lastStoredMs; }
float qv_Dyn_ExtrapolationTime() { return S().extrapolation; }
void qv_Dyn_SetExtrapolationTime(float seconds) { S().extrapolation = seconds; }

bool qv_Dyn_IsLagging(int64_t dueMs, int64_t nowMs, int64_t)
{
    const int64_t lag = nowMs - dueMs;
    // The limits themselves do not count: a lag of exactly 500 ms, or 1500 ms in session state 3,
    // is still no lag.
    return qv_Dyn_SessionState() == 3 ? lag > 1500 : lag > 500;
}

void qv_Dyn_BeforeTicks(int64_t periodMs, int64_t dueMs, int)
{
    DynState& s = S();
    if (PlayingBack()) return;
    qv_DynHook_Run(kFrameStart);
    qvDynRig::NetworkPreStepAll();
    if (qv_Dyn_SessionState() != 3) return;
    const qvDynNetHooks& n = s.net;
    const uint32_t d = s.clockMs;
    const uint32_t due = uint32_t(dueMs);
    if (n.recordOwnInputs) n.recordOwnInputs(due);
    if (n.sendDueStates && n.sendDueStates()) {
        if (n.applyFix) n.applyFix();
        if (n.flush) n.flush(255);
    }
    // Stepping again from older states is done just when the clock already stands at the due time;
    // otherwise the states are stored and applied for the due time and the normal ticks go on from
    // there.
    if (d != due) {
        StoreAndApply(due);
        return;
    }
    const int missed = n.missedTicks ? n.missedTicks() : 0;
    if (missed <= 0) return;
    int first = -1;
    // Looks for the oldest missed tick that has states to start from, going back 26 ticks at the
    // most. With 3 missed, k runs 2, 1, 0 and asks for the states at due-120, due-80 and due-40.
    // If due-80 is the first to be found, first is 1 and the ticks due-40 and due are run again.
    // If none is found, first stays -1 and no step is repeated.
    for (int k = (missed > 26 ? 26 : missed) - 1; k >= 0; --k) {
        const uint32_t t = due - uint32_t(k) * 40u;
        if (n.applyStates && n.applyStates(t - 40u)) {
            first = k;
            break;
        }
    }
    if (s.defaultWorld)
        for (QV::Lump* l = s.defaultWorld->firstLump; l;) {
            qvPhysicsObject* body = qv_DynLump_Physics(l);
            if (!body) break;
            if ((body->flags & kCarBody) && body->workspace) {
                // The lump matrix and the workspace's cache are set from physicsMatrix, so the
                // repeated steps start from one agreed placement for each car body.
                l->matrix = body->physicsMatrix;
                qv_Phys_PlaceWorldCache(*body->workspace, body);
            }
            l = body->nextLump;
        }
    for (int k = first; k >= 0; --k) {
        const uint32_t tick = due - uint32_t(k) * 40u;
        // A repeated step must not leave this hook changed for the ordinary ticks that follow, so
        // it is put back after each one.
        const auto saved = s.hooks.contactsSolved;
        // Calls the step directly and not qv_Dyn_Tick, so repeated ticks add no frame record and
        // do not move lastTickMs. The last pass has k = 0, which brings the clock back to the due
        // time.
        qv_Dyn_StepWorld(tick, periodMs);
        s.hooks.contactsSolved = saved;
        StoreAndApply(tick);
    }
}

bool qv_Dyn_Tick(int64_t periodMs, int64_t tickMs)
{
    DynState& s = S();
    // Playback reports the tick as done without stepping; the clock comes from ApplyFrame.
    if (PlayingBack()) return true;
    const uint32_t tick = uint32_t(tickMs);
    // Recorded before the step, so the time precedes the matrices recorded during that step.
    if (s.frame) qv_ActionReplay_Record(s.frame, nullptr, &tick);
    qv_Dyn_StepWorld(tick, periodMs);
    if (qv_Dyn_SessionState() == 3) {
        StoreAndApply(tick);
        s.lastStoredMs = tick;
    }
    s.lastTickMs = tick;
    return true;
}

void qv_Dyn_AfterTicks(int64_t aheadMs, int noTickRan, int stepLimitReached)
{
    DynState& s = S();
    if (stepLimitReached) (void)qv_Time_Milliseconds();
    if (PlayingBack()) {
        qvDynRig::FrameUpdateAll();
        return;
    }
    // The part of a step the frame is ahead of the last tick: 15 ms gives 0.015, and 40 ms or more
    // gives 0, not a full step.
    float e = aheadMs < 40 ? float(aheadMs) * 0.001f : 0.0f;
    if (kStepSeconds < e) e = 0;
    s.extrapolation = e;
    // The new extrapolation is already stored at this point, so whatever is worked out again from
    // the marked matrices finds the current value.
    qv_DynWorld_ForEachObject(MarkExtrapolated, 0, nullptr);
    for (qvDynWorld* w = s.worlds; w; w = w->next)
        if (w->active) qv_ZoneContact_UpdateWorld(w);
    if (noTickRan) qv_DynHook_Run(kIdleFrame);
    qvDynRig::FrameUpdateAll(); // the rigs' sounds and wheels follow the frame's placements
    qv_DynHook_Run(kFrameEnd);
    if (noTickRan && qv_Dyn_SessionState() == 3) {
        uint32_t newest = 0;
        const bool has = s.net.newestTime && s.net.newestTime(newest);
        // An idle frame in a network session stores and applies again unless the newest states
        // already carry the current time. Without a newestTime hook it always does so.
        if (!has || newest != s.clockMs) StoreAndApply(s.clockMs);
    }
    qv_DynPool_Sweep();
    // Read back by ApplyMechanics in playback.
    if (s.mechanics) qv_ActionReplay_Record(s.mechanics, nullptr, &s.extrapolation);
}

// ---- The world step -----------------------------------------------------------------------------

void qv_DynWorld_UpdateObjects(int64_t periodMs)
{
    const float dt = float(periodMs) * 0.001f;
    for (qvDynWorld* w = S().worlds; w; w = w->next) {
        if (!w->active) continue;
        for (QV::Lump* l = w->firstLump; l;) {
            qvPhysicsObject* body = qv_DynLump_Physics(l);
            if (!body) break;
            // Read first, because the force update may take the lump out of the list.
            QV::Lump* next = body->nextLump;
            // The low three bits are passed on as the first argument, while 0x10000 just gets the
            // body in: activity 0x10002 calls with 2, and 0x10000 alone still calls, with 0. The
            // loop visits the world's top-level lumps and does not go down to their children.
            if (body->activity & 0x10007) qv_DynForce_Update(body->activity & 7, l, dt);
            l = next;
        }
    }
}

namespace {

uint32_t g_physicsStep = 0;
// Set while all worlds are stepped together, so that they share one step number; a world run on
// its own through qv_DynWorld_RunPhysicsOf takes a new number.
bool g_steppingAll = false;

} // namespace

uint32_t qv_Dyn_PhysicsStepNumber() { return g_physicsStep; }

void qv_DynWorld_RunPhysicsOf(qvDynWorld* w)
{
    if (!w) return;
    if (!g_steppingAll) ++g_physicsStep;
    DynState& s = S();
    if (!w->faceStore) qv_DynCollision_GiveWorldFaceStore(w);
    if (!w->physics) return;
    for (qvPhysicsObject* o = w->physics; o; o = o->next) PlacementIntoFrame(o);
    s.insidePhysics = true;
    qv_Phys_Frame(&w->physics, &s.hooks);
    s.insidePhysics = false;
    // The list is read again from its head, because the frame was given the head's address and may
    // have changed it.
    for (qvPhysicsObject* o = w->physics; o; o = o->next) PlacementFromFrame(o);
}

void qv_DynWorld_RunPhysics()
{
    ++g_physicsStep;
    g_steppingAll = true;
    for (qvDynWorld* w = S().worlds; w; w = w->next)
        if (w->active) qv_DynWorld_RunPhysicsOf(w);
    g_steppingAll = false;
}

int qv_Dyn_StepWorld(uint32_t tickMs, int64_t periodMs)
{
    DynState& s = S();
    qv_Dyn_SetTime(tickMs);
    // The clock is set before this, so hooks, zones and springs work at the new tick's time.
    qv_DynHook_Run(kStepStart);
    qv_Zone_StepUpdate(s.clockSeconds);
    qv_DynWorld_UpdateObjects(periodMs);
    // Springs come after the bodies' own forces and before the physics frame, which has to find
    // their effect in place. The period is turned into seconds: 40 ms gives 0.04.
    qv_DynSpring_Evaluate(float(periodMs) * 0.001f);
    if (s.stepHook) s.stepHook();
    qv_DynHook_Run(kBeforePhysics);
    qvDynRig::StepBeforePhysicsAll();
    qv_DynAccessory_StepAnimations();
    qv_DynWorld_RunPhysics();
    // Must follow the physics, which copies the frame's results back into the physics matrices;
    // earlier, the records would hold the previous step's placements.
    qv_DynWorld_ForEachObject(RecordMatrix, 0, nullptr);
    qv_DynHook_Run(kAfterPhysics);
    qvDynRig::StepAfterPhysicsAll();
    // Stamping depends on bit 0 of the network's options, and the mask picks bodies by their
    // activity word.
    if (s.net.dynamicsOptions && (s.net.dynamicsOptions() & 1)) qv_DynWorld_ForEachObject(StampUpdate, 0x20000, nullptr);
    qv_Dyn_ProcessImpacts();
    qvDynRig::StepEndAll();
    return 0;
}

// ---- Worlds -------------------------------------------------------------------------------------------

qvDynWorld* qv_DynWorld_Create()
{
    auto* w = new (std::nothrow) qvDynWorld;
    if (!w) return nullptr;
    w->workspace = qv_PhysWorkspace_Create();
    if (!w->workspace) {
        delete w;
        return nullptr;
    }
    DynState& s = S();
    w->next = s.worlds;
    if (s.worlds) s.worlds->prevLink = &w->next;
    // prevLink is the address of the pointer that names this world, either the list head or the
    // previous world's next, so unlinking needs no search and no special case for the first world.
    w->prevLink = &s.worlds;
    s.worlds = w;
    return w;
}

void qv_DynWorld_Destroy(qvDynWorld* w)
{
    if (!w) return;
    // The objects are removed while the workspace still exists; it is freed near the end.
    if (w->firstLump) RemoveFrom(w->firstLump);
    qv_DynWorld_Clear(w);
    if (w->prevLink) {
        *w->prevLink = w->next;
        if (w->next) w->next->prevLink = w->prevLink;
    }
    qv_PhysWorkspace_Destroy(w->workspace);
    delete w;
}

int qv_DynWorld_DestroyDefault()
{
    DynState& s = S();
    if (!s.defaultWorld) return 0;
    qv_DynWorld_Destroy(s.defaultWorld);
    s.defaultWorld = nullptr; // a freed record is never named
    return 0;
}

qvDynWorld* qv_DynWorld_Default() { return S().defaultWorld; }
qvDynWorld* qv_DynWorld_First() { return S().worlds; }

void qv_DynWorld_ForEachObject(void (*fn)(QV::Lump*, void*), uint32_t mask, void* value)
{
    for (qvDynWorld* w = S().worlds; w; w = w->next)
        if (w->active) ForEachInTree(w->firstLump, fn, mask, value);
}

// ---- Named weakness call-backs -----------------------------------------------------------------------

int qv_Dyn_TorqueWeaknessCallBack(const void* lumpIn, const void* partnerIn, qvPhysLimit*, float, float,
                                  qvPhysLimitContext*)
{
    auto* lump = const_cast<QV::Lump*>(static_cast<const QV::Lump*>(lumpIn));
    auto* partner = const_cast<QV::Lump*>(static_cast<const QV::Lump*>(partnerIn));
    // A protected lump keeps its joint, and the solver is told that there is no response.
    if (qv_DynPool_IsProtected(lump)) return QV_PHYS_NO_RESPONSE;
    // The linear count is kept and the other one set to 0, so the joint still holds in place as
    // before. With no joint found, the restore is queued all the same.
    if (qvPhysicsJoint* joint = qv_DynJoint_Find(lump, partner))
        joint->kind = qv_DynJoint_Kind(qv_DynJoint_LinearCount(joint->kind), 0);
    if (qvDynRef* ref = qv_DynLump_Ref(lump); ref && ref->element)
        qv_DynBehaviours_QueueCall(ref, kStepStart, qv_Dyn_WeaknessRestore);
    return QV_PHYS_CHANGED;
}

int qv_Dyn_BreakJointCallBack(const void* lumpIn, const void* partnerIn, qvPhysLimit*, float, float,
                              qvPhysLimitContext*)
{
    auto* lump = const_cast<QV::Lump*>(static_cast<const QV::Lump*>(lumpIn));
    auto* partner = const_cast<QV::Lump*>(static_cast<const QV::Lump*>(partnerIn));
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return QV_PHYS_CHANGED;
    // Three cases: a partner means the joint between two bodies, a borrowed world joint is merely
    // let go, and the body's own world joint is switched off.
    if (partner) {
        qv_DynObject_Unjoint(lump);
        qv_DynPool_NotifyWeakness(lump, partner);
        return QV_PHYS_CHANGED;
    }
    if (body->ownership & QV_DYN_OWN_WORLD_JOINT_BORROWED) {
        // A borrowed joint belongs to another owner, so just the pointer and its ownership bit are
        // dropped; the record is not altered and no break is reported.
        body->jointToWorld = nullptr;
        body->ownership &= ~uint32_t(QV_DYN_OWN_WORLD_JOINT_BORROWED);
        return QV_PHYS_CHANGED;
    }
    if (qvPhysicsJoint* joint = body->jointToWorld) {
        // The joint record stays with the body as kind 0, and its limits are released.
        joint->kind = 0;
        qv_DynJoint_ReleaseLimits(lump, nullptr);
    }
    qv_DynCollision_SetExplicitly(lump, 11, 1); // the override mask's 0x800: stop sinking
    body->stopSinking = 1;
    qv_DynPool_NotifyBreak(lump, nullptr);
    return QV_PHYS_CHANGED;
}
