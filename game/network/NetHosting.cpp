// Hosting, finding and joining, and the participants the session's players stand for.
#include "game/network/NetHosting.h"

#include "engine/net/HostMigration.h"
#include "engine/net/NAL.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/SteamProvider.h"
#include "engine/net/UdpProvider.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGame.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetVoice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

namespace NET {

namespace {

NetWaitHooks s_wait;
INetMetrics* s_metrics = nullptr;
uint32_t s_random = 1;
uint32_t s_sendPacing = NET_SEND_PACING_MS;
uint32_t s_sendGather = NET_SEND_GATHER_MS;
std::vector<NetSessionEntry> s_sessions;
NetSessionEntry s_invited;
NetSessionEntry* s_polled = nullptr; // the entry NetPollJoin confirms
int32_t s_lastJoin = 0;
uint32_t s_nextToken = 0;
// Participants of this machine waiting for their session player, by the word their request
// carried.
std::vector<std::pair<uint32_t, NetPlayerInfo*>> s_awaiting;

bool Quit() { return s_wait.quitRequested && s_wait.quitRequested(); }

bool Passed(uint32_t start, uint32_t ms) { return DDNow() - start >= ms; }

// A join the program's quit cut short leaves nothing joined: the session (when it was entered)
// is left with notice, and stopping the connection ends the provider's hand-shake and the
// storefront's lobby.
void GiveUpJoin();

void AbandonJoin()
{
    GiveUpJoin();
    if (DDGetRunLevel() == 3) DDLeaveSession();
    NetSetGameMode(NET_MODE_NONE);
    NetLeaveGame(true);
}

// A join whose wait ran out or whose pass failed ends there: the provider's hand-shake with the
// host and the storefront lobby it entered are given up, so no late answer admits this machine
// and the next join starts afresh. The connection stays started.
void GiveUpJoin()
{
    qv_Steam_CancelJoin();
    qv_Session_CancelJoin();
}

bool Listed(const NetPlayerInfo* p)
{
    const auto& all = NetPlayerList();
    return std::find(all.begin(), all.end(), p) != all.end();
}

// One pass of a blocking loop.
int Pump(const char* textKey)
{
    qv_Steam_RunCallbacks();
    const int flush = DDFlush(0x7F);
    DDService();
    NetSessionFrame();
    if (s_wait.waitingFrame) s_wait.waitingFrame(textKey);
    qv_Time_Wait(QV_DD_WAIT_STEP_MS);
    return flush;
}

void WaitForMetrics(const char* textKey)
{
    if (!s_metrics) return;
    const uint32_t start = DDNow();
    // A quit asked for meanwhile ends the wait as it ends the others.
    while (s_metrics->IsBusy() && !Quit()) {
        if (Passed(start, NET_METRICS_WAIT_MS)) {
            s_metrics->Terminate();
            break;
        }
        if (s_wait.waitingFrame) s_wait.waitingFrame(textKey);
        qv_Time_Wait(20);
        s_metrics->Update();
    }
}

// The players a network game type seats.
uint16_t PlayersOfType(int32_t type)
{
    switch (type) {
    case 3:
    case 8: return 3;
    case 4:
    case 5:
    case 6:
    case 9: return 4;
    default: return 2;
    }
}

bool SendTo(int index, qvDDMember* member, const uint8_t* message, size_t length)
{
    return NetSendToMember(index, member, message, length);
}

// What this machine's participants tell a peer that has just appeared: deck, status, details.
void Greet()
{
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        if (!p->ddPlayer) continue;
        NetSendDeckInfo(*p, false);
        NetSendPlayerStatus(*p);
        NetSendPlayerDetails(*p);
    }
}

void AskForSeat(const NetPlayerInfo& p)
{
    if (DDIsHost() || !p.ddPlayer) return;
    uint8_t m[4] = {};
    m[2] = uint8_t(p.ddPlayer->id + 1);
    SendTo(NET_MSG_REQUEST_SLOT, DDGetHostMember(), m, sizeof m);
}

// The host seats a remote participant and tells every peer.
void Seat(NetPlayerInfo& p)
{
    NetJoiner joiner;
    joiner.invited = p.creationFlag != 0;
    joiner.machine = p.ddPlayer ? p.ddPlayer->member : nullptr;
    const int32_t slot = FindFreeSlotForJoiner(&joiner);
    if (slot >= 0) {
        LobbySlot& s = LobbySlots()[size_t(slot)];
        const bool wasPrivate = s.type == SLOT_PRIVATE_WAITING;
        SetSlotOccupant(s, &p);
        SetLobbySlotType(wasPrivate ? SLOT_PRIVATE_FULL : SLOT_PUBLIC_FULL, s);
        NetLobbySlotMarks().occupied[slot] = true;
        NetLobbySlotMarks().changed[slot] = true;
    }
    if (p.ddPlayer) NetSendSeatsTo(p.ddPlayer->member);
    NetSendSlotAssignment(p);
    NetSendContentSpec(p);
    if (p.ddPlayer) NetSendCampaignDetails(p.ddPlayer->member);
}

// The host's own participants are ready once their session players exist (the host starts the
// match when everyone is ready): a human, and this machine's computers with it. A client's keep
// their status until their player says ready.
void SetCreatedStatus(NetPlayerInfo& p)
{
    if (!DDIsHost()) return;
    NetSetNetState(p, 3);
    if (p.kind == NET_LOCAL_HUMAN)
        for (NetPlayerInfo* other : NetLocalPlayerList())
            if (other->kind == NET_LOCAL_AI) NetSetNetState(*other, 3);
}

void Bind(qvDDPlayerRecord* record)
{
    for (const NetPlayerInfo* p : NetPlayerList())
        if (p->ddPlayer == record) return;
    const bool mine = record->member && (record->member->flags & QV_MEMBER_LOCAL);
    if (mine) {
        for (auto it = s_awaiting.begin(); it != s_awaiting.end(); ++it) {
            if (it->first != record->requesterWord) continue;
            NetPlayerInfo* p = it->second;
            s_awaiting.erase(it);
            if (!Listed(p)) return;
            p->ddPlayer = record;
            record->cameraOff = NetVoiceCameraEnabled() ? 0 : 1;
            NetEnsureAvatarMask(*p);
            record->gameByte2 = uint8_t(p->lobbySlot >= 0 ? p->lobbySlot : 255);
            if (p->lobbySlot >= 0) LobbySlots()[size_t(p->lobbySlot)].occupantPlayer = record;
            NetRefreshOptions(*p); // the details block now names the session player
            SetCreatedStatus(*p);
            NetSendSlotAssignment(*p);
            AskForSeat(*p);
            Greet();
            return;
        }
        return;
    }
    const uint32_t kind = (record->gameWord & 1) ? NET_REMOTE_AI : NET_REMOTE_HUMAN;
    NetPlayerInfo* p = NetPlayerInfo::Init(NET_REMOTE_INDEX, kind, record, (record->gameWord & 2) ? 1 : 0, -1);
    NetUpdateLobbyCard(*p);
    NetEnsureAvatarMask(*p);
    if (DDIsHost()) Seat(*p);
    else AskForSeat(*p);
    Greet();
}

qvDDPlayerRecord* EventPlayer(const qvDDMessageInfo& info)
{
    if (!info.message || info.length < 8) return nullptr;
    qvDDPlayerRecord* record = nullptr;
    if (DDFindPlayer(&record, info.message[4]) != 0 || !record) return nullptr;
    return record->generation == qv_GetU16(info.message + 6) ? record : nullptr;
}

int OnPlayerCreated(const qvDDMessageInfo& info)
{
    if (qvDDPlayerRecord* record = EventPlayer(info)) Bind(record);
    return 0;
}

int OnPlayerDestroyed(const qvDDMessageInfo& info)
{
    qvDDPlayerRecord* record = EventPlayer(info);
    if (!record) return 0;
    // This machine's own session player taken by the host with the dropped mark: it was kicked.
    const bool kicked = !DDIsHost() && (record->flags & NET_PLAYER_DROPPED) && record->member &&
                        (record->member->flags & QV_MEMBER_LOCAL);
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (p->ddPlayer != record) continue;
        if (NetSlots().kickTarget == p) NetSlots().kickTarget = nullptr;
        // In a running duel the departure is the duel's to handle; a seat taken over keeps its
        // participant (and its lobby seat), the session player's link aside.
        const bool takenOver = NetNoteDeparture(*p);
        NetDetachDepartedPlayer(*p);
        for (LobbySlot& s : LobbySlots()) {
            if (s.occupantPlayer == record) s.occupantPlayer = nullptr;
            if (s.occupant != p || takenOver) continue;
            // A kick's seat takes the type its action asked for, not the open one.
            const bool kickPending = s.kickPending;
            SetSlotOccupant(s, nullptr);
            if (DDIsHost() && !IsLocalKind(p->kind) && !kickPending) SetLobbySlotType(SLOT_PUBLIC_WAITING, s);
            if (s.index >= 0 && s.index < 4) NetLobbySlotMarks().changed[s.index] = true;
        }
        if (IsLocalKind(p->kind) || takenOver) {
            p->ddPlayer = nullptr;
        } else {
            NetRemovePlayer(p);
        }
        break;
    }
    if (kicked) NetEndGameFromNetwork(NET_END_KICKED);
    return 0;
}

