/*
 * Searches for the blocks one side should declare, or is likely to declare, in a combat. Prepare
 * turns the creatures into entries, each with a list of attackers it may block, and a counter then
 * holds one digit per entry: 0 for no block, d for the entry's option d - 1. After Prepare, either
 * Run does the whole search at once, or Begin and repeated Continue calls do it in slices. Both
 * look for the fewest unmet block requirements, freeze some digits greedily when there are too
 * many combinations, and then walk the rest, scoring with Estimate those that the rules let
 * through. The kept results share one strict order, and MakeDecision turns one of them into a
 * decision on the main duel.
 */
#include "ai/BlockSearch.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/duel/AIDecision.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace AI {

namespace {

// The characteristic of a creature that may block any number of attackers.
constexpr int32_t CAN_BLOCK_ANY_NUMBER_OF_CREATURES = 60;
// Each round freezes one position, so the greedy pass stops after this many entries even if the
// combinations left still exceed GREEDY_PRODUCT.
constexpr int32_t GREEDY_ROUNDS = 24;
constexpr int32_t MAX_TABLE_SIZE = 256; // past this many the requirements are not checked
// Below 0 life a life point weighs ten times its table value: losing is worse than low life.
constexpr float BELOW_ZERO_WEIGHT = 10.0f;
// Players at this index or later get no life slot, so damage and lifelink that concern them are
// left out of the estimate.
constexpr int32_t MAX_PLAYERS = 4;
// A life point lost below what the attackers that live through this combat can deal next turn
// weighs this many times its table value: low life left in reach of the board is nearly a loss,
// which the table alone, fitted to life totals in general, prices below a small creature.
constexpr float IN_REACH_WEIGHT = 10.0f;

bool has(const VOR::CObject& object, int32_t characteristic)
{
    return object.GetCharacteristics().GetCounter(characteristic) > 0;
}

// What the estimate needs of one creature, read once per search. Every profile is made whole
// (profileOf, or from a kept basis), so it has no defaults: the estimate's rows of fighters are
// then left unset beyond the fighters it has.
struct Profile {
    int32_t firstStrike; // damage in the first-strike step
    int32_t regular;     // damage in the regular step
    int32_t toughness;
    bool trample;
    bool lifelink;
    bool deathtouchFirst;
    bool deathtouchRegular;
};

// Unpacks the two words of GetCombatProfile: the low byte of the attack word is first-strike
// damage, the next byte regular damage, and the top bits are flags. An attack word of 0x80000300
// reads as 3 regular damage with trample. A double striker with 6 in the regular byte comes out
// with 3.
Profile profileOf(const VOR::CObject& object)
{
    uint32_t attack = 0;
    uint32_t defence = 0;
    object.GetCombatProfile(0, 0, attack, defence);
    Profile p{};
    p.firstStrike = static_cast<int32_t>(attack & 0xFF);
    p.regular = static_cast<int32_t>((attack >> 8) & 0xFF);
    // The profile counts both hits of a double striker in its regular byte; each step deals one.
    if (has(object, VOR::CHARACTERISTIC_DOUBLE_STRIKE)) p.regular /= 2;
    p.toughness = static_cast<int32_t>(defence & 0xFF);
    p.trample = (attack >> 31) & 1u;
    p.lifelink = (attack >> 27) & 1u;
    p.deathtouchFirst = (attack >> 28) & 1u;
    p.deathtouchRegular = (attack >> 29) & 1u;
    return p;
}

// Sort key for the entries: 0 for first strike alone, 1 for double strike, 2 for neither. A
// creature with both characteristics counts as a double striker.
int32_t strikeOrder(const VOR::CObject& object)
{
    const bool doubleStrike = has(object, VOR::CHARACTERISTIC_DOUBLE_STRIKE);
    if (has(object, VOR::CHARACTERISTIC_FIRST_STRIKE) && !doubleStrike) return 0;
    return doubleStrike ? 1 : 2;
}

// The player whose life a player's damage comes off: the team's first player when the team
// shares one life total.
int32_t lifeSlotOf(const VOR::CDuel& duel, const VOR::CPlayer* player)
{
    // A result of -1 means no life total to change; callers test for it before using the slot as
    // an index.
    if (!player) return -1;
    const std::vector<VOR::CPlayer*>& players = duel.GetPlayers();
    const VOR::CTeam* team = player->GetTeam();
    // Members of a life-sharing team thus map to one slot: if players 0 and 1 share life and
    // player 0 is the team's first, damage to player 1 lands in slot 0.
    const VOR::CPlayer* holder = team && team->SharesLife() && team->GetFirstPlayer() ? team->GetFirstPlayer() : player;
    for (size_t i = 0; i < players.size() && i < MAX_PLAYERS; ++i)
        if (players[i] == holder) return static_cast<int32_t>(i);
    return -1;
}

// One player as the estimate finds it. The life here stays as it was before combat; gains and
// losses gather in a separate array, because the score needs the value before as well as after.
struct PlayerState {
    int32_t life = 0;
    bool onTeam = false;
    bool inGame = false;
    bool keepsOne = false; // may not be brought below 1 by the estimate
};

} // namespace

// ---- requirements ---------------------------------------------------------------------------------

void BlockRules::Build(const std::vector<CombatAttacker>& attackers, const std::vector<BlockerEntry>& entries, int32_t blockerLimit)
{
    // The attacker table must have its full size before the entries are read, because their
    // options index into it to count ableEntries.
    m_attackers.assign(attackers.size(), AttackerNeeds{});
    m_entries.clear();
    m_blockerLimit = blockerLimit;
    // Records whether something here could make Count return anything but 0. A blocker limit alone
    // is enough.
    bool any = blockerLimit > 0;
    for (size_t i = 0; i < attackers.size(); ++i) {
        const VOR::CObject& attacker = *attackers[i].object;
        AttackerNeeds& needs = m_attackers[i];
        needs.allMustBlock = has(attacker, VOR::CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE);
        needs.mustBeBlocked = has(attacker, VOR::CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE);
        // The three-blocker rule is tested second so that it replaces the 2 when an attacker has
        // both.
        if (has(attacker, VOR::CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_TWO_OR_MORE_CREATURES)) needs.leastBlockers = 2;
        if (has(attacker, VOR::CHARACTERISTIC_CANT_BE_BLOCKED_EXCEPT_BY_THREE_OR_MORE_CREATURES)) needs.leastBlockers = 3;
        any |= needs.allMustBlock || needs.mustBeBlocked || needs.leastBlockers > 0;
    }
    for (const BlockerEntry& entry : entries) {
        EntryNeeds needs;
        needs.mustBlock = (entry.flags & BlockerEntry::MUST_BLOCK) != 0;
        needs.cannotBlockAlone = has(*entry.blocker, VOR::CHARACTERISTIC_CANNOT_BLOCK_ALONE);
        needs.options = entry.options;
        needs.group = entry.group;
        any |= needs.mustBlock || needs.cannotBlockAlone;
        // A split creature has one option in each entry, so it still adds just one here for a
        // given attacker.
        for (int32_t option : entry.options) ++m_attackers[static_cast<size_t>(option)].ableEntries;
        m_entries.push_back(std::move(needs));
    }
    // Trivial rules make Count answer 0 at once, so the walk then rejects nothing on account of
    // requirements.
    m_trivial = !any || attackers.size() >= MAX_TABLE_SIZE || entries.size() >= MAX_TABLE_SIZE;
}

