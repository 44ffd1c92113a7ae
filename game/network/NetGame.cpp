#include "game/network/NetGame.h"

#include "engine/data/ConfigFile.h"
#include "engine/net/DataDist.h"
#include "engine/net/SteamProvider.h"
#include "engine/net/TimeSync.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/system/Clock.h"
#include "game/network/NetActions.h"
#include "game/network/NetAnswers.h"
#include "game/network/NetConstants.h"
#include "game/network/NetDepartures.h"
#include "game/network/NetDuelSetup.h"
#include "game/network/NetGates.h"
#include "game/network/NetHosting.h"
#include "game/network/NetJoinById.h"
#include "game/network/NetLobbySlots.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetResults.h"
#include "game/network/NetResync.h"
#include "game/network/NetServices.h"
#include "game/network/NetSetupMessages.h"
#include "game/network/NetSlotScript.h"
#include "game/network/NetTextChat.h"
#include "game/network/NetTimers.h"
#include "game/network/NetVoice.h"
#include "game/network/NetWaitingScreen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

namespace NET {

namespace {

const char* const kTimerKeys[NET_TIMER_COUNT] = {"NET_TIMER_MAIN_1", "NET_TIMER_DECLARE_ATTACK",
                                                 "NET_TIMER_DECLARE_BLOCKER", "NET_TIMER_QUERY",
                                                 "NET_TIMER_INTERRUPT", "NET_TIMER_TURN"};

struct GameState {
    int32_t mode = NET_MODE_NONE;
    int32_t memberTimeoutMs = NET_MEMBER_TIMEOUT_MS;
    int32_t pendingEndState = 0;
    std::array<float, NET_TIMER_COUNT> timers = {};
    NetEndNotices notices;
    bool leaveRequested = false, leaveInProgress = false, connectionStarted = false;
    bool lobbyEntered = false;
    bool headless = true;
    bool heartbeatNoted = false;
    int32_t lastHeartbeatMs = 0;
    bool frameNoted = false, statusNoted = false, upkeepNoted = false, timeSyncNoted = false;
    int32_t lastFrameMs = 0, lastStatusMs = 0, lastUpkeepMs = 0, lastTimeSyncMs = 0;
    float upkeepSeconds = 0.0f;
    std::set<int> timedOut; // members reported once to the time-out hook
    int silentHost = -1;    // the host member a client's watchdog took as lost
    NetWatchdogCounts watchdogs;
};

CNetActionList g_actions;
CNetAnswerBackup g_answers;

// Namespace scope, not a function's static: the frame reads it often.
GameState g_game;
GameState& G() { return g_game; }

NetGameHooks& Hooks()
{
    static NetGameHooks h;
    return h;
}

bool Joined() { return DDGetRunLevel() == 3; }

int32_t ChosenState() { return Hooks().flowChosenState ? Hooks().flowChosenState() : 0; }

// The view the gates and the slots read: refreshed before the step and after anything in it
// that may change the run level or the mode.
void RefreshViews(uint8_t level, bool host)
{
    NetGameView& v = NetView();
    v.runLevel = level;
    v.host = host;
    v.mode = G().mode;
    v.resynchronising = G().mode == NET_MODE_RESYNCHRONISING;
    v.queuedActions = g_actions.Size();
    NetSlotContext& s = NetSlots();
    s.inSession = level == 3;
    s.host = host;
}

void RefreshViews() { RefreshViews(DDGetRunLevel(), DDIsHost()); }

bool Remote(const qvDDMember* m) { return m && !(m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED)); }

// Header-only, unguaranteed: a lost heartbeat is replaced by the next one. The frame's own
// rides in the member's next datagram when one goes within the layer's time (any datagram tells
// the peer this machine is there); one before long local work goes at once.
void SendHeartbeats(bool ridesAlong)
{
    const uint16_t classId = NetGameClassId(NET_MSG_HEARTBEAT);
    if (!classId) return;
    for (NetPlayerInfo* p : NetPlayerList()) {
        if ((p->kind != NET_REMOTE_HUMAN && p->kind != NET_REMOTE_AI) || !p->ddPlayer) continue;
        qvDDSendRequest r;
        r.classId = classId;
        r.destination = QV_DEST_PLAYER;
        r.playerId = p->ddPlayer->id;
        r.requestFlags = QV_SEND_FLAGS | (ridesAlong ? QV_SEND_RIDES_ALONG : 0);
        r.classFlags = DDGetClass(classId)->flags & ~DDCLASS_GUARANTEED;
        DDSend(r);
    }
}

void Heartbeat(int32_t now)
{
    GameState& g = G();
    const int32_t passed = now - g.lastHeartbeatMs;
    if (g.heartbeatNoted && passed <= NET_HEARTBEAT_MS && passed >= 0) return;
    if (NetView().mainDuel) SendHeartbeats(true);
    g.lastHeartbeatMs = now;
    g.heartbeatNoted = true;
}

// The status records are unguaranteed: each participant of this machine repeats its own once a
// second, so a lost one is made good. The repeats ride along with other traffic.
void RepeatStatus(int32_t now)
{
    GameState& g = G();
    const int32_t passed = now - g.lastStatusMs;
    if (g.statusNoted && passed <= NET_HEARTBEAT_MS && passed >= 0) return;
    for (const NetPlayerInfo* p : NetLocalPlayerList()) NetSendPlayerStatus(*p, true);
    g.lastStatusMs = now;
    g.statusNoted = true;
}

// The seconds since the last frame (0 for the first), for the per-frame upkeep.
float FrameSeconds(int32_t now)
{
    GameState& g = G();
    const float seconds = g.frameNoted && now >= g.lastFrameMs ? float(now - g.lastFrameMs) / 1000.0f : 0.0f;
    g.lastFrameMs = now;
    g.frameNoted = true;
    return seconds;
}

// The lobby's keys are checked against what the lobby holds once a second (each check reads
// the lobby), with the seconds gathered meanwhile.
void LobbyUpkeep(int32_t now, float seconds)
{
    GameState& g = G();
    g.upkeepSeconds += seconds;
    const int32_t passed = now - g.lastUpkeepMs;
    if (g.upkeepNoted && passed <= NET_HEARTBEAT_MS && passed >= 0) return;
    qv_Steam_LobbyUpkeep(g.upkeepSeconds);
    g.upkeepSeconds = 0.0f;
    g.lastUpkeepMs = now;
    g.upkeepNoted = true;
}

// The host's time-sync sends go every QV_TIMESYNC_HOST_SEND_MS: the frames between them leave
// the module (and its clock read) alone. A client answers whenever a reply is due.
void TimeSyncStep(int32_t now, bool host)
{
    GameState& g = G();
    if (host) {
        const int32_t passed = now - g.lastTimeSyncMs;
        if (g.timeSyncNoted && passed < QV_TIMESYNC_HOST_SEND_MS && passed >= 0) return;
        g.lastTimeSyncMs = now;
        g.timeSyncNoted = true;
    }
    NetTimeSyncSendPeriodic();
}

void WatchMembers(bool isHost)
{
    GameState& g = G();
    const int32_t limit = g.memberTimeoutMs;
    if (isHost && g.mode != NET_MODE_MIGRATING) {
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
            if (!Remote(m)) continue;
            if (m->silence <= limit && !(m->flags & QV_MEMBER_MARKED)) continue;
            if (!g.timedOut.insert(m->id).second) continue;
            if (Hooks().memberTimedOut) Hooks().memberTimedOut(*m);
        }
        return;
    }
    qvDDMember* host = DDGetHostMember();
    if (!Remote(host)) return;
    const bool lost = host->silence > limit ||
                      ((host->flags & QV_MEMBER_MARKED) && host->silence > NET_MARKED_HOST_LOST_MS);
    if (lost && Hooks().hostLost) Hooks().hostLost();
}

