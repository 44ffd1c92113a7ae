/*
 * Holds the program's error callback behind a mutex and the maths-error latch in an atomic flag,
 * so reports may come from several threads.
 */
#include "engine/physics/PhysError.h"

#include "engine/system/FatalError.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex g_callbackLock;
std::function<void(int, const char*)> g_callback;
std::atomic<bool> g_mathsErrorReported{false};

} // namespace

void qv_Phys_SetErrorCallback(std::function<void(int, const char*)> callback)
{
    std::lock_guard<std::mutex> guard(g_callbackLock);
    g_callback = std::move(callback);
}

void qv_Phys_ReportError(int number, const char* text)
{
    std::function<void(int, const char*)> callback;
    {
        std::lock_guard<std::mutex> guard(g_callbackLock);
        // Copied under the lock but called after its release, so a callback that itself calls
        // qv_Phys_SetErrorCallback does not lock the mutex twice.
        callback = g_callback;
    }
    if (callback) callback(number, text);
    if (text) QV_FATAL("Physics Error", "%d) %s", number, text);
    else QV_FATAL("Physics Error", "Error = %d", number);
}

bool qv_Phys_TakeMathsErrorLatch() { return !g_mathsErrorReported.exchange(true); }

void qv_Phys_ResetMathsErrorLatch() { g_mathsErrorReported.store(false); }
