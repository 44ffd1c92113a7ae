// Object vectors (the position rule, removal, kept-top shuffles) and the zone iterator.
#include "rules/duel/DuelFixture.h"

#include "rules/duel/ZoneContainers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace VOR;

// Objects without a duel, card spec or owner: only their addresses matter here.
struct Objects {
    // Growing the vector moves the unique_ptrs but not the objects they own, so pointers handed
    // out by Make stay valid until this struct is destroyed.
    std::vector<std::unique_ptr<CObject>> owned;
    CObject* Make(ObjectId id)
    {
        owned.push_back(std::make_unique<CObject>(nullptr, nullptr, nullptr, id, false, 0, false));
        return owned.back().get();
    }
};

TEST(ZoneContainers, InsertFollowsThePositionRule)
{
    Objects o;
    CObject* a = o.Make(1);
    CObject* b = o.Make(2);
    CObject* c = o.Make(3);
    CObject* x = o.Make(4);
    // Zero and up count from the front. A negative position counts from the end, with -1 meaning
    // after the last object, so on three objects -3 lands at 3 + 1 - 3 = 1, between a and b.
    // Positions past either end are clamped: 9 appends and -9 goes to the front.
    struct Case {
        int32_t position;
        ObjectVector expected;
    } cases[] = {
        {0, {x, a, b, c}},
        {-1, {a, b, c, x}},
        {2, {a, b, x, c}},
        {9, {a, b, c, x}},
        {-2, {a, b, x, c}},
        {-3, {a, x, b, c}},
        {-4, {x, a, b, c}},
        {-9, {x, a, b, c}},
    };
    for (const Case& k : cases) {
        ObjectVector v = {a, b, c};
        EXPECT_TRUE(InsertObjectUnique(v, x, k.position));
        EXPECT_EQ(v, k.expected) << "position " << k.position;
    }
    // An object already in the list is refused, and it keeps its old place rather than moving to
    // the requested one.
    ObjectVector v = {a, b, c};
    EXPECT_FALSE(InsertObjectUnique(v, b, 0));
    EXPECT_EQ(v, (ObjectVector{a, b, c}));
}

TEST(ZoneContainers, FindAndRemove)
{
    Objects o;
    CObject* a = o.Make(1);
    CObject* b = o.Make(2);
    CObject* missing = o.Make(3);
    // The duplicate a shows that removal takes out just the first match.
    ObjectVector v = {a, b, a};
    EXPECT_EQ(FindObjectIndex(v, b), 1);
    // Index 0 is also what a match at the front gives, so callers that must tell the two apart
    // need the bool from FindObjectPosition.
    EXPECT_EQ(FindObjectIndex(v, missing), 0);
    int32_t index = -1;
    EXPECT_FALSE(FindObjectPosition(v, missing, index));
    EXPECT_EQ(RemoveObjectFromVector(v, a), 0);
    EXPECT_EQ(v, (ObjectVector{b, a}));
    // The return value is 0 here too, as for the real removal above, so the size check is what
    // shows that nothing was taken out.
    EXPECT_EQ(RemoveObjectFromVector(v, missing), 0);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(NthObject(v, 1), a);
    EXPECT_EQ(NthObject(v, 2), nullptr);
    EXPECT_EQ(NthObject(v, -1), nullptr);
    EXPECT_EQ(NthObjectFromBack(v, 0), a);
}

TEST(ZoneContainers, ShuffleKeepsTheTopAndRepeatsWithTheSameSequence)
{
    Objects o;
    ObjectVector start;
    for (ObjectId id = 0; id < 5; ++id) start.push_back(o.Make(id));
    // Each call returns a generator with its own state, so equal seeds replay equal numbers. Both
    // bounds are included: seed 7 steps to 11651676, which for the range 0 to 4 leaves remainder 1
    // and answers lo + 1.
    auto lcg = [](uint32_t seed) {
        return [state = seed](int32_t lo, int32_t hi) mutable {
            state = state * 1664525u + 1u;
            return lo + static_cast<int32_t>(state % static_cast<uint32_t>(hi - lo + 1));
        };
    };
    ObjectVector kept = start;
    ShuffleObjectVector(kept, 2, lcg(7));
    EXPECT_EQ(kept[0], start[0]);
    EXPECT_EQ(kept[1], start[1]);
    EXPECT_TRUE(std::is_permutation(kept.begin(), kept.end(), start.begin()));

    // With five objects, keeping five or more leaves nothing to shuffle.
    for (int32_t keep : {5, 9}) {
        ObjectVector all = start;
        ShuffleObjectVector(all, keep, lcg(7));
        EXPECT_EQ(all, start) << keep;
    }
    // Five objects have just 120 orders, so two seeds could agree by chance; a changed seed or
    // shuffle algorithm may break the inequality below.
    ObjectVector first = start, second = start, other = start;
    ShuffleObjectVector(first, -1, lcg(11));
    ShuffleObjectVector(second, -1, lcg(11));
    ShuffleObjectVector(other, -1, lcg(12345));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(std::is_permutation(first.begin(), first.end(), start.begin()));
    EXPECT_NE(first, other);
    // A generator that answers out of range never reads past the list.
    ObjectVector wild = start;
    ShuffleObjectVector(wild, 0, [](int32_t, int32_t) { return 1000; });
    EXPECT_TRUE(std::is_permutation(wild.begin(), wild.end(), start.begin()));
}

class ZoneIteratorTest : public duel_test::DuelFixture {};

TEST_F(ZoneIteratorTest, WalksEveryPlayersHandSkippingEmptyOnes)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    CPlayer* first = duel->GetPlayers()[0];
    CPlayer* second = duel->GetPlayers()[1];
    // The first player's hand stays empty, so the walk has to pass over it to reach these cards.
    second->DrawCards(3);
    std::vector<CObject*> walked;
    {
        CZoneIterator it;
        ASSERT_TRUE(it.Init(duel.get(), ZONE_HAND, nullptr, nullptr));
        while (CObject* object = it.NextObject()) walked.push_back(object);
        // An exhausted iterator keeps answering null when asked again.
        EXPECT_EQ(it.NextObject(), nullptr);
    }
    EXPECT_EQ(walked, second->GetHand());
    first->DrawCards(2);
    walked.clear();
    CZoneIterator it;
    ASSERT_TRUE(it.Init(duel.get(), ZONE_HAND, nullptr, nullptr));
    while (CObject* object = it.NextObject()) walked.push_back(object);
    ASSERT_EQ(walked.size(), 5u);
    EXPECT_EQ(walked[0], first->GetHand()[0]);
    // The first player's two cards fill indexes 0 and 1, so the second player's three start at 2.
    EXPECT_EQ(walked[2], second->GetHand()[0]);
    it.Release();
    // The count matches just if the earlier scoped iterator has given its player walk back as
    // well.
    EXPECT_EQ(duel->CountFreePlayerIterators(), CDuel::PLAYER_ITERATORS) << "the player walk is given back";

    EXPECT_FALSE(it.Init(duel.get(), ZONE_BATTLEFIELD, nullptr, nullptr)) << "the duel's zones need their list";
    CZoneIterator stack = first->CreateZoneIterator(ZONE_STACK);
    EXPECT_EQ(stack.NextObject(), nullptr);
    CZoneIterator library = first->CreateZoneIterator(ZONE_LIBRARY);
    EXPECT_EQ(library.NextObject(), first->GetLibrary()[0]);
}

} // namespace
