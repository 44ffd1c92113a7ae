// Card triggers with their Lua scripts in a duel with a script state: the card file's triggers
// register as their object moves, a fired trigger's chest reaches the condition script and the
// stack, conditions veto or rewrite consider events, and the duel's script methods create and
// remove delayed triggers.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/ScriptedDuelFixture.h"

#include "engine/script/Lua.h"
#include "engine/script/LuaStack.h"
#include "engine/system/Utf.h"
#include "rules/duel/CardTriggerAbility.h"
#include "rules/duel/DamagePrevention.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/Filter.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TemporaryEffect.h"
#include "rules/duel/TriggerStore.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace VOR;

class CardTriggerTest : public duel_test::ScriptedDuelFixture {
protected:
    void SetUp() override
    {
        ScriptedDuelFixture::SetUp();
        if (!duel) return;
        store = &duel->GetTriggerStore();
        lua_State* L = duel->GetScriptState()->Thread();
        lua_newtable(L);
        lua_setglobal(L, "T");
    }
    void TearDown() override
    {
        adapters.clear();
        runtimes.clear();
        abilities.clear();
        ScriptedDuelFixture::TearDown();
    }

    // A triggered ability made here instead of by a card file, shown by the object's card.
    CCardTriggerAbility& makeTrigger(CObject& object, int32_t event, bool pre, const std::wstring& condition,
                                     const std::wstring& action = L"")
    {
        auto ability = std::make_unique<CCardAbility>(const_cast<CCardSpec&>(*object.GetSpec()), ABILITY_TRIGGERED,
                                                      static_cast<int32_t>(90 + abilities.size()));
        ability->activeZone = ZONE_ANY;
        AbilityTrigger trigger;
        trigger.event = event;
        trigger.preTrigger = pre;
        trigger.condition = condition;
        ability->triggers.push_back(trigger);
        if (!action.empty()) {
            CardScriptText script;
            script.scriptKind = SCRIPT_KIND_RESOLUTION_TIME_ACTION;
            script.element = L"RESOLUTION_TIME_ACTION";
            script.chunkName = L"test action";
            script.text = action;
            ability->scripts.push_back(script);
        }
        runtimes.push_back(std::make_unique<CAbility>(*ability, object));
        adapters.push_back(std::make_unique<CCardTriggerAbility>(*runtimes.back()));
        abilities.push_back(std::move(ability));
        ITriggerAbility* list[] = {adapters.back().get()};
        store->RegisterObjectTriggers(object, list, object.GetZone());
        return *adapters.back();
    }
    void run(const char* text)
    {
        QV::CLuaScriptSource source(std::wstring(text, text + std::char_traits<char>::length(text)), "test");
        duel->RunScriptAction(nullptr, nullptr, &source, nullptr, nullptr);
    }
    // What the chunks left in T, the table of the shared globals they report through (a chunk's
    // own globals are its own).
    double number(const char* name)
    {
        lua_State* L = duel->GetScriptState()->Thread();
        lua_getglobal(L, "T");
        lua_getfield(L, -1, name);
        const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1;
        lua_pop(L, 2);
        return value;
    }
    std::string text(const char* name)
    {
        lua_State* L = duel->GetScriptState()->Thread();
        lua_getglobal(L, "T");
        lua_getfield(L, -1, name);
        const char* value = lua_isstring(L, -1) ? lua_tostring(L, -1) : nullptr;
        std::string out = value ? value : "";
        lua_pop(L, 2);
        return out;
    }
    // The waiting triggers go on the stack as their controllers' activation decisions are worked.
    bool putTriggersOnStack()
    {
        bool put = false;
        for (int32_t i = 0; i < 10; ++i) {
            put = store->PutPendingTriggersOnStack(*duel) || put;
            for (CPlayer* player : duel->GetPlayers()) player->ProcessDecisions();
        }
        return put;
    }
    void resolveStack()
    {
        for (int32_t i = 0; i < 10 && !duel->GetStack().IsEmpty(); ++i) duel->GetStack().ResolveTop();
    }

