/*
 * Keeps a second process from running under the same instance name by holding an exclusive flock
 * on a per-user file. Take checks the name, makes and verifies the folder, then opens the file and
 * locks it without waiting. The open descriptor in m_fd carries the lock until Release closes it.
 */
#include "game/shell/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

std::string InstanceLock::Folder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the /tmp folder, whose uid suffix keeps
    // users apart.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/brannoc";
    return "/tmp/brannoc-" + std::to_string(::getuid());
}

InstanceLock::Result InstanceLock::Take(const std::string& name, std::string& error)
{
    // Whatever this object held is given up first, so after a failed Take it holds nothing.
    Release();
    if (!IsValidInstanceName(name)) {
        error = "the instance name '" + name + "' cannot name a lock file";
        return FAILED;
    }
    const std::string folder = Folder();
    // Private to the user: another user's folder of the same name is not ours to lock in. The
    // runtime folder itself is made when missing (private too).
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) ::mkdir(folder.substr(0, slash).c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return FAILED;
    }
    struct stat info = {};
    // lstat does not follow a symbolic link, so a link placed at this path fails the folder test.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        error = folder + " is not a folder of this user";
        return FAILED;
    }
    const std::string path = folder + "/" + name + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return FAILED;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return ALREADY_RUNNING;
        error = "cannot lock " + path + ": " + std::strerror(code);
        return FAILED;
    }
    m_fd = fd;
    m_path = path;
    return TAKEN;
}

void InstanceLock::Release()
{
    if (m_fd < 0) return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool IsValidInstanceName(const std::string& name)
{
    // With '/' refused below, the name stays a single path component: "game-1" passes, "a/b" and
    // ".x" do not.
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}
