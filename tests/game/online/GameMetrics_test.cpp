// The game metrics layer against the loopback services: probing, the client id request, the
// run-level gate, the headless run's privacy, and the time and option events.
#include "game/online/AdvertCache.h"
#include "game/online/GameMetrics.h"
#include "game/online/MetricsManager.h"
#include "game/online/OnlineTestServer.h"
#include "game/online/ServiceEndpoints.h"
#include "game/online/StoreLocator.h"

#include "engine/system/Language.h"
#include "engine/system/Memory.h"
#include "engine/system/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

using namespace VOR::Metrics;
using OnlineTest::TestServers;

namespace {

// The run level that the layer reads through SetNetworkStatus. A test may change level in the
// middle of a run, because RunLevel reads the field on each call.
struct Network : INetworkStatus {
    int level = 1;
    int RunLevel() const override { return level; }
};

// Keeps the client id in memory in place of a player profile. Reading and storing both succeed, so
// stores shows the layer's own decision: 0 means the answer was dropped, 1 that it was written
// once.
struct Profiles : IPlayerProfiles {
    std::array<uint8_t, 16> id = {};
    int stores = 0;
    bool PrimaryClientId(std::array<uint8_t, 16>& out) const override
    {
        out = id;
        return true;
    }
    bool SetPrimaryClientId(const std::array<uint8_t, 16>& value) override
    {
        id = value;
        ++stores;
        return true;
    }
};

// Reads the server's count of accepted connections out of its /stats text. The 11 skips the
// characters of the searched label, and atoi stops at the first character after the digits. The
// fetch may itself open a connection and so raise the count it reads.
int accepts()
{
    const std::string stats = OnlineTest::Fetch(TestServers().good, "/stats");
    return std::atoi(stats.c_str() + stats.find("\"accepts\": ") + 11);
}

class GameMetricsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(TestServers().started);
        OnlineTest::UseTestSettings();
        for (int port = 807; port <= 810; ++port)
            QV::WebRequest_Settings().connectTo.push_back("localhost:" + std::to_string(port) + ":127.0.0.1:" +
                                                          std::to_string(TestServers().good));
        ServiceHostSettings().publisher = "localhost";
        SetNetworkStatus(&network);
        SetPlayerProfiles(&profiles);
        // A manager left by an earlier test would bring its queue and buffer along, so each test
        // starts without one.
        QV::Metrics::Manager::Destroy();
    }
    void TearDown() override
    {
        // The order matters: the layer is stopped first, then updated until the manager is gone,
        // and only then are the pointers to network and profiles cleared. Both are members of the
        // fixture and die with it, so they must not stay registered.
        shutDown();
        for (int i = 0; i < 1000 && QV::Metrics::Manager::Get(); ++i)
            Update(16);
        SetNetworkStatus(nullptr);
        SetPlayerProfiles(nullptr);
        ServiceHostSettings() = ServiceHosts{};
        QV::WebRequest_Settings() = QV::WebRequestSettings{};
    }
    // Shutdown answers false while an advert cache worker is busy with the cache folder: it is
    // asked again, as the game does, for 5 s at most.
    static bool shutDown()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Shutdown()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames of the given length until the condition holds, bounded in real time (generously:
    // a loaded machine runs the test server slowly).
    template <class Condition>
    bool frames(uint32_t ms, Condition done, int limitMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            // The condition is tested after an update, so at least one frame runs before it can
            // hold. With ms = 0 the requests move on while no frame time is added to the layer's
            // timers.
            Update(ms);
            if (done())
                return true;
            QV::WebRequest_Wait(5);
        }
        return false;
    }
    Network network;
    Profiles profiles;
};

} // namespace

