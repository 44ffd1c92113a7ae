/*
 * Buffers metric records in memory, folds repeats together and uploads them as a SOAP request. An
 * add looks for a matching record by a memoised slot, then by binary search; a match is combined
 * in place, and a miss takes a new slot. Records of the combining behaviours sit sorted at the
 * front of one fixed buffer, while duplicates fill it downwards from the end. Times are ages
 * counted from the buffer's first record, read from a clock that a small thread keeps while a
 * manager lives. A flush asks the URL provider for an address, queues the upload and empties the
 * buffer once the request is accepted; forced flushes empty it regardless.
 */
#include "game/online/MetricBuffer.h"

#include "engine/system/BuildInfo.h"
#include "game/online/MetricsManager.h"
#include "game/online/SoapRequestBody.h"

#include "engine/system/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>

namespace QV::Metrics {

const char* const METRIC_CONTRACT_NAMESPACE =
    "http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.Metrics";

namespace {

// Added to each reading in nowMs, so it shifts stamps and ages alike. An offset set before the
// buffer is stamped cancels out; one raised afterwards ages the buffer.
int64_t g_clockOffset = 0;

// Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345. If the wanted clock cannot be
// read, the plain monotonic clock stands in for it.
int64_t readClock(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Every add ages its record in whole milliseconds, and a read of the system clock costs as
// much as the rest of an add. So while a manager lives a small thread keeps the monotonic
// milliseconds in an atomic, refreshed each millisecond, and an add reads that; without one
// (or when the thread cannot start) the coarse clock, the kernel's tick, is read directly.
class ClockTicker {
public:
    ~ClockTicker() { Stop(); }
    void Start()
    {
        // Starts are counted, so a second user shares the running thread and each Start needs its
        // own Stop.
        if (m_users++ > 0)
            return;
        m_stop = false;
        // Stored before the thread exists, so that Kept has a valid reading at once instead of -1
        // until the first pass of Run.
        m_ms.store(readClock(CLOCK_MONOTONIC), std::memory_order_relaxed);
        m_thread = QV::StartThread("MetricClock", [this] { Run(); });
        if (!m_thread.Joinable())
            m_ms.store(-1, std::memory_order_relaxed);
    }
    void Stop()
    {
        if (m_users == 0 || --m_users > 0)
            return;
        {
            // The flag is set under the lock Run holds while it tests it. Otherwise the change
            // could fall between the test and the sleep, and the wake-up would be lost until the
            // next timeout.
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.Joinable())
            m_thread.Join();
        // Done after the join: a still running thread could overwrite the -1, and readers would
        // then go on using a frozen time.
        m_ms.store(-1, std::memory_order_relaxed);
    }
    // The kept milliseconds, or -1 when no thread keeps them.
    int64_t Kept() const { return m_ms.load(std::memory_order_relaxed); }

private:
    void Run()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_stop) {
            m_ms.store(readClock(CLOCK_MONOTONIC), std::memory_order_relaxed);
            // The wait gives up the lock, which lets Stop set the flag, and ends early when the
            // flag is set. A spurious wake-up goes back to waiting because of the predicate.
            m_wake.wait_for(hold, std::chrono::milliseconds(1), [this] { return m_stop; });
        }
    }

