#include "engine/physics/PhysWorldColl.h"

#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysShape.h"
#include "engine/physics/PhysTest.h"
#include "engine/system/Console.h"
#include "engine/system/Log.h"

#include <atomic>
#include <cmath>

namespace {

using namespace qvVec;

constexpr float kRayTolerance = -0.0001f;
constexpr float kRaySum = 1.0001f;

struct RayHit {
    float fraction = QV_PHYS_NO_HIT;
    qvV3 point{};
    qvV3 normal{};
    const qvDynFace* face = nullptr;
};

// The faces the culling kept for the current form, in cache order: from the call's list, or
// from the whole cache skipping excluded faces when the list overflowed.
class KeptFaces {
public:
    explicit KeptFaces(const qvPhysWorldCall& call) : m_cache(*call.object->faceCache), m_kept(call.kept), m_count(call.keptCount) {}
    class Iterator {
    public:
        Iterator(const KeptFaces& k, int i) : m_k(k), m_i(i) { Skip(); }
        const qvDynFace& operator*() const { return m_k.m_cache.faces[m_k.m_kept ? m_k.m_kept[m_i] : m_i]; }
        Iterator& operator++()
        {
            ++m_i;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_i != o.m_i; }

    private:
        void Skip()
        {
            if (m_k.m_kept) return;
            while (m_i < m_k.m_cache.count && (m_k.m_cache.faces[m_i].flags & QV_FACE_EXCLUDED)) ++m_i;
        }
        const KeptFaces& m_k;
        int m_i;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, m_kept ? m_count : m_cache.count); }

private:
    const qvDynFaceCache& m_cache;
    const int32_t* m_kept;
    int m_count;
};

// A moving point against the faces kept: the nearest face it reaches within the skin.
RayHit WorldRay(const qvPhysWorldCall& call, const qvV3& S, const qvV3& E)
{
    RayHit best;
    const qvV3 d = Sub(E, S);
    for (const qvDynFace& f : KeptFaces(call)) {
        qvV3 n = f.n;
        float offset = f.offset;
        float nd = Dot(n, d);
        if (nd > 0) {
            if (!(f.flags & QV_FACE_DOUBLE_SIDED)) continue;
            n = Mul(n, -1);
            offset = -offset;
            nd = -nd;
        }
        const float e = Dot(n, S) - offset;
        if (nd == 0 || e < 0 || e > QV_PHYS_SKIN - nd) continue;
        float t = e / -nd;
        if (t > 1) t = 1;
        const qvV3 p = Add(S, Mul(d, t));
        if (!qv_PhysTest_PointInFace(f, p, kRayTolerance, kRaySum)) continue;
        if (t < best.fraction) {
            best.fraction = t;
            best.point = p;
            best.normal = n;
            best.face = &f;
        }
    }
    return best;
}

// The local position of point i of the form, as the vertex pass lists them.
qvV3 FormPoint(const qvForm& form, int i)
{
    if (form.kind == QV_FORM_SPHERE) return form.centre;
    if (form.kind == QV_FORM_TICTAC) return form.ends[i];
    return form.hull.vertices[i];
}

std::atomic<bool> g_unsupportedLogged{false};

// The object's velocity at a local point, in local coordinates.
qvV3 LocalVelocityAt(const qvPhysicsObject& o, const qvV3& local)
{
    return Add(Cross(o.angularVelocity, Sub(local, o.centreOfMass)), o.localVelocity);
}

bool InsideCube(const qvPhysicsObject& o, const qvV3& centre, const qvV3& p)
{
    const qvBox& b = o.shape->bounds;
    float half = 0;
    for (int i = 0; i < 3; ++i) {
        const float lo = (&centre.x)[i] - (&b.min.x)[i], hi = (&b.max.x)[i] - (&centre.x)[i];
        const float nearer = lo < hi ? lo : hi;
        if (nearer > half) half = nearer;
    }
    half += 0.1f;
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs((&p.x)[i] - (&centre.x)[i]) < half)) return false;
    return true;
}

// ---- Culling and preparation -------------------------------------------------------------------

