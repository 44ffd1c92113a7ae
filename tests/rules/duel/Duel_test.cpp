/*
 * Builds whole duels from set-up records and checks what a caller can rely on afterwards, from
 * seats, life totals and card ids to lookups, walks, object slots, random numbers and script
 * state. Most tests change a stock two-player record or an entry in the fixture's services and
 * then build, because construction reads both. A duel created with a search key is a copy for the
 * computer opponent and differs in how it keeps its slot flags. Duels also share state beyond the
 * single object, namely the main duel pointer and the pool of duel numbers. For that reason
 * several tests drop a duel on purpose before they build or check the next.
 */
#include "rules/duel/Duel.h"

#include "engine/script/Lua.h"
#include "rules/cards/CardSpec.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "tests/rules/duel/DuelFixture.h"

#include <set>
#include <thread>

using namespace VOR;
using duel_test::DuelFixture;
using duel_test::TwoPlayerConfig;

namespace {

class DuelTest : public DuelFixture {};

TEST_F(DuelTest, TwoTeamsOfOneWithTheShippedDecks)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    EXPECT_TRUE(duel->IsConstructed());
    EXPECT_TRUE(duel->IsMainDuel());
    EXPECT_EQ(CDuel::MainDuel(), duel.get());
    EXPECT_EQ(duel->GetDuelNumber(), 0);
    EXPECT_EQ(duel->GetTeamCount(), 2);
    EXPECT_EQ(duel->GetTeamsRemaining(), 2);
    EXPECT_EQ(duel->GetTotalPlayerCount(), 2);
    ASSERT_EQ(duel->GetPlayers().size(), 2u);

    // Unique id, seat and team id are separate numberings that must not be mixed: Brine has unique
    // id 513, sits in seat 1 and belongs to team 2. Seats count from 0, team ids from 1.
    struct Expect {
        const wchar_t* name;
        int32_t uniqueId;
        int32_t seat;
        int32_t team;
    };
    const Expect expect[] = {{L"Ash", 257, 0, 1}, {L"Brine", 513, 1, 2}};
    for (size_t i = 0; i < 2; ++i) {
        CPlayer* player = duel->GetPlayers()[i];
        EXPECT_EQ(player->GetName(), expect[i].name);
        EXPECT_EQ(player->GetUniqueId(), expect[i].uniqueId);
        EXPECT_EQ(player->GetGlobalIndex(), expect[i].seat);
        EXPECT_EQ(duel->GetSeat(expect[i].seat), player);
        EXPECT_EQ(player->GetTeam()->GetUniqueId(), expect[i].team);
        EXPECT_EQ(player->GetLifeTotal(), 20);      // STARTING_LIFE_FREE_FOR_ALL
        EXPECT_EQ(player->GetOpeningHandSize(), 7); // OPENING_HAND_SIZE
        EXPECT_EQ(player->GetLibrary().size(), 40u);
        EXPECT_EQ(duel->FindPlayerByUniqueId(expect[i].uniqueId), player);
        EXPECT_EQ(duel->GetPlayerByIndex(expect[i].seat), player);
    }
    // Seat 2 exists but is empty in a two-player duel, while 4 lies past the last seat. Both give
    // null, so callers need only one check.
    EXPECT_EQ(duel->GetSeat(2), nullptr);
    EXPECT_EQ(duel->GetSeat(4), nullptr);
    EXPECT_EQ(duel->GetPlayerByIndex(4), nullptr);
    EXPECT_EQ(duel->GetActiveTeam(), duel->GetTeamAt(0));
    EXPECT_EQ(duel->GetTeamAt(2), nullptr);
    // -255 is 0xFFFFFF01 in 32 bits; its low byte is 1, so the second team is returned and the
    // index is not rejected as negative.
    EXPECT_EQ(duel->GetTeamAt(-255), duel->GetTeamAt(1)); // the index is taken as 8-bit
    // Found by id, not by index: id 2 is the team at index 1.
    EXPECT_EQ(duel->FindTeamById(2), duel->GetTeamAt(1));

