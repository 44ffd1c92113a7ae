/*
 * Carries the session layer's traffic over Steam's peer-to-peer packets and uses Steam lobbies to
 * publish, find and enter sessions. Hosting, joining and searching are step machines: the caller
 * repeats the same call while it returns a pending code, each call pumps the storefront's
 * callbacks, and the callbacks move the step on in the one shared state. A lobby comes first and
 * the session layer's own create or join runs inside it, while leaving goes the other way round.
 * Send shortens the layer's header or packs the messages for the wire, and Receive checks the
 * packet's code and restores the full header before the layer sees the datagram. The transport
 * must be started before the table is used, and a connection started before packets are read.
 */
#include "engine/net/SteamProvider.h"

#include "engine/net/PeerAuth.h"

#include "engine/net/HostMigration.h"
#include "engine/net/MessagePacking.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"
#include "engine/net/UdpProvider.h"
#include "engine/storefront/SteamLobby.h"
#include "engine/storefront/SteamNetworking.h"
#include "engine/storefront/SteamUtility.h"
#include "engine/system/Console.h"
#include "engine/system/Utf.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace {

constexpr int kReceiveBound = 256; // packets skipped in one Receive call at most

// The provider's whole state. StopConnection clears the parts that belong to a connection, while
// qv_Steam_StopTransport replaces the object and so also drops the hooks, filters and counters.
struct SteamState {
    bool installed = false, initialised = false, started = false;
    uint64_t self = 0;
    uint8_t medium = 0, protocol = 0;
    // A packet lands QV_STEAM_SHORT_SAVING bytes in, so that a compact head's datagram grows
    // back to the layer's header in place.
    uint8_t buffer[QV_STEAM_SHORT_SAVING + QV_STEAM_DATAGRAM_MAX] = {};
    // A packed datagram's messages unpacked behind the layer's header (they may grow past the
    // packet), and a packet being packed.
    uint8_t unpacked[QV_DATAGRAM_HARD_LIMIT] = {};
    uint8_t packing[QV_STEAM_DATAGRAM_MAX] = {};
    qvDDBundle* loopHead = nullptr;
    // lobby steps and what their callbacks brought
    int hostStep = 0, joinStep = 0, searchStep = 0;
    // Set once a lobby was created or entered here. LeaveCurrentLobby tells the storefront to
    // leave only while it is set, and CancelJoin uses it to tell a lobby entered from one merely
    // asked for.
    bool inLobby = false;
    bool advertise = false; // a new host not yet the lobby's owner: written once it is
    bool waitingCreate = false, waitingEnter = false, waitingList = false;
    // A copy of the description the join began with, kept over the repeated calls; its lobby id is
    // what OnEnter compares an answer with.
    qvDDSessionDesc joining;
    std::list<qvDDSessionDesc> found;
    std::vector<QV::StorefrontLobbyFilter> filters;
    std::vector<int> handlers;
    qvSteamLobbyCreatedHook created = nullptr;
    qvSteamLobbyDataHook dataChanged = nullptr;
    qvSteamJoinRequestedHook joinRequested = nullptr;
    qvSteamVoiceReceiver voice = nullptr;
    void* voiceUser = nullptr;
    qvSteamDropCounts drops;
    qvSteamSentCounts sent;
    // the session layer's own operations, which the lobby steps call on
    int (*sessionCreate)(qvDDSessionDesc&) = nullptr;
    int (*sessionJoin)(qvDDSessionDesc&) = nullptr;
    int (*sessionLeave)(int) = nullptr;
};
SteamState s_steam;
std::recursive_mutex s_lock; // the search state and the join-requested hook

// Accepts a text only when the whole of it is one decimal number: "12" passes, while "12a", " 12",
// an empty text and a number too large for 64 bits fail. A leading minus passes, so callers check
// the range themselves.
bool Numeric(const std::string& text, int64_t& value)
{
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size();
}

std::string HostName()
{
    std::wstring persona = L"Player";
    qv_Steam_GetPersonaName(persona);
    std::string name = qv_WStrToUtf8(persona) + "'s Game";
    // At most 255 bytes, never cut inside a sequence.
    char cut[256];
    qv_WStrToUtf8Buffer(qv_Utf8ToWStr(name), cut);
    return cut;
}

// The class table's hash as eight upper-case hex digits, padded with zeros: 0x1A2B becomes
// "00001A2B". Joiners get this text from the lobby and hand it to the session layer.
std::string ProtocolText()
{
    char own[16];
    std::snprintf(own, sizeof own, "%08X", qv_Session_ProtocolKey());
    return own;
}

void WriteName() { qv_Steam_SetLobbyData("NAME", HostName()); }

// The places still open, never below zero: a limit of 4 with 3 players gives 1. EnumSessions asks
// only for lobbies where this number is at least 1, so a full session drops out of searches.
int PublicSlots()
{
    const qvDDSessionDesc* s = DDGetSession();
    const int limit = s ? int(s->playerLimit) : DDGetPlayerLimit();
    return std::max(0, limit - DDGetPlayersInGame());
}

// Writes what a search reads back through qv_Steam_ReadLobbyInfo, apart from the name, which
// OnCreated has written already. An empty text is left out instead of being written as an empty
// key.
void WriteHostKeys(const qvDDSessionDesc& d)
{
    if (!d.gameType.empty()) qv_Steam_SetLobbyData("GAME_TYPE", d.gameType);
    if (!d.mapType.empty()) qv_Steam_SetLobbyData("MAP_TYPE", d.mapType);
    qv_Steam_SetLobbyDataInt("MAX_PLAYER", d.playerLimit);
    qv_Steam_SetLobbyDataInt("MAX_MEMBER", d.memberLimit);
    qv_Steam_SetLobbyDataInt("CURRENT_AIPLAYERS", 0);
    qv_Steam_SetLobbyDataInt("PUBLIC_SLOTS", std::max(0, int(d.playerLimit) - int(d.playersInGame)));
    int32_t elo = 0;
    QV::IStorefrontBackend* stats = QV::Storefront::Instance().Service(QV::STOREFRONT_USER_STATS);
    if (stats && stats->GetStat("ELO_STAT", elo)) qv_Steam_SetLobbyDataInt("ELO_STAT", elo);
    if (!d.gameVariant.empty()) qv_Steam_SetLobbyData("GAME_VARIANT", d.gameVariant);
    qv_Steam_SetLobbyData("MATCH_TYPE", d.ranked ? "MATCH_TYPE_RANKED" : "MATCH_TYPE_PLAYER");
    // Keep this write last: a reader refuses a lobby without PROTOCOL, so a half-written one is
    // not listed.
    qv_Steam_SetLobbyData("PROTOCOL", ProtocolText());
}

