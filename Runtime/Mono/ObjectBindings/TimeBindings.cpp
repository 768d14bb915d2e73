// The natives of the managed class Time: plain reads and writes of the game clock. The clock's
// doubles reach scripts as floats; the setters' limits (the fixed timestep's range, the maximum
// steps never below it, the time scale's range and its error) are the TimeManager's own.
//
// Main thread, like every script. Without a TimeManager (a player always has one) the getters
// answer 0 and the setters change nothing.

#include "Runtime/BaseClasses/TimeManager.h"

#include <cstdint>

namespace
{
template<class Result>
Result ReadClock(Result (TimeManager::*read)() const)
{
    const TimeManager* manager = GetTimeManager();
    return manager != nullptr ? (manager->*read)() : Result(0);
}

float ReadClockAsFloat(double (TimeManager::*read)() const)
{
    return static_cast<float>(ReadClock(read));
}

template<class Value>
void WriteClock(void (TimeManager::*write)(Value), Value value)
{
    TimeManager* manager = GetTimeManager();
    if (manager != nullptr)
        (manager->*write)(value);
}
} // namespace

float Time_Get_Custom_PropTime()
{
    return ReadClockAsFloat(&TimeManager::GetCurTime);
}

float Time_Get_Custom_PropTimeSinceLevelLoad()
{
    return ReadClockAsFloat(&TimeManager::GetTimeSinceLevelLoad);
}

float Time_Get_Custom_PropDeltaTime()
{
    return ReadClock(&TimeManager::GetDeltaTime);
}

float Time_Get_Custom_PropSmoothDeltaTime()
{
    return ReadClock(&TimeManager::GetSmoothDeltaTime);
}

float Time_Get_Custom_PropFixedTime()
{
    return ReadClockAsFloat(&TimeManager::GetFixedTime);
}

float Time_Get_Custom_PropFixedDeltaTime()
{
    return ReadClock(&TimeManager::GetFixedDeltaTime);
}

void Time_Set_Custom_PropFixedDeltaTime(float value)
{
    WriteClock(&TimeManager::SetFixedTimestep, value);
}

float Time_Get_Custom_PropMaximumDeltaTime()
{
    return ReadClock(&TimeManager::GetMaximumDeltaTime);
}

void Time_Set_Custom_PropMaximumDeltaTime(float value)
{
    WriteClock(&TimeManager::SetMaximumTimestep, value);
}

float Time_Get_Custom_PropMaximumParticleDeltaTime()
{
    return ReadClock(&TimeManager::GetMaximumParticleDeltaTime);
}

void Time_Set_Custom_PropMaximumParticleDeltaTime(float value)
{
    WriteClock(&TimeManager::SetMaximumParticleTimestep, value);
}

float Time_Get_Custom_PropTimeScale()
{
    return ReadClock(&TimeManager::GetTimeScale);
}

void Time_Set_Custom_PropTimeScale(float value)
{
    WriteClock(&TimeManager::SetTimeScale, value);
}

float Time_Get_Custom_PropUnscaledTime()
{
    return ReadClockAsFloat(&TimeManager::GetUnscaledTime);
}

float Time_Get_Custom_PropUnscaledDeltaTime()
{
    return ReadClockAsFloat(&TimeManager::GetUnscaledDeltaTime);
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    // Sampled now, unlike the unscaled time, which the frame's update samples.
    return ReadClockAsFloat(&TimeManager::GetRealtime);
}

int32_t Time_Get_Custom_PropFrameCount()
{
    return ReadClock(&TimeManager::GetFrameCount);
}

int32_t Time_Get_Custom_PropRenderedFrameCount()
{
    return ReadClock(&TimeManager::GetRenderedFrameCount);
}

int32_t Time_Get_Custom_PropCaptureFramerate()
{
    return ReadClock(&TimeManager::GetCaptureFramerate);
}

void Time_Set_Custom_PropCaptureFramerate(int32_t value)
{
    WriteClock(&TimeManager::SetCaptureFramerate, int(value));
}
