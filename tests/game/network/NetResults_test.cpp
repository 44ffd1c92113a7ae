// Result positions, the host's result report and a ranked match's rating change.
#include "game/network/NetResults.h"

#include "game/network/NetGame.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetPlayers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Team.h"
#include "tests/rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace NET;

constexpr uint32_t Id(int team, int player) { return uint32_t((team + 1) * 256 + (player + 1)); }

NetPlayerInfo* Record(int team, int player, uint32_t kind, int32_t slot)
{
    NetPlayerInfo* info = NetPlayerInfo::Init(kind == NET_LOCAL_HUMAN ? 0 : NET_REMOTE_INDEX, kind, nullptr, 0, slot);
    info->teamIndex = team;
    info->playerIndex = player;
    return info;
}

class NetResults : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        NetClearPlayers();
        NetResultState() = {};
        NetResultHooksTable() = {};
        NetMatchType = 0;
    }
};

TEST(EloRatings, TheLoserGivesUpWhatTheWinnerGainsByExpectedScore)
{
    struct Row {
        int32_t loser, winner, teams, loserAfter, winnerAfter;
    } rows[] = {
        {1500, 1500, 2, 1492, 1508}, // K 16, even odds: half of K
        {1500, 1500, 3, 1496, 1504}, // K 8 from three teams
        {1500, 1500, 4, 1496, 1504},
        {1200, 1600, 2, 1199, 1601}, // the favourite won: 16 / 11 = 1.45
        {1600, 1200, 2, 1585, 1215}, // the outsider won: 16 * 10 / 11 = 14.55
        {1000, 1000, 0, 992, 1008},  // below 3 teams is K 16
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.loser << " vs " << r.winner << ", " << r.teams << " teams");
        int32_t loser = r.loser, winner = r.winner;
        UpdateEloRatings(loser, winner, r.teams);
        EXPECT_EQ(loser, r.loserAfter);
        EXPECT_EQ(winner, r.winnerAfter);
    }
}

TEST_F(NetResults, DeparturesCountDownAndTheTeamsStillInShareTheCounter)
{
    // Four teams: the third leaves first, then the first; the other two end the duel.
    NetResultDuel view;
    view.counter = 4;
    view.teams.resize(4);
    EXPECT_EQ(NetTakeDeparturePosition(view.counter, view.teams[2].position), 4);
    EXPECT_EQ(NetTakeDeparturePosition(view.counter, view.teams[0].position), 3);
    EXPECT_EQ(view.counter, 2);
    NetAssignPositions(view);
    EXPECT_EQ(view.teams[0].position, 3);
    EXPECT_EQ(view.teams[1].position, 2);
    EXPECT_EQ(view.teams[2].position, 4);
    EXPECT_EQ(view.teams[3].position, 2);
    EXPECT_EQ(view.counter, 2) << "assigning does not count down";

    // A team that already has its position keeps it and the counter stays; it never goes
    // below 0.
    int32_t counter = 1, position = 7;
    EXPECT_EQ(NetTakeDeparturePosition(counter, position), 7);
    EXPECT_EQ(counter, 1);
    int32_t other = -1, last = -1;
    EXPECT_EQ(NetTakeDeparturePosition(counter, other), 1);
    EXPECT_EQ(NetTakeDeparturePosition(counter, last), 0);
    EXPECT_EQ(counter, 0);
}

TEST_F(NetResults, HumanRecordsCarryTheirTeamsPositionAndOnlySlotsZeroToThreeReachThePayload)
{
    NetPlayerInfo* localHuman = Record(0, 0, NET_LOCAL_HUMAN, 0);
    NetPlayerInfo* remoteHuman = Record(1, 0, NET_REMOTE_HUMAN, 3);
    NetPlayerInfo* computer = Record(1, 1, NET_LOCAL_AI, 2);    // no human: no byte
    NetPlayerInfo* farSlot = Record(2, 0, NET_REMOTE_HUMAN, 5); // out of the four slots
    NetResultDuel view;
    view.counter = 1;
    view.teams.resize(3);
    view.teams[0].seats = {{Id(0, 0), true, 0}};
    view.teams[1].seats = {{Id(1, 0), false, 0}, {Id(1, 1), false, 0}};
    view.teams[1].position = 3;                                         // it left
    view.teams[2].seats = {{Id(2, 0), false, 0}, {Id(3, 0), false, 0}}; // a seat without a record
    view.teams[2].position = 2;
    NetAssignPositions(view);
    EXPECT_EQ(localHuman->resultByte, 1);
    EXPECT_EQ(remoteHuman->resultByte, 3);
    EXPECT_EQ(computer->resultByte, 0);
    EXPECT_EQ(farSlot->resultByte, 2);
    EXPECT_EQ(NetResultPayload(), (std::array<uint8_t, 4>{1, 0, 0, 3}));
}

