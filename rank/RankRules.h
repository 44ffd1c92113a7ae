// The ranking rules of the hardware ranking library and the analysis that applies them. The rules
// are pure functions of the measured figures; the analysis reads its figures through a probe table,
// so the library fills the table with the machine's sources and a test with made-up ones. The
// analysis prints its trace lines to standard output with printf: installers and support staff
// read them, so their words (misspellings included) are part of the library's behaviour.
// Nothing here takes a lock; the library runs one analysis at a time.
#pragma once

#include <cstdint>

// Return codes of an analysis.
enum qvRankCode : int {
    QV_RANK_OK = 0,              // every figure read, ranks combined
    QV_RANK_TOO_WEAK = 1,        // memory or operating system below the minimum
    QV_RANK_GPU_REFUSED = 4,     // video memory below the minimum, or the adapter is on the ignore list
    QV_RANK_NO_VIDEO_MEMORY = 5, // no source gave a video-memory figure
    QV_RANK_NO_DEVICE = 6,       // the test context could not be made current
    QV_RANK_NO_DISPLAY = 7,      // the graphics display could not be opened
    QV_RANK_NO_LIBRARY = 8,      // a graphics library did not load
    QV_RANK_NOT_RUN = 9,         // kept by the loader until the library answers
};

// Shader levels: -1 none, 0 "2_0", 1 "2_b", 2 "2_a", 3 "3_0" and above.
constexpr int QV_RANK_LEVEL_NONE = -1;

// A PCI vendor and device pair.
struct qvRankAdapterIds {
    uint32_t vendor = 0;
    uint32_t device = 0;
};

// Where the analysis reads its figures. Every member is called with `context`. The graphics
// members run in order: load, open, probe, video memory, ids, close; close runs whenever load
// succeeded, whatever came after it.
struct qvRankProbes {
    void* context = nullptr;
    uint64_t (*memoryBytes)(void* context) = nullptr; // total physical memory, 0 when unknown
    bool (*isLinux)(void* context) = nullptr;         // the kernel names itself Linux
    // Processor: logical cores (0 when unknown) and speed in MHz.
    void (*processor)(void* context, unsigned* cores, float* mhz) = nullptr;
    // 0 loaded; 1 the first (display) library failed; 2 the second (rendering) library failed.
    int (*loadGraphics)(void* context) = nullptr;
    bool (*openDisplay)(void* context) = nullptr;
    // Makes the test context current and reports the shader level it offers.
    bool (*probeAdapter)(void* context, int* level) = nullptr;
    // Video memory in bytes of the analysed adapter; false when no source answered.
    bool (*videoMemory)(void* context, uint64_t* bytes) = nullptr;
    qvRankAdapterIds (*adapterIds)(void* context) = nullptr;
    void (*closeGraphics)(void* context) = nullptr;
};

// The library's figures, kept between analyses (zero at load).
struct qvRankState {
    uint64_t ramMB = 0;
    int osClass = 0;
    int minOsClass = 0;
    uint64_t minRamMB = 128;
    uint64_t minVideoMB = 0;
    unsigned cores = 0;
    float mhz = 0;
    int vertexLevel = 0;
    int pixelLevel = 0;
    uint64_t videoMemory = 0; // bytes from the probe, MB once rounded
    int cpuRank = 0;
    int gpuRank = 0;
    int ramRank = 0;
    int overallRank = 0;
};

// Bytes rounded up to a multiple of 16 MB, in MB. 64-bit throughout: 4 GB and more keep their size.
uint64_t qv_Rank_RoundMB(uint64_t bytes);

// Operating-system class from the kernel: 3 for Linux, else the previous class.
int qv_Rank_OsClass(bool isLinux, int previous);

// Shader level from the OpenGL version and the shading-language version (0.0 when unknown).
int qv_Rank_LevelFromGL(int glMajor, int glslMajor, int glslMinor);

int qv_Rank_RamRank(uint64_t ramMB, int osClass);
int qv_Rank_CpuRank(unsigned cores, float mhz);
int qv_Rank_ShaderRank(int level);
int qv_Rank_VideoRank(uint64_t videoMB);
// 1 when any rank is 1, else 2 when any is 2, else 3.
int qv_Rank_Weakest(int a, int b, int c);

// Adapters that rank as refused whatever they report.
struct qvRankIgnored {
    uint32_t vendor;
    uint32_t device;
};
extern const qvRankIgnored qv_Rank_IgnoreList[6];

// One whole analysis; the code as listed in qvRankCode (never 9).
int qv_Rank_Analyse(const qvRankProbes& probes, qvRankState& state);
