/*
 * Keeps session clocks of the machines in step by exchanging small timed messages and shifting
 * each client's offset, the milliseconds taken off its real clock. TimeSyncCore does the
 * arithmetic and reaches outside through hooks; the code below it wires those hooks and the
 * message classes to the network layer, with state in s_ts. A sync message is measured in Sample:
 * the host answers an impossible delay with a bound on that peer's offset, while a client moves
 * its own clock. Handlers copy the engine's lost time into the core before measuring, because the
 * core's offset is only a mirror of it.
 */
#include "engine/net/TimeSync.h"

#include "engine/system/Clock.h"
#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>

namespace QV {

namespace {

// Passes four long long values whatever the format uses, so formats may hold only %lld, at most
// four; surplus values are ignored and text past 159 characters is cut.
std::string Format(const char* format, long long a = 0, long long b = 0, long long c = 0, long long d = 0)
{
    char line[160];
    std::snprintf(line, sizeof line, format, a, b, c, d);
    return line;
}

} // namespace

// Forgets estimates and bounds but leaves m_offset alone. m_max at INT32_MAX means no upper bound,
// and m_min counts only while m_minSet is true.
void TimeSyncCore::Reset()
{
    for (int i = 0; i < 32; ++i) {
        m_correction[i] = 0.0f;
        m_confidence[i] = 1;
        m_lastPeerOffsetSet[i] = false;
    }
    m_smoothed = 0.0f;
    m_min = 0;
    m_max = INT32_MAX;
    m_minSet = false;
    m_reset = false;
    m_tweak = 0;
    m_replyDue = false;
    m_synced = false;
    m_windowStepped = false;
}

// A positive delta sets this clock back, a negative one sets it forward. The hook must pass the
// same delta to the engine's clock, or the next SetOffset from the lost time would undo the move.
void TimeSyncCore::Move(int32_t delta)
{
    m_offset += delta;
    if (offsetChanged) offsetChanged(delta);
}

// The host keeps one estimate per member index; a client measures only against the host and uses
// slot 0. Unsigned arithmetic lets the real clocks wrap. Example: received at 5000 with own offset
// 1000 is 4000, sent at 9000 with peer offset 5060 is 3940, so d is 60.
void TimeSyncCore::Sample(int index, TimeSyncPeer& peer, uint32_t receiveReal, uint32_t sendReal, uint16_t peerCorrection)
{
    const int i = m_host ? Clamp(index) : 0;
    m_replyDue = true;
    // Arrival on this layer clock less the sending on the sender's.
    const int32_t d = int32_t((uint32_t(peer.offset) + receiveReal) - uint32_t(m_offset) - sendReal);
    m_lastDelay = d;
    // After a large forced jump the old estimate describes another clock, so the first sample that
    // follows starts it afresh.
    if (m_reset) {
        m_correction[i] = 0.0f;
        m_tweak = 0;
        m_confidence[i] = 1;
        m_reset = false;
    }
    if (d > 0 && d < 2000) m_smoothed = 0.9f * m_smoothed + 0.1f * float(d);
    if (std::fabs(float(d) - m_correction[i]) > 50.0f) m_confidence[i] = std::max(1, m_confidence[i] - 2);
    // The estimate follows d in limited steps that shrink as confidence grows: up to 30 ms a
    // sample at confidence 1, 3 ms at 10, 0.3 ms at 100. One late packet therefore hardly moves a
    // settled estimate, while repeated misses of over 50 ms lower confidence and speed it up
    // again.
    const float step = 30.0f / float(std::max(1, m_confidence[i]));
    const float gap = float(d) - m_correction[i];
    m_correction[i] += std::clamp(gap, -step, step);

    if (m_host) {
        m_smoothed = std::max(0.0f, m_smoothed);
        if (!peer.stepped) {
            peer.stepped = true;
            peer.lastStep = receiveReal;
        } else if (int32_t(receiveReal - peer.lastStep) >= QV_TIMESYNC_STEP_MS) {
            peer.lastStep = receiveReal;
            --peer.minimum;
        }
        // A negative d means the message seems to arrive before it was sent, so the peer's clock
        // runs ahead. The bound is the offset at which d would be 0: peer offset 5000 and d -30
        // give 5030. An earlier minimum is never lowered here, and the first sample always sends
        // one.
        if (d < 0 || peer.offset < peer.minimum - 5 || !peer.minimumSet) {
            int32_t value = peer.offset - d;
            if (peer.minimumSet) value = std::max(value, peer.minimum);
            peer.minimum = value;
            peer.minimumSet = true;
            Print(Format("Send game start %lld (%lld)\n", value, d));
            if (sendAdjustment) sendAdjustment(i, value);
        }
        // A peer offset that jumped by 100 ms or more makes the estimate worthless, so confidence
        // restarts. A smaller change shifts d by the same amount, and the estimate is shifted with
        // it: from 5000 to 5010 adds 10.
        if (!m_lastPeerOffsetSet[i] || std::abs(peer.offset - m_lastPeerOffset[i]) > 99) {
            if (m_lastPeerOffsetSet[i]) m_confidence[i] = 0;
        } else if (peer.offset != m_lastPeerOffset[i]) {
            m_correction[i] += float(peer.offset - m_lastPeerOffset[i]);
        }
        m_lastPeerOffset[i] = peer.offset;
        m_lastPeerOffsetSet[i] = true;
        m_confidence[i] = std::min(100, m_confidence[i] + 1);
        return;
    }

    // A client: the window widens slowly, so the host's bounds are not kept for ever.
    if (!m_windowStepped) {
        m_windowStepped = true;
        m_windowStep = receiveReal;
    } else if (int32_t(receiveReal - m_windowStep) >= QV_TIMESYNC_STEP_MS) {
        m_windowStep = receiveReal;
        if (m_max < INT32_MAX) ++m_max;
        if (m_minSet) --m_min;
    }
    m_synced = true;
    // The offset at which this sample's delay would be 0; a larger one would make it negative, so
    // it caps m_max. With offset 1000 and d 60 the cap is 1060. If the cap falls below m_min, the
    // newer measurement wins and m_min drops to 500 under it.
    const int64_t bound = int64_t(m_offset) + d;
    if (bound < m_max) m_max = int32_t(std::max<int64_t>(bound, INT32_MIN));
    if (m_minSet && m_max < m_min) m_min = m_max - 500;
    if (d < 0) {
        // This clock is behind the host's: it jumps forward at once.
        const int32_t behind = -d;
        Print(Format("Local adjustment rec:%lld snd:%lld\n", receiveReal, sendReal));
        Move(-behind);
        // Moving the clock forward lengthens later delays by the same amount, so after a small
        // jump the estimates are carried along. After 20 ms or more they are left to converge
        // through new samples.
        if (behind < 20) {
            m_smoothed += float(behind);
            m_correction[i] += float(behind);
        }
        m_tweak = 0;
    }
    const float c = float(peerCorrection) * 65534.0f / 65535.0f;
    // 0 says the host has no positive estimate for this client yet, so the count towards a tweak
    // starts over.
    if (peerCorrection == 0) m_tweak = 0;
    m_tweak = std::min(100, m_tweak + 1);
    m_confidence[i] = std::min(100, m_confidence[i] + 1);
    if (m_tweak <= QV_TIMESYNC_TWEAK_SAMPLES) return;
    m_tweak = 0;
    // With equal paths both ways, half the difference of the two delays is the clock error, and
    // only half of that is applied. Own 80 and host's 40 give h 20 and a move of +10, after which
    // the delays are nearer 70 and 50. A move of 1 ms or less is dropped, and since m_tweak is
    // already 0, the next try waits for a full count.
    const float h = (m_correction[i] - c) / 2.0f;
    if (std::fabs(h) <= 2.0f) return;
    int32_t target = m_offset + int32_t(h / 2.0f);
    if (m_minSet) target = std::max(target, m_min);
    target = std::min(target, m_max);
    const int32_t move = target - m_offset;
    if (std::abs(move) <= 1) return;
    m_smoothed -= float(move);
    m_correction[i] -= float(move);
    Print("Time Tweak\n");
    Move(move);
}

// Returns true when the offset is new and the caller must confirm it. An offset at or below the
// minimum pulls the minimum to 5 under it, so the offset alone does not trigger the bound test in
// Sample: minimum 5000 and offset 4990 give 4985.
bool TimeSyncCore::GameStart(TimeSyncPeer& peer, int32_t offset)
{
    // Every new offset is taken and confirmed: a client's later change reaches the host this
    // way even when nothing relays its own announcement.
    if (peer.offsetKnown && peer.offset == offset) return false;
    peer.offset = offset;
    peer.offsetKnown = true;
    Print(Format("Rec Game Start %lld\n", offset));
    if (!(offset > peer.minimum)) {
        peer.minimum = offset - 5;
        peer.minimumSet = true;
    }
    peer.replySent = true;
    return true;
}

// Applies the host's lower bound and returns the milliseconds moved, 0 when the offset already
// meets it. m_min only rises here, and m_max is pushed up to keep the window open. One call moves
// by at most QV_TIMESYNC_MAX_ADJUSTMENT_MS, so a larger demand needs further messages.
int32_t TimeSyncCore::Adjustment(int32_t minimum)
{
    Print(Format("Rec Time Adjustment min=%lld,max=%lld,gs=%lld, ngs=%lld\n", m_min, m_max, m_offset, minimum));
    if (!m_minSet) {
        m_min = minimum;
        m_minSet = true;
    } else if (minimum > m_min) {
        m_min = minimum;
    }
    if (m_max < m_min) m_max = m_min + 500;
    if (minimum <= m_offset) return 0;
    const int32_t jump = std::min(minimum - m_offset, QV_TIMESYNC_MAX_ADJUSTMENT_MS);
    Move(jump);
    if (jump > QV_TIMESYNC_RESET_JUMP_MS) {
        if (resetDynamics) resetDynamics();
        m_smoothed = 0.0f;
        m_correction[0] = 0.0f;
        m_reset = true;
    }
    Print(Format("%lld:Time Adjustment min=%lld,max=%lld,gs=%lld\n", jump, m_min, m_max, m_offset));
    return jump;
}

// The fraction is cut and a negative estimate becomes 0, which the receiving client reads as no
// estimate.
uint16_t TimeSyncCore::CorrectionFor(int index) const
{
    const float c = m_correction[Clamp(index)];
    return uint16_t(std::clamp(c, 0.0f, 65534.0f));
}

// A confirmation holds only for the offset it was given for; any change of offset makes the peer
// need the longer message again.
bool TimeSyncCore::NeedsGameStart(TimeSyncPeer& peer)
{
    if (peer.confirmedFor != m_offset) {
        peer.confirmed = false;
        peer.confirmedFor = m_offset;
    }
    return !peer.confirmed;
}

} // namespace QV

