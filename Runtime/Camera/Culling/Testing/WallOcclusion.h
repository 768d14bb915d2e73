#pragma once
// Test support: an occlusion module whose one occluder is the wall z = 50. Its query builds the wall
// into the state that the renderer and light tests read afterwards, as the real module's query fills
// the buffer they test against: until the query has run nothing counts as hidden. The query fails
// when asked to, as the real one does for a camera it cannot place; a query that runs merges the
// static boxes in front. Held, it waits at a gate the test opens once the cull's later work is
// scheduled, as a query still running then does; otherwise it runs whenever a worker takes it.

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/SceneCulling/Testing/OcclusionModuleStub.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Sphere.h"

#include <condition_variable>
#include <limits>
#include <mutex>

class WallOcclusion final : public OcclusionModuleStub
{
public:
    const AABB* staticBoxes = nullptr;
    int32_t staticCount = 0;
    bool queryFails = false;
    bool held = false;

    // The cull's occlusion as a camera with this module sets it up before it schedules the query.
    void PrepareCull(CameraCullData& data)
    {
        static const Matrix4x4f clip = Matrix4x4f::kIdentity;
        data.useOcclusionCulling = true;
        data.occlusionVisibility = this;
        data.occlusionQuery.occlusionData = reinterpret_cast<const OcclusionData*>(this);
        data.occlusionQuery.clipMatrix = &clip;
    }

    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Opened.notify_all();
    }

    int32_t GetStaticObjectCount(const OcclusionData*) override { return staticCount; }
    int32_t GetStaticObjectUserId(const OcclusionData*, int32_t object) override { return object; }
    OcclusionBuffer* GetOcclusionBuffer(OcclusionVisibility*) override { return reinterpret_cast<OcclusionBuffer*>(this); }
    void MergeVisibilities(IndexList& visibleStatic, const OcclusionData*, OcclusionVisibility* const*, int32_t) override
    {
        visibleStatic.count = 0;
        for (int32_t i = 0; i < staticCount; ++i)
            if (InFront(staticBoxes[i].m_Center.z))
                visibleStatic.indices[visibleStatic.count++] = i;
    }
    bool QueryPortalVisibility(OcclusionVisibility*, const OcclusionQueryParameters&, uint32_t, int32_t, int32_t) override
    {
        if (held)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Opened.wait(lock, [this] { return m_Open; });
        }
        m_WallZ = 50.0f;
        return queryFails;
    }
    void CullBoxesAgainstOcclusion(const AABB* boxes, const OcclusionBuffer*, IndexList& list) override
    {
        int32_t kept = 0;
        for (int32_t k = 0; k < list.count; ++k)
            if (InFront(boxes[list.indices[k]].m_Center.z))
                list.indices[kept++] = list.indices[k];
        list.count = kept;
    }
    // Keeps, in order, the lights of the slice whose sphere reaches in front of the wall.
    void CullLocalLights(const OcclusionLightCullData& data, int32_t first, int32_t& count) override
    {
        int32_t* slice = data.lightIndices + first;
        int32_t kept = 0;
        for (int32_t k = 0; k < count; ++k)
        {
            const Sphere& sphere = data.lightSpheres[slice[k]];
            if (InFront(sphere.m_Center.z - sphere.m_Radius))
                slice[kept++] = slice[k];
        }
        count = kept;
    }

private:
    bool InFront(float z) const { return z < m_WallZ; }
    float m_WallZ = std::numeric_limits<float>::infinity();
    std::mutex m_Mutex;
    std::condition_variable m_Opened;
    bool m_Open = false;
};
