// Joining a lobby by its id: the lobby hooks, the take-up, the join, the guest team mate and the
// join's countdown.
#include "game/network/NetJoinById.h"

#include "engine/net/DataDist.h"
#include "engine/net/SteamProvider.h"
#include "engine/sound/VoiceChat.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Clock.h"
#include "engine/system/Utf.h"
#include "game/network/NetGame.h"
#include "game/network/NetHosting.h"
#include "game/network/NetLobbyData.h"
#include "game/network/NetLobbyScript.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetScript.h"
#include "game/network/NetVoice.h"

#include <algorithm>
#include <memory>

namespace NET {

uint64_t PendingLobbyId = 0;
uint64_t JoinLobbyId = 0;
bool NetAwaitingLobbyData = false;
bool JoinDescriptionReady = false;
int32_t NetJoinStatus = 0;

namespace {

std::unique_ptr<QV::Steam_VoiceChat> s_voice;
std::function<int32_t()> g_clock;
float g_lastValue = -1.0f;
int32_t g_lastElapsed = 0;

NetJoinHooks& J() { return NetJoinHooksTable(); }

bool QuitRequested()
{
    const NetWaitHooks& w = NetWaitHooksTable();
    return w.quitRequested && w.quitRequested();
}

void LeaveAfterQuit()
{
    if (DDGetRunLevel() == 3) DDLeaveSession();
    NetSetGameMode(NET_MODE_NONE);
    NetLeaveGame(true);
}

void WaitingFrame(const char* key)
{
    if (NetWaitHooksTable().waitingFrame) NetWaitHooksTable().waitingFrame(key);
}

int32_t ProfileOfKind(int32_t kind)
{
    const NetLobbyProfiles& t = NetLobbyProfileTable();
    for (size_t i = 0; i < t.slots.size(); ++i)
        if (t.slots[i].kind == kind) return int32_t(i);
    return -1;
}

void NotifyControllers()
{
    if (J().notifyControllers) J().notifyControllers();
    else if (NetLobbyScriptHooksTable().notifyControllers) NetLobbyScriptHooksTable().notifyControllers();
}

// The session layer's hooks, in its own signatures.
void CreatedHook(uint64_t, const qvDDSessionDesc& description) { LobbyCreatedHook(&description); }
void JoinRequestedHook(uint64_t lobby, uint64_t) { OnLobbyJoinRequested(lobby); }
void DataHook(uint64_t, uint64_t) { OnLobbyDataUpdated(); }

// What a lobby's data says of the game, into a session record the layer already holds: only
// the lobby's fields, never the layer's own (addresses, identities, counts of members).
void CopyLobbyFields(const qvDDSessionDesc& from, qvDDSessionDesc& to)
{
    to.gameType = from.gameType;
    to.gameVariant = from.gameVariant;
    to.memberLimit = from.memberLimit;
    to.playerLimit = from.playerLimit;
    to.aiTakeover = from.aiTakeover;
    to.ranked = from.ranked;
}

} // namespace

std::function<int32_t()>& NetCountdownClock() { return g_clock; }

bool NetCountDownSeconds(NetCountdown& countdown)
{
    const int32_t elapsed = g_clock ? g_clock() : qv_Time_RealMilliseconds();
    int32_t delta = 0;
    if (countdown.seconds == g_lastValue) {
        delta = elapsed - g_lastElapsed;
        if (delta > 1000) delta = 100;
        if (delta < 0) delta = 0;
    }
    countdown.seconds -= float(delta) * 0.001f;
    g_lastValue = countdown.seconds;
    g_lastElapsed = elapsed;
    return countdown.seconds <= 0.0f;
}

NetJoinHooks& NetJoinHooksTable()
{
    static NetJoinHooks hooks;
    return hooks;
}

qvDDSessionDesc& JoinDescription() { return NetInvitedSession().session; }

void InstallLobbyHooks()
{
    qv_Steam_SetLobbyCreatedHook(CreatedHook);
    qv_Steam_SetLobbyDataHook(DataHook);
    if (!PendingLobbyId) PendingLobbyId = qv_Steam_GetConnectLobby();
    // "+connect": taken up before the join hook goes in, so the storefront's own report of the
    // same lobby finds the invitation in progress and is not taken up twice.
    if (QV::qv_Storefront_IdValid(PendingLobbyId)) TakeUpLobby(PendingLobbyId);
    PendingLobbyId = 0;
    qv_Steam_SetJoinRequestedHook(JoinRequestedHook);
    // Invitations reach this machine from now on, not only once it hosts or joins.
    qv_Steam_ListenForInvitations();
}

bool OnLobbyJoinRequested(uint64_t lobby)
{
    if (NetProcessingInvite || !lobby) return false;
    // A lobby's data the storefront already holds is read at once; otherwise its data update
    // ends the join's wait.
    NetAwaitingLobbyData = qv_Steam_GetLobbyData(lobby, "NAME").empty();
    TakeUpLobby(lobby);
    return true;
}

void OnLobbyDataUpdated() { NetAwaitingLobbyData = false; }

namespace {

// Whether the storefront has any of the lobby's session data yet.
bool LobbyHasData(uint64_t lobby)
{
    for (const char* key : {"NAME", "GAME_TYPE", "MAX_MEMBER", "MAX_PLAYER", "GAME_VARIANT", "MATCH_TYPE", "PROTOCOL"})
        if (!qv_Steam_GetLobbyData(lobby, key).empty()) return true;
    return false;
}

} // namespace

bool TakeUpLobby(uint64_t lobby)
{
    const std::string name = qv_Steam_GetLobbyData(lobby, "NAME");
    const std::string type = qv_Steam_GetLobbyData(lobby, "GAME_TYPE");
    JoinLobbyId = lobby;
    NetProcessingInvite = true;
    uint32_t ip = 0;
    uint16_t port = 0;
    uint64_t host = 0;
    if (!qv_Steam_GetLobbyGameServer(lobby, ip, port, host)) host = 0;
    NetSessionEntry& entry = NetInvitedSession();
    qvDDSessionDesc& d = entry.session;
    d.lobbyId = 0;
    d.gameType.clear();
    if (!type.empty()) d.gameType = type;
    d.lobbyId = lobby;
    d.version = QV_SESSION_DESC_VERSION;
    // The name is anyone's text: read up to its end, cut whole characters to fit, terminated.
    std::fill(std::begin(d.name), std::end(d.name), '\0');
    qv_WStrToUtf8Buffer(qv_Utf8ToWStr(name), d.name);
    d.hostStorefrontId = host;
    if (QV::qv_Storefront_IdValid(host)) d.hostAddress = qv_Steam_UserAddress(host);
    entry.gameType = LobbyNetGameType(lobby);
    JoinDescriptionReady = true;
    return true;
}

bool JoinInvitedLobby()
{
    NetLobbyProfiles& profiles = NetLobbyProfileTable();
    int32_t acting = profiles.lastPlayer;
    if (acting < 0 || acting > 7) {
        acting = ProfileOfKind(0);
        profiles.lastPlayer = acting;
    }
    if (acting >= 0 && acting <= 7) {
        NetLobbyProfile& p = profiles.slots[size_t(acting)];
        const INetPlayerData* data = NetPlayerData();
        const bool exists = p.kind >= 0 || (data && data->HasProfile(acting));
        if (exists && !p.online && J().loadProfile) J().loadProfile(acting);
        if (p.pendingKind >= 0) {
            p.pendingKind = -1;
            for (NetLobbyProfile& other : profiles.slots)
                if (&other != &p && other.kind == 0) other.kind = -1;
            NotifyControllers();
        }
        p.kind = 0;
    }
    if (DDGetRunLevel() != 3) NetStartConnection();
    NetMatchType = 0;

    NetCountdown wait{NET_LOBBY_DATA_WAIT_SECONDS};
    while (NetAwaitingLobbyData && !NetCountDownSeconds(wait) && !QuitRequested()) {
        WaitingFrame(NET_WAIT_JOINING);
        if (J().runCallbacks) J().runCallbacks();
        else qv_Steam_RunCallbacks();
    }

    // A quit asked while the lobby's data was awaited joins nothing.
    if (QuitRequested()) {
        NetJoinStatus = NET_ERROR_JOIN_FAILED;
        return false;
    }

    const uint64_t lobby = JoinLobbyId;
    TakeUpLobby(lobby);
    qvDDSessionDesc& description = JoinDescription();
    const bool infoRead = qv_Steam_ReadLobbyInfo(lobby, description);
    // The lobby's data is its host's writing: data that is there and fails the reader's bounds
    // (counts no session holds, a name that is no text) is no lobby of ours to join. Data that
    // never came is read again once joined.
    if (!infoRead && LobbyHasData(lobby)) {
        NetJoinStatus = NET_ERROR_JOIN_FAILED;
        return false;
    }

    NetSessionEntry& entry = NetInvitedSession();
    const int joined = J().joinSession ? J().joinSession(entry) : NetJoinSession(entry);
    if (joined != 0) {
        NetJoinStatus = joined == QV_DD_ERR_FULL ? NET_ERROR_SESSION_FULL : NET_ERROR_CONNECTION_FAILED;
        return false;
    }

    NetCountdown members{NET_MEMBER_LIST_WAIT_SECONDS};
    for (;;) {
        // A quit is no failure of the host's: the session just entered is left with notice, and
        // the connection stops, which ends the storefront's lobby with it.
        if (QuitRequested()) {
            LeaveAfterQuit();
            NetJoinStatus = NET_ERROR_JOIN_FAILED;
            return false;
        }
        const int count = J().memberCount ? J().memberCount() : DDGetSessionMemberCount();
        if (count > 0) break;
        if (NetCountDownSeconds(members)) {
            NetJoinStatus = NET_ERROR_JOIN_FAILED;
            return false;
        }
        if (J().networkUpdate) J().networkUpdate();
        else NetGameUpdate();
    }

    int32_t status = 0;
    ReadLobbyGameType(lobby, status);
    if (qvDDSessionDesc* session = DDGetSession(); DDGetRunLevel() == 3 && session && session != &description) {
        if (!infoRead) {
            qvDDSessionDesc read;
            if (qv_Steam_ReadLobbyInfo(lobby, read)) CopyLobbyFields(read, *session);
        }
        std::copy(std::begin(description.campaignWords), std::end(description.campaignWords), session->campaignWords);
    }
    NetMultiplayerCampaign = description.campaignWords[3] != 0;
    NetRequestSlot(true, status == NET_CONNECTED_TO_2HG);

    if (status == NET_CONNECTED_TO_SEALED) {
        const INetPlayerData* data = NetPlayerData();
        const bool valid = J().sealedDeckValid ? J().sealedDeckValid() : data && data->HasValidSealedDeck(0);
        if (!valid) {
            NetJoinStatus = NET_ERROR_SEALED_DECK_MISSING;
            NetSetPendingEndState(NET_END_STATE_SEALED_DECK);
            return false;
        }
    }
    switch (status) {
    case NET_CONNECTED_TO_2HG: NetGameType = 5; break;
    case NET_CONNECTED_TO_SEALED: NetGameType = 10; break;
    case NET_CONNECTED_TO_2HG_TEAM: NetGameType = 6; break;
    default: NetGameType = 1; break;
    }
    NetJoinStatus = NET_JOIN_SUCCESSFUL;
    return true;
}

NetInvitedJoinOutcome NetFrontEndInvitedJoin(bool frontEndReady, bool busy)
{
    if (!JoinDescriptionReady || !frontEndReady) return NET_INVITE_NONE;
    JoinDescriptionReady = false;
    if (busy) {
        NetProcessingInvite = false;
        NetAwaitingLobbyData = false;
        return NET_INVITE_PUT_ASIDE;
    }
    const bool joined = JoinInvitedLobby();
    // The join takes the lobby up again with the data that came: the description is used now.
    JoinDescriptionReady = false;
    NetProcessingInvite = false;
    if (joined) return NET_INVITE_JOINED;
    if (NetPendingEndState() == 0 && DDGetRunLevel() == 3) NetLeaveGame(true);
    return NET_INVITE_FAILED;
}

const char* NetJoinStatusText(int32_t status)
{
    switch (status) {
    case NET_ERROR_CONNECTION_FAILED: return "FE_MP_STATUS_CONNECTION_FAILED";
    case NET_ERROR_JOIN_FAILED: return "FE_MP_STATUS_JOIN_FAILED";
    case NET_ERROR_SESSION_FULL: return "FE_MP_STATUS_SESSION_FULL";
    case NET_ERROR_CONTENT_MISSING: return "FE_MP_STATUS_CONTENT_MISSING";
    case NET_ERROR_SEALED_DECK_MISSING: return "FE_MP_STATUS_NO_SEALED_DECK";
    default: return "FE_MP_STATUS_FAILED";
    }
}

bool CreateGuestTeamMate()
{
    NetLobbyProfiles& profiles = NetLobbyProfileTable();
    const int32_t primary = ProfileOfKind(0);
    if (primary < 0) return false;
    // Eight profile slots: the guest takes the next one, or the one before the last.
    const int32_t last = int32_t(profiles.slots.size()) - 1;
    const int32_t guest = primary + 1 > last ? primary - 1 : primary + 1;
    if (guest < 0 || guest > last) return false;
    NetLobbyProfile& g = profiles.slots[size_t(guest)];
    const NetLobbyProfile& p = profiles.slots[size_t(primary)];
    // A slot another local player holds keeps its profile: its options and decks are no guest's
    // to overwrite.
    if (g.kind >= 0 && !g.guest) return false;
    if (J().copyOptions && !J().copyOptions(guest, primary)) return false;
    std::wstring name = p.name;
    if (name.empty())
        if (const INetPlayerData* data = NetPlayerData()) name = data->ProfileName(primary);
    name += L"(1)";
    if (name.size() > size_t(NET_GUEST_NAME_MAX)) name.resize(size_t(NET_GUEST_NAME_MAX));
    g.name = name;
    g.guest = true;
    g.signedIn = true;
    g.online = p.online;
    g.deck = p.deck;
    g.kind = 1;
    g.pendingKind = 1;
    NotifyControllers();
    return true;
}

void NetCreateVoiceChat()
{
    if (NetVoiceChat()) return;
    s_voice = std::make_unique<QV::Steam_VoiceChat>();
    NetSetVoiceChat(s_voice.get());
}

void ReleaseJoinStrings()
{
    if (s_voice) {
        if (NetVoiceChat() == s_voice.get()) NetSetVoiceChat(nullptr);
        s_voice.reset();
    }
    qvDDSessionDesc& d = JoinDescription();
    d.gameType.clear();
    d.gameVariant.clear();
    d.mapType.clear();
    d.text.clear();
    d.lobbyId = 0;
    JoinDescriptionReady = false;
    JoinLobbyId = 0;
    NetAwaitingLobbyData = false;
}

} // namespace NET
