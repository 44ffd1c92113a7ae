/*
 * Translates a datagram's messages from the layer's form to the compact wire form and back.
 * qv_Pack_Messages sizes each message, picks a kind byte and appends through a Writer;
 * qv_Pack_Unpack reads the kind through a Reader and rebuilds word, length field, data and
 * trailers. The two mirror each other step for step, so a change of order or encoding on one side
 * needs the same on the other. The delta state lives in one call's locals, so each datagram
 * unpacks on its own.
 */
#include "engine/net/MessagePacking.h"

#include "engine/net/DataDistInternal.h"

#include <cstring>

namespace {

// The word a class's messages usually carry (without the long bit): what the kind byte alone
// stands for.
uint16_t UsualWord(uint16_t classId)
{
    uint16_t word = classId;
    if (const qvDDClassDesc* desc = DDGetClass(classId)) {
        if (desc->flags & DDCLASS_GUARANTEED) word |= QV_MSG_GUARANTEED;
        if (desc->flags & DDCLASS_ORDERED) word |= QV_MSG_ORDERED;
        if (desc->flags & DDCLASS_RELAYABLE) word |= QV_MSG_MODE_SELF;
    }
    return word;
}

constexpr uint16_t kRunReplyWord = uint16_t(QV_CLASS_GUARANTEE_REPLY) | uint16_t(QV_MSG_ORDERED);

bool ModeTrailer(uint16_t word)
{
    const uint16_t mode = word & QV_MSG_MODE_MASK;
    // Words with one of these modes carry one more byte after the 2-byte trailers; both directions
    // ask here, so they agree on where a message ends.
    return mode == 0x1000 || mode == 0x4000 || mode == 0x7000;
}

bool IsReply(const qvDDClassDesc* desc) { return desc && desc->id == QV_CLASS_GUARANTEE_REPLY; }

// The class's registered length as a message's whole length, with the byte after the length
// field zero: what a registered-length kind stands for. 0 when the class has none.
uint32_t RegisteredLength(const qvDDClassDesc* desc)
{
    // 4 is the least that holds word, length byte and zero byte, 255 the most a one-byte length
    // field can say. A real result is never below 4, so 0 can stand for none.
    if (!desc || (desc->flags & DDCLASS_FIXED_LENGTH) || desc->length < 4 || desc->length > 255) return 0;
    return desc->length;
}

class Writer {
public:
    Writer(uint8_t* out, size_t capacity) : m_out(out), m_capacity(capacity) {}
    bool Byte(uint8_t b)
    {
        if (m_at >= m_capacity) return false;
        m_out[m_at++] = b;
        return true;
    }
    bool Bytes(const uint8_t* p, size_t n)
    {
        if (n > m_capacity - m_at) return false;
        if (n) std::memcpy(m_out + m_at, p, n);
        m_at += n;
        return true;
    }
    bool U16(uint16_t v) { return Byte(uint8_t(v)) && Byte(uint8_t(v >> 8)); }
    bool Varint(uint32_t v)
    {
        // Low seven bits first, the top bit set while more follow: 300 becomes 0xAC 0x02.
        while (v >= 0x80) {
            if (!Byte(uint8_t(v | 0x80))) return false;
            v >>= 7;
        }
        return Byte(uint8_t(v));
    }
    // A 16-bit value as the difference from the one before (zig-zag: small steps either way take
    // a byte), or in full when there is none before.
    bool Delta(uint16_t v, bool& have, uint16_t& previous)
    {
        // The subtraction is modulo 65536, so passing the wrap stays cheap: from 65535 to 1 is a
        // step of 2, sent as the single byte 4. One byte covers steps from -64 to 63.
        const bool ok = have ? Varint(ZigZag(uint16_t(v - previous))) : U16(v);
        have = true;
        previous = v;
        return ok;
    }
    // Data with its zero bytes left out: a mask of a bit a byte (bit k of mask byte j: data byte
    // 8j + k is not zero), then the bytes that are not zero, in order.
    bool Sparse(const uint8_t* p, size_t n)
    {
        const size_t maskBytes = (n + 7) / 8;
        if (maskBytes > m_capacity - m_at) return false;
        uint8_t* mask = m_out + m_at;
        // Bits are or-ed in below, so whatever the buffer held must go first. Ten data bytes with
        // only 5 at index 0 and 7 at index 9 give mask 0x01 0x02, then 0x05 0x07: four bytes
        // instead of ten.
        std::memset(mask, 0, maskBytes);
        m_at += maskBytes;
        for (size_t i = 0; i < n; ++i) {
            if (!p[i]) continue;
            mask[i / 8] = uint8_t(mask[i / 8] | (1u << (i % 8)));
            if (!Byte(p[i])) return false;
        }
        return true;
    }
    size_t At() const { return m_at; }

private:
    static uint32_t ZigZag(uint16_t step)
    {
        const int16_t d = int16_t(step);
        // Doubling frees bit 0 for the sign: 3 becomes 6, -3 becomes 5. The outer cast drops the
        // bit shifted past 16, which keeps the result inside the range Reader::Varint accepts.
        return uint16_t((uint16_t(d) << 1) ^ uint16_t(d >> 15));
    }
    uint8_t* m_out;
    size_t m_capacity;
    size_t m_at = 0;
};

class Reader {
public:
    Reader(const uint8_t* in, size_t length) : m_in(in), m_length(length) {}
    bool More() const { return m_at < m_length; }
    bool Byte(uint8_t& b)
    {
        if (m_at >= m_length) return false;
        b = m_in[m_at++];
        return true;
    }
    bool U16(uint16_t& v)
    {
        uint8_t lo = 0, hi = 0;
        if (!Byte(lo) || !Byte(hi)) return false;
        v = uint16_t(lo | (hi << 8));
        return true;
    }
    // At most 3 bytes, at most 16 bits.
    bool Varint(uint32_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 21; shift += 7) {
            uint8_t b = 0;
            if (!Byte(b)) return false;
            v |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v <= 0xFFFF;
        }
        return false;
    }
    bool Delta(uint16_t& v, bool& have, uint16_t& previous)
    {
        if (!have) {
            if (!U16(v)) return false;
        } else {
            uint32_t z = 0;
            if (!Varint(z)) return false;
            // Undoes ZigZag: an odd z flips all bits of z >> 1, so 5 gives 2 inverted, which is -3
            // in 16 bits.
            const uint16_t step = uint16_t((z >> 1) ^ (0u - (z & 1)));
            v = uint16_t(previous + step);
        }
        have = true;
        previous = v;
        return true;
    }
    // The sparse form of n data bytes into out. False when it is cut short, when its mask marks
    // a byte past the n, or when a byte it marks as not zero is zero (one data, one form).
    bool Sparse(uint8_t* out, size_t n)
    {
        const size_t maskBytes = (n + 7) / 8;
        const uint8_t* mask = Take(maskBytes);
        if (!mask) return false;
        if (n % 8 && (mask[maskBytes - 1] >> (n % 8))) return false;
        for (size_t i = 0; i < n; ++i) {
            out[i] = 0;
            if (!(mask[i / 8] & (1u << (i % 8)))) continue;
            if (!Byte(out[i]) || !out[i]) return false;
        }
        return true;
    }
    // Returns a pointer into the input, not a copy; null, with the position kept, when fewer than
    // n bytes are left.
    const uint8_t* Take(size_t n)
    {
        if (n > m_length - m_at) return nullptr;
        const uint8_t* p = m_in + m_at;
        m_at += n;
        return p;
    }

private:
    const uint8_t* m_in;
    size_t m_length;
    size_t m_at = 0;
};

