#pragma once
// LightmapSettings (class 157): a scene's baked and real-time lighting data: its lightmap pairs,
// the lightmaps mode, the light probe asset, the GI settings and the GI scene mapping. The active
// scene's sits in slot 26 and is the player's; additive loads merge into it, unloads cut their share
// out, an active-scene change hands the merged state on.
//
// Renderers and render loops read SharedLightmapData, a counted snapshot of texture ids that is
// never changed while another holder has it (writers copy first), so render jobs keep a snapshot
// while the main thread installs a new one. Everything else is main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

class LightProbes;
class LoadedObjectQueue;
class RuntimeScene;
class Texture;

struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    // 0 = environment lighting from real-time GI, 1 = baked.
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeName() { return "GISettings"; }
    // Version 2; the writer stores mode 1 as 0 while baked lightmaps are off (memory keeps 1); the
    // checked read of version 1 takes the mode from "m_DynamicEnv" (true when absent).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    bool UsesRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }
};

struct LightmapData
{
    int32_t m_Lightmap = 0;
    int32_t m_IndirectLightmap = 0;
};

// The scene's lightmaps as the loops read them; owned by the lightmap settings.
struct LightmapRenderData
{
    struct StaticEntry
    {
        uint32_t lightmap;
        uint32_t indirect;
    };
    struct DynamicEntry
    {
        uint32_t lightmap;
        uint32_t directionality;
        uint32_t normal;
    };
    // 2 clears the directional keywords whatever the lightmaps mode.
    int32_t legacyMode = 1;
    // 0 non-directional, 1 directional, 2 directional specular.
    int32_t lightmapsMode = 0;
    const StaticEntry* staticEntries = nullptr;
    uint32_t staticCount = 0;
    const DynamicEntry* dynamicEntries = nullptr;
    uint32_t dynamicCount = 0;
};

// The counted snapshot: created with count 1 (the settings' reference); Release at 0 destroys it.
class SharedLightmapData
{
public:
    SharedLightmapData();
    SharedLightmapData(const SharedLightmapData& other);
    virtual ~SharedLightmapData();
    SharedLightmapData& operator=(const SharedLightmapData&) = delete;

    void AddRef();
    void Release();
    int32_t GetRefCount() const;

    // The render side's view of the tables.
    void GetRenderData(LightmapRenderData& out) const;

    // 0 "Non-Directional", 1 "Directional", 2 "Directional Specular".
    int32_t m_LightmapsMode;
    LightmapRenderData::StaticEntry* m_Baked;
    int32_t m_BakedCount;
    LightmapRenderData::DynamicEntry* m_Realtime;
    int32_t m_RealtimeCount;

private:
    int32_t m_RefCount;
};

class LightmapSettings : public LevelGameManager
{
public:
    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;
    const ClassRecord* GetClassRecord() const override;
    // The factory, and the three scene callbacks at class initialisation (removed at clean-up).
    static void InstallClassHooks();
    static void InitializeClass();
    static void CleanupClass();

    // CPU usage 25 and the GI settings' defaults; nothing else.
    void ResetToDefaults() override;
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    void UpdateLightmapTextures();
    // Drops the scene ranges (a later unload removes no lightmaps).
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    // Nothing for none; past 65533 in total logs the limit error and changes nothing.
    void AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps);
    // (-1, 0) for a scene without lightmaps or whose range was the last; else the first shifted
    // index and the (negative) shift.
    std::pair<int32_t, int32_t> RemoveSceneLightmaps(int32_t scene);
    void ClearLightmaps();
    void SetRealtimeLightmapTextures(const LightmapRenderData::DynamicEntry* triples, int32_t count);
    // Another reference on the current snapshot; the caller releases it.
    SharedLightmapData* AcquireSharedLightmapData();
    // Copy-on-write: the block is this object's alone afterwards.
    void UnshareLightmapData();
    int32_t GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    // Values above 2 are the script binding's error; the mode is stored as given.
    void SetLightmapsMode(int32_t mode);

    LightProbes* GetLightProbes() const;
    void SetLightProbes(const LightProbes* probes);
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    Vector4f GetLightmapDecodeValues() const;

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    int32_t GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }

    // The scene callbacks (engine lists 6, 2 and 47).
    static void OnSceneLoaded(int scene, LoadedObjectQueue* loaded, int loadMode);
    static void OnSceneUnloaded(int scene);
    static void OnActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next);

    // An additive load: the loaded scene's lightmaps and GI systems appended after the current ones
    // (its renderers' indices shifted first), its probes taken when it has any.
    static void MergeAdditiveScene(LightmapSettings& current, int scene, LoadedObjectQueue& loaded);

private:
    template<class TransferFunction>
    void UpgradeStoredVersion(TransferFunction& transfer);

    SharedLightmapData* m_SharedData;
    int32_t m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage;
};

// The settings of slot 26, null when the slot holds none.
LightmapSettings* GetLightmapSettingsPtr();
// The GI settings of the current lightmap settings; null without them.
GISettings* GetGISettings();
// The texture's id, the black texture's for null.
uint32_t GetTextureIDOrBlack(const Texture* texture);
// (5, 1, 0, 0) in linear colour space (or without player settings), (5, 1/2.2, 0, 0) in gamma.
Vector4f GetRealtimeLightmapDecodeValues();
// "Non-Directional", "Directional", "Directional Specular"; "Unknown" past them.
const char* GetLightmapsModeName(int32_t mode);
