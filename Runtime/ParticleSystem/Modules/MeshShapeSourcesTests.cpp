#include "Runtime/ParticleSystem/Modules/MeshShapeSources.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Core/Testing/StartedParticles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Two triangles in the z = 0 plane that share no vertex: A of area 2 (vertices 0-2, x in 0..2)
// and B of area 1 (vertices 3-5, x in 10..12), normals +z, colours red on A and blue on B; with
// `split`, each in a sub-mesh of its own.
void MakeTwoTriangles(Mesh& mesh, bool split, bool normals = true)
{
    const Vector3f positions[6] = {Vector3f(0, 0, 0),  Vector3f(2, 0, 0),  Vector3f(0, 2, 0),
                                   Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 1, 0)};
    mesh.SetVertices(positions, 6);
    if (normals)
    {
        const Vector3f up[6] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1),
                                Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh.SetNormals(up, 6);
    }
    const uint8_t colors[24] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    mesh.SetColors32(colors, 6);
    const uint16_t first[3] = {0, 1, 2};
    const uint16_t second[3] = {3, 4, 5};
    const uint16_t both[6] = {3, 4, 5, 0, 1, 2};
    if (split)
    {
        mesh.SetSubMeshCount(2, false);
        ASSERT_TRUE(mesh.SetTriangles16(first, 3, 0, kTopologyTriangles, true));
        ASSERT_TRUE(mesh.SetTriangles16(second, 3, 1, kTopologyTriangles, true));
    }
    else
        ASSERT_TRUE(mesh.SetTriangles16(both, 6, 0, kTopologyTriangles, true));
}

constexpr uint32_t kBirths = 30000;

// kBirths white particles at the origin moving along +z at speed 1.
struct Births : StartedParticles
{
    Births() : StartedParticles(kBirths) {}
};

// A mesh shape on the mesh, resolved, prepared, emitted and released as the core does it.
void EmitFromMesh(ShapeModule& module, Mesh& mesh, Births& births)
{
    module.type = ShapeModule::kMeshShape;
    module.m_Mesh.instanceID = mesh.GetInstanceID();
    module.ResolveMeshSource();
    module.PrepareMeshSource(Matrix4x4f::kIdentity);
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    module.Emit(mainState, state, *births.streams, Matrix4x4f::kIdentity, 0, false);
    module.ReleaseMeshSource();
}

uint32_t Bytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return PackColorBytes(r, g, b, a);
}
} // namespace

TEST(MeshShapeSources, TheTableHoldsTheIncludedTrianglesLargestFirst)
{
    NewMesh mesh;
    MakeTwoTriangles(*mesh, true);
    dynamic_array<TriangleRecord> table(kMemTest);
    float total = 0.0f;
    ASSERT_EQ(2, BuildMeshTriangleTable(mesh->GetSharedData(), false, 0, table, total));
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(3.0f, total);
    EXPECT_EQ(2.0f, table[0].area);
    EXPECT_EQ(0, table[0].slot);
    EXPECT_EQ(1.0f, table[1].area);
    EXPECT_EQ(1, table[1].slot);
    EXPECT_EQ(3, table[1].corner0);

    ASSERT_EQ(1, BuildMeshTriangleTable(mesh->GetSharedData(), true, 1, table, total));
    ASSERT_EQ(1u, table.size()) << "only the chosen sub-mesh";
    EXPECT_EQ(1.0f, total);
    EXPECT_EQ(0, table[0].slot) << "slots count the included sub-meshes only";

    // A strip of five indices with a repeated one: of its three triangles one is degenerate.
    NewMesh strip;
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    strip->SetVertices(positions, 4);
    const uint16_t indices[5] = {0, 1, 2, 2, 3};
    ASSERT_TRUE(strip->SetTriangles16(indices, 5, 0, kTopologyTriangleStrip, true));
    ASSERT_EQ(1, BuildMeshTriangleTable(strip->GetSharedData(), false, 0, table, total));
    for (const TriangleRecord& t : table)
    {
        EXPECT_NE(t.corner0, t.corner1);
        EXPECT_NE(t.corner1, t.corner2);
        EXPECT_NE(t.corner0, t.corner2);
        EXPECT_EQ(0.5f, t.area);
    }
    EXPECT_EQ(1u, table.size());
}

