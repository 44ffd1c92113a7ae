// Object-against-object collision: once per step for each pair of bodies the core selects, every
// form of each body is carried from its start to its trial placement into the other body's
// frame, and each pair of forms goes to the test its two kinds name. The collision pass finds
// first contacts during the move; the overlap pass, run while either body is marked as
// interpenetrating, looks for edges crossing the other form at the start. At most four contacts
// per pair, ordered by fraction, go into the step's contact array. Call state lives on the
// caller's stack: a call allocates nothing and may run beside calls on other worlds.
#pragma once

#include "engine/physics/PhysContact.h"
#include "engine/physics/PhysError.h"
#include "engine/physics/PhysShape.h"

constexpr float QV_PHYS_PAIR_EMPTY = 2.0f; // the fraction of a free pair slot
constexpr int QV_PHYS_PAIR_LAST_START = 252;
constexpr int QV_PHYS_MAX_CANDIDATE_EDGES = 570;

// A form point in the other body's frame at the start and at the end of the step.
struct qvPhysVertexRecord {
    qvV3 start, end;
};

// The state of one pair call.
struct qvPhysPairCall {
    qvPhysicsObject* P = nullptr; // the body of larger inverse mass (the lighter; the first on a tie)
    qvPhysicsObject* Q = nullptr;
    const qvPhysCollisionContext* context = nullptr;
    const qvForm* formP = nullptr;
    const qvForm* formQ = nullptr;
    qvPhysContact* list = nullptr;
    int count = 0;
    bool overlap = false;
    qvV3 Dp{}, Dq{}; // from Q's shape centre toward P's (P's frame), and the reverse (Q's frame)
    qvM34 Rs{}, Re{}, RsInverse{}, ReInverse{};
    uint8_t codesP[QV_PHYS_SHAPE_MAX_VERTICES] = {}; // outcodes of the current form pair
    uint8_t codesQ[QV_PHYS_SHAPE_MAX_VERTICES] = {};
};

// Collides two bodies; used: slots already taken. Returns the number of contacts kept (0 to 4).
int qv_PhysObjectColl_Collide(qvPhysicsObject& a, int used, qvPhysicsObject& b, qvPhysContact* contacts,
                              const qvPhysCollisionContext& context);
// Adds a pair contact: points in their bodies' frames, the normal in the world (from body 2
// toward body 1). Returns the new count.
int qv_PhysObjectColl_AddContact(qvPhysPairCall& call, float fraction, const qvV3& point1, const qvV3& point2,
                                 const qvV3& worldNormal, qvPhysicsObject& object1, qvPhysicsObject& object2, int kind);
// Outcodes of both record sets against the other form's bounds grown by the margin; false when
// the pair cannot touch.
bool qv_PhysObjectColl_Outcodes(qvPhysPairCall& call, const qvPhysVertexRecord* p, int countP,
                                const qvPhysVertexRecord* q, int countQ, float extraP, float extraQ);
// Corner i of a box form (index bits) or vertex i of a hull form; false for other kinds.
bool qv_PhysObjectColl_FormCorner(const qvForm& form, int index, qvV3& out);
// Keeps the contacts whose normals do not push body J against its joint's pivot; returns how many.
int qv_PhysObjectColl_JointFilter(qvPhysContact* list, int count, const qvPhysicsObject& J);
