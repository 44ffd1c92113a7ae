// The opening hands' step of a network duel: decisions to the host, the host's order to every
// peer by the duel's random state.
#include "game/network/NetMulligans.h"

#include "engine/net/DataDist.h"
#include "game/network/NetActionList.h"
#include "game/network/NetMessages.h"
#include "game/network/NetPlayers.h"
#include "game/network/NetRequests.h"
#include "game/network/NetTimers.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Player.h"

#include <algorithm>

namespace NET {

namespace {

NetPlayerInfo* Record(const VOR::CPlayer& player) { return NetFindPlayerByKey(uint32_t(player.GetUniqueId())); }

int MemberOf(const NetPlayerInfo& p)
{
    const qvDDMember* m = NetGetPlayerHandle(p);
    return m ? m->id : -1;
}

int32_t IndexOf(const VOR::CDuel& duel, const VOR::CPlayer& player)
{
    const auto& players = duel.GetPlayers();
    const auto it = std::find(players.begin(), players.end(), &player);
    return it == players.end() ? -1 : int32_t(it - players.begin());
}

// The session id travels one higher, so id 0 is sent as 1 and id 3 as 4; 255 says that the seat
// has no session player.
uint8_t SessionByte(const NetPlayerInfo* p) { return p && p->ddPlayer ? uint8_t(p->ddPlayer->id + 1) : 255; }

} // namespace

// m_held is not cleared here: a decision that Take stored before the step began is still waiting
// for the first Run.
void CNetMulliganStep::Begin(VOR::CDuel& duel)
{
    m_active = true;
    m_over = false;
    m_duel = &duel;
    m_seats.assign(duel.GetPlayers().size(), Seat{});
    for (size_t i = 0; i < duel.GetPlayers().size(); ++i) {
        const VOR::CPlayer& player = *duel.GetPlayers()[i];
        const NetPlayerInfo* p = Record(player);
        const bool human = p && (p->kind == NET_LOCAL_HUMAN || p->kind == NET_REMOTE_HUMAN);
        m_seats[i].deciding = human && player.GetKind() != VOR::PLAYER_KIND_COMPUTER && !duel.IsComputerSeat(player);
    }
}

void CNetMulliganStep::End()
{
    if (m_active) NetTimers().Pause(NET_TIMER_SLOT_MULLIGAN);
    // m_over takes the old m_active, so this line must come before the flag is cleared. Ending a
    // step that is not active leaves m_over false, and Frame can then begin one.
    m_over = m_active;
    m_active = false;
    m_duel = nullptr;
    m_seats.clear();
    m_held.clear();
}

void CNetMulliganStep::Reset()
{
    // End also marks an active step as over, so m_over is cleared after it; otherwise Take and
    // Frame would turn the next match away.
    End();
    m_over = false;
    m_counts = NetMulliganCounts{};
}

// A client's seat whose decision is on its way still counts as deciding, so the step stays open
// until the host's answer has been applied.
bool CNetMulliganStep::Open() const
{
    return m_active && std::any_of(m_seats.begin(), m_seats.end(), [](const Seat& s) { return s.deciding; });
}

CNetMulliganStep::Seat* CNetMulliganStep::seatOf(const VOR::CDuel& duel, const VOR::CPlayer& player)
{
    const int32_t i = IndexOf(duel, player);
    return i >= 0 && size_t(i) < m_seats.size() ? &m_seats[size_t(i)] : nullptr;
}

const CNetMulliganStep::Seat* CNetMulliganStep::seatOf(const VOR::CPlayer& player) const
{
    if (!m_duel) return nullptr;
    const int32_t i = IndexOf(*m_duel, player);
    return i >= 0 && size_t(i) < m_seats.size() ? &m_seats[size_t(i)] : nullptr;
}

bool CNetMulliganStep::Deciding(const VOR::CPlayer& player) const
{
    const Seat* s = m_active ? seatOf(player) : nullptr;
    return s && s->deciding;
}

bool CNetMulliganStep::AwaitingHost(const VOR::CPlayer& player) const
{
    const Seat* s = m_active ? seatOf(player) : nullptr;
    return s && s->awaitingHost;
}

int32_t CNetMulliganStep::MulligansTaken(const VOR::CPlayer& player) const
{
    const Seat* s = seatOf(player);
    return s ? s->taken : 0;
}

// A client gets here only with the host's form, so clearing awaitingHost is what lets its seat
// decide again after a mulligan. A seat's first mulligan passes true to the player, its later ones
// false.
void CNetMulliganStep::apply(VOR::CDuel& duel, VOR::CPlayer& player, Seat& seat, bool mulligan)
{
    (void)duel;
    seat.awaitingHost = false;
    ++m_counts.applied;
    if (!mulligan) {
        seat.deciding = false;
        return;
    }
    const bool keepCount = seat.freeMulligan;
    seat.freeMulligan = false;
    ++seat.taken;
    // A hand of one card (or none) is kept: nothing is left to decide on.
    if (!player.Mulligan(keepCount)) seat.deciding = false;
}

// Must follow apply, with stateBefore read ahead of it: decided reports the seat after the
// decision, while the seed names the state a client has to be in before applying it.
void CNetMulliganStep::relay(const VOR::CDuel& duel, const VOR::CPlayer& player, bool mulligan, uint32_t stateBefore)
{
    const NetRequestLink& link = NetRequestLinkTable();
    if (!link.send) return;
    NetMulliganRecord r;
    r.playerIndex = uint8_t(IndexOf(duel, player));
    const Seat* seat = seatOf(player);
    // Also 1 after a mulligan that left nothing to decide on, so decided and decision can both be
    // 1.
    r.decided = seat && !seat->deciding ? 1 : 0;
    r.decision = mulligan ? 1 : 0;
    r.sessionPlayer = SessionByte(Record(player));
    r.seed = stateBefore;
    std::vector<uint8_t> m(NET_LEN_MULLIGAN_HOST, 0);
    NetWriteMulligan(m.data(), r, true);
    // The host's stamp counter goes on with every relayed decision.
    if (link.nextStamp) link.nextStamp();
    link.send(NET_MSG_MULLIGAN, -1, m);
}

// The host applies and relays in one go. A client only sends and sets awaitingHost, which blocks a
// second decision on the same hand; its duel changes when Run meets the host's form.
bool CNetMulliganStep::Decide(VOR::CDuel& duel, VOR::CPlayer& player, bool mulligan)
{
    if (!m_active || &duel != m_duel) return false;
    Seat* seat = seatOf(duel, player);
    const NetPlayerInfo* p = Record(player);
    if (!seat || !seat->deciding || seat->awaitingHost || !p || !IsLocalKind(p->kind)) return false;
    const NetRequestLink& link = NetRequestLinkTable();
    if (link.host) {
        const uint32_t before = duel.GetRandomState();
        apply(duel, player, *seat, mulligan);
        relay(duel, player, mulligan, before);
        return true;
    }
    if (!link.send) return false;
    NetMulliganRecord r;
    r.playerIndex = uint8_t(IndexOf(duel, player));
    r.decision = mulligan ? 1 : 0;
    r.sessionPlayer = SessionByte(p);
    std::vector<uint8_t> m(NET_LEN_MULLIGAN_CLIENT, 0);
    NetWriteMulligan(m.data(), r, false);
    link.send(NET_MSG_MULLIGAN, NET_TO_HOST, m);
    seat->awaitingHost = true;
    return true;
}

bool CNetMulliganStep::Take(const NetMulliganRecord& record, bool hostForm, int senderMember, uint32_t nowMs)
{
    // None once this duel's step is over.
    if (m_over) {
        ++m_counts.refused;
        return false;
    }
    if (m_held.size() >= NET_MULLIGAN_MAX_HELD) {
        ++m_counts.dropped;
        // Only a lost host decision asks for a resynchronisation: the host has already applied it,
        // whereas a client's decision has changed no duel yet. The flag stays set until Reset.
        m_counts.resyncWanted = m_counts.resyncWanted || hostForm;
        return false;
    }
    m_held.push_back(Held{record, hostForm, senderMember, nowMs});
    return true;
}

int CNetMulliganStep::Run(VOR::CDuel& duel, uint32_t nowMs)
{
    if (!m_active || &duel != m_duel) return 0;
    const bool host = NetRequestLinkTable().host;
    // A seat whose participant has gone keeps what it holds.
    for (size_t i = 0; i < m_seats.size(); ++i)
        if (m_seats[i].deciding && !Record(*duel.GetPlayers()[i])) m_seats[i].deciding = false;
    int applied = 0;
    // One record is settled per pass and the scan restarts, since erase invalidates the iterator
    // and a mulligan can move the random state to one that a skipped record waits for. With the
    // duel in state A and held seeds B, A, the first pass skips B and applies A; if that leads to
    // state B, the second pass applies the other. Each repeat has removed a record, so the loop
    // ends.
    for (bool progress = true; progress;) {
        progress = false;
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            const NetMulliganRecord& r = it->record;
            VOR::CPlayer* player = r.playerIndex < duel.GetPlayers().size() ? duel.GetPlayers()[r.playerIndex] : nullptr;
            Seat* seat = player ? seatOf(duel, *player) : nullptr;
            const NetPlayerInfo* p = player ? Record(*player) : nullptr;
            // The host takes clients' decisions, a client the host's.
            bool refuse = !seat || !seat->deciding || it->hostForm == host;
            // A client decides only for the seats its member plays, one decision at a time.
            if (!refuse && host) refuse = !p || IsLocalKind(p->kind) || MemberOf(*p) != it->senderMember;
            if (refuse) {
                ++m_counts.refused;
                m_held.erase(it);
                progress = true;
                break;
            }
            const bool mulligan = r.decision != 0;
            if (host) {
                const uint32_t before = duel.GetRandomState();
                apply(duel, *player, *seat, mulligan);
                relay(duel, *player, mulligan, before);
            } else {
                // The host's decisions in the host's order: the one made on this duel's state.
                if (r.seed != duel.GetRandomState()) continue;
                apply(duel, *player, *seat, mulligan);
            }
            ++applied;
            m_held.erase(it);
            progress = true;
            break;
        }
    }
    // A host decision that never finds its state: this duel is not the host's any more.
    for (auto it = m_held.begin(); it != m_held.end();) {
        // Only host forms on a client can still be held here, as the loop above settles everything
        // else. The unsigned difference survives a wrap of the millisecond clock: received at
        // 0xFFFFFFF0 and checked at 0x10 gives an age of 32.
        if (nowMs - it->receivedMs > NET_ACTION_MAX_AGE_MS) {
            ++m_counts.dropped;
            m_counts.resyncWanted = m_counts.resyncWanted || it->hostForm;
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    return applied;
}

// The role is written to the link table before Run reads it, on every call, so a change of host
// takes effect on the next run.
int NetRunMulligans(VOR::CDuel& duel, uint32_t nowMs)
{
    NetRequestLink& link = NetRequestLinkTable();
    link.host = DDIsHost();
    if (const qvDDMember* local = DDGetLocalMember()) link.localMember = local->id;
    return NetMulligans().Run(duel, nowMs);
}

bool CNetMulliganStep::Frame(VOR::CDuel& duel, uint32_t nowMs, const Decider& decide)
{
    // Ending the step of another duel sets m_over, so this call returns false below and the new
    // duel gets a step only after Reset.
    if (m_active && m_duel != &duel) End();
    if (!m_active) {
        if (m_over) return false;
        Begin(duel);
        // The mulligan timer runs from the step's first frame (the HUD shows it by the seats
        // still deciding).
        NetTimers().Start(NET_TIMER_SLOT_MULLIGAN, float(nowMs) / 1000.0f);
    }
    // Received decisions go first, so a client's seat whose mulligan has just come back can be
    // asked about its new hand in this same frame.
    Run(duel, nowMs);
    for (VOR::CPlayer* player : duel.GetPlayers()) {
        if (!player || !Deciding(*player) || AwaitingHost(*player)) continue;
        const NetPlayerInfo* p = Record(*player);
        if (!p || p->kind != NET_LOCAL_HUMAN || !decide) continue;
        const int decision = decide(*player, MulligansTaken(*player));
        // 1 is a mulligan and any other value from 0 up a keep; a negative one leaves the seat to
        // be asked again next frame.
        if (decision >= 0) Decide(duel, *player, decision == 1);
    }
    if (Open()) return true;
    End();
    return false;
}

bool NetMulliganFrame(VOR::CDuel& duel, uint32_t nowMs, const CNetMulliganStep::Decider& decide)
{
    NetRequestLink& link = NetRequestLinkTable();
    link.host = DDIsHost();
    if (const qvDDMember* local = DDGetLocalMember()) link.localMember = local->id;
    return NetMulligans().Frame(duel, nowMs, decide);
}

CNetMulliganStep::Decider NetPersonMulliganDecider(NetControlTriggered triggered, NetMulliganSound sound)
{
    return [triggered = std::move(triggered), sound = std::move(sound)](VOR::CPlayer& player, int32_t) -> int {
        const VOR::CDuel* duel = player.GetDuel();
        if (!duel || !triggered) return -1;
        // Counts the local humans ahead of this seat, including those that have already decided,
        // so the slot does not shift as they finish. With local, remote, local in the duel, the
        // third seat reads slot 1.
        int32_t slot = 0;
        for (const VOR::CPlayer* other : duel->GetPlayers()) {
            if (other == &player) break;
            const NetPlayerInfo* p = other ? Record(*other) : nullptr;
            if (p && p->kind == NET_LOCAL_HUMAN) ++slot;
        }
        int decision = -1;
        if (triggered(NET_CONTROL_KEEP, slot) || triggered(NET_CONTROL_FLOW_KEEP, slot)) {
            decision = 0;
        } else if ((triggered(NET_CONTROL_MULLIGAN, slot) || triggered(NET_CONTROL_FLOW_MULLIGAN, slot)) && player.GetHand().size() >= 2) {
            decision = 1;
        }
        if (decision >= 0 && sound) sound(decision == 0 ? NET_SOUND_KEEP : NET_SOUND_MULLIGAN);
        return decision;
    };
}

// One step for the whole process, built on first use, so its state carries over between matches
// until Reset.
CNetMulliganStep& NetMulligans()
{
    static CNetMulliganStep step;
    return step;
}

} // namespace NET