// Can be called at any time, also without a lobby. The current lobby is forgotten in every case,
// so later lobby writes and membership checks do not refer to the old one.
void LeaveCurrentLobby()
{
    if (s_steam.inLobby && qv_Steam_CurrentLobby()) qv_Steam_LeaveLobby(qv_Steam_CurrentLobby());
    s_steam.inLobby = false;
    qv_Steam_SetCurrentLobby(0);
}

// A join given up before it ended: the lobby it entered, or asked to enter, is left (the
// storefront forgets a request not yet answered), its steps are forgotten, and the session
// layer's hand-shake with the lobby's game server ends.
void CancelJoin()
{
    // Both values are read before the fields are cleared, as the clean-up below depends on them.
    const bool pending = s_steam.joinStep != 0 || s_steam.waitingEnter;
    const uint64_t lobby = s_steam.joining.lobbyId;
    s_steam.joinStep = 0;
    s_steam.waitingEnter = false;
    s_steam.joining = qvDDSessionDesc{};
    // A join that has ended left its step at 0 through EndJoin, so cancelling then changes nothing
    // for a client already in a session, and its lobby is kept.
    if (!pending) return;
    qv_Session_CancelJoin();
    if (s_steam.inLobby) {
        LeaveCurrentLobby();
    } else if (lobby) {
        qv_Steam_LeaveLobby(lobby);
    }
}

// Walks the member list of the current lobby; without a lobby nobody belongs to it.
bool InCurrentLobby(uint64_t user)
{
    const uint64_t lobby = qv_Steam_CurrentLobby();
    if (!lobby) return false;
    const int n = qv_Steam_GetNumLobbyMembers(lobby);
    for (int i = 0; i < n; ++i)
        if (qv_Steam_GetLobbyMemberByIndex(lobby, i) == user) return true;
    return false;
}

// ---- callbacks -------------------------------------------------------------------------------

void OnCreated(const QV::StorefrontEvent& e)
{
    // An answer nobody waits for is ignored, for example one that arrives after StopConnection
    // cleared the flag.
    if (!s_steam.waitingCreate) return;
    s_steam.waitingCreate = false;
    if (e.result != QV::STOREFRONT_RESULT_OK || !e.lobby) {
        s_steam.hostStep = 3;
        return;
    }
    // The lobby becomes the current one before its name is written, because that write passes no
    // lobby id.
    qv_Steam_SetCurrentLobby(e.lobby);
    WriteName();
    // Joiners reach the host by its user id; the lobby's address fields stay empty.
    qv_Steam_SetLobbyGameServer(e.lobby, 0, 0, s_steam.self);
    s_steam.inLobby = true;
    // The next CreateSession call goes on from this step; a failed creation leaves 3 instead,
    // which that call turns into an error.
    s_steam.hostStep = 2;
}

void OnEnter(const QV::StorefrontEvent& e)
{
    // The lobby id must match too, so a late answer for a join given up earlier cannot advance the
    // present one.
    if (!s_steam.waitingEnter || e.lobby != s_steam.joining.lobbyId) return;
    s_steam.waitingEnter = false;
    if (e.response != QV::STOREFRONT_ENTER_SUCCESS) {
        // Step 4 makes the next JoinSession call leave and report QV_STEAM_ERR_LOCKED, whatever
        // the reason for the refusal was.
        s_steam.joinStep = 4;
        return;
    }
    qv_Steam_SetCurrentLobby(e.lobby);
    s_steam.inLobby = true;
    s_steam.joinStep = 3;
}

void OnMatchList(const QV::StorefrontEvent& e)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (!s_steam.waitingList) return;
    s_steam.waitingList = false;
    s_steam.found.clear();
    s_steam.searchStep = 2;
    // At most QV_SESSION_LIST_LIMIT entries are read. Each goes to the front, so the list ends up
    // in reverse: lobbies 0, 1, 2 are listed as 2, 1, 0. An unreadable lobby is counted and
    // skipped.
    for (uint32_t i = 0; i < e.count && i < QV_SESSION_LIST_LIMIT; ++i) {
        qvDDSessionDesc d;
        if (qv_Steam_ReadLobbyInfo(qv_Steam_GetLobbyByIndex(int(i)), d)) {
            s_steam.found.push_front(d);
        } else {
            ++s_steam.drops.badLobby;
        }
    }
}

void OnSessionRequest(const QV::StorefrontEvent& e)
{
    // Only a member of this machine's lobby (the joiner included: it entered before it speaks).
    if (InCurrentLobby(e.user)) {
        qv_Steam_AcceptP2PSessionWithUser(e.user);
    } else {
        ++s_steam.drops.refusedSession;
    }
}

// This machine as the lobby's game server; false until it owns the lobby (the owner that
// vanished hands it on only once its heartbeat is stale).
bool Advertise()
{
    const uint64_t lobby = qv_Steam_CurrentLobby();
    s_steam.advertise = !qv_Steam_SetLobbyGameServer(lobby, 0, 0, s_steam.self);
    if (!s_steam.advertise) WriteName();
    return !s_steam.advertise;
}

void OnDataUpdate(const QV::StorefrontEvent& e)
{
    qv_Console_Printf("Lobby data update!\n");
    // A failed Advertise is tried again here on each data update of the current lobby until the
    // storefront accepts this machine as the game server.
    if (s_steam.advertise && e.lobby == qv_Steam_CurrentLobby()) Advertise();
    if (s_steam.dataChanged) s_steam.dataChanged(e.lobby, e.user);
}

void OnJoinRequested(const QV::StorefrontEvent& e)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    if (s_steam.joinRequested) s_steam.joinRequested(e.lobby, e.user);
}

// Removes the old handlers before adding new ones, so a second call does not make an event arrive
// twice. That matters because both Initialise and qv_Steam_StartTransport may call it.
void Register()
{
    for (int id : s_steam.handlers) qv_Steam_RemoveLobbyHandler(id);
    s_steam.handlers = {
        qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_CREATED, OnCreated),
        qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_ENTER, OnEnter),
        qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_MATCH_LIST, OnMatchList),
        qv_Steam_OnLobbyEvent(QV::STOREFRONT_P2P_SESSION_REQUEST, OnSessionRequest),
        qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_DATA_UPDATE, OnDataUpdate),
        qv_Steam_OnLobbyEvent(QV::STOREFRONT_LOBBY_JOIN_REQUESTED, OnJoinRequested),
    };
}

