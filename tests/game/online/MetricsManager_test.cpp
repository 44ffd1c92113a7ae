// The metrics manager's request queue: limits, callbacks and result codes, the one retry of a
// restorable upload, shut-down and termination; the time-stamp id and GUID text.
#include "game/online/MetricsManager.h"
#include "game/online/OnlineTestServer.h"
#include "game/online/SoapRequestBody.h"

#include "engine/system/Language.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <vector>

using namespace QV;
using namespace QV::Metrics;
using OnlineTest::TestServers;
using OnlineTest::Url;

namespace {

// What the callbacks delivered for one request. A result of -1 with calls at 0 means none has run.
// Both kinds of callback write to the same slot, so a request queued with both ends with calls at
// 2.
struct Outcome {
    int32_t result = -1;
    bool gotValues = false;
    std::vector<std::string> values;
    std::string data;
    int calls = 0;
};
// The callbacks are free functions that receive just a number, so their results go to file scope.
// That number indexes this vector unchecked and must stay below 64.
std::vector<Outcome> g_outcomes(64);
std::vector<std::string> g_log;

// A null vector and an empty one are different answers: gotValues tells them apart, where values
// alone would be empty for both.
void onValues(int32_t result, const std::vector<std::string>* values, int32_t user)
{
    Outcome& o = g_outcomes[user];
    o.result = result;
    o.gotValues = values != nullptr;
    if (values)
        o.values = *values;
    ++o.calls;
}
// The data comes with a length, so it is copied by count and not as a terminated string. Null data
// still records the result and the call.
void onData(int32_t result, int32_t length, const uint8_t* data, int32_t user)
{
    Outcome& o = g_outcomes[user];
    o.result = result;
    if (data)
        o.data.assign(reinterpret_cast<const char*>(data), length);
    ++o.calls;
}
void captureLog(int, const char* line) { g_log.emplace_back(line); }
// Looks for a part of a line, so a test need not know the prefix that the manager puts before its
// messages.
bool logHas(const std::string& part)
{
    for (const std::string& line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Builds a GET request without sending it; the manager starts it in an Update. The final false is
// true for the uploads that the retry tests expect to be kept after a failure.
std::unique_ptr<WebRequest> get(const std::string& url)
{
    auto request = std::make_unique<WebRequest>();
    WebRequest_OpenForText(*request, "", WebRequest::GET, url.c_str(), false);
    return request;
}

// Gives each test a new manager, cleared outcomes and a captured log, and takes the manager
// through its full shut-down afterwards. Time passes only through the Update calls that a test
// makes.
class MetricsQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        OnlineTest::UseTestSettings();
        // Another test may have left a manager behind. Dropping it first makes the counts and the
        // last result start afresh.
        Manager::Destroy();
        ASSERT_TRUE(Manager::Create());
        manager = Manager::Get();
        g_outcomes.assign(64, Outcome{});
        g_log.clear();
        NetLog_SetSink(captureLog);
    }
    void TearDown() override
    {
        NetLog_SetSink(nullptr);
        // A test that ran the shut-down to its end has no manager left here. One that only began
        // it, as TheFreeFormsReachTheManager does, gets a second StartShutdown before the loop
        // finishes the work.
        if (Manager::Get()) {
            Manager::Get()->StartShutdown();
            // UpdateAndRelease answers false once it has released the manager, which ends the
            // loop.
            while (Manager::UpdateAndRelease(16, true)) {
            }
        }
        // The settings are shared by the whole process. Without this, a 300 ms timeout or a
        // rerouted port would carry over into the next test.
        WebRequest_Settings() = WebRequestSettings{};
    }
    // Frames until nothing is queued, active or failed, bounded.
    void runUntilIdle(int limitMs = 8000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        // Failed uploads count as work because they wait for their retry. If the time runs out the
        // loop ends without an error, and it is left to the caller's expectations to notice.
        while ((manager->QueuedCount() + manager->ActiveCount() + manager->FailedCount()) > 0 &&
               std::chrono::steady_clock::now() < end) {
            manager->Update(16, true);
            WebRequest_Wait(10);
        }
        manager->Update(16, true);
    }
    // Does not own the manager. After Manager::Destroy, or once UpdateAndRelease has answered
    // false, it dangles and must be read again from Manager::Get().
    Manager* manager = nullptr;
};

} // namespace

