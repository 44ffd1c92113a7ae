/*
 * Checks the physics arena, the error path and the record pools. Errors are observed in two
 * places: a swapped-in hook records the number and message, then the fatal report arrives as an
 * exception because test mode is on. Both settings are global, so the tests put them back before
 * they end.
 */
#include "engine/physics/PhysMemory.h"

#include "engine/system/FatalError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps test mode on for a scope, so it ends even when an exception passes through. The destructor
// sets it to false whatever it was before, so scopes must not be nested.
struct FatalMode {
    FatalMode() { qv_Fatal_SetTestMode(true); }
    ~FatalMode() { qv_Fatal_SetTestMode(false); }
};

// Raises one error and returns the first line of its report, or an empty string if nothing was
// thrown. The hook lambda captures nothing, so the list reaches it through the user pointer.
std::string ReportOf(int number, const char* message, std::vector<std::pair<int, std::string>>* heard)
{
    FatalMode mode;
    const qvPhysErrorHookEntry old = qv_Phys_SwapErrorHook(
        {[](void* user, int n, const char* m) {
             // A std::string cannot be built from a null pointer, so a null message is recorded as
             // a marker text.
             static_cast<std::vector<std::pair<int, std::string>>*>(user)->push_back({n, m ? m : "(null)"});
         },
         heard});
    std::string text;
    try {
        qv_Phys_Error(number, message);
    } catch (const QV::FatalReport& report) {
        EXPECT_EQ(report.title(), "Physics Error");
        text = report.text().substr(0, report.text().find('\n'));
    }
    // The hook points at the caller's list, so it must be gone before that list is.
    qv_Phys_SwapErrorHook(old);
    return text;
}

} // namespace

TEST(PhysArena, BlocksAreAtLeastTheMinimumAndTheTriangleSitsBehindItsRecord)
{
    qvPhysArena arena;
    void* p = qv_PhysArena_Reserve(arena, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.blockCount, 1);
    EXPECT_EQ(qv_PhysArena_BlockSize(arena, 0), 16384u);
    EXPECT_EQ(qv_PhysArena_Reserve(arena, 100), p) << "reserving consumes nothing";

    qv_PhysArena_Reserve(arena, 20000);
    EXPECT_EQ(arena.blockCount, 2);
    EXPECT_EQ(qv_PhysArena_BlockSize(arena, 1), 20000u);

    // A triangle for 3 rows holds 3 * 4 / 2 = 6 floats, 24 bytes, which round up to 32.
    qvPhysConstraintSet* set = qv_PhysArena_AllocTriangle(arena, 3);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 3);
    // Rounds the record size up to a multiple of 16: 40 would become 48.
    const auto* behind = reinterpret_cast<const uint8_t*>(set) + ((sizeof(qvPhysConstraintSet) + 15) & ~size_t(15));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(set->matrix), behind);
    EXPECT_EQ(arena.current, behind + 32) << "6 floats, rounded to the alignment";
    qv_PhysArena_Release(arena);
}

TEST(PhysArena, RewindRestoresBlockAndOffsetAndReusesBlocks)
{
    qvPhysArena arena;
    qv_PhysArena_Take(arena, 64);
    qv_PhysArena_Mark(arena);
    const uint8_t* marked = arena.current;
    // The first block has 16384 bytes with 64 taken, so four pieces of 4000 fit and the fifth
    // needs the second block. One mark serves all the rewinds.
    for (int frame = 0; frame < 10000; ++frame) {
        // Each frame spills into a second block and comes back.
        for (int i = 0; i < 5; ++i) ASSERT_NE(qv_PhysArena_Take(arena, 4000), nullptr);
        qv_PhysArena_Rewind(arena);
        ASSERT_EQ(arena.current, marked);
        ASSERT_EQ(arena.block, 0);
    }
    EXPECT_EQ(arena.blockCount, 2);
    // Still two after 10000 frames: rewinding keeps the second block for the next spill.
    EXPECT_EQ(arena.allocations, 2u);
    qv_PhysArena_Release(arena);
}

TEST(PhysArena, AdvancingPastTheBlockIsError6)
{
    qvPhysArena arena;
    qv_PhysArena_Reserve(arena, 16);
    std::vector<std::pair<int, std::string>> heard;
    FatalMode mode;
    const qvPhysErrorHookEntry old = qv_Phys_SwapErrorHook(
        {[](void* user, int n, const char* m) {
             static_cast<std::vector<std::pair<int, std::string>>*>(user)->push_back({n, m ? m : "(null)"});
         },
         &heard});
    // Advance does not move on to a new block as Reserve does; going beyond the 16384 reserved
    // raises the error.
    EXPECT_THROW(qv_PhysArena_Advance(arena, 20000), QV::FatalReport);
    // Restored before the ASSERT below, which would leave the test with the hook pointing at a
    // dead list.
    qv_Phys_SwapErrorHook(old);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, 6);
    EXPECT_EQ(heard[0].second, "(null)");
    qv_PhysArena_Release(arena);
}

TEST(PhysError, HookHearsFirstThenTheReportIsFormatted)
{
    struct Case {
        int number;
        const char* message;
        const char* report;
    } cases[] = {
        {8, "Linear joint unknown", "8) Linear joint unknown"},
        {8, "in PositionWorldJointedObject", "8) in PositionWorldJointedObject"},
        {13, "", "13) "},
        {6, nullptr, "Error = 6"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> heard;
        EXPECT_EQ(ReportOf(c.number, c.message, &heard), c.report);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, c.number);
    }
}

TEST(PhysMemory, PoolsGiveZeroFilledWeaknessRecords)
{
    ASSERT_EQ(qv_PhysMemory_Create(), 0);
    void* w = qv_PhysMemory_AllocWeakness();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<uint8_t*>(w)[i], 0);
    qv_PhysMemory_FreeWeakness(w);
    qv_PhysMemory_Destroy();
    // After Destroy, allocation answers null.
    EXPECT_EQ(qv_PhysMemory_AllocWeakness(), nullptr);
}