TEST_F(NetResults, AGamePeriodStartsOnTheNextFortyMillisecondsASecondOn)
{
    struct Row {
        uint32_t start, clock;
    } rows[] = {{0, 1000}, {1, 1040}, {40, 1040}, {41, 1080}, {123456, 124480}};
    for (const Row& r : rows) EXPECT_EQ(NetGamePeriodClock(r.start), r.clock) << r.start;
    EXPECT_FALSE(NetResultState().gamePeriodRunning);
    EXPECT_EQ(NetOnGamePeriodStarted(41), 1080u);
    EXPECT_TRUE(NetResultState().gamePeriodRunning);
}

TEST_F(NetResults, OnlyTheHostReportsAndOnlyWhileAGamePeriodRuns)
{
    Record(0, 0, NET_LOCAL_HUMAN, 1)->resultByte = 2;
    struct Row {
        bool host;
        int period;
        bool provider, sent;
    } rows[] = {
        {true, 3, true, true},
        {true, 0, true, false},  // no game period
        {false, 3, true, false}, // a client
        {true, 3, false, false}, // a provider without the operation
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.host << r.period << r.provider);
        std::vector<std::vector<uint8_t>> reports;
        NetResultHooksTable().isHost = [&] { return r.host; };
        NetResultHooksTable().gamePeriodState = [&] { return r.period; };
        NetResultHooksTable().endGamePeriod = [&](const uint8_t* payload, size_t length) {
            if (!r.provider) return false;
            reports.emplace_back(payload, payload + length);
            return true;
        };
        NetResultState().gamePeriodRunning = true;
        NetResultState().resultsAssigned = false;
        EXPECT_EQ(NetReportMatchResults(nullptr), r.sent);
        EXPECT_TRUE(NetResultState().resultsAssigned);
        EXPECT_FALSE(NetResultState().gamePeriodRunning);
        if (r.sent && r.provider) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], (std::vector<uint8_t>{0, 2, 0, 0}));
        } else {
            EXPECT_TRUE(reports.empty());
        }
    }
}

TEST_F(NetResults, TheFlowReportsOnLeavingANetworkDuelAndRatesOnEveryChangeOfARankedMatch)
{
    Record(0, 0, NET_LOCAL_HUMAN, 0)->resultByte = 1;
    struct Row {
        int32_t state, value, matchType;
        bool networkDuel, reported, assigned;
    } rows[] = {
        {4, 1, 0, true, true, true},    // leaving a network duel
        {4, 0, 0, true, false, false},  // state 4 without leaving
        {4, 1, 0, false, false, false}, // leaving a local duel
        {3, 0, 1, true, false, true},   // any change of a ranked match assigns
        {4, 1, 1, true, true, true},
        // A pending end state turns the duel's leave into itself: each of the network's end
        // states leaves the duel and reports as state 4 does.
        {6, 1, 0, true, true, true},
        {8, 1, 0, true, true, true},
        {11, 1, 0, true, true, true},
        {15, 1, 0, true, true, true},
        {16, 1, 0, true, true, true},
        {21, 1, 0, true, true, true},
        {24, 1, 0, true, true, true},
        {24, 1, 1, true, true, true},
        {24, 0, 0, true, false, false}, // an end state entered outside the duel
        {24, 1, 0, false, false, false},
        {7, 1, 0, true, false, false}, // no end state
        {20, 1, 0, true, false, false},
        {3, 1, 0, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << r.value << r.matchType << r.networkDuel);
        int reports = 0;
        NetResultHooksTable().isHost = [] { return true; };
        NetResultHooksTable().gamePeriodState = [] { return 3; };
        NetResultHooksTable().endGamePeriod = [&](const uint8_t*, size_t length) {
            EXPECT_EQ(length, 4u);
            ++reports;
            return true;
        };
        NetResultHooksTable().runLevel = [] { return 2; };
        NetResultState() = {};
        NetResultState().gamePeriodRunning = true;
        NetResultState().rankedResultsPending = true;
        NetMatchType = r.matchType;
        EXPECT_EQ(NetOnFlowStateChanged(nullptr, r.state, r.value, r.networkDuel), std::nullopt);
        EXPECT_EQ(reports, r.reported ? 1 : 0);
        EXPECT_EQ(NetResultState().resultsAssigned, r.assigned);
        // Without a duel no rating is computed and the ranked result stays pending.
        EXPECT_TRUE(NetResultState().rankedResultsPending);
    }
}

