// Spells of the core set cast for real in a headless duel: the play decision's steps, the mana
// paid from lands, the stack, the resolution through the card's actions and what the
// state-based actions make of it.
#include "rules/duel/CastingFixture.h"

#include "rules/duel/DataChest.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace VOR;

class SpellResolutionTest : public duel_test::CastingFixture {};

TEST_F(SpellResolutionTest, ADamageSpellKillsTheCreatureItIsCastAt)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN\n"
                      "battlefield ash   forest   card=FOREST\n"
                      "battlefield ash   boar     card=THORNBACK_BOAR\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY"));
    CObject* dart = Get("dart");
    CObject* sentry = Get("sentry");
    ASSERT_EQ(dart->CheckPlayable(ash, nullptr, false, false, false, nullptr, false), AVAILABILITY_AVAILABLE);
    AnswerTargets(ash, {{sentry, nullptr}});
    ASSERT_TRUE(dart->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();

    // On the stack with its chest: the effect source and the chosen target; the red source paid.
    ASSERT_EQ(dart->GetZone(), ZONE_STACK);
    ASSERT_NE(duel->GetStack().FindSpellEntry(dart), nullptr);
    CDataChest* chest = dart->GetDataChest();
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->GetCardPtr(-1011), dart);
    ASSERT_NE(chest->GetTargets(0), nullptr);
    EXPECT_EQ(chest->GetTargets(0)->GetCardPtr(0), sentry);
    EXPECT_TRUE(Get("mountain")->IsTapped());
    EXPECT_FALSE(Get("forest")->IsTapped()) << "only the red the spell needs is tapped";
    EXPECT_EQ(answerer.GetRemaining(), 0u) << "the target was asked for";

    EXPECT_TRUE(Settle());
    EXPECT_EQ(sentry->GetZone(), ZONE_GRAVEYARD) << "2 damage kills the 2/2 through the state-based actions";
    EXPECT_EQ(dart->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(dart->GetDataChest(), nullptr) << "the resolved spell gave its chest back";
    EXPECT_TRUE(duel->GetStack().IsEmpty());
}