    CTriggerStore* store = nullptr;
    std::vector<std::unique_ptr<CCardAbility>> abilities;
    std::vector<std::unique_ptr<CAbility>> runtimes;
    std::vector<std::unique_ptr<CCardTriggerAbility>> adapters;
};

// A card of the core set whose trigger has no condition: it registers when the card arrives on
// the battlefield, goes on the stack and its action runs for its controller.
TEST_F(CardTriggerTest, AnArrivingCardsTriggerGoesOnTheStackAndResolves)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("hand brine keeper card=HEARTHKEEPER"));
    CObject* keeper = board.Get("keeper");
    EXPECT_FALSE(store->HasPendingTriggers(*duel)) << "in the hand the ability does not listen";
    keeper->PutOntoBattlefield(brine);
    PerformQueuedZoneMoves(*duel); // moves onto the battlefield wait for the state-based queue
    ASSERT_EQ(store->GetPendingTriggers().size(), 1u);
    EXPECT_EQ(store->GetPendingTriggers()[0].chest->GetCardPtr(TRIGGER_KEY_SELF), keeper);

    const int32_t life = brine->GetLifeTotal();
    EXPECT_TRUE(putTriggersOnStack());
    ASSERT_EQ(duel->GetStack().GetSize(), 1u);
    const CStackEntry* entry = duel->GetStack().GetTop();
    ASSERT_NE(entry->GetDataChest(), nullptr);
    EXPECT_TRUE(entry->GetDataChest()->IsLogged()) << "the stack's chest is part of the history";
    EXPECT_EQ(entry->GetDataChest()->GetCardPtr(TRIGGER_KEY_SELF), keeper);
    resolveStack();
    EXPECT_TRUE(duel->GetStack().IsEmpty());
    EXPECT_EQ(brine->GetLifeTotal(), life + 3);

    // Leaving the battlefield takes the registration with it.
    const size_t registered = store->GetRegistrations(EVENT_ZONECHANGE_END).size();
    keeper->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(store->GetRegistrations(EVENT_ZONECHANGE_END).size(), registered - 1);
}

// The condition runs with the fired trigger's chest as the effect's chest: it sees the keys of
// the arrival, and only an arrival on the battlefield passes it.
TEST_F(CardTriggerTest, ALuaConditionReadsTheEventFromTheChest)
{
    CObject* scout = ash->GetLibrary().at(0);
    makeTrigger(*scout, EVENT_ZONECHANGE_END, false,
                L"local dc = EffectDC()\n"
                L"T.seenSelf = dc:Get_CardPtr(-1011) == EffectSource()\n"
                L"T.seenObject = dc:Get_CardPtr(-1000) == EffectSource()\n"
                L"T.seenFrom, T.seenTo = dc:Get_Int(-1005), dc:Get_Int(-1006)\n"
                L"return T.seenTo == ZONE_BATTLEFIELD",
                L"T.resolved = (T.resolved or 0) + 1");
    scout->PutInHand();
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
    EXPECT_EQ(number("seenTo"), ZONE_HAND);
    scout->PutOntoBattlefield(ash);
    PerformQueuedZoneMoves(*duel);
    ASSERT_EQ(store->GetPendingTriggers().size(), 1u);
    run("T.seenSelfText, T.seenObjectText = tostring(T.seenSelf), tostring(T.seenObject)");
    EXPECT_EQ(text("seenSelfText"), "true");
    EXPECT_EQ(text("seenObjectText"), "true");
    EXPECT_EQ(number("seenFrom"), ZONE_HAND);
    EXPECT_EQ(number("seenTo"), ZONE_BATTLEFIELD);
    putTriggersOnStack();
    resolveStack();
    EXPECT_EQ(number("resolved"), 1);
}

