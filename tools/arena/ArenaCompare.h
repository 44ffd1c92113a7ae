// Two difficulty rows asked on the same positions. A game of the tournament is played as its
// seats' policies play it (the base game); then, for each decision the compared team's search
// carried out there, the game is played again to that decision with the other row taking it.
// Where the other row decides otherwise, the game goes on from its choice with the team back at
// its own row, so each differing decision is judged by how the game ends after it against how
// the base game ended.
//
// What a caller must know:
// - The games are the arena's (single-threaded, the same seeds play the same); a replay whose
//   decisions before the compared one do not read as the base game's is counted as diverged
//   and judged no further.
// - The row is changed right after the decision before the compared one, so the game's first
//   decision (nothing before it) is not asked.
// - The cost is a game's worth for each differing decision and about half a game for each other
//   one: a few games of a tournament, not hundreds.
#pragma once

#include "tools/arena/ArenaGame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace arena {

struct ComparedDecision {
    DecisionNote own;   // the team's row's decision (the base game's)
    DecisionNote other; // the other row's on the same position
    bool differs = false;
    bool diverged = false;    // the replay did not reach the position
    int32_t ownWinner = -1;   // the base game's winning team
    int32_t otherWinner = -1; // the winner of the game played on from the other row's decision
};

struct Comparison {
    int32_t team = -1;
    int32_t ownRow = 0;
    int32_t otherRow = 0;
    int32_t baseWinner = -1;
    std::vector<ComparedDecision> decisions;
    // Of the differing decisions: the game went better after the other row's choice (won where
    // the base game was lost), worse, or ended alike.
    int32_t otherBetter = 0;
    int32_t otherWorse = 0;
    int32_t alike = 0;
    int32_t differing = 0;
    int32_t diverged = 0;
    std::string error;
};

// Compares the team's row with otherRow over the game's decisions of that team. The team must
// be a searching one.
Comparison CompareRows(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig, int32_t team,
                       int32_t otherRow);

} // namespace arena
