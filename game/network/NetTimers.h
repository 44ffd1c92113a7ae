// The network duel's timers, its gate key, the combat clash question and the two watchdogs.
// - Eleven timer slots: 0-5 the turn timers the configuration gives (main phase, interrupt,
//   declare attack, query, declare blocker, turn), 6 and 7 30 s, 8 and 9 empty, 10 15 s. A timer
//   runs from its start, expires once its duration and extra time have run (its elapsed time
//   then reads the duration) and stays expired until it is started again.
// - A client leaves a point of the turn only once the host's gate key (turn, step, resolution
//   counter) for that point has arrived; the host and a game outside the network always pass.
// - Nobody leaves a combat damage step until every human participant has finished it.
// - Watchdogs fire when armed for more than NET_WATCHDOG_SECONDS.
// Times are engine-clock seconds (scripted in tests). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace NET {

struct NetPlayerInfo;

constexpr int NET_TIMER_SLOTS = 11;
constexpr float NET_WATCHDOG_SECONDS = 10.0f;
enum : int {
    NET_TIMER_SLOT_MAIN = 0,
    NET_TIMER_SLOT_INTERRUPT = 1,
    NET_TIMER_SLOT_DECLARE_ATTACK = 2,
    NET_TIMER_SLOT_QUERY = 3,
    NET_TIMER_SLOT_DECLARE_BLOCKER = 4,
    NET_TIMER_SLOT_TURN = 5,
    NET_TIMER_SLOT_MULLIGAN = 6, // runs while the opening hands are decided
};

struct NetTimer {
    int32_t index = 0;
    bool paused = true;
    bool started = false; // Start ran it once; a timer never started has nothing to resume
    float duration = 0.0f, extraTime = 0.0f, elapsed = 0.0f;
    bool expired = false;
    float lastStamp = 0.0f;
};

class CNetTimers {
public:
    // The eleven slots with their durations (0-5 from NetTimerDuration), every timer paused.
    void CreateAll();
    void FreeAll();
    void Create(int index, float seconds);
    // Restarts the timer from nothing and runs it from `now`.
    void Start(int index, float now);
    // The turn timer runs on from `now` without being reset, once Start has run it: a turn timer
    // nobody started stays paused (a query's end resumes it, and one that ran from creation ran
    // out in every duel that asked a question and stayed out, so every later step finished on its
    // own).
    void ResumeTurn(float now);
    void Pause(int index);
    const NetTimer* Get(int index) const;
    // The declare-blocker timer's extra time.
    void AddExtra(float seconds);
    // Outside a network game: no. A missing timer: yes. Else whether it ran out.
    bool HasExpired(int index, bool networkGame) const;
    // Once a frame: every running timer advances to `now`.
    void Update(float now);

private:
    std::array<std::optional<NetTimer>, NET_TIMER_SLOTS> m_slots;
};
CNetTimers& NetTimers();

// The two strikes of the turn timer (a griefing guard): each time the turn timer of this
// machine's human participants runs out a strike is noted (turnStartMarkA the first,
// turnStartMarkB the second, which the status message carries); a turn timer paused before it ran
// out (a turn played in time) clears both. A participant of this machine with the second strike
// ends the game with NET_END_GRIEFING (11) unless an end state is pending or chosen.
void NetStrikeTurnTimer(NetPlayerInfo& player);
void NetClearTurnTimerStrikes(NetPlayerInfo& player);
// Once a frame in mode 6, after the timers' update: the turn timer's expiry and in-time pauses
// noted for this machine's humans; true when the strikes end the game.
bool NetWatchTurnTimer();
void NetResetTurnTimerWatch();

struct NetWatchdog {
    bool armed = false, fired = true;
    float stamp = 0.0f;
};
struct NetWatchdogs {
    NetWatchdog a, b;
    void Check(float now);
    void StartB(float now);
    void StopB(float now);
    // On a client the restart also clears the fired mark.
    void RestartB(float now, bool client);
};

// The host's gate key: where a client may pass to.
struct NetGateKey {
    int32_t turn = -1, step = -1, counter = -1;
};
bool NetCanPassGate(bool networkGame, bool host, bool mainDuel, const NetGateKey& key, int32_t turn, int32_t step,
                    int32_t counter);

// Every human participant has finished the combat damage step of the state (1 first strike,
// 2 normal); outside a network game or another step than combat damage, yes. The first one
// still waited for goes to `waiting`.
constexpr int32_t NET_COMBAT_DAMAGE_STEP = 7;
bool NetAllPlayersFinishedClashes(bool networkGame, int32_t step, int32_t combatState, const NetPlayerInfo** waiting);
// A participant's finish of a damage step: kind 1 first strike, 2 normal; others change nothing.
void NetSetFinishedCurrentCombat(NetPlayerInfo& player, int32_t kind, bool value);
void NetClearCombatStates();

} // namespace NET
