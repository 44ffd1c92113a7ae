// Metric records: the id word, combining per behaviour and type, the buffer's layout, the
// uploads it triggers and the RM body they carry, compared byte for byte.
#include "engine/system/BuildInfo.h"
#include "game/online/MetricBuffer.h"
#include "game/online/MetricsManager.h"
#include "game/online/OnlineTestServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::Metrics;

namespace {

// Rising bytes make the byte order visible in the upload: the golden body shows them as
// 00010203-0405-0607-0809-0a0b0c0d0e0f, in plain order with no group reversed.
const uint8_t kClientA[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                              0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
const uint8_t kClientB[16] = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88,
                              0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};

// Builds a record for the tests. The behaviours are 0 duplicate, 1 replace, 2 accumulate, 3
// minimum, 4 maximum and 5 create. Text and float contents are set afterwards by the caller.
MetricRecord rec(uint32_t behaviour, uint32_t type, uint32_t id, uint64_t value, const char* key = "")
{
    MetricRecord r;
    r.idWord = MakeIdWord(behaviour, type, id);
    r.value = value;
    r.key = key;
    return r;
}

// The provider is a plain function, so what it records and what it returns live in globals. SetUp
// clears both; a test that expects an upload sets g_url first.
std::vector<int32_t> g_reasons;
std::string g_url;
std::string provider(int32_t reason)
{
    g_reasons.push_back(reason);
    return g_url;
}

// Packs four lanes with a in the lowest 16 bits: lanes16(5, 2, 3, 8) is 0x0008000300020005. The
// casts come before the shifts because a uint16_t is promoted to int, which is too narrow for a
// shift by 32 or 48.
uint64_t lanes16(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return a | static_cast<uint64_t>(b) << 16 | static_cast<uint64_t>(c) << 32 | static_cast<uint64_t>(d) << 48;
}

class MetricBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Destroy before Create gives each test a new manager with an empty buffer and queue.
        Manager::Destroy();
        Manager::Create();
        manager = Manager::Get();
        manager->urlProvider = provider;
        g_reasons.clear();
        g_url.clear();
        // Opt-out and clock offset are set through free functions and not on the manager, so they
        // are reset both here and in TearDown.
        SetOptOut(false);
        SetClockOffsetForTests(0);
    }
    void TearDown() override
    {
        SetOptOut(false);
        SetClockOffsetForTests(0);
        // The shutdown must be started before the loop, which updates until UpdateAndRelease
        // reports that the manager is gone. The manager member must not be used after that.
        Manager::Get()->StartShutdown();
        while (Manager::UpdateAndRelease(16, false)) {
        }
        WebRequest_Settings() = WebRequestSettings{};
    }
    Manager* manager = nullptr;
};

} // namespace

TEST(MetricRecord, IdWordFields)
{
    // The behaviour takes the top four bits, the type the next four and the id the low 24, so 5, 8
    // and 0xABCDEF read off directly as hex digits.
    const uint32_t word = MakeIdWord(5, 8, 0xABCDEF);
    EXPECT_EQ(word, 0x58ABCDEFu);
    EXPECT_EQ(IdBehaviour(word), 5u);
    EXPECT_EQ(IdType(word), 8u);
    EXPECT_EQ(IdMetric(word), 0xABCDEFu);
    // With every field full the word is 32 ones, although the id passed here is 25 bits wide.
    EXPECT_EQ(MakeIdWord(15, 15, 0x1FFFFFF), 0xFFFFFFFFu);
}

