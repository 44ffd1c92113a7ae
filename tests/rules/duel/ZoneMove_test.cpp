// Zone moves in a duel built from the shipped decks: container contents, zone histories,
// visibility, the ZONECHANGE_* events and the undo records, as a table of moves; then the
// acceptance rules (refusals, tokens, instants, the state-based queue) and destroy, discard and
// sacrifice.
#include "rules/duel/DuelFixture.h"

#include "engine/script/LuaTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;
using duel_test::FindInLibrary;

// Moves real cards between the zones of a freshly built two-player duel and checks what a move
// leaves behind: zone contents, zone history, visibility, fired events and undo records. The
// fixture gives the duel a recording event sink, whose override fields also let a test forbid a
// move when it is considered. A move into or out of the battlefield normally waits in a queue, so
// a test runs PerformQueuedZoneMoves before it looks for the result, while moves such as library
// to hand take effect at once. Further tests take a move back through the replay halves and make
// moves from Lua scripts.
class ZoneMoveTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The recorder has to be in the services before Build, so that the duel is built with it;
        // what it heard during the building is cleared at the end.
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        events.Clear();
    }
    void TearDown() override
    {
        duel.reset();
        DuelFixture::TearDown();
    }

    // Kinds of the undo records written since a position.
    std::vector<int32_t> recordKindsSince(int32_t from) { return duel_test::RecordKindsSince(*duel, from); }
    // Gives the list that holds a zone's objects. Zones of the whole duel are tried first, and a
    // null answer means that the owner's own list is used. That list is dereferenced unchecked, so
    // the zone must be one that either the duel or the player has.
    ObjectVector& zoneOf(int32_t zone, CPlayer* owner)
    {
        if (ObjectVector* duelZone = duel->GetDuelZone(static_cast<ZoneNumber>(zone))) return *duelZone;
        return *owner->GetZoneList(static_cast<ZoneNumber>(zone));
    }

    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

bool isLand(const CObject& o) { return o.HasCardType(4); }
bool isCreature(const CObject& o) { return o.HasCardType(1); }
bool isInstantOrSorcery(const CObject& o) { return o.IsInstantOrSorcery(); }

TEST_F(ZoneMoveTest, TableOfMoves)
{
    CObject* land = FindInLibrary(ash, isLand);
    ASSERT_NE(land, nullptr);
    // Visibility is a bit mask by team: a team of index 1 would give 1 << 1 = 2. A card that only
    // its owner's team may see carries just this bit.
    const uint16_t ashBit = static_cast<uint16_t>(1u << ash->GetTeam()->GetIndex());
    // The rows form one journey and depend on their order, since each starts in the zone where the
    // row before it ended. The two that touch the battlefield are queued; the other two happen
    // inside MoveToZone.
    struct Step {
        const char* what;
        ZoneNumber destination;
        bool queued; // the move goes through the state-based queue
        int32_t expectZone;
        int32_t expectErstwhile;
        uint16_t expectVisibility;
    } steps[] = {
        {"library to hand", ZONE_HAND, false, ZONE_HAND, ZONE_LIBRARY, ashBit},
        {"hand to battlefield", ZONE_BATTLEFIELD, true, ZONE_BATTLEFIELD, ZONE_HAND, CObject::VISIBLE_TO_ALL},
        {"battlefield to graveyard", ZONE_GRAVEYARD, true, ZONE_GRAVEYARD, ZONE_BATTLEFIELD, CObject::VISIBLE_TO_ALL},
        {"graveyard to exile", ZONE_EXILE, false, ZONE_EXILE, ZONE_GRAVEYARD, CObject::VISIBLE_TO_ALL},
    };
    int32_t previousZone = ZONE_LIBRARY;
    int32_t lastStamp = land->GetZoneChangeStamp();
    for (const Step& s : steps) {
        events.Clear();
        const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
        land->MoveToZone(s.destination, ash, -1, 0, false);
        if (s.queued) {
            // A queued move has not moved the land yet: it still reports its old zone and is
            // marked as pending. The 1 returned by the queue run shows that one move was carried
            // out.
            EXPECT_EQ(land->GetZone(), previousZone) << s.what << ": waits for the state-based actions";
            EXPECT_TRUE(land->IsZoneMovePending()) << s.what;
            EXPECT_EQ(PerformQueuedZoneMoves(*duel), 1) << s.what;
        }
        EXPECT_EQ(land->GetZone(), s.expectZone) << s.what;
        EXPECT_EQ(land->GetErstwhileZone(), s.expectErstwhile) << s.what;
        EXPECT_EQ(land->GetVisibility(), s.expectVisibility) << s.what;
        EXPECT_FALSE(land->IsZoneMovePending()) << s.what;
        // Here 0 means that the land is not found in the zone it left, not that it stands first in
        // it.
        EXPECT_EQ(FindObjectIndex(zoneOf(previousZone, ash), land), 0) << s.what;
        EXPECT_EQ(std::count(zoneOf(s.expectZone, ash).begin(), zoneOf(s.expectZone, ash).end(), land), 1) << s.what;
        EXPECT_TRUE(duel->GetDuelZone(ZONE_TRANSITION)->empty()) << s.what;
        EXPECT_GT(land->GetZoneChangeStamp(), lastStamp) << s.what;
        lastStamp = land->GetZoneChangeStamp();
        EXPECT_EQ(events.considered, std::vector<int32_t>{EVENT_ZONECHANGE_CONSIDERED}) << s.what;
        EXPECT_EQ(events.fired, (std::vector<int32_t>{EVENT_ZONECHANGE_BEGIN, EVENT_ZONECHANGE_TRANSITION,
                                                      EVENT_ZONECHANGE_END}))
            << s.what;
        // Other records may lie between the two halves of a move, which is why the test asks for
        // one BEGIN somewhere and for END in last place instead of comparing the full list.
        std::vector<int32_t> kinds = recordKindsSince(mark);
        ASSERT_GE(kinds.size(), 2u) << s.what;
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), UNDO_ZONE_CHANGE_BEGIN), 1) << s.what;
        EXPECT_EQ(kinds.back(), UNDO_ZONE_CHANGE_END) << s.what;
        const CUndoRecord* end = duel->GetUndoBuffer().LastRecord();
        EXPECT_EQ(end->ObjectAt(12), land) << s.what;
        previousZone = s.expectZone;
    }
    EXPECT_EQ(land->GetErstwhileErstwhileZone(), ZONE_BATTLEFIELD);
}

