#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeLookup.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

const char* const kDisabledProbeRenderMessage = "Attempting to update a disabled Reflection Probe. Action will be ignored.";
const char* const kMinimumProbeResolutionMessage =
    "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.";
const char* const kMaximumProbeResolutionMessage =
    "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when baking the cubemap.";

namespace
{
ReflectionProbeRegistry* g_ReflectionProbeRegistry = nullptr;
ReflectionProbeGIReadyQuery g_GIReadyQuery = nullptr;

const uint32_t kAllFaces = 63;
const uint32_t kToTheLastLevel = 0xFFFFFFFFu;
const int32_t kOpenGLDeviceKeyValue = 0;
const float kMinimumFlatProbeSize = 0.01f;

ReflectionProbe* ResolveProbe(int32_t instanceID)
{
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ReflectionProbeClassRecord) ? static_cast<ReflectionProbe*>(object)
                                                                                     : nullptr;
}

Texture* ResolveRegistryTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}

uint32_t DeviceTextureOr(const Texture* texture, uint32_t fallback)
{
    const uint32_t id = texture != nullptr ? texture->GetTextureID() : 0;
    return id != 0 ? id : fallback;
}

bool IsGIReady()
{
    return g_GIReadyQuery == nullptr || g_GIReadyQuery();
}

int ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_ReflectionBounces : 1;
}

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

void GrowToTake(AABB& box, const Vector3f& point)
{
    MinMaxAABB grown(box);
    grown.min = Vector3f(std::min(grown.min.x, point.x), std::min(grown.min.y, point.y), std::min(grown.min.z, point.z));
    grown.max = Vector3f(std::max(grown.max.x, point.x), std::max(grown.max.y, point.y), std::max(grown.max.z, point.z));
    box = AABB(grown);
}

void GrowForBoxProjection(AABB& box, float boxProjection, const AABB& lookupBounds)
{
    if (!(boxProjection > 0.0f))
        return;
    GrowToTake(box, lookupBounds.GetMin());
    GrowToTake(box, lookupBounds.GetMax());
}

void FillHalf(const AABB& box, const ReflectionProbeCubeRecord& record, AABB& outBox, uint32_t& outCubemap,
              Vector4f& outDecode, Vector4f& outPosition)
{
    outBox = box;
    outCubemap = record.texture;
    outDecode = record.hdrDecode;
    outPosition = Vector4f(record.position.x, record.position.y, record.position.z, record.boxProjection);
}

template<class T>
void HashField(SpookyHash& hash, const T& value)
{
    hash.Update(&value, sizeof(value));
}
} // namespace

// ---- Context ----

ReflectionProbeContext::ReflectionProbeContext()
    : m_CubeBoxes(kMemRenderer), m_CubeRecords(kMemRenderer), m_FlatFrames(kMemRenderer), m_FlatRecords(kMemRenderer)
{
    m_DefaultBinding.Clear();
}