// Requirements and restrictions are handled differently: an unmet requirement adds to the count, a
// broken restriction makes the whole combination ILLEGAL. One idle creature can add more than one:
// if it could block an attacker that all creatures must block, it adds 1 for its own must-block
// flag and 1 for the attacker's unfilled place.
int32_t BlockRules::Count(const CombinationCounter& counter) const
{
    if (m_trivial) return 0;
    std::vector<int32_t> blocking(m_attackers.size(), 0);
    std::vector<int32_t> groups;
    int32_t count = 0;
    bool aloneRule = false;
    // Entries beyond the counter's positions are read as not blocking, but their must-block
    // requirement still counts.
    const size_t positions = std::min<size_t>(m_entries.size(), static_cast<size_t>(counter.GetPositionCount()));
    for (size_t e = 0; e < m_entries.size(); ++e) {
        const EntryNeeds& entry = m_entries[e];
        const int32_t digit = e < positions ? counter.GetDigit(static_cast<int32_t>(e)) : 0;
        if (digit == 0) {
            if (entry.mustBlock) ++count;
            continue;
        }
        ++blocking[static_cast<size_t>(entry.options[static_cast<size_t>(digit - 1)])];
        // Groups stand for creatures. A creature that blocks two attackers through two entries is
        // still one blocker for the alone rule and for the blocker limit.
        if (std::find(groups.begin(), groups.end(), entry.group) == groups.end()) groups.push_back(entry.group);
        aloneRule |= entry.cannotBlockAlone;
    }
    for (size_t a = 0; a < m_attackers.size(); ++a) {
        const AttackerNeeds& needs = m_attackers[a];
        // With 3 able entries and 2 of them blocking this attacker, 1 is added.
        if (needs.allMustBlock) count += needs.ableEntries - blocking[a];
        // An attacker that no entry can block leaves nothing unmet.
        if (needs.mustBeBlocked && needs.ableEntries > 0 && blocking[a] == 0) ++count;
        // Leaving the attacker unblocked is allowed; the minimum applies once somebody blocks it.
        // With leastBlockers 2, 0 or 2 blockers pass and 1 does not.
        if (blocking[a] > 0 && blocking[a] < needs.leastBlockers) return ILLEGAL;
    }
    // One group in total means a single creature blocks, so if it is one that cannot block alone
    // the combination falls.
    if (aloneRule && groups.size() == 1) return ILLEGAL;
    if (m_blockerLimit > 0 && static_cast<int32_t>(groups.size()) > m_blockerLimit) return ILLEGAL;
    return count;
}

// ---- preparing ----------------------------------------------------------------------------------

bool BlockSearch::canBlock(const VOR::CObject& blocker, const CombatAttacker& attacker) const
{
    // The object may be attacking a different player from the one this search supposes, so the
    // direct question to the blocker is asked just when both agree.
    if (attacker.object->IsAttacking() && attacker.object->GetAttackedPlayer() == attacker.defender)
        return blocker.CanBlockAttacker(nullptr, attacker.object);
    // An attack the search only supposes: the blocker must defend the attacked player (its team
    // when the team shares its life) and pass the attacker's evasion rules.
    const VOR::CPlayer* controller = blocker.GetController();
    if (!controller || !attacker.defender) return false;
    const VOR::CTeam* team = controller->GetTeam();
    const bool sameLife = team && team->SharesLife() && attacker.defender->GetTeam() == team;
    if (!sameLife && controller != attacker.defender) return false;
    return m_duel->GetCombat().CheckBlock(attacker.object, &blocker, nullptr);
}

// Adds the entries of one creature: none if it has nothing to block, one as a rule, or one per
// attacker if it can block several at once. The index only shifts where its list of options
// starts.
void BlockSearch::addEntries(VOR::CObject& blocker, int32_t index)
{
    const int32_t count = static_cast<int32_t>(m_attackers.size());
    BlockerEntry entry;
    entry.blocker = &blocker;
    const VOR::CPlayer* controller = blocker.GetController();
    const VOR::CPlayer* decider = controller ? controller->GetBlockController() : nullptr;
    if (m_options.declaredBlocks && decider && decider->GetKind() != VOR::PLAYER_KIND_COMPUTER && blocker.IsBlocking()) {
        // A human's declared blocks stand: the entry may block only what it blocks now.
        for (VOR::CObject* attacker : blocker.GetBlockedAttackers())
            for (int32_t a = 0; a < count; ++a)
                if (m_attackers[static_cast<size_t>(a)].object == attacker) entry.options.push_back(a);
        entry.flags = BlockerEntry::DECLARED;
    } else {
        // Each blocker lists its options from a different attacker, so equal scores do not all
        // favour the first attacker.
        for (int32_t k = 0; k < count; ++k) {
            // With 3 attackers and index 4 the options are tried in the order 1, 2, 0, so digit 1
            // may stand for a different attacker in each entry. Code that reads a digit must go
            // through the options.
            const int32_t a = (index + k) % count;
            if (canBlock(blocker, m_attackers[static_cast<size_t>(a)])) entry.options.push_back(a);
        }
        const auto lure = [&](int32_t a) {
            return has(*m_attackers[static_cast<size_t>(a)].object, VOR::CHARACTERISTIC_ALL_CREATURES_MUST_BLOCK_THIS_IF_ABLE);
        };
        if (std::any_of(entry.options.begin(), entry.options.end(), lure)) {
            entry.flags |= BlockerEntry::MUST_BLOCK;
            // When a creature is bound to a must-block-this attacker, its other options go, except
            // attackers that must themselves be blocked. This also keeps the digit's range, and so
            // the walk, smaller.
            std::erase_if(entry.options, [&](int32_t a) {
                return !lure(a) && !has(*m_attackers[static_cast<size_t>(a)].object, VOR::CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE);
            });
        }
        if (has(blocker, VOR::CHARACTERISTIC_MUST_BLOCK)) entry.flags |= BlockerEntry::MUST_BLOCK;
    }
    // A creature without options gets no entry even if it must block, so its requirement is never
    // counted as unmet.
    if (entry.options.empty()) return;
    // sortEntries compares the cached scores, so they have to be refreshed before it runs.
    blocker.UpdateScore();
    // The creature's id ties its entries together; Count and Estimate compare groups to avoid
    // counting one creature twice.
    entry.group = static_cast<int32_t>(blocker.GetId());
    // A declared creature is split when it blocks more than one attacker now, whatever its
    // characteristics say. One digit can name just one attacker, so several blocks need several
    // entries.
    const bool split = (entry.flags & BlockerEntry::DECLARED) ? entry.options.size() > 1
                                                              : has(blocker, CAN_BLOCK_ANY_NUMBER_OF_CREATURES);
    if (!split) {
        m_entries.push_back(std::move(entry));
        return;
    }
    for (size_t i = 0; i < entry.options.size(); ++i) {
        // The copies keep the flags. For a declared creature this means that each of its blocks
        // must be present for a combination to pass the quick test.
        BlockerEntry one = entry;
        one.options = {entry.options[i]};
        if (i > 0) one.flags |= BlockerEntry::SPLIT_COPY;
        m_entries.push_back(std::move(one));
    }
}

