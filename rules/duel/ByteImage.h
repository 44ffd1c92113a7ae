// Little-endian byte images of the duel's fixed-layout records (undo streams, saved set-up
// records, deck blocks, save images): a writer that places fields at stated offsets and a reader
// that checks every field against what remains. Neither ever reads or writes outside its bytes: a
// reader that runs short stays failed and answers 0 from then on, so a caller checks Ok() once
// after reading a group of fields.
#pragma once

#include "engine/system/Utf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VOR {

inline void qv_Bytes_Put32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t qv_Bytes_Get32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

class CByteReader {
public:
    CByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

    bool Ok() const { return m_ok; }
    size_t Offset() const { return m_offset; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_offset; }
    // Moves to an absolute offset; beyond the end fails the reader.
    bool Seek(size_t offset)
    {
        if (!m_ok || offset > m_size) return fail();
        m_offset = offset;
        return true;
    }
    bool Skip(size_t count) { return count <= Remaining() ? Seek(m_offset + count) : fail(); }
    uint32_t U32()
    {
        if (!m_ok || Remaining() < 4) return fail(), 0;
        const uint32_t value = qv_Bytes_Get32(m_data + m_offset);
        m_offset += 4;
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint8_t U8()
    {
        if (!m_ok || Remaining() < 1) return fail(), 0;
        return m_data[m_offset++];
    }
    bool Bytes(void* out, size_t count)
    {
        if (!m_ok || Remaining() < count) return fail();
        std::memcpy(out, m_data + m_offset, count);
        m_offset += count;
        return true;
    }
    // A zero-terminated UTF-16LE field of a fixed byte size (the terminator may be missing: the
    // field's end ends the text).
    std::wstring Utf16(size_t fieldBytes)
    {
        if (!m_ok || Remaining() < fieldBytes) return fail(), std::wstring();
        size_t units = 0;
        while ((units + 1) * 2 <= fieldBytes && (m_data[m_offset + units * 2] | m_data[m_offset + units * 2 + 1]) != 0)
            ++units;
        std::wstring text = qv_Utf16LEToWStr(m_data + m_offset, units * 2);
        m_offset += fieldBytes;
        return text;
    }
    const uint8_t* Here() const { return m_data + m_offset; }

private:
    bool fail()
    {
        m_ok = false;
        return false;
    }
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    bool m_ok = true;
};

class CByteWriter {
public:
    explicit CByteWriter(std::vector<uint8_t>& out) : m_out(out) {}
    size_t Offset() const { return m_out.size(); }
    void U32(uint32_t value)
    {
        const size_t at = m_out.size();
        m_out.resize(at + 4);
        qv_Bytes_Put32(m_out.data() + at, value);
    }
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void U8(uint8_t value) { m_out.push_back(value); }
    void Bytes(const void* data, size_t count)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), bytes, bytes + count);
    }
    void Zeros(size_t count) { m_out.resize(m_out.size() + count, 0); }
    // Text as UTF-16LE in a fixed field, cut (never inside a surrogate pair) to leave room for
    // the terminator, zero-filled.
    void Utf16(const std::wstring& text, size_t fieldBytes)
    {
        std::vector<uint8_t> units;
        qv_WStrToUtf16LE(text, units);
        size_t keep = std::min(units.size(), fieldBytes >= 2 ? fieldBytes - 2 : 0) & ~size_t{1};
        if (keep >= 2) {
            const uint16_t last = static_cast<uint16_t>(units[keep - 2] | (units[keep - 1] << 8));
            if (last >= 0xD800 && last <= 0xDBFF) keep -= 2;
        }
        const size_t at = m_out.size();
        m_out.resize(at + fieldBytes, 0);
        if (keep != 0) std::memcpy(m_out.data() + at, units.data(), keep);
    }
    void Put32At(size_t offset, uint32_t value)
    {
        if (offset + 4 <= m_out.size()) qv_Bytes_Put32(m_out.data() + offset, value);
    }

private:
    std::vector<uint8_t>& m_out;
};

} // namespace VOR
