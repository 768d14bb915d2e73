#include "Runtime/Audio/Core/AudioManager.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Core/AudioListener.h"
#include "Runtime/Audio/Core/AudioMixerHooks.h"
#include "Runtime/Audio/Core/AudioReverbZone.h"
#include "Runtime/Audio/Core/AudioSource.h"
#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Core/AudioKitHooks.h"
#include "Runtime/Audio/Core/AudioScriptBuffers.h"
#include "Runtime/Audio/Core/Sound/SoundChannel.h"
#include "Runtime/Audio/Core/Sound/SoundManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>
#include <string>

constinit ClassRecord g_AudioManagerClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
// Every text the manager prints.
const char* const kAudioManagerSource = "Runtime/Audio/AudioManager";
const char* const kErrorExecuting = "%s(%d) : Error executing %s (%s)";
const char* const kFailedToInitialize = "FMOD failed to initialize ... ";
const char* const kFailedSystemCallbacks = "FMOD failed to setup system callbacks ... ";
const char* const kFailedChannelCallbacks = "FMOD failed to setup channel callbacks ... ";
const char* const kFailedChannelGroups = "FMOD failed to setup channel groups ... ";
const char* const kFailedNumberOfDrivers = "FMOD failed to get number of drivers ... ";
const char* const kFailedNoSoundDevice = "FMOD failed to initialize nosound device ... ";
const char* const kFailedDriverCaps = "FMOD failed to get driver capabilities ... ";
const char* const kFailedSpeakerMode = "FMOD failed to set speaker mode ... ";
const char* const kFailedNumberOfBuffers = "FMOD failed to get number of DSP buffers";
const char* const kFailedBufferSize = "FMOD failed to set DSP Buffer size ... ";
const char* const kFailedSoftwareChannels = "FMOD failed to set software channel count ... ";
const char* const kSpeakerModeFallback =
    "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.";
const char* const kNullOutputFallback =
    "FMOD failed to initialize the output device, attempting to initialize the null output.";
const char* const kDebugOutputUnsupported =
    "This version of FMOD does not support debug output. Please rebuild Zanth with the Debug (-D postfixed) version of "
    "the FMOD libraries, or turn off the FMOD logging switches.";
const char* const kUsingOutput = "AudioManager: Using %s: %s\n";
const char* const kDeviceChangeFailed = "Default audio device was changed, but the audio system failed to initialize it "
                                        "(%s). Attempting to reset sound system.";
const char* const kRecursiveNotification =
    "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted "
    "after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response "
    "to device changes.";
const char* const kMasterDSPName = "MasterDSP";
const char* const kReverbUnitName = "SFX Reverb";

// The kit's debug level that start-up asks for: time stamps and threads shown, no message class.
constexpr uint32_t kWantedKitDebugLevel = 0x09000000;

// The check-and-log form: the call as written, its line, the kit's text; the operation goes on.
void LogFailedCall(SoundKit::Result result, const char* call, int line)
{
    if (result == SoundKit::kOK)
        return;
    const std::string message = FormatString(kErrorExecuting, kAudioManagerSource, line, call, SoundKit::ErrorString(result));
    EmitLogMessage(message.c_str(), 0, kAudioManagerSource, line, kLogModeError, 0, 0, 0);
}

#define AUDIO_CHECK_LOG(call) LogFailedCall((call), #call, __LINE__)

const char* OutputName(int32_t output)
{
    switch (output)
    {
    case 10:
        return "OSS";
    case 11:
        return "ALSA";
    case 12:
        return "ESD";
    case 13:
        return "PulseAudio";
    default:
        return "Unknown";
    }
}

