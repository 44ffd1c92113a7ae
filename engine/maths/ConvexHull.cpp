#include "engine/maths/ConvexHull.h"
#include "engine/maths/VectorValues.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace qvVec;

constexpr float kPlaneTolerance = 1e-5f;
constexpr double kDegenerateSq = 9.9999994e-11;
constexpr double kCoincidentSq = 1e-6;
constexpr float kHullSlack = 1e-4f; // how far outside its finished hull an input point may lie

enum : uint8_t { kInside = 0,
                 kBeyond = 1,
                 kOn = 2 };

struct NewEdge {
    uint16_t a, b, f0, f1;
};

// Per-build scratch: sized once from the hull's capacities, so one insertion allocates nothing.
struct Scratch {
    std::vector<uint8_t> faceClass;
    std::vector<int> faceMap;
    std::vector<uint8_t> keepEdge;
    NewEdge newEdges[QV_HULL_MAX_NEW_EDGES];
    qvPlane newFaces[QV_HULL_MAX_NEW_FACES];
    qvHullEdge coplanar[QV_HULL_MAX_COPLANAR_EDGES];
    std::vector<qvHullEdgeFaces> edgeFaces; // the edges' faces as the insertion will leave them
    qvV3 centre{};                          // inside every face
};

qvV3 Cross(const qvV3& a, const qvV3& b)
{
    qvV3 out;
    qv_V3_Cross(a, b, out);
    return out;
}

double CrossLengthSqD(const qvV3& o, const qvV3& a, const qvV3& b)
{
    const double ax = double(a.x) - o.x, ay = double(a.y) - o.y, az = double(a.z) - o.z;
    const double bx = double(b.x) - o.x, by = double(b.y) - o.y, bz = double(b.z) - o.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    return cx * cx + cy * cy + cz * cz;
}

double DistanceSqD(const qvV3& a, const qvV3& b)
{
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return x * x + y * y + z * z;
}

// The plane of a triangle, worked in double: the slivers of thin hulls need it.
qvPlane PlaneThrough(const qvV3& a, const qvV3& b, const qvV3& c, const qvV3& onPoint)
{
    const double ax = double(b.x) - a.x, ay = double(b.y) - a.y, az = double(b.z) - a.z;
    const double bx = double(c.x) - a.x, by = double(c.y) - a.y, bz = double(c.z) - a.z;
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    qvPlane p;
    if (len > 0) p.n = qvV3{float(nx / len), float(ny / len), float(nz / len)};
    else p.n = qvV3{0, 0, 1};
    p.d = float(double(p.n.x) * onPoint.x + double(p.n.y) * onPoint.y + double(p.n.z) * onPoint.z);
    return p;
}

void Negate(qvPlane& p)
{
    p.n = qvV3{-p.n.x, -p.n.y, -p.n.z};
    p.d = -p.d;
}

// d - n.p: positive inside.
float Inside(const qvPlane& p, const qvV3& v) { return p.d - qv_V3_Dot(p.n, v); }

double InsideD(const qvPlane& p, const qvV3& v)
{
    return double(p.d) - (double(p.n.x) * v.x + double(p.n.y) * v.y + double(p.n.z) * v.z);
}

// The centre of the four corners of the starting tetrahedron: a point strictly inside every hull
// grown from it.
qvV3 Centroid(const qvV3* v)
{
    const double x = (double(v[0].x) + v[1].x + v[2].x + v[3].x) / 4, y = (double(v[0].y) + v[1].y + v[2].y + v[3].y) / 4;
    const double z = (double(v[0].z) + v[1].z + v[2].z + v[3].z) / 4;
    return qvV3{float(x), float(y), float(z)};
}

uint8_t Classify(const qvPlane& p, const qvV3& v)
{
    const float e = Inside(p, v);
    if (e < -kPlaneTolerance) return kBeyond;
    if (e < kPlaneTolerance) return kOn;
    return kInside;
}

// True when p lies on the line through a and b: the triangle's squared doubled area, measured
// against its longest side, is below the degenerate bound.
bool OnLine(const qvV3& a, const qvV3& b, const qvV3& p)
{
    const double ab = DistanceSqD(a, b), ap = DistanceSqD(a, p), bp = DistanceSqD(b, p);
    double longest = ab;
    if (ap > longest) longest = ap;
    if (bp > longest) longest = bp;
    if (longest <= 0) return true;
    return CrossLengthSqD(a, b, p) / longest < kDegenerateSq;
}

