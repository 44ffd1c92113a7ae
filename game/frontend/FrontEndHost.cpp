/*
 * Runs loader bodies on a worker thread, brings their completion step back to the thread that
 * polls, and gives the default host its viewport, clock and browser start. Start sets the flags
 * and launches the worker, the worker marks its end, and Poll then joins it and runs the
 * completion. Ids of started browser processes stay in a list shared under a lock until a later
 * start reaps them.
 */
#include "game/frontend/FrontEndHost.h"

#include "engine/render/Viewport.h"
#include "engine/system/Clock.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

extern char** environ;

namespace {
std::atomic<uint64_t> g_currentLoadingThread{0};

// Browsers started earlier that have ended are reaped at the next start.
std::mutex g_childLock;
std::vector<pid_t> g_children;
// With WNOHANG, waitpid gives 0 only for a child still running; an ended child or an error drops
// the entry. After an erase the index stays, because the next entry has moved into its place.
void reapChildren()
{
    std::lock_guard<std::mutex> hold(g_childLock);
    for (size_t i = 0; i < g_children.size();) {
        int status = 0;
        if (waitpid(g_children[i], &status, WNOHANG) != 0) g_children.erase(g_children.begin() + long(i));
        else ++i;
    }
}
} // namespace

// ---- loading thread ------------------------------------------------------------------------------

FrontEndLoadingThread::~FrontEndLoadingThread()
{
    // The worker writes to this object's members, so it must end before they go.
    if (m_thread.Joinable()) m_thread.Join();
}

bool FrontEndLoadingThread::Start(std::function<void()> body, std::function<void()> completion, int32_t state)
{
    if (m_active.load()) return false;
    // An ended worker still has to be joined before its handle is replaced.
    if (m_thread.Joinable()) m_thread.Join();
    m_completion = std::move(completion);
    m_state.store(state);
    m_ended.store(false);
    // Set before the thread starts, or a very short body could clear the flag first and leave it
    // stuck at true.
    m_active.store(true);
    m_thread = QV::StartThread("frontend load", [this, body = std::move(body)] {
        g_currentLoadingThread.store(qv_Thread_CurrentId());
        if (body) body();
        // The wrapper, not the body, ends the load: a body that returns early still clears both.
        g_currentLoadingThread.store(0);
        // Poll needs ended set and active clear, so between these two stores it still waits.
        m_ended.store(true);
        m_active.store(false);
    });
    if (!m_thread.Joinable()) {
        m_active.store(false);
        return false;
    }
    return true;
}

bool FrontEndLoadingThread::Poll()
{
    if (!m_ended.load() || m_active.load()) return false;
    m_ended.store(false);
    if (m_thread.Joinable()) m_thread.Join();
    // Moved out and cleared first, so a completion that calls Start does not lose the new loader's
    // completion.
    std::function<void()> completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion) completion();
    return true;
}

bool FrontEndLoadingThread::Wait(uint32_t timeoutMs)
{
    // No thread to join counts as finished. Waiting never runs the completion; that is left to
    // Poll.
    if (!m_thread.Joinable()) return true;
    return m_thread.JoinFor(timeoutMs);
}

uint64_t FrontEndLoadingThread::CurrentLoadingThread() { return g_currentLoadingThread.load(); }

// ---- host defaults ---------------------------------------------------------------------------------

int32_t IFrontEndHost::ProcessorCount() const { return int32_t(std::thread::hardware_concurrency()); }

qvViewport* IFrontEndHost::CreateViewport(int id, int width, int height, float nearClip, float farClip, uint32_t clear,
                                          uint32_t clear2)
{
    (void)clear2;
    qvViewport* viewport = qv_Viewport_Create(id, width, height);
    if (!viewport) return nullptr;
    qv_Viewport_SetClipPlanes(viewport, nearClip, farClip);
    viewport->clearColour = clear;
    viewport->flags |= QV_VIEWPORT_CLEAR_COLOUR | QV_VIEWPORT_CLEAR_DEPTH;
    return viewport;
}

void IFrontEndHost::DestroyViewport(qvViewport* viewport) { qv_Viewport_Destroy(viewport); }

double IFrontEndHost::GameSeconds() const { return qv_Time_Seconds(); }

int IFrontEndHost::SpawnBrowser(const std::vector<std::string>& argv)
{
    reapChildren();
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // These pointers borrow the caller's strings, which must stay unchanged until the spawn
    // returns; the null after them ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    // A failed spawn returns its positive error number, apart from the -1 for an empty vector.
    if (result != 0) return result;
    std::lock_guard<std::mutex> hold(g_childLock);
    g_children.push_back(pid);
    return 0;
}
