// Bundling and receiving: one datagram per member and flush, what does not fit goes first, and
// every hostile datagram is dropped whole or skipped by its length, with a count.
#include "NetTestKit.h"

#include <gtest/gtest.h>

namespace {

using namespace NetTestKit;

struct Seen {
    std::vector<std::vector<uint8_t>> messages;
    std::vector<std::string> order;
};
Seen& Log()
{
    static Seen s;
    return s;
}

int Handler(const qvDDMessageInfo& info)
{
    Log().messages.emplace_back(info.message, info.message + info.length);
    Log().order.push_back("handler");
    return 0;
}

int Delivered(const qvDDMessageInfo&)
{
    Log().order.push_back("delivered");
    return 0;
}

class Service : public LayerTest {
protected:
    uint16_t plain = 0, unjoined = 0, fixed = 0;

    void SetUp() override
    {
        LayerTest::SetUp();
        Log() = Seen{};
        plain = Register(0, 0);
        unjoined = Register(DDCLASS_UNJOINED, 0);
        fixed = Register(DDCLASS_FIXED_LENGTH, 4);
    }

    static uint16_t Register(uint16_t flags, uint16_t length)
    {
        qvDDClassDesc d;
        d.name = "test";
        d.flags = flags;
        d.length = length;
        d.handler = Handler;
        d.delivered = Delivered;
        EXPECT_EQ(DDRegisterMessageClass(d), 0);
        return d.id;
    }

    uint8_t* Send(uint8_t destination, uint32_t length, qvDDMember* member = nullptr, uint16_t cls = 0xFFFF)
    {
        qvDDSendRequest r;
        r.requestFlags = QV_SEND_LENGTH;
        r.classId = cls == 0xFFFF ? plain : cls;
        r.destination = destination;
        r.member = member;
        r.length = length;
        r.address = PeerAddress(7);
        EXPECT_EQ(DDSend(r), 0);
        return r.message;
    }
};

TEST_F(Service, OneDatagramPerMemberAndFlush)
{
    JoinWithPeers(3);
    for (qvDDMember* m : peers)
        for (int i = 0; i < 3; ++i) Send(QV_DEST_MEMBER, 20, m);
    Send(QV_DEST_SESSION, 10);
    ASSERT_EQ(DDFlush(0x7F), 0);
    // The session-wide message rides in each member's own datagram; no session datagram goes.
    ASSERT_EQ(Net().sent.size(), 3u);
    for (const Sent& s : Net().sent) {
        EXPECT_EQ(s.destination.kind, QV_ADDR_PROVIDER);
        EXPECT_EQ(s.bytes.size(), 12u + 3 * 20 + 10);
    }

    Net().sent.clear();
    Send(QV_DEST_MEMBER, 20, peers[0]);
    Send(QV_DEST_SESSION, 10);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 2u); // peer 0's own, then the session datagram for the other two
    EXPECT_EQ(Net().sent[0].bytes.size(), 12u + 20 + 10);
    EXPECT_EQ(Net().sent[1].destination.kind, QV_ADDR_SESSION);
    EXPECT_EQ(Net().sent[1].targets.size(), 2u);
}

