// The ranking library in fresh processes (rank_host), as the game's start-up loads it: on the
// fixture folders standing in for "/", with graphics libraries renamed away, and on this machine
// under a virtual X display. Each fixture holds every input but the one it is named after at
// rank 3, so the overall rank shows the one under test. The graphics are the real ones (Mesa's
// software renderer in CI), which offers shader level 3.
#include "RankTesting.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using rank_testing::Child;
using rank_testing::fixture;
using rank_testing::Output;
using rank_testing::quoted;

struct Answer {
    bool parsed = false;
    int code = 0, rank = 0, level = 0, gpu = 0;
};

Answer answerOf(const std::string& text)
{
    Answer a;
    const size_t at = text.rfind("code=");
    a.parsed = at != std::string::npos && std::sscanf(text.c_str() + at, "code=%d rank=%d level=%d gpu=%d", &a.code, &a.rank, &a.level, &a.gpu) == 4;
    return a;
}

// Whether the lines appear in the text in this order, each a whole line.
bool inOrder(const std::string& text, const std::vector<std::string>& lines, std::string& missing)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = ("\n" + text).find("\n" + line + "\n", at);
        if (found == std::string::npos) {
            missing = line;
            return false;
        }
        at = found + line.size();
    }
    return true;
}

// "env ... rank_host librank.so" with the display, the renaming and the root as given.
std::string hostCommand(const std::string& root, const std::string& glNames = "")
{
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u BRANNOC_RANK_GL -u BRANNOC_RANK_ROOT";
    if (!root.empty()) command += " BRANNOC_RANK_ROOT=" + quoted(root);
    if (!glNames.empty()) command += " BRANNOC_RANK_GL=" + quoted(glNames);
    return command + " " + quoted(BRANNOC_RANK_HOST) + " " + quoted(BRANNOC_RANK_LIBRARY);
}

struct FixtureCase {
    const char* fixture;
    int code;
    int rank;
    int gpu;
    std::vector<std::string> lines; // besides the first, in this order
};

const std::vector<FixtureCase>& fixtureCases()
{
    static const std::vector<FixtureCase> cases = {
        {"baseline", 0, 3, 3, {"SYSTEM RAM 8192", "ANALYZE SYSTEM 0", "System Cores 4", "System SPeed 3000.000000", "ANALYZE CPU 0", "D3D9 DLL LOADED SUCESSFULLY ", "SuCESSFULLY LOADED D3DX9_39.dll ", "GPU VENDOR ID = 1002", "GPU DEVICE ID = 67df", "IGNORED GPU VENDOR ID = 1002", "ANALYZE AnalyzeGPUUsingD3D 0"}},
        {"memory-992mb", 0, 2, 3, {"SYSTEM RAM 992"}},
        {"memory-1008mb", 0, 2, 3, {"SYSTEM RAM 1008"}},
        {"memory-112mb", 1, -1, 0, {"SYSTEM RAM 112", "NOT ENOUGHT RAM  ", "ANALYZE SYSTEM 1"}},
        {"memory-4gb", 0, 3, 3, {"SYSTEM RAM 4096"}},
        {"memory-16gb", 0, 3, 3, {"SYSTEM RAM 16384"}},
        {"memory-unlisted", 1, -1, 0, {"SYSTEM RAM 0", "NOT ENOUGHT RAM  ", "ANALYZE SYSTEM 1"}},
        {"memory-overflowing", 1, -1, 0, {"SYSTEM RAM 0", "NOT ENOUGHT RAM  ", "ANALYZE SYSTEM 1"}},
        // An unreadable speed is passed over, "processor id" and "processors" are no entries, and
        // a vendor that is no number reads 0.
        {"cpu-garbled", 0, 3, 3, {"System Cores 2", "System SPeed 2400.000000", "GPU VENDOR ID = 0", "GPU DEVICE ID = 67df"}},
        {"cpu-1x2800", 0, 2, 3, {"System Cores 1", "System SPeed 2800.000000"}},
        {"cpu-1x2700", 0, 1, 3, {"System Cores 1", "System SPeed 2700.000000"}},
        {"cpu-2x2400", 0, 3, 3, {"System Cores 2", "System SPeed 2400.000000"}},
        {"cpu-2x2100", 0, 2, 3, {"System Cores 2", "System SPeed 2100.000000"}},
        {"cpu-2x2000", 0, 1, 3, {"System Cores 2", "System SPeed 2000.000000"}},
        {"cpu-3x3600", 0, 1, 3, {"System Cores 3"}},
        {"cpu-6x3600", 0, 1, 3, {"System Cores 6"}},
        {"cpu-8x3600", 0, 1, 3, {"System Cores 8"}},
        {"cpu-15x3600", 0, 1, 3, {"System Cores 15"}},
        {"vram-64mb", 0, 1, 1, {"ANALYZE AnalyzeGPUUsingD3D 0"}},
        {"vram-128mb", 0, 2, 2, {"ANALYZE AnalyzeGPUUsingD3D 0"}},
        {"vram-144mb", 0, 3, 3, {"ANALYZE AnalyzeGPUUsingD3D 0"}},
        {"ignored-10de-01d3", 4, -1, 0, {"GPU VENDOR ID = 10de", "GPU DEVICE ID = 1d3", "IGNORED GPU VENDOR ID = 1002", "IGNORED GPU VENDOR ID = 10de", "IGNORED GPU DEVICE ID = 314", "IGNORED GPU VENDOR ID = 10de", "IGNORED GPU DEVICE ID = 1d3", "ANALYZE AnalyzeGPUUsingD3D 4"}},
        // Without a display nothing else knows the video memory.
        {"no-vram", 5, -1, 0, {"SuCESSFULLY LOADED D3DX9_39.dll ", "ANALYZE AnalyzeGPUUsingD3D 5"}},
        // The display's card (card1, 64 MB) is analysed, not the first one (256 MB).
        {"adapter-boot-vga", 0, 1, 1, {"GPU VENDOR ID = 10de", "GPU DEVICE ID = 1c82"}},
        // No card says it booted the display: card0 (64 MB) stands for it.
        {"adapter-unmarked", 0, 1, 1, {"GPU VENDOR ID = 1002", "GPU DEVICE ID = 67df"}},
    };
    return cases;
}