// Fixes which entry belongs to which counter position, so it has to run before the digit limits
// are set and not again during the search. Strikers in the first step come first, then higher
// scores, then lower ids, which makes the order the same from run to run. Copies of one creature
// compare equal and keep their order through the stable sort.
void BlockSearch::sortEntries()
{
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const BlockerEntry& a, const BlockerEntry& b) {
        const int32_t sa = strikeOrder(*a.blocker);
        const int32_t sb = strikeOrder(*b.blocker);
        if (sa != sb) return sa < sb;
        if (a.blocker->GetCachedScore() != b.blocker->GetCachedScore())
            return a.blocker->GetCachedScore() > b.blocker->GetCachedScore();
        return a.blocker->GetId() < b.blocker->GetId();
    });
}

// Sets up a new search and drops the results of the last one. With a null attackers pointer the
// duel's current attackers are used; otherwise the given list may describe an attack that is only
// supposed. The duel and team are kept as pointers and must live as long as the search is used.
void BlockSearch::Prepare(VOR::CDuel& duel, VOR::CTeam& team, const std::vector<CombatAttacker>* attackers, const Options& options)
{
    m_duel = &duel;
    m_team = &team;
    m_options = options;
    // A search on a copy of the duel follows the simple-search setting of the main duel; the
    // caller's own option can switch the simple mode on as well.
    const VOR::CDuel* main = duel.IsMainDuel() ? &duel : VOR::CDuel::MainDuel();
    m_options.simpleBlock |= main && main->IsSimpleBlockSearch();
    m_attackers.clear();
    m_entries.clear();
    m_results.clear();
    m_haveBest = false;
    m_best = SearchResult{};
    if (attackers) {
        m_attackers = *attackers;
    } else {
        for (VOR::CObject* attacker : duel.GetCombat().GetAttackers()) m_attackers.push_back({attacker, attacker->GetAttackedPlayer()});
    }
    for (const CombatAttacker& attacker : m_attackers) attacker.object->UpdateScore();
    if (!m_attackers.empty()) {
        const std::vector<VOR::CObject*>* battlefield = duel.GetDuelZone(VOR::ZONE_BATTLEFIELD);
        const std::vector<VOR::CObject*> permanents = battlefield ? *battlefield : std::vector<VOR::CObject*>();
        for (VOR::CObject* object : permanents) {
            if (!object->CanBlock(false)) continue;
            const VOR::CPlayer* controller = object->GetController();
            // In indirect mode a creature belongs to the side that decides its blocks rather than
            // the side that controls it, unless that decider is out of the game.
            if (options.indirect && controller && controller->GetBlockController() &&
                !controller->GetBlockController()->IsOutOfTheGame())
                controller = controller->GetBlockController();
            if (!controller) continue;
            const bool ours = controller->GetTeam() == &team;
            // Without the others option just the team's own creatures pass; with it, just those of
            // the other teams.
            if (ours == options.others) continue;
            addEntries(*object, static_cast<int32_t>(m_entries.size()));
        }
    }
    sortEntries();
    // The counter has a fixed capacity. Entries sorted past it get no digit and take no part in
    // the combinations tried.
    const int32_t positions = std::min<int32_t>(static_cast<int32_t>(m_entries.size()), CombinationCounter::MAX_POSITIONS);
    m_counter.Build(positions);
    // An entry with 3 options gets the digits 0 to 3.
    for (int32_t p = 0; p < positions; ++p) m_counter.SetLimit(p, static_cast<int32_t>(m_entries[static_cast<size_t>(p)].options.size()));
    m_rules.Build(m_attackers, m_entries, 0);
    // -1 marks the legality reference as not yet worked out. DeclarationStands and MinimalBlocks
    // look for it and call findLegal themselves, so they can follow Prepare without a search.
    m_legalBest = -1;
    m_legal = m_counter;
}

// ---- legality -------------------------------------------------------------------------------------

RequirementCount BlockSearch::requirements() const
{
    // The function holds a pointer to this search, so it must not be kept beyond the search's
    // life.
    return [this](const CombinationCounter& combination) { return m_rules.Count(combination); };
}

// Finds the reference that the walk compares against: the lowest count of unmet requirements, and
// a combination that reaches it. It uses the same style of walk as the search, so the simple mode
// is not measured against combinations it would not try.
void BlockSearch::findLegal(const SearchClock& clock)
{
    const CombinationWalk walk = m_options.simpleBlock ? CombinationWalk::SINGLE_CHOICE : CombinationWalk::COUNTDOWN;
    const LegalCombination legal = FindLegalCombination(m_counter, m_rules.IsTrivial(), requirements(), m_duel->IsMainDuel(), walk, clock);
    m_legalBest = legal.count;
    m_legal = legal.combination;
}

// A cheap filter ahead of the full count. If it turns down everything the walk offers, finish
// falls back on the legal combination found earlier.
bool BlockSearch::passesQuickTest(const CombinationCounter& counter) const
{
    for (int32_t p = 0; p < counter.GetPositionCount(); ++p) {
        const uint8_t flags = m_entries[static_cast<size_t>(p)].flags;
        if ((flags & (BlockerEntry::MUST_BLOCK | BlockerEntry::DECLARED)) && counter.GetDigit(p) == 0) return false;
    }
    return true;
}

// ---- the combat estimate --------------------------------------------------------------------------

std::vector<std::pair<VOR::CObject*, VOR::CObject*>> BlockSearch::BlocksOf(const CombinationCounter& counter) const
{
    // A creature split over several entries appears once for each attacker it blocks.
    std::vector<std::pair<VOR::CObject*, VOR::CObject*>> blocks;
    for (int32_t p = 0; p < counter.GetPositionCount() && p < static_cast<int32_t>(m_entries.size()); ++p) {
        const int32_t digit = counter.GetDigit(p);
        if (digit <= 0) continue;
        const BlockerEntry& entry = m_entries[static_cast<size_t>(p)];
        blocks.emplace_back(entry.blocker, m_attackers[static_cast<size_t>(entry.options[static_cast<size_t>(digit - 1)])].object);
    }
    return blocks;
}

// Reads the part of a fighter that does not depend on who blocks whom, which is why the walk can
// keep it between combinations. It needs m_scoring to be set.
BlockSearch::FighterBasis BlockSearch::basisOf(const VOR::CObject& object) const
{
    const Profile profile = profileOf(object);
    FighterBasis basis;
    basis.firstStrike = profile.firstStrike;
    basis.regular = profile.regular;
    basis.toughness = profile.toughness;
    basis.trample = profile.trample;
    basis.lifelink = profile.lifelink;
    basis.deathtouchFirst = profile.deathtouchFirst;
    basis.deathtouchRegular = profile.deathtouchRegular;
    const VOR::CPlayer* controller = object.GetController();
    // The sign carries the side: positive for the search's team, negative for the others.
    // Subtracting the signed score of a dead creature then works for both: losing an own creature
    // worth 5 gives -5, killing an enemy one worth 3 gives +3. A creature without a controller
    // counts as an enemy.
    basis.signedScore = (controller && controller->GetTeam() == m_team ? 1.0f : -1.0f) * m_scoring->CreatureScore(object);
    basis.lifeSlot = lifeSlotOf(*m_duel, controller);
    basis.known = true;
    return basis;
}

