// Object state on a headless board: tapping, untapping and holds with their events, sounds, the
// tapped-permanents score and the roll-back of each; summoning sickness; reveal masks and
// requests; control changes; attaching and nailing; the counter-type scores.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

// A presentation that counts the reveals and played-card records it is handed.
class RevealPresentation : public CHeadlessPresentation {
public:
    void QueueRevealedCard(CObject*) override { ++queued; }
    void RecordPlayedCard(CObject*, const CPlayer*, int32_t) override { ++played; }
    int queued = 0;
    int played = 0;
};

class ObjectStateTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The services are filled in before Build, because the duel is created from them.
        services.presentation = &presentation;
        services.shell = &sounds;
        sounds.SetGeneralConfig(config.get());
        services.events = &events;
        // Brine plays from another machine, so Brine's team has no local human.
        duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
        // A failed ASSERT returns from SetUp at once, which keeps the next line from dereferencing
        // a null duel.
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(R"(
            battlefield ash   bear   types=creature power=2 toughness=2
            battlefield brine drake  types=creature power=3 toughness=1
            battlefield ash   ward   types=enchantment subtypes=2000
            battlefield ash   charm  types=enchantment subtypes=2000
            battlefield ash   blade  types=artifact subtypes=1
            battlefield brine plank  types=artifact subtypes=none
            hand        ash   spell  types=sorcery
            hand        brine scroll types=sorcery
        )"));
        bear = board->Get("bear");
        ash = board->Seat("ash");
        // Setting up the board may already have fired events and played sounds. Both lists are
        // emptied so that a test sees only what it causes itself.
        events.Clear();
        sounds.sounds.clear();
    }
    void TearDown() override
    {
        // The board builder was made from a reference to the duel, so it goes first.
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    // The record count serves as a mark: a test notes it before a change and later hands it to
    // RollBackTo to undo whatever was logged after it.
    int32_t Position() { return duel->GetUndoBuffer().GetRecordCount(); }

    RevealPresentation presentation;
    duel_test::SoundShell sounds;
    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
    CObject* bear = nullptr;
    CPlayer* ash = nullptr;
};