void check(const FixtureCase& c, const Output& out)
{
    SCOPED_TRACE(c.fixture);
    ASSERT_EQ(out.exitCode, 0) << out.text;
    const Answer a = answerOf(out.text);
    ASSERT_TRUE(a.parsed) << out.text;
    EXPECT_EQ(a.code, c.code) << out.text;
    EXPECT_EQ(a.rank, c.rank) << out.text;
    EXPECT_EQ(a.gpu, c.gpu) << out.text;
    // The level is the renderer's once the test context was made, 0 (never probed) before.
    EXPECT_EQ(a.level, c.code == 1 ? 0 : 3) << out.text;
    std::vector<std::string> lines = {"before level=0"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    std::string missing;
    EXPECT_TRUE(inOrder(out.text, lines, missing)) << "missing or out of order: \"" << missing << "\"\n"
                                                   << out.text;
}

TEST(RankHost, EveryFixtureInAFreshProcess)
{
    const auto& cases = fixtureCases();
    // The processes run side by side, a few at a time.
    constexpr size_t kBatch = 8;
    for (size_t first = 0; first < cases.size(); first += kBatch) {
        std::vector<std::unique_ptr<Child>> children;
        for (size_t i = first; i < cases.size() && i < first + kBatch; ++i) children.push_back(std::make_unique<Child>(hostCommand(fixture(cases[i].fixture))));
        for (size_t i = first; i < cases.size() && i < first + kBatch; ++i) check(cases[i], children[i - first]->Finish());
    }
}

// A FIFO or a device where the library expects a /proc or /sys file is skipped with a trace line
// instead of being waited on for ever (a FIFO) or read without end (a device): without its
// meminfo the system check answers as for no memory figure.
TEST(RankHost, AFifoOrADeviceForASourceIsSkipped)
{
    char pattern[] = "/tmp/brannoc_rank_fifo_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(std::system(("cp -r " + quoted(fixture("baseline")) + "/. " + quoted(root)).c_str()), 0);
    const std::string meminfo = root + "/proc/meminfo";
    const std::string vendor = root + "/sys/class/drm/card0/device/vendor";
    struct Case {
        const char* what;
        std::string replaced;
        bool fifo; // else a link to a device
        int code;
    } cases[] = {{"a FIFO for meminfo", meminfo, true, 1}, {"a device for the adapter's vendor", vendor, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saved = c.replaced + ".kept";
        ASSERT_EQ(std::rename(c.replaced.c_str(), saved.c_str()), 0);
        ASSERT_EQ(c.fifo ? mkfifo(c.replaced.c_str(), 0600) : symlink("/dev/zero", c.replaced.c_str()), 0);
        const Output out = Child("timeout 20 " + hostCommand(root)).Finish();
        EXPECT_EQ(out.exitCode, 0) << out.text;
        EXPECT_NE(out.text.find("SKIPPED " + c.replaced + ": not a regular file\n"), std::string::npos) << out.text;
        const Answer a = answerOf(out.text);
        EXPECT_TRUE(a.parsed) << out.text;
        if (c.code >= 0) {
            EXPECT_EQ(a.code, c.code) << out.text;
        }
        std::remove(c.replaced.c_str());
        ASSERT_EQ(std::rename(saved.c_str(), c.replaced.c_str()), 0);
    }
    std::system(("rm -rf " + quoted(root)).c_str());
}

TEST(RankHost, EveryFixtureFolderHasACase)
{
    std::set<std::string> named;
    for (const FixtureCase& c : fixtureCases()) named.insert(c.fixture);
    DIR* folder = opendir(fixture("").c_str());
    ASSERT_NE(folder, nullptr);
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        EXPECT_TRUE(named.count(name)) << "fixture without a case: " << name;
    }
    closedir(folder);
}

TEST(RankHost, RenamedGraphicsLibraries)
{
    const struct {
        const char* names;
        int code;
        std::vector<std::string> lines;
    } cases[] = {
        {"libbrannoc-missing.so.1", 8, {"ANALYZE CPU 0", "D3D9 DLL FAILED TO LOAD ", "ANALYZE AnalyzeGPUUsingD3D 8"}},
        {":libbrannoc-missing.so.1", 8, {"D3D9 DLL LOADED SUCESSFULLY ", "D3DX9_39 DLL FAILED TO LOAD ", "ANALYZE AnalyzeGPUUsingD3D 8"}},
        // A library that is no EGL offers no display.
        {"libz.so.1", 7, {"D3D9 DLL LOADED SUCESSFULLY ", "SuCESSFULLY LOADED D3DX9_39.dll ", "ANALYZE AnalyzeGPUUsingD3D 7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        const Output out = rank_testing::run(hostCommand(fixture("baseline"), c.names));
        const Answer a = answerOf(out.text);
        ASSERT_TRUE(a.parsed) << out.text;
        EXPECT_EQ(a.code, c.code) << out.text;
        EXPECT_EQ(a.rank, -1) << out.text;
        EXPECT_EQ(a.level, 0) << out.text;
        std::string missing;
        EXPECT_TRUE(inOrder(out.text, c.lines, missing)) << "missing or out of order: \"" << missing << "\"\n"
                                                         << out.text;
    }
}

// This machine's own figures and graphics, under a virtual X display of its own.
TEST(RankHost, ThisMachineUnderAVirtualDisplay)
{
    // The search for a free display starts at a number of this process's own, so that test
    // programs starting virtual displays side by side rarely reach for the same one.
    const std::string first = std::to_string(100 + getpid() % 400);
    const std::string command = "env -u BRANNOC_RANK_ROOT -u BRANNOC_RANK_GL xvfb-run -a -n " + first + " -s '-screen 0 1024x768x24' " + quoted(BRANNOC_RANK_HOST) + " " + quoted(BRANNOC_RANK_LIBRARY);
    const Output out = rank_testing::run(command);
    ASSERT_EQ(out.exitCode, 0) << out.text;
    const Answer a = answerOf(out.text);
    ASSERT_TRUE(a.parsed) << out.text;
    EXPECT_EQ(a.code, 0) << out.text;
    EXPECT_GE(a.rank, 1) << out.text;
    EXPECT_LE(a.rank, 3) << out.text;
    EXPECT_EQ(a.level, 3) << out.text;
    EXPECT_GE(a.gpu, 1) << out.text;

    // Each line matches a later line of the output than the one before; other lines may come
    // between (further ignore-list lines, Mesa's own warnings). A pattern is a fixed start and
    // what must follow it: nothing, a decimal number, a hexadecimal number or a fraction.
    enum Rest { kNothing,
                kNumber,
                kHex,
                kFraction,
                kAnything };
    const struct {
        std::string start;
        Rest rest;
    } patterns[] = {
        {"before level=0", kNothing},
        {"SYSTEM RAM ", kNumber},
        {"ANALYZE SYSTEM 0", kNothing},
        {"System Cores " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN) & 0xFF), kNothing},
        {"System SPeed ", kFraction},
        {"ANALYZE CPU 0", kNothing},
        {"D3D9 DLL LOADED SUCESSFULLY ", kNothing},
        {"SuCESSFULLY LOADED D3DX9_39.dll ", kNothing},
        {"GPU VENDOR ID = ", kHex},
        {"GPU DEVICE ID = ", kHex},
        {"IGNORED GPU VENDOR ID = 1002", kNothing},
        {"IGNORED GPU VENDOR ID = 1002", kNothing},
        {"IGNORED GPU VENDOR ID = 10de", kNothing},
        {"ANALYZE AnalyzeGPUUsingD3D 0", kNothing},
        {"code=0 rank=", kAnything},
    };
    const auto follows = [](const std::string& rest, Rest kind) {
        const auto all = [&](const char* set) { return !rest.empty() && rest.find_first_not_of(set) == std::string::npos; };
        switch (kind) {
        case kNothing: return rest.empty();
        case kNumber: return all("0123456789") && rest[0] != '0';
        case kHex: return all("0123456789abcdef");
        case kFraction: return all("0123456789.") && rest.find('.') != std::string::npos && rest.size() - rest.find('.') == 7 && rest[0] != '0';
        case kAnything: return true;
        }
        return false;
    };
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.text.size();) {
        const size_t eol = out.text.find('\n', at);
        lines.push_back(out.text.substr(at, eol - at));
        if (eol == std::string::npos) break;
        at = eol + 1;
    }
    size_t next = 0;
    for (const auto& pattern : patterns) {
        const auto matches = [&](const std::string& line) { return line.rfind(pattern.start, 0) == 0 && follows(line.substr(pattern.start.size()), pattern.rest); };
        while (next < lines.size() && !matches(lines[next])) ++next;
        ASSERT_LT(next, lines.size()) << "no line \"" << pattern.start << "...\" in order\n"
                                      << out.text;
        ++next;
    }
}

} // namespace
