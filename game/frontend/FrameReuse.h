// Whether the front end's frame may show the picture the last frame drew: the 2-D queue's items
// (everything the menus and the backdrop queued) reduced to a signature, and a rule over the
// signatures of successive frames. A software renderer spends most of an idle menu's frame
// drawing the same pixels again; a frame whose queue matches the last one's is shown from the
// kept picture instead.
//
// What a caller must know:
// - The signature covers each item's kind, pictures, state, corners, texture coordinates,
//   colours and vertex-list vertices. Items drawing into a target picture, and the switches
//   into it and back, count as that picture's version (given by the caller). Glyph runs (vertex-
//   buffer blocks) cannot be read back: SignGlyphRun signs each on its way to the queue, and the
//   caller gives their signature as the extra value.
// - Lumps, meshes and sprite batches (particles, models) make a frame unkeepable: they move on
//   their own.
// - FrameReuse allows at most MAX_IN_A_ROW kept frames in a row, so a change no signature sees
//   shows within that many frames. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct qvDraw2DItem;
struct qvDraw2DVertex;
struct qvGlyphVertex;

struct FrameSignature {
    uint64_t value = 0;
    bool keepable = false;
};

// The queue from head on, with the shared vertex array its vertex lists index; extra joins in
// (texts, the target picture's version, the display size).
FrameSignature SignQueue(const qvDraw2DItem* head, const std::vector<qvDraw2DVertex>& vertices, uint64_t extra);
// The signature so far with one glyph run joined: its page, blend and every vertex.
uint64_t SignGlyphRun(uint64_t signature, const void* page, int blend, const qvGlyphVertex* vertices, size_t count);

class FrameReuse {
public:
    static constexpr int MAX_IN_A_ROW = 30;
    // The frame's signature: true when it may show the last frame's picture (keepable, the same
    // as the last frame's, and fewer than MAX_IN_A_ROW kept before it).
    bool Next(const FrameSignature& frame);
    // The next frame is drawn whatever it holds (a mode change, the menus hidden).
    void Forget() { m_valid = false; }
    uint64_t KeptFrames() const { return m_kept; }

private:
    uint64_t m_last = 0;
    bool m_valid = false;
    int m_inARow = 0;
    uint64_t m_kept = 0;
};
