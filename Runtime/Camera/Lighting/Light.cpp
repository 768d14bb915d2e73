#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightAnimationBinding.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/StoredEnumerations.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>

namespace
{
const int32_t kLightClassVersion = 7;
const float kMaximumSetIntensity = 8.0f;

// A stored reference of the named type, held as an instance id; 0 = none.
template<const char* const* TypeName>
struct LightObjectReference
{
    int32_t instanceID;
};

const char* const kCookieReferenceTypeName = "PPtr<Texture>";
const char* const kFlareReferenceTypeName = "PPtr<Flare>";
typedef LightObjectReference<&kCookieReferenceTypeName> CookieReference;
typedef LightObjectReference<&kFlareReferenceTypeName> FlareReference;

void HandleLightTransformChanged(Object* receiver, int, MessageData*)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

bool ResolvesToLiveObject(int32_t instanceID)
{
    return ResolveObject(instanceID) != nullptr;
}

// Lens flares seen through layers 1 and 2 are not drawn.
const uint32_t kFlareIgnoredLayers = 6;

// One channel of a halo colour as a byte. A NaN (a loaded NaN intensity) counts as 0, since its
// conversion to an integer would be undefined.
uint32_t HaloChannelByte(float value)
{
    if (!(value > 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

uint32_t PackHaloColor(const ColorRGBA& color, float scale)
{
    return HaloChannelByte(color.r * scale) | HaloChannelByte(color.g * scale) << 8 |
           HaloChannelByte(color.b * scale) << 16 | HaloChannelByte(color.a * scale) << 24;
}

uint32_t LayerMaskOf(const GameObject& gameObject)
{
    return 1u << (gameObject.GetLayer() & 31u);
}
} // namespace

template<const char* const* TypeName>
struct SerializeTraits<LightObjectReference<TypeName>>
{
    static const char* GetTypeName() { return *TypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(LightObjectReference<TypeName>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<ShadowSettings>
{
    static const char* GetTypeName() { return "ShadowSettings"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = 28;

    template<class TransferFunction>
    static void Transfer(ShadowSettings& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Type, "m_Type");
        transfer.Transfer(data.m_Resolution, "m_Resolution");
        transfer.Transfer(data.m_CustomResolution, "m_CustomResolution");
        transfer.Transfer(data.m_Strength, "m_Strength");
        transfer.Transfer(data.m_Bias, "m_Bias");
        transfer.Transfer(data.m_NormalBias, "m_NormalBias");
        transfer.Transfer(data.m_NearPlane, "m_NearPlane");
    }
};

Light::Light(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_LightData(SharedLightData::Create(label)), m_Flare(0), m_BounceIntensity(1.0f),
      m_HaloHandle(0), m_FlareHandle(-1)
{
}

Light::~Light()
{
    // Normally released by PrepareForDestruction; a light destroyed without it still frees its data.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

const ClassRecord* Light::GetClassRecord() const
{
    return &g_LightClassRecord;
}

void Light::InstallClassHooks()
{
    InstallCoreClassHooks(g_LightClassRecord,
                          CoreClassHooks{&ObjectFactory<Light>, &Light::InitializeClass, nullptr, &Light::CleanupClass});
}

void Light::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_LightClassRecord, kOnTransformChanged, &HandleLightTransformChanged, nullptr);
    RegisterRenamedField("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterLightAnimationBinding();
}

void Light::CleanupClass()
{
    UnregisterLightAnimationBinding();
}

namespace
{
// The stored settings with an enumeration and no rule of their own for other values (the type and
// the bake mode have theirs in the consistency pass).
const int32_t kLightRenderModes[] = {kLightRenderModeAuto, kLightRenderModeImportant, kLightRenderModeNotImportant};
const int32_t kLightShadowKinds[] = {kLightShadowsNone, kLightShadowsHard, kLightShadowsSoft};
// -1 takes the quality level's; 0 to 3 are the levels themselves.
const int32_t kLightShadowResolutions[] = {-1, 0, 1, 2, 3};
} // namespace

// ---- Object life ----

void Light::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    MakeLightDataUnique();
    ShadowSettings shadowsAtReset;
    shadowsAtReset.Reset();
    SharedLightData& data = *m_LightData;
    KeepStoredValueInEnumeration(*this, "m_RenderMode", data.m_RenderMode, kLightRenderModes, kLightRenderModeAuto);
    KeepStoredValueInEnumeration(*this, "m_Shadows.m_Type", data.m_Shadows.m_Type, kLightShadowKinds, shadowsAtReset.m_Type);
    KeepStoredValueInEnumeration(*this, "m_Shadows.m_Resolution", data.m_Shadows.m_Resolution, kLightShadowResolutions,
                                 shadowsAtReset.m_Resolution);
    m_LightData->m_LightInstanceID = GetInstanceID();
    if ((mode & 1) == 0 && IsEffectivelyEnabled())
        if (const Transform* transform = FindTransform())
            SetMatricesFromTransform(*transform);
    RefreshAfterChange();
}

void Light::CheckConsistency()
{
    MakeLightDataUnique();
    m_LightData->Validate();
}

void Light::ResetToDefaults()
{
    MakeLightDataUnique();
    m_LightData->Reset();
    m_BounceIntensity = 1.0f;
}

void Light::PrepareForDestruction()
{
    if (m_LightData == nullptr)
        return;
    m_LightData->ClearCommandBuffers();
    m_LightData->Release();
    m_LightData = nullptr;
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLightClassVersion);
    if constexpr (TransferFunction::kIsReading)
        MakeLightDataUnique();
    SharedLightData& d = *m_LightData;
    transfer.Transfer(d.m_Type, "m_Type");
    transfer.Transfer(d.m_Color, "m_Color");
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range");
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
    if constexpr (TransferFunction::kIsReading)
    {
        // Old lights sized their cookie by the cone.
        if (transfer.IsStoredVersionAtMost(2))
            d.m_CookieSize = 2.0f * d.m_SpotAngle;
        else
            transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    }
    else
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    CookieReference cookie{d.m_Cookie};
    transfer.Transfer(cookie, "m_Cookie");
    d.m_Cookie = cookie.instanceID;
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
    transfer.Align();
    bool convertedBakedIndex = false;
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsStoredVersionAtMost(6))
        {
            bool actuallyLightmapped = d.m_BakedIndex >= 0;
            transfer.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
            d.m_BakedIndex = actuallyLightmapped ? -1 : -2;
            convertedBakedIndex = true;
        }
    }
    if (!convertedBakedIndex)
        transfer.Transfer(d.m_BakedIndex, "m_BakedIndex", kMetaFlagLightmapField | kMetaFlagHidden);
    transfer.Align();
    FlareReference flare{m_Flare};
    transfer.Transfer(flare, "m_Flare");
    m_Flare = flare.instanceID;
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    BitField cullingMask(d.m_CullingMask);
    transfer.Transfer(cullingMask, "m_CullingMask");
    d.m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(d.m_AreaSize, "m_AreaSize");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if constexpr (TransferFunction::kIsReading)
    {
        // Old intensities were half as bright.
        if (transfer.IsStoredVersionAtMost(5))
            d.m_Intensity = GetActiveColorSpace() == 1 ? LinearToGammaSpace(2.0f * d.m_Intensity) : 2.0f * d.m_Intensity;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Light);

void Light::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    int32_t cookie = m_LightData->m_Cookie;
    int32_t flare = m_Flare;
    transfer.TransferReference(cookie);
    transfer.TransferReference(flare);
    if (transfer.IsWritingBack())
    {
        if (cookie != m_LightData->m_Cookie)
            GetWritableLightData().m_Cookie = cookie;
        m_Flare = flare;
    }
}

void Light::UpdateDerivedData(SharedLightData& data)
{
    data.m_HasCookie = ResolvesToLiveObject(data.m_Cookie);
    const float intensity = data.m_Intensity;
    const ColorRGBA& c = data.m_Color;
    data.m_LinearColor = ColorRGBA(GammaToLinearSpace(c.r * intensity), GammaToLinearSpace(c.g * intensity),
                                   GammaToLinearSpace(c.b * intensity), c.a * intensity);
    data.UpdateSpotValues();
    data.m_AreaLightRange = data.GetAreaLightRange();
    data.UpdateGpuLight();
}

// ---- The record ----

void Light::MakeLightDataUnique()
{
    if (m_LightData == nullptr || m_LightData->GetRefCount() == 1)
        return;
    SharedLightData* copy = SharedLightData::Clone(*m_LightData, GetMemoryLabel());
    m_LightData->Release();
    m_LightData = copy;
}

void Light::RefreshAfterChange()
{
    MakeLightDataUnique();
    UpdateDerivedData(*m_LightData);
    SetupHalo();
    SetupFlare();
}

// ---- Settings ----

void Light::SetType(int32_t type)
{
    MakeLightDataUnique();
    m_LightData->m_Type = type;
    RefreshAfterChange();
}

void Light::SetColor(const ColorRGBA& color)
{
    MakeLightDataUnique();
    m_LightData->m_Color = color;
    RefreshAfterChange();
}

void Light::SetIntensity(float intensity)
{
    MakeLightDataUnique();
    m_LightData->m_Intensity = intensity < 0.0f ? 0.0f : (intensity > kMaximumSetIntensity ? kMaximumSetIntensity : intensity);
    RefreshAfterChange();
}

void Light::SetShadowType(int32_t type)
{
    MakeLightDataUnique();
    m_LightData->m_Shadows.m_Type = type;
}

void Light::SetCookie(int32_t cookie)
{
    MakeLightDataUnique();
    m_LightData->m_Cookie = cookie;
    RefreshAfterChange();
}

void Light::SetBakedIndex(int32_t index)
{
    if (index == m_LightData->m_BakedIndex)
        return;
    MakeLightDataUnique();
    m_LightData->m_BakedIndex = index;
}

void Light::SetFlare(int32_t instanceID)
{
    if (instanceID == m_Flare)
        return;
    m_Flare = instanceID;
    if (IsEffectivelyEnabled())
        SetupFlare();
}

void Light::SetupHalo()
{
    HaloManager* halos = GetHaloManager();
    if (!m_LightData->m_DrawHalo || !IsEffectivelyEnabled())
    {
        if (m_HaloHandle != 0 && halos != nullptr)
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    // Halos take their strength from the active scene's settings; without them nothing registers.
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr || halos == nullptr)
        return;
    const float strength = settings->GetHaloStrength();
    if (m_HaloHandle == 0)
    {
        m_HaloHandle = halos->AddHalo();
        if (m_HaloHandle == 0)
            return;
    }
    const SharedLightData& d = *m_LightData;
    const uint32_t color = PackHaloColor(d.m_Color, d.m_Intensity * LinearToGammaSpace(strength));
    const float reach = d.m_Type == kLightArea ? std::max(d.m_AreaSize.x, d.m_AreaSize.y) : d.m_Range;
    halos->UpdateHalo(m_HaloHandle, d.GetPosition(), color, strength * reach, LayerMaskOf(*GetGameObject()));
}

void Light::SetupFlare()
{
    Object* flare = m_Flare != 0 ? ResolveObject(m_Flare) : nullptr;
    if (flare != nullptr && !flare->IsDerivedFrom(g_FlareClassRecord))
        flare = nullptr;
    if (flare == nullptr || !IsEffectivelyEnabled())
    {
        if (m_FlareHandle != -1)
            GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    // Flares take their brightness and fade speed from the active scene's settings.
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return;
    const SharedLightData& d = *m_LightData;
    const bool directional = d.m_Type == kLightDirectional;
    const Vector3f vector = directional ? d.m_LightToWorld.GetAxisZ() : d.GetPosition();
    // Made on first use: lights without flares never make the manager.
    FlareManager& flares = GetFlareManager();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares.AddFlare();
    const ColorRGBA color(d.m_Color.r * d.m_Intensity, d.m_Color.g * d.m_Intensity, d.m_Color.b * d.m_Intensity,
                          d.m_Color.a * d.m_Intensity);
    flares.UpdateFlare(m_FlareHandle, m_Flare, vector, directional, settings->GetFlareStrength(), color,
                       settings->GetFlareFadeSpeed(), LayerMaskOf(*GetGameObject()), kFlareIgnoredLayers);
}

void Light::OnTransformChanged()
{
    if (!IsAddedToManager())
        return;
    const Transform* transform = FindTransform();
    if (transform == nullptr)
        return;
    MakeLightDataUnique();
    SetMatricesFromTransform(*transform);
    RefreshAfterChange();
}

// ---- Manager ----

void Light::AddToManager()
{
    MakeLightDataUnique();
    if (const Transform* transform = FindTransform())
        SetMatricesFromTransform(*transform);
    GetLightList().Add(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (IsInLightList())
        GetLightList().Remove(*this);
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

Transform* Light::FindTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}

bool Light::IsEffectivelyEnabled() const
{
    const GameObject* gameObject = GetGameObject();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActive();
}

void Light::SetMatricesFromTransform(const Transform& transform)
{
    m_LightData->SetTransformMatrices(transform.GetLocalToWorldMatrixNoScale(), transform.GetWorldToLocalMatrixNoScale());
}
