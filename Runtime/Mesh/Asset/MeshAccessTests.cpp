// Reading and raw writing of streams, the index queries, the skin and its caches, the whole-mesh
// operations and the collision cache behind a stand-in physics module.
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A unit quad in the z = 0 plane, two triangles facing +z.
void MakeQuad(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 4);
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetTriangles32(triangles, 6, 0, kTopologyTriangles, true));
}

TEST(MeshStreamAccess, RawStreamCopiesCheckStreamSizeAndRangeAndMarkTheStreamChanged)
{
    NewMesh made;
    Mesh& mesh = *made;
    MakeQuad(mesh);
    const uint32_t stride = mesh.GetVertexData().GetStream(0).stride;
    ASSERT_EQ(12u, stride);
    LogCapture log;
    std::vector<float> out(12, -7.0f);
    mesh.GetVertexData(out.data(), 16, 4, 0);
    EXPECT_EQ(1, log.Count("Array in GetVertexData() has wrong element size. Got 16 but expected 12."));
    EXPECT_EQ(-7.0f, out[3]) << "a wrong element size copies nothing";
    mesh.GetVertexData(out.data(), 12, 3, 0);
    EXPECT_EQ(1, log.Count("Array in GetVertexData() has wrong size. Got 3 but expected 4."));
    mesh.GetVertexData(out.data(), 12, 4, 4);
    EXPECT_EQ(1, log.Count("Invalid stream index in GetVertexData"));
    EXPECT_EQ(-7.0f, out[3]);

    NullGfxDevice device;
    SetGfxDevice(&device);
    mesh.UpdateGPUBuffers();
    ASSERT_EQ(0, mesh.GetFlags() & kMeshVertexDataChanged);
    mesh.GetVertexData(out.data(), 12, 4, 0);
    EXPECT_EQ(1.0f, out[3]);
    EXPECT_EQ(kMeshVertexDataChanged, mesh.GetFlags() & kMeshVertexDataChanged);

    const float moved[6] = {5, 5, 5, 6, 6, 6};
    log.Clear();
    mesh.SetVertexDataRange(moved, 12, 2, 5, 0);
    mesh.SetVertexDataRange(moved, 12, 3, 2, 0);
    mesh.SetVertexDataRange(moved, 8, 2, 2, 0);
    EXPECT_EQ(1, log.Count("Invalid destOffset in SetVertexDataRange()"));
    EXPECT_EQ(1, log.Count("Invalid count in SetVertexDataRange()"));
    EXPECT_EQ(1, log.Count("Array in SetVertexData() has wrong element size. Got 8 but expected 12."));
    SharedMeshData* held = mesh.AcquireSharedData();
    mesh.SetVertexDataRange(moved, 12, 2, 2, 0);
    std::vector<Vector3f> positions(4);
    mesh.GetVertices(positions.data());
    EXPECT_EQ(Vector3f(0, 0, 0), positions[0]);
    EXPECT_EQ(Vector3f(6, 6, 6), positions[3]);
    float heldPosition[3];
    memcpy(heldPosition, held->vertexData.GetChannelPointer(kVertexChannelVertex, 2), sizeof(heldPosition));
    EXPECT_EQ(1.0f, heldPosition[1]) << "the held record keeps its bytes";
    held->Release();
    made.Destroy();
    SetGfxDevice(nullptr);
}

// Writing a stream in place: only at its own stride, and never into geometry another holder reads.
TEST(MeshStreamAccess, AWritableStreamIsTheMeshsOwnAtItsStrideOnly)
{
    NewMesh made;
    Mesh& mesh = *made;
    EXPECT_EQ(nullptr, mesh.GetWritableVertexStream(0, 12)) << "no vertices";
    const Vector3f corners[2] = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    mesh.SetVertices(corners, 2);
    EXPECT_EQ(nullptr, mesh.GetWritableVertexStream(0, 16));
    EXPECT_EQ(nullptr, mesh.GetWritableVertexStream(kMaxVertexStreams, 12));
    SharedMeshData* held = mesh.AcquireSharedData();
    uint8_t* bytes = mesh.GetWritableVertexStream(0, 12);
    ASSERT_NE(nullptr, bytes);
    const float moved[3] = {7, 8, 9};
    memcpy(bytes + 12, moved, sizeof(moved));
    std::vector<Vector3f> positions(2);
    mesh.GetVertices(positions.data());
    EXPECT_EQ(Vector3f(7, 8, 9), positions[1]);
    float heldPosition[3];
    memcpy(heldPosition, held->vertexData.GetChannelPointer(kVertexChannelVertex, 1), sizeof(heldPosition));
    EXPECT_EQ(4.0f, heldPosition[0]) << "the held record keeps its bytes";
    held->Release();
    made.Destroy();
}

