// The packed form of a datagram's messages: every message the layer writes comes back byte for
// byte, the usual ones take a kind byte and a delta where they took a word and full trailers
// (a game message its data without the zero bytes), and a packed form that says anything it
// does not hold is refused whole.
#include "NetTestKit.h"

#include "engine/net/DataDistInternal.h"
#include "engine/net/MessagePacking.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace NetTestKit;

using Bytes = std::vector<uint8_t>;

// The classes registered here differ in flags and length so that each path of the packer has one
// to drive it. The helpers build the unpacked form by hand, so a test compares the packer with
// bytes written out independently of it, and Unpack turns a packed form back for the comparison.
class Packing : public LayerTest {
public:
    uint16_t var = 0, fixed = 0, relay = 0, guaranteed = 0, ordered = 0, big = 0, game = 0, game2 = 0, late = 0;

    void SetUp() override
    {
        // The base SetUp shuts the layer down and initialises it again, so the classes are
        // registered only after it has run.
        LayerTest::SetUp();
        var = Register(0, 0);
        fixed = Register(DDCLASS_FIXED_LENGTH, 6);
        relay = Register(DDCLASS_RELAYABLE | DDCLASS_GUARANTEED, 0);
        guaranteed = Register(DDCLASS_GUARANTEED, 0);
        ordered = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED, 0);
        big = Register(DDCLASS_FIXED_LENGTH, 250);
        // A game message's class: guaranteed, ordered, of variable length, registered at 7 bytes.
        game = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED, 7);
        // One whose 12 data bytes take a mask of two bytes.
        game2 = Register(DDCLASS_GUARANTEED | DDCLASS_ORDERED, 16);
        // A class past the kind byte's range of ids.
        while (DDGetClassCount() < QV_PACK_REGISTERED_LENGTH + 2) Register(0, 0);
        // The loop leaves at least QV_PACK_REGISTERED_LENGTH + 2 classes, so the last id is
        // QV_PACK_REGISTERED_LENGTH + 1 or higher. Such an id cannot be written as a plain kind
        // byte.
        late = uint16_t(DDGetClassCount() - 1);
    }

    // The id is read back from the descriptor, which the registration fills in. The check is an
    // EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
    static uint16_t Register(uint16_t flags, uint16_t length)
    {
        qvDDClassDesc d;
        d.name = "";
        d.flags = flags;
        d.length = length;
        EXPECT_EQ(DDRegisterMessageClass(d), 0);
        return d.id;
    }

    // A message in the layer's form: word, length field (none for a fixed class), data bytes
    // 0xD0 + index, then the trailers the word calls for.
    static Bytes Message(uint16_t word, uint32_t length, bool fixedClass, int id = -1, int order = -1)
    {
        // The length counts the word, the length field and the data but not the trailers, which
        // are appended afterwards. It must be at least the size of the head: 2 for a fixed class,
        // 3 for a short head, 4 for a long one.
        Bytes m(length, 0);
        qv_PutU16(m.data(), word);
        size_t head = 2;
        if (!fixedClass) {
            head = (word & QV_MSG_LONG) ? 4 : 3;
            if (word & QV_MSG_LONG) qv_PutU16(m.data() + 2, length);
            else m[2] = uint8_t(length);
        }
        // Data starts right after the head, so a variable message of 5 bytes holds 0xD3 and 0xD4,
        // while a fixed one starts at 0xD2. The value is cut to a byte: index 48 gives 0x00, so
        // the long messages contain zero bytes as well.
        for (size_t i = head; i < length; ++i) m[i] = uint8_t(0xD0 + i);
        // Trailers go low byte first, the id before the order word: 0x1234 becomes 34 12. A
        // negative argument means the message has no such trailer, which is why 0 can still be
        // given as a real value.
        if (id >= 0) m.insert(m.end(), {uint8_t(id), uint8_t(id >> 8)});
        if (order >= 0) m.insert(m.end(), {uint8_t(order), uint8_t(order >> 8)});
        return m;
    }
    // The same with the byte after the length field zero, as the game leaves it.
    static Bytes GameMessage(uint16_t word, uint32_t length, int id, int order)
    {
        Bytes m = Message(word, length, false, id, order);
        // Index 3 is the first byte after a one-byte length, so this form needs a length of at
        // least 4 and a word without the long bit. What the packer treats as game data then starts
        // at index 4: 3 bytes for a length of 7, 12 for a length of 16.
        m[3] = 0;
        return m;
    }
    // A game message of game2's registered length with the data given (12 bytes).
    static Bytes SparseGameMessage(uint16_t word, int id, int order, const Bytes& data)
    {
        Bytes m = GameMessage(word, 16, id, order);
        // The copy covers indexes 4 to 15. More than 12 bytes would run over the id and order
        // trailers behind the data.
        std::copy(data.begin(), data.end(), m.begin() + 4);
        return m;
    }
    static Bytes Join(const std::vector<Bytes>& parts)
    {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
    static bool Unpack(const Bytes& packed, Bytes& out, size_t capacity = QV_DATAGRAM_HARD_LIMIT)
    {
        // The buffer is given its full capacity first and cut to the written count afterwards, on
        // failure too. A refusal that reports 0 bytes therefore leaves the output empty, which the
        // refusal test relies on.
        out.assign(capacity, 0);
        size_t written = 0;
        const bool ok = qv_Pack_Unpack(packed.data(), packed.size(), out.data(), capacity, written);
        out.resize(written);
        return ok;
    }
};

