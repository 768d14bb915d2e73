#include "Runtime/BaseClasses/MessageInterest.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <algorithm>

namespace
{
// Membership, on one renderer at a time.
// A slot filled with the default material takes the shader's queue, whatever the slot held before;
// the same for an id naming no object, which falls back to the default.
TEST_F(RendererTest, ADefaultMaterialSlotForgetsTheQueueItHeldBefore)
{
    // Ids of no material: none, one that names no object, and one that names an object of another
    // class (a renderer).
    const int32_t otherClass = NewRenderer("Not a material", true)->GetInstanceID();
    for (const int32_t id : {-1, 0, 987654, otherClass})
    {
        SCOPED_TRACE(id == -1 ? "the default" : "the id " + std::to_string(id));
        RenderNodeMaterial slot{nullptr, 3000};
        if (id != -1)
            EXPECT_EQ(kRenderNodeMaterialDefault, AcquireRenderNodeMaterial(id, true, slot));
        else
            AcquireDefaultRenderNodeMaterial(slot);
        EXPECT_EQ(-1, slot.customRenderQueue);
        if (slot.sharedMaterialData != nullptr)
            slot.sharedMaterialData->Release();
    }
}

TEST_F(RendererTest, TheVisibleFlagReadsAsItWasLastSet)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    for (const bool visible : {false, true, false})
    {
        renderer->SetVisibleFlag(visible);
        EXPECT_EQ(visible, renderer->GetVisibleFlag());
    }
}

TEST_F(RendererTest, EnablingUnderAnInactiveGameObjectChangesNothingUntilActivationQueuesIt)
{
    TestRenderer* renderer = NewRenderer("Inactive", false);
    renderer->SetEnabled(false);
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInUpdateList());
    Renderer::ProcessUpdateList(true);
    EXPECT_FALSE(renderer->IsInScene());

    TransformTestFixtures::TransformTestGameObject* gameObject =
        static_cast<TransformTestFixtures::TransformTestGameObject*>(renderer->GetGameObject());
    gameObject->SetActive(true);
    EXPECT_TRUE(renderer->IsInUpdateList());
    Renderer::ProcessUpdateList(true);
    EXPECT_TRUE(renderer->IsInScene());
}

TEST_F(RendererTest, DisablingThenEnablingLeavesAtOnceAndRejoinsAtProcessUpdateList)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(GetRendererRegistry()->GetNodeCount(), 0);
    renderer->SetEnabled(true);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_TRUE(renderer->IsInUpdateList());
    Renderer::ProcessUpdateList(true);
    EXPECT_TRUE(renderer->IsInScene());
    EXPECT_FALSE(renderer->IsInUpdateList());
}

TEST_F(RendererTest, AfterLoadMode1KeepsMembershipButRecomputesTheSortingKey)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    renderer->SetVisibleFlag(false);
    ASSERT_FALSE(renderer->IsInScene());
    // With the visible switch cleared behind its back, mode 1 must not compare membership.
    RendererTestAccess::VisibleFlag(*renderer) = 1;
    renderer->AfterLoad(1);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_TRUE(renderer->IsInUpdateList());
    EXPECT_EQ(RendererTestAccess::Block(*renderer).sortingKey, 0x80008000u);
}

TEST_F(RendererTest, ARendererSeenThenDisabledGetsOnBecameInvisibleOnce)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    SeeRenderers({renderer});
    renderer->SetEnabled(false);
    GetRendererRegistry()->EndFrameVisibility();
    GetRendererRegistry()->EndFrameVisibility();
    EXPECT_EQ(CountMessages(renderer, "OnBecameInvisible"), 1);
    EXPECT_FALSE(renderer->IsVisibleInScene());
}

