// Guaranteed delivery on a scripted clock: the resend schedule with every datagram lost, the
// counter, the ring's budget, acknowledgements, the repeat filter and ordered streams.
#include "NetTestKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace NetTestKit;

struct Events {
    std::vector<uint32_t> failedAt;
    std::vector<uint16_t> failedIds;
    int delivered = 0;
    std::vector<uint8_t> received; // byte 3 of each delivered message
};
Events& Ev()
{
    static Events e;
    return e;
}

int Failed(const qvDDMessageInfo& info)
{
    Ev().failedAt.push_back(uint32_t(qv_Time_RealMillisecondsRaw()));
    Ev().failedIds.push_back(info.length > 3 ? info.message[3] : 0);
    return 0;
}
int Delivered(const qvDDMessageInfo&) { return ++Ev().delivered, 0; }
int Handler(const qvDDMessageInfo& info) { return Ev().received.push_back(info.message[3]), 0; }

class Guaranteed : public LayerTest {
protected:
    uint16_t g = 0, ordered = 0;

    void SetUp() override
    {
        LayerTest::SetUp();
        Ev() = Events{};
        g = Register(DDCLASS_GUARANTEED);
        ordered = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED);
    }

    static uint16_t Register(uint16_t flags)
    {
        qvDDClassDesc d;
        d.name = "g";
        d.flags = flags;
        d.handler = Handler;
        d.delivered = Delivered;
        d.failed = Failed;
        EXPECT_EQ(DDRegisterMessageClass(d), 0);
        return d.id;
    }

    uint16_t SendTo(uint8_t destination, qvDDMember* member, uint32_t length = 4, uint8_t tag = 0)
    {
        const uint16_t id = DDGetGuaranteeCounter();
        qvDDSendRequest r;
        r.requestFlags = QV_SEND_LENGTH;
        r.classId = g;
        r.destination = destination;
        r.member = member;
        r.length = length;
        EXPECT_EQ(DDSend(r), 0);
        r.message[3] = tag;
        return id;
    }

    static std::vector<uint8_t> Ack(uint16_t id) { return {QV_CLASS_GUARANTEE_REPLY, 0, uint8_t(id), uint8_t(id >> 8)}; }

    std::vector<uint8_t> FromPeer(uint16_t id, uint8_t tag) const { return {uint8_t(g), 0x08, 4, tag, uint8_t(id), uint8_t(id >> 8)}; }

    std::vector<uint8_t> Ordered(uint16_t id, uint16_t order, uint8_t tag) const
    {
        return {uint8_t(ordered), 0x0A, 4, tag, uint8_t(id), uint8_t(id >> 8), uint8_t(order), uint8_t(order >> 8)};
    }

    // The ids one reply acknowledges: its own, and with the 0x200 bit those of its mask.
    static void ReplyIds(const uint8_t* m, uint16_t word, std::vector<uint16_t>& ids)
    {
        const uint16_t first = qv_GetU16(m + 2);
        ids.push_back(first);
        const uint16_t mask = (word & QV_MSG_ORDERED) ? qv_GetU16(m + 4) : 0;
        for (int k = 0; k < 16; ++k)
            if (mask & (1u << k)) ids.push_back(uint16_t(first + 1 + k));
    }

    // The ids acknowledged in every sent datagram.
    int RepliesSent()
    {
        std::vector<uint16_t> ids;
        for (const Sent& s : Net().sent)
            ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t, uint16_t word) {
                if ((word & 0x1FF) == QV_CLASS_GUARANTEE_REPLY) ReplyIds(m, word, ids);
            });
        return int(ids.size());
    }

    // The reply messages that carried them.
    int ReplyMessagesSent()
    {
        int n = 0;
        for (const Sent& s : Net().sent)
            ForEachMessage(s.bytes, [&](const uint8_t*, uint32_t, uint16_t word) { n += (word & 0x1FF) == QV_CLASS_GUARANTEE_REPLY; });
        return n;
    }

    // The ids acknowledged in one sent datagram, and its other messages' first data bytes.
    static void Contents(const Sent& s, std::vector<uint16_t>& acks, std::vector<uint8_t>& tags)
    {
        ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t, uint16_t word) {
            if ((word & 0x1FF) == QV_CLASS_GUARANTEE_REPLY)
                ReplyIds(m, word, acks);
            else
                tags.push_back(m[3]);
        });
    }
};

