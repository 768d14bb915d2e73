#include "Runtime/Sprites/SpriteRenderNodes.h"

#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Sprites/SpriteBatching.h"
#include "Runtime/Sprites/Testing/SpriteTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace
{
// The device's side of a vertex declaration: the eight channel entries it was made of. Layouts
// cache their declarations past the test, so the records live as long as the program.
struct RecordedSpriteDeclaration
{
    VertexChannelLayout channels[kVertexChannelCount];
};

std::deque<RecordedSpriteDeclaration>& RecordedSpriteDeclarations()
{
    static std::deque<RecordedSpriteDeclaration> records;
    return records;
}

VertexDeclaration* RecordSpriteDeclaration(const VertexChannelLayout channels[kVertexChannelCount], bool)
{
    RecordedSpriteDeclaration& record = RecordedSpriteDeclarations().emplace_back();
    memcpy(record.channels, channels, sizeof(record.channels));
    return reinterpret_cast<VertexDeclaration*>(&record);
}

uint32_t NoDefaultVertexChannels()
{
    return 0;
}

const VertexLayoutDeviceHooks kSpriteDeclarationHooks = {&RecordSpriteDeclaration, &NoDefaultVertexChannels};
} // namespace

// The sprite test device that also keeps the declaration of every transient geometry draw.
class SpriteDeclarationRecordingDevice : public SpriteWritableRecordingDevice
{
public:
    class Geometry : public DrawRecordingDevice::RecordingGeometry
    {
    public:
        explicit Geometry(SpriteDeclarationRecordingDevice& device) : RecordingGeometry(device), m_Owner(device) {}
        void DrawChunk(const DynamicGeometryChunk& handle, const void* channels, uint32_t channelMask,
                       VertexDeclaration* declaration, const DynamicGeometryRange* ranges, int rangeCount) override
        {
            m_Owner.declarations.push_back(declaration);
            RecordingGeometry::DrawChunk(handle, channels, channelMask, declaration, ranges, rangeCount);
        }

    private:
        SpriteDeclarationRecordingDevice& m_Owner;
    };

    DynamicGeometry* CreateDynamicGeometry() override { return ZANTH_NEW(Geometry, kMemDynamicGeometry)(*this); }

    std::vector<VertexDeclaration*> declarations;
};

// Each case runs without a job system (the chunk jobs run in the submitting call) and with four
// workers.
class SpriteRenderNodesTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
    }
    void TearDown() override
    {
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
        for (int i = 0; i < m_Queue.GetNodeCount(); ++i)
            ReleaseSpriteNodeData(m_Queue, i);

        m_Quad->Release();
        SetGfxDevice(nullptr);
    }

    // count nodes showing the quad (or nothing), each with a world matrix moved along x.
    void AddNodes(int count, bool withMesh = true)
    {
        m_Payloads.reserve(1024);
        for (int i = 0; i < count; ++i)
        {
            if (withMesh)
                m_Quad->AddRef();
            m_Payloads.push_back(SpriteNodeData{withMesh ? m_Quad : nullptr, false, false, ColorRGBA(1, 1, 0, 1)});
            const int index = m_Queue.AddNode();
            RenderNode& node = m_Queue.GetNode(index);
            node.block.worldMatrix = TranslationMatrix(static_cast<float>(i), 0, 0);
            node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&m_Payloads.back());
            m_Entries.push_back(RenderNodeBatchEntry{index, 0});
        }
    }

    static SharedSpriteMeshData* NewQuad()
    {
        SharedSpriteMeshData* quad = SharedSpriteMeshData::Create();
        for (const Vector3f& p : {Vector3f(-1, 1, 0), Vector3f(1, 1, 0), Vector3f(-1, -1, 0), Vector3f(1, -1, 0)})
            quad->vertices.push_back(SpriteVertex{p, Vector2f(0, 0)});
        quad->indices = {0, 1, 2, 2, 1, 3};
        return quad;
    }

    SpriteDeclarationRecordingDevice m_Device;
    RenderNodeQueue m_Queue{kMemTest};
    SharedSpriteMeshData* m_Quad = NewQuad();
    std::vector<SpriteNodeData> m_Payloads;
    std::vector<RenderNodeBatchEntry> m_Entries;
};

