#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>

namespace
{
// A drawable that is not a component, as the one-frame renderers are.
class TestIntermediateRenderer : public RendererBase
{
public:
    TestIntermediateRenderer() : RendererBase(kRendererTypeIntermediate) {}
    int GetLayer() const override { return 3; }
    int GetMaterialCount() const override { return materialCount; }
    int32_t GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}
    int materialCount = 1;
};

class RenderNodeTest : public RendererTest
{
protected:
    // The default material is made once graphics start; these tests start it themselves.
    void SetUp() override
    {
        RendererTest::SetUp();
        if (GetDefaultMaterial() == nullptr)
            CreateDefaultMaterial();
        ASSERT_NE(GetDefaultMaterial(), nullptr);
    }
    void TearDown() override
    {
        m_Queue.Cleanup();
        DestroyObjectNow(GetDefaultMaterial());
        ClearBuiltinMaterialCaches();
        RendererTest::TearDown();
    }
    int Fill(RendererBase& renderer, float lodFade = 1.0f)
    {
        const int index = m_Queue.AddNode();
        RenderNodeRequest request{&renderer, lodFade, index, &m_Queue.GetScratch()};
        return renderer.AddAsRenderNode(m_Queue, request);
    }
    RenderNodeQueue m_Queue{kMemTest};
};

TEST_F(RenderNodeTest, TheNodeTakesTheBlockByteForByteAndTheRenderersIdentity)
{
    TestRenderer* renderer = NewRegisteredRenderer("R", Vector3f(1, 2, 3));
    renderer->SetSortingOrder(4);
    renderer->SetLightmapIndex(2, 0);
    const int index = Fill(*renderer, 0.25f);
    ASSERT_EQ(index, 0);
    const RenderNode& node = m_Queue.GetNode(index);
    EXPECT_EQ(memcmp(&node.block, &RendererTestAccess::Block(*renderer), kRendererBlockCopySize), 0);
    EXPECT_EQ(node.block.worldAABB.m_Center, Vector3f(1, 2, 3));
    EXPECT_EQ(node.lodFade, 0.25f);
    EXPECT_EQ(node.layer, 0);
    EXPECT_EQ(node.instanceID, renderer->GetInstanceID());
    EXPECT_EQ(node.renderer, static_cast<RendererBase*>(renderer));
    EXPECT_EQ(node.reflectionProbeAnchorIndex, -1);
    EXPECT_EQ(node.reflectionProbeSampleBox.m_Center, Vector3f(1, 2, 3));
    for (uintptr_t word : node.kindWords)
        EXPECT_EQ(word, 0u);
}

TEST_F(RenderNodeTest, MaterialSlotsTakeTheDefaultMaterialWithQueueMinusOneAndZeroSlotsNone)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    renderer->SetMaterialCount(2);
    // An id that names no material (here the renderer's own game object) counts as empty.
    renderer->SetMaterialAt(renderer->GetGameObject()->GetInstanceID(), 1);
    const RenderNode& node = m_Queue.GetNode(Fill(*renderer));
    ASSERT_EQ(node.materialCount, 2);
    ASSERT_NE(node.materials, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NE(node.materials[i].sharedMaterialData, nullptr);
        EXPECT_EQ(node.materials[i].customRenderQueue, -1);
    }
    SharedMaterialData* shared = node.materials[0].sharedMaterialData;
    EXPECT_EQ(node.materials[1].sharedMaterialData, shared);
    const int held = shared->GetRefCount();
    m_Queue.ReleaseNodes();
    EXPECT_EQ(shared->GetRefCount(), held - 2);

    renderer->SetMaterialCount(0);
    const RenderNode& empty = m_Queue.GetNode(Fill(*renderer));
    EXPECT_EQ(empty.materialCount, 0);
    EXPECT_EQ(empty.materials, nullptr);
}

