// The hand-over of a decision from the computer opponent to the main duel (DuelAI.cpp): the
// decision the opponent offers (record A), the one the duel took (record B) with the undo
// position and action window it was taken at, and the flags of the exchange.
#pragma once

#include "rules/duel/AIDecision.h"

#include <cstdint>

namespace VOR {

class CPlayer;

struct DuelAIHandOver {
    CAIDecision offered;       // record A
    CAIDecision takenDecision; // record B
    bool ready = false;        // an offered decision waits
    bool asked = false;
    bool forced = false;
    bool taken = false;
    int32_t takenUndoPosition = 0;
    CPlayer* takenWindowPlayer = nullptr;
    bool takenWindowOpen = false;
};

} // namespace VOR
