#pragma once
// The effector tests' fixture over the real 2D solver: effector game objects with a box collider
// used by the effector, dynamic boxes that touch them, fixed steps of 0.02 s, and the records and
// solver contacts to look at.

#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"

class Effector2DWorldTest : public Physics2DWorldTest
{
protected:
    static constexpr float kStep = 0.02f;

    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
    }

    // A game object with a box collider used by the effector (added first, so the collider takes
    // the effector as it is added), on a body of the given kind when bodyType is 0 or more.
    template<class T>
    T* MakeEffector(const char* name, const char* effectorClass, const Vector3f& position, const Vector2f& size,
                    bool trigger, int32_t bodyType = -1)
    {
        GameObject* gameObject = MakeAt(name, position, bodyType >= 0 ? "Rigidbody2D" : nullptr);
        if (bodyType >= 0)
            ComponentOf<Rigidbody2D>(*gameObject, g_Rigidbody2DClassRecord)->SetBodyType(bodyType, false);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponentByName(*gameObject, "BoxCollider2D", nullptr));
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        box->SetUsedByEffector(true);
        T* effector = static_cast<T*>(AddComponentByName(*gameObject, effectorClass, nullptr));
        EXPECT_EQ(static_cast<Effector2D*>(effector), box->GetEffector());
        return effector;
    }
    // A body with one box collider of the size.
    Rigidbody2D* MakeBox(const char* name, const Vector3f& position, const Vector2f& size = Vector2f(1.0f, 1.0f),
                         int32_t bodyType = kBodyTypeDynamic)
    {
        GameObject* gameObject = MakeAt(name, position, "Rigidbody2D");
        Rigidbody2D* rigidbody = ComponentOf<Rigidbody2D>(*gameObject, g_Rigidbody2DClassRecord);
        rigidbody->SetBodyType(bodyType, false);
        AddComponentByName(*gameObject, "BoxCollider2D", nullptr);
        ComponentOf<BoxCollider2D>(*gameObject, g_BoxCollider2DClassRecord)->SetSize(size);
        return rigidbody;
    }
    static Collider2D* ColliderOf(Component& component)
    {
        return ComponentOf<Collider2D>(*component.GetGameObject(), g_Collider2DClassRecord);
    }
    void Simulate(int steps)
    {
        for (int step = 0; step < steps; ++step)
            m_Manager->SimulateStep(kStep);
    }
    // The first solver contact between the two colliders, or null.
    static b2Contact* ContactBetween(const Collider2D& a, const Collider2D& b)
    {
        b2Body* body = a.GetBody();
        for (b2ContactEdge* edge = body != nullptr ? body->GetContactList() : nullptr; edge != nullptr; edge = edge->next)
        {
            const void* first = edge->contact->GetFixtureA()->GetUserData();
            const void* second = edge->contact->GetFixtureB()->GetUserData();
            if ((first == &a && second == &b) || (first == &b && second == &a))
                return edge->contact;
        }
        return nullptr;
    }
    static Vector2f VelocityOf(const Rigidbody2D& rigidbody)
    {
        const b2Vec2& v = rigidbody.GetBody()->GetLinearVelocity();
        return Vector2f(v.x, v.y);
    }
};
