#include "rank/RankSources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define QV_RANK_HAS_TSC 1
#endif

namespace {

// A small text file whole ("" when missing); sysfs and procfs files report no size, so read on.
// Only a regular file is read: opening a FIFO would wait for a writer for ever, and a device
// could block or never end, so such a source is skipped with a trace line and counts as
// missing (the rule that needs it then answers with its own code).
std::string readText(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return text;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::printf("SKIPPED %s: not a regular file\n", path.c_str());
        ::close(fd);
        return text;
    }
    char chunk[4096];
    ssize_t got = 0;
    while (text.size() < (1u << 22) && (got = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, size_t(got));
    ::close(fd);
    return text;
}

bool startsWith(const std::string& text, size_t at, const char* word)
{
    return text.compare(at, std::strlen(word), word) == 0;
}

// Unsigned decimal at `at`; false when there is no digit or it passes 64 bits.
bool readDecimal(const std::string& text, size_t at, uint64_t* value, size_t* end = nullptr)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
    uint64_t v = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = uint64_t(text[at] - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *value = v;
    if (end) *end = at;
    return true;
}

// A decimal fraction such as "2445.406", without the locale's decimal sign.
bool readMHz(const std::string& text, size_t at, float* mhz)
{
    uint64_t whole = 0;
    size_t end = 0;
    if (!readDecimal(text, at, &whole, &end)) return false;
    double value = double(whole);
    if (end < text.size() && text[end] == '.') {
        double scale = 0.1;
        for (size_t i = end + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) value += scale * (text[i] - '0');
    }
    *mhz = float(value);
    return true;
}

// The value after the ':' of a "key : value" line starting at `at`; npos when the line has none.
size_t valueOf(const std::string& text, size_t at)
{
    const size_t eol = text.find('\n', at);
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos || (eol != std::string::npos && colon > eol)) return std::string::npos;
    return colon + 1;
}

uint64_t hexFile(const std::string& path)
{
    const std::string text = readText(path);
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 16);
}

#ifdef QV_RANK_HAS_TSC
struct Mark {
    uint64_t ns = 0;
    uint64_t ticks = 0;
};

uint64_t nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// The counter and the clock read together when the library is loaded; the processor's speed is
// measured from here, so a start-up that asks at once waits only what remains of the 50 ms.
Mark g_loadMark;

__attribute__((constructor)) void markLoad()
{
    g_loadMark.ns = nowNs();
    g_loadMark.ticks = __rdtsc();
}

float timedMHz()
{
    constexpr uint64_t kMinimumNs = 50u * 1000000u;
    uint64_t now = nowNs();
    while (now - g_loadMark.ns < kMinimumNs) {
        const uint64_t left = kMinimumNs - (now - g_loadMark.ns);
        timespec pause{0, long(left)};
        nanosleep(&pause, nullptr);
        now = nowNs();
    }
    // The counter is read at the same moment as the clock: the ticks and the time span the same
    // interval (reading them at different moments skewed the speed by the time in between).
    const uint64_t ticks = __rdtsc();
    const double elapsedNs = double(now - g_loadMark.ns);
    return float(double(ticks - g_loadMark.ticks) * 1000.0 / elapsedNs);
}
#endif

} // namespace

std::string qv_Rank_Root()
{
    const char* root = std::getenv("BRANNOC_RANK_ROOT");
    std::string path = root ? root : "";
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

uint64_t qv_Rank_ParseMemInfo(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        if (startsWith(text, at, "MemTotal:")) {
            uint64_t kB = 0;
            if (!readDecimal(text, at + 9, &kB) || kB > UINT64_MAX / 1024) return 0;
            return kB * 1024;
        }
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos) break;
        at = eol + 1;
    }
    return 0;
}

void qv_Rank_ParseCpuInfo(const std::string& text, unsigned* cores, float* mhz)
{
    unsigned count = 0;
    bool speedRead = false;
    for (size_t at = 0; at < text.size();) {
        const size_t value = valueOf(text, at);
        if (value != std::string::npos) {
            // "processor\t: 0" counts; "model name", "processor id" and the like do not.
            if (startsWith(text, at, "processor")) {
                size_t i = at + 9;
                while (text[i] == ' ' || text[i] == '\t') ++i;
                if (text[i] == ':') ++count;
            } else if (!speedRead && startsWith(text, at, "cpu MHz")) {
                speedRead = readMHz(text, value, mhz);
            }
        }
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos) break;
        at = eol + 1;
    }
    *cores = count;
    if (!speedRead) *mhz = 0;
}

uint64_t qv_Rank_MemoryBytes()
{
    return qv_Rank_ParseMemInfo(readText(qv_Rank_Root() + "/proc/meminfo"));
}

bool qv_Rank_IsLinux()
{
    utsname names{};
    return uname(&names) == 0 && std::strcmp(names.sysname, "Linux") == 0;
}

void qv_Rank_Processor(unsigned* cores, float* mhz)
{
    const std::string root = qv_Rank_Root();
    if (!root.empty()) {
        qv_Rank_ParseCpuInfo(readText(root + "/proc/cpuinfo"), cores, mhz);
        return;
    }
#ifdef QV_RANK_HAS_TSC
    // Without leaf 2 the processor is too old to report its count; the cores stay unknown.
    const unsigned highestLeaf = __get_cpuid_max(0, nullptr);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    *cores = highestLeaf >= 2 && online > 0 ? unsigned(online) : 0;
    *mhz = timedMHz();
#else
    unsigned entries = 0;
    qv_Rank_ParseCpuInfo(readText("/proc/cpuinfo"), &entries, mhz);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    *cores = online > 0 ? unsigned(online) : entries;
#endif
}

qvRankAdapter qv_Rank_FindAdapter()
{
    const std::string drm = qv_Rank_Root() + "/sys/class/drm";
    qvRankAdapter adapter;
    std::string chosen;
    if (DIR* folder = opendir(drm.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const char* name = entry->d_name;
            if (std::strncmp(name, "card", 4) != 0 || name[4] == 0 || std::strspn(name + 4, "0123456789") != std::strlen(name + 4)) continue;
            const std::string boot = readText(drm + "/" + name + "/device/boot_vga");
            if (!boot.empty() && boot[0] == '1') {
                chosen = name;
                break;
            }
        }
        closedir(folder);
    }
    // No card is marked as the display's: the first card stands for it.
    if (chosen.empty() && access((drm + "/card0/device").c_str(), F_OK) == 0) chosen = "card0";
    if (chosen.empty()) return adapter;
    adapter.found = true;
    adapter.device = drm + "/" + chosen + "/device";
    adapter.ids.vendor = uint32_t(hexFile(adapter.device + "/vendor"));
    adapter.ids.device = uint32_t(hexFile(adapter.device + "/device"));
    return adapter;
}

bool qv_Rank_AdapterVideoMemory(const qvRankAdapter& adapter, uint64_t* bytes)
{
    if (!adapter.found) return false;
    uint64_t value = 0;
    const std::string text = readText(adapter.device + "/mem_info_vram_total");
    if (!readDecimal(text, 0, &value) || value == 0) return false;
    *bytes = value;
    return true;
}
