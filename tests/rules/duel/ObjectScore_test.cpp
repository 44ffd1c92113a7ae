// The computer opponent's worth of objects on a headless board, hand-computed from a small set of
// weights: power and toughness by relation, keyword factors, the 0.75 and 0 factors of creatures
// that cannot attack or block, until-end-of-turn pumps left out, lands, protection, counter scores,
// the custom score script (and its do-not-duplicate mode), the cached score with its stamps, the
// hints and the tap score.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "engine/script/LuaScriptSource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace VOR;

// A card of our own with a custom score script: every look at it on the battlefield adds 7.
constexpr char SCORE_PROBE[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2 version="1" ExportVersion="1">
  <FILENAME text="SCORE_PROBE"/>
  <CARDNAME text="SCORE_PROBE"/>
  <TITLE><LOCALISED_TEXT LanguageCode="en-US"><![CDATA[Score Probe]]></LOCALISED_TEXT></TITLE>
  <ORRERYID value="7990"/>
  <CASTING_COST cost="{1}"/>
  <TYPE metaname="Artifact"/>
  <AI_BASE_SCORE zone="ZONE_BATTLEFIELD" score="30"/>
  <AI_SCORE_MULTIPLIER zone="ZONE_BATTLEFIELD" value="2"/>
  <AI_CUSTOM_SCORE zone="ZONE_BATTLEFIELD"><![CDATA[ EffectSource():AddScore(7) ]]></AI_CUSTOM_SCORE>
</Card_V2>
)";

// Cards of our own with counter scores: charge counters are worth 5 each up to two, quest
// counters 1.5 each without a cap.
constexpr char SCORE_COUNTERS[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2 version="1" ExportVersion="1">
  <FILENAME text="SCORE_COUNTERS"/>
  <CARDNAME text="SCORE_COUNTERS"/>
  <TITLE><LOCALISED_TEXT LanguageCode="en-US"><![CDATA[Counting Stone]]></LOCALISED_TEXT></TITLE>
  <ORRERYID value="7991"/>
  <CASTING_COST cost="{2}"/>
  <TYPE metaname="Artifact"/>
  <AI_COUNTER_SCORE type="CHARGE" score="5" max_counters="2"/>
  <AI_COUNTER_SCORE type="QUEST" score="1.5"/>
</Card_V2>
)";

// An attachment whose custom score counts once among alike siblings on one parent.
constexpr char SCORE_TWIN[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2 version="1" ExportVersion="1">
  <FILENAME text="SCORE_TWIN"/>
  <CARDNAME text="SCORE_TWIN"/>
  <TITLE><LOCALISED_TEXT LanguageCode="en-US"><![CDATA[Twinned Charm]]></LOCALISED_TEXT></TITLE>
  <ORRERYID value="7992"/>
  <CASTING_COST cost="{1}"/>
  <TYPE metaname="Artifact"/>
  <AI_CUSTOM_SCORE zone="ZONE_BATTLEFIELD"><![CDATA[ EffectSource():AddScore(7) ]]></AI_CUSTOM_SCORE>
  <AI_DONT_DUPLICATE/>
</Card_V2>
)";

CPersonaWeights TestWeights()
{
    CPersonaWeights w;
    w.triples[SCORE_POWER] = {5, -5, 2};
    w.triples[SCORE_TOUGHNESS] = {3, -3, 1};
    w.triples[SCORE_LAND] = {6, -6, 3};
    w.triples[SCORE_PERMANENT] = {10, -10, 5};
    // Flying: power x1.5, toughness left at 0 (reads as 1), ability x2, constant 4.
    w.keywordPower[CHARACTERISTIC_FLYING] = 1.5f;
    w.keywordAbility[CHARACTERISTIC_FLYING] = 2.0f;
    w.keywordConstant[CHARACTERISTIC_FLYING] = 4.0f;
    // Double strike outweighs first strike, whose weights must not count beside it.
    w.keywordPower[CHARACTERISTIC_DOUBLE_STRIKE] = 2.0f;
    w.keywordConstant[CHARACTERISTIC_DOUBLE_STRIKE] = 1.0f;
    w.keywordPower[CHARACTERISTIC_FIRST_STRIKE] = 1.2f;
    w.keywordConstant[CHARACTERISTIC_FIRST_STRIKE] = 10.0f;
    // A negative constant is not added.
    w.keywordConstant[CHARACTERISTIC_TRAMPLE] = -3.0f;
    w.protectionMultiplier = 0.5f;
    w.tapping = -1.0f;
    w.combatInvolved = 0.1f;
    w.hiddenPermanent = 12.0f;
    return w;
}