    std::atomic<int64_t> m_ms{-1};
    int m_users = 0; // main thread only
    bool m_stop = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    QV::Thread m_thread;
};

ClockTicker g_ticker;

// Both sources count on the same monotonic time line, so a stamp taken from one can be compared
// with a reading from the other. The coarse clock may lag a little, and ageOf absorbs the small
// negative age that can result.
inline int64_t nowMs()
{
    const int64_t kept = g_ticker.Kept();
    return (kept >= 0 ? kept : readClock(CLOCK_MONOTONIC_COARSE)) + g_clockOffset;
}

// Milliseconds since the first record went into the empty buffer. It is 0 for an unstamped buffer
// or a clock that seems to run backwards, and it stops at METRIC_MAX_U32 instead of wrapping, a
// value the add paths treat as the time limit.
inline uint32_t ageOf(const MetricBuffer& buffer)
{
    if (!buffer.stamped)
        return 0;
    const int64_t age = nowMs() - buffer.stampMs;
    if (age <= 0)
        return 0;
    return age >= METRIC_MAX_U32 ? METRIC_MAX_U32 : static_cast<uint32_t>(age);
}

bool isZero(const uint8_t* id)
{
    for (int i = 0; i < 16; ++i)
        if (id[i])
            return false;
    return true;
}

// The sign is the reverse of the usual: a positive result means n comes before e. For example,
// order(3, 5) is 1 and order(5, 3) is -1.
template <class T>
int order(const T& n, const T& e)
{
    return n < e ? 1 : (e < n ? -1 : 0);
}

// Lane widths of the packed types, from the least significant bit.
const std::vector<int>& lanes(uint32_t type)
{
    // Indexed by the type number, so the order of the entries must match the type constants. The
    // first three types have no lanes, and the index is not checked here: callers must have
    // refused types above TYPE_PACKED8x8.
    static const std::vector<int> table[] = {{}, {}, {}, {64}, {32, 32}, {32, 16, 16}, {16, 16, 16, 16}, {16, 16, 16, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8}};
    return table[type];
}

// Treats each lane as an unsigned number of its own. Min and Max can therefore mix the two inputs:
// with two 32-bit lanes, the Max of (high 5, low 1) and (high 2, low 9) is (high 5, low 9).
uint64_t laneWise(uint64_t a, uint64_t b, uint32_t type, int op)
{
    uint64_t out = 0;
    int shift = 0;
    for (int width : lanes(type)) {
        // A 64-bit lane gets its mask separately because shifting a 64-bit value by 64 is
        // undefined.
        const uint64_t mask = width == 64 ? ~0ull : ((1ull << width) - 1);
        const uint64_t x = (a >> shift) & mask, y = (b >> shift) & mask;
        // The mask drops the carry, so a lane wraps without disturbing its neighbour: in 16-bit
        // lanes, 0xFFFF + 2 becomes 1 and the next lane is unaffected.
        const uint64_t r = op == BEHAVIOUR_ACCUMULATE ? ((x + y) & mask) : (op == BEHAVIOUR_MIN ? std::min(x, y) : std::max(x, y));
        out |= r << shift;
        shift += width;
    }
    return out;
}

// The buffer's memo slot for an id word: its bytes folded together, so ids that differ in their
// low byte alone, as neighbouring ids do, never share a slot.
uint32_t memoSlot(uint32_t word) { return (word ^ word >> 8 ^ word >> 16 ^ word >> 24) & ((1u << METRIC_MEMO_BITS) - 1); }

// Accumulate, Min or Max of two values of a numeric type (not String).
uint64_t combineNumbers(uint64_t e, uint64_t n, uint32_t behaviour, uint32_t type)
{
    switch (type) {
    case TYPE_INT: {
        // Min and Max need the signed view: as an unsigned number -3 would be larger than 2. The
        // sum stays unsigned, where overflow is defined to wrap, and gives the same bits.
        const auto a = static_cast<int64_t>(e), b = static_cast<int64_t>(n);
        if (behaviour == BEHAVIOUR_ACCUMULATE)
            return e + n; // wraps
        return static_cast<uint64_t>(behaviour == BEHAVIOUR_MIN ? std::min(a, b) : std::max(a, b));
    }
    case TYPE_FLOAT: {
        // A float lives as its bit pattern in the low 32 bits of the value. It is copied out and
        // back with memcpy, since a numeric cast would convert the number instead of keeping its
        // bits.
        uint32_t bits[2] = {static_cast<uint32_t>(e), static_cast<uint32_t>(n)};
        float a, b;
        std::memcpy(&a, &bits[0], 4);
        std::memcpy(&b, &bits[1], 4);
        const float r = behaviour == BEHAVIOUR_ACCUMULATE ? a + b : (behaviour == BEHAVIOUR_MIN ? std::min(a, b) : std::max(a, b));
        std::memcpy(&bits[0], &r, 4);
        return bits[0];
    }
    case TYPE_PACKED64:
        return behaviour == BEHAVIOUR_ACCUMULATE ? e + n : (behaviour == BEHAVIOUR_MIN ? std::min(e, n) : std::max(e, n));
    default: return laneWise(e, n, type, static_cast<int>(behaviour));
    }
}

// Folds n into the buffered e, which holds the same id word. The sums of whole 64-bit values,
// the commonest fold, are done here; every other fold goes through CombineMetric.
bool foldInto(MetricRecord& e, const MetricRecord& n)
{
    const uint32_t type = IdType(n.idWord);
    if (IdBehaviour(n.idWord) == BEHAVIOUR_ACCUMULATE && e.idWord == n.idWord && (type == TYPE_INT || type == TYPE_PACKED64)) {
        e.value += n.value; // wraps
        return true;
    }
    return CombineMetric(e, n);
}

const char* opName(uint32_t behaviour)
{
    return behaviour == BEHAVIOUR_ACCUMULATE ? "ACC" : (behaviour == BEHAVIOUR_MIN ? "MIN" : "MAX");
}

} // namespace

