// The body services' start-up record: whether they started and whether they made the link pools
// (which belong to the link layer when somebody else made them first).
#include "engine/dynamics/BodyServices.h"

#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/CollisionParams.h"
#include "engine/dynamics/DynLink.h"
#include "engine/dynamics/Environment.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/Springs.h"
#include "engine/dynamics/Weakness.h"
#include "engine/dynamics/Zones.h"
#include "engine/system/ErrorCodes.h"

namespace {

struct Services {
    bool started = false;
    bool madeLinkPools = false;
};

Services& State()
{
    static Services services;
    return services;
}

} // namespace

int qv_DynBodies_Startup()
{
    Services& s = State();
    if (s.started) return QV_OK;
    if (int code = qv_DynForce_CreatePools()) return code;
    if (int code = qv_Zone_Startup()) return code;
    if (int code = qv_Env_Startup()) return code;
    if (qv_DynLink_PoolLive(0) < 0) {
        if (int code = qv_DynLink_CreatePools()) return code;
        s.madeLinkPools = true;
    }
    if (!qv_DynBehaviours_Registered()) {
        if (int code = qv_DynBehaviours_Register()) return code;
    }
    qv_DynForce_SetMotionLinks(qv_DynBehaviours_Trigger(QV_DYN_TRIGGER_STARTED_MOVING),
                               qv_DynBehaviours_Trigger(QV_DYN_TRIGGER_CAME_TO_REST));
    qv_DynWeakness_Register();
    s.started = true;
    return QV_OK;
}

int qv_DynBodies_Shutdown()
{
    Services& s = State();
    if (!s.started) return QV_OK;
    // The motion links name the trigger types: forgotten before the types go.
    qv_DynForce_SetMotionLinks(nullptr, nullptr);
    qv_DynBehaviours_Release();
    qv_DynSpring_Shutdown();
    if (s.madeLinkPools) qv_DynLink_DestroyPools();
    s.madeLinkPools = false;
    qv_DynForce_DestroyPools();
    qv_Env_Shutdown();
    qv_Zone_Shutdown();
    qv_DynList_DestroyPool();
    qv_DynCollision_FreeFaceStore();
    qv_DynWeakness_Release(); // the shared behaviours go with the services
    s.started = false;
    return QV_OK;
}

bool qv_DynBodies_Started() { return State().started; }
