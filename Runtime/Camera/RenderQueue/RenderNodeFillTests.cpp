// The render-node fill of a renderer: the block copy, the materials, the probes and the queue's
// pages and clean-up.
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"

#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>

namespace
{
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
} // namespace
