// InstanceLock: one running game per name. The lock is an flock on
// $XDG_RUNTIME_DIR/brannoc/<name>.lock (else /tmp/brannoc-<uid>/<name>.lock), held while the
// object lives; the system drops it when the process ends in any way, so a crash leaves no stale
// lock. The name is checked by the command line (IsValidInstanceName) before it becomes a path.
#pragma once

#include <string>

// Letters, digits, '.', '_' and '-', 1 to 64 of them, not starting with '.'.
bool IsValidInstanceName(const std::string& name);

class InstanceLock {
public:
    enum Result { TAKEN,
                  ALREADY_RUNNING,
                  FAILED };
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock of the name; FAILED with the reason when no lock file can be made.
    Result Take(const std::string& name, std::string& error);
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // The folder the lock files are kept in.
    static std::string Folder();

private:
    int m_fd = -1;
    std::string m_path;
};
