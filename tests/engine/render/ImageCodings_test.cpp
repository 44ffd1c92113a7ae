// The image maps' pixel codings: run-length runs into whole images, palette indices and byte
// planes; the predictive code against hand-made bit strings; the bit tree's header checks and its
// symbol loop; and streams cut short, which must end the decode inside the bytes given (each
// stream lives in a block of exactly its size, so a read past it is caught under ASan).
#include "ImgWriter.h"

#include "engine/render/Image.h"
#include "engine/render/ImageCodings.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

namespace {

// A CPU image (no device): its pixel memory is a plain buffer.
struct Locked {
    qvImage* image;
    Locked(int w, int h, uint8_t type) : image(qv_Image_CreateCPU("codings", w, h, type)) { EXPECT_EQ(qv_LockImgMap(image, -1), 0); }
    ~Locked()
    {
        qv_Image_Unlock(image, -1);
        qv_Image_Release(image);
    }
    uint8_t Byte(size_t i) const { return image->cpuPixels[i]; }
};

// Bits written as a string of '0' and '1' (spaces ignored).
std::vector<uint8_t> BitString(const std::string& text)
{
    qvBitWriter w;
    for (char c : text)
        if (c == '0' || c == '1') w.Bit(c == '1');
    return w.bytes;
}

TEST(ImageCodings, RunsFillImagesRowByRow)
{
    {
        // 0x82: two literal ARGB items; 0x03: the third item three times. Four pixels a row.
        Locked l(4, 2, QV_IMAGE_ARGB8888);
        const std::vector<uint8_t> data = {0x82, 255, 1, 2, 3, 128, 4, 5, 6, 0x03, 64, 7, 8, 9};
        EXPECT_EQ(qv_Image_DecodeRunsARGB(data.data(), data.size(), l.image), 5u);
        // CPU pixels of type 5 are blue, green, red, alpha.
        const uint8_t expect[5][4] = {{3, 2, 1, 255}, {6, 5, 4, 128}, {9, 8, 7, 64}, {9, 8, 7, 64}, {9, 8, 7, 64}};
        for (int p = 0; p < 5; ++p)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(l.Byte(size_t(p * 4 + c)), expect[p][c]) << "pixel " << p;
        EXPECT_EQ(l.Byte(5 * 4 + 3), 0); // pixel 1 of row 1 is untouched
    }
    struct Case {
        const char* what;
        int width, height;
        bool clut4;
        std::vector<uint8_t> data;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"literal run", 3, 1, false, {0x83, 1, 2, 3}, {1, 2, 3}},
        {"repeat run", 3, 1, false, {0x03, 7}, {7, 7, 7}},
        {"runs of 0 write nothing", 2, 1, false, {0x80, 0x00, 9, 0x02, 5}, {5, 5}},
        {"the image ends inside a run", 2, 1, false, {0x05, 4}, {4, 4}},
        {"CLUT4 repeat of 0x3A", 10, 1, true, {0x05, 0x3A}, {3, 10, 3, 10, 3, 10, 3, 10, 3, 10}},
        {"CLUT4 ends after a high nibble", 3, 1, true, {0x82, 0x12, 0x34}, {1, 2, 3}},
        {"a literal run cut short keeps what it has", 4, 1, false, {0x84, 1, 2}, {1, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        Locked l(c.width, c.height, QV_IMAGE_PAL256);
        std::vector<uint8_t> data = c.data; // exactly its size
        if (c.clut4) qv_Image_DecodeRunsCLUT4(l.image, data.data(), data.size());
        else qv_Image_DecodeRunsCLUT8(l.image, data.data(), data.size());
        for (size_t i = 0; i < c.pixels.size(); ++i) EXPECT_EQ(l.Byte(i), c.pixels[i]) << c.what << " pixel " << i;
    }
}

TEST(ImageCodings, PlaneRunsWriteEveryFourthByteUpToTheirEnd)
{
    std::vector<uint8_t> out(32, 0xEE);
    const std::vector<uint8_t> data = {0x0A, 0x42}; // asks for ten values
    EXPECT_EQ(qv_Image_DecodeRunsPlane(16, data.size(), out.data(), data.data()), 4u);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i < 16 && i % 4 == 0 ? 0x42 : 0xEE) << i;
    // The data size ends a plane too: a literal run of three with one value present.
    std::vector<uint8_t> cut = {0x83, 0x11};
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(qv_Image_DecodeRunsPlane(32, cut.size(), out.data(), cut.data()), 1u);
    EXPECT_EQ(out[0], 0x11);
}

TEST(ImageCodings, PredictiveValuesFromTheirNeighbours)
{
    // One row of three: two raw samples, then the third coded against them.
    struct Case {
        const char* what;
        int a, b;
        const char* code;
        int expect;
    } cases[] = {
        {"in range, k = 3", 10, 14, "1 011", 13},
        {"above the range", 10, 14, "0 1 110 101", 36},
        {"below the range", 10, 14, "0 0 0 111", 2},
        {"equal neighbours take one value bit", 10, 10, "1 1", 11},
        {"below 0 wraps", 3, 3, "0 0 10 000", 250}, // 3 - 1 - 8 = -6 -> 250
        {"above 255 wraps", 250, 250, "0 1 10 000", 3},
    };
    for (const Case& c : cases) {
        const std::string bits = std::bitset<8>(uint32_t(c.a)).to_string() + std::bitset<8>(uint32_t(c.b)).to_string() + c.code;
        const std::vector<uint8_t> data = BitString(bits);
        std::vector<uint8_t> out(3, 0);
        ASSERT_TRUE(qv_Image_DecodePredictive(out.data(), out.size(), data.data(), data.size(), 3, 3, 1)) << c.what;
        EXPECT_EQ(out[0], c.a) << c.what;
        EXPECT_EQ(out[1], c.b) << c.what;
        EXPECT_EQ(out[2], c.expect) << c.what;
    }
    // Later rows: column 0 from the two values above, the others from above and the left.
    {
        // Row 0: 10, 14. Row 1, column 0: neighbours 14 and 10, below by 8 x 2 + 0: 249. The
        // stream ends there, at a byte's end, before column 1.
        const std::vector<uint8_t> data = BitString("00001010 00001110 0 0 110 000");
        std::vector<uint8_t> out(4, 0xEE);
        EXPECT_TRUE(qv_Image_DecodePredictive(out.data(), out.size(), data.data(), data.size(), 4, 2, 1));
        EXPECT_EQ(out[2], 249);
        EXPECT_EQ(out[3], 0xEE); // no bits left: left as it was
    }
    // Steps: a channel of 32-bit pixels.
    {
        const std::vector<uint8_t> data = BitString("00001010 00001110 1 011");
        std::vector<uint8_t> out(12, 0);
        EXPECT_TRUE(qv_Image_DecodePredictive(out.data(), out.size(), data.data(), data.size(), 12, 3, 4));
        EXPECT_EQ(out[0], 10);
        EXPECT_EQ(out[4], 14);
        EXPECT_EQ(out[8], 13);
    }
    std::vector<uint8_t> out(8, 0);
    const std::vector<uint8_t> data = {1, 2, 3};
    EXPECT_FALSE(qv_Image_DecodePredictive(out.data(), out.size(), data.data(), data.size(), 8, 1, 1)) << "rows of one value";
    EXPECT_FALSE(qv_Image_DecodePredictive(out.data(), 4, data.data(), data.size(), 8, 4, 1)) << "output smaller than the rows";
}

// A tree block over the given tree bits, as the image maps store it.
std::vector<uint8_t> TreeBlock(uint16_t version, uint16_t flags, uint32_t maxData, const std::vector<uint8_t>& bits)
{
    std::vector<uint8_t> b(32 + bits.size(), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, QV_BITTREE_ID);
    put32(4, 32);
    b[8] = uint8_t(version), b[9] = uint8_t(version >> 8);
    b[10] = uint8_t(flags), b[11] = uint8_t(flags >> 8);
    put32(12, uint32_t(bits.size()));
    put32(24, maxData);
    std::copy(bits.begin(), bits.end(), b.begin() + 32);
    return b;
}

TEST(ImageCodings, BitTreeHeadersAndSymbols)
{
    // Root (kind 0, no data) with leaves 'A' (0) and 'B' (1); leaves carry one byte each.
    const std::string leafA = "1 1 01000001 0 0", leafB = "1 1 01000010 0 0";
    const std::vector<uint8_t> bits = BitString("1 0 " + leafA + " " + leafB);
    const uint16_t flags = QV_BITTREE_DATA1 | QV_BITTREE_FULL;
    const std::vector<uint8_t> block = TreeBlock(256, flags, 1, bits);
    std::unique_ptr<qvBitTree> tree = qv_BitTree_Read(block.data(), block.size());
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->nodes.size(), 3u);
    const std::vector<uint8_t> coded = BitString("0 1 1 0");
    qvBitReader reader(coded.data(), coded.size());
    std::vector<uint8_t> out(4, 0);
    ASSERT_TRUE(qv_BitTree_DecodeSymbols(*tree, reader, 4, out.data(), out.size(), 1));
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABBA");
    // More symbols than bits: refused, never read past the bits.
    qvBitReader shortReader(coded.data(), coded.size());
    std::vector<uint8_t> more(16, 0);
    EXPECT_FALSE(qv_BitTree_DecodeSymbols(*tree, shortReader, 16, more.data(), more.size(), 1));