// A datagram says whether it holds a message of a class that reads the sender's clock (a
// transport leaves the clock out of the others): alone, beside other messages, gathered from the
// session's bundle into a member's, and guaranteed.
TEST_F(Service, ADatagramWithAClockedMessageSaysSo)
{
    JoinWithPeers(2);
    const uint16_t clocked = Register(DDCLASS_CLOCKED, 0);
    const uint16_t clockedGuaranteed = Register(DDCLASS_CLOCKED | DDCLASS_GUARANTEED, 0);
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, uint16_t>> messages; // destination, class (to peer 0 or the session)
        bool clocked;
    };
    const Case cases[] = {
        {"plain messages", {{QV_DEST_MEMBER, 0xFFFF}, {QV_DEST_MEMBER, 0xFFFF}}, false},
        {"a clocked message alone", {{QV_DEST_MEMBER, clocked}}, true},
        {"a clocked message among plain ones", {{QV_DEST_MEMBER, 0xFFFF}, {QV_DEST_MEMBER, clocked}, {QV_DEST_MEMBER, 0xFFFF}}, true},
        {"a clocked session message in a member's datagram", {{QV_DEST_MEMBER, 0xFFFF}, {QV_DEST_SESSION, clocked}}, true},
        {"a clocked guaranteed message", {{QV_DEST_MEMBER, clockedGuaranteed}}, true}, // the last: it is never acknowledged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Net().sent.clear();
        for (const auto& [destination, cls] : c.messages) Send(destination, 12, destination == QV_DEST_MEMBER ? peers[0] : nullptr, cls);
        ASSERT_EQ(DDFlush(0x7F), 0);
        ASSERT_FALSE(Net().sent.empty());
        const Sent& toPeer = Net().sent.front();
        EXPECT_EQ(toPeer.destination.kind, QV_ADDR_PROVIDER);
        EXPECT_EQ(toPeer.clocked, c.clocked);
    }
}

TEST_F(Service, AMessageThatDoesNotFitSendsThePendingDatagramFirst)
{
    JoinWithPeers(1);
    Send(QV_DEST_MEMBER, 700, peers[0]);
    EXPECT_TRUE(Net().sent.empty());
    Send(QV_DEST_MEMBER, 700, peers[0]);
    ASSERT_EQ(Net().sent.size(), 1u);
    EXPECT_EQ(Net().sent[0].bytes.size(), 712u);
    Send(QV_DEST_MEMBER, 1264 - 12 - 700, peers[0]); // exactly full
    EXPECT_EQ(Net().sent.size(), 1u);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 2u);
    EXPECT_EQ(Net().sent[1].bytes.size(), 1264u);

    // Two explicit addresses: the second sends the first's datagram.
    Net().sent.clear();
    qvDDSendRequest r;
    r.classId = plain;
    r.destination = QV_DEST_ADDRESS;
    r.address = PeerAddress(8);
    ASSERT_EQ(DDSend(r), 0);
    r.address = PeerAddress(9);
    ASSERT_EQ(DDSend(r), 0);
    ASSERT_EQ(DDFlush(0x08), 0);
    ASSERT_EQ(Net().sent.size(), 2u);
    EXPECT_TRUE(qv_NAL_SameAddress(Net().sent[0].destination, PeerAddress(8)));
    EXPECT_TRUE(qv_NAL_SameAddress(Net().sent[1].destination, PeerAddress(9)));
}

TEST_F(Service, LoopbackDeliversToTheHandlerThenTheDeliveredCallback)
{
    uint8_t* m = Send(QV_DEST_LOOPBACK, 5);
    m[3] = 0x42;
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(DDService(), 0); // run level 2: the class is not for outside a session, but loopback is ours
    EXPECT_TRUE(Log().order.empty());
    JoinWithPeers(0);
    Send(QV_DEST_LOOPBACK, 5)[3] = 0x43;
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Log().order, (std::vector<std::string>{"handler", "delivered"}));
    ASSERT_EQ(Log().messages.size(), 1u);
    EXPECT_EQ(Log().messages[0][3], 0x43);
}

