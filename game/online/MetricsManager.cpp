/*
 * Carries web requests from being queued to being freed and reports their outcome through
 * callbacks. An entry moves from the queued list to the active one, and from there to the finished
 * list, or to the failed list when its transfer can be restored. RunFrame drives these moves once
 * a frame, and an entry is freed only from the finished list. StartShutdown fails all that is
 * left, after which further updates lead to the Finished state and UpdateAndRelease destroys the
 * manager. The free functions near the end forward to the single manager and have a set answer
 * when there is none.
 */
#include "game/online/MetricsManager.h"

#include "game/online/SoapRequestBody.h"

#include "engine/system/Language.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>

namespace QV::Metrics {

namespace {

// The one manager, owned here: Create fills it, Destroy empties it. Pointers from Get are dead
// after Destroy.
std::unique_ptr<Manager> g_manager;
// Kept apart from the manager so that the player's choice can be set before it exists and outlives
// it. It is atomic, so reading it needs no lock.
std::atomic<bool> g_optOut{false};

// The position in each table is the stored setting. RegionOfClass, LanguageOfType and the limits
// in the script setters depend on this order and length, so entries cannot be moved or added here
// alone.
const char* const kPlatforms[] = {"PC", "PSN", "XBLA", "IOS", "Android"};
const char* const kRegions[] = {"None", "North America", "Japan", "Europe", "Rest of Asia", "Rest of World"};
const char* const kLanguages[] = {"English", "French", "German", "Italian",
                                  "Spanish", "Japanese", "Korean", "Russian",
                                  "Brazilian Portuguese"};

// The table's length comes from its type, so the check follows the table when it grows. The -1
// that the getters give without a manager ends as "[INVALID]".
template <std::size_t N>
const char* nameOf(const char* const (&table)[N], int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : "[INVALID]";
}

// The pointer belongs to the request's string and lasts only as long as the request and its URL
// stay unchanged.
const char* url(const WebRequest& request) { return request.url.c_str(); }

} // namespace

// Turns the game's region class into an index of kRegions. The two number the regions differently:
// class 4 becomes 2 and class 7 becomes 4. Unknown classes become 5, and 0 ("None") is never
// returned.
int32_t RegionOfClass(int regionClass)
{
    switch (regionClass) {
    case 1: return 1;  // North America
    case 3: return 3;  // Europe
    case 4: return 2;  // Japan
    case 7: return 4;  // Rest of Asia
    default: return 5; // Rest of World
    }
}

// Turns the game's language type into an index of kLanguages. Types 4 and 5 become 4 and 3,
// because Italian stands before Spanish in that table, and both 7 and 12 become 8. Any type not
// listed counts as English.
int32_t LanguageOfType(int languageType)
{
    switch (languageType) {
    case 2: return 1; // French
    case 3: return 2; // German
    case 4: return 4; // Spanish
    case 5: return 3; // Italian
    case 7:
    case 12: return 8; // Brazilian Portuguese
    case 8: return 5;  // Japanese
    case 10: return 6; // Korean
    case 11: return 7; // Russian
    default: return 0; // English
    }
}

// Returns false and leaves the existing manager as it is when there is one already. Region and
// language start from the game's own settings; later calls to the setters override them.
bool Manager::Create()
{
    if (g_manager)
        return false;
    g_manager = std::make_unique<Manager>();
    g_manager->region = RegionOfClass(qv_GetLanguageRegion());
    g_manager->language = LanguageOfType(qv_CurrentLanguageType());
    StartMetricClock();
    return true;
}

Manager* Manager::Get() { return g_manager.get(); }

void Manager::Destroy()
{
    // The early return keeps the clock calls paired: StopMetricClock runs once for each manager
    // made, however often Destroy is called.
    if (!g_manager)
        return;
    g_manager.reset();
    StopMetricClock();
}

// Returns true while the manager still needs updating. The update that reaches Finished still
// gives true, so the manager is destroyed on the call after it.
bool Manager::UpdateAndRelease(uint32_t elapsedMs, bool start)
{
    if (!g_manager)
        return false;
    if (g_manager->Update(elapsedMs, start))
        return true;
    Destroy();
    return false;
}

void Manager::SetLastResult(const char* text, int32_t code)
{
    m_lastResult = code;
    m_lastResultText = text ? text : "";
}

// Takes the request over only on success: on false the caller's pointer still holds it. A full
// queue or a manager that is not Running is refused without touching the last result, while a
// missing request or one not in the Ready state sets RESULT_SETUP. The paths are copied, so the
// caller's list need not outlive the call.
bool Manager::QueueRequest(std::unique_ptr<WebRequest>& request, DataCallback data, ValuesCallback values,
                           const std::vector<std::string>* paths, int32_t user)
{
    if (m_state != Running || m_queued.size() >= static_cast<std::size_t>(MAX_QUEUED))
        return false;
    ClearLastResult();
    if (!request || request->state != WebRequest::Ready) {
        SetLastResult("Error: Invalid request", RESULT_SETUP);
        return false;
    }
    Entry entry;
    // The caller's pointer is null from here on, which is why the log line below reads the entry.
    entry.request = std::move(request);
    entry.data = data;
    entry.values = values;
    if (paths)
        entry.paths = *paths;
    entry.user = user;
    NetLog(1, "req{%s} => Queued", url(*entry.request));
    m_queued.push_back(std::move(entry));
    return true;
}

bool Manager::Update(uint32_t elapsedMs, bool start)
{
    switch (m_state) {
    case Running: RunFrame(elapsedMs, start); return true;
    case ShuttingDown:
        // This empties the finished list, so the shutdown normally completes in the first update
        // after StartShutdown.
        CleanupFinished();
        if (m_finished.empty()) {
            NetLog(1, "QV::Metrics::Manager::Update - All requests finished");
            m_state = Finished;
        }
        return true;
    default: return false;
    }
}

// Runs one frame and returns true when no request is still waiting to be sent, which is what
// WaitForSend looks for. With start false, nothing new is started or restored and only the active
// transfers advance.
bool Manager::RunFrame(uint32_t elapsedMs, bool start)
{
    // A period of 0 turns the timed upload off. The timer restarts at 0 even when the flush is
    // skipped, and surplus time is dropped: with a period of 1000 and frames of 400 ms it reaches
    // 1200 on the third frame, then starts again from 0.
    if (autoFlushPeriodMs > 0) {
        autoFlushTimerMs += elapsedMs;
        if (autoFlushTimerMs >= autoFlushPeriodMs) {
            if (std::any_of(clientId.begin(), clientId.end(), [](uint8_t b) { return b != 0; }) && buffer.count > 0 &&
                !OptOut())
                FlushWithReason(FLUSH_AUTO_TIMER, clientId.data(), false);
            autoFlushTimerMs = 0;
        }
    }
    // Nothing queued, running, to retry or to free: the frame only lets the transfer layer run.
    if (m_queued.empty() && m_active.empty() && m_failed.empty() && m_finished.empty()) {
        WebRequest_Pump();
        return true;
    }
    if (start) {
        // Queued requests come first, so they get the free places before failed ones are tried
        // again.
        StartQueued();
        RestoreFailed();
    }
    for (Entry& entry : m_active)
        if (entry.request->state == WebRequest::Running)
            WebRequest_Send(*entry.request);
    WebRequest_Pump();
    bool allSent = true;
    // The transfers still running, gathered in order. The outermost frame reuses a kept list, so
    // a frame allocates nothing; a frame run from inside a callback (a flush that waits for its
    // send) gathers into its own.
    std::optional<std::deque<Entry>> nested;
    std::deque<Entry>& still = m_frameDepth == 0 ? m_stillActive : nested.emplace();
    ++m_frameDepth;
    while (!m_active.empty()) {
        // The entry leaves the list before its callback runs, so a frame run from inside that
        // callback cannot meet it a second time. Such a frame puts its own survivors back into
        // m_active, and this loop then goes on with them.
        Entry entry = std::move(m_active.front());
        m_active.pop_front();
        WebRequest& request = *entry.request;
        if (request.state == WebRequest::Completed) {
            // The callbacks read the response, so they run before the entry goes to the finished
            // list, where it may be freed.
            Completed(entry);
            Finish(std::move(entry));
        } else if (request.state == WebRequest::Failed) {
            FailedEntry(std::move(entry));
        } else {
            const WebRequestConnection* connection = request.connection;
            // With no connection yet, or still Ready, the request cannot have gone out.
            if (!connection || request.state == WebRequest::Ready)
                allSent = false;
            still.push_back(std::move(entry));
        }
    }
    --m_frameDepth;
    // m_active is empty at this point, so the swap puts the survivors in place and leaves the kept
    // list empty for the next frame.
    m_active.swap(still);
    still.clear();
    // A transfer not yet past its request still counts as sending.
    if (WebRequest_RunningCount() > 0 && !m_active.empty())
        allSent = false;
    CleanupFinished();
    return allSent;
}

void Manager::StartQueued()
{
    // Finished entries count against the limit because they are not freed yet. A start that fails
    // therefore still uses up a place until CleanupFinished runs.
    while (m_active.size() + m_finished.size() < static_cast<std::size_t>(MAX_ACTIVE) && !m_queued.empty()) {
        Entry entry = std::move(m_queued.front());
        m_queued.pop_front();
        WebRequest_Startup(*entry.request);
        if (entry.request->state != WebRequest::Failed) {
            NetLog(1, "req{%s} => Active", url(*entry.request));
            m_active.push_back(std::move(entry));
            continue;
        }
        // Here the callback runs before the last result is set, so it has to take the error from
        // its code argument. FailedEntry does it in the other order.
        TellFailure(entry, static_cast<int32_t>(entry.request->errorKind));
        SetLastResult(entry.request->errorText.c_str(), static_cast<int32_t>(entry.request->errorKind));
        NetLog(2, "req{%s} - Error: %s", url(*entry.request), entry.request->errorText.c_str());
        Finish(std::move(entry));
    }
}

// Gives kept failures another try, oldest first, while there is room among the active ones. A
// request that is not Running after the attempt is reported as failed and finished for good.
void Manager::RestoreFailed()
{
    while (m_active.size() < static_cast<std::size_t>(MAX_ACTIVE) && !m_failed.empty()) {
        Entry entry = std::move(m_failed.front());
        m_failed.pop_front();
        WebRequest& request = *entry.request;
        NetLog(1, "req{%s} => Restore", url(request));
        // When Restore returns true, the request is cleaned up and started from the beginning;
        // otherwise its state is judged as Restore left it.
        if (WebRequest_Restore(request)) {
            WebRequest_Cleanup(request);
            WebRequest_Startup(request);
        }
        if (request.state == WebRequest::Running) {
            NetLog(1, "req{%s} => Active", url(request));
            m_active.push_back(std::move(entry));
            continue;
        }
        TellFailure(entry, static_cast<int32_t>(request.errorKind));
        SetLastResult(request.errorText.c_str(), static_cast<int32_t>(request.errorKind));
        NetLog(2, "req{%s} -Error: %s", url(request), request.errorText.c_str());
        Finish(std::move(entry));
    }
}

// Reports a transfer that ran to its end, which does not yet mean success. A bad HTTP status gives
// both callbacks RESULT_RESPONSE and no data. Otherwise the values callback runs first, then the
// data callback; an entry may have either or both.
void Manager::Completed(Entry& entry)
{
    WebRequest& request = *entry.request;
    if (!WebRequest_IsStatusOK(request)) {
        std::string text = "Error: Invalid server response - \"" + request.statusLine + "\"";
        SetLastResult(text.c_str(), RESULT_RESPONSE);
        NetLog(2, "req{%s} - %s", url(request), text.c_str());
        // The answer of a failed call says what went wrong; a long one is cut.
        const std::string answer(request.response.begin(),
                                 request.response.begin() + std::min<std::size_t>(request.response.size(), 1024));
        NetLog(2, "req{%s} - Response:\n%s", url(request), answer.c_str());
        if (entry.values)
            entry.values(RESULT_RESPONSE, nullptr, entry.user);
        if (entry.data)
            entry.data(RESULT_RESPONSE, 0, nullptr, entry.user);
        return;
    }
    // Set before the values are looked for, so that a missing one can replace it; the callbacks
    // are then given whatever stands here.
    SetLastResult("Operation Completed Successfully", RESULT_OK);
    if (entry.values) {
        std::vector<std::string> values;
        bool allFound = true;
        // Exactly one value is added for each path, found or not, so positions in the two lists
        // always match. An empty path asks for the whole response. A missing value does not stop
        // the search: the callback still gets the list, with RESULT_RESPONSE as its code.
        for (const std::string& path : entry.paths) {
            std::string value;
            if (path.empty())
                value.assign(request.response.begin(), request.response.end());
            else if (!SoapResponse_GetXMLValue(value, path.c_str(), request))
                allFound = false;
            values.push_back(std::move(value));
        }
        if (!allFound)
            SetLastResult("Error: Failed to find required response value(s)", RESULT_RESPONSE);
        entry.values(m_lastResult, &values, entry.user);
    }
    if (entry.data) {
        if (!request.response.empty()) {
            // The code passed is the current last result, so a value missing above is reported
            // here too, even though the data is present.
            entry.data(m_lastResult, static_cast<int32_t>(request.response.size()), request.response.data(),
                       entry.user);
        } else {
            SetLastResult("Error: Failed to find response data", RESULT_RESPONSE);
            entry.data(RESULT_RESPONSE, 0, nullptr, entry.user);
        }
    }
}

// Decides whether a failure is final. A transfer error on a restorable request is kept for
// RestoreFailed and its callbacks are not told yet; any other failure is reported and finished at
// once.
void Manager::FailedEntry(Entry&& entry)
{
    WebRequest& request = *entry.request;
    SetLastResult(request.errorText.c_str(), static_cast<int32_t>(request.errorKind));
    if (request.errorKind == WebRequest::ErrorTransfer && request.restorable) {
        WebRequest_Reset(request);
        NetLog(1, "req{%s} => Failed", url(request));
        m_failed.push_back(std::move(entry));
        auto memory = [this] {
            std::size_t sum = 0;
            for (const Entry& kept : m_failed)
                sum += WebRequest_MemoryUsed(*kept.request);
            return sum;
        };
        // Drops the oldest kept requests until the rest fit the limit, adding up the sum again
        // each time. With a limit of 100 and requests of 60, 30 and 40, the sum of 130 is too
        // much, so the 60 goes and 70 remain. A request larger than the limit on its own is
        // dropped as well.
        while (!m_failed.empty() && memory() > restoreMemoryLimit) {
            Entry oldest = std::move(m_failed.front());
            m_failed.pop_front();
            Finish(std::move(oldest));
        }
        return;
    }
    TellFailure(entry, static_cast<int32_t>(request.errorKind));
    Finish(std::move(entry));
}

// Both callbacks get the code with null in place of their data, so they must test the code or the
// pointer before reading.
void Manager::TellFailure(Entry& entry, int32_t code)
{
    if (entry.values)
        entry.values(code, nullptr, entry.user);
    if (entry.data)
        entry.data(code, 0, nullptr, entry.user);
}

// Only moves the entry to the finished list; freeing waits for CleanupFinished. References to the
// request that a caller still holds thus stay valid when this returns.
void Manager::Finish(Entry&& entry, bool log)
{
    if (log)
        NetLog(1, "req{%s} => Finished", url(*entry.request));
    m_finished.push_back(std::move(entry));
}

void Manager::CleanupFinished()
{
    while (!m_finished.empty()) {
        Entry entry = std::move(m_finished.front());
        m_finished.pop_front();
        // Cleanup comes before Destroy, and the request object itself goes when the entry leaves
        // scope.
        WebRequest_Cleanup(*entry.request);
        WebRequest_Destroy(*entry.request);
    }
}

// Blocks the caller for up to about five seconds, running frames until one reports that everything
// is sent. It returns false when time runs out or the manager stops Running, which a callback can
// bring about. The steady clock keeps the deadline right when the system time is changed.
bool Manager::WaitForSend(bool start)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(5000);
    auto last = Clock::now();
    while (m_state == Running) {
        const auto now = Clock::now();
        // The real time spent goes into the frame, so the timed upload keeps counting during the
        // wait.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        last = now;
        if (RunFrame(static_cast<uint32_t>(elapsed), start))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        // Waits at most 50 ms at a time and never past the deadline: with 4000 ms left it asks for
        // 50, with 30 left for 30.
        WebRequest_Wait(static_cast<int>(std::min<long long>(left, 50)));
    }
    return false;
}