// A triggered ability granted through the characteristics listens once the grant is announced,
// fires once for each grant the object carries (each candidate names its granter), stops when
// the characteristics no longer carry it, and leaves with its object. Each object has triggers
// of its own, so records that name an ability by id find the right object's.
TEST_F(CardTriggerTest, GrantedTriggersFireForEachGrantTheObjectCarries)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bearer types=creature power=2 toughness=2\n"
                            "battlefield ash banner types=enchantment\n"
                            "battlefield brine totem types=artifact\n"
                            "battlefield brine keeper card=HEARTHKEEPER\n"
                            "battlefield ash twin card=HEARTHKEEPER"));
    CObject* bearer = board.Get("bearer");
    CObject* banner = board.Get("banner");
    CObject* totem = board.Get("totem");
    store->PutPendingTriggersOnStack(*duel, true);

    CCardAbility granted(const_cast<CCardSpec&>(*banner->GetSpec()), ABILITY_TRIGGERED, 77);
    granted.activeZone = ZONE_BATTLEFIELD;
    granted.replacementEffectType = 2;
    AbilityTrigger gained;
    gained.event = EVENT_PLAYER_GAINED_LIFE;
    granted.triggers.push_back(gained);
    CardScriptText action;
    action.scriptKind = SCRIPT_KIND_RESOLUTION_TIME_ACTION;
    action.chunkName = L"granted action";
    action.text = L"T.grantedRuns = (T.grantedRuns or 0) + 1";
    granted.scripts.push_back(action);

    int32_t amount = 2;
    auto gainLife = [&] { store->Fire(*duel, DuelEvent::Of(EVENT_PLAYER_GAINED_LIFE, nullptr, ash, &amount)); };
    gainLife();
    EXPECT_FALSE(store->HasPendingTriggers(*duel)) << "nothing is granted yet";

    bearer->GetCharacteristics().AddAbility(&granted, false, banner, ash);
    bearer->AnnounceGrantedTrigger(granted);
    bearer->GetCharacteristics().AddAbility(&granted, false, totem, brine);
    bearer->AnnounceGrantedTrigger(granted);
    ASSERT_EQ(store->GetRegistrations(EVENT_PLAYER_GAINED_LIFE).size(), 1u) << "one registration per slot";
    ITriggerAbility* adapter = store->GetRegistrations(EVENT_PLAYER_GAINED_LIFE)[0].ability;
    EXPECT_TRUE(adapter->IsGranted());
    EXPECT_EQ(adapter->GetLayerValue(), 2) << "the replacement-effect type is the layer value";
    gainLife();
    ASSERT_EQ(store->GetPendingTriggers().size(), 2u);
    EXPECT_EQ(store->GetPendingTriggers()[0].registration.object, bearer);
    EXPECT_EQ(store->GetPendingTriggers()[0].registration.grantSource, banner);
    EXPECT_EQ(store->GetPendingTriggers()[1].registration.grantSource, totem);
    putTriggersOnStack();
    resolveStack();
    EXPECT_EQ(number("grantedRuns"), 2);

    bearer->ResetCharacteristics();
    gainLife();
    EXPECT_FALSE(store->HasPendingTriggers(*duel)) << "the grants ended with the characteristics";
    bearer->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_TRUE(store->GetRegistrations(EVENT_PLAYER_GAINED_LIFE).empty());

    CObject* keeper = board.Get("keeper");
    CObject* twin = board.Get("twin");
    ITriggerAbility* keeperTrigger = store->GetCardTriggers().Find(*keeper, 0);
    ITriggerAbility* twinTrigger = store->GetCardTriggers().Find(*twin, 0);
    ASSERT_NE(keeperTrigger, nullptr);
    EXPECT_NE(keeperTrigger, twinTrigger);
    EXPECT_EQ(store->FindAbility(*twin, keeperTrigger->GetAbilityId()), twinTrigger);
}

