/*
 * Keeps rectangles alive from frame to frame by mark and sweep. Register marks a record and
 * appends it to m_frame, FindAt searches that list, and Prune frees the unmarked records and
 * unmarks the rest. m_spots owns the records, while m_index and m_frame hold bare pointers into
 * it. A second Prune with no registrations in between therefore frees everything.
 */
#include "game/gfx/settings/Hotspots.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace GFX {

bool SameHotspot(const Hotspot* a, const Hotspot* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->id == b->id && a->kind == b->kind;
}

bool HotspotRegistry::Key::operator<(const Key& o) const
{
    if (id != o.id)
        return id < o.id;
    if (kind != o.kind)
        return kind < o.kind;
    // std::less gives unrelated pointers a total order, which the built-in < does not promise.
    return std::less<const void*>()(owner, o.owner);
}

void HotspotRegistry::Place(Hotspot& spot, int32_t horizontalAlign, int32_t verticalAlign)
{
    // With x 100 and width 40, left becomes 80 for centre, 60 for right and 100 otherwise.
    spot.left = horizontalAlign == HOTSPOT_ALIGN_CENTRE  ? spot.x - spot.width * 0.5f
                : horizontalAlign == HOTSPOT_ALIGN_RIGHT ? spot.x - spot.width
                                                         : spot.x;
    spot.top = verticalAlign == HOTSPOT_ALIGN_CENTRE   ? spot.y - spot.height * 0.5f
               : verticalAlign == HOTSPOT_ALIGN_BOTTOM ? spot.y - spot.height
                                                       : spot.y;
}

Hotspot* HotspotRegistry::Register(int32_t id, float x, float y, float width, float height, int32_t kind,
                                   int32_t horizontalAlign, int32_t verticalAlign, bool active, const void* owner)
{
    const Key key{id, kind, owner};
    auto it = std::lower_bound(m_index.begin(), m_index.end(), key, [](const IndexEntry& e, const Key& k) { return e.key < k; });
    Hotspot* spot = nullptr;
    auto end = it;
    // The scan runs to the end of the equal keys even after a match, so that end is the insertion
    // point that keeps creation order.
    for (; end != m_index.end() && end->key == key; ++end)
        if (spot == nullptr && !end->spot->registered)
            spot = end->spot;
    if (spot == nullptr) {
        auto made = std::make_unique<Hotspot>();
        spot = made.get();
        spot->index = int32_t(m_spots.size());
        m_spots.push_back(std::move(made));
        m_index.insert(end, IndexEntry{key, spot}); // after the key's older records
    }
    spot->active = active;
    spot->x = x;
    spot->y = y;
    // A negative size would leave FindAt an empty range; Place below needs the final sizes too.
    spot->width = std::fabs(width);
    spot->height = std::fabs(height);
    spot->id = id;
    spot->kind = kind;
    spot->owner = owner;
    Place(*spot, horizontalAlign, verticalAlign);
    spot->registered = true;
    m_frame.push_back(spot);
    return spot;
}

Hotspot* HotspotRegistry::FindAt(float x, float y) const
{
    for (auto it = m_frame.rbegin(); it != m_frame.rend(); ++it) {
        const Hotspot* s = *it;
        if (s->active && s->left <= x && x <= s->left + s->width && s->top <= y && y <= s->top + s->height)
            return *it;
    }
    return nullptr;
}

void HotspotRegistry::Prune(const Forget& forget)
{
    // The index first, while the records it names are still alive; then the records, one pass each.
    m_index.erase(std::remove_if(m_index.begin(), m_index.end(), [](const IndexEntry& e) { return !e.spot->registered; }),
                  m_index.end());
    // Compacts in place, keeping creation order. Only the owning pointers move, so record
    // addresses held elsewhere stay valid.
    size_t out = 0;
    for (size_t i = 0; i < m_spots.size(); ++i) {
        Hotspot* s = m_spots[i].get();
        if (!s->registered) {
            if (m_pointer != nullptr)
                for (Hotspot*& ref : m_pointer->spots)
                    if (ref == s)
                        ref = nullptr;
            if (forget)
                forget(s);
            m_spots[i].reset();
            continue;
        }
        if (out != i)
            m_spots[out] = std::move(m_spots[i]);
        ++out;
    }
    m_spots.resize(out);
    // Every spot listed here was registered and so survived the sweep; unmarking lets Register
    // reuse it next frame.
    for (Hotspot* s : m_frame)
        s->registered = false;
    m_frame.clear();
}

void HotspotRegistry::Clear()
{
    // References go before the records they point to; no forget callback runs here.
    if (m_pointer != nullptr)
        m_pointer->spots = {};
    m_frame.clear();
    m_index.clear();
    m_spots.clear();
}

} // namespace GFX