    // Every card of both libraries is a distinct object known to the duel by its key.
    std::set<ObjectId> ids;
    for (CPlayer* player : duel->GetPlayers()) {
        for (CObject* card : player->GetLibrary()) {
            ids.insert(card->GetId());
            // Looks the card up again through its id, which shows that the duel's object table
            // knows it and not only the library list.
            EXPECT_EQ(duel->FindObjectByKey(static_cast<int32_t>(card->GetId())), card);
        }
    }
    EXPECT_EQ(ids.size(), 80u);
    // Nothing is history while the duel is built.
    EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), 0);
    // Recording must be switched on again once building is done, or the first real action could
    // not be undone.
    EXPECT_FALSE(duel->GetUndoBuffer().IsSuppressed());
    EXPECT_GE(duel->GetUndoBuffer().GetCapacity(), 20000u); // DEFAULT_UNDO_SIZE
    EXPECT_GE(duel->GetStack().GetCapacity(), 64u);         // DEFAULT_STACK_SIZE
}

// The primary player's difficulty reaches the computer opponent's row when the duel is built:
// 0 and 1 stay, anything else (no profile: -1) is 2, and a challenge always reads row 2.
class DifficultyTest : public DuelFixture {
protected:
    // Stands in for the player's profile; the test sets both answers through the fields before
    // each build.
    class Difficulty : public CHeadlessPlayerData {
    public:
        int32_t PrimaryDifficulty() const override { return difficulty; }
        bool IsChallengeActive() const override { return challenge; }
        int32_t difficulty = 0;
        bool challenge = false;
    };
    void SetUp() override
    {
        DuelFixture::SetUp();
        // The profile is read while the duel is built, so it has to be in services before Build is
        // called.
        services.playerData = &playerData;
    }
    Difficulty playerData;
};

TEST_F(DifficultyTest, ConstructionSetsTheDifficultyRow)
{
    struct Case {
        int32_t difficulty;
        bool challenge;
        int32_t value;
        int32_t row;
    };
    // The last case separates the two results: difficulty 1 stays 1 as the value, but the
    // challenge moves the row to 2. The case with 5 shows that values above the range fall back to
    // 2 just as -1 does.
    const Case cases[] = {{0, false, 0, 0}, {1, false, 1, 1}, {-1, false, 2, 2}, {5, false, 2, 2}, {1, true, 1, 2}};
    for (const Case& c : cases) {
        playerData.difficulty = c.difficulty;
        playerData.challenge = c.challenge;
        // A new duel is needed for each case, because changing the profile afterwards is not what
        // this test covers. The old one is dropped at the end of each round.
        std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        EXPECT_EQ(duel->GetDifficulty(), c.value) << c.difficulty;
        EXPECT_EQ(duel->GetDifficultyRow(), c.row) << c.difficulty << (c.challenge ? " in a challenge" : "");
    }
}

TEST_F(DuelTest, OverridesFromTheSetUpRecord)
{
    CDuelConfig setup = TwoPlayerConfig();
    // Starting life is set for a team and hand size for a single slot. One of each is changed, on
    // different teams, so an override that leaked to the other player would show.
    setup.teams[1].startingLife = 13;
    setup.teams[0].slots[0].openingHandSize = 5;
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->GetPlayers()[0]->GetLifeTotal(), 20);
    EXPECT_EQ(duel->GetPlayers()[1]->GetLifeTotal(), 13);
    EXPECT_EQ(duel->GetPlayers()[0]->GetOpeningHandSize(), 5);
    EXPECT_EQ(duel->GetPlayers()[1]->GetOpeningHandSize(), 7);
}

TEST_F(DuelTest, MissingKeysTakeTheDefaults)
{
    // The one key present is not the one a two-player game reads, so a life total of 30 would mean
    // the wrong key was used.
    const std::string text = "<CONFIG><ENTRY KEY=\"STARTING_LIFE_THG\" TYPE=\"INTEGER\" VALUE=\"30\"/></CONFIG>";
    // Declared before the duel so that it outlives it, since the shell only holds a pointer to it.
    QV::CConfigFile sparse(text.data(), text.size(), "sparse");
    shell.SetGeneralConfig(&sparse);
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->GetSettings().startingLife, 20);
    EXPECT_EQ(duel->GetSettings().openingHandSize, 7);
    EXPECT_EQ(duel->GetPlayers()[0]->GetLifeTotal(), 20);
    // Unlike life and hand size, the undo capacity has no built-in default to fall back on:
    // without its key it is 0, while the full config gives at least 20000.
    EXPECT_EQ(duel->GetUndoBuffer().GetCapacity(), 0u);
}

