#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include <algorithm>
#include <cstring>

void GfxDeviceStats::SetScreenParams(int width, int height, int backColorBytes, int frontBytes, int depthBytes,
                                     int samples)
{
    screenWidth = width;
    screenHeight = height;
    if (backColorBytes >= 0)
        backBufferColorBytes = backColorBytes;
    if (frontBytes >= 0)
        frontBufferBytes = frontBytes;
    if (depthBytes >= 0)
        depthBufferBytes = depthBytes;
    if (samples >= 0)
        antiAliasingSamples = samples;
    screenMemoryBytes = screenWidth * screenHeight *
                        (std::max(antiAliasingSamples, 1) * (backBufferColorBytes + depthBufferBytes) + frontBufferBytes);
}

void GfxDeviceStats::ResetFrameCounters()
{
    memset(counters, 0, sizeof(counters));
    memset(extraCounters, 0, sizeof(extraCounters));
}

void GfxDeviceStats::CopyFrameCountersFrom(const GfxDeviceStats& other)
{
    memcpy(counters, other.counters, sizeof(counters));
    memcpy(extraCounters, other.extraCounters, sizeof(extraCounters));
    renderTime = other.renderTime;
    timingActive = other.timingActive;
}
