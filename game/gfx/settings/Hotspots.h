// Screen hot spots: the rectangles of the 2-D elements under the pointer (HUD buttons,
// message-box choices and buttons, context-menu entries, scroll bars). Every element registers
// its rectangle again in each frame it is drawn; the pointer asks which active rectangle lies
// under it, newest registration first; once a frame the registry drops every spot that was not
// registered again since the previous prune.
//
// What a caller must know:
// - RegisterHotspot reuses the first record of the same (id, kind, owner) not yet registered
//   this frame, so a spot keeps its record (and a pointer's reference to it) from frame to frame;
//   registering one (id, kind, owner) twice in a frame makes a second record.
// - Records are looked up through an index on (id, kind, owner); neither registering an
//   existing spot nor pruning allocates once the registry has grown to its frame's size.
// - The pointer's four references (PointerHotspots) are cleared when the record they point to
//   is pruned, and Prune tells its forget callback of every record it frees (before it goes), so
//   that whoever else keeps a spot lets go of it; SameHotspot compares two spots by (id, kind), which is how the pointer tells
//   "the same element" across frames.
// - Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace GFX {

struct Hotspot {
    bool registered = false;
    bool active = false;
    int32_t index = 0; // how many spots existed when the record was made
    float x = 0.0f, y = 0.0f;
    float left = 0.0f, top = 0.0f;
    float width = 0.0f, height = 0.0f;
    int32_t id = 0;
    int32_t kind = 0;
    const void* owner = nullptr;
};

bool SameHotspot(const Hotspot* a, const Hotspot* b);

// Horizontal alignment codes: 0 centre, 1 the anchor at the right edge, any other the left edge.
// Vertical: 0 centre, 3 the anchor at the bottom, any other the top.
constexpr int32_t HOTSPOT_ALIGN_CENTRE = 0;
constexpr int32_t HOTSPOT_ALIGN_RIGHT = 1;
constexpr int32_t HOTSPOT_ALIGN_LEFT = 2;
constexpr int32_t HOTSPOT_ALIGN_TOP = 2;
constexpr int32_t HOTSPOT_ALIGN_BOTTOM = 3;

// The hot spots a pointer remembers (hovered, pressed, the previous hover, the one it captured).
struct PointerHotspots {
    std::array<Hotspot*, 4> spots = {};
    Hotspot*& hovered() { return spots[0]; }
    Hotspot*& pressed() { return spots[1]; }
    Hotspot*& previous() { return spots[2]; }
    Hotspot*& captured() { return spots[3]; }
};

class HotspotRegistry {
public:
    HotspotRegistry() = default;
    HotspotRegistry(const HotspotRegistry&) = delete;
    HotspotRegistry& operator=(const HotspotRegistry&) = delete;

    Hotspot* Register(int32_t id, float x, float y, float width, float height, int32_t kind, int32_t horizontalAlign,
                      int32_t verticalAlign, bool active, const void* owner);
    // The newest active registration of this frame that holds the point (edges included).
    Hotspot* FindAt(float x, float y) const;
    using Forget = std::function<void(const Hotspot*)>;
    void Prune(const Forget& forget = {});
    static void Place(Hotspot& spot, int32_t horizontalAlign, int32_t verticalAlign);

    // The pointer record whose references the prune clears (null: none).
    void SetPointer(PointerHotspots* pointer) { m_pointer = pointer; }
    PointerHotspots* Pointer() const { return m_pointer; }

    size_t Count() const { return m_spots.size(); }
    size_t FrameCount() const { return m_frame.size(); }
    const std::vector<Hotspot*>& FrameHotspots() const { return m_frame; }
    void Clear();

private:
    struct Key {
        int32_t id;
        int32_t kind;
        const void* owner;
        bool operator<(const Key& o) const;
        bool operator==(const Key& o) const { return id == o.id && kind == o.kind && owner == o.owner; }
    };
    struct IndexEntry {
        Key key;
        Hotspot* spot;
    };

    std::vector<std::unique_ptr<Hotspot>> m_spots; // in creation order
    std::vector<IndexEntry> m_index;               // by key, then creation order
    std::vector<Hotspot*> m_frame;                 // registrations since the last prune
    PointerHotspots* m_pointer = nullptr;
};

} // namespace GFX