TEST(MetricRecord, CombiningPerBehaviourAndType)
{
    // Floats go in through SetFloat and are read with FloatValue, because value itself holds the
    // record's raw 64 bits.
    auto f = [](uint32_t behaviour, float value) {
        MetricRecord r = rec(behaviour, TYPE_FLOAT, 1, 0);
        r.SetFloat(value);
        return r;
    };
    auto s = [](uint32_t behaviour, const char* text) {
        MetricRecord r = rec(behaviour, TYPE_STRING, 1, 0);
        r.text = text;
        return r;
    };
    // Lanes are folded separately and never carry into each other. In the 32x32 case the low lane
    // gives 0xFFFFFFFF + 2 = 1 while the high one gives 7 + 1 = 8. In the 16x3,8x2 case the top
    // byte gives 0xFF + 2 = 1 and its neighbour 0 + 1 = 1. TYPE_INT is compared as signed, so -4
    // is below 5, but TYPE_PACKED64 as unsigned, so ~0 is the maximum.
    struct Case {
        const char* name;
        MetricRecord buffered, added;
        bool ok;
        uint64_t value;
        const char* text;
    } cases[] = {
        {"replace", rec(1, TYPE_INT, 1, 5), rec(1, TYPE_INT, 1, 9), true, 9, ""},
        {"accumulate int", rec(2, TYPE_INT, 1, 5), rec(2, TYPE_INT, 1, 7), true, 12, ""},
        {"accumulate int wraps", rec(2, TYPE_INT, 1, ~0ull), rec(2, TYPE_INT, 1, 2), true, 1, ""},
        {"min int is signed", rec(3, TYPE_INT, 1, 5), rec(3, TYPE_INT, 1, static_cast<uint64_t>(-4)), true,
         static_cast<uint64_t>(-4), ""},
        {"max packed64 unsigned", rec(4, TYPE_PACKED64, 1, 5), rec(4, TYPE_PACKED64, 1, ~0ull), true, ~0ull, ""},
        {"acc 32x32 wraps the low lane only", rec(2, TYPE_PACKED32x32, 1, (7ull << 32) | 0xFFFFFFFFu),
         rec(2, TYPE_PACKED32x32, 1, (1ull << 32) | 2u), true, (8ull << 32) | 1u, ""},
        {"max 16x4 per lane", rec(4, TYPE_PACKED16x4, 1, lanes16(5, 2, 3, 8)), rec(4, TYPE_PACKED16x4, 1, lanes16(1, 9, 3, 4)),
         true, lanes16(5, 9, 3, 8), ""},
        {"min 8x8 per lane", rec(3, TYPE_PACKED8x8, 1, 0x0102030405060708ull), rec(3, TYPE_PACKED8x8, 1, 0x0801070206030504ull),
         true, 0x0101030205030504ull, ""},
        {"acc 32,16,16 lanes", rec(2, TYPE_PACKED32x16x16, 1, (0xFFFFull << 48) | 1), rec(2, TYPE_PACKED32x16x16, 1, (2ull << 48) | 1),
         true, (1ull << 48) | 2, ""},
        {"acc 16x3,8x2 lanes", rec(2, TYPE_PACKED16x3x8x2, 1, 0xFF00000000000000ull), rec(2, TYPE_PACKED16x3x8x2, 1, 0x0201000000000000ull),
         true, 0x0101000000000000ull, ""},
        {"create keeps the buffered", rec(5, TYPE_INT, 1, 5), rec(5, TYPE_INT, 1, 5), true, 5, ""},
        {"min float onto int", rec(3, TYPE_INT, 1, 5), f(3, 1.0f), false, 5, ""},
        {"duplicate never combines", rec(0, TYPE_INT, 1, 5), rec(0, TYPE_INT, 1, 6), false, 5, ""},
        {"empty record", MetricRecord{}, rec(2, TYPE_INT, 1, 6), false, 0, ""},
        {"type above 8", rec(2, 9, 1, 5), rec(2, 9, 1, 6), false, 5, ""},
        {"accumulate string appends", s(2, "ab"), s(2, "cd"), true, 0, "abcd"},
        {"max string keeps the greater", s(4, "b"), s(4, "a"), true, 0, "b"},
        {"min string keeps the smaller", s(3, "b"), s(3, "a"), true, 0, "a"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CombineMetric writes its result into the first argument. When it answers false, the
        // value and text checks show that the buffered record kept its contents.
        EXPECT_EQ(CombineMetric(c.buffered, c.added), c.ok);
        EXPECT_EQ(c.buffered.value, c.value);
        EXPECT_EQ(c.buffered.text, c.text);
    }
    // 1.5, 2.25 and their sum 3.75 are exact in binary, so the comparison needs no tolerance.
    MetricRecord a = f(2, 1.5f);
    EXPECT_TRUE(CombineMetric(a, f(2, 2.25f)));
    EXPECT_EQ(a.FloatValue(), 3.75f);
}

TEST_F(MetricBufferTest, FrontRegionIsSortedByGroupIdKeyAndCreateValue)
{
    // The adds arrive out of order on purpose, so that each insert has to find its place. Eleven
    // adds leave nine records: the second value 20 of id 7 and the second add of id 9 fold into
    // existing ones.
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 9, 5)));
    EXPECT_TRUE(AddMetric(kClientA, rec(1, TYPE_INT, 3, 1)));
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 4, 1, "k")));
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 4, 1)));
    EXPECT_TRUE(AddMetric(kClientA, rec(5, TYPE_INT, 7, 20)));
    // Create records with different values stay apart even under one id and key. The values sort
    // as signed numbers, so -3 comes before 20.
    EXPECT_TRUE(AddMetric(kClientA, rec(5, TYPE_INT, 7, static_cast<uint64_t>(-3))));
    EXPECT_TRUE(AddMetric(kClientA, rec(5, TYPE_INT, 7, 20)));
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 9, 7)));
    // Duplicates keep one record per add, even with the same id.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(AddMetric(kClientA, rec(0, TYPE_INT, 1, 100 + i)));
    const MetricBuffer& b = manager->buffer;
    EXPECT_EQ(b.count, 9u);
    // Indexed by behaviour: three duplicates, one replace, three accumulate, no minimum or maximum
    // and two create, nine in all.
    EXPECT_EQ(b.groupCounts, (std::array<uint32_t, 6>{3, 1, 3, 0, 0, 2}));
    struct Want {
        uint32_t word;
        const char* key;
        uint64_t value;
        uint32_t count;
    } want[] = {{MakeIdWord(1, 0, 3), "", 1, 1},
                {MakeIdWord(2, 0, 4), "", 1, 1},
                {MakeIdWord(2, 0, 4), "k", 1, 1},
                {MakeIdWord(2, 0, 9), "", 12, 2},
                {MakeIdWord(5, 0, 7), "", static_cast<uint64_t>(-3), 1},
                {MakeIdWord(5, 0, 7), "", 20, 2}};
    // The six front records lie in slots 0 to 5, sorted by behaviour, then id, then key, with the
    // empty key before "k". The value 12 with count 2 is 5 + 7 from the two adds of id 9.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.records[i].idWord, want[i].word);
        EXPECT_EQ(b.records[i].key, want[i].key);
        EXPECT_EQ(b.records[i].value, want[i].value);
        EXPECT_EQ(b.records[i].count, want[i].count);
    }
    // The three duplicates fill slots 255, 254 and 253 in the order they were added. Reading the
    // slots upwards from 253 after the front records gives the upload order.
    EXPECT_EQ(b.records[255].value, 100u); // Duplicates from the end, the first last
    EXPECT_EQ(b.records[253].value, 102u);
    const auto order = b.UploadOrder();
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(order[6]->value, 102u); // newest Duplicate first
    EXPECT_EQ(order[8]->value, 100u);
}

