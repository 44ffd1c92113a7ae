// Data chests of a duel built from the shipped decks: key allocation, kinds, nested chests,
// pools, forgetting, copies (within a duel and from another one), the undo records with their undo
// and redo, and the "__DataChest" script methods.
#include "rules/duel/DataChest.h"

#include "engine/script/LuaTestUtil.h"
#include "rules/duel/Damage.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/ScriptSystem.h"
#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

namespace {

using namespace VOR;

// Joins a real two-player duel to a Lua state, so that one test can change a chest from a script
// and check it from C++, or the other way round. The player pointers belong to the duel and are
// valid only as long as it is.
class DataChestTest : public duel_test::DuelFixture, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        // These three classes get a metatable with no methods filled in: the scripts here only
        // pass such objects along and compare them. Players and chests have methods called on
        // them, so their metatables are filled.
        for (const char* name : {"__Object", "__Team", "__Damage"}) qv_Lua_NewClassMetatable(L, name);
        qv_Lua_NewClassMetatable(L, "__Player");
        CLuaClass<CPlayer>::FillMetatable(L);
        qv_Lua_NewClassMetatable(L, "__DataChest");
        CLuaClass<CDataChest>::FillMetatable(L);
        // Drops whatever the registration left, so that each test starts with an empty Lua stack.
        lua_settop(L, 0);
    }
    void TearDown() override
    {
        // The duel is destroyed while the fixture it was built from still stands.
        duel.reset();
        DuelFixture::TearDown();
    }
    // A logged chest under the script name "chest".
    CDataChest* BindChest(CDataChest* chest, const char* name = "chest")
    {
        // Takes a chest from either pool and hands it back, so that an Acquire can be wrapped in
        // the call. Releasing the chest stays with the test.
        CLuaClass<CDataChest>::Push(L, chest);
        lua_setglobal(L, name);
        return chest;
    }
    // The tests call this again for the same n and expect the same object, so it holds only while
    // the library keeps its order.
    CObject* Card(CPlayer* player, size_t n) { return player->GetLibrary().at(n); }
    void BindObject(CObject* object, const char* name)
    {
        CLuaClass<CObject>::Push(L, object);
        lua_setglobal(L, name);
    }
    int32_t Run(const std::string& code)
    {
        // A failing script marks the test as failed, with the Lua message, but lets it go on.
        const int status = RunScript(code);
        EXPECT_EQ(status, 0) << lastError;
        return status;
    }

    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
};