TEST_F(GameMetricsTest, ServicesAreProbedAfterFiveSecondsAndAStoppedOneAgain)
{
    // With hosts set and no headless run the server configuration is 2; the headless test without
    // hosts expects 0.
    Initialise(false);
    EXPECT_EQ(GetServerConfig(), 2);
    // 49 updates of 100 ms make 4900 ms, one frame short of the five seconds. The next update
    // reaches 5000 ms and starts all four probes together.
    for (int i = 0; i < 49; ++i)
        Update(100);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(GetServiceState(s), SERVICE_DOWN) << s;
    Update(100);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(GetServiceState(s), SERVICE_PROBING) << s;
    // Waiting with frames of 0 ms keeps the layer's clock still, however long the server takes.
    // The retry delay of the social service therefore starts from zero, and the 49 frames below
    // again end at 4900 ms.
    ASSERT_TRUE(frames(0, [] { return GetServiceState(SERVICE_SOCIAL) != SERVICE_PROBING; }));
    ASSERT_TRUE(frames(0, [] { return GetServiceState(SERVICE_METRICS) != SERVICE_PROBING; }));
    EXPECT_EQ(GetServiceState(SERVICE_ADVERTS), SERVICE_CONNECTED);
    EXPECT_EQ(GetServiceState(SERVICE_LOCATOR), SERVICE_CONNECTED);
    EXPECT_EQ(GetServiceState(SERVICE_METRICS), SERVICE_CONNECTED);
    EXPECT_EQ(GetServiceState(SERVICE_SOCIAL), SERVICE_DOWN); // it answers 500
    for (int i = 0; i < 49; ++i)
        Update(100);
    EXPECT_EQ(GetServiceState(SERVICE_SOCIAL), SERVICE_DOWN);
    Update(100);
    EXPECT_EQ(GetServiceState(SERVICE_SOCIAL), SERVICE_PROBING);
    EXPECT_EQ(GetServiceState(SERVICE_METRICS), SERVICE_CONNECTED); // a connected one is left alone
    // The server's own record of calls shows that the states came from a request that arrived, not
    // just from a change inside the layer.
    const std::string calls = OnlineTest::Fetch(TestServers().good, "/last/svc");
    EXPECT_NE(calls.find("\"action\": \"M/I/CA\""), std::string::npos) << calls;
}

