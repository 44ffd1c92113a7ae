/*
 * Runs the combat of a duel, from declaring attackers and blockers through ordering and assigning
 * damage to applying it. Declarations fill the attacker and blocker lists, and Update then walks
 * the creatures whose partners need an order. For a damage pass PrepareDamage builds the
 * assignment list, TakeChosenDamage lets a local player change it, DealDamage deals it and
 * PresentAndApplyDamage applies it fight by fight. The last three steps work on the list
 * PrepareDamage left, so the order matters. Ordering, assigning and presenting share the single
 * m_fight record, whose flags tell which is under way; TakeChosenDamage and PresentAndApplyDamage
 * return false while the presentation is busy and have to be called again.
 */
#include "rules/duel/Combat.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"

#include <algorithm>

namespace VOR {

namespace {

const CCharacteristicRef noDamageTaken("CHARACTERISTIC_DOESNT_RECEIVE_DAMAGE");
const CCharacteristicRef noCombatDamageTaken("CHARACTERISTIC_DOESNT_RECEIVE_COMBAT_DAMAGE");

// A negative characteristic id reads as "does not have it" and never reaches the counters.
bool has(const CObject* object, int32_t characteristic)
{
    return characteristic >= 0 && object->GetCharacteristics().GetCounter(characteristic) > 0;
}

bool hasFirstStrikeOrDouble(const CObject* object)
{
    return has(object, CHARACTERISTIC_FIRST_STRIKE) || has(object, CHARACTERISTIC_DOUBLE_STRIKE);
}

bool contains(const std::vector<CObject*>& list, const CObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// Returns the place the object had, or -1 when it was not in the list. The others keep their order
// but move down by one, so an index held into the list is stale afterwards.
int32_t removeFrom(std::vector<CObject*>& list, const CObject* object)
{
    auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end()) return -1;
    const int32_t index = static_cast<int32_t>(it - list.begin());
    list.erase(it);
    return index;
}

DuelEvent objectEvent(int32_t kind, CObject* object, CPlayer* player)
{
    return DuelEvent::Of(kind, object, player);
}

DuelEvent pairEvent(int32_t kind, CObject* object, CObject* second, CPlayer* player)
{
    DuelEvent event = DuelEvent::Of(kind, object, player);
    event.secondObject = second;
    // The flag tells the event's receivers that secondObject is filled in.
    event.flags |= DUEL_EVENT_SECOND_OBJECT;
    return event;
}

size_t creaturePartners(const CObject* object)
{
    size_t count = 0;
    for (const CObject::CombatPairing& pairing : object->GetCombatOrder())
        if (pairing.kind == CObject::PAIRING_CREATURE) ++count;
    return count;
}

// What a partner can still take before it dies: toughness left plus the combat modifier.
int32_t damageNeeded(const CObject* object)
{
    // The sum can fall below zero with a negative modifier, so callers clamp it before using it as
    // an amount.
    return object->GetToughnessLeft() + object->GetCharacteristics().GetInt(0);
}

// Whether combat damage can destroy the creature at all.
// A partner that can save itself is no use killing first. The hint is kept with the object's
// score and refreshed with it, so a walk over many orders does not recompute it for each.
bool canBeKilled(CObject* object)
{
    object->UpdateScore();
    return !object->GetCombatSurvivalHint();
}

// The worth of a creature when a damage order is chosen: the object's score, refreshed first.
float orderingValue(CObject* object)
{
    object->UpdateScore();
    return object->GetCachedScore();
}

// A computer orders by default, and so does a human who leaves it to the rules. In a network game
// a participant's own machine says so in its network state; elsewhere the profile's automatic
// damage assignment does (a player without a profile here, as a remote one, counts as asking).
bool leavesDamageOrderToRules(const CDuel& duel, const CPlayer& player)
{
    if (player.IsComputer()) return true;
    if (duel.GetServices().network->IsNetworkGame()) {
        const IQueryNetwork* network = duel.GetQueryPool().GetServices().network;
        // A player who is no participant falls through to the local test below.
        if (network && network->HasParticipant(player))
            return (network->ParticipantFlags(player) & IQueryNetwork::FLAG_AUTO_ORDERS_DAMAGE) != 0;
    }
    return player.GetKind() != PLAYER_KIND_LOCAL_HUMAN || player.AutoAssignsDamage();
}

} // namespace

CCombat::CCombat(CDuel& duel) : m_duel(&duel) {}

bool CCombat::isReplaying() const { return m_duel->GetUndoBuffer().IsReplaying(); }

void CCombat::SetState(CombatState state)
{
    // Setting the current state again does nothing: no undo record, and the ordering cursors keep
    // their places.
    if (state == m_state) return;
    if (isReplaying()) {
        // Replaying out of the block declaration still has to settle the blocks it declared.
        if (m_state == COMBAT_STATE_DECLARING_BLOCKERS && state == COMBAT_STATE_NONE) {
            FinishBlockDeclaration(nullptr, false);
        }
    } else {
        // Old and new state are recorded together, so this has to come before m_state is
        // overwritten below.
        m_duel->GetUndoBuffer().RecordCombatState(m_state, state);
        m_duel->CountAction();
        if (m_duel->IsMainDuel()) m_duel->RestartAI();
    }
    // Each state starts its walk at the first creature, and clearing m_orderingPrepared makes
    // Update sort and reset the receivers again when ordering goes from attackers to blockers.
    m_attackerOrderCursor = 0;
    m_blockerOrderCursor = 0;
    m_state = state;
    m_orderingPrepared = false;
}

// ---- declarations ----------------------------------------------------------------------------------

void CCombat::BeginAttackDeclaration()
{
    if (isReplaying() || m_state == COMBAT_STATE_DECLARING_ATTACKERS) return;
    SetState(COMBAT_STATE_DECLARING_ATTACKERS);
}

void CCombat::BeginBlockDeclaration()
{
    if (isReplaying() || m_state == COMBAT_STATE_DECLARING_BLOCKERS) return;
    // In the main duel a block declaration needs an attacker. Other copies of the duel enter the
    // state even without one.
    if (m_attackers.empty() && m_duel->IsMainDuel()) return;
    SetState(COMBAT_STATE_DECLARING_BLOCKERS);
}

void CCombat::clearCombatMarks()
{
    for (CPlayer* player : m_duel->GetPlayers()) player->SetCombatMark(false);
}

void CCombat::FinishAttackDeclaration()
{
    clearCombatMarks();
    const bool replaying = isReplaying();
    if (!replaying) SetState(COMBAT_STATE_NONE);
    // With nobody attacking, the main duel leaves combat: it goes on to the second main phase if
    // it still stands in the declare attackers step, and closes the window in either case.
    if (m_attackers.empty() && m_duel->IsMainDuel()) {
        CTurnStructure& turn = m_duel->GetTurnStructure();
        if (turn.GetStep() == STEP_DECLARE_ATTACKERS) turn.EnterStep(STEP_MAIN_2);
        turn.CloseWindow();
    }
    // SetState ignores an unchanged state, so this second call has an effect only if the step
    // change above moved combat out of NONE.
    if (!replaying) SetState(COMBAT_STATE_NONE);
    // A replay stops here: the events, the attack counts and the tapping below belong to the live
    // declaration.
    if (replaying) return;

    IDuelEvents& events = m_duel->Events();
    events.Consider(*m_duel, objectEvent(EVENT_ATTACKERS_DECLARED, nullptr, nullptr));
    // A rule that stops an attack takes the attacker out before anything is tapped.
    const bool alone = m_attackers.size() == 1;
    // Considering an attack can shrink m_attackers, so the loop goes by index and advances only
    // past an attacker that stays. "alone" is fixed beforehand: when two attack and one is
    // stopped, the other still does not count as attacking alone.
    for (size_t i = 0; i < m_attackers.size();) {
        CObject* attacker = m_attackers[i];
        CPlayer* attacked = attacker->GetAttackedPlayer();
        bool stopped = events.Consider(*m_duel, objectEvent(EVENT_ATTACKING, attacker, attacked));
        if (!stopped && alone) stopped = events.Consider(*m_duel, objectEvent(EVENT_ATTACKING_ALONE, attacker, attacked));
        if (stopped) {
            const size_t before = m_attackers.size();
            attacker->WithdrawFromCombat(nullptr, false);
            // If the withdrawal did not take the attacker off the list, it is removed here;
            // otherwise the loop would meet the same attacker for ever.
            if (m_attackers.size() == before) RemoveCombatant(attacker);
            continue;
        }
        ++i;
    }
    // Works on a copy, because handlers of the events fired below may change m_attackers.
    // Attackers stopped above are not in it, so they are neither counted nor tapped.
    const std::vector<CObject*> attackers = m_attackers;
    for (CObject* attacker : attackers) {
        attacker->IncrementAttackCount();
        // Tapping comes before the attacker's own event is fired, so whatever answers that event
        // finds the attacker already tapped, unless it has vigilance.
        if (!has(attacker, CHARACTERISTIC_VIGILANCE)) attacker->Tap();
        CPlayer* attacked = attacker->GetAttackedPlayer();
        events.Fire(*m_duel, objectEvent(EVENT_ATTACKING, attacker, attacked));
        if (alone) events.Fire(*m_duel, objectEvent(EVENT_ATTACKING_ALONE, attacker, attacked));
    }
    events.Fire(*m_duel, objectEvent(EVENT_ATTACKERS_DECLARED, nullptr, nullptr));
}

void CCombat::FinishBlockDeclaration(CPlayer* source, bool goToOrdering)
{
    if (isReplaying()) return;
    IDuelEvents& events = m_duel->Events();
    events.Consider(*m_duel, objectEvent(EVENT_BLOCKERS_DECLARED, nullptr, source));
    const std::vector<CObject*> attackers = m_attackers;
    for (CObject* attacker : attackers) {
        // An earlier event in this loop may have ended this creature's attack; it then gets
        // neither a blocked mark nor an event.
        if (!attacker->IsAttacking()) continue;
        const std::vector<CObject::CombatPairing>& order = attacker->GetCombatOrder();
        // Only the last pairing is looked at. An order that is empty or ends in a pairing of
        // another kind counts as unblocked.
        const bool blocked = !order.empty() && order.back().kind == CObject::PAIRING_CREATURE;
        if (blocked) attacker->MarkBlocked();
        else attacker->ClearBlocked();
        const int32_t kind = blocked ? EVENT_WAS_BLOCKED : EVENT_ATTACKING_AND_ISNT_BLOCKED;
        DuelEvent event = objectEvent(kind, attacker, attacker->GetController());
        // The blocked mark is set before the event is asked, so it stands even when Consider
        // suppresses the firing.
        if (!events.Consider(*m_duel, event)) events.Fire(*m_duel, event);
    }
    const std::vector<CObject*> blockers = m_blockers;
    for (CObject* blocker : blockers) {
        events.Fire(*m_duel, objectEvent(EVENT_BLOCKING, blocker, blocker->GetController()));
        // Copied for the same reason as the lists: an event fired inside the loop may change whom
        // this creature blocks.
        const std::vector<CObject*> blocked = blocker->GetBlockedAttackers();
        for (CObject* attacker : blocked) {
            events.Fire(*m_duel, pairEvent(EVENT_BLOCKS_A_CREATURE, blocker, attacker, blocker->GetController()));
            events.Fire(*m_duel,
                        pairEvent(EVENT_WAS_BLOCKED_BY_A_CREATURE, attacker, blocker, blocker->GetController()));
        }
    }
    clearCombatMarks();
    events.Fire(*m_duel, objectEvent(EVENT_BLOCKERS_DECLARED, nullptr, source));
    // Attackers are ordered first. When both sides have something to order, Update moves on to the
    // blockers once the attackers are done; with goToOrdering false neither is ordered.
    CombatState next = COMBAT_STATE_NONE;
    if (goToOrdering) {
        if (AnyAttackerHasManyBlockers()) next = COMBAT_STATE_ORDERING_ATTACKERS;
        else if (AnyBlockerBlocksMany()) next = COMBAT_STATE_ORDERING_BLOCKERS;
    }
    SetState(next);
}

void CCombat::AddAttacker(CObject* object)
{
    // Null and a creature already listed are ignored, so no attacker stands twice in the list and
    // deals its damage twice.
    if (!object || contains(m_attackers, object)) return;
    m_attackers.push_back(object);
    // The creature enters without the flag that DealDamage sets on sources in a first-strike pass.
    object->ClearFirstStrikeDamageFlag();
}

void CCombat::AddBlocker(CObject* object)
{
    if (!object || contains(m_blockers, object)) return;
    m_blockers.push_back(object);
    object->ClearFirstStrikeDamageFlag();
}

int32_t CCombat::RemoveCombatant(CObject* object)
{
    int32_t index = -1;
    // The object's combat state picks the list. If it says neither, as after a withdrawal that
    // already cleared it, both lists are searched, attackers first. The result is -1 when nothing
    // was removed and does not tell which list an index belongs to.
    if (object->IsAttacking()) index = removeFrom(m_attackers, object);
    else if (object->IsBlocking()) index = removeFrom(m_blockers, object);
    else if ((index = removeFrom(m_attackers, object)) < 0) index = removeFrom(m_blockers, object);
    // Removal shifts the places behind the object, so the cursors go back to the start rather than
    // skip a creature.
    m_attackerOrderCursor = 0;
    m_blockerOrderCursor = 0;
    return index;
}

bool CCombat::IsAttacking(const CObject* object) const { return contains(m_attackers, object); }
bool CCombat::IsBlocking(const CObject* object) const { return contains(m_blockers, object); }

int32_t CCombat::CountAttackers(const CPlayer* player) const
{
    if (!player) return static_cast<int32_t>(m_attackers.size());
    return static_cast<int32_t>(std::count_if(m_attackers.begin(), m_attackers.end(),
                                              [player](const CObject* o) { return o->GetController() == player; }));
}

int32_t CCombat::CountBlockers(const CPlayer* player) const
{
    if (!player) return static_cast<int32_t>(m_blockers.size());
    return static_cast<int32_t>(std::count_if(m_blockers.begin(), m_blockers.end(),
                                              [player](const CObject* o) { return o->GetController() == player; }));
}

// ---- legality --------------------------------------------------------------------------------------

bool CCombat::declaresFor(const CObject& object, const CPlayer* player, bool attacks) const
{
    // No player means "for anyone", and this is settled before the controller is looked at.
    if (!player) return true;
    CPlayer* controller = object.GetController();
    if (!controller) return false;
    CPlayer* decider = attacks ? controller->GetAttackController() : controller->GetBlockController();
    // Another player may decide this creature's attacks or blocks; once that player has left the
    // game, the decision falls back to the controller.
    if (!decider || decider->IsOutOfTheGame()) decider = controller;
    return decider == player;
}

bool CCombat::CanPlayerAttack(const CPlayer* player) const
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    // Only a creature attacks (the legality asks that too, after questions dearer than this one):
    // the lands and other permanents, half the battlefield, are passed over first.
    for (const CObject* object : *battlefield)
        if (object->HasCardType(CARD_TYPE_CREATURE) && declaresFor(*object, player, true) && object->CanAttack(false))
            return true;
    return false;
}