// An object that ceases to exist leaves the duel: its registrations and waiting triggers go, and
// so do the temporary effects on it (a history record each, so the roll-back brings them back).
// An object that loses its identity is forgotten by the waiting triggers' chests, except where
// a chest keeps it as it was.
TEST_F(CardTriggerTest, AnObjectThatLeavesTheDuelTakesItsTriggersAndEffects)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("hand ash ghost types=creature power=1 toughness=1\n"
                            "battlefield brine bear types=creature power=2 toughness=2"));
    CObject* ghost = board.Get("ghost");
    CObject* bear = board.Get("bear");
    store->PutPendingTriggersOnStack(*duel, true);
    makeTrigger(*ghost, EVENT_PLAYER_GAINED_LIFE, false, L"", L"ghostRuns = 1");
    int32_t amount = 1;
    store->Fire(*duel, DuelEvent::Of(EVENT_PLAYER_GAINED_LIFE, nullptr, ash, &amount));
    ASSERT_TRUE(store->HasPendingTriggerFor(*ghost));

    CDataChest& pending = *store->GetPendingTriggers()[0].chest.get();
    pending.SetCardPtr(TRIGGER_KEY_OBJECT, bear, true);
    pending.SetCardPtr(TRIGGER_KEY_OBJECT_LKI, bear, true);
    pending.OrFlags(TRIGGER_KEY_OBJECT_LKI, CHEST_FLAG_LKI_SHIELD, true);
    store->UpdatePendingTriggerChests(*bear, ghost);
    EXPECT_EQ(pending.GetCardPtr(TRIGGER_KEY_OBJECT), nullptr);
    EXPECT_EQ(pending.GetCardPtr(TRIGGER_KEY_OBJECT_LKI), ghost) << "the shielded one points at the replacement";

    CTemporaryEffectList& effects = duel->GetTemporaryEffects();
    TemporaryEffectValues grow;
    grow.kind = TEMPORARY_EFFECT_ADD_PT;
    grow.affectedObject = ghost;
    grow.value2 = 1;
    effects.Add(grow, nullptr, false);
    grow.affectedObject = bear;
    effects.Add(grow, nullptr, false);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t before = undo.GetRecordCount();

    ghost->CeaseToExist();
    EXPECT_EQ(ghost->GetZone(), ZONE_CEASED);
    EXPECT_FALSE(store->HasPendingTriggers(*duel));
    EXPECT_TRUE(store->GetRegistrations(EVENT_PLAYER_GAINED_LIFE).empty());
    ASSERT_EQ(effects.Count(), 1u);
    EXPECT_EQ(effects.GetEffects().front()->GetAffectedObject(), bear);
    store->Fire(*duel, DuelEvent::Of(EVENT_PLAYER_GAINED_LIFE, nullptr, ash, &amount));
    EXPECT_FALSE(store->HasPendingTriggers(*duel));

    undo.RollBackTo(before);
    EXPECT_EQ(ghost->GetZone(), ZONE_HAND);
    EXPECT_EQ(effects.Count(), 2u) << "the ended effect is history";
}

// A LuaCondition element asks a FILTER_CONDITION block of the ability whose script built the
// filter, with the candidate under -1008 or -1009 and the element's private chest when one was
// given; without a player or without the block it fails every candidate (reason bit 27).
TEST_F(CardTriggerTest, LuaConditionsAskTheBuildingAbilitysConditionBlocks)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash bear types=creature power=2 toughness=2\n"
                            "battlefield ash wall types=creature power=0 toughness=4\n"
                            "battlefield brine relic types=artifact"));
    CObject* bear = board.Get("bear");
    CCardAbility ability(const_cast<CCardSpec&>(*bear->GetSpec()), ABILITY_STATIC, 60);
    auto block = [&](int32_t id, const wchar_t* text) {
        CardScriptText script;
        script.scriptKind = SCRIPT_KIND_FILTER_CONDITION;
        script.chunkName = L"condition " + std::to_wstring(id);
        script.id = id;
        script.text = text;
        ability.scripts.push_back(script);
    };
    block(3, L"return EffectDC():Get_CardPtr(-1008) == EffectDC():Get_CardPtr(1)");
    block(4, L"return EffectDC():Get_PlayerPtr(-1009) == EffectController()");
    block(5, L"return EffectDC():Get_CardPtr(-1008) ~= nil");

    struct Case {
        const wchar_t* add; // appended to "f:Add(28, ", the filter counts over the battlefield
        int32_t type;       // 1 objects, 16 players
        double count;
    };
    const Case cases[] = {
        {L"3, EffectController(), dc)", 1, 1}, // the private chest names the bear
        {L"5, EffectController())", 1, 3},     // a chest of its own for each test
        {L"4, EffectController())", 16, 1},    // players under -1009
        {L"9, EffectController())", 1, 0},     // no such block
        {L"5, nil)", 1, 0},                    // no player: no context
    };
    for (const Case& c : cases) {
        const std::wstring text = std::wstring(L"local dc = EffectDC() dc:Set_CardPtr(1, ") +
                                  L"EffectSource()) local f = EffectSource():ClearFilter() f:SetFilterType(" +
                                  std::to_wstring(c.type) + L") f:Add(28, " + c.add + L" T.counted = f:Count()";
        QV::CLuaScriptSource chunk(text, "condition filter");
        CDataChestRef chest = CDataChestRef::Adopt(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
        run("T.counted = -1");
        duel->RunScriptAction(chest.get(), &ability, &chunk, bear, ash);
        EXPECT_EQ(number("counted"), c.count) << qv_WStrToUtf8(c.add);
    }
    uint64_t reasons = 0;
    EXPECT_FALSE(bear->GetFilter().Test(board.Get("wall"), nullptr, nullptr, nullptr, &reasons));
    EXPECT_NE(reasons & FilterReasonBit(FILTER_REASON_IDENTITY), 0u);
}

