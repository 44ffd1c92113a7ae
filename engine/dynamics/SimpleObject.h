// Operations on simple dynamics objects (the class itself is in DynObject.h): giving a body its
// mass properties through the controlled attributes, so that every subscriber sees them, and the
// small body operations of breakables, accessories, the physics list and the collision
// parameters. Main thread only.
#pragma once

#include "engine/maths/Bounds.h"
#include "engine/maths/Vector.h"

#include <cstdint>

namespace QV {
class Lump;
}
struct qvPhysicsObject;

// Sets, in this order, mass, density (d, else the mass over the shape's volume, else 1), centre of
// mass (the given one, else the centre of the shape's bounds, else zero), moments (the given
// ones, else a solid box of the shape's bounds, a unit cube without a shape), substance, and both
// velocities to zero, each through the controller. 0; 30 without a body.
int qv_DynObject_SetMassProperties(QV::Lump* lump, float mass, float density, int32_t substance, const qvV3* centre,
                                   const qvV3* moments);
// The state (0 normal, 2 the scene matrix leads) of the body and its whole jointed subtree.
void qv_DynObject_SetStateOfSubtree(qvPhysicsObject* body, int32_t value);
// Takes the lump's body off its island ring, emptying the pair statistics of the others on it
// and of the bodies jointed below them.
void qv_DynObject_LeaveIslandRing(QV::Lump* lump);
// The centre of the shape's bounds carried by the physics matrix; zero without a shape.
qvV3 qv_DynObject_ShapeCentreInWorld(const qvPhysicsObject* body);
qvBox qv_Box_Enlarge(const qvBox& box, float margin);
