// Candidate decisions: the scored-result list's caps, the ranking, the response rule, the
// generator on a crafted board (alike cards listed once, unplayable cards left out, the default
// pass first), the always-use filter, excluded decisions, collecting worker results and making a
// decision for another duel.
#include "ai/CandidateDecisions.h"

#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/Combat.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/Stack.h"
#include "rules/duel/TurnStructure.h"
#include "tests/ai/ComputerMainStepFixture.h"
#include "tests/rules/duel/BoardBuilder.h"
#include "tests/rules/duel/TestCard.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace {

using namespace VOR;

// Sets just the kind, the first score and the search state; secondScore, repeatCount and alwaysUse
// keep their defaults, so a test that depends on one of those sets it on the returned copy. States
// are passed as bare numbers in places, and the case names below pair 1 with new, 3 with evaluated
// and 5 with settled.
CAIDecision scored(int32_t kind, float score, int32_t state)
{
    CAIDecision decision;
    decision.kind = kind;
    decision.score = score;
    decision.searchState = state;
    return decision;
}

TEST(DecisionListTest, KeepsFiftyOneResultsAndRefusesOffersPastAThousand)
{
    AI::CDecisionList list;
    bool stop = false;
    // Offers the scores 0 to 50 in rising order, so the list is exactly full afterwards and the
    // worst kept score is 0. The cases below are built around that value.
    for (int32_t i = 0; i < AI::CDecisionList::KEPT_LIMIT; ++i) {
        CAIDecision* entry = list.OfferResult(static_cast<float>(i), 0.0f, stop);
        ASSERT_NE(entry, nullptr) << "result " << i << " is appended";
        // OfferResult hands back the entry for the caller to complete. Giving each one the same
        // state keeps the state from deciding their order when the list is sorted.
        entry->searchState = CAIDecision::STATE_EVALUATED;
        EXPECT_FALSE(stop);
    }
    EXPECT_EQ(list.Size(), 51u);
    struct Case {
        const char* name;
        float score;
        bool kept;
    };
    const Case cases[] = {
        {"no better than the worst kept", 0.0f, false},
        {"worse than every kept result", -5.0f, false},
        {"strictly better than the worst", 0.5f, true},
    };
    // The cases share one list and run in order. 0 only ties with the worst kept score and is
    // refused, -5 is refused, and 0.5 beats 0 and takes its place, leaving 0.5 and 1 to 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAIDecision* entry = list.OfferResult(c.score, 0.0f, stop);
        EXPECT_EQ(entry != nullptr, c.kept);
        if (entry) entry->searchState = CAIDecision::STATE_EVALUATED;
        EXPECT_EQ(list.Size(), 51u) << "the list never grows past 51";
    }
    // Sorting puts the best result first, so index 50, the last of 51, holds the worst one kept.
    list.Sort(false, 0.0f);
    EXPECT_EQ(list[50].score, 0.5f) << "the kept 0.5 took the worst place, and 0 is gone";
    while (!stop) list.OfferResult(-100.0f, 0.0f, stop);
    // Refused offers count as well, or the loop of -100 scores could never end. The 51 first
    // offers and the 3 cases make 54, so the loop adds 947 to reach 1001, the first count past the
    // limit.
    EXPECT_EQ(list.GetOffered(), AI::CDecisionList::OFFER_LIMIT + 1) << "refused once more than a thousand were offered";
    // A score of 1000 would beat every kept result, so this refusal can come only from the offer
    // limit and not from the comparison with the worst.
    EXPECT_EQ(list.OfferResult(1000.0f, 0.0f, stop), nullptr);
}