// Plays out the combat on local copies and returns the change in worth for the search's team, not
// a full score; the worth before combat is added by the caller. Creature deaths, taking part, life
// changes and a won or lost game are summed up at the end. With pumped set, attackers facing a
// gang are assumed to be strengthened by TRICK_BONUS.
float BlockSearch::Estimate(const CombinationCounter& counter, bool pumped) const
{
    const CombatScoring& scoring = *m_scoring;
    const std::vector<VOR::CPlayer*>& players = m_duel->GetPlayers();
    std::array<PlayerState, MAX_PLAYERS> state = {};
    for (size_t i = 0; i < players.size() && i < MAX_PLAYERS; ++i) {
        const VOR::CPlayer& player = *players[i];
        state[i].onTeam = player.GetTeam() == m_team;
        // A team that shares its life is counted once, at its first player.
        state[i].inGame = !player.IsOutOfTheGame() && lifeSlotOf(*m_duel, &player) == static_cast<int32_t>(i);
        state[i].life = player.GetLifeTotal();
        state[i].keepsOne = player.GetCharacteristics().GetBool(VOR::PLAYER_CANT_LOSE);
    }

    // Made whole by makeFighter; the rows below are read only up to the fighters made (a
    // combination's estimate is run hundreds of thousands of times a game, and most rows hold a
    // few of their 24 places).
    struct Fighter {
        const VOR::CObject* object;
        Profile profile;
        float signedScore;
        int32_t damage;
        bool deathtouched;
        bool dead;
        int32_t lifeSlot; // whose life its lifelink raises
    };
    // Attackers beyond the limit are left out, and blocks against them are skipped below so that
    // no index leaves the arrays.
    const int32_t attackerCount = std::min<int32_t>(static_cast<int32_t>(m_attackers.size()), ESTIMATE_LIMIT);
    std::array<Fighter, ESTIMATE_LIMIT> attackers;
    std::array<Fighter, ESTIMATE_LIMIT> blockers;
    std::array<int32_t, ESTIMATE_LIMIT> blockedBy = {}; // per blocker entry: attacker index, -1
    std::array<bool, ESTIMATE_LIMIT> blocked = {};
    std::array<int32_t, MAX_PLAYERS> lifeChange = {};
    // During a walk each creature is read from the duel once and then reused. Outside a walk
    // m_keepBasis is off and the creature is read afresh, because the kept rows may describe an
    // earlier state. Attackers are kept by attacker index, blockers by entry position.
    const auto makeFighter = [&](const VOR::CObject& object, std::vector<FighterBasis>& kept, size_t index) {
        FighterBasis basis;
        if (m_keepBasis && index < kept.size() && kept[index].known) {
            basis = kept[index];
        } else {
            basis = basisOf(object);
            if (m_keepBasis && index < kept.size()) kept[index] = basis;
        }
        Fighter f{};
        f.object = &object;
        f.profile = Profile{basis.firstStrike, basis.regular, basis.toughness, basis.trample,
                            basis.lifelink, basis.deathtouchFirst, basis.deathtouchRegular};
        f.signedScore = basis.signedScore;
        f.lifeSlot = basis.lifeSlot;
        return f;
    };
    for (int32_t a = 0; a < attackerCount; ++a)
        attackers[static_cast<size_t>(a)] = makeFighter(*m_attackers[static_cast<size_t>(a)].object, m_attackerBasis, size_t(a));
    int32_t blockerCount = 0;
    std::array<int32_t, ESTIMATE_LIMIT> groupOf = {};
    // Blockers are packed without gaps: from here on b counts the chosen entries and is no longer
    // a counter position.
    for (int32_t p = 0; p < counter.GetPositionCount() && blockerCount < ESTIMATE_LIMIT; ++p) {
        const int32_t digit = counter.GetDigit(p);
        if (digit <= 0) continue;
        const BlockerEntry& entry = m_entries[static_cast<size_t>(p)];
        const int32_t a = entry.options[static_cast<size_t>(digit - 1)];
        if (a >= attackerCount) continue;
        blockers[static_cast<size_t>(blockerCount)] = makeFighter(*entry.blocker, m_entryBasis, size_t(p));
        blockedBy[static_cast<size_t>(blockerCount)] = a;
        groupOf[static_cast<size_t>(blockerCount)] = entry.group;
        // This stays true even if the blockers die in the first-strike step, so the attacker does
        // not become unblocked for the regular step.
        blocked[static_cast<size_t>(a)] = true;
        ++blockerCount;
    }
    if (pumped) {
        std::array<int32_t, ESTIMATE_LIMIT> gang = {};
        for (int32_t b = 0; b < blockerCount; ++b) ++gang[static_cast<size_t>(blockedBy[static_cast<size_t>(b)])];
        for (int32_t a = 0; a < attackerCount; ++a) {
            // A lone blocker does not bring on the bonus; it takes two entries on one attacker
            // whose side could pump.
            if (gang[static_cast<size_t>(a)] < 2 || size_t(a) >= m_mayPump.size() || !m_mayPump[size_t(a)]) continue;
            Profile& profile = attackers[static_cast<size_t>(a)].profile;
            profile.toughness += TRICK_BONUS;
            if (profile.firstStrike > 0) profile.firstStrike += TRICK_BONUS;
            // The bonus goes to the steps the creature already strikes in. A pure first striker
            // with 2 and 0 keeps its regular 0, while a creature with 0 in both steps gains
            // regular damage.
            if (profile.regular > 0 || profile.firstStrike == 0) profile.regular += TRICK_BONUS;
        }
    }

    // One damage step: everyone alive who deals damage in it assigns it, then it is dealt at once.
    std::array<int32_t, ESTIMATE_LIMIT> toAttacker = {};
    std::array<int32_t, ESTIMATE_LIMIT> toBlocker = {};
    std::array<bool, ESTIMATE_LIMIT> touchAttacker = {};
    std::array<bool, ESTIMATE_LIMIT> touchBlocker = {};
    // Damage is first gathered in the arrays and applied after both sides have assigned theirs, so
    // two creatures that kill each other in the same step both strike. Deaths and damage carry
    // over to the next step; the gathered amounts do not.
    const auto step = [&](bool first) {
        toAttacker.fill(0);
        toBlocker.fill(0);
        touchAttacker.fill(false);
        touchBlocker.fill(false);
        for (int32_t a = 0; a < attackerCount; ++a) {
            Fighter& attacker = attackers[static_cast<size_t>(a)];
            const int32_t amount = first ? attacker.profile.firstStrike : attacker.profile.regular;
            if (attacker.dead || amount <= 0) continue;
            const bool deathtouch = first ? attacker.profile.deathtouchFirst : attacker.profile.deathtouchRegular;
            int32_t left = amount;
            int32_t lastAlive = -1;
            // The attacker's controller orders its blockers for the damage: the order that kills
            // the most worth of them (two or three blockers: every order; more: the one it kills
            // with the least damage first). In the blockers' own order a first striker's damage
            // could land on the tough one and spare the one it kills, so a gang block that loses
            // that one and kills nothing looked like a kill.
            std::array<int32_t, ESTIMATE_LIMIT> order;
            int32_t ordered = 0;
            for (int32_t b = 0; b < blockerCount; ++b)
                if (blockedBy[static_cast<size_t>(b)] == a && !blockers[static_cast<size_t>(b)].dead) order[size_t(ordered++)] = b;
            if (ordered > 1) {
                const auto need = [&](int32_t b) {
                    const Fighter& f = blockers[static_cast<size_t>(b)];
                    return deathtouch ? 1 : std::max(0, f.profile.toughness - f.damage - toBlocker[static_cast<size_t>(b)]);
                };
                // For four or more blockers this order is final. For two or three it is the first
                // candidate, and another order must be strictly better to replace it.
                std::stable_sort(order.begin(), order.begin() + ordered, [&](int32_t x, int32_t y) { return need(x) < need(y); });
                // Example: 5 damage against one blocker that needs 2 and is worth 1 and another
                // that needs 5 and is worth 4. The least-damage order kills the first, and the
                // remaining 3 cannot finish the second, so it is worth about 1. The other order
                // kills the second for about 4 and is taken.
                if (ordered <= 3) {
                    // What an order kills: the worth of the blockers its damage finishes.
                    const auto killed = [&](const std::array<int32_t, ESTIMATE_LIMIT>& o) {
                        int32_t rest = amount;
                        float worth = 0.0f;
                        for (int32_t k = 0; k < ordered && rest > 0; ++k) {
                            const int32_t n = need(o[size_t(k)]);
                            // Damage may not skip ahead: once a blocker cannot be finished, those
                            // behind it get nothing.
                            if (rest < n) break;
                            rest -= n;
                            // The small addition lets the death of a blocker with a score of 0
                            // still count for something.
                            worth += std::fabs(blockers[static_cast<size_t>(o[size_t(k)])].signedScore) + 1e-3f;
                        }
                        return worth;
                    };
                    std::array<int32_t, ESTIMATE_LIMIT> best = order;
                    float bestWorth = killed(order);
                    std::array<int32_t, ESTIMATE_LIMIT> trial = order;
                    // next_permutation reaches every order only when it starts from the ascending
                    // one; three blockers give 6 trials.
                    std::sort(trial.begin(), trial.begin() + ordered);
                    do {
                        const float worth = killed(trial);
                        if (worth > bestWorth) {
                            bestWorth = worth;
                            best = trial;
                        }
                    } while (std::next_permutation(trial.begin(), trial.begin() + ordered));
                    order = best;
                }
            }
            for (int32_t k = 0; k < ordered; ++k) {
                const int32_t b = order[size_t(k)];
                // Ends as the last living blocker in the damage order, or stays -1 when none is
                // left.
                lastAlive = b;
                const Fighter& blocker = blockers[static_cast<size_t>(b)];
                const int32_t lethal = deathtouch ? 1 : std::max(0, blocker.profile.toughness - blocker.damage - toBlocker[static_cast<size_t>(b)]);
                // An attacker with 7 damage facing needs of 2 and 4 gives 2, then 4, and has 1
                // left, which a trampler deals to the player and others pile on the last blocker.
                const int32_t given = std::min(left, lethal);
                toBlocker[static_cast<size_t>(b)] += given;
                touchBlocker[static_cast<size_t>(b)] |= deathtouch && given > 0;
                left -= given;
            }
            int32_t toPlayer = 0;
            if (!blocked[static_cast<size_t>(a)]) {
                toPlayer = left;
            } else if (attacker.profile.trample || lastAlive < 0) {
                // A blocked attacker without blockers left deals its damage only by trampling.
                toPlayer = attacker.profile.trample ? left : 0;
            } else {
                toBlocker[static_cast<size_t>(lastAlive)] += left;
                touchBlocker[static_cast<size_t>(lastAlive)] |= deathtouch && left > 0;
            }
            const int32_t slot = lifeSlotOf(*m_duel, m_attackers[static_cast<size_t>(a)].defender);
            if (slot >= 0 && toPlayer > 0) lifeChange[static_cast<size_t>(slot)] -= toPlayer;
            // A blocked attacker whose blockers are all gone deals nothing without trample, so its
            // lifelink must not gain life either. In the other cases the full amount counts,
            // including damage beyond what kills.
            const bool heldBack = blocked[static_cast<size_t>(a)] && lastAlive < 0 && !attacker.profile.trample;
            const int32_t dealt = heldBack ? 0 : amount;
            if (attacker.profile.lifelink && attacker.lifeSlot >= 0) lifeChange[static_cast<size_t>(attacker.lifeSlot)] += dealt;
        }
        for (int32_t b = 0; b < blockerCount; ++b) {
            Fighter& blocker = blockers[static_cast<size_t>(b)];
            const int32_t amount = first ? blocker.profile.firstStrike : blocker.profile.regular;
            if (blocker.dead || amount <= 0) continue;
            // A creature in several entries (it blocks any number) deals its damage once.
            bool repeated = false;
            for (int32_t o = 0; o < b; ++o) repeated |= groupOf[static_cast<size_t>(o)] == groupOf[static_cast<size_t>(b)];
            if (repeated) continue;
            const int32_t a = blockedBy[static_cast<size_t>(b)];
            // An attacker killed in the first-strike step takes no more damage, and a lifelinking
            // blocker gains nothing from it.
            if (attackers[static_cast<size_t>(a)].dead) continue;
            toAttacker[static_cast<size_t>(a)] += amount;
            touchAttacker[static_cast<size_t>(a)] |= first ? blocker.profile.deathtouchFirst : blocker.profile.deathtouchRegular;
            if (blocker.profile.lifelink && blocker.lifeSlot >= 0) lifeChange[static_cast<size_t>(blocker.lifeSlot)] += amount;
        }
        const auto apply = [](Fighter& f, int32_t amount, bool deathtouch) {
            f.damage += amount;
            f.deathtouched |= deathtouch && amount > 0;
            // Damage adds up over both steps: 2 in the first and 2 in the regular one kill a
            // creature of toughness 4. Death needs damage in this step, so a creature with
            // toughness 0 that is not hit stays alive here.
            f.dead = f.dead || (amount > 0 && (f.damage >= f.profile.toughness || f.deathtouched));
        };
        for (int32_t a = 0; a < attackerCount; ++a)
            apply(attackers[static_cast<size_t>(a)], toAttacker[static_cast<size_t>(a)], touchAttacker[static_cast<size_t>(a)]);
        for (int32_t b = 0; b < blockerCount; ++b)
            apply(blockers[static_cast<size_t>(b)], toBlocker[static_cast<size_t>(b)], touchBlocker[static_cast<size_t>(b)]);
    };
    // A first-strike step where nobody deals first-strike damage changes nothing.
    bool anyFirstStrike = false;
    for (int32_t a = 0; a < attackerCount; ++a) anyFirstStrike |= attackers[static_cast<size_t>(a)].profile.firstStrike > 0;
    for (int32_t b = 0; b < blockerCount; ++b) anyFirstStrike |= blockers[static_cast<size_t>(b)].profile.firstStrike > 0;
    // The first-strike step has to come first: creatures that die in it are skipped in the regular
    // step.
    if (anyFirstStrike) step(true);
    step(false);

    float total = 0.0f;
    const bool searchIsActive = m_duel->GetTurnStructure().IsActiveTeam(m_team);
    // Blockers on the defending side come out alike for either point of view. When the search's
    // team defends, its blocker worth 4 adds 4 times combatInvolved; when it attacks, the enemy
    // blocker's -4 meets the negated factor and gives the same.
    const float involvement = searchIsActive ? -scoring.combatInvolved : scoring.combatInvolved;
    for (int32_t a = 0; a < attackerCount; ++a)
        if (attackers[static_cast<size_t>(a)].dead) total -= attackers[static_cast<size_t>(a)].signedScore;
    // Blockers that gang up on an attacker which lives through the fight and does not trample
    // change nothing but which of them its damage finishes: only the most valuable of them earns
    // the worth of taking part, so a gang block that kills nothing scores no better than the
    // lone block (and, on a tie, the fewer blockers are kept).
    // A creature in several entries (it blocks any number) counts once, by its first entry.
    std::array<bool, ESTIMATE_LIMIT> repeatedEntry = {};
    for (int32_t b = 0; b < blockerCount; ++b)
        for (int32_t o = 0; o < b; ++o) repeatedEntry[static_cast<size_t>(b)] |= groupOf[static_cast<size_t>(o)] == groupOf[static_cast<size_t>(b)];
    // -1 means that every blocker of the attacker earns its share, which is the case when the
    // attacker dies or tramples.
    std::array<int32_t, ESTIMATE_LIMIT> involvedOf;
    involvedOf.fill(-1);
    for (int32_t b = 0; b < blockerCount; ++b) {
        if (repeatedEntry[static_cast<size_t>(b)]) continue;
        const int32_t a = blockedBy[static_cast<size_t>(b)];
        const Fighter& attacker = attackers[static_cast<size_t>(a)];
        if (attacker.dead || attacker.profile.trample) continue;
        int32_t& kept = involvedOf[static_cast<size_t>(a)];
        if (kept < 0 || std::fabs(blockers[static_cast<size_t>(b)].signedScore) > std::fabs(blockers[static_cast<size_t>(kept)].signedScore))
            kept = b;
    }
    for (int32_t b = 0; b < blockerCount; ++b) {
        if (repeatedEntry[static_cast<size_t>(b)]) continue;
        const Fighter& blocker = blockers[static_cast<size_t>(b)];
        if (blocker.dead) total -= blocker.signedScore;
        const int32_t kept = involvedOf[static_cast<size_t>(blockedBy[static_cast<size_t>(b)])];
        if (kept < 0 || kept == b) total += involvement * blocker.signedScore;
    }
    const auto lifeScore = [&](int32_t life, bool enemy) {
        const float value = scoring.LifeScore(life, enemy);
        return life < 0 ? BELOW_ZERO_WEIGHT * value : value;
    };
    // What the other side's attackers that live through this combat could deal next turn.
    int32_t reach = 0;
    for (int32_t a = 0; a < attackerCount; ++a) {
        const Fighter& attacker = attackers[static_cast<size_t>(a)];
        // A negative signed score marks the other side's creature. Both steps are added, so a
        // double striker with 3 damage in each can deal 6 next turn.
        if (!attacker.dead && attacker.signedScore < 0.0f) reach += attacker.profile.firstStrike + attacker.profile.regular;
    }
    bool enemyAlive = false;
    for (size_t i = 0; i < players.size() && i < MAX_PLAYERS; ++i) {
        PlayerState& player = state[i];
        if (!player.inGame) continue;
        int32_t after = player.life + lifeChange[i];
        // A loss stops at 1 life, but a player already lower is not lifted by it. Life 5 with a
        // loss of 8 ends at 1; life -2 with a loss of 1 stays at -2.
        if (player.keepsOne && after < 1 && lifeChange[i] < 0) after = std::max(after, std::min(player.life, 1));
        if (lifeChange[i] != 0) {
            const float change = lifeScore(after, !player.onTeam) - lifeScore(player.life, !player.onTeam);
            total += player.onTeam ? change : -change;
        }
        // Adds the extra weight for points lost within the enemy's reach. Falling from 10 to 6
        // with a reach of 8 reweighs the points from 8 down to 6. They were counted once in the
        // change above, so the factor here is one less than IN_REACH_WEIGHT.
        if (player.onTeam && lifeChange[i] < 0 && after >= 1 && after < reach) {
            const int32_t top = std::min(player.life, reach);
            total -= (IN_REACH_WEIGHT - 1.0f) * (lifeScore(top, false) - lifeScore(after, false));
        }
        // Added when this combat takes the player from at least 1 life to below it; a player who
        // was already lower is not charged again.
        if (player.onTeam && after < 1 && player.life >= 1) total += scoring.loseGame;
        if (!player.onTeam && after > 0) enemyAlive = true;
    }
    // Granted when no enemy still in the game keeps life above 0.
    if (!enemyAlive) total += scoring.winGame;
    return total;
}

