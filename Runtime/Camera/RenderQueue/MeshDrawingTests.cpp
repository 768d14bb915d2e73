// The mesh and procedural drawing helpers on a device that records what reaches it: submesh
// clamping, the world matrix around immediate draws, mesh and line render nodes, runs of mesh nodes, the stack or heap
// storage of batched line ranges, and the refusals of procedural draws.
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
const uint32_t kPositionChannels = 1;

// Three vertices a submesh, submeshes in order; submesh i's triangle uses vertices 3i..3i+2.
void MakeMesh(Mesh& mesh, uint32_t subMeshCount)
{
    std::vector<Vector3f> positions(3 * subMeshCount, Vector3f(0, 0, 0));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Vector3f(float(i), float(i % 3), 0);
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh.SetSubMeshCount(subMeshCount, false);
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        const uint32_t triangle[3] = {3 * s, 3 * s + 1, 3 * s + 2};
        ASSERT_TRUE(mesh.SetIndices(triangle, 3, s, kTopologyTriangles, 0));
    }
    mesh.UpdateGPUBuffers();
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

class MeshDrawingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_SavedCaps = *GetGraphicsCaps();
    }
    void TearDown() override
    {
        m_Mesh.Destroy();
        *GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }
    // The first index byte of each submesh draw, as submesh numbers.
    std::vector<uint32_t> DrawnSubMeshes() const
    {
        std::vector<uint32_t> drawn;
        for (const RecordedDraw& draw : m_Device.draws)
            drawn.push_back(draw.ranges.at(0).firstIndexByte / 6);
        return drawn;
    }

    DrawRecordingDevice m_Device;
    NewMesh m_Mesh;
    GraphicsCaps m_SavedCaps;
};

TEST_F(MeshDrawingTest, EverySubMeshDrawsWithTheMatrixAndThePreviousMatrixComesBack)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 3));
    const Matrix4x4f before = TranslationMatrix(9, 8, 7);
    m_Device.SetWorldMatrix(before);
    const Matrix4x4f matrix = TranslationMatrix(1, 2, 3);

    DrawMeshNowMatrix(&kPositionChannels, *m_Mesh, matrix, -1);

    ASSERT_EQ(3u, m_Device.draws.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), DrawnSubMeshes());
    for (const RecordedDraw& draw : m_Device.draws)
    {
        EXPECT_TRUE(SameMatrix(matrix, draw.worldMatrix));
        EXPECT_EQ(&kPositionChannels, draw.channels) << "the pass's channels reach the device unchanged";
        EXPECT_NE(nullptr, draw.indexBuffer);
    }
    EXPECT_TRUE(SameMatrix(before, m_Device.GetWorldMatrix()));
    EXPECT_EQ((std::vector<bool>{false}), m_Device.backfaceModes) << "transform type 1 keeps the winding";
}

TEST_F(MeshDrawingTest, SubMeshIndicesPastTheEndDrawTheLastSubMesh)
{
    struct Case
    {
        uint32_t subMeshCount;
        int requested;
        std::vector<uint32_t> drawn;
    };
    const Case cases[] = {
        {2, 7, {1}},  {2, 1, {1}}, {2, 0, {0}}, {3, 2, {2}},
        {2, -2, {1}}, // unsigned: any negative other than -1 is past the end
        {2, -1, {0, 1}},
    };
    for (const Case& c : cases)
    {
        NewMesh mesh;
        ASSERT_NO_FATAL_FAILURE(MakeMesh(*mesh, c.subMeshCount));
        m_Device.draws.clear();
        DrawMeshNowMatrix(&kPositionChannels, *mesh, Matrix4x4f::kIdentity, c.requested);
        EXPECT_EQ(c.drawn, DrawnSubMeshes()) << c.subMeshCount << " submeshes, index " << c.requested;
        mesh.Destroy();
    }
}

TEST_F(MeshDrawingTest, AMeshWithoutBuffersOrSubMeshesDrawsNothing)
{
    NewMesh empty;
    DrawMeshNowMatrix(&kPositionChannels, *empty, Matrix4x4f::kIdentity, 0);
    DrawMeshFirstSubMesh(&kPositionChannels, *empty);
    EXPECT_TRUE(m_Device.draws.empty()) << "no vertices, no device buffers";

    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 1));
    m_Mesh->SetSubMeshCount(0, false);
    m_Mesh->UpdateGPUBuffers();
    DrawMeshFirstSubMesh(&kPositionChannels, *m_Mesh);
    EXPECT_TRUE(m_Device.draws.empty()) << "index 0 of no submeshes is an empty range";
    empty.Destroy();
}

