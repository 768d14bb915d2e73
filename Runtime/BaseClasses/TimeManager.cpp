#include "Runtime/BaseClasses/TimeManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cmath>
#include <cstring>

const char* const kTimeScaleOutOfRangeMessage = "Time.timeScale is out of range. Needs to be between 0 and 100.";

namespace
{
constexpr float kDefaultFixedTimestep = 0.02f;
constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
constexpr float kDefaultMaximumParticleTimestep = 0.03f;
constexpr float kMinimumFixedTimestep = 0.0001f;
constexpr float kMaximumFixedTimestep = 10.0f;
// A frame that took less than this real time still advances by it (scaled).
constexpr float kMinimumFrameStep = 0.00001f;
// The step of the frame after a reset, a scene load or a pause change, whatever real time passed.
constexpr float kStepAfterReset = 0.02f;
// A stopped real clock ends the frame limiter's spin after this many unchanged readings.
constexpr int kSpinReadingsPerCheck = 1000;

// Cluster state: native byte order, no padding between fields.
constexpr size_t kTimeHolderStateSize = 32;
static_assert(3 + 4 * 4 + 5 * 8 + 2 + 3 * 4 + 8 + 3 * kTimeHolderStateSize == TimeManager::kClusterStateSize,
              "the cluster state is 177 bytes");

template<class T>
void PutState(uint8_t*& cursor, const T& value)
{
    memcpy(cursor, &value, sizeof(T));
    cursor += sizeof(T);
}

template<class T>
void TakeState(const uint8_t*& cursor, T& value)
{
    memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
}

void PutBoolState(uint8_t*& cursor, bool value)
{
    *cursor++ = value ? 1 : 0;
}

void TakeBoolState(const uint8_t*& cursor, bool& value)
{
    value = *cursor++ != 0;
}

void PutTimeHolderState(uint8_t*& cursor, const TimeHolder& holder)
{
    PutState(cursor, holder.currentTime);
    PutState(cursor, holder.previousTime);
    PutState(cursor, holder.deltaTime);
    PutState(cursor, holder.smoothDeltaTime);
    PutState(cursor, holder.smoothingWeight);
    PutState(cursor, holder.inverseDeltaTime);
}

void TakeTimeHolderState(const uint8_t*& cursor, TimeHolder& holder)
{
    TakeState(cursor, holder.currentTime);
    TakeState(cursor, holder.previousTime);
    TakeState(cursor, holder.deltaTime);
    TakeState(cursor, holder.smoothDeltaTime);
    TakeState(cursor, holder.smoothingWeight);
    TakeState(cursor, holder.inverseDeltaTime);
}

float ClampFixedTimestep(float timestep)
{
    if (timestep < kMinimumFixedTimestep)
        return kMinimumFixedTimestep;
    if (timestep > kMaximumFixedTimestep)
        return kMaximumFixedTimestep;
    return timestep;
}
}

float SafeInverse(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

namespace
{
ShaderTimeValues ReadTimeManagerShaderClock()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return ShaderTimeValues{0.0, 0.0f, 0.0f};
    return ShaderTimeValues{time->GetTimeSinceLevelLoad(), time->GetDeltaTime(), time->GetSmoothDeltaTime()};
}
} // namespace

void InstallTimeManagerShaderClock()
{
    SetShaderTimeSource(&ReadTimeManagerShaderClock);
}

TimeManager* GetTimeManager()
{
    return static_cast<TimeManager*>(GetGlobalManager(kTimeManagerSlot));
}

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FixedTime(), m_DynamicTime(), m_ActiveTime(), m_FirstFrameSkip(true),
      m_FirstFrameAfterReset(true), m_FirstFixedStepPending(true), m_FrameCount(0), m_RenderedFrameCount(0),
      m_ClusterReserved(0), m_CaptureFramerate(0), m_ZeroTime(0.0), m_RealZeroTime(0.0), m_LevelLoadOffset(0.0),
      m_UnscaledTime(0.0), m_UnscaledDeltaTime(0.0), m_Paused(false), m_InFixedStep(false),
      m_TimeScale(1.0f), m_MaximumTimestep(kDefaultMaximumTimestep),
      m_MaximumParticleTimestep(kDefaultMaximumParticleTimestep), m_LastFrameLimitTime(0.0), m_RealClock(nullptr)
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    ResetTime(GetPlayingFlag());
}

