// Activated and triggered abilities and the choices of casting, with cards of the core set in a
// headless duel: a tap ability that deals damage, a pump limited to once a turn, a trigger that
// asks for its target, a modal spell, an X spell, a kicker, and backing out of a cast or an
// activation half-way.
#include "rules/duel/CastingFixture.h"

#include "engine/data/TextTable.h"
#include "rules/duel/TemporaryEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace VOR;

class AbilityActivationTest : public duel_test::CastingFixture {
protected:
    CAbility* AbilityOf(const char* label, int32_t index) { return Get(label)->GetAbilitySet().FindByIndex(index); }
    int32_t Tapped(std::initializer_list<const char*> labels)
    {
        int32_t n = 0;
        for (const char* label : labels) n += Get(label)->IsTapped() ? 1 : 0;
        return n;
    }
};

TEST_F(AbilityActivationTest, ATapAbilityDealsItsDamageThroughTheStack)
{
    ASSERT_TRUE(Board("battlefield ash   shaman card=SPARKWRIGHT_SHAMAN ready\n"
                      "battlefield brine bat    card=CARRION_BAT"));
    CAbility* ping = AbilityOf("shaman", 0);
    ASSERT_NE(ping, nullptr);
    ASSERT_EQ(ping->CheckAvailability(nullptr, ash, false), AVAILABILITY_AVAILABLE);
    AnswerTargets(ash, {{Get("bat"), nullptr}});
    ASSERT_TRUE(ping->Activate(ash));
    Work();
    ASSERT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
    EXPECT_TRUE(Get("shaman")->IsTapped()) << "the tap is its cost";
    ASSERT_EQ(duel->GetStack().GetSize(), 1u);
    const CStackEntry* entry = duel->GetStack().GetTop();
    EXPECT_TRUE(entry->IsAbility());
    ASSERT_NE(entry->GetDataChest(), nullptr);
    EXPECT_EQ(entry->GetDataChest()->GetCardPtr(-1011), Get("shaman"));
    EXPECT_EQ(entry->GetDataChest()->GetCardPtr(-1014), Get("shaman")) << "a targeting ability keeps its source";
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("bat")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(ping->CheckAvailability(nullptr, ash, false), AVAILABILITY_COSTS) << "tapped, it cannot pay again";
    EXPECT_FALSE(ping->Activate(ash));
    EXPECT_FALSE(ash->HasDecisions());
}

// The once-a-turn pump of a stag, with two forests to pay for it.
class PumpActivationTest : public AbilityActivationTest {
protected:
    void SetUp() override
    {
        AbilityActivationTest::SetUp();
        ASSERT_TRUE(Board("battlefield ash stag card=THORNVEIL_STAG ready\n"
                          "battlefield ash f1   card=FOREST\n"
                          "battlefield ash f2   card=FOREST"));
        stag = Get("stag");
        pump = AbilityOf("stag", 0);
        ASSERT_NE(pump, nullptr);
    }

    CObject* stag = nullptr;
    CAbility* pump = nullptr;
};

TEST_F(PumpActivationTest, ThePumpWorksOnceATurnAndLastsUntilTheTurnEnds)
{
    const int32_t power = stag->GetCharacteristics().GetPower();
    ASSERT_TRUE(pump->Activate(ash));
    EXPECT_TRUE(Settle());
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(stag->GetCharacteristics().GetPower(), power + 1);
    EXPECT_EQ(stag->GetCharacteristics().GetToughness(), power + 1);
    EXPECT_EQ(Tapped({"f1", "f2"}), 1);
    EXPECT_EQ(pump->CheckAvailability(nullptr, ash, false), AVAILABILITY_PER_TURN_LIMIT) << "a forest is left";
    EXPECT_FALSE(pump->Activate(ash));

    stag->ClearActivationTally(); // the next turn
    EXPECT_EQ(pump->CheckAvailability(nullptr, ash, false), AVAILABILITY_AVAILABLE);
    duel->GetTurnStructure().EnterStep(STEP_CLEANUP);
    duel->GetTurnStructure().RunCleanupStep();
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_EQ(stag->GetCharacteristics().GetPower(), power);
}

