// Drawing, shuffling with the duel's seeded generator (and the difficulty filter of deck levels),
// the opening hand and mulligans answered by a test answerer, milling and revealing.
#include "rules/duel/DuelFixture.h"
#include "rules/duel/TurnStructure.h"

#include "rules/cards/Deck.h"
#include "rules/duel/ZoneContainers.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

// Exercises a player's library through real duels and checks the resulting zones, events and undo
// records. Each fixture puts its fakes into the shared services before building a duel, then works
// through the players' own calls. One group of tests runs on a single duel with an event recorder
// that can also replace an event. The filter tests build a duel per case, with win count, network
// state and limit table under the test's control. Shuffle results are checked by setting the
// generator to the same state twice, once for a plain shuffle of a copy and once for the player's
// own shuffle.
class LibraryTest : public duel_test::DuelFixture {
protected:
    // The recorder has to be in the services before Build, so that the duel is created with it. No
    // game is started: ash begins with an empty hand and a full library of 40.
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
    }
    // The duel goes first, while the recorder and whatever the base fixture set up still exist.
    void TearDown() override
    {
        duel.reset();
        DuelFixture::TearDown();
    }
    // The count runs over the whole test and is not reset between steps, so expectations compare
    // running totals.
    int32_t fired(int32_t kind) const { return duel_test::RecordingEvents::Count(events.fired, kind); }
    // Ids rather than pointers, so that the orders of two separately built duels can be compared.
    static std::vector<ObjectId> ids(const ObjectVector& list)
    {
        std::vector<ObjectId> out;
        for (const CObject* o : list) out.push_back(o->GetId());
        return out;
    }

    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
};

TEST_F(LibraryTest, StartingWithAFixedSeedRepeats)
{
    // Builds a fresh duel for each call and returns hand and library of each player in turn, so
    // equality covers the order of all the cards and not just which ones were drawn.
    auto hands = [this](int64_t seed) {
        std::unique_ptr<CDuel> d = Build(duel_test::TwoPlayerConfig());
        d->StartGame(true, true, seed);
        std::vector<std::vector<ObjectId>> out;
        for (CPlayer* p : d->GetPlayers()) {
            EXPECT_EQ(p->GetHand().size(), 7u);
            EXPECT_EQ(p->GetLibrary().size(), 33u);
            out.push_back(ids(p->GetHand()));
            out.push_back(ids(p->GetLibrary()));
        }
        return out;
    };
    // The fixture's duel is released first; each duel of the lambda also ends with its call, so no
    // two exist at once.
    duel.reset();
    auto first = hands(1234);
    EXPECT_EQ(first, hands(1234));
    EXPECT_NE(first, hands(98765));
}

// The counts follow from 40 cards: one draw leaves 39, the opening hand size of 7 leaves 32, and
// the replaced draw takes none.
TEST_F(LibraryTest, DrawingAndTheEmptyLibrary)
{
    const ObjectId top = ash->GetLibrary()[0]->GetId();
    ash->DrawCard(false);
    ASSERT_EQ(ash->GetHand().size(), 1u);
    EXPECT_EQ(ash->GetHand()[0]->GetId(), top) << "the top card is drawn first";
    EXPECT_EQ(fired(EVENT_DREW_CARD), 1);
    EXPECT_EQ(ash->DrawCards(0), 7) << "0 draws the opening hand size";
    EXPECT_EQ(ash->GetHand().size(), 8u);
    EXPECT_EQ(fired(EVENT_DREW_CARD), 1) << "DrawCards fires no draw events";
    // While overrideKind names an event, the recorder replaces events of that kind; -1 turns this
    // off again.
    events.overrideKind = EVENT_DREW_CARD;
    ash->DrawCard(false);
    EXPECT_EQ(ash->GetHand().size(), 8u) << "a replaced draw does nothing";
    events.overrideKind = -1;
    // The result is the number of cards really milled, so asking for 100 gives the 32 that were
    // left. Emptying the library this way does not set the empty-draw flag; the attempted draw
    // below does.
    EXPECT_EQ(ash->MillCards(100), 32);
    EXPECT_TRUE(ash->GetLibrary().empty());
    EXPECT_FALSE(ash->DrewFromEmptyLibrary());
    ash->DrawCard(true);
    EXPECT_TRUE(ash->DrewFromEmptyLibrary());
}

