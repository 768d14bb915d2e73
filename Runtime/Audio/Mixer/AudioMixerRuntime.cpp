#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/Core/AudioEffects.h"
#include "Runtime/Audio/Mixer/AudioMixerFastMath.h"
#include "Runtime/Audio/Mixer/AudioMixerLookups.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
const char* const kRuntimeSource = "Runtime/Audio/mixer/AudioMixerRuntime";
const char* const kMuteGroupName = "MuteGroup";
const char* const kKitErrorFormat = "FMOD error in %s line %d: code=%s (%d)\n";
const char* const kInternalEffectFailed = "Could not initialise internal audio effect";
const char* const kPluginNotFound =
    "Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries "
    "and that the importer settings are set up correctly.";
const char* const kInstantiationFailed =
    "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n";
const char* const kSurplusSideChainBuffers =
    "AudioMixer: the mixer stores %u side-chain buffers but its effects use %u; only those are set up";

constexpr float kNoValue = -std::numeric_limits<float>::infinity();
// The kit's answer to a NaN, infinite or denormal parameter: passed on without a report.
constexpr int32_t kKitInvalidFloat = 35;
constexpr float kFirstUpdateThreshold = 10000.0f;

typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef uint8_t Byte4 __attribute__((vector_size(4)));

// Every value from source towards target by t, equal pairs landing on the target. Vectors of four:
// -O2 does not vectorise a loop of unknown length, and the same operations in the same order give
// the scalar loop's results bit for bit.
Float4 MovedTowards(const float* source, const float* target, Float4 t)
{
    Float4 from, to;
    memcpy(&from, source, sizeof(from));
    memcpy(&to, target, sizeof(to));
    return from == to ? to : from + (to - from) * t;
}

void InterpolateLinearly(const float* source, const float* target, float* current, uint32_t count, float t)
{
    const Float4 by = {t, t, t, t};
    uint32_t v = 0;
    // Sixteen at a time: with four the loop's own counting was a third of its instructions, and a
    // loop that short ran a third slower or faster with where the code happened to land.
    for (; v + 16 <= count; v += 16)
    {
        const Float4 moved0 = MovedTowards(source + v, target + v, by);
        const Float4 moved1 = MovedTowards(source + v + 4, target + v + 4, by);
        const Float4 moved2 = MovedTowards(source + v + 8, target + v + 8, by);
        const Float4 moved3 = MovedTowards(source + v + 12, target + v + 12, by);
        memcpy(current + v, &moved0, sizeof(moved0));
        memcpy(current + v + 4, &moved1, sizeof(moved1));
        memcpy(current + v + 8, &moved2, sizeof(moved2));
        memcpy(current + v + 12, &moved3, sizeof(moved3));
    }
    for (; v + 4 <= count; v += 4)
    {
        const Float4 moved = MovedTowards(source + v, target + v, by);
        memcpy(current + v, &moved, sizeof(moved));
    }
    for (; v < count; ++v)
        current[v] = source[v] == target[v] ? target[v] : source[v] + (target[v] - source[v]) * t;
}

