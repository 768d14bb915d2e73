#pragma once
// Test support: an occlusion module that holds no data and culls nothing, for tests that stand in for
// the real module in one or two calls and override those alone. Its query reports that it could not
// run, as the real one does for a camera it cannot place.

#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"

class OcclusionModuleStub : public OcclusionInterface
{
public:
    virtual ~OcclusionModuleStub() = default;

    OcclusionData* LoadOcclusionData(const void*, size_t) override { return nullptr; }
    void ReleaseOcclusionData(OcclusionData*) override {}
    size_t GetOcclusionDataSize(const OcclusionData*) override { return 0; }
    int32_t GetStaticObjectCount(const OcclusionData*) override { return 0; }
    int32_t GetStaticObjectUserId(const OcclusionData*, int32_t) override { return -1; }
    OcclusionShadowCuller* CreateShadowCuller() override { return nullptr; }
    void ReleaseShadowCuller(OcclusionShadowCuller*) override {}
    OcclusionBuffer* GetOcclusionBuffer(OcclusionVisibility*) override { return nullptr; }
    OcclusionVisibility* CreateVisibility(const OcclusionData*, int32_t*, MemoryLabel) override { return nullptr; }
    void ReleaseVisibility(OcclusionVisibility*, bool, MemoryLabel) override {}
    void SetPortalState(const OcclusionData*, uint32_t*, uint32_t, bool) override {}
    uint32_t* CreatePortalStates(const OcclusionData*) override { return nullptr; }
    void CullLocalLights(const OcclusionLightCullData&, int32_t, int32_t&) override {}
    int32_t CullShadowCasters(const OcclusionShadowCullData&, int32_t, int32_t count, int32_t, int32_t) override
    {
        return count;
    }
    void MergeVisibilities(IndexList&, const OcclusionData*, OcclusionVisibility* const*, int32_t) override {}
    bool QueryPortalVisibility(OcclusionVisibility*, const OcclusionQueryParameters&, uint32_t, int32_t, int32_t) override
    {
        return true;
    }
    int32_t PrepareShadowCuller(OcclusionShadowCuller*, const OcclusionVisibility*, const OcclusionQueryParameters&,
                                const Vector3f&, const Vector3f*, int32_t) override
    {
        return 0;
    }
    void CullBoxesAgainstOcclusion(const AABB*, const OcclusionBuffer*, IndexList&) override {}
    void CullSpheresAgainstOcclusion(const Sphere*, const OcclusionBuffer*, int32_t, int32_t, uint8_t*, uint8_t, bool) override {}
    const void* GetOcclusionDataBytes(const OcclusionData*) override { return nullptr; }
};
