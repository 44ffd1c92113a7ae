/*
 * Checks how an object's set of characteristics is reset from a printed set, changed by effects
 * and brought back by the next reset. The fixture links both sets through a fake owner whose
 * fields stand for the game around the object: zone, lock, base controller and whether the running
 * effect lasts until end of turn. Setters consult these fields when they are called, so a test
 * sets them before the change it is about. The script tests drive the same object from Lua under
 * the name ch. The last two tests cover the reset that skips the copy.
 */
#include "rules/cards/CardCharacteristics.h"

#include "engine/script/LuaTestUtil.h"
#include "rules/cards/CharacteristicsFakes.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;
using vortest::FakeAbility;
using vortest::FakeOwner;
using vortest::FakePlayer;

constexpr int32_t ZONE_HAND = 5;
constexpr int32_t ZONE_GRAVEYARD = 4;

// A printed creature (a card spec's set) and an object whose current set is reset from it.
class CharacteristicsTest : public ::testing::Test {
protected:
    // Builds a 2/3 creature with the one sub-type 1000. The owner is filled in before the reset
    // because the reset takes the object's controller from the owner's base controller.
    void SetUp() override
    {
        auto types = std::make_unique<CCardType>();
        types->AddType(CARD_TYPE_CREATURE);
        printed.AdoptCardType(std::move(types));
        auto subTypes = std::make_unique<CSubType>();
        subTypes->AddSubtype(1000);
        printed.AdoptSubType(std::move(subTypes));
        printed.AdoptSupertype(std::make_unique<CSupertype>());
        printed.SetPrintedPowerToughness(2, 3);
        owner.current = &object;
        owner.baseController = &alice;
        // The last argument forces the reset. Without it a set that is not marked as changed is
        // left alone.
        object.ResetFrom(printed, &owner, true);
    }

    // The object borrows type sets from printed until it writes to them. Members are destroyed in
    // reverse order, so declaring printed first keeps it alive longer than its borrower.
    CCardCharacteristics printed;
    CCardCharacteristics object;
    FakeOwner owner;
    FakePlayer alice{101, 0};
    FakePlayer bob{202, 1};
};

TEST(CharacteristicNames, NamesMatchWithoutCaseAndUnknownGivesNone)
{
    // Number 0 belongs to a real characteristic, so a result cannot be used as a yes or no. The
    // FLYINGX row shows that the whole name has to match and not just its beginning.
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {{"characteristic_flying", 5},
                 {"CHARACTERISTIC_CANNOT_ATTACK_ALONE", 38},
                 {"CHARACTERISTIC_DEATHTOUCH", 0},
                 {"CHARACTERISTIC_CAN_ATTACK_AS_THOUGH_HAS_HASTE", 61},
                 {"CHARACTERISTIC_TOTEM_ARMOUR", 27},
                 {"CHARACTERISTIC_FLYINGX", CHARACTERISTIC_NONE},
                 {"", CHARACTERISTIC_NONE}};
    for (const auto& c : cases) EXPECT_EQ(CCardCharacteristics::FindCharacteristic(c.name), c.number) << c.name;
    // Numbers without a name give null, both for gaps inside the range, such as 45 and 46, and for
    // 62, the first number past the end. Callers must check before they use the text.
    EXPECT_EQ(CCardCharacteristics::GetCharacteristicName(45), nullptr);
    EXPECT_EQ(CCardCharacteristics::GetCharacteristicName(46), nullptr);
    EXPECT_EQ(CCardCharacteristics::GetCharacteristicName(62), nullptr);
    EXPECT_STREQ(CCardCharacteristics::GetCharacteristicName(53), "CHARACTERISTIC_DOESNT_UNTAP");
    EXPECT_EQ(CCardCharacteristics::FindBadge("badge_flying"), 10);
    EXPECT_EQ(CCardCharacteristics::FindBadge("BADGE_PREVENT_ALL_COMBAT_DAMAGE_RECEIVED"), 41);
    EXPECT_EQ(CCardCharacteristics::FindBadge("BADGE_WINGS"), -1);
    EXPECT_EQ(CCardCharacteristics::GetBadgeName(42), nullptr);
}

TEST_F(CharacteristicsTest, FlyingAndReachKeepTheBlockMasksConsistent)
{
    // The mask is remembered before flying is given, because losing flying has to put it back
    // exactly and not merely clear it.
    const uint32_t canBlock = object.GetCanBlock();
    object.SetCharacteristic(CHARACTERISTIC_FLYING, true);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), uint32_t(BLOCK_ATTR_FLYING));
    EXPECT_TRUE(object.HasFlyingEffect());
    EXPECT_TRUE(object.HasBadge(BADGE_FLYING));
    object.SetCharacteristic(CHARACTERISTIC_FLYING, false);
    EXPECT_EQ(object.GetCanBlock(), canBlock);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), 0u);
    EXPECT_FALSE(object.HasFlyingEffect());
    EXPECT_FALSE(object.HasBadge(BADGE_FLYING));

    // Flying and reach both grant the right to block fliers. Taking flying away must leave the bit
    // in place while reach still needs it, and the bit goes when reach does.
    object.SetCharacteristic(CHARACTERISTIC_REACH, true);
    object.SetCharacteristic(CHARACTERISTIC_FLYING, true);
    object.SetCharacteristic(CHARACTERISTIC_FLYING, false);
    EXPECT_EQ(object.GetCanBlock(), uint32_t(BLOCK_ATTR_FLYING)); // reach still blocks fliers
    object.SetCharacteristic(CHARACTERISTIC_REACH, false);
    EXPECT_EQ(object.GetCanBlock(), 0u);

    // Each restriction takes its own entry, in the order they came. When fear leaves entry 0, the
    // unblockable mask moves down from entry 1, so an index is not a lasting name for a
    // restriction.
    object.SetCharacteristic(CHARACTERISTIC_FEAR, true);
    object.SetCharacteristic(CHARACTERISTIC_UNBLOCKABLE, true);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), uint32_t(BLOCK_ATTR_FEAR));
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(1), uint32_t(BLOCK_ATTR_NEVER));
    object.SetCharacteristic(CHARACTERISTIC_FEAR, false);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), uint32_t(BLOCK_ATTR_NEVER)); // later entries move down
}

