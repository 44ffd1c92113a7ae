// The data-distribution layer: typed messages of registered classes between the machines of a
// session, packed into datagrams per destination (bundles), with guaranteed and ordered delivery,
// compressed data blocks, the session's members and players and the layer's own events.
// A class id is its position in the registry, so every peer registers the same classes in the
// same order. Each frame the game calls DDFlush(0x7F) and then DDService(); every handler and
// delivery callback runs inside DDService. Every time-out reads the engine clock
// (qv_Time_RealMillisecondsRaw), so tests drive the schedules through qv_Time_SetSource.
// Everything runs on the main thread; nothing is locked.
// What a peer sends is never trusted: every length is checked against what the datagram holds,
// records travel as member and player ids with a generation (never as references), and events
// of the layer are taken only from this machine's loopback queue.
#pragma once

#include "engine/script/LuaClass.h"

#include "engine/net/NAL.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The layer's clock in milliseconds: the engine clock since its start (0 before it starts).
uint32_t DDNow();

// ---- Classes --------------------------------------------------------------------------------
enum : uint16_t {
    DDCLASS_GUARANTEED = 0x001,
    DDCLASS_RELAYABLE = 0x002,
    DDCLASS_NEW_BUNDLE = 0x004,
    DDCLASS_FIXED_LENGTH = 0x008,
    DDCLASS_UNJOINED = 0x020,
    DDCLASS_REPEAT_AFTER_SILENCE = 0x040,
    DDCLASS_ORDERED = 0x200,
    // Its handler reads the sender's clock of the datagram (qvDDMessageInfo::senderClock): a
    // transport whose head leaves the clock out when it can keeps it in for a datagram with one.
    DDCLASS_CLOCKED = 0x1000,
    // No reader waits for it (a report that a newer one replaces): it waits in its member's
    // datagram for other traffic to that member, at most QV_DD_RIDE_MS, instead of sending one of
    // its own.
    DDCLASS_RIDES_ALONG = 0x4000,
    // Guaranteed, and nothing on the sender waits for its delivery: its acknowledgement waits for
    // a datagram to the sender up to QV_DD_UNHURRIED_ACK_MS, and the sender's first resend waits
    // QV_DD_UNHURRIED_RESEND_MS (both ends know the class's flags: they are the same build).
    DDCLASS_UNHURRIED_ACK = 0x2000,
};

// Message header word.
enum : uint16_t {
    QV_MSG_CLASS_MASK = 0x01FF,
    QV_MSG_ORDERED = 0x0200,
    QV_MSG_LONG = 0x0400,
    QV_MSG_GUARANTEED = 0x0800,
    QV_MSG_MODE_MASK = 0x7000,
    QV_MSG_MODE_SESSION = 0x3000,
    QV_MSG_MODE_SELF = 0x5000,
    QV_MSG_SYMBOLIC = 0x8000,
};

// Symbolic ids of the layer's event classes.
enum : uint16_t {
    QV_EVT_SESSION_CLOSED = 0x8003,
    QV_EVT_PLAYER_CREATED = 0x8005,
    QV_EVT_PLAYER_DESTROYED = 0x8006,
    QV_EVT_MEMBER_JOINED = 0x8007,
    QV_EVT_MEMBER_LEFT = 0x8008,
    QV_EVT_MEMBER_INFO = 0x8009,
    QV_EVT_GAME_PERIOD_STARTED = 0x800A,
    QV_EVT_GAME_PERIOD_ENDED = 0x800B,
    QV_EVT_ARBITRATION_STARTED = 0x800C,
    QV_EVT_ARBITRATION_ENDED = 0x800D,
    QV_EVT_PLAYER_TRANSFERRED = 0x800E,
    QV_EVT_MIGRATION_STARTED = 0x800F,
    QV_EVT_MIGRATION_ENDED = 0x8010,
    QV_EVT_PLAYER_LEAVING = 0x8011,
    QV_EVT_PLAYER_CREATE_FAILED = 0x8012,
};