TEST_F(ZoneMoveTest, HandFromGraveyardRevealsToAllFromBattlefieldOnlyToTheController)
{
    CObject* card = ash->GetLibrary()[0];
    card->PutInGraveyard();
    // With visibility cleared in the graveyard, the VISIBLE_TO_ALL found later must have been set
    // by the move to the hand and cannot be left over.
    card->SetVisibility(0);
    card->ReturnToOwnersHand();
    EXPECT_EQ(card->GetZone(), ZONE_HAND);
    EXPECT_EQ(card->GetVisibility(), CObject::VISIBLE_TO_ALL);
    CObject* other = ash->GetLibrary()[0];
    other->MoveToZone(ZONE_HAND, ash, -1, 0, false);
    EXPECT_EQ(other->GetVisibility(), 1u << ash->GetTeam()->GetIndex());
}

TEST_F(ZoneMoveTest, RefusalsAreSilent)
{
    CObject* card = ash->GetLibrary()[0];
    card->MoveToZone(ZONE_HAND, ash, -1, 0, false);
    const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
    events.Clear();
    card->MoveToZone(ZONE_HAND, ash, -1, 0, false);  // same zone for the owner
    card->MoveToZone(ZONE_COUNT, ash, -1, 0, false); // no such zone
    card->MoveToZone(ZONE_ANY, ash, -1, 0, false);
    EXPECT_EQ(card->GetZone(), ZONE_HAND);
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), mark);
    EXPECT_TRUE(events.fired.empty());

    // From here the recorder refuses a move at the moment it is considered. That comes before any
    // undo record is written, so the count still has to equal the mark.
    events.overrideKind = EVENT_ZONECHANGE_CONSIDERED;
    card->PutInGraveyard();
    EXPECT_EQ(card->GetZone(), ZONE_HAND) << "a listener forbade it";
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), mark);
    events.overrideKind = -1;

    // Within the library the object may move: to the bottom.
    CObject* top = ash->GetLibrary()[0];
    // A move within the same zone is refused for the hand but allowed for the library, where
    // position -1 means the bottom. The 40-card library gave one card to the hand and keeps 39,
    // because reordering adds and loses nothing.
    top->PutInLibrary(nullptr, -1);
    EXPECT_EQ(ash->GetLibrary().back(), top);
    EXPECT_EQ(ash->GetLibrary().size(), 39u);
}