bool IsZeroGuid(const uint8_t* bytes)
{
    for (int i = 0; i < 16; ++i)
    {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

SoundKit::Vector ToKitVector(const Vector3f& vector)
{
    return {vector.x, vector.y, vector.z};
}

template<class T>
T ClampSetting(T value, T low, T high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

float ClampFloatSetting(float value, float low, float high, float byDefault)
{
    if (std::isnan(value))
        return byDefault;
    return ClampSetting(value, low, high);
}

bool HasRigidbody(const GameObject& gameObject, const ClassRecord& rigidbody)
{
    return gameObject.FindComponentOfType(rigidbody) != nullptr;
}

// The handle of the master clock unit's definition lives only through start-up.
struct TemporaryEffectHandle
{
    AudioEffectHandle handle;
    ~TemporaryEffectHandle() { handle.Release(); }
};
} // namespace

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Volume(1.0f), m_ListenerVolume(1.0f), m_RolloffScale(1.0f),
      m_ListenerPause(false), m_ApplicationPause(false), m_DopplerFactor(1.0f), m_FMODSystem(nullptr),
      m_ChannelGroup_FMODMaster(nullptr), m_ChannelGroup_FX_IgnoreVol(nullptr), m_ChannelGroup_FX_UseVol(nullptr),
      m_ChannelGroup_NoFX_IgnoreVol(nullptr), m_ChannelGroup_NoFX_UseVol(nullptr), m_DriverCaps(0),
      m_DriverSpeakerMode(2), m_DefaultSpeakerMode(2), m_SampleRate(0), m_DSPBufferSize(0), m_VirtualVoiceCount(512),
      m_RealVoiceCount(32), m_SpatializerPlugin(kMemString), m_Applied{2, 0, 0, 512, 32, false}, m_PausedTicks(0),
      m_PauseStartClock(0), m_DefaultDSPBufferLength(0), m_SoundManager(nullptr), m_DisableAudio(false),
      m_VirtualizeEffects(true), m_ConfigurationChangePending(false), m_DeviceWasChanged(false), m_ResetPending(false),
      m_NotificationDepth(0), m_MasterDSP(nullptr), m_EffectRegistry(kMemDynamicArray), m_ProfilerCaptureFlags(1)
{
    memset(m_PreferredRecordDevice, 0, sizeof(m_PreferredRecordDevice));
    memset(m_SelectedOutputDevice, 0, sizeof(m_SelectedOutputDevice));
}

AudioManager::~AudioManager() = default;

const ClassRecord* AudioManager::GetClassRecord() const
{
    return &g_AudioManagerClassRecord;
}

void AudioManager::ResetToDefaults()
{
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    memset(m_PreferredRecordDevice, 0, sizeof(m_PreferredRecordDevice));
    memset(m_SelectedOutputDevice, 0, sizeof(m_SelectedOutputDevice));
}

void AudioManager::CheckConsistency()
{
    m_Volume = ClampFloatSetting(m_Volume, 0.0f, 1.0f, 1.0f);
    m_RolloffScale = ClampFloatSetting(m_RolloffScale, 0.0f, 10.0f, 1.0f);
    m_DopplerFactor = ClampFloatSetting(m_DopplerFactor, 0.0f, 10.0f, 1.0f);
    if (m_DefaultSpeakerMode <= 0)
        m_DefaultSpeakerMode = 1;
    else if (m_DefaultSpeakerMode >= 8)
        m_DefaultSpeakerMode = 7;
    m_SampleRate = ClampSetting<int32_t>(m_SampleRate, 0, 96000);
    m_DSPBufferSize = ClampSetting<int32_t>(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = m_VirtualVoiceCount <= 0 ? 1 : ClampSetting<int32_t>(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = m_RealVoiceCount <= 0 ? 1 : ClampSetting<int32_t>(m_RealVoiceCount, 1, 255);
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    // The string pads itself to 4 bytes.
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(AudioManager);

void AudioManager::SetSpatializerPlugin(const char* name)
{
    m_SpatializerPlugin.assign(name != nullptr ? name : "");
}

bool AudioManager::ReportFMODError(SoundKit::Result code, const char* prefix)
{
    const std::string message = std::string(prefix) + SoundKit::ErrorString(code);
    EmitLogMessage(message.c_str(), 0, kAudioManagerSource, 0, kLogModeError, 0, 0, 0);
    return false;
}

bool AudioManager::CheckFMODResult(SoundKit::Result code, const char* prefix)
{
    return code == SoundKit::kOK || ReportFMODError(code, prefix);
}

void AudioManager::AfterLoad(int32_t)
{
    if (m_DisableAudio)
        return;
    if (m_FMODSystem == nullptr)
    {
        StartSoundSystem();
        m_ListenerPause = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    if (m_SampleRate != m_Applied.sampleRate || m_DSPBufferSize != m_Applied.dspBufferSize ||
        m_DefaultSpeakerMode != m_Applied.speakerMode || m_VirtualVoiceCount != m_Applied.virtualVoiceCount ||
        m_RealVoiceCount != m_Applied.realVoiceCount)
    {
        RestartSoundSystem();
        if (m_FMODSystem == nullptr)
            return;
    }
    else if (m_VirtualizeEffects != m_Applied.virtualizeEffects)
    {
        m_Sources.ForEach([](AudioManagedSource& source) { source.OnChannelVirtualStateChanged(true); });
        m_Applied.virtualizeEffects = m_VirtualizeEffects;
    }
    m_ListenerVolume = m_Volume;
    ApplyListenerVolumeToGroups(m_Volume);
    // The kit's own Doppler stays off: the sources apply the Doppler factor themselves.
    AUDIO_CHECK_LOG(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

void AudioManager::ApplyListenerVolumeToGroups(float volume)
{
    if (m_ChannelGroup_FX_UseVol != nullptr)
        AUDIO_CHECK_LOG(m_ChannelGroup_FX_UseVol->setVolume(volume));
    if (m_ChannelGroup_NoFX_UseVol != nullptr)
        AUDIO_CHECK_LOG(m_ChannelGroup_NoFX_UseVol->setVolume(volume));
}

bool AudioManager::StartSoundSystem()
{
    uint32_t level = 0;
    if (SoundKit::Debug_GetLevel(&level) == SoundKit::kOK && level != kWantedKitDebugLevel)
    {
        if (SoundKit::Debug_SetLevel(kWantedKitDebugLevel) == SoundKit::kErrUnsupported)
            EmitLogMessage(kDebugOutputUnsupported, 0, kAudioManagerSource, 0, kLogModeError, 0, 0, 0);
    }
    SoundKit::Result result = SoundKit::kOK;
    if (m_FMODSystem == nullptr)
    {
        // Only the first system of the process can install the hooks; later ones find them in place.
        SoundKit::Memory_Initialize(nullptr, 0, &FMODAllocHook, &FMODReallocHook, &FMODFreeHook, SoundKit::kMemoryAll);
        result = SoundKit::System_Create(&m_FMODSystem);
        if (result != SoundKit::kOK)
        {
            m_FMODSystem = nullptr;
            return ReportFMODError(result, kFailedToInitialize);
        }
        m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, nullptr, nullptr, -1);
    }
    unsigned int version = 0;
    AUDIO_CHECK_LOG(m_FMODSystem->getVersion(&version));
    if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(64000, SoundKit::kTimeUnitRawBytes), kFailedToInitialize))
        return false;
    if (!CheckFMODResult(m_FMODSystem->setCallback(&SoundSystemCallback), kFailedSystemCallbacks))
        return false;
    if (!CheckFMODResult(m_FMODSystem->set3DRolloffCallback(&AudioSourceRolloffCallback), kFailedChannelCallbacks))
        return false;
    if (!ConfigureOutput())
    {
        ShutdownSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        m_DisableAudio = true;
        return false;
    }
    if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), kFailedChannelGroups))
        return false;

    AudioHostState& host = GetAudioHostState();
    int rate = 0, outputChannels = 0, maxInputChannels = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    unsigned int bufferLength = 0;
    m_FMODSystem->getDSPBufferSize(&bufferLength, nullptr);
    // A script filter's block never holds more than a DSP buffer of the widest channel count.
    const int widest = outputChannels > maxInputChannels ? outputChannels : maxInputChannels;
    AudioScriptBuffers::SetFilterCapacity(bufferLength * static_cast<uint32_t>(widest > 0 ? widest : 0));
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    host.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    host.dspBufferLength.store(bufferLength, std::memory_order_relaxed);
    host.dspClock.store((static_cast<uint64_t>(high) << 32) | low, std::memory_order_relaxed);

    TemporaryEffectHandle master;
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    strcpy(definition.name, kMasterDSPName);
    definition.process = &MasterDSPProcess;
    master.handle.InitFromDefinition(definition);
    m_MasterDSP = master.handle.CreateDSP(m_FMODSystem, &host, nullptr, nullptr);
    if (m_MasterDSP != nullptr)
        AUDIO_CHECK_LOG(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    const struct
    {
        const char* name;
        SoundKit::ChannelGroup** group;
    } groups[] = {{"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol},
                  {"FX_UseVol", &m_ChannelGroup_FX_UseVol},
                  {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol},
                  {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol}};
    for (const auto& group : groups)
    {
        if (!CheckFMODResult(m_FMODSystem->createChannelGroup(group.name, group.group), kFailedChannelGroups))
            return false;
    }
    if (!CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), kFailedChannelGroups) ||
        !CheckFMODResult(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), kFailedChannelGroups) ||
        !CheckFMODResult(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), kFailedChannelGroups) ||
        !CheckFMODResult(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), kFailedChannelGroups))
        return false;

    RerouteSFXReverb();
    // The speaker mode applied is the setting itself, also where the output got the driver's lower one.
    m_Applied = {m_DefaultSpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount,
                 m_VirtualizeEffects};
    m_SoundManager = ZANTH_NEW(SoundManager, kMemAudio)();
    return true;
}