// The custom score script runs in the duel's own script state.
class ObjectScoreTest : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        ScriptedDuelFixture::SetUp();
        ASSERT_NE(duel, nullptr);
        char pattern[] = "/tmp/brannoc_score_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        extra = pattern;
        std::filesystem::create_directories(extra / "CARDS");
        std::ofstream(extra / "CARDS" / "SCORE_PROBE.xml", std::ios::binary) << SCORE_PROBE;
        std::ofstream(extra / "CARDS" / "SCORE_COUNTERS.xml", std::ios::binary) << SCORE_COUNTERS;
        std::ofstream(extra / "CARDS" / "SCORE_TWIN.xml", std::ios::binary) << SCORE_TWIN;
        ASSERT_EQ(qv_FileSystem_MountFolder(extra.string(), "#DATA", 0), 0);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        // Every creature is an Ashgrove Skirmisher, battlefield base score 200, no multiplier.
        ASSERT_TRUE(board->Build(R"(
            battlefield ash   plain    card=ASHGROVE_SKIRMISHER power=2 toughness=2
            battlefield ash   flyer    card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=flying
            battlefield ash   striker  card=ASHGROVE_SKIRMISHER power=3 toughness=3 keywords=double_strike,first_strike
            battlefield ash   wall     card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=defender,cant_block
            battlefield ash   shy      card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=cant_block
            battlefield ash   pumped   card=ASHGROVE_SKIRMISHER power=5 toughness=5
            battlefield ash   stomper  card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=trample
            battlefield ash   warded   card=ASHGROVE_SKIRMISHER power=2 toughness=2
            battlefield ash   hardy    card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=indestructible
            battlefield ash   alert    card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=vigilance
            battlefield ash   pacifist card=ASHGROVE_SKIRMISHER power=2 toughness=2 keywords=57
            battlefield ash   grove    card=FOREST
            battlefield ash   probe    card=SCORE_PROBE
            battlefield ash   stone    card=SCORE_COUNTERS
            battlefield ash   twin1    card=SCORE_TWIN
            battlefield ash   twin2    card=SCORE_TWIN
            battlefield ash   twin3    card=SCORE_TWIN tapped
            battlefield ash   loose    card=SCORE_TWIN
            graveyard   ash   bolt     card=FLICKER_OF_CINDERS
            hand        ash   pyre     card=KINDLE_THE_PYRE
        )"));
        // What an until-end-of-turn effect added: 5/5 scores as 2/2.
        board->Get("pumped")->AddUntilEndOfTurnPower(3);
        board->Get("pumped")->AddUntilEndOfTurnToughness(3);
        board->Get("warded")->AddProtectionShield();
    }
    void TearDown() override
    {
        board.reset();
        ScriptedDuelFixture::TearDown();
        qv_FileSystem_UnmountFolder(extra.string());
        std::filesystem::remove_all(extra);
    }

    std::filesystem::path extra;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CPersonaWeights weights = TestWeights();
};

TEST_F(ObjectScoreTest, ScoresAreHandComputedFromTheWeights)
{
    const struct {
        const char* label;
        bool fromBrine; // the perspective: Brine (an opponent) instead of Ash
        bool potential;
        float expected;
    } cases[] = {
        // 5 x 2 + 3 x 2 + permanent 10 + base 200
        {"plain", false, false, 226},
        // seen by the opponent: -5 x 2 - 3 x 2 - 10 + 200
        {"plain", true, false, 174},
        // 5 x 2 x 1.5 + 3 x 2 + constant 4 + 10 + 200 x ability 2
        {"flyer", false, false, 435},
        // double strike only: 5 x 3 x 2 + 3 x 3 + 1 + 10 + 200
        {"striker", false, false, 250},
        // neither attacks nor blocks: no power or toughness, unless potential
        {"wall", false, false, 210},
        {"wall", false, true, 226},
        // cannot block: both terms at 0.75
        {"shy", false, false, 222},
        {"shy", false, true, 226},
        // the until-end-of-turn +3/+3 is left out
        {"pumped", false, false, 226},
        // a negative constant adds nothing
        {"stomper", false, false, 226},
        // protection halves every factor: 5 + 3 + 10 + 200 x 0.5
        {"warded", false, false, 118},
        // land 6 + permanent 10 + base 20
        {"grove", false, false, 36},
        {"grove", true, false, 4},
        // (permanent 10 + base 30) x multiplier 2, then the custom score 7
        {"probe", false, false, 87},
        // an instant is no permanent and has no battlefield score
        {"bolt", false, false, 0},
    };
    for (const auto& c : cases) {
        CObject* object = board->Get(c.label);
        EXPECT_FLOAT_EQ(object->CalculateScore(&weights, c.fromBrine ? brine : ash, 1, c.potential), c.expected)
            << c.label << (c.fromBrine ? " seen by brine" : "") << (c.potential ? " potential" : "");
    }
    // Without weights only the card's own data counts.
    EXPECT_FLOAT_EQ(board->Get("plain")->CalculateScore(nullptr, ash, 1, false), 200.0f);
    // The duel remembers the latest scoring's weights, player and context value.
    board->Get("plain")->CalculateScore(&weights, brine, 5, false);
    EXPECT_EQ(duel->GetLastScoreWeights(), &weights);
    EXPECT_EQ(duel->GetLastScorePlayer(), brine);
    EXPECT_EQ(duel->GetLastScoreContext(), 5);
}

