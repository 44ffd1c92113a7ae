// The game's loader of the ranking library: what it keeps from a library with all, some or none of
// the exports, that it unloads the library again, and that only an interactive start of the
// program consults it.
#include "game/shell/RankLoader.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A fixture folder of the ranking library standing in for "/".
std::string fixture(const std::string& name)
{
    return std::string(BRANNOC_SOURCE_DIR) + "/tests/rank/fixtures/" + name;
}

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Output {
    int exitCode = -1;
    std::string text; // standard output and standard error
};

Output run(const std::string& command)
{
    Output out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.text.append(chunk, got);
    const int status = pclose(pipe);
    out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool stillLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(RankLoader, KeepsWhatTheExportsItFindsAnswer)
{
    // Each step starts from what the one before kept.
    const struct {
        const char* name;
        std::string path;
        qvRankResult kept;
    } steps[] = {
        {"only RankSystem", BRANNOC_RANK_FAKE_SYSTEM, {4, 2, 0}},
        {"only PixelShaderVersion", BRANNOC_RANK_FAKE_SHADER, {9, 2, 1}},
        {"no library", "/nonexistent/librank.so", {9, 2, 1}},
        {"not a library", std::string(BRANNOC_SOURCE_DIR) + "/tests/rank/fixtures/baseline/proc/meminfo", {9, 2, 1}},
        {"no path", "", {9, 2, 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        qv_Rank_RunLibrary(step.path);
        EXPECT_EQ(qv_Rank_Result().code, step.kept.code);
        EXPECT_EQ(qv_Rank_Result().rank, step.kept.rank);
        EXPECT_EQ(qv_Rank_Result().level, step.kept.level);
        if (!step.path.empty()) {
            EXPECT_FALSE(stillLoaded(step.path)) << "the library is unloaded again";
        }
    }
}

TEST(RankLoader, RunsTheRealLibrary)
{
    setenv("BRANNOC_RANK_ROOT", fixture("vram-128mb").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("BRANNOC_RANK_GL");
    testing::internal::CaptureStdout();
    qv_Rank_RunLibrary(BRANNOC_RANK_LIBRARY);
    const std::string trace = testing::internal::GetCapturedStdout();
    unsetenv("BRANNOC_RANK_ROOT");
    EXPECT_EQ(qv_Rank_Result().code, 0) << trace;
    EXPECT_EQ(qv_Rank_Result().rank, 2) << trace;
    EXPECT_EQ(qv_Rank_Result().level, 3) << trace;
    EXPECT_FALSE(stillLoaded(BRANNOC_RANK_LIBRARY));
}

TEST(RankLoader, LooksBesideTheProgram)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string folder = self;
    folder.erase(folder.find_last_of('/') + 1);
    EXPECT_EQ(qv_Rank_LibraryPath(), folder + "librank.so");
}

// The program beside librank.so rates the machine when started at a terminal, and not when its
// input is a script.
TEST(RankLoader, OnlyAnInteractiveStartConsultsTheLibrary)
{
    // The console: the windowed game consults the library on every start.
    const std::string program = quoted(BRANNOC_PROGRAM) + " -console";
    const std::string environment = "env -u DISPLAY -u BRANNOC_RANK_GL BRANNOC_RANK_ROOT=" + quoted(fixture("baseline")) + " ";
    const auto scripted = run(environment + "timeout 30 " + program + " </dev/null");
    EXPECT_EQ(scripted.exitCode, 0) << scripted.text;
    EXPECT_NE(scripted.text.find("Brannoc engine console"), std::string::npos) << scripted.text;
    EXPECT_EQ(scripted.text.find("ANALYZE SYSTEM"), std::string::npos) << scripted.text;

    // script(1) gives the program a terminal of its own and types "Quit" into it.
    const auto interactive = run("printf 'Quit\\n' | " + environment + "timeout 30 script -qec " + quoted("sleep 0.5; exec " + program) + " /dev/null");
    if (interactive.text.find("pseudo-terminal") != std::string::npos) GTEST_SKIP() << "no terminal to be had: " << interactive.text;
    EXPECT_NE(interactive.text.find("ANALYZE AnalyzeGPUUsingD3D 0"), std::string::npos) << interactive.text;
    EXPECT_NE(interactive.text.find("Brannoc engine console"), std::string::npos) << interactive.text;
}

} // namespace