// Adds found by the remembered slot, by the search and by new inserts that move the records
// behind them, through every adder, against a plain model: one ordered list per behaviour,
// searched from the front and folded with CombineMetric.
TEST_F(MetricBufferTest, ThousandsOfMixedAddsLeaveTheBufferTheModelBuilds)
{
    // Entry 0 stays empty, because this test adds no duplicates.
    std::array<std::vector<MetricRecord>, 6> model;
    const auto modelAdd = [&model](const MetricRecord& n) {
        std::vector<MetricRecord>& group = model[IdBehaviour(n.idWord)];
        auto it = group.begin();
        // A negative result of CompareMetric means that n belongs behind *it, so the search walks
        // on until n fits in front of a record or equals one.
        while (it != group.end() && CompareMetric(n, *it) < 0)
            ++it;
        if (it != group.end() && CompareMetric(n, *it) == 0) {
            // An ASSERT macro returns from the function it stands in, which works here because the
            // lambda returns void.
            ASSERT_TRUE(CombineMetric(*it, n));
            // The add count is kept apart from the folding: CombineMetric handles the contents and
            // the model raises the count itself.
            ++it->count;
            return;
        }
        MetricRecord stored = n;
        stored.count = 1;
        group.insert(it, stored);
    };
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failure can be repeated. The result
    // lies in 0 to range - 1 and is taken from the upper bits, since the low bits of such a
    // generator repeat after short cycles.
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const char* const keys[] = {"", "k"};
    // There are six ids: 40, 33, 26, 19, 12 and 5. With two keys and four behaviours the packed 64
    // and 32x32 records can reach 48 each, the byte records 24 without keys, the integers 48 and
    // the create records 36 with three values. That makes 204 at most, below the 256 slots, so no
    // add can cause an upload.
    for (int i = 0; i < 5000; ++i) {
        SCOPED_TRACE(i);
        const uint32_t id = 40 - next(6) * 7; // neighbouring and far ids, new ones land in front
        const char* key = keys[next(2)];
        const uint32_t behaviour = 1 + next(4);
        const uint64_t value = next(1000) | static_cast<uint64_t>(next(4)) << 40;
        MetricRecord n;
        n.value = value;
        n.key = key;
        switch (next(4)) {
        case 0:
            n.idWord = MakeIdWord(behaviour, TYPE_PACKED64, id);
            ASSERT_TRUE(AddMetric64(kClientA, behaviour, id, value, key));
            break;
        case 1:
            // This adder takes the high half first and the low half second, the reverse of their
            // order by bit position.
            n.idWord = MakeIdWord(behaviour, TYPE_PACKED32x32, id);
            ASSERT_TRUE(AddMetric32x32(kClientA, behaviour, id, static_cast<uint32_t>(value >> 32),
                                       static_cast<uint32_t>(value), key));
            break;
        case 2: {
            // The value sets bits only in bytes 0, 1 and 5: a part below 1000 needs two bytes, and
            // the other starts at bit 40. The remaining lanes can therefore be zero without losing
            // anything.
            const uint8_t lanes[6] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0, 0,
                                      static_cast<uint8_t>(value >> 40)};
            n.idWord = MakeIdWord(behaviour, TYPE_PACKED8x8, id);
            // AddMetricBytes is called without a key, so the model's record must not have one
            // either.
            n.key.clear();
            n.value = lanes[0] | static_cast<uint64_t>(lanes[1]) << 8 | static_cast<uint64_t>(lanes[5]) << 40;
            ASSERT_TRUE(AddMetricBytes(kClientA, behaviour, id, lanes));
            break;
        }
        default:
            // About half of these adds become create records. Values from 0 to 2 repeat often, so
            // both folding an equal value and inserting a new one occur.
            n.idWord = MakeIdWord(next(2) ? behaviour : BEHAVIOUR_CREATE, TYPE_INT, id);
            n.value = next(3);
            ASSERT_TRUE(AddMetric(kClientA, n));
        }
        modelAdd(n);
    }
    const MetricBuffer& b = manager->buffer;
    // Runs on across the behaviours, since their groups lie back to back from slot 0.
    std::size_t at = 0;
    for (uint32_t behaviour = 1; behaviour <= 5; ++behaviour) {
        ASSERT_EQ(b.groupCounts[behaviour], model[behaviour].size()) << behaviour;
        for (const MetricRecord& want : model[behaviour]) {
            SCOPED_TRACE(at);
            EXPECT_EQ(b.records[at].idWord, want.idWord);
            EXPECT_EQ(b.records[at].key, want.key);
            EXPECT_EQ(b.records[at].value, want.value);
            EXPECT_EQ(b.records[at].count, want.count);
            ++at;
        }
    }
    EXPECT_EQ(b.count, at);
    EXPECT_TRUE(g_reasons.empty()); // never full, so nothing left
}