TEST_F(Service, UnjoinedClassesAreDeliveredOutsideASession)
{
    Inject(0, Datagram({{uint8_t(plain), 0x00, 0x03}, {uint8_t(unjoined), 0x00, 0x04, 0x07}}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(Log().messages.size(), 1u);
    EXPECT_EQ(Log().messages[0], (std::vector<uint8_t>{uint8_t(unjoined), 0x00, 0x04, 0x07}));
    EXPECT_EQ(DDGetDropCounts().notJoined, 1u);
}

// Paced, a burst of frames shares datagrams: a message after a quiet spell leaves at the flush,
// what follows within the window waits for it to pass (session-wide messages too), and a
// bundle that fills leaves when the next message does not fit. Off, every flush sends.
TEST_F(Service, PacingGathersABurstOfFrames)
{
    struct Off {
        ~Off() { DDSetSendPacing(0); }
    } off;
    JoinWithPeers(1);
    DDSetSendPacing(4);
    // The byte each message was marked with: byte 3, or byte 4 of a long message.
    auto tags = [](const Sent& s) {
        std::vector<uint8_t> t;
        ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t, uint16_t word) { t.push_back(m[(word & QV_MSG_LONG) ? 4 : 3]); });
        return t;
    };
    Advance(100);
    Send(QV_DEST_MEMBER, 4, peers[0])[3] = 1;
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 1u); // after a quiet spell: at once
    Advance(1);
    Send(QV_DEST_MEMBER, 4, peers[0])[3] = 2;
    ASSERT_EQ(DDFlush(0x7F), 0);
    Advance(2);
    Send(QV_DEST_SESSION, 4)[3] = 3;
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_EQ(Net().sent.size(), 1u); // within the window: held
    Advance(1);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 2u);
    EXPECT_EQ(tags(Net().sent[1]), (std::vector<uint8_t>{2, 3}));
    EXPECT_EQ(Net().sent[1].destination.kind, peers[0]->address.kind);

    // A bundle that fills within the window leaves when the next message does not fit.
    Net().sent.clear();
    Advance(1);
    for (uint8_t i = 0; i < 3; ++i) Send(QV_DEST_MEMBER, 500, peers[0])[4] = uint8_t(10 + i);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 1u);
    EXPECT_EQ(tags(Net().sent[0]), (std::vector<uint8_t>{10, 11}));
    Advance(4);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 2u);
    EXPECT_EQ(tags(Net().sent[1]), std::vector<uint8_t>{12});

    // Off again: every flush sends.
    DDSetSendPacing(0);
    Net().sent.clear();
    for (int i = 0; i < 3; ++i) {
        Send(QV_DEST_MEMBER, 4, peers[0]);
        ASSERT_EQ(DDFlush(0x7F), 0);
    }
    EXPECT_EQ(Net().sent.size(), 3u);
}

