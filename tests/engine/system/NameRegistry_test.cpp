/*
 * Checks three lookup services: a table that gives names small ids, sets of names built on that
 * table, and a registry that finds functions by name. Fixed-size records are registered as a set,
 * whose rows can be read back by name and extra byte, and two sets can be joined by a map from the
 * rows of one to the rows of the other. The ids count up from zero in order of registration, and
 * the tests rely on exact values, so the fixture has to empty the shared state around each test.
 */
#include "engine/system/ErrorCodes.h"
#include "engine/system/NameRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The model reader's bone records: 37 bytes, the name at byte 4, the parent row at byte 36.
struct BoneRecords {
    std::vector<uint8_t> bytes;
    // The name may have at most 32 characters, since byte 36 right after its field is the parent.
    // The terminator of a shorter name comes from the zero-filled record.
    void add(const char* name, uint8_t parent)
    {
        std::vector<uint8_t> record(37, 0);
        std::memcpy(record.data() + 4, name, std::strlen(name));
        record[36] = parent;
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    int count() const { return int(bytes.size() / 37); }
    // Names and parents lie in the same records, so both pointers advance by 37 bytes per row: the
    // second name starts at byte 41 and its parent is at byte 73.
    int16_t registerSet() const { return qv_NameSet_Register(bytes.data() + 4, count(), 37, bytes.data() + 36); }
};

class NameRegistryTest : public testing::Test {
protected:
    void SetUp() override { qv_NameTable_Clear(); }
    void TearDown() override
    {
        // Names and functions are emptied by separate calls.
        qv_NameTable_Clear();
        qv_NameRegistry_FreeAll();
    }
};

TEST_F(NameRegistryTest, NamesAreInternedWithoutRegardToCase)
{
    EXPECT_EQ(qv_NameTable_Intern("Spine"), 0);
    EXPECT_EQ(qv_NameTable_Intern("SPINE"), 0);
    EXPECT_EQ(qv_NameTable_Intern("Spine2"), 1);
    EXPECT_EQ(qv_NameTable_Find("spine"), 0);
    // A prefix of a stored name is not a match.
    EXPECT_EQ(qv_NameTable_Find("Spin"), -1);
    EXPECT_STREQ(qv_NameTable_Name(0), "Spine"); // the first spelling stays
    EXPECT_EQ(qv_NameTable_Name(2), nullptr);
    EXPECT_EQ(qv_NameTable_Name(-1), nullptr);
    EXPECT_EQ(qv_NameTable_Name(QV_NAME_TABLE_SIZE), nullptr);
}

TEST_F(NameRegistryTest, TableLimits)
{
    EXPECT_EQ(qv_NameTable_Intern(""), -1);
    // 32 characters is the longest name accepted. This one takes id 0, which is why the loop below
    // starts at 1 and expects each id to equal its number.
    EXPECT_EQ(qv_NameTable_Intern(std::string(32, 'x')), 0);
    EXPECT_EQ(qv_NameTable_Intern(std::string(33, 'y')), -1);
    for (int i = 1; i < QV_NAME_TABLE_SIZE; ++i) ASSERT_EQ(qv_NameTable_Intern("n" + std::to_string(i)), i);
    EXPECT_EQ(qv_NameTable_Count(), QV_NAME_TABLE_SIZE);
    EXPECT_EQ(qv_NameTable_Intern("one too many"), -1);
    EXPECT_EQ(qv_NameTable_Intern("N7"), 7); // an existing name still resolves when full
}

TEST_F(NameRegistryTest, IdenticalSetsShareAnId)
{
    BoneRecords bones;
    bones.add("Root", 255);
    bones.add("Spine", 0);
    bones.add("Head", 1);
    const int16_t set = bones.registerSet();
    ASSERT_EQ(set, 0);
    EXPECT_EQ(qv_NameSet_Length(set), 3);
    EXPECT_STREQ(qv_NameSet_RowName(set, 2), "Head");
    EXPECT_EQ(qv_NameSet_Extra(set, 0), 255);
    EXPECT_EQ(qv_NameSet_Extra(set, 2), 1);

    // The same names in another case and record layout: the same set.
    const char flat[3][32] = {"ROOT", "spine", "head"};
    // The match looks at the names and their order only. This call passes no extra bytes and still
    // gets the id of the set that has them.
    EXPECT_EQ(qv_NameSet_Register(flat, 3, 32, nullptr), set);
    // Another order is another set.
    const char other[2][32] = {"Head", "Root"};
    EXPECT_EQ(qv_NameSet_Register(other, 2, 32, nullptr), 1);

    // A name that fills its whole 32-byte field without a terminator stays inside the record.
    char full[2][32];
    // All 64 bytes are nonzero, so reading up to a terminator would run through the second row and
    // beyond the array. The two rows also have equal names, which a set accepts.
    std::memset(full, 'q', sizeof full);
    const int16_t fullSet = qv_NameSet_Register(full, 2, 32, nullptr);
    ASSERT_GE(fullSet, 0);
    EXPECT_EQ(std::strlen(qv_NameSet_RowName(fullSet, 0)), 32u);
}

TEST_F(NameRegistryTest, RegistrationFailures)
{
    const char names[2][32] = {"Arm", ""};
    // One empty row rejects the whole set, although the first name is valid.
    EXPECT_EQ(qv_NameSet_Register(names, 2, 32, nullptr), -1); // an empty name
    EXPECT_EQ(qv_NameSet_Register(names, 0, 32, nullptr), -1);
    EXPECT_EQ(qv_NameSet_Register(names, 1, 0, nullptr), -1);
    EXPECT_EQ(qv_NameSet_Register(nullptr, 1, 32, nullptr), -1);
    // The failure value -1 is 0xFFFF when its 16 bits are read as unsigned.
    EXPECT_EQ(uint16_t(qv_NameSet_Register(names, 2, 32, nullptr)), 0xFFFF);

    // A hundred sets fill the registry.
    for (int i = 0; i < QV_NAME_SETS; ++i) {
        char one[1][32] = {};
        std::snprintf(one[0], sizeof one[0], "bone%d", i);
        // The first id is 0, so the failed registrations above used up none.
        ASSERT_EQ(qv_NameSet_Register(one, 1, 32, nullptr), i);
    }
    const char fresh[1][32] = {"fresh"};
    EXPECT_EQ(qv_NameSet_Register(fresh, 1, 32, nullptr), -1);
    const char again[1][32] = {"BONE42"};
    EXPECT_EQ(qv_NameSet_Register(again, 1, 32, nullptr), 42); // existing sets still match
}

TEST_F(NameRegistryTest, RowAccessorRanges)
{
    const char names[2][32] = {"a", "b"};
    const int16_t set = qv_NameSet_Register(names, 2, 32, nullptr);
    EXPECT_EQ(qv_NameSet_RowName(set, -1), nullptr);
    EXPECT_EQ(qv_NameSet_RowName(set, 2), nullptr);
    // In range for a set id, but nothing has been registered under it.
    EXPECT_EQ(qv_NameSet_RowName(set + 1, 0), nullptr);
    EXPECT_EQ(qv_NameSet_RowName(QV_NAME_SETS, 0), nullptr);
    EXPECT_EQ(qv_NameSet_Length(-1), -1);
    EXPECT_EQ(qv_NameSet_Extra(set, 0), QV_NAME_NONE); // no extra bytes were given
}

TEST_F(NameRegistryTest, CrossIndexFollowsAncestors)
{
    BoneRecords skeleton; // set a
    skeleton.add("Root", 255);
    skeleton.add("Hips", 0);
    skeleton.add("Spine", 1);
    BoneRecords rig; // set b: an extra chain below Spine that a lacks
    rig.add("hips", 255);
    rig.add("spine", 0);
    rig.add("Spine1", 1);
    rig.add("Neck", 2);
    rig.add("Tail", 255); // no ancestor a has
    rig.add("ROOT", 255);
    const int16_t a = skeleton.registerSet();
    const int16_t b = rig.registerSet();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const uint8_t* map = qv_NameSet_CrossIndex(a, b);
    ASSERT_NE(map, nullptr);
    // Entry i is the row of a for row i of b. Where a lacks the name, the parents in b are
    // followed until one matches: Neck goes to Spine1, then to spine, which is row 2 of a. Tail
    // has no parent to follow and falls back to 0, the same value that ROOT gets by a real match.
    const uint8_t expected[] = {1, 2, 2, 2, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(map[i], expected[i]) << "row " << i;
    EXPECT_EQ(qv_NameSet_CrossIndex(a, b), map); // kept and given again
    EXPECT_EQ(qv_NameSet_CrossIndex(a, 99), nullptr);
    EXPECT_EQ(qv_NameSet_CrossIndex(-1, b), nullptr);
}

TEST_F(NameRegistryTest, CyclicParentsEnd)
{
    BoneRecords target;
    target.add("Only", 255);
    BoneRecords loop;
    // X and Y name each other as parent and neither is in the target, so a search that only
    // stopped at a match or a root would never end. Both rows must fall back to 0.
    loop.add("X", 1);
    loop.add("Y", 0);
    const int16_t a = target.registerSet();
    const int16_t b = loop.registerSet();
    const uint8_t* map = qv_NameSet_CrossIndex(a, b);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 0);
}

// These two are never called; the registry tests only compare their addresses.
void torqueWeakness() {}
void breakJoint() {}

TEST_F(NameRegistryTest, NamedFunctions)
{
    EXPECT_EQ(qv_NameRegistry_Add(torqueWeakness, "ConstraintTorqueWeaknessCallBack"), 0);
    EXPECT_EQ(qv_NameRegistry_Add(breakJoint, "BreakJoint"), 0);
    EXPECT_EQ(qv_NameRegistry_Find("BreakJoint"), &breakJoint);
    EXPECT_EQ(qv_NameRegistry_Find("ConstraintTorqueWeaknessCallBack"), &torqueWeakness);
    // A name that was not registered gives a null pointer, not an error code.
    EXPECT_EQ(qv_NameRegistry_Find("null"), nullptr);
    EXPECT_EQ(qv_NameRegistry_Find(""), nullptr);
    EXPECT_EQ(qv_NameRegistry_Add(nullptr, "Nothing"), QV_ERR_INVALID_PARAM);
    EXPECT_EQ(qv_NameRegistry_Add(breakJoint, ""), QV_ERR_INVALID_PARAM);
    // A second registration replaces the first.
    EXPECT_EQ(qv_NameRegistry_Add(torqueWeakness, "BreakJoint"), 0);
    EXPECT_EQ(qv_NameRegistry_Find("BreakJoint"), &torqueWeakness);
    qv_NameRegistry_FreeAll();
    EXPECT_EQ(qv_NameRegistry_Find("BreakJoint"), nullptr);
}

} // namespace
