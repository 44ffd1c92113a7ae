// The static evaluation of fixture positions, each value worked out by hand: life bands and the
// difficulty row's multipliers, won and lost games, hidden and visible hand cards with the mana
// ramp, land-type counting, the floored library term, the weight-averaged opponents and the
// results written back to the teams; and the duel's life-score tables.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/TurnStructure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

using namespace VOR;

DifficultyRow Row(float lifeMul, float handMul)
{
    DifficultyRow row;
    std::memcpy(&row.words[6], &lifeMul, sizeof lifeMul);
    std::memcpy(&row.words[8], &handMul, sizeof handMul);
    return row;
}

// Row 0 for a team of computers, row 2 for a team with a local human.
class TableOpponent : public duel_test::FakeComputerOpponent {
public:
    bool GetDifficultyRow(int32_t row, DifficultyRow& out, float& overrideTime) const override
    {
        overrideTime = 0.0f;
        if (row == 0) out = Row(1.0f, 1.0f);
        else if (row == 2) out = Row(2.0f, 2.0f);
        else return false;
        return true;
    }
};

// Nothing but what a case sets: every other weight is 0.
CPersonaWeights Bands()
{
    CPersonaWeights w;
    w.alliedLife = {10, 4, 3, 2, 1, 0.5f};
    w.enemyLife = {6, 2, 2, 1, 1, 0.5f};
    w.lifeTotalModifier = 1.0f;
    w.opponentLifeWeighting = 1.0f;
    return w;
}

class DuelEvaluationTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.computer = &opponent;
        // Ash is a local human (row 2), Brine a computer (row 0).
        duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
        ASSERT_NE(duel, nullptr);
        duel->SetAIDifficulty(0);
        ash = duel->GetSeat(0);
        brine = duel->GetSeat(1);
        ASSERT_TRUE(ash->GetHand().empty());
        ASSERT_TRUE(brine->GetHand().empty());
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
    }
    void TearDown() override
    {
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    void SetLife(CPlayer* player, int32_t life) { player->SetLifeTotalDirect(life); }
    std::unique_ptr<CDuel> FreshDuel() { return Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER)); }

    TableOpponent opponent;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(DuelEvaluationTest, LifeBandsWithTheRowOfTheEvaluatingTeam)
{
    const CPersonaWeights w = Bands();
    const struct {
        int32_t life;
        float allied; // the allied bands at that life
    } cases[] = {
        {-3, -30},
        {0, 0},
        {5, 20},
        {7, 26},
        {10, 35},
        {15, 45},
        {20, 50},
        {24, 52},
    };
    for (const auto& c : cases) {
        SetLife(ash, c.life);
        SetLife(brine, c.life);
        // Brine has no material, so its total does not count: the own life only, times the
        // row's life multiplier (2 for Ash's team of a local human, 1 for Brine's).
        EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), 2.0f * c.allied) << c.life;
        // The opponent's total is written back all the same: its life by the enemy bands.
        EXPECT_FLOAT_EQ(brine->GetTeam()->GetEvaluationTotal(), 2.0f * w.ScoreLifeTotal(c.life, true)) << c.life;
        EXPECT_FLOAT_EQ(brine->GetTeam()->GetEvaluationWeight(), 0.0f);
        EXPECT_FLOAT_EQ(duel->EvaluatePosition(brine, &w), 1.0f * c.allied) << c.life;
    }
}

// A team with a difficulty of its own evaluates, and reads its answer time-out, with its own
// row; the other team keeps the duel's.
TEST_F(DuelEvaluationTest, ATeamsOwnDifficultyGivesItsRow)
{
    const CPersonaWeights w = Bands();
    SetLife(ash, 10);
    SetLife(brine, 10);
    const float own = 35.0f; // the allied bands at 10 life
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(brine, &w), 1.0f * own);
    duel->SetTeamDifficulty(brine->GetTeam()->GetIndex(), 2);
    EXPECT_EQ(duel->GetDifficultyRowOf(brine->GetTeam()), 2);
    EXPECT_EQ(duel->GetDifficultyOf(brine->GetTeam()), 2);
    EXPECT_EQ(duel->GetDifficultyRowOf(nullptr), 0) << "a read that names no team takes the duel's row";
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(brine, &w), 2.0f * own);
    duel->SetTeamDifficulty(brine->GetTeam()->GetIndex(), -1);
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(brine, &w), 1.0f * own);
    EXPECT_EQ(duel->GetDifficultyOf(brine->GetTeam()), 0);
}