// The layer's own class ids.
enum : uint16_t {
    QV_CLASS_PLAYER_CREATED = 0,
    QV_CLASS_PLAYER_CREATE_FAILED = 1,
    QV_CLASS_PLAYER_DESTROYED = 2,
    QV_CLASS_PLAYER_TRANSFERRED = 3,
    QV_CLASS_SESSION_CLOSED = 4,
    QV_CLASS_MEMBER_JOINED = 5,
    QV_CLASS_MEMBER_LEFT = 6,
    QV_CLASS_MEMBER_INFO = 7,
    QV_CLASS_GUARANTEE_REPLY = 8,
    QV_CLASS_OBSERVERS = 9,
    QV_CLASS_DEBUG_BREAK = 10,
    QV_CLASS_GAME_PERIOD_STARTED = 11,
    QV_CLASS_PLAYER_LEAVING = 17,
    QV_CLASS_DATA_BLOCK = 18,
    QV_CLASS_GUARANTEE_TEST = 19,
    QV_CLASS_LAYER_COUNT = 20,
};

struct qvDDMember;
struct qvDDPlayerRecord;

// What a handler or a delivery callback is given.
struct qvDDMessageInfo {
    uint8_t destinationKind = 0;      // delivery callbacks
    qvDDMember* sender = nullptr;     // handlers; null for a sender that is no member
    uint32_t length = 0;              // L: header word to the last data byte
    const uint8_t* message = nullptr; // the header word; length bytes may be read
    qvDDAddress address;              // handlers: the sender's; callbacks: the destination's
    qvDDMember* destination = nullptr;
    uint32_t senderClock = 0, receiveTime = 0, receiveMs = 0;
};
using qvDDHandler = int (*)(const qvDDMessageInfo& info);

struct qvDDClassDesc {
    uint16_t id = 0;
    uint16_t flags = 0;
    uint16_t length = 0;
    uint32_t priority = 0;
    uint32_t lastSendTime = 0;
    qvDDHandler handler = nullptr;
    qvDDHandler delivered = nullptr;
    qvDDHandler failed = nullptr;
    const char* name = nullptr;
    uint32_t sent = 0, received = 0, bytesSent = 0, bytesReceived = 0, unsolicited = 0;
};

int DDRegisterMessageClass(qvDDClassDesc& desc);
uint16_t DDResolveEventClass(uint16_t symbolicId); // 0xFFFF: not an event class
void DDSetEventHandler(uint16_t symbolicId, qvDDHandler handler);
int DDGetClassCount();
int DDGetRegistryCapacity();
void DDResetClassStatistics();
const qvDDClassDesc* DDGetMessageClass(const uint8_t* message);
const qvDDClassDesc* DDGetClass(int id);
const char* DDGetClassName(int id); // "(unnamed)" for an empty name
int DDGetClassDesc(qvDDClassDesc& destination, const uint8_t* message);

// ---- Sending --------------------------------------------------------------------------------
enum : uint8_t {
    QV_DEST_PLAYER = 1,
    QV_DEST_BROADCAST = 2,
    QV_DEST_SESSION = 3,
    QV_DEST_HOST = 4,
    QV_DEST_ADDRESS = 5,
    QV_DEST_LOOPBACK = 6,
    QV_DEST_MEMBER = 7,
    QV_DEST_MEMBERS = 8,
};
enum : uint16_t {
    QV_SEND_LENGTH = 0x008,
    QV_SEND_FLAGS = 0x040,
    QV_SEND_PRIORITY = 0x100,
    // This one message rides along (as DDCLASS_RIDES_ALONG does for a whole class): a repeat
    // whose only news is that its sender is there.
    QV_SEND_RIDES_ALONG = 0x200,
};
struct qvDDSendRequest {
    uint16_t requestFlags = 0;
    uint16_t classId = 0;
    uint8_t destination = 0;
    uint8_t playerId = 0;
    uint32_t length = 0;
    uint8_t* message = nullptr; // out: where the caller writes its data
    qvDDAddress address;
    uint32_t priority = 0;
    uint32_t classFlags = 0;
    qvDDMember* member = nullptr;
    qvDDMember* members[32] = {};
    uint8_t memberCount = 0;
};