// Gathering, with frames shorter than the window the first message of a burst waits until it is
// the window old, so what the next frames send shares its datagram; a message that rides along
// neither starts nor stretches the wait, a message that reads the clock and a flush told to send
// now send at once, frames longer than the window never wait (the next frame's messages would
// cost a frame), and off the first message leaves at the flush.
TEST_F(Service, GatheringHoldsABurstsFirstMessageForTheRest)
{
    struct Off {
        ~Off() { DDSetSendGather(0); }
    } off;
    JoinWithPeers(1);
    DDSetSendGather(4);
    auto tags = [](const Sent& s) {
        std::vector<uint8_t> t;
        ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t, uint16_t) { t.push_back(m[3]); });
        return t;
    };
    // The program's frames: each one a flush.
    auto frames = [&](int n, int64_t ms) {
        for (int i = 0; i < n; ++i) {
            Advance(ms);
            ASSERT_EQ(DDFlush(0x7F), 0);
        }
    };
    auto frameSending = [&](uint8_t destination, uint8_t tag, uint16_t cls = 0xFFFF) {
        Advance(1);
        Send(destination, 4, destination == QV_DEST_MEMBER ? peers[0] : nullptr, cls)[3] = tag;
        ASSERT_EQ(DDFlush(0x7F), 0);
    };
    frames(3, 1);
    frameSending(QV_DEST_MEMBER, 1);
    EXPECT_TRUE(Net().sent.empty()); // held for the rest of its burst
    frames(1, 1);
    frameSending(QV_DEST_SESSION, 2);
    frameSending(QV_DEST_MEMBER, 3);
    EXPECT_TRUE(Net().sent.empty()); // the first is 3 ms old, the next frame 4
    frames(1, 1);
    ASSERT_EQ(Net().sent.size(), 1u); // all three together
    EXPECT_EQ(tags(Net().sent[0]), (std::vector<uint8_t>{1, 3, 2}));

    // A message that rides along waits its own time and does not hold an urgent one longer.
    Net().sent.clear();
    frames(20, 1);
    qvDDSendRequest riding;
    riding.classId = plain;
    riding.destination = QV_DEST_MEMBER;
    riding.member = peers[0];
    riding.requestFlags = QV_SEND_LENGTH | QV_SEND_RIDES_ALONG;
    riding.length = 4;
    ASSERT_EQ(DDSend(riding), 0);
    riding.message[3] = 4;
    frames(10, 1);
    EXPECT_TRUE(Net().sent.empty()); // riding: no urgent traffic yet
    frameSending(QV_DEST_MEMBER, 5);
    frames(3, 1);
    EXPECT_TRUE(Net().sent.empty()); // the urgent one waits its own window
    frames(1, 1);
    ASSERT_EQ(Net().sent.size(), 1u);
    EXPECT_EQ(tags(Net().sent[0]), (std::vector<uint8_t>{4, 5}));

    // A message that reads the sender's clock takes what waits with it at once.
    const uint16_t clocked = Register(DDCLASS_CLOCKED, 0);
    Net().sent.clear();
    frames(20, 1);
    frameSending(QV_DEST_MEMBER, 6);
    EXPECT_TRUE(Net().sent.empty());
    frameSending(QV_DEST_MEMBER, 7, clocked);
    ASSERT_EQ(Net().sent.size(), 1u);
    EXPECT_EQ(tags(Net().sent[0]), (std::vector<uint8_t>{6, 7}));

    // A flush that must send now sends, whatever the gathering and the pacing.
    Net().sent.clear();
    frames(20, 1);
    Advance(1);
    Send(QV_DEST_MEMBER, 4, peers[0]);
    ASSERT_EQ(DDFlush(0x7F | QV_DD_FLUSH_NOW), 0);
    EXPECT_EQ(Net().sent.size(), 1u);

    // Frames of 16 ms: a message leaves at its own frame's flush.
    Net().sent.clear();
    frames(3, 16);
    Advance(16);
    Send(QV_DEST_MEMBER, 4, peers[0]);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_EQ(Net().sent.size(), 1u);

    // Off: the first message leaves at the flush, whatever the frames.
    DDSetSendGather(0);
    Net().sent.clear();
    frames(20, 1);
    frameSending(QV_DEST_MEMBER, 8);
    EXPECT_EQ(Net().sent.size(), 1u);
}