TimeManager::~TimeManager()
{
}

const ClassRecord* TimeManager::GetClassRecord() const
{
    return &g_TimeManagerClassRecord;
}

void TimeManager::ResetToDefaults()
{
    Reset();
}

void TimeManager::Reset()
{
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

void TimeManager::AfterLoad(int32_t mode)
{
    (void)mode;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;
}

void TimeManager::CheckConsistency()
{
    m_FixedTime.deltaTime = ClampFixedTimestep(m_FixedTime.deltaTime);
    if (m_FixedTime.deltaTime > m_MaximumTimestep)
        m_MaximumTimestep = m_FixedTime.deltaTime;
    if (m_FixedTime.deltaTime > m_MaximumParticleTimestep)
        m_MaximumParticleTimestep = m_FixedTime.deltaTime;
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager);

void TimeManager::SetRealClock(RealClockFunction clock)
{
    m_RealClock = clock;
}

double TimeManager::ReadRealClock() const
{
    return m_RealClock != nullptr ? m_RealClock() : TimeSinceFirstCall();
}

double TimeManager::GetRealtime() const
{
    return ReadRealClock() - m_RealZeroTime;
}

void TimeManager::ResetTime(bool playing)
{
    m_DynamicTime.currentTime = 0.0;
    m_DynamicTime.previousTime = 0.0;
    m_DynamicTime.deltaTime = playing ? 0.02f : 0.0f;
    m_DynamicTime.inverseDeltaTime = playing ? 50.0f : 0.0f;
    m_DynamicTime.smoothDeltaTime = 0.0f;
    m_DynamicTime.smoothingWeight = 0.0f;

    m_FixedTime.currentTime = 0.0;
    m_FixedTime.previousTime = 0.0;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_DynamicTime;
    m_ActiveTime.smoothDeltaTime = 0.0f;
    m_ActiveTime.smoothingWeight = 0.0f;

    m_FirstFrameSkip = true;
    m_FirstFrameAfterReset = true;
    m_FirstFixedStepPending = true;
    m_FrameCount = 0;
    m_RenderedFrameCount = 0;
    m_CaptureFramerate = 0;

    m_RealZeroTime = ReadRealClock();
    m_ZeroTime = m_RealZeroTime;
    m_LevelLoadOffset = 0.0;
    m_UnscaledTime = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderedFrameCount;
    if (m_Paused)
        return;

    const double now = ReadRealClock();
    m_UnscaledDeltaTime = (now - m_RealZeroTime) - m_UnscaledTime;
    m_UnscaledTime = now - m_RealZeroTime;

    // Every step but the one that follows real time exactly is computed in single precision.
    const double current = m_DynamicTime.currentTime;
    double next;
    if (m_CaptureFramerate > 0)
    {
        float step = (1.0f / static_cast<float>(m_CaptureFramerate)) * m_TimeScale;
        next = current + step;
    }
    else if (m_FirstFrameSkip)
    {
        m_FirstFrameSkip = false;
        return;
    }
    else if (m_FirstFrameAfterReset)
    {
        float step = kStepAfterReset * m_TimeScale;
        next = current + step;
    }
    else
    {
        const double target = now - m_ZeroTime;
        const double elapsed = target - current;
        if (elapsed > m_MaximumTimestep)
        {
            float step = m_MaximumTimestep * m_TimeScale;
            next = current + step;
        }
        else if (elapsed < kMinimumFrameStep)
        {
            float step = kMinimumFrameStep * m_TimeScale;
            next = current + step;
        }
        else if (fabsf(m_TimeScale - 1.0f) <= 0.000001f)
            next = target;
        else
        {
            float step = static_cast<float>(elapsed) * m_TimeScale;
            next = current + step;
        }
    }

    m_DynamicTime.previousTime = current;
    m_DynamicTime.currentTime = next;
    m_DynamicTime.deltaTime = static_cast<float>(next - current);
    m_DynamicTime.inverseDeltaTime = SafeInverse(m_DynamicTime.deltaTime);
    // A clamped or scaled step makes game time fall behind the real clock for good.
    m_ZeroTime = now - next;

    m_DynamicTime.smoothingWeight = 0.8f * m_DynamicTime.smoothingWeight + 0.2f;
    const float share = 0.2f / m_DynamicTime.smoothingWeight;
    m_DynamicTime.smoothDeltaTime = m_DynamicTime.deltaTime * share + m_DynamicTime.smoothDeltaTime * (1.0f - share);

    m_ActiveTime = m_DynamicTime;

    if (m_FirstFrameAfterReset)
    {
        m_FirstFrameAfterReset = false;
        m_DynamicTime.smoothingWeight = 0.0f;
    }
}

// Both tests ask whether the next fixed step fits into the frame clock, so that a clock that is not
// a number (a stored time scale of NaN) runs no fixed step instead of an endless run of them.
bool TimeManager::IsFixedStepDue() const
{
    if (m_FixedTime.currentTime + m_FixedTime.deltaTime <= m_DynamicTime.currentTime)
        return true;
    return m_FirstFixedStepPending;
}

bool TimeManager::StepFixedTime()
{
    if (!IsFixedStepDue())
    {
        m_InFixedStep = false;
        m_ActiveTime = m_DynamicTime;
        return false;
    }
    m_FixedTime.previousTime = m_FixedTime.currentTime;
    // The first step after a reset runs at fixed time 0.
    if (!m_FirstFixedStepPending)
        m_FixedTime.currentTime += m_FixedTime.deltaTime;
    m_InFixedStep = true;
    m_FirstFixedStepPending = false;
    m_ActiveTime = m_FixedTime;
    return true;
}

void TimeManager::DidLoadLevel()
{
    m_LevelLoadOffset = -m_DynamicTime.currentTime;
    m_FirstFrameSkip = true;
    m_FirstFrameAfterReset = true;
}

void TimeManager::NotifyPauseChanged(bool state)
{
    (void)state;
    m_FirstFrameAfterReset = true;
}

void TimeManager::LimitFrameRate(float framesPerSecond)
{
    if (framesPerSecond <= 0.0f)
    {
        m_LastFrameLimitTime = ReadRealClock();
        return;
    }
    const double now = ReadRealClock();
    double last = m_LastFrameLimitTime;
    if (fabsf(static_cast<float>(now) - static_cast<float>(last)) <= 0.000001f && IsHumanControllingUs())
    {
        m_LastFrameLimitTime = ReadRealClock();
        return;
    }
    // A last limit ahead of this clock was read from another's clock that started earlier (a
    // cluster slave takes its master's whole time state every frame): waiting for it would hold
    // the frame for as long as the two clocks differ. The period counts from now instead.
    if (last > now)
        last = now;

    const double period = 1.0 / framesPerSecond - 0.0001;
    if (period > now - last)
    {
        // Sleep for the bulk of the wait, spin on the clock for the rest.
        ThreadSleep(period - (now - last));
        double reference = ReadRealClock();
        double reading = reference;
        int readings = 0;
        while (reading - last < period)
        {
            reading = ReadRealClock();
            if (++readings == kSpinReadingsPerCheck)
            {
                if (reading == reference)
                {
                    m_LastFrameLimitTime = ReadRealClock();
                    return;
                }
                reference = reading;
                readings = 0;
            }
        }
        // One period per limited frame, not the clock value, so that the rate holds on average.
        m_LastFrameLimitTime = last + period;
        return;
    }
    m_LastFrameLimitTime = ReadRealClock();
}

void TimeManager::SetFixedTimestep(float timestep)
{
    const float clamped = ClampFixedTimestep(timestep);
    m_FixedTime.deltaTime = clamped;
    m_FixedTime.smoothDeltaTime = clamped;
    if (clamped > m_MaximumTimestep)
        m_MaximumTimestep = clamped;
    m_FixedTime.inverseDeltaTime = 1.0f / clamped;
}

void TimeManager::SetMaximumTimestep(float timestep)
{
    m_MaximumTimestep = timestep > m_FixedTime.deltaTime ? timestep : m_FixedTime.deltaTime;
}

void TimeManager::SetMaximumParticleTimestep(float timestep)
{
    m_MaximumParticleTimestep = timestep > m_FixedTime.deltaTime ? timestep : m_FixedTime.deltaTime;
}

void TimeManager::SetTimeScale(float scale)
{
    if (scale >= 0.0f && scale <= 100.0f)
    {
        m_TimeScale = scale;
        return;
    }
    EmitLogMessage(kTimeScaleOutOfRangeMessage, 0, "", 0, kLogModeError, 0, 0, 0);
}

void TimeManager::WriteClusterState(CachedWriter& writer) const
{
    uint8_t state[kClusterStateSize];
    uint8_t* cursor = state;
    PutBoolState(cursor, m_FirstFrameSkip);
    PutBoolState(cursor, m_FirstFrameAfterReset);
    PutBoolState(cursor, m_FirstFixedStepPending);
    PutState(cursor, m_FrameCount);
    PutState(cursor, m_RenderedFrameCount);
    PutState(cursor, m_ClusterReserved);
    PutState(cursor, m_CaptureFramerate);
    PutState(cursor, m_ZeroTime);
    PutState(cursor, m_RealZeroTime);
    PutState(cursor, m_LevelLoadOffset);
    PutState(cursor, m_UnscaledTime);
    PutState(cursor, m_UnscaledDeltaTime);
    PutBoolState(cursor, m_Paused);
    PutBoolState(cursor, m_InFixedStep);
    PutState(cursor, m_TimeScale);
    PutState(cursor, m_MaximumTimestep);
    PutState(cursor, m_MaximumParticleTimestep);
    PutState(cursor, m_LastFrameLimitTime);
    PutTimeHolderState(cursor, m_DynamicTime);
    PutTimeHolderState(cursor, m_FixedTime);
    PutTimeHolderState(cursor, m_ActiveTime);
    writer.Write(state, kClusterStateSize);
}

bool TimeManager::ReadClusterState(CachedReader& reader)
{
    uint8_t state[kClusterStateSize];
    if (!reader.RequireBytes(kClusterStateSize))
        return false;
    reader.Read(state, kClusterStateSize);
    if (reader.IsOutOfBounds())
        return false;
    const uint8_t* cursor = state;
    TakeBoolState(cursor, m_FirstFrameSkip);
    TakeBoolState(cursor, m_FirstFrameAfterReset);
    TakeBoolState(cursor, m_FirstFixedStepPending);
    TakeState(cursor, m_FrameCount);
    TakeState(cursor, m_RenderedFrameCount);
    TakeState(cursor, m_ClusterReserved);
    TakeState(cursor, m_CaptureFramerate);
    TakeState(cursor, m_ZeroTime);
    TakeState(cursor, m_RealZeroTime);
    TakeState(cursor, m_LevelLoadOffset);
    TakeState(cursor, m_UnscaledTime);
    TakeState(cursor, m_UnscaledDeltaTime);
    TakeBoolState(cursor, m_Paused);
    TakeBoolState(cursor, m_InFixedStep);
    TakeState(cursor, m_TimeScale);
    TakeState(cursor, m_MaximumTimestep);
    TakeState(cursor, m_MaximumParticleTimestep);
    TakeState(cursor, m_LastFrameLimitTime);
    TakeTimeHolderState(cursor, m_DynamicTime);
    TakeTimeHolderState(cursor, m_FixedTime);
    TakeTimeHolderState(cursor, m_ActiveTime);
    return true;
}
