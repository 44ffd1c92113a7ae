// Kernel services over POSIX and the C++ standard library.
#include "engine/system/Thread.h"

#include "engine/system/FatalError.h"
#include "engine/system/Memory.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

std::atomic<uint64_t> qv_MainThreadId{0};

namespace {

std::atomic<qvThreadCrashHook> s_crashHook{nullptr};

// dlerror's text is only valid until the next dl call, so each thread keeps its own copy.
thread_local char t_libraryError[256] = "";

void StoreLibraryError(const char* text)
{
    std::snprintf(t_libraryError, sizeof t_libraryError, "%s", text ? text : "");
}

void LogThreadFailure(const char* name, const char* what)
{
    // The console is not guaranteed to exist (or to be safe to enter) here, so standard error
    // carries the report.
    std::fprintf(stderr, "Thread '%s' ended by an exception: %s\n", name, what);
    std::fflush(stderr);
}

// Runs on the new thread for its whole life: registration, crash hook, body, clean-up.
class ThreadRun {
public:
    ThreadRun(const char* name, std::shared_ptr<QV::Thread::State> state) : m_state(std::move(state))
    {
        std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
        pthread_setname_np(pthread_self(), m_name);
        qv_Mem_RegisterThread();
        if (qvThreadCrashHook hook = s_crashHook.load()) hook(m_name);
    }
    // Also runs when the thread is cancelled or leaves through pthread_exit.
    ~ThreadRun()
    {
        qv_Mem_UnregisterThread();
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->finished.store(true);
        m_state->ended.notify_all();
    }
    ThreadRun(const ThreadRun&) = delete;
    ThreadRun& operator=(const ThreadRun&) = delete;

    void Run(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const QV::FatalError& error) {
            // The report is logged already; this line says which thread it ended.
            Fail(error.what());
        } catch (const std::exception& error) {
            Fail(error.what());
        } catch (...) {
            RethrowThreadExit();
            Fail("an exception of unknown type");
        }
    }

private:
    // Cancellation and pthread_exit unwind as a foreign exception (no C++ type) that must not be
    // swallowed. Found by its missing type rather than by catching abi::__forced_unwind, which
    // the undefined-behaviour sanitizer rejects.
    void RethrowThreadExit()
    {
        if (abi::__cxa_current_exception_type() == nullptr) {
            m_state->failed.store(true);
            throw;
        }
    }

    void Fail(const char* what)
    {
        m_state->failed.store(true);
        LogThreadFailure(m_name, what);
    }

    char m_name[16];
    std::shared_ptr<QV::Thread::State> m_state;
};

} // namespace

uint64_t qv_Thread_CurrentId() { return uint64_t(gettid()); }

bool qv_Thread_IsMainThread()
{
    const uint64_t main = qv_MainThreadId.load();
    return main != 0 && main == qv_Thread_CurrentId();
}

void qv_Thread_RecordMainThread() { qv_MainThreadId.store(qv_Thread_CurrentId()); }

bool qv_Thread_GetName(char* buffer, size_t size)
{
    if (!buffer || size == 0) return false;
    return pthread_getname_np(pthread_self(), buffer, size) == 0;
}

void qv_Thread_SetCrashHook(qvThreadCrashHook hook) { s_crashHook.store(hook); }

int GetProcessorCount()
{
    // The processors this process may run on: a container or a taskset limit counts, so that a
    // pool sized from it does not oversubscribe.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    long count = 0;
    if (sched_getaffinity(getpid(), sizeof allowed, &allowed) == 0) count = CPU_COUNT(&allowed);
    if (count < 1) count = sysconf(_SC_NPROCESSORS_ONLN);
    if (count < 1) count = long(std::thread::hardware_concurrency());
    return count < 1 ? 1 : int(count > INT_MAX ? INT_MAX : count);
}

bool qv_Thread_SetAffinity(uint64_t mask)
{
    if (mask == 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
        if (mask & (uint64_t(1) << cpu)) CPU_SET(cpu, &set);
    // The system refuses a set that holds no processor the process may use.
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

bool qv_Thread_SetIdealProcessor(int processor)
{
    // Linux has no soft processor preference; binding to the one processor is the nearest.
    if (processor < 0 || processor >= 64) return false;
    return qv_Thread_SetAffinity(uint64_t(1) << processor);
}

void Sleep(uint32_t ms)
{
    if (ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t qv_Sys_MonotonicUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

uint64_t qv_Sys_MonotonicMs() { return qv_Sys_MonotonicUs() / 1000u; }

void* qv_Library_Load(const char* name)
{
    if (!name || !*name) {
        StoreLibraryError("no library name");
        return nullptr;
    }
    dlerror();
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library && !std::strchr(name, '/') && !std::strstr(name, ".so")) {
        // A bare module name, as Windows callers give it: look for the shared-object file.
        char file[512];
        std::snprintf(file, sizeof file, "lib%s.so", name);
        library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::snprintf(file, sizeof file, "%s.so", name);
            library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        }
    }
    if (!library) StoreLibraryError(dlerror());
    else StoreLibraryError("");
    return library;
}

void* qv_Library_GetSymbol(void* library, const char* symbol)
{
    if (!library || !symbol || !*symbol) {
        StoreLibraryError("no library or symbol name");
        return nullptr;
    }
    dlerror();
    void* address = dlsym(library, symbol);
    const char* error = dlerror();
    StoreLibraryError(error);
    return error ? nullptr : address;
}

void qv_Library_Free(void* library)
{
    if (library) dlclose(library);
}

const char* qv_Library_LastError() { return t_libraryError; }

bool GetComputerNameA(char* buffer, uint32_t* size)
{
    if (!size) return false;
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return false;
    const size_t length = std::strlen(name);
    if (!buffer || *size < length + 1) {
        *size = uint32_t(length + 1);
        return false;
    }
    std::memcpy(buffer, name, length + 1);
    *size = uint32_t(length);
    return true;
}

namespace QV {

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        if (m_thread.joinable()) m_thread.join();
        m_thread = std::move(other.m_thread);
        m_state = std::move(other.m_state);
    }
    return *this;
}

Thread::~Thread()
{
    if (m_thread.joinable()) m_thread.join();
}

void Thread::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

bool Thread::JoinFor(uint32_t timeoutMs)
{
    if (!m_thread.joinable()) return true;
    {
        std::unique_lock<std::mutex> hold(m_state->lock);
        if (!m_state->ended.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                     [this] { return m_state->finished.load(); }))
            return false;
    }
    // The body has ended; what is left of the thread is its return.
    m_thread.join();
    return true;
}

void Thread::Detach()
{
    if (m_thread.joinable()) m_thread.detach();
}

Thread StartThread(const char* name, std::function<void()> body)
{
    Thread thread;
    thread.m_state = std::make_shared<Thread::State>();
    std::string threadName = name ? name : "";
    try {
        thread.m_thread = std::thread([state = thread.m_state, threadName, body = std::move(body)]() {
            ThreadRun run(threadName.c_str(), state);
            run.Run(body);
        });
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "Thread '%s' could not start: %s\n", threadName.c_str(), error.what());
        thread.m_state.reset();
    }
    return thread;
}

} // namespace QV
