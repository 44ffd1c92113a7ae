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

// ---- Swept spheres, points and edges -----------------------------------------------------------
// A moving sphere has its centre at S at the start and E at the end (d = E - S) and radius r.
// Tests with an out fraction preset it to QV_PHYS_SWEEP_NONE (100) unless they say otherwise;
// a touch at the end of a body-pair sweep reports QV_PHYS_END_TOUCH (1.05).

struct qvDynFace;
struct qvPhysicsObject;

constexpr float QV_PHYS_SWEEP_NONE = 100.0f;
constexpr float QV_PHYS_END_TOUCH = 1.05f;
constexpr int QV_PHYS_MAX_SWEEP_PLANES = 380;

// The result of a body-pair or edge sweep, laid out like the start of a contact: the fraction,
// the point on body A (its local frame), the normal, a second point and a second normal.
struct qvPhysSweepResult {
    float fraction = QV_PHYS_NO_HIT;
    qvV3 point{};
    qvV3 normal{};
    qvV3 point2{};
    qvV3 normal2{};
};

// The swept edge test's inputs: the fixed edge P + u e1, the moving edge Q + s e2 at the start,
// the motion v of Q and the change w of e2 over the step; body B null for the world (the edges
// are then in world coordinates, else in B's frame).
struct qvPhysEdgeSweep {
    qvV3 P{}, e1{};
    qvV3 Q{}, e2{};
    qvV3 v{}, w{};
    qvV3 n1{}, n0{}, R{}; // scratch: n(1), n(0) and Q + v - P
    qvPhysSweepResult* result = nullptr;
    const qvPhysicsObject* bodyA = nullptr;
    const qvPhysicsObject* bodyB = nullptr;
};

// True when the point (on the face's plane) lies in the triangle, with the coordinate tolerance
// lo (times the determinant) and the sum bound hi (times the determinant).
bool qv_PhysTest_PointInFace(const qvDynFace& face, const qvV3& p, float lo, float hi);

int qv_PhysTest_SweptSphereFaceClassify(const qvV3& S, const qvV3& E, const qvDynFace& face, float r, qvV3& point,
                                        qvV3& normal, float& fraction);
void qv_PhysTest_SweptSphereFace(const qvV3& S, const qvV3& E, const qvDynFace& face, float r, float b, float k,
                                 qvV3& point, qvV3& normal, float& fraction);
void qv_PhysTest_SweptSpherePolytope(const qvV3& S, const qvV3& E, const qvHull& planes, float r, qvV3& point,
                                     qvV3& normal, float& fraction);
int qv_PhysTest_SweptSphereBox(const qvV3& S, const qvV3& E, const qvBox& box, float r, qvV3& point, qvV3& normal,
                               float& fraction);
// switchA / switchB: a negative value keeps that end point out of the test.
void qv_PhysTest_SweptSphereEdge(const qvV3& S, const qvV3& E, const qvV3& A, const qvV3& B, float r, int8_t switchA,
                                 int8_t switchB, qvV3& point, qvV3& normal, float& fraction);
void qv_PhysTest_MovingSpherePoint(float r, const qvV3& P, const qvV3& d, const qvV3& C0, qvV3& point, qvV3& normal,
                                   float& fraction);
void qv_PhysTest_SweptSpherePoint(const qvV3& S, const qvV3& E, const qvV3& P, float r, qvV3& normal, float& fraction);
void qv_PhysTest_PointSphereShell(const qvV3& P, const qvV3& centre, float r, qvV3& normal, float& fraction);
void qv_PhysTest_SegmentPointShell(const qvV3& A, const qvV3& e, const qvV3& B, const qvV3& centre, float r,
                                   qvV3& closest, qvV3& normal, float& fraction);
int qv_PhysTest_SweptEdgeEdge(qvPhysEdgeSweep& sweep);
int qv_PhysTest_EdgeEdgeNearParallel(qvPhysEdgeSweep& sweep, int orientation, float endDistance);
// A sphere against a fixed segment A + s e, the result in body's local frame (start placement).
int qv_PhysTest_SweptSphereEdgeContact(const qvV3& A, const qvV3& e, const qvV3& S, const qvV3& d, float r,
                                       const qvPhysicsObject& body, qvPhysSweepResult& result);
int qv_PhysTest_SphereSegmentEndShell(const qvV3& e, const qvV3& A, const qvV3& S, qvPhysSweepResult& result, float r,
                                      const qvV3& d, const qvPhysicsObject& body);
int qv_PhysTest_SweptSphereSegment(const qvPhysicsObject& bodyA, qvPhysSweepResult& result, float r, const qvV3& S,
                                   const qvV3& d, const qvV3& L0, const qvV3& k, const qvPhysicsObject& bodyB);
int qv_PhysTest_SweptSphereLine(const qvV3& e, qvPhysSweepResult& result, const qvPhysicsObject& bodyA,
                                const qvPhysicsObject& bodyB, float a, float b, const qvV3& M0, const qvV3& C0,
                                const qvV3& C1, const qvV3& secondCentre);
