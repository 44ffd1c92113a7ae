/*
 * Carries out HTTP and HTTPS requests without blocking, through one libcurl multi handle shared by
 * all of them. A request is filled by WebRequest_OpenForText, given its libcurl handle by
 * WebRequest_Startup and put on the wire by the first WebRequest_Poll. WebRequest_Pump then drives
 * every running transfer, and the libcurl callbacks write the answer into the request. An ended
 * transfer goes through settle to WebRequest_Complete, which sets the final state that Poll
 * returns. WebRequest_Close must follow to free the connection. The multi handle, the running list
 * and the activity counter have no lock.
 */
#include "game/online/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace QV {

// The libcurl side of one request. The callbacks write through owner, so the WebRequest must stay
// at its address until WebRequest_Close. libcurl keeps pointers to the lists and to errorBuffer
// without copying them, so they live here and last as long as the easy handle.
struct WebRequestConnection {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    curl_slist* connectTo = nullptr;
    int32_t step = WEBREQUEST_STEP_OPENED;
    WebRequest* owner = nullptr;
    bool inMulti = false;
    // True once the blank line after the latest status line has come; settle accepts no answer
    // without it.
    bool headerBlockDone = false;
    // Set by onBody, since libcurl itself reports only a write error when the size limit stops a
    // transfer.
    bool capExceeded = false;
    bool stalled = false;
    bool overdue = false; // past the whole request's deadline
    int64_t lastActivityMs = 0;
    int64_t startedMs = 0;
    std::string fullUrl;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

int g_netLogThreshold = 0;
NetLogSink g_netLogSink = nullptr;
CURLM* g_multi = nullptr;
std::vector<WebRequestConnection*> g_running; // connections handed to the multi handle
// Pump and Wait compare this before and after a perform to see whether any data arrived.
uint64_t g_activity = 0;                      // header and body callbacks so far

const char* const kVerbs[] = {"GET", "POST", "PUT"};
constexpr long kKeptConnections = 8;

// Uses the steady clock, so setting the system time neither triggers nor delays a time-out.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Created at first use. If creation fails the result is null, adding a transfer to it fails, and
// WebRequest_Send reports that; the next call tries again.
CURLM* multi()
{
    if (!g_multi) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_multi = curl_multi_init();
        // Idle connections kept for reuse: one for each of the four services and a few for the
        // content hosts, so the next request to a host skips its TLS handshake. Without this
        // the cache shrinks with the number of running transfers and closes them.
        if (g_multi)
            curl_multi_setopt(g_multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
    }
    return g_multi;
}

const char* url(const WebRequest& request) { return request.url.c_str(); }

// Ends a request that has no transfer to settle, with a text such as "Error: Failed to process
// URL". WebRequest_Complete is the counterpart that can add an error name.
void fail(WebRequest& request, const char* message)
{
    request.errorKind = WebRequest::ErrorSetup;
    request.state = WebRequest::Failed;
    request.errorText = std::string("Error: ") + message;
    NetLog(2, "req{%s} - Failed (%s)", url(request), request.errorText.c_str());
}

// The error name for a libcurl result, in the names the service layer reports.
const char* errorName(CURLcode code)
{
    switch (code) {
    case CURLE_OUT_OF_MEMORY: return "ERROR_NOT_ENOUGH_MEMORY";
    case CURLE_OPERATION_TIMEDOUT: return "ERROR_WINHTTP_TIMEOUT";
    case CURLE_URL_MALFORMAT: return "ERROR_WINHTTP_INVALID_URL";
    case CURLE_UNSUPPORTED_PROTOCOL: return "ERROR_WINHTTP_UNRECOGNIZED_SCHEME";
    case CURLE_COULDNT_RESOLVE_HOST: return "ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case CURLE_COULDNT_CONNECT: return "ERROR_WINHTTP_CANNOT_CONNECT";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return "ERROR_WINHTTP_CONNECTION_ERROR";
    case CURLE_PEER_FAILED_VERIFICATION: return "ERROR_WINHTTP_SECURE_FAILURE";
    case CURLE_SSL_CONNECT_ERROR: return "ERROR_WINHTTP_SECURE_CHANNEL_ERROR";
    case CURLE_SSL_CACERT_BADFILE: return "ERROR_WINHTTP_SECURE_INVALID_CA";
    // onBody refuses data only when the size limit would be passed, so a write error is reported
    // as an overflow.
    case CURLE_WRITE_ERROR: return "ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return "ERROR_WINHTTP_INVALID_SERVER_RESPONSE";
    case CURLE_ABORTED_BY_CALLBACK: return "ERROR_WINHTTP_OPERATION_CANCELLED";
    default: return "ERROR_WINHTTP_UNKNOWN";
    }
}

// The secure-failure flags of a failed handshake, from OpenSSL's verification result; libcurl's
// own host-name check leaves no specific result, only its message.
uint32_t secureFlags(CURL* easy, CURLcode code, const char* message)
{
    if (code == CURLE_SSL_CONNECT_ERROR)
        return WEBREQUEST_SECURE_CHANNEL_ERROR;
    if (code != CURLE_PEER_FAILED_VERIFICATION && code != CURLE_SSL_CACERT_BADFILE)
        return 0;
    if (code == CURLE_SSL_CACERT_BADFILE)
        return WEBREQUEST_SECURE_INVALID_CA;
    long result = 0;
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &result);
    // Tested before the numeric result, which would otherwise send a wrong host name to the
    // general case below.
    if (std::strstr(message, "host name") || std::strstr(message, "hostname"))
        return WEBREQUEST_SECURE_CERT_CN_INVALID;
    switch (result) {
    case 62: return WEBREQUEST_SECURE_CERT_CN_INVALID;   // X509_V_ERR_HOSTNAME_MISMATCH
    case 9:                                              // X509_V_ERR_CERT_NOT_YET_VALID
    case 10: return WEBREQUEST_SECURE_CERT_DATE_INVALID; // X509_V_ERR_CERT_HAS_EXPIRED
    case 2:                                              // unable to get issuer certificate
    case 18:                                             // self-signed leaf
    case 19:                                             // self-signed certificate in chain
    case 20:                                             // unable to get local issuer
    case 21:                                             // unable to verify the first certificate
    case 24: return WEBREQUEST_SECURE_INVALID_CA;        // invalid CA certificate
    case 23: return WEBREQUEST_SECURE_CERT_REVOKED;
    case 26: return WEBREQUEST_SECURE_CERT_WRONG_USAGE;
    // Takes any other result, including 0, so a failed verification always sets some flag.
    default: return WEBREQUEST_SECURE_INVALID_CERT;
    }
}