// Undoing an activation takes it off its source's tally, so the once-a-turn pump may be used
// again; redoing it counts it once more.
TEST_F(PumpActivationTest, UndoingAnActivationGivesBackItsUseThisTurn)
{
    ASSERT_EQ(pump->GetActivationTallyKey(), pump->GetIdentifier());
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t position = undo.GetRecordCount();
    ASSERT_TRUE(pump->Activate(ash));
    Work();
    ASSERT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
    ASSERT_EQ(duel->GetStack().GetSize(), 1u);
    EXPECT_EQ(stag->CountActivations(pump->GetIdentifier()), 1);
    EXPECT_EQ(pump->CheckAvailability(nullptr, ash, false), AVAILABILITY_PER_TURN_LIMIT);
    const int32_t activated = undo.GetRecordCount();

    const int32_t key = pump->GetIdentifier();
    undo.MoveToIndex(position);
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_EQ(stag->CountActivations(key), 0);
    EXPECT_EQ(Tapped({"f1", "f2"}), 0);
    undo.MoveToIndex(activated);
    EXPECT_EQ(duel->GetStack().GetSize(), 1u);
    EXPECT_EQ(stag->CountActivations(key), 1) << "redone, the push counts again";

    // Rolled back for good, the pump is there to use once more this turn.
    undo.RollBackTo(position);
    undo.Resume(false);
    EXPECT_EQ(stag->CountActivations(key), 0);
    EXPECT_EQ(pump->CheckAvailability(nullptr, ash, false), AVAILABILITY_AVAILABLE);
    ASSERT_TRUE(pump->Activate(ash));
    Work();
    EXPECT_EQ(stag->CountActivations(key), 1);

    ASSERT_TRUE(Board("battlefield ash shaman card=SPARKWRIGHT_SHAMAN ready"));
    CAbility* ping = AbilityOf("shaman", 0);
    EXPECT_EQ(ping->GetActivationTallyKey(), -1) << "an ability without a limit keeps no tally";
}

// Smokewing Drake's arrival trigger is its controller's activation: the target comes through
// the target query, the trigger goes on the stack with it, and it does nothing once that target
// has gone.
TEST_F(AbilityActivationTest, ATriggerAsksForItsTargetAndDoesNothingWhenItIsGone)
{
    struct Case {
        const char* name;
        bool atPlayer;
        bool targetLeaves;
        int32_t batZone;
        int32_t brineLifeChange;
    } cases[] = {
        {"at a creature", false, false, ZONE_GRAVEYARD, -1}, // the dying bat costs its owner 1 life
        {"at the opponent", true, false, ZONE_BATTLEFIELD, -2},
        {"its creature gone before it resolves", false, true, ZONE_HAND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Board("hand        ash   drake card=SMOKEWING_DRAKE\n"
                          "battlefield brine bat   card=CARRION_BAT"));
        CObject* drake = Get("drake");
        CObject* bat = Get("bat");
        const int32_t life = brine->GetLifeTotal();
        const int32_t ashLife = ash->GetLifeTotal();
        AnswerTargets(ash, {c.atPlayer ? TargetItem{nullptr, brine} : TargetItem{bat, nullptr}});
        drake->PutOntoBattlefield(ash);
        PerformQueuedZoneMoves(*duel);
        ASSERT_TRUE(duel->GetTriggerStore().HasPendingTriggers(*duel));
        duel->GetTriggerStore().PutPendingTriggersOnStack(*duel);
        ASSERT_TRUE(ash->HasDecisions()) << "the trigger is its controller's decision";
        Work();
        ASSERT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
        EXPECT_EQ(answerer.GetRemaining(), 0u) << "the target was asked for";
        ASSERT_EQ(duel->GetStack().GetSize(), 1u);
        const CStackEntry* entry = duel->GetStack().GetTop();
        EXPECT_EQ(entry->GetObject(), drake);
        EXPECT_EQ(entry->GetAbility(), AbilityOf("drake", 1));
        ASSERT_NE(entry->GetDataChest(), nullptr);
        ASSERT_NE(entry->GetDataChest()->GetTargets(0), nullptr);
        EXPECT_EQ(entry->GetDataChest()->GetTargets(0)->GetCardPtr(0), c.atPlayer ? nullptr : bat);
        if (c.targetLeaves) {
            bat->MoveToZone(ZONE_HAND, nullptr, -1, 0, false);
            PerformQueuedZoneMoves(*duel);
        }
        EXPECT_TRUE(Settle());
        EXPECT_TRUE(duel->GetStack().IsEmpty());
        EXPECT_EQ(bat->GetZone(), c.batZone);
        EXPECT_EQ(brine->GetLifeTotal(), life + c.brineLifeChange);
        EXPECT_EQ(ash->GetLifeTotal(), ashLife) << "nothing hit its controller";
    }
}