bool AudioManager::ConfigureOutput()
{
    CheckConsistency();
    int driverCount = 0;
    SoundKit::Result result = m_FMODSystem->getNumDrivers(&driverCount);
    if (result != SoundKit::kOK)
    {
        ReportFMODError(result, kFailedNumberOfDrivers);
        driverCount = 0;
    }
    if (driverCount == 0 || m_DisableAudio)
    {
        if (!CheckFMODResult(m_FMODSystem->setOutput(SoundKit::kOutputNoSound), kFailedNoSoundDevice))
            return false;
    }
    int driver = 0;
    if (!CheckFMODResult(m_FMODSystem->getDriver(&driver), kFailedDriverCaps) ||
        !CheckFMODResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode), kFailedDriverCaps))
        return false;

    m_Applied = {m_DefaultSpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount,
                 m_VirtualizeEffects};
    if (m_DriverSpeakerMode < m_DefaultSpeakerMode && m_DefaultSpeakerMode != SoundKit::kSpeakerModeStereoMatrix5Point1)
        m_Applied.speakerMode = m_DriverSpeakerMode;
    if (m_FMODSystem->setSpeakerMode(m_Applied.speakerMode) != SoundKit::kOK)
    {
        EmitLogMessage(kSpeakerModeFallback, 0, kAudioManagerSource, 0, kLogModeWarning, 0, 0, 0);
        if (!CheckFMODResult(m_FMODSystem->setSpeakerMode(SoundKit::kSpeakerModeStereo), kFailedSpeakerMode))
            return false;
    }

    if (m_DefaultDSPBufferLength == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr);
    int bufferCount = 0;
    if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(nullptr, &bufferCount), kFailedNumberOfBuffers))
        return false;
    const unsigned int bufferLength = m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_DSPBufferSize) : m_DefaultDSPBufferLength;
    if (!CheckFMODResult(m_FMODSystem->setDSPBufferSize(bufferLength, bufferCount), kFailedBufferSize))
        return false;

    int rate = 0;
    int32_t format = SoundKit::kFormatNone;
    int32_t resampler = SoundKit::kResamplerLinear;
    if (!CheckFMODResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                         kFailedDriverCaps))
        return false;
    result = m_FMODSystem->setSoftwareFormat(m_Applied.sampleRate != 0 ? m_Applied.sampleRate : rate, format, 0, 8,
                                             resampler);
    if (result == SoundKit::kErrInvalidParam)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
    if (!CheckFMODResult(result, kFailedDriverCaps))
        return false;
    if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), kFailedSoftwareChannels))
        return false;
    result = m_FMODSystem->init(m_VirtualVoiceCount, SoundKit::kInitNormal, nullptr);
    if (result != SoundKit::kOK)
    {
        EmitLogMessage(kNullOutputFallback, 0, kAudioManagerSource, 0, kLogModeError, 0, 0, 0);
        m_FMODSystem->setOutput(SoundKit::kOutputNoSound);
        result = m_FMODSystem->init(m_VirtualVoiceCount, SoundKit::kInitNormal, nullptr);
        if (!CheckFMODResult(result, kFailedToInitialize))
            return false;
    }

    int32_t output = SoundKit::kOutputAutoDetect;
    m_FMODSystem->getOutput(&output);
    int current = 0;
    m_FMODSystem->getDriver(&current);
    char driverName[8192] = {};
    m_FMODSystem->getDriverInfo(current, driverName, sizeof(driverName), nullptr);
    ConsolePrintf(kUsingOutput, OutputName(output), driverName);
    return true;
}

