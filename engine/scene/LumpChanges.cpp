/*
 * Gives each tracked lump tree a stamp, so that a reader can tell from one number whether
 * something inside it changed. A setter writes its field only when the value differs, then
 * qv_Lump_NoteChanged climbs the parent links and restamps each tracked root it meets;
 * qv_Lump_TreeStamp climbs the same way and returns the nearest stamp. One mutex guards the
 * stamps, the clock and the tellers, but not the lumps themselves, and a relaxed count lets calls
 * return before locking when no tree is tracked.
 */
#include "engine/scene/LumpChanges.h"

#include "engine/scene/Lump.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

using QV::Lump;

namespace {

// The stamps of the tracked trees by their root lump. Stamps come from one clock, so a tree
// tracked afresh (or a new lump where a tracked one was) never shows a stamp seen before.
struct Trees {
    std::mutex mutex;
    std::unordered_map<const Lump*, uint64_t> stamps;
    std::unordered_map<const Lump*, std::vector<std::string>> tellers; // kept in checked runs
    // Incremented before use, so the first stamp is 1 and 0 stays free to mean that no tracked
    // tree was found.
    uint64_t clock = 0;
};
Trees& TrackedTrees()
{
    static Trees* trees = new Trees; // left at exit: lumps may go after any static
    return *trees;
}
std::atomic<int> g_trackedCount{0}; // no tree tracked: telling costs a load
std::atomic<bool> g_keepTellers{false};

// The first function on the stack that is not one of the telling setters, by name.
std::string Writer()
{
    void* frames[8];
    const int n = backtrace(frames, 8);
    // Frame 0 is this function itself. If none of the other frames gives a usable name, the
    // fallback after the loop is returned.
    for (int i = 1; i < n; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info) || !info.dli_sname) continue;
        int status = 0;
        // A plain C symbol does not demangle and is used as it stands. The result is allocated
        // with malloc, hence std::free, which accepts null.
        char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : info.dli_sname;
        std::free(plain);
        if (name.rfind("qv_Lump_", 0) == 0 || name.find("Writer") != std::string::npos) continue;
        return name.substr(0, name.find('('));
    }
    return "an unnamed function";
}

// Names the lump and up to five parents, nearest first, such as "wheel < axle < unnamed (by
// Game::Step)".
std::string Teller(const Lump* lump)
{
    std::string where;
    int depth = 0;
    for (const Lump* at = lump; at && depth < 6; at = at->parent, ++depth) {
        if (!where.empty()) where += " < ";
        where += at->name ? at->name : "unnamed";
    }
    return where + " (by " + Writer() + ")";
}

} // namespace

// Takes the mutex, so it must not be called by code that already holds it: std::mutex is not
// recursive.
void qv_Lump_NoteChanged(const Lump* lump)
{
    if (!lump || g_trackedCount.load(std::memory_order_relaxed) == 0) return;
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Every tracked tree the lump is in: its own, and those of the lumps above it.
    for (const Lump* l = lump; l; l = l->parent) {
        auto it = t.stamps.find(l);
        if (it == t.stamps.end()) continue;
        // Nested tracked trees get different stamps, the inner one first: with the clock at 7, a
        // change in the inner tree stamps it 8 and the outer one 9.
        it->second = ++t.clock;
        if (g_keepTellers.load(std::memory_order_relaxed)) {
            std::vector<std::string>& told = t.tellers[l];
            // Tested before Teller is called, so a tree that already holds four entries no longer
            // pays for a stack walk.
            if (told.size() < 4) {
                std::string who = Teller(lump);
                if (std::find(told.begin(), told.end(), who) == told.end()) told.push_back(std::move(who));
            }
        }
    }
}

void qv_Lump_NoteIfMoved(const Lump* lump, const qvM34& before)
{
    if (lump && std::memcmp(&lump->matrix, &before, sizeof before) != 0) qv_Lump_NoteChanged(lump);
}

void qv_Lump_SetMatrix(Lump* lump, const qvM34& matrix)
{
    // Compared as bytes, like the world matrices: 0.0 against -0.0 counts as a change, and a NaN
    // with the same bits does not.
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
    // Returns only when all the bits are already set; if one of several is missing, the write goes
    // ahead and tells once.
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
        // Tracking a root a second time leaves its stamp and the count as they were, because
        // emplace does not replace an entry.
        if (t.stamps.emplace(root, ++t.clock).second) g_trackedCount.fetch_add(1, std::memory_order_relaxed);
    } else if (t.stamps.erase(root)) {
        g_trackedCount.fetch_sub(1, std::memory_order_relaxed);
        t.tellers.erase(root);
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
    // Comes before the lock, which it takes itself, and while the parent links still lead to the
    // trees above that need a new stamp.
    qv_Lump_NoteChanged(lump);
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.stamps.erase(lump)) g_trackedCount.fetch_sub(1, std::memory_order_relaxed);
    t.tellers.erase(lump);
}

void qv_Lump_KeepTellers(bool on)
{
    // Switching off stops the gathering but keeps what was gathered until it is taken or the root
    // is no longer tracked.
    g_keepTellers.store(on, std::memory_order_relaxed);
}

// Joins the entries with "; " and erases them, which also makes room for four new ones.
std::string qv_Lump_TakeTellers(const Lump* root)
{
    Trees& t = TrackedTrees();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.tellers.find(root);
    if (it == t.tellers.end()) return {};
    std::string all;
    for (const std::string& who : it->second) all += (all.empty() ? "" : "; ") + who;
    t.tellers.erase(it);
    return all;
}
