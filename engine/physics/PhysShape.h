// What collision can take of a shape. Collision keeps its per-call tables on the stack, sized
// for the limits below; a shape is checked once, when its body is made, and a shape that does
// not fit (or holds a form kind that cannot collide) is refused with error 194 and a log line.
#pragma once

#include "engine/maths/Shape.h"

constexpr int QV_PHYS_SHAPE_MAX_FORMS = 32;
constexpr int QV_PHYS_SHAPE_MAX_VERTICES = 256; // points of all forms together
constexpr int QV_PHYS_HULL_MAX_PLANES = 380;
constexpr int QV_PHYS_HULL_MAX_EDGES = 570;

// 0 when every form can collide, else 194.
int qv_PhysShape_CheckCollidable(const qvShape& shape);
// The number of points a form brings to collision (8 for a box, 1 for a sphere, 2 for a capsule).
int qv_PhysShape_FormPointCount(const qvForm& form);