TEST(DecisionListTest, RankingFollowsTheOutcomeThenTheFixedOrder)
{
    // The bound that separates won and lost outcomes from the rest. The second scores below sit
    // close to it on both sides: 95 is past it, 89 falls short, and -95 is past it on the losing
    // side.
    const float w = 90.0f;
    struct Case {
        const char* name;
        CAIDecision a, b;
        bool passFirst;
        bool aFirst;
    };
    CAIDecision winning = scored(CAIDecision::PLAY_CARD, 100.0f, CAIDecision::STATE_SETTLED);
    winning.secondScore = 95.0f;
    CAIDecision high = scored(CAIDecision::PLAY_CARD, 80.0f, CAIDecision::STATE_SETTLED);
    high.secondScore = 89.0f;
    CAIDecision losing = scored(CAIDecision::PLAY_CARD, -100.0f, CAIDecision::STATE_SETTLED);
    losing.secondScore = -95.0f;
    // On its plain score of 10 this would rank ahead of the 8 it is compared with. It falls behind
    // only if its four repeats cost it more than 2 points.
    CAIDecision pumped = scored(CAIDecision::ACTIVATE_ABILITY, 10.0f, CAIDecision::STATE_EVALUATED);
    pumped.repeatCount = 4;
    // The last two rows cover the pass. With the switch on it goes ahead although it scores 1
    // against 50; with the switch off it goes ahead only because state and scores are equal and
    // the fixed order decides.
    const Case cases[] = {
        {"evaluated before new", scored(CAIDecision::PLAY_CARD, -5.0f, 3), scored(CAIDecision::PLAY_CARD, 50.0f, 1), false, true},
        {"larger first score while not both settled", scored(CAIDecision::PLAY_CARD, 5.0f, 3), scored(CAIDecision::PLAY_CARD, 4.0f, 5), false, true},
        {"winning beats a higher non-winning second score", winning, high, false, true},
        {"non-losing beats losing", scored(CAIDecision::PLAY_CARD, -10.0f, 5), losing, false, true},
        {"repeat count is taken off the scores", scored(CAIDecision::ACTIVATE_ABILITY, 8.0f, 3), pumped, false, true},
        {"pass first with the switch", scored(CAIDecision::PLAY_CARD, 50.0f, 3), scored(CAIDecision::PASS, 1.0f, 3), true, false},
        {"an equal outcome puts the pass first", scored(CAIDecision::PLAY_CARD, 0.0f, 1), scored(CAIDecision::PASS, 0.0f, 1), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AI::RanksBefore(c.a, c.b, c.passFirst, w), c.aFirst);
        // Asking the question both ways round catches a comparison that answers yes, or no, to
        // both. A sort needs one consistent answer for each of these pairs.
        EXPECT_EQ(AI::RanksBefore(c.b, c.a, c.passFirst, w), !c.aFirst) << "the order is strict";
    }
}

TEST(DecisionListTest, AlwaysUseExcludedAndHandOut)
{
    AI::CDecisionList list;
    list.Append(scored(CAIDecision::PASS, 0.0f, 1));
    CAIDecision always = scored(CAIDecision::PLAY_CARD, 0.0f, 1);
    always.alwaysUse = true;
    list.Append(always);
    list.Append(scored(CAIDecision::PLAY_CARD, 0.0f, 1));
    list.KeepAlwaysUse();
    ASSERT_EQ(list.Size(), 1u) << "an always-use candidate removes the others, the pass included";
    EXPECT_TRUE(list[0].alwaysUse);
    // The kept candidate was appended second, at index 1, so removing the others has to renumber
    // what stays.
    EXPECT_EQ(list[0].listIndex, 0);

    // No search context exists here, so the list's own address serves as a worker's identity. It
    // may be stored and compared but not read through, because no CSearchContext lives at that
    // address.
    auto* worker = reinterpret_cast<AI::CSearchContext*>(&list);
    // Handing out takes a decision in the requested state, moves it on to the next state (1 to 2
    // here) and records the worker, so the same decision cannot be given out twice.
    CAIDecision* handed = list.HandOut(1, worker);
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(handed->searchState, 2);
    EXPECT_EQ(handed->assignedWorker, worker);
    EXPECT_EQ(list.HandOut(1, worker), nullptr) << "nothing is left in state 1";
    // The returned pointer refers to the entry inside the list. Writing 3 through it plays the
    // part of a finished first search, and that is why the next call finds an entry in state 3.
    handed->searchState = 3;
    EXPECT_EQ(list.HandOut(3, worker)->searchState, 4) << "an evaluated decision goes to a deeper search";
}

