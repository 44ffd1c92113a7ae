// ActionRunState: where a run of an ability's action lists stands, so that a run stopped by a
// query resumes on a later update after the action that opened it. The decision, the stack entry
// or the cost plan that drives the run keeps it; a fresh state (all zero) starts the run.
//
// What a caller must know:
// - The condition flag decides the conditional actions: while it is clear "IF" actions run and
//   "ELSE" actions are skipped; a set flag turns that round. Card scripts set it through the
//   duel's SetActionCondition while the run goes on.
#pragma once

#include <cstdint>

namespace VOR {

enum ActionRunPhase : int32_t {
    ACTION_RUN_PLAY_TIME = 0,
    ACTION_RUN_RESOLUTION_TIME = 1,
    ACTION_RUN_CONTINUOUS = 2,
};

enum ActionRunStep : int32_t {
    ACTION_STATE_PLAY_TIME_NEW = 0,
    ACTION_STATE_PLAY_TIME_RUNNING = 1,
    ACTION_STATE_RESOLUTION_NEW = 2,
    ACTION_STATE_RESOLUTION_RUNNING = 3,
    ACTION_STATE_CONTINUOUS_NEW = 4,
    ACTION_STATE_CONTINUOUS_RUNNING = 5,
    ACTION_STATE_FINISHED = 6,
};

struct ActionRunState {
    int32_t state = ACTION_STATE_PLAY_TIME_NEW;
    int32_t index = 0;
    int32_t repetitions = 0;
    bool conditionFlag = false;
};

} // namespace VOR