TEST(MeshShapeSources, MeshesThatCannotBeSampledAreRejected)
{
    NewMesh mesh;
    MakeTwoTriangles(*mesh, true);
    struct Case
    {
        const char* name;
        void (*damage)(SharedMeshData&);
    };
    const Case cases[] = {
        {"a line sub-mesh", [](SharedMeshData& d) { d.m_SubMeshes[1].topology = kTopologyLines; }},
        {"a sub-mesh without indices", [](SharedMeshData& d) { d.m_SubMeshes[0].indexCount = 0; }},
        {"an index at the vertex count", [](SharedMeshData& d) {
             uint16_t six = 6;
             memcpy(d.m_IndexBuffer.data() + d.m_SubMeshes[1].firstByte, &six, sizeof(six));
         }},
        {"indices past the index data", [](SharedMeshData& d) { d.m_SubMeshes[1].indexCount = 300; }},
        {"a first byte past the index data", [](SharedMeshData& d) { d.m_SubMeshes[1].firstByte = 4000; }},
    };
    for (const Case& c : cases)
    {
        SharedMeshData copy(mesh->GetSharedData());
        c.damage(copy);
        dynamic_array<TriangleRecord> table(kMemTest);
        float total = 5.0f;
        EXPECT_EQ(-1, BuildMeshTriangleTable(copy, false, 0, table, total)) << c.name;
        EXPECT_TRUE(table.empty()) << c.name;
        EXPECT_EQ(0.0f, total) << c.name;
    }
    SharedMeshData lines(mesh->GetSharedData());
    lines.m_SubMeshes[1].topology = kTopologyLines;
    dynamic_array<TriangleRecord> table(kMemTest);
    float total = 0.0f;
    EXPECT_EQ(1, BuildMeshTriangleTable(lines, true, 0, table, total)) << "a sub-mesh left out is not checked";

    // Through the module: the rejected mesh is forgotten and nothing is born from it.
    const uint16_t line[2] = {0, 1};
    ASSERT_TRUE(mesh->SetIndices(line, 2, 1, kTopologyLines, kMeshIndices16Bit));
    ShapeModule module;
    Births births;
    EmitFromMesh(module, *mesh, births);
    EXPECT_EQ(nullptr, module.cachedMesh);
    EXPECT_EQ(0.0f, births.streams->position.x[0]);
    EXPECT_EQ(1.0f, births.streams->velocity.z[0]) << "the start values stay";
}

TEST(MeshShapeSources, PlacementsSpreadBirthsByAreaOrByCorner)
{
    NewMesh mesh;
    MakeTwoTriangles(*mesh, false);
    {
        ShapeModule module;
        module.placementMode = 2;
        Births births;
        EmitFromMesh(module, *mesh, births);
        uint32_t inLarger = 0;
        for (uint32_t i = 0; i < kBirths; ++i)
        {
            const float x = births.streams->position.x[i], y = births.streams->position.y[i];
            const bool larger = x >= 0.0f && y >= 0.0f && x + y <= 2.0f + 1e-5f;
            const bool smaller = x >= 10.0f && y >= 0.0f && (x - 10.0f) * 0.5f + y <= 1.0f + 1e-5f;
            ASSERT_TRUE(larger || smaller) << i << ": (" << x << ", " << y << ") inside a triangle";
            inLarger += larger;
            EXPECT_EQ(0.0f, births.streams->position.z[i]);
        }
        EXPECT_NEAR(2.0 / 3.0, double(inLarger) / kBirths, 0.01);
    }
    {
        ShapeModule module;
        module.placementMode = 0;
        Births births;
        EmitFromMesh(module, *mesh, births);
        const Vector3f corners[6] = {Vector3f(0, 0, 0),  Vector3f(2, 0, 0),  Vector3f(0, 2, 0),
                                     Vector3f(10, 0, 0), Vector3f(12, 0, 0), Vector3f(10, 1, 0)};
        uint32_t hits[6] = {};
        for (uint32_t i = 0; i < kBirths; ++i)
            for (int c = 0; c < 6; ++c)
                hits[c] += births.streams->position.x[i] == corners[c].x && births.streams->position.y[i] == corners[c].y;
        uint32_t all = 0;
        for (uint32_t h : hits)
        {
            EXPECT_NEAR(1.0 / 6.0, double(h) / kBirths, 0.01) << "every corner as often";
            all += h;
        }
        EXPECT_EQ(kBirths, all) << "every birth on a corner";
    }
    {
        ShapeModule module;
        module.placementMode = 1;
        Births births;
        EmitFromMesh(module, *mesh, births);
        for (uint32_t i = 0; i < kBirths; i += 97)
        {
            const float x = births.streams->position.x[i], y = births.streams->position.y[i];
            const bool onLarger = std::fabs(y) < 1e-5f || std::fabs(x) < 1e-5f || std::fabs(x + y - 2.0f) < 1e-5f;
            const bool onSmaller = x >= 10.0f - 1e-5f &&
                                   (std::fabs(y) < 1e-5f || std::fabs(x - 10.0f) < 1e-5f ||
                                    std::fabs((x - 10.0f) * 0.5f + y - 1.0f) < 1e-5f);
            EXPECT_TRUE(onLarger || onSmaller) << i << ": (" << x << ", " << y << ") on an edge";
        }
    }
}

