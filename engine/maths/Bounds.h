// Axis-aligned boxes and planes of the engine maths.
// qvBox is six floats, min x, y, z then max x, y, z; a box whose min exceeds its max on some axis
// is empty and overlaps nothing. qvPlane is four floats, a unit normal n and a distance d: a point
// p lies on it when n.p = d, and qv_Plane_Distance is n.p - d. Inputs first, outputs last.
#pragma once

#include "engine/maths/Matrix.h"

struct qvBox {
    qvV3 min, max;
};
struct qvPlane {
    qvV3 n;
    float d;
};

static_assert(sizeof(qvBox) == 24 && sizeof(qvPlane) == 16, "boxes and planes are packed floats");

// True when the boxes overlap; touching faces count.
bool qv_BBox_Overlap(const qvBox& a, const qvBox& b);
bool qv_BBox_ContainsPoint(const qvBox& box, const qvV3& p); // faces included
// The smallest box holding both (out may alias).
void qv_BBox_Union(const qvBox& a, const qvBox& b, qvBox& out);
// The axis-aligned bounds of the box's eight corners carried by the matrix.
void qv_BBox_Transform(const qvBox& box, const qvM34& m, qvBox& out);
// The bounds of the points. No points: out is the zero box and the result false.
bool qv_BBox_FromPoints(const qvV3* points, int count, qvBox& out);
// Writes the point of the box closest to p; true when its squared distance is at most rangeSq.
bool qv_BBox_ClosestPoint(const qvV3& p, const qvBox& box, float rangeSq, qvV3& out);

// n = norm((a - origin) x (b - origin)), d = n.origin. A degenerate triangle (squared cross
// product at most QV_SMALL_SQ) gives n = (1, 0, 0) and false.
bool qv_Plane_FromPoints(const qvV3& a, const qvV3& origin, const qvV3& b, qvPlane& out);
// n.p - d; with foot given, also the foot point p - (n.p - d) n.
float qv_Plane_Distance(const qvPlane& plane, const qvV3& p, qvV3* foot = nullptr);
// False when the whole box lies strictly on one side; true when corners lie on both sides or on
// the plane.
bool qv_Plane_CutsBox(const qvBox& box, const qvPlane& plane);
// The point common to three planes; false (out untouched) when they do not meet in one point.
bool qv_Plane_Intersect3(const qvPlane& a, const qvPlane& b, const qvPlane& c, qvV3& out);
// A sphere against a volume of six planes (n.p - d positive inside): 0 outside (touching is not
// outside), 9 crossing the first plane, 1 crossing another plane, 2 wholly inside.
int qv_Sphere_ClassifyPlanes(const qvPlane* planes6, const qvV3& centre, float radius);