TEST_F(ZoneMoveTest, QueuedMoveRefusesASecondMoveUntilItRuns)
{
    CObject* card = FindInLibrary(ash, isCreature);
    ASSERT_NE(card, nullptr);
    card->PutOntoBattlefield(nullptr);
    EXPECT_EQ(card->GetZone(), ZONE_LIBRARY);
    // The creature already has a move pending, so this request is dropped, not queued behind the
    // first. The queue therefore runs one move and the creature ends on the battlefield.
    card->PutInGraveyard();
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 1);
    EXPECT_EQ(card->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_TRUE(card->IsSummoningSick());
    EXPECT_EQ(card->GetController(), ash);
}

TEST_F(ZoneMoveTest, InstantsNeverReachTheBattlefield)
{
    CObject* spell = FindInLibrary(ash, isInstantOrSorcery);
    ASSERT_NE(spell, nullptr);
    spell->PutOntoBattlefield(nullptr);
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 0);
    EXPECT_EQ(spell->GetZone(), ZONE_LIBRARY);
    EXPECT_FALSE(spell->IsZoneMovePending());
}

TEST_F(ZoneMoveTest, TokenReachesTheBattlefieldOnlyAfterCeasingToExist)
{
    CObject* model = FindInLibrary(ash, isCreature);
    ASSERT_NE(model, nullptr);
    // The token is a local object while the duel's lists keep pointers to it. It is destroyed at
    // the end of this test body, before TearDown drops the duel, so the lists must let go of it
    // first.
    CObject token(duel.get(), model->GetSpecPtr(), nullptr, CObject::MakeTokenId(1, 0), false, 0, false);
    token.SetOwner(ash);
    token.SetBaseControllerPlayer(ash);
    token.PutOntoBattlefield(ash);
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 0) << "a token in zone 0 is refused";
    EXPECT_EQ(token.GetZone(), ZONE_ANY);
    token.CeaseToExist();
    EXPECT_EQ(token.GetZone(), ZONE_CEASED);
    const ObjectVector& ceased = *duel->GetDuelZone(ZONE_CEASED);
    EXPECT_EQ(std::count(ceased.begin(), ceased.end(), &token), 1);
    token.PutOntoBattlefield(ash);
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 1);
    EXPECT_EQ(token.GetZone(), ZONE_BATTLEFIELD);
    EXPECT_TRUE(ceased.empty());
    token.PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(token.GetZone(), ZONE_GRAVEYARD);
    const ObjectVector& gone = ZoneStateOf(*duel).GetCeaseToExistList();
    EXPECT_NE(std::find(gone.begin(), gone.end(), &token), gone.end()) << "a token off the battlefield ceases to exist";
    token.ReturnToOwnersHand();
    EXPECT_EQ(token.GetZone(), ZONE_GRAVEYARD) << "a token in a graveyard can only cease to exist";
    token.CeaseToExist();
    EXPECT_EQ(token.GetZone(), ZONE_CEASED);
    // The token leaves the duel's lists before it is destroyed.
    RemoveObjectFromVector(*duel->GetDuelZone(ZONE_CEASED), &token);
    // The cease-to-exist list is separate from the ceased zone: the token was on it while still in
    // the graveyard. Taking it out of the zone alone would leave a pointer here.
    RemoveObjectFromVector(ZoneStateOf(*duel).GetCeaseToExistList(), &token);
    RemoveObjectFromVector(ZoneStateOf(*duel).GetCeaseToExistList(), &token);
}

TEST_F(ZoneMoveTest, DestroyDiscardAndSacrifice)
{
    CObject* creature = FindInLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    creature->Destroy(ash, true);
    EXPECT_EQ(creature->GetZone(), ZONE_LIBRARY) << "only a permanent is destroyed";
    creature->PutOntoBattlefield(ash);
    PerformQueuedZoneMoves(*duel);
    // The shield takes effect because the next call passes true, which lets the creature
    // regenerate: it stays on the battlefield and becomes tapped.
    creature->SetRegenerationShields(1);
    creature->Destroy(ash, true);
    EXPECT_EQ(creature->GetZone(), ZONE_BATTLEFIELD) << "regenerated";
    EXPECT_TRUE(creature->IsTapped());
    events.Clear();
    creature->Destroy(ash, false);
    EXPECT_EQ(events.fired, std::vector<int32_t>{EVENT_DESTROYED}) << "the move itself waits in the queue";
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(creature->GetZone(), ZONE_GRAVEYARD);
    EXPECT_FALSE(creature->IsTapped()) << "leaving the battlefield untaps";

    CObject* card = ash->GetLibrary()[0];
    card->Discard();
    EXPECT_EQ(card->GetZone(), ZONE_LIBRARY) << "only a card in a hand is discarded";
    ash->DrawCards(1);
    card->Discard();
    EXPECT_EQ(card->GetZone(), ZONE_GRAVEYARD);

    CObject* victim = FindInLibrary(ash, isCreature);
    ASSERT_NE(victim, nullptr);
    EXPECT_FALSE(victim->Sacrifice(ash)) << "not on the battlefield";
    victim->PutOntoBattlefield(ash);
    PerformQueuedZoneMoves(*duel);
    EXPECT_FALSE(victim->Sacrifice(brine)) << "not its controller";
    ash->GetCharacteristics().SetBool(PLAYER_NO_CREATURE_SACRIFICE, true);
    EXPECT_FALSE(victim->Sacrifice(ash));
    ash->GetCharacteristics().SetBool(PLAYER_NO_CREATURE_SACRIFICE, false);
    // With the move forbidden, Sacrifice still fires its event and returns true. Callers must not
    // read true as proof that the creature left the battlefield.
    events.overrideKind = EVENT_ZONECHANGE_CONSIDERED;
    events.Clear();
    EXPECT_TRUE(victim->Sacrifice(ash)) << "the move is stopped, the sacrifice still answers true";
    EXPECT_EQ(events.fired.back(), EVENT_SACRIFICE);
    EXPECT_EQ(victim->GetZone(), ZONE_BATTLEFIELD);
}

