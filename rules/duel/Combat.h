// CCombat: the duel's combat record - its state, the creatures declared as attackers and blockers,
// who may attack and block, the first-strike pass and the damage passes the turn structure asks
// it to prepare and deal.
//
// What a caller must know:
// - The turn structure drives the state: DECLARE_ATTACKERS begins (1) and finishes (0) the attack
//   declaration, DECLARE_BLOCKERS the block declaration (2, then 3, 4 or 0), Update runs the
//   ordering states down to 0, COMBAT_DAMAGE prepares, deals and presents each pass, END_OF_COMBAT
//   ends the combat.
// - Every state change is recorded (UNDO_COMBAT_STATE) unless the undo buffer replays; while it
//   replays only the lists and states are restored and no event fires.
// - The declarations themselves (AddAttacker, AddBlocker) come from the objects' attack and block
//   declarations; the record keeps them in declaration order.
// - A human's damage order and the fights of the main duel go through the presentation's combat
//   interface (IPresentationServices): a fight it takes holds the ordering or the damage pass
//   until it reports back; one it does not take (headless) is settled at once.
// - One record per duel (copies included); not thread-safe.
#pragma once

#include "rules/duel/DuelServices.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VOR {

enum CombatState : int32_t; // TurnStructure.h

class CDuel;
class CObject;
class CPlayer;

// Why a block is refused: CCombat::CheckBlock sets one bit per rule the block breaks.
enum BlockRefusal : uint64_t {
    BLOCK_REFUSED_FLYING = 0x10, // a flier, and the blocker has neither flying nor reach
    BLOCK_REFUSED_FEAR = 0x20,   // intimidate or fear, and the blocker does not qualify
    BLOCK_REFUSED_UNBLOCKABLE = 0x40,
    BLOCK_REFUSED_PROTECTION = 0x80,
    BLOCK_REFUSED_EVASION_RULE = 0x100, // an EVASION_TEST listener forbids it
    BLOCK_REFUSED_EXCEPT_BY = 0x200,    // "can't be blocked except by" that the blocker does not meet
    BLOCK_REFUSED_BY_ATTACKER = 0x400,  // the attacker can't be blocked by creatures like the blocker
    BLOCK_REFUSED_BY_BLOCKER = 0x800,   // the blocker can't block creatures like the attacker
    BLOCK_REFUSED_ONLY_BLOCKS = 0x1000, // the blocker can block only creatures unlike the attacker
    BLOCK_REFUSED_ISLANDWALK = 0x2000,
    BLOCK_REFUSED_FORESTWALK = 0x4000,
    BLOCK_REFUSED_PLAINSWALK = 0x8000,
    BLOCK_REFUSED_MOUNTAINWALK = 0x10000,
    BLOCK_REFUSED_SWAMPWALK = 0x20000,
};

// One piece of combat damage a creature assigns in the current pass.
struct CCombatAssignment {
    CObject* source = nullptr;
    int32_t targetKind = 0; // 0 player, 1 creature, 2 other attacked object
    CPlayer* targetPlayer = nullptr;
    CObject* targetObject = nullptr;
    int32_t amount = 0;
};

class CCombat {
public:
    explicit CCombat(CDuel& duel);

    // ---- state ---------------------------------------------------------------------------------
    int32_t GetState() const { return m_state; }
    // Nothing when unchanged. Replaying: leaving state 2 for 0 finishes the block declaration
    // first; no record is written.
    void SetState(CombatState state);

    // ---- declarations --------------------------------------------------------------------------
    void BeginAttackDeclaration();
    // Acts only when there is an attacker (or in a computer opponent's copy).
    void BeginBlockDeclaration();
    // Fires ATTACKERS_DECLARED; attackers a rule stops are withdrawn, the rest are tapped unless
    // they have vigilance. With no attackers the main duel goes to MAIN_2 directly.
    void FinishAttackDeclaration();
    void FinishBlockDeclaration(CPlayer* source, bool goToOrdering);
    void AddAttacker(CObject* object);
    void AddBlocker(CObject* object);
    // An attacker leaves the attackers, a blocker the blockers (an object in neither state is
    // looked for in both); the order cursors go back to the start. The index that followed the
    // object, or -1 when it was in neither list.
    int32_t RemoveCombatant(CObject* object);
    const std::vector<CObject*>& GetAttackers() const { return m_attackers; }
    const std::vector<CObject*>& GetBlockers() const { return m_blockers; }
    bool IsAttacking(const CObject* object) const;
    bool IsBlocking(const CObject* object) const;
    // Size of the list, or its objects controlled by the player.
    int32_t CountAttackers(const CPlayer* player) const;
    int32_t CountBlockers(const CPlayer* player) const;