TEST_F(DataChestTest, NewKeysFollowTheHighestStoredKey)
{
    CDataChest* chest = BindChest(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    struct Step {
        const char* code;
        int32_t expectNextKey;
    };
    // All steps work on one chest, so each row builds on those before it. Key -1 asks for the next
    // new key. The number expected is the highest key plus one: storing under 7 makes it 8, and
    // neither -1102 nor 3 changes that. An empty chest has -1 as its highest key, which gives 0.
    const Step steps[] = {
        {"chest:Set_Int(-1, 10)", 1},    // the first new key is 0
        {"chest:Set_Int(-1, 11)", 2},    // then 1
        {"chest:Set_Int(7, 12)", 8},     // a stored key raises it
        {"chest:Set_Int(-1102, 13)", 8}, // engine keys never move it
        {"chest:Set_Int(3, 14)", 8},     // nor do lower keys
        {"chest:Clear()", 0},            // clearing starts again from 0
    };
    for (const Step& step : steps) {
        Run(step.code);
        EXPECT_EQ(chest->GetHighestKey() + 1, step.expectNextKey) << step.code;
    }
    Run("chest:Set_Int(-1, 5) chest:Set_Int(-1, 6)");
    EXPECT_EQ(chest->GetInt(0), 5);
    EXPECT_EQ(chest->GetInt(1), 6);
    chest->Release();
}

TEST_F(DataChestTest, KindsAndTheirArithmetic)
{
    BindChest(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    struct Case {
        const char* expression;
        double expected;
    };
    // The rows share one chest and must stay in this order. Key 20 goes 0 + 6 = 6, 6 - 10 = -4, -4
    // * 3 = -12. A read must match the stored kind: 2.5 read as an integer gives 0, not 2, and
    // once an integer is stored the float read gives 0. Integer division cuts towards zero, so 7 /
    // -2 is -3 and not -4. Setters are wrapped in a function called on the spot because Number
    // takes an expression.
    const Case cases[] = {
        {"(function() chest:Set_Float(1, 2.5) return chest:Get_Int(1) end)()", 0},
        {"chest:Get_Float(1)", 2.5},
        {"(function() chest:Set_Int(1, 4) return chest:GetType(1) end)()", CHEST_INT},
        {"chest:Get_Float(1)", 0},
        {"chest:Int_Add(20, 6)", 6}, // a missing key counts as 0
        {"chest:Int_Sub(20, 10)", -4},
        {"chest:Int_Mul(20, 3)", -12},
        {"(function() chest:Set_Int(21, 7) return chest:Int_Div(21, -2) end)()", -3},
        {"chest:Int_Div(21, 0)", -3}, // a zero divisor leaves the value
        {"chest:Int_Inc(21)", -2},
        {"chest:Int_Dec(22)", -1},
        {"chest:Int_Set(23, 9)", 9},
        {"chest:Int_Clear(23)", 0},
        {"chest:Int_Get(23)", 0},
        {"chest:Float_Add(30, 1.5)", 1.5},
        {"chest:Float_Mul(30, 4)", 6},
        {"chest:Float_Div(30, 0)", 6},
        {"chest:Float_Dec(30)", 5},
        {"chest:Float_Inc(30)", 6},
        {"chest:Float_Sub(30, 0.5)", 5.5},
        {"chest:Float_Set(31, 3)", 3},
        {"chest:Float_Clear(31)", 0},
        {"(function() chest:Set_Colour(40, 6) return chest:Get_Colour(40) + chest:Get_CardType(40) end)()", 6},
        {"(function() chest:Set_CardType(41, 2) chest:Set_SubType(42, 3) chest:Set_Supertype(43, 4) "
         "return chest:Get_CardType(41) * 100 + chest:Get_SubType(42) * 10 + chest:Get_Supertype(43) end)()",
         234},
        {"chest:GetType(999)", 0},
        {"(function() chest:Set_Assignment(40, 17) return chest:Get_Assignment(40) end)()", 17},
        {"chest:Get_Assignment(999)", 0},
    };
    // The fractions in the table (2.5, 1.5, 5.5) are exact in binary, so a stored float equals the
    // double it is compared with. A value such as 0.1 could fail here.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Number(c.expression), c.expected) << c.expression << lastError;
    // Reads never create compartments.
    const double before = Number("chest:Count()");
    Number("chest:Get_Int(500) + chest:Get_Float(501) + chest:GetType(502)");
    EXPECT_EQ(Number("chest:Count()"), before);
}

TEST_F(DataChestTest, CardPointersCountTheirReferencesAndKeyOrder)
{
    CDataChest* chest = BindChest(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH));
    CObject* a = Card(ash, 0);
    CObject* b = Card(ash, 1);
    BindObject(a, "a");
    BindObject(b, "b");
    // The keys are stored out of order on purpose. Key 2 becomes a card compartment without an
    // object and key 1 an integer, so neither counts for Get_NthCardPtr: index 0 is key 4 (b),
    // index 1 is key 9 (a) and index 2 finds nothing.
    Run("chest:Set_CardPtr(9, a) chest:Set_CardPtr(2, nil) chest:Set_Int(1, 5) chest:Set_CardPtr(4, b)");
    EXPECT_EQ(a->GetChestReferences(), 1);
    EXPECT_EQ(Text("chest:Get_NthCardPtr(0) == b"), "true"); // smallest key holding an object
    EXPECT_EQ(Text("chest:Get_NthCardPtr(1) == a"), "true");
    EXPECT_EQ(Text("chest:Get_NthCardPtr(2)"), "nil");
    // A negative index is the script's mistake.
    EXPECT_NE(RunScript("return chest:Get_NthCardPtr(-1)"), 0);
    EXPECT_NE(lastError.find("out of range"), std::string::npos) << lastError;

    Run("chest:Set_CardPtr(9, b)"); // replacing moves the reference
    EXPECT_EQ(a->GetChestReferences(), 0);
    // Object b now sits under keys 4 and 9, one reference for each compartment. The chest still
    // has four compartments, 1, 2, 4 and 9, as replacing a value adds none.
    EXPECT_EQ(b->GetChestReferences(), 2);
    EXPECT_EQ(Number("chest:Count()"), 4);
    Run("chest:Free_Compartment(4)");
    EXPECT_EQ(b->GetChestReferences(), 1);
    EXPECT_EQ(Number("chest:Count()"), 3);

    // Only keys 0 .. count-1 are searched.
    EXPECT_FALSE(chest->ContainsCardPtr(b, 1));
    // So far b is only under key 9, outside the single key searched. Stored under 0 as well, it is
    // found with a count of 1, while a count of 0 looks at no key.
    chest->SetCardPtr(0, b);
    EXPECT_TRUE(chest->ContainsCardPtr(b, 1));
    EXPECT_FALSE(chest->ContainsCardPtr(b, 0));

    // The flag methods need an object in a card compartment.
    Run("chest:Protect_CardPtr(1) chest:Protect_CardPtr(2) chest:Protect_CardPtr(77) chest:QueryUnselect_CardPtr(0)");
    // Key 1 holds an integer, key 2 a card compartment without an object and key 77 nothing. The
    // calls on them pass without a script error, set no flag and create no compartment; only key
    // 0, which holds b, takes its flag.
    EXPECT_EQ(chest->GetFlags(1), 0);
    EXPECT_EQ(chest->GetFlags(2), 0);
    EXPECT_EQ(chest->FindCompartment(77), nullptr);
    EXPECT_TRUE(chest->IsQueryUnselected(0));

    // Keys 0 and 9 still hold b at this point, so the release has two references to give up.
    chest->Release();
    EXPECT_EQ(b->GetChestReferences(), 0); // the return emptied the chest
}

TEST_F(DataChestTest, NestedChestsAndPools)
{
    CDataChestPool& logged = duel->GetLoggedChests();
    CDataChest* chest = BindChest(logged.Acquire(CHEST_TAG_DUEL));
    EXPECT_EQ(Text("chest:Make_Targets(3) == chest:Get_Targets(3)"), "true");
    Run("chest:Get_Targets(3):Set_Int(0, 1)");
    EXPECT_EQ(Text("chest:Make_Targets(3) == chest:Get_Targets(3)"), "true"); // the same chest again
    EXPECT_EQ(Number("chest:Get_Targets(3):Count()"), 0);                     // emptied
    // From here the list made by the script is looked at from C++: it knows its pool and the key
    // it has in its parent.
    CDataChest* targets = chest->GetTargets(3);
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->GetPool(), &logged); // a logged chest's nested chests are logged too
    EXPECT_EQ(targets->GetKeyInParent(), 3);
    EXPECT_EQ(Text("chest:Get_NthTargets(0) == chest:Get_Targets(3)"), "true");

    // A nested chest replaced under the same key goes back to its pool.
    CDataChest* first = chest->MakeChest(5);
    // Make_Targets above emptied and reused the list under its key, but MakeChest hands out a
    // different chest. A pointer kept from the first call therefore points to a chest that is no
    // longer in use.
    CDataChest* second = chest->MakeChest(5);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->IsInUse());
    EXPECT_EQ(chest->GetChest(5), second);

    // A chest returned empty is the next one handed out.
    CDataChest* scratch = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
    scratch->SetInt(0, 1, true);
    // The return empties the chest and makes it the preferred free one. The next Acquire uses that
    // preference up, so GetPreferredFree gives null until another chest comes back.
    scratch->Release();
    EXPECT_EQ(duel->GetScratchChests().GetPreferredFree(), scratch);
    EXPECT_EQ(duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH), scratch);
    EXPECT_EQ(scratch->Count(), 0);
    EXPECT_EQ(duel->GetScratchChests().GetPreferredFree(), nullptr);
    scratch->Release();

    // Every chest in use: the pool grows by half again.
    CDataChestPool pool(duel.get(), 4, false);
    // The fifth request finds all four chests taken. The pool goes from 4 to 7, and the new chest
    // has index 4, the first of those added. The pointers in held are still used after the growth,
    // so growing must not move chests already handed out.
    std::vector<CDataChest*> held;
    for (int i = 0; i < 5; ++i) held.push_back(pool.Acquire(CHEST_TAG_SCRATCH));
    EXPECT_EQ(pool.Size(), 7);
    EXPECT_EQ(held[4]->GetPoolIndex(), 4);
    // Indices from outside never grow a pool past its bound.
    EXPECT_EQ(pool.GetAt(-1, 0), nullptr);
    EXPECT_EQ(pool.GetAt(CDataChestPool::MAX_POOL_SIZE, 0), nullptr);
    EXPECT_EQ(pool.Size(), 7);
    // An index within the bound grows the pool just far enough, so index 20 gives a size of 21.
    // The chest comes with one reference taken, which the caller must release like that of an
    // acquired one.
    CDataChest* far = pool.GetAt(20, 0);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(pool.Size(), 21);
    EXPECT_EQ(far->GetReferences(), 1);
    far->Release();
    for (CDataChest* c : held) c->Release();
    EXPECT_EQ(pool.CountInUse(), 0);
    chest->Release();
}