// libcurl calls this once for each header line, without a terminating zero, hence the copy into a
// string. Returning anything but the full length would end the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* connection = static_cast<WebRequestConnection*>(user);
    WebRequest& request = *connection->owner;
    const std::size_t length = size * count;
    std::string line(data, length);
    ++g_activity;
    connection->lastActivityMs = nowMs();
    // Moves forward only: after an interim 1xx block the step is already past this one and is not
    // set back by the final block.
    if (connection->step < WEBREQUEST_STEP_RECEIVING)
        connection->step = WEBREQUEST_STEP_RECEIVING;
    if (line.rfind("HTTP/", 0) == 0) {
        // Each header block (an interim 1xx answer, then the final one) starts with its status line.
        line = line.substr(0, line.find('\n'));
        line = line.substr(0, line.find('\r'));
        request.statusLine = line;
        // Cleared again for each block, so a connection that ends after an interim answer but
        // before the final one does not pass as complete.
        connection->headerBlockDone = false;
        NetLog(0, "req{%s} - Response received (%s)", url(request), request.statusLine.c_str());
    } else if (strncasecmp(line.c_str(), "content-length:", 15) == 0) {
        // Room for the announced body at once, up to the cap, rather than growing in steps.
        const std::size_t cap = request.maxResponseBytes ? request.maxResponseBytes : WebRequest_Settings().maxResponseBytes;
        char* end = nullptr;
        const unsigned long long announced = std::strtoull(line.c_str() + 15, &end, 10);
        // Something must have been read as a number, so "Content-Length: 5120" reserves 5120
        // bytes. A length above the cap reserves nothing; onBody enforces the cap on what really
        // arrives.
        if (end != line.c_str() + 15 && announced <= cap)
            request.response.reserve(static_cast<std::size_t>(announced));
    } else if (line == "\r\n" || line == "\n") {
        connection->headerBlockDone = true;
        connection->step = WEBREQUEST_STEP_DATAREADY;
        NetLog(0, "req{%s} - Waiting to read data", url(request));
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* connection = static_cast<WebRequestConnection*>(user);
    WebRequest& request = *connection->owner;
    const std::size_t length = size * count;
    ++g_activity;
    connection->lastActivityMs = nowMs();
    connection->step = WEBREQUEST_STEP_READING;
    NetLog(0, "req{%s} - Received %d bytes of data (%d bytes in total)", url(request), static_cast<int>(length),
           static_cast<int>(request.response.size()));
    // The request's own limit wins when it is not 0; otherwise the common setting applies.
    const std::size_t cap = request.maxResponseBytes ? request.maxResponseBytes : WebRequest_Settings().maxResponseBytes;
    // A body of exactly the cap is allowed. With a cap of 1000 and 900 bytes stored, a piece of
    // 100 is kept, while a piece of 200 makes 1100 and is refused whole.
    if (request.response.size() + length > cap) {
        connection->capExceeded = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    // As bytes, so the copy is one block move rather than a conversion per character.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    request.response.insert(request.response.end(), bytes, bytes + length);
    return length;
}

// libcurl has no callback for "request written", so the change from sending to sent is worked out
// here from the upload counts. The change matters to WebRequest_Pump, which then switches from the
// connect and send time-out to the receive time-out.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* connection = static_cast<WebRequestConnection*>(user);
    // With a body, a total of 0 means that the upload has not begun, so it does not count as
    // finished. Without a body 0 >= 0 holds from the start, and the size test below decides.
    if (connection->step == WEBREQUEST_STEP_SENDING && uploaded >= uploadTotal &&
        (uploadTotal > 0 || connection->owner->body.empty())) {
        long connected = 0;
        curl_easy_getinfo(connection->easy, CURLINFO_REQUEST_SIZE, &connected);
        // Nothing has been sent while this is 0, so a request that is still connecting or in its
        // TLS handshake stays in the sending step.
        if (connected > 0) {
            connection->step = WEBREQUEST_STEP_SENT;
            // Restarts the silence timer, so the receive time-out counts from the moment the
            // request was written.
            connection->lastActivityMs = nowMs();
            NetLog(0, "req{%s} - Waiting for response", url(*connection->owner));
        }
    }
    // Any value but 0 makes libcurl abort the transfer.
    return connection->stalled ? 1 : 0;
}

