// The natives of area 68 for the 2D material made or changed by scripts, and for the constant force's
// stored values. The material's setters clamp and notify no collider; the force's store unchecked.
// A null or destroyed object never reaches the natives taking `T&` (the registered entries raise
// first).
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Physics2D/Effectors/ConstantForce2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include <string>

// ---- PhysicsMaterial2D --------------------------------------------------------------------------

// A run-time material with its defaults and the script's name, bound to the managed object under
// construction so that the other members find it.
void PhysicsMaterial2D_CUSTOM_Internal_Create(ScriptingObject* material, ScriptingObject* name)
{
    Object* created = Object::CreateByFactory(&g_PhysicsMaterial2DClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    if (created == nullptr)
        return;
    ResetAndAfterLoad(*created);
    const std::string text = name != nullptr ? ScriptingStringToUtf8(name) : std::string();
    static_cast<PhysicsMaterial2D*>(created)->SetName(text.c_str());
    if (material != nullptr)
        BindManagedWrapper(material, created);
}

float PhysicsMaterial2D_Get_Custom_PropBounciness(PhysicsMaterial2D& self)
{
    return self.GetBounciness();
}

void PhysicsMaterial2D_Set_Custom_PropBounciness(PhysicsMaterial2D& self, float value)
{
    self.SetBounciness(value);
}

float PhysicsMaterial2D_Get_Custom_PropFriction(PhysicsMaterial2D& self)
{
    return self.GetFriction();
}

void PhysicsMaterial2D_Set_Custom_PropFriction(PhysicsMaterial2D& self, float value)
{
    self.SetFriction(value);
}

// ---- ConstantForce2D ----------------------------------------------------------------------------

void ConstantForce2D_CUSTOM_INTERNAL_get_force(ConstantForce2D& self, Vector2f* value)
{
    *value = self.GetForce();
}

void ConstantForce2D_CUSTOM_INTERNAL_set_force(ConstantForce2D& self, const Vector2f* value)
{
    const Vector2f force = *value;
    self.SetForce(force);
}

void ConstantForce2D_CUSTOM_INTERNAL_get_relativeForce(ConstantForce2D& self, Vector2f* value)
{
    *value = self.GetRelativeForce();
}

void ConstantForce2D_CUSTOM_INTERNAL_set_relativeForce(ConstantForce2D& self, const Vector2f* value)
{
    const Vector2f force = *value;
    self.SetRelativeForce(force);
}

float ConstantForce2D_Get_Custom_PropTorque(ConstantForce2D& self)
{
    return self.GetTorque();
}

void ConstantForce2D_Set_Custom_PropTorque(ConstantForce2D& self, float value)
{
    self.SetTorque(value);
}
