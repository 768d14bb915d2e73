#include "Runtime/Director/DirectorPlayer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Director/DirectorScheduler.h"
#include "Runtime/Director/Playable.h"

DirectorPlayer::DirectorPlayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Playback(nullptr)
{
}

DirectorPlayer::~DirectorPlayer()
{
    // Derived overrides are gone by now: only the base stop can run here.
    DirectorPlayer::Stop();
}

const ClassRecord* DirectorPlayer::GetClassRecord() const
{
    return &g_DirectorPlayerClassRecord;
}

void DirectorPlayer::PrepareForDestruction()
{
    Behaviour::PrepareForDestruction();
    if (DirectorScheduler* scheduler = GetDirectorScheduler())
        scheduler->RemoveOwner(this);
    Stop();
}

void DirectorPlayer::CollectProcessCallbacks(dynamic_array<DirectorProcessRegistration>& callbacks)
{
    callbacks.push_back(DirectorProcessRegistration{&DirectorProcessCallback, kDirectorDefaultUpdateStage});
}

void DirectorPlayer::OnGraphTopologyChanged(const FrameInfo&, Playable*, int32_t)
{
}

void DirectorPlayer::SetTimeUpdateMode(int32_t)
{
}

int32_t DirectorPlayer::GetTimeUpdateMode() const
{
    return kDirectorTimeUpdateScaledDefault;
}

void DirectorPlayer::SetTime(double time)
{
    if (m_Playback != nullptr)
        m_Playback->SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_Playback != nullptr ? m_Playback->frameInfo.time : 0.0;
}

void DirectorPlayer::Play(PlayableNode* node, int32_t version, ScriptingObjectPtr playerData)
{
    Stop();
    m_Playback = CreateDirectorPlayback();
    if (m_Playback == nullptr)
        return;
    m_Playback->SetTimeUpdateMode(GetTimeUpdateMode());
    ApplyUpdateStage();
    m_Playback->Bind(PlayableRef{node, version}.Resolve(), this, -1, playerData);
    m_Playback->Start();
}

void DirectorPlayer::Stop()
{
    if (m_Playback == nullptr)
        return;
    DirectorPlayback* playback = m_Playback;
    m_Playback = nullptr;
    playback->Destroy();
}

void DirectorPlayer::ApplyUpdateStage()
{
    if (m_Playback != nullptr)
        m_Playback->SetUpdateStage(kDirectorDefaultUpdateStage);
}