// ---- the table -------------------------------------------------------------------------------

int Initialise()
{
    // A repeated call does nothing until Shutdown clears the flag, so it cannot reset a session
    // that is running.
    if (s_steam.initialised) return 0;
    s_steam.initialised = true;
    qv_Session_Reset();
    // Must follow the reset, which puts the session layer's own shorter default limits back.
    qv_Session_SetJoinLimits(QV_STEAM_PREJOIN_MS, QV_STEAM_JOIN_MS);
    qv_Steam_ResetLobbyState();
    // Shutdown empties the handler list, so an Initialise after it has to register them again; on
    // a first start they may be there already.
    if (s_steam.handlers.empty()) Register();
    // A member's packet carries its authentication code beyond the datagram.
    DDSetMaxDatagram(QV_STEAM_DATAGRAM_MAX - uint32_t(QV_AUTH_TAG_BYTES));
    return 0;
}

// Ends everything tied to the connection but keeps the event handlers. With the waiting flags
// down, callbacks still on their way for a create, enter or search are ignored.
int StopConnection()
{
    // Runs first because it needs the join step and the lobby id, which are cleared further down,
    // to leave a lobby only asked for and to end the hand-shake.
    CancelJoin();
    LeaveCurrentLobby();
    s_steam.found.clear();
    s_steam.loopHead = nullptr;
    s_steam.self = 0;
    s_steam.started = false;
    s_steam.joinStep = s_steam.hostStep = s_steam.searchStep = 0;
    s_steam.waitingCreate = s_steam.waitingEnter = s_steam.waitingList = false;
    return 0;
}

int Shutdown()
{
    StopConnection();
    qv_Steam_ResetLobbyState();
    for (int id : s_steam.handlers) qv_Steam_RemoveLobbyHandler(id);
    s_steam.handlers.clear();
    s_steam.initialised = false;
    return 0;
}

// Borrows the UDP provider's connections and relabels them, so that choosing one leads to this
// provider's table. The new nodes are appended to the caller's list, which owns them from then on;
// on an error they are freed here and the caller's list stays untouched.
int EnumConnections(qvNALConnection** head, int protocolMask)
{
    qvNALConnection* list = nullptr;
    const int code = qv_Udp_Provider().EnumConnections(&list, protocolMask);
    if (code) {
        qv_NAL_FreeConnections(list);
        return code;
    }
    for (qvNALConnection* c = list; c; c = c->next) {
        std::snprintf(c->name, sizeof c->name, "Steam");
        c->provider = &qv_Steam_Provider();
    }
    if (!*head) {
        *head = list;
    } else {
        qvNALConnection* tail = *head;
        while (tail->next) tail = tail->next;
        tail->next = list;
    }
    return 0;
}

int StartConnection(const qvNALConnection& connection, int)
{
    // No socket of its own: packets go through the storefront's.
    const uint64_t self = qv_Steam_GetSteamID();
    // Without a user id there is no address to be reached by, so the start fails before any state
    // has changed.
    if (!self) return QV_NAL_ERR_GENERIC;
    s_steam.medium = connection.medium;
    s_steam.protocol = connection.protocol;
    s_steam.self = self;
    s_steam.started = true;
    // Set at each start, because the table of another provider may have been filled later and have
    // left its own address function in the session layer.
    qv_Session_SetLocalAddress(qv_Steam_LocalAddress);
    return 0;
}

bool CompareAddresses(const qvDDAddress& a, const qvDDAddress& b) { return qv_NAL_SameAddress(a, b); }

// Writes the user id in decimal, or a fixed text for loopback and for an address that holds no
// user. The return value is 0 in each case, so it does not tell a caller whether the address was
// good.
int AddressToText(char* text, size_t size, const qvDDAddress& address)
{
    if (!text || size == 0) return 0;
    if (const uint64_t user = qv_Steam_AddressUser(address)) {
        std::snprintf(text, size, "%llu", static_cast<unsigned long long>(user));
    } else if (address.kind == QV_ADDR_LOOPBACK) {
        std::snprintf(text, size, "Loop Back!");
    } else {
        std::snprintf(text, size, "Address Format Error!");
    }
    return 0;
}

// Notes the send time when the target list is built, not when the packet leaves; a later Send of
// the same bundle with its list already built does not renew it.
void AddTarget(qvDDBundle& bundle, qvDDMember& m, uint32_t now)
{
    bundle.targets.push_back(m.address);
    m.lastSend = now;
}

void Count(uint32_t packetBytes)
{
    ++s_steam.sent.packets;
    s_steam.sent.bytes += packetBytes;
}

