// Intersection tests and the small solvers of the engine maths.
// A segment is a start point and a displacement: the points start + t delta for t in [0, 1]; a ray
// has t >= 0 unbounded. A test that starts inside the solid reports a hit at t = 0. Hit
// parameters are written only on a hit. Inputs first, outputs last.
#pragma once

#include "engine/maths/Bounds.h"

// Slab tests against an axis-aligned box.
bool qv_Intersect_SegmentBox(const qvBox& box, const qvV3& start, const qvV3& delta, float& t);
bool qv_Intersect_RayBox(const qvBox& box, const qvV3& origin, const qvV3& direction, float& t);
bool qv_Intersect_SegmentSphere(const qvV3& start, const qvV3& delta, const qvV3& centre, float radius, float& t);
// Box a carried by aToB (a's frame into b's frame) against box b: an oriented separating-axis
// test, also correct for scaled or sheared matrices. Touching counts as overlapping.
bool qv_Intersect_BoxBox(const qvBox& a, const qvBox& b, const qvM34& aToB);
// True when some point of the segment origin + t direction comes within radius of the axis
// segment ab (a capsule); t is the first such parameter.
bool qv_Intersect_SegmentCapsule(const qvV3& origin, const qvV3& direction, const qvV3& a, const qvV3& b,
                                 float radius, float& t);
// The segment start + t direction against the finite cylinder of that radius around ab, with
// flat end caps. Result 1 on a hit, with t, the point and the unit outward normal; 0 on a miss
// (also for a zero-length axis or a radius not above 0).
int qv_Intersect_RayCylinder(const qvV3& start, const qvV3& direction, const qvV3& a, const qvV3& b, float radius,
                             qvV3& point, qvV3& normal, float& t);
// True when the sphere touches the solid cone from apex along direction, of length range and the
// half angle in degrees (clamped to 0..89.9).
bool qv_Intersect_ConeSphere(const qvV3& apex, const qvV3& direction, const qvV3& centre, float radius, float range,
                             float halfAngleDegrees);
// True when the box touches the infinite cone (apex and direction in the box's frame, cosine of
// the half angle). Exact: it tests the apex, the corners, the cone axis and the twelve edges.
bool qv_Intersect_BoxCone(const qvBox& box, const qvV3& apex, const qvV3& direction, float cosHalfAngle);

// alpha x^2 + beta x + gamma = 0. |alpha| < QV_SMALL: both roots -gamma/beta (false when |beta|
// is small too). Else D = beta^2 - 4 alpha gamma; false when D < 0, else the roots
// (sqrt D - beta) / (2 alpha) and (-beta - sqrt D) / (2 alpha). Outputs untouched on false.
bool qv_SolveQuadratic(float alpha, float beta, float gamma, float& root1, float& root2);
// p x + q y = r and s x + u y = w. With g = p u - q s: false (outputs untouched) when
// |g| < QV_SMALL, else x = (r u - q w) / g and y = (p w - r s) / g.
bool qv_Solve2x2(float p, float q, float r, float s, float u, float w, float& x, float& y);
