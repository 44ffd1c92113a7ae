/*
 * Sweeps one collision form against another along a straight relative motion and lowers fraction
 * to the first part of that motion at which they touch. qv_FormSweep_Forms chooses a branch by the
 * two kinds and splits the pair into points, spheres, edges and planes, and the small sweeps solve
 * each of these for its time. They share the caller's fraction, which is both the upper limit for
 * later tests and the result: a test may lower it but never raises it. Times at or below zero are
 * dropped, so a contact that exists at the start is not reported.
 */
#include "engine/physics/PhysFormSweep.h"

#include "engine/maths/Intersect.h"
#include "engine/maths/VectorValues.h"

#include <cmath>
#include <initializer_list>

namespace {

using namespace qvVec;

// One threshold serves several quantities: speeds along a normal, cross product lengths, and
// triple products of edges and motion. Below it a division would blow up, so the case counts as
// parallel.
constexpr float kTiny = QV_SMALL;

// The smaller real root of a t^2 + b t + c; false when there is none.
bool SmallerRoot(float a, float b, float c, float& t)
{
    float r1, r2;
    if (!qv_SolveQuadratic(a, b, c, r1, r2)) return false;
    // For a sphere or cylinder the smaller root is the time of entry and the larger that of
    // leaving.
    t = r1 < r2 ? r1 : r2;
    return true;
}

// With fraction 0.6, a time of 0.4 is taken, while 0.7, 0 and -0.1 are not. A NaN fails both
// comparisons and is dropped too.
void Lower(float t, float& fraction)
{
    if (t > 0 && t < fraction) fraction = t;
}

// Kinds whose shape is read from f.hull. A rounded polyhedron counts as well, so a caller that
// needs sharp corners must exclude it itself.
bool IsHull(int k)
{
    return k == QV_FORM_POLYHEDRON || k == QV_FORM_POLYGON || k == QV_FORM_WIRE_FRAME || k == QV_FORM_ROUNDED_POLYHEDRON;
}
bool IsBoxOrHull(int k) { return IsHull(k) || k == QV_FORM_ALIGNED_CUBOID || k == QV_FORM_CUBOID || k == QV_FORM_CRUSHABLE_CUBOID; }

// The corners of a box form in the common frame (a Cuboid's through its placement).
void Corners(const qvForm& f, qvV3 out[8])
{
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the maximum on x, y and z, so i = 5 is (max x, min y, max
        // z). qv_Form_BoxEdges is used with this numbering, and qv_FormSweep_SphereAgainstBox
        // repeats it, so the three must change together.
        const qvV3 c{(i & 1) ? f.box.max.x : f.box.min.x, (i & 2) ? f.box.max.y : f.box.min.y, (i & 4) ? f.box.max.z : f.box.min.z};
        if (f.kind == QV_FORM_CUBOID) qv_M34_TransformPoint(f.placement, c, out[i]);
        else out[i] = c;
    }
}

// The points and edges a form brings to vertex and edge tests.
int Points(const qvForm& f, qvV3 corners[8], const qvV3*& points)
{
    // For a box, points ends up in the caller's corners buffer, for a hull in the form's own
    // vertices, so the buffer must outlive points.
    if (f.kind == QV_FORM_CUBOID || f.kind == QV_FORM_ALIGNED_CUBOID || f.kind == QV_FORM_CRUSHABLE_CUBOID) {
        Corners(f, corners);
        points = corners;
        return 8;
    }
    points = f.hull.vertices;
    return f.hull.vertexCount;
}
const qvHullEdge* Edges(const qvForm& f, int& count)
{
    // The edge indices refer to the array that Points gives for the same form.
    if (f.kind == QV_FORM_CUBOID || f.kind == QV_FORM_ALIGNED_CUBOID || f.kind == QV_FORM_CRUSHABLE_CUBOID) {
        count = 12;
        return qv_Form_BoxEdges;
    }
    count = f.hull.edgeCount;
    return f.hull.edges;
}

// Points moving by d against a box form (a Cuboid through its placement).
void PointsAgainstBoxForm(const qvV3* points, int count, const qvV3& d, const qvForm& box, float& fraction)
{
    for (int i = 0; i < count; ++i) {
        qvV3 p = points[i], v = d;
        if (box.kind == QV_FORM_CUBOID) {
            // Point and motion are both taken into the box's own frame, the motion without the
            // translation since it is a direction. The time found there holds in the common frame
            // as well.
            qvV3InverseTransformPoint(box.placement, points[i], p);
            qv_M33_MulV3(box.placement, d, v);
        }
        qv_FormSweep_PointAgainstBox(p, box.box, v, fraction);
    }
}

// Points moving by d against a form's planes (box or hull).
void PointsAgainstForm(const qvV3* points, int count, const qvV3& d, const qvForm& target, float& fraction)
{
    if (target.kind == QV_FORM_CUBOID || target.kind == QV_FORM_ALIGNED_CUBOID || target.kind == QV_FORM_CRUSHABLE_CUBOID) {
        PointsAgainstBoxForm(points, count, d, target, fraction);
        return;
    }
    for (int i = 0; i < count; ++i) qv_FormSweep_PointAgainstPlanes(points[i], target.hull.planes, target.hull.faceCount, d, fraction);
}

// Every edge of b (moving by d) against every edge of a.
void EdgesAgainstEdges(const qvForm& a, const qvForm& b, const qvV3& d, float& fraction)
{
    qvV3 ca[8], cb[8];
    const qvV3 *pa, *pb;
    Points(a, ca, pa);
    Points(b, cb, pb);
    int ea = 0, eb = 0;
    const qvHullEdge* la = Edges(a, ea);
    const qvHullEdge* lb = Edges(b, eb);
    // Two boxes make 12 x 12 = 144 pairs. The edge of a stands still as the first segment and the
    // edge of b moves by d as the second, as qv_FormSweep_EdgeAgainstEdge expects.
    for (int i = 0; i < eb; ++i)
        for (int j = 0; j < ea; ++j)
            qv_FormSweep_EdgeAgainstEdge(pa[la[j].a], Sub(pa[la[j].b], pa[la[j].a]), pb[lb[i].a], Sub(pb[lb[i].b], pb[lb[i].a]), d,
                                         fraction);
}

// Rounded edges of m (radius r, moving by v) against the plain edges of f.
void RoundedAgainstEdges(const qvForm& m, const qvForm& f, float r, const qvV3& v, float& fraction)
{
    qvV3 cm[8], cf[8];
    const qvV3 *pm, *pf;
    Points(m, cm, pm);
    Points(f, cf, pf);
    int em = 0, ef = 0;
    const qvHullEdge* lm = Edges(m, em);
    const qvHullEdge* lf = Edges(f, ef);
    // It makes no difference to the contact which of two edges carries the radius, so m may be the
    // sharp form and f the rounded one, as qv_FormSweep_Forms passes them.
    for (int i = 0; i < em; ++i)
        for (int j = 0; j < ef; ++j)
            qv_FormSweep_RoundedEdgeAgainstEdge(pm[lm[i].a], Sub(pm[lm[i].b], pm[lm[i].a]), r, v, pf[lf[j].a],
                                                Sub(pf[lf[j].b], pf[lf[j].a]), fraction);
}

// Points as spheres of radius r moving by -v against a form (box or hull).
void SpheresAgainstForm(const qvV3* points, int count, float r, const qvV3& v, const qvForm& target, float& fraction)
{
    for (int i = 0; i < count; ++i) {
        // A hull without faces is passed over whole, its edges included.
        if (target.kind == QV_FORM_CUBOID) qv_FormSweep_SphereAgainstBox(points[i], r, v, target.box, &target.placement, fraction);
        else if (target.kind == QV_FORM_ALIGNED_CUBOID || target.kind == QV_FORM_CRUSHABLE_CUBOID)
            qv_FormSweep_SphereAgainstBox(points[i], r, v, target.box, nullptr, fraction);
        else if (target.hull.faceCount > 0) qv_FormSweep_SphereAgainstHull(points[i], r, v, target.hull, fraction);
    }
}

// The edges of a hull or box moving by v against a fixed segment, rounded by r.
void EdgesAgainstAxis(const qvForm& f, const qvV3& p, const qvV3& e, float r, const qvV3& v, float& fraction)
{
    qvV3 c[8];
    const qvV3* pts;
    Points(f, c, pts);
    int n = 0;
    const qvHullEdge* l = Edges(f, n);
    // The segment stays fixed while the form's edges move, so a caller whose segment belongs to
    // the moving form passes the reversed motion.
    for (int i = 0; i < n; ++i) qv_FormSweep_RoundedEdgeAgainstEdge(pts[l[i].a], Sub(pts[l[i].b], pts[l[i].a]), r, v, p, e, fraction);
}

void TicTacTicTac(const qvForm& a, const qvForm& b, const qvV3& d, float& fraction)
{
    // Code 1 means the sides decide and 0 rules out a meeting within fraction; the other codes
    // leave the question to the ends.
    const int code = qv_FormSweep_RoundedEdgePair(a.ends[0], Sub(a.ends[1], a.ends[0]), a.radius, b.ends[0], Sub(b.ends[1], b.ends[0]),
                                                  b.radius, d, fraction);
    // The lines meeting beyond an end does not tell which end meets first (the segments may meet
    // later, elsewhere): every end is swept. A's ends move by -d against B; B's ends by d against A.
    if (code < 2) return;
    qv_FormSweep_SphereAgainstTicTac(a.ends[0], a.radius, b, Neg(d), fraction);
    qv_FormSweep_SphereAgainstTicTac(a.ends[1], a.radius, b, Neg(d), fraction);
    qv_FormSweep_SphereAgainstTicTac(b.ends[0], b.radius, a, d, fraction);
    qv_FormSweep_SphereAgainstTicTac(b.ends[1], b.radius, a, d, fraction);
}

} // namespace