void ReflectionProbeContext::FillBinding(const AABB& lookupBounds, int16_t anchorSlot, int16_t anchorImportance,
                                         int usage, ReflectionProbeBinding& out) const
{
    const size_t slots = m_CubeBoxes.size();
    if (slots == 0)
    {
        out = m_DefaultBinding;
        return;
    }
    dynamic_array<ReflectionProbeCandidate> candidates(kMemTempAlloc);
    if (anchorSlot != -1 && static_cast<size_t>(anchorSlot) < slots)
    {
        candidates.push_back(ReflectionProbeCandidate{anchorSlot, 1.0f, anchorImportance});
        usage = 3;
    }
    else
    {
        candidates.reserve(slots);
        for (size_t slot = 0; slot < slots; ++slot)
        {
            const float weight = ComputeProbeBoxOverlapVolume(lookupBounds, m_CubeBoxes[slot]);
            if (weight > 0.0f)
                candidates.push_back(
                    ReflectionProbeCandidate{static_cast<int32_t>(slot), weight, m_CubeRecords[slot].importance});
        }
        SortReflectionProbeCandidates(candidates.data(), candidates.size(), lookupBounds.m_Center, m_CubeBoxes.data());
    }
    if (candidates.empty())
    {
        out = m_DefaultBinding;
        return;
    }
    const ReflectionProbeCandidate& first = candidates[0];
    FillHalf(m_CubeBoxes[first.slot], m_CubeRecords[first.slot], out.probe0Box, out.probe0Cubemap, out.probe0HDRDecode,
             out.probe0Position);
    const bool hasSecond = candidates.size() > 1;
    if (hasSecond)
    {
        const ReflectionProbeCandidate& second = candidates[1];
        FillHalf(m_CubeBoxes[second.slot], m_CubeRecords[second.slot], out.probe1Box, out.probe1Cubemap,
                 out.probe1HDRDecode, out.probe1Position);
    }
    else
    {
        out.probe1Box = m_DefaultBinding.probe1Box;
        out.probe1Cubemap = m_DefaultBinding.probe1Cubemap;
        out.probe1HDRDecode = m_DefaultBinding.probe1HDRDecode;
        out.probe1Position = m_DefaultBinding.probe1Position;
    }
    if (usage == 3)
        out.probe0Weight = 1.0f;
    else
    {
        const AABB zeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        const ReflectionProbeCandidate none = {-1, 0.0f, -1};
        const ReflectionProbeCandidate& second = hasSecond ? candidates[1] : none;
        out.probe0Weight = ComputeReflectionProbeBlendWeight(first.importance, m_CubeBoxes[first.slot], second.importance,
                                                             first.weight, second.weight,
                                                             hasSecond ? m_CubeBoxes[second.slot] : zeroBox,
                                                             lookupBounds, usage);
    }
    GrowForBoxProjection(out.probe0Box, out.probe0Position.w, lookupBounds);
    GrowForBoxProjection(out.probe1Box, out.probe1Position.w, lookupBounds);
}

// ---- Registry ----

ReflectionProbeRegistry::ReflectionProbeRegistry()
    : m_DefaultTexture(0), m_DefaultIntensity(1.0f), m_Camera(0), m_RealtimeProbesAllowed(-1),
      m_Probes(kMemDynamicArray), m_RenderJobs(kMemDynamicArray), m_ImmediateSteps(kMemDynamicArray)
{
}

ReflectionProbeRegistry::~ReflectionProbeRegistry()
{
    // Free jobs keep their textures: the objects are gone by the time the registry goes.
    for (ReflectionProbeRenderJob* job : m_RenderJobs)
        ZANTH_DELETE(job, kMemRenderer);
}

void ReflectionProbeRegistry::AddProbe(int32_t probeInstanceID)
{
    if (ReflectionProbe* probe = ResolveProbe(probeInstanceID))
        m_Probes.push_back(probe);
}

void ReflectionProbeRegistry::RemoveProbe(int32_t probeInstanceID)
{
    ReflectionProbe* probe = ResolveProbe(probeInstanceID);
    if (probe == nullptr)
        return;
    probe->m_SlotIndex = -1;
    auto found = std::find(m_Probes.begin(), m_Probes.end(), probe);
    if (found != m_Probes.end())
    {
        *found = m_Probes.back();
        m_Probes.pop_back();
    }
    if (m_WalkingImmediateSteps)
    {
        // The walk in progress drops blanked steps when it ends.
        for (ReflectionProbeStep& step : m_ImmediateSteps)
            if (step.probe == probe)
                step.probe = nullptr;
    }
    else
        m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(),
                                              [probe](const ReflectionProbeStep& step) { return step.probe == probe; }),
                               m_ImmediateSteps.end());
    m_SlicedSteps.erase(std::remove_if(m_SlicedSteps.begin(), m_SlicedSteps.end(),
                                       [probe](const ReflectionProbeStep& step) { return step.probe == probe; }),
                        m_SlicedSteps.end());
    if (probe->m_RenderJob != nullptr)
    {
        probe->m_RenderJob->free = true;
        probe->m_RenderJob = nullptr;
    }
}

bool ReflectionProbeRegistry::IsRegistered(const ReflectionProbe* probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), probe) != m_Probes.end();
}

void ReflectionProbeRegistry::SetDefaultReflection(int32_t texture, float intensity)
{
    m_DefaultTexture = texture;
    m_DefaultIntensity = intensity;
    ++setDefaultReflectionCalls;
    RebuildSlots();
}