TEST_F(Guaranteed, EveryDatagramLostResendScheduleAndGiveUp)
{
    JoinWithPeers(1);
    SendTo(QV_DEST_MEMBER, peers[0]);
    std::vector<uint32_t> transmissions;
    for (int t = 0; t <= 27000; ++t) {
        clock.ms = t;
        Net().sent.clear();
        ASSERT_EQ(DDFlush(0x7F), 0);
        if (!Net().sent.empty()) transmissions.push_back(uint32_t(t));
    }
    const std::vector<uint32_t> expected = {0, 100, 220, 364, 536, 742, 989, 1285, 1640, 2066, 2577,
                                            3190, 3925, 4807, 5865, 7134, 8656, 10482, 12673, 15302, 18456, 22240};
    EXPECT_EQ(transmissions, expected);
    EXPECT_EQ(Ev().failedAt, std::vector<uint32_t>{26781});
    EXPECT_EQ(DDGuaranteedPending(), 0);
    EXPECT_EQ(DDGuaranteedRingUsed(), 0u);
}

TEST_F(Guaranteed, CounterStartsAt666AndFollowsTheSessionText)
{
    EXPECT_EQ(DDGetGuaranteeCounter(), 666);
    const struct {
        uint16_t start;
        const char* text;
        uint16_t after;
    } cases[] = {
        {666, "name=x;gcnt=1000", 1000},
        {1000, "gcnt=10", 1000},
        {65000, "gcnt:100", 100},
        {666, "gcnt=", 666},
        {666, "gcnt=99999999", 666},
        {666, "nothing", 666},
        {666, "gcnt", 666},
    };
    for (const auto& c : cases) {
        DDSetGuaranteeCounter(c.start);
        DDTakeGuaranteeCounter(c.text);
        EXPECT_EQ(DDGetGuaranteeCounter(), c.after) << c.text;
    }
    DDSetGuaranteeCounter(666);
    qvDDSessionDesc d;
    d.text = "mode=duel gcnt=4242";
    ASSERT_EQ(DDJoinSession(d), 0);
    EXPECT_EQ(DDGetGuaranteeCounter(), 4242);
    DDSeenGuaranteeId(5000);
    EXPECT_EQ(DDGetGuaranteeCounter(), 5001);
    DDSeenGuaranteeId(100); // behind: no move
    EXPECT_EQ(DDGetGuaranteeCounter(), 5001);
}

TEST_F(Guaranteed, AFullRingGivesUpItsOldestNode)
{
    const struct {
        uint32_t length, bytes;
    } sizes[] = {{1, 40}, {4, 40}, {5, 44}, {8, 44}, {9, 48}, {1000, 1036}};
    for (const auto& s : sizes) EXPECT_EQ(DDGuaranteedNodeBytes(s.length), s.bytes) << s.length;

    JoinWithPeers(1);
    for (int i = 0; i < 39; ++i) SendTo(QV_DEST_MEMBER, peers[0], 1000, uint8_t(i));
    EXPECT_EQ(DDGuaranteedRingUsed(), 39u * 1036);
    EXPECT_TRUE(Ev().failedIds.empty());
    SendTo(QV_DEST_MEMBER, peers[0], 1000, 39);
    EXPECT_EQ(Ev().failedIds, std::vector<uint16_t>{0});
    EXPECT_EQ(DDGuaranteedRingUsed(), 39u * 1036);
    EXPECT_EQ(DDGuaranteedRingHighWater(), 39u * 1036);
    EXPECT_EQ(DDGuaranteedPending(), 39);
}

