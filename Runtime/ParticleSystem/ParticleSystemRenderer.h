#pragma once
// ParticleSystemRenderer (class 199): the renderer of type 7 that draws the particles of the
// ParticleSystem on its game object. This file holds its stored settings (render and sort modes,
// size limits, stretching scales, normal bending, alignment, pivot, vertex streams, four meshes),
// their defaults and stored form, the vertex layout of its particle vertices, the world bounds the
// particle system hands over with the local bounds taken from them, the culling feedback to the
// system, and its render nodes with their draws. The geometry scheduler fills renderData each frame;
// every render node carries a copy of it, so that drawing never reads the renderer.
//
// Settings, layout and bounds: main thread. AddAsRenderNode and the draw callbacks: the thread that
// runs the render loop.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class VertexLayout;
class SharedMeshData;
struct RenderNodeBatch;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeHorizontal = 2,
    kParticleRenderModeVertical = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
};

// How the particles of mesh mode are split into draws that keep every index below 65536: batch b
// starts where batch b - 1 ends (0 for the first).
struct MeshParticleBatches
{
    static constexpr int kMaxBatches = 8;
    static constexpr int kMaxMeshes = 4;
    struct BatchMesh
    {
        int32_t indexCount;
        const uint16_t* indices;
        // One reference is held for the geometry jobs.
        SharedMeshData* vertexData;
    };
    uint16_t meshCount;
    uint16_t batchCount;
    int32_t maxMeshVertexCount;
    uint32_t batchEndParticle[kMaxBatches];
    uint32_t batchEndVertex[kMaxBatches];
    uint32_t batchEndIndex[kMaxBatches];
    BatchMesh meshes[kMaxMeshes];
};

// What the geometry scheduler leaves for the draws of one frame and camera; every render node takes
// a verbatim copy.
struct ParticleSystemRenderData
{
    DynamicGeometryChunk geometryHandle;
    uint32_t vertexByteOffset;
    uint32_t indexByteOffset;
    int32_t particleCount;
    // The world matrix of mesh particles: the identity in world space, else the simulation matrix.
    Matrix4x4f meshMatrix;
    MeshParticleBatches meshBatches;
    // The camera the geometry was built for.
    Matrix4x4f cachedViewMatrix;
    Matrix4x4f cachedWorldToClipMatrix;
    int32_t cachedCameraStamp;
    VertexLayout* vertexLayout;
    uint32_t vertexStrideCopy;
    // The system's scale has one or three negative components.
    uint8_t flipWinding;
    DynamicGeometryChunk trailGeometryHandle;
    int32_t trailVertexCount;
    uint32_t trailFirstVertexByte;
};

// A render node's custom data, from the queue's per-frame pages.
struct ParticleNodeRecord
{
    Matrix4x4f cameraToWorld;
    ParticleSystemRenderData renderData;
    int32_t renderMode;
};

