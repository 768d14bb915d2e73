#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Asset/CompressedMesh.h"
#include "Runtime/Mesh/Asset/MeshStoredForms.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// The mesh as the value the stored-form helpers transfer, its root typed "Mesh".
struct MeshRoot
{
    Mesh* mesh;
    static const char* GetTypeName() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        mesh->Transfer(transfer);
    }
};

dynamic_array<uint8_t> WriteMesh(Mesh& mesh, bool swapped, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    if (swapped)
    {
        StreamedBinaryWriterSwapped writer(flags);
        writer.GetCachedWriter().InitWrite(cache);
        mesh.Transfer(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    else
    {
        StreamedBinaryWriter writer(flags);
        writer.GetCachedWriter().InitWrite(cache);
        mesh.SerializeWrite(writer);
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    return bytes;
}

// The bytes the read used.
uint32_t ReadMesh(Mesh& mesh, const dynamic_array<uint8_t>& bytes, bool swapped)
{
    MemoryCacheReader cache(bytes);
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(0, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        mesh.SerializeReadSwapped(reader);
        return reader.GetCachedReader().End();
    }
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    mesh.SerializeRead(reader);
    return reader.GetCachedReader().End();
}

bool ReadMeshChecked(Mesh& mesh, const StoredObject& stored, uint32_t flags)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(mesh, stored.tree.Root(), cache, stored.start, stored.size, flags);
}

// Four vertices with positions, normals, byte colours and uv0; two submeshes; one skin record a
// vertex; a bind pose; one blend shape channel of one frame.
void FillMesh(Mesh& mesh)
{
    mesh.SetName("quad");
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0.5f)};
    mesh.SetVertices(positions, 4);
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)};
    mesh.SetNormals(normals, 4);
    const uint8_t colors[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    mesh.SetColors32(colors, 4);
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0.25f, 0.75f};
    mesh.SetUVs(0, uvs, 2, 4);
    mesh.SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[4] = {0, 2, 3, 1};
    ASSERT_TRUE(mesh.SetIndices(first, 3, 0, kTopologyTriangles, 0));
    ASSERT_TRUE(mesh.SetIndices(second, 4, 1, kTopologyTriangleStrip, 0));
    BoneInfluence skin[4] = {};
    for (int v = 0; v < 4; ++v)
    {
        skin[v].weight[0] = 0.75f;
        skin[v].weight[1] = 0.25f;
        skin[v].boneIndex[0] = v;
        skin[v].boneIndex[1] = 3 - v;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(skin, 4));
    mesh.GetBoneNameHashes().push_back(0xDEADBEEFu);
    mesh.SetRootBoneNameHash(77);
    mesh.SetMeshUsageFlags(4);

    BlendShapeData& shapes = mesh.GetBlendShapeData();
    const Vector3f offsets[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(2, 0, 0)};
    MeshBlendShape frame;
    shapes.AddFrame(offsets, nullptr, nullptr, 4, frame);
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    BlendShapeData::InitChannel("smile", 0, 1, channel);
    shapes.channels.push_back(channel);
}

void ExpectSameMesh(const Mesh& expected, const Mesh& actual, const char* kind)
{
    SCOPED_TRACE(kind);
    EXPECT_STREQ(expected.GetName(), actual.GetName());
    const VertexData& a = expected.GetVertexData();
    const VertexData& b = actual.GetVertexData();
    ASSERT_EQ(a.GetVertexCount(), b.GetVertexCount());
    ASSERT_EQ(a.GetChannelMask(), b.GetChannelMask());
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    ASSERT_NE(nullptr, b.GetData());
    EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), a.GetDataSize()));
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        EXPECT_EQ(a.GetChannel(c).offset, b.GetChannel(c).offset);
        EXPECT_EQ(a.GetChannel(c).format, b.GetChannel(c).format);
    }
    const SharedMeshData& x = expected.GetSharedData();
    const SharedMeshData& y = actual.GetSharedData();
    ASSERT_EQ(x.m_IndexBuffer.size(), y.m_IndexBuffer.size());
    EXPECT_EQ(0, memcmp(x.m_IndexBuffer.data(), y.m_IndexBuffer.data(), x.m_IndexBuffer.size()));
    ASSERT_EQ(x.m_SubMeshes.size(), y.m_SubMeshes.size());
    for (size_t s = 0; s < x.m_SubMeshes.size(); ++s)
    {
        EXPECT_EQ(x.m_SubMeshes[s].firstByte, y.m_SubMeshes[s].firstByte);
        EXPECT_EQ(x.m_SubMeshes[s].indexCount, y.m_SubMeshes[s].indexCount);
        EXPECT_EQ(x.m_SubMeshes[s].topology, y.m_SubMeshes[s].topology);
        EXPECT_EQ(x.m_SubMeshes[s].firstVertex, y.m_SubMeshes[s].firstVertex);
        EXPECT_EQ(x.m_SubMeshes[s].vertexCount, y.m_SubMeshes[s].vertexCount);
        EXPECT_EQ(x.m_SubMeshes[s].localAABB.m_Extent, y.m_SubMeshes[s].localAABB.m_Extent);
    }
    ASSERT_EQ(x.m_Skin.size(), y.m_Skin.size());
    EXPECT_EQ(0, memcmp(x.m_Skin.data(), y.m_Skin.data(), x.m_Skin.size() * sizeof(BoneInfluence)));
    ASSERT_EQ(x.m_BindPose.size(), y.m_BindPose.size());
    if (!x.m_BindPose.empty())
    {
        EXPECT_EQ(0, memcmp(x.m_BindPose.data(), y.m_BindPose.data(), x.m_BindPose.size() * sizeof(Matrix4x4f)));
    }
    const BlendShapeData& p = expected.GetBlendShapeData();
    const BlendShapeData& q = actual.GetBlendShapeData();
    ASSERT_EQ(p.vertices.size(), q.vertices.size());
    EXPECT_EQ(0, memcmp(p.vertices.data(), q.vertices.data(), p.vertices.size() * sizeof(BlendShapeVertex)));
    ASSERT_EQ(1u, q.channels.size());
    EXPECT_STREQ("smile", q.channels[0].name.c_str());
    EXPECT_EQ(p.channels[0].nameHash, q.channels[0].nameHash);
    ASSERT_EQ(1u, q.fullWeights.size());
    EXPECT_EQ(100.0f, q.fullWeights[0]);
    EXPECT_EQ(expected.GetLocalAABB().m_Center, actual.GetLocalAABB().m_Center);
    EXPECT_EQ(expected.GetLocalAABB().m_Extent, actual.GetLocalAABB().m_Extent);
    EXPECT_EQ(4, actual.GetMeshUsageFlags());
    EXPECT_EQ(77u, actual.GetRootBoneNameHash());
}

