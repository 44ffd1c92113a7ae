// Collision forms and shapes: the typed convex elements a physics body is built from.
// A qvForm is one element (box, hull, sphere, capsule, half space...); a qvShape chains forms
// and keeps their joint bounds. Hull forms own their vertex, edge and plane arrays, sized by
// qv_Form_Create for the number of input points and filled by the convex hull builder; the
// collision code reads them directly and never writes them. Forms are created and destroyed
// on the loading side; reading them from several threads at once is safe.
#pragma once

#include "engine/maths/Bounds.h"

#include <cstdint>

enum qvFormKind : int {
    QV_FORM_NULL = 0,
    QV_FORM_ALIGNED_CUBOID = 1,
    QV_FORM_POLYHEDRON = 2,
    QV_FORM_WIRE_FRAME = 3, // vertices and edges only, no planes
    QV_FORM_POLYGON = 4,    // a flat hull: two opposite face planes and one side plane per edge
    QV_FORM_SPHERE = 5,
    QV_FORM_TICTAC = 6, // capsule: two end points and a radius
    QV_FORM_CUBOID = 7, // a box in a placement of its own
    QV_FORM_ALIGNED_HALF_SPACE = 8,
    QV_FORM_HALF_SPACE = 9,
    QV_FORM_ROUNDED_POLYHEDRON = 10, // a hull grown by a rounding radius
    QV_FORM_CRUSHABLE_CUBOID = 11,
    QV_FORM_KIND_COUNT = 12,
};

struct qvHullEdge {
    uint16_t a, b; // vertex indices
};
struct qvHullEdgeFaces {
    uint16_t f0, f1; // the faces on either side; 0xffff for none
};
constexpr uint16_t QV_HULL_NO_FACE = 0xffff;

// The hull data of the polyhedral kinds (and the corners and edges of the box kinds). A point p
// lies inside plane i when planes[i].n . p <= planes[i].d.
struct qvHull {
    int16_t vertexCount = 0;
    int16_t edgeCount = 0;
    int16_t faceCount = 0;
    qvV3* vertices = nullptr;
    qvHullEdge* edges = nullptr;
    qvPlane* planes = nullptr;
    qvHullEdgeFaces* edgeFaces = nullptr; // kept for a rounded polyhedron, else null
    // Capacities of the arrays above; the builder fails rather than write past them.
    int vertexCapacity = 0;
    int edgeCapacity = 0;
    int planeCapacity = 0;
};

struct qvForm {
    int kind = QV_FORM_NULL;
    qvForm* next = nullptr;
    uint16_t groupBits = 1;   // a pair is tested unless one form's group meets the other's exclusion
    uint16_t excludeBits = 0; //
    qvBox bounds{};           // local bounds, grown by the rounding radius
    qvBox box{};              // the box kinds (a Cuboid's box lies in its placement)
    qvHull hull{};            // hull kinds; the box kinds get their 8 corners, 12 edges and 6 planes
    float radius = 0;         // rounding radius, sphere radius or capsule radius
    float radiusSq = 0;       // sphere
    qvV3 centre{};            // sphere
    uint8_t endFlag = 0;      // capsule: set when only the first end takes part in vertex tests
    qvV3 ends[2]{};           // capsule axis, from ends[0] to ends[1]
    qvM34 placement{};        // Cuboid: its box's placement in the shape
    qvPlane plane{};          // HalfSpace: inside where n.p <= d
    int axisCode = 0;         // AlignedHalfSpace: axis = code / 2, bit 0 the negative direction
    float offset = 0;         // AlignedHalfSpace: the plane's coordinate on that axis
};

// What qv_Form_Create needs per kind. Hull kinds take points (copied); the box kinds a box; a
// sphere a centre and radius; a capsule two ends and a radius.
struct qvFormDesc {
    int kind = QV_FORM_NULL;
    const qvV3* points = nullptr;
    int pointCount = 0;
    const qvHullEdge* edges = nullptr; // WireFrame: its edges (copied); other kinds ignore them
    int edgeCount = 0;
    qvBox box{};
    qvV3 centre{};
    qvV3 ends[2]{};
    float radius = -1; // below 0: the kind's default (0.1 for a rounded polyhedron)
    qvM34 placement = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qvPlane plane{};
    int axisCode = 0;
    float offset = 0;
    uint16_t groupBits = 1;
    uint16_t excludeBits = 0;
};

constexpr float QV_FORM_DEFAULT_ROUNDING = 0.1f;
constexpr int QV_ERR_INVALID_HULL = 194; // "dynamics: Invalid convex hull"

// Array sizes of a hull form of n points: 3n - 6 edges (0x7fff from 10925 points on), and n + 2
// planes below 6 points, else 2n - 4.
int qv_Form_EdgeCapacity(int points);
int qv_Form_PlaneCapacity(int points);

// Creates a form. Hull kinds build their hull: a solid hull makes the kind Polyhedron, a flat one
// Polygon (a rounded polyhedron keeps its kind); any other hull result gives 194 with the form
// still made, its edge and face counts cleared. An unknown kind or a negative count gives 30 and
// no form. The bounds are recomputed from the vertices (grown by the rounding radius).
int qv_Form_Create(const qvFormDesc& desc, qvForm*& out);
void qv_Form_Destroy(qvForm* form);
// Recomputes the form's local bounds from its geometry.
void qv_Form_UpdateBounds(qvForm& form);
// Fills the 8 corners (corner i takes max x for bit 0, max y for bit 1, max z for bit 2), the 12
// standard box edges and the 6 planes of a box form from its box.
void qv_Form_SetBoxHull(qvForm& form);

// The plane of a half-space form (a HalfSpace's own, an AlignedHalfSpace's built from its axis
// code and offset); false for every other kind.
bool qv_Form_HalfSpacePlane(const qvForm& f, qvPlane& out);

// The 12 standard box edges as pairs of corner indices.
extern const qvHullEdge qv_Form_BoxEdges[12];

// Overlap tests. All treat the forms as convex solids, a rounding or capsule radius included.
// Both forms at a placement of B in A's frame; kind pairs without a test (half spaces, null)
// give false.
bool qv_Form_OverlapAtPlacement(const qvForm& a, const qvForm& b, const qvM34& bInA);
// Form a given by its points already carried into b's frame (stride in floats between points),
// grown by radiusA, against form b's own points grown by radiusB.
bool qv_Form_OverlapConvex(const qvV3* aPoints, int aCount, int strideFloats, float radiusA, const qvForm& b,
                           float radiusB);
// A box form against a rounded polyhedron: the rounded form's points carried into the box's
// frame (stride in floats). mode 0 uses the rounding radius, any other mode the bare hull.
bool qv_Form_OverlapBoxRounded(int mode, const qvV3* roundedPoints, int count, int strideFloats,
                               const qvForm& rounded, const qvForm& box);
