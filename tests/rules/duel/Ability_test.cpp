// The ability model in a headless duel: the record built from the card file, every refusal of
// the availability check with and without reason collection, the restrictions, the activation
// veto, the computer opponent's window and the affordable-activation count.
#include "rules/duel/Ability.h"

#include "engine/script/Lua.h"
#include "rules/cards/CardSpec.h"
#include "rules/cards/DataLoader.h"
#include "rules/duel/DeckObjects.h"
#include "rules/duel/QueryPool.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/TargetQuery.h"
#include "rules/duel/TurnStructure.h"
#include "rules/duel/ZoneContainers.h"
#include "tests/rules/duel/AbilityFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <lua.hpp>

namespace {

using namespace VOR;

// One card, one ability per refusal it is made to show.
const char* const RELIC = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_RELIC"/><TITLE/><ORRERYID value="9100"/><TYPE metaname="Artifact"/>
  <ACTIVATED_ABILITY><COST type="TapSelf"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY sorcery_time="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY upkeep="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY combat="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY non_combat="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY during_your_turn="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY during_opponents_turn="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY per_turn_limit="2"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY any_player="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY active_zone="ZONE_GRAVEYARD"/>
  <ACTIVATED_ABILITY><COST type="Mana" mana_cost="{9}{R}"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><TARGET count="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY>return false</AVAILABILITY></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><AVAILABILITY>return 1</AVAILABILITY><AVAILABILITY>return true</AVAILABILITY></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Life" amount="25"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><COST type="Mana" mana_cost="{1}"/></ACTIVATED_ABILITY>
  <MANA_ABILITY><COST type="TapSelf"/><PRODUCES amount="{G}"/></MANA_ABILITY>
  <UTILITY_ABILITY qualifier="FLASHBACK"/>
  <ACTIVATED_ABILITY><TARGET count="1" up_to="1"/><TARGET compartment="1" count="0"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY resource_id="4"><COST type="TapSelf"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY forced_skip="1"><TARGET_DEFINITION id="0">return</TARGET_DEFINITION><TARGET definition="0" count="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><TARGET_DEFINITION id="0">return</TARGET_DEFINITION><TARGET definition="0" count="1"/></ACTIVATED_ABILITY>
</Card_V2>
)";

// The values are positions in RELIC, counted from 0 in document order whatever the element's kind,
// so MANA (16) and FLASHBACK (17) count along with the activated ones. They serve both as
// FindByIndex arguments and as indexes into the card's declarations. An ability inserted in the
// middle of the card shifts the later ones: add new ones at the end, and raise the count of 22 in
// the first test.
enum RelicAbility : int32_t {
    PLAIN = 0,
    SORCERY = 1,
    UPKEEP = 2,
    COMBAT = 3,
    NON_COMBAT = 4,
    YOUR_TURN = 5,
    OPPONENTS_TURN = 6,
    LIMITED = 7,
    ANY_PLAYER = 8,
    GRAVEYARD = 9,
    EXPENSIVE = 10,
    UNTARGETABLE = 11,
    SCRIPT_NO = 12,
    SCRIPT_YES = 13,
    LIFE = 14,
    ONE_MANA = 15,
    MANA = 16,
    FLASHBACK = 17,
    NEEDLESS_TARGETS = 18,
    GRANTABLE = 19,
    SKIPPABLE_TARGET = 20,
    ONE_TARGET = 21,
};

// The name given here also becomes the name of the temporary file and the key the loaded card is
// looked up by, so it has to agree with the FILENAME in the card text.
class AbilityTest : public duel_test::AbilityFixture {
protected:
    AbilityTest() : AbilityFixture(RELIC, "TEST_RELIC") {}
};

TEST_F(AbilityTest, TheRecordFollowsTheCardFile)
{
    const CObjectAbilities& set = relic->GetAbilitySet();
    // One entry for each ability element of RELIC: mana and utility abilities sit in the same set
    // as activated ones.
    ASSERT_EQ(set.GetOwn().size(), 22u);
    const CAbility& plain = Ability(PLAIN);
    EXPECT_EQ(&plain.GetObject(), relic);
    EXPECT_TRUE(plain.IsActivatedOrUtility());
    EXPECT_EQ(plain.GetActiveZone(), ZONE_BATTLEFIELD);
    // The card's ORRERYID is shifted up by seven bits, which leaves the low bits to tell abilities
    // of one card apart. For PLAIN this is 9100 * 128 + 0 = 1164800.
    EXPECT_EQ(plain.GetIdentifier(), (9100 << 7) | 0);
    EXPECT_TRUE(plain.GetCosts().HasTapCost());
    EXPECT_EQ(Ability(LIMITED).GetPerTurnLimit(), 2);
    // Each AVAILABILITY element with a script body gives a script of its own; they are not merged
    // into one.
    EXPECT_EQ(Ability(SCRIPT_YES).GetAvailabilityScripts().size(), 2u);
    EXPECT_TRUE(Ability(SCRIPT_YES).GetAvailabilityScripts()[0].HasScript());
    EXPECT_EQ(Ability(MANA).GetKind(), ABILITY_MANA);
    EXPECT_EQ(Ability(FLASHBACK).GetActiveZone(), 15); // a utility ability keeps the default zone
    // The object finds its abilities by their declarations, and a granted one on the first ask.
    const ICardAbility* declared = spec->GetAbility(LIMITED);
    // The comparison is of addresses: the lookup has to answer the very ability the set holds, not
    // an equal one.
    EXPECT_EQ(relic->FindAbility(declared), &Ability(LIMITED));
    CObject* other = Make(*brine, ZONE_BATTLEFIELD);
    // Two objects of one card share the declaration but each has its own ability for it, bound to
    // its own object.
    EXPECT_NE(other->FindAbility(declared), relic->FindAbility(declared));
    EXPECT_EQ(other->GetAbilitySet().GetGrantedCount(), 0u);
    EXPECT_EQ(relic->FindAbility(nullptr), nullptr);
}