// Sends one bundle to each of its targets in the shortest form that fits: packed messages, the
// plain messages behind a short head, or the full header when a short form could be mistaken for
// it. The target list is built once and kept in the bundle. A target that cannot be sent to is
// skipped and the others still get theirs.
int Send(qvDDBundle& bundle)
{
    const uint32_t now = DDNow();
    bundle.state &= ~QV_BUNDLE_PENDING;
    const qvDDAddress& d = bundle.destination;
    if (d.kind == QV_ADDR_LOOPBACK) {
        qv_NAL_WriteHeader(bundle.buffer.data(), uint16_t(bundle.used), 0, now);
        // The bundle itself is linked in, not a copy, so it must stay alive and unchanged until
        // Receive takes it off the list; the held state marks that.
        bundle.loopNext = s_steam.loopHead;
        s_steam.loopHead = &bundle;
        bundle.state |= QV_BUNDLE_HELD;
        return 0;
    }
    if (!bundle.targetsBuilt) {
        bundle.targets.clear();
        switch (d.kind) {
        case QV_ADDR_SESSION:
            // With fewer than two members there is nobody else to send to, and the empty list
            // makes the call return 0.
            if (DDGetSessionMemberCount() < 2) break;
            for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
                // For a session address the mask names the members to leave out, the reverse of
                // its meaning in the member-list case below.
                if ((m->flags & QV_MEMBER_LOCAL) || d.MaskHas(m->id)) continue;
                // One bit per member id, 32 to a word: id 37 is bit 5 of word 1.
                if ((bundle.sessionSkipMask[m->id >> 5] >> (m->id & 31)) & 1) continue;
                AddTarget(bundle, *m, now);
            }
            break;
        case QV_ADDR_MEMBERS:
            for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m))
                if (d.MaskHas(m->id) && !(m->flags & QV_MEMBER_LOCAL)) AddTarget(bundle, *m, now);
            break;
        case QV_ADDR_PROVIDER:
        case QV_ADDR_BROADCAST: bundle.targets.push_back(d); break;
        default: return QV_NAL_ERR_INVALID_ADDRESS;
        }
        bundle.targetsBuilt = true;
    }
    if (bundle.targets.empty()) return 0;
    uint8_t* b = bundle.buffer.data();
    // The messages packed once for every target, behind the room of the longest head; when they
    // do not pack into a packet they go in the layer's form.
    const uint32_t packedHead = bundle.clocked ? QV_STEAM_COMPACT_HEAD : QV_STEAM_SHORT_HEAD;
    size_t packedSize = 0;
    // The space offered to the packer leaves out the head in front and the authentication code
    // behind, so a packed packet stays within QV_STEAM_DATAGRAM_MAX even with the code added.
    const bool packs = qv_Pack_Messages(b + QV_DATAGRAM_HEADER, bundle.used - QV_DATAGRAM_HEADER, s_steam.packing + packedHead,
                                        QV_STEAM_DATAGRAM_MAX - packedHead - QV_AUTH_TAG_BYTES, packedSize);
    for (const qvDDAddress& target : bundle.targets) {
        if (target.kind != QV_ADDR_PROVIDER && target.kind != QV_ADDR_BROADCAST) return QV_NAL_ERR_INVALID_ADDRESS;
        // Stays 0 for a target that is no member; Receive leaves such a datagram out of its loss
        // count.
        uint16_t sequence = 0;
        qvDDMember* member = DDFindMemberByAddress(target);
        if (member) {
            // Sequences are counted per member, which is why the head is written anew for each
            // target while the messages behind it are shared.
            member->outSequence = qv_NAL_NextSequence(member->outSequence);
            sequence = member->outSequence;
        }
        // A broadcast record holds no id; an id that is no user's is skipped.
        const uint64_t user = qv_Steam_AddressUser(target);
        if (!QV::qv_Storefront_IdValid(user)) continue;
        // A keyed member's packet carries the pair's code over the packet as it goes, after it;
        // the compact head says so by its tag, the full one by its length field.
        const bool tagged = qv_Auth_SendsTagged(member);
        if (packs) {
            uint8_t* q = s_steam.packing;
            // The head is a tag byte, two bytes of sequence and, only in a clocked bundle, four
            // bytes of clock, which makes 7 or 3 bytes. The messages were packed right behind that
            // room.
            q[0] = bundle.clocked ? (tagged ? QV_STEAM_PACKED_TAG_CODED : QV_STEAM_PACKED_TAG)
                                  : (tagged ? QV_STEAM_PACKED_SHORT_TAG_CODED : QV_STEAM_PACKED_SHORT_TAG);
            qv_PutU16(q + 1, sequence);
            if (bundle.clocked) qv_PutU32(q + 3, now);
            const uint32_t size = packedHead + uint32_t(packedSize);
            // One that would read as the full header goes in the layer's form below.
            if (size < 8 || qv_GetU32(q + 4) != QV_DATAGRAM_MARKER) {
                // The code is written straight after the packet. It belongs to the pair, so the
                // next target's head and code simply overwrite this one's while the packed
                // messages stay as they are.
                if (tagged && !qv_Auth_Tag(*member, q, size, q + size)) continue;
                const uint32_t packet = size + (tagged ? QV_AUTH_TAG_BYTES : 0);
                if (qv_Steam_SendP2PPacket(user, q, packet, 0)) Count(packet);
                continue;
            }
        }
        // The compact head sits at the end of the header's room, the clock already in place when
        // it goes.
        qv_NAL_WriteHeader(b, uint16_t(bundle.used - 2), sequence, now);
        const uint32_t saving = bundle.clocked ? QV_STEAM_COMPACT_SAVING : QV_STEAM_SHORT_SAVING;
        // Overwrites the end of the full header so that the packet can start at b + saving with no
        // message moved. From here on the full header is broken until it is written again.
        b[saving] = bundle.clocked ? (tagged ? QV_STEAM_COMPACT_TAG_CODED : QV_STEAM_COMPACT_TAG)
                                   : (tagged ? QV_STEAM_SHORT_TAG_CODED : QV_STEAM_SHORT_TAG);
        qv_PutU16(b + saving + 1, sequence);
        if (bundle.used >= saving + 8 && qv_GetU32(b + saving + 4) == QV_DATAGRAM_MARKER) {
            // It would read as the full header: that goes instead (the length field counts the
            // datagram less the field itself).
            qv_NAL_WriteHeader(b, uint16_t(bundle.used - 2), sequence, now);
            if (tagged && !qv_Auth_Tag(*member, b, bundle.used, b + bundle.used)) continue;
            const uint32_t full = bundle.used + (tagged ? QV_AUTH_TAG_BYTES : 0);
            if (qv_Steam_SendP2PPacket(user, b, full, 0)) Count(full);
            continue;
        }
        const uint32_t size = bundle.used - saving;
        if (tagged && !qv_Auth_Tag(*member, b + saving, size, b + bundle.used)) continue;
        const uint32_t packet = size + (tagged ? QV_AUTH_TAG_BYTES : 0);
        // Only packets the storefront accepted enter the sent counters.
        if (qv_Steam_SendP2PPacket(user, b + saving, packet, 0)) Count(packet);
    }
    return 0;
}

