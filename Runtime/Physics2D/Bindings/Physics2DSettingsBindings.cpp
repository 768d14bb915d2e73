// The natives of area 68 for ZanthEngine.Physics2D's settings and collision switches: getters read
// the one Physics2DSettings, setters go through its operations (which clamp and rewrite the solver's
// tuning where they must); the collider-pair and layer switches and the touching tests go through the
// 2D physics manager. Colliders arrive as wrappers that may be null or stand for a destroyed
// collider: both are passed on as no collider, which the manager answers with false or nothing.
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include <cstdint>

namespace
{
// The module creates both before any script runs and ends them after the last one.
Physics2DSettings& ScriptSettings2D()
{
    return *GetPhysics2DSettings();
}

PhysicsManager2D& ScriptManager2D()
{
    return *GetPhysicsManager2D();
}

Collider2D* ScriptCollider2D(ScriptingObject* wrapper)
{
    return static_cast<Collider2D*>(GetScriptingObjectNativePointer(wrapper));
}
} // namespace

// ---- Settings -----------------------------------------------------------------------------------

int32_t Physics2D_Get_Custom_PropVelocityIterations()
{
    return ScriptSettings2D().GetVelocityIterations();
}

void Physics2D_Set_Custom_PropVelocityIterations(int32_t value)
{
    ScriptSettings2D().SetVelocityIterations(value);
}

int32_t Physics2D_Get_Custom_PropPositionIterations()
{
    return ScriptSettings2D().GetPositionIterations();
}

void Physics2D_Set_Custom_PropPositionIterations(int32_t value)
{
    ScriptSettings2D().SetPositionIterations(value);
}

void Physics2D_CUSTOM_INTERNAL_get_gravity(Vector2f* value)
{
    *value = ScriptSettings2D().GetGravity();
}

void Physics2D_CUSTOM_INTERNAL_set_gravity(const Vector2f* value)
{
    const Vector2f copy = *value;
    ScriptSettings2D().SetGravity(copy);
}

bool Physics2D_Get_Custom_PropQueriesHitTriggers()
{
    return ScriptSettings2D().GetQueriesHitTriggers();
}

void Physics2D_Set_Custom_PropQueriesHitTriggers(uint8_t value)
{
    ScriptSettings2D().SetQueriesHitTriggers(value != 0);
}

bool Physics2D_Get_Custom_PropQueriesStartInColliders()
{
    return ScriptSettings2D().GetQueriesStartInColliders();
}

void Physics2D_Set_Custom_PropQueriesStartInColliders(uint8_t value)
{
    ScriptSettings2D().SetQueriesStartInColliders(value != 0);
}

bool Physics2D_Get_Custom_PropChangeStopsCallbacks()
{
    return ScriptSettings2D().GetChangeStopsCallbacks();
}

void Physics2D_Set_Custom_PropChangeStopsCallbacks(uint8_t value)
{
    ScriptSettings2D().SetChangeStopsCallbacks(value != 0);
}

float Physics2D_Get_Custom_PropVelocityThreshold()
{
    return ScriptSettings2D().GetVelocityThreshold();
}

void Physics2D_Set_Custom_PropVelocityThreshold(float value)
{
    ScriptSettings2D().SetVelocityThreshold(value);
}

float Physics2D_Get_Custom_PropMaxLinearCorrection()
{
    return ScriptSettings2D().GetMaxLinearCorrection();
}

void Physics2D_Set_Custom_PropMaxLinearCorrection(float value)
{
    ScriptSettings2D().SetMaxLinearCorrection(value);
}

float Physics2D_Get_Custom_PropMaxAngularCorrection()
{
    return ScriptSettings2D().GetMaxAngularCorrection();
}

void Physics2D_Set_Custom_PropMaxAngularCorrection(float value)
{
    ScriptSettings2D().SetMaxAngularCorrection(value);
}

float Physics2D_Get_Custom_PropMaxTranslationSpeed()
{
    return ScriptSettings2D().GetMaxTranslationSpeed();
}

void Physics2D_Set_Custom_PropMaxTranslationSpeed(float value)
{
    ScriptSettings2D().SetMaxTranslationSpeed(value);
}

float Physics2D_Get_Custom_PropMaxRotationSpeed()
{
    return ScriptSettings2D().GetMaxRotationSpeed();
}

void Physics2D_Set_Custom_PropMaxRotationSpeed(float value)
{
    ScriptSettings2D().SetMaxRotationSpeed(value);
}

float Physics2D_Get_Custom_PropMinPenetrationForPenalty()
{
    return ScriptSettings2D().GetMinPenetrationForPenalty();
}

void Physics2D_Set_Custom_PropMinPenetrationForPenalty(float value)
{
    ScriptSettings2D().SetMinPenetrationForPenalty(value);
}

float Physics2D_Get_Custom_PropBaumgarteScale()
{
    return ScriptSettings2D().GetBaumgarteScale();
}

void Physics2D_Set_Custom_PropBaumgarteScale(float value)
{
    ScriptSettings2D().SetBaumgarteScale(value);
}

float Physics2D_Get_Custom_PropBaumgarteTOIScale()
{
    return ScriptSettings2D().GetBaumgarteTOIScale();
}

void Physics2D_Set_Custom_PropBaumgarteTOIScale(float value)
{
    ScriptSettings2D().SetBaumgarteTOIScale(value);
}

float Physics2D_Get_Custom_PropTimeToSleep()
{
    return ScriptSettings2D().GetTimeToSleep();
}