// Chooses four starting points: with more than 10 points the extremes along the directions of a
// regular tetrahedron are moved to the front.
void InitialSimplex(qvHull& hull)
{
    const int n = hull.vertexCount;
    if (n <= 10) return;
    static const qvV3 dirs[4] = {
        {0.0f, 1.0f, 0.0f},
        {0.942809f, -0.33333f, 0.0f},
        {-0.471405f, -0.33333f, 0.816497f},
        {-0.471405f, -0.33333f, -0.816497f},
    };
    float extreme[4] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    int index[4] = {-1, -1, -1, -1};
    for (int i = 0; i < n; ++i) {
        int best = -1;
        float bestValue = 0;
        for (int k = 0; k < 4; ++k) {
            const float v = qv_V3_Dot(hull.vertices[i], dirs[k]);
            if (v > extreme[k] && (best < 0 || v > bestValue)) {
                best = k;
                bestValue = v;
            }
        }
        if (best >= 0) {
            extreme[best] = bestValue;
            index[best] = i;
        }
    }
    for (int k = 0; k < 4; ++k)
        if (index[k] < 0) return;
    for (int k = 0; k < 4; ++k) {
        const int j = index[k];
        if (j < 4) {
            index[k] = index[j];
            index[j] = j;
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (index[k] >= 4) {
            const qvV3 t = hull.vertices[k];
            hull.vertices[k] = hull.vertices[index[k]];
            hull.vertices[index[k]] = t;
        }
    }
}

int Tetrahedron(qvHull& hull, qvHullEdgeFaces* ef)
{
    qvV3* v = hull.vertices;
    const int n = hull.vertexCount;
    int start = -1;
    for (int i = 0; i <= n - 4; ++i) {
        if (CrossLengthSqD(v[i], v[i + 1], v[i + 2]) >= kDegenerateSq) {
            start = i;
            break;
        }
    }
    if (start < 0) return QV_HULL_COLLINEAR;
    if (start > 0)
        for (int k = 0; k < 3; ++k) {
            const qvV3 t = v[k];
            v[k] = v[start + k];
            v[start + k] = t;
        }
    qvPlane* f = hull.planes;
    f[0] = PlaneThrough(v[0], v[1], v[2], v[0]);
    int apex = -1;
    for (int i = 3; i < n; ++i) {
        if (std::fabs(qv_V3_Dot(f[0].n, v[i]) - f[0].d) > kPlaneTolerance) {
            apex = i;
            break;
        }
    }
    if (apex < 0) return QV_HULL_PLANAR;
    if (apex != 3) {
        const qvV3 t = v[3];
        v[3] = v[apex];
        v[apex] = t;
    }
    if (Inside(f[0], v[3]) < kPlaneTolerance) Negate(f[0]);
    qvHullEdge* e = hull.edges;
    for (int j = 0; j < 3; ++j) {
        e[j] = qvHullEdge{uint16_t(j), uint16_t((j + 1) % 3)};
        e[3 + j] = qvHullEdge{uint16_t(j), 3};
        f[j + 1] = PlaneThrough(v[j], v[(j + 1) % 3], v[3], v[3]);
        ef[j] = qvHullEdgeFaces{0, uint16_t(j + 1)};
        ef[3 + j] = qvHullEdgeFaces{uint16_t(j + 1), uint16_t(((j + 2) % 3) + 1)};
    }
    // The side faces are turned by the sign at the tetrahedron's centre: on a thin tetrahedron the
    // opposite corner can lie within the tolerance of a side face and would turn it inside out.
    const qvV3 centre = Centroid(v);
    for (int k = 0; k < 3; ++k)
        if (InsideD(f[k + 1], centre) < 0) Negate(f[k + 1]);
    hull.vertexCount = 4;
    hull.edgeCount = 6;
    hull.faceCount = 4;
    return QV_HULL_SOLID;
}

// Adds the new edge (a, b) with face f; false when the pair already has two faces or the table
// is full.
bool AddNewEdge(Scratch& s, int& count, uint16_t a, uint16_t b, uint16_t f)
{
    for (int i = 0; i < count; ++i) {
        NewEdge& e = s.newEdges[i];
        if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) {
            if (e.f1 != QV_HULL_NO_FACE) return false;
            e.f1 = f;
            return true;
        }
    }
    if (count >= QV_HULL_MAX_NEW_EDGES) return false;
    s.newEdges[count++] = NewEdge{a, b, f, QV_HULL_NO_FACE};
    return true;
}

