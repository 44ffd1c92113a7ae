#include "rules/duel/Duel.h"

#include "rules/duel/PersonaBinding.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/UndoBuffer.h"

#include "tests/rules/duel/DuelFixture.h"
#include "tests/rules/duel/FakeQueryNetwork.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <vector>

using namespace VOR;
using duel_test::DuelFixture;
using duel_test::TwoHeadedConfig;
using duel_test::TwoPlayerConfig;

namespace {

class DuelSetupTest : public DuelFixture {
protected:
    // A planar duel whose plane deck holds the first nine cards of the controller's library (our
    // data has no plane cards), moved there without records as set-up would.
    std::unique_ptr<CDuel> PlanarDuelWithNinePlanes(const CDuelConfig& setup)
    {
        std::unique_ptr<CDuel> duel = Build(setup);
        if (!duel || !duel->GetPlanarController()) return nullptr;
        UndoSuppressScope quiet(duel->GetUndoBuffer());
        const std::vector<CObject*> library = duel->GetPlanarController()->GetLibrary();
        for (size_t i = 0; i < 9 && i < library.size(); ++i)
            library[i]->MoveToZone(ZONE_PLANE_DECK, duel->GetPlanarController(), -1, 0, false);
        PerformQueuedZoneMoves(*duel);
        return duel;
    }
};

std::vector<ObjectId> Ids(const std::vector<CObject*>& objects)
{
    std::vector<ObjectId> ids;
    for (const CObject* object : objects) ids.push_back(object->GetId());
    return ids;
}

struct Deal {
    std::vector<ObjectId> hands[2];
    std::vector<ObjectId> libraries[2];
};

Deal DealOf(const CDuel& duel)
{
    Deal deal;
    for (size_t i = 0; i < 2; ++i) {
        deal.hands[i] = Ids(duel.GetPlayers()[i]->GetHand());
        deal.libraries[i] = Ids(duel.GetPlayers()[i]->GetLibrary());
    }
    return deal;
}

TEST_F(DuelSetupTest, TwoHeadedSeatsTheFirstPlayerOfEachTeam)
{
    std::unique_ptr<CDuel> duel = Build(TwoHeadedConfig());
    ASSERT_NE(duel, nullptr);
    ASSERT_EQ(duel->GetPlayers().size(), 4u);
    const int32_t ids[4] = {257, 258, 513, 514};
    const int32_t globals[4] = {0, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(duel->GetPlayers()[i]->GetUniqueId(), ids[i]);
        EXPECT_EQ(duel->GetPlayers()[i]->GetGlobalIndex(), globals[i]);
    }
    EXPECT_EQ(duel->GetSeat(0), duel->GetPlayers()[0]);
    EXPECT_EQ(duel->GetSeat(1), nullptr);
    EXPECT_EQ(duel->GetSeat(2), duel->GetPlayers()[2]);
    EXPECT_EQ(duel->GetSeat(3), nullptr);
    for (int32_t t = 0; t < 2; ++t) {
        CTeam* team = duel->GetTeamAt(t);
        EXPECT_TRUE(team->SharesLife());
        EXPECT_EQ(team->GetLifeTotal(), 30); // STARTING_LIFE_THG
        EXPECT_EQ(team->GetPlayerCount(), 2u);
        EXPECT_EQ(team->GetPlayerAt(0)->GetNextInTeam(), team->GetPlayerAt(1));
    }
}

TEST_F(DuelSetupTest, ComputerPlayersAreCreatedFirst)
{
    duel_test::FakeComputerOpponent computer;
    services.computer = &computer;
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER));
    ASSERT_NE(duel, nullptr);
    CPlayer* first = duel->GetPlayers()[0];
    CPlayer* second = duel->GetPlayers()[1];
    EXPECT_EQ(first->GetKind(), PLAYER_KIND_COMPUTER);
    EXPECT_EQ(first->GetUniqueId(), 513);
    EXPECT_EQ(first->GetGlobalIndex(), 1); // the seat follows the team, not the creation order
    EXPECT_EQ(second->GetUniqueId(), 257);
    EXPECT_EQ(duel->GetSeat(0), second);
    EXPECT_EQ(duel->GetSeat(1), first);
    EXPECT_TRUE(duel->GetTeamAt(1)->HasComputer());
    EXPECT_TRUE(duel->GetTeamAt(0)->HasLocalHuman());
    EXPECT_EQ(first->GetNextPlayer(), second);
}

// In a network duel the list follows the seats on every peer, whichever seat this machine's
// computer opponent plays.
TEST_F(DuelSetupTest, ANetworkDuelListsItsPlayersInSeatOrder)
{
    duel_test::FakeComputerOpponent computer;
    static duel_test::RunningNetwork network;
    services.computer = &computer;
    services.network = &network;
    for (const auto& kinds : {std::array<int32_t, 2>{PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER},
                              std::array<int32_t, 2>{PLAYER_KIND_COMPUTER, PLAYER_KIND_REMOTE_HUMAN}}) {
        std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(kinds[0], kinds[1]));
        ASSERT_NE(duel, nullptr);
        EXPECT_EQ(duel->GetPlayers()[0]->GetUniqueId(), 257);
        EXPECT_EQ(duel->GetPlayers()[1]->GetUniqueId(), 513);
        EXPECT_EQ(duel->GetPlayers()[0]->GetNextPlayer(), duel->GetPlayers()[1]);
    }
}

