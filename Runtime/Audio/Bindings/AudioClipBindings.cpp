// The natives of area 72 for AudioClip and Microphone. The clip natives forward to the clip and its
// sound; the copies between a script's float array and the clip count frames of the clip's channel
// count and leave offsets and lengths past the clip to the sound layer, except that a write must
// start inside the clip. The microphone natives name a recording device by its listed name and
// forward to the audio manager; with no device at all they do nothing.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Audio/Bindings/AudioBindingObjects.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace
{
const char* const kGetDataNoData = "AudioClip.GetData failed; AudioClip %s contains no data";
const char* const kSetDataNoData = "AudioClip.SetData failed; AudioClip %s contains no data";
const char* const kSetDataInvalidOffset = "AudioClip.SetData failed; invalid offsetSamples";
const char* const kSetDataInvalidData = "AudioClip.SetData failed; invalid data";

// The clip's channel count, logging `noDataMessage` against the clip when it has none.
int ChannelsOrReport(const AudioClip& clip, const char* noDataMessage)
{
    const int channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        const std::string message = FormatString(noDataMessage, clip.GetName());
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, clip.GetInstanceID(), 0, 0);
    }
    return channels;
}

float* FirstFloat(ScriptingObject* array, uintptr_t count)
{
    return count > 0 ? static_cast<float*>(GetScriptingArrayFirstElementPtr(array)) : nullptr;
}

// The driver index of a listed device name; -1 when there is no recording device at all.
int32_t RecordDevice(AudioManager*& manager, ScriptingObject* deviceName)
{
    manager = GetAudioManagerOrNull();
    if (manager == nullptr)
        return -1;
    return manager->GetMicrophoneDeviceIDFromName(ScriptingStringToUtf8(deviceName));
}

// Managed states of the clip's data: unloaded, loading, loaded, failed.
int32_t ScriptLoadState(int soundState)
{
    switch (soundState)
    {
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}
} // namespace

// ---- AudioClip ----------------------------------------------------------------------------------

float AudioClip_Get_Custom_PropLength(AudioClip& self)
{
    return self.GetLengthSec();
}

int32_t AudioClip_Get_Custom_PropSamples(AudioClip& self)
{
    return static_cast<int32_t>(self.GetSampleCount());
}

int32_t AudioClip_Get_Custom_PropChannels(AudioClip& self)
{
    return self.GetChannelCount();
}

int32_t AudioClip_Get_Custom_PropFrequency(AudioClip& self)
{
    return static_cast<int32_t>(self.GetFrequency());
}

bool AudioClip_Get_Custom_PropIsReadyToPlay(AudioClip& self)
{
    return self.IsReadyToPlay();
}

int32_t AudioClip_Get_Custom_PropLoadType(AudioClip& self)
{
    return self.GetLoadType();
}

bool AudioClip_CUSTOM_LoadAudioData(AudioClip& self)
{
    self.LoadAudioData();
    return true;
}

bool AudioClip_CUSTOM_UnloadAudioData(AudioClip& self)
{
    self.UnloadAudioData();
    return true;
}

bool AudioClip_Get_Custom_PropPreloadAudioData(AudioClip& self)
{
    return self.GetPreloadAudioData();
}

// Clips fed by scripts or movies have no load of their own: they are loaded once ready to play.
int32_t AudioClip_Get_Custom_PropLoadState(AudioClip& self)
{
    if (self.GetLegacyData() != nullptr)
        return self.IsReadyToPlay() ? 2 : 0;
    return ScriptLoadState(self.GetLoadState());
}

bool AudioClip_Get_Custom_PropLoadInBackground(AudioClip& self)
{
    return self.GetLoadInBackground();
}

