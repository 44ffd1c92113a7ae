// The local store's lobby directory and peer-to-peer packets. Every process of the machine shares
// the store's database: a table of endpoints (each user's UDP socket), the lobbies (owner and its
// endpoint, public and joinable flags, member limit, heartbeat, game server), their members (with
// endpoints, in the order they joined) and their data keys. Everything else travels as datagrams
// between the processes' sockets (127.0.0.1 and an ephemeral port, or the IPv4 address in
// BRANNOC_STOREFRONT_ADDRESS and the port in BRANNOC_STOREFRONT_PORT): packets, and control
// messages for joins, member changes and data changes. BRANNOC_STOREFRONT_RELAY_PORT records
// another port of the same address as this user's endpoint (a relay that forwards to the socket,
// as the tests' impaired links do): the others send there and take this user's datagrams only
// from there. A lobby's owner is authoritative: only it admits members and writes the lobby's data,
// joinable state and game server, and it refreshes its heartbeat every second; lobbies whose
// heartbeat is older than five seconds are not listed, and the earliest member takes over such a
// lobby. A control message is taken only from the endpoint its claimed sender registered, and only
// from the one who may send it (the owner, or a joiner to the owner); a packet is the packet of the
// one user registered at the endpoint it came from (none, or more than one: it is dropped). Opening
// the socket takes the endpoint over from any row another user left on it.
// The times are milliseconds of a clock every process reads alike (the real-time clock; tests
// script it). Used under the local store's lock.
#pragma once

#include "engine/storefront/Storefront.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace QV {

// Two forms of datagram. A packet (the session's traffic, most of what travels) has a head of
// two bytes: its tag, which names this wire's version and the packet's kind (data or voice), and
// its channel; its sender is the user whose registered endpoint it came from. A control message
// has the long head: magic, version, kind, control message and flags (8 bytes), the sender's
// 64-bit id and, with STOREFRONT_WIRE_FLAG_LOBBY, the lobby's 64-bit id; the endpoint is what the
// claimed sender is checked against. A long head of another version (an older build's, whose
// packets carried the long head too) is refused as another build's, with a line on the standard
// error naming the version, once per endpoint; a flag this version does not know, a lobby flag
// on a packet, a packet in the long head, a head cut short or an id that is not a lobby's is
// malformed; a packet with an older version's tag is counted as another build's. Version 6's
// game messages carried their zero bytes; version 5's datagrams carried their messages in the layer's own form only; version 4's
// packets carried a longer authentication code; version 3 had packets in the 8-byte long head; version 2 wrote the sender's id on
// packets too; version 1 the lobby's id always, 0 on packets.
constexpr uint32_t STOREFRONT_WIRE_MAGIC = 0x46535242u; // "BRSF"
constexpr uint8_t STOREFRONT_WIRE_VERSION = 7;
constexpr size_t STOREFRONT_WIRE_HEADER = 8;
constexpr size_t STOREFRONT_WIRE_SENDER_BYTES = 8;
constexpr size_t STOREFRONT_WIRE_CONTROL_HEADER = STOREFRONT_WIRE_HEADER + STOREFRONT_WIRE_SENDER_BYTES;
constexpr size_t STOREFRONT_WIRE_LOBBY_BYTES = 8;
constexpr size_t STOREFRONT_WIRE_HEADER_MAX = STOREFRONT_WIRE_CONTROL_HEADER + STOREFRONT_WIRE_LOBBY_BYTES;
constexpr uint8_t STOREFRONT_WIRE_FLAG_LOBBY = 0x01;
// The packet head: the tag (never the magic's first byte), then the channel.
constexpr size_t STOREFRONT_WIRE_PACKET_HEADER = 2;
constexpr uint8_t STOREFRONT_WIRE_PACKET_TAG = 0xCA;     // data, version 7
constexpr uint8_t STOREFRONT_WIRE_VOICE_TAG = 0xCB;      // voice, version 7
constexpr uint8_t STOREFRONT_WIRE_OLD_PACKET_TAG = 0xC4; // data and voice of versions 4 and 5
constexpr uint8_t STOREFRONT_WIRE_OLD_VOICE_TAG = 0xC5;
constexpr uint8_t STOREFRONT_WIRE_V5_PACKET_TAG = 0xC6;
constexpr uint8_t STOREFRONT_WIRE_V5_VOICE_TAG = 0xC7;
constexpr uint8_t STOREFRONT_WIRE_V6_PACKET_TAG = 0xC8;
constexpr uint8_t STOREFRONT_WIRE_V6_VOICE_TAG = 0xC9;
enum : uint8_t {
    STOREFRONT_WIRE_PACKET = 0,
    STOREFRONT_WIRE_VOICE = 1, // read as a packet: the receiver tells voice from data by its content
    STOREFRONT_WIRE_CONTROL = 2,
};
enum : uint8_t {
    STOREFRONT_CONTROL_JOIN = 1,   // joiner to owner
    STOREFRONT_CONTROL_ENTER = 2,  // owner to joiner: u32 response
    STOREFRONT_CONTROL_LEAVE = 3,  // member to owner
    STOREFRONT_CONTROL_MEMBER = 4, // owner to members: u64 user, u64 changed by, u32 change
    STOREFRONT_CONTROL_DATA = 5,   // owner to members: the lobby's data changed
    STOREFRONT_CONTROL_OWNER = 6,  // the new owner to members
    STOREFRONT_CONTROL_INVITE = 7, // a member to the user it invites into the lobby
};

