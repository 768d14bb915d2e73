#pragma once
// OcclusionCullingSettings (class 29): the scene manager of slot 24 naming the shared occlusion data
// the scene was baked into, the scene's GUID (its key into the data's scenes) and, in bake order,
// its static renderers and portals. Its class comes with the occlusion module.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class OcclusionCullingData;
class TypeRegistry;

extern ClassRecord g_OcclusionCullingSettingsClassRecord;

class OcclusionCullingSettings : public LevelGameManager
{
public:
    OcclusionCullingSettings(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionCullingSettings() override;

    const ClassRecord* GetClassRecord() const override;
    void PrepareForDestruction() override;
    void AfterLoad(int32_t mode) override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    bool IsUsed() const override { return HasOcclusionData(); }

    // True when the data reference resolves: the instance-id table first, else loading it.
    bool HasOcclusionData() const;
    // The data object when it is in memory or can be loaded, else null.
    OcclusionCullingData* GetOcclusionCullingData() const;

    int32_t m_OcclusionCullingData;
    dynamic_array<int32_t> m_StaticRenderers;
    dynamic_array<int32_t> m_Portals;
    GUID m_SceneGUID;
};

// The settings in slot 24, or null.
OcclusionCullingSettings* GetOcclusionCullingSettingsOrNull();
OcclusionCullingSettings* GetOcclusionCullingSettings();

void RegisterOcclusionCullingSettingsClass(TypeRegistry& registry);
// Where the renderer scene finds the static renderers and portals of the loaded scenes.
void InstallOcclusionSceneSources();
void UninstallOcclusionSceneSources();