bool CCombat::CanPlayerBlock(const CPlayer* player) const
{
    // Without an attacker there is nothing to block, which spares the walk over the battlefield.
    if (m_attackers.empty()) return false;
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    for (const CObject* object : *battlefield)
        if (object->HasCardType(CARD_TYPE_CREATURE) && declaresFor(*object, player, false) && object->CanBlock(true))
            return true;
    return false;
}

// ---- hint questions --------------------------------------------------------------------------------

bool CCombat::anyAttackerWith(int32_t characteristic, const CPlayer* player) const
{
    for (const CObject* attacker : m_attackers) {
        if (player && attacker->GetController() != player) continue;
        if (has(attacker, characteristic)) return true;
    }
    return false;
}

bool CCombat::AnyAttackerWithFirstStrike(const CPlayer* player) const
{
    for (const CObject* attacker : m_attackers) {
        if (player && attacker->GetController() != player) continue;
        if (attacker->HasFirstStrikeOnly()) return true;
    }
    return false;
}

bool CCombat::AnyAttackerUnblockable(const CPlayer* player) const { return anyAttackerWith(CHARACTERISTIC_UNBLOCKABLE, player); }
bool CCombat::AnyAttackerFlying(const CPlayer* player) const { return anyAttackerWith(CHARACTERISTIC_FLYING, player); }
bool CCombat::AnyAttackerWithFear(const CPlayer* player) const { return anyAttackerWith(CHARACTERISTIC_FEAR, player); }

