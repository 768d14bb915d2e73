#include "Runtime/Audio/Core/AudioEffects.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/Core/AudioManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Player/Application/NativePlugins.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char* const kBuiltinEffectFailed = "Instantiation of FMOD effect type %d failed";
const char* const kAudioEffectsFile = "Runtime/Audio/AudioEffects";

// Plug-in definitions with more parameters than this are not read.
constexpr uint32_t kMaxEffectParameters = 256;

constinit AudioHostState g_AudioHostState = {};

void* AllocateZeroed(size_t size)
{
    void* memory = MallocWithLabel(size, 16, kMemAudio, 0, kAudioEffectsFile, __LINE__);
    if (memory != nullptr)
        memset(memory, 0, size);
    return memory;
}

void FreeAudio(void* memory)
{
    FreeWithLabel(memory, kMemAudio);
}

char* CopyAudioText(const char* text)
{
    if (text == nullptr)
        text = "";
    const size_t length = strlen(text);
    char* copy = static_cast<char*>(AllocateZeroed(length + 1));
    if (copy != nullptr)
        memcpy(copy, text, length);
    return copy;
}

// Copies at most size - 1 bytes of a text into a fixed field and terminates it.
void CopyField(char* destination, size_t size, const char* source)
{
    memset(destination, 0, size);
    if (source == nullptr)
        return;
    size_t length = 0;
    while (length + 1 < size && source[length] != '\0')
        ++length;
    memcpy(destination, source, length);
}

bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        const char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// The effect state behind a unit of a wrapped record, through the unit's user data.
SoundKit::Result StateOf(SoundKit::DSPState* dspState, AudioEffectState*& state)
{
    state = nullptr;
    if (dspState == nullptr || dspState->instance == nullptr)
        return SoundKit::kErrInvalidHandle;
    void* userData = nullptr;
    const SoundKit::Result result = dspState->instance->getUserData(&userData);
    if (result != SoundKit::kOK)
        return result;
    state = static_cast<AudioEffectState*>(userData);
    return state != nullptr ? SoundKit::kOK : SoundKit::kErrInvalidHandle;
}

SoundKit::Result PluginResult(int32_t result)
{
    return result == 0 ? SoundKit::kOK : SoundKit::kErrUnsupported;
}

void RefreshFromHost(AudioEffectState& state)
{
    const AudioHostState& host = GetAudioHostState();
    state.flags = (state.flags & ~(kAudioEffectStateFlagUpdated | kAudioEffectStateFlagPaused)) |
                  (host.flags.load(std::memory_order_relaxed) & (kAudioEffectStateFlagUpdated | kAudioEffectStateFlagPaused));
    state.currentDSPTick = host.dspClock.load(std::memory_order_relaxed);
    state.sampleRate = host.sampleRate.load(std::memory_order_relaxed);
    state.dspBufferSize = host.dspBufferLength.load(std::memory_order_relaxed);
}

AudioEffectSpatializerData* NewSpatializerData()
{
    AudioEffectSpatializerData* data = static_cast<AudioEffectSpatializerData*>(AllocateZeroed(sizeof(AudioEffectSpatializerData)));
    if (data == nullptr)
        return nullptr;
    for (int i = 0; i < 4; ++i)
    {
        data->listenerMatrix[i * 5] = 1.0f;
        data->sourceMatrix[i * 5] = 1.0f;
    }
    return data;
}

bool IsSpatializer(const AudioEffectRecord& record)
{
    return (record.m_Definition.flags & kAudioEffectFlagSpatializer) != 0;
}

void SetWrappers(SoundKit::DSPDescription& description)
{
    description.create = &AudioEffectWrappers::Create;
    description.release = &AudioEffectWrappers::Release;
    description.reset = &AudioEffectWrappers::Reset;
    description.read = &AudioEffectWrappers::Read;
    description.setposition = &AudioEffectWrappers::SetPosition;
    description.setparameter = &AudioEffectWrappers::SetParameter;
    description.getparameter = &AudioEffectWrappers::GetParameter;
}