float MetricRecord::FloatValue() const
{
    const uint32_t bits = static_cast<uint32_t>(value);
    float out;
    std::memcpy(&out, &bits, 4);
    return out;
}

void MetricRecord::SetFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    // Assigning the 32-bit pattern also zeroes the upper half of the value, so nothing of an
    // earlier 64-bit value remains.
    value = bits;
}

// The names are indexed by the reason number, so their order must follow the flush reasons.
// Numbers outside 0 to 5 give "[INVALID]".
const char* FlushReasonName(int32_t reason)
{
    static const char* const names[] = {"New ClientId", "Buffer Full", "Auto Timer",
                                        "Count Limit", "Time Limit", "From Game"};
    return reason >= 0 && reason < 6 ? names[reason] : "[INVALID]";
}

void SetClockOffsetForTests(int64_t milliseconds) { g_clockOffset = milliseconds; }

// Counted: each call must be paired with one StopMetricClock, and the thread ends with the last of
// them.
void StartMetricClock() { g_ticker.Start(); }
void StopMetricClock() { g_ticker.Stop(); }

uint32_t BufferAge(const MetricBuffer& buffer) { return ageOf(buffer); }

// Defines the order inside a group: id word ascending, then keyless records before keyed ones,
// then the key. A positive result places n before e, and 0 means n folds into e. Add's binary
// search relies on this order, so a change here must suit both.
int CompareMetric(const MetricRecord& n, const MetricRecord& e)
{
    if (int r = order(n.idWord, e.idWord))
        return r;
    if (n.key.empty() != e.key.empty())
        return n.key.empty() ? 1 : -1;
    if (int r = order(n.key, e.key))
        return r;
    // Outside Create the value plays no part, so two Accumulate records with the same word and key
    // match whatever they hold. Create records match only on equal contents: values 7 and 8 under
    // one key stay two records, while a second 7 is a repeat.
    if (IdBehaviour(n.idWord) != BEHAVIOUR_CREATE)
        return 0;
    switch (IdType(n.idWord)) {
    case TYPE_INT: return order(static_cast<int64_t>(n.value), static_cast<int64_t>(e.value));
    case TYPE_FLOAT: return order(n.FloatValue(), e.FloatValue());
    case TYPE_STRING: return order(n.text, e.text);
    default: return order(n.value, e.value);
    }
}