// The members the host answered a seat request lately, and when: the answer is a dozen
// messages, so a member gets at most one a second however often it asks.
struct SeatAnswer {
    const qvDDMember* member;
    uint32_t at;
};
std::vector<SeatAnswer> s_seatAnswers;

bool SeatAnswerAllowed(const qvDDMember* member, uint32_t now)
{
    std::erase_if(s_seatAnswers, [now](const SeatAnswer& a) { return now - a.at >= NET_SEAT_ANSWER_INTERVAL_MS; });
    for (const SeatAnswer& a : s_seatAnswers)
        if (a.member == member) return false;
    s_seatAnswers.push_back({member, now});
    return true;
}

// "Requesting assigned slot": the host answers with the participant's seat, once it has one.
// Every seat is told to every peer when it is taken, so a request dropped by the limit loses
// nothing the asker cannot have.
int OnRequestSlot(const qvDDMessageInfo& info)
{
    if (!DDIsHost() || info.length < 4 || info.message[2] == 0 || info.message[2] == 255) return 0;
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (!p->ddPlayer || p->ddPlayer->id != info.message[2] - 1 || p->lobbySlot < 0) continue;
        if (!SeatAnswerAllowed(info.sender, DDNow())) break;
        NetSendSeatsTo(info.sender);
        // What this machine's participants said before the asker knew them is said again.
        Greet();
        break;
    }
    return 0;
}