TEST_F(MetricsQueue, AtMost33WaitAndARefusedRequestStaysWithTheCaller)
{
    // No Update runs in this loop, so nothing leaves the queue and it fills to its limit of 33.
    for (int i = 0; i < MAX_QUEUED; ++i) {
        auto request = get("https://h/x");
        ASSERT_TRUE(manager->QueueRequest(request, nullptr, nullptr, nullptr, 0));
        // The queue takes ownership through the reference, which leaves the caller's pointer
        // empty.
        EXPECT_FALSE(request);
    }
    // Puts a known result in place, to show that a refusal by a full queue leaves the last result
    // alone. The invalid address further down does overwrite it.
    manager->SetLastResult("kept", 2);
    auto extra = get("https://h/x");
    EXPECT_FALSE(manager->QueueRequest(extra, nullptr, nullptr, nullptr, 0));
    ASSERT_TRUE(extra);
    EXPECT_EQ(manager->LastResult(), 2);
    EXPECT_EQ(manager->QueuedCount(), 33u);

    // A new manager has an empty queue, so the next refusal can only come from the request itself.
    Manager::Destroy();
    Manager::Create();
    manager = Manager::Get();
    // The address has no path after the host. It is refused when queued, before a connection is
    // tried.
    auto bad = get("https://no-path");
    EXPECT_FALSE(manager->QueueRequest(bad, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(bad);
    EXPECT_EQ(manager->LastResult(), RESULT_SETUP);
    EXPECT_EQ(manager->LastResultText(), "Error: Invalid request");
}

TEST_F(MetricsQueue, FiveRequestsRunAtMostThreeAtATime)
{
    ASSERT_TRUE(TestServers().started);
    for (int i = 0; i < 5; ++i) {
        auto request = get(Url(TestServers().good, "/hold/300"));
        ASSERT_TRUE(manager->QueueRequest(request, onData, nullptr, nullptr, i));
    }
    // One frame starts as many requests as may run at once: three of the five become active and
    // two stay queued.
    manager->Update(16, true);
    EXPECT_EQ(manager->ActiveCount(), 3u);
    EXPECT_EQ(manager->QueuedCount(), 2u);
    runUntilIdle();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_outcomes[i].result, RESULT_OK) << i;
        EXPECT_EQ(g_outcomes[i].data, "held") << i;
    }
    // ActiveCount was read after the first frame only. The server's own peak also covers the later
    // frames, when the waiting two take freed places.
    const std::string stats = OnlineTest::Fetch(TestServers().good, "/stats");
    EXPECT_NE(stats.find("\"max_holding\": 3"), std::string::npos) << stats;
}

TEST_F(MetricsQueue, WithoutTheStartFlagNothingStarts)
{
    // Had the request been started it would have left the queue, so a count of 1 and no callback
    // after five frames show that it was held back.
    auto request = get("https://127.0.0.1:1/x");
    ASSERT_TRUE(manager->QueueRequest(request, onData, nullptr, nullptr, 0));
    for (int i = 0; i < 5; ++i)
        manager->Update(16, false);
    EXPECT_EQ(manager->QueuedCount(), 1u);
    EXPECT_EQ(g_outcomes[0].calls, 0);
}