// Merges n into e by the behaviour in n's id word. On failure e is left as it was and false is
// returned. The count and time are not touched here; Manager::Folded updates them.
bool CombineMetric(MetricRecord& e, const MetricRecord& n)
{
    if (e.Empty() || n.Empty()) {
        NetLog(2, "Metrics::CombineMetric - Failed to combine metrics (invalid params).");
        return false;
    }
    const uint32_t behaviour = IdBehaviour(n.idWord);
    switch (behaviour) {
    case BEHAVIOUR_REPLACE:
        e.idWord = n.idWord;
        e.value = n.value;
        e.text = n.text;
        return true;
    // Nothing to merge: a Create record matches only an equal one, so the repeat shows up solely
    // in the count.
    case BEHAVIOUR_CREATE: return true;
    case BEHAVIOUR_ACCUMULATE:
    case BEHAVIOUR_MIN:
    case BEHAVIOUR_MAX: break;
    default: NetLog(2, "Metrics::CombineMetric - Failed to combine metrics (unsupported behaviour)."); return false;
    }
    const uint32_t type = IdType(n.idWord);
    if (IdType(e.idWord) != type) {
        NetLog(2, "Metrics::CombineMetric(%s) - Failed to combine metrics (different types).", opName(behaviour));
        return false;
    }
    if (type > TYPE_PACKED8x8) {
        NetLog(2, "Metrics::CombineMetric(%s) - Failed to combine metrics (unsupported type).", opName(behaviour));
        return false;
    }
    if (type == TYPE_STRING) {
        if (behaviour == BEHAVIOUR_ACCUMULATE)
            e.text += n.text;
        else if ((behaviour == BEHAVIOUR_MIN) == (n.text < e.text))
            e.text = n.text;
    } else {
        e.value = combineNumbers(e.value, n.value, behaviour, type);
    }
    return true;
}

// Empties the slots along with the counts and the memo, which must agree with one another.
// Dropping the stamp makes the next record start a new age at 0.
void MetricBuffer::Clear()
{
    for (MetricRecord& record : records)
        record = MetricRecord{};
    count = 0;
    groupCounts = {};
    memo = {};
    stamped = false;
    stampMs = 0;
}

// Gives the front groups in slot order, then the duplicates. Those fill downwards, so the newest
// comes first: added as A, B, C they are listed C, B, A. The pointers refer to the buffer's own
// slots and hold only until it is changed.
std::vector<const MetricRecord*> MetricBuffer::UploadOrder() const
{
    std::vector<const MetricRecord*> out;
    for (uint32_t i = 0; i < FrontCount(); ++i)
        out.push_back(&records[i]);
    const uint32_t firstDuplicate = METRIC_BUFFER_CAPACITY - groupCounts[0];
    for (uint32_t i = firstDuplicate; i < METRIC_BUFFER_CAPACITY; ++i)
        out.push_back(&records[i]);
    return out;
}

// Bookkeeping after a fold. At either limit the buffer is flushed and emptied even if nothing
// could be sent, so the caller must not use the record afterwards.
inline void Manager::Folded(MetricRecord& found)
{
    // Adds 1 until the maximum is reached and 0 from then on, so the count cannot wrap to zero.
    found.count += found.count != METRIC_MAX_U32;
    found.time = ageOf(buffer);
    if (found.count == METRIC_MAX_U32 || found.time == METRIC_MAX_U32)
        FlushWithReason(found.time == METRIC_MAX_U32 ? FLUSH_TIME_LIMIT : FLUSH_COUNT_LIMIT, clientId.data(), true);
}