// The connection this machine uses: the storefront's when its transport is installed.
const qvNALConnection* ChooseConnection(const qvNALConnection* list)
{
    for (const qvNALConnection* c = list; c; c = c->next)
        if (c->provider == &qv_Steam_Provider() && c->medium == 3) return c;
    for (const qvNALConnection* c = list; c; c = c->next)
        if (c->provider == &qv_Steam_Provider()) return c;
    return qv_Udp_FindLoopback(list);
}

std::string SessionName()
{
    std::wstring persona;
    qv_Steam_GetPersonaName(persona);
    if (persona.empty()) return "Player";
    return qv_WStrToUtf8(persona);
}

void FinishHosting()
{
    NetSetGameMode(NET_MODE_LOBBY);
    NetSetLobbyEntered(true);
    NetSetTeamLayout(NetDuelConfig(), NetGameType);
    NetSlotContext& c = NetSlots();
    c.inSession = true;
    c.host = true;
    const bool twoHeaded = NetGameType == 5;
    NetResetLobbySlots(twoHeaded);
    if (twoHeaded) {
        SetupLobby2HG();
    } else {
        SetupLobbyFFA();
        for (int i = 2; i < PlayersOfType(NetGameType); ++i) SetLobbySlotType(SLOT_PUBLIC_WAITING, LobbySlots()[size_t(i)]);
    }
    c.maxPlayers = c.currentMaxPlayers = PlayersOfType(NetGameType);
    if (NetAddLocalPlayer(0, false, false, true, true, twoHeaded) == NET_ADD_OK) {
        for (NetPlayerInfo* p : NetLocalPlayerList())
            if (!p->ddPlayer) NetCreatePlayerRecord(*p);
    }
}

} // namespace

NetWaitHooks& NetWaitHooksTable() { return s_wait; }
void NetSetMetrics(INetMetrics* metrics) { s_metrics = metrics; }

void NetMetricsClientId(uint8_t out[16])
{
    std::memset(out, 0xFF, 16);
    if (s_metrics) s_metrics->ClientId(out);
}

