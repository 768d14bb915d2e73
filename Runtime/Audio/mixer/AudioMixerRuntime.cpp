#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace audio_mixer_runtime
{
const char* const kRuntimeSource = "Runtime/Audio/mixer/AudioMixerRuntime";
const char* const kMutedGroupName = "Muted";
constexpr float kNoOverride = -std::numeric_limits<float>::infinity();

typedef float Float4 __attribute__((vector_size(16)));

enum TransitionType : uint8_t
{
    kTransitionLinear = 0,
    kTransitionSmooth = 1,
    kTransitionSquared = 2,
    kTransitionSquareRoot = 3,
    kTransitionJumpAtStart = 4,
    kTransitionJumpAtEnd = 5,
    // Any stored type past the known ones moves the parameter to 0.
    kTransitionUnknown = 6,
};

template<class T>
T* NewArray(RuntimeAllocator& allocator, uint32_t count)
{
    if (count == 0)
        count = 1;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (block == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(elements + i)) T();
    return elements;
}

float Progressed(TransitionType type, float current, float target, float t)
{
    if (current == target)
        return target;
    switch (type)
    {
    case kTransitionLinear:
        return current + (target - current) * t;
    case kTransitionSmooth:
    {
        const float u = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return current + (target - current) * (3.0f * u * u - 2.0f * u * u * u);
    }
    case kTransitionSquared:
        return current + (target - current) * t * t;
    case kTransitionSquareRoot:
        return current + (target - current) * sqrtf(t);
    case kTransitionJumpAtStart:
        return t > 1e-9f ? target : current;
    case kTransitionJumpAtEnd:
        return t >= 1.0f ? target : current;
    default:
        return 0.0f;
    }
}

// The snapshot's type for every parameter: its default, then its own for the listed ones.
void TakeTransitionTypes(const SnapshotConstant& snapshot, AudioMixerRuntime& runtime)
{
    const uint8_t fallback = snapshot.defaultTransitionType < kTransitionUnknown
                                 ? static_cast<uint8_t>(snapshot.defaultTransitionType)
                                 : static_cast<uint8_t>(kTransitionUnknown);
    memset(runtime.transitionTypes, fallback, runtime.valueCount);
    const uint32_t listed =
        snapshot.transitionTypes.IsNull() || snapshot.transitionIndices.IsNull() ? 0 : snapshot.numTransitions;
    for (uint32_t i = 0; i < listed; ++i)
    {
        const uint32_t parameter = snapshot.transitionIndices[i];
        const uint32_t type = snapshot.transitionTypes[i];
        if (parameter < runtime.valueCount)
            runtime.transitionTypes[parameter] =
                type < kTransitionUnknown ? static_cast<uint8_t>(type) : static_cast<uint8_t>(kTransitionUnknown);
    }
    runtime.allLinear = true;
    for (uint32_t p = 0; p < runtime.valueCount && runtime.allLinear; ++p)
        runtime.allLinear = runtime.transitionTypes[p] == kTransitionLinear;
}

void RestartTransition(AudioMixerRuntime& runtime, float time)
{
    memcpy(runtime.startValues, runtime.currentValues, sizeof(float) * runtime.valueCount);
    runtime.transitionTime = time;
    runtime.transitionElapsed = 0.0f;
}

float DecibelsToVolume(float decibels)
{
    return static_cast<float>(pow(10.0, static_cast<double>(decibels) / 20.0));
}

uint64_t DSPClock(SoundKit::System* system)
{
    unsigned int high = 0, low = 0;
    if (system != nullptr)
        system->getDSPClock(&high, &low);
    return (static_cast<uint64_t>(high) << 32) | low;
}

// The mean power of the master's last block over its two front channels.
float MeasuredPower(SoundKit::ChannelGroup* master, SoundKit::System* system)
{
    unsigned int length = 0;
    int buffers = 0;
    system->getDSPBufferSize(&length, &buffers);
    if (length == 0 || length > 16384)
        length = 1024;
    std::vector<float> wave(length);
    double sum = 0.0;
    for (int channel = 0; channel < 2; ++channel)
    {
        if (master->getWaveData(wave.data(), static_cast<int>(length), channel) != SoundKit::kOK)
            continue;
        for (unsigned int i = 0; i < length; ++i)
            sum += static_cast<double>(wave[i]) * wave[i];
    }
    return static_cast<float>(sum / (2.0 * length));
}

void PushGroupValues(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    const GroupConstant* groups = constant.groups.Get();
    for (uint32_t g = 0; g < runtime.groupCount; ++g)
    {
        const float volume = DecibelsToVolume(runtime.currentValues[groups[g].volumeIndex]);
        const float pitch = runtime.currentValues[groups[g].pitchIndex];
        if (volume != runtime.sentVolumes[g])
        {
            runtime.groupChannels[g]->setVolume(volume);
            runtime.sentVolumes[g] = volume;
        }
        if (pitch != runtime.sentPitches[g])
        {
            runtime.groupChannels[g]->setPitch(pitch);
            runtime.sentPitches[g] = pitch;
        }
    }
}

std::string GroupPath(const AudioMixerConstant& constant, uint32_t group)
{
    // Validation bounds the chain; the walk is bounded again so that it ends on any data.
    std::vector<uint32_t> chain;
    uint32_t at = group;
    while (chain.size() <= constant.numGroups)
    {
        chain.push_back(at);
        const int32_t parent = constant.groups[at].parentConstantIndex;
        if (parent < 0 || static_cast<uint32_t>(parent) >= constant.numGroups)
            break;
        at = static_cast<uint32_t>(parent);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const char* name = MixerBufferName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, *it);
        path += "/";
        path += name != nullptr ? name : "";
    }
    return path;
}
} // namespace audio_mixer_runtime