// Marks the values that differ from the applied ones (a NaN on either side differs) and records
// them as applied in the same pass: the kit calls that follow read only the current values.
void MarkChangesAndRecord(const float* current, float* applied, uint8_t* changed, uint32_t count)
{
    uint32_t v = 0;
#if defined(__SSE2__)
    // Sixteen at a time, the four masks packed into sixteen flag bytes by saturating packs.
    for (; v + 16 <= count; v += 16)
    {
        // Named registers, not an array: the compiler kept an array of masks on the stack and the
        // packs waited on reloading it.
        const __m128 now0 = _mm_loadu_ps(current + v);
        const __m128 now1 = _mm_loadu_ps(current + v + 4);
        const __m128 now2 = _mm_loadu_ps(current + v + 8);
        const __m128 now3 = _mm_loadu_ps(current + v + 12);
        const __m128i flags0 = _mm_castps_si128(_mm_cmpneq_ps(now0, _mm_loadu_ps(applied + v)));
        const __m128i flags1 = _mm_castps_si128(_mm_cmpneq_ps(now1, _mm_loadu_ps(applied + v + 4)));
        const __m128i flags2 = _mm_castps_si128(_mm_cmpneq_ps(now2, _mm_loadu_ps(applied + v + 8)));
        const __m128i flags3 = _mm_castps_si128(_mm_cmpneq_ps(now3, _mm_loadu_ps(applied + v + 12)));
        _mm_storeu_ps(applied + v, now0);
        _mm_storeu_ps(applied + v + 4, now1);
        _mm_storeu_ps(applied + v + 8, now2);
        _mm_storeu_ps(applied + v + 12, now3);
        const __m128i words = _mm_packs_epi16(_mm_packs_epi32(flags0, flags1), _mm_packs_epi32(flags2, flags3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(changed + v), _mm_and_si128(words, _mm_set1_epi8(1)));
    }
#endif
    for (; v + 4 <= count; v += 4)
    {
        Float4 now, before;
        memcpy(&now, current + v, sizeof(now));
        memcpy(&before, applied + v, sizeof(before));
        const Int4 differs = (now == before) + 1;
        const Byte4 flags = __builtin_convertvector(differs, Byte4);
        memcpy(changed + v, &flags, sizeof(flags));
        memcpy(applied + v, &now, sizeof(now));
    }
    for (; v < count; ++v)
    {
        changed[v] = !(current[v] == applied[v]) ? 1 : 0;
        applied[v] = current[v];
    }
}

void ReportKitResult(SoundKit::Result result, int line)
{
    if (result != SoundKit::kOK)
        ConsolePrintf(kKitErrorFormat, kRuntimeSource, line, SoundKit::ErrorString(result), static_cast<int>(result));
}
#define REPORTED(call) ReportKitResult((call), __LINE__)

void LogMixerError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogMixerWarning(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
}

template<class T>
T* AllocateArray(RuntimeAllocator& allocator, uint32_t count, bool& failed)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (block == nullptr)
    {
        failed = true;
        return nullptr;
    }
    memset(block, 0, sizeof(T) * count);
    T* elements = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(elements + i)) T();
    return elements;
}

bool IsSideChainPlugin(const AudioMixerConstant& constant, int32_t type)
{
    const AudioEffectHandle* handle = FindPluginEffectForType(constant, type);
    return handle != nullptr && handle->m_Record != nullptr &&
           (handle->m_Record->m_Definition.flags & kAudioEffectFlagSideChainTarget) != 0;
}

bool TakesSideChainBuffer(const AudioMixerConstant& constant, const EffectConstant& effect)
{
    if (effect.type == kMixerEffectDuckVolume || effect.type == kMixerEffectReceive)
        return true;
    return effect.type >= kMixerEffectFirstPlugin && IsSideChainPlugin(constant, effect.type);
}

// A built-in unit from one of the mixer's own definitions, bypassed, on the group's channel group.
SoundKit::DSP* CreateBuiltinUnit(const AudioEffectDefinition& definition, SoundKit::System* system, void* effectData,
                                 float* sideChain, SoundKit::ChannelGroup* group)
{
    AudioEffectHandle handle;
    handle.InitFromDefinition(definition);
    SoundKit::DSP* unit = handle.CreateDSP(system, effectData, sideChain, nullptr);
    if (unit != nullptr)
    {
        REPORTED(unit->setBypass(true));
        REPORTED(group != nullptr ? group->addDSP(unit, nullptr) : SoundKit::kErrInvalidHandle);
    }
    handle.Release();
    return unit;
}

