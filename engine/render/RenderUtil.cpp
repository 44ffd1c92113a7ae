#include "engine/render/RenderUtil.h"

#include <algorithm>
#include <cmath>

uint32_t qv_Colour_PackForClear(float r, float g, float b, float a)
{
    auto byte = [](float v) -> uint32_t {
        v = std::min(v, 1.0f);
        // A negative channel wraps in the byte as the original packing did; NaN counts as 0.
        if (!(v == v)) return 0;
        return uint32_t(int32_t(v * 255.0f)) & 0xFF;
    };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

uint32_t qv_Colour_Gradient(const uint32_t* table, size_t n, float x)
{
    if (!table || n == 0) return 0;
    if (!(x == x)) x = 0.0f;
    x = std::clamp(x, 0.0f, 100.0f);
    const size_t last = n - 1;
    size_t k = std::min(size_t(float(n) * x / 100.0f), last);
    const size_t k1 = std::min(k + 1, last);
    const int step = std::max(int(100 / n), 1); // integer step; a table above 100 entries keeps 1
    float f = (x - float(k) * float(step)) / float(step);
    f = std::clamp(f, 0.0f, 1.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float lo = float((table[k] >> shift) & 0xFF) / 255.0f;
        const float hi = float((table[k1] >> shift) & 0xFF) / 255.0f;
        const float v = std::min(lo * (1.0f - f) + hi * f, 1.0f);
        out |= uint32_t(v * 255.0f) << shift;
    }
    return out;
}
