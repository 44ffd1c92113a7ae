// Duel objects: the ObjectId scheme, objects made from the shipped decks, and a computer-opponent
// copy of the duel giving the same ids.
#include "rules/duel/DuelFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace VOR;

// A card id packs the card number from bit 10 up, a six-bit serial from bit 4, the team in bits 2
// and 3 and the player within the team in bits 0 and 1. The owner value counts both from 1, so
// 0x201 is team 1, player 0, and gives 1 << 2.
TEST(ObjectId, CardIdsCarryOwnerSerialAndNumber)
{
    struct Case {
        int32_t owner;
        int32_t serial;
        int32_t number;
        ObjectId expected;
    } cases[] = {
        {0x101, 0, 5, 5u << 10},
        {0x102, 1, 5, (5u << 10) | (1u << 4) | 1u},
        {0x201, 0, 5, (5u << 10) | (1u << 2)},
        {0x404, 63, 7, (7u << 10) | (63u << 4) | (3u << 2) | 3u},
        {0x101, 64, 5, 5u << 10},             // the 65th copy wraps to the first serial
        {0x101, 0, 0x1FFFFF, 0xFFFFFu << 10}, // the card number keeps 20 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CObject::MakeCardId(c.owner, c.serial, c.number), c.expected)
            << std::hex << c.owner << " " << c.serial << " " << c.number;
        // Twenty bits of number above ten lower bits fill bits 0 to 29. The top two must stay
        // clear, since 0x80000000 marks token ids and 0x40000000 slot ids.
        EXPECT_EQ(CObject::MakeCardId(c.owner, c.serial, c.number) & 0xC0000000u, 0u);
    }
    EXPECT_EQ(CObject::MakeTokenId(3, 0), 0x80000000u | (3u << 7) | 1u);
    // 19 is 0x13, placed unchanged below the slot mark.
    EXPECT_EQ(CObject::MakeSlotId(19), 0x40000013u);
}

TEST(ObjectId, ObjectWithoutDuelOrOwnerKeepsItsId)
{
    CObject object(nullptr, nullptr, nullptr, 0x1234u, false, 0, false);
    EXPECT_EQ(object.GetId(), 0x1234u);
    // The object counts as a token although 0x1234 lacks the token bit, so the answer does not
    // come from the id.
    EXPECT_TRUE(object.IsToken());
    EXPECT_TRUE(object.HasNoCardSpec());
    EXPECT_EQ(object.GetZone(), ZONE_ANY);
    EXPECT_TRUE(object.IsSummoningSick());
    EXPECT_EQ(object.GetVisibility(), 0);
    object.MoveToZone(ZONE_GRAVEYARD, nullptr, 0, 0, false);
    EXPECT_EQ(object.GetZone(), ZONE_ANY) << "an object without a card spec never moves";
}

// Colour 0 reads the colourless amount and 2 the blue one. Colour 1 is valid but unpaid, while 6
// and -1 lie outside the range and must give false.
TEST(PaymentRecord, ColoursAndEmptiness)
{
    PaymentRecord record;
    EXPECT_TRUE(record.IsEmpty());
    record.bluePaid = 2;
    record.colourlessPaid = 1;
    EXPECT_FALSE(record.IsEmpty());
    EXPECT_TRUE(record.WasPaidForWithColour(2));
    EXPECT_TRUE(record.WasPaidForWithColour(0));
    EXPECT_FALSE(record.WasPaidForWithColour(1));
    EXPECT_FALSE(record.WasPaidForWithColour(6));
    EXPECT_FALSE(record.WasPaidForWithColour(-1));
}

class ObjectTest : public duel_test::DuelFixture {};

// The ids come back in library order, so a caller that compares two libraries as sets has to sort
// them first.
std::vector<ObjectId> idsOf(const CPlayer& player)
{
    std::vector<ObjectId> ids;
    for (const CObject* object : player.GetLibrary()) ids.push_back(object->GetId());
    return ids;
}