TEST_F(MetricBufferTest, RefusedAddsChangeNothing)
{
    EXPECT_TRUE(AddMetric(kClientA, rec(3, TYPE_INT, 2, 5)));
    // The id word has room for behaviours up to 15, but only 0 to 5 are defined, so 6 to 15 must
    // be refused before anything is stored.
    for (uint32_t behaviour = 6; behaviour < 16; ++behaviour)
        EXPECT_FALSE(AddMetric(kClientA, rec(behaviour, TYPE_INT, 2, 1))) << behaviour;
    EXPECT_FALSE(AddMetric64(kClientA, 6, 2, 1, nullptr));
    EXPECT_EQ(manager->buffer.count, 1u);
    EXPECT_EQ(manager->buffer.records[0].value, 5u);
    EXPECT_EQ(manager->buffer.groupCounts, (std::array<uint32_t, 6>{0, 0, 0, 1, 0, 0}));
    // Once the shutdown has started, a record that would otherwise be accepted is refused as well.
    manager->StartShutdown();
    EXPECT_FALSE(AddMetric(kClientA, rec(2, TYPE_INT, 2, 1)));
}

TEST_F(MetricBufferTest, The257thAddUploadsTheFullBufferWithReason1)
{
    g_url = "https://metrics.test/MetricService.svc";
    // The ids 1 to 256 are all different, so each add takes a slot of its own and the last one
    // fills the buffer.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, i + 1, i)));
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 17, 1))); // folds in: no room needed
    EXPECT_TRUE(g_reasons.empty());
    EXPECT_EQ(manager->buffer.count, 256u);
    // Id 999 matches no record and finds no free slot. The 256 records move into one queued upload
    // and the new record starts the emptied buffer, so both counts are 1.
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 999, 1)));
    EXPECT_EQ(g_reasons, (std::vector<int32_t>{FLUSH_BUFFER_FULL}));
    EXPECT_EQ(manager->buffer.count, 1u);
    EXPECT_EQ(manager->QueuedCount(), 1u);
}

