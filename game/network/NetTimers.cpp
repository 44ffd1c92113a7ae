// The network duel's timers, gate key, combat clashes and watchdogs.
#include "game/network/NetTimers.h"

#include "game/network/NetGame.h"
#include "game/network/NetPlayers.h"

namespace NET {

namespace {

CNetTimers s_timers;

bool Human(const NetPlayerInfo& p) { return p.kind == NET_LOCAL_HUMAN || p.kind == NET_REMOTE_HUMAN; }

} // namespace

CNetTimers& NetTimers() { return s_timers; }

// Fills the slots in two passes: the configured durations first, then the fixed ones, so a fixed
// slot keeps its own value whatever the loop wrote there. Slots that neither pass creates stay
// empty, and HasExpired counts an empty slot as run out in a network game.
void CNetTimers::CreateAll()
{
    FreeAll();
    for (int i = 0; i < NET_TIMER_COUNT; ++i) Create(i, NetTimerSlotDuration(i));
    Create(6, 30.0f);
    Create(7, 30.0f);
    Create(10, 15.0f);
}

void CNetTimers::FreeAll()
{
    for (auto& s : m_slots) s.reset();
}

void CNetTimers::Create(int index, float seconds)
{
    if (index < 0 || index >= NET_TIMER_SLOTS) return;
    NetTimer t;
    t.index = index;
    t.duration = seconds;
    m_slots[size_t(index)] = t;
}

void CNetTimers::Start(int index, float now)
{
    if (index < 0 || index >= NET_TIMER_SLOTS || !m_slots[size_t(index)]) return;
    NetTimer& t = *m_slots[size_t(index)];
    // Extra time goes back to zero here, so AddExtra has to come after Start to count for the
    // current run.
    t.elapsed = 0.0f;
    t.expired = false;
    t.extraTime = 0.0f;
    t.lastStamp = now;
    t.paused = false;
    t.started = true;
}

void CNetTimers::ResumeTurn(float now)
{
    if (!m_slots[NET_TIMER_SLOT_TURN] || !m_slots[NET_TIMER_SLOT_TURN]->started) return;
    NetTimer& t = *m_slots[NET_TIMER_SLOT_TURN];
    // Moving the stamp leaves the paused span out of the count. For a timer paused at 40 s and
    // resumed at 55 s, the next Update would otherwise add those 15 s. An expired timer stays
    // expired here, since only Start clears that mark.
    t.lastStamp = now;
    t.paused = false;
}

void CNetTimers::Pause(int index)
{
    if (index >= 0 && index < NET_TIMER_SLOTS && m_slots[size_t(index)]) m_slots[size_t(index)]->paused = true;
}

const NetTimer* CNetTimers::Get(int index) const
{
    if (index < 0 || index >= NET_TIMER_SLOTS || !m_slots[size_t(index)]) return nullptr;
    return &*m_slots[size_t(index)];
}

void CNetTimers::AddExtra(float seconds)
{
    // Replaces the extra time instead of adding to it: two calls with 5 give 5 s, not 10.
    if (m_slots[NET_TIMER_SLOT_DECLARE_BLOCKER]) m_slots[NET_TIMER_SLOT_DECLARE_BLOCKER]->extraTime = seconds;
}

bool CNetTimers::HasExpired(int index, bool networkGame) const
{
    if (!networkGame) return false;
    const NetTimer* t = Get(index);
    return !t || t->expired;
}

void CNetTimers::Update(float now)
{
    for (auto& s : m_slots) {
        if (!s || s->paused || s->expired) continue;
        s->elapsed += now - s->lastStamp;
        s->lastStamp = now;
        // With a duration of 30 and 5 s extra the timer expires once 35 s have run, and its
        // elapsed time is then set back to 30.
        if (s->duration + s->extraTime <= s->elapsed) {
            s->expired = true;
            s->elapsed = s->duration;
        }
    }
}

void NetWatchdogs::Check(float now)
{
    // Exactly NET_WATCHDOG_SECONDS is not enough, the span has to be exceeded. The fired mark
    // outlasts StartB and StopB; RestartB clears it on a client.
    for (NetWatchdog* w : {&a, &b})
        if (w->armed && !w->fired && now - w->stamp > NET_WATCHDOG_SECONDS) w->fired = true;
}

void NetWatchdogs::StartB(float now)
{
    b.stamp = now;
    b.armed = true;
}

void NetWatchdogs::StopB(float now)
{
    b.stamp = now;
    b.armed = false;
}

void NetWatchdogs::RestartB(float now, bool client)
{
    StartB(now);
    if (client) b.fired = false;
}

bool NetCanPassGate(bool networkGame, bool host, bool mainDuel, const NetGateKey& key, int32_t turn, int32_t step,
                    int32_t counter)
{
    if (!networkGame || host) return true;
    if (!mainDuel) return false;
    // All three parts must be equal, so a key with counter 2 does not let a client through once
    // its own counter is 3, even in the same turn and step.
    return key.turn == turn && key.step == step && key.counter == counter;
}

bool NetAllPlayersFinishedClashes(bool networkGame, int32_t step, int32_t combatState, const NetPlayerInfo** waiting)
{
    if (!networkGame || step != NET_COMBAT_DAMAGE_STEP) return true;
    bool all = true;
    for (const NetPlayerInfo* p : NetPlayerList()) {
        if (!Human(*p) || !p->state) continue;
        // In a combat state other than 1 or 2 nobody counts as finished, so one human with a state
        // is enough to make the answer no.
        const bool finished = combatState == 1   ? p->state->finishedFirstStrike != 0
                              : combatState == 2 ? p->state->finishedNormalStrike != 0
                                                 : false;
        if (finished) continue;
        // Written for the first unfinished participant only and left untouched when all have
        // finished, so the caller sets it beforehand.
        if (waiting && all) *waiting = p;
        all = false;
    }
    return all;
}

void NetSetFinishedCurrentCombat(NetPlayerInfo& player, int32_t kind, bool value)
{
    if (!player.state) return;
    if (kind == 1) player.state->finishedFirstStrike = value ? 1 : 0;
    if (kind == 2) player.state->finishedNormalStrike = value ? 1 : 0;
}

void NetStrikeTurnTimer(NetPlayerInfo& player)
{
    if (!player.state) return;
    NetPlayerState& s = *player.state;
    // The first strike sets A and the next one B; further strikes change nothing until both are
    // cleared.
    if (!s.turnStartMarkA) s.turnStartMarkA = 1;
    else s.turnStartMarkB = 1;
}

void NetClearTurnTimerStrikes(NetPlayerInfo& player)
{
    if (!player.state) return;
    player.state->turnStartMarkA = player.state->turnStartMarkB = 0;
}

namespace {
// The turn timer as the previous NetWatchTurnTimer call saw it. Comparing it with the present
// state turns lasting conditions into single events.
struct TurnWatch {
    bool expired = false, running = false;
} g_turnWatch;
} // namespace

void NetResetTurnTimerWatch() { g_turnWatch = TurnWatch{}; }

bool NetWatchTurnTimer()
{
    const NetTimer* t = NetTimers().Get(NET_TIMER_SLOT_TURN);
    if (t) {
        const bool expiredNow = t->expired, runningNow = !t->paused && !t->expired;
        const bool ranOut = expiredNow && !g_turnWatch.expired;
        // Running before, now stopped without having expired: the turn was ended in time. A timer
        // that runs out also stops running, which is why expiry is excluded.
        const bool inTime = g_turnWatch.running && !runningNow && !expiredNow;
        for (NetPlayerInfo* p : NetLocalPlayerList()) {
            if (p->kind != NET_LOCAL_HUMAN) continue;
            if (ranOut) NetStrikeTurnTimer(*p);
            if (inTime) NetClearTurnTimerStrikes(*p);
        }
        // Stored after the loop, so that all local humans are judged by the same change and an
        // expiry strikes them once, not in each frame it lasts.
        g_turnWatch.expired = expiredNow;
        g_turnWatch.running = runningNow;
    }
    for (const NetPlayerInfo* p : NetLocalPlayerList()) {
        if (!p->state || !p->state->turnStartMarkB) continue;
        const bool was = NetPendingEndState() == NET_END_GRIEFING;
        NetEndGameFromNetwork(NET_END_GRIEFING);
        // True only if griefing is the pending end state, whether it was before the call or became
        // so through it; another end state gives false.
        return was || NetPendingEndState() == NET_END_GRIEFING;
    }
    return false;
}

void NetClearCombatStates()
{
    for (NetPlayerInfo* p : NetPlayerList()) {
        if (!p->state) continue;
        NetPlayerState& s = *p->state;
        s.finishedFirstStrike = s.finishedNormalStrike = 0;
        s.combatSendTimeFirst = s.combatSendTimeNormal = -1.0f;
        s.combatSequenceFirst = s.combatSequenceNormal = -1;
        s.combatNoticeSent = 0;
    }
}

} // namespace NET
