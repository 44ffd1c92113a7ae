// Players: unique ids and seats, hand sizes, characteristics slots, the zone getters with the
// cards-only switch, the random hand card, land colour tallies and opponents.
#include "rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace VOR;

// Players built without a duel or a team. The maximum hand size is the starting hand size but at
// least 7: 5 gives 7, and 9 gives 9.
TEST(Player, StandalonePlayerBasics)
{
    struct Case {
        int32_t hand;
        int32_t maximum;
    } cases[] = {{5, 7}, {7, 7}, {9, 9}};
    for (const Case& c : cases) {
        CPlayer player(nullptr, PLAYER_KIND_LOCAL_HUMAN, L"Ash", nullptr, c.hand, nullptr, 0x102, 1, nullptr, true,
                       false);
        EXPECT_EQ(player.GetMaximumHandSize(), c.maximum) << c.hand;
        EXPECT_EQ(player.GetTeamIndex(), 0);
        EXPECT_EQ(player.GetIndexInTeam(), 1);
        EXPECT_EQ(player.GetInputIndex(), CPlayer::NO_INPUT_INDEX) << "no local record";
        player.GetCharacteristics().SetInt(PLAYER_HAND_SIZE_BONUS, 2);
        // The bonus is added on top of that maximum, so a starting hand of 9 now allows 11.
        EXPECT_EQ(player.GetMaximumHandSize(), c.maximum + 2);
        player.GetCharacteristics().SetBool(PLAYER_NO_MAX_HAND_SIZE, true);
        // With no maximum the size reads 0, which must not be taken for a limit of no cards: the
        // count of cards over the maximum stays 0 too.
        EXPECT_EQ(player.GetMaximumHandSize(), 0);
        EXPECT_EQ(player.CountCardsOverMaximum(), 0);
    }
    // Team and seat are counted from one inside the id, the team in the higher byte: team 0, seat
    // 1 gives 0x102, and team 1, seat 0 gives 0x201.
    EXPECT_EQ(CPlayer::MakeUniqueId(0, 1), 0x102);
    EXPECT_EQ(CPlayer::MakeUniqueId(1, 0), 0x201);

    CPlayer computer(nullptr, PLAYER_KIND_COMPUTER, L"warden (2)", nullptr, 7, nullptr, 0x101, 0, nullptr, true, false);
    // The display name is the given name in capitals.
    EXPECT_EQ(computer.GetDisplayName(), L"WARDEN (2)");
    EXPECT_TRUE(computer.IsComputer());
    // Being local covers the computer's player as well. Code that means a person at this machine
    // has to ask IsLocalHuman.
    EXPECT_TRUE(computer.IsLocal());
    EXPECT_FALSE(computer.IsLocalHuman());
    // This player does have a local record, for controller 2, yet gets no input index: the kind
    // decides before the record is looked at.
    CPlayer remote(nullptr, PLAYER_KIND_REMOTE_HUMAN, L"Far", nullptr, 7, nullptr, 0x201, 1,
                   CPlayerLocalInfo::Create(2), true, false);
    EXPECT_FALSE(remote.IsLocal());
    EXPECT_EQ(remote.GetInputIndex(), CPlayer::NO_INPUT_INDEX) << "only a local human reads input";
}

