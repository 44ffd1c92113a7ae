// Hosting, finding and joining a network game, and the session's participants as the peers
// learn of them. The operations block: each loops over the data-distribution layer (a flush,
// a service pass and the storefront's callbacks every pass), calls the waiting-frame hook and
// waits a step on the engine clock, until it finishes, its wait runs out or a quit is asked
// for. Their results are the connection-status codes of "network_connection_status". A
// participant of this machine gets its session player through the connection provider; the
// session players of other machines become remote participants, and the host seats each in a
// lobby slot and tells every peer. Main thread only.
#pragma once

#include "engine/net/DataDist.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace NET {

struct NetPlayerInfo;

// The connection-status codes the operations answer.
enum : int {
    NET_CONNECTION_OK = 0,
    NET_SERVER_CREATED = 1,
    NET_SESSION_AVAILABLE = 2,
    NET_ERROR_CONNECTION_FAILED = 3,
    NET_ERROR_SERVER_FAILED = 4,
    NET_ERROR_NO_SESSION_AVAILABLE = 5,
    NET_ERROR_JOIN_FAILED = 6,
    NET_JOIN_SUCCESSFUL = 7,
    NET_SESSION_NOT_LEFT_PROPERLY = 8,
    NET_SESSION_LEFT_PROPERLY = 9,
    NET_CONNECTED_TO_2HG = 10,
    NET_CONNECTED_TO_RIFTWALK = 11,
    NET_CONNECTED_TO_SEALED = 12,
    NET_CONNECTED_TO_2HG_TEAM = 13,
    NET_ERROR_CONTENT_MISSING = 14,
    NET_ERROR_CONNECTING_TO_HOST = 15,
    NET_ERROR_SESSION_FULL = 17,
    NET_ERROR_JOIN_PENDING = 18,
    NET_ERROR_REQUIRES_CONTROLLER = 19,
    NET_SERVER_CREATE_PENDING = 27,
    NET_JOIN_PENDING = 28,
};

// The waits, on the engine clock.
constexpr uint32_t NET_SEARCH_WAIT_MS = 5000;
constexpr uint32_t NET_HOST_ANSWER_WAIT_MS = 5000;
constexpr uint32_t NET_CREATE_WAIT_MS = 20000;
constexpr uint32_t NET_JOIN_WAIT_MS = 30000;
constexpr uint32_t NET_METRICS_WAIT_MS = 5000;
constexpr uint32_t NET_SEAT_ANSWER_INTERVAL_MS = 1000; // a member's seat requests answered at most this often
constexpr uint32_t NET_SEND_PACING_MS = 4;             // the layer's pacing window in a network game
constexpr uint32_t NET_SEND_GATHER_MS = 4;             // how long a burst's first message waits for the rest
constexpr int32_t NET_INVITED_ENTRY = 99999;
constexpr int32_t NET_SESSION_LIST_MAX = 16;

// Join flags ("join_type").
enum : uint32_t { NET_QUICK_JOIN = 1,
                  NET_MENTOR_JOIN = 2 };

// The waiting screen's messages: creating a lobby, searching for one, joining one.
constexpr const char* NET_WAIT_CREATING = "CREATE_SESSION_MESSAGE";
constexpr const char* NET_WAIT_SEARCHING = "SEARCHING_SESSION_MESSAGE";
constexpr const char* NET_WAIT_JOINING = "JOINING_SESSION_MESSAGE";

// What the blocking loops call every pass: the waiting screen (headless: nothing) with the text
// key of what is waited for, and whether the program was asked to quit (ends the loop).
struct NetWaitHooks {
    std::function<void(const char* textKey)> waitingFrame;
    std::function<bool()> quitRequested;
};
NetWaitHooks& NetWaitHooksTable();

// The metrics manager's queue, which hosting and joining let empty first (at most
// NET_METRICS_WAIT_MS, then its pending work is dropped). Without one nothing is waited for.
class INetMetrics {
public:
    virtual ~INetMetrics() = default;
    virtual bool IsBusy() = 0;
    virtual void Update() = 0;
    virtual void Terminate() = 0;
    // The metrics client id of this machine's primary profile, which Start Loading carries
    // (all zero without one).
    virtual void ClientId(uint8_t out[16]) { std::memset(out, 0, 16); }
};
void NetSetMetrics(INetMetrics* metrics);
// The client id Start Loading sends: the installed metrics' answer, else all 0xFF (no metrics
// layer, as in a headless run).
void NetMetricsClientId(uint8_t out[16]);