TEST(MeshStreamAccess, OnlyAChangedVertexCountRecomputesTheBounds)
{
    NewMesh made;
    Mesh& mesh = *made;
    MakeQuad(mesh);
    EXPECT_EQ(Vector3f(1, 1, 0), mesh.GetLocalAABB().GetMax());
    const Vector3f far[4] = {Vector3f(0, 0, 0), Vector3f(5, 0, 0), Vector3f(5, 5, 0), Vector3f(0, 5, 0)};
    mesh.SetVertices(far, 4);
    EXPECT_EQ(Vector3f(1, 1, 0), mesh.GetLocalAABB().GetMax()) << "same count: the box is kept";
    std::vector<Vector3f> more(far, far + 4);
    more.push_back(Vector3f(0, 0, 7));
    mesh.SetVertices(more.data(), 5);
    EXPECT_EQ(Vector3f(5, 5, 7), mesh.GetLocalAABB().GetMax());
}

TEST(MeshStreamAccess, ChannelsReadBackConvertedAndMissingOnesAsZeros)
{
    NewMesh made;
    Mesh& mesh = *made;
    MakeQuad(mesh);
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.SetUVs(2, uvs, 2, 4);
    std::vector<float> three(12, -1.0f);
    mesh.GetUVs(2, three.data(), 3);
    EXPECT_EQ((std::vector<float>{1, 1, 0}), std::vector<float>(three.begin() + 6, three.begin() + 9));
    std::vector<Vector3f> normals(4, Vector3f(9, 9, 9));
    mesh.GetNormals(normals.data());
    EXPECT_EQ(Vector3f(0, 0, 0), normals[2]);

    struct Case
    {
        int limit;
        int expected;
    };
    for (const Case& c : {Case{2, -1}, Case{3, -1}, Case{5, 5}, Case{10, 5}})
        EXPECT_EQ(c.expected, mesh.GetHighestTexCoordChannel(c.limit)) << c.limit;
}

TEST(MeshIndexAccess, ThirtyTwoBitIndicesAreCheckedBeforeTruncationAndTrianglesEndAtTheirCount)
{
    NewMesh made;
    Mesh& mesh = *made;
    std::vector<Vector3f> many(65535, Vector3f(0, 0, 0));
    mesh.SetVertices(many.data(), 65535);
    LogCapture log;
    const uint32_t far[3] = {0, 1, 70000};
    EXPECT_FALSE(mesh.SetTriangles32(far, 3, 0, kTopologyTriangles, true));
    EXPECT_EQ(1, log.Count("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
                           "VertexCount: 65535"));
    EXPECT_EQ(0u, mesh.GetTotalIndexCount());

    const uint32_t quads[4] = {0, 1, 65534, 3};
    ASSERT_TRUE(mesh.SetTriangles32(quads, 4, 0, kTopologyQuads, true));
    EXPECT_EQ(65534, mesh.GetSubMeshIndices(0)[2]);
    EXPECT_EQ(nullptr, mesh.GetSubMeshIndices(1));
    uint32_t triangle[3] = {};
    ASSERT_TRUE(mesh.GetTriangle(1, triangle));
    EXPECT_EQ((std::vector<uint32_t>{0, 65534, 3}), std::vector<uint32_t>(triangle, triangle + 3));
    EXPECT_FALSE(mesh.GetTriangle(2, triangle));
    EXPECT_FALSE(mesh.GetTriangle(0xFFFFFFFFu, triangle)) << "3 x index is not allowed to wrap";
    EXPECT_TRUE(mesh.CheckIndicesBelow(65535, nullptr, 0));
    EXPECT_FALSE(mesh.CheckIndicesBelow(65534, nullptr, 0));
    EXPECT_EQ(1u << kTopologyQuads, mesh.GetTopologyMask());
    EXPECT_FALSE(mesh.AllSubMeshesAtMost300Vertices());
    // The triangle list is topology 0: its bit is the lowest.
    const uint32_t oneTriangle[3] = {0, 1, 65534};
    ASSERT_TRUE(mesh.SetTriangles32(oneTriangle, 3, 0, kTopologyTriangles, true));
    EXPECT_EQ(1u << kTopologyTriangles, mesh.GetTopologyMask());
}

class MeshSkinTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)};
        m_Mesh.SetVertices(positions, 3);
        const float uvs[6] = {0, 0, 1, 0, 0, 1};
        m_Mesh.SetUVs(0, uvs, 2, 3);
    }
    NewMesh m_Made;
    Mesh& m_Mesh = *m_Made;
};

TEST_F(MeshSkinTest, SmallerInfluenceFormsNormaliseTheTwoStrongestWeights)
{
    const BoneInfluence skin[3] = {BoneInfluence{{0.6f, 0.2f, 0.2f, 0}, {3, 1, 2, 0}},
                                   BoneInfluence{{0, 0, 0, 0}, {4, 5, 0, 0}}, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}}};
    LogCapture log;
    EXPECT_FALSE(m_Mesh.SetBoneWeights(skin, 2));
    EXPECT_EQ(1, log.Count("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                           "Mesh.vertices array."));
    ASSERT_TRUE(m_Mesh.SetBoneWeights(skin, 3));
    EXPECT_EQ(1, m_Mesh.GetVertexData().GetChannel(kVertexChannelTexCoord0).stream) << "a skinned mesh splits its streams";

    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(m_Mesh.GetBoneInfluences(2));
    ASSERT_NE(nullptr, two);
    EXPECT_FLOAT_EQ(0.75f, two[0].weight[0]);
    EXPECT_FLOAT_EQ(0.25f, two[0].weight[1]);
    EXPECT_EQ(3, two[0].boneIndex[0]);
    EXPECT_EQ(1.0f, two[1].weight[0]) << "no weight on either bone follows the first";
    EXPECT_EQ(0.0f, two[1].weight[1]);
    const int32_t* one = static_cast<const int32_t*>(m_Mesh.GetBoneInfluences(1));
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(4, one[1]);
    EXPECT_EQ(nullptr, m_Mesh.GetBoneInfluences(3));
    EXPECT_TRUE(m_Mesh.BoneIndicesBelow(6));
    EXPECT_FALSE(m_Mesh.BoneIndicesBelow(5));

    ASSERT_TRUE(m_Mesh.SetBoneWeights(nullptr, 0));
    EXPECT_EQ(nullptr, m_Mesh.GetBoneInfluences(4));
}

TEST_F(MeshSkinTest, BoneBoundsLieInBindSpaceAndABadBoneIndexEmptiesThem)
{
    Matrix4x4f poses[2];
    poses[0].MakeIdentity();
    poses[1].MakeTranslation(Vector3f(10, 0, 0));
    m_Mesh.SetBindposes(poses, 2);
    const BoneInfluence skin[3] = {BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}}, BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                   BoneInfluence{{0, 1, 0, 0}, {0, 1, 0, 0}}};
    ASSERT_TRUE(m_Mesh.SetBoneWeights(skin, 3));
    const dynamic_array<MinMaxAABB>& bounds = m_Mesh.GetCachedBoneBounds();
    ASSERT_EQ(2u, bounds.size());
    EXPECT_EQ(Vector3f(0, 0, 0), bounds[0].min);
    EXPECT_EQ(Vector3f(1, 2, 0), bounds[0].max);
    EXPECT_EQ(Vector3f(10, 0, 0), bounds[1].min) << "vertex 0 has no weight on bone 1";
    EXPECT_EQ(Vector3f(10, 2, 3), bounds[1].max);

    for (int32_t bad : {2, -1})
    {
        const BoneInfluence wrong[3] = {BoneInfluence{{1, 0, 0, 0}, {bad, 0, 0, 0}}, skin[1], skin[2]};
        ASSERT_TRUE(m_Mesh.SetBoneWeights(wrong, 3));
        LogCapture log;
        EXPECT_TRUE(m_Mesh.GetCachedBoneBounds().empty()) << bad;
        EXPECT_EQ(1, log.Count("Bone influences index is not within the number of bones.")) << bad;
    }
}