// The sphere touches when its centre is r in front of the plane, so the gap less r is divided by
// the closing speed k. A centre at height 3 with r = 1, moving 8 straight down, gives t = (3 - 1)
// / 8 = 0.25. Moving away or along the plane gives no time.
void qv_FormSweep_SphereAgainstPlane(const qvPlane& pl, const qvV3& M, float r, const qvV3& d, float& fraction)
{
    const float k = -Dot(pl.n, d);
    if (!(k > kTiny)) return;
    Lower((Dot(pl.n, M) - pl.d - r) / k, fraction);
}

// The form does not turn, so one closing speed serves all its vertices. A vertex already behind
// the plane gives a negative time, which Lower drops.
void qv_FormSweep_VerticesAgainstPlane(const qvPlane& pl, const qvV3* points, int count, const qvV3& d, float& fraction)
{
    const float a = -Dot(pl.n, d);
    if (!(a > kTiny)) return;
    for (int i = 0; i < count; ++i) Lower((Dot(pl.n, points[i]) - pl.d) / a, fraction);
}

// Slab test: e becomes the latest entry over the three axes and x the earliest exit, and the point
// is inside only between the two. For a box from 0 to 1 on each axis, S = (-1, 0.5, 0.5) and d =
// (4, 0, 0) enter at 1/4 and leave at 2/4, so t = 0.25. A start inside leaves e negative and
// reports nothing.
void qv_FormSweep_PointAgainstBox(const qvV3& S, const qvBox& box, const qvV3& d, float& fraction)
{
    float e = -1, x = fraction;
    for (int i = 0; i < 3; ++i) {
        const float di = (&d.x)[i], si = (&S.x)[i], lo = (&box.min.x)[i], hi = (&box.max.x)[i];
        if (di < -kTiny) {
            x = std::fmin(x, (lo - si) / di);
            e = std::fmax(e, (hi - si) / di);
        } else if (di > kTiny) {
            e = std::fmax(e, (lo - si) / di);
            x = std::fmin(x, (hi - si) / di);
        } else if (si < lo || si > hi) {
            // Without motion on this axis the point stays outside the slab for the whole sweep.
            return;
        }
    }
    if (e >= 0 && e < x) Lower(e, fraction);
}

