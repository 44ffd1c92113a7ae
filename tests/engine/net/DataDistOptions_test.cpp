// Options with their clamps, the loss draw, bandwidth smoothing, the packet trace, dumps and the
// debug aids' file names and switches.
#include "NetTestKit.h"

#include "engine/system/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace NetTestKit;

// Holds the options that reached the provider, in order. It is static because the recording lambda
// captures nothing and needs somewhere to write.
std::vector<qvNALOption>& Passed()
{
    static std::vector<qvNALOption> p;
    return p;
}

class Options : public LayerTest {
protected:
    std::string folder;

    void SetUp() override
    {
        // The comma expression records the option and then yields 0, the success result. The hook
        // is in place before the base SetUp runs.
        FakeProvider().SetOption = [](const qvNALOption& o) { return Passed().push_back(o), 0; };
        Passed().clear();
        LayerTest::SetUp();
        // The process id keeps test processes running at the same time from sharing, and deleting,
        // one folder.
        folder = (std::filesystem::temp_directory_path() / ("brannoc-net-" + std::to_string(getpid()))).string();
        DDSetDiagnosticsFolder(folder);
    }
    void TearDown() override
    {
        // Display mode, options and debug aids are set back by hand so that a simulated loss or
        // dump setting cannot carry over into the next test.
        DDSetDisplayMode(0);
        DDSetOption(0, 0, 1);
        DDSetOption(0, 1, 2);
        DDSetOption(0, 19, 20);
        DDSetDebugAids(false);
        DDSetDiagnosticsFolder("");
        std::filesystem::remove_all(folder);
        FakeProvider().SetOption = nullptr;
        LayerTest::TearDown();
    }
};

TEST_F(Options, ClampsAndProviderPassThrough)
{
    const struct {
        int32_t value;
        // The first number is the layer's own index, used to read the value back; the second is
        // the id meant for the provider.
        int option, providerOption;
        int32_t stored;
    } cases[] = {{150, 0, 1, 100}, {-5, 1, 2, 0}, {5000, 2, 3, 1000}, {-1, 2, 3, 0}, {101, 3, 4, 100}, {7, 12, 13, 3}, {-7, 12, 13, 0}, {5, 21, 22, 1}, {0, 21, 22, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(DDSetOption(c.value, c.option, c.providerOption), 0);
        // No case stores -99, so a get that wrote nothing would fail the comparison.
        int32_t v = -99;
        ASSERT_EQ(DDGetOption(c.option, v), 0);
        EXPECT_EQ(v, c.stored) << c.option << " " << c.value;
    }
    JoinWithPeers(0);
    // Drops what the clamp cases and the join passed on, leaving only the five calls that follow.
    Passed().clear();
    // Option 20 doubles as the session's joinable switch: 0 closes it and 1 opens it again.
    DDSetOption(0, 20, 21);
    EXPECT_TRUE(DDIsClosed());
    DDSetOption(1, 20, 21);
    EXPECT_FALSE(DDIsClosed());
    // The value 9 arrives as 1, and under provider id 15 although the third argument is 0.
    DDSetOption(9, 14, 0);
    DDSetOption(250, 5, 6);
    DDSetOption(3, 22, 23);
    const std::vector<std::pair<int, int>> expected = {{21, 0}, {21, 1}, {15, 1}, {6, 250}, {23, 3}};
    ASSERT_EQ(Passed().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Passed()[i].id, expected[i].first);
        EXPECT_EQ(Passed()[i].value, expected[i].second);
    }
    // Reading option 9 must leave the caller's variable as it was.
    int32_t untouched = 42;
    DDGetOption(9, untouched);
    EXPECT_EQ(untouched, 42);
}

