// The particle renderer: frame rectangles and their setters, the consistency check, the bounds
// around the particles (mode 3's tails, the size margin, the zero box), visibility following the
// emitter, the render node through a node queue (its snapshot, its draw from the snapshot alone and
// its release), and the geometry of all six modes over hand-made snapshots: corners, turned quads,
// the size limit, sorting, texture frames and the unknown modes.

#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/Testing/BufferMemoryDevice.h"
#include "Runtime/ParticlesLegacy/Testing/LegacyParticleTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const bool g_ParticleRendererCameraClass = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

class ParticleRendererTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        m_Object = NewQuietEmitter("Rendered", {26});
        m_Emitter = EmitterOf(*m_Object);
        m_Renderer = ParticleRendererOf(*m_Object);
    }
    GameObject* m_Object = nullptr;
    ParticleEmitter* m_Emitter = nullptr;
    ParticleRenderer* m_Renderer = nullptr;
};

void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
}

TEST_F(ParticleRendererTest, TilesGiveFramesAlongRowsFromTheTopAndSettersClampAndRebuildOnlyOnChange)
{
    m_Renderer->SetUVAnimationXTile(2);
    m_Renderer->SetUVAnimationYTile(2);
    ASSERT_EQ(4, m_Renderer->GetUVRectCount());
    const Rectf expected[4] = {Rectf(0, 0.5f, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.5f, 0.5f), Rectf(0, 0, 0.5f, 0.5f),
                               Rectf(0.5f, 0, 0.5f, 0.5f)};
    for (int i = 0; i < 4; ++i)
        ExpectRect(expected[i], m_Renderer->GetUVRects()[i]);

    const Rectf mine(0.25f, 0.25f, 0.5f, 0.5f);
    m_Renderer->SetUVRects(&mine, 1);
    m_Renderer->SetUVAnimationXTile(2);
    ASSERT_EQ(1, m_Renderer->GetUVRectCount());
    m_Renderer->SetUVAnimationXTile(-3);
    EXPECT_EQ(1, m_Renderer->GetUVAnimationXTile());
    m_Renderer->SetUVAnimationYTile(0);
    EXPECT_EQ(1, m_Renderer->GetUVAnimationYTile());
    EXPECT_EQ(0, m_Renderer->GetUVRectCount());
    m_Renderer->SetUVAnimationCycles(-1.0f);
    EXPECT_EQ(0.0f, m_Renderer->GetUVAnimationCycles());
}

TEST_F(ParticleRendererTest, TheConsistencyCheckClampsWhatScriptsAndFilesMayHoldAndHugeSheetsUseTheWholeTexture)
{
    m_Renderer->m_MaxParticleSize = NAN;
    m_Renderer->CheckConsistency();
    EXPECT_EQ(0.0f, m_Renderer->m_MaxParticleSize);
    m_Renderer->SetUVAnimationXTile(65536);
    m_Renderer->SetUVAnimationYTile(65536);
    EXPECT_EQ(0, m_Renderer->GetUVRectCount());
    EXPECT_EQ(0, LegacyParticleFrameCount(0, 1.0f));
    EXPECT_EQ(2147483647, LegacyParticleFrameCount(4, 1e30f));
    EXPECT_EQ(0, LegacyParticleFrameCount(4, NAN));
    EXPECT_EQ(6, LegacyParticleFrameCount(4, 1.5f));
}

// 536903681 x 2147352580 tiles are 2^60 + 4 frames, whose 16-byte rectangles would wrap a 64-bit
// byte count to 64: the sheet keeps the whole texture, set by script and rebuilt after a load alike.
TEST_F(ParticleRendererTest, ASheetWhoseByteCountWouldWrapUsesTheWholeTexture)
{
    m_Renderer->SetUVAnimationXTile(536903681);
    m_Renderer->SetUVAnimationYTile(2147352580);
    EXPECT_EQ(0, m_Renderer->GetUVRectCount());
    EXPECT_EQ(nullptr, m_Renderer->GetUVRects());
    m_Renderer->AfterLoad(0);
    EXPECT_EQ(0, m_Renderer->GetUVRectCount());
    m_Renderer->SetUVAnimationXTile(64);
    m_Renderer->SetUVAnimationYTile(64);
    EXPECT_EQ(64 * 64, m_Renderer->GetUVRectCount());
}

