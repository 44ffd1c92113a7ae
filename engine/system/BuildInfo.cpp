// The build text takes this file's compile date and time: the build refreshes it whenever this
// file is compiled, which every fresh build does.
#include "engine/system/BuildInfo.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifndef BRANNOC_BUILD_KIND
#ifdef NDEBUG
#define BRANNOC_BUILD_KIND "Release"
#else
#define BRANNOC_BUILD_KIND "Debug"
#endif
#endif

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool ReadNumber(const char*& at, int digits, int& out)
{
    out = 0;
    int read = 0;
    while (*at == ' ' && read == 0 && digits > 1) { // __DATE__ pads a one-digit day with a blank
        ++at;
        --digits;
    }
    for (; read < digits; ++read, ++at) {
        if (*at < '0' || *at > '9') return false;
        out = out * 10 + (*at - '0');
    }
    return true;
}

bool ParseDate(const char* date, qvBuildStamp& out)
{
    if (std::strlen(date) != 11 || date[3] != ' ' || date[6] != ' ') return false;
    out.month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(date, kMonths[m], 3) == 0) out.month = m + 1;
    const char* at = date + 4;
    if (out.month == 0 || !ReadNumber(at, 2, out.day)) return false;
    at = date + 7;
    return ReadNumber(at, 4, out.year) && out.day >= 1 && out.day <= 31;
}

bool ParseTime(const char* time, qvBuildStamp& out)
{
    if (std::strlen(time) != 8 || time[2] != ':' || time[5] != ':') return false;
    const char* at = time;
    if (!ReadNumber(at, 2, out.hour)) return false;
    at = time + 3;
    if (!ReadNumber(at, 2, out.minute)) return false;
    at = time + 6;
    return ReadNumber(at, 2, out.second) && out.hour < 24 && out.minute < 60 && out.second <= 60;
}

struct BuildText {
    char text[160] = {};
};

BuildText MakeBuildText()
{
    BuildText build;
    qvBuildStamp stamp;
    qv_ParseBuildStamp(__DATE__, __TIME__, stamp);
    qv_FormatBuildString(stamp, qv_BuildKind(), qv_BuildPlatform(), build.text, sizeof build.text);
    return build;
}

struct ModuleFolder {
    char path[PATH_MAX + 1] = {};
};

ModuleFolder FindModuleFolder()
{
    ModuleFolder folder;
    char exe[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // A result that fills the whole buffer may have been cut short.
    if (length <= 0 || size_t(length) >= sizeof exe - 1) return folder;
    exe[length] = '\0';
    qv_FolderOfPath(exe, folder.path, sizeof folder.path);
    return folder;
}

} // namespace

const char* qv_BuildKind() { return BRANNOC_BUILD_KIND; }

const char* qv_BuildPlatform()
{
#if defined(__x86_64__)
    return "Linux x86-64";
#elif defined(__aarch64__)
    return "Linux AArch64";
#else
    return "Linux";
#endif
}

bool qv_ParseBuildStamp(const char* date, const char* time, qvBuildStamp& out)
{
    out = qvBuildStamp{};
    qvBuildStamp stamp;
    if (!date || !time || !ParseDate(date, stamp) || !ParseTime(time, stamp)) return false;
    out = stamp;
    return true;
}

size_t qv_FormatBuildString(const qvBuildStamp& stamp, const char* kind, const char* platform,
                            char* buffer, size_t size)
{
    if (!buffer || size == 0) return 0;
    const int written = std::snprintf(buffer, size, "Built on 20%02i-%02i-%02i at %02i:%02i.%02i (%s) - %s",
                                      stamp.year % 100, stamp.month, stamp.day, stamp.hour, stamp.minute,
                                      stamp.second, kind ? kind : "", platform ? platform : "");
    if (written < 0 || size_t(written) >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return size_t(written);
}

const char* qv_GetBuildString()
{
    static const BuildText build = MakeBuildText();
    return build.text;
}

bool qv_FolderOfPath(const char* path, char* buffer, size_t size)
{
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    if (!path) return false;
    const char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    const size_t length = size_t(slash - path) + 1;
    if (length >= size) return false;
    std::memcpy(buffer, path, length);
    buffer[length] = '\0';
    return true;
}

const char* qv_GetModuleFolder()
{
    static const ModuleFolder folder = FindModuleFolder();
    return folder.path;
}