TEST(Player, CharacteristicsSlots)
{
    CPlayer other(nullptr, PLAYER_KIND_LOCAL_HUMAN, L"B", nullptr, 7, nullptr, 0x201, 1, nullptr, true, false);
    CPlayerCharacteristics slots;
    // The last valid switch is 23. Writes beyond either end are dropped, and reading such a slot
    // gives false.
    slots.SetBool(23, true);
    slots.SetBool(24, true); // out of range: ignored
    slots.SetBool(-1, true);
    EXPECT_TRUE(slots.GetBool(23));
    EXPECT_FALSE(slots.GetBool(24));
    // Slot 0 goes 0, 1, 4, 3 through the three calls.
    slots.IncrementInt(0);
    slots.IncreaseInt(0, 3);
    slots.DecrementInt(0);
    // Past the end of the number slots: the write is dropped and the slot reads 0, not 9.
    slots.SetInt(2, 9);
    EXPECT_EQ(slots.GetInt(0), 3);
    EXPECT_EQ(slots.GetInt(2), 0);
    slots.SetAttackController(&other);
    EXPECT_EQ(slots.GetAttackController(), &other);
    // The slot itself is not touched here. The getter looks at the player's state each time, so
    // the same pointer reads as null once that player is out.
    other.SetOutOfTheGame(true);
    EXPECT_EQ(slots.GetAttackController(), nullptr) << "an attack controller out of the game is ignored";
    slots.GetBadges().push_back({1, L"K", L"N"});
    // Reset clears the switches, the numbers and the badges together.
    slots.Reset();
    EXPECT_FALSE(slots.GetBool(23));
    EXPECT_EQ(slots.GetInt(0), 0);
    EXPECT_TRUE(slots.GetBadges().empty());
}

TEST(Player, LocalRecordDefaults)
{
    // A fresh record starts with the first avatar and zero ids whatever the controller number,
    // even one as high as 9.
    std::shared_ptr<CPlayerLocalInfo> info = CPlayerLocalInfo::Create(9);
    EXPECT_EQ(info->GetAvatarImage(), "avatar_01");
    EXPECT_EQ(info->GetAvatarId(), 0);
    EXPECT_EQ(info->GetTitleId(), 0);
}

// Adds nothing to the fixture. It gives these tests a suite name of their own, since googletest
// does not allow TEST and TEST_F in the same suite.
class PlayerTest : public duel_test::DuelFixture {};

TEST_F(PlayerTest, PlayersOfADuel)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    CPlayer* brine = duel->GetPlayers()[1];
    EXPECT_EQ(ash->GetUniqueId(), 0x101);
    EXPECT_EQ(brine->GetUniqueId(), 0x201);
    // All 40 cards are still in the library, so Build deals no opening hand. Tests that need cards
    // in the hand move or draw them themselves.
    EXPECT_EQ(ash->CountObjectsInZone(ZONE_LIBRARY), 40);
    EXPECT_EQ(ash->CountObjectsInZone(ZONE_BATTLEFIELD), 0);
    // A zone number outside the enumeration counts as empty.
    EXPECT_EQ(ash->CountObjectsInZone(static_cast<ZoneNumber>(99)), 0);
    EXPECT_EQ(ash->GetOpponent(), brine);
    EXPECT_EQ(brine->GetOpponent(), ash);
    EXPECT_TRUE(ash->IsMyTurn());
    EXPECT_FALSE(brine->IsMyTurn());
    EXPECT_EQ(ash->GetLifeTotal(), 20);
}

TEST_F(PlayerTest, LibraryGettersWithTheCardsOnlySwitch)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    // Leave three cards in the library.
    while (ash->GetLibrary().size() > 3) ash->GetLibrary()[0]->PutInGraveyard();
    // Taken once the library is down to three cards. It is a reference to the player's own list,
    // so nothing may leave the library while the cases below use it.
    const ObjectVector& library = ash->GetLibrary();
    // A negative index counts from the far end, but only with the cards-only switch: with three
    // cards, -1 becomes 3 - 1 = 2, and -4 still falls below 0 and gives null. Without the switch
    // any index outside 0 to 2 gives null. From the bottom the order is reversed, so 0 is
    // library[2] and -1 is library[0].
    struct Case {
        int32_t n;
        bool cardsOnly;
        bool fromBottom;
        CObject* expected;
    } cases[] = {
        {0, false, false, library[0]},
        {2, false, false, library[2]},
        {3, false, false, nullptr},
        {-1, false, false, nullptr},
        {-1, true, false, library[2]},
        {3, true, false, nullptr},
        {0, false, true, library[2]},
        {-1, true, true, library[0]},
        {-4, true, false, nullptr},
    };
    for (const Case& c : cases) {
        CObject* got = c.fromBottom ? ash->GetLibraryNthFromBottom(c.n, c.cardsOnly) : ash->GetLibraryNth(c.n, c.cardsOnly);
        EXPECT_EQ(got, c.expected) << c.n << " " << c.cardsOnly << " " << c.fromBottom;
    }
    EXPECT_EQ(ash->GetGraveyardNth(0), ash->GetGraveyard()[0]);
    // 37 of the 40 cards went to the graveyard, so 36 is the last valid index and 37 is the first
    // one past it.
    EXPECT_EQ(ash->GetGraveyardNth(37), nullptr);
}