TEST_F(DataChestTest, ForgettingObjectsAndPlayers)
{
    CDataChest* chest = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
    CObject* a = Card(ash, 0);
    CObject* lki = Card(ash, 1);
    struct Case {
        int32_t key;
        int32_t flags;
        CObject* replacement;
        CObject* expectFirst;
        CObject* expectSecond;
    };
    // Each row is forgotten twice. Under key 1 the first call uses up the protection and keeps a,
    // and the second clears it. Under key 2 the first call puts lki in its place, so the second no
    // longer finds a and changes nothing. A shielded key without a replacement and the iteration
    // key keep a both times.
    const Case cases[] = {
        {0, 0, lki, nullptr, nullptr},              // plain: forgotten at once
        {1, CHEST_FLAG_PROTECTED, lki, a, nullptr}, // protected once, then forgotten
        {2, CHEST_FLAG_LKI_SHIELD, lki, lki, lki},  // shielded: the replacement
        {3, CHEST_FLAG_LKI_SHIELD, nullptr, a, a},  // shielded without one: unchanged
        {CHEST_KEY_ITERATED_OBJECT, 0, lki, a, a},  // the iteration key is the engine's
    };
    for (const Case& c : cases) {
        chest->Clear();
        chest->SetCardPtr(c.key, a);
        chest->SetFlags(c.key, c.flags);
        chest->ForgetObject(a, c.replacement, false);
        EXPECT_EQ(chest->GetCardPtr(c.key), c.expectFirst) << c.key;
        EXPECT_EQ(chest->GetFlags(c.key) & CHEST_FLAG_PROTECTED, 0) << c.key;
        chest->ForgetObject(a, c.replacement, false);
        EXPECT_EQ(chest->GetCardPtr(c.key), c.expectSecond) << c.key;
    }

    // Deep forgetting reaches nested target lists; a shallow one does not.
    chest->Clear();
    // The last argument of ForgetObject chooses between shallow and deep.
    chest->MakeTargets(0)->SetCardPtr(0, a);
    chest->ForgetObject(a, nullptr, false);
    EXPECT_EQ(chest->GetTargets(0)->GetCardPtr(0), a);
    // The nested list is a scratch chest itself, so asking the pool finds a even though the outer
    // chest does not hold it directly.
    EXPECT_TRUE(duel->GetScratchChests().AnyHoldsObject(a));
    chest->ForgetObject(a, nullptr, true);
    EXPECT_EQ(chest->GetTargets(0)->GetCardPtr(0), nullptr);

    chest->SetPlayerPtr(1, brine);
    chest->SetPlayerPtr(CHEST_KEY_ITERATED_PLAYER, brine);
    // As with objects, the iteration key is left alone while an ordinary key is cleared.
    chest->ForgetPlayer(brine, false);
    EXPECT_EQ(chest->GetPlayerPtr(1), nullptr);
    EXPECT_EQ(chest->GetPlayerPtr(CHEST_KEY_ITERATED_PLAYER), brine);
    chest->Release();

    // A player who leaves the game is forgotten by every logged chest.
    CDataChest* logged = duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL);
    logged->SetPlayerPtr(0, brine);
    logged->SetPlayerPtr(1, ash);
    // ForgetPlayer is not called here: losing the game must itself reach the chests of the logged
    // pool. Only brine is cleared, and ash stays under key 1.
    brine->LoseGame();
    EXPECT_EQ(logged->GetPlayerPtr(0), nullptr);
    EXPECT_EQ(logged->GetPlayerPtr(1), ash);
    logged->Release();
}

