// Participants who leave a running duel: noted by the session's event, carried out by the duel.
#include "game/network/NetDepartures.h"

#include "engine/net/DataDist.h"
#include "engine/net/HostMigration.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/system/Utf.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetResults.h"
#include "game/network/NetTimers.h"
#include "game/network/NetVoice.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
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
// The network ids of the seats the old host played, and of participants whose session players
// went during the migration: each is a departure once the migration ends.
std::vector<uint32_t> s_migrationDepartures;
NetDepartureNotices s_notices;
NetDepartureHooks s_hooks;
uint32_t s_periodClockMs = 0;
NetDuelNotice s_shown;
bool s_showing = false;
struct Settle {
    bool pending = false, removeDisconnected = false, eliminateRemote = false;
};
Settle s_settle;

bool InDuelMode(int32_t mode)
{
    return mode == NET_MODE_PLAYING || mode == NET_MODE_NEW_HOST_WAITING || mode == NET_MODE_RESYNCHRONISING;
}

// The duel plays on through a migration that started in it.
bool DuelUnderWay()
{
    const int32_t mode = NetGetGameMode();
    return InDuelMode(mode) || (mode == NET_MODE_MIGRATING && InDuelMode(s_modeBeforeMigration));
}

// What becomes of a departed participant's record, decided on this machine's role: true when it
// stays, taken over (this machine's computer on a host, the host's on a client).
bool DecideDeparture(NetPlayerInfo& record, bool host)
{
    Departure d;
    d.networkId = record.NetworkId();
    d.human = record.kind == NET_REMOTE_HUMAN;
    d.name = record.name;
    // A computer participant always goes on; a human only with the take-over setting.
    d.takeOver = NetAITakeover || !d.human;
    s_departures.push_back(d);
    if (!d.takeOver) return false;
    record.ddPlayer = nullptr;
    if (host) {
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

// A departed participant whose record is not kept: its lobby seat is freed and the record goes.
void FreeDepartedRecord(NetPlayerInfo* record)
{
    for (LobbySlot& s : LobbySlots()) {
        if (s.occupant != record) continue;
        SetSlotOccupant(s, nullptr);
        if (s.index >= 0 && s.index < 4) NetLobbySlotMarks().changed[s.index] = true;
    }
    NetRemovePlayer(record);
}

// The departures the migration left: the old host's seats and those whose session players went
// while it ran.
void CarryOutMigrationDepartures(bool host)
{
    const std::vector<uint32_t> ids = std::move(s_migrationDepartures);
    s_migrationDepartures.clear();
    if (!InDuelMode(s_modeBeforeMigration)) return;
    for (const uint32_t id : ids) {
        NetPlayerInfo* record = NetFindPlayerByKey(id);
        if (!record || IsLocalKind(record->kind)) continue;
        if (!DecideDeparture(*record, host)) FreeDepartedRecord(record);
    }
}

// The pending end state when none is (and the game flow chose none): the game flow hears it at
// once outside the duel, after the duel's frame in it.
void EndWith(int32_t state) { NetEndGameFromNetwork(state); }

void RaiseFlag(const char* flag)
{
    if (s_hooks.raiseFlag) s_hooks.raiseFlag(flag);
    else NetUserProperties()[flag] = 1;
}

// The session player an event names (id at byte 4, generation at 6), while it still exists.
const qvDDPlayerRecord* EventPlayerRecord(const qvDDMessageInfo& info)
{
    if (!info.message || info.length < 8) return nullptr;
    qvDDPlayerRecord* record = nullptr;
    if (DDFindPlayer(&record, info.message[4]) != 0 || !record) return nullptr;
    return record->generation == qv_GetU16(info.message + 6) ? record : nullptr;
}

NetPlayerInfo* FindRecordOf(const qvDDPlayerRecord* player)
{
    if (!player) return nullptr;
    for (NetPlayerInfo* p : NetPlayerList())
        if (p->ddPlayer == player) return p;
    return nullptr;
}

// A departure noted while its session player still exists. A record that stays, taken over,
// lets go of the session player at once (as its destruction would: its lobby seat keeps the
// record); one that goes keeps it, and the destruction frees it. During a migration the new
// host decides, at the destruction.
void NoteBeforeDestruction(NetPlayerInfo& record)
{
    if (record.departureNoted || IsLocalKind(record.kind) || NetGetGameMode() == NET_MODE_MIGRATING || !DuelUnderWay() ||
        record.teamIndex < 0 || record.playerIndex < 0)
        return;
    const qvDDPlayerRecord* const link = record.ddPlayer;
    record.departureNoted = 1;
    record.departureKept = DecideDeparture(record, DDIsHost()) ? 1 : 0;
    if (!record.departureKept) return;
    for (LobbySlot& slot : LobbySlots())
        if (link && slot.occupantPlayer == link) slot.occupantPlayer = nullptr;
    NetDetachDepartedPlayer(record);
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
    s_migrationDepartures.clear();
    s_notices = {};
    s_settle = {};
    s_periodClockMs = 0;
    s_showing = false;
}

void NetRequestSettle(bool removeDisconnected, bool eliminateRemote)
{
    s_settle.pending = true;
    s_settle.removeDisconnected |= removeDisconnected;
    s_settle.eliminateRemote |= eliminateRemote;
}

bool NetSettlePending() { return s_settle.pending; }

bool NetMemberDisconnected(const qvDDMember* member)
{
    bool listed = false;
    for (const qvDDMember* m = DDGetFirstMember(); m && !listed; m = DDGetNextMember(m)) listed = m == member;
    return !member || !listed || (member->flags & (QV_MEMBER_REMOVED | QV_MEMBER_MARKED | QV_MEMBER_UNREACHABLE));
}

int NetRemoveDisconnectedPlayers(VOR::CDuel& duel)
{
    std::vector<uint32_t> gone;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->teamIndex < 0 || p->playerIndex < 0) continue;
        const qvDDMember* member = IsLocalKind(p->kind) ? DDGetLocalMember() : (p->ddPlayer ? p->ddPlayer->member : nullptr);
        if (NetMemberDisconnected(member)) gone.push_back(p->NetworkId());
    }
    int n = 0;
    for (const uint32_t id : gone)
        if (VOR::CPlayer* player = duel.FindPlayerByUniqueId(int32_t(id)); player && NetRemoveDepartedPlayer(duel, *player, NetAITakeover)) ++n;
    return n;
}

