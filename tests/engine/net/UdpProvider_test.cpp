// The socket transport on 127.0.0.1: connection listing, address texts, the datagram header and
// what Receive refuses, against a raw UDP socket playing the peer. Every read is bounded.
#include "NetTestKit.h"

#include "engine/net/UdpProvider.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using namespace NetTestKit;

TEST(UdpAddress, TextsRoundTripAndRefuseMalformed)
{
    qvNALProvider& p = qv_Udp_Provider();
    const char* good[] = {"127.0.0.1:50000", "1.2.3.4:0", "255.255.255.255:65535", "10.0.0.7:1"};
    for (const char* text : good) {
        qvDDAddress a;
        p.TextToAddress(0, a, text);
        ASSERT_EQ(a.kind, QV_ADDR_PROVIDER) << text;
        EXPECT_EQ(a.length, 16);
        char back[128];
        p.AddressToText(back, sizeof back, a);
        EXPECT_STREQ(back, text);
    }
    const char* bad[] = {"256.1.1.1:1", "1.2.3:4", "1.2.3.4:70000", "a.b.c.d:1", "1.2.3.4:5x", "", "1.2.3.4", "01234567.1.1.1:2"};
    for (const char* text : bad) {
        qvDDAddress a;
        a.kind = 9;
        p.TextToAddress(0, a, text);
        EXPECT_EQ(a.kind, 0) << text;
    }
    char text[128];
    qvDDAddress loop;
    loop.kind = QV_ADDR_LOOPBACK;
    p.AddressToText(text, sizeof text, loop);
    EXPECT_STREQ(text, "Loop Back!");
    qvDDAddress other;
    other.kind = QV_ADDR_MEMBERS;
    p.AddressToText(text, sizeof text, other);
    EXPECT_STREQ(text, "Address Format Error!");
    qvDDAddress ipx;
    ipx.kind = QV_ADDR_PROVIDER;
    ipx.length = 16;
    ipx.data[0] = 6;
    p.AddressToText(text, sizeof text, ipx);
    EXPECT_STREQ(text, "Address Family Error!");
}

TEST(UdpAddress, SequenceGapsInModularSteps)
{
    const struct {
        std::vector<uint16_t> sequence;
        uint32_t lost;
    } cases[] = {
        {{1, 2, 3}, 0},
        {{1, 3, 2}, 1},
        {{1, 4}, 2},
        {{5, 5, 5}, 0},
        {{65534, 65535, 1}, 0},
        {{65535, 0}, 0},
        {{65533, 1}, 2},
        {{100, 90, 101}, 0},
        {{0, 0, 7}, 0},
    };
    for (const auto& c : cases) {
        uint16_t last = 0;
        uint32_t lost = 0;
        for (uint16_t s : c.sequence) lost += qv_NAL_SequenceGap(last, s);
        EXPECT_EQ(lost, c.lost) << ::testing::PrintToString(c.sequence);
    }
    EXPECT_EQ(qv_NAL_NextSequence(65535), 1);
}

TEST(UdpConnections, ListsInterfacesAndALoopbackConnection)
{
    qvNALProvider& p = qv_Udp_Provider();
    ASSERT_EQ(p.Initialise(), 0);
    ASSERT_EQ(p.Initialise(), 0);
    qvNALConnection* list = nullptr;
    ASSERT_EQ(p.EnumConnections(&list, 3), 0);
    int count = 0;
    for (qvNALConnection* c = list; c; c = c->next) {
        ++count;
        EXPECT_EQ(c->provider, &p);
        EXPECT_EQ(c->protocol, 2);
        const std::string name = c->name;
        if (c->medium == 1) {
            EXPECT_EQ(name, "WinSock: UDP/IP: Local Area Network");
        } else if (c->medium == 2) {
            EXPECT_EQ(name, "WinSock: UDP/IP: Dial-up");
        }
        uint32_t host = 0;
        uint16_t port = 1;
        ASSERT_TRUE(qv_NAL_Ipv4Parts(c->address, host, port));
        EXPECT_EQ(port, 0);
        if (c->medium != 3) {
            EXPECT_NE(host >> 24, 127u);
        }
    }
    EXPECT_LE(count, QV_UDP_MAX_INTERFACES + 1);
    const qvNALConnection* loop = qv_Udp_FindLoopback(list);
    ASSERT_NE(loop, nullptr);
    EXPECT_STREQ(loop->name, "Loopback Connection");
    qv_NAL_FreeConnections(list);

    qvNALConnection* none = nullptr;
    EXPECT_EQ(p.EnumConnections(&none, 2), 0); // IPX only: not built
    EXPECT_EQ(none, nullptr);
}

// A raw socket on 127.0.0.1 as the peer, and the provider started on the loopback connection
// with an ephemeral port.
class UdpLink : public ::testing::Test {
protected:
    ScriptedClock clock;
    int peer = -1;
    qvDDAddress peerAddress;
    qvDDAddress providerAddress;
    qvNALProvider& p = qv_Udp_Provider();