// A sheet holds at most 2^20 frames (16 MiB of rectangles): at the bound every frame gets its
// rectangle, one tile past it in either direction the whole texture is used with one warning naming
// the tiles, and so are 65536 x 4095 tiles, whose 4 GB of rectangles a 32-bit byte size still
// holds. Both setters and the after-load rebuild of stored counts hold the bound; the counts
// themselves stay as given.
TEST_F(ParticleRendererTest, ASheetPastTheFrameBoundUsesTheWholeTextureWhetherScriptedOrStored)
{
    struct Case
    {
        int32_t xTile;
        int32_t yTile;
        int32_t frames;
    };
    const Case cases[] = {{1024, 1024, 1048576}, {1048576, 1, 1048576}, {1, 1048576, 1048576}, {1024, 1025, 0},
                          {1025, 1024, 0},       {1048577, 1, 0},       {1, 1048577, 0},       {65536, 4095, 0}};
    enum Route
    {
        kXSetLast,
        kYSetLast,
        kStoredAndLoaded
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        for (const Route route : {kXSetLast, kYSetLast, kStoredAndLoaded})
        {
            SCOPED_TRACE(std::to_string(c.xTile) + " x " + std::to_string(c.yTile) + " by route " +
                         std::to_string(int(route)));
            m_Renderer->SetUVAnimationXTile(1);
            m_Renderer->SetUVAnimationYTile(1);
            ASSERT_EQ(0, m_Renderer->GetUVRectCount());
            log.Clear();
            if (route == kXSetLast)
            {
                m_Renderer->SetUVAnimationYTile(c.yTile);
                m_Renderer->SetUVAnimationXTile(c.xTile);
            }
            else if (route == kYSetLast)
            {
                m_Renderer->SetUVAnimationXTile(c.xTile);
                m_Renderer->SetUVAnimationYTile(c.yTile);
            }
            else
            {
                m_Renderer->SetUVAnimationXTile(c.xTile);
                m_Renderer->SetUVAnimationYTile(c.yTile);
                dynamic_array<uint8_t> stored(kMemTest);
                ASSERT_TRUE(WriteObjectToVector(*m_Renderer, stored));
                m_Renderer->SetUVAnimationXTile(1);
                m_Renderer->SetUVAnimationYTile(1);
                ASSERT_TRUE(ReadObjectFromVector(*m_Renderer, stored));
                log.Clear();
                m_Renderer->AfterLoad(0);
            }
            EXPECT_EQ(c.xTile, m_Renderer->GetUVAnimationXTile());
            EXPECT_EQ(c.yTile, m_Renderer->GetUVAnimationYTile());
            ASSERT_EQ(c.frames, m_Renderer->GetUVRectCount());
            const std::string warning = "ParticleRenderer: a sheet of " + std::to_string(c.xTile) + " x " +
                                        std::to_string(c.yTile) +
                                        " tiles has more than 1048576 frames; its particles use the whole texture";
            EXPECT_EQ(c.frames == 0 ? 1 : 0, log.Count(warning));
            EXPECT_EQ(c.frames == 0 ? 1u : 0u, log.Entries().size());
            if (c.frames == 0)
            {
                EXPECT_EQ(nullptr, m_Renderer->GetUVRects());
                EXPECT_EQ(kLogModeWarning, log.Entries()[0].mode & kLogModeWarning);
                continue;
            }
            // Both sides are powers of two, so the last frame's corner is exact: the lower right.
            const float width = 1.0f / float(c.xTile);
            const float height = 1.0f / float(c.yTile);
            ExpectRect(Rectf(1.0f - width, 0.0f, width, height), m_Renderer->GetUVRects()[c.frames - 1]);
            ExpectRect(Rectf(0.0f, 1.0f - height, width, height), m_Renderer->GetUVRects()[0]);
        }
    }
}