bool Manager::Add(const uint8_t* id, const MetricRecord& record)
{
    if (m_state != Running)
        return false;
    // Finds a front group's range by adding up the sizes of the groups before it. With two records
    // of behaviour 1 and three of behaviour 2, behaviour 3 starts at slot 5. It does not fit
    // Duplicate, whose records lie at the other end.
    auto group = [this](uint32_t behaviour) {
        uint32_t first = 0;
        for (uint32_t b = 1; b < behaviour; ++b)
            first += buffer.groupCounts[b];
        MetricRecord* begin = buffer.records.data() + first;
        return std::pair{begin, begin + buffer.groupCounts[behaviour]};
    };
    const uint32_t behaviour = IdBehaviour(record.idWord);
    // Behaviours above 5 have no group: counting them would corrupt the layout.
    if (behaviour > BEHAVIOUR_CREATE || IdType(record.idWord) > TYPE_PACKED8x8)
        return false;
    // Records carry no client id of their own; an upload names one client for all of them. So what
    // is buffered is offered for upload under the old id before that id is overwritten.
    if (std::memcmp(id, clientId.data(), 16) != 0) {
        if (!isZero(clientId.data()) && buffer.count > 0 && !OptOut() && urlProvider) {
            const std::string url = urlProvider(FLUSH_NEW_CLIENT_ID);
            if (!url.empty() && Upload(clientId.data(), url))
                buffer.Clear();
        }
        std::memcpy(clientId.data(), id, 16);
    }
    // A record that folds into a buffered one needs no room: the full buffer is flushed only
    // when a new slot is wanted, so a full buffer of combining records is not thrown away.
    // The group is sorted by id word first, so a halving search on the word alone finds the
    // run of records with that word; keys and values then order the run. Records without keys
    // that are not Create ones tie with the run's keyless front.
    const uint32_t word = record.idWord;
    const bool plain = record.key.empty() && behaviour != BEHAVIOUR_CREATE;
    const auto tie = [&record, plain](const MetricRecord& e) { return plain && e.key.empty() ? 0 : CompareMetric(record, e); };
    const auto place = [&](MetricRecord* begin, MetricRecord* end) {
        // A plain record can stop at the first record with its word, since a keyless match would
        // stand there. If there is none, the same spot is the right place to insert it, ahead of
        // the keyed records.
        MetricRecord* found = std::partition_point(begin, end, [word](const MetricRecord& e) { return e.idWord < word; });
        if (!plain)
            found = std::partition_point(found, end, [&](const MetricRecord& e) { return e.idWord == word && tie(e) < 0; });
        return found;
    };
    const auto fold = [&](MetricRecord& found) {
        if (!foldInto(found, record))
            return false;
        Folded(found);
        return true;
    };
    uint32_t position = 0;
    // Duplicates are never matched, so each of them takes a slot of its own.
    if (behaviour != BEHAVIOUR_DUPLICATE) {
        // The slot last found for a like id word is tried first. The front region holds each
        // record once, so a slot whose record matches is the one the search would find.
        uint16_t& memo = buffer.memo[memoSlot(word)];
        // The memo is a hint: inserts shift records without updating it. The bound keeps out free
        // slots and duplicates, and the word and tie tests below reject a slot that now holds
        // another record, after which the search takes over.
        if (memo < buffer.FrontCount()) {
            MetricRecord& seen = buffer.records[memo];
            if (seen.idWord == word && tie(seen) == 0)
                return fold(seen);
        }
        auto [begin, end] = group(behaviour);
        MetricRecord* found = place(begin, end);
        position = static_cast<uint32_t>(found - buffer.records.data());
        if (found != end && found->idWord == word && tie(*found) == 0) {
            memo = static_cast<uint16_t>(position);
            return fold(*found);
        }
    }
    bool flushed = false;
    if (buffer.count == METRIC_BUFFER_CAPACITY) {
        // The discard flag makes room even when the upload is refused, there is no URL or the
        // player has opted out. The new record is then stored in an empty buffer.
        FlushWithReason(FLUSH_BUFFER_FULL, clientId.data(), true);
        flushed = true;
    }
    if (buffer.count == METRIC_BUFFER_CAPACITY)
        return false;

    uint32_t slot;
    if (behaviour == BEHAVIOUR_DUPLICATE) {
        // With two duplicates held, the next one goes into the third slot from the end.
        slot = METRIC_BUFFER_CAPACITY - buffer.groupCounts[0] - 1;
    } else {
        // The place found above holds unless the flush emptied the buffer.
        if (flushed) {
            auto [begin, end] = group(behaviour);
            position = static_cast<uint32_t>(place(begin, end) - buffer.records.data());
        }
        slot = position;
        buffer.memo[memoSlot(word)] = static_cast<uint16_t>(slot);
        // Opens a gap by moving the later front records up one slot, working from the back so that
        // none is overwritten before it is moved. It needs a free slot between the front and the
        // duplicates, which the capacity check above ensures.
        std::move_backward(buffer.records.begin() + slot, buffer.records.begin() + buffer.FrontCount(),
                           buffer.records.begin() + buffer.FrontCount() + 1);
    }
    // The stamp must be set before the age is taken below, so that the first record gets time 0.
    if (buffer.count == 0) {
        buffer.stamped = true;
        buffer.stampMs = nowMs();
    }
    MetricRecord& stored = buffer.records[slot];
    stored = record;
    stored.count = 1;
    stored.time = ageOf(buffer);
    ++buffer.count;
    // Raised only after the shift, because the group ranges and the front's extent are worked out
    // from these counts.
    ++buffer.groupCounts[behaviour];
    // Unlike the limit flush after a fold, this one empties the buffer only if the upload is
    // accepted, so the record just stored is otherwise kept.
    if (stored.time == METRIC_MAX_U32 && !OptOut() && urlProvider) {
        const std::string url = urlProvider(FLUSH_TIME_LIMIT);
        if (!url.empty() && Upload(clientId.data(), url))
            buffer.Clear();
    }
    return true;
}