// Adds a direct call to the generator on top of the main step fixture, which supplies the duel,
// the board and the players ash and brine. Tests lay out a board first and then generate, since
// each call works from the duel as it stands.
class CandidateGeneratorTest : public ai_test::ComputerMainStepFixture {
protected:
    // Mode 2 lets anything be considered, while mode 1 admits only cards that hold priority. The
    // default matches what ResponseMode returns for an empty stack.
    AI::CDecisionList Generate(int32_t mode = 2)
    {
        AI::CDecisionList list;
        AI::CandidateRequest request;
        request.duel = duel.get();
        // The request only points at the local list, so it must not be used after this method
        // returns. The filled list itself is returned by value.
        request.out = &list;
        request.team = ash->GetTeam();
        request.responseMode = mode;
        AI::GenerateCandidateDecisions(request);
        return list;
    }
};

TEST_F(CandidateGeneratorTest, ListsEachPlayableCardOnceAndLeavesOutWhatCannotBePlayed)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash  m1     card=MOUNTAIN
        hand        ash  bolt1  card=FLICKER_OF_CINDERS
        hand        ash  bolt2  card=FLICKER_OF_CINDERS
        hand        ash  land   card=MOUNTAIN
        hand        ash  drake  card=SMOKEWING_DRAKE
        hand        brine theirs card=FLICKER_OF_CINDERS
    )"));
    // The cards are shown to ash's team before generating. What a team has not seen is no
    // candidate, as the library test near the end checks by hiding a card again.
    for (CObject* card : ash->GetHand()) card->SetRevealedTo(ash->GetTeam(), true, true);
    const AI::CDecisionList list = Generate();
    // Counts candidates by board label. A label that was never matched is created with a count of
    // 0 when it is read below, so absent cards need no special handling.
    std::map<std::string, int> plays;
    for (const CAIDecision& decision : list.GetDecisions()) {
        // Not even a pass may appear here: the bare generator lists plays, and the pass is added
        // by CLevelContent::SetGeneral, which has its own test below.
        ASSERT_EQ(decision.kind, CAIDecision::PLAY_CARD);
        EXPECT_EQ(decision.decidingPlayer, ash);
        EXPECT_EQ(decision.searchState, CAIDecision::STATE_NEW);
        for (const char* label : {"bolt1", "bolt2", "land", "drake", "theirs"})
            if (decision.object == board->Get(label)) ++plays[label];
    }
    // Either of the two alike cards may stand for both, so the sum is checked and not one
    // particular label.
    EXPECT_EQ(plays["bolt1"] + plays["bolt2"], 1) << "two alike cards give one candidate";
    EXPECT_EQ(plays["land"], 1);
    EXPECT_EQ(plays["drake"], 0) << "one land cannot pay four mana";
    EXPECT_EQ(plays["theirs"], 0) << "the other team's hand is not searched";

    EXPECT_TRUE(Generate(1).Empty()) << "answering only with hold-priority cards: none of ours is";
}

