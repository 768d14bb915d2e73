#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <cmath>

namespace
{
using RendererSerializationTest = RendererTest;

TEST_F(RendererSerializationTest, TheTypeTreeListsEveryFieldWithItsTypeAndFlags)
{
    TestRenderer* renderer = NewRenderer("R");
    TypeTree tree(kMemTest);
    GenerateTypeTree(*renderer, tree, 0);
    struct Field
    {
        const char* name;
        const char* type;
        uint32_t flags;
    };
    // Flags as stored: the generator adds its own alignment and vector bits, masked out here.
    const Field expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x41}, {"m_Enabled", "bool", 1},
        {"m_CastShadows", "UInt8", 0}, {"m_ReceiveShadows", "UInt8", 256},
        {"m_MotionVectors", "UInt8", 0}, {"m_LightProbeUsage", "UInt8", 0},
        {"m_ReflectionProbeUsage", "UInt8", 0}, {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001}, {"m_LightmapTilingOffset", "Vector4f", 0xA00001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0xA00001}, {"m_Materials", "vector", 0},
        {"m_StaticBatchInfo", "StaticBatchInfo", 1}, {"m_StaticBatchRoot", "PPtr<Transform>", 1},
        {"m_ProbeAnchor", "PPtr<Transform>", 0}, {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 0},
        {"m_SortingLayerID", "int", 1}, {"m_SortingOrder", "SInt16", 1},
    };
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "Renderer");
    TypeTreeIterator field = root.FirstChild();
    for (const Field& f : expected)
    {
        ASSERT_FALSE(field.IsNull()) << f.name;
        EXPECT_STREQ(field.Name(), f.name);
        EXPECT_STREQ(field.Type(), f.type) << f.name;
        EXPECT_EQ(field.GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAlignAfter | kMetaFlagChildAligns), f.flags) << f.name;
        field = field.NextSibling();
    }
    EXPECT_TRUE(field.IsNull());
    EXPECT_STREQ(root.FindChildByPath("m_Materials.Array.data").Type(), "PPtr<Material>");
    EXPECT_STREQ(root.FindChildByPath("m_StaticBatchInfo.subMeshCount").Type(), "UInt16");
}

TEST_F(RendererSerializationTest, EachByteOrderRoundTripsTheStoredFields)
{
    for (bool swapped : {false, true})
    {
        TestRenderer* source = NewRenderer("Source");
        source->SetLightmapIndex(513, 0);
        source->SetSortingOrder(-300);
        source->SetMaterialCount(1);
        source->SetMaterialAt(-22, 0);
        source->SetStaticBatchInfo(258, 1);
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*source, swapped, bytes));

        TestRenderer* target = TransformTestFixtures::NewObject<TestRenderer>();
        EXPECT_EQ(ReadInByteOrder(*target, swapped, bytes, kMemTest), bytes.size()) << swapped;
        EXPECT_EQ(target->GetLightmapIndex(0), 513);
        EXPECT_EQ(target->GetSortingOrder(), -300);
        EXPECT_EQ(target->GetMaterial(0), -22);
        EXPECT_EQ(RendererTestAccess::Block(*target).staticBatchFirstSubMesh, 258);
        DestroyObjectNow(target);
    }
}

TEST_F(RendererSerializationTest, ACheckedReadWithoutLightProbeUsageKeepsItsDefault)
{
    for (bool swapped : {false, true})
    {
        StoredObject stored;
        TreeBuilder builder(stored.tree, "Renderer");
        builder.Add(0, "m_Enabled", "bool", 1, 1);
        builder.Add(0, "m_CastShadows", "UInt8", 1);
        builder.Add(0, "m_LightmapIndex", "UInt16", 2, 0x800001 | kMetaFlagAlignAfter);
        ByteWriter data(swapped);
        data.Put<uint8_t>(0).Put<uint8_t>(2).Put<uint16_t>(0x0102);
        data.Into(stored);

        TestRenderer* target = TransformTestFixtures::NewObject<TestRenderer>();
        dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
        MemoryCacheReader cache(bytes);
        EXPECT_TRUE(SafeReadObject(*target, stored.tree.Root(), cache, stored.start, stored.size,
                                   swapped ? static_cast<uint32_t>(kTransferFlagSwapEndian) : 0u));
        EXPECT_FALSE(target->GetEnabled());
        EXPECT_EQ(RendererTestAccess::Block(*target).castShadows, 2);
        EXPECT_EQ(RendererTestAccess::Block(*target).lightProbeUsage, kLightProbeUsageBlendProbes);
        EXPECT_EQ(target->GetLightmapIndex(0), 0x0102) << swapped;
        DestroyObjectNow(target);
    }
}