TEST_F(PlayerTest, RandomHandCard)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    // An empty hand gives null with either setting of the switch; no random pick is made from
    // nothing.
    EXPECT_EQ(ash->GetRandomHandCard(true), nullptr);
    EXPECT_EQ(ash->GetRandomHandCard(false), nullptr);
    ash->DrawCards(1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ash->GetRandomHandCard(true), ash->GetHand()[0]);
    ash->DrawCards(4);
    // A fixed random state makes the twenty picks below the same on each run. Which card comes up
    // is left open; it only has to be one that is in the hand.
    duel->SetRandomState(99);
    for (int k = 0; k < 20; ++k) {
        CObject* card = ash->GetRandomHandCard(true);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->GetZone(), ZONE_HAND);
    }
}

TEST_F(PlayerTest, PredominantColourPrefersTheEarlierOnTies)
{
    auto deck = std::make_shared<CDeckDefinition>(L"TALLY", false, 0, L"");
    // The counts stand for colours 1 to 5 in order, so colour n is at index n - 1. Colours 2 and 5
    // tie at five lands each, and the lower number wins.
    deck->SetColourCounts({0, 5, 2, 0, 5}, 0, 3);
    CPlayer player(nullptr, PLAYER_KIND_LOCAL_HUMAN, L"T", nullptr, 7, deck, 0x101, 0, nullptr, true, false);
    EXPECT_EQ(player.GetPredominantColour(), 2) << "blue before green";
    EXPECT_TRUE(player.HasLandOfColour(5));
    EXPECT_TRUE(player.HasLandOfColour(3));
    // Colour 1 has a count of 0. Colour 42 in the next check is past the end of the table and must
    // be answered with false, not read.
    EXPECT_FALSE(player.HasLandOfColour(1));
    EXPECT_FALSE(player.HasLandOfColour(42));
}

TEST_F(PlayerTest, LandTalliesOnTheBattlefieldAndInHand)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0]; // Embergrove: 8 Mountain, 7 Forest
    EXPECT_EQ(ash->CountBasicLandTypes(), 0);
    EXPECT_FALSE(ash->HasLandInHand());
    int32_t lands = 0;
    // Walks a copy of the library, because the moves in the loop take cards out of the real one.
    for (CObject* card : ObjectVector(ash->GetLibrary())) {
        if (!card->HasCardType(4)) continue;
        ++lands;
        // The first three lands go to the hand and the other twelve to the battlefield, so that
        // both kinds of tally have something to count.
        if (lands <= 3) {
            card->MoveToZone(ZONE_HAND, ash, -1, 0, false);
            continue;
        }
        card->PutOntoBattlefield(ash);
    }
    // The lands have to arrive before they are tallied, so the waiting zone moves are carried out
    // first.
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(lands, 15) << "12 basic lands and three others";
    // Library order decides which lands went to the hand, so the sum is checked and not the split.
    // Twelve lands are in play but the tallies add up to 9, so at least three of them have neither
    // type.
    EXPECT_EQ(ash->CountLandsOfBasicType(3) + ash->CountLandsOfBasicType(4), 9);
    EXPECT_EQ(ash->CountLandsOfBasicType(0), 0);
    EXPECT_EQ(ash->CountLandsOfBasicType(7), 0);
    EXPECT_EQ(ash->CountBasicLandTypes(), 2);
    EXPECT_TRUE(ash->HasLandInHand());
    EXPECT_EQ(ash->CountLandsAndManaSourcesInHand(), 3);
    // The colours in the hand depend on which three lands came first. If they are all the same
    // card one colour is expected, otherwise two.
    const bool mixed = std::any_of(ash->GetHand().begin(), ash->GetHand().end(),
                                   [&](CObject* c) { return c->GetSpec() != ash->GetHand()[0]->GetSpec(); });
    EXPECT_EQ(ash->CountManaColoursInHand(), mixed ? 2 : 1);
    // Brine's library was not touched, so a tally above zero here would mean that lands are
    // counted across players.
    EXPECT_EQ(duel->GetPlayers()[1]->CountBasicLandTypes(), 0);
}

