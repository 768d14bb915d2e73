#pragma once
// TimeManager: the game clock, the global manager of slot 7. Once per frame it advances the frame
// clock from the real clock, limited by a maximum step and scaled by the time scale; the player
// loop then asks it repeatedly whether another fixed step is due, and while one runs the fixed clock
// is the clock every query sees. It counts frames, keeps unscaled real time, throttles the frame
// rate, stores its four settings and writes and reads its whole state for the frame
// synchronisation of cluster rendering.
//
// Main thread only. LimitFrameRate blocks the main thread while it sleeps and spins.

#include "Runtime/BaseClasses/GameManager.h"

class CachedReader;
class CachedWriter;

// One clock.
struct TimeHolder
{
    double currentTime;
    // The current time before the last advance.
    double previousTime;
    float deltaTime;
    float smoothDeltaTime;
    // 0 after a restart, approaching 1.
    float smoothingWeight;
    float inverseDeltaTime;
};

// The real clock: seconds since some fixed moment.
typedef double (*RealClockFunction)();

class TimeManager : public GlobalGameManager
{
public:
    enum
    {
        // Bytes of the cluster state.
        kClusterStateSize = 177,
    };

    TimeManager(MemoryLabel label, ObjectCreationMode mode);
    ~TimeManager() override;
    const ClassRecord* GetClassRecord() const override;

    // Fixed timestep 0.02, maximum allowed timestep 1/3, time scale 1, maximum particle timestep 0.03.
    void ResetToDefaults() override;
    void Reset();
    void AfterLoad(int32_t mode) override;
    // Clamps the fixed timestep to [0.0001, 10] and raises both maximum timesteps to it.
    void CheckConsistency() override;

    // "Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale", "Maximum Particle Timestep".
    DECLARE_OBJECT_SERIALIZE();

    // Advances the frame clock; once per frame at the start of the player loop.
    virtual void Update();
    // True when another fixed step runs; the fixed clock is then the active clock until a false
    // answer puts the frame clock back.
    bool StepFixedTime();
    // The same test without any change.
    bool IsFixedStepDue() const;
    // Clocks back to 0; the next Update only counts the frame and the one after it advances by
    // 0.02 × time scale.
    void ResetTime(bool playing);
    void DidLoadLevel();
    // The argument is not used: any change makes the next frame advance by 0.02 × time scale.
    void NotifyPauseChanged(bool state);
    // Waits until 1 / framesPerSecond - 0.0001 seconds have passed since the previous limited frame.
    void LimitFrameRate(float framesPerSecond);
    // The real clock minus its value at the last ResetTime.
    double GetRealtime() const;

    // Clamped to [0.0001, 10]; raises the maximum allowed timestep to it.
    void SetFixedTimestep(float timestep);
    // Never below the fixed timestep.
    void SetMaximumTimestep(float timestep);
    void SetMaximumParticleTimestep(float timestep);
    // Values outside [0, 100] (NaN included) are refused with an error and the scale stays.
    void SetTimeScale(float scale);
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }

    // The 177 bytes of the state in native order, appended at the writer's position.
    void WriteClusterState(CachedWriter& writer) const;
    // Reads the state back; a stream that ends early leaves the state as it was (false).
    bool ReadClusterState(CachedReader& reader);

    // Where the clock is read from; null restores the player clock (TimeSinceFirstCall). Tools and
    // tests that must control time install their own.
    void SetRealClock(RealClockFunction clock);

    // What scripts read.
    double GetCurTime() const { return m_ActiveTime.currentTime; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.currentTime + m_LevelLoadOffset; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    double GetFixedTime() const { return m_FixedTime.currentTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    float GetMaximumDeltaTime() const { return m_MaximumTimestep; }
    float GetMaximumParticleDeltaTime() const { return m_MaximumParticleTimestep; }
    float GetTimeScale() const { return m_TimeScale; }
    double GetUnscaledTime() const { return m_UnscaledTime; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderedFrameCount() const { return m_RenderedFrameCount; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    bool IsPaused() const { return m_Paused; }

    const TimeHolder& GetFixedTimeHolder() const { return m_FixedTime; }
    const TimeHolder& GetDynamicTimeHolder() const { return m_DynamicTime; }
    const TimeHolder& GetActiveTimeHolder() const { return m_ActiveTime; }
    double GetLastFrameLimitTime() const { return m_LastFrameLimitTime; }

private:
    double ReadRealClock() const;

    // The fixed-step clock: its delta is the fixed timestep, its smoothed delta the same value, its
    // smoothing weight stays 0.
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    // A copy of the fixed clock while a fixed step runs, else of the frame clock.
    TimeHolder m_ActiveTime;

    bool m_FirstFrameSkip;
    bool m_FirstFrameAfterReset;
    bool m_FirstFixedStepPending;

    int32_t m_FrameCount;
    int32_t m_RenderedFrameCount;
    // Set to 0 at construction and never changed; it travels in the cluster state.
    int32_t m_ClusterReserved;
    // 0 = off.
    int32_t m_CaptureFramerate;

    // Real clock minus frame-clock time.
    double m_ZeroTime;
    // Real clock at the last ResetTime.
    double m_RealZeroTime;
    // Minus the frame-clock time at the last scene load.
    double m_LevelLoadOffset;
    double m_UnscaledTime;
    double m_UnscaledDeltaTime;

    // Set only by a cluster state read; Update then only counts frames.
    bool m_Paused;
    bool m_InFixedStep;

    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;

    double m_LastFrameLimitTime;

    RealClockFunction m_RealClock;
};

TimeManager* GetTimeManager();
// Makes the time manager in slot 7 the clock of the shader runtime's time parameters, which lies
// below and cannot ask for it: the time since the scene was loaded (the current time plus the
// level-load offset), the delta and the smoothed delta of the active clock; zeros while the slot is
// empty. The player installs it as its graphics start.
void InstallTimeManagerShaderClock();
// 1 / x when x > 0.00001, else 1.
float SafeInverse(float x);

extern const char* const kTimeScaleOutOfRangeMessage;
extern ClassRecord g_TimeManagerClassRecord;
