#pragma once
// OcclusionCullingData (class 363): the baked occlusion data of one or more scenes, and where each
// scene's static renderers and portals sit in the combined tables the data's user ids index.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

struct OcclusionData;

struct OcclusionScene
{
    int32_t indexRenderers;
    int32_t sizeRenderers;
    int32_t indexPortals;
    int32_t sizePortals;
    GUID scene;
};

class OcclusionCullingData : public NamedObject
{
public:
    OcclusionCullingData(MemoryLabel label, ObjectCreationMode mode);
    ~OcclusionCullingData() override;
    static void InstallClassHooks();

    const ClassRecord* GetClassRecord() const override;
    void PrepareForDestruction() override { ReleaseOcclusionData(); }
    DECLARE_OBJECT_SERIALIZE();

    // The first entry with all four words equal; null when none.
    const OcclusionScene* FindScene(const GUID& scene) const;
    // The length of the combined static-renderer table. Negative sizes count as none; the sum is
    // taken in 64 bits and clamped, so no stored entry can wrap it.
    uint32_t GetStaticRendererCount() const;
    // Releases the current data; a non-zero count loads the bytes through the occlusion module.
    void SetPVSData(const void* bytes, size_t byteCount);
    void ReleaseOcclusionData();

    const OcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    dynamic_array<OcclusionScene>& GetScenes() { return m_Scenes; }
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }

private:
    OcclusionData* m_OcclusionData;
    dynamic_array<OcclusionScene> m_Scenes;
};

// Copies ids[k] into table[first + k] for k below both count and idCount, leaving out every slot
// before 0 or at limit and past (stored starts and sizes come from files). The table grows to the
// highest slot written, never past limit. Indices are taken in 64 bits.
void FillCombinedTable(dynamic_array<int32_t>& table, int64_t first, int64_t count, const int32_t* ids, size_t idCount,
                       int64_t limit);