bool Manager::AddNumber(const uint8_t* id, uint32_t word, uint64_t value, const char* key)
{
    // A keyless Replace, Accumulate, Min or Max of a number whose record was found before
    // folds in place; everything else, and every miss, goes the whole way with a record.
    const uint32_t behaviour = IdBehaviour(word), type = IdType(word);
    // The id must equal the current client's, because the change of client is handled in Add.
    // Create is left out since its match depends on the value, and Duplicate since it never folds.
    if (m_state == Running && (!key || !*key) && behaviour >= BEHAVIOUR_REPLACE && behaviour < BEHAVIOUR_CREATE &&
        type != TYPE_STRING && type <= TYPE_PACKED8x8 && std::memcmp(id, clientId.data(), 16) == 0) {
        const uint16_t memo = buffer.memo[memoSlot(word)];
        if (memo < buffer.FrontCount()) {
            MetricRecord& seen = buffer.records[memo];
            if (seen.idWord == word && seen.key.empty()) {
                if (behaviour == BEHAVIOUR_ACCUMULATE && (type == TYPE_INT || type == TYPE_PACKED64)) {
                    seen.value += value; // wraps
                } else if (behaviour == BEHAVIOUR_REPLACE) {
                    seen.value = value;
                    // Keeps the result the same as CombineMetric's Replace, which would copy the
                    // empty text of a numeric record.
                    seen.text.clear();
                } else {
                    seen.value = combineNumbers(seen.value, value, behaviour, type);
                }
                Folded(seen);
                return true;
            }
        }
    }
    MetricRecord record;
    record.idWord = word;
    record.value = value;
    if (key)
        record.key = key;
    return Add(id, record);
}

// Sends under the id given, which need not be the one last used to add. Without discard the
// records stay buffered if there is no URL, the upload is refused or the player has opted out.
void Manager::FlushMetrics(const uint8_t* id) { FlushWithReason(FLUSH_FROM_GAME, id, false); }

// An opted-out player's records are not sent, but a discarding flush still drops them. A null or
// all-zero id, a missing provider or an empty URL likewise prevents the upload, and discard alone
// then decides whether the records go.
void Manager::FlushWithReason(int32_t reason, const uint8_t* id, bool discard)
{
    if (buffer.count == 0 || (OptOut() && !discard))
        return;
    bool sent = false;
    if (!OptOut() && id && !isZero(id) && urlProvider) {
        const std::string url = urlProvider(reason);
        sent = !url.empty() && Upload(id, url);
    }
    if (sent || discard)
        buffer.Clear();
}