// Opens the transfer; returns the failure message, or null.
const char* open(WebRequest& request)
{
    auto* connection = new (std::nothrow) WebRequestConnection;
    if (!connection)
        return "Failed to allocate connection data";
    // Attached before anything else can fail, so after each later error return WebRequest_Close
    // finds the connection and frees what was built so far.
    request.connection = connection;
    connection->owner = &request;
    CURL* easy = curl_easy_init();
    if (!easy)
        return "Failed to open session";
    connection->easy = easy;
    if (request.host.empty())
        return "Failed to establish connection";
    const WebRequestSettings& settings = WebRequest_Settings();
    const bool secure = strcasecmp(request.scheme.c_str(), "https") == 0;
    if (!secure && strcasecmp(request.scheme.c_str(), "http") != 0)
        return "Failed to create request";
    // The address is rebuilt from its parts with the port always written out, for example 443 for
    // https without one. request.url serves only the log and a later split.
    connection->fullUrl = request.scheme + "://" + request.host + ":" + std::to_string(WebRequest_Port(request)) +
                          request.path;
    // Each option is set only if those before it succeeded, so one test after the block covers
    // them all.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, connection->fullUrl.c_str()) == CURLE_OK;
    // Lets WebRequest_Pump get from a finished easy handle back to this connection.
    ok = ok && curl_easy_setopt(easy, CURLOPT_PRIVATE, connection) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // WebRequest_IsStatusOK compares with "HTTP/1.1 200", so another protocol version would make
    // good answers look failed.
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, "Q77 Client") == CURLE_OK;
    // An empty string turns proxies off, including one named in the environment; leaving the
    // option unset would not.
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROXY, "*") == CURLE_OK;
    // A redirect is not followed: its 3xx status line and body come back as the answer.
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs)) ==
                   CURLE_OK;
    // Verification is never relaxed, whatever the host is called.
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // With no file set, libcurl's default certificate store is used.
    if (!settings.caFile.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection->errorBuffer) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_XFERINFODATA, connection) == CURLE_OK;
    // Progress calls are off by default; without this onProgress would never run and requests
    // would not reach the sent step.
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    for (const std::string& pin : settings.resolve)
        connection->resolve = curl_slist_append(connection->resolve, pin.c_str());
    if (connection->resolve)
        ok = ok && curl_easy_setopt(easy, CURLOPT_RESOLVE, connection->resolve) == CURLE_OK;
    for (const std::string& pin : settings.connectTo)
        connection->connectTo = curl_slist_append(connection->connectTo, pin.c_str());
    if (connection->connectTo)
        ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connection->connectTo) == CURLE_OK;
    if (request.method == WebRequest::GET) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else {
        ok = ok && curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
        // The size is given because the body may hold zero bytes, where libcurl would otherwise
        // stop counting. libcurl does not copy the body, so request.body must not change until the
        // transfer has ended.
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size())) == CURLE_OK;
        // An empty body is passed as "" because a null pointer would make libcurl fetch the data
        // from a read callback.
        ok = ok && curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? static_cast<const void*>("") : static_cast<const void*>(request.body.data())) ==
                       CURLE_OK;
        // A PUT is sent as a POST with the verb replaced, so both share the body handling above.
        if (request.method == WebRequest::PUT)
            ok = ok && curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT") == CURLE_OK;
    }
    if (!ok)
        return "Failed to create request";
    // Names and values are parallel lists: entry i of one belongs to entry i of the other, as
    // WebRequest_AddHeader keeps them.
    for (std::size_t i = 0; i < request.headerNames.size(); ++i) {
        const std::string& name = request.headerNames[i];
        const std::string& value = request.headerValues[i];
        // A header with a line break would smuggle further headers into the request.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            return "Failed to add required SOAP headers";
        const std::string line = name + ": " + value;
        // Appended through a second pointer, because a failed append returns null and would
        // otherwise lose the list that WebRequest_Close has to free.
        curl_slist* grown = curl_slist_append(connection->headers, line.c_str());
        if (!grown)
            return "Failed to add required SOAP headers";
        connection->headers = grown;
    }
    // No "Expect: 100-continue" round trip before a body.
    connection->headers = curl_slist_append(connection->headers, "Expect:");
    if (!connection->headers || curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection->headers) != CURLE_OK)
        return "Failed to add required SOAP headers";
    connection->step = WEBREQUEST_STEP_OPENED;
    return nullptr;
}

