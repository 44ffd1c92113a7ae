/*
 * Runs jobs one at a time on a single thread, started by the first Run and kept until Stop. Run
 * puts a job in the one-place slot m_job and wakes loop, which moves it out, runs it without the
 * lock and waits again. m_lock guards the slot and both flags.
 */
#include "game/shell/LoadingWorker.h"

#include <cstdio>
#include <exception>
#include <utility>

CLoadingWorker::CLoadingWorker(std::string name) : m_name(std::move(name)) {}

CLoadingWorker::~CLoadingWorker() { Stop(); }

bool CLoadingWorker::Run(std::function<void()> job, std::function<void(const std::string& what)> failed)
{
    if (!job) return false;
    std::unique_lock<std::mutex> hold(m_lock);
    // The slot empties when loop takes the job: while A runs, B can be queued, but C is refused
    // until B is taken.
    if (m_stopping || m_job) return false;
    if (!m_thread.Joinable() && !startThread()) return false;
    m_job = std::move(job);
    m_failed = std::move(failed);
    hold.unlock();
    m_changed.notify_all();
    return true;
}

// Called with m_lock held, so the new thread cannot look at the slot until Run has filled it.
bool CLoadingWorker::startThread()
{
    m_thread = QV::StartThread(m_name.c_str(), [this] { loop(); });
    return m_thread.Joinable();
}

void CLoadingWorker::Stop()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joined with m_lock released, because loop needs it to finish.
    if (m_thread.Joinable()) m_thread.Join();
}

bool CLoadingWorker::Busy() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return bool(m_job) || m_running;
}

void CLoadingWorker::loop()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_stopping || bool(m_job); });
        // An asked job runs even when a stop came after it: its caller waits on what it does.
        if (!m_job) return;
        std::function<void()> job = std::move(m_job);
        std::function<void(const std::string&)> failed = std::move(m_failed);
        // A moved-from std::function has an unspecified state; without the reset, Run and Busy
        // could still see a job.
        m_job = nullptr;
        m_failed = nullptr;
        m_running = true;
        hold.unlock();
        std::string what;
        bool threw = false;
        try {
            job();
        } catch (const std::exception& e) {
            threw = true;
            what = e.what();
        } catch (...) {
            threw = true;
            what = "an unknown exception";
        }
        if (threw) {
            std::fprintf(stderr, "Brannoc: a job of the loading thread '%s' failed: %s\n", m_name.c_str(), what.c_str());
            if (failed) failed(what);
        }
        // Its captures go here, on this thread, as a thread made for the job would drop them.
        job = nullptr;
        failed = nullptr;
        hold.lock();
        m_running = false;
    }
}
