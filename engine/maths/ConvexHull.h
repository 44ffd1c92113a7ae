// The convex hull builder of the polyhedral forms. It works in place on a form's hull arrays:
// the input points become the hull's corners (packed from index 0), and the edges and the face
// planes (unit outward normal and distance) are written beside them. Points in one plane give
// a flat polygon; collinear and coincident points give their own result codes, which form
// creation treats as an invalid hull. It keeps no state between calls and may run on several
// threads at once on different hulls.
#pragma once

#include "engine/maths/Form.h"

enum qvHullResult : int {
    QV_HULL_SOLID = 0,
    QV_HULL_COINCIDENT = 1, // one corner, no edges, no faces
    QV_HULL_COLLINEAR = 2,  // the two extreme points and one edge
    QV_HULL_PLANAR = 3,     // a flat polygon: m corners, m edges, m + 2 planes
    QV_HULL_FAILED = 8,     // an inconsistent insertion or a full table; all counts cleared
};

// Limits of one insertion and of the flat builder; going past one fails the build (8).
constexpr int QV_HULL_MAX_NEW_EDGES = 894;
constexpr int QV_HULL_MAX_NEW_FACES = 596;
constexpr int QV_HULL_MAX_COPLANAR_EDGES = 20;
constexpr int QV_HULL_MAX_POLYGON_CORNERS = 300;
constexpr int QV_HULL_EDGE_FACE_TABLE = 128;

// Builds the hull of hull.vertexCount points. edgeFaces (at least hull.edgeCapacity records) may
// be null; when given it receives the two faces of every edge of a solid hull.
int qv_ConvexHull_Build(qvHull& hull, qvHullEdgeFaces* edgeFaces);
// For each edge of a finished hull, the first two faces (in face order) whose planes hold both
// ends (|n.p - d| < 1e-5). 0 on success; 1 when the hull has more than tableSize edges or an edge
// lies on fewer than two faces.
int qv_ConvexHull_DeriveEdgeFaces(const qvHull& hull, qvHullEdgeFaces* table, int tableSize);
