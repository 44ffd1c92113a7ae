/*
 * Exercises the script system that owns a small set of Lua states, from claiming those states for
 * duels to registering rules classes and running script text in them. The tests that need states
 * construct a system, fill its slots through CreateStates or RegisterRulesClasses, and then look
 * at the result through GetState, often with GlobalNumber. The longest test compares the method
 * tables of the registered classes with a hand-written list, name by name and in order. Script
 * files come from a temporary folder mounted by a fixture or from the source tree's data folder.
 * File system settings outlive a single test, so the tests that change them put them back before
 * they end.
 */
#include "rules/duel/ScriptSystem.h"

#include "engine/data/FileSystem.h"
#include "engine/script/Lua.h"
#include "engine/script/LuaScriptSource.h"
#include "rules/cards/CardCharacteristics.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/CardTypeSets.h"
#include "rules/cards/Colour.h"
#include "rules/duel/Ability.h"
#include "rules/duel/Damage.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Duel.h"
#include "rules/duel/DuelCharacteristics.h"
#include "rules/duel/Filter.h"
#include "rules/duel/Object.h"
#include "rules/duel/Player.h"
#include "rules/duel/TargetSorter.h"
#include "rules/duel/Team.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/UndoInterrogation.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace VOR;

namespace {

// Pushes the global onto the state's stack, converts it and pops it again. A global that is nil or
// cannot be read as a number comes back as -1.0, so a script that never ran makes the comparison
// fail instead of passing by chance. The callers here expect 1.0, 4.0 and 11.0, which cannot be
// confused with that marker. A global that really holds -1 would look the same as one that was
// never set.
double GlobalNumber(QV::CLua& state, const char* name)
{
    lua_State* L = state.Thread();
    lua_getglobal(L, name);
    // Index -1 is the value lua_getglobal has just pushed. lua_isnumber also accepts a string that
    // converts to a number, so a global holding the text "4" would read as 4.0 here.
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
    // Restores the stack to the height it had on entry. The chunk test calls this helper and then
    // expects a stack height of 0, so a value left behind here would make that check fail for the
    // wrong reason.
    lua_pop(L, 1);
    return value;
}

// Follows the published instance through the life of one object: null before construction, the
// object's address while it lives, and null again once it is gone. The inner block is there to end
// that life in the middle of the test, so the last state can be seen. The remaining checks pin the
// permitted number of states to the range 2 to 8.
TEST(ScriptSystem, PublishesItselfAndKeepsTheStateCountInRange)
{
    // Holds only if no earlier test in the same process left a system alive. The tests here keep
    // their systems as local variables, so each one is destroyed when its test returns; a static
    // or leaked system would break this line.
    EXPECT_EQ(CScriptSystem::Instance(), nullptr);
    {
        // Three lies inside the permitted range, so the count asked for comes back unchanged from
        // StateCount.
        CScriptSystem system(3);
        EXPECT_EQ(CScriptSystem::Instance(), &system);
        EXPECT_EQ(system.StateCount(), 3);
        // A counter of -1 means that claiming has not been opened yet. Construction alone does not
        // open it, and the same value returns after DestroyStates, as the next test shows.
        EXPECT_EQ(system.ClaimCounter(), -1);
    }
    EXPECT_EQ(CScriptSystem::Instance(), nullptr);
    // Values under the range are raised to its lower end, so both 0 and -5 become 2, and a value
    // over it is cut to its upper end, so 9 becomes 8. The function is called without an object,
    // which lets a caller settle the count before a system exists.
    EXPECT_EQ(CScriptSystem::ClampStateCount(0), 2);
    EXPECT_EQ(CScriptSystem::ClampStateCount(-5), 2);
    EXPECT_EQ(CScriptSystem::ClampStateCount(9), 8);
    // The default is held to the range and not to one exact number. The bounds are the same 2 and
    // 8 that ClampStateCount enforces, so a change to the range has to be made in both groups of
    // checks.
    const int32_t defaults = CScriptSystem::DefaultStateCount();
    EXPECT_GE(defaults, 2);
    EXPECT_LE(defaults, 8);
}

// Walks the claim counter through its whole cycle with two slots: closed, opened by ResetClaims,
// used up after two claims, opened again, and closed by DestroyStates. A claim needs both an open
// counter and a state in the slot it points at, and the test refuses one claim for lack of each.
// The companion number handed out with a state is the slot index plus one.
TEST(ScriptSystem, HandsOutStatesInSlotOrderOnlyAfterTheMainDuelReset)
{
    CScriptSystem system(2);
    // Fills the slots but leaves claiming closed. Because the states already exist at this point,
    // the refusal that follows can come only from the counter and not from an empty slot.
    system.CreateStates();
    // Both outputs start with known values, so the checks after a refused claim can tell whether
    // CreateThreadState wrote to them.
    QV::CLua* state = nullptr;
    int32_t companion = 0;
    // Before a main duel exists nothing is handed out.
    EXPECT_FALSE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, nullptr);

