/*
 * Checks raw deflate, the zlib-format stream and the step-by-step qvDataStream reader. Two
 * generators supply repeatable input, one that packs well and one that hardly packs at all. The
 * raw and zlib functions are told the unpacked size and must refuse any stream that doesn't match
 * it exactly. The data stream tests skip part of the output, take the rest as one block, and tell
 * a normal end from a failure by the failed flag.
 */
#include "engine/data/Zip.h"

#include "engine/system/Memory.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Steps through the alphabet by 31 % 26 = 5 letters, with one more letter of shift every 100
// bytes: 'a' at 0, 'f' at 1, 'h' at 100. The repeats give deflate something to find.
std::vector<uint8_t> Text(size_t size)
{
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t('a' + (i * 31 + i / 100) % 26);
    return out;
}

// A linear congruential generator with a fixed seed, so each run gets the same bytes. The shift
// takes bits 16 to 23, because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Noise(size_t size)
{
    std::vector<uint8_t> out(size);
    uint32_t x = 12345;
    for (auto& b : out) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    return out;
}

TEST(ZipRaw, RoundTripsEverySizeAndKind)
{
    // Size 0 matters because data() of an empty vector may be null, and both directions must still
    // succeed.
    for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(70000), size_t(3u << 20)}) {
        for (bool noisy : {false, true}) {
            const std::vector<uint8_t> data = noisy ? Noise(size) : Text(size);
            std::vector<uint8_t> packed;
            ASSERT_TRUE(qv_Zip_DeflateRaw(data.data(), data.size(), 6, packed));
            std::vector<uint8_t> back(size);
            std::string error;
            EXPECT_TRUE(qv_Zip_InflateRaw(packed.data(), packed.size(), back.data(), back.size(), &error))
                << size << " " << error;
            EXPECT_EQ(back, data) << size;
        }
    }
}

