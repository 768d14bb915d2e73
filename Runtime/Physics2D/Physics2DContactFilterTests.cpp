// Which collider pairs may make contacts over the real 2D solver: body kinds, triggers, the layer
// matrix and the pairs the manager was told to ignore, with the pair key's order and hash and the
// pairs a deactivated or destroyed collider leaves behind.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Physics2D/Collider2DPair.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class Physics2DContactFilterTest : public Physics2DWorldTest
{
protected:
    static Collider2D* ColliderOf(GameObject& gameObject)
    {
        return ComponentOf<Collider2D>(gameObject, g_Collider2DClassRecord);
    }
    static Rigidbody2D* BodyOf(GameObject& gameObject)
    {
        return ComponentOf<Rigidbody2D>(gameObject, g_Rigidbody2DClassRecord);
    }
    // Whether the solver made a contact between the two colliders' fixtures: it makes one for every
    // overlapping pair the filter lets through, touching or not.
    static bool HaveContact(const Collider2D& a, const Collider2D& b)
    {
        b2Body* body = a.GetBody();
        for (const b2ContactEdge* edge = body != nullptr ? body->GetContactList() : nullptr; edge != nullptr;
             edge = edge->next)
        {
            const void* first = edge->contact->GetFixtureA()->GetUserData();
            const void* second = edge->contact->GetFixtureB()->GetUserData();
            if ((first == &a && second == &b) || (first == &b && second == &a))
                return true;
        }
        return false;
    }
    // A box falling from y 2 onto a wide ground box at y 0 for a second.
    GameObject* DropBoxOnGround(GameObject*& ground)
    {
        ground = MakeAt("Ground", Vector3f(0, 0, 0), "BoxCollider2D");
        ComponentOf<BoxCollider2D>(*ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(10, 1));
        return MakeAt("Box", Vector3f(0, 2, 0), "Rigidbody2D", "BoxCollider2D");
    }
    void Simulate(int steps)
    {
        for (int step = 0; step < steps; ++step)
            m_Manager->SimulateStep(0.02f);
    }
};

TEST_F(Physics2DContactFilterTest, PairHashMixesBothInstanceIDs)
{
    // Computed by hand from the mix's four steps in unsigned 32-bit arithmetic.
    struct Case
    {
        int32_t low;
        int32_t high;
        uint32_t hash;
    };
    const Case cases[] = {
        {0, 0, 0xE012390Du}, {1, 2, 0xE40F8370u}, {2, 1, 0x9832BCFCu}, {-2, -4, 0xFF1542EBu}, {12345, 67890, 0x9611B7D7u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, HashCollider2DPairIDs(c.low, c.high)) << c.low << ", " << c.high;
}

TEST_F(Physics2DContactFilterTest, PairsAreKeyedWithTheSmallerInstanceIDFirst)
{
    GameObject* first = MakeAt("First", Vector3f(0, 0, 0), "CircleCollider2D");
    GameObject* second = MakeAt("Second", Vector3f(5, 0, 0), "CircleCollider2D");
    Collider2D* a = ColliderOf(*first);
    Collider2D* b = ColliderOf(*second);
    const Collider2D* low = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    const Collider2D* high = low == a ? b : a;
    for (const Collider2DPair& pair : {MakeCollider2DPair(*a, *b), MakeCollider2DPair(*b, *a)})
    {
        EXPECT_EQ(low, pair.low);
        EXPECT_EQ(high, pair.high);
    }
    EXPECT_EQ(HashCollider2DPairIDs(low->GetInstanceID(), high->GetInstanceID()),
              Collider2DPairHash()(MakeCollider2DPair(*b, *a)));
}

TEST_F(Physics2DContactFilterTest, BodyKindsTriggersLayersAndIgnoredPairsDecideWhetherContactsAreMade)
{
    enum Change
    {
        kNothing,
        kTrigger,
        kFullKinematicContacts,
        kLayersApart,
        kPairIgnored,
    };
    struct Case
    {
        const char* name;
        int32_t moverType;
        // -1: a collider on the ground body.
        int32_t otherType;
        Change change;
        bool contact;
    };
    const Case cases[] = {
        {"dynamic on the ground body", kBodyTypeDynamic, -1, kNothing, true},
        {"dynamic on a static body", kBodyTypeDynamic, kBodyTypeStatic, kNothing, true},
        {"kinematic on the ground body", kBodyTypeKinematic, -1, kNothing, false},
        {"kinematic on a kinematic body", kBodyTypeKinematic, kBodyTypeKinematic, kNothing, false},
        {"kinematic asking for full contacts", kBodyTypeKinematic, -1, kFullKinematicContacts, true},
        {"kinematic on a trigger", kBodyTypeKinematic, -1, kTrigger, true},
        {"dynamic on a layer kept apart", kBodyTypeDynamic, -1, kLayersApart, false},
        {"dynamic in an ignored pair", kBodyTypeDynamic, -1, kPairIgnored, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* other = MakeAt("Other", Vector3f(0, 0, 0), c.otherType >= 0 ? "Rigidbody2D" : nullptr,
                                   "BoxCollider2D");
        if (c.otherType >= 0)
            BodyOf(*other)->SetBodyType(c.otherType, false);
        GameObject* mover = MakeAt("Mover", Vector3f(0.5f, 0.5f, 0), "Rigidbody2D", "BoxCollider2D");
        BodyOf(*mover)->SetBodyType(c.moverType, false);
        mover->SetLayer(6);
        other->SetLayer(7);
        if (c.change == kTrigger)
            ColliderOf(*other)->SetIsTrigger(true);
        if (c.change == kFullKinematicContacts)
            BodyOf(*mover)->SetUseFullKinematicContacts(true);
        if (c.change == kLayersApart)
            m_Manager->IgnoreLayerCollision(7, 6, true);
        if (c.change == kPairIgnored)
            m_Manager->IgnoreCollision(ColliderOf(*other), ColliderOf(*mover), true);
        Simulate(1);
        EXPECT_EQ(c.contact, HaveContact(*ColliderOf(*mover), *ColliderOf(*other)));

        m_Manager->IgnoreLayerCollision(7, 6, false);
        DestroyObjectWithRules(mover, true);
        DestroyObjectWithRules(other, true);
        m_Objects.clear();
        EXPECT_EQ(0u, m_Manager->GetIgnoredPairCount());
    }
}

TEST_F(Physics2DContactFilterTest, AnIgnoredPairPassesThroughAndCollidesAgainOnceForgotten)
{
    GameObject* ground = nullptr;
    GameObject* box = DropBoxOnGround(ground);
    Collider2D* boxCollider = ColliderOf(*box);
    Collider2D* groundCollider = ColliderOf(*ground);
    m_Manager->IgnoreCollision(groundCollider, boxCollider, true);
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(boxCollider, groundCollider));
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(groundCollider, boxCollider));
    EXPECT_EQ(1u, m_Manager->GetIgnoredPairCount());
    // Ignoring twice keeps one entry.
    m_Manager->IgnoreCollision(boxCollider, groundCollider, true);
    EXPECT_EQ(1u, m_Manager->GetIgnoredPairCount());

    // Free fall through the ground box: 2 - 9.81 * 1^2 / 2, far below it.
    Simulate(50);
    EXPECT_LT(TransformOf(*box)->GetPosition().y, -2.0f);

    // Forgotten and back above the ground: it lands on it.
    m_Manager->IgnoreCollision(boxCollider, groundCollider, false);
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(boxCollider, groundCollider));
    EXPECT_EQ(0u, m_Manager->GetIgnoredPairCount());
    b2Body* body = BodyOf(*box)->GetBody();
    body->SetTransform(b2Vec2(0, 2), 0);
    body->m_linearVelocity = b2Vec2(0, 0);
    Simulate(100);
    EXPECT_NEAR(1.0f, TransformOf(*box)->GetPosition().y, 0.03f);
}