TEST_F(RendererTest, ARendererQueuedAgainDuringProcessingWaitsForTheNextFullPass)
{
    TestRenderer* a = NewRegisteredRenderer("A");
    TestRenderer* b = NewRenderer("B");
    b->onMembership = [a] { a->SetInUpdateList(true); };
    Renderer::ProcessUpdateList(false);
    EXPECT_TRUE(b->IsInScene());
    EXPECT_TRUE(a->IsInUpdateList());
    // A camera's pass leaves the deferred list alone; the render manager's full pass takes it.
    Renderer::ProcessUpdateList(false);
    EXPECT_TRUE(a->IsInUpdateList());
    Renderer::ProcessUpdateList(true);
    EXPECT_FALSE(a->IsInUpdateList());
}

TEST_F(RendererTest, TransformChangesFlagTheSceneEntryOnceAndRefreshTheWorldBox)
{
    TestRenderer* renderer = NewRegisteredRenderer("R", Vector3f(1, 0, 0));
    RendererRegistry& registry = *GetRendererRegistry();
    EXPECT_EQ(registry.GetBounds()[0].m_Center, Vector3f(1, 0, 0));
    static_cast<Transform*>(renderer->GetGameObject()->GetTransformComponent())->SetPosition(Vector3f(4, 0, 0));
    renderer->SetTransformDirty();
    renderer->SetTransformDirty();
    EXPECT_EQ(registry.GetDirtyBoundsCount(), 1);
    registry.UpdateDirtyBounds();
    EXPECT_EQ(registry.GetBounds()[0].m_Center, Vector3f(4, 0, 0));
}

TEST_F(RendererTest, TheSceneEntryFollowsTheGameObjectsWillRenderInterestAndLayer)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    SceneNode& node = GetRendererRegistry()->GetNode(renderer->GetSceneHandle());
    EXPECT_EQ(node.flags & kSceneNodeWillRender, 0);
    renderer->messageInterest = kInterestWillRenderObject;
    renderer->GetGameObject()->UpdateMessageInterest();
    EXPECT_NE(node.flags & kSceneNodeWillRender, 0);
    renderer->messageInterest = 0;
    renderer->GetGameObject()->UpdateMessageInterest();
    EXPECT_EQ(node.flags & kSceneNodeWillRender, 0);
    renderer->GetGameObject()->SetLayer(5);
    renderer->OnLayersChanged();
    EXPECT_EQ(node.layer, 5);
}

TEST_F(RendererTest, AStaticBatchWithoutARootRendersWithTheIdentityTransform)
{
    Renderer::PostInitializeClass();
    TestRenderer* renderer = NewRenderer("Batched", true, Vector3f(5, 6, 7));
    renderer->SetMaterialCount(2);
    renderer->SetStaticBatchInfo(0, 2);
    renderer->SetTransformDirty();
    EXPECT_EQ(renderer->GetRenderTransform(), Renderer::GetIdentityTransform());
    EXPECT_TRUE(renderer->GetWorldMatrix().IsIdentity(0.0f));
    // A root that names another class counts as none.
    renderer->SetStaticBatchRoot(renderer->GetGameObject()->GetInstanceID());
    EXPECT_EQ(renderer->GetRenderTransform(), Renderer::GetIdentityTransform());
    DestroyIdentityTransform();
}

TEST_F(RendererTest, TheIdentityTransformIsHiddenWith125ThenWith61AtCleanup)
{
    Renderer::PostInitializeClass();
    Transform* identity = Renderer::GetIdentityTransform();
    ASSERT_NE(identity, nullptr);
    GameObject* gameObject = identity->GetGameObject();
    ASSERT_NE(gameObject, nullptr);
    EXPECT_STREQ(gameObject->GetName(), "InternalIdentityTransform");
    EXPECT_EQ(gameObject->GetHideFlags(), 125u);
    EXPECT_TRUE(GetEngineCallbackLists().beforeCleanupEngine.IsRegistered(&Renderer::HideIdentityTransformAtCleanup));
    GetEngineCallbackLists().beforeCleanupEngine.Invoke();
    EXPECT_EQ(gameObject->GetHideFlags(), 61u);
    DestroyIdentityTransform();
}

