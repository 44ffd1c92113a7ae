// Data blocks between this machine and a peer the test plays: pieces as they leave, chunks in
// flight, and the receiver's checks of what a peer claims.
#include "NetTestKit.h"

#include "engine/data/Zip.h"
#include "engine/system/Hash.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace NetTestKit;

// What the handler last received, and how often it ran. A rejected block also arrives, with length
// 0, so count is what tells a new failure from no delivery at all.
struct Block {
    uint16_t id = 0;
    std::vector<uint8_t> data;
    uint32_t length = 0;
    int count = 0;
};
Block& Got()
{
    // OnBlock is a free function without a context argument, so its results pass through this one
    // static. It outlives each test, and SetUp clears it.
    static Block b;
    return b;
}

void OnBlock(uint16_t id, std::vector<uint8_t>&& data, uint32_t length, qvDDMember*, uint32_t)
{
    Got().id = id;
    Got().data = std::move(data);
    Got().length = length;
    ++Got().count;
}

// One data-block message. offset is -1 for the header, -2 for the end and otherwise the chunk's
// byte position in the block. guaranteedId is read from behind the message and is the id to
// acknowledge; message leaves it out.
struct Piece {
    int32_t offset;
    uint16_t id, guaranteedId;
    std::vector<uint8_t> message;
};

// The data-block messages of the datagrams sent since the last call.
std::vector<Piece> TakePieces()
{
    std::vector<Piece> pieces;
    for (const Sent& s : Net().sent) {
        // The messages start at byte 12 of the datagram and follow one another without gaps.
        size_t at = 12;
        while (at < s.bytes.size()) {
            const uint8_t* m = s.bytes.data() + at;
            const uint16_t word = qv_GetU16(m);
            // A long message has a 16-bit length at byte 2, a short one a single byte there.
            const uint32_t length = (word & QV_MSG_LONG) ? qv_GetU16(m + 2) : m[2];
            if ((word & QV_MSG_CLASS_MASK) == QV_CLASS_DATA_BLOCK)
                pieces.push_back({int32_t(qv_GetU32(m + 4)), qv_GetU16(m + 8), qv_GetU16(m + length), std::vector<uint8_t>(m, m + length)});
            // The length does not count the two id bytes behind a guaranteed message. A 22-byte
            // header therefore takes 24 bytes, and missing those two would misread every message
            // after it.
            at += length + ((word & QV_MSG_GUARANTEED) ? 2 : 0);
        }
    }
    Net().sent.clear();
    return pieces;
}

std::vector<uint8_t> Ack(uint16_t id) { return {QV_CLASS_GUARANTEE_REPLY, 0, uint8_t(id), uint8_t(id >> 8)}; }

