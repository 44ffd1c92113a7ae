// What the combat searches score with and when they stop: the persona's combat weights, the
// life-score lookup, the static evaluation of the position the fight starts from, and the think
// clock with its window.
//
// What a caller must know:
// - Every member is a value or a function the caller fills, so a test can give hand-made
//   numbers and a clock of its own; the searches never read the engine's clock themselves.
// - ScoringFor and ClockFor fill them for a running duel: the main duel's persona, the duel's
//   life tables and position evaluation, the engine's real clock and the difficulty window.
// - untimed switches every time limit off: the searches then run to the end of their
//   enumeration, so the same position always gives the same results.
// - A work clock (UseWorkClock) stands in for the real one where runs must repeat exactly but
//   must still end: every combination a search tries moves it on by a fixed step, on a counter
//   the nested searches of one decision share, so the time limits hold in combinations tried.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
} // namespace VOR

namespace AI {

// The think clock of the current decision: seconds since it started, read through now().
struct SearchClock {
    std::function<float()> now;   // seconds on the clock the think start was taken on
    float thinkStart = 0.0f;      // when the current decision started
    float window = 0.0f;          // the thinking window of the decision, seconds
    bool untimed = false;         // no time limit at all
    bool singleProcessor = false; // sleep 1 ms now and then so the main thread keeps running
    // The work clock's combinations tried, shared by the copies of this clock; null: real time.
    std::shared_ptr<int64_t> work;
    float workStep = 0.0f; // seconds a combination tried counts for on the work clock

    // Starts a work clock at 0 with the think start at 0, so the window counts from here.
    void UseWorkClock(float secondsPerCombination);
    // One combination tried (the work clock moves on; the real clock moves by itself).
    void Tick() const
    {
        if (work) ++*work;
    }
    float Elapsed() const { return Now() - thinkStart; }
    float Now() const
    {
        if (work) return static_cast<float>(*work) * workStep;
        return now ? now() : 0.0f;
    }
};

// The step of the work clock single-threaded searches run on: about what scoring one
// combination takes, so a window holds the combinations a timed search would try.
constexpr float WORK_CLOCK_STEP = 50e-6f;
// The combinations a combat search tries for one unit of the search's work measure (about the
// cost of one copy update).
constexpr int64_t COMBINATIONS_PER_WORK_UNIT = 12;

struct CombatScoring {
    float combatInvolved = 0.0f; // worth of a creature taking part in the fight, times its score
    float tapping = 0.0f;        // worth of a creature tapping to attack
    float winGame = 0.0f;
    float loseGame = 0.0f;
    float timeoutFactor = 1.0f; // the search stops after this many thinking windows
    // The life score of a life total, from the allied or the enemy table.
    std::function<float(int32_t life, bool enemy)> lifeScore;
    // The static score of the position for the team of the player.
    std::function<float(VOR::CPlayer& player)> evaluate;
    // A creature's worth; without it, the object's cached score.
    std::function<float(const VOR::CObject& creature)> creatureScore;

    float LifeScore(int32_t life, bool enemy) const { return lifeScore ? lifeScore(life, enemy) : 0.0f; }
    float Evaluate(VOR::CPlayer& player) const { return evaluate ? evaluate(player) : 0.0f; }
    float CreatureScore(const VOR::CObject& creature) const;
};

// The scoring of a search on the duel (the main duel or a search copy): the weights of the main
// duel's persona, the life tables of the duel searched and its position evaluation with those
// weights; a creature is worth its cached score. Without a persona every term is 0, so a search
// still tells legal combinations from illegal ones. The duel must outlive the scoring.
CombatScoring ScoringFor(VOR::CDuel& duel);
// The think clock of a search the rules run for the team in the duel: the engine's real clock,
// started when the computer opponent's current decision started, and the team's thinking window
// (the difficulty row's decision time or the table's override). In a single-threaded run the
// work clock stands in for the real one, its window counted from the call.
SearchClock ClockFor(const VOR::CDuel& duel, const VOR::CPlayer* player);

} // namespace AI