// Shields copy the filter of the object whose script adds them: a prevent shield acts on the
// sources it accepts, protection also wherever they are, and later changes to the working
// filter do not reach shields already made. Protection also refuses the protected as a target.
TEST_F(CardTriggerTest, ShieldsCopyTheRunningObjectsFilter)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash warden types=creature power=1 toughness=3\n"
                            "battlefield brine bear types=creature power=2 toughness=2\n"
                            "battlefield brine relic types=artifact"));
    CObject* warden = board.Get("warden");
    CObject* bear = board.Get("bear");
    CObject* relic = board.Get("relic");
    QV::CLuaScriptSource chunk(std::wstring(L"local f = EffectSource():ClearFilter() f:Add(3, 0, 1)"
                                            L" f:SetZone(ZONE_GRAVEYARD)"
                                            L" EffectController():PreventDamage(0, 0)"
                                            L" EffectSource():Protection() f:Clear()"),
                               "shields");
    duel->RunScriptAction(nullptr, nullptr, &chunk, warden, ash);
    ASSERT_EQ(ash->GetDamageShields().GetCount(), 1u);
    ASSERT_EQ(warden->GetDamageShields().GetCount(), 1u);
    const CDamageShield& prevent = ash->GetDamageShields().GetShield(0);
    const CDamageShield& protection = warden->GetDamageShields().GetShield(0);
    EXPECT_FALSE(prevent.Covers(bear, false)) << "the prevent shield keeps the graveyard zone";
    EXPECT_TRUE(protection.Covers(bear, false)) << "protection acts wherever the source is";
    EXPECT_FALSE(protection.Covers(relic, false)) << "creatures only, as the filter was";

    CFilter targets(duel.get());
    uint64_t reasons = 0;
    EXPECT_FALSE(CanBeTargetedBy(targets, warden, nullptr, bear, brine, &reasons));
    EXPECT_EQ(reasons, FilterReasonBit(FILTER_REASON_PROTECTION));
    EXPECT_TRUE(CanBeTargetedBy(targets, warden, nullptr, relic, brine, nullptr));

    QV::CLuaScriptSource guard(std::wstring(L"EffectController():Protection()"), "guard");
    duel->RunScriptAction(nullptr, nullptr, &guard, relic, ash);
    EXPECT_FALSE(CanBeTargetedBy(targets, nullptr, ash, bear, brine, nullptr))
        << "an object without a filter protects from every source";
}

