// The capsule collider over the real kit: the kit dimensions from radius, height, axis and scale,
// the axis turned onto the kit's x, the pose of static and body-held capsules, the world bounds,
// and directions outside the three axes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace CapsuleColliderTesting
{
class CapsuleColliderTest : public PhysicsWorldTest
{
protected:
    CapsuleCollider* Capsule(const char* second = nullptr)
    {
        GameObject* gameObject =
            Keep(CreateGameObjectWithComponents("Capsule", "Transform", second != nullptr ? second : "CapsuleCollider",
                                                second != nullptr ? "CapsuleCollider" : nullptr, nullptr));
        return static_cast<CapsuleCollider*>(gameObject->FindComponentOfType(g_CapsuleColliderClassRecord));
    }
    static PhysicsKit::KitCapsuleGeometry GeometryOf(const CapsuleCollider& capsule)
    {
        PhysicsKit::KitCapsuleGeometry geometry;
        EXPECT_TRUE(capsule.GetShape() != nullptr && capsule.GetShape()->getCapsuleGeometry(geometry));
        return geometry;
    }
};

TEST_F(CapsuleColliderTest, TheKitDimensionsFollowRadiusHeightAxisAndScale)
{
    struct Case
    {
        const char* what;
        Vector3f scale;
        int32_t direction;
        float radius, height;
        float kitRadius, kitHalfHeight;
    };
    const Case cases[] = {
        {"defaults: a sphere", Vector3f(1, 1, 1), 1, 0.5f, 1.0f, 0.5f, 0.000005f},
        {"height 2", Vector3f(1, 1, 1), 1, 0.5f, 2.0f, 0.5f, 0.5f},
        {"length by the axis, radius by the larger cross scale", Vector3f(2, 3, 4), 1, 0.5f, 4.0f, 2.0f, 4.0f},
        {"negative scale as positive", Vector3f(-2, 3, -4), 1, 0.5f, 4.0f, 2.0f, 4.0f},
        {"negative radius floored, its length kept", Vector3f(1, 1, 1), 1, -1.0f, 4.0f, 0.00001f, 3.0f},
        {"along z", Vector3f(2, 3, 4), 2, 0.5f, 4.0f, 1.5f, 6.5f},
        // Directions outside the axes count as x: scale x sets the length.
        {"direction 7 as x", Vector3f(2, 3, 4), 7, 0.5f, 4.0f, 2.0f, 2.0f},
        {"direction -1 as x", Vector3f(2, 3, 4), -1, 0.5f, 4.0f, 2.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        CapsuleCollider* capsule = Capsule();
        TransformOf(*capsule->GetGameObject())->SetLocalScale(c.scale);
        capsule->SetDirection(c.direction);
        capsule->SetRadius(c.radius);
        capsule->SetHeight(c.height);
        capsule->RecreateShape();
        const PhysicsKit::KitCapsuleGeometry geometry = GeometryOf(*capsule);
        EXPECT_FLOAT_EQ(c.kitRadius, geometry.radius) << c.what;
        EXPECT_FLOAT_EQ(c.kitHalfHeight, geometry.halfHeight) << c.what;
        EXPECT_EQ(c.direction, capsule->GetDirection()) << c.what;
    }
}

TEST_F(CapsuleColliderTest, AStaticCapsuleKeepsCentreAndAxisInItsActorsPose)
{
    struct Case
    {
        int32_t direction;
        Vector3f axis;
    };
    const Case cases[] = {{0, Vector3f(1, 0, 0)}, {1, Vector3f(0, 1, 0)}, {2, Vector3f(0, 0, 1)}, {5, Vector3f(1, 0, 0)}};
    for (const Case& c : cases)
    {
        CapsuleCollider* capsule = Capsule();
        TransformOf(*capsule->GetGameObject())->SetPosition(Vector3f(10, 0, 0));
        capsule->SetCenter(Vector3f(0, 2, 0));
        capsule->SetDirection(c.direction);
        const PhysicsKit::KitPose actorPose = capsule->GetShape()->getActor()->getGlobalPose();
        const PhysicsKit::KitPose localPose = capsule->GetShape()->getLocalPose();
        EXPECT_EQ(Vector3f(10, 2, 0), actorPose.p) << c.direction;
        EXPECT_EQ(Vector3f(0, 0, 0), localPose.p) << c.direction;
        // The kit's x lands on the axis (either way along it: the capsule is symmetric).
        const Vector3f axis = actorPose.transform(Vector3f(1, 0, 0)) - actorPose.p;
        EXPECT_NEAR(c.axis.x, std::fabs(axis.x), 1e-6f) << c.direction;
        EXPECT_NEAR(c.axis.y, std::fabs(axis.y), 1e-6f) << c.direction;
        EXPECT_NEAR(c.axis.z, std::fabs(axis.z), 1e-6f) << c.direction;
    }
}

TEST_F(CapsuleColliderTest, ABodysCapsuleMovesItsLocalPoseWithTheCentre)
{
    CapsuleCollider* capsule = Capsule("Rigidbody");
    ASSERT_NE(nullptr, capsule->GetAttachedRigidbody());
    capsule->SetCenter(Vector3f(0, 0, 3));
    const PhysicsKit::KitPose local = capsule->GetShape()->getLocalPose();
    EXPECT_EQ(Vector3f(0, 0, 3), local.p);
    const Vector3f axis = local.transform(Vector3f(1, 0, 0)) - local.p;
    EXPECT_NEAR(1.0f, std::fabs(axis.y), 1e-6f);
}

TEST_F(CapsuleColliderTest, RaysMeetTheCapsuleAlongItsAxisAndAcrossIt)
{
    CapsuleCollider* capsule = Capsule();
    capsule->SetHeight(3.0f);
    capsule->RecreateShape();
    SceneQueryContext& queries = m_Manager->GetSceneQueryContext();
    RaycastHit hit;
    ASSERT_TRUE(queries.Raycast(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), 100.0f, hit, ~0u, kTriggerQueryUseGlobal));
    EXPECT_NEAR(3.5f, hit.distance, 1e-4f);
    EXPECT_EQ(capsule, hit.collider);
    ASSERT_TRUE(queries.Raycast(Ray(Vector3f(-5, 1, 0), Vector3f(1, 0, 0)), 100.0f, hit, ~0u, kTriggerQueryUseGlobal));
    EXPECT_NEAR(4.5f, hit.distance, 1e-4f);
}

TEST_F(CapsuleColliderTest, WorldBoundsSpanTheAxisPlusTheRadius)
{
    CapsuleCollider* capsule = Capsule();
    capsule->SetHeight(3.0f);
    capsule->RecreateShape();
    Vector3f centre, extents;
    capsule->GetWorldBounds(centre, extents);
    EXPECT_EQ(Vector3f(0, 0, 0), centre);
    EXPECT_FLOAT_EQ(0.5f, extents.x);
    EXPECT_FLOAT_EQ(1.5f, extents.y);
    EXPECT_FLOAT_EQ(0.5f, extents.z);

    // An axis number outside 0..2 spans x.
    capsule->SetDirection(-4);
    capsule->GetWorldBounds(centre, extents);
    EXPECT_FLOAT_EQ(1.5f, extents.x);
    EXPECT_FLOAT_EQ(0.5f, extents.y);

    // Without a shape: the transform's position, no extent.
    TransformOf(*capsule->GetGameObject())->SetPosition(Vector3f(1, 2, 3));
    capsule->SetEnabled(false);
    capsule->GetWorldBounds(centre, extents);
    EXPECT_EQ(Vector3f(1, 2, 3), centre);
    EXPECT_EQ(Vector3f(0, 0, 0), extents);
}

TEST_F(CapsuleColliderTest, ANewCapsuleStartsWithTheResetValuesAndRefitsWithoutARenderer)
{
    Object* made = Object::CreateByFactory(&g_CapsuleColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, made);
    const CapsuleCollider* fresh = static_cast<CapsuleCollider*>(made);
    EXPECT_EQ(0.5f, fresh->GetRadius());
    EXPECT_EQ(1.0f, fresh->GetHeight());
    EXPECT_EQ(1, fresh->GetDirection());
    EXPECT_EQ(Vector3f(0, 0, 0), fresh->GetCenter());
    DestroyObjectNow(made);

    CapsuleCollider* capsule = Capsule();
    capsule->SetRadius(3.0f);
    capsule->SetHeight(9.0f);
    capsule->SetDirection(2);
    capsule->SetCenter(Vector3f(1, 1, 1));
    capsule->PostReset();
    EXPECT_EQ(0.5f, capsule->GetRadius());
    EXPECT_EQ(1.0f, capsule->GetHeight());
    EXPECT_EQ(1, capsule->GetDirection());
    EXPECT_EQ(Vector3f(0, 0, 0), capsule->GetCenter());
    EXPECT_FLOAT_EQ(0.5f, GeometryOf(*capsule).radius);
}
} // namespace CapsuleColliderTesting