void AudioManager::ShutdownSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    AudioScriptBuffers::SetFilterCapacity(0);
    {
        // Every loaded source lets go of its voices, groups and units before the system that made
        // them goes.
        dynamic_array<Object*> sources(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioSourceClassRecord, sources, false);
        for (Object* source : sources)
            static_cast<AudioSource*>(source)->ReleaseAudioResources();
    }
    {
        // Every loaded listener, enabled or not: the units go with the system.
        dynamic_array<Object*> listeners(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioListenerClassRecord, listeners, false);
        for (Object* listener : listeners)
            static_cast<AudioListener*>(listener)->ReleaseFilters();
    }
    {
        // Mixers keep their constants and build their groups again on their next use.
        if (void (*releaseMixerRuntimes)() = GetAudioMixerHooks().releaseAllRuntimes)
            releaseMixerRuntimes();
    }
    {
        // Every loaded zone's reverb goes with the system; the zones stay registered.
        dynamic_array<Object*> zones(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioReverbZoneClassRecord, zones, false);
        for (Object* zone : zones)
            static_cast<AudioReverbZone*>(zone)->ReleaseReverb();
    }
    SoundKit::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol,
                                         &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol};
    for (SoundKit::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            AUDIO_CHECK_LOG((*group)->release());
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        AUDIO_CHECK_LOG(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
    {
        dynamic_array<Object*> clips(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioClipClassRecord, clips, false);
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->ReleaseSound();
    }
    ZANTH_DELETE(m_SoundManager, kMemAudio);
    m_SoundManager = nullptr;
    m_FMODSystem->close();
}

void AudioManager::RestartSoundSystem()
{
    if (m_FMODSystem == nullptr)
        return;
    ShutdownSoundSystem();
    if (!m_DisableAudio)
        StartSoundSystem();
    m_Listeners.ForEach([](AudioManagedBehaviour& listener) { listener.ApplyFilters(); });
    {
        dynamic_array<Object*> zones(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioReverbZoneClassRecord, zones, false);
        for (Object* zone : zones)
        {
            AudioReverbZone* reverbZone = static_cast<AudioReverbZone*>(zone);
            if (reverbZone->m_RegistryNode.IsLinked())
                reverbZone->ActivateReverb();
        }
    }
    {
        // Enabled sources push their settings again; a source plays again only when started again.
        dynamic_array<Object*> sources(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioSourceClassRecord, sources, false);
        for (Object* source : sources)
            static_cast<AudioSource*>(source)->AfterLoad(0);
    }
    {
        // Clips stored in a file read themselves again, which loads the preloaded ones; the others
        // keep no sound.
        dynamic_array<Object*> clips(kMemTempAlloc);
        CollectObjectsOfType(&g_AudioClipClassRecord, clips, false);
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->ReloadFromDisk();
    }
    m_ConfigurationChangePending = true;
    NotifyConfigurationChanged();
}

void AudioManager::RerouteSFXReverb()
{
    if (m_FMODSystem == nullptr || m_ChannelGroup_FMODMaster == nullptr)
        return;
    AUDIO_CHECK_LOG(m_FMODSystem->update());
    SoundKit::DSP* head = nullptr;
    AUDIO_CHECK_LOG(m_ChannelGroup_FMODMaster->getDSPHead(&head));
    if (head == nullptr)
        return;
    SoundKit::DSP* parent = nullptr;
    AUDIO_CHECK_LOG(head->getOutput(0, &parent, NULL));
    if (parent == nullptr)
        return;
    SoundKit::DSP* clock = nullptr;
    AUDIO_CHECK_LOG(head->getInput(0, &clock, NULL));
    if (clock == nullptr)
        return;
    SoundKit::DSP* target = nullptr;
    AUDIO_CHECK_LOG(clock->getInput(0, &target, NULL));
    if (target == nullptr)
        return;
    int inputCount = 0;
    AUDIO_CHECK_LOG(parent->getNumInputs(&inputCount));
    for (int index = 0; index < inputCount; ++index)
    {
        SoundKit::DSP* input = nullptr;
        AUDIO_CHECK_LOG(parent->getInput(index, &input, NULL));
        if (input == nullptr)
            continue;
        char name[32] = {};
        AUDIO_CHECK_LOG(input->getInfo(name, NULL, NULL, NULL, NULL));
        if (strcmp(name, kReverbUnitName) != 0)
            continue;
        AUDIO_CHECK_LOG(input->disconnectAll(false, true));
        AUDIO_CHECK_LOG(target->addInput(input, NULL));
    }
}

int AudioManager::GetSpeakerModeChannelCount() const
{
    if (m_FMODSystem == nullptr)
        return 2;
    switch (m_Applied.speakerMode)
    {
    case 1:
        return 1;
    case 3:
        return 4;
    case 4:
        return 5;
    case 5:
        return 6;
    case 6:
        return 8;
    default:
        return 2;
    }
}

dynamic_array<AudioEffectHandle*>& AudioManager::GetEffectRegistry()
{
    if (m_EffectRegistry.capacity() == 0)
        m_EffectRegistry.reserve(1024);
    return m_EffectRegistry;
}

AudioEffectHandle* AudioManager::GetSpatializerDefinition()
{
    if (m_SpatializerPlugin.empty())
        return nullptr;
    dynamic_array<AudioEffectHandle*> spatializers(kMemTempAlloc);
    CollectSpatializerDefinitions(spatializers);
    for (AudioEffectHandle* handle : spatializers)
    {
        const char* name = handle->m_Record->m_Definition.name;
        if (strlen(name) == m_SpatializerPlugin.size() && memcmp(name, m_SpatializerPlugin.c_str(), m_SpatializerPlugin.size()) == 0)
            return handle;
    }
    return nullptr;
}

void AudioManager::PrepareForDestruction()
{
    m_ReverbZones.Clear();
    m_Sources.Clear();
    m_Listeners.Clear();
    m_ScheduledSources.Clear();
    m_Mixers.Clear();
    if (m_FMODSystem != nullptr)
    {
        ShutdownSoundSystem();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    ReleaseEffectRegistry(m_EffectRegistry);
    GlobalGameManager::PrepareForDestruction();
}

void AudioManager::AddSource(AudioManagedSource& source)
{
    m_Sources.Insert(source.m_PlayNode);
}

void AudioManager::RemoveSource(AudioManagedSource& source)
{
    source.m_PlayNode.Unlink();
    source.m_ScheduledNode.Unlink();
}

void AudioManager::ScheduleSource(AudioManagedSource& source, double time)
{
    source.m_ScheduledNode.Unlink();
    source.m_ScheduledTime = time;
    m_ScheduledSources.Insert(source.m_ScheduledNode);
}

void AudioManager::UnscheduleSource(AudioManagedSource& source)
{
    source.m_ScheduledNode.Unlink();
}

void AudioManager::AddListener(AudioManagedBehaviour& listener)
{
    m_Listeners.Insert(listener.m_RegistryNode);
}

void AudioManager::RemoveListener(AudioManagedBehaviour& listener)
{
    listener.m_RegistryNode.Unlink();
}

void AudioManager::AddMixer(AudioManagedMixer& mixer)
{
    m_Mixers.Insert(mixer.m_RegistryNode);
}

void AudioManager::RemoveMixer(AudioManagedMixer& mixer)
{
    mixer.m_RegistryNode.Unlink();
}

void AudioManager::AddReverbZone(AudioManagedBehaviour& zone)
{
    m_ReverbZones.Insert(zone.m_RegistryNode);
}

void AudioManager::RemoveReverbZone(AudioManagedBehaviour& zone)
{
    zone.m_RegistryNode.Unlink();
}

void AudioManager::UnloadMixersRoutedInto(AudioManagedMixer& mixer)
{
    std::vector<AudioManagedMixer*> pending{&mixer};
    std::vector<AudioManagedMixer*> walked;
    while (!pending.empty())
    {
        AudioManagedMixer* into = pending.back();
        pending.pop_back();
        walked.push_back(into);
        m_Mixers.ForEach([into, &pending, &walked](AudioManagedMixer& routed) {
            // By instance id: a mixer being destroyed no longer resolves.
            if (routed.GetAudioMixer() == nullptr || routed.GetOutputMixerInstanceID() != into->GetMixerInstanceID())
                return;
            for (AudioManagedMixer* seen : walked)
            {
                if (seen == &routed)
                    return;
            }
            routed.UnloadRuntimeData();
            pending.push_back(&routed);
        });
    }
}

void AudioManager::RerouteSourcesOfMixer(AudioMixer* mixer)
{
    m_Sources.ForEach([mixer](AudioManagedSource& source) { source.RerouteIfOutputOf(mixer); });
}

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float unscaledDeltaTime = time != nullptr ? static_cast<float>(time->GetUnscaledDeltaTime()) : 0.0f;
    m_Mixers.ForEach([deltaTime, unscaledDeltaTime](AudioManagedMixer& mixer) {
        mixer.UpdateMixer(mixer.GetUpdateMode() == 0 ? deltaTime : unscaledDeltaTime);
    });
    ProcessScheduledSources();
    m_Listeners.ForEach([](AudioManagedBehaviour& listener) { listener.Update(); });
    m_Sources.ForEach([](AudioManagedSource& source) { source.Update(); });
    m_ReverbZones.ForEach([](AudioManagedBehaviour& zone) { zone.Update(); });

    AudioHostState& host = GetAudioHostState();
    int rate = 0;
    if (m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) == SoundKit::kOK)
        host.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    uint32_t flags = (host.flags.load(std::memory_order_relaxed) & ~(kAudioEffectStateFlagUpdated | kAudioEffectStateFlagPaused)) |
                     kAudioEffectStateFlagUpdated;
    if (QueryPlayerPauseState() != 0)
        flags |= kAudioEffectStateFlagPaused;
    host.flags.store(flags, std::memory_order_relaxed);

    AUDIO_CHECK_LOG(m_FMODSystem->update());
    if (m_ResetPending)
    {
        m_ResetPending = false;
        RestartSoundSystem();
    }
    if (m_ConfigurationChangePending)
        NotifyConfigurationChanged();
}

