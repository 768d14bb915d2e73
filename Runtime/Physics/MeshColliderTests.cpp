// Mesh colliders over the real kit and the real cooking: which scales share the mesh's kit mesh
// and which cook their own, the refusals of concave shapes (as triggers, on moving bodies) with
// their deferred messages, the setters' rebuild rules, the readable rule, failed scale changes,
// the mesh a new collider takes from its filter, the module interface's description of a mesh
// collider, a body coming to rest on a mesh, and queries of every length, endless included, meeting
// a mesh far from the origin.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Threads/Thread.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace MeshColliderTesting
{
const char* const kNotReadable =
    "This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.";
const char* const kScaleFailed = "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.";
const char* const kConcaveTrigger = "Triggers on concave MeshColliders are not supported";
const char* const kConcaveOnDynamicBody =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Zanth 5.\nIf you want to use a "
    "non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";

class MeshColliderTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        MeshCollider::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }

    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        CreatePhysicsModuleInterface();
        ASSERT_NE(nullptr, GetPhysicsInterface());
        Block(*m_Block);
    }
    void TearDown() override
    {
        // Meshes give their cached kit meshes back through the module interface.
        m_Block.Destroy();
        m_Other.Destroy();
        DestroyPhysicsModuleInterface();
        PhysicsWorldTest::TearDown();
    }

    // A closed box of 2 x 1 x 2 around the origin, named "Rock".
    static void Block(Mesh& mesh)
    {
        const Vector3f points[8] = {Vector3f(-1, -0.5f, -1), Vector3f(1, -0.5f, -1), Vector3f(1, -0.5f, 1),
                                    Vector3f(-1, -0.5f, 1),  Vector3f(-1, 0.5f, -1), Vector3f(1, 0.5f, -1),
                                    Vector3f(1, 0.5f, 1),    Vector3f(-1, 0.5f, 1)};
        const uint32_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                      1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
        mesh.SetName("Rock");
        mesh.SetVertices(points, 8);
        ASSERT_TRUE(mesh.SetIndices(indices, 36, 0, kTopologyTriangles, 0));
    }

    // A game object named name, scaled, with a mesh collider on the block (convex or not) and the
    // optional component before it.
    MeshCollider* MakeCollider(const char* name, const Vector3f& scale, bool convex, const char* before = nullptr)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", before, nullptr));
        TransformOf(*gameObject)->SetLocalScale(scale);
        MeshCollider* collider = static_cast<MeshCollider*>(AddComponentByName(*gameObject, "MeshCollider", nullptr));
        EXPECT_NE(nullptr, collider);
        collider->SetConvex(convex);
        collider->SetSharedMesh(m_Block->GetInstanceID());
        return collider;
    }

    static PhysicsKit::KitTriangleMeshGeometry TriangleGeometry(const MeshCollider& collider)
    {
        PhysicsKit::KitTriangleMeshGeometry geometry;
        EXPECT_NE(nullptr, collider.GetShape());
        if (collider.GetShape() != nullptr)
        {
            EXPECT_TRUE(collider.GetShape()->getTriangleMeshGeometry(geometry));
        }
        return geometry;
    }

    NewMesh m_Block;
    NewMesh m_Other;
};

