#include "game/online/MetricBuffer.h"

#include "engine/system/BuildInfo.h"
#include "game/online/MetricsManager.h"
#include "game/online/SoapRequestBody.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace QV::Metrics {

const char* const METRIC_CONTRACT_NAMESPACE =
    "http://schemas.datacontract.org/2004/07/ZuzazarUriDavederavUrarud.Service.Metrics";

namespace {

int64_t g_clockOffset = 0;

// Record ages are whole milliseconds read on every add: the coarse monotonic clock (the
// kernel's tick, a few milliseconds at worst) costs a fraction of the precise one.
int64_t nowMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + g_clockOffset;
}

bool isZero(const uint8_t* id)
{
    for (int i = 0; i < 16; ++i)
        if (id[i])
            return false;
    return true;
}

template <class T>
int order(const T& n, const T& e)
{
    return n < e ? 1 : (e < n ? -1 : 0);
}

// Lane widths of the packed types, from the least significant bit.
const std::vector<int>& lanes(uint32_t type)
{
    static const std::vector<int> table[] = {{}, {}, {}, {64}, {32, 32}, {32, 16, 16}, {16, 16, 16, 16}, {16, 16, 16, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8}};
    return table[type];
}

uint64_t laneWise(uint64_t a, uint64_t b, uint32_t type, int op)
{
    uint64_t out = 0;
    int shift = 0;
    for (int width : lanes(type)) {
        const uint64_t mask = width == 64 ? ~0ull : ((1ull << width) - 1);
        const uint64_t x = (a >> shift) & mask, y = (b >> shift) & mask;
        const uint64_t r = op == BEHAVIOUR_ACCUMULATE ? ((x + y) & mask) : (op == BEHAVIOUR_MIN ? std::min(x, y) : std::max(x, y));
        out |= r << shift;
        shift += width;
    }
    return out;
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
    value = bits;
}

const char* FlushReasonName(int32_t reason)
{
    static const char* const names[] = {"New ClientId", "Buffer Full", "Auto Timer",
                                        "Count Limit", "Time Limit", "From Game"};
    return reason >= 0 && reason < 6 ? names[reason] : "[INVALID]";
}

void SetClockOffsetForTests(int64_t milliseconds) { g_clockOffset = milliseconds; }

uint32_t BufferAge(const MetricBuffer& buffer)
{
    if (!buffer.stamped)
        return 0;
    const int64_t age = nowMs() - buffer.stampMs;
    if (age <= 0)
        return 0;
    return age >= METRIC_MAX_U32 ? METRIC_MAX_U32 : static_cast<uint32_t>(age);
}

int CompareMetric(const MetricRecord& n, const MetricRecord& e)
{
    if (int r = order(n.idWord, e.idWord))
        return r;
    if (n.key.empty() != e.key.empty())
        return n.key.empty() ? 1 : -1;
    if (int r = order(n.key, e.key))
        return r;
    if (IdBehaviour(n.idWord) != BEHAVIOUR_CREATE)
        return 0;
    switch (IdType(n.idWord)) {
    case TYPE_INT: return order(static_cast<int64_t>(n.value), static_cast<int64_t>(e.value));
    case TYPE_FLOAT: return order(n.FloatValue(), e.FloatValue());
    case TYPE_STRING: return order(n.text, e.text);
    default: return order(n.value, e.value);
    }
}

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
    switch (type) {
    case TYPE_INT: {
        const auto a = static_cast<int64_t>(e.value), b = static_cast<int64_t>(n.value);
        if (behaviour == BEHAVIOUR_ACCUMULATE)
            e.value = e.value + n.value; // wraps
        else
            e.value = static_cast<uint64_t>(behaviour == BEHAVIOUR_MIN ? std::min(a, b) : std::max(a, b));
        break;
    }
    case TYPE_FLOAT: {
        const float a = e.FloatValue(), b = n.FloatValue();
        e.SetFloat(behaviour == BEHAVIOUR_ACCUMULATE ? a + b : (behaviour == BEHAVIOUR_MIN ? std::min(a, b) : std::max(a, b)));
        break;
    }
    case TYPE_STRING:
        if (behaviour == BEHAVIOUR_ACCUMULATE)
            e.text += n.text;
        else if ((behaviour == BEHAVIOUR_MIN) == (n.text < e.text))
            e.text = n.text;
        break;
    case TYPE_PACKED64:
        e.value = behaviour == BEHAVIOUR_ACCUMULATE
                      ? e.value + n.value
                      : (behaviour == BEHAVIOUR_MIN ? std::min(e.value, n.value) : std::max(e.value, n.value));
        break;
    default: e.value = laneWise(e.value, n.value, type, static_cast<int>(behaviour));
    }
    return true;
}

void MetricBuffer::Clear()
{
    for (MetricRecord& record : records)
        record = MetricRecord{};
    count = 0;
    groupCounts = {};
    stamped = false;
    stampMs = 0;
}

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

