// AI::CSearchLevel: one level of a worker's search, the decisions one player may take at one
// moment of the worker's duel copy, with the position the level was opened at and the best score
// backed up into it.
//
// What a caller must know:
// - A level lives inside its search context's fixed stack and is reused; opening it clears it.
#pragma once

#include "ai/CandidateDecisions.h"

#include <array>
#include <cstdint>
#include <vector>

namespace VOR {
class CDuel;
class CObject;
} // namespace VOR

namespace AI {

class CSearchContext;

struct CSearchLevel {
    static constexpr int32_t PLAYER_SLOTS = 4;

    CSearchContext* owner = nullptr;
    CLevelContent content;
    int32_t depth = 0;
    VOR::CDuel* duel = nullptr;
    // The copy's undo record count when the level was opened: rolling back to it restores the
    // level's position.
    int32_t undoPosition = 0;
    bool scoreSet = false;
    float score = 0.0f;
    int32_t stackSizeAtOpen = 0;
    int32_t stepAtOpen = 0;
    int32_t turnAtOpen = 0;
    // Objects the copy's rules changed while this level's notes were on.
    std::vector<VOR::CObject*> changedObjects;
    // Per player number: 0 untouched, 1 life changed, 2 out of the game.
    std::array<int32_t, PLAYER_SLOTS> affectedPlayers = {};
    // The parent decision's list index + 1 (0 at the root).
    int32_t inheritedIndex = 0;
};

} // namespace AI