    void SetUp() override
    {
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        peer = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(peer, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
        socklen_t size = sizeof in;
        getsockname(peer, reinterpret_cast<sockaddr*>(&in), &size);
        peerAddress = qv_NAL_Ipv4Address(INADDR_LOOPBACK, ntohs(in.sin_port));

        qv_Udp_SetPort(0);
        qvNALConnection loop;
        loop.protocol = 2;
        loop.medium = 3;
        loop.address = qv_NAL_Ipv4Address(INADDR_LOOPBACK, 0);
        ASSERT_EQ(p.Initialise(), 0);
        ASSERT_EQ(p.StartConnection(loop, 0), 0);
        ASSERT_EQ(qv_Udp_ConnectionState(), 3);
        ASSERT_NE(qv_Udp_LocalPort(), 0);
        providerAddress = qv_Udp_LocalAddress();
    }

    void TearDown() override
    {
        p.StopConnection();
        qv_Udp_SetPort(QV_UDP_DEFAULT_PORT);
        if (peer >= 0) close(peer);
        DDShutdown();
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }

    void PeerSend(const std::vector<uint8_t>& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(qv_Udp_LocalPort());
        ASSERT_EQ(sendto(peer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(bytes.size()));
    }

    std::vector<uint8_t> PeerReceive()
    {
        pollfd fd{peer, POLLIN, 0};
        if (poll(&fd, 1, 2000) != 1) return {};
        std::vector<uint8_t> bytes(8000);
        const ssize_t n = recv(peer, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? size_t(n) : 0);
        return bytes;
    }

    // Waits (bounded) until the provider has a datagram or refused everything waiting.
    qvNALReceiveRecord ProviderReceive()
    {
        qvNALReceiveRecord r;
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(p.Receive(r), 0);
            if (r.datagram) return r;
            usleep(1000);
        }
        return r;
    }

    bool ProviderIdle()
    {
        usleep(20000); // loopback delivery is immediate; this only orders the kernel queue
        qvNALReceiveRecord r;
        EXPECT_EQ(p.Receive(r), 0);
        return r.datagram == nullptr;
    }

    qvDDBundle Bundle(const qvDDAddress& to, const std::vector<uint8_t>& messages)
    {
        qvDDBundle b;
        b.buffer.assign(1264, 0);
        b.capacity = 1264;
        b.destination = to;
        std::memcpy(b.buffer.data() + 12, messages.data(), messages.size());
        b.used = uint32_t(12 + messages.size());
        return b;
    }
};

TEST_F(UdpLink, SendsFramedDatagramsWithPerMemberSequences)
{
    clock.ms = 1234;
    qvDDBundle b = Bundle(peerAddress, {0x14, 0x00, 0x04, 0x99});
    ASSERT_EQ(p.Send(b), 0);
    std::vector<uint8_t> d = PeerReceive();
    ASSERT_EQ(d.size(), 16u);
    EXPECT_EQ(qv_GetU16(d.data()), 16);
    EXPECT_EQ(qv_GetU16(d.data() + 2), 0); // no member has that address
    EXPECT_EQ(qv_GetU32(d.data() + 4), QV_DATAGRAM_MARKER);
    EXPECT_EQ(qv_GetU32(d.data() + 8), 1234u);
    EXPECT_EQ(d[15], 0x99);

    uint8_t identity[36] = {1};
    qvDDMember* m = nullptr;
    ASSERT_EQ(DDAddMember(&m, identity, 0, -1), 0);
    m->address = peerAddress;
    for (uint16_t expected = 1; expected <= 3; ++expected) {
        qvDDBundle again = Bundle(peerAddress, {0x14, 0x00, 0x03});
        ASSERT_EQ(p.Send(again), 0);
        d = PeerReceive();
        ASSERT_EQ(d.size(), 15u);
        EXPECT_EQ(qv_GetU16(d.data() + 2), expected);
    }
}

TEST_F(UdpLink, ReceiveRefusesForeignTrafficAndCountsGaps)
{
    uint8_t identity[36] = {2};
    qvDDMember* m = nullptr;
    ASSERT_EQ(DDAddMember(&m, identity, 0, -1), 0);
    m->address = peerAddress;
    m->flags |= QV_MEMBER_SILENT;
    const qvUdpDropCounts before = qv_Udp_DropCounts();

    std::vector<uint8_t> wrongMarker = Datagram({{0x14, 0x00, 0x03}}, 1);
    wrongMarker[4] ^= 0xFF;
    PeerSend(wrongMarker);
    PeerSend(std::vector<uint8_t>(7000, 0x41));
    PeerSend(std::vector<uint8_t>(5, 0x00));
    EXPECT_TRUE(ProviderIdle());
    const qvUdpDropCounts after = qv_Udp_DropCounts();
    EXPECT_EQ(after.badMarker - before.badMarker, 2u);
    EXPECT_EQ(after.tooLong - before.tooLong, 1u);

    for (uint16_t s : {1, 3, 2}) PeerSend(Datagram({{0x14, 0x00, 0x03}}, s));
    for (int i = 0; i < 3; ++i) {
        qvNALReceiveRecord r = ProviderReceive();
        ASSERT_NE(r.datagram, nullptr);
        EXPECT_EQ(r.sender, m);
        EXPECT_TRUE(qv_NAL_SameAddress(r.address, peerAddress));
        EXPECT_EQ(r.length, 15u);
    }
    EXPECT_EQ(m->lostDatagrams, 1u);
    EXPECT_FALSE(m->flags & QV_MEMBER_SILENT);
}

TEST_F(UdpLink, OwnSearchDatagramComesBackAndIsDropped)
{
    char self[64];
    p.AddressToText(self, sizeof self, providerAddress);
    ASSERT_TRUE(qv_Udp_SetSearchAddress(self));
    qvDDAddress broadcast;
    broadcast.kind = QV_ADDR_BROADCAST;
    qvDDBundle b = Bundle(broadcast, {0x14, 0x00, 0x03});
    const uint32_t before = qv_Udp_DropCounts().ownBroadcast;
    ASSERT_EQ(p.Send(b), 0);
    EXPECT_TRUE(ProviderIdle());
    EXPECT_EQ(qv_Udp_DropCounts().ownBroadcast, before + 1);
    EXPECT_EQ(qv_GetU16(b.buffer.data() + 2), 0); // a search datagram carries no sequence
}

TEST_F(UdpLink, LoopbackQueueIsLastInFirstOut)
{
    qvDDAddress loop;
    loop.kind = QV_ADDR_LOOPBACK;
    qvDDBundle first = Bundle(loop, {0x14, 0x00, 0x03});
    qvDDBundle second = Bundle(loop, {0x14, 0x00, 0x04, 0x00});
    ASSERT_EQ(p.Send(first), 0);
    ASSERT_EQ(p.Send(second), 0);
    EXPECT_TRUE(second.state & QV_BUNDLE_HELD);
    qvNALReceiveRecord r;
    ASSERT_EQ(p.Receive(r), 0);
    EXPECT_EQ(r.owner, &second);
    EXPECT_EQ(r.address.kind, QV_ADDR_LOOPBACK);
    EXPECT_TRUE(qv_NAL_HeaderValid(r.datagram, r.length)); // the marker is written on this path too
    ASSERT_EQ(p.Receive(r), 0);
    EXPECT_EQ(r.owner, &first);
    ASSERT_EQ(p.Receive(r), 0);
    EXPECT_EQ(r.owner, nullptr);
}

TEST_F(UdpLink, HoldUntilKeepsSendsAndDropsWhatArrivesMeanwhile)
{
    ASSERT_EQ(p.SetOption(qvNALOption{6, 500}), 0);
    ASSERT_EQ(p.SetOption(qvNALOption{15, 1}), 0);
    qvDDBundle b = Bundle(peerAddress, {0x14, 0x00, 0x03});
    ASSERT_EQ(p.Send(b), 0);
    EXPECT_TRUE(b.state & QV_BUNDLE_PENDING);
    PeerSend(Datagram({{0x14, 0x00, 0x03}}));
    EXPECT_TRUE(ProviderIdle());
    clock.ms += 501;
    ASSERT_EQ(p.Send(b), 0);
    EXPECT_FALSE(b.state & QV_BUNDLE_PENDING);
    EXPECT_EQ(PeerReceive().size(), 15u);

    qvNALOption o{12, 0};
    EXPECT_EQ(p.GetOption(o), 0);
    EXPECT_GT(o.value, 0);
    o = {14, 5};
    EXPECT_EQ(p.GetOption(o), 0);
    EXPECT_EQ(o.value, 0);
    o = {18, 5};
    EXPECT_EQ(p.GetOption(o), QV_ERR_UNSUPPORTED);
}

TEST_F(UdpLink, SendToAnUnknownDestinationKind)
{
    qvDDAddress odd;
    odd.kind = 9;
    qvDDBundle b = Bundle(odd, {0x14, 0x00, 0x03});
    EXPECT_EQ(p.Send(b), QV_NAL_ERR_INVALID_ADDRESS);
}

} // namespace

namespace {

TEST_F(UdpLink, ASocketErrorIsAGenericError)
{
    // Port 0 is no destination: the kernel refuses the send outright.
    qvDDBundle b = Bundle(qv_NAL_Ipv4Address(INADDR_LOOPBACK, 0), {0x14, 0x00, 0x03});
    const uint32_t before = qv_Udp_DropCounts().sendErrors;
    EXPECT_EQ(p.Send(b), QV_NAL_ERR_GENERIC);
    EXPECT_EQ(qv_Udp_DropCounts().sendErrors, before + 1);
}

} // namespace