// How an insertion classifies faces within the tolerance of the point: as "on" (the face grows
// to take the point in), or, when that gives an inconsistent horizon on a thin hull, as beyond
// or as inside.
enum class OnRule { kOnFace,
                    kBeyond,
                    kInside,
                    kConnected };

// The faces the point sees as one connected patch grown from the face it is farthest beyond,
// with any face enclosed by seen faces added: the horizon of such a patch is one loop.
int ClassifyConnected(const qvHull& hull, const qvHullEdgeFaces* ef, const qvV3& p, uint8_t* cls)
{
    const int F = hull.faceCount, E = hull.edgeCount;
    int seed = -1;
    float worst = -kPlaneTolerance;
    for (int f = 0; f < F; ++f) {
        cls[f] = kInside;
        const float e = Inside(hull.planes[f], p);
        if (e < worst) {
            worst = e;
            seed = f;
        }
    }
    if (seed < 0) return 0;
    cls[seed] = kBeyond;
    int seen = 1;
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < E; ++i) {
            const uint16_t f0 = ef[i].f0, f1 = ef[i].f1;
            if ((cls[f0] == kBeyond) == (cls[f1] == kBeyond)) continue;
            const uint16_t other = cls[f0] == kBeyond ? f1 : f0;
            if (Inside(hull.planes[other], p) < 0) {
                cls[other] = kBeyond;
                ++seen;
                grew = true;
            }
        }
    }
    // A face ringed by seen faces would leave a second horizon loop: it goes with them.
    std::vector<int> edges(F, 0), seenNeighbours(F, 0);
    for (bool grew = true; grew;) {
        grew = false;
        std::fill(edges.begin(), edges.end(), 0);
        std::fill(seenNeighbours.begin(), seenNeighbours.end(), 0);
        for (int i = 0; i < E; ++i) {
            const uint16_t f0 = ef[i].f0, f1 = ef[i].f1;
            ++edges[f0];
            ++edges[f1];
            seenNeighbours[f0] += cls[f1] == kBeyond;
            seenNeighbours[f1] += cls[f0] == kBeyond;
        }
        for (int f = 0; f < F; ++f)
            if (cls[f] != kBeyond && edges[f] > 0 && seenNeighbours[f] == edges[f]) {
                cls[f] = kBeyond;
                ++seen;
                grew = true;
            }
    }
    return seen;
}

uint8_t ClassifyWith(const qvPlane& pl, const qvV3& v, OnRule rule)
{
    const uint8_t c = Classify(pl, v);
    if (c != kOn || rule == OnRule::kOnFace) return c;
    return rule == OnRule::kBeyond ? kBeyond : kInside;
}