// Every refusal code, in both forms: the plain check's code, and the reason-collecting check's
// code with the bit it leaves in the player's mask.
TEST_F(AbilityTest, EveryRefusalWithAndWithoutReasons)
{
    // A row gives the board change, who asks, and the code expected from each form of the check.
    // The two codes are kept apart because they can differ: Ash asking for GRAVEYARD on the
    // battlefield gets 1 from the plain form and 0 from the collecting one.
    struct Case {
        const char* what;
        int32_t ability;
        // Runs on a freshly built duel; null leaves the starting board, Ash's first main phase, as
        // it is.
        std::function<void(AbilityTest&)> setUp;
        bool byOpponent;
        int32_t plain;
        int32_t collected;
        // Word 1 holds the reasons of the ability itself; word 0 holds those of the duel's state
        // and timing, such as an open query or a step without an action window.
        int32_t word; // where the collected reason lands (-1: no bit of the ability's own)
        // Tested for presence, not equality, since the collecting form may leave other bits beside
        // it.
        uint32_t bit;
    };
    // Code 13 is the answer when nothing refuses. Rows that set two obstacles, or that lift one,
    // pin the order and limits of the tests: EXPENSIVE with the characteristic set answers 10 and
    // not the 3 of its unpayable cost.
    const Case cases[] = {
        {"available", PLAIN, nullptr, false, 13, 13, -1, 0},
        {"an opponent may not use it", PLAIN, nullptr, true, 0, 0, 1, AVAILABILITY_REASON_PLAYER_OR_ZONE},
        {"any player may", ANY_PLAYER, nullptr, true, 13, 13, -1, 0},
        {"wrong zone", GRAVEYARD, nullptr, false, 1, 0, 1, AVAILABILITY_REASON_PLAYER_OR_ZONE},
        {"tapped: the tap cost cannot be paid", PLAIN, [](AbilityTest& t) { t.relic->SetTapped(true); }, false, 3, 3,
         1, AVAILABILITY_REASON_COSTS},
        {"mana it cannot make", EXPENSIVE, nullptr, false, 3, 3, 1, AVAILABILITY_REASON_COSTS},
        {"more life than it has", LIFE, nullptr, false, 3, 3, 1, AVAILABILITY_REASON_COSTS},
        {"cannot use abilities",
         PLAIN, [](AbilityTest& t) { t.relic->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_CANT_USE_ABILITIES, true); },
         false, 10, 10, 1, AVAILABILITY_REASON_CANT_USE},
        {"the characteristic comes before the costs",
         EXPENSIVE, [](AbilityTest& t) { t.relic->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_CANT_USE_ABILITIES, true); },
         false, 10, 10, 1, AVAILABILITY_REASON_CANT_USE},
        {"the player may use no abilities",
         PLAIN, [](AbilityTest& t) { t.ash->GetCharacteristics().SetBool(PLAYER_NO_ABILITIES, true); }, false, 10, 10, 1,
         AVAILABILITY_REASON_CANT_USE},
        {"no abilities of artifacts",
         PLAIN, [](AbilityTest& t) { t.ash->GetCharacteristics().SetBool(PLAYER_NO_PERMANENT_ABILITIES, true); }, false, 10,
         10, 1, AVAILABILITY_REASON_CANT_USE},
        {"only artifacts, creatures and enchantments are barred",
         PLAIN,
         [](AbilityTest& t) {
             // The bar stays in force and the relic's type changes instead. Clear has to come
             // before AddType, or the relic would be an artifact as well as a land and still be
             // refused with 10.
             t.ash->GetCharacteristics().SetBool(PLAYER_NO_PERMANENT_ABILITIES, true);
             CCardType* types = t.relic->GetCharacteristics().GetWritableCardType();
             types->Clear();
             types->AddType(CARD_TYPE_LAND);
         },
         false, 13, 13, -1, 0},
        {"no action window in the untap step", PLAIN, [](AbilityTest& t) { t.duel->GetTurnStructure().EnterStep(STEP_UNTAP); },
         false, 5, 5, 0, ACTION_NO_WINDOW_STEP},
        {"sorcery time on the opponent's turn", SORCERY, [](AbilityTest& t) { t.Opponents(); }, false, 5, 5, 0,
         AVAILABILITY_REASON_SORCERY},
        {"sorcery time outside a main phase",
         SORCERY, [](AbilityTest& t) { t.duel->GetTurnStructure().EnterStep(STEP_END_OF_TURN); }, false, 5, 5, 0, 0x4},
        {"sorcery time", SORCERY, nullptr, false, 13, 13, -1, 0},
        {"upkeep only", UPKEEP, nullptr, false, 5, 5, 1, AVAILABILITY_REASON_UPKEEP},
        {"combat only", COMBAT, nullptr, false, 5, 5, 1, AVAILABILITY_REASON_COMBAT},
        {"not in combat", NON_COMBAT, [](AbilityTest& t) { t.duel->GetTurnStructure().EnterStep(STEP_BEGIN_COMBAT); }, false, 5,
         5, 1, AVAILABILITY_REASON_NON_COMBAT},
        {"combat, in combat", COMBAT, [](AbilityTest& t) { t.duel->GetTurnStructure().EnterStep(STEP_BEGIN_COMBAT); }, false, 13,
         13, -1, 0},
        {"during your turn", YOUR_TURN, [](AbilityTest& t) { t.Opponents(); }, false, 5, 5, 1, AVAILABILITY_REASON_YOUR_TURN},
        {"during the opponent's turn", OPPONENTS_TURN, nullptr, false, 5, 5, 1, AVAILABILITY_REASON_OPPONENTS_TURN},
        {"the opponent's turn, then", OPPONENTS_TURN, [](AbilityTest& t) { t.Opponents(); }, false, 13, 13, -1, 0},
        {"the per-turn limit",
         LIMITED,
         [](AbilityTest& t) {
             // Noting an activation counts a use without paying or resolving anything. Two notes
             // reach the limit of 2 and give 7; the next row makes one note and is still
             // available.
             t.relic->NoteActivation(t.Ability(LIMITED).GetIdentifier());
             t.relic->NoteActivation(t.Ability(LIMITED).GetIdentifier());
         },
         false, 7, 7, 1, AVAILABILITY_REASON_PER_TURN_LIMIT},
        {"below the limit", LIMITED, [](AbilityTest& t) { t.relic->NoteActivation(t.Ability(LIMITED).GetIdentifier()); }, false,
         13, 13, -1, 0},
        {"a target record with nothing to choose from", UNTARGETABLE, nullptr, false, 6, 6, 1, AVAILABILITY_REASON_TARGETS},
        {"up-to and empty target records need nothing", NEEDLESS_TARGETS, nullptr, false, 13, 13, -1, 0},
        {"an availability script says no", SCRIPT_NO, nullptr, false, 9, 9, 1, AVAILABILITY_REASON_RESTRICTED},
        {"availability scripts say yes", SCRIPT_YES, nullptr, false, 13, 13, -1, 0},
        {"a listener vetoes the activation", PLAIN, [](AbilityTest& t) { t.events.overrideKind = EVENT_CONSIDERED_FOR_ACTIVATION; },
         false, 9, 9, 1, AVAILABILITY_REASON_RESTRICTED},
        {"an open query", PLAIN, [](AbilityTest& t) { t.OpenQuery(); }, false, 11, 11, 0, CDuel::BUSY_QUERY},
        {"a presentation pause holds the duel", PLAIN, [](AbilityTest& t) { t.duel->StartPresentationPause(CDuel::PAUSE_PLAIN); },
         false, 11, 11, 0, CDuel::BUSY_PAUSE},
        {"the in-game menu", PLAIN, [](AbilityTest& t) { t.presentation.menuOpen = true; }, false, 8, 8, 0,
         AVAILABILITY_REASON_PRESENTATION},
    };
    // Rows change the relic, the players, the events or the menu, so none may see what an earlier
    // one left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already set the fixture up once, so the row starts by taking that
        // down. The last row's SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
        // Has to follow SetUp, which replaces the duel and with it ash, brine and relic, and
        // resets the events and the menu flag.
        if (c.setUp) c.setUp(*this);
        CPlayer* player = c.byOpponent ? brine : ash;
        // Fetched anew in each round, because the relic of the round before is gone with its duel.
        const CAbility& ability = Ability(c.ability);
        EXPECT_EQ(ability.CheckAvailability(nullptr, player, false), c.plain);
        // A stale bit in each word shows whether the collecting form starts from a clean mask. It
        // has to be planted after the plain call and right before the collecting one.
        player->GetWritableReasonMask() = {0x1, 0x1, 0x1, 0x1};
        EXPECT_EQ(ability.CheckAvailability(nullptr, player, true), c.collected);
        const std::array<uint32_t, 4>& mask = player->GetReasonMask();
        // The menu refuses before the mask is cleared, so the planted bits survive in this case
        // and in no other row.
        if (c.collected == 8) {
            // The presentation's refusal keeps what was there and adds its own bit.
            EXPECT_EQ(mask[0], 0x1u | AVAILABILITY_REASON_PRESENTATION);
            EXPECT_EQ(mask[1], 0x1u);
        } else if (c.word >= 0) {
            // The cast matters for the index alone: word is signed so that -1 can mean no bit, and
            // that value has been ruled out by the branch.
            EXPECT_NE(mask[size_t(c.word)] & c.bit, 0u) << std::hex << mask[0] << " " << mask[1];
        } else {
            // An available ability leaves word 1 empty, which also proves that the planted 0x1 was
            // cleared. Word 0 is not checked here.
            EXPECT_EQ(mask[1], 0u) << std::hex << mask[1];
        }
        // No reason lands in words 2 and 3, so they show the clearing by itself: 0 after a normal
        // check, the planted 0x1 when the menu answered.
        EXPECT_EQ(mask[2], c.collected == 8 ? 0x1u : 0u);
        EXPECT_EQ(mask[3], c.collected == 8 ? 0x1u : 0u);
        // A busy duel is reported twice: word 0 says what holds it, a query or a pause, and word 1
        // carries the general busy bit.
        if (c.collected == 11) {
            EXPECT_NE(mask[1] & AVAILABILITY_REASON_BUSY, 0u);
        }
    }
}