void Physics2D_Set_Custom_PropTimeToSleep(float value)
{
    ScriptSettings2D().SetTimeToSleep(value);
}

float Physics2D_Get_Custom_PropLinearSleepTolerance()
{
    return ScriptSettings2D().GetLinearSleepTolerance();
}

void Physics2D_Set_Custom_PropLinearSleepTolerance(float value)
{
    ScriptSettings2D().SetLinearSleepTolerance(value);
}

float Physics2D_Get_Custom_PropAngularSleepTolerance()
{
    return ScriptSettings2D().GetAngularSleepTolerance();
}

void Physics2D_Set_Custom_PropAngularSleepTolerance(float value)
{
    ScriptSettings2D().SetAngularSleepTolerance(value);
}

bool Physics2D_Get_Custom_PropAlwaysShowColliders()
{
    return ScriptSettings2D().GetAlwaysShowColliders();
}

void Physics2D_Set_Custom_PropAlwaysShowColliders(uint8_t value)
{
    ScriptSettings2D().SetAlwaysShowColliders(value != 0);
}

bool Physics2D_Get_Custom_PropShowColliderSleep()
{
    return ScriptSettings2D().GetShowColliderSleep();
}

void Physics2D_Set_Custom_PropShowColliderSleep(uint8_t value)
{
    ScriptSettings2D().SetShowColliderSleep(value != 0);
}

bool Physics2D_Get_Custom_PropShowColliderContacts()
{
    return ScriptSettings2D().GetShowColliderContacts();
}

void Physics2D_Set_Custom_PropShowColliderContacts(uint8_t value)
{
    ScriptSettings2D().SetShowColliderContacts(value != 0);
}

bool Physics2D_Get_Custom_PropShowColliderAABB()
{
    return ScriptSettings2D().GetShowColliderAABB();
}

void Physics2D_Set_Custom_PropShowColliderAABB(uint8_t value)
{
    ScriptSettings2D().SetShowColliderAABB(value != 0);
}

float Physics2D_Get_Custom_PropContactArrowScale()
{
    return ScriptSettings2D().GetContactArrowScale();
}

void Physics2D_Set_Custom_PropContactArrowScale(float value)
{
    ScriptSettings2D().SetContactArrowScale(value);
}

void Physics2D_CUSTOM_INTERNAL_get_colliderAwakeColor(ColorRGBA* value)
{
    *value = ScriptSettings2D().GetColliderAwakeColor();
}

void Physics2D_CUSTOM_INTERNAL_set_colliderAwakeColor(const ColorRGBA* value)
{
    const ColorRGBA copy = *value;
    ScriptSettings2D().SetColliderAwakeColor(copy);
}

void Physics2D_CUSTOM_INTERNAL_get_colliderAsleepColor(ColorRGBA* value)
{
    *value = ScriptSettings2D().GetColliderAsleepColor();
}

void Physics2D_CUSTOM_INTERNAL_set_colliderAsleepColor(const ColorRGBA* value)
{
    const ColorRGBA copy = *value;
    ScriptSettings2D().SetColliderAsleepColor(copy);
}

void Physics2D_CUSTOM_INTERNAL_get_colliderContactColor(ColorRGBA* value)
{
    *value = ScriptSettings2D().GetColliderContactColor();
}

void Physics2D_CUSTOM_INTERNAL_set_colliderContactColor(const ColorRGBA* value)
{
    const ColorRGBA copy = *value;
    ScriptSettings2D().SetColliderContactColor(copy);
}

void Physics2D_CUSTOM_INTERNAL_get_colliderAABBColor(ColorRGBA* value)
{
    *value = ScriptSettings2D().GetColliderAABBColor();
}

void Physics2D_CUSTOM_INTERNAL_set_colliderAABBColor(const ColorRGBA* value)
{
    const ColorRGBA copy = *value;
    ScriptSettings2D().SetColliderAABBColor(copy);
}

// ---- Collision switches and touching ------------------------------------------------------------

void Physics2D_CUSTOM_IgnoreCollision(ScriptingObject* collider1, ScriptingObject* collider2, uint8_t ignore)
{
    ScriptManager2D().IgnoreCollision(ScriptCollider2D(collider1), ScriptCollider2D(collider2), ignore != 0);
}

bool Physics2D_CUSTOM_GetIgnoreCollision(ScriptingObject* collider1, ScriptingObject* collider2)
{
    return ScriptManager2D().GetIgnoreCollision(ScriptCollider2D(collider1), ScriptCollider2D(collider2));
}

void Physics2D_CUSTOM_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    ScriptManager2D().IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

bool Physics2D_CUSTOM_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    return ScriptManager2D().GetIgnoreLayerCollision(layer1, layer2);
}

void Physics2D_CUSTOM_SetLayerCollisionMask(int32_t layer, int32_t layerMask)
{
    ScriptManager2D().SetLayerCollisionMask(layer, static_cast<uint32_t>(layerMask));
}

int32_t Physics2D_CUSTOM_GetLayerCollisionMask(int32_t layer)
{
    return static_cast<int32_t>(ScriptManager2D().GetLayerCollisionMask(layer));
}

bool Physics2D_CUSTOM_IsTouching(ScriptingObject* collider1, ScriptingObject* collider2)
{
    return Physics2DIsTouching(ScriptCollider2D(collider1), ScriptCollider2D(collider2));
}

bool Physics2D_CUSTOM_IsTouchingLayers(ScriptingObject* collider, int32_t layerMask)
{
    return Physics2DIsTouchingLayers(ScriptCollider2D(collider), static_cast<uint32_t>(layerMask));
}
