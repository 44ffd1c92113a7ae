#include "engine/dynamics/Breakables.h"

#include "engine/data/Params.h"
#include "engine/dynamics/DynObject.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/system/Log.h"

namespace {

constexpr float kDrop = 100000.0f;
constexpr uint32_t kForcedRest = 0x100000;
constexpr uint16_t kBroken = 0x200;

QV::Lump* OwnerLump(const void* owner) { return const_cast<QV::Lump*>(static_cast<const QV::Lump*>(owner)); }

} // namespace

void qvDynBreakableDisappear::Configure(const char* parameters)
{
    qv_Params_GetFloat(parameters, "break_impulse", m_breakImpulse);
}

bool qvDynBreakableDisappear::ShouldBreak(const void*, float impulse, qvPhysConstraintRow*, int, float& fraction)
{
    // A negative break impulse is no threshold: such a body never breaks (it would otherwise
    // break at the lightest touch and hand back a negative impulse scale).
    if (!(m_breakImpulse >= 0.0f) || !(m_breakImpulse < impulse)) return false;
    fraction = m_breakImpulse / impulse;
    return true;
}

void qvDynBreakableDisappear::Vanish(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return;
    body->start.P.y -= kDrop;
    if (body->sceneMatrix) body->sceneMatrix->P.y -= kDrop;
    body->box.max.y -= kDrop;
    body->swept.max.y -= kDrop;
    body->pairCount = 0;
    body->resting = 1;
    body->flags |= kForcedRest;
    lump->dynFlags |= kBroken;
    body->velocity = qvV3{};
    body->angularVelocity = qvV3{};
    body->startAngularVelocity = qvV3{};
}

void qvDynBreakableDisappear::Break(const void* owner) { Vanish(OwnerLump(owner)); }

void qvDynBreakableDisappear::Release()
{
    if (m_refs <= 0) delete this;
    else --m_refs;
}

void qvDynBreakableReplace::Configure(const char* parameters)
{
    qv_Params_GetFloat(parameters, "break_impulse", m_breakImpulse);
    qv_Params_GetString(parameters, "replace", m_replace);
    qv_Params_GetFloat(parameters, "explode_force", m_explodeForce);
    if (!m_replace.empty())
        qv_ScriptLog_Printf("Breakable: the pieces \"%s\" are not loaded (no accessory types); the body only vanishes",
                            m_replace.c_str());
}

void qvDynBreakableReplace::Break(const void* owner) { Vanish(OwnerLump(owner)); }

void qv_DynObject_ShareBreakable(qvPhysicsObject* body, qvDynBreakableDisappear* breakable)
{
    if (!body || body->breakable == breakable) return;
    if (breakable) breakable->AddRef();
    if (body->breakable) body->breakable->Release();
    body->breakable = breakable;
}