// The watchdogs of a playing duel: a peer silent for NET_WATCHDOG_SECONDS is reported and taken
// as gone where the member time-out would wait twice as long. On the host watchdog A stands at
// the time its quietest member was last heard, and that member goes to the time-out hook; on a
// client watchdog B stands at the time the host was last heard, and the host is lost. Each peer
// is acted on once.
void WatchSilence(bool isHost, float now)
{
    GameState& g = G();
    CNetStates& states = NetStates();
    NetWatchdogs& w = states.watchdogs;
    qvDDMember* quiet = nullptr;
    if (isHost) {
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
            if (Remote(m) && !g.timedOut.count(m->id) && (!quiet || m->silence > quiet->silence)) quiet = m;
        if (!quiet) {
            w.a.armed = false;
            return;
        }
        w.a.armed = true;
        w.a.fired = false;
        w.a.stamp = now - float(std::max(quiet->silence, 0)) / 1000.0f;
    } else {
        quiet = DDGetHostMember();
        // A host taken as lost is not watched again; a new one (after a migration) is.
        if (!Remote(quiet) || quiet->id == g.silentHost) {
            w.StopB(now);
            return;
        }
        w.RestartB(now - float(std::max(quiet->silence, 0)) / 1000.0f, true);
    }
    states.CheckWatchdogs(now);
    if (!(isHost ? w.a.fired : w.b.fired)) return;
    ++g.watchdogs.fired;
    g.watchdogs.lastSilentMs = uint32_t(std::max(quiet->silence, 0));
    if (isHost) {
        g.timedOut.insert(quiet->id);
        if (Hooks().memberTimedOut) Hooks().memberTimedOut(*quiet);
    } else {
        g.silentHost = quiet->id;
        if (Hooks().hostLost) Hooks().hostLost();
    }
}

