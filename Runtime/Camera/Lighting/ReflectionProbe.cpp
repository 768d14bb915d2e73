#include "Runtime/Camera/Lighting/ReflectionProbe.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbeLookup.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/Lighting/ReflectionProbeFaceRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

const char* const kNegativeProbeImportanceMessage =
    "Reflection Probe importance should be positive. The new value will be 0.";
const char* const kUnknownProbeModeMessage = "Unknown probe mode: %d";
const char* const kProbeHDRNotSupportedMessage = "HDR Render Texture not supported, disabling HDR on reflection probe.";

namespace
{
const int32_t kReflectionProbeClassVersion = 2;
const uint32_t kProbeTextureHideFlags = 61;
const int kCubeDimension = 4;
const int k2DDimension = 2;
const int kTrilinearFilter = 2;

// "PPtr<Texture>": a file id and a path id when stored, an instance id in memory.
struct ProbeTextureReference
{
    int32_t instanceID;
};

void NoReflectionProbeClassCallback() {}

// At least the bound; NaN becomes the bound too.
float ProbeBound(float value, float bound)
{
    return value >= bound ? value : bound;
}

// Negative values and NaN become the bound; a NaN stays for the fields that keep it.
float ProbeBoundKeepingNaN(float value, float bound)
{
    return value < bound ? bound : value;
}

// Linear to gamma for the intensities of the first stored version.
float LinearIntensityToGamma(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * powf(x, 1.0f / 2.4f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return powf(x, 1.0f / 2.2f);
}

void LogProbe(const char* message, uint32_t mode, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, mode, instanceID, 0, 0);
}

int CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}
} // namespace

template<>
struct SerializeTraits<ProbeTextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(ProbeTextureReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

ReflectionProbe::ReflectionProbe(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Type(0), m_Mode(0), m_RefreshMode(0), m_TimeSlicingMode(0), m_Resolution(128),
      m_UpdateFrequency(0), m_Importance(1), m_BoxSize(10.0f, 10.0f, 10.0f), m_BoxOffset(0.0f, 0.0f, 0.0f),
      m_NearClip(0.3f), m_FarClip(1000.0f), m_ShadowDistance(100.0f), m_CullingMask(0xFFFFFFFFu), m_ClearFlags(1),
      m_BackGroundColor(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f), m_BakedTexture(0),
      m_CustomBakedTexture(0), m_IntensityMultiplier(1.0f), m_BlendDistance(1.0f), m_HDR(true), m_BoxProjection(false),
      m_RenderDynamicObjects(false), m_UseOcclusionCulling(true), m_RenderPending(false), m_LastFinishedFrame(-9999),
      m_PendingRenderID(-1), m_SlotIndex(-1), m_RealtimeTexture(nullptr), m_RealtimeTextureValid(false),
      m_RenderJob(nullptr), m_TargetTexture(0)
{
}

ReflectionProbe::~ReflectionProbe() = default;

const ClassRecord* ReflectionProbe::GetClassRecord() const
{
    return &g_ReflectionProbeClassRecord;
}

void ReflectionProbe::InstallClassHooks()
{
    InstallCoreClassHooks(g_ReflectionProbeClassRecord,
                          CoreClassHooks{&ObjectFactory<ReflectionProbe>, &NoReflectionProbeClassCallback, nullptr,
                                         &NoReflectionProbeClassCallback});
}

// ---- Object life ----

void ReflectionProbe::ResetToDefaults()
{
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnce;
    m_TimeSlicingMode = kReflectionProbeAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_CullingMask = BitField(0xFFFFFFFFu);
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBA(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_PendingRenderID = -1;
}

void ReflectionProbe::CheckConsistency()
{
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    m_Importance = std::max<int16_t>(m_Importance, 0);
    m_NearClip = ProbeBound(m_NearClip, 0.01f);
    m_FarClip = ProbeBound(m_FarClip, m_NearClip + 0.00001f);
    m_ShadowDistance = ProbeBound(m_ShadowDistance, 0.0f);
    m_IntensityMultiplier = ProbeBoundKeepingNaN(m_IntensityMultiplier, 0.0f);
    m_BlendDistance = ProbeBoundKeepingNaN(m_BlendDistance, 0.0f);
}

void ReflectionProbe::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    if (m_Mode != kReflectionProbeModeRealtime)
        return;
    if (m_RefreshMode == kReflectionProbeRefreshOnce)
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->QueueImmediateRender(*this);
    if (!m_HDR)
        return;
    const GfxDevice* device = GetGfxDevice();
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int format = device != nullptr ? device->GetDefaultHDRRTFormat() : -1;
    const bool supported = caps != nullptr && format >= 0 && format < kRenderTextureFormatCount &&
                           caps->supportsRenderTextureFormat[format] != 0;
    if (!supported)
    {
        LogProbe(kProbeHDRNotSupportedMessage, kLogModeWarning, 0);
        m_HDR = false;
    }
}

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kReflectionProbeClassVersion);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (transfer.BeginField("m_CullingMask", "BitField", nullptr, true) != kSafeReadNotFound)
        {
            transfer.SetVersion(2);
            ReadBitFieldBitsChecked(m_CullingMask.m_Bits, transfer, kMetaFlagBitMask | kMetaFlagHidden);
            transfer.EndField();
        }
    }
    else
        transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    ProbeTextureReference custom = {m_CustomBakedTexture};
    transfer.Transfer(custom, "m_CustomBakedTexture");
    m_CustomBakedTexture = custom.instanceID;
    ProbeTextureReference baked = {m_BakedTexture};
    transfer.Transfer(baked, "m_BakedTexture");
    m_BakedTexture = baked.instanceID;
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        // Intensities of the first version were linear.
        if (transfer.IsStoredVersionAtMost(1))
            m_IntensityMultiplier = LinearIntensityToGamma(m_IntensityMultiplier);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe);

