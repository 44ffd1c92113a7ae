/*
 * Composes, inverts and builds 2-D affine matrices; each result is complete before out is
 * assigned, so an operand may double as output.
 */
#include "engine/maths/Matrix23.h"

#include "engine/maths/Angle.h"

void qv_M23_SetIdentity(qvM23& out) { out = qvM23{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}; }

void qv_M23_TransformPoint(const qvM23& m, const qvV2& p, qvV2& out)
{
    out = qvV2{p.x * m.a + p.y * m.c + m.tx, p.x * m.b + p.y * m.d + m.ty};
}

bool qv_M23_Invert(const qvM23& m, qvM23& out)
{
    const float det = m.a * m.d - m.b * m.c;
    // The negated >= also refuses a NaN determinant, which a plain det < QV_SMALL would let
    // through.
    if (!(det >= QV_SMALL)) return false;
    const float inv = 1.0f / det;
    const float a = m.d * inv, b = -m.b * inv, c = -m.c * inv, d = m.a * inv;
    // The new translation is the old one through the inverse rows, negated: scales 2 and 4 with
    // translation (6, 8) give (-3, -2).
    out = qvM23{a, b, c, d, -(m.tx * a + m.ty * c), -(m.tx * b + m.ty * d)};
    return true;
}

void qv_M23_MulInto(const qvM23& f, const qvM23& s, qvM23& out)
{
    out = qvM23{f.a * s.a + f.b * s.c, f.a * s.b + f.b * s.d,
                f.c * s.a + f.d * s.c, f.c * s.b + f.d * s.d,
                f.tx * s.a + f.ty * s.c + s.tx, f.tx * s.b + f.ty * s.d + s.ty};
}

void qv_M23_Mul(const qvM23& after, qvM23& m) { qv_M23_MulInto(m, after, m); }

void qv_M23_TranslateLocal(float x, float y, qvM23& m)
{
    m.tx += x * m.a + y * m.c;
    m.ty += x * m.b + y * m.d;
}

void qv_M23_TranslateBy(unsigned /*flags*/, const qvV2& v, qvM23& m) { qv_M23_TranslateLocal(-v.x, -v.y, m); }

void qv_M23_SetRotExact(float degrees, qvM23& out)
{
    float s, c;
    qv_SinCosExact(degrees, s, c);
    // A zero sine stays +0 instead of becoming -0.
    out = qvM23{c, s, s == 0.0f ? 0.0f : -s, c, 0.0f, 0.0f};
}
