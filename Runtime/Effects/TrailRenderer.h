#pragma once
// TrailRenderer (class 96): a ribbon left behind a moving object. Each update records the world
// position with the game time once the transform has moved far enough past the newest point, drops
// points older than the lifetime from the old end, and the ribbon is drawn through the object's
// current position and then the points from newest to oldest, so its width and colour follow the
// distance from the object. With autodestruct set, the game object is destroyed once the trail has
// shrunk back to at most one point after having held more.
//
// The points live in a ring that grows by one slot whenever a point meets it full; they are never
// stored. Settings and points are shared copy-on-write with the geometry jobs, as a line's are.
//
// Main thread.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Effects/StripBatch.h"

#include <cstdint>

class Camera;

class TrailRenderer : public Renderer
{
public:
    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    static void InstallClassHooks();
    DECLARE_OBJECT_SERIALIZE();
    // The parameters clamped (on a private copy when a frame in flight holds them).
    void CheckConsistency() override;
    // Lifetime 5, minimum vertex distance 0.1, default parameters, no points, and the next update
    // records one; autodestruct stays.
    void ResetToDefaults() override;
    // The render matrix, and the running box of the recorded points (no width added) as the world
    // bounds, taken back to local ones.
    void UpdateTransformInfo() override;
    // The frame's trail update: expiry, recording, autodestruction; the trail joins the update list
    // again, so it runs at every processing of the list.
    void UpdateSceneMembership() override;
    // No points: no node (-1). Otherwise the common fill, then the node draws its range of the
    // geometry its camera's batch preparation wrote.
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    // The "OnTransformChanged" handling: the renderer's refresh, and the next update considers a point.
    void OnTransformChanged();

    // The camera's batch step for the visible trails (renderer type 5), as the line's.
    static void PrepareRenderBatch(RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* worldToCamera);

    // The renderer's reference, for writers that unshare it.
    LineParameters*& GetParametersHolder() { return m_Parameters; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    SharedTrailPoints* GetPointList() const { return m_Points; }
    // The live points, oldest first.
    int32_t GetPointCount() const { return m_PointCount; }
    TrailPoint GetPoint(int32_t age) const;
    uint32_t GetOldestIndex() const { return m_OldestIndex; }
    uint32_t GetNewestIndex() const { return m_NewestIndex; }
    bool IsArmed() const { return m_Armed; }
    const DynamicGeometryChunk& GetGeometryHandle() const { return m_Geometry.geometry; }
    uint32_t GetVertexByteOffset() const { return m_Geometry.vertexByteOffset; }
    // The trail loses every point and its bounds; armed stays.
    void Clear();

    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;

private:
    // Appends (p, now) as the newest point, growing a full ring by one slot.
    void RecordPoint(const Vector3f& p, float now);

    bool m_TransformChanged;
    bool m_Armed;
    SharedTrailPoints* m_Points;
    uint32_t m_NewestIndex;
    uint32_t m_OldestIndex;
    int32_t m_PointCount;
    Vector3f m_BoundsMin;
    Vector3f m_BoundsMax;
    LineParameters* m_Parameters;
    StripGeometryCache m_Geometry;
};