using namespace audio_mixer_runtime;

AudioMixerRuntime* AudioMixerRuntime::Create(const AudioMixerConstant& constant, SoundKit::System* system,
                                             RuntimeAllocator& allocator, int32_t startSnapshot, bool)
{
    if (system == nullptr || !ValidateMixerConstant(constant).empty())
        return nullptr;
    if (constant.groups.IsNull() || constant.numGroups == 0 || constant.snapshots.IsNull() || constant.numSnapshots == 0)
        return nullptr;
    if (startSnapshot < 0 || static_cast<uint32_t>(startSnapshot) >= constant.numSnapshots)
        return nullptr;
    AudioMixerRuntime* runtime = NewArray<AudioMixerRuntime>(allocator, 1);
    if (runtime == nullptr)
        return nullptr;
    const SnapshotConstant& start = constant.snapshots[startSnapshot];
    runtime->constant = &constant;
    runtime->groupCount = constant.numGroups;
    runtime->valueCount = start.values.IsNull() ? 0 : start.numValues;
    runtime->exposedCount = constant.exposedParameterNames.IsNull() || constant.exposedParameterIndices.IsNull()
                                ? 0
                                : constant.numExposedParameters;
    runtime->groupChannels = NewArray<SoundKit::ChannelGroup*>(allocator, runtime->groupCount);
    runtime->groupMuted = NewArray<bool>(allocator, runtime->groupCount);
    runtime->sentVolumes = NewArray<float>(allocator, runtime->groupCount);
    runtime->sentPitches = NewArray<float>(allocator, runtime->groupCount);
    runtime->currentValues = NewArray<float>(allocator, runtime->valueCount);
    runtime->startValues = NewArray<float>(allocator, runtime->valueCount);
    runtime->targetValues = NewArray<float>(allocator, runtime->valueCount);
    runtime->transitionTypes = NewArray<uint8_t>(allocator, runtime->valueCount);
    runtime->exposedOverrides = NewArray<float>(allocator, runtime->exposedCount);
    if (runtime->groupChannels == nullptr || runtime->groupMuted == nullptr || runtime->sentVolumes == nullptr ||
        runtime->sentPitches == nullptr || runtime->currentValues == nullptr || runtime->startValues == nullptr ||
        runtime->targetValues == nullptr || runtime->transitionTypes == nullptr || runtime->exposedOverrides == nullptr)
    {
        Destroy(runtime, constant, system, allocator);
        return nullptr;
    }
    for (uint32_t x = 0; x < runtime->exposedCount; ++x)
        runtime->exposedOverrides[x] = kNoOverride;

    // Parents may come after their children in the constant: every group exists before any is
    // attached.
    bool built = true;
    for (uint32_t g = 0; g < runtime->groupCount && built; ++g)
    {
        const char* name = MixerBufferName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, g);
        built = system->createChannelGroup(name != nullptr ? name : "", &runtime->groupChannels[g]) == SoundKit::kOK;
        runtime->sentVolumes[g] = 1.0f;
        runtime->sentPitches[g] = 1.0f;
    }
    for (uint32_t g = 1; g < runtime->groupCount && built; ++g)
    {
        const uint32_t parent = static_cast<uint32_t>(constant.groups[g].parentConstantIndex);
        built = runtime->groupChannels[parent]->addGroup(runtime->groupChannels[g]) == SoundKit::kOK;
    }
    if (built)
        built = system->createChannelGroup(kMutedGroupName, &runtime->mutedChannel) == SoundKit::kOK &&
                runtime->mutedChannel->setMute(true) == SoundKit::kOK &&
                runtime->groupChannels[0]->addGroup(runtime->mutedChannel) == SoundKit::kOK;
    if (!built)
    {
        Destroy(runtime, constant, system, allocator);
        return nullptr;
    }

    if (runtime->valueCount != 0)
        memcpy(runtime->currentValues, start.values.Get(), sizeof(float) * runtime->valueCount);
    memcpy(runtime->startValues, runtime->currentValues, sizeof(float) * runtime->valueCount);
    memcpy(runtime->targetValues, runtime->currentValues, sizeof(float) * runtime->valueCount);
    TakeTransitionTypes(start, *runtime);
    runtime->targetSnapshot = startSnapshot;
    runtime->transitionTime = 0.0f;
    runtime->transitionElapsed = 0.0f;
    runtime->resumeClock = DSPClock(system);
    PushGroupValues(constant, *runtime);
    return runtime;
}