TEST_F(DuelEvaluationTest, SharedLifeCountsOnceAndSeparateLivesAddUp)
{
    const CPersonaWeights w = Bands();
    std::unique_ptr<CDuel> pairs = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(pairs, nullptr);
    CTeam* team = pairs->GetSeat(0)->GetTeam();
    ASSERT_TRUE(team->SharesLife());
    team->RestoreSharedLife(12);
    // allied(12) = 5 x 4 + 5 x 3 + 2 x 2 = 39, once for the pair, times row 2's 2.
    EXPECT_FLOAT_EQ(pairs->EvaluatePosition(pairs->GetSeat(0), &w), 78.0f);
    pairs.reset();

    // A free-for-all team scores each player's own life: here a team of one.
    SetLife(ash, 12);
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), 78.0f);
}

TEST_F(DuelEvaluationTest, OtherTeamsCountByTheirMaterial)
{
    CPersonaWeights w = Bands();
    w.triples[SCORE_PERMANENT] = {10, -10, 5};
    SetLife(ash, 10);
    SetLife(brine, 5);
    // An Ashgrove Skirmisher scores its battlefield base 200 and the permanent weight, here
    // from Ash's side: -10.
    ASSERT_TRUE(board->Build("battlefield brine raider card=ASHGROVE_SKIRMISHER power=2 toughness=2\n"));
    // Ash: allied 35 x 2 = 70. Brine: material 190, total 190 + enemy life(5) 10 x 2 = 210.
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), 70.0f - 210.0f);
    EXPECT_FLOAT_EQ(ash->GetTeam()->GetEvaluationTotal(), 70.0f);
    EXPECT_FLOAT_EQ(ash->GetTeam()->GetEvaluationWeight(), 0.0f);
    EXPECT_FLOAT_EQ(brine->GetTeam()->GetEvaluationTotal(), 210.0f);
    EXPECT_FLOAT_EQ(brine->GetTeam()->GetEvaluationWeight(), 190.0f);
}

// Weights shaped like the shipped default persona's: every player's things are worth the same
// to their holder, life is worth the most when it runs low.
CPersonaWeights PersonaLike()
{
    CPersonaWeights w;
    w.alliedLife = {12, 9, 5, 3, 2, 1};
    w.enemyLife = {10, 8, 5, 3, 2, 1};
    w.lifeTotalModifier = 1.0f;
    w.opponentLifeWeighting = 1.0f;
    w.triples[SCORE_PERMANENT] = {10, 10, 5};
    w.triples[SCORE_POWER] = {5, 5, 2.5f};
    w.triples[SCORE_TOUGHNESS] = {3, 3, 1.5f};
    w.triples[SCORE_LAND] = {6, 6, 3};
    w.handVisible = 6.0f;
    w.handHidden = 8.0f;
    w.handUpperScalar = 0.9f;
    w.handLowerScalar = 0.3f;
    w.handManaWidth = 3;
    w.DeriveHandScalars();
    w.permanentInHandScalar = 0.25f;
    w.hasCardsInHand = 4.0f;
    return w;
}