void CreateEffectUnit(const AudioMixerConstant& constant, MixerRuntimeMemory& runtime, SoundKit::System* system,
                      uint32_t index)
{
    const EffectConstant& effect = constant.effects[index];
    MixerEffectMemory& memory = runtime.effectMemory[index];
    SoundKit::ChannelGroup* group = runtime.groupChannelGroups[effect.groupConstantIndex];
    memory.unit = nullptr;
    const int32_t kitType = effect.type < 0 ? 1 : (effect.type < kMixerEffectFirstPlugin ? effect.type : 0);
    switch (effect.type)
    {
    case kMixerEffectSend:
    {
        if (effect.sendTargetEffectIndex == kMixerNoIndex ||
            runtime.effectMemory[effect.sendTargetEffectIndex].sideChain == nullptr)
            return;
        memory.sideChain = runtime.effectMemory[effect.sendTargetEffectIndex].sideChain;
        memory.unit = CreateBuiltinUnit(GetSendDefinition(), system, &memory, memory.sideChain, group);
        break;
    }
    case kMixerEffectReceive:
        memory.unit = CreateBuiltinUnit(GetReceiveDefinition(), system, &memory, memory.sideChain, group);
        break;
    case kMixerEffectDuckVolume:
        memory.unit = CreateBuiltinUnit(GetDuckVolumeDefinition(), system, &memory, memory.sideChain, group);
        break;
    case kMixerEffectFader:
    {
        FaderMeterState& state = runtime.embeddedFaderStates[effect.groupConstantIndex];
        memory.unit = CreateBuiltinUnit(GetEmbeddedFaderDefinition(), system, &state, nullptr, group);
        int rate = 48000;
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        InitFaderMeterState(state, rate);
        state.flags.fetch_or(kFaderMeterFlagGain, std::memory_order_relaxed);
        runtime.groupFaderStates[effect.groupConstantIndex].flags.fetch_and(~kFaderMeterFlagGain,
                                                                            std::memory_order_relaxed);
        break;
    }
    default:
        if (kitType != 0)
        {
            if (system->createDSPByType(kitType, &memory.unit) != SoundKit::kOK || memory.unit == nullptr)
            {
                memory.unit = nullptr;
                LogMixerError(kInternalEffectFailed);
            }
            else
                REPORTED(group != nullptr ? group->addDSP(memory.unit, nullptr) : SoundKit::kErrInvalidHandle);
        }
        else
        {
            const uint32_t nameIndex = static_cast<uint32_t>(effect.type - kMixerEffectFirstPlugin);
            const char* name =
                MixerBufferName(constant.pluginEffectNameBuffer.Get(), constant.pluginEffectNameBufferSize, nameIndex);
            AudioEffectHandle* handle = FindPluginEffectForType(constant, effect.type);
            if (handle == nullptr)
            {
                LogMixerError(FormatString(kPluginNotFound, name != nullptr ? name : ""));
                return;
            }
            memory.unit = handle->CreateDSP(system, nullptr, memory.sideChain, nullptr);
            if (memory.unit != nullptr)
                REPORTED(group != nullptr ? group->addDSP(memory.unit, nullptr) : SoundKit::kErrInvalidHandle);
            else
                LogMixerError(FormatString(kPluginNotFound, handle->m_Record != nullptr
                                                                ? handle->m_Record->m_Definition.name
                                                                : (name != nullptr ? name : "")));
        }
        break;
    }
    if (memory.unit == nullptr)
        LogMixerError(FormatString(kInstantiationFailed, kitType));
}

void WireWetAndDryPaths(const AudioMixerConstant& constant, MixerRuntimeMemory& runtime)
{
    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectMemory& memory = runtime.effectMemory[e];
        memory.wetConnection = nullptr;
        memory.dryConnection = nullptr;
        memory.wetLevel.store(memory.unit != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
        if (effect.type == kMixerEffectDuckVolume || effect.type == kMixerEffectReceive ||
            effect.type == kMixerEffectSend || memory.unit == nullptr || effect.wetMixLevelIndex == kMixerNoIndex)
            continue;
        SoundKit::DSP* input = nullptr;
        SoundKit::DSP* output = nullptr;
        REPORTED(memory.unit->getInput(0, &input, nullptr));
        REPORTED(memory.unit->getOutput(0, &output, &memory.wetConnection));
        if (output != nullptr && input != nullptr)
            REPORTED(output->addInput(input, &memory.dryConnection));
        else
            REPORTED(SoundKit::kErrInvalidHandle);
    }
}

bool MayBeBypassed(const EffectConstant& effect, bool silent)
{
    return effect.type >= 0 || (effect.type == kMixerEffectSend && silent);
}

void ApplyBypassRule(const AudioMixerConstant& constant, const EffectConstant& effect, MixerEffectMemory& memory)
{
    const bool silent = memory.wetLevel.load(std::memory_order_relaxed) == 0.0f;
    const bool bypass = MayBeBypassed(effect, silent) &&
                        (silent || constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass);
    bool current = false;
    REPORTED(memory.unit->getBypass(&current));
    if (current != bypass)
        REPORTED(memory.unit->setBypass(bypass));
}

// The dry path's factor reads the previous effect's linear wet level as if it were in dB; the
// factor is kept as the mixer has always computed it.
float DryPathFactor(const MixerRuntimeMemory& runtime, const EffectConstant& effect)
{
    if (effect.prevEffectIndex == kMixerNoIndex)
        return 1.0f;
    const MixerEffectMemory& previous = runtime.effectMemory[effect.prevEffectIndex];
    if (previous.dryConnection == nullptr)
        return 1.0f;
    return MixerDecibelsToGain(previous.wetLevel.load(std::memory_order_relaxed));
}