void NetDetachDepartedPlayer(const NetPlayerInfo& record)
{
    // A seat finds its participant by its network id, so the link goes with the record; what
    // remains is the client's end of a session that closed in the duel.
    if (DDIsHost() || !DuelUnderWay() || NetPendingEndState() != NET_END_HOST_GONE) return;
    size_t others = 0;
    for (const NetPlayerInfo* p : NetPlayerList())
        if (p != &record) ++others;
    if (others <= 1) NetRequestSettle(false, true);
}

void NetSettleDuelAfterDeparture(VOR::CDuel& duel)
{
    if (duel.IsGameOver()) return;
    duel.ProcessIdle();
}

// ---- session events --------------------------------------------------------------------------

uint32_t NetGamePeriodClockMs() { return s_periodClockMs; }

void NetOnSessionClosed()
{
    const bool voluntary = NetLeaveInProgress();
    const int32_t end = DDIsHost() || voluntary ? NET_END_SESSION_CLOSED : NET_END_HOST_GONE;
    if (NetGetGameMode() == NET_MODE_MIGRATING) {
        const int state = DDGetMigrationState();
        if (state != QV_MSTATE_NONE && state != QV_MSTATE_MIGRATION_SUCCESSFUL && state != QV_MSTATE_MIGRATION_FAILED) DDAbortMigration();
        NetSetGameMode(NET_MODE_PLAYING);
    }
    // A leave of this machine's own goes where the player took it; a closed session ends the game.
    if (!DDIsHost() && !voluntary) EndWith(end);
    DDSetOption(1, 20, 21);
    // A duel that was playing keeps its mode until its frame took the end in.
    if (NetGetGameMode() != NET_MODE_PLAYING) NetSetGameMode(NET_MODE_NONE);
}

void NetOnPlayerCreateFailed()
{
    NetGetEndNotices().createFailed = true;
    if (NetPendingEndState()) return;
    if (NetGetGameMode() == NET_MODE_PLAYING && DDIsHost()) NetRequestSettle(false, false);
    EndWith(NET_END_HOST_GONE);
}

void NetEndAfterHostLost()
{
    NetGetEndNotices().hostLost = true;
    if (NetPendingEndState()) return;
    if (NetGetGameMode() == NET_MODE_PLAYING) {
        // The host's member carries the dropped mark: its seats are among the gone.
        if (qvDDMember* host = DDGetHostMember(); host && !(host->flags & QV_MEMBER_LOCAL)) host->flags |= QV_MEMBER_MARKED;
        NetRequestSettle(true, true);
    }
    EndWith(NET_END_HOST_GONE);
}

