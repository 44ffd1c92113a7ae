// QV::Metrics::Manager: the single owner of everything sent to the web services. Callers build
// a WebRequest, queue it with optional callbacks and forget it; the manager starts at most three
// transfers at a time, polls them once a frame, hands the answers to the callbacks, keeps a
// failed restorable upload for one more try and frees every request when done. At most 33
// requests wait. Shut-down is two steps (StartShutdown, then Update until it returns false) so
// the last upload can leave. Reached through Manager::Get(), null when absent. Main thread only.
#pragma once

#include "game/online/MetricBuffer.h"
#include "game/online/WebRequest.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class SoapRequestBody;
}

namespace QV::Metrics {

// Result codes of every outcome.
enum : int32_t {
    RESULT_OK = 0,
    RESULT_SETUP = 1,    // URL, connection, restore, shut-down, termination
    RESULT_TRANSFER = 2, // transfer failure
    RESULT_RESPONSE = 3, // not "HTTP/1.1 200", or a value or the data missing
};

using ValuesCallback = void (*)(int32_t result, const std::vector<std::string>* values, int32_t user);
using DataCallback = void (*)(int32_t result, int32_t length, const uint8_t* data, int32_t user);

constexpr int MAX_QUEUED = 33;
constexpr int MAX_ACTIVE = 3;

class Manager {
public:
    enum State : int32_t { Running = 0,
                           ShuttingDown = 1,
                           Finished = 2 };

    static bool Create();
    static Manager* Get();
    static void Destroy();
    // Update, and destroy the manager once its shut-down has finished.
    static bool UpdateAndRelease(uint32_t elapsedMs, bool start);

    // Takes ownership of the request when it returns true; a refused request stays the caller's.
    bool QueueRequest(std::unique_ptr<WebRequest>& request, DataCallback data, ValuesCallback values,
                      const std::vector<std::string>* paths, int32_t user);
    // One frame: the timed upload, starting (when start is true), polling and clean-up. False
    // once the shut-down has finished.
    bool Update(uint32_t elapsedMs, bool start);
    // Runs frames until nothing is sending any more, waiting on the sockets in between, for at
    // most 5 s in all.
    bool WaitForSend(bool start);
    void StartShutdown();
    void Terminate();
    bool IsBusy() const { return !m_active.empty() || !m_finished.empty(); }

    int32_t GetState() const { return m_state; }
    int32_t LastResult() const { return m_lastResult; }
    const std::string& LastResultText() const { return m_lastResultText; }
    void SetLastResult(const char* text, int32_t code);
    void ClearLastResult() { SetLastResult("", RESULT_OK); }
    std::size_t QueuedCount() const { return m_queued.size(); }
    std::size_t ActiveCount() const { return m_active.size(); }
    std::size_t FailedCount() const { return m_failed.size(); }
    std::size_t FinishedCount() const { return m_finished.size(); }

    int32_t platform = 0, region = 5, language = 0;
    std::array<uint8_t, 16> clientId = {};
    std::array<uint8_t, 16> gameId = {};
    uint64_t gameNumber = 0;
    uint32_t autoFlushPeriodMs = 900000;
    uint32_t restoreMemoryLimit = 262144;
    uint32_t autoFlushTimerMs = 0;
    // Asked for the metric service URL with a flush reason; null or an empty answer = no upload.
    std::string (*urlProvider)(int32_t reason) = nullptr;
    MetricBuffer buffer;

    // Uploads: on demand for a client (reason "From Game"), and with any reason. The records
    // stay when the upload cannot leave, unless discarding is asked for.
    void FlushMetrics(const uint8_t* clientId);
    void FlushWithReason(int32_t reason, const uint8_t* clientId, bool discard);
    void WriteClientHeader(SoapRequestBody& body, const uint8_t* clientId,
                           const char* contractNamespace = METRIC_CONTRACT_NAMESPACE) const;
    void BeginGame(const uint8_t* client, const uint8_t* game, uint64_t number);
    void EndGame(const uint8_t* client);
    // The add of one record (Metrics::AddMetric goes through it).
    bool Add(const uint8_t* clientId, const MetricRecord& record);
    // The same for a record of a number with an optional key, built only when it is stored.
    bool AddNumber(const uint8_t* clientId, uint32_t idWord, uint64_t value, const char* key);

private:
    struct Entry {
        std::unique_ptr<WebRequest> request;
        DataCallback data = nullptr;
        ValuesCallback values = nullptr;
        std::vector<std::string> paths;
        int32_t user = 0;
    };

