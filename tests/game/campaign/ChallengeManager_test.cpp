// Challenges and encounters: the spreadsheet tables (marker row, revisions, optional columns,
// bad rows), selection, and the turn goals judged each frame of a real headless duel.
#include "game/campaign/ChallengeManager.h"

#include "game/player/PlayerSlots.h"

#include "rules/duel/Duel.h"
#include "rules/duel/LoadedGameFixture.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

namespace {

using namespace campaign;

// A spreadsheet of rows of cells (an empty cell text is written as a cell without data).
std::string Sheet(const std::vector<std::vector<std::string>>& rows)
{
    // Cell texts are pasted in without escaping, so rows must not contain markup characters.
    std::string text = R"(<?xml version="1.0"?><Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet><Table>)";
    for (const auto& row : rows) {
        text += "<Row>";
        // An empty text still writes a cell, because columns are found by position and leaving one
        // out would shift those after it.
        for (const std::string& cell : row) text += cell.empty() ? "<Cell/>" : "<Cell><Data ss:Type=\"String\">" + cell + "</Data></Cell>";
        text += "</Row>";
    }
    return text + "</Table></Worksheet></Workbook>";
}

// Builds fifteen fixed cells, then column 16 for the second id and column 17 for the revision.
// ChallengeRow(5, "WIN_GAME", 3, "2") ends in 105 and 2; without a second id or a revision the row
// stops at column 15.
std::vector<std::string> ChallengeRow(int id, const std::string& goal, int turns, const std::string& revision = "", bool second = true)
{
    std::vector<std::string> row = {"", std::to_string(id), "TITLE", "BODY", "", "SAVE.VKT", goal, std::to_string(turns), "t3", "DECK", "t5", "1", "13", "4", "2"};
    // When only a revision is given, an empty cell fills column 16, or the revision would be read
    // as the second id.
    if (second || !revision.empty()) row.push_back(second ? std::to_string(id + 100) : "");
    if (!revision.empty()) row.push_back(revision);
    return row;
}

TEST(ChallengeTables, RowsRevisionsAndBadRows)
{
    // One manager reads all the files in turn, so later files compete with records already held.
    // Row 8 has an unknown goal and takes row 9 down with it. A title directly above the marker is
    // accepted, but the blank row in gap.xml stops the search for DATA.
    ChallengeManager m;
    m.ReadText(Sheet({{"Challenges"}, {"DATA"}, ChallengeRow(5, "WIN_GAME", 3, "2"), ChallengeRow(2, "SURVIVE_N_TURNS", 4, "", false)}), "a.xml", false);
    m.ReadText(Sheet({{"DATA"}, ChallengeRow(5, "WIN_GAME", 9, "1"), ChallengeRow(2, "WIN_GAME", 7, "1"), ChallengeRow(8, "LOSE", 1), ChallengeRow(9, "WIN_GAME", 1)}), "b.xml", false);
    m.ReadText(Sheet({{"data"}, ChallengeRow(11, "WIN_GAME", 1)}), "lower.xml", false);
    m.ReadText(Sheet({{"title"}, {""}, {"DATA"}, ChallengeRow(12, "WIN_GAME", 1)}), "gap.xml", false);
    m.ReadText("<Workbook><Worksheet>", "broken.xml", false);
    // a.xml lists 5 before 2; the fixed indices below hold only once the records are in id order.
    m.SortLists();
    ASSERT_EQ(m.Challenges().size(), 2u) << "a bad goal ends its file; lower-case data and a gap give nothing";
    const ChallengeRecord& two = m.Challenges()[0];
    EXPECT_EQ(two.id, 2);
    EXPECT_EQ(two.turns, 7) << "the higher revision read later wins";
    const ChallengeRecord& five = m.Challenges()[1];
    EXPECT_EQ(five.turns, 3) << "the higher revision read first stays";
    EXPECT_EQ(five.second_id, 105);
    EXPECT_EQ(five.save_file, L"SAVE.VKT");
    EXPECT_TRUE(five.fill_decks);
    EXPECT_EQ(five.step_limit, 4);
    EXPECT_EQ(five.counted_step, 2);
    EXPECT_EQ(five.deck_name, L"DECK");

    // The rules' questions follow the running record.
    CPlayerSlots slots;
    CPlayerData data(slots);
    // Links the rules' data to this manager once. Later calls to Select and End change its answers
    // without linking again.
    m.AnswerFor(data);
    EXPECT_FALSE(data.IsChallengeActive());
    // The arguments are the record's id, whether it is an encounter, and the seat that plays it.
    ASSERT_TRUE(m.Select(5, false, 0));
    int32_t limit = 0;
    int32_t step = 0;
    ASSERT_TRUE(data.GetChallengeTurnLimit(limit, step));
    EXPECT_EQ(limit, 4);
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(data.ChallengeFillsTo60());
    EXPECT_TRUE(data.ChallengeSetsUpHand()) << "it starts from its saved duel";
    EXPECT_TRUE(data.ChallengeKeepsHistory());
    // End takes whether the challenge was won, and false stops it without marking it completed.
    m.End(false);
    EXPECT_FALSE(data.IsChallengeActive());
    EXPECT_FALSE(data.ChallengeFillsTo60());
    EXPECT_FALSE(m.Challenges()[1].completed) << "left, not won";

    // A missing revision counts as 0, so the second file's explicit 0 is a tie and does not
    // replace the first record. In the files above revision 1 did beat a missing one.
    ChallengeManager firstWins;
    firstWins.ReadText(Sheet({{"DATA"}, ChallengeRow(3, "SURVIVE_N_TURNS", 4, "", false)}), "c.xml", false);
    firstWins.ReadText(Sheet({{"DATA"}, ChallengeRow(3, "WIN_GAME", 1, "0")}), "d.xml", false);
    ASSERT_EQ(firstWins.Challenges().size(), 1u);
    EXPECT_EQ(firstWins.Challenges()[0].goal, GOAL_SURVIVE_N_TURNS) << "equal revisions keep the first";
    EXPECT_EQ(firstWins.Challenges()[0].second_id, 3) << "no column 16: the id";

    ChallengeManager encounters;
    // Encounter rows have their own, shorter layout, and the last argument chooses it. The row
    // that stops after three cells is dropped, while the rows before it stay.
    encounters.ReadText(Sheet({{"DATA"}, {"", "4", "E.VKT", "1", "3", "6", "20", "ETITLE"}, {"", "1", "", "0", "0", "0", "-1"}, {"", "7", "x"}}), "e.xml", true);
    encounters.SortLists();
    ASSERT_EQ(encounters.Encounters().size(), 2u);
    // Sorted by id, encounter 1 comes first, so id 4 is at index 1.
    const ChallengeRecord& e = encounters.Encounters()[1];
    EXPECT_TRUE(e.is_encounter);
    EXPECT_TRUE(e.players_flag);
    EXPECT_EQ(e.turns, 3);
    EXPECT_EQ(e.start_turn, 6);
    EXPECT_EQ(e.shuffle_depth, 20);
    EXPECT_EQ(e.intro_title, L"ETITLE");
    // An unknown id is refused and leaves nothing running.
    EXPECT_FALSE(encounters.Select(99, true, 0));
    EXPECT_FALSE(encounters.IsActive());
    ASSERT_TRUE(encounters.Select(4, true, 0));
    EXPECT_TRUE(encounters.IsEncounterRunning());
    encounters.End(true);
    EXPECT_TRUE(encounters.Encounters()[1].completed);
    EXPECT_TRUE(encounters.IsFinished());
    EXPECT_FALSE(encounters.IsActive());
}

// The headless seats play without controllers: the record's seat is the one with no input.
constexpr int32_t kSeat = VOR::CPlayer::NO_INPUT_INDEX;

// Loads the game once for the whole suite and drops it after the last test; each test then runs
// its own duels on it.
class ChallengeDuelTest : public duel_test::LoadedGameFixture {
protected:
    static void SetUpTestSuite() { LoadGame(); }
    static void TearDownTestSuite() { DropGame(); }

