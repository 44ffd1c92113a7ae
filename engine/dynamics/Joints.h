// Joints of dynamics bodies: every body can be tied by up to three joints, to its jointed parent,
// to one second partner body and to the world. The operations take lumps (scene nodes that carry
// a body) and work on the lump's body; a joint is found, or made on demand, by naming the other
// lump (null for the world). The physics core turns the joints into rows each tick; this layer
// sets their kinds, anchors, axes, limits and weakness records. Placements come from the lump's
// physics-matrix attribute and moves are published through the controller. Main thread only.
#pragma once

#include "engine/maths/Matrix.h"
#include "engine/physics/PhysJoint.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

// Which of a body's joints an operation reached.
enum : int {
    QV_DYN_JOINT_NONE = 0,
    QV_DYN_JOINT_PARENT = 1,
    QV_DYN_JOINT_PARTNER = 2,
    QV_DYN_JOINT_WORLD = 3,
};

// Ownership flags of a body that mark a joint's limits as borrowed from another body.
enum : uint32_t {
    QV_DYN_OWN_PARTNER_JOINT_BORROWED = 0x8,
    QV_DYN_OWN_PARENT_LIMITS_BORROWED = 0x10,
    QV_DYN_OWN_WORLD_LIMITS_BORROWED = 0x20,
    QV_DYN_OWN_PARTNER_LIMITS_BORROWED = 0x80,
};

// The kind code: low byte the constrained linear directions (0 none .. 3 the anchors coincide),
// high byte the constrained angular directions (0 free .. 3 orientation locked).
constexpr int qv_DynJoint_LinearCount(uint16_t kind) { return kind & 0xff; }
constexpr int qv_DynJoint_AngularCount(uint16_t kind) { return kind >> 8; }
constexpr uint16_t qv_DynJoint_Kind(int linear, int angular) { return uint16_t((angular & 0xff) << 8 | (linear & 0xff)); }

// The joint between lump and other (null: the world joint), or null when there is none; *which
// (optional) tells which joint it is.
qvPhysicsJoint* qv_DynJoint_Find(QV::Lump* lump, QV::Lump* other, int* which = nullptr);
// The joint between lump and other, made when missing (a partner joint also makes other's body
// the second partner; a body keeps one partner joint, so another partner gets the same joint).
// Null, changing nothing, when the lump has no body or a joint cannot be made (out of memory).
qvPhysicsJoint* qv_DynJoint_GetOrMake(QV::Lump* other, QV::Lump* lump, int* which = nullptr);

// Counts of the joint found by qv_DynJoint_Find; nothing (and -1 from the query) without one.
void qv_DynJoint_FreeAngular(QV::Lump* lump, QV::Lump* other);
void qv_DynJoint_FreeLinear(QV::Lump* lump, QV::Lump* other);
int qv_DynJoint_QueryAngularCount(QV::Lump* lump, QV::Lump* other);

// The angular given-way byte of the joint's weakness record (taken from the physics weakness pool
// when the joint has none). Setting works on the joint found; clearing always on the world
// joint. 0; 30 without the joint; 14 when no weakness record can be had.
int qv_DynJoint_SetAngularGivenWay(QV::Lump* lump, QV::Lump* other);
int qv_DynJoint_ClearAngularGivenWay(QV::Lump* lump);

// Operations that make the joint when missing; 0, or 30 when it cannot be had.
int qv_DynJoint_MakeWorldPointFixed(QV::Lump* lump); // linear count 3
// Angular count 3; with other, the lump's placement relative to other becomes its relative
// placement attribute.
int qv_DynJoint_LockOrientation(QV::Lump* lump, QV::Lump* other);
// Axis in other's frame (the world's without other): the first sets axis 1, the second axis 2
// and the hinge normal, the third locks the orientation, later ones do nothing.
int qv_DynJoint_AddAngularAxis(const qvV3& axis, QV::Lump* other, QV::Lump* lump);
// Anchors on the lump (its frame) and on other (other's frame; the world for a world joint);
// either may be null and is then derived from the other one, or from the lump's origin. Both given
// on a point joint move the lump so that they meet. With other, the lump's body takes other's
// motion at that point.
int qv_DynJoint_SetAnchors(QV::Lump* lump, QV::Lump* other, const qvV3* onLump, const qvV3* onOther);

// A new empty joint of the body's own as its parent joint or world joint (which: 1 or 3),
// replacing the one it had (an own one freed, a borrowed one forgotten). Null without a body or
// memory.
qvPhysicsJoint* qv_DynJoint_MakeOwn(QV::Lump* lump, int which);
// A new zero-filled limit of the kind at the front of the joint's list.
qvPhysLimit* qv_DynJoint_AddLimitToFront(qvPhysicsJoint* joint, int32_t kind);
// Limits of a joint: a new zero-filled limit of the kind at the end of the joint's list (its index
// the place in the list), null when out of memory or without a joint.
qvPhysLimit* qv_DynJoint_AddLimit(QV::Lump* lump, QV::Lump* other, int32_t kind);
int qv_DynJoint_LimitCount(const qvPhysicsJoint* joint);
// Unlinks the limit from its joint's list, sets its index to -1 and frees it. 20 (and a log line)
// for a limit that is not in its joint's list, which is left alone.
int qv_DynJoint_RemoveLimit(qvPhysLimit* limit);
int qv_DynJoint_RemoveAllLimits(QV::Lump* lump, QV::Lump* other);
// Borrowed limits (another body's records) are only forgotten; owned ones are removed.
int qv_DynJoint_ReleaseLimits(QV::Lump* lump, QV::Lump* other);

// Frees the joints a body owns (not borrowed ones) with their limits and weakness records.
void qv_DynJoint_FreeAll(qvPhysicsObject* body);
// A body that goes away: every partner joint that names it is left free (no partner, kind 0).
void qv_DynJoint_ForgetPartner(const qvPhysicsObject* body);

// The lump's physics matrix (its physics-matrix attribute, else its own matrix); identity for null.
qvM34 qv_DynJoint_PhysicsMatrix(QV::Lump* lump);
