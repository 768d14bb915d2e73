// The G-buffer pass's order, classification and job split over hand-made render nodes: each key of
// the order deciding in turn, a large sort against its comparison, objects handed back to the
// forward loop (no deferred pass, or lightmapped under a mixed main light), the shadow range
// reaching back through an object's bounds, and the batch sizes.
#include "Runtime/Camera/RenderLoops/GBufferPass.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace ParsedShaderTesting;
using ParsedShaderTesting::RecordingPassDevice;

class GBufferPassTest : public ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        m_Camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Camera->ResetToDefaults();
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Shared = new (memory) SharedRenderData();
        m_RenderLoop.BeginFrame(*m_Camera, m_Shared);
        m_RenderLoop.GetContext()->worldToCamera = Matrix4x4f::kIdentity;
        void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Loop = new (loopMemory) DeferredShadingLoop(*m_RenderLoop.GetContext());
        m_Loop->leftovers = &m_Leftovers;
        void* jobMemory = MallocWithLabel(sizeof(GBufferJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        m_Template = new (jobMemory) GBufferJobData(*GetDefaultShaderPassContext(), *m_RenderLoop.GetContext());
        m_Deferred = LoadShader("Deferred", {StoredSubShader({StoredPass("deferred", "DEFERRED")})});
        m_Forward = LoadShader("Forward", {StoredSubShader({StoredPass("forward", "FORWARDBASE")})});
    }
    void TearDown() override
    {
        m_Template->Release();
        m_Loop->Release();
        m_RenderLoop.EndFrame();
        m_Shared->Release();
        DestroyObjectNow(m_Camera);
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        ParsedShaderFixture::TearDown();
    }

    RenderNode& AddNode()
    {
        RenderNodeQueue& queue = m_Shared->queues[0];
        RenderNode& node = queue.GetNode(queue.AddNode());
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.block.lightmapIndex = 0xFFFF;
        node.block.realtimeLightmapIndex = 0xFFFF;
        node.block.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        return node;
    }
    RenderObject ObjectOf(int nodeIndex, Shader* shader)
    {
        RenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.nodeIndex = static_cast<uint32_t>(nodeIndex);
        object.renderQueue = 2000;
        object.subShaderIndex = -1;
        return object;
    }
    void AddLoopObject(const RenderObject& object)
    {
        m_Loop->objects.push_back(object);
        m_Loop->order.push_back(static_cast<int32_t>(m_Loop->order.size()));
    }

    Camera* m_Camera = nullptr;
    SharedRenderData* m_Shared = nullptr;
    RenderLoop m_RenderLoop;
    DeferredShadingLoop* m_Loop = nullptr;
    GBufferJobData* m_Template = nullptr;
    dynamic_array<RenderObject> m_Leftovers{kMemTempJobAlloc};
    Shader* m_Deferred = nullptr;
    Shader* m_Forward = nullptr;
    bool m_OwnsPassContext = false;
};