TEST_F(RendererSerializationTest, TheRemapperVisitsTheReferencesInOrderWithTheStaticBatchFlags)
{
    TestRenderer* renderer = NewRenderer("R");
    renderer->SetMaterialCount(2);
    renderer->SetMaterialAt(-10, 0);
    renderer->SetMaterialAt(-12, 1);
    renderer->SetStaticBatchRoot(-14);
    renderer->SetProbeAnchor(-16);
    renderer->SetLightProbeVolumeOverride(-18);
    struct Recorder : RemapFunctor
    {
        int32_t GenerateInstanceID(int32_t id, uint32_t metaFlags) override
        {
            seen.push_back(id);
            flags.push_back(metaFlags);
            return id == 0 ? 0 : id - 1;
        }
        std::vector<int32_t> seen;
        std::vector<uint32_t> flags;
    } recorder;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    renderer->SerializeRemap(remapper);
    const std::vector<int32_t> ids(recorder.seen.begin() + 1, recorder.seen.end());
    EXPECT_EQ(ids, (std::vector<int32_t>{-10, -12, -14, -16, -18}));
    EXPECT_EQ(recorder.flags[3] & 1u, 1u);
    EXPECT_EQ(recorder.flags[4] & 1u, 0u);
    EXPECT_EQ(renderer->GetMaterial(1), -13);
    EXPECT_EQ(renderer->GetStaticBatchRoot(), -15);
    EXPECT_EQ(renderer->GetLightProbeVolumeOverride(), -19);
    EXPECT_EQ(remapper.GetMetaFlagDepth(), 1u);
}

// Bounds queries.
TEST_F(RendererSerializationTest, BoundsQueriesWithoutARendererGiveTheZeroBoxAndWriteNoCorners)
{
    Transform* transform = TransformTestFixtures::NewTransform();
    GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Empty");
    m_GameObjects.push_back(gameObject);
    AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_EQ(GetRendererWorldAABB(*gameObject).m_Extent, Vector3f(0, 0, 0));
    EXPECT_FALSE(TryGetRendererWorldAABB(*gameObject, box));
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(GetRendererLocalAABB(*gameObject, box));
    EXPECT_EQ(box.m_Extent, Vector3f(0, 0, 0));
    Vector3f corners[8];
    corners[0] = Vector3f(5, 5, 5);
    EXPECT_FALSE(GetRendererBoundsCorners(*gameObject, corners));
    EXPECT_EQ(corners[0], Vector3f(5, 5, 5));
}

TEST_F(RendererSerializationTest, LocalBoundsCarryTheWorldBoxIntoTheRenderersSpace)
{
    AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(GetRendererLocalBounds(nullptr, box));
    EXPECT_EQ(box.m_Extent, Vector3f(0, 0, 0));
    TestRenderer* renderer = NewRenderer("R", true, Vector3f(3, 0, 0));
    renderer->localBounds = AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f));
    Transform* transform = static_cast<Transform*>(renderer->GetGameObject()->GetTransformComponent());
    transform->SetLocalScale(Vector3f(2, 2, 2));
    renderer->SetTransformDirty();
    ASSERT_TRUE(GetRendererLocalBounds(renderer->GetGameObject(), box));
    EXPECT_NEAR(box.m_Center.x, 0.0f, 1e-5f);
    EXPECT_NEAR(box.m_Center.y, 1.0f, 1e-5f);
    EXPECT_NEAR(box.m_Extent.x, 0.5f, 1e-5f);
    EXPECT_NEAR(box.m_Extent.y, 1.0f, 1e-5f);
    renderer->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    renderer->SetTransformDirty();
    EXPECT_FALSE(GetRendererLocalBounds(renderer->GetGameObject(), box));
}

TEST_F(RendererSerializationTest, AnEmptyLocalBoxIsFalseEvenWhenTheWorldBoxLiesAwayFromTheOrigin)
{
    TestRenderer* renderer = NewRenderer("R", true, Vector3f(3, 0, 0));
    renderer->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    AABB box;
    EXPECT_FALSE(GetRendererLocalAABB(*renderer->GetGameObject(), box));
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(renderer->GetWorldAABB().m_Center, Vector3f(3, 0, 0));
}

TEST_F(RendererSerializationTest, TheLocalQueryRefreshesAMovedRendererAndCornersFollowTheRotation)
{
    TestRenderer* renderer = NewRenderer("R", true, Vector3f(1, 0, 0));
    renderer->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    Transform* transform = static_cast<Transform*>(renderer->GetGameObject()->GetTransformComponent());
    AABB box;
    ASSERT_TRUE(GetRendererLocalAABB(*renderer->GetGameObject(), box));
    transform->SetRotation(Quaternionf(0, std::sin(0.3926991f), 0, std::cos(0.3926991f)));
    renderer->SetTransformDirty();
    ASSERT_TRUE(GetRendererLocalAABB(*renderer->GetGameObject(), box));
    EXPECT_NEAR(box.m_Extent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(box.m_Extent.z, 3.0f, 1e-5f);

    Vector3f corners[8];
    ASSERT_TRUE(GetRendererBoundsCorners(*renderer->GetGameObject(), corners));
    // The oriented corners: every one lies at the local box's half-diagonal from the centre.
    for (const Vector3f& corner : corners)
    {
        const Vector3f d(corner.x - 1.0f, corner.y, corner.z);
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 14.0f, 1e-4f);
    }
}

TEST_F(RendererSerializationTest, OnlyTheFirstRendererOfAGameObjectCounts)
{
    TestRenderer* first = NewRenderer("R");
    first->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    TestRenderer* second = TransformTestFixtures::NewObject<TestRenderer>();
    second->localBounds = AABB(Vector3f(0, 0, 0), Vector3f(5, 5, 5));
    first->GetGameObject()->AppendComponentPair(*second);
    EXPECT_EQ(GetRendererWorldAABB(*first->GetGameObject()).m_Extent, Vector3f(1, 1, 1));
}
}