// Every peer of a network duel builds the same duel from its own view of the seats (its own
// seats local, the others remote; a computer seat is computer on every peer). Each takes the
// computer opponent, so that it can hand a seat of its own over later, and scores with the same
// persona: the first computer seat's, else the first seat's. A computer seat's opening hand is
// decided by the computer opponent on every peer, as on the machine that plays it.
TEST_F(DuelSetupTest, EveryPeerOfANetworkDuelTakesTheComputerOpponentAndTheSameWeights)
{
    duel_test::FakeComputerOpponent computer;
    static duel_test::RunningNetwork network;
    services.computer = &computer;
    services.network = &network;
    static const CPersonaWeights ashPersona, brinePersona;
    SetPersonaBinder([](const PersonaRequest& r) { return r.player.GetUniqueId() == 257 ? &ashPersona : &brinePersona; });
    struct Row {
        const char* peer;
        std::array<int32_t, 2> kinds;
        bool remoteComputer; // the second seat is the host's computer seat
        const CPersonaWeights* weights;
    };
    const Row rows[] = {
        {"two humans, the host", {PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN}, false, &ashPersona},
        {"two humans, the client", {PLAYER_KIND_REMOTE_HUMAN, PLAYER_KIND_LOCAL_HUMAN}, false, &ashPersona},
        {"the host's computer seat, the host", {PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_COMPUTER}, false, &brinePersona},
        {"the host's computer seat, the client", {PLAYER_KIND_REMOTE_HUMAN, PLAYER_KIND_REMOTE_HUMAN}, true, &brinePersona},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.peer);
        CDuelConfig config = TwoPlayerConfig(row.kinds[0], row.kinds[1]);
        config.teams[1].slots[0].computer = row.remoteComputer;
        std::unique_ptr<CDuel> duel = Build(config);
        ASSERT_NE(duel, nullptr);
        EXPECT_TRUE(duel->HasAIContext()) << "a seat may be handed over";
        EXPECT_EQ(duel->GetScoreWeights(), row.weights);
        computer.decisions = 0;
        const MulliganAnswerer keep = [](CPlayer&, int32_t) { return false; };
        duel->StartGame(true, true, 7, &keep);
        const bool computerSeat = row.weights == &brinePersona;
        EXPECT_EQ(computer.decisions, computerSeat ? 1 : 0);
        EXPECT_EQ(duel->IsComputerSeat(*duel->GetPlayers()[1]), computerSeat);
        EXPECT_FALSE(duel->IsComputerSeat(*duel->GetPlayers()[0]));
    }
    SetPersonaBinder({});
}

TEST_F(DuelSetupTest, SameSeedSameDealDifferentSeedDifferentDeal)
{
    std::unique_ptr<CDuel> a = Build(TwoPlayerConfig());
    a->StartGame(true, true, 12345);
    const Deal first = DealOf(*a);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(first.hands[i].size(), 7u);
        EXPECT_EQ(first.libraries[i].size(), 33u);
    }
    a.reset();

    std::unique_ptr<CDuel> b = Build(TwoPlayerConfig());
    b->StartGame(true, true, 12345);
    const Deal again = DealOf(*b);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again.hands[i], first.hands[i]);
        EXPECT_EQ(again.libraries[i], first.libraries[i]);
    }
    b.reset();

    std::unique_ptr<CDuel> c = Build(TwoPlayerConfig());
    c->StartGame(true, true, 54321);
    const Deal other = DealOf(*c);
    EXPECT_NE(other.hands[0], first.hands[0]);
    EXPECT_NE(other.libraries[1], first.libraries[1]);
}

TEST_F(DuelSetupTest, OpeningHandsWriteZoneChangePairs)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    duel->StartGame(true, true, 7);
    const CUndoBuffer& undo = duel->GetUndoBuffer();
    // The shuffles and draws themselves are not history; each hand card gets a begin/end pair.
    int32_t begins = 0, ends = 0;
    for (int32_t i = 0; i < undo.GetRecordCount(); ++i) {
        const CUndoRecord* record = undo.RecordAt(i);
        if (record->kind == UNDO_ZONE_CHANGE_BEGIN) ++begins;
        if (record->kind == UNDO_ZONE_CHANGE_END) ++ends;
        if (record->kind == UNDO_ZONE_CHANGE_BEGIN || record->kind == UNDO_ZONE_CHANGE_END) {
            EXPECT_EQ(record->Int(16), ZONE_LIBRARY);
            EXPECT_EQ(record->Int(24), ZONE_HAND);
            EXPECT_EQ(record->PlayerAt(20), record->PlayerAt(28));
        }
    }
    EXPECT_EQ(begins, 14);
    EXPECT_EQ(ends, 14);
    // and each library's second shuffle, and the start of play
    EXPECT_EQ(undo.GetRecordCount(), 14 * 2 + 2 + 1);
    EXPECT_EQ(undo.RecordAt(undo.GetRecordCount() - 1)->kind, UNDO_DUEL_START);
    EXPECT_EQ(undo.GetStartOfPlayPosition(), undo.GetRecordCount());
    const CUndoRecord* firstBegin = undo.RecordAt(0);
    ASSERT_NE(firstBegin, nullptr);
    EXPECT_EQ(firstBegin->kind, UNDO_ZONE_CHANGE_BEGIN);
    EXPECT_EQ(firstBegin->ObjectAt(12), duel->GetPlayers()[0]->GetHand()[0]);
}

