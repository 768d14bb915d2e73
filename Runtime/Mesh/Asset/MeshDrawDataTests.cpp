// Draw descriptors from the mesh and from captured render data, the skin buffers, the release of an
// unreadable mesh's CPU copy, device loss, the id pool and per-component instances.
#include "Runtime/Mesh/Asset/Mesh.h"

#include "Runtime/Mesh/Asset/MeshBuffers.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/SkinnedVertexBuffer.h"
#include "Runtime/Mesh/Asset/Testing/UploadRecordingDevice.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
class MeshDrawDataTest : public MeshUploadTest
{
};

TEST_F(MeshDrawDataTest, TheMeshsDescriptorUploadsFirstAndAnExtraMeshAddsOnlyStreamsItHas)
{
    MeshDrawBuffers draw = {};
    EXPECT_FALSE(m_Mesh.FillDrawBuffers(draw, 1, nullptr, false)) << "no vertices, nothing to draw";
    EXPECT_EQ(nullptr, draw.indexBuffer);
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    ASSERT_TRUE(m_Mesh.FillDrawBuffers(draw, 1, nullptr, false));
    EXPECT_EQ(2u, m_Device.uploads.size()) << "the dirty mesh was uploaded first";
    EXPECT_EQ(m_Mesh.GetBuffers().indexBuffer, draw.indexBuffer);
    ASSERT_EQ(1u, draw.streamCount);
    EXPECT_EQ(m_Mesh.GetBuffers().streams[0].buffer, draw.streams[0].buffer);
    EXPECT_EQ(12u, draw.streams[0].stride);

    NewMesh extra;
    const Vector3f positions[5] = {};
    extra->SetVertices(positions, 5);
    MeshDrawBuffers withEmptyExtra = {};
    ASSERT_TRUE(m_Mesh.FillDrawBuffers(withEmptyExtra, 1, &*extra, false));
    EXPECT_EQ(1u, withEmptyExtra.streamCount) << "an extra mesh without buffers adds nothing";
    extra->UpdateGPUBuffers();
    MeshDrawBuffers withExtra = {};
    ASSERT_TRUE(m_Mesh.FillDrawBuffers(withExtra, 1, &*extra, false));
    ASSERT_EQ(2u, withExtra.streamCount);
    EXPECT_EQ(extra->GetBuffers().streams[0].buffer, withExtra.streams[1].buffer);

    // Streams already listed by the caller come first, and nothing passes the fourth.
    MeshDrawBuffers full = {};
    full.streamCount = 3;
    ASSERT_TRUE(m_Mesh.FillDrawBuffers(full, 1, &*extra, true));
    EXPECT_EQ(4u, full.streamCount);
    EXPECT_EQ(draw.streams[0].buffer, full.streams[3].buffer);
    extra.Destroy();
}

TEST_F(MeshDrawDataTest, CapturedRenderDataDrawsTheSnapshotAndItsRangesFollowTheActivePrograms)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.UpdateGPUBuffers();
    MeshRenderData captured;
    // Records are reused from draw to draw: a sheet left by an earlier instanced draw must go.
    captured.propertySheet = reinterpret_cast<ShaderPropertySheet*>(&captured);
    MeshRenderData::Init(captured, m_Mesh, nullptr, 77, nullptr, nullptr);
    EXPECT_EQ(nullptr, captured.propertySheet);
    GfxBuffer* oldIndices = m_Mesh.GetBuffers().indexBuffer;
    m_Mesh.Clear(false);
    m_Mesh.UpdateGPUBuffers();
    EXPECT_EQ(nullptr, m_Mesh.GetBuffers().indexBuffer);

    MeshDrawBuffers draw = {};
    DrawBuffersRange range = {};
    // What an earlier instanced draw left in the caller's range.
    range.baseVertex = 5;
    range.instanceCount = 6;
    range.baseInstance = 7;
    ASSERT_TRUE(GetVertexStreamsForDraw(captured, 1, 1, draw, range, false));
    EXPECT_EQ(0, static_cast<int>(range.baseVertex));
    EXPECT_EQ(0, static_cast<int>(range.instanceCount));
    EXPECT_EQ(0, static_cast<int>(range.baseInstance));
    EXPECT_EQ(oldIndices, draw.indexBuffer) << "render data captured before Clear keeps the old buffers";
    EXPECT_EQ(kTopologyTriangles, range.topology) << "quads draw their triangle copy";
    EXPECT_EQ(32u, range.firstIndexByte);
    EXPECT_EQ(kTopologyTriangleStrip, (GetVertexStreamsForDraw(captured, 1, 0, draw, range, false), range.topology));
    m_Device.activeStages[4] = true;
    ASSERT_TRUE(GetVertexStreamsForDraw(captured, 1, 0, draw, range, false));
    EXPECT_EQ(kTopologyTriangles, range.topology) << "an active stage-4 program converts strips";
    EXPECT_EQ(20u, range.firstIndexByte);
    ASSERT_TRUE(GetVertexStreamsForDraw(captured, 1, 9, draw, range, false));
    EXPECT_EQ(kTopologyQuads, range.topology) << "the index is clamped to the last submesh";
    EXPECT_EQ(77, captured.rendererId);
    MeshRenderData::Release(captured);
    EXPECT_EQ(nullptr, captured.meshData);

    MeshRenderData cleared;
    MeshRenderData::Init(cleared, m_Mesh, nullptr, 0, nullptr, nullptr);
    range.indexCount = 99;
    EXPECT_FALSE(GetVertexStreamsForDraw(cleared, 1, 0, draw, range, false));
    EXPECT_EQ(99u, range.indexCount) << "nothing to draw leaves the range untouched";
    MeshRenderData::Release(cleared);
}