size_t NetPlayerCount() { return NetPlayerList().size(); }

bool PlayersMissing()
{
    const size_t n = NetPlayerCount();
    return n <= 1 || (NetSlots().twoHeaded && n < 4);
}

bool AllStatus(int32_t status)
{
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (p->netState != status) return false;
    }
    return !NetPlayerList().empty();
}

bool GameClassesHeld()
{
    if (!NetGameMessagesRegistered()) return false;
    const uint16_t first = NetGameClassId(0);
    return first < DDGetClassCount() && std::strcmp(DDGetClassName(first), NetGameClassRow(0).name) == 0;
}

} // namespace

NetGameHooks& NetGameHooksTable() { return Hooks(); }

CNetActionList& NetActionList() { return g_actions; }
CNetAnswerBackup& NetAnswerBackup() { return g_answers; }

void CNetAnswerBackup::Keep(int askClass, std::vector<uint8_t> message)
{
    for (size_t i = 0; i < askClasses.size(); ++i) {
        if (askClasses[i] != askClass) continue;
        answers[i] = std::move(message);
        resends[i] = 0;
        return;
    }
    askClasses.push_back(askClass);
    answers.push_back(std::move(message));
    resends.push_back(0);
}

bool CNetAnswerBackup::Resend(int askClass, int toMember)
{
    for (size_t i = 0; i < askClasses.size(); ++i) {
        if (askClasses[i] != askClass) continue;
        if (resends[i] >= NET_ANSWER_MAX_RESENDS) return false;
        ++resends[i];
        const NetRequestLink& link = NetRequestLinkTable();
        if (link.send) link.send(askClass + 1, toMember, answers[i]);
        return true;
    }
    return false;
}

int NetGameInitialise(const NetGameStartup& startup)
{
    GameState& g = G();
    g = GameState{};
    NetResetClashCounts();
    g.headless = startup.headless;
    if (startup.startTransport) {
        const int code = qv_Steam_StartTransport();
        if (code != 0 && code != QV_NAL_ERR_GENERIC) return code; // 122: already installed
    }
    // Both registrations keep their place while the layer still holds the classes; a layer
    // restarted since then has lost them, and they are registered again in the same order.
    if (const int code = NetRegisterTimeSyncMessages()) return code;
    // Read in every mode, headless included, so headless peers run the same turn timers.
    for (int i = 0; i < NET_TIMER_COUNT; ++i) {
        float value = 0.0f;
        if (startup.config && startup.config->GetFloatByNarrowKey(kTimerKeys[i], value)) g.timers[size_t(i)] = value;
    }
    if (!GameClassesHeld()) {
        if (const int code = NetRegisterGameMessages()) return code;
    }
    // Headless too: a headless peer's duel runs the same actions.
    g_actions.Clear();
    g_answers.Clear();
    NetInstallSetupMessages();
    NetInstallActionSenders();
    NetInstallRequestHandlers();
    NetInstallAnswerHandlers();
    NetResetAnswers();
    NetInstallResyncHandlers();
    NetResetTurnTimerWatch();
    NetInstallSessionHandlers();
    NetChat().Init();
    NetInstallChatMessages();
    g.pendingEndState = 0;
    g.memberTimeoutMs = NET_MEMBER_TIMEOUT_MS;
    if (!startup.headless) {
        NetCreateVoiceChat();
        NetLoadPortraitMask();
    }
    if (!startup.headless && startup.script) {
        NetPublishScriptObjects(startup.script);
        if (!NetWaitHooksTable().waitingFrame) NetWaitHooksTable().waitingFrame = [](const char* key) { NetWaitingScreenFrame(key); };
    }
    RefreshViews();
    return 0;
}