// Grows message by message, so a packing that fails later still leaves its earlier sparse messages
// counted.
qvPackCounts s_counts;

} // namespace

qvPackCounts qv_Pack_Counts() { return s_counts; }
void qv_Pack_ResetCounts() { s_counts = qvPackCounts{}; }

bool qv_Pack_Messages(const uint8_t* messages, size_t length, uint8_t* out, size_t capacity, size_t& written)
{
    written = 0;
    Writer w(out, capacity);
    bool haveId = false, haveOrder = false;
    uint16_t lastId = 0, lastOrder = 0;
    size_t at = 0;
    while (at < length) {
        const uint8_t* m = messages + at;
        uint32_t l = 0;
        const qvDDClassDesc* desc = nullptr;
        const int size = DDMessageSize(m, length - at, l, desc);
        // Zero is refused too, since the loop would then never advance. l is the length without
        // trailers, size the full step to the next message.
        if (size <= 0) return false;
        const uint16_t word = qv_GetU16(m);
        const bool fixed = desc && (desc->flags & DDCLASS_FIXED_LENGTH);
        // For a usual word the long bit follows from the length alone: a 300-byte message with it
        // set packs as usual, while a 40-byte one with it set needs the escape, because unpacking
        // would leave the bit out.
        const uint16_t longBit = !fixed && l > 255 ? QV_MSG_LONG : 0;
        const uint16_t classId = word & QV_MSG_CLASS_MASK;
        const size_t head = fixed ? 2 : (word & QV_MSG_LONG) ? 4
                                                             : 3;
        if (l < head) return false;
        bool ok = true;
        size_t from = head;
        bool sparse = false;
        const bool usual = !(word & QV_MSG_SYMBOLIC) && classId < QV_PACK_REGISTERED_LENGTH && word == (UsualWord(classId) | longBit);
        // Ids 0x7E and 0x7F are left out because their kinds would be 0xFE and 0xFF. The length
        // test must come before m[3] is read, as it ensures 4 bytes. Class 0x12 registered at 36
        // bytes gets kind 0x92 and 32 data bytes in sparse form.
        if (usual && classId < QV_PACK_RUN_REPLY - QV_PACK_REGISTERED_LENGTH && l == RegisteredLength(desc) && m[3] == 0) {
            ok = w.Byte(uint8_t(QV_PACK_REGISTERED_LENGTH + classId));
            from = 4;
            sparse = true;
        } else {
            if (usual) ok = w.Byte(uint8_t(classId));
            else if (IsReply(desc) && word == (kRunReplyWord | longBit)) ok = w.Byte(QV_PACK_RUN_REPLY);
            else ok = w.Byte(QV_PACK_ESCAPE) && w.U16(word);
            if (ok && !fixed) ok = w.Varint(l);
        }
        const size_t dataAt = w.At();
        if (ok) ok = sparse ? w.Sparse(m + from, l - from) : w.Bytes(m + from, l - from);
        if (ok && sparse) {
            ++s_counts.sparseMessages;
            s_counts.sparseDataBytes += l - from;
            s_counts.sparsePackedBytes += w.At() - dataAt;
        }
        const uint8_t* t = m + l;
        if (ok && (word & QV_MSG_GUARANTEED)) {
            ok = w.Delta(qv_GetU16(t), haveId, lastId);
            t += 2;
        }
        if (ok && (word & QV_MSG_ORDERED)) {
            // A reply's second trailer is the mask of its run, no place in a stream.
            ok = IsReply(desc) ? w.U16(qv_GetU16(t)) : w.Delta(qv_GetU16(t), haveOrder, lastOrder);
            t += 2;
        }
        if (ok && ModeTrailer(word)) ok = w.Byte(*t);
        if (!ok) return false;
        at += size_t(size);
    }
    written = w.At();
    return true;
}