// Every declaration the layouts ask for is a new record, so a stale answer shows as another address.
std::vector<std::unique_ptr<VertexChannelLayout[]>>* g_MadeDeclarations = nullptr;

VertexDeclaration* MakeCountedDeclaration(const VertexChannelLayout channels[kVertexChannelCount], bool)
{
    g_MadeDeclarations->emplace_back(new VertexChannelLayout[kVertexChannelCount]);
    std::copy(channels, channels + kVertexChannelCount, g_MadeDeclarations->back().get());
    return reinterpret_cast<VertexDeclaration*>(g_MadeDeclarations->back().get());
}

uint32_t NoDefaultChannels()
{
    return 0;
}

TEST_F(MeshDrawDataTest, RepeatedDrawsAnswerTheDeclarationOfTheirLayoutAndRequestAsBothChange)
{
    std::vector<std::unique_ptr<VertexChannelLayout[]>> made;
    g_MadeDeclarations = &made;
    const VertexLayoutDeviceHooks hooks = {&MakeCountedDeclaration, &NoDefaultChannels};
    SetVertexLayoutDeviceHooks(&hooks);
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.UpdateGPUBuffers();
    MeshRenderData captured;
    MeshRenderData::Init(captured, m_Mesh, nullptr, 0, nullptr, nullptr);
    VertexLayout* positions = m_Mesh.GetBuffers().vertexLayout;
    ASSERT_NE(nullptr, positions);

    auto drawn = [&](const MeshRenderData& data, uint32_t requested) {
        MeshDrawBuffers draw = {};
        DrawBuffersRange range = {};
        EXPECT_TRUE(GetVertexStreamsForDraw(data, requested, 0, draw, range, false));
        return draw.vertexDeclaration;
    };
    // Texture coordinates stay in the request; a normal the mesh lacks, without a default, does not.
    for (uint32_t requested : {0x01u, 0x01u, 0x09u, 0x09u, 0x03u, 0x01u})
        EXPECT_EQ(positions->GetDeviceDeclaration(requested, nullptr), drawn(captured, requested)) << requested;
    EXPECT_EQ(drawn(captured, 0x01), drawn(captured, 0x03));

    // Normals change the mesh's layout: its draws take the new layout's declaration, while render
    // data captured before keeps drawing the old buffers and their layout.
    VertexDeclaration* positionsOnly = drawn(captured, 0x03);
    const std::vector<Vector3f> normals(5, Vector3f(0, 0, 1));
    m_Mesh.SetNormals(normals.data(), 5);
    m_Mesh.UpdateGPUBuffers();
    MeshRenderData withNormals;
    MeshRenderData::Init(withNormals, m_Mesh, nullptr, 0, nullptr, nullptr);
    VertexLayout* both = m_Mesh.GetBuffers().vertexLayout;
    ASSERT_NE(positions, both);
    EXPECT_EQ(both->GetDeviceDeclaration(0x03, nullptr), drawn(withNormals, 0x03));
    EXPECT_NE(positionsOnly, drawn(withNormals, 0x03));
    EXPECT_EQ(positionsOnly, drawn(captured, 0x03));

    // Emptied caches: the next draw asks the device again, never answering a declaration it freed.
    ClearDeclarationCaches(GetVertexLayoutRegistry());
    const size_t before = made.size();
    VertexDeclaration* remade = drawn(withNormals, 0x03);
    EXPECT_EQ(before + 1, made.size());
    EXPECT_EQ(remade, both->GetDeviceDeclaration(0x03, nullptr));

    MeshRenderData::Release(withNormals);
    MeshRenderData::Release(captured);
    ClearDeclarationCaches(GetVertexLayoutRegistry());
    SetVertexLayoutDeviceHooks(nullptr);
    g_MadeDeclarations = nullptr;
}

