/*
 * Reduces a frame's 2-D queue to one 64-bit hash and decides from successive hashes whether the
 * last picture can be shown again. SignGlyphRun chains text runs into a running value, which
 * reaches SignQueue as its extra value; the resulting signature then goes to FrameReuse::Next.
 * Next compares it with the one from the call before, so it must see each frame once and in order.
 */
#include "game/frontend/FrameReuse.h"

#include "engine/render/Draw2D.h"
#include "engine/render/TextPlace.h"

#include <cstring>

namespace {

// FNV-1a over the bytes of each value, in order.
class Hash {
public:
    // Hashes the raw bytes, so pass single fields, not structs whose padding could differ between
    // equal values. A pointer counts by its address, not by what it points to.
    template <class T>
    void Add(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) m_h = (m_h ^ b) * 1099511628211ull;
    }
    template <class T, size_t N>
    void AddAll(const T (&values)[N])
    {
        for (const T& v : values) Add(v);
    }
    uint64_t Value() const { return m_h; }

private:
    uint64_t m_h = 1469598103934665603ull;
};

} // namespace

FrameSignature SignQueue(const qvDraw2DItem* head, const std::vector<qvDraw2DVertex>& vertices, uint64_t extra)
{
    Hash h;
    h.Add(extra);
    FrameSignature out;
    out.keepable = true;
    bool inTarget = false;
    for (const qvDraw2DItem* item = head; item; item = item->next) {
        const int kind = item->kind;
        // Stopping here leaves a partial hash, which does no harm because Next never matches an
        // unkeepable frame.
        if (kind == QV_DRAW2D_LUMP || kind == QV_DRAW2D_MESH || kind == QV_DRAW2D_SPRITES) {
            out.keepable = false;
            break;
        }
        if (kind == QV_DRAW2D_TARGET) {
            // What draws into a picture (the switches too) is that picture's version.
            inTarget = item->image != nullptr;
            continue;
        }
        if (inTarget) continue;
        h.Add(kind);
        h.Add(item->image);
        h.Add(item->image2);
        h.Add(item->blendMode);
        h.Add(item->translucent);
        h.Add(item->front);
        h.Add(item->addressU);
        h.Add(item->addressV);
        h.Add(item->colourWrite);
        h.Add(item->filter);
        h.Add(item->program);
        h.Add(item->viewport);
        h.AddAll(item->x);
        h.AddAll(item->y);
        h.AddAll(item->u0);
        h.AddAll(item->v0);
        h.AddAll(item->u1);
        h.AddAll(item->v1);
        h.AddAll(item->colour);
        h.Add(item->count);
        h.Add(item->primitives);
        h.Add(item->clear);
        h.Add(item->copy);
        if (kind == QV_DRAW2D_VERTICES) {
            // Guards the indexing below. With 6 vertices, first 4 and count 3 reach 7, so the
            // frame is unkeepable; adding as size_t keeps the sum from overflowing int.
            if (item->first < 0 || item->count < 0 || size_t(item->first) + size_t(item->count) > vertices.size()) {
                out.keepable = false;
                break;
            }
            for (int i = item->first; i < item->first + item->count; ++i) {
                const qvDraw2DVertex& v = vertices[size_t(i)];
                h.Add(v.x), h.Add(v.y), h.Add(v.z), h.Add(v.colour), h.Add(v.u), h.Add(v.v);
            }
        }
    }
    out.value = h.Value();
    return out;
}

// The earlier signature is hashed first, so the order of the runs matters. With null vertices the
// count still joins in, but no vertex is read.
uint64_t SignGlyphRun(uint64_t signature, const void* page, int blend, const qvGlyphVertex* vertices, size_t count)
{
    Hash h;
    h.Add(signature);
    h.Add(page);
    h.Add(blend);
    h.Add(count);
    for (size_t i = 0; vertices && i < count; ++i) {
        const qvGlyphVertex& v = vertices[i];
        h.Add(v.x), h.Add(v.y), h.Add(v.z), h.Add(v.colour), h.Add(v.u), h.Add(v.v);
    }
    return h.Value();
}

// For an unchanging keepable frame the first call returns false, the next 30 return true, and the
// 32nd returns false and restarts the count. An unkeepable frame clears m_valid, so the frame
// after it is drawn as well.
bool FrameReuse::Next(const FrameSignature& frame)
{
    const bool same = frame.keepable && m_valid && frame.value == m_last && m_inARow < MAX_IN_A_ROW;
    m_last = frame.value;
    m_valid = frame.keepable;
    if (same) {
        ++m_inARow;
        ++m_kept;
    } else {
        m_inARow = 0;
    }
    return same;
}