TEST_F(DuelSetupTest, WithoutTheDrawFlagNoHandsAndNoRecords)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    const Deal before = DealOf(*duel);
    duel->StartGame(true, false, 99);
    const Deal after = DealOf(*duel);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(after.hands[i].empty());
        EXPECT_EQ(after.libraries[i].size(), 40u);
        EXPECT_NE(after.libraries[i], before.libraries[i]); // still shuffled
    }
    // Only the second shuffle of each library, after the (absent) opening hand, is history.
    const CUndoBuffer& undo = duel->GetUndoBuffer();
    ASSERT_EQ(undo.GetRecordCount(), 3); // the two shuffles, then the start of play
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(undo.RecordAt(i)->kind, UNDO_LIBRARY_ORDER);
        EXPECT_EQ(undo.RecordAt(i)->PlayerAt(12), duel->GetPlayers()[static_cast<size_t>(i)]);
    }
    duel.reset();

    std::unique_ptr<CDuel> plain = Build(TwoPlayerConfig());
    const Deal unshuffled = DealOf(*plain);
    plain->StartGame(false, false, 99);
    EXPECT_EQ(DealOf(*plain).libraries[0], unshuffled.libraries[0]);
}

TEST_F(DuelSetupTest, MulligansGoThroughTheAnswerer)
{
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    int asked = 0;
    MulliganAnswerer once = [&asked](CPlayer&, int32_t taken) {
        ++asked;
        return taken == 0; // one mulligan, then keep
    };
    duel->StartGame(true, true, 2024, &once);
    EXPECT_EQ(asked, 4); // two questions per player
    for (CPlayer* player : duel->GetPlayers()) {
        EXPECT_EQ(player->GetHand().size(), 6u);
        EXPECT_EQ(player->GetHand().size() + player->GetLibrary().size(), 40u);
    }
}

TEST_F(DuelSetupTest, ComputerHandsAskTheComputerOpponent)
{
    duel_test::FakeComputerOpponent computer;
    services.computer = &computer;
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig(PLAYER_KIND_COMPUTER, PLAYER_KIND_LOCAL_HUMAN));
    duel->StartGame(true, true, 5);
    EXPECT_EQ(computer.decisions, 1);
    EXPECT_EQ(duel->GetPlayers()[0]->GetHand().size(), 7u);
}

class HostNetwork : public CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
    bool TakeHostSeed(uint32_t& out) override
    {
        if (!pending) return false;
        pending = false;
        out = seed;
        return true;
    }
    bool GetParticipantDeck(int32_t globalIndex, ParticipantDeck& out) const override
    {
        if (globalIndex != 1 || !received) return false;
        out = *received;
        return true;
    }
    uint32_t seed = 77;
    const ParticipantDeck* received = nullptr;
    bool pending = true;
};

TEST_F(DuelSetupTest, NetworkGamesUsePrivateDecksAndTheHostSeed)
{
    std::unique_ptr<CDuel> local = Build(TwoPlayerConfig());
    local->StartGame(true, true, 77);
    const Deal expected = DealOf(*local);
    local.reset();

    HostNetwork network;
    services.network = &network;
    CDuelConfig setup = TwoPlayerConfig();
    std::shared_ptr<CDeckDefinition> given = CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
    ASSERT_NE(given, nullptr);
    setup.teams[0].slots[0].deck = given;
    const size_t mainCards = given->GetMainCards().size();
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->GetConfig().teams[0].slots[0].deck, nullptr); // the record keeps only names
    EXPECT_NE(duel->GetPlayers()[0]->GetDeck(), given);           // the seat plays a copy
    EXPECT_EQ(duel->GetPlayers()[0]->GetDeck()->GetMainCards().size(), mainCards);
    EXPECT_EQ(given->GetMainCards().size(), mainCards);
    duel->StartGame(true, true); // no seed given: the host's
    EXPECT_FALSE(network.pending);
    const Deal deal = DealOf(*duel);
    EXPECT_EQ(deal.hands[1], expected.hands[1]);
    EXPECT_EQ(deal.libraries[1], expected.libraries[1]);
}

