// The mesh emitter's emission points: vertices in order and at random, points on triangle lists and
// strips with their draw order, the strip's retry after a degenerate start, the fallback without a
// usable mesh, the refusals that leave particles zero-filled (lists shorter than a triangle, strips
// without a triangle, indices past the vertices), and the spread of the turning rate. It follows
// its MeshFilter's mesh.

#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// After the vertex or triangle choice: sub-frame time, path point, normal speed, z, angle, radius,
// angular velocity, size (and energy before the choice).
constexpr int kCommonDraws = 8;

class MeshEmitterTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        GameObject* gameObject = NewMeshObject("MeshEmitter", {33, 87});
        m_Emitter = Find<MeshParticleEmitter>(*gameObject, g_MeshParticleEmitterClassRecord);
        m_Emitter->minEmission = m_Emitter->maxEmission = 0.0f;
        m_Filter = FilterOf(*gameObject);
    }
    // Four vertices with +z normals; indices in the given topology.
    Mesh* NewIndexedMesh(const std::vector<uint32_t>& indices, int32_t topology)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, 0));
        m_Meshes.push_back(mesh);
        m_Emitter->SetMesh(mesh->GetInstanceID());
        return mesh;
    }
    MeshParticleEmitter* m_Emitter = nullptr;
    MeshFilter* m_Filter = nullptr;
};

TEST_F(MeshEmitterTest, SystematicEmissionWalksTheVerticesAndWrapsTheCursor)
{
    NewIndexedMesh({0, 1, 2, 0, 2, 3}, kTopologyTriangles);
    m_Emitter->m_Systematic = true;
    m_Emitter->m_InterpolateTriangles = true;
    m_Emitter->Emit(3, 1.0f);
    m_Emitter->Emit(6, 1.0f);
    const Vector3f expected[9] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 0),
                                  Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 0)};
    ASSERT_EQ(9u, m_Emitter->GetParticles().size());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expected[i], m_Emitter->GetParticles()[size_t(i)].position) << i;
    EXPECT_EQ(1, m_Emitter->GetSystematicCursor());
}

// A mesh of one point still emits: every particle at that vertex, the cursor staying on it.
TEST_F(MeshEmitterTest, SystematicEmissionFromASingleVertexPutsEveryParticleThere)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    const Vector3f position(3, 1, -2);
    const Vector3f normal(0, 1, 0);
    mesh->SetVertices(&position, 1);
    mesh->SetNormals(&normal, 1);
    const uint32_t index = 0;
    ASSERT_TRUE(mesh->SetIndices(&index, 1, 0, kTopologyPoints, 0));
    m_Meshes.push_back(mesh);
    m_Emitter->SetMesh(mesh->GetInstanceID());
    m_Emitter->m_Systematic = true;
    m_Emitter->Emit(3, 1.0f);
    ASSERT_EQ(3u, m_Emitter->GetParticles().size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(position, m_Emitter->GetParticles()[i].position) << i;
        EXPECT_GT(m_Emitter->GetParticles()[i].energy, 0.0f) << i;
    }
    EXPECT_EQ(0, m_Emitter->GetSystematicCursor());
}

TEST_F(MeshEmitterTest, RandomVertexDrawsTheVertexFirstAndThrowsAlongTheNormal)
{
    NewIndexedMesh({0, 1, 2, 0, 2, 3}, kTopologyTriangles);
    m_Emitter->m_MinNormalVelocity = m_Emitter->m_MaxNormalVelocity = 3.0f;
    m_Emitter->Emit(1, 1.0f);
    const uint32_t vertex = Rand(4).Get() % 4;
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 2, 0), Vector3f(0, 2, 0)};
    const Particle& p = m_Emitter->GetParticles()[0];
    EXPECT_EQ(positions[vertex], p.position);
    EXPECT_EQ(Vector3f(0, 0, 3), p.velocity);
    EXPECT_EQ(NextWordAfter(4, 2 + kCommonDraws), GetMeshRandom().Get());
}

TEST_F(MeshEmitterTest, TrianglePointsLieOnTheChosenTriangleAfterTwelveDraws)
{
    NewIndexedMesh({0, 1, 2, 0, 2, 3}, kTopologyTriangles);
    m_Emitter->m_InterpolateTriangles = true;
    m_Emitter->Emit(1, 1.0f);
    EXPECT_EQ(NextWordAfter(4, 4 + kCommonDraws), GetMeshRandom().Get());
    Rand expected(4);
    expected.Get();
    const uint32_t triangle = expected.Get() % 2;
    const Vector3f& p = m_Emitter->GetParticles()[0].position;
    EXPECT_EQ(0.0f, p.z);
    // Triangle 0 lies below the diagonal x = y, triangle 1 above it.
    if (triangle == 0)
        EXPECT_GE(p.x + 1e-5f, p.y);
    else
        EXPECT_LE(p.x, p.y + 1e-5f);

    for (int i = 0; i < 200; ++i)
        m_Emitter->Emit(1, 1.0f);
    for (size_t i = 0; i < m_Emitter->GetParticles().size(); ++i)
    {
        const Vector3f& q = m_Emitter->GetParticles()[i].position;
        EXPECT_TRUE(q.x >= -1e-5f && q.x <= 2.00001f && q.y >= -1e-5f && q.y <= 2.00001f);
    }
}