// ---- results ----------------------------------------------------------------------------------------

bool BlockSearch::better(const SearchResult& a, const SearchResult& b) const
{
    // Strict order used for sorting and for keeping the best. A higher score wins, or a lower one
    // when minimising.
    if (a.score != b.score) return m_minimise ? a.score < b.score : a.score > b.score;
    const int32_t ca = a.counter.CountChosen();
    const int32_t cb = b.counter.CountChosen();
    // On equal scores the search prefers fewer blocks, and a minimising one prefers more.
    if (ca != cb) return m_minimise ? ca > cb : ca < cb;
    // Positions follow the entries' order, which ends in object ids: a fixed order every run.
    for (int32_t p = 0; p < a.counter.GetPositionCount(); ++p)
        if (a.counter.GetDigit(p) != b.counter.GetDigit(p)) return a.counter.GetDigit(p) < b.counter.GetDigit(p);
    // Equal combinations must compare false both ways, as the standard sorts require.
    return false;
}

// Keeps either the single best result or, with a positive cap, the best few.
void BlockSearch::store(const SearchResult& result)
{
    if (m_options.resultCap <= 0) {
        if (!m_haveBest || better(result, m_best)) m_best = result;
        m_haveBest = true;
        return;
    }
    const auto order = [this](const SearchResult& a, const SearchResult& b) { return better(a, b); };
    if (static_cast<int32_t>(m_results.size()) < m_options.resultCap) {
        m_results.push_back(result);
        // The list is sorted once, at the moment it fills up. From then on it stays sorted with
        // the worst result last; before that its order means nothing.
        if (static_cast<int32_t>(m_results.size()) == m_options.resultCap) std::stable_sort(m_results.begin(), m_results.end(), order);
        return;
    }
    if (better(m_results.back(), result)) return;
    m_results.back() = result;
    // Moves the new result up to its place. With a cap of 3 and scores 9, 7, 4, a new 8 replaces
    // the 4 and swaps once, giving 9, 8, 7.
    for (size_t i = m_results.size() - 1; i > 0 && better(m_results[i], m_results[i - 1]); --i) std::swap(m_results[i], m_results[i - 1]);
}

