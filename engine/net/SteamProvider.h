// The storefront transport: a provider that carries datagrams as unreliable peer-to-peer
// packets of the storefront (channel 0, at most 1200 bytes) and represents every session by a
// storefront lobby. Hosting creates a public lobby, names this machine its game server and
// publishes the session's description as lobby data; searching lists lobbies and reads their
// data into session descriptions; joining enters the lobby and then runs the session layer's
// handshake with the lobby's game server (with 25 s and 30 s limits). Addresses are 64-bit
// storefront ids (kind 3, length 8, low 32 bits first). It opens no socket of its own: the
// storefront's carries the packets.
// Nothing a peer says is taken on trust: a packet session is accepted only with a member of the
// current lobby, own packets and packets in neither datagram form are dropped, and lobby data
// is checked before it becomes a session description. Main thread only; the storefront's
// callbacks run inside qv_Steam_RunCallbacks, which the lobby steps call while they wait.
#pragma once

#include "engine/net/DataDist.h"
#include "engine/storefront/Storefront.h"

#include <cstdint>
#include <vector>

constexpr uint32_t QV_STEAM_DATAGRAM_MAX = 1200;
// On this transport a datagram's header travels compact: a tag byte, the sequence and, only in a
// datagram with a message whose class reads the sender's clock (DDCLASS_CLOCKED: the time
// synchronisation's), the clock (3 or 7 bytes). The length is the packet's, and the storefront's
// own head already names the sender and checks its magic, so the layer's length field and marker
// stay home. The receiver grows the head back into the layer's 12-byte header (the clock 0 when
// it did not travel). A packet in the full form (the marker at byte 4) is taken as it is: voice is
// sent so, and so is a datagram whose compact head would read as the full form.
constexpr uint8_t QV_STEAM_COMPACT_TAG = 0xB5;       // with the clock
constexpr uint8_t QV_STEAM_COMPACT_TAG_CODED = 0xB6; // the same, the pair's code after the datagram
constexpr uint8_t QV_STEAM_SHORT_TAG = 0xB7;         // without the clock
constexpr uint8_t QV_STEAM_SHORT_TAG_CODED = 0xB8;
// The same four heads with the messages packed (engine/net/MessagePacking.h): what a datagram
// goes as whenever its messages pack; the layer's own form above stays for the rest.
constexpr uint8_t QV_STEAM_PACKED_TAG = 0xB9;
constexpr uint8_t QV_STEAM_PACKED_TAG_CODED = 0xBA;
constexpr uint8_t QV_STEAM_PACKED_SHORT_TAG = 0xBB;
constexpr uint8_t QV_STEAM_PACKED_SHORT_TAG_CODED = 0xBC;
constexpr uint32_t QV_STEAM_COMPACT_HEAD = 7;
constexpr uint32_t QV_STEAM_SHORT_HEAD = 3;
constexpr uint32_t QV_STEAM_COMPACT_SAVING = QV_DATAGRAM_HEADER - QV_STEAM_COMPACT_HEAD;
constexpr uint32_t QV_STEAM_SHORT_SAVING = QV_DATAGRAM_HEADER - QV_STEAM_SHORT_HEAD;
constexpr uint32_t QV_STEAM_PREJOIN_MS = 25000;
constexpr uint32_t QV_STEAM_JOIN_MS = 30000;
constexpr int QV_STEAM_ERR_LOCKED = 143;

// Installs the provider at the head of the list: the layer's start-up, the session and
// migration classes, the callbacks. 0, 122 when already installed, or the layer's error.
int qv_Steam_StartTransport();
// Uninstalls it and forgets its state (shut-down and tests).
void qv_Steam_StopTransport();
qvNALProvider& qv_Steam_Provider();

// Storefront ids as provider addresses.
qvDDAddress qv_Steam_UserAddress(uint64_t user);
uint64_t qv_Steam_AddressUser(const qvDDAddress& address); // 0 for another kind or length
qvDDAddress qv_Steam_LocalAddress();

// The search filters the game adds to every lobby search (PUBLIC_SLOTS at least 1 is always
// added, and the distance filter, which the local store ignores).
void qv_Steam_SetSearchFilters(const std::vector<QV::StorefrontLobbyFilter>& filters);

// A lobby's data as a session description: true when NAME, GAME_TYPE, MAX_MEMBER, MAX_PLAYER,
// GAME_VARIANT and MATCH_TYPE are present and not empty, the values are sound (a player limit of
// 1 to 4, a member limit of at most 100, a name of valid UTF-8 of at most 255 bytes) and the lobby
// names a game server.
bool qv_Steam_ReadLobbyInfo(uint64_t lobby, qvDDSessionDesc& out);

// Hooks the game installs.
using qvSteamLobbyCreatedHook = void (*)(uint64_t lobby, const qvDDSessionDesc& description);
using qvSteamLobbyDataHook = void (*)(uint64_t lobby, uint64_t member);
using qvSteamJoinRequestedHook = void (*)(uint64_t lobby, uint64_t friendId);
using qvSteamVoiceReceiver = void (*)(const uint8_t* data, size_t size, int member, void* user);
void qv_Steam_SetLobbyCreatedHook(qvSteamLobbyCreatedHook hook);
void qv_Steam_SetLobbyDataHook(qvSteamLobbyDataHook hook);
// Also calls the hook at once when the command line named a lobby to join.
void qv_Steam_SetJoinRequestedHook(qvSteamJoinRequestedHook hook);
// Where voice packets go (the voice chat object's receive); member is -1 for a stranger.
void qv_Steam_SetVoiceReceiver(qvSteamVoiceReceiver receiver, void* user);

// Voice chat's sender: one message to a member, on channel 0.
bool qv_Steam_SendToMember(int member, int kind, const void* data, size_t size, void* user);

// Host migration's host-changed hook: false without a current lobby; true with data; without
// data (this machine became the host) the lobby's game server and name are written anew.
bool qv_Steam_HostChanged(qvDDMember* newHost, const void* data);

int qv_Steam_HostStep();
int qv_Steam_JoinStep();
// Gives up a join still pending (its caller's wait ran out): the lobby it entered or asked to
// enter is left and the hand-shake with the lobby's game server ends. Nothing without one.
void qv_Steam_CancelJoin();
int qv_Steam_SearchStep();

// What the provider refused, by cause.
struct qvSteamDropCounts {
    uint32_t badMarker = 0;      // a packet that is no datagram
    uint32_t badPacking = 0;     // a packed datagram whose messages do not unpack
    uint32_t own = 0;            // a packet from this user
    uint32_t voice = 0;          // voice packets handed on (not a refusal)
    uint32_t refusedSession = 0; // a session request from a user outside the lobby
    uint32_t badLobby = 0;       // a listed lobby whose data is missing or unsound
};
qvSteamDropCounts qv_Steam_DropCounts();
// The layer's datagrams this machine handed to the storefront as packets since the provider was
// installed: their count and bytes (the compact head and the code included, the storefront's own
// packet head not).
struct qvSteamSentCounts {
    uint64_t packets = 0, bytes = 0;
};
qvSteamSentCounts qv_Steam_SentCounts();