TEST_F(MeshColliderTest, PerAxisScalesShareTheMeshsKitMeshWhileMirrorsAndShearCookTheirOwn)
{
    struct Case
    {
        const char* name;
        Vector3f scale;
        bool convex;
        bool shared;
        Vector3f kitScale;
    };
    const Case cases[] = {
        {"uniform", Vector3f(2, 2, 2), false, true, Vector3f(2, 2, 2)},
        {"stretched", Vector3f(1, 2, 1), false, true, Vector3f(1, 2, 1)},
        {"stretched hull", Vector3f(1, 2, 1), true, true, Vector3f(1, 2, 1)},
        {"mirrored", Vector3f(1, -1, 1), false, false, Vector3f(1, 1, 1)},
        {"mirrored hull", Vector3f(-2, 1, 1), true, false, Vector3f(1, 1, 1)},
        {"mirrored in depth", Vector3f(2, 1, -1), false, false, Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        MeshCollider* collider = MakeCollider(c.name, c.scale, c.convex);
        ASSERT_NE(nullptr, collider->GetShape()) << c.name;
        EXPECT_EQ(c.shared, collider->UsesSharedPhysicsMesh()) << c.name;
        const PhysicsMeshShape* cached = c.convex ? m_Block->GetCollisionData().GetCachedConvexMesh()
                                                  : m_Block->GetCollisionData().GetCachedTriangleMesh();
        PhysicsKit::KitMeshScale kitScale;
        const PhysicsMeshShape* used = nullptr;
        if (c.convex)
        {
            PhysicsKit::KitConvexMeshGeometry geometry;
            ASSERT_TRUE(collider->GetShape()->getConvexMeshGeometry(geometry)) << c.name;
            used = geometry.convexMesh;
            kitScale = geometry.scale;
        }
        else
        {
            const PhysicsKit::KitTriangleMeshGeometry geometry = TriangleGeometry(*collider);
            used = geometry.triangleMesh;
            kitScale = geometry.scale;
        }
        EXPECT_EQ(c.shared, used == cached) << c.name;
        EXPECT_EQ(c.kitScale, kitScale.scale) << c.name;
        // A baked mirror gives world-space bounds all the same: the block's 2 x 1 x 2 scaled.
        Vector3f center, extents;
        collider->GetWorldBounds(center, extents);
        EXPECT_NEAR(std::fabs(c.scale.y) * 0.5f, extents.y, 0.01f) << c.name;
    }

    // A rotated child of a stretched parent is sheared: it bakes.
    GameObject* parent = Keep(CreateGameObjectWithComponents("Parent", "Transform", nullptr));
    TransformOf(*parent)->SetLocalScale(Vector3f(1, 3, 1));
    MeshCollider* child = MakeCollider("Child", Vector3f(1, 1, 1), false);
    TransformOf(*child->GetGameObject())->SetLocalRotation(Quaternionf(0, 0, std::sin(0.3f), std::cos(0.3f)));
    ASSERT_TRUE(TransformOf(*child->GetGameObject())->SetParent(TransformOf(*parent), KeepLocalPose));
    EXPECT_TRUE(child->NeedsBakedScale());
    child->RecreateShape();
    EXPECT_FALSE(child->UsesSharedPhysicsMesh());
    EXPECT_EQ(Vector3f(1, 1, 1), TriangleGeometry(*child).scale.scale);
}

TEST_F(MeshColliderTest, ANonReadableMeshWorksSharedButNotWhereTheScaleMustBeBaked)
{
    m_Block->SetIsReadable(false);
    LogCapture log;
    MeshCollider* uniform = MakeCollider("Uniform", Vector3f(3, 3, 3), false);
    EXPECT_NE(nullptr, uniform->GetShape());
    EXPECT_EQ(0, log.Count(kNotReadable));

    GameObject* parent = Keep(CreateGameObjectWithComponents("Parent", "Transform", nullptr));
    TransformOf(*parent)->SetLocalScale(Vector3f(1, 3, 1));
    MeshCollider* sheared = MakeCollider("Sheared", Vector3f(1, 1, 1), false);
    TransformOf(*sheared->GetGameObject())->SetLocalRotation(Quaternionf(0, 0, std::sin(0.3f), std::cos(0.3f)));
    ASSERT_TRUE(TransformOf(*sheared->GetGameObject())->SetParent(TransformOf(*parent), KeepLocalPose));
    sheared->RecreateShape();
    EXPECT_EQ(nullptr, sheared->GetShape());
    EXPECT_LE(1, log.Count(kNotReadable));
}

// Meshes as the loader holds them after reading (no one else can reach them yet) get their
// after-read step on a thread of their own, while the main thread cooks a round hull that only a
// skin lets through: the flags that ask for shapes get real kit meshes of the block, the others
// none, and the loading thread's cooks (without a skin) never take the main thread's skin away.
TEST_F(MeshColliderTest, MeshesReadOnTheLoadingThreadCookThereWhileTheMainThreadCooksOthers)
{
    struct Loaded
    {
        std::vector<std::unique_ptr<NewMesh>> meshes;
        static void* AfterRead(void* data)
        {
            for (std::unique_ptr<NewMesh>& mesh : static_cast<Loaded*>(data)->meshes)
                (**mesh).AfterLoadThreaded();
            return nullptr;
        }
    };
    const int32_t flags[] = {6, 0, 4, 2, 6, 1, 6, 6, 0, 6, 4, 6};
    Loaded loaded;
    for (int32_t usage : flags)
    {
        loaded.meshes.push_back(std::make_unique<NewMesh>());
        Block(**loaded.meshes.back());
        (**loaded.meshes.back()).SetMeshUsageFlags(usage);
    }
    // 300 points on the unit sphere, every one on its hull: more than a hull may have, so it cooks
    // only inflated by a positive skin.
    std::vector<Vector3f> points;
    std::vector<uint32_t> indices;
    for (int i = 0; i < 300; ++i)
    {
        const float y = 1.0f - 2.0f * (float(i) + 0.5f) / 300.0f;
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(Vector3f(r * std::cos(2.3999632f * float(i)), y, r * std::sin(2.3999632f * float(i))));
        indices.push_back(uint32_t(i));
    }
    m_Other->SetVertices(points.data(), uint32_t(points.size()));
    ASSERT_TRUE(m_Other->SetIndices(indices.data(), uint32_t(indices.size()), 0, kTopologyTriangles, 0));
    const float skin = GetPhysicsCooking()->getParams().skinWidth;
    PhysicsInterface* physics = GetPhysicsInterface();
    Thread thread;
    ASSERT_TRUE(thread.Start(&Loaded::AfterRead, &loaded));
    int cooks = 0, hulls = 0;
    do
    {
        PhysicsMeshShape* hull = physics->CreateKitMeshFromMesh(*m_Other, true, true, Matrix4x4f::kIdentity, 0, 0.05f);
        ++cooks;
        if (hull != nullptr)
        {
            ++hulls;
            physics->ReleaseKitConvexMesh(hull);
        }
    } while (thread.IsRunning());
    thread.StopAndJoin(false);
    EXPECT_EQ(cooks, hulls);
    EXPECT_EQ(skin, GetPhysicsCooking()->getParams().skinWidth);

    for (size_t i = 0; i < loaded.meshes.size(); ++i)
    {
        MeshCollisionData& collision = (**loaded.meshes[i]).GetCollisionData();
        SCOPED_TRACE(testing::Message() << "mesh " << i << ", flags " << flags[i]);
        auto* convex = static_cast<PhysicsKit::KitConvexMesh*>(collision.GetCachedConvexMesh());
        auto* triangles = static_cast<PhysicsKit::KitTriangleMesh*>(collision.GetCachedTriangleMesh());
        ASSERT_EQ((flags[i] & 2) != 0, convex != nullptr);
        ASSERT_EQ((flags[i] & 4) != 0, triangles != nullptr);
        if (convex != nullptr)
        {
            EXPECT_EQ(8u, convex->getNbVertices());
        }
        if (triangles != nullptr)
        {
            EXPECT_EQ(12u, triangles->getNbTriangles());
        }
    }
    for (std::unique_ptr<NewMesh>& mesh : loaded.meshes)
        mesh->Destroy();
}

TEST_F(MeshColliderTest, AFailedBakeKeepsTheShapeAndLeavesTheMeshsSharedKitMeshToTheMesh)
{
    LogCapture log;
    MeshCollider* failing = MakeCollider("Failing", Vector3f(2, 2, 2), true);
    MeshCollider* other = MakeCollider("Other", Vector3f(2, 2, 2), true);
    PhysicsKit::KitConvexMesh* shared =
        static_cast<PhysicsKit::KitConvexMesh*>(m_Block->GetCollisionData().GetCachedConvexMesh());
    ASSERT_NE(nullptr, shared);
    PhysicsKit::KitConvexMeshGeometry geometry;
    ASSERT_TRUE(failing->GetShape()->getConvexMeshGeometry(geometry));
    ASSERT_EQ(shared, geometry.convexMesh);
    // The cache's reference and one for each shape.
    EXPECT_EQ(3u, shared->getReferenceCount());

    // A mirror must be baked, and a hull flattened to a plane does not cook: the shape stays.
    TransformOf(*failing->GetGameObject())->SetLocalScale(Vector3f(2, -2, 0));
    EXPECT_EQ(1, log.Count(kScaleFailed));
    ASSERT_TRUE(failing->GetShape()->getConvexMeshGeometry(geometry));
    EXPECT_EQ(shared, geometry.convexMesh);
    EXPECT_EQ(Vector3f(2, 2, 2), geometry.scale.scale);

    // Releasing the shape gives back its use only, never the mesh's own reference.
    failing->ReleaseShape();
    EXPECT_EQ(2u, shared->getReferenceCount());
    ASSERT_TRUE(other->GetShape()->getConvexMeshGeometry(geometry));
    EXPECT_EQ(shared, geometry.convexMesh);
}

TEST_F(MeshColliderTest, ABakedScaleThatCannotCookKeepsThePreviousShapeWithTheWarning)
{
    LogCapture log;
    MeshCollider* collider = MakeCollider("Flat", Vector3f(1, -1, 1), true);
    ASSERT_NE(nullptr, collider->GetShape());
    PhysicsKit::KitConvexMeshGeometry before;
    ASSERT_TRUE(collider->GetShape()->getConvexMeshGeometry(before));
    TransformOf(*collider->GetGameObject())->SetLocalScale(Vector3f(1, -1, 0));
    EXPECT_EQ(1, log.Count(kScaleFailed));
    PhysicsKit::KitConvexMeshGeometry after;
    ASSERT_TRUE(collider->GetShape()->getConvexMeshGeometry(after));
    EXPECT_EQ(before.convexMesh, after.convexMesh);

    // A flattened axis on the shared path is refused the same way.
    TransformOf(*collider->GetGameObject())->SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_TRUE(collider->UsesSharedPhysicsMesh());
    TransformOf(*collider->GetGameObject())->SetLocalScale(Vector3f(2, 0, 2));
    EXPECT_EQ(2, log.Count(kScaleFailed));
    ASSERT_TRUE(collider->GetShape()->getConvexMeshGeometry(after));
    EXPECT_EQ(Vector3f(2, 2, 2), after.scale.scale);
}

TEST_F(MeshColliderTest, ConcaveShapesLiveOnlyOnStaticsAndKinematicBodiesAndAreNeverTriggers)
{
    LogCapture log;
    MeshCollider* onKinematic = MakeCollider("Lift", Vector3f(1, 1, 1), false, "Rigidbody");
    Rigidbody* lift = static_cast<Rigidbody*>(onKinematic->GetGameObject()->FindComponentOfType(g_RigidbodyClassRecord));
    // Made while the body moved freely: refused and queued.
    EXPECT_EQ(nullptr, onKinematic->GetShape());
    EXPECT_TRUE(onKinematic->IsRefusalQueued());
    lift->SetIsKinematic(true);
    ASSERT_NE(nullptr, onKinematic->GetShape());
    EXPECT_FALSE(onKinematic->IsRefusalQueued());
    EXPECT_EQ(lift, onKinematic->GetAttachedRigidbody());

    onKinematic->SetIsTrigger(true);
    EXPECT_EQ(1, log.Count(kConcaveTrigger));
    EXPECT_FALSE(onKinematic->GetIsTrigger());

    // Back to a moving body: the shape goes and the error is logged once, at the next step, naming
    // the mesh.
    lift->SetIsKinematic(false);
    EXPECT_EQ(nullptr, onKinematic->GetShape());
    const std::string deferred =
        std::string(kConcaveOnDynamicBody) + " Scene hierarchy path \"Lift\", Mesh asset path \"\" Mesh name \"Rock\"";
    EXPECT_EQ(0, log.Count(deferred));
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(1, log.Count(deferred));
    onKinematic->RecreateShape();
    onKinematic->SetSharedMesh(m_Block->GetInstanceID());
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(1, log.Count(deferred));

    // A convex trigger may not become concave.
    MeshCollider* trigger = MakeCollider("Trigger", Vector3f(1, 1, 1), true);
    trigger->SetIsTrigger(true);
    trigger->SetConvex(false);
    EXPECT_EQ(2, log.Count(kConcaveTrigger));
    EXPECT_TRUE(trigger->GetConvex());
    EXPECT_EQ(PhysicsKit::kGeometryConvexMesh, trigger->GetShape()->getGeometryType());
}

TEST_F(MeshColliderTest, ARefusedConcaveColliderGivesItsCookedMeshBackAtOnce)
{
    GameObject* body = Keep(CreateGameObjectWithComponents("Refused", "Transform", "Rigidbody", nullptr));
    // Mirrored, so the collider cooks a mesh of its own before it is refused.
    TransformOf(*body)->SetLocalScale(Vector3f(1, -1, 1));
    MeshCollider* refused = static_cast<MeshCollider*>(AddComponentByName(*body, "MeshCollider", nullptr));
    ASSERT_NE(nullptr, refused);
    refused->SetSharedMesh(m_Block->GetInstanceID());
    EXPECT_EQ(nullptr, refused->GetShape());
    EXPECT_TRUE(refused->IsRefusalQueued());
    EXPECT_FALSE(refused->UsesSharedPhysicsMesh());
    // Each further try cooks again; none of the cooked meshes stays.
    const int64_t before = GetPhysicsKitAllocatedBytes();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        refused->RecreateIfActive();
        EXPECT_EQ(nullptr, refused->GetShape());
    }
    EXPECT_EQ(before, GetPhysicsKitAllocatedBytes());
}

