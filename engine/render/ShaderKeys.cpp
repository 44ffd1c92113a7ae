/*
 * Lays a pass's inputs out as one fixed byte record and hashes it, so that passes with equal
 * inputs reach the same key.
 */
#include "engine/render/ShaderKeys.h"

#include "engine/system/Hash.h"

#include <cstring>

qvPassCombiner qvCurrentCombiner;

namespace {

void PutWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// bits must stay below 32, because the mask comes from shifting a 32-bit one.
uint32_t Field(uint32_t word, int first, int bits)
{
    return (word >> first) & ((1u << bits) - 1);
}

} // namespace

uint32_t qv_PixelKey_PackOperation(uint32_t op)
{
    // Each field keeps its width, so the re-packing is one-to-one over all 32 bits.
    uint32_t packed = 0;
    // Next free bit of the result. The ten widths add up to 32: the first operand lands in bits
    // 0-4 and the old low three bits in 29-31.
    int at = 0;
    auto put = [&](int first, int bits) {
        packed |= Field(op, first, bits) << at;
        at += bits;
    };
    put(27, 5); // first operand
    put(25, 2);
    put(20, 5); // second
    put(18, 2);
    put(13, 5); // third
    put(11, 2);
    put(8, 3); // component
    put(5, 3); // operator
    put(3, 2); // target
    put(0, 3);
    return packed;
}

bool qv_PixelShaderKey_Build(qvPixelShaderKey& key, const qvTexCoordSources& sources, const qvLightLayout& layout, const qvPassCombiner& combiner, uint8_t passFlags)
{
    // Cleared before the count check, so a refusal leaves zeros and unused operation or texture
    // slots add no leftovers to the hash.
    key = {};
    const int operations = combiner.OperationCount();
    const int textures = combiner.TextureCount();
    if (operations > QV_PIXEL_KEY_OPERATIONS || textures > QV_PIXEL_KEY_TEXTURES) return false;
    uint8_t* b = key.bytes;
    for (int i = 0; i < 8; ++i) b[i] = sources.bytes[7 - i];
    std::memcpy(b + 8, layout.key, sizeof layout.key);
    // Word 0 goes in with its bytes reversed: most significant byte first.
    for (int i = 0; i < 4; ++i) b[36 + i] = uint8_t(combiner.word0 >> (24 - 8 * i));
    // Eight words of four bytes at most, filling bytes 40-71 just ahead of the textures.
    for (int i = 0; i < operations; ++i) PutWord(b + 40 + 4 * i, qv_PixelKey_PackOperation(combiner.operations[i]));
    for (int i = 0; i < textures; ++i) b[72 + i] = combiner.textures[i];
    b[76] = passFlags;
    b[77] = uint8_t(textures);
    b[78] = uint8_t(operations);
    return true;
}

uint64_t qv_PixelShaderKey_Hash(const qvPixelShaderKey& key)
{
    return qv_Hash64(key.bytes, sizeof key.bytes);
}
