// The parameter table. Where the parameter bits and the core's flag word disagree, the core's
// values win: "no world collision" is the core's world-contact bit (0x80000, where 0x80 is the
// core's no-shared-cache mark) and "wants the parent's cache" takes the free 0x100 (0x1 is the
// core's level bit).
#include "engine/dynamics/CollisionParams.h"

#include "engine/dynamics/DynObject.h"
#include "engine/physics/PhysRows.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

namespace {

struct FlagParameter {
    int number;
    uint32_t bit;
};

constexpr FlagParameter kFlags[] = {
    {0, QV_PHYS_NO_WORLD_CONTACT},
    {9, QV_PHYS_INFINITE_INERTIA},
    {10, QV_PHYS_INFINITE_MASS},
    {16, QV_PHYS_NEVER_REST},
    {17, QV_PHYS_NO_BODY_CONTACT},
};

bool IsCacheParameter(int number) { return (number >= 3 && number <= 7) || (number >= 13 && number <= 15); }

qvPhysicsObject* Checked(int number, QV::Lump* lump)
{
    if (number < 0 || number >= QV_DYN_COLLISION_PARAMETERS) {
        qv_ScriptLog_Printf("Dynamics: no collision parameter %d", number);
        return nullptr;
    }
    qvPhysicsObject* body = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!body) qv_ScriptLog_Printf("Dynamics: collision parameter %d of a lump without a body", number);
    else if (IsCacheParameter(number)) {
        qv_ScriptLog_Printf("Dynamics: collision parameter %d needs the face cache's settings", number);
        return nullptr;
    }
    return body;
}

void SetBit(uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; }

} // namespace

uint32_t qv_DynCollision_FlagOf(int number)
{
    for (const FlagParameter& f : kFlags)
        if (f.number == number) return f.bit;
    return number == 12 ? QV_DYN_WANTS_PARENT_CACHE : 0;
}

int qv_DynCollision_Get(int number, QV::Lump* lump, uint32_t* value)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b || !value) return qv_Fail(QV_ERR_INVALID_PARAM);
    switch (number) {
    case 1: *value = b->category; break;
    case 2: *value = ~b->excluded; break;
    case 8: *value = 0; break;
    case 11: *value = b->stopSinking; break;
    case 12: *value = (b->flags & (QV_DYN_WANTS_PARENT_CACHE | QV_PHYS_USES_PARENT_CACHE)) ? 1 : 0; break;
    default: *value = (b->flags & qv_DynCollision_FlagOf(number)) ? 1 : 0; break;
    }
    return QV_OK;
}

int qv_DynCollision_Set(int number, QV::Lump* lump, uint32_t value)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    switch (number) {
    case 1: b->category = value; break;
    case 2: b->excluded = ~value; break; // kept as the groups ignored
    case 8: break;
    case 11: b->stopSinking = uint8_t(value); break;
    case 12:
        if (!b->parent) { // remembered for when the body is jointed
            SetBit(b->flags, QV_PHYS_USES_PARENT_CACHE, false);
            SetBit(b->flags, QV_DYN_WANTS_PARENT_CACHE, value & 1);
            break;
        }
        if (value) {
            if (b->faceCache && !(b->flags & QV_PHYS_USES_PARENT_CACHE)) {
                qv_ScriptLog_Printf("Dynamics: a jointed body with its own cache cannot use its parent's");
                return qv_Fail(QV_ERR_INVALID_PARAM);
            }
            qvPhysicsObject* root = b->parent;
            while (root->parent) root = root->parent;
            b->faceCache = root->faceCache; // shared, the root's
            b->flags |= QV_PHYS_USES_PARENT_CACHE;
        } else if (b->flags & QV_PHYS_USES_PARENT_CACHE) {
            b->faceCache = nullptr;
            b->flags &= ~QV_PHYS_USES_PARENT_CACHE;
        }
        b->flags &= ~QV_DYN_WANTS_PARENT_CACHE;
        break;
    case 17: SetBit(b->flags, QV_PHYS_NO_BODY_CONTACT, value != 0); break;
    default: SetBit(b->flags, qv_DynCollision_FlagOf(number), value & 1); break;
    }
    return QV_OK;
}

int qv_DynCollision_SetExplicitly(QV::Lump* lump, int number, uint32_t value)
{
    qvPhysicsObject* b = Checked(number, lump);
    if (!b) return qv_Fail(QV_ERR_INVALID_PARAM);
    b->explicitParameters |= 1u << number;
    return qv_DynCollision_Set(number, lump, value);
}

bool qv_DynCollision_IsExplicit(QV::Lump* lump, int number)
{
    const qvPhysicsObject* b = lump ? qv_DynLump_Physics(lump) : nullptr;
    return b && number >= 0 && number < QV_DYN_COLLISION_PARAMETERS && (b->explicitParameters >> number & 1);
}
