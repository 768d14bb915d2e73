// Meshes cooked by the real kit: a round hull of too many vertices only with inflation (and a
// positive skin width), triangle meshes with their winding and remap table, baked bytes read back
// and refused when they are not the kit's, and the cooking parameters put back every time.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace CollisionMeshCookingTesting
{
class CollisionMeshCookingTest : public PhysicsWorldTest
{
protected:
    // 2,000 points spread over the unit sphere, every one of them on its hull.
    static void Sphere(Mesh& mesh)
    {
        std::vector<Vector3f> points;
        const int count = 2000;
        for (int i = 0; i < count; ++i)
        {
            const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(count);
            const float r = std::sqrt(1.0f - y * y);
            const float angle = 2.3999632f * float(i);
            points.push_back(Vector3f(r * std::cos(angle), y, r * std::sin(angle)));
        }
        std::vector<uint32_t> indices;
        for (int i = 0; i + 2 < count; i += 3)
        {
            indices.push_back(uint32_t(i));
            indices.push_back(uint32_t(i + 1));
            indices.push_back(uint32_t(i + 2));
        }
        mesh.SetName("Ball");
        mesh.SetVertices(points.data(), uint32_t(points.size()));
        ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kTopologyTriangles, 0));
    }
    static void Quad(Mesh& mesh)
    {
        const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1)};
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh.SetName("Floor");
        mesh.SetVertices(points, 4);
        ASSERT_TRUE(mesh.SetIndices(indices, 6, 0, kTopologyTriangles, 0));
    }
    void ExpectParamsKept(float skinWidth, uint32_t platform) const
    {
        EXPECT_EQ(skinWidth, GetPhysicsCooking()->getParams().skinWidth);
        EXPECT_EQ(platform, GetPhysicsCooking()->getParams().targetPlatform);
    }
};

TEST_F(CollisionMeshCookingTest, ARoundHullOfTooManyVerticesCooksOnlyInflatedWithASkin)
{
    NewMesh ball;
    Sphere(*ball);
    const float skin = GetPhysicsCooking()->getParams().skinWidth;
    const uint32_t platform = GetPhysicsCooking()->getParams().targetPlatform;
    const std::string failure =
        "Failed to create Convex Mesh from source mesh \"Ball\". Source mesh is likely have too many smooth surface "
        "regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and "
        "increase the Skin Width sufficiently for this mesh.";
    struct Case
    {
        bool inflate;
        float skinWidth;
        bool cooks;
    };
    const Case cases[] = {{false, 0.01f, false}, {true, 0.01f, true}, {true, 0.0f, false}, {true, -1.0f, false}};
    for (const Case& c : cases)
    {
        LogCapture log;
        PhysicsMeshShape* made =
            CreateCollisionMesh(*ball, true, c.inflate, Matrix4x4f::kIdentity, kCollisionMeshNoScale, c.skinWidth);
        EXPECT_EQ(c.cooks, made != nullptr) << c.inflate << " " << c.skinWidth;
        EXPECT_EQ(c.cooks ? 0 : 1, log.Count(failure)) << c.inflate << " " << c.skinWidth;
        ExpectParamsKept(skin, platform);
        if (made == nullptr)
            continue;
        PhysicsKit::KitConvexMesh* hull = static_cast<PhysicsKit::KitConvexMesh*>(made);
        EXPECT_LE(hull->getNbVertices(), 256u);
        EXPECT_GE(hull->getNbVertices(), 4u);
        // Grown by the skin: the hull reaches past the sphere somewhere.
        float reach = 0.0f;
        for (uint32_t i = 0; i < hull->getNbVertices(); ++i)
            reach = std::fmax(reach, Magnitude(hull->getVertices()[i]));
        EXPECT_GT(reach, 1.0f);
        hull->release();
    }
}

TEST_F(CollisionMeshCookingTest, TriangleMeshesKeepTheirTrianglesFlippedWhenMirroredAndMovedByTheTransform)
{
    NewMesh floor;
    Quad(*floor);
    Matrix4x4f twice = Matrix4x4f::kIdentity;
    twice.m_Data[0] = 2.0f;
    struct Case
    {
        int32_t scaleFlags;
        std::vector<uint16_t> triangles;
        float farX;
    };
    const Case cases[] = {
        {kCollisionMeshNoScale, {0, 1, 2, 0, 2, 3}, 1.0f},
        {kCollisionMeshNonUniformScale, {0, 1, 2, 0, 2, 3}, 2.0f},
        {kCollisionMeshNonUniformScale | kCollisionMeshOddNegativeScale, {0, 2, 1, 0, 3, 2}, 2.0f},
    };
    for (const Case& c : cases)
    {
        PhysicsMeshShape* made = CreateCollisionMesh(*floor, false, false, twice, c.scaleFlags, 0.01f);
        ASSERT_NE(nullptr, made) << c.scaleFlags;
        PhysicsKit::KitTriangleMesh* mesh = static_cast<PhysicsKit::KitTriangleMesh*>(made);
        ASSERT_EQ(2u, mesh->getNbTriangles());
        EXPECT_EQ(c.triangles, std::vector<uint16_t>(mesh->getTriangles(), mesh->getTriangles() + 6)) << c.scaleFlags;
        EXPECT_EQ(0u, mesh->getTrianglesRemap()[0]);
        EXPECT_EQ(1u, mesh->getTrianglesRemap()[1]);
        EXPECT_EQ(c.farX, mesh->getVertices()[1].x) << c.scaleFlags;
        mesh->release();
    }
}

TEST_F(CollisionMeshCookingTest, BakedBytesReadBackAndOthersAreRefused)
{
    NewMesh floor;
    Quad(*floor);
    const float skin = GetPhysicsCooking()->getParams().skinWidth;
    const uint32_t platform = GetPhysicsCooking()->getParams().targetPlatform;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(BakeCollisionMeshData(*floor, false, false, true, bytes));
    ExpectParamsKept(skin, platform);
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "ZTRI", 4));
    PhysicsMeshShape* read = ReadBakedCollisionMesh(bytes.data(), uint32_t(bytes.size()), false);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(2u, static_cast<PhysicsKit::KitTriangleMesh*>(read)->getNbTriangles());
    static_cast<PhysicsKit::KitTriangleMesh*>(read)->release();

    // A hull read as a triangle mesh, a bad tag, a cut-off copy and a count past the bytes: null.
    EXPECT_EQ(nullptr, ReadBakedCollisionMesh(bytes.data(), uint32_t(bytes.size()), true));
    dynamic_array<uint8_t> badTag(bytes, kMemTempAlloc);
    badTag[0] = 'X';
    EXPECT_EQ(nullptr, ReadBakedCollisionMesh(badTag.data(), uint32_t(badTag.size()), false));
    EXPECT_EQ(nullptr, ReadBakedCollisionMesh(bytes.data(), uint32_t(bytes.size() - 3), false));
    dynamic_array<uint8_t> hugeCount(bytes, kMemTempAlloc);
    const uint32_t triangles = 0x7FFFFFFFu;
    std::memcpy(hugeCount.data() + 12, &triangles, sizeof(triangles));
    EXPECT_EQ(nullptr, ReadBakedCollisionMesh(hugeCount.data(), uint32_t(hugeCount.size()), false));

    // A failed bake empties the array.
    NewMesh empty;
    EXPECT_FALSE(BakeCollisionMeshData(*empty, true, false, false, bytes));
    EXPECT_EQ(0u, bytes.size());
    ExpectParamsKept(skin, platform);
}
} // namespace CollisionMeshCookingTesting