void NetSeedRandom(uint32_t seed) { s_random = seed; }
uint32_t NetRandom15()
{
    s_random = s_random * 214013u + 2531011u;
    return (s_random >> 16) & 0x7FFF;
}

std::vector<NetSessionEntry>& NetSessionList() { return s_sessions; }
NetSessionEntry& NetInvitedSession() { return s_invited; }
int32_t& NetLastJoinIndex() { return s_lastJoin; }

void NetSetSendPacing(uint32_t ms) { s_sendPacing = std::min<uint32_t>(ms, QV_DD_PACING_LIMIT_MS); }
uint32_t NetSendPacing() { return s_sendPacing; }
void NetSetSendGather(uint32_t ms) { s_sendGather = std::min<uint32_t>(ms, QV_DD_PACING_LIMIT_MS); }
uint32_t NetSendGather() { return s_sendGather; }

int NetStartConnection()
{
    NetSetPendingEndState(0);
    NetMatch().rematchRequested = false;
    if (NetGetGameMode() == NET_MODE_SESSION_REFUSED) return QV_NAL_ERR_GENERIC;
    NetGetEndNotices() = NetEndNotices{};
    if (NetConnectionStarted()) return 0;
    qvNALConnection* list = nullptr;
    DDEnumerateConnections(&list, 1);
    const qvNALConnection* chosen = ChooseConnection(list);
    const int code = chosen ? DDStartConnection(*chosen) : -1;
    qv_NAL_FreeConnections(list);
    if (code == 0) {
        NetSetConnectionStarted(true);
        DDSetOption(1, 21, 22);
        DDSetSendPacing(s_sendPacing);
        DDSetSendGather(s_sendGather);
    }
    return code;
}

int NetCreateSession(bool& failed)
{
    failed = false;
    if (NetGetGameMode() == NET_MODE_SESSION_REFUSED) return NET_ERROR_SERVER_FAILED;
    NetMatch().startingTeam = int32_t(NetRandom15() >> 14) & 1;
    qvDDSessionDesc d;
    std::snprintf(d.name, sizeof d.name, "%s", SessionName().c_str());
    const NetSessionTexts texts = FillSessionGameTexts(false);
    d.gameType = texts.gameType;
    d.gameVariant = texts.variant;
    d.mapType = texts.mapType;
    d.playerLimit = d.memberLimit = d.currentMaxPlayers = PlayersOfType(NetGameType);
    d.ranked = NetMatchType == 1;
    NetMatch().seed = NetRandom15();
    NetMatch().seedDecided = true;
    NetMatch().seedTaken = false;
    const int code = DDHostSession(d);
    if (code == 0) return NET_SERVER_CREATED;
    if (code == QV_NAL_PENDING_CREATE) {
        NetSetGameMode(NET_MODE_SESSION_REFUSED);
        return NET_SERVER_CREATE_PENDING;
    }
    failed = true;
    return NET_ERROR_SERVER_FAILED;
}

int NetRetrySessionCreate()
{
    const qvNALProvider* provider = DDGetProvider();
    qvDDSessionDesc* session = DDGetSession();
    if (!provider || !provider->CreateSession || !session || DDGetRunLevel() != 3) return QV_NAL_ERR_GENERIC;
    return provider->CreateSession(*session);
}

int NetHostGame()
{
    WaitForMetrics(NET_WAIT_CREATING);
    // A quit asked while the metrics emptied makes no session.
    if (Quit()) return NET_ERROR_SERVER_FAILED;
    if (NetGetGameMode() != NET_MODE_NONE || NetStartConnection() != 0) return NET_ERROR_CONNECTION_FAILED;
    bool failed = false;
    const int created = NetCreateSession(failed);
    if (created == NET_ERROR_SERVER_FAILED) {
        const uint8_t level = DDGetRunLevel();
        if (failed && (level == 2 || level == 3)) NetLeaveGame(false);
        return NET_ERROR_SERVER_FAILED;
    }
    if (created == NET_SERVER_CREATE_PENDING) {
        const uint32_t start = DDNow();
        int code = QV_NAL_PENDING_CREATE;
        while (code == QV_NAL_PENDING_CREATE && !Passed(start, NET_CREATE_WAIT_MS) && !Quit()) {
            Pump(NET_WAIT_CREATING);
            // A quit seen in the pass's frame makes no lobby: the creation is given up.
            if (Quit()) break;
            code = NetRetrySessionCreate();
        }
        if (code != 0) {
            // A session that never came about is no lobby to finish: the failure is reported.
            DDClearHostFlag();
            if (DDGetRunLevel() == 3) DDLeaveSession();
            NetSetGameMode(NET_MODE_NONE);
            NetLeaveGame(true);
            return NET_ERROR_SERVER_FAILED;
        }
    }
    FinishHosting();
    return NET_SERVER_CREATED;
}

