// Local time through localtime_r, which is thread-safe and follows TZ like the rest of libc.
#include "engine/system/DateTime.h"

bool qv_DateTime_FromEpoch(time_t seconds, int milliseconds, qvDateTime& out)
{
    out = qvDateTime{};
    if (milliseconds < 0 || milliseconds > 999) return false;
    tm local{};
    if (!localtime_r(&seconds, &local)) return false;
    const int year = local.tm_year + 1900;
    // The record's year is 16 bits, and 0 means "no time".
    if (year < 1 || year > 65535) return false;
    out.year = uint16_t(year);
    out.month = uint16_t(local.tm_mon + 1);
    out.dayOfWeek = uint16_t(local.tm_wday);
    out.dayOfYear = uint16_t(local.tm_yday + 1);
    out.day = uint16_t(local.tm_mday);
    out.hour = uint16_t(local.tm_hour);
    out.minute = uint16_t(local.tm_min);
    out.second = uint16_t(local.tm_sec);
    out.millisecond = uint16_t(milliseconds);
    return true;
}

bool qv_GetLocalDateTime(qvDateTime& out)
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        out = qvDateTime{};
        return false;
    }
    return qv_DateTime_FromEpoch(now.tv_sec, int(now.tv_nsec / 1000000), out);
}
