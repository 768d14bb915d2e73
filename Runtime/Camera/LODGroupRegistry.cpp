#include "Runtime/Camera/LODGroupRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/Pools/HandleAllocator.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constinit LODGroupRegistry* g_LODGroupRegistry = nullptr;
constinit ModuleLODRegistryCollector g_ModuleCollector = nullptr;

// Set numbers of every registry; it lives to process exit since terrain registries may outlive the
// global one.
HandleAllocator& SetNumbers()
{
    static HandleAllocator allocator(kMemRenderer);
    return allocator;
}

void InitLODGroupRegistry(void*)
{
    CreateLODGroupRegistry();
}

void CleanupLODGroupRegistry(void*)
{
    DestroyLODGroupRegistry();
    SetNumbers().FreeAll();
}

const RuntimeInitCleanupRegistrar g_LODGroupRegistryEntry(&InitLODGroupRegistry, &CleanupLODGroupRegistry, 0, nullptr);

inline float CodeAsFloat(uint32_t code)
{
    return std::bit_cast<float>(code);
}

// Grows like the records: capacity doubles when full (1 when it was 0).
template<class T>
void AppendDoubling(dynamic_array<T>& array, const T& value)
{
    if (array.size() == array.capacity())
        array.reserve(array.capacity() == 0 ? 1 : array.capacity() * 2);
    array.push_back(value);
}
} // namespace

LODGroupRegistry::LODGroupRegistry(MemoryLabel label)
    : m_LODBias(1.0f), m_MaximumLODLevel(0), m_SetIndex(static_cast<int32_t>(SetNumbers().AllocateIndex()) - 1),
      m_Records(label), m_CrossFadeAnimationDuration(0.5f), m_CameraStates(label), m_Label(label),
      m_Clock(&TimeSinceFirstCall)
{
    LODGroupRecord reserved;
    std::memset(&reserved, 0, sizeof(reserved));
    m_Records.push_back(reserved);
}

LODGroupRegistry::~LODGroupRegistry()
{
    while (!m_CameraStates.empty())
        FreeCameraStateAt(m_CameraStates.size() - 1);
    m_CameraStates.free_memory();
    m_Records.free_memory();
    SetNumbers().FreeIndex(static_cast<uint32_t>(m_SetIndex + 1));
}

void LODGroupRegistry::SetClock(LODClockFunction clock)
{
    m_Clock = clock != nullptr ? clock : &TimeSinceFirstCall;
}

uint32_t LODGroupRegistry::AddGroup(LODGroupRecordOwner* group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (m_Records.size() >= kMaximumLODGroupRecords)
        return 0;
    const uint32_t index = static_cast<uint32_t>(m_Records.size());
    LODGroupRecord blank;
    std::memset(&blank, 0, sizeof(blank));
    AppendDoubling(m_Records, blank);
    UpdateGroup(index, group, worldReferencePoint, worldSize);
    for (CameraLODState* state : m_CameraStates)
    {
        AppendDoubling(state->masks, uint8_t(0));
        AppendDoubling(state->fades, 0.0f);
    }
    m_Records[index].forcedMask = 0;
    return index;
}

