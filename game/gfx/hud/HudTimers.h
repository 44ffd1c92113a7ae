// HudTimer: the values the HUD scripts read to draw the duel's timers — the fade alpha of the
// time-limit timers, the response and interrupt window indicators, the computer opponent's
// thinking indicator, and the code that says which timer to show for a player.
//
// What a caller must know:
// - Every answer is computed from a HudTimerInputs snapshot the caller fills from the duel, the
//   network layer's timer records and the game flow once a frame (the HUD callbacks read it);
//   nothing here holds on to the duel.
// - Alphas run 0 to 255; a timer not running, expired or with no duration reads 0.
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace VOR {
class CPlayer;
} // namespace VOR

namespace GFX {

// One of the network layer's duel timers.
struct DuelTimerRecord {
    bool stopped = true;
    float duration = 0.0f; // seconds
    float grace = 0.0f;
    float elapsed = 0.0f;
    bool expired = false;
};

// The player a timer question is about.
struct HudTimerPlayer {
    bool present = false;
    int32_t kind = 0; // 0 local human, 1 remote, 2 computer
    bool activeTeam = false;
    bool outOfGame = false;   // out of the game, or its team has lost
    bool seatFlagSet = false; // its own seat flag of the game flow's player-sync record
};

// Where the duel's timers come from: the network layer's timer records (by HUD index 0-7; false:
// no such timer) and each seat's flag, set once the seat is ready (in a network duel: its opening
// hand kept). Without them no timer runs and every seat is ready.
struct HudTimerFeed {
    std::function<bool(int32_t index, DuelTimerRecord& out)> timer;
    std::function<bool(const VOR::CPlayer& player)> seatReady;
};

struct HudTimerInputs {
    static constexpr int32_t TIMER_COUNT = 8;
    std::array<DuelTimerRecord, TIMER_COUNT> timers = {};
    // ---- the duel ------------------------------------------------------------------------------
    bool timer1Flag = false;
    bool currentQuery = false;
    bool pendingResponse = false;
    int32_t step = -1; // the turn structure's step (5 declare attackers, 6 declare blockers, 7 damage)
    int32_t combatState = 0;
    bool stackHasEntry = false;
    float stackResponseProgress = 0.0f;   // the top stack entry's
    float interruptWindowProgress = 0.0f; // the turn structure's interrupt window
    float windowTimerProgress = 0.0f;     // the turn structure's window timer
    bool interruptWindowOpen = false;
    float holdTime = 0.0f;
    bool clockStopped = false; // a player stopped the clock
    float aiProgress = 0.0f;   // the computer's used share of its time budget
    float aiTimeScale = 0.0f;
    bool aiWorking = false; // the computer opponent's context reports it is working
    bool longThink = false;
    bool activeTeamFirstIsComputer = false;
    // ---- the application -------------------------------------------------------------------------
    bool network = false;
    bool tutorialOrScript = false; // the tutorial is active or a scripted sequence is named
    bool localPresentationBusy = false;
    bool tableViewExists = true;
    int32_t seatFlagsSet = 4;            // how many of the four seat flags of the player-sync record are set
    int32_t combatPresentationState = 0; // 1: assigning damage
};

class HudTimer {
public:
    // The timers the HUD reads by index: the turn, the opening hands' mulligans, the damage
    // assignment.
    static constexpr int32_t TIMER_TURN = 5, TIMER_MULLIGAN = 6, TIMER_DAMAGE = 7;
    // Timer kinds the HUD scripts tell apart (GetTimerKind).
    enum Kind : int32_t {
        KIND_NONE = -1,
        KIND_CLOCK_STOPPED = 0,
        KIND_INTERRUPT = 1,
        KIND_BLOCKERS = 3,
        KIND_ATTACKERS = 4,
        KIND_QUERY = 5,
        KIND_THINKING = 6, // also a local player while the computer works for it
        KIND_SEATS = 8,
        KIND_DAMAGE = 9,
        KIND_LONG_THINK = 10,
    };

    static float GetAlpha(const HudTimerInputs& in, int32_t index);
    static float GetCurrentAlpha(const HudTimerInputs& in);
    static bool IsResponseWindowRunning(const HudTimerInputs& in);
    static float GetInterruptAlpha(const HudTimerInputs& in, bool stackEntry);
    static float GetAIThinkingAlpha(const HudTimerInputs& in, float& progress);
    static bool ShouldAIBeThinking(const HudTimerInputs& in, const HudTimerPlayer& player);
    static int32_t GetTimerKind(const HudTimerInputs& in, const HudTimerPlayer& player);
};

} // namespace GFX
