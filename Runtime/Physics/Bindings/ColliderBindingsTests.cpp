// The colliders' script members and the collider operations behind them over the real kit:
// ignoring pairs of colliders, bounds and their closest point, the ray test against one collider,
// the shared material, the primitives' values, and the settings other kits have that read 0 here.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cstdint>

// The natives as the generated tables declare them.
float Physics_Get_Custom_PropMinPenetrationForPenalty();
void Physics_Set_Custom_PropMinPenetrationForPenalty(float value);
float Physics_Get_Custom_PropMaxAngularVelocity();
void Physics_Set_Custom_PropMaxAngularVelocity(float value);
float Physics_Get_Custom_PropPenetrationPenaltyForce();
void Physics_Set_Custom_PropPenetrationPenaltyForce(float value);
void Physics_CUSTOM_IgnoreCollision(Collider& collider1, Collider& collider2, uint8_t ignore);
bool Collider_Get_Custom_PropEnabled(Collider& self);
void Collider_Set_Custom_PropEnabled(Collider& self, uint8_t value);
bool Collider_Get_Custom_PropIsTrigger(Collider& self);
void Collider_Set_Custom_PropIsTrigger(Collider& self, uint8_t value);
float Collider_Get_Custom_PropContactOffset(Collider& self);
void Collider_Set_Custom_PropContactOffset(Collider& self, float value);
ScriptingObject* Collider_Get_Custom_PropSharedMaterial(Collider& self);
void Collider_Set_Custom_PropSharedMaterial(Collider& self, ScriptingObject* value);
void Collider_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(Collider& self, const Vector3f* position, Vector3f* value);
void Collider_CUSTOM_INTERNAL_get_bounds(Collider& self, AABB* value);
void BoxCollider_CUSTOM_INTERNAL_get_size(BoxCollider& self, Vector3f* value);
void BoxCollider_CUSTOM_INTERNAL_set_size(BoxCollider& self, const Vector3f* value);
void BoxCollider_CUSTOM_INTERNAL_set_center(BoxCollider& self, const Vector3f* value);
void SphereCollider_CUSTOM_INTERNAL_set_center(SphereCollider& self, const Vector3f* value);
void SphereCollider_CUSTOM_INTERNAL_get_center(SphereCollider& self, Vector3f* value);
float SphereCollider_Get_Custom_PropRadius(SphereCollider& self);
void SphereCollider_Set_Custom_PropRadius(SphereCollider& self, float value);