// Marks every entry of the list as a setup failure, tells its callbacks and passes it to the
// finished list. The list is read afresh on each round, so an entry added by a callback would be
// handled too.
void Manager::FailAll(std::deque<Entry>& list, const char* text)
{
    while (!list.empty()) {
        Entry entry = std::move(list.front());
        list.pop_front();
        WebRequest& request = *entry.request;
        request.state = WebRequest::Failed;
        request.errorKind = WebRequest::ErrorSetup;
        request.errorText = std::string("Error: ") + text;
        NetLog(2, "req{%s} - Failed (%s)", url(request), request.errorText.c_str());
        if (entry.values)
            entry.values(RESULT_SETUP, nullptr, entry.user);
        if (entry.data)
            entry.data(RESULT_SETUP, 0, nullptr, entry.user);
        Finish(std::move(entry));
    }
}

void Manager::StartShutdown()
{
    NetLog(1, "QV::Metrics::Manager::StartShutdown - Queued=%d, Active=%d, Failed=%d, Finished=%d",
           static_cast<int>(m_queued.size()), static_cast<int>(m_active.size()), static_cast<int>(m_failed.size()),
           static_cast<int>(m_finished.size()));
    // Has to come before the lists are failed: QueueRequest refuses once the state is not Running,
    // so a callback cannot queue a new request while the lists are being emptied.
    m_state = ShuttingDown;
    FailAll(m_queued, "System Shutdown");
    FailAll(m_active, "System Shutdown - Terminate");
    FailAll(m_failed, "System Shutdown");
}

