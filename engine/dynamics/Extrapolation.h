// What the renderer sees of a body that the dynamics run up to one tick ahead: its physics matrix
// moved back along its velocities by the extrapolation time; the codec with which the action
// replay keeps the physics matrix (20-byte samples: the rotation as four 16-bit quaternion
// components, then the position as three floats) and velocities made from two placements; and
// the small queries of the dynamics layer. Main thread only.
#pragma once

#include "engine/dynamics/DynController.h"
#include "engine/maths/Bounds.h"
#include "engine/maths/Matrix.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;
struct qvDynWorld;
class qvIDynBreakableObject;
struct qvShape;

constexpr uint32_t QV_DYN_MATRIX_SAMPLE = 20;

// The lump's own matrix := its physics matrix, extrapolated when its activity has 0x4000 and the
// extrapolation time is above 0. 0; 30 without a body.
int qv_DynObject_RenderMatrix(QV::Lump* lump);
int qv_DynObject_RenderMatrixOfRef(qvDynRef* ref);
// out := physics moved back by the body's linear velocity and turned back about its centre of
// mass by its start angular velocity, both over the extrapolation time.
void qv_DynObject_ExtrapolateMatrix(QV::Lump* lump, qvM34& out, const qvM34& physics);
void qv_DynObject_ExtrapolateMatrixBy(const qvPhysicsObject& body, float seconds, qvM34& out, const qvM34& physics);

// The codec of the physics-matrix attribute.
void qv_DynReplay_WriteMatrix(qvDynRef* ref, void* payload, const void* matrix, uint32_t payloadSize, uint32_t size);
void qv_DynReplay_ReadMatrix(qvDynRef* ref, void* matrix, const void* sample, uint32_t size, uint32_t payloadSize);
void qv_DynReplay_ApplyMatrixSample(qvDynRef* ref, int index, const void* current, void* decoded);
void qv_DynReplay_ApplyMatrixPair(qvDynRef* ref, int index, const void* second, void* first);
// Linear velocity (the centre of mass's way from a to b over one 0.04 s step) and angular velocity
// (the turn from a to b) written to the body's attributes without notification; the angular one
// also into its start angular velocity.
void qv_DynObject_VelocityFromPlacements(qvDynRef* ref, const qvM34& a, const qvM34& b);

// Small queries.
float qv_Dyn_GetExtrapolationTime();
bool qv_Dyn_IsBehindLastTick();
int qv_Dyn_GetTickPeriod();
float qv_Dyn_GetStepLength();
int qv_DynWorld_ActivateDefault();
int qv_DynWorld_DestroyDefaultAndTask();
qvDynWorld* qv_DynObject_GetWorld(QV::Lump* lump); // null without a body
uint32_t qv_DynObject_GetFlags(QV::Lump* lump);    // 0 without a body
bool qv_DynObject_IsImmovable(QV::Lump* lump);     // infinite mass and inertia
int qv_DynObject_Delete(qvPhysicsObject* body);    // 212 none, 218 in a world, 213 jointed, else 0
void qv_DynObject_SetBreakable(qvPhysicsObject* body, qvIDynBreakableObject* breakable);
bool qv_Lump_PositionAbovePlane(const float plane[4], const QV::Lump* lump);
// The rigs' tick-start pass as the frame channel's playback runs it, the clock untouched. 0.
int qv_Dyn_RigsTickStart();
// The per-frame update links, then those of their timed partner, each list from its head. 0.
int qv_Dyn_RunFrameUpdateHook();
int qv_DynObject_SetFlagsTo(uint32_t flags, QV::Lump* lump); // qv_DynObject_SetFlags; 0
// True when the lump's element is of the physics objects' class (or a class derived from it).
bool qv_DynObject_IsPhysical(QV::Lump* lump);
float qv_DynObject_ShapeVolume(QV::Lump* lump); // 0 without a body or shape
// The body takes the shape without owning it; a shape the body owned before goes with the change.
void qv_DynObject_SetShape(qvPhysicsObject* body, qvShape* shape);
// Records all the element's attributes unless it is recorded already, then marks it recorded;
// gives the records written (0 with the replay off). Stopping clears the mark. 30 without an element.
int qv_DynObject_StartRecording(QV::Lump* lump);
int qv_DynObject_StopRecording(QV::Lump* lump);
// A new simple object on the lump, with the shape (borrowed: the caller keeps it) and no collision
// delegate. The lump, or null when it carries a body already or has no layout.
QV::Lump* qv_DynObject_AttachNew(QV::Lump* lump, qvShape* shape);
int qv_DynObject_RemoveTreeOf(QV::Lump* lump); // qv_DynObject_RemoveTree
qvDynRef* qv_Lump_ElementRef(QV::Lump* lump);
// The lump's collision-tree member out of every leaf; nothing without one.
void qv_Lump_OctreeMemberRemove(QV::Lump* lump);
// The member linked into the leaves its box overlaps: true; false (nothing done) without one.
bool qv_Lump_OctreeMemberPlace(QV::Lump* lump);
// The turn of the corner j between i and k of two-float points: s = (Pk.y - Pj.y)(Pi.x - Pj.x) -
// (Pi.y - Pj.y)(Pk.x - Pj.x); negative s turns one way, positive the other, 0 neither.
bool qv_Pt2_TurnNegative(const float* points, uint16_t i, uint16_t j, uint16_t k);
bool qv_Pt2_TurnPositive(const float* points, uint16_t i, uint16_t j, uint16_t k);

// The lumps of the tree within radius of point (world), chained through their collect links from
// head; lumps carrying a body, and everything below them, are never reported. A lump naming a
// model by its model-table index is tested with that model in its own space; otherwise a lump
// whose object is a model is tested with it, matrix carrying the point (null: each lump's own
// matrix). Gives the count.
int qv_Lump_RadiusQuery(QV::Lump* lump, const qvV3& point, float radius, const qvBox& box, const qvM34* matrix,
                        QV::Lump** head);