// The display rules of a converted kit parameter.
void FillKitParameter(AudioEffectParameterDefinition& parameter, SoundKit::DSPParameterDesc& kit, const char* name,
                      char* label, float min, float max, float defaultValue, char* text)
{
    if (strcmp(label, "hz") == 0)
        strcpy(label, "Hz");
    CopyField(kit.name, sizeof(kit.name), name);
    CopyField(kit.label, sizeof(kit.label), label);
    kit.min = min;
    kit.max = max;
    kit.defaultval = defaultValue;
    kit.description = text;
    CopyField(parameter.name, sizeof(parameter.name), name);
    CopyField(parameter.unit, sizeof(parameter.unit), label);
    parameter.description = text;
    parameter.min = min;
    parameter.max = max;
    parameter.defaultValue = defaultValue;
    parameter.displayScale = strcmp(parameter.unit, "%") == 0 && max == 1.0f ? 100.0f : 1.0f;
    parameter.displayExponent = EqualsIgnoringCase(parameter.unit, "ms") || EqualsIgnoringCase(parameter.unit, "Hz") ? 3.0f : 1.0f;
}

void DestroyHandle(AudioEffectHandle* handle)
{
    if (handle == nullptr)
        return;
    handle->Release();
    handle->~AudioEffectHandle();
    FreeAudio(handle);
}

AudioEffectHandle* NewHandle()
{
    void* memory = AllocateZeroed(sizeof(AudioEffectHandle));
    return memory != nullptr ? new (memory) AudioEffectHandle() : nullptr;
}
} // namespace

AudioHostState& GetAudioHostState()
{
    return g_AudioHostState;
}

AudioEffectRecord::AudioEffectRecord()
    : m_Description(), m_Definition(), m_ParameterDescriptions(nullptr), m_Parameters(nullptr), m_ParameterTexts(nullptr),
      m_ParameterCount(0), m_ReferenceCount(0)
{
}

AudioEffectRecord::~AudioEffectRecord()
{
    for (int32_t i = 0; i < m_ParameterCount; ++i)
    {
        if (m_ParameterTexts != nullptr)
            FreeAudio(m_ParameterTexts[i]);
    }
    FreeAudio(m_ParameterTexts);
    FreeAudio(m_ParameterDescriptions);
    FreeAudio(m_Parameters);
}

AudioEffectRecord* AudioEffectRecord::Allocate(int32_t parameterCount)
{
    void* memory = AllocateZeroed(sizeof(AudioEffectRecord));
    if (memory == nullptr)
        return nullptr;
    AudioEffectRecord* record = new (memory) AudioEffectRecord();
    record->m_ParameterCount = parameterCount;
    if (parameterCount > 0)
    {
        const size_t count = static_cast<size_t>(parameterCount);
        record->m_ParameterDescriptions = static_cast<SoundKit::DSPParameterDesc*>(AllocateZeroed(count * sizeof(SoundKit::DSPParameterDesc)));
        record->m_Parameters = static_cast<AudioEffectParameterDefinition*>(AllocateZeroed(count * sizeof(AudioEffectParameterDefinition)));
        record->m_ParameterTexts = static_cast<char**>(AllocateZeroed(count * sizeof(char*)));
    }
    return record;
}

void AudioEffectRecord::Release()
{
    if (--m_ReferenceCount > 0)
        return;
    this->~AudioEffectRecord();
    FreeAudio(this);
}

AudioEffectRecord* AudioEffectRecord::InitFromDefinition(const AudioEffectDefinition& definition)
{
    AudioEffectRecord* record = Allocate(static_cast<int32_t>(definition.numParameters));
    if (record == nullptr)
        return nullptr;
    record->m_Definition = definition;
    CopyField(record->m_Definition.name, sizeof(record->m_Definition.name), definition.name);
    CopyField(record->m_Description.name, sizeof(record->m_Description.name), definition.name);
    record->m_Description.numparameters = static_cast<int>(definition.numParameters);
    record->m_Description.paramdesc = record->m_ParameterDescriptions;
    SetWrappers(record->m_Description);
    // The plug-in's records may be larger than ours (a newer layout): read them with its stride.
    const size_t stride = definition.parameterStructSize;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(definition.parameterDefinitions);
    for (uint32_t i = 0; i < definition.numParameters; ++i)
    {
        AudioEffectParameterDefinition parameter;
        memcpy(&parameter, source + i * stride, sizeof(parameter));
        record->m_Parameters[i] = parameter;
        SoundKit::DSPParameterDesc& kit = record->m_ParameterDescriptions[i];
        kit.min = parameter.min;
        kit.max = parameter.max;
        kit.defaultval = parameter.defaultValue;
        memcpy(kit.name, parameter.name, sizeof(kit.name));
        memcpy(kit.label, parameter.unit, sizeof(kit.label));
        record->m_ParameterTexts[i] = CopyAudioText(parameter.description);
        kit.description = record->m_ParameterTexts[i];
    }
    record->m_Definition.parameterDefinitions = record->m_Parameters;
    return record;
}

