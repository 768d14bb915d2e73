// The natives of area 67 for the constant force's vectors and the physic material: its creation
// for a new managed object and its values, with combine modes in script numbering. The registered
// entries raise for a null or destroyed object before reaching a native that takes a reference;
// the four inert members take the managed object as it is and look at nothing.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicMaterial.h"

#include <cstdint>
#include <string>

void ConstantForce_CUSTOM_INTERNAL_get_force(ConstantForce& self, Vector3f* value)
{
    *value = self.GetForce();
}

void ConstantForce_CUSTOM_INTERNAL_set_force(ConstantForce& self, const Vector3f* value)
{
    self.SetForce(*value);
}

void ConstantForce_CUSTOM_INTERNAL_get_relativeForce(ConstantForce& self, Vector3f* value)
{
    *value = self.GetRelativeForce();
}

void ConstantForce_CUSTOM_INTERNAL_set_relativeForce(ConstantForce& self, const Vector3f* value)
{
    self.SetRelativeForce(*value);
}

void ConstantForce_CUSTOM_INTERNAL_get_torque(ConstantForce& self, Vector3f* value)
{
    *value = self.GetTorque();
}

void ConstantForce_CUSTOM_INTERNAL_set_torque(ConstantForce& self, const Vector3f* value)
{
    self.SetTorque(*value);
}

void ConstantForce_CUSTOM_INTERNAL_get_relativeTorque(ConstantForce& self, Vector3f* value)
{
    *value = self.GetRelativeTorque();
}

void ConstantForce_CUSTOM_INTERNAL_set_relativeTorque(ConstantForce& self, const Vector3f* value)
{
    self.SetRelativeTorque(*value);
}

void PhysicMaterial_CUSTOM_Internal_CreateDynamicsMaterial(ScriptingObject* mat, ScriptingObject* name)
{
    const std::string text = name != nullptr ? ScriptingStringToUtf8(name) : std::string();
    PhysicMaterial* material = PhysicMaterial::CreateDynamicsMaterial(text.c_str());
    if (material != nullptr && mat != nullptr)
        BindManagedWrapper(mat, material);
}

float PhysicMaterial_Get_Custom_PropDynamicFriction(PhysicMaterial& self)
{
    return self.GetDynamicFriction();
}

void PhysicMaterial_Set_Custom_PropDynamicFriction(PhysicMaterial& self, float value)
{
    self.SetDynamicFriction(value);
}

float PhysicMaterial_Get_Custom_PropStaticFriction(PhysicMaterial& self)
{
    return self.GetStaticFriction();
}

void PhysicMaterial_Set_Custom_PropStaticFriction(PhysicMaterial& self, float value)
{
    self.SetStaticFriction(value);
}

float PhysicMaterial_Get_Custom_PropBounciness(PhysicMaterial& self)
{
    return self.GetBounciness();
}

void PhysicMaterial_Set_Custom_PropBounciness(PhysicMaterial& self, float value)
{
    self.SetBounciness(value);
}

float PhysicMaterial_Get_Custom_PropDynamicFriction2(ScriptingObject*)
{
    return 0.0f;
}

void PhysicMaterial_Set_Custom_PropDynamicFriction2(ScriptingObject*, float)
{
}

float PhysicMaterial_Get_Custom_PropStaticFriction2(ScriptingObject*)
{
    return 0.0f;
}

void PhysicMaterial_Set_Custom_PropStaticFriction2(ScriptingObject*, float)
{
}

int32_t PhysicMaterial_Get_Custom_PropFrictionCombine(PhysicMaterial& self)
{
    return self.GetFrictionCombine();
}

void PhysicMaterial_Set_Custom_PropFrictionCombine(PhysicMaterial& self, int32_t value)
{
    self.SetFrictionCombine(value);
}

int32_t PhysicMaterial_Get_Custom_PropBounceCombine(PhysicMaterial& self)
{
    return self.GetBounceCombine();
}

void PhysicMaterial_Set_Custom_PropBounceCombine(PhysicMaterial& self, int32_t value)
{
    self.SetBounceCombine(value);
}
