#include "Runtime/Utilities/TimeStamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>

namespace
{
int64_t PosixTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

int64_t SignedSecondsOf(const TimeStamp& stamp)
{
    // The 48-bit count read as a signed number, for stamps before 1970.
    const uint64_t seconds = stamp.GetSeconds();
    return (seconds & 0x800000000000ull) ? static_cast<int64_t>(seconds | 0xFFFF000000000000ull)
                                         : static_cast<int64_t>(seconds);
}

TEST(TimeStamp, IsoTextGivesThePosixTimeOfThatMoment)
{
    const char* texts[] = {"1970-01-01T00:00:00", "2000-03-01T00:00:00", "2016-02-29T12:00:00",
                           "2000-02-29T23:59:59", "1900-03-01T00:00:00", "2038-01-19T03:14:07",
                           "1969-12-31T23:59:59", "2100-03-01T01:02:03", "2040-06-15T08:30:00",
                           "0001-01-01T00:00:00", "9999-12-31T23:59:59"};
    for (const char* text : texts)
    {
        int year, month, day, hour, minute, second;
        ASSERT_EQ(6, sscanf(text, "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second));
        const TimeStamp stamp = TimeStamp::FromISOString(text);
        EXPECT_EQ(PosixTimeOf(year, month, day, hour, minute, second), SignedSecondsOf(stamp)) << text;
        EXPECT_EQ(0, stamp.fraction) << text;
    }
    EXPECT_EQ(0u, TimeStamp::FromISOString("1970-01-01T00:00:00").GetSeconds());
}

TEST(TimeStamp, CalendarAgreesWithTimegmOnRandomMoments)
{
    std::mt19937 random(2024);
    for (int i = 0; i < 20000; ++i)
    {
        const int year = 1 + static_cast<int>(random() % 9999);
        const int month = 1 + static_cast<int>(random() % 12);
        const int day = 1 + static_cast<int>(random() % 31);
        const int hour = static_cast<int>(random() % 24);
        const int minute = static_cast<int>(random() % 60);
        const int second = static_cast<int>(random() % 60);
        ASSERT_EQ(PosixTimeOf(year, month, day, hour, minute, second),
                  SignedSecondsOf(TimeStamp::FromCalendar(year, month, day, hour, minute, second)))
            << year << "-" << month << "-" << day << " " << hour << ":" << minute << ":" << second;
    }
}

TEST(TimeStamp, FieldsOutOfRangeCarryOverLikeTimegm)
{
    const int cases[][6] = {{2017, 13, 1, 0, 0, 0}, {2017, 0, 1, 0, 0, 0}, {2017, -11, 5, 0, 0, 0},
                            {2016, 2, 30, 0, 0, 0}, {2017, 99, 1, 0, 0, 0}, {2017, 1, 1, 25, 61, 61}};
    for (const auto& c : cases)
        EXPECT_EQ(PosixTimeOf(c[0], c[1], c[2], c[3], c[4], c[5]),
                  SignedSecondsOf(TimeStamp::FromCalendar(c[0], c[1], c[2], c[3], c[4], c[5])))
            << c[0] << "-" << c[1] << "-" << c[2];
    EXPECT_EQ(PosixTimeOf(2017, 99, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("2017-99-01")));
}

TEST(TimeStamp, IsoTextFieldsThatAreMissingKeepTheirDefaults)
{
    EXPECT_EQ(PosixTimeOf(2017, 2, 21, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("2017-02-21")));
    EXPECT_EQ(PosixTimeOf(2017, 2, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("2017-02-00T")));
    EXPECT_EQ(PosixTimeOf(2017, 1, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("2017")));
    EXPECT_EQ(PosixTimeOf(2017, 3, 4, 5, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("2017-03-04T05")));
    // Nothing readable: 0000-01-01T00:00:00.
    EXPECT_EQ(PosixTimeOf(0, 1, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("junk")));
    EXPECT_EQ(PosixTimeOf(0, 1, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("")));
    EXPECT_EQ(PosixTimeOf(0, 1, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString(nullptr)));
    // Five year digits: the fifth is not part of the year and stops the pattern.
    EXPECT_EQ(PosixTimeOf(2017, 1, 1, 0, 0, 0), SignedSecondsOf(TimeStamp::FromISOString("20171-02-03")));
}

TEST(TimeStamp, NegativeSecondsAreSignExtendedAndCompareAboveEveryPositiveTime)
{
    const TimeStamp minusOne = TimeStamp::FromSeconds(-1);
    EXPECT_EQ(0xFFFF, minusOne.secondsHigh);
    EXPECT_EQ(0xFFFFFFFFu, minusOne.secondsLow);
    EXPECT_EQ(0, minusOne.fraction);
    EXPECT_TRUE(TimeStamp::FromSeconds(0x7FFFFFFF) < minusOne);
    EXPECT_FALSE(minusOne < TimeStamp::FromSeconds(5));
    EXPECT_EQ(0, TimeStamp::FromSeconds(12345).secondsHigh);
}

TEST(TimeStamp, ComparisonAndDifference)
{
    const TimeStamp a = TimeStamp::FromSeconds(1000);
    const TimeStamp b = TimeStamp::FromSeconds(1090);
    EXPECT_EQ(90, TimeStamp::SecondsBetween(a, b));
    EXPECT_EQ(-90, TimeStamp::SecondsBetween(b, a));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);

    const TimeStamp high = TimeStamp::FromSeconds64(5, 1);
    EXPECT_TRUE(TimeStamp::FromSeconds64(0xFFFFFFFFu, 0) < high);
    EXPECT_EQ((int64_t(1) << 32) + 5 - 1000, TimeStamp::SecondsBetween(a, high));

    TimeStamp withFraction = a;
    withFraction.fraction = 1;
    EXPECT_TRUE(a < withFraction);
    EXPECT_FALSE(a == withFraction);
    EXPECT_EQ(0, TimeStamp::SecondsBetween(a, withFraction));
    EXPECT_EQ(0x1234, TimeStamp::FromSeconds64(0, 0xABCD1234u).secondsHigh);
}

TEST(TimeStamp, MicrosecondsAndByteSwap)
{
    const TimeStamp stamp = TimeStamp::FromMicroseconds(5000001234ull);
    EXPECT_EQ(5000u, stamp.secondsLow);
    EXPECT_EQ(0, stamp.secondsHigh);
    EXPECT_EQ(12340, stamp.fraction);
    // Ten times 999999 does not fit 16 bits and is cut.
    EXPECT_EQ(static_cast<uint16_t>(9999990), TimeStamp::FromMicroseconds(999999).fraction);

    TimeStamp swapped = TimeStamp::FromSeconds64(0x11223344u, 0x5566u);
    swapped.fraction = 0x7788;
    swapped.ByteSwap();
    EXPECT_EQ(0x6655, swapped.secondsHigh);
    EXPECT_EQ(0x8877, swapped.fraction);
    EXPECT_EQ(0x44332211u, swapped.secondsLow);
}

TEST(TimeStamp, FixedStampAndNow)
{
    const TimeStamp fixed = GetFixedTimeStamp();
    EXPECT_EQ(1487693459u, fixed.secondsLow);
    EXPECT_EQ(0, fixed.secondsHigh);
    EXPECT_EQ(0, fixed.fraction);
    EXPECT_EQ(fixed, TimeStamp::FromISOString("2017-02-21T16:10:59"));

    const int64_t before = static_cast<int64_t>(time(nullptr));
    const TimeStamp now = TimeStamp::Now();
    const int64_t after = static_cast<int64_t>(time(nullptr));
    EXPECT_LE(before, static_cast<int64_t>(now.GetSeconds()));
    EXPECT_GE(after, static_cast<int64_t>(now.GetSeconds()));
}

TEST(TimeStamp, CalendarHelpers)
{
    const int leap[] = {2000, 2016, 2400, 4, 0};
    const int common[] = {1900, 2017, 2100, 1, 2019};
    for (int year : leap)
    {
        EXPECT_TRUE(IsLeapYear(year)) << year;
        EXPECT_EQ(366, DaysInYear(year)) << year;
    }
    for (int year : common)
    {
        EXPECT_FALSE(IsLeapYear(year)) << year;
        EXPECT_EQ(365, DaysInYear(year)) << year;
    }
    const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(days[month - 1], DaysInMonth(month)) << month;
    EXPECT_EQ(-1, DaysInMonth(0));
    EXPECT_EQ(-1, DaysInMonth(13));
}
}
