// The "__Object" state, counter and damage methods called from a card script on a headless board.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/Combat.h"
#include "rules/duel/ScriptedDuelFixture.h"
#include "rules/duel/Stack.h"
#include "rules/duel/StateBasedActions.h"

#include "engine/script/LuaStack.h"
#include "engine/system/Hash.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

// Each test starts from a fresh two-player duel with one creature on each side. Scripts reach the
// objects through Lua globals named after the board labels, and the C++ code finds the same
// objects through board->Get, so what one side changes can be checked from the other.
class ObjectScriptTest : public duel_test::ScriptBindingFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        // Set before Build, so the recorder is already in place when the duel is created.
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        board = std::make_unique<duel_test::BoardBuilder>(*duel);
        ASSERT_TRUE(board->Build(R"(
            battlefield ash   bear  types=creature power=2 toughness=2
            battlefield brine drake types=creature power=3 toughness=3
        )"));
        // Method tables are filled before any script runs. Besides calling methods on objects, the
        // tests hand players to them and get colours and card specs back.
        Fill<CObject>("__Object");
        Fill<CPlayer>("__Player");
        Fill<CColour>("__Colour");
        Fill<CCardSpec>("__CardSpec");
        Publish("bear", board->Get("bear"));
        Publish("drake", board->Get("drake"));
        Publish("ash", board->Seat("ash"));
        Publish("brine", board->Seat("brine"));
        const CCounterTypeRegistry& types = duel->GetCounterTypes();
        // The registry decides the ids of the counter types, so scripts get them as the globals
        // PLUS and MINUS instead of fixed numbers.
        lua_pushnumber(L, static_cast<int32_t>(types.PlusOnePlusOne()));
        lua_setglobal(L, "PLUS");
        lua_pushnumber(L, static_cast<int32_t>(types.MinusOneMinusOne()));
        lua_setglobal(L, "MINUS");
        // Forgets what was recorded while the board was set up, so that checks on fired events
        // speak of the test's own scripts.
        events.Clear();
    }
    void TearDown() override
    {
        // The board was built on a reference to the duel, so it goes first, then the duel, and the
        // base fixture last.
        board.reset();
        duel.reset();
        DuelFixture::TearDown();
    }
    // Reports the Lua error when a script fails. ASSERT_EQ returns from this helper and not from
    // the calling test, which carries on with its next line. Scripts that are meant to fail go
    // through RunScript instead.
    void Run(const std::string& code) { ASSERT_EQ(RunScript(code), 0) << lastError; }

    // Declared ahead of the duel, so it is destroyed after it; services.events points here for as
    // long as the duel lives.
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
    // The check below wants an empty list, so events left by the bear's tapping and untapping must
    // go first.
    events.Clear();
    Run("drake:EntersBattlefieldTapped()");
    EXPECT_TRUE(board->Get("drake")->IsTapped());
    EXPECT_TRUE(events.fired.empty()); // entering tapped fires nothing
    // The drake is still tapped from entering. Without the untap, IsTapped would hold even if
    // TapAndHold did nothing.
    Run("drake:Untap() drake:TapAndHold()");
    EXPECT_TRUE(board->Get("drake")->IsTapped());
    EXPECT_TRUE(board->Get("drake")->GetStatus(STATUS_HELD));
}