bool Manager::Add(const uint8_t* id, const MetricRecord& record)
{
    if (m_state != Running)
        return false;
    auto group = [this](uint32_t behaviour) {
        uint32_t first = 0;
        for (uint32_t b = 1; b < behaviour; ++b)
            first += buffer.groupCounts[b];
        auto begin = buffer.records.begin() + first;
        return std::pair{begin, begin + buffer.groupCounts[behaviour]};
    };
    const uint32_t behaviour = IdBehaviour(record.idWord);
    // Behaviours above 5 have no group: counting them would corrupt the layout.
    if (behaviour > BEHAVIOUR_CREATE || IdType(record.idWord) > TYPE_PACKED8x8)
        return false;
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
    // The id word decides most probes of the search; keys and values only break its ties.
    // Records without keys that are not Create ones tie on the id word alone.
    const bool plain = record.key.empty() && IdBehaviour(record.idWord) != BEHAVIOUR_CREATE;
    const auto tie = [&record, plain](const MetricRecord& e) { return plain && e.key.empty() ? 0 : CompareMetric(record, e); };
    const auto before = [&record, &tie](const MetricRecord& e) {
        return record.idWord != e.idWord ? record.idWord > e.idWord : tie(e) < 0;
    };
    uint32_t position = 0;
    if (behaviour != BEHAVIOUR_DUPLICATE) {
        auto [begin, end] = group(behaviour);
        auto found = std::partition_point(begin, end, before);
        position = static_cast<uint32_t>(found - buffer.records.begin());
        if (found != end && found->idWord == record.idWord && tie(*found) == 0) {
            if (!CombineMetric(*found, record))
                return false;
            found->count = found->count == METRIC_MAX_U32 ? METRIC_MAX_U32 : found->count + 1;
            found->time = BufferAge(buffer);
            if (found->count == METRIC_MAX_U32 || found->time == METRIC_MAX_U32)
                FlushWithReason(found->time == METRIC_MAX_U32 ? FLUSH_TIME_LIMIT : FLUSH_COUNT_LIMIT, clientId.data(),
                                true);
            return true;
        }
    }
    bool flushed = false;
    if (buffer.count == METRIC_BUFFER_CAPACITY) {
        FlushWithReason(FLUSH_BUFFER_FULL, clientId.data(), true);
        flushed = true;
    }
    if (buffer.count == METRIC_BUFFER_CAPACITY)
        return false;

    uint32_t slot;
    if (behaviour == BEHAVIOUR_DUPLICATE) {
        slot = METRIC_BUFFER_CAPACITY - buffer.groupCounts[0] - 1;
    } else {
        // The place found above holds unless the flush emptied the buffer.
        if (flushed) {
            auto [begin, end] = group(behaviour);
            position = static_cast<uint32_t>(std::partition_point(begin, end, before) - buffer.records.begin());
        }
        slot = position;
        std::move_backward(buffer.records.begin() + slot, buffer.records.begin() + buffer.FrontCount(),
                           buffer.records.begin() + buffer.FrontCount() + 1);
    }
    if (buffer.count == 0) {
        buffer.stamped = true;
        buffer.stampMs = nowMs();
    }
    MetricRecord& stored = buffer.records[slot];
    stored = record;
    stored.count = 1;
    stored.time = BufferAge(buffer);
    ++buffer.count;
    ++buffer.groupCounts[behaviour];
    if (stored.time == METRIC_MAX_U32 && !OptOut() && urlProvider) {
        const std::string url = urlProvider(FLUSH_TIME_LIMIT);
        if (!url.empty() && Upload(clientId.data(), url))
            buffer.Clear();
    }
    return true;
}

void Manager::FlushMetrics(const uint8_t* id) { FlushWithReason(FLUSH_FROM_GAME, id, false); }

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

bool Manager::Upload(const uint8_t* id, const std::string& url)
{
    const uint32_t t = BufferAge(buffer);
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
        body.Stream() << (t >= record->time ? t - record->time : 0u);
        body.TagClose();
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
    FlushMetrics(client);
    std::memcpy(gameId.data(), game, 16);
    gameNumber = number;
}

void Manager::EndGame(const uint8_t* client)
{
    FlushMetrics(client);
    gameId = {};
    gameNumber = 0;
}

bool AddMetric(const uint8_t* clientId, const MetricRecord& record)
{
    Manager* manager = Manager::Get();
    return manager && clientId && manager->Add(clientId, record);
}

bool AddMetric64(const uint8_t* clientId, uint32_t behaviour, uint32_t id, uint64_t value, const char* key)
{
    if (behaviour > BEHAVIOUR_CREATE)
        return false;
    MetricRecord record;
    record.idWord = MakeIdWord(behaviour, TYPE_PACKED64, id);
    record.value = value;
    if (key)
        record.key = key;
    return AddMetric(clientId, record);
}

bool AddMetric32x32(const uint8_t* clientId, uint32_t behaviour, uint32_t id, uint32_t high, uint32_t low,
                    const char* key)
{
    if (behaviour > BEHAVIOUR_CREATE)
        return false;
    MetricRecord record;
    record.idWord = MakeIdWord(behaviour, TYPE_PACKED32x32, id);
    record.value = static_cast<uint64_t>(high) << 32 | low;
    if (key)
        record.key = key;
    return AddMetric(clientId, record);
}

bool AddMetricCreate32x16x16(const uint8_t* clientId, uint32_t id, uint32_t lane32, uint16_t lane16a,
                             uint16_t lane16b, const char* key)
{
    MetricRecord record;
    record.idWord = MakeIdWord(BEHAVIOUR_CREATE, TYPE_PACKED32x16x16, id);
    record.value = lane32 | static_cast<uint64_t>(lane16a) << 32 | static_cast<uint64_t>(lane16b) << 48;
    if (key)
        record.key = key;
    return AddMetric(clientId, record);
}

bool AddMetricCreate16x4(const uint8_t* clientId, uint32_t id, const uint16_t lanes16[4], const char* key)
{
    MetricRecord record;
    record.idWord = MakeIdWord(BEHAVIOUR_CREATE, TYPE_PACKED16x4, id);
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
    MetricRecord record;
    record.idWord = MakeIdWord(behaviour, TYPE_PACKED8x8, id);
    for (int i = 0; i < 6; ++i)
        record.value |= static_cast<uint64_t>(lanes8[i]) << (8 * i);
    return AddMetric(clientId, record);
}

} // namespace QV::Metrics
