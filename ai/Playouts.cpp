/*
 * Judges a decision by playing sampled games on from it in a worker's duel copy and averaging
 * their scores. AssignPlayouts sets the count and the seed; after that, repeated DispatchPlayouts
 * calls each start or continue a playout, or report the result. PlayoutProgress in the context
 * carries everything between the calls. A playout applies the snapshot, re-deals the hidden cards,
 * executes the candidate, alternates simple decisions with copy updates, and is then scored and
 * rolled back.
 */
#include "ai/Playouts.h"

#include "ai/RulesNames.h"
#include "ai/SearchContext.h"
#include "ai/SearchLevel.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/HeadlessGame.h"
#include "rules/duel/Object.h"
#include "rules/duel/PersonaWeights.h"
#include "rules/duel/Player.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>

namespace AI {

namespace {

std::atomic<bool> g_topRowPlayouts{false};
// Only a count, with no other data published through it, so its updates and reads can use relaxed
// order.
std::atomic<int64_t> g_playoutsFinished{0};

// The work measure's weights of a playout, as the level search counts its own: putting the copy
// back and carrying the candidate out about eight copy updates, scoring a position two.
constexpr int64_t WORK_OF_A_START = 8;
constexpr int64_t WORK_OF_A_SCORE = 2;

// Folds one value into a running hash. The order of the calls matters, so the same ids in other
// roles lead to a different seed.
uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 29);
}

uint32_t idOf(const CObject* object) { return object ? object->GetId() : 0; }

// The seed of a playout search: the copy's position (its history's length, the turn and step)
// and the candidate, so the same search in the same game draws the same cards.
uint64_t seedFor(const CDuel& copy, const CAIDecision* given, int32_t count)
{
    uint64_t h = mix(0x5eed, static_cast<uint64_t>(copy.GetUndoBuffer().GetRecordCount()));
    h = mix(h, static_cast<uint64_t>(copy.GetTurnStructure().GetTurnNumber()));
    h = mix(h, static_cast<uint64_t>(copy.GetTurnStructure().GetStep()));
    h = mix(h, static_cast<uint64_t>(count));
    // Without a decision the seed rests on the position and the count alone. As the count is mixed
    // in, a later round with more playouts gets deals of its own instead of repeating the earlier
    // ones.
    if (!given) return h;
    h = mix(h, static_cast<uint64_t>(given->kind));
    h = mix(h, idOf(given->object));
    for (const VOR::AIPairing& p : given->pairings) {
        h = mix(h, idOf(p.object));
        h = mix(h, idOf(p.attacker));
        // The seat is shifted by one so that seat 0 does not hash like a pairing without a player.
        h = mix(h, static_cast<uint64_t>(p.player ? p.player->GetSeatIndex() + 1 : 0));
    }
    return h;
}

// Tells whether the simple rules may act. While this is false, DispatchPlayouts only updates the
// copy, so that running work, state-based actions and the ordering of attackers or blockers finish
// first.
bool copyIsIdle(const CDuel& copy)
{
    if (copy.IsBusy(true, true)) return false;
    if (copy.GetStateBasedActions().HasPendingWork()) return false;
    const int32_t combat = copy.GetCombat().GetState();
    return combat != VOR::COMBAT_STATE_ORDERING_ATTACKERS && combat != VOR::COMBAT_STATE_ORDERING_BLOCKERS;
}

bool playable(CObject& object, CPlayer& player)
{
    return object.CheckPlayable(&player, nullptr, false, false, false, nullptr, false) == VOR::AVAILABILITY_AVAILABLE;
}

bool refused(const PlayoutProgress& memory, const CObject* object)
{
    return std::find(memory.refused.begin(), memory.refused.end(), object) != memory.refused.end();
}