TEST_F(MeshEmitterTest, ADegenerateStripStartTakesANewDrawAndTheNextRealTriangle)
{
    // Triangle 2 (0, 0, 1) is degenerate, 3 (0, 1, 2) and 4 (1, 2, 3) are not.
    NewIndexedMesh({0, 0, 1, 2, 3}, kTopologyTriangleStrip);
    m_Emitter->m_InterpolateTriangles = true;
    // Advance the generator to where the start draw hits the degenerate triangle.
    int skipped = 0;
    for (;; ++skipped)
    {
        Rand probe(4);
        for (int i = 0; i < skipped + 1; ++i)
            probe.Get();
        if (probe.Get() % 3 == 0)
            break;
    }
    for (int i = 0; i < skipped; ++i)
        GetMeshRandom().Get();
    Rand expected(4);
    for (int i = 0; i < skipped + 2; ++i)
        expected.Get();
    // The retry draw: d = r % 3 + 2; the scan from 2 moves to 3.
    uint32_t d = expected.Get() % 3 + 2;
    if (d == 2)
        d = 3;
    m_Emitter->Emit(1, 1.0f);
    EXPECT_EQ(NextWordAfter(4, skipped + 5 + kCommonDraws), GetMeshRandom().Get());
    const Vector3f& p = m_Emitter->GetParticles()[0].position;
    // Triangle 3 is (0, 0)-(2, 0)-(2, 2): below the diagonal; triangle 4 (2, 0)-(2, 2)-(0, 2): above x + y = 2.
    if (d == 3)
        EXPECT_GE(p.x + 1e-5f, p.y);
    else
        EXPECT_GE(p.x + p.y + 1e-5f, 2.0f);
}

TEST_F(MeshEmitterTest, WithoutAUsableMeshEveryParticleTakesTheFallbackVertexWithoutAVertexDraw)
{
    m_Emitter->m_MinNormalVelocity = m_Emitter->m_MaxNormalVelocity = 3.0f;
    m_Emitter->Emit(2, 1.0f);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Vector3f(0, 0, 0), m_Emitter->GetParticles()[i].position);
        EXPECT_EQ(Vector3f(0, 0, 0), m_Emitter->GetParticles()[i].velocity);
        EXPECT_GT(m_Emitter->GetParticles()[i].energy, 0.0f);
    }
    EXPECT_EQ(NextWordAfter(4, 2 * (1 + kCommonDraws)), GetMeshRandom().Get());
}

TEST_F(MeshEmitterTest, ModesThatCannotBeServedLeaveTheParticlesZeroFilledWithoutDrawing)
{
    // A stored mesh may keep a triangle list shorter than a triangle (its loader checks only that
    // the submesh lies within its indices): storedCount stands in for that count.
    struct Case
    {
        std::vector<uint32_t> indices;
        int32_t topology;
        uint32_t storedCount = 0;
    };
    for (const Case& c : {Case{{0, 0, 1, 1}, kTopologyTriangleStrip}, Case{{0, 1, 2}, kTopologyTriangles, 2},
                          Case{{0, 1}, kTopologyLines}, Case{{0, 1, 2, 3}, kTopologyQuads}})
    {
        ResetMeshRandom();
        m_Emitter->ClearParticles();
        Mesh* mesh = NewIndexedMesh(c.indices, c.topology);
        if (c.storedCount != 0)
            const_cast<SharedMeshData&>(mesh->GetSharedData()).m_SubMeshes[0].indexCount = c.storedCount;
        m_Emitter->m_InterpolateTriangles = true;
        m_Emitter->Emit(3, 1.0f);
        ASSERT_EQ(3u, m_Emitter->GetParticles().size());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(0.0f, m_Emitter->GetParticles()[i].energy) << c.topology;
        EXPECT_EQ(Rand(4).Get(), GetMeshRandom().Get());
    }
}

// The random part spreads each side of the base rate; without it every particle turns at the base.
TEST_F(MeshEmitterTest, RandomAngularVelocitySpreadsBothWaysAroundTheBaseRate)
{
    NewIndexedMesh({0, 1, 2, 0, 2, 3}, kTopologyTriangles);
    const float degreesToRadians = 3.1415927f / 180.0f;
    m_Emitter->angularVelocity = 30.0f;
    m_Emitter->Emit(1, 1.0f);
    EXPECT_NEAR(30.0f * degreesToRadians, m_Emitter->GetParticles()[0].angularVelocity, 1e-6f);

    m_Emitter->ClearParticles();
    m_Emitter->rndAngularVelocity = 90.0f;
    m_Emitter->Emit(200, 1.0f);
    ASSERT_EQ(200u, m_Emitter->GetParticles().size());
    float lowest = INFINITY, highest = -INFINITY;
    for (size_t i = 0; i < 200; ++i)
    {
        const float w = m_Emitter->GetParticles()[i].angularVelocity;
        lowest = std::min(lowest, w);
        highest = std::max(highest, w);
    }
    EXPECT_GE(lowest, -60.0f * degreesToRadians - 1e-5f);
    EXPECT_LE(highest, 120.0f * degreesToRadians + 1e-5f);
    // Two hundred even draws leave neither outer quarter of the range empty.
    EXPECT_LT(lowest, -15.0f * degreesToRadians);
    EXPECT_GT(highest, 75.0f * degreesToRadians);
}

TEST_F(MeshEmitterTest, TheEmitterFollowsItsFiltersMesh)
{
    Mesh* mesh = NewIndexedMesh({0, 1, 2}, kTopologyTriangles);
    m_Emitter->SetMesh(0);
    m_Filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(mesh->GetInstanceID(), m_Emitter->GetMesh());
}
} // namespace
