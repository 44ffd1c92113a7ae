#include "engine/dynamics/DynFaceForm.h"

#include "engine/maths/Intersect.h"
#include "engine/maths/VectorValues.h"
#include "engine/system/Console.h"

#include <atomic>
#include <cmath>

namespace {

using namespace qvVec;

constexpr float kParallel = 2.3841858e-7f; // |n.D| below this: the segment runs along the face
constexpr float kSlack = 1.0001f;          // barycentric slack of the segment test
constexpr float kWeightSlack = -0.0001f;

std::atomic<bool> g_unsupportedReported{false};

void ReportUnsupported(const char* where, int kind)
{
    // Once per run: a shape of such a kind is refused by the physics layer already, so the first
    // report names the fault and later calls stay quiet instead of flooding every frame.
    if (!g_unsupportedReported.exchange(true))
        qv_Console_Printf("dynamics: %s: a form of kind %d cannot be tested against faces; taken as not touching\n",
                          where, kind);
}

// A triangle whose corners lie on one line (or one point) has no inside: it touches nothing. So
// does one whose corners are not finite numbers (a corrupt face), rather than answering at random.
bool ZeroArea(const qvDynFace& f)
{
    const float areaSq = qv_V3_LengthSq(Cross(Sub(f.p[1], f.p[0]), Sub(f.p[2], f.p[0])));
    return !(areaSq > QV_SMALL_SQ) || !std::isfinite(areaSq);
}

qvV3 Carry(const qvM34& m, const qvV3& p)
{
    qvV3 out;
    qv_M34_TransformPoint(m, p, out);
    return out;
}

bool IsHullKind(int kind)
{
    return kind == QV_FORM_POLYHEDRON || kind == QV_FORM_WIRE_FRAME || kind == QV_FORM_POLYGON;
}

bool IsBoxKind(int kind)
{
    return kind == QV_FORM_ALIGNED_CUBOID || kind == QV_FORM_CRUSHABLE_CUBOID || kind == QV_FORM_CUBOID;
}

// The box of a box element and the matrix from the box's own frame into the faces' frame.
void BoxFrame(const qvForm& element, const qvM34& matrix, qvM34& out)
{
    if (element.kind == QV_FORM_CUBOID) qv_M34_ProductInto(element.placement, matrix, out);
    else out = matrix;
}

// The triangle's edges, carried into the element's frame, against the element.
bool TriangleEdgesMeet(const qvDynFace& face, const qvForm& element, const qvM34& inverse)
{
    static const qvShape kNoShape;
    const qvV3 c[3] = {Carry(inverse, face.p[0]), Carry(inverse, face.p[1]), Carry(inverse, face.p[2])};
    for (int i = 0; i < 3; ++i) {
        float t;
        qvV3 point, normal;
        if (kNoShape.IntersectElement(c[i], Sub(c[(i + 1) % 3], c[i]), 0, t, element, point, normal) != 0) return true;
    }
    return false;
}

bool FaceAgainstElement(const qvDynFace& face, const qvForm& element, const qvM34& inverse, const qvM34& matrix,
                        const char* where)
{
    if (IsBoxKind(element.kind)) {
        qvM34 m;
        BoxFrame(element, matrix, m);
        qvDynFaceQuery query;
        qv_DynFace_SetQueryBox(query, &element.box, &m);
        return !ZeroArea(face) && qv_DynFace_OverlapsQueryBox(face, query);
    }
    if (IsHullKind(element.kind)) return qv_DynFace_IntersectsPolyhedron(face, element, inverse, matrix);
    switch (element.kind) {
    case QV_FORM_SPHERE: return qv_DynFace_IntersectsSphere(face, Carry(matrix, element.centre), element.radius);
    case QV_FORM_TICTAC: return qv_DynFace_IntersectsTicTac(face, element, inverse, matrix);
    case QV_FORM_ROUNDED_POLYHEDRON: return qv_DynFace_IntersectsRoundedPolyhedron(face, element, inverse, matrix);
    default: ReportUnsupported(where, element.kind); return false;
    }
}

} // namespace

void qv_DynFace_ResetUnsupportedReport() { g_unsupportedReported.store(false); }