bool qv_Pack_Unpack(const uint8_t* packed, size_t length, uint8_t* out, size_t capacity, size_t& written)
{
    written = 0;
    Reader r(packed, length);
    bool haveId = false, haveOrder = false;
    uint16_t lastId = 0, lastOrder = 0;
    size_t o = 0;
    while (r.More()) {
        uint8_t kind = 0;
        if (!r.Byte(kind)) return false;
        uint16_t word = 0;
        const bool escaped = kind == QV_PACK_ESCAPE;
        const bool registered = kind >= QV_PACK_REGISTERED_LENGTH && kind < QV_PACK_RUN_REPLY;
        if (kind < QV_PACK_REGISTERED_LENGTH) word = UsualWord(kind);
        else if (registered) word = UsualWord(uint16_t(kind - QV_PACK_REGISTERED_LENGTH));
        else if (kind == QV_PACK_RUN_REPLY) word = kRunReplyWord;
        else if (!r.U16(word)) return false;
        // The class as the layer will read it from the word.
        uint8_t probe[2];
        qv_PutU16(probe, word);
        const qvDDClassDesc* desc = DDGetMessageClass(probe);
        const bool fixed = desc && (desc->flags & DDCLASS_FIXED_LENGTH);
        uint32_t l = 0;
        if (registered) {
            l = RegisteredLength(desc);
            if (l == 0) return false;
        } else if (fixed) {
            l = desc->length;
        } else {
            if (!r.Varint(l)) return false;
            // The kind byte does not carry the long bit, so the length brings it back. An escaped
            // word comes in full, and one without the bit has a length field that cannot hold more
            // than 255.
            if (!escaped && l > 255) word |= QV_MSG_LONG;
            if (!(word & QV_MSG_LONG) && l > 255) return false;
        }
        const size_t head = fixed ? 2 : (word & QV_MSG_LONG) ? 4
                                                             : 3;
        const size_t from = registered ? 4 : head;
        // Keeps l - from below from wrapping to a huge count.
        if (l < from) return false;
        const size_t trailers = ((word & QV_MSG_GUARANTEED) ? 2 : 0) + ((word & QV_MSG_ORDERED) ? 2 : 0) + (ModeTrailer(word) ? 1 : 0);
        // Room for the whole message is settled here, trailers included, so the writes below go
        // unchecked: 40 bytes with both 2-byte trailers need 44.
        if (o > capacity || size_t(l) + trailers > capacity - o) return false;
        uint8_t* m = out + o;
        qv_PutU16(m, word);
        if (!fixed) {
            if (word & QV_MSG_LONG) qv_PutU16(m + 2, l);
            else m[2] = uint8_t(l);
        }
        if (registered) {
            m[3] = 0;
            if (!r.Sparse(m + from, l - from)) return false;
        } else {
            const uint8_t* data = r.Take(l - from);
            if (!data) return false;
            if (l > from) std::memcpy(m + from, data, l - from);
        }
        uint8_t* t = m + l;
        if (word & QV_MSG_GUARANTEED) {
            uint16_t id = 0;
            if (!r.Delta(id, haveId, lastId)) return false;
            qv_PutU16(t, id);
            t += 2;
        }
        if (word & QV_MSG_ORDERED) {
            uint16_t v = 0;
            // A run's mask must not touch lastOrder, or the next ordered message would be rebuilt
            // from the wrong base.
            if (IsReply(desc) ? !r.U16(v) : !r.Delta(v, haveOrder, lastOrder)) return false;
            qv_PutU16(t, v);
            t += 2;
        }
        if (ModeTrailer(word) && !r.Byte(*t)) return false;
        o += size_t(l) + trailers;
    }
    // Set only once the whole input has been read; after an earlier return out may already hold
    // some messages, but written still says 0.
    written = o;
    return true;
}