bool CCombat::HasSummoningSickCreature(const CPlayer* player) const
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (!battlefield) return false;
    for (const CObject* object : *battlefield) {
        if (player && object->GetController() != player) continue;
        // Haste cancels the sickness for this question, so a sick creature with haste is not
        // reported.
        if (object->HasCardType(CARD_TYPE_CREATURE) && object->IsSummoningSick() && !has(object, CHARACTERISTIC_HASTE)) {
            return true;
        }
    }
    return false;
}

// A single blocker leaves nothing to order, hence more than one. FinishBlockDeclaration asks this
// to choose the next state.
bool CCombat::AnyAttackerHasManyBlockers() const
{
    for (const CObject* attacker : m_attackers)
        if (creaturePartners(attacker) > 1) return true;
    return false;
}

bool CCombat::AnyBlockerBlocksMany() const
{
    for (const CObject* blocker : m_blockers)
        if (creaturePartners(blocker) > 1) return true;
    return false;
}

// ---- damage passes ---------------------------------------------------------------------------------

bool CCombat::AnyFirstStrike() const
{
    for (const std::vector<CObject*>* list : {&m_attackers, &m_blockers}) {
        for (const CObject* object : *list) {
            if (hasFirstStrikeOrDouble(object)) return true;
        }
    }
    return false;
}

