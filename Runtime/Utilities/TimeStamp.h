#pragma once
// TimeStamp: the file layer's 8-byte point in time (modification times of files and listing
// records), a 48-bit count of seconds since 1970-01-01T00:00:00 UTC split over two fields, with a
// 16-bit part of a second that no caller reads. Also the calendar helpers and ISO 8601 date text.
// A plain value: any thread.

#include <cstdint>

struct TimeStamp
{
    // Field order and widths are a file and memory layout.
    uint16_t secondsHigh;  // bits 32 to 47 of the seconds
    uint16_t fraction;
    uint32_t secondsLow;   // bits 0 to 31 of the seconds

    TimeStamp() : secondsHigh(0), fraction(0), secondsLow(0) {}

    // A negative count is sign-extended into secondsHigh (0xFFFF).
    static TimeStamp FromSeconds(int32_t seconds);
    // secondsHigh is the high value cut to 16 bits.
    static TimeStamp FromSeconds64(uint32_t low, uint32_t high);
    // fraction gets ten times the microseconds below one second, cut to 16 bits.
    static TimeStamp FromMicroseconds(uint64_t microseconds);
    static TimeStamp Now();
    // Proleptic Gregorian, no leap seconds; fields out of their usual range carry over as timegm
    // does (month 13 is January of the next year, day 0 the last day of the month before).
    static TimeStamp FromCalendar(int year, int month, int day, int hour, int minute, int second);
    // "%4u-%2u-%2uT%2u:%2u:%2u" from the start of a NUL-terminated text; fields not read keep year 0,
    // month 1, day 1, 00:00:00, and a month or day of 0 counts as 1. Accepts any text.
    static TimeStamp FromISOString(const char* text);

    // The 48-bit seconds, unsigned.
    uint64_t GetSeconds() const { return (static_cast<uint64_t>(secondsHigh) << 32) | secondsLow; }

    // b - a in seconds over the 48-bit counts; fraction is ignored.
    static int64_t SecondsBetween(const TimeStamp& a, const TimeStamp& b);

    // Reverses the bytes of each field, for data written in the other byte order.
    void ByteSwap();

    bool operator<(const TimeStamp& other) const
    {
        if (secondsHigh != other.secondsHigh)
            return secondsHigh < other.secondsHigh;
        if (secondsLow != other.secondsLow)
            return secondsLow < other.secondsLow;
        return fraction < other.fraction;
    }
    bool operator==(const TimeStamp& other) const
    {
        return secondsHigh == other.secondsHigh && fraction == other.fraction && secondsLow == other.secondsLow;
    }
    bool operator!=(const TimeStamp& other) const { return !(*this == other); }
};

static_assert(sizeof(TimeStamp) == 8, "TimeStamp is an 8-byte layout");

// 1487693459 seconds (2017-02-21T16:10:59 UTC), fraction 0: the time stamp of files whose real time
// must not leak into built data.
TimeStamp GetFixedTimeStamp();

bool IsLeapYear(int year);
// 366 for leap years, else 365.
int DaysInYear(int year);
// February always has 28; -1 outside 1 to 12.
int DaysInMonth(int month);