// Each case runs a whole life of the layer: set the server's answer, start, let a minute of frame
// time pass, check what was stored, stop. Text that is no GUID and the all-zero GUID are dropped;
// the third answer is stored.
TEST_F(GameMetricsTest, AfterAMinuteTheIdAnswerBecomesTheProfilesCheckedClientId)
{
    struct Case {
        const char* guid;
        bool stored;
    } cases[] = {{"not-a-guid", false}, {"00000000-0000-0000-0000-000000000000", false}, {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", true}};
    // Runs on across the cases, because the server's list of calls does too: the expected number
    // of id requests is 1, then 2, then 3.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        OnlineTest::Fetch(TestServers().good, std::string("/guid/") + c.guid);
        // Assigning in place resets the id and the store count but keeps the address registered in
        // SetUp valid.
        profiles = Profiles{};
        Initialise(false);
        // Services that are already connected are not probed, so no probe can enter the queue and
        // disturb the count of zero below.
        SetServiceState(SERVICE_METRICS, SERVICE_CONNECTED);
        SetServiceState(SERVICE_ADVERTS, SERVICE_CONNECTED);
        SetServiceState(SERVICE_LOCATOR, SERVICE_CONNECTED);
        SetServiceState(SERVICE_SOCIAL, SERVICE_CONNECTED);
        // A connected locator is asked for the map key, which would share the queue with the
        // id request counted here: the key counts as held.
        StoreLocator().keyState = KEY_OBTAINED;
        // 59 updates of 1000 ms leave the timer a second short of the minute, so nothing may be
        // queued or active yet. The 60th sends the request.
        for (int i = 0; i < 59; ++i)
            Update(1000);
        EXPECT_EQ(QV::Metrics::Manager::Get()->QueuedCount() + QV::Metrics::Manager::Get()->ActiveCount(), 0u);
        Update(1000);
        Update(0);
        Update(1000); // a pending request sends no second one
        // The answer resets the timer; an answer that came before the last frame has already
        // started the next minute's count, so "answered" is any value below the limit.
        ASSERT_TRUE(frames(0, [] { return ClientIdRequestTimer() < CLIENT_ID_REQUEST_MS; }));
        EXPECT_EQ(profiles.stores, c.stored ? 1 : 0);
        ++sent;
        const std::string calls = OnlineTest::Fetch(TestServers().good, "/last/svc");
        int ids = 0;
        // Each search starts one character after the last hit, so every occurrence is counted once
        // and the loop ends at npos.
        for (std::size_t at = calls.find("\"M/I/ID\""); at != std::string::npos; at = calls.find("\"M/I/ID\"", at + 1))
            ++ids;
        EXPECT_EQ(ids, sent); // one request per minute, however the frames fall
        if (c.stored) {
            // Turning the stored bytes back into text must give the server's text again, which
            // fixes the byte order of the parsing as well as its success.
            EXPECT_EQ(QV::Metrics::GuidToString(profiles.id.data()), c.guid);
            uint8_t now[16];
            // The layer itself must answer with the new id at once, without a restart.
            EXPECT_TRUE(GetClientId(now));
            EXPECT_EQ(std::memcmp(now, profiles.id.data(), 16), 0);
        }
        // The old manager has to be gone before the next case calls Initialise, or that case would
        // not start its minute from zero with an empty queue.
        ASSERT_TRUE(shutDown());
        frames(16, [] { return QV::Metrics::Manager::Get() == nullptr; });
    }
}

TEST_F(GameMetricsTest, OnlyRunLevelOneReleasesTheQueue)
{
    Initialise(false);
    // The whole test advances 160 ms, far below the five seconds before a probe, so the queue
    // holds nothing but the request of MakeTestClient.
    SetServiceState(SERVICE_METRICS, SERVICE_DOWN);
    ASSERT_TRUE(MakeTestClient());
    QV::Metrics::Manager* manager = QV::Metrics::Manager::Get();
    for (int level : {0, 2, 3}) {
        network.level = level;
        for (int i = 0; i < 5; ++i)
            Update(10);
        EXPECT_EQ(manager->QueuedCount(), 1u) << level;
    }
    network.level = 1;
    Update(10);
    // A single update at level 1 is enough to take the request off the queue. QueuedCount does not
    // include active requests, so the result does not depend on the transfer ending.
    EXPECT_EQ(manager->QueuedCount(), 0u);
}

TEST_F(GameMetricsTest, AHeadlessRunWithNoHostsOpensNoConnection)
{
    // Undoes the hosts and the port mapping of SetUp, so that this run has no address to connect
    // to.
    ServiceHostSettings() = ServiceHosts{};
    QV::WebRequest_Settings().connectTo.clear();
    const int before = accepts();
    Initialise(true);
    EXPECT_EQ(GetServerConfig(), 0);
    // Without a URL provider the records can gather in the buffer, but there is nowhere to upload
    // them.
    EXPECT_EQ(QV::Metrics::Manager::Get()->urlProvider, nullptr);
    uint8_t id[16];
    EXPECT_TRUE(GetClientId(id));
    // A headless run reports sixteen 0xFF bytes as its client id and not the id held by the
    // profile.
    for (uint8_t b : id)
        EXPECT_EQ(b, 0xFF);
    FrameView view;
    view.menuPath = "menus.frontend.main_menu";
    // 200 frames of 100 ms make 20 seconds, well past the five after which a run with hosts starts
    // probing.
    for (int i = 0; i < 200; ++i) {
        FrameTick(100, view);
        Update(100);
    }
    RecordAward(3, 7);
    // Records must have been collected; otherwise the absence of connections would prove nothing
    // about uploads.
    EXPECT_GT(QV::Metrics::Manager::Get()->buffer.count, 0u);
    EXPECT_TRUE(Shutdown());
    frames(16, [] { return QV::Metrics::Manager::Get() == nullptr; });
    EXPECT_LE(accepts(), before + 1); // the second look at the counter may open one itself
}

TEST_F(GameMetricsTest, OptionsSnapshotsRecordTheOptionsAndTheDifficultyOnTheirMenus)
{
    Initialise(true);
    const QV::Metrics::MetricBuffer& buffer = QV::Metrics::Manager::Get()->buffer;
    // Records and adds of an event: (values, total count).
    auto adds = [&](uint32_t event) {
        std::pair<std::vector<uint64_t>, uint32_t> out;
        for (uint32_t i = 0; i < QV::Metrics::METRIC_BUFFER_CAPACITY; ++i)
            if (!buffer.records[i].Empty() && QV::Metrics::IdMetric(buffer.records[i].idWord) == SystemMetricId(event)) {
                out.first.push_back(buffer.records[i].value);
                out.second += buffer.records[i].count;
            }
        return out;
    };
    // The difficulty goes with two menus only, one of them written in capitals. The running total
    // of its adds is therefore 1, 2, 2, 2 over the four cases.
    struct Case {
        const char* menu;
        bool difficultyRecorded;
    } cases[] = {{"menus.frontend.MAIN_MENU", true}, {"menus.first.initial_difficulty", true}, {"menus.frontend.options", false}, {"", false}};
    uint32_t difficulties = 0;
    for (const Case& c : cases) {
        RecordOptionsEvent(true, 2, false, true, true, c.menu);
        difficulties += c.difficultyRecorded ? 1 : 0;
        EXPECT_EQ(adds(14).second, difficulties) << c.menu;
    }
    // The difficulty: one Create record of value 2, added twice.
    EXPECT_EQ(adds(14).first, std::vector<uint64_t>{2});
    // Event 13 keeps every snapshot, its lanes from the lowest: 1, 2, 0, 1, 1, 0.
    const auto snapshots = adds(13);
    // Every call records a snapshot, the one with an empty menu path included. In the value the
    // lowest byte is 01 for the first option, the next is 02 for the number 2, and so on upwards.
    EXPECT_EQ(snapshots.second, 4u);
    for (uint64_t v : snapshots.first)
        EXPECT_EQ(v, 0x0000000101000201u);
}

TEST_F(GameMetricsTest, FrameTimeGoesToOneKindOfTimeAndTrackedScreens)
{
    Initialise(true);
    const QV::Metrics::MetricBuffer& buffer = QV::Metrics::Manager::Get()->buffer;
    // Returns the value of the first front record with this event and exactly this key. A missing
    // record reads as 0, the same as no time. The default empty key selects the records that are
    // not split by screen.
    auto timeOf = [&](uint32_t event, const std::string& key = "") -> uint64_t {
        for (uint32_t i = 0; i < buffer.FrontCount(); ++i)
            if (QV::Metrics::IdMetric(buffer.records[i].idWord) == SystemMetricId(event) && buffer.records[i].key == key)
                return buffer.records[i].value;
        return 0;
    };
    struct Case {
        FrameView view;
        uint32_t event;
    } cases[] = {
        {{"menus.deck_manager", true, false, false, {}}, 16},
        {{"menus.loading_screen", false, false, false, {}}, 18},
        {{"", false, true, false, {}}, 18},
        {{"menus.frontend.single_player", false, false, false, {}}, 17},
    };
    for (const Case& c : cases)
        FrameTick(10, c.view);
    // This fifth frame must count nowhere: event 25 stays at 40 after five frames of 10 ms. The 40
    // is also the sum of the three kinds, 10 for event 16, 20 for event 18 and 10 for event 17.
    FrameTick(10, FrameView{"cheatmenus.ClientTest", false, false, false, {}});
    EXPECT_EQ(timeOf(25), 40u);
    EXPECT_EQ(timeOf(16), 10u);
    EXPECT_EQ(timeOf(18), 20u);
    EXPECT_EQ(timeOf(17), 10u);
    // The key on event 15 carries the suffix #Default after the menu path, while event 24 uses the
    // bare path.
    EXPECT_EQ(timeOf(15, "menus.frontend.single_player#Default"), 10u);
    EXPECT_EQ(timeOf(24, "menus.deck_manager"), 10u);
    // MetricEventEnabled returns a reference, so the switch is set by assignment. The frame after
    // it must leave event 25 at 40.
    MetricEventEnabled(25) = false;
    FrameTick(10, FrameView{});
    EXPECT_EQ(timeOf(25), 40u);
}

TEST(GameMetricIds, SystemAndPlayerIds)
{
    // A system id is the event number with bits 21 and 22 set: 0x600000 + 12 = 0x60000C.
    EXPECT_EQ(SystemMetricId(12), 0x60000Cu);
    // The two flags go to bits 8 and 9 and the later numbers to bits 11, 15, 17 and 19. The fourth
    // argument sets bit 10 when it is 3 and leaves it clear when it is 1, as the second id shows.
    // Bit 22 is set in both.
    EXPECT_EQ(MakePlayerMetricId(9, true, false, 3, 5, 1, 1, 2), 9u | 1u << 8 | 1u << 10 | 5u << 11 | 1u << 15 | 1u << 17 |
                                                                     2u << 19 | 1u << 22);
    EXPECT_EQ(MakePlayerMetricId(10, false, true, 1, 0, 0, 0, 0), 10u | 1u << 9 | 1u << 22);
}

TEST_F(GameMetricsTest, AFrameWhoseRecordsExistAllocatesNothing)
{
    Initialise(true);
    // The long paths do not fit the internal storage of a std::string, so a temporary copy made
    // from one in a frame would allocate and show in the counter.
    const FrameView views[] = {
        {"menus.frontend.main_menu.a_long_screen_name_past_small_strings", false, false, false, {}},
        {"menus.deck_manager.editing_the_main_deck", true, false, false, {}},
        {"menus.loading_screen.with_a_long_name", false, false, false, {}},
        {"", false, false, false, {}},
    };
    for (const FrameView& view : views) {
        SCOPED_TRACE(view.menuPath);
        FrameTick(16, view); // the first frame makes the records
        // Taken after the first frame, since making the records may allocate. One allocation per
        // frame would raise the difference to 100.
        const uint64_t before = qv_Mem_ThreadNewCount();
        for (int i = 0; i < 100; ++i)
            FrameTick(16, view);
        EXPECT_EQ(qv_Mem_ThreadNewCount() - before, 0u);
    }
}

TEST_F(GameMetricsTest, AnIdleUpdateAllocatesNothing)
{
    Initialise(true);
    for (int i = 0; i < 10; ++i)
        Update(16); // the start's own work settles
    // All frames together come to 1760 ms, so the five second mark is not crossed while
    // allocations are counted.
    const uint64_t before = qv_Mem_ThreadNewCount();
    for (int i = 0; i < 100; ++i)
        Update(16);
    EXPECT_EQ(qv_Mem_ThreadNewCount() - before, 0u);
}

namespace {
// A global, because the log sink is a plain function and cannot capture a test's variables. The
// lines are copied, so they outlive the call.
std::vector<std::string> g_startLines;
void captureStartLine(int, const char* line)
{
    if (std::strstr(line, "VOR::Metrics::Initialise - System Time = "))
        g_startLines.emplace_back(line);
}
} // namespace

// The start-up line's date reads month first for US English and day first for every other
// locale; the line's own "(Day = d of month m" says which is which.
TEST_F(GameMetricsTest, TheStartLineOrdersTheDateByTheLocale)
{
    // The locale outlives a single Initialise, so it is saved here and put back after the last
    // case.
    const int savedKind = qv_CurrentLocaleKind();
    const struct {
        int localeKind;
        bool monthFirst;
    } cases[] = {{QV_LOCALE_ENGLISH_US, true}, {QV_LOCALE_ENGLISH_UK, false}, {QV_LOCALE_GERMAN, false}, {QV_LOCALE_UNSET, false}};
    QV::NetLog_SetSink(captureStartLine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localeKind);
        // Emptied per case, so that a size of 1 means exactly one start-up line for this
        // Initialise.
        g_startLines.clear();
        qv_SetLocaleKind(c.localeKind);
        Initialise(true);
        ASSERT_EQ(g_startLines.size(), 1u);
        int first = 0, second = 0, year = 0, day = 0, month = 0;
        // Skips past the first "= ", which leaves text at the first number of the date.
        const char* text = g_startLines[0].c_str() + g_startLines[0].find("= ") + 2;
        ASSERT_EQ(std::sscanf(text, "%d/%d/%d", &first, &second, &year), 3);
        const char* tail = std::strstr(text, "(Day = ");
        ASSERT_NE(tail, nullptr);
        ASSERT_EQ(std::sscanf(tail, "(Day = %d of month %d", &day, &month), 2);
        // Day and month come from the same line, so no clock is read here. On the 3rd of April US
        // English must print 4 and then 3, the other locales 3 and then 4.
        EXPECT_EQ(first, c.monthFirst ? month : day);
        EXPECT_EQ(second, c.monthFirst ? day : month);
        EXPECT_NE(g_startLines[0].find("; Region="), std::string::npos);
        EXPECT_TRUE(Shutdown());
        frames(16, [] { return QV::Metrics::Manager::Get() == nullptr; });
    }
    QV::NetLog_SetSink(nullptr);
    qv_SetLocaleKind(savedKind);
}