// The spell's own chest is history: stepping back over the resolution puts the spell on the stack
// with its chest (its source and target), stepping forward again gives the chest back, and
// stepping back over the cast leaves the card in hand with no chest and the chest free.
TEST_F(SpellResolutionTest, TheSpellsChestComesBackWithTheHistory)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY"));
    CObject* dart = Get("dart");
    CObject* sentry = Get("sentry");
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t beforeCast = undo.GetRecordCount();
    AnswerTargets(ash, {{sentry, nullptr}});
    ASSERT_TRUE(dart->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_EQ(dart->GetZone(), ZONE_STACK);
    CDataChest* chest = dart->GetDataChest();
    ASSERT_NE(chest, nullptr);
    const int32_t onStack = undo.GetRecordCount();
    ASSERT_TRUE(Settle());
    ASSERT_EQ(dart->GetDataChest(), nullptr);
    const int32_t resolved = undo.GetRecordCount();

    undo.MoveToIndex(onStack);
    ASSERT_EQ(dart->GetZone(), ZONE_STACK);
    ASSERT_EQ(dart->GetDataChest(), chest) << "the spell is back with its own chest";
    EXPECT_EQ(chest->GetReferences(), 1);
    EXPECT_EQ(chest->GetCardPtr(-1011), dart);
    ASSERT_NE(chest->GetTargets(0), nullptr);
    EXPECT_EQ(chest->GetTargets(0)->GetCardPtr(0), sentry);

    undo.MoveToIndex(resolved);
    EXPECT_EQ(dart->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(dart->GetDataChest(), nullptr);
    EXPECT_FALSE(chest->IsInUse());

    undo.MoveToIndex(beforeCast);
    EXPECT_EQ(dart->GetZone(), ZONE_HAND);
    EXPECT_EQ(dart->GetDataChest(), nullptr);
    EXPECT_FALSE(chest->IsInUse()) << "the chest the cast took is free again";
    undo.Resume(false);
}

// The logged pool as the history sees it: every chest's references and contents, and the chest
// the pool would hand out next.
std::string DescribeLoggedPool(CDuel& duel)
{
    const CDataChestPool& pool = duel.GetLoggedChests();
    std::ostringstream out;
    const CDataChest* next = pool.GetPreferredFree();
    for (int32_t i = 0; i < pool.Size() && !(next && !next->IsInUse()); ++i)
        if (!pool.PeekAt(i)->IsInUse()) next = pool.PeekAt(i);
    out << "next " << (next ? next->GetPoolIndex() : -1) << ';';
    for (int32_t i = 0; i < pool.Size(); ++i) {
        const CDataChest& chest = *pool.PeekAt(i);
        if (!chest.IsInUse() && chest.Count() == 0) continue;
        out << ' ' << i << " x" << chest.GetReferences() << " [";
        for (int32_t n = 0, key = 0; chest.GetNthKey(n, key); ++n)
            out << key << ':' << chest.GetCompartmentKind(key) << ' ';
        out << ']';
    }
    return out.str();
}

// The cast's work chest is taken and given up by the play decision, which no other record
// covers, and the spell's chest empties as it leaves the stack. Stepping back over the
// resolution and the cast, to where the decision waited for its target, and forward again gives
// back the logged pool as play left it at each point: each chest's count and contents, and the
// chest the pool hands out next.
TEST_F(SpellResolutionTest, TheLoggedPoolComesBackWithTheHistory)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY"));
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t beforeCast = undo.GetRecordCount();
    const std::string atStart = DescribeLoggedPool(*duel);
    ASSERT_TRUE(Get("dart")->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_TRUE(ash->HasDecisions()) << "the cast waits for its target";
    const int32_t asking = undo.GetRecordCount();
    const std::string waiting = DescribeLoggedPool(*duel);
    AnswerTargets(ash, {{Get("sentry"), nullptr}});
    Work();
    ASSERT_FALSE(ash->HasDecisions());
    const int32_t onStack = undo.GetRecordCount();
    const std::string cast = DescribeLoggedPool(*duel);
    ASSERT_TRUE(Settle());
    const int32_t resolved = undo.GetRecordCount();
    const std::string afterResolution = DescribeLoggedPool(*duel);
    ASSERT_NE(cast, afterResolution);

    struct Step {
        const char* what;
        int32_t position;
        const std::string& pool;
    } steps[] = {
        {"back over the resolution", onStack, cast},
        {"back to the question", asking, waiting},
        {"back over the cast", beforeCast, atStart},
        {"forward to the question", asking, waiting},
        {"forward over the resolution", resolved, afterResolution},
    };
    undo.SetReplaying(true);
    for (const Step& step : steps) {
        undo.SetBackwards(step.position < undo.GetPosition());
        while (undo.GetPosition() > step.position) undo.StepBack();
        while (undo.GetPosition() < step.position) undo.StepForward();
        EXPECT_EQ(DescribeLoggedPool(*duel), step.pool) << step.what;
    }
    undo.SetBackwards(false);
    undo.Resume(false);
}

TEST_F(SpellResolutionTest, AtAPlayerTheDamageGoesToTheLifeTotal)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN"));
    AnswerTargets(ash, {{nullptr, brine}});
    const int32_t life = brine->GetLifeTotal();
    ASSERT_TRUE(Get("dart")->Play(ash, false, false, false, nullptr));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(brine->GetLifeTotal(), life - 2);
}

