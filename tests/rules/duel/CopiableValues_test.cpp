// Copy chests and face-down objects: what a capture stores for objects whose characteristics come
// from their own card or another one, that applying the chest to a fresh object of the base card
// gives back the copied values, that a list stops at its first gap, the face-down 2/2 and turning
// face up again, the script methods, and a token copy's counters counted once per evaluation.
#include "rules/duel/BoardBuilder.h"
#include "rules/duel/DuelFixture.h"

#include "engine/script/LuaStack.h"
#include "engine/script/LuaTestUtil.h"
#include "rules/cards/TypeRegistry.h"
#include "rules/duel/Ability.h"
#include "rules/duel/DataChest.h"
#include "rules/duel/StateBasedActions.h"
#include "rules/duel/TokenGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

using namespace VOR;

CardSpecPtr Card(const wchar_t* name) { return CDataLoader::Instance()->GetCardByName(name, CARD_LOAD_FULL); }

int32_t Subtype(const wchar_t* name)
{
    int32_t id = -1;
    CTypeRegistry::Instance()->FindSubtypeByName(name, id);
    return id;
}

// Every compartment of the chest as key -> value (the integer view each kind keeps).
std::map<int32_t, int32_t> Contents(const CDataChest& chest)
{
    std::map<int32_t, int32_t> out;
    for (int32_t n = 0;; ++n) {
        int32_t key = 0;
        if (!chest.GetNthKey(n, key)) break;
        out[key] = chest.FindCompartment(key)->value.i;
    }
    return out;
}

class CopiableValuesTest : public duel_test::DuelFixture, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        duel->SetRunning(true);
        ash = duel->GetPlayers()[0];
        chest = duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH);
    }
    void TearDown() override
    {
        chest->Release();
        duel.reset();
        DuelFixture::TearDown();
    }
    // A token of the card on Ash's battlefield.
    CObject* Token(const CardSpecPtr& spec)
    {
        duel->PutTokens(1, spec, ash, nullptr, CDuel::TokenAttackTarget{}, false);
        PerformQueuedZoneMoves(*duel);
        return duel->GetDuelZone(ZONE_BATTLEFIELD)->back();
    }
    // The object now takes its characteristics from another card, as a copy does.
    static void LookLike(CObject& object, const CardSpecPtr& other)
    {
        object.GetCharacteristics().ResetFrom(other->GetCharacteristics(), &object, true);
        object.GetCharacteristics().SetCardSpec(other.get());
    }

    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CDataChest* chest = nullptr;
};

