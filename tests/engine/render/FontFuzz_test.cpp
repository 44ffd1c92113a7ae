// Generated corruptions of glyph tables of every version, read as a font file's block is read:
// nothing may crash, and a table that is accepted holds only finite values inside their ranges.
// Runs for BRANNOC_SOAK_SECONDS (default 2), at least a few thousand cases; the seed is printed
// so that a failure can be replayed with BRANNOC_FUZZ_SEED.
#include "engine/render/Font.h"
#include "tests/FuzzRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Builds one well-formed glyph table for each version from 0 to 8, corrupts copies of them at
// random and feeds these to the font reader. PutWord and PutFloat append little-endian words,
// GoodTable lays out a version with them, and Corrupt makes a few edits to a copy. The test first
// requires the good tables to read, then loops on corrupted ones and checks the values of those
// that are accepted. One generator seeded once drives all choices, so their order must not change
// if a seed is to replay.
void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutWord(out, v);
}

// A well-formed table of the version: fixed tables of 128 or 256 glyphs, coded ones of 40.
std::vector<uint8_t> GoodTable(int version)
{
    std::vector<uint8_t> b;
    // The version is in the high half of the first word. Versions 0 and 1 keep the cell height,
    // here 16, in the low half.
    PutWord(b, uint32_t(version) << 16 | (version <= 1 ? 16u : 0u));
    auto glyph = [&](int i, int words) {
        // Glyphs lie on a grid 16 wide: glyph 17 starts at u 1/16 and v 1/16.
        const float u = float(i % 16) / 16, v = float(i / 16) / 16;
        const float values[] = {u, u + 1.0f / 32, v, v + 1.0f / 16, float(i % 10 + 4), 1, 2, 0, 0, 0};
        for (int k = 0; k < words; ++k) PutFloat(b, values[k]);
    };
    if (version <= 1) {
        for (int i = 0; i < 128; ++i) PutWord(b, uint32_t(i % 16 * 4)), PutWord(b, uint32_t(i / 16 * 16)), PutWord(b, 4);
    } else if (version <= 5) {
        // Version 2 has six floats a glyph, so it drops the last of the seven written for versions
        // 3 to 5.
        const int count = version == 5 ? 256 : 128, per = version == 2 ? 6 : 7;
        for (int i = 0; i < count; ++i) glyph(i, per);
        PutFloat(b, 16), PutFloat(b, 8), PutFloat(b, 12);
        if (version >= 4) PutFloat(b, 1);
    } else if (version == 6) {
        for (int i = 0; i < 256; ++i) glyph(i, 7);
        for (float f : {8.0f, 12.0f, 1.0f, 2.0f, 10.0f, 4.0f, 12.0f, 3.0f}) PutFloat(b, f);
    } else {
        // With the version word and three zero words before it, the count lands at byte 16, the
        // offset Corrupt aims at.
        PutWord(b, 0), PutWord(b, 0), PutWord(b, 0), PutWord(b, 40);
        for (float f : {8.0f, 12.0f, 1.0f, 2.0f, 10.0f}) PutFloat(b, f);
        if (version == 8) PutFloat(b, 3);
        for (float f : {4.0f, 12.0f, 3.0f}) PutFloat(b, f);
        for (int i = 0; i < 40; ++i) {
            glyph(i, 7);
            // Codes run 32, 34 and so on to 110, in rising order with gaps, so a lookup of 65
            // misses even in the good table.
            PutWord(b, uint32_t(32 + 2 * i));
            PutFloat(b, 0);
        }
    }
    return b;
}

// Non-finite values, huge finite ones, and two that are odd but in range: a denormal and minus
// zero.
const float kSpecials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 3e38f, 1e-40f, 65536.0f, -0.0f};