AudioEffectRecord* AudioEffectRecord::InitFromBuiltinType(int32_t type, bool& failed)
{
    failed = false;
    AudioManager* manager = GetAudioManagerOrNull();
    SoundKit::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    SoundKit::DSP* probe = nullptr;
    if (system == nullptr || system->createDSPByType(type, &probe) != SoundKit::kOK || probe == nullptr)
    {
        failed = true;
        char message[128];
        snprintf(message, sizeof(message), kBuiltinEffectFailed, type);
        EmitLogMessage(message, 0, kAudioEffectsFile, __LINE__, kLogModeError, 0, 0, 0);
        probe = nullptr;
    }
    int count = 0;
    char name[64] = {};
    if (probe != nullptr)
    {
        probe->getNumParameters(&count);
        probe->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    }
    if (count < 0 || count > static_cast<int>(kMaxEffectParameters))
        count = 0;
    AudioEffectRecord* record = Allocate(count);
    if (record == nullptr)
    {
        if (probe != nullptr)
            probe->release();
        return nullptr;
    }
    const char* shown = strncmp(name, "FMOD ", 5) == 0 ? name + 5 : name;
    CopyField(record->m_Definition.name, sizeof(record->m_Definition.name), shown);
    CopyField(record->m_Description.name, sizeof(record->m_Description.name), record->m_Definition.name);
    record->m_Definition.structSize = sizeof(AudioEffectDefinition);
    record->m_Definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    record->m_Definition.numParameters = static_cast<uint32_t>(count);
    record->m_Definition.parameterDefinitions = record->m_Parameters;
    record->m_Description.numparameters = count;
    record->m_Description.paramdesc = record->m_ParameterDescriptions;
    for (int i = 0; i < count; ++i)
    {
        char parameterName[17] = {};
        char label[17] = {};
        char description[256] = {};
        float min = 0.0f, max = 0.0f, value = 0.0f;
        probe->getParameterInfo(i, parameterName, label, description, 255, &min, &max);
        probe->getParameter(i, &value, nullptr, 0);
        record->m_ParameterTexts[i] = CopyAudioText(description);
        FillKitParameter(record->m_Parameters[i], record->m_ParameterDescriptions[i], parameterName, label, min, max,
                         value, record->m_ParameterTexts[i]);
    }
    if (probe != nullptr)
        probe->release();
    return record;
}

AudioEffectRecord* AudioEffectRecord::InitFromDescription(const SoundKit::DSPDescription& description)
{
    const int32_t count = description.numparameters > 0 ? description.numparameters : 0;
    AudioEffectRecord* record = Allocate(count);
    if (record == nullptr)
        return nullptr;
    record->m_Description = description;
    record->m_Description.paramdesc = record->m_ParameterDescriptions;
    SetWrappers(record->m_Description);
    record->m_Definition.structSize = sizeof(AudioEffectDefinition);
    record->m_Definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    record->m_Definition.parameterDefinitions = record->m_Parameters;
    for (int32_t i = 0; i < count; ++i)
    {
        const SoundKit::DSPParameterDesc& given = description.paramdesc[i];
        char name[17] = {};
        char label[17] = {};
        memcpy(name, given.name, 16);
        memcpy(label, given.label, 16);
        record->m_ParameterTexts[i] = CopyAudioText(given.description);
        FillKitParameter(record->m_Parameters[i], record->m_ParameterDescriptions[i], name, label, given.min, given.max,
                         given.defaultval, record->m_ParameterTexts[i]);
    }
    return record;
}

void AudioEffectHandle::InitFromDefinition(const AudioEffectDefinition& definition)
{
    m_BuiltinType = 0;
    m_Present = true;
    m_Failed = false;
    m_Record = AudioEffectRecord::InitFromDefinition(definition);
    if (m_Record != nullptr)
        m_Record->AddReference();
    else
        m_Failed = true;
}

void AudioEffectHandle::InitFromBuiltinType(int32_t type)
{
    m_BuiltinType = type;
    m_Present = true;
    bool failed = false;
    m_Record = AudioEffectRecord::InitFromBuiltinType(type, failed);
    m_Failed = failed || m_Record == nullptr;
    if (m_Record != nullptr)
        m_Record->AddReference();
}

