/*
 * Tests the script reader in three areas: what the read calls take from a text, how scripts are
 * found and opened as files, and how enciphered ones are read. Grammar cases are data: a table of
 * steps goes through one dispatcher, and the steps of a case share one script, so a result also
 * depends on where the step before it left the cursor. File tests work on scratch folders mounted
 * as "#DATA". The mount and the cipher key live outside the scripts, so the fixture undoes both
 * after a test.
 */
#include "engine/data/FileSystem.h"
#include "engine/data/TextScript.h"
#include "engine/system/ErrorCodes.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// unique_ptr calls its deleter only for a non-null pointer, so the result of a failed open can go
// straight into a ScriptPtr and nothing is closed for it.
struct ScriptCloser {
    void operator()(qvTextScript* s) const { qv_Script_Close(s); }
};
using ScriptPtr = std::unique_ptr<qvTextScript, ScriptCloser>;

ScriptPtr fromText(const std::string& text)
{
    return ScriptPtr(qv_Script_OpenBuffer(text.data(), text.size(), "test"));
}

// One step of a grammar case: an operation, its expected success and, when it succeeds, the
// expected text (numbers written as text, lists joined by single blanks).
enum Op { Token,
          Raw,
          Section,
          Text,
          Int,
          Uint,
          Float,
          FloatList,
          Float3,
          Float4,
          Name,
          Find,
          SkipTab,
          Skip };
// Find uses the fields differently: value is the keyword to look for, not a result, and stops goes
// to qv_Script_FindKeyword to say which lines end the search. With the default "[", a search that
// starts in section S does not reach GRIP in section T and fails.
struct Step {
    Op op;
    bool ok;
    const char* value = "";
    const char* stops = "[";
};

struct GrammarCase {
    const char* what;
    const char* script;
    std::vector<Step> steps;
};

// %g keeps six significant digits and drops trailing zeros, so expected numbers in the table must
// be written that way: 65.0 becomes "65" and -1e3 becomes "-1000".
std::string number(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return buffer;
}

// Runs a step -> whether it succeeded, its result in out.
bool run(qvTextScript* s, const Step& step, std::string& out)
{
    // The Float3 and Float4 branch appends to out, so text left from an earlier call would end up
    // in front of the numbers.
    out.clear();
    switch (step.op) {
    case Token:
    case Raw: {
        const char* text = step.op == Token ? qv_Script_ReadToken(s) : qv_Script_ReadRaw(s);
        if (text) out = text;
        return text != nullptr;
    }
    case Section: return qv_Script_ReadSection(s, out);
    case Text: return qv_Script_ReadText(s, &out);
    case Int: {
        int v = 0;
        bool ok = qv_Script_ReadInt(s, v);
        out = std::to_string(v);
        return ok;
    }
    case Uint: {
        unsigned v = 0;
        bool ok = qv_Script_ReadUnsigned(s, v);
        out = std::to_string(v);
        return ok;
    }
    case Float:
    case FloatList: {
        float v = 0;
        bool ok = step.op == Float ? qv_Script_ReadFloat(s, v) : qv_Script_ReadFloatList(s, v);
        out = number(v);
        return ok;
    }
    case Float3:
    case Float4: {
        float v[4] = {};
        int n = step.op == Float3 ? 3 : 4;
        bool ok = n == 3 ? qv_Script_ReadFloatQuoted(s, v) : qv_Script_ReadFloatPair(s, v);
        for (int i = 0; i < n; ++i) out += (i ? " " : "") + number(v[i]);
        return ok;
    }
    case Name: return qv_Script_ReadName(s, out);
    case Find: return qv_Script_FindKeyword(s, step.value, step.stops);
    case SkipTab:
    // Skipping reports no failure, so the count is what gets checked. For "\t x" the tab mode
    // stops at the tab and counts 0, then the plain mode passes tab and blank and counts 2.
    case Skip: out = std::to_string(qv_Script_SkipBlanks(s, step.op == SkipTab)); return true;
    }
    return false;
}

