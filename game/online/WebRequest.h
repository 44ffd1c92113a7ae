// The one asynchronous HTTP(S) client behind every web service: a caller builds a WebRequest
// from a URL, a method and a body, adds headers and hands it to an owner (the metrics manager's
// queue) that starts it and polls it once a frame on the main thread. Transfers run on one
// libcurl multi handle, advanced by WebRequest_Pump; no callback ever runs on another thread.
// Peer and host verification are always on; the CA file, the time-outs and the response cap are
// settings (WebRequest_Settings) so tests can point them at a local server and shorten them.
// Each step writes a net log line that begins "req{<url>}"; a body or a response is never
// logged, since it may carry a client id or a key.
#pragma once

#include "engine/system/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV {

struct WebRequestConnection;

// Client settings. Defaults: the system's CA store, connect 1 s, send and receive 10 s each, 30 s
// for the whole request, a 4 MiB response cap.
struct WebRequestSettings {
    std::string caFile;                // PEM bundle; empty = the system's store
    uint32_t connectTimeoutMs = 1000;  // TCP and TLS set-up
    uint32_t sendTimeoutMs = 10000;    // request sent, no answer byte yet
    uint32_t receiveTimeoutMs = 10000; // longest silence while the answer arrives
    // The whole request, from its start to the answer's last byte: a server that keeps sending a
    // byte now and then never stays silent long enough for the other limits. 0: none.
    uint32_t overallTimeoutMs = 30000;
    std::size_t maxResponseBytes = 4u << 20;
    // Extra "host:port:address" pins (curl's resolve list), for tests that need a host name
    // other than localhost to reach the loopback server.
    std::vector<std::string> resolve;
    // "host:port:to-host:to-port" redirections (curl's connect-to list): tests send the fixed
    // service ports to the loopback servers while the host name is still verified.
    std::vector<std::string> connectTo;
};
WebRequestSettings& WebRequest_Settings();

struct WebRequest {
    enum Method : int32_t { GET = 0,
                            POST = 1,
                            PUT = 2 };
    enum State : int32_t { Failed = 0,
                           Ready = 1,
                           Running = 2,
                           Completed = 3 };
    enum ErrorKind : uint32_t { ErrorNone = 0,
                                ErrorSetup = 1,
                                ErrorTransfer = 2 };

    int32_t method = GET;
    std::string url;
    std::string scheme, host, port, path;
    std::vector<std::string> headerNames, headerValues;
    bool restorable = false;
    qvDateTime created = {};
    int32_t state = Ready;
    uint32_t errorKind = ErrorNone;
    std::string errorText;
    WebRequestConnection* connection = nullptr;
    std::vector<uint8_t> body;
    std::string statusLine;
    std::vector<uint8_t> response;
    // The most answer bytes this request takes; 0: the settings' cap (advert archives are larger).
    std::size_t maxResponseBytes = 0;
    // Secure-failure flags of the last failed handshake (WEBREQUEST_SECURE_* bits), 0 when none.
    uint32_t secureFailure = 0;
};

// Transfer steps, advanced by WebRequest_Send and the pump.
enum WebRequestStep : int32_t {
    WEBREQUEST_STEP_OPENED = 0,
    WEBREQUEST_STEP_SENDING = 1,   // handed to the multi handle
    WEBREQUEST_STEP_SENT = 2,      // connection made and request written
    WEBREQUEST_STEP_RECEIVING = 3, // waiting for the status line
    WEBREQUEST_STEP_DATAREADY = 4, // headers in, body expected
    WEBREQUEST_STEP_READING = 5,   // body bytes arriving
    WEBREQUEST_STEP_CLOSED = 6,
};

// Secure-failure flag bits.
enum : uint32_t {
    WEBREQUEST_SECURE_CERT_REV_FAILED = 1,
    WEBREQUEST_SECURE_INVALID_CERT = 2,
    WEBREQUEST_SECURE_CERT_REVOKED = 4,
    WEBREQUEST_SECURE_INVALID_CA = 8,
    WEBREQUEST_SECURE_CERT_CN_INVALID = 16,
    WEBREQUEST_SECURE_CERT_DATE_INVALID = 32,
    WEBREQUEST_SECURE_CERT_WRONG_USAGE = 64,
    WEBREQUEST_SECURE_CHANNEL_ERROR = 0x80000000u,
};

// The memory a running request holds: connection data and record, plus body and response.
constexpr std::size_t WEBREQUEST_FIXED_BYTES = 131368;

// Building. The state is Ready afterwards, or Failed (kind 1, "Failed to process URL") when the
// URL does not split; then no method or body is stored.
void WebRequest_OpenForText(WebRequest& request, const std::string& text, int32_t method, const char* url,
                            bool restorable);
bool WebRequest_SetURL(WebRequest& request, const char* url, int32_t method, const void* body, std::size_t length);
bool WebRequest_SplitURL(WebRequest& request, const std::string& url);
// Replaces the value of a header with exactly this name, else appends the pair.
void WebRequest_AddHeader(WebRequest& request, const std::string& name, const std::string& value);
// The port a transfer connects to: the port text's value, or 443 for https and 80 otherwise.
int WebRequest_Port(const WebRequest& request);

// Running.
void WebRequest_Startup(WebRequest& request);
int32_t WebRequest_Poll(WebRequest& request);
void WebRequest_Send(WebRequest& request);
// Drives every transfer on the multi handle once and settles the ones that ended. Main thread.
void WebRequest_Pump();
// Waits on the multi handle for at most the given time (socket activity ends it sooner).
void WebRequest_Wait(int milliseconds);
int WebRequest_RunningCount();
void WebRequest_Complete(const char* message, WebRequest& request, uint32_t kind, const char* errorName);

// Ending.
bool WebRequest_Cleanup(WebRequest& request);
bool WebRequest_Close(WebRequest& request);
void WebRequest_Reset(WebRequest& request);
bool WebRequest_Restore(WebRequest& request);
bool WebRequest_IsStatusOK(const WebRequest& request);
void WebRequest_GetStatusLine(const WebRequest& request, std::string& out);
void WebRequest_Destroy(WebRequest& request);
std::size_t WebRequest_MemoryUsed(const WebRequest& request);

const char* WebRequestSecureFailureFlagName(uint32_t bit);

// The net log: 0 progress, 1 queue changes, 2 failures. Lines under the threshold are dropped;
// the rest go to the sink when one is attached (tests attach one), else they are discarded.
using NetLogSink = void (*)(int level, const char* line);
void NetLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetLog_SetThreshold(int level);
void NetLog_SetSink(NetLogSink sink);

namespace Metrics {
// Milliseconds from earlier to later on the record's fields (365-day years, by day of year).
int64_t DateTimeDifference(const qvDateTime& later, const qvDateTime& earlier);
} // namespace Metrics

} // namespace QV