// Each row forces a starting state, runs one operation with or without a refusing listener, and
// checks flags, events and sounds. Rolling back to the mark must then give the starting state
// again.
TEST_F(ObjectStateTest, TapUntapAndHoldFireTheirEventsAndRollBack)
{
    enum Op { TAP,
              UNTAP,
              HOLD,
              TAP_AND_HOLD,
              SET_TAPPED };
    struct Case {
        const char* name;
        bool tapped, held; // the state before
        Op op;
        bool refuse; // a listener answers the consider event
        bool expectTapped, expectHeld;
        int32_t expectEvent; // the event fired, -1 for none
        int32_t expectSound; // the sound played, -1 for none
        bool expectUntapResult;
    };
    // Tapping and holding are separate flags. A refused TapAndHold still sets the hold, Untap
    // leaves a hold in place, and SetTapped turns the flag on without the event or the sound that
    // Tap gives.
    const Case cases[] = {
        {"tap", false, false, TAP, false, true, false, EVENT_BECAME_TAPPED, 3, true},
        {"tap a tapped object", true, false, TAP, false, true, false, -1, -1, true},
        {"tap refused", false, false, TAP, true, false, false, -1, -1, true},
        {"untap", true, false, UNTAP, false, false, false, EVENT_BECAME_UNTAPPED, 2, true},
        {"untap an untapped object", false, false, UNTAP, false, false, false, -1, -1, true},
        {"untap refused", true, false, UNTAP, true, true, false, -1, -1, false},
        {"untap ignores the hold", true, true, UNTAP, false, false, true, EVENT_BECAME_UNTAPPED, 2, true},
        {"hold", false, false, HOLD, false, false, true, -1, -1, true},
        {"tap and hold", false, false, TAP_AND_HOLD, false, true, true, EVENT_BECAME_TAPPED, 3, true},
        {"tap refused still holds", false, false, TAP_AND_HOLD, true, false, true, -1, -1, true},
        {"enters tapped", false, false, SET_TAPPED, false, true, false, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bear->SetStatus(STATUS_TAPPED, c.tapped);
        bear->SetStatus(STATUS_HELD, c.held);
        // The mark is taken after the two SetStatus calls, so the roll-back ends at this row's
        // starting state and not at that of the row before.
        const int32_t start = Position();
        events.Clear();
        sounds.sounds.clear();
        // The listener refuses just one event kind, the one the operation would fire. TAP_AND_HOLD
        // is refused through the tapped event, and -1 refuses nothing.
        events.overrideKind = c.refuse ? (c.op == UNTAP ? EVENT_BECAME_UNTAPPED : EVENT_BECAME_TAPPED) : -1;
        // Only Untap returns a result. For the other operations this stays true, which is why
        // their rows expect true in the last column.
        bool result = true;
        switch (c.op) {
        case TAP: bear->Tap(); break;
        case UNTAP: result = bear->Untap(); break;
        case HOLD: bear->Hold(); break;
        case TAP_AND_HOLD: bear->TapAndHold(); break;
        case SET_TAPPED: bear->SetTapped(true); break;
        }
        events.overrideKind = -1;
        EXPECT_EQ(result, c.expectUntapResult);
        EXPECT_EQ(bear->IsTapped(), c.expectTapped);
        EXPECT_EQ(bear->GetStatus(STATUS_HELD), c.expectHeld);
        // The whole list is compared, so a second or unexpected event fails too. A refused event
        // does not appear in the list.
        EXPECT_EQ(events.fired, c.expectEvent < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.expectEvent});
        EXPECT_EQ(sounds.sounds, c.expectSound < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.expectSound});
        // A row that changes nothing may leave no records, and the loop then checks nothing. Any
        // record that is written has to be a flag record.
        for (int32_t kind : duel_test::RecordKindsSince(*duel, start)) EXPECT_EQ(kind, UNDO_OBJECT_FLAG);
        duel->GetUndoBuffer().RollBackTo(start);
        EXPECT_EQ(bear->IsTapped(), c.tapped);
        EXPECT_EQ(bear->GetStatus(STATUS_HELD), c.held);
    }
}

// The score only grows during play: tapping adds 0.5, untapping 0 and holding another 0.5, giving
// 1.0. Only the roll-back lowers it.
TEST_F(ObjectStateTest, TappingAddsTheTapWeightAndRollingBackTakesItOff)
{
    duel->SetTapWeight(0.5f);
    const int32_t start = Position();
    bear->Tap();
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 0.5f);
    bear->Untap();
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 0.5f); // untapping adds nothing
    bear->Hold();
    // The hold adds the weight although the bear is untapped at this point.
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 1.0f);
    // One roll-back across three operations has to take off both additions and clear both flags,
    // so the score goes from 1.0 straight to 0.
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_FLOAT_EQ(ash->GetTappedPermanentsScore(), 0.0f);
    EXPECT_FALSE(bear->IsTapped());
    EXPECT_FALSE(bear->GetStatus(STATUS_HELD));
}

TEST_F(ObjectStateTest, SummoningSicknessIsLoggedAndRollsBack)
{
    EXPECT_TRUE(bear->IsSummoningSick()); // an arrival makes it sick
    const int32_t start = Position();
    // Clearing works on the whole side and not just on creatures: bear, ward, charm and blade each
    // log one record, while the spell in hand logs none.
    ash->ClearSummoningSickness();
    EXPECT_FALSE(bear->IsSummoningSick());
    EXPECT_TRUE(board->Get("drake")->IsSummoningSick()); // another player's creature stays sick
    const std::vector<int32_t> kinds = duel_test::RecordKindsSince(*duel, start);
    EXPECT_EQ(kinds.size(), 4u); // Ash's four permanents
    for (int32_t kind : kinds) EXPECT_EQ(kind, UNDO_SUMMONING_SICKNESS);
    // A second mark after the clearing lets the roll-back go in two stages: first to the state
    // where the bear is no longer sick, then to the one where it still is.
    const int32_t cleared = Position();
    bear->MarkSummoningSick();
    bear->MarkSummoningSick(); // already sick: nothing more
    // Two calls, one record: marking an object that is already sick must not log, or the count
    // would be two higher here.
    EXPECT_EQ(Position(), cleared + 1);
    duel->GetUndoBuffer().RollBackTo(cleared);
    EXPECT_FALSE(bear->IsSummoningSick());
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_TRUE(bear->IsSummoningSick());
}

