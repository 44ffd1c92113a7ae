#include "engine/scene/SceneCapture.h"

#include "engine/render/RenderTargets.h"
#include "engine/render/RenderUtil.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Lump.h"
#include "engine/scene/LumpObject.h"
#include "engine/scene/PolyLine.h"
#include "engine/scene/QuadBlockArray.h"
#include "engine/scene/World.h"
#include "engine/system/Clock.h"

#include <cmath>
#include <cstring>
#include <typeinfo>

using namespace QV;

namespace {

constexpr uint32_t kSortWithParent = 0x1000;

void SetPlane(qvPlane& p, float a, float b, float c, float e)
{
    const float len = std::sqrt(a * a + b * b + c * c);
    const float k = len > 0.0f ? 1.0f / len : 0.0f;
    p.n = {a * k, b * k, c * k};
    p.d = e * k;
}

const qvV3& PositionOf(const Lump* lump)
{
    return lump->worldMatrix.P;
}

// Back to front, a flagged lump sits at its nearest unflagged ancestor (or the top of the chain).
const qvV3& SortPosition(const Lump* lump)
{
    if (!(lump->flags & kSortWithParent) || !lump->parent) return lump->worldMatrix.P;
    const Lump* l = lump->parent;
    while ((l->flags & kSortWithParent) && l->parent) l = l->parent;
    return l->worldMatrix.P;
}

// Rules 1 and 2 of both orders: 1 a goes before b, 0 it does not, -1 the distances decide.
int ParentRule(const Lump* a, const Lump* b)
{
    if (a->parent == b && (a->flags & kSortWithParent)) return 0;
    if (b->parent == a && (b->flags & kSortWithParent)) return 1;
    return -1;
}

// Whether what a lump's light list was made from has changed since (the world, its lights, the
// lump's object, colour or material choice); a lump without a list is set up only after a move.
bool SetupOutOfDate(const Lump& lump, const qvWorld* world)
{
    const qvLumpLightList* list = lump.extension;
    if (!list) return false;
    return list->world != world || (world && list->lightGeneration != world->lightGeneration) || list->object != lump.object ||
           list->colour != lump.colour || list->materialFlags != (lump.flags & LUMP_MATERIAL_CHOICE);
}

// The room of the captures a thread has finished with (their lists emptied, capacity kept).
std::vector<qvCaptureLists>& SpareLists()
{
    thread_local std::vector<qvCaptureLists> spares;
    return spares;
}

} // namespace

float qv_Capture_DistanceKey(const qvV3& eye, const qvV3& p, const Lump* lump)
{
    const float dx = eye.x - p.x, dy = eye.y - p.y, dz = eye.z - p.z;
    return dx * dx + dy * dy + dz * dz - (lump ? lump->sceneValue : 0.0f);
}

bool FrontToBackSorter::Before(const qvCaptureItem& A, const qvCaptureItem& B) const
{
    const Lump* a = A.lump;
    const Lump* b = B.lump;
    if (!a || !b) return false;
    const int rule = ParentRule(a, b);
    if (rule >= 0) return rule == 1;
    return qv_Capture_DistanceKey(eye, PositionOf(b), b) > qv_Capture_DistanceKey(eye, PositionOf(a), a);
}

bool BackToFrontSorter::Before(const qvCaptureItem& A, const qvCaptureItem& B) const
{
    const Lump* a = A.lump;
    const Lump* b = B.lump;
    if (!a || !b) return false;
    const int rule = ParentRule(a, b);
    if (rule >= 0) return rule == 1;
    return qv_Capture_DistanceKey(eye, SortPosition(b), b) < qv_Capture_DistanceKey(eye, SortPosition(a), a);
}

void FrontToBackSorter::Sort(qvCaptureItem* first, qvCaptureItem* last)
{
    if (last - first < 2) return;
    std::vector<qvCaptureItem> buffer(size_t(last - first));
    qv_Capture_StableSort(first, last, buffer.data(), [this](const qvCaptureItem& a, const qvCaptureItem& b) { return Before(a, b); });
}

