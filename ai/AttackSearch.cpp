/*
 * Searches how many creatures of each group should attack and ranks the answers. Prepare collects
 * defenders, groups and fixed attackers from the duel and builds the counter and the rules that
 * the later steps rely on. Begin finds the number of unmet requirements to accept and sets the
 * start of the walk; Continue steps m_walk, skips combinations above that number and scores the
 * others with a BlockSearch for the reply. Results gather in m_results and are sorted when the
 * walk ends, so MakeDecision's ranking holds from then on. DeclarationStands and MinimalAttacks
 * need Prepare but not Begin.
 */
#include "ai/AttackSearch.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace AI {

namespace {

// A list of this size or more makes AttackRules trivial, and Count then answers 0 without looking
// at the requirements.
constexpr int32_t MAX_TABLE_SIZE = 256;
// Bounds the walk round the neighbour teams in Prepare, which otherwise ends on null or on coming
// back to the searching team.
constexpr int32_t MAX_DEFENDER_TEAMS = 4;
// Past these many possible attackers only the combinations with few attackers or few held back
// are tried: the band width below, wider with the full options.
constexpr int32_t BAND_ATTACKERS = 8;
constexpr int32_t BAND_ATTACKERS_FULL = 12;
// The edge sets both bounds given to BandedStep: ten possible attackers and an edge of 2 give 2
// and 8.
constexpr int32_t BAND_EDGE = 2;
constexpr int32_t BAND_EDGE_FULL = 4;

bool has(const VOR::CObject& object, int32_t characteristic)
{
    return object.GetCharacteristics().GetCounter(characteristic) > 0;
}

bool mustAttack(const VOR::CObject& object)
{
    return has(object, VOR::CHARACTERISTIC_MUST_ATTACK) || has(object, VOR::CHARACTERISTIC_MUST_ATTACK_EACH_TURN) ||
           object.GetCharacteristics().GetMustAttackCount() > 0;
}

AttackRules::Creature requirementOf(const VOR::CObject& object)
{
    return {mustAttack(object), has(object, VOR::CHARACTERISTIC_CANNOT_ATTACK_ALONE)};
}

// Who decides the creature's attacks: its controller, or the player its controller hands its
// attacks to while that player is in the game.
const VOR::CPlayer* attackDecider(const VOR::CObject& object)
{
    const VOR::CPlayer* controller = object.GetController();
    if (!controller) return nullptr;
    const VOR::CPlayer* decider = controller->GetAttackController();
    return decider && !decider->IsOutOfTheGame() ? decider : controller;
}

bool dealsCombatDamage(const VOR::CObject& object)
{
    uint32_t attack = 0;
    uint32_t defence = 0;
    object.GetCombatProfile(0, 0, attack, defence);
    // Only the low 16 bits are tested, so whatever the upper half holds does not count as damage
    // here.
    return (attack & 0xFFFFu) != 0; // the first-strike and the regular step's damage
}

} // namespace

// ---- requirements ---------------------------------------------------------------------------------

void AttackRules::Build(const std::vector<Creature>& groups, const std::vector<Creature>& declared,
                        const std::vector<Creature>& notAttacking, int32_t attackerLimit)
{
    m_groups = groups;
    m_declared = declared;
    m_notAttacking = notAttacking;
    m_limit = attackerLimit;
    // Without an attacker limit and without a restricted creature in the three lists there is
    // nothing to check, and Count can skip its loops for every combination.
    bool any = attackerLimit > 0;
    for (const auto* list : {&groups, &declared, &notAttacking})
        for (const Creature& c : *list) any |= c.mustAttack || c.cannotAttackAlone;
    m_trivial = !any || groups.size() >= MAX_TABLE_SIZE || declared.size() >= MAX_TABLE_SIZE ||
                notAttacking.size() >= MAX_TABLE_SIZE;
}

