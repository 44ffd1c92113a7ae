// The resynchronisation search on (position, hash) pairs between a host's and a client's
// histories, the drift clock, and the undo block's trailer and refusals.
#include "game/network/NetResync.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace NET;

// A history whose record kinds are given; the hash at n is a fold of the first n kinds.
struct FakeUndo final : INetUndoView {
    std::vector<uint32_t> kinds;
    std::vector<int32_t> stepChanges;
    int32_t Count() const override { return int32_t(kinds.size()); }
    uint32_t HashAt(int32_t n) const override
    {
        if (n <= 0) return 0xFFFFFFFFu;
        if (n > Count()) return 0;
        uint32_t h = 2166136261u;
        for (int32_t i = 0; i < n; ++i) h = (h * 16777619u) ^ kinds[size_t(i)];
        return h;
    }
    int32_t LastStepChange(int32_t position) const override
    {
        int32_t best = 0;
        for (int32_t s : stepChanges)
            if (s <= position) best = std::max(best, s);
        return best;
    }
};

FakeUndo History(int32_t count, int32_t divergeAt = -1, uint32_t other = 99)
{
    FakeUndo u;
    for (int32_t i = 0; i < count; ++i) u.kinds.push_back(i == divergeAt ? other : uint32_t(i % 7 + 1));
    for (int32_t s = 0; s < count; s += 8) u.stepChanges.push_back(s);
    return u;
}