void AudioManager::ProcessScheduledSources()
{
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    const uint64_t now = (static_cast<uint64_t>(high) << 32) | low;
    SoundKit::System* system = m_FMODSystem;
    const uint64_t pausedTicks = m_PausedTicks;
    m_ScheduledSources.ForEach([this, system, now, pausedTicks](AudioManagedSource& source) {
        const double time = source.m_ScheduledTime;
        if (time != 0.0)
        {
            int rate = 0;
            system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
            const uint64_t start = time > 0.0 ? static_cast<uint64_t>(time * rate) + pausedTicks
                                              : now + static_cast<uint64_t>(-time * rate);
            source.SetScheduledStartClock(start);
        }
        AddSource(source);
        source.UpdateAllChannels3D();
        source.ApplyPauseState();
    });
    m_ScheduledSources.Clear();
}

void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    m_Listeners.ForEach([](AudioManagedBehaviour& listener) { listener.FixedUpdate(); });
    m_Sources.ForEach([](AudioManagedSource& source) { source.FixedUpdate(); });
}

void AudioManager::SetPause(bool paused)
{
    if (paused == m_ListenerPause)
        return;
    m_ListenerPause = paused;
    RunPauseBookkeeping();
}

void AudioManager::SetApplicationPause(bool paused)
{
    if (paused == m_ApplicationPause)
        return;
    m_ApplicationPause = paused;
    RunPauseBookkeeping();
}