class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = 199;
    static constexpr int kMaxMeshes = 4;

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    // The stored settings, the mesh references and the layout and bounds state to their defaults;
    // materials and the mesh cache stay.
    void ResetToDefaults() override;
    // Hears of the deletion of the meshes it draws.
    static void InitializeClass();
    // The renderer's after-load, then at least two material slots (particles and trails), then the
    // mesh cache.
    void AfterLoad(int32_t mode) override;
    // Leaves the user lists of its meshes.
    void PrepareForDestruction() override;
    // The particle system on the game object is told, so that a procedural system can be culled.
    void BecameVisible() override;
    void BecameInvisible() override;
    // The transform-dirty flag stores the render transform's scale flags and matrix; the
    // bounds-dirty flag refreshes the local bounds; the world bounds are always worldBounds as the
    // particle system handed them over.
    void UpdateTransformInfo() override;
    // Stores ComputeLocalBounds as the local bounds.
    void UpdateLocalAABB() override;
    // The corners of worldBounds taken into the render transform's space.
    AABB ComputeLocalBounds() const;
    // Visible-capable only beside a ParticleSystem; outside the update list without one.
    void UpdateSceneMembership() override;
    // A node from the common fill carrying a ParticleNodeRecord, the quad or mesh draws and the batch
    // key (quads of equal stream sets batch together).
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;
    float GetSortingFudge() const { return m_SortingFudge; }
    // The draw callbacks of the render nodes: each entry is a node index and a material index (1
    // draws trails, the others particles); trails come first. The single ones draw a one-entry batch.
    static void DrawQuadNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int materialIndex);
    static void DrawQuadNodes(RenderNodeQueue& queue, const RenderNodeBatch& batch, const uint32_t* channels);
    static void DrawMeshNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int materialIndex);
    static void DrawMeshNodes(RenderNodeQueue& queue, const RenderNodeBatch& batch, const uint32_t* channels);
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Repairs stored values: the size limits (NaN to 0, the maximum at least the minimum) and the
    // normal bending into 0..1 (NaN to 0).
    void CheckConsistency() override;
    // Recomputes the vertex stride, the texture-coordinate channel count, the channel descriptions
    // and the shared vertex layout of renderData when the stream set or the custom-stream switch
    // changed (always for mesh particles without custom streams, whose layout follows the first
    // cached mesh's channels).
    void UpdateVertexLayout();
    // Resolves the four mesh references into cachedMeshes: the usable ones (resolved, one submesh,
    // a strip with index data) first in slot order, null behind them. Strips are converted to
    // triangle lists once here, each cached mesh hears of its deletion through one user node, and
    // maxMeshExtent is the largest extent length over them.
    void UpdateCachedMeshes();
    // How many of the four mesh references resolve to a mesh in memory or in its file.
    int GetMeshCount() const;
    // A deleted mesh leaves every cache slot that held it; the rest waits for UpdateCachedMeshes.
    void OnMeshDeleted(Mesh* mesh);

    // The particle system's world-space bounds, used unchanged as the culling bounds; the renderer
    // joins the update list, which refreshes its block.
    void SetWorldBounds(const AABB& bounds);
    const AABB& GetWorldBounds() const { return worldBounds; }

    // Stored settings, in stored order.
    uint16_t m_RenderMode;
    uint16_t m_SortMode;
    float m_MinParticleSize;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int32_t m_RenderAlignment;
    Vector3f m_Pivot;
    bool m_UseCustomVertexStreams;
    int32_t m_VertexStreamMask;
    ParticleObjectReference<kParticleRefMesh> m_Mesh[kMaxMeshes];

    // Runtime state.
    // The stream flag set the current vertex layout was built from, and the custom-stream switch as
    // of that build (set to the inverse of the stored one to request a rebuild).
    int32_t cachedStreamMask;
    bool cachedUseCustomStreams;
    // The flag set the layout was built from (what the vertex writers read).
    int32_t layoutStreamMask;
    uint16_t vertexStride;
    uint16_t texCoordChannelCount;
    // Components per vertex channel (0 = absent), in the channel numbering VERTEX, NORMAL, COLOR,
    // TEXCOORD0 to TEXCOORD3, TANGENT; COLOR is four bytes, every other channel floats.
    uint8_t channelDimensions[8];
    // The largest extent length over the cached meshes; 0 without meshes.
    float maxMeshExtent;
    Mesh* cachedMeshes[kMaxMeshes];
    // Node k is linked into the user list of cachedMeshes[k] (a mesh in two slots only once).
    MeshUserNode meshUserNodes[kMaxMeshes];
    // The triangle list of cachedMeshes[k] when it is a strip, else empty.
    dynamic_array<uint16_t> stripIndexCache[kMaxMeshes];
    AABB worldBounds;
    ParticleSystemRenderData renderData;

private:
    void AddMeshTexCoords(const VertexData& meshVertices, int32_t F);
    // The channel descriptions into a layout of the shared registry, kept in renderData.
    void BuildVertexLayout();
};


extern ClassRecord g_ParticleSystemRendererClassRecord;
