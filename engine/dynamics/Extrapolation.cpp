/*
 * Turns the state the physics steps leave on a body into what rendering and the replay need. For a
 * frame, the render call fetches the lump's physics matrix, winds it back by the body's velocities
 * if the body asks for it, and stores the result as the lump's own matrix. For the replay, a
 * matrix is packed into a sample and unpacked again, and two placements are turned into
 * velocities, including the start spin that the winding back reads. The rest are thin lookups on
 * the lump's body, plus a radius search that alternates between collision octrees and the lump
 * tree.
 */
#include "engine/dynamics/Extrapolation.h"

#include "engine/dynamics/Behaviours.h"
#include "engine/dynamics/CollisionOctree.h"
#include "engine/dynamics/DynObject.h"
#include "engine/dynamics/DynReplay.h"
#include "engine/dynamics/DynRig.h"
#include "engine/dynamics/Forces.h"
#include "engine/dynamics/Joints.h"
#include "engine/dynamics/MassProperties.h"
#include "engine/dynamics/Membership.h"
#include "engine/dynamics/Startup.h"
#include "engine/maths/Quaternion.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/Model.h"
#include "engine/system/Clock.h"
#include "engine/system/ErrorCodes.h"

#include <cmath>
#include <cstring>

namespace {

// Seconds per dynamics step. The literal 25 in qv_DynObject_VelocityFromPlacements is one over
// this value, so the two must change together.
constexpr float kStep = 0.04f;
// A body without this activity bit is drawn at its plain physics matrix.
constexpr uint32_t kExtrapolated = 0x4000;

// Valid just for a reference that is embedded in a lump, since the lump's address is found by
// stepping back one pointer. Null stays null.
QV::Lump* LumpOfRef(qvDynRef* ref)
{
    // The reference is the word after the lump's first word.
    return ref ? reinterpret_cast<QV::Lump*>(reinterpret_cast<uint8_t*>(ref) - sizeof(void*)) : nullptr;
}

// Carries the query through the octree's untyped callback. The box is held by pointer, so the
// caller's box must outlive the walk.
struct RadiusUser {
    qvV3 point;
    float radius;
    const qvBox* box;
    QV::Lump** head;
    int count = 0;
};

int RadiusMember(qvCollisionOctreeMember& member, void* user)
{
    // Each member lump is searched with its own matrix, and the shared head pointer makes all hits
    // join one chain.
    auto& u = *static_cast<RadiusUser*>(user);
    if (member.lump) u.count += qv_Lump_RadiusQuery(member.lump, u.point, u.radius, *u.box, &member.lump->matrix, u.head);
    return 0;
}

} // namespace

// ---- Render extrapolation --------------------------------------------------------------------------

void qv_DynObject_ExtrapolateMatrixBy(const qvPhysicsObject& o, float t, qvM34& m, const qvM34& s)
{
    // Copying first means each early return below leaves a complete matrix, with whatever part was
    // already moved back.
    m = s;
    const qvV3& v = o.velocity;
    // With v.x = 10 and t = 0.02 the origin goes back 0.2 units along x.
    if (v.x != 0 || v.y != 0 || v.z != 0) m.P = qvV3{s.P.x - v.x * t, s.P.y - v.y * t, s.P.z - v.z * t};
    // The spin saved before the step's rotation is used, because sub-steps may have changed
    // angularVelocity by the time a frame is drawn.
    const qvV3& w = o.startAngularVelocity;
    const float lengthSq = w.x * w.x + w.y * w.y + w.z * w.z;
    if (lengthSq == 0) return;
    const float length = std::sqrt(lengthSq);
    const float angle = length * t;
    // Turns below 0.0001 rad are dropped. A negative t also ends here, after the linear part has
    // been applied.
    if (angle < 0.0001f) return;
    const qvV3 axis{w.x / length, w.y / length, w.z / length};
    qvV3 turned;
    // Rotates the local centre without translating it, so that adding m.P gives its world
    // position.
    qv_V3_MulRowM33(m, o.centreOfMass, turned);
    m.P = qvV3{m.P.x + turned.x, m.P.y + turned.y, m.P.z + turned.z}; // the world centre of mass
    qvM34 r;
    // The sign undoes the turn, and the helper takes degrees: 2 rad/s over 0.02 s is 0.04 rad,
    // passed as about -2.29.
    qv_M34_SetAxisAngle(axis, -angle * 57.29578f, r);
    // A translation in r would shift the centre of mass now held in m.P.
    r.P = qvV3{};
    qvM34 rotated;
    qv_M34_MulViaTemp(r, m, rotated); // turned back about the body-frame axis; the centre stays
    m = rotated;
    // The centre's offset has to be taken again with the turned axes before m.P can go back from
    // the centre to the matrix origin.
    qv_V3_MulRowM33(m, o.centreOfMass, turned);
    m.P = qvV3{m.P.x - turned.x, m.P.y - turned.y, m.P.z - turned.z};
}