TEST_F(Service, HostileDatagramsAreDroppedOrSkippedWithCounts)
{
    JoinWithPeers(1);
    const uint8_t p = uint8_t(plain), f = uint8_t(fixed);
    auto raw = [](std::vector<uint8_t> d) {
        if (d.size() >= 12) qv_NAL_WriteHeader(d.data(), uint16_t(d.size()), 0, 0);
        return d;
    };
    std::vector<uint8_t> badMarker = Datagram({{p, 0, 3}});
    badMarker[7] = 0;
    std::vector<uint8_t> tooLong(1265, 0);
    qv_NAL_WriteHeader(tooLong.data(), 0, 0, 0);
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        size_t delivered;
        uint32_t qvDDDropCounts::*counter; // null: the unknown-class count
    };
    const Case cases[] = {
        {"good: two messages", Datagram({{p, 0, 3}, {f, 0, 1, 2}}), 2, nullptr},
        {"shorter than a header", std::vector<uint8_t>(11, 0), 0, &qvDDDropCounts::shortDatagram},
        {"longer than the limit", tooLong, 0, &qvDDDropCounts::longDatagram},
        {"wrong marker", badMarker, 0, &qvDDDropCounts::badMarker},
        {"a message one byte short", raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, p, 0, 5, 1}), 0, &qvDDDropCounts::badSizes},
        {"a byte left over", Datagram({{p, 0, 3}, {0x01}}), 0, &qvDDDropCounts::badSizes},
        {"length byte 0", Datagram({{p, 0, 3}, {p, 0, 0}}), 0, &qvDDDropCounts::badSizes},
        {"length byte 2", Datagram({{p, 0, 2}}), 0, &qvDDDropCounts::badSizes},
        {"16-bit length below 4", Datagram({{p, 0x04, 3, 0}}), 0, &qvDDDropCounts::badSizes},
        {"16-bit length past the end", Datagram({{p, 0x04, 0xFF, 0x7F}}), 0, &qvDDDropCounts::badSizes},
        {"header word cut", Datagram({{p, 0, 3}, {p}}), 0, &qvDDDropCounts::badSizes},
        {"guaranteed trailer missing", Datagram({{p, 0x08, 3}}), 0, &qvDDDropCounts::badSizes},
        {"fixed class cut short", Datagram({{f, 0, 1}}), 0, &qvDDDropCounts::badSizes},
        {"a layer event from the network", Datagram({{QV_CLASS_MEMBER_LEFT, 0, 8, 0, 1, 0, 1, 0}}), 0, &qvDDDropCounts::foreignEvents},
        {"a symbolic event from the network", Datagram({{0x08, 0x80, 8, 0, 1, 0, 1, 0}}), 0, &qvDDDropCounts::foreignEvents},
        // Acknowledgement runs: the mask after a reply with the 0x200 bit is part of its size.
        {"a run reply beside a message", Datagram({{p, 0, 3}, {QV_CLASS_GUARANTEE_REPLY, 0x02, 0x10, 0, 0xFF, 0xFF}}), 1, nullptr},
        {"a run reply without its mask", Datagram({{p, 0, 3}, {QV_CLASS_GUARANTEE_REPLY, 0x02, 0x10, 0}}), 0, &qvDDDropCounts::badSizes},
        {"a run reply's mask cut", Datagram({{p, 0, 3}, {QV_CLASS_GUARANTEE_REPLY, 0x02, 0x10, 0, 0x01}}), 0, &qvDDDropCounts::badSizes},
        {"a mask after a plain reply", Datagram({{QV_CLASS_GUARANTEE_REPLY, 0, 0x10, 0, 0x01, 0}}), 0, &qvDDDropCounts::badSizes},
        {"a guaranteed reply", Datagram({{p, 0, 3}, {QV_CLASS_GUARANTEE_REPLY, 0x08, 0x10, 0, 0x22, 0}}), 1, &qvDDDropCounts::badReplies},
        {"a guaranteed run reply", Datagram({{QV_CLASS_GUARANTEE_REPLY, 0x0A, 0x10, 0, 0x22, 0, 0xFF, 0xFF}}), 0, &qvDDDropCounts::badReplies},
    };
    for (const Case& c : cases) {
        Log() = Seen{};
        const qvDDDropCounts before = DDGetDropCounts();
        Inject(0, c.datagram);
        ASSERT_EQ(DDService(), 0) << c.what;
        EXPECT_EQ(Log().messages.size(), c.delivered) << c.what;
        if (c.counter) {
            EXPECT_EQ(DDGetDropCounts().*c.counter, before.*c.counter + 1) << c.what;
        }
    }

    // An unknown class is counted and skipped by its length byte; the next one is delivered.
    Log() = Seen{};
    qvDDState before;
    DDGetState(before);
    Inject(0, Datagram({{0x90, 0x01, 5, 9, 9}, {p, 0, 3}}));
    ASSERT_EQ(DDService(), 0);
    qvDDState after;
    DDGetState(after);
    EXPECT_EQ(after.unknownClass, before.unknownClass + 1);
    EXPECT_EQ(Log().messages.size(), 1u);

    // A stranger's guaranteed message of a session class is neither acknowledged nor delivered.
    Net().sent.clear();
    Net().incoming.push_back(Incoming{PeerAddress(50), Datagram({{p, 0x08, 3, 0x10, 0x00}})});
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_TRUE(Net().sent.empty());
    EXPECT_EQ(DDGetDropCounts().nonMemberGuaranteed, 1u);
}

