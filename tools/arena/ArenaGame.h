// The arena's games: a tournament's set-up (its seat policies, decks and rules), the games it
// plays (seat and deck rotation, one headless duel each), the watch that counts the plays a
// player would call bad, the line a game's result travels in between processes, and the Wilson
// interval the report gives. arena.cpp reads the command line, runs the games in processes and
// prints the report; the tests drive these pieces directly.
//
// What a caller must know:
// - The data must be loaded (VOR::CHeadlessGame::LoadData, with the persona manager's content
//   steps) before a game is played; a game runs on the calling thread, its search single-threaded,
//   so the same seeds give the same tournament.
// - BadPlayWatch hears the duel's fired events through ArenaEvents (the blocks as they are
//   declared, before a creature that dies leaves the combat's lists) and looks at the duel once a
//   frame through Frame.
#pragma once

#include "ai/ComputerOpponent.h"
#include "rules/duel/DuelServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QV {
class CConfigFile;
}

namespace VOR {
struct CAIDecision;
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace arena {

enum class Kind { SEARCH,
                  SIMPLE,
                  RANDOM };

struct Policy {
    Kind kind = Kind::SIMPLE;
    int32_t row = 0;
    std::string label;
};

// "search:<0..3>", "simple" or "random"; false for anything else.
bool ParsePolicy(const std::string& text, Policy& out);

// The plays a player would call bad.
enum BadPlay : int32_t {
    BAD_SAVABLE_LOSS = 0,  // lost to combat damage with creatures that could have blocked left idle
    BAD_HELD_CARD,         // ended its turn holding a card it could cast at sorcery speed
    BAD_WASTED_CREATURE,   // an attacker or blocker died in combat and killed nothing
    BAD_HELPED_OPPONENT,   // put its helpful aura on an opponent's creature
    BAD_LOSING_GANG_BLOCK, // blocked one attacker with several, killed nothing and lost a blocker
    BAD_UNDECLARED_LETHAL, // declared less than an attack no blocker could stop from winning
    BAD_KINDS
};
extern const char* const BAD_NAMES[BAD_KINDS];

struct GameSpec {
    int32_t index = 0;
    uint32_t seed = 0;
    std::vector<int32_t> policyOfSeat; // index into the tournament's policies
    std::vector<int32_t> deckOfSeat;   // index into the tournament's decks
};

struct GameResult {
    int32_t index = 0;
    bool finished = false;
    int32_t winnerTeam = -1;
    int32_t turns = 0;
    std::string ending;
    int64_t decisions = 0;
    int64_t fallbacks = 0;
    int64_t noResult = 0; // of the fallbacks, those for want of a search result
    int64_t watchdog = 0; // times the 20 s watchdog answered for a searching team
    // Per duel team: the search's decisions carried out, its fallbacks, and the decisions taken
    // when the think time ran out before the search had settled them (fallbacks included).
    std::array<int64_t, 4> teamDecisions = {};
    std::array<int64_t, 4> teamFallbacks = {};
    std::array<int64_t, 4> teamUnsettled = {};
    // Per duel team: the think time of each decision carried out, in tenths of a millisecond of
    // game clock (the report gives their median and 90th percentile by row).
    std::array<std::vector<int32_t>, 4> teamThinkTimes;
    int64_t frames = 0;
    double seconds = 0.0;
    // Per policy index: bad plays, with one example each ("seed:turn[:card]").
    std::map<int32_t, std::array<int32_t, BAD_KINDS>> bad;
    std::map<int32_t, std::array<std::string, BAD_KINDS>> example;
    std::string error;
};

struct Tournament {
    std::vector<Policy> policies; // the distinct policies, which the report counts by
    std::vector<std::wstring> decks;
    int32_t players = 2;
    bool teams = false;
    int32_t maxTurns = 200;
    int64_t workPerFrame = AI::MAIN_JOB_WORK_PER_FRAME; // the search's work a frame (0: passes only)
    bool windows = false;                               // the general configuration's window timers, not the main job's zero
    bool trace = false;                                 // print the game's course on standard output
};

// The duel numbers its seats team by team: two teams of two hold seats 0, 1 and 2, 3.
int32_t TeamOfSeat(const Tournament& t, int32_t seat);
// The player of a seat, by its team and place in it.
VOR::CPlayer* PlayerOfSeat(const Tournament& t, const VOR::CDuel& duel, int32_t seat);

// The games of a tournament: game g seats the policies rotated by g (a team at a time with
// teams, so partners keep one policy) and the decks rotated by g / seats, so every policy meets
// every seat and every deck equally often over a multiple of seats x decks games. seatPolicy
// gives each seat's policy (indices into t.policies) for game 0.
std::vector<GameSpec> MakeGames(const Tournament& t, const std::vector<int32_t>& seatPolicy, uint32_t firstSeed,
                                uint32_t games);

// A decision the search carried out in a game, as a hook hears it.
struct DecisionNote {
    int64_t index = 0; // the game's decisions carried out before it
    int32_t team = -1;
    int32_t turn = 0;
    int32_t step = 0;
    std::string text; // DescribeDecision's
    float score = 0.0f;
    float secondScore = 0.0f;
    int32_t searchState = 0;
};

// What a caller may do while a game is played: after each decision the search carried out (on
// the main duel, before the next frame); false ends the game there.
struct GameHooks {
    std::function<bool(VOR::CDuel&, const DecisionNote&)> executed;
};

// Plays one game to its end (or the turn limit, or a hook's stop).
GameResult PlayGame(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig);
GameResult PlayGame(const Tournament& t, const GameSpec& game, const QV::CConfigFile& generalConfig, const GameHooks* hooks);

// A decision as one line: its seat, kind, card and pairings ("seat 0: pass" for a pass); two
// decisions that do the same to the same cards read the same.
std::string DescribeDecision(const VOR::CAIDecision& d);

// A result as one text line and back; false for a line that is not one.
std::string EncodeResult(const GameResult& r);
bool DecodeResult(const std::string& line, GameResult& r);

// The 95 % Wilson score interval of wins out of games, as fractions (0..1).
struct Interval {
    double share = 0.0;
    double low = 0.0;
    double high = 0.0;
};
Interval Wilson(int32_t wins, int32_t games);
// "w/n = p % (95 % interval lo-hi %)", or "no games".
std::string WilsonText(int32_t wins, int32_t games);

// Watches a game for the bad plays, counting them per policy into the result.
class BadPlayWatch {
public:
    BadPlayWatch(const Tournament& t, const GameSpec& game, GameResult& result);

    // Every event the main duel fires (through ArenaEvents).
    void Event(VOR::CDuel& duel, const VOR::DuelEvent& event);
    // Once a frame, after the duel's update.
    void Frame(VOR::CDuel& duel);
    // The game ended with these players' losses.
    void Ended(VOR::CDuel& duel, const std::vector<VOR::CPlayer*>& losers);

private:
    struct Combatant {
        VOR::CObject* object = nullptr;
        int32_t stamp = 0; // its zone-change stamp when it entered the fight
        VOR::CPlayer* controller = nullptr;
    };
    struct Fight {
        Combatant attacker;
        int32_t power = 0;        // the attacker's power when it was blocked
        int32_t defenderLife = 0; // the life of the blockers' controller then
        std::vector<Combatant> blockers;
    };
    int32_t policyOf(const VOR::CDuel& duel, const VOR::CPlayer& player) const;
    void add(const VOR::CDuel& duel, const VOR::CPlayer& player, BadPlay kind, const VOR::CObject* card = nullptr);
    void stepChanged(VOR::CDuel& duel, int32_t from, int32_t to);
    void noteBlock(VOR::CObject& blocker, VOR::CObject& attacker);
    void judgeFights(VOR::CDuel& duel);
    void noteHeldCards(VOR::CDuel& duel);
    void noteIdleBlockers(VOR::CDuel& duel);
    void noteAuras(VOR::CDuel& duel);
    void noteLethalChance(VOR::CDuel& duel);
    void judgeAttack(VOR::CDuel& duel);

    const Tournament& m_t;
    const GameSpec& m_game;
    GameResult& m_result;
    int32_t m_step = -1;
    int32_t m_turn = -1;
    VOR::CPlayer* m_heldBy = nullptr;
    const VOR::CObject* m_heldCard = nullptr;
    std::vector<Fight> m_fights;
    // The creatures combat damage reached since the fights were declared.
    std::set<const VOR::CObject*> m_combatDamaged;
    int32_t m_idleBlockersTurn = -1;
    std::set<VOR::CPlayer*> m_idleBlockers;
    std::set<std::pair<uint32_t, int32_t>> m_aurasSeen;
    // An attack that no blocker could stop from winning, seen before the declaration: its
    // player and the turn (-1: none this turn), judged once the attackers are declared.
    VOR::CPlayer* m_lethalBy = nullptr;
    int32_t m_lethalTurn = -1;
    int32_t m_lethalJudgedTurn = -1;
};

// The duel's event sink in the arena: every event goes to the trigger store, so the cards'
// triggers work; the fired ones of the main duel also reach the watch, and the players' losses
// are kept.
class ArenaEvents : public VOR::IDuelEvents {
public:
    bool Consider(VOR::CDuel& duel, const VOR::DuelEvent& event) override;
    bool HasPendingTriggers(const VOR::CDuel& duel) const override;
    bool PutPendingTriggersOnStack(VOR::CDuel& duel) override;
    bool CheckPendingTriggers(VOR::CDuel& duel) override;
    void PurgeOutOfZoneTriggers(VOR::CDuel& duel) override;
    void RemovePlayerTriggers(VOR::CDuel& duel, VOR::CPlayer& player) override;
    void Fire(VOR::CDuel& duel, const VOR::DuelEvent& event) override;

    BadPlayWatch* watch = nullptr;
    std::vector<VOR::CPlayer*> losses;
};

} // namespace arena
