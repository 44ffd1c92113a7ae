// The "__Object" state, counter and damage methods called from a card script on a headless board.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/StateBasedActions.h"

#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

class ObjectScriptTest : public duel_test::DuelFixture, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(R"(
            battlefield ash   bear  types=creature power=2 toughness=2
            battlefield brine drake types=creature power=3 toughness=3
        )"));
        fill<CObject>("__Object");
        fill<CPlayer>("__Player");
        publish("bear", board->Get("bear"));
        publish("drake", board->Get("drake"));
        publish("ash", board->Seat("ash"));
        publish("brine", board->Seat("brine"));
        const CCounterTypeRegistry& types = duel->GetCounterTypes();
        lua_pushnumber(L, static_cast<int32_t>(types.PlusOnePlusOne()));
        lua_setglobal(L, "PLUS");
        lua_pushnumber(L, static_cast<int32_t>(types.MinusOneMinusOne()));
        lua_setglobal(L, "MINUS");
        events.Clear();
    }
    void TearDown() override
    {
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    template <class T>
    void fill(const char* name)
    {
        qv_Lua_NewClassMetatable(L, name);
        CLuaClass<T>::FillMetatable(L);
        lua_settop(L, 0);
    }
    template <class T>
    void publish(const char* name, T* object)
    {
        CLuaClass<T>::Push(L, object);
        lua_setglobal(L, name);
    }
    void Run(const std::string& code) { ASSERT_EQ(RunScript(code), 0) << lastError; }

    duel_test::RecordingEvents events;
    std::unique_ptr<CDuel> duel;
    std::unique_ptr<duel_test::BoardBuilder> board;
};

TEST_F(ObjectScriptTest, TapUntapAndHoldFromAScript)
{
    CObject* bear = board->Get("bear");
    Run("bear:Tap()");
    EXPECT_TRUE(bear->IsTapped());
    EXPECT_EQ(Text("bear:IsTapped()"), "true");
    Run("bear:Hold() bear:Untap()");
    EXPECT_FALSE(bear->IsTapped()); // the script's untap ignores the hold
    EXPECT_TRUE(bear->GetStatus(STATUS_HELD));
    events.Clear();
    Run("drake:EntersBattlefieldTapped()");
    EXPECT_TRUE(board->Get("drake")->IsTapped());
    EXPECT_TRUE(events.fired.empty()); // entering tapped fires nothing
    Run("drake:Untap() drake:TapAndHold()");
    EXPECT_TRUE(board->Get("drake")->IsTapped());
    EXPECT_TRUE(board->Get("drake")->GetStatus(STATUS_HELD));
}

TEST_F(ObjectScriptTest, CountersFromAScript)
{
    CObject* bear = board->Get("bear");
    Run("bear:AddCounters(PLUS, 0)");
    EXPECT_FALSE(events.WasFired(EVENT_COUNTERS_CHANGED)); // adding none does nothing
    Run("bear:AddCounters(PLUS, 3) bear:AddCounters(MINUS, 10000)");
    EXPECT_EQ(bear->GetCounterCount(static_cast<int32_t>(duel->GetCounterTypes().MinusOneMinusOne())), 9999);
    EXPECT_EQ(Number("bear:CountCounters(PLUS)"), 3);
    EXPECT_EQ(Number("bear:GetBestOrWorstCounterType(true)"), Number("PLUS"));
    EXPECT_EQ(Number("bear:GetBestOrWorstCounterType(false)"), Number("MINUS"));
    Run("bear:RemoveCounters(PLUS, 5) bear:RemoveCounters(MINUS, 9999)");
    EXPECT_EQ(Number("bear:CountCounters(PLUS)"), 0);
    EXPECT_EQ(Text("bear:GetBestOrWorstCounterType(true)"), "nil");
    EXPECT_TRUE(bear->GetCounters().empty());
}