TEST_F(Options, LossDrawLeavesTwoIn102AndKeepsTheDatagram)
{
    // A fixed seed makes the draws, and so the result, repeatable.
    DDSeedLossDraw(12345);
    int below100 = 0, max = 0;
    for (int i = 0; i < 102000; ++i) {
        const int r = DDLossDraw();
        max = std::max(max, r);
        below100 += r < 100;
    }
    EXPECT_EQ(max, 101);
    // Draws run from 0 to 101, so 100 and 101 are the two that miss the below-100 test. About 2000
    // of the 102000 draws should do so, and the tolerance allows some 306 either way.
    EXPECT_NEAR(double(102000 - below100) / 102000, 2.0 / 102, 0.003);

    JoinWithPeers(1);
    // Even at 100 percent loss a draw of 100 or 101 lets the datagram out, on average once in 51
    // flushes.
    DDSetOption(100, 0, 1);
    qvDDSendRequest r;
    r.classId = QV_CLASS_GUARANTEE_TEST;
    r.requestFlags = QV_SEND_FLAGS;
    r.destination = QV_DEST_MEMBER;
    r.member = peers[0];
    ASSERT_EQ(DDSend(r), 0);
    // Written after DDSend on purpose: the request's message pointer leads into the queued
    // message, so the caller fills the payload in there before the flush.
    r.message[4] = 0x77;
    int flushes = 0;
    // The bound only stops an endless loop; 5000 losing draws in a row are practically impossible.
    while (Net().sent.empty() && flushes < 5000) {
        ASSERT_EQ(DDFlush(0x7F), 0);
        ++flushes;
    }
    ASSERT_EQ(Net().sent.size(), 1u);
    // Messages start at byte 12 of the datagram, so this is byte 4 of the message.
    EXPECT_EQ(Net().sent[0].bytes[12 + 4], 0x77); // the message waited; it was not discarded
    EXPECT_GT(DDGetDropCounts().simulatedLoss, 0u);
}