    struct Refused {
        const char* what;
        std::vector<uint8_t> block;
    } refused[] = {
        {"version 255", TreeBlock(255, flags, 1, bits)},
        {"maximum data above 0xFFFFFF", TreeBlock(256, flags, 0x1000000, bits)},
        {"data longer than the maximum", TreeBlock(256, QV_BITTREE_DATA1, 1, BitString("1 1 000000000000000000000010 01000001 01000001 0 0"))},
        {"tree bits cut inside a node", TreeBlock(256, flags, 1, BitString("1 0 1 1 0100"))},
        {"header cut short", std::vector<uint8_t>(block.begin(), block.begin() + 20)},
    };
    for (const Refused& r : refused) EXPECT_FALSE(qv_BitTree_Read(r.block.data(), r.block.size())) << r.what;
    // Tree bits said to run past the block.
    std::vector<uint8_t> past = TreeBlock(256, flags, 1, bits);
    past[12] = 0xFF;
    EXPECT_FALSE(qv_BitTree_Read(past.data(), past.size()));
}

TEST(ImageCodings, WriterStreamsDecodeToTheirValues)
{
    // Skewed bytes (so codes differ in length), flat stretches and a noisy tail.
    std::vector<uint8_t> values;
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        values.push_back(i < 1000 ? uint8_t(seed >> 29) : i < 2000 ? uint8_t(i / 100)
                                                                   : uint8_t(seed >> 16));
    }
    const std::vector<uint8_t> tree = qv_Img_EncodeTree(values, 1);
    std::vector<uint8_t> out(values.size(), 0);
    ASSERT_TRUE(qv_Image_DecodeTree(values.size(), tree.data(), tree.size(), out.data(), out.size(), 1));
    EXPECT_EQ(out, values);
    std::unique_ptr<qvBitTree> parsed = qv_BitTree_Read(tree.data(), tree.size());
    ASSERT_TRUE(parsed);
    qvBitReader bits(tree.data() + parsed->end, tree.size() - parsed->end);
    std::vector<uint8_t> strided(values.size() * 2, 0);
    ASSERT_TRUE(qv_BitTree_DecodeSymbols(*parsed, bits, values.size(), strided.data(), strided.size(), 2));
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(strided[i * 2], values[i]) << i;
    // One symbol only: the root is a leaf and the code takes no bits.
    const std::vector<uint8_t> same(50, 7);
    const std::vector<uint8_t> one = qv_Img_EncodeTree(same, 1);
    std::vector<uint8_t> sevens(50, 0);
    ASSERT_TRUE(qv_Image_DecodeTree(50, one.data(), one.size(), sevens.data(), sevens.size(), 1));
    EXPECT_EQ(sevens, same);

    const std::vector<uint8_t> predicted = qv_Img_EncodePredictive(values, 100, 1);
    std::fill(out.begin(), out.end(), 0);
    ASSERT_TRUE(qv_Image_DecodePredictive(out.data(), out.size(), predicted.data(), predicted.size(), values.size(), 100, 1));
    EXPECT_EQ(out, values);

    const std::vector<uint8_t> runs = qv_Img_EncodeRuns(values.data(), values.size(), 1);
    std::vector<uint8_t> plane(values.size() * 4, 0);
    EXPECT_EQ(qv_Image_DecodeRunsPlane(plane.size(), runs.size(), plane.data(), runs.data()), values.size());
    for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(plane[i * 4], values[i]) << i;
    // Every cut of the coded streams decodes inside its bytes (exact blocks under ASan).
    for (size_t n = 0; n < tree.size(); n += 13) {
        const std::vector<uint8_t> cut(tree.begin(), tree.begin() + long(n));
        qv_Image_DecodeTree(values.size(), cut.data(), cut.size(), out.data(), out.size(), 1);
    }
    for (size_t n = 0; n < predicted.size(); n += 13) {
        const std::vector<uint8_t> cut(predicted.begin(), predicted.begin() + long(n));
        qv_Image_DecodePredictive(out.data(), out.size(), cut.data(), cut.size(), values.size(), 100, 1);
    }
}

} // namespace