TEST_F(DuelTest, RefusesRecordsItCannotBuild)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because none of the lambdas below captures anything.
        void (*change)(CDuelConfig&);
        const char* mentions;
    };
    // Each record is wrong in one way only, so the message can be tied to its cause. Sizes of 4
    // and 1 ask for five seats. The last two ask for a computer player by kind and by flag, and
    // both must be refused since this test supplies no opponent.
    const Case cases[] = {
        {"bad team count", [](CDuelConfig& c) { c.teamCount = 9; }, "team count"},
        {"too many seats", [](CDuelConfig& c) { c.teamSizes = {4, 1, 0, 0}; }, "seats"},
        {"unknown deck", [](CDuelConfig& c) { c.teams[1].slots[0].deckName = L"NO_SUCH_DECK"; }, "NO_SUCH_DECK"},
        {"computer seat", [](CDuelConfig& c) { c.teams[1].slots[0].kind = PLAYER_KIND_COMPUTER; }, "computer opponent"},
        {"computer flag", [](CDuelConfig& c) { c.teams[0].slots[0].computer = true; }, "computer opponent"},
    };
    for (const Case& c : cases) {
        // Starts from a good record each time, so one case's change cannot carry over into the
        // next.
        CDuelConfig setup = TwoPlayerConfig();
        c.change(setup);
        std::string error;
        EXPECT_EQ(CDuel::Create(setup, services, error), nullptr) << c.name;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
        // A refused build must not leave the main pointer set, or later code would follow it to a
        // duel that was never finished.
        EXPECT_EQ(CDuel::MainDuel(), nullptr) << c.name;
    }
}

TEST_F(DuelTest, NumbersMainDuelFirstAndKeepsTheMainPointer)
{
    std::unique_ptr<CDuel> main = Build(TwoPlayerConfig());
    std::unique_ptr<CDuel> second = Build(TwoPlayerConfig());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CDuel::MainDuel(), main.get());
    EXPECT_EQ(main->GetDuelNumber(), 0);
    EXPECT_EQ(second->GetDuelNumber(), 1);
    // IsMainDuel and MainDuel answer different questions. The first is true for any duel without a
    // search context, so it holds for both here; the second names one single duel, the first
    // built.
    EXPECT_TRUE(second->IsMainDuel()); // no search context
    // Each duel numbers its cards afresh, so the same decks give the same object ids.
    for (size_t p = 0; p < 2; ++p) {
        const auto& a = main->GetPlayers()[p]->GetLibrary();
        const auto& b = second->GetPlayers()[p]->GetLibrary();
        ASSERT_EQ(a.size(), b.size());
        // Ids are therefore unique only within one duel. An id alone does not tell which of two
        // live duels a card belongs to.
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->GetId(), b[i]->GetId()) << i;
    }
    // Dropping a duel that is not the registered one must leave the pointer alone; only the end of
    // the registered duel clears it.
    second.reset();
    EXPECT_EQ(CDuel::MainDuel(), main.get());
    main.reset();
    EXPECT_EQ(CDuel::MainDuel(), nullptr);
}

// Search copies come and go far more often than the few numbers whose card serials are kept: a
// copy made after many others were dropped must still give each of its cards its own id, and two
// live copies never share a number.
TEST_F(DuelTest, ADroppedDuelsNumberIsTakenAgainSoCardIdsStayDistinct)
{
    // The key makes these duels search copies, so they do not take the main pointer.
    int32_t key = 1;
    std::string error;
    const auto copyOf = [&] { return CDuel::Create(TwoPlayerConfig(), services, error, &key); };
    // Twice as many rounds as there are numbers: if a dropped copy did not give its number back,
    // the count would pass the limit halfway through.
    for (int32_t round = 0; round < 2 * CARD_DUEL_NUMBERS; ++round) {
        SCOPED_TRACE(round);
        // The copy lives for one round only; its destructor is what frees the number for the next.
        std::unique_ptr<CDuel> copy = copyOf();
        ASSERT_NE(copy, nullptr) << error;
        EXPECT_LT(copy->GetDuelNumber(), CARD_DUEL_NUMBERS);
        std::set<ObjectId> ids;
        // The insert reports false for an id that is already in the set, so the failing card is
        // named at once and not only by a wrong total.
        for (CPlayer* player : copy->GetPlayers())
            for (CObject* card : player->GetLibrary()) EXPECT_TRUE(ids.insert(card->GetId()).second) << card->GetId();
    }
    std::unique_ptr<CDuel> first = copyOf(), second = copyOf();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->GetDuelNumber(), second->GetDuelNumber());
    // The number is noted before the copy is dropped. The second copy stays alive meanwhile, so
    // the third can only match by taking the freed number.
    const int32_t freed = first->GetDuelNumber();
    first.reset();
    std::unique_ptr<CDuel> third = copyOf();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetDuelNumber(), freed) << "the dropped copy's number is free again";
}