// The elements go out in alphabetical order, the default member order of .NET data contracts, so a
// new one belongs at its sorted place. The game number and id are written as a pair, and left out
// unless both are set.
void Manager::WriteClientHeader(SoapRequestBody& body, const uint8_t* id, const char* contractNamespace) const
{
    body.TagOpen("h", {{"xmlns:a", contractNamespace}});
    body.TagOpen("a:B");
    body.Text(qv_GetBuildString());
    body.TagClose();
    if (!std::all_of(gameId.begin(), gameId.end(), [](uint8_t b) { return b == 0; }) && gameNumber != 0) {
        body.TagOpen("a:G");
        body.Stream() << gameNumber;
        body.TagClose();
        body.TagOpen("a:H");
        body.Stream() << GuidToString(gameId.data());
        body.TagClose();
    }
    const std::pair<const char*, int32_t> numbers[] = {{"a:L", language}, {"a:P", platform}, {"a:R", region}};
    for (const auto& [name, value] : numbers) {
        body.TagOpen(name);
        body.Stream() << value;
        body.TagClose();
    }
    body.TagOpen("a:T");
    body.Stream() << "       0";
    body.TagClose();
    body.TagOpen("a:U");
    body.Stream() << GuidToString(id);
    body.TagClose();
    body.TagClose();
}

// Builds the request from the buffer without changing it. A true result means the request was
// accepted, and the callers then empty the buffer without waiting for a reply.
bool Manager::Upload(const uint8_t* id, const std::string& url)
{
    // Taken once, so that all records are measured against the same moment.
    const uint32_t t = ageOf(buffer);
    SoapRequestBody body;
    body.TagOpen("s:Envelope", {{"xmlns:s", SOAP_ENVELOPE_NAMESPACE}});
    body.TagOpen("s:Body");
    body.TagOpen("RM", {{"xmlns", "M"}});
    WriteClientHeader(body, id);
    body.TagOpen("r", {{"xmlns:a", METRIC_CONTRACT_NAMESPACE}});
    for (const MetricRecord* record : buffer.UploadOrder()) {
        const uint32_t type = IdType(record->idWord);
        body.TagOpen("a:BD");
        body.TagOpen("a:B");
        body.Stream() << IdBehaviour(record->idWord);
        body.TagClose();
        body.TagOpen("a:C");
        body.Stream() << record->count;
        body.TagClose();
        if (!record->key.empty()) {
            body.TagOpen("a:E");
            body.Text(record->key);
            body.TagClose();
        }
        if (type == TYPE_FLOAT) {
            body.TagOpen("a:F");
            body.Stream() << record->FloatValue();
            body.TagClose();
        }
        body.TagOpen("a:K");
        body.Stream() << record->idWord;
        body.TagClose();
        if (type == TYPE_STRING) {
            body.TagOpen("a:S");
            body.Text(record->text);
            body.TagClose();
        }
        body.TagOpen("a:T");
        // Sends how long ago the record was last touched, not its stored age: with the buffer at
        // 5000 ms and a record stamped at 1200, this writes 3800. The test keeps the unsigned
        // subtraction from wrapping.
        body.Stream() << (t >= record->time ? t - record->time : 0u);
        body.TagClose();
        // Each record carries one value element, chosen by type: F for floats, S for strings and V
        // for the rest. Only the plain integer is written signed; a packed value goes out as one
        // unsigned 64-bit number.
        if (type == TYPE_INT) {
            body.TagOpen("a:V");
            body.Stream() << static_cast<int64_t>(record->value);
            body.TagClose();
        } else if (type != TYPE_STRING && type != TYPE_FLOAT) {
            body.TagOpen("a:V");
            body.Stream() << record->value;
            body.TagClose();
        }
        body.TagClose();
    }
    body.CloseAll();
    auto request = std::make_unique<WebRequest>();
    SoapRequest_Open(*request, body, url.c_str(), "M/I/RM", true);
    // A refused upload is freed here and its records stay buffered for the next flush.
    return QueueRequest(request, nullptr, nullptr, nullptr, 0);
}