class ZoneReplayTest : public duel_test::DuelFixture {};

TEST_F(ZoneReplayTest, ReplayHalvesMoveBackWithoutRecords)
{
    std::unique_ptr<VOR::CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CObject* card = ash->GetLibrary()[0];
    card->MoveToZone(ZONE_HAND, ash, -1, 0, false);
    ASSERT_EQ(card->GetZone(), ZONE_HAND);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t mark = undo.GetRecordCount();
    const int32_t stamp = card->GetZoneChangeStamp();
    // The buffer is put in replay mode first. The two halves then run in order, the first lifting
    // the card out of the hand into the transition zone and the second setting it down in the
    // library. Mark and stamp were taken after the ordinary move, so both must come out unchanged.
    undo.SetReplaying(true);
    card->MoveToZoneForReplay(ZONE_HAND, ZONE_LIBRARY, ash, 0, 0);
    EXPECT_EQ(card->GetZone(), ZONE_TRANSITION) << "between the halves";
    card->ReplayZoneChangeRecord(ZONE_HAND, ZONE_LIBRARY, ash, 0, 0);
    undo.SetReplaying(false);
    EXPECT_EQ(card->GetZone(), ZONE_LIBRARY);
    EXPECT_EQ(ash->GetLibrary()[0], card);
    EXPECT_TRUE(ash->GetHand().empty());
    EXPECT_EQ(ash->GetLibrary().size(), 40u);
    EXPECT_EQ(undo.GetRecordCount(), mark) << "a replay writes nothing";
    EXPECT_EQ(card->GetZoneChangeStamp(), stamp) << "and takes no new stamp";
    EXPECT_FALSE(card->IsZoneMovePending());
}

TEST_F(ZoneMoveTest, AuraWithoutParent)
{
    CObject* aura = nullptr;
    for (CObject* card : brine->GetLibrary())
        if (card->IsUnattachedAura()) aura = card;
    ASSERT_NE(aura, nullptr) << "the Dusktide deck holds an aura";
    EXPECT_FALSE(ash->GetLibrary().empty() || ash->GetLibrary()[0]->IsUnattachedAura());
    aura->PutOntoBattlefield(brine);
    // An aura with no parent is not moved by the queue. Its player gets an attach decision
    // instead, and the decision's count field carries the destination zone.
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 0);
    EXPECT_EQ(aura->GetZone(), ZONE_LIBRARY) << "waits for its player's attach decision";
    ASSERT_TRUE(brine->HasDecisionFor(aura));
    EXPECT_EQ(brine->GetFrontDecision()->kind, CPlayer::DECISION_ATTACH_AURA);
    EXPECT_EQ(brine->GetFrontDecision()->count, ZONE_BATTLEFIELD) << "the zone it enters";
    EXPECT_FALSE(aura->IsZoneMovePending());
    // The second request comes while the decision is still unanswered. It sends the aura to the
    // graveyard inside the call, without the queue.
    aura->MoveToZone(ZONE_BATTLEFIELD, nullptr, -1, 0, false);
    EXPECT_EQ(aura->GetZone(), ZONE_GRAVEYARD) << "with nothing to enchant it goes to the graveyard";
    EXPECT_EQ(aura->GetOwner(), brine);
}