// A remote seat plays what its participant sent: positions into the named deck (a peer's
// positions outside the deck are dropped), with the lands it chose; or the named deck whole.
TEST_F(DuelSetupTest, ARemoteSeatPlaysTheDeckItsParticipantSent)
{
    HostNetwork network;
    services.network = &network;
    std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(L"BRANNOC_DUSKTIDE");
    ASSERT_NE(named, nullptr);
    std::vector<std::wstring> names;
    for (const auto& [number, entry] : named->GetMainCards()) names.push_back(entry.name);
    ASSERT_GE(names.size(), 3u);

    ParticipantDeck sent;
    sent.cardPositions = {0, 2, 999, -1, static_cast<int32_t>(names.size())};
    sent.hasLands = true;
    sent.lands = {0, 2, 1, 0, 0};
    network.received = &sent;
    CDuelConfig setup = TwoPlayerConfig(PLAYER_KIND_LOCAL_HUMAN, PLAYER_KIND_REMOTE_HUMAN);
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    const CDeckDefinition& deck = *duel->GetPlayers()[1]->GetDeck();
    std::vector<std::wstring> played;
    for (const auto& [number, entry] : deck.GetMainCards()) played.push_back(entry.name);
    EXPECT_NE(std::find(played.begin(), played.end(), names[0]), played.end());
    EXPECT_NE(std::find(played.begin(), played.end(), names[2]), played.end());
    EXPECT_EQ(played.size(), 2u + 3u); // two sent cards, two islands and a swamp
    EXPECT_EQ(deck.GetBasicLandCounts(), (std::array<int32_t, 5>{0, 2, 1, 0, 0}));
    duel.reset();

    ParticipantDeck whole;
    whole.state = ParticipantDeck::STATE_WHOLE_DECK;
    network.received = &whole;
    duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    EXPECT_GE(duel->GetPlayers()[1]->GetDeck()->GetMainCards().size(), names.size());
}

