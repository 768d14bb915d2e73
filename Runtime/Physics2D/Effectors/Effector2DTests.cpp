// The effector base over the real 2D solver: the records of touching contacts and their hand-off
// to the effectors, the collider-mask rule in the contact filter, the manager's stepping order and
// the random source the effectors share.

#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Physics2D/Testing/Effector2DWorldTest.h"

#include <gtest/gtest.h>

namespace
{
class Effector2DTest : public Effector2DWorldTest
{
};

TEST(XorshiftRandomTest, StartsFromTheSeedZeroStateAndScalesTheLow23Bits)
{
    // The first draws of xorshift128 from (0, 1, 0x6C078966, 0x714ACB3F), worked out by hand:
    // w & 0x7FFFFF times the float of bits 0x34000001.
    XorshiftRandom random;
    const uint32_t words[] = {0x714AC516u, 0x714AC336u, 0x215638C0u};
    const float values[] = {0.58413965f, 0.58408242f, 0.67360693f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(values[i], random.GetFloat()) << i;
        EXPECT_EQ(words[i], random.w) << i;
    }
}

TEST_F(Effector2DTest, AContactBetweenTwoEffectorsIsRecordedMirroredInBothAndEndRemovesBoth)
{
    AreaEffector2D* left =
        MakeEffector<AreaEffector2D>("Left", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(1, 1), true, kBodyTypeDynamic);
    AreaEffector2D* right = MakeEffector<AreaEffector2D>("Right", "AreaEffector2D", Vector3f(0.5f, 0, 0),
                                                         Vector2f(1, 1), true, kBodyTypeDynamic);
    left->SetForceMagnitude(0);
    right->SetForceMagnitude(0);
    Simulate(1);
    ASSERT_EQ(1u, left->GetContacts().size());
    ASSERT_EQ(1u, right->GetContacts().size());
    const EffectorContact& a = left->GetContacts()[0];
    const EffectorContact& b = right->GetContacts()[0];
    EXPECT_EQ(ColliderOf(*left), a.effectorCollider);
    EXPECT_EQ(ColliderOf(*right), a.otherCollider);
    EXPECT_EQ(a.effectorCollider, b.otherCollider);
    EXPECT_EQ(a.otherCollider, b.effectorCollider);
    EXPECT_EQ(a.effectorBody, b.otherBody);
    EXPECT_EQ(a.effectorFixture, b.otherFixture);
    EXPECT_EQ(a.contact, b.contact);
    EXPECT_NE(a.effectorIsFixtureA, b.effectorIsFixtureA);

    // Moving apart ends the contact: both records go.
    ColliderOf(*right)->GetBody()->SetTransform(b2Vec2(5, 0), 0);
    Simulate(1);
    EXPECT_TRUE(left->GetContacts().empty());
    EXPECT_TRUE(right->GetContacts().empty());
}

TEST_F(Effector2DTest, ADisabledEffectorKeepsItsRecordsButRunsNoHookAndNoStep)
{
    // The surface effector's begin hook takes friction out, and its step drives the body.
    SurfaceEffector2D* surface =
        MakeEffector<SurfaceEffector2D>("Belt", "SurfaceEffector2D", Vector3f(0, 0, 0), Vector2f(4, 1), false);
    surface->SetUseFriction(false);
    surface->SetForceScale(1);
    surface->SetEnabled(false);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0.99f, 0));
    Simulate(2);
    ASSERT_EQ(1u, surface->GetContacts().size());
    b2Contact* contact = surface->GetContacts()[0].contact;
    EXPECT_FLOAT_EQ(0.4f, contact->m_friction) << "no begin hook while disabled";
    EXPECT_NEAR(0.0f, VelocityOf(*box).x, 1e-6f) << "no step while disabled";
    EXPECT_EQ(nullptr, m_Manager->GetFirstEffector());

    surface->SetEnabled(true);
    Simulate(1);
    EXPECT_NEAR(1.0f, VelocityOf(*box).x, 1e-5f) << "the step resumes with the touching contacts";
}

