#include "Runtime/Physics2D/Solver/Common/b2Timer.h"

#include <sys/time.h>

b2Timer::b2Timer()
{
    Reset();
}

void b2Timer::Reset()
{
    timeval now;
    gettimeofday(&now, nullptr);
    m_startSeconds = static_cast<uint32_t>(now.tv_sec);
    m_startMicroseconds = static_cast<uint32_t>(now.tv_usec);
}

float b2Timer::GetMilliseconds() const
{
    timeval now;
    gettimeofday(&now, nullptr);
    // Both differences as signed values: the microseconds of now may be below those of the start.
    int32_t seconds = static_cast<int32_t>(static_cast<uint32_t>(now.tv_sec) - m_startSeconds);
    int32_t microseconds = static_cast<int32_t>(static_cast<uint32_t>(now.tv_usec) - m_startMicroseconds);
    return 1000.0f * static_cast<float>(seconds) + 0.001f * static_cast<float>(microseconds);
}