TEST_F(AbilityTest, TheReasonFormRunsEveryTestAndAnswersTheFirst)
{
    // An opponent, outside the active zone, with the characteristic set: 0 first, yet every bit.
    CObject* buried = Make(*ash, ZONE_GRAVEYARD);
    // Brine now fails on several grounds at once: not the controller, not the battlefield, no use
    // of abilities, and a cost of ten mana.
    buried->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_CANT_USE_ABILITIES, true);
    // No object is named with the kind, so the veto applies to the buried card too.
    events.overrideKind = EVENT_CONSIDERED_FOR_ACTIVATION;
    // The answer is the code of the first failing test, while the mask gathers the later ones.
    EXPECT_EQ(Ability(EXPENSIVE, buried).CheckAvailability(nullptr, brine, true), 0);
    const uint32_t word1 = brine->GetReasonMask()[1];
    // Masking with the four bits keeps the check open to further reasons, so another bit in word 1
    // does not break it.
    EXPECT_EQ(word1 & (AVAILABILITY_REASON_PLAYER_OR_ZONE | AVAILABILITY_REASON_CANT_USE | AVAILABILITY_REASON_COSTS |
                       AVAILABILITY_REASON_RESTRICTED),
              AVAILABILITY_REASON_PLAYER_OR_ZONE | AVAILABILITY_REASON_CANT_USE | AVAILABILITY_REASON_COSTS |
                  AVAILABILITY_REASON_RESTRICTED);
    // The plain form stops at the first test that fails.
    EXPECT_EQ(Ability(EXPENSIVE, buried).CheckAvailability(nullptr, brine, false), 0);
    // Ash passes the player test, so the plain form gets as far as the zone and answers 1.
    EXPECT_EQ(Ability(EXPENSIVE, buried).CheckAvailability(nullptr, ash, false), 1);
    // Three checks were made and one event was recorded: both plain calls returned before asking
    // the listeners.
    EXPECT_EQ(events.Count(events.considered, EVENT_CONSIDERED_FOR_ACTIVATION), 1); // only the reason form got there
}