int NetFindGames(uint32_t filterFlags)
{
    s_sessions.clear();
    ServerList().lobbies.clear();
    ServerListReset();
    if (NetGetGameMode() == NET_MODE_SESSION_REFUSED || !BuildLobbySearchFilters(filterFlags)) return NET_ERROR_NO_SESSION_AVAILABLE;
    if (NetStartConnection() != 0) return NET_ERROR_NO_SESSION_AVAILABLE;
    qv_Steam_SetSearchFilters(NetLobbySearchFilters());
    const qvNALProvider* provider = DDGetProvider();
    if (!provider || !provider->EnumSessions) return NET_ERROR_NO_SESSION_AVAILABLE;
    void* head = nullptr;
    const uint32_t start = DDNow();
    int code = provider->EnumSessions(&head, 0, 1);
    while (code == QV_NAL_PENDING_SEARCH && !Passed(start, NET_SEARCH_WAIT_MS) && !Quit()) {
        Pump(NET_WAIT_SEARCHING);
        if (Quit()) break;
        code = provider->EnumSessions(&head, 0, 1);
    }
    if (code == 0 && head) {
        for (const qvDDSessionDesc& d : *static_cast<const std::list<qvDDSessionDesc>*>(head)) {
            if (s_sessions.size() >= size_t(NET_SESSION_LIST_MAX)) break;
            NetSessionEntry e;
            e.session = d;
            e.incompatible = !IsLobbyContentCompatible(d.lobbyId);
            e.gameType = LobbyNetGameType(d.lobbyId);
            s_sessions.push_back(e);
            ServerList().lobbies.push_back(d.lobbyId);
        }
    }
    ServerListReset();
    return s_sessions.empty() ? NET_ERROR_NO_SESSION_AVAILABLE : NET_SESSION_AVAILABLE;
}

bool NetIsSessionCompatible(int32_t entry)
{
    return entry >= 1 && size_t(entry) <= s_sessions.size() && !s_sessions[size_t(entry - 1)].incompatible;
}

bool NetIsEntry2HG(int32_t entry)
{
    return entry >= 1 && size_t(entry) <= s_sessions.size() && s_sessions[size_t(entry - 1)].session.gameType == "2HG_4_PLAYER";
}

bool NetSetInvitedLobby(uint64_t lobby)
{
    s_invited = NetSessionEntry{};
    if (!lobby || !qv_Steam_ReadLobbyInfo(lobby, s_invited.session)) return false;
    s_invited.session.lobbyId = lobby;
    s_invited.incompatible = !IsLobbyContentCompatible(lobby);
    s_invited.gameType = LobbyNetGameType(lobby);
    return true;
}

namespace {

// The joined lobby's game type becomes this machine's (the lobby's own text decides the
// two-headed, planar and sealed kinds), the session record takes the entry's type and counts,
// and this machine asks for its seats. A sealed lobby without a finished sealed deck here asks
// for nothing and answers 12.
int AfterJoin(NetSessionEntry& chosen, bool invited)
{
    int32_t status = 0;
    ReadLobbyGameType(chosen.session.lobbyId, status);
    NetGameType = chosen.gameType > 0 ? chosen.gameType : 2;
    if (status == NET_CONNECTED_TO_2HG) NetGameType = 5;
    if (status == NET_CONNECTED_TO_RIFTWALK) NetGameType = 7;
    if (qvDDSessionDesc* session = DDGetSession(); session && session != &chosen.session) {
        if (session->gameType.empty()) session->gameType = chosen.session.gameType;
        if (session->mapType.empty()) session->mapType = chosen.session.mapType;
    }
    if (status == NET_CONNECTED_TO_SEALED) {
        NetGameType = 10;
        const INetPlayerData* data = NetPlayerData();
        if (!data || !data->HasValidSealedDeck(0)) return NET_CONNECTED_TO_SEALED;
    }
    NetRequestSlot(invited, status == NET_CONNECTED_TO_2HG);
    return status >= NET_CONNECTED_TO_2HG && status <= NET_CONNECTED_TO_2HG_TEAM ? status : NET_JOIN_SUCCESSFUL;
}

} // namespace