namespace {

// A range test: it holds only while the four packed tags have neighbouring values with these two
// at the ends. A new tag must not be given a value between them.
bool PackedTag(uint8_t tag) { return tag >= QV_STEAM_PACKED_TAG && tag <= QV_STEAM_PACKED_SHORT_TAG_CODED; }
bool CodedTag(uint8_t tag)
{
    return tag == QV_STEAM_COMPACT_TAG_CODED || tag == QV_STEAM_SHORT_TAG_CODED || tag == QV_STEAM_PACKED_TAG_CODED ||
           tag == QV_STEAM_PACKED_SHORT_TAG_CODED;
}
// Maps a coded tag to its plain form, so that TakeDatagram needs to know only the plain ones; any
// other byte comes back unchanged.
uint8_t UncodedTag(uint8_t tag)
{
    switch (tag) {
    case QV_STEAM_SHORT_TAG_CODED: return QV_STEAM_SHORT_TAG;
    case QV_STEAM_COMPACT_TAG_CODED: return QV_STEAM_COMPACT_TAG;
    case QV_STEAM_PACKED_TAG_CODED: return QV_STEAM_PACKED_TAG;
    case QV_STEAM_PACKED_SHORT_TAG_CODED: return QV_STEAM_PACKED_SHORT_TAG;
    default: return tag;
    }
}

// What a packet at buffer + QV_STEAM_SHORT_SAVING of size bytes holds: the datagram, moved or
// grown so that it starts at buffer with the layer's header (a packed one unpacked into
// `unpacked`, where datagram then points); its length, or 0 for a packet that is none of the
// forms.
uint32_t TakeDatagram(uint8_t* buffer, uint32_t size, uint8_t* unpacked, const uint8_t*& datagram)
{
    uint8_t* p = buffer + QV_STEAM_SHORT_SAVING;
    datagram = buffer;
    // The full header is tried first, by its marker at offset 4. Send avoids short packets that
    // would show the marker there, so the order of these tests and Send's check belong together.
    if (size >= QV_DATAGRAM_HEADER && qv_GetU32(p + 4) == QV_DATAGRAM_MARKER) {
        std::memmove(buffer, p, size);
        return size;
    }
    if (size >= 1 && (p[0] == QV_STEAM_PACKED_TAG || p[0] == QV_STEAM_PACKED_SHORT_TAG)) {
        const bool clocked = p[0] == QV_STEAM_PACKED_TAG;
        const uint32_t head = clocked ? QV_STEAM_COMPACT_HEAD : QV_STEAM_SHORT_HEAD;
        if (size < head) return 0;
        size_t messages = 0;
        // The bound is that of the unpacked buffer and not of the packet, since messages may grow
        // when unpacked; a packet that does not unpack within it is refused.
        if (!qv_Pack_Unpack(p + head, size - head, unpacked + QV_DATAGRAM_HEADER, QV_DATAGRAM_HARD_LIMIT - QV_DATAGRAM_HEADER, messages))
            return 0;
        const uint32_t length = uint32_t(QV_DATAGRAM_HEADER + messages);
        // A short head carries no clock, so the rebuilt header holds 0 there.
        qv_NAL_WriteHeader(unpacked, uint16_t(length - 2), qv_GetU16(p + 1), clocked ? qv_GetU32(p + 3) : 0);
        datagram = unpacked;
        return length;
    }
    const bool clocked = size >= QV_STEAM_COMPACT_HEAD && p[0] == QV_STEAM_COMPACT_TAG;
    if (!clocked && !(size >= QV_STEAM_SHORT_HEAD && p[0] == QV_STEAM_SHORT_TAG)) return 0;
    const uint32_t head = clocked ? QV_STEAM_COMPACT_HEAD : QV_STEAM_SHORT_HEAD;
    // Sequence and clock have to be read before the move below: the growing messages are written
    // over the place where the compact head's clock stands.
    const uint16_t sequence = qv_GetU16(p + 1);
    const uint32_t clock = clocked ? qv_GetU32(p + 3) : 0;
    const uint32_t messages = size - head;
    // The messages move to follow the layer's header (a short head's are there already).
    std::memmove(buffer + QV_DATAGRAM_HEADER, p + head, messages);
    const uint32_t length = uint32_t(QV_DATAGRAM_HEADER) + messages;
    qv_NAL_WriteHeader(buffer, uint16_t(length - 2), sequence, clock);
    return length;
}

} // namespace

// Returns one datagram through the record, loopback bundles first. An empty record with code 0
// means there is nothing to take. The datagram points into this provider's buffers, so it must be
// used up before the next call overwrites them.
int Receive(qvNALReceiveRecord& record)
{
    record = qvNALReceiveRecord{};
    const uint32_t now = DDNow();
    if (qv_NAL_TakeLoopback(s_steam.loopHead, record, now)) return 0;
    if (!s_steam.started) return 0;
    // Each refused packet and each voice packet uses up one try, so a long run of them cannot hold
    // the caller here; the rest wait for the next call.
    for (int tries = 0; tries < kReceiveBound; ++tries) {
        uint32_t size = 0;
        if (!qv_Steam_IsP2PPacketAvailable(size, 0)) return 0;
        uint64_t user = 0;
        if (!qv_Steam_ReadP2PPacket(s_steam.buffer + QV_STEAM_SHORT_SAVING, QV_STEAM_DATAGRAM_MAX, size, user, 0)) return 0;
        const qvDDAddress source = qv_Steam_UserAddress(user);
        // A member's packet with the pair's code: checked, and the code taken off, while the
        // packet is still as it was sent (the compact head's growing writes over it).
        qvDDMember* m = nullptr;
        // This machine's own packets need no check of a code, as they are counted and dropped
        // further down.
        if (user != s_steam.self) {
            uint8_t* p = s_steam.buffer + QV_STEAM_SHORT_SAVING;
            const bool full = size >= QV_DATAGRAM_HEADER && qv_GetU32(p + 4) == QV_DATAGRAM_MARKER;
            const bool voice = full && qv_GetU16(p) == 0;
            if (!voice) {
                // The full form shows its code by size: a length field of 98 stands for 100 bytes,
                // so the packet is tagged when it has exactly QV_AUTH_TAG_BYTES more. The short
                // forms show it by the tag byte.
                const bool tagged = full ? size == size_t(qv_GetU16(p)) + 2 + QV_AUTH_TAG_BYTES : size >= 1 && CodedTag(p[0]);
                const uint16_t sequence = full ? qv_GetU16(p + 2) : size >= 3 ? qv_GetU16(p + 1)
                                                                              : 0;
                m = DDFindMemberByAddress(source);
                const qvAuthVerdict verdict = qv_Auth_Check(m, p, size, tagged, sequence);
                if (verdict == qvAuthVerdict::Drop) continue;
                // The packet goes on without a member: the layer gets its address but no sender,
                // and the member's loss count, receive time and silent flag are left alone.
                if (verdict == qvAuthVerdict::Stranger) m = nullptr;
                if (tagged) {
                    size -= uint32_t(QV_AUTH_TAG_BYTES);
                    // Changed only after the check, because the code was made over the packet with
                    // its coded tag.
                    if (!full) p[0] = UncodedTag(p[0]);
                }
            }
        }
        const uint8_t* datagram = nullptr;
        // Read before TakeDatagram rewrites the buffer; it only decides which drop counter a
        // refused packet goes to.
        const bool packed = size >= 1 && PackedTag(s_steam.buffer[QV_STEAM_SHORT_SAVING]);
        size = TakeDatagram(s_steam.buffer, size, s_steam.unpacked, datagram);
        if (size == 0) {
            ++(packed ? s_steam.drops.badPacking : s_steam.drops.badMarker);
            continue;
        }
        if (qv_GetU16(datagram) == 0) {
            // Voice shares the channel: its first field is 0 where a datagram's is its length.
            if (datagram[8] == 0 && s_steam.voice) {
                // A speaker who is no member is passed on with id -1, so the receiver must be
                // ready for that.
                const qvDDMember* speaker = DDFindMemberByAddress(source);
                ++s_steam.drops.voice;
                s_steam.voice(datagram, size, speaker ? speaker->id : -1, s_steam.voiceUser);
            }
            continue;
        }
        if (user == s_steam.self) {
            ++s_steam.drops.own;
            continue;
        }
        record.datagram = datagram;
        record.length = size;
        record.address = source;
        record.senderClock = qv_GetU32(datagram + 8);
        record.receiveTime = record.receiveMs = now;
        if (m) {
            record.sender = m;
            const uint16_t sequence = qv_GetU16(datagram + 2);
            // Adds the datagrams missing between the member's last sequence and this one. Sequence
            // 0 means unnumbered and is left out; the last sequence itself is not moved on here.
            if (sequence) m->lostDatagrams += qv_NAL_SequenceGap(m->lastSequence, sequence);
            // Zero is never stored as a receive time: a clock that reads 0 is noted as 1.
            m->lastReceive = now ? now : 1;
            m->flags &= ~QV_MEMBER_SILENT;
        }
        return 0;
    }
    return 0;
}