constexpr int64_t STOREFRONT_HEARTBEAT_MS = 1000;
constexpr int64_t STOREFRONT_LOBBY_STALE_MS = 5000;
constexpr int64_t STOREFRONT_JOIN_WAIT_MS = 5000;
// A join not yet answered is sent again this often within the wait: the datagram or the owner's
// answer may be lost on the way, and the owner answers a repeat as it did the first.
constexpr int64_t STOREFRONT_JOIN_RESEND_MS = 500;
constexpr int64_t STOREFRONT_PENDING_MS = 10000;
constexpr size_t STOREFRONT_PENDING_MAX = 64;
constexpr size_t STOREFRONT_READY_MAX = 4096;
constexpr size_t STOREFRONT_LIST_MAX = 256;
constexpr size_t STOREFRONT_DATA_KEY_MAX = 255;
constexpr size_t STOREFRONT_DATA_VALUE_MAX = 8192;

// What the directory refused, by cause.
struct StorefrontDropCounts {
    uint32_t malformed = 0;  // too short, another magic, version or flag, a bad id, too long
    uint32_t forged = 0;     // from an endpoint that is not the claimed sender's
    uint32_t unexpected = 0; // a control message from one who may not send it
    uint32_t overflowed = 0; // waiting packets given up (too many or too old)
    uint32_t otherBuild = 0; // the long head of another wire version (a peer of another build)
};

class LocalLobbies {
public:
    LocalLobbies(sqlite3* db, uint64_t self, uint32_t app);
    ~LocalLobbies();
    LocalLobbies(const LocalLobbies&) = delete;
    LocalLobbies& operator=(const LocalLobbies&) = delete;

    // The tables; false when they cannot be made.
    bool Prepare();
    // The socket, opened on first use and registered as this user's endpoint.
    bool Open();
    bool IsOpen() const { return m_socket >= 0; }
    // Leaves every lobby (handing owned ones over) and closes the socket.
    void Close();
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    uint32_t Address() const { return m_address; } // host order
    uint16_t Port() const { return m_port; }
    const StorefrontDropCounts& Drops() const { return m_drops; }

    bool CreateLobby(int type, int maxMembers);
    bool JoinLobby(uint64_t lobby);
    void LeaveLobby(uint64_t lobby);
    bool RequestLobbyList(const std::vector<StorefrontLobbyFilter>& filters);
    uint64_t LobbyByIndex(int index) const;
    bool SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value);
    std::string LobbyData(uint64_t lobby, const std::string& key);
    bool SetLobbyJoinable(uint64_t lobby, bool joinable);
    bool SetLobbyGameServer(uint64_t lobby, uint32_t ip, uint16_t port, uint64_t server);
    bool LobbyGameServer(uint64_t lobby, uint32_t& ip, uint16_t& port, uint64_t& server);
    int LobbyMemberCount(uint64_t lobby);
    uint64_t LobbyMemberByIndex(uint64_t lobby, int index);
    uint64_t LobbyOwner(uint64_t lobby);
    // Only a member invites, and only a user with an endpoint (one who runs the store); the
    // invitee takes an invitation only from a member of a lobby that exists, and raises
    // STOREFRONT_LOBBY_JOIN_REQUESTED (the lobby, the inviter) for it.
    bool InviteUserToLobby(uint64_t lobby, uint64_t user);

    bool SendP2PPacket(uint64_t user, const void* data, uint32_t size, int channel);
    bool P2PPacketAvailable(uint32_t& size, int channel);
    bool ReadP2PPacket(void* buffer, uint32_t capacity, uint32_t& size, uint64_t& user, int channel);
    bool AcceptP2PSession(uint64_t user);
    bool CloseP2PSession(uint64_t user);

    void Pump(std::vector<StorefrontEvent>& events);