NetResultTeam Team(bool out, bool holds, std::vector<NetResultSeat> seats)
{
    NetResultTeam team;
    team.out = out;
    team.holdsLocalOrComputer = holds;
    team.seats = std::move(seats);
    return team;
}

TEST(NetMatchRating, SidesAveragesAndWhichSideIsLocal)
{
    const NetResultSeat me{Id(0, 0), true, 1500}, friendSeat{Id(0, 1), true, 1300};
    const NetResultSeat a{Id(1, 0), false, 1500}, b{Id(2, 0), false, 1700}, zero{Id(3, 0), false, 0};
    struct Row {
        const char* what;
        std::vector<NetResultTeam> teams;
        bool conceded, hostGone;
        std::optional<int32_t> rating;
    } rows[] = {
        // Conceded: the local humans lose, whoever is still in.
        {"conceded", {Team(false, true, {me}), Team(true, false, {a})}, true, false, 1492},
        // The host is gone: the local humans win.
        {"host gone", {Team(true, true, {me}), Team(false, false, {a})}, false, true, 1508},
        // Ordinary end: the team still in wins; its local human takes the winner's value.
        {"won", {Team(false, true, {me}), Team(true, false, {a})}, false, false, 1508},
        {"lost", {Team(true, true, {me}), Team(false, false, {a})}, false, false, 1492},
        // Averages over the side's players: 1400 (the local pair) against 1500.
        {"two-headed lost", {Team(true, true, {me, friendSeat}), Team(false, false, {a})}, false, false, 1394},
        // Free-for-all with three teams (K 8): the last marked team in duel order decides.
        {"last marked team out", {Team(false, true, {a}), Team(true, true, {me}), Team(true, false, {b})}, false, false, 1595},
        {"last marked team in", {Team(true, true, {b}), Team(false, true, {me}), Team(true, false, {a})}, false, false, 1505},
        // No marked team: side B.
        {"none marked", {Team(false, false, {a}), Team(true, false, {b})}, false, false, 1688},
        // Nothing computed: one team, or a side without a positive sum.
        {"one team", {Team(false, true, {me})}, true, false, std::nullopt},
        {"empty side", {Team(false, true, {me}), Team(false, false, {a})}, false, false, std::nullopt},
        {"zero ratings", {Team(false, true, {me}), Team(true, false, {zero})}, false, false, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        NetResultDuel view;
        view.teams = r.teams;
        EXPECT_EQ(NetComputeMatchRating(view, r.conceded, r.hostGone), r.rating);
    }
}

TEST_F(NetResults, AMentorJoinRatesNothingAndOnlyARankedMatchWithResultsPendingIsRated)
{
    int runLevel = 3;
    NetResultHooksTable().runLevel = [&] { return runLevel; };
    // Joined with a mentor join: no rating, and no longer pending, even outside a ranked match.
    NetResultState().mentorJoin = true;
    NetResultState().rankedResultsPending = true;
    EXPECT_EQ(NetUpdateMatchRatings(nullptr, false), std::nullopt);
    EXPECT_FALSE(NetResultState().rankedResultsPending);
    // Not joined: the mentor flag is not looked at; an unranked match leaves the flag alone.
    runLevel = 2;
    NetResultState().rankedResultsPending = true;
    NetMatchType = 0;
    EXPECT_EQ(NetUpdateMatchRatings(nullptr, false), std::nullopt);
    EXPECT_TRUE(NetResultState().rankedResultsPending);
}

// Over a real three-team duel: a team beaten by the rules, a team that departed, the winner.
class NetDuelResults : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        NetClearPlayers();
        NetResultState() = {};
        NetResultHooksTable() = {};
    }
    void TearDown() override
    {
        NetClearPlayers();
        NetResultHooksTable() = {};
        NetMatchType = 0;
        DuelFixture::TearDown();
    }
};