TEST_F(CharacteristicsTest, CountersTellUntilEndOfTurnFromLastingSources)
{
    // The counter rises for either kind of source, but a characteristic counts as intrinsic only
    // after a lasting one. The first grant gives 1 and not intrinsic, the second 2 and intrinsic.
    owner.untilEndOfTurn = true;
    object.SetCharacteristic(CHARACTERISTIC_TRAMPLE, true);
    EXPECT_EQ(object.GetCounter(CHARACTERISTIC_TRAMPLE), 1);
    EXPECT_FALSE(object.IsIntrinsic(CHARACTERISTIC_TRAMPLE));
    owner.untilEndOfTurn = false;
    object.SetCharacteristic(CHARACTERISTIC_TRAMPLE, true);
    EXPECT_EQ(object.GetCounter(CHARACTERISTIC_TRAMPLE), 2);
    EXPECT_TRUE(object.IsIntrinsic(CHARACTERISTIC_TRAMPLE));
    EXPECT_EQ(object.GetHighestCharacteristic(), CHARACTERISTIC_TRAMPLE);

    // Double strike supersedes first strike without removing it: the object still has it, but it
    // is no longer intrinsic and its badge gives way. Moving the object to the hand then hides the
    // double strike badge, although the characteristic was not touched.
    object.SetCharacteristic(CHARACTERISTIC_FIRST_STRIKE, true);
    object.SetCharacteristic(CHARACTERISTIC_DOUBLE_STRIKE, true);
    EXPECT_FALSE(object.IsIntrinsic(CHARACTERISTIC_FIRST_STRIKE));
    EXPECT_TRUE(object.HasCharacteristic(CHARACTERISTIC_FIRST_STRIKE));
    EXPECT_FALSE(object.ShowsBadge(BADGE_FIRSTSTRIKE));
    EXPECT_TRUE(object.ShowsBadge(BADGE_DOUBLESTRIKE));
    owner.zone = ZONE_HAND;
    EXPECT_FALSE(object.ShowsBadge(BADGE_DOUBLESTRIKE));

    // Hexproof given on top of shroud is not counted as intrinsic, in the same way as first strike
    // beside double strike.
    object.SetCharacteristic(CHARACTERISTIC_SHROUD, true);
    object.SetCharacteristic(CHARACTERISTIC_HEXPROOF, true);
    EXPECT_FALSE(object.IsIntrinsic(CHARACTERISTIC_HEXPROOF));

    // Out-of-range numbers touch no counter and read as absent.
    object.SetCharacteristic(62, true);
    object.SetCharacteristic(-3, true);
    EXPECT_FALSE(object.HasCharacteristic(62));
    EXPECT_FALSE(object.HasCharacteristic(-3));
    // The answer is still trample after four other characteristics were set, so it does not follow
    // the order of the calls, and the refused 62 left no trace in it.
    EXPECT_EQ(object.GetHighestCharacteristic(), CHARACTERISTIC_TRAMPLE);
}

TEST_F(CharacteristicsTest, UntilEndOfTurnOnlyBadgesNeedSuchAnEffect)
{
    // A lasting source gives no badge 39; the same characteristic from an until-end-of-turn effect
    // does. The later call with false is made outside such an effect and leaves the badge
    // standing.
    object.SetCharacteristic(CHARACTERISTIC_CANT_BLOCK, true);
    EXPECT_FALSE(object.HasBadge(39));
    owner.untilEndOfTurn = true;
    object.SetCharacteristic(CHARACTERISTIC_CANT_BLOCK, true);
    EXPECT_TRUE(object.HasBadge(39));
    owner.untilEndOfTurn = false;
    object.SetCharacteristic(CHARACTERISTIC_CANT_BLOCK, false);
    EXPECT_TRUE(object.HasBadge(39));
}

TEST_F(CharacteristicsTest, PowerChangesFollowZoneTalliesAndTheCap)
{
    // In the hand a change of power is dropped altogether, so the value stays 2 and nothing is
    // tallied. In zone 1 the same call gives 2 + 3 = 5 and a tally of 3.
    owner.untilEndOfTurn = true;
    owner.zone = ZONE_HAND;
    object.AddPower(3);
    EXPECT_EQ(object.GetPower(), 2);
    EXPECT_EQ(owner.powerTally, 0);
    owner.zone = 1;
    object.AddPower(3);
    EXPECT_EQ(object.GetPower(), 5);
    EXPECT_EQ(owner.powerTally, 3);
    // Setting a value tallies the difference and not the new value: 7 - 3 = 4.
    object.SetToughness(7);
    EXPECT_EQ(owner.toughnessTally, 4);
    owner.untilEndOfTurn = false;
    // 9998 + 5 would be 10003, and the cap holds it at 9999.
    object.SetPower(9998);
    EXPECT_EQ(owner.powerTally, 0); // a lasting change ends the tally
    object.AddPower(5);
    EXPECT_EQ(object.GetPower(), 9999);
    // Going down there is no such cap: -4 - 20000 = -20004. The next addition would leave the
    // range of int32_t and stops at its lowest value.
    object.SetPower(-4);
    object.AddPower(-20000);
    EXPECT_EQ(object.GetPower(), -20004); // no lower bound
    object.AddPower(INT32_MIN);
    EXPECT_EQ(object.GetRawPower(), INT32_MIN); // held at the type's limit, never wrapped
}

