// Presence: for each of the four local player slots, a short code of what the player is doing
// (in a duel, in the lobby, in the deck manager...), recomputed from the application's frame at
// most every 10 s of game time. Each newly computed state is reported as "Set RPS: <name>" to
// the report hook and the trace log. The game state it reads (players, duel, network, menu
// properties) comes from the application through qvPresenceInputs, as those layers sit above the
// engine. Main thread only.
#pragma once

#include <cstdint>

enum qvPresenceState : int {
    QV_RPS_NONE = -1,
    QV_RPS_IDLE = 0,
    QV_RPS_SINGLE_PLAYER_DUEL = 1,
    QV_RPS_DUEL = 2,
    QV_RPS_FRONTEND = 3,
    QV_RPS_DECK_MANAGER = 4,
    QV_RPS_TUTORIAL = 5,
    QV_RPS_CHALLENGE = 6,
    QV_RPS_MINI_DUEL = 7,
    QV_RPS_LOBBY = 8,
    QV_RPS_LOADING_PLANE = 9,
    QV_RPS_SETTINGS = 10,
    QV_RPS_LOADING_STARWARDEN = 11,
    QV_RPS_STARTUP = 12,
    QV_RPS_PLAYING_EXPANSION = 13,
};
constexpr int QV_PRESENCE_SLOTS = 4;
constexpr float QV_PRESENCE_INTERVAL = 10.0f;

// What the presence reads of the game; a missing function reads as false, 0 or none.
struct qvPresenceInputs {
    bool (*localPlayer)(int slot) = nullptr;       // the slot has a player, active and local
    bool (*controllingPlayer)(int slot) = nullptr; // the slot is the primary or secondary player
    bool (*duelRunning)() = nullptr;
    int (*networkState)() = nullptr;  // 3: a connected network game
    bool (*campaignFlag)() = nullptr; // the current campaign exists and carries its flag
    int (*duelGameType)() = nullptr;  //
    bool (*menuProperty)(const char* name) = nullptr;
    int (*firstNetworkPlayerSlot)() = nullptr; // slot of the first network player of kind 0-2, or -1
};
void qv_Presence_SetInputs(const qvPresenceInputs& inputs);
using qvPresenceReport = void (*)(int slot, int state, const char* name);
void qv_Presence_SetReportHook(qvPresenceReport hook);

struct qvPresenceRecord {
    float nextUpdate = 0.0f;
    int state = QV_RPS_NONE;
    int previous = QV_RPS_NONE;
};

// The state's name ("RPS_IDLE" ...), or "" outside 0..13.
const char* qv_Presence_Name(int state);
void PresenceCreate();
void PresenceFree();
// Recomputes slots 0 to 3 at the game time given in seconds.
void PresenceUpdate(float seconds);
const qvPresenceRecord* qv_Presence_Record(int slot);