TEST_F(PlayerTest, CastableHandCards)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    int32_t spells = 0;
    int32_t free = 0;
    for (CObject* card : ObjectVector(ash->GetLibrary())) {
        // Lands and cards with a mana ability are left in the library, so the hand holds nothing
        // that could pay for a spell.
        if (card->HasCardType(4) || card->GetCharacteristics().HasManaAbility()) continue;
        ++spells;
        if (card->GetCharacteristics().GetManaCost().GetConvertedTotal() == 0) ++free;
        card->MoveToZone(ZONE_HAND, ash, -1, 0, false);
    }
    ASSERT_GT(spells, 0);
    // Castability is judged by the mana sources in the hand itself, which is why an empty
    // battlefield does not matter in this test.
    EXPECT_EQ(ash->CountCastableHandCards(), free) << "no lands and no mana sources: only what costs nothing";
    // With every land of the red-green deck in hand, every spell of the deck can be paid for.
    int32_t sources = 0;
    for (CObject* card : ObjectVector(ash->GetLibrary())) {
        // The first loop took everything except lands and cards with a mana ability, so whatever
        // is not a land here is a mana source that is also a spell.
        if (!card->HasCardType(4)) ++sources;
        card->MoveToZone(ZONE_HAND, ash, -1, 0, false);
    }
    ASSERT_GT(sources, 0) << "the deck has a mana creature";
    // The lands are in the hand too but are not counted as castable; they only supply the mana.
    EXPECT_EQ(ash->CountCastableHandCards(), spells + sources);
}

TEST_F(PlayerTest, SeatingTurnOrderAndViewpoint)
{
    // Two teams of two, listed team by team: players 0 and 1 form the first team, 2 and 3 the
    // second.
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoHeadedConfig());
    ASSERT_NE(duel, nullptr);
    const std::vector<CPlayer*>& players = duel->GetPlayers();
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(players[1]->GetUniqueId(), 0x102);
    EXPECT_EQ(players[0]->GetNextPlayerInSeating(), players[1]);
    // The seating is a ring, so the last player is followed by the first.
    EXPECT_EQ(players[3]->GetNextPlayerInSeating(), players[0]);
    EXPECT_EQ(players[0]->GetTeamOrderIndex(), 0);
    EXPECT_EQ(players[2]->GetTeamOrderIndex(), 1);
    EXPECT_TRUE(players[1]->IsViewpointPlayer()) << "every local human";
    EXPECT_FALSE(players[0]->IsOutOrLeaving());
    EXPECT_FALSE(players[0]->HasTeamLost());
    // Eliminating the team reaches both of its members: player 3 counts as lost although only
    // player 2 was used to find the team.
    players[2]->GetTeam()->Eliminate();
    EXPECT_TRUE(players[2]->IsOutOrLeaving());
    EXPECT_TRUE(players[3]->HasTeamLost());
    // Player 0's own team is still in, yet the answer is true. A caller cannot take this result
    // alone as a sign that the player was beaten.
    EXPECT_TRUE(players[0]->HasTeamLost()) << "every other team is out";
}

