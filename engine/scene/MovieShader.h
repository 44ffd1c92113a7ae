// The movie picture's colour conversion: the pixel shader that turns the Y, Cr and Cb plane
// images (samplers 0, 1 and 2, each read from its alpha channel) into colour by BT.601's
// limited-range matrix, times the colour multiplier in constant register 0, with alpha 1; and the
// same arithmetic on the CPU, which the checks compare drawn pictures against. Shader model 2.0
// only: the device refuses pixel shaders below it.
#pragma once

#include <cstdint>

namespace QV::MovieDecoder {

// The shader's HLSL text; its entry point is "ps_main", as the shader cache compiles pixel shaders.
const char* MovieShaderSource();

// Plane bytes to colour in 0..1 (clamped), multiplied by multiplier (r, g, b, a); alpha is the
// multiplier's alpha.
void MovieShaderColour(uint8_t y, uint8_t cr, uint8_t cb, const float multiplier[4], float out[4]);

} // namespace QV::MovieDecoder
