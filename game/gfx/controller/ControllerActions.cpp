/*
 * Carries out a seat's combat declarations, target choices, hint requests and planar die rolls on
 * the duel's rules objects. Single declarations pass through a CombatFacts snapshot that FactsOf
 * fills and the predicates read, and the rules objects are then asked again before anything is
 * declared. The seat's reticule holds the state between presses: its current entity is the
 * creature acted on, and its pending blocker marks the first half of a block made in two presses.
 * A declaration comes before the search for the next creature, because that search reads the
 * combat state just changed. Target choices work directly on the query, which is finished once it
 * holds its maximum.
 */
#include "game/gfx/controller/ControllerActions.h"

#include "game/gfx/DuelPresentation.h"
#include "game/gfx/board/Card.h"
#include "game/gfx/board/TableEntity.h"
#include "game/gfx/board/TableView.h"
#include "game/gfx/controller/PlayerController.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/ManaCost.h"
#include "rules/duel/Combat.h"
#include "rules/duel/CostPlan.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelServices.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/Team.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"

#include <algorithm>
#include <vector>

namespace GFX {

namespace {

constexpr int32_t CHARACTERISTIC_BLOCKS_ANY_NUMBER = 60;

bool Attacking(int32_t state) { return state == 1 || state == 2; }

// The conditions every attack predicate shares.
bool AttackWindow(const CombatFacts& f)
{
    // FactsOf leaves sharesStatus and awaitingContinue at their defaults of true and false, so for
    // facts built there both terms pass. A caller that fills CombatFacts itself can close the
    // window with either one.
    return f.declareAttackersStep && f.activeTeam && f.onBattlefield && f.controllerIsPlayer && f.declarationRole == 1 &&
           f.sharesStatus && !f.awaitingContinue;
}
bool BlockWindow(const CombatFacts& f)
{
    // Differs from the attack window in three terms: the blockers' step, a controller outside the
    // active team, and role 2. A card without a controller also has activeTeam false, but
    // controllerIsPlayer then stays false and closes the window.
    return f.declareBlockersStep && !f.activeTeam && f.onBattlefield && f.controllerIsPlayer && f.declarationRole == 2 &&
           f.sharesStatus && !f.awaitingContinue;
}

bool InDeclareAttackers(const VOR::CDuel& duel)
{
    // Step and combat state must both match. The step alone would still let the bulk actions run
    // while combat is in some state other than declaring attackers.
    return duel.GetTurnStructure().GetStep() == VOR::STEP_DECLARE_ATTACKERS &&
           duel.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS;
}

} // namespace

bool IsBlockerAtLimit(const CombatFacts& f)
{
    // With additionalBlocks 1 the limit is 1 + 1 = 2: a creature blocking one attacker is below it
    // (1 >= 2 fails), and blocking two it is at it. A creature not in state 3 is never at its
    // limit, whatever the counts say.
    return f.cardCombatState == 3 && f.blocksAnyNumber <= 0 && f.blockedAttackers >= 1 + f.additionalBlocks;
}

bool CanDeclareAttacker(const CombatFacts& f) { return !Attacking(f.cardCombatState) && AttackWindow(f) && f.freeToAttack; }

bool CanWithdrawAttacker(const CombatFacts& f) { return Attacking(f.cardCombatState) && AttackWindow(f) && !f.hasFocus; }

// The test is for the limit, not for blocking at all, so a creature already blocking can be
// declared again while it has blocks left.
bool CanDeclareBlocker(const CombatFacts& f) { return !IsBlockerAtLimit(f) && BlockWindow(f) && f.cantBlock <= 0; }

// Declaring and withdrawing split on the same limit test, so both can never hold for one set of
// facts. A creature with one additional block still counts as declarable after its first block and
// becomes withdrawable with its second.
bool CanWithdrawBlocker(const CombatFacts& f) { return IsBlockerAtLimit(f) && BlockWindow(f) && !f.hasFocus; }

// Takes a snapshot, so facts must be built anew after each declaration. Without a duel the step
// flags keep their false defaults, and without a controller controllerIsPlayer does; either way
// all four combat predicates answer false.
CombatFacts FactsOf(const VOR::CObject& card, const VOR::CPlayer& player, bool hasFocus)
{
    CombatFacts f;
    const VOR::CDuel* duel = player.GetDuel();
    const VOR::CPlayer* controller = card.GetController();
    f.cardCombatState = card.GetCombatState();
    f.hasFocus = hasFocus;
    if (duel) {
        const int32_t step = duel->GetTurnStructure().GetStep();
        const int32_t state = duel->GetCombat().GetState();
        f.declareAttackersStep = step == VOR::STEP_DECLARE_ATTACKERS && state == VOR::COMBAT_STATE_DECLARING_ATTACKERS;
        f.declareBlockersStep = step == VOR::STEP_DECLARE_BLOCKERS && state == VOR::COMBAT_STATE_DECLARING_BLOCKERS;
        f.activeTeam = controller && controller->GetTeam() == duel->GetTurnStructure().GetActiveTeam();
    }
    f.onBattlefield = card.GetZone() == VOR::ZONE_BATTLEFIELD;
    f.freeToAttack = card.IsFreeToAttack();
    if (controller) {
        const bool blocking = f.declareBlockersStep;
        // The side is picked by the step, so declareBlockersStep must be set before this. Outside
        // the blockers' step the attack controller is compared, which does no harm to the block
        // window since that is closed then anyway.
        f.controllerIsPlayer = (blocking ? controller->GetBlockController() : controller->GetAttackController()) == &player;
    }
    f.declarationRole = player.GetDeclarationMode();
    const VOR::CCardCharacteristics& characteristics = card.GetCharacteristics();
    f.cantBlock = characteristics.HasCharacteristic(VOR::CHARACTERISTIC_CANT_BLOCK) ? 1 : 0;
    f.blocksAnyNumber = characteristics.HasCharacteristic(CHARACTERISTIC_BLOCKS_ANY_NUMBER) ? 1 : 0;
    f.blockedAttackers = int32_t(card.GetBlockedAttackers().size());
    f.additionalBlocks = characteristics.GetAdditionalBlocks();
    return f;
}

bool AttackAllWith(PlayerController& controller, int32_t seat, VOR::CPlayer& player, VOR::CPlayer& target, int32_t* declared)
{
    // Reset ahead of the refusals, so the caller reads 0 and not a stale count when the function
    // returns false.
    if (declared) *declared = 0;
    VOR::CDuel* duel = player.GetDuel();
    if (duel == nullptr || !InDeclareAttackers(*duel) || player.GetTeam() != duel->GetTurnStructure().GetActiveTeam())
        return false;
    const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (battlefield == nullptr) return false;
    // Declaring may reorder the combat lists, never the battlefield; a copy keeps the walk safe.
    const std::vector<VOR::CObject*> objects = *battlefield;
    for (VOR::CObject* object : objects) {
        // Creatures already attacking are passed over: they keep the target they have and are not
        // added to declared.
        if (object == nullptr || object->GetController() != &player || object->IsAttacking()) continue;
        // Asked for each creature just before its own declaration, so the answers reflect combat
        // as the earlier declarations in this loop left it.
        if (!object->IsFreeToAttack() || !object->CanAttack(false) || !object->CanAttackPlayer(&target)) continue;
        object->DeclareAttackOnPlayer(&target, false);
        if (declared) ++*declared;
    }
    // Set even when no creature could attack. True therefore means that the step allowed the
    // action, and declared tells whether anything attacked.
    controller.SetAllOutAttack(seat, true);
    return true;
}

// Takes back single declarations as well as those of AttackAllWith: each attacking object the
// player controls leaves combat, whichever player it attacks. The flag is cleared even if nothing
// was attacking, but a refusal leaves it as it was.
bool WithdrawAll(PlayerController& controller, int32_t seat, VOR::CPlayer& player)
{
    VOR::CDuel* duel = player.GetDuel();
    if (duel == nullptr || !InDeclareAttackers(*duel) || player.GetTeam() != duel->GetTurnStructure().GetActiveTeam())
        return false;
    const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (battlefield == nullptr) return false;
    const std::vector<VOR::CObject*> objects = *battlefield;
    for (VOR::CObject* object : objects)
        if (object && object->GetController() == &player && object->IsAttacking()) object->WithdrawFromCombat(nullptr, false);
    controller.SetAllOutAttack(seat, false);
    return true;
}

bool RequestHint(VOR::CDuel& duel, const VOR::CPlayer& person, CDuelPresentation* presentation, bool network)
{
    if (!network && presentation) {
        const VOR::CTeam* team = person.GetTeam();
        // A person with no team, or the sole player of one, is asked about by name. With two or
        // more players in the team null is passed instead, which widens the question beyond this
        // person.
        const bool alone = !team || team->GetPlayers().size() <= 1;
        if (presentation->IsPlayerPresentationBusy(alone ? &person : nullptr)) return false;
    }
    // The order matters: a decision already taken is rewound before a due one is considered, so a
    // request made while advice stands removes it and does not take more on top.
    if (duel.IsAIDecisionTaken()) {
        duel.ApplyNetworkRewind();
        if (presentation) presentation->ClearAdvice();
    } else if (duel.IsAIDecisionDue()) duel.TakeAIDecision();
    else duel.IsAnyPlayerChoosing();
    return true;
}

// ---- one creature on the reticule -------------------------------------------------------------------

namespace {

bool InDeclareBlockers(const VOR::CDuel& duel)
{
    return duel.GetTurnStructure().GetStep() == VOR::STEP_DECLARE_BLOCKERS &&
           duel.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_BLOCKERS;
}

VOR::CObject* ObjectOf(const TableEntity* entity)
{
    // The kind is tested before the card is used, so piles and empty places give null just as a
    // missing entity does.
    if (entity == nullptr || entity->kind != TableEntity::KIND_CARD || entity->card == nullptr) return nullptr;
    return &entity->card->Object();
}

// Puts the reticule on the object's entity at once; a move that waited is dropped.
bool MoveReticuleTo(TableView& table, int32_t seat, const VOR::CObject& object, float now)
{
    // Looked up before the reticule is touched: when the object has no entity on the table, the
    // reticule stays put and a waiting move is kept.
    TableEntity* entity = table.FindEntityForCard(object);
    if (entity == nullptr) return false;
    Reticule& reticule = table.GetReticule(seat);
    reticule.SetPending(nullptr);
    reticule.MoveTo(entity, now);
    return true;
}

// Whether the card's model is held by a focus or zoom placement (a card being looked at). The
// table placement every card on the table has does not count: with it no creature could ever be
// withdrawn.
bool HeldInFocus(const CCard* card)
{
    return card && (card->placements[CCard::FOCUS_PLACEMENT].set || card->placements[CCard::ZOOM_PLACEMENT].set);
}

float ClockOf(const VOR::CPlayer& player)
{
    const VOR::CDuel* duel = player.GetDuel();
    // Falls back to 0 when there is no duel or no shell service, so reticule moves still get a
    // time.
    return duel && duel->GetServices().shell ? duel->GetServices().shell->GameClockSeconds() : 0.0f;
}

int32_t BlockersOf(const VOR::CDuel& duel, const VOR::CObject& attacker)
{
    // Combat is read from the blockers' side, by asking each one whether it blocks this attacker.
    // A creature blocking two attackers thus counts once for each of them.
    int32_t n = 0;
    for (const VOR::CObject* blocker : duel.GetCombat().GetBlockers())
        if (blocker && blocker->IsBlockingAttacker(&attacker)) ++n;
    return n;
}

} // namespace

// A non-null result also proves that the reticule's current entity exists and has a card. The
// functions below rely on this when they read Current()->card without a check of their own.
VOR::CObject* FocusedObject(TableView& table, int32_t seat) { return ObjectOf(table.GetReticule(seat).Current()); }

VOR::CPlayer* AttackTargetFor(const VOR::CObject& creature, const VOR::CPlayer& player, int32_t layoutKind)
{
    const VOR::CDuel* duel = player.GetDuel();
    if (duel == nullptr) return nullptr;
    const std::vector<VOR::CPlayer*>& players = duel->GetPlayers();
    VOR::CPlayer* opposing = nullptr;
    // Takes the first player in list order who belongs to another team; it stays null when there
    // is none, and allowed then refuses it.
    for (VOR::CPlayer* each : players)
        if (each && each->GetTeam() != player.GetTeam()) {
            opposing = each;
            break;
        }
    // The team test keeps a teammate sitting next to the player from being picked as a neighbour
    // below.
    auto allowed = [&](VOR::CPlayer* target) { return target && target->GetTeam() != player.GetTeam() && creature.CanAttackPlayer(target); };
    if (layoutKind == 3 || layoutKind == 0) {
        // The defending team's first player (in a duel of two teams, the opposing player).
        return allowed(opposing) ? opposing : nullptr;
    }
    const auto self = std::find(players.begin(), players.end(), &player);
    if (self != players.end() && players.size() > 1) {
        const size_t at = size_t(self - players.begin());
        // The size is added before 1 is subtracted so that the unsigned index cannot go below
        // zero. Of four players, the one at 0 gets (0 + 4 - 1) % 4 = 3 as previous and 1 as next;
        // of two, both are the same player.
        VOR::CPlayer* previous = players[(at + players.size() - 1) % players.size()];
        VOR::CPlayer* next = players[(at + 1) % players.size()];
        if (allowed(previous)) return previous;
        if (allowed(next)) return next;
    }
    // Reached when neither neighbour may be attacked, for instance when teammates sit on both
    // sides, or when the player is not in the duel's list.
    return allowed(opposing) ? opposing : nullptr;
}

// Searches from the start of the battlefield each time, not onward from the reticule. The creature
// under the reticule is skipped, so it is never offered as its own successor.
bool SelectNextAttacker(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player)
{
    VOR::CDuel* duel = player.GetDuel();
    const std::vector<VOR::CObject*>* battlefield = duel ? duel->GetDuelZone(VOR::ZONE_BATTLEFIELD) : nullptr;
    const VOR::CObject* current = FocusedObject(table, seat);
    if (battlefield)
        for (VOR::CObject* object : *battlefield) {
            if (object == nullptr || object == current || object->GetController() != &player || object->IsAttacking()) continue;
            // hasFocus keeps its default of false here because the declaring predicates do not
            // read it; it bears on withdrawing only.
            if (!CanDeclareAttacker(FactsOf(*object, player)) || !object->CanAttack(false)) continue;
            // A creature without a table entity cannot take the reticule, so the search goes on to
            // the next one.
            if (MoveReticuleTo(table, seat, *object, ClockOf(player))) return true;
        }
    // Also reached without a duel or a battlefield. The flag records that no further attacker
    // could be selected, not that AttackAllWith ran.
    controller.SetAllOutAttack(seat, true);
    return false;
}

bool SelectNextBlocker(TableView& table, int32_t seat, VOR::CPlayer& player)
{
    VOR::CDuel* duel = player.GetDuel();
    const std::vector<VOR::CObject*>* battlefield = duel ? duel->GetDuelZone(VOR::ZONE_BATTLEFIELD) : nullptr;
    if (battlefield == nullptr) return false;
    for (VOR::CObject* object : *battlefield) {
        if (object == nullptr || object->GetController() != &player) continue;
        // The creature under the reticule is not skipped as in SelectNextAttacker: one with blocks
        // left may be picked again, so it can take another attacker.
        if (!CanDeclareBlocker(FactsOf(*object, player)) || !object->CanBlock(true)) continue;
        // Being able to block in general is not enough. Without an attacker it can block,
        // DeclareBlockerOnFocused would refuse the creature, so the reticule does not stop there.
        if (FindAttackerToBlock(*object) == nullptr) continue;
        if (MoveReticuleTo(table, seat, *object, ClockOf(player))) return true;
    }
    return false;
}

bool AttackWithFocused(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player, int32_t layoutKind)
{
    // An attacker waiting for its target: the wait ends (its target stays as it is).
    if (controller.WaitingAttacker(seat) != nullptr) {
        // Cleared before the reticule moves on, so the next press acts on the newly focused
        // creature and does not end the same wait again.
        controller.SetWaitingAttacker(seat, nullptr);
        SelectNextAttacker(controller, table, seat, player);
        return true;
    }
    VOR::CObject* creature = FocusedObject(table, seat);
    if (creature == nullptr || creature->GetController() != &player) return false;
    const CCard* card = table.GetReticule(seat).Current()->card;
    if (!CanDeclareAttacker(FactsOf(*creature, player, HeldInFocus(card)))) return false;
    player.ClearReasonMask();
    // The facts cover step, roles and state; the rules have the last word on the creature itself.
    if (!creature->CanAttack(false)) return false;
    VOR::CPlayer* target = AttackTargetFor(*creature, player, layoutKind);
    // Checked before anything is declared, so a creature with no player to attack leaves combat
    // and reticule unchanged.
    if (target == nullptr) return false;
    creature->DeclareAttackOnPlayer(target, false);
    table.GetReticule(seat).ClearPending();
    // Beyond a duel of two sides the target stays open: left and right retarget the attack.
    if (layoutKind != 0 && layoutKind != 3) {
        // Returns without selecting the next attacker, so the reticule stays on this creature. The
        // following press enters the branch at the top, which ends the wait and only then moves
        // on.
        controller.SetWaitingAttacker(seat, creature);
        return true;
    }
    // The result is ignored because the attack is already declared. When no creature is left, the
    // call sets the seat's all-out-attack flag.
    SelectNextAttacker(controller, table, seat, player);
    return true;
}

VOR::CObject* FindAttackerToBlock(const VOR::CObject& blocker)
{
    const VOR::CDuel* duel = blocker.GetDuel();
    if (duel == nullptr) return nullptr;
    VOR::CObject* blocked = nullptr;
    for (VOR::CObject* attacker : duel->GetCombat().GetAttackers()) {
        if (attacker == nullptr || !blocker.CanBlockAttacker(nullptr, attacker)) continue;
        // An attacker with no blockers ends the search at once, while the first blocked one is
        // only remembered. If A has two blockers and B has none, B is returned although A comes
        // first; if both are blocked, A is.
        if (BlockersOf(*duel, *attacker) == 0) return attacker;
        if (blocked == nullptr) blocked = attacker;
    }
    return blocked;
}

bool BlockFocusedAttacker(PlayerController&, TableView& table, int32_t seat, VOR::CPlayer& player)
{
    Reticule& reticule = table.GetReticule(seat);
    // Both objects are fetched before the pending state is cleared, since the blocker is still
    // needed afterwards to bring the reticule back to it.
    VOR::CObject* blocker = ObjectOf(reticule.PendingBlocker());
    VOR::CObject* attacker = FocusedObject(table, seat);
    if (blocker == nullptr || attacker == nullptr || !attacker->IsAttacking() || attacker->GetController() == &player) return false;
    // Asked for this very pair, because the player may have moved the reticule from the attacker
    // suggested on the first press to another one.
    if (!blocker->CanBlockAttacker(nullptr, attacker)) return false;
    blocker->DeclareBlocker(attacker, false);
    reticule.ClearPending();
    // On to the next creature that may still block, else back to the blocker.
    if (!SelectNextBlocker(table, seat, player)) MoveReticuleTo(table, seat, *blocker, ClockOf(player));
    return true;
}

// Blocks in two presses. The first marks the focused creature as pending and moves the reticule to
// a suggested attacker; the second, on an attacker, makes the block. No block is declared in the
// rules until then, so cancelling only has to drop the mark.
bool DeclareBlockerOnFocused(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player)
{
    VOR::CDuel* duel = player.GetDuel();
    if (duel == nullptr || !InDeclareBlockers(*duel)) return false;
    Reticule& reticule = table.GetReticule(seat);
    if (reticule.PendingBlocker() != nullptr) {
        if (reticule.PendingBlocker() == reticule.Current()) {
            reticule.SetPendingBlocker(nullptr);
            return true;
        }
        return BlockFocusedAttacker(controller, table, seat, player);
    }
    VOR::CObject* creature = FocusedObject(table, seat);
    if (creature == nullptr || creature->GetController() != &player) return false;
    const CCard* card = reticule.Current()->card;
    if (!CanDeclareBlocker(FactsOf(*creature, player, HeldInFocus(card)))) return false;
    if (!creature->CanBlock(true)) return false;
    VOR::CObject* attacker = FindAttackerToBlock(*creature);
    // Refused before the mark is set, so a creature that can block nothing never becomes pending.
    if (attacker == nullptr) return false;
    // Must come before the reticule moves: afterwards Current() would be the attacker and the
    // wrong entity would be marked.
    reticule.SetPendingBlocker(reticule.Current());
    MoveReticuleTo(table, seat, *attacker, ClockOf(player));
    return true;
}

bool WithdrawFocusedAttacker(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player)
{
    VOR::CObject* creature = FocusedObject(table, seat);
    if (creature == nullptr) return false;
    const CCard* card = table.GetReticule(seat).Current()->card;
    // Whose creature it is gets settled in here: controllerIsPlayer compares the attack controller
    // with the player, so no separate GetController test is made.
    if (!CanWithdrawAttacker(FactsOf(*creature, player, HeldInFocus(card)))) return false;
    creature->WithdrawFromCombat(nullptr, false);
    // With one attacker taken back the seat no longer attacks with everything it can.
    controller.SetAllOutAttack(seat, false);
    return true;
}

bool WithdrawFocusedBlocker(PlayerController&, TableView& table, int32_t seat, VOR::CPlayer& player)
{
    Reticule& reticule = table.GetReticule(seat);
    // The null test is needed because Current() may be null too: with nothing pending and nothing
    // focused, the comparison alone would match and report a change.
    if (reticule.PendingBlocker() != nullptr && reticule.PendingBlocker() == reticule.Current()) {
        reticule.SetPendingBlocker(nullptr);
        return true;
    }
    VOR::CObject* creature = FocusedObject(table, seat);
    if (creature == nullptr) return false;
    const CCard* card = reticule.Current()->card;
    // A pending blocker is not yet blocking in the rules, which is why it is handled above; this
    // covers creatures whose blocks are declared.
    if (!CanWithdrawBlocker(FactsOf(*creature, player, HeldInFocus(card)))) return false;
    creature->WithdrawFromCombat(nullptr, false);
    return true;
}

// ---- target choices -------------------------------------------------------------------------------------

bool ChooseFocusedTarget(VOR::CQueryTarget& query, const TableEntity* entity)
{
    // An answered query is left alone, so a late press cannot change choices that were already
    // submitted.
    if (entity == nullptr || query.IsAnswered()) return false;
    VOR::CObject* object = ObjectOf(entity);
    // A player's piles stand for the player.
    VOR::CPlayer* player = object == nullptr && entity->kind != TableEntity::KIND_EMPTY ? entity->pileOwner : nullptr;
    // Empty places and piles without an owner stand for nothing that can be chosen.
    if (object == nullptr && player == nullptr) return false;
    if (object) return ChooseCardForQuery(query, *object);
    if (query.IsPlayerChosen(player)) {
        // The query takes a player back only as its last choice.
        if (query.GetChoices().empty() || query.GetChoices().back().player != player) return false;
        query.RemoveLastChoice(true);
        return true;
    }
    if (!query.IsCandidate(VOR::TargetItem{nullptr, player})) return false;
    query.AddPlayerChoice(player);
    // With a maximum of 2 the first choice leaves the query open and the second finishes it. The
    // return value stays true whatever Finish answers, since the choice did change.
    if (int32_t(query.GetChoices().size()) >= query.GetMaxCount()) query.Finish();
    return true;
}

bool ChooseCardForQuery(VOR::CQueryTarget& query, VOR::CObject& card)
{
    if (query.IsAnswered()) return false;
    // A chosen card is taken back (a distributing query never reports one chosen: it takes the
    // card again).
    if (query.IsChosen(&card)) {
        query.RemoveChoice(&card);
        return true;
    }
    // Comes after the take-back, so a chosen card can be removed without having to pass the
    // candidate test again.
    if (!query.IsCandidate(VOR::TargetItem{&card, nullptr})) return false;
    query.AddChoice(&card);
    if (int32_t(query.GetChoices().size()) >= query.GetMaxCount()) query.Finish();
    return true;
}

TableEntity* TargetEntityOf(TableView& table, const VOR::TargetItem& item)
{
    // The object wins when an item names one; the player is looked at only without it.
    if (item.object) return table.FindEntityForCard(*item.object);
    if (item.player == nullptr) return nullptr;
    std::vector<TableEntity*> entities;
    table.CollectEntities(entities);
    for (TableEntity* entity : entities)
        if (entity->kind == TableEntity::KIND_LIBRARY && entity->pileOwner == item.player) return entity;
    return nullptr;
}

// Finish is not called on an answered query, so submitting twice has no second effect.
bool SubmitTargets(VOR::CQueryTarget& query) { return !query.IsAnswered() && query.Finish(); }

// ---- the planar die ----------------------------------------------------------------------------------

int32_t PlanarRollStillToPay(const VOR::CPlayer& player)
{
    // The count of rolls is itself the price: at a count of 2 the roll costs two generic mana, and
    // at 0 it is free and no mana is counted.
    const int32_t generic = std::max(0, player.GetPlanarDieRollCount());
    if (generic == 0) return 0;
    VOR::CManaCost cost, available, remaining, used;
    cost.AddToSlot(VOR::MANA_GENERIC, generic);
    VOR::CCostPlan::CountAvailableMana(player, available, false);
    if (!VOR::CManaCost::CanPay(&remaining, cost, available, &used)) return -1;
    // Held at 0 or above so that a total can never be mistaken for the -1 that means the cost
    // cannot be paid.
    return std::max(0, remaining.GetConvertedTotal());
}

int32_t PlanarRollTurn(const VOR::CPlayer& player)
{
    const VOR::CDuel* duel = player.GetDuel();
    return duel ? duel->GetTurnStructure().GetTurnNumber() : -1;
}

PlanarRollOutcome RollPlanarDieOn(VOR::CPlayer& player, const VOR::CObject* plane, bool paymentShown,
                                  const std::function<bool()>& payFirst)
{
    if (plane == nullptr || plane->GetZone() != VOR::ZONE_ACTIVE_PLANES) return PLANAR_ROLL_REFUSED;
    if (!paymentShown) {
        const int32_t toPay = PlanarRollStillToPay(player);
        if (toPay < 0) return PLANAR_ROLL_REFUSED;
        // When payFirst is empty or returns false, the roll goes ahead below even though mana was
        // left to choose.
        if (toPay > 0 && payFirst && payFirst()) return PLANAR_ROLL_PAY_FIRST;
    }
    // A client's rules send a roll they would make to the host and roll nothing here.
    const VOR::CDuel* duel = player.GetDuel();
    const VOR::INetworkServices* network = duel ? duel->GetServices().network : nullptr;
    // Worked out before the roll, because RollPlanarDie may spend the mana that
    // CanAffordPlanarRoll asks about.
    const bool asksHost = network && network->IsNetworkGame() && network->HoldsBackMoves() && duel->IsMainDuel() &&
                          player.CanAffordPlanarRoll(false);
    const int32_t result = player.RollPlanarDie();
    if (result >= VOR::CPlayer::PLANAR_BLANK) return PLANAR_ROLL_ROLLED;
    // PLANAR_NOT_NOW by itself does not tell a refusal from a roll passed to the host. It counts
    // as asked only if the conditions above held before the call; any other result below
    // PLANAR_BLANK is a refusal.
    return asksHost && result == VOR::CPlayer::PLANAR_NOT_NOW ? PLANAR_ROLL_ASKED : PLANAR_ROLL_REFUSED;
}

} // namespace GFX
