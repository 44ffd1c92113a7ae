// Small colour helpers of the device code: the packing that the clear operations use and the
// colour-gradient look-up over a table of packed colours.
#pragma once

#include <cstddef>
#include <cstdint>

// Each channel clamped to at most 1 (no lower clamp, as the clears have always packed), scaled
// to 0..255 and packed as 0xAARRGGBB.
uint32_t qv_Colour_PackForClear(float r, float g, float b, float a);
// The colour at x (0..100) of n packed colours spread over 0..100, blended between the two
// nearest entries. An empty table gives 0.
uint32_t qv_Colour_Gradient(const uint32_t* table, size_t n, float x);
