/*
 * Checks a player's options record both through its accessors and by reading its raw block at
 * fixed byte offsets, so that a moved field or a changed default shows. Records are built new,
 * copied from another record, or restored from bytes or a save slot. The later tests cover the
 * ranges of the bit numbers, the ratings, and the two class-wide hooks for title awards and the
 * persona list. Those hooks outlast a record, so a test that installs one clears it before its
 * captured locals go away.
 */
#include "game/player/UserOptions.h"

#include "game/player/Player.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint32_t ReadU32(const std::array<uint8_t, OPTIONS_BLOCK_SIZE>& b, size_t at) { return qv_Player_ReadU32(b.data() + at); }

float ReadFloat(const std::array<uint8_t, OPTIONS_BLOCK_SIZE>& b, size_t at)
{
    float f;
    const uint32_t u = ReadU32(b, at);
    // Copying the four bytes keeps the exact bit pattern without breaking the aliasing rules, so
    // callers can compare with ==.
    std::memcpy(&f, &u, 4);
    return f;
}

} // namespace

// A new record's fields, straight from the block.
TEST(UserOptionsDefaults, NewRecord)
{
    Player owner;
    owner.cloudNumber = 1234;
    UserOptions o(&owner, nullptr, 2);
    const auto& b = o.OptionsBlock();
    // Flags A: bits 0, 4, 7-11, 14, 18-21, 23, 25, 28-30.
    EXPECT_EQ(ReadU32(b, 760), 0x72BC4F91u);
    EXPECT_EQ(ReadU32(b, 764), 0u);
    EXPECT_EQ(ReadU32(b, 768), 3u);
    EXPECT_EQ(ReadU32(b, 772), 0u);
    EXPECT_EQ(ReadU32(b, 784), 7u);
    EXPECT_EQ(ReadU32(b, 788), 0u);
    EXPECT_EQ(ReadU32(b, 792), 0xBE03221Fu);
    for (size_t at : {796u, 800u, 804u}) EXPECT_EQ(ReadFloat(b, at), 0.6f) << at;
    // Seven 16-bit ratings lie side by side from 1004, the last at 1016.
    for (size_t r = 0; r < 7; ++r) EXPECT_EQ(qv_Player_ReadU16(b.data() + 1004 + 2 * r), 1600) << r;
    const uint8_t bytes1028[] = {1, 0, 0, 1, 1, 1, 2};
    for (size_t i = 0; i < std::size(bytes1028); ++i) EXPECT_EQ(b[1028 + i], bytes1028[i]) << 1028 + i;
    // Ten records of 53 bytes start at 184; the last begins at 661 and ends before 714.
    for (size_t k = 0; k < 10; ++k) {
        const uint8_t* r = b.data() + 184 + 53 * k;
        EXPECT_EQ(r[0], 0);
        EXPECT_EQ(r[2], 0xFF);
        EXPECT_EQ(r[5], 0xFF);
        EXPECT_EQ(r[28], 0xFF);
        EXPECT_EQ(r[29], 0);
    }
    EXPECT_EQ(o.ProgressBlock().size(), PLAYER_PROGRESS_SIZE);
    EXPECT_EQ(o.ProgressBlock()[0], 1);
    // The accessor is inverted: true means the flag is clear, so this asks for all 64 to be clear.
    for (int32_t n = 0; n < 64; ++n) EXPECT_TRUE(o.IsTitleFlagNotSet(n));
}

// The seeds of one cloud number are always the same 40, from the generator formula itself.
TEST(UserOptionsDefaults, SeedsFromTheCloudNumber)
{
    Player a, b;
    a.cloudNumber = b.cloudNumber = 76561197;
    UserOptions x(&a), y(&b);
    uint32_t state = 76561197;
    for (int32_t i = 0; i < 40; ++i) {
        // The state advances before a seed is taken, and the unsigned product wraps modulo 2^32.
        // The seed is bits 16 to 30, so it lies in 0 to 32767.
        state = state * 214013u + 2531011u;
        EXPECT_EQ(x.Seed(i), state >> 16 & 0x7FFF) << i;
        EXPECT_EQ(x.Seed(i), y.Seed(i));
    }
    // Golden: the first three of cloud number 76561197, and of 0 (which seeds 1).
    EXPECT_EQ(x.Seed(0), 29620u);
    EXPECT_EQ(x.Seed(1), 21647u);
    EXPECT_EQ(x.Seed(2), 32275u);
    // With a state of 1 the first step gives 214013 + 2531011 = 2745024, and shifted down by 16
    // that is 41. A state of 0 would have given 38 instead.
    Player zero;
    UserOptions z(&zero);
    EXPECT_EQ(z.Seed(0), 41u);
    EXPECT_EQ(z.Seed(1), 18467u);
    EXPECT_EQ(z.Seed(2), 6334u);
}

