/*
 * Checks the bit packer, which writes and reads fields of 0 to 32 bits at any bit of a byte
 * buffer. A call takes a byte pointer and a bit position from 0 to 7, updates the position through
 * its reference and returns the pointer for the next call, so the two must be carried on together.
 * The calls for single bits, bytes and byte runs share the same lowest-bit-first order. No widths
 * are stored, so a reader has to repeat the writer's widths in the same order.
 */
#include "engine/system/BitPack.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(BitPack, LeastSignificantBitFirstFromBitZero)
{
    uint8_t buffer[4];
    // Start from all ones, so that bits cleared by the writer can be told from bytes it has not
    // reached.
    std::memset(buffer, 0xFF, sizeof buffer);
    int position = 0;
    uint8_t* p = qv_BitPack_Write(buffer, 3, 0b101, position);
    EXPECT_EQ(p, buffer);
    EXPECT_EQ(position, 3);
    // Bits above the position are cleared before the new bits go in.
    EXPECT_EQ(buffer[0], 0b00000101);
    // Seven ones from bit 3: five fill the rest of the first byte and two go into the second. 3 +
    // 7 = 10 bits, which is one byte and position 2.
    p = qv_BitPack_Write(p, 7, 0x7F, position);
    EXPECT_EQ(p, buffer + 1);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(buffer[0], 0b11111101);
    EXPECT_EQ(buffer[1], 0b00000011);
    EXPECT_EQ(buffer[2], 0xFF); // not touched yet
    // Exactly filling a byte wraps the position and moves to the next byte.
    p = qv_BitPack_Write(p, 6, 0, position);
    EXPECT_EQ(p, buffer + 2);
    EXPECT_EQ(position, 0);
}

// Puts a field of each width between two others at each start position, so that damage to a
// neighbour is seen as well as a wrong value.
TEST(BitPack, EveryWidthAtEveryPositionRoundTrips)
{
    const int widths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32};
    const uint32_t patterns[] = {0xFFFFFFFFu, 0xA5C3E10Fu, 0x80000001u, 0u};
    for (int start = 0; start < 8; ++start) {
        for (int n : widths) {
            for (uint32_t value : patterns) {
                SCOPED_TRACE(testing::Message() << "start " << start << " n " << n << " value " << value);
                // The longest case needs 7 + 32 + 5 = 44 bits, which fits in these 8 bytes.
                uint8_t buffer[8];
                std::memset(buffer, 0x5A, sizeof buffer);
                // Bits before the start belong to an earlier field and must survive.
                int position = 0;
                uint8_t* p = qv_BitPack_Write(buffer, start, 0x55, position);
                p = qv_BitPack_Write(p, n, value, position);
                p = qv_BitPack_Write(p, 5, 0b10011, position); // a field after it
                // Shifting a 32-bit value by 32 is undefined, so the full width gets its mask
                // separately.
                const uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1);

                int readPosition = 0;
                uint32_t before = 0, got = 0xDEADBEEF, after = 0;
                const uint8_t* q = qv_BitPack_Read(buffer, before, readPosition, start);
                q = qv_BitPack_Read(q, got, readPosition, n);
                q = qv_BitPack_Read(q, after, readPosition, 5);
                EXPECT_EQ(before, 0x55u & ((1u << start) - 1));
                EXPECT_EQ(got, value & mask);
                EXPECT_EQ(after, 0b10011u);
                EXPECT_EQ(q, p);
                EXPECT_EQ(readPosition, position);
                // Pointer and position together give the number of bits used. Start 3 and width 17
                // make 25 bits, so q is 3 bytes on with position 1.
                EXPECT_EQ((q - buffer) * 8 + readPosition, start + n + 5);
            }
        }
    }
}

TEST(BitPack, BitsBytesAndRunsShareTheBitOrder)
{
    uint8_t buffer[16] = {};
    int position = 0;
    uint8_t* p = qv_BitPack_WriteBit(buffer, true, position);
    p = qv_BitPack_WriteByte(p, 0xC5, position);
    const uint8_t run[] = {1, 2, 3, 0xFE};
    p = qv_BitPack_CopyBytes(p, run, sizeof run, position);
    p = qv_BitPack_WriteBit(p, false, position);
    p = qv_BitPack_WriteBit(p, true, position);
    // 43 bits in all, which leaves p 5 bytes on and the position at 3.
    EXPECT_EQ((p - buffer) * 8 + position, 1 + 8 + 32 + 2);
    // The byte after the first bit: 0xC5 shifted up by one.
    EXPECT_EQ(buffer[0], uint8_t(0x01 | (0xC5 << 1)));

    int readPosition = 0;
    bool bit = false;
    uint8_t byte = 0;
    uint8_t back[4] = {};
    const uint8_t* q = qv_BitPack_ReadBit(buffer, bit, readPosition);
    EXPECT_TRUE(bit);
    q = qv_BitPack_ReadByte(q, byte, readPosition);
    EXPECT_EQ(byte, 0xC5);
    q = qv_BitPack_ReadBytes(q, back, sizeof back, readPosition);
    EXPECT_EQ(std::memcmp(back, run, sizeof run), 0);
    q = qv_BitPack_ReadBit(q, bit, readPosition);
    EXPECT_FALSE(bit);
    q = qv_BitPack_ReadBit(q, bit, readPosition);
    EXPECT_TRUE(bit);
    EXPECT_EQ(q, p);
}

// A refused call returns the pointer it was given, leaves the position, the output and the buffer
// as they were, and reports through the last error. A caller that chains calls therefore has to
// check that error, as the returned pointer looks normal.
TEST(BitPack, BadArgumentsChangeNothing)
{
    struct Case {
        int n, position, error;
        bool nullData;
    };
    const Case cases[] = {
        {33, 0, QV_ERR_PARAMETER_RANGE, false},
        {-1, 0, QV_ERR_PARAMETER_RANGE, false},
        {8, 8, QV_ERR_PARAMETER_RANGE, false},
        {8, -1, QV_ERR_PARAMETER_RANGE, false},
        {8, 0, QV_ERR_INVALID_PARAM, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " position " << c.position);
        uint8_t buffer[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        uint8_t* data = c.nullData ? nullptr : buffer;
        int position = c.position;
        qv_SetLastError(0);
        EXPECT_EQ(qv_BitPack_Write(data, c.n, 0xFFFFFFFFu, position), data);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(qv_GetLastError(), c.error);
        uint32_t out = 7;
        // Clear the code left by the write, so that the read has to set it again itself.
        qv_SetLastError(0);
        EXPECT_EQ(qv_BitPack_Read(data, out, position, c.n), data);
        EXPECT_EQ(out, 7u);
        EXPECT_EQ(qv_GetLastError(), c.error);
        EXPECT_EQ(buffer[0], 0x11);
    }
    int position = 0;
    uint8_t buffer[2] = {};
    // A null run of bytes also gives the pointer back unmoved.
    EXPECT_EQ(qv_BitPack_CopyBytes(buffer, nullptr, 2, position), buffer);
    EXPECT_EQ(qv_BitPack_ReadBytes(buffer, nullptr, 2, position), buffer);
}

} // namespace
