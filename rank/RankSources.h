// The machine's figures for the ranking library, read from Linux: total memory from
// "proc/meminfo", the kernel's name from uname, the processor from CPUID, sysconf and the
// time-stamp counter (or "proc/cpuinfo"), and the display adapter from "sys/class/drm".
// BRANNOC_RANK_ROOT names a folder that stands in for "/" (test fixtures); there the processor
// comes from the fixture's "proc/cpuinfo" alone, without timing, so results do not depend on the
// machine that runs the test.
#pragma once

#include "rank/RankRules.h"

#include <cstdint>
#include <string>

// The folder standing in for "/", without a trailing slash ("" for the real root).
std::string qv_Rank_Root();

// MemTotal of "<root>/proc/meminfo" in bytes; 0 when missing or unreadable.
uint64_t qv_Rank_MemoryBytes();
bool qv_Rank_IsLinux();
void qv_Rank_Processor(unsigned* cores, float* mhz);

// The analysed adapter: the card that booted the display ("boot_vga" 1), else card0.
struct qvRankAdapter {
    bool found = false;
    std::string device; // "<root>/sys/class/drm/cardN/device"
    qvRankAdapterIds ids;
};
qvRankAdapter qv_Rank_FindAdapter();
// The adapter's own video memory figure (amdgpu and its kind); false when it has none.
bool qv_Rank_AdapterVideoMemory(const qvRankAdapter& adapter, uint64_t* bytes);

// Reads "cpu MHz" and counts the processor entries of cpuinfo text.
void qv_Rank_ParseCpuInfo(const std::string& text, unsigned* cores, float* mhz);
// MemTotal of meminfo text in bytes (0 when absent or beyond 64 bits).
uint64_t qv_Rank_ParseMemInfo(const std::string& text);
