// One loading thread kept for the game's life. Every duel the game loads (a menu duel, a saved or
// restored one, a lesson's, a network match's) is built on it, one after another, while the main
// loop goes on. A thread made for each load paid for its making and ending, for its stack and its
// memory pools made again, and for caches cold on whatever core it landed: about as much processor
// time as the duel's build itself. The kept thread waits on a condition between loads.
#pragma once

#include "engine/system/Thread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class CLoadingWorker {
public:
    // name: the thread's name (at most 15 bytes shown); the thread starts with the first job.
    explicit CLoadingWorker(std::string name);
    ~CLoadingWorker();
    CLoadingWorker(const CLoadingWorker&) = delete;
    CLoadingWorker& operator=(const CLoadingWorker&) = delete;

    // Runs job on the kept thread and returns at once. A job asked while the last one is still
    // returning (it has told its caller it is done, its captures are not yet dropped) runs after
    // it. False (job not run) while an earlier job waits to be taken, after Stop, or when no
    // thread could start. A job that throws is logged, failed(what) runs (when given) on the same
    // thread so the caller learns the job ended, and the thread goes on to the next.
    bool Run(std::function<void()> job, std::function<void(const std::string& what)> failed = nullptr);
    // Lets a running job end, then ends the thread and joins it. Jobs asked after it are refused.
    void Stop();
    // True while a job has been asked and has not yet returned.
    bool Busy() const;

private:
    bool startThread();
    void loop();

    const std::string m_name;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::function<void()> m_job; // the asked job, until the thread takes it
    std::function<void(const std::string&)> m_failed;
    bool m_running = false; // the taken job has not returned yet
    bool m_stopping = false;
    QV::Thread m_thread;
};
