/*
 * Loads the ranking library found beside the executable, calls its two exports and keeps their
 * answers in g_result.
 */
#include "game/shell/RankLoader.h"

#include "engine/system/Thread.h"

#include <unistd.h>

namespace {

qvRankResult g_result;

} // namespace

std::string qv_Rank_LibraryPath()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    // readlink cuts a long path silently, so a result that fills the buffer counts as a failure.
    if (length <= 0 || size_t(length) >= sizeof self) return {};
    std::string path(self, size_t(length));
    // Keeps the last slash: "/opt/game/bin" becomes "/opt/game/".
    path.erase(path.find_last_of('/') + 1);
    return path + "librank.so";
}

void qv_Rank_Run()
{
    qv_Rank_RunLibrary(qv_Rank_LibraryPath());
}

void qv_Rank_RunLibrary(const std::string& path)
{
    // Set before anything can fail, so an early return does not leave an earlier run's code.
    g_result.code = 9;
    if (path.empty()) return;
    void* library = qv_Library_Load(path.c_str());
    if (!library) return;
    using RankSystem = int (*)(int*);
    using PixelShaderVersion = int (*)();
    if (const auto rankSystem = reinterpret_cast<RankSystem>(qv_Library_GetSymbol(library, "RankSystem"))) g_result.code = rankSystem(&g_result.rank);
    if (const auto pixelShaderVersion = reinterpret_cast<PixelShaderVersion>(qv_Library_GetSymbol(library, "PixelShaderVersion"))) g_result.level = pixelShaderVersion();
    // Unloaded only after both calls; the answers kept are plain numbers.
    qv_Library_Free(library);
}

const qvRankResult& qv_Rank_Result()
{
    return g_result;
}