void ReflectionProbe::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    int32_t custom = m_CustomBakedTexture;
    int32_t baked = m_BakedTexture;
    transfer.TransferReference(custom);
    transfer.TransferReference(baked);
    if (transfer.IsWritingBack())
    {
        m_CustomBakedTexture = custom;
        m_BakedTexture = baked;
    }
}

// ---- Registration ----

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->AddProbe(GetInstanceID());
    RequestImmediateRenderWhenEveryFrame();
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->RemoveProbe(GetInstanceID());
    m_SlotIndex = -1;
    DestroyRealtimeTexture();
    m_RenderJob = nullptr;
}

bool ReflectionProbe::IsRealtimeEveryFrameAndRegistered() const
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    return m_Mode == kReflectionProbeModeRealtime && m_RefreshMode == kReflectionProbeRefreshEveryFrame &&
           registry != nullptr && registry->IsRegistered(this);
}

void ReflectionProbe::RequestImmediateRenderWhenEveryFrame()
{
    if (IsRealtimeEveryFrameAndRegistered())
        GetReflectionProbeRegistry()->QueueImmediateRender(*this);
}

// ---- What the probe shows ----

Texture* ReflectionProbe::GetTargetTexture() const
{
    if (m_TargetTexture == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_TargetTexture);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}

namespace
{
Texture* ResolveProbeTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
}
} // namespace

Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
        case kReflectionProbeModeRealtime:
            if (Texture* target = GetTargetTexture())
                return target;
            if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid)
                return m_RealtimeTexture;
            return ResolveProbeTexture(m_BakedTexture);
        case kReflectionProbeModeCustom: return ResolveProbeTexture(m_CustomBakedTexture);
        case kReflectionProbeModeBaked: return ResolveProbeTexture(m_BakedTexture);
        default:
        {
            char message[64];
            std::snprintf(message, sizeof(message), kUnknownProbeModeMessage, m_Mode);
            LogProbe(message, kLogModeError, 0);
            return nullptr;
        }
    }
}

Vector4f ReflectionProbe::GetHDRDecodeValues() const
{
    return GetReflectionProbeHDRDecodeValues(GetTexture(), m_IntensityMultiplier);
}

Transform* ReflectionProbe::FindTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}