int32_t AttackRules::Count(const CombinationCounter& counter) const
{
    if (m_trivial) return 0;
    int32_t count = 0;
    // Declared attackers take part in every combination, so they count as company for the others
    // and may also be the lone attacker themselves.
    int32_t attackers = static_cast<int32_t>(m_declared.size());
    bool lone = false;
    for (const Creature& c : m_declared) lone |= c.cannotAttackAlone;
    for (size_t g = 0; g < m_groups.size(); ++g) {
        // Groups beyond the counter's positions have no digit. They count as staying home and,
        // with a limit of 0, add no unmet requirement.
        const int32_t digit = g < static_cast<size_t>(counter.GetPositionCount()) ? counter.GetDigit(static_cast<int32_t>(g)) : 0;
        const int32_t limit = g < static_cast<size_t>(counter.GetPositionCount()) ? counter.GetLimit(static_cast<int32_t>(g)) : 0;
        attackers += digit;
        lone |= digit > 0 && m_groups[g].cannotAttackAlone;
        // Each member held back from a must-attack group is one unmet requirement: a group of 3
        // with digit 1 adds 2.
        if (m_groups[g].mustAttack) count += limit - digit;
    }
    for (const Creature& c : m_notAttacking) count += c.mustAttack ? 1 : 0;
    // With one attacker in total, lone can only have been set by that attacker, so it would attack
    // alone. Two such creatures attacking together pass.
    if (lone && attackers == 1) return ILLEGAL;
    if (m_limit > 0 && attackers > m_limit) return ILLEGAL;
    return count;
}

// ---- preparing ----------------------------------------------------------------------------------

bool AttackSearch::alike(const VOR::CObject& a, const VOR::CObject& b) const
{
    if (!a.IsInterchangeableWith(m_team, &b)) return false;
    // Alike on the board is not yet alike in a fight: a keyword one of them gained alone (a
    // temporary flying, say) changes what blocks it and what it deals.
    const VOR::CCardCharacteristics& ca = a.GetCharacteristics();
    const VOR::CCardCharacteristics& cb = b.GetCharacteristics();
    // Counters are compared by value and not just by presence, so a count of 1 and a count of 2
    // put two creatures in different groups.
    for (int32_t k = 0; k < VOR::CHARACTERISTIC_COUNT; ++k)
        if (ca.GetCounter(k) != cb.GetCounter(k)) return false;
    return true;
}

void AttackSearch::addToGroup(VOR::CObject& creature)
{
    for (Group& group : m_groups) {
        // The first member stands for its whole group here, in the requirements and in the bonus,
        // so whatever those depend on has to be covered by alike.
        if (alike(*group.members.front(), creature)) {
            group.members.push_back(&creature);
            return;
        }
    }
    Group group;
    group.members.push_back(&creature);
    // Targets are worked out once, for the creature that founds the group, so Prepare must have
    // filled m_defenders before it adds creatures.
    for (VOR::CPlayer* defender : m_defenders)
        if (creature.CanAttackPlayer(defender)) group.targets.push_back(defender);
    m_groups.push_back(std::move(group));
}