TEST_F(ParticleRendererTest, BoundsWrapTheParticlesWithTheSizeMarginAndOnlyModeThreeAddsTails)
{
    TransformOf(*m_Object)->SetPosition(Vector3f(100, 0, 0));
    m_Emitter->Emit(Vector3f(1, 2, 3), Vector3f(0, 0, 2), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    m_Emitter->GetInfo().maxParticleSize = 2.0f;
    m_Emitter->GetInfo().useWorldSpace = true;
    m_Renderer->m_LengthScale = 2.0f;
    struct Case
    {
        int32_t mode;
        float minZ;
    };
    const float margin = 2.0f * 0.70710677f;
    // Mode 3: s = 1 * 2 / 2 + 0 = 1, tail at z = 3 - 2.
    for (const Case c : {Case{kRenderCameraFacing, 3.0f}, Case{kRenderStretchedAhead, 3.0f}, Case{kRenderStretched, 1.0f}})
    {
        m_Renderer->m_StretchParticles = c.mode;
        m_Renderer->MarkBoundsDirty();
        m_Renderer->UpdateTransformInfo();
        const AABB& world = m_Renderer->GetRendererData().worldAABB;
        EXPECT_NEAR(c.minZ - margin, world.m_Center.z - world.m_Extent.z, 1e-5f) << c.mode;
        EXPECT_NEAR(3.0f + margin, world.m_Center.z + world.m_Extent.z, 1e-5f);
        // World-space particles: the local box is the world box brought back by the pose.
        EXPECT_NEAR(1.0f - 100.0f, m_Renderer->GetRendererData().localAABB.m_Center.x, 1e-4f);
    }
    // Local-space particles: the box is local and moved out by the pose.
    m_Emitter->GetInfo().useWorldSpace = false;
    m_Renderer->MarkBoundsDirty();
    m_Renderer->UpdateTransformInfo();
    EXPECT_NEAR(101.0f, m_Renderer->GetRendererData().worldAABB.m_Center.x, 1e-4f);
    m_Emitter->ClearParticles();
    m_Renderer->MarkBoundsDirty();
    m_Renderer->UpdateTransformInfo();
    EXPECT_EQ(Vector3f(0, 0, 0), m_Renderer->GetRendererData().worldAABB.m_Extent);
    EXPECT_EQ(Vector3f(0, 0, 0), m_Renderer->GetRendererData().localAABB.m_Center);
}

TEST_F(ParticleRendererTest, VisibilityFollowsTheEmittersParticles)
{
    m_Renderer->UpdateSceneMembership();
    EXPECT_FALSE(m_Renderer->GetVisibleFlag());
    m_Emitter->Emit(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    m_Emitter->UpdateEmitter(0.1f);
    EXPECT_TRUE(m_Renderer->IsInUpdateList());
    Renderer::ProcessUpdateList(true);
    EXPECT_TRUE(m_Renderer->GetVisibleFlag());
    EXPECT_TRUE(m_Renderer->IsInScene());
    m_Emitter->ClearParticles();
    m_Renderer->UpdateSceneMembership();
    EXPECT_FALSE(m_Renderer->IsInScene());
}

// Draws with the vertex bytes they read, and the world matrix in effect.
class ParticleDrawDevice : public BufferMemoryDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetWorldMatrix(matrix); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
};

// The renderer's node through a queue, with a current camera on a game object at (0, 0, 10).
class ParticleRenderNodeTest : public ParticleRendererTest
{
protected:
    void SetUp() override
    {
        ParticleRendererTest::SetUp();
        m_OwnsManager = GetCameraManager() == nullptr;
        if (m_OwnsManager)
            CreateRenderManager();
        GameObject* cameraObject = NewMeshObject("Camera", {});
        TransformOf(*cameraObject)->SetPosition(Vector3f(0, 0, 10));
        std::string error;
        m_Camera = static_cast<Camera*>(AddComponent(*cameraObject, g_CameraClassRecord.classID, nullptr, &error));
        ASSERT_NE(nullptr, m_Camera) << error;
        GetCameraManager()->SetCurrentCamera(m_Camera);
        m_Emitter->GetInfo().useWorldSpace = true;
        SetGfxDevice(&m_Recorder);
    }
    void TearDown() override
    {
        SetGfxDevice(&m_Device);
        GetCameraManager()->SetCurrentCamera(nullptr);
        ParticleRendererTest::TearDown();
        if (m_OwnsManager)
            DestroyRenderManager();
    }
    int AddNode(RenderNodeQueue& queue)
    {
        RenderNodeRequest request = {m_Renderer, 0.0f, queue.AddNode(), &queue.GetScratch()};
        return m_Renderer->AddAsRenderNode(queue, request);
    }

    Camera* m_Camera = nullptr;
    ParticleDrawDevice m_Recorder;
    bool m_OwnsManager = false;
};

TEST_F(ParticleRenderNodeTest, TheNodeCarriesASnapshotThatItsDrawAloneReadsAndItsReleaseFrees)
{
    m_Emitter->Emit(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 5.0f, ColorRGBA32(255, 255, 255, 255), 0, 0);
    m_Emitter->Emit(Vector3f(-1, 0, 0), Vector3f(0, 1, 0), 0.5f, 4.0f, ColorRGBA32(0, 0, 255, 255), 0, 0);
    m_Renderer->SetUVAnimationXTile(2);
    m_Renderer->SetUVAnimationCycles(1.5f);
    m_Renderer->m_VelocityScale = 0.25f;

    RenderNodeQueue queue(kMemTest);
    const int index = AddNode(queue);
    ASSERT_GE(index, 0);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&DrawLegacyParticleNode), node.kindWords[kRenderNodeDrawKindWord]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&ReleaseLegacyParticleNode), node.kindWords[kRenderNodeCleanupKindWord]);
    ParticleRenderNodeData* data = reinterpret_cast<ParticleRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(2, data->particleCount);
    ASSERT_NE(nullptr, data->particles);
    EXPECT_NE(m_Emitter->GetParticles().data(), data->particles) << "a copy, not the emitter's array";
    EXPECT_EQ(Vector3f(1, 2, 3), data->particles[0].position);
    EXPECT_EQ(Vector3f(0, 1, 0), data->particles[1].velocity);
    ASSERT_EQ(2, data->uvRectCount);
    ASSERT_NE(nullptr, data->uvRects);
    EXPECT_NE(m_Renderer->GetUVRects(), data->uvRects);
    EXPECT_EQ(0.5f, data->uvRects[1].x);
    EXPECT_EQ(3, data->uvFrameCount);
    EXPECT_EQ(kRenderCameraFacing, data->renderMode);
    EXPECT_EQ(0.25f, data->velocityScale);
    EXPECT_TRUE(data->useWorldSpace);
    EXPECT_EQ(m_Camera->GetWorldToCameraMatrix().Get(2, 3), data->viewMatrix.Get(2, 3));
    EXPECT_EQ(-(m_Camera->GetFarPlaneWorldWidth() * m_Renderer->m_MaxParticleSize) / m_Camera->GetFar(),
              data->sizeLimitDepthFactor);

    // The emitter moves on; the draw shows the particles as they were when the node was made, as
    // 36-byte quads under the identity world matrix.
    m_Emitter->ClearParticles();
    m_Emitter->Emit(Vector3f(50, 50, 50), Vector3f(0, 0, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    Matrix4x4f moved = Matrix4x4f::kIdentity;
    moved.Get(0, 3) = 7.0f;
    m_Recorder.SetWorldMatrix(moved);
    const uint32_t channels = kLegacyParticleVertexChannels;
    DrawLegacyParticleNode(queue, index, &channels, 0);
    ASSERT_EQ(1u, m_Recorder.draws.size());
    const BufferMemoryDevice::Draw& draw = m_Recorder.draws[0];
    EXPECT_EQ(0.0f, m_Recorder.GetWorldMatrix().Get(0, 3));
    EXPECT_EQ(sizeof(LegacyParticleVertex), draw.stride);
    ASSERT_EQ(8u, draw.vertexCount);
    ASSERT_EQ(8u * sizeof(LegacyParticleVertex), draw.vertices.size());
    std::vector<LegacyParticleVertex> vertices(8);
    memcpy(vertices.data(), draw.vertices.data(), draw.vertices.size());
    for (int p = 0; p < 2; ++p)
    {
        Vector3f centre(0, 0, 0);
        for (int corner = 0; corner < 4; ++corner)
            centre += vertices[size_t(4 * p + corner)].position;
        const Vector3f expected = p == 0 ? Vector3f(1, 2, 3) : Vector3f(-1, 0, 0);
        EXPECT_NEAR(expected.x, centre.x / 4.0f, 1e-5f) << p;
        EXPECT_NEAR(expected.y, centre.y / 4.0f, 1e-5f) << p;
        EXPECT_NEAR(expected.z, centre.z / 4.0f, 1e-5f) << p;
    }

    // The queue's release runs the node's clean-up, which gives the copy back; the snapshot itself
    // lives in the queue's pages until the queue is cleaned up.
    queue.ReleaseNodes();
    EXPECT_EQ(nullptr, data->particles);
    EXPECT_EQ(0, data->particleCount);
    queue.Cleanup();
}

TEST_F(ParticleRenderNodeTest, NoNodeWithoutParticlesACurrentCameraOrAKnownMode)
{
    RenderNodeQueue queue(kMemTest);
    EXPECT_EQ(-1, AddNode(queue)) << "no particles";
    m_Emitter->Emit(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 5.0f, ColorRGBA32(0, 0, 0, 0), 0, 0);
    for (const int32_t mode : {-1, 6, 100})
    {
        m_Renderer->m_StretchParticles = mode;
        EXPECT_EQ(-1, AddNode(queue)) << mode;
    }
    m_Renderer->m_StretchParticles = kRenderVertical;
    GetCameraManager()->SetCurrentCamera(nullptr);
    EXPECT_EQ(-1, AddNode(queue)) << "no camera";
    GetCameraManager()->SetCurrentCamera(m_Camera);
    EXPECT_GE(AddNode(queue), 0);
    queue.Cleanup();
}

// Geometry over snapshots made by hand: the camera at the origin looking down -z (identity view),
// a size limit of the depth's magnitude (or a constant for orthographic views).
class LegacyParticleGeometryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Data = {};
        m_Data.emitterMatrix = Matrix4x4f::kIdentity;
        m_Data.viewMatrix = Matrix4x4f::kIdentity;
        m_Data.cameraRotation = Quaternionf::kIdentity;
        m_Data.sizeLimitDepthFactor = -1.0f;
        m_Data.lengthScale = 2.0f;
        m_Data.useWorldSpace = true;
    }
    std::vector<LegacyParticleVertex> Generate(int32_t mode, const std::vector<Particle>& particles,
                                               const std::vector<Rectf>& rects = {})
    {
        m_Data.renderMode = mode;
        m_Data.particleCount = int32_t(particles.size());
        m_Data.uvRectCount = int32_t(rects.size());
        std::vector<LegacyParticleVertex> out(particles.size() * 4);
        EXPECT_TRUE(GenerateLegacyParticleGeometry(out.data(), m_Data, particles.data(), rects.empty() ? nullptr : rects.data()));
        return out;
    }
    static Particle At(const Vector3f& position, float size = 2.0f, float rotation = 0.0f,
                       const Vector3f& velocity = Vector3f(0, 0, 0))
    {
        Particle p = {};
        p.position = position;
        p.velocity = velocity;
        p.size = size;
        p.rotation = rotation;
        p.energy = p.startEnergy = 1.0f;
        p.color = ColorRGBA32(10, 20, 30, 40);
        return p;
    }
    static void ExpectCorners(const std::vector<LegacyParticleVertex>& v, size_t first,
                              std::initializer_list<Vector3f> corners, float tolerance = 1e-5f)
    {
        size_t i = first;
        for (const Vector3f& c : corners)
        {
            EXPECT_NEAR(c.x, v[i].position.x, tolerance) << "corner " << i - first;
            EXPECT_NEAR(c.y, v[i].position.y, tolerance) << "corner " << i - first;
            EXPECT_NEAR(c.z, v[i].position.z, tolerance) << "corner " << i - first;
            ++i;
        }
    }
    ParticleRenderNodeData m_Data;
};

