// Scene capture and sorting: for one view, the drawable parts of a lump subtree that survive
// culling against the view volume, gathered into six lists by how they are drawn (opaque,
// secondary, blended, two more blended kinds, poly-lines) and drawn list by list through each
// item's lump object. Blended items are sorted back to front by a stable merge sort of our own
// (the ordering keeps flagged children after their parents, which is not a strict weak order)
// that a worker may run while the opaque lists are drawn. A capture lives on the stack of the
// task that renders with it and is used by one thread at a time.
#pragma once

#include "engine/scene/ModelDraw.h"
#include "engine/system/Jobs.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

struct qvWorld;

namespace QV {

class Lump;

// Six unit planes (near, far, then the four sides), the matrix they came from and bits 0 and 1
// set once built.
struct FrustumCull {
    CullVolume volume;
    float matrix[16] = {};
    uint32_t valid = 0;
};

// The walk of a subtree: current lump and root.
struct LumpIterator {
    Lump* current = nullptr;
    Lump* root = nullptr;
};
enum : uint32_t { QV_LUMPITER_SKIP_CHILDREN = 0x2 };

namespace CapturedItems {
class ICapturedItemSorter {
public:
    virtual ~ICapturedItemSorter() = default;
    // Sorts the range (not stably) under the sorter's ordering.
    virtual void Sort(qvCaptureItem* first, qvCaptureItem* last) = 0;
};
} // namespace CapturedItems

// Whether a goes before b, nearest first; a flagged child (0x1000) always after its parent.
class FrontToBackSorter : public CapturedItems::ICapturedItemSorter {
public:
    explicit FrontToBackSorter(const qvV3& eyePoint = {}) : eye(eyePoint) {}
    bool Before(const qvCaptureItem& a, const qvCaptureItem& b) const;
    void Sort(qvCaptureItem* first, qvCaptureItem* last) override;
    qvV3 eye;
};

// Whether a goes before b, farthest first; a flagged lump is placed at the depth of its nearest
// unflagged ancestor and a flagged child always after its parent.
class BackToFrontSorter : public CapturedItems::ICapturedItemSorter {
public:
    explicit BackToFrontSorter(const qvV3& eyePoint = {}) : eye(eyePoint) {}
    bool Before(const qvCaptureItem& a, const qvCaptureItem& b) const;
    void Sort(qvCaptureItem* first, qvCaptureItem* last) override;
    qvV3 eye;
};

// The worker's task: the blended list sorted back to front, stably.
class StableSortingTask : public Task {
public:
    StableSortingTask(std::vector<qvCaptureItem>* items, const BackToFrontSorter& sorter) : Task(0), list(items), order(sorter) {}
    bool Run() override;
    std::vector<qvCaptureItem>* list;
    BackToFrontSorter order;
};

// The lists: 0 opaque, 1 secondary, 2 blended, 3 and 4 the other blended kinds (in the model
// capture's lists), then the poly-lines.
class SceneCaptureBase : public qvCaptureLists {
public:
    SceneCaptureBase(CapturedItems::ICapturedItemSorter* front, CapturedItems::ICapturedItemSorter* back,
                     const float viewProjection[16], const qvM34& view, Lump* camera, qvWorld* world, uint32_t stamp);
    // The lists' room goes back to the thread's spares, so that the next capture of a steady
    // scene adds its items without growing them.
    virtual ~SceneCaptureBase();
    SceneCaptureBase(const SceneCaptureBase&) = delete;
    SceneCaptureBase& operator=(const SceneCaptureBase&) = delete;

    virtual void DrawItems(const std::vector<uint32_t>* indices) { (void)indices; }
    virtual void DrawDepthPass(const std::vector<uint32_t>* indices) { (void)indices; }
    virtual void DrawSecondaryItems() {}
    virtual void DrawBlendedItems() {}
    virtual void DrawPolyLines() {}
    // False: the lump's children are not visited.
    virtual bool VisitLump(Lump* lump) = 0;

    // What the lump objects' capture and draw slots are handed.
    void* CaptureArgument() { return static_cast<qvCaptureLists*>(this); }
    std::vector<qvCaptureItem>& List(int n) { return n < 5 ? lists[n] : polyLines; }