void BackToFrontSorter::Sort(qvCaptureItem* first, qvCaptureItem* last)
{
    if (last - first < 2) return;
    std::vector<qvCaptureItem> buffer(size_t(last - first));
    qv_Capture_StableSort(first, last, buffer.data(), [this](const qvCaptureItem& a, const qvCaptureItem& b) { return Before(a, b); });
}

namespace {
// What the order reads of an item, beside it: its key, its lump, the lump's parent and whether it
// sorts with that parent. The comparisons then never go back to the lumps, which lie spread over
// the heap; the items follow the sorted records once at the end. No padding: two lists of them
// compare as bytes.
struct KeyedItem {
    float key;
    uint32_t index;
    const Lump* lump;
    const Lump* parent;
    uint64_t withParent;
};
static_assert(sizeof(KeyedItem) == 32, "KeyedItem compares as bytes");

// The orders of the last few lists sorted on a thread, by what the sort read of them. A view
// whose blended items, keys, parents and flags are all as they were takes the order found then:
// the sort is a function of exactly those records.
struct SortMemo {
    std::vector<KeyedItem> input;
    std::vector<uint32_t> order;
};
constexpr size_t kSortMemos = 4;
} // namespace

void qv_Capture_StableSortBackToFront(std::vector<qvCaptureItem>& items, const BackToFrontSorter& sorter)
{
    if (items.size() < 2) return;
    // Scratch kept a thread: a steady scene sorts without allocating.
    thread_local std::vector<KeyedItem> keyed, buffer;
    thread_local std::vector<qvCaptureItem> unsorted;
    thread_local std::vector<SortMemo> memos;
    thread_local size_t nextMemo = 0;
    keyed.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Lump* l = items[i].lump;
        keyed[i] = {l ? qv_Capture_DistanceKey(sorter.eye, SortPosition(l), l) : 0.0f, uint32_t(i), l, l ? l->parent : nullptr,
                    uint64_t(l && (l->flags & kSortWithParent))};
    }
    const SortMemo* found = nullptr;
    for (const SortMemo& m : memos)
        if (m.input.size() == keyed.size() && std::memcmp(m.input.data(), keyed.data(), keyed.size() * sizeof(KeyedItem)) == 0) {
            found = &m;
            break;
        }
    if (!found) {
        if (memos.size() < kSortMemos) memos.emplace_back();
        SortMemo& m = memos[nextMemo++ % memos.size()];
        m.input.assign(keyed.begin(), keyed.end());
        buffer.resize(items.size());
        // The same order as BackToFrontSorter::Before, with the keys and links read instead of
        // worked out.
        qv_Capture_StableSort(keyed.data(), keyed.data() + keyed.size(), buffer.data(), [](const KeyedItem& A, const KeyedItem& B) {
            if (!A.lump || !B.lump) return false;
            if (A.parent == B.lump && A.withParent) return false;
            if (B.parent == A.lump && B.withParent) return true;
            return B.key < A.key;
        });
        m.order.resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i) m.order[i] = keyed[i].index;
        found = &m;
    }
    unsorted.assign(items.begin(), items.end());
    for (size_t i = 0; i < items.size(); ++i) items[i] = unsorted[found->order[i]];
}

bool StableSortingTask::Run()
{
    if (list && !list->empty()) qv_Capture_StableSortBackToFront(*list, order);
    return true;
}

// ---- frustum and walk -----------------------------------------------------------------------------

void qv_Capture_BuildFrustum(const float M[16], FrustumCull& out)
{
    auto m = [M](int r, int c) { return M[r * 4 + c]; };
    qvPlane* p = out.volume.planes;
    SetPlane(p[0], m(0, 2), m(1, 2), m(2, 2), -m(3, 2));
    SetPlane(p[1], m(0, 3) - m(0, 2), m(1, 3) - m(1, 2), m(2, 3) - m(2, 2), -(m(3, 3) - m(3, 2)));
    SetPlane(p[2], m(0, 0) + m(0, 3), m(1, 0) + m(1, 3), m(2, 0) + m(2, 3), -(m(3, 0) + m(3, 3)));
    SetPlane(p[3], m(0, 3) - m(0, 0), m(1, 3) - m(1, 0), m(2, 3) - m(2, 0), -(m(3, 3) - m(3, 0)));
    SetPlane(p[4], m(0, 3) - m(0, 1), m(1, 3) - m(1, 1), m(2, 3) - m(2, 1), -(m(3, 3) - m(3, 1)));
    SetPlane(p[5], m(0, 1) + m(0, 3), m(1, 1) + m(1, 3), m(2, 1) + m(2, 3), -(m(3, 1) + m(3, 3)));
    std::memcpy(out.matrix, M, sizeof out.matrix);
    out.valid = 0x3;
}

