// The set-up records against golden bytes, their round trips and the refusals of what a peer
// must not send.
#include "game/network/NetSetupMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace NET;

using Bytes = std::vector<uint8_t>;

// The bytes at [from, from + expected.size()) of m.
void ExpectAt(const Bytes& m, size_t from, const Bytes& expected)
{
    // A fatal failure here leaves this helper but not the calling test. It keeps the range below
    // inside the message, as iterators past the end would be undefined.
    ASSERT_LE(from + expected.size(), m.size());
    EXPECT_EQ(Bytes(m.begin() + long(from), m.begin() + long(from + expected.size())), expected) << "at " << from;
}

// Fixes the byte layout of the records, which a round trip alone cannot do: a writer and a reader
// that share the same wrong offset would still agree. The offsets count from the start of the
// message, and the class id in bytes 0 and 1 is left out of the comparison.
TEST(NetSetupMessages, GoldenBytes)
{
    {
        NetLocalSpec spec;
        spec.matchMode = 2;
        spec.countMinusOne = 2;
        spec.secondValue = 1;
        spec.teamSizes[0] = 1;
        spec.teamSizes[1] = 2;
        spec.teamSizes[2] = 3;
        spec.seed = 0x12345678;
        spec.setupByte = 0xA1;
        spec.setupByte2 = 0xA2;
        // Filled with 0xEE so that a byte the writer skips shows up. The 0x00 expected at byte 10
        // has to be written.
        Bytes m(NET_LEN_LOCAL_SPEC, 0xEE);
        NetWriteLocalSpec(m.data(), spec);
        // The small fields are packed two bits each from the top. Team sizes 1, 2 and 3 give 01 10
        // 11 00, or 0x6C, and the mode 2, count 2 and second value 1 give 10 10 01, or 0x29. The
        // seed follows in little-endian order.
        ExpectAt(m, 2, {0x29, 0x01, 0x6C, 0x78, 0x56, 0x34, 0x12, 0xA1, 0x00, 0xA2, 0x07});
        NetLocalSpec back;
        ASSERT_TRUE(NetReadLocalSpec(m.data(), m.size(), back));
        EXPECT_EQ(back.seed, spec.seed);
        EXPECT_EQ(back.teamSizes[2], 3);
        EXPECT_EQ(NetGameTypeFromSpec(back), 8) << "planar with three";
    }
    {
        NetStartLoadingRecord r;
        for (int i = 0; i < 8; ++i) r.matchSettings[i] = uint8_t(i + 1);
        r.reservedPlayers = 1;
        r.playersInGame = -1;
        r.memberLimit = 4;
        std::memset(r.clientId, 0xFF, 16); // no profile id
        for (int i = 0; i < 8; ++i) r.guid[i] = uint8_t(0xC0 + i);
        Bytes m(NET_LEN_START_LOADING, 0);
        NetWriteStartLoading(m.data(), r);
        // The eight settings bytes come first, then three little-endian 32-bit values. The -1 is
        // written as four FF bytes and has to come back negative, so the reader must keep the
        // sign.
        ExpectAt(m, 4, {1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0});
        ExpectAt(m, 24, Bytes(16, 0xFF));
        ExpectAt(m, 40, {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7});
        NetStartLoadingRecord back;
        ASSERT_TRUE(NetReadStartLoading(m.data(), m.size(), back));
        EXPECT_EQ(back.playersInGame, -1);
        EXPECT_EQ(back.memberLimit, 4);
    }
    {
        NetStatusRecord r;
        r.netState = 3;
        r.step = 4;
        r.camera = 1;
        r.sessionIdPlusOne = 6;
        r.statusKey = 9;
        r.isGuest = 1;
        r.turnStartMarkB = 1;
        r.hasMicrophone = 1;
        r.lobbyWord = 0x44;
        r.gateValue = 0x55;
        r.slotBytes[1] = 2;
        Bytes m(NET_LEN_STATUS, 0);
        NetWriteStatus(m.data(), r);
        // The lobby word and the gate value take one byte each, at 12 and 13. The four slot bytes
        // follow from 14, which puts slotBytes[1] at 15.
        ExpectAt(m, 2, {3, 4, 1, 6, 2, 9, 2, 1, 1, 1, 0x44, 0x55, 0, 2, 0, 0});
    }
    {
        NetDeckInfo d;
        d.sessionId = 3;
        d.deckUid = 0xAABBCCDD;
        d.deckByte = 7;
        d.deckFlags = 0x5;
        d.block[0] = 0x11;
        d.block[31] = 0x22;
        d.cards[0] = 9;
        d.cards[99] = 8;
        d.extra[4] = 6;
        d.cardCount = 100;
        Bytes a(NET_LEN_DECK_INFO, 0), b(NET_LEN_DECK_DETAILS, 0);
        NetWriteDeckInfo(a.data(), d);
        // The two deck forms place the same fields differently. Here the uid is at 8 and the
        // 32-byte block runs from 14 to 45.
        ExpectAt(a, 4, {3, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA, 7, 5, 0x11});
        EXPECT_EQ(a[45], 0x22);
        NetWriteDeckDetails(b.data(), d);
        // In the full form the uid is at 12 and the block runs from 18 to 49. The cards start at
        // 52, so cards[99] is at 151; the five extra bytes run from 152 to 156 and the card count
        // is at 157. Checking the first and last element of a run fixes both its start and its
        // length.
        ExpectAt(b, 12, {0xDD, 0xCC, 0xBB, 0xAA, 7, 5, 0x11});
        EXPECT_EQ(b[49], 0x22);
        EXPECT_EQ(b[52], 9);
        EXPECT_EQ(b[151], 8);
        EXPECT_EQ(b[156], 6);
        EXPECT_EQ(b[157], 100);
        NetDeckInfo back;
        ASSERT_TRUE(NetReadDeckDetails(b.data(), b.size(), back));
        EXPECT_EQ(back.deckUid, d.deckUid);
        EXPECT_EQ(std::memcmp(back.block, d.block, 32), 0);
        EXPECT_EQ(back.cardCount, 100);
    }
    {
        Bytes m(NET_LEN_SLOT_ASSIGNING, 0);
        NetWriteSlotAssigning(m.data(), NetSlotAssignment{2, 5});
        ExpectAt(m, 4, {2, 5, 2, 2});
        Bytes t(NET_LEN_SETTING, 0);
        NetWriteSlotType(t.data(), 3, 4);
        ExpectAt(t, 4, {3, 0, 4, 0});
        Bytes c(NET_LEN_CAMPAIGN, 0);
        NetWriteCampaign(c.data(), 2, 0x0102);
        // Two little-endian 32-bit values, so a match of 0x0102 is written as 2, 1, 0, 0.
        ExpectAt(c, 4, {2, 0, 0, 0, 2, 1, 0, 0});
        Bytes s(NET_LEN_SWITCH_SLOTS, 0);
        NetWriteSwitchSlots(s.data(), 1, 3);
        ExpectAt(s, 4, {0, 1, 3});
        NetDeckRequest q;
        q.sessionId[0] = 1;
        q.requestFlag[0] = 1;
        q.sessionId[2] = 4;
        Bytes r(NET_LEN_REQUEST_DECK_INFO, 0);
        NetWriteRequestDeckInfo(r.data(), q);
        // Ids and flags are kept in two arrays but written as pairs. Entry 0 gives 1, 1 and entry
        // 2 gives 4, 0, with the unused entries as zeros between and after them.
        ExpectAt(r, 4, {1, 1, 0, 0, 4, 0, 0, 0});
        const uint32_t mask[4] = {1, 0x80000000u, 0, 7};
        Bytes p(NET_LEN_CONTENT_SPEC, 0);
        NetWriteContentSpec(p.data(), mask);
        ExpectAt(p, 4, {1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 7, 0, 0, 0});
    }
}

