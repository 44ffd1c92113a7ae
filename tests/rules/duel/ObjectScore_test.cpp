// The computer opponent's worth of objects on a headless board, hand-computed from a small set of
// weights: power and toughness by relation, keyword factors, the 0.75 and 0 factors of creatures
// that cannot attack or block, until-end-of-turn pumps left out, lands, protection, the custom
// score script, the cached score with its stamps, the hints and the tap score.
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
            graveyard   ash   bolt     card=FLICKER_OF_CINDERS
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

} // namespace
