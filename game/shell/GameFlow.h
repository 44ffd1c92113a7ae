// GameFlow: the game-flow record of the application - its state, its game type and the duel
// flags - reached through one program-wide pointer while the game runs. The shell asks it to
// move to a state; leaving a duel (state 4 with value 1) tears the duel down through the hook
// the application installs, clears the harness's holds-turn flag and the debug switches, and
// resets the harness's script state.
//
// What a caller must know:
// - Game types: 3 a duel against the computer set up in the menus, 7 a network duel, 8 an
//   automation duel, 9 a duel of the debug line-up, -1 while the undo-buffer analyser loads a
//   file.
// - While the network holds a pending end state (the source below answers non-zero), a request
//   for any state but 7 or 20 moves to that state instead. Every state but 5 is told to the
//   metrics hook.
// - StartDuelLoading sets up the front end's two-player duel (the last set-up the menus chose, or
//   the first playable deck against the first persona) on a playfield and starts loading it;
//   StartChallengeLoading loads challenge number `position` of the challenge list as a challenge
//   duel (type 1), StartEncounter an encounter by id as a mini duel (type 12 or 14). They stamp
//   the start time and answer whether loading started.
// - Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VOR {
class CDeckDefinition;
}

// The decks a player may pick for a duel set up in the menus: every deck of the table with a
// display name ("DECK_NAME_" + its name), plane decks and decks never available left out.
std::vector<std::shared_ptr<VOR::CDeckDefinition>> MenuDuelPlayableDecks();
// The persona ids the set-up lists (in id order, the default persona and personas without a
// favoured deck left out), and the id of number n (1-based; empty out of range).
std::vector<std::wstring> CustomDuelPersonas();
std::string CustomDuelPersonaId(int32_t number);

class GameFlow {
public:
    static constexpr int32_t TYPE_NETWORK = 7;
    static constexpr int32_t TYPE_AUTOMATION = 8;
    static constexpr int32_t TYPE_DEBUG_LINEUP = 9;
    static constexpr int32_t TYPE_ANALYSER = -1;
    static constexpr int32_t TYPE_MENU_DUEL = 3;
    static constexpr int32_t TYPE_TUTORIAL = 0;
    static constexpr int32_t TYPE_CHALLENGE = 1;
    static constexpr int32_t TYPE_MINI_DUEL = 12;
    static constexpr int32_t TYPE_SEALED_MINI_DUEL = 14;
    // The playfield a duel asked for with -1 gets unless the front end chose another.
    static constexpr int32_t DEFAULT_PLAYFIELD = 0;
    // A duel runs (the state from start-up, and again as each duel begins).
    static constexpr int32_t STATE_PLAYING = 0;
    static constexpr int32_t STATE_LEAVE_DUEL = 4;
    // The state whose changes the metrics do not hear.
    static constexpr int32_t STATE_UNMETERED = 5;
    // The campaign whose matches the tutorial is, and the place of its last lesson (the match
    // against Tavika) in its list.
    static constexpr int32_t TUTORIAL_CAMPAIGN = 6;
    static constexpr size_t TUTORIAL_BOSS_MATCH = 5;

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
    const std::function<void(int32_t state, int32_t value)>& StateChangedHook() const { return m_changed; }
    // The network's pending end state (0: none); unset, none.
    void SetPendingEndStateSource(std::function<int32_t()> source) { m_pendingEnd = std::move(source); }
    // Told of every state entered but 5 (the online metrics' game-state notice).
    void SetMetricsHook(std::function<void(int32_t state)> hook) { m_metrics = std::move(hook); }
    // The state a request for this one moves to.
    int32_t FilterState(int32_t requested) const;

    // The front end's two-player duel on playfield n (-1: the current default); false (with the
    // reason when asked) when n is below -1, there is no game or no playable deck, or the duel
    // cannot start (one loads or runs already).
    bool StartDuelLoading(int32_t playfield, std::string* error = nullptr);
    // How a challenge duel loads: the number of challenges, and the load of challenge number
    // `position` (its selection and its saved duel); the application installs both.
    struct ChallengeLoading {
        std::function<int32_t()> count;
        std::function<bool(int32_t position, std::string& error)> load;
        // The encounter with the id (its selection and its saved duel) as a duel of the type.
        std::function<bool(int32_t id, int32_t gameType, std::string& error)> loadEncounter;
    };
    void SetChallengeLoading(ChallengeLoading loading) { m_challenge = std::move(loading); }
    // Challenge number `position` (0-based) as a challenge duel; false when the position is not
    // within the challenge list or its duel cannot load (the game type is kept then).
    bool StartChallengeLoading(int32_t position, std::string* error = nullptr);
    // The encounter with the id as a mini duel (type 12, or 14 when sealed); false when it is not
    // in the encounter list or its duel cannot load (the game type is kept then).
    bool StartEncounter(int32_t id, bool sealed, std::string* error = nullptr);
    // The challenge the challenge automation's start loads: its place in the challenge list, -1
    // (the default) for the front end's duel on the default playfield. A place outside the list
    // other than -1 is refused (false) and the choice is kept.
    bool SetChallengeAutoPosition(int32_t position);
    int32_t ChallengeAutoPosition() const { return m_challengeAuto; }
    // The challenge automation's duel: the chosen challenge, else StartDuelLoading(-1).
    bool StartChallengeAutoDuel(std::string* error = nullptr);
    // When the last duel or challenge started loading.
    std::chrono::steady_clock::time_point StartTime() const { return m_startTime; }
    // The front-end menu a duel that is left returns to (FrontEndFrame::ShowMainMenu's kinds:
    // 1 the main menu, 2 the custom multiplayer menu, 3 the multiplayer menu, 21 the single-player
    // menu). A kind of another number is refused (false) and the choice is kept.
    static constexpr int32_t QUIT_TO_MAIN_MENU = 1;
    bool SetQuitDestination(int32_t kind);
    // The choice for the duel being left, back to the main menu for the next one.
    int32_t TakeQuitDestination();

    bool active = false;
    int32_t state = 0;
    int32_t endState = 0;
    int32_t gameType = 0;
    // The challenge position of the duel set up last: a challenge's place in the challenge
    // list, or an encounter's id (-1: none).
    int32_t challengePosition = -1;
    bool inDuel = false;
    bool duelStarted = false;
    bool returnToLobby = false;
    // The last game-flow event the network raised (22: a participant of this machine was left
    // without a seat in the lobby), for the front end to act on and clear; 0 none.
    int32_t networkEvent = 0;
    std::array<uint8_t, 4> mulliganDecided = {};
    // The playfield a duel asked for with -1 takes.
    int32_t defaultPlayfield = DEFAULT_PLAYFIELD;
    int32_t quitDestination = QUIT_TO_MAIN_MENU;

private:
    std::chrono::steady_clock::time_point m_startTime = {};
    int32_t m_challengeAuto = -1;
    ChallengeLoading m_challenge;
    std::function<void()> m_leaveDuel;
    std::function<void(int32_t, int32_t)> m_changed;
    std::function<int32_t()> m_pendingEnd;
    std::function<void(int32_t)> m_metrics;
};