    // A turn of -1 means not seen yet, and the frame callback uses it to record each event only
    // once.
    struct Outcome {
        int32_t startTurn = -1;
        int32_t endTurn = -1;
        bool seatLost = false;
        VOR::HeadlessGameResult result;
    };
    // Plays one whole duel with the record already selected in m, judging it every frame, and
    // notes when it began and ended for the seat. The callback holds out and m by reference, so
    // both must live until Run returns.
    Outcome Play(ChallengeManager& m)
    {
        Outcome out;
        VOR::HeadlessGameOptions options;
        options.onFrame = [&](VOR::CDuel& duel) {
            // Must come before the checks below: this is where the goal is judged, so a loss it
            // causes is noted in the same frame and turn.
            m.Update(duel);
            if (out.startTurn < 0) out.startTurn = m.StartTurn();
            VOR::CPlayer* seat = duel.FindPlayerByNetworkIndex(kSeat);
            // The seat may no longer be found, hence the null check. Requiring endTurn to be unset
            // means that only the first ending counts, so a seat that leaves after a winner is
            // known is not called a loser.
            if (seat && seat->IsOutOrLeaving() && out.endTurn < 0) {
                out.endTurn = duel.GetTurnStructure().GetTurnNumber();
                out.seatLost = true;
            }
            // Covers a duel that ends without the seat going out, such as a survival win.
            if (duel.GetWinner() && out.endTurn < 0) out.endTurn = duel.GetTurnStructure().GetTurnNumber();
        };
        out.result = game->Run(options);
        return out;
    }
};

TEST_F(ChallengeDuelTest, AnEncounterTurnLimitLosesTheGame)
{
    ChallengeManager m;
    m.ReadText(Sheet({{"DATA"}, {"", "1", "", "0", "3", "0", "-1"}, {"", "2", "", "0", "0", "0", "-1"}}), "enc.xml", true);
    ASSERT_TRUE(m.Select(1, true, kSeat));
    const Outcome limited = Play(m);
    ASSERT_TRUE(limited.result.finished) << limited.result.error;
    EXPECT_TRUE(limited.seatLost);
    // With a limit of 3, a duel first judged on turn 1 is lost when turn 4 is reached.
    EXPECT_EQ(limited.endTurn, limited.startTurn + 3) << "no save file: counted from the first frame's turn";

    // The second duel is the control: with no limit the game runs past that turn, so the early
    // loss above came from the limit and not from play.
    ASSERT_TRUE(m.Select(2, true, kSeat));
    const Outcome open = Play(m);
    ASSERT_TRUE(open.result.finished);
    EXPECT_GT(open.endTurn, open.startTurn + 3) << "turns 0 sets no limit";
}

// The turn count works as in the encounter, but reaching it ends the duel in the seat's favour:
// with 2 turns and a start on turn 1 the win comes on turn 3. The test therefore asks for a winner
// and for a seat that never went out.
TEST_F(ChallengeDuelTest, SurvivingTheTurnsWinsForTheTeam)
{
    ChallengeManager m;
    m.ReadText(Sheet({{"DATA"}, ChallengeRow(1, "SURVIVE_N_TURNS", 2)}), "survive.xml", false);
    ASSERT_TRUE(m.Select(1, false, kSeat));
    const Outcome won = Play(m);
    ASSERT_TRUE(won.result.finished) << won.result.error;
    EXPECT_FALSE(won.seatLost);
    EXPECT_EQ(won.endTurn, won.startTurn + 2);
    EXPECT_FALSE(won.result.winner.empty());
}

} // namespace