// Tells whether a pumped estimate could differ from the plain one, so that walk runs the second
// estimate only for combinations with two entries on an attacker that may be pumped.
bool BlockSearch::hasPumpableGang(const CombinationCounter& counter) const
{
    std::array<int32_t, ESTIMATE_LIMIT> gang = {};
    for (int32_t p = 0; p < counter.GetPositionCount(); ++p) {
        const int32_t digit = counter.GetDigit(p);
        if (digit <= 0) continue;
        const int32_t a = m_entries[static_cast<size_t>(p)].options[static_cast<size_t>(digit - 1)];
        if (a < 0 || a >= ESTIMATE_LIMIT || size_t(a) >= m_mayPump.size() || !m_mayPump[size_t(a)]) continue;
        if (++gang[static_cast<size_t>(a)] >= 2) return true;
    }
    return false;
}

// ---- the search -----------------------------------------------------------------------------------

void BlockSearch::greedyPrePass(const SearchClock&)
{
    // Counts the combinations of the positions not yet frozen. Ten entries with 3 options each
    // give 4 to the power of 10, or 1048576. Leaving as soon as the threshold is passed also keeps
    // the product from overflowing.
    const auto product = [this]() {
        int64_t total = 1;
        for (int32_t p = 0; p < m_counter.GetPositionCount(); ++p) {
            if (m_counter.IsFrozen(p)) continue;
            total *= m_counter.GetLimit(p) + 1;
            if (total > GREEDY_PRODUCT) return total;
        }
        return total;
    };
    // Each round tries every single block on its own and fixes one entry by its score. The block
    // requirements are not consulted here; walk checks them afterwards on whatever combinations
    // remain.
    for (int32_t round = 0; round < GREEDY_ROUNDS && product() > GREEDY_PRODUCT; ++round) {
        CombinationCounter trial = m_counter;
        trial.SetAllToZero();
        const float standing = scoreOf(trial);
        int32_t bestPosition = -1;
        int32_t bestDigit = 0;
        // Starting from the score without a trial block means that a block must be a real
        // improvement to be fixed; a tie is not enough.
        float bestScore = standing;
        int32_t fallback = -1;
        float fallbackScore = 0.0f;
        for (int32_t p = 0; p < trial.GetPositionCount(); ++p) {
            if (trial.IsFrozen(p)) continue;
            for (int32_t d = 1; d <= trial.GetLimit(p); ++d) {
                trial.SetDigit(p, d);
                const float value = scoreOf(trial);
                trial.SetDigit(p, 0);
                const bool improves = m_minimise ? value < bestScore : value > bestScore;
                if (improves) {
                    bestScore = value;
                    bestPosition = p;
                    bestDigit = d;
                }
                // Remembers the entry with the best single block even if that block does not
                // improve anything.
                const bool betterFallback = fallback < 0 || (m_minimise ? value < fallbackScore : value > fallbackScore);
                if (betterFallback) {
                    fallback = p;
                    fallbackScore = value;
                }
            }
        }
        // When no block helps, the remembered entry is fixed at no block, so that the round still
        // reduces the combinations. Without any candidate left there is nothing more to freeze.
        if (bestPosition < 0) {
            if (fallback < 0) break;
            bestPosition = fallback;
            bestDigit = 0;
        }
        m_counter.SetDigit(bestPosition, bestDigit);
        // Freezing takes the position out of the product and out of later rounds, which is what
        // brings the loop to its end.
        m_counter.Freeze(bestPosition);
    }
}

