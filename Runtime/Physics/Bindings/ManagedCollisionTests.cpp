// The managed Collision the module interface makes for a collision message, as a script's handler
// reads it (real scripting runtime and the module's natives, readers in Testing/): each side sees
// the other body and collider and its own normals, and a static side has no body.

#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/Testing/PhysicsScriptCalls.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Testing/ModuleInterfaceTest.h"

#include <gtest/gtest.h>

namespace ManagedCollisionTesting
{
TEST_F(ModuleInterfaceTest, EachSideOfACollisionSeesTheOtherBodyAndItsOwnNormals)
{
    Rigidbody* bodyA = Make<Rigidbody>("A", "Rigidbody", Vector3f(0, 0, 0), g_RigidbodyClassRecord);
    Rigidbody* bodyB = Make<Rigidbody>("B", "Rigidbody", Vector3f(0, 2, 0), g_RigidbodyClassRecord);
    BoxCollider* colliderA = Make<BoxCollider>("CA", "BoxCollider", Vector3f(5, 0, 0), g_BoxColliderClassRecord);
    BoxCollider* colliderB = Make<BoxCollider>("CB", "BoxCollider", Vector3f(5, 2, 0), g_BoxColliderClassRecord);
    Collision collision;
    collision.bodyA = bodyA;
    collision.bodyB = bodyB;
    collision.colliderA = colliderA;
    collision.colliderB = colliderB;
    collision.impulse = Vector3f(0, 2, 0);
    collision.relativeVelocity = Vector3f(1, 0, 0);
    collision.contacts.push_back(ContactRecord{colliderA, colliderB, Vector3f(0, 1, 0), Vector3f(0, 1, 0), -0.25f});
    collision.contacts.push_back(ContactRecord{colliderA, colliderB, Vector3f(1, 1, 0), Vector3f(0, 0, 1), 0.0f});

    collision.side = false;
    ScriptingObjectPtr first = m_Physics->CreateManagedCollision(collision);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("collider True body True velocity (-1 0 0) impulse (0 2 0) contacts 2 (0 1 0) (0 1 0) -0.25 other True "
              "(1 1 0) (0 0 1) 0 other True",
              CallPhysicsScript("CollisionCalls", "Describe",
                                {first, GetManagedWrapper(colliderB), GetManagedWrapper(bodyB)}));
    collision.side = true;
    ScriptingObjectPtr second = m_Physics->CreateManagedCollision(collision);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ("collider True body True velocity (1 0 0) impulse (0 2 0) contacts 2 (0 1 0) (0 -1 0) -0.25 other True "
              "(1 1 0) (0 0 -1) 0 other True",
              CallPhysicsScript("CollisionCalls", "Describe",
                                {second, GetManagedWrapper(colliderA), GetManagedWrapper(bodyA)}));

    // A static side has no body: null in the managed record.
    collision.bodyA = nullptr;
    ScriptingObjectPtr staticSide = m_Physics->CreateManagedCollision(collision);
    EXPECT_EQ(0u, CallPhysicsScript("CollisionCalls", "Describe", {staticSide, GetManagedWrapper(colliderA), nullptr})
                      .find("collider True body True"));
}
} // namespace ManagedCollisionTesting
