#pragma once
// GraphicsSettings: the global manager of slot 6, loaded from "globalgamemanagers" with the first
// start-up stage, so it exists before the graphics device. It tells render code which shader each
// built-in feature uses (and whether the feature is on), which shaders a build always includes,
// which variant collections start-up warms, the sprites' default material, and three tiers of
// rendering defaults. Render code keeps no pointer to it: it asks GetGraphicsSettingsPtr on each
// use and keeps its own material in step through UpdateBuiltinShaderMaterial (lighting folder).
// References are instance ids, resolved by their users.
//
// Main thread only.

#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/Utilities/dynamic_array.h"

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

// One graphics tier's rendering defaults: the path of cameras that ask the settings (-1), and
// whether shadows cascade.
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
    // Every mode back to 1 and every tier to path 0 without cascades; shaders, both lists and the
    // sprite material stay. It is the manager's second reset step.
    void Reset();
    void PostReset() override { Reset(); }

    // Stored version 9: the eight settings (mode before shader, depth-normals before motion
    // vectors), both lists, the sprite material and the three tiers of 8 bytes each.
    DECLARE_OBJECT_SERIALIZE();
    // The eight shaders in stored order, both lists, then the sprite material.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The device keeps whatever tier it is given; every reader goes through here, which clamps
    // the tier into 0..2 so that no reader indexes past the three.
    static int ClampTier(int tier) { return tier < 0 ? 0 : tier > 2 ? 2 : tier; }
    TierGraphicsSettings& GetTierSettings(int tier) { return m_TierSettings[ClampTier(tier)]; }
    const TierGraphicsSettings& GetTierSettings(int tier) const { return m_TierSettings[ClampTier(tier)]; }

    // Kind 0: the sprites' default material (instance id); any other kind: none.
    int32_t GetSpritesDefaultMaterial(int32_t kind) const { return kind == 0 ? m_SpritesDefaultMaterial : 0; }
    void SetSpritesDefaultMaterial(int32_t instanceID) { m_SpritesDefaultMaterial = instanceID; }
    // Instance ids, 0 for none; carried so that the stored layout stays whole.
    dynamic_array<int32_t>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    // Instance ids of variant collections, 0 for none.
    dynamic_array<int32_t>& GetPreloadedShaders() { return m_PreloadedShaders; }

    // Warms every preloaded collection that resolves (loading it when not in memory), through the
    // hook the shader assets install; unset, or with nothing that resolves, nothing happens and
    // nothing is logged. Start-up calls it once the device exists.
    void WarmUpPreloadedShaders();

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
    dynamic_array<int32_t> m_AlwaysIncludedShaders;
    dynamic_array<int32_t> m_PreloadedShaders;
    int32_t m_SpritesDefaultMaterial;
    TierGraphicsSettings m_TierSettings[3];
};

// Null while no GraphicsSettings is loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

// Warms the shader variant collections among the given instance ids (others are skipped), once the
// device, the error shader and the static vertex formats exist. The shader assets install it, since
// they lie above the settings; unset, WarmUpPreloadedShaders warms nothing.
using PreloadedShaderWarmupFunction = void (*)(const int32_t* instanceIDs, size_t count);
void SetPreloadedShaderWarmupFunction(PreloadedShaderWarmupFunction function);
PreloadedShaderWarmupFunction GetPreloadedShaderWarmupFunction();