TEST_F(ObjectTest, DeckObjectsFillTheLibrariesWithUniqueIds)
{
    std::unique_ptr<CDuel> duel = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(duel, nullptr);
    std::set<ObjectId> all;
    for (CPlayer* player : duel->GetPlayers()) {
        ASSERT_EQ(player->GetLibrary().size(), 40u);
        EXPECT_EQ(player->GetObjects().size(), 40u);
        for (CObject* object : player->GetLibrary()) {
            EXPECT_EQ(object->GetZone(), ZONE_LIBRARY);
            EXPECT_EQ(object->GetOwner(), player);
            EXPECT_TRUE(object->IsCard());
            // The key is signed, but card ids keep their top two bits clear, so the cast cannot
            // turn one negative.
            EXPECT_EQ(duel->FindObjectByKey(static_cast<int32_t>(object->GetId())), object);
            EXPECT_EQ(object->GetId() & 0xFu,
                      static_cast<uint32_t>(player->GetIndexInTeam() | (player->GetTeamIndex() << 2)));
            all.insert(object->GetId());
        }
    }
    EXPECT_EQ(all.size(), 80u) << "no two objects share an id";
    // Copies of one card differ in the serial bits only.
    CPlayer* first = duel->GetPlayers()[0];
    std::map<const CCardSpec*, std::vector<ObjectId>> bySpec;
    for (CObject* object : first->GetLibrary()) bySpec[object->GetSpec()].push_back(object->GetId());
    // Without this flag a deck with no duplicates would pass the loop without comparing anything.
    bool sawCopies = false;
    for (const auto& [spec, ids] : bySpec) {
        if (ids.size() < 2) continue;
        sawCopies = true;
        // 0x3F0 covers bits 4 to 9, the serial. Outside it two copies must agree, and inside it
        // they must differ.
        EXPECT_EQ(ids[0] & ~0x3F0u, ids[1] & ~0x3F0u);
        EXPECT_NE(ids[0] & 0x3F0u, ids[1] & 0x3F0u);
    }
    EXPECT_TRUE(sawCopies);
}

TEST_F(ObjectTest, ComputerOpponentCopyGivesTheSameIds)
{
    std::unique_ptr<CDuel> main = Build(duel_test::TwoPlayerConfig());
    ASSERT_NE(main, nullptr);
    // Declared before the copy, so the pointer handed to Create stays valid until the copy is
    // destroyed.
    int context = 0;
    std::string error;
    std::unique_ptr<CDuel> copy = CDuel::Create(duel_test::TwoPlayerConfig(), services, error, &context);
    ASSERT_NE(copy, nullptr) << error;
    EXPECT_NE(copy->GetDuelNumber(), main->GetDuelNumber());
    for (size_t p = 0; p < 2; ++p) {
        std::vector<ObjectId> a = idsOf(*main->GetPlayers()[p]);
        std::vector<ObjectId> b = idsOf(*copy->GetPlayers()[p]);
        // Only the set of ids has to match between the two duels; the order of the libraries is
        // left out of the comparison.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "player " << p;
    }
}

} // namespace

namespace {

// The tests work on the first library card of the first player. The pointer is borrowed from the
// duel and is not valid after TearDown resets it.
class ObjectCounterTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        services.events = &events;
        duel = Build(duel_test::TwoPlayerConfig());
        ASSERT_NE(duel, nullptr);
        object = duel->GetPlayers()[0]->GetLibrary().at(0);
        plus = static_cast<int32_t>(duel->GetCounterTypes().PlusOnePlusOne());
        minus = static_cast<int32_t>(duel->GetCounterTypes().MinusOneMinusOne());
        events.Clear();
    }
    void TearDown() override
    {
        duel.reset();
        DuelFixture::TearDown();
    }
    duel_test::RecordingEvents events;
    std::unique_ptr<VOR::CDuel> duel;
    VOR::CObject* object = nullptr;
    int32_t plus = 0;
    int32_t minus = 0;
};