Vector4f ReflectionProbeRegistry::GetDefaultHDRDecodeValues(Texture* texture) const
{
    return GetReflectionProbeHDRDecodeValues(texture, m_DefaultIntensity);
}

Texture* GetTextureOrBlackCube(int32_t textureID, bool& usedBlack)
{
    if (Texture* texture = ResolveRegistryTexture(textureID))
    {
        usedBlack = false;
        return texture;
    }
    usedBlack = true;
    return GetBlackCubeTexture();
}

void ReflectionProbeRegistry::RebuildSlots()
{
    m_Context.m_CubeBoxes.clear();
    m_Context.m_CubeRecords.clear();
    m_Context.m_FlatFrames.clear();
    m_Context.m_FlatRecords.clear();
    m_Context.m_CubeBoxes.reserve(m_Probes.size());
    m_Context.m_CubeRecords.reserve(m_Probes.size());
    m_Context.m_FlatFrames.reserve(m_Probes.size());
    m_Context.m_FlatRecords.reserve(m_Probes.size());

    ReflectionProbeBinding& binding = m_Context.m_DefaultBinding;
    binding.Clear();
    Texture* texture = ResolveRegistryTexture(m_DefaultTexture);
    const AABB infinite(Vector3f(0.0f, 0.0f, 0.0f), Vector3f::kInfinity);
    const uint32_t textureID = DeviceTextureOr(texture, GetBlackCubeTextureId());
    const Vector4f decode = GetDefaultHDRDecodeValues(texture);
    binding.probe0Box = infinite;
    binding.probe0Cubemap = textureID;
    binding.probe0HDRDecode = decode;
    binding.probe1Box = infinite;
    binding.probe1Cubemap = textureID;
    binding.probe1HDRDecode = decode;

    int cubeSlots = 0;
    int flatSlots = 0;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->m_Type == kReflectionProbeTypeCube)
        {
            m_Context.m_CubeBoxes.push_back(AABB());
            m_Context.m_CubeRecords.push_back(ReflectionProbeCubeRecord());
            WriteSlot(*probe, cubeSlots++);
        }
        else if (probe->m_Type == kReflectionProbeTypeFlat)
        {
            m_Context.m_FlatFrames.push_back(ReflectionProbeFlatFrame());
            m_Context.m_FlatRecords.push_back(ReflectionProbeFlatRecord());
            WriteSlot(*probe, flatSlots++);
        }
    }
}

void ReflectionProbeRegistry::WriteSlot(ReflectionProbe& probe, int slot)
{
    probe.m_SlotIndex = slot;
    if (probe.m_Type == kReflectionProbeTypeCube && static_cast<size_t>(slot) < m_Context.m_CubeBoxes.size())
    {
        m_Context.m_CubeBoxes[slot] = probe.GetBounds();
        ReflectionProbeCubeRecord& record = m_Context.m_CubeRecords[slot];
        record.position = probe.GetPosition();
        record.boxProjection = probe.m_BoxProjection ? 1.0f : 0.0f;
        record.importance = probe.m_Importance;
        SetSlotTexture(probe, probe.GetTexture());
    }
    else if (probe.m_Type == kReflectionProbeTypeFlat && static_cast<size_t>(slot) < m_Context.m_FlatFrames.size())
    {
        const Transform* transform = probe.FindTransform();
        const Matrix4x4f frame = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::kIdentity;
        const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float width = std::max(scale.x, kMinimumFlatProbeSize);
        const float height = std::max(scale.y, kMinimumFlatProbeSize);
        m_Context.m_FlatFrames[slot] = ReflectionProbeFlatFrame{Column(frame, 3), Column(frame, 2)};
        ReflectionProbeFlatRecord& record = m_Context.m_FlatRecords[slot];
        record.rightOverWidth = Column(frame, 0) / width;
        record.upOverHeight = Column(frame, 1) / height;
        SetSlotTexture(probe, probe.GetTexture());
    }
}