TEST_F(Service, WrongRunLevels)
{
    ASSERT_EQ(DDStopConnection(), 0);
    EXPECT_EQ(DDFlush(0x7F), QV_DD_ERR_RUN_LEVEL);
    EXPECT_EQ(DDService(), QV_DD_ERR_RUN_LEVEL);
    qvDDSendRequest r;
    r.classId = plain;
    r.destination = QV_DEST_LOOPBACK;
    EXPECT_EQ(DDSend(r), QV_DD_ERR_RUN_LEVEL);
}

} // namespace

namespace {

using namespace NetTestKit;

bool s_hold = false;
int HoldingSend(qvDDBundle& b)
{
    if (s_hold && b.destination.kind != QV_ADDR_LOOPBACK) {
        b.state |= QV_BUNDLE_PENDING;
        return 0;
    }
    return FakeSend(b);
}

TEST_F(Service, ABundleTheProviderHoldsGoesOutOnALaterFlush)
{
    ASSERT_EQ(DDStopConnection(), 0);
    FakeProvider().Send = HoldingSend; // the layer copies the table when the connection starts
    ASSERT_EQ(DDStartConnection(connection), 0);
    JoinWithPeers(1);
    s_hold = true;
    Send(QV_DEST_MEMBER, 6, peers[0])[4] = 0x61;
    ASSERT_EQ(DDFlush(0x7F), 0);
    Send(QV_DEST_MEMBER, 6, peers[0])[4] = 0x62; // a new datagram; the held one keeps its message
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_TRUE(Net().sent.empty());
    s_hold = false;
    ASSERT_EQ(DDFlush(0x7F), 0);
    FakeProvider().Send = FakeSend;
    ASSERT_EQ(Net().sent.size(), 2u);
    EXPECT_EQ(Net().sent[0].bytes[12 + 4], 0x61);
    EXPECT_EQ(Net().sent[1].bytes[12 + 4], 0x62);
}

TEST_F(Service, PerClassStatisticsAndTheStorefrontLimit)
{
    JoinWithPeers(1);
    Send(QV_DEST_MEMBER, 10, peers[0]);
    Send(QV_DEST_MEMBER, 20, peers[0]);
    Inject(0, Datagram({{uint8_t(plain), 0, 7, 0, 0, 0, 0}}));
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(DDService(), 0);
    const qvDDClassDesc* c = DDGetClass(plain);
    EXPECT_EQ(c->sent, 2u);
    EXPECT_EQ(c->bytesSent, 30u);
    EXPECT_EQ(c->received, 1u);
    EXPECT_EQ(c->bytesReceived, 7u);
    DDResetClassStatistics();
    EXPECT_EQ(DDGetClass(plain)->sent, 0u);

    // A connection started with the storefront's limit sends and accepts at most 1200 bytes.
    ASSERT_EQ(DDStopConnection(), 0);
    DDSetMaxDatagram(QV_DD_MAX_DATAGRAM_STOREFRONT);
    ASSERT_EQ(DDStartConnection(connection), 0);
    EXPECT_EQ(DDGetFirstMember(), nullptr); // leaving the session emptied the lists
    peers.clear();
    JoinWithPeers(1);
    qvDDSendRequest r;
    r.requestFlags = QV_SEND_LENGTH;
    r.classId = plain;
    r.destination = QV_DEST_MEMBER;
    r.member = peers[0];
    r.length = 1189;
    EXPECT_EQ(DDSend(r), QV_DD_ERR_GENERIC);
    r.length = 1188;
    EXPECT_EQ(DDSend(r), 0);
    std::vector<uint8_t> big(1201, 0);
    big[12] = uint8_t(plain);
    qv_PutU16(big.data() + 12, uint16_t(plain | QV_MSG_LONG));
    qv_PutU16(big.data() + 14, 1189);
    qv_NAL_WriteHeader(big.data(), 1201, 0, 0);
    const uint32_t before = DDGetDropCounts().longDatagram;
    Inject(0, big);
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(DDGetDropCounts().longDatagram, before + 1);
    DDSetMaxDatagram(QV_DD_MAX_DATAGRAM);
}

TEST(Connections, EnumerationSkipsDisabledProvidersAndRemembersFailures)
{
    static int initialised = 0;
    qvNALProvider off;
    off.disabled = 1;
    off.Initialise = [] { return ++initialised, 0; };
    qvNALProvider failing;
    failing.Initialise = [] { return int(QV_NAL_ERR_GENERIC); };
    qvNALProvider one;
    one.EnumConnections = [](qvNALConnection** head, int) {
        qvNALConnection* c = qv_NAL_AppendConnection(head);
        std::snprintf(c->name, sizeof c->name, "one");
        return 0;
    };
    qv_NAL_InstallProvider(one);
    qv_NAL_InstallProvider(failing);
    qv_NAL_InstallProvider(off);
    qv_NAL_InstallProvider(off); // once only
    qvNALConnection* list = nullptr;
    EXPECT_EQ(DDEnumerateConnections(&list, 3), QV_NAL_ERR_GENERIC);
    EXPECT_EQ(initialised, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "one");
    EXPECT_EQ(list->next, nullptr);
    qv_NAL_FreeConnections(list);
    EXPECT_TRUE(qv_NAL_UninstallProvider(off));
    EXPECT_FALSE(qv_NAL_UninstallProvider(off));
    qv_NAL_UninstallProvider(failing);
    qv_NAL_UninstallProvider(one);
}

} // namespace