// The slab test carried over to a convex set of planes with outward normals: planes the point
// moves against (r < 0) give entries, the others exits.
void qv_FormSweep_PointAgainstPlanes(const qvV3& S, const qvPlane* planes, int count, const qvV3& d, float& fraction)
{
    if (count <= 0) return;
    float x = fraction, e = -1;
    for (int i = 0; i < count; ++i) {
        const float r = Dot(planes[i].n, d), u = Dot(planes[i].n, S) - planes[i].d;
        const float k = std::fabs(r) < kTiny ? -1.0f : -u / r;
        // The plane is not crossed within the remaining sweep, so the side the point starts on
        // holds throughout. Outside one plane means outside the hull; inside, the plane sets no
        // bound.
        if (std::fabs(r) < kTiny || k < 0 || k > fraction) {
            if (u > 0) return;
            continue;
        }
        if (r > 0) x = std::fmin(x, k);
        else e = std::fmax(e, k);
    }
    if (e >= 0 && e < x) Lower(e, fraction);
}

// Finds when the two lines come to lie in one plane, then whether they cross within both segments.
// The vector m is normal to both edges, so t is the gap along m over the speed along m. Parallel
// edges, or a motion in the plane of both directions, make f vanish and are skipped.
void qv_FormSweep_EdgeAgainstEdge(const qvV3& p1, const qvV3& e1, const qvV3& p2, const qvV3& e2, const qvV3& d, float& fraction)
{
    const qvV3 m = Cross(e1, e2);
    const float f = Dot(d, m);
    if (std::fabs(f) < kTiny) return;
    const float t = Dot(Sub(p1, p2), m) / f;
    if (!(t >= 0 && t <= fraction)) return;
    const qvV3 r = Sub(Add(p2, Mul(d, t)), p1);
    float u, s;
    const float e11 = Dot(e1, e1), e12 = Dot(e1, e2), e22 = Dot(e2, e2);
    // Solves p1 + u e1 = p2 + t d + s e2 by taking dot products with e1 and e2. Both u and s run
    // from 0 to 1 along their edges, ends included.
    if (!qv_Solve2x2(e11, -e12, Dot(r, e1), e12, -e22, Dot(r, e2), u, s)) return;
    if (u < 0 || u > 1 || s < 0 || s > 1) return;
    Lower(t, fraction);
}