// Pre-triggers answer consider events: the first that sets "override" stops the operation and
// the later ones are not asked; reducing ones each see what the earlier one left.
TEST_F(CardTriggerTest, ConditionsOverrideOrRewriteConsiderEvents)
{
    CObject* first = ash->GetLibrary().at(0);
    CObject* second = ash->GetLibrary().at(1);
    makeTrigger(*first, EVENT_PLAYER_LOST_LIFE, true,
                L"local dc = EffectDC()\n"
                L"T.firstSaw = dc:Get_Int(-1004)\n"
                L"dc:Set_Int(-1004, T.firstSaw - 2)\n"
                L"if T.vetoFirst then override = true end",
                L"T.unused = 1");
    makeTrigger(*second, EVENT_PLAYER_LOST_LIFE, true,
                L"local dc = EffectDC()\n"
                L"T.secondSaw = dc:Get_Int(-1004)\n"
                L"dc:Set_Int(-1004, T.secondSaw - 3)",
                L"T.unused = 1");

    int32_t amount = 10;
    EXPECT_FALSE(store->Consider(*duel, DuelEvent::Of(EVENT_PLAYER_LOST_LIFE, nullptr, ash, &amount)));
    EXPECT_EQ(number("firstSaw"), 10);
    EXPECT_EQ(number("secondSaw"), 8);
    EXPECT_EQ(amount, 5);

    run("T.vetoFirst = true T.secondSaw = -1");
    amount = 10;
    EXPECT_TRUE(store->Consider(*duel, DuelEvent::Of(EVENT_PLAYER_LOST_LIFE, nullptr, ash, &amount)));
    EXPECT_EQ(number("secondSaw"), -1) << "the later candidate was not asked";
    EXPECT_EQ(amount, 10) << "an overridden event writes nothing back";
    EXPECT_FALSE(store->HasPendingTriggers(*duel)) << "conditions that return nothing do not fire";

    // The duel's OverrideEvent does what the global does.
    run("T.vetoFirst = false");
    makeTrigger(*ash->GetLibrary().at(2), EVENT_PLAYER_GAINED_LIFE, true, L"Duel():OverrideEvent()", L"T.unused = 1");
    EXPECT_TRUE(store->Consider(*duel, DuelEvent::Of(EVENT_PLAYER_GAINED_LIFE, nullptr, ash, &amount)));
}

// A delayed trigger and a keyed chest across the history: stepping back over their removal gives
// them back with their chests' contents, stepping forward takes them away again, and stepping
// back over their making leaves none.
TEST_F(CardTriggerTest, DelayedTriggersAndKeyedChestsComeBackAcrossUndoAndRedo)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield brine keeper card=HEARTHKEEPER"));
    CObject* keeper = board.Get("keeper");
    store->PutPendingTriggersOnStack(*duel, true);
    CUndoBuffer& undo = duel->GetUndoBuffer();
    const int32_t before = undo.GetRecordCount();

    CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
    chest->SetInt(3, 33);
    QV::CLuaScriptSource create(std::wstring(L"Duel():CreateDelayedTrigger(0, EffectDC())"), "create");
    duel->RunScriptAction(chest.get(), nullptr, &create, keeper, brine);
    ASSERT_EQ(store->GetDelayedTriggerCount(), 1u);
    CDataChest* keyed = keeper->GetKeyedChest(0x4301);
    ASSERT_NE(keyed, nullptr);
    keyed->SetInt(5, 55);
    const int32_t made = undo.GetRecordCount();

    QV::CLuaScriptSource remove(std::wstring(L"Duel():RemoveDelayedTrigger(0)"), "remove");
    duel->RunScriptAction(nullptr, nullptr, &remove, keeper, brine);
    keeper->ClearKeyedChests(); // as a zone move does
    ASSERT_EQ(store->GetDelayedTriggerCount(), 0u);
    ASSERT_EQ(keeper->FindKeyedChest(0x4301), nullptr);
    const int32_t removed = undo.GetRecordCount();

    struct Step {
        const char* what;
        int32_t to;
        bool present;
    };
    const Step steps[] = {
        {"back over the removal", made, true},
        {"forward over it again", removed, false},
        {"back over the removal once more", made, true},
        {"back over the making", before, false},
        {"forward to where they were made", made, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        undo.MoveToIndex(step.to);
        ASSERT_EQ(store->GetDelayedTriggerCount(), step.present ? 1u : 0u);
        CDataChest* back = keeper->FindKeyedChest(0x4301);
        ASSERT_EQ(back != nullptr, step.present);
        if (!step.present) continue;
        const CDataChest* delayedChest = store->GetDelayedTriggers()[0].chest.get();
        ASSERT_NE(delayedChest, nullptr);
        EXPECT_EQ(delayedChest->GetInt(3), 33) << "the delayed trigger's chest keeps what it held";
        EXPECT_EQ(store->GetDelayedTriggers()[0].player, brine);
        EXPECT_EQ(back->GetInt(5), 55) << "the keyed chest keeps what it held";
    }
}