void AudioManager::RunPauseBookkeeping()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    if (m_ListenerPause || m_ApplicationPause)
    {
        if (m_PauseStartClock == 0)
            m_PauseStartClock = now;
    }
    else if (m_PauseStartClock != 0)
    {
        m_PausedTicks += now - m_PauseStartClock;
        m_PauseStartClock = 0;
    }
    m_Sources.ForEach([](AudioManagedSource& source) { source.ApplyPauseState(); });
}

bool AudioManager::ShouldBePaused(bool ignoreListenerPause) const
{
    if (m_ApplicationPause)
        return true;
    return !ignoreListenerPause && m_ListenerPause;
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int high = 0, low = 0;
    m_FMODSystem->getDSPClock(&high, &low);
    return (static_cast<uint64_t>(high) << 32) | low;
}

double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rate <= 0)
        return 0.0;
    const uint64_t clock = m_ListenerPause || m_ApplicationPause ? m_PauseStartClock : GetDSPClock();
    return static_cast<double>(clock - m_PausedTicks) / static_cast<double>(rate);
}

void AudioManager::SetListenerVolume(float volume)
{
    if (m_FMODSystem == nullptr)
        return;
    ApplyListenerVolumeToGroups(volume);
    m_ListenerVolume = volume;
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& up,
                                         const Vector3f& forward)
{
    if (m_FMODSystem == nullptr)
        return;
    const SoundKit::Vector kitPosition = ToKitVector(position);
    const SoundKit::Vector kitVelocity = ToKitVector(velocity);
    const SoundKit::Vector kitForward = ToKitVector(forward);
    const SoundKit::Vector kitUp = ToKitVector(up);
    AUDIO_CHECK_LOG(m_FMODSystem->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp));
}