// Fails just the active requests; queued and failed ones stay in their lists. The state is set to
// Running first, so later updates take the normal frame path and also free what is finished here.
void Manager::Terminate()
{
    m_state = Running;
    while (!m_active.empty()) {
        Entry entry = std::move(m_active.front());
        m_active.pop_front();
        WebRequest& request = *entry.request;
        request.state = WebRequest::Failed;
        request.errorKind = WebRequest::ErrorSetup;
        request.errorText = "Error: Murder Metrics - Terminate";
        NetLog(2, "req{%s} - Failed (%s)", url(request), request.errorText.c_str());
        TellFailure(entry, RESULT_SETUP);
        Finish(std::move(entry), false);
    }
}

const char* PlatformName(int32_t index) { return nameOf(kPlatforms, index); }
const char* RegionName(int32_t index) { return nameOf(kRegions, index); }
const char* LanguageName(int32_t index) { return nameOf(kLanguages, index); }

// False also means there is no manager; the request then still belongs to the caller.
bool QueueValuesRequest(int32_t user, ValuesCallback values, const std::vector<std::string>& paths,
                        std::unique_ptr<WebRequest>& request)
{
    Manager* manager = Manager::Get();
    return manager && manager->QueueRequest(request, nullptr, values, &paths, user);
}

