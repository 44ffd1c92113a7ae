// The web request client: URL splitting, headers, restoring, and transfers against the loopback
// servers (chunked bodies, stalls, the response cap, a server that offers HTTP/2).
#include "game/online/OnlineTestServer.h"
#include "game/online/WebRequest.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cstring>
#include <string>
#include <vector>

using namespace QV;
using OnlineTest::RunToEnd;
using OnlineTest::TestServers;
using OnlineTest::Url;

namespace {

std::vector<std::string> g_log;
// The level is put in front of the text, so a level 2 line reads "2 x..." and a test can check
// both at once.
void captureLog(int level, const char* line) { g_log.push_back(std::to_string(level) + " " + line); }

// Matches any part of a line, so callers need not know the level in front or what follows.
bool logHas(const std::string& part)
{
    for (const std::string& line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(WebRequest, SplitsUrls)
{
    // "port" is the text found in the address and "connectPort" the number that would be used.
    // They part ways when the text is no usable port: 0, abc and 99999 stay as text, but the
    // connection falls back to 443 or 80 by scheme. The scheme is recognised in capitals too, and
    // a colon in the query does not start a port. An address without a path fails after scheme and
    // host are filled in, with the port left empty.
    struct Case {
        const char* url;
        bool ok;
        const char *scheme, *host, *port, *path;
        int connectPort;
    } cases[] = {
        {"https://svc.example:4437/MetricService.svc", true, "https", "svc.example", "4437", "/MetricService.svc", 4437},
        {"https://svc.example/a?b=c:d", true, "https", "svc.example", "", "/a?b=c:d", 443},
        {"http://svc.example/", true, "http", "svc.example", "", "/", 80},
        {"HTTPS://svc.example:0/x", true, "HTTPS", "svc.example", "0", "/x", 443},
        {"https://svc.example:abc/x", true, "https", "svc.example", "abc", "/x", 443},
        {"http://svc.example:99999/x", true, "http", "svc.example", "99999", "/x", 80},
        {"https://svc.example", false, "https", "svc.example", "", "", 443},
        {"https://svc.example:4437", false, "https", "svc.example", "", "", 443},
        {"svc.example/x", false, "", "", "", "", 80},
        {"", false, "", "", "", "", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        WebRequest request;
        EXPECT_EQ(WebRequest_SplitURL(request, c.url), c.ok);
        EXPECT_EQ(request.scheme, c.scheme);
        EXPECT_EQ(request.host, c.host);
        EXPECT_EQ(request.port, c.port);
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(WebRequest_Port(request), c.connectPort);
    }
}

TEST(WebRequest, BuildingFailsOnAUrlThatDoesNotSplitAndKeepsNoBody)
{
    WebRequest request;
    // Fails while being built, because the address has no path; the body is discarded, so a failed
    // request does not hold on to its payload.
    WebRequest_OpenForText(request, "<x/>", WebRequest::POST, "https://host.only", false);
    EXPECT_EQ(request.state, WebRequest::Failed);
    EXPECT_EQ(request.errorKind, 1u);
    EXPECT_EQ(request.errorText, "Error: Failed to process URL");
    EXPECT_TRUE(request.body.empty());

    WebRequest empty;
    // A null address is handled like one that does not split: the request fails and nothing is
    // dereferenced.
    WebRequest_OpenForText(empty, "", WebRequest::GET, nullptr, false);
    EXPECT_EQ(empty.state, WebRequest::Failed);

    WebRequest good;
    WebRequest_OpenForText(good, "<x/>", WebRequest::POST, "https://h/p", true);
    EXPECT_EQ(good.state, WebRequest::Ready);
    EXPECT_EQ(std::string(good.body.begin(), good.body.end()), "<x/>");
    EXPECT_TRUE(good.restorable);
    // The time of creation is needed later, since a restored request has to state its age.
    EXPECT_TRUE(qv_DateTime_IsSet(good.created));
}

TEST(WebRequest, ASecondHeaderOfTheSameNameReplacesTheValueInPlace)
{
    WebRequest request;
    WebRequest_AddHeader(request, "Content-Type", "a");
    WebRequest_AddHeader(request, "SOAPAction", "b");
    WebRequest_AddHeader(request, "Content-Type", "c");
    // Names are compared with case, so this one becomes a third entry and does not replace
    // "Content-Type".
    WebRequest_AddHeader(request, "content-type", "d");
    EXPECT_EQ(request.headerNames, (std::vector<std::string>{"Content-Type", "SOAPAction", "content-type"}));
    // Names and values are two parallel lists matched by index. The replaced value "c" keeps the
    // first position, so the order of sending does not change.
    EXPECT_EQ(request.headerValues, (std::vector<std::string>{"c", "b", "d"}));
}

TEST(WebRequest, StatusOkNeedsTheExactHttp11Line)
{
    // Only the beginning of the line counts: "HTTP/1.1 200" is enough without a reason phrase,
    // while version 1.0 is not accepted even with status 200.
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {{"HTTP/1.1 200 OK", true}, {"HTTP/1.1 200", true}, {"HTTP/1.0 200 OK", false}, {"HTTP/1.1 20", false}, {"HTTP/1.1 404", false}, {"", false}};
    for (const Case& c : cases) {
        WebRequest request;
        request.statusLine = c.line;
        EXPECT_EQ(WebRequest_IsStatusOK(request), c.ok) << c.line;
    }
}

TEST(WebRequest, RestoreRewritesTheAgeFieldOrFails)
{
    WebRequest request;
    // The age sits in a field eight characters wide, here seven spaces and a zero, so that it can
    // be overwritten in place without changing the length of the body.
    WebRequest_OpenForText(request, "<a:BD><a:T>       0</a:T></a:BD>", WebRequest::POST, "https://h/p", true);
    // Made an hour ago, also in the first hour of a day (or of a year).
    qvDateTime& made = request.created;
    // Goes back one hour with a borrow: at hour 0 it becomes 23 on the day before, and on day 1
    // that is day 365 of the year before. This is the year length that DateTimeDifference counts
    // with, as its own test shows.
    if (made.hour > 0) {
        --made.hour;
    } else {
        made.hour = 23;
        if (made.dayOfYear > 1) {
            --made.dayOfYear;
        } else {
            --made.year;
            made.dayOfYear = 365;
        }
    }
    ASSERT_TRUE(WebRequest_Restore(request));
    const std::string body(request.body.begin(), request.body.end());
    // 5 skips the opening tag's five characters and 8 is the width of the field.
    const std::string field = body.substr(body.find("<a:T>") + 5, 8);
    EXPECT_NE(field, "       0");
    // The first character that is not a space must also be the first digit, so the number stands
    // at the right behind spaces, with no sign or other character before it.
    EXPECT_EQ(field.find_first_not_of(' '), field.find_first_of("0123456789"));

    struct Case {
        // In order: no age field at all, a field of one character, one of nine, and one of the
        // right width whose closing tag is missing. Each must be refused, since overwriting eight
        // characters there would damage the rest of the body.
        const char* body;
    } failing[] = {{"<a:BD></a:BD>"}, {"<a:T>0</a:T>"}, {"<a:T>123456789</a:T>"}, {"<a:T>       0"}};
    for (const Case& c : failing) {
        WebRequest bad;
        WebRequest_OpenForText(bad, c.body, WebRequest::POST, "https://h/p", true);
        EXPECT_FALSE(WebRequest_Restore(bad)) << c.body;
        EXPECT_EQ(bad.state, WebRequest::Failed);
        EXPECT_EQ(bad.errorText, "Error: Failed to restore request");
    }
}

TEST(WebRequest, DateTimeDifferenceCountsDayOfYearAndFields)
{
    // Eight of the nine fields differ by one, but only six count: the year as 365 days, then the
    // day of the year, hour, minute, second and millisecond. That makes 366 days, 1 hour, 1
    // minute, 1 second and 1 ms, or 31626061001 ms. Counting the other two as well would give a
    // larger number.
    qvDateTime earlier{2014, 1, 4, 2, 2, 9, 7, 5, 4};
    qvDateTime later{2015, 1, 5, 3, 3, 10, 8, 6, 5};
    EXPECT_EQ(Metrics::DateTimeDifference(later, earlier), ((((365LL + 1) * 24 + 1) * 60 + 1) * 60 + 1) * 1000 + 1);
    // Swapping the arguments only flips the sign, so an earlier first argument gives a negative
    // number and not a huge unsigned one.
    EXPECT_EQ(Metrics::DateTimeDifference(earlier, later), -Metrics::DateTimeDifference(later, earlier));
}

TEST(WebRequest, SecureFailureFlagNames)
{
    EXPECT_STREQ(WebRequestSecureFailureFlagName(2), "WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT");
    EXPECT_STREQ(WebRequestSecureFailureFlagName(16), "WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID");
    EXPECT_STREQ(WebRequestSecureFailureFlagName(0x80000000u), "WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR");
    // A bit without a name still gets a printable text, so a log line can be built from whatever
    // flag arrives.
    EXPECT_STREQ(WebRequestSecureFailureFlagName(128), "WINHTTP_CALLBACK_STATUS_FLAG_UNKNOWN");
}

TEST(WebRequest, CleanupOfARequestNeverOpenedStillLogsFinished)
{
    g_log.clear();
    NetLog_SetSink(captureLog);
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, "https://h/p", false);
    EXPECT_TRUE(WebRequest_Cleanup(request));
    // Cleaning up twice must succeed both times, even though this request was built but never
    // sent.
    EXPECT_TRUE(WebRequest_Cleanup(request));
    NetLog_SetSink(nullptr);
    EXPECT_TRUE(logHas("req{https://h/p} - Cleanup finished"));
}

TEST(WebRequest, NetLogFormatsLongLinesWhole)
{
    g_log.clear();
    NetLog_SetSink(captureLog);
    // 600 characters have to come through uncut, with the x in front and the y behind showing that
    // neither end was lost.
    const std::string longText(600, 'q');
    NetLog(2, "x%sy", longText.c_str());
    // A threshold of 3 drops the level 2 line, so exactly one entry is left. It goes back to 0 at
    // once because the threshold is shared by the whole process.
    NetLog_SetThreshold(3);
    NetLog(2, "dropped");
    NetLog_SetThreshold(0);
    NetLog_SetSink(nullptr);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "2 x" + longText + "y");
}

// ---- against the loopback servers ----------------------------------------------------------

class WebRequestServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so without the servers no test runs
        // into its own time-outs.
        ASSERT_TRUE(TestServers().started) << "the loopback servers did not start";
        // Tests may change single settings after this, such as the time-outs or the response cap;
        // TearDown puts the defaults back, so the changes do not leak.
        OnlineTest::UseTestSettings();
        g_log.clear();
        NetLog_SetSink(captureLog);
    }
    void TearDown() override
    {
        NetLog_SetSink(nullptr);
        WebRequest_Settings() = WebRequestSettings{};
    }
    // Ends a request in the fixed order, cleanup and then destroy. Tests that check the log
    // afterwards can still do so, because the lines were copied into g_log.
    static void finish(WebRequest& request)
    {
        WebRequest_Cleanup(request);
        WebRequest_Destroy(request);
    }
};

