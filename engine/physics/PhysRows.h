// Constraint rows of the physics core: the rows joints need and how a jointed tree counts them,
// the merging of producers' rows into an island's list, one-sided rows against immovable bodies,
// welded parts re-expressed on their effective ancestors, the packed response matrix (J W J^T)
// with the rows' velocities and targets, and the application of solved impulses to bodies and
// through tree edges. Everything works on caller-owned arrays of qvPhysConstraintRow; the
// per-world state these functions read (step counter, boost, weak-limit flag) lives in the
// world's qvPhysStep, so worlds may step on separate threads.
#pragma once

#include "engine/physics/PhysContact.h"
#include "engine/physics/PhysMemory.h"

constexpr int QV_PHYS_ROW_BUFFER = 256;
constexpr int QV_PHYS_MAX_SOLVE_ROWS = 512;
constexpr float QV_PHYS_STEP = 0.04f;
constexpr float QV_PHYS_EPSILON = 1.1920929e-7f;
// Contacts settle with their sides this far apart; an overlap beyond it is undone by this share
// of its depth each tick.
constexpr float QV_PHYS_CONTACT_TOLERANCE = 0.0005f;
constexpr float QV_PHYS_CONTACT_RECOVERY = 0.2f;

// Row kinds of the core (collision's contact kinds are 0 to 8).
enum : int32_t {
    QV_ROW_ONE_SIDED = 12,
    QV_ROW_TARGET = 13,
    QV_ROW_LINEAR = 32,
    QV_ROW_LINEAR_WEAK = 33,
    QV_ROW_ANGULAR = 96,
    QV_ROW_ANGULAR_WEAK = 97,
    QV_ROW_FRICTION = 9,
    QV_ROW_ANGULAR_BIT = 0x40,
    QV_ROW_INACTIVE_BIT = 0x80,
};

// Body flags the core reads (beside collision's).
enum : uint32_t {
    QV_PHYS_USES_PARENT_CACHE = 0x2,
    QV_PHYS_NO_BODY_CONTACT = 0x4,
    QV_PHYS_NO_PART_CONTACT = 0x8,
    QV_PHYS_PARTS_APART = 0x10,
    QV_PHYS_NO_LIMITS = 0x20,
    QV_PHYS_REST_ON_RESET = 0x40,
    QV_PHYS_NO_SHARED_CACHE = 0x80,
    QV_PHYS_FROZEN = 0x200,
    QV_PHYS_FROZEN_NEXT = 0x400,
    QV_PHYS_WELDED = 0x800,
    QV_PHYS_ROOT_OPTION = 0x1000,
    QV_PHYS_INFINITE_INERTIA = 0x2000,
    QV_PHYS_INFINITE_MASS = 0x4000,
    QV_PHYS_CLEARED_AT_PREP = 0x8000,
    QV_PHYS_NO_WORLD_WHILE_MOVED = 0x10000,
    QV_PHYS_COMPOSITE = 0x20000,
    QV_PHYS_IMMOVABLE_IN_CONTACTS = 0x40000,
    QV_PHYS_NO_WORLD_CONTACT = 0x80000,
    QV_PHYS_FORCED_REST = 0x100000,
    QV_PHYS_NEVER_REST = 0x200000,
    QV_PHYS_RELAX = 0x400000,
    QV_PHYS_ALWAYS_SLOW = 0x2000000,
    QV_PHYS_FAST_SPIN = 0x4000000,
    QV_PHYS_NOT_ROTATING = 0x40000000,
};
constexpr uint32_t QV_PHYS_YIELDS = 0x10; // in qvPhysicsObject::yields

// The per-world state of the step that rows, targets and impulses read and write.
struct qvPhysStep {
    uint16_t counter = 0; // the step counter: stamps of touched bodies
    float boost = 0;      // the repeated-contact boost and the pair it was last given to
    qvPhysicsObject* boostA = nullptr;
    qvPhysicsObject* boostB = nullptr;
    bool weakLimits = false; // a weak limit was met since the last weakness check
    bool rootOption = false; // the island's root has option 0x1000: welded rows are remapped
    qvPhysArena* arena = nullptr;
    int badEdges = 0; // singular tree edges met (each logged once)
};

// ---- Rows of joints and trees -------------------------------------------------------------------

int qv_PhysRows_CountForKind(uint16_t code);
int qv_PhysRows_AssignEffectiveBodies(qvPhysStep& step, qvPhysicsObject* body, qvPhysicsObject* effective);
int qv_PhysRows_FromJoint(const qvPhysicsJoint& joint, qvPhysicsObject* a, qvPhysicsObject* b, qvPhysConstraintRow* rows);
int qv_PhysRows_FromWorldJoint(const qvPhysicsJoint& joint, qvPhysicsObject* a, qvPhysConstraintRow* rows);
int qv_PhysRows_FromTree(qvPhysStep& step, qvPhysicsObject* body, qvPhysConstraintRow* rows, bool& weak);
qvPhysicsJoint* qv_PhysRows_JointOfRow(const qvPhysConstraintRow& row);
qvPhysicsObject* qv_PhysTree_Next(qvPhysicsObject* node, const qvPhysicsObject* root);
qvPhysicsObject* qv_PhysTree_Root(qvPhysicsObject* body);
void qv_PhysTree_MarkDirty(qvPhysicsObject* body);
int qv_PhysRows_SurfaceOf(const qvForm* form, const qvPhysicsObject* body);
// The face a world row was made against while its body's cache still holds it; null once the
// cache has been gathered again into other storage (rows kept from an earlier pass or tick keep
// the address they were made with), for pair rows and for rows without a face.
const qvDynFace* qv_PhysRows_CachedFace(const qvPhysConstraintRow& r);

