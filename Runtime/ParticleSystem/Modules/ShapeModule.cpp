#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

ShapeModule::ShapeModule() : ParticleSystemModule(false)
{
    SeedIdenticalLanes(random, 0);
    Reset();
}

ShapeModule::~ShapeModule() = default;

void ShapeModule::Reset()
{
    enabled = false;
    type = 0;
    radius = 0.0f;
    angle = 0.0f;
    length = 0.0f;
    boxX = 0.0f;
    boxY = 0.0f;
    boxZ = 0.0f;
    arc = 0.0f;
    placementMode = 0;
    m_Mesh.instanceID = 0;
    m_MeshRenderer.instanceID = 0;
    m_SkinnedMeshRenderer.instanceID = 0;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_MeshScale = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = false;
    alignToDirection = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
}

void ShapeModule::CheckConsistency()
{
    // Nothing to repair until the module's own rules land.
}

void ShapeModule::Attach(ParticleSystem&, ParticleSystemMainState&) {}

void ShapeModule::DetachFromMesh() {}

void ShapeModule::BuildTriangleTable() {}

void ShapeModule::GetEmissionBounds(Vector3f&, Vector3f&, const Vector3f&, float, float) const {}

void ShapeModule::PrepareMeshSource(const Matrix4x4f&) {}

void ShapeModule::ReleaseMeshSource() {}

void ShapeModule::Emit(const ParticleSystemMainState&, ParticleSystemState&, ParticleStreams&, const Matrix4x4f&,
                       uint32_t, bool)
{
}
