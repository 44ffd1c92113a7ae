// The network abstraction layer: what a transport provider offers the data-distribution layer.
// A provider is a table of 32 operations in fixed slots (a null slot: the operation is not
// offered), linked into the installed list newest first. The layer copies the table of the
// connection it starts and calls only through that copy. Also here: the transport address, the
// datagram under construction (bundle) that a provider sends, the record a provider fills for
// one received datagram, and the 12-byte datagram header every provider writes and checks.
// Everything runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// ---- Codes ----------------------------------------------------------------------------------
enum : int {
    QV_NAL_ERR_GENERIC = 122,
    QV_NAL_ERR_INVALID_SERVICE = 125,
    QV_NAL_ERR_INVALID_STATE = 126,
    QV_NAL_ERR_INVALID_ADDRESS = 127,
    QV_NAL_ERR_OUT_OF_CLUSTERS = 128,
    QV_NAL_PENDING_SEARCH = 129,
    QV_NAL_PENDING_ARBITRATION = 130,
    QV_NAL_PENDING_JOIN = 131,
    QV_NAL_PENDING_CREATE = 132,
    QV_NAL_UNREACHABLE = 134, // a send to a member that cannot be reached
    QV_ERR_UNSUPPORTED = 69,
    QV_ERR_INVALID_HANDLE = 34,
    QV_DD_ERR_GENERIC = 177,
    QV_DD_ERR_RUN_LEVEL = 178,
    QV_DD_ERR_CLASS = 179,
    QV_DD_ERR_FULL = 181,
    QV_DD_ERR_CLOSED = 182,
    QV_DD_ERR_PLAYER = 185,
    QV_DD_ERR_MEMBER = 186,
};

// ---- Addresses ------------------------------------------------------------------------------
enum : uint8_t {
    QV_ADDR_NONE = 0,
    QV_ADDR_PROVIDER = 3,  // a transport address (IPv4: family 2, port, address; last 8 bytes 0)
    QV_ADDR_BROADCAST = 4, // the provider's search address
    QV_ADDR_LOOPBACK = 5,  // this machine
    QV_ADDR_SESSION = 6,   // every member but those in the mask
    QV_ADDR_MEMBERS = 7,   // the members in the mask (bit id % 8 of byte id / 8)
};

// 18 bytes on the wire and in session messages: kind, significant length, data.
struct qvDDAddress {
    uint8_t kind = 0;
    uint8_t length = 0; // significant bytes of data, at most 16
    uint8_t data[16] = {};

    bool MaskHas(int id) const { return id >= 0 && id < 128 && (data[id >> 3] >> (id & 7)) & 1; }
    void MaskSet(int id) { data[id >> 3] = uint8_t(data[id >> 3] | (1u << (id & 7))); }
    void MaskClear(int id) { data[id >> 3] = uint8_t(data[id >> 3] & ~(1u << (id & 7))); }
};
constexpr size_t QV_DD_ADDRESS_BYTES = 18;

// Kind, length and the significant bytes equal (every provider compares so).
bool qv_NAL_SameAddress(const qvDDAddress& a, const qvDDAddress& b);
// An IPv4 transport address from host-order parts, and back.
qvDDAddress qv_NAL_Ipv4Address(uint32_t hostAddress, uint16_t port);
bool qv_NAL_Ipv4Parts(const qvDDAddress& address, uint32_t& hostAddress, uint16_t& port);

// ---- Datagram header ------------------------------------------------------------------------
constexpr uint32_t QV_DATAGRAM_MARKER = 0x45535241u;
constexpr size_t QV_DATAGRAM_HEADER = 12;
constexpr size_t QV_DATAGRAM_HARD_LIMIT = 6400; // nothing longer is ever read from a socket

inline void qv_PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void qv_PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline uint16_t qv_GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t qv_GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Writes length, sequence, marker and clock into the first 12 bytes.
void qv_NAL_WriteHeader(uint8_t* datagram, uint16_t length, uint16_t sequence, uint32_t clockMs);
// True when the datagram is at least a header long and carries the marker.
bool qv_NAL_HeaderValid(const uint8_t* datagram, size_t length);

// Lost datagrams between the last sequence seen and this one, counted in 16-bit modular steps:
// a step back (reordering, a repeat) counts nothing and keeps the last sequence; 0 is never
// sent, so a wrap from 65535 to 1 is no loss. Updates last.
uint32_t qv_NAL_SequenceGap(uint16_t& last, uint16_t sequence);
// The next outgoing sequence after current: 1..65535, never 0.
inline uint16_t qv_NAL_NextSequence(uint16_t current) { return uint16_t(current == 0xFFFF ? 1 : current + 1); }

// ---- Bundles --------------------------------------------------------------------------------
struct qvDDMember;

enum : uint32_t {
    QV_BUNDLE_IN_USE = 0x1,
    QV_BUNDLE_HELD = 0x6,     // the provider holds the buffer (the loopback queue)
    QV_BUNDLE_RELEASE = 0x8,  // give it back to the pool once the provider lets go
    QV_BUNDLE_PENDING = 0x10, // kept back by the provider (hold-until): goes out on a later flush
};