// Gravetithe Acolyte's cost is another creature of its controller's, chosen through the target
// query and sacrificed when the cost is paid; backing out of the choice leaves everything as it
// was, and with no other creature the ability cannot be activated.
TEST_F(AbilityActivationTest, AChosenCreatureIsSacrificedToPayTheCost)
{
    ASSERT_TRUE(Board("battlefield ash   acolyte card=GRAVETITHE_ACOLYTE ready\n"
                      "battlefield ash   brute   card=RIDGE_BRUTE\n"
                      "battlefield ash   boar    card=THORNBACK_BOAR\n"
                      "battlefield brine sentry  card=GATEWATCH_SENTRY"));
    CAbility* tithe = AbilityOf("acolyte", 0);
    ASSERT_NE(tithe, nullptr);
    ASSERT_EQ(tithe->CheckAvailability(nullptr, ash, false), AVAILABILITY_AVAILABLE);
    const int32_t life = ash->GetLifeTotal();
    const int32_t position = duel->GetUndoBuffer().GetRecordCount();

    // Backing out of the choice: nothing was sacrificed and the history is as it was.
    ASSERT_TRUE(tithe->Activate(ash));
    Work();
    const CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
    ASSERT_NE(query, nullptr) << ash->GetLastDecisionRefusal();
    std::vector<CObject*> candidates;
    for (const TargetCandidate& candidate : query->GetCandidates()) candidates.push_back(candidate.item.object);
    std::sort(candidates.begin(), candidates.end());
    std::vector<CObject*> expected{Get("brute"), Get("boar")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(candidates, expected) << "another creature of its controller's";
    answerer.Cancel(ash);
    Work();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_EQ(duel_test::RecordKindsSince(*duel, position), std::vector<int32_t>({UNDO_ACTIONS_SETTLED}));
    EXPECT_EQ(Get("brute")->GetZone(), ZONE_BATTLEFIELD);

    // Paid with the brute: it goes when the cost is paid, before the ability resolves.
    answerer.ChooseTargets(ash, {{Get("brute"), nullptr}});
    ASSERT_TRUE(tithe->Activate(ash));
    Work();
    ASSERT_FALSE(ash->HasDecisions()) << ash->GetLastDecisionRefusal();
    ASSERT_EQ(duel->GetStack().GetSize(), 1u);
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(Get("brute")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(Get("boar")->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_TRUE(Settle());
    EXPECT_EQ(ash->GetLifeTotal(), life + 3);

    // The boar goes too; then nothing is left to pay with.
    answerer.ChooseTargets(ash, {{Get("boar"), nullptr}});
    ASSERT_TRUE(tithe->Activate(ash));
    EXPECT_TRUE(Settle());
    EXPECT_EQ(Get("boar")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(ash->GetLifeTotal(), life + 6);
    EXPECT_EQ(tithe->CheckAvailability(nullptr, ash, false), AVAILABILITY_COSTS);
    EXPECT_FALSE(tithe->Activate(ash));
}

// Scorchbrand Bargain may be paid for with its mana cost or with 5 life instead: the player is
// asked which, and only the chosen cost is paid.
TEST_F(AbilityActivationTest, AnAlternateCostIsOfferedAndOnlyTheChosenCostPaid)
{
    struct Case {
        const char* name;
        bool lands;
        uint32_t answer; // bit 0 the mana cost, bit 1 the life
        bool manaEnabled;
        int32_t tapped;
        int32_t lifeChange;
    } cases[] = {
        {"the mana cost", true, 1, true, 4, 0},
        {"5 life instead", true, 2, true, 0, -5},
        {"without lands only the life can be paid", false, 2, false, 0, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); // a fresh duel for each case
        SetUp();
        ASSERT_TRUE(Board(c.lands ? "hand        ash   bargain card=SCORCHBRAND_BARGAIN\n"
                                    "battlefield ash   m1      card=MOUNTAIN\n"
                                    "battlefield ash   m2      card=MOUNTAIN\n"
                                    "battlefield ash   m3      card=MOUNTAIN\n"
                                    "battlefield ash   m4      card=MOUNTAIN\n"
                                    "battlefield brine brute   card=RIDGE_BRUTE"
                                  : "hand        ash   bargain card=SCORCHBRAND_BARGAIN\n"
                                    "battlefield brine brute   card=RIDGE_BRUTE"));
        CObject* bargain = Get("bargain");
        ASSERT_EQ(bargain->CheckPlayable(ash, nullptr, false, false, false, nullptr, false), AVAILABILITY_AVAILABLE);
        const int32_t life = ash->GetLifeTotal();
        AnswerTargets(ash, {{Get("brute"), nullptr}});
        ASSERT_TRUE(bargain->Play(ash, false, false, false, nullptr));
        EXPECT_FALSE(Settle());
        CQueryMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr) << ash->GetLastDecisionRefusal();
        ASSERT_EQ(box->GetChoiceCount(), 2);
        EXPECT_EQ(box->GetChoices()[0].key, "PAY_MANA_COST");
        EXPECT_EQ(box->GetChoices()[0].enabled, c.manaEnabled);
        EXPECT_EQ(box->GetChoices()[1].key, "SCORCHBRAND_BARGAIN_PAY_LIFE");
        EXPECT_TRUE(box->GetChoices()[1].enabled);
        ASSERT_TRUE(box->AnswerMask(c.answer));
        EXPECT_TRUE(Settle());
        EXPECT_EQ(Get("brute")->GetZone(), ZONE_GRAVEYARD);
        EXPECT_EQ(ash->GetLifeTotal(), life + c.lifeChange);
        if (c.lands) {
            EXPECT_EQ(Tapped({"m1", "m2", "m3", "m4"}), c.tapped);
        }
    }
}

// Each question of a cast is shown with its title and body from the text table, and may be backed
// out of (a spell cast from the hand in the main phase).
TEST_F(AbilityActivationTest, EachQuestionOfACastHasItsTitleAndBodyFromTheTextTable)
{
    struct Case {
        const char* name;
        const char* card;
        const wchar_t* titleKey;
        const wchar_t* bodyKey; // null: no body
        int32_t kind;
    };
    const Case cases[] = {
        {"the alternate cost", "SCORCHBRAND_BARGAIN", L"CHOOSE_ALTERNATE_COST", L"CHOOSE_ALTERNATE_COST_INSTRUCTION", 9},
        {"the kicker", "EMBERLASH_VOLLEY", L"UI_KICKER_QUESTION_TITLE", nullptr, 7},
        {"the modes", "ASHEN_CROSSROADS", L"ASHEN_CROSSROADS_CHOOSE", nullptr, 9},
        {"X", "KINDLE_THE_PYRE", L"NUM_LANDS", L"OUT_OF_LANDS", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        qv_TextTable_AddText(table, c.titleKey, std::wstring(L"title of ") + c.titleKey);
        if (c.bodyKey) qv_TextTable_AddText(table, c.bodyKey, std::wstring(L"body of ") + c.bodyKey);
        ASSERT_TRUE(Board((std::string("hand        ash   spell card=") + c.card + "\n"
                                                                                   "battlefield ash   m1    card=MOUNTAIN\n"
                                                                                   "battlefield ash   m2    card=MOUNTAIN\n"
                                                                                   "battlefield ash   m3    card=MOUNTAIN\n"
                                                                                   "battlefield ash   m4    card=MOUNTAIN\n"
                                                                                   "battlefield brine brute card=RIDGE_BRUTE")
                              .c_str()));
        AnswerTargets(ash, {{Get("brute"), nullptr}});
        ASSERT_TRUE(Get("spell")->Play(ash, false, false, false, nullptr));
        EXPECT_FALSE(Settle());
        CQueryMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr) << ash->GetLastDecisionRefusal();
        EXPECT_EQ(box->GetMessageKind(), c.kind);
        EXPECT_EQ(box->GetLayout().title, std::wstring(L"title of ") + c.titleKey);
        EXPECT_EQ(box->GetLayout().body, c.bodyKey ? std::wstring(L"body of ") + c.bodyKey : std::wstring());
        EXPECT_EQ(box->GetSubject(), Get("spell"));
        EXPECT_TRUE(box->IsCancellable());
        for (const MessageBoxChoice& choice : box->GetChoices())
            EXPECT_FALSE(choice.text.empty()) << choice.key << " has no text";
    }
}

// Choose one: the chosen mode decides which actions run and whether a target is asked for.
TEST_F(AbilityActivationTest, AModalSpellDoesWhatItsChosenModeSays)
{
    struct Case {
        const char* name;
        uint32_t answer; // bit 0: the damage, bit 1: the life
        bool targets;
        int32_t lifeGained;
        bool sentryDies;
        const wchar_t* modeKey; // what the spell on the stack says was chosen
    };
    const Case cases[] = {
        {"damage", 1u << 0, true, 0, true, L"ASHEN_CROSSROADS_BURN"},
        {"life", 1u << 1, false, 4, false, L"ASHEN_CROSSROADS_MEND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Board("hand        ash   road   card=ASHEN_CROSSROADS\n"
                          "battlefield ash   m1     card=MOUNTAIN\n"
                          "battlefield ash   m2     card=MOUNTAIN\n"
                          "battlefield brine sentry card=GATEWATCH_SENTRY"));
        AnswerTargets(ash, {{Get("sentry"), nullptr}});
        const int32_t life = ash->GetLifeTotal();
        ASSERT_TRUE(Get("road")->Play(ash, false, false, false, nullptr));
        EXPECT_FALSE(Settle());
        CQueryMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->GetChoiceCount(), 2);
        EXPECT_EQ(box->GetChoices()[0].key, "ASHEN_CROSSROADS_BURN");
        std::vector<std::wstring> keys = {L"left over"};
        EXPECT_FALSE(Get("road")->GetChosenModes(&keys)) << "nothing is chosen before the answer";
        EXPECT_TRUE(keys.empty());
        ASSERT_TRUE(box->AnswerMask(c.answer));
        for (int32_t frame = 0; frame < 60 && (duel->GetStack().IsEmpty() || ash->HasDecisions()); ++frame) Work();
        ASSERT_FALSE(duel->GetStack().IsEmpty()) << ash->GetLastDecisionRefusal();
        EXPECT_TRUE(Get("road")->GetChosenModes(&keys));
        EXPECT_EQ(keys, std::vector<std::wstring>{c.modeKey}) << "the spell on the stack keeps its chosen mode";
        EXPECT_FALSE(Get("m1")->GetChosenModes(nullptr)) << "a card without modes has none chosen";
        EXPECT_TRUE(Settle());
        EXPECT_EQ(answerer.GetRemaining(), c.targets ? 0u : 1u) << "a target is asked for only by its mode";
        EXPECT_EQ(ash->GetLifeTotal(), life + c.lifeGained);
        EXPECT_EQ(Get("sentry")->GetZone(), c.sentryDies ? ZONE_GRAVEYARD : ZONE_BATTLEFIELD);
        EXPECT_EQ(Get("road")->GetZone(), ZONE_GRAVEYARD);
    }
}

// X is asked up to what the lands can pay after the rest of the cost, paid with the rest, and
// read by the resolution.
TEST_F(AbilityActivationTest, AnXSpellDealsTheXPaid)
{
    ASSERT_TRUE(Board("hand        ash   pyre  card=KINDLE_THE_PYRE\n"
                      "battlefield ash   m1    card=MOUNTAIN\n"
                      "battlefield ash   m2    card=MOUNTAIN\n"
                      "battlefield ash   m3    card=MOUNTAIN\n"
                      "battlefield ash   m4    card=MOUNTAIN\n"
                      "battlefield brine brute card=RIDGE_BRUTE"));
    AnswerTargets(ash, {{Get("brute"), nullptr}});
    ASSERT_TRUE(Get("pyre")->Play(ash, false, false, false, nullptr));
    EXPECT_FALSE(Settle());
    CQueryMessageBox* box = OpenBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetItems().size(), 1u);
    EXPECT_EQ(box->GetItems()[0].amount, 3) << "one mountain pays the red";
    ASSERT_TRUE(box->AnswerAmount(2));
    Work();
    EXPECT_EQ(Get("pyre")->GetPaymentRecord().paidX, 2);
    ASSERT_NE(Get("pyre")->GetDataChest(), nullptr);
    EXPECT_EQ(Get("pyre")->GetDataChest()->GetInt(CHEST_KEY_PAID_X), 2);

    // On the stack the spell costs its X as well: a computer's pick with two lands cannot afford
    // {X}{R} paid with X 2, though its printed cost is 1.
    duel_test::BoardBuilder lands(*duel);
    ASSERT_TRUE(lands.Build("battlefield brine i1 card=ISLAND\n"
                            "battlefield brine i2 card=ISLAND"));
    brine->SetKind(PLAYER_KIND_COMPUTER);
    const std::vector<CObject*> given{Get("pyre")};
    CDataChestRef picked = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    CQueryTarget* pick = duel->GetQueryPool().AcquireTargetQuery();
    TargetQueryRequest request;
    request.player = brine;
    request.given = &given;
    request.answer = picked.get();
    pick->ChooseTarget(*duel, request);
    ASSERT_TRUE(pick->IsAnswered());
    ASSERT_EQ(pick->GetCandidates().size(), 1u);
    EXPECT_FALSE(pick->GetCandidates()[0].affordable);
    duel->GetQueryPool().Release(pick);
    brine->SetKind(PLAYER_KIND_LOCAL_HUMAN);

    EXPECT_TRUE(Settle());
    EXPECT_EQ(Tapped({"m1", "m2", "m3", "m4"}), 3);
    EXPECT_EQ(Get("brute")->GetDamage(), 2);
    EXPECT_EQ(Get("brute")->GetZone(), ZONE_BATTLEFIELD);
}