// Without the keep-count argument a mulligan draws one card fewer than it put back: 7 becomes 6
// and the library grows from 33 to 34. The result is true while the new hand has more than one
// card.
TEST_F(LibraryTest, Mulligans)
{
    ash->DrawCards(7);
    EXPECT_TRUE(ash->Mulligan(false));
    EXPECT_EQ(ash->GetHand().size(), 6u);
    EXPECT_EQ(ash->GetLibrary().size(), 34u);
    EXPECT_TRUE(ash->IsMulliganInProgress());
    EXPECT_TRUE(ash->Mulligan(true));
    EXPECT_EQ(ash->GetHand().size(), 6u) << "keep count draws as many as were put back";
    EXPECT_FALSE(ash->MulliganedToOne());
    while (ash->GetHand().size() > 2) ash->GetHand()[0]->PutInGraveyard();
    // From two cards the new hand is one, which ends the mulligans: the result is false and the
    // player is marked as down to one.
    EXPECT_FALSE(ash->Mulligan(false));
    EXPECT_EQ(ash->GetHand().size(), 1u);
    EXPECT_TRUE(ash->MulliganedToOne());
    EXPECT_FALSE(ash->Mulligan(false));
    EXPECT_EQ(ash->GetHand().size(), 1u) << "a one-card hand puts nothing back";
}

TEST_F(LibraryTest, OpeningHandWithATestAnswerer)
{
    std::vector<int32_t> asked;
    // Returning true takes another mulligan. The answerer is asked before each one, with the
    // number taken so far: 0 and 1 are accepted at hands of 7 and 6, and 2 is refused at a hand of
    // 5.
    MulliganAnswerer twice = [&](CPlayer& player, int32_t taken) {
        asked.push_back(static_cast<int32_t>(player.GetHand().size()));
        return taken < 2;
    };
    duel->SetRandomState(77);
    EXPECT_EQ(ash->TakeOpeningHand(twice), 2);
    EXPECT_EQ(asked, (std::vector<int32_t>{7, 6, 5}));
    EXPECT_EQ(ash->GetHand().size(), 5u);
    EXPECT_EQ(ash->GetHand().size() + ash->GetLibrary().size(), 40u);
}

TEST_F(LibraryTest, ShufflesRecordAndFire)
{
    const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
    // A fixed state keeps the "order changed" check below from depending on chance.
    duel->SetRandomState(5);
    std::vector<ObjectId> before = ids(ash->GetLibrary());
    ash->ShuffleLibrary(false, false);
    EXPECT_NE(ids(ash->GetLibrary()), before);
    EXPECT_EQ(fired(EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE), 1);
    // The new order must be the newest record, so firing the shuffle event may not leave another
    // record after it.
    const CUndoRecord* record = duel->GetUndoBuffer().LastRecord();
    ASSERT_GT(duel->GetUndoBuffer().GetRecordCount(), mark);
    EXPECT_EQ(record->kind, UNDO_LIBRARY_ORDER);
    ash->ShuffleLibrary(true, false);
    EXPECT_EQ(fired(EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE), 1) << "a rules shuffle fires nothing";
    events.overrideKind = EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE;
    before = ids(ash->GetLibrary());
    ash->ShuffleLibrary(false, false);
    EXPECT_EQ(ids(ash->GetLibrary()), before) << "a stopped shuffle leaves the order";
    events.overrideKind = -1;
    ash->MillCards(40);
    ash->ShuffleLibrary(false, false);
    // The total is 2 from the first shuffle and this one; the rules shuffle fired nothing and the
    // stopped one is not counted.
    EXPECT_EQ(fired(EVENT_SPELL_OR_ABILITY_CAUSED_SHUFFLE), 2) << "an empty library still fires";
}