// Inserts the point p as corner hull.vertexCount: nothing is written until the new edges and
// faces are known to close up. Returns 1 on success (also when p adds nothing), 0 when the
// horizon is inconsistent (the hull is untouched), -1 when a table is full.
int AddPoint(qvHull& hull, qvHullEdgeFaces* ef, Scratch& s, qvV3 p, OnRule rule)
{
    const int V = hull.vertexCount, E = hull.edgeCount, F = hull.faceCount;
    qvPlane* faces = hull.planes;
    uint8_t* cls = s.faceClass.data();
    int beyond = 0, on = 0, onFace = -1;
    if (rule == OnRule::kConnected) {
        beyond = ClassifyConnected(hull, ef, p, cls);
    } else {
        for (int f = 0; f < F; ++f) {
            cls[f] = ClassifyWith(faces[f], p, rule);
            if (cls[f] == kBeyond) ++beyond;
            if (cls[f] == kOn) {
                ++on;
                onFace = f;
            }
        }
    }
    if (beyond == 0) return 1;
    if (on == 1) {
        const qvPlane& pl = faces[onFace];
        const float move = pl.d - qv_V3_Dot(pl.n, p);
        p = qvV3{p.x + pl.n.x * move, p.y + pl.n.y * move, p.z + pl.n.z * move};
        beyond = 0;
        for (int f = 0; f < F; ++f) {
            cls[f] = Classify(faces[f], p);
            if (cls[f] == kBeyond) ++beyond;
        }
        if (beyond == 0) return 1;
    } else if (on > 1) {
        for (int i = 0; i < E; ++i) {
            const qvHullEdgeFaces& pair = ef[i];
            if (cls[pair.f0] != kOn || cls[pair.f1] != kOn) continue;
            if (OnLine(hull.vertices[hull.edges[i].a], hull.vertices[hull.edges[i].b], p)) continue;
            for (uint16_t f : {pair.f0, pair.f1})
                cls[f] = qv_V3_Dot(faces[f].n, p) > faces[f].d ? kBeyond : kInside;
        }
    }

    // Walk the edges: which survive, which face each horizon edge takes, the new edges.
    const uint16_t pIndex = uint16_t(V);
    int newEdgeCount = 0, newFaceCount = 0, coplanarCount = 0;
    for (int i = 0; i < E; ++i) {
        const qvHullEdgeFaces pair = ef[i];
        const uint8_t c0 = cls[pair.f0], c1 = cls[pair.f1];
        s.keepEdge[i] = !(c0 != kInside && c1 != kInside && !(c0 == kOn && c1 == kOn));
        s.edgeFaces[i] = pair;
        if (c0 == kOn && c1 == kOn) {
            if (coplanarCount >= QV_HULL_MAX_COPLANAR_EDGES) return -1;
            s.coplanar[coplanarCount++] = hull.edges[i];
        }
        if ((c0 == kBeyond) == (c1 == kBeyond)) continue;
        const uint16_t beyondFace = c0 == kBeyond ? pair.f0 : pair.f1;
        const uint16_t otherFace = c0 == kBeyond ? pair.f1 : pair.f0;
        const uint16_t a = hull.edges[i].a, b = hull.edges[i].b;
        uint16_t withFace = otherFace;
        if (cls[otherFace] != kOn) {
            if (newFaceCount >= QV_HULL_MAX_NEW_FACES) return -1;
            const qvV3& A = hull.vertices[a];
            const qvV3& B = hull.vertices[b];
            // Turned so the hull's centre lies inside: the sum of the two old normals that would
            // otherwise decide is close to zero at the rim of a thin hull.
            qvPlane nf = PlaneThrough(A, B, p, p);
            if (InsideD(nf, s.centre) < 0) Negate(nf);
            withFace = uint16_t(F + newFaceCount);
            s.newFaces[newFaceCount++] = nf;
            if (s.edgeFaces[i].f0 == beyondFace) s.edgeFaces[i].f0 = withFace;
            else s.edgeFaces[i].f1 = withFace;
        }
        const int added = AddNewEdge(s, newEdgeCount, a, pIndex, withFace) && AddNewEdge(s, newEdgeCount, b, pIndex, withFace);
        if (!added) return newEdgeCount >= QV_HULL_MAX_NEW_EDGES ? -1 : 0;
    }
    for (int c = 0; c < coplanarCount; ++c) {
        const uint16_t J = s.coplanar[c].a, I = s.coplanar[c].b;
        for (int k = 0; k < newEdgeCount; ++k) {
            if (s.newEdges[k].a == J) s.newEdges[k].a = I;
            else if (s.newEdges[k].a == I) s.newEdges[k].a = J;
        }
        for (int i = 0; i < E; ++i) {
            const qvHullEdge& e = hull.edges[i];
            if (s.keepEdge[i] && ((e.a == J && e.b == I) || (e.a == I && e.b == J))) {
                s.keepEdge[i] = 0;
                break;
            }
        }
    }

    // Check before writing: every new edge closed, every kept edge beside kept faces, room left.
    int edgesAfter = 0, facesAfter = newFaceCount;
    for (int i = 0; i < E; ++i) {
        if (!s.keepEdge[i]) continue;
        ++edgesAfter;
        for (uint16_t f : {s.edgeFaces[i].f0, s.edgeFaces[i].f1})
            if (f < F && cls[f] == kBeyond) return 0;
    }
    for (int k = 0; k < newEdgeCount; ++k) {
        if (s.newEdges[k].f0 == s.newEdges[k].f1) continue;
        if (s.newEdges[k].f1 == QV_HULL_NO_FACE) return 0;
        ++edgesAfter;
    }
    for (int f = 0; f < F; ++f) facesAfter += cls[f] != kBeyond;
    if (edgesAfter > hull.edgeCapacity || facesAfter > hull.planeCapacity || V >= hull.vertexCapacity) return -1;

    // Commit. Edges: surviving old ones, then new ones between two different faces.
    int edgeOut = 0;
    for (int i = 0; i < E; ++i) {
        if (!s.keepEdge[i]) continue;
        hull.edges[edgeOut] = hull.edges[i];
        ef[edgeOut] = s.edgeFaces[i];
        ++edgeOut;
    }
    for (int k = 0; k < newEdgeCount; ++k) {
        const NewEdge& e = s.newEdges[k];
        if (e.f0 == e.f1) continue;
        hull.edges[edgeOut] = qvHullEdge{e.a, e.b};
        ef[edgeOut] = qvHullEdgeFaces{e.f0, e.f1};
        ++edgeOut;
    }
    // Faces: drop those the point sees, append the new ones, renumber the edges' faces.
    int faceOut = 0;
    int* map = s.faceMap.data();
    for (int f = 0; f < F; ++f) {
        if (cls[f] == kBeyond) {
            map[f] = -1;
            continue;
        }
        map[f] = faceOut;
        faces[faceOut++] = faces[f];
    }
    for (int k = 0; k < newFaceCount; ++k) {
        map[F + k] = faceOut;
        faces[faceOut++] = s.newFaces[k];
    }
    for (int i = 0; i < edgeOut; ++i) ef[i] = qvHullEdgeFaces{uint16_t(map[ef[i].f0]), uint16_t(map[ef[i].f1])};
    hull.vertices[V] = p;
    hull.vertexCount = int16_t(V + 1);
    hull.edgeCount = int16_t(edgeOut);
    hull.faceCount = int16_t(faceOut);
    return 1;
}

