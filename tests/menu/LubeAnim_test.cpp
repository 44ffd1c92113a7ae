// The animation compiler: a text source into the binary file and back out through the loader.
#include "LubeAnimCompiler.h"

#include "BrannocSourceDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads the whole fixture in binary mode, so its line ends reach the compiler unchanged. A file
// that cannot be opened gives an empty string without a failure here, and only the later checks
// notice.
std::string Fixture(const char* name)
{
    std::ifstream in(std::string(BRANNOC_SOURCE_DIR) + "/tests/menu/fixtures/animations/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LubeAnim, CompilesAndDumps)
{
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(lubeanim::Compile(Fixture("panel.txt"), file, error)) << error;
    std::string dump;
    // The id passed here comes back in the first line of the dump, "file id 2".
    ASSERT_TRUE(lubeanim::Dump(file, 2, dump, error)) << error;
    // Of two sections of one number the second plays; of two curves of one id the first stays.
    EXPECT_EQ(dump, "file id 2\n"
                    "string 0 (none)\n"
                    "string 1 animationTextures\\buttons\\ok\n"
                    "string 2 slide_in\n"
                    "part panel 7\n"
                    "curve 64 0 0 0.25 0 0.75 1 1 1\n"
                    "section 1\n"
                    "  op 20 part 0 immediate @1\n"
                    "  op 101 part 0\n");
    // The first section, alone.
    std::string source = Fixture("panel.txt");
    // Cuts the text at the last "section 1", leaving the earlier section of that number to be
    // compiled alone. The search is plain text, so a later "section 12" would match too.
    source = source.substr(0, source.rfind("section 1"));
    ASSERT_TRUE(lubeanim::Compile(source, file, error)) << error;
    ASSERT_TRUE(lubeanim::Dump(file, 2, dump, error)) << error;
    // These lines must appear in a row, but what surrounds them is left open. The 3 is an
    // immediate, while 3.5 and 300 are not.
    EXPECT_NE(dump.find("  op 10 part 7 immediate 3\n"
                        "  op 11 part 7 3.5\n"
                        "  op 12 part 7 300\n"
                        "  op 13 part 7 kind 1.5 131137\n"
                        "  op 14 part 7 kind @2 63\n"
                        "  op 100 part 0\n"),
              std::string::npos)
        << dump;
}

TEST(LubeAnim, SourceErrorsNameTheLine)
{
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"op 1 0\n", "line 1: an instruction outside a section"},
        {"section 0\nop 1 0 @1\nend\n", "line 2: no string 1 has been given yet"},
        {"section 0\nop 1 0 1,5\nend\n", "line 2: not a number: 1,5"},
        {"section 0\nop 1 0\n", "line 3: the last section has no end"},
        {"curve 1 0 0 1\n", "line 1: curve points come in x y pairs, at most 255"},
        {"frobnicate\n", "line 1: unknown statement frobnicate"},
        {"section 300\n", "line 1: a section number is 0-255"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file;
        std::string error;
        EXPECT_FALSE(lubeanim::Compile(c.source, file, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

} // namespace
