// Resynchronisation of a network duel by its undo history: the host notices a participant out of
// agreement for more than NET_DRIFT_SECONDS and the game goes to mode 9; host and client then
// search, on (undo position, undo hash) pairs, for the last position they agree on, and the host
// sends the client the records after it as a data block, which the client applies in place of
// its own.
//
// What a caller must know:
// - A hash at a position is the history's hash of its first `position` records; position 0 (or
//   less) hashes nothing, a position past the history has no hash (0, matching nothing).
// - The host's search starts ten positions back, clamped at 0, and moves +1 after a match and -1,
//   +1 or -10 by the table of the previous answer; after NET_SEARCH_MAX_STEPS steps it gives up
//   searching and sends the whole tail from position 0. The client moves 5 back on a mismatch,
//   or 1 back from its last match, and answers its settled position once the host asks it for
//   the position it last matched.
// - The undo block is the serialised tail followed by a 9-byte trailer: a reserved byte (0), the
//   record count and the start position, little-endian. A block is read through the history's
//   stream check before any record is applied; a trailer whose count or position disagrees with
//   the block, or a block the check refuses, changes nothing.
// - Main thread only; CNetStates is guarded by one recursive mutex for the computer opponent's
//   hand-over while the duel resumes.
#pragma once

#include "game/network/NetTimers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VOR {
class CDuel;
class CUndoBuffer;
} // namespace VOR