// A target that has left the battlefield before the spell resolves: the spell does nothing and
// is countered on resolution, into its owner's graveyard.
TEST_F(SpellResolutionTest, ASpellWhoseOnlyTargetIsGoneIsCountered)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY"));
    CObject* sentry = Get("sentry");
    AnswerTargets(ash, {{sentry, nullptr}});
    ASSERT_TRUE(Get("dart")->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_EQ(Get("dart")->GetZone(), ZONE_STACK);
    sentry->ReturnToOwnersHand();
    PerformQueuedZoneMoves(*duel);
    const int32_t life = brine->GetLifeTotal();
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("dart")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(sentry->GetZone(), ZONE_HAND);
    EXPECT_EQ(sentry->GetDamage(), 0);
    EXPECT_EQ(brine->GetLifeTotal(), life);
}

// A spell whose continuous action works until end of turn leaves a temporary effect that holds
// the spell's chest (and with it the target) after the spell itself is gone.
TEST_F(SpellResolutionTest, APumpSpellLastsUntilTheTurnEnds)
{
    ASSERT_TRUE(Board("hand        ash   surge  card=WILDGROWTH_SURGE\n"
                      "battlefield ash   forest card=FOREST\n"
                      "battlefield ash   boar   card=THORNBACK_BOAR"));
    CObject* boar = Get("boar");
    const int32_t power = boar->GetCharacteristics().GetPower();
    AnswerTargets(ash, {{boar, nullptr}});
    ASSERT_TRUE(Get("surge")->Play(ash, false, false, false, nullptr));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("surge")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(duel->GetTemporaryEffects().Count(), 1u);
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(boar->GetCharacteristics().GetPower(), power + 3);
    duel->GetTurnStructure().EnterStep(STEP_CLEANUP);
    duel->GetTurnStructure().RunCleanupStep();
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(boar->GetCharacteristics().GetPower(), power);
}

// Veil of Stillness cast for real: its resolution creates the delayed shield that prevents all
// damage to its controller for the rest of the turn.
TEST_F(SpellResolutionTest, TheVeilShieldsItsCasterForTheTurn)
{
    ASSERT_TRUE(Board("hand        ash   veil   card=VEIL_OF_STILLNESS\n"
                      "battlefield ash   plains card=PLAINS\n"
                      "battlefield ash   forest card=FOREST\n"
                      "battlefield brine brute  card=RIDGE_BRUTE\n"
                      "battlefield ash   boar   card=THORNBACK_BOAR"));
    CObject* veil = Get("veil");
    ASSERT_EQ(veil->CheckPlayable(ash, nullptr, false, false, false, nullptr, false), AVAILABILITY_AVAILABLE);
    ASSERT_TRUE(veil->Play(ash, false, false, false, nullptr));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(veil->GetZone(), ZONE_GRAVEYARD);
    ASSERT_EQ(duel->GetTriggerStore().GetDelayedTriggerCount(), 1u);

    CStateBasedActions& sba = duel->GetStateBasedActions();
    const int32_t ashLife = ash->GetLifeTotal();
    const int32_t brineLife = brine->GetLifeTotal();
    sba.QueueDamage(3, Get("brute"), nullptr, ash, 0);
    sba.QueueDamage(2, Get("boar"), nullptr, brine, 0);
    sba.QueueDamage(2, Get("brute"), Get("boar"), nullptr, 0);
    sba.ResolveDamageEvents(false);
    EXPECT_EQ(ash->GetLifeTotal(), ashLife) << "damage to the veil's controller is prevented";
    EXPECT_EQ(brine->GetLifeTotal(), brineLife - 2);
    EXPECT_EQ(Get("boar")->GetDamage(), 2) << "damage to a creature is not";

    duel->GetTurnStructure().EnterStep(STEP_CLEANUP);
    duel->GetTurnStructure().RunCleanupStep();
    EXPECT_EQ(duel->GetTriggerStore().GetDelayedTriggerCount(), 0u);
    sba.QueueDamage(3, Get("brute"), nullptr, ash, 0);
    sba.ResolveDamageEvents(false);
    EXPECT_EQ(ash->GetLifeTotal(), ashLife - 3);
}