// Step 0 sends the request, step 1 waits for OnMatchList, and step 2 hands out the list and
// returns to 0, so the call after that starts a new search. The lock is held throughout; being
// recursive, it lets the callback and the inner call take it again on this thread.
int EnumSessions(void** head, int, int)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    switch (s_steam.searchStep) {
    case 0: {
        std::vector<QV::StorefrontLobbyFilter> filters = s_steam.filters;
        QV::StorefrontLobbyFilter distance;
        distance.key = "distance";
        distance.distance = true;
        filters.push_back(distance);
        QV::StorefrontLobbyFilter slots;
        slots.key = "PUBLIC_SLOTS";
        slots.numeric = true;
        slots.number = 1;
        slots.comparison = QV::STOREFRONT_CMP_GREATER_OR_EQUAL;
        filters.push_back(slots);
        // Raised before the request because OnMatchList takes only an answer that is awaited, and
        // lowered again when the request fails, since CreateSession refuses to start while it is
        // up.
        s_steam.waitingList = true;
        if (!qv_Steam_RequestLobbyList(filters)) {
            s_steam.waitingList = false;
            return QV_NAL_ERR_GENERIC;
        }
        s_steam.searchStep = 1;
        return QV_NAL_PENDING_SEARCH;
    }
    case 1: qv_Steam_RunCallbacks(); return s_steam.searchStep == 2 ? EnumSessions(head, 0, 0) : QV_NAL_PENDING_SEARCH;
    case 2:
        // The caller gets a pointer to the provider's own std::list, not a copy. It is cleared
        // when the next answer arrives and when the connection stops.
        if (head) *head = &s_steam.found;
        s_steam.searchStep = 0;
        return 0;
    default: s_steam.searchStep = 0; return QV_NAL_ERR_GENERIC;
    }
}

// Step 0 asks for a lobby, 1 waits for OnCreated, 2 writes the keys and creates the session, and 3
// reports the failure. An answer found while waiting is handled in the same call by calling itself
// once more.
int CreateSession(qvDDSessionDesc& d)
{
    switch (s_steam.hostStep) {
    case 0:
        qv_Steam_SetCurrentLobby(0);
        // Only one lobby request may be open at a time, be it a create, an enter or a search.
        if (s_steam.waitingCreate || s_steam.waitingEnter || s_steam.waitingList) return QV_NAL_ERR_GENERIC;
        s_steam.waitingCreate = true;
        // The lobby's size is the member limit, or the player limit when no member limit is given,
        // and at least 1.
        if (!qv_Steam_CreateLobby(QV::STOREFRONT_LOBBY_PUBLIC, std::max<int>(1, d.memberLimit ? d.memberLimit : d.playerLimit))) {
            s_steam.waitingCreate = false;
            return QV_NAL_ERR_GENERIC;
        }
        s_steam.hostStep = 1;
        return QV_NAL_PENDING_CREATE;
    case 1:
        qv_Steam_RunCallbacks();
        return s_steam.hostStep == 1 ? QV_NAL_PENDING_CREATE : CreateSession(d);
    case 2: {
        s_steam.hostStep = 0;
        WriteHostKeys(d);
        d.lobbyId = qv_Steam_CurrentLobby();
        // The hook runs before the session exists, with the lobby id already in the description
        // and the lobby's keys written.
        if (s_steam.created) s_steam.created(d.lobbyId, d);
        // The session layer adds this machine as the host member with its address block.
        const int code = s_steam.sessionCreate ? s_steam.sessionCreate(d) : QV_NAL_ERR_GENERIC;
        // A lobby without a session behind it must not stay, so a failed create also gives up the
        // lobby.
        if (code) LeaveCurrentLobby();
        return code;
    }
    default: s_steam.hostStep = 0; return QV_NAL_ERR_GENERIC;
    }
}

// The one way out once the session layer has answered. Success keeps the lobby, which the
// peer-to-peer link needs, and makes sure this machine is not marked as host; a failure leaves the
// lobby.
int EndJoin(int code)
{
    if (code != 0) LeaveCurrentLobby();
    s_steam.joinStep = 0;
    s_steam.joining = qvDDSessionDesc{};
    if (code == 0) DDClearHostFlag();
    return code;
}