TEST_F(WebRequestServer, AGetCompletesWithTheStatusLineAndTheBody)
{
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/ok").c_str(), false);
    ASSERT_EQ(RunToEnd(request), WebRequest::Completed) << request.errorText;
    EXPECT_EQ(request.statusLine, "HTTP/1.1 200 OK");
    EXPECT_TRUE(WebRequest_IsStatusOK(request));
    EXPECT_EQ(OnlineTest::ResponseText(request), "hello");
    // The five bytes of "hello" are the only variable part counted here; the address and the
    // status line do not add to the figure.
    EXPECT_EQ(WebRequest_MemoryUsed(request), WEBREQUEST_FIXED_BYTES + 5);
    finish(request);
    EXPECT_TRUE(logHas("req{" + Url(TestServers().good, "/ok") + "} - Completed OK"));
}

TEST_F(WebRequestServer, AChunkedBodyArrivesWholeAndInOrder)
{
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/chunked").c_str(), false);
    ASSERT_EQ(RunToEnd(request), WebRequest::Completed) << request.errorText;
    // The chunk sizes and separators of the transfer encoding must not show up in the text, only
    // the joined contents.
    EXPECT_EQ(OnlineTest::ResponseText(request), "first second third");
    finish(request);
}

TEST_F(WebRequestServer, ErrorStatusesCompleteAndAreNotOk)
{
    // A transfer that brings back an error status is still a completed transfer, so callers have
    // to ask WebRequest_IsStatusOK as well as look at the state.
    for (int code : {404, 500}) {
        WebRequest request;
        WebRequest_OpenForText(request, "", WebRequest::GET,
                               Url(TestServers().good, "/status/" + std::to_string(code)).c_str(), false);
        ASSERT_EQ(RunToEnd(request), WebRequest::Completed) << request.errorText;
        // Twelve characters cover the version, a space and the three digits; the reason phrase
        // after them is not pinned.
        EXPECT_EQ(request.statusLine.substr(0, 12), "HTTP/1.1 " + std::to_string(code));
        EXPECT_FALSE(WebRequest_IsStatusOK(request));
        finish(request);
    }
}