TEST_F(MetricBufferTest, OptOutSendsNothingAndTheFullBufferIsDiscarded)
{
    g_url = "https://metrics.test/MetricService.svc";
    SetOptOut(true);
    // Duplicates never fold, so 257 adds of one id need 257 slots. The last add finds the buffer
    // full, the 256 old records are dropped and it remains alone.
    for (uint32_t i = 0; i < 257; ++i)
        ASSERT_TRUE(AddMetric(kClientA, rec(0, TYPE_INT, 1, i)));
    EXPECT_EQ(manager->buffer.count, 1u);
    EXPECT_EQ(manager->QueuedCount(), 0u);
    manager->FlushMetrics(kClientA);
    EXPECT_EQ(manager->QueuedCount(), 0u);
    // The provider is not even asked for a URL while the player has opted out.
    EXPECT_TRUE(g_reasons.empty());
}

TEST_F(MetricBufferTest, ANewClientIdUploadsTheOldRecordsUnderTheOldId)
{
    g_url = "https://metrics.test/MetricService.svc";
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 1, 1)));
    // The same metric under the same client would fold into the first record. The other id makes
    // the first record leave before this one is stored, and afterwards the manager holds the new
    // id.
    EXPECT_TRUE(AddMetric(kClientB, rec(2, TYPE_INT, 1, 1)));
    EXPECT_EQ(g_reasons, (std::vector<int32_t>{FLUSH_NEW_CLIENT_ID}));
    EXPECT_EQ(manager->buffer.count, 1u);
    EXPECT_EQ(std::memcmp(manager->clientId.data(), kClientB, 16), 0);
}

TEST_F(MetricBufferTest, AnUploadThatCannotBeQueuedKeepsItsRecords)
{
    g_url = "https://metrics.test/MetricService.svc";
    // Fills every place in the queue, so that the upload of the flush below finds none. No update
    // runs in between that could free one.
    for (int i = 0; i < MAX_QUEUED; ++i) {
        auto filler = std::make_unique<WebRequest>();
        WebRequest_OpenForText(*filler, "", WebRequest::GET, "https://h/x", false);
        ASSERT_TRUE(manager->QueueRequest(filler, nullptr, nullptr, nullptr, 0));
    }
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 1, 1)));
    manager->FlushMetrics(kClientA);
    // The buffer is emptied only when its upload has been queued, so the record is still there for
    // a later attempt.
    EXPECT_EQ(manager->buffer.count, 1u);
}

