// The natives of area 72 for AudioSettings and AudioListener: thin forwards to the audio manager,
// except the four that ask the sound system itself (the output format, the buffer size and the
// master group's signal). The three configuration setters that scripts once had warn on every call
// and map the old call onto a read-modify-write of the configuration. Without a running sound
// system a query answers 0 or nothing; it says so in the log only when audio is switched off in the
// project settings, since otherwise the system is merely not up yet.
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Platform/SoundKit/SoundKit.h"

#include <cstdint>
#include <string>

namespace
{
// The generated source the kit-failure message names as its origin; tools match this text.
const char* const kBindingsSourcePath = "artifacts/generated/common/modules/Audio/AudioBindings.gen";
const char* const kErrorExecuting = "%s(%d) : Error executing %s (%s)";
const char* const kGetDSPBufferSizeCall = "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)";

const char* const kSampleRateDisabled = "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. "
                                        "Please check the audio project settings.";
const char* const kDSPBufferSizeDisabled = "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. "
                                           "Please check the audio project settings.";
const char* const kOutputDataDisabled = "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. "
                                        "Please check the audio project settings.";
const char* const kSpectrumDataDisabled = "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. "
                                          "Please check the audio project settings.";
const char* const kOutputDataInvalidChannel = "AudioListener.GetOutputDataHelper failed; invalid channel";
const char* const kSpectrumDataInvalidChannel = "AudioListener.GetSpectrumDataHelper failed; invalid channel";

// The deprecated setters: the warning of every call, and the one of a refused configuration.
struct DeprecatedSetter
{
    const char* warning;
    const char* failed;
};
const DeprecatedSetter kSetDSPBufferSize = {
    "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
    "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
    "SetDSPBufferSize failed"};
const DeprecatedSetter kSetOutputSampleRate = {
    "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
    "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
    "Setting AudioSettings.outputSampleRate failed"};
const DeprecatedSetter kSetSpeakerMode = {
    "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
    "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
    "Setting AudioSettings.speakerMode failed"};

void LogError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogWarning(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

// The running sound system, or null; logs `disabledMessage` when audio is switched off.
SoundKit::System* RunningSystemOrReport(const AudioManager* manager, const char* disabledMessage)
{
    SoundKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr && manager != nullptr && manager->IsAudioDisabled())
        LogError(disabledMessage);
    return system;
}

template<class Change>
void ChangeConfigurationDeprecated(const DeprecatedSetter& setter, Change change)
{
    LogWarning(setter.warning);
    AudioManager* manager = GetAudioManagerOrNull();
    AudioManager::AudioConfiguration configuration = {};
    if (manager != nullptr)
        configuration = manager->GetConfiguration();
    change(configuration);
    if (manager == nullptr || !manager->SetConfiguration(configuration))
        LogWarning(setter.failed);
}

// The master group's signal into the script's array; `query` is the group's wave or spectrum call.
template<class Query>
void QueryMasterGroup(ScriptingObject* samples, int32_t channel, const char* disabledMessage,
                      const char* invalidChannelMessage, Query query)
{
    SoundKit::System* system = RunningSystemOrReport(GetAudioManagerOrNull(), disabledMessage);
    if (system == nullptr)
        return;
    SoundKit::ChannelGroup* master = nullptr;
    if (system->getMasterChannelGroup(&master) != SoundKit::kOK || master == nullptr)
        return;
    int outputChannels = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != SoundKit::kOK ||
        channel < 0 || channel >= outputChannels)
        RaiseArgumentException("%s", invalidChannelMessage);
    const uintptr_t count = GetScriptingArraySize(samples);
    float* first = count > 0 ? static_cast<float*>(GetScriptingArrayFirstElementPtr(samples)) : nullptr;
    query(*master, first, static_cast<int>(count), channel);
}
} // namespace

// ---- AudioSettings -------------------------------------------------------------------------------

int32_t AudioSettings_Get_Custom_PropDriverCapabilities()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetDriverSpeakerMode() : 2;
}

int32_t AudioSettings_Get_Custom_PropSpeakerMode()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetSpeakerModeSetting() : 0;
}

