// Image fills: a clear to one colour, a vertical colour gradient, random colours, and the 4x4
// random rotation texture "random4x4" of the ambient-occlusion effect. A render target is
// cleared on the device; other images are written pixel by pixel through a lock (or straight
// into a CPU image's buffer) and are left unlocked on every path. Results are engine error
// codes: 0, 24 no image, 69 a palette image, 30 a cube map, a compressed image or another
// texture kind, 13 an image already locked, or the lock's own code.
#pragma once

#include <cstddef>
#include <cstdint>

struct qvImage;

int qv_Image_Clear(qvImage* image, uint32_t argb);
// Row y takes the gradient's colour at 100 y / height (n packed colours spread over 0..100).
int qv_Image_FillGradient(qvImage* image, const uint32_t* gradient, size_t n);
// Four random numbers a pixel from the engine's shared generator (re-seeded first with a
// non-zero seed; 0 continues its sequence) give red, green, blue and alpha, x 255 truncated.
int qv_Image_FillRandom(uint32_t seed, qvImage* image);
// "random4x4": 4 x 4, format QV_IMAGE_RGB, creation flags 0x0005, filled so; null when it cannot
// be made.
qvImage* qv_Image_CreateRandom4x4(uint32_t seed);