TEST_F(ObjectScriptTest, CountersFromAScript)
{
    CObject* bear = board->Get("bear");
    Run("bear:AddCounters(PLUS, 0)");
    EXPECT_FALSE(events.WasFired(EVENT_COUNTERS_CHANGED)); // adding none does nothing
    // Both kinds stay on the bear side by side, 3 of one and 9999 of the other, without cancelling
    // out. The 10000 asked for is cut to the ceiling of 9999.
    Run("bear:AddCounters(PLUS, 3) bear:AddCounters(MINUS, 10000)");
    EXPECT_EQ(bear->GetCounterCount(static_cast<int32_t>(duel->GetCounterTypes().MinusOneMinusOne())), 9999);
    EXPECT_EQ(Number("bear:CountCounters(PLUS)"), 3);
    EXPECT_EQ(Number("bear:GetBestOrWorstCounterType(true)"), Number("PLUS"));
    EXPECT_EQ(Number("bear:GetBestOrWorstCounterType(false)"), Number("MINUS"));
    // Taking 5 from 3 stops at zero instead of going negative. With both kinds used up no entry is
    // left behind, so the best type is nil and the counter list is empty.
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
    // Marks the undo log after the reveal, so the rollback at the end takes back the control and
    // parent changes but not the reveal.
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    Run("drake:GuidedReveal(3, 3)");
    EXPECT_TRUE(drake->GetRevealRequest().pending); // a move within the library is shown
    EXPECT_EQ(drake->GetRevealRequest().fromZone, 3);

    Run("drake:SetController(ash)");
    EXPECT_EQ(drake->GetController(), board->Seat("ash"));
    // A nil base controller is ignored: the bear stays with ash.
    Run("drake:SetController(nil) bear:SetBaseController(nil)");
    EXPECT_EQ(bear->GetBaseControllerPlayer(), board->Seat("ash"));
    // No other control change lies on the bear, so its new base controller shows directly in
    // GetController.
    Run("bear:SetBaseController(brine)");
    EXPECT_EQ(bear->GetController(), board->Seat("brine"));

    Run("drake:NailOnto(bear)");
    EXPECT_EQ(drake->GetParentObject(), bear);
    EXPECT_EQ(drake->GetParentKind(), CObject::PARENT_NAILED);
    EXPECT_EQ(Text("drake:GetParent() == bear"), "true");
    EXPECT_EQ(Text("drake:GetParentPlayer()"), "nil");
    // Nil is a valid argument here and frees the drake, the same outcome as RemoveFromParent
    // below. A player, by contrast, raises a script error.
    Run("drake:NailOnto(nil)");
    EXPECT_EQ(drake->GetParentObject(), nullptr);
    Run("drake:NailOnto(bear) drake:RemoveFromParent()");
    EXPECT_EQ(Text("drake:GetParent()"), "nil");
    EXPECT_NE(RunScript("drake:NailOnto(ash)"), 0); // a player is not an object

    // Rolls back through all the steps since the mark in one go. The bear returns from brine to
    // ash, and the drake, nailed and freed twice on the way, must end without a parent.
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_EQ(bear->GetBaseControllerPlayer(), board->Seat("ash"));
    EXPECT_EQ(drake->GetParentObject(), nullptr);
}

// Damage from a script takes two steps: the call puts an event in the queue of the state-based
// actions, and ResolveDamageEvents deals it later. Shields added in between therefore still count.
TEST_F(ObjectScriptTest, DamageAndShieldsFromAScript)
{
    CObject* bear = board->Get("bear");
    CObject* drake = board->Get("drake");
    CStateBasedActions& actions = duel->GetStateBasedActions();
    // Starts from 7 so that the 0 read below proves a reset and not merely an untouched field.
    drake->SetLastDamageAmountDealt(7);
    Run("drake:DealDamageTo(0, bear)");
    EXPECT_TRUE(actions.GetQueuedDamage().empty());
    EXPECT_EQ(Number("drake:GetLastDamageAmountDealt()"), 0); // reset even when nothing is queued
    // Three calls leave two events, because a nil target queues nothing and raises no error. The
    // events keep the order of the calls.
    Run("drake:DealDamageTo(2, bear) drake:DealUnpreventableDamageTo(3, ash) drake:DealDamageTo(4, nil)");
    ASSERT_EQ(actions.GetQueuedDamage().size(), 2u);
    EXPECT_EQ(actions.GetQueuedDamage()[0].receivingObject, bear);
    EXPECT_EQ(actions.GetQueuedDamage()[0].flags, 0u);
    EXPECT_EQ(actions.GetQueuedDamage()[1].receivingPlayer, board->Seat("ash"));
    EXPECT_EQ(actions.GetQueuedDamage()[1].flags, static_cast<uint32_t>(DAMAGE_UNPREVENTABLE));
    EXPECT_NE(RunScript("drake:DealDamageTo(2, 'bear')"), 0); // a target of the wrong kind
    EXPECT_EQ(actions.GetQueuedDamage().size(), 2u);

    // Shields are stored in the order they were given, which is what lets the checks below use the
    // indices 0 to 2.
    Run("bear:PreventNextDamage(1, 0, drake) bear:PreventDamage(0, 1) bear:Protection()");
    ASSERT_EQ(bear->GetDamageShields().GetCount(), 3u);
    EXPECT_EQ(bear->GetDamageShields().GetShield(0).GetKind(), SHIELD_PREVENT_NEXT_DAMAGE);
    EXPECT_TRUE(bear->GetDamageShields().GetShield(1).ExcludesCombat());
    EXPECT_EQ(bear->GetDamageShields().GetShield(2).GetKind(), SHIELD_PROTECTION);
    // The three shields would change the damage worked out below, so the bear starts again with a
    // single one that prevents 1.
    bear->GetDamageShields().Clear();
    Run("bear:PreventNextDamage(1, 0, drake)");
    // Resolves the two events queued earlier. The bear takes 2 - 1 prevented = 1 and ash takes the
    // unpreventable 3, so the drake's last damage amount is the sum over both targets, 1 + 3 = 4.
    actions.ResolveDamageEvents(false);
    EXPECT_EQ(Number("bear:GetDamage()"), 1);
    EXPECT_EQ(Number("drake:GetLastDamageAmountDealt()"), 4);
    Run("bear:ClearDamage() bear:GiveRegeneration()");
    EXPECT_EQ(bear->GetDamage(), 0);
    EXPECT_EQ(bear->GetRegenerationShields(), 1);
}