constexpr uint32_t QV_DD_MAX_DATAGRAM = 1264;
constexpr uint32_t QV_DD_MAX_DATAGRAM_STOREFRONT = 1200;

int DDSend(qvDDSendRequest& request);
// With QV_DD_FLUSH_NOW the members' datagrams leave at this flush whatever the pacing and the
// gathering say (work that keeps the session alive before a long pause).
constexpr uint32_t QV_DD_FLUSH_NOW = 0x80;
int DDFlush(uint32_t flags);
int DDService();
int DDGetMessageLength(const uint8_t* message, size_t available); // -1: unknown or not sizeable
inline uint32_t DDGetWireBytes(uint32_t n) { return (n - 1) / 8 * 8 + 66; }
int DDAddressToText(char* text, size_t size, const qvDDAddress& address);
void DDSetMaxDatagram(uint32_t bytes); // before the connection starts
// Pacing of a session's datagrams (0, the default: every flush sends what is pending). With a
// window, a flush within it of the last one that sent to the members leaves the member, session,
// multi-member and host bundles pending, so the messages of a burst of frames share datagrams;
// the first message after a quiet spell leaves at once. It delays a message by at most the
// window (a full bundle still leaves when the next message does not fit). A program setting:
// it outlasts the layer's start-ups.
constexpr uint32_t QV_DD_PACING_LIMIT_MS = 50;
void DDSetSendPacing(uint32_t ms);
uint32_t DDGetSendPacing();
// Gathering of a burst (0, the default: none): a message for the members that does not ride
// along waits at the flushes that come before it is this old, so what the next frames of the
// burst send (a request and the readiness and passes after it, an instruction and the gates it
// opens) shares its datagram instead of following in datagrams of their own. A flush waits only
// when the next one, a frame as long as the last away, still falls within the window: frames
// longer than the window (a game at 60 Hz) never wait, so a message is held at most about the
// window. A datagram that carries a time-synchronisation message leaves at once, a full one when
// the next message does not fit. A program setting, bounded by QV_DD_PACING_LIMIT_MS; it
// outlasts the layer's start-ups.
void DDSetSendGather(uint32_t ms);
uint32_t DDGetSendGather();
uint32_t DDGetMaxDatagram();

// ---- Guaranteed delivery and data blocks ----------------------------------------------------
constexpr uint32_t QV_DD_RING_BYTES = 40960;
constexpr uint16_t QV_DD_GUARANTEE_START = 666;
constexpr int QV_DD_MAX_TRANSMISSIONS = 22;
constexpr size_t QV_DD_HOLD_MESSAGES = 256;      // early ordered messages held per member
constexpr size_t QV_DD_HOLD_BYTES = 256 * 1024;  // and their bytes; past either the member goes
constexpr uint32_t QV_DD_BLOCK_LIMIT = 4u << 20; // default bound of a received data block

inline uint32_t DDGuaranteedNodeBytes(uint32_t length) { return (length + 39) & ~3u; }
uint32_t DDGuaranteedRingUsed();
uint32_t DDGuaranteedRingHighWater();
int DDGuaranteedPending();
uint16_t DDGetGuaranteeCounter();
void DDSetGuaranteeCounter(uint16_t value);
// Moves the counter to the "gcnt" value of a session text when that is ahead.
void DDTakeGuaranteeCounter(const char* sessionText);
void DDSeenGuaranteeId(uint16_t id); // the session layer: an id 0..7999 ahead moves the counter past it
uint16_t DDNextExpectedGuaranteeId(const qvDDAddress& address);
void DDResetSenderSlot(const qvDDAddress& address);
uint32_t DDSenderSilence(const qvDDAddress& address);

using qvDDBlockHandler = void (*)(uint16_t blockId, std::vector<uint8_t>&& data, uint32_t length,
                                  qvDDMember* sender, uint32_t bytesTransferred);