// One insertion by the rules in order: a thin hull whose faces within the tolerance of the point
// give an inconsistent horizon is tried again with those faces counted as seen, as not seen, and
// with the seen faces taken as one connected patch.
bool Insert(qvHull& hull, qvHullEdgeFaces* ef, Scratch& s, const qvV3& p)
{
    for (OnRule rule : {OnRule::kOnFace, OnRule::kBeyond, OnRule::kInside, OnRule::kConnected}) {
        const int r = AddPoint(hull, ef, s, p, rule);
        if (r != 0) return r > 0;
    }
    return false;
}

// Drops the corners no edge uses, renumbering the edges.
void DropUnusedCorners(qvHull& hull)
{
    std::vector<int> newIndex(hull.vertexCount, -1);
    for (int i = 0; i < hull.edgeCount; ++i) {
        newIndex[hull.edges[i].a] = 0;
        newIndex[hull.edges[i].b] = 0;
    }
    int kept = 0;
    for (int v = 0; v < hull.vertexCount; ++v) {
        if (newIndex[v] < 0) continue;
        hull.vertices[kept] = hull.vertices[v];
        newIndex[v] = kept++;
    }
    for (int i = 0; i < hull.edgeCount; ++i) {
        hull.edges[i].a = uint16_t(newIndex[hull.edges[i].a]);
        hull.edges[i].b = uint16_t(newIndex[hull.edges[i].b]);
    }
    hull.vertexCount = int16_t(kept);
}

int Segment(qvHull& hull)
{
    qvV3* v = hull.vertices;
    const int n = hull.vertexCount;
    int far = -1;
    for (int i = 1; i < n; ++i)
        if (DistanceSqD(v[i], v[0]) > kCoincidentSq) {
            far = i;
            break;
        }
    if (far < 0) {
        hull.vertexCount = n > 0 ? 1 : 0;
        hull.edgeCount = 0;
        hull.faceCount = 0;
        return QV_HULL_COINCIDENT;
    }
    qvV3 e0 = v[0], e1 = v[far];
    for (int i = 1; i < n; ++i) {
        if (i == far) continue;
        const qvV3 q = v[i];
        if (qv_V3_Dot(Sub(q, e1), Sub(q, e0)) < 0) continue; // strictly between the ends
        if (qv_V3_Dot(Sub(q, e0), Sub(e1, e0)) < 0) e0 = q;
        else e1 = q;
    }
    if (hull.edgeCapacity < 1) return QV_HULL_FAILED;
    v[0] = e0;
    v[1] = e1;
    hull.edges[0] = qvHullEdge{0, 1};
    hull.vertexCount = 2;
    hull.edgeCount = 1;
    hull.faceCount = 0;
    return QV_HULL_SOLID;
}