// The plain getters of a 2/2 on the battlefield that nothing has paid for, attacked or attached.
TEST_F(ObjectScriptTest, GettersReadTheObject)
{
    CObject* bear = board->Get("bear");
    const std::wstring& title = bear->GetSpec()->GetTitleKey();
    // The reference is the hash of the title key, ignoring case. It is cast to signed because a
    // hash with its top bit set must print as a negative number: 0xFFFFFFFF gives "-1", not
    // "4294967295".
    const int32_t ref = static_cast<int32_t>(qv_HashWideNoCase(std::wstring_view(title)));
    struct Case {
        // Results are compared as text, so numbers, booleans, names and nil all fit one table.
        const char* expression;
        std::string expected;
    };
    const Case cases[] = {
        {"bear:GetCurrentPower()", "2"},
        {"bear:GetCurrentToughness()", "2"},
        {"bear:GetZone()", std::to_string(ZONE_BATTLEFIELD)},
        {"bear:GetErstwhileErstwhileZone()", std::to_string(bear->GetErstwhileErstwhileZone())},
        {"bear:GetConvertedManaCost()", std::to_string(bear->GetCharacteristics().GetManaCost().GetConvertedTotal())},
        {"bear:GetCardName()", bear->GetSpec()->GetCardName()},
        {"bear:GetRef()", std::to_string(ref)},
        {"bear:GetSpec() ~= nil", "true"},
        {"bear:GetColour() ~= nil", "true"},
        {"bear:WasCast()", "true"}, // cast or not
        {"bear:IsToken()", "false"},
        {"bear:WasPaidForWithColour(0)", "false"},
        {"bear:WasPaidForWithColour(6)", "false"},
        {"bear:WasPaidForWithColour(-1)", "false"},
        {"bear:WasKicked()", "false"},
        {"bear:GetKickedCount()", "0"},
        {"bear:GetPaidX()", "0"},
        {"bear:IsAttacking()", "false"},
        {"bear:IsBlocking()", "false"},
        {"bear:IsBlocked()", "false"},
        {"bear:WasBlocked()", "false"},
        {"bear:GetBlockVictim()", "nil"},
        {"bear:GetPlayerAttacked()", "nil"},
        {"bear:GetStarwardenAttacked()", "nil"},
        {"bear:IsEnchanted()", "false"},
        {"bear:CountAttachedAuras()", "0"},
        {"bear:CountAttachedEquipment()", "0"},
        {"bear:CanBePlayed()", "false"}, // nobody to play it
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.expression), c.expected) << c.expression;
}

// The X of a spell: GetManaX reads what was chosen into the object's own chest, GetPaidX the
// payment record.
TEST_F(ObjectScriptTest, GetManaXReadsTheOwnChestAndGetPaidXThePaymentRecord)
{
    CObject* bear = board->Get("bear");
    PaymentRecord paid;
    paid.paidX = 4;
    bear->ResetPaymentRecord(paid);
    EXPECT_EQ(Number("bear:GetManaX()"), 0) << "no chest";
    EXPECT_EQ(Number("bear:GetPaidX()"), 4);
    bear->SetDataChest(CDataChestRef::Adopt(duel->GetLoggedChests().Acquire(CHEST_TAG_OBJECT)));
    EXPECT_EQ(Number("bear:GetManaX()"), 0) << "a chest without an X";
    // Differs from the 4 in the payment record, so a getter that read the wrong source would show
    // up.
    bear->GetDataChest()->SetInt(CHEST_KEY_PAID_X, 3);
    EXPECT_EQ(Number("bear:GetManaX()"), 3);
    // Overwrites the same key with a card pointer. The getter must notice the kind of the value
    // and give 0, not read the pointer as a number.
    bear->GetDataChest()->SetCardPtr(CHEST_KEY_PAID_X, board->Get("drake"));
    EXPECT_EQ(Number("bear:GetManaX()"), 0) << "an X compartment holding something else";
}

