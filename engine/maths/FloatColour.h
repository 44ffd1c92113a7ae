// QV::FloatColour: a reference-counted colour of four floats, red, green, blue and alpha, each
// nominally 0..1, converted to and from the packed 0xAARRGGBB form of the data files.
// Reference counting is QV::ReferenceCount's: the count holds the extra references; Release
// deletes the colour when none is left. A colour embedded in another record (not made with new)
// must only be released by holders that took a reference first.
// Packing clamps each channel to [0, 1] and rounds c x 255 to the nearest byte; NaN packs as 0.
#pragma once

#include "engine/system/Memory.h"

#include <cstdint>

namespace QV {

class FloatColour : public ReferenceCount {
public:
    FloatColour() = default;
    explicit FloatColour(uint32_t argb) { SetARGB(argb); }
    FloatColour(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    void SetARGB(uint32_t argb); // each byte / 255
    uint32_t GetARGB() const;
    void Set(float red, float green, float blue, float alpha);

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// One channel to its byte: clamp to [0, 1], then floor(c x 255 + 0.5).
uint8_t qv_Colour_ChannelToByte(float channel);
uint32_t qv_Colour_PackARGB(float r, float g, float b, float a);

} // namespace QV