void AudioMixerRuntime::Destroy(AudioMixerRuntime* runtime, const AudioMixerConstant&, SoundKit::System*,
                                RuntimeAllocator& allocator)
{
    if (runtime == nullptr)
        return;
    if (runtime->mutedChannel != nullptr)
        runtime->mutedChannel->release();
    // Children first, so that no group moves to the kit's master on its way out.
    if (runtime->groupChannels != nullptr)
    {
        for (uint32_t g = runtime->groupCount; g-- > 0;)
        {
            if (runtime->groupChannels[g] != nullptr)
                runtime->groupChannels[g]->release();
        }
    }
    allocator.Deallocate(runtime->groupChannels);
    allocator.Deallocate(runtime->groupMuted);
    allocator.Deallocate(runtime->sentVolumes);
    allocator.Deallocate(runtime->sentPitches);
    allocator.Deallocate(runtime->currentValues);
    allocator.Deallocate(runtime->startValues);
    allocator.Deallocate(runtime->targetValues);
    allocator.Deallocate(runtime->transitionTypes);
    allocator.Deallocate(runtime->exposedOverrides);
    allocator.Deallocate(runtime);
}

void AudioMixerRuntime::Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, float deltaTime,
                               SoundKit::System* system, float threshold)
{
    runtime.transitionElapsed += deltaTime;
    float t = runtime.transitionTime > 0.0f ? runtime.transitionElapsed / runtime.transitionTime : 1.0f;
    if (t > 1.0f)
        t = 1.0f;
    float* current = runtime.currentValues;
    const float* from = runtime.startValues;
    const float* to = runtime.targetValues;
    const uint32_t count = runtime.valueCount;
    if (runtime.allLinear)
    {
        // Four values at a time: -O2 does not vectorise a loop of unknown length, and the same
        // operations in the same order give the scalar loop's results bit for bit.
        uint32_t p = 0;
        for (; p + 4 <= count; p += 4)
        {
            Float4 start, target;
            memcpy(&start, from + p, sizeof(start));
            memcpy(&target, to + p, sizeof(target));
            const Float4 moved = start + (target - start) * t;
            memcpy(current + p, &moved, sizeof(moved));
        }
        for (; p < count; ++p)
            current[p] = from[p] + (to[p] - from[p]) * t;
    }
    else
    {
        for (uint32_t p = 0; p < count; ++p)
            current[p] = Progressed(static_cast<TransitionType>(runtime.transitionTypes[p]), from[p], to[p], t);
    }
    for (uint32_t x = 0; x < runtime.exposedCount; ++x)
    {
        if (runtime.exposedOverrides[x] != kNoOverride)
            current[constant.exposedParameterIndices[x]] = runtime.exposedOverrides[x];
    }
    PushGroupValues(constant, runtime);

    if (threshold > 0.0f && system != nullptr && !IsSuspended(runtime))
    {
        // A block mixed since the last resume shows what the mixer gives now.
        unsigned int length = 0;
        int buffers = 0;
        system->getDSPBufferSize(&length, &buffers);
        if (DSPClock(system) >= runtime.resumeClock + length &&
            MeasuredPower(runtime.groupChannels[0], system) < threshold)
            SetSuspended(runtime, true);
    }
}