// Joins one peer, peers[0], with OnBlock installed before the join. TearDown removes the handler
// before the base class cleans up, so nothing is delivered to the test during that.
class Blocks : public LayerTest {
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        Got() = Block{};
        DDSetDataBlockHandler(OnBlock);
        JoinWithPeers(1);
    }
    void TearDown() override
    {
        DDSetDataBlockHandler(nullptr);
        LayerTest::TearDown();
    }

    // A block as a peer sends it: header, chunks and end, each guaranteed with its own id.
    std::vector<std::vector<uint8_t>> PeerBlock(uint16_t blockId, const std::vector<uint8_t>& bytes, bool compressed, uint32_t plain, uint32_t checksum)
    {
        std::vector<std::vector<uint8_t>> out;
        // Appends the next id, low byte first, behind the message. The message's own length field
        // stays as it was.
        auto piece = [&](std::vector<uint8_t> m) {
            const uint16_t id = uint16_t(nextId++);
            m.push_back(uint8_t(id));
            m.push_back(uint8_t(id >> 8));
            out.push_back(std::move(m));
        };
        // Header layout: length at 2, compressed flag at 3, offset -1 at 4, block id at 8, length
        // as sent at 10, checksum at 14, unpacked length at 18. The checksum covers the bytes as
        // sent, so for a compressed block it is taken before unpacking.
        std::vector<uint8_t> h(22, 0);
        qv_PutU16(h.data(), uint16_t(QV_CLASS_DATA_BLOCK) | QV_MSG_GUARANTEED);
        h[2] = 22;
        h[3] = compressed;
        qv_PutU32(h.data() + 4, 0xFFFFFFFFu);
        qv_PutU16(h.data() + 8, blockId);
        qv_PutU32(h.data() + 10, uint32_t(bytes.size()));
        qv_PutU32(h.data() + 14, checksum);
        qv_PutU32(h.data() + 18, plain);
        piece(h);
        for (size_t at = 0; at < bytes.size(); at += 1024) {
            // Every chunk is 1036 bytes, too long for the one-byte length: 10 of header, 1024 of
            // data and 2 left zero. 2500 bytes make chunks of 1024, 1024 and 452, the last padded
            // with zeros, so only the header tells where the data ends.
            std::vector<uint8_t> c(1036, 0);
            qv_PutU16(c.data(), uint16_t(QV_CLASS_DATA_BLOCK) | QV_MSG_GUARANTEED | QV_MSG_LONG);
            qv_PutU16(c.data() + 2, 1036);
            qv_PutU32(c.data() + 4, uint32_t(at));
            qv_PutU16(c.data() + 8, blockId);
            std::copy(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1024)), c.begin() + 10);
            piece(c);
        }
        std::vector<uint8_t> e(1036, 0);
        qv_PutU16(e.data(), uint16_t(QV_CLASS_DATA_BLOCK) | QV_MSG_GUARANTEED | QV_MSG_LONG);
        qv_PutU16(e.data() + 2, 1036);
        qv_PutU32(e.data() + 4, 0xFFFFFFFEu);
        // The end carries this fixed id and not the block's own.
        qv_PutU16(e.data() + 8, 0xFFFE);
        piece(e);
        return out;
    }

    void Deliver(const std::vector<std::vector<uint8_t>>& pieces)
    {
        // Each piece travels in its own datagram, and a single service call then takes them all. A
        // failing ASSERT here leaves only this helper, not the calling test.
        for (const auto& p : pieces) Inject(0, Datagram({p}));
        ASSERT_EQ(DDService(), 0);
    }

    // Runs on through the whole test, so that later blocks do not repeat the guaranteed ids of
    // earlier ones.
    int nextId = 100;
};

