/*
 * Runs one download at a time on a worker thread and keeps its outcome in a single shared state
 * that the worker fills and callers poll. A block must be allocated before a start is accepted;
 * the worker then tries the first name and, if that gives no complete archive, the second. libcurl
 * hands header lines and body pieces to two callbacks sharing a per-request record, from which the
 * result is judged once the transfer ends. The atomic status is stored last, so a reader that sees
 * done also sees the final length and bytes.
 */
#include "game/online/DataDownload.h"

#include "engine/system/Thread.h"
#include "game/online/WebRequest.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace QV {

namespace {

// The names are set before the thread starts and the length is settled before the final status, so
// only the status has to be atomic.
struct DownloadState {
    std::unique_ptr<uint8_t[]> buffer;
    int32_t capacity = 0;
    int32_t length = 0;
    std::atomic<int32_t> status{DOWNLOAD_IDLE};
    std::string first, second;
    Thread worker;
};
DownloadState g_download;

struct Transfer {
    // Stays -1 until a length has been read; the body callback needs at least 1, so a body without
    // the header is refused at its first piece.
    int64_t announced = -1;
    int32_t received = 0;
    bool refused = false;
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    // libcurl's header data is not null-terminated, so it is copied by its length before any
    // string function sees it.
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0)
        transfer->announced = -1; // a new header block
    else if (strncasecmp(line.c_str(), "Content-Length", 14) == 0)
        transfer->announced = FindContentLength(line);
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Checked before a byte is copied. With 800000 announced for a block of 768000 the callback
    // returns 0, and libcurl ends the transfer because that differs from the amount it offered.
    if (transfer->announced < 1 || transfer->announced > g_download.capacity) {
        transfer->refused = true;
        return 0;
    }
    // Bytes beyond the announced length are dropped, never written past it.
    const std::size_t room = static_cast<std::size_t>(transfer->announced) - transfer->received;
    // With 1000 announced and 900 received, a piece of 300 has room for 100: 100 bytes are copied,
    // yet 300 are reported so that libcurl carries on.
    const std::size_t take = length < room ? length : room;
    std::memcpy(g_download.buffer.get() + transfer->received, data, take);
    transfer->received += static_cast<int32_t>(take);
    return length;
}

// Blocks the worker until the transfer ends. A failed try may leave bytes in the block, but the
// next one has a fresh Transfer and writes from offset 0 again.
bool httpGetFile(const std::string& name)
{
    const std::string& base = DownloadBaseUrl();
    // The name has to stay a single path segment: a slash, query, fragment or percent escape would
    // change which resource the URL names.
    if (base.empty() || name.empty() || name.find_first_of("/\\?#%") != std::string::npos)
        return false;
    CURL* easy = curl_easy_init();
    if (!easy)
        return false;
    const std::string url = base + (base.back() == '/' ? "" : "/") + name;
    Transfer transfer;
    const WebRequestSettings& settings = WebRequest_Settings();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    // There is no limit on the total time; a transfer ends when it stays below one byte per second
    // for the receive timeout. Rounding up turns 1500 ms into 2 seconds and keeps 1 ms from
    // becoming 0, which would switch the check off.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((settings.receiveTimeoutMs + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // A body cut short by the server is refused: a partial archive is no archive.
    const bool ok = code == CURLE_OK && status == 200 && !transfer.refused && transfer.announced >= 1 &&
                    transfer.announced <= g_download.capacity && transfer.received == transfer.announced;
    if (ok)
        g_download.length = transfer.received;
    return ok;
}

} // namespace

// The worker reads this same string without a lock, so it must not be changed while a download
// runs.
std::string& DownloadBaseUrl()
{
    static std::string url;
    return url;
}

std::string GetLanguageDownloadFileName(int languageType)
{
    switch (languageType) {
    case 1: return "DownLoadDataEn.zip";
    case 2: return "DownLoadDataFr.zip";
    case 3: return "DownLoadDataDe.zip";
    case 4: return "DownLoadDataEs.zip";
    case 5: return "DownLoadDataIt.zip";
    case 8: return "DownLoadDataJa.zip";
    case 10: return "DownLoadDataKo.zip";
    case 11: return "DownLoadDataRu.zip";
    case 12: return "DownLoadDataPt.zip";
    default: return "";
    }
}

std::string GetFallbackDownloadFileName(int localeKind)
{
    return localeKind == 1 || localeKind == 3 ? "" : "DownLoadDataEn.zip";
}

void AllocateDownloadBuffer()
{
    // A running worker writes into the old block, so it has to end before that block is freed.
    // Pointers given out earlier by GetDownloadResult are invalid afterwards.
    DownloadThread_Join();
    g_download.buffer = std::make_unique<uint8_t[]>(DOWNLOAD_CAPACITY);
    g_download.capacity = DOWNLOAD_CAPACITY;
}

bool DownloadThread_Start(const std::string& first, const std::string& second)
{
    if (!g_download.buffer || DownloadBaseUrl().empty() || g_download.status.load() == DOWNLOAD_RUNNING)
        return false;
    DownloadThread_Join();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_download.first = first;
    g_download.second = second;
    g_download.length = 0;
    // Set before the thread exists; set later, it could overwrite the final status of a worker
    // that had already finished.
    g_download.status.store(DOWNLOAD_RUNNING);
    g_download.worker = StartThread("HTTP download", [] {
        const bool ok = (!g_download.first.empty() && httpGetFile(g_download.first)) ||
                        (!g_download.second.empty() && httpGetFile(g_download.second));
        g_download.status.store(ok ? DOWNLOAD_DONE : DOWNLOAD_FAILED);
    });
    if (!g_download.worker.Joinable()) {
        g_download.status.store(DOWNLOAD_FAILED);
        return false;
    }
    return true;
}

void DownloadThread_Join()
{
    if (g_download.worker.Joinable())
        g_download.worker.Join();
}

int32_t GetDownloadStatus() { return g_download.status.load(); }

// The pointer leads into the block itself, not to a copy, so a later start overwrites what it
// shows.
bool GetDownloadResult(int32_t& length, const uint8_t*& data)
{
    if (g_download.status.load() != DOWNLOAD_DONE) {
        length = 0;
        data = nullptr;
        return false;
    }
    length = g_download.length;
    data = g_download.buffer.get();
    return true;
}

int64_t FindContentLength(const std::string& headers)
{
    std::size_t at = 0;
    while (at < headers.size()) {
        const std::size_t end = headers.find('\n', at);
        const std::string line = headers.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (strncasecmp(line.c_str(), "Content-Length", 14) == 0) {
            std::size_t i = 14;
            while (i < line.size() && (line[i] < '0' || line[i] > '9'))
                ++i;
            if (i == line.size())
                return -1;
            int64_t value = 0;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
                value = value * 10 + (line[i] - '0');
                // Tested after each digit, so the value is at most 2^40 before the next
                // multiplication and cannot overflow 64 bits.
                if (value > (int64_t{1} << 40))
                    return -1;
            }
            return value;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return -1;
}

} // namespace QV
