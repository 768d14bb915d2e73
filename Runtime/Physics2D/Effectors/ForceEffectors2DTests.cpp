// The area and point effectors over the real 2D solver: the force each touching body receives in a
// step (read from its accumulator right after the step that applied it), the drags, the grouping
// of a body's colliders and the clamps of loaded values.

#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Physics2D/Testing/Effector2DWorldTest.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class ForceEffectors2DTest : public Effector2DWorldTest
{
protected:
    static b2Body& BodyOf(Rigidbody2D& rigidbody) { return *rigidbody.GetBody(); }
    // A second box collider on the body's game object.
    static void AddBox(Rigidbody2D& rigidbody, const Vector2f& size, const Vector2f& offset)
    {
        BoxCollider2D* box =
            static_cast<BoxCollider2D*>(AddComponentByName(*rigidbody.GetGameObject(), "BoxCollider2D", nullptr));
        box->SetSize(size);
        box->SetOffset(offset);
    }
};

uint32_t FloatBitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(ForceEffectors2DTest, AreaGivesEveryBodyOfAStepTheSameVariedMagnitude)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(8, 8), true);
    area->SetForceVariation(5);
    Rigidbody2D* first = MakeBox("First", Vector3f(-2, 0, 0));
    Rigidbody2D* second = MakeBox("Second", Vector3f(2, 0, 0));
    Simulate(1);
    // 10 + 5 x the first draw, along +x.
    EXPECT_NEAR(12.920698f, BodyOf(*first).m_force.x, 1e-4f);
    EXPECT_EQ(BodyOf(*first).m_force.x, BodyOf(*second).m_force.x);
    EXPECT_NEAR(0.0f, BodyOf(*first).m_force.y, 1e-5f);
    EXPECT_EQ(0.0f, BodyOf(*first).m_torque);
    Simulate(1);
    EXPECT_NEAR(12.920412f, BodyOf(*second).m_force.x, 1e-4f) << "one new draw per step";
}

TEST_F(ForceEffectors2DTest, AreaAngleIsTurnedByTheEffectorUnlessGlobal)
{
    struct Case
    {
        const char* name;
        Quaternionf rotation;
        bool global;
        Vector2f direction;
    };
    const float h = sqrtf(0.5f);
    const Case cases[] = {
        {"turned 90 degrees", Quaternionf(0, 0, h, h), false, Vector2f(-1, 0)},
        {"the same turn with negative w", Quaternionf(0, 0, -h, -h), false, Vector2f(-1, 0)},
        {"global angle ignores the turn", Quaternionf(0, 0, h, h), true, Vector2f(0, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AreaEffector2D* area =
            MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(8, 8), true);
        TransformOf(*area->GetGameObject())->SetRotation(c.rotation);
        area->SetForceAngle(90);
        area->SetUseGlobalAngle(c.global);
        Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0));
        Simulate(1);
        EXPECT_NEAR(10.0f * c.direction.x, BodyOf(*box).m_force.x, 1e-4f);
        EXPECT_NEAR(10.0f * c.direction.y, BodyOf(*box).m_force.y, 1e-4f);
        TearDown();
        SetUp();
    }
}

TEST_F(ForceEffectors2DTest, AreaDragsScaleVelocitiesButNotAFixedRotation)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(8, 8), true);
    area->SetForceMagnitude(0);
    area->SetDrag(1);
    area->SetAngularDrag(1);
    Rigidbody2D* turning = MakeBox("Turning", Vector3f(-2, 0, 0));
    Rigidbody2D* fixed = MakeBox("Fixed", Vector3f(2, 0, 0));
    fixed->SetFreezeRotation(true);
    for (Rigidbody2D* body : {turning, fixed})
    {
        // The solver's own damping out of the way.
        body->SetDrag(0);
        body->SetAngularDrag(0);
        BodyOf(*body).m_linearVelocity = b2Vec2(1, 0);
        BodyOf(*body).m_angularVelocity = 1;
    }
    Simulate(1);
    EXPECT_FLOAT_EQ(1.0f / 1.02f, BodyOf(*turning).m_linearVelocity.x);
    EXPECT_FLOAT_EQ(1.0f / 1.02f, BodyOf(*turning).m_angularVelocity);
    EXPECT_FLOAT_EQ(1.0f / 1.02f, BodyOf(*fixed).m_linearVelocity.x);
    EXPECT_EQ(1.0f, BodyOf(*fixed).m_angularVelocity) << "no angular drag on a fixed rotation";
    EXPECT_TRUE(BodyOf(*turning).IsAwake()) << "a zero force still wakes";
}