TEST_F(PlayerTest, DecisionQueueFrontAndCopyIntoAnotherDuel)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* ash = duel->GetPlayers()[0];
    // With an empty queue the front getters answer with neutral values, and the calls that change
    // the front do nothing. Setting the asked flag therefore leaves no trace.
    EXPECT_FALSE(ash->HasDecisions());
    EXPECT_EQ(ash->GetFrontSource(), nullptr);
    EXPECT_EQ(ash->GetFrontCount(), 0);
    EXPECT_EQ(ash->GetFrontUndoPosition(), duel->GetUndoBuffer().GetPosition()) << "empty queue: the duel's position";
    ash->AdvanceFrontDecision(); // nothing to advance: no crash
    ash->SetFrontAsked(true);
    EXPECT_FALSE(ash->WasFrontAsked());

    CObject* card = ash->GetLibrary()[0];
    DecisionRecord play;
    play.kind = 0;
    play.source = card;
    // A made-up position, different from what the queue would note by itself. Reading 7 back shows
    // that QueueDecisionRecord stores the record as given.
    play.undoPosition = 7;
    play.count = 3;
    ash->QueueDecisionRecord(play);
    DecisionRecord legend;
    legend.kind = 6;
    ash->QueueDecisionRecord(legend);
    EXPECT_TRUE(ash->HasDecisionFor(card));
    EXPECT_FALSE(ash->HasDecisionFor(ash->GetLibrary()[1]));
    EXPECT_FALSE(ash->HasDecisionFor(nullptr)) << "the legend decision has no source";
    EXPECT_EQ(ash->GetFrontUndoPosition(), 7);
    ash->SetFrontAsked(true);
    // Moving to the next step clears what belongs to the old one: the asked flag and the sub-step
    // go back to false and 0 while the step goes from 0 to 1. Otherwise the new step would start
    // as if its question had already been put.
    ash->GetFrontDecision()->subStep = 4;
    ash->AdvanceFrontDecision();
    EXPECT_EQ(ash->GetFrontDecision()->step, 1);
    EXPECT_FALSE(ash->WasFrontAsked());
    EXPECT_EQ(ash->GetFrontDecision()->subStep, 0);

    // A second duel from the same set-up has objects with the same ids: the copy finds them.
    std::unique_ptr<CDuel> copy = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(copy, nullptr);
    CPlayer* copiedAsh = copy->GetPlayers()[0];
    // The exported entries name their source by object id, because a pointer into this duel would
    // be meaningless in the other one.
    std::vector<DecisionCopy> exported = ash->ExportDecisionQueue();
    DecisionCopy missing;
    // An entry whose object cannot be found is still copied, with a null source, so the order and
    // number of decisions stay the same.
    missing.sourceId = 0x7FFFFFF0; // no object of that id
    exported.push_back(missing);
    // The copy replaces the queue instead of adding to it: two exported entries and the missing
    // one make three, not four.
    copiedAsh->QueueDecisionRecord(DecisionRecord{}); // replaced by the copy
    copiedAsh->CopyDecisionQueue(exported);
    ASSERT_EQ(copiedAsh->GetDecisions().size(), 3u);
    CObject* translated = copiedAsh->GetDecisions()[0].source;
    ASSERT_NE(translated, nullptr);
    // Same id but a different object: the source was looked up in the second duel and belongs to
    // it.
    EXPECT_NE(translated, card);
    EXPECT_EQ(translated->GetId(), card->GetId());
    EXPECT_EQ(translated->GetDuel(), copy.get());
    EXPECT_EQ(copiedAsh->GetDecisions()[0].step, 1);
    EXPECT_EQ(copiedAsh->GetDecisions()[0].count, 3);
    EXPECT_EQ(copiedAsh->GetDecisions()[1].source, nullptr);
    EXPECT_EQ(copiedAsh->GetDecisions()[2].source, nullptr);
    copiedAsh->PopFrontDecision();
    EXPECT_EQ(copiedAsh->GetFrontDecision()->kind, 6);
    // Cancelling sets a mark and leaves the record at the front; here nothing works the queue
    // afterwards, so it can still be read.
    ash->CancelFrontDecision();
    EXPECT_TRUE(ash->GetFrontDecision()->cancelled);
}

