#pragma once
// AudioCustomFilter: the sound kit unit of a script behaviour that defines "OnAudioFilterRead". The
// unit's read callback, on the kit's mixing thread, hands every block of samples to that managed
// method through the shared filter array and copies the method's result back. One source or one
// listener of the behaviour's game object holds the unit: a source plays it when it has no clip, a
// listener puts it into the whole mix; neither takes a unit the other holds.
//
// Main thread, but for the read callback, which holds the filter array's mutex while it runs and
// marks itself so that an owner can wait for it.

#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <cstdint>

class AudioListener;
class AudioSource;
class MonoBehaviour;
namespace SoundKit
{
class DSP;
}

class AudioCustomFilter
{
public:
    // Makes the unit (bypassed until the behaviour is added to its manager) when audio is enabled.
    explicit AudioCustomFilter(MonoBehaviour& behaviour);
    // Releases the unit.
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    SoundKit::DSP* GetOrCreateDSP();
    SoundKit::DSP* GetDSP() const { return m_DSP; }
    // Stops the source that plays the unit first; a kit failure is logged and the unit forgotten.
    void ReleaseDSP();
    // Returns once no read callback runs.
    void WaitForCallback() const;
    // The unit's read, on the kit's mixing thread: frames x channels interleaved samples.
    int32_t Read(const float* input, float* output, unsigned int frames, int channels);

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetOwningListener() const { return m_OwningListener; }
    void SetOwningListener(AudioListener* listener) { m_OwningListener = listener; }

    // The unit's bypass across a sound-system restart, saved and given back by the audio manager.
    uint8_t m_SavedBypassState;

private:
    void CreateDSP();

    ScriptingDomainPtr m_Domain;
    SoundKit::DSP* m_DSP;
    MonoBehaviour* m_Behaviour;
    std::atomic<uint8_t> m_InCallback;
    AudioSource* m_PlayingSource;
    AudioListener* m_OwningListener;
};

// The script filter a unit carries as its user data, or null (built-in filter units carry none).
AudioCustomFilter* GetCustomFilterOfDSP(SoundKit::DSP& dsp);
