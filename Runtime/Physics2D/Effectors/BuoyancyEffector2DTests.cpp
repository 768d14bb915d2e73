// The submerged area of circles, polygons and capsules below a surface line, and the buoyancy
// effector over the real 2D solver: the force a fixture receives in a step, the surface height, the
// fixtures left out, and a box that floats half submerged.

#include "Runtime/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Effectors/SubmergedArea2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Testing/Effector2DWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
b2Transform PoseAt(float x, float y, float angle = 0.0f)
{
    b2Transform transform;
    transform.Set(b2Vec2(x, y), angle);
    return transform;
}

TEST(SubmergedArea2DTest, CirclesAreMeasuredBySegmentOrWhole)
{
    struct Case
    {
        const char* name;
        float centreY;
        float radius;
        float area;
        // Below the centre.
        float centroidDrop;
    };
    const Case cases[] = {
        // Half a unit circle: pi / 2, its centroid 4 / (3 pi) below the centre.
        {"centre on the surface", 0.0f, 1.0f, 1.5707964f, 0.42441318f},
        {"top on the surface", -1.0f, 1.0f, 3.1415927f, 0.0f},
        {"deeper", -1.5f, 1.0f, 3.1415927f, 0.0f},
        // Not dry by the test, so measured as a segment of no area: less than the effector ever uses.
        {"bottom on the surface", 1.0f, 1.0f, 4.3711388e-08f, 0.0f},
        {"above", 3.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SubmergedArea2D result = MeasureSubmergedCircle(b2Vec2(0.5f, 0.0f), c.radius, PoseAt(0, c.centreY), 0.0f);
        EXPECT_FLOAT_EQ(c.area, result.area);
        if (c.area > 1.1920929e-07f)
        {
            EXPECT_FLOAT_EQ(0.5f, result.centroid.x);
            EXPECT_NEAR(c.centreY - c.centroidDrop, result.centroid.y, 1e-5f);
        }
    }
}

TEST(SubmergedArea2DTest, PolygonsAreFannedBelowTheLineAndTakenWholeFromTheStoredData)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    struct Case
    {
        const char* name;
        b2Transform transform;
        float surface;
        float area;
        b2Vec2 centroid;
    };
    const float quarter = 0.78539819f;
    const Case cases[] = {
        {"cut at 0.5", PoseAt(0, 0), 0.5f, 3.0f, b2Vec2(0.0f, -0.25f)},
        {"lowest edge on the surface", PoseAt(0, 1), 0.0f, 0.0f, b2Vec2(0, 0)},
        // Whole: the stored area and centroid stand, not the shape's 4.
        {"wholly under", PoseAt(2, -5), 0.0f, 7.0f, b2Vec2(2.5f, -5.0f)},
        // Turned 45 degrees, cut through the centre: half of the diamond, centroid at the third of
        // its height sqrt(2).
        {"turned and cut through the centre", PoseAt(0, 0, quarter), 0.0f, 2.0f, b2Vec2(0.0f, -0.47140452f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SubmergedArea2D result =
            MeasureSubmergedPolygon(box.m_vertices, box.m_count, c.transform, c.surface, 7.0f, b2Vec2(0.5f, 0.0f));
        EXPECT_NEAR(c.area, result.area, 1e-5f);
        if (c.area > 0.0f)
        {
            EXPECT_NEAR(c.centroid.x, result.centroid.x, 1e-5f);
            EXPECT_NEAR(c.centroid.y, result.centroid.y, 1e-5f);
        }
    }
}

TEST(SubmergedArea2DTest, CapsulesCutByTheSurfaceAreTheirEnclosingRectangle)
{
    b2World world(b2Vec2(0, 0));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    struct Case
    {
        const char* name;
        b2Vec2 a, b;
        float surface;
        float area;
        b2Vec2 centroid;
    };
    const Case cases[] = {
        // The lower half of the 3 x 1 rectangle.
        {"horizontal, cut through the axis", b2Vec2(-1, 0), b2Vec2(1, 0), 0.0f, 1.5f, b2Vec2(0.0f, -0.25f)},
        {"centres together, above", b2Vec2(0, 0), b2Vec2(0, 0), 0.0f, 0.0f, b2Vec2(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2CapsuleShape capsule;
        capsule.Set(0.5f, c.a, c.b);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &capsule;
        fixtureDef.density = 1.0f;
        b2Fixture* fixture = body->CreateFixture(&fixtureDef, true);
        body->ResetMassData();
        SubmergedArea2D result;
        ASSERT_TRUE(MeasureSubmergedShape(*fixture, body->GetTransform(), c.surface, result));
        EXPECT_NEAR(c.area, result.area, 1e-5f);
        if (c.area > 0.0f)
        {
            EXPECT_NEAR(c.centroid.x, result.centroid.x, 1e-5f);
            EXPECT_NEAR(c.centroid.y, result.centroid.y, 1e-5f);
        }
        // Wholly under: the stored mass data.
        ASSERT_TRUE(MeasureSubmergedShape(*fixture, body->GetTransform(), 10.0f, result));
        EXPECT_EQ(fixture->m_massData.area, result.area);
        body->DestroyFixture(fixture, true);
    }
}

class BuoyancyEffector2DTest : public Effector2DWorldTest
{
protected:
    BuoyancyEffector2D* MakeWater(float surfaceLevel = 10.0f)
    {
        BuoyancyEffector2D* water = MakeEffector<BuoyancyEffector2D>("Water", "BuoyancyEffector2D", Vector3f(0, 0, 0),
                                                                     Vector2f(20, 20), true);
        water->SetSurfaceLevel(surfaceLevel);
        return water;
    }
};

TEST_F(BuoyancyEffector2DTest, ASubmergedBoxAtRestIsPushedUpByDensityTimesAreaTimesGravity)
{
    m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    struct Case
    {
        float gravityScale;
        float upward;
    };
    for (const Case& c : {Case{1.0f, 19.62f}, Case{0.0f, 0.0f}})
    {
        SCOPED_TRACE(c.gravityScale);
        BuoyancyEffector2D* water = MakeWater();
        water->SetLinearDrag(0);
        Rigidbody2D* box = MakeBox("Box", Vector3f(1, 0, 0));
        box->SetGravityScale(c.gravityScale);
        Simulate(1);
        EXPECT_NEAR(0.0f, box->GetBody()->m_force.x, 1e-4f);
        EXPECT_NEAR(c.upward, box->GetBody()->m_force.y, 1e-4f);
        EXPECT_NEAR(0.0f, box->GetBody()->m_torque, 1e-4f);
        TearDown();
        SetUp();
        m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    }
}

TEST_F(BuoyancyEffector2DTest, TheSurfaceFollowsTheTransformsHeightAndScaleButNotItsTurn)
{
    BuoyancyEffector2D* water = MakeWater(0.5f);
    Transform* transform = TransformOf(*water->GetGameObject());
    transform->SetPosition(Vector3f(0, 2, 0));
    transform->SetLocalScale(Vector3f(1, 3, 1));
    EXPECT_FLOAT_EQ(3.5f, water->GetSurfaceHeight());
    transform->SetRotation(Quaternionf(0, 0, sqrtf(0.5f), sqrtf(0.5f)));
    EXPECT_FLOAT_EQ(3.5f, water->GetSurfaceHeight());
}

TEST_F(BuoyancyEffector2DTest, TriggersZeroDensityAutoMassCollidersAndDryShapesReceiveNothing)
{
    struct Case
    {
        const char* name;
        bool trigger;
        bool autoMassZeroDensity;
        float surface;
        bool pushed;
    };
    // A unit box at (0, 0.5) in water up to the given height.
    const Case cases[] = {
        {"a solid box under", false, false, 5.0f, true},
        {"a trigger", true, false, 5.0f, false},
        {"density 0 with auto mass", false, true, 5.0f, false},
        {"lowest edge on the surface", false, false, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
        BuoyancyEffector2D* water = MakeWater(c.surface);
        Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0.5f, 0));
        box->SetGravityScale(0);
        Collider2D* collider = ColliderOf(*box);
        collider->SetIsTrigger(c.trigger);
        if (c.autoMassZeroDensity)
        {
            box->SetUseAutoMass(true);
            // A second, solid collider far out of the water keeps the body's mass.
            AddComponentByName(*box->GetGameObject(), "CircleCollider2D", nullptr);
            static_cast<CircleCollider2D*>(box->GetGameObject()->FindComponentOfType(g_CircleCollider2DClassRecord))
                ->SetOffset(Vector2f(0, 30));
            collider->SetDensity(0);
        }
        // Buoyancy against gravity whatever the body's own gravity scale would be: scale 1 here.
        box->SetGravityScale(1);
        Simulate(1);
        EXPECT_EQ(1u, water->GetContacts().size());
        EXPECT_EQ(c.pushed, fabsf(box->GetBody()->m_force.y) > 1.0f);
        TearDown();
        SetUp();
    }
}

TEST_F(BuoyancyEffector2DTest, DragIsBoundByWhatOneStepCanCancel)
{
    BuoyancyEffector2D* water = MakeWater();
    water->SetDensity(0);
    water->SetLinearDrag(1000);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0));
    box->SetMass(0.1f);
    box->GetBody()->m_linearVelocity = b2Vec2(2, 0);
    Simulate(1);
    // min(0.1 / 0.02, 1000 x 1) = 5 per unit of relative velocity.
    EXPECT_NEAR(-10.0f, box->GetBody()->m_force.x, 1e-3f);
}

TEST_F(BuoyancyEffector2DTest, FlowPushesEverySubmergedAreaAlongItsWorldAngle)
{
    BuoyancyEffector2D* water = MakeWater();
    water->SetDensity(0);
    water->SetLinearDrag(0);
    water->SetFlowAngle(90);
    water->SetFlowMagnitude(10);
    water->SetFlowVariation(5);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0), Vector2f(2, 1));
    Simulate(1);
    // (10 + 5 x the first draw) per unit of area, area 2.
    EXPECT_NEAR(0.0f, box->GetBody()->m_force.x, 1e-3f);
    EXPECT_NEAR(2.0f * 12.920698f, box->GetBody()->m_force.y, 1e-3f);
}

TEST_F(BuoyancyEffector2DTest, AFallingUnitBoxFloatsHalfSubmergedInDensityTwo)
{
    m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    // The water of the sample folder's scene: a trigger (8, 4) at (0, -2), surface at y -1.
    BuoyancyEffector2D* water = MakeEffector<BuoyancyEffector2D>("Water", "BuoyancyEffector2D", Vector3f(0, -2, 0),
                                                                 Vector2f(8, 4), true);
    water->SetSurfaceLevel(1);
    water->SetDensity(2);
    Rigidbody2D* cube = MakeBox("Falling Cube", Vector3f(0, 3, 0));
    Simulate(300);
    const b2Body& body = *cube->GetBody();
    EXPECT_NEAR(-1.0f, body.GetPosition().y, 0.1f);
    EXPECT_LT(fabsf(body.GetLinearVelocity().y), 0.05f);
}
} // namespace