bool qv_DynFace_IntersectsSphere(const qvDynFace& face, const qvV3& K, float r)
{
    if (ZeroArea(face)) return false;
    const float s = Dot(face.n, K) - face.offset;
    if (std::fabs(s) > r) return false;
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
        const qvV3& a = face.p[i];
        const qvV3& b = face.p[(i + 1) % 3];
        const qvV3& opposite = face.p[(i + 2) % 3];
        const qvV3 e = Sub(b, a);
        const qvV3 m = Cross(e, face.n);
        const float h = Dot(m, a);
        const float sideK = Dot(m, K) - h, sideT = Dot(m, opposite) - h;
        if (!(sideK * sideT < 0)) continue;
        // The centre lies beyond this edge: its circle in the face's plane must reach the edge.
        if (qv_V3_LengthSq(m) * (r * r - s * s) < sideK * sideK) return false;
        const float k = Dot(e, K) - Dot(e, a);
        if (k >= 0 && k <= qv_V3_LengthSq(e)) return true;
        const qvV3& end = k < 0 ? a : b;
        if (qv_V3_LengthSq(Sub(end, K)) <= r * r) return true;
        outside = true;
    }
    return !outside;
}

bool qv_DynFace_IntersectsSegment(const qvDynFace& face, const qvV3& o, const qvV3& D, float& tMax, bool doubleSided)
{
    const qvV3& n = face.n;
    const float q = Dot(n, D);
    if (q > 0 && !doubleSided && !(face.flags & QV_FACE_DOUBLE_SIDED)) return false;
    if (std::fabs(q) < kParallel) return false;
    const float p = Dot(n, Sub(o, face.p[0]));
    const float t = -p / q;
    if (!(t >= 0 && t <= tMax)) return false;
    const qvV3 X = Add(o, Mul(D, t));
    // Project onto the two axes that leave out the normal's largest component.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int u = 0, v = 1;
    const float larger = ax > ay ? ax : ay;
    if (!(az > larger)) {
        u = ax > ay ? 1 : 0;
        v = 2;
    }
    const qvV3 E1 = Sub(face.p[1], face.p[0]), E2 = Sub(face.p[2], face.p[0]), W = Sub(X, face.p[0]);
    auto c = [](const qvV3& w, int k) { return (&w.x)[k]; };
    const float den = c(E1, u) * c(E2, v) - c(E2, u) * c(E1, v);
    if (den == 0) return false;
    const float betaNum = c(E1, u) * c(W, v) - c(E1, v) * c(W, u);
    const float alphaNum = c(W, u) * c(E2, v) - c(W, v) * c(E2, u);
    const float limit = std::fabs(den) * kSlack;
    if (std::fabs(betaNum) > limit || std::fabs(alphaNum) > limit) return false;
    const float beta = betaNum / den, alpha = alphaNum / den;
    if (beta < kWeightSlack || alpha < kWeightSlack || alpha + beta > kSlack) return false;
    tMax = t;
    return true;
}

bool qv_DynFace_IntersectsTicTac(const qvDynFace& face, const qvForm& element, const qvM34& inverse, const qvM34& matrix)
{
    if (ZeroArea(face)) return false;
    const float r = element.radius;
    const qvV3 A = Carry(matrix, element.ends[0]), B = Carry(matrix, element.ends[1]);
    const float s0 = Dot(face.n, A) - face.offset, s1 = Dot(face.n, B) - face.offset;
    if (std::fmin(s0, s1) > r || std::fmax(s0, s1) < -r) return false;
    // The triangle's edges against the capsule's cylinder, in the element's frame.
    const qvV3 c[3] = {Carry(inverse, face.p[0]), Carry(inverse, face.p[1]), Carry(inverse, face.p[2])};
    for (int i = 0; i < 3; ++i) {
        qvV3 point, normal;
        float t;
        if (qv_Intersect_RayCylinder(c[i], Sub(c[(i + 1) % 3], c[i]), element.ends[0], element.ends[1], r, point, normal,
                                     t) > 0 &&
            t >= 0 && t <= 1)
            return true;
    }
    float tMax = 1.0f;
    if (qv_DynFace_IntersectsSegment(face, A, Sub(B, A), tMax, true)) return true;
    // The round ends as spheres: over the triangle, and also reaching an edge or corner beyond the
    // cylinder's flat caps, which the cylinder test cannot see.
    return qv_DynFace_IntersectsSphere(face, A, r) || qv_DynFace_IntersectsSphere(face, B, r);
}