// ---- Over the layer --------------------------------------------------------------------------

namespace {

// Offsets from s_ts.first, in the same order as kRows. Inserting a class in one and not the other
// would send messages under the wrong class.
enum { kDynbase,
       kTimesync,
       kTimesyncGameStart,
       kGameStartReply,
       kTimeadjustment,
       kRemoteTimeadjustment,
       kControls,
       kPositionCheck,
       kDynfix,
       kGlobalObjectfix };

struct FixEntry {
    int member = -1;
    int object = -1;
};

// A peer record comes into being on first access by member id. lastHostSend is -1 before the first
// send, and replayMark is INT32_MAX while no mark is set.
struct Module {
    bool registered = false, enabled = false;
    uint16_t first = 0;
    QV::TimeSyncCore core{false};
    std::map<int, QV::TimeSyncPeer> peers; // by member id
    int64_t lastHostSend = -1;
    int nextMember = 0;
    int32_t replayMark = INT32_MAX;
    std::deque<FixEntry> fixes;
    void (*resetDynamics)() = nullptr;
    qvTimeSyncDropCounts drops;
};
Module s_ts;

bool SyncHost() { return DDIsHost(); }

int SendSync(qvDDMember* m)
{
    if (!m || (m->flags & QV_MEMBER_LOCAL)) return 0;
    QV::TimeSyncCore& core = s_ts.core;
    core.SetOffset(int32_t(qv_Time_LostMilliseconds()));
    QV::TimeSyncPeer& peer = s_ts.peers[m->id];
    const bool withStart = core.NeedsGameStart(peer);
    qvDDSendRequest r;
    r.classId = uint16_t(s_ts.first + (withStart ? kTimesyncGameStart : kTimesync));
    r.destination = QV_DEST_MEMBER;
    r.member = m;
    // The fields are written through r.message only after DDSend returned 0: the estimate at byte
    // 2 and, in the longer class, the offset at byte 4.
    if (const int code = DDSend(r)) return code;
    qv_PutU16(r.message + 2, core.CorrectionFor(SyncHost() ? m->id : 0));
    if (withStart) qv_PutU32(r.message + 4, uint32_t(core.Offset()));
    return 0;
}

void SendTo(qvDDMember* m, int c, int32_t value)
{
    qvDDSendRequest r;
    r.classId = uint16_t(s_ts.first + c);
    r.destination = QV_DEST_MEMBER;
    r.member = m;
    r.requestFlags = QV_SEND_LENGTH;
    r.length = 8;
    if (DDSend(r) == 0) qv_PutU32(r.message + 4, uint32_t(value));
}

bool Known(const qvDDMessageInfo& info)
{
    if (info.sender && !(info.sender->flags & QV_MEMBER_LOCAL)) return true;
    ++s_ts.drops.unknownSender;
    return false;
}

void Sample(const qvDDMessageInfo& info)
{
    QV::TimeSyncCore& core = s_ts.core;
    // The role is read anew for each sample because the host can change during a session.
    core.SetHost(SyncHost());
    core.SetOffset(int32_t(qv_Time_LostMilliseconds()));
    QV::TimeSyncPeer& peer = s_ts.peers[info.sender->id];
    core.Sample(info.sender->id, peer, info.receiveMs, info.senderClock, qv_GetU16(info.message + 2));
    if (!SyncHost() && core.Synchronised()) {
        if (qvDDMember* local = DDGetLocalMember()) local->flags |= QV_MEMBER_TIME_SYNCED;
    }
}

int OnTimesync(const qvDDMessageInfo& info)
{
    if (!Known(info) || info.length < 4) return 0;
    Sample(info);
    return 0;
}

int OnTimesyncGameStart(const qvDDMessageInfo& info)
{
    if (!Known(info) || info.length < 8) return 0;
    QV::TimeSyncPeer& peer = s_ts.peers[info.sender->id];
    const int32_t offset = int32_t(qv_GetU32(info.message + 4));
    // GameStart must run before Sample, which measures with the peer's offset; the old one would
    // give a false delay. The reply carries the low 16 bits: offset 70000 goes as 4464.
    if (s_ts.core.GameStart(peer, offset)) {
        qvDDSendRequest r;
        r.classId = uint16_t(s_ts.first + kGameStartReply);
        r.destination = QV_DEST_MEMBER;
        r.member = info.sender;
        if (DDSend(r) == 0) qv_PutU16(r.message + 2, uint16_t(offset));
    }
    Sample(info);
    return 0;
}

int OnGameStartReply(const qvDDMessageInfo& info)
{
    if (!Known(info) || info.length < 4) return 0;
    s_ts.core.SetOffset(int32_t(qv_Time_LostMilliseconds()));
    s_ts.core.GameStartReply(s_ts.peers[info.sender->id], qv_GetU16(info.message + 2));
    return 0;
}

int OnTimeadjustment(const qvDDMessageInfo& info)
{
    if (!Known(info) || info.length < 8) return 0;
    // Only the host bounds this clock, and by at most 2 s a message.
    const qvDDMember* host = DDGetHostMember();
    if (DDIsHost() || !host || info.sender != host) {
        ++s_ts.drops.adjustmentNotHost;
        return 0;
    }
    QV::TimeSyncCore& core = s_ts.core;
    core.SetHost(false);
    core.SetOffset(int32_t(qv_Time_LostMilliseconds()));
    const int32_t minimum = int32_t(qv_GetU32(info.message + 4));
    // Subtracted in 64 bits so that extreme values cannot overflow the comparison. This only
    // counts the event; Adjustment does the limiting.
    if (int64_t(minimum) - core.Offset() > QV_TIMESYNC_MAX_ADJUSTMENT_MS) ++s_ts.drops.adjustmentClamped;
    core.Adjustment(minimum);
    if (qvDDMember* local = DDGetLocalMember()) local->flags |= QV_MEMBER_MINIMUM_SET;
    return 0;
}

int OnRemoteTimeadjustment(const qvDDMessageInfo& info)
{
    if (!Known(info) || info.length < 8) return 0;
    QV::TimeSyncPeer& peer = s_ts.peers[info.sender->id];
    peer.offset = int32_t(qv_GetU32(info.message + 4));
    peer.offsetKnown = true;
    return 0;
}

// The dynamics classes: this system registers no dynamics objects, so a state that arrives has
// nothing to apply to; while the module is off they are not even read.
int OnDynamics(const qvDDMessageInfo& info)
{
    // Known is called for its drop count alone; its result changes nothing here.
    if (!s_ts.enabled) ++s_ts.drops.disabled;
    else Known(info);
    return 0;
}

struct Row {
    const char* name;
    uint16_t flags;
    uint16_t length;
    uint32_t priority;
    qvDDHandler handler;
};
const Row kRows[QV_TIMESYNC_CLASS_COUNT] = {
    {"qvNmDynbase", 0x10, 6, 80, OnDynamics},
    {"qvNmTimesync", 0x18 | DDCLASS_CLOCKED, 4, 100, OnTimesync},
    {"qvNmTimesyncWithGameStart", 0x18 | DDCLASS_CLOCKED, 8, 100, OnTimesyncGameStart},
    {"qvNmTimesyncGameStartReply", 0x18, 4, 0, OnGameStartReply},
    {"qvNmTimeadjustment", 0x10, 8, 0, OnTimeadjustment},
    {"qvNmRemoteTimeadjustment", 0x13, 8, 0, OnRemoteTimeadjustment},
    {"LBControlsMessage", 0x10, 4, 100, OnDynamics},
    {"LBPositionCheck", 0x10, 4, 0, OnDynamics},
    {"qvNmDynfix", 0x10, 6, 80, OnDynamics},
    {"qvNmGlobalObjectfix", 0x10, 0, 0, OnDynamics},
};

// Runs inside TimeSyncCore::Move, so the engine's lost time and the core's offset change together.
void OffsetChanged(int32_t delta)
{
    qv_Time_AddLostTime(delta);
    // The peers learn of it: the next sync to each carries the offset until confirmed.
    for (auto& [id, peer] : s_ts.peers) peer.confirmed = false;
}

} // namespace