bool AudioClip_CUSTOM_GetData(AudioClip& self, ScriptingObject* data, int32_t offsetSamples)
{
    const int channels = ChannelsOrReport(self, kGetDataNoData);
    if (channels <= 0)
        return false;
    const uintptr_t count = GetScriptingArraySize(data);
    const unsigned int frames = static_cast<unsigned int>(count / static_cast<uintptr_t>(channels));
    return self.GetData(FirstFloat(data, count), frames, static_cast<unsigned int>(offsetSamples));
}

bool AudioClip_CUSTOM_SetData(AudioClip& self, ScriptingObject* data, int32_t offsetSamples)
{
    const int channels = ChannelsOrReport(self, kSetDataNoData);
    if (channels <= 0)
        return false;
    if (offsetSamples < 0 || static_cast<uint32_t>(offsetSamples) >= self.GetSampleCount())
        RaiseArgumentException("%s", kSetDataInvalidOffset);
    const uintptr_t count = GetScriptingArraySize(data);
    if (count == 0)
        RaiseArgumentException("%s", kSetDataInvalidData);
    const unsigned int frames = static_cast<unsigned int>(count / static_cast<uintptr_t>(channels));
    return self.SetData(FirstFloat(data, count), frames, static_cast<unsigned int>(offsetSamples));
}

ScriptingObject* AudioClip_CUSTOM_Construct_Internal()
{
    AudioClip* clip = new (NewWithLabel(sizeof(AudioClip), kMemBaseObject, 16, __FILE__, __LINE__))
        AudioClip(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(clip);
    return GetManagedWrapper(clip);
}

// The name is converted before the clip is tested, so a bad name fails first.
void AudioClip_CUSTOM_Init_Internal(ScriptingObject* self, ScriptingObject* name, int32_t lengthSamples, int32_t channels,
                                    int32_t frequency, uint8_t stream)
{
    const std::string text = ScriptingStringToUtf8(name);
    AudioClip& clip = NativeObjectOrRaise<AudioClip>(self);
    clip.CreateUserSound(text.c_str(), lengthSamples, static_cast<int16_t>(channels), frequency, stream != 0);
}

// ---- Microphone ---------------------------------------------------------------------------------

ScriptingObject* Microphone_CUSTOM_Start(ScriptingObject* deviceName, uint8_t loop, int32_t lengthSec, int32_t frequency)
{
    AudioManager* manager = nullptr;
    const int32_t device = RecordDevice(manager, deviceName);
    if (device == -1)
        return nullptr;
    return AudioWrapperOfInstanceID(manager->StartRecording(device, loop != 0, lengthSec, frequency));
}

void Microphone_CUSTOM_End(ScriptingObject* deviceName)
{
    AudioManager* manager = nullptr;
    const int32_t device = RecordDevice(manager, deviceName);
    if (device != -1)
        manager->StopRecording(device);
}

ScriptingObject* Microphone_Get_Custom_PropDevices()
{
    AudioManager* manager = GetAudioManagerOrNull();
    const std::vector<std::string> names =
        manager != nullptr ? manager->GetMicrophoneDeviceNames() : std::vector<std::string>();
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), int32_t(sizeof(void*)), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(names[i].data(), names[i].size()));
    return array;
}

bool Microphone_CUSTOM_IsRecording(ScriptingObject* deviceName)
{
    AudioManager* manager = nullptr;
    const int32_t device = RecordDevice(manager, deviceName);
    return device != -1 && manager->IsRecording(device);
}

int32_t Microphone_CUSTOM_GetPosition(ScriptingObject* deviceName)
{
    AudioManager* manager = nullptr;
    const int32_t device = RecordDevice(manager, deviceName);
    return device != -1 ? static_cast<int32_t>(manager->GetRecordPosition(device)) : 0;
}

void Microphone_CUSTOM_GetDeviceCaps(ScriptingObject* deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    AudioManager* manager = nullptr;
    const int32_t device = RecordDevice(manager, deviceName);
    if (device != -1)
        manager->GetRecordDriverCaps(device, minFreq, maxFreq);
}
