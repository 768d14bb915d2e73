// The AudioManager's microphones: the recording devices under unique names, their lookup with the
// preferred recording device as the default, and recordings into clips of their own.
#include "Runtime/Audio/Core/AudioManager.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Authorization/UserAuthorization.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace audio_recording
{
const char* const kRecordingError = "%s. result=%d (%s)";
const char* const kFailedCaps = "Failed to get record driver caps";
const char* const kFailedRecordSound = "Failed to create sound clip for recording";
const char* const kFailedStart = "Starting Microphone failed";
const char* const kLengthNotPositive = "Length of the recording must be greater than zero (0)";
const char* const kFrequencyNotPositive = "Frequency must be greater than zero (0)";
const char* const kRecordingClipName = "Microphone";

void LogRecordingError(const char* prefix, SoundKit::Result code)
{
    EmitLogMessage(FormatString(kRecordingError, prefix, code, SoundKit::ErrorString(code)).c_str(), 0, "", 0,
                   kLogModeError, 0, 0, 0);
}

void LogRecordingMessage(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool MicrophoneAuthorized()
{
    return (GetUserAuthorizationManager().grantedModes & kUserAuthorizationMicrophone) != 0;
}
} // namespace audio_recording

using namespace audio_recording;

std::vector<std::string> AudioManager::GetMicrophoneDeviceNames()
{
    std::vector<std::string> names;
    m_MicrophoneNames.clear();
    if (m_FMODSystem == nullptr || !MicrophoneAuthorized())
        return names;
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != SoundKit::kOK || count <= 0)
        return names;
    for (int driver = 0; driver < count; ++driver)
    {
        char name[255] = {};
        m_FMODSystem->getRecordDriverInfo(driver, name, sizeof(name), nullptr);
        std::string candidate = name;
        for (int k = 0;;)
        {
            bool taken = false;
            for (const auto& listed : m_MicrophoneNames)
                taken = taken || listed.first == candidate;
            if (!taken)
                break;
            ++k;
            candidate = FormatString("%s %i", name, k);
        }
        names.push_back(candidate);
        m_MicrophoneNames.emplace_back(candidate, driver);
    }
    return names;
}

int32_t AudioManager::GetMicrophoneDeviceIDFromName(const std::string& name)
{
    if (m_MicrophoneNames.empty())
        GetMicrophoneDeviceNames();
    if (m_MicrophoneNames.empty())
        return -1;
    for (const auto& listed : m_MicrophoneNames)
        if (listed.first == name)
            return listed.second;
    int count = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getRecordNumDrivers(&count) != SoundKit::kOK)
        return 0;
    for (int driver = 0; driver < count; ++driver)
    {
        char driverName[64] = {};
        SoundKit::GUID guid = {};
        if (m_FMODSystem->getRecordDriverInfo(driver, driverName, sizeof(driverName), &guid) == SoundKit::kOK &&
            memcmp(guid.bytes, m_PreferredRecordDevice, sizeof(m_PreferredRecordDevice)) == 0)
            return driver;
    }
    return 0;
}

void AudioManager::GetRecordDriverCaps(int32_t device, int* minFrequency, int* maxFrequency)
{
    // Without a system there is no kit object to ask: the kit's answer for a missing handle.
    const SoundKit::Result result = m_FMODSystem != nullptr
                                        ? m_FMODSystem->getRecordDriverCaps(device, nullptr, minFrequency, maxFrequency)
                                        : SoundKit::kErrInvalidHandle;
    if (result != SoundKit::kOK)
        LogRecordingError(kFailedCaps, result);
}

SoundHandle::Instance* AudioManager::CreateRecordSound(int32_t device, int32_t lengthSeconds, int32_t frequency,
                                                       AudioClip* clip)
{
    if (m_FMODSystem == nullptr)
        return nullptr;
    uint32_t caps = 0;
    const SoundKit::Result capsResult = m_FMODSystem->getRecordDriverCaps(device, &caps, nullptr, nullptr);
    if (capsResult != SoundKit::kOK)
    {
        LogRecordingError(kFailedCaps, capsResult);
        return nullptr;
    }
    int32_t format = SoundKit::kFormatPCM16;
    uint64_t bytesPerSample = 2;
    if ((caps & SoundKit::kCapsFormatPCM16) == 0 && (caps & SoundKit::kCapsFormatPCMFloat) != 0)
    {
        format = SoundKit::kFormatPCMFloat;
        bytesPerSample = 4;
    }
    // In 64 bits: a long recording at a high rate would wrap into a short sound.
    const uint64_t bytes = bytesPerSample * static_cast<uint64_t>(frequency) * static_cast<uint64_t>(lengthSeconds);
    if (frequency <= 0 || lengthSeconds <= 0 || bytes > 0xFFFFFFFFu)
    {
        LogRecordingError(kFailedRecordSound, SoundKit::kErrInvalidParam);
        return nullptr;
    }
    SoundKit::CreateSoundExInfo info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes);
    info.numchannels = 1;
    info.defaultfrequency = frequency;
    info.format = format;
    SoundHandle::Instance* instance = nullptr;
    const SoundKit::Result result =
        CreateFMODSoundInstance(&instance, nullptr, SoundKit::kModeOpenUser | SoundKit::kModeSoftware | SoundKit::kMode3D,
                                clip, 0, 0, &info);
    if (result != SoundKit::kOK)
    {
        LogRecordingError(kFailedRecordSound, result);
        return nullptr;
    }
    return instance;
}

int32_t AudioManager::StartRecording(int32_t device, bool loop, int32_t lengthSeconds, int32_t frequency)
{
    if (m_FMODSystem == nullptr || !MicrophoneAuthorized())
        return 0;
    if (lengthSeconds < 1)
    {
        LogRecordingMessage(kLengthNotPositive);
        return 0;
    }
    if (frequency < 1)
    {
        LogRecordingMessage(kFrequencyNotPositive);
        return 0;
    }
    AudioClip* clip =
        static_cast<AudioClip*>(Object::CreateByFactory(&g_AudioClipClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (clip == nullptr)
        return 0;
    SoundHandle::Instance* instance = CreateRecordSound(device, lengthSeconds, frequency, clip);
    if (instance == nullptr)
    {
        DestroyObjectNow(clip);
        return 0;
    }
    const SoundKit::Result result = StartRecordingIntoSound(m_FMODSystem, device, instance, loop);
    if (result != SoundKit::kOK)
    {
        DestroySoundInstance(instance);
        DestroyObjectNow(clip);
        LogRecordingError(kFailedStart, result);
        return 0;
    }
    clip->ResetToDefaults();
    clip->InitWithFMODSound(instance);
    clip->SetName(kRecordingClipName);
    return clip->GetInstanceID();
}

bool AudioManager::StopRecording(int32_t device)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_FMODSystem->recordStop(device);
    return true;
}

bool AudioManager::IsRecording(int32_t device)
{
    bool recording = false;
    if (m_FMODSystem == nullptr || m_FMODSystem->isRecording(device, &recording) != SoundKit::kOK)
        return false;
    return recording;
}

uint32_t AudioManager::GetRecordPosition(int32_t device)
{
    unsigned int position = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getRecordPosition(device, &position) != SoundKit::kOK)
        return 0;
    return position;
}