// The whole search in one call; a slice of 0 means no pause. It returns whether some combination
// was scored, and false means the result is the legal fallback. The scoring object is used through
// a pointer and must outlive the uses of it.
bool BlockSearch::Run(const CombatScoring& scoring, const SearchClock& clock)
{
    m_scoring = &scoring;
    start(clock);
    walk(clock, 0);
    return finish();
}

// Takes copies of the scoring and the clock, since later Continue calls work with them when the
// caller's own objects may be gone.
void BlockSearch::Begin(const CombatScoring& scoring, const SearchClock& clock)
{
    m_ownScoring = scoring;
    m_scoring = &m_ownScoring;
    m_clock = clock;
    start(m_clock);
}

// Returns true once the search is finished, and also when none is running. A negative slice does
// no work and reports unfinished; a slice of 0 runs to the end.
bool BlockSearch::Continue(int64_t slice)
{
    if (!m_running) return true;
    if (slice < 0 || !walk(m_clock, slice)) return false;
    finish();
    return true;
}

// Common opening of Run and Begin; m_scoring must already be set.
void BlockSearch::start(const SearchClock& clock)
{
    const CombatScoring& scoring = *m_scoring;
    m_results.clear();
    m_haveBest = false;
    // A prediction assumes the other side blocks as badly for the search's team as it can,
    // unless the search's team decides some of those blocks itself.
    m_minimise = m_options.prediction;
    if (m_minimise) {
        for (const VOR::CPlayer* player : m_duel->GetPlayers()) {
            const VOR::CPlayer* decider = player->GetBlockController();
            if (player->GetTeam() != m_team && decider && decider != player && decider->GetTeam() == m_team) m_minimise = false;
        }
    }
    VOR::CPlayer* active = m_team->GetActivePlayer();
    // The worth before combat, to which the change from Estimate is added. It is the same for all
    // combinations, so without an active player the order of results is unaffected.
    m_base = active ? scoring.Evaluate(*active) : 0.0f;
    // The sides that could answer a gang block with a pump: a card in a hand of theirs (which
    // the blockers cannot see) and an untapped land to cast it with.
    m_mayPump.assign(m_attackers.size(), false);
    m_anyMayPump = false;
    // The pump can only lower a score, which is a warning to a side that picks the highest one. A
    // minimising search therefore leaves it out.
    if (m_options.fearTricks && !m_minimise) {
        const std::vector<VOR::CObject*>* battlefield = m_duel->GetDuelZone(VOR::ZONE_BATTLEFIELD);
        for (size_t a = 0; a < m_attackers.size(); ++a) {
            const VOR::CPlayer* holder = m_attackers[a].object ? m_attackers[a].object->GetController() : nullptr;
            const VOR::CTeam* side = holder ? holder->GetTeam() : nullptr;
            // Attackers on the search's own team are passed over; just the other side's possible
            // answer matters.
            if (!side || side == m_team) continue;
            bool holds = false;
            for (const VOR::CPlayer* member : side->GetPlayers())
                holds |= member && !member->IsOutOfTheGame() && !member->GetHand().empty();
            bool land = false;
            for (const VOR::CObject* object : battlefield ? *battlefield : std::vector<VOR::CObject*>{}) {
                const VOR::CPlayer* owner = object ? object->GetController() : nullptr;
                land |= owner && owner->GetTeam() == side && object->HasCardType(VOR::CARD_TYPE_LAND) && !object->IsTapped();
                if (land) break;
            }
            m_mayPump[a] = holds && land;
            m_anyMayPump |= m_mayPump[a];
        }
    }
    // The legal reference is worked out before the greedy pass, while no digit has been frozen by
    // it yet.
    findLegal(clock);
    greedyPrePass(clock);

    // The simple mode tries each blocker alone with each of its attackers, and no block at all.
    m_walk = m_counter;
    if (m_options.simpleBlock) m_walk.StartSingleChoice();
    else m_walk.SetAllToLimits();
    m_scored = false;
    // m_n sets the pace of the clock checks, and m_tried measures work when the clock has no
    // counter of its own. Both run on across slices.
    m_n = 0;
    m_tried = 0;
    m_running = true;
}

