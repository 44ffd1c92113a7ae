// Environments: small records that scale gravity and drag (air and water are made at start-up)
// and turn into at most three timed actions on a body: gravity as a linear acceleration, linear
// drag as a linear braking and angular drag as an angular braking, queued with no end until the
// environment is applied again or the body leaves. The engine-wide gravity vector lives here too.
// Main thread.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

struct qvDynEnvironment {
    float density = 0;       // kept for the environment's users
    float gravityFactor = 0; // multiplies the gravity vector
    float dragFactor = 0;
    qvDynEnvironment* outer = nullptr; // blended in while a body is only partly inside
    uint32_t reserved1[5] = {};
    uint32_t flags = 0; // kept for the environment's users
    uint32_t reserved2[13] = {};
};

// A zone's environment; its zone (a qvDynZone) names it as its owner.
struct qvDynEnvZone {
    void* zone = nullptr;
    qvDynEnvironment* environment = nullptr;
};

// Start-up: air (gravity 1, drag 1), water (density 1000, gravity 0.2, drag 50, outer air, flags
// 3), the default environment zone (air) and gravity (0, -9.80665, 0). 0, or 14.
int qv_Env_Startup();
int qv_Env_Shutdown();
qvDynEnvironment* qv_Env_Air();
qvDynEnvironment* qv_Env_Water();
qvDynEnvZone* qv_Env_DefaultZone();

// Turns the environment into the lump's body's gravity and drag actions (mode bit 0 gravity, bit 1
// drag), then, when asked, into those of the bodies after it in the physics list and those below
// it. A resting body is left alone with its subtree; a body ignoring environments (option 0x20)
// keeps its actions but the walk goes on. A missing environment changes nothing.
void qv_Env_Apply(QV::Lump* lump, const qvDynEnvironment* environment, int mode, bool spreadToNext,
                  bool spreadToChildren);
// The zone's environment (the body's alternate one without a zone) becomes the body's and is applied.
void qv_Env_SetFromZone(const qvDynEnvZone* zone, QV::Lump* lump);
void qv_Env_InsideCallBack(QV::Lump* lump, const qvDynEnvZone* zone);
// Sets the body's environment from the zone unless the flag is set; a change calls the change hook. 0.
int qv_Env_TransitionCallBack(QV::Lump* lump, const qvDynEnvZone* zone, uint8_t flag);
void qv_Env_BoundaryCallBack(QV::Lump* lump, const void* zone, uint8_t flag);
void qv_Env_SetChangeHook(void (*hook)(QV::Lump* lump, qvDynEnvironment* from, qvDynEnvironment* to));

// Joining: the body takes the default environment (air) with the mode (0 means 3) and kind; kind 2
// joins every body jointed below it as well. Leaving removes the three actions.
void qv_Env_Join(int mode, int kind, QV::Lump* lump);
void qv_Env_JoinTree(QV::Lump* lump, int mode, int kind, bool includeNext);
void qv_Env_Leave(QV::Lump* lump);
int qv_Env_SetMode(QV::Lump* lump, int mode); // 0; 30 without a body
int qv_Env_GetMode(QV::Lump* lump);

float qv_Env_GetGravity(); // minus the vertical component of the gravity vector
int qv_Env_SetGravity(float g);
const qvV3& qv_Env_GravityVector();

qvDynEnvironment* qv_Env_Copy(const qvDynEnvironment* environment); // null without memory
qvDynEnvZone* qv_Env_MakeZone(qvDynEnvironment* environment);
void qv_Env_Free(qvDynEnvironment* environment);
// Frees the environment zone with its zone, first the environment zones below it and after it
// among its siblings (children first): 0, or 221 while zones it cannot free hang below it.
int qv_Env_FreeZone(qvDynEnvZone* zone);
// Calls the change hook, when installed.
void qv_Env_NotifyChange(QV::Lump* lump, qvDynEnvironment* from, qvDynEnvironment* to);
int qv_DynObject_SetSubmergedFraction(qvPhysicsObject* body, float fraction); // 0; 30 without a body