// The segment moves by v past a resting sphere, which equals the sphere moving by -v; callers rely
// on that sign. The side is tested as an endless cylinder first, then both ends as spheres.
void qv_FormSweep_SphereAgainstSegment(const qvV3& M, float r, const qvV3& A, const qvV3& s, const qvV3& v, float& fraction)
{
    const qvV3 w = Sub(A, M);
    const float ss = Dot(s, s), sv = Dot(s, v), sw = Dot(s, w);
    float t;
    // The squared distance from M to the moving line is set to r squared and multiplied through by
    // ss. For M at the origin, r = 1, A = (5, -1, 0), s = (0, 2, 0) and v = (-10, 0, 0) this is
    // 400 t^2 - 400 t + 96 = 0, so t = 0.4, and u = 0.5 lies on the segment.
    if (ss > 0 && SmallerRoot(ss * Dot(v, v) - sv * sv, ss * 2 * Dot(w, v) - 2 * sv * sw, ss * Dot(w, w) - sw * sw - r * r * ss, t) &&
        t > 0 && t < fraction) {
        const float u = -(sw + t * sv) / ss;
        if (u > 0 && u < 1) fraction = t;
    }
    // When the line is met beyond the segment, an end may still be hit, and for a motion along the
    // segment an end is the first thing met.
    for (const qvV3& end : {A, Add(A, s)}) {
        const qvV3 we = Sub(end, M);
        if (SmallerRoot(Dot(v, v), 2 * Dot(we, v), Dot(we, we) - r * r, t)) Lower(t, fraction);
    }
}

// Moves the segment from A by v against the fixed segment from P, with r as the distance at which
// they touch.
void qv_FormSweep_RoundedEdgeAgainstEdge(const qvV3& A, const qvV3& s, float r, const qvV3& v, const qvV3& P, const qvV3& e,
                                         float& fraction)
{
    const qvV3 w = Sub(A, P);
    const qvV3 m = Cross(s, e);
    const float mLen = qv_V3_Length(m), vm = Dot(v, m);
    if (mLen > kTiny && std::fabs(vm) > kTiny) {
        const float k = -Dot(w, m);
        // The lines are r apart at two times, one on each side, and the smaller is the entry. With
        // A = (5, -1, 0), s = (0, 2, 0), P = (0, 0, -1), e = (0, 0, 2), r = 1 and v = (-10, 0, 0),
        // the times are 0.4 and 0.6.
        const float t = std::fmin((k + r * mLen) / vm, (k - r * mLen) / vm);
        if (t > 0 && t < fraction) {
            const qvV3 wt = Add(w, Mul(v, t));
            float u, q;
            // Here u and q place the closest points on the two segments at time t. If both lie
            // inside, no end can be met sooner, because the whole lines were further than r apart
            // until then.
            if (qv_Solve2x2(Dot(s, s), -Dot(s, e), -Dot(s, wt), Dot(s, e), -Dot(e, e), -Dot(e, wt), u, q) && u > 0 && u < 1 && q > 0 &&
                q < 1) {
                fraction = t;
                return;
            }
        }
    }
    const float ee = Dot(e, e), ev = Dot(e, v);
    if (!(ee > 0)) return;
    // Otherwise each end of the moving segment is swept as a sphere against the side of the fixed
    // one. Meetings beyond the fixed segment's ends are dropped here.
    for (const qvV3& end : {A, Add(A, s)}) {
        const qvV3 we = Sub(end, P);
        const float ew = Dot(e, we);
        float t;
        if (!SmallerRoot(ee * Dot(v, v) - ev * ev, 2 * Dot(v, we) * ee - 2 * ew * ev, ee * Dot(we, we) - ew * ew - r * r * ee, t)) continue;
        if (!(t > 0 && t < fraction)) continue;
        const float q = (ev * t + ew) / ee;
        if (q > 0 && q < 1) fraction = t;
    }
}