// Marks the faces the form cannot reach this step (excluded) and lists the others in kept
// (room for QV_PHYS_WORLD_KEPT_FACES); returns how many are kept.
int CullFaces(qvPhysWorldCall& call, int32_t* kept)
{
    qvPhysicsObject& o = *call.object;
    const qvForm& form = *call.form;
    qvBox moved;
    qv_BBox_Transform(form.bounds, call.relative, moved);
    qv_BBox_Union(form.bounds, moved, call.swept);
    call.swept.min = Sub(call.swept.min, qvV3{QV_PHYS_SKIN, QV_PHYS_SKIN, QV_PHYS_SKIN});
    call.swept.max = Add(call.swept.max, qvV3{QV_PHYS_SKIN, QV_PHYS_SKIN, QV_PHYS_SKIN});
    // The swept bounds as a box in the world: centre and half sizes along the trial axes. A
    // plane's nearest and farthest corners lie at n.(centre - p0) -/+ the sum of the halves
    // times |n.axis|.
    const qvM34& T = *o.trial;
    const qvV3 half = Mul(Sub(call.swept.max, call.swept.min), 0.5f);
    const qvV3 centre = WorldPoint(T, Mul(Add(call.swept.max, call.swept.min), 0.5f));
    const qvV3* axes[3] = {&T.X, &T.Y, &T.Z};
    float lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float origin = Dot(*axes[axis], T.P);
        lo[axis] = (&call.swept.min.x)[axis] + origin;
        hi[axis] = (&call.swept.max.x)[axis] + origin;
    }
    int count = 0;
    qvDynFaceCache& cache = *o.faceCache;
    call.kept = kept;
    for (int i = 0; i < cache.count; ++i) {
        qvDynFace& f = cache.faces[i];
        bool separated = (f.flags & QV_FACE_IGNORED) != 0;
        // Beyond one side of the bounds along a trial axis: all three corners past the same
        // bound. Most far faces go here, on the first axis or two.
        for (int axis = 0; axis < 3 && !separated; ++axis) {
            const qvV3& a = *axes[axis];
            const float c0 = Dot(a, f.p[0]), c1 = Dot(a, f.p[1]), c2 = Dot(a, f.p[2]);
            separated = (c0 < lo[axis] && c1 < lo[axis] && c2 < lo[axis]) || (c0 > hi[axis] && c1 > hi[axis] && c2 > hi[axis]);
        }
        if (!separated) {
            // The whole box on one side of the face's plane.
            const float s = Dot(f.n, Sub(centre, f.p[0]));
            const float reach = half.x * std::fabs(Dot(f.n, T.X)) + half.y * std::fabs(Dot(f.n, T.Y)) + half.z * std::fabs(Dot(f.n, T.Z));
            separated = s - reach > 0 || s + reach < 0;
        }
        if (separated) {
            f.flags |= QV_FACE_EXCLUDED;
            continue;
        }
        f.flags &= ~QV_FACE_EXCLUDED;
        if (count < QV_PHYS_WORLD_KEPT_FACES) kept[count] = i;
        ++count;
    }
    call.keptCount = count;
    if (count > QV_PHYS_WORLD_KEPT_FACES) call.kept = nullptr;
    return count;
}

bool PrepareVertices(qvPhysWorldCall& call, qvV3* start, qvV3* trial)
{
    const qvForm& form = *call.form;
    const qvPhysicsObject& o = *call.object;
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID:
    case QV_FORM_POLYHEDRON:
    case QV_FORM_WIRE_FRAME:
    case QV_FORM_POLYGON:
    case QV_FORM_ROUNDED_POLYHEDRON:
        call.vertexCount = form.hull.vertexCount;
        call.edgeCount = form.hull.edgeCount;
        call.edges = form.hull.edges;
        break;
    case QV_FORM_SPHERE:
        call.vertexCount = 1;
        call.edgeCount = 0;
        call.edges = nullptr;
        break;
    case QV_FORM_TICTAC:
        call.vertexCount = 2;
        call.edgeCount = 0;
        call.edges = nullptr;
        break;
    default:
        if (!g_unsupportedLogged.exchange(true)) qv_Console_Printf("physics: a form of kind %d cannot collide; skipped\n", form.kind);
        return false;
    }
    if (call.vertexCount > QV_PHYS_SHAPE_MAX_VERTICES) return false;
    for (int i = 0; i < call.vertexCount; ++i) {
        const qvV3 p = FormPoint(form, i);
        start[i] = WorldPoint(o.start, p);
        trial[i] = WorldPoint(*o.trial, p);
    }
    call.start = start;
    call.trial = trial;
    return true;
}

// ---- Shared pieces of the passes ---------------------------------------------------------------

// A contact at fraction 0 at world point W for the form's local point L, unless the body moves away.
void RestingContact(qvPhysWorldCall& call, const qvV3& W, const qvV3& L, const qvDynFace* face)
{
    const qvPhysicsObject& o = *call.object;
    const qvV3 wl = LocalPoint(o.start, W);
    const qvV3 toForm = Sub(L, wl);
    if (Dot(LocalVelocityAt(o, wl), toForm) > 0.01f) return;
    qv_PhysWorldColl_AddContact(call, 0, wl, Unit(toForm), QV_CONTACT_WORLD_POINT, face, &W);
}

