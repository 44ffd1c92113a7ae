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
bool qv_Display_SupportsINTZ();
// The "NULL" colour format as a render-target surface (a colour target that stores nothing).
bool qv_Display_SupportsNullRenderTarget();
// The depth bits of the hardware shadow maps: 24 with D24S8 depth textures, else 16 with D16, else
// 24 with DF24, else 16 with DF16, else 0 (shadow maps are then colour images holding depth).
int qv_Display_SupportsHardwareShadowMaps();

// The shadow abilities in one record, filled once per device.
struct qvShadowCapabilities {
    bool d24s8Texture = false;
    bool df24 = false;
    int hardwareDepthBits = 0;
};
const qvShadowCapabilities& qv_Display_ShadowCapabilities();

void qv_Display_EnableFetch4(int sampler);
void qv_Display_DisableFetch4(int sampler);
uint32_t qv_Display_Fetch4Mask();

// Forgets the tests and the mask (the device went away or was reset behind the cache's back).
void qv_Display_ResetShadowSupport();
