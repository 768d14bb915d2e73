#include "Runtime/Mesh/BlendShapeData.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{
TEST(BlendShapeData, OnlyVerticesThatMoveAreStoredAndReadBackAtTheirIndices)
{
    BlendShapeData data;
    // Vertex 0 does not move (below 1e-5 in every offset), 1 moves by its position, 2 by its normal
    // only, 3 by its tangent only.
    const std::vector<Vector3f> positions = {{0.000005f, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Vector3f> normals = {{0, 0.000005f, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    const std::vector<Vector3f> tangents = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}};
    MeshBlendShape frame;
    data.AddFrame(positions.data(), normals.data(), tangents.data(), 4, frame);
    ASSERT_EQ(3u, frame.vertexCount);
    EXPECT_EQ(0u, frame.firstVertex);
    EXPECT_TRUE(frame.hasNormals);
    EXPECT_TRUE(frame.hasTangents);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}),
              (std::vector<uint32_t>{data.vertices[0].index, data.vertices[1].index, data.vertices[2].index}));

    std::vector<Vector3f> outPositions(4, Vector3f(9, 9, 9));
    std::vector<Vector3f> outNormals(4, Vector3f(9, 9, 9));
    EXPECT_EQ(3u, data.GetFrameVertices(outPositions.data(), outNormals.data(), nullptr, frame, 4));
    EXPECT_EQ(0.0f, outPositions[0].x) << "cleared";
    EXPECT_EQ(3.0f, outPositions[1].z);
    EXPECT_EQ(1.0f, outNormals[2].y);
    EXPECT_EQ(0.0f, outNormals[3].y);

    // A second frame with normals that do not move: no normal flag; its records follow the first's.
    const std::vector<Vector3f> still(4, Vector3f(0, 0, 0));
    MeshBlendShape second;
    data.AddFrame(positions.data(), still.data(), nullptr, 4, second);
    EXPECT_EQ(3u, second.firstVertex);
    EXPECT_EQ(1u, second.vertexCount);
    EXPECT_FALSE(second.hasNormals);
    EXPECT_FALSE(second.hasTangents);
    data.GetFrameVertices(outPositions.data(), outNormals.data(), nullptr, second, 4);
    EXPECT_EQ(2.0f, outPositions[1].y);
    EXPECT_EQ(0.0f, outNormals[2].y);

    // The flags follow the records when they are recomputed.
    data.vertices[3].tangent = Vector3f(0, 0.5f, 0);
    data.UpdateShapeFlags(second);
    EXPECT_FALSE(second.hasNormals);
    EXPECT_TRUE(second.hasTangents);
}

TEST(BlendShapeData, AFrameOfOffsetsUnderTheThresholdStoresNothing)
{
    BlendShapeData data;
    const std::vector<Vector3f> tiny = {{0.000009f, 0, 0}, {0, 0.000005f, 0.000005f}, {0, 0, 0}};
    MeshBlendShape frame;
    frame.hasNormals = true;
    data.AddFrame(tiny.data(), tiny.data(), tiny.data(), tiny.size(), frame);
    EXPECT_EQ(0u, frame.vertexCount);
    EXPECT_FALSE(frame.hasNormals);
    EXPECT_FALSE(frame.hasTangents);
    EXPECT_TRUE(data.vertices.empty());
    data.UpdateShapeFlags(frame);
    EXPECT_FALSE(frame.hasNormals);
}

// Stored data may name vertices a smaller mesh does not have: those records are not written.
TEST(BlendShapeData, RecordsBeyondTheVertexCountAreNotWritten)
{
    BlendShapeData data;
    const std::vector<Vector3f> positions = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}};
    MeshBlendShape frame;
    data.AddFrame(positions.data(), nullptr, nullptr, positions.size(), frame);
    ASSERT_EQ(2u, frame.vertexCount);
    std::vector<Vector3f> out(6, Vector3f(9, 9, 9));
    data.GetFrameVertices(out.data(), nullptr, nullptr, frame, 3);
    EXPECT_EQ(1.0f, out[0].x);
    EXPECT_EQ(0.0f, out[2].x);
    EXPECT_EQ(9.0f, out[5].x) << "beyond the three vertices asked for";
}

uint32_t ZlibCrc(const char* text)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(strlen(text))));
}

TEST(BlendShapeData, ChannelsAreFoundByTheirExactNamesOrTheirNameHashes)
{
    BlendShapeData data;
    data.channels.resize(3);
    BlendShapeData::InitChannel("Smile", 0, 2, data.channels[0]);
    BlendShapeData::InitChannel("smile", 2, 1, data.channels[1]);
    BlendShapeData::InitChannel("Smile", 3, 1, data.channels[2]);
    EXPECT_EQ(0, data.FindChannelByName("Smile")) << "the first of two equal names";
    EXPECT_EQ(1, data.FindChannelByName("smile"));
    EXPECT_EQ(-1, data.FindChannelByName("Smil"));
    EXPECT_EQ(-1, data.FindChannelByName("Smiles"));
    EXPECT_EQ(2, data.channels[1].frameIndex);
    EXPECT_EQ(1, data.channels[1].frameCount);
    for (const char* name : {"Smile", "smile"})
        EXPECT_EQ(data.FindChannelByName(name), data.FindChannelByHash(ZlibCrc(name))) << name;
    EXPECT_EQ(ZlibCrc("smile"), data.channels[1].nameHash);
    EXPECT_EQ(-1, data.FindChannelByHash(ZlibCrc("frown")));
    EXPECT_STREQ("smile", data.GetChannelName(1));
    EXPECT_STREQ("", data.GetChannelName(3));
    EXPECT_STREQ("", data.GetChannelName(-1));

    data.shapes.resize(4);
    data.fullWeights.resize(4);
    data.Clear();
    EXPECT_TRUE(data.channels.empty() && data.shapes.empty() && data.fullWeights.empty() && data.vertices.empty());
    EXPECT_EQ(0u, data.channels.capacity());
}
} // namespace