// The second segment moves by v. The result is 0 for no meeting within fraction, 1 when the
// closest points lie inside both segments, 2 to 9 when one or both lie beyond an end, and 10 when
// the lines cannot decide.
int qv_FormSweep_RoundedEdgePair(const qvV3& A1, const qvV3& a, float ra, const qvV3& B1, const qvV3& b, float rb, const qvV3& v,
                                 float& fraction)
{
    const qvV3 m = Cross(b, a);
    const float len = qv_V3_Length(m);
    if (len < kTiny) return 10;
    const qvV3 mh = Mul(m, 1 / len);
    const qvV3 AB = Sub(A1, B1);
    const float k = Dot(AB, mh), f = Dot(v, mh), R = ra + rb;
    float t;
    if (std::fabs(f) >= kTiny) {
        // With k = 5, R = 1 and f = 10 the lines are within reach from 0.4 to 0.6, and the entry
        // is taken.
        t = std::fmin((k + R) / f, (k - R) / f);
        // Lines already within reach at the start: the sides give no first meeting, the ends may.
        if (t < 0 && std::fmax((k + R) / f, (k - R) / f) >= 0) return 10;
        if (t < 0 || t > fraction) return 0;
    } else {
        // Without motion along the common normal the gap k never changes: lines R or more apart
        // cannot touch, and closer ones are judged as they stand at the start.
        if (std::fabs(k) >= R) return 0;
        t = 0;
    }
    float u, q;
    // Too near parallel to place the closest points: as for parallel lines, only the ends can say.
    if (!qv_Solve2x2(Dot(a, a), -Dot(a, b), t * Dot(a, v) - Dot(a, AB), Dot(a, b), -Dot(b, b), t * Dot(b, v) - Dot(b, AB), u, q)) return 10;
    // A base 3 code: u below 0 adds 1 and above 1 adds 2, and q adds 3 or 6 likewise. With u = 1.4
    // and q = -0.2 the region is 2 + 3 = 5 and the result 6.
    const int region = (u < 0 ? 1 : (u > 1 ? 2 : 0)) + (q < 0 ? 3 : (q > 1 ? 6 : 0));
    if (region == 0) Lower(t, fraction);
    return region + 1;
}

// Unlike in the segment, box and hull sweeps, the sphere itself moves by v here. Code 1 is a side
// hit and the only one that lowers fraction; 0 is a meeting too late, 2 one beyond an end, 3 no
// root and 4 a first root not ahead. The place u along the axis is that of the meeting for 1 and
// 2, that of the start for 3 and 4, and is not written for 0.
int qv_FormSweep_SphereAgainstAxis(const qvV3& E1, const qvV3& E2, float rT, const qvV3& M, float r, const qvV3& v, float& fraction,
                                   float& u)
{
    const qvV3 s = Sub(E2, E1), w = Sub(M, E1);
    const float R = rT + r, ss = Dot(s, s), sv = Dot(s, v), sw = Dot(s, w);
    float t;
    if (!SmallerRoot(ss * Dot(v, v) - sv * sv, 2 * (ss * Dot(w, v) - sw * sv), ss * Dot(w, w) - sw * sw - ss * R * R, t)) {
        u = ss > 0 ? sw / ss : 0.0f;
        return 3;
    }
    if (!(t > 0)) {
        // Already within reach of the axis's line: beyond an end, that end's sphere decides.
        u = ss > 0 ? sw / ss : 0.0f;
        return 4;
    }
    if (!(t < fraction)) return 0;
    u = (t * sv + sw) / ss;
    if (u <= 0 || u >= 1) return 2;
    fraction = t;
    return 1;
}

