#pragma once
// The occlusion module's backend: every operation of the occlusion interface over the project's
// occlusion kit. It holds no state; each kit query is made for one call and freed before it returns,
// so concurrent jobs share only read-only data and gate states.

#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"

class UmbraCullingBackend final : public OcclusionInterface
{
public:
    OcclusionData* LoadOcclusionData(const void* bytes, size_t byteCount) override;
    void ReleaseOcclusionData(OcclusionData* data) override;
    size_t GetOcclusionDataSize(const OcclusionData* data) override;
    int32_t GetStaticObjectCount(const OcclusionData* data) override;
    int32_t GetStaticObjectUserId(const OcclusionData* data, int32_t object) override;
    OcclusionShadowCuller* CreateShadowCuller() override;
    void ReleaseShadowCuller(OcclusionShadowCuller* culler) override;
    OcclusionBuffer* GetOcclusionBuffer(OcclusionVisibility* visibility) override;
    OcclusionVisibility* CreateVisibility(const OcclusionData* data, int32_t* indexBuffer, MemoryLabel label) override;
    void ReleaseVisibility(OcclusionVisibility* visibility, bool freeIndexBuffer, MemoryLabel label) override;
    void SetPortalState(const OcclusionData* data, uint32_t* portalStates, uint32_t portalIndex, bool open) override;
    uint32_t* CreatePortalStates(const OcclusionData* data) override;
    void CullLocalLights(const OcclusionLightCullData& data, int32_t first, int32_t& count) override;
    int32_t CullShadowCasters(const OcclusionShadowCullData& data, int32_t first, int32_t count, int32_t batchCount,
                              int32_t jobIndex) override;
    void MergeVisibilities(IndexList& visibleStatic, const OcclusionData* data, OcclusionVisibility* const* visibilities,
                           int32_t count) override;
    bool QueryPortalVisibility(OcclusionVisibility* visibility, const OcclusionQueryParameters& parameters, uint32_t queryFlags,
                               int32_t jobIndex, int32_t jobCount) override;
    int32_t PrepareShadowCuller(OcclusionShadowCuller* culler, const OcclusionVisibility* cameraVisibility,
                                const OcclusionQueryParameters& parameters, const Vector3f& lightDirection, const Vector3f* receiverBoxes,
                                int32_t receiverBoxCount) override;
    void CullBoxesAgainstOcclusion(const AABB* boxes, const OcclusionBuffer* buffer, IndexList& list) override;
    void CullSpheresAgainstOcclusion(const Sphere* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end, uint8_t* flags,
                                     uint8_t mask, bool clearHidden) override;
    const void* GetOcclusionDataBytes(const OcclusionData* data) override;
};

// Registers the module's binding, start-up and clean-up entries; the start-up entry publishes a
// backend through SetOcclusionInterface, the clean-up entry frees it and publishes null. Added to
// the module registrations by the program that links the module.
void RegisterOcclusionModule();