bool qv_DynFace_IntersectsPolyhedron(const qvDynFace& face, const qvForm& element, const qvM34& inverse,
                                     const qvM34& matrix)
{
    if (ZeroArea(face)) return false;
    const qvHull& h = element.hull;
    if (!h.vertices || !h.edges || h.vertexCount <= 0) return false;
    // The face's plane in the element's frame, from the carried corners (exact for any placement).
    qvPlane plane;
    qv_Plane_FromPoints(Carry(inverse, face.p[1]), Carry(inverse, face.p[0]), Carry(inverse, face.p[2]), plane);
    auto side = [&](int v) {
        const float d = Dot(plane.n, h.vertices[v]) - plane.d;
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
    };
    bool crossing = false;
    for (int i = 0; i < h.edgeCount; ++i) {
        const qvHullEdge e = h.edges[i];
        if (e.a >= h.vertexCount || e.b >= h.vertexCount || side(e.a) == side(e.b)) continue;
        crossing = true;
        const qvV3 a = Carry(matrix, h.vertices[e.a]), b = Carry(matrix, h.vertices[e.b]);
        float tMax = 1.0f;
        if (qv_DynFace_IntersectsSegment(face, a, Sub(b, a), tMax, true)) return true;
    }
    if (!crossing) return false;
    return TriangleEdgesMeet(face, element, inverse);
}

bool qv_DynFace_IntersectsRoundedPolyhedron(const qvDynFace& face, const qvForm& element, const qvM34& inverse,
                                            const qvM34& matrix)
{
    if (ZeroArea(face)) return false;
    const qvHull& h = element.hull;
    if (!h.vertices || h.vertexCount <= 0) return false;
    if (TriangleEdgesMeet(face, element, inverse)) return true;
    for (int i = 0; i < h.edgeCount && h.edges; ++i) {
        const qvHullEdge e = h.edges[i];
        if (e.a >= h.vertexCount || e.b >= h.vertexCount) continue;
        const qvV3 a = Carry(matrix, h.vertices[e.a]), b = Carry(matrix, h.vertices[e.b]);
        float tMax = kSlack;
        // Both directions: an edge piercing a single-sided face from behind still cuts into it.
        if (qv_DynFace_IntersectsSegment(face, a, Sub(b, a), tMax, true)) return true;
    }
    for (int v = 0; v < h.vertexCount; ++v)
        if (qv_DynFace_IntersectsSphere(face, Carry(matrix, h.vertices[v]), element.radius)) return true;
    return false;
}

// The caller's placement of the faces' query (identity without one) and its inverse; false for a
// matrix that cannot be inverted.
static bool CallerFrame(const qvM34* matrix, qvM34& m, qvM34& inverse)
{
    if (!matrix) {
        qv_M34_SetIdentity(m);
        qv_M34_SetIdentity(inverse);
        return true;
    }
    m = *matrix;
    return qv_M34_Invert(m, inverse);
}

bool qv_DynFace_IntersectsForm(const qvM34* matrix, const qvDynFace& face, const qvForm& form)
{
    qvM34 m, inverse;
    if (!CallerFrame(matrix, m, inverse)) return false;
    for (const qvForm* e = &form; e; e = e->next)
        if (FaceAgainstElement(face, *e, inverse, m, "qv_DynFace_IntersectsForm")) return true;
    return false;
}

bool qv_DynFaceList_FormIntersection(const qvForm& element, const qvDynFaceList& list, const qvM34& inverse,
                                     const qvM34& matrix)
{
    if (IsBoxKind(element.kind)) {
        qvM34 m;
        BoxFrame(element, matrix, m);
        qvDynFaceQuery query;
        qv_DynFace_SetQueryBox(query, &element.box, &m);
        for (int i = 0; i < list.count; ++i) {
            const qvDynFace& f = list.Face(i);
            if (!ZeroArea(f) && qv_DynFace_OverlapsQueryBox(f, query)) return true;
        }
        return false;
    }
    const bool supported = IsHullKind(element.kind) || element.kind == QV_FORM_SPHERE ||
                           element.kind == QV_FORM_TICTAC || element.kind == QV_FORM_ROUNDED_POLYHEDRON;
    if (!supported) {
        ReportUnsupported("qv_DynFaceList_FormIntersection", element.kind);
        return false;
    }
    for (int i = 0; i < list.count; ++i)
        if (FaceAgainstElement(list.Face(i), element, inverse, matrix, "qv_DynFaceList_FormIntersection")) return true;
    return false;
}

bool qv_DynFaceList_IntersectsShape(const qvM34* matrix, const qvDynFaceList& list, const qvShape& shape)
{
    qvM34 m, inverse;
    if (!CallerFrame(matrix, m, inverse)) return false;
    for (const qvForm* e = shape.first; e; e = e->next)
        if (qv_DynFaceList_FormIntersection(*e, list, inverse, m)) return true;
    return false;
}