bool CCombat::HasDealtFirstStrikeDamage(const CObject* object) const { return object->HasDealtFirstStrikeDamage(); }

bool CCombat::AnyCombatantNeedsRegularDamage() const
{
    for (const std::vector<CObject*>* list : {&m_attackers, &m_blockers}) {
        for (const CObject* object : *list) {
            if (object->MayDealRegularCombatDamage()) return true;
        }
    }
    return false;
}

bool CCombat::DealsDamageThisPass(const CObject* object) const
{
    // Relies on m_firstStrikePass, which PrepareDamage sets, so the answer holds for the pass last
    // prepared. In the first-strike pass the two keywords decide; in the regular one the creature
    // itself answers.
    if (m_firstStrikePass) return hasFirstStrikeOrDouble(object);
    return object->MayDealRegularCombatDamage();
}

bool CCombat::CompareCombatants(const CObject* a, const CObject* b)
{
    const bool tramplesA = has(a, CHARACTERISTIC_TRAMPLE);
    const bool tramplesB = has(b, CHARACTERISTIC_TRAMPLE);
    // A trampler assigns last, so the damage others put on shared partners lets more through.
    if (a->IsAttacking() && tramplesA != tramplesB) return !tramplesA;
    const size_t partnersA = creaturePartners(a);
    const size_t partnersB = creaturePartners(b);
    if (partnersA != partnersB) return partnersA < partnersB;
    // Ids settle what is left, so copies of the duel sort alike. Attacker 7 with two blockers,
    // attacker 9 with one and trampler 3 with none come out as 9, 7, 3.
    return a->GetId() < b->GetId();
}