// Pairs of positions the search must tell apart: the first is the better one for Ash, a computer
// (row 0: life and hand cards count once).
TEST_F(DuelEvaluationTest, ThePositionsTheSearchComparesAreOrderedRightForTheEvaluatingTeam)
{
    const CPersonaWeights w = PersonaLike();
    struct Side {
        const char* board;
        int32_t brineLife;
    };
    struct Case {
        const char* name;
        Side better;
        Side worse;
    };
    const Case cases[] = {
        {"the opponent wounded",
         {"battlefield brine bear card=GATEWATCH_SENTRY\n", 12},
         {"battlefield brine bear card=GATEWATCH_SENTRY\n", 20}},
        {"a creature cast with its lands tapped, the rest of the hand still to come",
         {R"(
            battlefield ash m1     card=MOUNTAIN tapped
            battlefield ash m2     card=MOUNTAIN tapped
            battlefield ash raider card=CINDERFOOT_RAIDER
            hand        ash brute  card=RIDGE_BRUTE
            hand        ash drake  card=SMOKEWING_DRAKE
            battlefield brine land card=PLAINS
         )",
          20},
         {R"(
            battlefield ash m1     card=MOUNTAIN
            battlefield ash m2     card=MOUNTAIN
            hand        ash raider card=CINDERFOOT_RAIDER
            hand        ash brute  card=RIDGE_BRUTE
            hand        ash drake  card=SMOKEWING_DRAKE
            battlefield brine land card=PLAINS
         )",
          20}},
        {"the creature on our side rather than theirs",
         {"battlefield ash boar card=THORNBACK_BOAR\nbattlefield brine land card=PLAINS\n", 20},
         {"battlefield brine boar card=THORNBACK_BOAR\nbattlefield brine land card=PLAINS\n", 20}},
        {"the opponent's creature gone",
         {"battlefield brine land card=PLAINS\n", 20},
         {"battlefield brine land card=PLAINS\nbattlefield brine bear card=GATEWATCH_SENTRY\n", 20}},
    };
    const auto score = [&](const Side& side) {
        std::unique_ptr<CDuel> position = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER));
        if (!position) return 0.0f;
        position->SetAIDifficulty(0);
        duel_test::BoardBuilder builder(*position);
        EXPECT_TRUE(builder.Build(side.board));
        CPlayer* own = position->GetSeat(0);
        // Ash sees the whole board and its own hand.
        for (CObject* object : *position->GetDuelZone(ZONE_BATTLEFIELD)) object->SetRevealedTo(own->GetTeam(), true, true);
        for (CObject* card : own->GetHand()) card->SetRevealedTo(own->GetTeam(), true, true);
        position->GetSeat(1)->SetLifeTotalDirect(side.brineLife);
        return position->EvaluatePosition(own, &w);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GT(score(c.better), score(c.worse));
    }
}

TEST_F(DuelEvaluationTest, WonAndLostGamesAddTheirScores)
{
    CPersonaWeights w = Bands();
    w.winScore = 1000.0f;
    w.loseScore = -700.0f;
    SetLife(ash, 0);
    SetLife(brine, 0);
    // No life left but still in the game raises neither flag.
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), 0.0f);
    brine->GetTeam()->MarkWon();
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), -700.0f);
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(brine, &w), 1000.0f);
}

TEST_F(DuelEvaluationTest, HandCardsHiddenVisibleAndByTheirCost)
{
    CPersonaWeights w;
    w.handVisible = 6.0f;
    w.handHidden = 8.0f;
    w.handUpperScalar = 1.0f;
    w.handLowerScalar = 0.25f;
    w.handManaWidth = 3;
    w.DeriveHandScalars(); // 0.8125, 0.625, 0.4375
    w.permanentInHandScalar = 0.5f;
    w.hasCardsInHand = 4.0f;
    w.triples[SCORE_LAND_2] = {7, -5, 3};
    ASSERT_TRUE(board->Build(R"(
        battlefield ash grove1 card=FOREST
        battlefield ash grove2 card=FOREST
        hand        ash bolt   card=FLICKER_OF_CINDERS
        hand        ash drake  card=CLOUDSKEIN_DRAKE
        hand        ash giant  card=THORNHIDE_BEHEMOTH
        hand        ash veiled card=FLICKER_OF_CINDERS
    )"));
    const uint16_t ashTeam = static_cast<uint16_t>(1u << ash->GetTeam()->GetIndex());
    for (const char* label : {"bolt", "drake", "giant"}) board->Get(label)->SetVisibility(ashTeam);
    board->Get("veiled")->SetVisibility(0);
    // Two untapped Forests: 2 mana. Hand multiplier 2 (row 2).
    //   lands on the battlefield: base 20 each                                  40
    //   bolt {R}, affordable: (hand base 170 + visible 6) x 1 x 2              352
    //   drake {3}{U}, 2 over: (0.5 x board 290 + hand base 170) x 0.625 x 2    393.75
    //   giant {4}{G}, 3 over (the last ramp entry): (0.5 x 340 + 200) x 0.4375 x 2   323.75
    //   veiled, hidden: 8 x 2                                                   16
    //   cards in hand 4, two Forests |SCORE_LAND_2| 7                           11
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), 40 + 352 + 393.75f + 323.75f + 16 + 11);
    // From Brine's side every card of Ash's hand is hidden, and Ash's Forests count as an
    // opponent's: |-5|. Brine has no material, so Ash's team counts at its total.
    const float ashMaterial = 40 + 4 * 8 * 1.0f;
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(brine, &w), -(ashMaterial + 4 + 5));
    EXPECT_FLOAT_EQ(ash->GetTeam()->GetEvaluationWeight(), ashMaterial);
    // One more untapped Forest: the giant is 2 over, the drake 1 over.
    ASSERT_TRUE(board->Build("battlefield ash grove3 card=FOREST\n"));
    w.triples[SCORE_LAND_3] = {9, -6, 4};
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w),
                    60 + 352 + (145 + 170) * 0.8125f * 2 + (170 + 200) * 0.625f * 2 + 16 + 4 + 9);
}

