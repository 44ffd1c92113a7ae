/*
 * Evaluates a Catmull-Rom curve through a list of points, and its slope, one segment at a time.
 * Both entry points get their four control points from Segment, which clamps the index and t, so
 * out-of-range input lands on the nearest end of the curve.
 */
#include "engine/maths/Spline.h"

#include <algorithm>

namespace {

struct Span {
    qvV3 p0, p1, p2, p3;
    float t;
};

// The four control points of a clamped segment.
bool Segment(const qvV3* points, size_t count, int segment, float t, Span& s)
{
    if (!points || count == 0) return false;
    const int last = int(count) - 1;
    const int i = std::clamp(segment, 0, std::max(last - 1, 0));
    // Ends repeat where a neighbour is lacking: with four points, segment 2 uses points 1, 2, 3,
    // 3.
    const auto at = [&](int k) { return points[std::clamp(k, 0, last)]; };
    s = {at(i - 1), at(i), at(i + 1), at(i + 2), std::clamp(t, 0.0f, 1.0f)};
    return true;
}

float CatmullRom(float a, float b, float c, float d, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    // Gives b at t = 0 and c at t = 1, so the curve passes through its points.
    return 0.5f * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
}

float CatmullRomSlope(float a, float b, float c, float d, float t)
{
    return 0.5f * ((c - a) + 2 * (2 * a - 5 * b + 4 * c - d) * t + 3 * (3 * b - a - 3 * c + d) * t * t);
}

} // namespace

bool qv_Spline_Evaluate(const qvV3* points, size_t count, int segment, float t, qvV3& out)
{
    Span s;
    if (!Segment(points, count, segment, t, s)) return false;
    if (count == 1) {
        out = points[0];
        return true;
    }
    out = {CatmullRom(s.p0.x, s.p1.x, s.p2.x, s.p3.x, s.t), CatmullRom(s.p0.y, s.p1.y, s.p2.y, s.p3.y, s.t),
           CatmullRom(s.p0.z, s.p1.z, s.p2.z, s.p3.z, s.t)};
    return true;
}

bool qv_Spline_Tangent(const qvV3* points, size_t count, int segment, float t, qvV3& out)
{
    Span s;
    // A single point has no direction, so this fails and leaves out unwritten. The slope is per
    // unit of t, not unit length.
    if (count < 2 || !Segment(points, count, segment, t, s)) return false;
    out = {CatmullRomSlope(s.p0.x, s.p1.x, s.p2.x, s.p3.x, s.t), CatmullRomSlope(s.p0.y, s.p1.y, s.p2.y, s.p3.y, s.t),
           CatmullRomSlope(s.p0.z, s.p1.z, s.p2.z, s.p3.z, s.t)};
    return true;
}