TEST_F(ObjectScoreTest, WorthlessObjectsAndTheCustomScoreScript)
{
    CObject* probe = board->Get("probe");
    // Each scoring runs the script afresh rather than adding to what it gave before.
    EXPECT_FLOAT_EQ(probe->CalculateScore(&weights, ash, 1, false), 87.0f);
    EXPECT_FLOAT_EQ(probe->CalculateScore(&weights, ash, 1, false), 87.0f);
    EXPECT_EQ(probe->GetScriptScore(), 7);
    probe->EvaluateCustomScore();
    EXPECT_EQ(probe->GetScriptScore(), 7);
    // A card without custom scoring keeps what scripts added.
    CObject* plain = board->Get("plain");
    plain->AddScriptScore(4);
    EXPECT_FLOAT_EQ(plain->CalculateScore(&weights, ash, 1, false), 230.0f);
    plain->GetCharacteristics().SetWorthlessToComputer();
    EXPECT_FLOAT_EQ(plain->CalculateScore(&weights, ash, 1, false), 0.0f);
}

TEST_F(ObjectScoreTest, ScriptsScoreWithTheMainDuelsWeightsFromTheOwnersSide)
{
    duel->SetScoreWeights(&weights);
    CObject* wall = board->Get("wall");
    // 226 with power and toughness counted, 210 without.
    QV::CLuaScriptSource chunk(L"EffectSource():AddScore(EffectSource():CalcPotentialScore() - EffectSource():CalcScore())",
                               "score test");
    duel->RunScriptAction(nullptr, nullptr, &chunk, wall, board->Seat("brine"));
    EXPECT_EQ(wall->GetScriptScore(), 16);
    EXPECT_EQ(duel->GetLastScorePlayer(), board->Seat("ash"));
    EXPECT_EQ(duel->GetLastScoreContext(), 1);
    duel->SetScoreWeights(nullptr);
}

TEST_F(ObjectScoreTest, CachedScoreFollowsItsStampsAndFeedsTheTapScore)
{
    CObject* plain = board->Get("plain");
    plain->UpdateScore(3, &weights);
    EXPECT_FLOAT_EQ(plain->GetCachedScore(), 226.0f);
    // Same key, nothing counted since: the cache holds even though the weights moved.
    weights.triples[SCORE_POWER][RELATION_OWN] = 6.0f;
    plain->UpdateScore(3, &weights);
    EXPECT_FLOAT_EQ(plain->GetCachedScore(), 226.0f);
    // Another key, or a counted action, recomputes; always from the acting player's side.
    plain->UpdateScore(4, &weights);
    EXPECT_FLOAT_EQ(plain->GetCachedScore(), 228.0f);
    weights.triples[SCORE_POWER][RELATION_OWN] = 5.0f;
    duel->CountAction();
    plain->UpdateScore(4, &weights);
    EXPECT_FLOAT_EQ(plain->GetCachedScore(), 226.0f);

    duel->SetScoreWeights(&weights);
    EXPECT_FLOAT_EQ(duel->GetTapWeight(), -1.0f);
    plain->UpdateTapScore();
    EXPECT_FLOAT_EQ(plain->GetTapScore(), -1.0f + 0.1f * 226.0f);
    CObject* alert = board->Get("alert");
    alert->UpdateScore(4, &weights);
    alert->UpdateTapScore();
    EXPECT_FLOAT_EQ(alert->GetTapScore(), 0.1f * 226.0f);
    duel->SetScoreWeights(nullptr);
}

TEST_F(ObjectScoreTest, CombatHints)
{
    const struct {
        const char* label;
        bool regenerate;
        bool survives;
        bool dealsNoCombatDamage;
    } cases[] = {
        {"plain", false, false, false},
        {"plain", true, true, false},
        {"hardy", false, true, false},
        {"pacifist", false, false, true},
    };
    int32_t key = 10;
    for (const auto& c : cases) {
        CObject* object = board->Get(c.label);
        if (c.regenerate) object->AddRegenerationShield();
        object->UpdateScore(++key, &weights);
        EXPECT_EQ(object->GetCombatSurvivalHint(), c.survives) << c.label;
        EXPECT_EQ(object->GetNoCombatDamageHint(), c.dealsNoCombatDamage) << c.label;
    }
}

