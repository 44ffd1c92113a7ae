/*
 * Checks RC4 against known triples of key, plain text and cipher text, in several call forms: into
 * a second buffer, in place, through a pointer to the output pointer, and as a running state. RC4
 * XORs the data with a keystream made from the key. The offset argument selects where in the
 * keystream the work begins. The forms differ in whether the offset also moves the data pointer,
 * so mixing them up would process the wrong bytes.
 */
#include "engine/system/Cipher.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bytes of the text without its terminating zero, which is not part of the vectors.
std::vector<uint8_t> bytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }

// Published RC4 vectors.
struct Vector {
    const char* key;
    const char* plain;
    std::vector<uint8_t> cipher;
};

const Vector kVectors[] = {
    {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
    {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
    {"Secret", "Attack at dawn", {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
};

TEST(Cipher, PublishedVectorsThroughEveryForm)
{
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        const size_t keyLength = std::strlen(v.key);
        const std::vector<uint8_t> plain = bytes(v.plain);

        std::vector<uint8_t> out(plain.size());
        ASSERT_EQ(qv_Cipher_RC4(v.key, keyLength, plain.data(), out.data(), 0, plain.size()), 0);
        EXPECT_EQ(out, v.cipher);

        std::vector<uint8_t> inPlace = plain;
        ASSERT_EQ(qv_Cipher_RC4(v.key, keyLength, inPlace.data(), 0, inPlace.size()), 0);
        EXPECT_EQ(inPlace, v.cipher);
        // The same operation deciphers.
        ASSERT_EQ(qv_Cipher_RC4(v.key, keyLength, inPlace.data(), 0, inPlace.size()), 0);
        EXPECT_EQ(inPlace, plain);

        std::vector<uint8_t> held(plain.size());
        uint8_t* holder = held.data();
        size_t written = 99;
        // This form is given the cipher text, so the result has to be the plain text; it also
        // reports how many bytes it wrote.
        ASSERT_EQ(qv_Cipher_RC4(&holder, v.key, keyLength, v.cipher.data(), 0, v.cipher.size(), &written), 0);
        EXPECT_EQ(held, plain);
        EXPECT_EQ(written, plain.size());
    }
}

TEST(Cipher, OffsetsPickUpTheStreamPosition)
{
    const std::vector<uint8_t> plain = bytes("Plaintext");
    const std::vector<uint8_t> expected = {0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};

    std::vector<uint8_t> out(7);
    // This form uses the input pointer as it is, so the caller moves it by 2 and passes the same 2
    // as the keystream position. The result equals the known cipher text from its third byte on.
    ASSERT_EQ(qv_Cipher_RC4("Key", 3, plain.data() + 2, out.data(), 2, 7), 0);
    EXPECT_EQ(out, expected);

    // In place over the whole stream: only bytes from the offset change.
    std::vector<uint8_t> stream = plain;
    // The in-place form takes the start of the whole stream and applies the offset to the data
    // too. The length counts from the offset, so 2 + 7 covers all 9 bytes.
    ASSERT_EQ(qv_Cipher_RC4("Key", 3, stream.data(), 2, 7), 0);
    EXPECT_EQ(stream[0], 'P');
    EXPECT_EQ(stream[1], 'l');
    EXPECT_EQ(std::vector<uint8_t>(stream.begin() + 2, stream.end()), expected);

    // The script reader's way: one byte per call at its absolute offset.
    const uint8_t cipher[] = {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3};
    std::string text;
    for (size_t at = 0; at < sizeof cipher; ++at) {
        uint8_t byte = 0;
        uint8_t* holder = &byte;
        // The input is read at the absolute offset, but the output goes to the front of the
        // holder's buffer, so one byte is room enough. No state is kept between calls, so each
        // must reach its own keystream position from the key.
        ASSERT_EQ(qv_Cipher_RC4(&holder, "Key", 3, cipher, at, 1, nullptr), 0);
        text.push_back(char(byte));
    }
    EXPECT_EQ(text, "Plaintext");

    // A running keystream gives the same bytes without the schedule per byte.
    qvRC4 state;
    ASSERT_EQ(qv_RC4_Init(state, "Key", 3), 0);
    qv_RC4_Skip(state, 2);
    std::vector<uint8_t> running(7);
    // The state moves on by the 4 bytes of the first call, so the second continues where it ended.
    // The order of the calls matters.
    qv_RC4_Apply(state, plain.data() + 2, running.data(), 4);
    qv_RC4_Apply(state, plain.data() + 6, running.data() + 4, 3);
    EXPECT_EQ(running, expected);
}

// Passes a null key, an empty key, a null input and a null output in turn.
TEST(Cipher, BadArgumentsFailWithoutTouchingData)
{
    uint8_t data[4] = {1, 2, 3, 4};
    uint8_t out[4] = {9, 9, 9, 9};
    uint8_t* holder = out;
    EXPECT_EQ(qv_Cipher_RC4(nullptr, 3, data, out, 0, 4), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Cipher_RC4("Key", 0, data, out, 0, 4), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Cipher_RC4("Key", 3, nullptr, out, 0, 4), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Cipher_RC4("Key", 3, data, nullptr, 0, 4), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Cipher_RC4("Key", 3, nullptr, 0, 4), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_Cipher_RC4(nullptr, "Key", 3, data, 0, 4, nullptr), QV_ERR_INVALID_PARAM);
    size_t written = 5;
    // The count is set to 0 on failure, so the 5 from before cannot pass for written output.
    EXPECT_EQ(qv_Cipher_RC4(&holder, "", 0, data, 0, 4, &written), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(data[0], 1);
    // Nothing to do is no error.
    EXPECT_EQ(qv_Cipher_RC4("Key", 3, nullptr, nullptr, 0, 0), 0);
}

} // namespace