TEST_F(LegacyParticleGeometryTest, CameraFacingQuadsWithTheirTextureCornersColourAndNormal)
{
    for (const float rotation : {0.0f, 1e-7f})
    {
        const std::vector<LegacyParticleVertex> v = Generate(kRenderCameraFacing, {At(Vector3f(0, 0, -10), 2.0f, rotation)});
        ExpectCorners(v, 0, {Vector3f(-1, 1, -10), Vector3f(1, 1, -10), Vector3f(1, -1, -10), Vector3f(-1, -1, -10)});
        EXPECT_EQ(0.0f, v[0].u);
        EXPECT_EQ(1.0f, v[0].v);
        EXPECT_EQ(1.0f, v[2].u);
        EXPECT_EQ(0.0f, v[2].v);
        EXPECT_EQ(ColorRGBA32(10, 20, 30, 40).GetUInt32(), v[3].color);
        EXPECT_EQ(Vector3f(0, 0, 1), v[1].normal);
    }
    const std::vector<LegacyParticleVertex> turned =
        Generate(kRenderCameraFacing, {At(Vector3f(0, 0, -10), 2.0f, 3.1415927f / 2.0f)});
    ExpectCorners(turned, 0, {Vector3f(1, 1, -10), Vector3f(1, -1, -10), Vector3f(-1, -1, -10), Vector3f(-1, 1, -10)});
    std::vector<LegacyParticleVertex> swapped(4);
    m_Data.particleCount = 1;
    m_Data.renderMode = kRenderCameraFacing;
    const Particle p = At(Vector3f(0, 0, -10));
    ASSERT_TRUE(GenerateLegacyParticleGeometry(swapped.data(), m_Data, &p, nullptr, true));
    EXPECT_EQ(ColorRGBA32(30, 20, 10, 40).GetUInt32(), swapped[0].color);
}