TEST_F(MetricsQueue, ValuesCallbackGetsEachPathAndTheWholeAnswer)
{
    ASSERT_TRUE(TestServers().started);
    auto request = get(Url(TestServers().good, "/soap/id"));
    // The values come back in the order of the paths. Index 0 is the text of the IDResult element,
    // and index 1 starts with the envelope's own tag.
    const std::vector<std::string> paths = {"/s:Envelope/s:Body/IDResponse/IDResult", ""};
    ASSERT_TRUE(manager->QueueRequest(request, nullptr, onValues, &paths, 7));
    runUntilIdle();
    ASSERT_TRUE(g_outcomes[7].gotValues);
    EXPECT_EQ(g_outcomes[7].result, RESULT_OK);
    ASSERT_EQ(g_outcomes[7].values.size(), 2u);
    EXPECT_EQ(g_outcomes[7].values[0], "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(g_outcomes[7].values[1].rfind("<s:Envelope", 0), 0u);
    EXPECT_EQ(manager->LastResultText(), "Operation Completed Successfully");
}

TEST_F(MetricsQueue, UnusableAnswersGiveCode3)
{
    ASSERT_TRUE(TestServers().started);
    // All five give the same code, and the text tells the causes apart. The two bad statuses are
    // reported by their status line; the other three answers arrive, but the wanted element cannot
    // be read from them.
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"/status/404", "Error: Invalid server response - \"HTTP/1.1 404 Not Found\""},
        {"/status/500", "Error: Invalid server response - \"HTTP/1.1 500 Internal Server Error\""},
        {"/soap/doctype", "Error: Failed to find required response value(s)"},
        {"/soap/malformed", "Error: Failed to find required response value(s)"},
        {"/soap/prefix", "Error: Failed to find required response value(s)"},
    };
    const std::vector<std::string> paths = {"/s:Envelope/s:Body/IDResponse/IDResult"};
    int user = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = get(Url(TestServers().good, c.path));
        ASSERT_TRUE(manager->QueueRequest(request, nullptr, onValues, &paths, user));
        // Each case runs to its end before the next is queued, so the manager's last result
        // belongs to this case.
        runUntilIdle();
        EXPECT_EQ(g_outcomes[user].result, RESULT_RESPONSE);
        EXPECT_EQ(manager->LastResult(), RESULT_RESPONSE);
        EXPECT_EQ(manager->LastResultText(), c.text);
        ++user;
    }
    EXPECT_FALSE(g_outcomes[0].gotValues); // a bad status hands no vector
    EXPECT_TRUE(logHas("} - Error: Invalid server response - \"HTTP/1.1 404 Not Found\""));
    EXPECT_TRUE(logHas("} - Response:\nstatus 404"));
}

TEST_F(MetricsQueue, ATransferFailureReachesTheCallbacksWithCode2)
{
    // The client gives up after 300 ms, well before the server's stall of 3000 ms ends, so the
    // failure is a timeout in the transfer and not a bad answer.
    WebRequest_Settings().receiveTimeoutMs = 300;
    ASSERT_TRUE(TestServers().started);
    auto request = get(Url(TestServers().good, "/stall/3000"));
    ASSERT_TRUE(manager->QueueRequest(request, onData, onValues, nullptr, 0));
    runUntilIdle();
    EXPECT_EQ(g_outcomes[0].result, RESULT_TRANSFER);
    // Both callbacks were given and both are told of the failure, once each.
    EXPECT_EQ(g_outcomes[0].calls, 2);
    EXPECT_EQ(manager->LastResult(), RESULT_TRANSFER);
}