int DDSendDataBlock(qvDDMember* member, uint16_t blockId, const void* data, uint32_t length);
bool DDDataBlockInFlight();
void DDSetDataBlockHandler(qvDDBlockHandler handler);
void DDSetDataBlockLimit(uint32_t bytes);

// ---- Run levels, sessions, members, players -------------------------------------------------
enum : uint16_t {
    QV_MEMBER_LOCAL = 0x001,
    QV_MEMBER_REMOVED = 0x002,
    QV_MEMBER_SILENT = 0x004,
    QV_MEMBER_MARKED = 0x008,
    QV_MEMBER_HOST = 0x010,
    QV_MEMBER_MONITORED = 0x020,
    QV_MEMBER_STALLED = 0x040,
    QV_MEMBER_UNREACHABLE = 0x100,
};
constexpr int QV_DD_MAX_MEMBERS = 100;
constexpr int QV_DD_MAX_PLAYERS = 32;
constexpr uint32_t QV_DD_SILENT_MS = 1000;
constexpr int32_t QV_DD_STALL_MS = 300;

struct qvDDHeldMessage {
    uint16_t sequence = 0;
    std::vector<uint8_t> bytes; // the message without its trailers
    qvDDMessageInfo info;
};

struct qvDDBlockReceive;
struct qvDDPeerKey;

// The guaranteed ids seen from one sender: the newest and a bit for each of the 8192 before
// it. What bounds the window is the spread of the ids in flight, not their number: one message
// repeated through its whole life (22 sends, about 27 s) while newer ones flow can fall
// thousands of ids behind, and taking it for a repeat would acknowledge it and lose it. Half
// the 16-bit id space is the most a window can tell apart; 8192 leaves room for the counter
// moves of the session text ("gcnt") and the pre-join, which stay within 8000.
constexpr int QV_DD_REPEAT_WINDOW = 8192;
// A member's acknowledgements of ordered messages wait for a datagram that goes to it anyway, at
// most this long (well inside the first resend interval of 100 ms) and at most this many at once.
constexpr uint32_t QV_DD_ACK_DELAY_MS = 30;
constexpr size_t QV_DD_ACK_BATCH = 16;
constexpr uint32_t QV_DD_UNHURRIED_ACK_MS = 150;
constexpr uint32_t QV_DD_UNHURRIED_RESEND_MS = 300;
// The longest a member's datagram of messages that ride along (DDCLASS_RIDES_ALONG) waits for
// other traffic to the member.
constexpr uint32_t QV_DD_RIDE_MS = 200;
// Owed acknowledgements leave in runs: a reply (4 bytes: header word, id) with the 0x200 bit is
// followed by a 16-bit mask of the next 16 ids it also acknowledges (bit k: id + 1 + k), so the
// acknowledgements of a frame take one 6-byte reply where they took 4 bytes each. A reply never
// carries the guaranteed bit; one that does is refused.
constexpr uint32_t QV_DD_REPLY_RUN_BYTES = 6;
struct qvDDRepeatWindow {
    bool any = false;
    uint16_t top = 0;
    uint64_t bits[QV_DD_REPEAT_WINDOW / 64] = {}; // bit k: id top - k seen
    // True for a repeat; records a new id.
    bool Check(uint16_t id);
    // False for an id a whole window or more ahead of the newest (nothing is recorded).
    bool Plausible(uint16_t id) const;
    // True for an id recorded (or too old to tell); nothing is recorded.
    bool Has(uint16_t id) const;
};