// The steps run 0, 1, 3, 2: ask to enter, wait for OnEnter, begin the session layer's join, repeat
// it until it ends. Step 4 stands for a refused entry. A pending code means the caller has to call
// again.
int JoinSession(qvDDSessionDesc& d)
{
    switch (s_steam.joinStep) {
    case 0:
        if (!d.lobbyId) return QV_NAL_ERR_GENERIC;
        s_steam.joining = d;
        s_steam.waitingEnter = true;
        if (!qv_Steam_JoinLobby(d.lobbyId)) {
            s_steam.waitingEnter = false;
            return QV_NAL_ERR_GENERIC;
        }
        s_steam.joinStep = 1;
        return QV_NAL_PENDING_JOIN;
    case 1:
        qv_Steam_RunCallbacks();
        return s_steam.joinStep == 1 ? QV_NAL_PENDING_JOIN : JoinSession(d);
    case 3: {
        uint32_t ip = 0;
        uint16_t port = 0;
        uint64_t server = 0;
        // The host is addressed by the user id the lobby names as its game server. When the lobby
        // names none, the address already in the description stays.
        if (qv_Steam_GetLobbyGameServer(s_steam.joining.lobbyId, ip, port, server)) {
            s_steam.joining.hostAddress = qv_Steam_UserAddress(server);
        }
        // A description made from a lobby id alone has no text. The hash is then fetched from the
        // lobby, so the session layer can still compare the class tables before it joins.
        if (s_steam.joining.text.empty()) {
            s_steam.joining.text = "\\PROTOCOL\\" + qv_Steam_GetLobbyData(s_steam.joining.lobbyId, "PROTOCOL");
        }
        d.hostAddress = s_steam.joining.hostAddress;
        d.text = s_steam.joining.text;
        const int code = s_steam.sessionJoin ? s_steam.sessionJoin(d) : QV_NAL_ERR_GENERIC;
        if (code == QV_NAL_PENDING_JOIN) {
            s_steam.joinStep = 2;
            return code;
        }
        return EndJoin(code);
    }
    case 2: {
        // Filled in again from the kept copy on each call, so the session layer sees the same host
        // address and text even if the caller passes a fresh description.
        d.hostAddress = s_steam.joining.hostAddress;
        d.text = s_steam.joining.text;
        const int code = s_steam.sessionJoin ? s_steam.sessionJoin(d) : QV_NAL_ERR_GENERIC;
        return code == QV_NAL_PENDING_JOIN ? code : EndJoin(code);
    }
    case 4:
        LeaveCurrentLobby();
        s_steam.joinStep = 0;
        s_steam.joining = qvDDSessionDesc{};
        return QV_STEAM_ERR_LOCKED;
    default: s_steam.joinStep = 0; return QV_NAL_ERR_GENERIC;
    }
}

int LeaveSession(int how)
{
    // The session's leave first: it waits for the host's acknowledgement over the lobby's
    // peer-to-peer link, which leaving the lobby would end.
    const int code = s_steam.sessionLeave ? s_steam.sessionLeave(how) : 0;
    LeaveCurrentLobby();
    return code;
}

int GetOption(qvNALOption&) { return 0; }

int SetOption(const qvNALOption& option)
{
    if (option.id == 21 && DDGetSession() && qv_Steam_CurrentLobby()) {
        // The lobby and the session layer are switched together; otherwise one would still let in
        // what the other refuses.
        qv_Steam_SetLobbyJoinable(option.value != 0);
        qv_Session_SetJoinable(option.value != 0);
    } else if (option.id == 23 && DDGetSession()) {
        // The option's value is not used: it only prompts a new count of the open places.
        qv_Steam_SetLobbyDataInt("PUBLIC_SLOTS", PublicSlots());
    }
    return 0;
}

qvNALProvider MakeTable()
{
    qvNALProvider p;
    // The order matters. The session layer's functions are saved before this provider's own
    // replace them in the table; saved later, CreateSession, JoinSession and LeaveSession would
    // call themselves without end.
    qv_Session_Install(p, qv_Steam_LocalAddress);
    s_steam.sessionCreate = p.CreateSession;
    s_steam.sessionJoin = p.JoinSession;
    s_steam.sessionLeave = p.LeaveSession;
    p.Initialise = Initialise;
    p.Shutdown = Shutdown;
    p.EnumConnections = EnumConnections;
    p.StartConnection = StartConnection;
    p.Reserved5 = [] { return 0; };
    p.StopConnection = StopConnection;
    p.FreeConnectionList = [](qvNALConnection* head) {
        qv_NAL_FreeConnections(head);
        return 0;
    };
    p.Send = Send;
    p.Receive = Receive;
    p.EnumSessions = EnumSessions;
    p.Reserved11 = [] { return 0; };
    p.CreateSession = CreateSession;
    p.JoinSession = JoinSession;
    p.LeaveSession = LeaveSession;
    p.GetOption = GetOption;
    p.SetOption = SetOption;
    p.CompareAddresses = CompareAddresses;
    p.AddressToText = AddressToText;
    p.TextToAddress = nullptr; // never called
    return p;
}

} // namespace

qvNALProvider& qv_Steam_Provider()
{
    // Built on the first call and only then, so MakeTable's saving of the session layer's
    // functions is not repeated; qv_Steam_StopTransport has to do it again itself.
    static qvNALProvider table = MakeTable();
    return table;
}

int qv_Steam_StartTransport()
{
    if (s_steam.installed) return QV_NAL_ERR_GENERIC;
    // The session classes follow the layer's own, so they are registered only on a fresh start.
    const bool fresh = DDGetRunLevel() == 0;
    if (const int code = DDInitialise()) return code;
    qv_NAL_InstallProvider(qv_Steam_Provider());
    if (fresh) {
        if (const int code = qv_Session_RegisterClasses()) return code;
        if (const int code = DDRegisterMigrationMessages()) return code;
        if (const int code = NetRegisterTimeSyncMessages()) return code;
    }
    DDSetHostChangedHook(qv_Steam_HostChanged);
    Register();
    s_steam.installed = true;
    return 0;
}

void qv_Steam_StopTransport()
{
    DDSetHostChangedHook(nullptr);
    // Comes before the state is replaced, as it needs the handler ids, the lobby and the join
    // under way to undo them.
    Shutdown();
    qv_NAL_UninstallProvider(qv_Steam_Provider());
    s_steam = SteamState{};
    // Replacing the state also lost the saved session functions, and the table is not built a
    // second time. A throwaway table is filled just to get them back, so that a later start can
    // host, join and leave.
    qvNALProvider scratch;
    qv_Session_Install(scratch, qv_Steam_LocalAddress);
    s_steam.sessionCreate = scratch.CreateSession;
    s_steam.sessionJoin = scratch.JoinSession;
    s_steam.sessionLeave = scratch.LeaveSession;
}

