// The network layer's costs against the plain socket work they stand on:
//  - provider: one 1200-byte datagram each way between a raw socket and the UDP provider on
//    127.0.0.1 (provider Send + peer recv, peer send + provider Receive), against the same round
//    between two raw sockets. Goal: at least 0.9x the raw rate.
//  - bundling: 50 messages of 8..32 bytes sent to the loopback queue, DDFlush and DDService
//    delivering them to a handler, against copying the same bytes into one buffer and one
//    sendto/recv on loopback. Goal: at most 2x.
//  - guaranteed: the same 50 messages through the guaranteed ring. Goal: at most 1.5x the
//    bundling case; the ring's high-water mark is reported.
//  - blocks: a 256 KiB undo-like block through data blocks to a member whose datagrams come
//    back to this layer (it receives, acknowledges and reassembles its own block), against
//    qv_Zip_CreateStream plus the same 1 KiB chunks sent raw. Goal: at most 1.3x.
//  - authentication: the pair's code (HMAC-SHA-256, its first 10 bytes kept) made for one 200-byte datagram,
//    and the receiver's whole check of one (code, constant-time compare, the sequence window; the
//    datagrams are coded outside the timing, 4096 at a time). Goal: under 1 us each.
//  - packing: the storefront transport's packed form of one datagram of a burst of play (an
//    acknowledgement, a Continue and six step gates in the layer's form, 244 bytes with the
//    header), packed, and unpacked again. Goal: under 1 us each (a fraction of the code's cost).
#include "engine/data/Zip.h"
#include "engine/net/DataDist.h"
#include "engine/net/DataDistInternal.h" // a member record made whole
#include "engine/net/MessagePacking.h"
#include "engine/net/PeerAuth.h"
#include "engine/net/UdpProvider.h"
#include "engine/system/Clock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

int RawSocket(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    socklen_t size = sizeof in;
    getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size);
    port = ntohs(in.sin_port);
    return fd;
}

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(port);
    return in;
}