// A point (world, start) with a radius against every face's slab.
void PointAgainstSlabs(qvPhysWorldCall& call, const qvV3& P, const qvV3& L, float r)
{
    const qvPhysicsObject& o = *call.object;
    for (const qvDynFace& f : KeptFaces(call)) {
        const float s = Dot(f.n, P) - f.offset;
        if (!(s > -r && s < r)) continue;
        const qvV3 F = Sub(P, Mul(f.n, s));
        const qvV3 e1 = Sub(f.p[1], f.p[0]), e2 = Sub(f.p[2], f.p[0]), fp = Sub(F, f.p[0]);
        const float d11 = Dot(e1, e1), d12 = Dot(e1, e2), d22 = Dot(e2, e2), f1 = Dot(fp, e1), f2 = Dot(fp, e2);
        const float den = d11 * d22 - d12 * d12;
        if (den == 0) continue;
        const float u = (d22 * f1 - d12 * f2) / den, v = (d11 * f2 - d12 * f1) / den;
        if (u >= 0 && v >= 0 && u + v <= 1) {
            call.intersectionFound = true;
            const qvV3 Fl = LocalPoint(o.start, F);
            const qvV3 n = LocalDir(o.start, f.n);
            if (Dot(LocalVelocityAt(o, Fl), n) <= 0) qv_PhysWorldColl_AddContact(call, 0, Fl, n, QV_CONTACT_WORLD_POINT, &f, nullptr);
            continue;
        }
        const float rho = std::sqrt(r * r - s * s);
        const float area2 = qv_V3_Length(Cross(e1, e2));
        const float h1 = area2 / std::sqrt(d11), h2 = area2 / std::sqrt(d22);
        const float h3 = area2 / qv_V3_Length(Sub(f.p[2], f.p[1]));
        if (!(v > -rho / h1 && u > -rho / h2 && u + v < 1 + rho / h3)) continue;
        call.intersectionFound = true;
        auto onEdge = [&](const qvV3& a, const qvV3& b) {
            const qvV3 e = Sub(b, a);
            const float t = Dot(Sub(P, a), e) / Dot(e, e);
            RestingContact(call, Add(a, Mul(e, t)), L, &f);
        };
        const bool uNeg = u < 0, vNeg = v<0, over = u + v> 1;
        if (vNeg && !uNeg && !over) {
            if (!(f.flags & QV_FACE_EDGE01_OFF)) onEdge(f.p[0], f.p[1]);
        } else if (uNeg && !vNeg && !over) {
            if (!(f.flags & QV_FACE_EDGE20_OFF)) onEdge(f.p[2], f.p[0]);
        } else if (over && !uNeg && !vNeg) {
            if (!(f.flags & QV_FACE_EDGE12_OFF)) onEdge(f.p[1], f.p[2]);
        } else if (uNeg && vNeg) {
            RestingContact(call, f.p[0], L, &f);
        } else if (over && vNeg) {
            RestingContact(call, f.p[1], L, &f);
        } else if (over && uNeg) {
            RestingContact(call, f.p[2], L, &f);
        }
    }
}

// A world vertex against the form: its path through the body's frame, start-local to trial-local.
void WorldVertex(qvPhysWorldCall& call, const qvV3& W)
{
    const qvPhysicsObject& o = *call.object;
    const qvForm& form = *call.form;
    const qvV3 ls = LocalPoint(o.start, W), lt = LocalPoint(*o.trial, W);
    qvV3 normal{}, hit{};
    float t = QV_PHYS_NO_HIT;
    int r;
    if (form.kind == QV_FORM_ROUNDED_POLYHEDRON) {
        r = qv_PhysTest_SegmentRoundedPolytope(ls, lt, form, form.radius, 0, false, nullptr, normal, hit, t);
        normal = Mul(normal, -1); // into the form
    } else {
        r = qv_PhysTest_SegmentFormContact(ls, lt, form, normal, hit, t);
    }
    if (r <= 0) return;
    static const qvShape kNoShape;
    if (!(o.flags2 & QV_PHYS2_KEEP_OUTSIDE_VERTICES) && !kNoShape.ElementContainsPoint(form, lt)) return;
    float fraction = r > QV_PHYS_TOUCH ? 11.1f : t + 10;
    if (fraction > 11.2f) fraction = 11.2f;
    qv_PhysWorldColl_AddContact(call, fraction, hit, normal, QV_CONTACT_WORLD_VERTEX, call.face, nullptr);
}

// ---- Polyhedral forms --------------------------------------------------------------------------

void VerticesAgainstFaces(qvPhysWorldCall& call)
{
    const qvPhysicsObject& o = *call.object;
    // Every vertex is cast, also once four contacts are held: the list keeps the four earliest,
    // and a vertex late in the form's order may meet the world first.
    for (int i = 0; i < call.vertexCount; ++i) {
        const RayHit h = WorldRay(call, call.start[i], call.trial[i]);
        if (!h.face) continue;
        qv_PhysWorldColl_AddContact(call, h.fraction, FormPoint(*call.form, i), LocalDir(o.start, h.normal),
                                    QV_CONTACT_WORLD_POINT, h.face, nullptr);
    }
}

// False when a face edge (trial-local) lies wholly beyond one side of the swept bounds; within
// tells which ends lie inside those bounds, the ends that may meet the form as world vertices
// (a corner poking into a face of the form meets none of its edges or vertices).
bool EdgeNearBounds(const qvPhysWorldCall& call, const qvV3& a, const qvV3& b, bool within[2])
{
    const qvV3 la = LocalPoint(*call.object->trial, a), lb = LocalPoint(*call.object->trial, b);
    within[0] = within[1] = true;
    for (int axis = 0; axis < 3; ++axis) {
        const float mn = (&call.swept.min.x)[axis], mx = (&call.swept.max.x)[axis];
        const float va = (&la.x)[axis], vb = (&lb.x)[axis];
        if ((va < mn && vb < mn) || (va > mx && vb > mx)) return false;
        within[0] = within[0] && va >= mn && va <= mx;
        within[1] = within[1] && vb >= mn && vb <= mx;
    }
    return true;
}