TEST_F(GBufferPassTest, EachKeyOfTheOrderDecidesWhenTheEarlierOnesTie)
{
    // Two nodes per case: the first object should come first.
    struct Case
    {
        const char* what;
        bool frontToBack;
        void (*setUp)(RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob);
    };
    const Case cases[] = {
        {"sorting key", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.sortingKey = 1; b.block.sortingKey = 2; oa.renderQueue = 2400; ob.renderQueue = 2000; }},
        {"render queue", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.renderQueue = 1999; ob.renderQueue = 2000; }},
        {"static batch first", true, [](RenderNode& a, RenderNode&, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = 1; oa.materialSortKey = 9; ob.materialSortKey = 1; }},
        {"batches by material", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             oa.materialSortKey = 1; ob.materialSortKey = 2; a.kindData = 5; b.kindData = 0; }},
        {"batches by first sub-mesh", true, [](RenderNode& a, RenderNode& b, RenderObject&, RenderObject&) {
             a.block.staticBatchSubMeshCount = b.block.staticBatchSubMeshCount = 1;
             a.block.staticBatchFirstSubMesh = 0; b.block.staticBatchFirstSubMesh = 3; }},
        {"distance bucket before lightmaps", true, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = 1.0f; ob.sortingDistance = 1000.0f; a.block.lightmapIndex = 3; b.block.lightmapIndex = 1; }},
        {"lightmaps without front to back", false, [](RenderNode& a, RenderNode& b, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = 1000.0f; ob.sortingDistance = 1.0f; a.block.lightmapIndex = 1; b.block.lightmapIndex = 3; }},
        {"material signed", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.materialSortKey = 0x80000000u; ob.materialSortKey = 1; }},
        {"batching key descending", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.batchingKey = 7; ob.batchingKey = 3; }},
        {"nearer first within a bucket", true, [](RenderNode&, RenderNode&, RenderObject& oa, RenderObject& ob) {
             oa.sortingDistance = 1.5f; ob.sortingDistance = 1.25f; }},
    };
    for (const Case& c : cases)
    {
        RenderNodeQueue& queue = m_Shared->queues[0];
        const int first = queue.GetRendererNodeCount();
        AddNode();
        AddNode();
        RenderNode& a = queue.GetNode(first);
        RenderNode& b = queue.GetNode(first + 1);
        RenderObject oa = ObjectOf(first, m_Deferred);
        RenderObject ob = ObjectOf(first + 1, m_Deferred);
        c.setUp(a, b, oa, ob);
        const GBufferSortContext context = {c.frontToBack, &m_Shared->queues[0]};
        EXPECT_TRUE(GBufferObjectLess(context, oa, ob)) << c.what;
        EXPECT_FALSE(GBufferObjectLess(context, ob, oa)) << c.what;
    }
}

TEST_F(GBufferPassTest, ALargeSortGivesAPermutationInTheComparisonsOrder)
{
    std::mt19937 random(89);
    for (int i = 0; i < 64; ++i)
    {
        const uint16_t lightmap = static_cast<uint16_t>(random() % 3);
        const uint32_t sortingKey = random() % 2;
        RenderNode& node = AddNode();
        node.block.lightmapIndex = lightmap;
        node.block.sortingKey = sortingKey;
    }
    std::vector<RenderObject> objects;
    for (int i = 0; i < 3000; ++i)
    {
        RenderObject object = ObjectOf(static_cast<int>(random() % 64), m_Deferred);
        object.materialSortKey = random() % 5;
        object.batchingKey = random() % 7;
        object.sortingDistance = static_cast<float>(random() % 1000) * 0.1f;
        object.materialIndex = static_cast<int16_t>(i % 30000);
        objects.push_back(object);
    }
    std::vector<RenderObject> sorted = objects;
    const GBufferSortContext context = {true, &m_Shared->queues[0]};
    SortRenderObjects(sorted.data(), sorted.data() + sorted.size(), static_cast<std::ptrdiff_t>(sorted.size()), context);
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_FALSE(GBufferObjectLess(context, sorted[i], sorted[i - 1])) << i;
    auto byIdentity = [](const RenderObject& a, const RenderObject& b) { return a.materialIndex < b.materialIndex; };
    std::sort(sorted.begin(), sorted.end(), byIdentity);
    for (size_t i = 0; i < sorted.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(i), sorted[i].materialIndex) << "every object once";
}