TEST_F(WebRequestServer, PostAndPutCarryTheirBodyAndHeaders)
{
    for (int32_t method : {WebRequest::POST, WebRequest::PUT}) {
        // Each method records under its own key, so the PUT check cannot be satisfied by what the
        // POST left on the server.
        const std::string key = "post" + std::to_string(method);
        WebRequest request;
        WebRequest_OpenForText(request, "<b>body</b>", method, Url(TestServers().good, "/record/" + key).c_str(),
                               false);
        WebRequest_AddHeader(request, "SOAPAction", "\"M/I/RM\"");
        ASSERT_EQ(RunToEnd(request), WebRequest::Completed) << request.errorText;
        finish(request);
        const std::string seen = OnlineTest::Fetch(TestServers().good, "/last/" + key);
        EXPECT_NE(seen.find("\"body\": \"<b>body</b>\""), std::string::npos) << seen;
        // The record is JSON, where a header is a pair of name and value. The quotes belonging to
        // the SOAPAction value are escaped in it, hence the layers of backslashes.
        EXPECT_NE(seen.find("[\"SOAPAction\", \"\\\"M/I/RM\\\"\"]"), std::string::npos) << seen;
        // The test never adds this header, so the client must send it of its own accord.
        EXPECT_NE(seen.find("[\"User-Agent\", \"Q77 Client\"]"), std::string::npos) << seen;
    }
}

