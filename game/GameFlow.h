// GameFlow: the game-flow record of the application - its state, its game type and the duel
// flags - reached through one program-wide pointer while the game runs. The shell asks it to
// move to a state; leaving a duel (state 4 with value 1) tears the duel down through the hook
// the application installs, clears the harness's holds-turn flag and the debug switches, and
// resets the harness's script state.
//
// What a caller must know:
// - Game types: 7 a network duel, 8 an automation duel, 9 a duel of the debug line-up, -1 while
//   the undo-buffer analyser loads a file.
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

class GameFlow {
public:
    static constexpr int32_t TYPE_NETWORK = 7;
    static constexpr int32_t TYPE_AUTOMATION = 8;
    static constexpr int32_t TYPE_DEBUG_LINEUP = 9;
    static constexpr int32_t TYPE_ANALYSER = -1;
    static constexpr int32_t STATE_LEAVE_DUEL = 4;

    GameFlow();
    ~GameFlow();
    GameFlow(const GameFlow&) = delete;
    GameFlow& operator=(const GameFlow&) = delete;
    static GameFlow* Get();

    // Moves to the state and runs its entry actions.
    void SetState(int32_t state, int32_t value);
    // What leaving a duel does beyond the flow's own fields: the application tears its duel
    // down, and the harness clears its state.
    void SetLeaveDuelHook(std::function<void()> hook) { m_leaveDuel = std::move(hook); }
    // The network's part of every change, run before a duel is left (results, ratings).
    void SetStateChangedHook(std::function<void(int32_t state, int32_t value)> hook) { m_changed = std::move(hook); }
    const std::function<void(int32_t, int32_t)>& StateChangedHook() const { return m_changed; }

    bool active = false;
    int32_t state = 0;
    int32_t endState = 0;
    int32_t gameType = 0;
    bool inDuel = false;
    bool duelStarted = false;
    bool returnToLobby = false;
    // The last game-flow event the network raised (22: a participant of this machine was left
    // without a seat in the lobby), for the front end to act on and clear; 0 none.
    int32_t networkEvent = 0;
    std::array<uint8_t, 4> mulliganDecided = {};

private:
    std::function<void()> m_leaveDuel;
    std::function<void(int32_t, int32_t)> m_changed;
};