TEST_F(DuelTest, ReadinessWithAndWithoutAComputerOpponent)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    EXPECT_FALSE(duel->IsRunning());
    // Leaves a busy count standing on purpose: WaitUntilReady has to clear it, as the check of
    // IsBusyCounting below shows.
    duel->IncrementBusy();
    EXPECT_TRUE(duel->WaitUntilReady());
    EXPECT_TRUE(duel->IsRunning());
    EXPECT_FALSE(duel->IsBusyCounting());
    // Calling it again on a running duel is allowed and simply answers true.
    EXPECT_TRUE(duel->WaitUntilReady());
    duel.reset();

    duel_test::FakeComputerOpponent computer;
    // The opponent is made busy before the duel exists, so the first wait is sure to meet
    // unfinished workers.
    computer.idle = false;
    services.computer = &computer;
    duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(computer.contexts, 1);
    // A false answer means try again later. The caller has to ask again, as is done below once the
    // opponent is idle.
    EXPECT_FALSE(duel->WaitUntilReady()); // workers busy: not ready yet, no endless wait
    computer.idle = true;
    EXPECT_TRUE(duel->WaitUntilReady());
    // The duel was declared before the opponent and would outlive it at the end of the test.
    // Dropping it here lets it give its context back while the opponent still exists, which the
    // last check confirms.
    duel.reset();
    EXPECT_EQ(computer.contexts, 0);
}

TEST_F(DuelTest, IteratorPoolsHoldFourWalks)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    // Walks come from a fixed set of four per kind, so each Begin needs its End; a walk that is
    // never ended takes a place away for good.
    PlayerIterator* walks[4] = {};
    // The loop variable is a reference, so the pointers land in the array and can be ended later.
    for (auto& walk : walks) {
        walk = duel->BeginPlayerIteration();
        ASSERT_NE(walk, nullptr);
    }
    // A fifth walk gives null and no error, so callers have to check the result before using it.
    EXPECT_EQ(duel->BeginPlayerIteration(), nullptr);
    EXPECT_EQ(duel->CountFreePlayerIterators(), 0);
    duel->EndPlayerIteration(walks[2]);
    EXPECT_EQ(duel->BeginPlayerIteration(), walks[2]); // the freed slot is reused
    for (auto& walk : walks) duel->EndPlayerIteration(walk);
    EXPECT_EQ(duel->CountFreePlayerIterators(), 4);

    // A walk visits the players in order; with a team filter only that team's.
    PlayerIterator* all = duel->BeginPlayerIteration();
    EXPECT_EQ(duel->NextIteratedPlayer(all), duel->GetPlayers()[0]);
    EXPECT_EQ(duel->NextIteratedPlayer(all), duel->GetPlayers()[1]);
    EXPECT_EQ(duel->NextIteratedPlayer(all), nullptr);
    // This walk starts while the first is still open. Each keeps its own position, so nested walks
    // do not disturb one another.
    PlayerIterator* team = duel->BeginPlayerIteration(duel->GetTeamAt(1));
    EXPECT_EQ(duel->NextIteratedPlayer(team), duel->GetPlayers()[1]);
    EXPECT_EQ(duel->NextIteratedPlayer(team), nullptr);
    duel->EndPlayerIteration(team);
    duel->EndPlayerIteration(all);

    TeamIterator* teams[4] = {};
    for (auto& walk : teams) ASSERT_NE(walk = duel->BeginTeamIteration(), nullptr);
    EXPECT_EQ(duel->BeginTeamIteration(), nullptr);
    // Only the first of the four walks is moved, which is enough to see the order and the null at
    // the end.
    EXPECT_EQ(duel->NextIteratedTeam(teams[0]), duel->GetTeamAt(0));
    EXPECT_EQ(duel->NextIteratedTeam(teams[0]), duel->GetTeamAt(1));
    EXPECT_EQ(duel->NextIteratedTeam(teams[0]), nullptr);
    for (auto& walk : teams) duel->EndTeamIteration(walk);

    // The walk is given a pointer to the player's own library, so this is a reference to the live
    // list and not a copy.
    const std::vector<CObject*>& library = duel->GetPlayers()[0]->GetLibrary();
    ListIterator* lists[4] = {};
    for (auto& walk : lists) ASSERT_NE(walk = duel->BeginListIteration(&library), nullptr);
    EXPECT_EQ(duel->BeginListIteration(&library), nullptr);
    // The other three walks over the same list are still open and unmoved, yet this one sees all
    // the cards.
    size_t seen = 0;
    while (duel->NextListObject(lists[3])) ++seen;
    EXPECT_EQ(seen, library.size());
    for (auto& walk : lists) duel->EndListIteration(walk);
}

