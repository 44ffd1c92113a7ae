/*
 * Checks where the state and data folders are placed for given environment variables, and that the
 * script log can be moved into such a folder. ScopedEnv changes the real process environment and
 * puts it back at the end of its scope, so the tests do not disturb each other. The log path is
 * process-wide too, so the second test saves it first and restores it last.
 */
#include "engine/system/UserFolders.h"

#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Sets or unsets one environment variable for a scope.
class ScopedEnv {
public:
    // Keeps the name pointer without copying the text, so the name must outlive the object; the
    // literals used here do. The old value is copied, because setenv may invalidate what getenv
    // returned.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had) ::setenv(m_name, m_old.c_str(), 1);
        else ::unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    // Kept apart from the text so that a variable that was set but empty is restored as empty and
    // not removed.
    bool m_had = false;
};

TEST(UserFolders, TheStateAndDataFoldersFollowTheEnvironment)
{
    struct Case {
        const char* variable; // XDG_STATE_HOME or XDG_DATA_HOME
        const char* home;
        const char* state;
        const char* data;
    };
    // An empty or relative XDG value falls back to a folder below HOME. Without an absolute HOME
    // there is nothing to fall back on, and the result is an empty string.
    const Case cases[] = {
        {"/var/tmp/x", "/home/ash", "/var/tmp/x/Brannoc", "/var/tmp/x/Brannoc"},
        {nullptr, "/home/ash", "/home/ash/.local/state/Brannoc", "/home/ash/.local/share/Brannoc"},
        {"", "/home/ash", "/home/ash/.local/state/Brannoc", "/home/ash/.local/share/Brannoc"},
        // relative values are ignored
        {"relative/x", "/home/ash", "/home/ash/.local/state/Brannoc", "/home/ash/.local/share/Brannoc"},
        {nullptr, nullptr, "", ""},
        {nullptr, "relative", "", ""},
    };
    for (const Case& c : cases) {
        ScopedEnv state("XDG_STATE_HOME", c.variable);
        ScopedEnv data("XDG_DATA_HOME", c.variable);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(qv_UserFolder_State(), c.state) << (c.variable ? c.variable : "(unset)");
        EXPECT_EQ(qv_UserFolder_Data(), c.data) << (c.variable ? c.variable : "(unset)");
    }
}

// The script log lands in the chosen folder, made with its parents; a folder that cannot be made
// leaves the log where it was.
TEST(UserFolders, LogsGoToTheChosenFolder)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("brannoc_folders_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const std::string before = qv_ScriptLog_GetPath();
    {
        // The temporary path dies at the end of this statement, which is enough because setenv
        // copies the value.
        ScopedEnv state("XDG_STATE_HOME", (root / "state").c_str());
        std::string error;
        ASSERT_TRUE(qv_UserFolder_UseForLogs("", error)) << error;
        EXPECT_EQ(std::string(qv_ScriptLog_GetPath()), (root / "state" / "Brannoc" / "SCRIPT_LOG.TXT").string());
        qv_ScriptLog_Printf("into the state folder");
        qv_ScriptLog_Close();
        EXPECT_TRUE(std::filesystem::exists(root / "state" / "Brannoc" / "SCRIPT_LOG.TXT"));

        ASSERT_TRUE(qv_UserFolder_UseForLogs((root / "chosen" / "logs").string(), error)) << error;
        EXPECT_EQ(std::string(qv_ScriptLog_GetPath()), (root / "chosen" / "logs" / "SCRIPT_LOG.TXT").string());

        // A regular file now occupies the name, so no folder can be made there or below it. Both
        // attempts must fail and leave the path chosen before.
        std::ofstream(root / "a-file") << "x";
        const std::string chosen = qv_ScriptLog_GetPath();
        EXPECT_FALSE(qv_UserFolder_UseForLogs((root / "a-file").string(), error));
        EXPECT_NE(error.find("a-file"), std::string::npos) << error;
        EXPECT_FALSE(qv_UserFolder_UseForLogs((root / "a-file" / "below").string(), error));
        EXPECT_EQ(std::string(qv_ScriptLog_GetPath()), chosen);
    }
    // Restored before the tree is deleted, so that later log output does not go to a folder that
    // is gone.
    qv_ScriptLog_SetPath(before.c_str());
    std::filesystem::remove_all(root);
}

} // namespace