uint32_t LODGroupRegistry::UpdateGroup(uint32_t index, LODGroupRecordOwner* group, const Vector3f& worldReferencePoint,
                                       float worldSize)
{
    LODGroupLevels source;
    std::memset(&source, 0, sizeof(source));
    group->GetLODGroupLevels(source);
    const uint32_t n = std::min<uint32_t>(source.levelCount, kMaximumLODLevels);

    LODGroupRecord& record = m_Records[index];
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.group = group;
    record.cullThreshold = 0.0f;
    record.levelCount = n;

    uint32_t firstFaded = 0;
    if (source.fadeMode == kLODFadePercentage && n > 0)
        firstFaded = source.billboardTail ? (n <= 1 ? 0 : n - 2) : n - 1;

    bool animate = source.animateCrossFading;
    if (animate && n == kMaximumLODLevels)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Animated Cross-fading is disabled for LODGroups with %d LODs.",
                      static_cast<int>(kMaximumLODLevels));
        EmitLogMessage(message, 0, "", 0, kLogModeWarning, source.contextInstanceID, 0, 0);
        animate = false;
    }

    float largest = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float height = source.levels[i].screenRelativeHeight;
        record.fadeCodes[i] = std::bit_cast<uint32_t>(0.0f);
        // A height of 0, below 0 or NaN (stored data) never selects its level: threshold 0 is passed
        // by every measure, and a group made only of such levels shows none.
        record.thresholds[i] = height > 0.0f ? worldSize / height : 0.0f;
        largest = std::max(largest, record.thresholds[i]);
        if (std::fabs(worldSize) <= 0.000001f)
            continue;
        if (i >= firstFaded && source.fadeMode != kLODFadeNone)
        {
            if (animate)
                record.fadeCodes[i] = i > firstFaded ? kLODFadeCodeAnimatedBoth : kLODFadeCodeAnimated;
            else
            {
                const float width = source.levels[i].fadeTransitionWidth;
                if (width > 0.00001f)
                {
                    const float upper = i == 0 ? 1.0f : source.levels[i - 1].screenRelativeHeight;
                    const float code = worldSize / height - worldSize / (height + width * (upper - height));
                    record.fadeCodes[i] = std::bit_cast<uint32_t>(code);
                }
            }
        }
        else if (i < firstFaded && source.fadeMode == kLODFadePercentage)
            record.fadeCodes[i] = kLODFadeCodePercentage;
    }
    record.cullThreshold = largest;
    return n;
}

void LODGroupRegistry::RemoveGroup(uint32_t index)
{
    const size_t last = m_Records.size() - 1;
    if (m_Records[last].group != nullptr)
        m_Records[last].group->SetLODGroupIndex(static_cast<int32_t>(index));
    m_Records[index] = m_Records[last];
    m_Records.resize_uninitialized(last);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks[index] = state->masks[last];
        state->fades[index] = state->fades[last];
        state->masks.resize_uninitialized(last);
        state->fades.resize_uninitialized(last);
    }
}

void LODGroupRegistry::ClearForcedLODs()
{
    for (LODGroupRecord& record : m_Records)
        record.forcedMask = 0;
}

void LODGroupRegistry::Reserve(uint32_t count)
{
    m_Records.reserve(count);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.reserve(count);
        state->fades.reserve(count);
    }
}

void LODGroupRegistry::Clear()
{
    m_Records.resize_uninitialized(1);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.resize(1);
        state->fades.resize(1);
    }
}

LODDataSet LODGroupRegistry::GetCameraLODData(const LODParameters& parameters, Object* camera, float deltaTime)
{
    CameraLODState* state = nullptr;
    for (CameraLODState* candidate : m_CameraStates)
    {
        if (candidate->camera == camera)
        {
            state = candidate;
            break;
        }
    }
    if (state == nullptr)
    {
        state = ZANTH_NEW(CameraLODState, m_Label){camera, 0.0, dynamic_array<uint8_t>(m_Records.size(), m_Label),
                                                   dynamic_array<float>(m_Records.size(), m_Label)};
        AppendDoubling(m_CameraStates, state);
    }

    const double now = m_Clock();
    if (now - state->lastEvaluationTime > 0.001)
    {
        state->lastEvaluationTime = now;
        CalculateLODMasks(parameters, deltaTime, state->masks.data(), state->fades.data());
    }
    return LODDataSet{state->masks.data(), static_cast<uint32_t>(state->masks.size()), state->fades.data()};
}

void LODGroupRegistry::FreeCameraStateAt(size_t index)
{
    CameraLODState* state = m_CameraStates[index];
    state->masks.free_memory();
    state->fades.free_memory();
    ZANTH_DELETE(state, m_Label);
    m_CameraStates[index] = m_CameraStates.back();
    m_CameraStates.pop_back();
}

void LODGroupRegistry::RemoveStaleCameraStates()
{
    const double now = m_Clock();
    for (size_t i = 0; i < m_CameraStates.size();)
    {
        if (static_cast<float>(now - m_CameraStates[i]->lastEvaluationTime) > m_CrossFadeAnimationDuration)
            FreeCameraStateAt(i);
        else
            ++i;
    }
}