void ApplyGroupValues(const AudioMixerConstant& constant, MixerRuntimeMemory& runtime)
{
    const float* values = runtime.currentValues;
    for (uint32_t g = 0; g < constant.numGroups; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        SoundKit::ChannelGroup* channelGroup = runtime.groupChannelGroups[g];
        if (runtime.changedFlags[group.volumeIndex] != 0)
        {
            const float gain = MixerDecibelsToGain(values[group.volumeIndex]);
            FaderMeterState* states[2] = {&runtime.groupFaderStates[g], &runtime.embeddedFaderStates[g]};
            for (FaderMeterState* state : states)
            {
                if ((state->flags.load(std::memory_order_relaxed) & kFaderMeterFlagGain) == 0)
                    continue;
                state->targetGain.store(gain, std::memory_order_relaxed);
                REPORTED(channelGroup != nullptr ? channelGroup->setAudibilityFactor(gain)
                                                 : SoundKit::kErrInvalidHandle);
            }
        }
        if (runtime.changedFlags[group.pitchIndex] != 0 && channelGroup != nullptr)
            channelGroup->setPitch(values[group.pitchIndex]);
    }
}

void ApplyEffectValues(const AudioMixerConstant& constant, MixerRuntimeMemory& runtime)
{
    const float* values = runtime.currentValues;
    for (uint32_t e = 0; e < constant.numEffects; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        MixerEffectMemory& memory = runtime.effectMemory[e];
        if (memory.unit == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kMixerNoIndex && runtime.changedFlags[effect.wetMixLevelIndex] != 0)
        {
            const float wet = MixerDecibelsToGain(values[effect.wetMixLevelIndex]);
            memory.wetLevel.store(wet, std::memory_order_relaxed);
            if (memory.wetConnection != nullptr)
            {
                memory.wetConnection->setMix(wet);
                if (memory.dryConnection != nullptr)
                    memory.dryConnection->setMix((1.0f - wet) * DryPathFactor(runtime, effect));
            }
            ApplyBypassRule(constant, effect, memory);
        }
        const uint32_t parameters = effect.parameterIndices.IsNull() ? 0 : effect.numParameters;
        for (uint32_t p = 0; p < parameters; ++p)
        {
            const uint32_t index = effect.parameterIndices[p];
            if (runtime.changedFlags[index] == 0)
                continue;
            const SoundKit::Result result = memory.unit->setParameter(static_cast<int>(p), values[index]);
            if (result != kKitInvalidFloat)
                REPORTED(result);
        }
    }
}

void FreeRuntime(MixerRuntimeMemory* runtime, RuntimeAllocator& allocator)
{
    void* blocks[] = {runtime->groupMuted,    runtime->groupFaderStates, runtime->embeddedFaderStates,
                      runtime->groupChannelGroups, runtime->groupFaderUnits, runtime->effectMemory,
                      runtime->sourceValues,  runtime->currentValues,    runtime->appliedValues,
                      runtime->changedFlags,  runtime->blendValues,      runtime->exposedValues,
                      runtime->sideChainMemory};
    for (void* block : blocks)
    {
        if (block != nullptr)
            allocator.Deallocate(block);
    }
    allocator.Deallocate(runtime);
}

uint32_t SideChainReaders(const AudioMixerConstant& constant)
{
    uint32_t readers = 0;
    for (uint32_t e = 0; e < constant.numEffects; ++e)
        readers += TakesSideChainBuffer(constant, constant.effects[e]) ? 1 : 0;
    return readers;
}
} // namespace