struct qvDDMember {
    uint16_t flags = 0;
    uint8_t id = 0;
    uint8_t relayIndex = 0;
    qvDDAddress address;
    qvDDBundle* bundle = nullptr;
    uint8_t observers[4] = {};
    uint16_t lastSequence = 0;  // last datagram sequence received
    uint32_t lostDatagrams = 0; // sequence gaps seen
    uint16_t outSequence = 0;   // last datagram sequence sent to it
    uint32_t lastReceive = 0;   // 0: never heard
    uint32_t lastSend = 0;
    uint32_t migrationMask = 0;
    int32_t silence = 0;
    uint16_t sendDirect = 0, expectDirect = 0, expectSession = 0; // local record: expectSession = next session sequence to send
    bool streamStarted[2] = {};                                   // the base flag is honoured on a stream's first message only
    uint16_t migrationState = 0;
    std::vector<qvDDHeldMessage> holds[2]; // [0] session stream, [1] direct stream
    size_t holdBytes = 0;
    uint8_t identity[36] = {};
    uint16_t generation = 0;
    bool sessionServed = false;
    bool dropping = false; // a fault of its own took it out; its datagrams are ignored until removal
    qvDDRepeatWindow seen; // the repeat filter of its guaranteed ids
    uint32_t lastHeard = 0;
    std::unique_ptr<qvDDBlockReceive> block;
    // Acknowledgements owed to it, waiting to ride in its next datagram (DDFlush), and when the
    // soonest of them must leave.
    std::vector<uint16_t> owedAcks;
    uint32_t owedDue = 0;
    // The pair's secret of this session (PeerAuth): once it is agreed, the member's datagrams are
    // taken only with its code, and datagrams to it carry the code once sendsTagged. The public
    // half it agreed with, which the host introduces to the other members; the sequences of its
    // authenticated datagrams, so that a replay of one counts nothing.
    std::shared_ptr<qvDDPeerKey> peerKey;
    bool sendsTagged = false;
    bool keyProven = false; // it has sent a datagram with a good code
    uint8_t publicKey[32] = {};
    qvDDRepeatWindow datagramsSeen;
    ~qvDDMember();
};

// Player description flags.
enum : uint16_t {
    QV_NETPLAYER_OWNED = 0x001,
    QV_NETPLAYER_SECOND_CLASS = 0x020,
    QV_NETPLAYER_REMOVED = 0x040,
    QV_NETPLAYER_FLAGGED = 0x080,
};

// What CreatePlayer and DestroyPlayer are given.
struct qvNetworkPlayerDesc {
    uint16_t flags = 0;
    uint8_t handle = 0;
    uint8_t gameByte = 0, gameByte2 = 0;
    char name[128] = {}; // UTF-8
    uint32_t gameWord = 0, requesterWord = 0;
    uint8_t gameData[16] = {};
};

enum : uint16_t {
    QV_NETPLAYER_READY = 0x100, // the player said it is ready (scripts' set_is_ready)
};

namespace QV {
// A participant: its description and its script face. The layer calls the On* operations when
// its events are delivered; the game derives its own. Its methods are those a script state
// would see; this system registers the class with none.
class NetworkPlayer : public qvNetworkPlayerDesc, public CLuaClass<NetworkPlayer> {
public:
    NetworkPlayer() = default;
    virtual ~NetworkPlayer() = default;
    virtual void OnCreated() {}
    virtual void OnDestroyed() {}
    virtual void OnLeaving(bool /*transferred*/) {}

    int get_name(IStack& stack);
    int show_gamer_card(IStack& stack);
    int get_is_ready(IStack& stack);
    int set_is_ready(IStack& stack);
    static const char* LuaClassName() { return "NetworkPlayer"; }
    static const char* LuaGlobalName() { return "NetworkPlayer"; }
    static const LuaMethodEntry<NetworkPlayer>* LuaMethods();
};
} // namespace QV

enum : uint8_t {
    QV_PLAYER_REMOVED = 0x02,
    QV_PLAYER_HOST_OWNED = 0x04,
    QV_PLAYER_LEAVING = 0x40,
};
struct qvDDPlayerRecord {
    uint8_t flags = 0;
    uint8_t id = 0;
    uint16_t generation = 0;
    std::wstring name;
    qvDDMember* member = nullptr;
    std::unique_ptr<QV::NetworkPlayer> object;
    // The game's data, carried through every player message; the requester's word goes only
    // to the machine that asked for the player.
    uint8_t gameByte = 0, gameByte2 = 0;
    uint32_t gameWord = 0, requesterWord = 0;
    uint8_t gameData[16] = {};
    bool secondClass = false; // counted apart by the capacity test
    uint8_t cameraOff = 0;    // a player of this machine whose video camera is off (kept here only)
};
using qvDDPlayerFactory = std::unique_ptr<QV::NetworkPlayer> (*)();