int32_t AudioMixerRuntime::FindSnapshot(const AudioMixerConstant& constant, const char* name)
{
    if (constant.snapshots.IsNull())
        return -1;
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t s = 0; s < constant.numSnapshots; ++s)
    {
        if (constant.snapshots[s].nameHash == hash)
            return static_cast<int32_t>(s);
    }
    return -1;
}

void AudioMixerRuntime::TransitionToSnapshot(AudioMixerRuntime& runtime, int32_t index, float time)
{
    const AudioMixerConstant& constant = *runtime.constant;
    if (index < 0 || static_cast<uint32_t>(index) >= constant.numSnapshots)
        return;
    if (index != runtime.targetSnapshot || runtime.blendActive)
    {
        const SnapshotConstant& snapshot = constant.snapshots[index];
        RestartTransition(runtime, time);
        const uint32_t stored = snapshot.values.IsNull() ? 0 : snapshot.numValues;
        for (uint32_t p = 0; p < runtime.valueCount; ++p)
            runtime.targetValues[p] = p < stored ? snapshot.values[p] : 0.0f;
        TakeTransitionTypes(snapshot, runtime);
        runtime.targetSnapshot = index;
        runtime.blendActive = false;
    }
    runtime.transitionTime = time;
}

void AudioMixerRuntime::TransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerRuntime& runtime,
                                              const int32_t* indices, const float* weights, uint32_t count, float time)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (weights[i] > 0.0f && indices[i] >= 0 && static_cast<uint32_t>(indices[i]) < constant.numSnapshots)
            sum += weights[i];
    }
    RestartTransition(runtime, time);
    for (uint32_t p = 0; p < runtime.valueCount; ++p)
    {
        double value = 0.0;
        for (uint32_t i = 0; i < count && sum > 0.0; ++i)
        {
            if (!(weights[i] > 0.0f) || indices[i] < 0 || static_cast<uint32_t>(indices[i]) >= constant.numSnapshots)
                continue;
            value += constant.snapshots[indices[i]].values[p] * (weights[i] / sum);
        }
        runtime.targetValues[p] = static_cast<float>(value);
    }
    // A blend moves every parameter linearly.
    memset(runtime.transitionTypes, kTransitionLinear, runtime.valueCount);
    runtime.allLinear = true;
    runtime.blendActive = true;
}

void AudioMixerRuntime::SetSuspended(AudioMixerRuntime& runtime, bool suspended)
{
    SoundKit::DSP* head = nullptr;
    if (runtime.groupChannels[0]->getDSPHead(&head) != SoundKit::kOK || head == nullptr)
        return;
    head->setActive(!suspended);
    if (!suspended)
    {
        SoundKit::System* system = nullptr;
        head->getSystemObject(&system);
        runtime.resumeClock = DSPClock(system);
    }
}

bool AudioMixerRuntime::IsSuspended(const AudioMixerRuntime& runtime)
{
    SoundKit::DSP* head = nullptr;
    if (runtime.groupChannels[0]->getDSPHead(&head) != SoundKit::kOK || head == nullptr)
        return false;
    bool active = true;
    head->getActive(&active);
    return !active;
}

