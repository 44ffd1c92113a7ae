// The kernel services of the engine over POSIX: threads, critical sections, processor facts,
// sleeping, the monotonic clock, libraries loaded by name and the computer name.
// Every engine thread starts through QV::StartThread: it names the thread, registers it with the
// memory manager (per-thread pools) and the crash handler, and catches whatever escapes the body,
// so a failing thread logs its error and ends alone instead of taking the process down.
// qv_MainThreadId is 0 until qv_Startup records the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The id of the thread that called qv_Startup; 0 until then.
extern std::atomic<uint64_t> qv_MainThreadId;

// The calling thread's id (never 0) and whether it is the recorded main thread. Before the main
// thread is recorded no thread counts as the main thread.
uint64_t qv_Thread_CurrentId();
bool qv_Thread_IsMainThread();
// Records the calling thread as the main thread.
void qv_Thread_RecordMainThread();

// The calling thread's name into buffer (at most 16 bytes with the terminator); false on failure.
bool qv_Thread_GetName(char* buffer, size_t size);

// The crash-handler registration point: the hook runs on each engine thread as it starts (for
// example to install an alternate signal stack). The default hook does nothing.
using qvThreadCrashHook = void (*)(const char* threadName);
void qv_Thread_SetCrashHook(qvThreadCrashHook hook);

// Logical processors the process may run on (its affinity, else those online), at least 1.
int GetProcessorCount();
// Binds the calling thread to the processors whose bits are set in mask (bit n = processor n).
// False when the mask names no processor the process may use.
bool qv_Thread_SetAffinity(uint64_t mask);
// Prefers one processor for the calling thread: on Linux it binds the thread to it. False for a
// processor outside 0..63 or one the process may not use.
bool qv_Thread_SetIdealProcessor(int processor);

// Suspends the calling thread for ms milliseconds (0 yields).
void Sleep(uint32_t ms);
// Milliseconds and microseconds of the monotonic clock, from an arbitrary base; never go back.
uint64_t qv_Sys_MonotonicMs();
uint64_t qv_Sys_MonotonicUs();

// Libraries loaded by name. Null handle or symbol when not found; qv_Library_LastError tells why.
void* qv_Library_Load(const char* name);
void* qv_Library_GetSymbol(void* library, const char* symbol);
void qv_Library_Free(void* library);
const char* qv_Library_LastError();

// The computer's network name into buffer (size in bytes, including the terminator). On entry
// *size is the buffer size; on success it becomes the name length. False when the buffer is too
// small (then *size is the size needed) or the name cannot be read.
bool GetComputerNameA(char* buffer, uint32_t* size);

namespace QV {

// A joinable engine thread. The handle joins on destruction when the thread is still joinable, so
// a forgotten thread never terminates the process.
class Thread {
public:
    Thread() = default;
    Thread(Thread&& other) noexcept = default;
    Thread& operator=(Thread&& other) noexcept;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool Joinable() const { return m_thread.joinable(); }
    void Join();
    // Joins when the thread has ended within timeoutMs; false (thread still running) otherwise.
    bool JoinFor(uint32_t timeoutMs);
    bool Finished() const { return m_state && m_state->finished.load(); }
    // True when the body ended by an exception (caught and logged by the thread).
    bool Failed() const { return m_state && m_state->failed.load(); }
    // Gives up the handle; the thread runs on alone.
    void Detach();

    // Shared by the handle and the running thread.
    struct State {
        std::atomic<bool> finished{false};
        std::atomic<bool> failed{false};
        std::mutex lock;
        std::condition_variable ended;
    };

private:
    friend Thread StartThread(const char* name, std::function<void()> body);
    std::thread m_thread;
    std::shared_ptr<State> m_state;
};

// Starts body on a new engine thread called name (first 15 bytes: the system's limit). When the
// system cannot make a thread the error goes to standard error and the handle is not Joinable.
Thread StartThread(const char* name, std::function<void()> body);

// A critical section: a recursive mutex, taken again by the thread that holds it.
class CriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    bool TryEnter() { return m_mutex.try_lock(); }
    void Leave() { m_mutex.unlock(); }
    std::recursive_mutex& Native() { return m_mutex; }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for a scope; left on every path, exceptions included.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CriticalSectionGuard() { m_section.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace QV