TEST_F(DuelSetupTest, SettingUpASeatClearsOnlyThatSeatsCardCounters)
{
    ASSERT_NE(loader.GetCard(L"PLAINS", CARD_LOAD_FULL), nullptr);
    EXPECT_EQ(loader.AddSeatCardCount(0, L"PLAINS", 3), 3);
    EXPECT_EQ(loader.AddSeatCardCount(1, L"PLAINS", 2), 2);
    EXPECT_EQ(loader.AddSeatCardCount(3, L"PLAINS", 5), 5); // no player sits there
    std::unique_ptr<CDuel> duel = Build(TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(loader.GetSeatCardCount(0, L"PLAINS"), 0);
    EXPECT_EQ(loader.GetSeatCardCount(1, L"PLAINS"), 0);
    EXPECT_EQ(loader.GetSeatCardCount(3, L"PLAINS"), 5);
}

TEST_F(DuelSetupTest, PlayerNamesAreMadeUnique)
{
    CDuelConfig setup = TwoPlayerConfig();
    setup.teamCount = 3;
    setup.teamSizes = {1, 1, 1, 0};
    setup.teams[0].slots[0].name = L"Vessa";
    setup.teams[1].slots[0].name = L"VESSA";
    setup.teams[2].slots[0] = setup.teams[0].slots[0];
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    duel->StartGame(false, false, 1);
    EXPECT_EQ(duel->GetPlayers()[0]->GetDisplayName(), L"Vessa");
    EXPECT_EQ(duel->GetPlayers()[1]->GetDisplayName(), L"VESSA (1)");
    EXPECT_EQ(duel->GetPlayers()[2]->GetDisplayName(), L"Vessa (2)");
    // Running the check again after a reset keeps every suffix.
    duel->ResetPlayerNames();
    duel->MakePlayerNamesUnique();
    EXPECT_EQ(duel->GetPlayers()[1]->GetDisplayName(), L"VESSA (1)");
    EXPECT_EQ(duel->GetPlayers()[2]->GetDisplayName(), L"Vessa (2)");
}

// A player-data service with a signed-in profile for controller 0 and a fill-to-60 challenge.
class ProfileData : public CHeadlessPlayerData {
public:
    bool ChallengeFillsTo60() const override { return fill; }
    bool HasProfile(int32_t controller) const override { return controller == 0; }
    std::shared_ptr<const CDeckDefinition> FindProfileDeck(int32_t controller, const CDeckDefinition&) const override
    {
        return controller == 0 ? saved : nullptr;
    }
    bool GetProfileLandChoice(int32_t controller, const CDeckDefinition&, std::array<int32_t, 5>& counts) const override
    {
        if (controller != 0 || !hasLands) return false;
        counts = lands;
        return true;
    }
    bool GetProfileDeckLands(int32_t controller, const CDeckDefinition&, DeckLandChoice& out) const override
    {
        if (controller != 0 || !record) return false;
        out = *record;
        return true;
    }
    bool IsChallengeActive() const override { return challenge; }
    bool ChallengeSetsUpHand() const override { return challengeSetsUp; }
    bool fill = false;
    std::shared_ptr<CDeckDefinition> saved;
    bool hasLands = false;
    std::array<int32_t, 5> lands = {};
    std::optional<DeckLandChoice> record; // the profile's record of the deck: its lands
    bool challenge = false, challengeSetsUp = false;
};

// The game flow's type as the shell says it, and the automation harness running a script of a
// kind (-1: none).
class FlowShell : public CHeadlessShell {
public:
    int32_t GameFlowType() const override { return flow; }
    int32_t flow = 0;
};
class ScriptAutomation : public CHeadlessAutomation {
public:
    bool IsRunning() const override { return kind >= 0; }
    int32_t RunningScriptKind() const override { return kind; }
    int32_t kind = -1;
};

// How many cards of each basic land the player's library (the deck's main cards) holds, white to
// green.
const wchar_t* const BASIC_LANDS[5] = {L"PLAINS", L"ISLAND", L"SWAMP", L"MOUNTAIN", L"FOREST"};
std::array<int32_t, 5> BasicLandsIn(const CPlayer& player)
{
    std::array<int32_t, 5> counts = {};
    for (const CObject* card : player.GetLibrary()) {
        for (size_t c = 0; c < 5; ++c) counts[c] += card->GetSpec() && card->GetSpec()->GetKey() == BASIC_LANDS[c];
    }
    return counts;
}
std::array<int32_t, 5> BasicLandsOf(const CDeckDefinition& deck)
{
    std::array<int32_t, 5> counts = {};
    for (const DeckCardEntry& entry : deck.GetMainCards() | std::views::values) {
        for (size_t c = 0; c < 5; ++c) counts[c] += entry.name == BASIC_LANDS[c];
    }
    return counts;
}

// The named deck's cards of these names, as a profile's record of the deck saves them.
std::shared_ptr<CDeckDefinition> SavedForm(const CDeckDefinition& named, std::initializer_list<const wchar_t*> names)
{
    std::shared_ptr<CDeckDefinition> saved = CDeckDefinition::Copy(named);
    for (const wchar_t* name : names) saved->AddCardName(-1, name);
    return saved;
}

TEST_F(DuelSetupTest, AChallengeFillsAGivenDeckTo60WithoutTouchingTheRecordsDeck)
{
    ProfileData data;
    data.fill = true;
    services.playerData = &data;
    CDuelConfig setup = TwoPlayerConfig();
    std::shared_ptr<CDeckDefinition> given = CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
    ASSERT_NE(given, nullptr);
    const size_t before = given->GetMainCards().size();
    ASSERT_LT(before, 60u);
    setup.teams[0].slots[0].deck = given;
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    const CPlayer* player = duel->GetPlayers()[0];
    EXPECT_EQ(player->GetDeck()->CountMainCards(), 60);
    EXPECT_EQ(player->GetLibraryCount(), 60);
    EXPECT_EQ(given->GetMainCards().size(), before);
    // The other seat names its deck: no filling there.
    EXPECT_LT(duel->GetPlayers()[1]->GetDeck()->CountMainCards(), 60);
}

struct ProfileCase {
    const char* what;
    int32_t kind;
    bool localInfo;
    bool saved;
    bool hasLands;
    bool expectSavedCards;
    int32_t expectLands; // -1: the named deck's own
};

TEST_F(DuelSetupTest, ALocalHumansProfileBringsItsSavedDeckAndLands)
{
    const ProfileCase cases[] = {
        {"profile with saved entry and land choice", PLAYER_KIND_LOCAL_HUMAN, true, true, true, true, 3},
        {"profile with land choice only", PLAYER_KIND_LOCAL_HUMAN, true, false, true, false, 3},
        {"profile without anything saved", PLAYER_KIND_LOCAL_HUMAN, true, false, false, false, 0},
        {"no local record: no profile", PLAYER_KIND_LOCAL_HUMAN, false, true, true, false, 0},
        {"remote seat never reads the profile", PLAYER_KIND_REMOTE_HUMAN, true, true, true, false, 0},
    };
    std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
    ASSERT_NE(named, nullptr);
    // The shipped decks list their lands as cards; the pool adds only what a count asks for.
    ASSERT_EQ(named->GetBasicLandCounts(), (std::array<int32_t, 5>{}));
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileData data;
        data.saved = CDeckDefinition::Copy(*named);
        // The saved form: the first three cards of the deck.
        auto it = named->GetMainCards().begin();
        for (int32_t i = 0; i < 3; ++i, ++it) data.saved->AddCardName(it->first, it->second.name);
        if (!c.saved) data.saved.reset();
        data.hasLands = c.hasLands;
        data.lands = {0, 0, 0, 3, 0};
        services.playerData = &data;
        CDuelConfig setup = TwoPlayerConfig();
        setup.teams[0].slots[0].kind = c.kind;
        if (c.localInfo) setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
        std::unique_ptr<CDuel> duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        const CDeckDefinition& deck = *duel->GetPlayers()[0]->GetDeck();
        const int32_t cards = c.expectSavedCards ? 3 : named->CountMainCards();
        EXPECT_EQ(deck.CountMainCards(), cards + c.expectLands);
        EXPECT_EQ(duel->GetPlayers()[0]->GetLibraryCount(), cards + c.expectLands);
        EXPECT_EQ(deck.GetBasicLandCounts()[3], c.expectLands);
        services.playerData = nullptr;
    }
}

