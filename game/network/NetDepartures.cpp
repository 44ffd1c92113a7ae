// Participants who leave a running duel: noted by the session's event, carried out by the duel.
#include "game/network/NetDepartures.h"

#include "engine/net/DataDist.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetResults.h"
#include "game/network/NetTimers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"

#include <vector>

namespace NET {

namespace {

struct Departure {
    uint32_t networkId = 0;
    bool takeOver = false; // else the seat leaves the duel
    bool human = false;
    std::wstring name;
};

std::vector<Departure> s_departures;
int32_t s_modeBeforeMigration = NET_MODE_NONE;
NetDepartureNotices s_notices;
NetDepartureHooks s_hooks;

bool InDuelMode(int32_t mode)
{
    return mode == NET_MODE_PLAYING || mode == NET_MODE_NEW_HOST_WAITING || mode == NET_MODE_RESYNCHRONISING;
}

void RaiseFlag(const char* flag)
{
    if (s_hooks.raiseFlag) s_hooks.raiseFlag(flag);
    else NetUserProperties()[flag] = 1;
}

// The human participants still in the game.
int CountHumans()
{
    int n = 0;
    for (const NetPlayerInfo* p : NetPlayerList())
        if (p->kind == NET_LOCAL_HUMAN || p->kind == NET_REMOTE_HUMAN) ++n;
    return n;
}

} // namespace

NetDepartureNotices& NetDepartureState() { return s_notices; }
NetDepartureHooks& NetDepartureHooksTable() { return s_hooks; }
size_t NetPendingDepartureCount() { return s_departures.size(); }

void NetClearDepartures()
{
    s_departures.clear();
    s_notices = {};
}

const char* NetDepartureNoticeKey(std::wstring* name)
{
    if (s_notices.takenOver) {
        if (name) *name = s_notices.takenOverName;
        return "NETWORK_PLAYER_TAKEN_OVER";
    }
    if (s_notices.playerLeft) {
        if (name) *name = s_notices.leftName;
        return "NETWORK_PLAYER_LEFT_DUEL";
    }
    return nullptr;
}

bool NetNoteDeparture(NetPlayerInfo& record)
{
    if (IsLocalKind(record.kind) || !InDuelMode(NetGetGameMode()) || record.teamIndex < 0 || record.playerIndex < 0) return false;
    Departure d;
    d.networkId = record.NetworkId();
    d.human = record.kind == NET_REMOTE_HUMAN;
    d.name = record.name;
    // A computer participant always goes on; a human only with the take-over setting.
    d.takeOver = NetAITakeover || !d.human;
    s_departures.push_back(d);
    if (!d.takeOver) return false;
    record.ddPlayer = nullptr;
    if (DDIsHost()) {
        // This machine's computer plays the seat from now on, with the status of its newest
        // participant.
        const std::vector<NetPlayerInfo*>& local = NetLocalPlayerList();
        const int32_t status = local.empty() ? record.netState : local.front()->netState;
        NetMakeLocalComputer(record);
        if (record.netState != status && record.lobbySlot >= 0) NetLobbySlotMarks().changed[record.lobbySlot] = true;
        record.netState = status;
    } else {
        record.kind = NET_REMOTE_AI;
    }
    return true;
}

int NetHandleDepartures(VOR::CDuel& duel)
{
    if (s_departures.empty()) return 0;
    const std::vector<Departure> notes = std::move(s_departures);
    s_departures.clear();
    const bool host = DDIsHost();
    int handled = 0;
    for (const Departure& d : notes) {
        for (VOR::CPlayer* player : duel.GetPlayers()) {
            if (uint32_t(player->GetUniqueId()) != d.networkId) continue;
            if (d.takeOver) {
                if (d.human) {
                    s_notices.takenOverName = d.name;
                    s_notices.takenOver = true;
                    RaiseFlag("ai_takeover_happened");
                }
                NetTakeOverDepartedPlayer(duel, *player, host);
            } else {
                if (d.human) {
                    s_notices.leftName = d.name;
                    s_notices.playerLeft = true;
                }
                NetRemoveDepartedPlayer(duel, *player, false);
            }
            ++handled;
            break;
        }
    }
    if (CountHumans() < 2) s_notices.noRemoteHumanLeft = true;
    return handled;
}

bool NetRemoveDepartedPlayer(VOR::CDuel& duel, VOR::CPlayer& player, bool keepObjects)
{
    if (duel.IsGameOver()) return false;
    VOR::CTeam* team = player.GetTeam();
    const bool wasOut = team && (team->IsEliminated() || team->GetFinishingPlace() != -1);
    if (!keepObjects) {
        player.RemoveOwnedObjects();
        player.MarkOutOfGame();
        duel.ProcessIdle();
    }
    if (team && !wasOut) {
        team->CheckLost();
        duel.CheckForGameOver();
        NetTakeDeparturePosition(*team);
    }
    // No combat damage step waits for a seat nobody plays.
    if (NetPlayerInfo* record = NetFindPlayerByKey(uint32_t(player.GetUniqueId()))) {
        NetSetFinishedCurrentCombat(*record, 1, true);
        NetSetFinishedCurrentCombat(*record, 2, true);
    }
    return true;
}

bool NetTakeOverDepartedPlayer(VOR::CDuel& duel, VOR::CPlayer& player, bool host)
{
    if (duel.IsGameOver() || player.IsComputer()) return false;
    // On a client the host's computer plays the seat; its moves arrive as the host's.
    if (host && !player.HandOverToAI(true)) return false;
    const std::wstring persona = s_hooks.personaName ? s_hooks.personaName(player) : std::wstring();
    if (!persona.empty()) player.SetNames(persona, true);
    duel.MakePlayerNamesUnique();
    return true;
}

int NetEliminateRemainingTeams(VOR::CDuel& duel)
{
    int n = 0;
    for (int32_t i = 0; i < duel.GetTeamCount(); ++i) {
        VOR::CTeam* team = duel.GetTeamAt(i);
        if (!team || team->IsEliminated() || team->HasLocalHuman() || team->HasComputer()) continue;
        team->Eliminate();
        ++n;
    }
    return n;
}

int32_t NetModeBeforeMigration() { return s_modeBeforeMigration; }

void NetOnMigrationStarted()
{
    if (NetGetGameMode() != NET_MODE_MIGRATING) s_modeBeforeMigration = NetGetGameMode();
    NetSetGameMode(NET_MODE_MIGRATING);
}

void NetOnMigrationEnded(int32_t migrationState)
{
    if (migrationState == 12) {
        NetBecomeHost();
        return;
    }
    if (migrationState != 13) return;
    NetSetGameMode(s_modeBeforeMigration);
    // A resynchronisation that was running starts again with the new host.
    if (s_modeBeforeMigration == NET_MODE_RESYNCHRONISING) NetSetLocalStatusSyncing();
    NetContinueAsClient();
}

bool NetBecomeHost()
{
    if (NetPlayerList().empty()) {
        NetEndGameFromNetwork(DDIsHost() ? NET_END_CLIENT_QUIT : NET_END_HOST_GONE);
        return false;
    }
    for (NetPlayerInfo* p : NetLocalPlayerList()) NetSetNetState(*p, 6);
    const bool inDuel = InDuelMode(s_modeBeforeMigration);
    if (DDIsHost()) {
        for (NetPlayerInfo* p : NetPlayerList()) {
            if (p->kind != NET_REMOTE_AI) continue;
            NetMakeLocalComputer(*p);
            NetSetNetState(*p, 6);
            if (inDuel && p->teamIndex >= 0 && p->playerIndex >= 0)
                s_departures.push_back(Departure{p->NetworkId(), true, false, p->name});
        }
    }
    NetSetGameMode(NET_MODE_NEW_HOST_WAITING);
    return true;
}

void NetContinueAsClient()
{
    if (!InDuelMode(s_modeBeforeMigration)) {
        NetRequestLeave();
        return;
    }
    if (NetPlayerList().size() == 1) NetEndGameFromNetwork(DDIsHost() ? NET_END_CLIENT_QUIT : NET_END_HOST_GONE);
    // With two and more the duel goes on: the new host resynchronises everyone.
}

} // namespace NET