TEST_F(DataChestTest, CopiesWithinADuelAndFromAnother)
{
    CDataChest* source = BindChest(duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL), "source");
    CDataChest* copy = BindChest(duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL), "copy");
    CDataChest* shared = duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL);
    // One compartment for each way of copying follows: a plain value, references to a player and a
    // card, an owned target list, a shared chest and a damage record. The target definition
    // belongs to the chest as a whole, not to a key.
    source->SetInt(0, 4);
    source->SetPlayerPtr(1, brine);
    source->SetCardPtr(2, Card(brine, 0));
    source->SetFlags(2, CHEST_FLAG_NOT_COPIED | CHEST_FLAG_PROTECTED);
    source->SetAssignment(2, 8);
    source->MakeTargets(3)->SetCardPtr(0, Card(brine, 1));
    source->SetSharedChest(4, shared);
    source->SetDamage(5, CDamage(3, 1, Card(ash, 0), nullptr, brine, 0));
    source->AttachTargetDefinition(nullptr, 2);

    Run("copy:CopyFrom(source)");
    EXPECT_EQ(copy->Count(), source->Count());
    EXPECT_EQ(copy->GetInt(0), 4);
    EXPECT_EQ(copy->GetFlags(2), CHEST_FLAG_PROTECTED); // bit 0 stays behind
    EXPECT_EQ(copy->GetAssignment(2), 8);
    ASSERT_NE(copy->GetTargets(3), nullptr);
    EXPECT_NE(copy->GetTargets(3), source->GetTargets(3)); // target lists are copied
    EXPECT_EQ(copy->GetTargets(3)->GetCardPtr(0), Card(brine, 1));
    EXPECT_EQ(copy->GetSharedChest(4), shared); // shared chests are shared
    EXPECT_EQ(shared->GetReferences(), 2);
    ASSERT_NE(copy->GetDamage(5), nullptr);
    EXPECT_NE(copy->GetDamage(5), source->GetDamage(5));
    // The amount is the sum of the first two numbers given to CDamage, 3 + 1.
    EXPECT_EQ(copy->GetDamage(5)->GetAmount(), 4);
    EXPECT_EQ(copy->GetTargetDefinitionIndex(), 2);
    // One reference comes from the source and one from the copy, both under key 2.
    EXPECT_EQ(Card(brine, 0)->GetChestReferences(), 2);

    // Copying from nil empties the copy, which also gives back its reference to the shared chest:
    // 2 falls to 1.
    Run("copy:CopyFrom(nil)");
    EXPECT_EQ(copy->Count(), 0);
    EXPECT_EQ(shared->GetReferences(), 1);

    // The computer opponent's copy of the duel: references by identity, nested chests by index.
    int context = 0;
    std::string error;
    std::unique_ptr<CDuel> other = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &context);
    ASSERT_NE(other, nullptr) << error;
    // The chest is taken at the source's own pool index, as nested chests are matched between the
    // two duels by index.
    CDataChest* mine = other->GetLoggedChests().GetAt(source->GetPoolIndex(), CHEST_TAG_DUEL);
    mine->CopyFromOtherDuel(*source);
    // Nothing in the copy may point into the first duel. Players are matched by unique id and
    // cards by id, and the checks below ask each result for its duel.
    CPlayer* otherBrine = other->FindPlayerByUniqueId(brine->GetUniqueId());
    ASSERT_NE(otherBrine, nullptr);
    EXPECT_NE(otherBrine, brine);
    EXPECT_EQ(mine->GetPlayerPtr(1), otherBrine);
    ASSERT_NE(mine->GetCardPtr(2), nullptr);
    EXPECT_EQ(mine->GetCardPtr(2)->GetDuel(), other.get());
    EXPECT_EQ(mine->GetCardPtr(2)->GetId(), Card(brine, 0)->GetId());
    ASSERT_NE(mine->GetTargets(3), nullptr);
    EXPECT_EQ(mine->GetTargets(3)->GetPoolIndex(), source->GetTargets(3)->GetPoolIndex());
    EXPECT_EQ(mine->GetTargets(3)->GetDuel(), other.get());
    EXPECT_EQ(mine->GetTargets(3)->GetCardPtr(0)->GetId(), Card(brine, 1)->GetId());
    EXPECT_EQ(mine->GetSharedChest(4)->GetDuel(), other.get());
    EXPECT_EQ(mine->GetFlags(2), CHEST_FLAG_PROTECTED);
    // The other duel's chest is released while its pool still exists, and that duel goes before
    // the chests of the first one.
    mine->Release();
    other.reset();

    source->Release();
    copy->Release();
    shared->Release();
}

