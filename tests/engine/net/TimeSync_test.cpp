// Time synchronisation: two machines' arithmetic over a scripted link (a host and a client whose
// real clocks differ, with latency and jitter on a fixed seed), then the module over the layer:
// its classes, the host-only adjustments and the idle dynamics traffic.
#include "NetTestKit.h"

#include "engine/net/HostMigration.h"
#include "engine/net/SessionLayer.h"
#include "engine/net/TimeSync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <queue>
#include <random>
#include <vector>

using namespace NetTestKit;

namespace {

struct Machine {
    explicit Machine(bool host, int64_t skew) : core(host), skew(skew)
    {
        core.offsetChanged = [this](int32_t delta) { changes.push_back(delta); };
        core.resetDynamics = [this] { ++resets; };
    }
    QV::TimeSyncCore core;
    int64_t skew; // this machine's real clock runs at t + skew
    QV::TimeSyncPeer peer;
    std::vector<int32_t> changes;
    int resets = 0;
    uint32_t Real(int64_t t) const { return uint32_t(t + skew); }
    int64_t Layer(int64_t t) const { return t + skew - core.Offset(); }
};

struct Message {
    int64_t at = 0;
    bool toClient = false;
    int kind = 0; // 0 sync, 1 game-start reply, 2 adjustment
    bool withStart = false;
    uint16_t correction = 0;
    int32_t value = 0;
    uint32_t sendReal = 0;
    bool operator>(const Message& o) const { return at > o.at; }
};

// A host and a client over a link of 10 ms plus up to jitter ms each way.
class Link {
public:
    Link(int64_t clientSkew, int jitter, uint32_t seed = 5) : host(true, 0), client(false, clientSkew), m_jitter(jitter), m_random(seed)
    {
        host.core.sendAdjustment = [this](int, int32_t minimum) {
            Message m;
            m.toClient = true;
            m.kind = 2;
            m.value = minimum;
            Post(m);
        };
    }
    void Run(int64_t until)
    {
        for (; now < until; ++now) {
            while (!queue.empty() && queue.top().at <= now) {
                const Message m = queue.top();
                queue.pop();
                Deliver(m);
            }
            if (now % 30 == 0) Sync(host, true);
            if (client.core.ReplyDue()) {
                client.core.ClearReplyDue();
                Sync(client, false);
            }
        }
    }
    int64_t Difference() const { return client.Layer(now) - host.Layer(now); }
    Machine host, client;
    int64_t now = 0;

private:
    void Post(Message m)
    {
        m.at = now + 10 + (m_jitter ? int64_t(m_random() % uint32_t(m_jitter + 1)) : 0);
        queue.push(m);
    }
    void Sync(Machine& from, bool toClient)
    {
        Message m;
        m.toClient = toClient;
        m.withStart = from.core.NeedsGameStart(from.peer);
        m.correction = from.core.CorrectionFor(toClient ? 1 : 0);
        m.value = from.core.Offset();
        m.sendReal = from.Real(now);
        Post(m);
    }
    void Deliver(const Message& m)
    {
        Machine& to = m.toClient ? client : host;
        if (m.kind == 1) {
            to.core.GameStartReply(to.peer, uint16_t(m.value));
        } else if (m.kind == 2) {
            to.core.Adjustment(m.value);
        } else {
            if (m.withStart && to.core.GameStart(to.peer, m.value)) {
                Message reply;
                reply.toClient = !m.toClient;
                reply.kind = 1;
                reply.value = m.value;
                Post(reply);
            }
            to.core.Sample(m.toClient ? 0 : 1, to.peer, to.Real(now), m.sendReal, m.correction);
        }
    }
    std::priority_queue<Message, std::vector<Message>, std::greater<Message>> queue;
    int m_jitter;
    std::mt19937 m_random;
};

TEST(TimeSyncClocks, AClientBehindJumpsForwardAtOnce)
{
    Link link(-100, 0);
    link.Run(45); // the first sync arrives at 10 ms
    ASSERT_FALSE(link.client.changes.empty());
    EXPECT_EQ(link.client.changes[0], -90) << "forward by the whole lag less the link's 10 ms";
    EXPECT_EQ(link.Difference(), -10);
    EXPECT_EQ(link.client.resets, 0) << "a jump forward keeps the dynamics history";
}

TEST(TimeSyncClocks, AClientAheadIsPulledBackWithinItsWindow)
{
    Link link(100, 0);
    link.Run(200);
    ASSERT_FALSE(link.client.changes.empty());
    int32_t back = 0;
    for (int32_t c : link.client.changes) back += c;
    EXPECT_GT(back, 0) << "the clock moved back";
    EXPECT_LE(std::abs(link.Difference()), 20);
    EXPECT_TRUE(link.client.core.MinimumSet()) << "the host bounds the window";
    EXPECT_GE(link.client.core.Offset(), link.client.core.WindowMin());
    EXPECT_LE(link.client.core.Offset(), link.client.core.WindowMax());
    EXPECT_EQ(link.client.resets, 1) << "a jump of more than 40 ms resets the dynamics history";
}

TEST(TimeSyncClocks, ConvergesUnderJitter)
{
    struct Case {
        int jitter;
        int64_t skew;
        int64_t within;
    };
    const Case cases[] = {{50, 100, 20}, {50, -100, 20}, {200, 100, 50}, {200, -100, 50}, {50, 0, 20}};
    for (const Case& c : cases) {
        Link link(c.skew, c.jitter, uint32_t(c.jitter + c.skew + 1000));
        link.Run(10000);
        int64_t worst = 0;
        for (int i = 0; i < 100; ++i) {
            link.Run(link.now + 10);
            worst = std::max(worst, std::abs(link.Difference()));
        }
        EXPECT_LE(worst, c.within) << "jitter " << c.jitter << ", skew " << c.skew;
    }
}

TEST(TimeSyncCore, TheClientTweaksOnlyAfter31Samples)
{
    QV::TimeSyncCore client(false);
    std::vector<int> at;
    int sample = 0;
    client.offsetChanged = [&](int32_t) { at.push_back(sample); };
    QV::TimeSyncPeer host;
    // A steady 10 ms delay here, while the host sees 100 ms for this machine.
    for (sample = 1; sample <= 70; ++sample) client.Sample(0, host, uint32_t(1000 + sample * 30 + 10), uint32_t(1000 + sample * 30), 100);
    EXPECT_EQ(at, (std::vector<int>{31, 62}));
    EXPECT_LT(client.Offset(), 0) << "moved by a quarter of the difference each time, toward the host's view";
}

TEST(TimeSyncCore, TheHostLowersAPeersMinimumEveryFiveSeconds)
{
    QV::TimeSyncCore host(true);
    std::vector<int32_t> sent;
    host.sendAdjustment = [&](int, int32_t minimum) { sent.push_back(minimum); };
    QV::TimeSyncPeer peer;
    peer.offsetKnown = true;
    host.Sample(1, peer, 10010, 10000, 0);
    ASSERT_EQ(sent.size(), 1u) << "no minimum yet: one is sent";
    EXPECT_EQ(peer.minimum, -10) << "the peer's offset less the delay";
    for (uint32_t t = 10040; t <= 31040; t += 30) host.Sample(1, peer, t + 10, t, 0);
    EXPECT_EQ(peer.minimum, -14) << "1 ms every 5 s over 21 s";
    EXPECT_EQ(sent.size(), 1u) << "a peer within its bounds is not told";
    // A negative delay (the peer runs ahead) is answered at once.
    host.Sample(1, peer, 31100, 31150, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), 50) << "raised to the peer's offset less the delay";
}