void LODGroupRegistry::RemoveCamera(Object* camera)
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
    {
        if (m_CameraStates[i]->camera == camera)
        {
            FreeCameraStateAt(i);
            return;
        }
    }
}

namespace
{
// Inlined into the per-record loop: a call per record costs as much as the selection.
__attribute__((always_inline)) inline void SelectLODInline(const LODGroupRecord& record, uint32_t startLevel,
                                                           uint32_t startBit, float measure, float fadeStep,
                                                           uint8_t& mask, float& fade)
{
    const uint32_t levelCount = record.levelCount;
    if (startLevel < levelCount && measure < record.cullThreshold)
    {
        // The first level from the start whose threshold the measure is below, found without a
        // branch per level: where a group lands varies from record to record.
        uint32_t level = startLevel;
        uint32_t stopped = 0;
        for (uint32_t i = 0; i < kMaximumLODLevels; ++i)
        {
            const uint32_t inRange = static_cast<uint32_t>(i >= startLevel) & static_cast<uint32_t>(i < levelCount);
            stopped |= inRange & static_cast<uint32_t>(!(measure >= record.thresholds[i]));
            level += inRange & (stopped ^ 1u);
        }
        if (level >= levelCount)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        // Below the level count the start bit is the start level's own.
        const uint32_t bit = startBit << (level - startLevel);
        const uint32_t code = record.fadeCodes[level];
        const float codeValue = CodeAsFloat(code);
        if (codeValue > 0.0f)
        {
            const float distance = record.thresholds[level] - measure;
            if (codeValue > distance)
            {
                mask = static_cast<uint8_t>(bit | (bit << 1));
                fade = distance / codeValue;
            }
            else
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
        }
        else if (code == kLODFadeCodePercentage)
        {
            mask = static_cast<uint8_t>(bit);
            const float lower = level == 0 ? record.worldSize : record.thresholds[level - 1];
            fade = (measure - lower) / (record.thresholds[level] - lower);
        }
        else if ((code & ~2u) == kLODFadeCodeAnimated)
        {
            if (!StepAnimatedCrossFade(code, bit, fadeStep, mask, fade))
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
        }
        else
        {
            mask = static_cast<uint8_t>(bit);
            fade = 0.0f;
        }
        return;
    }

    if (levelCount == 0 || (record.fadeCodes[levelCount - 1] & ~2u) != kLODFadeCodeAnimated)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // The last level fades out towards the cull bit, which no renderer carries.
    const uint8_t cullBit = static_cast<uint8_t>(1u << levelCount);
    const uint8_t lastBit = static_cast<uint8_t>(cullBit >> 1);
    if (!(fadeStep > 0.0f))
    {
        mask = cullBit;
        fade = 0.0f;
    }
    else if (mask == lastBit)
    {
        mask = lastBit | cullBit;
        fade = 1.0f;
    }
    else if (mask == (lastBit | cullBit))
    {
        fade -= fadeStep;
        if (!(fade > 0.0f))
        {
            mask = cullBit;
            fade = 0.0f;
        }
    }
    else
    {
        mask = cullBit;
        fade = 0.0f;
    }
}

} // namespace

void LODGroupRegistry::CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks,
                                         float* fades) const
{
    float heightScale;
    if (parameters.isOrthographic)
        heightScale = 2.0f * parameters.orthoSize;
    else
        heightScale = 2.0f * std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.1415927f * 0.5f);
    heightScale /= m_LODBias;
    const float fadeStep = deltaTime / m_CrossFadeAnimationDuration;
    const uint32_t startLevel = static_cast<uint32_t>(m_MaximumLODLevel);
    const uint32_t startBit = 1u << std::min<uint32_t>(startLevel, 7);
    const float heightScaleSquared = heightScale * heightScale;

    fades[0] = 0.0f;
    const size_t count = m_Records.size();
    const LODGroupRecord* records = m_Records.data();
    const Vector3f camera = parameters.cameraPosition;
    // The measures of a block first, in a loop without branches the compiler can keep in vector
    // registers, then the selection, which branches per record.
    enum { kBlock = 64 };
    float measures[kBlock];
    for (size_t first = 1; first < count; first += kBlock)
    {
        const size_t blockCount = std::min<size_t>(kBlock, count - first);
        if (parameters.isOrthographic)
            std::fill(measures, measures + blockCount, heightScale);
        else
        {
            for (size_t i = 0; i < blockCount; ++i)
                measures[i] = std::sqrt(SqrMagnitude(records[first + i].worldReferencePoint - camera) * heightScaleSquared);
        }
        for (size_t i = 0; i < blockCount; ++i)
        {
            const size_t r = first + i;
            if (records[r].forcedMask != 0)
            {
                masks[r] = static_cast<uint8_t>(records[r].forcedMask);
                fades[r] = 0.0f;
            }
            else
                SelectLODInline(records[r], startLevel, startBit, measures[i], fadeStep, masks[r], fades[r]);
        }
    }
}

