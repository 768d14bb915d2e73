#pragma once
// Steps frames for tests the way the player loop orders what scripts see: the frame clock advances,
// then the delayed-call pass of position 27 (mask 4); per fixed step the FixedUpdate behaviours
// (36) and the pass of 43 (mask 1); the Update behaviours (51), the pass of 53 (mask 2), the
// LateUpdate behaviours (63), the pass of 66 (mask 2) and the end-of-frame pass of 84 (mask 32).
// Everything runs through the real TimeManager, DelayedCallManager and behaviour update managers.
//
// The stepper uses the time and delayed-call managers of global slots 7 and 8; it makes the ones
// that are missing (and destroys those it made), and drives the frame clock with a capture frame
// rate so that every frame advances by the same step. An observer, when set, is told each position
// just before it runs, so that tests can see in which pass a call happened.
//
// Main thread only.

class DelayedCallManager;
class TimeManager;

class FrameStepper
{
public:
    // Frames of 1 / framesPerSecond seconds; the fixed step stays the TimeManager's (0.02 s).
    explicit FrameStepper(int framesPerSecond = 50);
    ~FrameStepper();
    FrameStepper(const FrameStepper&) = delete;
    FrameStepper& operator=(const FrameStepper&) = delete;

    // One frame, positions 27 to 84 in order.
    void StepFrame();
    void StepFrames(int count);

    // Called with (position, user data) before each position runs; null removes it.
    typedef void (*PositionObserver)(int position, void* userData);
    void SetPositionObserver(PositionObserver observer, void* userData);

    TimeManager& GetTime() { return *m_Time; }
    DelayedCallManager& GetDelayedCalls() { return *m_Calls; }
    int GetFixedStepsOfLastFrame() const { return m_FixedSteps; }

    // The player-loop positions the stepper runs.
    enum Position : int
    {
        kEarlyDelayedCalls = 27,
        kFixedUpdateBehaviours = 36,
        kFixedStepDelayedCalls = 43,
        kUpdateBehaviours = 51,
        kFrameDelayedCalls = 53,
        kLateUpdateBehaviours = 63,
        kLateFrameDelayedCalls = 66,
        kEndOfFrameDelayedCalls = 84,
    };

private:
    void Reach(int position);

    TimeManager* m_Time;
    DelayedCallManager* m_Calls;
    bool m_OwnsTime;
    bool m_OwnsCalls;
    PositionObserver m_Observer;
    void* m_ObserverData;
    int m_FixedSteps;
};