int NetJoinGame(uint32_t joinFlags, int32_t entry)
{
    NetSessionEntry* chosen = nullptr;
    if (entry == NET_INVITED_ENTRY) {
        if (!s_invited.session.lobbyId) return NET_ERROR_CONNECTION_FAILED;
        chosen = &s_invited;
    } else {
        const int32_t count = int32_t(s_sessions.size());
        int32_t index = entry;
        if (joinFlags & NET_QUICK_JOIN) {
            index = entry == 1 ? 1 : s_lastJoin + 1;
            s_lastJoin = index;
            if (index < 1 || index > count) return NET_ERROR_CONNECTION_FAILED;
            const INetPlayerData* data = NetPlayerData();
            const bool sealedDeck = data && data->HasValidSealedDeck(0);
            int32_t skipped = 0;
            while (index <= count) {
                const NetSessionEntry& e = s_sessions[size_t(index - 1)];
                if (!e.incompatible && !(e.gameType == 10 && !sealedDeck)) break;
                ++index;
                ++skipped;
            }
            if (index > count) return NET_ERROR_NO_SESSION_AVAILABLE;
            s_lastJoin += skipped;
            // The two-headed check of a quick join has never refused an entry (19 is not given).
            [[maybe_unused]] const bool twoHeaded = NetIsEntry2HG(index);
        }
        if (index < 1 || index > count) return NET_ERROR_CONNECTION_FAILED;
        chosen = &s_sessions[size_t(index - 1)];
    }
    if (chosen->incompatible) return NET_ERROR_CONTENT_MISSING;
    chosen->joining = true;
    const int code = NetJoinSession(*chosen);
    if (code == QV_NAL_PENDING_JOIN) return NET_ERROR_JOIN_PENDING;
    if (code == QV_DD_ERR_FULL) return NET_ERROR_SESSION_FULL;
    if (code != 0) return NET_ERROR_JOIN_FAILED;
    const uint32_t start = DDNow();
    while (!DDGetHostMember()) {
        // A quit is no failure of the host's: the join is given up, without the notice.
        if (Quit()) {
            AbandonJoin();
            return NET_ERROR_JOIN_FAILED;
        }
        if (Passed(start, NET_HOST_ANSWER_WAIT_MS)) {
            NetGetEndNotices().connectionFailed = true;
            return NET_ERROR_CONNECTING_TO_HOST;
        }
        NetGameUpdate();
        qv_Steam_RunCallbacks();
        if (s_wait.waitingFrame) s_wait.waitingFrame(NET_WAIT_JOINING);
        qv_Time_Wait(QV_DD_WAIT_STEP_MS);
    }
    if (Quit()) {
        AbandonJoin();
        return NET_ERROR_JOIN_FAILED;
    }
    return AfterJoin(*chosen, entry == NET_INVITED_ENTRY);
}

int NetFinishJoin()
{
    // Only once the invited lobby's session is joined and its host known.
    if (!s_invited.session.lobbyId || DDGetRunLevel() != 3 || !DDGetHostMember()) return NET_ERROR_JOIN_FAILED;
    return AfterJoin(s_invited, true);
}

int NetJoinSession(NetSessionEntry& entry)
{
    WaitForMetrics(NET_WAIT_JOINING);
    // A quit asked while the metrics emptied starts no join.
    if (Quit()) return QV_NAL_ERR_GENERIC;
    if (NetStartConnection() != 0) return QV_NAL_ERR_GENERIC;
    s_polled = &entry;
    const uint32_t start = DDNow();
    int code = DDJoinSession(entry.session);
    while (code == QV_NAL_PENDING_JOIN) {
        if (Passed(start, NET_JOIN_WAIT_MS)) {
            GiveUpJoin();
            return QV_NAL_ERR_GENERIC;
        }
        // A quit seen before or in the pass's frame ends the wait: the hand-shake is not taken
        // a step further, and what it began is undone.
        if (Quit()) {
            AbandonJoin();
            return QV_NAL_ERR_GENERIC;
        }
        if (const int flush = Pump(NET_WAIT_JOINING)) {
            GiveUpJoin();
            return flush;
        }
        if (Quit()) {
            AbandonJoin();
            return QV_NAL_ERR_GENERIC;
        }
        code = DDJoinSession(entry.session);
    }
    if (code != 0) return code;
    int32_t status = 0;
    ReadLobbyGameType(entry.session.lobbyId, status);
    NetSetGameMode(NET_MODE_LOBBY);
    NetSlotContext& c = NetSlots();
    c.inSession = true;
    c.host = false;
    NetResetLobbySlots(status == NET_CONNECTED_TO_2HG || NetGameType == 5);
    return 0;
}