void NetInstallDepartureHandlers()
{
    DDSetEventHandler(QV_EVT_GAME_PERIOD_STARTED, [](const qvDDMessageInfo& info) {
        s_periodClockMs = NetOnGamePeriodStarted(info.message && info.length >= 8 ? qv_GetU32(info.message + 4) : DDNow());
        return 0;
    });
    DDSetEventHandler(QV_EVT_SESSION_CLOSED, [](const qvDDMessageInfo&) {
        NetOnSessionClosed();
        return 0;
    });
    DDSetEventHandler(QV_EVT_PLAYER_CREATE_FAILED, [](const qvDDMessageInfo&) {
        NetOnPlayerCreateFailed();
        return 0;
    });
    DDSetEventHandler(QV_EVT_PLAYER_LEAVING, [](const qvDDMessageInfo& info) {
        NetOnPlayerLeaving(EventPlayerRecord(info));
        return 0;
    });
    DDSetEventHandler(QV_EVT_PLAYER_TRANSFERRED, [](const qvDDMessageInfo& info) {
        NetOnPlayerTransferred(EventPlayerRecord(info));
        return 0;
    });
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

const NetDuelNotice* NetUpdateDuelNotice(uint32_t nowMs, const std::function<std::wstring(const char* key)>& textOf)
{
    std::wstring name;
    if (const char* key = NetDepartureNoticeKey(&name)) {
        std::wstring text = textOf ? textOf(key) : std::wstring();
        if (text.empty()) text = qv_Utf8ToWStr(key);
        if (const size_t at = text.find(L"%s"); at != std::wstring::npos) {
            text.replace(at, 2, name);
        } else {
            text += L" " + name;
        }
        s_shown = NetDuelNotice{key, std::move(text), nowMs};
        s_showing = true;
        s_notices.takenOver = false;
        s_notices.playerLeft = false;
    }
    if (s_showing && nowMs - s_shown.fromMs >= NET_DEPARTURE_NOTICE_MS) s_showing = false;
    return s_showing ? &s_shown : nullptr;
}

bool NetNoteDeparture(NetPlayerInfo& record)
{
    // Noted when the session said the player was leaving or moved: the decision stands.
    if (record.departureNoted) return record.departureKept != 0;
    if (IsLocalKind(record.kind) || !DuelUnderWay() || record.teamIndex < 0 || record.playerIndex < 0) return false;
    if (NetGetGameMode() == NET_MODE_MIGRATING) {
        // Who plays the seat from now on is known only once the new host is: the record waits.
        const uint32_t id = record.NetworkId();
        if (std::find(s_migrationDepartures.begin(), s_migrationDepartures.end(), id) == s_migrationDepartures.end())
            s_migrationDepartures.push_back(id);
        record.ddPlayer = nullptr;
        return true;
    }
    return DecideDeparture(record, DDIsHost());
}

NetPlayerInfo* NetOnPlayerLeaving(const qvDDPlayerRecord* player)
{
    NetPlayerInfo* record = FindRecordOf(player);
    // A computer goes on whatever happens to its machine: its seat is decided when its player
    // is destroyed or moved.
    if (record && record->kind != NET_REMOTE_AI) NoteBeforeDestruction(*record);
    return record;
}

NetPlayerInfo* NetOnPlayerTransferred(const qvDDPlayerRecord* player)
{
    NetPlayerInfo* record = FindRecordOf(player);
    if (!record) return nullptr;
    // Nobody speaks through the moved player from its old machine.
    NetVoiceForget(*record);
    NoteBeforeDestruction(*record);
    return record;
}

int NetHandleDepartures(VOR::CDuel& duel)
{
    if (s_settle.pending) {
        const Settle settle = s_settle;
        s_settle = {};
        if (settle.removeDisconnected) NetRemoveDisconnectedPlayers(duel);
        if (settle.eliminateRemote) NetEliminateRemainingTeams(duel);
        NetSettleDuelAfterDeparture(duel);
    }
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
        // Nobody answers for the seat any more: a response it held is given up and what it was
        // asked is cancelled.
        VOR::CTurnStructure& turn = duel.GetTurnStructure();
        if (turn.GetInterruptHolder() == &player) turn.RestartInterruptWindow();
        NetCloseOpenQueries(player);
        player.RemoveOwnedObjects();
        player.MarkOutOfGame();
        duel.ProcessIdle();
        // A declaration it was making ends with what it had declared (an illegal one repaired).
        if (player.CanFinishDeclaringAttackers(false))
            player.FinishDeclaringAttackers(false);
        else if (player.CanFinishDeclaringBlockers(false))
            player.FinishDeclaringBlockers(false);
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
    if (s_hooks.playerLeft) s_hooks.playerLeft(player);
    return true;
}

int NetCloseOpenQueries(VOR::CPlayer& player)
{
    VOR::CPlayerQuerySlots& slots = player.GetQuerySlots();
    VOR::CQueryBase* const open[] = {slots.GetPumpQuery(), slots.GetTargetQuery(), slots.GetChooseItemQuery(),
                                     slots.GetColourQuery(), slots.GetMessageBoxQuery(), slots.GetManaQuery()};
    const VOR::CDuel* duel = player.GetDuel();
    const bool ownTurn = duel && duel->GetTurnStructure().IsActiveTeam(player.GetTeam());
    int closed = 0;
    for (VOR::CQueryBase* query : open) {
        if (!query || query->IsCancelled()) continue; // one query may fill two slots
        query->ForceCancel();
        NetCountCancelledQuery(NetFindPlayerByKey(uint32_t(player.GetUniqueId())), ownTurn);
        ++closed;
    }
    if (closed == 0) return 0;
    // The player's own service releases a cancelled query and unwinds the decision that asked it.
    player.UpdatePumpQuery();
    player.UpdateTargetQuery();
    player.UpdateChooseItemQuery();
    player.UpdateColourQuery();
    player.UpdateMessageBoxQuery();
    player.UpdateManaQuery();
    return closed;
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

uint32_t NetDuelMigrationFlags()
{
    bool computer = false;
    for (const NetPlayerInfo* p : NetPlayerList())
        if (p->kind == NET_LOCAL_AI || p->kind == NET_REMOTE_AI) computer = true;
    return !computer && !NetAITakeover ? QV_MIGRATE_TWO_CANDIDATES : QV_MIGRATE_ALWAYS;
}

void NetApplyDuelMigrationFlags()
{
    const uint32_t flags = NetDuelMigrationFlags();
    if (qvDDSessionDesc* session = DDGetSession(); session && DDGetRunLevel() == 3) session->migrationFlags = flags;
    if (DDMigrationRegistered()) DDResetMigration(flags);
}

void NetApplyLobbyMigrationFlags()
{
    const uint32_t flags = DDGetMigrationFlags();
    if (!(flags & QV_MIGRATE_TWO_CANDIDATES) || DDMigrationInProgress()) return;
    const uint32_t lobby = (flags & ~QV_MIGRATE_TWO_CANDIDATES) | NET_MIGRATE_NEVER;
    if (qvDDSessionDesc* session = DDGetSession(); session && DDGetRunLevel() == 3) session->migrationFlags = lobby;
    if (DDMigrationRegistered()) DDResetMigration(lobby);
}

void NetOnMigrationStarted()
{
    if (NetGetGameMode() == NET_MODE_MIGRATING) return;
    s_modeBeforeMigration = NetGetGameMode();
    NetSetGameMode(NET_MODE_MIGRATING);
    // The seats the old host plays: whoever hosts next takes them over or takes them out.
    s_migrationDepartures.clear();
    const qvDDMember* oldHost = DDGetHostMember();
    if (!oldHost || (oldHost->flags & QV_MEMBER_LOCAL)) return;
    for (const NetPlayerInfo* p : NetPlayerList())
        if (!IsLocalKind(p->kind) && p->ddPlayer && p->ddPlayer->member == oldHost && p->teamIndex >= 0 && p->playerIndex >= 0)
            s_migrationDepartures.push_back(p->NetworkId());
}

void NetOnMigrationEnded(int32_t migrationState)
{
    if (migrationState == QV_MSTATE_MIGRATION_SUCCESSFUL) {
        const bool host = DDIsHost();
        CarryOutMigrationDepartures(host);
        if (host) {
            NetBecomeHost();
        } else {
            NetSetGameMode(s_modeBeforeMigration);
            // A resynchronisation that was running starts again with the new host.
            if (s_modeBeforeMigration == NET_MODE_RESYNCHRONISING) NetSetLocalStatusSyncing();
            NetContinueAsClient();
        }
    } else if (migrationState == QV_MSTATE_MIGRATION_FAILED) {
        // The layer left the session: the game ends as with a host that went.
        s_migrationDepartures.clear();
        if (NetGetGameMode() == NET_MODE_MIGRATING) NetSetGameMode(s_modeBeforeMigration);
        NetGetEndNotices().hostLost = true;
        NetEndGameFromNetwork(NET_END_HOST_GONE);
    } else {
        return;
    }
    // The layer's migration is over: a later host may go too.
    if (DDMigrationRegistered()) DDClearMigration();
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
        // The lobby the storefront shows now is this machine's: its content packs.
        const INetPlayerData* data = NetPlayerData();
        const uint32_t packs = data ? data->PackMask()[0] : 0;
        qv_Steam_SetLobbyData("PROPERTY_PACKBITS0", std::to_string(packs));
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
    if (NetPlayerList().size() == 1) {
        NetEndGameFromNetwork(DDIsHost() ? NET_END_CLIENT_QUIT : NET_END_HOST_GONE);
        return;
    }
    // With two and more the duel goes on: this machine's participants tell the new host they
    // play, and once everyone does it resynchronises them all.
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        NetSetNetState(*p, 6);
        NetSendPlayerStatus(*p);
    }
}

} // namespace NET