TEST_F(DuelTest, ZoneWalksAcrossPlayersAndThePoolLimit)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    // The stack and the out-of-range ZONE_COUNT have no zone walk, and a walk of one player's zone
    // needs a player. All three give null without using up a walk.
    EXPECT_EQ(duel->GetZoneList(ZONE_STACK), nullptr);
    EXPECT_EQ(duel->GetZoneList(ZONE_COUNT), nullptr);
    EXPECT_EQ(duel->BeginPlayerZoneIteration(ZONE_COMMAND, nullptr), nullptr);

    // The library across all players: player 0's cards, then player 1's; it holds a player walk.
    CZoneIterator* libraries = duel->GetZoneList(ZONE_LIBRARY);
    ASSERT_NE(libraries, nullptr);
    // A walk over every player's library borrows one of the four player walks, so nested zone
    // walks can run out of player walks even when zone walks are left.
    EXPECT_EQ(duel->CountFreePlayerIterators(), 3);
    std::vector<CObject*> seen;
    while (CObject* card = duel->NextZoneObject(libraries)) seen.push_back(card);
    ASSERT_EQ(seen.size(), 80u);
    EXPECT_EQ(seen.front(), duel->GetPlayers()[0]->GetLibrary().front());
    // Each library has 40 cards, so index 39 is the last of player 0 and index 40 the first of
    // player 1.
    EXPECT_EQ(seen[40], duel->GetPlayers()[1]->GetLibrary().front());
    // Ending the zone walk also gives back the player walk it held, as the count of 4 shows.
    duel->EndZoneIteration(libraries);
    EXPECT_EQ(duel->CountFreePlayerIterators(), 4);

    CZoneIterator* own = duel->BeginPlayerZoneIteration(ZONE_LIBRARY, duel->GetPlayers()[1]);
    int32_t count = 0;
    while (duel->NextControlledObject(own, duel->GetPlayers()[1])) ++count;
    EXPECT_EQ(count, 40);
    duel->EndZoneIteration(own);

    // Zone walks share one pool of eight whatever their zone: eight over the battlefield leave
    // none for exile.
    CZoneIterator* walks[8] = {};
    for (auto& walk : walks) ASSERT_NE(walk = duel->BeginBattlefieldIteration(), nullptr);
    EXPECT_EQ(duel->BeginExileIteration(), nullptr);    // a ninth walk
    EXPECT_EQ(duel->NextZoneObject(walks[0]), nullptr); // an empty battlefield
    for (auto& walk : walks) duel->EndZoneIteration(walk);
    // Ending a null walk is accepted, so a caller whose Begin failed may still call End. The count
    // of 8 shows it does not free a place twice.
    duel->EndZoneIteration(nullptr);
    EXPECT_EQ(duel->CountFreeZoneIterators(), 8);
    EXPECT_EQ(duel->CountZoneObjects(ZONE_LIBRARY, duel->GetPlayers()[0]), 40);
    // With no player given the library count is 0, although GetZoneList walks all 80 cards. The
    // two treat a missing player differently.
    EXPECT_EQ(duel->CountZoneObjects(ZONE_LIBRARY, nullptr), 0);
    EXPECT_EQ(duel->CountZoneObjects(ZONE_BATTLEFIELD, nullptr), 0);
}

