/*
 * Turns a shape into a mass and three principal moments. The mass path sums the volumes of the
 * shape's forms and scales the sum by a density and a fill factor. The moments path ignores the
 * single forms: it starts from a solid box the size of the shape's bounds, corrects that for an
 * offset centre, then blends by the distribution. SetBodyMoments joins the moments path to a body
 * and goes through attributes both to read and to store. A body's mass has to be set before its
 * moments, which scale with it.
 */
#include "engine/dynamics/MassProperties.h"

#include "engine/dynamics/DynController.h"
#include "engine/dynamics/DynObject.h"
#include "engine/maths/Shape.h"
#include "engine/maths/VectorValues.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <cmath>

using namespace qvVec;

namespace {

constexpr float kPi = 3.14159265f;

qvV3 Size(const qvBox& b) { return Sub(b.max, b.min); }

// A side whose max lies below its min counts as 0, so an inverted or empty box adds no volume
// instead of a negative one.
float BoxVolume(const qvBox& b)
{
    const qvV3 s = Size(b);
    return std::fmax(0.0f, s.x) * std::fmax(0.0f, s.y) * std::fmax(0.0f, s.z);
}

} // namespace

void BoxInertia(qvV3& out, float x, float y, float z, float mass)
{
    const float k = mass / 12;
    out = {k * (y * y + z * z), k * (z * z + x * x), k * (y * y + x * x)};
}

float MassFromVolume(float volume, float density, float fill)
{
    // The factor peaks at 1 for a fill of one half: 0.25 gives 0.5, 0.9 gives 0.2, and 0 or 1
    // would give 0 but is raised to 0.01 so the mass does not vanish.
    float f = fill < 0.5f ? 2 * fill : 2 * (1 - fill);
    f = std::fmax(f, 0.01f);
    return volume * density * f;
}

float qv_Shape_Volume(const qvShape* shape)
{
    float volume = 0;
    // Forms are summed one by one, so where two overlap the shared space counts twice.
    for (const qvForm* f = shape ? shape->first : nullptr; f; f = f->next) {
        switch (f->kind) {
        case QV_FORM_ALIGNED_CUBOID:
        case QV_FORM_CUBOID:
        case QV_FORM_CRUSHABLE_CUBOID: volume += BoxVolume(f->box); break;
        case QV_FORM_SPHERE: volume += 4.0f / 3 * kPi * f->radius * f->radius * f->radius; break;
        case QV_FORM_TICTAC: {
            const float r = f->radius, length = qv_V3_Length(Sub(f->ends[1], f->ends[0]));
            volume += kPi * r * r * length + 4.0f / 3 * kPi * r * r * r;
            break;
        }
        case QV_FORM_ALIGNED_HALF_SPACE:
        case QV_FORM_HALF_SPACE:
        case QV_FORM_NULL: break; // unbounded, or nothing
        default: volume += BoxVolume(f->bounds); break;
        }
    }
    return volume;
}

float MassFromShape(const qvShape* shape, float density, float fill)
{
    return MassFromVolume(qv_Shape_Volume(shape), density, fill);
}

int ShapeMoments(const qvV3* centre, qvV3& out, const qvV3* distribution, const qvShape* shape, float m)
{
    const qvV3 size = shape ? Size(shape->bounds) : qvV3{1, 1, 1};
    const float X = size.x, Y = size.y, Z = size.z;
    qvV3 I{m / 12 * (Z * Z + Y * Y), m / 12 * (Z * Z + X * X), m / 12 * (Y * Y + X * X)};
    if (centre) {
        const qvV3 middle = shape ? Mul(Add(shape->bounds.min, shape->bounds.max), 0.5f) : qvV3{};
        // An offset centre of mass counts for at most a sixth of each size.
        const float dx = std::fmin(X / 6, std::fabs(centre->x - middle.x));
        const float dy = std::fmin(Y / 6, std::fabs(centre->y - middle.y));
        const float dz = std::fmin(Z / 6, std::fabs(centre->z - middle.z));
        // With each offset held to a sixth, at most m/36 of a squared size is taken from its m/12,
        // so two thirds of the solid moment remain.
        I.x -= m * (dz * dz + dy * dy);
        I.y -= m * (dz * dz + dx * dx);
        I.z -= m * (dy * dy + dx * dx);
    }
    if (distribution) {
        const float M = 1 - distribution->z, N = distribution->y;
        const float f[3] = {2 * M * (1 - N), 2 * M * M, 2 * M * (1 - N)};
        const float area = 2 * Z * Y + 2 * Y * X + 2 * X * Z;
        // A box without surface gets H = 0 rather than a division by zero.
        const float H = area > 0 ? m / area : 0;
        const float hollow[3] = {
            H * ((Y * Y * Y + Z * Z * Z + 3 * Z * Y * Y + 3 * Y * Z * Z) * X / 6 + (Z * Y * Y * Y + Y * Z * Z * Z) / 12),
            H * ((Z * Z * Z + X * X * X + 3 * X * Z * Z + 3 * Z * X * X) * Y / 6 + (Z * X * X * X + X * Z * Z * Z) / 12),
            H * ((X * X * X + Y * Y * Y + 3 * Y * X * X + 3 * X * Y * Y) * Z / 6 + (Y * X * X * X + X * Y * Y * Y) / 12)};
        // A factor below 1 scales the moment down, 1 keeps it, and above 1 it blends towards the
        // hollow value: 1.5 takes half of each, 2 the hollow one alone.
        float* axes[3] = {&I.x, &I.y, &I.z};
        for (int a = 0; a < 3; ++a)
            *axes[a] = f[a] >= 1 ? *axes[a] * (2 - f[a]) + (f[a] - 1) * hollow[a] : f[a] * *axes[a];
    }
    out = I;
    return 0;
}

int SetBodyMoments(QV::Lump* lump, const qvV3* distribution)
{
    qvPhysicsObject* body = lump ? qv_DynLump_Physics(lump) : nullptr;
    if (!body) return qv_Fail(QV_ERR_INVALID_PARAM);
    qvDynRef* ref = qv_DynLump_Ref(lump);
    qvV3 centre = body->centreOfMass;
    float mass = body->mass;
    qv_DynElement_GetAttribute(&centre, QV_DYN_ATTR_CENTRE, ref);
    qv_DynElement_GetAttribute(&mass, QV_DYN_ATTR_MASS, ref);
    qvV3 moments;
    if (ShapeMoments(&centre, moments, distribution, body->shape, mass) == 0)
        qv_DynElement_SetAttribute(ref, QV_DYN_ATTR_MOMENTS, &moments, 0, 0, nullptr);
    return QV_OK;
}