TEST_F(GBufferPassTest, ObjectsWithoutADeferredPassOrLightmappedUnderAMixedSunGoForward)
{
    m_Template->mainLightMixed = true;
    // 0: deferred, dynamic; 1: no deferred pass; 2: lightmapped; 3: probe-lit; 4: dynamic receiver beyond
    // the shadow distance whose bounds reach back inside it.
    for (int i = 0; i < 5; ++i)
        AddNode();
    RenderNodeQueue& queue = m_Shared->queues[0];
    queue.GetNode(2).block.lightmapIndex = 4;
    queue.GetNode(3).block.lightProbeUsage = 1;
    queue.GetNode(4).block.receiveShadows = 1;
    queue.GetNode(4).block.worldAABB = AABB(Vector3f(0, 0, 21), Vector3f(0.5f, 0.5f, 2.0f));
    m_Loop->lightProbeContext.flags = 3;
    const Shader* shaders[] = {m_Deferred, m_Forward, m_Deferred, m_Deferred, m_Deferred};
    const float depths[] = {5, 5, 5, 5, 21};
    for (int i = 0; i < 5; ++i)
    {
        RenderObject object = ObjectOf(i, const_cast<Shader*>(shaders[i]));
        object.negatedViewDepth = depths[i];
        AddLoopObject(object);
    }

    ClassifyGBufferObjects(*m_Template, *m_Loop, 20.0f);

    std::vector<uint32_t> leftovers;
    for (const RenderObject& object : m_Leftovers)
        leftovers.push_back(object.nodeIndex);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), leftovers);
    const std::vector<uint8_t> flags(m_Loop->objectFlags.begin(), m_Loop->objectFlags.end());
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 3, 3, 1}), flags) << "all in range; the mixed-light ones drawn forward";
    EXPECT_TRUE(m_Loop->receiverBounds.IsValid()) << "the far receiver reaches back into range";
    EXPECT_FALSE(m_Loop->receiversFound) << "no receiver among the forward objects";

    // Without a mixed main light the lightmapped and probe-lit objects stay in the G-buffer.
    m_Leftovers.clear();
    m_Loop->objectFlags.clear();
    m_Template->mainLightMixed = false;
    ClassifyGBufferObjects(*m_Template, *m_Loop, 20.0f);
    EXPECT_EQ(1u, m_Leftovers.size());
}

TEST_F(GBufferPassTest, AForwardReceiverInRangeIsFoundAndOneOutOfRangeKeepsTheBoundsEmpty)
{
    AddNode().block.receiveShadows = 1;
    RenderObject object = ObjectOf(0, m_Forward);
    object.negatedViewDepth = 50.0f;
    AddLoopObject(object);
    ClassifyGBufferObjects(*m_Template, *m_Loop, 20.0f);
    EXPECT_FALSE(m_Loop->receiverBounds.IsValid());
    EXPECT_FALSE(m_Loop->receiversFound);

    m_Leftovers.clear();
    m_Loop->objects[0].negatedViewDepth = 10.0f;
    ClassifyGBufferObjects(*m_Template, *m_Loop, 20.0f);
    EXPECT_TRUE(m_Loop->receiverBounds.IsValid());
    EXPECT_TRUE(m_Loop->receiversFound);
}