// In mode 0 the type equals the player count, except that two players with sealed set give 10. In
// mode 2 it is the count plus 5, so three players give 8. Mode 1 with two players, and a single
// player, give -1. The record is written and read back first, so the packing of these fields is
// tested as well.
TEST(NetSetupMessages, GameTypeFromTheSetupRecord)
{
    struct Case {
        uint8_t mode, count, sealed;
        int32_t type;
    } cases[] = {
        {0, 2, 0, 2},
        {0, 2, 1, 10},
        {0, 3, 0, 3},
        {0, 4, 0, 4},
        {2, 2, 0, 7},
        {2, 3, 0, 8},
        {2, 4, 0, 9},
        {1, 2, 0, -1},
        {0, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << "/" << int(c.count));
        NetLocalSpec s;
        s.matchMode = c.mode;
        // The record stores the count less one, so the table's 4 is written as 3.
        s.countMinusOne = uint8_t(c.count - 1);
        s.sealed = c.sealed;
        Bytes m(NET_LEN_LOCAL_SPEC, 0);
        NetWriteLocalSpec(m.data(), s);
        NetLocalSpec back;
        ASSERT_TRUE(NetReadLocalSpec(m.data(), m.size(), back));
        EXPECT_EQ(NetGameTypeFromSpec(back), c.type);
    }
}

