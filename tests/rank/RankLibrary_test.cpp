// The built library as a file and as an installer sees it: what it links, what it exports, and
// the two installer exports pushing their text onto a string stack.
#include "RankTesting.h"
#include "rank/Rank.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rank_testing::fixture;
using rank_testing::quoted;

// Each output line becomes one row of whitespace-separated words. A blank line gives an empty row
// and headings come through as rows too, so callers check row.size() before they index.
std::vector<std::vector<std::string>> readelfRows(const char* options)
{
    // The -W option keeps each entry on one line, which the split into rows relies on. A failed
    // run is reported here, but the function still returns whatever was printed.
    const auto out = rank_testing::run(std::string("readelf -W ") + options + " " + quoted(BRANNOC_RANK_LIBRARY));
    EXPECT_EQ(out.exitCode, 0) << out.text;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out.text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string word; words >> word;) row.push_back(word);
        rows.push_back(row);
    }
    return rows;
}

bool sanitizerName(const std::string& name)
{
    // rfind with position 0 can match nowhere but at the start, so each test is a plain prefix
    // test. The symbol and library names carry varying endings, hence no whole-name comparison.
    return name.rfind("libasan.", 0) == 0 || name.rfind("libubsan.", 0) == 0 || name.rfind("__asan", 0) == 0 || name.rfind("___asan", 0) == 0 || name.rfind("__ubsan", 0) == 0;
}

TEST(RankLibrary, NeedsOnlyTheRuntimes)
{
    const std::set<std::string> runtimes = {"[libc.so.6]", "[libm.so.6]", "[libstdc++.so.6]", "[libgcc_s.so.1]", "[ld-linux-x86-64.so.2]", "[ld-linux-aarch64.so.1]"};
    int needed = 0;
    for (const auto& row : readelfRows("-d")) {
        // A needed library reads as five words: an address, (NEEDED), Shared, library: and the
        // bracketed name, so the name is the last word. Shorter lines and other tags are passed
        // over.
        if (row.size() < 5 || row[1] != "(NEEDED)") continue;
        ++needed;
        const std::string& name = row.back();
        // The set holds names with their brackets, while sanitizerName matches from the first
        // letter, so substr(1) drops the opening bracket. A closing bracket does no harm to a
        // prefix test.
        const bool allowed = runtimes.count(name) || (BRANNOC_RANK_SANITIZED && sanitizerName(name.substr(1)));
        EXPECT_TRUE(allowed) << "librank.so needs " << name;
    }
    // Without this count the loop would also pass on output that had no matching row.
    EXPECT_GT(needed, 0) << "readelf listed nothing";
}

TEST(RankLibrary, ExportsOnlyItsFiveFunctions)
{
    std::set<std::string> exported;
    // The column heading has eight words as well. It falls out because its sixth word is Vis and
    // not DEFAULT. Undefined symbols are imports and local ones cannot be linked against, so
    // neither counts as an export.
    for (const auto& row : readelfRows("--dyn-syms")) {
        // Num: Value Size Type Bind Vis Ndx Name
        if (row.size() < 8 || row[6] == "UND" || row[4] == "LOCAL" || row[5] != "DEFAULT") continue;
        if (BRANNOC_RANK_SANITIZED && sanitizerName(row[7])) continue;
        exported.insert(row[7]);
    }
    const std::set<std::string> expected = {"RankSystem", "PixelShaderVersion", "GPURank", "GetDXStatus", "RankTheSystem"};
    // Comparing whole sets catches a missing export as well as an extra one.
    EXPECT_EQ(exported, expected);
}

// The library loaded into this process, on a fixture root and without a display.
class RankInstaller : public testing::Test {
protected:
    // The environment is settled before dlopen, so code that runs while the library loads would
    // meet the same settings as the later calls. A failed ASSERT here skips the test body but not
    // TearDown.
    void SetUp() override
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("BRANNOC_RANK_GL");
        setenv("BRANNOC_RANK_ROOT", fixture("baseline").c_str(), 1);
        m_library = dlopen(BRANNOC_RANK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
        m_rankTheSystem = reinterpret_cast<Export>(dlsym(m_library, "RankTheSystem"));
        m_getDXStatus = reinterpret_cast<Export>(dlsym(m_library, "GetDXStatus"));
        m_pixelShaderVersion = reinterpret_cast<int (*)()>(dlsym(m_library, "PixelShaderVersion"));
        ASSERT_TRUE(m_rankTheSystem && m_getDXStatus && m_pixelShaderVersion);
    }
    void TearDown() override
    {
        // Nodes are released with std::free, so an export has to allocate them with malloc or its
        // kin. The next pointer is read before its node is freed.
        while (m_top) {
            qvRankStringNode* next = m_top->next;
            std::free(m_top);
            m_top = next;
        }
        // The handle is null when SetUp failed at dlopen, and dlclose must not be given that.
        if (m_library) dlclose(m_library);
        unsetenv("BRANNOC_RANK_ROOT");
        unsetenv("BRANNOC_RANK_GL");
    }

