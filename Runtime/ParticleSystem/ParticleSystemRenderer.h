#pragma once
// ParticleSystemRenderer (class 199): the renderer of type 7 that draws the particles of the
// ParticleSystem on its game object. This file holds its stored settings (render and sort modes,
// size limits, stretching scales, normal bending, alignment, pivot, vertex streams, four meshes),
// their defaults and stored form, the world bounds the particle system hands over, and the culling
// feedback to the system. Geometry, render nodes and draws land with the renderer's geometry.
//
// Main thread only.

#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretch = 1,
    kParticleRenderModeHorizontal = 2,
    kParticleRenderModeVertical = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
};

class ParticleSystemRenderer : public Renderer
{
public:
    static constexpr int32_t kClassID = 199;
    static constexpr int kMaxMeshes = 4;

    ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;
    const ClassRecord* GetClassRecord() const override;
    // Hears of the deletion of the meshes it draws.
    static void InitializeClass();
    // The renderer's after-load, then at least two material slots (particles and trails), then the
    // mesh cache.
    void AfterLoad(int32_t mode) override;
    // Leaves the user lists of its meshes.
    void PrepareForDestruction() override;
    // The particle system on the game object is told, so that a procedural system can be culled.
    void BecameInvisible() override;
    void UpdateLocalAABB() override;
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // Repairs stored values: the size limits (NaN to 0, the maximum at least the minimum) and the
    // normal bending into 0..1 (NaN to 0).
    void CheckConsistency() override;
    // Recomputes the vertex stride, the texture-coordinate channel count and the channel
    // descriptions when the stream set or the custom-stream switch changed (always for mesh
    // particles without custom streams, whose layout follows the first cached mesh's channels).
    void UpdateVertexLayout();
    // Resolves the four mesh references into cachedMeshes: the usable ones (resolved, one submesh,
    // a strip with index data) first in slot order, null behind them. Strips are converted to
    // triangle lists once here, each cached mesh hears of its deletion through one user node, and
    // maxMeshExtent is the largest extent length over them.
    void UpdateCachedMeshes();
    // A deleted mesh leaves every cache slot that held it; the rest waits for UpdateCachedMeshes.
    void OnMeshDeleted(Mesh* mesh);

    // The particle system's world-space bounds, used unchanged as the culling bounds.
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
};

extern ClassRecord g_ParticleSystemRendererClassRecord;