TEST(TimeSyncCore, AdjustmentsResetTheHistoryOver40MsAndMoveAtMost2s)
{
    struct Case {
        int32_t minimum;
        int32_t jump;
        int resets;
    };
    const Case cases[] = {{40, 40, 0}, {41, 41, 1}, {-5, 0, 0}, {5000, QV_TIMESYNC_MAX_ADJUSTMENT_MS, 1}};
    for (const Case& c : cases) {
        QV::TimeSyncCore client(false);
        int resets = 0;
        client.resetDynamics = [&] { ++resets; };
        EXPECT_EQ(client.Adjustment(c.minimum), c.jump) << c.minimum;
        EXPECT_EQ(resets, c.resets) << c.minimum;
        EXPECT_EQ(client.WindowMin(), c.minimum);
    }
}

// ---- over the layer ------------------------------------------------------------------------

class TimeSyncLayer : public ::testing::Test {
protected:
    ScriptedClock clock;
    qvNALConnection connection;
    std::map<int, qvDDMember*> members;
    uint16_t nextId = 700;

    void SetUp() override
    {
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        Net() = FakeNet{};
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        ASSERT_EQ(qv_Session_RegisterClasses(), 0);
        ASSERT_EQ(DDRegisterMigrationMessages(), 0);
        ASSERT_EQ(NetRegisterTimeSyncMessages(), 0);
        connection.provider = &FakeProvider();
        ASSERT_EQ(DDStartConnection(connection), 0);
        qvDDSessionDesc d;
        d.playerLimit = 4;
        d.memberLimit = 4;
        ASSERT_EQ(DDHostSession(d), 0);
        DDClearHostFlag();
        for (int id : {0, 1, 2}) {
            uint8_t identity[36] = {};
            identity[0] = uint8_t(id + 1);
            qvDDMember* m = nullptr;
            ASSERT_EQ(DDAddMember(&m, identity, id == 1 ? QV_MEMBER_LOCAL : (id == 0 ? QV_MEMBER_HOST : 0), id), 0);
            m->address = PeerAddress(id);
            members[id] = m;
        }
        DDSetHostMember(members[0]);
    }
    void TearDown() override
    {
        DDShutdown();
        Net() = FakeNet{};
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }
    void Adjustment(int from, int32_t minimum)
    {
        std::vector<uint8_t> m(8, 0);
        qv_PutU16(m.data(), uint16_t(NetTimeSyncFirstClass() + 4));
        m[2] = 8;
        qv_PutU32(m.data() + 4, uint32_t(minimum));
        Net().incoming.push_back(Incoming{PeerAddress(from), Datagram({m})});
        DDFlush(0x7F);
        DDService();
    }
};