// The mask has one bit per team. A change is logged unless it is quiet or leaves the mask as it
// was, and only a logged change can be rolled back.
TEST_F(ObjectStateTest, RevealMasksAreLoggedAndRollBack)
{
    CTeam* ashTeam = ash->GetTeam();
    CTeam* brineTeam = board->Seat("brine")->GetTeam();
    CObject* spell = board->Get("spell");
    struct Case {
        const char* name;
        CTeam* team; // null: every team
        bool on, quiet;
        uint16_t before, expectMask;
        bool expectRecord;
    };
    // The bit position is the team's index, so index 0 gives 0x0001 and index 1 gives 0x0002.
    const uint16_t ashBit = static_cast<uint16_t>(1u << ashTeam->GetIndex());
    const uint16_t brineBit = static_cast<uint16_t>(1u << brineTeam->GetIndex());
    // The casts are needed because | and & on uint16_t yield int, and braces refuse to narrow that
    // back. Hiding from a team clears just its bit: with index 0, 0xFFFF becomes 0xFFFE. A null
    // team sets or clears all sixteen bits.
    const Case cases[] = {
        {"one team", ashTeam, true, false, 0, ashBit, true},
        {"a second team", brineTeam, true, false, ashBit, static_cast<uint16_t>(ashBit | brineBit), true},
        {"hidden from one team", ashTeam, false, false, 0xFFFF, static_cast<uint16_t>(0xFFFF & ~ashBit), true},
        {"every team", nullptr, true, false, 0, 0xFFFF, true},
        {"no team", nullptr, false, false, 0x0003, 0, true},
        {"unchanged", ashTeam, true, false, ashBit, ashBit, false},
        {"quiet", brineTeam, true, true, 0, brineBit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The starting mask is set before the mark is taken, so this call adds nothing to the
        // records checked below.
        spell->SetVisibility(c.before);
        const int32_t start = Position();
        spell->SetRevealedTo(c.team, c.on, c.quiet);
        EXPECT_EQ(spell->GetVisibility(), c.expectMask);
        // With a null team the question becomes whether the object is revealed to anyone, which
        // holds for any mask other than 0.
        EXPECT_EQ(spell->IsRevealedTo(nullptr), c.expectMask != 0);
        EXPECT_EQ(spell->IsRevealedTo(ashTeam), (c.expectMask & ashBit) != 0);
        EXPECT_EQ(duel_test::RecordKindsSince(*duel, start),
                  c.expectRecord ? std::vector<int32_t>{UNDO_REVEAL_MASK} : std::vector<int32_t>{});
        duel->GetUndoBuffer().RollBackTo(start);
        // The quiet row logs nothing, so its mask stays at brineBit after the roll-back and cannot
        // be compared with the value before.
        if (c.expectRecord) {
            EXPECT_EQ(spell->GetVisibility(), c.before);
        }
    }
}

// Two things can ask for a reveal request: an owner who is not a local human, or a move from
// library to library, which needs one even for a local human. The played-card record goes with the
// request, and the queued card appears unless the call is quiet.
TEST_F(ObjectStateTest, RevealRequestsGoToTeamsWithoutALocalHuman)
{
    struct Case {
        const char* name;
        const char* label;
        int32_t fromZone, toZone; // -1: the plain Reveal
        bool quiet;
        bool expectRequest;
        int expectQueued, expectPlayed;
    };
    const Case cases[] = {
        {"a local human's draw", "spell", ZONE_LIBRARY, ZONE_HAND, false, false, 1, 0},
        {"a local human's library to library", "spell", ZONE_LIBRARY, ZONE_LIBRARY, false, true, 1, 1},
        {"a remote player's draw", "scroll", ZONE_LIBRARY, ZONE_HAND, false, true, 1, 1},
        {"quiet", "scroll", ZONE_LIBRARY, ZONE_HAND, true, true, 0, 1},
        {"a local human's reveal", "spell", -1, -1, false, false, 1, 0},
        {"a remote player's reveal", "scroll", -1, -1, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* object = board->Get(c.label);
        // No roll-back happens between rows, so the mask, the pending request and both counters
        // are reset by hand. A request left over from the previous row would otherwise be taken
        // for this one's.
        object->SetVisibility(uint16_t{0});
        object->ClearRevealRequest();
        presentation.queued = presentation.played = 0;
        if (c.fromZone < 0) object->Reveal();
        else object->SetVisibility(c.fromZone, c.toZone, c.quiet);
        // This holds in every row: neither quiet nor the absence of a request keeps the object
        // from becoming visible to all.
        EXPECT_EQ(object->GetVisibility(), CObject::VISIBLE_TO_ALL);
        EXPECT_EQ(object->GetRevealRequest().pending, c.expectRequest);
        // The plain Reveal is given no zones, so only the rows that pass a pair have something to
        // compare.
        if (c.expectRequest && c.fromZone >= 0) {
            EXPECT_EQ(object->GetRevealRequest().fromZone, c.fromZone);
            EXPECT_EQ(object->GetRevealRequest().toZone, c.toZone);
        }
        EXPECT_EQ(presentation.queued, c.expectQueued);
        EXPECT_EQ(presentation.played, c.expectPlayed);
    }
}

TEST_F(ObjectStateTest, FaceDownObjectsAreVisibleToTheirTeam)
{
    CPlayer* brine = board->Seat("brine");
    bear->SetStatus(STATUS_FACE_DOWN, true);
    EXPECT_TRUE(bear->IsVisibleTo(ash));
    EXPECT_FALSE(bear->IsVisibleTo(brine));
    // A null viewer stands for no particular player, and even a face-down object counts as visible
    // to it.
    EXPECT_TRUE(bear->IsVisibleTo(nullptr));
    // The permission is stored by player index on the object's characteristics and lets Brine see
    // the bear while it is still face down.
    bear->GetCharacteristics().AddMayLookAt(brine->GetPlayerIndex());
    EXPECT_TRUE(bear->IsVisibleTo(brine));
    EXPECT_TRUE(board->Get("drake")->IsVisibleTo(ash)); // face up
}

TEST_F(ObjectStateTest, ControlChangesThroughTheCharacteristicsAndTheBaseController)
{
    CPlayer* brine = board->Seat("brine");
    const int32_t start = Position();
    // While this kind is set, the listener refuses the change and the bear stays with Ash. Setting
    // -1 below lets the same call succeed.
    events.overrideKind = EVENT_CONTROLLER_CHANGED;
    bear->ChangeController(brine);
    EXPECT_EQ(bear->GetController(), ash); // a listener kept it
    events.overrideKind = -1;
    bear->ChangeController(brine);
    EXPECT_EQ(bear->GetController(), brine);
    board->Get("spell")->ChangeController(brine);
    EXPECT_EQ(board->Get("spell")->GetController(), ash); // not in a zone that changes control

    CObject* drake = board->Get("drake");
    // Setting the base controller moves current control along with it, so both answers change from
    // Brine to Ash.
    drake->SetBaseController(ash);
    EXPECT_EQ(drake->GetBaseControllerPlayer(), ash);
    EXPECT_EQ(drake->GetController(), ash);
    drake->ResetCharacteristics(); // the base controller outlives the characteristics
    EXPECT_EQ(drake->GetController(), ash);
    // A null player is ignored here: the base controller stays Ash and is not cleared.
    drake->SetBaseController(nullptr);
    EXPECT_EQ(drake->GetBaseControllerPlayer(), ash);
    EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_BASE_CONTROLLER) > 0, true);
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_EQ(drake->GetBaseControllerPlayer(), brine);
}