bool QueueDataRequest(int32_t user, std::unique_ptr<WebRequest>& request, DataCallback data)
{
    Manager* manager = Manager::Get();
    return manager && manager->QueueRequest(request, data, nullptr, nullptr, user);
}

void FlushMetrics(const uint8_t* clientId)
{
    if (Manager* manager = Manager::Get())
        manager->FlushMetrics(clientId);
}

bool WaitForSend(bool start)
{
    Manager* manager = Manager::Get();
    // Without a manager there is nothing to send, so the wait counts as done.
    return !manager || manager->WaitForSend(start);
}

void StartShutdown()
{
    if (Manager* manager = Manager::Get())
        manager->StartShutdown();
}

void Terminate()
{
    if (Manager* manager = Manager::Get())
        manager->Terminate();
}

bool IsBusy()
{
    const Manager* manager = Manager::Get();
    return manager && manager->IsBusy();
}

bool ManagerAbsent() { return Manager::Get() == nullptr; }

void SetURLProvider(std::string (*provider)(int32_t reason))
{
    if (Manager* manager = Manager::Get())
        manager->urlProvider = provider;
}

void BeginGame(const uint8_t* client, const uint8_t* game, uint64_t number)
{
    if (Manager* manager = Manager::Get())
        manager->BeginGame(client, game, number);
}