// A copy takes exactly the listed fields of its source; everything else is a default.
TEST(UserOptionsDefaults, CopyTakesTheListedFields)
{
    Player owner;
    UserOptions source(&owner);
    std::array<uint8_t, OPTIONS_BLOCK_SIZE> filled;
    // The step of 31 is odd, so any 256 neighbouring bytes all differ, and a field copied from a
    // nearby wrong offset cannot match by chance.
    for (size_t i = 0; i < filled.size(); ++i) filled[i] = static_cast<uint8_t>(0x5A + i * 31);
    filled[1039] = 9; // copied as a boolean
    ASSERT_TRUE(source.RestoreOptions({static_cast<uint32_t>(filled.size()), filled.data()}));
    UserOptions copy(&owner, &source);
    UserOptions fresh(&owner);
    const auto& c = copy.OptionsBlock();
    const auto& s = source.OptionsBlock();
    const auto& d = fresh.OptionsBlock();
    struct Field {
        size_t at, size;
    };
    // Each pair is a byte offset and a size. The run of 160 from 844 ends just before 1004, so the
    // ratings are not copied and must come out at their defaults.
    const Field copied[] = {{720, 16}, {768, 8}, {784, 4}, {788, 4}, {792, 4}, {796, 12}, {816, 4}, {824, 4}, {832, 4}, {836, 4}, {844, 160}, {1024, 2}, {1026, 2}, {1029, 1}, {1030, 1}, {1031, 1}, {1032, 1}, {1041, 1}};
    std::vector<bool> isCopied(OPTIONS_BLOCK_SIZE, false);
    for (const Field& f : copied)
        for (size_t i = f.at; i < f.at + f.size; ++i) {
            EXPECT_EQ(c[i], s[i]) << i;
            isCopied[i] = true;
        }
    EXPECT_EQ(c[1039], 1);
    EXPECT_EQ(c[1040], s[1040] != 0 ? 1 : 0);
    isCopied[1039] = isCopied[1040] = true;
    // Bits 0-4, 6-11, 20 and 26-30 of the first flag word come from the source. The others keep
    // the default, except bit 19, which is expected set in a copy whatever the default has.
    constexpr uint32_t copiedA = 0x7C100FDFu;
    EXPECT_EQ(ReadU32(c, 760) & copiedA, ReadU32(s, 760) & copiedA);
    EXPECT_EQ(ReadU32(c, 760) & ~copiedA, (ReadU32(d, 760) & ~copiedA) | 1u << 19);
    // Only bit 6 of the second word is taken over, which is option flag 38 in the accessors'
    // numbering (32 + 6).
    EXPECT_EQ(ReadU32(c, 764), ReadU32(s, 764) & 0x40u);
    // Both flag words were compared by mask above, so the byte loop below must pass over them.
    for (size_t i = 760; i < 768; ++i) isCopied[i] = true;
    // Everything else equals the defaults of a new record.
    for (size_t i = 0; i < OPTIONS_BLOCK_SIZE; ++i) {
        if (isCopied[i]) continue;
        EXPECT_EQ(c[i], d[i]) << i;
    }
}

