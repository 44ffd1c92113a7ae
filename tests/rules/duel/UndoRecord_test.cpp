// The undo record and the buffer's writing side: the write guard, the words each writer fills,
// references kept as ids, positions and the extra blocks.
#include "tests/rules/duel/DuelFixture.h"

#include "rules/duel/UndoBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VOR;

namespace {

// A buffer of its own over a duel of four players, so references resolve to real things.
class UndoRecordTest : public duel_test::DuelFixture {
protected:
    void SetUp() override
    {
        DuelFixture::SetUp();
        duel = Build(duel_test::TwoHeadedConfig());
        ASSERT_NE(duel, nullptr);
        buffer.SetDuel(duel.get());
        // The buffer is given the counter's address, so a test changes the number stamped on later
        // records by assigning to actions.
        buffer.SetActionSource(&actions);
        for (CPlayer* player : duel->GetPlayers())
            for (CObject* card : player->GetLibrary()) cards.push_back(card);
    }
    // Wraps round the cards gathered from the libraries, so a large n still gives a real object,
    // though perhaps one already used.
    CObject* FakeObject(size_t n) const { return cards[n % cards.size()]; }
    // Players are numbered from 1 here: 1 gives index 0, 4 gives index 3 and 5 wraps to index 0.
    CPlayer* FakePlayer(size_t n) const { return duel->GetPlayers()[(n - 1) % 4]; }
    CTeam* FakeTeam(size_t n) const { return duel->GetTeamAt(static_cast<int32_t>((n - 1) % 2)); }
    std::unique_ptr<CDuel> duel;
    std::vector<CObject*> cards;
    int32_t actions = 7;
    // Declared after the duel, and so destroyed before it, because it holds a bare pointer to it.
    CUndoBuffer buffer;
};

TEST_F(UndoRecordTest, AddRecordStampsOwnerKindActionAndIndex)
{
    CUndoRecord* first = buffer.AddRecord(UNDO_STEP_CHANGE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, UNDO_STEP_CHANGE);
    EXPECT_EQ(first->actionNumber, 7);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->SubjectId(), UNDO_NONE);
    actions = 9;
    CUndoRecord* second = buffer.RecordTeamWon(FakeTeam(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(second->actionNumber, 9);
    EXPECT_EQ(second->TeamAt(12), FakeTeam(1));
    // The position is where the next record would go: after indexes 0 and 1 it is 2, one past the
    // last.
    EXPECT_EQ(buffer.GetPosition(), 2);
    EXPECT_TRUE(buffer.IsAtEnd());
}

TEST_F(UndoRecordTest, GuardWritesNothingWhileReplayingOrSuppressedOrRestoring)
{
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, which is why the flag is
        // passed in by reference.
        void (*on)(CUndoBuffer&, bool&);
    };
    const Case cases[] = {
        {"replay", [](CUndoBuffer& b, bool&) { b.SetReplaying(true); }},
        {"suppressed", [](CUndoBuffer& b, bool&) { b.Suppress(); }},
        {"suppressed twice", [](CUndoBuffer& b, bool&) { b.Suppress(); b.Suppress(); b.Unsuppress(); }},
        {"restoring", [](CUndoBuffer&, bool& restoring) { restoring = true; }},
    };
    for (const Case& c : cases) {
        // A new buffer for each case keeps the state set by one from holding the guard shut in the
        // next.
        CUndoBuffer b;
        b.SetDuel(duel.get());
        bool restoring = false;
        // The buffer keeps the callable and asks it when a write is tried, so raising the flag
        // afterwards still takes effect.
        b.SetRestoreTest([&restoring] { return restoring; });
        c.on(b, restoring);
        EXPECT_FALSE(b.CanWrite()) << c.name;
        EXPECT_EQ(b.RecordLifeTotal(FakePlayer(1), 20, 17), nullptr) << c.name;
        EXPECT_EQ(b.RecordTeamEliminated(FakeTeam(1)), nullptr) << c.name;
        EXPECT_EQ(b.GetRecordCount(), 0) << c.name;
        EXPECT_EQ(b.GetPosition(), 0) << c.name;
    }
    // Lowering the depth below zero is refused, so one Unsuppress re-enables writing.
    CUndoBuffer b;
    b.Unsuppress();
    b.Suppress();
    b.Unsuppress();
    EXPECT_TRUE(b.CanWrite());
    // Suppresses for as long as it lives. Being declared after b, it is gone before the buffer it
    // refers to.
    UndoSuppressScope scope(b);
    EXPECT_FALSE(b.CanWrite());
}

TEST_F(UndoRecordTest, WritersFillTheKindTableWords)
{
    // The values mostly differ, so one written to the wrong word shows up. Some are negative, to
    // check that the sign survives.
    UndoZoneChange move;
    move.object = FakeObject(3);
    move.fromZone = 3;
    move.fromPlayer = FakePlayer(1);
    move.toZone = 5;
    move.toPlayer = FakePlayer(1);
    move.positionA = 12;
    move.positionB = -1;
    move.flags = 2;
    move.timestamp = 44;
    move.cardTypeMask = 0x21;
    move.characteristicFlags = -2;
    move.oldRevealMask = 0;
    move.revealMask = 1;
    CUndoRecord* zone = buffer.RecordZoneChange(true, move);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->kind, UNDO_ZONE_CHANGE_BEGIN);
    EXPECT_EQ(zone->ObjectAt(12), FakeObject(3));
    EXPECT_EQ(zone->Int(16), 3);
    EXPECT_EQ(zone->PlayerAt(20), FakePlayer(1));
    EXPECT_EQ(zone->Int(24), 5);
    EXPECT_EQ(zone->Int(32), 12);
    EXPECT_EQ(zone->Int(36), -1);
    EXPECT_EQ(zone->Int(40), 2);
    EXPECT_EQ(zone->Int(48), 44);
    EXPECT_EQ(zone->LowHalf(52), 0x21);
    // One word packs two 16-bit values, the card types low and these flags high; the high half is
    // read back signed, giving -2.
    EXPECT_EQ(zone->HighHalf(52), -2);
    EXPECT_EQ(zone->HighHalf(56), 1);
    EXPECT_EQ(buffer.RecordZoneChange(false, move)->kind, UNDO_ZONE_CHANGE_END);

