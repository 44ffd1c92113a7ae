// The combat predicates as one table over the facts they read: who may declare or withdraw an
// attacker or a blocker, a blocker at its limit (which can only be withdrawn; characteristic 60
// is never at a limit), and the shared conditions (step, team, zone, controller, role, network).
#include "game/gfx/controller/ControllerActions.h"

#include <gtest/gtest.h>

namespace {

using GFX::CombatFacts;

// Baseline for the attacker rows: with these facts CanDeclareAttacker alone holds. Each row then
// spoils or changes what it names, so a differing result comes from that change and not from the
// setup.
CombatFacts Attacker()
{
    // Fields left unset rely on the defaults of CombatFacts. The table needs awaitingContinue and
    // hasFocus to start false, since rows turn them on to forbid a declaration.
    CombatFacts f;
    f.declareAttackersStep = true;
    f.activeTeam = true;
    f.onBattlefield = true;
    f.freeToAttack = true;
    f.controllerIsPlayer = true;
    f.declarationRole = 1;
    return f;
}

// Baseline for the blocker rows, where only CanDeclareBlocker holds. activeTeam stays unset
// because blockers belong to the other side; the row that sets it expects no declaration. The role
// is 2 here, against 1 for an attacker.
CombatFacts Blocker()
{
    CombatFacts f;
    f.declareBlockersStep = true;
    f.onBattlefield = true;
    f.controllerIsPlayer = true;
    f.declarationRole = 2;
    return f;
}

TEST(ControllerActions, TheCombatPredicates)
{
    // A row states all four answers, so a change that wrongly opens a predicate of the other role
    // fails as well.
    struct Case {
        const char* name;
        CombatFacts facts;
        bool declareAttacker, withdrawAttacker, declareBlocker, withdrawBlocker;
    };
    // The facts come in by value, so a row edits its own copy of the baseline. The second
    // parameter is auto because every lambda has its own type.
    auto with = [](CombatFacts f, auto change) {
        change(f);
        return f;
    };
    // In these rows cardCombatState 1 and 2 mean attacking and 3 means blocking. A blocker's limit
    // is one attacker plus additionalBlocks, so with no extra blocks a single blocked attacker
    // already reaches it.
    const Case cases[] = {
        {"an able creature of the attacking side", Attacker(), true, false, false, false},
        {"attacking (state 1)", with(Attacker(), [](CombatFacts& f) { f.cardCombatState = 1; }), false, true, false, false},
        {"attacking (state 2)", with(Attacker(), [](CombatFacts& f) { f.cardCombatState = 2; }), false, true, false, false},
        {"attacking, its model in focus", with(Attacker(), [](CombatFacts& f) { f.cardCombatState = 1; f.hasFocus = true; }), false, false, false, false},
        {"not free to attack", with(Attacker(), [](CombatFacts& f) { f.freeToAttack = false; }), false, false, false, false},
        {"outside the step", with(Attacker(), [](CombatFacts& f) { f.declareAttackersStep = false; }), false, false, false, false},
        {"another player decides its attacks", with(Attacker(), [](CombatFacts& f) { f.controllerIsPlayer = false; }), false, false, false, false},
        {"the player is not declaring", with(Attacker(), [](CombatFacts& f) { f.declarationRole = 0; }), false, false, false, false},
        {"not on the battlefield", with(Attacker(), [](CombatFacts& f) { f.onBattlefield = false; }), false, false, false, false},
        {"the defending side", with(Attacker(), [](CombatFacts& f) { f.activeTeam = false; }), false, false, false, false},
        {"waiting for an attack continue", with(Attacker(), [](CombatFacts& f) { f.awaitingContinue = true; }), false, false, false, false},
        {"a possible blocker", Blocker(), false, false, true, false},
        {"blocking one, no additional blocks: at its limit",
         with(Blocker(), [](CombatFacts& f) { f.cardCombatState = 3; f.blockedAttackers = 1; }), false, false, false, true},
        {"blocking one of two allowed", with(Blocker(), [](CombatFacts& f) {
             // The limit is 1 + 1 = 2 and one attacker is blocked, so another block may be
             // declared and withdrawing is not yet offered.
             f.cardCombatState = 3;
             f.blockedAttackers = 1;
             f.additionalBlocks = 1;
         }),
         false, false, true, false},
        {"blocking two of two allowed", with(Blocker(), [](CombatFacts& f) {
             // Two blocked against the same limit of 2: declaring ends and withdrawing takes its
             // place.
             f.cardCombatState = 3;
             f.blockedAttackers = 2;
             f.additionalBlocks = 1;
         }),
         false, false, false, true},
        {"blocks any number (60): never at a limit", with(Blocker(), [](CombatFacts& f) {
             // Five blocked would exceed the plain limit of 1, but a nonzero blocksAnyNumber
             // overrides the count.
             f.cardCombatState = 3;
             f.blockedAttackers = 5;
             f.blocksAnyNumber = 1;
         }),
         false, false, true, false},
        {"can't block (36)", with(Blocker(), [](CombatFacts& f) { f.cantBlock = 1; }), false, false, false, false},
        {"at its limit, its model in focus", with(Blocker(), [](CombatFacts& f) { f.cardCombatState = 3; f.blockedAttackers = 1; f.hasFocus = true; }), false, false, false, false},
        {"a blocker of the active side", with(Blocker(), [](CombatFacts& f) { f.activeTeam = true; }), false, false, false, false},
        {"another player decides its blocks", with(Blocker(), [](CombatFacts& f) { f.controllerIsPlayer = false; }), false, false, false, false},
        {"the status not shared", with(Blocker(), [](CombatFacts& f) { f.sharesStatus = false; }), false, false, false, false},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, as the expectations show only the expressions
        // and their values.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GFX::CanDeclareAttacker(c.facts), c.declareAttacker);
        EXPECT_EQ(GFX::CanWithdrawAttacker(c.facts), c.withdrawAttacker);
        EXPECT_EQ(GFX::CanDeclareBlocker(c.facts), c.declareBlocker);
        EXPECT_EQ(GFX::CanWithdrawBlocker(c.facts), c.withdrawBlocker);
    }
}

} // namespace
