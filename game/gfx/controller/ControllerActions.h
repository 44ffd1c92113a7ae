// The controller's combat actions: the four combat predicates (may the player declare or
// withdraw this card as an attacker or a blocker now), over the facts they read so that one
// table states them, and attack-all and withdraw-all on the battlefield of a player. The
// network gates answer "not a network duel" until the network duel lands: every action runs
// locally. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace VOR {
class CDuel;
class CObject;
class CPlayer;
class CQueryTarget;
struct TargetItem;
} // namespace VOR

namespace GFX {

class CDuelPresentation;

class PlayerController;
class TableEntity;
class TableView;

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

// The person's request for the computer's advice (the HUD's hint button, the hint key): the
// advice shown goes (what it carried out is taken back, the seat's own again); else advice that
// is due is taken and shown; else the computer is asked to think of some. Outside a network
// game nothing happens while the person's cards (in a team, anyone's) still move. The advice's
// marks on the presentation go with it. Whether the duel was asked anything.
bool RequestHint(VOR::CDuel& duel, const VOR::CPlayer& person, CDuelPresentation* presentation, bool network);

// ---- the declarations of one creature, on the seat's reticule ----------------------------------------
// The creature under the seat's reticule (a card entity's object; null otherwise).
VOR::CObject* FocusedObject(TableView& table, int32_t seat);
// The player a creature attacks by the board's layout kind: 3 the opposing player, 0 the first
// player of the defending team, otherwise the previous player in seat order when it may attack
// it, else the next one, else the opposing player. Null when it may attack none of them.
VOR::CPlayer* AttackTargetFor(const VOR::CObject& creature, const VOR::CPlayer& player, int32_t layoutKind);
// The focused creature of the player attacks the player AttackTargetFor chooses (anything the
// checks refuse does nothing); the reticule moves on to the next creature that may attack. In
// the layouts other than 0 and 3 the target stays open (PlayerController::WaitingAttacker) for
// left and right to retarget, and the next press ends the wait. True when something changed.
bool AttackWithFocused(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player, int32_t layoutKind);
// With no pending blocker: the focused creature that may block becomes the pending blocker and
// the reticule goes to the first attacker it can block (one without blockers first); on the
// pending blocker itself the pending mark is taken back; on an attacker the pending blocker
// blocks it (BlockFocusedAttacker). True when something changed.
bool DeclareBlockerOnFocused(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player);
bool BlockFocusedAttacker(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player);
// The focused creature leaves combat when the predicates allow it (an attacker clears the
// seat's all-out-attack flag); on the pending blocker the pending mark is taken back.
bool WithdrawFocusedAttacker(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player);
bool WithdrawFocusedBlocker(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player);
// The reticule goes to another creature of the player that may attack and is not attacking;
// none sets the seat's all-out-attack flag. False when none was found.
bool SelectNextAttacker(PlayerController& controller, TableView& table, int32_t seat, VOR::CPlayer& player);
// The reticule goes to a creature of the player that may still block. False when none.
bool SelectNextBlocker(TableView& table, int32_t seat, VOR::CPlayer& player);
// The first attacker of the combat the creature can block, one without blockers first.
VOR::CObject* FindAttackerToBlock(const VOR::CObject& blocker);

// ---- the planar die ----------------------------------------------------------------------------------
// What a roll of the planar die came to: refused (not the active plane, not at sorcery speed,
// the mana missing), the player to pay first (the plane shown for the payment), rolled, or
// asked of the host (a network duel's client: the host's roll comes back later).
enum PlanarRollOutcome : int32_t { PLANAR_ROLL_REFUSED = 0,
                                   PLANAR_ROLL_PAY_FIRST = 1,
                                   PLANAR_ROLL_ROLLED = 2,
                                   PLANAR_ROLL_ASKED = 3 };
// The mana of a roll the player still has to choose: the generic cost (one for each roll the
// player made this turn) against the mana its sources could make now; 0 when the payment takes
// it all by itself or the roll is free, -1 when the available mana cannot pay it.
int32_t PlanarRollStillToPay(const VOR::CPlayer& player);
// The turn a plane's no-roll mark is kept for (CCard::MarkRollAsked): the player's duel's turn
// number, -1 without a duel.
int32_t PlanarRollTurn(const VOR::CPlayer& player);
// The player rolls the planar die on the active plane (plane: the card under the seat's
// reticule, which must be in the active planes' zone). Unless the plane is shown for the
// payment already (paymentShown), a roll whose mana the player must choose goes to payFirst
// (the plane zoomed for the payment: PLANAR_ROLL_PAY_FIRST when it took it); otherwise the
// rules roll it, paying what the roll costs; on a network duel's client the rules send it to the
// host instead (PLANAR_ROLL_ASKED).
PlanarRollOutcome RollPlanarDieOn(VOR::CPlayer& player, const VOR::CObject* plane, bool paymentShown,
                                  const std::function<bool()>& payFirst = {});

// ---- the choices of a target question -----------------------------------------------------------------
// The reticule's entity for the query: its card, or the player of its pile (a player's library
// stands for the player). A chosen item is taken back, a candidate is chosen, and the query
// finishes once its most choices are made. True when the choice changed.
bool ChooseFocusedTarget(VOR::CQueryTarget& query, const TableEntity* entity);
// A card of the question's candidates chosen (the focused table card's, the browser's selected
// card): chosen already, it is taken back; the last choice the question allows finishes it.
// False when the card is no candidate or the question is answered.
bool ChooseCardForQuery(VOR::CQueryTarget& query, VOR::CObject& card);
// The table entity that stands for a candidate: the card's, or the player's library.
TableEntity* TargetEntityOf(TableView& table, const VOR::TargetItem& item);
// The choice made so far is submitted (the query's own Finish decides whether it may be).
bool SubmitTargets(VOR::CQueryTarget& query);

} // namespace GFX
