/*
 * Packs and blends 32-bit colours, and sends per-object transforms to the vertex shader while
 * keeping the latest values for later draw code. The world-matrix and object-vector setters both
 * upload registers and store a copy; the view-projection and draw-colour setters only store. The
 * world setter takes its view-projection as an argument and does not read the stored one. Apart
 * from the atomic counter, the shared state is plain variables.
 */
#include "engine/render/RenderUtil.h"

#include "engine/render/StateCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>

uint32_t qv_Colour_PackForClear(float r, float g, float b, float a)
{
    auto byte = [](float v) -> uint32_t {
        // With v as the first argument, std::min returns a NaN unchanged, so the test below still
        // sees it.
        v = std::min(v, 1.0f);
        // A negative channel wraps in the byte as the original packing did; NaN counts as 0.
        if (!(v == v)) return 0;
        // Truncates: 0.5 gives 127, and -0.5 gives -127, which wraps to 129.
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
    // Entry k sits at k * step. With 5 entries the step is 20, so x = 30 gives k = 1 and f = 0.5,
    // halfway between entries 1 and 2. From 80 up both indices are 4 and the last colour holds.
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

namespace {

qvM34 g_world = qv_M34_Identity();
float g_objectVector[4] = {};
float g_drawColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

uint32_t ByteReversed(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

} // namespace

void qv_SwapKeyWords(const uint32_t in[2], uint32_t out[2])
{
    // Both words are read before either is written, so in and out may be the same array.
    const uint32_t low = in[0], high = in[1];
    out[0] = ByteReversed(high);
    out[1] = ByteReversed(low);
}

void qv_SetWorldMatrixConstants(const qvM34* world, const float viewProjection[16])
{
    if (!viewProjection) return;
    // This path leaves registers 9..11 and the stored world matrix as they were.
    if (!world) {
        qv_SetVertexShaderConstants(12, viewProjection, 4);
        return;
    }
    const qvM34& w = *world;
    const float m[4][4] = {{w.X.x, w.X.y, w.X.z, 0.0f}, {w.Y.x, w.Y.y, w.Y.z, 0.0f}, {w.Z.x, w.Z.y, w.Z.z, 0.0f}, {w.P.x, w.P.y, w.P.z, 1.0f}};
    float product[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[i][k] * viewProjection[k * 4 + j];
            product[i][j] = sum;
        }
    qv_SetVertexShaderConstants(12, product[0], 4);
    float columns[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) columns[i][j] = m[j][i];
    // Each register holds one output axis: register 9 is X.x, Y.x, Z.x, P.x, so its dot product
    // with (x, y, z, 1) is the world x.
    qv_SetVertexShaderConstants(9, columns[0], 3);
    g_world = w;
}

const qvM34& qv_CurrentWorldMatrix()
{
    return g_world;
}

namespace {
float g_viewProjection[16] = {};
bool g_viewProjectionSet = false;
} // namespace

void qv_SetCurrentViewProjection(const float viewProjection[16])
{
    // Null only marks the matrix as unset, after which the getter returns null.
    g_viewProjectionSet = viewProjection != nullptr;
    if (viewProjection) std::copy(viewProjection, viewProjection + 16, g_viewProjection);
}

const float* qv_CurrentViewProjection()
{
    return g_viewProjectionSet ? g_viewProjection : nullptr;
}

// With no rotation and P = (1, 2, 3) the result is (-1, -2, -3, 0).
void qv_SetObjectVector(const qvM34& m)
{
    // For rotation rows R and position P, the inverse's position is -P R^T.
    g_objectVector[0] = -(m.P.x * m.X.x + m.P.y * m.X.y + m.P.z * m.X.z);
    g_objectVector[1] = -(m.P.x * m.Y.x + m.P.y * m.Y.y + m.P.z * m.Y.z);
    g_objectVector[2] = -(m.P.x * m.Z.x + m.P.y * m.Z.y + m.P.z * m.Z.z);
    g_objectVector[3] = 0.0f;
    qv_SetVertexShaderConstants(20, g_objectVector, 1);
}

const float* qv_ObjectVector()
{
    return g_objectVector;
}

void qv_SetDrawColour(const float* rgba)
{
    for (int i = 0; i < 4; ++i) g_drawColour[i] = rgba ? rgba[i] : 1.0f;
}

const float* qv_DrawColour()
{
    return g_drawColour;
}

namespace {
std::atomic<uint64_t> g_capturedThingsGone{0};
}

void qv_Render_NoteCapturedThingGone()
{
    // Relaxed order is enough for the count itself, but it does not publish any other write to the
    // reader.
    g_capturedThingsGone.fetch_add(1, std::memory_order_relaxed);
}

uint64_t qv_Render_CapturedThingsGone()
{
    return g_capturedThingsGone.load(std::memory_order_relaxed);
}
