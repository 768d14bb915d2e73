#include "Runtime/Camera/Lighting/RenderSettings.h"

#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/ProbeVolumeManager.h"
#include "Runtime/Camera/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const int32_t kRenderSettingsVersion = 7;
const char* const kDefaultSpotCookieName = "Soft.psd";
// A probe coefficient changes only past this.
const float kAmbientProbeTolerance = 0.00001f;

ComputeSkyboxAmbientProbeFunction g_ComputeSkyboxAmbientProbe = nullptr;

// The object of an id when it is of the class (or derives from it); null otherwise, so that a
// reference naming an object of another class is none.
Object* ResolveAs(int32_t instanceID, const ClassRecord& type)
{
    Object* object = ResolveObject(instanceID);
    return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
}

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

ColorRGBA GammaToLinear(const ColorRGBA& c)
{
    return ColorRGBA(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}

// Linear only while the project renders linear.
ColorRGBA ToActiveColorSpace(const ColorRGBA& c)
{
    return GetActiveColorSpace() == 1 ? GammaToLinear(c) : c;
}

Vector4f ToVector(const ColorRGBA& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

bool ProbesDiffer(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        if (std::fabs(a.sh[i] - b.sh[i]) > kAmbientProbeTolerance)
            return true;
    return false;
}

int32_t FindDefaultSpotCookie(bool load)
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return 0;
    if (!load)
        return resources->FindInstanceID(&g_Texture2DClassRecord, kDefaultSpotCookieName);
    return InstanceIDOf(resources->GetResource(&g_Texture2DClassRecord, kDefaultSpotCookieName));
}

void SetGlobalVector(ShaderPropertySheet& sheet, const char* name, const Vector4f& value)
{
    FastPropertyName property;
    property.Init(name);
    const float values[4] = {value.x, value.y, value.z, value.w};
    sheet.SetVector(property.index, values);
}

void SetGlobalTexture(ShaderPropertySheet& sheet, const char* name, const Texture* texture)
{
    FastPropertyName property;
    property.Init(name);
    sheet.SetTexture(property.index, texture);
}

// A stored reference of the named type, held as an instance id; 0 = none.
template<int Kind>
struct SettingsReference
{
    int32_t instanceID;
};
enum
{
    kMaterialReference,
    kTexture2DReference,
    kCubemapReference,
    kLightReference
};

} // namespace

template<int Kind>
struct SerializeTraits<SettingsReference<Kind>>
{
    static const char* GetTypeName()
    {
        switch (Kind)
        {
            case kMaterialReference: return "PPtr<Material>";
            case kTexture2DReference: return "PPtr<Texture2D>";
            case kCubemapReference: return "PPtr<Cubemap>";
            default: return "PPtr<Light>";
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SettingsReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// ---- Hooks and registries ----

void SetComputeSkyboxAmbientProbeFunction(ComputeSkyboxAmbientProbeFunction function)
{
    g_ComputeSkyboxAmbientProbe = function;
}

RenderSettings* GetRenderSettings()
{
    Object* manager = GetGlobalManagerOrNull(kRenderSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_RenderSettingsClassRecord) ? static_cast<RenderSettings*>(manager)
                                                                                      : nullptr;
}

void ApplyActiveRenderSettings(RuntimeScene*, RuntimeScene*)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->ApplySettings();
}

float ExponentialSquaredFogAmount(float density, float distance)
{
    return 1.0f - expf(-(density * density * distance * distance));
}

// ---- Class ----

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SkyboxMaterial(0), m_HaloTexture(0), m_SpotCookie(0), m_CustomReflection(0),
      m_GeneratedSkyboxReflection(0), m_Sun(0)
{
    m_AmbientProbe.SetZero();
    m_EffectiveAmbientProbe.SetZero();
}

RenderSettings::~RenderSettings() {}

const ClassRecord* RenderSettings::GetClassRecord() const
{
    return &g_RenderSettingsClassRecord;
}

void RenderSettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_RenderSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<RenderSettings>, &RenderSettings::InitializeClass,
                                         &InitializeBuiltinTextures, &RenderSettings::CleanupClass});
}

