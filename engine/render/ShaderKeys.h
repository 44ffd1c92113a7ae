// The pass combiner and the pixel-shader key. A material pass describes the pixel program it
// needs as a combiner (up to four textures folded by a list of operations, with an alpha source
// and an alpha test) that the pass code fills before asking for a pixel shader; together with
// the pass's coordinate sources, the draw's light layout and the render pass flags it forms the
// 80-byte key whose 64-bit FNV-1 hash names the compiled shader in the pixel-shader map and in
// the cache folder ("ps<key>.sha"). Used under the render lock, like the rest of the draw.
#pragma once

#include "engine/render/VertexShaderTable.h"

#include <cstdint>

// Word 0: bits 0-3 zero doubles the vertex colour; 4-7 alpha source and 8-11 its argument;
// 12-15 and 16-19 a second source and argument; 20-23 texture count; 24-27 operation count;
// 30-31 alpha test (1 against LayerAlpha.x, 2 at 0.99). A texture byte: coordinate set in bits
// 0-2, bit 3 alpha only, sampler index in bits 4-7. An operation word: target bits 3-4, operator
// 5-7, component 8-10, operands (source, argument) in 27-31/25-26, 20-24/18-19 and 13-17/11-12.
struct qvPassCombiner {
    uint32_t word0 = 0;
    uint8_t textures[4] = {};
    uint32_t operations[15] = {};

    int TextureCount() const { return int((word0 >> 20) & 0xF); }
    int OperationCount() const { return int((word0 >> 24) & 0xF); }
    bool operator==(const qvPassCombiner&) const = default;
};

// The combiner the current pass fills (one at a time, under the render lock).
extern qvPassCombiner qvCurrentCombiner;

constexpr int QV_PIXEL_KEY_BYTES = 80;
constexpr int QV_PIXEL_KEY_OPERATIONS = 8;
constexpr int QV_PIXEL_KEY_TEXTURES = 4;

struct qvPixelShaderKey {
    uint8_t bytes[QV_PIXEL_KEY_BYTES] = {};
    bool operator==(const qvPixelShaderKey&) const = default;
};

// The operation word re-packed into the key's fixed field order: operands first (source and
// argument, first to third), then component, operator and target, then the three low bits.
uint32_t qv_PixelKey_PackOperation(uint32_t operation);
// Builds the key of a pass. A combiner with more operations or textures than the key holds has
// no key of its own: false, and the key is left zero-filled (such a pass gets no pixel shader).
bool qv_PixelShaderKey_Build(qvPixelShaderKey& key, const qvTexCoordSources& sources, const qvLightLayout& layout, const qvPassCombiner& combiner, uint8_t passFlags);
// The FNV-1-64 hash of the 80 bytes.
uint64_t qv_PixelShaderKey_Hash(const qvPixelShaderKey& key);
