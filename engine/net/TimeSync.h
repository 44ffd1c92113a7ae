// Time synchronisation: every machine of a session runs the layer clock (real milliseconds less
// its lost-time offset), and the host's is the reference. Each time-sync message measures how far
// its arrival on the receiver's layer clock lags its sending on the sender's; a smoothed estimate
// and a per-peer correction (with a confidence of 1 to 100) follow from it. A client that is
// behind jumps forward at once; one that is ahead is held within a window the host bounds (the
// host lowers each peer's minimum by 1 ms every 5 s) and tweaked back after every 31 samples.
// A jump of more than 40 ms resets the dynamics history. The same module registers the dynamics
// state classes; this system registers no dynamics objects, so their traffic stays idle.
// TimeSyncCore is the arithmetic of one machine, free of the layer (tests run two of them over a
// scripted link); the Net* functions run it over the layer's messages. Main thread only.
// A time adjustment counts only from the host and moves the clock by at most 2 s.
#pragma once

#include "engine/net/DataDist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int QV_TIMESYNC_CLASS_COUNT = 10;
constexpr int32_t QV_TIMESYNC_STEP_MS = 5000;
constexpr int QV_TIMESYNC_TWEAK_SAMPLES = 30;    // a tweak after more than this many
constexpr int32_t QV_TIMESYNC_HOST_SEND_MS = 30; // the host's sync message, one member at a time
constexpr int32_t QV_TIMESYNC_RESET_JUMP_MS = 40;
constexpr int32_t QV_TIMESYNC_MAX_ADJUSTMENT_MS = 2000;
constexpr int QV_DYN_FIX_RING = 128;
constexpr int QV_DYN_MAX_MISSED_TICKS = 26;
constexpr uint16_t QV_MEMBER_MINIMUM_SET = 0x200;
constexpr uint16_t QV_MEMBER_TIME_SYNCED = 0x400;

namespace QV {

// What this machine knows of one peer.
struct TimeSyncPeer {
    int32_t offset = 0; // the peer's last announced lost time
    bool offsetKnown = false;
    bool replySent = false;   // the game-start reply went to it
    bool confirmed = false;   // it confirmed the own offset
    int32_t confirmedFor = 0; // the own offset the confirmation is for
    int32_t minimum = 0;      // host: the least offset it allows the peer
    bool minimumSet = false;
    uint32_t lastStep = 0; // host: the last 5 s step of the minimum
    bool stepped = false;
};

class TimeSyncCore {
public:
    explicit TimeSyncCore(bool host) : m_host(host) { Reset(); }
    void Reset();
    bool IsHost() const { return m_host; }
    void SetHost(bool host) { m_host = host; }

    // The own lost-time offset; changes go through the hooks as well.
    int32_t Offset() const { return m_offset; }
    void SetOffset(int32_t offset) { m_offset = offset; }

    // A sample from peer (index: its member id on the host, 0 on a client): the receive time and
    // the sender's send time in real milliseconds, and the sender's correction for this machine.
    void Sample(int index, TimeSyncPeer& peer, uint32_t receiveReal, uint32_t sendReal, uint16_t peerCorrection);
    // The game-start handshake: the sender's offset; true when a reply is due (then sent once).
    bool GameStart(TimeSyncPeer& peer, int32_t offset);
    void GameStartReply(TimeSyncPeer& peer, uint16_t low16) { peer.confirmed = low16 == uint16_t(m_offset); }
    // Client: the host's minimum offset. Returns the clock's jump (0 when none).
    int32_t Adjustment(int32_t minimum);
    // The 16-bit correction for a peer and whether the message must carry the offset.
    uint16_t CorrectionFor(int index) const;
    bool NeedsGameStart(TimeSyncPeer& peer);

    // Hooks: the host's adjustment for a peer, a change of the own offset (by delta: positive moves
    // the clock back), the dynamics reset, and console lines.
    std::function<void(int index, int32_t minimum)> sendAdjustment;
    std::function<void(int32_t delta)> offsetChanged;
    std::function<void()> resetDynamics;
    std::function<void(const std::string&)> print;

    float Smoothed() const { return m_smoothed; }
    float Correction(int index) const { return m_correction[Clamp(index)]; }
    int Confidence(int index) const { return m_confidence[Clamp(index)]; }
    int TweakCounter() const { return m_tweak; }
    int32_t WindowMin() const { return m_min; }
    int32_t WindowMax() const { return m_max; }
    bool MinimumSet() const { return m_minSet; }
    bool ReplyDue() const { return m_replyDue; }
    void ClearReplyDue() { m_replyDue = false; }
    bool Synchronised() const { return m_synced; }
    int32_t LastDelay() const { return m_lastDelay; }

private:
    static int Clamp(int index) { return index < 0 || index >= 32 ? 0 : index; }
    void Move(int32_t delta);
    void Print(const std::string& line)
    {
        if (print) print(line);
    }

    bool m_host;
    int32_t m_offset = 0;
    float m_correction[32] = {};
    int m_confidence[32] = {};
    int32_t m_lastPeerOffset[32] = {};
    bool m_lastPeerOffsetSet[32] = {};
    float m_smoothed = 0.0f;
    int32_t m_min = 0, m_max = 0;
    bool m_minSet = false;
    bool m_reset = false;
    int m_tweak = 0;
    bool m_replyDue = false;
    bool m_synced = false;
    uint32_t m_windowStep = 0;
    bool m_windowStepped = false;
    int32_t m_lastDelay = 0;
};

} // namespace QV

// ---- Over the layer --------------------------------------------------------------------------

// Registers the ten classes (after the migration classes) and enables the module; a second call
// registers nothing. 179 when a class cannot be registered.
int NetRegisterTimeSyncMessages();
bool NetTimeSyncRegistered();
uint16_t NetTimeSyncFirstClass();
void NetTimeSyncEnable(bool on);
// The network game's per-frame sending at run level 3.
void NetTimeSyncSendPeriodic();
QV::TimeSyncCore& NetTimeSyncCore();
// The dynamics history reset, called when the clock jumps more than 40 ms.
void NetTimeSyncSetDynamicsReset(void (*reset)());

// Dynamics state traffic. With no dynamics objects registered nothing is sent or queued.
int NetDynGetMissedTicks();
bool NetDynSendDueStates();
void NetDynSendStateFixes();
// Queues a broken state of a recorded object for the position-check member (a full ring drops
// its oldest entry).
void NetDynRecordBrokenState(int member, int object);
int NetDynFixRingCount();
void NetDynSetReplayMark(int32_t dynamicsTime);

struct qvTimeSyncDropCounts {
    uint32_t unknownSender = 0;     // from a machine that is no member
    uint32_t adjustmentNotHost = 0; // a time adjustment from a member that is not the host
    uint32_t adjustmentClamped = 0; // one that would have moved the clock more than 2 s
    uint32_t disabled = 0;          // dynamics traffic while the module is off
};
qvTimeSyncDropCounts NetTimeSyncDropCounts();