class MeshSerializeTest : public testing::Test
{
protected:
    void SetUp() override { m_SavedBGRA = GetGraphicsCaps()->hasBGRAVertexColors; }
    void TearDown() override { GetGraphicsCaps()->hasBGRAVertexColors = m_SavedBGRA; }
    bool m_SavedBGRA = false;
};

TEST_F(MeshSerializeTest, EveryReadingKindGivesBackTheWrittenMesh)
{
    NewMesh source;
    FillMesh(*source);
    Matrix4x4f pose;
    for (int i = 0; i < 16; ++i)
        pose.m_Data[i] = float(i);
    const_cast<SharedMeshData&>(source->GetSharedData()).m_BindPose.push_back(pose);

    for (bool swapped : {false, true})
    {
        NewMesh copy;
        const dynamic_array<uint8_t> bytes = WriteMesh(*source, swapped);
        EXPECT_EQ(bytes.size(), ReadMesh(*copy, bytes, swapped));
        ExpectSameMesh(*source, *copy, swapped ? "swapped" : "plain");
        if (swapped)
        {
            // The other byte order really is stored: the plain read of it differs.
            NewMesh misread;
            ReadMesh(*misread, bytes, false);
            EXPECT_NE(source->GetVertexCount(), misread->GetVertexCount());
        }

        MeshRoot root{&*source};
        const StoredObject stored = StoreLikeAFile(root, swapped);
        NewMesh checked;
        EXPECT_TRUE(ReadMeshChecked(*checked, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectSameMesh(*source, *checked, swapped ? "checked swapped" : "checked");
    }
}

TEST_F(MeshSerializeTest, EveryMeshHasTheSameTypeTree)
{
    NewMesh filled;
    FillMesh(*filled);
    NewMesh empty;
    TypeTree a(kMemTypeTree);
    TypeTree b(kMemTypeTree);
    TypeTreeGenerator first(a, 0);
    filled->SerializeTypeTree(first);
    TypeTreeGenerator second(b, 0);
    empty->SerializeTypeTree(second);
    ASSERT_EQ(a.GetNodeCount(), b.GetNodeCount());
    std::vector<std::string> fields;
    for (int i = 0; i < a.GetNodeCount(); ++i)
    {
        TypeTreeIterator x(&a, i);
        TypeTreeIterator y(&b, i);
        EXPECT_STREQ(x.Name(), y.Name());
        EXPECT_STREQ(x.Type(), y.Type());
        EXPECT_EQ(a.GetNode(i).m_Version, b.GetNode(i).m_Version);
        if (a.GetNode(i).m_Depth == 1)
            fields.push_back(x.Name());
    }
    EXPECT_EQ(8, a.GetNode(0).m_Version);
    const std::vector<std::string> expected = {"m_Name", "m_SubMeshes", "m_Shapes", "m_BindPose", "m_BoneNameHashes",
                                               "m_RootBoneNameHash", "m_MeshCompression", "m_IsReadable",
                                               "m_KeepVertices", "m_KeepIndices", "m_IndexBuffer", "m_Skin",
                                               "m_VertexData", "m_CompressedMesh", "m_LocalAABB", "m_MeshUsageFlags",
                                               "m_BakedConvexCollisionMesh", "m_BakedTriangleCollisionMesh"};
    EXPECT_EQ(expected, fields);
}

// Where the mesh's tree records its alignments: on the "Array" of each byte vector, as on every
// aligned array, and on the fields m_KeepIndices and m_VertexData themselves; nowhere else at the
// top level.
TEST_F(MeshSerializeTest, TheTreeRecordsAlignmentOnTheArraysOfByteVectors)
{
    NewMesh mesh;
    FillMesh(*mesh);
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    mesh->SerializeTypeTree(generator);
    const std::set<std::string> byteVectors = {"m_IndexBuffer", "m_BakedConvexCollisionMesh",
                                               "m_BakedTriangleCollisionMesh"};
    const std::set<std::string> alignedFields = {"m_KeepIndices", "m_VertexData"};
    int byteVectorsSeen = 0;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        if (tree.GetNode(i).m_Depth != 1)
            continue;
        const std::string name = TypeTreeIterator(&tree, i).Name();
        const bool alignsAfter = (tree.GetNode(i).m_MetaFlag & kMetaFlagAlignAfter) != 0;
        if (byteVectors.count(name) != 0)
        {
            ++byteVectorsSeen;
            EXPECT_FALSE(alignsAfter) << name;
            ASSERT_LT(i + 1, tree.GetNodeCount());
            EXPECT_STREQ("Array", TypeTreeIterator(&tree, i + 1).Name()) << name;
            EXPECT_EQ(2, tree.GetNode(i + 1).m_Depth) << name;
            EXPECT_NE(0u, tree.GetNode(i + 1).m_MetaFlag & kMetaFlagAlignAfter) << name << "'s array";
        }
        else
        {
            EXPECT_EQ(alignedFields.count(name) != 0, alignsAfter) << name;
        }
    }
    EXPECT_EQ(3, byteVectorsSeen);
}

TEST_F(MeshSerializeTest, SwizzledColoursAreStoredInRgbaOrderAndStaySwizzled)
{
    GetGraphicsCaps()->hasBGRAVertexColors = true;
    NewMesh source;
    FillMesh(*source);
    source->SetColorSwizzle(true);
    ASSERT_NE(0, source->GetFlags() & kMeshColorsSwizzled);
    const uint8_t* held = source->GetVertexData().GetChannelPointer(kVertexChannelColor, 0);
    ASSERT_EQ(30, held[0]);

    const dynamic_array<uint8_t> bytes = WriteMesh(*source, false);
    EXPECT_NE(0, source->GetFlags() & kMeshColorsSwizzled);
    EXPECT_EQ(30, source->GetVertexData().GetChannelPointer(kVertexChannelColor, 0)[0]);

    GetGraphicsCaps()->hasBGRAVertexColors = false;
    NewMesh copy;
    ReadMesh(*copy, bytes, false);
    EXPECT_EQ(0, copy->GetFlags() & kMeshColorsSwizzled);
    const uint8_t* read = copy->GetVertexData().GetChannelPointer(kVertexChannelColor, 0);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(10, read[0]);
    EXPECT_EQ(30, read[2]);
}

// A mesh of the first submesh version, which marked strips with a flag.
struct StoredSubMeshV1
{
    uint32_t isTriStrip = 0;
    static const char* GetTypeName() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t zero = 0;
        int32_t topology = 0;
        AABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        transfer.Transfer(zero, "firstByte");
        transfer.Transfer(zero, "indexCount");
        transfer.Transfer(topology, "topology");
        transfer.Transfer(zero, "firstVertex");
        transfer.Transfer(zero, "vertexCount");
        transfer.Transfer(box, "localAABB");
        transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

struct StoredVersion1SubMeshes
{
    InlineString name{kMemTest};
    dynamic_array<StoredSubMeshV1> subMeshes{kMemTest};
    static const char* GetTypeName() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
    }
};

TEST_F(MeshSerializeTest, TheStripFlagOfFirstVersionSubMeshesGivesTheirTopology)
{
    StoredVersion1SubMeshes stored;
    stored.subMeshes.resize(3);
    stored.subMeshes[0].isTriStrip = 5;
    stored.subMeshes[1].isTriStrip = 0;
    stored.subMeshes[2].isTriStrip = 1;
    const StoredObject object = StoreLikeAFile(stored);
    NewMesh mesh;
    EXPECT_TRUE(ReadMeshChecked(*mesh, object, 0));
    ASSERT_EQ(3u, mesh->GetSubMeshCount());
    EXPECT_EQ(kTopologyTriangleStrip, mesh->GetSubMesh(0).topology);
    EXPECT_EQ(kTopologyTriangles, mesh->GetSubMesh(1).topology);
    EXPECT_EQ(kTopologyTriangleStrip, mesh->GetSubMesh(2).topology);
}

// A version 5 mesh: one array a channel in place of the vertex data block.
struct StoredVersion5Mesh
{
    InlineString name{kMemTest};
    dynamic_array<Vector3f> vertices{kMemTest};
    dynamic_array<Vector2f> uvs{kMemTest};
    static const char* GetTypeName() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uvs, "m_UV");
    }
};