// A raw stream is read exactly to the stated size: every other outcome is refused, and
// nothing is written past the stated size.
TEST(ZipRaw, RefusesEveryMismatchWithTheStatedSize)
{
    const std::vector<uint8_t> data = Text(50000);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(qv_Zip_DeflateRaw(data.data(), data.size(), 9, packed));
    std::vector<uint8_t> corrupt = packed;
    // Bit 0 of a deflate block is the final flag and bits 1 and 2 are the type, so 0x06 sets both
    // type bits and leaves the flag as it was.
    corrupt[0] |= 0x06; // block type 3 does not exist
    std::vector<uint8_t> trailing = packed;
    trailing.push_back(0);
    // input and output are the sizes passed to the inflater, which may differ from the real ones;
    // reason is a part of the expected error text.
    struct Case {
        const char* what;
        const std::vector<uint8_t>* stream;
        size_t input, output;
        const char* reason;
    } cases[] = {
        {"stated size too small", &packed, packed.size(), 49999, "more bytes than stated"},
        {"stated size far too small", &packed, packed.size(), 10, "more bytes than stated"},
        {"stated size too large", &packed, packed.size(), 50001, "fewer bytes than stated"},
        {"stream cut short", &packed, packed.size() / 2, 50000, "cut short"},
        {"no stream at all", &packed, 0, 50000, "cut short"},
        {"corrupt block", &corrupt, corrupt.size(), 50000, "corrupt"},
        {"bytes after the end", &trailing, trailing.size(), 50000, "follows the end"},
    };
    for (const Case& c : cases) {
        // Sixteen guard bytes follow the stated output: with a size of 10, bytes 10 to 25 must
        // still be 0xEE afterwards.
        std::vector<uint8_t> out(c.output + 16, 0xEE);
        std::string error;
        EXPECT_FALSE(qv_Zip_InflateRaw(c.stream->data(), c.input, out.data(), c.output, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        for (size_t i = c.output; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.what << " wrote past the end";
    }
}

// A tiny stream that inflates to a gigabyte stops at the stated size.
TEST(ZipRaw, DeflateBombStopsAtTheStatedSize)
{
    // 64 MiB of zeros pack to well under 100000 bytes, since deflate shrinks at most about 1032 to
    // 1. The output buffer below holds only 4096 bytes.
    std::vector<uint8_t> zeros(64u << 20);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(qv_Zip_DeflateRaw(zeros.data(), zeros.size(), 9, packed));
    ASSERT_LT(packed.size(), 100000u);
    std::vector<uint8_t> out(4096);
    std::string error;
    EXPECT_FALSE(qv_Zip_InflateRaw(packed.data(), packed.size(), out.data(), out.size(), &error));
    EXPECT_NE(error.find("more bytes than stated"), std::string::npos);
}

TEST(ZipStream, UsesTheZlibFormatAndRestoresExactly)
{
    const std::vector<uint8_t> data = Text(20000);
    qvZipStream* stream = qv_Zip_CreateStream(uint32_t(data.size()), data.data());
    ASSERT_NE(stream, nullptr);
    ASSERT_GT(stream->length, 2u);
    // The first two bytes of a zlib stream, read as a big-endian number, are a multiple of 31: 78
    // 9C is 30876 = 31 * 996.
    EXPECT_EQ((stream->data[0] << 8 | stream->data[1]) % 31, 0) << "zlib header check";
    // zlib's own uncompress reads it, so the far end needs nothing of ours.
    std::vector<uint8_t> viaZlib(data.size());
    uLongf length = uLongf(viaZlib.size());
    ASSERT_EQ(uncompress(viaZlib.data(), &length, stream->data, stream->length), Z_OK);
    EXPECT_EQ(viaZlib, data);

    std::vector<uint8_t> back(data.size());
    EXPECT_TRUE(qv_Zip_Inflate(stream->length, stream->data, back.data(), uint32_t(back.size())));
    EXPECT_EQ(back, data);
    // The stated size must match in both directions: one byte less and one byte more are both
    // refused.
    EXPECT_FALSE(qv_Zip_Inflate(stream->length, stream->data, back.data(), uint32_t(back.size() - 1)));
    std::vector<uint8_t> bigger(data.size() + 1);
    EXPECT_FALSE(qv_Zip_Inflate(stream->length, stream->data, bigger.data(), uint32_t(bigger.size())));
    // The flip leaves the compressed data intact, so only the checksum comparison can notice it.
    // It comes last because the stream is unusable from here on.
    stream->data[stream->length - 1] ^= 1; // the Adler-32 check value
    EXPECT_FALSE(qv_Zip_Inflate(stream->length, stream->data, back.data(), uint32_t(back.size())));
    qv_Zip_FreeStream(stream);

    // Empty input from a null pointer still gives a real stream, which unpacks to zero bytes.
    qvZipStream* empty = qv_Zip_CreateStream(0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(qv_Zip_Inflate(empty->length, empty->data, nullptr, 0));
    qv_Zip_FreeStream(empty);
}

class DataStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = Text(200000);
        ASSERT_TRUE(qv_Zip_DeflateRaw(data.data(), data.size(), 6, packed));
    }
    void TearDown() override { qv_DataStream_Free(&stream); }

    std::vector<uint8_t> data, packed;
    qvDataStream stream;
};

TEST_F(DataStreamTest, SkipsThenRefillsTheRest)
{
    qv_DataStream_Init(&stream, packed.data(), packed.size(), data.size());
    EXPECT_EQ(qv_DataStream_InflateAll(100001, &stream), 100001u); // more than one scratch buffer
    // Refill hands over everything not yet skipped, here 200000 - 100001 = 99999 bytes, in a newly
    // allocated block.
    uint8_t* rest = qv_DataStream_Refill(&stream);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(std::memcmp(rest, data.data() + 100001, data.size() - 100001), 0);
    EXPECT_EQ(qv_Mem_BlockSize(rest) >= data.size() - 100001, true);
    EXPECT_EQ(qv_DataStream_Refill(&stream), nullptr) << "nothing is left";
    EXPECT_EQ(qv_DataStream_InflateAll(10, &stream), 0u);
    // Reaching the end also makes Refill return null, so only the failed flag separates it from an
    // error.
    EXPECT_FALSE(stream.failed);
}

TEST_F(DataStreamTest, SkippingNeverPassesTheExpectedSize)
{
    // The stream holds 200000 bytes but 1000 are announced, and the announced size wins: a request
    // for 5000 skips 1000 and leaves nothing to refill.
    qv_DataStream_Init(&stream, packed.data(), packed.size(), 1000);
    EXPECT_EQ(qv_DataStream_InflateAll(5000, &stream), 1000u);
    EXPECT_EQ(qv_DataStream_Refill(&stream), nullptr);
}

TEST_F(DataStreamTest, StopsAtAnInflateError)
{
    // The input is damaged a third of the way in and also cut to half, so the stream still can't
    // end properly if the changed bits happen to decode.
    packed[packed.size() / 3] ^= 0xFF;
    packed[packed.size() / 3 + 1] ^= 0xFF;
    qv_DataStream_Init(&stream, packed.data(), packed.size() / 2, data.size());
    const size_t skipped = qv_DataStream_InflateAll(data.size(), &stream);
    EXPECT_LT(skipped, data.size());
    EXPECT_TRUE(stream.failed);
    EXPECT_EQ(qv_DataStream_Refill(&stream), nullptr);
}

TEST_F(DataStreamTest, RefillOfAStreamShorterThanExpectedFails)
{
    // Ten bytes more are announced than the stream holds; Refill then gives null and sets failed,
    // not a partly filled block.
    qv_DataStream_Init(&stream, packed.data(), packed.size(), data.size() + 10);
    EXPECT_EQ(qv_DataStream_Refill(&stream), nullptr);
    EXPECT_TRUE(stream.failed);
}

} // namespace