void ReflectionProbeRegistry::SetSlotTexture(ReflectionProbe& probe, Texture* texture)
{
    const int slot = probe.m_SlotIndex;
    if (slot < 0)
        return;
    const Vector4f decode = GetReflectionProbeHDRDecodeValues(texture, probe.m_IntensityMultiplier);
    if (probe.m_Type == kReflectionProbeTypeCube && static_cast<size_t>(slot) < m_Context.m_CubeRecords.size())
    {
        m_Context.m_CubeRecords[slot].texture = DeviceTextureOr(texture, GetBlackCubeTextureId());
        m_Context.m_CubeRecords[slot].hdrDecode = decode;
    }
    else if (probe.m_Type == kReflectionProbeTypeFlat && static_cast<size_t>(slot) < m_Context.m_FlatRecords.size())
    {
        m_Context.m_FlatRecords[slot].texture = DeviceTextureOr(texture, GetBlackTextureId());
        m_Context.m_FlatRecords[slot].hdrDecode = decode;
    }
}

void ReflectionProbeRegistry::Update()
{
    // By index: a render request may register nothing, but the list is walked as it stands.
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        ReflectionProbe* probe = m_Probes[i];
        if (probe->m_RefreshMode == kReflectionProbeRefreshEveryFrame && probe->m_Mode == kReflectionProbeModeRealtime)
            probe->RenderProbe(probe->m_TimeSlicingMode, 0);
    }
    RebuildSlots();
    ProcessQueues();
}

void ReflectionProbeRegistry::GetClosestProbes(const AABB& bounds, const Transform* anchor, int usage,
                                               dynamic_array<ReflectionProbeBlendEntry>& out) const
{
    if (usage == 0)
        return;
    out.free_memory();
    AABB lookupBounds;
    int16_t anchorSlot = -1;
    int16_t anchorImportance = -1;
    if (const ReflectionProbe* probe = ComputeReflectionProbeLookup(anchor, bounds, lookupBounds, anchorSlot, anchorImportance))
    {
        out.push_back(ReflectionProbeBlendEntry{probe, 1.0f});
        return;
    }
    dynamic_array<AABB> boxes(kMemTempAlloc);
    dynamic_array<ReflectionProbeCandidate> candidates(kMemTempAlloc);
    boxes.reserve(m_Probes.size());
    candidates.reserve(m_Probes.size());
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        boxes.push_back(m_Probes[i]->GetBounds());
        const float weight = ComputeProbeBoxOverlapVolume(lookupBounds, boxes.back());
        if (weight > 0.0f)
            candidates.push_back(ReflectionProbeCandidate{static_cast<int32_t>(i), weight, m_Probes[i]->m_Importance});
    }
    SortReflectionProbeCandidates(candidates.data(), candidates.size(), lookupBounds.m_Center, boxes.data());
    for (const ReflectionProbeCandidate& candidate : candidates)
        out.push_back(ReflectionProbeBlendEntry{m_Probes[candidate.slot], 0.0f});
    if (out.empty())
        return;
    if (usage == 3)
    {
        out[0].weight = 1.0f;
        return;
    }
    const AABB zeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const ReflectionProbeCandidate& first = candidates[0];
    const bool hasSecond = candidates.size() > 1;
    const float weight = ComputeReflectionProbeBlendWeight(
        first.importance, boxes[first.slot], hasSecond ? candidates[1].importance : -1, first.weight,
        hasSecond ? candidates[1].weight : 0.0f, hasSecond ? boxes[candidates[1].slot] : zeroBox, lookupBounds, usage);
    out[0].weight = weight;
    if (hasSecond)
        out[1].weight = 1.0f - weight;
}

// ---- Realtime rendering ----

void ReflectionProbeRegistry::SetFaceRenderer(ReflectionProbeFaceRenderer* renderer)
{
    m_FaceRenderer = renderer;
}

ReflectionProbeFaceRenderer& ReflectionProbeRegistry::GetFaceRenderer() const
{
    return m_FaceRenderer != nullptr ? *m_FaceRenderer : GetDrawingReflectionProbeFaceRenderer();
}

