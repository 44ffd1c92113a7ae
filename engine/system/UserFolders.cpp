/*
 * Derives per-user folders from environment variables, creates them on request and points the
 * script log into one. The two lookup functions only build a path or return an empty string, so
 * nothing touches the disk until the make step. Choosing the log folder chains lookup, creation
 * and path setting, and each failure passes its reason back through the error argument.
 */
#include "engine/system/UserFolders.h"

#include "engine/system/Log.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string qv_UserFolder_State()
{
    // XDG folders must be absolute: a relative value is ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty value fails this test too, because its first character is the terminator.
    if (state && state[0] == '/') return (std::filesystem::path(state) / "Brannoc").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (std::filesystem::path(home) / ".local" / "state" / "Brannoc").string();
    return {};
}

std::string qv_UserFolder_Data()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return (std::filesystem::path(data) / "Brannoc").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return (std::filesystem::path(home) / ".local" / "share" / "Brannoc").string();
    return {};
}

bool qv_UserFolder_Make(const std::string& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no folder given (neither XDG_STATE_HOME nor HOME is an absolute path)";
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
        error = "cannot make the folder " + folder + ": " + code.message();
        return false;
    }
    // Follows symbolic links, so a link to a folder is accepted.
    if (!std::filesystem::is_directory(folder, code)) {
        error = folder + " is not a folder";
        return false;
    }
    return true;
}

bool qv_UserFolder_UseForLogs(const std::string& folder, std::string& error)
{
    const std::string chosen = folder.empty() ? qv_UserFolder_State() : folder;
    // Made before the log path is set, so a failure here leaves the log where it was. An empty
    // result from the state lookup is also refused here.
    if (!qv_UserFolder_Make(chosen, error)) return false;
    const std::string path = (std::filesystem::path(chosen) / QV_SCRIPTLOG_DEFAULT_NAME).string();
    if (!qv_ScriptLog_SetPath(path.c_str())) {
        error = "the log path " + path + " is too long";
        return false;
    }
    return true;
}