TEST_F(Options, BandwidthHalfLifeAndPacketTrace)
{
    JoinWithPeers(1);
    DDSetDisplayMode(3);
    clock.ms = 1000;
    ASSERT_EQ(DDService(), 0); // first update: no previous one
    Inject(0, Datagram({{QV_CLASS_OBSERVERS, 0, 1, 2, 3, 4}}));
    clock.ms = 1150;
    ASSERT_EQ(DDService(), 0);
    qvDDBandwidth b = DDGetBandwidth();
    EXPECT_EQ(b.lastUpdate, 1000u); // 150 ms: nothing changes
    // The 12 bytes ahead of the messages plus the 6-byte observers message.
    EXPECT_EQ(b.sums[2], 18u);
    EXPECT_EQ(b.sums[3], DDGetWireBytes(18));
    clock.ms = 2000;
    ASSERT_EQ(DDService(), 0);
    b = DDGetBandwidth();
    EXPECT_EQ(b.lastUpdate, 2000u);
    // One second has passed since the last update, so the exponent is minus ln 2 times 1.
    const float a = -1.0f * 0.6931472f;
    // The expected decay is the cubic series for e to the power a, about 0.4916 and not an exact
    // half. The old rate is zero, so the new one is (1 - 0.4916) * 18, roughly 9.15 bytes per
    // second.
    const float c = 1 + a + a * a / 2 + a * a * a / 6;
    EXPECT_FLOAT_EQ(b.receivedPayload, (1 - c) * 18 * 1000 / 1000);
    EXPECT_EQ(DDGetDebugLine(0).rfind("Rec ", 0), 0u);
    clock.ms = 3500;
    ASSERT_EQ(DDService(), 0);
    b = DDGetBandwidth();
    EXPECT_EQ(b.receivedPayload, 0.0f);
    EXPECT_GT(b.receivedWire, 0.0f); // the wire rates keep their values

    DDSetDisplayMode(1);
    Inject(0, Datagram({{QV_CLASS_OBSERVERS, 0, 1, 2, 3, 4}}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(DDGetDebugLine(0), "s=   18, t=    9");
    EXPECT_EQ(DDGetDebugLine(1), "-----------");
}

TEST_F(Options, DumpsAndSyncLogsGoToTheDiagnosticsFolder)
{
    // The index is written in base 26 with the lowest digit first: 27 is 1 + 1 * 26, giving B, B,
    // A, A.
    EXPECT_EQ(DDSyncLogName(27), "syncBBAA_Player.TXT");
    DDSetPersonaName("../evil name/..");
    // Dots, slashes and spaces are dropped from the persona name, so it cannot lead the file out
    // of its folder.
    EXPECT_EQ(DDSyncLogName(0), "syncAAAA_evilname.TXT");
    JoinWithPeers(1);
    // 17576 is 26 cubed, so adding 1 sets the first and the fourth letter to B.
    EXPECT_EQ(DDSyncLogName(17576 + 1), "syncBAAB_evilname_host.TXT");
    // The sync log name expected further down is built from this persona name.
    DDSetPersonaName("Player");

    DDSetOption(1, 19, 20);
    DDSeedLossDraw(1);
    qvDDSendRequest r;
    r.classId = QV_CLASS_GUARANTEE_TEST;
    r.requestFlags = QV_SEND_FLAGS | QV_SEND_PRIORITY;
    r.priority = 100;
    r.destination = QV_DEST_MEMBER;
    r.member = peers[0];
    // Only a small share of the 2000 flushes may leave a dump, hence the range of 6 to 59 files.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(DDSend(r), 0);
        ASSERT_EQ(DDFlush(0x7F), 0);
    }
    int dumps = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) dumps += entry.path().filename().string().rfind("Bundle", 0) == 0;
    EXPECT_GT(dumps, 5);
    EXPECT_LT(dumps, 60);
    // A dump written with a bare relative name would show up in the working directory.
    EXPECT_FALSE(std::filesystem::exists("Bundle0"));

    // A debug break writes nothing while the aids are off, nor from a stranger; from a member
    // with the aids on it writes the sync log into the folder.
    qv_PrintToMemory_CreateRing(8);
    qv_PrintToMemory(0, "%s", "a line of the log");
    const std::string sync = folder + "/syncBBAA_Player_host.TXT";
    Inject(0, Datagram({{QV_CLASS_DEBUG_BREAK, 0, 27, 0}}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_FALSE(std::filesystem::exists(sync));
    DDSetDebugAids(true);
    // Queued directly under an address that belongs to no member, whereas Inject sends as a listed
    // peer.
    Net().incoming.push_back(Incoming{PeerAddress(30), Datagram({{QV_CLASS_DEBUG_BREAK, 0, 27, 0}})});
    ASSERT_EQ(DDService(), 0);
    EXPECT_FALSE(std::filesystem::exists(sync));
    Inject(0, Datagram({{QV_CLASS_DEBUG_BREAK, 0, 27, 0}}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_TRUE(std::filesystem::exists(sync));
    qv_PrintToMemory_CreateRing(0);
}

TEST_F(Options, GuaranteeTestOnlyFromMembersWithTheAidsOn)
{
    JoinWithPeers(1);
    // Builds a 10-byte message: the test number at byte 4 and, behind the first 8 bytes, the
    // message id.
    auto test = [](uint32_t n) {
        std::vector<uint8_t> m = {QV_CLASS_GUARANTEE_TEST, 0x08, 8, 0, 0, 0, 0, 0, 0, 0};
        qv_PutU32(m.data() + 4, n);
        // The id grows across calls, so two messages with the same test number are still separate
        // messages and not a repeat of one delivery.
        static uint16_t id = 1;
        qv_PutU16(m.data() + 8, id++);
        return m;
    };
    Inject(0, Datagram({test(5)}));
    ASSERT_EQ(DDService(), 0);
    EXPECT_EQ(DDGetGuaranteeTest().received, 0u);
    DDSetDebugAids(true);
    for (uint32_t n : {5u, 5u, 900u, 900u}) Inject(0, Datagram({test(n)}));
    ASSERT_EQ(DDService(), 0);
    // Four messages with two repeated numbers split three to one: only one repeat counts as a
    // duplicate.
    EXPECT_EQ(DDGetGuaranteeTest().received, 3u);
    EXPECT_EQ(DDGetGuaranteeTest().duplicates, 1u);

    // A chain to the member: each delivery sends the next, up to the limit.
    const uint32_t start = DDGetGuaranteeTest().next;
    ASSERT_EQ(DDGuaranteeTestSend(peers[0], start + 3, nullptr), 0);
    // Three deliveries complete the chain; the two extra rounds show that it stops at the limit.
    for (int round = 0; round < 5; ++round) {
        // Without this, a later round would answer the messages of earlier rounds again.
        Net().sent.clear();
        ASSERT_EQ(DDFlush(0x7F), 0);
        for (const Sent& s : Net().sent)
            ForEachMessage(s.bytes, [&](const uint8_t* m, uint32_t length, uint16_t word) {
                if ((word & QV_MSG_CLASS_MASK) != QV_CLASS_GUARANTEE_TEST) return;
                // The id sits just past the message's own length, and the reply returns it low
                // byte first. That reply counts as the delivery, which queues the next test
                // message for the following round's flush.
                const uint16_t id = qv_GetU16(m + length);
                Inject(0, Datagram({{QV_CLASS_GUARANTEE_REPLY, 0, uint8_t(id), uint8_t(id >> 8)}}));
            });
        ASSERT_EQ(DDService(), 0);
    }
    EXPECT_EQ(DDGetGuaranteeTest().next, start + 3);
    EXPECT_GE(DDGetGuaranteeTest().delivered, 3u);
}

} // namespace