// The pass over a recording device with the temporary pool, the camera current at 64 x 64.
class RenderGBufferTest : public CameraTestFixtures::CameraTest
{
protected:
    class Device : public RecordingPassDevice
    {
    public:
        void Clear(uint32_t flags, const float*, float depth, int stencil) override
        {
            clears.push_back(std::to_string(flags) + " " + std::to_string(depth) + " " + std::to_string(stencil));
            order.push_back("clear " + std::to_string(flags));
        }
        void ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                               RenderJobObject* userData, const JobToken& dependency) override
        {
            for (int i = 0; i < count; ++i)
            {
                const GBufferJobData& job = *static_cast<const GBufferJobData*>(jobData[i]);
                ranges.emplace_back(job.first, job.end);
                stencils.push_back(job.stencilState);
            }
            order.push_back("jobs " + std::to_string(count));
            GfxDevice::ExecuteRenderJobs(count, function, jobData, userData, dependency);
        }
        std::vector<std::string> clears;
        // The clears and job runs in the order they came.
        std::vector<std::string> order;
        std::vector<std::pair<int, int>> ranges;
        std::vector<const DeviceStencilState*> stencils;
    };

    void SetUp() override
    {
        CameraTest::SetUp();
        // Within the device's render-texture size.
        screen.width = 64;
        screen.height = 64;
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        CreateTempRenderTexturePool();
        if (GetDefaultShaderPassContext() == nullptr)
        {
            CreateShaderPassContext(false);
            m_OwnsPassContext = true;
        }
        camera = NewCamera();
        GetCameraManager()->SetCurrentCamera(camera);
        void* memory = MallocWithLabel(sizeof(SharedRenderData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        shared = new (memory) SharedRenderData();
        renderLoop.BeginFrame(*camera, shared);
        void* loopMemory = MallocWithLabel(sizeof(DeferredShadingLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        loop = new (loopMemory) DeferredShadingLoop(*renderLoop.GetContext());
        void* jobMemory = MallocWithLabel(sizeof(GBufferJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        jobTemplate = new (jobMemory) GBufferJobData(*GetDefaultShaderPassContext(), *renderLoop.GetContext());
    }
    void TearDown() override
    {
        jobTemplate->Release();
        loop->Release();
        renderLoop.EndFrame();
        shared->Release();
        GetCameraManager()->SetCurrentCamera(nullptr);
        GetTempRenderTexturePool()->DestroyAll();
        DestroyTempRenderTexturePool();
        if (m_OwnsPassContext)
            DestroyShaderPassContext();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        CameraTest::TearDown();
    }
    int Render(bool hdr)
    {
        JobToken dependency = {};
        return RenderGBuffer(*loop, nullptr, targets, hdr, dependency, *jobTemplate);
    }

    Device device;
    Camera* camera = nullptr;
    SharedRenderData* shared = nullptr;
    RenderLoop renderLoop;
    DeferredShadingLoop* loop = nullptr;
    GBufferJobData* jobTemplate = nullptr;
    RenderTexture* targets[kGBufferTargetCount] = {};
    bool m_OwnsPassContext = false;
};

TEST_F(RenderGBufferTest, AnEmptyListClearsFourNamedTargetsAndRunsOneEmptyJob)
{
    ASSERT_EQ(4, Render(false));
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        ASSERT_NE(nullptr, targets[i]) << i;
        EXPECT_STREQ("Deferred GBuffer", targets[i]->GetName()) << i;
        EXPECT_EQ(targets[i], renderLoop.GetRenderTexture(kGBufferFirstTextureSlot + i)) << i;
    }
    EXPECT_EQ((std::vector<std::string>{"7 1.000000 0"}), device.clears) << "colour, depth and stencil";
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}}), device.ranges) << "one job even without objects";
    ASSERT_EQ(1u, device.stencils.size());
    const GfxStencilState* stencil = reinterpret_cast<const GfxStencilState*>(device.stencils[0]);
    EXPECT_EQ(0xEF, stencil->writeMask);
    EXPECT_EQ(2, stencil->front.pass);
}

// Camera events 4 and 5 run around the draw job, an empty list's too; each event's buffer clears
// with flags of its own, so that the order shows which ran where.
TEST_F(RenderGBufferTest, CameraEvents4And5RunAroundTheDrawJobEvenWithoutObjects)
{
    std::vector<RenderingCommandBuffer*> buffers;
    const std::pair<int, uint32_t> events[] = {{4, 2}, {5, 4}};
    for (const auto& event : events)
    {
        RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
        buffer->ClearRenderTarget(event.second, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        camera->GetCommandBuffers().Add(event.first, buffer);
        buffers.push_back(buffer);
    }
    ASSERT_EQ(4, Render(false));
    EXPECT_EQ((std::vector<std::string>{"clear 7", "clear 2", "jobs 1", "clear 4"}), device.order);
    camera->GetCommandBuffers().ClearAll();
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
}

// In HDR the camera's own target is the light target: it takes the camera's colour clear, then the
// three pool targets are cleared with the depth and stencil as without HDR.
TEST_F(RenderGBufferTest, InHDRTheCameraClearsItsOwnTargetBeforeThePoolTargetsAreCleared)
{
    ASSERT_EQ(4, Render(true));
    EXPECT_EQ(nullptr, targets[3]) << "the camera renders to the screen here";
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, targets[i]) << i;
    EXPECT_EQ((std::vector<std::string>{"clear 1", "clear 7", "jobs 1"}), device.order);
}