// Restores need the exact sizes; the load path also needs the valid marks.
TEST(UserOptionsRestore, SizesAndMarks)
{
    Player owner;
    owner.loaded = true;
    std::array<Player*, 8> table = {&owner};
    CSaveGameManager saves;
    saves.SetPlayers(table);
    UserOptions source(&owner);
    // 12 differs from the default of 7, so the persona alone tells whether a restore took effect.
    source.SetU32(OptionsAt::PERSONA, 12);
    std::vector<uint8_t> block = source.SnapshotOptions();
    ASSERT_EQ(block.size(), OPTIONS_BLOCK_SIZE);

    UserOptions o(&owner);
    EXPECT_FALSE(o.RestoreOptions({2783, block.data()}));
    EXPECT_FALSE(o.RestoreProgress({17211, block.data()}));
    // A refused restore leaves the record as it was, here still at its defaults.
    EXPECT_EQ(o.U32(OptionsAt::PERSONA), 7u);

    struct Case {
        const char* what;
        size_t size;
        uint8_t mark;
        uint32_t persona;
    };
    // The last column is 12 where the slot must be accepted and 7 where the new record must keep
    // its default. Each rejected row breaks one condition only: the size, or the mark.
    const Case cases[] = {{"whole", 2784, 1, 12}, {"2783 bytes", 2783, 1, 7}, {"mark 0", 2784, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> slot(block.begin(), block.begin() + static_cast<ptrdiff_t>(c.size));
        slot[OptionsAt::VALID] = c.mark;
        ASSERT_TRUE(saves.Save(0, {static_cast<uint32_t>(slot.size()), slot.data()}, 1, false));
        UserOptions r(&owner);
        r.RestoreFromSaveSlots(saves, 0);
        EXPECT_EQ(r.U32(OptionsAt::PERSONA), c.persona);
    }
}

// The bit accessors' ranges.
TEST(UserOptionsBits, Ranges)
{
    // Each row sets a bit and reads it back in one lambda without captures, which is what lets it
    // convert to a plain function pointer.
    struct Case {
        const char* what;
        int32_t n;
        bool (*setAndTest)(UserOptions&, int32_t);
        bool expected;
    };
    // Numbers out of range are treated in two ways. Sealed tutorials and rewards wrap at 32, so 33
    // lands on bit 1 and 35 on bit 3, while the other accessors here ignore them. Hint 40 is bit 8
    // of the second word, hence 0x100.
    const Case cases[] = {
        {"sealed tutorial 33 is bit 1", 33, [](UserOptions& o, int32_t n) { o.SetSealedTutorialBit(n); return o.IsSealedTutorialBit(1); }, true},
        {"titles 31", 31, [](UserOptions& o, int32_t n) { o.SetTitleUnlocked(n); return o.IsTitleUnlocked(n); }, true},
        {"titles 32", 32, [](UserOptions& o, int32_t n) { o.SetTitleUnlocked(n); return o.U32(OptionsAt::TITLES) != 0 || o.IsTitleUnlocked(n); }, false},
        {"avatars 32", 32, [](UserOptions& o, int32_t n) { o.SetAvatarUnlocked(n); return o.U32(OptionsAt::AVATARS) != 0; }, false},
        {"rewards 35 is bit 3", 35, [](UserOptions& o, int32_t n) { o.SetRewardAwarded(n, true); return o.IsRewardAwarded(3); }, true},
        {"mask 820 32", 32, [](UserOptions& o, int32_t n) { o.SetMask820(n); return o.U32(OptionsAt::MASK_820) != 0; }, false},
        {"mask 1024 15", 15, [](UserOptions& o, int32_t n) { o.SetMask1024(n, true); return o.IsMask1024(n); }, true},
        {"mask 1026 16", 16, [](UserOptions& o, int32_t n) { o.SetMask1026(n, true); return o.IsMask1026(n) || qv_Player_ReadU16(o.OptionsBlock().data() + 1026) != 0; }, false},
        {"flags 38 (B bit 6)", 38, [](UserOptions& o, int32_t n) { o.SetOptionFlag(n, true); return o.IsOptionFlag(n) && (o.U32(OptionsAt::FLAGS_B) & 0x40u) != 0; }, true},
        {"flags 39 refused", 39, [](UserOptions& o, int32_t n) { o.SetOptionFlag(n, true); return o.IsOptionFlag(n); }, false},
        {"flags clear bit 0", 0, [](UserOptions& o, int32_t n) { o.SetOptionFlag(n, false); return o.IsOptionFlag(n); }, false},
        {"hints 40 (high word)", 40, [](UserOptions& o, int32_t n) { o.SetHintShown(n); return o.IsHintShown(n) && o.U32(OptionsAt::HINTS + 4) == 0x100u; }, true},
        {"title flag 63", 63, [](UserOptions& o, int32_t n) { o.SetTitleFlag(n); return !o.IsTitleFlagNotSet(n); }, true},
        {"title flag 64", 64, [](UserOptions& o, int32_t n) { o.SetTitleFlag(n); return !o.IsTitleFlagNotSet(n); }, false},
    };
    for (const Case& c : cases) {
        Player owner;
        UserOptions o(&owner);
        // Cleared first, so that in the "titles 32" row a non-zero word can only come from the
        // refused number.
        o.SetU32(OptionsAt::TITLES, 0);
        EXPECT_EQ(c.setAndTest(o, c.n), c.expected) << c.what;
    }
}

// Ratings by game type and the change a result makes.
TEST(UserOptionsRatings, Change)
{
    Player owner;
    UserOptions o(&owner);
    o.SetRating(3, 1500);
    o.SetRating(9, 1700);
    o.SetRating(7, 1234); // unlisted types share type 0's field
    EXPECT_EQ(o.GetRating(0), 1234);
    EXPECT_EQ(o.GetRating(3), 1500);
    EXPECT_EQ(o.GetRating(9), 1700);
    EXPECT_EQ(o.GetRating(1), 1600);
    struct Case {
        int32_t type;
        uint16_t opponent;
        bool won;
        int32_t points;
    };
    // Type 1 still has the default 1600 and type 3 the 1500 set above, so the 1500 row is an even
    // match and gives the same 8 points as 1600 against 1600.
    const Case cases[] = {
        {1, 1600, true, 8},
        {1, 1600, false, -8},
        {1, 2000, true, 15},
        {1, 2000, false, -15},
        {1, 1200, true, 1},
        {3, 1500, true, 8},
    };
    // All rows share one record, so they rely on the query leaving the stored ratings alone.
    for (const Case& c : cases) EXPECT_EQ(o.GetRatingChange(c.type, c.opponent, c.won), c.points) << c.opponent << c.won;
}

// Travelling to the last of the seven planes asks for title 21 once.
TEST(UserOptionsPlanes, AllSevenAwardTitle21)
{
    Player owner;
    UserOptions o(&owner);
    std::vector<std::pair<Player*, int32_t>> awards;
    // The hook belongs to the class and holds a reference to the local list, so it has to be
    // removed before this test returns.
    UserOptions::SetTitleAwardHook([&](Player* p, int32_t title) { awards.emplace_back(p, title); });
    for (int32_t plane = 1; plane <= 6; ++plane) o.SetTravelledToPlane(plane);
    EXPECT_FALSE(o.HasTravelledToAllPlanes());
    EXPECT_TRUE(awards.empty());
    // With six planes visited, a number past 7 must neither count as the seventh nor set off the
    // award.
    o.SetTravelledToPlane(8);
    EXPECT_TRUE(awards.empty());
    o.SetTravelledToPlane(7);
    EXPECT_TRUE(o.HasTravelledToAllPlanes());
    ASSERT_EQ(awards.size(), 1u);
    EXPECT_EQ(awards[0].first, &owner);
    EXPECT_EQ(awards[0].second, 21);
    UserOptions::SetTitleAwardHook(nullptr);
}

// A new record copies the persona list it is given.
TEST(UserOptionsAvatars, CopiedFromTheSource)
{
    AvatarRecord a;
    a.id = 3;
    a.name = L"N";
    a.file = "a.png";
    a.locked = 1;
    // The source returns a fresh list on each call but captures the local record by reference, so
    // it too must be cleared before the test ends.
    UserOptions::SetPersonaSource([&] { return std::vector<AvatarRecord>{a, a}; });
    Player owner;
    UserOptions o(&owner);
    ASSERT_EQ(o.Avatars().size(), 2u);
    EXPECT_EQ(o.Avatars()[1].id, 3);
    EXPECT_EQ(o.Avatars()[1].name, L"N");
    EXPECT_EQ(o.Avatars()[1].locked, 1);
    a.id = 4; // a copy, not a view
    EXPECT_EQ(o.Avatars()[0].id, 3);
    // Without a source, a new record's list is empty rather than left over from the last one.
    UserOptions::SetPersonaSource(nullptr);
    UserOptions none(&owner);
    EXPECT_TRUE(none.Avatars().empty());
}
