#include "engine/render/RenderLock.h"

#include <atomic>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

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
    Lock();
    int32_t never = 0;
    g_owner.compare_exchange_strong(never, -1);
}

int32_t qvGfxLock()
{
    const int32_t self = CurrentThread();
    Lock().lock();
    g_depth.fetch_add(1);
    g_owner.store(self);
    return self;
}

void qvGfxUnlock()
{
    // Only the holder may leave; another thread's stray unlock (or one at depth 0) is ignored
    // instead of corrupting the count.
    if (g_depth.load() == 0 || g_owner.load() != CurrentThread()) return;
    if (g_depth.fetch_sub(1) == 1) g_owner.store(-1);
    Lock().unlock();
}

int32_t qv_RenderLock_Owner()
{
    return g_owner.load();
}

int32_t qv_RenderLock_Depth()
{
    return g_depth.load();
}