TEST_F(DuelEvaluationTest, LandTypesCountOncePerLandAndAtMostFour)
{
    CPersonaWeights w;
    w.triples[SCORE_LAND_1] = {-1, 0, 0};
    w.triples[SCORE_LAND_4] = {5, 0, 0};
    // Five Forests count as four; a land that is both Mountain and Forest counts as a Mountain.
    ASSERT_TRUE(board->Build(R"(
        battlefield ash f1   card=FOREST
        battlefield ash f2   card=FOREST
        battlefield ash f3   card=FOREST
        battlefield ash f4   card=FOREST
        battlefield ash f5   card=FOREST
        battlefield ash both card=FOREST subtypes=4001,4006
    )"));
    // Six lands of base 20, Forests |5|, the Mountain |-1|.
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), 120 + 5 + 1);
}

TEST_F(DuelEvaluationTest, LibraryTermIsFloored)
{
    ASSERT_FALSE(ash->GetLibrary().empty());
    const struct {
        float full;
        float width;
        float expected; // for Ash alone: Brine has no material
    } cases[] = {
        {0.9f, 0.0f, 0.0f},
        {-0.1f, 0.0f, -1.0f},
        {30.0f, 4.0f, std::floor(30.0f * (1.0f - 4.0f / (4.0f + float(ash->GetLibrary().size()))))},
    };
    for (const auto& c : cases) {
        CPersonaWeights w;
        w.libraryFull = c.full;
        w.libraryDecayWidth = c.width;
        EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, &w), c.expected) << c.full;
    }
}

TEST_F(DuelEvaluationTest, LifeScoreTablesFollowTheWeights)
{
    CPersonaWeights w = Bands();
    w.winScore = 500.0f;
    duel->SetScoreWeights(&w);
    EXPECT_FLOAT_EQ(duel->GetAIWinThreshold(), 450.0f);
    for (int32_t life : {0, 5, 13, 20}) {
        EXPECT_FLOAT_EQ(duel->GetAILifeTable(false)[life], w.ScoreLifeTotal(life, false)) << life;
        EXPECT_FLOAT_EQ(duel->GetAILifeTable(true)[life], w.ScoreLifeTotal(life, true)) << life;
    }
    duel->SetScoreWeights(nullptr);
    EXPECT_FLOAT_EQ(duel->GetAIWinThreshold(), 0.0f);
    EXPECT_FLOAT_EQ(duel->GetAILifeTable(false)[20], 0.0f);
    EXPECT_FLOAT_EQ(duel->EvaluatePosition(ash, nullptr), 0.0f);
}

// The points the board threat gives an attack that gets damage through to a side on life.
float ThreatPoints(int32_t damage, int32_t life)
{
    if (damage <= 0) return 0.0f;
    const float share = std::min(CDuel::THREAT_SHARE_CAP, float(damage) / float(life));
    return CDuel::THREAT_SHARE_WEIGHT * share + (damage >= life ? CDuel::THREAT_LETHAL_WEIGHT : 0.0f);
}

struct ThreatCase {
    const char* name;
    const char* board;
    int32_t step; // Ash's turn
    int32_t ashLife, brineLife;
    int32_t dealt; // by Ash's creatures to Brine
    int32_t taken; // by Brine's creatures to Ash
};

