/*
 * Fills the per-object set of light slots and uploads the matching vertex-shader constants. The
 * set is one static object, so a reset has to come before the lights of the next object, or their
 * slots and registers continue from the last one. Each accepted light is also written back to, and
 * the set keeps its pointer, so the light has to outlive the set's use.
 */
#include "engine/scene/LightSlots.h"

#include "engine/render/StateCache.h"
#include "engine/scene/Lump.h"

#include <cmath>

namespace {

constexpr float kNoRange = 0.001f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

qvLightSlotSet g_set;

// A range of zero or less gives the small constant instead of a division by zero.
float InverseRange(float range) { return range > 0 ? 1.0f / range : kNoRange; }

qvV3 Unit(const qvV3& v)
{
    qvV3 u = v;
    qv_V3_Normalise(u);
    return u;
}

} // namespace

qvLightSlotSet& qv_LightSlots() { return g_set; }

void qv_LightSlots_Reset() { g_set = qvLightSlotSet{}; }

int qv_LightSlots_KindCode(int kind)
{
    switch (kind) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 2;
    case 4: return 3;
    default: return -1;
    }
}

int qv_LightSlots_Add(QV::Lump* lump, qvSlotLight& light, const qvM34& m)
{
    const int code = qv_LightSlots_KindCode(light.kind);
    if (code < 0 || g_set.count >= QV_LIGHT_SLOTS || !lump || !(lump->flags & LUMP_ACTIVE)) return -1;
    const int slot = g_set.count++;
    // Spot code 2 is stored as 0xA.
    g_set.kinds[slot] = uint8_t(code | 0x8);
    g_set.flags |= 1;
    g_set.lights[slot] = &light;
    const float inverseRange = InverseRange(light.range);
    g_set.position[slot] = qvV4{m.P.x, m.P.y, m.P.z, 1};
    const qvV3 axis = Unit(m.Z);
    g_set.axis[slot] = qvV4{axis.x, axis.y, axis.z, inverseRange};

    const float colour[4] = {light.colour[0] * light.intensity, light.colour[1] * light.intensity,
                             light.colour[2] * light.intensity, inverseRange};
    qv_SetVertexShaderConstants(g_set.nextRegister, colour, 1);

    switch (light.kind) {
    case 1: light.vector = qvV4{axis.x, axis.y, axis.z, 1}; break;
    case 2: {
        // Half angles: outer 90 and inner 60 degrees give cosines 0.707 and 0.866, and a scale of
        // about 6.29. Equal angles give 0.
        const float outer = std::cos(0.5f * light.outerDegrees * kDegrees);
        const float inner = std::cos(0.5f * light.innerDegrees * kDegrees);
        const float spread = inner - outer;
        light.vector = qvV4{axis.x, axis.y, axis.z, spread != 0 ? 1.0f / spread : 0.0f};
        light.position = qvV4{m.P.x, m.P.y, m.P.z, outer};
        break;
    }
    default: light.vector = qvV4{m.P.x, m.P.y, m.P.z, inverseRange}; break;
    }
    g_set.table[slot] = light.vector;
    light.keptColour = qvV4{colour[0], colour[1], colour[2], (light.flags & 1) ? light.shadowFactor : 1.0f};

    const float c = light.attenuation[0], l = light.attenuation[1], q = light.attenuation[2], r = light.range;
    const float denominator = c + l * r + q * r * r;
    // The reciprocal of the falloff at full range: c 1, l 0.1, q 0, r 10 gives 1 / 2 = 0.5.
    // Constant-only attenuation gives 0.
    const float attenuation[4] = {c, l, q, r != 0 && (l != 0 || q != 0) && denominator != 0 ? 1.0f / denominator : 0.0f};
    // The first light has its colour in 31 and this in 33; the next light starts at 34.
    qv_SetVertexShaderConstants(g_set.nextRegister + 2, attenuation, 1);
    g_set.nextRegister += 3;
    return slot;
}
