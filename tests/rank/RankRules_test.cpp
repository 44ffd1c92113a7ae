// The ranking rules and the analysis over a made-up probe table: every code the analysis can
// give, the shader levels, the ranks, the trace lines and their order, and what stays between runs.
#include "rank/RankRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RankRules, MemoryIsRoundedUpToSixteenMegabytesInSixtyFourBits)
{
    // The rows shifted by 10 are counts of KB: 1015808 / 1024 = 992, already 62 x 16, so it stays
    // as it is. One byte above 16 MB moves to the next step, 32. For UINT64_MAX the next step up
    // does not fit in 64 bits, so the expected figure is the step below.
    const struct {
        uint64_t bytes;
        uint64_t mb;
    } cases[] = {
        {1, 16},
        {16ull << 20, 16},
        {(16ull << 20) + 1, 32},
        {1015808ull << 10, 992},
        {1032192ull << 10, 1008},
        {(4ull << 30) - 4096, 4096}, // wrapped to 0 MB in 32 bits
        {4ull << 30, 4096},
        {16ull << 30, 16384},
        {UINT64_MAX, (UINT64_MAX & ~0xFFFFFFull) >> 20}, // the sum cannot wrap either
    };
    for (const auto& c : cases) EXPECT_EQ(qv_Rank_RoundMB(c.bytes), c.mb) << c.bytes;
}

TEST(RankRules, RanksFollowTheirThresholds)
{
    // The class moves the upper threshold: 1008 MB is rank 3 for class 1 but rank 2 for classes 2
    // and 3, which have rank 3 at 1216 MB. Class 0 stays at 1 in both of its rows. A figure of
    // 1000 is no multiple of 16, so rounding cannot produce it and the row tests the bare
    // function.
    const struct {
        uint64_t ramMB;
        int osClass;
        int rank;
    } ram[] = {
        {992, 3, 2},
        {1008, 1, 3},
        {1008, 2, 2},
        {1008, 3, 2},
        {1008, 0, 1},
        {1216, 3, 3},
        {1216, 2, 3},
        {1216, 0, 1},
        {1000, 3, 1}, // 1000 is neither above nor below
        {528, 3, 2},
        {512, 3, 1},
        {128, 1, 1},
    };
    for (const auto& c : ram) EXPECT_EQ(qv_Rank_RamRank(c.ramMB, c.osClass), c.rank) << c.ramMB << " MB, class " << c.osClass;

    // The speed needed falls as cores rise: one core has rank 2 at 2800, two cores have it at 2100
    // and rank 3 at 2400, and four cores have rank 3 even at 100. The counts 0, 3, 6, 8 and 15
    // rank 1 even at 5000.
    const struct {
        unsigned cores;
        float mhz;
        int rank;
    } cpu[] = {
        {1, 2800, 2},
        {1, 2700, 1},
        {2, 2400, 3},
        {2, 2300, 2},
        {2, 2100, 2},
        {2, 2000, 1},
        {4, 100, 3},
        {0, 5000, 1},
        {3, 5000, 1},
        {6, 5000, 1},
        {8, 5000, 1},
        {15, 5000, 1},
    };
    for (const auto& c : cpu) EXPECT_EQ(qv_Rank_CpuRank(c.cores, c.mhz), c.rank) << c.cores << " x " << c.mhz;

    const int shader[][2] = {{-1, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 3}};
    for (const auto& c : shader) EXPECT_EQ(qv_Rank_ShaderRank(c[0]), c[1]) << "level " << c[0];

    // Both limits belong to the lower rank: 64 is still 1 and 128 still 2, and the next 16 MB
    // step, 80 or 144, moves up. The cast is there because the table stores ranks as uint64_t.
    const uint64_t video[][2] = {{0, 1}, {64, 1}, {80, 2}, {128, 2}, {144, 3}};
    for (const auto& c : video) EXPECT_EQ(qv_Rank_VideoRank(c[0]), int(c[1])) << c[0] << " MB";

    // The fourth number is the smallest of the first three, with the low one placed in different
    // positions so that no argument can be ignored.
    const int weakest[][4] = {{3, 3, 3, 3}, {3, 2, 3, 2}, {2, 1, 3, 1}, {3, 3, 1, 1}, {2, 2, 2, 2}};
    for (const auto& c : weakest) EXPECT_EQ(qv_Rank_Weakest(c[0], c[1], c[2]), c[3]);
}