// Each record a byte short of its length, and the slot indices and counts a peer may not send.
TEST(NetSetupMessages, RefusesShortAndOutOfBoundsRecords)
{
    Bytes m(200, 0);
    NetStartLoadingRecord sl;
    NetStatusRecord st;
    NetLocalSpec ls;
    uint32_t mask[4];
    NetSlotAssignment sa;
    uint16_t slot = 0, type = 0;
    uint32_t word = 0, campaign = 0, match = 0;
    NetDeckInfo di;
    NetDeckRequest dr;
    uint8_t details[20];
    uint8_t a = 0, b = 0, id = 0;
    // Each row wraps one reader so that a single loop can call it with its exact length and with
    // one byte less. The output variables are captured by reference and have to outlive the rows.
    struct Row {
        const char* what;
        size_t length;
        std::function<bool(size_t)> read;
    } rows[] = {
        {"start loading", NET_LEN_START_LOADING, [&](size_t n) { return NetReadStartLoading(m.data(), n, sl); }},
        {"status", NET_LEN_STATUS, [&](size_t n) { return NetReadStatus(m.data(), n, st); }},
        {"local spec", NET_LEN_LOCAL_SPEC, [&](size_t n) { return NetReadLocalSpec(m.data(), n, ls); }},
        {"content spec", NET_LEN_CONTENT_SPEC, [&](size_t n) { return NetReadContentSpec(m.data(), n, mask); }},
        {"slot assigning", NET_LEN_SLOT_ASSIGNING, [&](size_t n) { return NetReadSlotAssigning(m.data(), n, sa); }},
        {"word setting", NET_LEN_SETTING, [&](size_t n) { return NetReadWord(m.data(), n, word); }},
        {"campaign", NET_LEN_CAMPAIGN, [&](size_t n) { return NetReadCampaign(m.data(), n, campaign, match); }},
        {"deck info", NET_LEN_DECK_INFO, [&](size_t n) { return NetReadDeckInfo(m.data(), n, di); }},
        {"deck details", NET_LEN_DECK_DETAILS, [&](size_t n) { return NetReadDeckDetails(m.data(), n, di); }},
        {"request deck info", NET_LEN_REQUEST_DECK_INFO, [&](size_t n) { return NetReadRequestDeckInfo(m.data(), n, dr); }},
        {"player details", NET_LEN_PLAYER_DETAILS, [&](size_t n) { return NetReadPlayerDetails(m.data(), n, details); }},
        {"switch slots", NET_LEN_SWITCH_SLOTS, [&](size_t n) { return NetReadSwitchSlots(m.data(), n, a, b); }},
        {"toggle switch", NET_LEN_TOGGLE_SWITCH, [&](size_t n) { return NetReadToggleSwitch(m.data(), n, id); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::fill(m.begin(), m.end(), 0);
        // An all-zero message of the right length must be accepted, so the refusal that follows is
        // due to the length alone. The slot type reader is tested apart from the table because its
        // type 0 is out of range.
        EXPECT_TRUE(r.read(r.length));
        EXPECT_FALSE(r.read(r.length - 1));
    }
    // Slot types at slot 0 to 3 with types 1 to 8 only.
    std::fill(m.begin(), m.end(), 0);
    // The highest slot and type allowed together. After that one value at a time goes one past its
    // limit, slot 4 and then type 9, so each refusal can be traced to a single field.
    NetWriteSlotType(m.data(), 3, 8);
    EXPECT_TRUE(NetReadSlotType(m.data(), NET_LEN_SETTING, slot, type));
    EXPECT_FALSE(NetReadSlotType(m.data(), NET_LEN_SETTING - 1, slot, type));
    NetWriteSlotType(m.data(), 4, 1);
    EXPECT_FALSE(NetReadSlotType(m.data(), NET_LEN_SETTING, slot, type));
    NetWriteSlotType(m.data(), 0, 9);
    EXPECT_FALSE(NetReadSlotType(m.data(), NET_LEN_SETTING, slot, type));
    // A slot assignment names slot 0 to 3 or 255 for none.
    NetWriteSlotAssigning(m.data(), NetSlotAssignment{NET_NO_SLOT, 1});
    EXPECT_TRUE(NetReadSlotAssigning(m.data(), NET_LEN_SLOT_ASSIGNING, sa));
    NetWriteSlotAssigning(m.data(), NetSlotAssignment{4, 1});
    EXPECT_FALSE(NetReadSlotAssigning(m.data(), NET_LEN_SLOT_ASSIGNING, sa));
    // The first slot is valid and the second is not, so the reader has to check both.
    NetWriteSwitchSlots(m.data(), 0, 4);
    EXPECT_FALSE(NetReadSwitchSlots(m.data(), NET_LEN_SWITCH_SLOTS, a, b));
    // A deck of more than 100 cards would read past the list.
    NetDeckInfo big;
    // One more than the 100 entries of the card list. The writer puts the count out as it is, so
    // the limit is kept by the reader.
    big.cardCount = 101;
    NetWriteDeckDetails(m.data(), big);
    EXPECT_FALSE(NetReadDeckDetails(m.data(), NET_LEN_DECK_DETAILS, di));
}

} // namespace