void AttackSearch::Prepare(VOR::CDuel& duel, VOR::CTeam& team, const Options& options)
{
    m_duel = &duel;
    m_team = &team;
    m_options = options;
    const VOR::CDuel* main = duel.IsMainDuel() ? &duel : VOR::CDuel::MainDuel();
    // The main duel's setting can switch the simple walk on, but it does not switch off what the
    // caller asked for.
    m_options.simpleAttack |= main && main->IsSimpleAttackSearch();
    m_defenders.clear();
    m_groups.clear();
    m_declared.clear();
    m_notAttacking.clear();
    m_results.clear();
    m_mustAttack = 0;
    // -1 marks the legal count as not yet found. DeclarationStands and MinimalAttacks look for it
    // themselves while it is negative.
    m_legalBest = -1;

    // Defenders in turn order from the attacking team's neighbour.
    const bool reversed = duel.GetTurnStructure().IsTurnOrderReversed();
    const VOR::CTeam* active = duel.GetTurnStructure().GetActiveTeam();
    VOR::CTeam* next = team.GetNeighbourTeam(reversed);
    for (int32_t k = 0; k < MAX_DEFENDER_TEAMS && next && next != &team; ++k) {
        // The active team is passed over as a defender, also when the search runs for another
        // team.
        if (next != active)
            for (VOR::CPlayer* player : next->GetPlayers())
                if (!player->IsOutOfTheGame()) m_defenders.push_back(player);
        next = next->GetNeighbourTeam(reversed);
    }

    const std::vector<VOR::CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
    // A copy is sorted, so the duel's own list keeps its order. The counter's positions follow
    // from this sort, and with them the tie breaks in better.
    std::vector<VOR::CObject*> permanents = battlefield ? *battlefield : std::vector<VOR::CObject*>();
    // Groups and their members follow object ids, whatever order the battlefield list has.
    std::sort(permanents.begin(), permanents.end(), [](const VOR::CObject* a, const VOR::CObject* b) { return a->GetId() < b->GetId(); });
    for (VOR::CObject* object : permanents) {
        const VOR::CPlayer* decider = attackDecider(*object);
        if (!decider || decider->GetTeam() != &team || !object->CanAttack(false)) continue;
        if (mustAttack(*object)) ++m_mustAttack;
        // A human's creatures are taken as they stand: the attacking ones join every combination
        // through m_declared, the others still count for the requirements through m_notAttacking.
        // Neither kind gets a position in the counter.
        if (options.fullOptions && !options.freeHumans && decider->GetKind() != VOR::PLAYER_KIND_COMPUTER) {
            if (object->IsAttacking()) m_declared.push_back({object, object->GetAttackedPlayer()});
            else m_notAttacking.push_back(object);
            continue;
        }
        object->UpdateScore();
        addToGroup(*object);
    }
    // Groups past MAX_POSITIONS get no digit, so their creatures stay home in all combinations
    // tried. Groups form in id order, so the ones founded last, by the higher ids, are left out.
    const int32_t positions = std::min<int32_t>(static_cast<int32_t>(m_groups.size()), CombinationCounter::MAX_POSITIONS);
    m_counter.Build(positions);
    for (int32_t p = 0; p < positions; ++p) m_counter.SetLimit(p, static_cast<int32_t>(m_groups[static_cast<size_t>(p)].members.size()));
    std::vector<AttackRules::Creature> groups;
    std::vector<AttackRules::Creature> declared;
    std::vector<AttackRules::Creature> staying;
    for (const Group& group : m_groups) groups.push_back(requirementOf(*group.members.front()));
    for (const CombatAttacker& attacker : m_declared) declared.push_back(requirementOf(*attacker.object));
    for (const VOR::CObject* creature : m_notAttacking) staying.push_back(requirementOf(*creature));
    m_rules.Build(groups, declared, staying, 0);
}

// ---- legality -------------------------------------------------------------------------------------

RequirementCount AttackSearch::requirements() const
{
    return [this](const CombinationCounter& combination) { return m_rules.Count(combination); };
}

void AttackSearch::findLegal(const SearchClock& clock)
{
    // The legal count has to come from the same kind of walk as the scoring. In a simple search, a
    // count that only several attackers together can reach would rule out every single-attacker
    // combination.
    const CombinationWalk walk = m_options.simpleAttack ? CombinationWalk::SINGLE_ONE : CombinationWalk::COUNTDOWN;
    m_legalBest = FindLegalCombination(m_counter, m_rules.IsTrivial(), requirements(), m_duel->IsMainDuel(), walk, clock).count;
}

// ---- combinations -------------------------------------------------------------------------------

std::vector<CombatAttacker> AttackSearch::AttackersOf(const CombinationCounter& counter, const CombinationCounter* defenders) const
{
    std::vector<CombatAttacker> attackers = m_declared;
    int32_t attacking = 0; // attacking groups so far: the defender layer's position
    for (int32_t g = 0; g < counter.GetPositionCount(); ++g) {
        const int32_t digit = counter.GetDigit(g);
        if (digit <= 0) continue;
        const Group& group = m_groups[static_cast<size_t>(g)];
        VOR::CPlayer* target = group.targets.empty() ? nullptr : group.targets.front();
        if (defenders && defenders->GetPositionCount() > 0) {
            // The layer has one position for each attacking group or a single shared one. The min
            // sends every group to the shared position in the second case: with its digit at 1,
            // all of them go for m_defenders[1].
            const int32_t position = std::min(attacking, defenders->GetPositionCount() - 1);
            target = m_defenders[static_cast<size_t>(defenders->GetDigit(position))];
        }
        ++attacking;
        for (int32_t m = 0; m < digit && m < static_cast<int32_t>(group.members.size()); ++m) attackers.push_back({group.members[static_cast<size_t>(m)], target});
    }
    return attackers;
}