int Planar(qvHull& hull)
{
    qvV3* v = hull.vertices;
    const int n = hull.vertexCount;
    int start = -1;
    for (int i = 0; i + 2 < n; ++i)
        if (CrossLengthSqD(v[i], v[i + 1], v[i + 2]) >= kDegenerateSq) {
            start = i;
            break;
        }
    if (start < 0) {
        const int r = Segment(hull);
        return r == QV_HULL_SOLID ? QV_HULL_COLLINEAR : r;
    }
    qvV3 normal = Cross(Sub(v[start + 1], v[start]), Sub(v[start + 2], v[start]));
    qv_V3_Normalise(normal);

    // A ring turning counter-clockwise about the normal.
    auto turn = [&](int a, int b, int c) { return qv_V3_Dot(normal, Cross(Sub(v[b], v[a]), Sub(v[c], v[b]))); };
    int ring[QV_HULL_MAX_POLYGON_CORNERS + 3];
    int m = 3;
    ring[0] = start;
    ring[1] = start + 1;
    ring[2] = start + 2;
    if (!(turn(start, start + 1, start + 2) > 0)) {
        ring[1] = start + 2;
        ring[2] = start + 1;
    }
    auto sees = [&](int a, int b, int pIndex) { return turn(a, b, pIndex) <= 0; };
    for (int pIndex = 0; pIndex < n; ++pIndex) {
        if (pIndex >= start && pIndex <= start + 2) continue;
        bool seen[QV_HULL_MAX_POLYGON_CORNERS + 3];
        int seeing = 0;
        for (int j = 0; j < m; ++j) {
            seen[j] = sees(ring[j], ring[(j + 1) % m], pIndex);
            seeing += seen[j];
        }
        if (seeing == 0 || seeing == m) continue;
        int s = -1;
        for (int j = 0; j < m; ++j)
            if (seen[j] && !seen[(j + m - 1) % m]) s = j; // the last start counts
        int e = s;
        while (seen[(e + 1) % m]) e = (e + 1) % m;
        int next[QV_HULL_MAX_POLYGON_CORNERS + 3];
        int count = 0;
        if (s <= e) {
            // The run s..e does not wrap: corners s+1..e give way to the point.
            for (int j = 0; j <= s; ++j) next[count++] = ring[j];
            next[count++] = pIndex;
            for (int j = e + 1; j < m; ++j) next[count++] = ring[j];
        } else {
            next[count++] = pIndex;
            for (int j = (e + 1) % m;; j = (j + 1) % m) {
                next[count++] = ring[j];
                if (j == s) break;
            }
        }
        if (count > QV_HULL_MAX_POLYGON_CORNERS) return QV_HULL_FAILED;
        for (int j = 0; j < count; ++j) ring[j] = next[j];
        m = count;
    }
    if (m > hull.vertexCapacity || m > hull.edgeCapacity || m + 2 > hull.planeCapacity) return QV_HULL_FAILED;
    qvV3 corners[QV_HULL_MAX_POLYGON_CORNERS];
    for (int j = 0; j < m; ++j) corners[j] = v[ring[j]];
    for (int j = 0; j < m; ++j) v[j] = corners[j];
    qvPlane* f = hull.planes;
    f[0] = qvPlane{normal, qv_V3_Dot(normal, v[0])};
    f[1] = f[0];
    Negate(f[1]);
    for (int j = 0; j < m; ++j) {
        const int nx = (j + 1) % m;
        hull.edges[j] = qvHullEdge{uint16_t(j), uint16_t(nx)};
        qvPlane side;
        side.n = Cross(Sub(v[nx], v[j]), normal);
        qv_V3_Normalise(side.n);
        side.d = qv_V3_Dot(side.n, v[j]);
        f[j + 2] = side;
    }
    hull.vertexCount = int16_t(m);
    hull.edgeCount = int16_t(m);
    hull.faceCount = int16_t(m + 2);
    return QV_HULL_SOLID;
}

