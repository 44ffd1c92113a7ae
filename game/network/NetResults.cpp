// Result positions, the host's result report and a ranked match's rating change.
#include "game/network/NetResults.h"

#include "engine/net/DataDist.h"
#include "engine/net/NAL.h"
#include "engine/net/SessionLayer.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetPlayers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <cmath>

namespace NET {

namespace {

// Nothing in these functions raises rankedResultsPending or mentorJoin. They have to be set
// through the reference NetResultState returns, and without rankedResultsPending a ranked match
// yields no rating.
NetResultFlags g_flags;
NetResultHooks g_hooks;

bool IsHost() { return g_hooks.isHost ? g_hooks.isHost() : DDIsHost(); }
int GamePeriodState() { return g_hooks.gamePeriodState ? g_hooks.gamePeriodState() : qv_Session_GamePeriodState(); }
int RunLevel() { return g_hooks.runLevel ? g_hooks.runLevel() : DDGetRunLevel(); }
// With the provider, true means the operation was called, not that it succeeded, since its outcome
// is not looked at here. A missing provider or operation gives false, which NetReportMatchResults
// passes on as not sent.
bool EndGamePeriod(const uint8_t* payload, size_t length)
{
    if (g_hooks.endGamePeriod) return g_hooks.endGamePeriod(payload, length);
    const qvNALProvider* provider = DDGetProvider();
    if (!provider || !provider->EndGamePeriod) return false;
    provider->EndGamePeriod(payload, length);
    return true;
}

void WriteBack(const NetResultDuel& view, VOR::CDuel& duel)
{
    for (int32_t i = 0; i < duel.GetTeamCount() && size_t(i) < view.teams.size(); ++i)
        if (VOR::CTeam* team = duel.GetTeamAt(i)) team->SetFinishingPlace(view.teams[size_t(i)].position);
}

} // namespace

void UpdateEloRatings(int32_t& loser, int32_t& winner, int32_t teams)
{
    const double k = teams < 3 ? 16.0 : 8.0;
    // The loser's expected score; what it gives up the winner gains, so a favourite that wins
    // gains little and an outsider that wins gains much.
    const double expected = 1.0 / (1.0 + std::pow(10.0, (double(winner) - double(loser)) / 400.0));
    // The change is worked out before either rating is written, so both sides use the old values.
    // With 1500 against 1500 and two teams it is 16 * 0.5 = 8, giving 1492 and 1508. If a 1900
    // loses to a 1500, the expected score is about 0.909 and the change 14.5, giving 1885 and
    // 1515.
    const double change = k * expected;
    loser = int32_t(std::lround(double(loser) - change));
    winner = int32_t(std::lround(double(winner) + change));
}

NetResultFlags& NetResultState() { return g_flags; }
NetResultHooks& NetResultHooksTable() { return g_hooks; }

// The view is a copy: positions filled into it reach the duel's teams when WriteBack puts them
// there.
NetResultDuel NetResultView(const VOR::CDuel& duel)
{
    NetResultDuel view;
    view.counter = duel.GetTeamsRemaining();
    for (int32_t i = 0; i < duel.GetTeamCount(); ++i) {
        const VOR::CTeam* team = duel.GetTeamAt(i);
        if (!team) continue;
        NetResultTeam t;
        t.position = team->GetFinishingPlace();
        t.out = team->IsEliminated();
        t.holdsLocalOrComputer = team->HasLocalHuman() || team->HasComputer();
        for (const VOR::CPlayer* player : team->GetPlayers()) {
            NetResultSeat seat;
            seat.id = uint32_t(player->GetUniqueId());
            seat.localHuman = player->IsLocalHuman();
            if (const NetPlayerInfo* info = NetFindPlayerByKey(seat.id)) seat.rating = info->rating;
            t.seats.push_back(seat);
        }
        view.teams.push_back(std::move(t));
    }
    return view;
}

int32_t NetTakeDeparturePosition(int32_t& counter, int32_t& position)
{
    // Only a team without a position counts down: one that lost already took its own.
    if (position == -1) {
        // The position is read before the count drops. From a counter of 3 the first team to leave
        // takes 3 and the next takes 2.
        position = counter;
        if (counter > 0) --counter;
    }
    return position;
}

void NetTakeDeparturePosition(VOR::CTeam& team)
{
    VOR::CDuel* duel = team.GetDuel();
    if (!duel) return;
    if (team.GetFinishingPlace() == -1) {
        team.SetFinishingPlace(duel->GetTeamsRemaining());
        duel->DecrementTeamsRemaining();
    }
    // The records are refreshed even when the team already had its position, so the result bytes
    // follow the team's stored place.
    for (const VOR::CPlayer* player : team.GetPlayers()) {
        NetPlayerInfo* info = NetFindPlayerByKey(uint32_t(player->GetUniqueId()));
        if (info && (info->kind == NET_LOCAL_HUMAN || info->kind == NET_REMOTE_HUMAN))
            info->resultByte = uint8_t(team.GetFinishingPlace());
    }
}

uint32_t NetGamePeriodClock(uint32_t periodStartMs)
{
    const uint64_t at = uint64_t(periodStartMs) + 1000u;
    // Adding 39 before the integer division rounds up but leaves exact multiples alone: a start of
    // 1000 gives 2000, a start of 1010 gives 2010 and then 2040. The sum is held in 64 bits so
    // that a start near the 32-bit limit does not wrap before it is rounded.
    return uint32_t((at + 39u) / 40u * 40u);
}

uint32_t NetOnGamePeriodStarted(uint32_t periodStartMs)
{
    g_flags.gamePeriodRunning = true;
    return NetGamePeriodClock(periodStartMs);
}

void NetAssignPositions(NetResultDuel& view)
{
    for (NetResultTeam& team : view.teams) {
        // The counter stays as it is, so two teams still in at a counter of 2 both finish at 2.
        if (team.position == -1) team.position = view.counter;
        for (const NetResultSeat& seat : team.seats) {
            NetPlayerInfo* info = NetFindPlayerByKey(seat.id);
            if (info && (info->kind == NET_LOCAL_HUMAN || info->kind == NET_REMOTE_HUMAN))
                info->resultByte = uint8_t(team.position);
        }
    }
}

// Calling this again is harmless to the places: a team that has one keeps it, and its players'
// result bytes are written with the same value.
void NetAssignResultSlots(VOR::CDuel* duel)
{
    g_flags.resultsAssigned = true;
    if (!duel) return;
    NetResultDuel view = NetResultView(*duel);
    NetAssignPositions(view);
    WriteBack(view, *duel);
}

std::array<uint8_t, 4> NetResultPayload()
{
    std::array<uint8_t, 4> payload = {};
    for (const NetPlayerInfo* info : NetPlayerList())
        if (info->lobbySlot >= 0 && info->lobbySlot <= 3) payload[size_t(info->lobbySlot)] = info->resultByte;
    return payload;
}

bool NetReportMatchResults(VOR::CDuel* duel)
{
    // Assigning comes first because NetResultPayload reads the result bytes it stores in the
    // participants' records.
    NetAssignResultSlots(duel);
    bool sent = false;
    if (IsHost() && GamePeriodState() == 3) {
        const std::array<uint8_t, 4> payload = NetResultPayload();
        sent = EndGamePeriod(payload.data(), payload.size());
    }
    // The flag drops on a client and after a failed send too, so it says nothing about whether the
    // report went.
    g_flags.gamePeriodRunning = false;
    return sent;
}

// Side B is the side treated as having lost: the local human's seats after a concession, the other
// seats when the host has gone, otherwise the seats of teams that are out. For example, a local
// 1600 conceding to a 1400 has an expected score of about 0.76, loses 12 and gets 1588 back.
std::optional<int32_t> NetComputeMatchRating(const NetResultDuel& view, bool conceded, bool hostGone)
{
    int64_t sumA = 0, sumB = 0;
    int32_t countA = 0, countB = 0;
    bool localIsB = true;
    for (const NetResultTeam& team : view.teams) {
        for (const NetResultSeat& seat : team.seats) {
            bool sideB;
            if (conceded)
                sideB = seat.localHuman;
            else if (hostGone)
                sideB = !seat.localHuman;
            else
                sideB = team.out;
            (sideB ? sumB : sumA) += seat.rating;
            ++(sideB ? countB : countA);
        }
        if (!conceded && !hostGone && team.holdsLocalOrComputer) localIsB = team.out;
    }
    if (conceded) localIsB = true;
    if (hostGone) localIsB = false;
    // A positive sum needs at least one seat, so this test also keeps the divisions below from
    // dividing by zero.
    if (view.teams.size() < 2 || sumA <= 0 || sumB <= 0) return std::nullopt;
    int32_t averageB = int32_t(sumB / countB), averageA = int32_t(sumA / countA);
    UpdateEloRatings(averageB, averageA, int32_t(view.teams.size()));
    return localIsB ? averageB : averageA;
}

std::optional<int32_t> NetUpdateMatchRatings(VOR::CDuel* duel, bool conceded)
{
    // This is tested before the match type, so the pending flag is cleared here whatever kind of
    // match is running.
    if (RunLevel() == 3 && g_flags.mentorJoin) {
        g_flags.rankedResultsPending = false;
        return std::nullopt;
    }
    if (NetMatchType != 1 || !g_flags.rankedResultsPending || !duel) return std::nullopt;
    const NetGameHooks& hooks = NetGameHooksTable();
    const bool hostGone = hooks.flowChosenState && hooks.flowChosenState() == NET_END_HOST_GONE;
    std::optional<int32_t> result = NetComputeMatchRating(NetResultView(*duel), conceded, hostGone);
    // Clearing the flag after a computed result makes later flow changes return nothing, so the
    // change is not applied to the match twice. When no result came out, the flag stays up and a
    // later call can try again.
    if (result) g_flags.rankedResultsPending = false;
    return result;
}

bool NetFlowStateLeavesDuel(int32_t state, int32_t value)
{
    if (value != 1) return false;
    // The duel's own leave, and every end the network imposes (a pending end state turns the
    // leave into it): each ends the duel, and the host's results go out with it.
    switch (state) {
    case NET_END_SESSION_CLOSED:
    case NET_END_HOST_GONE:
    case NET_END_CLIENT_QUIT:
    case NET_END_GRIEFING:
    case NET_END_LOST_CONTACT:
    case NET_END_KICKED:
    case NET_END_INVITE_FAILED:
    case NET_END_OPPONENT_LOST: return true;
    default: return false;
    }
}

std::optional<int32_t> NetOnFlowStateChanged(VOR::CDuel* duel, int32_t state, int32_t value, bool networkDuel)
{
    if (networkDuel && NetFlowStateLeavesDuel(state, value)) NetReportMatchResults(duel);
    if (NetMatchType != 1) return std::nullopt;
    // After a report this finds the positions already set and leaves them, but in a ranked match
    // that reported nothing it is what fills them in before the rating.
    NetAssignResultSlots(duel);
    return NetUpdateMatchRatings(duel, false);
}

} // namespace NET
