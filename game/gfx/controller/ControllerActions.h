// The controller's combat actions: the four combat predicates (may the player declare or
// withdraw this card as an attacker or a blocker now), over the facts they read so that one
// table states them, and attack-all and withdraw-all on the battlefield of a player. The
// network gates answer "not a network duel" until the network duel lands: every action runs
// locally. Main thread only.
#pragma once

#include <cstdint>

namespace VOR {
class CObject;
class CPlayer;
} // namespace VOR

namespace GFX {

class PlayerController;

// What the predicates read of a card and the acting player.
struct CombatFacts {
    int32_t cardCombatState = 0;       // 0 none, 1 and 2 attacking, 3 blocking
    bool declareAttackersStep = false; // the duel's step 5 with declaration state 1
    bool declareBlockersStep = false;  // step 6 with declaration state 2
    bool activeTeam = false;           // the card's controller is in the active team
    bool onBattlefield = false;
    bool freeToAttack = false;
    bool controllerIsPlayer = false; // the attack (block) controller of its side is the player
    int32_t declarationRole = 0;     // the player's declaration mode: 1 attacking, 2 blocking
    bool sharesStatus = true;        // every player shares the duel status
    bool awaitingContinue = false;   // the player waits for an attack or block continue
    bool hasFocus = false;           // the card's model holds one of its focus records
    int32_t cantBlock = 0;           // characteristic 36
    int32_t blocksAnyNumber = 0;     // characteristic 60
    int32_t blockedAttackers = 0;
    int32_t additionalBlocks = 0;
};

bool CanDeclareAttacker(const CombatFacts& facts);
bool CanWithdrawAttacker(const CombatFacts& facts);
bool CanDeclareBlocker(const CombatFacts& facts);
bool CanWithdrawBlocker(const CombatFacts& facts);
// A blocker at its limit: blocking, without characteristic 60, blocking at least 1 + its
// additional blocks.
bool IsBlockerAtLimit(const CombatFacts& facts);

// The facts of a card for a player in its duel; hasFocus is the caller's (the card model's).
CombatFacts FactsOf(const VOR::CObject& card, const VOR::CPlayer& player, bool hasFocus = false);

// Every creature of the player's battlefield that is free to attack, may attack and may attack
// the target attacks it; the seat's all-out-attack flag is set. False (nothing done) outside the
// player's declare-attackers step. The number of attacks declared goes to declared.
bool AttackAllWith(PlayerController& controller, int32_t seat, VOR::CPlayer& player, VOR::CPlayer& target,
                   int32_t* declared = nullptr);
// Every object of the player's battlefield is withdrawn from combat; the flag is cleared.
bool WithdrawAll(PlayerController& controller, int32_t seat, VOR::CPlayer& player);

} // namespace GFX