TEST_F(RendererTest, AFullCleanupListRefusesTheHideCallbackWithTheCallbackMessage)
{
    Renderer::CleanupClass();
    auto& list = GetEngineCallbackLists().beforeCleanupEngine;
    const uint32_t before = list.GetCount();
    std::vector<void*> fillers;
    const CallbackList<>::FunctionWithUserData filler = [](void*) {};
    for (uint32_t i = before; i < CallbackList<>::kMaxCallback; ++i)
    {
        fillers.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
        list.Register(filler, fillers.back());
    }
    LogCapture log;
    Renderer::InitializeClass();
    EXPECT_EQ(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
    EXPECT_FALSE(list.IsRegistered(&Renderer::HideIdentityTransformAtCleanup));
    for (void* userData : fillers)
        list.Unregister(filler, userData);
    EXPECT_EQ(list.GetCount(), before);
}

// Properties.
TEST_F(RendererTest, SortingKeysOfTheExtremeOrders)
{
    TestRenderer* renderer = NewRenderer("R");
    struct Case
    {
        int16_t order;
        uint32_t key;
    };
    for (const Case& c : {Case{-32768, 0x80000000u}, Case{32767, 0x8000FFFFu}, Case{0, 0x80008000u}})
    {
        renderer->SetSortingOrder(c.order);
        EXPECT_EQ(RendererTestAccess::Block(*renderer).sortingKey, c.key) << c.order;
    }
}

TEST_F(RendererTest, AnUnchangedSortingLayerIDIsSilentEvenWhenInvalidAndAnUnknownOneIsRefused)
{
    TestRenderer* renderer = NewRenderer("R");
    LogCapture log;
    renderer->SetSortingLayerID(0);
    renderer->SetSortingLayerID(12345);
    EXPECT_EQ(log.Count(kInvalidSortingLayerIDMessage), 1);
    EXPECT_EQ(renderer->GetSortingLayerID(), 0);
}

// A statically batched renderer draws material m with its own sub-mesh m while it has one, and every
// material past its last sub-mesh with that last one; outside a batch the material index is the
// sub-mesh.
TEST_F(RendererTest, SubsetIndicesOfAStaticBatchAreCappedAndOffset)
{
    TestRenderer* renderer = NewRenderer("R");
    renderer->SetMaterialCount(8);
    for (const int subMeshes : {1, 2, 3})
    {
        renderer->SetStaticBatchInfo(5, static_cast<uint16_t>(subMeshes));
        for (int material = 0; material < 8; ++material)
            EXPECT_EQ(renderer->GetSubsetIndex(material), 5 + std::min(material, subMeshes - 1))
                << subMeshes << " sub-meshes, material " << material;
    }
    renderer->SetStaticBatchInfo(0, 0);
    EXPECT_EQ(renderer->GetSubsetIndex(7), 7);
    // The count never exceeds the material count.
    renderer->SetStaticBatchInfo(1, 9);
    renderer->CheckConsistency();
    EXPECT_EQ(RendererTestAccess::Block(*renderer).staticBatchSubMeshCount, 8);
}

TEST_F(RendererTest, SettingTheCurrentMaterialCountSetsNoDirtyFlag)
{
    TestRenderer* renderer = NewRegisteredRenderer("R");
    renderer->SetMaterialCount(1);
    GetRendererRegistry()->UpdateDirtyBounds();
    renderer->GetWorldAABB();
    renderer->SetMaterialCount(1);
    EXPECT_FALSE(renderer->HasDirtyTransformInfo());
    EXPECT_EQ(GetRendererRegistry()->GetDirtyBoundsCount(), 0);
    renderer->SetMaterialCount(3);
    EXPECT_TRUE(renderer->HasDirtyTransformInfo());
    EXPECT_EQ(GetRendererRegistry()->GetDirtyBoundsCount(), 1);
}

TEST_F(RendererTest, APropertyBlockOfEqualHashKeepsTheSharedSheet)
{
    TestRenderer* renderer = NewRenderer("R");
    ShaderPropertySheet block(kMemTest);
    block.SetFloat(7, 0.5f);
    block.ComputeHash();
    renderer->SetPropertyBlock(block);
    ShaderPropertySheet* own = const_cast<ShaderPropertySheet*>(renderer->GetCustomProperties());
    ASSERT_NE(own, nullptr);
    own->ComputeHash();
    own->AddRef();  // a render node shares it

    renderer->SetPropertyBlock(block);
    EXPECT_EQ(renderer->GetCustomProperties(), own);

    // A write unshares: the node keeps the old sheet.
    ShaderPropertySheet& written = renderer->GetOrCreateCustomProperties();
    EXPECT_NE(&written, own);
    EXPECT_EQ(own->GetRefCount(), 1);
    own->Release();
    renderer->ClearPropertyBlock();
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr);
}