TEST_F(AbilityTest, AManaAmountBeingPaidSkipsTimingTargetsAndBusyTests)
{
    // An amount that is owed marks the check as made while a payment is going on, when a mana
    // ability has to work outside the usual windows.
    CManaCost owed(L"{G}");
    // Query and untap step together give two obstacles. Without an amount the answer is 5 and not
    // 11, so the timing test comes ahead of the busy test.
    OpenQuery();
    duel->GetTurnStructure().EnterStep(STEP_UNTAP);
    EXPECT_EQ(Ability(MANA).CheckAvailability(nullptr, ash, false), 5);
    EXPECT_EQ(Ability(MANA).CheckAvailability(&owed, ash, false), 13);
    // With nothing to target this ability would answer 6; the owed amount skips that test as well.
    EXPECT_EQ(Ability(UNTARGETABLE).CheckAvailability(&owed, ash, false), 13);
    // An empty amount counts as none.
    CManaCost nothing;
    EXPECT_EQ(Ability(MANA).CheckAvailability(&nothing, ash, false), 5);
    // The turn settings still hold.
    EXPECT_EQ(Ability(OPPONENTS_TURN).CheckAvailability(&owed, ash, false), 5);
    // Without a player the check answers 0, the same code as for a player who may not use the
    // ability, even with an amount owed.
    EXPECT_EQ(Ability(MANA).CheckAvailability(&owed, nullptr, false), 0);
}

