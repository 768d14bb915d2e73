// The platform and surface effectors over the real 2D solver: the verdict a platform writes into a
// contact when it begins, a body passing a one-way platform from below and resting on it, and the
// belt's drive and its friction and bounce switches.

#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Testing/Effector2DWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class ContactEffectors2DTest : public Effector2DWorldTest
{
protected:
    static bool IsKeptDisabled(const b2Contact& contact)
    {
        return (contact.m_flags & b2Contact::e_keptDisabledFlag) != 0 && !contact.IsEnabled();
    }
    // A 4 x 1 platform at the origin with bouncy, rough fixtures and a box of the same material
    // overlapping it by 0.01 at the side the offset names.
    PlatformEffector2D* MakePlatform()
    {
        PlatformEffector2D* platform =
            MakeEffector<PlatformEffector2D>("Platform", "PlatformEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), false);
        GiveMaterial(*ColliderOf(*platform));
        return platform;
    }
    Rigidbody2D* MakeBoxAt(const Vector3f& position)
    {
        Rigidbody2D* box = MakeBox("Box", position);
        GiveMaterial(*ColliderOf(*box));
        return box;
    }
    void GiveMaterial(Collider2D& collider)
    {
        if (m_Material == nullptr)
        {
            m_Material = static_cast<PhysicsMaterial2D*>(
                Object::CreateByFactory(&g_PhysicsMaterial2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
            m_Material->ResetToDefaults();
            m_Material->SetFriction(0.64f);
            m_Material->SetBounciness(0.5f);
        }
        collider.SetSharedMaterial(m_Material->GetInstanceID());
    }
    void TearDown() override
    {
        Effector2DWorldTest::TearDown();
        if (m_Material != nullptr)
            DestroyObjectNow(m_Material);
        m_Material = nullptr;
    }
    PhysicsMaterial2D* m_Material = nullptr;
};

TEST_F(ContactEffectors2DTest, APlatformJudgesEachContactWhenItBegins)
{
    enum Verdict
    {
        kDisabled,
        kAccepted,
        kSide,
        kUnchanged,
    };
    struct Case
    {
        const char* name;
        Vector3f boxAt;
        bool oneWay;
        float surfaceArc;
        float rotationalOffset;
        bool sideFriction;
        bool sideBounce;
        Verdict verdict;
    };
    const Case cases[] = {
        {"from above", Vector3f(0, 0.99f, 0), true, 180, 0, false, false, kAccepted},
        {"from below", Vector3f(0, -0.99f, 0), true, 180, 0, false, false, kDisabled},
        {"at the side: accepted within the tolerance, a side contact", Vector3f(2.49f, 0, 0), true, 180, 0, false,
         false, kSide},
        {"surface arc 0 disables everything", Vector3f(0, 0.99f, 0), true, 0, 0, false, false, kDisabled},
        {"surface arc 360 accepts from below", Vector3f(0, -0.99f, 0), true, 360, 0, false, false, kAccepted},
        {"turned round: from above passes", Vector3f(0, 0.99f, 0), true, 180, 180, false, false, kDisabled},
        {"turned round: from below is held", Vector3f(0, -0.99f, 0), true, 180, 180, false, false, kAccepted},
        {"two-way with side friction and bounce kept", Vector3f(2.49f, 0, 0), false, 180, 0, true, true, kUnchanged},
        {"two-way side contact", Vector3f(2.49f, 0, 0), false, 180, 0, false, false, kSide},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlatformEffector2D* platform = MakePlatform();
        platform->SetUseOneWay(c.oneWay);
        platform->SetSurfaceArc(c.surfaceArc);
        platform->SetRotationalOffset(c.rotationalOffset);
        platform->SetUseSideFriction(c.sideFriction);
        platform->SetUseSideBounce(c.sideBounce);
        Rigidbody2D* box = MakeBoxAt(c.boxAt);
        Simulate(1);
        b2Contact* contact = ContactBetween(*ColliderOf(*platform), *ColliderOf(*box));
        ASSERT_NE(nullptr, contact);
        ASSERT_TRUE(contact->IsTouching());
        EXPECT_EQ(c.verdict == kDisabled, IsKeptDisabled(*contact));
        if (c.verdict == kSide)
        {
            EXPECT_EQ(0.0f, contact->m_friction);
            EXPECT_EQ(0.0f, contact->m_restitution);
        }
        else if (c.verdict != kDisabled)
        {
            EXPECT_FLOAT_EQ(0.64f, contact->m_friction);
            EXPECT_FLOAT_EQ(0.5f, contact->m_restitution);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(ContactEffectors2DTest, APlatformLeavesATriggerContactAsItBegan)
{
    // A trigger touches by overlap: no manifold points, no normal to judge, whatever the arc.
    PlatformEffector2D* platform = MakePlatform();
    platform->SetSurfaceArc(90);
    Rigidbody2D* box = MakeBoxAt(Vector3f(0, -0.99f, 0));
    ColliderOf(*box)->SetIsTrigger(true);
    Simulate(1);
    b2Contact* contact = ContactBetween(*ColliderOf(*platform), *ColliderOf(*box));
    ASSERT_NE(nullptr, contact);
    ASSERT_TRUE(contact->IsTouching());
    EXPECT_EQ(0, contact->GetManifold()->pointCount);
    EXPECT_FALSE(IsKeptDisabled(*contact));
    EXPECT_TRUE(contact->IsEnabled());
}

TEST_F(ContactEffectors2DTest, ABodyDroppedThroughAOneWayPlatformFromBelowPassesAndRestsOnIt)
{
    m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    PlatformEffector2D* platform = MakePlatform();
    Rigidbody2D* box = MakeBoxAt(Vector3f(0, -2, 0));
    box->GetBody()->m_linearVelocity = b2Vec2(0, 9);
    bool wasAbove = false;
    for (int step = 0; step < 300; ++step)
    {
        Simulate(1);
        wasAbove = wasAbove || box->GetBody()->GetPosition().y > 1.5f;
    }
    EXPECT_TRUE(wasAbove) << "it passed through";
    EXPECT_NEAR(1.0f, box->GetBody()->GetPosition().y, 0.05f) << "and rests on the top face";
    EXPECT_NEAR(0.0f, box->GetBody()->GetLinearVelocity().y, 0.05f);
    b2Contact* contact = ContactBetween(*ColliderOf(*platform), *ColliderOf(*box));
    ASSERT_NE(nullptr, contact);
    EXPECT_FALSE(IsKeptDisabled(*contact));
}

TEST_F(ContactEffectors2DTest, GroupingLetsEveryColliderOfAPassingBodyPass)
{
    for (bool grouping : {false, true})
    {
        SCOPED_TRACE(grouping);
        PlatformEffector2D* platform = MakePlatform();
        platform->SetUseOneWayGrouping(grouping);
        // The first collider rises into the bottom face.
        Rigidbody2D* body = MakeBoxAt(Vector3f(0, -0.99f, 0));
        Simulate(1);
        // A second collider of the body then touches the top face.
        BoxCollider2D* upper =
            static_cast<BoxCollider2D*>(AddComponentByName(*body->GetGameObject(), "BoxCollider2D", nullptr));
        upper->SetOffset(Vector2f(0, 1.98f));
        Simulate(1);
        b2Contact* lower = ContactBetween(*ColliderOf(*platform), *ColliderOf(*body));
        b2Contact* second = ContactBetween(*ColliderOf(*platform), *upper);
        ASSERT_NE(nullptr, lower);
        ASSERT_NE(nullptr, second);
        EXPECT_TRUE(IsKeptDisabled(*lower));
        EXPECT_EQ(grouping, IsKeptDisabled(*second));
        TearDown();
        SetUp();
    }
}

TEST_F(ContactEffectors2DTest, PlatformSettersAndConsistencyClampTheArcs)
{
    PlatformEffector2D* platform = MakePlatform();
    platform->SetSurfaceArc(400);
    platform->SetSideArc(-5);
    platform->SetRotationalOffset(-400);
    EXPECT_EQ(360.0f, platform->GetSurfaceArc());
    EXPECT_EQ(0.0f, platform->GetSideArc());
    uint32_t bits;
    const float offset = platform->GetRotationalOffset();
    memcpy(&bits, &offset, sizeof(bits));
    EXPECT_EQ(0xC3B3FFFDu, bits);
    platform->SetSurfaceArc(NAN);
    EXPECT_TRUE(std::isnan(platform->GetSurfaceArc())) << "a setter's NaN passes";
    platform->CheckConsistency();
    EXPECT_EQ(0.0f, platform->GetSurfaceArc()) << "a loaded NaN becomes 0";
}

TEST_F(ContactEffectors2DTest, ABeltDrivesTheTangentialSpeedTowardsItsTarget)
{
    struct Case
    {
        const char* name;
        float speed;
        float forceScale;
        bool contactForce;
        float expectX;
        bool turns;
    };
    const Case cases[] = {
        {"full scale reaches the speed", 2.0f, 1.0f, false, 2.0f, false},
        {"a tenth closes a tenth of the gap", 2.0f, 0.1f, false, 0.2f, false},
        {"at the contact point it also turns", 2.0f, 1.0f, true, 2.0f, true},
        {"speed 0 brakes", 0.0f, 1.0f, false, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SurfaceEffector2D* belt =
            MakeEffector<SurfaceEffector2D>("Belt", "SurfaceEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), false);
        belt->SetSpeed(c.speed);
        belt->SetForceScale(c.forceScale);
        belt->SetUseContactForce(c.contactForce);
        Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0.99f, 0));
        Simulate(1);
        EXPECT_NEAR(c.expectX, box->GetBody()->GetLinearVelocity().x, 1e-4f);
        if (c.turns)
            EXPECT_GT(box->GetBody()->GetAngularVelocity(), 0.0f);
        else
            EXPECT_NEAR(0.0f, box->GetBody()->GetAngularVelocity(), 1e-6f);
        TearDown();
        SetUp();
    }
}

TEST_F(ContactEffectors2DTest, ABeltDrivesClockwiseWhicheverFixtureItIs)
{
    struct Case
    {
        Vector3f at;
        Vector2f direction;
    };
    // Top face towards +x, right face down, bottom face towards -x, left face up.
    const Case cases[] = {{Vector3f(0, 0.99f, 0), Vector2f(1, 0)},
                          {Vector3f(2.49f, 0, 0), Vector2f(0, -1)},
                          {Vector3f(0, -0.99f, 0), Vector2f(-1, 0)},
                          {Vector3f(-2.49f, 0, 0), Vector2f(0, 1)}};
    for (const Case& c : cases)
    {
        SurfaceEffector2D* belt =
            MakeEffector<SurfaceEffector2D>("Belt", "SurfaceEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), false);
        belt->SetForceScale(1);
        Rigidbody2D* box = MakeBox("Box", c.at);
        Simulate(1);
        const b2Vec2 v = box->GetBody()->GetLinearVelocity();
        // The belt leaves the velocity along the normal to the solver.
        const float along = v.x * c.direction.x + v.y * c.direction.y;
        EXPECT_NEAR(1.0f, along, 1e-4f) << c.at.x << ", " << c.at.y;
        TearDown();
        SetUp();
    }
}

TEST_F(ContactEffectors2DTest, BeltFrictionAndBounceSwitchesRemixTheCurrentContacts)
{
    SurfaceEffector2D* belt =
        MakeEffector<SurfaceEffector2D>("Belt", "SurfaceEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), false);
    GiveMaterial(*ColliderOf(*belt));
    belt->SetUseFriction(false);
    Rigidbody2D* box = MakeBoxAt(Vector3f(0, 0.99f, 0));
    Simulate(1);
    b2Contact* contact = ContactBetween(*ColliderOf(*belt), *ColliderOf(*box));
    ASSERT_NE(nullptr, contact);
    EXPECT_EQ(0.0f, contact->m_friction) << "begun without friction";
    EXPECT_FLOAT_EQ(0.5f, contact->m_restitution);
    belt->SetUseFriction(true);
    EXPECT_FLOAT_EQ(0.64f, contact->m_friction);
    belt->SetUseBounce(false);
    EXPECT_EQ(0.0f, contact->m_restitution);
    // Disabled, the switches still remix.
    belt->SetEnabled(false);
    belt->SetUseBounce(true);
    EXPECT_FLOAT_EQ(0.5f, contact->m_restitution);
}

TEST_F(ContactEffectors2DTest, ATriggerBeltRecordsItsContactsButMovesNothing)
{
    SurfaceEffector2D* belt =
        MakeEffector<SurfaceEffector2D>("Belt", "SurfaceEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), true);
    belt->SetForceScale(1);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0.5f, 0));
    Simulate(2);
    EXPECT_EQ(1u, belt->GetContacts().size());
    EXPECT_EQ(0.0f, box->GetBody()->GetLinearVelocity().x);
}

TEST_F(ContactEffectors2DTest, BeltSettersAndConsistencyClamp)
{
    SurfaceEffector2D* belt =
        MakeEffector<SurfaceEffector2D>("Belt", "SurfaceEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), false);
    belt->SetSpeed(2000000);
    EXPECT_EQ(1000000.0f, belt->GetSpeed());
    belt->SetForceScale(-0.5f);
    EXPECT_EQ(0.0f, belt->GetForceScale());
    belt->SetForceScale(1.5f);
    EXPECT_EQ(1.0f, belt->GetForceScale());
}
} // namespace
