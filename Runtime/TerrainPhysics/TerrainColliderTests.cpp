// The terrain collider over the real kit: the height-field shape and its scales, rays onto it, the
// pose rule, building and releasing, the heightmap's rebuilds, the tree colliders with their grid,
// geometry and filter data, the trigger refusal, the stored form with its former field name, the
// terrain physics interface and the binding natives.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainPhysicsInterface.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/TerrainPhysics/Bindings/TerrainColliderBindings.h"
#include "Runtime/TerrainPhysics/Testing/TerrainColliderWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace PhysicsKit;

class TerrainColliderTest : public TerrainColliderWorldTest
{
protected:
    SceneQueryContext& Queries() { return m_Manager->GetSceneQueryContext(); }

    // The closest hit of a ray straight down from the height over (x, z).
    bool RayDown(float x, float z, RaycastHit& hit, float from = 5000.0f)
    {
        return Queries().Raycast(Ray(Vector3f(x, from, z), Vector3f(0.0f, -1.0f, 0.0f)), 2.0f * from, hit, ~0u,
                                 kTriggerQueryCollide);
    }

    // A tree prefab: an active game object far below the terrain with the collider kinds given.
    GameObject& MakePrefab(const char* first, const char* second = nullptr)
    {
        GameObject* prefab = Keep(CreateGameObjectWithComponents("Tree", "Transform", first, second, nullptr));
        TransformOf(*prefab)->SetPosition(Vector3f(0.0f, -10000.0f, 0.0f));
        return *prefab;
    }
    static void AddPrototype(TerrainData& data, GameObject* prefab)
    {
        TreePrototype prototype;
        prototype.prefab.instanceID = prefab != nullptr ? prefab->GetInstanceID() : 0;
        data.m_TreeDatabase.m_TreePrototypes.push_back(prototype);
    }
    static void AddTree(TerrainData& data, const Vector3f& position, int32_t index = 0, float width = 1.0f,
                        float height = 1.0f)
    {
        TreeInstance tree;
        tree.position = position;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.index = index;
        data.m_TreeDatabase.m_TreeInstances.push_back(tree);
    }
    static std::vector<KitShape*> ShapesOf(KitRigidActor& actor)
    {
        std::vector<KitShape*> shapes(actor.getNbShapes());
        if (!shapes.empty())
            actor.getShapes(shapes.data(), static_cast<uint32_t>(shapes.size()));
        return shapes;
    }
    static int ActorCount(const TerrainCollider& collider)
    {
        int count = 0;
        for (KitRigidStatic* actor : collider.GetTreeActors())
            count += actor != nullptr ? 1 : 0;
        return count;
    }
};