// Many rows check the position after a refusal by reading again. 2147483648 is one above the
// largest int: ReadInt fails, and the following Token still returns the complete line. In the row
// on tags, ReadText gives A, passes the line "1" and the whole braces block with both tags in it,
// and gives B. ReadInt takes 7 from the rest of that line, the next ReadText fails at [T] without
// consuming it, and so ReadSection finds T.
const GrammarCase kGrammar[] = {
    {"sections and values", "[ONE]\nA 1\n[TWO]\n", {{Section, true, "ONE"}, {Token, true, "A 1"}, {Section, true, "TWO"}, {Section, false}, {Token, false}}},
    {"section skips the lines before it", "junk\n  more junk\n[S] // why\nv", {{Section, true, "S"}, {Token, true, "v"}}},
    {"comments and trailing blanks", "// whole line\n   value   // trailing\n//last", {{Token, true, "value"}, {Token, false}}},
    {"CR LF and LF alike", "a\r\nb\nc\r\n", {{Token, true, "a"}, {Token, true, "b"}, {Token, true, "c"}, {Token, false}}},
    {"last line without a line end", "x\ny", {{Token, true, "x"}, {Token, true, "y"}, {Token, false}}},
    {"'//' inside a value ends it", "url http://host/x\nnext", {{Token, true, "url http:"}, {Token, true, "next"}}},
    {"'[' inside a value is no section", "name a[b]\n[S]\n", {{Token, true, "name a[b]"}, {Section, true, "S"}}},
    {"a header without ']'", "[BROKEN  \nv\n", {{Section, true, "BROKEN"}, {Token, true, "v"}}},
    {"a tab ends a value line", "a\tb c\n", {{Token, true, "a"}, {Token, true, "b c"}}},
    {"tags, skipped values and blocks", "[S]\n<A>\n1\n{\n<HIDDEN>\n{ <DEEPER> }\n}\n<B> 7\n[T]\n<C>\n", {{Section, true, "S"}, {Text, true, "A"}, {Text, true, "B"}, {Int, true, "7"}, {Text, false}, {Section, true, "T"}, {Text, true, "C"}, {Text, false}}},
    {"ReadText stops at a closing brace", "<A>\n}\n<B>\n", {{Text, true, "A"}, {Text, false}, {Raw, false}, {Token, true, "}"}}},
    {"an unbalanced '{' runs to the end", "<A>\n{\n<B>\n[S]\n", {{Text, true, "A"}, {Text, false}, {Section, false}}},
    {"integers split at ', \\t'", "12,13\t14 , 15\n", {{Int, true, "12"}, {Int, true, "13"}, {Int, true, "14"}, {Int, true, "15"}, {Int, false}}},
    {"ReadUnsigned refuses a negative value", "-1\n", {{Uint, false}, {Int, true, "-1"}}},
    {"ReadUnsigned", "4294967295 4294967296\n", {{Uint, true, "4294967295"}, {Uint, false}}},
    {"an int out of range, and the '%d' prefix rule", "2147483648 -2147483648 12abc +7\n", {{Int, false}, {Token, true, "2147483648 -2147483648 12abc +7"}}},
    {"the '%d' prefix rule", "-2147483648 12abc +7 x\n", {{Int, true, "-2147483648"}, {Int, true, "12"}, {Int, true, "7"}, {Int, false}, {Token, true, "x"}}},
    {"typed reads give back tag, section and brace lines", "5\n<TAG>\n[S]\n", {{Int, true, "5"}, {Int, false}, {Float, false}, {Name, false}, {Text, true, "TAG"}, {Int, false}, {Section, true, "S"}}},
    {"ReadFloatQuoted with only two values", "1.5, 2.5\n<T>\n", {{Float3, false}, {Float, true, "1.5"}, {Float, true, "2.5"}, {Float, false}}},
    {"ReadFloatQuoted and ReadFloatPair", "\"1,2,3\"\n0.5 -1e3 +2 4\n", {{Float3, true, "1 2 3"}, {Float4, true, "0.5 -1000 2 4"}, {Float, false}}},
    {"ReadFloat reads a leading number", "65.0%\nfoo\n", {{Float, true, "65"}, {Float, false}, {Token, true, "foo"}}},
    {"ReadFloatList reads a tag line as its value", "<T>\n3.5\n[S]\n", {{FloatList, false}, {FloatList, true, "3.5"}, {FloatList, false}, {Section, true, "S"}}},
    {"ReadRaw gives back '<', '[' and '}' lines", "<T>\n", {{Raw, false}, {Token, true, "<T>"}}},
    {"ReadRaw reads other lines", "{\nvalue\n", {{Raw, true, "{"}, {Raw, true, "value"}}},
    {"tab mode", "\t x", {{SkipTab, true, "0"}, {Skip, true, "2"}}},
    {"FindKeyword skips blocks and matches whole words in any case",
     "[S]\nSPEEDY 1\nspeed 12\n{\nMASS 3\n}\nMass 5\n[T]\nGRIP 1\n",
     {{Section, true, "S"}, {Find, true, "SPEED"}, {Int, true, "12"}, {Find, true, "mass"}, {Int, true, "5"}, {Find, false, "GRIP"}, {Section, true, "T"}, {Find, true, "GRIP"}, {Int, true, "1"}}},
    {"FindKeyword leaves the cursor alone when it fails", "A 1\nB 2\n[S]\n", {{Find, false, "C"}, {Find, true, "B"}, {Int, true, "2"}, {Find, false, "A"}, {Find, true, "[S]", ""}}},
    {"ReadName", "Fire Dragon  // a name\n<T>\n", {{Name, true, "Fire Dragon"}, {Name, false}, {Text, true, "T"}}},
};

