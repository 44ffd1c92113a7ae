/*
 * Checks how a player's two save slots are packed into setting blobs 24 to 26 and read back from
 * them. Each test builds a Table, so no manager state passes from one test to the next. Save hands
 * slot data to the manager and SaveToProfile spreads the packed bytes over the blobs. ClearPlayer
 * must then come before GetSaveSlot, or the slots would come from the manager's memory and prove
 * nothing about the blobs.
 */
#include "game/player/SaveGameManager.h"

#include "game/player/Player.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Eight loaded players behind one manager.
struct Table {
    std::array<std::unique_ptr<Player>, 8> players;
    // Declared after the players so that it is destroyed before them: it works with raw pointers
    // to players that the array above owns.
    CSaveGameManager saves;
    Table()
    {
        std::array<Player*, 8> raw = {};
        for (size_t n = 0; n < 8; ++n) {
            players[n] = std::make_unique<Player>();
            players[n]->slotIndex = static_cast<int32_t>(n);
            players[n]->loaded = true;
            raw[n] = players[n].get();
        }
        saves.SetPlayers(raw);
    }
    Player& P(size_t n) { return *players[n]; }
    uint32_t BlobLength(size_t n, int32_t kind)
    {
        SettingValue v;
        EXPECT_TRUE(P(n).GetSetting(kind, v));
        return v.length;
    }
    void SetBlob(size_t n, int32_t kind, const std::vector<uint8_t>& bytes)
    {
        SettingValue v;
        v.type = SettingValue::BLOB;
        v.blob = bytes.data();
        v.length = static_cast<uint32_t>(bytes.size());
        // ASSERT_TRUE leaves only this helper when it fails; the calling test runs on, with the
        // failure recorded.
        ASSERT_TRUE(P(n).SetSetting(kind, v));
    }
};

std::vector<uint8_t> Bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> b(size);
    // The step of 13 is odd, so values repeat only every 256 bytes. Blob chunks of 1000 bytes are
    // no multiple of that, so a chunk read from the wrong place does not match.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

