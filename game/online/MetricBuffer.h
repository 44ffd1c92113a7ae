// Metric records and the 256-record buffer that the metrics manager uploads as one "RM" request.
// A record carries a 24-bit metric id, a value of one of nine types and a behaviour that says how
// a repeated record folds into the buffered one (0 Duplicate ... 5 Create). Records of
// behaviours 1-5 fill the buffer from the front, grouped by behaviour and sorted, found by a
// halving search; Duplicates fill it from the end. Uploads leave when the client id changes, the
// buffer fills, the timer runs out, a counter or clock would overflow, or the game asks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace QV::Metrics {

class Manager;

enum MetricBehaviour : uint32_t {
    BEHAVIOUR_DUPLICATE = 0,
    BEHAVIOUR_REPLACE = 1,
    BEHAVIOUR_ACCUMULATE = 2,
    BEHAVIOUR_MIN = 3,
    BEHAVIOUR_MAX = 4,
    BEHAVIOUR_CREATE = 5,
};

enum MetricType : uint32_t {
    TYPE_INT = 0,
    TYPE_FLOAT = 1,
    TYPE_STRING = 2,
    TYPE_PACKED64 = 3,
    TYPE_PACKED32x32 = 4,
    TYPE_PACKED32x16x16 = 5,
    TYPE_PACKED16x4 = 6,
    TYPE_PACKED16x3x8x2 = 7,
    TYPE_PACKED8x8 = 8,
};

enum FlushReason : int32_t {
    FLUSH_NEW_CLIENT_ID = 0,
    FLUSH_BUFFER_FULL = 1,
    FLUSH_AUTO_TIMER = 2,
    FLUSH_COUNT_LIMIT = 3,
    FLUSH_TIME_LIMIT = 4,
    FLUSH_FROM_GAME = 5,
};
const char* FlushReasonName(int32_t reason);

constexpr uint32_t METRIC_BUFFER_CAPACITY = 256;
constexpr uint32_t METRIC_MAX_U32 = 0xFFFFFFFFu;
constexpr uint32_t METRIC_MEMO_BITS = 8;

inline uint32_t MakeIdWord(uint32_t behaviour, uint32_t type, uint32_t id)
{
    return (behaviour & 15u) << 28 | (type & 15u) << 24 | (id & 0xFFFFFFu);
}
inline uint32_t IdBehaviour(uint32_t word) { return word >> 28; }
inline uint32_t IdType(uint32_t word) { return (word >> 24) & 15u; }
inline uint32_t IdMetric(uint32_t word) { return word & 0xFFFFFFu; }

struct MetricRecord {
    uint64_t value = 0; // by type; a Float in the low 32 bits
    uint32_t idWord = 0;
    uint32_t count = 0;
    uint32_t time = 0; // ms from the buffer's time stamp to the last add
    std::string key;   // empty = none
    std::string text;  // the String value

    bool Empty() const { return idWord == 0 && value == 0 && text.empty(); }
    float FloatValue() const;
    void SetFloat(float value);
};

// 1 when n sorts before e, -1 after, 0 equal (for Create also by value).
int CompareMetric(const MetricRecord& n, const MetricRecord& e);
// Folds n into the buffered e by n's behaviour; false (e unchanged) when they cannot combine.
bool CombineMetric(MetricRecord& e, const MetricRecord& n);

// The buffer inside the manager.
struct MetricBuffer {
    std::vector<MetricRecord> records = std::vector<MetricRecord>(METRIC_BUFFER_CAPACITY);
    uint32_t count = 0;
    std::array<uint32_t, 6> groupCounts = {}; // 0 Duplicates, 1-5 per behaviour
    bool stamped = false;
    int64_t stampMs = 0; // steady milliseconds of the first add
    // By a hash of the id word, the front-region slot where a record was last found; a slot
    // is only a hint, checked against the record it names before it is used.
    std::array<uint16_t, 1u << METRIC_MEMO_BITS> memo = {};

    uint32_t FrontCount() const { return count - groupCounts[0]; }
    void Clear();
    // The records in upload order: the front region, then the Duplicates newest first.
    std::vector<const MetricRecord*> UploadOrder() const;
};

// Adds a copy of the record for the client: false when the manager is not Running, the
// behaviour is above 5 or the record cannot combine with the buffered one.
bool AddMetric(const uint8_t* clientId, const MetricRecord& record);
bool AddMetric64(const uint8_t* clientId, uint32_t behaviour, uint32_t id, uint64_t value, const char* key);
bool AddMetric32x32(const uint8_t* clientId, uint32_t behaviour, uint32_t id, uint32_t high, uint32_t low,
                    const char* key);
bool AddMetricCreate32x16x16(const uint8_t* clientId, uint32_t id, uint32_t lane32, uint16_t lane16a,
                             uint16_t lane16b, const char* key);
bool AddMetricCreate16x4(const uint8_t* clientId, uint32_t id, const uint16_t lanes[4], const char* key);
bool AddMetricBytes(const uint8_t* clientId, uint32_t behaviour, uint32_t id, const uint8_t lanes[6]);

// The data-contract namespace of the metric service.
extern const char* const METRIC_CONTRACT_NAMESPACE;

// Milliseconds since the buffer's first add, held at METRIC_MAX_U32. Tests move the clock.
uint32_t BufferAge(const MetricBuffer& buffer);
void SetClockOffsetForTests(int64_t milliseconds);
// The clock the ages are read from is kept by a thread between these calls (counted; the
// manager makes them when it is made and destroyed). Main thread only.
void StartMetricClock();
void StopMetricClock();

} // namespace QV::Metrics
