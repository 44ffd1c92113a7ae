// VOR::CAIDecision: one decision of one player in one duel - finish a combat declaration, pass,
// play a card, activate an ability, declare attacks or blocks, roll the planar die. The computer
// opponent builds decisions in its duel copies and ranks them there; the chosen one is carried
// out by Execute in the duel it names, the main duel or a copy. The duel's hint hand-over keeps
// decisions, and the teams' automatic combat declarations build them.
//
// What a caller must know:
// - A decision belongs to one duel: its players and objects are that duel's. Reset with a player
//   of another duel finds the player of this duel with the same seat (none: null).
// - Copying is deep (both lists) and cheap; a decision owns nothing else.
// - In the main duel Execute acts only for computer-controlled players unless the on-behalf
//   byte is set (a hint carried out for a human); a refused step there answers true and does
//   nothing, so a stale decision cannot act for the wrong player.
#pragma once

#include "rules/duel/ChoiceEntry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace AI {
class CSearchContext;
}

namespace VOR {

class CAbility;
class CDuel;
class CObject;
class CPlayer;

// One attacker and whom it attacks, or one blocker and the attacker it blocks.
struct AIPairing {
    CObject* object = nullptr;   // the attacker or the blocker
    int32_t word = 0;            // an attack: its target kind (CObject::ATTACK_TARGET_*)
    CPlayer* player = nullptr;   // an attack: the attacked player
    CObject* attacker = nullptr; // a block: the attacker blocked
    bool operator==(const AIPairing&) const = default;
};

struct CAIDecision {
    enum Kind : int32_t {
        FINISH_COMBAT_DECLARATION = 0,
        PASS = 1,
        PLAY_CARD = 2,
        ACTIVATE_ABILITY = 3,
        DECLARE_ATTACKS = 4,
        DECLARE_BLOCKS = 5,
        ROLL_PLANAR_DIE = 6,
    };
    // Search states: 0 and 1 new, 2 in a first-level search, 3 evaluated, 4 in a deeper search,
    // 5 settled.
    static constexpr int32_t STATE_NEW = 1;
    static constexpr int32_t STATE_EVALUATED = 3;
    static constexpr int32_t STATE_SETTLED = 5;

    CAIDecision() { Reset(nullptr, nullptr, FINISH_COMBAT_DECLARATION, 0); }

    // Empties the record for a decision of the kind in the duel, with the search state given.
    void Reset(CPlayer* player, CDuel* inDuel, int32_t newKind, int32_t state);
    // Carries the decision out in its duel; false when the kind lacks a field it needs or the
    // play or activation is refused.
    bool Execute();
    // Only the answers the decision carries go into its duel's recorded choices, as carrying it
    // out would put them there (the answers the search found for a question already open).
    void InstallChoices() const { installChoices(); }
    // The deciding player's seat (-1 without one).
    int32_t GetSeat() const;
    // The player of this decision's duel with the same seat as the given one (null when none).
    CPlayer* TranslatePlayer(const CPlayer* player) const;

    CDuel* duel = nullptr;
    int32_t repeatCount = 1; // activations of a pump ability
    int32_t kind = FINISH_COMBAT_DECLARATION;
    std::vector<ChoiceEntry> choices; // answers for the questions the action will raise
    CPlayer* decidingPlayer = nullptr;
    CPlayer* actingPlayer = nullptr; // who acts when it is not the deciding player
    CObject* object = nullptr;       // the card played or the ability's source
    CAbility* ability = nullptr;
    std::vector<AIPairing> pairings;
    float score = 0.0f;
    float secondScore = 0.0f;
    int32_t searchState = 0;
    AI::CSearchContext* assignedWorker = nullptr;
    bool onBehalf = false; // acts for a player who is not computer-controlled (a hint)
    bool alwaysUse = false;
    std::array<bool, 2> stackTarget = {};
    std::array<bool, 2> tried = {};
    int32_t listIndex = -1;

private:
    bool isMainDuel() const;
    bool mayActFor(const CPlayer* controller) const;
    bool finishDeclaration() const;
    bool pass() const;
    bool playCard() const;
    bool activate() const;
    void declareAttacks() const;
    void declareBlocks() const;
    // The network hears of a declaration this decision made (its kind and target, as the
    // network services take them).
    // Tells the network game of a declaration about to be made; true when it holds it back (a
    // client's, which the host's instruction makes).
    bool noteDeclaration(const CObject& creature, int32_t declaration, int32_t target) const;
    bool holdsBackMoves() const;
    void sendContinues(bool attacks) const;
    void installChoices() const;
};

} // namespace VOR