void ExpectVector(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST_F(TerrainColliderTest, TheHeightFieldTakesTheHeightmapsScalesAndARaySeesTheHighestSampleAtFullHeight)
{
    TerrainData& data = MakeData(513, Vector3f(2.0f, 600.0f, 2.0f));
    // One raised sample (row 100 along x, column 50 along z) at the largest stored height.
    data.m_Heightmap.m_Heights[100 * 513 + 50] = 32766;
    TerrainCollider& collider = MakeTerrain(&data, Vector3f(10.0f, -5.0f, 20.0f));
    ASSERT_NE(nullptr, collider.GetShape());
    KitHeightFieldGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_EQ(600.0f / 32766.0f, geometry.heightScale);
    EXPECT_EQ(2.0f, geometry.rowScale);
    EXPECT_EQ(2.0f, geometry.columnScale);
    EXPECT_EQ(513u, geometry.heightField->getNbRows());
    EXPECT_EQ(513u, geometry.heightField->getNbColumns());
    EXPECT_TRUE(collider.IsLinkedToHeightmap());

    RaycastHit hit;
    ASSERT_TRUE(RayDown(10.0f + 200.0f, 20.0f + 100.0f, hit));
    EXPECT_NEAR(595.0f, hit.point.y, 1e-2f) << "600 above the terrain's position";
    EXPECT_EQ(&collider, hit.collider);
    ASSERT_TRUE(RayDown(10.0f + 7.0f, 20.0f + 9.0f, hit));
    EXPECT_NEAR(-5.0f, hit.point.y, 1e-3f);

    // Texture coordinates run from 0 at the first sample to 1 at the last, rows along u.
    const struct
    {
        float x, z, u, v;
    } corners[] = {{0.001f, 0.001f, 0.0f, 0.0f}, {1023.999f, 1023.999f, 1.0f, 1.0f}, {1023.999f, 0.001f, 1.0f, 0.0f}};
    for (const auto& corner : corners)
    {
        ASSERT_TRUE(RayDown(10.0f + corner.x, 20.0f + corner.z, hit)) << corner.x << " " << corner.z;
        EXPECT_NEAR(corner.u, hit.textureCoordinate.x, 1e-4f);
        EXPECT_NEAR(corner.v, hit.textureCoordinate.y, 1e-4f);
    }
}

// Casts straight down meet the flat terrain at (0, -2, 0) where they first touch it: a sphere of
// radius 0.5 from y 5 after 7 - 0.5 = 6.5, a box 0.25 half high after 6.75, both on the ground
// with the normal up; beside the terrain (x -3, off its x 0 to 32) or short of it they miss.
TEST_F(TerrainColliderTest, CastsMeetTheTerrainWhereTheyFirstTouchItAndMissBesideIt)
{
    TerrainCollider& collider = MakeTerrain(&MakeData(33, Vector3f(1.0f, 10.0f, 1.0f)), Vector3f(0.0f, -2.0f, 0.0f));
    ASSERT_NE(nullptr, collider.GetShape());
    const Vector3f down(0.0f, -1.0f, 0.0f);
    const Vector3f over(8.0f, 5.0f, 8.0f);
    RaycastHit hit;
    ASSERT_TRUE(Queries().CapsuleCast(over, over, 0.5f, down, 100.0f, hit, ~0u, kTriggerQueryCollide));
    EXPECT_EQ(&collider, hit.collider);
    EXPECT_NEAR(6.5f, hit.distance, 1e-4f);
    ExpectVector(Vector3f(8.0f, -2.0f, 8.0f), hit.point);
    ExpectVector(Vector3f(0.0f, 1.0f, 0.0f), hit.normal);
    ASSERT_TRUE(Queries().BoxCast(over, Vector3f(0.5f, 0.25f, 0.5f), down, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 100.0f,
                                  hit, ~0u, kTriggerQueryCollide));
    EXPECT_EQ(&collider, hit.collider);
    EXPECT_NEAR(6.75f, hit.distance, 1e-4f);
    EXPECT_NEAR(-2.0f, hit.point.y, 1e-4f);
    ExpectVector(Vector3f(0.0f, 1.0f, 0.0f), hit.normal);

    const Vector3f beside(-3.0f, 5.0f, 8.0f);
    EXPECT_FALSE(Queries().CapsuleCast(beside, beside, 0.5f, down, 100.0f, hit, ~0u, kTriggerQueryCollide));
    EXPECT_FALSE(Queries().CapsuleCast(over, over, 0.5f, down, 6.4f, hit, ~0u, kTriggerQueryCollide));
}

TEST_F(TerrainColliderTest, TheColliderFollowsThePositionButNeverTheRotationOrScale)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    GameObject& prefab = MakePrefab("BoxCollider");
    AddPrototype(data, &prefab);
    AddTree(data, Vector3f(0.5f, 0.0f, 0.5f));
    TerrainCollider& collider = MakeTerrain(&data);
    ASSERT_EQ(1, ActorCount(collider));
    Transform& transform = *TransformOf(*collider.GetGameObject());
    transform.SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    transform.SetLocalScale(Vector3f(3.0f, 2.0f, 0.5f));
    transform.SetPosition(Vector3f(4.0f, 5.0f, 6.0f));
    const KitPose field = collider.GetShape()->getActor()->getGlobalPose();
    ExpectVector(Vector3f(4.0f, 5.0f, 6.0f), field.p);
    EXPECT_EQ(1.0f, field.q.w);
    KitHeightFieldGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getHeightFieldGeometry(geometry));
    EXPECT_EQ(1.0f, geometry.rowScale);
    ExpectVector(Vector3f(4.0f, 5.0f, 6.0f), collider.GetTreeActors()[0]->getGlobalPose().p);
    EXPECT_EQ(1.0f, collider.GetTreeActors()[0]->getGlobalPose().q.w);
}