TEST_F(MetricBufferTest, TheRmUploadReachesTheServerEqualToTheGoldenBody)
{
    ASSERT_TRUE(OnlineTest::TestServers().started);
    OnlineTest::UseTestSettings();
    g_url = OnlineTest::Url(OnlineTest::TestServers().good, "/record/rm");
    // Fixed header values, each found again in the golden body: language in a:L, platform in a:P,
    // region in a:R, the game id in a:H and the game number in a:G.
    manager->language = 1;
    manager->platform = 0;
    manager->region = 3;
    const uint8_t game[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0, 0x01};
    std::memcpy(manager->gameId.data(), game, 16);
    manager->gameNumber = 20140102090705004ull;
    SetClockOffsetForTests(0);
    EXPECT_TRUE(AddMetric(kClientA, rec(2, TYPE_INT, 9, 5)));
    // The key and the text contain characters that XML reserves, so the body must show them as
    // a&amp;b and &lt;x&gt;.
    MetricRecord text = rec(1, TYPE_STRING, 3, 0, "a&b");
    text.text = "<x>";
    EXPECT_TRUE(AddMetric(kClientA, text));
    MetricRecord fl = rec(4, TYPE_FLOAT, 4, 0);
    fl.SetFloat(2.5f);
    EXPECT_TRUE(AddMetric(kClientA, fl));
    EXPECT_TRUE(AddMetric(kClientA, rec(0, TYPE_PACKED64, 1, 7)));
    EXPECT_TRUE(AddMetric(kClientA, rec(0, TYPE_PACKED64, 1, 8)));
    manager->FlushMetrics(kClientA);
    // The buffer is empty as soon as the upload is queued, before the server has answered.
    EXPECT_EQ(manager->buffer.count, 0u);
    // Runs until no request is queued or active, for 400 rounds at most, so a server that does not
    // answer cannot hang the test.
    for (int i = 0; i < 400 && (manager->QueuedCount() + manager->ActiveCount()) > 0; ++i) {
        manager->Update(16, true);
        WebRequest_Wait(10);
    }
    EXPECT_EQ(manager->LastResult(), RESULT_OK) << manager->LastResultText();
    std::string seen = OnlineTest::Fetch(OnlineTest::TestServers().good, "/last/rm");
    // Ages depend on the clock: every a:T inside a record reads as its digits, compared apart.
    const std::string ns = "http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.Metrics";
    // The server reports the body inside a JSON string, hence the escaped quotes. Members of a
    // record appear in alphabetical order, and those without content are left out: a:E needs a
    // key, and the string and float records have no a:V. a:K is the id word in decimal, so
    // MakeIdWord(2, 0, 9), which is 0x20000009, reads 536870921. The two duplicates come last,
    // with the newer 8 before 7.
    const std::string golden =
        "<s:Envelope xmlns:s=\\\"http://schemas.xmlsoap.org/soap/envelope/\\\"><s:Body><RM xmlns=\\\"M\\\">"
        "<h xmlns:a=\\\"" +
        ns + "\\\"><a:B>" + std::string(qv_GetBuildString()) + "</a:B><a:G>20140102090705004</a:G>"
                                                               "<a:H>10203040-5060-7080-90a0-b0c0d0e0f001</a:H><a:L>1</a:L><a:P>0</a:P><a:R>3</a:R><a:T>       0</a:T>"
                                                               "<a:U>00010203-0405-0607-0809-0a0b0c0d0e0f</a:U></h><r xmlns:a=\\\"" +
        ns + "\\\">"
             "<a:BD><a:B>1</a:B><a:C>1</a:C><a:E>a&amp;b</a:E><a:K>" +
        std::to_string(MakeIdWord(1, 2, 3)) +
        "</a:K><a:S>&lt;x&gt;</a:S><a:T>#</a:T></a:BD>"
        "<a:BD><a:B>2</a:B><a:C>1</a:C><a:K>" +
        std::to_string(MakeIdWord(2, 0, 9)) + "</a:K><a:T>#</a:T><a:V>5</a:V></a:BD>"
                                              "<a:BD><a:B>4</a:B><a:C>1</a:C><a:F>2.5</a:F><a:K>" +
        std::to_string(MakeIdWord(4, 1, 4)) + "</a:K><a:T>#</a:T></a:BD>"
                                              "<a:BD><a:B>0</a:B><a:C>1</a:C><a:K>" +
        std::to_string(MakeIdWord(0, 3, 1)) + "</a:K><a:T>#</a:T><a:V>8</a:V></a:BD>"
                                              "<a:BD><a:B>0</a:B><a:C>1</a:C><a:K>" +
        std::to_string(MakeIdWord(0, 3, 1)) + "</a:K><a:T>#</a:T><a:V>7</a:V></a:BD>"
                                              "</r></RM></s:Body></s:Envelope>";
    // Record ages become "#".
    std::string masked;
    for (std::size_t i = 0; i < seen.size();) {
        // The header's a:T is a zero padded to eight characters and is left as it stands, to be
        // compared exactly. Any other a:T has its digits replaced.
        if (seen.compare(i, 5, "<a:T>") == 0 && seen.compare(i, 13, "<a:T>       0") != 0) {
            masked += "<a:T>#";
            // Continues at the closing tag, which is then copied like any other text.
            i = seen.find("</a:T>", i);
            continue;
        }
        masked += seen[i++];
    }
    // The search includes the quotes around the body, so extra text before or after the envelope
    // would fail.
    EXPECT_NE(masked.find("\"body\": \"" + golden + "\""), std::string::npos) << masked;
    // The quotes belong to the header's value, so in the server's JSON they appear escaped inside
    // the string.
    EXPECT_NE(seen.find("[\"SOAPAction\", \"\\\"M/I/RM\\\"\"]"), std::string::npos);
    EXPECT_NE(seen.find("[\"Content-Type\", \"text/xml; charset=utf-8\"]"), std::string::npos);
}