// Packing: 204 + 2784 fill exactly 3000 bytes in three blobs; one byte more fails with no blob
// changed; shorter packings leave the later blobs as they were.
TEST(SaveSlots, PackIntoTheBlobs)
{
    // The total is a 4-byte length word, then for each slot a 4-byte size and its data rounded up
    // to four bytes. So 1 and 3 bytes give 4 + (4 + 4) + (4 + 4) = 20, and 205 + 2784 gives 4 +
    // 212 + 2788 = 3004, over the 3000 that fit. The blobs fill in order: 1004 becomes 1000 and 4.
    struct Case {
        size_t slot0, slot1;
        bool packs;
        uint32_t total;
        std::array<uint32_t, 3> lengths; // of blobs 24, 25, 26 afterwards
    };
    const Case cases[] = {
        {204, 2784, true, 3000, {1000, 1000, 1000}},
        {205, 2784, false, 0, {0, 0, 77}},
        {204, 2785, false, 0, {0, 0, 77}},
        {992, 0, true, 1004, {1000, 4, 77}},
        {0, 0, true, 12, {12, 0, 77}},
        {1, 3, true, 20, {20, 0, 77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot0 << " + " << c.slot1);
        Table t;
        t.SetBlob(0, 26, Bytes(77, 9)); // an earlier packing's tail
        const auto before = t.P(0).settings;
        const auto a = Bytes(c.slot0, 1), b = Bytes(c.slot1, 2);
        ASSERT_TRUE(t.saves.Save(0, {static_cast<uint32_t>(a.size()), a.data()}, 0, false));
        // Cleared after the set-up, so that the flag seen below can come only from the calls that
        // follow.
        t.P(0).settingsChanged = false;
        ASSERT_TRUE(t.saves.Save(0, {static_cast<uint32_t>(b.size()), b.data()}, 1, false));
        EXPECT_EQ(t.saves.SaveToProfile(0), c.packs);
        if (!c.packs) {
            EXPECT_TRUE(t.P(0).settings == before);
            EXPECT_FALSE(t.P(0).settingsChanged);
            continue;
        }
        EXPECT_TRUE(t.P(0).settingsChanged);
        EXPECT_EQ(t.saves.PackedSize(0), c.total);
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(t.BlobLength(0, 24 + k), c.lengths[static_cast<size_t>(k)]) << k;
        // Unpacked again from the blobs (blob 26's stale tail is ignored).
        t.saves.ClearPlayer(0);
        SaveSlot s0, s1;
        ASSERT_TRUE(t.saves.GetSaveSlot(0, 0, s0));
        ASSERT_TRUE(t.saves.GetSaveSlot(0, 1, s1));
        EXPECT_EQ(s0.data, a);
        EXPECT_EQ(s1.data, b);
        // The size is the one saved, without the rounding: a slot of 1 byte comes back as 1, not
        // 4.
        EXPECT_EQ(s0.size, static_cast<int32_t>(c.slot0));
        EXPECT_EQ(s1.size, static_cast<int32_t>(c.slot1));
    }
}

// Malformed sizes empty only their own slot and fail the read; an empty blob 24 yields no slots
// on the first call and empty ones afterwards; a player without a profile cannot save.
TEST(SaveSlots, MalformedAndMissingData)
{
    struct Case {
        const char* what;
        int32_t slot1Size;
    };
    const Case cases[] = {{"negative", -4}, {"larger than what remains", 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        // Length word 28, slot 0 with size 8 and its bytes at 8 to 15, then slot 1's size word at
        // 16 and 8 bytes after it. A size of 5000 is refused because only those 8 remain.
        std::vector<uint8_t> packed(4 + 4 + 8 + 4 + 8, 0);
        PutU32(packed, 0, static_cast<uint32_t>(packed.size()));
        PutU32(packed, 4, 8);
        for (size_t i = 0; i < 8; ++i) packed[8 + i] = static_cast<uint8_t>(i + 1);
        PutU32(packed, 16, static_cast<uint32_t>(c.slot1Size));
        t.SetBlob(0, 24, packed);
        EXPECT_FALSE(t.saves.ReadFromProfile(0));
        SaveSlot s0, s1;
        ASSERT_TRUE(t.saves.GetSaveSlot(0, 0, s0));
        ASSERT_TRUE(t.saves.GetSaveSlot(0, 1, s1));
        EXPECT_EQ(s0.size, 8);
        EXPECT_EQ(s0.data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(s1.size, 0);
        EXPECT_TRUE(s1.data.empty());
    }
    Table t;
    SaveSlot slot;
    EXPECT_FALSE(t.saves.GetSaveSlot(1, 0, slot)); // blob 24 of length 0
    EXPECT_TRUE(t.saves.GetSaveSlot(1, 0, slot));  // the failed read made the record
    EXPECT_EQ(slot.size, 0);
    // Slots are 0 and 1 and players 0 to 7, so slot 2 and player 8 are both out of range.
    EXPECT_FALSE(t.saves.GetSaveSlot(1, 2, slot));
    EXPECT_FALSE(t.saves.GetSaveSlot(8, 0, slot));
    t.P(2).loaded = false;
    const auto data = Bytes(4, 0);
    EXPECT_FALSE(t.saves.Save(2, {4, data.data()}, 0, true));
    EXPECT_FALSE(t.saves.Save(0, {4, data.data()}, 2, true));
}

// The progress copy follows the player both ways.
TEST(SaveSlots, ProgressCopy)
{
    Table t;
    t.P(3).progress = Bytes(PLAYER_PROGRESS_SIZE, 5);
    EXPECT_EQ(t.saves.LoadSlots(3), t.P(3).progress);
    const auto block = Bytes(PLAYER_PROGRESS_SIZE, 6);
    t.saves.SetSlotData(3, {static_cast<uint32_t>(block.size()), block.data()});
    EXPECT_EQ(t.P(3).progress, block);
    EXPECT_TRUE(t.saves.LoadSlots(9).empty());
}

// Saves of one player and of two from two threads at once: every packing whole.
TEST(SaveSlots, SavesFromTwoThreads)
{
    Table t;
    const auto stats = Bytes(204, 1), options = Bytes(2784, 2);
    auto work = [&](int32_t player, int32_t slot, const std::vector<uint8_t>& data) {
        // Threads a and b write different slots of player 0, so each packing also takes in the
        // slot the other thread is writing.
        for (int i = 0; i < 300; ++i) t.saves.Save(player, {static_cast<uint32_t>(data.size()), data.data()}, slot, true);
    };
    std::thread a(work, 0, 0, std::cref(stats)), b(work, 0, 1, std::cref(options)), c(work, 1, 1, std::cref(options));
    a.join();
    b.join();
    c.join();
    // 204 + 2784 bytes fill the blobs to the last byte, so this succeeds only if both slots still
    // have their exact sizes.
    ASSERT_TRUE(t.saves.SaveToProfile(0));
    t.saves.ClearPlayer(0);
    SaveSlot s0, s1;
    ASSERT_TRUE(t.saves.GetSaveSlot(0, 0, s0));
    ASSERT_TRUE(t.saves.GetSaveSlot(0, 1, s1));
    EXPECT_EQ(s0.data, stats);
    EXPECT_EQ(s1.data, options);
}
