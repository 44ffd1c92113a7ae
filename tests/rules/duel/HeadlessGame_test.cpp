// End to end: two seats that always pass play our two decks until one of them decks out.
#include "rules/duel/HeadlessGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

const std::string CORE = (std::filesystem::path(BRANNOC_SOURCE_DIR) / "data" / "Data_Core").string();

class HeadlessGameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        game = new VOR::CHeadlessGame;
        std::string error;
        loaded = game->LoadData(CORE, error);
        loadError = error;
    }
    static void TearDownTestSuite()
    {
        delete game;
        game = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded) << loadError; }

    static VOR::CHeadlessGame* game;
    static bool loaded;
    static std::string loadError;
};

VOR::CHeadlessGame* HeadlessGameTest::game = nullptr;
bool HeadlessGameTest::loaded = false;
std::string HeadlessGameTest::loadError;

size_t countLines(const std::vector<std::string>& trace, const std::string& part)
{
    return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// Libraries of 33 after the opening hands; the starting seat skips its first draw, so the
// second seat draws its 34th card, from an empty library, on turn 68.
TEST_F(HeadlessGameTest, TheSecondSeatDecksOutOnTurn68)
{
    VOR::HeadlessGameOptions options;
    options.seed = 7;
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.winner, L"Embergrove");
    EXPECT_EQ(result.turns, 68);
    EXPECT_EQ(countLines(result.trace, "Brine loses the game"), 1u);
    EXPECT_EQ(countLines(result.trace, "Ash loses the game"), 0u);
    EXPECT_EQ(countLines(result.trace, "Ash draws"), 33u);
    EXPECT_EQ(countLines(result.trace, "Brine draws"), 33u);
    EXPECT_EQ(countLines(result.trace, "Brine loses the game (its library is empty)"), 1u);
    EXPECT_EQ(result.trace.back(), "Winner: Embergrove");
}

TEST_F(HeadlessGameTest, TheSameSeedPlaysTheSameGame)
{
    VOR::HeadlessGameOptions options;
    options.seed = 11;
    options.traceSteps = true;
    const VOR::HeadlessGameResult first = game->Run(options);
    const VOR::HeadlessGameResult second = game->Run(options);
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.trace, second.trace);
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.winner, second.winner);

    options.seed = 12;
    const VOR::HeadlessGameResult other = game->Run(options);
    ASSERT_TRUE(other.finished);
    EXPECT_NE(first.trace, other.trace);   // other libraries, other draws
    EXPECT_EQ(other.winner, first.winner); // the same seat decks out first
}

// The first turn has no draw in a two-seat game; the second turn draws.
TEST_F(HeadlessGameTest, TheFirstTurnsStepsAreLogged)
{
    VOR::HeadlessGameOptions options;
    options.traceSteps = true;
    const VOR::HeadlessGameResult result = game->Run(options);
    ASSERT_TRUE(result.finished);
    const auto turn2 = std::find(result.trace.begin(), result.trace.end(), "Turn 2: Dusktide");
    ASSERT_NE(turn2, result.trace.end());
    const std::vector<std::string> firstTurn(result.trace.begin(), turn2);
    const std::vector<std::string> expected = {
        "Turn 1: Embergrove",
        "  UNTAP",
        "  UPKEEP",
        "  MAIN_1",
        "  BEGIN_COMBAT",
        "  DECLARE_ATTACKERS",
        "  MAIN_2",
        "  END_OF_TURN",
        "  CLEANUP",
    };
    EXPECT_EQ(firstTurn, expected);
    EXPECT_EQ(*(turn2 + 1), "  UNTAP");
    EXPECT_EQ(*(turn2 + 2), "  UPKEEP");
    EXPECT_EQ(*(turn2 + 3), "  DRAW");
    EXPECT_NE((turn2 + 4)->find("Brine draws"), std::string::npos);
}

// The configuration's window durations on the scripted clock: the same game, more frames.
TEST_F(HeadlessGameTest, TimedWindowsPlayTheSameGameSlower)
{
    VOR::HeadlessGameOptions fast;
    fast.seed = 3;
    VOR::HeadlessGameOptions timed = fast;
    timed.fast = false;
    const VOR::HeadlessGameResult quick = game->Run(fast);
    const VOR::HeadlessGameResult slow = game->Run(timed);
    ASSERT_TRUE(quick.finished);
    ASSERT_TRUE(slow.finished);
    EXPECT_EQ(quick.trace, slow.trace);
    EXPECT_GT(slow.frames, quick.frames * 10);
}

} // namespace