// Chooses the message by the step the transfer had reached; steps after the headers, such as
// waiting for or reading the body, take the default.
const char* failureMessage(int32_t step)
{
    switch (step) {
    case WEBREQUEST_STEP_SENDING:
    case WEBREQUEST_STEP_SENT: return "Failed to send request";
    case WEBREQUEST_STEP_RECEIVING: return "Failed to receive response";
    default: return "Failed to read data";
    }
}

// Takes a connection out of the multi handle and the running list. It does no harm to one that was
// never sent or is already out, so settle and WebRequest_Close can both call it.
void detach(WebRequestConnection* connection)
{
    if (connection->inMulti) {
        curl_multi_remove_handle(multi(), connection->easy);
        connection->inMulti = false;
    }
    g_running.erase(std::remove(g_running.begin(), g_running.end(), connection), g_running.end());
}

// Ends one transfer, whether libcurl finished it or WebRequest_Pump gave up on it. The HTTP status
// is not judged here: a complete 404 answer counts as completed, and the caller has to use
// WebRequest_IsStatusOK. The easy handle stays alive until WebRequest_Close.
void settle(WebRequestConnection* connection, CURLcode code)
{
    WebRequest& request = *connection->owner;
    const int32_t step = connection->step;
    detach(connection);
    // A request that already has its final state keeps it; only the connection is taken out.
    if (request.state != WebRequest::Running)
        return;
    if (code == CURLE_OK && connection->headerBlockDone) {
        NetLog(0, "req{%s} - Received all data (%d bytes in total)", url(request),
               static_cast<int>(request.response.size()));
        WebRequest_Complete(nullptr, request, WebRequest::ErrorNone, nullptr);
        return;
    }
    const char* name = errorName(code);
    // The flags come before the name for the code because they are more exact. CURLE_OK can get
    // this far only if the header block was incomplete, which is an invalid answer.
    if (connection->stalled || connection->overdue)
        name = "ERROR_WINHTTP_TIMEOUT";
    else if (connection->capExceeded)
        name = "ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW";
    else if (code == CURLE_OK)
        name = "ERROR_WINHTTP_INVALID_SERVER_RESPONSE";
    request.secureFailure = secureFlags(connection->easy, code, connection->errorBuffer);
    // Tries all 32 bits; shifting the top bit out of the unsigned value gives 0 and ends the loop.
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if (request.secureFailure & bit)
            NetLog(2, "WinHttpStatusCallback::WINHTTP_CALLBACK_STATUS_SECURE_FAILURE - %s",
                   WebRequestSecureFailureFlagName(bit));
    // The buffer stays empty when libcurl wrote no message, as can happen when the time limit was
    // enforced here.
    if (connection->errorBuffer[0])
        NetLog(2, "req{%s} - %s", url(request), connection->errorBuffer);
    WebRequest_Complete(failureMessage(step), request, WebRequest::ErrorTransfer, name);
}

} // namespace