bool AttackSearch::defenderLayer() const
{
    const int32_t count = static_cast<int32_t>(m_defenders.size());
    // With fewer than two defenders there is nothing to choose. Without the layer each group goes
    // for the first entry of its own targets.
    return m_options.fullOptions && !m_duel->IsTwoHeaded() && count >= 2 && count <= MAX_DEFENDERS;
}

// A strict order for the sorts: higher score, then fewer attackers, then the lower digit at the
// first position that differs, then the lower defender index. At equal scores the digits 1, 2 rank
// before 2, 1; full equals give false.
bool AttackSearch::better(const SearchResult& a, const SearchResult& b) const
{
    if (a.score != b.score) return a.score > b.score;
    CombinationCounter ca = a.counter;
    CombinationCounter cb = b.counter;
    if (ca.SumOfDigits() != cb.SumOfDigits()) return ca.SumOfDigits() < cb.SumOfDigits();
    for (int32_t p = 0; p < ca.GetPositionCount(); ++p)
        if (ca.GetDigit(p) != cb.GetDigit(p)) return ca.GetDigit(p) < cb.GetDigit(p);
    for (int32_t p = 0; p < a.defenders.GetPositionCount() && p < b.defenders.GetPositionCount(); ++p)
        if (a.defenders.GetDigit(p) != b.defenders.GetDigit(p)) return a.defenders.GetDigit(p) < b.defenders.GetDigit(p);
    return false;
}

void AttackSearch::store(const SearchResult& result)
{
    // At the cap the list is cut to its best 20 before the new result goes in, so it stays bounded
    // and a low-ranked result can be lost. Between such cuts the list is unsorted until Continue
    // ends the walk.
    if (static_cast<int32_t>(m_results.size()) >= RESULT_CAP) {
        std::stable_sort(m_results.begin(), m_results.end(), [this](const SearchResult& a, const SearchResult& b) { return better(a, b); });
        m_results.resize(RESULTS_KEPT_ON_CAP);
    }
    m_results.push_back(result);
}

bool AttackSearch::scoreCombination(const CombinationCounter& counter, const CombatScoring& scoring, const SearchClock& clock)
{
    // The defender layer: each attacking group picks its defender while that gives few
    // assignments, else all groups go for one defender together.
    CombinationCounter defenders;
    int32_t attackingGroups = 0;
    for (int32_t g = 0; g < counter.GetPositionCount(); ++g) attackingGroups += counter.GetDigit(g) > 0 ? 1 : 0;
    if (defenderLayer() && attackingGroups > 0) {
        int32_t product = 1;
        // The loop stops once the bound is passed, so the product cannot run away. Two defenders
        // and three attacking groups give 8 assignments and a position for each group; a fourth
        // group gives 16, above 9, and all groups then share one position.
        for (int32_t i = 0; i < attackingGroups && product <= DEFENDER_PRODUCT; ++i) product *= static_cast<int32_t>(m_defenders.size());
        const int32_t positions = product <= DEFENDER_PRODUCT ? attackingGroups : 1;
        defenders.Build(positions);
        for (int32_t p = 0; p < positions; ++p) defenders.SetLimit(p, static_cast<int32_t>(m_defenders.size()) - 1);
    } else {
        defenders.Build(0);
    }
    // The walk begins with the last defender at every position and counts down towards the first.
    defenders.SetAllToLimits();
    float bonus = 0.0f;
    // The bonus is per attacking creature: a digit of 2 in a group with a bonus of 1.5 adds 3.
    // Declared attackers add nothing, as they are the same in every combination.
    for (int32_t g = 0; g < counter.GetPositionCount(); ++g) bonus += static_cast<float>(counter.GetDigit(g)) * m_groups[static_cast<size_t>(g)].bonus;
    if (!m_duel->GetTurnStructure().IsActiveTeam(m_team)) bonus = -bonus;
    do {
        const std::vector<CombatAttacker> attackers = AttackersOf(counter, &defenders);
        // Stays true when nobody attacks, so holding everyone back is scored as well. One attacker
        // without a target, or unable to attack it, rules out the whole assignment.
        bool reachable = true;
        for (const CombatAttacker& attacker : attackers) reachable &= attacker.defender && attacker.object->CanAttackPlayer(attacker.defender);
        // In a do loop, continue goes on to the condition, so Countdown still moves to the next
        // assignment.
        if (!reachable) continue;
        BlockSearch blocks;
        BlockSearch::Options options;
        options.others = true;
        options.prediction = true;
        options.indirect = true;
        blocks.Prepare(*m_duel, *m_team, &attackers, options);
        // The prediction keeps to the same clock: on a crowded board an unlimited block search
        // for every attack combination would never end.
        blocks.Run(scoring, clock);
        // Without a predicted reply this attack has no score. The false makes the walk end with
        // the results stored so far.
        if (blocks.GetResults().empty()) return false;
        SearchResult result;
        result.counter = counter;
        result.hasDefenders = defenders.GetPositionCount() > 0;
        result.defenders = defenders;
        result.score = bonus + blocks.GetBest().score;
        store(result);
        ++m_scored;
        // On a single processor the search gives up the core briefly after each scored assignment,
        // so that other threads get to run.
        if (clock.singleProcessor) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Checked after storing and only with at least two results held, so a late clock still
        // leaves a choice. Predictions do not stop here. With a factor of 0.5 and a window of 4
        // the search stops once Elapsed passes 2.
        if (!m_options.prediction && !clock.untimed && m_results.size() > 1 && clock.Elapsed() > scoring.timeoutFactor * clock.window)
            return false;
    } while (defenders.Countdown());
    return true;
}

