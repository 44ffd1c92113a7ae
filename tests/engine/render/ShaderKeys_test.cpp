// The pixel-shader key: its byte layout, built here field by field from the description of the
// record, its FNV-1-64 hash computed here independently, and the passes that do not fit a key.
#include "engine/render/ShaderKeys.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Builds a sample pass, has the engine pack it into an 80-byte key, and compares that key with one
// laid out by hand in the test. Sample fills the inputs, and each test copies and changes them
// before calling the build function. Fnv1 hashes the expected bytes without help from the engine,
// so an error in the engine's hash cannot hide in both results.
uint64_t Fnv1(const uint8_t* bytes, size_t n)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) {
        // The multiplication comes before the xor, which is FNV-1; the other order is FNV-1a and
        // gives different hashes.
        h *= 0x100000001B3ull;
        h ^= bytes[i];
    }
    return h;
}

struct KeyInputs {
    qvTexCoordSources sources;
    qvLightLayout layout;
    qvPassCombiner combiner;
    uint8_t passFlags = 0;
};

KeyInputs Sample()
{
    KeyInputs in;
    // Consecutive values make each byte distinct within its field, so a shifted or swapped byte
    // shows up.
    for (int i = 0; i < 8; ++i) in.sources.bytes[i] = uint8_t(0x10 + i);
    for (int i = 0; i < 28; ++i) in.layout.key[i] = uint8_t(0x80 + i);
    // Bits 24 to 27 hold the operation count and bits 20 to 23 the texture count.
    in.combiner.word0 = 0x42301234; // two operations, three textures
    in.combiner.textures[0] = 0x01;
    in.combiner.textures[1] = 0x19;
    in.combiner.textures[2] = 0x22;
    in.combiner.operations[0] = 0xA1B2C3D4;
    in.combiner.operations[1] = 0x0000FFFF;
    in.passFlags = 0xB0;
    return in;
}

TEST(PixelShaderKeyTest, TheRecordHasItsByteLayoutAndItsHash)
{
    const KeyInputs in = Sample();
    qvPixelShaderKey key;
    ASSERT_TRUE(qv_PixelShaderKey_Build(key, in.sources, in.layout, in.combiner, in.passFlags));

    uint8_t expected[80] = {};
    for (int i = 0; i < 8; ++i) expected[i] = uint8_t(0x17 - i); // sources reversed
    for (int i = 0; i < 28; ++i) expected[8 + i] = uint8_t(0x80 + i);
    expected[36] = 0x42; // word 0, bytes reversed
    expected[37] = 0x30;
    expected[38] = 0x12;
    expected[39] = 0x34;
    for (int op = 0; op < 2; ++op) {
        // The packed word comes from the engine, so this loop checks its position and its
        // low-byte-first order; OperationRepackingIsOneToOne covers the packing. Bytes 48 to 71,
        // the six unused operation slots, stay zero.
        const uint32_t packed = qv_PixelKey_PackOperation(in.combiner.operations[op]);
        for (int i = 0; i < 4; ++i) expected[40 + 4 * op + i] = uint8_t(packed >> (8 * i));
    }
    expected[72] = 0x01;
    expected[73] = 0x19;
    expected[74] = 0x22;
    expected[76] = 0xB0;
    expected[77] = 3;
    expected[78] = 2;
    for (int i = 0; i < 80; ++i) EXPECT_EQ(key.bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(qv_PixelShaderKey_Hash(key), Fnv1(expected, 80));
    EXPECT_EQ(qv_PixelShaderKey_Hash(qvPixelShaderKey{}), Fnv1(qvPixelShaderKey{}.bytes, 80));
}

// Operation words beyond the count, and texture bytes beyond the texture count, are not key data;
// every field that is changes the key.
TEST(PixelShaderKeyTest, OnlyTheUsedPartsOfTheCombinerAreKeyData)
{
    const KeyInputs base = Sample();
    qvPixelShaderKey reference;
    ASSERT_TRUE(qv_PixelShaderKey_Build(reference, base.sources, base.layout, base.combiner, base.passFlags));

    KeyInputs unused = base;
    unused.combiner.operations[5] = 0x12345678;
    unused.combiner.textures[3] = 0x77;
    qvPixelShaderKey same;
    qv_PixelShaderKey_Build(same, unused.sources, unused.layout, unused.combiner, unused.passFlags);
    EXPECT_EQ(same, reference);

    // Each entry flips one bit. The one in word 0 lies above both counts, so 0x42301234 becomes
    // 0x02301234 and still describes two operations and three textures.
    void (*changes[])(KeyInputs&) = {
        [](KeyInputs& k) { k.sources.bytes[7] ^= 1; },
        [](KeyInputs& k) { k.layout.key[27] ^= 1; },
        [](KeyInputs& k) { k.combiner.word0 ^= 0x40000000; },
        [](KeyInputs& k) { k.combiner.operations[1] ^= 1u << 31; },
        [](KeyInputs& k) { k.combiner.textures[2] ^= 0x10; },
        [](KeyInputs& k) { k.passFlags ^= 0x80; },
    };
    std::set<uint64_t> hashes{qv_PixelShaderKey_Hash(reference)};
    for (auto change : changes) {
        KeyInputs k = base;
        change(k);
        qvPixelShaderKey other;
        qv_PixelShaderKey_Build(other, k.sources, k.layout, k.combiner, k.passFlags);
        EXPECT_NE(other, reference);
        hashes.insert(qv_PixelShaderKey_Hash(other));
    }
    // The reference and six changed keys: a lower number would mean that two of them share a hash.
    EXPECT_EQ(hashes.size(), 7u);
}

TEST(PixelShaderKeyTest, OperationRepackingIsOneToOne)
{
    std::set<uint32_t> seen;
    for (int bit = 0; bit < 32; ++bit) seen.insert(qv_PixelKey_PackOperation(1u << bit));
    EXPECT_EQ(seen.size(), 32u);
    EXPECT_EQ(seen.count(0), 0u);
    EXPECT_EQ(qv_PixelKey_PackOperation(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST(PixelShaderKeyTest, APassTooLargeForTheKeyGetsNone)
{
    KeyInputs in = Sample();
    qvPixelShaderKey key;
    in.combiner.word0 = 9u << 24; // nine operations
    EXPECT_FALSE(qv_PixelShaderKey_Build(key, in.sources, in.layout, in.combiner, 0));
    // A refused build leaves the key equal to a default one.
    EXPECT_EQ(key, qvPixelShaderKey{});
    in.combiner.word0 = 5u << 20; // five textures
    EXPECT_FALSE(qv_PixelShaderKey_Build(key, in.sources, in.layout, in.combiner, 0));
    // Eight operations and four textures are the largest counts that fit: they fill bytes 40 to 71
    // and 72 to 75.
    in.combiner.word0 = 8u << 24 | 4u << 20;
    EXPECT_TRUE(qv_PixelShaderKey_Build(key, in.sources, in.layout, in.combiner, 0));
}

} // namespace