TEST_F(AbilityTest, UtilityAbilitiesThatCastTheirCardAnswerWithItsPlayability)
{
    // Flashback casts the card from a graveyard: elsewhere the card is in the wrong zone.
    EXPECT_EQ(Ability(FLASHBACK).CheckAvailability(nullptr, ash, false), 1);
    // A second copy is needed because the relic on the battlefield has to stay there as the
    // wrong-zone case.
    CObject* buried = Make(*ash, ZONE_GRAVEYARD);
    EXPECT_EQ(Ability(FLASHBACK, buried).CheckAvailability(nullptr, ash, false), 13);
    EXPECT_EQ(Ability(FLASHBACK, buried).CheckAvailability(nullptr, ash, false),
              buried->CheckPlayable(ash, nullptr, false, false, false, &Ability(FLASHBACK, buried), false));
    // Never the availability's own codes: the card's controller alone may cast it, timing is
    // the card's (an artifact waits for its controller's main phase).
    EXPECT_EQ(Ability(FLASHBACK, buried).CheckAvailability(nullptr, brine, true), 0);
    // The reason lies in word 0, whereas an ability's own refusal of a player goes to word 1: the
    // mask too was filled by the card's playability check.
    EXPECT_NE(brine->GetReasonMask()[0] & 0x800u, 0u);
    duel->GetTurnStructure().EnterStep(STEP_END_OF_TURN);
    EXPECT_EQ(Ability(FLASHBACK, buried).CheckAvailability(nullptr, ash, false), 5);
}

TEST_F(AbilityTest, RestrictionsAndTheVeto)
{
    // Ash has the turn in the first main phase, so UPKEEP and OPPONENTS_TURN fail by their turn
    // settings and SCRIPT_NO by its script.
    EXPECT_TRUE(Ability(PLAIN).CheckRestrictions(ash));
    EXPECT_FALSE(Ability(SCRIPT_NO).CheckRestrictions(ash));
    EXPECT_TRUE(Ability(SCRIPT_YES).CheckRestrictions(ash));
    EXPECT_FALSE(Ability(UPKEEP).CheckRestrictions(ash));
    EXPECT_FALSE(Ability(OPPONENTS_TURN).CheckRestrictions(ash));
    // Entering the step is enough to turn the answer for UPKEEP; the ability holds no state that
    // would need refreshing.
    duel->GetTurnStructure().EnterStep(STEP_UPKEEP);
    EXPECT_TRUE(Ability(UPKEEP).CheckRestrictions(ash));
    EXPECT_TRUE(Ability(PLAIN).PassesActivationVeto(ash));
    events.overrideKind = EVENT_CONSIDERED_FOR_ACTIVATION;
    // With an object named, the veto holds for that object alone. The second relic has the same
    // card and the same ability, and still passes below.
    events.overrideObject = relic;
    EXPECT_FALSE(Ability(PLAIN).PassesActivationVeto(ash));
    CObject* other = Make(*ash, ZONE_BATTLEFIELD);
    EXPECT_TRUE(Ability(PLAIN, other).PassesActivationVeto(ash));
}

TEST_F(AbilityTest, AffordableActivationsCountTheControllersMana)
{
    // Each untapped relic can make one {G} through its mana ability, which pays the {1} once. The
    // count therefore equals the number of untapped relics Ash controls: 1, then 3, then 2.
    EXPECT_EQ(Ability(ONE_MANA).CountAffordableActivations(), 1); // the relic's own mana ability
    Make(*ash, ZONE_BATTLEFIELD);
    Make(*ash, ZONE_BATTLEFIELD);
    EXPECT_EQ(Ability(ONE_MANA).CountAffordableActivations(), 3);
    // The relic stays tapped to the end of the test. PLAIN costs nothing but tapping that same
    // relic and still reaches the maximum below, so the count weighs mana and ignores the tap
    // cost.
    relic->SetTapped(true);
    EXPECT_EQ(Ability(ONE_MANA).CountAffordableActivations(), 2);
    // The two mana left fall short of {9}{R}, and neither is red.
    EXPECT_EQ(Ability(EXPENSIVE).CountAffordableActivations(), 0);
    // A cost of nothing is affordable without end; the count stops at 50.
    EXPECT_EQ(Ability(PLAIN).CountAffordableActivations(), CAbility::MAX_AFFORDABLE_ACTIVATIONS);
}