// A land while one may be played, else the first spell the player can afford.
bool simplePlay(CPlayer& player, PlayoutProgress& memory)
{
    // The first pass looks at lands only and the second at all other cards, so a playable land
    // always goes before a spell.
    for (const bool lands : {true, false}) {
        // The hand is copied because a play can take a card out of it during the loop.
        const std::vector<CObject*> hand = player.GetHand();
        for (CObject* object : hand) {
            if (object->HasCardType(VOR::CARD_TYPE_LAND) != lands || refused(memory, object) || !playable(*object, player))
                continue;
            // A play that left the card in the hand is not tried again this step.
            memory.refused.push_back(object);
            if (object->Play(&player, false, false, false, nullptr)) return true;
        }
    }
    return false;
}

void shuffleLibrary(CDuel& copy, CPlayer& player, std::mt19937_64& rng)
{
    const std::vector<CObject*> before = player.GetLibrary();
    // Fewer than two cards have only one order, so there is nothing to shuffle or record.
    if (before.size() < 2) return;
    std::vector<CObject*> after = before;
    std::shuffle(after.begin(), after.end(), rng);
    player.RestoreLibraryOrder(after);
    // Both orders go into the history, so the rollback at the end of the playout covers the
    // shuffle too.
    copy.GetUndoBuffer().RecordLibraryOrder(&player, before, after);
}

float scoreOf(CSearchContext& context, ISearchHost& host, CDuel& copy)
{
    CTeam* team = context.searchingTeam.load();
    CPlayer* player = team ? team->GetActivePlayer() : nullptr;
    if (!player) return 0.0f;
    const VOR::CPersonaWeights* weights = host.GetWeights();
    const float value = copy.EvaluatePosition(player, weights);
    // An undecided game counts what the creatures left on the battlefield threaten, as the
    // rounds of deeper searches score their cut lines.
    if (weights && std::fabs(value) < 0.9f * weights->winScore) return value + copy.EvaluateBoardThreat(player);
    return value;
}

void startPlayout(CSearchContext& context, ISearchHost& host)
{
    CDuel& copy = *context.duelCopy;
    PlayoutProgress& p = context.playout;
    host.ApplySnapshot(copy);
    context.progress.work += WORK_OF_A_START;
    // Taken after the snapshot and before the re-deal, so undoing to this point removes the new
    // cards, the candidate and all later play. With PLAYOUT_TURNS at 1, a playout begun in turn 7
    // has 8 as its end turn.
    p.undoPosition = copy.GetUndoBuffer().GetRecordCount();
    p.endTurn = copy.GetTurnStructure().GetTurnNumber() + PLAYOUT_TURNS;
    p.updates = 0;
    p.memoryTurn = -1;
    p.refused.clear();
    // Mixing in the number of finished playouts gives each one another deal, yet the same deal
    // again when the search is repeated from the same seed.
    if (const CTeam* team = context.searchingTeam.load()) RedealHiddenCards(copy, *team, mix(p.seed, static_cast<uint64_t>(p.done)));
    p.heldTeam = -1;
    if (context.givenDecision) {
        const VOR::CTurnStructure& turn = copy.GetTurnStructure();
        const CTeam* team = context.searchingTeam.load();
        // A pass must remain a pass: without this hold, ActBySimpleRules could play a land or
        // spell for the team in the same step, and the score would belong to that play.
        if (context.givenDecision->kind == CAIDecision::PASS && team) {
            p.heldTeam = team->GetUniqueId();
            p.heldTurn = turn.GetTurnNumber();
            p.heldStep = turn.GetStep();
        }
        // A copy is executed, so the given decision stays available for the next playout and for
        // the result.
        CAIDecision run = *context.givenDecision;
        run.duel = &copy;
        context.progress.executing = true;
        run.Execute();
        context.progress.executing = false;
    }
    p.running = true;
}

void endPlayout(CSearchContext& context, ISearchHost& host)
{
    CDuel& copy = *context.duelCopy;
    PlayoutProgress& p = context.playout;
    // The score has to be read before the rollback below, which removes the final position.
    p.sum += scoreOf(context, host, copy);
    ++p.done;
    ++p.finished;
    g_playoutsFinished.fetch_add(1, std::memory_order_relaxed);
    ++context.progress.nodes;
    context.progress.work += WORK_OF_A_SCORE;
    copy.UndoToPosition(p.undoPosition);
    p.running = false;
}