TEST(TextScript, GrammarCases)
{
    for (const GrammarCase& c : kGrammar) {
        ScriptPtr s = fromText(c.script);
        ASSERT_TRUE(s) << c.what;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            std::string out;
            bool ok = run(s.get(), step, out);
            EXPECT_EQ(ok, step.ok) << c.what << ", step " << i << " gave '" << out << "'";
            // Text is compared only when the call and the table both say success, since a failing
            // step has no expected text. Find is left out because its value is the keyword.
            if (ok && step.ok && step.op != Find) {
                EXPECT_EQ(out, step.value) << c.what << ", step " << i;
            }
        }
    }
}

TEST(TextScript, TokensUpToTheLimit)
{
    std::string exact(QV_SCRIPT_MAX_TOKEN, 'a');
    std::string over(QV_SCRIPT_MAX_TOKEN + 1, 'b');
    ScriptPtr s = fromText(exact + "\n" + over + "\nafter\n");
    const char* token = qv_Script_ReadToken(s.get());
    ASSERT_TRUE(token);
    EXPECT_EQ(std::string(token), exact);
    // Cleared first, so that the code checked below comes from the refused read and not from an
    // earlier call.
    qv_SetLastError(0);
    size_t before = s->position;
    EXPECT_EQ(qv_Script_ReadToken(s.get()), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NO_MEMORY);
    EXPECT_EQ(s->position, before);
    EXPECT_EQ(s->lineStart, before);
    // A refused value can still be measured. The position stands on its first character, so adding
    // this length, QV_SCRIPT_MAX_TOKEN + 1, moves past the value and the next read returns
    // "after".
    EXPECT_EQ(qv_Script_ValueLength(s.get()), QV_SCRIPT_MAX_TOKEN + 1);
    // The caller may move past it and go on.
    s->position += qv_Script_ValueLength(s.get());
    EXPECT_STREQ(qv_Script_ReadToken(s.get()), "after");

    std::string name(QV_SCRIPT_MAX_NAME, 'n');
    ScriptPtr names = fromText(name + "\n" + name + "n\n");
    std::string out;
    EXPECT_TRUE(qv_Script_ReadName(names.get(), out));
    EXPECT_EQ(out, name);
    qv_SetLastError(0);
    EXPECT_FALSE(qv_Script_ReadName(names.get(), out));
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NO_MEMORY);
}

TEST(TextScript, CallerMaySetThePositionBack)
{
    ScriptPtr s = fromText("first\nsecond\n");
    EXPECT_STREQ(qv_Script_ReadToken(s.get()), "first");
    // After a read, lineStart still marks the line just returned, so this saves the start of
    // "first". Writing it back to position replays the text from there, even after the reader has
    // come to the end and returned null.
    size_t mark = s->lineStart;
    EXPECT_STREQ(qv_Script_ReadToken(s.get()), "second");
    EXPECT_EQ(qv_Script_ReadToken(s.get()), nullptr);
    s->position = mark;
    EXPECT_STREQ(qv_Script_ReadToken(s.get()), "first");
}