// A local human whose profile keeps a record of the deck plays the record's lands: counts chosen
// by hand as they are (never on top of the deck's own), or counts worked out for the record's
// cards and the game's deck size. The harness's own scripts (its duel scripts excepted) and a
// challenge that does not set the duel up play the deck as it was made.
TEST_F(DuelSetupTest, AProfileRecordGivesTheDeckItsLands)
{
    enum Record { NONE,
                  WORKED_OUT,
                  BY_HAND };
    struct Case {
        const char* what;
        Record record;
        int32_t flow;
        int32_t script;
        bool challenge, challengeSetsUp;
        std::array<int32_t, 5> lands; // the basic lands the library holds
    };
    // The saved cards: two red spells and a green one. Worked out: red 2/3 and green 1/3 of what
    // is left once each colour has the one land its costliest card asks for.
    const std::array<int32_t, 5> for60 = {0, 0, 0, 38, 19}, for40 = {0, 0, 0, 25, 12}, chosen = {0, 0, 0, 3, 0}, none = {};
    const Case cases[] = {
        {"worked out for 60 cards", WORKED_OUT, 0, -1, false, false, for60},
        {"worked out for 40 cards in a sealed game", WORKED_OUT, 13, -1, false, false, for40},
        {"chosen by hand", BY_HAND, 0, -1, false, false, chosen},
        {"chosen by hand in a sealed game", BY_HAND, 14, -1, false, false, chosen},
        {"no record: the deck's own lands", NONE, 0, -1, false, false, none},
        {"an automation duel script", WORKED_OUT, 0, 3, false, false, for60},
        {"another automation script plays the deck as made", WORKED_OUT, 0, 5, false, false, none},
        {"a challenge without its set-up", WORKED_OUT, 0, -1, true, false, none},
        {"a challenge without its set-up keeps a choice by hand", BY_HAND, 0, -1, true, false, chosen},
        {"a challenge that sets the duel up", WORKED_OUT, 0, -1, true, true, for60},
    };
    std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
    ASSERT_NE(named, nullptr);
    ASSERT_EQ(named->GetBasicLandCounts(), none);
    FlowShell flowShell;
    flowShell.SetGeneralConfig(config.get());
    services.shell = &flowShell;
    ScriptAutomation automation;
    services.automation = &automation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileData data;
        data.saved = SavedForm(*named, {L"RIDGE_BRUTE", L"CINDERFOOT_RAIDER", L"THORNBACK_BOAR"});
        if (c.record != NONE) {
            DeckLandChoice record;
            record.given = c.record == BY_HAND;
            record.flags = record.given ? DeckLandChoice::MANUAL_LANDS : 0;
            if (record.given) record.counts = {0, 0, 0, 3, 0};
            data.record = record;
            // What the profile answers for a choice by hand when its record's lands are not used.
            data.hasLands = record.given;
            data.lands = chosen;
        } else {
            data.saved.reset();
        }
        data.challenge = c.challenge;
        data.challengeSetsUp = c.challengeSetsUp;
        services.playerData = &data;
        flowShell.flow = c.flow;
        automation.kind = c.script;
        CDuelConfig setup = TwoPlayerConfig();
        setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
        std::unique_ptr<CDuel> duel = Build(setup);
        ASSERT_NE(duel, nullptr);
        const CPlayer& person = *duel->GetPlayers()[0];
        const int32_t cards = c.record == NONE ? named->CountMainCards() : 3;
        int32_t lands = 0;
        for (int32_t n : c.lands) lands += n;
        const std::array<int32_t, 5> own = BasicLandsOf(c.record == NONE ? *named : *data.saved);
        std::array<int32_t, 5> added = BasicLandsIn(person);
        for (size_t k = 0; k < 5; ++k) added[k] -= own[k];
        EXPECT_EQ(person.GetLibraryCount(), cards + lands);
        EXPECT_EQ(added, c.lands);
        EXPECT_EQ(person.GetDeck()->GetBasicLandCounts(), c.lands);
        services.playerData = nullptr;
    }
    services.shell = &shell;
    services.automation = nullptr;
}

// The computer opponent's duel copies are built from the main duel's set-up record on its
// workers, with no profile to ask: they are dealt the deck the profile shaped, card for card.
TEST_F(DuelSetupTest, ADuelCopyIsDealtTheDeckTheProfileShaped)
{
    std::shared_ptr<CDeckDefinition> named = CDeckTable::Instance().FindDeck(L"BRANNOC_EMBERGROVE");
    ASSERT_NE(named, nullptr);
    ProfileData data;
    data.saved = SavedForm(*named, {L"RIDGE_BRUTE", L"CINDERFOOT_RAIDER", L"THORNBACK_BOAR"});
    data.record = DeckLandChoice{};
    services.playerData = &data;
    CDuelConfig setup = TwoPlayerConfig();
    setup.teams[0].slots[0].localInfo = CPlayerLocalInfo::Create(0);
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    ASSERT_EQ(duel->GetPlayers()[0]->GetLibraryCount(), 60);
    EXPECT_EQ(duel->GetConfig().teams[1].slots[0].deck, nullptr) << "the computer's deck is built from its name";

    services.playerData = nullptr;
    int context = 0;
    copyContext = &context;
    std::unique_ptr<CDuel> copy = Build(duel->GetConfig());
    copyContext = nullptr;
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(copy->IsMainDuel());
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Ids(copy->GetPlayers()[i]->GetLibrary()), Ids(duel->GetPlayers()[i]->GetLibrary()));
    }
}