void finishPlayouts(CSearchContext& context, ISearchHost& host)
{
    PlayoutProgress& p = context.playout;
    host.ApplySnapshot(*context.duelCopy);
    context.results.Clear();
    // The check on done also guards the division for the mean. Without a given decision the
    // results stay empty, but the search still finishes.
    if (context.givenDecision && p.done > 0) {
        CAIDecision result = *context.givenDecision;
        result.secondScore = static_cast<float>(p.sum / p.done);
        result.searchState = CAIDecision::STATE_SETTLED;
        result.assignedWorker = nullptr;
        context.results.Append(result);
    }
    p.wanted = 0;
    context.state = CSearchContext::STATE_FINISHED;
}

} // namespace

void SetTopRowPlayouts(bool on) { g_topRowPlayouts = on; }

bool TopRowPlayouts() { return g_topRowPlayouts.load(); }

int64_t PlayoutsFinished() { return g_playoutsFinished.load(std::memory_order_relaxed); }

// Round 1 gives 4, round 2 gives 8 and round 3 gives 16. The clamp holds rounds below 1 at 4 and
// rounds from 11 on at 4096, which keeps the shift in range.
int32_t PlayoutsOfRound(int32_t round) { return PLAYOUTS_FIRST_ROUND << std::clamp(round - 1, 0, 10); }

// A count below 1 still runs one playout. The seed reads the copy's present position, so the copy
// must already stand where the search begins. The lifetime counters finished and updatesRun are
// not reset.
void AssignPlayouts(CSearchContext& context, int32_t count)
{
    PlayoutProgress& p = context.playout;
    p.wanted = std::max(count, 1);
    p.done = 0;
    p.running = false;
    p.sum = 0.0;
    p.seed = context.duelCopy ? seedFor(*context.duelCopy, context.givenDecision.get(), p.wanted) : 0;
}

bool DispatchPlayouts(CSearchContext& context, ISearchHost& host)
{
    if (!context.duelCopy || host.IsMainDuelRewinding() || host.IsHeld()) return false;
    PlayoutProgress& p = context.playout;
    CDuel& copy = *context.duelCopy;
    if (!p.running) {
        // The last playout ends with a false return; the result is reported by the next dispatch,
        // which finds done equal to wanted.
        if (p.done >= p.wanted) {
            finishPlayouts(context, host);
            return true;
        }
        startPlayout(context, host);
    }
    const CTeam* team = context.searchingTeam.load();
    for (int32_t i = 0; i < PLAYOUT_UPDATES_PER_DISPATCH; ++i) {
        const bool idle = copyIsIdle(copy);
        // The horizon waits for an idle copy with an empty stack, so effects waiting at the start
        // of the end turn resolve before scoring. A decided game or the update limit ends the
        // playout even while the copy is busy.
        const bool atHorizon = idle && copy.GetTurnStructure().GetTurnNumber() >= p.endTurn && copy.GetStack().IsEmpty();
        if (IsGameDecided(copy, team) || atHorizon || p.updates >= PLAYOUT_MAX_UPDATES) {
            endPlayout(context, host);
            return false;
        }
        if (idle) ActBySimpleRules(copy, p);
        copy.Update();
        ++p.updates;
        ++p.updatesRun;
        ++context.progress.work;
    }
    return false;
}