// A creature spell has no actions of its own: it resolves onto the battlefield, and its
// enters-the-battlefield trigger goes on the stack and resolves.
TEST_F(SpellResolutionTest, ACreatureEntersAndItsTriggerResolves)
{
    ASSERT_TRUE(Board("hand        ash   keeper card=HEARTHKEEPER\n"
                      "battlefield ash   p1     card=PLAINS\n"
                      "battlefield ash   p2     card=PLAINS\n"
                      "battlefield ash   p3     card=PLAINS"));
    const int32_t life = ash->GetLifeTotal();
    ASSERT_TRUE(Get("keeper")->Play(ash, false, false, false, nullptr));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("keeper")->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(ash->GetLifeTotal(), life + 3);
}

// Played free by an effect, a spell asks its targets but pays no mana, and its player may not
// back out of it.
TEST_F(SpellResolutionTest, AFreeCastPaysNothingAndCannotBeBackedOutOf)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY"));
    CObject* dart = Get("dart");
    ASSERT_TRUE(dart->Play(ash, true, true, true, nullptr));
    EXPECT_TRUE(dart->IsForcedCast());
    Work();
    const CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(query, nullptr) << ash->GetLastDecisionRefusal();
    EXPECT_FALSE(query->IsCancellable());
    answerer.Cancel(ash);
    answerer.ChooseTargets(ash, {{Get("sentry"), nullptr}});
    EXPECT_TRUE(Settle());
    ASSERT_EQ(answerer.GetLog().size(), 2u);
    EXPECT_TRUE(answerer.GetLog()[0].refused) << "backing out is refused";
    EXPECT_EQ(Get("sentry")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_FALSE(Get("mountain")->IsTapped()) << "nothing was paid";

    // Played the ordinary way, it is paid for and may be backed out of again.
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN"));
    ASSERT_TRUE(Get("dart")->Play(ash, false, false, false, nullptr));
    EXPECT_FALSE(Get("dart")->IsForcedCast());
    Work();
    ASSERT_NE(ash->GetQuerySlots().GetTargetQuery(), nullptr);
    EXPECT_TRUE(ash->GetQuerySlots().GetTargetQuery()->IsCancellable());
}

// A spell on the stack gets new targets: the query offers the legal ones with the old target kept
// unless another is chosen, and the spell resolves against what was chosen.
TEST_F(SpellResolutionTest, ChosenNewTargetsAreTheOnesTheSpellResolvesAgainst)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "battlefield ash   mountain card=MOUNTAIN\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY\n"
                      "battlefield brine bat      card=GATEWATCH_SENTRY"));
    CObject* dart = Get("dart");
    AnswerTargets(ash, {{Get("sentry"), nullptr}});
    ASSERT_TRUE(dart->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_EQ(dart->GetZone(), ZONE_STACK);
    ASSERT_EQ(dart->GetDataChest()->GetTargets(0)->GetCardPtr(0), Get("sentry"));

    ash->QueueDecision(CPlayer::DECISION_NEW_TARGETS, dart, -1, nullptr, nullptr, 1, nullptr,
                       CDataChestRef::Share(dart->GetDataChest()));
    Work();
    const CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(query, nullptr) << ash->GetLastDecisionRefusal();
    EXPECT_FALSE(query->IsCancellable());
    answerer.ChooseTargets(ash, {{Get("bat"), nullptr}});
    Work();
    EXPECT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
    EXPECT_EQ(dart->GetDataChest()->GetTargets(0)->GetCardPtr(0), Get("bat"));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("bat")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(Get("sentry")->GetZone(), ZONE_BATTLEFIELD);
}