private:
    struct Endpoint {
        uint32_t address = 0;
        uint16_t port = 0;
        int64_t fetched = 0;
    };
    struct Holder {
        uint64_t user = 0;
        int64_t fetched = 0;
    };
    struct Packet {
        uint64_t user = 0;
        int channel = 0;
        int64_t arrived = 0;
        std::vector<uint8_t> bytes;
    };
    int64_t Now() const;
    bool Owns(uint64_t lobby);
    bool LobbyRow(uint64_t lobby, uint64_t& owner, uint32_t& address, uint16_t& port, int64_t& heartbeat, bool& joinable);
    // The registered endpoint of a user (cached for a second unless fresh is asked for).
    bool EndpointOf(uint64_t user, Endpoint& out, bool fresh);
    // The one user registered at the endpoint (a packet's sender; cached for a second); false for
    // none, or for more than one.
    bool UserAt(uint32_t address, uint16_t port, uint64_t& user);
    std::vector<uint64_t> Members(uint64_t lobby);
    bool SendRaw(uint32_t address, uint16_t port, uint8_t kind, uint8_t channel, uint64_t lobby, const void* payload,
                 size_t size);
    void SendControl(uint64_t user, uint8_t what, uint64_t lobby, const void* payload, size_t size);
    // A control message to every member but this process (and but one more, when given).
    void Announce(uint64_t lobby, uint8_t what, const void* payload, size_t size, uint64_t except = 0);
    void AnnounceMember(uint64_t lobby, uint64_t user, uint64_t by, uint32_t change, uint64_t except);
    void Event(int kind, uint64_t lobby, uint64_t user = 0, uint64_t by = 0, uint32_t flags = 0, uint32_t response = 0);
    // Hands an owned lobby to its earliest other member, or removes it when none is left.
    void HandOver(uint64_t lobby, uint32_t change);
    // Reads the socket; with a channel, it stops once a packet of that channel is ready.
    void Receive(int channel = -1);
    const Packet* Ready(int channel) const;
    void Handle(const uint8_t* datagram, size_t size, uint32_t fromAddress, uint16_t fromPort);
    void HandleControl(uint8_t what, uint64_t sender, uint64_t lobby, const uint8_t* payload, size_t size,
                       uint32_t fromAddress, uint16_t fromPort);
    // The join to the lobby's owner as the directory names it now (it may have handed over).
    bool SendJoin(uint64_t lobby);
    // To the owner the lobby's row names, for a lobby this user is not in (yet): what = join, or
    // leave for a join given up, which the owner may already have let in.
    bool SendToRowOwner(uint64_t lobby, uint8_t what);
    void Upkeep();

    sqlite3* m_db;
    uint64_t m_self;
    uint32_t m_app;
    int m_socket = -1;
    uint32_t m_address = 0;
    uint16_t m_port = 0;
    std::function<int64_t()> m_clock;
    std::map<uint64_t, Endpoint> m_endpoints;
    // By endpoint: the user registered there.
    std::map<std::pair<uint32_t, uint16_t>, Holder> m_holders;
    std::set<uint64_t> m_lobbies; // lobbies this user is in
    struct Joining {
        int64_t until = 0;    // when the wait for the owner's answer ends
        int64_t nextSend = 0; // when the join goes again if no answer has come
    };
    std::map<uint64_t, Joining> m_joining; // lobbies this user waits to enter
    std::vector<uint64_t> m_list;          // the last list request's lobbies
    // Their data as it was listed: what a searcher reads of a lobby it is not in, as a storefront
    // delivers it with the list (one query instead of one a key).
    std::map<uint64_t, std::map<std::string, std::string>> m_listedData;
    std::set<uint64_t> m_accepted;                    // users whose packets are taken
    std::map<uint64_t, std::deque<Packet>> m_pending; // packets of users not (yet) accepted
    std::deque<Packet> m_ready;
    std::vector<StorefrontEvent> m_events;
    int64_t m_lastBeat = 0;
    StorefrontDropCounts m_drops;
    std::set<std::pair<uint32_t, uint16_t>> m_otherBuilds; // endpoints already named as another build's
};

} // namespace QV