TEST_F(LibraryTest, SmoothingKeepsTwoToFourLandsOnTop)
{
    ash->SetOpeningSmoothing(true);
    // Runs 39 seeds, because one lucky order would prove nothing. The seven cards looked at are
    // the size of an opening hand.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        duel->SetRandomState(seed);
        ash->ShuffleLibrary(true, false);
        int lands = 0;
        for (size_t k = 0; k < 7; ++k) lands += ash->GetLibrary()[k]->HasCardType(4) ? 1 : 0;
        EXPECT_GE(lands, 2) << seed;
        EXPECT_LE(lands, 4) << seed;
    }
}

TEST_F(LibraryTest, RevealingAndRestoring)
{
    CPlayer* brine = duel->GetPlayers()[1];
    ash->RevealLibrary(true, brine);
    // Visibility is a mask with one bit per team, so a team of index 1 has the value 2. Revealing
    // to a player therefore shows the cards to that player's whole team.
    const uint16_t brineBit = static_cast<uint16_t>(1u << brine->GetTeam()->GetIndex());
    EXPECT_EQ(ash->GetLibraryRevealedTo(), brine);
    EXPECT_EQ(ash->GetLibrary()[5]->GetVisibility(), brineBit);
    ash->ShuffleLibrary(true, false);
    EXPECT_EQ(ash->GetLibraryRevealedTo(), nullptr) << "a shuffle hides the library again";
    EXPECT_EQ(ash->GetLibrary()[5]->GetVisibility(), 0);
    ObjectVector order = ash->GetLibrary();
    std::reverse(order.begin(), order.end());
    // The list now has 42 entries: the 40 cards reversed, a null and a repeat of the first.
    // Restoring must skip the last two, or the library would grow or hold a card twice.
    order.push_back(nullptr);
    order.push_back(order[0]);
    ash->RestoreLibraryOrder(order);
    EXPECT_EQ(ash->GetLibrary().size(), 40u);
    EXPECT_EQ(ash->GetLibrary()[0], order[0]);
    ash->DrawCards(3);
    ash->RevealHand();
    for (CObject* card : ash->GetHand()) EXPECT_EQ(card->GetVisibility(), CObject::VISIBLE_TO_ALL);
}

class ChallengeShell : public CHeadlessShell {
public:
    int32_t GameFlowType() const override { return 12; }
};

class ChallengeLibraryTest : public duel_test::DuelFixture {};

// Both seats make the same call from the same generator state, so the difference in outcome comes
// from the seat's kind alone.
TEST_F(ChallengeLibraryTest, ComputerWithoutHumanTeammateKeepsItsOrder)
{
    ChallengeShell challenge;
    challenge.SetGeneralConfig(config.get());
    duel_test::FakeComputerOpponent computer;
    services.shell = &challenge;
    services.computer = &computer;
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    ASSERT_NE(duel, nullptr);
    for (CPlayer* player : duel->GetPlayers()) {
        std::vector<CObject*> before = player->GetLibrary();
        duel->SetRandomState(3);
        player->ShuffleLibrary(false, false);
        if (player->IsComputer())
            EXPECT_EQ(player->GetLibrary(), before);
        else
            EXPECT_NE(player->GetLibrary(), before);
    }
}

// ---- the difficulty filter of deck levels ------------------------------------------------------

// Every profile has won the same number of games.
class WinningPlayerData : public CHeadlessPlayerData {
public:
    int32_t ProfileCounterTotal(int32_t) const override { return won; }
    int32_t won = 0;
};

// A network whose game the test starts and stops.
class SwitchedNetwork : public CHeadlessNetwork {
public:
    // Reads the flag at each call, so a test can start or stop the network game after the duel is
    // built.
    int32_t RunLevel() const override { return running ? RUN_LEVEL_IN_GAME : 0; }
    bool running = false;
};

class LibraryFilterTest : public duel_test::DuelFixture {
protected:
    // Stands for "the shuffle's order is left alone"; it lies well outside the limits 1 to 7 that
    // the table holds.
    static constexpr int32_t NO_FILTER = -100;