TEST_F(CharacteristicsTest, ExceptByListHoldsThreeDistinctMasks)
{
    for (uint32_t mask : {0x2u, 0x4u, 0x8u}) object.AddCantBeBlockedExceptBy(mask);
    // The reset is not forced, so it clears the list only because adding a mask marked the set as
    // changed.
    object.ResetFrom(printed, &owner, false); // changed: a full reset
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), 0u);
    for (uint32_t mask : {0x2u, 0x4u, 0x8u}) object.AddCantBeBlockedExceptBy(mask);
    // The list already holds three masks, so a fourth distinct one is dropped, and 0x4 is there
    // already. Neither call disturbs the order of the entries.
    object.AddCantBeBlockedExceptBy(0x10);
    object.AddCantBeBlockedExceptBy(0x4);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), 0x2u);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(1), 0x4u);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(2), 0x8u);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(3), 0u);
    // Removing the first entry closes the gap: 0x4 moves to index 0, and index 2 reads 0, the
    // value for an unused entry.
    object.RemoveCantBeBlockedExceptBy(0x2);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(0), 0x4u);
    EXPECT_EQ(object.GetCantBeBlockedExceptBy(2), 0u);
}

TEST_F(CharacteristicsTest, BlockAttributesAreComputedOncePerReset)
{
    // Everything that should count has to be in place before the first GetBlockAttributes call,
    // because that call fixes the answer until the next reset.
    object.GetColour().AddColour(COLOUR_BLACK);
    object.GetColour().AddColour(COLOUR_RED);
    object.GetColour().AddColour(9); // not a colour: no attribute of its own
    object.SetCharacteristic(CHARACTERISTIC_DEFENDER, true);
    // Black gives 0x8 and red 0x10, each colour its own bit. Two colours together add the
    // multicoloured bit and defender adds its own.
    const uint32_t expected = 0x8 | 0x10 | BLOCK_ATTR_MULTICOLOURED | BLOCK_ATTR_DEFENDER;
    EXPECT_EQ(object.GetBlockAttributes(), expected);
    object.SetCharacteristic(CHARACTERISTIC_SHADOW, true);
    EXPECT_EQ(object.GetBlockAttributes(), expected); // cached until the next reset
    object.ResetFrom(printed, &owner, true);
    EXPECT_EQ(object.GetBlockAttributes(), 0u);
}