TEST(RankRules, LevelAndSystemClassComeFromTheirSources)
{
    // The language version decides before the context version does: 2.1 with language 1.30 gives
    // 3, while the same major with 1.20 gives 0. Below major 2 the level is -1, which also covers
    // a context that reported nothing.
    const int levels[][4] = {
        // GL major, GLSL major, GLSL minor, level
        {4, 4, 50, 3},
        {3, 1, 30, 3},
        {2, 1, 30, 3}, // a 2.1 context with the 1.30 language
        {2, 1, 20, 0},
        {2, 0, 0, 0},
        {1, 0, 0, -1},
        {0, 0, 0, -1},
    };
    for (const auto& c : levels) EXPECT_EQ(qv_Rank_LevelFromGL(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1] << "." << c[2];
    // The second argument is the class held so far. Linux overrides it with 3; otherwise it is
    // handed back.
    EXPECT_EQ(qv_Rank_OsClass(true, 0), 3);
    EXPECT_EQ(qv_Rank_OsClass(false, 2), 2) << "an unknown kernel keeps the previous class";
}

// A probe table whose answers a case sets.
struct FakeMachine {
    // The defaults describe a machine that ranks 3 in everything, so a case changes just the
    // answer it is about and any lower rank comes from that change.
    uint64_t memory = 8ull << 30;
    bool isLinux = true;
    unsigned cores = 4;
    float mhz = 3000;
    int load = 0;
    bool display = true;
    bool device = true;
    int level = 3;
    bool hasVideoMemory = true;
    uint64_t videoMemory = 256ull << 20;
    qvRankAdapterIds ids{0x1002, 0x67DF};
    int closes = 0;
    // Names of the probes in the order they ran. The isLinux and adapterIds answers are not
    // recorded, so an expected order leaves them out.
    std::vector<std::string> calls;

    qvRankProbes Probes()
    {
        // The lambdas capture nothing and find their machine through the context pointer, so the
        // FakeMachine must stay where it is for as long as the table is used.
        qvRankProbes p;
        p.context = this;
        p.memoryBytes = [](void* m) { return self(m).Call("memory").memory; };
        p.isLinux = [](void* m) { return self(m).isLinux; };
        p.processor = [](void* m, unsigned* cores, float* mhz) {
            *cores = self(m).Call("processor").cores;
            *mhz = self(m).mhz;
        };
        p.loadGraphics = [](void* m) { return self(m).Call("load").load; };
        p.openDisplay = [](void* m) { return self(m).Call("display").display; };
        p.probeAdapter = [](void* m, int* level) {
            *level = self(m).Call("probe").level;
            return self(m).device;
        };
        p.videoMemory = [](void* m, uint64_t* bytes) {
            *bytes = self(m).Call("video").videoMemory;
            return self(m).hasVideoMemory;
        };
        p.adapterIds = [](void* m) { return self(m).ids; };
        p.closeGraphics = [](void* m) {
            ++self(m).Call("close").closes;
        };
        return p;
    }
    static FakeMachine& self(void* m) { return *static_cast<FakeMachine*>(m); }
    // Returning the machine lets a probe record its name and read its answer in one expression.
    FakeMachine& Call(const char* name)
    {
        calls.push_back(name);
        return *this;
    }
};

struct Outcome {
    int code;
    std::string trace;
};

Outcome analyse(FakeMachine& machine, qvRankState& state)
{
    // The analysis prints its trace to standard output, so the capture has to start before the
    // call. The state is changed in place and is inspected by the tests afterwards.
    testing::internal::CaptureStdout();
    const int code = qv_Rank_Analyse(machine.Probes(), state);
    return {code, testing::internal::GetCapturedStdout()};
}

TEST(RankAnalysis, EveryOutcomeOfTheProbes)
{
    // A failure leaves the ranks at 0 because each case starts from a fresh state. A load result
    // of 1 needs no release, but 2 does, since the first library was already loaded by then. The
    // slow core shows that the overall rank is the weakest one: the GPU keeps 3 while one core at
    // 3000 MHz ranks 2, so the overall rank is 2.
    const struct Case {
        const char* name;
        void (*set)(FakeMachine&);
        int code;
        int gpuRank; // after a success only
        int overall;
        int closes;
        const char* last; // the trace line before the closing "ANALYZE ..." line
    } cases[] = {
        {"all strong", [](FakeMachine&) {}, 0, 3, 3, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"no shader level", [](FakeMachine& m) { m.level = -1; }, 0, 1, 1, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"level 2_0", [](FakeMachine& m) { m.level = 0; }, 0, 2, 2, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"level 2_b", [](FakeMachine& m) { m.level = 1; }, 0, 2, 2, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"level 2_a", [](FakeMachine& m) { m.level = 2; }, 0, 2, 2, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"96 MB of video memory", [](FakeMachine& m) { m.videoMemory = 96ull << 20; }, 0, 2, 2, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"one slow core", [](FakeMachine& m) { m.cores = 1; }, 0, 3, 2, 1, "IGNORED GPU VENDOR ID = 10de"},
        {"ignored adapter", [](FakeMachine& m) { m.ids = {0x10DE, 0x0242}; }, 4, 0, 0, 1, "IGNORED GPU DEVICE ID = 242"},
        {"no video memory figure", [](FakeMachine& m) { m.hasVideoMemory = false; }, 5, 0, 0, 1, "SuCESSFULLY LOADED D3DX9_39.dll "},
        {"no test context", [](FakeMachine& m) { m.device = false; }, 6, 0, 0, 1, "SuCESSFULLY LOADED D3DX9_39.dll "},
        {"no display", [](FakeMachine& m) { m.display = false; }, 7, 0, 0, 1, "SuCESSFULLY LOADED D3DX9_39.dll "},
        {"no display library", [](FakeMachine& m) { m.load = 1; }, 8, 0, 0, 0, "D3D9 DLL FAILED TO LOAD "},
        {"no rendering library", [](FakeMachine& m) { m.load = 2; }, 8, 0, 0, 1, "D3DX9_39 DLL FAILED TO LOAD "},
        {"too little memory", [](FakeMachine& m) { m.memory = 100ull << 20; }, 1, 0, 0, 0, "NOT ENOUGHT RAM  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine machine;
        c.set(machine);
        // A new state per case matters because figures survive from one run to the next, and an
        // earlier success would hide the zeros expected after a failure.
        qvRankState state;
        const Outcome run = analyse(machine, state);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(machine.closes, c.closes) << "the libraries are released once whenever they were loaded";
        // Too little memory ends the run at the system stage with its own closing line. The other
        // results, success included, end with the GPU line that carries the code.
        const std::string closing = c.code == 1 ? "ANALYZE SYSTEM 1\n" : "ANALYZE AnalyzeGPUUsingD3D " + std::to_string(c.code) + "\n";
        // The search joins the last line and the closing line, so nothing may be printed between
        // them. The next check then makes sure the closing line ends the trace.
        EXPECT_NE(run.trace.find(std::string(c.last) + "\n" + closing), std::string::npos) << run.trace;
        EXPECT_EQ(run.trace.substr(run.trace.size() - closing.size()), closing) << run.trace;
        EXPECT_EQ(state.gpuRank, c.gpuRank);
        EXPECT_EQ(state.overallRank, c.overall);
        // Code 1 stops the run before the processor is looked at, so there is no CPU line to
        // expect.
        if (c.code != 1) {
            EXPECT_NE(run.trace.find("ANALYZE CPU 0\n"), std::string::npos);
        }
    }
}

TEST(RankAnalysis, TraceOfASuccessLineByLine)
{
    FakeMachine machine;
    machine.memory = 1015808ull << 10;
    machine.cores = 2;
    // 2400.5 is exact in a float, so the trace shows 2400.500000 without rounding noise.
    machine.mhz = 2400.5f;
    // This adapter shares its vendor with four entries of the ignore list but none of their
    // devices. Each of those four prints a vendor and a device line and is passed over, while the
    // two 1002 entries print the vendor alone.
    machine.ids = {0x10DE, 0x01D0};
    qvRankState state;
    const Outcome run = analyse(machine, state);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.trace, "SYSTEM RAM 992\n"
                         "ANALYZE SYSTEM 0\n"
                         "System Cores 2\n"
                         "System SPeed 2400.500000\n"
                         "ANALYZE CPU 0\n"
                         "D3D9 DLL LOADED SUCESSFULLY \n"
                         "SuCESSFULLY LOADED D3DX9_39.dll \n"
                         "GPU VENDOR ID = 10de\n"
                         "GPU DEVICE ID = 1d0\n"
                         "IGNORED GPU VENDOR ID = 1002\n"
                         "IGNORED GPU VENDOR ID = 1002\n"
                         "IGNORED GPU VENDOR ID = 10de\n"
                         "IGNORED GPU DEVICE ID = 314\n"
                         "IGNORED GPU VENDOR ID = 10de\n"
                         "IGNORED GPU DEVICE ID = 1d3\n"
                         "IGNORED GPU VENDOR ID = 10de\n"
                         "IGNORED GPU DEVICE ID = 1df\n"
                         "IGNORED GPU VENDOR ID = 10de\n"
                         "IGNORED GPU DEVICE ID = 242\n"
                         "ANALYZE AnalyzeGPUUsingD3D 0\n");
    // 992 MB in class 3 ranks 2, two cores at 2400.5 MHz rank 3, and the GPU ranks 3 on level 3
    // with 256 MB. The weakest of these, 2, is the overall rank.
    EXPECT_EQ(state.ramRank, 2);
    EXPECT_EQ(state.cpuRank, 3);
    EXPECT_EQ(state.gpuRank, 3);
    EXPECT_EQ(state.overallRank, 2);
    EXPECT_EQ(state.videoMemory, 256u) << "kept in MB once rounded";
    // The display needs the loaded libraries and the adapter probe needs the display, so these
    // steps cannot change places. The release comes last.
    const std::vector<std::string> order = {"memory", "processor", "load", "display", "probe", "video", "close"};
    EXPECT_EQ(machine.calls, order);
}

TEST(RankAnalysis, FiguresStayBetweenRuns)
{
    qvRankState state;
    FakeMachine first;
    first.level = 1;
    analyse(first, state);
    ASSERT_EQ(state.pixelLevel, 1);

    // A failed run keeps what it did not measure: the level stays, the ranks of the last
    // success stay, and memory without a figure keeps the last figure.
    FakeMachine second;
    // The run stops at the display, before the adapter probe could replace the level of the first
    // run. The memory answer of 0 counts as no figure, so the 8192 MB from 8 GB remain and the run
    // does not end with code 1.
    second.display = false;
    second.memory = 0;
    EXPECT_EQ(analyse(second, state).code, 7);
    EXPECT_EQ(state.pixelLevel, 1);
    EXPECT_EQ(state.gpuRank, 2);
    EXPECT_EQ(state.ramMB, 8192u);

    // A kernel that is not Linux keeps the class it had, here 3 from the first run.
    FakeMachine third;
    third.isLinux = false;
    // 1008 MB is chosen because its rank depends on the class: 2 with the kept class 3, but 1 with
    // the class 0 of a fresh state.
    third.memory = 1032192ull << 10;
    EXPECT_EQ(analyse(third, state).code, 0);
    EXPECT_EQ(state.osClass, 3);
    EXPECT_EQ(state.ramRank, 2);
    qvRankState fresh;
    EXPECT_EQ(analyse(third, fresh).code, 0);
    EXPECT_EQ(fresh.osClass, 0);
    EXPECT_EQ(fresh.ramRank, 1) << "class 0 ranks memory above 1000 MB as 1";

    // The minima are reset by every run.
    state.minRamMB = 1u << 20;
    EXPECT_EQ(analyse(first, state).code, 0);
    EXPECT_EQ(state.minRamMB, 128u);
}

} // namespace