    using Export = int (*)(void*, int, char16_t*, qvRankStringNode**);
    // Calls the export on the test's stack; the trace lines are held back from the test's output.
    int Call(Export function, int stringSize, qvRankStringNode** top)
    {
        testing::internal::CaptureStdout();
        const int result = function(nullptr, stringSize, m_variables, top);
        m_trace = testing::internal::GetCapturedStdout();
        return result;
    }
    // The string is built from a bare pointer and reads up to the terminator, so a node without
    // one would be read past its end.
    static std::u16string Text(const qvRankStringNode* node) { return node ? std::u16string(node->text) : u"(nothing)"; }

    void* m_library = nullptr;
    Export m_rankTheSystem = nullptr;
    Export m_getDXStatus = nullptr;
    int (*m_pixelShaderVersion)() = nullptr;
    qvRankStringNode* m_top = nullptr;
    char16_t m_variables[64] = {};
    std::string m_trace;
};

TEST_F(RankInstaller, PushesTheRankOrTheStatusAsText)
{
    EXPECT_EQ(m_pixelShaderVersion(), 0) << "before any analysis";
    const struct {
        const char* root;
        const char* glNames;
        bool status; // GetDXStatus, else RankTheSystem
        const char16_t* text;
    } cases[] = {
        {"vram-64mb", "", false, u"2"},
        {"vram-128mb", "", false, u"3"},
        {"baseline", "", false, u"4"},
        {"memory-112mb", "", false, u"ERROR"},
        {"no-vram", "", false, u"ERROR"},
        {"baseline", "libbrannoc-missing.so.1", true, u"0"},
        {"baseline", "libz.so.1", true, u"0"},
        {"no-vram", "", true, u"1"},
        {"memory-112mb", "", true, u"1"},
        {"baseline", "", true, u"1"},
    };
    // All cases push onto one stack that is never emptied in between, so later cases also prove
    // that a push leaves the older nodes linked. The return value is 0 even where the text is
    // ERROR.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + (c.status ? " status" : " rank") + " " + c.glNames);
        setenv("BRANNOC_RANK_ROOT", fixture(c.root).c_str(), 1);
        setenv("BRANNOC_RANK_GL", c.glNames, 1);
        qvRankStringNode* below = m_top;
        EXPECT_EQ(Call(c.status ? m_getDXStatus : m_rankTheSystem, 1024, &m_top), 0);
        // This has to be an ASSERT: in the first case m_top starts as null, and the next line
        // dereferences it.
        ASSERT_NE(m_top, below) << m_trace;
        EXPECT_EQ(m_top->next, below) << "the new text goes on top of the old";
        EXPECT_TRUE(Text(m_top) == c.text) << m_trace;
    }
}

TEST_F(RankInstaller, TextIsCutToTheStringSizeAndTerminated)
{
    setenv("BRANNOC_RANK_ROOT", fixture("memory-112mb").c_str(), 1);
    // The size counts the terminator: 3 leaves room for two characters, ER, and 6 is the first
    // size that holds all of ERROR. Sizes of 1, 0 and below still push a node, with an empty text.
    const struct {
        int stringSize;
        const char16_t* text;
    } cases[] = {{3, u"ER"}, {5, u"ERRO"}, {6, u"ERROR"}, {1, u""}, {0, u""}, {-4, u""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stringSize);
        qvRankStringNode* below = m_top;
        Call(m_rankTheSystem, c.stringSize, &m_top);
        ASSERT_NE(m_top, below);
        // The sanitizer build catches a read past the node's end.
        EXPECT_TRUE(Text(m_top) == c.text);
    }
}

TEST_F(RankInstaller, WithoutAStackNothingIsPushed)
{
    EXPECT_EQ(Call(m_rankTheSystem, 1024, nullptr), 0);
    EXPECT_EQ(Call(m_getDXStatus, 1024, nullptr), 0);
    // Call replaces m_trace each time, so this looks at the trace of the GetDXStatus call alone.
    EXPECT_NE(m_trace.find("ANALYZE AnalyzeGPUUsingD3D 0"), std::string::npos) << "the analysis still runs\n"
                                                                               << m_trace;
}

} // namespace