// Tries combinations from where m_walk stands. False means that the slice is used up and m_walk
// already holds the next untried combination; true means that the combinations or the time ran
// out.
bool BlockSearch::walk(const SearchClock& clock, int64_t slice)
{
    const CombatScoring& scoring = *m_scoring;
    const int64_t begun = slice > 0 ? (clock.work ? *clock.work : m_tried) : 0;
    // The creatures are read afresh for each stretch: a search in slices may resume on a duel
    // that moved in between.
    m_attackerBasis.assign(m_attackers.size(), FighterBasis{});
    m_entryBasis.assign(m_entries.size(), FighterBasis{});
    m_keepBasis = true;
    // The destructor switches the keeping off on each way out of the function, so an estimate made
    // between slices cannot use stale creatures.
    struct EndStretch {
        bool& keep;
        ~EndStretch() { keep = false; }
    } endStretch{m_keepBasis};
    for (;;) {
        ++m_n;
        ++m_tried;
        clock.Tick();
        // The tests run from cheap to costly: the flags, then the requirement count, and the
        // combat estimate just for what is left.
        if (passesQuickTest(m_walk)) {
            const int32_t count = m_rules.Count(m_walk);
            // A combination may leave as many requirements unmet as the best one found, but no
            // more.
            if (count != BlockRules::ILLEGAL && count <= m_legalBest) {
                SearchResult result;
                result.counter = m_walk;
                result.score = scoreOf(m_walk);
                if (m_anyMayPump && hasPumpableGang(m_walk)) {
                    const float answered = m_base + Estimate(m_walk, true);
                    // The more pessimistic value counts. A score of 6 that drops to 2 after a pump
                    // is stored as 2 with a trickRisk of 4.
                    if (answered < result.score) {
                        result.trickRisk = result.score - answered;
                        result.score = answered;
                    }
                }
                store(result);
                m_scored = true;
            }
        }
        // The step comes before the time and slice checks, so a resumed walk does not score the
        // same combination twice.
        if (!(m_options.simpleBlock ? m_walk.SingleChoiceStep() : m_walk.Countdown())) break;
        if (m_n % CLOCK_STRIDE == 0) {
            if (clock.singleProcessor) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Running out of time ends the search normally, with the best results so far.
            if (!clock.untimed && clock.Elapsed() > scoring.timeoutFactor * clock.window) break;
        }
        // Checked after a combination has been handled, so even the smallest slice moves the
        // search on.
        if (slice > 0 && (clock.work ? *clock.work : m_tried) - begun >= slice) return false;
    }
    return true;
}

bool BlockSearch::finish()
{
    m_running = false;
    // With nothing scored, the legal combination is stored with its default score. This keeps the
    // result list from being empty, which the access to its front relies on.
    if (!m_scored) {
        SearchResult fallback;
        fallback.counter = m_legal;
        store(fallback);
    }
    if (m_options.resultCap > 0) {
        // A list that did not reach its cap has not been sorted yet.
        std::stable_sort(m_results.begin(), m_results.end(), [this](const SearchResult& a, const SearchResult& b) { return better(a, b); });
        m_best = m_results.front();
        m_haveBest = true;
    } else {
        // Without a cap the single best becomes the list, so MakeDecision can take result 0 in
        // both modes.
        m_results = {m_best};
    }
    return m_scored;
}

// Carries result n over to the main duel. It returns false without touching the decision when n is
// out of range, Prepare has not run or there is no main duel.
bool BlockSearch::MakeDecision(int32_t n, VOR::CAIDecision& decision) const
{
    if (n < 0 || n >= static_cast<int32_t>(m_results.size()) || !m_duel || !m_team) return false;
    VOR::CDuel* main = m_duel->IsMainDuel() ? m_duel : VOR::CDuel::MainDuel();
    if (!main) return false;
    const SearchResult& result = m_results[static_cast<size_t>(n)];
    decision.Reset(blockingPlayer(result), main, VOR::CAIDecision::DECLARE_BLOCKS, result.searchState);
    decision.score = result.score;
    decision.secondScore = result.secondScore;
    decision.onBehalf = m_options.declaredBlocks;
    for (const auto& [blocker, attacker] : BlocksOf(result.counter)) {
        // The search may have run on a copy, so the creatures are looked up in the main duel by
        // id. A pair of which either one is not found there is dropped.
        VOR::CObject* b = main->FindObjectByKey(static_cast<int32_t>(blocker->GetId()));
        VOR::CObject* a = main->FindObjectByKey(static_cast<int32_t>(attacker->GetId()));
        if (b && a) decision.pairings.push_back({b, 0, nullptr, a});
    }
    return true;
}

VOR::CPlayer* BlockSearch::blockingPlayer(const SearchResult& result) const
{
    // For the team's own blocks its first player declares. Otherwise the controller of the first
    // blocker is asked for, then a defender, then some player of another team still in the game.
    if (!m_options.others) return m_team->GetFirstPlayer();
    // Blocks predicted for the other side are that side's declaration: the decision must name a
    // player who decides them, or carrying it out would touch none of the blockers.
    const auto decider = [](VOR::CPlayer* player) {
        VOR::CPlayer* by = player ? player->GetBlockController() : nullptr;
        // A decider who is out of the game cannot declare, so the choice returns to the player.
        return by && !by->IsOutOfTheGame() ? by : player;
    };
    for (const auto& [blocker, attacker] : BlocksOf(result.counter))
        if (VOR::CPlayer* controller = blocker->GetController()) return decider(controller);
    for (const CombatAttacker& attacker : m_attackers)
        if (attacker.defender) return decider(attacker.defender);
    for (VOR::CPlayer* player : m_duel->GetPlayers())
        if (player->GetTeam() != m_team && !player->IsOutOfTheGame()) return decider(player);
    return nullptr;
}

// Expresses the blocks now standing in the duel as digits, so that they can be judged by the same
// rules as the search's own combinations. A block that is not among an entry's options reads as 0.
CombinationCounter BlockSearch::CurrentCombination() const
{
    CombinationCounter current = m_counter;
    current.SetAllToZero();
    for (int32_t p = 0; p < current.GetPositionCount(); ++p) {
        const BlockerEntry& entry = m_entries[static_cast<size_t>(p)];
        for (size_t k = 0; k < entry.options.size(); ++k) {
            if (entry.blocker->IsBlockingAttacker(m_attackers[static_cast<size_t>(entry.options[k])].object)) {
                current.SetDigit(p, static_cast<int32_t>(k) + 1);
                // One digit holds one attacker, so the first match settles it; further blocks of a
                // split creature are found through its other entries.
                break;
            }
        }
    }
    return current;
}

// The declared blocks stand if they break no restriction and leave no more requirements unmet than
// necessary. With a best count of 1, a declaration with 1 unmet stands and one with 2 does not.
bool BlockSearch::DeclarationStands(const SearchClock& clock)
{
    if (m_legalBest < 0) findLegal(clock);
    const int32_t count = m_rules.Count(CurrentCombination());
    return count != BlockRules::ILLEGAL && count <= m_legalBest;
}

bool BlockSearch::MinimalBlocks(const SearchClock& clock, VOR::CAIDecision& decision)
{
    if (m_legalBest < 0) findLegal(clock);
    // Replaces earlier results with this single combination, so the decision below is built from
    // index 0.
    m_results = {MinimalCombination(m_counter, m_rules.IsTrivial(), requirements(), m_legalBest, Commitment::POSITIONS, clock)};
    return MakeDecision(0, decision);
}

} // namespace AI