    void SetUp() override
    {
        DuelFixture::SetUp();
        services.computer = &computer;
        services.playerData = &profiles;
        services.network = &network;
        // The card limit of rows 0 to 3: 1, 3, 5 and 7.
        computer.hasTable = true;
        for (int32_t row = 0; row < 4; ++row) computer.table[size_t(row)].words[0] = 2 * row + 1;
    }

    // The shipped deck's cards under deck entries that carry the levels none, 0 to 9 and "F" in
    // turn; the last cards are one of each level again.
    static std::shared_ptr<CDeckDefinition> LevelledDeck()
    {
        std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
        // The markers go onto a copy, as the deck table's own definition is shared with other
        // duels. The loop also reads from the original while it writes to the copy.
        std::shared_ptr<CDeckDefinition> deck = CDeckDefinition::Copy(*named);
        // Both marker characters and a trailing # appear, so the level has to be read from the
        // digit whatever surrounds it.
        static const wchar_t* const MARKERS[] = {L"", L"@0", L"|1", L"@2", L"@3#", L"|4", L"@5",
                                                 L"@6", L"|7", L"@8", L"@9#", L"|F"};
        int32_t k = 0;
        for (const auto& [number, entry] : named->GetMainCards()) {
            (void)number;
            deck->AddCardName(k, entry.name + MARKERS[k % 12]);
            ++k;
        }
        return deck;
    }

    static std::vector<int32_t> levels(const ObjectVector& list)
    {
        std::vector<int32_t> out;
        for (const CObject* o : list) out.push_back(o->GetDeckLevel());
        return out;
    }

    WinningPlayerData profiles;
    SwitchedNetwork network;
    duel_test::FakeComputerOpponent computer;
};

