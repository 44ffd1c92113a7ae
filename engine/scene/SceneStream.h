// Byte streams of scene records. qvSceneStream is the reading cursor that the save-tag readers
// advance: every read is checked against the bytes left, and a short stream marks itself failed
// and reads zeros from then on, so a truncated scene file gives an error, never a read past its
// end. qvSceneWriter collects a record's bytes and counts them, little-endian field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 32-bit word whose little-endian bytes spell a four-character save tag in reading order.
constexpr uint32_t qv_SaveTag(const char (&tag)[5])
{
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}
// The tag's four characters (non-printable bytes as '?'), for log lines.
std::string qv_SaveTagText(uint32_t tag);

struct qvSceneStream {
    const uint8_t* cursor = nullptr;
    const uint8_t* end = nullptr;
    bool failed = false; // a read ran past the end

    qvSceneStream() = default;
    qvSceneStream(const void* data, size_t size)
        : cursor(static_cast<const uint8_t*>(data)), end(static_cast<const uint8_t*>(data) + size)
    {
    }
    size_t Left() const { return failed ? 0 : size_t(end - cursor); }
    // Copies size bytes out; false (zeros written, stream failed) when fewer are left.
    bool ReadBytes(void* out, size_t size);
    bool Skip(size_t size);
    uint32_t ReadU32();
    int32_t ReadI32() { return int32_t(ReadU32()); }
    uint16_t ReadU16();
    uint8_t ReadU8();
    float ReadFloat();
    // Whether count records of size bytes are left (the product checked for overflow); a count
    // that does not fit fails the stream, so a length read from a file never sizes an array
    // beyond the file.
    bool Fits(uint64_t count, uint64_t size);
    // A name stored as a length word, its bytes and zero padding to four; false (stream failed)
    // for a length past the end or above maxLength.
    bool ReadName(std::string& out, uint32_t maxLength);
};

struct qvSceneWriter {
    std::vector<uint8_t> bytes;
    uint32_t byteCount = 0; // every write adds its size

    void WriteBytes(const void* data, size_t size);
    void WriteU32(uint32_t value);
    void WriteU16(uint16_t value);
    void WriteFloat(float value);
    void WriteName(const char* name);             // length word, bytes, zero padding to four
    void PutU32At(size_t offset, uint32_t value); // overwrites an earlier word
    void Pad4();                                  // zero bytes up to the next multiple of four of the count
};