void ReflectionProbeRegistry::QueueImmediateRender(ReflectionProbe& probe)
{
    if (!IsRegistered(&probe))
        return;
    for (const ReflectionProbeStep& step : m_ImmediateSteps)
        if (step.probe == &probe)
            return;
    probe.m_RenderPending = true;
    m_ImmediateSteps.push_back(ReflectionProbeStep{&probe, static_cast<int32_t>(kAllFaces), kProbeStepImmediate});
}

void ReflectionProbeRegistry::QueueStep(int kind, ReflectionProbe& probe, int argument)
{
    if (IsRegistered(&probe))
        m_SlicedSteps.push_back(ReflectionProbeStep{&probe, argument, kind});
}

void ReflectionProbeRegistry::ProcessQueues()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    m_RealtimeProbesAllowed = quality != nullptr && quality->GetLevelCount() > 0 && quality->GetCurrent().realtimeReflectionProbes;
    if (m_RealtimeProbesAllowed == 0)
        return;

    // By index over the steps queued before the walk; requests made by the renders append behind
    // them and wait for the next frame. Run steps are blanked and dropped at the end.
    const size_t queued = m_ImmediateSteps.size();
    const bool giReady = IsGIReady();
    m_WalkingImmediateSteps = true;
    for (size_t i = 0; i < queued; ++i)
    {
        const ReflectionProbeStep step = m_ImmediateSteps[i];
        if (step.probe == nullptr)
            continue;
        if (step.probe->m_RefreshMode == kReflectionProbeRefreshOnce && !giReady)
            continue;
        m_ImmediateSteps[i].probe = nullptr;
        ExecuteStep(step);
    }
    m_WalkingImmediateSteps = false;
    m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(),
                                          [](const ReflectionProbeStep& step) { return step.probe == nullptr; }),
                           m_ImmediateSteps.end());

    if (!m_SlicedSteps.empty())
    {
        const ReflectionProbeStep step = m_SlicedSteps.front();
        m_SlicedSteps.pop_front();
        ExecuteStep(step);
    }
}

void ReflectionProbeRegistry::ExecuteStep(const ReflectionProbeStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
        case kProbeStepRenderFaces: RenderFaces(probe, step.argument); break;
        case kProbeStepFirstConvolution: RunConvolution(probe, false); break;
        case kProbeStepLastConvolution:
            RunConvolution(probe, true);
            FinishRender(probe);
            break;
        case kProbeStepImmediate:
        {
            const int bounces = ReflectionBounces();
            for (int bounce = 0; bounce < bounces; ++bounce)
            {
                RenderFaces(probe, kAllFaces);
                RunConvolution(probe, false);
                RunConvolution(probe, true);
                FinishRender(probe);
            }
            break;
        }
        default: break;
    }
}

void ReflectionProbeRegistry::RunConvolution(ReflectionProbe& probe, bool last)
{
    ReflectionProbeRenderJob& job = probe.m_RenderJob != nullptr ? *probe.m_RenderJob : AcquireRenderJob(probe);
    probe.m_RenderJob = &job;
    // A cube of one level has nothing to blur.
    if (job.textureA == nullptr || job.textureA->GetMipmapCount() <= 1)
        return;
    if (last)
        GetFaceRenderer().Convolve(job.textureA, job.textureB, 2, kToTheLastLevel, true);
    else
        GetFaceRenderer().Convolve(job.textureA, job.textureB, 1, 1, false);
}

void ReflectionProbeRegistry::RenderFaces(ReflectionProbe& probe, int faceMask)
{
    const bool singleBounce = ReflectionBounces() == 1;
    // With one bounce no probe's reflection may show in what this probe sees.
    if (singleBounce)
        for (ReflectionProbe* registered : m_Probes)
            SetSlotTexture(*registered, nullptr);
    ReflectionProbeRenderJob& job = probe.m_RenderJob != nullptr ? *probe.m_RenderJob : AcquireRenderJob(probe);
    probe.m_RenderJob = &job;
    if (probe.m_Type == kReflectionProbeTypeCube)
        GetFaceRenderer().RenderCubeFaces(probe, job.textureA, faceMask, probe.m_UseOcclusionCulling);
    else if (probe.m_Type == kReflectionProbeTypeFlat)
        GetFaceRenderer().RenderFlat(probe, job.textureA, probe.m_UseOcclusionCulling);
    if (singleBounce)
        RebuildSlots();
}

