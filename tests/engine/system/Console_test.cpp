/*
 * Drives the console through its public functions and checks return codes, stored values and
 * printed text, then runs the built program as a child process and judges its exit code and
 * output. The registry, text buffer, queue and recording belong to the process, so the shared
 * fixture restarts the console around each test and gives it a fresh temporary folder. A line
 * reaches a handler by direct execution, from a command file, or through the queue, which a drain
 * empties on the calling thread. A recording handler notes the arguments and the thread, which
 * lets a test tell these routes apart and prove that a refused line did not run.
 */
#include "engine/system/Console.h"

#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A call with the help text and the flags swapped must not compile.
template <class... A>
concept CanRegister = requires(A... a)
{
    // Inside a requires expression a call that does not fit gives false instead of a compile
    // error, which lets an assertion state that a call is impossible.
    qv_Console_Register(a...);
};
// The accepted order is asserted too: if the signature changed so that neither order matched, the
// negative assertion below would still hold and prove nothing.
static_assert(CanRegister<const char*, qvConsoleFlags, const char*, qvConsoleHandler>);
static_assert(!CanRegister<const char*, const char*, qvConsoleFlags, qvConsoleHandler>);

namespace {

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the calling test and not as an exception.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The text goes out by its stored length, so NUL bytes inside it
// are written too, and the stream closes on return, before a test hands the path to the console.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits at most five seconds for a condition that another thread makes true.
template <class Condition>
bool waitFor(Condition condition)
{
    // The steady clock is used because a change of the system time during the wait would otherwise
    // shorten or stretch the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is checked before the deadline, so one that already holds succeeds at once. It
    // may be called many times; the full-queue test relies on this and drains the queue inside its
    // condition.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A command that records what it was called with and on which thread.
struct Calls {
    // Guards both vectors, which grow together: entry i of threads belongs to entry i of args.
    // Tests that index the vectors without it do so on the thread that ran the handlers.
    std::mutex lock;
    std::vector<std::vector<std::string>> args;
    std::vector<std::thread::id> threads;

    // Static, so that it fits a plain function pointer; the object to record into comes back
    // through the user value, and must therefore outlive the registration.
    static void Handler(int argc, const char* const* argv, void* user)
    {
        auto* calls = static_cast<Calls*>(user);
        std::lock_guard<std::mutex> hold(calls->lock);
        // Copies the words into strings of its own, so the record does not depend on how long argv
        // stays valid. With argc 0 it adds an empty list, which still counts as a call.
        calls->args.emplace_back(argv, argv + argc);
        calls->threads.push_back(std::this_thread::get_id());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return args.size();
    }
};

// Shares one console lifetime, one folder and one call recorder per test. The recorder is a
// member, so it is still alive when TearDown shuts down the console that holds a pointer to it.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shutting down first clears entries, text and queued lines that earlier code in the same
        // process may have left; startup then registers the built-in commands and variables the
        // tests look up.
        qv_Console_Shutdown();
        qv_Console_Startup();
        // mkdtemp writes the chosen name over the X characters in place, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/brannoc_console_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // The console goes first, while the folder and the recorder still exist, because it may
        // hold a recording file in that folder or a handler that points at the recorder.
        qv_Console_Shutdown();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Registers without a handler and attaches it through the returned entry, since that is where
    // the user value is given. A failed ASSERT here leaves just this helper, not the test that
    // called it.
    void RegisterCounter(const char* name = "Count")
    {
        qvConsoleEntry* entry = nullptr;
        ASSERT_EQ(qv_Console_Register(name, qvConsoleFlags::None, "counts", nullptr, &entry), 0);
        ASSERT_NE(entry, nullptr);
        entry->SetHandler(&Calls::Handler, &calls);
    }

    std::string dir;
    Calls calls;
};

// ---- Registry -----------------------------------------------------------------------------------

TEST_F(ConsoleTest, RegistryHoldsAtMost511EntriesThenGivesNoMemory)
{
    // Startup has already filled some places, so the loop counts on from there. The number also
    // makes each generated name different, as a repeated name would be refused for another reason
    // than lack of room.
    int registered = qv_Console_EntryCount();
    while (registered < QV_CONSOLE_MAX_ENTRIES) {
        const std::string name = "cmd" + std::to_string(registered);
        ASSERT_EQ(qv_Console_Register(name.c_str(), qvConsoleFlags::None, "", nullptr), 0) << name;
        ++registered;
    }
    // The literal pins the limit itself: comparing with the constant would still pass if somebody
    // changed its value.
    EXPECT_EQ(qv_Console_EntryCount(), 511);
    EXPECT_EQ(qv_Console_Register("one_too_many", qvConsoleFlags::None, "", nullptr), QV_ERR_NO_MEMORY);
    // Variables and commands share one table, so a typed registration fails in the same way once
    // commands have filled it, and the failure is also left as the last error.
    EXPECT_EQ(qv_Console_RegisterInt("int_too_many", qvConsoleFlags::None, "", 1, 0, 2), QV_ERR_NO_MEMORY);
    EXPECT_EQ(qv_GetLastError(), QV_ERR_NO_MEMORY);
    EXPECT_EQ(qv_Console_EntryCount(), 511);
    EXPECT_EQ(qv_Console_FindVariable("one_too_many"), nullptr);
}

TEST_F(ConsoleTest, RefusesNamesThatCannotBeTypedOrAlreadyExist)
{
    // Blanks, quotes and the comment marker have a meaning when a line is split: "a//b" would be
    // cut to "a" and could not be called. The last two names differ from built-in entries only in
    // case, which counts as a duplicate.
    const char* refused[] = {nullptr, "", "two words", "tab\there", "quo\"te", "a//b", "EXEC", "qv_safearea"};
    for (const char* name : refused)
        EXPECT_EQ(qv_Console_Register(name, qvConsoleFlags::None, "", nullptr), QV_ERR_INVALID_PARAM)
            << (name ? name : "(null)");
    // Range limits must be finite, even when the starting value itself is a usable number.
    EXPECT_EQ(qv_Console_RegisterFloat("bad_range", qvConsoleFlags::None, "", 1.0f, 0.0f, INFINITY),
              QV_ERR_INVALID_PARAM);
}

TEST_F(ConsoleTest, LookupIgnoresCase)
{
    const struct {
        const char* asked;
        const char* found;
    } cases[] = {
        {"qv_SafeArea", "qv_SafeArea"},
        {"QV_SAFEAREA", "qv_SafeArea"},
        {"qv_safearea", "qv_SafeArea"},
        {"VID_FAR_CLIP", "vid_far_clip"},
        {"exec", "Exec"},
        {"pIpE", "Pipe"},
        {"qv_SafeAre", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const qvConsoleEntry* entry = qv_Console_FindVariable(c.asked);
        // A null expectation marks a name that must not be found: a prefix such as "qv_SafeAre" is
        // no match, and empty or null names give null instead of failing.
        if (!c.found) {
            EXPECT_EQ(entry, nullptr) << (c.asked ? c.asked : "(null)");
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.asked;
        // The entry reports the spelling it was registered with, not the one that was asked for.
        EXPECT_STREQ(entry->Name(), c.found);
    }
}

TEST_F(ConsoleTest, SafeAreaKeepsItsHelpAndClampsTo0Through50)
{
    qvConsoleEntry* safeArea = qv_Console_FindVariable("qv_SafeArea");
    ASSERT_NE(safeArea, nullptr);
    // The stored help keeps its doubled percent sign; the display form turns "%%" into "%". Both
    // are checked because a change to either would show wrong text to somebody.
    EXPECT_STREQ(safeArea->Help(), "the %%age to display the safe area at. 0 = wont display");
    EXPECT_EQ(qv_Console_HelpForDisplay(*safeArea), "the %age to display the safe area at. 0 = wont display");

    // The rows run in order on one variable, and the last column is the value after each row. A
    // whole number out of range is clamped and accepted, 70 becoming 50, while text that is no int
    // is refused and leaves the value alone. 99999999999 does not fit an int, so it is refused and
    // not clamped; since the value is 50 either way, the return code is what tells the two apart.
    const struct {
        const char* line;
        int rc;
        int value;
    } cases[] = {
        {"qv_SafeArea 20", 0, 20},
        {"qv_SafeArea 70", 0, 50},
        {"QV_SAFEAREA -5", 0, 0},
        {"qv_SafeArea +7", 0, 7},
        {"qv_SafeArea 50", 0, 50},
        {"qv_SafeArea 2.5", QV_ERR_INVALID_PARAM, 50},
        {"qv_SafeArea ten", QV_ERR_INVALID_PARAM, 50},
        {"qv_SafeArea 1 2", QV_ERR_INVALID_PARAM, 50},
        {"qv_SafeArea 99999999999", QV_ERR_INVALID_PARAM, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv_Console_Execute(c.line), c.rc) << c.line;
        // Starts outside the range 0 to 50, so a GetInt that reported success without writing the
        // value would be noticed.
        int value = -1;
        ASSERT_TRUE(safeArea->GetInt(value));
        EXPECT_EQ(value, c.value) << c.line;
    }
    // Setting from code goes through the same clamp as a typed line, and a clamped value still
    // counts as success.
    EXPECT_TRUE(safeArea->SetInt(1000));
    EXPECT_EQ(safeArea->ValueText(), "50");
    // The rows above have printed values and errors; without the clear the exact comparison below
    // would see those as well.
    qv_Console_ClearBuffer();
    EXPECT_EQ(qv_Console_Execute("qv_safearea"), 0);
    EXPECT_EQ(qv_Console_GetText(), "qv_SafeArea = 50\n");
}

TEST_F(ConsoleTest, FloatVariableGivesItsValueAndRefusesNonNumbers)
{
    qvConsoleEntry* farClip = qv_Console_FindVariable("vid_far_clip");
    ASSERT_NE(farClip, nullptr);
    float value = 0.0f;
    ASSERT_TRUE(farClip->GetFloat(value));
    EXPECT_GT(value, 0.0f);
    int asInt = 0;
    // A float variable does not convert itself for a caller that asks for an int: the getter of
    // the other type gives false.
    EXPECT_FALSE(farClip->GetInt(asInt));

    EXPECT_EQ(qv_Console_Execute("vid_far_clip 250.5"), 0);
    ASSERT_TRUE(farClip->GetFloat(value));
    EXPECT_EQ(value, 250.5f);
    // The quoted empty word matters here: it is still an argument, so the line is a failed attempt
    // to set the value and not a request to show it.
    for (const char* refused : {"vid_far_clip nan", "vid_far_clip inf", "vid_far_clip 12abc", "vid_far_clip \"\""})
        EXPECT_EQ(qv_Console_Execute(refused), QV_ERR_INVALID_PARAM) << refused;
    EXPECT_EQ(qv_Console_Execute("vid_far_clip -3"), 0); // clamped to 0
    ASSERT_TRUE(farClip->GetFloat(value));
    EXPECT_EQ(value, 0.0f);
}

TEST_F(ConsoleTest, StringAndReadOnlyVariables)
{
    qvConsoleEntry* name = nullptr;
    ASSERT_EQ(qv_Console_RegisterString("player_name", qvConsoleFlags::None, "", "Ana", &name), 0);
    // The words are joined again with one space each. The two blanks after Jo separate words and
    // shrink to one, while the two inside the quotes belong to a word and stay: "Jo de  Vries".
    EXPECT_EQ(qv_Console_Execute("player_name Jo  \"de  Vries\""), 0);
    std::string text;
    ASSERT_TRUE(name->GetString(text));
    EXPECT_EQ(text, "Jo de  Vries");

    qvConsoleEntry* fixed = nullptr;
    ASSERT_EQ(qv_Console_RegisterInt("fixed", qvConsoleFlags::ReadOnly, "", 3, 0, 9, &fixed), 0);
    // Read-only refuses the new value but not the name alone, which still shows the current one.
    EXPECT_EQ(qv_Console_Execute("fixed 4"), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(fixed->ValueText(), "3");
    EXPECT_EQ(qv_Console_Execute("fixed"), 0);
}

TEST_F(ConsoleTest, HandlerGetsArgumentsAndUserValueSetAfterRegistering)
{
    RegisterCounter();
    EXPECT_EQ(qv_Console_Execute("count"), 0);
    EXPECT_EQ(qv_Console_Execute("COUNT one \"two three\" 4"), 0);
    ASSERT_EQ(calls.args.size(), 2u);
    // The command's own name is not part of the arguments, so a bare command gives an empty list
    // and argv[0] is the first word after the name.
    EXPECT_TRUE(calls.args[0].empty());
    EXPECT_EQ(calls.args[1], (std::vector<std::string>{"one", "two three", "4"}));

    // Taking the handler away leaves the entry registered: the line is then reported as having no
    // handler, not as an unknown command.
    qv_Console_FindVariable("Count")->SetHandler(nullptr, nullptr);
    EXPECT_EQ(qv_Console_Execute("Count"), QV_ERR_INVALID_PARAM);
    EXPECT_TRUE(contains(qv_Console_GetText(), "'Count' has no handler"));
}

TEST_F(ConsoleTest, ThrowingHandlerIsReportedAndTheConsoleGoesOn)
{
    // The exception must not leave Execute, since it would otherwise travel on into whatever loop
    // is running the lines. Its what() text becomes part of the printed error.
    ASSERT_EQ(qv_Console_Register("Boom", qvConsoleFlags::None, "",
                                  [](int, const char* const*, void*) { throw std::runtime_error("bad state"); }),
              0);
    EXPECT_EQ(qv_Console_Execute("Boom"), QV_ERR_INVALID_PARAM);
    EXPECT_TRUE(contains(qv_Console_GetText(), "'Boom' failed: bad state"));
    EXPECT_EQ(qv_Console_Execute("qv_SafeArea 3"), 0);
}

TEST_F(ConsoleTest, UnknownAndOverlongLines)
{
    EXPECT_EQ(qv_Console_Execute("Nope 1 2"), QV_ERR_NOT_FOUND);
    EXPECT_TRUE(contains(qv_Console_GetText(), "@C(1)Error: Unknown command 'Nope'\n"));
    EXPECT_EQ(qv_Console_Execute(""), 0);
    EXPECT_EQ(qv_Console_Execute("   // only a comment"), 0);
    // The words alone would be a valid setting; the blanks push the line over the limit. The
    // length is thus judged on the raw line, before trailing blanks are dropped.
    EXPECT_EQ(qv_Console_Execute("qv_SafeArea 5 " + std::string(QV_CONSOLE_MAX_LINE, ' ')), QV_ERR_INVALID_PARAM);
    EXPECT_TRUE(contains(qv_Console_GetText(), "Command line too long"));
}

// ---- Tokenising ---------------------------------------------------------------------------------

TEST(ConsoleTokenise, WordsQuotesAndComments)
{
    // Quotes join text to the word around them, so ab"c d"e is the single word "abc de", and an
    // open quote runs to the end of the line. Two slashes outside quotes end the line even in the
    // middle of a word, while single slashes in a path are ordinary characters.
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\t a\r\n", {"a"}},
        {"\"a b\" c", {"a b", "c"}},
        {"ab\"c d\"e", {"abc de"}},
        {"\"\"", {""}},
        {"\"open quote", {"open quote"}},
        {"x // comment", {"x"}},
        {"x//comment", {"x"}},
        {"// all of it", {}},
        {"\"//kept\" y", {"//kept", "y"}},
        {"path/to/file.cfg", {"path/to/file.cfg"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The old content shows that the result replaces the list and is not appended to it, also
        // when the line holds no words at all.
        std::vector<std::string> words{"stale"};
        EXPECT_EQ(qv_Console_Tokenise(c.line, words), 0) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(ConsoleTokenise, MoreThan64WordsIsRefused)
{
    std::string line;
    // Builds exactly the permitted number of words. The trailing blank adds none, but it lets
    // "extra" below become one word too many instead of extending the last one.
    for (size_t i = 0; i < QV_CONSOLE_MAX_WORDS; ++i) line += "w ";
    std::vector<std::string> words;
    EXPECT_EQ(qv_Console_Tokenise(line, words), 0);
    EXPECT_EQ(words.size(), QV_CONSOLE_MAX_WORDS);
    EXPECT_EQ(qv_Console_Tokenise(line + "extra", words), QV_ERR_NO_MEMORY);
    // A refused line leaves no words behind, so a caller that ignored the error could not run the
    // first part of it.
    EXPECT_TRUE(words.empty());
}

// ---- Output -------------------------------------------------------------------------------------

TEST_F(ConsoleTest, PrintVariantsKeepTheirLimits)
{
    const std::string long2000(2000, 'x');
    // One byte more than the limit, and without a newline: the text is cut to 1024 bytes and stays
    // in the partial line, where GetLines would not show it.
    qv_Console_Printf("%s", std::string(1025, 'a').c_str());
    EXPECT_EQ(qv_Console_GetPartialLine(), std::string(1024, 'a'));
    qv_Console_ClearBuffer();

    qv_Console_PrintLine("%s", long2000.c_str());
    // The checked variant has a smaller limit, 253 bytes, so one of the 254 is lost. Like
    // PrintLine, it ends the line itself, outside the limit.
    qv_ConsolePrintfChecked("%s", std::string(254, 'c').c_str());
    qv_ConsolePrintfChecked("short %d", 5);
    qv_Console_PrintText(long2000.c_str());
    // PrintText takes its argument as finished text and not as a format, so "%d" is printed as it
    // stands and no missing argument is read.
    qv_Console_PrintText("%d stays as it is");
    const std::vector<std::string> lines = qv_Console_GetLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], std::string(1024, 'x'));
    EXPECT_EQ(lines[1], std::string(253, 'c'));
    EXPECT_EQ(lines[2], "short 5");
    EXPECT_EQ(lines[3], std::string(1024, 'x'));
    EXPECT_EQ(lines[4], "%d stays as it is");
    EXPECT_EQ(qv_Console_GetPartialLine(), "");
}

TEST_F(ConsoleTest, CutDoesNotSplitACharacter)
{
    // The two-byte character would occupy bytes 1024 and 1025. Keeping only its first byte would
    // leave invalid UTF-8, so the cut moves back to 1023.
    qv_Console_Printf("%s\xC3\xA9", std::string(1023, 'a').c_str()); // "é" would straddle the limit
    EXPECT_EQ(qv_Console_GetPartialLine(), std::string(1023, 'a'));
}

TEST_F(ConsoleTest, ErrorsCarryTheErrorColourAndReportErrorSetsBitZero)
{
    qv_Console_PrintError("Could not open '%s'", "x.cfg");
    // Starts with another bit set to show that reporting adds bit zero and keeps the rest: 0x10
    // becomes 0x11, and a second report changes nothing more.
    uint32_t flags = 0x10;
    qv_ReportError(flags, "Could not load sound '%s'", "boom.wav");
    EXPECT_EQ(flags, 0x11u);
    qv_ReportError(flags, "%s", std::string(300, 'e').c_str());
    EXPECT_EQ(flags, 0x11u);
    const std::vector<std::string> lines = qv_Console_GetLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "@C(1)Error: Could not open 'x.cfg'");
    EXPECT_EQ(lines[1], "@C(1)Error: Could not load sound 'boom.wav'");
    // The limit of 253 applies to the formatted message; the colour mark and "Error: " come on top
    // of it.
    EXPECT_EQ(lines[2], "@C(1)Error: " + std::string(253, 'e'));
}

TEST_F(ConsoleTest, MarkupPassesThroughAndStripsForTheTerminal)
{
    // Formatting fills in the numbers and leaves the marks alone, so "@J(%03i)" with 7 is stored
    // as "@J(007)". The buffer keeps the markup; removing it is a separate step.
    qv_Console_Printf("@C(%i)red @J(%03i)col @Mmono @x 1@2\n", 3, 7);
    EXPECT_EQ(qv_Console_GetLines().at(0), "@C(3)red @J(007)col @Mmono @x 1@2");

    // Only complete marks are removed. An @ before another letter or at the end of the text, empty
    // brackets and an unclosed bracket are ordinary text and stay, while a negative number is
    // accepted as a mark.
    const struct {
        const char* text;
        const char* plain;
    } cases[] = {
        {"@C(3)red @J(007)col @Mmono", "red col mono"},
        {"mail@example @", "mail@example @"},
        {"@C()no digits @C(12", "@C()no digits @C(12"},
        {"@J(-1)x", "x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qv_Console_StripMarkup(c.text), c.plain) << c.text;
}

TEST_F(ConsoleTest, BufferKeepsTheLatestLines)
{
    for (size_t i = 0; i < QV_CONSOLE_BUFFER_LINES + 76; ++i) qv_Console_PrintLine("line %zu", i);
    const std::vector<std::string> lines = qv_Console_GetLines();
    ASSERT_EQ(lines.size(), QV_CONSOLE_BUFFER_LINES);
    EXPECT_EQ(lines.front(), "line 76");
    EXPECT_EQ(lines.back(), "line " + std::to_string(QV_CONSOLE_BUFFER_LINES + 75));
}

// Receives redirected output; reenter makes the callback print something itself, to test printing
// from inside a redirect.
struct Redirected {
    std::vector<std::string> texts;
    bool reenter = false;
};

void redirectInto(const char* text, void* user)
{
    auto* r = static_cast<Redirected*>(user);
    r->texts.emplace_back(text);
    // If this print were redirected as well, it would call this function again without end; the
    // console sends it to the buffer instead.
    if (r->reenter) qv_Console_Printf("nested:%s", text);
}

TEST_F(ConsoleTest, RedirectTakesOutputAndPrintingInsideItGoesToTheBuffer)
{
    Redirected r;
    qv_Console_SetRedirect(redirectInto, &r);
    qv_Console_Printf("@C(2)%d", 42);
    qv_Console_PrintLine("line");
    // The callback gets the text with its markup, and PrintLine's newline is part of the text
    // handed over.
    EXPECT_EQ(r.texts, (std::vector<std::string>{"@C(2)42", "line\n"}));
    EXPECT_EQ(qv_Console_GetText(), "");

    r.reenter = true;
    qv_Console_Printf("again");
    // Three texts and not four: the nested print reached the buffer without passing through the
    // callback a second time.
    EXPECT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(qv_Console_GetText(), "nested:again");

    qv_Console_SetRedirect(nullptr, nullptr);
    qv_Console_ClearBuffer();
    qv_Console_Printf("back");
    EXPECT_EQ(r.texts.size(), 3u);
    EXPECT_EQ(qv_Console_GetText(), "back");
}

TEST_F(ConsoleTest, EchoWritesPlainText)
{
    const std::string path = dir + "/echo.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    qv_Console_SetEcho(file);
    qv_Console_PrintError("bad %s", "thing");
    // The file belongs to the test, so the echo has to be switched off before it is closed;
    // otherwise the next print would write to a closed stream.
    qv_Console_SetEcho(nullptr);
    std::fclose(file);
    // The echo gets the text without markup while the buffer keeps the colour mark of the same
    // line.
    EXPECT_EQ(readFile(path), "Error: bad thing\n");
    EXPECT_EQ(qv_Console_GetText(), "@C(1)Error: bad thing\n");
}

// ---- Layout -------------------------------------------------------------------------------------

TEST_F(ConsoleTest, LayoutBecomesScreenPixelsWithColoursClamped)
{
    // Relative values are multiplied by the screen size: 0.25 of 1280 gives x 320 and 0.25 of 720
    // gives height 180. Colours are held to 0 through 9, so -3 becomes 0 and 12 becomes 9.
    // Converting NaN or a float too large for an int is undefined in C++, so such results must be
    // settled first: NaN and infinity give 0, 1e30 gives INT_MAX. A negative screen size gives
    // zeros.
    const struct {
        qvConsoleLayout in;
        int width, height;
        int x, y, w, h;
        int colours[4];
    } cases[] = {
        {{0.25f, 0.5f, 0.5f, 0.25f, 0, 0, 0, 0, {-3, 4, 12, 9}}, 1280, 720, 320, 360, 640, 180, {0, 4, 9, 9}},
        {{0.0f, 0.0f, 1.0f, 0.5f, 9, 9, 9, 9, {0, 1, 2, 3}}, 640, 480, 0, 0, 640, 240, {0, 1, 2, 3}},
        {{NAN, INFINITY, 1e30f, 0.5f, 0, 0, 0, 0, {INT_MIN, INT_MAX, 5, 0}}, 800, 600, 0, 0, INT_MAX, 300, {0, 9, 5, 0}},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, 0, {0, 0, 0, 0}}, -100, -1, 0, 0, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        qv_Console_ApplyLayout(c.in, c.width, c.height);
        const qvConsoleLayout out = qv_Console_GetLayout();
        // The relative values are kept beside the pixels, so the layout can be applied again for
        // another screen size.
        EXPECT_EQ(out.relWidth, c.in.relWidth);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out.colours[i], c.colours[i]) << i;
    }
    EXPECT_FALSE(qvConsoleInputOpen.load());
}

// ---- Command files ------------------------------------------------------------------------------

TEST_F(ConsoleTest, ExecRunsAFileSkippingCommentsAndBlankLines)
{
    RegisterCounter();
    const std::string path = dir + "/setup.cfg";
    // The byte order mark stands before a comment: were it not skipped, the first line would be
    // taken for an unknown command. The file also mixes both line endings and ends without a
    // newline, so the value 77 shows that its last line ran.
    writeFile(path, "\xEF\xBB\xBF// a settings file\r\n"
                    "\r\n"
                    "   \n"
                    "qv_SafeArea 12   // trailing comment\r\n"
                    "Count a \"b c\"\n"
                    "NotACommand\n"
                    "Count " +
                        std::string(5000, 'z') + "\n"
                                                 "\t// indented comment\n"
                                                 "vid_far_clip 77");
    qv_Console_ClearBuffer();
    EXPECT_EQ(qv_Console_Execute("Exec " + path), 0);
    int safeArea = 0;
    qv_Console_FindVariable("qv_SafeArea")->GetInt(safeArea);
    EXPECT_EQ(safeArea, 12);
    float farClip = 0.0f;
    qv_Console_FindVariable("vid_far_clip")->GetFloat(farClip);
    EXPECT_EQ(farClip, 77.0f);
    // One call, not two: the overlong Count line is refused whole, and neither it nor the unknown
    // command stops the lines that follow.
    ASSERT_EQ(calls.args.size(), 1u);
    EXPECT_EQ(calls.args[0], (std::vector<std::string>{"a", "b c"}));
    const std::string text = qv_Console_GetText();
    // The numbers count each line of the file, including comments and blank ones, so NotACommand
    // is reported at 6 even though it is only the third line with a command.
    EXPECT_TRUE(contains(text, "Error: " + path + "(6): Unknown command 'NotACommand'")) << text;
    EXPECT_TRUE(contains(text, "Error: " + path + "(7): Command line too long")) << text;
}

TEST_F(ConsoleTest, ExecFindsTheCfgExtensionAndReportsAMissingFile)
{
    // The name asked for below has no extension, and the file on disk has it in capitals.
    writeFile(dir + "/autoexec.CFG", "qv_SafeArea 9\n");
    EXPECT_EQ(qv_Console_ExecFile((dir + "/autoexec").c_str()), 0);
    int safeArea = 0;
    qv_Console_FindVariable("qv_SafeArea")->GetInt(safeArea);
    EXPECT_EQ(safeArea, 9);

    qv_Console_ClearBuffer();
    EXPECT_EQ(qv_Console_ExecFile((dir + "/missing.cfg").c_str()), QV_ERR_NOT_FOUND);
    EXPECT_TRUE(contains(qv_Console_GetText(), "@C(1)Error: Exec: could not open '" + dir + "/missing.cfg'"));
    // Exec without a name explains itself and succeeds, whereas a null path given to the function
    // is an invalid parameter.
    EXPECT_EQ(qv_Console_Execute("Exec"), 0);
    EXPECT_TRUE(contains(qv_Console_GetText(), "Usage: Exec <file>"));
    EXPECT_EQ(qv_Console_ExecFile(nullptr), QV_ERR_INVALID_PARAM);
}

TEST_F(ConsoleTest, ExecInsideExecStopsAtTheDepthLimit)
{
    RegisterCounter();
    const std::string path = dir + "/loop.cfg";
    // The file runs itself, and each level counts once before it goes deeper, so the number of
    // calls equals the number of levels allowed. The refused innermost Exec is an error in the
    // text; the outermost call still returns 0.
    writeFile(path, "Count\nExec " + path + "\n");
    EXPECT_EQ(qv_Console_ExecFile(path.c_str()), 0);
    EXPECT_EQ(calls.args.size(), size_t(QV_CONSOLE_EXEC_DEPTH));
    EXPECT_TRUE(contains(qv_Console_GetText(), "command files nested deeper than 8"));
}

// A command file is read whole, up to its limit, before a line runs: one that never ends or is
// too large runs nothing and says why; one that cannot be read says so.
TEST_F(ConsoleTest, ExecRefusesFilesItCannotReadWhole)
{
    RegisterCounter();
    const std::string big = dir + "/big.cfg";
    // The command at the top would show up as a call if lines were run while the file was still
    // being read.
    writeFile(big, "Count first\n" + std::string(QV_CONSOLE_MAX_FILE_BYTES, '/') + "\n");
    const std::string atLimit = dir + "/limit.cfg";
    // "Count ok" and its newline are 9 bytes, so the padding brings the file to exactly the limit,
    // which is still accepted.
    writeFile(atLimit, "Count ok\n" + std::string(QV_CONSOLE_MAX_FILE_BYTES - 9, '\n'));
    const std::string fifo = dir + "/fifo.cfg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int result;
        const char* words; // "" for none
        size_t calls;
    };
    // The device never ends, so the limit has to stop the reading itself and cannot come from a
    // file size. A folder can be opened but not read, which gives a different error from a missing
    // file.
    const Case cases[] = {
        {"/dev/zero", QV_ERR_PARAMETER_RANGE, "Exec: '/dev/zero' not run: a command file holds at most 1048576 bytes", 0},
        {big, QV_ERR_PARAMETER_RANGE, "not run: a command file holds at most", 0},
        {dir, QV_ERR_SHORT_READ, "Exec: could not read '", 0},
        {fifo, QV_OK, "", 0}, // no writer: an empty file, and the open does not wait for one
        {atLimit, QV_OK, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        qv_Console_ClearBuffer();
        // The recorder collects calls over all rows, so each row compares the difference and not
        // the total.
        const size_t before = calls.Count();
        EXPECT_EQ(qv_Console_ExecFile(c.path.c_str()), c.result);
        EXPECT_EQ(calls.Count() - before, c.calls);
        if (*c.words) { EXPECT_TRUE(contains(qv_Console_GetText(), c.words)) << qv_Console_GetText(); }
    }
}

// Text from outside shows its control characters as escapes: a typed escape sequence, a name
// with a line break, a script printing one. Line breaks of the console's own text stay.
TEST_F(ConsoleTest, ControlCharactersShowAsEscapes)
{
    std::string echoed;
    {
        char* data = nullptr;
        size_t size = 0;
        // The stream fills a block of memory that the test has to free. Its address and size can
        // be relied on only after a flush or close, which is why the copy is made after fclose.
        std::FILE* echo = open_memstream(&data, &size);
        ASSERT_NE(echo, nullptr);
        qv_Console_SetEcho(echo);
        qv_Console_ClearBuffer();
        qv_Console_Execute("\x1B[2J\x1B]0;owned\x07 now");
        qv_Console_Execute("qv_SafeArea \"1\x1B[31m\"");
        qv_Console_Execute("Help \"two\nlines\"");
        qv_Console_Execute("Exec \"" + dir + "/no\rpe\"");
        // Tab and valid UTF-8 such as the accented letter pass unchanged. The character that
        // reverses the reading direction is shown by its code point, and a byte that is not valid
        // UTF-8 by its value.
        qv_Console_PrintLine("printed \x1B[5m blink\tand \xE2\x80\xAE reversed, caf\xC3\xA9, bad \xFF byte");
        qv_Console_SetEcho(nullptr);
        std::fclose(echo);
        echoed.assign(data, size);
        std::free(data);
    }
    const std::string text = qv_Console_GetText();
    // Both outputs are checked, since the buffer and the echo are filled separately and an escape
    // missing from one would not show in the other.
    for (const std::string* shown : {&text, static_cast<const std::string*>(&echoed)}) {
        EXPECT_TRUE(contains(*shown, "Unknown command '\\x1B[2J\\x1B]0;owned\\x07'")) << *shown;
        EXPECT_TRUE(contains(*shown, "'1\\x1B[31m' is not a valid value for qv_SafeArea")) << *shown;
        EXPECT_TRUE(contains(*shown, "Help: no command or variable 'two\\nlines'")) << *shown;
        EXPECT_TRUE(contains(*shown, "/no\\rpe'")) << *shown;
        EXPECT_TRUE(contains(*shown, "printed \\x1B[5m blink\tand \\u202E reversed, caf\xC3\xA9, bad \\xFF byte\n"))
            << *shown;
        EXPECT_EQ(shown->find('\x1B'), std::string::npos);
        EXPECT_EQ(shown->find('\r'), std::string::npos);
    }
}

TEST_F(ConsoleTest, PipeRecordsTheTopLevelLinesRun)
{
    RegisterCounter();
    const std::string inner = dir + "/inner.cfg";
    writeFile(inner, "Count inner\n");
    const std::string record = dir + "/record.cfg";
    EXPECT_EQ(qv_Console_Execute("Pipe " + record), 0);
    EXPECT_TRUE(qv_Console_PipeActive());
    // Recorded without its outer blanks, as the comparison with the file shows.
    qv_Console_Execute("  qv_SafeArea 30  ");
    qv_Console_Execute("Count \"two words\"");
    qv_Console_Execute("Unknown thing");
    qv_Console_Execute("");
    // The Exec line is recorded but not the line inside the file; otherwise a replay would run
    // that inner command twice.
    qv_Console_Execute("Exec " + inner);
    qv_Console_QueueCommand("Count queued");
    qv_Console_RunQueuedCommands();
    EXPECT_EQ(qv_Console_Execute("Pipe"), 0);
    EXPECT_FALSE(qv_Console_PipeActive());
    qv_Console_Execute("Count after");

    EXPECT_EQ(readFile(record), "qv_SafeArea 30\nCount \"two words\"\nExec " + inner + "\nCount queued\n");

    // The recording runs back as a command file.
    const size_t before = calls.Count();
    // Moves the value away from 30, so that finding 30 after the replay proves the recorded line
    // ran.
    qv_Console_Execute("qv_SafeArea 1");
    EXPECT_EQ(qv_Console_ExecFile(record.c_str()), 0);
    // Three Count calls: the one with two words, the one inside the executed file, and the queued
    // one.
    EXPECT_EQ(calls.Count() - before, 3u);
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "30");

    // Every write failing: the first recorded line reports it and the recording ends.
    qv_Console_ClearBuffer();
    // This device can be opened but refuses each write for lack of space, so starting the
    // recording succeeds and the failure appears with the first recorded line.
    EXPECT_EQ(qv_Console_Execute("Pipe /dev/full"), 0);
    qv_Console_Execute("Count full");
    EXPECT_FALSE(qv_Console_PipeActive());
    EXPECT_TRUE(contains(qv_Console_GetText(),
                         "Error: Pipe: writing to '/dev/full' failed (No space left on device); recording stopped"))
        << qv_Console_GetText();
    qv_Console_ClearBuffer();
    qv_Console_Execute("Count after the failure");
    EXPECT_FALSE(contains(qv_Console_GetText(), "Pipe:")) << "reported once";

    qv_Console_ClearBuffer();
    // A recording that cannot be created still gives 0 from Execute; the failure is seen in the
    // printed error and in no recording being active.
    EXPECT_EQ(qv_Console_Execute("Pipe /nonexistent_folder/x.cfg"), 0);
    EXPECT_FALSE(qv_Console_PipeActive());
    EXPECT_TRUE(contains(qv_Console_GetText(), "Error: Pipe: could not create '/nonexistent_folder/x.cfg'"));
}

TEST_F(ConsoleTest, HelpAndListShowEntries)
{
    // A hidden entry is registered like any other, but List leaves it out.
    qv_Console_Register("Secret", qvConsoleFlags::Hidden, "hidden", nullptr);
    qv_Console_ClearBuffer();
    qv_Console_Execute("List");
    const std::string list = qv_Console_GetText();
    for (const char* name : {"Exec", "Pipe", "Help", "List", "qv_SafeArea", "vid_far_clip"})
        EXPECT_TRUE(contains(list, name)) << name;
    EXPECT_FALSE(contains(list, "Secret"));
    EXPECT_TRUE(contains(list, "the %age to display"));

    qv_Console_ClearBuffer();
    // Help takes several names and handles each separately, so the unknown second one does not
    // suppress the text of the first.
    qv_Console_Execute("Help qv_safearea nothing");
    const std::string help = qv_Console_GetText();
    EXPECT_TRUE(contains(help, "qv_SafeArea = 0 (whole number)\nthe %age to display the safe area at. 0 = wont display\n"))
        << help;
    EXPECT_TRUE(contains(help, "Error: Help: no command or variable 'nothing'"));
}

// ---- Queue and command thread -------------------------------------------------------------------

TEST_F(ConsoleTest, ThreadQueuesLinesAndTheFrameDrainRunsThemOnTheCallingThread)
{
    RegisterCounter();
    // Held by shared pointers and captured by value, because the reader runs on the command thread
    // and keeps its own share of the data for as long as it exists.
    auto lines = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"Count 1", "qv_SafeArea 40", "Count 2", "", "Count 3"});
    auto next = std::make_shared<size_t>(0);
    // The reader returns 1 with a line, 0 for nothing yet and -1 at the end of the input.
    ASSERT_TRUE(qv_Console_StartThread([lines, next](std::string& line) {
        if (*next >= lines->size()) return -1;
        line = (*lines)[(*next)++];
        return 1;
    }));
    ASSERT_TRUE(waitFor([] { return qv_Console_InputEnded(); }));
    EXPECT_EQ(calls.Count(), 0u) << "the command thread must not run handlers";
    // The empty line takes a place in the queue too, so five lines wait although three of them
    // call the handler.
    EXPECT_EQ(qv_Console_QueuedCount(), 5u);

    EXPECT_EQ(qv_Console_RunQueuedCommands(), 5);
    ASSERT_EQ(calls.Count(), 3u);
    // Handlers run on the thread that drains the queue, so they need no locking against the
    // frame's own work.
    for (const std::thread::id& id : calls.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(calls.args[2], std::vector<std::string>{"3"});
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "40");
    EXPECT_TRUE(qv_Console_StopThread(1000));
    EXPECT_FALSE(qv_Console_ThreadRunning());
}

TEST_F(ConsoleTest, ThreadWaitsWhileTheQueueIsFull)
{
    RegisterCounter();
    // More lines than the queue holds, so the reader thread must stop part of the way and go on
    // once places become free.
    const size_t total = QV_CONSOLE_QUEUE_MAX + 44;
    auto next = std::make_shared<std::atomic<size_t>>(0);
    ASSERT_TRUE(qv_Console_StartThread([next, total](std::string& line) {
        if (*next >= total) return -1;
        line = "Count " + std::to_string((*next)++);
        return 1;
    }));
    ASSERT_TRUE(waitFor([] { return qv_Console_QueuedCount() == QV_CONSOLE_QUEUE_MAX; }));
    EXPECT_FALSE(qv_Console_InputEnded());
    // A direct caller is told at once that the queue is full; the command thread holds its line
    // back and waits instead.
    EXPECT_EQ(qv_Console_QueueCommand("Count extra"), QV_ERR_NO_MEMORY);

    size_t ran = 0;
    // Each check drains the queue, which frees places for the waiting thread. The end of the input
    // and an empty queue are both required, since either can be true while lines are still to
    // come.
    ASSERT_TRUE(waitFor([&] {
        ran += size_t(qv_Console_RunQueuedCommands());
        return qv_Console_InputEnded() && qv_Console_QueuedCount() == 0;
    }));
    EXPECT_EQ(ran, total);
    ASSERT_EQ(calls.Count(), total);
    // Equal totals would not show a swapped or doubled line; comparing each argument with its
    // index does.
    for (size_t i = 0; i < total; ++i) EXPECT_EQ(calls.args[i][0], std::to_string(i)); // in order
    EXPECT_TRUE(qv_Console_StopThread(1000));
}

TEST_F(ConsoleTest, StopEndsAnIdleThreadPromptly)
{
    std::atomic<int> polls{0};
    ASSERT_TRUE(qv_Console_StartThread([&polls](std::string&) {
        ++polls;
        return 0;
    }));
    EXPECT_FALSE(qv_Console_StartThread([](std::string&) { return 0; })) << "one thread at a time";
    // Waits for two polls, so the thread has already come back from one idle turn before it is
    // told to stop.
    ASSERT_TRUE(waitFor([&] { return polls >= 2; }));
    EXPECT_TRUE(qv_Console_StopThread(2000));
    EXPECT_FALSE(qv_Console_ThreadRunning());
    // Stopping the thread is not the same as reaching the end of the input, so the flag stays
    // false.
    EXPECT_FALSE(qv_Console_InputEnded());
    EXPECT_FALSE(qv_Console_StartThread({}));
}

TEST_F(ConsoleTest, DrainLeavesLinesQueuedByHandlersAndAfterABreakForLater)
{
    ASSERT_EQ(qv_Console_Register("Requeue", qvConsoleFlags::None, "",
                                  [](int, const char* const*, void*) { qv_Console_QueueCommand("qv_SafeArea 8"); }),
              0);
    ASSERT_EQ(qv_Console_Register("Stop", qvConsoleFlags::None, "",
                                  [](int, const char* const*, void*) { qv_Console_BreakDrain(); }),
              0);
    qv_Console_QueueCommand("Requeue");
    // The drain runs the lines that were waiting when it began. If it also took those added
    // meanwhile, a command that queues itself would keep the frame from ever finishing.
    EXPECT_EQ(qv_Console_RunQueuedCommands(), 1);
    EXPECT_EQ(qv_Console_QueuedCount(), 1u);
    EXPECT_EQ(qv_Console_RunQueuedCommands(), 1);
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "8");