TEST_F(RendererTest, LightmapScaleOffsetIsStoredOnlyWhenAComponentDiffers)
{
    TestRenderer* renderer = NewRenderer("R");
    const Vector4f scaleOffset(2, 2, 0.5f, 0.5f);
    renderer->SetLightmapST(scaleOffset, 1);
    EXPECT_EQ(renderer->GetLightmapST(1), scaleOffset);
    EXPECT_EQ(renderer->GetLightmapST(0), Vector4f(1, 1, 0, 0));
}

// Stored form.
TEST_F(RendererTest, AWriteAndReadRoundTripKeepsEveryFieldAndMasksBitFields)
{
    TestRenderer* source = NewRenderer("Source");
    RendererBlock& block = RendererTestAccess::Block(*source);
    block.castShadows = 2;
    block.receiveShadows = 0;
    block.motionVectors = 3;
    block.lightProbeUsage = 2;
    block.reflectionProbeUsage = 0;
    source->SetLightmapIndex(3, 0);
    source->SetLightmapIndex(9, 1);
    source->SetLightmapST(Vector4f(2, 3, 4, 5), 0);
    source->SetMaterialCount(2);
    source->SetMaterialAt(-20, 1);
    source->SetStaticBatchInfo(1, 1);
    source->SetStaticBatchRoot(-30);
    source->SetProbeAnchor(-40);
    source->SetLightProbeVolumeOverride(-50);
    source->SetSortingOrder(-7);

    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteObjectToVector(*source, data));
    TestRenderer* target = NewRenderer("Target");
    ASSERT_TRUE(ReadObjectFromVector(*target, data));
    const RendererBlock& read = RendererTestAccess::Block(*target);
    EXPECT_EQ(read.castShadows, 2);
    EXPECT_EQ(read.receiveShadows, 0);
    EXPECT_EQ(read.motionVectors, 3);
    EXPECT_EQ(read.lightProbeUsage, 2);
    EXPECT_EQ(read.reflectionProbeUsage, 0);
    EXPECT_EQ(target->GetLightmapIndex(0), 3);
    EXPECT_EQ(target->GetLightmapIndex(1), 9);
    EXPECT_EQ(target->GetLightmapST(0), Vector4f(2, 3, 4, 5));
    ASSERT_EQ(target->GetMaterialCount(), 2);
    EXPECT_EQ(target->GetMaterial(1), -20);
    EXPECT_EQ(read.staticBatchFirstSubMesh, 1);
    EXPECT_EQ(read.staticBatchSubMeshCount, 1);
    EXPECT_EQ(target->GetStaticBatchRoot(), -30);
    EXPECT_EQ(target->GetProbeAnchor(), -40);
    EXPECT_EQ(target->GetLightProbeVolumeOverride(), -50);
    EXPECT_EQ(target->GetSortingOrder(), -7);

    // Stored bytes wider than a field are masked on reading (a copy in memory leaves m_GameObject
    // out, so m_CastShadows follows m_Enabled).
    data[1] = 0xFF;
    ASSERT_TRUE(ReadObjectFromVector(*target, data));
    EXPECT_EQ(RendererTestAccess::Block(*target).castShadows, 3);
}
}