TEST_F(TerrainColliderTest, DataBuildsTheShapeAtOnceTheSameDataDoesNothingAndDataGoingAwayReleasesIt)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    TerrainCollider& collider = MakeTerrain(nullptr);
    EXPECT_EQ(nullptr, collider.GetShape());
    EXPECT_FALSE(collider.IsLinkedToHeightmap());
    collider.SetTerrainData(data.GetInstanceID());
    KitShape* shape = collider.GetShape();
    ASSERT_NE(nullptr, shape);
    collider.SetTerrainData(data.GetInstanceID());
    EXPECT_EQ(shape, collider.GetShape()) << "the same data again builds nothing";

    GameObject& gameObject = *collider.GetGameObject();
    MessageData notAway = MessageData::FromInt(257);
    gameObject.DeliverMessage(kOnTerrainChanged, notAway);
    EXPECT_EQ(shape, collider.GetShape());
    MessageData away = MessageData::FromInt(256);
    gameObject.DeliverMessage(kOnTerrainChanged, away);
    EXPECT_EQ(nullptr, collider.GetShape());
    EXPECT_FALSE(collider.IsLinkedToHeightmap());

    // A disabled collider and an inactive game object build nothing.
    collider.SetEnabled(false);
    collider.CreateShape(nullptr);
    EXPECT_EQ(nullptr, collider.GetShape());
    collider.SetEnabled(true);
    EXPECT_NE(nullptr, collider.GetShape());
    gameObject.SetActive(false);
    collider.CreateShape(nullptr);
    EXPECT_EQ(nullptr, collider.GetShape());
}

TEST_F(TerrainColliderTest, HeightEditsRebuildEveryListedColliderAndADestroyedOneLeavesTheList)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    TerrainCollider& first = MakeTerrain(&data);
    TerrainCollider& second = MakeTerrain(&data, Vector3f(100.0f, 0.0f, 0.0f));
    const TerrainColliderNode& head = data.m_Heightmap.m_Colliders;
    ASSERT_EQ(&second, head.next->owner) << "the newest at the front";
    const float raised = 0.5f;
    HeightmapSetHeights(data.m_Heightmap, 16, 16, 1, 1, &raised, false);
    // Each rebuild links its collider at the front: the last one rebuilt leads.
    EXPECT_EQ(&first, head.next->owner);
    EXPECT_EQ(&second, head.next->next->owner);
    ASSERT_NE(nullptr, first.GetShape());
    RaycastHit hit;
    ASSERT_TRUE(RayDown(116.0f, 16.0f, hit));
    EXPECT_EQ(&second, hit.collider);
    EXPECT_NEAR(5.0f, hit.point.y, 1e-3f);

    DestroyObjectWithRules(second.GetGameObject(), true);
    m_Objects.erase(m_Objects.begin());
    ASSERT_NE(head.next, &head);
    EXPECT_EQ(&first, head.next->owner);
    EXPECT_EQ(&head, head.next->next) << "only the living collider is listed";
}

TEST_F(TerrainColliderTest, HeightmapsThatDisagreeWithThemselvesGetNoShapeAndSayWhy)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        size_t heights;
    } cases[] = {{"a height short", 33, 33, 33 * 33 - 1}, {"one row", 1, 33, 33}, {"one column", 33, 1, 33}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
        data.m_Heightmap.m_Width = c.width;
        data.m_Heightmap.m_Height = c.height;
        data.m_Heightmap.m_Heights.resize(c.heights, int16_t(0));
        LogCapture log;
        TerrainCollider& collider = MakeTerrain(&data);
        EXPECT_EQ(nullptr, collider.GetShape());
        char text[256];
        snprintf(text, sizeof(text), TerrainMessages::kHeightmapUnfitForPhysics, c.width, c.height,
                 static_cast<long long>(c.heights));
        EXPECT_TRUE(log.Contains(text));
    }
}

TEST_F(TerrainColliderTest, TheTriggerFlagIsRefusedWithAWarning)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    TerrainCollider& collider = MakeTerrain(&data);
    LogCapture log;
    collider.SetIsTrigger(true);
    EXPECT_EQ(1, log.Count("TerrainColliders can no longer act as triggers since Zanth 5.0"));
    EXPECT_FALSE(collider.GetIsTrigger());
    EXPECT_EQ(0, collider.GetShape()->getFlags() & kShapeTrigger);
    collider.SetIsTrigger(false);
    EXPECT_EQ(1, log.Count("TerrainColliders can no longer act as triggers since Zanth 5.0"));
}