// Long runs, as real emitters draw them: every particle keeps its own turn, depth limit, colour and
// frame wherever it falls in the run (the first, the last, either side of a run of 64, the short
// tail), with unturned particles scattered among turned ones, under a camera turned away from the
// axes, in world space and under an emitter's transform. The corners are worked out in double from
// the camera's axes, not from the view matrix's inverse.
TEST_F(LegacyParticleGeometryTest, CameraFacingLongRunsTurnAndFrameEveryParticleOnItsOwn)
{
    const double right[3] = {0.6, 0.8, 0.0}, up[3] = {0.0, 0.0, 1.0}, back[3] = {0.8, -0.6, 0.0};
    const double eye[3] = {1.0, 2.0, 3.0};
    Matrix4x4f view = Matrix4x4f::kIdentity;
    const double* rows[3] = {right, up, back};
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            view.m_Data[column * 4 + row] = float(rows[row][column]);
        view.m_Data[12 + row] = float(-(rows[row][0] * eye[0] + rows[row][1] * eye[1] + rows[row][2] * eye[2]));
    }
    m_Data.viewMatrix = view;
    // A quarter turn about z, then a move: (x, y, z) lands at (5 - y, x - 1, z + 2).
    Matrix4x4f emitter = Matrix4x4f::kIdentity;
    emitter.m_Data[0] = 0.0f;
    emitter.m_Data[1] = 1.0f;
    emitter.m_Data[4] = -1.0f;
    emitter.m_Data[5] = 0.0f;
    emitter.m_Data[12] = 5.0f;
    emitter.m_Data[13] = -1.0f;
    emitter.m_Data[14] = 2.0f;
    m_Data.emitterMatrix = emitter;
    const std::vector<Rectf> rects = {Rectf(0.0f, 0.5f, 0.5f, 0.5f), Rectf(0.5f, 0.0f, 0.25f, 0.5f)};

    constexpr int kCount = 165;
    std::vector<Particle> particles;
    for (int i = 0; i < kCount; ++i)
    {
        const bool unturned = i % 5 == 0 || i == 63 || i == 64 || i == kCount - 1;
        // Ahead of the camera (along -back), spread sideways and up, some past their depth limit.
        const double ahead = 4.0 + double(i % 11), side = double(i % 7) - 3.0, rise = double(i % 3) - 1.0;
        const Vector3f at(float(eye[0] - back[0] * ahead + right[0] * side), float(eye[1] - back[1] * ahead + right[1] * side),
                          float(eye[2] + rise));
        Particle p = At(at, i % 13 == 0 ? 50.0f : 0.5f + 0.01f * float(i), unturned ? 0.0f : 0.37f * float(i) - 20.0f);
        p.energy = i % 2 == 0 ? 1.0f : 0.25f;
        p.color = ColorRGBA32(uint8_t(i), uint8_t(255 - i), 7, 9);
        particles.push_back(p);
    }

    for (const bool worldSpace : {true, false})
    {
        for (const bool framed : {false, true})
        {
            SCOPED_TRACE(std::string(worldSpace ? "world space" : "emitter space") + (framed ? ", framed" : ""));
            m_Data.useWorldSpace = worldSpace;
            m_Data.uvFrameCount = framed ? 2 : 0;
            const std::vector<LegacyParticleVertex> v =
                Generate(kRenderCameraFacing, particles, framed ? rects : std::vector<Rectf>{});
            int firstWrong = -1;
            for (int i = 0; i < kCount && firstWrong < 0; ++i)
            {
                const Particle& p = particles[i];
                const double x = p.position.x, y = p.position.y, z = p.position.z;
                const double w[3] = {worldSpace ? x : 5.0 - y, worldSpace ? y : x - 1.0, worldSpace ? z : z + 2.0};
                const double depth = back[0] * (w[0] - eye[0]) + back[1] * (w[1] - eye[1]) + back[2] * (w[2] - eye[2]);
                const double h = std::min(-depth, double(p.size)) * 0.5;
                const double c = std::cos(double(p.rotation)), s = std::sin(double(p.rotation));
                const double signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
                const Rectf frame = framed ? rects[i % 2] : Rectf(0.0f, 0.0f, 1.0f, 1.0f);
                const float us[4] = {frame.x, frame.x + frame.width, frame.x + frame.width, frame.x};
                const float vs[4] = {frame.y + frame.height, frame.y + frame.height, frame.y, frame.y};
                for (int corner = 0; corner < 4; ++corner)
                {
                    const LegacyParticleVertex& out = v[size_t(i) * 4 + size_t(corner)];
                    const float got[3] = {out.position.x, out.position.y, out.position.z};
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        const double R = h * (right[axis] * c - up[axis] * s);
                        const double U = h * (up[axis] * c + right[axis] * s);
                        const double expected = w[axis] + signs[corner][0] * R + signs[corner][1] * U;
                        if (std::fabs(expected - double(got[axis])) > 1e-4 || std::fabs(back[axis] - double((&out.normal.x)[axis])) > 1e-6)
                            firstWrong = i;
                    }
                    if (out.color != p.color.GetUInt32() || out.u != us[corner] || out.v != vs[corner])
                        firstWrong = i;
                }
            }
            EXPECT_EQ(-1, firstWrong) << "the first particle drawn wrong";
        }
    }
}