namespace
{
class ColliderBindingsTest : public PhysicsWorldTest
{
protected:
    template<class T>
    T& Add(const char* name, const char* type, const ClassRecord& record, const Vector3f& position)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents(name, "Transform", type, nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        return *static_cast<T*>(gameObject->FindComponentOfType(record));
    }
    static uint64_t FilterRuns()
    {
        PhysicsKit::KitSimulationStatistics statistics;
        GetPhysicsScene()->getSimulationStatistics(statistics);
        return statistics.nbFilterShaderRuns;
    }
};

void ExpectVector(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(ColliderBindingsTest, IgnoreCollisionMakesBothIgnoreEachOtherAndRefiltersOnlyOnAChange)
{
    BoxCollider& ground = Add<BoxCollider>("Ground", "BoxCollider", g_BoxColliderClassRecord, Vector3f(0, 0, 0));
    GameObject* falling = Keep(CreateGameObjectWithComponents("Falling", "Transform", "BoxCollider", "Rigidbody", nullptr));
    TransformOf(*falling)->SetPosition(Vector3f(0, 1.0f, 0));
    BoxCollider& box = *static_cast<BoxCollider*>(falling->FindComponentOfType(g_BoxColliderClassRecord));
    PhysicsFixedStep(0.02f);
    const uint64_t runs = FilterRuns();

    Physics_CUSTOM_IgnoreCollision(box, ground, 1);
    EXPECT_TRUE(box.IsIgnoring(ground));
    EXPECT_TRUE(ground.IsIgnoring(box));
    PhysicsFixedStep(0.02f);
    EXPECT_GT(FilterRuns(), runs);
    // Asking again changes nothing and filters nothing again.
    const uint64_t later = FilterRuns();
    Physics_CUSTOM_IgnoreCollision(box, ground, 1);
    PhysicsFixedStep(0.02f);
    EXPECT_EQ(later, FilterRuns());
    // The pair is gone: the box falls through the ground.
    for (int step = 0; step < 60; ++step)
        PhysicsFixedStep(0.02f);
    EXPECT_LT(TransformOf(*falling)->GetPosition().y, -1.0f);

    Physics_CUSTOM_IgnoreCollision(ground, box, 0);
    EXPECT_FALSE(box.IsIgnoring(ground));
    EXPECT_FALSE(ground.IsIgnoring(box));
}

TEST_F(ColliderBindingsTest, BoundsAndTheirClosestPointFollowTheShapeOrTheTransformWithout)
{
    BoxCollider& box = Add<BoxCollider>("Box", "BoxCollider", g_BoxColliderClassRecord, Vector3f(1, 2, 3));
    const Vector3f size(2, 4, 6);
    BoxCollider_CUSTOM_INTERNAL_set_size(box, &size);
    Vector3f readSize;
    BoxCollider_CUSTOM_INTERNAL_get_size(box, &readSize);
    ExpectVector(size, readSize);
    AABB bounds;
    Collider_CUSTOM_INTERNAL_get_bounds(box, &bounds);
    ExpectVector(Vector3f(1, 2, 3), bounds.m_Center);
    ExpectVector(Vector3f(1, 2, 3), bounds.m_Extent);

    struct PointCase
    {
        Vector3f point;
        Vector3f closest;
        float squaredDistance;
    };
    const PointCase cases[] = {
        {Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0.0f},      // inside: the point itself
        {Vector3f(5, 2, 3), Vector3f(2, 2, 3), 9.0f},      // beyond one face
        {Vector3f(-3, 7, 10), Vector3f(0, 4, 6), 34.0f},   // beyond a corner
    };
    for (const PointCase& c : cases)
    {
        Vector3f closest;
        float squared = -1.0f;
        box.ClosestPointOnBounds(c.point, closest, squared);
        ExpectVector(c.closest, closest);
        EXPECT_NEAR(c.squaredDistance, squared, 1e-4f);
        Vector3f viaScript;
        Collider_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(box, &c.point, &viaScript);
        ExpectVector(c.closest, viaScript);
    }

    // Disabled, it has no shape: a zero box at the transform, the position as the closest point.
    Collider_Set_Custom_PropEnabled(box, 0);
    EXPECT_FALSE(Collider_Get_Custom_PropEnabled(box));
    EXPECT_EQ(nullptr, box.GetShape());
    Collider_CUSTOM_INTERNAL_get_bounds(box, &bounds);
    ExpectVector(Vector3f(1, 2, 3), bounds.m_Center);
    ExpectVector(Vector3f(0, 0, 0), bounds.m_Extent);
    Vector3f closest;
    float squared = 0.0f;
    box.ClosestPointOnBounds(Vector3f(1, 2, 5), closest, squared);
    ExpectVector(Vector3f(1, 2, 3), closest);
    EXPECT_FLOAT_EQ(4.0f, squared);
}

TEST_F(ColliderBindingsTest, ARayTestsOneColliderAndMissesFromInside)
{
    SphereCollider& sphere = Add<SphereCollider>("Ball", "SphereCollider", g_SphereColliderClassRecord, Vector3f(0, 0, 5));
    BoxCollider& other = Add<BoxCollider>("Between", "BoxCollider", g_BoxColliderClassRecord, Vector3f(0, 0, 2));
    SphereCollider_Set_Custom_PropRadius(sphere, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, SphereCollider_Get_Custom_PropRadius(sphere));
    RaycastHit hit = {};
    // The box between them is not this collider's business.
    ASSERT_TRUE(sphere.Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(4.0f, hit.distance, 1e-4f);
    ExpectVector(Vector3f(0, 0, 4), hit.point);
    ExpectVector(Vector3f(0, 0, -1), hit.normal);
    EXPECT_EQ(&sphere, hit.collider);
    EXPECT_FALSE(sphere.Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 3.5f, hit));
    EXPECT_FALSE(sphere.Raycast(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 100.0f, hit));
    EXPECT_FALSE(sphere.Raycast(Vector3f(0, 0, 5), Vector3f(0, 0, 1), 100.0f, hit));
    // A moved centre moves what the ray meets; without a shape nothing is hit.
    const Vector3f centre(0, 0, 2);
    SphereCollider_CUSTOM_INTERNAL_set_center(sphere, &centre);
    Vector3f readCentre;
    SphereCollider_CUSTOM_INTERNAL_get_center(sphere, &readCentre);
    ExpectVector(centre, readCentre);
    ASSERT_TRUE(sphere.Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(6.0f, hit.distance, 1e-4f);
    ASSERT_TRUE(other.Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(1.5f, hit.distance, 1e-4f);
    sphere.SetEnabled(false);
    EXPECT_FALSE(sphere.Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100.0f, hit));
}

TEST_F(ColliderBindingsTest, TriggerAndContactOffsetReachTheShapeAndForeignSettingsReadZero)
{
    BoxCollider& box = Add<BoxCollider>("Box", "BoxCollider", g_BoxColliderClassRecord, Vector3f(0, 0, 0));
    Collider_Set_Custom_PropIsTrigger(box, 1);
    EXPECT_TRUE(Collider_Get_Custom_PropIsTrigger(box));
    EXPECT_NE(0, box.GetShape()->getFlags() & PhysicsKit::kShapeTrigger);
    Collider_Set_Custom_PropContactOffset(box, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, Collider_Get_Custom_PropContactOffset(box));
    EXPECT_FLOAT_EQ(0.25f, box.GetShape()->getContactOffset());

    Physics_Set_Custom_PropMinPenetrationForPenalty(3.0f);
    Physics_Set_Custom_PropMaxAngularVelocity(3.0f);
    Physics_Set_Custom_PropPenetrationPenaltyForce(3.0f);
    EXPECT_EQ(0.0f, Physics_Get_Custom_PropMinPenetrationForPenalty());
    EXPECT_EQ(0.0f, Physics_Get_Custom_PropMaxAngularVelocity());
    EXPECT_EQ(0.0f, Physics_Get_Custom_PropPenetrationPenaltyForce());
}

// The shared material is the wrapper of the physic material the collider names: none before one is
// set and after null, and none for a name of something else (a reference a damaged file can hold).
TEST_F(ColliderBindingsTest, TheSharedMaterialIsThePhysicMaterialNamedAndNoneForAnythingElse)
{
    BoxCollider& box = Add<BoxCollider>("Box", "BoxCollider", g_BoxColliderClassRecord, Vector3f(0, 0, 0));
    EXPECT_EQ(nullptr, Collider_Get_Custom_PropSharedMaterial(box));
    PhysicMaterial* ice = PhysicMaterial::CreateDynamicsMaterial("Ice");
    ASSERT_NE(nullptr, ice);
    ScriptingObjectPtr wrapper = GetManagedWrapper(ice);
    ASSERT_NE(nullptr, wrapper);
    Collider_Set_Custom_PropSharedMaterial(box, wrapper);
    EXPECT_EQ(ice->GetInstanceID(), box.GetMaterial());
    EXPECT_EQ(wrapper, Collider_Get_Custom_PropSharedMaterial(box));

    box.SetMaterial(box.GetGameObject()->GetInstanceID());
    EXPECT_EQ(nullptr, Collider_Get_Custom_PropSharedMaterial(box));
    Collider_Set_Custom_PropSharedMaterial(box, nullptr);
    EXPECT_EQ(0, box.GetMaterial());
    EXPECT_EQ(nullptr, Collider_Get_Custom_PropSharedMaterial(box));
    DestroyObjectNow(ice);
}
} // namespace
