// Damage records as selectors over a list of damage entries, and their script methods.
#include "rules/duel/Damage.h"

#include "engine/script/LuaTestUtil.h"
#include "rules/duel/DuelFixture.h"
#include "rules/duel/StateBasedActions.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace VOR;

// Builds a two-player duel for each test and picks two cards from the first player's library and
// one from the second's, to serve as sources and receivers.
class DamageTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoPlayerConfig());
        // A failed assertion here returns from SetUp, leaving the player and object pointers null.
        ASSERT_NE(duel, nullptr);
        ash = duel->GetPlayers()[0];
        brine = duel->GetPlayers()[1];
        a = ash->GetLibrary()[0];
        b = ash->GetLibrary()[1];
        c = brine->GetLibrary()[0];
    }
    void TearDown() override
    {
        // The duel goes before the base fixture is torn down, in reverse order of SetUp.
        duel.reset();
        DuelFixture::TearDown();
    }
    static DamageEntry Entry(int32_t amount, CObject* source, CObject* object, CPlayer* player, uint32_t flags)
    {
        DamageEntry e;
        e.amount = amount;
        e.source = source;
        e.receivingObject = object;
        e.receivingPlayer = player;
        e.flags = flags;
        return e;
    }
    static std::vector<int32_t> Amounts(const DamageList& list)
    {
        std::vector<int32_t> out;
        for (const DamageEntry& e : list) out.push_back(e.amount);
        return out;
    }

    // Owns the duel; the raw pointers below are borrowed from it and must not be used after it is
    // reset.
    std::unique_ptr<CDuel> duel;
    CPlayer* ash = nullptr;
    CPlayer* brine = nullptr;
    CObject* a = nullptr;
    CObject* b = nullptr;
    CObject* c = nullptr;
};

TEST_F(DamageTest, SelectorsMatchOnTheirFieldsAndFlags)
{
    // The two entries differ in source, kind of receiver and flag, so each selector field can tell
    // them apart.
    const DamageEntry toBrine = Entry(3, a, nullptr, brine, DAMAGE_COMBAT);
    const DamageEntry toObject = Entry(2, b, c, nullptr, DAMAGE_UNPREVENTABLE);
    struct Case {
        const char* what;
        // A null pointer or zero flags in a selector places no condition, which is why the empty
        // record matches both entries. Conditions that are set must all hold: source a with object
        // c matches neither, as one entry fails on the object and the other on the source.
        CDamage selector;
        bool matchesBrine;
        bool matchesObject;
    } cases[] = {
        {"empty record", CDamage(), true, true},
        {"source a", CDamage::Selector(a, nullptr, nullptr), true, false},
        {"receiver brine", CDamage::Selector(nullptr, nullptr, brine), true, false},
        {"receiving object c", CDamage::Selector(nullptr, c, nullptr), false, true},
        {"combat only", CDamage::Selector(nullptr, nullptr, nullptr, DAMAGE_COMBAT), true, false},
        {"unpreventable only", CDamage::Selector(nullptr, nullptr, nullptr, DAMAGE_UNPREVENTABLE), false, true},
        {"source a and object c", CDamage::Selector(a, c, nullptr), false, false},
    };
    for (const Case& t : cases) {
        EXPECT_EQ(t.selector.Matches(toBrine), t.matchesBrine) << t.what;
        EXPECT_EQ(t.selector.Matches(toObject), t.matchesObject) << t.what;
    }
}

TEST_F(DamageTest, AmountsKeepPreventableAndUnpreventableApart)
{
    CDamage total;
    // Add files each amount by the entry's unpreventable flag and merges the flags, so one record
    // can be combat and unpreventable at once.
    total.Add(Entry(3, a, nullptr, brine, DAMAGE_COMBAT));
    total.Add(Entry(4, a, nullptr, brine, DAMAGE_UNPREVENTABLE));
    EXPECT_EQ(total.GetPreventableAmount(), 3);
    EXPECT_EQ(total.GetUnpreventableAmount(), 4);
    EXPECT_EQ(total.GetAmount(), 7);
    EXPECT_EQ(total.GetFlags(), DAMAGE_COMBAT | DAMAGE_UNPREVENTABLE);
    EXPECT_TRUE(total.IsCombat());
    CDamage copy(total);
    EXPECT_EQ(copy.GetAmount(), 7);
    EXPECT_EQ(copy.GetProxyState(), nullptr);
    // A record finds its duel through the objects or players it names; with none there is no duel.
    EXPECT_EQ(CDamage(1, 0, nullptr, nullptr, nullptr, 0).GetDuel(), nullptr);
    EXPECT_EQ(CDamage(1, 0, nullptr, nullptr, brine, 0).GetDuel(), duel.get());
}

