// What a player's declarations keep between frames (PlayerDeclarations.cpp): the last action
// time, how the last pass was made, the hand-over to the computer opponent, why the action
// window is closed, the cached answer to "anything to do?", the hints shown and the network
// record's marks.
#pragma once

#include <array>
#include <cstdint>

namespace VOR {

struct PlayerDeclarationState {
    float lastActionTime = 0.0f; // the shell's game clock, in seconds
    bool passedAutomatically = false;
    bool handedOver = false;
    std::array<uint32_t, 4> reasonMask = {}; // why the action window is closed; see CPlayer::REASON_*
    bool playableValid = false;              // playableResult holds until the idle pass invalidates it
    bool playableResult = false;
    uint32_t hintsShown = 0; // bit per in-game hint number
    bool netFinishedFirst = false;
    bool netFinishedNormal = false;
    bool netHandedOver = false;
    bool combatMark = false; // changed its combat declarations since they were last finished
};

} // namespace VOR
