// Facts about this build and this program file: the build text that peers compare before they
// play together (the lobby key "BUILD_NUMBER", a lobby search filter, the metric uploads' "a:B"),
// and the folder the program runs from. Both are computed once and stay for the whole run; any
// thread.
#pragma once

#include <cstddef>

// "Built on 20yy-mm-dd at hh:mm.ss (kind) - platform", from the compiler's date and time of this
// file. The kind is the build type given by BRANNOC_BUILD_KIND (the build system's), else
// "Release" or "Debug" by NDEBUG; the platform names the system and processor family.
const char* qv_GetBuildString();
const char* qv_BuildKind();
const char* qv_BuildPlatform();

struct qvBuildStamp {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};
// Reads the compiler's __DATE__ ("Mmm dd yyyy") and __TIME__ ("hh:mm:ss"); false when either is
// malformed (the stamp is then all zero).
bool qv_ParseBuildStamp(const char* date, const char* time, qvBuildStamp& out);
// Writes the build text for a stamp into buffer; the length written, or 0 when it does not fit.
size_t qv_FormatBuildString(const qvBuildStamp& stamp, const char* kind, const char* platform,
                            char* buffer, size_t size);

// The program file's folder up to and including its last '/', from /proc/self/exe; "" when it
// cannot be determined.
const char* qv_GetModuleFolder();
// The folder part of a path, up to and including its last '/'; false (buffer "") when the path
// has none or the buffer is too small.
bool qv_FolderOfPath(const char* path, char* buffer, size_t size);