TEST_F(Packing, EveryMessageComesBackAsItWasAndTheUsualOnesShrink)
{
    const uint16_t G = QV_MSG_GUARANTEED, O = QV_MSG_ORDERED, L = QV_MSG_LONG;
    // Expected bytes read as the kind (the class id), the length unless the class is fixed, the
    // data, then the trailers. A word that the class alone does not imply goes behind
    // QV_PACK_ESCAPE in full, low byte first: the relayable message to a member needs no escape,
    // the one to the session does.
    struct Case {
        const char* what;
        Bytes messages;
        Bytes packed; // empty: only the round trip and the size bound are checked
    };
    // The first id or order word is written whole and later ones as signed steps folded into small
    // numbers: 0x1234 to 0x1235 is +1, written 02, and on to 0x1233 is -2, written 03. The run
    // acknowledgement's 0x8001 is no base for a step, so the order after it goes from 7 to 8 and
    // is again 02. In a game message's mask, bit 0 of the first byte stands for the first data
    // byte: values at data indexes 2 and 9 give 04 02, followed by just those two bytes.
    const Case cases[] = {
        {"a short variable message", Message(var, 5, false), {uint8_t(var), 5, 0xD3, 0xD4}},
        {"a fixed message takes no length", Message(fixed, 6, true), {uint8_t(fixed), 0xD2, 0xD3, 0xD4, 0xD5}},
        {"a long variable message", Message(var | L, 300, false), {}},
        {"a variable message of exactly 255 bytes", Message(var, 255, false), {}},
        {"the shortest variable message", Message(var, 3, false), {uint8_t(var), 3}},
        {"guaranteed ids after the first as steps",
         Join({Message(guaranteed | G, 4, false, 0x1234), Message(guaranteed | G, 4, false, 0x1235), Message(guaranteed | G, 4, false, 0x1233)}),
         {uint8_t(guaranteed), 4, 0xD3, 0x34, 0x12, uint8_t(guaranteed), 4, 0xD3, 0x02, uint8_t(guaranteed), 4, 0xD3, 0x03}},
        {"ordered messages: the order word's steps too",
         Join({Message(ordered | G | O, 3, false, 700, 5), Message(ordered | G | O, 3, false, 701, 6)}),
         {uint8_t(ordered), 3, 0xBC, 0x02, 0x05, 0x00, uint8_t(ordered), 3, 0x02, 0x02}},
        {"ids that wrap", Join({Message(guaranteed | G, 3, false, 0xFFFF), Message(guaranteed | G, 3, false, 0x0001)}), {}},
        {"a relayable message to a member", Message(relay | G | QV_MSG_MODE_SELF, 4, false, 9), {uint8_t(relay), 4, 0xD3, 9, 0}},
        {"a relayable message to the session goes with its word",
         Message(relay | G | QV_MSG_MODE_SESSION, 4, false, 9),
         {QV_PACK_ESCAPE, uint8_t(relay), uint8_t((relay | G | QV_MSG_MODE_SESSION) >> 8), 4, 0xD3, 9, 0}},
        {"a run acknowledgement keeps its mask whole",
         Join({Message(ordered | G | O, 3, false, 40, 7), Message(QV_CLASS_GUARANTEE_REPLY | O, 4, true, -1, 0x8001),
               Message(ordered | G | O, 3, false, 41, 8)}),
         {uint8_t(ordered), 3, 40, 0, 7, 0, QV_PACK_RUN_REPLY, 0xD2, 0xD3, 0x01, 0x80, uint8_t(ordered), 3, 0x02, 0x02}},
        {"a plain acknowledgement", Message(QV_CLASS_GUARANTEE_REPLY, 4, true), {QV_CLASS_GUARANTEE_REPLY, 0xD2, 0xD3}},
        {"a message of another word than its class's", Message(guaranteed, 4, false), {}},
        {"a long head on a short message", Message(var | L, 10, false), {}},
        {"a class past the kind byte's ids", Message(late, 4, false), {}},
        {"a game message of its registered length: the kind, the mask of its data and the data",
         Join({GameMessage(game | G | O, 7, 80, 3), GameMessage(game | G | O, 7, 81, 4)}),
         {uint8_t(QV_PACK_REGISTERED_LENGTH + game), 0x07, 0xD4, 0xD5, 0xD6, 80, 0, 3, 0, uint8_t(QV_PACK_REGISTERED_LENGTH + game), 0x07,
          0xD4, 0xD5, 0xD6, 0x02, 0x02}},
        {"a game message's zero bytes stay home", SparseGameMessage(game2 | G | O, 80, 3, {0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0x01, 0, 0}), {uint8_t(QV_PACK_REGISTERED_LENGTH + game2), 0x04, 0x02, 0x05, 0x01, 80, 0, 3, 0}},
        {"a game message of zeros takes its mask alone", SparseGameMessage(game2 | G | O, 80, 3, Bytes(12, 0)), {uint8_t(QV_PACK_REGISTERED_LENGTH + game2), 0x00, 0x00, 80, 0, 3, 0}},
        {"a game message without a zero byte", SparseGameMessage(game2 | G | O, 80, 3, Bytes(12, 0xEE)), {}},
        {"a game message of another length", Message(game | G | O, 6, false, 80, 3), {uint8_t(game), 6, 0xD3, 0xD4, 0xD5, 80, 0, 3, 0}},
        {"a game message whose byte after the length is not zero", Message(game | G | O, 7, false, 80, 3), {}},
        {"a message with a mode that carries a trailer byte", Join({Message(var | 0x1000, 4, false), Bytes{0x77}}), {}},
        {"no messages", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packed(QV_DATAGRAM_HARD_LIMIT);
        size_t written = 0;
        // This is an ASSERT because the later steps use the packed bytes; after a failure there
        // would be nothing meaningful to unpack.
        ASSERT_TRUE(qv_Pack_Messages(c.messages.data(), c.messages.size(), packed.data(), packed.size(), written));
        packed.resize(written);
        if (!c.packed.empty()) {
            EXPECT_EQ(packed, c.packed);
        }
        Bytes back;
        ASSERT_TRUE(Unpack(packed, back));
        // The comparison takes in words, length fields and trailers, so it also proves that
        // omitted zero bytes were put back and that steps were added to the right base, including
        // across the wrap from 0xFFFF to 0x0001.
        EXPECT_EQ(back, c.messages);
    }
    // The counts say what the game messages' data took: 12 bytes in a 2-byte mask and 2 bytes.
    qv_Pack_ResetCounts();
    // The counts are reset first because the table above has already packed game messages. The
    // variable message beside the game message must not be counted: sparseMessages stays at 1 and
    // the data bytes at 12.
    const Bytes two = Join({SparseGameMessage(game2 | G | O, 80, 3, {0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0x01, 0, 0}), Message(var, 5, false)});
    Bytes room(64);
    size_t packedSize = 0;
    ASSERT_TRUE(qv_Pack_Messages(two.data(), two.size(), room.data(), room.size(), packedSize));
    const qvPackCounts counts = qv_Pack_Counts();
    EXPECT_EQ(counts.sparseMessages, 1u);
    EXPECT_EQ(counts.sparseDataBytes, 12u);
    EXPECT_EQ(counts.sparsePackedBytes, 4u);
    // Messages the layer cannot size are not packed, nor are messages past the room given.
    const Bytes cut = Message(var, 10, false);
    Bytes out(64);
    // Starting from 1 makes the check for 0 below meaningful: the packer itself has to clear the
    // count when it fails.
    size_t written = 1;
    // The message claims 10 bytes and only 9 are passed, so its length runs past the input.
    EXPECT_FALSE(qv_Pack_Messages(cut.data(), cut.size() - 1, out.data(), out.size(), written));
    EXPECT_EQ(written, 0u);
    // Packed, this message takes 9 bytes: the kind, the length and 7 data bytes. That cannot fit
    // in 5.
    EXPECT_FALSE(qv_Pack_Messages(cut.data(), cut.size(), out.data(), 5, written));
}

// Each row breaks one rule of the packed form, and the unpacker must return false with nothing
// written, even when a good message comes before the bad one.
TEST_F(Packing, AFormThatSaysMoreThanItHoldsIsRefusedWhole)
{
    const uint8_t v = uint8_t(var), g = uint8_t(guaranteed), f = uint8_t(fixed), guaranteedRegistered = uint8_t(game);
    // 30 messages of a fixed class of 250 bytes: 7,500 bytes unpacked from 7,470.
    Bytes manyBig;
    // A packed message here is 249 bytes, one kind byte and 248 data bytes, because a fixed class
    // carries no length. Unpacking adds one byte to each, as the word takes two.
    for (int i = 0; i < 30; ++i) {
        manyBig.push_back(uint8_t(big));
        manyBig.insert(manyBig.end(), 248, 0);
    }
    struct Case {
        const char* what;
        Bytes packed;
        size_t capacity;
    };
    // Lengths are varints of 7 bits a byte, low bits first. 80 80 04 is 65536, one past 16 bits;
    // 83 80 80 00 would be just 3 but takes four bytes; 80 02 is 256, which a one-byte length
    // field cannot hold. The class game has 3 data bytes, so mask 0F marks a fourth that does not
    // exist. A marked byte that is zero is refused as well, since a zero is expressed by leaving
    // its bit clear.
    const Case cases[] = {
        {"a registered length of a fixed class", {uint8_t(QV_PACK_REGISTERED_LENGTH + f), 0xD2, 0xD3, 0xD4, 0xD5}, QV_DATAGRAM_HARD_LIMIT},
        {"a registered length of a class registered without one", {uint8_t(QV_PACK_REGISTERED_LENGTH + v)}, QV_DATAGRAM_HARD_LIMIT},
        {"a registered length after a good message", {v, 3, uint8_t(QV_PACK_REGISTERED_LENGTH + f)}, QV_DATAGRAM_HARD_LIMIT},
        {"a registered length whose data is cut short", {uint8_t(QV_PACK_REGISTERED_LENGTH + guaranteedRegistered), 0x07, 0xD4}, QV_DATAGRAM_HARD_LIMIT},
        {"a registered length whose mask is missing", {uint8_t(QV_PACK_REGISTERED_LENGTH + guaranteedRegistered)}, QV_DATAGRAM_HARD_LIMIT},
        {"a mask that marks a byte past the data", {uint8_t(QV_PACK_REGISTERED_LENGTH + guaranteedRegistered), 0x0F, 1, 2, 3, 4, 80, 0, 3, 0}, QV_DATAGRAM_HARD_LIMIT},
        {"a mask that marks a zero byte", {uint8_t(QV_PACK_REGISTERED_LENGTH + guaranteedRegistered), 0x01, 0x00, 80, 0, 3, 0}, QV_DATAGRAM_HARD_LIMIT},
        {"a two-byte mask cut short", {uint8_t(QV_PACK_REGISTERED_LENGTH + game2), 0x00}, QV_DATAGRAM_HARD_LIMIT},
        {"a word cut short", {QV_PACK_ESCAPE, v}, QV_DATAGRAM_HARD_LIMIT},
        {"no length", {v}, QV_DATAGRAM_HARD_LIMIT},
        {"a length shorter than the head", {v, 2}, QV_DATAGRAM_HARD_LIMIT},
        {"a length of 0", {v, 0}, QV_DATAGRAM_HARD_LIMIT},
        {"a varint of four bytes", {v, 0x83, 0x80, 0x80, 0x00}, QV_DATAGRAM_HARD_LIMIT},
        {"a varint past 16 bits", {v, 0x80, 0x80, 0x04}, QV_DATAGRAM_HARD_LIMIT},
        {"a varint cut short", {v, 0x80}, QV_DATAGRAM_HARD_LIMIT},
        {"data past the end", {v, 6, 0xD3, 0xD4}, QV_DATAGRAM_HARD_LIMIT},
        {"a long length under a word without the long bit", {QV_PACK_ESCAPE, v, 0x00, 0x80, 0x02}, QV_DATAGRAM_HARD_LIMIT},
        {"a long head shorter than itself", {QV_PACK_ESCAPE, v, uint8_t(QV_MSG_LONG >> 8), 3}, QV_DATAGRAM_HARD_LIMIT},
        {"a guaranteed id cut short", {g, 3, 0x34}, QV_DATAGRAM_HARD_LIMIT},
        {"a guaranteed step cut short", {g, 3, 0x34, 0x12, g, 3}, QV_DATAGRAM_HARD_LIMIT},
        {"a fixed message's data cut short", {f, 0xD2, 0xD3}, QV_DATAGRAM_HARD_LIMIT},
        {"a mode's trailer byte missing", {QV_PACK_ESCAPE, v, 0x10, 3}, QV_DATAGRAM_HARD_LIMIT},
        {"more than the room it unpacks into", manyBig, 6000},
        {"more than a small room", {v, 40}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_FALSE(Unpack(c.packed, out, c.capacity));
        // An empty output shows that messages unpacked before the fault are not reported to the
        // caller either.
        EXPECT_TRUE(out.empty());
    }
    // The big one fits the whole room.
    Bytes out;
    // The same bytes are accepted with room for exactly 7,500, so the refusal at 6,000 came from
    // the room and not from the form. There, 24 messages would have filled the room and the 25th
    // had no place.
    EXPECT_TRUE(Unpack(manyBig, out, 30 * 250));
    EXPECT_EQ(out.size(), 30u * 250u);
}

} // namespace