// Puts the creature's partners in a damage order by picking one at a time: the most valuable that
// the remaining damage can kill, or the weakest when none can be killed. Amounts are booked on the
// partners as it goes, so creatures ordered later see what earlier ones have already assigned.
void CCombat::AssignDamage(CObject* creature)
{
    const int32_t damage = creature->GetCombatDamageAmount();
    const bool doubleStrike = has(creature, CHARACTERISTIC_DOUBLE_STRIKE);
    const bool firstStrike = has(creature, CHARACTERISTIC_FIRST_STRIKE);
    // Both passes are planned at once. With 3 damage, a double striker gets 3 + 3 = 6 to spread, a
    // first striker 3 + 0 and any other creature 0 + 3.
    const int32_t firstStrikeDamage = (firstStrike || doubleStrike) ? damage : 0;
    const int32_t regularDamage = (!firstStrike || doubleStrike) ? damage : 0;
    const bool deathtouch = has(creature, CHARACTERISTIC_DEATHTOUCH);

    std::vector<CObject::CombatPairing>& order = creature->GetCombatOrderForCombat();
    std::vector<CObject::CombatPairing> left;
    // Only pairings with a creature are ordered, and they replace the whole order at the end, so
    // pairings of other kinds drop out of it.
    for (const CObject::CombatPairing& pairing : order)
        if (pairing.kind == CObject::PAIRING_CREATURE && pairing.partner) left.push_back(pairing);
    // Asked only when an early kill could help: the creature must strike first and have a choice
    // of whom to hit.
    const bool wouldDie = firstStrikeDamage > 0 && left.size() > 1 && creature->WillDieInCombat(nullptr);

    int32_t damageLeft = firstStrikeDamage + regularDamage;
    std::vector<CObject::CombatPairing> ordered;
    while (!left.empty()) {
        size_t chosen = left.size();
        float bestScore = 0.0f;
        for (size_t i = 0; i < left.size(); ++i) {
            CObject* partner = left[i].partner;
            const int32_t need = std::max(0, damageNeeded(partner));
            const int32_t assigned = partner->GetAssignedCombatDamage();
            // Damage booked by others counts towards the kill: with 4 needed, 1 assigned and 3
            // left, 1 + 3 reaches 4. Deathtouch needs only one point left.
            const bool lethal = (assigned + damageLeft >= need) || (deathtouch && damageLeft > 0);
            if (!lethal || !canBeKilled(partner)) continue;
            float score = orderingValue(partner);
            // Killing first the partner whose damage alone would kill the creature saves it.
            if (ordered.empty() && wouldDie && partner->GetLethalDamage(firstStrikeDamage, deathtouch, false, 0) &&
                !creature->WillDieInCombat(partner))
                score += orderingValue(creature);
            // The list size stands for "none chosen yet", so the first candidate is taken whatever
            // its score; after that only a higher score replaces it, and ties keep the earlier
            // partner.
            if (chosen == left.size() || score > bestScore) {
                chosen = i;
                bestScore = score;
            }
        }
        if (chosen == left.size()) {
            // Nothing can be killed: the weakest goes first, the most valuable on ties.
            chosen = 0;
            for (size_t i = 1; i < left.size(); ++i) {
                const int32_t toughness = left[i].partner->GetToughnessLeft();
                const int32_t best = left[chosen].partner->GetToughnessLeft();
                if (toughness < best ||
                    (toughness == best && orderingValue(left[i].partner) > orderingValue(left[chosen].partner)))
                    chosen = i;
            }
        }
        CObject::CombatPairing pairing = left[chosen];
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(chosen));
        CObject* partner = pairing.partner;
        const int32_t assigned = partner->GetAssignedCombatDamage();
        const int32_t need = std::max(0, partner->GetToughnessLeft() - assigned) + partner->GetCharacteristics().GetInt(0);
        // Takes what the partner still lacks, but no more than is left: toughness 5 with 2
        // assigned and no modifier takes 3 of 10 and leaves 7 for the next.
        int32_t amount = std::clamp(need, 0, damageLeft);
        if (deathtouch) {
            // One point is lethal here, so the rest goes further: 3 damage against toughness 4 and
            // 5 gives 1 and 1 and leaves 1. The mark tells creatures assigned later that this
            // partner needs nothing more.
            amount = amount > 0 ? 1 : 0;
            partner->SetAssignedCombatDamage(CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH);
        } else if (assigned != CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH) {
            partner->SetAssignedCombatDamage(assigned + amount);
        }
        pairing.amount = amount;
        damageLeft -= amount;
        // Partners reached after the damage has run out are kept with an amount of 0, so the order
        // still names each of them.
        ordered.push_back(pairing);
    }
    order.swap(ordered);
}

// Starts a damage pass from nothing: the old assignments go, the kind of pass is read from the
// turn structure, and both sides are sorted and then assigned by the rules' default.
void CCombat::PrepareDamage()
{
    m_assignments.clear();
    // Has to be set before the assignments below, which ask DealsDamageThisPass.
    m_firstStrikePass = m_duel->GetTurnStructure().GetCombatSubstep() == COMBAT_SUBSTEP_FIRST_STRIKE;
    std::stable_sort(m_attackers.begin(), m_attackers.end(), CompareCombatants);
    std::stable_sort(m_blockers.begin(), m_blockers.end(), CompareCombatants);
    // Both sides are cleared before anyone assigns, because each assignment adds to its target's
    // running total.
    for (const std::vector<CObject*>* list : {&m_attackers, &m_blockers})
        for (CObject* object : *list) object->SetAssignedCombatDamage(0);
    const std::vector<CObject*> attackers = m_attackers;
    const std::vector<CObject*> blockers = m_blockers;
    // Attackers go first, so their assignments stand ahead of the blockers' in the list;
    // PresentAndApplyDamage opens its fights from the front.
    for (CObject* attacker : attackers) AssignDefaultDamage(attacker);
    for (CObject* blocker : blockers) AssignDefaultDamage(blocker);
}

// Deals the creature's damage along its combat order, each partner taking what it still needs, and
// then places the rest. With 5 damage against blockers needing 2 and 2, a trampler attacking a
// player assigns 2, 2 and 1 to the player; without trample the last blocker takes 3.
void CCombat::AssignDefaultDamage(CObject* creature)
{
    if (!DealsDamageThisPass(creature)) return;
    int32_t left = creature->GetCombatDamageAmount();
    const bool deathtouch = has(creature, CHARACTERISTIC_DEATHTOUCH);
    for (const CObject::CombatPairing& pairing : creature->GetCombatOrder()) {
        if (left <= 0) break;
        if (pairing.kind != CObject::PAIRING_CREATURE || !pairing.partner) continue;
        CObject* partner = pairing.partner;
        const int32_t assigned = partner->GetAssignedCombatDamage();
        // A partner already marked by deathtouch needs nothing, and damage booked by earlier
        // creatures is taken off. The modifier is added before clamping, so the need never falls
        // below 0.
        const int32_t need =
            assigned == CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH ? 0 : std::max(0, damageNeeded(partner) - assigned);
        int32_t amount = 0;
        if (deathtouch) {
            amount = need > 0 ? 1 : 0;
            partner->SetAssignedCombatDamage(CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH);
        } else {
            amount = std::min(need, left);
            if (assigned != CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH) partner->SetAssignedCombatDamage(assigned + amount);
        }
        // Recorded even when the amount is 0: the partner can then still be offered in
        // startAssignment, or take the excess as the last of the list. Target kind 1 is a combat
        // partner, 0 a player and 2 a starwarden.
        m_assignments.push_back(CCombatAssignment{creature, 1, nullptr, partner, amount});
        left -= amount;
    }
    if (left <= 0) return;
    // Excess passes the blockers only with trample. WasBlocked is a mark, not a count, so an
    // attacker that was blocked and has no partner left assigns nothing.
    const bool getsThrough = !creature->WasBlocked() || has(creature, CHARACTERISTIC_TRAMPLE);
    CPlayer* player = creature->GetPlayerAttackedDirectly();
    CObject* starwarden = creature->GetAttackedStarwarden();
    if (creature->GetCombatState() == 1 && player && getsThrough && !player->IsOutOfTheGame()) {
        m_assignments.push_back(CCombatAssignment{creature, 0, player, nullptr, left});
    } else if (creature->GetCombatState() == 2 && starwarden && getsThrough &&
               starwarden->GetZone() == ZONE_BATTLEFIELD) {
        m_assignments.push_back(CCombatAssignment{creature, 2, nullptr, starwarden, left});
    } else if (!m_assignments.empty() && m_assignments.back().source == creature) {
        // What cannot get past the partners piles onto the last of them.
        CCombatAssignment& last = m_assignments.back();
        // One creature's assignments are appended together, so the last entry is its last partner
        // whenever the source matches. The partner's running total grows along with the amount,
        // except under deathtouch.
        last.amount += left;
        if (!deathtouch && last.targetObject) {
            const int32_t assigned = last.targetObject->GetAssignedCombatDamage();
            if (assigned != CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH) last.targetObject->SetAssignedCombatDamage(assigned + left);
        }
    }
}