TEST_F(MeshSerializeTest, AVersion5MeshTakesItsChannelsFromItsArrays)
{
    StoredVersion5Mesh stored;
    for (int v = 0; v < 10; ++v)
        stored.vertices.push_back(Vector3f(float(v), 1, 2));
    for (int v = 0; v < 8; ++v)
        stored.uvs.push_back(Vector2f(0.5f * float(v), 3));
    const StoredObject object = StoreLikeAFile(stored);
    NewMesh mesh;
    EXPECT_TRUE(ReadMeshChecked(*mesh, object, 0));
    const VertexData& data = mesh->GetVertexData();
    ASSERT_EQ(10u, data.GetVertexCount());
    EXPECT_EQ((1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0), data.GetChannelMask());
    for (uint32_t v = 0; v < 10; ++v)
    {
        Vector3f position;
        memcpy(&position, data.GetChannelPointer(kVertexChannelVertex, v), sizeof(position));
        EXPECT_EQ(Vector3f(float(v), 1, 2), position);
        Vector2f uv;
        memcpy(&uv, data.GetChannelPointer(kVertexChannelTexCoord0, v), sizeof(uv));
        EXPECT_EQ(v < 8 ? Vector2f(0.5f * float(v), 3) : Vector2f(0, 0), uv) << v;
    }
}