int NetRegisterTimeSyncMessages()
{
    // Registered already while the layer still holds the classes (a shut-down clears them).
    if (s_ts.registered && std::string(DDGetClassName(s_ts.first)) == kRows[0].name) return 0;
    for (int i = 0; i < QV_TIMESYNC_CLASS_COUNT; ++i) {
        qvDDClassDesc d;
        d.name = kRows[i].name;
        d.flags = kRows[i].flags;
        d.length = kRows[i].length;
        d.priority = kRows[i].priority;
        d.handler = kRows[i].handler;
        if (DDRegisterMessageClass(d) != 0) return qv_Fail(QV_DD_ERR_CLASS);
        // Only the first id is kept; the others are found by adding the enum value, which relies
        // on the layer giving consecutive ids.
        if (i == 0) s_ts.first = d.id;
    }
    s_ts.registered = true;
    s_ts.enabled = true;
    // Replacing the core also drops its hooks, so they are assigned afterwards. The dynamics hook
    // looks up s_ts.resetDynamics when it runs, so that function may be set before or after
    // registration.
    s_ts.core = QV::TimeSyncCore(false);
    s_ts.core.offsetChanged = OffsetChanged;
    s_ts.core.sendAdjustment = [](int index, int32_t minimum) {
        if (qvDDMember* m = DDFindMember(index)) SendTo(m, kTimeadjustment, minimum);
    };
    s_ts.core.resetDynamics = [] {
        if (s_ts.resetDynamics) s_ts.resetDynamics();
    };
    s_ts.core.print = [](const std::string& line) { qv_Console_Printf("%s", line.c_str()); };
    return 0;
}

