// Shared by the data-distribution tests: a scripted clock, and an in-memory provider that keeps
// every datagram the layer sends and hands the layer datagrams a test writes as if a peer had
// sent them (the layer is one per process, so the test plays the peer byte by byte).
#pragma once

#include "engine/net/DataDist.h"
#include "engine/system/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace NetTestKit {

class ScriptedClock final : public QV::ITimeSource {
public:
    int64_t ms = 0;
    // Runs after each wait of the engine's own loops, once the time has moved on: a test plays
    // the peer's answers from here while the code under test blocks.
    std::function<void()> onWait;
    int waits = 0;
    int64_t Milliseconds() override { return ms; }
    void Wait(int64_t w) override
    {
        ms += w > 0 ? w : 0;
        ++waits;
        if (onWait) onWait();
    }
    int64_t PreciseTicks() override { return ms * 1000; }
    int64_t PreciseFrequency() override { return 1000000; }
};

struct Sent {
    qvDDAddress destination;
    std::vector<qvDDAddress> targets; // member addresses of a session or member-set datagram
    std::vector<uint8_t> bytes;
    uint32_t at = 0;
    bool clocked = false; // it holds a message whose class reads the sender's clock
};

struct Incoming {
    qvDDAddress from;
    std::vector<uint8_t> bytes;
};

struct FakeNet {
    std::vector<Sent> sent;
    std::deque<Incoming> incoming;
    qvDDBundle* loop = nullptr;
    bool dropAll = false;
};

inline FakeNet& Net()
{
    static FakeNet net;
    return net;
}

inline int FakeSend(qvDDBundle& b)
{
    FakeNet& n = Net();
    qv_PutU16(b.buffer.data(), b.used);
    qv_PutU32(b.buffer.data() + 4, QV_DATAGRAM_MARKER);
    qv_PutU32(b.buffer.data() + 8, uint32_t(qv_Time_RealMillisecondsRaw()));
    if (b.destination.kind == QV_ADDR_LOOPBACK) {
        b.loopNext = n.loop;
        n.loop = &b;
        b.state |= QV_BUNDLE_HELD;
        return 0;
    }
    Sent s;
    s.destination = b.destination;
    s.bytes.assign(b.buffer.begin(), b.buffer.begin() + b.used);
    s.at = uint32_t(qv_Time_RealMillisecondsRaw());
    s.clocked = b.clocked;
    for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
        if (m->flags & QV_MEMBER_LOCAL) continue;
        const bool session = b.destination.kind == QV_ADDR_SESSION && !b.destination.MaskHas(m->id) &&
                             !((b.sessionSkipMask[m->id >> 5] >> (m->id & 31)) & 1);
        const bool inSet = b.destination.kind == QV_ADDR_MEMBERS && b.destination.MaskHas(m->id);
        if (session || inSet) s.targets.push_back(m->address);
    }
    if (b.destination.kind == QV_ADDR_SESSION && DDGetSessionMemberCount() < 2) s.targets.clear();
    const bool group = b.destination.kind == QV_ADDR_SESSION || b.destination.kind == QV_ADDR_MEMBERS;
    if (group && s.targets.empty()) return 0; // nobody to send to
    n.sent.push_back(std::move(s));
    return 0;
}

inline int FakeReceive(qvNALReceiveRecord& r)
{
    // Each datagram in a block of exactly its size, so the sanitizer sees any read past it.
    static std::unique_ptr<uint8_t[]> buffer;
    FakeNet& n = Net();
    r = qvNALReceiveRecord{};
    const uint32_t now = uint32_t(qv_Time_RealMillisecondsRaw());
    if (qvDDBundle* b = n.loop) {
        n.loop = b->loopNext;
        r.datagram = b->buffer.data();
        r.length = b->used;
        r.address.kind = QV_ADDR_LOOPBACK;
        r.owner = b;
        return 0;
    }
    if (n.incoming.empty()) return 0;
    Incoming in = std::move(n.incoming.front());
    n.incoming.pop_front();
    buffer = std::make_unique<uint8_t[]>(in.bytes.size() ? in.bytes.size() : 1);
    if (!in.bytes.empty()) std::memcpy(buffer.get(), in.bytes.data(), in.bytes.size());
    r.datagram = buffer.get();
    r.length = uint32_t(in.bytes.size());
    r.address = in.from;
    r.receiveTime = r.receiveMs = now;
    if (qvDDMember* m = DDFindMemberByAddress(in.from)) {
        r.sender = m;
        m->lastReceive = now ? now : 1;
        m->flags &= ~QV_MEMBER_SILENT;
    }
    return 0;
}