TEST_F(AbilityTest, TheComputerWindowOfItsCopies)
{
    const CAbility& plain = Ability(PLAIN);
    // Both teams have a local human: the ability's store decides, and an empty one allows all
    // but the combat damage step with nothing on the stack.
    EXPECT_TRUE(plain.CheckComputerWindow(ash));
    EXPECT_TRUE(plain.CheckComputerWindow(brine));
    duel->GetTurnStructure().EnterStep(STEP_COMBAT_DAMAGE);
    EXPECT_FALSE(plain.CheckComputerWindow(ash));
    // Leaves the step that is refused even without any store entry, so the answers below come from
    // the entries. It is still Ash's turn.
    duel->GetTurnStructure().EnterStep(STEP_END_OF_TURN);
    // A store's windows: the step and whose turn it is.
    CAIAvailabilityStore store;
    AIAvailabilityEntry window;
    // A type 0 entry opens a window by step and turn. On Ash's turn the value 2 refuses Ash and
    // admits Brine, so it is the opponent's turn that this window asks for.
    window.type = 0;
    window.windowStep = STEP_END_OF_TURN;
    window.windowTurn = 2;
    store.Add(window);
    EXPECT_FALSE(CAbility::CheckAIAvailability(*relic, ash, store));
    EXPECT_TRUE(CAbility::CheckAIAvailability(*relic, brine, store));
    AIAvailabilityEntry restriction;
    // A type 2 entry narrows what the window allows. With restrictionType 1 the object must lack
    // the characteristic: Brine is admitted until the relic gains flying, then refused though the
    // window still fits.
    restriction.type = 2;
    restriction.restrictionType = 1;
    restriction.restrictionCharacteristic = CHARACTERISTIC_FLYING;
    store.Add(restriction);
    EXPECT_TRUE(CAbility::CheckAIAvailability(*relic, brine, store));
    relic->GetCharacteristics().SetCharacteristic(CHARACTERISTIC_FLYING, true);
    EXPECT_FALSE(CAbility::CheckAIAvailability(*relic, brine, store));
    // A store of its own keeps the window and the first restriction out of this check. The relic
    // has flying by now, but checkParent turns the test to a parent, which it does not have.
    CAIAvailabilityStore parentOnly;
    restriction.checkParent = true;
    restriction.restrictionType = 2;
    parentOnly.Add(restriction);
    EXPECT_FALSE(CAbility::CheckAIAvailability(*relic, brine, parentOnly)); // no parent to test
}

// A Lua C function receives nothing but the Lua state, so the object reaches it through this
// global. It owns nothing and dangles once the test's duel is gone; set it before each run of the
// script.
CObject* g_granted = nullptr;

int GrantFromScript(lua_State*)
{
    // The number is the resource_id of GRANTABLE on the test card. The call names no source or
    // player, so it depends on an ability's script running at that moment.
    g_granted->GetCharacteristics().GrantAbility(4);
    return 0;
}

// A card script that grants an ability: the object asks the duel's script context which ability
// runs, finds the grantable one on that ability's card, and its ability set makes the granted
// ability when it is first asked for.
TEST_F(AbilityTest, AScriptGrantsAnAbilityThroughTheScriptContext)
{
    CObject* other = Make(*ash, ZONE_BATTLEFIELD);
    const ICardAbility* grantable = spec->GetCharacteristics().FindGrantable(4);
    ASSERT_NE(grantable, nullptr);
    // The relic's card declares this ability, yet the characteristics do not count it as granted;
    // being in the object's own set is a separate matter.
    EXPECT_FALSE(other->GetCharacteristics().HasAbility(grantable));
    const ICardAbility* ability = nullptr;
    ICharacteristicsOwner* source = nullptr;
    ICharacteristicsPlayer* controller = nullptr;
    EXPECT_FALSE(other->GetScriptContext(ability, source, controller)); // nothing runs
    ASSERT_NE(duel->GetScriptState(), nullptr);
    // Registers a global function under the name the chunk calls, so the two strings have to
    // match.
    lua_register(duel->GetScriptState()->Thread(), "grant_test", GrantFromScript);
    g_granted = other;
    QV::CLuaScriptSource chunk(std::wstring(L"grant_test()"), "grant test");
    // PLAIN serves as the running ability, relic as its source and ash as its controller. This is
    // the context the grant reads, and why Ash is found as the granting player below.
    duel->RunScriptAction(nullptr, spec->GetAbility(PLAIN), &chunk, relic, ash);
    EXPECT_TRUE(other->GetCharacteristics().HasAbility(grantable));
    EXPECT_EQ(other->GetCharacteristics().GetGrantingPlayer(grantable), ash);
    CAbility* granted = other->FindAbility(grantable);
    ASSERT_NE(granted, nullptr);
    EXPECT_EQ(other->GetAbilitySet().GetGrantedCount(), 0u); // its own card has the same ability
    EXPECT_EQ(&granted->GetObject(), other);
    EXPECT_EQ(granted->CheckAvailability(nullptr, ash, false), 13);
}