void qv_DynObject_ExtrapolateMatrix(QV::Lump* lump, qvM34& out, const qvM34& physics)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) {
        out = physics;
        return;
    }
    qv_DynObject_ExtrapolateMatrixBy(*body, qv_Dyn_ExtrapolationTime(), out, physics);
}

int qv_DynObject_RenderMatrix(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return qv_Fail(QV_ERR_INVALID_PARAM);
    // Held as a local copy, so writing lump->matrix below cannot disturb the source.
    const qvM34 physics = qv_DynJoint_PhysicsMatrix(lump);
    if ((body->activity & kExtrapolated) && qv_Dyn_ExtrapolationTime() > 0)
        qv_DynObject_ExtrapolateMatrix(lump, lump->matrix, physics);
    else lump->matrix = physics;
    return 0;
}

int qv_DynObject_RenderMatrixOfRef(qvDynRef* ref) { return qv_DynObject_RenderMatrix(LumpOfRef(ref)); }

// ---- The physics-matrix codec ----------------------------------------------------------------------

void qv_DynReplay_WriteMatrix(qvDynRef*, void* payload, const void* matrix, uint32_t payloadSize, uint32_t size)
{
    // Too small a buffer on either side leaves the payload untouched, and no error is reported.
    if (payloadSize < QV_DYN_MATRIX_SAMPLE || size < sizeof(qvM34)) return;
    qvM34 m;
    std::memcpy(&m, matrix, sizeof m);
    auto* out = static_cast<uint8_t*>(payload);
    qv_PackM34ToQuat(m, out);
    // The packed rotation fills bytes 0 to 7 and the position bytes 8 to 19, which makes the 20 of
    // QV_DYN_MATRIX_SAMPLE.
    std::memcpy(out + 8, &m.P, 12);
}

// The two sizes come in the opposite order to qv_DynReplay_WriteMatrix: the matrix size first,
// then the sample size.
void qv_DynReplay_ReadMatrix(qvDynRef*, void* matrix, const void* sample, uint32_t size, uint32_t payloadSize)
{
    if (payloadSize < QV_DYN_MATRIX_SAMPLE || size < sizeof(qvM34)) return;
    const auto* in = static_cast<const uint8_t*>(sample);
    qvM34 m = qv_M34_Identity();
    qv_UnpackQuatToM34(in, m);
    std::memcpy(&m.P, in + 8, 12);
    std::memcpy(matrix, &m, sizeof m);
}

void qv_DynObject_VelocityFromPlacements(qvDynRef* ref, const qvM34& a, const qvM34& b)
{
    QV::Lump* lump = LumpOfRef(ref);
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    if (!body) return;
    // The centre of mass comes from the element's attribute; the body's own field serves when that
    // read fails.
    qvV3 q{};
    if (qv_DynElement_GetAttribute(&q, QV_DYN_ATTR_CENTRE, ref) != 0) q = body->centreOfMass;
    qvV3 qa, qb;
    qv_M34_TransformPoint(a, q, qa);
    qv_M34_TransformPoint(b, q, qb);
    // Multiplying by 25 divides by the 0.04 s step: a centre that moved 0.1 units gives 2.5 units
    // per second.
    const qvV3 v{(qb.x - qa.x) * 25.0f, (qb.y - qa.y) * 25.0f, (qb.z - qa.z) * 25.0f};
    const qvV3 w = qv_DynForce_RotationToTarget(b, a, kStep);
    // A non-zero result means the attribute was not written, so the body's field is set directly
    // instead.
    if (qv_DynElement_SetAttributeRaw(ref, QV_DYN_ATTR_VELOCITY, &v) != 0) body->velocity = v;
    if (qv_DynElement_SetAttributeRaw(ref, QV_DYN_ATTR_ANGULAR_VELOCITY, &w) != 0) body->angularVelocity = w;
    // Without this, qv_DynObject_ExtrapolateMatrixBy would wind back a replayed body with a spin
    // from an earlier step.
    body->startAngularVelocity = w;
}

void qv_DynReplay_ApplyMatrixSample(qvDynRef* ref, int, const void* current, void* decoded)
{
    if (!current || !decoded) return;
    qvM34 a, b;
    std::memcpy(&a, current, sizeof a);
    std::memcpy(&b, decoded, sizeof b);
    qv_DynObject_VelocityFromPlacements(ref, a, b);
}