void Manager::BeginGame(const uint8_t* client, const uint8_t* game, uint64_t number)
{
    // The flush comes first because the header names one game for the whole upload; records of the
    // time before would otherwise be sent under the new game.
    FlushMetrics(client);
    std::memcpy(gameId.data(), game, 16);
    gameNumber = number;
}

void Manager::EndGame(const uint8_t* client)
{
    // Sent while the game's id and number are still set, so the header can name the game. Clearing
    // them afterwards leaves both elements out of later uploads.
    FlushMetrics(client);
    gameId = {};
    gameNumber = 0;
}

// Returns false when there is no manager or no client id, so callers need not check for either
// first.
bool AddMetric(const uint8_t* clientId, const MetricRecord& record)
{
    Manager* manager = Manager::Get();
    return manager && clientId && manager->Add(clientId, record);
}

bool AddMetric64(const uint8_t* clientId, uint32_t behaviour, uint32_t id, uint64_t value, const char* key)
{
    if (behaviour > BEHAVIOUR_CREATE)
        return false;
    Manager* manager = Manager::Get();
    return manager && clientId && manager->AddNumber(clientId, MakeIdWord(behaviour, TYPE_PACKED64, id), value, key);
}

bool AddMetric32x32(const uint8_t* clientId, uint32_t behaviour, uint32_t id, uint32_t high, uint32_t low,
                    const char* key)
{
    if (behaviour > BEHAVIOUR_CREATE)
        return false;
    Manager* manager = Manager::Get();
    // The first number takes the upper half: high 1 and low 2 give 0x100000002. Folding treats the
    // halves as separate lanes, so a sum in the low half does not carry into the high one.
    return manager && clientId &&
           manager->AddNumber(clientId, MakeIdWord(behaviour, TYPE_PACKED32x32, id), static_cast<uint64_t>(high) << 32 | low,
                              key);
}

bool AddMetricCreate32x16x16(const uint8_t* clientId, uint32_t id, uint32_t lane32, uint16_t lane16a,
                             uint16_t lane16b, const char* key)
{
    MetricRecord record;
    record.idWord = MakeIdWord(BEHAVIOUR_CREATE, TYPE_PACKED32x16x16, id);
    // The 32-bit lane is the lowest, then lane16a from bit 32 and lane16b from bit 48, matching
    // the widths in the lane table.
    record.value = lane32 | static_cast<uint64_t>(lane16a) << 32 | static_cast<uint64_t>(lane16b) << 48;
    if (key)
        record.key = key;
    return AddMetric(clientId, record);
}

bool AddMetricCreate16x4(const uint8_t* clientId, uint32_t id, const uint16_t lanes16[4], const char* key)
{
    MetricRecord record;
    record.idWord = MakeIdWord(BEHAVIOUR_CREATE, TYPE_PACKED16x4, id);
    // Element 0 goes into the lowest 16 bits and element 3 into the highest.
    for (int i = 0; i < 4; ++i)
        record.value |= static_cast<uint64_t>(lanes16[i]) << (16 * i);
    if (key)
        record.key = key;
    return AddMetric(clientId, record);
}

bool AddMetricBytes(const uint8_t* clientId, uint32_t behaviour, uint32_t id, const uint8_t lanes8[6])
{
    if (behaviour > BEHAVIOUR_CREATE)
        return false;
    uint64_t value = 0;
    // Six bytes fill the low lanes, first byte lowest, and the top two lanes stay 0: {1, 2, 0, 0,
    // 0, 0} gives 0x0201. When accumulated each byte wraps by itself, so 250 + 10 leaves 4.
    for (int i = 0; i < 6; ++i)
        value |= static_cast<uint64_t>(lanes8[i]) << (8 * i);
    Manager* manager = Manager::Get();
    return manager && clientId && manager->AddNumber(clientId, MakeIdWord(behaviour, TYPE_PACKED8x8, id), value, nullptr);
}

} // namespace QV::Metrics