void FaceEdges(qvPhysWorldCall& call)
{
    qvPhysicsObject& o = *call.object;
    for (const qvDynFace& f : KeptFaces(call)) {
        call.face = &f;
        for (int j = 0; j < 3; ++j) {
            if (f.flags & (QV_FACE_EDGE01_OFF << j)) continue;
            call.faceEdge = j;
            const qvV3& a = f.p[j];
            const qvV3& b = f.p[(j + 1) % 3];
            bool within[2];
            if (!EdgeNearBounds(call, a, b, within)) continue;
            if (!o.touchingWorld) {
                if (within[0]) WorldVertex(call, a);
                if (within[1]) WorldVertex(call, b);
            }
            qvPhysSweepResult results[2];
            for (int k = 0; k < call.edgeCount; ++k) {
                const qvHullEdge e = call.edges[k];
                qvPhysEdgeSweep s;
                s.P = a;
                s.e1 = Sub(b, a);
                s.Q = call.start[e.a];
                s.e2 = Sub(call.start[e.b], call.start[e.a]);
                s.v = Sub(call.trial[e.a], call.start[e.a]);
                s.w = Sub(Sub(call.trial[e.b], call.trial[e.a]), s.e2);
                s.result = results[0].fraction > results[1].fraction ? &results[0] : &results[1];
                s.bodyA = &o;
                qv_PhysTest_SweptEdgeEdge(s);
            }
            const int first = results[0].fraction <= results[1].fraction ? 0 : 1;
            const qvPhysSweepResult& earliest = results[first];
            const qvPhysSweepResult& second = results[1 - first];
            if (!(earliest.fraction < QV_PHYS_NO_HIT)) continue;
            if (Dot(f.n, earliest.normal2) < 0) {
                // Facing each other: the face edge may already cut into the form.
                qvV3 hit;
                float t;
                if (qv_PhysTest_SegmentForm(LocalPoint(o.start, a), LocalPoint(o.start, b), *call.form, nullptr, hit, t) != 0) continue;
            }
            qv_PhysWorldColl_AddContact(call, earliest.fraction, earliest.point, earliest.normal, QV_CONTACT_WORLD_EDGE_EDGE,
                                        &f, &earliest.point2);
            if (second.fraction < QV_PHYS_NO_HIT)
                qv_PhysWorldColl_AddContact(call, second.fraction, second.point, second.normal, QV_CONTACT_WORLD_EDGE_EDGE, &f,
                                            &second.point2);
        }
    }
    call.faceEdge = 0;
}

void EdgesPiercingFaces(qvPhysWorldCall& call)
{
    const qvPhysicsObject& o = *call.object;
    const qvV3 centre = WorldPoint(o.start, o.centreOfMass);
    for (int k = 0; k < call.edgeCount; ++k) {
        const qvHullEdge e = call.edges[k];
        const RayHit fwd = WorldRay(call, call.start[e.a], call.start[e.b]);
        const RayHit back = WorldRay(call, call.start[e.b], call.start[e.a]);
        auto lean = [&](const RayHit& h) { return Dot(Unit(Sub(centre, h.point)), h.normal); };
        const RayHit* used = nullptr;
        if (fwd.face && back.face) {
            const float df = lean(fwd), db = lean(back);
            if (df < 0.05f && db < 0.05f) continue;
            used = df >= db ? &fwd : &back;
        } else if (fwd.face) {
            if (!(lean(fwd) > 0.01f)) continue;
            used = &fwd;
        } else if (back.face) {
            if (!(lean(back) >= 0.01f)) continue;
            used = &back;
        } else {
            continue;
        }
        call.intersectionFound = true;
        const qvV3 local = LocalPoint(o.start, used->point);
        const qvV3 moved = WorldPoint(*o.trial, local);
        if (Dot(used->normal, Sub(used->point, moved)) > 0)
            qv_PhysWorldColl_AddContact(call, 0, local, LocalDir(o.start, used->normal), QV_CONTACT_WORLD_POINT,
                                        fwd.face ? fwd.face : used->face, nullptr);
    }
}

// ---- Spheres, capsule ends and rounded corners against faces -----------------------------------

// Sweeps a sphere (local centre L, world path S to E) against every face; the earliest becomes a
// kind 3 contact.
void SphereAgainstFaces(qvPhysWorldCall& call, const qvV3& L, const qvV3& S, const qvV3& E, float r)
{
    const qvPhysicsObject& o = *call.object;
    float best = QV_PHYS_SWEEP_NONE;
    qvV3 bestNormal{}, bestPoint{};
    const qvDynFace* bestFace = nullptr;
    for (const qvDynFace& f : KeptFaces(call)) {
        qvV3 point, normal;
        float t;
        qv_PhysTest_SweptSphereFaceClassify(S, E, f, r, point, normal, t);
        if (t < best) {
            best = t;
            bestNormal = normal;
            bestPoint = point;
            bestFace = &f;
        }
    }
    if (!bestFace) return;
    // A round surface touches where its normal points: the lever arm the solve uses is read in the
    // frame its velocities are read in (the start's). The material point that will lie there at the
    // trial placement is another point of a turning ball, and its lever turned the normal push
    // into a brake on the spin.
    const qvV3 n = LocalDir(o.start, bestNormal);
    const qvV3 point = Sub(L, Mul(n, r));
    qv_PhysWorldColl_AddContact(call, best, point, n, QV_CONTACT_WORLD_SPHERE_FACE, bestFace, &bestPoint);
}