TEST_F(WebRequestServer, AHeaderWithALineBreakIsRefusedAtSetUp)
{
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/ok").c_str(), false);
    // Sent as it stands, the line break would end X-Note and start a second header. The request
    // has to be refused as a whole, before anything goes out.
    WebRequest_AddHeader(request, "X-Note", "a\r\nX-Injected: 1");
    EXPECT_EQ(RunToEnd(request), WebRequest::Failed);
    // Kind 1 marks a failure while the request is being prepared; failures during the transfer are
    // kind 2.
    EXPECT_EQ(request.errorKind, 1u);
    EXPECT_EQ(request.errorText.rfind("Error: Failed to add required SOAP headers", 0), 0u);
    finish(request);
}

TEST_F(WebRequestServer, AStallPastTheReceiveTimeOutIsATransferFailure)
{
    // The server stays silent for 3000 ms, ten times this limit, so the time-out is what ends the
    // request.
    WebRequest_Settings().receiveTimeoutMs = 300;
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/stall/3000").c_str(), false);
    EXPECT_EQ(RunToEnd(request), WebRequest::Failed);
    EXPECT_EQ(request.errorKind, 2u);
    EXPECT_NE(request.errorText.find("ERROR_WINHTTP_TIMEOUT"), std::string::npos) << request.errorText;
    finish(request);
}