Lump* qv_LumpIterator_Next(LumpIterator& it, uint32_t flags)
{
    Lump* l = it.current;
    if (!l) return nullptr;
    if (!(flags & QV_LUMPITER_SKIP_CHILDREN) && l->child) return it.current = l->child;
    for (; l && l != it.root; l = l->parent)
        if (l->next) return it.current = l->next;
    return it.current = nullptr;
}

void qv_Capture_Walk(SceneCaptureBase& capture, Lump* root)
{
    LumpIterator it{root, root};
    for (Lump* l = root; l;) {
        // The lumps visited next, read from memory while this one is visited.
        __builtin_prefetch(l->child);
        __builtin_prefetch(l->next);
        const bool descend = capture.VisitLump(l);
        l = qv_LumpIterator_Next(it, descend ? 0u : uint32_t(QV_LUMPITER_SKIP_CHILDREN));
    }
}

// ---- capture ------------------------------------------------------------------------------------

SceneCaptureBase::SceneCaptureBase(CapturedItems::ICapturedItemSorter* front, CapturedItems::ICapturedItemSorter* back,
                                   const float vp[16], const qvM34& view, Lump* cameraLump, qvWorld* w, uint32_t frameStamp)
    : frontSorter(front), backSorter(back), camera(cameraLump), world(w), stamp(frameStamp), frameCounter(uint32_t(qv_Time_FrameCounter()))
{
    std::vector<qvCaptureLists>& spares = SpareLists();
    if (!spares.empty()) {
        for (int n = 0; n < 5; ++n) lists[n].swap(spares.back().lists[n]);
        polyLines.swap(spares.back().polyLines);
        spares.pop_back();
    } else {
        lists[0].reserve(128);
        lists[1].reserve(64);
        lists[2].reserve(128);
    }
    std::memcpy(viewProjection, vp, sizeof viewProjection);
    drawView.view = view;
    std::memcpy(drawView.viewProjection, vp, sizeof drawView.viewProjection);
    if (cameraLump) {
        drawView.camera = cameraLump->worldMatrix;
        // The capture's far range on the camera; what reads it lies with the camera.
        if (auto* cam = dynamic_cast<Camera*>(cameraLump->object)) cam->farRange = 1000.0f;
    }
}

SceneCaptureBase::~SceneCaptureBase()
{
    std::vector<qvCaptureLists>& spares = SpareLists();
    if (spares.size() >= 8) return; // nested captures are few; more room than that is let go
    spares.emplace_back();
    for (int n = 0; n < 5; ++n) {
        lists[n].clear();
        lists[n].swap(spares.back().lists[n]);
    }
    polyLines.clear();
    polyLines.swap(spares.back().polyLines);
}

int SceneCaptureBase::Classify(Lump* lump, uint32_t& out)
{
    const qvLumpPass pass{stamp, nullptr, false};
    qv_Lump_UpdateWorldMatrix(pass, lump, stamp);
    out = 0;
    LumpObject* object = lump->object;
    if (!object) return 0;
    if ((lump->flags & LUMP_NEEDS_SETUP) || SetupOutOfDate(*lump, world)) {
        qvModelSetupContext setup;
        setup.world = world;
        object->SetupForWorld(&setup, lump);
        lump->flags &= ~uint32_t(LUMP_NEEDS_SETUP);
    }
    const int k = object->Classify(&frustum.volume, lump, &out);
    if (k & 2) lump->flags |= LUMP_CLASSIFIED_2;
    if (k & 1) lump->flags |= LUMP_CLASSIFIED_1;
    return k;
}