void AudioEffectHandle::Release()
{
    if (m_Record != nullptr)
        m_Record->Release();
    m_Record = nullptr;
}

SoundKit::DSP* AudioEffectHandle::CreateDSP(SoundKit::System* system, void* effectData, float* sideChainBuffer,
                                            AudioEffectSpatializerData** spatializerOut)
{
    if (system == nullptr)
        return nullptr;
    if (m_BuiltinType != 0)
    {
        SoundKit::DSP* dsp = nullptr;
        if (system->createDSPByType(m_BuiltinType, &dsp) != SoundKit::kOK)
            return nullptr;
        return dsp;
    }
    if (m_Record == nullptr)
        return nullptr;
    AudioEffectState* state = static_cast<AudioEffectState*>(AllocateZeroed(sizeof(AudioEffectState)));
    if (state == nullptr)
        return nullptr;
    state->structSize = offsetof(AudioEffectState, record);
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->hostState = &GetAudioHostState();
    state->hostAPIVersion = kAudioEffectHostAPIVersion;
    if ((m_Record->m_Definition.flags & kAudioEffectFlagSideChainTarget) != 0)
        state->flags |= kAudioEffectStateFlagSideChainTarget;
    state->record = m_Record;
    m_Record->AddReference();
    // The new unit takes the description's user data: this state.
    m_Record->m_Description.userdata = state;
    SoundKit::DSP* dsp = nullptr;
    const SoundKit::Result result = system->createDSP(&m_Record->m_Description, &dsp);
    m_Record->m_Description.userdata = nullptr;
    if (result != SoundKit::kOK || dsp == nullptr)
    {
        FreeAudio(state->spatializerData);
        m_Record->Release();
        FreeAudio(state);
        return nullptr;
    }
    state->dsp = dsp;
    if (spatializerOut != nullptr && state->spatializerData != nullptr)
        *spatializerOut = state->spatializerData;
    return dsp;
}

namespace AudioEffectWrappers
{
SoundKit::Result Create(SoundKit::DSPState* dspState)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    RefreshFromHost(*state);
    if (IsSpatializer(*state->record) && state->spatializerData == nullptr)
        state->spatializerData = NewSpatializerData();
    SoundKit::Result created = SoundKit::kOK;
    if (state->record->m_Definition.create != nullptr)
        created = PluginResult(state->record->m_Definition.create(state));
    dspState->plugindata = state;
    return created;
}

SoundKit::Result Release(SoundKit::DSPState* dspState)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    dspState->instance->setUserData(nullptr);
    SoundKit::Result released = SoundKit::kOK;
    if (state->record->m_Definition.release != nullptr)
        released = PluginResult(state->record->m_Definition.release(state));
    FreeAudio(state->spatializerData);
    state->record->Release();
    FreeAudio(state);
    return released;
}

SoundKit::Result Reset(SoundKit::DSPState* dspState)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    if (state->record->m_Definition.reset == nullptr)
        return SoundKit::kOK;
    return PluginResult(state->record->m_Definition.reset(state));
}

SoundKit::Result Read(SoundKit::DSPState* dspState, float* inBuffer, float* outBuffer, unsigned int length, int inChannels,
                      int outChannels)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    RefreshFromHost(*state);
    const bool sideChain = state->sideChainBuffer != nullptr && (state->flags & kAudioEffectStateFlagSideChainTarget) != 0;
    const size_t sideChainBytes = static_cast<size_t>(length) * static_cast<size_t>(inChannels) * sizeof(float);
    // A gap since the last call leaves stale side-chain data: it goes before processing, else after.
    const bool contiguous = state->currentDSPTick - state->previousDSPTick == length;
    if (sideChain && !contiguous)
        memset(state->sideChainBuffer, 0, sideChainBytes);
    SoundKit::Result processed = SoundKit::kOK;
    if (state->record->m_Definition.process != nullptr)
        processed = PluginResult(state->record->m_Definition.process(state, inBuffer, outBuffer, length, inChannels,
                                                                     outChannels));
    if (sideChain && contiguous)
        memset(state->sideChainBuffer, 0, sideChainBytes);
    state->previousDSPTick = state->currentDSPTick;
    return processed;
}