// C1 moves and C2 rests; they touch when the centres are R apart. From (10, 0, 0) moving by (-20,
// 0, 0) toward the origin with R = 2, t = (10 - 2) / 20 = 0.4. Overlapping spheres have a negative
// smaller root, which Lower drops.
void qv_FormSweep_SphereAgainstSphere(const qvV3& C1, const qvV3& v, const qvV3& C2, float r1, float r2, float& fraction)
{
    const qvV3 w = Sub(C1, C2);
    const float R = r1 + r2;
    float t;
    if (SmallerRoot(Dot(v, v), 2 * Dot(w, v), Dot(w, w) - R * R, t)) Lower(t, fraction);
}

// The sphere moves by -v. Edges and corners are swept in the common frame, then the faces in the
// box's own frame, where r is used unchanged, so a placement must not scale. A null placement
// means the box already lies in the common frame.
void qv_FormSweep_SphereAgainstBox(const qvV3& centre, float r, const qvV3& v, const qvBox& box, const qvM34* placement,
                                   float& fraction)
{
    qvV3 corners[8];
    for (int i = 0; i < 8; ++i) {
        const qvV3 c{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z};
        if (placement) qv_M34_TransformPoint(*placement, c, corners[i]);
        else corners[i] = c;
    }
    for (const qvHullEdge& e : qv_Form_BoxEdges)
        qv_FormSweep_SphereAgainstSegment(centre, r, corners[e.a], Sub(corners[e.b], corners[e.a]), v, fraction);
    qvV3 M = centre, V = v;
    if (placement) {
        qvV3InverseTransformPoint(*placement, centre, M);
        qv_M33_MulV3(*placement, v, V);
    }
    float e = -1;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        const float vi = (&V.x)[i], mi = (&M.x)[i], lo = (&box.min.x)[i], hi = (&box.max.x)[i];
        float ft;
        // A negative vi carries the sphere up the axis, so it meets lo first. With mi = -5, r = 1,
        // lo = -1 and vi = -10, ft = (-5 + 1 + 1) / -10 = 0.3.
        if (vi < -kTiny) ft = (mi + r - lo) / vi;
        else if (vi > kTiny) ft = (mi - r - hi) / vi;
        else if (mi < lo || mi > hi) return;
        else continue;
        if (ft > e) {
            e = ft;
            axis = i;
        }
    }
    if (axis < 0 || !(e > 0 && e < fraction)) return;
    // The face is touched only if the centre lies over it at that time. Past its border an edge or
    // corner is the contact, and the edge loop has dealt with those.
    for (int j : {(axis + 1) % 3, (axis + 2) % 3}) {
        const float p = (&M.x)[j] - e * (&V.x)[j];
        if (p < (&box.min.x)[j] || p > (&box.max.x)[j]) return;
    }
    fraction = e;
}

// Like the box sweep, this moves the sphere by -v and takes the edges first, so an early return
// from the face part keeps what they found.
void qv_FormSweep_SphereAgainstHull(const qvV3& M, float r, const qvV3& v, const qvHull& hull, float& fraction)
{
    for (int i = 0; i < hull.edgeCount; ++i) {
        const qvV3& a = hull.vertices[hull.edges[i].a];
        qv_FormSweep_SphereAgainstSegment(M, r, a, Sub(hull.vertices[hull.edges[i].b], a), v, fraction);
    }
    float e = -1;
    int noted = -1;
    for (int i = 0; i < hull.faceCount; ++i) {
        const qvPlane& pl = hull.planes[i];
        // g is the gap between the sphere's surface and the plane, and f the speed at which it
        // closes, positive when approaching because the sphere moves by -v.
        const float f = Dot(pl.n, v), g = Dot(pl.n, M) - pl.d - r;
        const float t = std::fabs(f) < kTiny ? -1.0f : g / f;
        if (std::fabs(f) < kTiny || t < 0 || t > fraction) {
            // The sphere stays clear of this plane for the rest of the sweep, so it cannot touch a
            // face.
            if (g > 0) return;
            continue;
        }
        if (f > 0 && t > e) {
            e = t;
            noted = i;
        }
    }
    if (noted < 0 || !(e > 0 && e < fraction)) return;
    const qvPlane& n = hull.planes[noted];
    // The touching point is the centre at time e, moved back by r along the face normal. It must
    // lie behind the other planes; the slack of 1e-5 keeps rounding from refusing a point on the
    // border.
    const qvV3 p = Sub(Sub(M, Mul(v, e)), Mul(n.n, r));
    for (int i = 0; i < hull.faceCount; ++i)
        if (i != noted && Dot(hull.planes[i].n, p) - hull.planes[i].d > 1e-5f) return;
    fraction = e;
}

