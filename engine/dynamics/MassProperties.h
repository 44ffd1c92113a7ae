// Mass properties of box-shaped bodies: a body given a shape but no mass or moments gets its mass
// from the shape's volume, a density and a fill factor, and its principal moments from its
// shape's bounding box, an optional centre of mass and an optional mass distribution that blends
// between mass near the centre, a solid box and a hollow box.
#pragma once

#include "engine/maths/Vector.h"

namespace QV {
class Lump;
}
struct qvShape;

// A solid box of the sizes: (m/12 (y^2 + z^2), m/12 (z^2 + x^2), m/12 (y^2 + x^2)).
void BoxInertia(qvV3& out, float x, float y, float z, float mass);
// volume * density * f, f = 2 fill below one half, else 2 (1 - fill), at least 0.01.
float MassFromVolume(float volume, float density, float fill);
// The volume of the shape's forms: boxes, spheres and capsules exactly, other kinds by their
// bounds. 0 for none.
float qv_Shape_Volume(const qvShape* shape);
float MassFromShape(const qvShape* shape, float density, float fill);
// The moments of a body of the mass with the shape's bounding box (a unit cube without one),
// moved by a centre of mass and blended by a distribution (its y and z are used). Returns 0.
int ShapeMoments(const qvV3* centre, qvV3& out, const qvV3* distribution, const qvShape* shape, float mass);
// Reads the lump's body's centre of mass and mass through their attributes and sets its moments
// attribute from ShapeMoments. 0; 30 without a body.
int SetBodyMoments(QV::Lump* lump, const qvV3* distribution);