int AudioManager::GetAutomaticVelocityUpdateMode(const GameObject& gameObject)
{
    const TypeRegistry* registry = GetTypeRegistry();
    const ClassRecord* rigidbody = registry != nullptr ? registry->FindByName("Rigidbody", false) : nullptr;
    if (rigidbody == nullptr)
        return 2;
    if (HasRigidbody(gameObject, *rigidbody))
        return 1;
    const Transform* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(g_TransformClassRecord));
    for (const Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
    {
        const GameObject* owner = ancestor->GetGameObject();
        if (owner != nullptr && HasRigidbody(*owner, *rigidbody))
            return 1;
    }
    return 2;
}

bool AudioManager::SelectOutputDevice(const SoundKit::GUID* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    if (guid == nullptr || IsZeroGuid(guid->bytes))
    {
        memset(m_SelectedOutputDevice, 0, sizeof(m_SelectedOutputDevice));
        return m_FMODSystem->setDriver(0) == SoundKit::kOK;
    }
    // The device-list callback passes the stored GUID itself: keep a copy.
    SoundKit::GUID wanted = *guid;
    int count = 0;
    int current = 0;
    if (m_FMODSystem->getNumDrivers(&count) != SoundKit::kOK || m_FMODSystem->getDriver(&current) != SoundKit::kOK)
        return false;
    char name[64];
    SoundKit::GUID found = {};
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &found) == SoundKit::kOK &&
        memcmp(found.bytes, wanted.bytes, 16) == 0)
        return true;
    for (int driver = 0; driver < count; ++driver)
    {
        if (m_FMODSystem->getDriverInfo(driver, name, sizeof(name), &found) != SoundKit::kOK ||
            memcmp(found.bytes, wanted.bytes, 16) != 0)
            continue;
        const SoundKit::Result result = m_FMODSystem->setDriver(driver);
        if (result == SoundKit::kErrOutputInit)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
        if (result != SoundKit::kOK)
            continue;
        m_DeviceWasChanged = true;
        m_ConfigurationChangePending = true;
        memcpy(m_SelectedOutputDevice, wanted.bytes, sizeof(m_SelectedOutputDevice));
        return true;
    }
    return false;
}

int AudioManager::GetOutputDriverCount()
{
    int count = 0;
    if (m_FMODSystem != nullptr)
        AUDIO_CHECK_LOG(m_FMODSystem->getNumDrivers(&count));
    return count;
}