// A draw keeps the descriptor it built with the mesh's buffers; a mesh that changes while nothing
// else holds its records changes them in place, at the same addresses, and the next draw must not
// take what the buffers held before.
TEST_F(MeshDrawDataTest, ADrawAfterTheMeshChangedInPlaceTakesItsNewStreamsNotTheKeptOnes)
{
    std::vector<std::unique_ptr<VertexChannelLayout[]>> made;
    g_MadeDeclarations = &made;
    const VertexLayoutDeviceHooks hooks = {&MakeCountedDeclaration, &NoDefaultChannels};
    SetVertexLayoutDeviceHooks(&hooks);
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.UpdateGPUBuffers();
    const MeshBuffers* buffers = &m_Mesh.GetBuffers();
    struct Drawn
    {
        bool drawable;
        MeshDrawBuffers draw;
    };
    auto drawOnce = [&]() {
        MeshRenderData data;
        MeshRenderData::Init(data, m_Mesh, nullptr, 0, nullptr, nullptr);
        Drawn drawn = {false, {}};
        DrawBuffersRange range = {};
        drawn.drawable = GetVertexStreamsForDraw(data, 0x01, 0, drawn.draw, range, false);
        MeshRenderData::Release(data);
        return drawn;
    };
    // Positions alone: 12 bytes a vertex; drawn twice, the second from what the first kept.
    const Drawn first = drawOnce();
    ASSERT_TRUE(first.drawable);
    ASSERT_EQ(1u, first.draw.streamCount);
    EXPECT_EQ(12u, first.draw.streams[0].stride);
    EXPECT_EQ(first.draw.vertexDeclaration, drawOnce().draw.vertexDeclaration);

    // Normals join the positions in the one stream (12 + 12 bytes); the upload rewrites the record
    // in place, keeping the stream's buffer.
    const std::vector<Vector3f> normals(5, Vector3f(0, 0, 1));
    m_Mesh.SetNormals(normals.data(), 5);
    m_Mesh.UpdateGPUBuffers();
    ASSERT_EQ(buffers, &m_Mesh.GetBuffers()) << "the record was the mesh's alone";
    const Drawn withNormals = drawOnce();
    ASSERT_TRUE(withNormals.drawable);
    ASSERT_EQ(1u, withNormals.draw.streamCount);
    EXPECT_EQ(24u, withNormals.draw.streams[0].stride);
    EXPECT_EQ(m_Mesh.GetBuffers().vertexLayout->GetDeviceDeclaration(0x01, nullptr), withNormals.draw.vertexDeclaration);
    EXPECT_NE(first.draw.vertexDeclaration, withNormals.draw.vertexDeclaration);

    // Cleared and captured before any upload: no vertices in the geometry, nothing to draw, though
    // the buffers still hold the old streams.
    m_Mesh.Clear(false);
    EXPECT_FALSE(drawOnce().drawable);

    ClearDeclarationCaches(GetVertexLayoutRegistry());
    SetVertexLayoutDeviceHooks(nullptr);
    g_MadeDeclarations = nullptr;
}

TEST_F(MeshDrawDataTest, SkinnedVerticesReplaceTheFirstStreamAndLastFramesFollowAsOneMore)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.UpdateGPUBuffers();
    SkinnedVertexBuffer* current = SkinnedVertexBuffer::Create(m_Device, m_Device.CreateVertexBuffer());
    SkinnedVertexBuffer* previous = SkinnedVertexBuffer::Create(m_Device, m_Device.CreateVertexBuffer());
    MeshRenderData data;
    MeshRenderData::Init(data, m_Mesh, nullptr, 0, current, previous);
    current->Release();
    previous->Release();
    EXPECT_EQ(1, current->GetRefCount()) << "the render data keeps the buffer alive";

    MeshDrawBuffers draw = {};
    ASSERT_TRUE(GetSkinnedVertexStreamsForDraw(data, 1, draw, false, false));
    ASSERT_EQ(1u, draw.streamCount);
    EXPECT_EQ(current->GetBuffer(), draw.streams[0].buffer);
    EXPECT_EQ(12u, draw.streams[0].stride);
    ASSERT_TRUE(GetSkinnedVertexStreamsForDraw(data, 1, draw, false, true));
    ASSERT_EQ(2u, draw.streamCount);
    EXPECT_EQ(previous->GetBuffer(), draw.streams[1].buffer);
    EXPECT_EQ(12u, draw.streams[1].stride);
    MeshRenderData::Release(data);
}

