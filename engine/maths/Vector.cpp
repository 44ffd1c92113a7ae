#include "engine/maths/Vector.h"

#include "engine/maths/Angle.h"

#include <cmath>
#include <cstring>

float qv_FloatAbs(float value) { return std::fabs(value); }
float qv_FloatSqrt(float value) { return std::sqrt(value); }

float qv_V3_Length(const qvV3& v) { return std::sqrt(qv_V3_LengthSq(v)); }
float qv_V2_Length(const qvV2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void qv_V3_NormaliseInto(const qvV3& v, qvV3& out)
{
    float length = qv_V3_Length(v);
    if (std::isinf(length) && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
        // The squared length overflowed: scale down by the largest component first.
        const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
        const qvV3 scaled{v.x / largest, v.y / largest, v.z / largest};
        qv_V3_NormaliseInto(scaled, out);
        return;
    }
    if (std::isinf(length)) length = std::nanf(""); // an infinite component has no direction
    // Written as "not above" so that a NaN length also takes the fallback.
    if (!(length >= QV_SMALL)) {
        out = qvV3{0.0f, 0.0f, 1.0f};
        return;
    }
    const float inverse = 1.0f / length;
    out = qvV3{v.x * inverse, v.y * inverse, v.z * inverse};
}

void qv_V3_Normalise(qvV3& v) { qv_V3_NormaliseInto(v, v); }

void qv_V2_Normalise(qvV2& v)
{
    const float length = qv_V2_Length(v);
    if (!(length >= QV_SMALL)) {
        v = qvV2{1.0f, 0.0f};
        return;
    }
    const float inverse = 1.0f / length;
    v = qvV2{v.x * inverse, v.y * inverse};
}

// Turns the pair (a, b) so that a moves towards b: a' = c a - s b, b' = s a + c b.
static void turn(float degrees, float& a, float& b)
{
    float s, c;
    qv_SinCosExact(degrees, s, c);
    const float na = c * a - s * b;
    const float nb = s * a + c * b;
    a = na;
    b = nb;
}

// The rows of qv_M34_SetRotX are (1,0,0), (0,c,s), (0,-s,c): Y goes towards Z.
void qv_V3_RotateX(float degrees, qvV3& v) { turn(degrees, v.y, v.z); }
// The rows of qv_M34_SetRotY are (c,0,-s), (0,1,0), (s,0,c): Z goes towards X.
void qv_V3_RotateY(float degrees, qvV3& v) { turn(degrees, v.z, v.x); }
// The rows of qv_M34_SetRotZ are (c,s,0), (-s,c,0), (0,0,1): X goes towards Y.
void qv_V3_RotateZ(float degrees, qvV3& v) { turn(degrees, v.x, v.y); }
void qv_V2_Rotate(float degrees, qvV2& v) { turn(degrees, v.x, v.y); }

static float brake(float v, float d)
{
    // A component already at rest stays at rest: braking never starts a movement.
    if (v == 0.0f) return 0.0f;
    if (d != 0.0f && (v > 0.0f) != (d > 0.0f)) return v;
    const float next = v - d;
    // Crossing zero stops at zero.
    if ((v > 0.0f && next < 0.0f) || (v < 0.0f && next > 0.0f)) return 0.0f;
    return next;
}

void qv_V3_BrakeTowardsZero(const qvV3& d, qvV3& v)
{
    v = qvV3{brake(v.x, d.x), brake(v.y, d.y), brake(v.z, d.z)};
}

bool qv_V3_Equal(const qvV3& a, const qvV3& b) { return std::memcmp(&a, &b, sizeof(qvV3)) == 0; }
