// The natives of area 67 for class Physics: the physics manager's settings, layer matrix and
// collider ignoring. Without a manager the getters answer the settings' defaults and the setters do
// nothing. Three settings of other kits have no counterpart here: they read 0 and ignore writes.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <cstdint>

namespace
{
template<class Value>
Value ManagerValue(Value (PhysicsManager::*getter)() const, Value fallback)
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr ? (manager->*getter)() : fallback;
}
} // namespace

void Physics_CUSTOM_INTERNAL_get_gravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManager();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}

void Physics_CUSTOM_INTERNAL_set_gravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetGravity(*value);
}

float Physics_Get_Custom_PropMinPenetrationForPenalty()
{
    return 0.0f;
}

void Physics_Set_Custom_PropMinPenetrationForPenalty(float)
{
}

float Physics_Get_Custom_PropMaxAngularVelocity()
{
    return 0.0f;
}

void Physics_Set_Custom_PropMaxAngularVelocity(float)
{
}

float Physics_Get_Custom_PropPenetrationPenaltyForce()
{
    return 0.0f;
}

void Physics_Set_Custom_PropPenetrationPenaltyForce(float)
{
}

void Physics_CUSTOM_IgnoreCollision(Collider& collider1, Collider& collider2, uint8_t ignore)
{
    PhysicsManager::IgnoreCollision(collider1, collider2, ignore != 0);
}

float Physics_Get_Custom_PropDefaultContactOffset()
{
    return ManagerValue(&PhysicsManager::GetDefaultContactOffset, 0.01f);
}

void Physics_Set_Custom_PropDefaultContactOffset(float value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetDefaultContactOffset(value);
}

float Physics_Get_Custom_PropBounceThreshold()
{
    return ManagerValue(&PhysicsManager::GetBounceThreshold, 2.0f);
}

void Physics_Set_Custom_PropBounceThreshold(float value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetBounceThreshold(value);
}

// The sleep velocities are no setting of this kit: writes are dropped and reads answer 0.
float Physics_Get_Custom_PropSleepVelocity()
{
    return 0.0f;
}

void Physics_Set_Custom_PropSleepVelocity(float)
{
}

float Physics_Get_Custom_PropSleepAngularVelocity()
{
    return 0.0f;
}

void Physics_Set_Custom_PropSleepAngularVelocity(float)
{
}

int32_t Physics_Get_Custom_PropDefaultSolverIterations()
{
    return ManagerValue(&PhysicsManager::GetDefaultSolverIterations, 6);
}

void Physics_Set_Custom_PropDefaultSolverIterations(int32_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetDefaultSolverIterations(value);
}

int32_t Physics_Get_Custom_PropDefaultSolverVelocityIterations()
{
    return ManagerValue(&PhysicsManager::GetDefaultSolverVelocityIterations, 1);
}

void Physics_Set_Custom_PropDefaultSolverVelocityIterations(int32_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetDefaultSolverVelocityIterations(value);
}

float Physics_Get_Custom_PropSleepThreshold()
{
    return ManagerValue(&PhysicsManager::GetSleepThreshold, 0.005f);
}

void Physics_Set_Custom_PropSleepThreshold(float value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetSleepThreshold(value);
}

bool Physics_Get_Custom_PropQueriesHitTriggers()
{
    return ManagerValue(&PhysicsManager::GetQueriesHitTriggers, true);
}

void Physics_Set_Custom_PropQueriesHitTriggers(uint8_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetQueriesHitTriggers(value != 0);
}

bool Physics_Get_Custom_PropQueriesHitBackfaces()
{
    return ManagerValue(&PhysicsManager::GetQueriesHitBackfaces, false);
}

void Physics_Set_Custom_PropQueriesHitBackfaces(uint8_t value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetQueriesHitBackfaces(value != 0);
}

void Physics_CUSTOM_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

bool Physics_CUSTOM_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager != nullptr && manager->GetIgnoreLayerCollision(layer1, layer2);
}
