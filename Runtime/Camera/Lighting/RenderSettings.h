#pragma once
// RenderSettings (class 104): a scene's environment: fog, ambient light (three colours, an
// intensity, a mode and a probe), halo and flare strengths, the halo texture and default spot
// cookie, the skybox material, the default reflection, the sun and the indirect specular colour.
// Every scene file holds one; the active scene's sits in slot 25 of the global managers and is the
// one applied to the device, the global shader state, the lights' halos and flares and the
// reflection-probe registry, when the active scene changes and on a reset-and-load.
//
// References are instance ids resolved on every use. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonics.h"

#include <cstdint>

class Cubemap;
class GfxDevice;
class Light;
class RuntimeScene;
class Material;
class Texture2D;

enum AmbientMode : int32_t
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4,
};

enum FogMode : int32_t
{
    kFogModeLinear = 1,
    kFogModeExponential = 2,
    kFogModeExponentialSquared = 3,
};

// The ambient built-in slots SetupAmbient and ApplyFog write, by the names the shaders see.
enum RenderSettingsBuiltinSlot : int32_t
{
    kBuiltinVectorFogStart = 79,          // "zanth_FogStart"
    kBuiltinVectorFogEnd = 80,            // "zanth_FogEnd"
    kBuiltinVectorFogDensity = 81,        // "zanth_FogDensity"
    kBuiltinVectorFogColor = 82,          // "zanth_FogColor"
    kBuiltinVectorFogParams = 83,         // "zanth_FogParams"
    kBuiltinVectorAmbientSky = 91,        // "zanth_AmbientSky"
    kBuiltinVectorAmbientEquator = 92,    // "zanth_AmbientEquator"
    kBuiltinVectorAmbientGround = 93,     // "zanth_AmbientGround"
    kBuiltinVectorIndirectSpecColor = 94, // "zanth_IndirectSpecColor"
};

// The skybox's ambient probe: zeroed, then the material's projection added; the GI runtime installs
// it. Without it (or without a material) the probe stays zero.
typedef void (*ComputeSkyboxAmbientProbeFunction)(const Material* skybox, SphericalHarmonicsL2& probe);
void SetComputeSkyboxAmbientProbeFunction(ComputeSkyboxAmbientProbeFunction function);

class RenderSettings : public LevelGameManager
{
public:
    RenderSettings(MemoryLabel label, ObjectCreationMode mode);
    ~RenderSettings() override;
    const ClassRecord* GetClassRecord() const override;

    // The factory, class initialisation (former field names, the light list, the reflection-probe
    // registry, the proxy-volume manager, the active-scene hook), the built-in textures once the
    // device exists, and clean-up.
    static void InstallClassHooks();
    static void InitializeClass();
    static void CleanupClass();

    // Every default but the skybox, the generated reflection, the sun and the stored probe.
    void ResetToDefaults() override;
    // Fog density and halo strength into [0, 1], resolution at least 2, fog end at least start +
    // 0.01, bounces into [1, 5]; nothing is applied again.
    void CheckConsistency() override;
    // Mode 0 (reset-and-load) applies the settings when this is the active scene's manager.
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // --- Applying ---
    void ApplySettings();
    void ApplyFog();
    void ApplyDefaultReflection();
    void ApplyHaloTexture();
    // 0: halos and flares, 1: halos, 2: flares of every listed light.
    void UpdateLightEffects(int kind);

    // --- Ambient ---
    void UpdateAmbientProbe();
    void UpdateAmbientFromSkybox();
    void UpdateIndirectSpecularColor();
    // The ambient built-ins of the device: colours linear only in linear colour space.
    void SetupAmbient(GfxDevice& device) const;
    const ColorRGBA& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    // The sky colour (linear in linear space) x 0.5, alpha too.
    ColorRGBA GetLightModelAmbient() const;
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetEffectiveAmbientProbe() const { return m_EffectiveAmbientProbe; }
    void SetAmbientMode(int32_t mode);
    void SetAmbientIntensity(float intensity);
    void SetAmbientSkyColor(const ColorRGBA& color);
    void SetAmbientEquatorColor(const ColorRGBA& color);
    void SetAmbientGroundColor(const ColorRGBA& color);
    void SetAmbientColors(const ColorRGBA& color);
    // Stores and derives only when a coefficient differs by more than 0.00001.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);

    // --- Fog ---
    void SetUseFog(bool fog);
    void SetFogMode(int32_t mode);
    void SetFogColor(const ColorRGBA& color);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    bool GetUseFog() const { return m_Fog; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetFogAmount(float distance) const;

    // --- Halos, flares, reflection, references ---
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetSkyboxMaterial(const Material* material);
    Material* GetSkyboxMaterial() const;
    void SetSun(const Light* light);
    // The stored sun when it resolves to a Light, else the brightest directional light.
    Light* GetSun() const;
    Texture2D* GetSpotCookie() const;
    Cubemap* GetCustomReflection() const;
    Cubemap* GetGeneratedSkyboxReflection() const;
    void ClearGeneratedSkyboxReflection();
    void SetDefaultReflectionMode(int32_t mode);
    void SetDefaultReflectionResolution(int32_t resolution);
    void SetReflectionBounces(int32_t bounces);
    void SetReflectionIntensity(float intensity);
    void SetCustomReflection(const Cubemap* cubemap);
    void SetGeneratedSkyboxReflection(const Cubemap* cubemap);

    // Stored fields, in stored order.
    bool m_Fog;
    ColorRGBA m_FogColor;
    int32_t m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBA m_AmbientSkyColor;
    ColorRGBA m_AmbientEquatorColor;
    ColorRGBA m_AmbientGroundColor;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    int32_t m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    int32_t m_HaloTexture;
    int32_t m_SpotCookie;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    float m_ReflectionIntensity;
    int32_t m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    int32_t m_GeneratedSkyboxReflection;
    int32_t m_Sun;
    ColorRGBA m_IndirectSpecularColor;

private:
    template<class TransferFunction>
    void UpgradeStoredVersion(TransferFunction& transfer);

    // Derived, never stored.
    SphericalHarmonicsL2 m_EffectiveAmbientProbe;
};

// The active scene's settings (slot 25), or null.
RenderSettings* GetRenderSettings();
// The active-scene-changed callback: applies the active scene's settings.
void ApplyActiveRenderSettings(RuntimeScene* previous, RuntimeScene* next);
// 1 - exp(-(density² x distance²)).
float ExponentialSquaredFogAmount(float density, float distance);