// The layer's generator for the starting team and the duel seed: x = x * 214013 + 2531011, a
// value (x >> 16) & 0x7fff.
void NetSeedRandom(uint32_t seed);
uint32_t NetRandom15();

// One search result.
struct NetSessionEntry {
    qvDDSessionDesc session;
    bool joining = false;
    bool incompatible = false;
    int32_t gameType = 0; // the lobby's network game type (0 unknown)
};
std::vector<NetSessionEntry>& NetSessionList();
// The session a "+connect" or an invitation names (entry NET_INVITED_ENTRY).
NetSessionEntry& NetInvitedSession();
int32_t& NetLastJoinIndex();

// Starts the layer on the storefront's connection (or the UDP loopback) once; a start turns the
// layer's send pacing on with the game's window, so a burst of frames shares datagrams.
int NetStartConnection();
// The pacing window a start applies (NET_SEND_PACING_MS unless a program sets another; 0 sends at
// every flush). Clamped to the layer's limit.
void NetSetSendPacing(uint32_t ms);
uint32_t NetSendPacing();
// The gathering window a start applies (NET_SEND_GATHER_MS unless a program sets another; 0 lets
// the first message of a burst leave at once). Clamped to the layer's limit.
void NetSetSendGather(uint32_t ms);
uint32_t NetSendGather();
// 1 created, 27 pending (the service answered 132: mode 10), 4 failed (failed set when the
// creation failed for another reason).
int NetCreateSession(bool& failed);
// The mode-10 retry: the service's create operation once more; 0, 132 or another failure.
int NetRetrySessionCreate();
// The whole hosting flow: 1, 3 or 4.
int NetHostGame();
// 2 when the search found sessions, else 5.
int NetFindGames(uint32_t filterFlags);
bool NetIsSessionCompatible(int32_t entry); // 1-based
bool NetIsEntry2HG(int32_t entry);
int NetJoinGame(uint32_t joinFlags, int32_t entry);
// The join step itself: 0 joined, 131 pending past its wait gives 122, 181 full, other failures.
int NetJoinSession(NetSessionEntry& entry);
// For polling scripts: 7 joined, 28 pending, 6 failed.
int NetPollJoin();
// Reads a lobby's data into the invited entry; false when the lobby names no sound session.
bool NetSetInvitedLobby(uint64_t lobby);
// The step after joining the invited lobby (NetSetInvitedLobby, then NetJoinSession or
// NetPollJoin): the lobby's game type is taken and this machine asks for its seats. 7, or 10-13
// for the lobby's kind; 6 while the lobby is not joined or its host is not known.
int NetFinishJoin();
// The joiner's participants after a join.
void NetRequestSlot(bool invited, bool twoHeaded);

// A participant of this machine asks for its session player (while joined); false when the
// provider refused. The record is bound when the layer announces the player.
bool NetCreatePlayerRecord(NetPlayerInfo& info);
// The participant's status record: on the host to the members of the other remote
// participants, on a client to the host. A repeat (nothing new in it) rides along with other
// traffic to the member.
int NetSendPlayerStatus(const NetPlayerInfo& info, bool repeat = false);
// Every participant of this machine's status and frequent deck information to the peers.
void NetAnnounceLocalPlayers();
// Installs the layer's player events and the hosting hooks of the network game (the mode-10
// retry, the lobby-created hook).
// What the network game does, unless the program installs its own, when the host hears
// nothing from a member for the member time-out (NetOnMemberTimedOut: the member is marked and
// dropped, its session players go with it, the peers are told) and when a client hears nothing
// from its host (NetOnHostLost: nothing while a migration runs; else the host-lost notice and
// the end state 6, which a client in a duel only remembers until its duel's frame ends).
void NetOnMemberTimedOut(qvDDMember& member);
void NetOnHostLost();
void NetInstallSessionHandlers();
// After a service pass: remote participants that have no seat get one (host), new remote
// participants are greeted with this machine's participants.
void NetSessionFrame();

} // namespace NET
