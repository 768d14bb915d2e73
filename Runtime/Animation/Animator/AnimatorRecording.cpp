// Recording an Animator's evaluation and playing it back: the script commands that move the
// recorder between off, recording and playback, and the seek that puts a recorded frame's avatar
// memory and controller state back into the Animator. The update records one frame after each
// write while recording. Main thread.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Animation/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Runtime/Constants/AvatarEvalMemory.h"
#include "Runtime/Animation/Runtime/Controller/ControllerMemory.h"

#include <cmath>

AnimatorControllerPlayable* Animator::GetRecordedControllerPlayable() const
{
    return m_Controller != 0 ? m_ControllerPlayable : nullptr;
}

void Animator::StartRecording(int32_t frameCount)
{
    if (!IsInitialized())
        return;
    if (GetRecordedControllerPlayable() != nullptr)
        SnapshotMemory();
    if (m_RecorderMode == kAnimatorRecorderPlayback)
        return;
    m_Recorder.Start(frameCount);
    m_RecorderMode = kAnimatorRecorderRecording;
}

void Animator::StopRecording()
{
    m_RecorderMode = kAnimatorRecorderOff;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kAnimatorRecorderRecording)
        return;
    m_RecorderMode = kAnimatorRecorderPlayback;
    if (AnimatorControllerPlayable* controller = GetRecordedControllerPlayable())
        controller->SetInPlayback(true);
}

void Animator::StopPlayback()
{
    m_RecorderMode = kAnimatorRecorderOff;
    if (m_Speed < 0.0f || std::isnan(m_Speed))
        m_Speed = 0.0f;
    if (AnimatorControllerPlayable* controller = GetRecordedControllerPlayable())
    {
        controller->SetInPlayback(false);
        if (ControllerEvalInput* requests = controller->GetRequests())
            requests->m_Speed = m_Speed;
    }
}

float Animator::GetPlaybackTime() const
{
    return m_RecorderMode == kAnimatorRecorderPlayback ? m_PlaybackTime : -1.0f;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kAnimatorRecorderPlayback)
        return;
    if (!IsBeingWritten())
        EnsureInitialized();
    PlaybackSeek(time);
}

void Animator::SnapshotMemory()
{
    AnimatorAvatarDataSet& set = m_AvatarDataSet;
    if (set.m_Memory != nullptr && set.m_SingleBlockSize == 0)
    {
        uint32_t size = 0;
        // The data set's own allocator, so that tearing the set down frees the block as it frees
        // the memory it replaces.
        if (AvatarEvalMemory* block = CreateAvatarEvalMemoryBlob(*set.m_Memory, m_DataSetAllocator, size))
        {
            FreeAvatarEvalMemory(set.m_Memory, m_DataSetAllocator);
            set.m_Memory = block;
            set.m_SingleBlockSize = size;
        }
    }
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetInstanceStateBlockSize() == 0)
        m_ControllerPlayable->CopyInstanceStateToBlock(m_PlayableAllocator);
}

void Animator::PlaybackSeek(float time)
{
    AvatarEvalMemory* avatarSnapshot = nullptr;
    ControllerEvalMemory* controllerSnapshot = nullptr;
    const float frameTime = m_Recorder.ChooseFrameForTime(time, avatarSnapshot, controllerSnapshot);
    if (avatarSnapshot == nullptr)
    {
        m_PlaybackDeltaTime = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    AnimatorControllerPlayable* controller = GetRecordedControllerPlayable();
    if (controller != nullptr)
        SnapshotMemory();
    // The memory is plain data of one fixed layout, so a recorded image always fits the block.
    if (m_AvatarDataSet.m_Memory != nullptr)
        *m_AvatarDataSet.m_Memory = *avatarSnapshot;
    m_PlaybackTime = time;
    m_PlaybackDeltaTime = time - frameTime;
    if (controller != nullptr && controllerSnapshot != nullptr)
        controller->InstallInstanceState(*controllerSnapshot, m_PlayableAllocator);
}

void Animator::RecordFrame(float deltaTime)
{
    if (m_RecorderMode != kAnimatorRecorderRecording || !(m_Speed >= 0.0f) || m_AvatarDataSet.m_Memory == nullptr)
        return;
    AnimatorControllerPlayable* controller = GetRecordedControllerPlayable();
    if (controller == nullptr)
        return;
    m_Recorder.Record(m_Speed * deltaTime, *m_AvatarDataSet.m_Memory, controller->GetInstanceState());
}