MixerRuntimeMemory* CreateMixerRuntime(const AudioMixerConstant* constant, SoundKit::System* system,
                                       RuntimeAllocator& allocator, int32_t startSnapshot, bool enableSuspend,
                                       std::string* error)
{
    std::string refused = constant == nullptr ? "no constant" : ValidateMixerConstant(*constant);
    if (refused.empty() && (constant->numGroups == 0 || constant->groups.IsNull()))
        refused = "the mixer has no group";
    if (refused.empty() && (constant->numSnapshots == 0 || constant->snapshots.IsNull()))
        refused = "the mixer has no snapshot";
    if (refused.empty() && system == nullptr)
        refused = "no sound system";
    if (refused.empty() && SideChainReaders(*constant) > constant->numSideChainBuffers)
        refused = FormatString("%u effects read a side-chain, the mixer has %u buffers", SideChainReaders(*constant),
                               constant->numSideChainBuffers);
    if (!refused.empty())
    {
        if (error != nullptr)
            *error = refused;
        return nullptr;
    }

    // 1. The start snapshot; snapshot 0 says how many values there are.
    const uint32_t last = constant->numSnapshots - 1;
    const uint32_t start = startSnapshot < 0 ? 0 : (static_cast<uint32_t>(startSnapshot) > last ? last : startSnapshot);
    const SnapshotConstant& first = constant->snapshots[0];
    const uint32_t valueCount = first.values.IsNull() ? 0 : first.numValues;
    const uint32_t groupCount = constant->numGroups;
    const uint32_t effectCount = constant->effects.IsNull() ? 0 : constant->numEffects;
    const uint32_t exposedCount = constant->exposedParameterIndices.IsNull() ? 0 : constant->numExposedParameters;

    // 2. The record and its group and effect arrays.
    bool failed = false;
    MixerRuntimeMemory* runtime = AllocateArray<MixerRuntimeMemory>(allocator, 1, failed);
    if (runtime == nullptr)
        return nullptr;
    runtime->embeddedFaderStates = AllocateArray<FaderMeterState>(allocator, groupCount, failed);
    runtime->groupFaderStates = AllocateArray<FaderMeterState>(allocator, groupCount, failed);
    runtime->groupChannelGroups = AllocateArray<SoundKit::ChannelGroup*>(allocator, groupCount, failed);
    runtime->groupFaderUnits = AllocateArray<SoundKit::DSP*>(allocator, groupCount, failed);
    runtime->effectMemory = AllocateArray<MixerEffectMemory>(allocator, effectCount, failed);
    runtime->groupMuted = AllocateArray<uint8_t>(allocator, groupCount, failed);
    // 12's arrays come before the kit objects here, so that a refused block leaves nothing to release.
    runtime->sourceValues = AllocateArray<float>(allocator, valueCount, failed);
    runtime->appliedValues = AllocateArray<float>(allocator, valueCount, failed);
    runtime->currentValues = AllocateArray<float>(allocator, valueCount, failed);
    runtime->changedFlags = AllocateArray<uint8_t>(allocator, valueCount, failed);
    runtime->blendValues = AllocateArray<float>(allocator, valueCount, failed);
    runtime->exposedValues = AllocateArray<float>(allocator, exposedCount, failed);
    runtime->constant = constant;

    // 3. The silent group that muted groups' sources play into.
    REPORTED(system->createChannelGroup(kMuteGroupName, &runtime->muteGroup));
    if (runtime->muteGroup != nullptr)
        REPORTED(runtime->muteGroup->setMute(true));

    // 4. The mixing format.
    int sampleRate = 48000;
    int outputChannels = 8;
    REPORTED(system->getSoftwareFormat(&sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    unsigned int bufferLength = 0;
    REPORTED(system->getDSPBufferSize(&bufferLength, nullptr));

    // 7's side-chain memory is sized from the format; allocated with the other blocks. Only the
    // slices that step 8 hands out are allocated: the stored count alone would size (and zero) up
    // to gigabytes that nothing reads.
    const uint32_t sideChainSlices = SideChainReaders(*constant);
    if (constant->numSideChainBuffers > sideChainSlices)
        LogMixerWarning(FormatString(kSurplusSideChainBuffers, constant->numSideChainBuffers, sideChainSlices));
    const uint64_t sideChainFloats = static_cast<uint64_t>(sideChainSlices) *
                                     static_cast<uint64_t>(outputChannels > 0 ? outputChannels : 0) * bufferLength;
    if (sideChainFloats > 0xFFFFFFFFull)
        failed = true;
    else
        runtime->sideChainMemory = AllocateArray<float>(allocator, static_cast<uint32_t>(sideChainFloats), failed);
    if (failed)
    {
        if (runtime->muteGroup != nullptr)
            runtime->muteGroup->release();
        FreeRuntime(runtime, allocator);
        if (error != nullptr)
            *error = "the mixer's memory could not be allocated";
        return nullptr;
    }

    // 5. Channel groups, and the master's metering.
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        if (g == 0)
        {
            InitFaderMeterState(runtime->groupFaderStates[0], sampleRate);
            runtime->groupFaderStates[0].flags.fetch_or(kFaderMeterFlagMeter, std::memory_order_relaxed);
        }
        runtime->groupFaderStates[g].flags.fetch_or(kFaderMeterFlagGain, std::memory_order_relaxed);
        const char* name = MixerBufferName(constant->groupNameBuffer.Get(), constant->groupNameBufferSize, g);
        REPORTED(system->createChannelGroup(name != nullptr ? name : "", &runtime->groupChannelGroups[g]));
    }

    // 6. Nesting; validation guarantees every parent is a group.
    REPORTED(runtime->muteGroup != nullptr ? runtime->muteGroup->addGroup(runtime->groupChannelGroups[0])
                                           : SoundKit::kErrInvalidHandle);
    for (uint32_t g = 1; g < groupCount; ++g)
    {
        SoundKit::ChannelGroup* parent = runtime->groupChannelGroups[constant->groups[g].parentConstantIndex];
        REPORTED(parent != nullptr ? parent->addGroup(runtime->groupChannelGroups[g]) : SoundKit::kErrInvalidHandle);
    }

    // 8. Side-chain slices, one per reader.
    const uint32_t slice = static_cast<uint32_t>(outputChannels > 0 ? outputChannels : 0) * bufferLength;
    uint32_t nextSlice = 0;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        if (!TakesSideChainBuffer(*constant, constant->effects[e]))
            continue;
        runtime->effectMemory[e].sideChain =
            runtime->sideChainMemory != nullptr ? runtime->sideChainMemory + nextSlice * slice : nullptr;
        ++nextSlice;
    }

    // 9. Effect units.
    for (uint32_t e = 0; e < effectCount; ++e)
        CreateEffectUnit(*constant, *runtime, system, e);

    // 10. The faders of the groups whose state has a job.
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        FaderMeterState& state = runtime->groupFaderStates[g];
        if ((state.flags.load(std::memory_order_relaxed) & (kFaderMeterFlagGain | kFaderMeterFlagMeter)) == 0)
            continue;
        runtime->groupFaderUnits[g] =
            CreateBuiltinUnit(GetVUFaderDefinition(), system, &state, nullptr, runtime->groupChannelGroups[g]);
    }

    // 11. Wet and dry paths.
    WireWetAndDryPaths(*constant, *runtime);

    // 12. Values.
    for (uint32_t v = 0; v < valueCount; ++v)
        runtime->appliedValues[v] = kNoValue;
    for (uint32_t x = 0; x < exposedCount; ++x)
        runtime->exposedValues[x] = kNoValue;
    runtime->transitionProgress = 1.0f;
    runtime->transitionDuration = 0.0f;
    runtime->blendActive = 0;
    runtime->targetSnapshot = start;
    runtime->valueCount = valueCount;
    if (valueCount != 0)
        memcpy(runtime->sourceValues, first.values.Get(), sizeof(float) * valueCount);

    // 13. Every unit live.
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        if (runtime->effectMemory[e].unit != nullptr)
            REPORTED(runtime->effectMemory[e].unit->setBypass(false));
    }
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        if (runtime->groupFaderUnits[g] != nullptr)
            REPORTED(runtime->groupFaderUnits[g]->setBypass(false));
    }

    // 14-15. Suspension, then the first update, which pushes every value.
    if (enableSuspend)
        runtime->groupFaderStates[0].flags.fetch_or(kFaderMeterFlagLevelWatch, std::memory_order_relaxed);
    UpdateMixerRuntime(constant, runtime, 0.0f, system, kFirstUpdateThreshold);
    return runtime;
}