void NetGameUpdate()
{
    // The layer's run level and host flag are read once between the steps that may change them.
    const bool joined = DDGetRunLevel() == 3;
    RefreshViews(joined ? 3 : DDGetRunLevel(), DDIsHost());
    GameState& g = G();
    const int32_t now = qv_Time_Milliseconds();
    const float seconds = FrameSeconds(now);
    // The chat's frame: ignore flags of departed seats, the in-duel box's close, shown lines.
    NetChatUpdate(NetChat(), int32_t(seconds * 1000.0f));
    if (joined) {
        NetGameModeStep();
        Heartbeat(now);
        RepeatStatus(now);
        if (g.mode < NET_MODE_PLAYING) TimeSyncStep(now, DDIsHost());
    }
    DDFlush(0x7F);
    if (joined && Joined()) {
        NetVoiceUpdate(seconds);
        LobbyUpkeep(now, seconds);
    }
    DDService();
    NetSessionFrame();
    const bool host = DDIsHost();
    const uint8_t level = DDGetRunLevel();
    RefreshViews(level, host);
    if (level == 3) {
        WatchMembers(host);
        if (g.mode == NET_MODE_PLAYING && Hooks().runActionList) Hooks().runActionList();
        // The duel's timers and watchdogs run while it plays.
        if (g.mode == NET_MODE_PLAYING) {
            NetTimers().Update(float(now) / 1000.0f);
            NetWatchTurnTimer();
            WatchSilence(host, float(now) / 1000.0f);
            // A combat-finished notice still not answered by every peer goes again.
            NetRepeatCombatFinished(float(now) / 1000.0f);
        }
    }
    if (g.leaveRequested && (level == 2 || level == 3)) {
        NetLeaveGame(false);
        g.leaveRequested = false;
    }
    // The hooks above may have ended the game or left the session.
    const NetGameView& v = NetView();
    if (v.mode != g.mode || v.runLevel != DDGetRunLevel() || v.host != DDIsHost()) RefreshViews();
}

void NetGameModeStep()
{
    GameState& g = G();
    NetGameHooks& h = Hooks();
    g.memberTimeoutMs = NET_MEMBER_TIMEOUT_MS;
    switch (g.mode) {
    case NET_MODE_LOBBY:
        NetTakePendingSeats();
        NetTryHeldLoading();
        if (g.mode == NET_MODE_LOBBY) NetLobbyStep();
        NetApplyLobbyMigrationFlags();
        break;
    case NET_MODE_COLLECTING_DECKS:
        NetTakePendingSeats();
        NetTryHeldLoading();
        if (DDIsHost() && (h.allSlotDeckInfoReceived ? h.allSlotDeckInfoReceived() : NetAllSlotDeckInfoReceived()))
            g.mode = NET_MODE_DECKS_KNOWN;
        break;
    case NET_MODE_DECKS_KNOWN:
        if (h.startLoading) h.startLoading();
        g.mode = NET_MODE_LOADING;
        break;
    case NET_MODE_LOADING:
        g.memberTimeoutMs = NET_LOADING_MEMBER_TIMEOUT_MS;
        break;
    case NET_MODE_LOADED:
        g.memberTimeoutMs = NET_LOADING_MEMBER_TIMEOUT_MS;
        if (!g.headless && h.drawWaitingOverlay) h.drawWaitingOverlay();
        if (PlayersMissing()) {
            NetEndGameFromNetwork(NET_END_OPPONENT_LOST);
            break;
        }
        if (AllStatus(5)) {
            if (h.enterGame) h.enterGame();
            // The duel survives its host as far as its participants allow.
            NetApplyDuelMigrationFlags();
            g.mode = NET_MODE_PLAYING;
        }
        break;
    case NET_MODE_PLAYING:
        if (PlayersMissing()) NetEndGameFromNetwork(NET_END_OPPONENT_LOST);
        if (h.playingStep) h.playingStep();
        break;
    case NET_MODE_MIGRATING:
        if (h.migrationStep) h.migrationStep();
        break;
    case NET_MODE_NEW_HOST_WAITING:
        if (DDIsHost() && AllStatus(6)) g.mode = NET_MODE_RESYNCHRONISING;
        break;
    case NET_MODE_RESYNCHRONISING:
        // Without the duel's synchronisation there is nothing to resynchronise: that fails too.
        if (!h.resyncStep || !h.resyncStep()) NetEndGameFromNetwork(NET_END_LOST_CONTACT);
        break;
    case NET_MODE_SESSION_REFUSED: {
        const int code = h.retrySession ? h.retrySession() : 132;
        if (code == 132) break;
        if (code != 0) {
            DDClearHostFlag();
        }
        NetLeaveGame(true);
        g.mode = NET_MODE_NONE;
        break;
    }
    default:
        break;
    }
    NetView().mode = g.mode;
}

