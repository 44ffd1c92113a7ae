#include "engine/render/RenderLock.h"

#include <atomic>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The recursion is counted here rather than in the mutex: a nested lock (the common case inside
// the frame) is then two plain stores on the holder's own thread, without a locked instruction.
std::mutex g_mutex;

std::atomic<int32_t> g_owner{0};
std::atomic<int32_t> g_depth{0};

int32_t CurrentThread()
{
    // The id is asked of the kernel once per thread; locks are taken thousands of times a frame.
    thread_local const int32_t id = static_cast<int32_t>(syscall(SYS_gettid));
    return id;
}

} // namespace

void qv_RenderLock_Create()
{
    int32_t never = 0;
    g_owner.compare_exchange_strong(never, -1);
}

// The owner word equals the caller's id only while the caller holds the mutex: no other thread
// writes that id, and the holder sets -1 before it lets the mutex go. Owner and depth are written
// only by the holder, so relaxed accesses suffice for it; the mutex orders everything else.
int32_t qvGfxLock()
{
    const int32_t self = CurrentThread();
    if (g_owner.load(std::memory_order_relaxed) == self) {
        g_depth.store(g_depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return self;
    }
    g_mutex.lock();
    g_depth.store(1, std::memory_order_relaxed);
    g_owner.store(self, std::memory_order_relaxed);
    return self;
}

void qvGfxUnlock()
{
    // Only the holder may leave; another thread's stray unlock (or one at depth 0) is ignored
    // instead of corrupting the count.
    if (g_owner.load(std::memory_order_relaxed) != CurrentThread()) return;
    const int32_t depth = g_depth.load(std::memory_order_relaxed);
    if (depth <= 0) return;
    g_depth.store(depth - 1, std::memory_order_relaxed);
    if (depth == 1) {
        g_owner.store(-1, std::memory_order_relaxed);
        g_mutex.unlock();
    }
}

int32_t qv_RenderLock_Owner()
{
    return g_owner.load();
}

int32_t qv_RenderLock_Depth()
{
    return g_depth.load();
}