// A datagram under construction: the header's 12 bytes, then the messages.
struct qvDDBundle {
    uint32_t state = 0;
    std::vector<uint8_t> buffer; // capacity: the largest datagram
    uint32_t used = QV_DATAGRAM_HEADER;
    uint32_t capacity = 0;
    uint32_t priority = 0;
    qvDDAddress destination;
    std::vector<qvDDAddress> targets; // built by the provider on the first attempt
    bool targetsBuilt = false;
    uint32_t sessionSkipMask[4] = {}; // session bundles: members already served by their own datagram
    qvDDBundle* loopNext = nullptr;
    bool clocked = false;     // it holds a message of a class that reads the sender's clock
    bool urgent = false;      // it holds a message that does not ride along (DDCLASS_RIDES_ALONG)
    uint32_t since = 0;       // when its first message was placed
    uint32_t urgentSince = 0; // when its first message that does not ride along was placed

    uint32_t SpaceLeft() const { return capacity - used; }
    uint8_t* Messages() { return buffer.data() + QV_DATAGRAM_HEADER; }
};

// ---- Received datagram ----------------------------------------------------------------------
struct qvNALReceiveRecord {
    const uint8_t* datagram = nullptr; // null: nothing waiting
    uint32_t length = 0;
    qvDDMember* sender = nullptr;
    qvDDAddress address; // kind 3 from the network, kind 5 from the loopback queue
    uint32_t senderClock = 0;
    uint32_t receiveTime = 0;
    uint32_t receiveMs = 0;
    qvDDBundle* owner = nullptr; // loopback: the bundle to give back after processing
};

// A provider's bundles addressed to this machine wait on a list of their own: takes the first
// as a received datagram (the bundle goes back once processed); false when none waits.
bool qv_NAL_TakeLoopback(qvDDBundle*& head, qvNALReceiveRecord& record, uint32_t now);

// ---- Connections and providers --------------------------------------------------------------
struct qvNALProvider;

struct qvNALConnection {
    char name[64] = {};
    uint8_t medium = 0;   // 1 local area network, 2 dial-up (point-to-point), 3 loopback
    uint8_t protocol = 0; // 1 IPX (never built), 2 UDP/IP
    qvDDAddress address;  // the interface's address, port 0
    qvNALProvider* provider = nullptr;
    qvNALConnection* next = nullptr;
};

struct qvNALOption {
    int id = 0;
    int value = 0;
};

struct qvDDSessionDesc;
struct qvDDPlayerRecord;
using qvDDMemberFilter = bool (*)(const qvDDMember&);

// The 32 slots, in order. Slots 5, 11, 21 and 25-27 are never called.
struct qvNALProvider {
    uint8_t disabled = 0;
    int (*Initialise)() = nullptr;                                                       // 1
    int (*Shutdown)() = nullptr;                                                         // 2
    int (*EnumConnections)(qvNALConnection** head, int protocolMask) = nullptr;          // 3
    int (*StartConnection)(const qvNALConnection& connection, int) = nullptr;            // 4
    int (*Reserved5)() = nullptr;                                                        // 5
    int (*StopConnection)() = nullptr;                                                   // 6
    int (*FreeConnectionList)(qvNALConnection* head) = nullptr;                          // 7
    int (*Send)(qvDDBundle& bundle) = nullptr;                                           // 8
    int (*Receive)(qvNALReceiveRecord& record) = nullptr;                                // 9
    int (*EnumSessions)(void** head, int, int) = nullptr;                                // 10
    int (*Reserved11)() = nullptr;                                                       // 11
    int (*CreateSession)(qvDDSessionDesc& description) = nullptr;                        // 12
    int (*JoinSession)(qvDDSessionDesc& description) = nullptr;                          // 13
    int (*LeaveSession)(int) = nullptr;                                                  // 14
    int (*CreatePlayer)(void* description, int* handle) = nullptr;                       // 15
    int (*DestroyPlayer)(void* description) = nullptr;                                   // 16
    int (*GetOption)(qvNALOption& option) = nullptr;                                     // 17
    int (*SetOption)(const qvNALOption& option) = nullptr;                               // 18
    bool (*CompareAddresses)(const qvDDAddress& a, const qvDDAddress& b) = nullptr;      // 19
    int (*AddressToText)(char* text, size_t size, const qvDDAddress& address) = nullptr; // 20
    int (*TextToAddress)(int, qvDDAddress& address, const char* text) = nullptr;         // 21
    int (*StartGamePeriod)(qvDDMemberFilter filter) = nullptr;                           // 22
    int (*EndGamePeriod)(const void* payload, size_t length) = nullptr;                  // 23
    int (*DropMember)(qvDDMember& member) = nullptr;                                     // 24
    void* Reserved25 = nullptr;                                                          // 25
    void* Reserved26 = nullptr;                                                          // 26
    void* Reserved27 = nullptr;                                                          // 27
    int (*ArbitrateGamePeriod)() = nullptr;                                              // 28
    int (*OnGamePeriodStarted)() = nullptr;                                              // 29
    int (*OnReceiveIdle)() = nullptr;                                                    // 30
    int (*OnPlayerAdded)(qvDDPlayerRecord& player) = nullptr;                            // 31
    int (*PostPlayerRemoved)(qvDDPlayerRecord& player, bool transferred) = nullptr;      // 32
    qvNALProvider* next = nullptr;
};

// Links a provider at the head of the installed list (a provider already listed is not linked twice).
void qv_NAL_InstallProvider(qvNALProvider& provider);
// Unlinks a provider (tests and shut-down); false when it was not installed.
bool qv_NAL_UninstallProvider(qvNALProvider& provider);
qvNALProvider* qv_NAL_FirstProvider();

// Frees a list made by a provider's EnumConnections.
void qv_NAL_FreeConnections(qvNALConnection* head);
// Appends a record to a list; null when the allocation fails.
qvNALConnection* qv_NAL_AppendConnection(qvNALConnection** head);