TEST_P(SpriteRenderNodesTest, TwoHundredQuadSpritesDrawOnceWithOneRange)
{
    AddNodes(200);
    const uint32_t request = 1 | 8 | 16;
    DrawSpriteNodeBatch(m_Queue, RenderNodeBatch{m_Entries.data(), 200}, &request);
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    const RecordedChunkDraw& draw = m_Device.chunkDraws[0];
    EXPECT_EQ(13u, draw.channelMask);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(24, draw.ranges[0].stride);
    EXPECT_EQ(800, draw.ranges[0].vertexCount);
    EXPECT_EQ(1200, draw.ranges[0].indexCount);
    EXPECT_TRUE(Matrix4x4f::kIdentity.IsIdentity(0.0f) && m_Device.GetWorldMatrix().IsIdentity(0.0f));
    // Every chunk's job wrote its own sprites, moved along x, numbered after the chunks before it.
    const uint8_t* vertices = static_cast<const uint8_t*>(draw.handle.vertices);
    const uint16_t* indices = static_cast<const uint16_t*>(draw.handle.indices);
    ASSERT_NE(nullptr, vertices);
    ASSERT_NE(nullptr, indices);
    for (int sprite = 0; sprite < 200; ++sprite)
    {
        Vector3f first;
        memcpy(&first, vertices + static_cast<size_t>(sprite) * 4 * 24, sizeof(first));
        EXPECT_EQ(Vector3f(static_cast<float>(sprite) - 1, 1, 0), first) << sprite;
        EXPECT_EQ(sprite * 4 + 3, indices[sprite * 6 + 5]) << sprite;
    }
}

TEST_P(SpriteRenderNodesTest, NormalsAndTangentsWidenTheVerticesTo52Bytes)
{
    AddNodes(3);
    const uint32_t request = ~0u;
    // A node alone draws its whole chunk with the node's matrix left to the caller.
    DrawSpriteNode(m_Queue, m_Entries[1].nodeIndex, &request, 0);
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    EXPECT_EQ(143u, m_Device.chunkDraws[0].channelMask);
    EXPECT_TRUE(m_Device.chunkDraws[0].ranges.empty());
    const DynamicGeometryChunk& handle = m_Device.chunkDraws[0].handle;
    ASSERT_NE(nullptr, handle.vertices);
    float normal[3], tangent[4];
    memcpy(normal, static_cast<const uint8_t*>(handle.vertices) + 12, sizeof(normal));
    memcpy(tangent, static_cast<const uint8_t*>(handle.vertices) + 36, sizeof(tangent));
    EXPECT_EQ(0.0f, normal[0]);
    EXPECT_EQ(-1.0f, normal[2]);
    EXPECT_EQ(1.0f, tangent[0]);
    EXPECT_EQ(-1.0f, tangent[3]);

    m_Device.chunkDraws.clear();
    DrawSpriteNodeBatch(m_Queue, RenderNodeBatch{m_Entries.data(), 3}, &request);
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    EXPECT_EQ(143u, m_Device.chunkDraws[0].channelMask);
    EXPECT_EQ(52, m_Device.chunkDraws[0].ranges[0].stride);
    EXPECT_EQ(52u, SpriteVertexStride(SpriteVertexChannels(~0u)));
    EXPECT_EQ(36u, SpriteVertexStride(SpriteVertexChannels(2)));
    EXPECT_EQ(40u, SpriteVertexStride(SpriteVertexChannels(128)));
}

// Once the device bound the four formats, each draw is declared with the format of the channels
// its vertices carry: the normal after the position, the tangent last.
TEST_P(SpriteRenderNodesTest, TheDrawnDeclarationPlacesTheNormalsAndTangentsTheVerticesCarry)
{
    struct HooksInstalled
    {
        HooksInstalled() { SetVertexLayoutDeviceHooks(&kSpriteDeclarationHooks); }
        ~HooksInstalled() { SetVertexLayoutDeviceHooks(nullptr); }
    } hooks;
    ResolveStaticVertexFormats();
    AddNodes(2);
    struct Case
    {
        uint32_t request;
        VertexChannelLayout normal;
        VertexChannelLayout tangent;
    };
    const VertexChannelLayout absent = {0, 0, 0, 0};
    const Case cases[] = {
        {13, absent, absent},
        {15, {0, 12, kVertexFormatFloat, 3}, absent},
        {141, absent, {0, 24, kVertexFormatFloat, 4}},
        {143, {0, 12, kVertexFormatFloat, 3}, {0, 36, kVertexFormatFloat, 4}},
    };
    auto same = [](const VertexChannelLayout& a, const VertexChannelLayout& b) {
        return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
    };
    for (const Case& c : cases)
    {
        m_Device.declarations.clear();
        DrawSpriteNode(m_Queue, m_Entries[0].nodeIndex, &c.request, 0);
        DrawSpriteNodeBatch(m_Queue, RenderNodeBatch{m_Entries.data(), 2}, &c.request);
        ASSERT_EQ(2u, m_Device.declarations.size()) << c.request;
        for (VertexDeclaration* declaration : m_Device.declarations)
        {
            ASSERT_NE(nullptr, declaration) << c.request;
            const VertexChannelLayout* channels = reinterpret_cast<const RecordedSpriteDeclaration*>(declaration)->channels;
            EXPECT_TRUE(same(VertexChannelLayout{0, 0, kVertexFormatFloat, 3}, channels[kVertexChannelVertex])) << c.request;
            EXPECT_TRUE(same(c.normal, channels[kVertexChannelNormal])) << c.request;
            EXPECT_TRUE(same(c.tangent, channels[kVertexChannelTangent])) << c.request;
        }
    }
}