TEST_F(DuelTest, ObjectSlots)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    CObjectSlotPool& slots = duel->GetObjectSlots();
    ASSERT_TRUE(slots.IsReady());
    for (int32_t i = 0; i < CObjectSlotPool::SLOTS; ++i) {
        ASSERT_NE(slots.Get(i), nullptr);
        // Slots are reached through the same key lookup as cards, in a range of keys of their own
        // starting at OBJECT_SLOT_KEY.
        EXPECT_EQ(duel->FindObjectByKey(CDuel::OBJECT_SLOT_KEY + i), slots.Get(i));
    }
    EXPECT_EQ(slots.Get(20), nullptr);
    EXPECT_EQ(slots.Get(-1), nullptr);
    // FindFree does not reserve what it returns. Slot 0 is still free at the second call and is
    // passed over only because the search goes on from where it stopped.
    EXPECT_EQ(slots.FindFree(), 0);
    EXPECT_EQ(slots.FindFree(), 1); // the cursor rotates
    for (int32_t i = 0; i < CObjectSlotPool::SLOTS; ++i) slots.SetInUse(i, true);
    // With every slot in use the search goes round once and gives -1, so the result must be
    // checked before it is used as an index.
    EXPECT_EQ(slots.FindFree(), -1);
    slots.SetInUse(5, false);
    // The only free slot is found wherever the cursor stands, so the search must wrap past the
    // end.
    EXPECT_EQ(slots.FindFree(), 5);
    slots.SetInUse(20, false); // refused
    EXPECT_FALSE(slots.IsInUse(20));
}

// A slot takes a snapshot of a live object (its state as it was) and records it; a search copy
// also marks the slot's flag byte, and finds free slots by those bytes.
TEST_F(DuelTest, AnObjectSlotHoldsASnapshotOfALiveObject)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    CPlayer* ash = duel->GetPlayers()[0];
    CObject* card = ash->GetLibrary().front();
    // Moving the card and adding counters first gives it a state unlike a fresh card's, so a slot
    // that was merely reset could not pass the checks below.
    card->PutInHand();
    card->AddCounters(1, 2);
    CObjectSlotPool& slots = duel->GetObjectSlots();
    // The count before the call is also the index of the next record, which is how the new record
    // is found below.
    const int32_t records = duel->GetUndoBuffer().GetRecordCount();
    ASSERT_TRUE(slots.Use(3, *card));
    EXPECT_FALSE(slots.Use(20, *card));
    const CObject* held = slots.Get(3);
    EXPECT_EQ(held->GetOwner(), ash);
    EXPECT_EQ(held->GetZone(), ZONE_HAND);
    EXPECT_EQ(held->GetErstwhileZone(), ZONE_LIBRARY);
    EXPECT_EQ(held->GetCounters(), card->GetCounters());
    EXPECT_EQ(held->GetCharacteristics().Hash(), card->GetCharacteristics().Hash());
    // Exactly one record is added. The refused call for slot 20 must leave no trace in the
    // history.
    ASSERT_EQ(duel->GetUndoBuffer().GetRecordCount(), records + 1);
    const CUndoRecord* record = duel->GetUndoBuffer().RecordAt(records);
    EXPECT_EQ(record->kind, UNDO_DUEL_SLOT_USED);
    // The record carries the slot number, here 3, so that an undo knows which slot to release.
    EXPECT_EQ(record->Int(16), 3);
    EXPECT_FALSE(slots.GetFlagByte(3)); // the main duel marks its objects, not the bytes

    // A card with a card spec is never overwritten by a snapshot.
    CObject* other = ash->GetLibrary().front();
    other->CopyFrom(*card);
    EXPECT_EQ(other->GetZone(), ZONE_LIBRARY);

    slots.SetInUse(3, true);
    // The main duel's flag bytes do not follow its objects by themselves; they match only after
    // this call has copied the marks across.
    slots.SnapshotInUse();
    EXPECT_TRUE(slots.GetFlagByte(3));
    duel.reset();

    int32_t search = 1;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(TwoPlayerConfig(), services, error, &search);
    ASSERT_NE(copy, nullptr) << error;
    CObjectSlotPool& copySlots = copy->GetObjectSlots();
    CObject* copyCard = copy->GetPlayers()[0]->GetLibrary().front();
    // This search moves the cursor on to 1 without taking slot 0, which explains why the last
    // search gives 2 although 0 is still free.
    EXPECT_EQ(copySlots.FindFree(), 0);
    ASSERT_TRUE(copySlots.Use(1, *copyCard));
    EXPECT_TRUE(copySlots.GetFlagByte(1));
    EXPECT_EQ(copySlots.FindFree(), 2); // the cursor had reached 1, which is taken now
}