TEST_F(TerrainColliderTest, TreesFillAGridOfAboutSixtyFourACell)
{
    const struct
    {
        int trees;
        int side;
    } cases[] = {{1, 1}, {64, 1}, {65, 2}, {256, 2}, {257, 3}};
    GameObject& prefab = MakePrefab("SphereCollider");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.trees);
        TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
        AddPrototype(data, &prefab);
        for (int i = 0; i < c.trees; ++i)
            AddTree(data, Vector3f(0.0f, 0.0f, 0.0f));
        // The last tree stands at the far corner, which belongs to the last cell.
        data.m_TreeDatabase.m_TreeInstances.back().position = Vector3f(1.0f, 0.0f, 1.0f);
        TerrainCollider& collider = MakeTerrain(&data);
        ASSERT_EQ(size_t(c.side * c.side), collider.GetTreeActors().size());
        EXPECT_NE(nullptr, collider.GetTreeActors().back());
        EXPECT_EQ(c.side == 1 ? 1 : 2, ActorCount(collider));
    }
}

TEST_F(TerrainColliderTest, ATreeCopiesItsPrefabsCollidersScaledAndPlacedAndMarkedAsTheTerrains)
{
    TerrainData& data = MakeData(33, Vector3f(2.0f, 10.0f, 3.0f));
    GameObject& prefab = MakePrefab("BoxCollider", "CapsuleCollider");
    prefab.SetLayer(9);
    AddPrototype(data, &prefab);
    AddTree(data, Vector3f(0.25f, 0.5f, 0.75f), 0, 2.0f, 3.0f);
    TerrainCollider& collider = MakeTerrain(&data);
    ASSERT_EQ(1u, collider.GetTreeActors().size());
    const std::vector<KitShape*> shapes = ShapesOf(*collider.GetTreeActors()[0]);
    ASSERT_EQ(2u, shapes.size());
    KitBoxGeometry box;
    ASSERT_TRUE(shapes[0]->getBoxGeometry(box));
    ExpectVector(Vector3f(1.0f, 1.5f, 1.0f), box.halfExtents);
    // The terrain's size is (32 x 2, 10, 32 x 3).
    ExpectVector(Vector3f(16.0f, 5.0f, 72.0f), shapes[0]->getLocalPose().p);
    KitCapsuleGeometry capsule;
    ASSERT_TRUE(shapes[1]->getCapsuleGeometry(capsule));
    // The default capsule (radius 0.5, height 1, along y) under (2, 3, 2): radius 1, cylinder 3 - 2.
    EXPECT_NEAR(1.0f, capsule.radius, 1e-5f);
    EXPECT_NEAR(0.5f, capsule.halfHeight, 1e-5f);
    for (KitShape* shape : shapes)
    {
        EXPECT_EQ(&collider, shape->userData);
        EXPECT_EQ(collider.GetShape()->getFlags(), shape->getFlags());
        EXPECT_EQ(collider.GetShape()->getContactOffset(), shape->getContactOffset());
        const KitFilterData simulation = shape->getSimulationFilterData();
        const KitFilterData own = collider.GetShape()->getSimulationFilterData();
        EXPECT_EQ(9u, simulation.word0 & 0xFFu);
        EXPECT_EQ(own.word0 & ~0xFFu, simulation.word0 & ~0xFFu);
        EXPECT_EQ(own.word1, simulation.word1);
        EXPECT_EQ(9u, shape->getQueryFilterData().word0 & 0xFFu);
    }
    // A ray onto the tree reports the terrain collider.
    RaycastHit hit;
    ASSERT_TRUE(RayDown(16.0f, 72.0f, hit, 50.0f));
    EXPECT_EQ(&collider, hit.collider);
    EXPECT_NEAR(6.5f, hit.point.y, 1e-3f);
}

TEST_F(TerrainColliderTest, ATreeOfTheSecondPrototypeGetsItsSphereScaledByTheLargestAxis)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    AddPrototype(data, &MakePrefab("BoxCollider"));
    AddPrototype(data, &MakePrefab("SphereCollider"));
    // Width 2 and height 3: the default sphere (radius 0.5) takes the larger, 1.5.
    AddTree(data, Vector3f(0.5f, 0.0f, 0.5f), 1, 2.0f, 3.0f);
    TerrainCollider& collider = MakeTerrain(&data);
    ASSERT_EQ(1u, collider.GetTreeActors().size());
    const std::vector<KitShape*> shapes = ShapesOf(*collider.GetTreeActors()[0]);
    ASSERT_EQ(1u, shapes.size()) << "the second prototype's collider, not the first's";
    KitSphereGeometry sphere;
    ASSERT_TRUE(shapes[0]->getSphereGeometry(sphere));
    EXPECT_NEAR(1.5f, sphere.radius, 1e-5f);
}