// A script over a scratch data folder mounted as "#DATA".
class ScriptFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/brannoc-script-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so pattern has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ASSERT_EQ(qv_FileSystem_MountFolder(m_root.string(), "#DATA", -100), 0);
    }
    void TearDown() override
    {
        // The key is not tied to a script, and the cipher test ends with a wrong one set. Left in
        // place, it would carry over into later tests.
        qv_Script_ClearKey();
        qv_FileSystem_UnmountFolder(m_root.string());
        fs::remove_all(m_root);
    }
    void write(const std::string& relative, const std::string& bytes)
    {
        fs::create_directories((m_root / relative).parent_path());
        // Binary mode keeps the bytes as given, which an enciphered image needs. The stream is a
        // temporary that closes at the end of the statement, so a following open finds the file
        // written out.
        std::ofstream(m_root / relative, std::ios::binary) << bytes;
    }
    fs::path m_root;
};

TEST_F(ScriptFiles, OpenRetriesWithTxt)
{
    write("Specs/SuperTypes.txt", "Basic\nLegendary\n");
    write("Specs/Plain", "plain\n");
    // Neither case nor separators match the file on disk and the extension is left out, yet the
    // name leads to Specs/SuperTypes.txt. Specs/Plain has no extension at all and is found under
    // the name as given.
    ScriptPtr s(qv_Script_Open("SPECS\\SUPERTYPES"));
    ASSERT_TRUE(s);
    EXPECT_STREQ(qv_Script_ReadToken(s.get()), "Basic");
    ScriptPtr plain(qv_Script_Open("Specs\\Plain"));
    ASSERT_TRUE(plain);
    EXPECT_STREQ(qv_Script_ReadToken(plain.get()), "plain");
    qv_SetLastError(0);
    EXPECT_EQ(qv_Script_Open("Specs\\Missing"), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NOT_FOUND);
    EXPECT_EQ(qv_Script_Open(nullptr), nullptr);
}

TEST_F(ScriptFiles, ForEachLineGivesWideLines)
{
    // The literal is split because a hex escape takes in as many hex digits as follow: joined, the
    // "a" of "ature" would become part of \xA9. C3 A9 is U+00E9 in UTF-8. The byte order mark,
    // comments, leading blanks and empty line do not reach the callback.
    write("Specs/Creature_Types.txt", "\xEF\xBB\xBF// types\nBear\n  Cr\xC3\xA9"
                                      "ature  // accented\n\nElf");
    std::vector<std::wstring> lines;
    EXPECT_TRUE(qv_Script_ForEachLine([&](const std::wstring& line) { lines.push_back(line); }, "Specs\\Creature_Types"));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"Bear", L"Cr\u00E9ature", L"Elf"}));
    EXPECT_FALSE(qv_Script_ForEachLine([&](const std::wstring&) {}, "Specs\\None"));

    // An overlong line is passed over here and does not end the reading: "two" still arrives and
    // the result stays true. qv_Script_ReadToken instead stays in front of such a line until the
    // caller moves on.
    write("Specs/Long.txt", "one\n" + std::string(QV_SCRIPT_MAX_TOKEN + 1, 'x') + "\ntwo\n");
    lines.clear();
    EXPECT_TRUE(qv_Script_ForEachLine([&](const std::wstring& line) { lines.push_back(line); }, "Specs\\Long"));
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"one", L"two"}));
}

// Each data source's own copy of a file, by the path the data-file search gives for it: the
// by-name reader would find the first source's copy every time.
TEST_F(ScriptFiles, ForEachLineResolvedReadsThatVeryFile)
{
    char pattern[] = "/tmp/brannoc-script-second-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path second = pattern;
    // Both roots answer to "#DATA", so one relative name now stands for two files and only a
    // resolved path can tell them apart.
    ASSERT_EQ(qv_FileSystem_MountFolder(second.string(), "#DATA", -50), 0);
    write("Specs/Card_Types.txt", "Artifact\nCreature\n");
    fs::create_directories(second / "Specs");
    std::ofstream(second / "Specs/Card_Types.txt", std::ios::binary)
        << "\xEF\xBB\xBF"
           "Plane // of the second root\n" +
               std::string(QV_SCRIPT_MAX_TOKEN + 1, 'x') + "\nPh\xC3\xA9nom\n";

    std::vector<std::string> paths;
    qv_FileSystem_FindDataFiles(
        "Specs", "Card_Types.txt",
        [&](const std::string& path, const std::string&) { paths.push_back(path); }, 0);
    ASSERT_EQ(paths.size(), 2u);
    std::vector<std::vector<std::wstring>> perFile;
    for (const std::string& path : paths) {
        perFile.emplace_back();
        EXPECT_TRUE(qv_Script_ForEachLineResolved([&](const std::wstring& line) { perFile.back().push_back(line); }, path))
            << path;
    }
    // Sorting keeps the order in which the roots were searched out of the comparison: "Artifact"
    // comes before "Plane".
    std::sort(perFile.begin(), perFile.end());
    EXPECT_EQ(perFile, (std::vector<std::vector<std::wstring>>{{L"Artifact", L"Creature"}, {L"Plane", L"Ph\u00E9nom"}}));

    // A path that names no file, or no path at all, reads nothing.
    int calls = 0;
    EXPECT_FALSE(qv_Script_ForEachLineResolved([&](const std::wstring&) { ++calls; }, (second / "Specs/None.txt").string()));
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NOT_FOUND);
    EXPECT_FALSE(qv_Script_ForEachLineResolved([&](const std::wstring&) { ++calls; }, ""));
    EXPECT_EQ(calls, 0);

    // TearDown knows only m_root, so the second root has to be unmounted and deleted here.
    qv_FileSystem_UnmountFolder(second.string());
    fs::remove_all(second);
}