// A '.' call with a table where the object should be names the method and the class.
TEST_F(ObjectScriptTest, ADotCallNamesTheMethodAndClass)
{
    // In Lua, bear:GetZone() is short for bear.GetZone(bear). The dot call passes no object by
    // itself, so the empty table lands in its place.
    EXPECT_NE(RunScript("return bear.GetZone({})"), 0);
    // Searches for the sentence instead of comparing the whole text, since a Lua error can carry
    // more, such as the position in the chunk.
    EXPECT_NE(lastError.find("Attempt to call null object (did you type '.' instead of ':') method GetZone in class "
                             "__Object?"),
              std::string::npos)
        << lastError;
}

TEST_F(ObjectScriptTest, PowerShowsToughnessWhenToughnessDealsTheDamage)
{
    CObject* drake = board->Get("drake");
    drake->GetCharacteristics().SetToughness(5);
    // While this characteristic is set the power getter answers with the toughness, 5, although
    // the drake's power is 3.
    drake->GetCharacteristics().SetCharacteristic(59, true);
    EXPECT_EQ(Number("drake:GetCurrentPower()"), 5);
    // Cleared first, or the getter would go on showing the toughness of 5 and the unset power
    // would not be tested.
    drake->GetCharacteristics().SetCharacteristic(59, false);
    drake->GetCharacteristics().SetPower(-10000); // "*" unset
    EXPECT_EQ(Number("drake:GetCurrentPower()"), 0);
}

TEST_F(ObjectScriptTest, CostChangesFromAScript)
{
    // A reference to the bear's live characteristics, so the checks see each script's changes
    // without fetching it again.
    CCardCharacteristics& bear = board->Get("bear")->GetCharacteristics();
    Run("bear:IncreaseCost(0)");
    EXPECT_FALSE(bear.IsManaCostAdjusted());
    // Increases and reductions are kept apart and not netted: 2 stays in the one, and 1 + 3 = 4
    // gathers in the other.
    Run("bear:IncreaseCost(2) bear:IncreaseCost(-1) bear:DecreaseCost(3)");
    EXPECT_EQ(bear.GetCostIncrease().GetSlot(MANA_GENERIC), 2);
    EXPECT_EQ(bear.GetCostReduction().GetSlot(MANA_GENERIC), 4); // -1 reads as a decrease of 1
    // The first argument is the mana slot, the second the amount. A negative decrease counts as an
    // increase, so -3 in slot 1 becomes 3 more to pay.
    Run("bear:IncreaseColouredCost(4, 1) bear:DecreaseColouredCost(2, 2) bear:DecreaseColouredCost(1, -3)");
    EXPECT_EQ(bear.GetCostIncrease().GetSlot(4), 1);
    EXPECT_EQ(bear.GetCostReduction().GetSlot(2), 2);
    EXPECT_EQ(bear.GetCostIncrease().GetSlot(1), 3);
    EXPECT_FALSE(board->Get("bear")->HasPseudoFlash());
    // Script scores add up, and a negative one lowers the sum: 5 - 2 = 3.
    Run("bear:GrantPseudoFlash() bear:AddScore(5) bear:AddScore(-2)");
    EXPECT_TRUE(board->Get("bear")->HasPseudoFlash());
    EXPECT_EQ(board->Get("bear")->GetScriptScore(), 3);
}

TEST_F(ObjectScriptTest, AttachingAndAurasFromAScript)
{
    ASSERT_TRUE(board->Build("battlefield ash halo types=enchantment subtypes=2000"));
    // SetUp published just its own objects, so one built later needs its own global before a
    // script can name it.
    Publish("halo", board->Get("halo"));
    Run("halo:Enchant(bear)");
    EXPECT_EQ(Text("bear:IsEnchanted()"), "true");
    EXPECT_EQ(Number("bear:CountAttachedAuras()"), 1);
    EXPECT_EQ(Number("bear:CountAttachedEquipment()"), 0);
    Run("drake:Attach(bear)"); // a creature is no attachment: nothing happens
    EXPECT_EQ(board->Get("drake")->GetParentObject(), nullptr);
    EXPECT_EQ(Number("bear:CountAttachedAuras()"), 1);
    Run("halo:RemoveFromParent() halo:NailOnto(bear)");
    EXPECT_EQ(Text("bear:IsEnchanted()"), "true");     // any parent kind
    EXPECT_EQ(Number("bear:CountAttachedAuras()"), 0); // attached ones only
    Run("halo:RemoveFromParent()");
    EXPECT_EQ(Text("bear:IsEnchanted()"), "false");
    // Unlike NailOnto(nil), which frees the object, these calls leave an existing attachment
    // alone, so the halo stays on the bear.
    Run("halo:Enchant(bear) halo:Fortificate(nil) halo:AttachToPlayer(nil)"); // nil attaches to nothing
    EXPECT_EQ(board->Get("halo")->GetParentObject(), board->Get("bear"));
    EXPECT_EQ(Text("halo:CanAttachTo(bear) and not drake:CanAttachTo(bear)"), "true");
}