TEST_F(Effector2DTest, TheColliderMaskDecidesInPlaceOfTheLayerMatrixWhenUsed)
{
    struct Case
    {
        const char* name;
        bool useMask;
        uint32_t mask;
        uint32_t layer;
        int32_t bodyType;
        bool ignoreLayerZeroAndEight;
        bool touches;
    };
    const Case cases[] = {
        {"every layer", true, 0xFFFFFFFFu, 8, kBodyTypeDynamic, false, true},
        {"a mask without layer 8", true, ~(1u << 8), 8, kBodyTypeDynamic, false, false},
        {"a mask with layer 8 over a matrix that keeps them apart", true, 1u << 8, 8, kBodyTypeDynamic, true, true},
        {"a kinematic body whatever the mask", true, 0xFFFFFFFFu, 8, kBodyTypeKinematic, false, false},
        {"a static body whatever the mask", true, 0xFFFFFFFFu, 8, kBodyTypeStatic, false, false},
        {"mask unused: the matrix lets them touch", false, 0u, 8, kBodyTypeDynamic, false, true},
        {"mask unused: the matrix keeps them apart", false, 0xFFFFFFFFu, 8, kBodyTypeDynamic, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Manager->IgnoreLayerCollision(0, 8, c.ignoreLayerZeroAndEight);
        AreaEffector2D* area =
            MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), true);
        area->SetUseColliderMask(c.useMask);
        area->SetColliderMask(static_cast<int32_t>(c.mask));
        Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0), Vector2f(1, 1), c.bodyType);
        box->GetGameObject()->SetLayer(c.layer);
        Simulate(1);
        EXPECT_EQ(c.touches, ContactBetween(*ColliderOf(*area), *ColliderOf(*box)) != nullptr);
        EXPECT_EQ(c.touches ? 1u : 0u, area->GetContacts().size());
        TearDown();
        SetUp();
    }
}

TEST_F(Effector2DTest, AColliderMarkedForAnEffectorWithoutOneIsRejectedByAMaskUsingEffector)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), true);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0));
    ColliderOf(*box)->SetUsedByEffector(true);
    Simulate(1);
    EXPECT_EQ(nullptr, ContactBetween(*ColliderOf(*area), *ColliderOf(*box)));
}

TEST_F(Effector2DTest, EffectorsAreSteppedInTheOrderTheyWereEnabled)
{
    AreaEffector2D* first = MakeEffector<AreaEffector2D>("First", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), true);
    AreaEffector2D* second =
        MakeEffector<AreaEffector2D>("Second", "AreaEffector2D", Vector3f(10, 0, 0), Vector2f(2, 2), true);
    // The platform keeps no list and is never filed.
    MakeEffector<PlatformEffector2D>("Platform", "PlatformEffector2D", Vector3f(20, 0, 0), Vector2f(2, 2), false);
    EXPECT_EQ(first, m_Manager->GetFirstEffector());
    first->SetEnabled(false);
    EXPECT_EQ(second, m_Manager->GetFirstEffector());
    first->SetEnabled(true);
    EXPECT_EQ(second, m_Manager->GetFirstEffector()) << "enabled again, it moves to the end";
    EXPECT_EQ(first, second->GetManagerLink().next->owner);
}

TEST_F(Effector2DTest, AnEffectorWithoutContactsIsNotSteppedAndItsRandomSourceWaits)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), true);
    area->SetForceVariation(5);
    Rigidbody2D* box = MakeBox("Box", Vector3f(10, 0, 0));
    Simulate(5);
    box->GetBody()->SetTransform(b2Vec2(0, 0), 0);
    for (int step = 0; step < 5 && area->GetContacts().empty(); ++step)
        Simulate(1);
    ASSERT_EQ(1u, area->GetContacts().size());
    EXPECT_NEAR(0.0f, VelocityOf(*box).x, 1e-6f);
    // The step that first held the contact drew the first number: 10 + 5 x 0.58413965, integrated
    // by the next step.
    Simulate(1);
    EXPECT_NEAR(12.920698f * kStep, VelocityOf(*box).x, 1e-5f);
}

TEST_F(Effector2DTest, SettingTheMaskOfADisabledEffectorRefreshesNothing)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), true);
    Rigidbody2D* box = MakeBox("Box", Vector3f(0, 0, 0));
    Simulate(1);
    ASSERT_EQ(1u, area->GetContacts().size());
    area->SetEnabled(false);
    area->SetColliderMask(0);
    Simulate(1);
    EXPECT_EQ(1u, area->GetContacts().size()) << "nothing re-filtered the contact";
    area->SetEnabled(true);
    area->SetColliderMask(0);
    Simulate(1);
    EXPECT_TRUE(area->GetContacts().empty());
    EXPECT_EQ(nullptr, ContactBetween(*ColliderOf(*area), *ColliderOf(*box)));
}

TEST_F(Effector2DTest, RemovingTheEffectorClearsTheCollidersReference)
{
    AreaEffector2D* area = MakeEffector<AreaEffector2D>("Area", "AreaEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), true);
    Collider2D* collider = ColliderOf(*area);
    MakeBox("Box", Vector3f(0, 0, 0));
    Simulate(1);
    DestroyObjectWithRules(area, true);
    EXPECT_EQ(nullptr, collider->GetEffector());
    // The contact goes on, ends and is recorded by nobody.
    Simulate(2);
}
} // namespace