// A buffer a queued draw still reads is never rewritten: the renderer gets a fresh one of the same
// kind and lets the old one go to the draw; a buffer held by the renderer alone is kept.
TEST_F(MeshDrawDataTest, ASkinnedBufferHeldOnlyByItsRendererIsKeptAndOneStillDrawnIsReplaced)
{
    SkinnedVertexBuffer* alone = SkinnedVertexBuffer::Create(m_Device, m_Device.CreateVertexBuffer());
    EXPECT_EQ(alone, alone->MakeUnique());
    EXPECT_EQ(1, alone->GetRefCount());

    alone->AddRef(); // a queued draw's reference
    GfxBuffer* drawn = alone->GetBuffer();
    SkinnedVertexBuffer* fresh = alone->MakeUnique();
    ASSERT_NE(alone, fresh);
    EXPECT_NE(drawn, fresh->GetBuffer());
    EXPECT_EQ(drawn->m_Kind, fresh->GetBuffer()->m_Kind);
    EXPECT_EQ(1, alone->GetRefCount()) << "the draw keeps the old buffer";
    EXPECT_EQ(1, fresh->GetRefCount());
    EXPECT_EQ(fresh, fresh->MakeUnique());
    fresh->Release();
    alone->Release();
}

TEST_F(MeshDrawDataTest, SkinBuffersAreMadeOnceAndDroppedByTheNextUpload)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    EXPECT_EQ(nullptr, m_Mesh.GetSkinBuffer(2)) << "no skin";
    std::vector<BoneInfluence> skin(5, BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}});
    ASSERT_TRUE(m_Mesh.SetBoneWeights(skin.data(), 5));
    GfxBuffer* two = m_Mesh.GetSkinBuffer(2);
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(two, m_Mesh.GetSkinBuffer(2));
    EXPECT_EQ(80u, two->m_Size) << "16 bytes a vertex";
    EXPECT_EQ(160u, m_Mesh.GetSkinBuffer(4)->m_Size);
    EXPECT_EQ(20u, m_Mesh.GetSkinBuffer(1)->m_Size);
    EXPECT_EQ(nullptr, m_Mesh.GetSkinBuffer(3));
    const size_t deleted = m_Device.deleted.size();
    m_Mesh.MarkDataDirty(1, false);
    m_Mesh.UpdateGPUBuffers();
    EXPECT_EQ(deleted + 3, m_Device.deleted.size());
}

TEST_F(MeshDrawDataTest, AnUnreadableMeshLetsItsCPUCopyGoAndStillDraws)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.SetIsReadable(false);
    m_Mesh.AfterLoad(0);
    EXPECT_EQ(2u, m_Device.uploads.size());
    EXPECT_EQ(nullptr, m_Mesh.GetVertexData().GetData());
    EXPECT_EQ(5u, m_Mesh.GetVertexCount()) << "the layout and count remain";
    EXPECT_EQ(0u, m_Mesh.GetTotalIndexCount());
    m_Mesh.MarkDataDirty(1, true);
    MeshDrawBuffers draw = {};
    EXPECT_TRUE(m_Mesh.FillDrawBuffers(draw, 1, nullptr, false));
    EXPECT_EQ(2u, m_Device.uploads.size()) << "nothing uploaded from the released copy";
    EXPECT_NE(nullptr, draw.streams[0].buffer);

    m_Mesh.ReleaseGPUBuffers();
    EXPECT_EQ(nullptr, m_Mesh.GetBuffers().indexBuffer);
    EXPECT_EQ(kMeshVertexDataChanged | kMeshIndexDataChanged, m_Mesh.GetFlags() & 0x03);
}

