#include "Runtime/Mesh/BlendShapeData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(BlendShapeData, OnlyVerticesThatMoveAreStoredAndReadBackAtTheirIndices)
{
    BlendShapeData data;
    // Vertex 0 does not move (below 1e-5 in every delta), 1 moves by its position, 2 by its normal only,
    // 3 by its tangent only.
    const std::vector<Vector3f> positions = {{0.000005f, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Vector3f> normals = {{0, 0.000005f, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    const std::vector<Vector3f> tangents = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}};
    BlendShape frame;
    data.AddFrameVertices(frame, 4, positions.data(), normals.data(), tangents.data());
    ASSERT_EQ(3u, frame.vertexCount);
    EXPECT_EQ(0u, frame.firstVertex);
    EXPECT_TRUE(frame.hasNormals);
    EXPECT_TRUE(frame.hasTangents);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}),
              (std::vector<uint32_t>{data.vertices[0].index, data.vertices[1].index, data.vertices[2].index}));

    std::vector<Vector3f> outPositions(4, Vector3f(9, 9, 9));
    std::vector<Vector3f> outNormals(4, Vector3f(9, 9, 9));
    data.GetFrameDeltas(frame, 4, outPositions.data(), outNormals.data(), nullptr);
    EXPECT_EQ(0.0f, outPositions[0].x) << "cleared";
    EXPECT_EQ(3.0f, outPositions[1].z);
    EXPECT_EQ(1.0f, outNormals[2].y);
    EXPECT_EQ(0.0f, outNormals[3].y);

    // A second frame without normals: its records follow the first's; normals read as zero.
    BlendShape second;
    data.AddFrameVertices(second, 4, positions.data(), nullptr, nullptr);
    EXPECT_EQ(3u, second.firstVertex);
    EXPECT_EQ(1u, second.vertexCount);
    EXPECT_FALSE(second.hasNormals);
    data.GetFrameDeltas(second, 4, outPositions.data(), outNormals.data(), nullptr);
    EXPECT_EQ(2.0f, outPositions[1].y);
    EXPECT_EQ(0.0f, outNormals[2].y);
}

// Stored data may name vertices a smaller mesh does not have: those records are not written.
TEST(BlendShapeData, RecordsBeyondTheVertexCountAreNotWritten)
{
    BlendShapeData data;
    const std::vector<Vector3f> positions = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}};
    BlendShape frame;
    data.AddFrameVertices(frame, positions.size(), positions.data(), nullptr, nullptr);
    ASSERT_EQ(2u, frame.vertexCount);
    std::vector<Vector3f> out(6, Vector3f(9, 9, 9));
    data.GetFrameDeltas(frame, 3, out.data(), nullptr, nullptr);
    EXPECT_EQ(1.0f, out[0].x);
    EXPECT_EQ(0.0f, out[2].x);
    EXPECT_EQ(9.0f, out[5].x) << "beyond the three vertices asked for";
}

TEST(BlendShapeData, ChannelsAreFoundByTheirExactBytesAndHashTheirNames)
{
    BlendShapeData data;
    data.channels.resize(2);
    data.channels[0].Set("Smile", 0, 2);
    data.channels[1].Set("smile", 2, 1);
    EXPECT_EQ(0, data.FindChannel("Smile"));
    EXPECT_EQ(1, data.FindChannel("smile"));
    EXPECT_EQ(-1, data.FindChannel("Smil"));
    EXPECT_EQ(-1, data.FindChannel("Smiles"));
    EXPECT_EQ(2, data.channels[1].frameIndex);
    EXPECT_EQ(1, data.channels[1].frameCount);
    // CRC-32 of "Smile", computed outside the engine.
    EXPECT_EQ(0xC34B2C0Bu, data.channels[0].nameHash);
}
} // namespace