    CUndoRecord* team = buffer.RecordTeamLifeTotal(FakeTeam(2), 10, 9999, FakePlayer(4));
    EXPECT_EQ(team->Int(16), 10);
    EXPECT_EQ(team->Int(20), 9999);
    EXPECT_EQ(team->PlayerAt(24), FakePlayer(4));

    // Offsets outside the record or off the word boundary are refused.
    EXPECT_EQ(team->At(8), nullptr);
    EXPECT_EQ(team->At(18), nullptr);
    EXPECT_EQ(team->At(72), nullptr);
    // Words are four bytes long, so 68 is the last one and 72 already lies past the end.
    EXPECT_NE(team->At(68), nullptr);

    EXPECT_EQ(buffer.RecordRevealMask(FakeObject(1), 3, 3), nullptr); // equal masks
    EXPECT_NE(buffer.RecordRevealMask(FakeObject(1), 3, 7), nullptr);
    EXPECT_NE(buffer.RecordActionsSettled(), nullptr);
    EXPECT_EQ(buffer.RecordActionsSettled(), nullptr); // never two in a row
}

TEST_F(UndoRecordTest, FindsLastRecordsAndPositions)
{
    EXPECT_EQ(buffer.GetLastStepChangePosition(), 0);
    buffer.RecordStepChange(0, 1);
    buffer.RecordLifeTotal(FakePlayer(1), 20, 18);
    buffer.RecordStepChange(1, 2);
    buffer.RecordLifeTotal(FakePlayer(2), 20, 15);
    EXPECT_EQ(buffer.GetLastStepChangePosition(), 2);
    int32_t action = -1;
    // UNDO_NONE accepts a record of any subject and -1 starts from the newest; the action number
    // comes back through the last argument.
    CUndoRecord* step = buffer.FindLastRecord(UNDO_STEP_CHANGE, UNDO_NONE, -1, &action);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->index, 2);
    EXPECT_EQ(action, 7);
    // The start index is itself left out: searching from 2 passes over the step change at 2 and
    // finds the one at 0.
    EXPECT_EQ(buffer.FindLastRecord(UNDO_STEP_CHANGE, UNDO_NONE, 2)->index, 0);
    // The subject is matched by id, so player 2's newer life record at 3 is passed over for the
    // one at 1.
    EXPECT_EQ(buffer.FindLastRecord(UNDO_LIFE_TOTAL, UndoIdOf(FakePlayer(1)), -1)->index, 1);
    EXPECT_EQ(buffer.FindLastRecord(UNDO_LIFE_TOTAL, UndoIdOf(FakePlayer(3)), -1), nullptr);
    EXPECT_EQ(buffer.RecordAt(4), nullptr);
    EXPECT_EQ(buffer.RecordAt(-1), nullptr);
    EXPECT_EQ(buffer.CurrentRecord(), nullptr); // at the end

    UndoZoneChange move;
    move.object = FakeObject(9);
    move.fromZone = 3;
    move.fromPlayer = FakePlayer(2);
    buffer.RecordZoneChange(true, move);
    int32_t fromZone = 0;
    CPlayer* fromPlayer = nullptr;
    EXPECT_TRUE(buffer.FindLastZoneChangeBegin(FakeObject(9), action, fromZone, fromPlayer));
    EXPECT_EQ(fromZone, 3);
    EXPECT_EQ(fromPlayer, FakePlayer(2));
    EXPECT_FALSE(buffer.FindLastZoneChangeBegin(FakeObject(8), action, fromZone, fromPlayer));

    // Five records stand here. Indexes 0 and 1 stay, and the position, which was at 5, is pulled
    // back to the new end.
    buffer.TruncateAt(2);
    EXPECT_EQ(buffer.GetRecordCount(), 2);
    EXPECT_EQ(buffer.GetPosition(), 2);
    EXPECT_EQ(buffer.RecordAt(2), nullptr);
}

