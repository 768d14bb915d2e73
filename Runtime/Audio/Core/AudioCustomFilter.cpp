#include "Runtime/Audio/Core/AudioCustomFilter.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Core/AudioScriptBuffers.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/Sound/SoundMessages.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstring>

namespace audio_custom_filter
{
// The kit's mixing thread hands every block here: the behaviour's "OnAudioFilterRead" gets the
// block's samples and channel count, and its array becomes the block's output. A disabled
// behaviour, an exception or an array the filter buffers cannot serve leave the output as the kit
// gave it.
SoundKit::Result ReadCallback(SoundKit::DSPState* state, float* inBuffer, float* outBuffer, unsigned int length,
                              int inChannels, int outChannels)
{
    (void)outChannels;
    void* userData = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&userData) != SoundKit::kOK ||
        userData == nullptr)
        return SoundKit::kOK;
    AudioCustomFilter& filter = *static_cast<AudioCustomFilter*>(userData);
    return filter.Read(inBuffer, outBuffer, length, inChannels);
}
} // namespace audio_custom_filter

AudioCustomFilter::AudioCustomFilter(MonoBehaviour& behaviour)
    : m_SavedBypassState(0), m_Domain(nullptr), m_DSP(nullptr), m_Behaviour(&behaviour), m_InCallback(0),
      m_PlayingSource(nullptr), m_OwningListener(nullptr)
{
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
}

void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    SoundKit::DSPDescription description;
    std::memset(&description, 0, sizeof(description));
    description.read = &audio_custom_filter::ReadCallback;
    description.userdata = this;
    SoundKit::DSP* dsp = nullptr;
    const SoundKit::Result result = CheckSoundKitResult(
        manager->GetFMODSystem()->createDSP(&description, &dsp), SoundMessages::kAudioCustomFilterSource,
        SoundMessages::kAudioCustomFilterCreateLine, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
    if (result != SoundKit::kOK || dsp == nullptr)
        return;
    m_DSP = dsp;
    // Bypassed until the behaviour is added to its manager.
    m_DSP->setBypass(true);
    // Without a scripting runtime there is no domain, and no script to call.
    m_Domain = GetMonoRuntimeFunctions().mono_domain_get != nullptr ? ScriptingDomainGet() : nullptr;
}

SoundKit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (m_PlayingSource != nullptr)
        m_PlayingSource->Stop(true);
    m_PlayingSource = nullptr;
    m_OwningListener = nullptr;
    if (m_DSP == nullptr)
        return;
    CheckSoundKitResult(m_DSP->release(), SoundMessages::kAudioCustomFilterSource,
                        SoundMessages::kAudioCustomFilterReleaseLine, "m_DSP->release()");
    m_DSP = nullptr;
}

void AudioCustomFilter::WaitForCallback() const
{
    while (m_InCallback.load(std::memory_order_acquire) != 0)
        ThreadSleep(0.01);
}

SoundKit::Result AudioCustomFilter::Read(const float* input, float* output, unsigned int frames, int channels)
{
    MonoBehaviour& behaviour = *m_Behaviour;
    if (!behaviour.GetEnabled())
        return SoundKit::kOK;
    m_InCallback.store(1, std::memory_order_release);
    {
        ScopedAudioScriptThread thread(m_Domain);
        const uint32_t count = frames * static_cast<uint32_t>(channels > 0 ? channels : 0);
        Mutex::AutoLock lock(AudioScriptBuffers::GetFilterMutex());
        const ScriptingArrayPtr array = thread.IsReady() ? AudioScriptBuffers::GetFilterArray(count) : nullptr;
        const ScriptingObjectPtr wrapper = array != nullptr ? behaviour.GetCachedScriptingObject() : nullptr;
        if (wrapper != nullptr)
        {
            float* samples = static_cast<float*>(GetScriptingArrayElementPtr(array, 0, sizeof(float)));
            std::memcpy(samples, input, static_cast<size_t>(count) * sizeof(float));
            ManagedMethodCall call;
            call.InitWithTarget(wrapper, behaviour.GetMethod(kMethodOnAudioFilterRead));
            call.arguments.AddManagedObject(array);
            call.arguments.AddInt(channels);
            call.contextInstanceID = behaviour.GetInstanceID();
            ScriptingObjectPtr exception = nullptr;
            call.Invoke(exception);
            if (exception == nullptr)
                std::memcpy(output, samples, static_cast<size_t>(count) * sizeof(float));
        }
    }
    m_InCallback.store(0, std::memory_order_release);
    return SoundKit::kOK;
}

AudioCustomFilter* GetCustomFilterOfDSP(SoundKit::DSP& dsp)
{
    void* userData = nullptr;
    if (dsp.getUserData(&userData) != SoundKit::kOK)
        return nullptr;
    return static_cast<AudioCustomFilter*>(userData);
}