int32_t AudioMixerRuntime::FindExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    if (constant.exposedParameterNames.IsNull())
        return -1;
    const uint32_t hash = MixerNameHash(name);
    for (uint32_t x = 0; x < constant.numExposedParameters; ++x)
    {
        if (constant.exposedParameterNames[x] == hash)
            return static_cast<int32_t>(x);
    }
    return -1;
}

void AudioMixerRuntime::SetExposedParameter(AudioMixerRuntime& runtime, int32_t index, float value)
{
    if (index >= 0 && static_cast<uint32_t>(index) < runtime.exposedCount)
        runtime.exposedOverrides[index] = value;
}

void AudioMixerRuntime::ClearExposedParameter(AudioMixerRuntime& runtime, int32_t index)
{
    SetExposedParameter(runtime, index, kNoOverride);
}

void AudioMixerRuntime::ClearAllExposedParameters(const AudioMixerConstant&, AudioMixerRuntime& runtime)
{
    for (uint32_t x = 0; x < runtime.exposedCount; ++x)
        runtime.exposedOverrides[x] = kNoOverride;
}

float AudioMixerRuntime::GetExposedParameter(const AudioMixerRuntime& runtime, int32_t index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= runtime.exposedCount)
        return kNoOverride;
    if (runtime.exposedOverrides[index] != kNoOverride)
        return runtime.exposedOverrides[index];
    return GetParameterValue(runtime, runtime.constant->exposedParameterIndices[index]);
}

SoundKit::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const AudioMixerConstant& constant,
                                                                const AudioMixerRuntime& runtime, const GUID& groupID)
{
    const int32_t index = FindMixerGroupIndex(constant, groupID);
    if (index < 0 || static_cast<uint32_t>(index) >= runtime.groupCount)
        return nullptr;
    return runtime.groupMuted[index] ? runtime.mutedChannel : runtime.groupChannels[index];
}

void AudioMixerRuntime::ConnectMasterOutput(const AudioMixerConstant&, AudioMixerRuntime& runtime,
                                            SoundKit::ChannelGroup* target)
{
    if (target == nullptr)
        return;
    const SoundKit::Result result = target->addGroup(runtime.groupChannels[0]);
    if (result != SoundKit::kOK)
        ConsolePrintf("FMOD error in %s line %d: code=%s (%d)\n", kRuntimeSource, __LINE__, SoundKit::ErrorString(result),
                      result);
}

void AudioMixerRuntime::SetGroupMuted(const AudioMixerConstant&, AudioMixerRuntime& runtime, int32_t groupIndex,
                                      bool muted)
{
    if (groupIndex >= 0 && static_cast<uint32_t>(groupIndex) < runtime.groupCount)
        runtime.groupMuted[groupIndex] = muted;
}

void AudioMixerRuntime::FindGroupsByPath(const AudioMixerConstant& constant, const char* text, std::vector<GUID>& found)
{
    if (constant.groups.IsNull() || constant.groupGUIDs.IsNull() || text == nullptr)
        return;
    for (uint32_t g = 0; g < constant.numGroups; ++g)
    {
        if (GroupPath(constant, g).find(text) != std::string::npos)
            found.push_back(constant.groupGUIDs[g]);
    }
}

std::string AudioMixerRuntime::GetGroupName(const AudioMixerConstant& constant, const GUID& groupID)
{
    const int32_t index = FindMixerGroupIndex(constant, groupID);
    if (index < 0)
        return std::string();
    const char* name = MixerBufferName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, index);
    return name != nullptr ? std::string(name) : std::string();
}

std::string AudioMixerRuntime::GetGroupPath(const AudioMixerConstant& constant, const GUID& groupID)
{
    const int32_t index = FindMixerGroupIndex(constant, groupID);
    if (index < 0 || constant.groups.IsNull())
        return std::string();
    return GroupPath(constant, static_cast<uint32_t>(index));
}

void AudioMixerRuntime::FreeConstant(AudioMixerConstant* constant, RuntimeAllocator& allocator)
{
    FreeMixerConstant(constant, allocator);
}

float AudioMixerRuntime::GetParameterValue(const AudioMixerRuntime& runtime, uint32_t index)
{
    return index < runtime.valueCount ? runtime.currentValues[index] : 0.0f;
}