constexpr uint16_t QV_SESSION_DESC_VERSION = 0x0803;

struct qvDDSessionDesc {
    // The description's version word and the host's storefront id: written when a lobby is
    // taken up by its id (an invitation or "+connect"); 0 otherwise.
    uint16_t version = 0;
    uint64_t hostStorefrontId = 0;
    qvDDAddress hostAddress;
    uint8_t hostIdentity[36] = {};
    char name[128] = {};
    uint16_t memberLimit = 0, memberCount = 0, playerLimit = 0, reservedPlayers = 0, playerCount = 0, playersInGame = 0;
    uint32_t migrationFlags = 0;
    std::string text;               // key/value session text ("gcnt")
    uint16_t currentMaxPlayers = 0; // 0: the player limit
    std::string gameType, gameVariant;
    uint8_t sessionIdentity[16] = {}; // the host's, from its join reply
    bool joinWhenFull = false;
    uint32_t lastHeard = 0; // a listed session: when its host last answered
    // Storefront sessions: the lobby, and what its data says beyond the counts.
    uint64_t lobbyId = 0;
    bool aiTakeover = false;
    bool ranked = false;
    std::string mapType;
    uint32_t pingMs = 0; // a listed session: its host's answer came this long after the request
    // A multiplayer campaign's details (the last word not 0 in a campaign match).
    uint32_t campaignWords[4] = {};
};

enum : uint16_t {
    QV_SESSION_HOST = 0x0001,
    QV_SESSION_CLOSED = 0x8000,
};

struct qvDDState {
    uint8_t runLevel = 0;
    uint16_t sessionFlags = 0;
    const qvDDSessionDesc* session = nullptr;
    uint32_t messagesSent = 0, datagramsSent = 0, messagesReceived = 0, datagramsReceived = 0;
    uint32_t unknownClass = 0, unhandled = 0, reserved = 0;
};

// Extra counts of what was refused (hostile or broken input), for tests and the console.
struct qvDDDropCounts {
    uint32_t shortDatagram = 0, longDatagram = 0, badMarker = 0, badSizes = 0;
    uint32_t foreignEvents = 0, staleEvents = 0, nonMemberGuaranteed = 0, repeats = 0;
    uint32_t badBlocks = 0, holdOverflow = 0, simulatedLoss = 0, notJoined = 0;
    uint32_t badReplies = 0;
    uint32_t outsideWindow = 0; // a guaranteed id a whole window ahead of its sender's newest
    // Datagrams of the session without the pair's authentication code, with a wrong one, or
    // with a good one on a datagram sequence already taken (a replay).
    uint32_t unauthenticated = 0, badTag = 0, replayed = 0;
};
qvDDDropCounts DDGetDropCounts();

// Layer start-up and shut-down. QV::NetworkSessionManager::Initialise in the game's words.
int DDInitialise();
int DDShutdown();
int DDEnumerateConnections(qvNALConnection** list, int protocolMask);
int DDStartConnection(const qvNALConnection& connection);
int DDStopConnection();
int DDHostSession(const qvDDSessionDesc& description);
// The waiting forms pump the layer and wait QV_DD_WAIT_STEP_MS on the engine clock between
// passes until the provider answers, at most QV_DD_WAIT_LIMIT_MS (longer than the slowest
// provider's own hand-shake limits, which end a join first).
constexpr int32_t QV_DD_WAIT_STEP_MS = 5;
constexpr uint32_t QV_DD_WAIT_LIMIT_MS = 60000;
int DDHostSessionWait(const qvDDSessionDesc& description);
int DDJoinSession(const qvDDSessionDesc& description);
int DDJoinSessionWait(const qvDDSessionDesc& description);
int DDLeaveSession();
uint8_t DDGetRunLevel();
bool DDIsHost();
bool DDIsClosed();
void DDSetHostFlag();
void DDClearHostFlag();
void DDGetState(qvDDState& out);
qvDDSessionDesc* DDGetSession();
const qvNALProvider* DDGetProvider(); // the running connection's copy, null without one