// Card scripts create and remove delayed triggers of their object's abilities through the duel;
// an until-end-of-turn one (a CLEANUP element) ends in the cleanup step.
TEST_F(CardTriggerTest, ScriptsCreateDelayedTriggersThatEndInCleanup)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield brine keeper card=HEARTHKEEPER"));
    CObject* keeper = board.Get("keeper");
    store->PutPendingTriggersOnStack(*duel, true);
    CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
    chest->SetInt(3, 33);
    QV::CLuaScriptSource create(std::wstring(L"Duel():CreateDelayedTrigger(0, EffectDC())"), "create");
    duel->RunScriptAction(chest.get(), nullptr, &create, keeper, brine);
    ASSERT_EQ(store->GetDelayedTriggerCount(), 1u);
    EXPECT_EQ(store->GetDelayedTriggers()[0].chest.get(), chest.get());
    EXPECT_EQ(store->GetDelayedTriggers()[0].player, brine);
    QV::CLuaScriptSource unknown(std::wstring(L"Duel():CreateDelayedTrigger(7, nil)"), "unknown");
    duel->RunScriptAction(nullptr, nullptr, &unknown, keeper, brine);
    EXPECT_EQ(store->GetDelayedTriggerCount(), 1u) << "no ability of that index: nothing";
    QV::CLuaScriptSource remove(std::wstring(L"Duel():RemoveDelayedTrigger(0)"), "remove");
    duel->RunScriptAction(nullptr, nullptr, &remove, keeper, brine);
    EXPECT_EQ(store->GetDelayedTriggerCount(), 0u);

    // A CLEANUP element makes the delayed trigger last until the end of the turn.
    CCardAbility ability(const_cast<CCardSpec&>(*keeper->GetSpec()), ABILITY_TRIGGERED, 50);
    AbilityTrigger drew;
    drew.event = EVENT_DREW_CARD;
    ability.triggers.push_back(drew);
    ability.simpleCleanup = 1;
    CardScriptText cleanup;
    cleanup.scriptKind = SCRIPT_KIND_CLEANUP;
    cleanup.element = L"CLEANUP";
    cleanup.chunkName = L"cleanup";
    cleanup.text = L"return false";
    ability.scripts.push_back(cleanup);
    CAbility runtime(ability, *keeper);
    CCardTriggerAbility lasting(runtime);
    EXPECT_TRUE(lasting.UntilEndOfTurn());
    EXPECT_FALSE(lasting.FiresOnce());
    store->AddDelayedTrigger(*duel, nullptr, lasting, *keeper, brine);
    EXPECT_FALSE(store->CheckPendingTriggers(*duel)) << "its removal condition is false";
    duel->GetTurnStructure().EnterStep(STEP_CLEANUP);
    duel->GetTurnStructure().RunCleanupStep();
    EXPECT_EQ(store->GetDelayedTriggerCount(), 0u);
}

