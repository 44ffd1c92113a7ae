// What the duel's HUD scripts leave with the application for the game to read: the attack-all
// dialogue's choice (the person's seat reads no input while it is open), the end-game controls
// hidden, and where each seat's panel was drawn (the seat boxes wait for it). The script object
// "HUD" writes it. One for the program; main thread only.
#pragma once

#include <cstdint>

struct HudShellState {
    bool attackAllDialogue = false;
    bool endGameControlsHidden = false;
    float hudX[4] = {}, hudY[4] = {};
    bool hudPositionsReported = false;
    // A player's (0-3) or a team's (4-7) life total when its turn was first asked about, for the
    // life it lost this turn.
    struct LifeMark {
        const void* duel = nullptr;
        int32_t turn = -1;
        int32_t life = 0;
    };
    LifeMark lifeAtTurnStart[8] = {};
    // The continue button's state the last "ContinueButtonStateChanged" saw, and in which duel.
    const void* continueDuel = nullptr;
    int32_t continueState = -1;
};

// The program's one record.
HudShellState& TheHudShell();
