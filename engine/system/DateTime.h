// The local date and time as the engine's date-time record: nine unsigned 16-bit fields in the
// order year, month, day of week, day of year, day, hour, minute, second, millisecond.
// Bases: month 1..12, day of week 0..6 with 0 = Sunday (as the Windows SYSTEMTIME counts),
// day of year 1..366 (1 = the first of January), day 1..31, hour 0..23, minute 0..59,
// second 0..60 (a leap second), millisecond 0..999. A record whose year is 0 means "no time".
// The local time zone is the process's (TZ); any thread.
#pragma once

#include <cstdint>
#include <ctime>

struct qvDateTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t dayOfYear = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t millisecond = 0;
};
static_assert(sizeof(qvDateTime) == 18, "nine 16-bit fields");

// Fills the record from the local clock; true when filled. On failure the record is "no time".
bool qv_GetLocalDateTime(qvDateTime& out);
// The same for a given moment: seconds since the Unix epoch and milliseconds (0..999) within it.
bool qv_DateTime_FromEpoch(time_t seconds, int milliseconds, qvDateTime& out);
// False for the "no time" record.
inline bool qv_DateTime_IsSet(const qvDateTime& value) { return value.year != 0; }