// Looking an ability up makes nothing; obtaining one makes the granted ability of another card's
// declaration once, and then a lookup finds it.
TEST_F(AbilityTest, LookupsMakeNoAbilityAndObtainingMakesItOnce)
{
    // An ability of a different card is needed: one declared by the relic's own card would be
    // found in its own set and never be made as granted.
    CardSpecPtr stag = CDataLoader::Instance()->GetCardByName(L"THORNVEIL_STAG", CARD_LOAD_FULL);
    ASSERT_NE(stag, nullptr);
    // Stops the test here if the card has no abilities, since front() on an empty list is
    // undefined.
    ASSERT_FALSE(stag->GetAbilities().empty());
    const ICardAbility* foreign = stag->GetAbilities().front().get();
    CObjectAbilities& set = relic->GetAbilitySet();

    // Records the grant in the characteristics alone. The ability object comes later, when
    // ObtainAbility is called.
    relic->GetCharacteristics().AddAbility(foreign, false, nullptr, ash);
    EXPECT_EQ(relic->FindAbility(foreign), nullptr) << "a lookup makes none";
    // The const form is checked too, as it must not create anything either.
    EXPECT_EQ(std::as_const(set).Find(foreign), nullptr);
    EXPECT_EQ(set.GetGrantedCount(), 0u);
    CAbility* granted = relic->ObtainAbility(foreign);
    ASSERT_NE(granted, nullptr);
    EXPECT_TRUE(granted->IsGranted());
    EXPECT_EQ(&granted->GetObject(), relic);
    EXPECT_EQ(relic->FindAbility(foreign), granted);
    // The same address and an unchanged count of 1 show that a second call reuses the first
    // ability.
    EXPECT_EQ(relic->ObtainAbility(foreign), granted) << "made once";
    EXPECT_EQ(set.GetGrantedCount(), 1u);
    EXPECT_EQ(relic->ObtainAbility(spec->GetAbility(PLAIN)), &Ability(PLAIN)) << "its own are there from the start";
    EXPECT_EQ(relic->ObtainAbility(nullptr), nullptr);
}

// In a computer-opponent copy the timing filter and the activation count prune what the search
// looks at; the reason form does not consult them.
TEST_F(AbilityTest, ComputerCopiesPrune)
{
    // Declared before the copy and so destroyed after it: the duel holds an address that stays
    // valid for its whole life.
    int context = 0;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &context);
    ASSERT_NE(copy, nullptr) << error;
    copy->StartGame(false, true, 1);
    CPlayer* copyAsh = copy->GetPlayers()[0];
    // Which player starts is not fixed, so the active one is picked here, as StartDuel does for
    // the main duel.
    if (!copy->GetTurnStructure().IsOnActiveTeam(copyAsh)) copyAsh = copy->GetPlayers()[1];
    // Make takes the duel from the player it is given, so the object lands in the copy and not in
    // the fixture's duel.
    CObject* copied = Make(*copyAsh, ZONE_BATTLEFIELD);
    copy->GetTurnStructure().EnterStep(STEP_MAIN_1);
    EXPECT_EQ(Ability(PLAIN, copied).CheckAvailability(nullptr, copyAsh, false), 13);
    // Code 12 is the answer for a pruned ability. The stack is empty in this step, the same
    // situation that CheckComputerWindow refuses.
    copy->GetTurnStructure().EnterStep(STEP_COMBAT_DAMAGE);
    EXPECT_EQ(Ability(PLAIN, copied).CheckAvailability(nullptr, copyAsh, false), 12);
    copy->GetTurnStructure().EnterStep(STEP_MAIN_1);
    // Six uses go well past the limit of 2. The plain form prunes with 12 before it reaches the
    // limit, while the reason form skips the pruning and names the limit with 7.
    for (int i = 0; i < 6; ++i) copied->NoteActivation(Ability(LIMITED, copied).GetIdentifier());
    EXPECT_EQ(Ability(LIMITED, copied).CheckAvailability(nullptr, copyAsh, false), 12);
    EXPECT_EQ(Ability(LIMITED, copied).CheckAvailability(nullptr, copyAsh, true), 7);
    // Without a per-turn limit any number of activations is looked at.
    for (int i = 0; i < 6; ++i) copied->NoteActivation(Ability(PLAIN, copied).GetIdentifier());
    // Uses are counted by identifier, so LIMITED's six do not weigh on PLAIN, and PLAIN's own six
    // do not prune it.
    EXPECT_EQ(Ability(PLAIN, copied).CheckAvailability(nullptr, copyAsh, false), 13);
}

} // namespace