int qv_PhysTest_SweptPointSphere(const qvV3& centre, const qvPhysicsObject& bodyA, const qvPhysicsObject* bodyB,
                                 const qvV3& P, const qvV3& v, qvPhysSweepResult& result, float r);
int qv_PhysTest_SpherePointEndShell(const qvPhysicsObject& bodyA, const qvV3& centre, const qvPhysicsObject* bodyB,
                                    const qvV3& P, const qvV3& v, qvPhysSweepResult& result, float r);
void qv_PhysTest_FinishSphereContact(const qvPhysicsObject& bodyA, qvPhysSweepResult& result,
                                     const qvPhysicsObject* bodyB, const qvV3& centre);
// Four points moved by one displacement against a face (wheels): per-point fractions (100 for a
// miss) and the face normal toward the points.
bool qv_PhysTest_FourPointsFace(const qvV3& d, const qvDynFace& face, const qvV3 points[4], float fractions[4],
                                qvV3& normal);
void qv_PhysTest_PointFace(const qvV3& start, const qvV3& d, const qvDynFace& face, qvV3& hit, qvV3& normal,
                           float& fraction);

// ---- Turning features --------------------------------------------------------------------------
// n(t) = A + t B; the features are R apart where ((W + t X).n(t))^2 = R^2 |n(t)|^2, W = Q - P.
// Returns the root count k, or -k - 1 when they start closer than R; -1 when n vanishes.
int qv_PhysTest_RotatingDistanceQuartic(const qvV3& A, const qvV3& B, const qvV3& X, const qvV3& P, const qvV3& Q, float R,
                                        float roots[4], float& valueAtOne);
// A rounded edge against an edge whose direction turns linearly over the step: the moving edge
// Q + t X with direction e + t de, the fixed edge P + u k, their radii summing to a + b. 1 a
// contact (result: fraction, or 1.05 for a touch at the end; the point on the moving edge in
// body A's frame, the fixed edge's point, and the normal from the fixed edge toward the moving
// one: in A's frame with the world normal second for the world, blended through body B's
// rotations otherwise); -1 the edges come close beyond an end, or run parallel; 0 never close.
int qv_PhysTest_SweptRoundedEdgeEdge(const qvV3& Q, const qvV3& X, const qvV3& e, const qvV3& de, const qvV3& P, const qvV3& k,
                                     float a, float b, qvPhysSweepResult& result, const qvPhysicsObject* bodyB,
                                     const qvPhysicsObject& bodyA);
// A point V with radius a + b (body A's, in A's frame) against a segment of body B that moves and
// turns in A's frame: it starts at L0 and ends the step at L1, with direction k + t dk. 1 a
// contact (result: fraction, or 1.01 for a touch at the end; the point on A's rounded feature in
// A's frame, the segment's point on B's surface in B's frame, the world normal from the segment
// toward V); -1 or -2 the point meets the segment beyond its start or its end; 0 none.
int qv_PhysTest_SweptSphereRotatingSegment(const qvV3& V, qvPhysSweepResult& result, const qvPhysicsObject& bodyA,
                                           const qvPhysicsObject& bodyB, float a, float b, const qvV3& L0, const qvV3& L1,
                                           const qvV3& k, const qvV3& dk);

// Where the rounded sweeps put their contacts: the world call's list, or a pair call's list.
struct qvPhysWorldCall;
struct qvPhysPairCall;
struct qvPhysRoundedTarget {
    qvPhysWorldCall* world = nullptr;
    qvPhysPairCall* pair = nullptr;
};
// Adds the contact of a rounded sweep; returns the list's new count. World (target.world): the
// record holds the point (body A's frame, on its surface), the normal (A's frame, from the world
// toward A) and the world point second; kind 2 or 4, with the call's current face. Pair: kind 5
// with object 1 = body B, object 2 = body A; the record holds B's point (B's frame), A's point
// second (A's frame) and the world normal from A toward B.
int qv_PhysTest_AddRoundedContact(const qvPhysRoundedTarget& target, const qvPhysSweepResult& result,
                                  qvPhysicsObject& bodyA, qvPhysicsObject* bodyB, int kind);
// Points V[count] (radius a; world points, or body B's points in B's frame) against a segment of
// body A (radius b) that moves and turns in that frame: P0 + t dP with direction k + t dk. A point
// whose skip byte is set (skip may be null) is left out. The first meeting of each point with the
// segment or one of its end spheres goes to the target. Against the world a point within the
// two radii plus a skin grown to 0.01 through the step counts as met; between two bodies the
// meeting is at the two radii and a point ending the step within the skin touches at 1.01.
// Returns the list's new count.
int qv_PhysTest_SweptRoundedEdges(const qvPhysRoundedTarget& target, qvPhysicsObject& bodyA, qvPhysicsObject* bodyB, float a,
                                  float b, const qvV3& P0, const qvV3& k, const qvV3& dP, const qvV3& dk, const qvV3* V,
                                  int count, const uint8_t* skip);