    // ---- legality ------------------------------------------------------------------------------
    // Whether an object on the battlefield that the player declares for (its controller, or the
    // player its controller hands its attacks or blocks to while that player is in the game) can
    // attack, or can block an attacker. Without a player: whether anyone's can.
    bool CanPlayerAttack(const CPlayer* player) const;
    bool CanPlayerBlock(const CPlayer* player) const;

    // Whether the blocker may block the attacker, by the attacker's evasion and both creatures'
    // blocking restrictions; who may block whom by attacked player is the object's question.
    // With reasons, every rule is tried and ORs in its bit, and any bit set (the caller's too)
    // refuses; without, the first broken rule refuses. A legal block fires EVASION_TEST.
    bool CheckBlock(const CObject* attacker, const CObject* blocker, uint64_t* reasons) const;

    // ---- hint questions ------------------------------------------------------------------------
    // Over the attackers, optionally only those the player controls.
    bool AnyAttackerWithFirstStrike(const CPlayer* player = nullptr) const; // without double strike
    bool AnyAttackerUnblockable(const CPlayer* player = nullptr) const;
    bool AnyAttackerFlying(const CPlayer* player = nullptr) const;
    bool AnyAttackerWithFear(const CPlayer* player = nullptr) const;
    // A creature on the battlefield the player (any player when null) controls that is
    // summoning sick and has no haste.
    bool HasSummoningSickCreature(const CPlayer* player) const;
    // An attacker with more than one blocker; a blocker of more than one attacker.
    bool AnyAttackerHasManyBlockers() const;
    bool AnyBlockerBlocksMany() const;

    // ---- damage passes -------------------------------------------------------------------------
    // Some attacker or blocker has first strike or double strike.
    bool AnyFirstStrike() const;
    // Some combatant has not dealt first-strike damage, or has double strike.
    bool AnyCombatantNeedsRegularDamage() const;
    bool HasUnblockedDamageLeft() const { return m_firstStrikePass && AnyCombatantNeedsRegularDamage(); }
    bool IsFirstStrikePass() const { return m_firstStrikePass; }
    bool HasDealtFirstStrikeDamage(const CObject* object) const;
    // Whether the creature deals damage in the pass being prepared.
    bool DealsDamageThisPass(const CObject* object) const;
    // Sorts the combatants, clears what was assigned to them and assigns each one's damage by
    // its combat order: lethal damage to each partner in turn, the rest to the attacked player
    // or Starwarden (unblocked or trampling) or onto the last partner.
    void PrepareDamage();
    // The creature's assignments for the pass, appended to the list.
    void AssignDefaultDamage(CObject* creature);
    // Orders the creature's partners for its damage: killable partners first (the most valuable
    // first), then the toughest-left last; the lethal amounts are noted on the partners.
    void AssignDamage(CObject* creature);
    // Whether a comes before b in the damage order of the combatants (by object key at the end,
    // never by address, so every copy of the duel agrees).
    static bool CompareCombatants(const CObject* a, const CObject* b);
    // Before the pass's damage is dealt: each attacker of a local human that two or more creatures
    // block goes to the presentation, whose person deals its damage out among them; the person's
    // amounts replace the rules' own. False while the presentation holds an assignment.
    bool TakeChosenDamage();
    // The assignments become combat damage of the state-based actions, whose damage events fire.
    void DealDamage();
    // True once the pass's damage has been shown and applied.
    bool PresentAndApplyDamage();
    // The fight the presentation is ordering or showing (no creature when none), and the
    // assignments of a fight being shown.
    const CombatFight& GetFight() const { return m_fight; }
    CombatFight& GetFight() { return m_fight; }
    const std::vector<CCombatAssignment>& GetFightAssignments() const { return m_fightAssignments; }
    const std::vector<CCombatAssignment>& GetAssignments() const { return m_assignments; }
    // Every combatant leaves combat.
    void EndCombat();
    // Runs the ordering states (3 and 4) down to 0.
    void Update();

private:
    void clearCombatMarks();
    bool isReplaying() const;
    bool anyAttackerWith(int32_t characteristic, const CPlayer* player) const;
    bool declaresFor(const CObject& object, const CPlayer* player, bool attacks) const;
    bool assignmentTargetValid(const CCombatAssignment& assignment) const;
    void openFight(CObject* creature);
    void applyFightDamage();
    bool startOrdering(CObject* creature);
    bool startAssignment(CObject* creature);
    void applyChosenAmounts();
    void applyChosenOrder();

    CDuel* m_duel;
    std::vector<CCombatAssignment> m_assignments;
    CombatFight m_fight;
    std::vector<CCombatAssignment> m_fightAssignments;
    bool m_firstStrikePass = false;
    bool m_orderingPrepared = false;
    std::vector<CObject*> m_attackers;
    std::vector<CObject*> m_blockers;
    size_t m_attackerOrderCursor = 0;
    size_t m_blockerOrderCursor = 0;
    size_t m_assignCursor = 0;
    int32_t m_state = 0;
};

} // namespace VOR