// The frame count decides, not the pointer: rectangles given with a count of 0 leave every mode on
// the whole texture, and the same rectangle counted once frames the quad in each mode.
TEST_F(LegacyParticleGeometryTest, RectanglesWithoutAFrameCountLeaveEveryModeOnTheWholeTexture)
{
    const Rectf frame(0.25f, 0.125f, 0.5f, 0.25f);
    m_Data.uvFrameCount = 1;
    const Particle p = At(Vector3f(0, 0, -10), 2.0f, 0.0f, Vector3f(1, 0, 0));
    for (const int32_t mode : {kRenderCameraFacing, kRenderStretchedAhead, kRenderSortedCameraFacing, kRenderStretched,
                               kRenderHorizontal, kRenderVertical})
    {
        for (const int32_t rects : {0, 1})
        {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(rects) + " frames");
            m_Data.renderMode = mode;
            m_Data.particleCount = 1;
            m_Data.uvRectCount = rects;
            std::vector<LegacyParticleVertex> v(4);
            ASSERT_TRUE(GenerateLegacyParticleGeometry(v.data(), m_Data, &p, &frame));
            float lowU = 2.0f, highU = -1.0f, lowV = 2.0f, highV = -1.0f;
            for (const LegacyParticleVertex& vertex : v)
            {
                lowU = std::min(lowU, vertex.u);
                highU = std::max(highU, vertex.u);
                lowV = std::min(lowV, vertex.v);
                highV = std::max(highV, vertex.v);
            }
            EXPECT_EQ(rects == 0 ? 0.0f : 0.25f, lowU);
            EXPECT_EQ(rects == 0 ? 1.0f : 0.75f, highU);
            EXPECT_EQ(rects == 0 ? 0.0f : 0.125f, lowV);
            EXPECT_EQ(rects == 0 ? 1.0f : 0.375f, highV);
        }
    }
}