// Packs the 64-bit id as two 32-bit words, low word first: id 0x0000000100000002 is stored as 2
// and then 1. qv_Steam_AddressUser undoes it and gives 0 for an address of another kind or length.
qvDDAddress qv_Steam_UserAddress(uint64_t user)
{
    qvDDAddress a;
    a.kind = QV_ADDR_PROVIDER;
    a.length = 8;
    qv_PutU32(a.data, uint32_t(user));
    qv_PutU32(a.data + 4, uint32_t(user >> 32));
    return a;
}

uint64_t qv_Steam_AddressUser(const qvDDAddress& address)
{
    if (address.kind != QV_ADDR_PROVIDER || address.length != 8) return 0;
    return uint64_t(qv_GetU32(address.data)) | uint64_t(qv_GetU32(address.data + 4)) << 32;
}

// An empty address until StartConnection has set the user id, and again after StopConnection.
qvDDAddress qv_Steam_LocalAddress() { return s_steam.self ? qv_Steam_UserAddress(s_steam.self) : qvDDAddress{}; }

void qv_Steam_SetSearchFilters(const std::vector<QV::StorefrontLobbyFilter>& filters)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    s_steam.filters = filters;
}

// Turns a lobby's data into a session description, or returns false and leaves out as it was. The
// six keys fetched first must all be present and not empty, so a lobby without a game type or
// variant is not listed either.
bool qv_Steam_ReadLobbyInfo(uint64_t lobby, qvDDSessionDesc& out)
{
    if (!lobby) return false;
    std::string values[6];
    const char* keys[6] = {"NAME", "GAME_TYPE", "MAX_MEMBER", "MAX_PLAYER", "GAME_VARIANT", "MATCH_TYPE"};
    for (int i = 0; i < 6; ++i) {
        values[i] = qv_Steam_GetLobbyData(lobby, keys[i]);
        if (values[i].empty()) return false;
    }
    uint32_t ip = 0;
    uint16_t port = 0;
    uint64_t server = 0;
    if (!qv_Steam_GetLobbyGameServer(lobby, ip, port, server) || !QV::qv_Storefront_IdValid(server)) return false;
    // Lobby data is anyone's writing: counts the session could not hold and names that are no
    // text are refused.
    int64_t members = 0, players = 0;
    if (!Numeric(values[2], members) || !Numeric(values[3], players)) return false;
    // Checked while still 64 bits wide, so the later narrowing to 16 bits cannot change a value.
    if (players < 1 || players > 4 || members < 1 || members > QV_DD_MAX_MEMBERS) return false;
    if (values[0].size() > 255 || !qv_Utf8IsValid(values[0])) return false;
    qvDDSessionDesc d;
    qv_WStrToUtf8Buffer(qv_Utf8ToWStr(values[0]), d.name);
    d.gameType = values[1];
    d.gameVariant = values[4];
    d.mapType.clear();
    d.memberLimit = uint16_t(members);
    d.memberCount = uint16_t(std::clamp(qv_Steam_GetNumLobbyMembers(lobby), 0, QV_DD_MAX_MEMBERS));
    d.playerLimit = uint16_t(players);
    d.aiTakeover = qv_Steam_GetLobbyData(lobby, "AI_TAKEOVER") == "YES";
    d.ranked = values[5] == "MATCH_TYPE_RANKED";
    d.playersInGame = uint16_t(std::max<int64_t>(0, members - players - 1));
    d.lobbyId = lobby;
    d.hostAddress = qv_Steam_UserAddress(server);
    d.hostStorefrontId = server;
    // What a take-up by id wrote and the lobby's data does not carry stays.
    d.version = out.version;
    std::copy(std::begin(out.campaignWords), std::end(out.campaignWords), d.campaignWords);
    // The class table's hash is written last: a lobby without it is still being set up (or
    // is no session of this program) and is not listed.
    const std::string protocol = qv_Steam_GetLobbyData(lobby, "PROTOCOL");
    if (protocol.empty() || protocol.size() > 16) return false;
    // The same form JoinSession builds for a description without text, so both ways of joining
    // give the session layer the same key.
    d.text = "\\PROTOCOL\\" + protocol;
    // The only write to the caller's description, made after the last check has passed.
    out = std::move(d);
    return true;
}

void qv_Steam_SetLobbyCreatedHook(qvSteamLobbyCreatedHook hook) { s_steam.created = hook; }
void qv_Steam_SetLobbyDataHook(qvSteamLobbyDataHook hook) { s_steam.dataChanged = hook; }

void qv_Steam_SetJoinRequestedHook(qvSteamJoinRequestedHook hook)
{
    std::lock_guard<std::recursive_mutex> guard(s_lock);
    s_steam.joinRequested = hook;
    // A lobby the program was started with is reported at once, with user 0 because nobody's
    // request lies behind it. The hook runs under the lock, which the same thread may take again.
    if (hook && qv_Steam_GetConnectLobby()) hook(qv_Steam_GetConnectLobby(), 0);
}

void qv_Steam_SetVoiceReceiver(qvSteamVoiceReceiver receiver, void* user)
{
    s_steam.voice = receiver;
    s_steam.voiceUser = user;
}

// Sends the caller's bytes as they are, with no header or sequence added. False for an unknown
// member, for this machine, for data too large for one packet, and when the storefront does not
// take it.
bool qv_Steam_SendToMember(int member, int, const void* data, size_t size, void*)
{
    const qvDDMember* m = DDFindMember(member);
    if (!m || (m->flags & QV_MEMBER_LOCAL) || size > QV_STEAM_DATAGRAM_MAX) return false;
    const uint64_t user = qv_Steam_AddressUser(m->address);
    return QV::qv_Storefront_IdValid(user) && qv_Steam_SendP2PPacket(user, data, uint32_t(size), 0);
}

// False only when there is no lobby. Called without data, it tries to make this machine the
// lobby's game server; should that fail, OnDataUpdate repeats it, so the result here is true all
// the same.
bool qv_Steam_HostChanged(qvDDMember*, const void* data)
{
    const uint64_t lobby = qv_Steam_CurrentLobby();
    if (!lobby) return false;
    if (data) return true;
    Advertise();
    return true;
}

int qv_Steam_HostStep() { return s_steam.hostStep; }
int qv_Steam_JoinStep() { return s_steam.joinStep; }
void qv_Steam_CancelJoin() { CancelJoin(); }
int qv_Steam_SearchStep() { return s_steam.searchStep; }
qvSteamDropCounts qv_Steam_DropCounts() { return s_steam.drops; }
qvSteamSentCounts qv_Steam_SentCounts() { return s_steam.sent; }