TEST_F(ObjectScriptTest, RevealControlAndParentsFromAScript)
{
    CObject* bear = board->Get("bear");
    CObject* drake = board->Get("drake");
    Run("bear:Reveal()");
    EXPECT_EQ(bear->GetVisibility(), CObject::VISIBLE_TO_ALL);
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    Run("drake:GuidedReveal(3, 3)");
    EXPECT_TRUE(drake->GetRevealRequest().pending); // a move within the library is shown
    EXPECT_EQ(drake->GetRevealRequest().fromZone, 3);

    Run("drake:SetController(ash)");
    EXPECT_EQ(drake->GetController(), board->Seat("ash"));
    Run("drake:SetController(nil) bear:SetBaseController(nil)");
    EXPECT_EQ(bear->GetBaseControllerPlayer(), board->Seat("ash"));
    Run("bear:SetBaseController(brine)");
    EXPECT_EQ(bear->GetController(), board->Seat("brine"));

    Run("drake:NailOnto(bear)");
    EXPECT_EQ(drake->GetParentObject(), bear);
    EXPECT_EQ(drake->GetParentKind(), CObject::PARENT_NAILED);
    EXPECT_EQ(Text("drake:GetParent() == bear"), "true");
    EXPECT_EQ(Text("drake:GetParentPlayer()"), "nil");
    Run("drake:NailOnto(nil)");
    EXPECT_EQ(drake->GetParentObject(), nullptr);
    Run("drake:NailOnto(bear) drake:RemoveFromParent()");
    EXPECT_EQ(Text("drake:GetParent()"), "nil");
    EXPECT_NE(RunScript("drake:NailOnto(ash)"), 0); // a player is not an object

    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_EQ(bear->GetBaseControllerPlayer(), board->Seat("ash"));
    EXPECT_EQ(drake->GetParentObject(), nullptr);
}

TEST_F(ObjectScriptTest, DamageAndShieldsFromAScript)
{
    CObject* bear = board->Get("bear");
    CObject* drake = board->Get("drake");
    CStateBasedActions& actions = duel->GetStateBasedActions();
    drake->SetLastDamageAmountDealt(7);
    Run("drake:DealDamageTo(0, bear)");
    EXPECT_TRUE(actions.GetQueuedDamage().empty());
    EXPECT_EQ(Number("drake:GetLastDamageAmountDealt()"), 0); // reset even when nothing is queued
    Run("drake:DealDamageTo(2, bear) drake:DealUnpreventableDamageTo(3, ash) drake:DealDamageTo(4, nil)");
    ASSERT_EQ(actions.GetQueuedDamage().size(), 2u);
    EXPECT_EQ(actions.GetQueuedDamage()[0].receivingObject, bear);
    EXPECT_EQ(actions.GetQueuedDamage()[0].flags, 0u);
    EXPECT_EQ(actions.GetQueuedDamage()[1].receivingPlayer, board->Seat("ash"));
    EXPECT_EQ(actions.GetQueuedDamage()[1].flags, static_cast<uint32_t>(DAMAGE_UNPREVENTABLE));
    EXPECT_NE(RunScript("drake:DealDamageTo(2, 'bear')"), 0); // a target of the wrong kind
    EXPECT_EQ(actions.GetQueuedDamage().size(), 2u);

    Run("bear:PreventNextDamage(1, 0, drake) bear:PreventDamage(0, 1) bear:Protection()");
    ASSERT_EQ(bear->GetDamageShields().GetCount(), 3u);
    EXPECT_EQ(bear->GetDamageShields().GetShield(0).GetKind(), SHIELD_PREVENT_NEXT_DAMAGE);
    EXPECT_TRUE(bear->GetDamageShields().GetShield(1).ExcludesCombat());
    EXPECT_EQ(bear->GetDamageShields().GetShield(2).GetKind(), SHIELD_PROTECTION);
    bear->GetDamageShields().Clear();
    Run("bear:PreventNextDamage(1, 0, drake)");
    actions.ResolveDamageEvents(false);
    EXPECT_EQ(Number("bear:GetDamage()"), 1);
    EXPECT_EQ(Number("drake:GetLastDamageAmountDealt()"), 4);
    Run("bear:ClearDamage() bear:GiveRegeneration()");
    EXPECT_EQ(bear->GetDamage(), 0);
    EXPECT_EQ(bear->GetRegenerationShields(), 1);
}

} // namespace