// Each row may start with a silent attachment, then makes one logged change of parent. Both
// directions of the link are checked after the change and again after the roll-back.
TEST_F(ObjectStateTest, AttachingAndNailingFireTheirEventsAndRollBack)
{
    enum Parent { NONE,
                  BEAR,
                  DRAKE,
                  ASH };
    struct Case {
        const char* name;
        const char* child;
        Parent first;        // attached (kind 1) before the case, silently
        Parent parent;       // the new parent
        int32_t kind;        // 1 attach, 2 nail
        int32_t refuse;      // the consider event a listener answers, -1 none
        Parent expectParent; // where the child ends
        std::vector<int32_t> expectFired;
    };
    // A move is a detach followed by an attach, each with its own event. If the attach is refused,
    // the detach has already happened and the blade ends with no parent. If the detach itself is
    // refused, nothing changes. Nailing fires neither event.
    const Case cases[] = {
        {"aura onto a creature", "ward", NONE, BEAR, 1, -1, BEAR, {EVENT_AURA_ATTACHED}},
        {"equipment onto a creature", "blade", NONE, BEAR, 1, -1, BEAR, {EVENT_EQUIPMENT_ATTACHED}},
        {"equipment moved on", "blade", BEAR, DRAKE, 1, -1, DRAKE, {EVENT_UNATTACHED_FROM_CREATURE, EVENT_EQUIPMENT_ATTACHED}},
        {"equipment refused leaves no parent", "blade", BEAR, DRAKE, 1, EVENT_EQUIPMENT_ATTACHED, NONE, {EVENT_UNATTACHED_FROM_CREATURE}},
        {"detaching refused", "blade", BEAR, NONE, 0, EVENT_UNATTACHED_FROM_CREATURE, BEAR, {}},
        {"detached", "ward", BEAR, NONE, 0, -1, NONE, {EVENT_UNATTACHED_FROM_CREATURE}},
        {"aura onto a player", "ward", NONE, ASH, 1, -1, ASH, {EVENT_AURA_ATTACHED}},
        {"nailed", "plank", NONE, BEAR, 2, -1, BEAR, {}},
        {"the same parent again", "ward", BEAR, BEAR, 1, -1, BEAR, {}},
    };
    CObject* drake = board->Get("drake");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* child = board->Get(c.child);
        // ASH and NONE both give null here, so a child attached to a player is also expected to
        // have no parent object.
        auto object = [&](Parent p) { return p == BEAR ? bear : p == DRAKE ? drake
                                                                           : nullptr; };
        auto player = [&](Parent p) { return p == ASH ? ash : nullptr; };
        if (c.first != NONE) {
            // Suppression keeps the starting attachment out of the undo buffer. The scope ends
            // with this block, so the step under test is logged as usual.
            UndoSuppressScope silent(duel->GetUndoBuffer());
            child->AttachToObject(object(c.first), CObject::PARENT_ATTACHED);
        }
        // Attaching gives the child a new zone-change stamp, so the old one is kept for
        // comparison. Nailing is not held to this.
        const int32_t stamp = child->GetZoneChangeStamp();
        const int32_t start = Position();
        // Events of the starting attachment are dropped, leaving only those of the step itself to
        // compare with expectFired.
        events.Clear();
        events.overrideKind = c.refuse;
        // The row's parent picks the call: none detaches, Ash takes the player variant, and
        // otherwise the kind decides between nailing and attaching.
        if (c.parent == NONE) child->DetachFromParent();
        else if (c.parent == ASH) child->AttachToPlayerParent(ash);
        else if (c.kind == CObject::PARENT_NAILED) child->NailTo(object(c.parent));
        else child->AttachToObject(object(c.parent), c.kind);
        events.overrideKind = -1;
        EXPECT_EQ(child->GetParentObject(), object(c.expectParent));
        EXPECT_EQ(child->GetParentPlayer(), player(c.expectParent));
        EXPECT_EQ(events.fired, c.expectFired);
        if (CObject* parent = object(c.expectParent)) {
            EXPECT_EQ(parent->GetChildren().front(), child);
        }
        if (c.expectParent == ASH) {
            EXPECT_EQ(ash->GetChildren().front(), child);
        }
        // Kind and stamp are compared only when the child really got a new parent. Rows that keep
        // the old parent or end without one are skipped.
        if (c.expectParent != c.first && c.expectParent != NONE) {
            EXPECT_EQ(child->GetParentKind(), c.kind);
            if (c.kind == CObject::PARENT_ATTACHED) {
                EXPECT_NE(child->GetZoneChangeStamp(), stamp);
            }
        }
        // A refused equipment move still counts as a change, because the blade has left the bear
        // by then.
        const bool changed = c.expectParent != c.first || c.refuse == EVENT_EQUIPMENT_ATTACHED;
        EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_OBJECT_PARENT) > 0 && Position() > start, changed);
        duel->GetUndoBuffer().RollBackTo(start);
        EXPECT_EQ(child->GetParentObject(), object(c.first));
        EXPECT_EQ(child->GetParentPlayer(), nullptr);
        // The parents' lists must be restored as well as the child's pointer: the child appears
        // exactly once under its first parent and not at all under the other, so neither a lost
        // nor a doubled entry passes.
        for (CObject* parent : {bear, drake}) {
            const ObjectVector& children = parent->GetChildren();
            EXPECT_EQ(std::count(children.begin(), children.end(), child), parent == object(c.first) ? 1 : 0);
        }
        EXPECT_TRUE(ash->GetChildren().empty());
        // The starting attachment survives the roll-back, so it is removed here without logging.
        // The next row using the same child then begins without a parent.
        UndoSuppressScope silent(duel->GetUndoBuffer());
        child->DetachFromParent();
    }
}

