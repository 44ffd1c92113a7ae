// The class registry and the message layout on the wire: golden bytes of messages as the layer
// writes them, for every header bit and length form.
#include "NetTestKit.h"

#include <gtest/gtest.h>

namespace {

using namespace NetTestKit;

// Pins the class registry and the wire format to exact values. The fixture registers five classes
// and joins a session with one peer; the tests then call DDSend, fill the buffer it leaves in
// r.message, and call DDFlush, after which the finished datagram is in Net().sent. Data therefore
// has to be written between those two calls. The five classes get ids 20 to 24, right after the
// layer's own twenty, and the golden bytes contain those ids, so the registration order is part of
// what is expected.
class Encoding : public LayerTest {
public:
    uint16_t var = 0, fixed = 0, relay = 0, guaranteed = 0, ordered = 0;

    void SetUp() override
    {
        LayerTest::SetUp();
        var = Register("var", 0, 0);
        fixed = Register("fixed", DDCLASS_FIXED_LENGTH, 6);
        relay = Register("relay", DDCLASS_RELAYABLE, 0);
        guaranteed = Register("guaranteed", DDCLASS_GUARANTEED, 0);
        ordered = Register("ordered", DDCLASS_GUARANTEED | DDCLASS_ORDERED, 0);
        JoinWithPeers(1);
    }

protected:
    static uint16_t Register(const char* name, uint16_t flags, uint16_t length)
    {
        qvDDClassDesc d;
        d.name = name;
        d.flags = flags;
        d.length = length;
        EXPECT_EQ(DDRegisterMessageClass(d), 0);
        return d.id;
    }
};

TEST_F(Encoding, RegistrationOrderAndRegistryGrowth)
{
    const char* layer[] = {"qvNmDdPlayercreated", "qvNmDdPlayercreatefailed", "qvNmDdPlayerdestroyed",
                           "qvNmDdPlayertransfered", "qvNmDdSessionclosed", "qvNmDdMemberjoined", "qvNmDdMemberleft",
                           "qvNmDdMemberinfo", "qvNmDdGuaranteereply", "qvNmDdObservers", "qvNmDdDebugBreak",
                           "qvNmDdGamePeriodStarted", "qvNmDdGamePeriodEnded", "qvNmDdArbitrationStarted",
                           "qvNmDdArbitrationEnded", "qvNmDdMigrationStarted", "qvNmDdMigrationEnded",
                           "qvNmDdPlayerLeaving", "qvNmDdDataBlock", "Guarantee Test"};
    for (int i = 0; i < 20; ++i) EXPECT_STREQ(DDGetClassName(i), layer[i]) << i;
    EXPECT_EQ(var, 20);
    EXPECT_EQ(ordered, 24);
    EXPECT_EQ(DDGetRegistryCapacity(), 64);

    // A fixed length counts the two-byte class word, so a length of 1 cannot hold even that. The
    // refused registration uses up no id: the count stays at 25.
    qvDDClassDesc bad;
    bad.flags = DDCLASS_FIXED_LENGTH;
    bad.length = 1;
    EXPECT_EQ(DDRegisterMessageClass(bad), QV_DD_ERR_CLASS);
    EXPECT_EQ(DDGetClassCount(), 25);

    // Ids 25 to 63 fill the first 64 places without growth; the next registration gets id 64 and
    // doubles the capacity. Id 20 must still read "var" afterwards, so growth keeps the entries
    // already there.
    for (int i = DDGetClassCount(); i < 64; ++i) Register("", 0, 0);
    EXPECT_EQ(DDGetRegistryCapacity(), 64);
    EXPECT_EQ(Register("sixty-fifth", 0, 0), 64);
    EXPECT_EQ(DDGetRegistryCapacity(), 128);
    EXPECT_STREQ(DDGetClassName(63), "(unnamed)");
    EXPECT_STREQ(DDGetClassName(20), "var");

    // The id is an index into the list above: 0x8003 gives 4, qvNmDdSessionclosed. 0xFFFF is the
    // answer for a code with no class, as for 0x0005, which lacks the 0x8000 bit.
    const struct {
        uint16_t symbolic, id;
    } events[] = {{0x8003, 4}, {0x8004, 0xFFFF}, {0x8005, 0}, {0x8006, 2}, {0x8008, 6}, {0x800E, 3}, {0x8011, 17}, {0x8012, 1}, {0x8013, 0xFFFF}, {0x0005, 0xFFFF}};
    for (const auto& e : events) EXPECT_EQ(DDResolveEventClass(e.symbolic), e.id) << std::hex << e.symbolic;
}

TEST_F(Encoding, GoldenBytes)
{
    struct Case {
        const char* what;
        // A pointer to the fixture's field, not an id, because SetUp registers the classes again
        // for each case and the id is read only after that.
        uint16_t Encoding::*cls;
        uint8_t destination;
        uint32_t length;
        std::vector<uint8_t> bytes; // the message region of the datagram; data bytes are 0xD0 + index
    };
    // The class word is little-endian: 0x17, 0x08 is class 23 with the guaranteed bit 0x0800. The
    // length byte counts the word, itself and the data, but not what trails: the ordered row says
    // 4 and is followed by a two-byte id and a two-byte order word.
    const Case cases[] = {
        {"variable, 8-bit length", &Encoding::var, QV_DEST_MEMBER, 5, {0x14, 0x00, 0x05, 0xD3, 0xD4}},
        {"variable, 2 bytes asked: the length byte is still written", &Encoding::var, QV_DEST_MEMBER, 2, {0x14, 0x00, 0x03}},
        {"fixed: no length field", &Encoding::fixed, QV_DEST_MEMBER, 99, {0x15, 0x00, 0xD2, 0xD3, 0xD4, 0xD5}},
        {"relayable to a member: mode 0x5000", &Encoding::relay, QV_DEST_MEMBER, 4, {0x16, 0x50, 0x04, 0xD3}},
        {"relayable to the session: mode 0x3000", &Encoding::relay, QV_DEST_SESSION, 4, {0x16, 0x30, 0x04, 0xD3}},
        {"guaranteed: id 666 after the data", &Encoding::guaranteed, QV_DEST_MEMBER, 4, {0x17, 0x08, 0x04, 0xD3, 0x9A, 0x02}},
        {"ordered: id, then the order word (direct stream, base)", &Encoding::ordered, QV_DEST_MEMBER, 4, {0x18, 0x0A, 0x04, 0xD3, 0x9A, 0x02, 0x00, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both guaranteed rows expect id 666 (0x9A, 0x02), and a guaranteed send moves the counter
        // on, so each row needs a layer started afresh.
        TearDown();
        SetUp();
        qvDDSendRequest r;
        r.requestFlags = QV_SEND_LENGTH;
        r.classId = this->*c.cls;
        r.destination = c.destination;
        r.member = peers[0];
        r.length = c.length;
        ASSERT_EQ(DDSend(r), 0);
        // Data starts after the class word, and after the length byte if there is one, so the
        // first data byte is 0xD2 or 0xD3. The fill runs to r.length as DDSend left it: the fixed
        // row asks for 99 and must come back with the class's 6.
        const uint32_t start = (DDGetClass(r.classId)->flags & DDCLASS_FIXED_LENGTH) ? 2 : 3;
        for (uint32_t i = start; i < r.length; ++i) r.message[i] = uint8_t(0xD0 + i);
        ASSERT_EQ(DDFlush(0x7F), 0);
        ASSERT_EQ(Net().sent.size(), 1u);
        const std::vector<uint8_t>& d = Net().sent[0].bytes;
        EXPECT_EQ(qv_GetU16(d.data()), d.size());
        EXPECT_EQ(qv_GetU32(d.data() + 4), QV_DATAGRAM_MARKER);
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + 12, d.end()), c.bytes);
    }
}

TEST_F(Encoding, LengthForms)
{
    // 255 is the last length that fits the single byte; from 256 the 0x0400 bit is set and the
    // length takes two bytes. With the 12-byte header, 1252 makes a datagram of 1264 bytes, and
    // 1253 is refused.
    const struct {
        uint32_t length;
        uint16_t word;
        uint32_t field;
    } cases[] = {{255, 0x0014, 255}, {256, 0x0414, 256}, {300, 0x0414, 300}, {1252, 0x0414, 1252}};
    for (const auto& c : cases) {
        Net().sent.clear();
        qvDDSendRequest r;
        r.requestFlags = QV_SEND_LENGTH;
        r.classId = var;
        r.destination = QV_DEST_MEMBER;
        r.member = peers[0];
        r.length = c.length;
        ASSERT_EQ(DDSend(r), 0) << c.length;
        ASSERT_EQ(DDFlush(0x7F), 0);
        ASSERT_EQ(Net().sent.size(), 1u);
        const uint8_t* m = Net().sent[0].bytes.data() + 12;
        EXPECT_EQ(qv_GetU16(m), c.word) << c.length;
        EXPECT_EQ(c.word & QV_MSG_LONG ? qv_GetU16(m + 2) : m[2], c.field) << c.length;
        EXPECT_EQ(Net().sent[0].bytes.size(), 12 + c.length);
        EXPECT_EQ(DDGetMessageLength(m, c.length), int(c.length));
    }
    qvDDSendRequest tooLong;
    tooLong.requestFlags = QV_SEND_LENGTH;
    tooLong.classId = var;
    tooLong.destination = QV_DEST_MEMBER;
    tooLong.member = peers[0];
    tooLong.length = 1253;
    EXPECT_EQ(DDSend(tooLong), QV_DD_ERR_GENERIC);

    // The size is rounded up to a multiple of 8, then 58 is added: 9 becomes 16 and gives 74,
    // while 1264 is already a multiple and gives 1322.
    const struct {
        uint32_t n, wire;
    } wire[] = {{1, 66}, {8, 66}, {9, 74}, {12, 74}, {1264, 1322}};
    for (const auto& w : wire) EXPECT_EQ(DDGetWireBytes(w.n), w.wire) << w.n;
}

TEST_F(Encoding, RefusedSends)
{
    // One request is reused, so each step changes only what should cause the next refusal. Class
    // 400 is beyond the 25 registered, and no player 9 has been created.
    qvDDSendRequest r;
    r.classId = 400;
    r.destination = QV_DEST_MEMBER;
    r.member = peers[0];
    EXPECT_EQ(DDSend(r), QV_DD_ERR_CLASS);
    r.classId = ordered;
    r.destination = QV_DEST_ADDRESS;
    EXPECT_EQ(DDSend(r), QV_NAL_ERR_GENERIC);
    r.classId = var;
    r.destination = QV_DEST_PLAYER;
    r.playerId = 9;
    EXPECT_EQ(DDSend(r), QV_ERR_INVALID_HANDLE);
    r.destination = QV_DEST_MEMBER;
    r.member = nullptr;
    EXPECT_EQ(DDSend(r), QV_DD_ERR_MEMBER);
}

} // namespace