// A creature put onto the battlefield attacking, and one blocking it, read back in combat.
TEST_F(ObjectScriptTest, EnteringCombatFromAScript)
{
    ASSERT_TRUE(board->Build(R"(
        hand ash   raider card=CINDERFOOT_RAIDER types=creature power=1 toughness=1
        hand brine wall   card=BRINEWALL_ELEMENTAL types=creature power=0 toughness=4
    )"));
    Publish("raider", board->Get("raider"));
    Publish("wall", board->Get("wall"));
    Run("raider:PutOntoBattlefieldTappedAndAttacking(ash) wall:PutOntoBattlefieldBlocking(brine, nil)");
    // Entering the battlefield is a queued move. The queue is worked off here too, so that a move
    // wrongly queued by the incomplete calls would show in the zones below.
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(board->Get("raider")->GetZone(), ZONE_HAND); // both need their second argument
    EXPECT_EQ(board->Get("wall")->GetZone(), ZONE_HAND);
    Run("raider:PutOntoBattlefieldTappedAndAttacking(ash, brine)");
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(Text("raider:IsAttacking() and raider:IsTapped()"), "true");
    EXPECT_EQ(Text("raider:GetPlayerAttacked() == brine"), "true");
    EXPECT_EQ(Text("raider:GetStarwardenAttacked()"), "nil");
    EXPECT_EQ(Text("raider:IsBlocked()"), "false");
    // The raider is attacking by now, which gives the wall an attacker to block and to report as
    // its victim.
    Run("wall:PutOntoBattlefieldBlocking(brine, raider)");
    PerformQueuedZoneMoves(*duel);
    EXPECT_EQ(Text("wall:IsBlocking() and wall:GetBlockVictim() == raider"), "true");
    // Blocked as combat orders it; was-blocked once the block declaration marks it.
    CObject* raider = board->Get("raider");
    EXPECT_EQ(Text("raider:IsBlocked()"), raider->IsAttackingAndBlocked() ? "true" : "false");
    // No block declaration runs in this test, so the mark it would leave is set by hand.
    raider->MarkBlocked();
    EXPECT_EQ(Text("raider:WasBlocked()"), "true");
    EXPECT_EQ(Text("wall:WasBlocked()"), "false"); // only an attacker
    EXPECT_EQ(Number("raider:NumAttacksThisTurn()"), board->Get("raider")->GetAttackCount());
}

TEST_F(ObjectScriptTest, CounterSpellMovesTheSpellOffTheStack)
{
    ASSERT_TRUE(board->Build(R"(
        hand ash   bolt  types=instant
        hand brine charm types=instant
        hand brine ward  types=instant
    )"));
    for (const char* name : {"bolt", "charm", "ward"}) {
        CObject* spell = board->Get(name);
        // The move and the stack entry are separate steps. Both are made for each spell, as the
        // checks at the end look at zones and at the number of entries.
        spell->MoveToZone(ZONE_STACK, nullptr, 0, 0, false);
        ASSERT_TRUE(duel->GetStack().PushSpell(0, spell, CStack::POSITION_TOP));
        Publish(name, spell);
    }
    board->Get("ward")->GetCharacteristics().SetCharacteristic(49, true); // can't be countered
    // One call for each outcome: by default the spell goes to the graveyard, with the argument 5
    // it returns to the hand, the protected one stays, and a creature on the battlefield is left
    // alone.
    Run("bolt:CounterSpell() charm:CounterSpell(5) ward:CounterSpell() bear:CounterSpell()");
    EXPECT_EQ(board->Get("bolt")->GetZone(), ZONE_GRAVEYARD);
    EXPECT_EQ(board->Get("charm")->GetZone(), ZONE_HAND);
    EXPECT_EQ(board->Get("ward")->GetZone(), ZONE_STACK);
    EXPECT_EQ(board->Get("bear")->GetZone(), ZONE_BATTLEFIELD);
    // Three spells were pushed and two countered, so the ward's entry remains. A countered spell
    // must lose its entry as well as leave the zone.
    EXPECT_EQ(duel->GetStack().GetEntries().size(), 1u);
}

} // namespace