TEST_F(LegacyParticleGeometryTest, ParticlesLargerThanTheLimitAreDrawnAtItAndOrthographicLimitsIgnoreDepth)
{
    std::vector<LegacyParticleVertex> v = Generate(kRenderCameraFacing, {At(Vector3f(0, 0, -4), 100.0f)});
    ExpectCorners(v, 0, {Vector3f(-2, 2, -4)});
    m_Data.sizeLimitDepthFactor = 0.0f;
    m_Data.sizeLimitConstant = 3.0f;
    v = Generate(kRenderCameraFacing, {At(Vector3f(0, 0, -4), 100.0f), At(Vector3f(0, 0, -400), 100.0f)});
    ExpectCorners(v, 0, {Vector3f(-1.5f, 1.5f, -4)});
    ExpectCorners(v, 4, {Vector3f(-1.5f, 1.5f, -400)});
}

TEST_F(LegacyParticleGeometryTest, HorizontalAndVerticalQuadsTurnByAFurther45DegreesWhenRotated)
{
    const std::vector<LegacyParticleVertex> flat = Generate(kRenderHorizontal, {At(Vector3f(0, 0, -10))});
    ExpectCorners(flat, 0, {Vector3f(-1, 0, -9), Vector3f(1, 0, -9), Vector3f(1, 0, -11), Vector3f(-1, 0, -11)});
    const std::vector<LegacyParticleVertex> turned = Generate(kRenderHorizontal, {At(Vector3f(0, 0, -10), 2.0f, 1e-7f)});
    ExpectCorners(turned, 0, {Vector3f(1, 0, -10), Vector3f(0, 0, -9), Vector3f(-1, 0, -10), Vector3f(0, 0, -11)});
    const std::vector<LegacyParticleVertex> standing = Generate(kRenderVertical, {At(Vector3f(0, 0, -10))});
    ExpectCorners(standing, 0, {Vector3f(-1, 1, -10), Vector3f(1, 1, -10), Vector3f(1, -1, -10), Vector3f(-1, -1, -10)});
}