TEST_F(DuelSetupTest, PlanarGameWithoutAPlaneDeckInTheData)
{
    // The shipped data has a plane deck: only the two seats' decks are read again.
    CDeckTable::Instance().Clear();
    for (const char* name : {"BRANNOC_EMBERGROVE.xml", "BRANNOC_DUSKTIDE.xml"})
        ASSERT_TRUE(CDeckTable::Instance().ReadDeckFile(std::string("Decks\\") + name, name));
    CDuelConfig setup = TwoPlayerConfig();
    setup.gameType = GAME_TYPE_PLANAR;
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->GetPlaneDeckSource(), nullptr);
    EXPECT_EQ(duel->GetPlanarController(), nullptr);
    EXPECT_EQ(duel->CountZoneObjects(ZONE_PLANE_DECK, nullptr), 0);
}

TEST_F(DuelSetupTest, ThePersonaIsTheLastSeatedPlayersThatNamesOne)
{
    CDuelConfig setup = TwoHeadedConfig();
    setup.teams[0].slots[0].persona = L"Warden";
    setup.teams[0].slots[1].persona = L"Unseated"; // not in the seat table in the two-headed game
    setup.teams[1].slots[0].persona = L"Tidecaller";
    std::unique_ptr<CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->GetPersonaName(), L"Tidecaller");
    setup.teams[1].slots[0].persona.clear();
    duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->GetPersonaName(), L"Warden");
}

TEST_F(DuelSetupTest, APlanarGameGivesThePlaneDeckToTheStartingTeamsFirstPlayer)
{
    const std::string text = "<?xml version=\"1.0\"?><Deck version=\"1\"><Dataset name=\"BRANNOC_CORE\"/>"
                             "<Card name=\"PLAINS\" quantity=\"2\"/></Deck>";
    ASSERT_TRUE(CDeckTable::Instance().ReadDeckText(text, "Q76_PLANE_DECK.xml", -1));
    CDuelConfig setup = TwoPlayerConfig();
    setup.gameType = GAME_TYPE_PLANAR;
    setup.teams[0].turnFlag = 0;
    setup.teams[1].turnFlag = 1;
    std::unique_ptr<CDuel> planar = Build(setup);
    ASSERT_NE(planar, nullptr);
    EXPECT_EQ(planar->GetPlaneDeckSource(), CDeckTable::Instance().FindDeck(L"Q76_PLANE_DECK"));
    EXPECT_EQ(planar->GetPlanarController(), planar->GetTeamAt(1)->GetFirstPlayer());
    const int32_t withPlanes = planar->GetTeamAt(1)->GetFirstPlayer()->GetLibraryCount() +
                               planar->CountZoneObjects(ZONE_PLANE_DECK, nullptr);
    planar.reset();

    // The same seats outside a planar game: no plane deck, and the deck's two cards are missing.
    setup.gameType = GAME_TYPE_FREE_FOR_ALL;
    std::unique_ptr<CDuel> plain = Build(setup);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPlaneDeckSource(), nullptr);
    EXPECT_EQ(plain->GetPlanarController(), nullptr);
    EXPECT_EQ(plain->GetTeamAt(1)->GetFirstPlayer()->GetLibraryCount() + 2, withPlanes);
}