TEST_F(MeshDrawingTest, APoseBecomesARotationWithTranslationAndAMirroredMatrixInvertsTheWinding)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 1));
    // A quarter turn about z: x goes to y.
    const float half = std::sqrt(0.5f);
    DrawMeshNowPose(&kPositionChannels, *m_Mesh, Vector3f(4, 5, 6), Quaternionf(0, 0, half, half), 0);
    ASSERT_EQ(1u, m_Device.draws.size());
    const Matrix4x4f& m = m_Device.draws[0].worldMatrix;
    EXPECT_NEAR(0.0f, m.Get(0, 0), 1e-6f);
    EXPECT_NEAR(1.0f, m.Get(1, 0), 1e-6f);
    EXPECT_NEAR(1.0f, m.Get(2, 2), 1e-6f);
    EXPECT_EQ(4.0f, m.Get(0, 3));
    EXPECT_EQ(5.0f, m.Get(1, 3));
    EXPECT_EQ(6.0f, m.Get(2, 3));
    EXPECT_EQ(1.0f, m.Get(3, 3));

    m_Device.backfaceModes.clear();
    SetDeviceWorldMatrix(Matrix4x4f::kIdentity, kTransformTypeOddNegativeScale | 1);
    SetDeviceWorldMatrix(Matrix4x4f::kIdentity, 2);
    EXPECT_EQ((std::vector<bool>{true, false}), m_Device.backfaceModes);
}

TEST_F(MeshDrawingTest, AStreamsMeshAddsItsStreamAndTheCallersMatrixStays)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 2));
    NewMesh streams;
    std::vector<Vector3f> normals(6, Vector3f(0, 0, 1));
    streams->SetVertices(normals.data(), 6);
    streams->UpdateGPUBuffers();
    const Matrix4x4f callers = TranslationMatrix(3, 0, 0);
    m_Device.SetWorldMatrix(callers);

    DrawMeshWithStreams(&kPositionChannels, *m_Mesh, 1, &*streams);

    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(2u, m_Device.draws[0].streams.size());
    EXPECT_EQ(streams->GetBuffers().streams[0].buffer, m_Device.draws[0].streams[1].buffer);
    EXPECT_EQ((std::vector<uint32_t>{1}), DrawnSubMeshes());
    EXPECT_TRUE(SameMatrix(callers, m_Device.draws[0].worldMatrix));
    streams.Destroy();
}

// A queue holding one mesh node per call, with render data captured from the mesh.
class MeshNodeTest : public MeshDrawingTest
{
protected:
    void TearDown() override
    {
        m_Queue.Cleanup();
        MeshDrawingTest::TearDown();
    }
    int AddMeshNode(Mesh& mesh, ShaderPropertySheet* sheet)
    {
        const int index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        m_RenderData.push_back(MeshRenderData{});
        MeshRenderData::Init(m_RenderData.back(), mesh, nullptr, 0, nullptr, nullptr);
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&m_RenderData.back());
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
        node.block.customProperties = sheet;
        if (sheet != nullptr)
            sheet->AddRef();
        return index;
    }
    RenderNodeQueue m_Queue{kMemTest};
    std::vector<MeshRenderData> m_RenderData = std::vector<MeshRenderData>();
    void SetUp() override
    {
        MeshDrawingTest::SetUp();
        m_RenderData.reserve(8);
    }
};

TEST_F(MeshNodeTest, AMeshNodeDrawsItsSubsetWithItsSheetAndItsReleaseDropsTheCapturedReferences)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 2));
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    const int geometryReferences = m_Mesh->GetSharedData().GetRefCount();
    const int withSheet = AddMeshNode(*m_Mesh, sheet);
    const int withoutSheet = AddMeshNode(*m_Mesh, nullptr);
    EXPECT_EQ(geometryReferences + 2, m_Mesh->GetSharedData().GetRefCount());

    DrawMeshRenderNode(m_Queue, withSheet, &kPositionChannels, 1);
    DrawMeshRenderNode(m_Queue, withoutSheet, &kPositionChannels, 5);

    ASSERT_EQ(2u, m_Device.draws.size());
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), DrawnSubMeshes()) << "subset 5 of two is clamped to the last";
    EXPECT_EQ(m_Mesh->GetBuffers().indexBuffer, m_Device.draws[0].indexBuffer);
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{sheet}), m_Device.appliedSheets)
        << "only the node that carries a sheet applies one";

    m_Queue.ReleaseNodes();
    EXPECT_EQ(geometryReferences, m_Mesh->GetSharedData().GetRefCount());
    EXPECT_EQ(1, sheet->GetRefCount());
    sheet->Release();
}