void RawRound(benchmark::State& state)
{
    uint16_t pa = 0, pb = 0;
    const int a = RawSocket(pa), b = RawSocket(pb);
    std::vector<uint8_t> datagram(1200, 0x5A), in(1500);
    const sockaddr_in toB = Loopback(pb), toA = Loopback(pa);
    for (auto _ : state) {
        sendto(a, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
        benchmark::DoNotOptimize(recv(b, in.data(), in.size(), 0));
        sendto(b, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&toA), sizeof toA);
        benchmark::DoNotOptimize(recv(a, in.data(), in.size(), 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    close(a);
    close(b);
}

// The UDP provider started on loopback, and a raw socket as the peer its 1200-byte bundle goes to.
struct ProviderPeer {
    qvNALProvider& p;
    int b = -1;
    qvDDBundle bundle;

    static qvNALProvider& Started()
    {
        qv_Time_Start();
        DDInitialise();
        return qv_Udp_Provider();
    }

    ProviderPeer() : p(Started())
    {
        qv_Udp_SetPort(0);
        qvNALConnection loop;
        loop.protocol = 2;
        loop.address = qv_NAL_Ipv4Address(INADDR_LOOPBACK, 0);
        p.Initialise();
        p.StartConnection(loop, 0);
        uint16_t pb = 0;
        b = RawSocket(pb);
        bundle.buffer.assign(1264, 0x5A);
        bundle.capacity = 1264;
        bundle.used = 1200;
        bundle.destination = qv_NAL_Ipv4Address(INADDR_LOOPBACK, pb);
    }
};

void ProviderRound(benchmark::State& state)
{
    ProviderPeer peer;
    qvNALProvider& p = peer.p;
    const int b = peer.b;
    qvDDBundle& bundle = peer.bundle;
    std::vector<uint8_t> datagram(1200, 0), in(1500);
    qv_NAL_WriteHeader(datagram.data(), 1200, 0, 0);
    const sockaddr_in toProvider = Loopback(qv_Udp_LocalPort());
    int64_t missing = 0;
    for (auto _ : state) {
        bundle.targetsBuilt = false;
        p.Send(bundle);
        benchmark::DoNotOptimize(recv(b, in.data(), in.size(), 0));
        sendto(b, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&toProvider), sizeof toProvider);
        qvNALReceiveRecord r;
        p.Receive(r);
        missing += r.datagram == nullptr;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    state.counters["not_yet_there"] = double(missing);
    close(b);
    p.StopConnection();
    DDShutdown();
}

// Bursts of 20 datagrams through the provider (a millisecond's worth at 20 000 a second),
// drained after each burst; counts what the socket lost.
void ProviderBurst(benchmark::State& state)
{
    ProviderPeer peer;
    qvNALProvider& p = peer.p;
    const int b = peer.b;
    qvDDBundle& bundle = peer.bundle;
    std::vector<uint8_t> in(1500);
    int64_t sent = 0, received = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            bundle.targetsBuilt = false;
            p.Send(bundle);
        }
        sent += 20;
        while (recv(b, in.data(), in.size(), MSG_DONTWAIT) > 0) ++received;
    }
    while (recv(b, in.data(), in.size(), MSG_DONTWAIT) > 0) ++received;
    state.SetItemsProcessed(sent);
    state.counters["lost"] = double(sent - received);
    close(b);
    p.StopConnection();
    DDShutdown();
}

int s_delivered = 0;
int Count(const qvDDMessageInfo&) { return ++s_delivered, 0; }

uint16_t StartLoopLayer(uint16_t flags)
{
    qv_Time_Start();
    DDShutdown();
    DDInitialise();
    qvDDClassDesc d;
    d.name = "bench";
    d.flags = flags;
    d.handler = Count;
    DDRegisterMessageClass(d);
    static qvNALConnection c;
    c.protocol = 2;
    c.medium = 3;
    c.address = qv_NAL_Ipv4Address(INADDR_LOOPBACK, 0);
    c.provider = &qv_Udp_Provider();
    qv_Udp_SetPort(0);
    DDStartConnection(c);
    DDHostSession(qvDDSessionDesc{});
    return d.id;
}

void FiftyMessages(benchmark::State& state, uint16_t flags)
{
    const uint16_t id = StartLoopLayer(flags);
    s_delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            qvDDSendRequest r;
            r.requestFlags = QV_SEND_LENGTH;
            r.classId = id;
            r.destination = QV_DEST_LOOPBACK;
            r.length = uint32_t(8 + i % 25);
            DDSend(r);
            std::memset(r.message + 4, i, r.length - 4);
        }
        DDFlush(0x7F);
        DDService();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
    state.counters["delivered_per_round"] = double(s_delivered) / double(state.iterations());
    state.counters["ring_high_water"] = double(DDGuaranteedRingHighWater());
    DDShutdown();
}

void Bundling(benchmark::State& state) { FiftyMessages(state, 0); }
void GuaranteedBundling(benchmark::State& state) { FiftyMessages(state, DDCLASS_GUARANTEED); }