TEST_F(DamageTest, PreventionSkipsUnpreventableEntriesAndWalksInOrder)
{
    DamageList list = {Entry(3, a, nullptr, brine, 0), Entry(4, b, nullptr, brine, 0),
                       Entry(6, a, nullptr, brine, DAMAGE_UNPREVENTABLE)};
    // Takes 3 from the first entry and the remaining 2 from the second, passes over the
    // unpreventable 6, and returns the amount actually prevented. Entries reduced to 0 stay in the
    // list, so positions do not shift.
    EXPECT_EQ(CDamage().PreventAmount(list, 5), 5);
    EXPECT_EQ(Amounts(list), (std::vector<int32_t>{0, 2, 6}));
    EXPECT_EQ(CDamage().PreventAll(list), 2);
    EXPECT_EQ(Amounts(list), (std::vector<int32_t>{0, 0, 6}));
    // A negative request prevents nothing and must not add damage.
    EXPECT_EQ(CDamage().PreventAmount(list, -3), 0);

    DamageList mixed = {Entry(2, a, nullptr, brine, DAMAGE_COMBAT), Entry(2, a, nullptr, brine, 0)};
    EXPECT_EQ(CDamage::Selector(nullptr, nullptr, nullptr, DAMAGE_COMBAT).PreventAll(mixed), 2);
    EXPECT_EQ(Amounts(mixed), (std::vector<int32_t>{0, 2})) << "only the combat damage";
}

TEST_F(DamageTest, MultiplyKeepsEntriesAndHoldsTheRange)
{
    DamageList list = {Entry(3, a, nullptr, brine, 0), Entry(4, a, nullptr, brine, DAMAGE_UNPREVENTABLE),
                       Entry(5, b, nullptr, brine, 0)};
    // Unlike prevention, multiplying also reaches unpreventable entries: 3 and 4 become 6 and 8,
    // and the entry from b is left alone.
    CDamage::Selector(a, nullptr, nullptr).Multiply(list, 2);
    EXPECT_EQ(Amounts(list), (std::vector<int32_t>{6, 8, 5}));
    CDamage::Selector(a, nullptr, nullptr).Multiply(list, 0);
    EXPECT_EQ(Amounts(list), (std::vector<int32_t>{0, 0, 5}));
    // 5 times the largest int32_t would overflow, so the result is held at the maximum; the next
    // call checks the lower bound, where a negative factor gives 0.
    CDamage().Multiply(list, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(list[2].amount, std::numeric_limits<int32_t>::max());
    CDamage().Multiply(list, -1);
    EXPECT_EQ(list[2].amount, 0) << "damage never turns negative";
}

TEST_F(DamageTest, RedirectionMovesDamageOntoNewEntriesAtTheEnd)
{
    DamageList list = {Entry(3, a, nullptr, brine, DAMAGE_COMBAT), Entry(4, b, nullptr, brine, 0),
                       Entry(5, a, c, nullptr, 0)};
    const DamageList before = list;
    // With neither an object nor a player to receive it, the damage has to stay where it is rather
    // than vanish.
    CDamage::Selector(nullptr, nullptr, brine).RedirectAll(list, nullptr, nullptr);
    EXPECT_EQ(Amounts(list), Amounts(before)) << "no receiver: nothing changes";

    // Of the 5 to move, 3 come from the first entry, which leaves its place, and 2 from the
    // second, which keeps 2. The entry aimed at c does not match, and the moved parts are appended
    // in order, giving 2, 5, 3, 2.
    CDamage::Selector(nullptr, nullptr, brine).RedirectAmount(list, 5, c, nullptr);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(Amounts(list), (std::vector<int32_t>{2, 5, 3, 2}));
    EXPECT_EQ(list[0].source, b) << "the entry with more damage keeps the rest";
    EXPECT_EQ(list[0].receivingPlayer, brine);
    EXPECT_EQ(list[2].receivingObject, c) << "the first entry, taken whole";
    EXPECT_EQ(list[2].receivingPlayer, nullptr);
    EXPECT_EQ(list[2].source, a);
    EXPECT_EQ(list[2].flags, DAMAGE_COMBAT);
    EXPECT_EQ(list[3].source, b);
    EXPECT_EQ(list[3].flags, 0u);

    // All three entries aimed at c move to the end in their existing order. They already stood
    // behind the 2, so the amounts look unchanged and only the receivers show the move.
    CDamage::Selector(nullptr, c, nullptr).RedirectAll(list, nullptr, ash);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].receivingPlayer, brine);
    for (size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].receivingPlayer, ash);
    EXPECT_EQ(Amounts(list), (std::vector<int32_t>{2, 5, 3, 2}));
}