// Counter scores by the card's table: each counter type at its own worth, capped where the card
// says so; other counters count nothing.
TEST_F(ObjectScoreTest, CountersScoreByTheCardsTable)
{
    CObject* stone = board->Get("stone");
    const std::vector<CounterScore>& table = stone->GetSpec()->GetCounterScores();
    ASSERT_EQ(table.size(), 2u);
    const int32_t charge = table[0].counterType;
    const int32_t quest = table[1].counterType;
    ASSERT_NE(charge, quest);
    const struct {
        int32_t charge;
        int32_t quest;
        float expected; // permanent 10, then the counters
    } cases[] = {
        {0, 0, 10.0f},
        {1, 0, 15.0f},
        {2, 0, 20.0f},
        {5, 0, 20.0f}, // at most two charge counters count
        {0, 3, 14.5f}, // quest counters have no cap
        {3, 2, 23.0f},
    };
    for (const auto& c : cases) {
        stone->AddCounters(charge, c.charge - stone->GetCounterCount(charge));
        stone->AddCounters(quest, c.quest - stone->GetCounterCount(quest));
        EXPECT_FLOAT_EQ(stone->CalculateScore(&weights, ash, 1, false), c.expected) << c.charge << " charge, " << c.quest << " quest";
    }
    // A counter the table does not name is worth nothing.
    stone->AddCounters(charge, -stone->GetCounterCount(charge));
    stone->AddCounters(quest, -stone->GetCounterCount(quest));
    stone->AddCounters(quest + charge + 1, 4);
    EXPECT_FLOAT_EQ(stone->CalculateScore(&weights, ash, 1, false), 10.0f);
}

// Under do-not-duplicate the first of alike attachments on one parent runs its custom score; a
// later alike one keeps the score it had, and one that differs (tapped) or has no parent runs its
// own.
TEST_F(ObjectScoreTest, DoNotDuplicateScoresTheFirstOfAlikeSiblingsOnly)
{
    CObject* parent = board->Get("plain");
    for (const char* label : {"twin1", "twin2", "twin3"}) board->Get(label)->AttachTo(parent);
    const ObjectVector& children = parent->GetChildren();
    ASSERT_EQ(children.size(), 3u);
    // The children's order decides which one comes first; the tapped one is never alike.
    CObject* tapped = board->Get("twin3");
    std::vector<CObject*> untapped;
    for (CObject* child : children)
        if (child != tapped) untapped.push_back(child);
    ASSERT_EQ(untapped.size(), 2u);
    ASSERT_TRUE(untapped[1]->IsInterchangeableWith(nullptr, untapped[0]));
    for (CObject* child : children) child->AddScriptScore(3 - child->GetScriptScore());
    board->Get("loose")->AddScriptScore(3 - board->Get("loose")->GetScriptScore());

    // Permanent 10 plus the script score: 7 when the script runs, 3 when it is kept.
    EXPECT_FLOAT_EQ(untapped[0]->CalculateScore(&weights, ash, 1, false), 17.0f);
    EXPECT_FLOAT_EQ(untapped[1]->CalculateScore(&weights, ash, 1, false), 13.0f);
    EXPECT_EQ(untapped[1]->GetScriptScore(), 3);
    EXPECT_FLOAT_EQ(tapped->CalculateScore(&weights, ash, 1, false), 17.0f);
    EXPECT_FLOAT_EQ(board->Get("loose")->CalculateScore(&weights, ash, 1, false), 17.0f);
}

// The cost a card is weighed by: its converted cost, where X counts nothing, except that a spell
// on the stack counts the X it was paid for each X symbol.
TEST_F(ObjectScoreTest, TheXOfAStackedSpellCountsInItsScoredCost)
{
    CObject* pyre = board->Get("pyre"); // {X}{R}
    PaymentRecord paid;
    paid.paidX = 3;
    pyre->ResetPaymentRecord(paid);
    EXPECT_EQ(pyre->GetScoredManaCost(), 1) << "in the hand X is nothing";
    pyre->MoveToZone(ZONE_STACK, board->Seat("ash"), -1, 0, false);
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(pyre->GetZone(), ZONE_STACK);
    pyre->ResetPaymentRecord(paid);
    EXPECT_EQ(pyre->GetScoredManaCost(), 4);
    paid.paidX = 0;
    pyre->ResetPaymentRecord(paid);
    EXPECT_EQ(pyre->GetScoredManaCost(), 1);
    EXPECT_EQ(board->Get("plain")->GetScoredManaCost(),
              board->Get("plain")->GetCharacteristics().GetManaCost().GetConvertedTotal());
}

} // namespace