bool AttackSearch::Run(const CombatScoring& scoring, const SearchClock& clock)
{
    if (!Begin(scoring, clock)) return false;
    Continue(0);
    return !m_results.empty();
}

bool AttackSearch::Begin(const CombatScoring& scoring, const SearchClock& clock)
{
    m_results.clear();
    m_running = false;
    m_scored = 0;
    m_lastCost = 0;
    // Scoring and clock are kept as copies because later Continue calls use them after the
    // caller's arguments may be gone.
    m_scoring = scoring;
    m_clock = clock;
    for (Group& group : m_groups) {
        const VOR::CObject& first = *group.members.front();
        // Taking part is worth something only to a creature that deals combat damage: one
        // without power gains nothing by attacking and only risks itself.
        group.bonus = dealsCombatDamage(first) ? scoring.combatInvolved * scoring.CreatureScore(first) : 0.0f;
        // Attacking does not tap a creature with vigilance, so scoring.tapping is added for the
        // others only.
        if (!has(first, VOR::CHARACTERISTIC_VIGILANCE)) group.bonus += scoring.tapping;
    }
    findLegal(m_clock);
    // m_running is still false here, so a Continue after this returns true at once and finds no
    // results.
    if (m_legalBest == AttackRules::ILLEGAL) return false;

    m_total = m_counter.SumOfLimits();
    // The threshold itself is still walked in full: without the full options 8 possible attackers
    // are, and 9 are the first to be banded.
    m_banded = !m_options.simpleAttack && m_total > (m_options.fullOptions ? BAND_ATTACKERS_FULL : BAND_ATTACKERS);
    m_edge = m_options.fullOptions ? BAND_EDGE_FULL : BAND_EDGE;
    m_walk = m_counter;
    m_zeroPending = m_options.simpleAttack;
    if (!m_options.simpleAttack) m_walk.SetAllToLimits();
    m_running = true;
    return true;
}

int64_t AttackSearch::GetWorkDone() const { return m_clock.work ? *m_clock.work : m_scored; }

bool AttackSearch::score(const CombinationCounter& counter)
{
    const int64_t before = GetWorkDone();
    const bool on = scoreCombination(counter, m_scoring, m_clock);
    // Taken as a difference of GetWorkDone, so the cost is in the same unit as the slice whichever
    // count is in use.
    m_lastCost = GetWorkDone() - before;
    return on;
}