TEST_F(MeshNodeTest, AMeshNodeWithoutVerticesOrDataDrawsNothing)
{
    NewMesh empty;
    const int emptyNode = AddMeshNode(*empty, nullptr);
    const int noData = m_Queue.AddNode();
    DrawMeshRenderNode(m_Queue, emptyNode, &kPositionChannels, 0);
    DrawMeshRenderNode(m_Queue, noData, &kPositionChannels, 0);
    EXPECT_TRUE(m_Device.draws.empty());
    m_Queue.ReleaseNodes();
    empty.Destroy();
}

// A run of mesh nodes as the batch renderer hands it over: nodes outside static batches one by one
// with their own matrices, statically batched ones of one batching id in one draw of their ranges.
class MeshNodeBatchTest : public MeshNodeTest
{
protected:
    void SetUp() override
    {
        MeshNodeTest::SetUp();
        // Nodes point into this array: it must not move.
        m_RenderData.reserve(128);
    }
    // A node of the test mesh at x; a batching id above 0 puts it in a static batch of one submesh.
    int AddNode(float x, uint32_t batchingID, ShaderPropertySheet* sheet = nullptr)
    {
        const int index = AddMeshNode(*m_Mesh, sheet);
        RenderNode& node = m_Queue.GetNode(index);
        node.block.worldMatrix = TranslationMatrix(x, 0, 0);
        node.kindData = batchingID;
        node.block.staticBatchSubMeshCount = batchingID != 0 ? 1 : 0;
        return index;
    }
    void Draw(const std::vector<RenderNodeBatchEntry>& entries)
    {
        RenderMeshNodeBatch(m_Queue, RenderNodeBatch{entries.data(), static_cast<int32_t>(entries.size())},
                                &kPositionChannels);
    }
    // Per draw: the x of its world matrix and the submesh of each range.
    std::vector<std::pair<float, std::vector<uint32_t>>> Draws() const
    {
        std::vector<std::pair<float, std::vector<uint32_t>>> out;
        for (const RecordedDraw& draw : m_Device.draws)
        {
            std::vector<uint32_t> subMeshes;
            for (const DrawBuffersRange& range : draw.ranges)
                subMeshes.push_back(range.firstIndexByte / 6);
            out.push_back({draw.worldMatrix.Get(0, 3), subMeshes});
        }
        return out;
    }
};

TEST_F(MeshNodeBatchTest, NodesOutsideStaticBatchesDrawOneByOneWithTheirMatricesSubsetsAndSheets)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 2));
    ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemShader);
    const int a = AddNode(1, 0);
    const int b = AddNode(2, 0, sheet);
    const int c = AddNode(3, 0);
    Draw({});
    EXPECT_TRUE(m_Device.draws.empty()) << "an empty run draws nothing";

    Draw({{a, 1}, {b, 0}, {c, 7}});
    using Expected = std::vector<std::pair<float, std::vector<uint32_t>>>;
    EXPECT_EQ((Expected{{1.0f, {1}}, {2.0f, {0}}, {3.0f, {1}}}), Draws()) << "subset 7 of two draws the last";
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{sheet}), m_Device.appliedSheets);
    m_Queue.ReleaseNodes();
    sheet->Release();
}

TEST_F(MeshNodeBatchTest, StaticBatchNodesOfOneBatchingIdShareTheFirstMatrixAndOneDraw)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 3));
    // Two of batch 7, one of batch 9, a node outside any batch, one more of batch 9.
    const int first = AddNode(1, 7);
    const int second = AddNode(2, 7);
    const int other = AddNode(3, 9);
    const int loose = AddNode(4, 0);
    const int last = AddNode(5, 9);
    Draw({{first, 0}, {second, 2}, {other, 1}, {loose, 0}, {last, 2}});
    using Expected = std::vector<std::pair<float, std::vector<uint32_t>>>;
    EXPECT_EQ((Expected{{1.0f, {0, 2}}, {3.0f, {1}}, {4.0f, {0}}, {5.0f, {2}}}), Draws())
        << "a run ends at another batching id and at a node outside the batch";
    m_Queue.ReleaseNodes();
}

// What a node of its own draw callback was asked to draw: its node, its subset and the x of the
// device's world matrix then.
std::vector<std::array<float, 3>> g_OwnDraws;
void RecordOwnDraw(RenderNodeQueue&, int nodeIndex, const uint32_t*, int subsetIndex)
{
    g_OwnDraws.push_back({static_cast<float>(nodeIndex), static_cast<float>(subsetIndex),
                          GetGfxDevice()->GetWorldMatrix().Get(0, 3)});
}