TEST_F(RenderNodeTest, AMaterialSlotTakesTheMaterialsSharedDataAndCustomQueue)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    Material* material = static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(material, nullptr);
    material->ResetToDefaults();
    material->SetCustomRenderQueue(3000);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    RenderNode& node = m_Queue.GetNode(Fill(*renderer));
    ASSERT_EQ(node.materialCount, 1);
    EXPECT_EQ(node.materials[0].customRenderQueue, 3000);
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    EXPECT_EQ(node.materials[0].sharedMaterialData, shared);
    shared->Release();
    m_Queue.ReleaseNodes();
    DestroyObjectNow(material);
}

TEST_F(RenderNodeTest, TheNoRebuildFillFailsOnAMaterialThatIsNotInMemory)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(987654, 1);
    RenderNode& node = m_Queue.GetNode(m_Queue.AddNode());
    EXPECT_FALSE(FillRenderNodeMaterialsNoRebuild(*renderer, m_Queue.GetScratch(), node));
    EXPECT_EQ(node.materialCount, 0);
    renderer->SetMaterialAt(0, 1);
    EXPECT_TRUE(FillRenderNodeMaterialsNoRebuild(*renderer, m_Queue.GetScratch(), node));
    EXPECT_EQ(node.materialCount, 2);
}

TEST_F(RenderNodeTest, ProxyVolumeUsageWithoutAVolumeFallsBackToBlendedProbesInTheNodeOnly)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    RendererTestAccess::Block(*renderer).lightProbeUsage = kLightProbeUsageProxyVolume;
    const RenderNode& node = m_Queue.GetNode(Fill(*renderer));
    EXPECT_EQ(node.lightProbeProxyVolumeIndex, -1);
    EXPECT_EQ(node.block.lightProbeUsage, kLightProbeUsageBlendProbes);
    EXPECT_EQ(RendererTestAccess::Block(*renderer).lightProbeUsage, kLightProbeUsageProxyVolume);
    // No probes in the scene: the sample has no cell, and the renderer remembers that.
    EXPECT_EQ(node.lightProbeSample.cellIndex, -1);
    EXPECT_EQ(RendererTestAccess::Block(*renderer).lightProbeIndex, -1);
}

TEST_F(RenderNodeTest, AProbeAnchorCentresTheSampleBoxOnlyWhenItIsInMemory)
{
    TestRenderer* renderer = NewRegisteredRenderer("R", Vector3f(1, 1, 1));
    TestRenderer* anchorOwner = NewRenderer("Anchor", true, Vector3f(9, 0, 0));
    renderer->SetProbeAnchor(987654);
    EXPECT_EQ(m_Queue.GetNode(Fill(*renderer)).reflectionProbeSampleBox.m_Center, Vector3f(1, 1, 1));
    renderer->SetProbeAnchor(anchorOwner->GetGameObject()->GetTransformComponent()->GetInstanceID());
    const RenderNode& node = m_Queue.GetNode(Fill(*renderer));
    EXPECT_EQ(node.reflectionProbeSampleBox.m_Center, Vector3f(9, 0, 0));
    EXPECT_EQ(node.reflectionProbeSampleBox.m_Extent, Vector3f(1, 1, 1));
    // An anchor id that names another class gives no anchor.
    renderer->SetProbeAnchor(anchorOwner->GetGameObject()->GetInstanceID());
    EXPECT_EQ(m_Queue.GetNode(Fill(*renderer)).reflectionProbeSampleBox.m_Center, Vector3f(1, 1, 1));
}

TEST_F(RenderNodeTest, AnIntermediateRenderersNodeHasNoInstanceID)
{
    TestIntermediateRenderer renderer;
    const RenderNode& node = m_Queue.GetNode(Fill(renderer));
    EXPECT_EQ(node.instanceID, 0);
    EXPECT_EQ(node.layer, 3);
    EXPECT_EQ(node.materialCount, 1);
}