// An aura put onto the battlefield without being cast waits for its player to choose what it
// enchants among what its restriction allows, then enters attached to it; with nothing it may
// enchant it stays where it was. While a script has ruled that only creatures can be enchanted,
// an aura that may enchant any permanent is offered only the creatures. With a computer opponent
// in the duel the question is asked from a fresh view of the decision.
TEST_F(SpellResolutionTest, AnAuraEnteringWithoutBeingCastEnchantsWhatItsPlayerChooses)
{
    const char* const sides = "battlefield brine brute  card=RIDGE_BRUTE\n"
                              "battlefield ash   sentry card=GATEWATCH_SENTRY\n"
                              "battlefield ash   land   card=MOUNTAIN";
    struct Case {
        const char* name;
        const char* aura;
        const char* board;
        bool onlyCreatures;
        bool computerSeat;
        const char* host; // null: nothing to enchant
        size_t candidates;
    };
    const Case cases[] = {
        {"a creature aura: a creature of the other side", "WARDENS_MANTLE", sides, false, false, "brute", 2},
        {"a creature aura with nothing it may enchant", "WARDENS_MANTLE", "battlefield ash land card=MOUNTAIN", false,
         false, nullptr, 0},
        {"a permanent aura: a land", "MOSSBOUND_SIGIL", sides, false, false, "land", 3},
        {"a permanent aura while only creatures can be enchanted", "MOSSBOUND_SIGIL", sides, true, false, "sentry", 2},
        {"a computer opponent in the duel", "WARDENS_MANTLE", sides, false, true, "brute", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        duel_test::FakeComputerOpponent computer;
        services.computer = &computer;
        SetUp();
        if (c.computerSeat) {
            duel.reset();
            StartDuel(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
            duel->GetTurnStructure().EnterStep(STEP_MAIN_1);
            ASSERT_TRUE(duel->HasAIContext());
            // An opponent that searches for the computer's answers holds the question for the test.
            computer.searches = true;
            for (int32_t row = 0; row < 4; ++row) computer.SetCell(row, CDuel::DIFFICULTY_ANSWER_TIME, 60.0f);
        }
        duel->SetOnlyCreaturesCanBeEnchanted(c.onlyCreatures);
        ASSERT_TRUE(Board((std::string("hand        ash   aura card=") + c.aura + "\n" + c.board).c_str()));
        CObject* aura = Get("aura");
        aura->PutOntoBattlefield(ash);
        PerformQueuedZoneMoves(*duel);
        EXPECT_EQ(aura->GetZone(), ZONE_HAND);
        ASSERT_TRUE(ash->HasDecisionFor(aura));
        EXPECT_EQ(ash->GetFrontDecision()->kind, CPlayer::DECISION_ATTACH_AURA);
        Work();
        if (c.host) {
            const CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
            ASSERT_NE(query, nullptr) << ash->GetLastDecisionRefusal();
            EXPECT_EQ(query->GetCandidates().size(), c.candidates);
            EXPECT_STREQ(query->GetPrompt(0), "CARD_QUERY_CHOOSE_PERMANENT_TO_ENCHANT");
            AnswerTargets(ash, {{Get(c.host), nullptr}});
        }
        EXPECT_EQ(computer.refreshes > 0, c.computerSeat) << "only a duel with a computer opponent refreshes its view";
        EXPECT_TRUE(Settle());
        EXPECT_FALSE(ash->HasDecisions());
        EXPECT_EQ(aura->GetZone(), c.host ? ZONE_BATTLEFIELD : ZONE_HAND);
        EXPECT_EQ(aura->GetParentObject(), c.host ? Get(c.host) : nullptr);
        if (c.host) {
            EXPECT_EQ(aura->GetController(), ash);
        }
        board.reset();
        duel.reset();
        services.computer = nullptr;
    }
}

TEST_F(SpellResolutionTest, NoLegalTargetNoCast)
{
    ASSERT_TRUE(Board("hand        ash   surge  card=WILDGROWTH_SURGE\n"
                      "battlefield ash   forest card=FOREST"));
    EXPECT_EQ(Get("surge")->CheckPlayable(ash, nullptr, false, false, false, nullptr, false), AVAILABILITY_TARGETS);
}

// Countering: a spell that can't be countered stays on the stack (and keeps its entry), one that
// can is moved to the graveyard and its entry goes; so does the entry of a spell a script moves.
TEST_F(SpellResolutionTest, CounteringRespectsCantBeCounteredAndAnyMoveTakesTheEntry)
{
    ASSERT_TRUE(Board("hand        ash   dart     card=FLICKER_OF_CINDERS\n"
                      "hand        ash   volley   card=EMBERLASH_VOLLEY\n"
                      "battlefield ash   m1       card=MOUNTAIN\n"
                      "battlefield ash   m2       card=MOUNTAIN\n"
                      "battlefield ash   m3       card=MOUNTAIN\n"
                      "battlefield brine sentry   card=GATEWATCH_SENTRY"));
    CObject* dart = Get("dart");
    CObject* volley = Get("volley");
    AnswerTargets(ash, {{Get("sentry"), nullptr}, {Get("sentry"), nullptr}});
    ASSERT_TRUE(dart->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_TRUE(volley->Play(ash, false, false, false, nullptr));
    Work();
    ASSERT_NE(OpenBox(), nullptr);
    ASSERT_TRUE(OpenBox()->AnswerMask(1u << 0)); // no kicker
    Work();
    ASSERT_EQ(duel->GetStack().GetSize(), 2u);

    CStack& stack = duel->GetStack();
    volley->GetCharacteristics().SetCharacteristic(49, true); // can't be countered
    EXPECT_FALSE(volley->CounterSpell(false));
    stack.CounterEntry(stack.FindSpellEntry(volley), 0, false);
    EXPECT_EQ(volley->GetZone(), ZONE_STACK);
    EXPECT_NE(stack.FindSpellEntry(volley), nullptr);
    EXPECT_TRUE(volley->CounterSpell(true)) << "forced, it goes all the same";
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(volley->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(stack.FindSpellEntry(volley), nullptr);
    EXPECT_EQ(volley->GetDataChest(), nullptr);

    // A script's move of the other spell: no counter at all, and the entry still goes.
    dart->ReturnToOwnersHand();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(dart->GetZone(), ZONE_HAND);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(dart->GetDataChest(), nullptr);
}

} // namespace

namespace {

using namespace VOR;

class TokenSpellTest : public duel_test::CastingFixture {};

// Call the Saplings cast for real: its resolution asks the duel for two tokens of the Sapling
// card, which arrive as 1/1 green Plant creature tokens under the caster.
TEST_F(TokenSpellTest, CallTheSaplingsPutsTwoSaplingsOntoTheBattlefield)
{
    ASSERT_TRUE(Board("hand        ash   call card=CALL_THE_SAPLINGS\n"
                      "battlefield ash   f1   card=FOREST\n"
                      "battlefield ash   f2   card=FOREST\n"
                      "battlefield ash   f3   card=FOREST"));
    const int32_t before = duel->GetLiveTokenCount();
    ASSERT_TRUE(Get("call")->Play(ash, false, false, false, nullptr));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("call")->GetZone(), ZONE_GRAVEYARD);
    std::vector<CObject*> saplings;
    for (CObject* object : *duel->GetDuelZone(ZONE_BATTLEFIELD))
        if (object->IsToken()) saplings.push_back(object);
    ASSERT_EQ(saplings.size(), 2u);
    EXPECT_EQ(duel->GetLiveTokenCount(), before + 2);
    for (CObject* sapling : saplings) {
        EXPECT_EQ(sapling->GetSpec()->GetFileName(), L"SAPLING_TOKEN");
        EXPECT_EQ(sapling->GetController(), ash);
        EXPECT_EQ(sapling->GetCharacteristics().GetPower(), 1);
        EXPECT_EQ(sapling->GetCharacteristics().GetToughness(), 1);
        EXPECT_TRUE(sapling->HasCardType(CARD_TYPE_CREATURE));
        EXPECT_EQ(sapling->GetCharacteristics().GetColour().GetMask(), 1u << COLOUR_GREEN);
    }
    EXPECT_NE(saplings[0]->GetId(), saplings[1]->GetId());
}

} // namespace