std::vector<uint8_t> Corrupt(const std::vector<uint8_t>& good, std::mt19937& rng)
{
    std::vector<uint8_t> b = good;
    const int edits = 1 + int(rng() % 4);
    // Stops once a truncation has emptied the block, since the edits take a remainder by its size.
    for (int e = 0; e < edits && !b.empty(); ++e) {
        switch (rng() % 6) {
        case 0: // one value that is no number or far out
        case 1: {
            if (b.size() < 4) break;
            // Picks a whole word, so the special value replaces one field rather than straddling
            // two.
            const size_t word = rng() % (b.size() / 4);
            const float f = kSpecials[rng() % std::size(kSpecials)];
            std::memcpy(b.data() + 4 * word, &f, 4);
            break;
        }
        case 2: b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8)); break;
        case 3: b[rng() % b.size()] = uint8_t(rng()); break;
        // Cuts to any length from 0 to the present one; the block never grows.
        case 4: b.resize(rng() % (b.size() + 1)); break;
        default: { // the count or the version word
            // Two times in three a random word, otherwise a version from 0 to 11, which includes
            // some past the last known one.
            const uint32_t w = rng() % 3 ? uint32_t(rng()) : uint32_t(rng() % 12) << 16;
            // Half the time the first word, else the count at byte 16, or the first word again if
            // the block is under 20 bytes.
            const size_t at = rng() % 2 ? 0 : std::min<size_t>(16, b.size() >= 20 ? 16 : 0);
            if (b.size() >= at + 4) std::memcpy(b.data() + at, &w, 4);
        }
        }
    }
    return b;
}

bool In(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

TEST(FontFuzz, CorruptGlyphTablesNeverCrashAndNeverCarryANonFiniteValue)
{
    const uint32_t seed = brannoc_fuzz::Seed();
    std::printf("font fuzz seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> goods;
    for (int version = 0; version <= 8; ++version) {
        goods.push_back(GoodTable(version));
        qvFont font;
        // If a good table were refused, refusals in the loop would say nothing about the
        // corruption.
        ASSERT_TRUE(qv_Font_ReadBlock(font, goods.back().data(), goods.back().size(), 64, 64, "good")) << version;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(brannoc_fuzz::Seconds());
    int cases = 0, accepted = 0;
    // Goes on until both the case count and the time are reached, so a short time still gives 5000
    // cases.
    while (cases < 5000 || std::chrono::steady_clock::now() < until) {
        const std::vector<uint8_t>& good = goods[rng() % goods.size()];
        const std::vector<uint8_t> block = Corrupt(good, rng);
        ++cases;
        qvFont font;
        if (!qv_Font_ReadBlock(font, block.data(), block.size(), 64, 64, "fuzz")) continue;
        ++accepted;
        const float limit = 16384;
        // These are held to twice the glyph limit; the line height of a coded table, for one, is a
        // sum of two metrics.
        for (float v : {font.lineHeight, font.widestDigit, font.widestGlyph, font.letterSpacing, font.lineSpacing, font.baseline,
                        font.metrics[0], font.metrics[1], font.metrics[2], font.metrics[3]})
            ASSERT_TRUE(In(v, -2 * limit, 2 * limit)) << "case " << cases << " seed " << seed << ": font value " << v;
        for (const qvGlyph& g : font.Glyphs()) {
            for (float v : {g.uL, g.uR}) ASSERT_TRUE(In(v, -1, 2)) << "case " << cases << " seed " << seed;
            for (float v : {g.vT, g.vB}) ASSERT_TRUE(In(v, -1, 4097)) << "case " << cases << " seed " << seed;
            for (float v : {g.advance, g.width2, g.offsetX, g.unused, g.offsetY, g.extra})
                ASSERT_TRUE(In(v, -limit, limit)) << "case " << cases << " seed " << seed << ": glyph value " << v;
        }
        // Only the search itself is exercised; the result is ignored because the corruption may
        // have changed the codes.
        for (uint32_t code : {32u, 65u, 200u}) qv_Font_FindGlyph(&font, code);
    }
    std::printf("%d corrupt tables, %d accepted\n", cases, accepted);
    // Without this the test would pass with every table refused and no value ever checked.
    EXPECT_GT(accepted, 0); // the corruptions also leave tables that read
}

} // namespace