// build: a fresh duel of Ash (seat 0, the active player) and Brine.
template <typename Build>
void CheckThreats(const ThreatCase* cases, size_t count, const Build& build)
{
    for (size_t i = 0; i < count; ++i) {
        const ThreatCase& c = cases[i];
        SCOPED_TRACE(c.name);
        std::unique_ptr<CDuel> position = build();
        ASSERT_NE(position, nullptr);
        duel_test::BoardBuilder builder(*position);
        ASSERT_TRUE(builder.Build(c.board));
        position->GetTurnStructure().EnterStep(static_cast<TurnStep>(c.step));
        CPlayer* own = position->GetSeat(0);
        CPlayer* other = position->GetSeat(1);
        ASSERT_EQ(position->GetActiveTeam(), own->GetTeam());
        own->SetLifeTotalDirect(c.ashLife);
        other->SetLifeTotalDirect(c.brineLife);
        const float expected = ThreatPoints(c.dealt, c.brineLife) - ThreatPoints(c.taken, c.ashLife);
        EXPECT_FLOAT_EQ(position->EvaluateBoardThreat(own), expected);
        // Between two players what one side threatens is what the other fears.
        EXPECT_FLOAT_EQ(position->EvaluateBoardThreat(other), -expected);
    }
}

} // namespace

// What the creatures threaten: each side's attack with every untapped creature that can block
// taking one attacker, the largest first, as a share of the defender's life, and a lethal attack.
TEST_F(DuelEvaluationTest, BoardThreatCountsWhatGetsPastTheBlockers)
{
    const ThreatCase cases[] = {
        {"no creatures", "", STEP_MAIN_1, 20, 20, 0, 0},
        {"the largest attacker is blocked",
         "battlefield ash a1 types=creature power=2 toughness=2 ready\n"
         "battlefield ash a2 types=creature power=3 toughness=3 ready\n"
         "battlefield brine b1 types=creature power=1 toughness=1\n",
         STEP_MAIN_1, 20, 20, 2, 0},
        {"a flyer passes ground blockers, which then block on the ground",
         "battlefield ash a1 types=creature power=4 toughness=4 keywords=flying ready\n"
         "battlefield ash a2 types=creature power=2 toughness=2 ready\n"
         "battlefield brine b1 types=creature power=1 toughness=1\n"
         "battlefield brine b2 types=creature power=1 toughness=1\n",
         STEP_MAIN_1, 20, 20, 4, 0},
        {"reach stops the flyer, a flyer's blocker left over blocks on the ground",
         "battlefield ash a1 types=creature power=4 toughness=4 keywords=flying ready\n"
         "battlefield ash a2 types=creature power=5 toughness=5 keywords=reach ready\n"
         "battlefield ash a3 types=creature power=2 toughness=2 ready\n"
         "battlefield brine b1 types=creature power=1 toughness=1 keywords=reach\n"
         "battlefield brine b2 types=creature power=3 toughness=3 keywords=flying\n",
         STEP_MAIN_1, 20, 20, 2, 0},
        {"a defender blocks but does not attack; double strike deals twice",
         "battlefield ash a1 types=creature power=3 toughness=3 keywords=double_strike ready\n"
         "battlefield ash a2 types=creature power=0 toughness=4 keywords=defender ready\n"
         "battlefield brine b1 types=creature power=2 toughness=2 keywords=defender\n"
         "battlefield brine b2 types=creature power=2 toughness=2\n",
         STEP_MAIN_1, 10, 10, 0, 0},
        {"an unblockable attacker gets through and blocks; a creature that cannot block attacks",
         "battlefield ash a1 types=creature power=2 toughness=1 keywords=unblockable ready\n"
         "battlefield brine b1 types=creature power=5 toughness=5 keywords=cant_block\n",
         STEP_MAIN_1, 10, 10, 2, 0},
        {"a lethal attack, and a share capped when the damage is many lives over",
         "battlefield ash a1 types=creature power=3 toughness=3 ready\n"
         "battlefield brine b1 types=creature power=9 toughness=9 keywords=flying,cant_block\n",
         STEP_MAIN_1, 3, 3, 3, 9},
        {"no blocker: a tapped creature cannot attack this turn, one in the hand does not count",
         "battlefield ash a1 types=creature power=2 toughness=2 ready\n"
         "battlefield ash a2 types=creature power=3 toughness=3 ready tapped\n"
         "hand        brine b1 types=creature power=7 toughness=7\n",
         STEP_MAIN_1, 20, 4, 2, 0},
    };
    CheckThreats(cases, std::size(cases), [this] { return FreshDuel(); });
    EXPECT_FLOAT_EQ(duel->EvaluateBoardThreat(nullptr), 0.0f);
}

