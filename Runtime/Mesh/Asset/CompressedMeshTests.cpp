#include "Runtime/Mesh/Asset/CompressedMesh.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A triangle pair of `count` vertices with positions, normals, tangents, byte colours and uv0.
void FillSmallMesh(Mesh& mesh, uint32_t count = 6)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<float> uvs;
    std::vector<uint8_t> colors;
    for (uint32_t v = 0; v < count; ++v)
    {
        const float a = 0.7f * float(v);
        positions.push_back(Vector3f(std::cos(a), std::sin(a), 0.1f * float(v)));
        normals.push_back(Vector3f(0.6f * std::cos(a), 0.6f * std::sin(a), v % 2 == 0 ? 0.8f : -0.8f));
        tangents.push_back(Vector4f(0.8f, 0.0f, v % 3 == 0 ? 0.6f : -0.6f, v % 2 == 0 ? 1.0f : -1.0f));
        uvs.push_back(0.1f * float(v));
        uvs.push_back(1.0f - 0.1f * float(v));
        for (int c = 0; c < 4; ++c)
            colors.push_back(static_cast<uint8_t>(40 * c + 10 * v));
    }
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetTangents(tangents.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUVs(0, uvs.data(), 2, count);
    const uint32_t indices[6] = {0, 1, 2, 2, 1, count - 1};
    ASSERT_TRUE(mesh.SetIndices(indices, 6, 0, kTopologyTriangles, 0));
}

CompressedMesh EncodeMesh(const Mesh& mesh, int level)
{
    CompressedMesh compressed;
    compressed.Encode(mesh, GetMeshCompressionBits(level));
    return compressed;
}

class CompressedMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedBGRA = GetGraphicsCaps()->hasBGRAVertexColors;
        GetGraphicsCaps()->hasBGRAVertexColors = false;
    }
    void TearDown() override { GetGraphicsCaps()->hasBGRAVertexColors = m_SavedBGRA; }
    bool m_SavedBGRA = false;
};

TEST_F(CompressedMeshTest, RowsOfTheLevels)
{
    const MeshCompressionBits one = GetMeshCompressionBits(1);
    const MeshCompressionBits three = GetMeshCompressionBits(3);
    EXPECT_EQ(20, one.position);
    EXPECT_EQ(16, one.uv);
    EXPECT_EQ(10, three.position);
    EXPECT_EQ(4, three.color);
    EXPECT_EQ(-1, GetMeshCompressionBits(0).normal);
}

TEST_F(CompressedMeshTest, EncodeFillsEveryVectorAndDecodeRebuildsTheMesh)
{
    NewMesh source;
    FillSmallMesh(*source);
    const CompressedMesh compressed = EncodeMesh(*source, 1);
    EXPECT_EQ(18u, compressed.m_Vertices.m_NumItems);
    EXPECT_EQ(20, compressed.m_Vertices.m_BitSize);
    EXPECT_EQ(12u, compressed.m_Normals.m_NumItems);
    EXPECT_EQ(6u, compressed.m_NormalSigns.m_NumItems);
    EXPECT_EQ(12u, compressed.m_TangentSigns.m_NumItems);
    EXPECT_EQ(24u, compressed.m_FloatColors.m_NumItems);
    EXPECT_EQ(6u, compressed.m_Triangles.m_NumItems);
    EXPECT_EQ(0x5u, compressed.m_UVInfo) << "set 0 present with 2 components";
    EXPECT_TRUE(compressed.IsConsistent());

    NewMesh copy;
    ASSERT_TRUE(compressed.Decode(*copy));
    ASSERT_EQ(6u, copy->GetVertexCount());
    const uint32_t expectedChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) |
                                      (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0) |
                                      (1u << kVertexChannelTangent);
    EXPECT_EQ(expectedChannels, copy->GetVertexData().GetChannelMask());
    EXPECT_EQ(kVertexFormatUNorm8, copy->GetVertexData().GetChannel(kVertexChannelColor).format);
    std::vector<Vector3f> a(6), b(6), na(6), nb(6);
    std::vector<Vector4f> ta(6), tb(6);
    source->GetVertices(a.data());
    copy->GetVertices(b.data());
    source->GetNormals(na.data());
    copy->GetNormals(nb.data());
    source->GetTangents(ta.data());
    copy->GetTangents(tb.data());
    for (int v = 0; v < 6; ++v)
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR((&a[v].x)[i], (&b[v].x)[i], 1e-5) << v;
            EXPECT_NEAR((&na[v].x)[i], (&nb[v].x)[i], 0.02) << v;
            EXPECT_NEAR((&ta[v].x)[i], (&tb[v].x)[i], 0.02) << v;
        }
        EXPECT_EQ(ta[v].w, tb[v].w) << v;
    }
    std::vector<uint8_t> ca(24), cb(24);
    source->ExtractColors32(ca.data());
    copy->ExtractColors32(cb.data());
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(ca[i], cb[i], 1) << i;
    EXPECT_EQ(0, memcmp(source->GetSharedData().m_IndexBuffer.data(), copy->GetSharedData().m_IndexBuffer.data(), 12));
}