TEST_F(ForceEffectors2DTest, AreaPushesABodyOnceHoweverManyOfItsCollidersTouch)
{
    struct Case
    {
        int32_t target;
        float torque;
    };
    // Boxes 1 x 1 at the origin and 3 x 1 at (0, 2): the centre of mass is at y 1.5, the centre of
    // the union of their boxes at y 1, so the collider target turns the body by (1 - 1.5) x -10.
    const Case cases[] = {{kForceTargetRigidbody, 0.0f}, {kForceTargetCollider, 5.0f}, {7, 5.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        AreaEffector2D* area =
            MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(8, 8), true);
        area->SetForceTarget(c.target);
        Rigidbody2D* body = MakeBox("Body", Vector3f(0, 0, 0));
        body->SetUseAutoMass(true);
        AddBox(*body, Vector2f(3, 1), Vector2f(0, 2));
        Simulate(1);
        EXPECT_EQ(2u, area->GetContacts().size());
        EXPECT_NEAR(10.0f, BodyOf(*body).m_force.x, 1e-4f);
        EXPECT_NEAR(c.torque, BodyOf(*body).m_torque, 1e-3f);
        TearDown();
        SetUp();
    }
}

TEST_F(ForceEffectors2DTest, AreaConsistencyClampsLoadedValues)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(1, 1), true);
    area->SetForceTarget(5);
    EXPECT_EQ(5, area->GetForceTarget()) << "the setter stores unchecked";
    area->SetForceAngle(400);
    EXPECT_EQ(0x43B3FFFDu, FloatBitsOf(area->GetForceAngle()));
    area->CheckConsistency();
    EXPECT_EQ(kForceTargetRigidbody, area->GetForceTarget());
    area->SetForceTarget(-1);
    area->SetDrag(-3);
    area->CheckConsistency();
    EXPECT_EQ(-1, area->GetForceTarget());
    EXPECT_EQ(0.0f, area->GetDrag());
}

// Area data as older files held it.
struct StoredAreaEffector
{
    int32_t version;
    float angle;
    static const char* GetTypeName() { return "AreaEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(angle, "m_ForceDirection");
    }
};
struct CheckedAreaRead
{
    AreaEffector2D* effector;
    static const char* GetTypeName() { return "AreaEffector2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        effector->Transfer(transfer);
    }
};

TEST_F(ForceEffectors2DTest, AreaDataOfVersionOneKeepsAWorldAngleAndTheOldAngleName)
{
    for (int32_t version : {1, 2})
    {
        SCOPED_TRACE(version);
        GameObject* inactive = Make("Stored");
        inactive->SetActive(false);
        AreaEffector2D* area = static_cast<AreaEffector2D*>(AddComponentByName(*inactive, "AreaEffector2D", nullptr));
        ASSERT_NE(nullptr, area);
        StoredAreaEffector stored{version, 45.0f};
        CheckedAreaRead read{area};
        ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(stored)));
        EXPECT_EQ(45.0f, area->GetForceAngle());
        EXPECT_EQ(version == 1, area->GetUseGlobalAngle());
    }
}

TEST_F(ForceEffectors2DTest, TheColliderMaskIsStoredAsALayerMaskBitField)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(1, 1), true);
    CheckedAreaRead value{area};
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(value, tree, 0);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    const TypeTreeIterator mask = tree.Root().FindChildByPath("m_ColliderMask");
    ASSERT_FALSE(mask.IsNull());
    EXPECT_STREQ("BitField", mask.Type());
    EXPECT_EQ(2, mask.GetNode().m_Version);
    const TypeTreeIterator bits = mask.FindChildByPath("m_Bits");
    ASSERT_FALSE(bits.IsNull());
    EXPECT_STREQ("unsigned int", bits.Type());
    EXPECT_EQ(0x400001u, bits.GetNode().m_MetaFlag);

    // Stored as version 2, bit 5 stays itself.
    area->SetColliderMask(0x21);
    StoredObject stored = StoreLikeAFile(value);
    area->SetColliderMask(0);
    ASSERT_TRUE(SafeReadStored(value, stored));
    EXPECT_EQ(0x21, area->GetColliderMask());
}

