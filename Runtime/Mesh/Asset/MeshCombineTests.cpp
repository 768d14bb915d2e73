#include "Runtime/Mesh/Asset/MeshCombine.h"

#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A cube of 24 vertices (four per face), 36 indices; vertex i sits at x = i and has uv (i, 2i).
void MakeCube(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs;
    for (int i = 0; i < 24; ++i)
    {
        positions.emplace_back(static_cast<float>(i), 1.0f, 2.0f);
        normals.emplace_back(1.0f, 0.0f, 0.0f);
        uvs.push_back(static_cast<float>(i));
        uvs.push_back(static_cast<float>(2 * i));
    }
    std::vector<uint16_t> indices;
    for (int face = 0; face < 6; ++face)
    {
        const uint16_t v = static_cast<uint16_t>(4 * face);
        for (uint16_t corner : {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)})
            indices.push_back(corner);
    }
    mesh.SetVertices(positions.data(), 24);
    mesh.SetNormals(normals.data(), 24);
    mesh.SetUVs(0, uvs.data(), 2, 24);
    ASSERT_TRUE(mesh.SetTriangles16(indices.data(), 36, 0, 0, true));
}

std::vector<uint32_t> Triangles(const Mesh& mesh, uint32_t subMesh)
{
    dynamic_array<uint32_t> out(kMemTempAlloc);
    mesh.GetTriangles(out, subMesh);
    return std::vector<uint32_t>(out.begin(), out.end());
}

std::vector<float> UVs(const Mesh& mesh, int set, int dimension)
{
    std::vector<float> out(static_cast<size_t>(mesh.GetVertexCount()) * dimension);
    mesh.GetUVs(set, out.data(), dimension);
    return out;
}

CombineInstance Instance(Mesh& mesh, const Matrix4x4f& transform = Matrix4x4f::kIdentity)
{
    CombineInstance instance;
    instance.mesh = &mesh;
    instance.transform = transform;
    return instance;
}

TEST(CombineMeshes, TwoCubesMergeIntoOneSubmeshOrKeepOneEach)
{
    NewMesh first, second, target;
    MakeCube(*first);
    MakeCube(*second);
    const CombineInstance inputs[2] = {Instance(*first), Instance(*second)};

    CombineMeshes(inputs, 2, *target, true, true);
    EXPECT_EQ(48u, target->GetVertexCount());
    ASSERT_EQ(1u, target->GetSubMeshCount());
    const std::vector<uint32_t> merged = Triangles(*target, 0);
    ASSERT_EQ(72u, merged.size());
    const std::vector<uint32_t> cube = Triangles(*first, 0);
    for (size_t i = 0; i < 36; ++i)
        EXPECT_EQ(cube[i] + 24, merged[36 + i]);

    CombineMeshes(inputs, 2, *target, false, true);
    ASSERT_EQ(2u, target->GetSubMeshCount());
    EXPECT_EQ(cube, Triangles(*target, 0));
    EXPECT_EQ(36u, Triangles(*target, 1).size());
    EXPECT_EQ(24u, Triangles(*target, 1)[0]);
}

TEST(CombineMeshes, MirroringTransformReversesTheWindingAndTransformsNormals)
{
    NewMesh cube, target;
    MakeCube(*cube);
    Matrix4x4f mirror;
    mirror.MakeScale(Vector3f(-1.0f, 1.0f, 1.0f));
    const CombineInstance input = Instance(*cube, mirror);
    CombineMeshes(&input, 1, *target, true, true);
    std::vector<uint32_t> expected = Triangles(*cube, 0);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(expected, Triangles(*target, 0));
    std::vector<Vector3f> normals(24), positions(24);
    target->GetNormals(normals.data());
    target->GetVertices(positions.data());
    EXPECT_EQ(-1.0f, normals[3].x);
    EXPECT_EQ(0.0f, normals[3].y);
    EXPECT_EQ(-3.0f, positions[3].x);
}