TEST_F(CompressedMeshTest, SkinSchemeStoresWeightsInThirtyFirsts)
{
    struct Case
    {
        float weights[4];
        std::vector<uint32_t> stored;
        std::vector<uint32_t> bones;
        float decoded[4];
        int decodedBones[4];
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0, 0}, {15, 16}, {4, 5}, {15 / 31.0f, 16 / 31.0f, 0, 0}, {4, 5, 0, 0}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {7, 7, 7}, {4, 5, 6, 7}, {7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}, {4, 5, 6, 7}},
        {{0, 0, 0, 0}, {31}, {4}, {1, 0, 0, 0}, {4, 0, 0, 0}},
        {{1, 0, 0, 0}, {31}, {4}, {1, 0, 0, 0}, {4, 0, 0, 0}},
        // The sum reaches 31 on the third weight: no fourth bone, nothing added.
        {{0.9f, 0.1f, 0.05f, 0}, {27, 3, 1}, {4, 5, 6}, {27 / 31.0f, 3 / 31.0f, 1 / 31.0f, 0}, {4, 5, 6, 0}},
    };
    for (const Case& c : cases)
    {
        NewMesh source;
        FillSmallMesh(*source, 4);
        BoneInfluence skin[4] = {};
        for (BoneInfluence& influence : skin)
        {
            for (int i = 0; i < 4; ++i)
            {
                influence.weight[i] = c.weights[i];
                influence.boneIndex[i] = 4 + i;
            }
        }
        ASSERT_TRUE(source->SetBoneWeights(skin, 4));
        const CompressedMesh compressed = EncodeMesh(*source, 2);
        std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), bones(compressed.m_BoneIndices.m_NumItems);
        compressed.m_Weights.Decode(weights.data());
        compressed.m_BoneIndices.Decode(bones.data());
        std::vector<uint32_t> expectedWeights, expectedBones;
        for (int v = 0; v < 4; ++v)
        {
            expectedWeights.insert(expectedWeights.end(), c.stored.begin(), c.stored.end());
            expectedBones.insert(expectedBones.end(), c.bones.begin(), c.bones.end());
        }
        EXPECT_EQ(expectedWeights, weights) << c.weights[0];
        EXPECT_EQ(expectedBones, bones) << c.weights[0];

        NewMesh copy;
        ASSERT_TRUE(compressed.Decode(*copy));
        const dynamic_array<BoneInfluence>& decoded = copy->GetSharedData().m_Skin;
        ASSERT_EQ(4u, decoded.size());
        for (const BoneInfluence& influence : decoded)
        {
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_FLOAT_EQ(c.decoded[i], influence.weight[i]) << c.weights[0] << " " << i;
                EXPECT_EQ(c.decodedBones[i], influence.boneIndex[i]) << c.weights[0] << " " << i;
            }
        }
    }
}

