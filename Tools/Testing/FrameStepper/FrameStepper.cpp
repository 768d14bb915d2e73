#include "Tools/Testing/FrameStepper/FrameStepper.h"

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"

namespace
{
// Test time is the frame clock alone: the real clock never moves.
double FrozenRealClock()
{
    return 0.0;
}

template<class T>
T* ExistingOrNew(int slot, const ClassRecord& record, bool& owns)
{
    owns = false;
    if (Object* existing = GetGlobalManager(slot))
        return static_cast<T*>(existing);
    T* made = static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
    if (made != nullptr)
    {
        SetGlobalManager(slot, made);
        owns = true;
    }
    return made;
}

void RunBehaviours(BehaviourUpdateManager* manager)
{
    if (manager != nullptr)
        manager->UpdateBehaviours();
}
}

FrameStepper::FrameStepper(int framesPerSecond)
    : m_Time(nullptr), m_Calls(nullptr), m_OwnsTime(false), m_OwnsCalls(false), m_Observer(nullptr),
      m_ObserverData(nullptr), m_FixedSteps(0)
{
    m_Time = ExistingOrNew<TimeManager>(kTimeManagerSlot, g_TimeManagerClassRecord, m_OwnsTime);
    m_Calls = ExistingOrNew<DelayedCallManager>(kDelayedCallManagerSlot, g_DelayedCallManagerClassRecord, m_OwnsCalls);
    if (m_OwnsTime)
    {
        m_Time->Reset();
        m_Time->SetRealClock(&FrozenRealClock);
        m_Time->ResetTime(true);
    }
    m_Time->SetCaptureFramerate(framesPerSecond);
    // The clock's first frame after a reset only counts itself and runs the fixed step of time 0;
    // it passes here, before any test behaviour exists, so that every stepped frame is a steady one.
    if (m_OwnsTime)
    {
        m_Time->Update();
        while (m_Time->StepFixedTime())
        {
        }
    }
}

FrameStepper::~FrameStepper()
{
    if (m_OwnsCalls)
    {
        SetGlobalManager(kDelayedCallManagerSlot, nullptr);
        DestroyObjectNow(m_Calls);
    }
    if (m_OwnsTime)
    {
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DestroyObjectNow(m_Time);
    }
}

void FrameStepper::SetPositionObserver(PositionObserver observer, void* userData)
{
    m_Observer = observer;
    m_ObserverData = userData;
}

void FrameStepper::Reach(int position)
{
    if (m_Observer != nullptr)
        m_Observer(position, m_ObserverData);
}

void FrameStepper::StepFrame()
{
    m_Time->Update();
    Reach(kEarlyDelayedCalls);
    m_Calls->Update(DelayedCallEarlyPass);
    m_FixedSteps = 0;
    while (m_Time->StepFixedTime())
    {
        ++m_FixedSteps;
        Reach(kFixedUpdateBehaviours);
        RunBehaviours(GetFixedUpdateBehaviourManager());
        Reach(kFixedStepDelayedCalls);
        m_Calls->Update(DelayedCallFixedStepPass);
    }
    Reach(kUpdateBehaviours);
    RunBehaviours(GetUpdateBehaviourManager());
    Reach(kFrameDelayedCalls);
    m_Calls->Update(DelayedCallFramePass);
    Reach(kLateUpdateBehaviours);
    RunBehaviours(GetLateUpdateBehaviourManager());
    Reach(kLateFrameDelayedCalls);
    m_Calls->Update(DelayedCallFramePass);
    Reach(kEndOfFrameDelayedCalls);
    m_Calls->Update(DelayedCallEndOfFramePass);
}

void FrameStepper::StepFrames(int count)
{
    for (int i = 0; i < count; ++i)
        StepFrame();
}