// Targets 2 and 3 (normals and light) take ten bits per channel where the device renders them;
// on a device without format 8 all four are ARGB32.
TEST_F(RenderGBufferTest, TargetsTwoAndThreeTakeTenBitsOnlyWhereTheDeviceRendersThem)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    TextureDeviceCaps& textureCaps = GetTextureDeviceCaps();
    const uint8_t saved = caps.supportsRenderTextureFormat[8];
    const uint8_t savedTexture = textureCaps.supportsRenderTextureFormat[8];
    for (bool tenBits : {false, true})
    {
        caps.supportsRenderTextureFormat[8] = tenBits ? 1 : 0;
        textureCaps.supportsRenderTextureFormat[8] = 1;
        for (RenderTexture*& target : targets)
        {
            if (target != nullptr)
                GetTempRenderTexturePool()->Release(target);
            target = nullptr;
        }
        EXPECT_EQ(4, Render(false)) << tenBits;
        std::vector<int> formats;
        for (RenderTexture* target : targets)
            formats.push_back(target != nullptr ? target->GetColorFormat() : -1);
        const int light = tenBits ? 8 : 0;
        EXPECT_EQ((std::vector<int>{0, 0, light, light}), formats) << tenBits;
    }
    caps.supportsRenderTextureFormat[8] = saved;
    textureCaps.supportsRenderTextureFormat[8] = savedTexture;
}

TEST_F(RenderGBufferTest, ACameraThatClearsNothingKeepsItsDepthAndStencil)
{
    camera->SetClearFlags(4);
    ASSERT_EQ(4, Render(false));
    EXPECT_EQ((std::vector<std::string>{"1 1.000000 0"}), device.clears);
}

TEST_F(RenderGBufferTest, WithoutACameraSizeThePoolGivesNoTargetAndNothingIsDrawn)
{
    GetCameraManager()->SetCurrentCamera(nullptr);
    EXPECT_EQ(0, Render(false));
    for (RenderTexture* target : targets)
        EXPECT_EQ(nullptr, target);
    EXPECT_TRUE(device.clears.empty());
    EXPECT_TRUE(device.ranges.empty());
    EXPECT_EQ(0, GetTempRenderTexturePool()->GetInUseCount());
}

TEST(GBufferBatches, TheSortModeDecidesFrontToBackAndThePowerVRFlagOnlyForTheDefaultMode)
{
    EXPECT_TRUE(GBufferSortsFrontToBack(0, false));
    EXPECT_FALSE(GBufferSortsFrontToBack(0, true));
    EXPECT_TRUE(GBufferSortsFrontToBack(1, true));
    EXPECT_TRUE(GBufferSortsFrontToBack(1, false));
    EXPECT_FALSE(GBufferSortsFrontToBack(2, false));
    EXPECT_FALSE(GBufferSortsFrontToBack(2, true));
}

TEST(GBufferBatches, JobsShareTheObjectsInBatchesOfAtLeast128)
{
    struct Case
    {
        int objects;
        bool graphicsJobs;
        int workers;
        int size;
        int batches;
    };
    const Case cases[] = {
        {0, false, 8, 128, 1},   {0, true, 8, 128, 1},     {1000, false, 8, 1001, 1},
        {1000, true, 8, 128, 8}, {1000, true, 0, 1001, 1}, {5000, true, 4, 1251, 4},
        {128, true, 8, 128, 1},  {129, true, 8, 128, 2},
    };
    for (const Case& c : cases)
    {
        int batches = -1;
        EXPECT_EQ(c.size, ComputeGBufferBatchSize(c.objects, c.graphicsJobs, c.workers, &batches)) << c.objects;
        EXPECT_EQ(c.batches, batches) << c.objects << " objects, " << c.workers << " workers";
    }
}
} // namespace