// A run of one mesh's nodes drawn one by one ends where a static batch of that mesh begins, whose
// two nodes share one draw, and hands a node of its own draw callback to that callback with its
// matrix, going on with the nodes after it.
TEST_F(MeshNodeBatchTest, ARunOfOneMeshEndsAtItsStaticBatchAndLeavesANodeOfItsOwnDrawToIt)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 3));
    const int loose = AddNode(1, 0);
    const int own = AddNode(2, 0);
    m_Queue.GetNode(own).kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RecordOwnDraw);
    const int after = AddNode(3, 0);
    const int batched = AddNode(4, 9);
    const int batchedToo = AddNode(5, 9);
    const int looseAgain = AddNode(6, 0);
    g_OwnDraws.clear();
    Draw({{loose, 0}, {own, 0}, {after, 0}, {batched, 0}, {batchedToo, 2}, {looseAgain, 0}, {loose, 2}});
    using Expected = std::vector<std::pair<float, std::vector<uint32_t>>>;
    EXPECT_EQ((Expected{{1.0f, {0}}, {3.0f, {0}}, {4.0f, {0, 2}}, {6.0f, {0}}, {1.0f, {2}}}), Draws());
    EXPECT_EQ((std::vector<std::array<float, 3>>{{static_cast<float>(own), 0.0f, 2.0f}}), g_OwnDraws);
    m_Queue.ReleaseNodes();
}

// Nodes of one mesh in a row find their streams once; what each draws must still be what it draws
// alone: its own matrix, and another mesh, subset or added stream read afresh, with a node that is
// not drawn between them.
TEST_F(MeshNodeBatchTest, NodesOfOneMeshInARowDrawWhatEachDrawsAlone)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 2));
    NewMesh other;
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*other, 3));
    NewMesh streams;
    std::vector<Vector3f> normals(6, Vector3f(0, 0, 1));
    streams->SetVertices(normals.data(), 6);
    streams->UpdateGPUBuffers();
    std::vector<int> nodes;
    const auto add = [&](Mesh& mesh, Mesh* extra, float x) {
        const int index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        m_RenderData.push_back(MeshRenderData{});
        MeshRenderData::Init(m_RenderData.back(), mesh, extra, 0, nullptr, nullptr);
        node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&m_RenderData.back());
        node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
        node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
        node.block.worldMatrix = TranslationMatrix(x, 0, 0);
        nodes.push_back(index);
        return index;
    };
    const int a = add(*m_Mesh, nullptr, 1);
    const int b = add(*m_Mesh, nullptr, 2);
    const int c = add(*other, nullptr, 3);
    const int d = add(*m_Mesh, nullptr, 4);
    const int withStreams = add(*m_Mesh, &*streams, 5);
    const int foreign = add(*m_Mesh, nullptr, 6);
    m_Queue.GetNode(foreign).block.rendererType = 5;
    const int e = add(*m_Mesh, nullptr, 7);
    const std::vector<RenderNodeBatchEntry> entries = {{a, 0}, {b, 0}, {c, 0}, {d, 0}, {d, 1}, {b, 7}, {b, 1},
                                                       {withStreams, 1}, {e, 1}, {foreign, 1}, {e, 1}, {c, 2}, {c, 2}};
    // Each entry drawn by its node's own callback, with its matrix, is the expected draw.
    std::vector<RecordedDraw> alone;
    for (const RenderNodeBatchEntry& entry : entries)
    {
        m_Device.draws.clear();
        m_Device.SetWorldMatrix(m_Queue.GetNode(entry.nodeIndex).block.worldMatrix);
        DrawMeshRenderNode(m_Queue, entry.nodeIndex, &kPositionChannels, entry.subsetIndex);
        if (entry.nodeIndex != foreign)
        {
            ASSERT_EQ(1u, m_Device.draws.size());
            alone.push_back(m_Device.draws[0]);
        }
    }
    m_Device.draws.clear();
    Draw(entries);

    ASSERT_EQ(alone.size(), m_Device.draws.size()) << "every entry but the foreign one draws once";
    for (size_t i = 0; i < alone.size(); ++i)
    {
        const RecordedDraw& got = m_Device.draws[i];
        const RecordedDraw& want = alone[i];
        EXPECT_EQ(want.worldMatrix.Get(0, 3), got.worldMatrix.Get(0, 3)) << "draw " << i;
        EXPECT_EQ(want.indexBuffer, got.indexBuffer) << "draw " << i;
        EXPECT_EQ(want.declaration, got.declaration) << "draw " << i;
        ASSERT_EQ(want.streams.size(), got.streams.size()) << "draw " << i;
        for (size_t s = 0; s < want.streams.size(); ++s)
            EXPECT_EQ(want.streams[s].buffer, got.streams[s].buffer) << "draw " << i << " stream " << s;
        ASSERT_EQ(1u, got.ranges.size()) << "draw " << i;
        EXPECT_EQ(want.ranges[0].firstIndexByte, got.ranges[0].firstIndexByte) << "draw " << i;
        EXPECT_EQ(want.ranges[0].indexCount, got.ranges[0].indexCount) << "draw " << i;
        EXPECT_EQ(want.ranges[0].vertexCount, got.ranges[0].vertexCount) << "draw " << i;
    }
    // The cases the run must tell apart, as the alone draws show them.
    EXPECT_NE(alone[1].indexBuffer, alone[2].indexBuffer) << "the other mesh has buffers of its own";
    EXPECT_NE(alone[3].ranges[0].firstIndexByte, alone[4].ranges[0].firstIndexByte) << "subsets 0 and 1 differ";
    EXPECT_EQ(2u, alone[7].streams.size()) << "the added stream";
    EXPECT_EQ(1u, alone[8].streams.size());
    m_Queue.ReleaseNodes();
    streams.Destroy();
    other.Destroy();
}

