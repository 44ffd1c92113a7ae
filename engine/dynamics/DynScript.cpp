/*
 * Gives scene scripts access to dynamics bodies through one stateless service object, built on
 * first use and handed to the Lua layer by pointer. Lump calls look the body up from the lump at
 * each call, while object calls work directly on the body's own fields. Forces and waking go back
 * through the object's lump, so an object without one gets neither. Installing switches the
 * dynamics to scene lumps before the scripts can reach the services.
 */
#include "engine/dynamics/DynScript.h"

#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Membership.h"
#include "engine/scene/Lump.h"
#include "engine/script/LuaSceneTypes.h"
#include "engine/system/ErrorCodes.h"

namespace {

class DynScriptServices final : public qvSceneScriptServices {
public:
    qvM34* LumpMatrix(QV::Lump* lump) override { return qv_DynLump_Matrix(lump); }
    qvDynSimpleObject* LumpDynamics(QV::Lump* lump) override
    {
        return dynamic_cast<qvDynSimpleObject*>(qv_DynLump_Physics(lump));
    }
    bool LumpBounds(QV::Lump* lump, qvV3& min, qvV3& max) override
    {
        qvBox box;
        if (!lump || qv_Lump_GetBounds(lump, box) != QV_OK) return false;
        min = box.min;
        max = box.max;
        return true;
    }
    bool QueueForce(qvDynSimpleObject* object, const qvScriptForce& force) override
    {
        QV::Lump* lump = object ? object->lump : nullptr;
        if (!lump) return false;
        // Kind 0 ignores the point; kinds 2 and 3 need it. Other kinds, 1 included, queue nothing
        // and report false.
        switch (force.kind) {
        case 0: return qv_DynObject_AddForce(lump, force.vector) == QV_OK;
        case 2: return qv_DynObject_AddForceAt(lump, force.point, force.vector) == QV_OK;
        case 3: return qv_DynObject_AddImpulseAt(lump, force.point, force.vector) == QV_OK;
        default: return false;
        }
    }
    // Returns a reference into the body itself, so the object must not be null and a script's
    // write changes the motion directly.
    qvV3& Velocity(qvDynSimpleObject* object) override { return object->velocity; }
    qvV3& AngularVelocity(qvDynSimpleObject* object) override { return object->angularVelocity; }
    const qvM34& WorldMatrix(qvDynSimpleObject* object) override { return object->physicsMatrix; }
    void Wake(qvDynSimpleObject* object) override
    {
        if (object && object->lump) qv_DynObject_Wake(object->lump);
    }
    void AttachedObjects(qvDynSimpleObject* object, void (*visit)(qvDynSimpleObject*, void*), void* user) override
    {
        if (object) Visit(object->firstChildLump, visit, user);
    }

private:
    // Depth first: each child, then what hangs below it, then its next sibling.
    static void Visit(QV::Lump* lump, void (*visit)(qvDynSimpleObject*, void*), void* user)
    {
        for (QV::Lump* l = lump; l;) {
            qvPhysicsObject* body = qv_DynLump_Physics(l);
            // The sibling link is read from the body, so a lump without one ends this level.
            if (!body) break;
            // A body of another class is not reported, but its children are still walked. The
            // visitor must leave the body alive, since its links are read afterwards.
            if (auto* simple = dynamic_cast<qvDynSimpleObject*>(body)) visit(simple, user);
            Visit(body->firstChildLump, visit, user);
            l = body->nextLump;
        }
    }
};

DynScriptServices& Instance()
{
    static DynScriptServices services;
    return services;
}

} // namespace

qvSceneScriptServices* qv_DynScript_Services() { return &Instance(); }

void qv_DynScript_Install()
{
    qv_DynObject_UseSceneLumps();
    qv_Lua_SetSceneScriptServices(&Instance());
}

void qv_DynScript_Uninstall()
{
    if (qv_Lua_GetSceneScriptServices() == &Instance()) qv_Lua_SetSceneScriptServices(nullptr);
}