// A mesh whose triangles have no area (each one's corners on a line) gives every area target 0, which
// the first triangle's running sum already reaches: every birth lies on it, none on the later one.
TEST(MeshShapeSources, AMeshWithoutAreaBearsOnItsFirstTriangle)
{
    NewMesh mesh;
    const Vector3f positions[6] = {Vector3f(0, 0, 0),  Vector3f(1, 0, 0),  Vector3f(2, 0, 0),
                                   Vector3f(10, 0, 0), Vector3f(11, 0, 0), Vector3f(12, 0, 0)};
    mesh->SetVertices(positions, 6);
    const uint16_t both[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(mesh->SetTriangles16(both, 6, 0, kTopologyTriangles, true));
    ShapeModule module;
    module.placementMode = 2;
    Births births;
    EmitFromMesh(module, *mesh, births);
    for (uint32_t i = 0; i < kBirths; i += 7)
    {
        const float x = births.streams->position.x[i];
        ASSERT_TRUE(x >= -1e-5f && x <= 2.0f + 1e-5f) << i << ": x " << x << " on the first triangle";
    }
}

TEST(MeshShapeSources, NormalsOffsetAndDirectBirthsAndColoursTintThem)
{
    NewMesh mesh;
    MakeTwoTriangles(*mesh, false);
    ShapeModule module;
    module.placementMode = 0;
    module.m_MeshNormalOffset = 0.5f;
    module.m_MeshScale = 2.0f;
    Births births;
    EmitFromMesh(module, *mesh, births);
    for (uint32_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ(0.5f, births.streams->position.z[i]) << "half a unit along the normal";
        EXPECT_EQ(0.0f, births.streams->velocity.x[i]);
        EXPECT_EQ(1.0f, births.streams->velocity.z[i]) << "along the normal at the start speed";
        const bool left = births.streams->position.x[i] < 5.0f * 2.0f;
        EXPECT_EQ(left ? Bytes(255, 0, 0, 255) : Bytes(0, 0, 255, 255), births.streams->color[i])
            << "white particles take the vertex colour";
    }

    module.m_UseMeshColors = false;
    Births untinted;
    EmitFromMesh(module, *mesh, untinted);
    EXPECT_EQ(0xFFFFFFFFu, untinted.streams->color[3]) << "without mesh colours the start colour stays";

    NewMesh bare;
    MakeTwoTriangles(*bare, false, false);
    ShapeModule flat;
    Births sideways;
    EmitFromMesh(flat, *bare, sideways);
    EXPECT_EQ(1.0f, sideways.streams->velocity.x[0]) << "no normals: the direction falls back to +x";
    EXPECT_EQ(0.0f, sideways.streams->velocity.z[0]);

    EXPECT_EQ(Bytes(128, 64, 0, 255), MultiplyColorBytes(Bytes(255, 128, 7, 255), Bytes(128, 128, 0, 255)));
}