namespace {

int s_removals = 0;
int RemoveSender(const qvDDMessageInfo& info)
{
    if (info.sender) {
        ++s_removals;
        DDRemoveMember(info.sender->address, true);
    }
    return 0;
}

int StopConnection(const qvDDMessageInfo&)
{
    ++s_removals;
    DDStopConnection();
    return 0;
}

TEST_F(Service, HandlersThatFreeTheSenderOrStopTheConnection)
{
    qvDDClassDesc remove;
    remove.name = "remove sender";
    remove.handler = RemoveSender;
    ASSERT_EQ(DDRegisterMessageClass(remove), 0);
    qvDDClassDesc stop;
    stop.name = "stop";
    stop.handler = StopConnection;
    ASSERT_EQ(DDRegisterMessageClass(stop), 0);
    qvDDClassDesc ordered;
    ordered.name = "ordered remove";
    ordered.flags = DDCLASS_GUARANTEED | DDCLASS_ORDERED;
    ordered.handler = RemoveSender;
    ASSERT_EQ(DDRegisterMessageClass(ordered), 0);
    JoinWithPeers(3);
    s_removals = 0;
    // The rest of the datagram is not read once its sender is gone.
    Inject(0, Datagram({{uint8_t(remove.id), 0, 3}, {uint8_t(remove.id), 0, 3}}));
    // An ordered run released from the hold list stops when its sender goes.
    const uint8_t o = uint8_t(ordered.id);
    Inject(1, Datagram({{o, 0x0A, 3, 2, 0, 1, 0x80}}));
    Inject(1, Datagram({{o, 0x0A, 3, 1, 0, 0, 0xC0}}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(s_removals, 2);
    EXPECT_EQ(DDGetSessionMemberCount(), 2);
    // Stopping the connection from a handler frees the datagram's buffer: nothing after it runs.
    Inject(2, Datagram({{uint8_t(stop.id), 0, 3}, {uint8_t(stop.id), 0, 3}}));
    Inject(2, Datagram({{uint8_t(stop.id), 0, 3}}));
    EXPECT_EQ(DDService(), 0);
    EXPECT_EQ(s_removals, 3);
    EXPECT_EQ(DDGetRunLevel(), 1);
}

} // namespace