    // Opens claiming at slot 0. The states made above are kept and are now handed out in order:
    // the first claim gives slot 0 with companion 1, the second gives slot 1 with companion 2.
    system.ResetClaims();
    ASSERT_TRUE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, system.GetState(0));
    EXPECT_EQ(companion, 1);
    ASSERT_TRUE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, system.GetState(1));
    EXPECT_EQ(companion, 2);
    // Remembers the last state that was handed out. The third claim finds both slots used, and it
    // must report this by its return value alone: the state pointer stays on slot 1 and the
    // companion stays at 2. A caller therefore has to test the result, because an old pointer in
    // the output does not mean that the claim worked.
    QV::CLua* kept = state;
    EXPECT_FALSE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, kept);
    EXPECT_EQ(companion, 2);

    // A new main duel starts again at slot 0.
    system.ResetClaims();
    // The first claim after a reset gives the state in slot 0 again, although an earlier claim
    // already received it. Claims are therefore not exclusive across resets, and two holders can
    // end up with the same state if the first one still uses it.
    ASSERT_TRUE(system.CreateThreadState(state, companion));
    EXPECT_EQ(state, system.GetState(0));

    // Empties the slots and closes claiming in one step. GetState then answers null for a slot
    // that is still within the count, so callers have to check the pointer even when the index is
    // valid.
    system.DestroyStates();
    EXPECT_EQ(system.GetState(0), nullptr);
    EXPECT_EQ(system.ClaimCounter(), -1);
    // Opens the counter again on purpose. Without this call the claim below would be refused
    // because the counter is -1, and the test would say nothing about how an empty slot is
    // treated.
    system.ResetClaims();
    EXPECT_FALSE(system.CreateThreadState(state, companion)); // no state in the slot
}

// Checks the class table first and then its effect: after registration, each of the three states
// must hold a metatable for the listed classes, tagged with the class's script name. Lua states
// share nothing with one another, so a class registered in one state is unknown in the next, which
// is why the checks are repeated for each slot.
TEST(ScriptSystem, RegistersTheBuiltRulesClassesInEveryState)
{
    const auto table = CScriptSystem::RulesClassTable();
    // Stops the test if the size is wrong, because the fixed indices 1, 15 and 17 are read below.
    // Adding a class to the table means changing this number and adding a row to the list in the
    // method test.
    ASSERT_EQ(table.size(), 21u);
    // The order field counts from one while the index counts from zero: index 0 carries order 1
    // and index 20 carries order 21. Inserting an entry in the middle shifts the numbers of all
    // the entries behind it.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].order, int32_t(i + 1));
    // Two entries share the script name __ScriptSystem: index 1, whose native class is
    // VOR::CScriptSystem, and index 17, whose native class is VOR::CDuel. A lookup by script name
    // cannot tell them apart, so the native name is compared for index 17.
    EXPECT_STREQ(table[1].scriptName, "__ScriptSystem");
    EXPECT_STREQ(table[17].scriptName, "__ScriptSystem");
    EXPECT_STREQ(table[17].nativeName, "VOR::CDuel");
    EXPECT_STREQ(table[15].scriptName, "__Colour");

    CScriptSystem system(3);
    // There is no call to CreateStates before this one, yet the loop below expects a state in each
    // slot. Registration therefore has to make the states itself when they do not exist yet.
    system.RegisterRulesClasses();
    // Kept until the end of the test, where it shows whether a second registration replaced the
    // state.
    QV::CLua* first = system.GetState(0);
    for (int32_t slot = 0; slot < 3; ++slot) {
        QV::CLua* state = system.GetState(slot);
        // Ends the test at once when a slot is empty, since the next line calls through the
        // pointer.
        ASSERT_NE(state, nullptr);
        lua_State* L = state->Thread();
        for (const VOR::RulesClassEntry& entry : table) {
            // An entry without a fill function has no methods to register and is passed over here.
            // The method test further down expects a fill function in each entry, so a null one
            // would be reported there.
            if (!entry.fill) continue;
            EXPECT_TRUE(CScriptSystem::HasClassMetatable(L, entry.scriptName)) << entry.scriptName << " " << slot;
            // Leaves the class's metatable on top of the stack, and the field read below then
            // pushes a second value above it. The Lua stack here works as a scratch area that the
            // loop has to leave as it found it.
            qv_Lua_GetClassMetatable(L, entry.scriptName);
            // The field name starts with three underscores, not the two that Lua uses for its own
            // metamethods such as __index. It is ordinary data in the metatable and has no effect
            // on how Lua treats the object.
            lua_getfield(L, -1, "___typename");
            // The string belongs to Lua and is compared while its value is still on the stack.
            // Popping first would leave the pointer without anything that keeps the string alive.
            // If the field is absent, lua_tostring gives null and the comparison fails without a
            // crash.
            EXPECT_STREQ(lua_tostring(L, -1), entry.scriptName);
            // Removes two values, the type name and the metatable beneath it. Popping one would
            // leave a metatable behind for each class in the table, and the stack would grow with
            // each pass.
            lua_pop(L, 2);
        }
        // __Colour is tested by name so that at least one class is checked even if the loop above
        // skipped its entries. The made-up name on the next line shows that HasClassMetatable can
        // answer false, without which the true answers would prove little.
        EXPECT_TRUE(CScriptSystem::HasClassMetatable(L, "__Colour"));
        EXPECT_FALSE(CScriptSystem::HasClassMetatable(L, "__NoSuchClass"));
    }
    // Registering again keeps the states the duels may hold.
    system.RegisterRulesClasses();
    // The pointer in slot 0 must be the same after the second call, because a duel that claimed
    // this state earlier would otherwise be left holding a destroyed one.
    EXPECT_EQ(system.GetState(0), first);
    // With three states the valid slots are 0, 1 and 2, so 3 is the first index past the end.
    // GetState answers null for it, which lets a caller use the null result as the end of the
    // slots.
    EXPECT_EQ(system.GetState(3), nullptr);
}

// What a method table holds: its names in order, and whether it ends with an entry whose name and
// functions are all null.
struct MethodTable {
    // A vector keeps both the order and any repeats, and the test needs both: the order is
    // compared with the expected list, and the length is compared with a set of the same names to
    // find duplicates.
    std::vector<std::string> names;
    // Starts as false, so a table is counted as properly ended only after namesOf has looked at
    // its last entry.
    bool terminated = false;
};

