#include "engine/maths/Random.h"

#include <cmath>

namespace {

qvRandomGenerator g_shared;
// Each thread's own: a record made active for a while on one thread (an emitter's step on the
// main thread) is never drawn from by another thread meanwhile (a loading thread's new lumps).
// Initial-exec: every draw reads it, and the library is loaded with the program.
[[gnu::tls_model("initial-exec")]] thread_local qvRandomGenerator* g_active = &g_shared;

constexpr float kTwoPi = 6.28318530717958647692f;

// Lowest float of [lo, hi) for a result that rounded up onto hi.
float belowHi(float value, float lo, float hi)
{
    if (value >= hi) value = std::nextafter(hi, lo);
    if (value < lo) value = lo;
    return value;
}

float randomFloat(qvRandomGenerator& generator, float a, float b)
{
    if (a == b) return a;
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    const int r = qv_Rng_Draw(generator);
    // In double so that the full float range (-FLT_MAX, FLT_MAX) does not overflow.
    const double value = static_cast<double>(lo) + (static_cast<double>(hi) - lo) * r / 32768.0;
    return belowHi(static_cast<float>(value), lo, hi);
}

} // namespace

qvRandomGenerator& qv_Random_Shared() { return g_shared; }
qvRandomGenerator& qv_Random_Active() { return *g_active; }

void qv_Random_Activate(qvRandomGenerator& generator)
{
    if (&generator == g_active) return;
    generator.previous = g_active;
    g_active = &generator;
}

bool qv_Random_Deactivate(qvRandomGenerator& generator)
{
    if (&generator != g_active) return false;
    g_active = generator.previous ? generator.previous : &g_shared;
    generator.previous = nullptr;
    return true;
}

void qv_Rng_Seed(uint32_t value, qvRandomGenerator& generator)
{
    generator.previousState = generator.state;
    generator.seed = value;
    generator.state = value;
}

void qv_Random_Seed(uint32_t value) { qv_Rng_Seed(value, *g_active); }

int qv_Rng_Draw(qvRandomGenerator& generator)
{
    generator.state = generator.state * QV_RANDOM_MULTIPLIER + QV_RANDOM_INCREMENT;
    return static_cast<int>((generator.state >> 16) & 0x7FFFu);
}

int qv_Random_Draw() { return qv_Rng_Draw(*g_active); }

float qv_Random_Fraction() { return static_cast<float>(qv_Random_Draw()) / 32767.0f; }

int qv_RandomInt(int a, int b)
{
    if (a == b) return a;
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const int64_t r = qv_Random_Draw();
    // (hi - lo + 1) reaches 2^32 for the full int range; times 32767 it still fits in 64 bits.
    return static_cast<int>(lo + (hi - lo + 1) * r / 32768);
}

float qv_RandomFloat(float a, float b) { return randomFloat(*g_active, a, b); }

float qv_RandomFloatNonZero(float a, float b)
{
    if (a == 0.0f && b == 0.0f) return 0.0f;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const float value = qv_RandomFloat(a, b);
        if (value != 0.0f) return value;
    }
    return std::fabs(a) > std::fabs(b) ? a : b;
}

int qv_Rng_Next(int range, qvRandomGenerator& generator)
{
    const int64_t r = qv_Rng_Draw(generator);
    const int64_t span = range < 0 ? -static_cast<int64_t>(range) : range;
    const int64_t value = (span + 1) * r / 32768;
    return static_cast<int>(range < 0 ? -value : value);
}

void qv_Rng_RandomUnitV3(qvRandomGenerator& generator, qvV3& out)
{
    const float z = -1.0f + 2.0f * static_cast<float>(qv_Rng_Draw(generator)) / 32767.0f;
    const float angle = kTwoPi * static_cast<float>(qv_Rng_Draw(generator)) / 32768.0f;
    const float ring = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    out = qvV3{ring * std::cos(angle), ring * std::sin(angle), z};
}

void qv_RandomUnitV3(qvV3& out) { qv_Rng_RandomUnitV3(*g_active, out); }

void qv_RandomDirectionInCone(const qvV3& axis, float minDegrees, float maxDegrees, qvV3& out)
{
    qvV3 k;
    qv_V3_NormaliseInto(axis, k);
    // Two unit vectors across the axis.
    const qvV3 other = std::fabs(k.x) < 0.9f ? qvV3{1.0f, 0.0f, 0.0f} : qvV3{0.0f, 1.0f, 0.0f};
    qvV3 u, v;
    qv_V3_Cross(k, other, u);
    qv_V3_Normalise(u);
    qv_V3_Cross(k, u, v);
    const float theta = randomFloat(*g_active, minDegrees, maxDegrees) * QV_DEG_TO_RAD;
    const float phi = kTwoPi * static_cast<float>(qv_Random_Draw()) / 32768.0f;
    const float s = std::sin(theta), c = std::cos(theta);
    const float su = s * std::cos(phi), sv = s * std::sin(phi);
    out = qvV3{c * k.x + su * u.x + sv * v.x, c * k.y + su * u.y + sv * v.y, c * k.z + su * u.z + sv * v.z};
}