class DamageScriptTest : public DamageTest, public qvtest::ScriptFixture {
protected:
    void SetUp() override
    {
        DamageTest::SetUp();
        // The metatables are set up before the first Push of each class. The player's gets no
        // methods, as the scripts here only pass players around and compare them.
        qv_Lua_NewClassMetatable(L, LuaClassTraits<CDamage>::Name());
        CLuaClass<CDamage>::FillMetatable(L);
        qv_Lua_NewClassMetatable(L, LuaClassTraits<CObject>::Name());
        CLuaClass<CObject>::FillMetatable(L);
        qv_Lua_NewClassMetatable(L, "__Player");
        lua_settop(L, 0);
        CLuaClass<CPlayer>::Push(L, ash);
        lua_setglobal(L, "ash");
        CLuaClass<CPlayer>::Push(L, brine);
        lua_setglobal(L, "brine");
        CLuaClass<CObject>::Push(L, c);
        lua_setglobal(L, "c");
    }
    // Pushes the address of the caller's record, so that record must stay alive while scripts use
    // the global.
    void Publish(const char* name, CDamage& damage)
    {
        CLuaClass<CDamage>::Push(L, &damage);
        lua_setglobal(L, name);
    }
};

TEST_F(DamageScriptTest, ScriptMethodsReadAndActOnTheRoundsEntries)
{
    // A reference to the duel's own list. Script methods take no list argument; they reach this
    // one through the duel of the record they are called on.
    DamageList& working = duel->GetStateBasedActions().GetWorkingDamage();
    working = {Entry(3, a, nullptr, brine, DAMAGE_COMBAT), Entry(4, a, nullptr, brine, 0),
               Entry(2, b, nullptr, brine, DAMAGE_UNPREVENTABLE)};
    CDamage fromA(7, 0, a, nullptr, brine, DAMAGE_COMBAT);
    CDamage toBrine(0, 0, nullptr, nullptr, brine, 0);
    CDamage nothing;
    Publish("fromA", fromA);
    Publish("toBrine", toBrine);
    Publish("nothing", nothing);

    // Reads the record's own 7, not the 3 that the matching entry in the list holds.
    EXPECT_EQ(Number("fromA:GetAmount()"), 7);
    EXPECT_EQ(Text("fromA:IsCombat()"), "true");
    EXPECT_EQ(Text("toBrine:GetSource()"), "nil");
    EXPECT_EQ(Text("fromA:GetReceivingObject()"), "nil");
    // Pushing the same player twice must yield the same Lua object, or scripts could not compare
    // players.
    EXPECT_EQ(Text("rawequal(toBrine:GetReceivingPlayer(), brine)"), "true");
    // Works as in the C++ calls: 3 from the first entry, 2 from the second, and the unpreventable
    // 2 is untouched.
    EXPECT_EQ(Number("toBrine:PreventAmount(5)"), 5);
    EXPECT_EQ(Amounts(working), (std::vector<int32_t>{0, 2, 2}));
    EXPECT_EQ(Number("toBrine:PreventAll()"), 2) << "the unpreventable entry is not counted";
    // Overwrites the record in place, so the global published earlier still refers to it.
    toBrine = CDamage(0, 0, nullptr, nullptr, brine, 0);
    RunScript("toBrine:Multiply(3)");
    EXPECT_EQ(lastError, "");
    EXPECT_EQ(Amounts(working), (std::vector<int32_t>{0, 0, 6}));
    RunScript("toBrine:RedirectAllTo(nil)");
    EXPECT_EQ(working.back().receivingPlayer, brine);
    // The 6 is split into 2 that stay with brine and 4 for c. Being unpreventable does not stop
    // damage from being redirected.
    RunScript("toBrine:RedirectAmountTo(4, c)");
    EXPECT_EQ(lastError, "");
    ASSERT_EQ(working.size(), 4u);
    EXPECT_EQ(working.back().receivingObject, c);
    EXPECT_EQ(working.back().amount, 4);
    RunScript("toBrine:RedirectAllTo(ash)");
    EXPECT_EQ(lastError, "");
    // Entries aimed at c do not match toBrine and are skipped; whatever has no receiving object
    // must now be aimed at ash.
    for (const DamageEntry& e : working) {
        if (!e.receivingObject) {
            EXPECT_EQ(e.receivingPlayer, ash);
        }
    }
    EXPECT_EQ(Number("nothing:PreventAll()"), 0) << "a record of no duel finds nothing";
    RunScript("nothing:Multiply(0)");
    // The last entry is the 2 left from splitting 6, moved to the end by the redirection.
    // Multiplying by 0 through a record without a duel must not reach it.
    EXPECT_EQ(working.back().amount, 2);
    working.clear();
}

} // namespace