// A server that answers a byte at a time is never silent long enough for the receive time-out:
// the whole request's deadline cuts it off, with a time-out and a log line that says so; one that
// ends within the deadline completes.
TEST_F(WebRequestServer, ASlowDripIsCutOffAtTheRequestsDeadline)
{
    // The server sends 200 bytes 100 ms apart. Each gap is a tenth of the receive limit, so that
    // limit is never reached; the 1500 ms deadline comes after roughly 15 bytes.
    WebRequest_Settings().receiveTimeoutMs = 1000;
    WebRequest_Settings().overallTimeoutMs = 1500;
    {
        WebRequest request;
        WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/drip/200/100").c_str(), false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunToEnd(request), WebRequest::Failed);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(request.errorKind, 2u);
        EXPECT_NE(request.errorText.find("ERROR_WINHTTP_TIMEOUT"), std::string::npos) << request.errorText;
        // The lower bound shows that it was the deadline that struck and not the shorter receive
        // limit of 1000 ms.
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 6000); // the drip itself would take 20 s
        EXPECT_LT(request.response.size(), 200u);
        finish(request);
        EXPECT_TRUE(logHas("req{" + Url(TestServers().good, "/drip/200/100") + "} - Not finished within its deadline of 1500 ms"));
    }
    {
        WebRequest request;
        // Five bytes at 50 ms apart take about a quarter of a second, far inside the same
        // deadline, so a slow start alone does not fail a request.
        WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/drip/5/50").c_str(), false);
        ASSERT_EQ(RunToEnd(request), WebRequest::Completed) << request.errorText;
        EXPECT_EQ(OnlineTest::ResponseText(request), "ddddd");
        finish(request);
    }
    // Read from a freshly made settings object, so the 1500 ms set above has no influence on this
    // default.
    EXPECT_EQ(WebRequestSettings{}.overallTimeoutMs, 30000u);
}

TEST_F(WebRequestServer, ABodyOverTheCapFailsAndKeepsMemoryBounded)
{
    // The cap is 65536 bytes against a body of a million, so the transfer has to stop long before
    // the end.
    WebRequest_Settings().maxResponseBytes = 64 * 1024;
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().good, "/big/1000000").c_str(), false);
    EXPECT_EQ(RunToEnd(request), WebRequest::Failed);
    EXPECT_EQ(request.errorKind, 2u);
    // What arrived before the cut may stay in the response, but never more than the cap; the wider
    // limit on capacity leaves room for a buffer that doubles as it grows.
    EXPECT_LE(request.response.size(), 64u * 1024);
    EXPECT_LE(request.response.capacity(), 128u * 1024); // the announced length is not reserved
    EXPECT_NE(request.errorText.find("Failed to read data"), std::string::npos) << request.errorText;
    finish(request);
}

TEST_F(WebRequestServer, AServerOfferingHttp2IsStillSpokenToInHttp11)
{
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, Url(TestServers().h2, "/ok").c_str(), false);
    ASSERT_EQ(RunToEnd(request), WebRequest::Completed) << request.errorText;
    EXPECT_EQ(request.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(OnlineTest::ResponseText(request), "hello");
    finish(request);
    // The server's own statistics are asked too, since the status line alone only shows what the
    // client believes was spoken.
    const std::string stats = OnlineTest::Fetch(TestServers().h2, "/stats");
    EXPECT_EQ(stats.find("\"h2\""), std::string::npos) << stats;
}

TEST_F(WebRequestServer, AnEmptyHostFailsAtSetUpWithoutConnecting)
{
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, "https:///MetricService.svc", false);
    // The address has a path, so it splits and the request counts as ready although the host is
    // empty; the fault only comes out when it is run.
    ASSERT_EQ(request.state, WebRequest::Ready);
    EXPECT_EQ(RunToEnd(request), WebRequest::Failed);
    // Kind 1, unlike the closed port below, which is kind 2: here no connection is even attempted.
    EXPECT_EQ(request.errorKind, 1u);
    EXPECT_EQ(request.errorText.rfind("Error: Failed to establish connection", 0), 0u);
    finish(request);
}

TEST_F(WebRequestServer, AClosedPortIsATransferFailure)
{
    WebRequest request;
    // An address and a port that are valid in form, so set-up succeeds and the failure comes from
    // the connection attempt itself.
    WebRequest_OpenForText(request, "", WebRequest::GET, "https://127.0.0.1:1/ok", false);
    EXPECT_EQ(RunToEnd(request), WebRequest::Failed);
    EXPECT_EQ(request.errorKind, 2u);
    EXPECT_NE(request.errorText.find("ERROR_WINHTTP_CANNOT_CONNECT"), std::string::npos) << request.errorText;
    finish(request);
}