TEST(CombineMeshes, LightmapScaleOffsetMakesTheSecondSetFromTheFirst)
{
    NewMesh cube, target;
    MakeCube(*cube);
    CombineInstance input = Instance(*cube);
    input.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    CombineMeshes(&input, 1, *target, true, false);
    ASSERT_TRUE(target->GetVertexData().HasChannel(kVertexChannelTexCoord1));
    const std::vector<float> lightmap = UVs(*target, 1, 2);
    EXPECT_EQ(0.25f + 0.5f * 3.0f, lightmap[6]);
    EXPECT_EQ(0.5f * 6.0f, lightmap[7]);
    EXPECT_EQ(UVs(*cube, 0, 2), UVs(*target, 0, 2)) << "set 0 stays as it was";
}

TEST(CombineMeshes, TexCoordSetsArePaddedToTheWidestAndFilledFromLowerSets)
{
    NewMesh wide, narrow, target;
    MakeCube(*wide);
    std::vector<float> three;
    for (int i = 0; i < 24; ++i)
        three.insert(three.end(), {1.0f, 2.0f, 3.0f});
    wide->SetUVs(0, three.data(), 3, 24);
    MakeCube(*narrow);
    std::vector<float> two(48, 7.0f);
    narrow->SetUVs(1, two.data(), 2, 24);
    const CombineInstance inputs[2] = {Instance(*wide), Instance(*narrow)};
    CombineMeshes(inputs, 2, *target, true, false);
    EXPECT_EQ(3, target->GetVertexData().GetChannel(kVertexChannelTexCoord0).dimension);
    EXPECT_EQ(3, target->GetVertexData().GetChannel(kVertexChannelTexCoord1).dimension);
    const std::vector<float> set1 = UVs(*target, 1, 3);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f}), std::vector<float>(set1.begin(), set1.begin() + 3))
        << "the first input's set 1 comes from its set 0";
    EXPECT_EQ((std::vector<float>{7.0f, 7.0f, 0.0f}), std::vector<float>(set1.begin() + 72, set1.begin() + 75));
    const std::vector<float> set0 = UVs(*target, 0, 3);
    EXPECT_EQ((std::vector<float>{5.0f, 10.0f, 0.0f}), std::vector<float>(set0.begin() + 87, set0.begin() + 90));
}

TEST(CombineMeshes, ASetOfOneComponentWidensToTwoWithZeroes)
{
    NewMesh single, target;
    MakeCube(*single);
    std::vector<float> one;
    for (int i = 0; i < 24; ++i)
        one.push_back(0.5f * static_cast<float>(i));
    single->SetUVs(0, one.data(), 1, 24);
    ASSERT_EQ(1, single->GetVertexData().GetChannel(kVertexChannelTexCoord0).dimension);
    CombineInstance input = Instance(*single);
    CombineMeshes(&input, 1, *target, true, false);
    EXPECT_EQ(2, target->GetVertexData().GetChannel(kVertexChannelTexCoord0).dimension);
    const std::vector<float> set0 = UVs(*target, 0, 2);
    EXPECT_EQ((std::vector<float>{1.5f, 0.0f}), std::vector<float>(set0.begin() + 6, set0.begin() + 8));
}

TEST(CombineMeshes, NullInputsAreSkippedAndTheTargetAsInputIsRefused)
{
    NewMesh first, second, target;
    MakeCube(*first);
    MakeCube(*second);
    CombineInstance inputs[3] = {Instance(*first), CombineInstance(), Instance(*second)};
    {
        LogCapture log;
        CombineMeshes(inputs, 3, *target, true, false);
        EXPECT_EQ(1, log.Count("Combine mesh instance 1 is null."));
        EXPECT_EQ(48u, target->GetVertexCount());
        EXPECT_EQ(24u, Triangles(*target, 0)[36]);
    }
    target->SetName("Target");
    inputs[1] = Instance(*target);
    LogCapture log;
    CombineMeshes(inputs, 3, *target, true, false);
    EXPECT_EQ(1, log.Count("Cannot combine into a mesh that is also in the CombineInstances input: Target"));
    EXPECT_EQ(48u, target->GetVertexCount());
    EXPECT_EQ(72u, Triangles(*target, 0).size());

    target->SetIsReadable(false);
    CombineMeshes(inputs, 1, *target, true, false);
    EXPECT_EQ(1, log.Count("Cannot combine into mesh that does not allow access: Target"));
}