// The motion runs from second to first. If either placement is absent there is no motion to
// measure, and the body is brought to a standstill.
void qv_DynReplay_ApplyMatrixPair(qvDynRef* ref, int, const void* second, void* first)
{
    if (second && first) {
        qvM34 a, b;
        std::memcpy(&a, second, sizeof a);
        std::memcpy(&b, first, sizeof b);
        qv_DynObject_VelocityFromPlacements(ref, a, b);
        return;
    }
    if (qvPhysicsObject* body = qv_DynLump_Physics(LumpOfRef(ref))) {
        body->velocity = qvV3{};
        body->angularVelocity = qvV3{};
        body->startAngularVelocity = qvV3{};
    }
}

// ---- Small queries ---------------------------------------------------------------------------------

float qv_Dyn_GetExtrapolationTime() { return qv_Dyn_ExtrapolationTime(); }
// A time equal to the last tick also counts as behind it.
bool qv_Dyn_IsBehindLastTick() { return qv_Dyn_GetTimeMs() <= qv_Dyn_LastTickMs(); }
int qv_Dyn_GetTickPeriod() { return int(qv_Dyn_TickPeriod()); }
float qv_Dyn_GetStepLength() { return kStep; }

int qv_DynWorld_ActivateDefault()
{
    if (qvDynWorld* w = qv_DynWorld_Default()) w->active = true;
    return 0;
}

int qv_DynWorld_DestroyDefaultAndTask()
{
    qv_DynWorld_DestroyDefault();
    if (qvFixedStepTask* task = qv_Dyn_ClockTask()) task->state = QV_TASK_FREE;
    return 0;
}

qvDynWorld* qv_DynObject_GetWorld(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    return body ? body->world : nullptr;
}

// Returns the activity word, not the body's flags field, which qv_DynObject_IsImmovable reads.
uint32_t qv_DynObject_GetFlags(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    return body ? body->activity : 0;
}

bool qv_DynObject_IsImmovable(QV::Lump* lump)
{
    qvPhysicsObject* body = qv_DynLump_Physics(lump);
    return body && (body->flags & (QV_PHYS_NO_ROTATE | QV_PHYS_NO_TRANSLATE)) == (QV_PHYS_NO_ROTATE | QV_PHYS_NO_TRANSLATE);
}

int qv_DynObject_Delete(qvPhysicsObject* body)
{
    // The world is checked before the joint, so a body with both reports 218.
    if (!body) return 212;
    if (body->world) return 218;
    if (body->jointParent) return 213;
    delete body;
    return 0;
}

void qv_DynObject_SetBreakable(qvPhysicsObject* body, qvIDynBreakableObject* breakable)
{
    if (!body) return;
    // No reference is added for the new object, so the body takes over the caller's. Passing the
    // current object again must not release it, hence the comparison.
    if (body->breakable && body->breakable != breakable) body->breakable->Release();
    body->breakable = breakable;
}

bool qv_Lump_PositionAbovePlane(const float plane[4], const QV::Lump* lump)
{
    const qvV3& p = lump->matrix.P;
    // The plane is a normal and a distance: with {0, 1, 0, 5} a lump at y = 5 gives 0, and a point
    // on the plane counts as above.
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z - plane[3] >= 0;
}

int qv_Dyn_RigsTickStart()
{
    qvDynRig::TickStartAll();
    return 0;
}

int qv_Dyn_RunFrameUpdateHook()
{
    // The occasion's run takes each link's successor before updating it.
    qv_DynHook_Run(DynHook_FrameUpdate);
    return 0;
}

int qv_DynObject_SetFlagsTo(uint32_t flags, QV::Lump* lump)
{
    qv_DynObject_SetFlags(lump, flags);
    return 0;
}

bool qv_DynObject_IsPhysical(QV::Lump* lump)
{
    const qvDynRef* ref = lump ? qv_DynLump_Ref(lump) : nullptr;
    const DynClass* physical = qv_DynCtrl_Class(QV_DYN_CLASS_OBJECTS);
    if (!ref || !ref->element || !physical) return false;
    for (const DynClass* c = ref->element->cls; c; c = c->base)
        if (c == physical) return true;
    return false;
}

float qv_DynObject_ShapeVolume(QV::Lump* lump)
{
    const qvPhysicsObject* body = qv_DynLump_Physics(lump);
    return body ? qv_Shape_Volume(body->shape) : 0.0f;
}

void qv_DynObject_SetShape(qvPhysicsObject* body, qvShape* shape)
{
    // Setting the same shape must return here; an owned one would otherwise be deleted and then
    // stored again. Its ownership bit stays as it was.
    if (!body || body->shape == shape) return;
    if ((body->ownership & QV_DYN_OWN_SHAPE) && body->shape) {
        body->shape->Clear();
        delete body->shape;
    }
    // Clearing the bit keeps a later change from deleting the new shape, which belongs to the
    // caller.
    body->ownership &= ~uint32_t(QV_DYN_OWN_SHAPE);
    body->shape = shape;
}