namespace NET {

constexpr float NET_DRIFT_SECONDS = 20.0f;
// A participant behind the host with the host's history catches up on its own; one still behind
// after this long, with no decision open, is stuck and resynchronised.
constexpr float NET_STUCK_SECONDS = 60.0f;
constexpr int32_t NET_SEARCH_FIRST_BACK = 10;
constexpr int NET_SEARCH_MAX_STEPS = 64;
constexpr size_t NET_UNDO_TRAILER = 9;

// What the search reads of a history.
class INetUndoView {
public:
    virtual ~INetUndoView() = default;
    virtual int32_t Count() const = 0;
    virtual uint32_t HashAt(int32_t position) const = 0;
    // The last step change at or before the position (0 when none).
    virtual int32_t LastStepChange(int32_t position) const = 0;
};
class CNetUndoView final : public INetUndoView {
public:
    explicit CNetUndoView(const VOR::CUndoBuffer& undo) : m_undo(undo) {}
    int32_t Count() const override;
    uint32_t HashAt(int32_t position) const override;
    int32_t LastStepChange(int32_t position) const override;

private:
    const VOR::CUndoBuffer& m_undo;
};

struct NetSyncReport {
    int32_t position = 0;
    uint32_t hash = 0;
};

// The host's next step for one client.
struct NetHostStep {
    enum Kind : uint8_t { NOTHING,
                          ASK,        // "Request More Info" with the position and the host's hash there
                          SEND_TAIL } // the records after the position as a data block
    kind = NOTHING;
    NetSyncReport at;
};

class CNetHostSearch {
public:
    // The client's details (its position and hash).
    NetHostStep OnDetails(const INetUndoView& host, NetSyncReport client);
    // The client's "more info": the next position it wants tested, its hash there, and whether it
    // matched the host's hash at the position tested before.
    NetHostStep OnMoreInfo(const INetUndoView& host, NetSyncReport client, bool matched);
    // The client's settled position: the records after it go.
    NetHostStep OnProperInfo(const INetUndoView& host, NetSyncReport client);
    int Steps() const { return m_steps; }
    void Reset() { m_steps = 0; }

private:
    NetHostStep Ask(const INetUndoView& host, int32_t position);
    int m_steps = 0;
};

// The client's answer to the host's request.
struct NetClientAnswer {
    bool settled = false; // "Proper Info": the position to receive the records after
    NetSyncReport at;
    bool matched = false; // "Send More Info": the hash at the tested position matched
};
class CNetClientSearch {
public:
    NetClientAnswer OnHostRequest(const INetUndoView& mine, NetSyncReport host);
    void Reset()
    {
        m_lastMatched = -1;
        m_matchedBefore = false;
    }

private:
    int32_t m_lastMatched = -1;
    bool m_matchedBefore = false;
};

// ---- the undo block ----------------------------------------------------------------------------

struct NetUndoTrailer {
    uint8_t reserved = 0;
    int32_t count = 0, position = 0;
};
// The records from the position on with the trailer (position 0 sends from 1: the history's
// first record is the duel's start and never travels); empty when nothing follows the position
// or the tail cannot be written.
std::vector<uint8_t> NetBuildUndoBlock(const VOR::CUndoBuffer& undo, int32_t position);
// The trailer and a check of the block against it (the records' stream check); false with the
// reason for a block that is refused.
bool NetReadUndoBlock(const uint8_t* block, size_t length, NetUndoTrailer& trailer, std::string& why);
// Reads the block and applies its records at its position (the history goes back there first).
bool NetApplyUndoBlock(VOR::CUndoBuffer& undo, const uint8_t* block, size_t length, std::string& why);

// ---- drift ---------------------------------------------------------------------------------------

// Per lobby slot (0-3): when a participant was first seen out of agreement. Agreement re-arms it.
class CNetDrift {
public:
    explicit CNetDrift(float seconds = NET_DRIFT_SECONDS) : m_seconds(seconds) {}
    // True when the slot has disagreed for more than its seconds (the game goes to mode 9).
    bool Check(int slot, bool agrees, float now);
    // The slot is waited for (a decision of the duel is open): its clock stands still until `now`,
    // neither agreeing nor running towards a resynchronisation.
    void Wait(int slot, float now);
    void Reset();

private:
    float m_seconds;
    std::array<float, 4> m_since = {};
    std::array<float, 4> m_last = {};
    std::array<bool, 4> m_agreed = {true, true, true, true};
};

// The duel's network states: the drift clocks, the searches, the gate key and the blocks that
// wait to be sent again, under one recursive mutex.
class CNetStates {
public:
    std::recursive_mutex lock;
    CNetDrift drift;
    CNetDrift stuck{NET_STUCK_SECONDS};       // behind with the host's history
    std::map<int, CNetHostSearch> hostSearch; // by the client's member
    CNetClientSearch clientSearch;
    bool syncStarted = false;
    // By the client's member: a block the layer could not take yet (sent again once it is free),
    // and the members a block reached.
    std::map<int, std::vector<uint8_t>> pendingBlocks;
    std::map<int, bool> blockSent;
    std::map<int, bool> seenSyncing;   // host: remote members seen out of step since its Synch
    int64_t interruptWaitStartMs = -1; // the 4-second wait for an interrupt answer
    // The silence watchdogs of a playing duel (NetGame's update): A on the host over its
    // members, B on a client over its host, each stamped when the peer it watches was last heard.
    NetWatchdogs watchdogs;
    void CheckWatchdogs(float now) { watchdogs.Check(now); }
    void ClearSyncInstructions();
};
CNetStates& NetStates();

// ---- the exchange ------------------------------------------------------------------------------
// Messages: a client's details (16: position, hash) and its answers to the host's requests
// ("Proper Info" 20: its settled position and hash; "Send More Info" 21: the next position, its
// hash and the matched flag); the host's request (17: a position and the host's hash there); the
// undo block from the host. Handlers only take them in (a member that sends a class not its own
// is refused by the catalogue's rows; an undo block from anyone but the host is dropped and
// counted); the frame's run answers them with the duel.
constexpr size_t NET_LEN_SYNC_REPORT = 12, NET_LEN_MORE_INFO = 13;
bool NetTakeResyncMessage(int classIndex, const uint8_t* message, size_t length, int senderMember);
bool NetTakeUndoBlock(std::vector<uint8_t> block, int senderMember, bool fromHost);

struct NetResyncCounts {
    uint32_t requested = 0; // details sent by this client
    uint32_t asked = 0;     // requests sent by this host
    uint32_t blocksSent = 0, blocksApplied = 0;
    uint32_t refused = 0; // messages or blocks dropped (malformed, not from the host, no duel)
};
const NetResyncCounts& NetGetResyncCounts();
void NetResetResync(); // the inbox, the searches and the counts

// Once a frame with the duel (from NetRunActionList): a client that lost step (the requests' or
// the list's resyncWanted, which it clears) sends its details; then the messages and blocks taken
// in are answered. An applied block clears the received actions and gives this machine's
// participants their permissions back. The number of messages and blocks handled.
int NetServiceResync(VOR::CDuel& duel, bool host);

// ---- drift, Synch and the resynchronising mode --------------------------------------------------

// What the resynchronisation changes of the network game (a test gives each peer its own): the
// game mode and this machine's participants' network state (9: in step with the host again).
struct NetResyncLink {
    std::function<void(int32_t mode)> setMode;
    std::function<void(int32_t netState)> setLocalNetState;
};
NetResyncLink& NetResyncLinkTable();

// The host, once a frame while playing: a remote participant whose history has disagreed with
// the host's for more than NET_DRIFT_SECONDS of engine-clock time sends the game to mode 9; true
// then. A participant agrees when its history is the host's as far as it has gone (its hash at
// its position is the host's there); one ahead of the host, or whose hash differs, disagrees, and
// while a decision of the duel is open it is waited for (its clock stands still) rather than
// counted either way. One behind with the host's history is not a drift: only when it has stayed
// behind for NET_STUCK_SECONDS of play with no decision open is it taken as stuck. While a combat
// damage pass waits for combat-finished notices (NetAllPlayersFinishedClashes answers no) every
// participant counts as agreeing and the stuck clock stands still.
bool NetDetectDrift(VOR::CDuel& duel, float now);
// The "UndoMessage" (class 2, not guaranteed, 10 bytes): this machine's undo position's low 16
// bits and its history's hash at that position to every remote member; a received one becomes
// the sender's participants' reported position (widened next to this machine's own) and hash.
void NetSendUndoMessage(const VOR::CDuel& duel);
// When this machine's position goes out: a moved position at most every NET_UNDO_REPORT_MS (the
// watches that read it count in tens of seconds, and one a move was a datagram a move), the last
// move of a burst within that time of it, and an unmoved one once a second.
constexpr uint32_t NET_UNDO_REPORT_MS = 250;
constexpr uint32_t NET_UNDO_REFRESH_MS = 1000;
class CNetUndoReport {
public:
    // True when the position is to be sent now (it is then taken as sent).
    bool Due(int32_t position, uint32_t nowMs);
    void Reset() { m_any = false; }

private:
    bool m_any = false;
    int32_t m_sent = -1;
    uint32_t m_sentMs = 0;
};
bool NetTakeUndoMessage(const uint8_t* message, size_t length, int senderMember, const VOR::CDuel* duel);

// "Synch" (class 13, host only, 17 bytes): the host's position, hash, query flag and random state.
constexpr size_t NET_LEN_SYNCH = 17;
constexpr size_t NET_LEN_UNDO = 10;
// Each frame in mode 9 (the network game's resyncStep). The host sends Synch once, answers the
// exchange and ends the mode once every remote human has been seen resynchronising and then back
// in step (net state 9). A client takes Synch (mode 9, the host's random state, the received
// actions dropped), rolls back to the host's position when it is ahead, and ends the mode when
// its history then agrees or the host's block arrives; otherwise it sends its details. False
// without a duel (the resynchronisation cannot go on).
bool NetResyncStep(VOR::CDuel* duel, bool host);

// A client given the host's Synch while its history is behind the host's and received actions
// still wait in its list (the last instructions of a host that went, say) runs them first, for
// at most this long: caught up, it is in step without a block, having made every move itself.
constexpr uint32_t NET_SYNCH_CATCH_UP_MS = 3000;
// While the host changes (mode 7: the machine that becomes host may pass every point of the turn
// as soon as the layer names it), while a new host waits for its participants and while the
// game resynchronises (modes 8 and 9) the duel's own update waits: the history being matched
// stays still, so the block a client is sent holds only what it lacked when the exchange began,
// never moves made meanwhile that it would take in without seeing them made.
bool NetDuelHeldForResync();

// The handlers over the session's messages and the data-block receiver.
void NetInstallResyncHandlers();

} // namespace NET