namespace {

using namespace VOR;

// Each ability reads last known information in one way; the flags say what its effect keeps.
const char* const KEEPSAKE = R"(<?xml version="1.0" encoding="utf-8"?>
<Card_V2>
  <FILENAME text="TEST_KEEPSAKE"/><TITLE/><ORRERYID value="9101"/><TYPE metaname="Artifact"/>
  <STATIC_ABILITY><CONTINUOUS_ACTION layer="6">local o = EffectSourceLKI()</CONTINUOUS_ACTION></STATIC_ABILITY>
  <ACTIVATED_ABILITY><RESOLUTION_TIME_ACTION>local o = EffectSourceLKI()</RESOLUTION_TIME_ACTION></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><TARGET count="1"/></ACTIVATED_ABILITY>
  <ACTIVATED_ABILITY><RESOLUTION_TIME_ACTION>local o = TriggerObjectLKI()</RESOLUTION_TIME_ACTION></ACTIVATED_ABILITY>
  <TRIGGERED_ABILITY><TRIGGER value="ZONECHANGE_END"/><RESOLUTION_TIME_ACTION>local o = TriggerObjectLKI()</RESOLUTION_TIME_ACTION></TRIGGERED_ABILITY>
  <TRIGGERED_ABILITY><TRIGGER value="ZONECHANGE_END"/><RESOLUTION_TIME_ACTION>local o = triggerobjectlki()</RESOLUTION_TIME_ACTION></TRIGGERED_ABILITY>
  <TRIGGERED_ABILITY><TRIGGER value="ZONECHANGE_END">return SecondaryObjectLKI() ~= nil</TRIGGER></TRIGGERED_ABILITY>
  <TRIGGERED_ABILITY><TRIGGER value="ZONECHANGE_END"/><INTERVENING_IF>return SecondaryObjectLKI() ~= nil</INTERVENING_IF><FILTER>local e = EffectSourceLKI()</FILTER></TRIGGERED_ABILITY>
</Card_V2>
)";

// Runs the same fixture on the second card. RelicAbility does not apply here; abilities are
// addressed by plain position.
class AbilityLKITest : public duel_test::AbilityFixture {
protected:
    AbilityLKITest() : AbilityFixture(KEEPSAKE, "TEST_KEEPSAKE") {}
};

TEST_F(AbilityLKITest, TheScriptsSayWhatIsKeptAsItWas)
{
    // Rows stand in the order of KEEPSAKE's abilities, and the row number is the ability's index,
    // so a new ability needs its row at the same place.
    struct Case {
        const char* name;
        bool source;
        bool triggerObject;
        bool secondary;
    } cases[] = {
        {"a static ability keeps nothing", false, false, false},
        {"an activated ability that reads its source", true, false, false},
        {"an activated ability with a target", true, false, false},
        {"only a trigger has a trigger object", false, false, false},
        {"a trigger that reads its trigger object", false, true, false},
        {"the search is case-sensitive", false, false, false},
        {"a trigger condition is not read for it", false, false, false},
        {"an intervening if and a filter are", true, false, true},
    };
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // In the target row no script mentions the source, so a target is enough to have it kept.
        // In the last row the two flags come from different texts: the secondary object from the
        // intervening if, the source from the filter.
        const CAbility& ability = Ability(i);
        EXPECT_EQ(ability.StoresEffectSourceLKI(), c.source);
        EXPECT_EQ(ability.StoresTriggerObjectLKI(), c.triggerObject);
        EXPECT_EQ(ability.StoresSecondaryObjectLKI(), c.secondary);
    }
    // A later text is noted as well, and a flag once set stays.
    CAbility& trigger = Ability(5);
    // One text can set several flags, and the text is searched, not run.
    CAbility::NoteLKIUse(trigger, L"x = SecondaryObjectLKI() y = TriggerObjectLKI()");
    EXPECT_TRUE(trigger.StoresSecondaryObjectLKI());
    EXPECT_TRUE(trigger.StoresTriggerObjectLKI());
    CAbility::NoteLKIUse(trigger, L"nothing");
    EXPECT_TRUE(trigger.StoresTriggerObjectLKI());
}

// An activated ability that lets its single target go unchosen asks for one that may be left out;
// the same ability without the setting asks for exactly one.
TEST_F(AbilityTest, AnAbilityThatAllowsNoTargetMayLeaveItOut)
{
    // Both abilities have the same target and no cost; forced_skip is the one difference, so it
    // alone accounts for the optional flag.
    const struct {
        const char* what;
        int32_t ability;
        bool optional;
    } cases[] = {
        {"allows no target", SKIPPABLE_TARGET, true},
        {"needs its target", ONE_TARGET, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share one duel here, so this also confirms that the row before left nothing that
        // blocks a new activation.
        ASSERT_EQ(Ability(c.ability).CheckAvailability(nullptr, ash, false), AVAILABILITY_AVAILABLE);
        ASSERT_TRUE(Ability(c.ability).Activate(ash));
        // Activate only starts the decision; the target query is there to fetch once the decisions
        // have been processed.
        ash->ProcessDecisions();
        CQueryTarget* query = ash->GetQuerySlots().GetTargetQuery();
        ASSERT_NE(query, nullptr) << ash->GetLastDecisionRefusal();
        EXPECT_EQ(query->HasFlag(TARGET_OPTIONAL), c.optional);
        // Leaving the target out changes the least that may be chosen, not the most: the maximum
        // is 1 in both rows.
        EXPECT_EQ(query->GetMaxCount(), 1);
        // Cancelling marks the query; the two calls after it let the player take note and drop the
        // activation. Without them the decision would still be pending when the next row activates
        // its ability.
        ASSERT_TRUE(query->Cancel());
        ash->UpdateQueries();
        ash->ProcessDecisions();
        EXPECT_FALSE(ash->HasDecisions()) << "backed out of";
    }
}

} // namespace