// Offers the attackers one by one to the local player and returns true once none is left to ask.
// Copies of the duel and replays keep the rules' amounts.
bool CCombat::TakeChosenDamage()
{
    if (!m_duel->IsMainDuel() || isReplaying()) return true;
    IPresentationServices& presentation = *m_duel->GetServices().presentation;
    if (m_fight.assigning && m_fight.creature) {
        // The step may end the presentation, so the flag is tested again right after it.
        if (m_fight.presenting) presentation.StepCombatPresentation(m_fight);
        if (m_fight.presenting) return false;
        // The amounts are read out of m_fight, so they are applied before it is cleared; moving
        // the cursor on afterwards keeps the same creature from being asked twice.
        applyChosenAmounts();
        m_fight = CombatFight();
        ++m_assignCursor;
    }
    for (; m_assignCursor < m_attackers.size(); ++m_assignCursor)
        if (startAssignment(m_attackers[m_assignCursor])) return false;
    // Back to the start for the next damage pass.
    m_assignCursor = 0;
    return true;
}

// Returns true only when the presentation has taken the question, which is what makes
// TakeChosenDamage wait.
bool CCombat::startAssignment(CObject* creature)
{
    if (!creature || !DealsDamageThisPass(creature)) return false;
    const CPlayer* controller = creature->GetController();
    // A local human's only (the presentation decides whether a person at this machine deals it
    // out); every copy of a network duel applies the same damage, so there the rules' stands.
    if (!controller || controller->IsComputer() || controller->GetKind() != PLAYER_KIND_LOCAL_HUMAN ||
        m_duel->GetServices().network->IsNetworkGame())
        return false;
    CombatFight fight;
    fight.creature = creature;
    fight.assigning = true;
    // Each partner is listed once, with the amount of its first assignment at the same index in
    // amounts.
    for (const CCombatAssignment& assignment : m_assignments)
        if (assignment.source == creature && assignment.targetKind == 1 && assignment.targetObject &&
            std::find(fight.opponents.begin(), fight.opponents.end(), assignment.targetObject) == fight.opponents.end()) {
            fight.opponents.push_back(assignment.targetObject);
            fight.amounts.push_back(assignment.amount);
        }
    // With a single partner there is nothing to divide.
    if (fight.opponents.size() < 2) return false;
    m_fight = std::move(fight);
    if (m_duel->GetServices().presentation->StartCombatAssignment(m_fight)) return true;
    // Cleared again after a refusal; otherwise the next call would take this creature for one
    // being assigned and apply its amounts.
    m_fight = CombatFight();
    return false;
}

// The person's amounts take the place of the rules' for the creature's blockers, when they deal
// out exactly the damage the rules had assigned them (anything else keeps the rules' own).
void CCombat::applyChosenAmounts()
{
    CObject* creature = m_fight.creature;
    // The checks down to the sum come before any change, so a refused choice leaves the rules'
    // assignments whole.
    if (m_fight.amounts.size() != m_fight.opponents.size()) return;
    int32_t chosen = 0, assigned = 0;
    for (int32_t amount : m_fight.amounts) {
        if (amount < 0) return;
        chosen += amount;
    }
    for (const CCombatAssignment& assignment : m_assignments)
        if (assignment.source == creature && assignment.targetKind == 1) assigned += assignment.amount;
    // If the rules gave 3 and 2, a choice of 1 and 4 also makes 5 and is taken, while 4 and 2
    // makes 6 and is not.
    if (chosen != assigned) return;
    for (CCombatAssignment& assignment : m_assignments) {
        if (assignment.source != creature || assignment.targetKind != 1 || !assignment.targetObject) continue;
        const auto at = std::find(m_fight.opponents.begin(), m_fight.opponents.end(), assignment.targetObject);
        if (at == m_fight.opponents.end()) continue;
        int32_t& share = m_fight.amounts[size_t(at - m_fight.opponents.begin())];
        CObject* partner = assignment.targetObject;
        // The total also holds what other creatures assigned, so only this creature's part is
        // exchanged: a total of 5 with 3 from here and a new share of 1 becomes 5 - 3 + 1 = 3.
        const int32_t before = partner->GetAssignedCombatDamage();
        if (before != CObject::ASSIGNED_LETHAL_BY_DEATHTOUCH)
            partner->SetAssignedCombatDamage(std::max(0, before - assignment.amount + share));
        assignment.amount = share;
        share = 0; // a partner listed twice takes its share once
    }
}

