/*
 * Runs one background thread that takes queued images, then queued materials, and hands each to an
 * installed hook. Callers on other threads add, reorder, withdraw and count entries under the same
 * lock the thread uses to pop them. The state moves by compare-and-exchange between no thread,
 * synchronous and asynchronous, so a stop request is not overwritten by a mode change. Waiting is
 * done by polling in 1 ms sleeps, and the waits on queued work also end when the thread is gone.
 */
#include "engine/render/ImageLoader.h"

#include "engine/render/Image.h"
#include "engine/system/Thread.h"

#include <algorithm>
#include <atomic>
#include <list>

namespace {

struct Loader {
    QV::CriticalSection lock; // guards the two lists and the image in hand
    std::list<qvImage*> images;
    std::list<QV::Material*> materials;
    // Set under the same lock as the pop, so an image being read is found either in the list or
    // here, with no gap between.
    const qvImage* inHand = nullptr;
    std::atomic<int> state{QV_LOADER_NO_THREAD};
    std::atomic<bool> idle{true};
    // A count, so synchronous sections may nest; loads are queued again only when it is back to 0.
    std::atomic<int> syncDepth{0};
    // Set by the first attempt to start and not cleared, so a thread that failed or was stopped is
    // not started again.
    std::atomic<bool> created{false};
    // Whether the thread was made and whether it has left its loop: read by any thread, so the
    // handle itself is touched only by the thread that starts and stops it.
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::atomic<uint64_t> threadId{0};
    std::atomic<void (*)(qvImage*)> read{nullptr};
    std::atomic<void (*)(QV::Material*)> rebuild{nullptr};
    QV::Thread thread; // last: at exit it is stopped and joined before the lists go
    ~Loader()
    {
        state = QV_LOADER_STOP;
        if (thread.Joinable()) thread.Join();
    }
};

Loader& L()
{
    static Loader loader;
    return loader;
}

void MarkLoaded(qvImage* image)
{
    // An atomic OR, because other threads read this byte while the loader sets its bit.
    std::atomic_ref<uint8_t>(image->flags4).fetch_or(QV_IMG4_LOADED);
}

// One item per cycle, images before materials.
void Body()
{
    Loader& l = L();
    l.threadId = qv_Thread_CurrentId();
    int expected = QV_LOADER_NO_THREAD; // a stop asked before the thread ran stays asked
    l.state.compare_exchange_strong(expected, QV_LOADER_SYNC);
    while (l.state != QV_LOADER_STOP) {
        Sleep(1);
        qvImage* image = nullptr;
        QV::Material* material = nullptr;
        {
            QV::CriticalSectionGuard guard(l.lock);
            if (!l.images.empty()) {
                image = l.images.front();
                l.images.pop_front();
                l.inHand = image;
            } else if (!l.materials.empty()) {
                material = l.materials.front();
                l.materials.pop_front();
            }
        }
        if (image) {
            // The hook is loaded once, so the pointer tested is the pointer called. With none
            // installed the image is still marked loaded, and its waiters go on.
            if (auto read = l.read.load()) read(image);
            MarkLoaded(image);
            // Cleared only after the loaded bit is set: a waiter that sees the image leave the
            // queue after a read also sees it marked.
            QV::CriticalSectionGuard guard(l.lock);
            l.inHand = nullptr;
        } else if (material) {
            if (auto rebuild = l.rebuild.load()) rebuild(material);
        } else if (!l.idle) {
            l.idle = true;
        }
    }
    l.state = QV_LOADER_NO_THREAD;
    l.ended = true;
}

} // namespace

int qv_ImageLoader_StartThread()
{
    Loader& l = L();
    if (l.created.exchange(true)) return 0;
    l.thread = QV::StartThread("image loader", [] {
        qv_Thread_SetIdealProcessor(GetProcessorCount() - 1);
        Body();
    });
    // The started flag stays false here, so ThreadExists says no and the waits do not spin for a
    // thread that will not come.
    if (!l.thread.Joinable()) return 0; // no thread: every load stays synchronous
    l.started = true;
    return 1;
}

bool qv_ImageLoader_ThreadExists()
{
    return L().started && !L().ended;
}

int qv_ImageLoader_State()
{
    return L().state;
}

int qv_ImageLoader_BeginAsync()
{
    Loader& l = L();
    // Only the caller that started the thread waits. Without this the exchange below could find
    // state 0 and leave loading synchronous.
    if (qv_ImageLoader_StartThread())
        while (l.state == QV_LOADER_NO_THREAD && !l.ended) Sleep(1);
    int expected = QV_LOADER_SYNC;
    l.state.compare_exchange_strong(expected, QV_LOADER_ASYNC);
    // On failure the exchange puts the actual state into expected, so this is the earlier state
    // either way: 1 after a switch, 2 when already asynchronous.
    return expected;
}