TEST_F(RenderNodeTest, NodesShareTheCustomPropertiesAndTheQueueReleasesThem)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
    sheet.SetFloat(3, 1.0f);
    sheet.ComputeHash();
    const RenderNode& node = m_Queue.GetNode(Fill(*renderer));
    EXPECT_EQ(node.block.customProperties, &sheet);
    EXPECT_EQ(node.customPropertiesHash, sheet.GetHash());
    EXPECT_EQ(sheet.GetRefCount(), 2);
    m_Queue.ReleaseNodes();
    EXPECT_EQ(sheet.GetRefCount(), 1);
}

TEST_F(RenderNodeTest, TheQueueCallsTheCleanupKindWordBeforeReleasingANode)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    static int s_Cleaned;
    s_Cleaned = -1;
    const int index = Fill(*renderer);
    m_Queue.GetNode(index).kindWords[kRenderNodeCleanupKindWord] =
        reinterpret_cast<uintptr_t>(static_cast<RenderNodeCleanupFunction>([](RenderNodeQueue&, int i) { s_Cleaned = i; }));
    m_Queue.ReleaseNodes();
    EXPECT_EQ(s_Cleaned, index);
    EXPECT_EQ(m_Queue.GetNodeCount(), 0);
}

TEST_F(RenderNodeTest, PerNodeArraysComeFromPagesOfAtLeast32768Bytes)
{
    PageBlockWriter& scratch = m_Queue.GetScratch();
    void* small = AllocateFromPageBlock(scratch, 24);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(scratch.m_Capacity, 32768u);
    void* next = AllocateFromPageBlock(scratch, 24);
    EXPECT_EQ(static_cast<char*>(next) - static_cast<char*>(small), 32);
    void* large = AllocateFromPageBlock(scratch, 40000);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(scratch.m_Capacity, 40000u);
}

TEST(RendererBaseTest, LightmapIndicesAreSixteenBitWithNoneAsMinusOne)
{
    struct Case
    {
        int value;
        uint16_t stored;
        int readBack;
        bool logs;
    };
    const Case cases[] = {
        {-1, 0xFFFF, -1, false}, {0, 0, 0, false}, {65534, 65534, 65534, false},
        {65535, 0xFFFF, -1, false}, {65536, 0xFFFF, -1, true}, {-2, 0xFFFF, -1, true},
    };
    for (const Case& c : cases)
    {
        TestIntermediateRenderer renderer;
        renderer.SetLightmapIndex(5, 1);
        LogCapture log;
        renderer.SetLightmapIndex(c.value, 0);
        EXPECT_EQ(renderer.GetRendererData().lightmapIndex, c.stored) << c.value;
        EXPECT_EQ(renderer.GetLightmapIndex(0), c.readBack) << c.value;
        EXPECT_EQ(log.Count("Lightmap index must be less than 65535"), c.logs ? 1 : 0) << c.value;
        EXPECT_EQ(renderer.GetLightmapIndex(1), 5);
    }
}

TEST(RendererBaseTest, TheBlockDefaultsAndTheTypeKeepsSixBits)
{
    TestIntermediateRenderer renderer;
    const RendererBlock& block = renderer.GetRendererData();
    EXPECT_EQ(block.sortingKey, 0x80008000u);
    EXPECT_EQ(block.castShadows, 1);
    EXPECT_EQ(block.receiveShadows, 1);
    EXPECT_EQ(block.motionVectors, 1);
    EXPECT_EQ(block.lightProbeUsage, 0);
    EXPECT_EQ(block.lightProbeIndex, -1);
    EXPECT_EQ(block.lightmapST, Vector4f(1, 1, 0, 0));
    EXPECT_TRUE(renderer.HasDirtyTransformInfo());
    // The flags byte reads 5: receive shadows and motion-vector mode 1.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&block);
    EXPECT_EQ(bytes[offsetof(RendererBlock, lightProbeIndex) + 4], kRendererTypeIntermediate | (1 << 6));
    EXPECT_EQ(bytes[offsetof(RendererBlock, lightProbeIndex) + 5], 5);
}