void DestroyMixerRuntime(MixerRuntimeMemory* runtime, const AudioMixerConstant* constant, SoundKit::System* system,
                         RuntimeAllocator& allocator)
{
    if (runtime == nullptr)
        return;
    const uint32_t effectCount = constant->effects.IsNull() ? 0 : constant->numEffects;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        if (runtime->effectMemory[e].unit != nullptr)
            REPORTED(runtime->effectMemory[e].unit->release());
    }
    // Children before parents, so that no group moves to the kit's master on its way out.
    for (uint32_t g = constant->numGroups; g-- > 0;)
    {
        if (runtime->groupFaderUnits[g] != nullptr)
            REPORTED(runtime->groupFaderUnits[g]->release());
        if (runtime->groupChannelGroups[g] != nullptr)
            REPORTED(runtime->groupChannelGroups[g]->release());
    }
    if (runtime->muteGroup != nullptr)
        REPORTED(runtime->muteGroup->release());
    if (system != nullptr)
        REPORTED(system->update());
    FreeRuntime(runtime, allocator);
}

void AttachMixerToOutput(const AudioMixerConstant*, MixerRuntimeMemory* runtime, SoundKit::ChannelGroup* output)
{
    if (runtime == nullptr || output == nullptr)
        return;
    REPORTED(output->addGroup(runtime->groupChannelGroups[0]));
}