TEST_F(ScriptFiles, EncipheredScriptWithATestKey)
{
    // A key made here, never one the program carries.
    std::mt19937 random(20240611u);
    std::vector<uint8_t> key(16);
    for (uint8_t& b : key) b = uint8_t(random());
    const std::string plain = "[CAR]\n<MASS>\n1250.5\n// tuned\nWheelMass 10.00, 12\n";

    qv_Script_SetKey(key.data(), key.size());
    std::vector<uint8_t> image;
    ASSERT_TRUE(qv_Script_Encipher(plain.data(), plain.size(), image));
    // The image starts with four bytes that are not part of the text, so the search begins behind
    // them. A readable "MASS" would mean the body was stored as it was.
    EXPECT_EQ(std::string(image.begin() + 4, image.end()).find("MASS"), std::string::npos);
    write("Cars/Setup.TXT", std::string(image.begin(), image.end()));

    ScriptPtr s(qv_Script_Open("CARS\\SETUP"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->flags & QV_SCRIPT_ENCIPHERED);
    EXPECT_EQ(s->size, plain.size());
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(qv_Script_ByteAt(s.get(), i), uint8_t(plain[i])) << i;
    std::string section, tag;
    float mass = 0;
    EXPECT_TRUE(qv_Script_ReadSection(s.get(), section));
    EXPECT_EQ(section, "CAR");
    EXPECT_TRUE(qv_Script_ReadText(s.get(), &tag));
    EXPECT_EQ(tag, "MASS");
    EXPECT_TRUE(qv_Script_ReadFloat(s.get(), mass));
    EXPECT_FLOAT_EQ(mass, 1250.5f);
    EXPECT_STREQ(qv_Script_ReadToken(s.get()), "WheelMass 10.00, 12");

    // A reader that marks a script enciphered itself gets each byte deciphered on its own.
    qvTextScript manual;
    // manual borrows the bytes of image past the first four, so image must outlive the read, and
    // no ScriptPtr owns it because no open call made it. It is given no key, so the read relies on
    // the one still set and has to come before the key is cleared below.
    manual.data = image.data() + 4;
    manual.size = image.size() - 4;
    manual.flags = QV_SCRIPT_ENCIPHERED;
    EXPECT_STREQ(qv_Script_ReadToken(&manual), "[CAR]");

    // Without the key the script does not open; with another key it reads as noise, not as text.
    qv_Script_ClearKey();
    qv_SetLastError(0);
    EXPECT_EQ(qv_Script_Open("CARS\\SETUP"), nullptr);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_INVALID_PARAM);
    std::vector<uint8_t> wrong = key;
    wrong[0] ^= 1;
    qv_Script_SetKey(wrong.data(), wrong.size());
    // A wrong key goes unnoticed on opening: the call succeeds, and only the contents show the
    // mismatch.
    ScriptPtr noise(qv_Script_Open("CARS\\SETUP"));
    ASSERT_TRUE(noise);
    std::string section2;
    // Noise may by chance hold something that reads as a section, so the check fails only if a
    // section is read and its name is CAR.
    EXPECT_FALSE(qv_Script_ReadSection(noise.get(), section2) && section2 == "CAR");
}

} // namespace