TEST_F(DataChestTest, LoggedChangesUndoAndRedo)
{
    CUndoBuffer& undo = duel->GetUndoBuffer();
    CDataChest* chest = duel->GetLoggedChests().Acquire(CHEST_TAG_DUEL);
    CObject* a = Card(ash, 0);
    chest->SetInt(0, 1);
    chest->SetCardPtr(1, a);
    // Only what follows is undone. At this point the chest has two compartments, the integer 1
    // under key 0 and a under key 1.
    const int32_t start = undo.GetRecordCount();

    // Each change, then what it must look like before and after.
    chest->SetInt(0, 2);
    chest->SetFloat(0, 1.5f); // a change of kind
    chest->SetCardPtr(1, nullptr);
    chest->OrFlags(2, CHEST_FLAG_PROTECTED); // makes a bare compartment
    chest->SetAssignment(0, 6);
    chest->MakeTargets(3)->SetInt(0, 9);
    chest->SetDamage(4, CDamage(2, 0, a, nullptr, brine, 0));
    chest->AttachTargetDefinition(nullptr, 1);
    // Key 0 now holds 1.5 and the assignment 6, so the records must keep enough to bring back a
    // whole compartment, not just a number.
    chest->RemoveCompartment(0);
    const int32_t end = undo.GetRecordCount();
    ASSERT_GT(end, start);
    for (int32_t i = start; i < end; ++i) {
        const int32_t kind = undo.RecordAt(i)->kind;
        // This relies on the chest kinds lying next to each other in the enumeration. A new kind
        // of chest record has to be placed between these two ends.
        EXPECT_TRUE(kind >= UNDO_CHEST_VALUE && kind <= UNDO_CHEST_COMPARTMENT_ASSIGNMENT) << kind;
    }

    // Backwards through every record: the state from before.
    for (int32_t i = end - 1; i >= start; --i) CDataChest::ApplyRecord(*duel, *undo.RecordAt(i), true);
    // Newest first is the only order that works: key 0 went from 1 to 2 to 1.5 and was then
    // removed, and its oldest record has to be written last for 1 to remain. Keys 2, 3 and 4 were
    // made after the start, so they are gone.
    EXPECT_EQ(chest->Count(), 2);
    EXPECT_EQ(chest->GetInt(0), 1);
    EXPECT_EQ(chest->GetAssignment(0), 0);
    EXPECT_EQ(chest->GetCardPtr(1), a);
    EXPECT_EQ(chest->GetTargetDefinitionIndex(), -1);
    EXPECT_EQ(chest->FindCompartment(2), nullptr);

    // Forwards again: the state from after.
    for (int32_t i = start; i < end; ++i) CDataChest::ApplyRecord(*duel, *undo.RecordAt(i), false);
    EXPECT_EQ(chest->FindCompartment(0), nullptr);
    EXPECT_EQ(chest->GetCardPtr(1), nullptr);
    // Storing null cleared the object but kept the compartment and its kind.
    EXPECT_EQ(chest->GetCompartmentKind(1), CHEST_CARD);
    EXPECT_EQ(chest->GetFlags(2), CHEST_FLAG_PROTECTED);
    ASSERT_NE(chest->GetTargets(3), nullptr);
    // The nested list went away with the undo and has to come back with its contents.
    EXPECT_EQ(chest->GetTargets(3)->GetInt(0), 9);
    ASSERT_NE(chest->GetDamage(4), nullptr);
    EXPECT_EQ(chest->GetDamage(4)->GetAmount(), 2);
    EXPECT_EQ(chest->GetDamage(4)->GetReceivingPlayer(), brine);
    EXPECT_EQ(chest->GetTargetDefinitionIndex(), 1);

    // Rolling the duel back restores the chest and drops the records.
    undo.RollBackTo(start);
    // The redo above left the chest as it was after the last record, which is the state a
    // roll-back has to begin from.
    EXPECT_EQ(undo.GetRecordCount(), start);
    EXPECT_EQ(chest->GetInt(0), 1);
    EXPECT_EQ(chest->GetCardPtr(1), a);
    EXPECT_EQ(chest->Count(), 2);
    EXPECT_EQ(a->GetChestReferences(), 1);

    // Silent changes, unchanged values and scratch chests write nothing.
    chest->SetInt(0, 1);
    // The third argument makes the change silent. The value becomes 5 without a record, so an undo
    // could not bring the 1 back.
    chest->SetInt(0, 5, true);
    CDataChest* scratch = duel->GetScratchChests().Acquire(CHEST_TAG_SCRATCH);
    scratch->SetInt(0, 1);
    // A nested chest follows its parent: made in a scratch chest, it writes no records either.
    scratch->MakeChest(1)->SetInt(0, 2);
    EXPECT_EQ(undo.GetRecordCount(), start);
    scratch->Release();
    chest->Release();
}