TEST_F(CandidateGeneratorTest, AnEquipmentOnTheOnlyCreatureOfItsSideIsNotOfferedAMove)
{
    // The newt belongs to the other side. It is on the board to show that an opponent's creature
    // does not count as a new holder for the equipment.
    ASSERT_TRUE(board->Build(R"(
        battlefield ash  m1    card=MOUNTAIN
        battlefield ash  m2    card=MOUNTAIN
        battlefield ash  maul  card=IRONBOUND_MAUL
        battlefield ash  bear  types=creature power=2 toughness=2 ready
        battlefield brine newt types=creature power=1 toughness=1
    )"));
    board->Get("maul")->AttachTo(board->Get("bear"));
    // Generates afresh on every call, so the count follows changes made to the board between
    // calls. The whole condition is evaluated before the addition and contributes 0 or 1 for each
    // decision.
    auto moves = [&] {
        int n = 0;
        // The list gets a name so that it outlives the loop over its decisions. Looping directly
        // over a call on the temporary could leave the loop reading a destroyed list.
        const AI::CDecisionList list = Generate();
        for (const CAIDecision& decision : list.GetDecisions())
            n += decision.kind == CAIDecision::ACTIVATE_ABILITY && decision.object == board->Get("maul");
        return n;
    };
    EXPECT_EQ(moves(), 0) << "its only creature already holds it";
    // Build adds to the board already laid out, so the maul stays attached to the bear and the
    // giant is the only difference between the two counts.
    ASSERT_TRUE(board->Build("battlefield ash giant types=creature power=5 toughness=5 ready"));
    EXPECT_EQ(moves(), 1) << "a second creature may take it";
}

// A spell whose targeting is for allies only falls back on an opponent's creature while its side
// has none: an aura or a pump cast then helps the opponent, so it is offered only once a creature
// of its own side can take it.
TEST_F(CandidateGeneratorTest, AHelpForAlliesIsNotOfferedWhileOnlyAnOpponentCouldTakeIt)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   p1     card=PLAINS
        battlefield ash   p2     card=PLAINS
        battlefield ash   f1     card=FOREST
        hand        ash   mantle card=WARDENS_MANTLE
        hand        ash   surge  card=WILDGROWTH_SURGE
        battlefield brine newt   types=creature power=1 toughness=1
    )"));
    for (CObject* card : ash->GetHand()) card->SetRevealedTo(ash->GetTeam(), true, true);
    auto offered = [&](const char* label) {
        int n = 0;
        const AI::CDecisionList list = Generate();
        for (const CAIDecision& decision : list.GetDecisions())
            n += decision.kind == CAIDecision::PLAY_CARD && decision.object == board->Get(label);
        return n;
    };
    EXPECT_EQ(offered("mantle"), 0) << "only the opponent's creature could wear it";
    EXPECT_EQ(offered("surge"), 0) << "only the opponent's creature could be pumped";
    // The lands and the hand stay the same, so the new bear alone turns both counts from 0 to 1.
    // This also proves that the two cards could be paid for all along, and that the zeros above
    // came from the missing creature.
    ASSERT_TRUE(board->Build("battlefield ash bear types=creature power=2 toughness=2 ready"));
    EXPECT_EQ(offered("mantle"), 1) << "its own creature can wear it";
    EXPECT_EQ(offered("surge"), 1);
}

TEST_F(CandidateGeneratorTest, GeneralCandidatesStartWithThePassAndSettleAQuietPass)
{
    AI::CLevelContent content;
    AI::GeneralOptions options;
    options.restrictByKind = true;
    content.SetGeneral(*duel, *ash->GetTeam(), options);
    // Checked before the list is read, because the content holds a list only when it is of this
    // kind.
    ASSERT_EQ(content.GetKind(), AI::CLevelContent::DECISION_LIST);
    ASSERT_EQ(content.GetList().Size(), 1u) << "an empty hand and board leave only the pass";
    EXPECT_EQ(content.GetList()[0].kind, CAIDecision::PASS);
    EXPECT_EQ(content.GetList()[0].searchState, CAIDecision::STATE_SETTLED) << "a lone pass in a quiet duel is settled";

    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN"));
    board->Get("land")->SetRevealedTo(ash->GetTeam(), true, true);
    // Filling the same content again replaces its former list. Two entries are expected, the pass
    // and the land, and not the earlier pass with two more behind it.
    content.SetGeneral(*duel, *ash->GetTeam(), options);
    ASSERT_EQ(content.GetList().Size(), 2u);
    EXPECT_EQ(content.GetList()[0].kind, CAIDecision::PASS) << "the default decision comes first";
    EXPECT_EQ(content.GetList()[1].kind, CAIDecision::PLAY_CARD);
    int32_t lowest = 0, highest = 0;
    content.GetStatus(lowest, highest);
    // With a land to consider, the least advanced entry is new, so there is something left to
    // search. This is the contrast to the lone pass above, which was settled at once.
    EXPECT_EQ(lowest, CAIDecision::STATE_NEW);

    options.human = false;
    content.SetGeneral(*duel, *brine->GetTeam(), options);
    EXPECT_EQ(content.GetList()[0].searchState, CAIDecision::STATE_SETTLED)
        << "a team without a computer is not searched unless a hint is asked for";
    EXPECT_EQ(AI::ResponseMode(*duel, ash->GetTeam()), 2) << "an empty stack may be answered with anything";
}