TEST_F(LegacyParticleGeometryTest, StretchedModesReachAheadOrBackAlongTheRelativeVelocity)
{
    const Particle moving = At(Vector3f(0, 0, -10), 1.0f, 0.0f, Vector3f(1, 0, 0));
    const std::vector<LegacyParticleVertex> ahead = Generate(kRenderStretchedAhead, {moving});
    ExpectCorners(ahead, 0, {Vector3f(0, 0.5f, -10), Vector3f(2, 0.5f, -10), Vector3f(2, -0.5f, -10), Vector3f(0, -0.5f, -10)});
    const std::vector<LegacyParticleVertex> behind = Generate(kRenderStretched, {moving});
    ExpectCorners(behind, 0, {Vector3f(0, -0.5f, -10), Vector3f(-2, -0.5f, -10), Vector3f(-2, 0.5f, -10), Vector3f(0, 0.5f, -10)},
                  1e-4f);
    // Moving with the camera: no length, no area, no NaN.
    m_Data.cameraVelocity = Vector3f(1, 0, 0);
    m_Data.cameraVelocityScale = 1.0f;
    for (const int32_t mode : {kRenderStretchedAhead, kRenderStretched})
    {
        const std::vector<LegacyParticleVertex> still = Generate(mode, {moving});
        ExpectCorners(still, 0, {Vector3f(0, mode == kRenderStretched ? 0.0f : 0.5f, -10)});
        EXPECT_EQ(still[0].position.x, still[1].position.x);
    }
}

TEST_F(LegacyParticleGeometryTest, SortedModeDrawsTheFarthestFirstAndFramesFollowTheLife)
{
    const std::vector<LegacyParticleVertex> v =
        Generate(kRenderSortedCameraFacing, {At(Vector3f(0, 0, -5)), At(Vector3f(0, 0, -20)), At(Vector3f(0, 0, -10))});
    EXPECT_EQ(-20.0f, v[0].position.z);
    EXPECT_EQ(-10.0f, v[4].position.z);
    EXPECT_EQ(-5.0f, v[8].position.z);

    const std::vector<Rectf> rects = {Rectf(0, 0.5f, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.5f, 0.5f), Rectf(0, 0, 0.5f, 0.5f),
                                      Rectf(0.5f, 0, 0.5f, 0.5f)};
    m_Data.uvFrameCount = 4;
    Particle young = At(Vector3f(0, 0, -10)), half = young, dead = young;
    young.energy = 1.5f;
    half.energy = 0.5f;
    dead.energy = 0.0f;
    const std::vector<LegacyParticleVertex> f = Generate(kRenderCameraFacing, {young, half, dead}, rects);
    EXPECT_EQ(0.0f, f[0].u);
    EXPECT_EQ(1.0f, f[0].v);
    EXPECT_EQ(0.0f, f[4].u);
    EXPECT_EQ(0.5f, f[4].v);
    EXPECT_EQ(0.0f, f[8].u);
    EXPECT_EQ(1.0f, f[8].v);
}

TEST_F(LegacyParticleGeometryTest, UnknownModesWriteNothing)
{
    std::vector<LegacyParticleVertex> out(4);
    const Particle p = At(Vector3f(0, 0, -10));
    m_Data.particleCount = 1;
    for (const int32_t mode : {-1, 6, 7})
    {
        m_Data.renderMode = mode;
        EXPECT_FALSE(GenerateLegacyParticleGeometry(out.data(), m_Data, &p, nullptr));
    }
}
} // namespace