// One object for the whole program, changed through the reference. Pump reads its time limits at
// every call, so a change there also affects running requests, while the connect time-out and the
// certificate file are fixed when a request is opened.
WebRequestSettings& WebRequest_Settings()
{
    static WebRequestSettings settings;
    return settings;
}

// The request is replaced as a whole, including its connection pointer, so a used one must be
// closed first. The creation time is what WebRequest_Restore later measures the age from. A bad
// address is not returned but shows as the Failed state.
void WebRequest_OpenForText(WebRequest& request, const std::string& text, int32_t method, const char* urlText,
                            bool restorable)
{
    request = WebRequest{};
    request.restorable = restorable;
    qv_GetLocalDateTime(request.created);
    // The body is not logged: it carries client ids and keys.
    NetLog(0, "req{%s} - Open for text: (Length = %d)", urlText ? urlText : "", static_cast<int>(text.size()));
    WebRequest_SetURL(request, urlText, method, text.data(), text.size());
}

// A null address is treated as an empty one and fails. A method outside GET to PUT becomes GET,
// and a null body gives an empty one whatever the length says.
bool WebRequest_SetURL(WebRequest& request, const char* urlText, int32_t method, const void* body,
                       std::size_t length)
{
    if (!WebRequest_SplitURL(request, urlText ? urlText : "")) {
        fail(request, "Failed to process URL");
        return false;
    }
    request.method = (method >= WebRequest::GET && method <= WebRequest::PUT) ? method : WebRequest::GET;
    const auto* bytes = static_cast<const uint8_t*>(body);
    request.body.assign(bytes, bytes + (body ? length : 0));
    return true;
}

// Cuts the text into scheme, host, port and path without checking their content. After the scheme,
// "host:8080/a" gives host, 8080 and /a, while "host/a" leaves the port empty. A path is required,
// so text without a slash after the host returns false.
bool WebRequest_SplitURL(WebRequest& request, const std::string& text)
{
    request.scheme.clear();
    request.host.clear();
    request.port.clear();
    request.path.clear();
    // Stored before the first check, so that log lines can name an address that fails. url is not
    // cleared above, which is why WebRequest_Restore can pass request.url itself as the text.
    request.url = text;
    const std::size_t marker = text.find("://");
    if (marker == std::string::npos)
        return false;
    request.scheme = text.substr(0, marker);
    const std::size_t h = marker + 3;
    const std::size_t colon = text.find(':', h);
    const std::size_t slash = text.find('/', h);
    // Without a colon the position is the largest value, so this also covers an address with no
    // port. In "host/a:1" the slash comes first and the colon stays part of the path.
    if (slash < colon) {
        request.host = text.substr(h, slash - h);
        request.path = text.substr(slash);
        return true;
    }
    request.host = text.substr(h, colon == std::string::npos ? std::string::npos : colon - h);
    if (slash == std::string::npos)
        return false;
    request.port = text.substr(colon + 1, slash - colon - 1);
    request.path = text.substr(slash);
    return true;
}

// Setting a name again replaces its value. The comparison is case-sensitive, so names that differ
// only in case are both sent.
void WebRequest_AddHeader(WebRequest& request, const std::string& name, const std::string& value)
{
    for (std::size_t i = 0; i < request.headerNames.size(); ++i) {
        if (request.headerNames[i] == name) {
            request.headerValues[i] = value;
            return;
        }
    }
    request.headerNames.push_back(name);
    request.headerValues.push_back(value);
}