// The lobby of a network game: a slot kind and flags per player unique id.
class LobbyNetwork : public CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return runLevel; }
    int32_t GetSlotKind(int32_t uniqueId) const override
    {
        auto it = kinds.find(uniqueId);
        // A player without an entry has no slot, which is reported as -1. It must differ from 0,
        // because 0 is a slot kind of its own.
        return it == kinds.end() ? -1 : it->second;
    }
    uint32_t GetSlotFlags(int32_t uniqueId) const override
    {
        auto it = flags.find(uniqueId);
        return it == flags.end() ? 0 : it->second;
    }
    int32_t runLevel = RUN_LEVEL_IN_GAME;
    std::map<int32_t, int32_t> kinds;
    std::map<int32_t, uint32_t> flags;
};

TEST_F(PlayerTest, NetworkSlotKindsDecideComputerOrHuman)
{
    // The service is handed over as a pointer, so it has to outlive the duels built in this test.
    // Each case changes it before building its duel.
    LobbyNetwork network;
    services.network = &network;
    // During a network game, slot kinds 2 and 3 make the remote seat a computer and 1 makes it a
    // person. With no slot, or at run level 0, the seat's own kind decides. In the last row slot
    // kind 2 is present and the seat still counts as human.
    struct Case {
        int32_t runLevel;
        int32_t slotKind; // of the second seat, -1 for no slot
        bool ai;
        bool human;
        bool optional; // without a slot the (absent) profile's default: true
    } cases[] = {
        {INetworkServices::RUN_LEVEL_IN_GAME, 2, true, false, true},
        {INetworkServices::RUN_LEVEL_IN_GAME, 3, true, false, true},
        {INetworkServices::RUN_LEVEL_IN_GAME, 1, false, true, false}, // the slot's flags are clear
        {INetworkServices::RUN_LEVEL_IN_GAME, -1, false, true, true}, // the remote seat's own kind
        {0, 2, false, true, true},                                    // no network game: slots ignored
    };
    for (const Case& c : cases) {
        network.runLevel = c.runLevel;
        // Entries of the previous case are removed first; otherwise the case with -1 would still
        // find the old slot.
        network.kinds.clear();
        if (c.slotKind >= 0) network.kinds[0x201] = c.slotKind;
        std::unique_ptr<CDuel> duel =
            Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
        ASSERT_NE(duel, nullptr);
        const CPlayer* far = duel->GetPlayers()[1];
        EXPECT_EQ(far->IsAI(), c.ai) << c.runLevel << " " << c.slotKind;
        EXPECT_EQ(far->IsHuman(), c.human) << c.runLevel << " " << c.slotKind;
        EXPECT_EQ(far->UsesOptionalAbilitiesAutomatically(), c.optional) << c.runLevel << " " << c.slotKind;
    }

    network.runLevel = INetworkServices::RUN_LEVEL_IN_GAME;
    network.kinds = {{0x101, 0}, {0x201, 1}};
    // Only the second seat has the flag. The first has a slot with no flags, which turns the
    // automatic use off instead of falling back to the default.
    network.flags = {{0x201, INetworkServices::SLOT_AUTO_OPTIONAL}};
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN));
    ASSERT_NE(duel, nullptr);
    EXPECT_FALSE(duel->GetPlayers()[0]->UsesOptionalAbilitiesAutomatically());
    EXPECT_TRUE(duel->GetPlayers()[1]->UsesOptionalAbilitiesAutomatically());
}