// A version 8 mesh with every field as given, for stored forms the engine never writes.
struct StoredMesh
{
    InlineString name{kMemTest};
    dynamic_array<SubMesh> subMeshes{kMemTest};
    BlendShapeData shapes;
    dynamic_array<uint8_t> indices{kMemTest};
    dynamic_array<BoneInfluence> skin{kMemTest};
    uint32_t channelMask = 1;
    uint32_t vertexCount = 4;
    dynamic_array<ChannelInfo> channels{kMemTest};
    uint32_t dataSize = 48;
    uint32_t usageFlags = 0x5EED;
    uint8_t compressionLevel = 0;
    CompressedMesh* compressed = nullptr;

    StoredMesh()
    {
        name.assign("broken");
        channels.resize(kVertexChannelCount);
        channels[0] = {0, 0, kVertexFormatFloat, 3};
        const uint16_t indexValues[3] = {0, 1, 3};
        indices.resize(sizeof(indexValues));
        memcpy(indices.data(), indexValues, sizeof(indexValues));
        SubMesh subMesh;
        subMesh.indexCount = 3;
        subMesh.vertexCount = 4;
        subMeshes.push_back(subMesh);
    }
    static const char* GetTypeName() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<Matrix4x4f> bindPose(kMemTest);
        dynamic_array<uint32_t> hashes(kMemTest);
        uint32_t rootHash = 0;
        uint8_t bytes[4] = {compressionLevel, 1, 0, 0};
        AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        dynamic_array<uint8_t> baked(kMemTest);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(shapes, "m_Shapes");
        transfer.Transfer(bindPose, "m_BindPose");
        transfer.Transfer(hashes, "m_BoneNameHashes");
        transfer.Transfer(rootHash, "m_RootBoneNameHash");
        for (uint8_t& byte : bytes)
            transfer.Transfer(byte, "byte");
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(channelMask, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
        std::vector<uint8_t> vertexBytes(dataSize, 0x3F);
        transfer.TransferTypeless(&dataSize, "m_DataSize");
        transfer.TransferTypelessData(dataSize, vertexBytes.data());
        CompressedMesh empty;
        transfer.Transfer(compressed != nullptr ? *compressed : empty, "m_CompressedMesh");
        transfer.Transfer(bounds, "m_LocalAABB");
        transfer.Transfer(usageFlags, "m_MeshUsageFlags");
        transfer.Transfer(baked, "convex");
        transfer.Transfer(baked, "triangles");
    }
};