TEST_F(CandidateGeneratorTest, ExcludedDecisionsAndTranslationToAnotherDuel)
{
    ASSERT_TRUE(board->Build("hand ash land card=MOUNTAIN\nhand ash bolt card=FLICKER_OF_CINDERS"));
    AI::CDecisionList list;
    for (const char* label : {"land", "bolt"}) {
        CAIDecision decision;
        decision.Reset(ash, duel.get(), CAIDecision::PLAY_CARD, 1);
        decision.object = board->Get(label);
        list.Append(decision);
    }
    // This pass names no object, so the tried objects cannot remove it. Only the mark on brine's
    // seat can.
    CAIDecision brines;
    brines.Reset(brine, duel.get(), CAIDecision::PASS, 1);
    list.Append(brines);
    AI::ExcludedDecisions excluded;
    // Objects are excluded by id and not by pointer.
    excluded.triedObjects.push_back(board->Get("land")->GetId());
    // A mark of 2 on a seat means that player is done, and it removes the decisions that player
    // would make.
    excluded.playerMarks[brine->GetSeatIndex()] = 2;
    // The return value is the number removed: the land by its id and brine's pass by the seat
    // mark. Ash's bolt matches neither rule and stays.
    EXPECT_EQ(list.RemoveExcluded(excluded), 2);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].object, board->Get("bolt"));

    // A duel whose objects carry the same ids: the decision names its objects and players.
    std::unique_ptr<CDuel> other = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(other, nullptr);
    CAIDecision made;
    // The return value tells whether everything the decision names was found in the other duel.
    // The duel and the deciding player are set in either case, so they are checked before the
    // branch.
    const bool complete = AI::TranslateDecision(list[0], *other, made);
    EXPECT_EQ(made.duel, other.get());
    // Players are matched by seat, so ash becomes the player in the same seat of the other duel.
    EXPECT_EQ(made.decidingPlayer, other->GetSeat(0));
    // The other duel is built without this board, so it may or may not have an object with the
    // bolt's id. Both results are accepted, as long as the translated decision never points back
    // into the first duel.
    if (complete) {
        ASSERT_NE(made.object, nullptr);
        EXPECT_EQ(made.object->GetId(), list[0].object->GetId());
        EXPECT_EQ(made.object->GetDuel(), other.get());
    } else {
        EXPECT_EQ(made.object, nullptr) << "a missing object is reported, not kept from the other duel";
    }
}