TEST_F(Guaranteed, OnlyTheDestinationCanAcknowledge)
{
    JoinWithPeers(2);
    const uint16_t direct = SendTo(QV_DEST_MEMBER, peers[0]);
    const uint16_t wide = SendTo(QV_DEST_SESSION, nullptr);
    ASSERT_EQ(DDFlush(0x7F), 0);
    Inject(1, Datagram({Ack(direct)}));                                                      // not the member it went to
    Net().incoming.push_back(Incoming{PeerAddress(60), Datagram({Ack(direct), Ack(wide)})}); // a stranger
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 0);
    EXPECT_EQ(DDGuaranteedPending(), 2);

    Inject(0, Datagram({Ack(direct), Ack(wide)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 1); // the session-wide one waits for peer 1
    Inject(0, Datagram({Ack(wide)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 1);
    Inject(1, Datagram({Ack(wide)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 2);
    EXPECT_EQ(DDGuaranteedPending(), 0);

    // A member that leaves completes what waits for it.
    SendTo(QV_DEST_SESSION, nullptr);
    SendTo(QV_DEST_MEMBER, peers[1]);
    ASSERT_EQ(DDRemoveMember(peers[1]->address, true), 0);
    EXPECT_EQ(Ev().delivered, 3);
    EXPECT_EQ(DDGuaranteedPending(), 1);
}

TEST_F(Guaranteed, RepeatsAreAcknowledgedButDeliveredOnce)
{
    JoinWithPeers(1);
    Inject(0, Datagram({FromPeer(5, 1)}));
    Inject(0, Datagram({FromPeer(5, 1)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_EQ(Ev().received, std::vector<uint8_t>{1});
    EXPECT_EQ(RepliesSent(), 2);
    // Far more than 64 newer ids: a late resend of 5 (its first acknowledgement lost) is still
    // known, and so is one more than the window behind.
    for (uint16_t id = 6; id < 6 + 300; ++id) Inject(0, Datagram({FromPeer(id, 2)}));
    Inject(0, Datagram({FromPeer(5, 3)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received.back(), 2);
    Inject(0, Datagram({FromPeer(5 + 2000, 4)}));
    Inject(0, Datagram({FromPeer(uint16_t(5 + 2000 - 9000), 5)})); // never seen, but behind the whole window
    Inject(0, Datagram({FromPeer(5 + 2000 - 1000, 6)}));           // never seen and inside the window
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received.back(), 6);
    EXPECT_EQ(Ev().received.size(), 303u);
    EXPECT_EQ(DDGetDropCounts().repeats, 3u);
    EXPECT_EQ(DDNextExpectedGuaranteeId(peers[0]->address), 5 + 2001);

    // Ids wrap at 16 bits.
    DDResetSenderSlot(peers[0]->address);
    Ev().received.clear();
    for (uint16_t id : {65534, 65535, 0, 1, 65535, 0}) Inject(0, Datagram({FromPeer(id, uint8_t(id))}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received, (std::vector<uint8_t>{0xFE, 0xFF, 0, 1}));
}

// What goes to a member in one frame travels in one datagram: the acknowledgements of ordered
// messages it is owed ride with its data or the session's messages, and wait alone at most the
// delay; an unordered message's acknowledgement leaves in the frame.
TEST_F(Guaranteed, AcknowledgementsRideInTheMembersNextDatagram)
{
    JoinWithPeers(2);
    // Owed to peer 0 only; nothing else goes to it: alone after the delay, not before.
    const uint16_t direct = 0x8000, base = 0x4000;
    // (41 comes twice: a repeat still owed is acknowledged once.)
    Inject(0, Datagram({Ordered(40, direct | base | 0, 1), Ordered(41, direct | 1, 2)}));
    Inject(0, Datagram({Ordered(41, direct | 1, 2)}));
    ASSERT_EQ(DDService(), 0);
    Advance(QV_DD_ACK_DELAY_MS - 1);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_TRUE(Net().sent.empty());
    Advance(1);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 1u);
    std::vector<uint16_t> acks;
    std::vector<uint8_t> tags;
    Contents(Net().sent[0], acks, tags);
    EXPECT_EQ(acks, (std::vector<uint16_t>{40, 41}));
    EXPECT_EQ(Net().sent[0].destination.kind, peers[0]->address.kind);

    // Owed, then data to the member, a guaranteed session message and an unguaranteed one for
    // the session in the same frame: one datagram to peer 0 holds all, peer 1 gets its own.
    Net().sent.clear();
    Inject(0, Datagram({Ordered(42, direct | 2, 3)}));
    ASSERT_EQ(DDService(), 0);
    SendTo(QV_DEST_SESSION, nullptr, 4, 0xA1);
    qvDDSendRequest plain;
    plain.requestFlags = QV_SEND_LENGTH | QV_SEND_FLAGS;
    plain.classId = g;
    plain.classFlags = 0;
    plain.destination = QV_DEST_SESSION;
    plain.length = 4;
    ASSERT_EQ(DDSend(plain), 0);
    plain.message[3] = 0xA2;
    ASSERT_EQ(DDFlush(0x7F), 0);
    std::map<uint16_t, std::pair<std::vector<uint16_t>, std::vector<uint8_t>>> to; // by port
    for (const Sent& s : Net().sent) {
        const std::vector<qvDDAddress> targets = s.targets.empty() ? std::vector<qvDDAddress>{s.destination} : s.targets;
        for (const qvDDAddress& t : targets) Contents(s, to[qv_GetU16(t.data + 2)].first, to[qv_GetU16(t.data + 2)].second);
    }
    EXPECT_EQ(Net().sent.size(), 2u); // one datagram a member
    const uint16_t port0 = qv_GetU16(peers[0]->address.data + 2), port1 = qv_GetU16(peers[1]->address.data + 2);
    EXPECT_EQ(to[port0].first, std::vector<uint16_t>{42});
    EXPECT_EQ(to[port0].second, (std::vector<uint8_t>{0xA2, 0xA1}));
    EXPECT_TRUE(to[port1].first.empty());
    EXPECT_EQ(to[port1].second, (std::vector<uint8_t>{0xA1, 0xA2})); // as the two datagrams would leave

    // Many owed at once leave in this frame's flush.
    Net().sent.clear();
    std::vector<std::vector<uint8_t>> many;
    for (uint16_t i = 0; i < QV_DD_ACK_BATCH; ++i) many.push_back(Ordered(uint16_t(100 + i), uint16_t(direct | (i ? 0 : base) | i), 4));
    Inject(1, Datagram(many));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_EQ(RepliesSent(), int(QV_DD_ACK_BATCH));
    EXPECT_EQ(ReplyMessagesSent(), 1); // consecutive ids: one run reply
    EXPECT_EQ(Net().sent.size(), 1u);

    // An unordered message is acknowledged in the frame.
    Net().sent.clear();
    Inject(1, Datagram({FromPeer(200, 5)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_EQ(RepliesSent(), 1);
}

// A class nobody waits on the delivery of: its receiver holds the acknowledgement for other
// traffic to the sender longer, and its sender's first resend waits longer to match; a prompt
// acknowledgement owed beside it takes it along at the usual delay, and a datagram that goes to
// the sender anyway carries it at once.
TEST_F(Guaranteed, AnUnhurriedClassWaitsLongerForItsAcknowledgementAndItsFirstResend)
{
    const uint16_t unhurried = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED | DDCLASS_UNHURRIED_ACK);
    JoinWithPeers(1);
    // Its sender, every datagram lost: the first resend after QV_DD_UNHURRIED_RESEND_MS, then the
    // usual growing schedule.
    qvDDSendRequest r;
    r.requestFlags = QV_SEND_LENGTH;
    r.classId = unhurried;
    r.destination = QV_DEST_MEMBER;
    r.member = peers[0];
    r.length = 4;
    const uint16_t sentId = DDGetGuaranteeCounter();
    ASSERT_EQ(DDSend(r), 0);
    std::vector<uint32_t> transmissions;
    for (int t = 0; t <= 600; ++t) {
        clock.ms = t;
        Net().sent.clear();
        ASSERT_EQ(DDFlush(0x7F), 0);
        if (!Net().sent.empty()) transmissions.push_back(uint32_t(t));
    }
    EXPECT_EQ(transmissions, (std::vector<uint32_t>{0, QV_DD_UNHURRIED_RESEND_MS, QV_DD_UNHURRIED_RESEND_MS + 120,
                                                    QV_DD_UNHURRIED_RESEND_MS + 264}));
    Inject(0, Datagram({Ack(sentId)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(DDGuaranteedPending(), 0);

    // Its receiver. Each case: what arrives from the peer (the unhurried class's message, and a
    // prompt one after it or not), whether this machine sends the peer something of its own
    // and when, and when the acknowledgements leave (all of them in one datagram).
    struct Case {
        const char* name;
        bool prompt;     // an ordered message of a prompt class arrives 10 ms after it
        int ownSendAt;   // -1: nothing of this machine's goes to the peer
        uint32_t leaves; // ms after the unhurried message arrived
    } cases[] = {
        {"alone: held its whole delay", false, -1, QV_DD_UNHURRIED_ACK_MS},
        {"with a prompt one: at the prompt one's delay", true, -1, 10 + QV_DD_ACK_DELAY_MS},
        {"a datagram to the peer: rides in it", false, 50, 50},
    };
    const uint16_t direct = 0x8000, base = 0x4000;
    uint16_t id = 300, order = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Net().sent.clear();
        const uint32_t start = uint32_t(clock.ms);
        const std::vector<uint8_t> slow = {uint8_t(unhurried), 0x0A, 4, 1, uint8_t(id), uint8_t(id >> 8), uint8_t(order | (order ? 0 : base)), uint8_t((direct | order) >> 8)};
        ++id, ++order;
        Inject(0, Datagram({slow}));
        ASSERT_EQ(DDService(), 0);
        std::vector<uint32_t> sentAt;
        std::vector<uint16_t> acks;
        for (uint32_t t = 0; t <= QV_DD_UNHURRIED_ACK_MS + 5; ++t) {
            clock.ms = start + t;
            if (c.prompt && t == 10) {
                Inject(0, Datagram({Ordered(id, uint16_t(direct | order), 2)}));
                ++id, ++order;
                ASSERT_EQ(DDService(), 0);
            }
            if (c.ownSendAt >= 0 && t == uint32_t(c.ownSendAt)) {
                qvDDSendRequest plain;
                plain.requestFlags = QV_SEND_LENGTH | QV_SEND_FLAGS;
                plain.classId = g;
                plain.classFlags = 0;
                plain.destination = QV_DEST_MEMBER;
                plain.member = peers[0];
                plain.length = 4;
                ASSERT_EQ(DDSend(plain), 0);
            }
            const size_t before = Net().sent.size();
            ASSERT_EQ(DDFlush(0x7F), 0);
            if (Net().sent.size() != before) sentAt.push_back(t);
        }
        for (const Sent& s : Net().sent) {
            std::vector<uint8_t> tags;
            Contents(s, acks, tags);
        }
        EXPECT_EQ(sentAt, std::vector<uint32_t>{c.leaves});
        EXPECT_EQ(acks.size(), c.prompt ? 2u : 1u);
    }
}

// A message of a class that rides along (a report a newer one replaces) sends no datagram of its
// own: it waits in its member's datagram for other traffic to that member, or at most
// QV_DD_RIDE_MS; a message for the member, or an acknowledgement owed it that falls due, takes
// it along.
TEST_F(Guaranteed, AMessageThatRidesAlongWaitsForOtherTrafficToItsMember)
{
    qvDDClassDesc d;
    d.name = "report";
    d.flags = DDCLASS_RIDES_ALONG;
    d.handler = Handler;
    ASSERT_EQ(DDRegisterMessageClass(d), 0);
    const uint16_t report = d.id;
    JoinWithPeers(1);
    struct Case {
        const char* name;
        int otherAt;  // a message of a class that does not ride, this long after; -1: none
        bool ackOwed; // an ordered message from the member arrives with the report
        uint32_t leaves;
    } cases[] = {
        {"alone: at the ride's limit", -1, false, QV_DD_RIDE_MS},
        {"another message for the member: with it", 40, false, 40},
        {"an acknowledgement falls due: with it", -1, true, QV_DD_ACK_DELAY_MS},
    };
    uint16_t id = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Net().sent.clear();
        const uint32_t start = uint32_t(clock.ms);
        qvDDSendRequest r;
        r.requestFlags = QV_SEND_LENGTH;
        r.classId = report;
        r.destination = QV_DEST_MEMBER;
        r.member = peers[0];
        r.length = 4;
        ASSERT_EQ(DDSend(r), 0);
        r.message[3] = 0x77;
        if (c.ackOwed) {
            Inject(0, Datagram({Ordered(id, uint16_t(0x8000 | (id == 500 ? 0x4000 : 0) | (id - 500)), 1)}));
            ++id;
            ASSERT_EQ(DDService(), 0);
        }
        std::vector<uint32_t> sentAt;
        for (uint32_t t = 0; t <= QV_DD_RIDE_MS + 5; ++t) {
            clock.ms = start + t;
            if (c.otherAt >= 0 && t == uint32_t(c.otherAt)) {
                qvDDSendRequest plain;
                plain.requestFlags = QV_SEND_LENGTH | QV_SEND_FLAGS;
                plain.classId = g;
                plain.classFlags = 0;
                plain.destination = QV_DEST_MEMBER;
                plain.member = peers[0];
                plain.length = 4;
                ASSERT_EQ(DDSend(plain), 0);
                plain.message[3] = 0x55;
            }
            const size_t before = Net().sent.size();
            ASSERT_EQ(DDFlush(0x7F), 0);
            if (Net().sent.size() != before) sentAt.push_back(t);
        }
        ASSERT_EQ(sentAt, std::vector<uint32_t>{c.leaves});
        std::vector<uint16_t> acks;
        std::vector<uint8_t> tags;
        Contents(Net().sent[0], acks, tags);
        EXPECT_EQ(tags.front(), 0x77);
        EXPECT_EQ(tags.size(), c.otherAt >= 0 ? 2u : 1u);
        EXPECT_EQ(acks.size(), c.ackOwed ? 1u : 0u);
    }
}

// Owed acknowledgements leave in runs: a reply names an id and, with the 0x200 bit, a mask of
// the 16 ids after it; an id further on starts a run of its own, and ids wrap at 16 bits. A run
// acknowledges only what went to the member that sends it.
TEST_F(Guaranteed, AcknowledgementsTravelInRuns)
{
    JoinWithPeers(2);
    const uint16_t direct = 0x8000, base = 0x4000;
    // Arriving out of id order; 26 is 16 after 10, 27 is one too far.
    Inject(0, Datagram({Ordered(13, direct | base | 0, 1), Ordered(10, direct | 1, 2), Ordered(11, direct | 2, 3),
                        Ordered(26, direct | 3, 4), Ordered(27, direct | 4, 5)}));
    Inject(1, Datagram({Ordered(65534, direct | base | 0, 1), Ordered(65535, direct | 1, 2), Ordered(0, direct | 2, 3), Ordered(2, direct | 3, 4)}));
    ASSERT_EQ(DDService(), 0);
    Advance(QV_DD_ACK_DELAY_MS);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 2u);
    std::map<uint16_t, std::vector<uint8_t>> bytes; // by port: the message region
    for (const Sent& s : Net().sent) bytes[qv_GetU16(s.destination.data + 2)].assign(s.bytes.begin() + 12, s.bytes.end());
    const uint16_t port0 = qv_GetU16(peers[0]->address.data + 2), port1 = qv_GetU16(peers[1]->address.data + 2);
    // 10 with 11 (bit 0), 13 (bit 2) and 26 (bit 15); then 27 alone, a plain reply.
    EXPECT_EQ(bytes[port0], (std::vector<uint8_t>{QV_CLASS_GUARANTEE_REPLY, 0x02, 10, 0, 0x05, 0x80, QV_CLASS_GUARANTEE_REPLY, 0, 27, 0}));
    // 65534 with 65535, 0 and 2 (bits 0, 1, 3).
    EXPECT_EQ(bytes[port1], (std::vector<uint8_t>{QV_CLASS_GUARANTEE_REPLY, 0x02, 0xFE, 0xFF, 0x0B, 0}));

    // This machine's messages to peer 0, acknowledged by runs.
    std::vector<uint16_t> ids;
    for (int i = 0; i < 6; ++i) ids.push_back(SendTo(QV_DEST_MEMBER, peers[0]));
    const uint16_t wide = SendTo(QV_DEST_SESSION, nullptr);
    ASSERT_EQ(DDFlush(0x7F), 0);
    auto run = [](uint16_t id, uint16_t mask) {
        return std::vector<uint8_t>{QV_CLASS_GUARANTEE_REPLY, 0x02, uint8_t(id), uint8_t(id >> 8), uint8_t(mask), uint8_t(mask >> 8)};
    };
    // Peer 1 cannot acknowledge what went to peer 0; its run takes only its share of the session's.
    Inject(1, Datagram({run(ids[0], 0xFFFF)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 0);
    EXPECT_EQ(DDGuaranteedPending(), 7);
    // ids[0], ids[2] and ids[5] (bits 1 and 4); the others stay pending.
    Inject(0, Datagram({run(ids[0], 0x0012)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 3);
    EXPECT_EQ(DDGuaranteedPending(), 4);
    Inject(0, Datagram({run(ids[1], uint16_t(1u << 1 | 1u << 2 | 1u << (wide - ids[1] - 1)))}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 7); // the session-wide one: peer 1's run took its share earlier
    EXPECT_EQ(DDGuaranteedPending(), 0);
}

TEST_F(Guaranteed, OrderedStreamsReleaseHeldMessagesInOrder)
{
    JoinWithPeers(2);
    const uint16_t direct = 0x8000, base = 0x4000;
    Inject(0, Datagram({Ordered(1, direct | base | 5, 5)}));
    Inject(0, Datagram({Ordered(2, direct | 7, 7)}));
    Inject(0, Datagram({Ordered(3, direct | 6, 6)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received, (std::vector<uint8_t>{5, 6, 7}));

    // Wrap of the 14-bit sequence, on the session stream of the other peer.
    Ev().received.clear();
    Inject(1, Datagram({Ordered(10, base | 0x3FFE, 1)}));
    Inject(1, Datagram({Ordered(12, 0x0000, 3)}));
    Inject(1, Datagram({Ordered(11, 0x3FFF, 2)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received, (std::vector<uint8_t>{1, 2, 3}));

    // A stream joined late: what comes before its first base message waits, the base message
    // starts it, and what was held behind it is dropped.
    qvDDMember* late = nullptr;
    uint8_t identity[36] = {0x77};
    ASSERT_EQ(DDAddMember(&late, identity, 0, -1), 0);
    late->address = PeerAddress(2);
    Ev().received.clear();
    Inject(2, Datagram({Ordered(20, direct | 40, 40)}));
    Inject(2, Datagram({Ordered(22, direct | 43, 43)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_TRUE(Ev().received.empty());
    Inject(2, Datagram({Ordered(21, direct | base | 42, 42)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received, (std::vector<uint8_t>{42, 43}));
    EXPECT_TRUE(late->holds[1].empty());

    // The base flag is not honoured once the stream has begun: the message waits.
    Ev().received.clear();
    Inject(0, Datagram({Ordered(4, direct | base | 100, 9)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_TRUE(Ev().received.empty());
    EXPECT_EQ(peers[0]->holds[1].size(), 1u);
}

// A message this machine refuses counts for nothing: whatever id it carries, it is neither
// acknowledged nor recorded, so the true message with that id is still delivered after it (and
// the sender's stream goes on). Each case: the member's first true message, the forged one with
// the next id, then the true one with that id.
TEST_F(Guaranteed, RefusedMessagesLeaveTheirIdsToTheTrueOnes)
{
    const uint16_t direct = 0x8000, base = 0x4000;
    auto layerEvent = [](uint16_t id) {
        // A layer event from the network, sized as its class says.
        const qvDDClassDesc* c = DDGetClass(QV_CLASS_MEMBER_LEFT);
        const bool fixed = c && (c->flags & DDCLASS_FIXED_LENGTH);
        std::vector<uint8_t> m(fixed ? c->length : 4, 0);
        qv_PutU16(m.data(), uint32_t(QV_CLASS_MEMBER_LEFT) | uint32_t(QV_MSG_GUARANTEED));
        if (!fixed) m[2] = 4;
        m.push_back(uint8_t(id));
        m.push_back(uint8_t(id >> 8));
        return m;
    };
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(uint16_t next)> forged;
        uint32_t qvDDDropCounts::*counter;
    } cases[] = {
        {"a class nobody registered", [](uint16_t id) { return std::vector<uint8_t>{0xF0, 0x09, 4, 9, uint8_t(id), uint8_t(id >> 8)}; }, nullptr},
        {"a layer event", layerEvent, &qvDDDropCounts::foreignEvents},
        {"an ordered place behind the stream",
         [this](uint16_t id) { return Ordered(id, direct | 0, 9); }, &qvDDDropCounts::outsideWindow},
        {"an ordered place far ahead of the stream",
         [this](uint16_t id) { return Ordered(id, direct | 3000, 9); }, &qvDDDropCounts::outsideWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        JoinWithPeers(1);
        Inject(0, Datagram({Ordered(100, direct | base | 0, 1)}));
        ASSERT_EQ(DDService(), 0);
        Inject(0, Datagram({c.forged(101)}));
        ASSERT_EQ(DDService(), 0);
        Inject(0, Datagram({Ordered(101, direct | 1, 2)}));
        ASSERT_EQ(DDService(), 0);
        ASSERT_EQ(DDFlush(0x7F), 0);
        EXPECT_EQ(Ev().received, (std::vector<uint8_t>{1, 2}));
        EXPECT_EQ(DDGetDropCounts().repeats, 0u);
        if (c.counter) {
            EXPECT_EQ(DDGetDropCounts().*c.counter, 1u);
        }
        Advance(100);
        ASSERT_EQ(DDFlush(0x7F), 0);
        EXPECT_EQ(RepliesSent(), 2); // the two true ones only
    }

    // An id a whole window ahead of the newest would have made every id in flight look old.
    TearDown();
    SetUp();
    JoinWithPeers(1);
    Inject(0, Datagram({FromPeer(200, 1)}));
    Inject(0, Datagram({FromPeer(200 + QV_DD_REPEAT_WINDOW + 10, 9)}));
    Inject(0, Datagram({FromPeer(201, 2)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(DDGetDropCounts().outsideWindow, 1u);

    // A late repeat of an ordered message already delivered is still acknowledged again (its
    // first acknowledgement may have been lost), though its place is now behind the stream.
    Inject(0, Datagram({Ordered(300, direct | base | 0, 3)}));
    Inject(0, Datagram({Ordered(301, direct | 1, 4)}));
    Inject(0, Datagram({Ordered(300, direct | base | 0, 3)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(DDGetDropCounts().repeats, 1u);
    EXPECT_EQ(DDGetDropCounts().outsideWindow, 1u);
}

TEST_F(Guaranteed, FullHoldsLeaveTheRestWaitingAtTheSender)
{
    JoinWithPeers(1);
    const uint8_t id = peers[0]->id;
    // Sequence 1 is missing: 2..257 fill the holds, 258 does not fit.
    Inject(0, Datagram({Ordered(1, 0x8000 | 0x4000 | 0, 0)}));
    for (uint16_t i = 0; i < QV_DD_HOLD_MESSAGES + 1; ++i) Inject(0, Datagram({Ordered(uint16_t(3 + i), uint16_t(0x8000 | (2 + i)), 1)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    EXPECT_EQ(DDGetDropCounts().holdOverflow, 1u);
    EXPECT_EQ(RepliesSent(), int(QV_DD_HOLD_MESSAGES) + 1); // the one that did not fit is not acknowledged
    EXPECT_EQ(peers[0]->holds[1].size(), QV_DD_HOLD_MESSAGES);
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(DDFindMember(id), peers[0]); // the member keeps its place
    // The gap fills, then the sender's repeat of 258 is taken: everything, in order.
    Ev().received.clear();
    Inject(0, Datagram({Ordered(2, 0x8000 | 1, 1)}));
    Inject(0, Datagram({Ordered(uint16_t(3 + QV_DD_HOLD_MESSAGES), uint16_t(0x8000 | (2 + QV_DD_HOLD_MESSAGES)), 2)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received.size(), QV_DD_HOLD_MESSAGES + 2);
    EXPECT_EQ(Ev().received.back(), 2);
    EXPECT_TRUE(peers[0]->holds[1].empty());
}

} // namespace

namespace {

TEST_F(Guaranteed, MemberSetsAndTheHost)
{
    JoinWithPeers(3);
    DDSetHostMember(peers[2]);
    qvDDSendRequest r;
    r.requestFlags = QV_SEND_LENGTH;
    r.classId = g;
    r.length = 4;
    r.destination = QV_DEST_MEMBERS;
    r.members[0] = peers[0];
    r.members[1] = peers[1];
    r.memberCount = 2;
    const uint16_t set = DDGetGuaranteeCounter();
    ASSERT_EQ(DDSend(r), 0);
    r.destination = QV_DEST_HOST;
    const uint16_t host = DDGetGuaranteeCounter();
    ASSERT_EQ(DDSend(r), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 3u); // one datagram for each member of the set, one for the host
    Inject(0, Datagram({Ack(set)}));
    Inject(2, Datagram({Ack(set)})); // not in the set
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 0);
    Inject(1, Datagram({Ack(set)}));
    Inject(2, Datagram({Ack(host)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().delivered, 2);

    // Unguaranteed to a set: members without a datagram of their own get one set datagram.
    Net().sent.clear();
    qvDDSendRequest plain;
    plain.requestFlags = QV_SEND_FLAGS;
    plain.classFlags = 0;
    plain.classId = g;
    plain.destination = QV_DEST_MEMBERS;
    plain.members[0] = peers[0];
    plain.members[1] = peers[2];
    plain.memberCount = 2;
    ASSERT_EQ(DDSend(plain), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    ASSERT_EQ(Net().sent.size(), 1u);
    EXPECT_EQ(Net().sent[0].destination.kind, QV_ADDR_MEMBERS);
    EXPECT_EQ(Net().sent[0].targets.size(), 2u);
}

TEST_F(Guaranteed, ARepeatAfterSilenceIsDeliveredAgain)
{
    qvDDClassDesc d;
    d.name = "after silence";
    d.flags = DDCLASS_GUARANTEED | DDCLASS_REPEAT_AFTER_SILENCE;
    d.handler = Handler;
    ASSERT_EQ(DDRegisterMessageClass(d), 0);
    JoinWithPeers(1);
    const std::vector<uint8_t> m = {uint8_t(d.id), 0x08, 4, 7, 5, 0};
    Inject(0, Datagram({m}));
    ASSERT_EQ(DDService(), 0);
    Advance(100);
    Inject(0, Datagram({m}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received.size(), 1u);
    Advance(2001);
    Inject(0, Datagram({m}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(Ev().received.size(), 2u);
}

TEST_F(Guaranteed, AddressTextsAndGapCounts)
{
    JoinWithPeers(2);
    peers[0]->lostDatagrams = 3;
    peers[1]->lostDatagrams = 4;
    int32_t gaps = 1;
    DDGetOption(16, gaps);
    EXPECT_EQ(gaps, 8);
    char text[256] = "unchanged";
    const struct {
        uint8_t kind;
        const char* text;
    } cases[] = {{1, "unchanged"}, {0, ""}, {3, "Unknown"}, {4, "Broadcast"}, {5, "Loopback"}, {6, "Session"}, {7, "Unknown"}, {9, "Unknown"}};
    for (const auto& c : cases) {
        qvDDAddress a;
        a.kind = c.kind;
        if (c.kind == 1) std::snprintf(text, sizeof text, "unchanged");
        DDAddressToText(text, sizeof text, a);
        EXPECT_STREQ(text, c.text) << int(c.kind);
    }
}

} // namespace