TEST_F(TerrainColliderTest, UnsupportedAndMissingPrefabCollidersAndStrayTreesGiveNoShapes)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    GameObject& meshTree = MakePrefab("MeshCollider", "SphereCollider");
    GameObject& bare = MakePrefab(nullptr);
    AddPrototype(data, &meshTree);
    AddPrototype(data, &bare);
    AddPrototype(data, nullptr);
    AddTree(data, Vector3f(0.5f, 0.0f, 0.5f), 0);
    AddTree(data, Vector3f(0.5f, 0.0f, 0.5f), 1);
    AddTree(data, Vector3f(0.5f, 0.0f, 0.5f), 2);
    // Out of range, not finite and naming no prototype: clamped onto the grid, no shapes.
    AddTree(data, Vector3f(std::numeric_limits<float>::quiet_NaN(), 0.0f, 7.0f), 7);
    AddTree(data, Vector3f(-3.0f, std::numeric_limits<float>::infinity(), 0.5f), -1);
    LogCapture log;
    TerrainCollider& collider = MakeTerrain(&data);
    EXPECT_EQ(1, log.Count("TerrainCollider: MeshCollider is not supported on terrain at the moment."));
    ASSERT_EQ(1u, collider.GetTreeActors().size());
    EXPECT_EQ(1u, collider.GetTreeActors()[0]->getNbShapes()) << "the mesh tree's sphere only";

    // With every prototype giving nothing, no actor is made at all.
    TerrainData& nothing = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    AddPrototype(nothing, &bare);
    AddTree(nothing, Vector3f(0.5f, 0.0f, 0.5f), 0);
    EXPECT_TRUE(MakeTerrain(&nothing).GetTreeActors().empty());
}

TEST_F(TerrainColliderTest, TreeCollidersOffBuildNoTreeActors)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    GameObject& prefab = MakePrefab("BoxCollider");
    AddPrototype(data, &prefab);
    for (int i = 0; i < 300; ++i)
        AddTree(data, Vector3f(float(i % 17) / 17.0f, 0.0f, float(i % 13) / 13.0f));
    TerrainCollider& collider = MakeTerrain(nullptr);
    collider.SetEnableTreeColliders(false);
    collider.SetTerrainData(data.GetInstanceID());
    ASSERT_NE(nullptr, collider.GetShape());
    EXPECT_TRUE(collider.GetTreeActors().empty());
    collider.SetEnableTreeColliders(true);
    collider.CreateShape(nullptr);
    EXPECT_EQ(9u, collider.GetTreeActors().size());
    collider.ReleaseShape();
    EXPECT_TRUE(collider.GetTreeActors().empty());
}

// The stored form under the flag's former name, with the collider's other fields as it writes them.
struct StoredOldTerrainCollider
{
    TerrainCollider* collider;
    int32_t terrainData;
    bool createTreeColliders;
    static const char* GetTypeName() { return "TerrainCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        collider->Collider::Transfer(transfer);
        transfer.Align();
        TerrainDataReference data = {terrainData};
        transfer.Transfer(data, "m_TerrainData");
        transfer.Transfer(createTreeColliders, "m_CreateTreeColliders");
    }
};
struct CheckedTerrainColliderRead
{
    TerrainCollider* collider;
    static const char* GetTypeName() { return "TerrainCollider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        collider->Transfer(transfer);
    }
};