// A card ability's continuous actions as a temporary effect runs them: by the layer its action
// names, with the effect's chest and the affected object marked; its DURATION script ends it.
TEST_F(CardTriggerTest, CardContinuousActionsRunAsTemporaryEffects)
{
    CObject* source = ash->GetLibrary().at(0);
    CObject* bear = ash->GetLibrary().at(1);
    CCardAbility ability(const_cast<CCardSpec&>(*source->GetSpec()), ABILITY_SPELL, 60);
    auto script = [](int32_t kind, const wchar_t* element, const wchar_t* text, const wchar_t* layer) {
        CardScriptText out;
        out.scriptKind = kind;
        out.element = element;
        out.chunkName = element;
        out.text = text;
        if (layer) out.attributes.push_back({L"layer", layer});
        return out;
    };
    ability.scripts.push_back(script(SCRIPT_KIND_CONTINUOUS_ACTION, L"CONTINUOUS_ACTION",
                                     L"T.applied = (T.applied or 0) + 1\n"
                                     L"T.sawBear = EffectDC():Get_CardPtr(-1008) == bearObject",
                                     L"7c"));
    ability.scripts.push_back(script(SCRIPT_KIND_CONTINUOUS_ACTION, L"CONTINUOUS_ACTION",
                                     L"T.layerTwo = (T.layerTwo or 0) + 1", L"2"));
    ability.scripts.push_back(script(SCRIPT_KIND_DURATION, L"DURATION", L"return T.finished == true", nullptr));
    CCardEffectAbility adapter(source->GetSpecPtr(), ability);
    EXPECT_EQ(adapter.GetLayerMask(), (1u << 7) | (1u << 2));
    EXPECT_TRUE(adapter.HasDurationScript());

    CLuaClass<CObject>::Push(duel->GetScriptState()->Thread(), bear);
    QV::CLuaStack(duel->GetScriptState()->Thread()).SetGlobalFromTop("bearObject");
    CDataChestRef chest = CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH));
    TemporaryEffectValues values;
    values.source = source;
    values.player = ash;
    values.ability = &adapter;
    values.affectedObject = bear;
    CTemporaryEffectList& effects = duel->GetTemporaryEffects();
    ASSERT_NE(effects.Add(values, chest.get(), false), nullptr);
    effects.Apply();
    EXPECT_EQ(number("applied"), 1);
    EXPECT_EQ(number("layerTwo"), 1);
    run("T.sawBearText = tostring(T.sawBear)");
    EXPECT_EQ(text("sawBearText"), "true");
    run("T.finished = true");
    effects.Apply();
    EXPECT_EQ(effects.Count(), 0u);
    EXPECT_EQ(number("applied"), 1);
}

// Marrowkin Scavenger: another creature that dies gains its controller 1 life; a creature of its
// own, a non-creature card going to the graveyard and a creature leaving for another zone do not.
TEST_F(CardTriggerTest, TheScavengerGainsLifeWhenAnotherCreatureDies)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash   scavenger card=MARROWKIN_SCAVENGER\n"
                            "battlefield brine drake     card=CLOUDSKEIN_DRAKE\n"
                            "battlefield brine bat       card=CARRION_BAT\n"
                            "hand        brine glimpse   card=GLIMPSE_THE_DEPTHS"));
    store->PutPendingTriggersOnStack(*duel, true); // the arrivals' own triggers
    struct Step {
        const char* what;
        const char* label;
        int32_t zone;
        size_t expectPending;
    } steps[] = {
        {"a spell card discarded from the hand", "glimpse", ZONE_GRAVEYARD, 0},
        {"a creature returned to the hand", "drake", ZONE_HAND, 0},
        {"another creature dies", "bat", ZONE_GRAVEYARD, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        board.Get(step.label)->MoveToZone(static_cast<ZoneNumber>(step.zone), nullptr, -1, 0, false);
        PerformQueuedZoneMoves(*duel);
        size_t scavengers = 0;
        for (const PendingTrigger& p : store->GetPendingTriggers())
            scavengers += p.registration.object == board.Get("scavenger") ? 1u : 0u;
        EXPECT_EQ(scavengers, step.expectPending);
    }
    const int32_t life = ash->GetLifeTotal();
    // The bat's own dies trigger is brine's, who plays next: it goes on the stack after the
    // active player's and so resolves first.
    ASSERT_EQ(store->GetPendingTriggers().size(), 2u);
    putTriggersOnStack();
    ASSERT_EQ(duel->GetStack().GetSize(), 2u);
    EXPECT_EQ(duel->GetStack().GetTop()->GetObject(), board.Get("bat"));
    EXPECT_EQ(duel->GetStack().GetEntries().front().GetObject(), board.Get("scavenger"));
    resolveStack();
    EXPECT_EQ(ash->GetLifeTotal(), life + 1);

    store->PutPendingTriggersOnStack(*duel, true);
    board.Get("scavenger")->PutInGraveyard();
    PerformQueuedZoneMoves(*duel);
    EXPECT_FALSE(store->HasPendingTriggerFor(*board.Get("scavenger"))) << "its own death is not another's";
}

} // namespace
