// Form sweeps: how far form B can move along a displacement d (a translation, no turning) before
// it touches form A. Both forms are given in one frame; the caller passes the largest fraction of
// interest (usually 1) and every test may only lower it. Moving parallel to a surface, starting
// inside, or touching at fraction 0 never lowers it. The physics step does not use these; they
// serve callers that place forms (how far a form can be pushed before it meets another).
#pragma once

#include "engine/maths/Form.h"

// Lowers fraction to the first contact of B moving by d against A, for the kind pairs that have
// a sweep; other pairs leave it.
void qv_FormSweep_Forms(const qvForm& a, const qvForm& b, const qvV3& d, float& fraction);

// The sub-tests, each lowering fraction on a contact.
void qv_FormSweep_SphereAgainstPlane(const qvPlane& plane, const qvV3& centre, float r, const qvV3& d, float& fraction);
void qv_FormSweep_VerticesAgainstPlane(const qvPlane& plane, const qvV3* points, int count, const qvV3& d, float& fraction);
void qv_FormSweep_PointAgainstBox(const qvV3& start, const qvBox& box, const qvV3& d, float& fraction);
void qv_FormSweep_PointAgainstPlanes(const qvV3& start, const qvPlane* planes, int count, const qvV3& d, float& fraction);
void qv_FormSweep_EdgeAgainstEdge(const qvV3& p1, const qvV3& e1, const qvV3& p2, const qvV3& e2, const qvV3& d, float& fraction);
void qv_FormSweep_SphereAgainstSegment(const qvV3& centre, float r, const qvV3& a, const qvV3& s, const qvV3& v, float& fraction);
void qv_FormSweep_RoundedEdgeAgainstEdge(const qvV3& a, const qvV3& s, float r, const qvV3& v, const qvV3& p, const qvV3& e,
                                         float& fraction);
// The result: 0 no meeting (or later than the fraction), region + 1 (1 to 9) for where the lines'
// closest points lie at their meeting (1: within both edges, the fraction lowered), 10 when the
// lines are parallel or already within reach at the start (only the ends can give a meeting).
int qv_FormSweep_RoundedEdgePair(const qvV3& a1, const qvV3& a, float ra, const qvV3& b1, const qvV3& b, float rb, const qvV3& v,
                                 float& fraction);
// The result: 1 a meeting with the side (fraction lowered), 2 the side is met beyond an end, 3 never
// within reach of the line, 4 within reach of the line already at the start, 0 later than the
// fraction; u is the axis parameter of the meeting (of the start for 3 and 4).
int qv_FormSweep_SphereAgainstAxis(const qvV3& e1, const qvV3& e2, float rT, const qvV3& centre, float r, const qvV3& v,
                                   float& fraction, float& u);
void qv_FormSweep_SphereAgainstSphere(const qvV3& c1, const qvV3& v, const qvV3& c2, float r1, float r2, float& fraction);
// The sphere moves by -v relative to the box (a Cuboid passes its placement).
void qv_FormSweep_SphereAgainstBox(const qvV3& centre, float r, const qvV3& v, const qvBox& box, const qvM34* placement,
                                   float& fraction);
// The sphere moves by -v relative to the hull.
void qv_FormSweep_SphereAgainstHull(const qvV3& centre, float r, const qvV3& v, const qvHull& hull, float& fraction);
void qv_FormSweep_SphereAgainstTicTac(const qvV3& centre, float r, const qvForm& tictac, const qvV3& v, float& fraction);