TEST(RendererBaseTest, EveryTypeValueStartsFromTheSameDefaultsButItsSixTypeBits)
{
    class TypedRenderer : public RendererBase
    {
    public:
        explicit TypedRenderer(uint8_t type) : RendererBase(type) {}
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        int32_t GetMaterial(int) const override { return 0; }
        void UpdateTransformInfo() override {}
    };
    // The defaults written out, type bits aside; padding bytes zero.
    RendererBlock expected;
    memset(static_cast<void*>(&expected), 0, sizeof(expected));
    expected.worldMatrix = Matrix4x4f::kIdentity;
    expected.prevWorldMatrix = Matrix4x4f::kIdentity;
    expected.sortingKey = 0x80008000u;
    expected.lightmapST = Vector4f(1, 1, 0, 0);
    expected.realtimeLightmapST = Vector4f(1, 1, 0, 0);
    expected.lightmapIndex = 0xFFFF;
    expected.realtimeLightmapIndex = 0xFFFF;
    expected.lightProbeIndex = -1;
    expected.castShadows = 1;
    expected.receiveShadows = 1;
    expected.motionVectors = 1;
    for (int type = 0; type < 256; ++type)
    {
        const TypedRenderer renderer(static_cast<uint8_t>(type));
        expected.rendererType = static_cast<uint8_t>(type & 63);
        EXPECT_EQ(renderer.GetRendererType(), type & 63) << type;
        EXPECT_EQ(memcmp(&renderer.GetRendererData(), &expected, kRendererBlockCopySize), 0) << type;
        EXPECT_TRUE(renderer.HasDirtyTransformInfo()) << type;
        if (HasFailure())
            return;
    }
}

TEST(RendererBaseTest, WillRenderCallbacksOfTheRenderersTypeGetItAloneWithTheIdentityWithoutACamera)
{
    TestIntermediateRenderer renderer;
    static RendererBase* s_Seen;
    static int s_Count;
    static bool s_Identity;
    s_Seen = nullptr;
    s_Count = 0;
    auto& list = GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeIntermediate];
    auto callback = [](RendererBase** renderers, int count, Camera* camera, const Matrix4x4f* matrix) {
        s_Seen = renderers[0];
        s_Count = count;
        s_Identity = camera == nullptr && matrix->IsIdentity(0.0f);
    };
    list.Register(callback);
    renderer.InvokeWillRenderCallbacks();
    list.Unregister(callback);
    EXPECT_EQ(s_Seen, &renderer);
    EXPECT_EQ(s_Count, 1);
    EXPECT_TRUE(s_Identity);
}

using WillRenderCallbackCameraTest = CameraTestFixtures::CameraTest;

// With a current camera the callbacks get it and its view: a camera at (1, 2, 3) looking along +z
// maps the world through the translation by (-1, -2, -3) and then flips z.
TEST_F(WillRenderCallbackCameraTest, WillRenderCallbacksGetTheCurrentCameraAndItsWorldToCameraMatrix)
{
    Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, 3.0f));
    GetCameraManager()->SetCurrentCamera(camera);
    TestIntermediateRenderer renderer;
    static Camera* s_Camera;
    static Matrix4x4f s_Matrix;
    s_Camera = nullptr;
    auto& list = GetEngineCallbackLists().rendererTypeCallbacks[kRendererTypeIntermediate];
    auto callback = [](RendererBase**, int, Camera* current, const Matrix4x4f* matrix) {
        s_Camera = current;
        s_Matrix = *matrix;
    };
    list.Register(callback);
    renderer.InvokeWillRenderCallbacks();
    list.Unregister(callback);
    EXPECT_EQ(s_Camera, camera);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(s_Matrix.m_Data[i], expected[i]) << "element " << i;
}
}