void SelectLOD(const LODGroupRecord& record, uint32_t startLevel, uint32_t startBit, float measure, float fadeStep,
               uint8_t& mask, float& fade)
{
    SelectLODInline(record, startLevel, startBit, measure, fadeStep, mask, fade);
}

bool StepAnimatedFadeOut(uint32_t bit, float fadeStep, uint8_t& mask, float& fade)
{
    const uint8_t current = static_cast<uint8_t>(bit);
    const uint8_t previous = static_cast<uint8_t>(bit >> 1);
    if (mask == previous)
    {
        mask = current | previous;
        fade = 1.0f;
        return true;
    }
    if (mask == (previous | current))
    {
        fade -= fadeStep;
        if (!(fade > 0.0f))
        {
            mask = current;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

bool StepAnimatedCrossFade(uint32_t code, uint32_t bit, float fadeStep, uint8_t& mask, float& fade)
{
    if (!(fadeStep > 0.0f))
        return false;
    if ((code & 2u) != 0 && StepAnimatedFadeOut(bit, fadeStep, mask, fade))
        return true;
    const uint8_t current = static_cast<uint8_t>(bit);
    const uint8_t next = static_cast<uint8_t>(bit << 1);
    if (mask == next)
    {
        mask = current | next;
        fade = 0.0f;
        return true;
    }
    if (mask == (next | current))
    {
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            mask = current;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

float CalculateLODFade(uint32_t rendererMask, uint8_t groupMask, float groupFade)
{
    const int bits = std::popcount(groupMask);
    if (bits == 1)
        return groupFade >= 0.0f ? -groupFade : 0.0f;
    if (bits >= 3 || (groupMask & ~rendererMask) == 0)
        return 0.0f;
    const uint32_t lowerBit = groupMask & (0u - groupMask);
    const float weight = (rendererMask & lowerBit) != 0 ? groupFade : 1.0f - groupFade;
    if (weight <= 0.5f)
        return std::clamp(weight, 0.0001f, 0.4999f);
    return std::clamp(weight, 0.5001f, 0.9999f);
}

LODGroupRegistry* GetLODGroupRegistry()
{
    return g_LODGroupRegistry;
}

void CreateLODGroupRegistry()
{
    if (g_LODGroupRegistry == nullptr)
        g_LODGroupRegistry = ZANTH_NEW(LODGroupRegistry, kMemRenderer)(kMemRenderer);
}

void DestroyLODGroupRegistry()
{
    ZANTH_DELETE(g_LODGroupRegistry, kMemRenderer);
    g_LODGroupRegistry = nullptr;
}

void SetModuleLODRegistryCollector(ModuleLODRegistryCollector collector)
{
    g_ModuleCollector = collector;
}

void CollectLODGroupRegistries(Object* camera, dynamic_array<LODGroupRegistry*>& registries, bool ownOnly)
{
    registries.resize(SetNumbers().GetEntryCount());
    std::fill(registries.begin(), registries.end(), nullptr);
    if (!registries.empty())
        registries[0] = g_LODGroupRegistry;
    if (!ownOnly && g_ModuleCollector != nullptr && camera != nullptr && !registries.empty())
        g_ModuleCollector(*camera, registries.data(), registries.size());
}

uint32_t GetLODSetNumberEntryCount()
{
    return SetNumbers().GetEntryCount();
}