TEST_F(NetDuelResults, PositionsGoBackIntoTheTeamsAndTheRecordsAndTheRatingComesFromTheRecords)
{
    // The local human plays the second team; the others are remote.
    VOR::CDuelConfig setup = duel_test::ThreeTeamConfig(
        duel_test::TwoPlayerConfig(VOR::PLAYER_KIND_REMOTE_HUMAN, VOR::PLAYER_KIND_LOCAL_HUMAN));
    setup.teams[2].slots[0].kind = VOR::PLAYER_KIND_REMOTE_HUMAN;
    std::unique_ptr<VOR::CDuel> duel = Build(setup);
    ASSERT_NE(duel, nullptr);
    ASSERT_EQ(duel->GetTeamsRemaining(), 3);
    NetPlayerInfo* records[3] = {Record(0, 0, NET_LOCAL_HUMAN, 0), Record(1, 0, NET_REMOTE_HUMAN, 1),
                                 Record(2, 0, NET_REMOTE_HUMAN, 2)};
    for (NetPlayerInfo* r : records) r->rating = 1500;
    records[2]->rating = 1740;

    VOR::CTeam* first = duel->GetTeamAt(0);
    VOR::CTeam* second = duel->GetTeamAt(1);
    VOR::CTeam* third = duel->GetTeamAt(2);
    ASSERT_TRUE(third->LoseGame());
    NetTakeDeparturePosition(*third); // its player leaves after losing: nothing counts down
    EXPECT_EQ(duel->GetTeamsRemaining(), 2);
    NetTakeDeparturePosition(*first); // the first team's player left the duel
    EXPECT_EQ(records[0]->resultByte, 2) << "the departed human's record carries it at once";
    ASSERT_TRUE(first->LoseGame());
    EXPECT_EQ(first->GetFinishingPlace(), 2) << "a departure's position stands";
    EXPECT_EQ(duel->GetTeamsRemaining(), 1);

    NetAssignResultSlots(duel.get());
    EXPECT_TRUE(NetResultState().resultsAssigned);
    EXPECT_EQ(second->GetFinishingPlace(), 1);
    EXPECT_EQ(NetResultPayload(), (std::array<uint8_t, 4>{2, 1, 3, 0}));

    // Ranked: the second team (1500) beat the two that are out (1620 on average), K 8; the local
    // human's team is still in, so the local side is the winner's.
    NetMatchType = 1;
    NetResultHooksTable().runLevel = [] { return 2; };
    NetResultState().rankedResultsPending = true;
    const NetResultDuel view = NetResultView(*duel);
    ASSERT_EQ(view.teams.size(), 3u);
    EXPECT_TRUE(view.teams[0].out && !view.teams[1].out && view.teams[2].out);
    int32_t loser = 1620, winner = 1500;
    UpdateEloRatings(loser, winner, 3);
    EXPECT_EQ(winner, 1505);
    EXPECT_EQ(NetUpdateMatchRatings(duel.get(), false), winner);
    EXPECT_FALSE(NetResultState().rankedResultsPending);
    EXPECT_EQ(NetUpdateMatchRatings(duel.get(), false), std::nullopt) << "once a duel";

    // The game flow's change of state in the same ranked match rates it too, once.
    NetResultState().rankedResultsPending = true;
    EXPECT_EQ(NetOnFlowStateChanged(duel.get(), 3, 0, true), winner);
    EXPECT_FALSE(NetResultState().rankedResultsPending);
}

} // namespace
