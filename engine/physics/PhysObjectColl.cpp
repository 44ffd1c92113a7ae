#include "engine/physics/PhysObjectColl.h"

#include "engine/maths/VectorValues.h"
#include "engine/physics/PhysTest.h"
#include "engine/physics/PhysWorldColl.h"
#include "engine/system/Console.h"

#include <atomic>
#include <cmath>

namespace {

using namespace qvVec;

// A body's local direction taken to the world through its start and trial rotations, blended.
qvV3 Blend(const qvPhysicsObject& o, const qvV3& local, float t, bool normalise = true)
{
    const qvV3 s = WorldDir(o.start, local), e = WorldDir(*o.trial, local);
    const qvV3 b{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
    return normalise ? Unit(b) : b;
}
// A world direction into a body's frame, blended between its start and trial rotations.
qvV3 BlendBack(const qvPhysicsObject& o, const qvV3& world, float t, bool normalise = true)
{
    const qvV3 s = LocalDir(o.start, world), e = LocalDir(*o.trial, world);
    const qvV3 b{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
    return normalise ? Unit(b) : b;
}

std::atomic<bool> g_unsupportedLogged{false};

bool IsBox(int k) { return k == QV_FORM_ALIGNED_CUBOID || k == QV_FORM_CRUSHABLE_CUBOID; }
bool IsPolyhedral(int k)
{
    return IsBox(k) || k == QV_FORM_POLYHEDRON || k == QV_FORM_POLYGON || k == QV_FORM_WIRE_FRAME;
}

qvV3 FormPoint(const qvForm& f, int i)
{
    if (f.kind == QV_FORM_SPHERE) return f.centre;
    if (f.kind == QV_FORM_TICTAC) return f.ends[i];
    return f.hull.vertices[i];
}

int PointCount(const qvForm& f)
{
    switch (f.kind) {
    case QV_FORM_SPHERE: return 1;
    case QV_FORM_TICTAC: return 2;
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID:
    case QV_FORM_POLYHEDRON:
    case QV_FORM_WIRE_FRAME:
    case QV_FORM_POLYGON:
    case QV_FORM_ROUNDED_POLYHEDRON: return f.hull.vertexCount;
    default: return -1;
    }
}

// The lighter body takes the overlap mark when a point starts inside.
void MarkLighter(qvPhysicsObject& mover, qvPhysicsObject& target)
{
    (target.mass < mover.mass ? target : mover).flags |= QV_PHYS_OVERLAP_MARK;
}

// The surface point of a sphere of body o (centre local) facing along the world normal.
qvV3 SpherePoint(const qvPhysicsObject& o, const qvV3& centre, float r, const qvV3& worldNormal, float t)
{
    return Add(centre, Mul(BlendBack(o, worldNormal, t > 1 ? 1.0f : t), r));
}

// One form's side of a pair test: the form, its body, its points in the other body's frame and
// their outcodes.
struct Side {
    const qvForm* form;
    qvPhysicsObject* object;
    const qvPhysVertexRecord* records;
    int count;
    uint8_t* codes;
};

// ---- Collision-pass tests ----------------------------------------------------------------------

void VerticesAgainstForm(qvPhysPairCall& call, const Side& m, const Side& t)
{
    for (int i = 0; i < m.count; ++i) {
        if (m.codes[i] != 0) continue;
        const qvV3& s = m.records[i].start;
        const qvV3& e = m.records[i].end;
        qvV3 normal{}, hit{};
        float f = QV_PHYS_NO_HIT;
        int r;
        switch (t.form->kind) {
        case QV_FORM_ALIGNED_CUBOID:
        case QV_FORM_CRUSHABLE_CUBOID: r = qv_PhysTest_SegmentBoxContact(s, e, t.form->box, normal, hit, f); break;
        case QV_FORM_POLYHEDRON:
        case QV_FORM_POLYGON: r = qv_PhysTest_SegmentPolytopeContact(s, e, t.form->hull, normal, hit, f); break;
        case QV_FORM_SPHERE: r = qv_PhysTest_SegmentSphereContact(s, e, *t.form, normal, hit, f); break;
        case QV_FORM_WIRE_FRAME: continue;
        default: qv_Phys_ReportError(1, ""); return;
        }
        if (r == -1) {
            MarkLighter(*m.object, *t.object);
            m.codes[i] = 0xFF;
            continue;
        }
        if (r <= 0) continue;
        qvV3 world;
        if (r & QV_PHYS_TOUCH) {
            f = QV_PHYS_END_TOUCH;
            world = WorldDir(*t.object->trial, Mul(normal, -1));
        } else {
            world = Blend(*t.object, Mul(normal, -1), f);
        }
        qv_PhysObjectColl_AddContact(call, f, FormPoint(*m.form, i), hit, world, *m.object, *t.object, QV_CONTACT_PAIR_POINT);
    }
}

const qvHullEdge* FormEdges(const qvForm& f, int& count)
{
    count = f.hull.edgeCount;
    return f.hull.edges;
}

float Lesser(float a, float b) { return b < a ? b : a; }
float Greater(float a, float b) { return b > a ? b : a; }

struct CandidateEdge {
    qvV3 start, vector;
    uint16_t a, b;
};

// The edges of f whose ends' codes share no bit and neither of which started inside the other
// form, with their first end and vector in f's frame.
int CandidateEdges(const Side& f, CandidateEdge* out)
{
    int count = 0, edges = 0;
    const qvHullEdge* e = FormEdges(*f.form, edges);
    for (int i = 0; i < edges && count < QV_PHYS_MAX_CANDIDATE_EDGES; ++i) {
        const uint8_t ca = f.codes[e[i].a], cb = f.codes[e[i].b];
        if ((ca & cb) || ca == 0xFF || cb == 0xFF) continue;
        const qvV3 a = FormPoint(*f.form, e[i].a);
        out[count++] = CandidateEdge{a, Sub(FormPoint(*f.form, e[i].b), a), e[i].a, e[i].b};
    }
    return count;
}

// A full list takes no contact that is not earlier than its last: every later report of the
// pair is refused at once, before the checks that would build it.
bool ListTakes(const qvPhysPairCall& call, float f)
{
    return call.count < QV_PHYS_CONTACTS_PER_OBJECT || f < call.list[call.count - 1].fraction;
}

// m's records are in f's frame; f's records in m's frame.
void EdgesAgainstEdges(qvPhysPairCall& call, const Side& m, const Side& f)
{
    CandidateEdge candidates[QV_PHYS_MAX_CANDIDATE_EDGES];
    const int candidateCount = CandidateEdges(f, candidates);
    int mEdges = 0;
    const qvHullEdge* me = FormEdges(*m.form, mEdges);
    // A moving edge lies within the box of its ends' start and end positions all step long, and
    // the sweep reports no meeting farther apart than its skin: edges whose boxes (grown by twice
    // the skin) are apart cannot meet.
    constexpr float kReach = 2 * QV_PHYS_SKIN;
    qvBox candidateBox[QV_PHYS_MAX_CANDIDATE_EDGES];
    for (int c = 0; c < candidateCount; ++c) {
        const qvV3 a = candidates[c].start, b = Add(a, candidates[c].vector);
        candidateBox[c] = qvBox{{Lesser(a.x, b.x) - kReach, Lesser(a.y, b.y) - kReach, Lesser(a.z, b.z) - kReach},
                                {Greater(a.x, b.x) + kReach, Greater(a.y, b.y) + kReach, Greater(a.z, b.z) + kReach}};
    }
    for (int k = 0; k < mEdges; ++k) {
        const uint8_t ca = m.codes[me[k].a], cb = m.codes[me[k].b];
        if ((ca & cb) || ca == 0xFF || cb == 0xFF) continue;
        const qvPhysVertexRecord& ra = m.records[me[k].a];
        const qvPhysVertexRecord& rb = m.records[me[k].b];
        qvBox swept{ra.start, ra.start};
        for (const qvV3& p : {ra.end, rb.start, rb.end}) {
            swept.min = qvV3{Lesser(swept.min.x, p.x), Lesser(swept.min.y, p.y), Lesser(swept.min.z, p.z)};
            swept.max = qvV3{Greater(swept.max.x, p.x), Greater(swept.max.y, p.y), Greater(swept.max.z, p.z)};
        }
        for (int c = 0; c < candidateCount; ++c) {
            const qvBox& cb2 = candidateBox[c];
            if (swept.max.x < cb2.min.x || swept.min.x > cb2.max.x || swept.max.y < cb2.min.y || swept.min.y > cb2.max.y ||
                swept.max.z < cb2.min.z || swept.min.z > cb2.max.z)
                continue;
            qvPhysSweepResult result;
            qvPhysEdgeSweep s;
            s.P = candidates[c].start;
            s.e1 = candidates[c].vector;
            s.Q = ra.start;
            s.e2 = Sub(rb.start, ra.start);
            s.v = Sub(ra.end, ra.start);
            s.w = Sub(Sub(rb.end, ra.end), s.e2);
            s.result = &result;
            s.bodyA = m.object;
            s.bodyB = f.object;
            if (!qv_PhysTest_SweptEdgeEdge(s) || !ListTakes(call, result.fraction)) continue;
            // Edges already cutting into each other at the start are not a new contact.
            qvV3 hit;
            float t;
            if (qv_PhysTest_SegmentForm(ra.start, rb.start, *f.form, nullptr, hit, t) != 0) continue;
            if (qv_PhysTest_SegmentForm(f.records[candidates[c].a].start, f.records[candidates[c].b].start, *m.form, nullptr,
                                        hit, t) != 0)
                continue;
            qv_PhysObjectColl_AddContact(call, result.fraction, result.point, result.point2, result.normal, *m.object,
                                         *f.object, QV_CONTACT_PAIR_EDGE);
        }
    }
}

void Polyhedra(qvPhysPairCall& call, const Side& p, const Side& q)
{
    if (!qv_PhysObjectColl_Outcodes(call, p.records, p.count, q.records, q.count, 0, 0)) return;
    const int before = call.count;
    if (q.form->kind != QV_FORM_WIRE_FRAME) VerticesAgainstForm(call, p, q);
    if (p.form->kind != QV_FORM_WIRE_FRAME) VerticesAgainstForm(call, q, p);
    if (call.count == before || call.list[before].bodyA == p.object) EdgesAgainstEdges(call, p, q);
    else EdgesAgainstEdges(call, q, p);
}

// Codes of the records against the other form's bounds grown by margin; their AND.
uint8_t Codes(const qvPhysVertexRecord* r, int n, const qvBox& box, float margin, uint8_t* codes)
{
    uint8_t all = 0x3F;
    for (int i = 0; i < n; ++i) {
        uint8_t c = 0;
        for (int a = 0; a < 3; ++a) {
            const float s = (&r[i].start.x)[a], e = (&r[i].end.x)[a];
            if (s < (&box.min.x)[a] - margin && e < (&box.min.x)[a] - margin) c |= uint8_t(1 << a);
            if (s > (&box.max.x)[a] + margin && e > (&box.max.x)[a] + margin) c |= uint8_t(8 << a);
        }
        codes[i] = c;
        all &= c;
    }
    return n > 0 ? all : 0x3F;
}

void SphereFaceContact(qvPhysPairCall& call, const qvV3& normal, float t, const qvV3& hit, const Side& sphere, const Side& o)
{
    const qvV3 world = Blend(*o.object, normal, t);
    const qvV3 surface = SpherePoint(*sphere.object, sphere.form->centre, sphere.form->radius, world, t);
    qv_PhysObjectColl_AddContact(call, t, hit, surface, world, *o.object, *sphere.object, QV_CONTACT_PAIR_SPHERE);
}

// The vertices whose end tests have run: one bit per point of a form.
struct EndMask {
    uint64_t words[(QV_PHYS_SHAPE_MAX_VERTICES + 63) / 64] = {};
    bool Has(int i) const { return (words[i >> 6] >> (i & 63)) & 1; }
    void Set(int i) { words[i >> 6] |= uint64_t(1) << (i & 63); }
};

// The sphere's centre record is in o's frame; o's records in the sphere's frame.
void SphereAgainstForm(qvPhysPairCall& call, const Side& sphere, const Side& o)
{
    const float margin = call.context->margin;
    if (Codes(o.records, o.count, sphere.form->bounds, margin, o.codes) != 0) return;
    if (Codes(sphere.records, 1, o.form->bounds, margin + sphere.form->radius, sphere.codes) != 0) return;
    const qvV3& S = sphere.records[0].start;
    const qvV3& E = sphere.records[0].end;
    const float r = sphere.form->radius;
    qvV3 point{}, normal{};
    float t = QV_PHYS_SWEEP_NONE;
    if (o.form->kind == QV_FORM_ALIGNED_CUBOID) qv_PhysTest_SweptSphereBox(S, E, o.form->box, r, point, normal, t);
    else if (o.form->kind == QV_FORM_POLYHEDRON || o.form->kind == QV_FORM_POLYGON)
        qv_PhysTest_SweptSpherePolytope(S, E, o.form->hull, r, point, normal, t);
    if (t <= 1) SphereFaceContact(call, normal, t, point, sphere, o);
    int edges = 0;
    const qvHullEdge* e = FormEdges(*o.form, edges);
    for (int i = 0; i < edges; ++i) {
        const uint8_t ca = o.codes[e[i].a], cb = o.codes[e[i].b];
        if (ca & cb) continue;
        const qvV3 A = FormPoint(*o.form, e[i].a), B = FormPoint(*o.form, e[i].b);
        qvV3 p{}, n{};
        float f = QV_PHYS_SWEEP_NONE;
        qv_PhysTest_SweptSphereEdge(S, E, A, B, r, ca ? -1 : 0, cb ? -1 : 0, p, n, f);
        if (!(f <= 1)) continue;
        const qvV3 world = Blend(*o.object, n, f);
        const qvV3 surface = SpherePoint(*sphere.object, sphere.form->centre, r, world, f);
        qv_PhysObjectColl_AddContact(call, f, p, surface, world, *o.object, *sphere.object, QV_CONTACT_PAIR_SPHERE);
    }
}

// n in the first body's frame; the world normal is kept unnormalised.
void SphereSphereContact(qvPhysPairCall& call, const qvV3& n, float t, const Side& first, const qvV3& c1, float r1,
                         const Side& second, const qvV3& c2, float r2)
{
    const qvV3 world = Blend(*first.object, n, t > 1 ? 1 : t, false);
    const qvV3 m = BlendBack(*second.object, world, t > 1 ? 1 : t, false);
    qv_PhysObjectColl_AddContact(call, t, Sub(c1, Mul(n, r1)), Add(c2, Mul(m, r2)), world, *first.object, *second.object,
                                 QV_CONTACT_PAIR_ENDS);
}

void SphereSphere(qvPhysPairCall& call, const Side& p, const Side& q)
{
    qvV3 n{};
    float t = QV_PHYS_SWEEP_NONE;
    const float r = p.form->radius + q.form->radius;
    qv_PhysTest_SweptSpherePoint(q.records[0].start, q.records[0].end, p.form->centre, r, n, t);
    // n points from Q's centre toward P's: from the second body toward the first.
    if (t <= 1) SphereSphereContact(call, n, t, p, p.form->centre, p.form->radius, q, q.form->centre, q.form->radius);
}

// A capsule of p against a sphere of q; q's centre record in p's frame.
void TicTacSphere(qvPhysPairCall& call, const Side& p, const Side& q)
{
    const qvForm& tt = *p.form;
    const qvV3 axis = Sub(tt.ends[1], tt.ends[0]);
    qvPhysSweepResult res;
    const int r = qv_PhysTest_SweptSphereLine(axis, res, *p.object, *q.object, tt.radius, q.form->radius, tt.ends[0],
                                              q.records[0].start, q.records[0].end, q.form->centre);
    if (r == 1) {
        qv_PhysObjectColl_AddContact(call, res.fraction, res.point, res.point2, res.normal, *p.object, *q.object,
                                     QV_CONTACT_PAIR_EDGE);
        return;
    }
    if (r >= 0) return;
    const qvV3& end = tt.ends[r == -1 ? 0 : 1];
    qvV3 n{};
    float t = QV_PHYS_SWEEP_NONE;
    qv_PhysTest_SweptSpherePoint(q.records[0].start, q.records[0].end, end, tt.radius + q.form->radius, n, t);
    if (t <= 1) SphereSphereContact(call, n, t, p, end, tt.radius, q, q.form->centre, q.form->radius);
}

// Edge ia-ib of m (records in f's frame), rounded by a, swept against f's edge P + u k rounded
// by b; a hit is an edge contact. Returns the sweep's result (-1: close beyond an end).
int RoundedEdgePair(qvPhysPairCall& call, const Side& m, int ia, int ib, const qvV3& P, const qvV3& k, const Side& f, float a,
                    float b)
{
    const qvPhysVertexRecord& ra = m.records[ia];
    const qvPhysVertexRecord& rb = m.records[ib];
    const qvV3 e = Sub(rb.start, ra.start);
    qvPhysSweepResult res;
    const int code = qv_PhysTest_SweptRoundedEdgeEdge(ra.start, Sub(ra.end, ra.start), e, Sub(Sub(rb.end, ra.end), e), P, k, a, b,
                                                      res, f.object, *m.object);
    if (code != 1) return code;
    const qvV3 p1 = Sub(res.point, Mul(LocalDir(m.object->start, res.normal), a));
    const qvV3 p2 = Add(res.point2, Mul(LocalDir(f.object->start, res.normal), b));
    qv_PhysObjectColl_AddContact(call, res.fraction, p1, p2, res.normal, *m.object, *f.object, QV_CONTACT_PAIR_EDGE);
    return 1;
}

// The path of point i of side s (radius rs) against the line P + u k of side l (radius rl, in
// l's frame); a meeting within the segment is an edge contact. -1 / -2: the closest point lies
// before P / beyond P + k.
int EndAgainstLine(qvPhysPairCall& call, const Side& l, const qvV3& P, const qvV3& k, float rl, const Side& s, int i, float rs)
{
    qvPhysSweepResult res;
    const int code = qv_PhysTest_SweptSphereLine(k, res, *l.object, *s.object, rl, rs, P, s.records[i].start, s.records[i].end,
                                                 FormPoint(*s.form, i));
    if (code == 1)
        qv_PhysObjectColl_AddContact(call, res.fraction, res.point, res.point2, res.normal, *l.object, *s.object,
                                     QV_CONTACT_PAIR_EDGE);
    return code;
}

// Point i of side v (radius rv) against the edge ia-ib of side s (radius rs), which moves and
// turns in v's frame; a meeting within the edge is an edge contact. -1 / -2: beyond the edge's
// first / second end.
int EndAgainstMovingEdge(qvPhysPairCall& call, const Side& v, int i, float rv, const Side& s, int ia, int ib, float rs)
{
    const qvPhysVertexRecord& ra = s.records[ia];
    const qvPhysVertexRecord& rb = s.records[ib];
    const qvV3 k = Sub(rb.start, ra.start);
    qvPhysSweepResult res;
    const int code = qv_PhysTest_SweptSphereRotatingSegment(FormPoint(*v.form, i), res, *v.object, *s.object, rv, rs, ra.start,
                                                            ra.end, k, Sub(Sub(rb.end, ra.end), k));
    if (code == 1)
        qv_PhysObjectColl_AddContact(call, res.fraction, res.point, res.point2, res.normal, *v.object, *s.object,
                                     QV_CONTACT_PAIR_EDGE);
    return code;
}

// End against end: the path of point i of moving side m (radius rm, records in f's frame) as a
// sphere against point j of fixed side f (radius rf); a meeting in the step is an ends contact.
void EndAgainstEnd(qvPhysPairCall& call, const Side& m, int i, float rm, const Side& f, int j, float rf)
{
    qvV3 n{};
    float t = QV_PHYS_SWEEP_NONE;
    const qvV3 fixed = FormPoint(*f.form, j);
    qv_PhysTest_SweptSpherePoint(m.records[i].start, m.records[i].end, fixed, rm + rf, n, t);
    if (t <= 1) SphereSphereContact(call, n, t, f, fixed, rf, m, FormPoint(*m.form, i), rm);
}

// Every edge of m against every candidate edge of f, each rounded by its form's radius (a for
// m, b for f; m's records in f's frame). Where two edges come close beyond an end, the ends are
// tried: m's ends against the candidate's line, the candidate's ends against m's moving edge,
// then end against end. An end of m is tried only with the first of its edges, an end of f once
// for each edge of m.
void RoundedEdges(qvPhysPairCall& call, const Side& m, const Side& f, float a, float b)
{
    CandidateEdge candidates[QV_PHYS_MAX_CANDIDATE_EDGES];
    const int candidateCount = CandidateEdges(f, candidates);
    int mEdges = 0;
    const qvHullEdge* me = FormEdges(*m.form, mEdges);
    EndMask doneM;
    for (int i = 0; i < mEdges; ++i) {
        const int ends[2] = {me[i].a, me[i].b};
        const uint8_t ca = m.codes[ends[0]], cb = m.codes[ends[1]];
        if ((ca & cb) || ca == 0xFF || cb == 0xFF) continue;
        EndMask doneF;
        for (int c = 0; c < candidateCount; ++c) {
            const CandidateEdge& cand = candidates[c];
            const int cEnds[2] = {cand.a, cand.b};
            if (RoundedEdgePair(call, m, ends[0], ends[1], cand.start, cand.vector, f, a, b) < 0) {
                int line[2] = {0, 0}, turning[2] = {0, 0};
                bool met = false;
                for (int j = 0; j < 2 && !met; ++j)
                    if (m.codes[ends[j]] == 0 && !doneM.Has(ends[j]))
                        met = (line[j] = EndAgainstLine(call, f, cand.start, cand.vector, b, m, ends[j], a)) > 0;
                for (int k = 0; k < 2 && !met; ++k)
                    if (f.codes[cEnds[k]] == 0 && !doneF.Has(cEnds[k]))
                        met = (turning[k] = EndAgainstMovingEdge(call, f, cEnds[k], b, m, ends[0], ends[1], a)) > 0;
                if (met) continue;
                for (int k = 0; k < 2; ++k) {
                    if (turning[k] != -1 && turning[k] != -2) continue;
                    const int j = turning[k] == -1 ? 0 : 1;
                    // Only where m's end also pointed at this end of the candidate.
                    if (line[j] == (k == 0 ? -1 : -2)) EndAgainstEnd(call, m, ends[j], a, f, cEnds[k], b);
                }
            }
            doneF.Set(cand.a);
            doneF.Set(cand.b);
        }
        doneM.Set(ends[0]);
        doneM.Set(ends[1]);
    }
}

// The moving axis of capsule t (records in r's frame) against the candidate edges of the rounded
// form r: the axis and the edge as rounded edges, then the ends of each against the other, then
// end against end.
void RoundedEdgesTicTac(qvPhysPairCall& call, const Side& t, const Side& r)
{
    const float rt = t.form->radius, rr = r.form->radius;
    CandidateEdge candidates[QV_PHYS_MAX_CANDIDATE_EDGES];
    const int candidateCount = CandidateEdges(r, candidates);
    EndMask done;
    for (int c = 0; c < candidateCount; ++c) {
        const CandidateEdge& cand = candidates[c];
        const int cEnds[2] = {cand.a, cand.b};
        if (RoundedEdgePair(call, t, 0, 1, cand.start, cand.vector, r, rt, rr) < 0) {
            int line[2] = {0, 0}, turning[2] = {0, 0};
            for (int j = 0; j < 2; ++j)
                if (t.codes[j] == 0 && (j == 0 || !t.form->endFlag)) line[j] = EndAgainstLine(call, r, cand.start, cand.vector, rr, t, j, rt);
            for (int k = 0; k < 2; ++k)
                if (r.codes[cEnds[k]] == 0 && !done.Has(cEnds[k])) turning[k] = EndAgainstMovingEdge(call, r, cEnds[k], rr, t, 0, 1, rt);
            for (int k = 0; k < 2; ++k) {
                if (turning[k] != -1 && turning[k] != -2) continue;
                const int j = turning[k] == -1 ? 0 : 1;
                if (line[j] == (k == 0 ? -2 : -1) || (j == 1 && t.form->endFlag)) continue;
                EndAgainstEnd(call, t, j, rt, r, cEnds[k], rr);
            }
        }
        done.Set(cand.a);
        done.Set(cand.b);
    }
}

// A capsule's ends as spheres against a box or hull form, the form's corners against the moving
// axis, and the form's edges against the axis.
void TicTacForm(qvPhysPairCall& call, const Side& tt, const Side& f)
{
    const float margin = call.context->margin;
    const float r = tt.form->radius;
    if (Codes(tt.records, 2, f.form->bounds, margin + r, tt.codes) != 0) return;
    if (Codes(f.records, f.count, tt.form->bounds, margin, f.codes) != 0) return;
    for (int end = 0; end < 2; ++end) {
        if (tt.codes[end] != 0) continue;
        const qvV3& S = tt.records[end].start;
        const qvV3& E = tt.records[end].end;
        qvV3 point{}, normal{};
        float t = QV_PHYS_SWEEP_NONE;
        if (f.form->kind == QV_FORM_POLYHEDRON || f.form->kind == QV_FORM_POLYGON)
            qv_PhysTest_SweptSpherePolytope(S, E, f.form->hull, r, point, normal, t);
        else if (f.form->kind == QV_FORM_ALIGNED_CUBOID || f.form->kind == QV_FORM_CRUSHABLE_CUBOID)
            qv_PhysTest_SweptSphereBox(S, E, f.form->box, r, point, normal, t);
        if (!(t <= 1)) continue;
        qvV3 hit;
        float ft;
        const int in = IsBox(f.form->kind) ? qv_PhysTest_SegmentBox(tt.records[0].start, f.form->box, tt.records[1].start, hit, ft)
                                           : qv_PhysTest_SegmentPolytope(tt.records[0].start, tt.records[1].start, f.form->hull, 0, hit, ft);
        if (in != 0) {
            MarkLighter(*tt.object, *f.object);
        } else {
            const qvV3 world = Blend(*f.object, normal, t);
            const qvV3 surface = SpherePoint(*tt.object, tt.form->ends[end], r, world, t);
            qv_PhysObjectColl_AddContact(call, t, point, surface, world, *f.object, *tt.object, QV_CONTACT_PAIR_SPHERE);
        }
    }
    // The form's corners against the moving, turning axis.
    {
        const qvPhysVertexRecord& r0 = tt.records[0];
        const qvPhysVertexRecord& r1 = tt.records[1];
        const qvV3 k = Sub(r1.start, r0.start);
        qvV3 corners[QV_PHYS_SHAPE_MAX_VERTICES];
        for (int i = 0; i < f.count; ++i) corners[i] = FormPoint(*f.form, i);
        qvPhysRoundedTarget target;
        target.pair = &call;
        qv_PhysTest_SweptRoundedEdges(target, *tt.object, f.object, 0, r, r0.start, k, Sub(r0.end, r0.start), Sub(Sub(r1.end, r0.end), k),
                                      corners, f.count, f.codes);
    }
    // The form's edges against the axis, and the end spheres against every edge: trying the ends
    // only where the edge test sends them there lost first contacts against ODE's.
    int edges = 0;
    const qvHullEdge* e = FormEdges(*f.form, edges);
    const qvV3 axis = Sub(tt.form->ends[1], tt.form->ends[0]);
    for (int i = 0; i < edges; ++i) {
        if (f.codes[e[i].a] & f.codes[e[i].b]) continue;
        RoundedEdgePair(call, f, e[i].a, e[i].b, tt.form->ends[0], axis, tt, 0, r);
        for (int end = 0; end < 2; ++end) {
            if (tt.codes[end] != 0) continue;
            qvV3 p{}, n{};
            float fe = QV_PHYS_SWEEP_NONE;
            qv_PhysTest_SweptSphereEdge(tt.records[end].start, tt.records[end].end, FormPoint(*f.form, e[i].a), FormPoint(*f.form, e[i].b),
                                        r, 0, 0, p, n, fe);
            if (!(fe <= 1)) continue;
            const qvV3 world = Blend(*f.object, n, fe);
            qv_PhysObjectColl_AddContact(call, fe, p, SpherePoint(*tt.object, tt.form->ends[end], r, world, fe), world, *f.object,
                                         *tt.object, QV_CONTACT_PAIR_EDGE);
        }
    }
}

// Two capsules: the moving axis of p against q's axis; where they come close beyond an end, p's
// ends against q's axis, q's ends against p's moving, turning axis, then end against end.
void TicTacTicTac(qvPhysPairCall& call, const Side& p, const Side& q)
{
    const float rp = p.form->radius, rq = q.form->radius, margin = call.context->margin;
    if (Codes(q.records, 2, p.form->bounds, margin + rq, q.codes) != 0) return;
    if (Codes(p.records, 2, q.form->bounds, margin + rp, p.codes) != 0) return;
    const bool sameParent = p.object->parent == q.object->parent;
    const qvV3 axisQ = Sub(q.form->ends[1], q.form->ends[0]);
    if (RoundedEdgePair(call, p, 0, 1, q.form->ends[0], axisQ, q, rp, rq) >= 0) return;
    int line[2] = {0, 0}, turning[2] = {0, 0};
    for (int j = 0; j < 2; ++j)
        if (p.codes[j] == 0 && (j == 0 || !p.form->endFlag || sameParent))
            line[j] = EndAgainstLine(call, q, q.form->ends[0], axisQ, rq, p, j, rp);
    for (int k = 0; k < 2; ++k)
        if (q.codes[k] == 0 && (k == 0 || !q.form->endFlag || sameParent)) turning[k] = EndAgainstMovingEdge(call, q, k, rq, p, 0, 1, rp);
    for (int k = 0; k < 2; ++k) {
        if (turning[k] != -1 && turning[k] != -2) continue;
        const int j = turning[k] == -1 ? 0 : 1;
        // Not where p's end pointed at q's other end, nor with an end that takes no part.
        if (line[j] == (k == 0 ? -2 : -1) || (k == 1 && q.form->endFlag) || (j == 1 && p.form->endFlag)) continue;
        EndAgainstEnd(call, p, j, rp, q, k, rq);
    }
}

// Points of m (records in t's frame) against t's planes grown by a + b.
void VerticesAgainstRounded(qvPhysPairCall& call, const Side& m, const Side& t, float a, float b, bool edges)
{
    for (int i = 0; i < m.count; ++i) {
        if (m.codes[i] != 0) continue;
        qvV3 normal{}, hit{};
        float f = QV_PHYS_NO_HIT;
        // An edge cylinder whose two ends lie beyond one side of m's bounds cannot be met.
        const int r = qv_PhysTest_SegmentRoundedPolytope(m.records[i].start, m.records[i].end, *t.form, a, b, edges, t.codes,
                                                         normal, hit, f);
        if (r == -1) {
            MarkLighter(*m.object, *t.object);
            continue;
        }
        if (r == 0) continue;
        qvV3 world;
        if (f > 1) {
            f = QV_PHYS_END_TOUCH;
            world = WorldDir(*t.object->trial, normal);
        } else {
            world = Blend(*t.object, normal, f);
        }
        const qvV3 own = Sub(FormPoint(*m.form, i), Mul(LocalDir(m.object->start, world), a));
        qv_PhysObjectColl_AddContact(call, f, own, hit, world, *m.object, *t.object, QV_CONTACT_PAIR_POINT);
    }
}

void RoundedVerticesAgainstBox(qvPhysPairCall& call, const Side& rounded, const Side& box)
{
    const float r = rounded.form->radius;
    for (int i = 0; i < rounded.count; ++i) {
        if (rounded.codes[i] != 0) continue;
        qvV3 point{}, normal{};
        float f = QV_PHYS_SWEEP_NONE;
        const int res = qv_PhysTest_SweptSphereBox(rounded.records[i].start, rounded.records[i].end, box.form->box, r, point, normal, f);
        if (res == -1) {
            MarkLighter(*rounded.object, *box.object);
            continue;
        }
        if (res == 0) continue;
        // The box test's normal points into the box: the contact normal leaves the box.
        const qvV3 out = Mul(normal, -1);
        qvV3 world;
        if (f > 1) {
            f = QV_PHYS_END_TOUCH;
            world = WorldDir(*box.object->trial, out);
        } else {
            world = Blend(*box.object, out, f);
        }
        const qvV3 own = Sub(FormPoint(*rounded.form, i), Mul(LocalDir(rounded.object->start, world), r));
        qv_PhysObjectColl_AddContact(call, f, own, point, world, *rounded.object, *box.object, QV_CONTACT_PAIR_POINT);
    }
}

// The edges of a rounded polyhedron against a sphere whose centre record is in its frame.
void RoundedEdgesSphere(qvPhysPairCall& call, const Side& rounded, const Side& sphere)
{
    int edges = 0;
    const qvHullEdge* e = FormEdges(*rounded.form, edges);
    const float a = rounded.form->radius, b = sphere.form->radius;
    for (int i = 0; i < edges; ++i) {
        if (rounded.codes[e[i].a] & rounded.codes[e[i].b]) continue;
        const qvV3 A = FormPoint(*rounded.form, e[i].a), B = FormPoint(*rounded.form, e[i].b);
        qvPhysSweepResult res;
        const int r = qv_PhysTest_SweptSphereLine(Sub(B, A), res, *rounded.object, *sphere.object, a, b, A, sphere.records[0].start,
                                                  sphere.records[0].end, sphere.form->centre);
        if (r == 1) {
            qv_PhysObjectColl_AddContact(call, res.fraction, res.point, res.point2, res.normal, *rounded.object,
                                         *sphere.object, QV_CONTACT_PAIR_EDGE);
        } else if (r < 0) {
            const qvV3& end = r == -1 ? A : B;
            qvV3 n{};
            float t = QV_PHYS_SWEEP_NONE;
            qv_PhysTest_SweptSpherePoint(sphere.records[0].start, sphere.records[0].end, end, a + b, n, t);
            if (t <= 1) SphereSphereContact(call, n, t, rounded, end, a, sphere, sphere.form->centre, b);
        }
    }
}

float RoundingOf(const qvForm& f)
{
    if (f.kind == QV_FORM_ROUNDED_POLYHEDRON || f.kind == QV_FORM_SPHERE || f.kind == QV_FORM_TICTAC) return f.radius;
    return 0;
}

void RoundedPair(qvPhysPairCall& call, const Side& p, const Side& q)
{
    const float rp = RoundingOf(*p.form), rq = RoundingOf(*q.form);
    if (!qv_PhysObjectColl_Outcodes(call, p.records, p.count, q.records, q.count, rp, rq)) return;
    const int pk = p.form->kind, qk = q.form->kind;
    auto rounded = [](int k) { return k == QV_FORM_ROUNDED_POLYHEDRON; };
    if (pk == QV_FORM_SPHERE || qk == QV_FORM_SPHERE) {
        const Side& s = pk == QV_FORM_SPHERE ? p : q;
        const Side& r = pk == QV_FORM_SPHERE ? q : p;
        VerticesAgainstRounded(call, s, r, s.form->radius, r.form->radius, false);
        RoundedEdgesSphere(call, r, s);
        return;
    }
    if (pk == QV_FORM_TICTAC || qk == QV_FORM_TICTAC) {
        const Side& t = pk == QV_FORM_TICTAC ? p : q;
        const Side& r = pk == QV_FORM_TICTAC ? q : p;
        Side ends = t;
        if (t.form->endFlag) ends.count = 1;
        VerticesAgainstRounded(call, ends, r, t.form->radius, r.form->radius, false);
        RoundedEdgesTicTac(call, t, r);
        return;
    }
    if (IsBox(pk) && rounded(qk)) {
        VerticesAgainstRounded(call, p, q, 0, rq, false);
        RoundedVerticesAgainstBox(call, q, p);
        RoundedEdges(call, p, q, 0, rq);
        RoundedEdges(call, q, p, rq, 0);
        return;
    }
    if (rounded(pk) && IsBox(qk)) {
        RoundedVerticesAgainstBox(call, p, q);
        VerticesAgainstRounded(call, q, p, 0, rp, false);
        RoundedEdges(call, p, q, rp, 0);
        RoundedEdges(call, q, p, 0, rp);
        return;
    }
    // Polyhedral or rounded forms both: each side's points against the other's grown planes.
    VerticesAgainstRounded(call, p, q, rp, rq, false);
    RoundedEdges(call, p, q, rp, rq);
    VerticesAgainstRounded(call, q, p, rq, rp, call.count == 0);
}

// ---- Overlap pass ------------------------------------------------------------------------------

void LinkTree(qvPhysicsObject* o, qvPhysicsObject* partner)
{
    while (o->parent) o = o->parent;
    // Depth-first over the jointed tree without recursion.
    qvPhysicsObject* node = o;
    while (node) {
        node->linkPartner = partner;
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        while (node && node != o && !node->nextSibling) node = node->parent;
        if (!node || node == o) break;
        node = node->nextSibling;
    }
}

qvV3 VelocityAt(const qvPhysicsObject& o, const qvV3& local)
{
    return Add(o.localVelocity, Cross(o.nextAngularVelocity, Sub(local, o.centreOfMass)));
}

// Edges of F (records in o's frame) crossing G at the start of the step.
void EdgesThroughForm(qvPhysPairCall& call, const Side& F, const Side& G, const qvForm& geometryG)
{
    int edges = 0;
    const qvHullEdge* e = FormEdges(*F.form, edges);
    const qvV3& D = G.object == call.Q ? call.Dq : call.Dp;
    for (int i = 0; i < edges; ++i) {
        if (F.codes[e[i].a] & F.codes[e[i].b]) continue;
        const qvV3& a = F.records[e[i].a].start;
        const qvV3& b = F.records[e[i].b].start;
        qvV3 normal{}, hit{};
        float t = QV_PHYS_NO_HIT;
        const int r = qv_PhysTest_SegmentForm(a, b, geometryG, &normal, hit, t);
        if (r == 0) continue;
        call.overlap = true;
        qvV3 rn{}, rhit{};
        float rt = QV_PHYS_NO_HIT;
        const int back = qv_PhysTest_SegmentForm(b, a, geometryG, &rn, rhit, rt);
        if (r == -1) {
            if (back == 0 || back == -1) continue;
            t = 1 - rt;
            normal = rn;
            hit = rhit;
        } else if (back != -1) {
            continue;
        }
        const qvV3 n = Mul(normal, -1);
        if (!(Dot(n, D) <= -0.2f)) continue;
        if (F.object->linkPartner && F.object->linkPartner != G.object) return;
        LinkTree(F.object, G.object);
        if (G.object->linkPartner && G.object->linkPartner != F.object) return;
        LinkTree(G.object, F.object);
        qvV3 ca{}, cb{};
        qv_PhysObjectColl_FormCorner(*F.form, e[i].a, ca);
        qv_PhysObjectColl_FormCorner(*F.form, e[i].b, cb);
        const qvV3 crossing = Add(ca, Mul(Sub(cb, ca), t));
        const qvV3 world = WorldDir(G.object->start, n);
        const qvV3 nm = LocalDir(F.object->start, world);
        const float approach = Dot(n, VelocityAt(*G.object, hit)) - Dot(nm, VelocityAt(*F.object, crossing));
        if (approach > 0)
            qv_PhysObjectColl_AddContact(call, 0, crossing, hit, world, *F.object, *G.object, QV_CONTACT_PAIR_EDGE);
    }
}

void EdgeCrossings(qvPhysPairCall& call, const Side& p, const Side& q, const qvForm& geomP, const qvForm& geomQ)
{
    if (!qv_PhysObjectColl_Outcodes(call, p.records, p.count, q.records, q.count, 0, 0)) return;
    EdgesThroughForm(call, p, q, geomQ);
    EdgesThroughForm(call, q, p, geomP);
}

void RoundedOverlap(qvPhysPairCall& call, const Side& p, const Side& q)
{
    const float rp = RoundingOf(*p.form), rq = RoundingOf(*q.form);
    if (!qv_PhysObjectColl_Outcodes(call, p.records, p.count, q.records, q.count, rp, rq)) return;
    if (!qv_Form_OverlapConvex(&p.records[0].start, p.count, 6, rp, *q.form, rq)) return;
    // The rounded forms taken as their bare hulls for the crossings and the contacts.
    qvForm bareP = *p.form, bareQ = *q.form;
    if (bareP.kind == QV_FORM_ROUNDED_POLYHEDRON) bareP.kind = QV_FORM_POLYHEDRON;
    if (bareQ.kind == QV_FORM_ROUNDED_POLYHEDRON) bareQ.kind = QV_FORM_POLYHEDRON;
    call.overlap = false;
    EdgeCrossings(call, p, q, bareP, bareQ);
    if (call.overlap) return;
    call.overlap = true;
    Side sp = p, sq = q;
    sp.form = &bareP;
    sq.form = &bareQ;
    const int before = call.count;
    Polyhedra(call, sp, sq);
    int kept = before;
    for (int i = before; i < call.count; ++i) {
        const qvV3& D = call.list[i].bodyA == call.P ? call.Dp : call.Dq;
        if (Dot(call.list[i].normalA, D) >= 0.1f) call.list[kept++] = call.list[i];
    }
    call.count = kept;
}

bool Unsupported(int kind) { return kind == QV_FORM_NULL || kind == QV_FORM_CUBOID || kind == QV_FORM_ALIGNED_HALF_SPACE || kind == QV_FORM_HALF_SPACE || kind > QV_FORM_CRUSHABLE_CUBOID || kind < 0; }

void LogUnsupported(int kind)
{
    if (!g_unsupportedLogged.exchange(true)) qv_Console_Printf("physics: a form of kind %d cannot collide; skipped\n", kind);
}

void CollisionEntry(qvPhysPairCall& call, const Side& p, const Side& q)
{
    const int pk = p.form->kind == QV_FORM_CRUSHABLE_CUBOID ? QV_FORM_ALIGNED_CUBOID : p.form->kind;
    const int qk = q.form->kind == QV_FORM_CRUSHABLE_CUBOID ? QV_FORM_ALIGNED_CUBOID : q.form->kind;
    if (pk == QV_FORM_ROUNDED_POLYHEDRON || qk == QV_FORM_ROUNDED_POLYHEDRON) return RoundedPair(call, p, q);
    if (IsPolyhedral(pk) && IsPolyhedral(qk)) return Polyhedra(call, p, q);
    if (IsPolyhedral(pk) && qk == QV_FORM_SPHERE) return SphereAgainstForm(call, q, p);
    if (pk == QV_FORM_SPHERE && IsPolyhedral(qk)) return SphereAgainstForm(call, p, q);
    if (pk == QV_FORM_SPHERE && qk == QV_FORM_SPHERE) return SphereSphere(call, p, q);
    if (pk == QV_FORM_TICTAC && qk == QV_FORM_SPHERE) return TicTacSphere(call, p, q);
    if (pk == QV_FORM_SPHERE && qk == QV_FORM_TICTAC) return TicTacSphere(call, q, p);
    if (pk == QV_FORM_TICTAC && qk == QV_FORM_TICTAC) return TicTacTicTac(call, p, q);
    if (pk == QV_FORM_TICTAC && IsPolyhedral(qk)) return TicTacForm(call, p, q);
    if (IsPolyhedral(pk) && qk == QV_FORM_TICTAC) return TicTacForm(call, q, p);
}

void OverlapEntry(qvPhysPairCall& call, const Side& p, const Side& q)
{
    const int pk = p.form->kind, qk = q.form->kind;
    const bool pRounded = pk == QV_FORM_ROUNDED_POLYHEDRON, qRounded = qk == QV_FORM_ROUNDED_POLYHEDRON;
    const bool pBoxish = pk == QV_FORM_ALIGNED_CUBOID, qBoxish = qk == QV_FORM_ALIGNED_CUBOID;
    if ((pBoxish && qRounded) || (pRounded && qBoxish)) {
        // The box first, with the rounded form's points in the box's frame.
        const Side& box = pBoxish ? p : q;
        const Side& rounded = pBoxish ? q : p;
        if (qv_Form_OverlapBoxRounded(0, &rounded.records[0].start, rounded.count, 6, *rounded.form, *box.form)) call.overlap = true;
        return;
    }
    if (pk == QV_FORM_TICTAC || qk == QV_FORM_TICTAC || (pk == QV_FORM_SPHERE && qRounded) || (pRounded && qk == QV_FORM_SPHERE)) {
        const bool tested = pk == QV_FORM_TICTAC ? (qk != QV_FORM_SPHERE && qk != QV_FORM_TICTAC && qk != QV_FORM_ALIGNED_CUBOID && qk != QV_FORM_CRUSHABLE_CUBOID)
                                                 : true;
        const bool testedQ = qk == QV_FORM_TICTAC ? pk != QV_FORM_SPHERE && pk != QV_FORM_TICTAC : true;
        if ((tested && testedQ) || (pk == QV_FORM_TICTAC && qRounded) || (qk == QV_FORM_TICTAC && (IsPolyhedral(pk) || pRounded))) {
            if (qv_Form_OverlapAtPlacement(*p.form, *q.form, call.Rs)) call.overlap = true;
        }
        return;
    }
    if (pRounded || qRounded) {
        if (pk == QV_FORM_SPHERE || qk == QV_FORM_SPHERE) return;
        RoundedOverlap(call, p, q);
        return;
    }
    if (pk == QV_FORM_SPHERE || qk == QV_FORM_SPHERE || pk == QV_FORM_WIRE_FRAME || qk == QV_FORM_WIRE_FRAME) return;
    // Boxes and hulls: a polygon crosses only boxes.
    const bool pPolygon = pk == QV_FORM_POLYGON, qPolygon = qk == QV_FORM_POLYGON;
    if ((pPolygon && !IsBox(qk)) || (qPolygon && !IsBox(pk) && pk != QV_FORM_POLYHEDRON)) return;
    EdgeCrossings(call, p, q, *p.form, *q.form);
}

bool CannotTranslate(const qvPhysicsObject& o)
{
    return (o.flags & QV_PHYS_NO_TRANSLATE) || (o.anchor && (o.anchor->kind & 3) == 3);
}
bool CannotRotate(const qvPhysicsObject& o) { return (o.flags & QV_PHYS_NO_ROTATE) || (o.anchor && (o.anchor->lock & 3) == 3); }
bool Immobile(const qvPhysicsObject& o) { return CannotTranslate(o) && CannotRotate(o); }

} // namespace

bool qv_PhysObjectColl_FormCorner(const qvForm& form, int index, qvV3& out)
{
    switch (form.kind) {
    case QV_FORM_ALIGNED_CUBOID:
    case QV_FORM_CRUSHABLE_CUBOID: // the same corners: it has none of its own
        out = qvV3{(index & 1) ? form.box.max.x : form.box.min.x, (index & 2) ? form.box.max.y : form.box.min.y,
                   (index & 4) ? form.box.max.z : form.box.min.z};
        return true;
    case QV_FORM_POLYHEDRON:
    case QV_FORM_WIRE_FRAME:
    case QV_FORM_POLYGON:
    case QV_FORM_ROUNDED_POLYHEDRON:
        if (index < 0 || index >= form.hull.vertexCount) return false;
        out = form.hull.vertices[index];
        return true;
    default: return false;
    }
}

int qv_PhysObjectColl_AddContact(qvPhysPairCall& call, float f, const qvV3& point1, const qvV3& point2, const qvV3& worldNormal,
                                 qvPhysicsObject& o1, qvPhysicsObject& o2, int kind)
{
    if (!ListTakes(call, f)) return call.count;
    qvPhysContact* c = call.list;
    int n = call.count;
    // Several tests meet one touching point (a corner and the edges through it, a capsule's end
    // and its axis): the earliest report stands for them all, so no row of the step repeats another.
    const qvV3 own = Sub(point1, o1.centreOfMass);
    const qvV3 ownNormal = LocalDir(o1.start, worldNormal);
    for (int j = 0; j < n; ++j) {
        const bool same = c[j].bodyA == &o1;
        if (!same && c[j].bodyB != &o1) continue;
        const qvV3 diff = Sub(same ? c[j].pointA : c[j].pointB, own);
        if (!(Dot(diff, diff) < 0.0005f)) continue;
        // Normals within 18 degrees (the ends' normals are not unit: compared by their squares).
        const qvV3& other = same ? c[j].normalA : c[j].normalB;
        const float dot = same ? Dot(other, ownNormal) : -Dot(other, ownNormal);
        if (!(dot > 0 && dot * dot > 0.9025f * Dot(ownNormal, ownNormal) * Dot(other, other))) continue;
        if (c[j].fraction <= f) return n;
        for (int k = j; k + 1 < n; ++k) c[k] = c[k + 1];
        --n;
        break;
    }
    call.count = n;
    const int before = n;
    // A list with room ends in an empty slot (fraction QV_PHYS_PAIR_EMPTY), never written.
    const bool room = n < QV_PHYS_CONTACTS_PER_OBJECT;
    int i = 0;
    while (i < n && !(c[i].fraction > f)) ++i;
    if (i == n && !(room && QV_PHYS_PAIR_EMPTY > f)) {
        // Not a number, or no earlier than the empty slot: reported once and dropped.
        if (room) qv_PhysWorldColl_ReportMathsError(2, &o1, &o2, kind, f);
        return before;
    }
    if (room) ++n;
    for (int k = n - 1; k > i; --k) c[k] = c[k - 1];
    qvPhysContact& out = c[i];
    out = qvPhysContact{};
    out.fraction = f;
    out.bodyA = &o1;
    out.bodyB = &o2;
    out.kind = kind;
    out.pointA = Sub(point1, o1.centreOfMass);
    out.pointB = Sub(point2, o2.centreOfMass);
    out.normalA = LocalDir(o1.start, worldNormal);
    out.normalB = LocalDir(o2.start, worldNormal);
    out.formA = &o1 == call.P ? call.formP : call.formQ;
    out.formB = &o1 == call.P ? call.formQ : call.formP;
    call.count = n;
    return n;
}

bool qv_PhysObjectColl_Outcodes(qvPhysPairCall& call, const qvPhysVertexRecord* p, int countP, const qvPhysVertexRecord* q,
                                int countQ, float extraP, float extraQ)
{
    if (countP <= 0 || countQ <= 0) return false;
    const float margin = call.context->margin;
    if (Codes(p, countP, call.formQ->bounds, margin + extraP, call.codesP) != 0) return false;
    return Codes(q, countQ, call.formP->bounds, margin + extraQ, call.codesQ) == 0;
}

int qv_PhysObjectColl_JointFilter(qvPhysContact* list, int count, const qvPhysicsObject& J)
{
    if (!J.joint) return count;
    const qvV3 d = Sub(J.centreOfMass, J.joint->pivot);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const bool keep = list[i].bodyA == &J ? Dot(d, list[i].normalA) <= 0 : Dot(d, list[i].normalB) >= 0;
        if (keep) list[kept++] = list[i];
    }
    return kept;
}

int qv_PhysObjectColl_Collide(qvPhysicsObject& a, int used, qvPhysicsObject& b, qvPhysContact* contacts,
                              const qvPhysCollisionContext& context)
{
    qvPhysPairCall call;
    call.P = b.inverseMass > a.inverseMass ? &b : &a;
    call.Q = call.P == &a ? &b : &a;
    if (used > QV_PHYS_PAIR_LAST_START || used < 0 || !contacts || !a.shape || !b.shape || !a.trial || !b.trial) return 0;
    qvPhysicsObject& P = *call.P;
    qvPhysicsObject& Q = *call.Q;
    call.context = &context;
    qv_M34_MulInverseInto(Q.start, P.start, call.Rs);
    qv_M34_MulInverseInto(*Q.trial, *P.trial, call.Re);
    qv_M34_InvertOrthonormalInto(call.Rs, call.RsInverse);
    qv_M34_InvertOrthonormalInto(call.Re, call.ReInverse);

    // Every form's points in the other body's frame at the start and the end.
    qvPhysVertexRecord recordsQ[QV_PHYS_SHAPE_MAX_VERTICES], recordsP[QV_PHYS_SHAPE_MAX_VERTICES];
    int firstQ[QV_PHYS_SHAPE_MAX_FORMS + 1], firstP[QV_PHYS_SHAPE_MAX_FORMS + 1];
    auto fill = [](const qvShape& shape, const qvM34& s, const qvM34& e, qvPhysVertexRecord* out, int* first) {
        int n = 0, form = 0;
        for (const qvForm* f = shape.first; f && form < QV_PHYS_SHAPE_MAX_FORMS; f = f->next, ++form) {
            first[form] = n;
            const int count = PointCount(*f);
            if (count < 0) {
                LogUnsupported(f->kind);
                continue;
            }
            for (int i = 0; i < count && n < QV_PHYS_SHAPE_MAX_VERTICES; ++i) {
                const qvV3 v = FormPoint(*f, i);
                out[n++] = qvPhysVertexRecord{WorldPoint(s, v), WorldPoint(e, v)};
            }
        }
        first[form] = n;
    };
    fill(*Q.shape, call.Rs, call.Re, recordsQ, firstQ);
    fill(*P.shape, call.RsInverse, call.ReInverse, recordsP, firstP);

    auto eachPair = [&](void (*entry)(qvPhysPairCall&, const Side&, const Side&)) {
        int fp = 0;
        for (const qvForm* f = P.shape->first; f && fp < QV_PHYS_SHAPE_MAX_FORMS; f = f->next, ++fp) {
            int fq = 0;
            for (const qvForm* g = Q.shape->first; g && fq < QV_PHYS_SHAPE_MAX_FORMS; g = g->next, ++fq) {
                if ((f->groupBits & g->excludeBits) || (g->groupBits & f->excludeBits)) continue;
                if (Unsupported(f->kind) || Unsupported(g->kind)) {
                    LogUnsupported(Unsupported(f->kind) ? f->kind : g->kind);
                    continue;
                }
                call.formP = f;
                call.formQ = g;
                const Side p{f, &P, recordsP + firstP[fp], firstP[fp + 1] - firstP[fp], call.codesP};
                const Side q{g, &Q, recordsQ + firstQ[fq], firstQ[fq + 1] - firstQ[fq], call.codesQ};
                for (int i = 0; i < p.count; ++i) call.codesP[i] = 0;
                for (int i = 0; i < q.count; ++i) call.codesQ[i] = 0;
                entry(call, p, q);
            }
        }
    };

    if ((P.flags | Q.flags) & QV_PHYS_OVERLAPPED) {
        call.list = contacts + used;
        call.count = 0;
        call.overlap = false;
        const qvBox& bq = Q.shape->bounds;
        const qvBox& bp = P.shape->bounds;
        const qvV3 cq{(bq.min.x + bq.max.x) / 2, (bq.min.y + bq.max.y) / 2, (bq.min.z + bq.max.z) / 2};
        const qvV3 cp{(bp.min.x + bp.max.x) / 2, (bp.min.y + bp.max.y) / 2, (bp.min.z + bp.max.z) / 2};
        const qvV3 dp = Sub(cp, WorldPoint(call.Rs, cq));
        call.Dp = qv_V3_LengthSq(dp) <= QV_SMALL_SQ ? qvV3{1, 0, 0} : Unit(dp);
        call.Dq = Mul(LocalDir(Q.start, WorldDir(P.start, call.Dp)), -1);
        eachPair(&OverlapEntry);
        if (call.overlap) {
            for (qvPhysicsObject* o : {&P, &Q}) o->flags = (o->flags & ~QV_PHYS_STILL_OVERLAPPING) | ((o->flags & QV_PHYS_OVERLAPPED) << 1);
            if (call.count == 0) return 0;
            if (P.parent && P.parent == Q.parent) return 0;
            if (Immobile(P) && Immobile(Q)) return 0;
            if (P.parent && Q.parent && P.joint && Q.joint && (P.joint->lock & 3) == 3 && (Q.joint->lock & 3) == 3) return 0;
            return call.count;
        }
    }
    call.list = contacts + used;
    call.count = 0;
    eachPair(&CollisionEntry);
    if (call.count == 0) return 0;
    if (Immobile(P) && Immobile(Q)) return 0;
    int result = call.count;
    const qvPhysContact& first = call.list[0];
    for (int i = 1; i < call.count; ++i) {
        const qvPhysContact& c = call.list[i];
        const float agreement = c.bodyA == first.bodyA ? Dot(c.normalA, first.normalA) : -Dot(c.normalA, first.normalB);
        if (agreement < 0.95f) {
            result = i;
            break;
        }
    }
    if (P.linkPartner == &Q && P.parent && P.parent->linkPartner == &Q) result = qv_PhysObjectColl_JointFilter(call.list, result, P);
    if (Q.linkPartner == &P && Q.parent && Q.parent->linkPartner == &P) result = qv_PhysObjectColl_JointFilter(call.list, result, Q);
    return result;
}
