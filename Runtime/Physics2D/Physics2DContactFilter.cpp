#include "Runtime/Physics2D/Physics2DContactFilter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

namespace Physics2DContactFilterDetail
{
bool WantsKinematicContacts(const b2Body& body)
{
    if (body.GetType() != b2_kinematicBody)
        return false;
    const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body.GetUserData());
    return rigidbody != nullptr && rigidbody->GetUseFullKinematicContacts();
}
} // namespace Physics2DContactFilterDetail

using namespace Physics2DContactFilterDetail;

bool Physics2DContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const Collider2D* colliderA = static_cast<const Collider2D*>(fixtureA->GetUserData());
    const Collider2D* colliderB = static_cast<const Collider2D*>(fixtureB->GetUserData());
    // A fixture that belongs to no collider is the solver's own business.
    if (colliderA == nullptr || colliderB == nullptr)
        return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    if (!colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;

    const b2Body& bodyA = *fixtureA->GetBody();
    const b2Body& bodyB = *fixtureB->GetBody();
    if (bodyA.GetType() != b2_dynamicBody && bodyB.GetType() != b2_dynamicBody &&
        !WantsKinematicContacts(bodyA) && !WantsKinematicContacts(bodyB) && !fixtureA->IsSensor() &&
        !fixtureB->IsSensor())
        return false;

    const GameObject* gameObjectA = colliderA->GetGameObject();
    const GameObject* gameObjectB = colliderB->GetGameObject();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // An effector side that uses its mask decides in place of the layer matrix.
    if (Effector2D::UsesColliderMask(colliderA) || Effector2D::UsesColliderMask(colliderB))
    {
        if (!Effector2D::ShouldCollide(colliderA, colliderB))
            return false;
    }
    else if (settings != nullptr && gameObjectA != nullptr && gameObjectB != nullptr &&
        settings->GetIgnoreLayerCollision(static_cast<int32_t>(gameObjectA->GetLayer()),
                                          static_cast<int32_t>(gameObjectB->GetLayer())))
        return false;

    const Physics2DInterface* manager = GetPhysics2DInterface();
    return manager == nullptr || !static_cast<const PhysicsManager2D*>(manager)->GetIgnoreCollision(colliderA, colliderB);
}