// Turns the method array of one class into plain strings, so that classes with different entry
// types can be compared by the same code. The array carries no length: reading goes on until an
// entry with a null name, so an array without such an entry would be read past its end. A class
// without methods still needs that closing entry, and it gives an empty list, as the rows for
// CTemporaryEffect, CScriptSystem and CAbility expect.
template <class T>
MethodTable namesOf()
{
    MethodTable table;
    // The pointer is declared outside the loop header because it is needed after the loop ends,
    // when it rests on the closing entry.
    const LuaMethodEntry<T>* entry = LuaClassTraits<T>::Methods();
    // Each name is copied into a std::string, so later comparisons work on text and not on the
    // address of a literal.
    for (; entry->name; ++entry) table.names.push_back(entry->name);
    // The loop has already established that the name is null, so only the two function pointers
    // remain to be looked at. An entry that has a function but lost its name would end the loop
    // early, and this check is what exposes it.
    table.terminated = !entry->method && !entry->function;
    return table;
}

// Every registered rules class, in registration order, with the names card scripts call in the
// class's own order. A name under "waiting" belongs to a piece of the rules another change
// brings; it may be missing, but where it is present it stands in its place. A name of "ours"
// is one this program adds for its own card scripts.
TEST(ScriptSystem, EveryRulesClassHasItsMethodsInTheirOrder)
{
    // One row of the expected list. The first two fields are compared with the class table, the
    // third fetches the real method names, and the rest describe which names may be found and in
    // what order.
    struct Case {
        const char* scriptName;
        const char* nativeName;
        // A plain function pointer. Each row names a different instance of the namesOf template,
        // and because all of them have the same signature, rows for unrelated classes fit into one
        // array and are read in one loop.
        MethodTable (*read)();
        // The order of this list matters as much as its content, since it is compared position by
        // position. An empty list states that the class has no methods, which is also checked: one
        // unexpected method then makes the lengths differ.
        std::vector<std::string> names;
        // A set, because only membership is asked for; the position of such a name is still given
        // by the names list, so it must be written in both. The rows below leave this field empty,
        // which makes all of their listed names required.
        std::set<std::string> waiting;
        // The default lets a row leave this field out. The VOR::CDuel row is the one that fills
        // it, with SetActionCondition. A name here is required to exist but has no fixed place in
        // the order.
        std::set<std::string> ours = {}; // names of our own beyond the class's list
    };
    // Rows are matched to the class table by index, not by name, so they must stand in
    // registration order. A search by name would not do, because __ScriptSystem appears in two
    // rows. A new class needs its row at the same index as its table entry, and a new method needs
    // its name at the same place as in the class's own table.
    const Case cases[] = {
        {"__TemporaryEffect", "VOR::CTemporaryEffect", &namesOf<CTemporaryEffect>, {}, {}},
        {"__ScriptSystem", "VOR::CScriptSystem", &namesOf<CScriptSystem>, {}, {}},
        {"__Characteristics", "VOR::CCardCharacteristics", &namesOf<CCardCharacteristics>, {
                                                                                               "Bool_Get",
                                                                                               "Bool_Set",
                                                                                               "Int_Get",
                                                                                               "Int_Add",
                                                                                               "Power_Get",
                                                                                               "Power_Set",
                                                                                               "Power_Add",
                                                                                               "Toughness_Get",
                                                                                               "Toughness_Set",
                                                                                               "Toughness_Add",
                                                                                               "SwitchPowerToughness",
                                                                                               "CanBlock_Set",
                                                                                               "CantBlock_Set",
                                                                                               "CanOnlyBlock_Set",
                                                                                               "CanBlock_Clear",
                                                                                               "CantBlock_Clear",
                                                                                               "CanOnlyBlock_Clear",
                                                                                               "CantBeBlockedBy_Set",
                                                                                               "CantBeBlockedExceptBy_Set",
                                                                                               "CantBeBlockedBy_Clear",
                                                                                               "CanOnlyBeBlockedBy_Clear",
                                                                                               "MustAttackPlayer",
                                                                                               "Badge_Set",
                                                                                               "Badge_Clear",
                                                                                               "FX_Set",
                                                                                               "FX_Clear",
                                                                                               "SubType_GetWritable",
                                                                                               "SuperType_GetWritable",
                                                                                               "CardType_GetWritable",
                                                                                               "GrantAbility",
                                                                                               "LoseAllAbilities",
                                                                                               "CanBlockAdditionalCreature",
                                                                                               "CanLookAtWhileFaceDown",
                                                                                               "AI_SetWorthless",
                                                                                               "AI_SetDamageImmune",
                                                                                               "SetGFXController",
                                                                                               "Colour_Get",
                                                                                               "Colour_Set",
                                                                                               "Colour_Add",
                                                                                           },
         {}},
        {"__PlayerCharacteristics", "VOR::CPlayerCharacteristics", &namesOf<CPlayerCharacteristics>, {
                                                                                                         "Bool_Get",
                                                                                                         "Bool_Set",
                                                                                                         "Int_Get",
                                                                                                         "Int_Set",
                                                                                                         "Int_Increment",
                                                                                                         "Int_Decrement",
                                                                                                         "Int_Increase",
                                                                                                         "Int_Decrease",
                                                                                                         "SetAttackController",
                                                                                                         "SetBlockController",
                                                                                                     },
         {}},
        {"__DuelCharacteristics", "VOR::CDuelCharacteristics", &namesOf<CDuelCharacteristics>, {
                                                                                                   "Bool_Get",
                                                                                                   "Bool_Set",
                                                                                               },
         {}},
        {"__Object", "VOR::CObject", &namesOf<CObject>, {
                                                            "GetOwner",
                                                            "GetController",
                                                            "GetPlayer",
                                                            "GetCardType",
                                                            "GetSuperType",
                                                            "GetSubType",
                                                            "GetZone",
                                                            "GetErstwhileZone",
                                                            "GetErstwhileErstwhileZone",
                                                            "GetColour",
                                                            "GetCurrentPower",
                                                            "GetCurrentToughness",
                                                            "GetConvertedManaCost",
                                                            "GetCurrentCharacteristics",
                                                            "GetRef",
                                                            "GetSpec",
                                                            "GetCardName",
                                                            "GetFilter",
                                                            "ClearFilter",
                                                            "LoadTargetDefinition",
                                                            "LoadTargetDefinitionFromDC",
                                                            "DealDamageTo",
                                                            "DealUnpreventableDamageTo",
                                                            "GetLastDamageAmountDealt",
                                                            "Attach",
                                                            "AttachToPlayer",
                                                            "Fortificate",
                                                            "Enchant",
                                                            "NailOnto",
                                                            "GetParent",
                                                            "GetParentPlayer",
                                                            "RemoveFromParent",
                                                            "CanAttachTo",
                                                            "CountAttachedAuras",
                                                            "CountAttachedEquipment",
                                                            "Discard",
                                                            "Destroy",
                                                            "DestroyWithoutRegenerate",
                                                            "GiveRegeneration",
                                                            "QueueZoneChange",
                                                            "PutInGraveyard",
                                                            "Exile",
                                                            "ExileFaceDown",
                                                            "ReturnToOwnersHand",
                                                            "PutInHand",
                                                            "PutInLibrary",
                                                            "PutOnTopOfLibrary",
                                                            "PutOnBottomOfLibrary",
                                                            "PutOntoBattlefield",
                                                            "PutOntoBattlefieldTapped",
                                                            "PutOntoBattlefieldTappedAndAttacking",
                                                            "PutOntoBattlefieldBlocking",
                                                            "PutOntoBattlefieldAttachedTo",
                                                            "PutInPlaneDeck",
                                                            "Reveal",
                                                            "GuidedReveal",
                                                            "SetController",
                                                            "SetBaseController",
                                                            "Protection",
                                                            "PreventDamage",
                                                            "PreventNextDamage",
                                                            "ClearDamage",
                                                            "GetDamage",
                                                            "Tap",
                                                            "TapAndHold",
                                                            "Hold",
                                                            "Untap",
                                                            "IsTapped",
                                                            "EntersBattlefieldTapped",
                                                            "TurnFaceDown",
                                                            "TurnFaceUp",
                                                            "AddCounters",
                                                            "RemoveCounters",
                                                            "CountCounters",
                                                            "GetBestOrWorstCounterType",
                                                            "GetManaX",
                                                            "CounterSpell",
                                                            "IncreaseCost",
                                                            "DecreaseCost",
                                                            "IncreaseColouredCost",
                                                            "DecreaseColouredCost",
                                                            "IsBlocking",
                                                            "IsAttacking",
                                                            "IsBlocked",
                                                            "WasBlocked",
                                                            "GetBlockVictim",
                                                            "NumAttacksThisTurn",
                                                            "CalcScore",
                                                            "CalcPotentialScore",
                                                            "GetPlayerAttacked",
                                                            "GetStarwardenAttacked",
                                                            "StoreCopiableValues",
                                                            "UseCopiableValues",
                                                            "IsToken",
                                                            "WasCast",
                                                            "CanBePlayed",
                                                            "PlayFreeFromAnywhere",
                                                            "GrantPseudoFlash",
                                                            "GetDataChest",
                                                            "IsEnchanted",
                                                            "WasKicked",
                                                            "GetKickedCount",
                                                            "WasPaidForWithColour",
                                                            "GetPaidX",
                                                            "MarkForFilter",
                                                            "AddScore",
                                                        },
         {}},
        {"__CardSpec", "VOR::CCardSpec", &namesOf<CCardSpec>, {
                                                                  "GetOriginalCharacteristics",
                                                              },
         {}},
        {"__Team", "VOR::CTeam", &namesOf<CTeam>, {
                                                      "GetUniqueID",
                                                      "TakeExtraTurn",
                                                      "GetNumberOfPlayers",
                                                      "GetNthPlayer",
                                                      "IsSharedLifeTotal",
                                                  },
         {}},
        {"__Player", "VOR::CPlayer", &namesOf<CPlayer>, {
                                                            "RevealHand",
                                                            "LookAtPlayersHand",
                                                            "ChooseItem",
                                                            "ChooseItems",
                                                            "ChooseItemFromDC",
                                                            "ChooseItemsFromDC",
                                                            "SetItemCount",
                                                            "SetItemPrompt",
                                                            "BeginNewMultipleChoice",
                                                            "AddMultipleChoiceAnswer",
                                                            "AskMultipleChoiceQuestion",
                                                            "BeginNewNumericalChoice",
                                                            "AddNumericalChoiceAnswer",
                                                            "AskNumericalChoiceQuestion",
                                                            "GetMultipleChoiceResult",
                                                            "GetNumericalChoiceResult",
                                                            "ChooseColour",
                                                            "GetLifeTotal",
                                                            "SetLifeTotal",
                                                            "GainLife",
                                                            "LoseLife",
                                                            "AddPoisonCounters",
                                                            "GetTeam",
                                                            "ShuffleLibrary",
                                                            "DrawCard",
                                                            "DrawCards",
                                                            "MillCards",
                                                            "DiscardRandomCard",
                                                            "DiscardHand",
                                                            "Library_GetTop",
                                                            "Library_GetNth",
                                                            "Library_GetBottom",
                                                            "Library_Count",
                                                            "PlaneDeck_GetTop",
                                                            "PlaneDeck_GetNth",
                                                            "PlaneDeck_GetBottom",
                                                            "PlaneDeck_Count",
                                                            "Graveyard_GetNth",
                                                            "Graveyard_Count",
                                                            "Hand_GetRandom",
                                                            "Hand_GetNth",
                                                            "Hand_Count",
                                                            "MoveLocalZone",
                                                            "Protection",
                                                            "PreventDamage",
                                                            "PreventNextDamage",
                                                            "MyTurn",
                                                            "IsAI",
                                                            "IsHuman",
                                                            "GetGlobalIndex",
                                                            "IsSorceryTime",
                                                            "GetCurrentCharacteristics",
                                                            "WinGame",
                                                            "LoseGame",
                                                            "GetOpponent",
                                                            "GetNextPlayer",
                                                            "GetNextPlayerInTeam",
                                                            "GetPredominantColour",
                                                            "HasLandOfColour",
                                                            "OpponentHasLandOfColour",
                                                            "CountBasicLandTypes",
                                                            "GetUniqueID",
                                                            "CopySpell",
                                                            "CanCastSpellForFree",
                                                            "CastSpellForFree",
                                                            "CanCastSpellUsingResourceCost",
                                                            "CastSpellUsingResourceCost",
                                                            "PlayerDataChest",
                                                            "OutOfTheGame",
                                                            "GetTotalMana",
                                                            "CanPayManaCost",
                                                            "PayManaCost",
                                                            "CanPayResourceCost",
                                                            "PayResourceCost",
                                                            "Starward",
                                                            "Sacrifice",
                                                            "ChooseNewTargets",
                                                            "DisplayMessage",
                                                            "AddBadge",
                                                            "MarkForFilter",
                                                            "SetCustomQueryInstructionValue",
                                                            "SetCustomQueryInstructionCardPtr",
                                                            "FlipCoin",
                                                            "GetFlipResult",
                                                            "GetAlwaysUseOptionalAbilitiesSetting",
                                                            "AddPlayScore",
                                                        },
         {}},
        {"__CardType", "VOR::CCardType", &namesOf<CCardType>, {
                                                                  "Test",
                                                                  "Clear",
                                                                  "Add",
                                                                  "IsPermanent",
                                                              },
         {}},
        {"__Supertype", "VOR::CSupertype", &namesOf<CSupertype>, {
                                                                     "Test",
                                                                     "Add",
                                                                 },
         {}},
        {"__SubType", "VOR::CSubType", &namesOf<CSubType>, {
                                                               "Test",
                                                               "Add",
                                                               "Set",
                                                               "Clear",
                                                               "ClearAllOfType",
                                                           },
         {}},
        {"__Filter", "VOR::CFilter", &namesOf<CFilter>, {
                                                            "Clear",
                                                            "Add",
                                                            "AddSubFilter",
                                                            "AddSubFilter_And",
                                                            "AddSubFilter_Or",
                                                            "Set_And",
                                                            "Set_Or",
                                                            "SetFilterType",
                                                            "SetZone",
                                                            "May",
                                                            "Count",
                                                            "CountStopAt",
                                                            "SetHint",
                                                            "SetPortion",
                                                            "SetReversePortion",
                                                            "SetStackObjectType",
                                                            "SetUnique",
                                                            "SetMarkedObjectsOnly",
                                                            "SetUnmarkedObjectsOnly",
                                                            "EvaluateObjects",
                                                            "EvaluatePlayers",
                                                            "GetNthEvaluatedObject",
                                                            "GetNthEvaluatedPlayer",
                                                            "GetRandomEvaluatedObject",
                                                            "ChromaCount",
                                                            "Invalidate",
                                                        },
         {}},
        {"__SubFilter", "VOR::CSubFilter", &namesOf<CSubFilter>, {
                                                                     "Clear",
                                                                     "Add",
                                                                     "AddSubFilter",
                                                                     "AddSubFilter_And",
                                                                     "AddSubFilter_Or",
                                                                     "Set_And",
                                                                     "Set_Or",
                                                                 },
         {}},
        {"__Sorter", "VOR::CTargetSorter", &namesOf<CTargetSorter>, {
                                                                        "Clear",
                                                                        "Add",
                                                                        "AddWithParameter",
                                                                        "SetAIWidth",
                                                                    },
         {}},
        {"__Colour", "VOR::CColour", &namesOf<CColour>, {
                                                            "TestAny",
                                                            "TestAll",
                                                            "Test",
                                                            "Set",
                                                            "Add",
                                                            "Clear",
                                                            "GetNumColours",
                                                        },
         {}},
        {"__Ability", "VOR::CAbility", &namesOf<CAbility>, {}, {}},
        {"__ScriptSystem", "VOR::CDuel", &namesOf<CDuel>, {
                                                              "EffectDataChest",
                                                              "EffectController",
                                                              "GetCurrentObject",
                                                              "DuelDataChest",
                                                              "GetStep",
                                                              "GetPhase",
                                                              "GetTurnNumber",
                                                              "GetTurnID",
                                                              "TakeAdditionalPhase",
                                                              "SkipStep",
                                                              "SkipPhase",
                                                              "ReverseTurnOrder",
                                                              "GetCountersType",
                                                              "PlusOnePlusOneCounters",
                                                              "PlusOnePlusZeroCounters",
                                                              "PlusZeroPlusOneCounters",
                                                              "MinusOneMinusOneCounters",
                                                              "PutTokensOntoBattlefield",
                                                              "PutTokensOntoBattlefieldTapped",
                                                              "PutTokensOntoBattlefieldTappedAndAttacking",
                                                              "PutPTTokensOntoBattlefield",
                                                              "PutTokenCopiesOntoBattlefield",
                                                              "PutTokenCopiesOntoBattlefieldTappedAndAttacking",
                                                              "GetNumberOfPlayers",
                                                              "GetNthPlayer",
                                                              "GetNumberOfStartingPlayers",
                                                              "GetNthStartingPlayer",
                                                              "GetPlayerByGlobalIndex",
                                                              "GetNumberOfTeams",
                                                              "GetNthTeam",
                                                              "GetGameType",
                                                              "GetCurrentCharacteristics",
                                                              "DropIntoDebugger",
                                                              "GetCurrentTeam",
                                                              "GetActionRepCount",
                                                              "FireTrigger",
                                                              "CreateDelayedTrigger",
                                                              "RemoveDelayedTrigger",
                                                              "OverrideEvent",
                                                              "ReportStatsEvent",
                                                              "MessageAllPlayers",
                                                              "SetPlanarDiceNothingOverload",
                                                              "GetTargetSorter",
                                                              "RandomNumberBetween",
                                                              "ClearFilterMark",
                                                              "CounterStackObject",
                                                              "GetStackObjectCard",
                                                              "GetStackObjectController",
                                                              "IsMainDuel",
                                                              "SetTargetCount",
                                                              "SetTargetAnswerer",
                                                              "ClearInterrogationQuery",
                                                              "ReevaluateContinuousEffects",
                                                              "BESPOKE_Retether_SetOnlyCreaturesCanBeEnchantedFlag",
                                                          },
         {},
         {"SetActionCondition"}},
        {"__Damage", "VOR::CDamage", &namesOf<CDamage>, {
                                                            "GetAmount",
                                                            "GetSource",
                                                            "GetReceivingObject",
                                                            "GetReceivingPlayer",
                                                            "IsCombat",
                                                            "PreventAll",
                                                            "PreventAmount",
                                                            "Multiply",
                                                            "RedirectAllTo",
                                                            "RedirectAmountTo",
                                                        },
         {}},
        {"__DataChest", "VOR::CDataChest", &namesOf<CDataChest>, {
                                                                     "Set_Int",
                                                                     "Get_Int",
                                                                     "Int_Get",
                                                                     "Int_Clear",
                                                                     "Int_Set",
                                                                     "Int_Add",
                                                                     "Int_Sub",
                                                                     "Int_Mul",
                                                                     "Int_Div",
                                                                     "Int_Inc",
                                                                     "Int_Dec",
                                                                     "Set_Float",
                                                                     "Get_Float",
                                                                     "Float_Get",
                                                                     "Float_Clear",
                                                                     "Float_Set",
                                                                     "Float_Add",
                                                                     "Float_Sub",
                                                                     "Float_Mul",
                                                                     "Float_Div",
                                                                     "Float_Inc",
                                                                     "Float_Dec",
                                                                     "Set_PlayerPtr",
                                                                     "Get_PlayerPtr",
                                                                     "Get_NthPlayerPtr",
                                                                     "Set_TeamPtr",
                                                                     "Get_TeamPtr",
                                                                     "Set_CardPtr",
                                                                     "Get_CardPtr",
                                                                     "Get_NthCardPtr",
                                                                     "Protect_CardPtr",
                                                                     "LKIShield_CardPtr",
                                                                     "QueryUnselect_CardPtr",
                                                                     "Remove_RandomCardPtr",
                                                                     "Set_CardType",
                                                                     "Set_SubType",
                                                                     "Set_Supertype",
                                                                     "Set_Colour",
                                                                     "Get_CardType",
                                                                     "Get_SubType",
                                                                     "Get_Supertype",
                                                                     "Get_Colour",
                                                                     "Set_Damage",
                                                                     "Get_Damage",
                                                                     "Make_Targets",
                                                                     "Get_Targets",
                                                                     "Get_NthTargets",
                                                                     "AttachTargetDefinition",
                                                                     "Make_Chest",
                                                                     "Get_Chest",
                                                                     "Get_SharedChest",
                                                                     "Free_Compartment",
                                                                     "Clear",
                                                                     "GetType",
                                                                     "Count",
                                                                     "CopyFrom",
                                                                     "Get_Assignment",
                                                                     "Set_Assignment",
                                                                 },
         {}},
        {"__UndoInterrogation", "VOR::CUndoInterrogation", &namesOf<CUndoInterrogation>, {
                                                                                             "SetPlayer",
                                                                                             "SetObject",
                                                                                             "SetSecondaryPlayer",
                                                                                             "SetSecondaryObject",
                                                                                             "SetFromZone",
                                                                                             "SetToZone",
                                                                                             "SetType",
                                                                                             "SetPhase",
                                                                                             "SetColour",
                                                                                             "SetZoneChangeFlags",
                                                                                             "SetNonTokenOnly",
                                                                                             "SetCombatOnly",
                                                                                             "Clear",
                                                                                             "Test",
                                                                                             "Count",
                                                                                         },
         {}},
    };
    const auto table = CScriptSystem::RulesClassTable();
    // Must be fatal. The loop takes its limit from the class table but also indexes the rows, so
    // with 22 table entries and 21 rows it would read past the end of the array.
    ASSERT_EQ(std::size(cases), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Case& c = cases[i];
        // Adds the script name to failures reported inside this pass of the loop. Without it a
        // message such as a wrong list length would not say which class it belongs to. The two
        // __ScriptSystem rows carry the same label, and the native name comparison below tells
        // them apart when the rows are out of order.
        SCOPED_TRACE(c.scriptName);
        EXPECT_STREQ(table[i].scriptName, c.scriptName);
        EXPECT_STREQ(table[i].nativeName, c.nativeName);
        EXPECT_NE(table[i].fill, nullptr);
        // A working copy that the following steps alter. Names belonging to the program itself are
        // first required and then removed, and what is left is compared with the row's list.
        MethodTable read = c.read();
        // This has to run before the removal below. Afterwards the names would be gone, and a
        // search for them would fail even when the class does define them.
        for (const std::string& name : c.ours)
            EXPECT_NE(std::find(read.names.begin(), read.names.end(), name), read.names.end()) << name;
        // Takes the program's own names out so that they do not shift the others. If
        // SetActionCondition stood at index 5, each later name would sit one place further back
        // than in the list and the comparison would report a difference that does not matter. The
        // names that stay keep their relative order.
        std::erase_if(read.names, [&](const std::string& name) { return c.ours.count(name) > 0; });
        EXPECT_TRUE(read.terminated);
        // Built after the removal, so it describes the same names as the vector. It serves twice:
        // for looking up waiting names just below, and for finding repeats at the end of the pass.
        const std::set<std::string> present(read.names.begin(), read.names.end());
        // Becomes the list this table should match right now. Take names A, B, C with B waiting. A
        // table of A, C gives an expected list of A, C, and a table of A, B, C gives A, B, C. A
        // table of B, A, C also gives A, B, C and then differs at entry 0, so a waiting name is
        // excused for being absent but not for standing in the wrong place.
        std::vector<std::string> expected;
        for (const std::string& name : c.names)
            if (!c.waiting.count(name) || present.count(name)) expected.push_back(name);
        // Covers what the comparison below cannot see. That comparison stops at the end of the
        // shorter list, so a method added or lost at the very end shows up only as a difference in
        // length. The check does not end the test, and the entry comparison still runs and can
        // name the place.
        EXPECT_EQ(read.names.size(), expected.size());
        // Limits the comparison to the part both lists have. The form of std::mismatch used below
        // takes no end for the second range and would read past the expected list if the table
        // were longer. With an empty list on either side this is 0 and nothing is compared.
        const size_t common = std::min(read.names.size(), expected.size());
        // Gives the index of the first entry that differs, or the common length if none does. For
        // __CardType the list is Test, Clear, Add, IsPermanent. If the table lacked Clear, it
        // would hold three names, the common length would be 3, and the entries would first differ
        // at index 1, where Add stands in place of Clear.
        const size_t first = std::mismatch(read.names.begin(), read.names.begin() + std::ptrdiff_t(common), expected.begin()).first -
                             read.names.begin();
        // Reports one difference per class, because a single lost or added name moves all those
        // behind it and would otherwise bring a long run of messages with one cause. The condition
        // also keeps both index accesses inside their lists: when the common parts agree, the
        // index equals the common length and may lie past the end.
        if (first < common) ADD_FAILURE() << "entry " << first << " is " << read.names[first] << ", not " << expected[first];
        // The set drops repeats, so its size falls below the vector's as soon as one name occurs
        // twice: Test, Add, Test gives 2 against 3.
        EXPECT_EQ(present.size(), read.names.size()) << "a name appears twice";
    }
}

