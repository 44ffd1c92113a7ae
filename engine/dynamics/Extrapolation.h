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

// The lumps of the tree within radius of point (world), chained through their collect links from
// head; lumps carrying a body, and everything below them, are never reported. matrix carries the
// tree's models into the point's space (null: each lump's own matrix). Gives the count.
int qv_Lump_RadiusQuery(QV::Lump* lump, const qvV3& point, float radius, const qvBox& box, const qvM34* matrix,
                        QV::Lump** head);