// A land of two colours makes one mana a tap: the X offered is what the lands pay together, not
// the count of the colours they could make (which offered an X the payment then refused).
TEST_F(AbilityActivationTest, TheXOfferedIsWhatTheLandsPayWithLandsOfTwoColours)
{
    ASSERT_TRUE(Board("hand        ash   pyre  card=KINDLE_THE_PYRE\n"
                      "battlefield ash   g1    card=THORNFIELD_GLADE\n"
                      "battlefield ash   g2    card=THORNFIELD_GLADE\n"
                      "battlefield ash   m1    card=MOUNTAIN\n"
                      "battlefield brine brute card=RIDGE_BRUTE"));
    AnswerTargets(ash, {{Get("brute"), nullptr}});
    ASSERT_TRUE(Get("pyre")->Play(ash, false, false, false, nullptr));
    EXPECT_FALSE(Settle());
    CQueryMessageBox* box = OpenBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetItems().size(), 1u);
    EXPECT_EQ(box->GetItems()[0].amount, 2);
    ASSERT_TRUE(box->AnswerAmount(2));
    EXPECT_TRUE(Settle()) << ash->GetLastDecisionRefusal();
    EXPECT_EQ(Tapped({"g1", "g2", "m1"}), 3);
    EXPECT_EQ(Get("brute")->GetDamage(), 2);
}