// Gives a test its own folder on disk, visible to the engine's file system as a place for Lua
// scripts. The file system is reset on both sides of the test, so mounts made elsewhere do not
// influence it and its own mount does not reach later tests.
class ScriptFiles : public ::testing::Test {
protected:
    // The order matters: the reset would also clear a mount made before it, and the folder is
    // created before it is mounted. If the mount fails, the test body is skipped, but GoogleTest
    // still calls TearDown, so the folder is removed in that case too.
    void SetUp() override
    {
        qv_FileSystem_Reset();
        // The process id in the name keeps test programs that run at the same time from writing
        // into, or deleting, each other's folder. Tests within one process do share the name,
        // which works because they run one after another and TearDown removes the folder between
        // them.
        m_root = std::filesystem::temp_directory_path() / ("brannoc_scriptsystem_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
        // Zero means that the mount succeeded. A fatal check is used because without the mount the
        // scripts written later could not be found, and the failures would point at the script
        // system instead of the file system.
        ASSERT_EQ(qv_FileSystem_MountFolder(m_root.string(), "#LUASCRIPT", 0), 0);
    }
    // Undoes SetUp in reverse. The folder is unmounted under the same string it was mounted with,
    // and its files are deleted last, so the file system does not hold a mount on a folder that no
    // longer exists.
    void TearDown() override
    {
        qv_FileSystem_UnmountFolder(m_root.string());
        qv_FileSystem_Reset();
        std::filesystem::remove_all(m_root);
    }
    // The stream is a temporary and is destroyed at the end of the statement, which flushes and
    // closes the file. The text is therefore on disk before the next statement runs, so a script
    // can be run directly after it is written. Writing the same name again replaces the earlier
    // content.
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_root / name) << text; }

    // Set in SetUp and used by both Write and TearDown. TearDown deletes this path with everything
    // in it, so it must not be pointed at a folder that holds anything else.
    std::filesystem::path m_root;
};

