// The received duel actions of a network duel, waiting for the duel to reach them. Entries run
// oldest first, once a frame while the game plays: an action applies at the undo position, or
// the turn and step, it was issued for, and one that cannot run yet holds every newer one back.
//
// What a caller must know:
// - Order: one sender's actions by their time stamps (a 32-bit counter that may wrap), different
//   senders' by arrival. Every action of a client comes from the host, so a client runs them in
//   the host's stamp order.
// - At most one rules-changing action (kinds 24-35 but interrupts and combat gates) applies a
//   frame; declarations, interrupts and combat gates run as many as are ready.
// - Bounds, so that no action holds the list forever: one waiting for an undo position more than
//   NET_ACTION_MAX_LEAD ahead, or for a turn more than one ahead, or waiting longer than
//   NET_ACTION_MAX_AGE_MS, is dropped; the list refuses entries beyond NET_ACTION_LIST_MAX. A
//   client that drops an action has lost step with the host: the list reports it so the duel can
//   resynchronise.
// - Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace NET {

constexpr int32_t NET_ACTION_MAX_LEAD = 64;       // undo positions
constexpr int32_t NET_ACTION_MAX_TURN_LEAD = 1;   // turns
constexpr uint32_t NET_ACTION_MAX_AGE_MS = 30000; // a waiting action's life
constexpr size_t NET_ACTION_LIST_MAX = 256;

// What the list reads of the duel.
class INetActionDuel {
public:
    virtual ~INetActionDuel() = default;
    virtual int32_t UndoPosition() const = 0;
    virtual int32_t Turn() const = 0;
    virtual int32_t Step() const = 0;
    // A presentation the actions wait for (the coin toss, the planar die): nothing runs.
    virtual bool PresentationWaiting() const { return false; }
};

// What an action waits for before it can apply.
struct NetActionWait {
    enum Kind : uint8_t { NOTHING,
                          UNDO_POSITION,
                          TURN_AND_STEP,
                          OPEN_QUERY } kind = NOTHING;
    int32_t position = 0, turn = 0, step = 0;
};

enum class NetActionResult : uint8_t {
    DONE, // applied, refused or purged: it leaves the list
    WAIT, // not yet: it keeps its place and holds the newer ones back
};

class INetAction {
public:
    virtual ~INetAction() = default;
    virtual NetActionWait WaitsFor() const { return {}; }
    virtual NetActionResult Execute(INetActionDuel& duel) = 0;
};

struct NetQueuedAction {
    uint32_t stamp = 0;
    int classIndex = -1;
    int senderMember = -1;
    std::vector<uint8_t> payload; // the message from byte 4
    int32_t kind = 0;
    std::shared_ptr<INetAction> action;
    uint32_t receivedMs = 0;
    bool done = false;
};

struct NetActionListCounts {
    uint32_t executed = 0;     // by the last run
    uint32_t dropped = 0;      // past a bound, since the last clear
    uint32_t refused = 0;      // the list was full
    bool resyncWanted = false; // a client dropped an action
};

class CNetActionList {
public:
    // False (and counted) when the list is full.
    bool Add(NetQueuedAction action);
    size_t Size() const { return m_actions.size(); }
    const std::vector<NetQueuedAction>& Actions() const { return m_actions; }
    void RemoveFront(size_t count);
    void Clear();

    // One frame's run, then the purge of what finished; the number that ran.
    uint32_t Run(INetActionDuel& duel, uint32_t nowMs, bool client);
    const NetActionListCounts& Counts() const { return m_counts; }
    void TakeResyncWanted() { m_counts.resyncWanted = false; }

private:
    // True when the action waits for something out of reach.
    static bool OutOfReach(const NetQueuedAction& a, const INetActionDuel& duel, uint32_t nowMs);

    std::vector<NetQueuedAction> m_actions;
    NetActionListCounts m_counts;
};

} // namespace NET