TEST_F(MeshSkinTest, AHeldRecordKeepsItsTwoBoneCacheWhenTheMeshReplacesItsWeights)
{
    const BoneInfluence skin[3] = {BoneInfluence{{0.6f, 0.2f, 0.2f, 0}, {3, 1, 2, 0}}, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}}};
    ASSERT_TRUE(m_Mesh.SetBoneWeights(skin, 3));
    ASSERT_NE(nullptr, m_Mesh.GetBoneInfluences(2));
    SharedMeshData* held = m_Mesh.AcquireSharedData();
    const BoneInfluence2* cache = held->twoBoneCache.data();
    ASSERT_TRUE(m_Mesh.SetBoneWeights(skin, 3));
    ASSERT_EQ(3u, held->twoBoneCache.size());
    EXPECT_EQ(cache, held->twoBoneCache.data());
    EXPECT_FLOAT_EQ(0.75f, cache[0].weight[0]);
    held->Release();
}

TEST(MeshWholeOperations, RecalculatedNormalsAreSmoothAndUnit)
{
    NewMesh made;
    Mesh& mesh = *made;
    // Two faces folded along the y axis, 90 degrees apart.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)};
    mesh.SetVertices(positions, 4);
    const uint32_t triangles[6] = {0, 1, 2, 0, 3, 1};
    ASSERT_TRUE(mesh.SetTriangles32(triangles, 6, 0, kTopologyTriangles, true));
    mesh.RecalculateNormals();
    std::vector<Vector3f> normals(4);
    mesh.GetNormals(normals.data());
    const float h = std::sqrt(0.5f);
    EXPECT_TRUE(CompareApproximately(Vector3f(-h, 0, -h), normals[0], 1e-5f));
    EXPECT_TRUE(CompareApproximately(Vector3f(-h, 0, -h), normals[1], 1e-5f)) << "the shared edge sums both faces";
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 0, -1), normals[2], 1e-5f));
    EXPECT_TRUE(CompareApproximately(Vector3f(-1, 0, 0), normals[3], 1e-5f));
}

TEST(MeshWholeOperations, ANonUniformTransformedCopyKeepsNormalsUnitAndPerpendicular)
{
    NewMesh sourceMade;
    Mesh& source = *sourceMade;
    // A slanted face: its normal is not an axis, so a non-uniform scale tilts it.
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 1, 0)};
    source.SetVertices(positions, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(source.SetTriangles32(triangle, 3, 0, kTopologyTriangles, true));
    source.RecalculateNormals();
    const Vector4f tangents[3] = {Vector4f(1, 0, 1, -1), Vector4f(1, 0, 1, -1), Vector4f(1, 0, 1, -1)};
    source.SetTangents(tangents, 3);

    Matrix4x4f matrix;
    matrix.MakeTRS(Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(3, 1, 0.5f));
    NewMesh copyMade;
    Mesh& copy = *copyMade;
    copy.CopyTransformed(source, matrix);
    std::vector<Vector3f> p(3), n(3);
    copy.GetVertices(p.data());
    copy.GetNormals(n.data());
    EXPECT_EQ(Vector3f(8, 0, 0.5f), p[1]);
    const Vector3f e1 = p[1] - p[0], e2 = p[2] - p[0];
    for (const Vector3f& normal : n)
    {
        EXPECT_NEAR(1.0f, Magnitude(normal), 1e-5f);
        EXPECT_NEAR(0.0f, Dot(normal, e1), 1e-5f);
        EXPECT_NEAR(0.0f, Dot(normal, e2), 1e-5f);
    }
    std::vector<Vector4f> t(3);
    copy.GetTangents(t.data());
    EXPECT_NEAR(1.0f, std::sqrt(t[0].x * t[0].x + t[0].y * t[0].y + t[0].z * t[0].z), 1e-5f);
    EXPECT_EQ(-1.0f, t[0].w);
    EXPECT_EQ(3u, copy.GetTotalIndexCount());
    EXPECT_EQ(source.GetLocalAABB().m_Center, copy.GetLocalAABB().m_Center) << "the box is copied, not transformed";
}