// Which creatures take part: a tapped creature blocks nothing (it untaps only in its own team's
// turn), and each team's next attack counts what can attack then: in the active team's turn,
// until it has attacked, its creatures able to attack now; after that, and for the other team,
// every creature able to attack (each untaps and loses its summoning sickness first).
TEST_F(DuelEvaluationTest, BoardThreatBlocksWithUntappedCreaturesAndAttacksWithThoseThatCan)
{
    const ThreatCase cases[] = {
        {"Brine's creature tapped from its own attack cannot block Ash's coming one, but answers it",
         "battlefield ash a1 types=creature power=3 toughness=3 ready\n"
         "battlefield brine b1 types=creature power=2 toughness=2 ready tapped\n",
         STEP_MAIN_1, 20, 20, 3, 0},
        {"Ash's creatures tapped in its attack cannot block Brine's answer, and attack again next turn",
         "battlefield ash a1 types=creature power=3 toughness=3 ready tapped\n"
         "battlefield ash a2 types=creature power=2 toughness=2 ready tapped\n"
         "battlefield brine b1 types=creature power=4 toughness=4 ready\n",
         STEP_MAIN_2, 20, 20, 2, 4},
        {"the same on 4 life: Brine's answer is lethal",
         "battlefield ash a1 types=creature power=3 toughness=3 ready tapped\n"
         "battlefield brine b1 types=creature power=4 toughness=4 ready\n",
         STEP_MAIN_2, 4, 20, 0, 4},
        {"a tapped flyer and a tapped creature with reach leave the air open to Brine's flyer",
         "battlefield ash a1 types=creature power=2 toughness=2 keywords=flying ready tapped\n"
         "battlefield ash a2 types=creature power=1 toughness=3 keywords=reach ready tapped\n"
         "battlefield ash a3 types=creature power=2 toughness=2 ready\n"
         "battlefield brine b1 types=creature power=1 toughness=1 keywords=flying ready\n",
         STEP_MAIN_2, 20, 20, 3, 1},
        {"a creature that came this turn cannot attack before Ash's combat, but blocks",
         "battlefield ash a1 types=creature power=3 toughness=3\n"
         "battlefield brine b1 types=creature power=2 toughness=2 ready\n"
         "battlefield brine b2 types=creature power=2 toughness=2 ready\n",
         STEP_MAIN_1, 20, 20, 0, 2},
        {"with haste it attacks at once",
         "battlefield ash a1 types=creature power=3 toughness=3 keywords=haste\n", STEP_MAIN_1, 20, 20, 3, 0},
        {"cast after Ash's combat, it threatens Ash's next attack",
         "battlefield ash a1 types=creature power=3 toughness=3\n", STEP_MAIN_2, 20, 20, 3, 0},
        {"Brine's creature that came in Ash's turn attacks in Brine's",
         "battlefield brine b1 types=creature power=2 toughness=2\n", STEP_MAIN_1, 20, 20, 0, 2},
        {"in Ash's upkeep its creatures able to attack now are those of its combat",
         "battlefield ash a1 types=creature power=3 toughness=3 ready\n"
         "battlefield ash a2 types=creature power=5 toughness=5\n",
         STEP_UPKEEP, 20, 20, 3, 0},
    };
    CheckThreats(cases, std::size(cases), [this] { return FreshDuel(); });
}

// In a two-headed game the pair's shared life is what the other pair's attack aims at.
TEST_F(DuelEvaluationTest, BoardThreatOfTeamsWithSharedLife)
{
    std::unique_ptr<CDuel> pairs = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(pairs, nullptr);
    duel_test::BoardBuilder pairBoard(*pairs);
    ASSERT_TRUE(pairBoard.Build("battlefield cinder a1 types=creature power=3 toughness=3 ready\n"
                                "battlefield ash    a2 types=creature power=4 toughness=4 ready\n"
                                "battlefield tide   b1 types=creature power=1 toughness=1\n"));
    CPlayer* first = pairs->GetSeat(0);
    CTeam* team = first->GetTeam();
    CTeam* other = nullptr;
    for (int32_t i = 0; i < pairs->GetTeamCount(); ++i)
        if (pairs->GetTeamAt(i) != team) other = pairs->GetTeamAt(i);
    ASSERT_NE(other, nullptr);
    team->RestoreSharedLife(20);
    other->RestoreSharedLife(6);
    // Seven power against one blocker: the 4 blocked, 3 through, half of the other pair's 6.
    const CPlayer* ownMember = pairs->GetSeat(0);
    const float ours = CDuel::THREAT_SHARE_WEIGHT * 0.5f;
    EXPECT_FLOAT_EQ(pairs->EvaluateBoardThreat(ownMember), ours);
}