TEST_F(CompressedMeshTest, ColourFormatFollowsTheStoredRange)
{
    struct Case
    {
        float red;
        uint8_t format;
    };
    const Case cases[] = {{-0.5f, kVertexFormatFloat}, {1.5f, kVertexFormatFloat}, {0.25f, kVertexFormatUNorm8}};
    for (const Case& c : cases)
    {
        NewMesh source;
        FillSmallMesh(*source, 4);
        const float colors[16] = {c.red, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
        source->SetColors(colors, 4);
        const CompressedMesh compressed = EncodeMesh(*source, 1);
        NewMesh copy;
        ASSERT_TRUE(compressed.Decode(*copy));
        EXPECT_EQ(c.format, copy->GetVertexData().GetChannel(kVertexChannelColor).format) << c.red;
        float out[16];
        copy->GetColors(out);
        if (c.format == kVertexFormatFloat)
            EXPECT_NEAR(c.red, out[0], 0.01) << c.red;
        else
            EXPECT_NEAR(64 / 255.0f, out[0], 1 / 255.0f) << c.red;
    }
}

TEST_F(CompressedMeshTest, DataWithoutUVInfoTakesOneOrTwoSetsByCount)
{
    NewMesh source;
    FillSmallMesh(*source, 4);
    CompressedMesh compressed = EncodeMesh(*source, 1);
    std::vector<float> uvs(16);
    for (int i = 0; i < 16; ++i)
        uvs[i] = 0.0625f * float(i);
    compressed.m_UV.Encode(uvs.data(), 16, 0, 1, 16, true);
    compressed.m_UVInfo = 0;
    NewMesh copy;
    ASSERT_TRUE(compressed.Decode(*copy));
    const VertexData& data = copy->GetVertexData();
    ASSERT_TRUE(data.HasChannel(kVertexChannelTexCoord0));
    ASSERT_TRUE(data.HasChannel(kVertexChannelTexCoord1));
    EXPECT_EQ(2, data.GetChannel(kVertexChannelTexCoord1).dimension);
    std::vector<float> set1(8);
    copy->GetUVs(1, set1.data(), 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(uvs[8 + i], set1[i], 1e-4) << i;

    compressed.m_UV.Encode(uvs.data(), 8, 0, 1, 16, true);
    NewMesh one;
    ASSERT_TRUE(compressed.Decode(*one));
    EXPECT_TRUE(one->GetVertexData().HasChannel(kVertexChannelTexCoord0));
    EXPECT_FALSE(one->GetVertexData().HasChannel(kVertexChannelTexCoord1));
}

TEST_F(CompressedMeshTest, DamagedFormsDecodeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    };
    const Case cases[] = {
        {"10 position items", [](CompressedMesh& c) { c.m_Vertices.m_NumItems = 10; }},
        {"positions past their bytes", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize(c.m_Vertices.m_Data.size() - 1); }},
        {"position bit size 40", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 40; }},
        {"a huge count at 32 bits", [](CompressedMesh& c) { c.m_Triangles.m_NumItems = 0x80000000u; c.m_Triangles.m_BitSize = 32; }},
        {"indices past their bytes", [](CompressedMesh& c) { c.m_Triangles.m_Data.clear(); }},
        {"normals for other vertices", [](CompressedMesh& c) { c.m_Normals.m_NumItems = 10; }},
        {"normal signs short", [](CompressedMesh& c) { c.m_NormalSigns.m_NumItems = 5; }},
        {"tangent signs short", [](CompressedMesh& c) { c.m_TangentSigns.m_NumItems = 6; }},
        {"colours for other vertices", [](CompressedMesh& c) { c.m_FloatColors.m_NumItems = 20; }},
        {"colour bytes short", [](CompressedMesh& c) { c.m_FloatColors.m_Data.resize(2); }},
        {"UVs fewer than their sets", [](CompressedMesh& c) { c.m_UVInfo |= 0x7u << 4; }},
        {"UV bytes short", [](CompressedMesh& c) { c.m_UV.m_Data.resize(1); }},
        {"weights for fewer vertices", [](CompressedMesh& c) { c.m_Weights.m_NumItems -= 1; }},
        {"bone indices for fewer vertices", [](CompressedMesh& c) { c.m_BoneIndices.m_NumItems = 3; }},
        {"weight bytes short", [](CompressedMesh& c) { c.m_Weights.m_Data.resize(1); }},
    };
    NewMesh source;
    FillSmallMesh(*source);
    BoneInfluence skin[6] = {};
    for (BoneInfluence& influence : skin)
    {
        influence.weight[0] = 0.5f;
        influence.weight[1] = 0.5f;
        influence.boneIndex[1] = 1;
    }
    ASSERT_TRUE(source->SetBoneWeights(skin, 6));
    const CompressedMesh good = EncodeMesh(*source, 2);
    for (const Case& c : cases)
    {
        CompressedMesh damaged = good;
        c.damage(damaged);
        NewMesh mesh;
        FillSmallMesh(*mesh, 3);
        LogCapture log;
        EXPECT_FALSE(damaged.Decode(*mesh)) << c.what;
        EXPECT_EQ(1, log.Count("Corrupt compressed mesh")) << c.what;
        EXPECT_EQ(3u, mesh->GetVertexCount()) << c.what;
        EXPECT_EQ(12u, mesh->GetSharedData().m_IndexBuffer.size()) << c.what;
        EXPECT_TRUE(mesh->GetSharedData().m_Skin.empty()) << c.what;
    }
    NewMesh mesh;
    EXPECT_TRUE(good.Decode(*mesh));
    EXPECT_EQ(6u, mesh->GetSharedData().m_Skin.size());
}
} // namespace
