#pragma once
// A wall-clock stopwatch over the time of day, for the solver's step profile and the time-of-impact
// statistics.

#include <cstdint>

class b2Timer
{
public:
    // Starts at construction.
    b2Timer();
    void Reset();
    // Milliseconds since construction or the last reset.
    float GetMilliseconds() const;

private:
    uint32_t m_startSeconds;
    uint32_t m_startMicroseconds;
};
