#include "Runtime/Audio/sound/SoundManager.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <string>

namespace
{
const char* const kNotMainThread = "Function %s may only be called from main thread!";
const char* const kSoundManagerSource = "Runtime/Audio/sound/SoundManager";

SoundKit::System* KitSystem()
{
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetFMODSystem() : nullptr;
}
} // namespace

void SoundListHead::UnlinkAll()
{
    SoundListNode* node = m_Head.next;
    while (node != &m_Head)
    {
        SoundListNode* following = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = following;
    }
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

void CheckIsMainThread(const char* function)
{
    if (CurrentThreadIsMainThread())
        return;
    const std::string message = FormatString(kNotMainThread, function);
    EmitLogMessage(message.c_str(), 0, kSoundManagerSource, 0, kLogModeError, 0, 0, 0);
}

SoundManager::SoundManager()
{
    CheckIsMainThread("SoundManager::SoundManager()");
    GetEngineCallbackLists().registrationOnly31.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    CheckIsMainThread("SoundManager::~SoundManager()");
    GetEngineCallbackLists().registrationOnly31.Unregister(&SoundManager::OnExitPlayModeStatic);
    while (!m_LoadingSounds.IsEmpty())
    {
        Update();
        if (SoundKit::System* system = KitSystem())
            system->update();
    }
    FlushDisposedSounds();
    m_AllChannels.UnlinkAll();
    m_ModifiedClips.UnlinkAll();
}

void SoundManager::Update()
{
    CheckIsMainThread("void SoundManager::Update()");
}

void SoundManager::FlushDisposedSounds()
{
    CheckIsMainThread("void SoundManager::FlushDisposedSounds()");
    while (!m_DisposedSounds.IsEmpty())
    {
        Update();
        if (SoundKit::System* system = KitSystem())
            system->update();
        if (m_DisposedSounds.IsEmpty())
            break;
        ThreadSleep(0.01);
    }
}

void SoundManager::OnExitPlayMode()
{
    CheckIsMainThread("void SoundManager::OnExitPlayMode()");
}

void SoundManager::OnExitPlayModeStatic()
{
    CheckIsMainThread("static void SoundManager::OnExitPlayModeStatic()");
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

SoundManager* GetSoundManager()
{
    CheckIsMainThread("SoundManager* GetSoundManager()");
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}