void UpdateMixerRuntime(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime, float elapsed,
                        SoundKit::System*, float suspendThreshold)
{
    // 1. Progress.
    if (runtime->transitionDuration <= 0.0f)
        runtime->transitionProgress = 1.0f;
    else
        runtime->transitionProgress = fminf(1.0f, runtime->transitionProgress + elapsed / runtime->transitionDuration);

    // 2-3. Values, then the script overrides.
    EvaluateMixerValues(constant, runtime);
    const uint32_t exposedCount = constant->exposedParameterIndices.IsNull() ? 0 : constant->numExposedParameters;
    for (uint32_t x = 0; x < exposedCount; ++x)
    {
        if (runtime->exposedValues[x] != kNoValue)
            runtime->currentValues[constant->exposedParameterIndices[x]] = runtime->exposedValues[x];
    }

    // 4-5. Changes, then the changed values to the kit.
    MarkChangesAndRecord(runtime->currentValues, runtime->appliedValues, runtime->changedFlags, runtime->valueCount);
    ApplyGroupValues(*constant, *runtime);
    ApplyEffectValues(*constant, *runtime);

    // 6. Suspension. Without the level watch a playing channel only matters to a suspended head
    // (an awake one would just re-arm the hold-off that nothing counts down), so an awake mixer
    // without suspension skips the walk over its channel groups.
    SoundKit::ChannelGroup* master = runtime->groupChannelGroups[0];
    FaderMeterState& masterState = runtime->groupFaderStates[0];
    const bool watching = (masterState.flags.load(std::memory_order_relaxed) & kFaderMeterFlagLevelWatch) != 0;
    if (!watching && !IsMixerSuspended(runtime))
        return;
    if (IsAnyChannelPlaying(master))
        SetMixerSuspended(runtime, false);
    else if (watching && suspendThreshold > masterState.overallLevel.load(std::memory_order_relaxed) &&
             masterState.holdOff.load(std::memory_order_relaxed) == 0)
    {
        masterState.holdOff.store(-1, std::memory_order_relaxed);
        SetMixerSuspended(runtime, true);
    }
}

float EvaluateMixerValue(uint32_t type, float source, float target, float t)
{
    if (source == target)
        return target;
    switch (type)
    {
    case 0:
        return source + (target - source) * t;
    case 1:
    {
        const float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return source + (target - source) * (3.0f * u * u - 2.0f * u * u * u);
    }
    case 2:
        return source + (target - source) * t * t;
    case 3:
        return source + (target - source) * sqrtf(t);
    case 4:
        return t > 1e-9f ? target : source;
    case 5:
        return t < 1.0f ? source : target;
    default:
        return 0.0f;
    }
}

void EvaluateMixerValues(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime)
{
    const float t = runtime->transitionProgress;
    const float* source = runtime->sourceValues;
    float* current = runtime->currentValues;
    const uint32_t count = runtime->valueCount;
    if (runtime->blendActive != 0)
    {
        InterpolateLinearly(source, runtime->blendValues, current, count, t);
        return;
    }
    const SnapshotConstant& snapshot = constant->snapshots[runtime->targetSnapshot];
    const float* target = snapshot.values.Get();
    const uint32_t type = snapshot.defaultTransitionType;
    if (type == 0)
        InterpolateLinearly(source, target, current, count, t);
    else
    {
        for (uint32_t v = 0; v < count; ++v)
            current[v] = EvaluateMixerValue(type, source[v], target[v], t);
    }
    const uint32_t listed =
        snapshot.transitionIndices.IsNull() || snapshot.transitionTypes.IsNull() ? 0 : snapshot.numTransitions;
    for (uint32_t j = 0; j < listed; ++j)
    {
        const uint32_t v = snapshot.transitionIndices[j];
        current[v] = EvaluateMixerValue(snapshot.transitionTypes[j], source[v], target[v], t);
    }
}

void TransitionToSnapshot(MixerRuntimeMemory* runtime, uint32_t snapshotIndex, float duration)
{
    if (snapshotIndex >= runtime->constant->numSnapshots)
        return;
    if (snapshotIndex != runtime->targetSnapshot || runtime->blendActive != 0)
    {
        if (runtime->valueCount != 0)
            memcpy(runtime->sourceValues, runtime->currentValues, sizeof(float) * runtime->valueCount);
        runtime->transitionProgress = 0.0f;
        runtime->blendActive = 0;
        runtime->targetSnapshot = snapshotIndex;
    }
    runtime->transitionDuration = duration;
}