TEST_F(CopiableValuesTest, ACaptureStoresTheBaseCardAndOnlyTheDifferences)
{
    struct Case {
        const char* name;
        const wchar_t* own;
        const wchar_t* looksLike; // null: its own card
        std::map<int32_t, int32_t> expected;
    };
    const CardSpecPtr boar = Card(L"THORNBACK_BOAR");
    const int32_t boarNumber = boar->GetOrreryNumber();
    int32_t legendary = -1;
    CTypeRegistry::Instance()->FindSupertypeByName(L"Legendary", legendary);
    const Case cases[] = {
        {"its own printed card: the base card alone", L"THORNBACK_BOAR", nullptr, {{-4000, boarNumber}}},
        {"an artifact creature: the artifact type and the sub-types",
         L"THORNBACK_BOAR",
         L"RUSTPLATE_GOLEM",
         {{-4000, boarNumber}, {-4300, CARD_TYPE_ARTIFACT}, {-4500, Subtype(L"Golem")}, {-4600, Subtype(L"Beast")}}},
        {"a legend: the supertype, the toughness and two sub-types in order",
         L"THORNBACK_BOAR",
         L"VESSA_GROVE_WARDEN",
         {{-4000, boarNumber},
          {-4002, 1},
          {-4100, legendary},
          {-4500, std::min(Subtype(L"Treefolk"), Subtype(L"Knight"))},
          {-4501, std::max(Subtype(L"Treefolk"), Subtype(L"Knight"))},
          {-4600, Subtype(L"Beast")},
          {-4700, Card(L"VESSA_GROVE_WARDEN")->GetAbilities().at(0)->GetIdentifier()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject* object = Token(Card(c.own));
        if (c.looksLike) LookLike(*object, Card(c.looksLike));
        object->CaptureCopiableValues(*chest);
        EXPECT_EQ(Contents(*chest), c.expected);

        // A fresh object of the base card takes the copied values from the chest.
        if (!c.looksLike) continue;
        CObject* copy = Token(Card(c.own));
        copy->ApplyCopiableValues(*chest);
        const CCardCharacteristics& want = Card(c.looksLike)->GetCharacteristics();
        const CCardCharacteristics& got = copy->GetCharacteristics();
        EXPECT_EQ(got.GetCardType()->GetMask(), want.GetCardType()->GetMask());
        EXPECT_EQ(got.GetSubType()->GetIds(), want.GetSubType()->GetIds());
        EXPECT_EQ(got.GetSupertype()->GetIds(), want.GetSupertype()->GetIds());
        EXPECT_EQ(got.GetPower(), want.GetPower());
        EXPECT_EQ(got.GetToughness(), want.GetToughness());
    }
}

// What a copy effect made of an object is what a copy of it copies: the record of the last
// evaluation, not the card its characteristics come from; back on its own card the object
// copies as that card again.
TEST_F(CopiableValuesTest, ACopyOfACopyTakesTheCopiedValuesWithTheirExceptions)
{
    const CardSpecPtr boar = Card(L"THORNBACK_BOAR");
    CObject* original = Token(boar);
    chest->SetInt(CObject::COPY_KEY_BASE_CARD, boar->GetOrreryNumber());
    chest->SetInt(CObject::COPY_KEY_POWER, 1);
    chest->SetCardType(CObject::COPY_KEY_TYPES_ADDED, CARD_TYPE_ARTIFACT);
    original->ApplyCopiableValues(*chest);
    ASSERT_TRUE(original->GetCopiableValues().inUse);
    EXPECT_EQ(original->GetCopiableValues().object, original);
    EXPECT_EQ(original->GetCopiableValues().power, boar->GetPower() + 1);

    CDataChest* second = duel->GetLoggedChests().Acquire(CHEST_TAG_SCRATCH);
    original->CaptureCopiableValues(*second);
    const std::map<int32_t, int32_t> exceptions = {
        {-4000, boar->GetOrreryNumber()}, {-4001, 1}, {-4300, CARD_TYPE_ARTIFACT}};
    EXPECT_EQ(Contents(*second), exceptions);
    CObject* copy = Token(boar);
    copy->ApplyCopiableValues(*second);
    EXPECT_EQ(copy->GetCharacteristics().GetPower(), boar->GetPower() + 1);
    EXPECT_TRUE(copy->HasCardType(CARD_TYPE_ARTIFACT));

    // An object that is no longer changed by a copy effect is its own card again.
    original->ResetCharacteristics();
    EXPECT_FALSE(original->GetCopiableValues().inUse);
    original->CaptureCopiableValues(*second);
    EXPECT_EQ(Contents(*second), (std::map<int32_t, int32_t>{{-4000, boar->GetOrreryNumber()}}));
    second->Release();
}

// Abilities a copied object gained or lost travel as ability ids; the copy gains and loses them.
TEST_F(CopiableValuesTest, GainedAndLostAbilitiesTravelInTheChest)
{
    const CardSpecPtr vessa = Card(L"VESSA_GROVE_WARDEN");
    const CCardAbility* gained = Card(L"HEARTHKEEPER")->GetAbilities().at(0).get();
    const CCardAbility* lost = vessa->GetAbilities().at(0).get();
    CObject* original = Token(vessa);
    original->GetCharacteristics().AddAbility(gained, false, nullptr, nullptr);
    original->GetCharacteristics().RemoveAbility(lost);
    original->RefreshCopiableValues();
    original->CaptureCopiableValues(*chest);
    EXPECT_EQ(Contents(*chest), (std::map<int32_t, int32_t>{{-4000, vessa->GetOrreryNumber()},
                                                            {-4700, gained->GetIdentifier()},
                                                            {-4800, lost->GetIdentifier()}}));

    CObject* copy = Token(vessa);
    chest->SetInt(-4701, 0x7FFFFF00); // no such ability: skipped
    copy->ApplyCopiableValues(*chest);
    EXPECT_TRUE(copy->GetCharacteristics().HasAbility(gained));
    EXPECT_FALSE(copy->GetCharacteristics().HasAbility(lost));
    EXPECT_NE(std::as_const(copy->GetAbilitySet()).Find(gained), nullptr)
        << "the gained ability has an ability of the copy to listen through";
}

// A copy of a spell is made of the copied spell's card: every evaluation resets it and applies
// its counters once, as for any other object.
TEST_F(CopiableValuesTest, ASpellCopyIsResetAndCountedLikeAnyObject)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash boar card=THORNBACK_BOAR"));
    CObject* boar = board.Get("boar");
    boar->SetIsCopy(true);
    boar->AddCounters(static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne()), 1);
    boar->GetCharacteristics().AddPower(5); // left over from before: the reset takes it away
    for (int pass = 0; pass < 2; ++pass) {
        duel->GetStateBasedActions().ReevaluateContinuousEffects();
        EXPECT_EQ(boar->GetCharacteristics().GetPower(), 4) << "pass " << pass;
    }
}

TEST_F(CopiableValuesTest, AppliedListsStopAtTheirFirstGapAndAnotherBaseCardReloads)
{
    CObject* boar = Token(Card(L"THORNBACK_BOAR"));
    const CardSpecPtr golem = Card(L"RUSTPLATE_GOLEM");
    int32_t legendary = -1;
    ASSERT_TRUE(CTypeRegistry::Instance()->FindSupertypeByName(L"Legendary", legendary));
    chest->SetInt(CObject::COPY_KEY_BASE_CARD, golem->GetOrreryNumber());
    chest->SetSupertype(-4100, legendary);
    chest->SetSubType(-4102, Subtype(L"Knight")); // -4101 missing: never read
    chest->SetInt(-4500, Subtype(L"Knight"));     // a compartment of another kind ends the list
    chest->SetInt(CObject::COPY_KEY_POWER, 2);
    boar->ApplyCopiableValues(*chest);
    const CCardCharacteristics& c = boar->GetCharacteristics();
    EXPECT_EQ(c.GetCardSpec(), golem.get());
    EXPECT_TRUE(c.GetCardType()->HasType(CARD_TYPE_ARTIFACT));
    EXPECT_TRUE(c.GetSupertype()->HasSupertype(legendary));
    EXPECT_FALSE(c.GetSubType()->HasType(Subtype(L"Knight")));
    EXPECT_TRUE(c.GetSubType()->HasType(Subtype(L"Golem")));
    EXPECT_EQ(c.GetPower(), golem->GetPower() + 2);
    EXPECT_EQ(boar->GetController(), ash) << "what it copies does not change who controls it";

    chest->Clear();
    chest->SetInt(CObject::COPY_KEY_BASE_CARD, 987654); // no such card: the current one stays
    boar->ApplyCopiableValues(*chest);
    EXPECT_EQ(boar->GetCharacteristics().GetCardSpec(), golem.get());
}

TEST_F(CopiableValuesTest, AFaceDownPermanentIsAColourlessTwoTwoUntilTurnedFaceUp)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash vessa card=VESSA_GROVE_WARDEN"));
    CObject* vessa = board.Get("vessa");
    const int32_t records = duel_test::CountRecords(*duel, UNDO_OBJECT_FLAG);
    vessa->TurnFaceDown();
    vessa->TurnFaceDown();
    EXPECT_EQ(duel_test::CountRecords(*duel, UNDO_OBJECT_FLAG), records + 1) << "a second turn changes nothing";
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    const CCardCharacteristics& c = vessa->GetCharacteristics();
    EXPECT_EQ(c.GetPower(), 2);
    EXPECT_EQ(c.GetToughness(), 2);
    EXPECT_EQ(c.GetCardType()->GetMask(), 1u << CARD_TYPE_CREATURE);
    EXPECT_TRUE(c.GetSubType()->IsEmpty());
    EXPECT_TRUE(c.GetSupertype()->GetIds().empty());
    EXPECT_EQ(c.GetColour().GetMask(), 0u);

    vessa->TurnFaceUp();
    duel->GetStateBasedActions().ReevaluateContinuousEffects();
    EXPECT_FALSE(vessa->IsFaceDown());
    EXPECT_EQ(vessa->GetCharacteristics().GetToughness(), 4);
    EXPECT_FALSE(vessa->GetCharacteristics().GetSupertype()->GetIds().empty());
}