TEST_F(ObjectStateTest, TheNewestChildComesFirst)
{
    // Ward goes on first and charm second, so the list reads charm, ward.
    board->Get("ward")->AttachTo(bear);
    board->Get("charm")->AttachTo(bear);
    ASSERT_EQ(bear->GetChildren().size(), 2u);
    EXPECT_EQ(bear->GetChildren()[0], board->Get("charm"));
    EXPECT_EQ(bear->GetChildren()[1], board->Get("ward"));
    // A creature leaving the battlefield takes its children's links with it.
    bear->PutInGraveyard();
    // PutInGraveyard only queues the move. The links are checked after the queue has been carried
    // out.
    PerformQueuedZoneMoves(*duel);
    EXPECT_TRUE(bear->GetChildren().empty());
    EXPECT_EQ(board->Get("ward")->GetParentObject(), nullptr);
}

TEST_F(ObjectStateTest, BestAndWorstCounterTypesFollowTheScores)
{
    CCounterTypeRegistry& types = duel->GetCounterTypes();
    // Register is called again for the same name when the result is checked, so it has to return
    // the same id each time.
    const auto id = [&](const wchar_t* name) { return static_cast<int32_t>(types.Register(name)); };
    struct Case {
        std::vector<std::pair<const wchar_t*, int32_t>> counters;
        const wchar_t* best;  // null: none
        const wchar_t* worst; // null: none
    };
    // Best needs a type that scores well and worst one that scores badly, so either can be
    // missing. With +0/+1 and +1/+0 the second is best and there is no worst, although two types
    // are present.
    const Case cases[] = {
        {{}, nullptr, nullptr},
        {{{L"+1/+1", 2}, {L"-1/-1", 1}}, L"+1/+1", L"-1/-1"},
        {{{L"+0/+1", 1}, {L"+1/+0", 1}}, L"+1/+0", nullptr},
        {{{L"charge", 4}}, nullptr, nullptr}, // a type without a score counts for neither
        {{{L"-1/-1", 3}, {L"charge", 1}}, nullptr, L"-1/-1"},
    };
    for (const Case& c : cases) {
        // Counters would add up from row to row, as nothing is rolled back here.
        bear->RemoveAllCounters();
        for (const auto& [name, amount] : c.counters) bear->AddCounters(id(name), amount);
        for (bool best : {true, false}) {
            const wchar_t* wanted = best ? c.best : c.worst;
            int32_t type = 0;
            EXPECT_EQ(bear->GetBestOrWorstCounterType(best, type), wanted != nullptr) << best;
            if (wanted) {
                EXPECT_EQ(type, id(wanted));
            }
        }
    }
}