// Line nodes over one transient geometry chunk.
class LineNodeTest : public MeshDrawingTest
{
protected:
    void AddLineNodes(int count)
    {
        m_Lines.resize(static_cast<size_t>(count));
        m_Sheets.clear();
        for (int i = 0; i < count; ++i)
        {
            LineRenderNodeData& data = m_Lines[static_cast<size_t>(i)];
            data.handle.id = 100 + i;
            data.firstVertex = static_cast<uint32_t>(10 * i);
            data.vertexCount = static_cast<uint32_t>(i + 2);
            const int index = m_Queue.AddNode();
            m_Queue.GetNode(index).kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&data);
            m_Entries.push_back(RenderNodeBatchEntry{index, 0});
        }
    }
    static bool CountRangeAllocations(size_t size, MemoryLabel label)
    {
        if (label == kMemTempAlloc && size == s_WatchedSize)
            ++s_Allocations;
        return false;
    }
    static inline size_t s_WatchedSize = 0;
    static inline int s_Allocations = 0;

    RenderNodeQueue m_Queue{kMemTest};
    std::vector<LineRenderNodeData> m_Lines;
    std::vector<RenderNodeBatchEntry> m_Entries;
    std::vector<ShaderPropertySheet*> m_Sheets;
};

TEST_F(LineNodeTest, ALineNodeDrawsItsRangeWithTheIdentityMatrix)
{
    AddLineNodes(2);
    m_Device.SetWorldMatrix(TranslationMatrix(1, 1, 1));
    DrawTransientGeometryNode(m_Queue, m_Entries[1].nodeIndex, &kPositionChannels);
    ASSERT_EQ(1u, m_Device.chunkDraws.size());
    const RecordedChunkDraw& draw = m_Device.chunkDraws[0];
    EXPECT_EQ(101, draw.handle.id);
    EXPECT_EQ(kLineVertexChannels, draw.channelMask);
    ASSERT_EQ(1u, draw.ranges.size());
    EXPECT_EQ(24, draw.ranges[0].stride);
    EXPECT_EQ(10, draw.ranges[0].firstVertexByte);
    EXPECT_EQ(3, draw.ranges[0].vertexCount);
    EXPECT_EQ(0, draw.ranges[0].indexCount);
    EXPECT_TRUE(SameMatrix(Matrix4x4f::kIdentity, m_Device.GetWorldMatrix()));

    const int noData = m_Queue.AddNode();
    DrawTransientGeometryNode(m_Queue, noData, &kPositionChannels);
    EXPECT_EQ(1u, m_Device.chunkDraws.size()) << "a node without data draws nothing";
}

