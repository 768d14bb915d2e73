#include "Runtime/Animation/Animator/AnimatorRecorder.h"

#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemoryTransfer.h"
#include "Runtime/Logging/Core/LogCore.h"

namespace
{
namespace Messages
{
// The wording is kept ("where allocated"): tools match it.
constexpr const char kFrameCountCapped[] =
    "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.";
constexpr const char kNotStarted[] = "Could not record Animator. Frame allocation has failed.";
} // namespace Messages

void LogWarning(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}
} // namespace

AnimatorRecorder::AnimatorRecorder(MemoryLabel label)
    : m_Frames(label), m_FrameCount(-1), m_Start(-1), m_Stop(-1), m_Current(-1), m_Allocator(label)
{
}

AnimatorRecorder::~AnimatorRecorder()
{
    FreeAllFrames();
}

void AnimatorRecorder::FreeFrame(RecorderFrame& frame)
{
    if (frame.avatarSnapshot != nullptr)
        m_Allocator.Deallocate(frame.avatarSnapshot);
    if (frame.controllerSnapshot != nullptr)
        m_Allocator.Deallocate(frame.controllerSnapshot);
    frame = RecorderFrame{nullptr, nullptr, 0.0f};
}

void AnimatorRecorder::FreeAllFrames()
{
    for (RecorderFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.free_memory();
}

void AnimatorRecorder::Start(int32_t frameCount)
{
    FreeAllFrames();
    if (frameCount <= 0)
        m_FrameCount = 0;
    else
    {
        if (frameCount > kMaxFrameCount)
        {
            LogWarning(Messages::kFrameCountCapped);
            frameCount = kMaxFrameCount;
        }
        m_Frames.resize(size_t(frameCount), RecorderFrame{nullptr, nullptr, 0.0f});
        m_FrameCount = frameCount;
    }
    m_Start = m_Stop = m_Current = -1;
}

// A ring keeps its empty slots and the store reads as empty, so that recording goes on and no time
// query reads a frame that is gone.
void AnimatorRecorder::ClearFrames()
{
    if (m_FrameCount > 0)
        for (RecorderFrame& frame : m_Frames)
            FreeFrame(frame);
    else
        FreeAllFrames();
    m_Start = m_Stop = m_Current = -1;
}

int32_t AnimatorRecorder::NextIndex(int32_t index) const
{
    return m_FrameCount > 0 ? (index + 1) % m_FrameCount : index + 1;
}

void AnimatorRecorder::Record(float deltaTime, const AvatarEvalMemory& avatarMemory,
                              const ControllerEvalMemory* controllerState)
{
    if (m_FrameCount == -1)
    {
        LogWarning(Messages::kNotStarted);
        return;
    }
    const float time = m_Start == -1 ? 0.0f : deltaTime + m_Frames[size_t(m_Current)].time;

    uint32_t size = 0;
    RecorderFrame frame{CreateAvatarEvalMemoryBlob(avatarMemory, m_Allocator, size), nullptr, time};
    if (controllerState != nullptr)
        frame.controllerSnapshot = CreateCompactControllerEvalMemory(*controllerState, m_Allocator, size);

    const int32_t next = NextIndex(m_Current);
    if (next == m_Start || m_Start == -1)
        m_Start = NextIndex(m_Start);
    m_Current = m_Stop = next;
    if (m_FrameCount == 0)
        m_Frames.push_back(frame);
    else
    {
        FreeFrame(m_Frames[size_t(next)]);
        m_Frames[size_t(next)] = frame;
    }
}

float AnimatorRecorder::ChooseFrameForTime(float time, AvatarEvalMemory*& avatarSnapshot,
                                           ControllerEvalMemory*& controllerSnapshot)
{
    if (m_Start == -1 || m_Frames.empty())
        return 0.0f;
    int32_t chosen = m_Start;
    for (int32_t index = m_Start;; index = NextIndex(index))
    {
        if (m_Frames[size_t(index)].time > time)
            break;
        chosen = index;
        if (index == m_Stop)
            break;
    }
    m_Current = chosen;
    RecorderFrame& frame = m_Frames[size_t(chosen)];
    avatarSnapshot = frame.avatarSnapshot;
    controllerSnapshot = frame.controllerSnapshot;
    if (controllerSnapshot != nullptr)
        for (uint32_t s = 0; s < controllerSnapshot->m_StateMachineCount; ++s)
            if (StateMachineMemory* memory = GetStateMachineMemory(*controllerSnapshot, s))
                memory->m_ResetPlayableGraph = true;
    return frame.time;
}

float AnimatorRecorder::GetCurrentTime() const
{
    return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Current)].time;
}

float AnimatorRecorder::GetStartTime() const
{
    return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Start)].time;
}

float AnimatorRecorder::GetStopTime() const
{
    return m_Current == -1 ? -1.0f : m_Frames[size_t(m_Stop)].time;
}