TEST_F(Physics2DContactFilterTest, NullSelfAndAbsentPairsChangeNothing)
{
    GameObject* ground = nullptr;
    GameObject* box = DropBoxOnGround(ground);
    Collider2D* boxCollider = ColliderOf(*box);
    Collider2D* groundCollider = ColliderOf(*ground);
    Simulate(150);
    ASSERT_TRUE(BodyOf(*box)->IsSleeping());

    m_Manager->IgnoreCollision(boxCollider, boxCollider, true);
    m_Manager->IgnoreCollision(nullptr, boxCollider, true);
    m_Manager->IgnoreCollision(boxCollider, nullptr, true);
    EXPECT_EQ(0u, m_Manager->GetIgnoredPairCount());
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(boxCollider, boxCollider));
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(nullptr, boxCollider));
    // Forgetting a pair that was never stored asks the filter nothing: the body sleeps on.
    m_Manager->IgnoreCollision(boxCollider, groundCollider, false);
    EXPECT_TRUE(BodyOf(*box)->IsSleeping());
    // Storing one refreshes both colliders' contacts, which wakes the body.
    m_Manager->IgnoreCollision(boxCollider, groundCollider, true);
    EXPECT_FALSE(BodyOf(*box)->IsSleeping());
}

TEST_F(Physics2DContactFilterTest, DeactivatedAndDestroyedCollidersLeaveNoPairBehind)
{
    std::vector<GameObject*> circles;
    for (int i = 0; i < 6; ++i)
        circles.push_back(MakeAt("Circle", Vector3f(3.0f * static_cast<float>(i), 0, 0), "CircleCollider2D"));
    for (size_t i = 1; i < circles.size(); ++i)
        m_Manager->IgnoreCollision(ColliderOf(*circles[0]), ColliderOf(*circles[i]), true);
    m_Manager->IgnoreCollision(ColliderOf(*circles[1]), ColliderOf(*circles[2]), true);
    m_Manager->IgnoreCollision(ColliderOf(*circles[3]), ColliderOf(*circles[4]), true);
    ASSERT_EQ(7u, m_Manager->GetIgnoredPairCount());

    circles[0]->SetActive(false);
    EXPECT_EQ(2u, m_Manager->GetIgnoredPairCount());
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(ColliderOf(*circles[2]), ColliderOf(*circles[1])));
    EXPECT_FALSE(m_Manager->GetIgnoreCollision(ColliderOf(*circles[0]), ColliderOf(*circles[1])));

    // A pair stored while a collider is inactive goes with the collider, which is not deactivated
    // again when it is destroyed.
    m_Manager->IgnoreCollision(ColliderOf(*circles[0]), ColliderOf(*circles[5]), true);
    ASSERT_EQ(3u, m_Manager->GetIgnoredPairCount());
    DestroyObjectWithRules(circles[0], true);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), circles[0]));
    EXPECT_EQ(2u, m_Manager->GetIgnoredPairCount());

    DestroyObjectWithRules(ColliderOf(*circles[3]), true);
    EXPECT_EQ(1u, m_Manager->GetIgnoredPairCount());
    EXPECT_TRUE(m_Manager->GetIgnoreCollision(ColliderOf(*circles[1]), ColliderOf(*circles[2])));
}
} // namespace
