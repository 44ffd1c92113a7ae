// Script types of the scene handles: "qvLump" (a scene-graph node), "qvDynObject" (the dynamics
// object attached to a lump) and "qvImage" (an image carried between native calls, no methods).
// A value holds only the engine object's pointer; the engine owns the object and the script
// value never frees it.
// The scene graph, the dynamics and the physics are later subsystems: their part in these methods
// goes through the small interface below (qvSceneScriptServices), which they install. Until one is
// installed, lump and dynamics methods that need it raise a script error.
#pragma once

#include "engine/script/LuaValueBoxes.h"

#include <cstdint>

// A force record queued on a dynamics object.
struct qvScriptForce {
    int32_t kind = 0; // 0 force or impulse, 2 force at a point, 3 impulse at a point
    uint8_t flag = 1;
    qvV3 vector{};
    qvV3 point{}; // kinds 2 and 3
};

// What the script methods need of the scene graph, the dynamics and the physics.
class qvSceneScriptServices {
public:
    virtual ~qvSceneScriptServices() = default;
    // The lump's matrix in its parent's space (the storage itself: scripts write through it).
    virtual qvM34* LumpMatrix(QV::Lump* lump) = 0;
    virtual qvDynSimpleObject* LumpDynamics(QV::Lump* lump) = 0;
    // Bounds in the lump's own space; false when it has none.
    virtual bool LumpBounds(QV::Lump* lump, qvV3& min, qvV3& max) = 0;
    // Queues a force record on the object; false (nothing queued) when the force pool is empty.
    virtual bool QueueForce(qvDynSimpleObject* object, const qvScriptForce& force) = 0;

    // The dynamics object's state.
    virtual qvV3& Velocity(qvDynSimpleObject* object) = 0;        // world frame
    virtual qvV3& AngularVelocity(qvDynSimpleObject* object) = 0; // the object's own frame
    virtual const qvM34& WorldMatrix(qvDynSimpleObject* object) = 0;
    // Wakes a sleeping body (re-placing it, or queuing that while the physics step runs).
    virtual void Wake(qvDynSimpleObject* object) = 0;
    // The objects attached below it, depth first (children, then siblings).
    virtual void AttachedObjects(qvDynSimpleObject* object, void (*visit)(qvDynSimpleObject*, void*), void* user) = 0;
};

// Installs the services (null removes them). Process-wide; install before scripts use lumps.
void qv_Lua_SetSceneScriptServices(qvSceneScriptServices* services);
qvSceneScriptServices* qv_Lua_GetSceneScriptServices();

// Registers "qvLump", "qvDynObject" and "qvImage" on the thread's current globals.
void qv_Lua_RegisterSceneTypes(lua_State* L);