    bool RunFrame(uint32_t elapsedMs, bool start);
    // Counts one more add folded into a buffered record, ages it and flushes at the limits.
    void Folded(MetricRecord& found);
    bool Upload(const uint8_t* clientId, const std::string& url);
    void StartQueued();
    void RestoreFailed();
    void Completed(Entry& entry);
    void FailedEntry(Entry&& entry);
    void Finish(Entry&& entry, bool log = true);
    void TellFailure(Entry& entry, int32_t code);
    void CleanupFinished();
    void FailAll(std::deque<Entry>& list, const char* text);

    int32_t m_state = Running;
    int32_t m_lastResult = RESULT_OK;
    std::string m_lastResultText;
    std::deque<Entry> m_queued, m_active, m_failed, m_finished;
    std::deque<Entry> m_stillActive; // empty between frames; see RunFrame
    int m_frameDepth = 0;
};

// The forms for callers that may run without a manager: each does nothing, or answers its
// default, when none exists (queueing false, counts 0, platform, region and language -1, the last
// result 1, not busy).
bool QueueValuesRequest(int32_t user, ValuesCallback values, const std::vector<std::string>& paths,
                        std::unique_ptr<WebRequest>& request);
bool QueueDataRequest(int32_t user, std::unique_ptr<WebRequest>& request, DataCallback data);
// An upload of the buffered records for the client ("From Game"); nothing without a manager.
void FlushMetrics(const uint8_t* clientId);
// Frames until nothing is sending any more, for at most 5 s; true at once without a manager
// (nothing is sending), false when the wait ran out.
bool WaitForSend(bool start);
void StartShutdown();
void Terminate();
bool IsBusy();
bool ManagerAbsent();
// Installs the provider the manager asks for the metric service URL (null: no uploads).
void SetURLProvider(std::string (*provider)(int32_t reason));
void BeginGame(const uint8_t* client, const uint8_t* game, uint64_t number);
void EndGame(const uint8_t* client);
int32_t GetPlatform();
int32_t GetRegion();
int32_t GetLanguage();
void SetPlatform(int32_t platform);
void SetRegion(int32_t region);
void SetLanguage(int32_t language);
uint32_t GetBufferedCount();
uint32_t GetBufferCapacity();
int32_t GetLastResult();
void SetLastResult(const char* text, int32_t code);
void ClearLastResult();
void SetNetLogThreshold(int level);

// The region a manager starts with, from the region class of the user's locale (1 North
// America, 3 Europe, 4 Japan, 7 Rest of Asia, else Rest of World), and the language, from the
// engine's language type (English for a type the service has no language for).
int32_t RegionOfClass(int regionClass);
int32_t LanguageOfType(int languageType);

// Platform, region and language names; "[INVALID]" out of range.
const char* PlatformName(int32_t index);
const char* RegionName(int32_t index);
const char* LanguageName(int32_t index);

bool OptOut();
void SetOptOut(bool value);

// The local time as 17 decimal digits YYYYMMDDhhmmssmmm; 0 when the clock cannot be read.
uint64_t MakeTimeStampId();
uint64_t MakeTimeStampId(const qvDateTime& time);
// 16 bytes in memory order as 8-4-4-4-12 lower-case hexadecimal digits.
std::string GuidToString(const uint8_t* bytes);
// Parses GUID text of exactly that form (either case); false for anything else.
bool GuidFromString(const std::string& text, std::array<uint8_t, 16>& out);

} // namespace QV::Metrics
