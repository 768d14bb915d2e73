#include "Runtime/Platform/Linux/PlayerClock.h"

#include <sys/time.h>

namespace
{
constinit double g_ClockOrigin = 0.0;
constinit bool g_ClockStarted = false;

double ReadWallClock()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) * 1e-6;
}
}

double TimeSinceFirstCall()
{
    double now = ReadWallClock();
    if (!g_ClockStarted)
    {
        g_ClockOrigin = now;
        g_ClockStarted = true;
        return 0.0;
    }
    return now - g_ClockOrigin;
}
