// CHeadlessGame: a whole duel run without a presentation - our core data loaded from a data
// root, two seats with the shipped decks, a frame clock of fixed steps, and a seat policy that
// plays a land and then the creature spells it can afford in its main phases, attacks with the
// creatures no blocker could kill for free (all of them when that is lethal), blocks to kill or
// to survive (and chump-blocks when the damage would end it), and discards the last cards of its
// hand. The seats answer every query with its default (CQueryAnswerer): the first targets in
// the query's order, which the trace shows. The game runs until one team is left, which with
// such seats means a player's life is gone. Developers run it from tools/duelrun; the tests and
// the benchmarks use it to drive the rules end to end.
//
// What a caller must know:
// - One game at a time per process: the data it loads (text table, type tables, data sets and
//   decks) is process-wide. LoadData once, then Run as often as wanted.
// - Fast runs set the window durations to 0 (every windowed step passes within a frame);
//   otherwise the general configuration's durations apply, on the scripted clock.
// - The trace is the readable turn-by-turn log; the same seed gives the same trace and winner.
// - A run may save its duel (a ".VKT" image) when a turn begins and go on; a run restored from
//   that file plays on from there, and its trace is the rest of the saved run's trace, with
//   the same end. The seed of a restored run is the saved duel's, not the options'.
#pragma once

#include "rules/cards/DataLoader.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VOR {

class CDuel;
class CDuelConfig;
class CPlayer;
class IComputerOpponent;
class ICombatSearches;
class IEventNotices;
class IPlayerDataServices;
class IPresentationServices;
class ITutorialServices;
class INetworkServices;

struct HeadlessGameOptions {
    std::wstring deckA = L"BRANNOC_EMBERGROVE";
    std::wstring deckB = L"BRANNOC_DUSKTIDE";
    // A set-up record of its own instead of the two seats of deckA and deckB (a network peer's).
    const CDuelConfig* setup = nullptr;
    // The network game the duel belongs to (null: none); its remote seats play the decks their
    // participants sent.
    INetworkServices* network = nullptr;
    uint32_t seed = 1;
    bool fast = true; // window durations 0
    float frameSeconds = 1.0f / 60.0f;
    int64_t maxFrames = 2000000; // a game that has not ended by then stops
    bool traceSteps = false;     // every step in the trace, not only turns and results
    // Called once the duel is ready (before the first frame), and after every frame: tests and
    // tools look at the duel there, on the thread that runs the game.
    std::function<void(CDuel&)> onStarted;
    std::function<void(CDuel&)> onFrame;
    int32_t saveAtTurn = 0;  // the turn (as the trace counts them, from 1) whose start is saved; 0: none
    std::string saveFile;    // host path of the save written at saveAtTurn
    std::string restoreFile; // host path of a save to play on from instead of a new game
    // Plays both seats as computer players through this opponent (null: the simple seat policy).
    IComputerOpponent* computer = nullptr;
    // The local human seats of the setup are played by the caller (a person at the controller):
    // the simple policy does not act for them and their questions stay open for the caller.
    bool callerPlaysLocalSeats = false;
    // Asked before every frame's duel update: true skips that update (the clock and onFrame still
    // run), as while a person still decides on the opening hand.
    std::function<bool(CDuel&)> holdUpdate;
    // What the game tells of its events and its result (null: nothing told, the headless answers).
    IEventNotices* notices = nullptr;
    // The duel's presentation (null: the headless one, which makes no card models).
    IPresentationServices* presentation = nullptr;
    IPlayerDataServices* playerData = nullptr;
    // The tutorial lesson the duel plays under (null: none).
    ITutorialServices* tutorial = nullptr;
    int32_t difficulty = 0; // the duel's difficulty with a computer opponent
    // The computer opponent's combat searches for the repair and check of the seats' attack and
    // block declarations (null: the rules' own).
    ICombatSearches* combatSearches = nullptr;
};

struct HeadlessGameResult {
    bool finished = false; // the game ended (false: frame limit or error)
    std::string error;
    std::wstring winner; // empty: no winner
    int32_t turns = 0;   // turn number of the last turn begun + 1
    int64_t frames = 0;
    int64_t updates = 0; // duel updates run
    // The save: whether it was written, and how many trace lines and frames came before it.
    bool saved = false;
    size_t savedTraceLines = 0;
    int64_t savedFrames = 0;
    std::vector<std::string> trace;
};

class CHeadlessGame {
public:
    CHeadlessGame();
    ~CHeadlessGame();
    CHeadlessGame(const CHeadlessGame&) = delete;
    CHeadlessGame& operator=(const CHeadlessGame&) = delete;

    // The content steps that belong to parts above the rules (the computer opponent's personas):
    // LoadData runs the load step once the data root is mounted, and the game's end the unload.
    void SetContentSteps(const CDataLoader::ContentSteps& steps);
    // Mounts the data root (the folder that holds CARDS, Decks, CONFIGS ...) and loads the
    // tables, personas, data sets and decks. False with the reason when the data cannot be used.
    bool LoadData(const std::string& dataRoot, std::string& error);
    // The card scripts' states LoadData makes (2 to 8): one for the game's duel and one for each
    // duel copy a computer opponent's search worker keeps. Set before LoadData.
    void SetScriptStateCount(int32_t count);
    HeadlessGameResult Run(const HeadlessGameOptions& options);

    // What was wrong in the data read so far (card, data-set and deck files, which also load
    // during a run, and the general configuration's values), one readable line each: the first
    // ones kept, and how many there were in all. A broken card leaves its deck and changes the
    // game, so a tool shows these.
    std::vector<std::string> GetDataWarnings() const;
    size_t GetDataWarningCount() const;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// The headless game's duel of two: Embergrove's Ash (who starts) against Dusktide's Brine, with
// the decks and seat kinds given.
CDuelConfig TwoSeatConfig(const std::wstring& deckA, const std::wstring& deckB, int32_t kindA, int32_t kindB);

// The simple seat policy's combat, for other drivers of whole games (the tournament tool): an
// attack with every creature that attacks safely or as part of lethal damage, and blocks that
// kill or survive, chump blocks when the unblocked damage would end the player.
void SimpleSeatAttacks(CDuel& duel, CPlayer& player);
// The same policy for one seat of a duel another driver runs: Act once a frame before the duel's
// update (the seat's questions are left to the driver's answerer).
class CSimpleSeat {
public:
    CSimpleSeat();
    ~CSimpleSeat();
    CSimpleSeat(const CSimpleSeat&) = delete;
    CSimpleSeat& operator=(const CSimpleSeat&) = delete;
    void Act(CDuel& duel, CPlayer& player);

private:
    struct Memory;
    std::unique_ptr<Memory> m_memory;
};
void SimpleSeatBlocks(CDuel& duel, CPlayer& player);

} // namespace VOR
