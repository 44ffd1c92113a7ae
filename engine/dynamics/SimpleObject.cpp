/*
 * Mass properties are written through the controller's attribute call, while state and pair counts
 * are changed directly by walking the bodies. Two links matter for those walks: firstChild with
 * nextSibling spans the jointed tree, and nextInRing joins the bodies of an island in a circle.
 */
#include "engine/dynamics/SimpleObject.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/MassProperties.h"
#include "engine/maths/Shape.h"
#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/system/ErrorCodes.h"

using namespace qvVec;

namespace {

// Follows the siblings of b itself as well as its children, so callers pass a firstChild; passing
// a body would also empty the bodies jointed beside it.
void EmptyPairsOfTree(qvPhysicsObject* b)
{
    for (; b; b = b->nextSibling) {
        b->pairCount = 0;
        EmptyPairsOfTree(b->firstChild);
    }
}

} // namespace

int qv_DynObject_SetMassProperties(QV::Lump* lump, float mass, float density, int32_t substance, const qvV3* centre,
                                   const qvV3* moments)
{
    qvPhysicsObject* body = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!body) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvDynRef* ref = qv_DynLump_Ref(lump);
    qvShape* shape = body->shape;
    // The volume and the bounds are read from the shape below, so it is brought up to date first.
    if (shape) shape->Update();
    const auto set = [&](int index, const void* value) { qv_DynElement_SetAttribute(ref, index, value, 0, 0, nullptr); };
    set(QV_DYN_ATTR_MASS, &mass);
    if (density == 0) {
        const float volume = shape ? qv_Shape_Volume(shape) : 0;
        // A mass of 10 over a volume of 2 gives 5; a missing shape or a zero volume falls back to
        // 1 instead of dividing by zero.
        density = shape && volume > 0 ? mass / volume : 1.0f;
    }
    set(QV_DYN_ATTR_DENSITY, &density);
    const qvV3 middle = shape ? Mul(Add(shape->bounds.min, shape->bounds.max), 0.5f) : qv_DynForce_Zero();
    set(QV_DYN_ATTR_CENTRE, centre ? centre : &middle);
    qvV3 box;
    if (!moments) {
        const qvV3 size = shape ? Sub(shape->bounds.max, shape->bounds.min) : qvV3{1, 1, 1};
        BoxInertia(box, size.x, size.y, size.z, mass);
    }
    set(QV_DYN_ATTR_MOMENTS, moments ? moments : &box);
    set(QV_DYN_ATTR_SUBSTANCE, &substance);
    set(QV_DYN_ATTR_VELOCITY, &qv_DynForce_Zero());
    set(QV_DYN_ATTR_ANGULAR_VELOCITY, &qv_DynForce_Zero());
    return QV_OK;
}

void qv_DynObject_SetStateOfSubtree(qvPhysicsObject* body, int32_t value)
{
    if (!body) return;
    body->state = value;
    for (qvPhysicsObject* c = body->firstChild; c; c = c->nextSibling) qv_DynObject_SetStateOfSubtree(c, value);
}

void qv_DynObject_LeaveIslandRing(QV::Lump* lump)
{
    qvPhysicsObject* body = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!body || !body->nextInRing) return;
    // After the loop this is the body whose link leads back to the one leaving.
    qvPhysicsObject* before = body;
    for (qvPhysicsObject* o = body->nextInRing; o && o != body; o = o->nextInRing) {
        o->pairCount = 0;
        EmptyPairsOfTree(o->firstChild);
        before = o;
    }
    // In a ring of A and B, taking A off leaves B linked to itself; a body alone on its ring ends
    // with a null link.
    before->nextInRing = body->nextInRing == body ? nullptr : body->nextInRing;
    if (before == body) before->nextInRing = nullptr;
    body->nextInRing = nullptr;
}

qvV3 qv_DynObject_ShapeCentreInWorld(const qvPhysicsObject* body)
{
    if (!body || !body->shape) return {};
    const qvBox& b = body->shape->bounds;
    return WorldPoint(body->physicsMatrix, Mul(Add(b.min, b.max), 0.5f));
}

qvBox qv_Box_Enlarge(const qvBox& box, float margin)
{
    const qvV3 m{margin, margin, margin};
    return qvBox{Sub(box.min, m), Add(box.max, m)};
}