class ZoneMoveScriptTest : public ZoneMoveTest, public qvtest::ScriptFixture {
protected:
    void LuaPushPlayerForTest(CPlayer* player)
    {
        CLuaClass<CPlayer>::Push(L, player);
        lua_setglobal(L, "brine");
    }
};

TEST_F(ZoneMoveScriptTest, ScriptMethodsMoveTheObject)
{
    // The metatables must exist before objects of their classes are pushed. Only the object class
    // gets its methods here, which is enough because the scripts use the player merely as an
    // argument. The stack is then emptied of what these calls left.
    qv_Lua_NewClassMetatable(L, LuaClassTraits<CObject>::Name());
    CLuaClass<CObject>::FillMetatable(L);
    qv_Lua_NewClassMetatable(L, "__Player");
    lua_settop(L, 0);
    CObject* card = ash->GetLibrary()[0];
    CObject* other = ash->GetLibrary()[1];
    CLuaClass<CObject>::Push(L, card);
    lua_setglobal(L, "card");
    CLuaClass<CObject>::Push(L, other);
    lua_setglobal(L, "other");
    LuaPushPlayerForTest(brine);
    RunScript("card:PutInHand()");
    EXPECT_EQ(lastError, "");
    EXPECT_EQ(card->GetZone(), ZONE_HAND);
    RunScript("card:PutOnBottomOfLibrary()");
    EXPECT_EQ(ash->GetLibrary().back(), card);
    // The 4 names the graveyard, as the check after the queue run shows. QueueZoneChange waits
    // even for a library card, whereas PutInGraveyard moves such a card at once.
    RunScript("card:QueueZoneChange(4, nil, 0)");
    EXPECT_EQ(card->GetZone(), ZONE_LIBRARY) << "queued for the state-based actions";
    EXPECT_EQ(PerformQueuedZoneMoves(*duel), 1);
    EXPECT_EQ(card->GetZone(), ZONE_GRAVEYARD);
    RunScript("other:PutOntoBattlefield(brine)");
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(lastError, "");
    EXPECT_EQ(other->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(other->GetBaseControllerPlayer(), brine);
    RunScript("other:ExileFaceDown()");
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(other->GetZone(), ZONE_EXILE);
    EXPECT_FALSE(other->IsFaceDown()) << "leaving the battlefield turns it face up";
}

TEST_F(ZoneMoveTest, ControllerAndFaceDownEdges)
{
    CObject* creature = FindInLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    events.overrideKind = EVENT_ZONECHANGE_CONSIDERED;
    events.overrideObject = creature;
    creature->PutOntoBattlefield(brine);
    EXPECT_EQ(creature->GetZone(), ZONE_LIBRARY);
    EXPECT_EQ(creature->GetBaseControllerPlayer(), brine) << "a refused move still hands the object over";
    events.overrideKind = -1;
    creature->PutOntoBattlefield(brine);
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(creature->GetZone(), ZONE_BATTLEFIELD);
    EXPECT_EQ(creature->GetController(), brine);
    creature->ReturnToOwnersHand();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(creature->GetZone(), ZONE_HAND);
    EXPECT_EQ(std::count(ash->GetHand().begin(), ash->GetHand().end(), creature), 1) << "always the owner's hand";
    EXPECT_EQ(creature->GetBaseControllerPlayer(), ash) << "back in its owner's zones";
    // From the hand the exile happens inside the call and the face-down state survives. The script
    // test above exiles from the battlefield, where leaving turns the card up.
    creature->ExileFaceDown();
    EXPECT_EQ(creature->GetZone(), ZONE_EXILE);
    EXPECT_TRUE(creature->IsFaceDown()) << "exiled face down from the hand it stays face down";
}

TEST_F(ZoneMoveTest, ExileIfDiesRedirectsTheGraveyard)
{
    CObject* creature = FindInLibrary(ash, isCreature);
    ASSERT_NE(creature, nullptr);
    creature->PutOntoBattlefield(ash);
    PerformQueuedZoneMoves(*duel);
    // The characteristic is looked up by name, and a negative number would mean it was not found.
    // Checking the counter next makes sure the setting took hold before the creature is sent to
    // the graveyard.
    const int32_t number = CCardCharacteristics::FindCharacteristic("CHARACTERISTIC_EXILE_IF_DIES");
    ASSERT_GE(number, 0);
    creature->GetCharacteristics().SetCharacteristic(number, true);
    ASSERT_GT(creature->GetCharacteristics().GetCounter(number), 0);
    creature->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(creature->GetZone(), ZONE_EXILE);
    EXPECT_TRUE(ash->GetGraveyard().empty());
}

} // namespace