// The choice entries of a decision that may answer the stack exclude it when they name an object
// already tried or are answered by a seat that is done; other decisions are judged by their own
// object and player only.
TEST_F(CandidateGeneratorTest, ChoiceEntriesExcludeOnlyDecisionsThatMayAnswerTheStack)
{
    ASSERT_TRUE(board->Build("hand ash bolt card=FLICKER_OF_CINDERS\nbattlefield ash m1 card=MOUNTAIN"));
    // Question fields are signed while object ids are unsigned, so the id is converted here for
    // the choice entry and converted back for the list of tried objects.
    const int32_t tried = static_cast<int32_t>(board->Get("m1")->GetId());
    struct Case {
        const char* name;
        bool flagged;
        int32_t object; // the entry's question object
        int32_t seat;   // the seat that answers it
        bool removed;
    };
    // The first two rows each break a single rule, so each is shown to be enough by itself. The
    // last row breaks both and still stays, because its flag is off. An object of 0 names nothing.
    const Case cases[] = {
        {"names a tried object", true, tried, ash->GetSeatIndex(), true},
        {"answered by a done seat", true, 0, brine->GetSeatIndex(), true},
        {"names nothing excluded", true, 0, ash->GetSeatIndex(), false},
        {"not flagged: the entries do not count", false, tried, brine->GetSeatIndex(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AI::CDecisionList list;
        CAIDecision decision;
        decision.Reset(ash, duel.get(), CAIDecision::PLAY_CARD, 1);
        // The bolt is not among the tried objects and ash's seat is not marked, so the decision
        // passes the ordinary checks and any removal must come from its choice entry.
        decision.object = board->Get("bolt");
        decision.stackTarget[1] = c.flagged;
        VOR::ChoiceEntry entry;
        entry.question[VOR::QUESTION_OBJECT] = c.object;
        entry.question[VOR::QUESTION_SEAT] = c.seat;
        decision.choices.push_back(entry);
        list.Append(decision);
        AI::ExcludedDecisions excluded;
        excluded.triedObjects.push_back(static_cast<uint32_t>(tried));
        excluded.playerMarks[brine->GetSeatIndex()] = 2;
        EXPECT_EQ(list.RemoveExcluded(excluded), c.removed ? 1 : 0);
    }
}

// A worker side that has finished for one worker with two decisions, and not for another.
class FakeWorkers : public AI::IWorkerResults {
public:
    const AI::CDecisionList* FinishedResults(const AI::CSearchContext* worker) const override
    {
        // Null means there is nothing to take from this worker, either because it is still
        // searching or because its results were already collected. Otherwise the caller gets a
        // pointer to this object's own list and does not own it.
        return worker == finished && !collected ? &results : nullptr;
    }
    void MarkCollected(const AI::CSearchContext*) override { collected = true; }
    const AI::CSearchContext* finished = nullptr;
    bool collected = false;
    AI::CDecisionList results;
};

TEST_F(CandidateGeneratorTest, CollectsFinishedWorkersResultsInPlace)
{
    FakeWorkers workers;
    // Two separate addresses are all that is needed to tell two workers apart. The integers are
    // never read.
    int tokenA = 0, tokenB = 0;
    workers.finished = reinterpret_cast<AI::CSearchContext*>(&tokenA);
    for (float score : {3.0f, 7.0f}) {
        CAIDecision result;
        result.Reset(ash, duel.get(), CAIDecision::PASS, 0);
        result.score = score;
        workers.results.Append(result);
    }
    AI::CDecisionList list;
    // The decision of the unfinished worker goes in first, so the finished one is replaced at
    // index 1. This shows that results are put where their decision stood and that entries before
    // it are left alone.
    for (int* token : {&tokenB, &tokenA}) {
        CAIDecision decision;
        decision.Reset(ash, duel.get(), CAIDecision::PASS, 2);
        decision.assignedWorker = reinterpret_cast<AI::CSearchContext*>(token);
        list.Append(decision);
    }
    EXPECT_TRUE(list.CollectWorkerResults(workers, *duel));
    ASSERT_EQ(list.Size(), 3u) << "two results take the place of the one decision";
    EXPECT_EQ(list[0].assignedWorker, reinterpret_cast<AI::CSearchContext*>(&tokenB)) << "a searching worker keeps its decision";
    EXPECT_EQ(list[1].score, 3.0f);
    EXPECT_EQ(list[2].score, 7.0f);
    EXPECT_EQ(list[1].searchState, CAIDecision::STATE_EVALUATED) << "a first-level result is evaluated";
    // The second result lands at index 2, so the indexes have to be brought up to date after one
    // entry becomes two.
    EXPECT_EQ(list[2].listIndex, 2);
    EXPECT_TRUE(workers.collected);
    // The first call marked the results as collected, so the fake now returns null and the list
    // reports no change. Without that mark the same results could be taken again.
    EXPECT_FALSE(list.CollectWorkerResults(workers, *duel)) << "nothing more to collect";
}

// An instant of our own whose one target is looked for in the given zone.
std::string snareCard(const char* name, const char* zone, int32_t id)
{
    // Each raw string ends at the first parenthesis followed by a quote, so the pieces break in
    // the middle of an attribute or a call. With ZONE_STACK the script reads
    // f:SetZone(ZONE_STACK), its closing parenthesis coming from the start of the next piece. The
    // XML declaration must be the very first text, so nothing may be put before it.
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text=")") +
           name + R"("/><CARDNAME text=")" + name + R"("/><TITLE/><ORRERYID value=")" +
           std::to_string(id) + R"("/>
  <CASTING_COST cost="{R}"/><TYPE metaname="Instant"/>
  <SPELL_ABILITY>
    <TARGET_DEFINITION id="0"><![CDATA[
      local f = EffectSource():GetFilter()
      f:Clear()
      f:SetFilterType(FILTER_TYPE_OBJECTS)
      f:SetZone()" +
           zone + R"()
    ]]></TARGET_DEFINITION>
    <TARGET definition="0" compartment="0" count="1"/>
  </SPELL_ABILITY>
</Card_V2>)";
}

