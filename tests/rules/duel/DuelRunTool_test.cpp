// The duelrun tool as it is shipped: its command line, where its log goes and what it says about
// data it could not use. Each run plays a whole fast game (milliseconds).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path CORE = fs::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core";

// The tools are built into <build>/tools/<name>/<name>; the test programs sit in <build>.
std::string DuelRun() { return (fs::read_symlink("/proc/self/exe").parent_path() / "tools" / "duelrun" / "duelrun").string(); }

struct ToolRun {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DuelRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() /
                 ("brannoc_duelrun_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "cwd");
        fs::copy(CORE, m_root / "data", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Runs duelrun from the scratch folder "cwd" with the user's state folder under the scratch
    // root and the copied data. Arguments are paths without blanks or quotes.
    ToolRun Start(const std::string& arguments)
    {
        ToolRun run;
        const std::string command = "cd " + (m_root / "cwd").string() + " && env XDG_STATE_HOME=" +
                                    (m_root / "state").string() + " " + DuelRun() + " --data " +
                                    (m_root / "data").string() + " " + arguments + " 2>" + (m_root / "err").string();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
        const int raw = ::pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.err = ReadFile(m_root / "err");
        return run;
    }

    void Write(const fs::path& relative, const std::string& text) const
    {
        std::ofstream(m_root / "data" / relative, std::ios::binary) << text;
    }

    fs::path m_root;
};

// A seed must be a whole number that fits 32 bits: anything else would wrap onto another game.
TEST_F(DuelRunTest, RefusesSeedsThatAreNotWholeNumbersInRange)
{
    for (const char* seed : {"''", "-1", "4294967296", "99999999999999999999", "5x", "+5", "0x10", "1.5"}) {
        const ToolRun run = Start(std::string("--quiet --seed ") + seed);
        EXPECT_EQ(run.status, 2) << seed;
        EXPECT_NE(run.err.find("is not a whole number from 0 to 4294967295"), std::string::npos) << seed << run.err;
        EXPECT_TRUE(run.out.empty()) << seed;
    }
    // The seed is what is tested here: the simple decisions play the games faster.
    for (const char* seed : {"0", "4294967295", "007"}) {
        const ToolRun run = Start(std::string("--quiet --no-search --seed ") + seed);
        EXPECT_EQ(run.status, 0) << seed << run.err;
        EXPECT_NE(run.out.find("Winner: "), std::string::npos) << seed;
    }
}

// Computer players by default, the simple seats on request, a difficulty row 0 to 3, and the
// computer opponent's decisions listed on request.
TEST_F(DuelRunTest, ComputerPlayersSimpleSeatsDifficultyAndDecisions)
{
    struct Case {
        const char* arguments;
        int status;
        const char* shows; // in the output (standard error for a refusal)
        const char* alsoShows = nullptr;
    } cases[] = {
        {"--quiet", 0, "Winner: "},
        {"--quiet --simple", 0, "Winner: "},
        {"--quiet --difficulty 3", 0, "Winner: "},
        {"--quiet --decisions", 0, "decisions carried out by the computer opponent", "[computer] Ash plays"},
        {"--quiet --workers", 0, "Winner: "},
        {"--quiet --no-search", 0, "Winner: "},
        {"--quiet --difficulty 4", 2, "is not 0, 1, 2 or 3"},
        {"--quiet --difficulty x", 2, "is not 0, 1, 2 or 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Start(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string& text = c.status == 0 ? run.out : run.err;
        EXPECT_NE(text.find(c.shows), std::string::npos) << text;
        if (c.alsoShows) {
            EXPECT_NE(text.find(c.alsoShows), std::string::npos) << text;
        }
    }
    const ToolRun simple = Start("--quiet --simple --decisions");
    EXPECT_EQ(simple.out.find("[computer]"), std::string::npos) << "the simple seats take no computer decision";
}

// The default log reads like the game: cards by their titles (a card without one by its file
// name), and what a spell or ability targets.
TEST_F(DuelRunTest, TheLogNamesCardsByTitleAndSaysWhatTheyTarget)
{
    const std::string wisp = ReadFile(m_root / "data" / "CARDS" / "EMBER_WISP.xml");
    const size_t title = wisp.find("<TITLE>"), end = wisp.find("</TITLE>");
    ASSERT_NE(title, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    Write("CARDS/EMBER_WISP.xml", wisp.substr(0, title) + wisp.substr(end + 8));

    const ToolRun run = Start("--seed 7");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(" Thornfield Glade"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("THORNFIELD_GLADE"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.find(" targeting ") != std::string::npos || run.out.find("'s ability targets ") != std::string::npos)
        << run.out;
    // The one card without a title keeps its file name; every other name is a title.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        for (size_t at = line.find('_'); at != std::string::npos; at = line.find('_', at + 1)) {
            const size_t start = line.rfind(' ', at) + 1;
            EXPECT_EQ(line.substr(start, line.find_first_of(" ,", at) - start), "EMBER_WISP") << line;
        }
    }
}

// The script log goes to the user's state folder or the folder asked for, never the folder the
// tool runs in; the data's faults are on standard error, naming their file.
TEST_F(DuelRunTest, LogsGoToTheStateFolderAndWarningsToStandardError)
{
    const std::string deck = ReadFile(m_root / "data" / "Decks" / "BRANNOC_EMBERGROVE.xml");
    const size_t end = deck.find("</Deck>");
    ASSERT_NE(end, std::string::npos);
    Write("Decks/BRANNOC_EMBERGROVE.xml", deck.substr(0, end) + "  <Sideboard/>\n</Deck>\n");

    ToolRun run = Start("--quiet --no-search");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: BRANNOC_EMBERGROVE.xml"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Sideboard"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(m_root / "cwd"));
    EXPECT_NE(ReadFile(m_root / "state" / "Brannoc" / "SCRIPT_LOG.TXT").find("Sideboard"), std::string::npos);

    run = Start("--quiet --no-search --log-dir " + (m_root / "logs").string());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_empty(m_root / "cwd"));
    EXPECT_NE(ReadFile(m_root / "logs" / "SCRIPT_LOG.TXT").find("Sideboard"), std::string::npos);
}

// Everything before the closing "turns, frames" line.
std::string WithoutFrameCount(const std::string& out)
{
    const size_t last = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    return last == std::string::npos ? out : out.substr(0, last + 1);
}

// The frame count of the closing "N turns, M frames" line.
long FrameCount(const std::string& out)
{
    const size_t comma = out.rfind(", ");
    return comma == std::string::npos ? -1 : std::atol(out.c_str() + comma + 2);
}

// A game saved at a turn and played on from the file prints the rest of the same game, whether
// the simple seats, the computer opponent's simple decisions or its search play it (the saved
// difficulty holds over the one the restoring command line asks for); a save needs both its turn and its file,
// and the turn must be a whole number in range. The simple seats' game ends on the same frame; a
// computer game may end a frame later, as the restore counts an action and the computer
// opponent starts thinking afresh on the restored duel.
TEST_F(DuelRunTest, SavesAtATurnAndPlaysOnFromTheFile)
{
    struct Case {
        const char* play;    // the whole game's and the saving game's arguments
        const char* restore; // the restored game's
        long laterFrames;    // how many frames later the restored game may end
        bool playWhole;      // also play the game without saving (the saving game is the whole game)
    } cases[] = {
        {"--simple ", "--simple ", 0, true},
        {"--no-search ", "--no-search ", 1, true},
        {"", "--difficulty 3 ", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.play);
        const std::string save = (m_root / "game.VKT").string();
        const ToolRun saving = Start(std::string(c.play) + "--seed 5 --save-at 6 --save-file " + save);
        ASSERT_EQ(saving.status, 0) << saving.err;
        ASSERT_TRUE(fs::exists(save));
        // Saving leaves the game as it was.
        const ToolRun whole = c.playWhole ? Start(std::string(c.play) + "--seed 5") : saving;
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_EQ(saving.out, whole.out);
        const ToolRun rest = Start(std::string(c.restore) + "--restore " + save);
        ASSERT_EQ(rest.status, 0) << rest.err;
        const std::string wholeGame = WithoutFrameCount(whole.out);
        const std::string restGame = WithoutFrameCount(rest.out);
        ASSERT_LT(restGame.size(), wholeGame.size());
        EXPECT_EQ(wholeGame.substr(wholeGame.size() - restGame.size()), restGame);
        EXPECT_EQ(rest.out.find("Turn 1:"), std::string::npos);
        const long frames = FrameCount(whole.out);
        EXPECT_GE(FrameCount(rest.out), frames);
        EXPECT_LE(FrameCount(rest.out), frames + c.laterFrames);
    }

    for (const char* arguments : {"--save-at 6", "--save-file x.VKT", "--save-at 0 --save-file x.VKT",
                                  "--save-at -2 --save-file x.VKT", "--save-at 6x --save-file x.VKT"}) {
        const ToolRun run = Start(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_TRUE(run.out.empty()) << arguments;
    }
    const ToolRun late = Start("--quiet --save-at 5000 --save-file " + (m_root / "late.VKT").string());
    EXPECT_EQ(late.status, 0) << late.err;
    EXPECT_NE(late.err.find("nothing was saved"), std::string::npos) << late.err;
    const ToolRun broken = Start("--restore " + (m_root / "missing.VKT").string());
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("cannot be read"), std::string::npos) << broken.err;
}

// Data that cannot be used is named with its file and what is wrong with it.
TEST_F(DuelRunTest, NamesTheFileOfDataItCannotUse)
{
    Write("Decks/BRANNOC_DUSKTIDE.xml", "<Deck version=\"1\">\n  <Card name=\"ISLAND\" quantity=\"8\">\n</Deck>\n");
    ToolRun run = Start("--quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("BRANNOC_DUSKTIDE.xml line 3: mismatched tag"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("not known"), std::string::npos) << run.err;

    fs::remove(m_root / "data" / "CONFIGS" / "GENERAL_CONFIG.XML");
    run = Start("--quiet");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("CONFIGS\\GENERAL_CONFIG.XML"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find((m_root / "data" / "CONFIGS").string()), std::string::npos) << run.err;
}

// A save restored with data that lacks one of its cards is refused: the tool names the save, the
// card and the reason, plays nothing and ends with 1. The card's file may be gone (the save's
// decks name it), or the card may have another number now (the save's history names the objects
// of the old one). Given the card back, the same save plays on.
TEST_F(DuelRunTest, RefusesASaveWithACardTheDataLacks)
{
    const std::string save = (m_root / "game.VKT").string();
    const ToolRun saving = Start("--no-search --seed 5 --save-at 4 --save-file " + save);
    ASSERT_EQ(saving.status, 0) << saving.err;
    const fs::path card = m_root / "data" / "CARDS" / "SALTMARSH_SCOUT.xml";
    const std::string cardText = ReadFile(card);
    const std::string number = "value=\"7013\"";
    ASSERT_NE(cardText.find("<ORRERYID " + number), std::string::npos);
    struct Case {
        const char* what;
        std::function<void()> lose;
        std::vector<std::string> reasons;
    } cases[] = {
        {"its file gone", [&] { fs::remove(card); }, {"cards this data lacks: SALTMARSH_SCOUT"}},
        {"another number",
         [&] {
             std::string text = cardText;
             for (size_t at = text.find(number); at != std::string::npos; at = text.find(number))
                 text.replace(at, number.size(), "value=\"7913\"");
             std::ofstream(card, std::ios::binary) << text;
         },
         {"the undo stream: record ", "names card number 7013, which this data lacks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.lose();
        const ToolRun run = Start("--no-search --restore " + save);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.find("Winner: "), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("the save " + save + " cannot be restored: "), std::string::npos) << run.err;
        for (const std::string& reason : c.reasons) EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        std::ofstream(card, std::ios::binary) << cardText;
    }
    const ToolRun again = Start("--no-search --restore " + save);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Winner: "), std::string::npos);
}

} // namespace