TEST(NetResync, TheHostAnswersAClientsDetailsByWhereItStands)
{
    const FakeUndo host = History(40);
    struct Row {
        const char* name;
        int32_t position;
        bool agrees;
        NetHostStep::Kind kind;
        int32_t at;
    };
    const Row rows[] = {
        {"ahead: left alone", 45, false, NetHostStep::NOTHING, 0},
        {"behind and agreeing: the records since the step change", 35, true, NetHostStep::SEND_TAIL, 32},
        {"behind with another hash: ten back", 35, false, NetHostStep::ASK, 30},
        {"the same position, another hash: ten back", 40, false, NetHostStep::ASK, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CNetHostSearch search;
        const uint32_t hash = r.agrees ? host.HashAt(r.position) : 12345;
        const NetHostStep s = search.OnDetails(host, {r.position, hash});
        EXPECT_EQ(s.kind, r.kind);
        if (s.kind == NetHostStep::NOTHING) continue;
        EXPECT_EQ(s.at.position, r.at);
        EXPECT_EQ(s.at.hash, host.HashAt(r.at)) << "the host's own hash there";
    }
    CNetHostSearch search;
    const FakeUndo shortOne = History(6);
    EXPECT_EQ(search.OnDetails(shortOne, {6, 1}).at.position, 0) << "ten back clamps at 0";
}

TEST(NetResync, TheHostsSearchMovesByThePreviousAnswer)
{
    const FakeUndo host = History(40);
    struct Row {
        bool matchedBefore, agreesNow;
        int32_t next;
    };
    const Row rows[] = {{true, true, 21}, {true, false, 19}, {false, true, 21}, {false, false, 10}};
    for (const Row& r : rows) {
        CNetHostSearch search;
        const NetHostStep s = search.OnMoreInfo(host, {20, r.agreesNow ? host.HashAt(20) : 7}, r.matchedBefore);
        EXPECT_EQ(s.kind, NetHostStep::ASK);
        EXPECT_EQ(s.at.position, r.next) << r.matchedBefore << r.agreesNow;
    }
    // No agreement within the bound: the whole history goes from position 0.
    CNetHostSearch search;
    NetHostStep s;
    for (int i = 0; i <= NET_SEARCH_MAX_STEPS && s.kind != NetHostStep::SEND_TAIL; ++i)
        s = search.OnMoreInfo(host, {30, 7}, true);
    EXPECT_EQ(s.kind, NetHostStep::SEND_TAIL);
    EXPECT_EQ(s.at.position, 0);
}

TEST(NetResync, TheClientMovesFiveBackOrOneAfterAMatch)
{
    const FakeUndo mine = History(40, 25);
    const FakeUndo host = History(40);
    CNetClientSearch client;
    NetClientAnswer a = client.OnHostRequest(mine, {30, host.HashAt(30)});
    EXPECT_FALSE(a.settled);
    EXPECT_FALSE(a.matched);
    EXPECT_EQ(a.at.position, 25) << "five back";
    a = client.OnHostRequest(mine, {20, host.HashAt(20)});
    EXPECT_TRUE(a.matched);
    EXPECT_EQ(a.at.position, 21);
    a = client.OnHostRequest(mine, {26, host.HashAt(26)});
    EXPECT_EQ(a.at.position, 19) << "one back from the last match";
    a = client.OnHostRequest(mine, {20, host.HashAt(20)});
    EXPECT_TRUE(a.settled) << "asked again where it last matched";
    EXPECT_EQ(a.at.position, 16) << "the step change at or before it";
    client.Reset();
    a = client.OnHostRequest(mine, {3, 1});
    EXPECT_EQ(a.at.position, 0) << "never below 0";
}

// The host and the client run their halves against each other until the host sends a tail: it
// starts no later than the first record they disagree on.
TEST(NetResync, HostAndClientSettleOnAPlaceBeforeTheirDisagreement)
{
    for (int32_t diverge : {0, 3, 17, 33, 39}) {
        SCOPED_TRACE(diverge);
        const FakeUndo host = History(40), client = History(40, diverge);
        CNetHostSearch h;
        CNetClientSearch c;
        NetHostStep s = h.OnDetails(host, {client.Count(), client.HashAt(client.Count())});
        int rounds = 0;
        while (s.kind == NetHostStep::ASK && rounds++ < 200) {
            const NetClientAnswer a = c.OnHostRequest(client, s.at);
            s = a.settled ? h.OnProperInfo(host, a.at) : h.OnMoreInfo(host, a.at, a.matched);
        }
        ASSERT_EQ(s.kind, NetHostStep::SEND_TAIL);
        EXPECT_LE(s.at.position, diverge);
        EXPECT_EQ(host.HashAt(s.at.position), client.HashAt(s.at.position)) << "they agree up to it";
    }
}

TEST(NetResync, OnlyMoreThanTwentySecondsOfDisagreementCounts)
{
    CNetDrift drift;
    EXPECT_FALSE(drift.Check(1, false, 100.0f));
    EXPECT_FALSE(drift.Check(1, false, 120.0f)) << "20 s exactly";
    EXPECT_FALSE(drift.Check(1, true, 121.0f)) << "agreement re-arms it";
    EXPECT_FALSE(drift.Check(1, false, 130.0f));
    EXPECT_FALSE(drift.Check(1, false, 149.0f));
    EXPECT_TRUE(drift.Check(1, false, 150.5f));
    EXPECT_FALSE(drift.Check(0, false, 150.5f)) << "each slot its own clock";
    EXPECT_FALSE(drift.Check(4, false, 999.0f)) << "slots 0-3 only";
    // Waited for (a decision open), a disagreeing slot's clock stands still.
    EXPECT_FALSE(drift.Check(2, false, 200.0f));
    drift.Wait(2, 210.0f);
    drift.Wait(2, 225.0f);
    EXPECT_FALSE(drift.Check(2, false, 226.0f)) << "1 s counted, not 26";
    EXPECT_FALSE(drift.Check(2, false, 245.0f));
    EXPECT_TRUE(drift.Check(2, false, 245.5f));
    // The stuck clock's own limit.
    CNetDrift stuck(NET_STUCK_SECONDS);
    EXPECT_FALSE(stuck.Check(0, false, 10.0f));
    EXPECT_FALSE(stuck.Check(0, false, 40.0f)) << "past the drift limit, not the stuck one";
    EXPECT_TRUE(stuck.Check(0, false, 70.5f));
}

TEST(NetResync, AShortOrEmptyBlockIsRefused)
{
    NetUndoTrailer t;
    std::string why;
    EXPECT_FALSE(NetReadUndoBlock(nullptr, 20, t, why));
    const std::vector<uint8_t> trailerOnly(NET_UNDO_TRAILER, 0);
    EXPECT_FALSE(NetReadUndoBlock(trailerOnly.data(), trailerOnly.size(), t, why));
    std::vector<uint8_t> junk(100, 0xAB);
    EXPECT_FALSE(NetReadUndoBlock(junk.data(), junk.size(), t, why));
    EXPECT_FALSE(why.empty());
}

// The undo position's reports: the first at once, a moving position a few times a second with
// the burst's last move within the report time of it, and a standing one once a second.
TEST(NetResync, AMovingPositionIsReportedAFewTimesASecondAndAStandingOneOnceASecond)
{
    struct Step {
        int32_t position;
        uint32_t ms;
        bool due;
    };
    const Step steps[] = {
        {10, 5000, true}, // the first report
        {11, 5010, false},
        {12, 5100, false},                     // a burst of moves
        {13, 5000 + NET_UNDO_REPORT_MS, true}, // the burst, once the time has passed
        {13, 5400, false},                     // standing
        {14, 5300 + NET_UNDO_REPORT_MS, true}, // its last move, within the time of it
        {14, 5550 + NET_UNDO_REFRESH_MS - 1, false},
        {14, 5550 + NET_UNDO_REFRESH_MS, true}, // standing, refreshed
        {15, 0xFFFFFFF0u, true},                // the clock's wrap: long enough since
        {16, 0x00000010u, false},
        {16, 0xFFFFFFF0u + NET_UNDO_REPORT_MS, true},
    };
    CNetUndoReport report;
    for (const Step& s : steps) EXPECT_EQ(report.Due(s.position, s.ms), s.due) << s.position << " at " << s.ms;
    report.Reset();
    EXPECT_TRUE(report.Due(16, 0xFFFFFFF0u + NET_UNDO_REPORT_MS + 1)) << "a new duel reports at once";
}

} // namespace