bool AttackSearch::Continue(int64_t slice)
{
    if (!m_running) return true;
    if (slice < 0) return false;
    const int64_t start = GetWorkDone();
    // A slice ends before a combination that would take it past its bound if it cost what the
    // last one did (a combination's predicted blocks cost about the same as its neighbour's),
    // and after at least one.
    const auto spent = [&] {
        const int64_t done = GetWorkDone() - start;
        // With a slice of 100, 70 done and a last cost of 40, the next combination would reach
        // 110, so the slice ends; a last cost of 30 gives exactly 100 and goes on. While done is 0
        // the slice cannot end.
        return slice > 0 && done > 0 && done + m_lastCost > slice;
    };
    bool more = true;
    if (m_zeroPending) {
        // No attack first, then each group alone with one attacker.
        m_zeroPending = false;
        m_walk.SetAllToZero();
        if (m_rules.Count(m_walk) <= m_legalBest) score(m_walk);
        m_walk.StartSingleOne();
        // Nothing chosen after the start means there is no group to send, so the empty attack was
        // the one candidate.
        if (m_walk.CountChosen() == 0) {
            m_walk.SetAllToZero();
            more = false;
        }
    }
    while (more) {
        const bool legal = m_rules.Count(m_walk) <= m_legalBest;
        // Returns before m_walk is stepped, so the next call takes up this same combination.
        // Combinations skipped as illegal do not end a slice.
        if (legal && spent()) return false;
        // A stop from score ends the whole walk and not just the slice: what was scored is sorted
        // below and the call returns true.
        if (legal && !score(m_walk)) break;
        if (m_options.simpleAttack) more = m_walk.SingleOneStep();
        else if (m_banded) more = m_walk.BandedStep(m_edge, m_total - m_edge);
        else more = m_walk.Countdown();
    }
    m_running = false;
    std::stable_sort(m_results.begin(), m_results.end(), [this](const SearchResult& a, const SearchResult& b) { return better(a, b); });
    return true;
}

// ---- decisions ------------------------------------------------------------------------------------

bool AttackSearch::MakeDecision(int32_t n, VOR::CAIDecision& decision) const
{
    if (n < 0 || n >= static_cast<int32_t>(m_results.size()) || !m_duel || !m_team) return false;
    // The search may have run on another duel, but the decision names the main duel's objects, so
    // creatures are looked up there by id and players are translated.
    VOR::CDuel* main = m_duel->IsMainDuel() ? m_duel : VOR::CDuel::MainDuel();
    if (!main) return false;
    const SearchResult& result = m_results[static_cast<size_t>(n)];
    decision.Reset(m_team->GetActivePlayer(), main, VOR::CAIDecision::DECLARE_ATTACKS, result.searchState);
    decision.score = result.score;
    decision.onBehalf = m_options.prediction;
    for (const CombatAttacker& attacker : AttackersOf(result.counter, result.hasDefenders ? &result.defenders : nullptr)) {
        VOR::CObject* object = main->FindObjectByKey(static_cast<int32_t>(attacker.object->GetId()));
        VOR::CPlayer* target = decision.TranslatePlayer(attacker.defender);
        // A creature or player without a counterpart in the main duel is left out, so the decision
        // can hold fewer attackers than the combination.
        if (object && target) decision.pairings.push_back({object, VOR::CObject::ATTACK_TARGET_PLAYER, target, nullptr});
    }
    return true;
}

CombinationCounter AttackSearch::CurrentCombination() const
{
    CombinationCounter current = m_counter;
    current.SetAllToZero();
    for (int32_t g = 0; g < current.GetPositionCount(); ++g) {
        int32_t attacking = 0;
        // Counts how many members attack and not which ones, which is enough because the members
        // are alike: any 2 of 4 attacking give the digit 2.
        for (const VOR::CObject* member : m_groups[static_cast<size_t>(g)].members) attacking += member->IsAttacking() ? 1 : 0;
        current.SetDigit(g, attacking);
    }
    return current;
}

bool AttackSearch::DeclarationStands(const SearchClock& clock)
{
    // Reuses the count a Begin has found since the last Prepare, and searches for it otherwise.
    if (m_legalBest < 0) findLegal(clock);
    const int32_t count = m_rules.Count(CurrentCombination());
    return count != AttackRules::ILLEGAL && count <= m_legalBest;
}

bool AttackSearch::MinimalAttacks(const SearchClock& clock, VOR::CAIDecision& decision)
{
    if (m_legalBest < 0) findLegal(clock);
    // Replaces the results of an earlier search, so index 0 below is the minimal combination.
    // Calling this between the slices of a running search would lose what it has scored.
    m_results = {MinimalCombination(m_counter, m_rules.IsTrivial(), requirements(), m_legalBest, Commitment::CREATURES, clock)};
    return MakeDecision(0, decision);
}

} // namespace AI
