// The action kinds the hooks and the handlers name that XMLTutorialHandler.h leaves by number.
// Seen by the tutorial's own sources only.
#pragma once

#include "game/tutorial/XMLTutorialHandler.h"

#include <initializer_list>

namespace tutorial {

// Gives names to more action kinds of the lesson files and a small test for whether a kind is one
// of several. The numbers are the kinds themselves, so they must not be renumbered;
// TutorialManager.cpp also compares against 42, 54 and 65 as plain numbers. The int32_t base lets
// a name be compared directly with an action's kind.
enum TutorialMoreKinds : int32_t {
    TA_UI_SHOW_PLAYER_AVATAR = 24,
    TA_UI_PULSE_LIFE_STOP = 32,
    TA_UI_SHOW_TIME_BAR = 33,
    TA_UI_PULSE_TIME_BAR_START = 34,
    TA_UI_PULSE_TIME_BAR_STOP = 35,
    TA_UI_SHOW_LIBRARY = 36,
    TA_UI_PULSE_LIBRARY_START = 37,
    TA_UI_PULSE_LIBRARY_STOP = 38,
    TA_PAUSE_STACK_TIMER = 40,
    TA_RESUME_STACK_TIMER = 41,
    TA_FINISH_MAIN = 42,
    TA_CANCEL_INTERRUPT = 45,
    TA_UI_NORMAL_PLAYER_HIGHLIGHTS = 46,
    TA_PLAY_ZOOMED_LAND = 54,
    TA_WAIT_FOR_CARD_RESOLUTION = 57,
    TA_TOGGLE_CAN_ZOOM = 65,
    TA_ALLOW_FREE_ACTION = 66,
    TA_FORCE_CARD_HINTS = 67,
    TA_PAUSE_COMBAT = 68,
    TA_UNPAUSE_COMBAT = 69,
    TA_HIGHLIGHT_LEFT_CARD_POWER = 71,
    TA_HIGHLIGHT_LEFT_CARD_TOUGHNESS = 72,
    TA_HIGHLIGHT_RIGHT_CARD_POWER = 73,
    TA_HIGHLIGHT_RIGHT_CARD_TOUGHNESS = 74,
    TA_CLEAR_CARD_HIGHLIGHTS = 75,
    TA_SHOW_PLAYER_AVATAR_ARROW = 76,
    TA_SHOW_AI_AVATAR_ARROW = 77,
    TA_SHOW_HEALTH_ARROWS = 78,
    TA_SUPRESS_FINISH_BLOCKING = 79,
};

// Compares one by one and stops at the first match; an empty list gives false.
inline bool KindIn(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (k == kind) return true;
    return false;
}

} // namespace tutorial