bool NetLeaveInProgress() { return G().leaveInProgress; }

void NetLeaveGame(bool force)
{
    GameState& g = G();
    if (g.mode == NET_MODE_MIGRATING || g.leaveInProgress) return;
    g.leaveInProgress = true;
    const bool started = g.connectionStarted;
    if (g.mode != NET_MODE_SESSION_REFUSED || force) {
        if (g.lobbyEntered) NetLobbyResetFlags();
        // Bounded: a session that never closes must not hold the program.
        const uint32_t until = DDNow() + NET_LEAVE_FLUSH_MS;
        while (DDGetSession() && !DDIsClosed() && DDGetRunLevel() == 3 && int32_t(DDNow() - until) < 0) {
            DDFlush(0x7F);
            DDService();
            qv_Time_Wait(QV_DD_WAIT_STEP_MS);
        }
        if (started) {
            DDSetOption(1, 20, 21);
            DDStopConnection();
        }
        NetGameResetState();
    }
    g.leaveInProgress = false;
    RefreshViews();
}

namespace {

// The flow state that carries the local players on (their numbers stay).
constexpr int32_t FLOW_STATE_KEEPS_LOCAL_PLAYERS = 25;

// The second and third local players of a shared-screen join are no one's any more: every
// profile slot holding local-player number 1, then 2, gives it up.
void ReleaseExtraLocalPlayers()
{
    if (ChosenState() == FLOW_STATE_KEEPS_LOCAL_PLAYERS) return;
    INetPlayerData* data = NetPlayerData();
    if (!data) return;
    for (int32_t number : {1, 2})
        for (int32_t slot = 0; slot < 8; ++slot)
            if (data->LocalPlayerNumber(slot) == number) data->SetLocalPlayerNumber(slot, -1);
}

} // namespace

void NetGameResetState()
{
    GameState& g = G();
    ReleaseExtraLocalPlayers();
    g.connectionStarted = false;
    g.mode = NET_MODE_NONE;
    g.leaveRequested = false;
    g.timedOut.clear();
    g.silentHost = -1;
    NetClearDepartures();
    // The slots point at the records about to go.
    for (LobbySlot& s : LobbySlots()) {
        s.occupant = nullptr;
        s.occupantPlayer = nullptr;
        s.occupied = false;
    }
    NetClearPlayers();
    RefreshViews();
}

int NetLobbyResetFlags()
{
    GameState& g = G();
    if (g.mode == NET_MODE_MIGRATING) return 9;
    int result = 9;
    // The lobby's scripts: the slot types are to be received again, and a session was left.
    NetSetUserFlag("received_slot_types", false);
    NetSetUserFlag("previously_in_multiplayer_session", true);
    ReleaseExtraLocalPlayers();
    // The game period is over with the lobby, and so are the positions its ratings were to count
    // and the duel's set-up record.
    NetResultState().gamePeriodRunning = false;
    NetResultState().resultsAssigned = false;
    NetClearDuelSetup();
    if (Joined()) {
        if (DDLeaveSession() != 0) result = 8;
        g.mode = NET_MODE_NONE;
        g.lobbyEntered = false;
    }
    g.pendingEndState = 0;
    RefreshViews();
    return result;
}

