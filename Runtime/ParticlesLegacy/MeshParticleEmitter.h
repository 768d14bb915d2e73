#pragma once
// MeshParticleEmitter (class 87): emits from the first submesh of a mesh: a random vertex (the
// default), the vertices in order (m_Systematic), or a uniformly random point on a random triangle
// of a triangle list or strip (m_InterpolateTriangles), thrown off along the mesh normal there. It
// follows the mesh of a MeshFilter on its game object. All mesh emitters draw from one generator
// (seed 4). Main thread only.

#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

class MeshParticleEmitter : public ParticleEmitter
{
public:
    MeshParticleEmitter(MemoryLabel label, ObjectCreationMode mode);
    ~MeshParticleEmitter() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // The generator's re-seed and the "OnMeshFilterChanged" handler; the clean-up removes the first.
    static void InitializeClass();
    static void CleanupClass();
    const ClassRecord* GetClassRecord() const override;
    // The emitter's fields, "m_InterpolateTriangles", "m_Systematic" (then an alignment),
    // "m_MinNormalVelocity", "m_MaxNormalVelocity", "m_Mesh".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // The four settings; the mesh and the systematic cursor stay.
    void ResetToDefaults() override;

    // Nothing usable in the mesh gives every particle the fallback vertex (0, 0, 0); a mode that
    // cannot be served leaves the new records zero-filled.
    void InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation,
                                size_t firstIndex) override;
    // The filter's mesh, when the game object has a MeshFilter and its mesh differs.
    void OnMeshFilterChanged();

    int32_t GetMesh() const { return m_Mesh; }
    void SetMesh(int32_t meshInstanceID) { m_Mesh = meshInstanceID; }
    int32_t GetSystematicCursor() const { return m_SystematicCursor; }

    bool m_InterpolateTriangles;
    bool m_Systematic;
    float m_MinNormalVelocity;
    float m_MaxNormalVelocity;

private:
    int32_t m_SystematicCursor;
    int32_t m_Mesh;
};

extern ClassRecord g_MeshParticleEmitterClassRecord;