TEST_F(CopiableValuesTest, ScriptsStoreAndUseCopiableValuesAndTurnObjectsFaceDown)
{
    qv_Lua_NewClassMetatable(L, "__Object");
    CLuaClass<CObject>::FillMetatable(L);
    lua_settop(L, 0);
    qv_Lua_NewClassMetatable(L, "__DataChest");
    CLuaClass<CDataChest>::FillMetatable(L);
    lua_settop(L, 0);
    CObject* golem = Token(Card(L"RUSTPLATE_GOLEM"));
    CObject* boar = Token(Card(L"THORNBACK_BOAR"));
    LookLike(*golem, Card(L"VESSA_GROVE_WARDEN"));
    CLuaClass<CObject>::Push(L, golem);
    lua_setglobal(L, "golem");
    CLuaClass<CObject>::Push(L, boar);
    lua_setglobal(L, "boar");
    CLuaClass<CDataChest>::Push(L, chest);
    lua_setglobal(L, "chest");

    ASSERT_EQ(RunScript("golem:StoreCopiableValues(chest) boar:UseCopiableValues(chest) boar:UseCopiableValues(nil)"),
              0)
        << lastError;
    EXPECT_EQ(chest->GetInt(CObject::COPY_KEY_BASE_CARD), Card(L"RUSTPLATE_GOLEM")->GetOrreryNumber());
    EXPECT_EQ(boar->GetCharacteristics().GetToughness(), 4);
    ASSERT_EQ(RunScript("boar:TurnFaceDown()"), 0) << lastError;
    EXPECT_TRUE(boar->IsFaceDown());
    ASSERT_EQ(RunScript("boar:TurnFaceUp()"), 0) << lastError;
    EXPECT_FALSE(boar->IsFaceDown());
}

TEST_F(CopiableValuesTest, ATokenCopyCountsItsCountersOncePerEvaluation)
{
    duel_test::BoardBuilder board(*duel);
    ASSERT_TRUE(board.Build("battlefield ash golem card=RUSTPLATE_GOLEM"));
    ASSERT_EQ(duel->PutTokenCopies(board.Get("golem"), 1, ash, nullptr, CDuel::TokenAttackTarget{}, false), 1);
    PerformQueuedZoneMoves(*duel);
    CObject* copy = duel->GetDuelZone(ZONE_BATTLEFIELD)->back();
    ASSERT_TRUE(copy->IsToken());
    copy->AddCounters(static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne()), 2);
    for (int pass = 0; pass < 3; ++pass) {
        duel->GetStateBasedActions().ReevaluateContinuousEffects();
        EXPECT_EQ(copy->GetCharacteristics().GetPower(), 5) << "pass " << pass;
        EXPECT_EQ(copy->GetCharacteristics().GetToughness(), 5) << "pass " << pass;
    }
}

} // namespace