// A sphere (local centre L, world path S to E) against edge j of face f: a kind 4 contact for a
// hit within the step.
void SphereEdgeContact(qvPhysWorldCall& call, const qvDynFace& f, int j, const qvV3& L, const qvV3& S, const qvV3& E, float r)
{
    const qvPhysicsObject& o = *call.object;
    const qvV3& a = f.p[j];
    qvPhysSweepResult res;
    if (!qv_PhysTest_SweptSphereEdgeContact(a, Sub(f.p[(j + 1) % 3], a), S, Sub(E, S), r, o, res) || res.fraction > 1) return;
    // The normal from the edge toward the centre, in the start frame; the lever arm lies along it
    // (as for a sphere on a face).
    const qvV3 atStart = res.normal;
    call.faceEdge = j;
    qv_PhysWorldColl_AddContact(call, res.fraction, Sub(L, Mul(atStart, r)), atStart, QV_CONTACT_WORLD_SPHERE_EDGE, &f, nullptr);
}

void SphereAgainstFaceEdges(qvPhysWorldCall& call, const qvV3& L, const qvV3& S, const qvV3& E, float r)
{
    for (const qvDynFace& f : KeptFaces(call)) {
        for (int j = 0; j < 3; ++j)
            if (!(f.flags & (QV_FACE_EDGE01_OFF << j))) SphereEdgeContact(call, f, j, L, S, E, r);
    }
    call.faceEdge = 0;
}

void SphereCollision(qvPhysWorldCall& call)
{
    const int before = call.count;
    const qvForm& form = *call.form;
    SphereAgainstFaces(call, form.centre, call.start[0], call.trial[0], form.radius);
    SphereAgainstFaceEdges(call, form.centre, call.start[0], call.trial[0], form.radius);
    // A sphere in a corner meets several faces at once: one new contact a step keeps it steady.
    if (call.count > before + 1) call.count = before + 1;
}

// Form edge (ia, ib; local ends La, Lb) as a capsule of radius r against edge j of face f (the
// call's current face). 1 a contact; -1 the two come close beyond an end, and the edge's end
// spheres have been tried against the face edge; 0 they never come within reach, so neither can
// the face edge's corners.
int RoundedEdgeAgainstFaceEdge(qvPhysWorldCall& call, const qvDynFace& f, int j, int ia, int ib, const qvV3& La, const qvV3& Lb,
                               float r)
{
    qvPhysicsObject& o = *call.object;
    const qvV3& a = f.p[j];
    const qvV3 dir = Sub(call.start[ib], call.start[ia]);
    const qvV3 turn = Sub(Sub(call.trial[ib], call.trial[ia]), dir);
    qvPhysSweepResult res;
    const int r1 = qv_PhysTest_SweptRoundedEdgeEdge(call.start[ia], Sub(call.trial[ia], call.start[ia]), dir, turn, a,
                                                    Sub(f.p[(j + 1) % 3], a), r, 0, res, nullptr, o);
    call.faceEdge = j;
    if (r1 == 1) {
        qv_PhysWorldColl_AddContact(call, res.fraction, Sub(res.point, Mul(res.normal, r)), res.normal,
                                    QV_CONTACT_WORLD_SPHERE_EDGE, &f, &res.point2);
    } else if (r1 < 0) {
        SphereEdgeContact(call, f, j, La, call.start[ia], call.trial[ia], r);
        SphereEdgeContact(call, f, j, Lb, call.start[ib], call.trial[ib], r);
    }
    call.faceEdge = j;
    return r1;
}

// The corner sweep: world corners (skip set for the corners no edge test left in play) against
// form edge (ia, ib) moving and turning as a capsule of radius r.
void CornersAgainstRoundedEdge(qvPhysWorldCall& call, int ia, int ib, float r, const qvV3* corners, int count, const uint8_t* skip)
{
    const qvV3 k = Sub(call.start[ib], call.start[ia]);
    const qvV3 dk = Sub(Sub(call.trial[ib], call.trial[ia]), k);
    qvPhysRoundedTarget target;
    target.world = &call;
    qv_PhysTest_SweptRoundedEdges(target, *call.object, nullptr, 0, r, call.start[ia], k, Sub(call.trial[ia], call.start[ia]), dk,
                                  corners, count, skip);
}