// Asked when the damage is dealt, since a target can be gone by then. A combat partner must still
// be in combat as well as on the battlefield; a starwarden only has to be on the battlefield, and
// a player still in the game.
bool CCombat::assignmentTargetValid(const CCombatAssignment& assignment) const
{
    switch (assignment.targetKind) {
    case 0: return assignment.targetPlayer && !assignment.targetPlayer->IsOutOfTheGame();
    case 1:
        return assignment.targetObject && assignment.targetObject->GetZone() == ZONE_BATTLEFIELD &&
               assignment.targetObject->GetCombatState() != 0;
    default: return assignment.targetObject && assignment.targetObject->GetZone() == ZONE_BATTLEFIELD;
    }
}

void CCombat::DealDamage()
{
    for (const CCombatAssignment& assignment : m_assignments) {
        if (!assignmentTargetValid(assignment) || !assignment.source) continue;
        // Remembers who struck in the early pass. AddAttacker and AddBlocker clear the flag when a
        // creature joins combat.
        if (m_firstStrikePass) assignment.source->SetFirstStrikeDamageFlag(true);
        assignment.source->DealDamage(assignment.amount, assignment.targetKind == 0 ? nullptr : assignment.targetObject,
                                      assignment.targetKind == 0 ? assignment.targetPlayer : nullptr, true, false);
    }
    // Called once after the loop, so the damage events are resolved for the pass as a whole and
    // not hit by hit. The assignment list is left as it is for PresentAndApplyDamage to use up.
    m_duel->GetStateBasedActions().ResolveDamageEvents(true);
}

// The fight of the creature: its assignments and those aimed at it leave the pass's list, and the
// creatures on their other ends are what it fights.
void CCombat::openFight(CObject* creature)
{
    m_fight = CombatFight();
    m_fight.creature = creature;
    m_fightAssignments.clear();
    for (const CCombatAssignment& assignment : m_assignments) {
        if (assignment.source == creature && assignment.targetKind == 1) m_fight.opponents.push_back(assignment.targetObject);
        else if (assignment.targetObject == creature) m_fight.opponents.push_back(assignment.source);
        if (assignment.source == creature || assignment.targetObject == creature) m_fightAssignments.push_back(assignment);
    }
    // Taking them out is what ends the loop in PresentAndApplyDamage: the front assignment belongs
    // to the fight just opened, so each round shortens the list.
    m_assignments.erase(std::remove_if(m_assignments.begin(), m_assignments.end(),
                                       [creature](const CCombatAssignment& a) {
                                           return a.source == creature || a.targetObject == creature;
                                       }),
                        m_assignments.end());
    m_fight.pending = true;
}

// The creature's own damage and the damage of everything it fights land together.
void CCombat::applyFightDamage()
{
    // Pending is the one switch for the damage: it is cleared after applying, so repeated calls
    // during a presentation land it once.
    if (!m_fight.pending) return;
    CStateBasedActions& actions = m_duel->GetStateBasedActions();
    if (m_fight.creature) actions.ApplyDamageNow(m_fight.creature);
    for (CObject* opponent : m_fight.opponents) actions.ApplyDamageNow(opponent);
    m_fight.pending = false;
}

// Applies the dealt damage one fight after another. It returns false while a fight is being shown
// and picks that fight up on the next call; true means the pass is finished.
bool CCombat::PresentAndApplyDamage()
{
    CStateBasedActions& actions = m_duel->GetStateBasedActions();
    // A copy of the duel has nothing to show, so it drops the list and applies the damage in one
    // go.
    if (!m_duel->IsMainDuel()) {
        m_assignments.clear();
        actions.ApplyDamageNow(nullptr);
        return true;
    }
    IPresentationServices& presentation = *m_duel->GetServices().presentation;
    if (m_fight.creature && !m_fight.ordering) {
        if (m_fight.presenting) presentation.StepCombatPresentation(m_fight);
        if (m_fight.presenting) {
            // Still showing: the damage lands as soon as the presentation has set pending, and the
            // pass waits on for the end of the display.
            applyFightDamage();
            return false;
        }
        // Covers a presentation that ended with its damage still pending.
        applyFightDamage();
        m_fight = CombatFight();
        m_fightAssignments.clear();
    }
    // The fights go in the order the combatants were sorted, so every copy of the duel applies
    // them alike; a fight the presentation shows holds the pass until it is done.
    while (!m_assignments.empty()) {
        CObject* creature = m_assignments.front().source;
        const CPlayer* controller = creature ? creature->GetController() : nullptr;
        // The fight is built around the active team's creature. When only a blocker strikes first,
        // its assignment is at the front, and the attacker it hits is taken instead.
        if (controller && !m_duel->GetTurnStructure().IsOnActiveTeam(controller) && m_assignments.front().targetObject)
            creature = m_assignments.front().targetObject;
        openFight(creature);
        // The presentation sets pending again when the damage is due; until then nothing lands.
        m_fight.pending = false;
        // In a replay, or when the presentation declines, the damage is applied right here and the
        // loop goes on without waiting.
        if (!isReplaying() && presentation.StartCombatPresentation(m_fight)) return false;
        m_fight.pending = true;
        applyFightDamage();
        m_fight = CombatFight();
        m_fightAssignments.clear();
    }
    actions.ApplyDamageNow(nullptr);
    return true;
}

