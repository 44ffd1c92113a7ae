#include "game/gfx/controller/ControllerActions.h"

#include "game/gfx/controller/PlayerController.h"

#include "rules/cards/CardCharacteristics.h"
#include "rules/duel/Combat.h"
#include "rules/duel/Duel.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TurnStructure.h"

#include <vector>

namespace GFX {

namespace {

constexpr int32_t CHARACTERISTIC_BLOCKS_ANY_NUMBER = 60;

bool Attacking(int32_t state) { return state == 1 || state == 2; }

// The conditions every attack predicate shares.
bool AttackWindow(const CombatFacts& f)
{
    return f.declareAttackersStep && f.activeTeam && f.onBattlefield && f.controllerIsPlayer && f.declarationRole == 1 &&
           f.sharesStatus && !f.awaitingContinue;
}
bool BlockWindow(const CombatFacts& f)
{
    return f.declareBlockersStep && !f.activeTeam && f.onBattlefield && f.controllerIsPlayer && f.declarationRole == 2 &&
           f.sharesStatus && !f.awaitingContinue;
}

bool InDeclareAttackers(const VOR::CDuel& duel)
{
    return duel.GetTurnStructure().GetStep() == VOR::STEP_DECLARE_ATTACKERS &&
           duel.GetCombat().GetState() == VOR::COMBAT_STATE_DECLARING_ATTACKERS;
}

} // namespace

bool IsBlockerAtLimit(const CombatFacts& f)
{
    return f.cardCombatState == 3 && f.blocksAnyNumber <= 0 && f.blockedAttackers >= 1 + f.additionalBlocks;
}

bool CanDeclareAttacker(const CombatFacts& f) { return !Attacking(f.cardCombatState) && AttackWindow(f) && f.freeToAttack; }

bool CanWithdrawAttacker(const CombatFacts& f) { return Attacking(f.cardCombatState) && AttackWindow(f) && !f.hasFocus; }

bool CanDeclareBlocker(const CombatFacts& f) { return !IsBlockerAtLimit(f) && BlockWindow(f) && f.cantBlock <= 0; }

bool CanWithdrawBlocker(const CombatFacts& f) { return IsBlockerAtLimit(f) && BlockWindow(f) && !f.hasFocus; }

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
    if (declared) *declared = 0;
    VOR::CDuel* duel = player.GetDuel();
    if (duel == nullptr || !InDeclareAttackers(*duel) || player.GetTeam() != duel->GetTurnStructure().GetActiveTeam())
        return false;
    const std::vector<VOR::CObject*>* battlefield = duel->GetDuelZone(VOR::ZONE_BATTLEFIELD);
    if (battlefield == nullptr) return false;
    // Declaring may reorder the combat lists, never the battlefield; a copy keeps the walk safe.
    const std::vector<VOR::CObject*> objects = *battlefield;
    for (VOR::CObject* object : objects) {
        if (object == nullptr || object->GetController() != &player || object->IsAttacking()) continue;
        if (!object->IsFreeToAttack() || !object->CanAttack(false) || !object->CanAttackPlayer(&target)) continue;
        object->DeclareAttackOnPlayer(&target, false);
        if (declared) ++*declared;
    }
    controller.SetAllOutAttack(seat, true);
    return true;
}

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

} // namespace GFX