// A computer's X comes from the amount its decision recorded for the question, kept within what
// the lands pay; with no recorded answer it pays the most rather than nothing.
TEST_F(AbilityActivationTest, AComputersXIsTheRecordedAmountElseTheMost)
{
    const struct {
        const char* name;
        int32_t recorded; // -1: none
        int32_t paid;
    } cases[] = {{"recorded", 2, 2}, {"beyond the lands", 7, 3}, {"none", -1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Board("hand        ash   pyre  card=KINDLE_THE_PYRE\n"
                          "battlefield ash   m1    card=MOUNTAIN\n"
                          "battlefield ash   m2    card=MOUNTAIN\n"
                          "battlefield ash   m3    card=MOUNTAIN\n"
                          "battlefield ash   m4    card=MOUNTAIN\n"
                          "battlefield brine brute card=RIDGE_BRUTE"));
        ash->SetKind(PLAYER_KIND_COMPUTER);
        AnswerTargets(ash, {{Get("brute"), nullptr}});
        ASSERT_TRUE(Get("pyre")->Play(ash, false, false, false, nullptr));
        // The decision asks X; the question waits in the computer's queue for its answer.
        ash->ProcessDecisions();
        const std::vector<CQueryBase*>& queued = ash->GetQuerySlots().GetQueuedQuestions();
        ASSERT_EQ(queued.size(), 1u);
        ASSERT_EQ(queued.front()->GetKind(), QUERY_MESSAGE_BOX);
        if (c.recorded >= 0) duel->GetChoices().push_back({queued.front()->GetQueuedReference(), {c.recorded}});
        Work();
        EXPECT_EQ(Get("pyre")->GetPaymentRecord().paidX, c.paid);
    }
}