void Clear(qvHull& hull)
{
    hull.vertexCount = 0;
    hull.edgeCount = 0;
    hull.faceCount = 0;
}

} // namespace

namespace {

// The solid build from the starting tetrahedron on. QV_HULL_FAILED when an insertion fails.
int BuildSolid(qvHull& hull, qvHullEdgeFaces* edgeFaces, const std::vector<qvV3>& input)
{
    auto scratch = std::make_unique<Scratch>();
    scratch->faceClass.resize(hull.planeCapacity + QV_HULL_MAX_NEW_FACES);
    scratch->faceMap.resize(hull.planeCapacity + QV_HULL_MAX_NEW_FACES);
    scratch->keepEdge.resize(hull.edgeCapacity);
    scratch->edgeFaces.resize(hull.edgeCapacity);
    scratch->centre = Centroid(hull.vertices);
    const int n = int(input.size());
    for (int i = 4; i < n; ++i)
        if (!Insert(hull, edgeFaces, *scratch, hull.vertices[i])) return QV_HULL_FAILED;
    DropUnusedCorners(hull);
    // A closed convex surface: Euler's formula, and at least three edges round every face.
    if (hull.vertexCount - hull.edgeCount + hull.faceCount != 2) return QV_HULL_FAILED;
    std::vector<int> faceEdges(hull.faceCount, 0);
    for (int i = 0; i < hull.edgeCount; ++i) {
        ++faceEdges[edgeFaces[i].f0];
        ++faceEdges[edgeFaces[i].f1];
    }
    for (int count : faceEdges)
        if (count < 3) return QV_HULL_FAILED;
    // Every input point inside: a thin cloud can pass the insertions and still come out dented.
    for (const qvV3& p : input)
        for (int f = 0; f < hull.faceCount; ++f)
            if (Inside(hull.planes[f], p) < -kHullSlack) return QV_HULL_FAILED;
    return QV_HULL_SOLID;
}

} // namespace

int qv_ConvexHull_Build(qvHull& hull, qvHullEdgeFaces* edgeFaces)
{
    const int n = hull.vertexCount;
    if (n >= 4) {
        if (hull.edgeCapacity < 6 || hull.planeCapacity < 4) {
            Clear(hull);
            return QV_HULL_FAILED;
        }
        std::vector<qvHullEdgeFaces> own;
        if (!edgeFaces) {
            own.resize(hull.edgeCapacity);
            edgeFaces = own.data();
        }
        const std::vector<qvV3> input(hull.vertices, hull.vertices + n);
        InitialSimplex(hull);
        if (Tetrahedron(hull, edgeFaces) == QV_HULL_SOLID) {
            if (BuildSolid(hull, edgeFaces, input) == QV_HULL_SOLID) return QV_HULL_SOLID;
            Clear(hull);
            return QV_HULL_FAILED;
        }
        std::copy(input.begin(), input.end(), hull.vertices);
        hull.vertexCount = int16_t(n);
    }
    const int r = Planar(hull);
    if (r == QV_HULL_FAILED) Clear(hull);
    return r != QV_HULL_SOLID ? r : QV_HULL_PLANAR;
}

int qv_ConvexHull_DeriveEdgeFaces(const qvHull& hull, qvHullEdgeFaces* table, int tableSize)
{
    if (hull.edgeCount > tableSize) return 1;
    for (int i = 0; i < hull.edgeCount; ++i) {
        const qvV3& a = hull.vertices[hull.edges[i].a];
        const qvV3& b = hull.vertices[hull.edges[i].b];
        int found = 0;
        uint16_t faces[2] = {QV_HULL_NO_FACE, QV_HULL_NO_FACE};
        for (int f = 0; f < hull.faceCount && found < 2; ++f) {
            const qvPlane& p = hull.planes[f];
            if (std::fabs(qv_V3_Dot(p.n, a) - p.d) < kPlaneTolerance && std::fabs(qv_V3_Dot(p.n, b) - p.d) < kPlaneTolerance)
                faces[found++] = uint16_t(f);
        }
        if (found < 2) return 1;
        table[i] = qvHullEdgeFaces{faces[0], faces[1]};
    }
    return 0;
}
