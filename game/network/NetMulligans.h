// The opening hands of a network duel: once the duel has started, and before its first turn, every
// human seat decides on its opening hand over the network, and every peer deals the same hands.
//
// What a caller must know:
// - A seat's owner decides: keep, or mulligan and decide again on the new hand. A client sends
//   its decision to the host (the client form of "Mulligan") and applies nothing itself; the host
//   applies a decision (its own at once, a client's on the next run) and sends it to every peer in
//   its form, carrying the duel's random state before the decision applied. A peer applies the
//   host's decisions in that order: the one whose state is its duel's own, so the shuffles of the
//   mulligans draw the same numbers everywhere whatever order the messages arrive in. The host
//   form's seed field carries that state (its receivers had no use for the match's seed there).
// - The first mulligan of a seat keeps the hand's size (as the computer opponent's own rule); a
//   mulligan down to one card ends the seat's decisions. A computer seat decided at the start,
//   alike on every peer, and takes no part. A seat whose participant has gone keeps its hand.
// - Refused and counted: a decision for a seat that is not deciding (decided already, a computer
//   seat, no such seat), a client's decision for a seat its member does not play, a client's
//   decision on a client, a host's form on the host. A host decision that waits for its state
//   longer than NET_ACTION_MAX_AGE_MS, or past NET_MULLIGAN_MAX_HELD held decisions, is dropped
//   and asks for a resynchronisation (the client lost step).
// - The duel must not move on while Open(): its owner holds the first update until the step is
//   over (netduel runs the step before its first frame). The network's mulligan timer (slot 6)
//   starts on the step's first frame and pauses when the step ends. Main thread only.
#pragma once

#include "game/network/NetQueryActions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace VOR {
class CDuel;
class CPlayer;
} // namespace VOR

namespace NET {

constexpr size_t NET_MULLIGAN_MAX_HELD = 32;

struct NetMulliganCounts {
    uint32_t applied = 0; // decisions applied to this machine's duel
    uint32_t refused = 0; // decisions refused (see above)
    uint32_t dropped = 0; // host decisions that never found their place
    bool resyncWanted = false;
};

class CNetMulliganStep {
public:
    // The step begins on the started duel: every human seat (by its participant record) decides.
    // Decisions may arrive before it begins; once it has ended none is taken until the next
    // match's loading resets it.
    void Begin(VOR::CDuel& duel);
    void End();
    bool Active() const { return m_active; }
    // The step ran and ended (every hand kept); false again after Reset.
    bool Over() const { return m_over; }
    // Some seat has not kept its hand yet.
    bool Open() const;
    // The seat still decides, and (for this machine's) has no decision on its way to the host.
    bool Deciding(const VOR::CPlayer& player) const;
    bool AwaitingHost(const VOR::CPlayer& player) const;
    int32_t MulligansTaken(const VOR::CPlayer& player) const;
    // This machine's participant's decision on the seat's current hand; false when the seat does
    // not decide now (not this machine's, decided, or a decision on its way).
    bool Decide(VOR::CDuel& duel, VOR::CPlayer& player, bool mulligan);
    // A received decision (the message's handler): kept until a run applies or refuses it.
    // False when refused at once (the step is over, or too many are held).
    bool Take(const NetMulliganRecord& record, bool hostForm, int senderMember, uint32_t nowMs);
    // Applies what can apply; the number applied.
    int Run(VOR::CDuel& duel, uint32_t nowMs);
    const NetMulliganCounts& Counts() const { return m_counts; }
    void Reset(); // a new match: nothing held, counts 0
    // One frame of a shell's step: it begins on the duel the first time (not again once over),
    // applies what can apply, gives each of this machine's deciding seats the decision `decide`
    // has for it (-1: none yet, 0: keep, 1: mulligan; `taken` is the seat's mulligans so far) and
    // ends once every hand is kept. True while the duel's update must wait.
    using Decider = std::function<int(VOR::CPlayer& player, int32_t taken)>;
    bool Frame(VOR::CDuel& duel, uint32_t nowMs, const Decider& decide);

private:
    struct Seat {
        bool deciding = false, awaitingHost = false, freeMulligan = true;
        int32_t taken = 0;
    };
    struct Held {
        NetMulliganRecord record;
        bool hostForm = false;
        int senderMember = -1;
        uint32_t receivedMs = 0;
    };
    Seat* seatOf(const VOR::CDuel& duel, const VOR::CPlayer& player);
    const Seat* seatOf(const VOR::CPlayer& player) const;
    void apply(VOR::CDuel& duel, VOR::CPlayer& player, Seat& seat, bool mulligan);
    void relay(const VOR::CDuel& duel, const VOR::CPlayer& player, bool mulligan, uint32_t stateBefore);

    bool m_active = false, m_over = false;
    const VOR::CDuel* m_duel = nullptr;
    std::vector<Seat> m_seats; // by the duel's player index
    std::vector<Held> m_held;
    NetMulliganCounts m_counts;
};

CNetMulliganStep& NetMulligans();
// One frame's run of NetMulligans() on the duel, as the session sees this machine (host or
// client, its member id), which this machine's decisions then follow.
int NetRunMulligans(VOR::CDuel& duel, uint32_t nowMs);
// NetMulligans().Frame as the session sees this machine (as NetRunMulligans).
bool NetMulliganFrame(VOR::CDuel& duel, uint32_t nowMs, const CNetMulliganStep::Decider& decide);

// The person's controls for the opening hand, as the table's message box reads them: keep on the
// box's confirm (115) or the flow's close-mulligan (176), a mulligan on the box's mulligan (119) or
// the flow's mulligan (175), the keep first when both are pressed.
constexpr int32_t NET_CONTROL_KEEP = 115, NET_CONTROL_MULLIGAN = 119;
constexpr int32_t NET_CONTROL_FLOW_MULLIGAN = 175, NET_CONTROL_FLOW_KEEP = 176;
// Whether the control was pressed on this frame at that input slot.
using NetControlTriggered = std::function<bool(int32_t control, int32_t inputSlot)>;
// The sounds of the person's decision, as the table's message box plays them: 51 keeping the
// hand, 52 taking a mulligan.
constexpr int32_t NET_SOUND_KEEP = 51, NET_SOUND_MULLIGAN = 52;
using NetMulliganSound = std::function<void(int32_t soundEvent)>;
// A decider for this machine's people: each local human seat of the duel reads the input slot of
// its place among them (the first one slot 0, the keyboard's); no decision (-1) until a control
// is pressed. A mulligan with one card in hand is not offered: its press does nothing. Each
// decision given plays its sound through `sound` (none: silent).
CNetMulliganStep::Decider NetPersonMulliganDecider(NetControlTriggered triggered, NetMulliganSound sound = nullptr);

} // namespace NET