    qv_Console_QueueCommand("Stop");
    qv_Console_QueueCommand("qv_SafeArea 9");
    // The command that asks for the break counts as run; the line behind it is not lost but stays
    // queued for the next drain.
    EXPECT_EQ(qv_Console_RunQueuedCommands(), 1);
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "8");
    EXPECT_EQ(qv_Console_RunQueuedCommands(), 1);
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "9");

    // With input echo on, a drained line is printed behind "> " before its own output, so a log
    // shows which command gave which answer.
    qv_Console_SetInputEcho(true);
    qv_Console_ClearBuffer();
    qv_Console_QueueCommand("qv_SafeArea");
    qv_Console_RunQueuedCommands();
    EXPECT_EQ(qv_Console_GetText(), "> qv_SafeArea\nqv_SafeArea = 9\n");
}

TEST_F(ConsoleTest, FileLogCommandLinesWaitInTheQueueForTheFrame)
{
    // Only the line carrying the command flag is queued, so the count of one and the later value
    // 11 show that the second call was not treated as a command.
    qv_FileLog_Printf(QV_FILELOG_COMMAND, "qv_SafeArea %d", 11);
    qv_FileLog_Printf(0, "qv_SafeArea %d", 12);
    EXPECT_EQ(qv_Console_QueuedCount(), 1u);
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "0");
    EXPECT_EQ(qv_Console_RunQueuedCommands(), 1);
    EXPECT_EQ(qv_Console_FindVariable("qv_SafeArea")->ValueText(), "11");
    qv_Console_Shutdown();
    qv_FileLog_Printf(QV_FILELOG_COMMAND, "qv_SafeArea 13");
    EXPECT_EQ(qv_Console_QueuedCount(), 0u) << "the runner leaves with the console";
}