TEST_F(DuelTest, WalksOnOtherThreadsDoNotAdvanceTheRandomNumbers)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    duel->SetRandomState(1);
    // A fixed starting state makes the sequence predictable, so the values below can be written
    // out.
    EXPECT_EQ(duel->NextRandom(), 1664526u);
    // A range with a single value needs no draw: the state checked on the next line is unchanged.
    EXPECT_EQ(duel->RandomBetween(5, 5), 5);
    EXPECT_EQ(duel->GetRandomState(), 1664526u);
    uint32_t seen[2] = {};
    // The worker is joined before its results are read, so the plain array needs no lock.
    std::thread worker([&] {
        seen[0] = duel->NextRandom();
        seen[1] = static_cast<uint32_t>(duel->RandomBetween(1, 6));
    });
    worker.join();
    // The worker gets the current state back and not the next number, so calls from other threads
    // cannot shift the sequence the main thread will see.
    EXPECT_EQ(seen[0], 1664526u);
    // 1664526 is divisible by 6, so the remainder is 0 and the result is 1, the low end of the
    // range 1 to 6.
    EXPECT_EQ(seen[1], 1u + 1664526u % 6u);
    EXPECT_EQ(duel->GetRandomState(), 1664526u);
}

TEST_F(DuelTest, MainDuelTakesScriptStateZero)
{
    // The script system has to exist, with its classes registered, before the duel is built,
    // because the duel takes its state during construction.
    CScriptSystem scripts(2);
    scripts.RegisterRulesClasses();
    {
        // The inner block ends the duel before the script system goes away, and lets the loader be
        // checked afterwards.
        std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        EXPECT_EQ(duel->GetScriptState(), scripts.GetState(0));
        EXPECT_EQ(duel->GetScriptCompanion(), 1);
        EXPECT_TRUE(loader.MainDuelExists());
        lua_State* L = duel->GetScriptState()->Thread();
        // A raw read puts the value on the Lua stack. The pop further down takes it off again, so
        // the shared state is left as it was found.
        lua_rawgeti(L, LUA_GLOBALSINDEX, 5);
        EXPECT_EQ(lua_type(L, -1), LUA_TTABLE); // the duel's proxy
        lua_pop(L, 1);
    }
    EXPECT_FALSE(loader.MainDuelExists());
}

TEST_F(DuelTest, PlayerLookupsAndCounts)
{
    CDuelConfig setup = TwoPlayerConfig();
    setup.teamCount = 3;
    setup.teamSizes = {1, 1, 1, 0};
    // The third team is a copy of the second, deck and name included, so the players can be told
    // apart only by position and id.
    setup.teams[2] = setup.teams[1];
    // Only the first player gets a local record, with index 2. The other two have none, which the
    // lookups below depend on.
    setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(2);
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    CPlayer* p[3] = {duel->GetPlayers()[0], duel->GetPlayers()[1], duel->GetPlayers()[2]};
    EXPECT_EQ(duel->FindPlayerByNetworkIndex(2), p[0]);
    // Players without a local record all answer to NO_INPUT_INDEX. Two match here and the first in
    // order is returned, so this value does not identify one player.
    EXPECT_EQ(duel->FindPlayerByNetworkIndex(CPlayer::NO_INPUT_INDEX), p[1]); // no local record
    EXPECT_EQ(duel->FindPlayerByNetworkIndex(7), nullptr);
    EXPECT_EQ(duel->FindPlayerByUniqueId(999), nullptr);
    EXPECT_EQ(duel->GetNextPlayerWrapped(p[2]), p[0]);

    EXPECT_EQ(duel->CountPlayers(false), 3);
    // The player stays in the list and only the mark changes, so CountPlayers(true) still gives 3
    // and the positions of the others do not move.
    p[1]->SetOutOfTheGame(true);
    EXPECT_EQ(duel->CountPlayers(false), 2);
    EXPECT_EQ(duel->CountPlayers(true), 3);
    EXPECT_EQ(duel->GetNthPlayerInGame(0), p[0]);
    // Counting skips the player who is out, so number 1 is now the third player. These numbers
    // shift during a game and should not be kept.
    EXPECT_EQ(duel->GetNthPlayerInGame(1), p[2]);
    EXPECT_EQ(duel->GetNthPlayerInGame(2), nullptr);
    duel->GetTeamAt(2)->Eliminate();
    // Of three players one is out and one sits in an eliminated team, which leaves 3 - 2 = 1. The
    // team's end takes its player out of the count too.
    EXPECT_EQ(duel->CountPlayers(false), 1);
    EXPECT_FALSE(duel->NoLocalTeam());
}

