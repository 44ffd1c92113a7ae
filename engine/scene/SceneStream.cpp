/*
 * Moves little-endian scene fields between byte buffers and values. The fixed-size reads go
 * through ReadBytes and ignore its answer, so a caller can read a batch of fields and test failed
 * once at the end. Every append goes through WriteBytes, which keeps byteCount in step; PutU32At
 * alone changes bytes already written.
 */
#include "engine/scene/SceneStream.h"

#include <cstring>

// The lowest byte comes first: 0x44434241 gives "ABCD".
std::string qv_SaveTagText(uint32_t tag)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char((tag >> (8 * i)) & 0xFF);
        if (c >= 0x20 && c < 0x7F) text[size_t(i)] = c;
    }
    return text;
}

bool qvSceneStream::ReadBytes(void* out, size_t size)
{
    if (size > Left()) {
        // Zeroed because ReadU32 and ReadU16 return their local buffer whether or not the read
        // succeeded.
        std::memset(out, 0, size);
        failed = true;
        cursor = end;
        return false;
    }
    // A default stream has a null cursor, which memcpy must not be given even for zero bytes.
    if (size) std::memcpy(out, cursor, size);
    cursor += size;
    return true;
}

bool qvSceneStream::Skip(size_t size)
{
    if (size > Left()) {
        failed = true;
        cursor = end;
        return false;
    }
    cursor += size;
    return true;
}

uint32_t qvSceneStream::ReadU32()
{
    uint8_t b[4];
    ReadBytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t qvSceneStream::ReadU16()
{
    uint8_t b[2];
    ReadBytes(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint8_t qvSceneStream::ReadU8()
{
    uint8_t b = 0;
    ReadBytes(&b, 1);
    return b;
}

bool qvSceneStream::Fits(uint64_t count, uint64_t size)
{
    if (size && count > UINT64_MAX / size) count = UINT64_MAX / size + 1;
    // Dividing avoids a product that could overflow: with 10 bytes left and size 4, 2 records fit
    // and 3 do not. The cursor stays put on success.
    if (failed || (size && count > Left() / size)) {
        failed = true;
        cursor = end;
        return false;
    }
    return true;
}

bool qvSceneStream::ReadName(std::string& out, uint32_t maxLength)
{
    out.clear();
    const uint32_t length = ReadU32();
    // Checked before the assign, so a damaged length never sizes the string.
    if (failed || length > maxLength || length > Left()) {
        failed = true;
        cursor = end;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(cursor), length);
    cursor += length;
    // Length 5 skips 3 bytes, length 8 none. If the padding is cut off the answer is false
    // although out already holds the name.
    return Skip((4 - length % 4) % 4);
}

float qvSceneStream::ReadFloat()
{
    const uint32_t word = ReadU32();
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

void qvSceneWriter::WriteBytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    byteCount += uint32_t(size);
}

void qvSceneWriter::WriteU32(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    WriteBytes(b, 4);
}

void qvSceneWriter::WriteU16(uint16_t value)
{
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    WriteBytes(b, 2);
}

void qvSceneWriter::WriteName(const char* name)
{
    static const uint8_t zeros[4] = {};
    // A null name is written like an empty one: a zero length word alone.
    const uint32_t length = name ? uint32_t(std::strlen(name)) : 0;
    WriteU32(length);
    WriteBytes(name ? name : "", length);
    WriteBytes(zeros, (4 - length % 4) % 4);
}

void qvSceneWriter::PutU32At(size_t offset, uint32_t value)
{
    // A word that would not lie wholly inside the written bytes is ignored; the buffer never grows
    // here.
    if (offset + 4 > bytes.size()) return;
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

void qvSceneWriter::WriteFloat(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    WriteU32(word);
}

void qvSceneWriter::Pad4()
{
    static const uint8_t zeros[4] = {};
    // Counts from the start of the record, unlike WriteName, which pads by the name's own length:
    // a count of 10 adds 2 bytes.
    if (byteCount % 4) WriteBytes(zeros, 4 - byteCount % 4);
}
