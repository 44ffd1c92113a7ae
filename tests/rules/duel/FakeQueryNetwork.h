// Stand-ins for the network layers that query tests give a duel: a headless network that says a
// game is running, and a query network whose timers, pending actions and gate the test sets and
// whose calls it counts.
#pragma once

#include "rules/duel/DuelServices.h"
#include "rules/duel/Query.h"

#include <cstdint>

namespace duel_test {

class RunningNetwork : public VOR::CHeadlessNetwork {
public:
    int32_t RunLevel() const override { return RUN_LEVEL_IN_GAME; }
};

class FakeQueryNetwork : public VOR::IQueryNetwork {
public:
    bool IsConnected() const override { return true; }
    bool HasTimers() const override { return timers; }
    int32_t PendingActionCount() const override { return actions; }
    void RestartQueryTimer(float now) override
    {
        started = now;
        ++restarts;
    }
    bool HasQueryTimerExpired(float now) const override { return now - started >= duration; }
    void PauseTurnTimer() override { ++pauses; }
    void ResumeTurnTimer(float) override { ++resumes; }
    bool HasParticipant(const VOR::CPlayer&) const override { return participants; }
    int32_t ParticipantStage(const VOR::CPlayer&) const override { return 0; }
    uint32_t ParticipantFlags(const VOR::CPlayer&) const override { return participantFlags; }
    void CountRemoteQuery(const VOR::CQueryBase&, const VOR::CPlayer&) override { ++counted; }
    bool PassesQueryGate(const VOR::CQueryBase&) override
    {
        ++asked;
        return open;
    }

    bool timers = true;
    bool open = true;          // the query gate
    bool participants = false; // every player has a network record with these flags
    uint32_t participantFlags = 0;
    float started = 0.0f, duration = 30.0f;
    int32_t actions = 0, restarts = 0, pauses = 0, resumes = 0, counted = 0, asked = 0;
};

} // namespace duel_test
