/*
 * Turns measured figures into ranks from 1 to 3. qv_Rank_Analyse checks memory and system, reads
 * the processor, then examines the graphics through the probe table, storing figures in the state
 * as it goes. Only when these steps succeed are the ranks combined, the weakest part deciding;
 * otherwise the first failing step's code is returned and earlier ranks stay.
 */
#include "rank/RankRules.h"

#include <cinttypes>
#include <cstdio>

const qvRankIgnored qv_Rank_IgnoreList[6] = {
    {0x1002, 0x5E4F},
    {0x1002, 0x94C3},
    {0x10DE, 0x0314},
    {0x10DE, 0x01D3},
    {0x10DE, 0x01DF},
    {0x10DE, 0x0242},
};

uint64_t qv_Rank_RoundMB(uint64_t bytes)
{
    // The sum is taken in 64 bits: in 32 bits 4 GB wrapped to 0 MB and failed the memory minimum.
    constexpr uint64_t kStep = 0xFFFFFF;
    // Near the top of the range the addition would wrap to a small number, so the highest multiple
    // of 16 MB is returned instead.
    if (bytes > UINT64_MAX - kStep) return (UINT64_MAX & ~kStep) >> 20;
    // Adding the step and clearing the low 24 bits rounds up: 8000000000 bytes become 477 blocks
    // of 16 MB, or 7632 MB.
    return ((bytes + kStep) & ~kStep) >> 20;
}

int qv_Rank_OsClass(bool isLinux, int previous)
{
    return isLinux ? 3 : previous;
}

int qv_Rank_LevelFromGL(int glMajor, int glslMajor, int glslMinor)
{
    // Either version is enough: shading language 1.30 gives level 3 even if the OpenGL version is
    // unknown, while OpenGL 2.1 with 1.20 gives 0.
    if (glMajor >= 3 || glslMajor > 1 || (glslMajor == 1 && glslMinor >= 30)) return 3;
    if (glMajor == 2) return 0;
    return QV_RANK_LEVEL_NONE;
}

int qv_Rank_RamRank(uint64_t ramMB, int osClass)
{
    // The analysis passes multiples of 16. On Linux, 1008 to 1200 MB therefore rank 2 and 1216 MB
    // is the first to rank 3; below that, 528 to 992 MB rank 2 and 512 MB ranks 1.
    if (ramMB > 1000) {
        if (osClass == 1) return 3;
        if (osClass == 2 || osClass == 3) return ramMB > 1200 ? 3 : 2;
        return 1;
    }
    return ramMB > 512 && ramMB < 1000 ? 2 : 1;
}

int qv_Rank_CpuRank(unsigned cores, float mhz)
{
    switch (cores) {
    case 1: return mhz > 2700 ? 2 : 1;
    // The limits are exclusive: two cores at exactly 2300 MHz rank 2, and at exactly 2000 MHz rank
    // 1.
    case 2: return mhz > 2300 ? 3 : mhz > 2000 ? 2
                                               : 1;
    case 4: return 3;
    default: return 1;
    }
}

int qv_Rank_ShaderRank(int level)
{
    if (level > 2) return 3;
    if (level < 0) return 1;
    return 2;
}

int qv_Rank_VideoRank(uint64_t videoMB)
{
    if (videoMB > 128) return 3;
    if (videoMB > 64) return 2;
    return 1;
}

int qv_Rank_Weakest(int a, int b, int c)
{
    if (a == 1 || b == 1 || c == 1) return 1;
    if (a == 2 || b == 2 || c == 2) return 2;
    return 3;
}