// Profiles signed in per controller, with a challenge and a tutorial that can be switched on.
class ProfileData : public CHeadlessPlayerData {
public:
    // Answers for any number put in the map, even one that no controller has. This lets a test
    // check that the player itself limits the range.
    bool HasProfile(int32_t controller) const override { return profiles.count(controller) != 0; }
    bool GetProfileOptions(int32_t controller, ProfileOptions& options) const override
    {
        auto it = profiles.find(controller);
        // Without a profile the caller's options are left as they were, so the return value has to
        // be checked before they are read.
        if (it == profiles.end()) return false;
        options = it->second;
        return true;
    }
    bool ChallengeForbidsOptionalAbilities() const override { return forbids; }
    bool GetOptionsWithoutProfile(uint32_t& word, uint32_t& chosen) const override
    {
        word = unsignedWord;
        chosen = unsignedChosen;
        // False when no option was chosen. The mask matters because a clear bit in the word can
        // mean either switched off or never decided.
        return chosen != 0;
    }
    std::map<int32_t, ProfileOptions> profiles;
    bool forbids = false;
    // What the person chose without a profile, and which bits they chose.
    uint32_t unsignedWord = 0, unsignedChosen = 0;
};

class LessonTutorial : public CHeadlessTutorial {
public:
    bool IsRunning() const override { return running; }
    bool running = false;
};

TEST_F(PlayerTest, LocalOptionsComeFromTheControllersProfile)
{
    ProfileData data;
    LessonTutorial tutorial;
    services.playerData = &data;
    services.tutorial = &tutorial;
    // Three options are switched on and the rest stay clear, so the first case below can tell a
    // value read from the profile from a neutral one.
    ProfileOptions chosen;
    chosen.word = ProfileOptions::HOLD_PRIORITY | ProfileOptions::COMBAT_ANIM | ProfileOptions::SIMPLE_TARGETING;
    chosen.firstSort = 4;
    chosen.secondSort = 1;
    data.profiles[1] = chosen;
    data.profiles[9] = chosen; // beyond the controllers a profile can be signed in on

    // Controller 1 gets exactly what its profile says: combat, simple and hold on, the other
    // switches off, sorts 4 and 1. The other three rows share one neutral set, with zoom, browse,
    // autoDamage and optional on and sorts 0 and 2. Controller 9 lands there although the map has
    // a profile for it.
    struct Case {
        int32_t controller; // -1: no local record
        bool profile;
        bool zoom, combat, browse, simple, autoDamage, optional, hold;
        int32_t firstSort, secondSort;
    } cases[] = {
        {1, true, false, true, false, true, false, false, true, 4, 1},
        {3, false, true, false, true, false, true, true, false, 0, 2},
        {9, false, true, false, true, false, true, true, false, 0, 2},
        {-1, false, true, false, true, false, true, true, false, 0, 2},
    };
    for (const Case& c : cases) {
        CDuelConfig setup = duel_test::TwoPlayerConfig();
        // The local record is part of the set-up, so it has to be in place before Build. A
        // controller of -1 leaves the slot without one.
        if (c.controller >= 0) setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(c.controller);
        std::unique_ptr<CDuel> duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        const CPlayer* ash = duel->GetPlayers()[0];
        EXPECT_EQ(ash->HasLocalProfile(), c.profile) << c.controller;
        EXPECT_EQ(ash->LocalOption400(), c.zoom) << c.controller;
        EXPECT_EQ(ash->LocalOption80(), c.combat) << c.controller;
        EXPECT_EQ(ash->LocalOption40(), c.browse) << c.controller;
        EXPECT_EQ(ash->UsesSimpleTargeting(), c.simple) << c.controller;
        EXPECT_EQ(ash->AutoAssignsDamage(), c.autoDamage) << c.controller;
        EXPECT_EQ(ash->AlwaysUsesOptionalAbilities(), c.optional) << c.controller;
        EXPECT_EQ(ash->UsesOptionalAbilitiesAutomatically(), c.optional) << c.controller;
        EXPECT_EQ(ash->HoldsPriority(), c.hold) << c.controller;
        EXPECT_EQ(ash->GetFirstSort(), c.firstSort) << c.controller;
        EXPECT_EQ(ash->GetSecondSort(), c.secondSort) << c.controller;
    }

    CDuelConfig setup = duel_test::TwoPlayerConfig();
    setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(1);
    // Adds one bit to the profile used before, so the options checked above keep their values.
    data.profiles[1].word |= ProfileOptions::ALWAYS_USE_OPTIONAL_ABILITIES;
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    const CPlayer* ash = duel->GetPlayers()[0];
    EXPECT_TRUE(ash->AlwaysUsesOptionalAbilities());
    // Switched on while the duel exists. The answers change without a new Build, so the options
    // are looked up on each call and not stored in the player.
    data.forbids = true;
    EXPECT_FALSE(ash->AlwaysUsesOptionalAbilities()) << "the challenge's record overrides the user";
    EXPECT_FALSE(ash->UsesOptionalAbilitiesAutomatically());
    // The challenge takes away optional abilities alone; holding priority is untouched until the
    // tutorial runs.
    EXPECT_TRUE(ash->HoldsPriority());
    tutorial.running = true;
    EXPECT_FALSE(ash->HoldsPriority()) << "a lesson never waits on a held priority";
}