TEST_F(MeshColliderTest, SettersRebuildOnlyWhatTheirValueReaches)
{
    MeshCollider* collider = MakeCollider("Setters", Vector3f(1, 1, 1), false);
    PhysicsKit::KitShape* shape = collider->GetShape();
    ASSERT_NE(nullptr, shape);

    // The same mesh again, and a skin width a concave shape does not use, leave the shape alone.
    collider->SetSharedMesh(m_Block->GetInstanceID());
    collider->SetSkinWidth(0.0f);
    EXPECT_EQ(1e-20f, collider->GetSkinWidth());
    collider->SetInflateMesh(true);
    EXPECT_EQ(shape, collider->GetShape());
    collider->SetSkinWidth(std::nanf(""));
    EXPECT_EQ(1e-20f, collider->GetSkinWidth());
    collider->SetSkinWidth(3.4028235e38f);
    EXPECT_EQ(3.4028233e38f, collider->GetSkinWidth());
    collider->SetInflateMesh(false);

    // A modified mesh makes the same mesh count again.
    m_Block->SendMessageToUsers(kOnDidModifyMesh);
    EXPECT_TRUE(collider->IsMeshDirty());
    collider->SetSharedMesh(m_Block->GetInstanceID());
    EXPECT_FALSE(collider->IsMeshDirty());
    ASSERT_NE(nullptr, collider->GetShape());

    // A deleted mesh takes the shape with it; a mesh without vertices gives none.
    Block(*m_Other);
    collider->SetSharedMesh(m_Other->GetInstanceID());
    ASSERT_NE(nullptr, collider->GetShape());
    m_Other.Destroy();
    EXPECT_EQ(nullptr, collider->GetShape());
    NewMesh empty;
    collider->SetSharedMesh(empty->GetInstanceID());
    EXPECT_EQ(nullptr, collider->GetShape());
    EXPECT_EQ(empty->GetInstanceID(), collider->GetSharedMesh());

    // An inflated hull always bakes and rebuilds on a new skin width.
    collider->SetSharedMesh(m_Block->GetInstanceID());
    collider->SetConvex(true);
    collider->SetInflateMesh(true);
    EXPECT_FALSE(collider->UsesSharedPhysicsMesh());
    shape = collider->GetShape();
    collider->SetSkinWidth(0.05f);
    EXPECT_NE(nullptr, collider->GetShape());
    EXPECT_FALSE(collider->UsesSharedPhysicsMesh());
}