void RenderSettings::InitializeClass()
{
    RegisterRenamedField("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterRenamedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    CreateLightList();
    CreateReflectionProbeRegistry();
    if (!GetEngineCallbackLists().activeSceneChanged.IsRegistered(&ApplyActiveRenderSettings))
        GetEngineCallbackLists().activeSceneChanged.Register(&ApplyActiveRenderSettings);
}

void RenderSettings::CleanupClass()
{
    DestroyLightList();
    DestroyReflectionProbeRegistry();
}

void RenderSettings::ResetToDefaults()
{
    m_Fog = false;
    m_FogColor = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogModeExponentialSquared;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBA(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBA(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBA(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = 0;
    m_SpotCookie = FindDefaultSpotCookie(false);
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = 0;
    m_IndirectSpecularColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    m_FogDensity = std::fmin(std::fmax(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = std::fmin(std::fmax(m_HaloStrength, 0.0f), 1.0f);
    if (m_DefaultReflectionResolution < 2)
        m_DefaultReflectionResolution = 2;
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    if (m_ReflectionBounces <= 0)
        m_ReflectionBounces = 1;
    else if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

void RenderSettings::AfterLoad(int32_t mode)
{
    LevelGameManager::AfterLoad(mode);
    if (mode == 0 && GetGlobalManagerOrNull(kRenderSettingsSlot) == this)
        ApplySettings();
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(kRenderSettingsVersion);
    transfer.Transfer(m_Fog, "m_Fog");
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    auto reference = [&](auto kind, int32_t& id, const char* name) {
        SettingsReference<decltype(kind)::value> stored{id};
        transfer.Transfer(stored, name);
        id = stored.instanceID;
    };
    reference(std::integral_constant<int, kMaterialReference>(), m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    reference(std::integral_constant<int, kTexture2DReference>(), m_HaloTexture, "m_HaloTexture");
    reference(std::integral_constant<int, kTexture2DReference>(), m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    reference(std::integral_constant<int, kCubemapReference>(), m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    reference(std::integral_constant<int, kCubemapReference>(), m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    reference(std::integral_constant<int, kLightReference>(), m_Sun, "m_Sun");
    transfer.Transfer(m_IndirectSpecularColor, "m_IndirectSpecularColor");
    if constexpr (TransferFunction::kIsReading)
        UpgradeStoredVersion(transfer);
}

template<class TransferFunction>
void RenderSettings::UpgradeStoredVersion(TransferFunction& transfer)
{
    if (transfer.IsStoredVersionAtMost(1))
    {
        // One colour lit everything.
        transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientModeFlat;
    }
    if (transfer.IsStoredVersionAtMost(4) && m_AmbientMode == kAmbientModeFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsStoredVersionAtMost(5))
    {
        if (m_AmbientMode != kAmbientModeTrilight && GetActiveColorSpace() == 1)
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
    if (transfer.IsStoredVersionAtMost(6))
    {
        // The intensity used to scale the colours as they were drawn; now it is in them.
        for (ColorRGBA* color : {&m_AmbientSkyColor, &m_AmbientEquatorColor, &m_AmbientGroundColor})
            *color *= m_AmbientIntensity;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings);

void RenderSettings::SerializeRemap(PPtrRemapper& transfer)
{
    LevelGameManager::SerializeRemap(transfer);
    for (int32_t* id : {&m_SkyboxMaterial, &m_HaloTexture, &m_SpotCookie, &m_CustomReflection,
                        &m_GeneratedSkyboxReflection, &m_Sun})
    {
        int32_t mapped = *id;
        transfer.TransferReference(mapped);
        if (transfer.IsWritingBack())
            *id = mapped;
    }
}

// ---- Applying ----

void RenderSettings::ApplySettings()
{
    if (ShaderPassContext* context = GetDefaultShaderPassContext())
    {
        ShaderPropertySheet& sheet = context->globalProperties;
        SetGlobalTexture(sheet, "_LightTextureB0", GetAttenuationTexture());
        SetGlobalTexture(sheet, "_LightTexture0", GetWhiteTexture());
        SetGlobalTexture(sheet, "_ShadowMapTexture", GetWhiteTexture());
        FastPropertyName asQuad;
        asQuad.Init("_LightAsQuad");
        sheet.SetFloat(asQuad.index, 0.0f);
        SetGlobalVector(sheet, "_LightPos", Vector4f(0, 0, 0, 1));
        SetGlobalVector(sheet, "_LightDir", Vector4f(0, 0, 1, 0));
        SetGlobalVector(sheet, "_LightColor", Vector4f(0, 0, 0, 0));
        SetGlobalVector(sheet, "zanth_Lightmap_HDR", Vector4f(0, 0, 0, 0));
        SetGlobalVector(sheet, "zanth_DynamicLightmap_HDR", Vector4f(0, 0, 0, 0));
    }
    if (ResolveAs(m_SpotCookie, g_Texture2DClassRecord) == nullptr)
        m_SpotCookie = FindDefaultSpotCookie(true);
    UpdateAmbientProbe();
    ApplyFog();
    ApplyHaloTexture();
    UpdateLightEffects(0);
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::ApplyFog()
{
    const bool on = m_Fog && m_FogMode != 0;
    float start = 10000.0f;
    float end = 20000.0f;
    float density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (on)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params.x = 1.2011224f * density;
        params.y = 1.442695f * density;
        const float range = end - start;
        if (m_FogMode == kFogModeLinear && std::fabs(range) > 0.0001f)
        {
            params.z = -1.0f / range;
            params.w = end / range;
        }
    }
    if (GfxDevice* device = GetGfxDevice())
    {
        device->GetBuiltinVector(kBuiltinVectorFogStart) = Vector4f(start, start, start, start);
        device->GetBuiltinVector(kBuiltinVectorFogEnd) = Vector4f(end, end, end, end);
        device->GetBuiltinVector(kBuiltinVectorFogDensity) = Vector4f(density, density, density, density);
        device->GetBuiltinVector(kBuiltinVectorFogParams) = params;
        device->GetBuiltinVector(kBuiltinVectorFogColor) = ToVector(ToActiveColorSpace(m_FogColor));
    }
    if (ShaderPassContext* context = GetDefaultShaderPassContext())
    {
        ShaderKeywordSet& keywords = context->globalKeywords;
        keywords.Disable(kKeywordFogLinear);
        keywords.Disable(kKeywordFogExp);
        keywords.Disable(kKeywordFogExp2);
        if (on)
        {
            switch (m_FogMode)
            {
                case kFogModeLinear: keywords.Enable(kKeywordFogLinear); break;
                case kFogModeExponential: keywords.Enable(kKeywordFogExp); break;
                case kFogModeExponentialSquared: keywords.Enable(kKeywordFogExp2); break;
                default: break;
            }
        }
    }
}

void RenderSettings::ApplyDefaultReflection()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->SetDefaultReflection(m_DefaultReflectionMode != 0 ? m_CustomReflection : m_GeneratedSkyboxReflection,
                                       m_ReflectionIntensity);
}

void RenderSettings::ApplyHaloTexture()
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (context == nullptr)
        return;
    const Texture* texture = static_cast<const Texture*>(ResolveAs(m_HaloTexture, g_Texture2DClassRecord));
    SetGlobalTexture(context->globalProperties, "_HaloFalloff", texture != nullptr ? texture : GetHaloTexture());
}

void RenderSettings::UpdateLightEffects(int kind)
{
    if (kind < 0 || kind > 2)
        return;
    const LightList* list = GetLightListPointer();
    if (list == nullptr)
        return;
    list->ForEach([&](Light& light) {
        if (kind != 2)
            light.SetupHalo();
        if (kind != 1)
            light.SetupFlare();
    });
}

// ---- Ambient ----

void RenderSettings::UpdateAmbientProbe()
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientModeSkybox && hasSkybox)
    {
        m_EffectiveAmbientProbe.SetZero();
        m_EffectiveAmbientProbe.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientModeCustom)
    {
        m_EffectiveAmbientProbe = m_AmbientProbe;
        return;
    }
    const ColorRGBA sky = GammaToLinear(m_AmbientSkyColor);
    ColorRGBA equator = GammaToLinear(m_AmbientEquatorColor);
    ColorRGBA ground = GammaToLinear(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientModeSkybox || m_AmbientMode == kAmbientModeFlat)
        equator = ground = sky;
    m_EffectiveAmbientProbe.SetZero();
    m_EffectiveAmbientProbe.AddAmbient(equator);
    m_EffectiveAmbientProbe.AddDirectionalLight(Vector3f(0, 1, 0), sky - equator);
    m_EffectiveAmbientProbe.AddDirectionalLight(Vector3f(0, -1, 0), ground - equator);
}

void RenderSettings::UpdateAmbientFromSkybox()
{
    const Material* skybox = GetSkyboxMaterial();
    if (m_AmbientMode != kAmbientModeSkybox || skybox == nullptr)
    {
        UpdateAmbientProbe();
        return;
    }
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    if (g_ComputeSkyboxAmbientProbe != nullptr)
        g_ComputeSkyboxAmbientProbe(skybox, probe);
    if (!ProbesDiffer(probe, m_AmbientProbe))
        return;
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float i = m_ReflectionIntensity;
    ColorRGBA color(m_AmbientProbe.sh[0] * i, m_AmbientProbe.sh[9] * i, m_AmbientProbe.sh[18] * i, i);
    if (GetActiveColorSpace() == 0)
        color = ColorRGBA(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b), color.a);
    m_IndirectSpecularColor = color;
}

void RenderSettings::SetupAmbient(GfxDevice& device) const
{
    const ColorRGBA sky = ToActiveColorSpace(m_AmbientSkyColor);
    device.GetBuiltinVector(kBuiltinVectorLightModelAmbient) = Vector4f(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
    device.GetBuiltinVector(kBuiltinVectorAmbientSky) = ToVector(sky);
    device.GetBuiltinVector(kBuiltinVectorAmbientEquator) = ToVector(ToActiveColorSpace(m_AmbientEquatorColor));
    device.GetBuiltinVector(kBuiltinVectorAmbientGround) = ToVector(ToActiveColorSpace(m_AmbientGroundColor));
    device.GetBuiltinVector(kBuiltinVectorIndirectSpecColor) = ToVector(m_IndirectSpecularColor);
}

ColorRGBA RenderSettings::GetLightModelAmbient() const
{
    ColorRGBA sky = ToActiveColorSpace(m_AmbientSkyColor);
    sky *= 0.5f;
    return sky;
}

void RenderSettings::SetAmbientMode(int32_t mode)
{
    m_AmbientMode = mode;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientSkyColor(const ColorRGBA& color)
{
    m_AmbientSkyColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientEquatorColor(const ColorRGBA& color)
{
    m_AmbientEquatorColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientGroundColor(const ColorRGBA& color)
{
    m_AmbientGroundColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientColors(const ColorRGBA& color)
{
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = color;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    if (!ProbesDiffer(probe, m_AmbientProbe))
        return;
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// ---- Fog ----

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

void RenderSettings::SetFogMode(int32_t mode)
{
    m_FogMode = mode;
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBA& color)
{
    m_FogColor = color;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFog();
}

float RenderSettings::GetFogAmount(float distance) const
{
    return m_Fog ? ExponentialSquaredFogAmount(m_FogDensity, distance) : 0.0f;
}

// ---- Halos, flares, reflection, references ----

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    UpdateLightEffects(1);
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    UpdateLightEffects(2);
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    UpdateLightEffects(2);
}

void RenderSettings::SetSkyboxMaterial(const Material* material)
{
    m_SkyboxMaterial = InstanceIDOf(material);
    if (GetSkyboxMaterial() == nullptr && m_DefaultReflectionMode != 1)
    {
        ClearGeneratedSkyboxReflection();
        ApplyDefaultReflection();
    }
    UpdateIndirectSpecularColor();
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return static_cast<Material*>(ResolveAs(m_SkyboxMaterial, g_MaterialClassRecord));
}

void RenderSettings::SetSun(const Light* light)
{
    m_Sun = InstanceIDOf(light);
}

Light* RenderSettings::GetSun() const
{
    if (Object* sun = ResolveAs(m_Sun, g_LightClassRecord))
        return static_cast<Light*>(sun);
    return FindBrightestDirectionalLight(false);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return static_cast<Texture2D*>(ResolveAs(m_SpotCookie, g_Texture2DClassRecord));
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return static_cast<Cubemap*>(ResolveAs(m_CustomReflection, g_CubemapClassRecord));
}

Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const
{
    return static_cast<Cubemap*>(ResolveAs(m_GeneratedSkyboxReflection, g_CubemapClassRecord));
}

void RenderSettings::ClearGeneratedSkyboxReflection()
{
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection = 0;
}

void RenderSettings::SetDefaultReflectionMode(int32_t mode)
{
    m_DefaultReflectionMode = mode;
    ApplyDefaultReflection();
}

void RenderSettings::SetDefaultReflectionResolution(int32_t resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

void RenderSettings::SetReflectionBounces(int32_t bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    ApplyDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetCustomReflection(const Cubemap* cubemap)
{
    m_CustomReflection = InstanceIDOf(cubemap);
    ApplyDefaultReflection();
}

void RenderSettings::SetGeneratedSkyboxReflection(const Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = InstanceIDOf(cubemap);
    ApplyDefaultReflection();
}