TEST_F(MetricsQueue, ARestorableUploadIsRetriedOnceWithItsAgeRewritten)
{
    ASSERT_TRUE(TestServers().started);
    WebRequest_Settings().receiveTimeoutMs = 300;
    auto request = std::make_unique<WebRequest>();
    // The upload carries its age as a number padded with spaces to eight characters. The final
    // true marks it as restorable.
    WebRequest_OpenForText(*request, "<RM><a:T>       0</a:T></RM>", WebRequest::POST,
                           Url(TestServers().good, "/flaky/upload").c_str(), true);
    // Makes the request look two seconds old, so that the age written for the retry differs from
    // 0. The subtraction stops at 0 and does not borrow from the minute: second 30 becomes 28,
    // second 1 becomes 0.
    request->created.second = request->created.second >= 2 ? request->created.second - 2 : 0;
    ASSERT_TRUE(manager->QueueRequest(request, nullptr, nullptr, nullptr, 0));
    manager->Update(16, true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    // These frames pass false, so the failed upload stays in the retry list where it can be
    // counted. With true it could be started again before the check. runUntilIdle then passes true
    // and lets the retry go.
    while (manager->FailedCount() == 0 && manager->ActiveCount() > 0 && std::chrono::steady_clock::now() < end) {
        manager->Update(16, false);
        WebRequest_Wait(10);
    }
    EXPECT_EQ(manager->FailedCount(), 1u);
    runUntilIdle();
    EXPECT_EQ(manager->LastResult(), RESULT_OK) << manager->LastResultText();
    const std::string seen = OnlineTest::Fetch(TestServers().good, "/last/upload");
    EXPECT_NE(seen.find("<a:T>       0</a:T>"), std::string::npos) << seen; // the first try
    // The first and last places of the text are the same, so it occurs once in what the server
    // saw: the second try carried another age.
    EXPECT_EQ(seen.find("<a:T>       0</a:T>"), seen.rfind("<a:T>       0</a:T>")) << seen;
    EXPECT_TRUE(logHas("} => Restore"));
}

TEST_F(MetricsQueue, TheRetryListHoldsOneUploadAndEvictsTheOlder)
{
    for (int i = 0; i < 2; ++i) {
        auto request = std::make_unique<WebRequest>();
        WebRequest_OpenForText(*request, "<a:T>       0</a:T>", WebRequest::POST, "https://127.0.0.1:1/M", true);
        ASSERT_TRUE(manager->QueueRequest(request, nullptr, nullptr, nullptr, i));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (manager->ActiveCount() + manager->QueuedCount() > 0 && std::chrono::steady_clock::now() < end) {
        // The first frame passes true and starts both uploads, as three may run at once. From then
        // on a request is active or one has failed, so the flag is false and the failed upload is
        // not sent again while the other fails.
        manager->Update(16, manager->FailedCount() == 0 && manager->ActiveCount() == 0);
        WebRequest_Wait(10);
    }
    manager->Update(16, false);
    // Two uploads failed, yet one is kept.
    EXPECT_EQ(manager->FailedCount(), 1u);
}

TEST_F(MetricsQueue, ShutDownFailsEveryEntryWithCode1ThenFinishes)
{
    ASSERT_TRUE(TestServers().started);
    // The stalling answer keeps this request active, so the shut-down meets one active and one
    // queued entry.
    auto active = get(Url(TestServers().good, "/stall/3000"));
    ASSERT_TRUE(manager->QueueRequest(active, onData, nullptr, nullptr, 0));
    manager->Update(16, true);
    auto queued = get(Url(TestServers().good, "/ok"));
    ASSERT_TRUE(manager->QueueRequest(queued, onData, onValues, nullptr, 1));
    manager->StartShutdown();
    // The log line gives the counts as they were before the entries were failed.
    EXPECT_TRUE(logHas("QV::Metrics::Manager::StartShutdown - Queued=1, Active=1, Failed=0, Finished=0"));
    // The callbacks run inside StartShutdown: their results are here with no Update in between.
    EXPECT_EQ(g_outcomes[0].result, RESULT_SETUP);
    EXPECT_EQ(g_outcomes[1].result, RESULT_SETUP);
    EXPECT_EQ(g_outcomes[1].calls, 2);
    EXPECT_TRUE(logHas("(Error: System Shutdown - Terminate)"));
    // Once the shut-down has begun, new requests are refused.
    auto late = get(Url(TestServers().good, "/ok"));
    EXPECT_FALSE(manager->QueueRequest(late, nullptr, nullptr, nullptr, 0));
    // The first call moves the manager to Finished and answers true, so the pointer may still be
    // used on the next line. The second call releases the manager and answers false.
    EXPECT_TRUE(Manager::UpdateAndRelease(16, true));
    EXPECT_EQ(manager->GetState(), Manager::Finished);
    EXPECT_FALSE(Manager::UpdateAndRelease(16, true));
    EXPECT_EQ(Manager::Get(), nullptr);
}

TEST_F(MetricsQueue, TerminateFailsOnlyTheActiveOnes)
{
    ASSERT_TRUE(TestServers().started);
    auto active = get(Url(TestServers().good, "/stall/3000"));
    ASSERT_TRUE(manager->QueueRequest(active, onData, nullptr, nullptr, 0));
    manager->Update(16, true);
    auto queued = get(Url(TestServers().good, "/ok"));
    ASSERT_TRUE(manager->QueueRequest(queued, onData, nullptr, nullptr, 1));
    // Unlike a shut-down, this fails just the running request. The queued one keeps its place and
    // its callback has not run.
    manager->Terminate();
    EXPECT_EQ(g_outcomes[0].result, RESULT_SETUP);
    EXPECT_EQ(g_outcomes[1].calls, 0);
    EXPECT_EQ(manager->QueuedCount(), 1u);
    EXPECT_TRUE(logHas("(Error: Murder Metrics - Terminate)"));
}

TEST_F(MetricsQueue, WaitForSendEndsWithinFiveSecondsAgainstASilentServer)
{
    ASSERT_TRUE(TestServers().started);
    // With every timeout at a minute the request cannot end by itself, so the five seconds
    // measured below must come from WaitForSend.
    WebRequest_Settings().receiveTimeoutMs = 60000;
    WebRequest_Settings().sendTimeoutMs = 60000;
    // A raw listener that accepts and never answers, not even the TLS handshake.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, which makes bind pick a free one; getsockname reads it back for
    // the address of the request.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections for a listening socket by itself, so the client connects
    // although accept is not called, and then waits for a handshake that gets no answer.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    WebRequest_Settings().connectTimeoutMs = 60000;
    auto request = get(Url(ntohs(address.sin_port), "/x"));
    ASSERT_TRUE(manager->QueueRequest(request, nullptr, nullptr, nullptr, 0));
    const auto start = std::chrono::steady_clock::now();
    // False means that the request was still unsent when the wait gave up.
    EXPECT_FALSE(manager->WaitForSend(true));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(5600));
    // The lower bound shows that the wait used its time and did not give up at once. The upper
    // bound leaves 600 ms for a slow machine.
    EXPECT_GT(took, std::chrono::milliseconds(4500));
    // The request is still active. It is ended here, before the listener it is connected to is
    // closed.
    manager->StartShutdown();
    while (Manager::UpdateAndRelease(16, true)) {
    }
    close(listener);
}

TEST(MetricsIds, TimeStampIdAndGuidText)
{
    qvDateTime t{2014, 1, 4, 2, 2, 9, 7, 5, 4};
    // The digits are year, month, day, hour, minute, second and milliseconds: 2014 01 02 09 07 05
    // 004. The third field, 4, does not appear in the id.
    EXPECT_EQ(MakeTimeStampId(t), 20140102090705004ull);
    EXPECT_EQ(MakeTimeStampId(qvDateTime{}), 0u);
    // Four digits for the year, two for each of the next five parts and three for the milliseconds
    // make 17.
    EXPECT_EQ(std::to_string(MakeTimeStampId()).size(), 17u);

    const uint8_t bytes[16] = {0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71,
                               0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9};
    // The bytes are written in the order in which they are stored, with no swapping within the
    // first three groups.
    EXPECT_EQ(GuidToString(bytes), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    std::array<uint8_t, 16> parsed = {};
    // Capitals are accepted when reading, while writing gives small letters.
    EXPECT_TRUE(GuidFromString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", parsed));
    EXPECT_EQ(0, std::memcmp(parsed.data(), bytes, 16));
    // In order: no GUID shape at all, one digit too few, a 0 where the first hyphen belongs, a
    // letter that is not hexadecimal, and a trailing space.
    for (const char* bad : {"not-a-guid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", "0a1b2c3d04e5f-6071-8293-a4b5c6d7e8f9",
                            "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fg", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 "}) {
        // The first byte is marked, to show that a refused text leaves the output as it was.
        std::array<uint8_t, 16> out = {1};
        EXPECT_FALSE(GuidFromString(bad, out)) << bad;
        EXPECT_EQ(out[0], 1);
    }
}

TEST(MetricsNames, TablesAndInvalidIndices)
{
    EXPECT_STREQ(PlatformName(0), "PC");
    // 5 is one past the last platform, the same limit at which SetPlatform refuses. An index
    // outside a table gives a fixed text and not a null pointer.
    EXPECT_STREQ(PlatformName(5), "[INVALID]");
    EXPECT_STREQ(RegionName(5), "Rest of World");
    EXPECT_STREQ(RegionName(-1), "[INVALID]");
    EXPECT_STREQ(LanguageName(8), "Brazilian Portuguese");
    EXPECT_STREQ(LanguageName(9), "[INVALID]");
}

// A new manager takes its region from the user's locale and its language from the engine's.
TEST(MetricsNames, ANewManagerTakesRegionAndLanguageFromTheLocale)
{
    const int savedKind = qv_CurrentLocaleKind(), savedLanguage = qv_CurrentLanguageType();
    // The first two numbers of a row are the engine's settings, the last two what the new manager
    // must hold. The engine's language types have their own numbering: 7 and 12 both become 8, and
    // 9 falls back to 0.
    const struct {
        int localeKind, languageType;
        int32_t region, language;
    } rows[] = {
        {3, 2, 1, 1},   // class 1: North America; French
        {1, 3, 3, 2},   // class 3: Europe; German
        {10, 8, 2, 5},  // class 4: Japan; Japanese
        {11, 10, 4, 6}, // class 7: Rest of Asia; Korean
        {13, 11, 5, 7}, // class 8: Rest of World; Russian
        {0, 12, 5, 8},  // unset: Rest of World; type 12 Brazilian Portuguese
        {1, 5, 3, 3},   // Italian
        {1, 4, 3, 4},   // Spanish
        {1, 7, 3, 8},   // type 7 Brazilian Portuguese
        {1, 1, 3, 0},   // English
        {1, 9, 3, 0},   // a type without a service language
    };
    for (const auto& row : rows) {
        // Puts both inputs into one number for the failure message: kind 13 with type 11 shows as
        // 1311.
        SCOPED_TRACE(row.localeKind * 100 + row.languageType);
        ASSERT_EQ(qv_SetLocaleKind(row.localeKind), 0);
        ASSERT_EQ(qv_SetLanguage(row.languageType), 0);
        // Region and language are taken when a manager is created, so each row needs a new one
        // after the locale has been set.
        Manager::Destroy();
        ASSERT_TRUE(Manager::Create());
        EXPECT_EQ(Manager::Get()->region, row.region);
        EXPECT_EQ(Manager::Get()->language, row.language);
        EXPECT_EQ(Manager::Get()->platform, 0);
    }
    Manager::Destroy();
    // The locale and language belong to the process and not to the manager, so the saved values
    // are put back for the tests that follow.
    qv_SetLocaleKind(savedKind);
    qv_SetLanguage(savedLanguage);
}

// The forms for callers without a manager: every one does nothing or answers its default, and a
// refused request stays with the caller.
TEST(MetricsWithoutManager, EveryFormDoesNothingAndAnswersItsDefault)
{
    Manager::Destroy();
    ASSERT_TRUE(ManagerAbsent());
    auto request = get("https://h/x");
    const std::vector<std::string> paths = {""};
    // The refusal leaves the request with the caller, which is why the same one can be offered
    // again to QueueDataRequest.
    EXPECT_FALSE(QueueValuesRequest(1, onValues, paths, request));
    EXPECT_TRUE(request);
    EXPECT_FALSE(QueueDataRequest(1, request, onData));
    EXPECT_TRUE(request);
    StartShutdown();
    Terminate();
    SetURLProvider([](int32_t) { return std::string("https://h/x"); });
    SetPlatform(1);
    SetRegion(2);
    SetLanguage(3);
    SetLastResult("text", RESULT_OK);
    ClearLastResult();
    const uint8_t client[16] = {1};
    BeginGame(client, client, 7);
    EndGame(client);
    FlushMetrics(client);
    EXPECT_TRUE(WaitForSend(true)); // nothing is sending
    EXPECT_FALSE(IsBusy());
    // -1 means no manager; 0 would be a real platform, region or language.
    EXPECT_EQ(GetPlatform(), -1);
    EXPECT_EQ(GetRegion(), -1);
    EXPECT_EQ(GetLanguage(), -1);
    EXPECT_EQ(GetBufferedCount(), 0u);
    EXPECT_EQ(GetBufferCapacity(), 0u);
    // The answer is RESULT_SETUP although RESULT_OK was set and then cleared just above, so
    // neither call stored anything.
    EXPECT_EQ(GetLastResult(), RESULT_SETUP);
    EXPECT_TRUE(ManagerAbsent()); // none of them made one
}

// With a manager the same forms reach it: fields, counts, results, the provider, the game ids,
// and each queueing form hands its answer to its one callback.
TEST_F(MetricsQueue, TheFreeFormsReachTheManager)
{
    EXPECT_FALSE(ManagerAbsent());
    SetPlatform(4);
    SetRegion(1);
    SetLanguage(8);
    EXPECT_EQ(GetPlatform(), 4);
    EXPECT_EQ(GetRegion(), 1);
    EXPECT_EQ(GetLanguage(), 8);
    EXPECT_EQ(manager->platform, 4);
    EXPECT_EQ(GetBufferCapacity(), 256u);
    EXPECT_EQ(GetBufferedCount(), 0u);
    const uint8_t client[16] = {1, 2, 3};
    MetricRecord record;
    record.idWord = MakeIdWord(BEHAVIOUR_ACCUMULATE, TYPE_PACKED64, 5);
    record.value = 3;
    // This record stays in the buffer until the flush near the end of the test, which needs
    // exactly one.
    ASSERT_TRUE(AddMetric(client, record));
    EXPECT_EQ(GetBufferedCount(), 1u);
    SetLastResult("kept", RESULT_TRANSFER);
    EXPECT_EQ(GetLastResult(), RESULT_TRANSFER);
    EXPECT_EQ(manager->LastResultText(), "kept");
    ClearLastResult();
    // Clearing stores RESULT_OK with an empty text, unlike the RESULT_SETUP that is answered
    // without a manager.
    EXPECT_EQ(GetLastResult(), RESULT_OK);
    EXPECT_EQ(manager->LastResultText(), "");
    auto provider = [](int32_t) { return std::string(); };
    SetURLProvider(provider);
    // A lambda without captures converts to a plain function pointer, and the cast gives the
    // comparison that type.
    EXPECT_EQ(manager->urlProvider, static_cast<std::string (*)(int32_t)>(provider));
    const uint8_t game[16] = {9, 9};
    BeginGame(client, game, 42);
    EXPECT_EQ(manager->gameNumber, 42u);
    EXPECT_EQ(manager->gameId[0], 9);
    // Ending the game puts the number and the id back to zero.
    EndGame(client);
    EXPECT_EQ(manager->gameNumber, 0u);
    EXPECT_EQ(manager->gameId[0], 0);

    ASSERT_TRUE(TestServers().started);
    auto values = get(Url(TestServers().good, "/soap/id"));
    const std::vector<std::string> paths = {"/s:Envelope/s:Body/IDResponse/IDResult"};
    ASSERT_TRUE(QueueValuesRequest(3, onValues, paths, values));
    EXPECT_FALSE(values);
    auto data = get(Url(TestServers().good, "/hold/0"));
    ASSERT_TRUE(QueueDataRequest(4, data, onData));
    EXPECT_FALSE(data);
    manager->Update(16, true);
    EXPECT_TRUE(IsBusy());
    runUntilIdle();
    ASSERT_TRUE(g_outcomes[3].gotValues);
    ASSERT_EQ(g_outcomes[3].values.size(), 1u);
    EXPECT_EQ(g_outcomes[3].values[0], "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(g_outcomes[4].result, RESULT_OK);
    EXPECT_EQ(g_outcomes[4].data, "held");
    // Each request was given one callback and it ran once; a repeated call would make the sum 3 or
    // more.
    EXPECT_EQ(g_outcomes[3].calls + g_outcomes[4].calls, 2);

    // The buffered record leaves through the free forms, and the wait sees it sent.
    static std::string s_upload;
    // The provider is a plain function pointer and cannot capture, so the address is kept in a
    // static that the lambda can name.
    s_upload = Url(TestServers().good, "/record/rm");
    SetURLProvider([](int32_t) { return s_upload; });
    ASSERT_EQ(GetBufferedCount(), 1u);
    FlushMetrics(client);
    EXPECT_EQ(GetBufferedCount(), 0u);
    // The flush has moved the record into a request, which may be running already or still be
    // waiting in the queue. Both are accepted.
    EXPECT_TRUE(IsBusy() || manager->QueuedCount() == 1u);
    // True means that everything was sent, where the silent server above gives false.
    EXPECT_TRUE(WaitForSend(true));
    EXPECT_FALSE(IsBusy());
    EXPECT_EQ(manager->QueuedCount(), 0u);
    EXPECT_EQ(manager->LastResult(), RESULT_OK) << manager->LastResultText();

    // Shut-down and termination through the free forms.
    auto held = get(Url(TestServers().good, "/hold/2000"));
    ASSERT_TRUE(QueueDataRequest(5, held, onData));
    manager->Update(16, true);
    ASSERT_EQ(manager->ActiveCount(), 1u);
    Terminate();
    EXPECT_EQ(g_outcomes[5].result, RESULT_SETUP);
    // Leaves the manager in the middle of its shut-down; TearDown runs it to the end.
    StartShutdown();
    EXPECT_EQ(manager->GetState(), Manager::ShuttingDown);
}

// The connections of a burst of requests are kept for the requests that follow: a second burst
// to the same six endpoints (as the four services and two content hosts) makes no new
// connection, so no new TLS handshake.
TEST_F(MetricsQueue, ABurstsConnectionsAreKeptForTheNextOne)
{
    ASSERT_TRUE(TestServers().started);
    const std::string good = std::to_string(TestServers().good);
    // One server is reached under six different host and port pairs. A connection is kept for its
    // own pair, so the six cannot share one.
    std::vector<std::string> endpoints = {Url(TestServers().good, "/hold/20", "https", "127.0.0.1"),
                                          Url(TestServers().good, "/hold/20")};
    for (int port = 807; port <= 810; ++port) {
        WebRequest_Settings().connectTo.push_back("localhost:" + std::to_string(port) + ":127.0.0.1:" + good);
        endpoints.push_back("https://localhost:" + std::to_string(port) + "/hold/20");
    }
    const auto accepts = [] {
        const std::string stats = OnlineTest::Fetch(TestServers().good, "/stats");
        // The searched text is 11 characters long, so the number starts 11 after the place where
        // it is found.
        return std::atoi(stats.c_str() + stats.find("\"accepts\": ") + 11);
    };
    const auto burst = [&] {
        // Twelve requests over six endpoints use each one twice: requests 0 and 6 both go to the
        // first.
        for (int i = 0; i < 12; ++i) {
            auto request = get(endpoints[static_cast<std::size_t>(i) % endpoints.size()]);
            ASSERT_TRUE(manager->QueueRequest(request, onData, nullptr, nullptr, i));
        }
        runUntilIdle();
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(g_outcomes[i].result, RESULT_OK) << i;
    };
    burst();
    // Read after the first burst, so the connections which that burst had to open are already
    // counted.
    const int before = accepts();
    burst();
    EXPECT_EQ(accepts(), before); // the look at the counter reuses its own connection too
}