TEST_F(MeshColliderTest, StoredFormKeepsTheSettingsAndTheMeshAndANewColliderHasTheResetValues)
{
    MeshCollider* collider = MakeCollider("Stored", Vector3f(1, 1, 1), true);
    collider->SetInflateMesh(true);
    collider->SetSkinWidth(0.25f);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    ASSERT_TRUE(WriteSerializedDataToVector(collider, write, data, 0));

    MeshCollider* copy = static_cast<MeshCollider*>(
        Object::CreateByFactory(&g_MeshColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, copy);
    EXPECT_FALSE(copy->GetConvex());
    EXPECT_FALSE(copy->GetInflateMesh());
    EXPECT_EQ(0.01f, copy->GetSkinWidth());
    EXPECT_EQ(0, copy->GetSharedMesh());
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_TRUE(copy->GetConvex());
    EXPECT_TRUE(copy->GetInflateMesh());
    EXPECT_EQ(0.25f, copy->GetSkinWidth());
    EXPECT_EQ(m_Block->GetInstanceID(), copy->GetSharedMesh());
    DestroyObjectNow(copy);
}

// A mesh collider added beside a mesh filter takes the filter's mesh and is made on it; beside a
// filter without a mesh it has none and no shape.
TEST_F(MeshColliderTest, ANewColliderTakesTheMeshOfItsGameObjectsFilter)
{
    for (const bool filled : {true, false})
    {
        SCOPED_TRACE(filled ? "a filter with the block" : "an empty filter");
        GameObject* gameObject = Keep(CreateGameObjectWithComponents("Filtered", "Transform", "MeshFilter", nullptr));
        MeshFilter* filter = static_cast<MeshFilter*>(gameObject->FindComponentOfType(g_MeshFilterClassRecord));
        ASSERT_NE(nullptr, filter);
        if (filled)
            filter->SetSharedMesh(m_Block->GetInstanceID());
        MeshCollider* collider = static_cast<MeshCollider*>(AddComponentByName(*gameObject, "MeshCollider", nullptr));
        ASSERT_NE(nullptr, collider);
        EXPECT_EQ(filled ? m_Block->GetInstanceID() : 0, collider->GetSharedMesh());
        EXPECT_EQ(filled, collider->GetShape() != nullptr);
    }
}

TEST_F(MeshColliderTest, TheModuleDescribesAMeshColliderByItsTransformAndMesh)
{
    MeshCollider* collider = MakeCollider("Described", Vector3f(2, 3, 4), false);
    TransformOf(*collider->GetGameObject())->SetPosition(Vector3f(1, 2, 3));
    PhysicsInterface* physics = GetPhysicsInterface();
    ColliderShapeInfo info;
    ASSERT_TRUE(physics->GetColliderShapeInfo(collider, info));
    EXPECT_EQ(kColliderShapeMesh, info.kind);
    EXPECT_EQ(collider, info.collider);
    EXPECT_EQ(Vector3f(1, 2, 3), info.center);
    EXPECT_EQ(Vector3f(2, 3, 4), info.size);
    EXPECT_EQ(&*m_Block, info.mesh);
    EXPECT_EQ(m_Block->GetInstanceID(), physics->GetMeshColliderMesh(*collider));

    collider->SetSharedMesh(0);
    EXPECT_FALSE(physics->GetColliderShapeInfo(collider, info));
    EXPECT_EQ(0, physics->GetMeshColliderMesh(*collider));
}

// A concave mesh collides as the floor of a static collider and of a kinematic body alike: a box
// dropped onto either comes to rest on its top face.
TEST_F(MeshColliderTest, ABoxDroppedOntoAStaticOrKinematicMeshComesToRestOnItsTopFace)
{
    for (const bool kinematic : {false, true})
    {
        SCOPED_TRACE(kinematic ? "on a kinematic body" : "static");
        const float x = kinematic ? 20.0f : 0.0f;
        MeshCollider* floor = MakeCollider("Floor", Vector3f(4, 1, 4), false, kinematic ? "Rigidbody" : nullptr);
        TransformOf(*floor->GetGameObject())->SetPosition(Vector3f(x, 0, 0));
        if (kinematic)
            static_cast<Rigidbody*>(floor->GetGameObject()->FindComponentOfType(g_RigidbodyClassRecord))->SetIsKinematic(true);
        ASSERT_NE(nullptr, floor->GetShape());
        GameObject* box = Keep(CreateGameObjectWithComponents("Box", "Transform", "Rigidbody", "BoxCollider", nullptr));
        TransformOf(*box)->SetPosition(Vector3f(x + 0.5f, 2.0f, -0.5f));
        for (int step = 0; step < 150; ++step)
            PhysicsFixedStep(0.02f);
        // The floor's top face lies at 0.5, the box's half height above it.
        EXPECT_NEAR(1.0f, TransformOf(*box)->GetPosition().y, 0.05f);
    }
}

// Queries of every length, the scripts' endless default included, meet a concave mesh collider far
// from the origin where a short one does: the nearest hit, the list of every hit, the array form,
// the collider's own ray and a box cast. A ray and a cast beside the mesh miss at every length.
TEST_F(MeshColliderTest, QueriesOfEveryLengthMeetAConcaveMeshColliderAwayFromTheOriginAsShortOnesDo)
{
    MeshCollider* floor = MakeCollider("Floor", Vector3f(4, 1, 4), false);
    TransformOf(*floor->GetGameObject())->SetPosition(Vector3f(30, -2, 50));
    ASSERT_NE(nullptr, floor->GetShape());
    SceneQueryContext& context = m_Manager->GetSceneQueryContext();
    const uint32_t everyLayer = 0xFFFFFFFFu;
    const Quaternionf unturned(0, 0, 0, 1);
    const Vector3f down(0, -1, 0);
    const Vector3f half(0.25f, 0.25f, 0.25f);
    // The scaled block's top face lies at y -1.5, 9.5 under the ray's start; its sides at x 26 and 34.
    // The ray meets it at local (0.25, 0.5, 0.375), in the block's fourth triangle (4, 7, 6).
    const Ray onTop(Vector3f(31, 8, 51.5f), down);
    const Ray beside(Vector3f(35, 8, 51.5f), down);
    const float lengths[] = {100.0f, 1e10f, 1e20f, 1e30f, std::numeric_limits<float>::infinity()};
    for (float length : lengths)
    {
        SCOPED_TRACE(length);
        RaycastHit nearest;
        nearest.collider = nullptr;
        ASSERT_TRUE(context.Raycast(onTop, length, nearest, everyLayer, kTriggerQueryUseGlobal));
        EXPECT_EQ(floor, nearest.collider);
        EXPECT_NEAR(9.5f, nearest.distance, 1e-4f);
        EXPECT_NEAR(31.0f, nearest.point.x, 1e-4f);
        EXPECT_NEAR(-1.5f, nearest.point.y, 1e-4f);
        EXPECT_NEAR(51.5f, nearest.point.z, 1e-4f);
        EXPECT_NEAR(1.0f, nearest.normal.y, 1e-6f);
        EXPECT_EQ(3u, nearest.faceIndex);

        const dynamic_array<RaycastHit>& all = context.RaycastAll(onTop, length, everyLayer, kTriggerQueryUseGlobal);
        ASSERT_EQ(1u, all.size());
        EXPECT_EQ(floor, all[0].collider);
        EXPECT_EQ(nearest.distance, all[0].distance);
        EXPECT_EQ(nearest.faceIndex, all[0].faceIndex);

        RaycastHit slot;
        ASSERT_EQ(1, context.RaycastNonAlloc(onTop, &slot, 1, length, everyLayer, kTriggerQueryUseGlobal));
        EXPECT_EQ(floor, slot.collider);
        EXPECT_EQ(nearest.distance, slot.distance);

        RaycastHit own;
        ASSERT_TRUE(floor->Raycast(onTop.m_Origin, onTop.m_Direction, length, own));
        EXPECT_EQ(nearest.distance, own.distance);
        EXPECT_EQ(nearest.faceIndex, own.faceIndex);

        // The cube's bottom meets the top face after 9.25.
        RaycastHit cast;
        ASSERT_TRUE(context.BoxCast(onTop.m_Origin, half, down, unturned, length, cast, everyLayer,
                                    kTriggerQueryUseGlobal));
        EXPECT_EQ(floor, cast.collider);
        EXPECT_NEAR(9.25f, cast.distance, 2e-3f);

        RaycastHit missed;
        EXPECT_FALSE(context.Raycast(beside, length, missed, everyLayer, kTriggerQueryUseGlobal));
        EXPECT_EQ(0u, context.RaycastAll(beside, length, everyLayer, kTriggerQueryUseGlobal).size());
        EXPECT_FALSE(floor->Raycast(beside.m_Origin, beside.m_Direction, length, missed));
        EXPECT_FALSE(context.BoxCast(beside.m_Origin, half, down, unturned, length, missed, everyLayer,
                                     kTriggerQueryUseGlobal));
    }
}
} // namespace MeshColliderTesting