// The kicker is offered, paid with the card's cost when taken, and the spell's IF and ELSE
// actions tell the two apart.
TEST_F(AbilityActivationTest, AKickedSpellTakesItsIfBranchAndAnUnkickedOneItsElse)
{
    struct Case {
        const char* name;
        uint32_t answer; // choice 0 declines, 1 pays
        int32_t tapped;
        bool bruteDies;
    };
    const Case cases[] = {{"declined", 1u << 0, 2, false}, {"kicked", 1u << 1, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(Board("hand        ash   volley card=EMBERLASH_VOLLEY\n"
                          "battlefield ash   m1     card=MOUNTAIN\n"
                          "battlefield ash   m2     card=MOUNTAIN\n"
                          "battlefield ash   m3     card=MOUNTAIN\n"
                          "battlefield ash   m4     card=MOUNTAIN\n"
                          "battlefield brine brute  card=RIDGE_BRUTE"));
        AnswerTargets(ash, {{Get("brute"), nullptr}});
        ASSERT_TRUE(Get("volley")->Play(ash, false, false, false, nullptr));
        EXPECT_FALSE(Settle());
        CQueryMessageBox* box = OpenBox();
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->GetChoiceCount(), 2);
        EXPECT_TRUE(box->GetChoices()[1].enabled) << "four mountains pay the kicker too";
        ASSERT_TRUE(box->AnswerMask(c.answer));
        EXPECT_TRUE(Settle());
        EXPECT_EQ(Tapped({"m1", "m2", "m3", "m4"}), c.tapped);
        EXPECT_EQ(Get("brute")->GetZone(), c.bruteDies ? ZONE_GRAVEYARD : ZONE_BATTLEFIELD);
        if (!c.bruteDies) {
            EXPECT_EQ(Get("brute")->GetDamage(), 2);
        }
    }
}