TEST_F(Blocks, CompressibleBlockTravelsAsHeaderOneChunkAndEnd)
{
    std::vector<uint8_t> data(3000);
    // A 13-character text repeated over 3000 bytes packs into less than one chunk.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t("brannoc duel "[i % 13]);
    ASSERT_EQ(DDSendDataBlock(peers[0], 7, data.data(), uint32_t(data.size())), 0);
    EXPECT_TRUE(DDDataBlockInFlight());
    // One block at a time: a second send is refused until the first one's end is acknowledged.
    EXPECT_EQ(DDSendDataBlock(peers[0], 8, data.data(), 10), QV_NAL_ERR_GENERIC);
    ASSERT_EQ(DDFlush(0x7F), 0);
    std::vector<Piece> pieces = TakePieces();
    // The header leaves alone. The chunk waits for the header's acknowledgement, and the end for
    // the chunk's.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].offset, -1);
    EXPECT_EQ(pieces[0].message[3], 1); // compressed
    const uint32_t sentLength = qv_GetU32(pieces[0].message.data() + 10);
    EXPECT_LT(sentLength, 1024u);
    EXPECT_EQ(qv_GetU32(pieces[0].message.data() + 18), 3000u);

    std::vector<std::vector<uint8_t>> all{pieces[0].message};
    Inject(0, Datagram({Ack(pieces[0].guaranteedId)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    pieces = TakePieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].offset, 0);
    all.push_back(pieces[0].message);
    Inject(0, Datagram({Ack(pieces[0].guaranteedId)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    pieces = TakePieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].offset, -2);
    EXPECT_EQ(pieces[0].id, 0xFFFE);
    all.push_back(pieces[0].message);
    Inject(0, Datagram({Ack(pieces[0].guaranteedId)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_FALSE(DDDataBlockInFlight());

    // The same three pieces coming back from the peer give the 3000 bytes.
    for (auto& m : all) {
        // TakePieces cut off the ids, so each message gets the guaranteed flag and a fresh id. The
        // increment sits in the second push, so both bytes come from the same value.
        qv_PutU16(m.data(), uint16_t(qv_GetU16(m.data()) | QV_MSG_GUARANTEED));
        m.push_back(uint8_t(nextId));
        m.push_back(uint8_t(nextId++ >> 8));
    }
    Deliver(all);
    ASSERT_EQ(Got().count, 1);
    EXPECT_EQ(Got().id, 7);
    EXPECT_EQ(Got().length, 3000u);
    EXPECT_EQ(Got().data, data);
}

TEST_F(Blocks, SixteenChunksInFlightThenOnePerAcknowledgement)
{
    // The fixed seed gives the same bytes on every run. 40 chunks are well above the 16 allowed in
    // flight.
    std::mt19937 random(5);
    std::vector<uint8_t> data(40 * 1024);
    for (uint8_t& b : data) b = uint8_t(random());
    ASSERT_EQ(DDSendDataBlock(peers[0], 1, data.data(), uint32_t(data.size())), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    std::vector<Piece> pieces = TakePieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].message[3], 0); // random bytes do not compress
    Inject(0, Datagram({Ack(pieces[0].guaranteedId)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    pieces = TakePieces();
    ASSERT_EQ(pieces.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pieces[size_t(i)].offset, i * 1024);
    // Acknowledges the fourth chunk while the three before it are still open. One new chunk leaves
    // even so: the limit counts unacknowledged chunks and does not wait for the oldest.
    Inject(0, Datagram({Ack(pieces[3].guaranteedId)}));
    ASSERT_EQ(DDService(), 0);
    ASSERT_EQ(DDFlush(0x7F), 0);
    std::vector<Piece> more = TakePieces();
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].offset, 16 * 1024);
}

TEST_F(Blocks, ReceiverChecksWhatThePeerClaims)
{
    std::vector<uint8_t> data(2500, 0x5A);
    // Checksum wrong: delivered with length 0.
    Deliver(PeerBlock(3, data, false, 0, qv_HashBytes(int(data.size()), data.data()) ^ 1));
    ASSERT_EQ(Got().count, 1);
    EXPECT_EQ(Got().length, 0u);
    // Good.
    Deliver(PeerBlock(4, data, false, 0, qv_HashBytes(int(data.size()), data.data())));
    ASSERT_EQ(Got().count, 2);
    EXPECT_EQ(Got().length, 2500u);
    EXPECT_EQ(Got().data, data);
    // Compressed, checksum right, but the stream is no zlib stream: length 0, no crash.
    Deliver(PeerBlock(5, data, true, 9000, qv_HashBytes(int(data.size()), data.data())));
    EXPECT_EQ(Got().count, 3);
    EXPECT_EQ(Got().length, 0u);

    const uint32_t badBefore = DDGetDropCounts().badBlocks;
    // A header above the bound is refused and its chunks and end are ignored.
    DDSetDataBlockLimit(1000);
    // 2500 bytes against a limit of 1000. Unlike a failed checksum, a refused header brings no
    // delivery, so count stays at 3.
    Deliver(PeerBlock(6, data, false, 0, 0));
    EXPECT_EQ(Got().count, 3);
    DDSetDataBlockLimit(QV_DD_BLOCK_LIMIT);
    // A chunk of another block id, and one at an offset past the end.
    auto pieces = PeerBlock(7, data, false, 0, qv_HashBytes(int(data.size()), data.data()));
    // pieces[0] is the header, 1 to 3 are the chunks and 4 is the end. With two chunks spoiled
    // only the one at 2048 is stored, yet the end still triggers a delivery.
    qv_PutU16(pieces[1].data() + 8, 99);
    qv_PutU32(pieces[2].data() + 4, 5000);
    Deliver(pieces);
    EXPECT_EQ(Got().count, 4);
    EXPECT_EQ(Got().length, 0u); // the good chunk alone does not make the checksum
    // At least three: the refused header and the two spoiled chunks. The bound is open because the
    // refused block's own chunks may count too.
    EXPECT_GE(DDGetDropCounts().badBlocks, badBefore + 3);
    // A member that leaves takes its half-received block with it.
    auto header = PeerBlock(8, data, false, 0, 0);
    // With the header alone the block stays half received, held by the member's block pointer.
    Deliver({header[0]});
    EXPECT_NE(peers[0]->block, nullptr);
    ASSERT_EQ(DDRemoveMember(peers[0]->address, false), 0);
    EXPECT_EQ(peers[0]->block, nullptr);
}

} // namespace