int32_t NetGetGameMode() { return G().mode; }
void NetSetGameMode(int32_t mode)
{
    G().mode = mode;
    NetView().mode = mode;
}
int32_t NetGetMemberTimeoutMs() { return G().memberTimeoutMs; }
const NetWatchdogCounts& NetGetWatchdogCounts() { return G().watchdogs; }
float NetTimerDuration(int index) { return index >= 0 && index < NET_TIMER_COUNT ? G().timers[size_t(index)] : 0.0f; }

float NetTimerSlotDuration(int slot)
{
    // The slots' keys: 0 main phase, 1 interrupt, 2 declare attack, 3 query, 4 declare blocker,
    // 5 turn (the keys are read in another order).
    static constexpr int kKeyOfSlot[NET_TIMER_COUNT] = {0, 4, 1, 3, 2, 5};
    return slot >= 0 && slot < NET_TIMER_COUNT ? NetTimerDuration(kKeyOfSlot[slot]) : 0.0f;
}

int32_t NetPendingEndState() { return G().pendingEndState; }
void NetSetPendingEndState(int32_t state) { G().pendingEndState = state; }

int32_t NetFilterFlowState(int32_t requested)
{
    const int32_t pending = G().pendingEndState;
    if (pending && requested != 7 && requested != 20) return pending;
    return requested;
}

void NetEndGameFromNetwork(int32_t state)
{
    GameState& g = G();
    if (g.pendingEndState || ChosenState()) return;
    g.pendingEndState = state;
    // A client in the duel only remembers it; the host's duel settles first.
    if (g.mode == NET_MODE_PLAYING) return;
    if (Hooks().requestFlowState) Hooks().requestFlowState(state);
}

NetEndNotices& NetGetEndNotices() { return G().notices; }

const char* NetEndStateMessage(int32_t state)
{
    NetEndNotices& n = G().notices;
    switch (state) {
    case NET_END_SESSION_CLOSED:
        return n.cableUnplugged ? "NETWORK_ERROR_CABLE_UNPLUGGED" : nullptr;
    case NET_END_HOST_GONE:
        if (n.hostLost) {
            n.hostLost = false;
            return "CONNECTION_TO_HOST_LOST";
        }
        if (n.connectionFailed) {
            n.connectionFailed = false;
            return "NETWORK_ERROR_JOIN_FAILED";
        }
        if (n.createFailed) {
            n.createFailed = false;
            return "NETWORK_ERROR_SESSION_FULL";
        }
        return "HOST_QUIT_MESSAGE";
    case NET_END_CLIENT_QUIT: return "CLIENT_QUIT_MESSAGE";
    case NET_END_GRIEFING: return "GRIEFING_DISCONNECT_MSG";
    case NET_END_LOST_CONTACT: return "UI_MULTIPLAYER_LOST_CONTACT";
    case NET_END_KICKED: return "PLAYER_KICKED_MESSAGE";
    case NET_END_OPPONENT_LOST: return "UI_GENERIC_CONNECTION_TO_OPPONENT_LOST";
    // A join by id that was refused after it joined: its own status says why.
    case NET_END_INVITE_FAILED: return NetJoinStatusText(NetJoinStatus);
    default: return nullptr;
    }
}

void NetKeepAlive()
{
    if (!Joined()) return;
    SendHeartbeats(false);
    DDFlush(0x7F | QV_DD_FLUSH_NOW);
    DDService();
}

void NetSetLocalStatusSyncing()
{
    for (NetPlayerInfo* p : NetLocalPlayerList()) NetSetNetState(*p, 8);
}

void NetMarkLocalPlayersLoaded()
{
    NetSetGameMode(NET_MODE_LOADED);
    for (NetPlayerInfo* p : NetLocalPlayerList()) {
        NetSetNetState(*p, 5);
        NetSendPlayerStatus(*p);
    }
}

void NetRequestLeave() { G().leaveRequested = true; }
void NetSetConnectionStarted(bool mine) { G().connectionStarted = mine; }
void NetSetLobbyEntered(bool entered) { G().lobbyEntered = entered; }
bool NetLobbyEntered() { return G().lobbyEntered; }
bool NetConnectionStarted() { return G().connectionStarted; }

} // namespace NET