// Five digits at most keep the conversion from overflowing. An empty, non-numeric or out-of-range
// port, such as "80a", 0 or 70000, falls back to 443 for https and 80 otherwise.
int WebRequest_Port(const WebRequest& request)
{
    long value = 0;
    if (!request.port.empty() && request.port.size() <= 5 &&
        std::all_of(request.port.begin(), request.port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        value = std::strtol(request.port.c_str(), nullptr, 10);
    if (value <= 0 || value > 65535)
        value = strcasecmp(request.scheme.c_str(), "https") == 0 ? 443 : 80;
    return static_cast<int>(value);
}

// Only prepares the transfer; nothing is sent before the first WebRequest_Poll. Running is set
// first, since WebRequest_Send ignores a request in any other state, and a failure here replaces
// it with Failed.
void WebRequest_Startup(WebRequest& request)
{
    request.state = WebRequest::Running;
    NetLog(0, "req{%s} - Startup", url(request));
    if (const char* message = open(request))
        WebRequest_Complete(message, request, WebRequest::ErrorSetup, "ERROR_WINHTTP_INTERNAL_ERROR");
}

// Starts the transfer at the first call and afterwards only reports the state. Progress needs
// WebRequest_Pump, so polling alone would never finish a request.
int32_t WebRequest_Poll(WebRequest& request)
{
    if (request.state == WebRequest::Running)
        WebRequest_Send(request);
    return request.state;
}

void WebRequest_Send(WebRequest& request)
{
    WebRequestConnection* connection = request.connection;
    if (!connection || request.state != WebRequest::Running)
        return;
    if (connection->step != WEBREQUEST_STEP_OPENED)
        return; // the transfer is the multi handle's until it ends
    connection->step = WEBREQUEST_STEP_SENDING;
    // Both clocks start here, so time between Startup and the first poll does not count against
    // the limits.
    connection->lastActivityMs = connection->startedMs = nowMs();
    NetLog(0, "req{%s} - Start sending request (body = %d bytes)", url(request), static_cast<int>(request.body.size()));
    if (curl_multi_add_handle(multi(), connection->easy) != CURLM_OK) {
        WebRequest_Complete("Failed to send request data", request, WebRequest::ErrorTransfer,
                            "ERROR_WINHTTP_INTERNAL_ERROR");
        return;
    }
    // Set only after the handle was added, so detach does not remove one that the multi handle
    // never had.
    connection->inMulti = true;
    g_running.push_back(connection);
}

void WebRequest_Pump()
{
    if (g_running.empty())
        return;
    // One perform reads one buffer; what TLS has already taken off the socket would then wait
    // for the next frame (the socket no longer reads as ready), so perform again while data flows.
    int stillRunning = 0;
    // At most 64 rounds, so a fast server cannot hold up the frame; the rest is read at the next
    // call.
    for (int round = 0; round < 64; ++round) {
        const uint64_t before = g_activity;
        curl_multi_perform(multi(), &stillRunning);
        if (g_activity == before)
            break;
    }
    // A silent server: the send time-out runs until the request is written, the receive
    // time-out through every silence after that. A slow one: the whole request's deadline.
    const int64_t now = nowMs();
    const WebRequestSettings& settings = WebRequest_Settings();
    // Goes through a copy of the list, because settle erases the connection from g_running.
    for (WebRequestConnection* connection : std::vector<WebRequestConnection*>(g_running)) {
        // Up to the sending step the limit is connect plus send: with 3000 and 2000 ms it is 5000
        // ms from the start. Later steps use the receive time-out, measured from the last
        // callback.
        const uint32_t limit = connection->step <= WEBREQUEST_STEP_SENDING ? settings.connectTimeoutMs +
                                                                                 settings.sendTimeoutMs
                                                                           : settings.receiveTimeoutMs;
        if (now - connection->lastActivityMs > static_cast<int64_t>(limit)) {
            connection->stalled = true;
            settle(connection, CURLE_OPERATION_TIMEDOUT);
        } else if (settings.overallTimeoutMs && now - connection->startedMs > static_cast<int64_t>(settings.overallTimeoutMs)) {
            connection->overdue = true;
            NetLog(2, "req{%s} - Not finished within its deadline of %u ms", url(*connection->owner), settings.overallTimeoutMs);
            settle(connection, CURLE_OPERATION_TIMEDOUT);
        }
    }
    int left = 0;
    // Runs after the time-outs; a connection settled there has left the multi handle, so it is not
    // reported here again.
    while (CURLMsg* message = curl_multi_info_read(multi(), &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        WebRequestConnection* connection = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &connection);
        // The result is passed by value because settle removes the handle from the multi, after
        // which the message must not be read.
        if (connection)
            settle(connection, message->data.result);
    }
}

// Does not settle anything: after it returns, WebRequest_Pump must still run to finish the
// requests.
void WebRequest_Wait(int milliseconds)
{
    if (milliseconds <= 0 || g_running.empty())
        return;
    // Bytes that TLS has already taken off the socket leave it unready, so a long poll could sit
    // on a finished answer: wait in short slices, driving the transfers between them, and return
    // as soon as anything arrived.
    const int64_t end = nowMs() + milliseconds;
    const uint64_t before = g_activity;
    for (;;) {
        const int64_t left = end - nowMs();
        if (left <= 0)
            return;
        int events = 0;
        curl_multi_poll(multi(), nullptr, 0, static_cast<int>(std::min<int64_t>(left, 2)), &events);
        int running = 0;
        curl_multi_perform(multi(), &running);
        // Fewer transfers running than listed means that one has ended and waits to be settled,
        // even if no data came, as with a refused connection.
        if (g_activity != before || running < static_cast<int>(g_running.size()))
            return;
    }
}

// Counts transfers that were sent and not yet settled; a request that is only opened is not
// included.
int WebRequest_RunningCount() { return static_cast<int>(g_running.size()); }

// Sets the final state and builds a text such as "Error: Failed to read data -
// ERROR_WINHTTP_TIMEOUT". The connection is not freed here, so WebRequest_Close is still needed
// after success and failure alike.
void WebRequest_Complete(const char* message, WebRequest& request, uint32_t kind, const char* name)
{
    request.errorKind = kind;
    request.state = kind == 0 ? WebRequest::Completed : WebRequest::Failed;
    if (message) {
        request.errorText = std::string("Error: ") + message;
        if (name)
            request.errorText += std::string(" - ") + name;
    }
    if (kind > 0)
        NetLog(2, "req{%s} - Failed (%s)", url(request), request.errorText.c_str());
    else
        NetLog(0, "req{%s} - Completed OK", url(request));
}

bool WebRequest_Cleanup(WebRequest& request)
{
    NetLog(0, "req{%s} - Cleanup started", url(request));
    const bool result = WebRequest_Close(request);
    NetLog(0, "req{%s} - Cleanup %s", url(request), "finished");
    return result;
}

// May be called at any time and more than once; without a connection it does nothing. State,
// response and status line are left alone, so an answer can still be read afterwards.
bool WebRequest_Close(WebRequest& request)
{
    WebRequestConnection* connection = request.connection;
    if (!connection)
        return true;
    connection->step = WEBREQUEST_STEP_CLOSED;
    // The easy handle must leave the multi handle before it is cleaned up, and the lists are freed
    // after it because it still points to them.
    detach(connection);
    if (connection->easy)
        curl_easy_cleanup(connection->easy);
    curl_slist_free_all(connection->headers);
    curl_slist_free_all(connection->resolve);
    curl_slist_free_all(connection->connectTo);
    delete connection;
    request.connection = nullptr;
    return true;
}

// Drops the old answer but keeps address, headers and body, so the request can be started again.
// Close it first: Startup overwrites the connection pointer.
void WebRequest_Reset(WebRequest& request)
{
    request.response.clear();
    request.response.shrink_to_fit();
    request.statusLine.clear();
    request.errorText.clear();
    request.errorKind = WebRequest::ErrorNone;
    request.secureFailure = 0;
    request.state = WebRequest::Ready;
}

// Makes an earlier request fit to be sent again by writing its present age in milliseconds into
// the body. The body must hold the opening and closing tags with exactly eight characters between
// them, or the request fails.
bool WebRequest_Restore(WebRequest& request)
{
    if (!WebRequest_SplitURL(request, request.url)) {
        fail(request, "Failed to process URL");
        return false;
    }
    qvDateTime now;
    bool ok = qv_GetLocalDateTime(now);
    int64_t age = ok ? Metrics::DateTimeDifference(now, request.created) : 0;
    // The system clock may have been put back since the request was made; the age is then taken as
    // 0.
    if (age < 0)
        age = 0;
    static const char kOpen[] = "<a:T>";
    static const char kClose[] = "</a:T>";
    std::string_view body(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    const std::size_t start = body.find(kOpen);
    const std::size_t end = start == std::string_view::npos ? start : body.find(kClose, start);
    // sizeof counts the terminating zero, so 5 is added for the tag. If the tag was not found this
    // value is meaningless, and the test of end below must come first.
    const std::size_t field = start + sizeof(kOpen) - 1;
    // 99999999 is the largest age that fits eight digits, a little under 28 hours.
    ok = ok && end != std::string_view::npos && end - field == 8 && age < 100000000;
    if (ok) {
        char text[16];
        // Pads with spaces on the left, so 1500 becomes four spaces and "1500". The length of the
        // body stays the same, and the copy leaves out the terminating zero.
        std::snprintf(text, sizeof text, "%8lld", static_cast<long long>(age));
        std::memcpy(request.body.data() + field, text, 8);
        return true;
    }
    fail(request, "Failed to restore request");
    return false;
}

// Only 200 passes; 204 does not, nor does an empty line from a request that got no answer.
bool WebRequest_IsStatusOK(const WebRequest& request) { return request.statusLine.compare(0, 12, "HTTP/1.1 200") == 0; }

void WebRequest_GetStatusLine(const WebRequest& request, std::string& out) { out = request.statusLine; }

// The connection must be closed before the body is cleared, because libcurl reads the body from
// that memory.
void WebRequest_Destroy(WebRequest& request)
{
    WebRequest_Close(request);
    request.body.clear();
    request.body.shrink_to_fit();
    request.response.clear();
    request.response.shrink_to_fit();
    request.headerNames.clear();
    request.headerValues.clear();
}

// Counts a fixed share plus the two buffers by their filled size; address and headers are not
// measured one by one.
std::size_t WebRequest_MemoryUsed(const WebRequest& request)
{
    return WEBREQUEST_FIXED_BYTES + request.body.size() + request.response.size();
}

// Expects a single bit, which is why settle passes the flags one at a time; a combination gives
// the unknown name.
const char* WebRequestSecureFailureFlagName(uint32_t bit)
{
    switch (bit) {
    case WEBREQUEST_SECURE_CERT_REV_FAILED: return "WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED";
    case WEBREQUEST_SECURE_INVALID_CERT: return "WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT";
    case WEBREQUEST_SECURE_CERT_REVOKED: return "WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED";
    case WEBREQUEST_SECURE_INVALID_CA: return "WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA";
    case WEBREQUEST_SECURE_CERT_CN_INVALID: return "WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID";
    case WEBREQUEST_SECURE_CERT_DATE_INVALID: return "WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID";
    case WEBREQUEST_SECURE_CERT_WRONG_USAGE: return "WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE";
    case WEBREQUEST_SECURE_CHANNEL_ERROR: return "WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR";
    default: return "WINHTTP_CALLBACK_STATUS_FLAG_UNKNOWN";
    }
}

// Formats into a small buffer first and uses the heap only for longer text. Messages below the
// threshold return before any formatting. The sink gets a pointer to a local buffer, valid only
// during its call.
void NetLog(int level, const char* format, ...)
{
    if (level < g_netLogThreshold)
        return;
    char small[256];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first formatting uses up args, so the second pass needs its own copy, and every way out
    // has to end it.
    va_copy(copy, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (needed < 0) {
        va_end(copy);
        return;
    }
    // needed leaves out the terminating zero: 255 characters still fit the 256 bytes, while 256
    // take the second pass.
    if (static_cast<std::size_t>(needed) < sizeof small) {
        va_end(copy);
        if (g_netLogSink)
            g_netLogSink(level, small);
        return;
    }
    std::string large(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    large.resize(static_cast<std::size_t>(needed));
    if (g_netLogSink)
        g_netLogSink(level, large.c_str());
}

void NetLog_SetThreshold(int level) { g_netLogThreshold = level; }
void NetLog_SetSink(NetLogSink sink) { g_netLogSink = sink; }

namespace Metrics {
// Works down from days to milliseconds, where a negative part borrows from the larger unit. From
// day 10, 23:59:59.000 to day 11, 00:00:01.500 it gives 1 day, then 24 - 23 = 1 hour, 60 - 59 = 1
// minute, 60 - 58 = 2 seconds, and 2500 ms in the end.
int64_t DateTimeDifference(const qvDateTime& later, const qvDateTime& earlier)
{
    int64_t value = (static_cast<int64_t>(later.year) - earlier.year) * 365 +
                    (static_cast<int64_t>(later.dayOfYear) - earlier.dayOfYear);
    value = value * 24 + (static_cast<int64_t>(later.hour) - earlier.hour);
    value = value * 60 + (static_cast<int64_t>(later.minute) - earlier.minute);
    value = value * 60 + (static_cast<int64_t>(later.second) - earlier.second);
    return value * 1000 + (static_cast<int64_t>(later.millisecond) - earlier.millisecond);
}
} // namespace Metrics

} // namespace QV