void CCombat::EndCombat()
{
    const std::vector<CObject*>* battlefield = m_duel->GetDuelZone(ZONE_BATTLEFIELD);
    if (battlefield) {
        // Iterates over a copy, so a withdrawal that alters the zone's list cannot upset the loop.
        const std::vector<CObject*> objects = *battlefield;
        for (CObject* object : objects) object->WithdrawFromCombat(nullptr, false);
    }
    // Whatever left the battlefield meanwhile left combat with it; nothing else may linger.
    m_attackers.clear();
    m_blockers.clear();
    m_assignments.clear();
    m_firstStrikePass = false;
}

// Hands the order to the player and returns true only if the presentation accepts. It takes the
// main duel outside a replay, at least two partners and a controller who does not leave ordering
// to the rules.
bool CCombat::startOrdering(CObject* creature)
{
    if (!m_duel->IsMainDuel() || isReplaying() || !creature) return false;
    std::vector<CObject*> partners;
    for (const CObject::CombatPairing& pairing : creature->GetCombatOrder())
        if (pairing.kind == CObject::PAIRING_CREATURE && pairing.partner) partners.push_back(pairing.partner);
    if (partners.size() < 2) return false;
    const CPlayer* controller = creature->GetController();
    if (!controller || leavesDamageOrderToRules(*m_duel, *controller)) return false;
    m_fight = CombatFight();
    m_fight.creature = creature;
    // The partners are passed in the order AssignDamage has just given them, so the player starts
    // from the rules' proposal.
    m_fight.opponents = std::move(partners);
    m_fight.ordering = true;
    if (m_duel->GetServices().presentation->StartCombatOrdering(m_fight)) return true;
    m_fight = CombatFight();
    return false;
}

// The order the player chose: each chosen partner is swapped into its place among the
// creature's pairings, so they follow the choice.
void CCombat::applyChosenOrder()
{
    CObject* creature = m_fight.creature;
    const std::vector<CObject::CombatPairing>& order = creature->GetCombatOrder();
    std::vector<int32_t> places;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].kind == CObject::PAIRING_CREATURE && order[i].partner) places.push_back(static_cast<int32_t>(i));
    // Works through the places from the front: with A, B, C and the choice C, A, B, the first swap
    // gives C, B, A and the second C, A, B. Only places of creature pairings are touched, and a
    // chosen partner that is no longer found leaves its place as it is.
    for (size_t i = 0; i < places.size() && i < m_fight.opponents.size(); ++i) {
        for (size_t j = i; j < places.size(); ++j) {
            // The order is read again each time because the swaps change it; the search starts at
            // i since the places before it are settled.
            if (creature->GetCombatOrder()[size_t(places[j])].partner != m_fight.opponents[i]) continue;
            if (j != i) creature->TransposeCombatOrder(places[i], places[j]);
            break;
        }
    }
}

void CCombat::Update()
{
    // Outside the two ordering states there is nothing to do, so calling this at other times is
    // harmless.
    if (m_state != COMBAT_STATE_ORDERING_ATTACKERS && m_state != COMBAT_STATE_ORDERING_BLOCKERS) return;
    const bool attackersOrder = m_state == COMBAT_STATE_ORDERING_ATTACKERS;
    const bool replaying = isReplaying();
    // Runs once per ordering state, not on each call: clearing the totals again midway would lose
    // what the creatures already ordered have assigned.
    if (!m_orderingPrepared) {
        // The creatures that receive the damage being ordered start with nothing assigned.
        std::vector<CObject*>& receivers = attackersOrder ? m_blockers : m_attackers;
        std::stable_sort(receivers.begin(), receivers.end(), CompareCombatants);
        for (CObject* object : receivers) object->SetAssignedCombatDamage(0);
        if (attackersOrder) m_blockerOrderCursor = 0;
        else m_attackerOrderCursor = 0;
        m_orderingPrepared = true;
        if (!replaying) m_duel->GetUndoBuffer().RecordCombatSetup();
    }
    std::vector<CObject*>& ordering = attackersOrder ? m_attackers : m_blockers;
    size_t& cursor = attackersOrder ? m_attackerOrderCursor : m_blockerOrderCursor;
    IPresentationServices& presentation = *m_duel->GetServices().presentation;
    // An earlier call left a question open. Until the presentation ends it the walk stays on this
    // creature; then the choice is applied and the cursor moves on, so AssignDamage does not run
    // again over the chosen order.
    if (m_fight.ordering && m_fight.creature) {
        if (m_fight.presenting) presentation.StepCombatPresentation(m_fight);
        if (m_fight.presenting) return;
        applyChosenOrder();
        m_fight = CombatFight();
        ++cursor;
    }
    for (; cursor < ordering.size(); ++cursor) {
        AssignDamage(ordering[cursor]);
        // A human who orders the damage itself holds the walk on this creature until it chose.
        if (startOrdering(ordering[cursor])) return;
    }
    if (m_duel->IsMainDuel()) presentation.RefreshCardViews();
    // After the attackers the blockers get their turn if one of them blocks several; otherwise
    // ordering is over.
    if (!replaying) SetState(attackersOrder && AnyBlockerBlocksMany() ? COMBAT_STATE_ORDERING_BLOCKERS : COMBAT_STATE_NONE);
    // A replay does not go through SetState here, so the walk is reset by hand.
    m_orderingPrepared = false;
    m_attackerOrderCursor = 0;
    m_blockerOrderCursor = 0;
}

} // namespace VOR