inline qvNALProvider& FakeProvider()
{
    static qvNALProvider p = [] {
        qvNALProvider t;
        t.Send = FakeSend;
        t.Receive = FakeReceive;
        t.CompareAddresses = [](const qvDDAddress& a, const qvDDAddress& b) { return qv_NAL_SameAddress(a, b); };
        return t;
    }();
    return p;
}

inline qvDDAddress PeerAddress(int n) { return qv_NAL_Ipv4Address(0x7F000001u, uint16_t(40000 + n)); }

// A datagram as a peer writes it: header, then the messages given.
inline std::vector<uint8_t> Datagram(const std::vector<std::vector<uint8_t>>& messages, uint16_t sequence = 0)
{
    std::vector<uint8_t> d(12);
    for (const auto& m : messages) d.insert(d.end(), m.begin(), m.end());
    qv_NAL_WriteHeader(d.data(), uint16_t(d.size()), sequence, 0);
    return d;
}

// Walks the messages of a datagram: fn(message, L, header word); stops at one it cannot size.
template <class Fn>
void ForEachMessage(const std::vector<uint8_t>& d, Fn fn)
{
    size_t at = 12;
    while (at + 2 <= d.size()) {
        const uint8_t* m = d.data() + at;
        const int length = DDGetMessageLength(m, d.size() - at);
        if (length <= 0) return;
        const uint16_t word = qv_GetU16(m);
        fn(m, uint32_t(length), word);
        at += size_t(length) + ((word & QV_MSG_GUARANTEED) ? 2 : 0) + ((word & QV_MSG_ORDERED) ? 2 : 0);
    }
}

// The layer started on the fake provider at run level 2, or 3 with a local member and peers.
class LayerTest : public ::testing::Test {
protected:
    ScriptedClock clock;
    qvNALConnection connection;
    std::vector<qvDDMember*> peers;
    qvDDMember* local = nullptr;

    void SetUp() override
    {
        qv_Time_SetSource(&clock);
        qv_Time_Reset();
        qv_Time_Start();
        Net() = FakeNet{};
        peers.clear();
        local = nullptr;
        DDShutdown();
        ASSERT_EQ(DDInitialise(), 0);
        connection.provider = &FakeProvider();
        ASSERT_EQ(DDStartConnection(connection), 0);
    }

    void TearDown() override
    {
        DDShutdown();
        Net() = FakeNet{};
        qv_Time_SetSource(nullptr);
        qv_Time_Reset();
    }

    void JoinWithPeers(int count)
    {
        qvDDSessionDesc d;
        d.playerLimit = 8;
        d.memberLimit = 8;
        ASSERT_EQ(DDHostSession(d), 0);
        uint8_t identity[36] = {};
        identity[0] = 0xAA;
        ASSERT_EQ(DDAddMember(&local, identity, QV_MEMBER_LOCAL, -1), 0);
        for (int i = 0; i < count; ++i) {
            identity[0] = uint8_t(i + 1);
            qvDDMember* m = nullptr;
            ASSERT_EQ(DDAddMember(&m, identity, 0, -1), 0);
            m->address = PeerAddress(i);
            peers.push_back(m);
        }
    }

    void Advance(int64_t ms) { clock.ms += ms; }

    void Inject(int peer, std::vector<uint8_t> bytes)
    {
        Net().incoming.push_back(Incoming{PeerAddress(peer), std::move(bytes)});
    }
};

} // namespace NetTestKit