// Cooks a distinct handle per request and counts what it is asked.
class CountingPhysics : public PhysicsInterface
{
public:
    PhysicsMeshShape* CreateKitMeshFromBytes(bool, const void*, uint32_t) override { return nullptr; }
    bool CookMeshToBytes(Mesh&, bool, bool, bool, dynamic_array<uint8_t>&) override { return false; }
    PhysicsMeshShape* CreateKitMeshFromMesh(Mesh&, bool convex, bool, const Matrix4x4f& transform, int32_t, float) override
    {
        ++(convex ? convexCooks : triangleCooks);
        identityTransforms += transform.IsIdentity(0.0f) ? 1 : 0;
        return reinterpret_cast<PhysicsMeshShape*>(&shapes[convex ? 0 : 1]);
    }
    void ReleaseKitConvexMesh(PhysicsMeshShape*) override { ++convexReleases; }
    void ReleaseKitTriangleMesh(PhysicsMeshShape*) override { ++triangleReleases; }
    int convexCooks = 0, triangleCooks = 0, identityTransforms = 0, convexReleases = 0, triangleReleases = 0;
    char shapes[2] = {};
};

class MeshCollisionTest : public testing::Test
{
protected:
    void SetUp() override { SetPhysicsInterface(&m_Physics); }
    void TearDown() override { SetPhysicsInterface(nullptr); }
    CountingPhysics m_Physics;
};

TEST_F(MeshCollisionTest, UsageFlagsCookEachShapeOnceAndOnlyCookedShapesGoStale)
{
    struct Case
    {
        int flags;
        int convex;
        int triangle;
    };
    for (const Case& c : {Case{6, 1, 1}, Case{0, 0, 0}, Case{2, 1, 0}, Case{4, 0, 1}})
    {
        m_Physics = CountingPhysics();
        {
            NewMesh made;
            MakeQuad(*made);
            MeshCollisionData& collision = made->GetCollisionData();
            const std::vector<Vector3f> moved(4, Vector3f(1, 1, 1));
            made->SetVertices(moved.data(), 4);
            EXPECT_FALSE(collision.IsStale()) << "nothing cooked, nothing stale";
            collision.CreateFromUsageFlags(*made, c.flags);
            collision.CreateFromUsageFlags(*made, c.flags);
            EXPECT_EQ(c.convex, m_Physics.convexCooks) << c.flags;
            EXPECT_EQ(c.triangle, m_Physics.triangleCooks) << c.flags;
            EXPECT_EQ(c.convex + c.triangle, m_Physics.identityTransforms);
            made->SetVertices(moved.data(), 4);
            EXPECT_EQ(c.flags != 0, collision.IsStale()) << c.flags;
        }
        EXPECT_EQ(c.convex, m_Physics.convexReleases) << "the mesh's end gives its shapes back";
        EXPECT_EQ(c.triangle, m_Physics.triangleReleases);
    }
}

TEST(MeshCollision, WithoutAPhysicsModuleNothingIsCooked)
{
    NewMesh made;
    MakeQuad(*made);
    EXPECT_EQ(nullptr, made->GetCollisionData().GetTriangleMesh(*made));
    EXPECT_EQ(nullptr, made->GetCollisionData().CreateFromUsageFlags(*made, 6));
}

TEST(MeshCollision, TransformedPointsGiveTheAreaOfTheirTriangles)
{
    const uint32_t triangles[9] = {0, 1, 2, 0, 2, 3, 0, 1, 9};
    Matrix4x4f matrix;
    matrix.MakeScale(Vector3f(2, 3, 1));
    // Each triangle of the scaled unit square covers 3; a triangle cut short by the count and one
    // naming a missing point add nothing.
    const struct
    {
        size_t indexCount;
        float area;
    } cases[] = {{5, 3.0f}, {6, 6.0f}, {8, 6.0f}, {9, 6.0f}};
    for (const auto& c : cases)
    {
        Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        EXPECT_FLOAT_EQ(c.area, TransformPointsAndComputeArea(matrix, triangles, c.indexCount, points, 4)) << c.indexCount;
        EXPECT_EQ(Vector3f(2, 3, 0), points[2]) << c.indexCount;
    }
}
} // namespace