void SceneCaptureBase::DrawList(int n, int pass)
{
    for (const qvCaptureItem& item : List(n))
        if (item.lump && item.lump->object)
            item.lump->object->Draw(reinterpret_cast<uintptr_t>(&drawView), reinterpret_cast<uintptr_t>(&item), uintptr_t(pass));
}

bool SceneCapture::VisitLump(Lump* lump)
{
    uint32_t out = 0;
    const int k = Classify(lump, out);
    // A quad-block array orders its blocks for this view before it is captured (an exact type
    // test: every lump of every view passes here).
    if (k != 0 && !(out & 1) && lump->object) {
        const std::type_info& type = typeid(*lump->object);
        if (&type != notQuadBlocks) {
            if (type == typeid(QuadBlockArray)) static_cast<QuadBlockArray*>(lump->object)->Sort(lump, camera, renderTarget, frameCounter);
            else notQuadBlocks = &type;
        }
    }
    uint32_t result;
    bool stamped = false;
    if (out & 1) {
        result = out;
    } else {
        if (lump->object && (lump->flags & 0x10000001u) == 1u)
            result = lump->object->Capture(lump, uint32_t(k), CaptureArgument());
        else
            result = out;
        lump->captureFrame = frameCounter;
        stamped = true;
        if ((lump->flags & 0x20000001u) != 1u) result = 2;
    }
    if (visited) {
        visited->push_back(reinterpret_cast<uintptr_t>(lump) | (stamped ? 1u : 0u));
        if (steady && lump->object && !lump->object->SteadyCapture()) steady = false;
    }
    return !(result & 2);
}

bool ShadowSceneCapture::VisitLump(Lump* lump)
{
    uint32_t out = 0;
    const int k = Classify(lump, out);
    uint32_t result;
    if (out & 1) {
        result = out;
    } else {
        if (lump->object && (lump->flags & 0x10000001u) == 1u)
            result = lump->object->Capture(lump, uint32_t(k), CaptureArgument());
        else
            result = out;
        if (!(lump->flags & LUMP_ACTIVE)) result = 2;
    }
    return !(result & 2);
}

void SceneCapture::DrawItems(const std::vector<uint32_t>* order)
{
    if (!order) {
        DrawList(0, 0);
        return;
    }
    const std::vector<qvCaptureItem>& opaque = lists[0];
    for (size_t i = 0; i < opaque.size() && i < order->size(); ++i) {
        const uint32_t at = (*order)[i];
        if (at >= opaque.size()) continue;
        const qvCaptureItem& item = opaque[at];
        if (item.lump && item.lump->object)
            item.lump->object->Draw(reinterpret_cast<uintptr_t>(&drawView), reinterpret_cast<uintptr_t>(&item), 0);
    }
}

void SceneCapture::DrawDepthPass(const std::vector<uint32_t>* order)
{
    qv_Render_BeginZPass();
    const std::vector<qvCaptureItem>& opaque = lists[0];
    const size_t n = order ? std::min(order->size(), opaque.size()) : opaque.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t at = order ? (*order)[i] : i;
        if (at >= opaque.size()) continue;
        const qvCaptureItem& item = opaque[at];
        if (item.lump && item.lump->object) item.lump->object->PassDrawB(reinterpret_cast<uintptr_t>(&drawView), reinterpret_cast<uintptr_t>(&item));
    }
    qv_Render_EndZPass();
}

void SceneCapture::DrawSecondaryItems()
{
    DrawList(1, 0);
}

void SceneCapture::DrawBlendedItems()
{
    DrawList(2, 1);
    DrawList(3, 1);
    DrawList(4, 1);
}

void SceneCapture::DrawPolyLines()
{
    qv_SetCurrentViewProjection(viewProjection);
    for (const qvCaptureItem& item : polyLines) {
        if (!item.lump) continue;
        qv_SetWorldMatrixConstants(&item.lump->worldMatrix, viewProjection);
        if (auto* line = dynamic_cast<PolyLine*>(item.lump->object)) qv_PolyLine_Draw(line, item.lump);
    }
}