// Shows that one call runs the file in all the states, and that failures come back as a number. A
// missing file, an empty name, a null name and a system without states all give 20, so the value
// alone does not tell a caller which of them happened.
TEST_F(ScriptFiles, RunFileInAllStatesRunsInEachStateAndStopsAtAFailure)
{
    // RUNS is nil in a fresh state, and the "or 0" turns that into a number, so the first run sets
    // it to 1. The script counts instead of just setting a flag, which makes a second run in the
    // same state visible as 2.
    Write("COUNTER.LUA", "RUNS = (RUNS or 0) + 1\n");
    CScriptSystem system(3);
    // Stands in for CreateStates here, since registration also makes the states. Without one of
    // the two calls the run would fail with 20, as the system at the end of the test does.
    system.RegisterRulesClasses();
    EXPECT_EQ(system.RunFileInAllStates("COUNTER.LUA"), 0);
    // Exactly 1 in each state rules out several errors at once: a skipped state would read -1, one
    // that ran the file twice would read 2, and three runs in a single state would leave 3 there.
    for (int32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(GlobalNumber(*system.GetState(slot), "RUNS"), 1.0) << slot;

    EXPECT_EQ(system.RunFileInAllStates("MISSING.LUA"), 20);
    EXPECT_EQ(system.RunFileInAllStates(""), 20);
    EXPECT_EQ(system.RunFileInAllStates(nullptr), 20);

    CScriptSystem empty(2); // no states made: nothing can run, and that is no success
    EXPECT_EQ(empty.RunFileInAllStates("COUNTER.LUA"), 20);
}

// Covers script text held in memory instead of in a file. One source object is loaded into both
// states, and the test looks at its effect, at the Lua stack afterwards and at whether the source
// keeps a compiled form. The failing sources are checked only for a result other than zero, so the
// exact error numbers are left open.
TEST(ScriptSystem, LoadChunkInAllStatesCompilesOnceAndRunsEverywhere)
{
    CScriptSystem system(2);
    // Plain states are enough, because the chunks below use ordinary Lua and none of the rules
    // classes.
    system.CreateStates();
    // The chunk does two things that can be observed: it counts its runs in a global, and it
    // returns three values. The return values serve no other purpose than to show what the loader
    // does with results nobody asked for.
    QV::CLuaScriptSource source(std::wstring(L"CHUNK_RUNS = (CHUNK_RUNS or 0) + 1 return 1, 2, 3"), "test chunk");
    EXPECT_EQ(system.LoadChunkInAllStates(&source), 0);
    for (int32_t slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(GlobalNumber(*system.GetState(slot), "CHUNK_RUNS"), 1.0) << slot;
        // The three returned values must have been dropped in each state. If they stayed, each
        // loaded chunk would leave its results behind, and a state that lives for many loads would
        // slowly fill its stack.
        EXPECT_EQ(lua_gettop(system.GetState(slot)->Thread()), 0) << "results left on the stack";
    }
    // Asked after the load, this shows that the source object now carries its compiled form, which
    // is what allows the second state to be served without translating the text again.
    EXPECT_TRUE(source.IsPrecompiled());

    // This text does not follow Lua's grammar, so it fails while being compiled and no part of it
    // runs.
    QV::CLuaScriptSource broken(std::wstring(L"this is not lua"), "broken chunk");
    EXPECT_NE(system.LoadChunkInAllStates(&broken), 0);
    // This one is valid Lua and compiles, but raises an error when it runs. Together with the
    // chunk above it shows that both stages report their failures through the return value, and
    // that a Lua error does not escape into the C++ caller.
    QV::CLuaScriptSource failing(std::wstring(L"error('stop')"), "failing chunk");
    EXPECT_NE(system.LoadChunkInAllStates(&failing), 0);
    // A null source counts as nothing to do and gives 0. RunFileInAllStates treats a null name
    // differently and gives 20, so the two calls cannot be swapped without looking at how null is
    // handled.
    EXPECT_EQ(system.LoadChunkInAllStates(nullptr), 0);
}

// Runs the real core script from the source tree, not one written for the test, so a syntax error
// or a failing statement in that script shows up here. It uses the data root instead of a mounted
// folder and therefore does its own saving and restoring, without the ScriptFiles fixture.
TEST(ScriptSystem, TheCoreFunctionFileRunsInEveryState)
{
    // Read before anything is changed, since the setting is replaced two lines further down and
    // the old value is needed at the end.
    const std::string dataRoot = qv_FileSystem_DataRootSetting();
    qv_FileSystem_Reset();
    // BRANNOC_SOURCE_DIR has to be a string supplied by the build, which makes the test
    // independent of the folder it is started from. It is wrapped in std::string because two plain
    // character pointers could not be joined with +.
    qv_FileSystem_SetDataRoot(std::string(BRANNOC_SOURCE_DIR) + "/data/Data_Core");
    CScriptSystem system(2);
    system.RegisterRulesClasses();
    // The doubled backslash is one character in the actual path. The #DATA: prefix selects the
    // data root set above, so the file is looked for under Data_Core in the Functions folder. The
    // check is not fatal, so the clean-up at the end of the test is still reached when the script
    // reports a failure.
    EXPECT_EQ(system.RunFileInAllStates("#DATA:Functions\\BRANNOC_CORE.LUA"), 0);
    for (int32_t slot = 0; slot < 2; ++slot) {
        // Two constants are sampled to show that the script's globals arrived in both states. A
        // state in which the file did not run would give -1.0 for each. Changing either number in
        // the core script means changing it here as well.
        EXPECT_EQ(GlobalNumber(*system.GetState(slot), "ZONE_GRAVEYARD"), 4.0);
        EXPECT_EQ(GlobalNumber(*system.GetState(slot), "STEP_CLEANUP"), 11.0);
    }
    // Puts the saved data root back for the tests that follow in the same process, and then resets
    // the file system. The checks above do not return early on failure, so these two lines run
    // even when one of them has failed.
    qv_FileSystem_SetDataRoot(dataRoot);
    qv_FileSystem_Reset();
}

} // namespace
