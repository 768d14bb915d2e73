#pragma once
// GraphicsSettings: the global manager of slot 6, loaded with the first start-up stage. Its stored
// settings (shaders always included, tier settings, the render pipeline) belong to the lighting and
// environment subsystem; this is the least form the start-up needs: the class exists, loads with
// the other managers and is applied once the graphics device exists. Of its data it holds the
// built-in shader settings (the shader and mode of each built-in render feature), in memory only:
// the transfer does not read them yet, so a loaded manager keeps the constructor's defaults.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstddef>
#include <cstdint>

// The shader a built-in render feature uses and whether the feature is on (mode 0: off).
struct BuiltinShaderSettings
{
    int32_t m_Shader; // instance id, 0 for none
    int32_t m_Mode;
};

// The index render code and scripts select a built-in shader setting by; it differs from the
// settings' order in memory and in files.
enum BuiltinShaderType : uint32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

// One quality tier's rendering choices; the least form, neither stored nor read from files yet.
struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    bool useCascadedShadowMaps = false;
};

class GraphicsSettings : public GlobalGameManager
{
public:
    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode);
    ~GraphicsSettings() override;
    const ClassRecord* GetClassRecord() const override;

    // The setting a BuiltinShaderType selects, writable; any value above 7 selects m_Deferred.
    BuiltinShaderSettings& GetBuiltinShaderSetting(uint32_t type);
    // Every mode back to 1; the shaders stay. It is the manager's second reset step.
    void Reset();
    void PostReset() override { Reset(); }

    // Nothing beyond the global manager's own part yet.
    DECLARE_OBJECT_SERIALIZE();

    // Tier 0 to 2 (others clamp into that range).
    TierGraphicsSettings& GetTierSettings(int tier) { return m_TierSettings[tier < 0 ? 0 : tier > 2 ? 2 : tier]; }
    const TierGraphicsSettings& GetTierSettings(int tier) const
    {
        return m_TierSettings[tier < 0 ? 0 : tier > 2 ? 2 : tier];
    }

    // The factory of class 30, installed before the core classes register.
    static void InstallClassHooks();

private:
    // In memory order, which neither the selection index nor the file follows.
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    TierGraphicsSettings m_TierSettings[3];
};

// Null while no GraphicsSettings is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

// Warms the preloaded shader variant collections, given by instance id, once the device, the error
// shader and the static vertex formats exist. The shader assets install it, since they lie above
// the settings; unset, applying the settings warms nothing.
using PreloadedShaderWarmupFunction = void (*)(const int32_t* instanceIDs, size_t count);
void SetPreloadedShaderWarmupFunction(PreloadedShaderWarmupFunction function);
PreloadedShaderWarmupFunction GetPreloadedShaderWarmupFunction();
