/*
 * Checks how epoch seconds and milliseconds turn into calendar fields in the local time zone, and
 * that reading the current time gives a filled result. The fixture pins TZ to UTC before each test
 * and puts the earlier state back afterwards, so the expected fields do not depend on the machine.
 * One test then sets another zone itself and relies on the same restore.
 */
#include "engine/system/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class DateTimeTest : public ::testing::Test {
protected:
    std::string oldZone;
    bool hadZone = false;
    void SetUp() override
    {
        // The value is copied because a later setenv may invalidate the pointer from getenv.
        // hadZone keeps an unset TZ apart from an empty one.
        if (const char* tz = std::getenv("TZ")) {
            hadZone = true;
            oldZone = tz;
        }
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadZone) setenv("TZ", oldZone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
};

TEST_F(DateTimeTest, FieldsAndBases)
{
    struct Case {
        time_t seconds;
        int ms;
        qvDateTime expected; // year, month, day of week (0 Sunday), day of year (from 1), day, h, m, s, ms
    };
    // In 2024 the 29th of February is day 31 + 29 = 60, and the 31st of December is day 366. The
    // year 2000 is a leap year too, being divisible by 400.
    const Case cases[] = {
        {0, 0, {1970, 1, 4, 1, 1, 0, 0, 0, 0}},
        {1709210096, 789, {2024, 2, 4, 60, 29, 12, 34, 56, 789}},
        {1704067199, 999, {2023, 12, 0, 365, 31, 23, 59, 59, 999}},
        {1735603200, 0, {2024, 12, 2, 366, 31, 0, 0, 0, 0}},
        {951782400, 1, {2000, 2, 2, 60, 29, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        qvDateTime got;
        ASSERT_TRUE(qv_DateTime_FromEpoch(c.seconds, c.ms, got)) << c.seconds;
        const qvDateTime& e = c.expected;
        EXPECT_EQ(got.year, e.year) << c.seconds;
        EXPECT_EQ(got.month, e.month) << c.seconds;
        EXPECT_EQ(got.dayOfWeek, e.dayOfWeek) << c.seconds;
        EXPECT_EQ(got.dayOfYear, e.dayOfYear) << c.seconds;
        EXPECT_EQ(got.day, e.day) << c.seconds;
        EXPECT_EQ(got.hour, e.hour) << c.seconds;
        EXPECT_EQ(got.minute, e.minute) << c.seconds;
        EXPECT_EQ(got.second, e.second) << c.seconds;
        EXPECT_EQ(got.millisecond, e.millisecond) << c.seconds;
    }
}

TEST_F(DateTimeTest, TheLocalZoneApplies)
{
    // EST5 lies five hours behind UTC, so second 0 is 19:00 on Wednesday, 31 December 1969.
    setenv("TZ", "EST5", 1);
    tzset();
    qvDateTime got;
    ASSERT_TRUE(qv_DateTime_FromEpoch(0, 0, got));
    EXPECT_EQ(got.year, 1969);
    EXPECT_EQ(got.dayOfYear, 365);
    EXPECT_EQ(got.hour, 19);
    EXPECT_EQ(got.dayOfWeek, 3);
}

TEST_F(DateTimeTest, BadMillisecondsGiveNoTime)
{
    qvDateTime got;
    // A stale year goes in first, so the IsSet check covers what a refused call leaves behind.
    got.year = 1999;
    EXPECT_FALSE(qv_DateTime_FromEpoch(0, 1000, got));
    EXPECT_FALSE(qv_DateTime_IsSet(got));
    EXPECT_FALSE(qv_DateTime_FromEpoch(0, -1, got));
}

TEST_F(DateTimeTest, NowIsFilled)
{
    // Reading the clock on both sides keeps the year check true even if the year changes in
    // between.
    const time_t before = time(nullptr);
    qvDateTime now;
    ASSERT_TRUE(qv_GetLocalDateTime(now));
    const time_t after = time(nullptr);
    EXPECT_TRUE(qv_DateTime_IsSet(now));
    qvDateTime low, high;
    ASSERT_TRUE(qv_DateTime_FromEpoch(before, 0, low));
    ASSERT_TRUE(qv_DateTime_FromEpoch(after, 999, high));
    EXPECT_GE(now.year, low.year);
    EXPECT_LE(now.year, high.year);
    EXPECT_LE(now.millisecond, 999);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.dayOfWeek, 6);
}

} // namespace
