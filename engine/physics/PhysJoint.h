// The joint records of the physics core: a body's joint to its parent, to a second partner or to
// the world (qvPhysicsJoint), the limits a joint carries (qvPhysLimit), the weakness record of a
// joint that can give way, and the per-body records of a tree edge. The joint layer of the
// dynamics makes and links them; the core reads them each tick to build rows, and writes only
// the weakness accumulations and given-way bytes. The abstract interfaces here are what the
// dynamics layer implements for the core to call back: delegates, breakables and weakness
// responses.
#pragma once

#include "engine/maths/Vector.h"

#include <cstdint>

struct qvPhysicsObject;
struct qvPhysConstraintRow;
struct qvPhysLimit;
struct qvPhysicsJoint;

// Joint kind codes: low byte linear (0 free, 1 plane, 2 line, 3 point), high byte angular
// (0 and 1 free, 2 hinge, 3 fixed, 4 a tree edge solved without rows).
enum : uint16_t {
    QV_JOINT_BALL = 0x0003,
    QV_JOINT_HINGE = 0x0203,
    QV_JOINT_FIXED = 0x0303,
    QV_JOINT_HINGE_EDGE = 0x0402,
};

// Answers of call-backs (weakness responses, limit weakness, contact decisions).
enum : int {
    QV_PHYS_NO_RESPONSE = 9,
    QV_PHYS_DEFAULT = 10,
    QV_PHYS_CHANGED = 11,
    QV_PHYS_SPRING_END_A = 12,
    QV_PHYS_SPRING_END_B = 13,
};

// What a weak joint does when a row of it cannot hold (the joint weakness behaviours).
class qvIDynWeaknessConstraints {
public:
    virtual ~qvIDynWeaknessConstraints() = default;
    // Returns 9 (nothing), 11 (gave way) or, for a joint weakness, 10.
    virtual int Respond(qvPhysicsObject* a, qvPhysicsObject* b, bool angular, float limit, qvPhysConstraintRow* rows,
                        int count) = 0;
};

struct qvPhysWeakness {
    float linearLimit = 0;
    qvIDynWeaknessConstraints* linearResponse = nullptr;
    uint8_t linearGivenWay = 0;
    qvV3 linearAccumulated{};
    float angularLimit = 0;
    qvIDynWeaknessConstraints* angularResponse = nullptr;
    uint8_t angularGivenWay = 0;
    qvV3 angularAccumulated{};
};

// The context every limit call-back receives: 0, the island's rows and their count.
struct qvPhysLimitContext {
    int32_t zero = 0;
    qvPhysConstraintRow* rows = nullptr;
    int32_t count = 0;
};

// A weak limit's call-back: (owner of A, owner of B or null, the limit, its strength, the row's
// impulse, the context) -> 9 ignore, 10 limit, 11 break.
using qvPhysLimitWeakness = int (*)(const void* ownerA, const void* ownerB, qvPhysLimit* limit, float strength,
                                    float impulse, qvPhysLimitContext* context);
// A limit's hit call-back: (owner, 0, the limit, side 0 cone, 1 first bound, 2 second, context).
using qvPhysLimitHit = int (*)(const void* owner, int zero, qvPhysLimit* limit, int side, qvPhysLimitContext* context);

enum : int32_t {
    QV_LIMIT_CONE = 1,
    QV_LIMIT_TWIST = 2,
    QV_LIMIT_SLIDE = 11,
    QV_LIMIT_BOX = 13,
    QV_LIMIT_DISTANCE = 14,
    QV_LIMIT_PLANE = 15,
};

struct qvPhysLimit {
    int32_t kind = 0;
    int32_t reserved = 0;
    qvPhysLimit* next = nullptr;
    float value1 = 0, value2 = 0;
    qvPhysLimitWeakness weakness = nullptr; // non-null: the limit is weak
    qvPhysLimitHit onHit = nullptr;
    int32_t reserved2 = 0;
    qvV3 vector1{}, vector2{};
    float strength = 0;
    qvV3 vector3{}, vector4{};
    // The joint whose list holds the limit and the limit's place in it; -1 once removed.
    qvPhysicsJoint* joint = nullptr;
    int32_t index = 0;
};

struct qvPhysicsJoint {
    uint16_t kind = 0;
    uint8_t worldFlags = 0; // world joints: bit 0, the linear axes are in the body's frame
    qvPhysWeakness* weakness = nullptr;
    qvPhysLimit* limits = nullptr;
    qvV3 childAnchor{};                  // the first (child) body's frame
    qvV3 parentAnchor{};                 // the second body's frame; a world joint's world point
    qvV3 axis1{}, axis2{};               // linear axes, second body's frame (world for world joints)
    qvV3 angularAxis1{}, angularAxis2{}; // angular axes, second body's frame (body frame for world joints)
    qvV3 childHinge{}, parentHinge{};    // hinge axes in each body's frame (world for world joints)
    qvPhysicsObject* other = nullptr;    // a second joint's partner
};

// The two records of a tree edge: each names the other body and keeps the other's placement in
// this body's frame; the child's record keeps the inverse of the edge's 3x3 response.
struct qvPhysJointSolveRecord {
    int32_t initialised = 0;
    qvPhysicsObject* other = nullptr;
    float inverseK[3][3] = {};
    float relative[12] = {};
};

// What the dynamics layer tells a body's owner at fixed moments of the body's life, and hears
// from it about contacts. Every operation does nothing by default; a body without a delegate of
// its own has the shared null delegate (qv_Phys_NullDelegate), which is never deleted.
class qvIDynSimpleObjectDelegate {
public:
    virtual ~qvIDynSimpleObjectDelegate() = default;
    virtual void OnActivate(qvPhysicsObject* body); // became active in its world
    virtual void OnRemove(qvPhysicsObject* body);   // stopped being active, or left its lump while active
    virtual void OnWake(qvPhysicsObject* body);
    virtual void OnSleep(qvPhysicsObject* body);
    virtual void OnSettled(qvPhysicsObject* body);
    virtual void OnSpare(qvPhysicsObject* body);
    // 10 accepts (the default); 11 skips the pair; 12 links the tree in and tests again.
    virtual int OnContact(qvPhysicsObject* body, qvPhysicsObject* other);
};

qvIDynSimpleObjectDelegate* qv_Phys_NullDelegate();

class qvIDynBreakableObject {
public:
    virtual ~qvIDynBreakableObject() = default;
    // Gives the breakable up when its body is destroyed (a shared breakable may outlive it).
    virtual void Release() { delete this; }
    virtual bool ShouldBreak(const void* owner, float impulse, qvPhysConstraintRow* rows, int count, float& fraction) = 0;
    virtual void Break(const void* owner) = 0;
    virtual void OnImpulseScale(float fraction) = 0;
};

struct qvDynImpact;

class qvIDynCollisionDelegate {
public:
    virtual ~qvIDynCollisionDelegate() = default;
    virtual void OnImpact(const qvDynImpact& impact); // once per pair and world step
    virtual void OnJointFailure(qvPhysicsObject* body, qvPhysicsObject* other);
    virtual void OnBreak(qvPhysicsObject* body, qvPhysicsObject* other) = 0;
};