// Arrivals are stamped with the game clock's seconds, and ceasing to exist with the leave time;
// without a running clock both stay 0.
TEST_F(ObjectStateTest, ArrivalsAndLeavingAreStampedWithTheGameClock)
{
    CObject* spell = board->Get("spell");
    // This move is made before the clock is given a frame time, which is why its stamp stays 0.
    spell->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(spell->GetArrivalTime(), 0.0f) << "the engine clock does not run in a test";
    sounds.SetFrameSeconds(1.0f / 60.0f);
    sounds.AdvanceGameClock(2.5f);
    bear->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(bear->GetZone(), ZONE_GRAVEYARD);
    EXPECT_FLOAT_EQ(bear->GetArrivalTime(), 2.5f);
    // Reaching the graveyard is an arrival, not a leaving, so the leave time is untouched.
    EXPECT_EQ(bear->GetLeaveTime(), 0.0f);
    // The clock adds up: 2.5 and 1.0 seconds give the 3.5 expected for the drake.
    sounds.AdvanceGameClock(1.0f);
    CObject* drake = board->Get("drake");
    drake->CeaseToExist();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(drake->GetZone(), ZONE_CEASED);
    EXPECT_FLOAT_EQ(drake->GetLeaveTime(), 3.5f);
}

// The special-effect event stack as the effects presentation pushes and pops it: each step's
// current, previous and depth.
TEST_F(ObjectStateTest, TheEffectEventStackPushesAndPops)
{
    // Only one previous event is remembered, not a full history. After 7, 9 and a replacing 4, the
    // pop returns to 9 and leaves previous at 9 too; the 7 is gone. The next pop reaches depth 0
    // and clears everything.
    struct Step {
        int32_t push; // 0: pop
        bool deeper;
        int32_t current, previous, depth;
    } steps[] = {
        {7, true, 7, 0, 1},  // onto an empty stack
        {9, true, 9, 7, 2},  //
        {4, false, 4, 9, 2}, // replaces without deepening
        {0, false, 9, 9, 1}, // back to the previous one
        {0, false, 0, 0, 0}, // at depth 0 all three are cleared
        {0, false, 0, 0, 0}, // a pop of an empty stack stays empty
        {5, false, 5, 0, 0}, // current 0: the depth starts again at 0
        {6, true, 6, 5, 1},  //
    };
    // The steps build on each other on the same bear, so their order matters and a failure can
    // carry over into later steps.
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.push) bear->PushEffectEvent(step.push, step.deeper);
        else bear->PopEffectEvent();
        EXPECT_EQ(bear->GetCurrentEffectEvent(), step.current) << "step " << i;
        EXPECT_EQ(bear->GetPreviousEffectEvent(), step.previous) << "step " << i;
        EXPECT_EQ(bear->GetEffectEventDepth(), step.depth) << "step " << i;
    }
}