TEST_F(CharacteristicsTest, ALockedSetIgnoresChanges)
{
    // The lock is asked for by each setter, so four different kinds of change are tried: a
    // characteristic, a number, a badge and a colour.
    owner.locked = true;
    object.SetCharacteristic(CHARACTERISTIC_FLYING, true);
    object.AddPower(2);
    object.SetBadge(5);
    object.AddColour(COLOUR_GREEN);
    EXPECT_FALSE(object.HasCharacteristic(CHARACTERISTIC_FLYING));
    EXPECT_EQ(object.GetPower(), 2);
    EXPECT_EQ(object.GetBadges(), 0u);
    EXPECT_TRUE(object.GetColour().IsColourless());
    // A writable set handed out while locked changes nothing that is kept.
    CCardType* scratch = object.GetWritableCardType();
    // A locked set still returns a usable pointer, so callers need no null check, but writes go to
    // a set that belongs to neither the object nor the printed card.
    ASSERT_NE(scratch, nullptr);
    scratch->AddType(CARD_TYPE_ARTIFACT);
    EXPECT_TRUE(object.IsCardTypeShared());
    EXPECT_FALSE(object.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_FALSE(printed.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
}

TEST_F(CharacteristicsTest, TypeSetsAreCopiedOnWriteAndRefilledOnReset)
{
    // Equal pointers show that a reset borrows the printed set and does not copy it. The first
    // request for a writable set makes the copy, and the next one returns that same copy.
    EXPECT_EQ(object.GetCardType(), printed.GetCardType());
    EXPECT_TRUE(object.IsCardTypeShared());
    CCardType* own = object.GetWritableCardType();
    ASSERT_NE(own, printed.GetCardType());
    own->AddType(CARD_TYPE_ARTIFACT);
    // The copy is tied to the object's owner, which is how a later change made through the set can
    // be reported to the right card.
    EXPECT_EQ(own->GetOwner(), &owner);
    EXPECT_FALSE(printed.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_EQ(object.GetTypeFlagCopy(CARD_TYPE_CREATURE), 1);
    EXPECT_EQ(object.GetWritableCardType(), own); // already its own

    CSubType* subTypes = object.GetWritableSubType();
    // Writing through the sub-type set follows the same rule, so the printed list keeps its single
    // entry.
    subTypes->AddSubtype(1004);
    EXPECT_EQ(printed.GetSubType()->GetList().size(), 1u);
    EXPECT_EQ(object.GetTypeFlagCopy(8), 0);

    // A set the object already owns is refilled in place and keeps its address. The supertype set
    // was never asked for in writable form, so it is still the borrowed one.
    object.ResetFrom(printed, &owner, false);
    EXPECT_EQ(object.GetCardType(), own); // the same set, so script handles on it stay good
    EXPECT_FALSE(own->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_TRUE(own->HasType(CARD_TYPE_CREATURE));
    EXPECT_EQ(object.GetSubType()->GetList(), std::vector<int32_t>{1000});
    EXPECT_TRUE(object.IsSupertypeShared());
}

TEST_F(CharacteristicsTest, CopyingFromAnObjectNeverBorrowsItsOwnSets)
{
    // This gives the object a type set of its own, while its sub-type set is still borrowed. The
    // copy below has to treat the two differently.
    object.GetWritableCardType()->AddType(CARD_TYPE_ARTIFACT);
    FakeOwner otherOwner;
    CCardCharacteristics copy;
    copy.ResetFrom(printed, &otherOwner, true);
    copy.AssignRaw(object);
    // An object's own set lasts only as long as that object, so the copy needs a separate one with
    // the same contents. A set that was itself borrowed from the card spec may be borrowed again.
    ASSERT_NE(copy.GetCardType(), object.GetCardType());
    EXPECT_TRUE(copy.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_FALSE(copy.IsCardTypeShared());
    EXPECT_EQ(copy.GetSubType(), printed.GetSubType()); // still the card spec's, borrowed
}

TEST_F(CharacteristicsTest, ResetFromFollowsItsSteps)
{
    EXPECT_FALSE(object.IsChanged());
    EXPECT_EQ(object.GetEffectController(), &alice);
    object.ResetFrom(printed, &owner, false); // nothing changed: nothing done
    EXPECT_EQ(object.GetPower(), 2);

    CCardCharacteristics variable;
    // The special power value is not kept as a number: it raises the variable flag, and the power
    // reads 0 until something sets it. The toughness of 4 is unaffected.
    variable.SetPrintedPowerToughness(VARIABLE_POWER, 4);
    EXPECT_TRUE(variable.IsPowerVariable());
    EXPECT_EQ(variable.GetPower(), 0);
    FakeOwner inGraveyard;
    inGraveyard.zone = ZONE_GRAVEYARD;
    inGraveyard.baseController = &bob;
    CCardCharacteristics dead;
    // The base controller is bob, yet in the graveyard the reset does not install him as effect
    // controller, unlike alice for the object of the fixture. Asking with true still finds him
    // through the fallback.
    dead.ResetFrom(variable, &inGraveyard, true);
    EXPECT_EQ(dead.GetRawPower(), 0);
    EXPECT_EQ(dead.GetToughness(), 4);
    EXPECT_EQ(dead.GetEffectController(), nullptr); // the graveyard keeps the card spec's none
    EXPECT_EQ(dead.GetController(true), &bob);      // falls back to the base controller

    struct Shield : IDamageShield {
        std::unique_ptr<IDamageShield> Clone() const override { return std::make_unique<Shield>(); }
    };
    object.AddDamageShield(std::make_unique<Shield>());
    // The owner's hold is turned into a badge by the reset itself. MarkChanged makes sure the
    // unforced reset below runs and does not return early.
    owner.held = true;
    object.MarkChanged();
    object.ResetFrom(printed, &owner, false);
    EXPECT_EQ(object.GetDamageShieldCount(), 0u);
    EXPECT_TRUE(object.HasBadge(BADGE_DOESNT_UNTAP_NEXT_TIME));
}

TEST_F(CharacteristicsTest, ControllerChangesAndTheirMemory)
{
    EXPECT_EQ(object.GetRememberedController(), nullptr); // a forced reset forgets
    // Setting the controller the object already has is remembered but does not count as a change.
    object.SetController(&alice);
    EXPECT_EQ(object.GetRememberedController(), &alice);
    EXPECT_FALSE(object.ControllerChanged());
    // Control taken until end of turn leaves two marks a lasting change is not shown to leave
    // here: the worthless flag for the computer player and the badge for the temporary change.
    owner.untilEndOfTurn = true;
    object.SetController(&bob);
    EXPECT_TRUE(object.IsWorthlessToComputer());
    EXPECT_TRUE(object.HasBadge(BADGE_TEMPORARY_CONTROL_CHANGE));
    // Reading the answer also clears it, so the second call gives false. A caller that needs it
    // twice has to store it.
    EXPECT_TRUE(object.ControllerChanged());
    EXPECT_FALSE(object.ControllerChanged());
    // Committing makes bob the fallback controller and empties the effect controller, so the
    // object stays his without an effect holding it.
    object.CommitController();
    EXPECT_EQ(object.GetFallbackController(), &bob);
    EXPECT_TRUE(object.HasNoEffectController());
}

TEST_F(CharacteristicsTest, HashIsStableAndSeesWhatItShould)
{
    // The expected value is built by hand in the order the hash uses: power, toughness, the number
    // of each characteristic present, the mask of card types and the controller's id. Each step
    // multiplies before it mixes in the next value, so another order gives another hash. The
    // arithmetic is unsigned and wraps by definition.
    const uint32_t P = 16777619u;
    uint32_t expected = (uint32_t(2) ^ 0x050C5D1Fu) * P ^ 3u;
    expected = (expected * P) ^ uint32_t(CHARACTERISTIC_FLYING);
    expected = (expected * P) ^ (1u << CARD_TYPE_CREATURE);
    expected = (expected * P) ^ alice.uniqueId;
    object.SetCharacteristic(CHARACTERISTIC_FLYING, true);
    EXPECT_EQ(object.Hash(), expected);

    // The way a characteristic came does not count; whether it is there does.
    owner.untilEndOfTurn = true;
    object.SetCharacteristic(CHARACTERISTIC_FLYING, true);
    EXPECT_EQ(object.Hash(), expected);
    owner.untilEndOfTurn = false;
    // A single call with false changes the hash although true was set twice, so the number of
    // grants does not keep the characteristic in it.
    object.SetCharacteristic(CHARACTERISTIC_FLYING, false);
    EXPECT_NE(object.Hash(), expected);

    // Abilities count only once the list was changed by a grant or a loss.
    FakeAbility seven(7);
    object.AddAbility(&seven, false, nullptr, nullptr);
    // The ability is in the list at this point but does not count yet. That is why emptying the
    // list leaves the hash as it was, while adding the same ability after the loss mixes in its
    // id, 7.
    const uint32_t before = object.Hash();
    object.LoseAllAbilities();
    EXPECT_EQ(object.Hash(), before); // an empty list adds nothing
    object.AddAbility(&seven, false, nullptr, nullptr);
    EXPECT_EQ(object.Hash(), (before * P) ^ 7u);
}

TEST_F(CharacteristicsTest, GrantedAbilitiesComeFromTheGrantingCard)
{
    // This set plays the card whose effect hands out abilities. The second number given to a
    // FakeAbility, 55 or 56, is what GrantAbility later looks it up by.
    CCardCharacteristics grantingCard;
    FakeAbility grantSource(1);
    FakeAbility granted(2, 55);
    granted.triggered = true;
    granted.badge = 4;
    FakeAbility anthem(3, 56);
    anthem.isStatic = true;
    // 0x3C00 covers bits 10 to 13, which lie outside the layer bits, so 0x40 is all that may reach
    // GetStaticLayers.
    anthem.layers = 0x3C00 | 0x40; // only bits 0..8 are layers
    grantingCard.AddAbility(&grantSource, true, nullptr, nullptr);
    grantingCard.AddAbility(&granted, true, nullptr, nullptr);
    grantingCard.AddAbility(&anthem, true, nullptr, nullptr);
    // An ability with a lookup number goes to the grantable list and not to the card's own, which
    // makes one entry in the first and two in the second.
    EXPECT_EQ(grantingCard.GetAbilities()->size(), 1u);
    EXPECT_EQ(grantingCard.GetGrantableAbilities()->size(), 2u);
    EXPECT_EQ(grantingCard.GetBadges(), 0u); // a grantable ability's badge is not the card's
    // GrantAbility gets from the owner's context ability to its card, and from there to the
    // grantable list, so this link and the context below must be set before the first grant.
    grantSource.card = &grantingCard;

    owner.contextAbility = &grantSource;
    owner.contextPlayer = &bob;
    // An unknown number is ignored and does not mark the ability list as changed.
    object.GrantAbility(99); // no such grantable ability
    EXPECT_FALSE(object.AbilitiesChanged());
    object.GrantAbility(55);
    object.GrantAbility(56);
    EXPECT_TRUE(object.HasAbility(&granted));
    EXPECT_EQ(object.GetGrantingPlayer(&granted), &bob);
    EXPECT_TRUE(object.HasBadge(4));
    // Two abilities were granted but one announcement is expected: the triggered one is reported
    // and the static one is not.
    ASSERT_EQ(owner.announced.size(), 1u);
    EXPECT_EQ(owner.announced[0], &granted);
    EXPECT_EQ(object.GetStaticLayers(), 0x40u);
    // Each ability adds 23 to its id and the results are multiplied: 25 x 26 = 650. A product does
    // not depend on the order of the list.
    EXPECT_EQ(object.AbilityListProduct(), uint32_t((2 + 23) * (3 + 23)));
    EXPECT_EQ(printed.GetAbilities(), nullptr); // the card spec's list is untouched

    object.SetCharacteristic(CHARACTERISTIC_CHANGELING, true);
    object.SetCharacteristic(CHARACTERISTIC_INDESTRUCTIBLE, true);
    object.SetCharacteristic(CHARACTERISTIC_SHADOW, true);
    object.SetCharacteristic(CHARACTERISTIC_UNBLOCKABLE, true);
    // Losing all abilities also takes characteristics that count as abilities, here indestructible
    // and shadow. Changeling and unblockable are left, so the loss is selective and not a clearing
    // of all counters.
    object.LoseAllAbilities();
    EXPECT_TRUE(object.GetAbilities()->empty());
    EXPECT_FALSE(object.HasBadge(4));
    EXPECT_FALSE(object.HasCharacteristic(CHARACTERISTIC_INDESTRUCTIBLE));
    EXPECT_FALSE(object.HasCharacteristic(CHARACTERISTIC_SHADOW));
    EXPECT_TRUE(object.HasCharacteristic(CHARACTERISTIC_CHANGELING));
    EXPECT_TRUE(object.HasCharacteristic(CHARACTERISTIC_UNBLOCKABLE));
    EXPECT_TRUE(object.GetSubType()->HasType(1777)); // changeling: every creature type
}

TEST_F(CharacteristicsTest, ManaAndUtilityAbilitiesSetTheirFlags)
{
    FakeAbility mana(1), alternate(2), worthless(3);
    mana.mana = true;
    alternate.utility = true;
    alternate.castKind = ICardAbility::CAST_KIND_ALTERNATE;
    worthless.worthless = true;
    // The flags belong to the set and are raised as each ability is added, so they can be asked
    // for without walking the list.
    for (FakeAbility* a : {&mana, &alternate, &worthless}) printed.AddAbility(a, true, nullptr, nullptr);
    EXPECT_TRUE(printed.HasManaAbility());
    EXPECT_TRUE(printed.HasUtilityAbility());
    EXPECT_TRUE(printed.HasAlternateCostAbility());
    EXPECT_TRUE(printed.IsWorthlessToComputer());
    // The object took its data from printed in SetUp, before these abilities were added, so it
    // needs a forced reset to see them.
    object.ResetFrom(printed, &owner, true);
    EXPECT_EQ(object.GetAbilities(), printed.GetAbilities());
    // Removing from a borrowed list copies it first: the object goes down to two abilities and the
    // printed card keeps three.
    object.RemoveAbility(&mana);
    EXPECT_EQ(object.GetAbilities()->size(), 2u);
    EXPECT_EQ(printed.GetAbilities()->size(), 3u);
}

TEST_F(CharacteristicsTest, CostAdjustmentsAreKeptApartFromTheCost)
{
    printed.SetManaCost(CManaCost(L"{2}{R}"));
    object.ResetFrom(printed, &owner, true);
    // The sign decides where an adjustment goes: +2 red to the increase and -1 generic to the
    // reduction, stored there as a positive 1. The printed cost of {2}{R} still totals 3, so
    // whoever charges the cost has to combine the three.
    object.AdjustManaCost(MANA_RED, 2);
    object.AdjustManaCost(MANA_GENERIC, -1);
    object.AdjustManaCost(MANA_GENERIC, 0);
    EXPECT_TRUE(object.IsManaCostAdjusted());
    EXPECT_EQ(object.GetCostIncrease().GetSlot(MANA_RED), 2);
    EXPECT_EQ(object.GetCostReduction().GetSlot(MANA_GENERIC), 1);
    EXPECT_EQ(object.GetManaCost().GetConvertedTotal(), 3);
    object.MarkChanged();
    object.ResetFrom(printed, &owner, false); // adjustments are not the printed set's to reset
    EXPECT_TRUE(object.IsManaCostAdjusted());
    // Adjustments outlive a reset, so this call is the one that takes them away.
    object.ClearManaCostAdjustments();
    EXPECT_FALSE(object.IsManaCostAdjusted());
    EXPECT_EQ(object.GetCostIncrease().GetConvertedTotal(), 0);
}

TEST_F(CharacteristicsTest, AttackAndBlockRequirements)
{
    // With false the duty to attack each turn counts as bit 1; with true it does not count. There
    // the bit comes from a player the object must attack, once the owner names that same player as
    // attackable.
    object.SetCharacteristic(CHARACTERISTIC_MUST_ATTACK_EACH_TURN, true);
    EXPECT_EQ(object.GetAttackRequirements(false), 1u);
    EXPECT_EQ(object.GetAttackRequirements(true), 0u);
    object.AddMustAttackPlayer(&bob);
    // Naming the same player twice leaves one entry.
    object.AddMustAttackPlayer(&bob);
    EXPECT_EQ(object.GetMustAttackCount(), 1);
    owner.attackable = &bob;
    EXPECT_EQ(object.GetAttackRequirements(true), 1u);
    // Being unable to attack alone adds bit 2 to the bit 1 already there, which makes 3.
    object.SetCharacteristic(CHARACTERISTIC_CANNOT_ATTACK_ALONE, true);
    EXPECT_EQ(object.GetAttackRequirements(true), 3u);
    object.SetCharacteristic(CHARACTERISTIC_MUST_BLOCK, true);
    object.SetCharacteristic(CHARACTERISTIC_MUST_BE_BLOCKED_IF_ABLE, true);
    // The duty to block and the duty to be blocked are answered by two separate calls, so neither
    // bit shows up in the other's result.
    EXPECT_EQ(object.GetBlockerRequirements(), 1u);
    EXPECT_EQ(object.GetBlockedRequirements(), 2u);
}

// ---- the script class -----------------------------------------------------------------------------

class CharacteristicsScriptTest : public CharacteristicsTest, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it fills the object that is handed to Lua. The
        // classes are registered before the push, since the pushed object needs the metatable of
        // its class.
        CharacteristicsTest::SetUp();
        Register<CCardCharacteristics>();
        Register<CCardType>();
        Register<CSubType>();
        Register<CSupertype>();
        Register<CColour>();
        CLuaClass<CCardCharacteristics>::Push(L, &object);
        lua_setglobal(L, "ch");
    }
    template <class T>
    void Register()
    {
        qv_Lua_NewClassMetatable(L, LuaClassTraits<T>::Name());
        CLuaClass<T>::FillMetatable(L);
    }
    // A failed ASSERT inside a helper leaves the helper and not the test, so the lines after a
    // failed Run are still executed.
    void Run(const std::string& code) { ASSERT_EQ(RunScript(code), 0) << lastError; }
};

TEST_F(CharacteristicsScriptTest, MethodTableHasItsThirtyNineMethods)
{
    int count = 0;
    // The table has no stored length; an entry without a name ends it, and the loop relies on
    // that.
    for (const auto* m = CCardCharacteristics::LuaMethods(); m->name; ++m) ++count;
    EXPECT_EQ(count, 39);
}

TEST_F(CharacteristicsScriptTest, MethodsActAsTheirOperations)
{
    // Two colours are put in first so that Colour_Set has something to replace. Only red is left
    // after it, while Colour_Add then keeps red and makes two.
    object.GetColour().AddColour(COLOUR_WHITE);
    object.GetColour().AddColour(COLOUR_BLUE);
    Run("ch:Colour_Set(4)");
    EXPECT_EQ(object.GetColour().GetMask(), 1u << COLOUR_RED);
    Run("ch:Colour_Add(5)");
    EXPECT_EQ(Number("ch:Colour_Get():GetNumColours()"), 2);

    Run("ch:CantBeBlockedBy_Set(12) ch:CantBeBlockedBy_Clear(0)");
    EXPECT_EQ(object.GetCantBeBlockedBy(), 0u);
    // Without an argument the method adds one block, and the second call adds two to it, which
    // makes 3.
    Run("ch:CanBlockAdditionalCreature() ch:CanBlockAdditionalCreature(2)");
    EXPECT_EQ(object.GetAdditionalBlocks(), 3);

    // The calls run in order: power 2 + 2 = 4, toughness 8, and the switch then leaves 8 and 4.
    Run("ch:Bool_Set(5, true) ch:Power_Add(2) ch:Toughness_Set(8) ch:SwitchPowerToughness()");
    EXPECT_TRUE(object.HasCharacteristic(CHARACTERISTIC_FLYING));
    EXPECT_EQ(object.GetPower(), 8);
    EXPECT_EQ(object.GetToughness(), 4);
    EXPECT_EQ(Number("ch:Bool_Get(5) and 1 or 0"), 1);
    // A slot outside the set is a script error naming the method and the range; nothing changes.
    for (const char* script : {"ch:Bool_Get(62)", "ch:Bool_Get(-1)", "ch:Bool_Set(99, true)", "ch:Int_Get(1)",
                               "ch:Int_Add(-1, 3)"}) {
        EXPECT_NE(RunScript(script), 0) << script;
        EXPECT_NE(lastError.find("out of range"), std::string::npos) << script << ": " << lastError;
    }
    // 61 is the last valid slot, so it reads as false where 62 raised an error.
    EXPECT_EQ(Number("ch:Bool_Get(61) and 1 or 0"), 0);
    EXPECT_EQ(object.GetInt(0), 0);

    Run("ch:Badge_Set(40) ch:FX_Set(3) ch:AI_SetDamageImmune() ch:MustAttackPlayer(nil) ch:SetGFXController(nil)");
    EXPECT_TRUE(object.HasBadge(40));
    // FX_Set takes a bit number and not a mask: 3 sets 1 << 3 = 8.
    EXPECT_EQ(object.GetEffects() & 8u, 8u);
    EXPECT_TRUE(object.IsDamageImmuneToComputer());
    // A nil player is still entered as a requirement, so the count is 1.
    EXPECT_EQ(object.GetMustAttackCount(), 1);
}

TEST_F(CharacteristicsScriptTest, WritableTypeSetsMarkTheirOwner)
{
    Run("ch:CardType_GetWritable():Add(0)");
    EXPECT_TRUE(object.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_FALSE(printed.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    // A script writes to the set directly and not through the object, so the set itself has to
    // tell its owner about the change.
    EXPECT_EQ(owner.changedMarks, 1);
    EXPECT_EQ(owner.refreshes, 1);
    owner.mainDuel = false;
    // Clear and Add report separately, which takes the marks from 1 to 3. The refresh count stays
    // at 1 because this is no longer the main duel.
    Run("local t = ch:CardType_GetWritable() t:Clear() t:Add(4)");
    EXPECT_EQ(owner.changedMarks, 3);
    EXPECT_EQ(owner.refreshes, 1); // a search copy refreshes no presentation
    EXPECT_EQ(Number("ch:CardType_GetWritable():IsPermanent() and 1 or 0"), 1);

    // Land sub-types are taken now that the object is a land.
    Run("local s = ch:SubType_GetWritable() s:Add(4001) s:Add(4009) s:Add(2000)");
    // A sub-type is taken if its thousands digit matches a card type the object has: 4001 and 4009
    // go with type 4, and 2000 is refused. The check is made when adding, so 1000 stays although
    // the creature type was cleared above.
    EXPECT_EQ(object.GetSubType()->GetList(), (std::vector<int32_t>{1000, 4001, 4009}));
    Run("ch:SubType_GetWritable():ClearAllOfType(4)");
    EXPECT_EQ(object.GetSubType()->GetFastFlag(3), 0);
    // Setting from nil is allowed and empties the set.
    Run("ch:SubType_GetWritable():Set(nil)");
    EXPECT_TRUE(object.GetSubType()->IsEmpty());
    Run("ch:SuperType_GetWritable():Add(1)");
    EXPECT_EQ(Number("ch:SuperType_GetWritable():Test(1) and 1 or 0"), 1);

    CSubType other;
    other.AddSubtype(4002);
    CLuaClass<CSubType>::Push(L, &other);
    lua_setglobal(L, "other");
    Run("ch:SubType_GetWritable():Set(other)");
    EXPECT_EQ(object.GetSubType()->GetFastFlag(4), 1);
    // Setting from another set takes over its entries but not its owner, so later changes are
    // still reported to this object's card.
    EXPECT_EQ(object.GetSubType()->GetOwner(), &owner);
}

TEST_F(CharacteristicsScriptTest, APlayerArgumentNeedsThePlayerClass)
{
    // The reader is shared by the whole class and not held by an object. With none installed, a
    // method that takes a player raises a script error.
    CCardCharacteristics::SetScriptPlayerReader(nullptr);
    EXPECT_NE(RunScript("ch:CanLookAtWhileFaceDown(12)"), 0);
    EXPECT_NE(lastError.find("no player class"), std::string::npos);
    // The lambda captures nothing, so it reaches bob through a static pointer. It drops the
    // argument it was asked to read, as a reader has to consume its value from the stack.
    static FakePlayer* s_bob = &bob;
    CCardCharacteristics::SetScriptPlayerReader([](IStack& s) -> ICharacteristicsPlayer* {
        s.Drop(1);
        return s_bob;
    });
    Run("ch:CanLookAtWhileFaceDown(12)");
    EXPECT_TRUE(object.MayLookAt(&bob));
    EXPECT_FALSE(object.MayLookAt(&alice));
    // A null player is never allowed to look, and this does not depend on who was granted the
    // right.
    EXPECT_FALSE(object.MayLookAt(nullptr));
    // The shared reader would outlive this test, so it is taken out again for the tests that
    // follow.
    CCardCharacteristics::SetScriptPlayerReader(nullptr);
}

} // namespace

// A reset from a card spec's set (read-only to scripts) that nothing changed since skips the
// copy; whatever changed the set since - through a setter, or through what scripts reach without
// a change mark - still brings every characteristic back, and so does a reset from another set.
TEST_F(CharacteristicsTest, AResetAfterAnyChangeBringsThePrintedSetBack)
{
    // The read-only mark is what allows the quick reset. The forced reset after it gives the
    // object a starting point from which a skipped copy is possible.
    printed.MarkScriptReadOnly();
    object.ResetFrom(printed, &owner, true);
    struct Case {
        const char* what;
        void (*change)(CCardCharacteristics& set, ICharacteristicsPlayer& player);
    } cases[] = {
        {"nothing", [](CCardCharacteristics&, ICharacteristicsPlayer&) {}},
        {"a power set", [](CCardCharacteristics& c, ICharacteristicsPlayer&) { c.SetPower(9); }},
        {"a colour added through its part", [](CCardCharacteristics& c, ICharacteristicsPlayer&) { c.GetColour().AddMask(4); }},
        {"a must-attack entry", [](CCardCharacteristics& c, ICharacteristicsPlayer& p) { c.AddMustAttackPlayer(&p); }},
        {"an effect bit", [](CCardCharacteristics& c, ICharacteristicsPlayer&) { c.SetEffect(3); }},
        {"another controller", [](CCardCharacteristics& c, ICharacteristicsPlayer& p) { c.SetController(&p); }},
    };
    // The cases run on one object, so each reset must undo its change fully or the next case
    // starts wrong. The first case changes nothing and covers the skipped copy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(object, bob);
        object.ResetFrom(printed, &owner, true);
        EXPECT_EQ(object.GetPower(), 2);
        EXPECT_EQ(object.GetToughness(), 3);
        EXPECT_EQ(object.GetColour().GetMask(), printed.GetColour().GetMask());
        EXPECT_EQ(object.GetMustAttackCount(), 0);
        EXPECT_EQ(object.GetEffects(), printed.GetEffects());
        EXPECT_EQ(object.GetController(false), &alice) << "the owner's base controller";
        EXPECT_FALSE(object.IsChanged());
    }
    // An unchanged object is not enough to skip the copy; the set it was last reset from must also
    // be the same. Going to 5/5 and back to 2/3 checks that in both directions.
    CCardCharacteristics other;
    other.SetPrintedPowerToughness(5, 5);
    object.ResetFrom(other, &owner, true);
    EXPECT_EQ(object.GetPower(), 5) << "a reset from another set copies it";
    object.ResetFrom(printed, &owner, true);
    EXPECT_EQ(object.GetPower(), 2);
}

// The quick reset (the set still as its card left it) follows the owner's hold both ways on
// every pass, and a locked set keeps the badge it has, as the full reset does.
TEST_F(CharacteristicsTest, AQuickResetFollowsTheOwnersHold)
{
    printed.MarkScriptReadOnly();
    object.ResetFrom(printed, &owner, true);
    // The steps build on each other, since the badge carries over. In the fifth the owner holds
    // the object but the lock keeps the badge off; in the seventh the hold is gone but the lock
    // keeps it on. The unlocked step after each one brings the badge back in line with the hold.
    const struct {
        bool held;
        bool locked;
        bool badge;
    } steps[] = {{false, false, false}, {true, false, true}, {true, false, true}, {false, false, false}, {true, true, false}, {true, false, true}, {false, true, true}, {false, false, false}};
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        // Checked on every pass because the badge written by the previous reset must not count as
        // a change; otherwise the full reset would run and the test would prove nothing about the
        // quick one.
        ASSERT_TRUE(object.IsResetFrom(printed)) << "the quick reset is the one under test";
        owner.held = s.held;
        owner.locked = s.locked;
        object.ResetFrom(printed, &owner, true);
        EXPECT_EQ(object.HasBadge(BADGE_DOESNT_UNTAP_NEXT_TIME), s.badge);
        EXPECT_FALSE(object.IsChanged());
    }
}