TEST_F(MeshDrawDataTest, ASkinnedOrKeptMeshKeepsItsBytesAndAHeldTwoBoneCacheSurvivesTheUpload)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    std::vector<BoneInfluence> skin(5, BoneInfluence{{0.6f, 0.2f, 0.2f, 0}, {0, 1, 0, 0}});
    ASSERT_TRUE(m_Mesh.SetBoneWeights(skin.data(), 5));
    ASSERT_NE(nullptr, m_Mesh.GetBoneInfluences(2));
    SharedMeshData* held = m_Mesh.AcquireSharedData();
    m_Mesh.UploadMeshData(true);
    ASSERT_EQ(5u, held->twoBoneCache.size()) << "a skinning job reading the held record keeps its cache";
    EXPECT_FLOAT_EQ(0.75f, held->twoBoneCache[4].weight[0]);
    held->Release();
    EXPECT_NE(nullptr, m_Mesh.GetVertexData().GetData()) << "CPU skinning needs the vertices";
    EXPECT_EQ(10u, m_Mesh.GetTotalIndexCount());

    NewMesh kept;
    const Vector3f positions[3] = {};
    kept->SetVertices(positions, 3);
    kept->SetKeepVertices(true);
    kept->UploadMeshData(true);
    EXPECT_NE(nullptr, kept->GetVertexData().GetData());
    kept.Destroy();
}

TEST_F(MeshDrawDataTest, AReadableMeshUploadsAgainAfterDeviceLoss)
{
    ASSERT_NO_FATAL_FAILURE(MakeStripAndQuad());
    m_Mesh.AfterLoad(0);
    const size_t uploads = m_Device.uploads.size();
    m_Mesh.ReloadToDevice();
    EXPECT_EQ(uploads + 2, m_Device.uploads.size());
    EXPECT_EQ(0, m_Mesh.GetFlags() & 0x03);
}

TEST(MeshIds, IdsStartAtOneAndTheLastReturnedIsReusedFirst)
{
    NewMesh a, b;
    a->AfterLoad(0);
    b->AfterLoad(0);
    ASSERT_NE(0u, a->GetMeshId());
    EXPECT_NE(a->GetMeshId(), b->GetMeshId());
    const uint32_t first = a->GetMeshId();
    a->AfterLoad(0);
    EXPECT_EQ(first, a->GetMeshId()) << "a second after-load keeps the id";
    a.Destroy();
    NewMesh c;
    c->AfterLoad(0);
    EXPECT_EQ(first, c->GetMeshId());
}

TEST(MeshIds, TheFirstIdOfAProcessIsOneAndComesBackOnceReturned)
{
    // Earlier tests have taken ids: checked in a fresh run of this program, which runs this test from
    // its start up to the statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uint32_t ids[3] = {};
            {
                NewMesh first;
                first->AfterLoad(0);
                ids[0] = first->GetMeshId();
            }
            NewMesh again;
            NewMesh next;
            again->AfterLoad(0);
            next->AfterLoad(0);
            ids[1] = again->GetMeshId();
            ids[2] = next->GetMeshId();
            fprintf(stderr, "ids %u %u %u\n", ids[0], ids[1], ids[2]);
            std::_Exit(ids[0] == 1 && ids[1] == 1 && ids[2] == 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ids 1 1 2");
}

TEST(MeshInstances, AnOwnerGetsOneNamedInstanceThatWritesItsOwnGeometry)
{
    NewMesh shared;
    shared->SetName("Rock");
    const Vector3f positions[3] = {Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(0, 1, 0)};
    shared->SetVertices(positions, 3);
    NewMesh ownerMade;
    Object* owner = &*ownerMade;
    LogCapture log;
    Mesh* instance = GetInstantiatedMesh(&*shared, owner);
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(&*shared, instance);
    EXPECT_EQ(std::string("Rock Instance"), instance->GetName());
    EXPECT_EQ(owner->GetInstanceID(), instance->GetInstanceOwner());
    EXPECT_EQ(3u, instance->GetVertexCount());
    EXPECT_EQ(0u, log.Entries().size()) << "the player always plays: no edit-mode report";
    EXPECT_EQ(instance, GetInstantiatedMesh(instance, owner));
    instance->SetVertices(positions, 2);
    EXPECT_EQ(3u, shared->GetVertexCount()) << "the instance writes its own geometry";
    DestroyObjectNow(instance);

    Mesh* fresh = GetInstantiatedMesh(nullptr, owner);
    EXPECT_EQ(0u, fresh->GetVertexCount());
    EXPECT_EQ(owner->GetInstanceID(), fresh->GetInstanceOwner());
    EXPECT_NE(0u, fresh->GetMeshId());
    DestroyObjectNow(fresh);
}
} // namespace
