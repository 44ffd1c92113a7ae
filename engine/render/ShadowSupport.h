// The device's depth-texture abilities that the shadow maps read, each tested once per device
// (setting a device forgets the answers), and the vendor four-sample fetch of shadow-map samplers: a
// sampler with it on returns four neighbouring depth texels at once. It exists only with DF24
// depth textures; switching it means the sampler's mip level bias set to the four-character
// code "GET4" (on) or "GET1" (off), and the samplers that have it on are kept in a bit mask.
// Binding a texture through the state cache switches it off for that sampler.
#pragma once

#include <cstdint>

bool qv_Display_SupportsD24S8Texture();
bool qv_Display_SupportsDF24();

void qv_Display_EnableFetch4(int sampler);
void qv_Display_DisableFetch4(int sampler);
uint32_t qv_Display_Fetch4Mask();

// Forgets the tests and the mask (the device went away or was reset behind the cache's back).
void qv_Display_ResetShadowSupport();
