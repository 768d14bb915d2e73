// The constant force's and physic material's script members over the real kit: vectors read back
// exactly as written, combine modes in script numbering, and the four inert members.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// The natives as the generated tables declare them.
void ConstantForce_CUSTOM_INTERNAL_get_force(ConstantForce& self, Vector3f* value);
void ConstantForce_CUSTOM_INTERNAL_set_force(ConstantForce& self, const Vector3f* value);
void ConstantForce_CUSTOM_INTERNAL_get_relativeTorque(ConstantForce& self, Vector3f* value);
void ConstantForce_CUSTOM_INTERNAL_set_relativeTorque(ConstantForce& self, const Vector3f* value);
float PhysicMaterial_Get_Custom_PropBounciness(PhysicMaterial& self);
void PhysicMaterial_Set_Custom_PropBounciness(PhysicMaterial& self, float value);
int32_t PhysicMaterial_Get_Custom_PropFrictionCombine(PhysicMaterial& self);
void PhysicMaterial_Set_Custom_PropFrictionCombine(PhysicMaterial& self, int32_t value);
int32_t PhysicMaterial_Get_Custom_PropBounceCombine(PhysicMaterial& self);
void PhysicMaterial_Set_Custom_PropBounceCombine(PhysicMaterial& self, int32_t value);
float PhysicMaterial_Get_Custom_PropDynamicFriction2(ScriptingObject* self);
void PhysicMaterial_Set_Custom_PropDynamicFriction2(ScriptingObject* self, float value);
float PhysicMaterial_Get_Custom_PropStaticFriction2(ScriptingObject* self);
void PhysicMaterial_Set_Custom_PropStaticFriction2(ScriptingObject* self, float value);

namespace
{
using PhysicMaterialBindingsTest = PhysicsWorldTest;

TEST_F(PhysicMaterialBindingsTest, ConstantForceVectorsReadBackExactlyAsWritten)
{
    GameObject* pushed = Keep(CreateGameObjectWithComponents("Pushed", "Transform", "ConstantForce", nullptr));
    ConstantForce& push = *static_cast<ConstantForce*>(pushed->FindComponentOfType(g_ConstantForceClassRecord));
    const Vector3f force(1e30f, -0.0f, 3.25f);
    ConstantForce_CUSTOM_INTERNAL_set_force(push, &force);
    const Vector3f torque(0.1f, 0.2f, -7.0f);
    ConstantForce_CUSTOM_INTERNAL_set_relativeTorque(push, &torque);
    Vector3f read(0, 0, 0);
    ConstantForce_CUSTOM_INTERNAL_get_force(push, &read);
    EXPECT_EQ(force, read);
    EXPECT_TRUE(std::signbit(read.y));
    ConstantForce_CUSTOM_INTERNAL_get_relativeTorque(push, &read);
    EXPECT_EQ(torque, read);
    EXPECT_EQ(Vector3f(0, 0, 0), push.GetRelativeForce());
}

TEST_F(PhysicMaterialBindingsTest, MaterialMembersUseScriptNumberingAndTheInertOnesReadZero)
{
    PhysicMaterial* material = PhysicMaterial::CreateDynamicsMaterial("Scripted");
    ASSERT_NE(nullptr, material);
    PhysicMaterial_Set_Custom_PropFrictionCombine(*material, 1);
    EXPECT_EQ(2, material->frictionCombine);
    EXPECT_EQ(1, PhysicMaterial_Get_Custom_PropFrictionCombine(*material));
    PhysicMaterial_Set_Custom_PropBounceCombine(*material, 2);
    EXPECT_EQ(1, material->bounceCombine);
    EXPECT_EQ(2, PhysicMaterial_Get_Custom_PropBounceCombine(*material));
    PhysicMaterial_Set_Custom_PropBounciness(*material, 3.0f);
    EXPECT_EQ(1.0f, PhysicMaterial_Get_Custom_PropBounciness(*material));

    PhysicMaterial_Set_Custom_PropDynamicFriction2(nullptr, 5.0f);
    PhysicMaterial_Set_Custom_PropStaticFriction2(nullptr, 5.0f);
    EXPECT_EQ(0.0f, PhysicMaterial_Get_Custom_PropDynamicFriction2(nullptr));
    EXPECT_EQ(0.0f, PhysicMaterial_Get_Custom_PropStaticFriction2(nullptr));
    EXPECT_EQ(0.6f, material->GetDynamicFriction());
    EXPECT_EQ(0.6f, material->GetStaticFriction());
    DestroyObjectNow(material);
}
} // namespace
