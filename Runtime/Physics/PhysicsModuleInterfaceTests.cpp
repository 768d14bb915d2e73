// The module's two interface objects over the real kit: the ray query that appends every hit,
// colliders of a hierarchy, shape descriptions, body state and kit height fields through the
// interface (the managed Collision it makes is read by scripts in Bindings/ManagedCollisionTests).

#include "Runtime/Physics/PhysicsModuleInterface.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/ModuleInterfaceTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace PhysicsModuleInterfaceTesting
{
TEST_F(ModuleInterfaceTest, RaycastAllAppendsAfterTheHitsAlreadyThereGrowingExactlyThenByDoubling)
{
    for (float z : {2.0f, 4.0f, 6.0f})
        Make<BoxCollider>("Box", "BoxCollider", Vector3f(0, 0, z), g_BoxColliderClassRecord);
    PhysicsQueryInterface* query = GetPhysicsQueryInterface();
    ASSERT_NE(nullptr, query);
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    hits.reserve(2);
    RaycastHit old = {};
    old.distance = -1.0f;
    hits.push_back(old);
    hits.push_back(old);
    ASSERT_EQ(2u, hits.capacity());
    query->RaycastAll(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100.0f, 0xFFFFFFFFu, kTriggerQueryUseGlobal, hits);
    ASSERT_EQ(5u, hits.size());
    EXPECT_EQ(6u, hits.capacity()) << "3 for the three hits, then doubled for the last two";
    EXPECT_EQ(-1.0f, hits[0].distance);
    EXPECT_EQ(-1.0f, hits[1].distance);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_NE(nullptr, hits[i].collider);
}

TEST_F(ModuleInterfaceTest, CollidersOfAHierarchyLeaveOutDisabledOnesWithoutKeepingOrder)
{
    GameObject* root = Keep(CreateGameObjectWithComponents("Root", "Transform", nullptr));
    BoxCollider* p = Make<BoxCollider>("P", "BoxCollider", Vector3f(0, 0, 0), g_BoxColliderClassRecord, root);
    BoxCollider* q = Make<BoxCollider>("Q", "BoxCollider", Vector3f(2, 0, 0), g_BoxColliderClassRecord, root);
    BoxCollider* r = Make<BoxCollider>("R", "BoxCollider", Vector3f(4, 0, 0), g_BoxColliderClassRecord, root);
    BoxCollider* s = Make<BoxCollider>("S", "BoxCollider", Vector3f(6, 0, 0), g_BoxColliderClassRecord, root);
    p->SetEnabled(false);
    r->SetEnabled(false);
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    m_Physics->GetCollidersInHierarchy(*root, false, false, colliders);
    ASSERT_EQ(2u, colliders.size());
    EXPECT_EQ(s, colliders[0]);
    EXPECT_EQ(q, colliders[1]);
    colliders.clear();
    m_Physics->GetCollidersInHierarchy(*root, false, true, colliders);
    EXPECT_EQ(4u, colliders.size());
}

TEST_F(ModuleInterfaceTest, ShapeDescriptionsGiveWorldSizesPerKind)
{
    SphereCollider* sphere = Make<SphereCollider>("Sphere", "SphereCollider", Vector3f(1, 2, 3), g_SphereColliderClassRecord);
    sphere->SetRadius(0.5f);
    TransformOf(*sphere->GetGameObject())->SetLocalScale(Vector3f(1, -3, 2));
    ColliderShapeInfo info = {};
    ASSERT_TRUE(m_Physics->GetColliderShapeInfo(sphere, info));
    EXPECT_EQ(kColliderShapeSphere, info.kind);
    EXPECT_EQ(Vector3f(3, 3, 3), info.size);
    EXPECT_EQ(Vector3f(1, 2, 3), info.center);
    EXPECT_EQ(nullptr, info.mesh);

    BoxCollider* box = Make<BoxCollider>("Box", "BoxCollider", Vector3f(0, 0, 0), g_BoxColliderClassRecord);
    box->SetSize(Vector3f(1, 2, 3));
    TransformOf(*box->GetGameObject())->SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_TRUE(m_Physics->GetColliderShapeInfo(box, info));
    EXPECT_EQ(kColliderShapeBox, info.kind);
    EXPECT_EQ(Vector3f(2, 4, 6), info.size);

    // A capsule along x: radius 0.5 and height 3 give a size of (1, 3, 1) along the turned y.
    CapsuleCollider* capsule =
        Make<CapsuleCollider>("Capsule", "CapsuleCollider", Vector3f(0, 0, 0), g_CapsuleColliderClassRecord);
    capsule->SetRadius(0.5f);
    capsule->SetHeight(3.0f);
    capsule->SetDirection(0);
    ASSERT_TRUE(m_Physics->GetColliderShapeInfo(capsule, info));
    EXPECT_EQ(kColliderShapeCapsule, info.kind);
    EXPECT_NEAR(1.0f, info.size.x, 1e-5f);
    EXPECT_NEAR(3.0f, info.size.y, 1e-5f);
    // y turned onto x: a quarter turn about z.
    EXPECT_NEAR(0.70710677f, std::fabs(info.rotation.z), 1e-5f);
    EXPECT_NEAR(0.70710677f, std::fabs(info.rotation.w), 1e-5f);

    EXPECT_FALSE(m_Physics->GetColliderShapeInfo(nullptr, info));
}

TEST_F(ModuleInterfaceTest, BodyStateVelocityAndKinematicFlagGoThroughTheBody)
{
    Rigidbody* body = Make<Rigidbody>("Body", "Rigidbody", Vector3f(0, 0, 0), g_RigidbodyClassRecord);
    const RigidbodyState state = {{1, 2, 3}, {0, 0, 0, 1}, {4, -5, 6}, {0, 1, 0}};
    m_Physics->SetRigidbodyState(*body, state);
    EXPECT_EQ(Vector3f(4, -5, 6), body->GetVelocity());
    RigidbodyState read = {};
    m_Physics->GetRigidbodyState(*body, read);
    EXPECT_EQ(1.0f, read.position[0]);
    EXPECT_EQ(3.0f, read.position[2]);
    EXPECT_EQ(1.0f, read.angularVelocity[1]);
    float velocity[3] = {};
    m_Physics->GetRigidbodyVelocity(*body, velocity);
    EXPECT_EQ(-5.0f, velocity[1]);
    EXPECT_FALSE(m_Physics->IsRigidbodyKinematic(*body));
    body->SetIsKinematic(true);
    EXPECT_TRUE(m_Physics->IsRigidbodyKinematic(*body));
    float gravity[3] = {};
    m_Physics->GetGravity(gravity);
    EXPECT_EQ(m_Manager->GetGravity().y, gravity[1]);
}

TEST_F(ModuleInterfaceTest, HeightFieldsAreMadeChangedInPlaceAndReleasedThroughTheInterface)
{
    PhysicsHeightFieldSample samples[9];
    for (int i = 0; i < 9; ++i)
        samples[i] = PhysicsHeightFieldSample{int16_t(i * 10), uint8_t(0x80 | 1), 0};
    PhysicsHeightFieldDescription description = {3, 3, kPhysicsHeightFieldFormatS16TM, sizeof(PhysicsHeightFieldSample),
                                                 samples, -1.0f, 0.0f, 0};
    PhysicsMeshShape* shape = m_Physics->CreateKitHeightField(description);
    ASSERT_NE(nullptr, shape);
    PhysicsKit::KitHeightField* field = static_cast<PhysicsKit::KitHeightField*>(shape);
    EXPECT_EQ(3u, field->getNbRows());
    EXPECT_EQ(50, field->getSampleHeight(1, 2));
    EXPECT_EQ(1, field->getSampleMaterial(1, 2)) << "the tessellation flag is not a material";

    const PhysicsHeightFieldSample changed[2] = {{-7, 0, 0}, {-8, 0, 0}};
    PhysicsHeightFieldDescription patch = {1, 2, kPhysicsHeightFieldFormatS16TM, sizeof(PhysicsHeightFieldSample),
                                           changed, -1.0f, 0.0f, 0};
    EXPECT_TRUE(m_Physics->ModifyKitHeightField(*shape, 2, 1, patch));
    EXPECT_EQ(-7, field->getSampleHeight(2, 1));
    EXPECT_EQ(-8, field->getSampleHeight(2, 2));
    EXPECT_FALSE(m_Physics->ModifyKitHeightField(*shape, 2, 2, patch)) << "past the field's last column";
    EXPECT_FALSE(m_Physics->ModifyKitHeightField(*shape, -1, 0, patch));
    EXPECT_EQ(-8, field->getSampleHeight(2, 2));
    description.format = 0;
    EXPECT_EQ(nullptr, m_Physics->CreateKitHeightField(description)) << "only the 16-bit format is known";
    m_Physics->ReleaseKitObject(shape);
}

} // namespace PhysicsModuleInterfaceTesting