TEST_F(LibraryFilterTest, DeckEntriesGiveTheLevels)
{
    CDuelConfig setup = duel_test::TwoPlayerConfig();
    setup.teams[0].slots[0].deck = LevelledDeck();
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    std::vector<int32_t> seen = levels(duel->GetPlayers()[0]->GetLibrary());
    std::sort(seen.begin(), seen.end());
    std::vector<int32_t> expected;
    // The same cycle of twelve as the deck's markers: k = 4 is "@3#" and gives 3, k = 11 is "|F"
    // and gives -1. Both lists are sorted because the library's order is of no interest here.
    for (int32_t k = 0; k < static_cast<int32_t>(seen.size()); ++k) {
        static const int32_t LEVELS[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
        expected.push_back(LEVELS[k % 12]);
    }
    std::sort(expected.begin(), expected.end());
    // With 24 cards or more, each of the twelve markers is used at least twice.
    ASSERT_GE(seen.size(), 24u);
    EXPECT_EQ(seen, expected) << "a digit after the marker is the level; none, or F, is -1";
    for (int32_t level : levels(duel->GetPlayers()[1]->GetLibrary())) EXPECT_EQ(level, -1) << "a plain deck";
}

TEST_F(LibraryFilterTest, ShufflesPutCardsAboveTheLimitAtTheBottom)
{
    struct Case {
        const char* name;
        int32_t kind;       // the levelled seat's kind
        bool humanTeammate; // two-headed, the levelled seat with a local human
        bool network;
        int32_t won; // games the profiles have won
        int32_t row; // the duel's difficulty row
        // The highest level that stays on top is one above this: limit 1 keeps levels up to 2, and
        // limit 7 keeps 8 and sends down only 9.
        int32_t limit;
    } cases[] = {
        {"computer, row 0", PLAYER_KIND_COMPUTER, false, false, 50, 0, 1},
        {"computer, row 1", PLAYER_KIND_COMPUTER, false, false, 50, 1, 3},
        {"computer, row 3: only level 9 goes down", PLAYER_KIND_COMPUTER, false, false, 50, 3, 7},
        {"computer teammate of a human reads row 2", PLAYER_KIND_COMPUTER, true, false, 50, 0, 5},
        {"computer in a network game", PLAYER_KIND_COMPUTER, false, true, 0, 0, NO_FILTER},
        {"newcomer: human reads row 2", PLAYER_KIND_LOCAL_HUMAN, false, false, 0, 0, 5},
        {"two games won is still a newcomer", PLAYER_KIND_LOCAL_HUMAN, false, false, 2, 3, 5},
        {"three games won: no filter", PLAYER_KIND_LOCAL_HUMAN, false, false, 3, 0, NO_FILTER},
        {"newcomer in a network game", PLAYER_KIND_LOCAL_HUMAN, false, true, 0, 0, NO_FILTER},
        {"remote human", PLAYER_KIND_REMOTE_HUMAN, false, false, 0, 0, NO_FILTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDuelConfig setup = c.humanTeammate ? duel_test::TwoHeadedConfig() : duel_test::TwoPlayerConfig();
        setup.teams[0].slots[0].kind = c.kind;
        setup.teams[0].slots[0].deck = LevelledDeck();
        profiles.won = c.won;
        network.running = false;
        std::unique_ptr<CDuel> duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        duel->SetDifficultyRow(c.row);
        // Switched on only after the build and off again before the undo, so the network state
        // bears on the shuffle alone.
        network.running = c.network;
        CPlayer* player = duel->GetPlayers()[0];
        ASSERT_EQ(player->GetTeam()->HasLocalHuman(), c.humanTeammate || c.kind == PLAYER_KIND_LOCAL_HUMAN);

        // The plain shuffle of the same generator state, then the filter's order: kept cards in
        // front, the others behind them as the shuffle met them.
        ObjectVector expected = player->GetLibrary();
        duel->SetRandomState(11);
        // Shuffles a copy, so the player's library is still in its old order when the real shuffle
        // starts from the same state.
        ShuffleObjectVector(expected, -1, *duel);
        if (c.limit != NO_FILTER) {
            // The partition must be stable, since both groups keep the order the shuffle gave
            // them. With limit 5, levels 7, 8 and 9 go behind; cards without a level (-1) stay in
            // front.
            std::stable_partition(expected.begin(), expected.end(), [&](const CObject* o) {
                return o->GetDeckLevel() < 0 || o->GetDeckLevel() <= c.limit + 1;
            });
        }
        duel->SetRandomState(11);
        const int32_t mark = duel->GetUndoBuffer().GetRecordCount();
        const ObjectVector before = player->GetLibrary();
        player->ShuffleLibrary(false, false);
        EXPECT_EQ(player->GetLibrary(), expected) << ::testing::PrintToString(levels(player->GetLibrary()));
        if (c.limit != NO_FILTER) {
            const std::vector<int32_t> order = levels(player->GetLibrary());
            EXPECT_GT(order.back(), c.limit + 1) << "some cards went down";
        }
        for (CObject* card : player->GetLibrary()) EXPECT_EQ(card->GetZone(), ZONE_LIBRARY);
        network.running = false;
        // One step back to the mark must undo the shuffle and the filter's reordering together.
        ASSERT_TRUE(duel->UndoToPosition(mark));
        EXPECT_EQ(player->GetLibrary(), before) << "undone, the order before the shuffle";
    }
}

// A computer seat with levelled cards would be filtered if there were a table; without one the
// result must equal the plain shuffle.
TEST_F(LibraryFilterTest, WithoutADifficultyTableNothingMoves)
{
    computer.hasTable = false;
    CDuelConfig setup = duel_test::TwoPlayerConfig(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    setup.teams[0].slots[0].deck = LevelledDeck();
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    CPlayer* player = duel->GetPlayers()[0];
    ObjectVector expected = player->GetLibrary();
    duel->SetRandomState(4);
    ShuffleObjectVector(expected, -1, *duel);
    duel->SetRandomState(4);
    player->ShuffleLibrary(false, false);
    EXPECT_EQ(player->GetLibrary(), expected);
}

// A started duel: the opening hands come from the filtered libraries, so a computer on the lowest
// row opens with cards of level 2 or less (and unlevelled ones) whatever the seed.
TEST_F(LibraryFilterTest, OpeningHandsOfAStartedDuel)
{
    CDuelConfig setup = duel_test::TwoPlayerConfig(PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER);
    setup.teams[0].slots[0].deck = LevelledDeck();
    for (int64_t seed : {1, 2, 3, 4, 5}) {
        std::unique_ptr<CDuel> duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        // Set before StartGame, because the shuffle that precedes the opening hands reads the row.
        duel->SetDifficultyRow(0);
        const MulliganAnswerer keep = [](CPlayer&, int32_t) { return false; };
        duel->StartGame(true, true, seed, &keep);
        CPlayer* player = duel->GetPlayers()[0];
        ASSERT_EQ(player->GetHand().size(), 7u) << seed;
        // Row 0 has limit 1, so levels up to 2 stay in front. Five of every twelve markers qualify
        // (none, 0, 1, 2 and F), which gives at least 10 such cards in 24, enough to fill a hand
        // of seven.
        for (const CObject* card : player->GetHand()) EXPECT_LE(card->GetDeckLevel(), 2) << seed;
    }
}

TEST_F(LibraryTest, UntapAndDrawSteps)
{
    CPlayer* brine = duel->GetPlayers()[1];
    std::vector<CObject*> lands;
    for (CPlayer* player : {ash, brine}) {
        // Walks a copy, since putting a card onto the battlefield takes it out of the library
        // being read.
        for (CObject* card : ObjectVector(player->GetLibrary())) {
            if (!card->HasCardType(4)) continue;
            card->PutOntoBattlefield(player);
            lands.push_back(card);
            if (lands.size() % 2 == 0) break;
        }
    }
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(lands.size(), 4u);
    for (CObject* land : lands) land->SetTapped(true);
    // The status lasts for one untap step: the step leaves this land tapped and clears the status,
    // so a single untap event is fired, for lands[0].
    lands[1]->SetStatus(STATUS_HELD, true);
    ash->SetPassed(true);
    ash->BeginStep(STEP_CLEANUP, STEP_UNTAP, false);
    EXPECT_FALSE(ash->HasPassed());
    EXPECT_FALSE(lands[0]->IsTapped());
    EXPECT_TRUE(lands[1]->IsTapped()) << "a held permanent stays tapped once";
    EXPECT_FALSE(lands[1]->GetStatus(STATUS_HELD));
    EXPECT_EQ(fired(EVENT_BECAME_UNTAPPED), 1);
    // Entries 0 and 1 are ash's lands, 2 and 3 brine's. It is ash's turn, so brine goes through
    // the same step without untapping.
    brine->BeginStep(STEP_CLEANUP, STEP_UNTAP, false);
    EXPECT_TRUE(lands[2]->IsTapped()) << "only the active team untaps";

    const size_t hand = ash->GetHand().size();
    // Both players enter the draw step, but just the active one draws.
    ash->BeginStep(STEP_UPKEEP, STEP_DRAW, false);
    brine->BeginStep(STEP_UPKEEP, STEP_DRAW, false);
    EXPECT_EQ(ash->GetHand().size(), hand + 1);
    EXPECT_TRUE(brine->GetHand().empty());
    ash->BeginStep(STEP_BEGIN_COMBAT, STEP_DECLARE_ATTACKERS, true);
    EXPECT_EQ(ash->GetDeclarationMode(), 1);
    ash->BeginStep(STEP_DECLARE_ATTACKERS, STEP_COMBAT_DAMAGE, false);
    EXPECT_EQ(ash->GetDeclarationMode(), 0);

    EXPECT_TRUE(lands[0]->IsSummoningSick());
    ash->SetLandsPlayed(1);
    // Clears summoning sickness only for this player's own permanents, so brine's land keeps it,
    // and sets the count of lands played back to 0 so that a land can be played again.
    ash->ResetForTurn();
    EXPECT_FALSE(lands[0]->IsSummoningSick());
    EXPECT_TRUE(lands[2]->IsSummoningSick());
    EXPECT_EQ(ash->GetLandsPlayed(), 0);
    EXPECT_TRUE(ash->CanPlayLand());
}

} // namespace