// ---- Merging, one-sided rows, welded parts ------------------------------------------------------

int qv_PhysRows_MergeSpin(int count, const qvPhysConstraintRow* source, qvPhysConstraintRow* list, int total);
int qv_PhysRows_Merge(int count, const qvPhysConstraintRow* source, qvPhysConstraintRow* list, int total);
void qv_PhysRows_MakeOneSided(qvPhysConstraintRow* rows, int count);
// Saves rows into keep (count entries) and remaps welded sides; Restore puts them back.
void qv_PhysRows_RemapWelded(int count, qvPhysConstraintRow* rows, qvPhysConstraintRow* keep);
void qv_PhysRows_RestoreWelded(int count, qvPhysConstraintRow* rows, const qvPhysConstraintRow* keep);

// ---- Matrix, velocities, targets ----------------------------------------------------------------

void qv_PhysRows_BuildMatrix(qvPhysConstraintRow* rows, float* base, int end, int start);
void qv_PhysRows_Velocities(float* values, const qvPhysConstraintRow* rows, int count);
int qv_PhysRows_SetTargets(qvPhysStep& step, int start, int end, float* targets, qvPhysConstraintRow* rows, int count);
// A contact made by collision (kinds 0 to 8, with its forms) targets the change that closes the
// gap between its sides within the tick down to QV_PHYS_CONTACT_TOLERANCE (and always counts as
// needing a push, so the boost never acts on it); limit and proximity rows keep the push rules.
int qv_PhysRows_TargetLinear(float& target, const qvPhysConstraintRow& row);
int qv_PhysRows_TargetAngular(float& target, const qvPhysConstraintRow& row);
void qv_PhysRows_LinearResponse(const qvV3& normal, const qvV3& point, const qvPhysicsObject& body, qvV3& linear,
                                qvV3& angular);

// ---- Impulses -----------------------------------------------------------------------------------

void qv_PhysBody_RefreshWorldVelocity(qvPhysicsObject& body); // world = current rotation x body frame
void qv_PhysBody_RefreshLocalVelocity(qvPhysicsObject& body);
int qv_PhysRows_ApplyGroup(qvPhysStep& step, qvPhysConstraintRow* row, const float* values);
void qv_PhysRows_ApplyOne(qvPhysStep& step, qvPhysConstraintRow& row, float impulse);
void qv_PhysTree_Touch(qvPhysStep& step, qvPhysicsObject* body);
void qv_PhysTree_PropagateWelded(qvPhysicsObject* body);
void qv_PhysTree_PushWelded(qvPhysicsObject* root, qvPhysicsObject* body, const qvV3& dv, const qvV3& dw);

// ---- Tree edges ---------------------------------------------------------------------------------

bool qv_PhysEdge_Create(qvPhysStep& step, qvPhysicsObject* child);
void qv_PhysEdge_SetRelative(qvPhysicsObject* child);
// Enforces one edge; with computeInverse the edge's K^-1 is recomputed first. A singular K gives
// no impulse (counted in step.badEdges).
void qv_PhysEdge_Solve(qvPhysStep& step, qvPhysicsObject* body, bool computeInverse);
void qv_PhysEdge_SolveTree(qvPhysStep& step, qvPhysicsObject* body);
// The edge velocity error of a child (parent's anchor velocity minus the child's along the edge
// direction, and the two angular axes), for tests and the solve.
void qv_PhysEdge_Error(const qvPhysicsObject* child, float error[3]);
// The response of an edge member to a unit impulse on one of its rows. linear and angular hold
// the member's own change (its frame) and gain the edge's reaction (an angular row has no linear
// change of its own: linear receives the reaction alone). The body at the edge's other end is
// returned with its linear change in otherLinear; response receives its angular change and the
// edge impulse (negated by the linear form when the member is the edge's parent), which the two
// application forms below read back. Null (and a zero response) for a body without an edge.
qvPhysicsObject* qv_PhysEdge_ResponseLinear(qvPhysicsObject* member, qvV3& linear, qvV3& angular, qvV3& otherLinear,
                                            float response[4]);
qvPhysicsObject* qv_PhysEdge_ResponseAngular(qvPhysicsObject* member, qvV3& linear, qvV3& angular, qvV3& otherLinear,
                                             float response[4]);
// An angular row's impulse on an edge member: the edge's share on both ends (the member's own
// angular change is the row's, applied by the caller).
void qv_PhysEdge_ApplyAngular(qvPhysicsObject* member, const float response[4], float impulse);
// A linear row group's impulses on an edge member (sign -1 on the group's B side), the edge's
// share included; total gains the absolute impulses.
void qv_PhysEdge_ApplyLinearGroup(qvPhysicsObject* member, const qvPhysConstraintRow* rows, const float* values, int count,
                                  float& total, float sign);