TEST_F(LineNodeTest, ABatchDrawsOnceWithTheFirstHandleAndTheLastSheet)
{
    AddLineNodes(3);
    ShaderPropertySheet* first = ShaderPropertySheet::Create(kMemShader);
    ShaderPropertySheet* last = ShaderPropertySheet::Create(kMemShader);
    m_Queue.GetNode(m_Entries[0].nodeIndex).block.customProperties = first;
    m_Queue.GetNode(m_Entries[2].nodeIndex).block.customProperties = last;

    DrawTransientGeometryNodes(m_Queue, RenderNodeBatch{m_Entries.data(), 3}, &kPositionChannels);
    DrawTransientGeometryNodes(m_Queue, RenderNodeBatch{m_Entries.data(), 0}, &kPositionChannels);

    ASSERT_EQ(1u, m_Device.chunkDraws.size()) << "one call for the batch, none for an empty one";
    const RecordedChunkDraw& draw = m_Device.chunkDraws[0];
    EXPECT_EQ(100, draw.handle.id);
    ASSERT_EQ(3u, draw.ranges.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(10 * i, draw.ranges[i].firstVertexByte);
        EXPECT_EQ(i + 2, draw.ranges[i].vertexCount);
    }
    ASSERT_FALSE(m_Device.appliedSheets.empty());
    EXPECT_EQ(last, m_Device.appliedSheets.back());
    for (int i : {0, 2})
        m_Queue.GetNode(m_Entries[i].nodeIndex).block.customProperties = nullptr;
    first->Release();
    last->Release();
}

TEST_F(LineNodeTest, NinetyNineRangesStayOnTheStackAndAHundredComeFromTheHeap)
{
    struct Case
    {
        int count;
        int heapAllocations;
    };
    for (const Case& c : {Case{99, 0}, Case{100, 1}, Case{1, 0}, Case{300, 1}})
    {
        m_Entries.clear();
        m_Queue.ReleaseNodes();
        AddLineNodes(c.count);
        m_Device.chunkDraws.clear();
        s_WatchedSize = static_cast<size_t>(c.count) * 20;
        s_Allocations = 0;
        SetAllocationFailureInjection(&CountRangeAllocations);
        DrawTransientGeometryNodes(m_Queue, RenderNodeBatch{m_Entries.data(), c.count}, &kPositionChannels);
        SetAllocationFailureInjection(nullptr);
        EXPECT_EQ(c.heapAllocations, s_Allocations) << c.count << " nodes";
        ASSERT_EQ(1u, m_Device.chunkDraws.size());
        EXPECT_EQ(static_cast<size_t>(c.count), m_Device.chunkDraws[0].ranges.size());
        EXPECT_EQ(c.count + 1, m_Device.chunkDraws[0].ranges.back().vertexCount) << "the last range arrived whole";
    }
}