int NetPollJoin()
{
    if (DDGetRunLevel() != 3) {
        if (!s_polled) return NET_ERROR_JOIN_FAILED;
        const int code = DDJoinSession(s_polled->session);
        if (code != 0 && code != QV_NAL_PENDING_JOIN) return NET_ERROR_JOIN_FAILED;
    }
    if (DDFlush(0x7F) != 0) return NET_ERROR_JOIN_FAILED;
    DDService();
    if (DDGetRunLevel() != 3) return NET_JOIN_PENDING;
    return DDGetHostMember() ? NET_JOIN_SUCCESSFUL : NET_JOIN_PENDING;
}

void NetRequestSlot(bool invited, bool twoHeaded)
{
    NetAddLocalPlayer(0, invited, false, false, true, twoHeaded);
    // A two-headed join brings the profile that plays as the second local player as well.
    if (const int32_t second = twoHeaded ? NetProfileSlotWithNumber(1) : -1; second > 0)
        NetAddLocalPlayer(second, invited, false, false, false, twoHeaded);
    for (NetPlayerInfo* p : NetLocalPlayerList())
        if (!p->ddPlayer) NetCreatePlayerRecord(*p);
    NetSetLobbyEntered(true);
}

bool NetCreatePlayerRecord(NetPlayerInfo& info)
{
    const qvNALProvider* provider = DDGetProvider();
    if (DDGetRunLevel() != 3 || !provider || !provider->CreatePlayer) return false;
    qvNetworkPlayerDesc description;
    std::string name = qv_WStrToUtf8(info.name);
    if (name.size() > sizeof description.name - 1) name.resize(sizeof description.name - 1);
    std::memcpy(description.name, name.data(), name.size());
    description.gameByte = uint8_t(info.localIndex >= 0 && info.localIndex < 255 ? info.localIndex : 255);
    description.gameByte2 = uint8_t(info.lobbySlot >= 0 ? info.lobbySlot : 255);
    if (info.creationFlag || info.kind == NET_LOCAL_AI) description.flags |= QV_NETPLAYER_SECOND_CLASS;
    description.gameWord = (info.kind == NET_LOCAL_AI ? 1u : 0u) | (info.creationFlag ? 2u : 0u);
    const uint32_t token = 0x4E500000u | (++s_nextToken & 0xFFFFF);
    description.requesterWord = token;
    s_awaiting.emplace_back(token, &info);
    if (provider->CreatePlayer(&description, nullptr) == 0) return true;
    s_awaiting.pop_back();
    return false;
}

int NetSendPlayerStatus(const NetPlayerInfo& info, bool repeat)
{
    if (!info.ddPlayer || DDGetRunLevel() != 3) return 0;
    NetStatusRecord r;
    r.netState = uint8_t(info.netState);
    r.step = uint8_t(info.step);
    r.camera = info.cameraOn;
    r.sessionIdPlusOne = uint8_t(info.ddPlayer->id + 1);
    r.statusKey = info.state ? uint8_t(info.state->statusKey) : 0;
    r.isGuest = info.isGuest;
    r.turnStartMarkB = info.state ? info.state->turnStartMarkB : 0;
    r.hasMicrophone = info.hasMicrophone;
    r.lobbyWord = uint8_t(info.lobbyWord);
    r.gateValue = info.state ? uint8_t(info.state->gateValue) : 0;
    const auto& slots = LobbySlots();
    for (int i = 0; i < 4; ++i) r.slotBytes[i] = slots[size_t(i)].occupant && slots[size_t(i)].occupant->voiceMuted ? 1 : 0;
    uint8_t m[NET_LEN_STATUS] = {};
    NetWriteStatus(m, r);
    if (DDIsHost()) return NetFanOut(NET_MSG_STATUS, m, sizeof m, NetGetPlayerHandle(info), nullptr, repeat);
    return NetSendToMember(NET_MSG_STATUS, DDGetHostMember(), m, sizeof m, repeat) ? 1 : 0;
}