// The steps run in order on one count, kept between 0 and 9999. From 3, adding 10000 stops at 9999
// and reports 9996; from 4, removing 7 stops at 0 and reports -4.
TEST_F(ObjectCounterTest, CountsStayWithinTheirBoundsAndReportTheChangeMade)
{
    using VOR::EVENT_COUNTERS_CHANGED;
    struct Step {
        int32_t amount; // positive adds, negative removes
        int32_t expectCount;
        int32_t expectFired; // the change reported, 0 for no event
    };
    const Step steps[] = {
        {0, 0, 0}, {3, 3, 3}, {10000, 9999, 9996}, {1, 9999, 0}, {-9990, 9, -9990}, {-5, 4, -5}, {-7, 0, -4}, {-1, 0, 0}, // an absent type reports nothing
    };
    for (const Step& step : steps) {
        events.Clear();
        const int32_t start = duel->GetUndoBuffer().GetRecordCount();
        object->AddCounters(plus, step.amount);
        EXPECT_EQ(object->GetCounterCount(plus), step.expectCount) << step.amount;
        // A step that changes nothing, such as adding at the cap or removing from an absent type,
        // must leave neither an event nor an undo record.
        if (step.expectFired == 0) {
            EXPECT_FALSE(events.WasFired(EVENT_COUNTERS_CHANGED)) << step.amount;
            EXPECT_EQ(duel->GetUndoBuffer().GetRecordCount(), start) << step.amount;
            continue;
        }
        ASSERT_EQ(events.amounts.size(), 1u) << step.amount;
        EXPECT_EQ(events.amounts[0], step.expectFired);
        const VOR::CUndoRecord* record = duel->GetUndoBuffer().LastRecord();
        ASSERT_EQ(record->kind, VOR::UNDO_COUNTERS);
        // The record stores the change actually made and not the amount asked for, so undoing it
        // lands on the old count.
        EXPECT_EQ(record->Int(20), step.expectFired);
    }
    // A type that falls to 0 is removed from the list and not kept with a zero count.
    EXPECT_TRUE(object->GetCounters().empty());

    // A listener that refuses the change stops it; one that rewrites the amount is obeyed.
    events.overrideKind = EVENT_COUNTERS_CHANGED;
    object->AddCounters(plus, 2);
    EXPECT_EQ(object->GetCounterCount(plus), 0);
    events.overrideKind = -1;
    events.rewriteKind = EVENT_COUNTERS_CHANGED;
    events.rewriteTo = 5;
    // The listener turns 2 into 5, and the count follows the rewritten amount.
    object->AddCounters(plus, 2);
    EXPECT_EQ(object->GetCounterCount(plus), 5);
}

// Equal numbers of both kinds are removed, as many as the smaller count: 3 and 5 lose 3 each and
// leave 0 and 2. If either count is 0, nothing happens and the result is false.
TEST_F(ObjectCounterTest, OpposingCountersCancelAndRollBack)
{
    struct Case {
        int32_t plusCounters, minusCounters, expectPlus, expectMinus;
        bool expectCancelled;
    };
    const Case cases[] = {
        {3, 5, 0, 2, true},
        {4, 1, 3, 0, true},
        {2, 0, 2, 0, false},
        {0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The roll-back at the end of a row restores that row's counters, so the next one has to
        // clear them first.
        object->RemoveAllCounters();
        object->AddCounters(plus, c.plusCounters);
        object->AddCounters(minus, c.minusCounters);
        // The mark comes after the counters are added, so only the cancelling is undone.
        const int32_t start = duel->GetUndoBuffer().GetRecordCount();
        EXPECT_EQ(object->CancelOpposingCounters(), c.expectCancelled);
        EXPECT_EQ(object->GetCounterCount(plus), c.expectPlus);
        EXPECT_EQ(object->GetCounterCount(minus), c.expectMinus);
        duel->GetUndoBuffer().RollBackTo(start);
        EXPECT_EQ(object->GetCounterCount(plus), c.plusCounters);
        EXPECT_EQ(object->GetCounterCount(minus), c.minusCounters);
    }
}

} // namespace