void EndGame(const uint8_t* client)
{
    if (Manager* manager = Manager::Get())
        manager->EndGame(client);
}

int32_t GetPlatform()
{
    const Manager* manager = Manager::Get();
    // -1 stands for "no manager" and is outside the name table, so PlatformName gives "[INVALID]"
    // for it.
    return manager ? manager->platform : -1;
}

int32_t GetRegion()
{
    const Manager* manager = Manager::Get();
    return manager ? manager->region : -1;
}

int32_t GetLanguage()
{
    const Manager* manager = Manager::Get();
    return manager ? manager->language : -1;
}

// Stores the number without a range check, which is left to the caller. A call made while there is
// no manager has no effect and is not remembered.
void SetPlatform(int32_t platform)
{
    if (Manager* manager = Manager::Get())
        manager->platform = platform;
}

void SetRegion(int32_t region)
{
    if (Manager* manager = Manager::Get())
        manager->region = region;
}

void SetLanguage(int32_t language)
{
    if (Manager* manager = Manager::Get())
        manager->language = language;
}

uint32_t GetBufferedCount()
{
    const Manager* manager = Manager::Get();
    return manager ? manager->buffer.count : 0;
}

uint32_t GetBufferCapacity()
{
    const Manager* manager = Manager::Get();
    return manager ? static_cast<uint32_t>(manager->buffer.records.size()) : 0;
}