void AudioSettings_Set_Custom_PropSpeakerMode(int32_t value)
{
    ChangeConfigurationDeprecated(kSetSpeakerMode,
                                  [value](AudioManager::AudioConfiguration& configuration) { configuration.speakerMode = value; });
}

int32_t AudioSettings_Get_Custom_PropProfilerCaptureFlags()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetProfilerCaptureFlags() : 0;
}

double AudioSettings_Get_Custom_PropDspTime()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_Get_Custom_PropOutputSampleRate()
{
    SoundKit::System* system = RunningSystemOrReport(GetAudioManagerOrNull(), kSampleRateDisabled);
    if (system == nullptr)
        return 0;
    int rate = 0;
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}

void AudioSettings_Set_Custom_PropOutputSampleRate(int32_t value)
{
    ChangeConfigurationDeprecated(kSetOutputSampleRate,
                                  [value](AudioManager::AudioConfiguration& configuration) { configuration.sampleRate = value; });
}

void AudioSettings_CUSTOM_GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    SoundKit::System* system = RunningSystemOrReport(GetAudioManagerOrNull(), kDSPBufferSizeDisabled);
    if (system == nullptr)
        return;
    const SoundKit::Result result = system->getDSPBufferSize(reinterpret_cast<unsigned int*>(bufferLength), numBuffers);
    if (result != SoundKit::kOK)
    {
        const std::string message =
            FormatString(kErrorExecuting, kBindingsSourcePath, __LINE__, kGetDSPBufferSizeCall, SoundKit::ErrorString(result));
        LogError(message.c_str());
    }
}

// The buffer count is not the project's to choose any more; only the length is taken.
void AudioSettings_CUSTOM_SetDSPBufferSize(int32_t bufferLength, int32_t numBuffers)
{
    (void)numBuffers;
    ChangeConfigurationDeprecated(kSetDSPBufferSize, [bufferLength](AudioManager::AudioConfiguration& configuration) {
        configuration.dspBufferSize = bufferLength;
    });
}

void AudioSettings_CUSTOM_INTERNAL_CALL_GetConfiguration(AudioManager::AudioConfiguration* value)
{
    AudioManager* manager = GetAudioManagerOrNull();
    *value = manager != nullptr ? manager->GetConfiguration() : AudioManager::AudioConfiguration{};
}

bool AudioSettings_CUSTOM_INTERNAL_CALL_Reset(const AudioManager::AudioConfiguration* config)
{
    AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr && manager->SetConfiguration(*config);
}

bool AudioSettings_Get_Custom_PropZanthAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr && manager->IsAudioDisabled();
}

// ---- AudioListener -------------------------------------------------------------------------------

float AudioListener_Get_Custom_PropVolume()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr ? manager->GetListenerVolume() : 1.0f;
}

void AudioListener_Set_Custom_PropVolume(float value)
{
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->SetListenerVolume(value);
}

bool AudioListener_Get_Custom_PropPause()
{
    const AudioManager* manager = GetAudioManagerOrNull();
    return manager != nullptr && manager->GetPause();
}

void AudioListener_Set_Custom_PropPause(uint8_t value)
{
    if (AudioManager* manager = GetAudioManagerOrNull())
        manager->SetPause(value != 0);
}

int32_t AudioListener_Get_Custom_PropVelocityUpdateMode(AudioListener& self)
{
    return self.GetVelocityUpdateMode();
}

void AudioListener_Set_Custom_PropVelocityUpdateMode(AudioListener& self, int32_t value)
{
    self.SetVelocityUpdateMode(value);
}

void AudioListener_CUSTOM_GetOutputDataHelper(ScriptingObject* samples, int32_t channel)
{
    QueryMasterGroup(samples, channel, kOutputDataDisabled, kOutputDataInvalidChannel,
                     [](SoundKit::ChannelGroup& master, float* first, int count, int offset) {
                         master.getWaveData(first, count, offset);
                     });
}

void AudioListener_CUSTOM_GetSpectrumDataHelper(ScriptingObject* samples, int32_t channel, int32_t window)
{
    QueryMasterGroup(samples, channel, kSpectrumDataDisabled, kSpectrumDataInvalidChannel,
                     [window](SoundKit::ChannelGroup& master, float* first, int count, int offset) {
                         master.getSpectrum(first, count, offset, window);
                     });
}