void qv_ImageLoader_EndAsync(bool wait)
{
    if (wait) qv_ImageLoader_WaitUntilIdle();
    int expected = QV_LOADER_ASYNC;
    // States 0 and 3 do not match and stay as they are, so this cannot undo a stop.
    L().state.compare_exchange_strong(expected, QV_LOADER_SYNC);
}

void qv_ImageLoader_WaitUntilIdle()
{
    while (!L().idle && qv_ImageLoader_ThreadExists()) Sleep(1);
}

bool qv_ImageLoader_IsAsync()
{
    return L().state == QV_LOADER_ASYNC && L().syncDepth == 0;
}

bool qv_ImageLoader_IsBusy()
{
    return !L().idle;
}

void qv_ImageLoader_PushSync()
{
    ++L().syncDepth;
}

void qv_ImageLoader_PopSync()
{
    --L().syncDepth;
}

void qv_ImageLoader_Stop()
{
    Loader& l = L();
    l.state = QV_LOADER_STOP;
    // Body finishes its current item before it sees state 3, then sets state 0 as it leaves.
    if (l.thread.Joinable()) l.thread.Join();
}

void qv_ImageLoader_QueueImage(qvImage* image)
{
    if (!image) return;
    QV::CriticalSectionGuard guard(L().lock);
    L().idle = false;
    L().images.push_back(image);
}

void qv_ImageLoader_QueueMaterial(QV::Material* material)
{
    if (!material) return;
    QV::CriticalSectionGuard guard(L().lock);
    L().idle = false;
    L().materials.push_back(material);
}

void qv_ImageLoader_MoveToFront(qvImage* image)
{
    Loader& l = L();
    QV::CriticalSectionGuard guard(l.lock);
    if (l.images.size() < 2) return;
    auto it = std::find(l.images.begin(), l.images.end(), image);
    // Splicing relinks the node within the list, so nothing is copied and the other images keep
    // their order.
    if (it != l.images.end() && it != l.images.begin()) l.images.splice(l.images.begin(), l.images, it);
}

bool qv_ImageLoader_IsQueued(const qvImage* image)
{
    Loader& l = L();
    QV::CriticalSectionGuard guard(l.lock);
    return l.inHand == image || std::find(l.images.begin(), l.images.end(), image) != l.images.end();
}

int qv_ImageLoader_QueuePosition(const qvImage* image)
{
    Loader& l = L();
    QV::CriticalSectionGuard guard(l.lock);
    int position = 0;
    for (const qvImage* queued : l.images) {
        // An image the loader has in hand has left the list and gives -1, though IsQueued still
        // says true for it.
        if (queued == image) return position;
        ++position;
    }
    return -1;
}

size_t qv_ImageLoader_QueuedImages()
{
    QV::CriticalSectionGuard guard(L().lock);
    return L().images.size();
}

size_t qv_ImageLoader_QueuedMaterials()
{
    QV::CriticalSectionGuard guard(L().lock);
    return L().materials.size();
}

void qv_ImageLoader_Withdraw(const qvImage* image)
{
    Loader& l = L();
    // On the loader thread this would wait for itself, since only that thread clears the image in
    // hand.
    if (!image || qv_Thread_CurrentId() == l.threadId) return;
    for (;;) {
        {
            QV::CriticalSectionGuard guard(l.lock);
            // Removes every entry of the image, should it have been queued twice.
            l.images.remove(const_cast<qvImage*>(image));
            if (l.inHand != image) return;
        }
        // Slept outside the guard's scope, because the loader needs the lock to clear the image in
        // hand.
        Sleep(1);
    }
}

void qv_ImageLoader_ClearImages()
{
    QV::CriticalSectionGuard guard(L().lock);
    // An image already in hand is not affected; the dropped ones do not get the loaded bit.
    L().images.clear();
}

void qv_ImageLoader_ClearMaterials()
{
    QV::CriticalSectionGuard guard(L().lock);
    L().materials.clear();
}

void qv_ImageLoader_SetImageReader(void (*read)(qvImage*))
{
    L().read = read;
}

void qv_ImageLoader_SetMaterialRebuild(void (*rebuild)(QV::Material*))
{
    L().rebuild = rebuild;
}

// The wait follows the queue, not the loaded bit alone: an image loaded at once never gets the
// bit from the loader, and waiting for it would never end.
void qv_Image_WaitForLoader(qvImage* image)
{
    // The loader itself never waits (its reader may release what it reads).
    if (!image || qv_Thread_CurrentId() == L().threadId) return;
    if (qv_ImageLoader_IsBusy()) qv_ImageLoader_MoveToFront(image);
    while (qv_ImageLoader_ThreadExists() && qv_ImageLoader_IsQueued(image)) Sleep(1);
}

qvImage* qv_Image_LoadNow(const char* name)
{
    qvImage* image = qv_Image_Load(name);
    qv_Image_WaitForLoader(image);
    return image;
}
