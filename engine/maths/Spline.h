// Splines through a list of points: Catmull-Rom segments (the end points repeated at both ends),
// so the curve passes through every point. Segment i runs from point i to point i + 1 as t goes
// from 0 to 1; an index before the first segment or past the last is clamped to it, and t to
// [0, 1]. One point is a constant curve, two a straight segment, none gives false.
#pragma once

#include "engine/maths/Vector.h"

#include <cstddef>

bool qv_Spline_Evaluate(const qvV3* points, size_t count, int segment, float t, qvV3& out);
// The tangent (derivative in t) at the same place; false without two points.
bool qv_Spline_Tangent(const qvV3* points, size_t count, int segment, float t, qvV3& out);