void NetAnnounceLocalPlayers() { Greet(); }

void NetOnMemberTimedOut(qvDDMember& member)
{
    if (!DDIsHost() || (member.flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) return;
    member.flags |= QV_MEMBER_MARKED;
    const qvNALProvider* provider = DDGetProvider();
    // Its session players first: every peer hears they are gone, and the seats here free.
    std::vector<uint8_t> ids;
    qvDDPlayerRecord* p = nullptr;
    for (DDGetFirstPlayer(&p); p; DDGetNextPlayer(&p))
        if (p->member == &member) ids.push_back(p->id);
    for (const uint8_t id : ids) {
        qvDDPlayerRecord* record = nullptr;
        if (DDFindPlayer(&record, id) != 0) continue;
        if (provider && provider->DestroyPlayer) {
            qvNetworkPlayerDesc description;
            description.handle = id;
            provider->DestroyPlayer(&description);
        } else {
            DDPostPlayerEvent(QV_EVT_PLAYER_DESTROYED, *record);
        }
    }
    if (provider && provider->DropMember) provider->DropMember(member);
    DDPostMemberEvent(QV_EVT_MEMBER_LEFT, member);
    DDFlush(0x7F);
}

void NetOnHostLost()
{
    if (NetGetGameMode() == NET_MODE_MIGRATING) return;
    NetGetEndNotices().hostLost = true;
    // The layer's migration (when its settings allow one) chooses the new host; its end event
    // brings the game back from mode 7. Otherwise the game ends.
    if (DDIsMigrationPossible()) {
        DDStartMigration();
        return;
    }
    NetEndAfterHostLost();
}

void NetInstallSessionHandlers()
{
    DDSetEventHandler(QV_EVT_PLAYER_CREATED, OnPlayerCreated);
    DDSetEventHandler(QV_EVT_PLAYER_DESTROYED, OnPlayerDestroyed);
    DDSetEventHandler(QV_EVT_MIGRATION_STARTED, [](const qvDDMessageInfo&) {
        NetOnMigrationStarted();
        return 0;
    });
    DDSetEventHandler(QV_EVT_MIGRATION_ENDED, [](const qvDDMessageInfo&) {
        NetOnMigrationEnded(DDGetMigrationState());
        return 0;
    });
    NetInstallDepartureHandlers();
    NetSetGameHandler(NET_MSG_REQUEST_SLOT, OnRequestSlot);
    NetGameHooks& hooks = NetGameHooksTable();
    if (!hooks.retrySession) hooks.retrySession = NetRetrySessionCreate;
    if (!hooks.memberTimedOut) hooks.memberTimedOut = NetOnMemberTimedOut;
    if (!hooks.hostLost) hooks.hostLost = NetOnHostLost;
    // The migration's own steps, once a lost host started one.
    if (!hooks.migrationStep) hooks.migrationStep = [] { DDMigrationStep(); };
    if (!hooks.startLoading) hooks.startLoading = NetHostStartLoading;
    NetSlotHooks& slots = NetSlotHooksTable();
    if (!slots.sendSlotType) slots.sendSlotType = [](int32_t slot, int32_t type) { NetSendSlotTypeToAll(slot, type); };
    if (!slots.maxPlayersChanged) slots.maxPlayersChanged = NetRefreshLobbyGameType;
    if (!slots.addComputer) slots.addComputer = [](int32_t slot) { NetAddComputerPlayer(slot); };
    if (!slots.removeComputer) slots.removeComputer = NetRemoveComputerPlayer;
    InstallLobbyHooks();
    NetInstallMatchMessages();
}

void NetSessionFrame()
{
    if (s_awaiting.empty()) return;
    // A participant whose request was lost with its record is no longer waited for.
    s_awaiting.erase(std::remove_if(s_awaiting.begin(), s_awaiting.end(), [](const auto& a) { return !Listed(a.second); }),
                     s_awaiting.end());
}

} // namespace NET