// The form's edges (capsules of radius r; local ends from the form's points) against the edges and
// corners of face f, the call's current face. side: per form point 1 behind the face, 2 in front,
// 0 neither; an edge whose two points lie on one side cannot reach the face's edges. A face
// corner goes to the corner sweep of a form edge only when an edge test through it left it in
// play (a test that finds the lines never within reach rules its corners out).
void RoundedEdgesAgainstFace(qvPhysWorldCall& call, const qvDynFace& f, const qvHullEdge* edges, int edgeCount, const uint8_t* side,
                             float r)
{
    bool near[3];
    for (int j = 0; j < 3; ++j) {
        bool within[2];
        near[j] = !(f.flags & (QV_FACE_EDGE01_OFF << j)) && EdgeNearBounds(call, f.p[j], f.p[(j + 1) % 3], within);
        if (near[j] && !call.object->touchingWorld && call.form->kind == QV_FORM_ROUNDED_POLYHEDRON) {
            call.faceEdge = j;
            if (within[0]) WorldVertex(call, f.p[j]);
            if (within[1]) WorldVertex(call, f.p[(j + 1) % 3]);
        }
    }
    if (!(near[0] || near[1] || near[2])) return;
    for (int k = 0; k < edgeCount; ++k) {
        const qvHullEdge e = edges[k];
        if (side[e.a] & side[e.b]) continue;
        const qvV3 La = FormPoint(*call.form, e.a), Lb = FormPoint(*call.form, e.b);
        uint8_t skip[3] = {1, 1, 1};
        bool closed[3] = {false, false, false}, inPlay = false;
        for (int j = 0; j < 3; ++j) {
            if (!near[j]) continue;
            const int jn = (j + 1) % 3;
            if (RoundedEdgeAgainstFaceEdge(call, f, j, e.a, e.b, La, Lb, r) == 0) {
                closed[j] = closed[jn] = true;
            } else {
                skip[j] = skip[jn] = 0;
                inPlay = true;
            }
        }
        if (!inPlay) continue;
        for (int c = 0; c < 3; ++c)
            if (closed[c]) skip[c] = 1;
        call.faceEdge = 0;
        CornersAgainstRoundedEdge(call, e.a, e.b, r, f.p, 3, skip);
    }
}

void TicTacCollision(qvPhysWorldCall& call)
{
    const qvPhysicsObject& o = *call.object;
    const qvForm& form = *call.form;
    const float r = form.radius;
    static const qvHullEdge kAxis{0, 1};
    for (const qvDynFace& f : KeptFaces(call)) {
        call.face = &f;
        call.faceEdge = 0;
        uint8_t side[2];
        for (int end = 0; end < 2; ++end) {
            qvV3 point, normal;
            float t;
            const int c = qv_PhysTest_SweptSphereFaceClassify(call.start[end], call.trial[end], f, r, point, normal, t);
            side[end] = c > 0 ? 2 : (c < 0 ? 1 : 0);
            if (!(t < QV_PHYS_NO_HIT)) continue;
            const qvV3 n = LocalDir(o.start, normal);
            qv_PhysWorldColl_AddContact(call, t, Sub(form.ends[end], Mul(n, r)), n, QV_CONTACT_WORLD_SPHERE_FACE, &f, &point);
        }
        RoundedEdgesAgainstFace(call, f, &kAxis, 1, side, r);
    }
    call.faceEdge = 0;
}

void TicTacIntersection(qvPhysWorldCall& call)
{
    const qvPhysicsObject& o = *call.object;
    const qvForm& form = *call.form;
    const RayHit fwd = WorldRay(call, call.start[0], call.start[1]);
    const RayHit back = WorldRay(call, call.start[1], call.start[0]);
    auto rest = [&](const RayHit& h, bool recordFace) {
        call.intersectionFound = true;
        const qvV3 local = LocalPoint(o.start, h.point);
        qvV3 v;
        qv_V3_MulRowM33(o.start, Cross(o.angularVelocity, Sub(local, o.centreOfMass)), v);
        v = Add(v, o.velocity);
        if (Dot(v, h.normal) < 0)
            qv_PhysWorldColl_AddContact(call, 0, local, LocalDir(o.start, h.normal), QV_CONTACT_WORLD_POINT,
                                        recordFace ? h.face : nullptr, nullptr);
    };
    if (fwd.face && back.face) {
        call.intersectionFound = true;
    } else if (fwd.face) {
        rest(fwd, true);
        PointAgainstSlabs(call, call.start[0], form.ends[0], form.radius);
    } else if (back.face) {
        rest(back, false);
        PointAgainstSlabs(call, call.start[1], form.ends[1], form.radius);
    } else {
        PointAgainstSlabs(call, call.start[0], form.ends[0], form.radius);
        PointAgainstSlabs(call, call.start[1], form.ends[1], form.radius);
    }
}

void RoundedCollision(qvPhysWorldCall& call)
{
    const qvPhysicsObject& o = *call.object;
    const qvForm& form = *call.form;
    const float r = form.radius, margin = r + QV_PHYS_SKIN;
    uint8_t side[QV_PHYS_SHAPE_MAX_VERTICES];
    for (const qvDynFace& f : KeptFaces(call)) {
        call.face = &f;
        call.faceEdge = 0;
        // Each corner: 1 behind the face, 2 in front of it, 0 swept as a sphere.
        uint8_t all = 3, any = 0;
        for (int v = 0; v < call.vertexCount; ++v) {
            const float bs = Dot(f.n, call.start[v]) - f.offset, bt = Dot(f.n, call.trial[v]) - f.offset;
            side[v] = bs > margin && bt > margin ? 2 : (bs < -margin && bt < -margin ? 1 : 0);
            all &= side[v];
            any |= side[v];
            if (side[v]) continue;
            qvV3 point, normal;
            float t;
            qv_PhysTest_SweptSphereFace(call.start[v], call.trial[v], f, r, bs, bt, point, normal, t);
            if (!(t < QV_PHYS_SWEEP_NONE)) continue;
            const qvV3 n = LocalDir(o.start, normal);
            qv_PhysWorldColl_AddContact(call, t, Sub(form.hull.vertices[v], Mul(n, r)), n, QV_CONTACT_WORLD_SPHERE_FACE, &f, &point);
        }
        // Every corner clearly on one side: no edge of the form crosses the face's plane.
        if (all != 0 && any == all) continue;
        RoundedEdgesAgainstFace(call, f, call.edges, call.edgeCount, side, r);
    }
    call.faceEdge = 0;
}

