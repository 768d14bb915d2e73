#pragma once
// ShapeModule: the emitter shape new particles start from: where each is born and which way it
// starts to move. Seventeen shapes; the three mesh shapes sample a mesh, a mesh renderer's mesh or
// a skinned mesh renderer's mesh.

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/ParticleSystem/Modules/MeshShapeSources.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Component;
class SafeBinaryReader;
class SharedMeshData;
struct Matrix4x4f;
struct ParticleStreams;
struct ParticleSystemMainState;
struct ParticleSystemState;
struct SkinningData;

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    ~ShapeModule() override;
    static const char* GetTypeName() { return "ShapeModule"; }

    // The defaults.
    void Reset();
    // Repairs stored values; run after every transfer of the component.
    void CheckConsistency();

    enum ShapeType : int32_t
    {
        kSphereVolume = 0,
        kSphereSurface = 1,
        kHemisphereVolume = 2,
        kHemisphereSurface = 3,
        kConeBase = 4,
        kBoxVolume = 5,
        kMeshShape = 6,
        kConeBaseRim = 7,
        kConeVolume = 8,
        kConeVolumeSurface = 9,
        kCircleSector = 10,
        kCircleArc = 11,
        kLineSegment = 12,
        kMeshRendererShape = 13,
        kSkinnedMeshRendererShape = 14,
        kBoxSurface = 15,
        kBoxEdges = 16,
    };

    // After load: seeds its generator from "randomSeed" and resolves the mesh it emits from, on
    // behalf of owner, its system (the user the mesh tells of its changes).
    void Attach(Component& owner, ParticleSystemMainState& mainState);
    // Seeds the generator from "randomSeed" (lane i from seed + 367 i).
    void ResetSeed(const ParticleSystemMainState& mainState);
    // Finds the mesh it emits from ("m_Mesh", or the mesh of "m_MeshRenderer" or
    // "m_SkinnedMeshRenderer" for the renderer shapes) and its bounds, joins that mesh's users,
    // clamps "m_MeshMaterialIndex" to its sub-meshes and builds the triangle table.
    void ResolveMeshSource();
    // Leaves the user list of the mesh it emits from.
    void DetachFromMesh() { meshUser.Unlink(); }
    // Also "OnDidModifyMesh": the table of the included sub-meshes' triangles, sorted by area; a
    // mesh that cannot be sampled is forgotten (until the next preparation resolves it again).
    void BuildTriangleTable();
    // "OnDidModifyMeshDelete": forgets the mesh it emits from, which the next update of a mesh
    // shape resolves again.
    void ClearMeshCache() { cachedMesh = nullptr; }
    // Around every update and script emission, main thread: the mesh shapes (6 mesh, 13 mesh
    // renderer, 14 skinned mesh renderer) hold one reference to the mesh's geometry for the
    // emission to read and give it back after; the other shapes need none. A renderer whose mesh
    // changed since resolution is resolved again, the sub-mesh colours are taken from the
    // renderer's materials, and a skinned renderer's pose is taken with its bones moved by
    // worldToLocal. A preparation while the geometry is held changes nothing.
    void PrepareMeshSource(const Matrix4x4f& worldToLocal);
    void ReleaseMeshSource();
    // The script setters of the three source references: a reference that differs from the
    // stored one forgets the resolved mesh and leaves its user list, so that the next preparation
    // resolves the new source; the same reference again changes nothing.
    // The caller waits for the system's jobs first.
    void SetMesh(int32_t instanceID);
    void SetMeshRenderer(int32_t instanceID);
    void SetSkinnedMeshRenderer(int32_t instanceID);
    // One colour per included sub-mesh: its renderer material's "_Color", else "_TintColor", else
    // white; always white for the mesh shape or without "m_UseMeshColors".
    void BuildSubMeshColors();
    // Places particles first to the end of the storage on the shape and turns their velocity
    // along its directions, keeping their speed; writeAxis lets it set the axis of rotation. The
    // emission frame is the one the start values were given (only its 3x3 part is used). Groups of
    // four from first, so the last group writes into the streams' padding.
    void Emit(const ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
              const Matrix4x4f& frame, uint32_t first, bool writeAxis);
    // The last step of every shape for the group at index: blends the directions, scales the
    // offsets by the emitter scale, moves both by the frame and writes the streams. Shape-space
    // offsets p and directions d, one per lane.
    void FinishEmission(const Matrix4x4f& frame, const Vector3f& scale, ParticleStreams& streams, uint32_t index,
                        float p[3][4], float d[3][4], float randomAmount, bool writeAxis);
    // Replaces the box by one that holds every birth point and where a particle can travel from it:
    // minDistance and maxDistance are the longest lifetime times the smallest and largest speed.
    void GetEmissionBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& emitterScale, float minDistance,
                           float maxDistance) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The source's local bounds (empty at the origin without a mesh source).
    Vector3f sourceCenter{0.0f, 0.0f, 0.0f};
    Vector3f sourceExtent{0.0f, 0.0f, 0.0f};

    int32_t type;
    float radius;
    float angle;
    float length;
    float boxX;
    float boxY;
    float boxZ;
    float arc;
    int32_t placementMode;
    ParticleObjectReference<kParticleRefMesh> m_Mesh;
    ParticleObjectReference<kParticleRefMeshRenderer> m_MeshRenderer;
    ParticleObjectReference<kParticleRefSkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    float m_MeshScale;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    bool alignToDirection;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    SimdRandom random;
    // The mesh it emits from, resolved from its references; null until then.
    Mesh* cachedMesh = nullptr;
    // The included sub-meshes' triangles, largest first, their summed area and a colour per
    // included sub-mesh (white unless a renderer's materials tint it).
    dynamic_array<TriangleRecord> triangles{kMemParticles};
    dynamic_array<uint32_t> subMeshColors{kMemParticles};
    float totalArea = 0.0f;
    // From preparation to release: the geometry the emission reads and whether its colour bytes
    // are stored with red and blue exchanged.
    SharedMeshData* heldMeshData = nullptr;
    bool meshColorsSwapped = false;
    // From preparation to release, for a skinned renderer source: its pose for this update.
    SkinningData* heldSkinning = nullptr;
    // Its place among the users of cachedMesh, owned by its particle system.
    MeshUserNode meshUser;

private:
    void EmitFromMesh(const Matrix4x4f& frame, const Vector3f& scale, ParticleStreams& streams, uint32_t first,
                      bool writeAxis);
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_MeshScale, "m_MeshScale");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Before version 3 the random direction was a switch.
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool randomDirection = false;
            transfer.Transfer(randomDirection, "randomDirection");
            randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
        }
    }
}