TEST_F(DuelSetupTest, APlaneDeckShuffleIsRecordedUndoneRedoneAndStreamed)
{
    const std::string text = "<?xml version=\"1.0\"?><Deck version=\"1\"><Dataset name=\"BRANNOC_CORE\"/>"
                             "<Card name=\"PLAINS\" quantity=\"1\"/></Deck>";
    ASSERT_TRUE(CDeckTable::Instance().ReadDeckText(text, "Q76_PLANE_DECK.xml", -1));
    CDuelConfig setup = TwoPlayerConfig();
    setup.gameType = GAME_TYPE_PLANAR;
    std::unique_ptr<CDuel> duel = PlanarDuelWithNinePlanes(setup);
    ASSERT_NE(duel, nullptr);
    duel->StartGame(false, false, 7);
    duel->SetRunning(true);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const std::vector<CObject*> before = *duel->GetDuelZone(ZONE_PLANE_DECK);
    ASSERT_EQ(before.size(), 9u);
    const int32_t start = undo.GetRecordCount();
    duel->ShufflePlaneDeck();
    const std::vector<CObject*> after = *duel->GetDuelZone(ZONE_PLANE_DECK);
    ASSERT_NE(Ids(after), Ids(before)) << "seed 7 moves the nine cards";
    ASSERT_EQ(undo.GetRecordCount(), start + 1);
    const CUndoRecord& record = *undo.LastRecord();
    EXPECT_EQ(record.kind, UNDO_PLANE_DECK_ORDER);
    EXPECT_EQ(record.SubjectId(), UndoIdOf(duel->GetPlanarController()));
    ASSERT_NE(record.extra, nullptr);
    ASSERT_EQ(record.extra->count, 9);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(record.extra->oldOrder[i], UndoIdOf(before[i]));
        EXPECT_EQ(record.extra->newOrder[i], UndoIdOf(after[i]));
    }

    undo.MoveToIndex(start);
    EXPECT_EQ(Ids(*duel->GetDuelZone(ZONE_PLANE_DECK)), Ids(before));
    undo.MoveToIndex(start + 1);
    EXPECT_EQ(Ids(*duel->GetDuelZone(ZONE_PLANE_DECK)), Ids(after));
    undo.Resume(false);

    // Through a stream, into a fresh planar duel of the same set-up.
    uint32_t size = 0;
    int32_t count = 0;
    const uint8_t* data = undo.Serialise(-1, size, count, 0);
    const std::vector<uint8_t> stream(data, data + size);
    std::unique_ptr<CDuel> fresh = PlanarDuelWithNinePlanes(setup);
    ASSERT_NE(fresh, nullptr);
    fresh->SetRunning(true);
    uint32_t readOffset = 0;
    int32_t readCount = 0;
    int32_t saved = 0;
    ASSERT_TRUE(fresh->GetUndoBuffer().LoadStream(stream.data(), stream.size(), readOffset, readCount, nullptr, &saved));
    fresh->GetUndoBuffer().MoveTo(saved);
    fresh->GetUndoBuffer().Resume(false);
    std::vector<int32_t> freshKeys, keys;
    for (CObject* object : *fresh->GetDuelZone(ZONE_PLANE_DECK)) freshKeys.push_back(UndoIdOf(object));
    for (CObject* object : after) keys.push_back(UndoIdOf(object));
    EXPECT_EQ(freshKeys, keys);

    // Without a plane deck nothing is shuffled or recorded.
    std::unique_ptr<CDuel> plain = Build(TwoPlayerConfig());
    ASSERT_NE(plain, nullptr);
    const int32_t records = plain->GetUndoBuffer().GetRecordCount();
    plain->ShufflePlaneDeck();
    EXPECT_EQ(plain->GetUndoBuffer().GetRecordCount(), records);
}

// The duel gathers the land pool a deck's play list draws its basic lands from.
TEST_F(DuelSetupTest, PlayListDrawsLandsFromThePool)
{
    std::string error;
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    ASSERT_TRUE(CDeckTable::Instance().ReadDeckText(R"(<Deck is_green="true"><Card name="UNKNOWN_X" quantity="25"/></Deck>)", "POOLED.xml", -1));
    std::shared_ptr<CDeckDefinition> deck = CDeckTable::Instance().FindDeck(L"POOLED");
    EXPECT_EQ(deck->BuildPlayList(nullptr, 60, 0, 0), 35);
    EXPECT_EQ(deck->GetBasicLandCounts()[LAND_GREEN], 35);
    EXPECT_EQ(deck->GetMainCards().count(-1), 25u + 35u);
    CardSpecPtr forest = loader.GetCard(L"FOREST", CARD_LOAD_FULL);
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(loader.GetCard(std::prev(deck->GetMainCards().end())->second.name, CARD_LOAD_FULL), forest);

    // With a player's choice: counts given by hand are used and kept; otherwise the worked-out
    // counts are, and the choice keeps them with its manual bit cleared (the other bits stay).
    struct Case {
        const char* what;
        bool given;
        std::array<uint8_t, 5> counts;
        uint16_t flags;
        int32_t added;
        std::array<uint8_t, 5> keeps;
        uint16_t keepsFlags;
    };
    const Case cases[] = {
        {"chosen by hand", true, {2, 0, 0, 0, 4}, 0x14, 6, {2, 0, 0, 0, 4}, 0x14},
        {"worked out", false, {9, 9, 9, 9, 9}, 0x14, 35, {0, 0, 0, 0, 35}, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(CDeckTable::Instance().ReadDeckText(R"(<Deck is_green="true"><Card name="UNKNOWN_X" quantity="25"/></Deck>)", "POOLED.xml", -1));
        deck = CDeckTable::Instance().FindDeck(L"POOLED");
        DeckLandChoice choice{c.counts, c.given, c.flags};
        EXPECT_EQ(deck->BuildPlayList(&choice, 60, 0, 0), c.added);
        EXPECT_EQ(deck->GetMainCards().count(-1), 25u + static_cast<size_t>(c.added));
        EXPECT_EQ(choice.counts, c.keeps);
        EXPECT_EQ(choice.given, c.given);
        EXPECT_EQ(choice.flags, c.keepsFlags);
    }
}

} // namespace
