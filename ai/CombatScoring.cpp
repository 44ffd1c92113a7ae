#include "ai/CombatScoring.h"

#include "ai/LifeScore.h"
#include "engine/system/Clock.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/PersonaWeights.h"

#include <thread>

namespace AI {

float CombatScoring::CreatureScore(const VOR::CObject& creature) const
{
    return creatureScore ? creatureScore(creature) : creature.GetCachedScore();
}

void SearchClock::UseWorkClock(float secondsPerCombination)
{
    work = std::make_shared<int64_t>(0);
    workStep = secondsPerCombination;
    thinkStart = 0.0f;
    untimed = false;
}

CombatScoring ScoringFor(VOR::CDuel& duel)
{
    CombatScoring scoring;
    // A copy scores with the main duel's persona, as every search does.
    const VOR::CDuel* main = duel.IsMainDuel() ? &duel : VOR::CDuel::MainDuel();
    const VOR::CPersonaWeights* weights = main ? main->GetScoreWeights() : nullptr;
    if (!weights) return scoring;
    scoring.combatInvolved = weights->combatInvolved;
    scoring.tapping = weights->tapping;
    scoring.winGame = weights->winScore;
    scoring.loseGame = weights->loseScore;
    scoring.timeoutFactor = weights->combatTimeoutFactor;
    VOR::CDuel* searched = &duel;
    scoring.lifeScore = [searched](int32_t life, bool enemy) { return LookupLifeScore(*searched, life, enemy); };
    scoring.evaluate = [searched, weights](VOR::CPlayer& player) { return searched->EvaluatePosition(&player, weights); };
    return scoring;
}

SearchClock ClockFor(const VOR::CDuel& duel, const VOR::CPlayer* player)
{
    SearchClock clock;
    clock.now = [] { return static_cast<float>(qv_Time_RealMilliseconds()) / 1000.0f; };
    const float elapsed = duel.GetServices().computer ? duel.GetServices().computer->ElapsedThinkSeconds(duel) : 0.0f;
    clock.thinkStart = clock.Now() - elapsed;
    clock.window = duel.GetDifficultyRowFloat(VOR::CDuel::DIFFICULTY_DECISION_TIME, player);
    // Asking the system for its processors reads a file each time: once is enough.
    static const bool singleProcessor = std::thread::hardware_concurrency() <= 1;
    clock.singleProcessor = singleProcessor;
    // A single-threaded run repeats exactly: its searches stop on the work clock, never on the
    // real one (a loaded machine would stop them elsewhere).
    const VOR::IComputerOpponent* computer = duel.GetServices().computer;
    if (computer && computer->SearchesOnOneThread(duel)) clock.UseWorkClock(WORK_CLOCK_STEP);
    return clock;
}

} // namespace AI
