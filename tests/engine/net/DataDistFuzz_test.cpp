// Random damage to good datagrams and data-block streams from a member and from a stranger: the
// layer must drop or count what it cannot use, never crash, never read past a datagram (each
// one sits in a block of exactly its size; run this under the sanitizer build) and never hold a
// block above its bound. Runs for BRANNOC_SOAK_SECONDS (default 2); the seed is printed so a
// failure can be replayed with BRANNOC_FUZZ_SEED.
#include "NetTestKit.h"

#include "engine/data/Zip.h"
#include "engine/net/DataDistInternal.h"
#include "engine/net/MessagePacking.h"
#include "engine/system/Hash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

using namespace NetTestKit;

// Feeds the layer random traffic drawn from one seeded generator and checks that its limits hold.
// Message, BlockPiece and BlockStream build well-formed input, Mutate damages it, and the tests
// queue it in Net().incoming for DDService, then move the scripted clock and call DDFlush. The
// first test watches data blocks through OnBlock, which reports back through the file's static
// counters; the second sends messages through the packer and back before the layer sees them.
// Classes must be registered before a message is built, because their ids are written into its
// bytes.
double SoakSeconds()
{
    const char* text = std::getenv("BRANNOC_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return seconds > 0 ? seconds : 2.0;
}

// Text that is not a number gives seed 0, which is as usable as any other. A seed fixes the draws
// but not how many rounds run, since the loops stop by real time; a replay has to run long enough
// to reach the failing round.
uint32_t Seed()
{
    const char* text = std::getenv("BRANNOC_FUZZ_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// Well above the 6000 bytes a generated block can have, so whole streams get through, and well
// below the 4 MiB that Mutate can write into a size field.
constexpr uint32_t kBound = 64 * 1024;
uint32_t s_largest = 0;
uint32_t s_blocks = 0;

// Checks the reported length and the real size of the data separately, as either could pass the
// bound alone. Blocks of length zero are not counted, so s_blocks shows that content really
// arrived.
void OnBlock(uint16_t, std::vector<uint8_t>&& data, uint32_t length, qvDDMember*, uint32_t)
{
    EXPECT_LE(length, kBound);
    EXPECT_LE(data.size(), size_t(kBound));
    s_largest = std::max(s_largest, length);
    if (length) ++s_blocks;
}

// The volatile sum keeps the compiler from removing the reads, so a length reported too large
// makes the sanitizer build fail here.
int Touch(const qvDDMessageInfo& info)
{
    // Read every byte the layer says is there.
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < info.length; ++i) sum = uint8_t(sum + info.message[i]);
    return 0;
}

class Fuzz : public LayerTest {
protected:
    std::mt19937 random;
    uint16_t plain = 0, fixed = 0, g = 0, ordered = 0;
    uint16_t registered = 0; // a class of variable length registered at 8 bytes (0: none)
    // Goes up with each message or block piece built, whether or not the id ends up in the bytes,
    // and wraps at 16 bits.
    uint16_t nextId = 1;

    // Zero gives 0 without a draw, which avoids a division by zero; otherwise the result is 0 to n
    // - 1.
    size_t Below(size_t n) { return n ? size_t(random() % n) : 0; }

    uint16_t Register(uint16_t flags, uint16_t length)
    {
        qvDDClassDesc d;
        d.name = "fuzz";
        d.flags = flags;
        d.length = length;
        d.handler = Touch;
        EXPECT_EQ(DDRegisterMessageClass(d), 0);
        return d.id;
    }

    std::vector<uint8_t> Message()
    {
        const uint16_t id = nextId++;
        // Only the second test sets this class, and then a quarter of messages use it. The length
        // byte says 8; the id and the order word follow outside that count.
        if (registered && !Below(4))
            return {uint8_t(registered), 0x0A, 8, 0, 1, 2, 3, uint8_t(random()), uint8_t(id), uint8_t(id >> 8), uint8_t(id), 0};
        // Byte 1 holds the high bits of the class word: 0x08 guaranteed, 0x0A guaranteed and
        // ordered. In case 3 the last byte sets the direct stream bit, the base bit half the time,
        // and the top six bits of the 14-bit sequence. Case 4 acknowledges ids 666 to 668, where
        // the layer's counter starts. Case 7 names class 0x150, 336, which nobody registered.
        switch (Below(9)) {
        case 0: return {uint8_t(plain), 0, 5, 1, 2};
        case 1: return {uint8_t(fixed), 0, 1, 2, 3, 4};
        case 2: return {uint8_t(g), 0x08, 4, 9, uint8_t(id), uint8_t(id >> 8)};
        case 3: return {uint8_t(ordered), 0x0A, 4, 9, uint8_t(id), uint8_t(id >> 8), uint8_t(random()), uint8_t(0x80 | (Below(2) << 6) | Below(0x40))};
        case 4: return {QV_CLASS_GUARANTEE_REPLY, 0, uint8_t(Below(3) + 0x9A), 2};
        case 5: return {QV_CLASS_OBSERVERS, 0, 1, 2, 3, 4};
        case 6: {
            std::vector<uint8_t> m(300, 0x33);
            qv_PutU16(m.data(), uint16_t(plain | QV_MSG_LONG));
            qv_PutU16(m.data() + 2, 300);
            return m;
        }
        case 7: return {0x50, 0x01, 4, 0};
        default: return BlockPiece(id);
        }
    }

    // One loose piece of a block: kind 0 opens it, kind 1 carries data at an offset of 0 to 4096,
    // kind 2 ends it. The field at byte 4 tells them apart: 0xFFFFFFFF, the offset, or 0xFFFFFFFE.
    // Pieces come without regard to order, and the opening one carries the checksum of no bytes
    // whatever size it announces.
    std::vector<uint8_t> BlockPiece(uint16_t id)
    {
        const int kind = int(Below(3));
        std::vector<uint8_t> m(kind == 0 ? 22 : 1036, 0);
        qv_PutU16(m.data(), uint16_t(QV_CLASS_DATA_BLOCK | (kind ? QV_MSG_LONG : 0)) | QV_MSG_GUARANTEED);
        if (kind == 0) {
            m[2] = 22;
            qv_PutU32(m.data() + 4, 0xFFFFFFFFu);
            qv_PutU16(m.data() + 8, 1);
            qv_PutU32(m.data() + 10, uint32_t(Below(5000)));
            qv_PutU32(m.data() + 14, qv_HashBytes(0, nullptr));
        } else {
            qv_PutU16(m.data() + 2, 1036);
            qv_PutU32(m.data() + 4, kind == 1 ? uint32_t(Below(5) * 1024) : 0xFFFFFFFEu);
            qv_PutU16(m.data() + 8, kind == 1 ? 1 : 0xFFFE);
        }
        m.push_back(uint8_t(id));
        m.push_back(uint8_t(id >> 8));
        return m;
    }

    // A whole block as a member sends it (compressed when that helps, checksum right), each piece
    // in its own datagram; some pieces are damaged on the way.
    std::vector<std::vector<uint8_t>> BlockStream()
    {
        std::vector<uint8_t> plainBytes(1 + Below(6000));
        // Repeating bytes compress well and random ones hardly do, so both the compressed and the
        // plain form get sent.
        const bool repetitive = Below(2);
        for (size_t i = 0; i < plainBytes.size(); ++i) plainBytes[i] = repetitive ? uint8_t(i % 13) : uint8_t(random());
        std::vector<uint8_t> sent = plainBytes;
        bool compressed = false;
        if (qvZipStream* z = qv_Zip_CreateStream(uint32_t(plainBytes.size()), plainBytes.data())) {
            // The compressed form is used only when it is shorter. Its bytes are copied out before
            // the stream is freed.
            if (z->length < plainBytes.size()) {
                sent.assign(z->data, z->data + z->length);
                compressed = true;
            }
            qv_Zip_FreeStream(z);
        }
        std::vector<std::vector<uint8_t>> out;
        // The id goes on after the message, outside its length field, so an opening piece says 22
        // and takes 24 bytes.
        auto piece = [&](std::vector<uint8_t> m) {
            const uint16_t id = nextId++;
            m.push_back(uint8_t(id));
            m.push_back(uint8_t(id >> 8));
            out.push_back(Datagram({m}));
        };
        std::vector<uint8_t> h(22, 0);
        qv_PutU16(h.data(), uint16_t(QV_CLASS_DATA_BLOCK) | QV_MSG_GUARANTEED);
        h[2] = 22;
        h[3] = compressed;
        qv_PutU32(h.data() + 4, 0xFFFFFFFFu);
        qv_PutU16(h.data() + 8, 2);
        // Size and checksum describe the bytes as sent, after compression; the original size goes
        // at byte 18 and stays 0 for a plain block.
        qv_PutU32(h.data() + 10, uint32_t(sent.size()));
        qv_PutU32(h.data() + 14, qv_HashBytes(int(sent.size()), sent.data()));
        qv_PutU32(h.data() + 18, compressed ? uint32_t(plainBytes.size()) : 0);
        piece(h);
        // Each data piece is 1036 bytes long however little it carries. For 2500 bytes the offsets
        // are 0, 1024 and 2048, and the last piece holds 452 bytes followed by zeros, so only the
        // size in the opening piece tells where the data ends.
        for (size_t at = 0; at < sent.size(); at += 1024) {
            std::vector<uint8_t> c(1036, 0);
            qv_PutU16(c.data(), uint16_t(uint16_t(QV_CLASS_DATA_BLOCK) | QV_MSG_LONG | QV_MSG_GUARANTEED));
            qv_PutU16(c.data() + 2, 1036);
            qv_PutU32(c.data() + 4, uint32_t(at));
            qv_PutU16(c.data() + 8, 2);
            std::copy(sent.begin() + long(at), sent.begin() + long(std::min(sent.size(), at + 1024)), c.begin() + 10);
            piece(c);
        }
        std::vector<uint8_t> e(1036, 0);
        qv_PutU16(e.data(), uint16_t(uint16_t(QV_CLASS_DATA_BLOCK) | QV_MSG_LONG | QV_MSG_GUARANTEED));
        qv_PutU16(e.data() + 2, 1036);
        qv_PutU32(e.data() + 4, 0xFFFFFFFEu);
        qv_PutU16(e.data() + 8, 0xFFFE);
        piece(e);
        // Few enough are damaged that whole streams still arrive: with 6000 bytes sent there are
        // eight datagrams, and all eight stay intact about 23 times in 100.
        for (auto& d : out)
            if (!Below(6)) Mutate(d);
        return out;
    }

    // Applies one to four changes in place and may leave the buffer empty, so callers must cope
    // with size zero.
    void Mutate(std::vector<uint8_t>& b)
    {
        // Edge values for length, offset and size fields, among them the block piece sizes 22 and
        // 1036 and the datagram limit 1264.
        static const uint32_t values[] = {0, 1, 2, 3, 0xFF, 0x100, 0x7FFF, 0xFFFF, 0xFFFFFFFFu, 0x80000000u, 1036, 22, 1264, 4u << 20};
        const int rounds = 1 + int(Below(4));
        for (int r = 0; r < rounds; ++r) {
            // An earlier round can cut or erase everything. Without this the single-byte cases
            // would write to b[0] of an empty vector.
            if (b.empty()) {
                b.push_back(uint8_t(random()));
                continue;
            }
            const size_t at = Below(b.size());
            switch (Below(8)) {
            case 0: b[at] ^= uint8_t(1u << Below(8)); break;
            case 1: b[at] = uint8_t(values[Below(std::size(values))]); break;
            case 2: b.resize(at); break;
            case 3: b.insert(b.begin() + long(at), uint8_t(random())); break;
            case 4:
                // Skipped when four bytes do not fit: in a buffer of 10, position 7 would reach
                // 11.
                if (at + 4 <= b.size()) qv_PutU32(b.data() + at, values[Below(std::size(values))]);
                break;
            case 5:
                if (at + 2 <= b.size()) qv_PutU16(b.data() + at, uint16_t(values[Below(std::size(values))]));
                break;
            case 6: b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + Below(16)))); break;
            // Adds up to 1999 copies of one byte, which can push a datagram past the 1264 limit.
            default: b.insert(b.end(), Below(2000), uint8_t(random())); break;
            }
        }
    }

    // A message that would take the datagram past 1264 bytes ends the list. The largest is a block
    // piece of 1038, which fits beside the 12-byte header, so there is at least one message; a
    // second such piece would make 2088 and is left out.
    std::vector<uint8_t> GoodDatagram()
    {
        std::vector<std::vector<uint8_t>> messages;
        size_t total = 12;
        const size_t count = 1 + Below(6);
        for (size_t i = 0; i < count; ++i) {
            std::vector<uint8_t> m = Message();
            if (total + m.size() > 1264) break;
            total += m.size();
            messages.push_back(std::move(m));
        }
        std::vector<uint8_t> d = Datagram(messages, uint16_t(random()));
        return d;
    }
};