// Backing out while X is asked: the duel goes back to where it stood when the play started -
// the card in the hand, no stack entry, no land tapped, no undo record more, no open question.
TEST_F(AbilityActivationTest, CancellingACastRollsBackToWhereThePlayStarted)
{
    ASSERT_TRUE(Board("hand        ash   pyre  card=KINDLE_THE_PYRE\n"
                      "battlefield ash   m1    card=MOUNTAIN\n"
                      "battlefield ash   m2    card=MOUNTAIN\n"
                      "battlefield brine brute card=RIDGE_BRUTE"));
    CObject* pyre = Get("pyre");
    const int32_t position = duel->GetUndoBuffer().GetRecordCount();
    ASSERT_TRUE(pyre->Play(ash, false, false, false, nullptr));
    EXPECT_FALSE(Settle());
    ASSERT_NE(OpenBox(), nullptr);
    ASSERT_EQ(pyre->GetZone(), ZONE_STACK) << "the question comes after the card went to the stack";
    ASSERT_GT(duel->GetUndoBuffer().GetRecordCount(), position);
    ash->CancelFrontDecision();
    ash->RollBackFrontDecision();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), position);
    EXPECT_EQ(pyre->GetZone(), ZONE_HAND);
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_EQ(pyre->GetDataChest(), nullptr);
    EXPECT_FALSE(duel->GetQueryPool().HasPendingQueries());
    EXPECT_EQ(ash->GetQuerySlots().GetMessageBoxQuery(), nullptr);
    EXPECT_EQ(Tapped({"m1", "m2"}), 0);
    EXPECT_EQ(pyre->CheckPlayable(ash, nullptr, false, false, false, nullptr, false), AVAILABILITY_AVAILABLE);

    // The same through the decisions' own work: the idle pass that follows only notes that the
    // duel settled.
    ASSERT_TRUE(pyre->Play(ash, false, false, false, nullptr));
    EXPECT_FALSE(Settle());
    ash->CancelFrontDecision();
    Work();
    EXPECT_EQ(pyre->GetZone(), ZONE_HAND);
    EXPECT_EQ(duel_test::RecordKindsSince(*duel, position), std::vector<int32_t>({UNDO_ACTIONS_SETTLED}));
}

// An activation whose player backs out of the targets: the ability leaves the stack and its
// source stays untapped.
TEST_F(AbilityActivationTest, BackingOutOfTheTargetsOfAnActivationUndoesIt)
{
    ASSERT_TRUE(Board("battlefield ash   shaman card=SPARKWRIGHT_SHAMAN ready\n"
                      "battlefield brine bat    card=CARRION_BAT"));
    const int32_t position = duel->GetUndoBuffer().GetRecordCount();
    answerer.Cancel(ash);
    ASSERT_TRUE(AbilityOf("shaman", 0)->Activate(ash));
    Work();
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(answerer.GetRemaining(), 0u);
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_FALSE(Get("shaman")->IsTapped());
    EXPECT_EQ(duel_test::RecordKindsSince(*duel, position), std::vector<int32_t>({UNDO_ACTIONS_SETTLED}));
    EXPECT_EQ(Get("bat")->GetZone(), ZONE_BATTLEFIELD);
}

} // namespace