int32_t GetLastResult()
{
    const Manager* manager = Manager::Get();
    // With no manager the answer is RESULT_SETUP, so the absence reads as an error.
    return manager ? manager->LastResult() : RESULT_SETUP;
}

void SetLastResult(const char* text, int32_t code)
{
    if (Manager* manager = Manager::Get())
        manager->SetLastResult(text, code);
}

void ClearLastResult()
{
    if (Manager* manager = Manager::Get())
        manager->ClearLastResult();
}

void SetNetLogThreshold(int level) { NetLog_SetThreshold(level); }

bool OptOut() { return g_optOut.load(); }
void SetOptOut(bool value) { g_optOut.store(value); }

// Writes the date and time as digits, largest unit first, and reads them back as one number, so a
// later time gives a larger id. The zero padding keeps every field in its place: hour 7, minute 8,
// second 9 and 42 ms end the number in 070809042. The 17 digits fit in 64 bits. An unset time
// gives 0.
uint64_t MakeTimeStampId(const qvDateTime& t)
{
    if (!qv_DateTime_IsSet(t))
        return 0;
    char text[48];
    std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u%03u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return std::strtoull(text, nullptr, 10);
}

// Uses the local clock, so ids can repeat or step back when that clock is set back. It gives 0
// when the time cannot be read.
uint64_t MakeTimeStampId()
{
    qvDateTime now;
    if (!qv_GetLocalDateTime(now))
        return 0;
    return MakeTimeStampId(now);
}

// Needs 16 readable bytes and writes them in stored order, without swapping any group, as 32
// lower-case digits with four dashes: 36 characters. The byte 63 becomes "3f".
std::string GuidToString(const uint8_t* bytes)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// Reads the form GuidToString writes, and upper-case digits as well. The output is set only on
// success, so after false it still holds its old value.
bool GuidFromString(const std::string& text, std::array<uint8_t, 16>& out)
{
    if (text.size() != 36)
        return false;
    std::array<uint8_t, 16> bytes = {};
    int index = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Dashes belong at these four places. An even number of digits lies between them, so the
        // index always lands on them exactly and a pair never spans one. With the length fixed at
        // 36, the last pair is at 34 and 35, inside the text.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            ++i;
            continue;
        }
        auto digit = [](char c) {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The digits '3' and 'f' give 3 * 16 + 15 = 63. The 32 digits fill exactly the 16 bytes.
        bytes[index++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    out = bytes;
    return true;
}

} // namespace QV::Metrics