// While an advert worker is still busy with the cache folder the layer does not stop: Shutdown
// answers false and leaves the manager, its buffer and the created flag as they were.
TEST_F(GameMetricsTest, ShutdownWaitsForABusyAdvertWorkerWithoutChangingAnything)
{
    Initialise(true);
    RecordAward(3, 7);
    const std::size_t buffered = QV::Metrics::Manager::Get()->buffer.count;
    ASSERT_GT(buffered, 0u);
    // The worker holds a reference to this flag and runs until it is set, so the test alone
    // decides when the thread ends, and the flag must outlive it.
    std::atomic<bool> release{false};
    AdvertCache& cache = Adverts();
    // The state and the running thread together make the cache look busy with storing adverts.
    cache.state = adStoreAdvertsInProgress;
    cache.storeWorker.thread = QV::StartThread("busy advert store", [&release] {
        while (!release.load())
            Sleep(1);
    });
    ASSERT_TRUE(cache.storeWorker.thread.Joinable());
    // Asked twice, because a first refusal must not leave a half-finished stop that lets the
    // second one through.
    EXPECT_FALSE(Shutdown());
    EXPECT_FALSE(Shutdown());
    EXPECT_TRUE(IsCreated());
    ASSERT_NE(QV::Metrics::Manager::Get(), nullptr);
    EXPECT_EQ(QV::Metrics::Manager::Get()->GetState(), QV::Metrics::Manager::Running);
    EXPECT_EQ(QV::Metrics::Manager::Get()->buffer.count, buffered);
    release.store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the worker to finish without joining it here; Shutdown must then succeed on the
    // first call.
    while (!cache.storeWorker.thread.Finished() && std::chrono::steady_clock::now() < end)
        Sleep(1);
    EXPECT_TRUE(Shutdown());
    EXPECT_FALSE(IsCreated());
    // The state was set by hand above and cache is a reference to what Adverts returns, so it is
    // put back for later users.
    cache.state = adLoadAnnounceWAD;
}