// The sphere moves by v. The axis test settles a side hit by itself; the cases it leaves open go
// to the sphere at the end nearer to u.
void qv_FormSweep_SphereAgainstTicTac(const qvV3& M, float r, const qvForm& tt, const qvV3& v, float& fraction)
{
    float u = 0;
    const int code = qv_FormSweep_SphereAgainstAxis(tt.ends[0], tt.ends[1], tt.radius, M, r, v, fraction, u);
    const qvV3 s = Sub(tt.ends[1], tt.ends[0]);
    // Scaling by both squared lengths makes this a test of the angle alone, whatever the size of
    // the TicTac or the motion.
    const bool alongAxis = qv_V3_LengthSq(Cross(s, v)) < kTiny * Dot(s, s) * Dot(v, v);
    // Moving along the axis the side never comes nearer: the end ahead decides.
    if (code == 2 || (code == 3 && alongAxis) || (code == 4 && (u <= 0 || u >= 1)))
        qv_FormSweep_SphereAgainstSphere(M, v, u < 0.5f ? tt.ends[0] : tt.ends[1], r, tt.radius, fraction);
}

// d is the motion of B relative to A, with both forms given in one frame. The sphere sweeps
// against segments, boxes and hulls move the sphere by the negated argument, so A's spheres are
// passed d and B's are passed back; swapping them would sweep the wrong way. Each branch returns,
// so their order matters, and a pair that fits none leaves fraction as it was.
void qv_FormSweep_Forms(const qvForm& A, const qvForm& B, const qvV3& d, float& fraction)
{
    const int ak = A.kind, bk = B.kind;
    const qvV3 back = Neg(d);
    qvPlane plane;
    qvV3 ca[8], cb[8];
    const qvV3 *pa, *pb;
    // A half-space has a single face and no corners, so sweeping B's points or end spheres against
    // its plane is enough.
    if (qv_Form_HalfSpacePlane(A, plane)) {
        if (bk == QV_FORM_TICTAC) {
            qv_FormSweep_SphereAgainstPlane(plane, B.ends[0], B.radius, d, fraction);
            qv_FormSweep_SphereAgainstPlane(plane, B.ends[1], B.radius, d, fraction);
        } else if (bk == QV_FORM_SPHERE && ak == QV_FORM_ALIGNED_HALF_SPACE) {
            qv_FormSweep_SphereAgainstPlane(plane, B.centre, B.radius, d, fraction);
        } else if (IsBoxOrHull(bk)) {
            const int n = Points(B, cb, pb);
            qv_FormSweep_VerticesAgainstPlane(plane, pb, n, d, fraction);
        }
        return;
    }
    if (ak == QV_FORM_ROUNDED_POLYHEDRON && qv_Form_HalfSpacePlane(B, plane)) {
        // Raising the plane by the radius lets A's bare vertices stand for spheres; plane is a
        // local copy, so B is not changed.
        plane.d += A.radius;
        qv_FormSweep_VerticesAgainstPlane(plane, A.hull.vertices, A.hull.vertexCount, back, fraction);
        return;
    }
    const bool aBox = ak == QV_FORM_ALIGNED_CUBOID || ak == QV_FORM_CUBOID || ak == QV_FORM_CRUSHABLE_CUBOID;
    const bool bBox = bk == QV_FORM_ALIGNED_CUBOID || bk == QV_FORM_CUBOID || bk == QV_FORM_CRUSHABLE_CUBOID;
    const bool aPlain = aBox || (IsHull(ak) && ak != QV_FORM_ROUNDED_POLYHEDRON);
    const bool bPlain = bBox || (IsHull(bk) && bk != QV_FORM_ROUNDED_POLYHEDRON);
    if (aPlain && bPlain) {
        // Corners and vertices against the other's box or planes both ways, then edges.
        const int na = Points(A, ca, pa), nb = Points(B, cb, pb);
        PointsAgainstForm(pb, nb, d, A, fraction);
        PointsAgainstForm(pa, na, back, B, fraction);
        EdgesAgainstEdges(A, B, d, fraction);
        return;
    }
    if (ak == QV_FORM_SPHERE && bk == QV_FORM_SPHERE) {
        qv_FormSweep_SphereAgainstSphere(B.centre, d, A.centre, B.radius, A.radius, fraction);
        return;
    }
    if (ak == QV_FORM_ROUNDED_POLYHEDRON) {
        const float r = A.radius;
        if (bBox || (IsHull(bk) && bk != QV_FORM_ROUNDED_POLYHEDRON)) {
            // A's corners as spheres against B (they move by -d relative to B); B's corners against
            // A's hull; edges rounded by A's radius, B's moving.
            SpheresAgainstForm(A.hull.vertices, A.hull.vertexCount, r, d, B, fraction);
            if (A.hull.faceCount > 0) {
                const int nb = Points(B, cb, pb);
                // B's sharp corners borrow A's radius, which amounts to meeting A's rounded
                // surface.
                for (int i = 0; i < nb; ++i) qv_FormSweep_SphereAgainstHull(pb[i], r, back, A.hull, fraction);
            }
            RoundedAgainstEdges(B, A, r, d, fraction);
            return;
        }
        if (bk == QV_FORM_ROUNDED_POLYHEDRON) {
            // For corners against faces the two radii can be summed on one side. The edge pairs
            // below take them apart, as qv_FormSweep_RoundedEdgePair adds them itself.
            const float R = r + B.radius;
            if (A.hull.faceCount > 0)
                for (int i = 0; i < B.hull.vertexCount; ++i) qv_FormSweep_SphereAgainstHull(B.hull.vertices[i], R, back, A.hull, fraction);
            if (B.hull.faceCount > 0)
                for (int i = 0; i < A.hull.vertexCount; ++i) qv_FormSweep_SphereAgainstHull(A.hull.vertices[i], R, d, B.hull, fraction);
            for (int i = 0; i < B.hull.edgeCount; ++i)
                for (int j = 0; j < A.hull.edgeCount; ++j) {
                    const qvV3& b1 = B.hull.vertices[B.hull.edges[i].a];
                    const qvV3& a1 = A.hull.vertices[A.hull.edges[j].a];
                    qv_FormSweep_RoundedEdgePair(a1, Sub(A.hull.vertices[A.hull.edges[j].b], a1), r, b1,
                                                 Sub(B.hull.vertices[B.hull.edges[i].b], b1), B.radius, d, fraction);
                }
            return;
        }
        if (bk == QV_FORM_TICTAC) {
            const float R = r + B.radius;
            // The TicTac is reduced to its axis with both radii in R: A's edges move by -d against
            // it, then its ends are swept as spheres moving by d.
            EdgesAgainstAxis(A, B.ends[0], Sub(B.ends[1], B.ends[0]), R, back, fraction);
            if (A.hull.faceCount > 0)
                for (const qvV3& e : B.ends) qv_FormSweep_SphereAgainstHull(e, R, back, A.hull, fraction);
            return;
        }
        if (bk == QV_FORM_SPHERE && A.hull.faceCount > 0) qv_FormSweep_SphereAgainstHull(B.centre, r + B.radius, back, A.hull, fraction);
        return;
    }
    if (aBox && bk == QV_FORM_TICTAC) {
        EdgesAgainstAxis(A, B.ends[0], Sub(B.ends[1], B.ends[0]), B.radius, back, fraction);
        for (const qvV3& e : B.ends) SpheresAgainstForm(&e, 1, B.radius, back, A, fraction);
        return;
    }
    if (aBox && bk == QV_FORM_SPHERE) {
        SpheresAgainstForm(&B.centre, 1, B.radius, back, A, fraction);
        return;
    }
    if (ak == QV_FORM_TICTAC && (bPlain || bk == QV_FORM_ROUNDED_POLYHEDRON)) {
        EdgesAgainstAxis(B, A.ends[0], Sub(A.ends[1], A.ends[0]), A.radius, d, fraction);
        for (const qvV3& e : A.ends) SpheresAgainstForm(&e, 1, A.radius, d, B, fraction);
        return;
    }
    if (ak == QV_FORM_SPHERE && bPlain) {
        SpheresAgainstForm(&A.centre, 1, A.radius, d, B, fraction);
        return;
    }
    if (ak == QV_FORM_TICTAC && bk == QV_FORM_TICTAC) {
        TicTacTicTac(A, B, d, fraction);
        return;
    }
    // Here d is passed unreversed, since the TicTac sweep moves the sphere by its argument.
    if (ak == QV_FORM_TICTAC && bk == QV_FORM_SPHERE) qv_FormSweep_SphereAgainstTicTac(B.centre, B.radius, A, d, fraction);
}
