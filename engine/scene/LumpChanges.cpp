#include "engine/scene/LumpChanges.h"

#include "engine/scene/Lump.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

using QV::Lump;

namespace {

// The stamps of the tracked trees by their root lump. Stamps come from one clock, so a tree
// tracked afresh (or a new lump where a tracked one was) never shows a stamp seen before.
struct Trees {
    std::mutex mutex;
    std::unordered_map<const Lump*, uint64_t> stamps;
    uint64_t clock = 0;
};
Trees& TrackedTrees()
{
    static Trees* trees = new Trees; // left at exit: lumps may go after any static
    return *trees;
}
std::atomic<int> g_trackedCount{0}; // no tree tracked: telling costs a load

} // namespace

void qv_Lump_NoteChanged(const Lump* lump)
{
    if (!lump || g_trackedCount.load(std::memory_order_relaxed) == 0) return;
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Every tracked tree the lump is in: its own, and those of the lumps above it.
    for (const Lump* l = lump; l; l = l->parent) {
        auto it = t.stamps.find(l);
        if (it != t.stamps.end()) it->second = ++t.clock;
    }
}

void qv_Lump_NoteIfMoved(const Lump* lump, const qvM34& before)
{
    if (lump && std::memcmp(&lump->matrix, &before, sizeof before) != 0) qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetMatrix(Lump* lump, const qvM34& matrix)
{
    if (!lump || std::memcmp(&lump->matrix, &matrix, sizeof matrix) == 0) return;
    lump->matrix = matrix;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetPosition(Lump* lump, const qvV3& position)
{
    if (!lump || std::memcmp(&lump->matrix.P, &position, sizeof position) == 0) return;
    lump->matrix.P = position;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetFlags(Lump* lump, uint32_t bits)
{
    if (!lump || (lump->flags & bits) == bits) return;
    lump->flags |= bits;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_ClearFlags(Lump* lump, uint32_t bits)
{
    if (!lump || (lump->flags & bits) == 0) return;
    lump->flags &= ~bits;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetSceneValue(Lump* lump, float value)
{
    if (!lump || std::memcmp(&lump->sceneValue, &value, sizeof value) == 0) return;
    lump->sceneValue = value;
    qv_Lump_NoteChanged(lump);
}

void qv_Lump_TrackChanges(Lump* root, bool tracked)
{
    if (!root) return;
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (tracked) {
        if (t.stamps.emplace(root, ++t.clock).second) g_trackedCount.fetch_add(1, std::memory_order_relaxed);
    } else if (t.stamps.erase(root)) {
        g_trackedCount.fetch_sub(1, std::memory_order_relaxed);
    }
}

uint64_t qv_Lump_TreeStamp(const Lump* lump, const Lump** root)
{
    if (root) *root = nullptr;
    if (!lump || g_trackedCount.load(std::memory_order_relaxed) == 0) return 0;
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const Lump* l = lump; l; l = l->parent) {
        auto it = t.stamps.find(l);
        if (it == t.stamps.end()) continue;
        if (root) *root = l;
        return it->second;
    }
    return 0;
}

void qv_Lump_ChangesGone(const Lump* lump)
{
    if (g_trackedCount.load(std::memory_order_relaxed) == 0) return;
    qv_Lump_NoteChanged(lump);
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.stamps.erase(lump)) g_trackedCount.fetch_sub(1, std::memory_order_relaxed);
}