void ReflectionProbeRegistry::FinishRender(ReflectionProbe& probe)
{
    ReflectionProbeRenderJob& job = probe.m_RenderJob != nullptr ? *probe.m_RenderJob : AcquireRenderJob(probe);
    probe.PublishRender(job);
    if (probe.m_SlotIndex != -1)
        WriteSlot(probe, probe.m_SlotIndex);
    job.free = true;
    probe.m_RenderJob = nullptr;
}

bool UseReflectionProbeMipMaps()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->shaderCaps > 20;
}

ReflectionProbeRenderJob& ReflectionProbeRegistry::AcquireRenderJob(ReflectionProbe& probe)
{
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t hdr = probe.m_HDR ? 1 : 0;
    const uint8_t sRGB = colorSpace == 1 && !probe.m_HDR ? 1 : 0;
    const int32_t resolution = probe.GetRenderResolution();
    SpookyHash hash;
    hash.Init(0, 0);
    HashField(hash, kOpenGLDeviceKeyValue);
    HashField(hash, probe.m_Type);
    HashField(hash, resolution);
    HashField(hash, hdr);
    HashField(hash, colorSpace);
    HashField(hash, sRGB);
    uint64_t key[2];
    hash.Final(key[0], key[1]);

    for (ReflectionProbeRenderJob* job : m_RenderJobs)
        if (job->free && job->key[0] == key[0] && job->key[1] == key[1])
        {
            job->free = false;
            return *job;
        }
    ReflectionProbeRenderJob* job = ZANTH_NEW(ReflectionProbeRenderJob, kMemRenderer)();
    job->key[0] = key[0];
    job->key[1] = key[1];
    job->free = false;
    const bool mipMaps = UseReflectionProbeMipMaps();
    job->textureA = probe.CreateRealtimeTexture(mipMaps);
    job->textureB = probe.CreateRealtimeTexture(mipMaps);
    job->ownsTextures = true;
    m_RenderJobs.push_back(job);
    return *job;
}

void ReflectionProbeRegistry::DestroyJob(ReflectionProbeRenderJob* job)
{
    if (job->ownsTextures)
    {
        DestroyObjectNow(job->textureA);
        DestroyObjectNow(job->textureB);
    }
    ZANTH_DELETE(job, kMemRenderer);
}

void ReflectionProbeRegistry::OnActiveSceneChanged()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_RenderJobs.size(); ++i)
    {
        if (m_RenderJobs[i]->free)
            DestroyJob(m_RenderJobs[i]);
        else
            m_RenderJobs[kept++] = m_RenderJobs[i];
    }
    m_RenderJobs.resize_uninitialized(kept);
}

// ---- The one registry ----

namespace
{
void TrimProbeRenderJobsOnSceneChange(RuntimeScene*, RuntimeScene*)
{
    if (g_ReflectionProbeRegistry != nullptr)
        g_ReflectionProbeRegistry->OnActiveSceneChanged();
}
} // namespace

ReflectionProbeRegistry* GetReflectionProbeRegistry()
{
    return g_ReflectionProbeRegistry;
}

void CreateReflectionProbeRegistry()
{
    if (g_ReflectionProbeRegistry != nullptr)
        return;
    g_ReflectionProbeRegistry = ZANTH_NEW(ReflectionProbeRegistry, kMemRenderer)();
    if (!GetEngineCallbackLists().activeSceneChanged.IsRegistered(&TrimProbeRenderJobsOnSceneChange))
        GetEngineCallbackLists().activeSceneChanged.Register(&TrimProbeRenderJobsOnSceneChange);
}

void DestroyReflectionProbeRegistry()
{
    GetEngineCallbackLists().activeSceneChanged.Unregister(&TrimProbeRenderJobsOnSceneChange);
    ZANTH_DELETE(g_ReflectionProbeRegistry, kMemRenderer);
    g_ReflectionProbeRegistry = nullptr;
}

void SetReflectionProbeGIReadyQuery(ReflectionProbeGIReadyQuery query)
{
    g_GIReadyQuery = query;
}