void RedealHiddenCards(CDuel& copy, const CTeam& team, uint64_t seed)
{
    // One generator serves all players in turn, so the result depends on the order of the players
    // as well as on the seed.
    std::mt19937_64 rng(seed);
    for (CPlayer* player : copy.GetPlayers()) {
        if (!player || player->IsOutOfTheGame()) continue;
        const bool other = player->GetTeam() != &team;
        if (other) {
            // The hand's unseen cards go back among the library's, and as many come out again.
            std::vector<CObject*> unseen;
            for (CObject* card : player->GetHand())
                if (card->IsCard() && !card->IsRevealedTo(&team)) unseen.push_back(card);
            if (!unseen.empty() && !player->GetLibrary().empty()) {
                // The hand keeps its size. With 3 unseen cards in hand and 40 in the library, the
                // pool of 43 is shuffled and cut to 3; unseen cards that were not drawn go to the
                // library, and drawn cards already in hand do not move.
                std::vector<CObject*> pool = unseen;
                for (CObject* card : player->GetLibrary())
                    if (!card->IsRevealedTo(&team)) pool.push_back(card);
                std::shuffle(pool.begin(), pool.end(), rng);
                pool.resize(unseen.size());
                for (CObject* card : unseen)
                    if (std::find(pool.begin(), pool.end(), card) == pool.end()) card->MoveToZone(VOR::ZONE_LIBRARY, player, -1, 0, false);
                for (CObject* card : pool)
                    if (card->GetZone() == VOR::ZONE_LIBRARY) card->MoveToZone(VOR::ZONE_HAND, player, -1, 0, false);
            }
        }
        // The searching team knows the order of a library revealed to one of its players, so that
        // library is not shuffled.
        if (player->GetLibraryRevealedTo() && player->GetLibraryRevealedTo()->GetTeam() == &team) continue;
        shuffleLibrary(copy, *player, rng);
    }
}

void ActBySimpleRules(CDuel& copy, PlayoutProgress& memory)
{
    VOR::CTurnStructure& turn = copy.GetTurnStructure();
    const int32_t step = turn.GetStep();
    // A new turn or step clears the refused cards, since a card that could not be played before
    // may be playable now.
    if (memory.memoryTurn != turn.GetTurnNumber() || memory.memoryStep != step) {
        memory.memoryTurn = turn.GetTurnNumber();
        memory.memoryStep = step;
        memory.refused.clear();
    }
    const int32_t combat = copy.GetCombat().GetState();
    if (combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS || combat == VOR::COMBAT_STATE_DECLARING_BLOCKERS) {
        const bool attacking = combat == VOR::COMBAT_STATE_DECLARING_ATTACKERS;
        // Every player declares before any finishes: a declaration that changes the attackers
        // reopens the declarations of the whole team.
        std::vector<CPlayer*> declaring;
        for (CPlayer* player : copy.GetPlayers())
            if (player && !player->IsOutOfTheGame() && player->GetDeclarationMode() == combat) declaring.push_back(player);
        if (!declaring.empty()) {
            for (CPlayer* player : declaring) {
                if (attacking) VOR::SimpleSeatAttacks(copy, *player);
                else VOR::SimpleSeatBlocks(copy, *player);
            }
            for (CPlayer* player : declaring) {
                if (attacking) player->FinishDeclaringAttackers(false);
                else player->FinishDeclaringBlockers(false);
            }
            return;
        }
    }
    // An open decision stops both plays and the pass; the caller's next update runs with it still
    // open.
    for (CPlayer* player : copy.GetPlayers())
        if (player && player->HasDecisions()) return;
    if ((step == VOR::STEP_MAIN_1 || step == VOR::STEP_MAIN_2) && copy.GetStack().IsEmpty()) {
        CTeam* active = turn.GetActiveTeam();
        const bool held = active && active->GetUniqueId() == memory.heldTeam && turn.GetTurnNumber() == memory.heldTurn &&
                          step == memory.heldStep;
        if (active && !held) {
            for (CPlayer* player : active->GetPlayers())
                if (!player->IsOutOfTheGame() && simplePlay(*player, memory)) return;
        }
    }
    // Reached only when nobody had to declare, no decision was open and no card was played, so
    // each call makes at most one play before the copy is updated.
    turn.PassPriority();
}

} // namespace AI