TEST_F(MeshDrawingTest, ProceduralDrawsAreRefusedWithoutTheFeaturesTheyNeed)
{
    struct Case
    {
        const char* what;
        bool instancing;
        bool indirect;
        int call; // 0 plain, 1 indexed, 2 indirect, 3 indexed indirect
        int instances;
        ComputeBufferID buffer;
        const char* message; // null: drawn
    };
    const Case cases[] = {
        {"one instance needs no instancing", false, false, 0, 1, 0, nullptr},
        {"two instances need instancing", false, false, 0, 2, 0, "Can't do instanced Graphics.DrawProcedural"},
        {"two instances with instancing", true, false, 0, 2, 0, nullptr},
        {"indexed, two instances", false, false, 1, 2, 0, "Can't do instanced Graphics.DrawProcedural"},
        {"indexed, one instance", false, false, 1, 1, 0, nullptr},
        {"indirect without indirect drawing", true, false, 2, 0, 7, "Can't do indirect Graphics.DrawProcedural"},
        {"indirect without instancing", false, true, 2, 0, 7, "Can't do indirect Graphics.DrawProcedural"},
        {"indirect with buffer 0", true, true, 2, 0, 0, "Graphics.DrawProcedural with invalid buffer"},
        {"indirect", true, true, 2, 0, 7, nullptr},
        {"indexed indirect without support", false, false, 3, 0, 7, "Can't do indirect Graphics.DrawProcedural"},
        {"indexed indirect with buffer 0", true, true, 3, 0, 0, "Graphics.DrawProcedural with invalid buffer"},
        {"indexed indirect", true, true, 3, 0, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps()->hasInstancing = c.instancing;
        GetGraphicsCaps()->hasIndirectDraw = c.indirect;
        m_Device.procedural.clear();
        LogCapture log;
        switch (c.call)
        {
        case 0: DrawProcedural(kPrimitiveTriangles, 6, c.instances); break;
        case 1: DrawProceduralIndexed(kPrimitiveTriangles, nullptr, 6, c.instances); break;
        case 2: DrawProceduralIndirect(kPrimitiveTriangles, c.buffer, 16); break;
        default: DrawProceduralIndexedIndirect(kPrimitiveTriangles, nullptr, c.buffer, 16); break;
        }
        if (c.message == nullptr)
        {
            ASSERT_EQ(1u, m_Device.procedural.size()) << c.what;
            EXPECT_EQ(c.call, m_Device.procedural[0].kind) << c.what;
            EXPECT_TRUE(log.Entries().empty()) << c.what;
        }
        else
        {
            EXPECT_TRUE(m_Device.procedural.empty()) << c.what;
            ASSERT_EQ(1u, log.Entries().size()) << c.what;
            EXPECT_EQ(c.message, log.Entries()[0].message) << c.what;
            EXPECT_EQ(1u, log.Entries()[0].mode & 1u) << c.what << ": an error";
        }
    }
}

TEST_F(MeshDrawingTest, ProceduralDrawsCountOnlyWhileStatisticsAreGathered)
{
    GetGraphicsCaps()->hasInstancing = true;
    GetGraphicsCaps()->hasIndirectDraw = true;
    GfxDeviceStats& stats = m_Device.GetFrameStats();
    stats.ResetFrameCounters();
    stats.timingActive = 0;
    DrawProcedural(kPrimitiveTriangles, 6, 3);
    EXPECT_EQ(0, stats.counters[kGfxStatsDrawCalls]);

    stats.timingActive = 1;
    DrawProcedural(kPrimitiveTriangles, 6, 3);
    DrawProceduralIndirect(kPrimitiveTriangles, 7, 0);
    EXPECT_EQ(2, stats.counters[kGfxStatsDrawCalls]);
    EXPECT_EQ(2, stats.counters[kGfxStatsProceduralDraws]);
    EXPECT_EQ(18 + 1, stats.counters[kGfxStatsVertices]);
    EXPECT_EQ(18 + 1, stats.counters[kGfxStatsPrimitives]);
    stats.timingActive = 0;
}

// A mesh of count submeshes of perSubMesh triangle indices each over the same three vertices, the
// submeshes one after another in the index buffer.
void MakeLongSubMeshes(Mesh& mesh, uint32_t count, uint32_t perSubMesh)
{
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.SetVertices(positions, 3);
    mesh.SetSubMeshCount(count, false);
    std::vector<uint32_t> indices(perSubMesh);
    for (uint32_t i = 0; i < perSubMesh; ++i)
        indices[i] = i % 3;
    for (uint32_t s = 0; s < count; ++s)
        ASSERT_TRUE(mesh.SetIndices(indices.data(), perSubMesh, s, kTopologyTriangles, 0));
    mesh.UpdateGPUBuffers();
}

TEST_F(MeshNodeBatchTest, AdjacentStaticBatchSubMeshesMergeIntoOneRangeAndGapsStartAnother)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 12));
    std::vector<RenderNodeBatchEntry> entries;
    for (int s = 0; s < 10; ++s)
        entries.push_back({AddNode(float(s + 1), 7), s});
    Draw(entries);
    ASSERT_EQ(1u, m_Device.draws.size());
    ASSERT_EQ(1u, m_Device.draws[0].ranges.size()) << "ten submeshes that follow each other are one range";
    const DrawBuffersRange& merged = m_Device.draws[0].ranges[0];
    EXPECT_EQ(0u, merged.firstIndexByte);
    EXPECT_EQ(30u, merged.indexCount);
    EXPECT_EQ(0u, merged.firstVertex);
    EXPECT_EQ(30u, merged.vertexCount);
    EXPECT_EQ(1.0f, m_Device.draws[0].worldMatrix.Get(0, 3)) << "the first node's matrix places the batch";

    // Submesh 11 after 9 leaves a gap; 3 after 11 goes back in the buffer; 4 follows 3.
    m_Device.draws.clear();
    Draw({{entries[0].nodeIndex, 9}, {entries[1].nodeIndex, 11}, {entries[2].nodeIndex, 3}, {entries[3].nodeIndex, 4}});
    ASSERT_EQ(1u, m_Device.draws.size());
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const DrawBuffersRange& range : m_Device.draws[0].ranges)
        ranges.push_back({range.firstIndexByte / 6, range.indexCount});
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{9, 3}, {11, 3}, {3, 6}}), ranges);
    EXPECT_EQ(9u, m_Device.draws[0].ranges[2].firstVertex);
    EXPECT_EQ(6u, m_Device.draws[0].ranges[2].vertexCount);
    m_Queue.ReleaseNodes();
}