TEST_P(SpriteRenderNodesTest, NodesWithoutAMeshDrawNothingAndReleasingGivesTheReferenceBack)
{
    AddNodes(5, false);
    const uint32_t request = 13;
    DrawSpriteNodeBatch(m_Queue, RenderNodeBatch{m_Entries.data(), 5}, &request);
    DrawSpriteNode(m_Queue, m_Entries[0].nodeIndex, &request, 0);
    EXPECT_TRUE(m_Device.chunkDraws.empty());

    AddNodes(1);
    EXPECT_EQ(2, m_Quad->GetRefCount());
    ReleaseSpriteNodeData(m_Queue, m_Entries.back().nodeIndex);
    EXPECT_EQ(1, m_Quad->GetRefCount());
    // Released once only.
    ReleaseSpriteNodeData(m_Queue, m_Entries.back().nodeIndex);
    EXPECT_EQ(1, m_Quad->GetRefCount());
}

TEST_P(SpriteRenderNodesTest, AFlippedSpriteLandsOnTheSameWorldPositionsAloneAndBatched)
{
    AddNodes(1);
    m_Payloads.back().flipX = true;
    RenderNode& node = m_Queue.GetNode(m_Entries[0].nodeIndex);
    node.block.worldMatrix = TranslationMatrix(5, 2, 0);
    const uint32_t request = 13;
    DrawSpriteNode(m_Queue, m_Entries[0].nodeIndex, &request, 0);
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    std::vector<Vector3f> alone;
    for (int v = 0; v < 4; ++v)
    {
        Vector3f local;
        memcpy(&local, static_cast<const uint8_t*>(m_Device.chunkDraws[0].handle.vertices) + 24 * v, sizeof(local));
        alone.push_back(node.block.worldMatrix.MultiplyPoint3(local));
    }
    DrawSpriteNodeBatch(m_Queue, RenderNodeBatch{m_Entries.data(), 1}, &request);
    ASSERT_EQ(2u, m_Device.chunkDraws.size());
    const uint8_t* batched = static_cast<const uint8_t*>(m_Device.chunkDraws[1].handle.vertices);
    ASSERT_NE(nullptr, batched);
    for (int v = 0; v < 4; ++v)
    {
        Vector3f world;
        memcpy(&world, batched + 24 * v, sizeof(world));
        EXPECT_EQ(alone[static_cast<size_t>(v)], world) << v;
    }
    // Vertex 0 at (-1, 1) mirrored along x, then moved.
    EXPECT_EQ(Vector3f(6, 3, 0), alone[0]);
}

INSTANTIATE_TEST_SUITE_P(Workers, SpriteRenderNodesTest, testing::Values(0, 4));

// Other files register formats too: the sprite's four follow each other in table order, and the
// device's start binds each to a layout of its own.
TEST(SpriteVertexFormats, FourFormatsAreRegisteredAtStartInTableOrderAndBoundByTheDevicesStart)
{
    int first = -1;
    for (int i = 0; i + 3 < GetStaticVertexFormatCount() && first < 0; ++i)
        if (GetStaticVertexFormat(i)->channelMask == 13u && GetStaticVertexFormat(i + 1)->channelMask == 15u &&
            GetStaticVertexFormat(i + 2)->channelMask == 141u && GetStaticVertexFormat(i + 3)->channelMask == 143u)
            first = i;
    ASSERT_GE(first, 0);
    ASSERT_NE(nullptr, GetVertexLayoutRegistry());
    ResolveStaticVertexFormats();
    for (int i = 0; i < 4; ++i)
    {
        VertexLayout* layout = *GetStaticVertexFormat(first + i)->handle;
        EXPECT_NE(nullptr, layout);
        EXPECT_EQ(FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), GetStaticVertexFormat(first + i)->channelMask), layout);
    }
}
