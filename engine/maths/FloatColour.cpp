/*
 * Converts colours between four floats and a packed 0xAARRGGBB word; GetARGB packs through
 * qv_Colour_ChannelToByte, so it clamps and rounds as that function does.
 */
#include "engine/maths/FloatColour.h"

#include <cmath>

namespace QV {

uint8_t qv_Colour_ChannelToByte(float channel)
{
    if (!(channel > 0.0f)) return 0; // also NaN
    // Catches values too large for a byte, infinity included, before the cast, where they would be
    // undefined behaviour.
    if (channel >= 1.0f) return 255;
    // 0.5 gives 127.5 + 0.5, so byte 128.
    return static_cast<uint8_t>(std::floor(channel * 255.0f + 0.5f));
}

uint32_t qv_Colour_PackARGB(float r, float g, float b, float a)
{
    return (uint32_t(qv_Colour_ChannelToByte(a)) << 24) | (uint32_t(qv_Colour_ChannelToByte(r)) << 16) | (uint32_t(qv_Colour_ChannelToByte(g)) << 8) | uint32_t(qv_Colour_ChannelToByte(b));
}

void FloatColour::SetARGB(uint32_t argb)
{
    a = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
    r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    b = static_cast<float>(argb & 0xFF) / 255.0f;
}

uint32_t FloatColour::GetARGB() const { return qv_Colour_PackARGB(r, g, b, a); }

void FloatColour::Set(float red, float green, float blue, float alpha)
{
    r = red;
    g = green;
    b = blue;
    a = alpha;
}

} // namespace QV