TEST_F(MeshNodeBatchTest, StaticBatchRunsSplitBefore64000IndicesAndLongRunsKeepEveryRange)
{
    ASSERT_NO_FATAL_FAILURE(MakeLongSubMeshes(*m_Mesh, 3, 30000));
    std::vector<RenderNodeBatchEntry> entries;
    for (int s = 0; s < 3; ++s)
        entries.push_back({AddNode(0, 7), s});
    Draw(entries);
    ASSERT_EQ(2u, m_Device.draws.size()) << "90,000 indices take two draws";
    ASSERT_EQ(1u, m_Device.draws[0].ranges.size());
    EXPECT_EQ(60000u, m_Device.draws[0].ranges[0].indexCount);
    EXPECT_EQ(30000u, m_Device.draws[1].ranges[0].indexCount);
    m_Queue.ReleaseNodes();
}

// A run's allowance is each strip's indices, one for the first strip's join and three for every
// later one's: two strips of 31,998 take exactly 64,000 and draw together; of 31,999, apart.
TEST_F(MeshNodeBatchTest, AStaticBatchRunTakesExactly64000IndicesAndSplitsAtOneMore)
{
    for (const uint32_t perSubMesh : {31998u, 31999u})
    {
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        m_Mesh->SetVertices(positions, 3);
        m_Mesh->SetSubMeshCount(2, false);
        std::vector<uint32_t> indices(perSubMesh);
        for (uint32_t i = 0; i < perSubMesh; ++i)
            indices[i] = i % 3;
        for (uint32_t s = 0; s < 2; ++s)
            ASSERT_TRUE(m_Mesh->SetIndices(indices.data(), perSubMesh, s, kTopologyTriangleStrip, 0));
        m_Mesh->UpdateGPUBuffers();
        m_Device.draws.clear();
        Draw({{AddNode(0, 7), 0}, {AddNode(0, 7), 1}});
        EXPECT_EQ(perSubMesh == 31998u ? 1u : 2u, m_Device.draws.size()) << perSubMesh;
        m_Queue.ReleaseNodes();
    }
}

TEST_F(MeshNodeBatchTest, MoreRangesThanTheStackHoldsAllReachOneDraw)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 3));
    std::vector<RenderNodeBatchEntry> entries;
    for (int i = 0; i < 70; ++i)
        entries.push_back({AddNode(0, 7), (i % 2) * 2}); // submeshes 0 and 2 never follow each other
    Draw(entries);
    ASSERT_EQ(1u, m_Device.draws.size());
    ASSERT_EQ(70u, m_Device.draws[0].ranges.size());
    EXPECT_EQ(12u, m_Device.draws[0].ranges[69].firstIndexByte);
    m_Queue.ReleaseNodes();
}

TEST_F(MeshNodeBatchTest, ForeignRendererKindsAreSkippedAndTheChannelsAreWidened)
{
    ASSERT_NO_FATAL_FAILURE(MakeMesh(*m_Mesh, 1));
    const int drawn = AddNode(1, 0);
    const int foreign = AddNode(2, 0);
    const int intermediate = AddNode(3, 0);
    m_Queue.GetNode(drawn).block.rendererType = 1;
    m_Queue.GetNode(foreign).block.rendererType = 5;
    m_Queue.GetNode(intermediate).block.rendererType = 9;
    const uint32_t color = 1u << kVertexChannelColor;
    struct Case
    {
        uint32_t asked;
        uint32_t drawn;
    };
    const Case cases[] = {
        {1u | color | (1u << kVertexChannelTexCoord2),
         1u | color | (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelTexCoord1) | (1u << kVertexChannelTexCoord2)},
        {1u | (1u << kVertexChannelTexCoord1), 1u | (1u << kVertexChannelTexCoord1)},
        {1u | (1u << kVertexChannelNormal) | (1u << kVertexChannelTangent),
         1u | (1u << kVertexChannelNormal) | (1u << kVertexChannelTangent)},
    };
    const std::vector<RenderNodeBatchEntry> entries = {{drawn, 0}, {foreign, 0}, {intermediate, 0}};
    for (const Case& c : cases)
    {
        m_Device.draws.clear();
        RenderMeshNodeBatch(m_Queue, RenderNodeBatch{entries.data(), 3}, &c.asked);
        ASSERT_EQ(2u, m_Device.draws.size()) << "kind 5 is not drawn";
        EXPECT_EQ(1.0f, m_Device.draws[0].worldMatrix.Get(0, 3));
        EXPECT_EQ(3.0f, m_Device.draws[1].worldMatrix.Get(0, 3));
        EXPECT_EQ(c.drawn, m_Device.draws[0].channelMask) << std::hex << c.asked;
    }
    m_Queue.ReleaseNodes();
}
} // namespace