void RawCopy(benchmark::State& state)
{
    uint16_t pa = 0, pb = 0;
    const int a = RawSocket(pa), b = RawSocket(pb);
    const sockaddr_in toB = Loopback(pb);
    std::vector<uint8_t> buffer(1264), in(1500), source(64, 0x33);
    for (auto _ : state) {
        size_t at = 12;
        for (int i = 0; i < 50; ++i) {
            const size_t n = size_t(8 + i % 25);
            std::memcpy(buffer.data() + at, source.data(), n);
            at += n;
        }
        sendto(a, buffer.data(), at, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
        benchmark::DoNotOptimize(recv(b, in.data(), in.size(), 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 50);
    close(a);
    close(b);
}

// A provider whose member datagrams come straight back as if the member had sent them: the
// layer plays both ends of a block transfer over one link.
std::deque<std::vector<uint8_t>> s_echo;
std::vector<uint8_t> s_current;
qvDDBundle* s_loop = nullptr;
const qvDDAddress kPeer = qv_NAL_Ipv4Address(0x7F000001u, 45000);

int EchoSend(qvDDBundle& b)
{
    qv_NAL_WriteHeader(b.buffer.data(), uint16_t(b.used), 0, 0);
    if (b.destination.kind == QV_ADDR_LOOPBACK) {
        b.loopNext = s_loop;
        s_loop = &b;
        b.state |= QV_BUNDLE_HELD;
        return 0;
    }
    s_echo.emplace_back(b.buffer.begin(), b.buffer.begin() + b.used);
    return 0;
}

int EchoReceive(qvNALReceiveRecord& r)
{
    r = qvNALReceiveRecord{};
    if (s_loop) {
        r.datagram = s_loop->buffer.data();
        r.length = s_loop->used;
        r.address.kind = QV_ADDR_LOOPBACK;
        r.owner = s_loop;
        s_loop = s_loop->loopNext;
        return 0;
    }
    if (s_echo.empty()) return 0;
    s_current = std::move(s_echo.front());
    s_echo.pop_front();
    r.datagram = s_current.data();
    r.length = uint32_t(s_current.size());
    r.address = kPeer;
    r.sender = DDFindMemberByAddress(kPeer);
    return 0;
}

uint32_t s_blockBytes = 0;
void OnBlock(uint16_t, std::vector<uint8_t>&&, uint32_t length, qvDDMember*, uint32_t) { s_blockBytes = length; }

std::vector<uint8_t> UndoLikeBlock()
{
    std::vector<uint8_t> block(256 * 1024);
    uint32_t x = 7;
    for (size_t i = 0; i < block.size(); i += 16) {
        // Records of a small kind, an object key and a value: repetitive, as undo records are.
        x = x * 1103515245u + 12345u;
        block[i] = uint8_t(i / 16 % 7);
        block[i + 4] = uint8_t(x >> 24 & 0x0F);
        block[i + 8] = uint8_t(i >> 8);
    }
    return block;
}

void DataBlock(benchmark::State& state)
{
    qv_Time_Start();
    DDShutdown();
    DDInitialise();
    static qvNALProvider echo;
    echo.Send = EchoSend;
    echo.Receive = EchoReceive;
    echo.CompareAddresses = [](const qvDDAddress& a, const qvDDAddress& b) { return qv_NAL_SameAddress(a, b); };
    qvNALConnection c;
    c.provider = &echo;
    DDStartConnection(c);
    DDHostSession(qvDDSessionDesc{});
    uint8_t identity[36] = {9};
    qvDDMember* peer = nullptr;
    DDAddMember(&peer, identity, 0, -1);
    peer->address = kPeer;
    DDSetDataBlockHandler(OnBlock);
    const std::vector<uint8_t> block = UndoLikeBlock();
    int frames = 0;
    for (auto _ : state) {
        s_blockBytes = 0;
        DDSendDataBlock(peer, 1, block.data(), uint32_t(block.size()));
        for (int i = 0; i < 100000 && (DDDataBlockInFlight() || !s_blockBytes); ++i, ++frames) {
            DDFlush(0x7F);
            DDService();
        }
    }
    state.counters["flushes_per_block"] = double(frames) / double(state.iterations());
    state.counters["bytes_delivered"] = double(s_blockBytes);
    DDSetDataBlockHandler(nullptr);
    DDShutdown();
}

void RawBlock(benchmark::State& state)
{
    uint16_t pa = 0, pb = 0;
    const int a = RawSocket(pa), b = RawSocket(pb);
    const sockaddr_in toB = Loopback(pb);
    const std::vector<uint8_t> block = UndoLikeBlock();
    std::vector<uint8_t> in(1500);
    for (auto _ : state) {
        qvZipStream* z = qv_Zip_CreateStream(uint32_t(block.size()), block.data());
        for (uint32_t at = 0; at < z->length; at += 1024) {
            sendto(a, z->data + at, std::min<uint32_t>(1024, z->length - at), 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB);
            benchmark::DoNotOptimize(recv(b, in.data(), in.size(), 0));
        }
        qv_Zip_FreeStream(z);
    }
    close(a);
    close(b);
}

} // namespace

BENCHMARK(RawRound);
BENCHMARK(ProviderRound);
BENCHMARK(ProviderBurst);
BENCHMARK(RawCopy);
void AuthenticationCode(benchmark::State& state)
{
    qv_Auth_NewSessionKey();
    const uint8_t half[QV_AUTH_PUBLIC_BYTES] = {9};
    qvDDMember member;
    qv_Auth_KeyMember(member, half, true);
    std::vector<uint8_t> datagram(200 + QV_AUTH_TAG_BYTES, 0x5A);
    for (auto _ : state) {
        qv_Auth_Tag(member, datagram.data(), 200, datagram.data() + 200);
        benchmark::DoNotOptimize(datagram.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 200);
}

void AuthenticationCheck(benchmark::State& state)
{
    // Keyed with this machine's own half, the codes made here read as the member's.
    qv_Auth_NewSessionKey();
    uint8_t half[QV_AUTH_PUBLIC_BYTES];
    std::memcpy(half, qv_Auth_PublicKey(), sizeof half);
    qvDDMember member;
    qv_Auth_KeyMember(member, half, true);
    // Datagrams of the next sequences, their codes made outside the timing a batch at a time.
    constexpr size_t kBatch = 4096;
    std::vector<std::vector<uint8_t>> batch(kBatch, std::vector<uint8_t>(200 + QV_AUTH_TAG_BYTES, 0x5A));
    std::vector<uint16_t> sequences(kBatch);
    uint16_t sequence = 0;
    size_t at = kBatch;
    int64_t refused = 0;
    for (auto _ : state) {
        if (at == kBatch) {
            state.PauseTiming();
            for (size_t i = 0; i < kBatch; ++i) {
                sequence = qv_NAL_NextSequence(sequence);
                sequences[i] = sequence;
                batch[i][2] = uint8_t(sequence);
                batch[i][3] = uint8_t(sequence >> 8);
                qv_Auth_Tag(member, batch[i].data(), 200, batch[i].data() + 200);
            }
            at = 0;
            state.ResumeTiming();
        }
        refused += qv_Auth_Check(&member, batch[at].data(), batch[at].size(), true, sequences[at]) != qvAuthVerdict::Authenticated;
        ++at;
    }
    state.counters["refused"] = double(refused);
}

// The messages of one datagram of a burst of play in the layer's form: a plain acknowledgement,
// a Continue (32 bytes) and six step gates (28 bytes), guaranteed and ordered, with the game's
// zero byte after the length, ids and order words running on.
std::vector<uint8_t> BurstMessages()
{
    qvDDClassDesc c;
    c.name = "Continue";
    c.flags = DDCLASS_GUARANTEED | DDCLASS_ORDERED;
    c.length = 32;
    DDRegisterMessageClass(c);
    qvDDClassDesc g = c;
    g.name = "Gate";
    g.length = 28;
    DDRegisterMessageClass(g);
    std::vector<uint8_t> m = {QV_CLASS_GUARANTEE_REPLY, 0, 0x34, 0x12};
    uint16_t id = 700, order = 40;
    auto add = [&](const qvDDClassDesc& d) {
        std::vector<uint8_t> one(d.length, 0);
        qv_PutU16(one.data(), uint16_t(d.id | QV_MSG_GUARANTEED | QV_MSG_ORDERED));
        one[2] = uint8_t(d.length);
        for (size_t i = 4; i < one.size(); ++i) one[i] = uint8_t(i * 7);
        one.insert(one.end(), {uint8_t(id), uint8_t(id >> 8), uint8_t(order), uint8_t(order >> 8)});
        ++id;
        ++order;
        m.insert(m.end(), one.begin(), one.end());
    };
    add(c);
    for (int i = 0; i < 6; ++i) add(g);
    return m;
}

void Packing(benchmark::State& state)
{
    DDInitialise();
    const std::vector<uint8_t> messages = BurstMessages();
    std::vector<uint8_t> packed(1200);
    size_t written = 0;
    for (auto _ : state) {
        qv_Pack_Messages(messages.data(), messages.size(), packed.data(), packed.size(), written);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["bytes_in"] = double(messages.size());
    state.counters["bytes_packed"] = double(written);
    DDShutdown();
}

void Unpacking(benchmark::State& state)
{
    DDInitialise();
    const std::vector<uint8_t> messages = BurstMessages();
    std::vector<uint8_t> packed(1200), out(QV_DATAGRAM_HARD_LIMIT);
    size_t written = 0, unpacked = 0;
    qv_Pack_Messages(messages.data(), messages.size(), packed.data(), packed.size(), written);
    int64_t refused = 0;
    for (auto _ : state) {
        refused += !qv_Pack_Unpack(packed.data(), written, out.data(), out.size(), unpacked);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["refused"] = double(refused);
    state.counters["same"] = unpacked == messages.size() && std::memcmp(out.data(), messages.data(), unpacked) == 0;
    DDShutdown();
}

BENCHMARK(Bundling);
BENCHMARK(GuaranteedBundling);
BENCHMARK(RawBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(DataBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(AuthenticationCode);
BENCHMARK(AuthenticationCheck);
BENCHMARK(Packing);
BENCHMARK(Unpacking);
BENCHMARK_MAIN();