TEST(CombineMeshes, UnskinnedInputsGetZeroWeightsAndLaterBonesAreOffset)
{
    NewMesh skinned, plain, skinnedAgain, target;
    for (Mesh* mesh : {&*skinned, &*plain, &*skinnedAgain})
        MakeCube(*mesh);
    std::vector<BoneInfluence> influences(24);
    for (BoneInfluence& influence : influences)
        influence = BoneInfluence{{1.0f, 0.0f, 0.0f, 0.0f}, {1, 0, 0, 0}};
    const Matrix4x4f poses[2] = {Matrix4x4f::kIdentity, Matrix4x4f::kIdentity};
    for (Mesh* mesh : {&*skinned, &*skinnedAgain})
    {
        ASSERT_TRUE(mesh->SetBoneWeights(influences.data(), 24));
        mesh->SetBindposes(poses, 2);
    }
    const CombineInstance inputs[3] = {Instance(*skinned), Instance(*plain), Instance(*skinnedAgain)};
    CombineMeshes(inputs, 3, *target, true, false);
    const dynamic_array<BoneInfluence>& skin = target->GetSharedData().m_Skin;
    ASSERT_EQ(72u, skin.size());
    EXPECT_EQ(1, skin[0].boneIndex[0]);
    EXPECT_EQ(0.0f, skin[30].weight[0]);
    EXPECT_EQ(0, skin[30].boneIndex[0]);
    EXPECT_EQ(3, skin[50].boneIndex[0]);
    EXPECT_EQ(4u, target->GetSharedData().m_BindPose.size());
    std::vector<Vector3f> positions(72);
    target->GetVertices(positions.data());
    EXPECT_EQ(5.0f, positions[53].x) << "the vertices survive the skin's stream split";
}

TEST(CombineMeshes, QuadSubmeshesCombineAsTrianglesWithoutAnUpload)
{
    NewMesh quads, target;
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quads->SetVertices(positions, 4);
    const uint16_t quad[4] = {0, 1, 2, 3};
    ASSERT_TRUE(quads->SetTriangles16(quad, 4, 0, 2, true));
    CombineInstance inputs[2] = {Instance(*quads), Instance(*quads)};
    CombineMeshes(inputs, 2, *target, true, false);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), Triangles(*target, 0));
}

TEST(CombineMeshes, MoreVerticesThanSixteenBitIndicesReachAreRefused)
{
    NewMesh big, target;
    std::vector<Vector3f> positions(32768, Vector3f(1.0f, 2.0f, 3.0f));
    big->SetVertices(positions.data(), 32768);
    NewMesh cube;
    MakeCube(*cube);
    const CombineInstance old = Instance(*cube);
    CombineMeshes(&old, 1, *target, true, false);
    target->SetName("Big");
    const CombineInstance inputs[2] = {Instance(*big), Instance(*big)};
    LogCapture log;
    CombineMeshes(inputs, 2, *target, true, false);
    EXPECT_EQ(1, log.Count("Cannot combine into mesh Big: 65536 vertices exceed 65535"));
    EXPECT_EQ(24u, target->GetVertexCount());
    EXPECT_EQ(36u, Triangles(*target, 0).size());

    // Just below the limit, and past what the mesh's own vertex writer takes (65000).
    std::vector<Vector3f> rest(32767, Vector3f(4.0f, 5.0f, 6.0f));
    NewMesh smaller;
    smaller->SetVertices(rest.data(), 32767);
    const CombineInstance fits[2] = {Instance(*big), Instance(*smaller)};
    CombineMeshes(fits, 2, *target, true, false);
    ASSERT_EQ(65535u, target->GetVertexCount());
    std::vector<Vector3f> combined(65535);
    target->GetVertices(combined.data());
    EXPECT_EQ(4.0f, combined[65534].x);
}
} // namespace