int qv_DynObject_StartRecording(QV::Lump* lump)
{
    qvDynRef* ref = lump ? qv_DynLump_Ref(lump) : nullptr;
    if (!ref || !ref->element) return qv_Fail(QV_ERR_INVALID_PARAM);
    return qv_DynElement_StartRecording(ref);
}

int qv_DynObject_StopRecording(QV::Lump* lump)
{
    qvDynRef* ref = lump ? qv_DynLump_Ref(lump) : nullptr;
    if (!ref || !ref->element) return qv_Fail(QV_ERR_INVALID_PARAM);
    return qv_DynElement_StopRecording(ref);
}

QV::Lump* qv_DynObject_AttachNew(QV::Lump* lump, qvShape* shape)
{
    if (!lump) return nullptr;
    auto* body = new qvDynSimpleObjectBackwardsCompatible;
    body->shape = shape;
    if (qv_DynObject_Attach(lump, body) != 0) {
        // A failed attach leaves the body with no lump to hold it, so it is deleted here.
        delete body;
        return nullptr;
    }
    return lump;
}

int qv_DynObject_RemoveTreeOf(QV::Lump* lump) { return qv_DynObject_RemoveTree(lump); }

qvDynRef* qv_Lump_ElementRef(QV::Lump* lump) { return lump ? qv_DynLump_Ref(lump) : nullptr; }

void qv_Lump_OctreeMemberRemove(QV::Lump* lump)
{
    if (qvCollisionOctreeMember* member = lump ? qv_CollisionOctree_MemberOf(lump) : nullptr)
        qv_CollisionOctree_RemoveMember(member);
}

bool qv_Lump_OctreeMemberPlace(QV::Lump* lump)
{
    qvCollisionOctreeMember* member = lump ? qv_CollisionOctree_MemberOf(lump) : nullptr;
    if (!member) return false;
    qv_CollisionOctree_InsertMember(member);
    return true;
}

namespace {
// For i = (0,0), j = (1,0), k = (1,1) the result is 1 * -1 - 0 * 0 = -1. Points in one line give
// 0, for which both queries below answer false.
float Turn(const float* p, uint16_t i, uint16_t j, uint16_t k)
{
    const float* pi = p + 2 * i;
    const float* pj = p + 2 * j;
    const float* pk = p + 2 * k;
    return (pk[1] - pj[1]) * (pi[0] - pj[0]) - (pi[1] - pj[1]) * (pk[0] - pj[0]);
}
} // namespace

bool qv_Pt2_TurnNegative(const float* points, uint16_t i, uint16_t j, uint16_t k) { return Turn(points, i, j, k) < 0; }
bool qv_Pt2_TurnPositive(const float* points, uint16_t i, uint16_t j, uint16_t k) { return Turn(points, i, j, k) > 0; }

int qv_Lump_RadiusQuery(QV::Lump* lump, const qvV3& point, float radius, const qvBox& box, const qvM34* matrix,
                        QV::Lump** head)
{
    if (!lump) return 0;
    if ((lump->flags & LUMP_HAS_COLLISION) && lump->collisionTree) {
        auto* octree = static_cast<qvCollisionOctree*>(lump->collisionTree);
        // A tree with another tag ends the search of this lump, children included.
        if (octree->tag != QV_OCTREE_TAG) return 0;
        RadiusUser user{point, radius, &box, head};
        qv_CollisionOctree_QueryBox(octree, box, matrix, nullptr, nullptr, nullptr, RadiusMember, &user, 0, 0);
        return user.count;
    }
    // A body cuts off the whole branch, since the children are visited further down.
    if (qv_DynLump_Physics(lump)) return 0;
    int count = 0;
    // A model the lump names by its model-table index is tested in the lump's own space; else the
    // lump's object's model, its point carried by the given matrix. A lump with neither, or whose
    // index names a model that has gone, is not tested.
    const QV::Model* model = qv_ModelTable_Get(lump->modelIndex);
    const qvM34* carry = &lump->matrix;
    if (!model) {
        model = lump->object ? lump->object->GetModel() : nullptr;
        if (matrix) carry = matrix;
    }
    qvM34 inverse;
    // A matrix that cannot be inverted skips this lump's test, but its children are still
    // searched.
    if (model && qv_M34_Invert(*carry, inverse)) {
        qvV3 p, closest;
        qv_M34_TransformPoint(inverse, point, p);
        if (qv_BBox_ClosestPoint(p, qvBox{model->boxMin, model->boxMax}, radius * radius, closest)) {
            // Hits are pushed at the front, so the chain runs from the last found to the first.
            // With a null head the hits are just counted.
            lump->collectNext = head ? *head : nullptr;
            if (head) *head = lump;
            ++count;
        }
    }
    for (QV::Lump* c = lump->child; c; c = c->next) count += qv_Lump_RadiusQuery(c, point, radius, box, matrix, head);
    return count;
}