    std::vector<uint32_t> indices;
    float viewProjection[16];
    qvModelDrawView drawView; // the view matrix, view-projection and camera the draws read
    CapturedItems::ICapturedItemSorter* frontSorter;
    CapturedItems::ICapturedItemSorter* backSorter;
    Lump* camera;
    qvWorld* world;
    uint32_t stamp;
    FrustumCull frustum;
    bool renderTarget = false; // the view renders into an image (quad blocks are then not sorted)
    uint32_t frameCounter = 0; // the frame the capture is made in (read once: it does not move during a walk)

protected:
    // Steps 1 to 3 of a visit: world matrix, set-up after a change, classification.
    int Classify(Lump* lump, uint32_t& out);
    void DrawList(int n, int pass);
};

class SceneCapture : public SceneCaptureBase {
public:
    using SceneCaptureBase::SceneCaptureBase;
    void DrawItems(const std::vector<uint32_t>* indices) override;
    void DrawDepthPass(const std::vector<uint32_t>* indices) override;
    void DrawSecondaryItems() override;
    void DrawBlendedItems() override;
    void DrawPolyLines() override;
    bool VisitLump(Lump* lump) override;

    // While set, the walk lists every lump it visits here, in order (bit 0: the visit stamped the
    // lump's captureFrame), and steady turns false at the first object whose capture is not
    // steady (LumpObject::SteadyCapture).
    std::vector<uintptr_t>* visited = nullptr;
    bool steady = true;

private:
    // The last object type found not to be a quad-block array: most lumps of a walk carry one of
    // a few types, and comparing type names costs a string comparison a lump.
    const std::type_info* notQuadBlocks = nullptr;
};

// The shadow-map variant: visits alike, leaves the captured frame alone; draws nothing itself.
class ShadowSceneCapture : public SceneCaptureBase {
public:
    using SceneCaptureBase::SceneCaptureBase;
    bool VisitLump(Lump* lump) override;
};

} // namespace QV

// The squared distance from the eye to a position less the lump's sort bias (its scene value).
float qv_Capture_DistanceKey(const qvV3& eye, const qvV3& position, const QV::Lump* lump);
// The planes of a row-major 4x4 view-projection.
void qv_Capture_BuildFrustum(const float matrix[16], QV::FrustumCull& out);
// The next lump of the walk: the first child (unless flag 2), else the next sibling found while
// climbing, never leaving the root's subtree; null at the end.
QV::Lump* qv_LumpIterator_Next(QV::LumpIterator& it, uint32_t flags);
// Walks the subtree with the capture's visit (a false answer skips the children).
void qv_Capture_Walk(QV::SceneCaptureBase& capture, QV::Lump* root);

// The stable sort of the blended items: runs of 8 insertion-sorted, then merged through a buffer.
// Each comparison only ever picks from the range, so it ends within it for any answers.
// buffer is scratch of at least (last - first) items.
template <class T, class Less>
void qv_Capture_StableSort(T* first, T* last, T* buffer, Less before)
{
    const ptrdiff_t n = last - first;
    if (n < 2) return;
    constexpr ptrdiff_t kRun = 8;
    // Insertion sort of each run: an item moves left only past items it goes before, and never
    // beyond the run's start.
    for (ptrdiff_t start = 0; start < n; start += kRun) {
        const ptrdiff_t end = start + kRun < n ? start + kRun : n;
        for (ptrdiff_t i = start + 1; i < end; ++i) {
            const T item = first[i];
            ptrdiff_t j = i;
            while (j > start && before(item, first[j - 1])) {
                first[j] = first[j - 1];
                --j;
            }
            first[j] = item;
        }
    }
    // Merges of neighbouring runs, doubling their width; ties take the left run's item first.
    T* from = first;
    T* to = buffer;
    for (ptrdiff_t width = kRun; width < n; width *= 2) {
        for (ptrdiff_t lo = 0; lo < n; lo += 2 * width) {
            const ptrdiff_t mid = lo + width < n ? lo + width : n;
            const ptrdiff_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            ptrdiff_t a = lo, b = mid, k = lo;
            while (a < mid && b < hi) to[k++] = before(from[b], from[a]) ? from[b++] : from[a++];
            while (a < mid) to[k++] = from[a++];
            while (b < hi) to[k++] = from[b++];
        }
        T* t = from;
        from = to;
        to = t;
    }
    if (from != first)
        for (ptrdiff_t i = 0; i < n; ++i) first[i] = from[i];
}
// The frame's sort: each item's distance key is worked out once beside it (the items keep their
// five words); the comparisons apply the parent rules, then the keys.
void qv_Capture_StableSortBackToFront(std::vector<qvCaptureItem>& items, const QV::BackToFrontSorter& sorter);