void RoundedIntersection(qvPhysWorldCall& call)
{
    const int before = call.count;
    const bool found = call.intersectionFound;
    call.intersectionFound = false;
    EdgesPiercingFaces(call);
    if (call.count == before && !call.intersectionFound)
        for (int v = 0; v < call.vertexCount; ++v)
            PointAgainstSlabs(call, call.start[v], call.form->hull.vertices[v], call.form->radius);
    call.intersectionFound = call.intersectionFound || found;
}

void IntersectionPass(qvPhysWorldCall& call)
{
    switch (call.form->kind) {
    case QV_FORM_SPHERE: PointAgainstSlabs(call, call.start[0], call.form->centre, call.form->radius); break;
    case QV_FORM_TICTAC: TicTacIntersection(call); break;
    case QV_FORM_ROUNDED_POLYHEDRON: RoundedIntersection(call); break;
    default: EdgesPiercingFaces(call); break;
    }
}

void CollisionPass(qvPhysWorldCall& call)
{
    switch (call.form->kind) {
    case QV_FORM_SPHERE: SphereCollision(call); break;
    case QV_FORM_TICTAC: TicTacCollision(call); break;
    case QV_FORM_ROUNDED_POLYHEDRON: RoundedCollision(call); break;
    default:
        VerticesAgainstFaces(call);
        FaceEdges(call);
        break;
    }
}

} // namespace

// ---- The contact list --------------------------------------------------------------------------

int qv_PhysWorldColl_AddContact(qvPhysWorldCall& call, float f, const qvV3& P, const qvV3& N, int kind,
                                const qvDynFace* face, const qvV3* point2)
{
    qvPhysicsObject& o = *call.object;
    const qvPhysAnchor* anchor = o.anchor;
    if (!anchor && (o.flags & QV_PHYS_PARENT_ANCHOR) && o.parent) anchor = o.parent->anchor;
    if (anchor && !(o.flags2 & QV_PHYS2_NO_ANCHOR_SUPPRESSION) && o.shape) {
        bool suppress = true;
        if (anchor->kind == 2) {
            qvV3 nw;
            qv_V3_MulRowM33(o.start, N, nw);
            suppress = !(std::fabs(Dot(nw, anchor->axis)) > 0.5f);
        }
        if (suppress && ((o.flags & QV_PHYS_PARENT_ANCHOR) || InsideCube(o, anchor->point, P))) return call.count;
    }
    if ((o.flags & QV_PHYS_NO_TRANSLATE) && o.shape && InsideCube(o, o.centreOfMass, P)) return call.count;

    const qvV3 R = Sub(P, o.centreOfMass);
    int n = call.count;
    qvPhysContact* c = call.slots;
    // A world corner's contact carries 10 on its fraction so that it sorts after the form's own
    // contacts; which of two duplicates came first is decided on the fractions themselves, or a
    // corner met first loses to the later edge contact at the same place.
    auto when = [](float x) { return x >= 10 && x <= 11.2f ? x - 10 : x; };
    for (int j = 0; j < n; ++j) {
        const qvV3 diff = Sub(R, c[j].pointA);
        const float d2 = Dot(diff, diff);
        const float dot = Dot(N, c[j].normalA);
        if (!(d2 < 0.0045f) || !((dot > 0.95f && d2 < 0.0005f) || dot < -0.95f)) continue;
        if (when(c[j].fraction) <= when(f)) return n;
        if (c[j].fraction < f) {
            // The earlier duplicate sorts later: the old one leaves its slot and the new one is
            // inserted in order below.
            for (int k = j; k + 1 < n; ++k) c[k] = c[k + 1];
            call.count = --n;
            break;
        }
        int i = 0;
        while (i < j && !(c[i].fraction > f)) ++i;
        for (int k = j; k > i; --k) c[k] = c[k - 1];
        qvPhysContact& out = c[i];
        out = qvPhysContact{};
        out.fraction = f;
        out.bodyA = &o;
        out.face = face;
        out.kind = kind;
        out.formA = call.form;
        out.faceEdge = call.faceEdge;
        out.pointA = R;
        out.normalA = N;
        if (point2) out.pointB = *point2;
        return call.count;
    }
    const int before = n;
    if (n == QV_PHYS_CONTACTS_PER_OBJECT) {
        // A full list gives up its latest meeting, which is not always its last slot: a world
        // corner met first sorts after the form's own contacts, and must not fall off when
        // later ones arrive (a box landing on a spike with four later edge contacts).
        int latest = 0;
        for (int k = 1; k < n; ++k)
            if (when(c[k].fraction) > when(c[latest].fraction)) latest = k;
        if (!(when(f) < when(c[latest].fraction))) return call.count;
        for (int k = latest; k + 1 < n; ++k) c[k] = c[k + 1];
        --n;
    }
    c[n] = qvPhysContact{};
    c[n].fraction = QV_PHYS_WORLD_EMPTY;
    ++n;
    int i = 0;
    while (i < n && !(c[i].fraction > f)) ++i;
    if (i == n) {
        qv_PhysWorldColl_ReportMathsError(1, nullptr, &o, kind, f);
        call.count = before;
        return call.count;
    }
    for (int k = n - 1; k > i; --k) c[k] = c[k - 1];
    qvPhysContact& out = c[i];
    out = qvPhysContact{};
    out.fraction = f;
    out.bodyA = &o;
    out.face = face;
    out.kind = kind;
    out.formA = call.form;
    out.faceEdge = call.faceEdge;
    out.pointA = R;
    out.normalA = N;
    if (point2) out.pointB = *point2;
    call.count = n;
    return n;
}