TEST_F(DuelTest, ZoneMarksAndChoiceList)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    int32_t lo = 0, hi = 0;
    duel->GetMarkedZoneRange(lo, hi);
    // A new duel starts with the battlefield alone marked, so the range is 1 to 1 and not empty.
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 1);
    EXPECT_TRUE(duel->IsZoneMarked(ZONE_BATTLEFIELD));
    duel->ClearZoneMarks();
    duel->MarkZoneChanged(ZONE_ANY);
    // ZONE_ANY stands for a chosen group, not for every zone: 2 is left out although it lies
    // between 1 and 3.
    for (int32_t zone : {1, 3, 4, 5, 6}) EXPECT_TRUE(duel->IsZoneMarked(static_cast<ZoneNumber>(zone))) << zone;
    for (int32_t zone : {0, 2, 7, 11}) EXPECT_FALSE(duel->IsZoneMarked(static_cast<ZoneNumber>(zone))) << zone;
    duel->GetMarkedZoneRange(lo, hi);
    EXPECT_EQ(lo, 1);
    // The range gives only the lowest and highest mark. Zone 2 falls inside 1 to 6 without being
    // marked, so a loop over the range still has to ask IsZoneMarked.
    EXPECT_EQ(hi, 6);
    duel->MarkZoneChanged(ZONE_COUNT); // not a zone
    duel->GetMarkedZoneRange(lo, hi);
    EXPECT_EQ(hi, 6);

    // A reference to the duel's own list, so the assignment below fills the list that the find and
    // remove calls work on.
    auto& choices = duel->GetChoices();
    ChoiceEntry a, b, c;
    a.question = {1, 2, 3, 9, 5, 6, 7, 0};
    b.question = {1, 2, 3, 0, 5, 99, 7, 1}; // partial match of a's question (w5 differs)
    c.question = {1, 2, 3, 4, 5, 6, 7, 8};  // exact match of a's question (w3, w7 ignored)
    choices = {b, a, c};
    // Two entries match exactly, a at index 1 and c at index 2. The later one wins, so a newer
    // answer hides an older one to the same question.
    EXPECT_EQ(duel->FindChoiceEntry(a.question), &choices[2]); // last exact match
    // The sixth value, 55, matches no entry, so none is exact, while all three match in part. The
    // front one, b, is returned: partial matches are searched in the opposite direction from exact
    // ones.
    std::array<int32_t, 8> partialOnly = {1, 2, 3, 0, 5, 55, 7, 0};
    EXPECT_EQ(duel->FindChoiceEntry(partialOnly), &choices[0]); // partial nearest the front
    // The result is a position, not a count: a stood at index 1 in {b, a, c}. Removal takes the
    // first exact match where FindChoiceEntry takes the last, so the two can name different
    // entries.
    EXPECT_EQ(duel->RemoveChoiceEntry(a.question, true), 1u);   // the first exact one
    EXPECT_EQ(choices.size(), 2u);
    // When nothing matches, the result is the size of the list, here 2, and the list stays as it
    // is.
    EXPECT_EQ(duel->RemoveChoiceEntry(partialOnly, true), 2u);  // exact only: nothing removed
    // The list is now {b, c}, and the last partial match is c at index 1, which leaves only b.
    EXPECT_EQ(duel->RemoveChoiceEntry(partialOnly, false), 1u); // the last partial one
    EXPECT_EQ(choices.size(), 1u);
    std::array<int32_t, 8> none = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(duel->FindChoiceEntry(none), nullptr);
}

} // namespace
