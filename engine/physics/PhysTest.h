// The geometric tests that both collision passes share: a segment (a point moving in a straight
// line during one step) against one form, with the end-of-move touching tests beside them, and
// the two per-kind dispatchers. Everything is single precision, works in one frame chosen by the
// caller (as a rule the tested form's local frame), keeps no state and allocates nothing.
//
// Conventions: a fraction t in [0, 1] names the point S + t (E - S); no hit is QV_PHYS_NO_HIT
// (2.0) in the tests that preset their fraction; a point that ends within QV_PHYS_SKIN of a
// surface without crossing it touches at the end (fraction 1, result 512 or 2); the returned
// normal points into the tested form (from the moving point toward it), except in the rounded
// plane-list test, which returns the entry plane's outward normal.
#pragma once

#include "engine/maths/Shape.h"

constexpr float QV_PHYS_NO_HIT = 2.0f;
constexpr float QV_PHYS_SKIN = 0.01f;
constexpr int QV_PHYS_MAX_PLANES = 512;
constexpr int QV_PHYS_TOUCH = 512; // result: touching at the end of the move

// Segment against a convex plane list grown by margin: -1 start inside (fraction 0), 0 no hit,
// else 1 + the entry plane.
int qv_PhysTest_SegmentPolytope(const qvV3& start, const qvV3& end, const qvHull& planes, float margin, qvV3& hit,
                                float& fraction);
// True when the squared distance from p to the box is at most boundSq; closest receives the
// box's nearest point.
bool qv_PhysTest_PointNearBox(const qvV3& p, const qvBox& box, qvV3& closest, float boundSq);
// The slab test: -1 start inside (fraction untouched), 0 no hit, axis + 1 for a maximum face,
// axis + 5 for a minimum face.
int qv_PhysTest_SegmentBox(const qvV3& start, const qvBox& box, const qvV3& end, qvV3& hit, float& fraction);
// The slab test with its normal, or 512 when the end lies within the skin of the box.
int qv_PhysTest_SegmentBoxContact(const qvV3& start, const qvV3& end, const qvBox& box, qvV3& normal, qvV3& hit,
                                  float& fraction);
// 512 when the point lies inside or within tolerance outside every plane; 0 otherwise.
int qv_PhysTest_PointPolytopeTouch(const qvV3& p, const qvHull& planes, float tolerance, qvV3& normal, qvV3& point);
// qv_PhysTest_SegmentPolytope (margin 0) with its normal, or 512 when the end touches.
int qv_PhysTest_SegmentPolytopeContact(const qvV3& start, const qvV3& end, const qvHull& planes, qvV3& normal, qvV3& hit,
                                       float& fraction);
// Segment against a sphere form: -1 start inside, 0 no hit, 1 hit. normal may be null.
int qv_PhysTest_SegmentSphere(const qvV3& start, const qvV3& end, const qvForm& sphere, qvV3* normal, qvV3& hit,
                              float& fraction);
// The sphere test, or 2 when the end lies within the skin outside the sphere.
int qv_PhysTest_SegmentSphereContact(const qvV3& start, const qvV3& end, const qvForm& sphere, qvV3& normal, qvV3& hit,
                                     float& fraction);
// Segment against the hull's planes grown by a + b. -1 start deep inside (inside the bare
// planes), 0 no hit, -2 a hit on an edge cylinder (edge tests on; an edge is skipped when its
// two vertices share a bit in vertexMask, which may be null), else 1 + the entry plane; a touch
// at the end reports its entry time above 1. The hit point lies on the form's rounded surface.
int qv_PhysTest_SegmentRoundedPolytope(const qvV3& start, const qvV3& end, const qvForm& form, float a, float b,
                                       bool edgeTests, const uint8_t* vertexMask, qvV3& normal, qvV3& point,
                                       float& fraction);
// The per-kind dispatchers. A kind they do not handle is physics error 1 (fatal).
int qv_PhysTest_SegmentFormContact(const qvV3& start, const qvV3& end, const qvForm& form, qvV3& normal, qvV3& hit,
                                   float& fraction);
int qv_PhysTest_SegmentForm(const qvV3& start, const qvV3& end, const qvForm& form, qvV3* normal, qvV3& hit,
                            float& fraction);
