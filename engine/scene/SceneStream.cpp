#include "engine/scene/SceneStream.h"

#include <cstring>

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
        std::memset(out, 0, size);
        failed = true;
        cursor = end;
        return false;
    }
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

void qvSceneWriter::WriteFloat(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    WriteU32(word);
}

void qvSceneWriter::Pad4()
{
    static const uint8_t zeros[4] = {};
    if (byteCount % 4) WriteBytes(zeros, 4 - byteCount % 4);
}