dynamic_array<uint8_t> BytesOf(StoredMesh& stored)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<StoredMesh>::Transfer(stored, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

TEST_F(MeshSerializeTest, DamagedPartsAreDroppedWithAnErrorAndTheReadGoesOn)
{
    enum Dropped
    {
        kNothing,
        kVertices,
        kSubMesh,
        kSkin,
        kShapes,
    };
    struct Case
    {
        const char* what;
        void (*damage)(StoredMesh&);
        Dropped dropped;
    };
    const Case cases[] = {
        {"", [](StoredMesh&) {}, kNothing},
        {"", [](StoredMesh& m) { m.dataSize = 64; }, kNothing},
        {"has a vertex channel outside the known streams and formats", [](StoredMesh& m) { m.channels[0].stream = 4; }, kVertices},
        {"has a vertex channel outside the known streams and formats", [](StoredMesh& m) { m.channels[0].format = 4; }, kVertices},
        {"has a vertex channel outside the known streams and formats", [](StoredMesh& m) { m.channels[0].dimension = 5; }, kVertices},
        {"stores fewer vertex bytes than its channels need", [](StoredMesh& m) { m.dataSize = 47; }, kVertices},
        {"has more vertex bytes than 32 bits can count", [](StoredMesh& m) { m.vertexCount = 0x20000000u; }, kVertices},
        {"has a submesh outside its indices or vertices", [](StoredMesh& m) { m.subMeshes[0].firstByte = 1; }, kSubMesh},
        {"has a submesh outside its indices or vertices", [](StoredMesh& m) { m.subMeshes[0].indexCount = 4; }, kSubMesh},
        {"has a submesh outside its indices or vertices", [](StoredMesh& m) { m.indices[4] = 4; }, kSubMesh},
        // Past the vertices in the first eight indices, read eight at a time, with the rest in range.
        {"has a submesh outside its indices or vertices",
         [](StoredMesh& m) {
             const uint16_t values[9] = {0, 1, 4, 2, 3, 0, 1, 2, 3};
             m.indices.resize(sizeof(values));
             memcpy(m.indices.data(), values, sizeof(values));
             m.subMeshes[0].indexCount = 9;
         },
         kSubMesh},
        {"has a submesh outside its indices or vertices", [](StoredMesh& m) { m.subMeshes[0].vertexCount = 5; }, kSubMesh},
        {"has bone weights for another vertex count", [](StoredMesh& m) { m.skin.resize(3); }, kSkin},
        {"has blend shapes outside their frames or vertices",
         [](StoredMesh& m) {
             m.shapes.vertices.resize(1);
             m.shapes.vertices[0].index = 4;
             m.shapes.shapes.push_back(MeshBlendShape{0, 1, false, false});
         },
         kShapes},
        {"has blend shapes outside their frames or vertices",
         [](StoredMesh& m) {
             m.shapes.shapes.push_back(MeshBlendShape{0, 2, false, false});
         },
         kShapes},
        {"has blend shapes outside their frames or vertices",
         [](StoredMesh& m) {
             MeshBlendShapeChannel channel;
             BlendShapeData::InitChannel("frown", 0, 1, channel);
             m.shapes.channels.push_back(channel);
         },
         kShapes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredMesh stored;
        c.damage(stored);
        const dynamic_array<uint8_t> bytes = BytesOf(stored);
        LogCapture log;
        NewMesh mesh;
        EXPECT_EQ(bytes.size(), ReadMesh(*mesh, bytes, false));
        EXPECT_EQ(0x5EED, mesh->GetMeshUsageFlags());
        const std::string message = std::string("Mesh 'broken' ") + c.what + "; the data is damaged";
        EXPECT_EQ(c.dropped == kNothing ? 0 : 1, log.Count(message));
        EXPECT_EQ(c.dropped == kVertices ? 0u : 4u, mesh->GetVertexCount());
        if (c.dropped != kVertices)
        {
            EXPECT_EQ(stored.dataSize, mesh->GetVertexData().GetDataSize());
        }
        EXPECT_EQ(c.dropped == kVertices || c.dropped == kSubMesh ? 0u : 3u, mesh->GetSubMesh(0).indexCount);
        EXPECT_EQ(c.dropped == kVertices || c.dropped == kSubMesh ? 0u : 4u, mesh->GetSubMesh(0).vertexCount);
        EXPECT_TRUE(mesh->GetSharedData().m_Skin.empty());
        if (c.dropped == kShapes)
        {
            EXPECT_TRUE(mesh->GetBlendShapeData().shapes.empty());
            EXPECT_TRUE(mesh->GetBlendShapeData().channels.empty());
        }
    }
}

TEST(MeshStoredVertexDataTest, ChannelCountsOtherThanTheKnownOnesKeepTheHeldChannels)
{
    VertexData data;
    dynamic_array<ChannelInfo> channels(3, ChannelInfo{0, 0, kVertexFormatFloat, 3}, kMemTest);
    LogCapture log;
    EXPECT_EQ(nullptr, LayOutStoredVertexData(data, "m", 1, 0, channels, 0));
    EXPECT_TRUE(log.Contains("Unknown shader channel count"));
    EXPECT_EQ(0u, data.GetChannelMask());

    // The six-entry layout puts its last entry in the tangent channel.
    dynamic_array<ChannelInfo> legacy(6, ChannelInfo{}, kMemTest);
    legacy[0] = {0, 0, kVertexFormatFloat, 3};
    legacy[5] = {0, 12, kVertexFormatFloat, 4};
    uint8_t* bytes = LayOutStoredVertexData(data, "m", 0x21, 2, legacy, 56);
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ((1u << kVertexChannelVertex) | (1u << kVertexChannelTangent), data.GetChannelMask());
    EXPECT_EQ(56u, data.GetDataSize());
}

// The stored channels lay the data out whichever of them are present, a lone position too: four
// halves a position make 8-byte vertices where the default format would need 12.
TEST(MeshStoredVertexDataTest, TheStoredFormatsLayTheDataOutEvenForALonePosition)
{
    struct Case
    {
        uint32_t mask;
        uint32_t stride;
    };
    for (const Case c : {Case{0x01, 8}, Case{0x03, 14}})
    {
        dynamic_array<ChannelInfo> channels(kVertexChannelCount, ChannelInfo{}, kMemTest);
        channels[kVertexChannelVertex] = {0, 0, kVertexFormatFloat16, 4};
        if ((c.mask & 0x02) != 0)
            channels[kVertexChannelNormal] = {0, 8, kVertexFormatFloat16, 3};
        VertexData data;
        ASSERT_NE(nullptr, LayOutStoredVertexData(data, "m", c.mask, 2, channels, 2 * c.stride)) << c.mask;
        EXPECT_EQ(c.mask, data.GetChannelMask());
        EXPECT_EQ(kVertexFormatFloat16, data.GetChannel(kVertexChannelVertex).format) << c.mask;
        EXPECT_EQ(4, data.GetChannel(kVertexChannelVertex).dimension) << c.mask;
        EXPECT_EQ(c.stride, data.GetStream(0).stride) << c.mask;
    }
}

// The plain and compressed fields of a stored mesh, looked up by name.
struct StoredMeshForms
{
    dynamic_array<uint8_t> indices{kMemTest};
    dynamic_array<BoneInfluence> skin{kMemTest};
    VertexData vertices;
    CompressedMesh compressed;
    static const char* GetTypeName() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredVertexData stored{vertices, "probe"};
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(stored, "m_VertexData");
        transfer.Transfer(compressed, "m_CompressedMesh");
    }
};

void ReadForms(Mesh& mesh, uint32_t flags, StoredMeshForms& forms)
{
    MeshRoot root{&mesh};
    const StoredObject stored = StoreLikeAFile(root, false, flags);
    EXPECT_TRUE(SafeReadStored(forms, stored));
}

// Lossy copies: the same layout and indices, positions and uvs within the level's steps.
void ExpectCloseMesh(const Mesh& expected, const Mesh& actual, float tolerance, const char* kind)
{
    SCOPED_TRACE(kind);
    ASSERT_EQ(expected.GetVertexCount(), actual.GetVertexCount());
    EXPECT_EQ(expected.GetVertexData().GetChannelMask(), actual.GetVertexData().GetChannelMask());
    const SharedMeshData& x = expected.GetSharedData();
    const SharedMeshData& y = actual.GetSharedData();
    ASSERT_EQ(x.m_IndexBuffer.size(), y.m_IndexBuffer.size());
    EXPECT_EQ(0, memcmp(x.m_IndexBuffer.data(), y.m_IndexBuffer.data(), x.m_IndexBuffer.size()));
    ASSERT_EQ(x.m_SubMeshes.size(), y.m_SubMeshes.size());
    EXPECT_EQ(x.m_SubMeshes[1].indexCount, y.m_SubMeshes[1].indexCount);
    ASSERT_EQ(x.m_Skin.size(), y.m_Skin.size());
    const uint32_t n = expected.GetVertexCount();
    std::vector<Vector3f> a(n), b(n);
    expected.GetVertices(a.data());
    actual.GetVertices(b.data());
    std::vector<float> ua(2 * n), ub(2 * n);
    expected.GetUVs(0, ua.data(), 2);
    actual.GetUVs(0, ub.data(), 2);
    std::vector<uint8_t> ca(4 * n), cb(4 * n);
    expected.ExtractColors32(ca.data());
    actual.ExtractColors32(cb.data());
    for (uint32_t v = 0; v < n; ++v)
    {
        EXPECT_NEAR(a[v].x, b[v].x, tolerance) << v;
        EXPECT_NEAR(a[v].y, b[v].y, tolerance) << v;
        EXPECT_NEAR(a[v].z, b[v].z, tolerance) << v;
        EXPECT_NEAR(ua[2 * v], ub[2 * v], tolerance) << v;
        EXPECT_NEAR(ua[2 * v + 1], ub[2 * v + 1], tolerance) << v;
        EXPECT_NEAR(x.m_Skin[v].weight[0], y.m_Skin[v].weight[0], 1.0f / 31) << v;
        EXPECT_EQ(x.m_Skin[v].boneIndex[1], y.m_Skin[v].boneIndex[1]) << v;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(ca[4 * v + c], cb[4 * v + c], 20) << v;
    }
    EXPECT_EQ(4, actual.GetMeshUsageFlags());
}

TEST_F(MeshSerializeTest, CompressedLevelsRoundTripThroughEveryReadingKind)
{
    // Steps of the coarsest level: positions over 1 in 10 bits, uvs over 1 in 8 bits, colours in 4.
    const float tolerances[4] = {0, 1e-5f, 1e-3f, 4e-3f};
    for (uint8_t level : {1, 2, 3})
    {
        SCOPED_TRACE(int(level));
        NewMesh source;
        FillMesh(*source);
        source->SetMeshCompression(level);
        for (bool swapped : {false, true})
        {
            NewMesh copy;
            const dynamic_array<uint8_t> bytes = WriteMesh(*source, swapped);
            EXPECT_EQ(bytes.size(), ReadMesh(*copy, bytes, swapped));
            ExpectCloseMesh(*source, *copy, tolerances[level], swapped ? "swapped" : "plain");
            EXPECT_EQ(level, copy->GetMeshCompression());

            MeshRoot root{&*source};
            const StoredObject stored = StoreLikeAFile(root, swapped);
            NewMesh checked;
            EXPECT_TRUE(ReadMeshChecked(*checked, stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u));
            ExpectCloseMesh(*source, *checked, tolerances[level], swapped ? "checked swapped" : "checked");
        }
    }
}

TEST_F(MeshSerializeTest, CompressedMeshesStoreEmptyPlainFieldsUnlessCopiedInMemory)
{
    NewMesh source;
    FillMesh(*source);
    source->SetMeshCompression(2);
    StoredMeshForms file;
    ReadForms(*source, 0, file);
    EXPECT_TRUE(file.indices.empty());
    EXPECT_TRUE(file.skin.empty());
    EXPECT_EQ(0u, file.vertices.GetVertexCount());
    EXPECT_EQ(12u, file.compressed.m_Vertices.m_NumItems);
    EXPECT_EQ(16, file.compressed.m_Vertices.m_BitSize);
    EXPECT_EQ(7u, file.compressed.m_Triangles.m_NumItems);
    EXPECT_NE(0u, file.compressed.m_Weights.m_NumItems);

    StoredMeshForms memory;
    ReadForms(*source, kTransferFlagCopyInMemory, memory);
    EXPECT_EQ(14u, memory.indices.size());
    EXPECT_EQ(4u, memory.skin.size());
    EXPECT_EQ(4u, memory.vertices.GetVertexCount());
    EXPECT_EQ(0u, memory.compressed.m_Vertices.m_NumItems);
    EXPECT_EQ(0u, memory.compressed.m_Triangles.m_NumItems);
    EXPECT_EQ(0u, memory.compressed.m_UVInfo);

    // The memory copy is exact, and plain meshes store an empty compressed form.
    NewMesh copy;
    const dynamic_array<uint8_t> bytes = WriteMesh(*source, false, kTransferFlagCopyInMemory);
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(kTransferFlagCopyInMemory, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    copy->SerializeRead(reader);
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    ExpectSameMesh(*source, *copy, "memory copy");
    source->SetMeshCompression(0);
    StoredMeshForms plain;
    ReadForms(*source, 0, plain);
    EXPECT_EQ(0u, plain.compressed.m_Vertices.m_NumItems);
}

TEST_F(MeshSerializeTest, CompressedAndPlainMeshesHaveOneTypeTree)
{
    NewMesh plain;
    FillMesh(*plain);
    NewMesh compressed;
    FillMesh(*compressed);
    compressed->SetMeshCompression(3);
    TypeTree a(kMemTypeTree);
    TypeTree b(kMemTypeTree);
    TypeTreeGenerator first(a, 0);
    plain->SerializeTypeTree(first);
    TypeTreeGenerator second(b, 0);
    compressed->SerializeTypeTree(second);
    ASSERT_EQ(a.GetNodeCount(), b.GetNodeCount());
    std::vector<std::string> compressedFields;
    for (int i = 0; i < a.GetNodeCount(); ++i)
    {
        TypeTreeIterator x(&a, i);
        TypeTreeIterator y(&b, i);
        EXPECT_STREQ(x.Name(), y.Name());
        EXPECT_STREQ(x.Type(), y.Type());
        if (a.GetNode(i).m_Depth == 2 && !compressedFields.empty() && compressedFields.size() < 12)
            compressedFields.push_back(x.Name());
        if (std::string(x.Name()) == "m_CompressedMesh")
        {
            EXPECT_STREQ("CompressedMesh", x.Type());
            compressedFields.push_back(x.Name());
        }
    }
    const std::vector<std::string> expected = {"m_CompressedMesh", "m_Vertices",     "m_UV",          "m_Normals",
                                               "m_Tangents",       "m_Weights",      "m_NormalSigns", "m_TangentSigns",
                                               "m_FloatColors",    "m_BoneIndices",  "m_Triangles",   "m_UVInfo"};
    EXPECT_EQ(expected, compressedFields);
}

// Every cut of a compressed stored mesh, and damage inside its packed vectors, reads inside the
// bytes; damage gives the error and no decoded data.
TEST_F(MeshSerializeTest, CutAndDamagedCompressedMeshesReadInsideTheirBytes)
{
    NewMesh source;
    FillMesh(*source);
    source->SetMeshCompression(1);
    const dynamic_array<uint8_t> bytes = WriteMesh(*source, false);
    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        dynamic_array<uint8_t> cut(bytes.begin(), bytes.begin() + length, kMemTest);
        LogCapture log;
        NewMesh mesh;
        EXPECT_LE(ReadMesh(*mesh, cut, false), bytes.size());
        const SharedMeshData& shared = mesh->GetSharedData();
        for (const SubMesh& subMesh : shared.m_SubMeshes)
        {
            if (subMesh.indexCount != 0)
            {
                EXPECT_LE(subMesh.firstByte + 2ull * subMesh.indexCount, shared.m_IndexBuffer.size()) << length;
            }
        }
    }

    // Forms whose items pass their bytes or one another: the error, nothing decoded.
    struct Damage
    {
        const char* what;
        void (*apply)(CompressedMesh&);
    };
    const Damage damages[] = {
        {"vertex bytes", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize(3); }},
        {"bit size", [](CompressedMesh& c) { c.m_UV.m_BitSize = 33; }},
        {"uv count", [](CompressedMesh& c) { c.m_UV.m_NumItems = 5; }},
        {"weights", [](CompressedMesh& c) { c.m_Weights.m_NumItems = 2; }},
    };
    for (const Damage& damage : damages)
    {
        StoredMeshForms forms;
        ReadForms(*source, 0, forms);
        damage.apply(forms.compressed);
        SCOPED_TRACE(damage.what);
        CompressedMesh& form = forms.compressed;
        StoredMesh stored;
        stored.channels.clear();
        stored.channelMask = 0;
        stored.vertexCount = 0;
        stored.dataSize = 0;
        stored.indices.clear();
        stored.subMeshes.clear();
        stored.compressionLevel = 1;
        stored.compressed = &form;
        const dynamic_array<uint8_t> damaged = BytesOf(stored);
        LogCapture log;
        NewMesh mesh;
        FillMesh(*mesh);
        EXPECT_EQ(damaged.size(), ReadMesh(*mesh, damaged, false));
        EXPECT_EQ(1, log.Count("Corrupt compressed mesh"));
        EXPECT_EQ(4u, mesh->GetVertexCount()) << "the mesh keeps what it held";
    }
}

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Vectors of bit size 0 hold any count in no bytes: counts past what the vertex count and the
// submeshes allow are refused before anything is sized from them, and the mesh loads empty.
TEST_F(MeshSerializeTest, BitSizeZeroVectorsWithCountsPastTheVertexCountLoadAsEmptyMeshes)
{
    NewMesh source;
    FillMesh(*source);
    source->SetMeshCompression(1);
    StoredMeshForms forms;
    ReadForms(*source, 0, forms);
    const CompressedMesh good = forms.compressed;
    const uint32_t n = good.m_Vertices.m_NumItems / 3;
    // The form stored alone, beside one submesh of three indices, read into a new mesh.
    auto load = [](CompressedMesh& form, Mesh& mesh) {
        StoredMesh stored;
        stored.channels.clear();
        stored.channelMask = 0;
        stored.vertexCount = 0;
        stored.dataSize = 0;
        stored.indices.clear();
        stored.compressionLevel = 1;
        stored.compressed = &form;
        const dynamic_array<uint8_t> bytes = BytesOf(stored);
        LogCapture log;
        EXPECT_EQ(bytes.size(), ReadMesh(mesh, bytes, false));
        return log.Count("Corrupt compressed mesh");
    };
    auto zeroBits = [](auto& vector, uint32_t count) {
        vector.m_BitSize = 0;
        vector.m_Data.clear();
        vector.m_NumItems = count;
    };
    struct Case
    {
        const char* what;
        std::function<void(CompressedMesh&)> damage;
    };
    const Case cases[] = {
        {"65536 vertices", [&](CompressedMesh& c) { c = CompressedMesh(); zeroBits(c.m_Vertices, 3 * 65536); }},
        {"2^31 vertices", [&](CompressedMesh& c) { c = CompressedMesh(); zeroBits(c.m_Vertices, 0x7FFFFFFEu); }},
        {"a weight past three a vertex", [&](CompressedMesh& c) { zeroBits(c.m_Weights, 3 * n + 1); }},
        {"2^31 weights", [&](CompressedMesh& c) { zeroBits(c.m_Weights, 0x80000000u); }},
        {"a bone index past four a vertex", [&](CompressedMesh& c) { zeroBits(c.m_BoneIndices, 4 * n + 1); }},
        {"2^31 bone indices", [&](CompressedMesh& c) { zeroBits(c.m_BoneIndices, 0x80000000u); }},
        {"an index past the submeshes", [&](CompressedMesh& c) { zeroBits(c.m_Triangles, 4); }},
        {"2^31 indices", [&](CompressedMesh& c) { zeroBits(c.m_Triangles, 0x80000000u); }},
    };
    const long peakBefore = PeakResidentKilobytes();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh form = good;
        c.damage(form);
        NewMesh mesh;
        EXPECT_EQ(1, load(form, *mesh));
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_TRUE(mesh->GetSharedData().m_Skin.empty());
    }
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 64 * 1024) << "kilobytes more at the peak";

    CompressedMesh undamaged = good;
    NewMesh mesh;
    EXPECT_EQ(0, load(undamaged, *mesh));
    EXPECT_EQ(n, mesh->GetVertexCount());
}
} // namespace