void TransitionToWeightedSnapshots(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime,
                                   const int32_t* snapshotIndices, const float* weights, int count, float duration)
{
    const uint32_t values = runtime->valueCount;
    if (values != 0)
        memset(runtime->blendValues, 0, sizeof(float) * values);
    if (count > 0)
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
            sum += fmaxf(weights[i], 0.0f);
        const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
        for (int i = 0; i < count; ++i)
        {
            if (snapshotIndices[i] < 0 || static_cast<uint32_t>(snapshotIndices[i]) >= constant->numSnapshots)
                continue;
            const float w = fmaxf(weights[i], 0.0f) * scale;
            const float* snapshot = constant->snapshots[snapshotIndices[i]].values.Get();
            for (uint32_t v = 0; v < values; ++v)
                runtime->blendValues[v] += w * snapshot[v];
        }
    }
    if (values != 0)
        memcpy(runtime->sourceValues, runtime->currentValues, sizeof(float) * values);
    runtime->transitionProgress = 0.0f;
    runtime->blendActive = 1;
    runtime->transitionDuration = duration;
}

int32_t SetMixerSuspended(MixerRuntimeMemory* runtime, bool suspend)
{
    SoundKit::ChannelGroup* master = runtime->groupChannelGroups[0];
    SoundKit::DSP* head = nullptr;
    if (master != nullptr)
        master->getDSPHead(&head);
    if (head == nullptr)
        return 0;
    bool active = false;
    head->getActive(&active);
    if (!suspend && active)
    {
        // Awake for at least one second of processed audio.
        SoundKit::System* system = nullptr;
        head->getSystemObject(&system);
        int rate = 0;
        if (system != nullptr)
            system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        runtime->groupFaderStates[0].holdOff.store(rate, std::memory_order_relaxed);
    }
    return head->setActive(!suspend);
}

bool IsMixerSuspended(const MixerRuntimeMemory* runtime)
{
    SoundKit::ChannelGroup* master = runtime->groupChannelGroups[0];
    SoundKit::DSP* head = nullptr;
    if (master != nullptr)
        master->getDSPHead(&head);
    if (head == nullptr)
        return false;
    bool active = false;
    if (head->getActive(&active) != SoundKit::kOK)
        return true;
    return !active;
}

void UpdateEffectBypass(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime)
{
    const uint32_t effectCount = constant->effects.IsNull() ? 0 : constant->numEffects;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        if (runtime->effectMemory[e].unit != nullptr)
            ApplyBypassRule(*constant, constant->effects[e], runtime->effectMemory[e]);
    }
}

void SetGroupMuted(const AudioMixerConstant* constant, MixerRuntimeMemory* runtime, int32_t groupIndex, bool muted)
{
    if (groupIndex < 0 || static_cast<uint32_t>(groupIndex) >= constant->numGroups)
        return;
    runtime->groupMuted[groupIndex] = muted ? 1 : 0;
    const uint32_t effectCount = constant->effects.IsNull() ? 0 : constant->numEffects;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const EffectConstant& effect = constant->effects[e];
        SoundKit::DSP* unit = runtime->effectMemory[e].unit;
        if (effect.groupConstantIndex != static_cast<uint32_t>(groupIndex) || effect.type < 0 || unit == nullptr)
            continue;
        void* userData = nullptr;
        if (unit->getUserData(&userData) != SoundKit::kOK || userData == nullptr)
            continue;
        // Kit-type units carry no effect state of ours.
        if (effect.type < kMixerEffectFirstPlugin)
            continue;
        AudioEffectState* state = static_cast<AudioEffectState*>(userData);
        if (muted)
            state->flags |= kAudioEffectStateFlagMuted;
        else
            state->flags &= ~kAudioEffectStateFlagMuted;
    }
}

bool IsAnyChannelPlaying(SoundKit::ChannelGroup* group)
{
    if (group == nullptr)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int c = 0; c < channels; ++c)
    {
        SoundKit::Channel* channel = nullptr;
        if (group->getChannel(c, &channel) != SoundKit::kOK || channel == nullptr)
            continue;
        bool playing = false;
        if (channel->isPlaying(&playing) == SoundKit::kOK && playing)
            return true;
    }
    int groups = 0;
    if (group->getNumGroups(&groups) != SoundKit::kOK)
        return false;
    for (int g = 0; g < groups; ++g)
    {
        SoundKit::ChannelGroup* child = nullptr;
        if (group->getGroup(g, &child) != SoundKit::kOK || child == nullptr)
            continue;
        if (IsAnyChannelPlaying(child))
            return true;
    }
    return false;
}