bool NetTimeSyncRegistered() { return s_ts.registered; }
uint16_t NetTimeSyncFirstClass() { return s_ts.first; }
void NetTimeSyncEnable(bool on) { s_ts.enabled = on; }
QV::TimeSyncCore& NetTimeSyncCore() { return s_ts.core; }
void NetTimeSyncSetDynamicsReset(void (*reset)()) { s_ts.resetDynamics = reset; }
qvTimeSyncDropCounts NetTimeSyncDropCounts() { return s_ts.drops; }

// A client answers only after a new sample, so the host's pace sets its own. The host sends to one
// member per interval: with three others, each is served every third send.
void NetTimeSyncSendPeriodic()
{
    if (!s_ts.registered || DDGetRunLevel() != 3) return;
    if (!DDIsHost()) {
        if (!s_ts.core.ReplyDue()) return;
        s_ts.core.ClearReplyDue();
        SendSync(DDGetHostMember());
        return;
    }
    const int64_t now = qv_EngineClock().totalMs;
    // If the clock has gone backwards the wait is skipped, or sending would stall until it caught
    // up.
    if (s_ts.lastHostSend >= 0 && now >= s_ts.lastHostSend && now - s_ts.lastHostSend < QV_TIMESYNC_HOST_SEND_MS) return;
    s_ts.lastHostSend = now;
    // Round robin over the members, the host's own record skipped.
    for (int tries = 0; tries < QV_DD_MAX_MEMBERS; ++tries) {
        const int id = s_ts.nextMember;
        s_ts.nextMember = (s_ts.nextMember + 1) % QV_DD_MAX_MEMBERS;
        qvDDMember* m = DDFindMember(id);
        if (!m || (m->flags & (QV_MEMBER_LOCAL | QV_MEMBER_REMOVED))) continue;
        SendSync(m);
        return;
    }
}

