#pragma once
// ShapeModule: the emitter shape new particles start from.
// The least form the particle core needs: the stored fields, their defaults, the transfer after
// "enabled" and the consistency check; the module's own behaviour lands with its module.

#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Mesh;
struct Matrix4x4f;
struct ParticleStreams;
struct ParticleSystemMainState;
struct ParticleSystemState;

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

    // After load: takes the mesh it emits from; nothing yet.
    void Attach(ParticleSystem& system, ParticleSystemMainState& mainState);
    // Leaves the user list of the mesh it emits from; nothing yet.
    void DetachFromMesh();
    // "OnDidModifyMesh": rebuilds what it derives from its mesh; nothing until the shape lands.
    void BuildTriangleTable();
    // "OnDidModifyMeshDelete": forgets the mesh it emits from, which the next update of a mesh
    // shape resolves again.
    void ClearMeshCache() { cachedMesh = nullptr; }
    // Around every update and script emission, main thread: the mesh shapes (6 mesh, 13 mesh
    // renderer, 14 skinned mesh renderer) take and give back the mesh data the emission reads;
    // the other shapes need none. The mesh sources land with the mesh shapes.
    void PrepareMeshSource(const Matrix4x4f& worldToLocal);
    void ReleaseMeshSource();
    // Places particles first to the end of the storage on the shape and turns their velocity
    // along its directions, keeping their speed; writeAxis lets it set the axis of rotation. The
    // emission frame is the one the start values were given. Until the shapes land the start
    // values' own position and direction stay.
    void Emit(const ParticleSystemMainState& mainState, ParticleSystemState& state, ParticleStreams& streams,
              const Matrix4x4f& frame, uint32_t first, bool writeAxis);
    // Grows procedural bounds by the shape's emission points; unchanged until the shape lands.
    void GetEmissionBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& emitterScale, float minDistance,
                           float maxDistance) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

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
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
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
}