TEST_F(Fuzz, DamagedDatagramsAndBlockStreams)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    random.seed(seed);
    plain = Register(0, 0);
    fixed = Register(DDCLASS_FIXED_LENGTH, 6);
    g = Register(DDCLASS_GUARANTEED, 0);
    ordered = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED, 0);
    DDSetDataBlockHandler(OnBlock);
    DDSetDataBlockLimit(kBound);
    JoinWithPeers(2);
    // The run is measured in real time, while the layer's own timers follow the scripted clock
    // that is moved by hand below.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SoakSeconds());
    uint64_t datagrams = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (!Below(4)) {
            const int from = int(Below(2));
            for (auto& d : BlockStream()) Net().incoming.push_back(Incoming{PeerAddress(from), std::move(d)});
        }
        for (int i = 0; i < 64; ++i) {
            std::vector<uint8_t> d = GoodDatagram();
            // One datagram in eight goes through undamaged, so members keep valid state for the
            // damage to act on.
            if (Below(8)) Mutate(d);
            const int from = int(Below(4)); // two members, a stranger, a second stranger
            Net().incoming.push_back(Incoming{PeerAddress(from), std::move(d)});
            ++datagrams;
        }
        ASSERT_EQ(DDService(), 0);
        // Looks at the half-built blocks after each service call. OnBlock sees only finished ones,
        // so a buffer grown too large for a block that never completes would show up only here.
        for (qvDDMember* m = DDGetFirstMember(); m; m = DDGetNextMember(m)) {
            if (m->block) {
                ASSERT_LE(m->block->buffer.size(), size_t(kBound));
            }
        }
        // Steps of 0 to 299 ms let resends and delayed acknowledgements fall due at varying
        // moments.
        clock.ms += int64_t(Below(300));
        ASSERT_EQ(DDFlush(0x7F), 0);
        Net().sent.clear();
        // A member the layer dropped for its own faults comes back, so both keep being tested.
        for (int p = 0; p < 2; ++p) {
            if (DDFindMemberByAddress(PeerAddress(p))) continue;
            // The first byte keeps the two peers apart, and the datagram count makes a returning
            // member's identity differ from the one it had before.
            uint8_t identity[36] = {uint8_t(0x40 + p), uint8_t(datagrams), uint8_t(datagrams >> 8), uint8_t(datagrams >> 16)};
            qvDDMember* m = nullptr;
            // The address is set by hand because the lookup above goes by it. If the member cannot
            // be added, the next round tries again.
            if (DDAddMember(&m, identity, 0, -1) == 0) m->address = PeerAddress(p);
        }
    }
    // Puts back what this test changed, so that OnBlock and the 64 KiB bound do not stay in force
    // for later ones.
    DDSetDataBlockHandler(nullptr);
    DDSetDataBlockLimit(QV_DD_BLOCK_LIMIT);
    const qvDDDropCounts d = DDGetDropCounts();
    std::printf("%llu datagrams; dropped: %u short, %u long, %u marker, %u sizes; %u foreign events, %u stranger guaranteed, %u repeats, %u bad block pieces, %u hold overflows\n",
                static_cast<unsigned long long>(datagrams), d.shortDatagram, d.longDatagram, d.badMarker, d.badSizes, d.foreignEvents,
                d.nonMemberGuaranteed, d.repeats, d.badBlocks, d.holdOverflow);
    // Guards against a run that proves nothing: some damage must have reached the size checks, and
    // some block must have been delivered whole.
    EXPECT_GT(d.badSizes, 0u);
    EXPECT_GT(s_blocks, 0u);
    EXPECT_LE(s_largest, kBound);
}