// Turns the time since the mark into 40 ms ticks and clears the mark, so a second call gives 0.
// Mark 1000 and now 1130 give 3 ticks; a mark in the future gives 0.
int NetDynGetMissedTicks()
{
    if (s_ts.replayMark == INT32_MAX) return 0;
    const int32_t now = qv_Time_SessionMilliseconds();
    const int ticks = std::clamp((now - s_ts.replayMark) / 40, 0, QV_DYN_MAX_MISSED_TICKS);
    s_ts.replayMark = INT32_MAX;
    return ticks;
}

// Keeps the earliest mark, so the replay covers every state marked since the last query.
void NetDynSetReplayMark(int32_t dynamicsTime) { s_ts.replayMark = std::min(s_ts.replayMark, dynamicsTime); }

bool NetDynSendDueStates()
{
    // No member has a state period while no dynamics objects are registered: nothing is due.
    return s_ts.registered && DDGetRunLevel() == 3;
}

void NetDynSendStateFixes()
{
    if (!s_ts.registered || !DDIsHost()) return;
    // Up to four fixes a step, oldest first; an entry names a recorded object, and with no
    // recorded objects every entry's object is gone, so entries are only retired.
    for (int served = 0; served < 4 && !s_ts.fixes.empty(); ++served) s_ts.fixes.pop_front();
}

// The ring holds at most QV_DYN_FIX_RING entries and loses its oldest when full; duplicates are
// kept.
void NetDynRecordBrokenState(int member, int object)
{
    if (!s_ts.registered) return;
    s_ts.fixes.push_back(FixEntry{member, object});
    if (s_ts.fixes.size() > size_t(QV_DYN_FIX_RING)) s_ts.fixes.pop_front();
}

int NetDynFixRingCount() { return int(s_ts.fixes.size()); }