namespace {

int analyseSystem(const qvRankProbes& probes, qvRankState& state)
{
    const uint64_t total = probes.memoryBytes(probes.context);
    // An unknown total keeps the figure of the previous analysis. On a first run that is 0, which
    // fails the memory minimum below.
    if (total > 1) state.ramMB = qv_Rank_RoundMB(total);
    std::printf("SYSTEM RAM %" PRIu64 "\n", state.ramMB);
    state.osClass = qv_Rank_OsClass(probes.isLinux(probes.context), state.osClass);
    if (state.osClass < state.minOsClass) {
        std::printf("OS NOT SUPPORTED \n");
        return QV_RANK_TOO_WEAK;
    }
    if (state.ramMB < state.minRamMB) {
        std::printf("NOT ENOUGHT RAM  \n");
        return QV_RANK_TOO_WEAK;
    }
    return QV_RANK_OK;
}

int analyseProcessor(const qvRankProbes& probes, qvRankState& state)
{
    unsigned cores = 0;
    float mhz = 0;
    probes.processor(probes.context, &cores, &mhz);
    // The count is kept in a byte, as installers that read the trace expect.
    state.cores = cores & 0xFF;
    state.mhz = mhz;
    std::printf("System Cores %d\n", int(state.cores));
    std::printf("System SPeed %f\n", double(state.mhz));
    return QV_RANK_OK;
}

// The adapter's figures once its context is current; the code of the graphics analysis.
int analyseAdapter(const qvRankProbes& probes, qvRankState& state)
{
    int level = QV_RANK_LEVEL_NONE;
    if (!probes.probeAdapter(probes.context, &level)) return QV_RANK_NO_DEVICE;
    // Stored before the memory checks, so the shader level stays readable even when the analysis
    // fails further on.
    state.vertexLevel = level;
    state.pixelLevel = level;

    uint64_t bytes = 0;
    if (!probes.videoMemory(probes.context, &bytes)) return QV_RANK_NO_VIDEO_MEMORY;
    state.videoMemory = qv_Rank_RoundMB(bytes);
    int result = state.videoMemory < state.minVideoMB ? QV_RANK_GPU_REFUSED : QV_RANK_OK;
    if (result != QV_RANK_OK) return result;

    const qvRankAdapterIds ids = probes.adapterIds(probes.context);
    std::printf("GPU VENDOR ID = %x\n", unsigned(ids.vendor));
    std::printf("GPU DEVICE ID = %x\n", unsigned(ids.device));
    // Runs through the whole list even after a match, so the trace shows each entry's vendor; the
    // device is printed only where the vendors agree.
    for (const qvRankIgnored& ignored : qv_Rank_IgnoreList) {
        std::printf("IGNORED GPU VENDOR ID = %x\n", unsigned(ignored.vendor));
        if (ignored.vendor != ids.vendor) continue;
        std::printf("IGNORED GPU DEVICE ID = %x\n", unsigned(ignored.device));
        if (ignored.device == ids.device) result = QV_RANK_GPU_REFUSED;
    }
    return result;
}

int analyseGraphics(const qvRankProbes& probes, qvRankState& state)
{
    // Cleared first so that a run that fails early does not keep the last adapter's memory.
    state.videoMemory = 0;
    const int loaded = probes.loadGraphics(probes.context);
    if (loaded == 1) {
        std::printf("D3D9 DLL FAILED TO LOAD \n");
        return QV_RANK_NO_LIBRARY;
    }
    std::printf("D3D9 DLL LOADED SUCESSFULLY \n");
    if (loaded != 0) {
        std::printf("D3DX9_39 DLL FAILED TO LOAD \n");
        // The first library is still loaded at this point and has to be released; when that one
        // failed, there was nothing to close.
        probes.closeGraphics(probes.context);
        return QV_RANK_NO_LIBRARY;
    }
    std::printf("SuCESSFULLY LOADED D3DX9_39.dll \n");
    // The adapter's figures must all be read before the close below, which ends the context and
    // forgets the ids.
    const int result = probes.openDisplay(probes.context) ? analyseAdapter(probes, state) : QV_RANK_NO_DISPLAY;
    probes.closeGraphics(probes.context);
    return result;
}

void combineRanks(qvRankState& state)
{
    state.ramRank = qv_Rank_RamRank(state.ramMB, state.osClass);
    state.cpuRank = qv_Rank_CpuRank(state.cores, state.mhz);
    state.gpuRank = qv_Rank_Weakest(qv_Rank_ShaderRank(state.vertexLevel), qv_Rank_ShaderRank(state.pixelLevel),
                                    qv_Rank_VideoRank(state.videoMemory));
    // Shader level 3 with 256 MB of video memory gives a graphics rank of 3. Two cores at 2200 MHz
    // rank 2 and 2048 MB on Linux ranks 3, so the overall rank is 2.
    state.overallRank = qv_Rank_Weakest(state.gpuRank, state.cpuRank, state.ramRank);
}

} // namespace

int qv_Rank_Analyse(const qvRankProbes& probes, qvRankState& state)
{
    // The minimums are set anew on each run, so values left in the state by a caller have no
    // effect.
    state.minOsClass = 0;
    state.minRamMB = 128;
    state.minVideoMB = 0;
    int code = analyseSystem(probes, state);
    std::printf("ANALYZE SYSTEM %d\n", code);
    if (code == QV_RANK_OK) {
        code = analyseProcessor(probes, state);
        std::printf("ANALYZE CPU %d\n", code);
        code = analyseGraphics(probes, state);
        std::printf("ANALYZE AnalyzeGPUUsingD3D %d\n", code);
        if (code == QV_RANK_OK) combineRanks(state);
    }
    // Pushes the trace out before returning, since output to a pipe or file is otherwise held in a
    // buffer.
    std::fflush(stdout);
    return code;
}