// Whether a chest in use refers to an object: asked again only after a zone change, so a chest
// filled or returned meanwhile is seen at the next move.
TEST_F(ObjectStateTest, AChestReferenceIsSeenAfterTheNextZoneChange)
{
    // This first question matters: it caches the answer no, which the check after filling the
    // chest relies on.
    EXPECT_FALSE(bear->IsReferencedByDataChest());
    CDataChest* chest = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
    chest->SetCardPtr(3, bear);
    EXPECT_FALSE(bear->IsReferencedByDataChest()) << "the cached answer holds until a zone change";
    // Any object's move makes the cached answers stale, not just one by the bear, so moving the
    // spell is enough.
    board->Get("spell")->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_TRUE(bear->IsReferencedByDataChest());
    EXPECT_FALSE(board->Get("drake")->IsReferencedByDataChest());
    chest->Release();
    // Staleness works both ways: the chest has been returned, but the cached yes holds until the
    // scroll moves.
    EXPECT_TRUE(bear->IsReferencedByDataChest());
    board->Get("scroll")->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_FALSE(bear->IsReferencedByDataChest()) << "a returned chest refers to nothing";

    // This chest comes from a second pool, and a reference held there must be found as well.
    CDataChest* logged = duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT);
    logged->SetCardPtr(1, bear);
    board->Get("blade")->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_TRUE(bear->IsReferencedByDataChest()) << "the history's chests count too";
    logged->Release();
}

} // namespace