TEST_F(DataChestTest, PlayersKeepTheirChestAndFlipsInIt)
{
    CLuaClass<CPlayer>::Push(L, ash);
    lua_setglobal(L, "ash");
    // The chest is made once and then kept, so two calls give the same one.
    EXPECT_EQ(Text("ash:PlayerDataChest() == ash:PlayerDataChest()"), "true");
    Run("ash:PlayerDataChest():Set_Int(4, 44)");
    ASSERT_NE(ash->FindDataChest(), nullptr);
    EXPECT_EQ(ash->FindDataChest()->GetInt(4), 44);
    EXPECT_TRUE(ash->FindDataChest()->IsLogged());

    // A flip stores its result in the player's logged chest, so rolling back that chest's records
    // takes the flip back too. With the compartment gone the result reads as 0.
    const int32_t start = duel->GetUndoBuffer().GetRecordCount();
    const int32_t result = ash->FlipCoin();
    EXPECT_EQ(ash->GetFlipResult(), result);
    EXPECT_EQ(ash->FindDataChest()->GetInt(CPlayer::FLIP_RESULT_KEY), result);
    duel->GetUndoBuffer().RollBackTo(start);
    EXPECT_EQ(ash->FindDataChest()->GetCompartmentKind(CPlayer::FLIP_RESULT_KEY), CHEST_EMPTY);
    EXPECT_EQ(ash->GetFlipResult(), 0);
}

} // namespace