TEST_F(TimeSyncLayer, ClassesFollowMigrationAndOnlyTheHostAdjusts)
{
    EXPECT_EQ(NetTimeSyncFirstClass(), 45) << "ids 45-54";
    EXPECT_STREQ(DDGetClassName(45), "qvNmDynbase");
    EXPECT_STREQ(DDGetClassName(54), "qvNmGlobalObjectfix");
    EXPECT_EQ(NetRegisterTimeSyncMessages(), 0) << "a second call registers nothing";
    EXPECT_EQ(DDGetClassCount(), 55);

    const int64_t lost = qv_Time_LostMilliseconds();
    Adjustment(2, 300);
    EXPECT_EQ(NetTimeSyncDropCounts().adjustmentNotHost, 1u);
    EXPECT_EQ(qv_Time_LostMilliseconds(), lost) << "a member that is not the host moves nothing";
    Adjustment(0, 300);
    EXPECT_EQ(qv_Time_LostMilliseconds(), lost + 300);
    EXPECT_TRUE(members[1]->flags & QV_MEMBER_MINIMUM_SET);
    Adjustment(0, 100000);
    EXPECT_EQ(NetTimeSyncDropCounts().adjustmentClamped, 1u);
    EXPECT_EQ(qv_Time_LostMilliseconds(), lost + 300 + QV_TIMESYNC_MAX_ADJUSTMENT_MS);
}

TEST_F(TimeSyncLayer, DynamicsTrafficStaysIdleWithoutObjects)
{
    EXPECT_EQ(NetDynGetMissedTicks(), 0);
    NetDynSendStateFixes();
    EXPECT_EQ(NetDynFixRingCount(), 0);
    EXPECT_TRUE(Net().sent.empty()) << "nothing to send";
    for (int i = 0; i < 130; ++i) NetDynRecordBrokenState(2, i);
    EXPECT_EQ(NetDynFixRingCount(), QV_DYN_FIX_RING);
    // The replay mark: at most 26 ticks of 40 ms, once.
    clock.ms += 5000;
    NetDynSetReplayMark(0);
    EXPECT_EQ(NetDynGetMissedTicks(), QV_DYN_MAX_MISSED_TICKS);
    EXPECT_EQ(NetDynGetMissedTicks(), 0);
}

} // namespace