// The packed form of good datagrams' messages comes back byte for byte; damaged packed forms,
// unpacked into a room of exactly the capacity given (a heap block of that size, so that the
// sanitizer build sees any overrun), are refused or unpack into messages the layer walks exactly,
// and the layer takes those as it takes any datagram.
TEST_F(Fuzz, PackedFormsComeBackAndDamagedOnesStayInsideTheirRoom)
{
    const uint32_t seed = Seed();
    std::printf("BRANNOC_FUZZ_SEED=%u\n", seed);
    random.seed(seed);
    plain = Register(0, 0);
    fixed = Register(DDCLASS_FIXED_LENGTH, 6);
    g = Register(DDCLASS_GUARANTEED, 0);
    ordered = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED, 0);
    registered = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED, 8);
    JoinWithPeers(2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(SoakSeconds());
    uint64_t packedCount = 0, refused = 0, taken = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i) {
            const std::vector<uint8_t> d = GoodDatagram();
            std::vector<uint8_t> packed(QV_DATAGRAM_HARD_LIMIT);
            size_t written = 0;
            // Messages the packer declines are passed over; the check on packedCount at the end
            // makes sure that this is not all of them.
            if (!qv_Pack_Messages(d.data() + QV_DATAGRAM_HEADER, d.size() - QV_DATAGRAM_HEADER, packed.data(), packed.size(), written)) continue;
            packed.resize(written);
            ++packedCount;
            std::vector<uint8_t> back(QV_DATAGRAM_HARD_LIMIT);
            size_t unpacked = 0;
            // The round trip is checked on the intact form, before any damage, and must give back
            // the datagram's messages without its header.
            ASSERT_TRUE(qv_Pack_Unpack(packed.data(), packed.size(), back.data(), back.size(), unpacked));
            ASSERT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + ptrdiff_t(unpacked)),
                      std::vector<uint8_t>(d.begin() + QV_DATAGRAM_HEADER, d.end()));
            if (Below(4)) Mutate(packed);
            // The room may be smaller than the messages need, so even the quarter of forms left
            // undamaged can be refused for lack of space.
            const size_t capacity = 1 + Below(QV_DATAGRAM_HARD_LIMIT);
            std::unique_ptr<uint8_t[]> room(new uint8_t[capacity]);
            // Damage can leave nothing, so at least one byte is allocated and the copy is skipped,
            // while the unpacker is still told the true size of zero.
            std::unique_ptr<uint8_t[]> input(new uint8_t[std::max<size_t>(1, packed.size())]);
            if (!packed.empty()) std::memcpy(input.get(), packed.data(), packed.size());
            if (!qv_Pack_Unpack(input.get(), packed.size(), room.get(), capacity, unpacked)) {
                // The count still held the size from the round trip above, so zero here means that
                // a refusal resets it.
                ASSERT_EQ(unpacked, 0u);
                ++refused;
                continue;
            }
            ASSERT_LE(unpacked, capacity);
            size_t at = 0;
            // Steps from message to message by the size the layer works out. A size of zero would
            // loop forever, so it fails at once, and the last message must end exactly at the
            // unpacked length.
            while (at < unpacked) {
                uint32_t l = 0;
                const qvDDClassDesc* desc = nullptr;
                const int size = DDMessageSize(room.get() + at, unpacked - at, l, desc);
                ASSERT_GT(size, 0) << "an unpacked form the layer cannot walk";
                at += size_t(size);
            }
            ASSERT_EQ(at, unpacked);
            // The unpacked messages get a new header and go in as an ordinary datagram, from one
            // of the two members or from a stranger.
            std::vector<uint8_t> datagram(QV_DATAGRAM_HEADER + unpacked);
            std::memcpy(datagram.data() + QV_DATAGRAM_HEADER, room.get(), unpacked);
            qv_NAL_WriteHeader(datagram.data(), uint16_t(datagram.size() - 2), uint16_t(1 + Below(60000)), 0);
            Net().incoming.push_back(Incoming{PeerAddress(int(Below(3))), std::move(datagram)});
            ++taken;
        }
        ASSERT_EQ(DDService(), 0);
        clock.ms += int64_t(Below(300));
        ASSERT_EQ(DDFlush(0x7F), 0);
        Net().sent.clear();
    }
    std::printf("%llu packed, %llu damaged forms refused, %llu taken by the layer\n", static_cast<unsigned long long>(packedCount),
                static_cast<unsigned long long>(refused), static_cast<unsigned long long>(taken));
    // Both outcomes must have occurred, or the loop tested only one side of the unpacker.
    EXPECT_GT(packedCount, 0u);
    EXPECT_GT(refused, 0u);
}

} // namespace