SoundKit::Result SetPosition(SoundKit::DSPState* dspState, unsigned int position)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    if (state->record->m_Definition.setPosition == nullptr)
        return SoundKit::kOK;
    return PluginResult(state->record->m_Definition.setPosition(state, position));
}

SoundKit::Result SetParameter(SoundKit::DSPState* dspState, int index, float value)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    if (state->record->m_Definition.setFloatParameter == nullptr)
        return SoundKit::kOK;
    return PluginResult(state->record->m_Definition.setFloatParameter(state, index, value));
}

SoundKit::Result GetParameter(SoundKit::DSPState* dspState, int index, float* value, char* valueText)
{
    AudioEffectState* state = nullptr;
    const SoundKit::Result result = StateOf(dspState, state);
    if (result != SoundKit::kOK)
        return result;
    if (state->record->m_Definition.getFloatParameter == nullptr)
        return SoundKit::kOK;
    return PluginResult(state->record->m_Definition.getFloatParameter(state, index, value, valueText));
}
} // namespace AudioEffectWrappers

AudioEffectHandle** CollectAudioEffectDefinitions(int* count)
{
    if (count != nullptr)
        *count = 0;
    AudioManager* manager = GetAudioManagerOrNull();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    dynamic_array<AudioEffectHandle*>& registry = manager->GetEffectRegistry();
    for (AudioEffectHandle* handle : registry)
        handle->m_Present = handle->m_BuiltinType != 0;
    const int plugins = GetPluginCount();
    for (int plugin = 0; plugin < plugins; ++plugin)
    {
        void* table = nullptr;
        const int definitionCount = GetPluginAudioEffectDefinitions(plugin, &table);
        AudioEffectDefinition* const* definitions = static_cast<AudioEffectDefinition* const*>(table);
        if (definitions == nullptr)
            continue;
        for (int i = 0; i < definitionCount; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            // A record of an older, smaller layout, or with more parameters than accepted, is not read.
            if (definition == nullptr || definition->structSize < sizeof(AudioEffectDefinition) ||
                definition->numParameters > kMaxEffectParameters ||
                (definition->numParameters > 0 &&
                 (definition->parameterDefinitions == nullptr ||
                  definition->parameterStructSize < sizeof(AudioEffectParameterDefinition))))
                continue;
            char name[32];
            CopyField(name, sizeof(name), definition->name);
            bool known = false;
            for (AudioEffectHandle* handle : registry)
            {
                if (handle->m_Record != nullptr && strcmp(handle->m_Record->m_Definition.name, name) == 0)
                {
                    handle->m_Present = true;
                    known = true;
                    break;
                }
            }
            if (known)
                continue;
            AudioEffectHandle* handle = NewHandle();
            if (handle == nullptr)
                continue;
            handle->InitFromDefinition(*definition);
            if (handle->m_Failed)
            {
                DestroyHandle(handle);
                continue;
            }
            registry.push_back(handle);
        }
    }
    for (size_t i = 0; i < registry.size();)
    {
        if (registry[i]->m_Present)
        {
            ++i;
            continue;
        }
        DestroyHandle(registry[i]);
        registry[i] = registry.back();
        registry.pop_back();
    }
    if (count != nullptr)
        *count = static_cast<int>(registry.size());
    return registry.empty() ? nullptr : registry.data();
}

AudioEffectHandle* FindAudioEffectDefinition(const char* name, AudioEffectHandle** handles, int count)
{
    if (name == nullptr)
        return nullptr;
    if (handles == nullptr || count == 0)
        handles = CollectAudioEffectDefinitions(&count);
    for (int i = 0; handles != nullptr && i < count; ++i)
    {
        if (handles[i]->m_Record != nullptr && strcmp(handles[i]->m_Record->m_Definition.name, name) == 0)
            return handles[i];
    }
    return nullptr;
}

void CollectSpatializerDefinitions(dynamic_array<AudioEffectHandle*>& spatializers)
{
    int count = 0;
    AudioEffectHandle** handles = CollectAudioEffectDefinitions(&count);
    for (int i = 0; i < count; ++i)
    {
        if (handles[i]->m_Record != nullptr && IsSpatializer(*handles[i]->m_Record))
            spatializers.push_back(handles[i]);
    }
}

void ReleaseEffectRegistry(dynamic_array<AudioEffectHandle*>& registry)
{
    for (AudioEffectHandle*& handle : registry)
    {
        DestroyHandle(handle);
        handle = nullptr;
    }
    registry.free_memory();
}
