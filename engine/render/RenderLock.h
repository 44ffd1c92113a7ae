// The render lock: one recursive lock around all graphics-device work of every thread. The
// frame, the render tasks, texture creation and shader compilation hold it for their whole work
// and nest further locks freely; the small device operations they call take none of their own.
// The owner is the holding thread's id, -1 while the lock is free and 0 before its first use.
// qv_RenderLock_Create runs at start-up, before any second thread exists, so no two threads can
// race to make the lock on its first use.
#pragma once

#include <cstdint>

void qv_RenderLock_Create();
// Enters the lock and returns the caller's id.
int32_t qvGfxLock();
// Leaves one level; at depth 0 it does nothing.
void qvGfxUnlock();
int32_t qv_RenderLock_Owner();
int32_t qv_RenderLock_Depth();

namespace QV {
// Holds the render lock for a scope.
class GfxLockGuard {
public:
    GfxLockGuard() { qvGfxLock(); }
    ~GfxLockGuard() { qvGfxUnlock(); }
    GfxLockGuard(const GfxLockGuard&) = delete;
    GfxLockGuard& operator=(const GfxLockGuard&) = delete;
};
} // namespace QV