// Adds two instants that differ only in name, id and the zone their target is looked for in, so
// any difference between their candidates comes from that zone.
class StackTargetGeneratorTest : public CandidateGeneratorTest {
protected:
    void SetUp() override
    {
        CandidateGeneratorTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before going on with a fixture that is half built.
        if (HasFatalFailure()) return;
        // The cards are loaded before any test body runs, because the board layouts refer to them
        // by name.
        for (const auto& [name, zone, id] : {std::tuple{"TEST_STACK_SNARE", "ZONE_STACK", 9151},
                                             std::tuple{"TEST_ANYWHERE_SNARE", "ZONE_ANY", 9152}})
            ASSERT_NE(duel_test::LoadTestCard(name, snareCard(name, zone, id)), nullptr) << name;
    }
    // Returns the first decision about the labelled object, or null. The pointer leads into the
    // list passed in, so a caller that reads the decision must keep that list alive.
    const CAIDecision* Find(const AI::CDecisionList& list, const char* label)
    {
        for (const CAIDecision& decision : list.GetDecisions())
            if (decision.object == board->Get(label)) return &decision;
        return nullptr;
    }
};

TEST_F(StackTargetGeneratorTest, CandidatesCarryTheStackTargetFlagsOfTheirTargets)
{
    ASSERT_TRUE(board->Build(R"(
        battlefield ash   m1     card=MOUNTAIN
        battlefield ash   m2     card=MOUNTAIN
        battlefield ash   m3     card=MOUNTAIN
        battlefield ash   shaman card=SPARKWRIGHT_SHAMAN ready
        battlefield brine sentry card=GATEWATCH_SENTRY
        hand        ash   snare  card=TEST_STACK_SNARE
        hand        ash   any    card=TEST_ANYWHERE_SNARE
        hand        ash   bolt   card=FLICKER_OF_CINDERS
        hand        brine theirs card=FLICKER_OF_CINDERS
    )"));
    for (CObject* card : ash->GetHand()) card->SetRevealedTo(ash->GetTeam(), true, true);
    struct Case {
        const char* label;
        bool listed;
        bool first, second;
    };
    const Case empty[] = {
        {"snare", false, false, false}, // nothing on the stack to aim at
        {"any", true, false, false},
        {"bolt", true, false, false},
        {"shaman", true, false, false},
    };
    // With a spell to answer, the first flag marks a candidate that can aim at the stack and the
    // second one that can aim elsewhere. The stack snare sets only the first, the bolt only the
    // second, and the snare for any zone sets both.
    const Case answering[] = {
        {"snare", true, true, false},
        {"any", true, true, true},
        {"bolt", true, false, true},
        {"shaman", true, false, true}, // its activated ability's target
    };
    // The empty stack must come first, since the spell pushed for the second table stays there.
    // Both tables need the same number of rows: their addresses share one braced list, which
    // compiles only if the array types are equal.
    for (const auto* table : {&empty, &answering}) {
        SCOPED_TRACE(table == &empty ? "an empty stack" : "a spell of the other team on the stack");
        if (table == &answering) {
            CObject* theirs = board->Get("theirs");
            // Moving the card to the stack zone and pushing its spell entry are two separate
            // steps, and the card is moved first.
            theirs->MoveToZone(ZONE_STACK, brine, 0, 0, false);
            ASSERT_TRUE(duel->GetStack().PushSpell(0, theirs, CStack::POSITION_TOP));
        }
        const AI::CDecisionList list = Generate();
        for (const Case& c : *table) {
            SCOPED_TRACE(c.label);
            const CAIDecision* decision = Find(list, c.label);
            ASSERT_EQ(decision != nullptr, c.listed);
            // An absent candidate that was expected to be absent has no flags to compare.
            if (!decision) continue;
            EXPECT_EQ(decision->stackTarget[0], c.first);
            EXPECT_EQ(decision->stackTarget[1], c.second);
        }
    }
}

TEST_F(StackTargetGeneratorTest, TheTopOfTheLibraryIsOfferedToAPlayerWhoMayPlayIt)
{
    ASSERT_TRUE(board->Build("library ash top card=MOUNTAIN"));
    CObject* top = board->Get("top");
    // Position 0 is the front of the library, which counts as its top. The assertion below
    // confirms this before the test relies on it.
    top->PutInLibrary(nullptr, 0);
    ASSERT_EQ(ash->GetLibrary().front(), top);
    top->SetRevealedTo(ash->GetTeam(), true, true);
    // The card is already revealed at this point, so only the missing permission can keep it out.
    EXPECT_EQ(Find(Generate(), "top"), nullptr) << "the library is not played from";
    ash->GetCharacteristics().SetBool(PLAYER_PLAYS_TOP_CARD, true);
    // Kept in a named list because the decision found in it is read below. The calls that only
    // compare with null can use a temporary.
    const AI::CDecisionList list = Generate();
    const CAIDecision* play = Find(list, "top");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->kind, CAIDecision::PLAY_CARD);
    EXPECT_EQ(play->decidingPlayer, ash);
    // The permission stays on and only the card is hidden again, which shows that both conditions
    // are needed: the player may play the top card, and the team has seen it.
    top->SetRevealedTo(ash->GetTeam(), false, true);
    EXPECT_EQ(Find(Generate(), "top"), nullptr) << "a top card the team has not seen";
}

TEST_F(CandidateGeneratorTest, ASpecialActionUnderwayKeepsTheDuelFromBeingQuiet)
{
    // Makes sure the duel is quiet to begin with; otherwise the check inside the scope would prove
    // nothing.
    ASSERT_TRUE(AI::IsDuelQuiet(*duel));
    {
        // The special action lasts as long as this object. The inner braces end it, so the last
        // check sees the duel after its destructor has run.
        const CDuel::SpecialActionScope special(*duel);
        EXPECT_FALSE(AI::IsDuelQuiet(*duel));
    }
    EXPECT_TRUE(AI::IsDuelQuiet(*duel));
}

} // namespace