// ---- The program ----------------------------------------------------------------------------------

std::string programPath()
{
    // The environment variable wins, so the tests can be pointed at a program in another folder;
    // otherwise it is looked for beside the test binary.
    if (const char* path = std::getenv("BRANNOC_PROGRAM")) return path;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink does not end its text with a zero, so its returned length is used. The fallback
    // contains a slash, which guarantees that the cut below finds one and leaves "./".
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "Brannoc";
}

// Keeps the temporary folder and helpers of the console fixture, but the program under test is a
// separate process: nothing set in this process's console affects it.
class ProgramTest : public ConsoleTest {
protected:
    // Runs the program with a shell redirection of its input; gives the exit code, or -1.
    int Run(const std::string& input, std::string& output)
    {
        const std::string program = programPath();
        if (access(program.c_str(), X_OK) != 0) {
            ADD_FAILURE() << "program not built: " << program;
            return -1;
        }
        const std::string out = dir + "/out.txt";
        // The console by name: without an argument the program is the windowed game.
        const std::string command = "cd '" + dir + "' && timeout 30 '" + program + "' -console >'" + out + "' 2>&1 " + input;
        // The redirection stands last in the command because a here-document has to follow the
        // whole command line. The time limit turns a program that does not end into a nonzero exit
        // code instead of a hanging test.
        const int status = std::system(command.c_str());
        output = readFile(out);
        // The status from system is packed, so the exit code has to be extracted; a shell ended by
        // a signal has none and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(ProgramTest, RunsCommandsFromStandardInputUntilQuit)
{
    writeFile(dir + "/start.cfg", "// settings\n\nvid_far_clip 123\n");
    std::string output;
    // The quoted EOF keeps the shell from expanding anything in the lines. Start.cfg is found by
    // its bare name because the command first changes into the temporary folder.
    const int rc = Run("<<'EOF'\n"
                       "qv_SafeArea 70\n"
                       "QV_SAFEAREA\n"
                       "Exec start.cfg\n"
                       "Nonsense here\n"
                       "Help Quit\n"
                       "Quit\n"
                       "qv_SafeArea 1\n"
                       "EOF\n",
                       output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_TRUE(contains(output, "> qv_SafeArea 70\nqv_SafeArea = 50\n")) << output;
    EXPECT_TRUE(contains(output, "> QV_SAFEAREA\nqv_SafeArea = 50\n")) << output;
    EXPECT_TRUE(contains(output, "vid_far_clip = 123\n")) << output;
    // Neither a command nor Lua that compiles: the script machine reports the compiler's message.
    EXPECT_TRUE(contains(output, "> Nonsense here\n[string \"parser\"]:1: '=' expected near 'here'\n")) << output;
    EXPECT_TRUE(contains(output, "Ends the program.")) << output;
    // A line after Quit has already been sent to the program, so this shows that lines still
    // waiting are dropped and not run on the way out.
    EXPECT_FALSE(contains(output, "qv_SafeArea = 1\n")) << "a line after Quit ran:\n"
                                                        << output;
    // Colour marks are for the drawn console; on standard output they must have been removed.
    EXPECT_FALSE(contains(output, "@C(")) << output;
}

// A line over the 64 KiB a console line may hold is refused whole: no cut piece of it runs (here
// the piece would open a long string that swallows the next line), and the next line runs.
TEST_F(ProgramTest, AnOverlongLineIsRefusedWholeAndTheNextOneRuns)
{
    // The opening is 6 characters, the filling 3145728 and the closing 2, which gives the 3145736
    // named in the message. The newline is not counted.
    writeFile(dir + "/in.txt", "x = [[" + std::string(3u << 20, 'a') + "]]\n"
                                                                       "qv_SafeArea 9\n"
                                                                       "=x\n"
                                                                       "Quit\n");
    std::string output;
    EXPECT_EQ(Run("<in.txt", output), 0);
    EXPECT_TRUE(contains(output, "Error: Console line too long (3145736 characters, at most 65536): not run")) << output.substr(0, 2000);
    EXPECT_TRUE(contains(output, "qv_SafeArea = 9")) << output.substr(0, 2000);
    // "=x" prints the value of x, so nil shows that no part of the assignment was carried out.
    EXPECT_TRUE(contains(output, "\nnil\n")) << "the refused line set nothing:\n"
                                             << output.substr(0, 2000);
    EXPECT_LT(output.size(), size_t(10000)) << "the refused line is not echoed";
}

// A line holding a NUL is refused whole (cut at the NUL it would leave a string open that
// swallows the next line), and so is a line that starts with a control character such as ESC
// (which Lua would take for a compiled chunk); the next line runs either way.
TEST_F(ProgramTest, LinesWithNulOrAControlCharacterFirstAreRefused)
{
    // The length is given because a string built from the literal alone would end at the NUL. The
    // 14 bytes include the newline, and the NUL is the ninth, as the message says.
    writeFile(dir + "/in.txt", std::string("x = \"abc\0def\"\n", 14) + "qv_SafeArea 8\n" + "\x1b" + "Lua\n" +
                                   "\x01qv_SafeArea 3\n" + "=x\n" + "Quit\n");
    std::string output;
    EXPECT_EQ(Run("<in.txt", output), 0);
    EXPECT_TRUE(contains(output, "Error: Console line holds a NUL byte (character 9): not run")) << output;
    EXPECT_TRUE(contains(output, "qv_SafeArea = 8")) << output;
    EXPECT_TRUE(contains(output, "Error: Console line starts with the control character 0x1B: not run")) << output;
    EXPECT_TRUE(contains(output, "Error: Console line starts with the control character 0x01: not run")) << output;
    // The refusal has to come from the console's own check of the first character, before the line
    // gets as far as the script loader.
    EXPECT_FALSE(contains(output, "precompiled chunk refused")) << output;
    EXPECT_FALSE(contains(output, "qv_SafeArea = 3")) << output;
    EXPECT_TRUE(contains(output, "\nnil\n")) << "the refused line set nothing:\n"
                                             << output;
}

TEST_F(ProgramTest, EndsWithCodeZeroAtTheEndOfInput)
{
    // None of these inputs contains Quit. The second closes standard input altogether, which must
    // count as an ended input and not as a failure; the others show that lines read before the end
    // still run before the program leaves.
    const struct {
        const char* redirect;
        const char* expect;
    } cases[] = {
        {"</dev/null", "Brannoc engine console"},
        {"<&-", "Brannoc engine console"},
        {"<<'EOF'\nList\nqv_SafeArea 5\nEOF\n", "qv_SafeArea = 5"},
        {"<<'EOF'\nqv_SafeArea 6\nEOF\n", "qv_SafeArea = 6"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(Run(c.redirect, output), 0) << c.redirect << "\n"
                                              << output;
        EXPECT_TRUE(contains(output, c.expect)) << c.redirect << "\n"
                                                << output;
    }
    // A last line without a newline still runs.
    writeFile(dir + "/in.txt", "qv_SafeArea 7");
    std::string output;
    EXPECT_EQ(Run("<in.txt", output), 0);
    EXPECT_TRUE(contains(output, "qv_SafeArea = 7")) << output;
}

} // namespace