TEST_F(UndoRecordTest, StartOfPlayAndReserve)
{
    buffer.ReserveAndRenumber(500);
    EXPECT_GE(buffer.GetCapacity(), 500u);
    EXPECT_EQ(buffer.GetRecordCount(), 0);
    buffer.RecordStepChange(0, 1);
    ASSERT_NE(buffer.RecordStartOfPlay(), nullptr);
    // The step change is record 0 and the start of play record 1; the position kept is the one
    // just after it.
    EXPECT_EQ(buffer.GetStartOfPlayPosition(), 2);
}

TEST_F(UndoRecordTest, LibraryOrderUsesEmbeddedBlocksThenThePool)
{
    std::vector<CObject*> oldOrder, newOrder;
    // The new order is the old one reversed: its entry 0 is FakeObject(257 - 1), the same card as
    // entry 255 of the old.
    for (size_t i = 1; i <= 256; ++i) {
        oldOrder.push_back(FakeObject(i));
        newOrder.push_back(FakeObject(257 - i));
    }
    // Empty and oversized libraries are not recorded.
    EXPECT_EQ(buffer.RecordLibraryOrder(FakePlayer(1), {}, {}), nullptr);
    // One more than the largest order that fits; the loop below shows that 256 is still taken.
    std::vector<CObject*> big(257, FakeObject(1));
    EXPECT_EQ(buffer.RecordLibraryOrder(FakePlayer(1), big, big), nullptr);

    // One record more than there are embedded blocks, so that the last has to take its block from
    // the pool.
    for (int i = 0; i < CUndoBuffer::EMBEDDED_BLOCKS + 1; ++i) {
        CUndoRecord* record = buffer.RecordLibraryOrder(FakePlayer(1), oldOrder, newOrder);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->extra, nullptr);
        EXPECT_EQ(record->extra->count, 256);
        EXPECT_EQ(record->extra->oldOrder[255], UndoIdOf(FakeObject(256)));
        EXPECT_EQ(record->extra->newOrder[0], UndoIdOf(FakeObject(256)));
        // A plain record takes 80 bytes. The 2052 more are what 512 four-byte ids and a four-byte
        // count come to.
        EXPECT_EQ(record->SerialisedSize(), 2132);
    }
    // The pooled block is not part of this figure, though it is in use as well.
    EXPECT_EQ(buffer.CountEmbeddedBlocksInUse(), CUndoBuffer::EMBEDDED_BLOCKS);
    // Dropping the pooled record leaves the embedded ones in use; dropping all frees them.
    buffer.TruncateAt(CUndoBuffer::EMBEDDED_BLOCKS);
    EXPECT_EQ(buffer.CountEmbeddedBlocksInUse(), CUndoBuffer::EMBEDDED_BLOCKS);
    buffer.TruncateAt(0);
    EXPECT_EQ(buffer.CountEmbeddedBlocksInUse(), 0);
    EXPECT_EQ(buffer.RecordLifeTotal(FakePlayer(1), 1, 2)->SerialisedSize(), 80);
}

} // namespace