void qv_PhysWorldColl_ReportMathsError(int number, const qvPhysicsObject* first, const qvPhysicsObject* second, int kind,
                                       float fraction)
{
    if (!qv_Phys_TakeMathsErrorLatch()) return;
    auto name = [](const qvPhysicsObject* o) {
        return o && o->owner && o->owner->name ? o->owner->name : "(none)";
    };
    qv_ScriptLog_Printf("Maths Error %d", number);
    qv_ScriptLog_Printf("o1=%s o2=%s", name(second), first ? name(first) : "world");
    qv_ScriptLog_Printf("Fraction %f Type %d", double(fraction), kind);
}

void qv_PhysWorldColl_MarkFacesBelowLevel(qvPhysicsObject& o, qvPhysCollisionContext& context)
{
    if (!(o.flags & QV_PHYS_LEVEL_APPLIES) || o.levelOffset == 0) {
        context.level = 0;
        return;
    }
    context.level = o.levelOffset + o.levelBase;
    context.allBelow = true;
    if (!o.faceCache) return;
    const float limit = context.level - 0.01f;
    for (int i = 0; i < o.faceCache->count; ++i) {
        qvDynFace& f = o.faceCache->faces[i];
        if (f.p[0].y < limit && f.p[1].y < limit && f.p[2].y < limit) {
            f.flags |= QV_FACE_BELOW_LEVEL;
        } else {
            f.flags &= ~QV_FACE_BELOW_LEVEL;
            context.allBelow = false;
        }
    }
}

namespace {

void AddEnergy(const qvPhysicsObject& o, float& sum, float& mass)
{
    mass += o.mass;
    if (!(o.flags & QV_PHYS_PARENT_ANCHOR)) {
        const qvV3& w = o.angularVelocity;
        sum += o.inertia.x * w.x * w.x + o.inertia.y * w.y * w.y + o.inertia.z * w.z * w.z + o.mass * Dot(o.velocity, o.velocity);
    }
    for (const qvPhysicsObject* c = o.firstChild; c; c = c->nextSibling) AddEnergy(*c, sum, mass);
}

} // namespace

float qv_Phys_AssemblyEnergyPerMass(const qvPhysicsObject& object)
{
    float sum = 0, mass = 0;
    const qvPhysicsObject* o = &object;
    do {
        AddEnergy(*o, sum, mass);
        o = o->nextInRing;
    } while (o && o != &object);
    return mass > 0 ? sum / mass : 0.0f;
}

// ---- The call ----------------------------------------------------------------------------------

int qv_PhysWorldColl_Collide(qvPhysicsObject& o, int used, qvPhysContact* contacts, const qvPhysCollisionContext& context)
{
    if (!o.faceCache || !o.faceCache->faces || o.faceCache->count <= 0 || !o.shape || !o.trial || !contacts) return 0;
    if (context.level != 0 && o.lowestHeight > context.level && context.allBelow) return 0;
    if (used > QV_PHYS_WORLD_LAST_START || used < 0) return 0;

    qvPhysWorldCall call;
    call.object = &o;
    call.context = &context;
    call.slots = contacts + used;
    qv_M34_InvertOrthonormalInto(*o.trial, call.trialInverse);
    qv_M34_MulInto(o.start, call.trialInverse, call.relative);
    qvV3 start[QV_PHYS_SHAPE_MAX_VERTICES], trial[QV_PHYS_SHAPE_MAX_VERTICES];
    int32_t kept[QV_PHYS_WORLD_KEPT_FACES];
    bool found = false;
    for (const qvForm* form = o.shape->first; form; form = form->next) {
        call.form = form;
        call.face = nullptr;
        call.faceEdge = 0;
        if (CullFaces(call, kept) == 0) continue;
        if (!PrepareVertices(call, start, trial)) continue;
        if (!o.touchingWorld) {
            CollisionPass(call);
        } else {
            call.intersectionFound = false;
            IntersectionPass(call);
            if (!call.intersectionFound) CollisionPass(call);
            found = found || call.intersectionFound;
        }
    }
    o.touchingWorld = found ? 1 : 0;
    if (call.count == 0) return 0;
    if (call.slots[0].fraction == 0) o.touchingWorld = 1;
    int group = 1;
    const qvPhysContact& first = call.slots[0];
    while (group < call.count) {
        const qvPhysContact& c = call.slots[group];
        if (!((c.kind == first.kind || c.fraction <= first.fraction + 0.1f) && Dot(c.normalA, first.normalA) > 0.95f)) break;
        ++group;
    }
    o.angularVelocity = o.nextAngularVelocity;
    return group;
}