void AudioManager::NotifyConfigurationChanged()
{
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_ConfigurationChangePending = false;
    m_DeviceWasChanged = false;
    if (++m_NotificationDepth > 2)
    {
        EmitLogMessage(kRecursiveNotification, 0, kAudioManagerSource, 0, kLogModeError, 0, 0, 0);
        --m_NotificationDepth;
        return;
    }
    GetEngineCallbackLists().audioConfigurationChanged.Invoke();
    // Nothing to call while the engine assembly is not loaded or has no such event.
    const ScriptingMethod method =
        ScriptingFindMethodByFullName("ZanthEngine.dll", "ZanthEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    if (!method.IsNull())
    {
        ManagedMethodCall call;
        call.Init(method);
        call.arguments.AddBoolean(deviceWasChanged);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(exception);
    }
    --m_NotificationDepth;
}

AudioManager::AudioConfiguration AudioManager::GetConfiguration()
{
    AudioConfiguration config = {};
    if (m_FMODSystem == nullptr)
        return config;
    config.speakerMode = m_Applied.speakerMode;
    config.sampleRate = m_Applied.sampleRate;
    config.numRealVoices = m_Applied.realVoiceCount;
    config.numVirtualVoices = m_Applied.virtualVoiceCount;
    AUDIO_CHECK_LOG(m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL));
    AUDIO_CHECK_LOG(m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL));
    return config;
}

bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_SampleRate = configuration.sampleRate;
    m_RealVoiceCount = configuration.numRealVoices;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    CheckConsistency();
    RestartSoundSystem();
    if (m_FMODSystem == nullptr)
        return false;
    return m_FMODSystem->update() != SoundKit::kErrUninitialized;
}

void AudioManager::SetPreferredRecordDevice(const SoundKit::GUID* guid)
{
    if (guid == nullptr)
        memset(m_PreferredRecordDevice, 0, sizeof(m_PreferredRecordDevice));
    else
        memcpy(m_PreferredRecordDevice, guid->bytes, sizeof(m_PreferredRecordDevice));
}

SoundKit::Result AudioManager::OnDeviceListChanged(SoundKit::System*)
{
    SoundKit::GUID selected;
    memcpy(selected.bytes, m_SelectedOutputDevice, sizeof(selected.bytes));
    if (SelectOutputDevice(&selected))
    {
        m_DeviceWasChanged = true;
        m_ConfigurationChangePending = true;
    }
    else
    {
        const std::string message = FormatString(kDeviceChangeFailed, SoundKit::ErrorString(SoundKit::kOK));
        EmitLogMessage(message.c_str(), 0, kAudioManagerSource, 0, kLogModeWarning, 0, 0, 0);
        m_ResetPending = true;
    }
    return SoundKit::kOK;
}

AudioManager* GetAudioManager()
{
    return static_cast<AudioManager*>(GetGlobalManager(kAudioManagerSlot));
}

AudioManager* GetAudioManagerOrNull()
{
    return static_cast<AudioManager*>(GetGlobalManagerOrNull(kAudioManagerSlot));
}

SoundKit::Result SoundSystemCallback(SoundKit::System* system, int32_t type, void*, void* commandData2)
{
    if (type == SoundKit::kSystemCallbackDeviceListChanged)
    {
        int count = 0;
        const SoundKit::Result result = system->getNumDrivers(&count);
        if (result != SoundKit::kOK)
            return result;
        if (count == 0)
            return SoundKit::kOK;
        if (AudioManager* manager = GetAudioManagerOrNull())
            manager->OnDeviceListChanged(system);
        return SoundKit::kOK;
    }
    if (type == 7)
        return commandData2 != nullptr ? SoundKit::kErrInvalidParam : SoundKit::kOK;
    return SoundKit::kOK;
}

float AudioSourceRolloffCallback(SoundKit::Channel* channel, float)
{
    // The kit's distance is ignored: a source measures its own distance to the listener.
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != SoundKit::kOK)
        return 1.0f;
    const SoundChannelInstance* instance = SoundUserDataGeneric::Get<SoundChannelInstance>(userData);
    if (instance == nullptr || instance->m_AudioSource == nullptr)
        return 1.0f;
    return instance->m_AudioSource->GetKitRolloffAttenuation();
}

namespace
{
// log2 and 2^x from their bits: the mixer's smoothing constants are computed often and need no
// more precision than these give.
float FastLog2(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127;
    const uint32_t mantissaBits = (bits & 0x007fffff) | 0x3f800000;
    float mantissa;
    memcpy(&mantissa, &mantissaBits, sizeof(mantissa));
    const float m = mantissa - 1.0f;
    return static_cast<float>(exponent) + m * 1.4379071f + m * m * (m * 0.19438113f - 0.6322882f);
}

float FastExp2(float y)
{
    float rounded = nearbyintf(y);
    if (rounded > y)
        rounded -= 1.0f;
    const int k = static_cast<int>(rounded);
    const float f = y - rounded;
    const uint32_t powerBits = static_cast<uint32_t>(k + 127) << 23;
    float power;
    memcpy(&power, &powerBits, sizeof(power));
    return power * (1.0f + f * 0.6822701f + f * f * 0.31772992f);
}
} // namespace

float AudioSmoothingCoefficient(float target, float count)
{
    if (!(count > 0.0f))
        return 1.0f;
    float y = FastLog2(1.0f - target) / count;
    if (y < -127.0f)
        y = -127.0f;
    return 1.0f - FastExp2(y);
}