TEST_F(ForceEffectors2DTest, PointForceFollowsItsModeAndTheScaledDistance)
{
    struct Case
    {
        int32_t mode;
        float distance;
        float expected;
    };
    // Magnitude -10 (towards the source), distance scale 0.5; a scaled distance below 1 counts 1.
    const Case cases[] = {
        {kForceModeConstant, 4.0f, -10.0f},       {kForceModeInverseLinear, 4.0f, -5.0f},
        {kForceModeInverseSquared, 4.0f, -2.5f},  {kForceModeInverseSquared, 1.5f, -10.0f},
        {kForceModeInverseLinear, 1.5f, -10.0f},  {5, 4.0f, -2.5f},
        {-3, 4.0f, -10.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " at " << c.distance);
        PointEffector2D* point =
            MakeEffector<PointEffector2D>("Point", "PointEffector2D", Vector3f(0, 0, 0), Vector2f(20, 20), true);
        point->SetDistanceScale(0.5f);
        point->SetForceMode(c.mode);
        Rigidbody2D* box = MakeBox("Box", Vector3f(c.distance, 0, 0));
        Simulate(1);
        EXPECT_NEAR(c.expected, BodyOf(*box).m_force.x, 1e-4f);
        EXPECT_NEAR(0.0f, BodyOf(*box).m_force.y, 1e-4f);
        TearDown();
        SetUp();
    }
}

TEST_F(ForceEffectors2DTest, PointGivesTheMeanOfAFewCollidersForcesAtTheMeanTarget)
{
    PointEffector2D* point =
        MakeEffector<PointEffector2D>("Point", "PointEffector2D", Vector3f(0, 0, 0), Vector2f(20, 20), true);
    point->SetForceMagnitude(10);
    point->SetForceTarget(kForceTargetCollider);
    // Colliders centred at (4, 0) and (4, 2) on a body at (4, 0): their directions from the source
    // are (1, 0) and (2, 1) / sqrt(5).
    Rigidbody2D* body = MakeBox("Body", Vector3f(4, 0, 0));
    AddBox(*body, Vector2f(1, 1), Vector2f(0, 2));
    Simulate(1);
    const float root5 = sqrtf(5.0f);
    const Vector2f mean((10.0f + 10.0f * 2.0f / root5) * 0.5f, (10.0f / root5) * 0.5f);
    EXPECT_NEAR(mean.x, BodyOf(*body).m_force.x, 1e-4f);
    EXPECT_NEAR(mean.y, BodyOf(*body).m_force.y, 1e-4f);
    // At the midpoint (4, 1) of the two centres, the centre of mass being there too.
    EXPECT_NEAR(0.0f, BodyOf(*body).m_torque, 1e-3f);
}

TEST_F(ForceEffectors2DTest, PointConsistencyClampsLoadedEnumerationsSigned)
{
    PointEffector2D* point =
        MakeEffector<PointEffector2D>("Point", "PointEffector2D", Vector3f(0, 0, 0), Vector2f(1, 1), true);
    point->SetForceMode(5);
    point->SetForceSource(3);
    point->SetForceTarget(-1);
    point->SetDistanceScale(0);
    EXPECT_EQ(0.0001f, point->GetDistanceScale());
    point->CheckConsistency();
    EXPECT_EQ(kForceModeInverseSquared, point->GetForceMode());
    EXPECT_EQ(kForceSourceRigidbody, point->GetForceSource());
    EXPECT_EQ(-1, point->GetForceTarget());
}

TEST_F(ForceEffectors2DTest, PointSourceOfAnEffectorWithABodyIsTheBodyOrigin)
{
    PointEffector2D* point = MakeEffector<PointEffector2D>("Point", "PointEffector2D", Vector3f(0, 3, 0),
                                                           Vector2f(20, 20), true, kBodyTypeKinematic);
    point->SetForceMagnitude(10);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0));
    Simulate(1);
    // Pushed away from (0, 3): straight down.
    EXPECT_NEAR(0.0f, BodyOf(*box).m_force.x, 1e-4f);
    EXPECT_NEAR(-10.0f, BodyOf(*box).m_force.y, 1e-4f);
}
} // namespace
