#include "Runtime/Utilities/TimeStamp.h"

#include <cstdio>
#include <ctime>

namespace
{
const int kTimeStampDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};
const int kTimeStampDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days from 0000-01-01 to 1970-01-01.
const int64_t kTimeStampDaysFromYearZeroToEpoch = 719528;
const uint32_t kTimeStampFixedSeconds = 1487693459u;

int64_t TimeStampFloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Leap years in [0, year), year 0 being one; valid for negative years too.
int64_t TimeStampLeapYearsBefore(int64_t year)
{
    return TimeStampFloorDivide(year + 3, 4) - TimeStampFloorDivide(year + 99, 100) +
           TimeStampFloorDivide(year + 399, 400);
}

bool TimeStampIsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Keeps the 48 bits of the count; a negative count comes out sign-extended as FromSeconds gives it.
TimeStamp TimeStampFromSeconds48(int64_t seconds)
{
    const uint64_t bits = static_cast<uint64_t>(seconds);
    return TimeStamp::FromSeconds64(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}
}

TimeStamp TimeStamp::FromSeconds(int32_t seconds)
{
    TimeStamp stamp;
    stamp.secondsLow = static_cast<uint32_t>(seconds);
    stamp.secondsHigh = seconds < 0 ? 0xFFFF : 0;
    return stamp;
}

TimeStamp TimeStamp::FromSeconds64(uint32_t low, uint32_t high)
{
    TimeStamp stamp;
    stamp.secondsLow = low;
    stamp.secondsHigh = static_cast<uint16_t>(high);
    return stamp;
}

TimeStamp TimeStamp::FromMicroseconds(uint64_t microseconds)
{
    const uint64_t seconds = microseconds / 1000000u;
    TimeStamp stamp = FromSeconds64(static_cast<uint32_t>(seconds), static_cast<uint32_t>(seconds >> 32));
    stamp.fraction = static_cast<uint16_t>((microseconds % 1000000u) * 10u);
    return stamp;
}

TimeStamp TimeStamp::Now()
{
    // All 48 bits of the clock, so that the stamp stays right after 2038.
    return TimeStampFromSeconds48(static_cast<int64_t>(time(nullptr)));
}

TimeStamp TimeStamp::FromCalendar(int year, int month, int day, int hour, int minute, int second)
{
    // 64-bit arithmetic: dates after 2038-01-19T03:14:07 keep their real seconds in the 48 bits.
    int64_t fullYear = year;
    int64_t monthIndex = static_cast<int64_t>(month) - 1;
    fullYear += TimeStampFloorDivide(monthIndex, 12);
    monthIndex -= TimeStampFloorDivide(monthIndex, 12) * 12;

    const int64_t days = 365 * fullYear + TimeStampLeapYearsBefore(fullYear) +
                         kTimeStampDaysBeforeMonth[TimeStampIsLeapYear(fullYear) ? 1 : 0][monthIndex] +
                         (static_cast<int64_t>(day) - 1) - kTimeStampDaysFromYearZeroToEpoch;
    const int64_t seconds = days * 86400 + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 +
                            static_cast<int64_t>(second);
    return TimeStampFromSeconds48(seconds);
}

TimeStamp TimeStamp::FromISOString(const char* text)
{
    unsigned int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (text != nullptr)
        sscanf(text, "%4u-%2u-%2uT%2u:%2u:%2u", &year, &month, &day, &hour, &minute, &second);
    if (month == 0)
        month = 1;
    if (day == 0)
        day = 1;
    return FromCalendar(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                        static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
}

int64_t TimeStamp::SecondsBetween(const TimeStamp& a, const TimeStamp& b)
{
    return static_cast<int64_t>(b.GetSeconds()) - static_cast<int64_t>(a.GetSeconds());
}

void TimeStamp::ByteSwap()
{
    secondsHigh = __builtin_bswap16(secondsHigh);
    fraction = __builtin_bswap16(fraction);
    secondsLow = __builtin_bswap32(secondsLow);
}

TimeStamp GetFixedTimeStamp()
{
    return TimeStamp::FromSeconds(static_cast<int32_t>(kTimeStampFixedSeconds));
}

bool IsLeapYear(int year)
{
    return TimeStampIsLeapYear(year);
}

int DaysInYear(int year)
{
    return IsLeapYear(year) ? 366 : 365;
}

int DaysInMonth(int month)
{
    if (month < 1 || month > 12)
        return -1;
    return kTimeStampDaysInMonth[month - 1];
}