// Without a profile the person's choices of the options screens hold for the options they chose
// (the others keep their neutral values); a profile signed in has its own; the computer's player
// (no local record) reads none of them.
TEST_F(PlayerTest, WithoutAProfileTheOptionsChosenOnThisMachineHold)
{
    ProfileData data;
    LessonTutorial tutorial;
    services.playerData = &data;
    services.tutorial = &tutorial;
    // Automatic damage is among the chosen options but missing from the word below, so it counts
    // as switched off by choice. Zoom is in neither and keeps its neutral value.
    data.unsignedChosen = ProfileOptions::AUTO_ASSIGN_DAMAGE | ProfileOptions::SIMPLE_TARGETING | ProfileOptions::HOLD_PRIORITY;
    data.unsignedWord = ProfileOptions::SIMPLE_TARGETING | ProfileOptions::HOLD_PRIORITY; // auto assign off
    ProfileOptions profile;
    // Simple targeting and hold are left clear on purpose: if the choices made without a profile
    // leaked into this one, they would read true for controller 2.
    profile.word = ProfileOptions::AUTO_ASSIGN_DAMAGE;
    data.profiles[2] = profile;
    // Automatic damage has a neutral value of true. It turns false only in the first row, where
    // the person chose to switch it off. Zoom goes the other way: neutral true in the first and
    // last rows, and false in the second because the profile's word does not have it.
    struct Case {
        const char* what;
        int32_t controller; // -1: no local record
        bool autoDamage, simple, hold, zoom;
    } cases[] = {
        {"no profile: the choices, zoom neutral", 0, false, true, true, true},
        {"a profile: its own", 2, true, false, false, false},
        {"no local record: neutral", -1, true, false, false, true},
    };
    for (const Case& c : cases) {
        CDuelConfig setup = duel_test::TwoPlayerConfig();
        if (c.controller >= 0) setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(c.controller);
        std::unique_ptr<CDuel> duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        const CPlayer* ash = duel->GetPlayers()[0];
        // Only controller 2 may report a profile; for the other cases the first half of the
        // condition has to be false.
        EXPECT_FALSE(ash->HasLocalProfile() && c.controller != 2) << c.what;
        EXPECT_EQ(ash->AutoAssignsDamage(), c.autoDamage) << c.what;
        EXPECT_EQ(ash->UsesSimpleTargeting(), c.simple) << c.what;
        EXPECT_EQ(ash->HoldsPriority(), c.hold) << c.what;
        EXPECT_EQ(ash->LocalOption400(), c.zoom) << c.what;
    }
}

} // namespace