Vector3f ReflectionProbe::GetPosition() const
{
    const Transform* transform = FindTransform();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ReflectionProbe::GetExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

AABB ReflectionProbe::GetBounds() const
{
    return AABB(GetPosition() + m_BoxOffset, GetExtents());
}

// ---- Setters ----

void ReflectionProbe::SetImportance(int16_t importance)
{
    if (importance < 0)
    {
        LogProbe(kNegativeProbeImportanceMessage, kLogModeLog, GetInstanceID());
        importance = 0;
    }
    m_Importance = importance;
}

void ReflectionProbe::SetMode(int32_t mode)
{
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    RequestImmediateRenderWhenEveryFrame();
}

void ReflectionProbe::SetRefreshMode(int32_t mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    RequestImmediateRenderWhenEveryFrame();
}

void ReflectionProbe::SetBakedTexture(int32_t textureID)
{
    if (textureID == m_BakedTexture)
        return;
    m_BakedTexture = textureID;
    RequestImmediateRenderWhenEveryFrame();
    if (m_SlotIndex != -1)
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->WriteSlot(*this, m_SlotIndex);
}

void ReflectionProbe::SetCustomBakedTexture(int32_t textureID)
{
    if (textureID == m_CustomBakedTexture)
        return;
    m_CustomBakedTexture = textureID;
    RequestImmediateRenderWhenEveryFrame();
    if (m_SlotIndex != -1)
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->WriteSlot(*this, m_SlotIndex);
}

// ---- Realtime renders ----

int32_t ReflectionProbe::RenderProbe(int32_t timeSlicing, int32_t targetTextureID)
{
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    const bool registered = registry != nullptr && registry->IsRegistered(this);
    if (!registered)
        LogProbe(kDisabledProbeRenderMessage, kLogModeWarning, GetInstanceID());
    if (m_RenderPending)
        return m_PendingRenderID;
    m_RenderPending = false;
    m_RenderJob = nullptr;
    m_TargetTexture = targetTextureID;
    // An unregistered probe queues nothing; marking it pending would leave it pending for good,
    // since pending requests queue nothing either.
    if (registered)
    {
        if (timeSlicing == kReflectionProbeNoTimeSlicing)
            registry->QueueImmediateRender(*this);
        else
        {
            if (timeSlicing == kReflectionProbeIndividualFaces)
                for (int face = 0; face < 6; ++face)
                    registry->QueueStep(kProbeStepRenderFaces, *this, 1 << face);
            else
                registry->QueueStep(kProbeStepRenderFaces, *this, 63);
            registry->QueueStep(kProbeStepFirstConvolution, *this, 63);
            registry->QueueStep(kProbeStepLastConvolution, *this, 63);
            m_RenderPending = true;
        }
    }
    m_PendingRenderID = CurrentFrame();
    return m_PendingRenderID;
}

int ReflectionProbe::GetRenderResolution() const
{
    if (const Texture* target = GetTargetTexture())
        return target->GetDataWidth();
    return m_Resolution;
}

RenderTexture* ReflectionProbe::CreateRealtimeTexture(bool useMipMaps)
{
    const GfxDevice* device = GetGfxDevice();
    const int format = device != nullptr ? (m_HDR ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat()) : 0;
    const bool sRGB = GetActiveColorSpace() == 1 && !m_HDR;
    int resolution = m_Resolution;
    if (const Texture* target = GetTargetTexture())
    {
        resolution = target->GetDataWidth();
        useMipMaps = useMipMaps && target->HasMipMap();
    }
    const char* limitMessage = nullptr;
    int limit = resolution;
    if (resolution < kMinReflectionProbeResolution)
    {
        limitMessage = kMinimumProbeResolutionMessage;
        limit = kMinReflectionProbeResolution;
    }
    else if (resolution > kMaxReflectionProbeResolution)
    {
        limitMessage = kMaximumProbeResolutionMessage;
        limit = kMaxReflectionProbeResolution;
    }
    if (limitMessage != nullptr)
    {
        char message[512];
        std::snprintf(message, sizeof(message), limitMessage, limit, GetName());
        LogProbe(message, kLogModeWarning, 0);
        resolution = limit;
    }

    void* storage = NewWithLabel(sizeof(RenderTexture), kMemBaseObject, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    RenderTexture* texture = new (storage) RenderTexture(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(texture);
    texture->ResetToDefaults();
    texture->SetHideFlags(kProbeTextureHideFlags);
    texture->SetName(GetName());
    texture->SetWidth(resolution);
    texture->SetHeight(resolution);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(0);
    texture->SetDimension(m_Type == kReflectionProbeTypeCube ? kCubeDimension : k2DDimension);
    texture->SetSRGB(sRGB);
    texture->SetMipMap(useMipMaps);
    texture->SetAutoGenerateMips(false);
    if (useMipMaps)
        texture->SetFilterMode(kTrilinearFilter);
    texture->SetAnisoLevel(0);
    if (device != nullptr)
        texture->Create();
    texture->AfterLoad(kAfterLoadCreatedByCode);
    return texture;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    if (m_RealtimeTexture != nullptr)
        DestroyObjectNow(m_RealtimeTexture);
    m_RealtimeTexture = nullptr;
    m_RealtimeTextureValid = false;
}

void ReflectionProbe::PublishRender(ReflectionProbeRenderJob& job)
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    ReflectionProbeFaceRenderer* renderer =
        registry != nullptr ? &registry->GetFaceRenderer() : &GetDrawingReflectionProbeFaceRenderer();
    if (Texture* target = GetTargetTexture())
    {
        renderer->Copy(job.textureA, target);
        if (m_RealtimeTexture != nullptr)
            DestroyObjectNow(m_RealtimeTexture);
        m_RealtimeTexture = nullptr;
    }
    else
    {
        if (m_RealtimeTexture == nullptr)
            m_RealtimeTexture = CreateRealtimeTexture(UseReflectionProbeMipMaps());
        renderer->Copy(job.textureA, m_RealtimeTexture);
    }
    m_RealtimeTextureValid = true;
    m_RenderPending = false;
    m_LastFinishedFrame = CurrentFrame();
}