int DDAddMember(qvDDMember** out, const uint8_t identity[36], uint16_t flags, int id);
int DDRemoveMember(const qvDDAddress& address, bool free);
qvDDMember* DDFindMember(int id);
qvDDMember* DDFindMemberByAddress(const qvDDAddress& address);
qvDDMember* DDFindMemberByIdentity(const uint8_t identity[36]);
qvDDMember* DDGetFirstMember();
qvDDMember* DDGetNextMember(const qvDDMember* member);
qvDDMember* DDGetLocalMember();
qvDDMember* DDGetHostMember();
void DDSetHostMember(qvDDMember* member);
int DDGetSessionMemberCount();

void DDSetPlayerFactory(qvDDPlayerFactory factory);
int DDCreatePlayer(qvDDPlayerRecord** out, int id);
int DDDestroyPlayer(int id);
int DDFindPlayer(qvDDPlayerRecord** out, int id);
int DDGetFirstPlayer(qvDDPlayerRecord** out);
int DDGetNextPlayer(qvDDPlayerRecord** inOut);
std::wstring DDGetPlayerName(const qvDDMember* member);
void DDAssignPlayersToHost();
int DDTransferPlayer(int id);

int DDGetMemberLimit();
void DDSetMemberLimit(int n);
int DDGetPlayerLimit();
int DDGetReservedPlayers();
void DDSetReservedPlayers(int n);
int DDGetPlayersInGame();
void DDSetPlayersInGame(int n);
void DDSetJoinable(bool yes);
void DDSetHostAddress(const qvDDAddress& address);

// Layer events, posted to this machine's loopback queue: each carries the id of the record and
// its generation, resolved when it is delivered.
int DDPostPlayerEvent(uint16_t symbolicId, const qvDDPlayerRecord& player, uint8_t byte3 = 0);
int DDPostMemberEvent(uint16_t symbolicId, const qvDDMember& member);
int DDPostEvent(uint16_t symbolicId); // the events without a record
int DDPostMembersLeft();
int DDPostPlayersDestroyed();

// ---- Options, statistics, debug aids --------------------------------------------------------
int DDSetOption(int32_t value, int option, int providerOption);
int DDGetOption(int option, int32_t& value);
void DDSeedLossDraw(uint32_t seed); // the layer's own generator, apart from the duel's
int DDLossDraw();                   // r = (R x 102) >> 15
void DDSetDisplayMode(int mode);    // 0 off, 1 packets, 2 delay, 3 bandwidth
void DDUpdateBandwidth();
struct qvDDBandwidth {
    float receivedWire = 0, receivedPayload = 0, sentWire = 0, sentPayload = 0; // bytes a second
    uint32_t sums[4] = {};                                                      // sent payload, sent wire, received payload, received wire
    uint32_t lastUpdate = 0;
};
qvDDBandwidth DDGetBandwidth();
std::string DDGetDebugLine(int line); // the numbered debug lines 0..15

// Debug aids act only when switched on, and only for messages from members.
void DDSetDebugAids(bool on);
// Where dumps and sync logs go: "<state folder>/diagnostics" unless set.
void DDSetDiagnosticsFolder(const std::string& folder);
std::string DDGetDiagnosticsFolder();
void DDSetPersonaName(const std::string& persona); // names the sync logs
std::string DDSyncLogName(uint16_t breakId);
int DDSendDebugBreakToMember(qvDDMember* member);
int DDSendDebugBreakToSession();
int DDWriteSyncLog(uint16_t breakId);
int DDGuaranteeTestSend(qvDDMember* member, uint32_t limit, const qvDDAddress* address);
struct qvDDGuaranteeTestState {
    uint32_t limit = 0, next = 0, received = 0, duplicates = 0, delivered = 0, failed = 0;
};
qvDDGuaranteeTestState DDGetGuaranteeTest();