TEST_F(TerrainColliderTest, TheStoredFormRoundTripsWithoutATriggerAndReadsTheFormerFlagName)
{
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    TerrainCollider& collider = MakeTerrain(&data);
    collider.SetEnableTreeColliders(false);
    TypeTree tree(kMemTypeTree);
    CheckedTerrainColliderRead own{&collider};
    GenerateValueTypeTree(own, tree);
    EXPECT_TRUE(tree.Root().FindChildByPath("m_IsTrigger").IsNull());
    EXPECT_FALSE(tree.Root().FindChildByPath("m_TerrainData").IsNull());
    EXPECT_FALSE(tree.Root().FindChildByPath("m_EnableTreeColliders").IsNull());

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    ASSERT_TRUE(WriteSerializedDataToVector(&collider, write, bytes, 0));
    TerrainCollider* copy = static_cast<TerrainCollider*>(
        Object::CreateByFactory(&g_TerrainColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, bytes, 0, kMemBaseObject));
    EXPECT_EQ(data.GetInstanceID(), copy->GetTerrainDataReference());
    EXPECT_FALSE(copy->GetEnableTreeColliders());

    for (bool stored : {false, true})
    {
        StoredOldTerrainCollider old{&collider, 0, stored};
        StoredObject file = StoreLikeAFile(old);
        copy->SetEnableTreeColliders(!stored);
        CheckedTerrainColliderRead target{copy};
        EXPECT_TRUE(SafeReadStored(target, file));
        EXPECT_EQ(stored, copy->GetEnableTreeColliders());
    }
    DestroyObjectNow(copy);
}

TEST_F(TerrainColliderTest, TheModuleRegistersOnceAndLeavesAClassAlreadyThereAlone)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const uint32_t initializeCount = callbacks.moduleInitialize.GetCount();
    ASSERT_NE(nullptr, GetTypeRegistry());
    ASSERT_EQ(&g_TerrainColliderClassRecord, GetTypeRegistry()->FindByID(154));
    LogCapture log;
    RegisterTerrainPhysicsModule();
    RegisterTerrainPhysicsModule();
    EXPECT_TRUE(callbacks.moduleRegisterBindings.IsRegistered(&RegisterTerrainColliderBindings));
    EXPECT_TRUE(callbacks.moduleInitialize.IsRegistered(&InitializeTerrainPhysicsModule));
    EXPECT_TRUE(callbacks.moduleCleanup.IsRegistered(&CleanupTerrainPhysicsModule));
    EXPECT_LE(callbacks.moduleInitialize.GetCount(), initializeCount + 1) << "the second call adds nothing";
    EXPECT_EQ(&g_TerrainColliderClassRecord, GetTypeRegistry()->FindByID(154));
    EXPECT_TRUE(log.Entries().empty()) << "no conflict reported for the class already registered";
}

TEST_F(TerrainColliderTest, TheInterfaceGivesAGameObjectItsColliderAndTheNativesReadAndSetTheData)
{
    TerrainPhysicsInterface* physics = GetTerrainPhysicsInterface();
    ASSERT_NE(nullptr, physics);
    TerrainData& data = MakeData(33, Vector3f(1.0f, 10.0f, 1.0f));
    GameObject* gameObject = Keep(CreateGameObjectWithComponents("Terrain", "Transform", nullptr));
    Component* component = physics->AddTerrainCollider(*gameObject, &data);
    ASSERT_NE(nullptr, component);
    ASSERT_TRUE(component->IsDerivedFrom(g_TerrainColliderClassRecord));
    TerrainCollider& collider = static_cast<TerrainCollider&>(*component);
    EXPECT_EQ(&data, collider.GetTerrainData());
    EXPECT_NE(nullptr, collider.GetShape());
    GameObject* empty = Keep(CreateGameObjectWithComponents("Bare", "Transform", nullptr));
    Component* without = physics->AddTerrainCollider(*empty, nullptr);
    ASSERT_NE(nullptr, without);
    EXPECT_EQ(nullptr, static_cast<TerrainCollider*>(without)->GetTerrainData());
    // A game object on its way out takes no component: nothing to give the data to.
    // The rules refuse to destroy it a second time, so it goes here, components first.
    GameObject* leaving = CreateGameObjectWithComponents("Leaving", "Transform", nullptr);
    leaving->FlagBeingDestroyed();
    EXPECT_EQ(nullptr, physics->AddTerrainCollider(*leaving, &data));
    EXPECT_EQ(nullptr, leaving->FindComponentOfType(g_TerrainColliderClassRecord));
    for (size_t i = leaving->GetComponentCount(); i-- > 0;)
        DestroyObjectNow(leaving->GetComponentAtIndex(i));
    DestroyObjectNow(leaving);

    // No managed runtime here: null in, no data; no data, null out.
    TerrainCollider_Set_Custom_PropTerrainData(collider, nullptr);
    EXPECT_EQ(0, collider.GetTerrainDataReference());
    EXPECT_EQ(nullptr, collider.GetShape());
    EXPECT_EQ(nullptr, TerrainCollider_Get_Custom_PropTerrainData(collider));
}
} // namespace
