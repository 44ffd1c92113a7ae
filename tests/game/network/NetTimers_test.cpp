// The network duel's timers, gate key, combat clashes and watchdogs on a scripted clock.
#include "game/network/NetTimers.h"

#include "game/network/NetGame.h"

#include "game/network/NetPlayers.h"

#include <gtest/gtest.h>

namespace {

using namespace NET;

TEST(NetTimers, ATimerExpiresOnceItsDurationAndExtraTimeHaveRun)
{
    CNetTimers timers;
    timers.CreateAll();
    timers.Create(NET_TIMER_SLOT_DECLARE_BLOCKER, 20.0f);
    timers.Start(NET_TIMER_SLOT_DECLARE_BLOCKER, 100.0f);
    timers.AddExtra(5.0f);
    // Frames of a second: still running at 24 s, out at 25 s with elapsed at the duration.
    for (int s = 1; s <= 24; ++s) timers.Update(100.0f + float(s));
    EXPECT_FALSE(timers.HasExpired(NET_TIMER_SLOT_DECLARE_BLOCKER, true));
    EXPECT_FLOAT_EQ(timers.Get(NET_TIMER_SLOT_DECLARE_BLOCKER)->elapsed, 24.0f);
    timers.Update(125.0f);
    EXPECT_TRUE(timers.HasExpired(NET_TIMER_SLOT_DECLARE_BLOCKER, true));
    EXPECT_FLOAT_EQ(timers.Get(NET_TIMER_SLOT_DECLARE_BLOCKER)->elapsed, 20.0f);
    timers.Update(200.0f);
    EXPECT_FLOAT_EQ(timers.Get(NET_TIMER_SLOT_DECLARE_BLOCKER)->elapsed, 20.0f) << "an expired timer stays so";
    // A restart clears it and its extra time.
    timers.Start(NET_TIMER_SLOT_DECLARE_BLOCKER, 200.0f);
    timers.Update(221.0f);
    EXPECT_TRUE(timers.HasExpired(NET_TIMER_SLOT_DECLARE_BLOCKER, true));

    // A paused timer does not run; the turn timer resumes without a reset.
    timers.Create(NET_TIMER_SLOT_TURN, 10.0f);
    timers.Start(NET_TIMER_SLOT_TURN, 0.0f);
    timers.Update(4.0f);
    timers.Pause(NET_TIMER_SLOT_TURN);
    timers.Update(50.0f);
    EXPECT_FLOAT_EQ(timers.Get(NET_TIMER_SLOT_TURN)->elapsed, 4.0f);
    timers.ResumeTurn(50.0f);
    timers.Update(55.0f);
    EXPECT_FLOAT_EQ(timers.Get(NET_TIMER_SLOT_TURN)->elapsed, 9.0f);
    EXPECT_FALSE(timers.HasExpired(NET_TIMER_SLOT_TURN, true));
}

// A query's end resumes the turn timer. One nobody started stays paused whatever the queries do:
// resumed from creation it ran out during the first questioned turn and stayed out, and from
// then on every computer seat's main phase finished on the timer, a client's without telling its
// host (the duel stopped in the client's seat's main phase).
TEST(NetTimers, ATurnTimerNobodyStartedIsNotResumedByAQuery)
{
    CNetTimers timers;
    timers.CreateAll();
    timers.Create(NET_TIMER_SLOT_TURN, 10.0f);
    for (float t : {1.0f, 30.0f, 200.0f}) {
        timers.Pause(NET_TIMER_SLOT_TURN);
        timers.ResumeTurn(t);
        timers.Update(t + 25.0f);
    }
    EXPECT_TRUE(timers.Get(NET_TIMER_SLOT_TURN)->paused);
    EXPECT_FLOAT_EQ(timers.Get(NET_TIMER_SLOT_TURN)->elapsed, 0.0f);
    EXPECT_FALSE(timers.HasExpired(NET_TIMER_SLOT_TURN, true));
    // Started once, it resumes as before; created afresh, it waits for a start again.
    timers.Start(NET_TIMER_SLOT_TURN, 300.0f);
    timers.Pause(NET_TIMER_SLOT_TURN);
    timers.ResumeTurn(400.0f);
    timers.Update(411.0f);
    EXPECT_TRUE(timers.HasExpired(NET_TIMER_SLOT_TURN, true));
    timers.CreateAll();
    timers.ResumeTurn(500.0f);
    timers.Update(600.0f);
    EXPECT_FALSE(timers.HasExpired(NET_TIMER_SLOT_TURN, true));
}

TEST(NetTimers, TheSlotsAndWhatTheyAnswerInAndOutOfANetworkGame)
{
    CNetTimers timers;
    timers.CreateAll();
    struct Row {
        int slot;
        bool exists;
        float duration;
    } rows[] = {{6, true, 30.0f}, {7, true, 30.0f}, {8, false, 0.0f}, {9, false, 0.0f}, {10, true, 15.0f}, {11, false, 0.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        EXPECT_EQ(timers.Get(r.slot) != nullptr, r.exists);
        if (r.exists) {
            EXPECT_FLOAT_EQ(timers.Get(r.slot)->duration, r.duration);
        }
        // A missing slot reads expired in a network game; nothing expires outside one.
        EXPECT_EQ(timers.HasExpired(r.slot, true), !r.exists);
        EXPECT_FALSE(timers.HasExpired(r.slot, false));
    }
    timers.FreeAll();
    EXPECT_EQ(timers.Get(0), nullptr);
}

TEST(NetTimers, WatchdogsFireAfterTenSecondsArmed)
{
    NetWatchdogs w;
    EXPECT_TRUE(w.a.fired) << "both start fired";
    w.RestartB(0.0f, true);
    EXPECT_FALSE(w.b.fired);
    w.Check(10.0f);
    EXPECT_FALSE(w.b.fired);
    w.Check(10.5f);
    EXPECT_TRUE(w.b.fired);
    // Stopped, it never fires; the host's restart keeps the fired mark.
    w.RestartB(20.0f, true);
    w.StopB(21.0f);
    w.Check(60.0f);
    EXPECT_FALSE(w.b.fired);
    w.RestartB(60.0f, false);
    EXPECT_FALSE(w.b.fired);
    w.b.fired = true;
    w.RestartB(61.0f, false);
    EXPECT_TRUE(w.b.fired);
}

TEST(NetTimers, AClientPassesAGateOnlyWithItsKey)
{
    const NetGateKey key{3, 3, 1};
    struct Row {
        const char* name;
        bool network, host, mainDuel;
        int32_t turn, step, counter;
        bool passes;
    } rows[] = {
        {"outside a network game", false, false, false, 9, 9, 9, true},
        {"the host", true, true, true, 9, 9, 9, true},
        {"a client without its duel", true, false, false, 3, 3, 1, false},
        {"the key's own point", true, false, true, 3, 3, 1, true},
        {"a step further", true, false, true, 3, 4, 1, false},
        {"another resolution", true, false, true, 3, 3, 2, false},
        {"another turn", true, false, true, 4, 3, 1, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NetCanPassGate(r.network, r.host, r.mainDuel, key, r.turn, r.step, r.counter), r.passes) << r.name;
    EXPECT_FALSE(NetCanPassGate(true, false, true, NetGateKey{}, 0, 0, 0)) << "no key yet";
}

TEST(NetTimers, AClashNamesTheHumanStillInTheDamageStep)
{
    NetClearPlayers();
    NetPlayerInfo* me = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    NetPlayerInfo* ilse = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_HUMAN, nullptr, 0, 1);
    NetPlayerInfo* ai = NetPlayerInfo::Init(NET_REMOTE_INDEX, NET_REMOTE_AI, nullptr, 0, 2);
    NetClearCombatStates();
    NetSetFinishedCurrentCombat(*me, 1, true);
    const NetPlayerInfo* waiting = nullptr;
    EXPECT_FALSE(NetAllPlayersFinishedClashes(true, NET_COMBAT_DAMAGE_STEP, 1, &waiting));
    EXPECT_EQ(waiting, ilse);
    NetSetFinishedCurrentCombat(*ilse, 1, true);
    waiting = nullptr;
    EXPECT_TRUE(NetAllPlayersFinishedClashes(true, NET_COMBAT_DAMAGE_STEP, 1, &waiting)) << "computers are not waited for";
    EXPECT_EQ(waiting, nullptr);
    EXPECT_FALSE(NetAllPlayersFinishedClashes(true, NET_COMBAT_DAMAGE_STEP, 2, nullptr)) << "normal damage not yet";
    EXPECT_FALSE(NetAllPlayersFinishedClashes(true, NET_COMBAT_DAMAGE_STEP, 5, nullptr)) << "an unknown state";
    EXPECT_TRUE(NetAllPlayersFinishedClashes(true, 6, 2, nullptr)) << "another step";
    EXPECT_TRUE(NetAllPlayersFinishedClashes(false, NET_COMBAT_DAMAGE_STEP, 2, nullptr));
    NetSetFinishedCurrentCombat(*me, 3, false);
    EXPECT_EQ(me->state->finishedFirstStrike, 1) << "other kinds change nothing";
    me->state->combatSequenceFirst = 4;
    NetClearCombatStates();
    EXPECT_EQ(me->state->finishedFirstStrike, 0);
    EXPECT_EQ(me->state->combatSequenceFirst, -1);
    EXPECT_FLOAT_EQ(me->state->combatSendTimeNormal, -1.0f);
    (void)ai;
    NetClearPlayers();
}

// The turn timer running out twice without a turn played in time between ends the game with
// the griefing state; one played in time clears the strikes.
TEST(NetTimers, TwoTurnTimerStrikesEndTheGame)
{
    NetClearPlayers();
    NetSetPendingEndState(0);
    NetResetTurnTimerWatch();
    NetPlayerInfo* me = NetPlayerInfo::Init(0, NET_LOCAL_HUMAN, nullptr, 0, 0);
    CNetTimers& timers = NetTimers();
    timers.FreeAll();
    timers.Create(NET_TIMER_SLOT_TURN, 10.0f);
    const auto turn = [&](float start, float end) {
        timers.Start(NET_TIMER_SLOT_TURN, start);
        for (float t = start; t <= end; t += 1.0f) {
            timers.Update(t);
            NetWatchTurnTimer();
        }
        timers.Pause(NET_TIMER_SLOT_TURN);
        return NetWatchTurnTimer();
    };
    EXPECT_FALSE(turn(0.0f, 12.0f)) << "the first strike";
    EXPECT_EQ(me->state->turnStartMarkA, 1);
    EXPECT_EQ(me->state->turnStartMarkB, 0);
    EXPECT_FALSE(turn(20.0f, 25.0f)) << "a turn in time";
    EXPECT_EQ(me->state->turnStartMarkA, 0) << "the strikes go";
    EXPECT_FALSE(turn(40.0f, 55.0f));
    EXPECT_EQ(NetPendingEndState(), 0);
    EXPECT_TRUE(turn(60.0f, 75.0f)) << "the second strike";
    EXPECT_EQ(me->state->turnStartMarkB, 1) << "as the status message carries it";
    EXPECT_EQ(NetPendingEndState(), NET_END_GRIEFING);
    NetSetPendingEndState(0);
    timers.FreeAll();
    NetResetTurnTimerWatch();
    NetClearPlayers();
}

} // namespace
