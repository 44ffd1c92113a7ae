// Verification of the peer and its host name: every bad certificate fails the transfer with its
// secure-failure flag named, the good one succeeds, and no host name (not even one containing
// "localhost") switches the check off.
#include "game/online/OnlineTestServer.h"
#include "game/online/WebRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV;
using OnlineTest::TestServers;

namespace {
// The sink is a plain function without a context argument, so the captured lines have to go into a
// global.
std::vector<std::string> g_log;
void captureLog(int, const char* line) { g_log.emplace_back(line); }
} // namespace

TEST(WebRequestTls, EveryBadCertificateFailsWithItsFlagAndTheGoodOneSucceeds)
{
    const OnlineTest::Servers& servers = TestServers();
    ASSERT_TRUE(servers.started);
    struct Case {
        const char* name;
        int port;
        const char* host;
        uint32_t flag; // 0: succeeds
    } cases[] = {
        {"good certificate", servers.good, "localhost", 0},
        {"good certificate by address", servers.good, "127.0.0.1", 0},
        {"certificate for another host", servers.wrongHost, "localhost", WEBREQUEST_SECURE_CERT_CN_INVALID},
        {"unknown CA", servers.unknownCa, "localhost", WEBREQUEST_SECURE_INVALID_CA},
        {"expired certificate", servers.expired, "localhost", WEBREQUEST_SECURE_CERT_DATE_INVALID},
        {"a localhost name the certificate does not hold", servers.good, "notlocalhost.test",
         WEBREQUEST_SECURE_CERT_CN_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnlineTest::UseTestSettings();
        // Points the host name at the loopback address for this port, without any DNS lookup.
        // "notlocalhost.test" therefore reaches the good server, and only the certificate check
        // can turn it away.
        WebRequest_Settings().resolve = {std::string(c.host) + ":" + std::to_string(c.port) + ":127.0.0.1"};
        g_log.clear();
        NetLog_SetSink(captureLog);
        WebRequest request;
        WebRequest_OpenForText(request, "", WebRequest::GET, OnlineTest::Url(c.port, "/ok", "https", c.host).c_str(),
                               false);
        const int32_t state = OnlineTest::RunToEnd(request);
        // The sink is removed before the checks, so g_log holds the lines of this one transfer.
        NetLog_SetSink(nullptr);
        if (c.flag == 0) {
            EXPECT_EQ(state, WebRequest::Completed) << request.errorText;
            EXPECT_EQ(OnlineTest::ResponseText(request), "hello");
        } else {
            EXPECT_EQ(state, WebRequest::Failed);
            EXPECT_GE(request.errorKind, 1u);
            // Compared as a whole, so exactly one flag may be set: a wrong host must not be
            // reported as an unknown CA as well.
            EXPECT_EQ(request.secureFailure, c.flag) << request.errorText;
            // The handshake fails before any HTTP is exchanged, so no byte of a body may have been
            // kept.
            EXPECT_TRUE(request.response.empty());
            const std::string line = std::string("WinHttpStatusCallback::WINHTTP_CALLBACK_STATUS_SECURE_FAILURE - ") +
                                     WebRequestSecureFailureFlagName(c.flag);
            bool logged = false;
            // Looks for a line equal to the expected one, not merely containing it; other lines
            // may surround it in the log.
            for (const std::string& l : g_log)
                logged = logged || l == line;
            EXPECT_TRUE(logged) << line;
        }
        WebRequest_Cleanup(request);
        WebRequest_Destroy(request);
    }
    // The settings are global to the process, so the defaults are put back for the tests that
    // follow.
    WebRequest_Settings() = WebRequestSettings{};
}

TEST(WebRequestTls, WithoutTheTestCaTheSystemStoreRefusesTheServer)
{
    ASSERT_TRUE(TestServers().started);
    // Default settings, without the call to UseTestSettings that the other test makes. This is the
    // same server that succeeds there, so the refusal comes from the missing CA and not from the
    // server.
    WebRequest_Settings() = WebRequestSettings{};
    WebRequest request;
    WebRequest_OpenForText(request, "", WebRequest::GET, OnlineTest::Url(TestServers().good, "/ok").c_str(), false);
    EXPECT_EQ(OnlineTest::RunToEnd(request), WebRequest::Failed);
    EXPECT_EQ(request.secureFailure, WEBREQUEST_SECURE_INVALID_CA) << request.errorText;
    WebRequest_Cleanup(request);
    WebRequest_Destroy(request);
}
