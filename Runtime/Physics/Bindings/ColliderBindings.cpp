// The natives of area 67 for the colliders: enabling, the trigger flag, the contact offset, the
// attached rigid body, the world bounds and their closest point, and the primitives', the mesh
// collider's and the capsule's shape values.
// A null or destroyed collider never reaches them (the registered entries raise first).
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <cstdint>

bool Collider_Get_Custom_PropEnabled(Collider& self)
{
    return self.GetEnabled();
}

void Collider_Set_Custom_PropEnabled(Collider& self, uint8_t value)
{
    self.SetEnabled(value != 0);
}

ScriptingObject* Collider_Get_Custom_PropAttachedRigidbody(Collider& self)
{
    Rigidbody* body = self.GetAttachedRigidbody();
    return body != nullptr ? GetManagedWrapper(body) : nullptr;
}

bool Collider_Get_Custom_PropIsTrigger(Collider& self)
{
    return self.GetIsTrigger();
}

void Collider_Set_Custom_PropIsTrigger(Collider& self, uint8_t value)
{
    self.SetIsTrigger(value != 0);
}

float Collider_Get_Custom_PropContactOffset(Collider& self)
{
    return self.GetContactOffset();
}

void Collider_Set_Custom_PropContactOffset(Collider& self, float value)
{
    self.SetContactOffset(value);
}

ScriptingObject* Collider_Get_Custom_PropMaterial(Collider& self)
{
    PhysicMaterial* copy = GetColliderOwnMaterial(self);
    return copy != nullptr ? GetManagedWrapper(copy) : nullptr;
}

void Collider_Set_Custom_PropMaterial(Collider& self, ScriptingObject* value)
{
    // A null material is no error: id 0 gives the shape the kit's first material.
    self.SetMaterial(GetInstanceIDOfManagedObject(value));
}

ScriptingObject* Collider_Get_Custom_PropSharedMaterial(Collider& self)
{
    Object* material = self.GetMaterial() != 0 ? Object::FindByInstanceID(self.GetMaterial()) : nullptr;
    return material != nullptr && material->IsDerivedFrom(g_PhysicMaterialClassRecord) ? GetManagedWrapper(material)
                                                                                         : nullptr;
}

void Collider_Set_Custom_PropSharedMaterial(Collider& self, ScriptingObject* value)
{
    self.SetMaterial(GetInstanceIDOfManagedObject(value));
}

void Collider_CUSTOM_INTERNAL_CALL_ClosestPointOnBounds(Collider& self, const Vector3f* position, Vector3f* value)
{
    float squaredDistance = 0.0f;
    self.ClosestPointOnBounds(*position, *value, squaredDistance);
}

void Collider_CUSTOM_INTERNAL_get_bounds(Collider& self, AABB* value)
{
    self.GetWorldBounds(value->m_Center, value->m_Extent);
}

void BoxCollider_CUSTOM_INTERNAL_get_center(BoxCollider& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void BoxCollider_CUSTOM_INTERNAL_set_center(BoxCollider& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

void BoxCollider_CUSTOM_INTERNAL_get_size(BoxCollider& self, Vector3f* value)
{
    *value = self.GetSize();
}

void BoxCollider_CUSTOM_INTERNAL_set_size(BoxCollider& self, const Vector3f* value)
{
    self.SetSize(*value);
}

void SphereCollider_CUSTOM_INTERNAL_get_center(SphereCollider& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void SphereCollider_CUSTOM_INTERNAL_set_center(SphereCollider& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

float SphereCollider_Get_Custom_PropRadius(SphereCollider& self)
{
    return self.GetRadius();
}

void SphereCollider_Set_Custom_PropRadius(SphereCollider& self, float value)
{
    self.SetRadius(value);
}

void CapsuleCollider_CUSTOM_INTERNAL_get_center(CapsuleCollider& self, Vector3f* value)
{
    *value = self.GetCenter();
}

void CapsuleCollider_CUSTOM_INTERNAL_set_center(CapsuleCollider& self, const Vector3f* value)
{
    self.SetCenter(*value);
}

float CapsuleCollider_Get_Custom_PropRadius(CapsuleCollider& self)
{
    return self.GetRadius();
}

void CapsuleCollider_Set_Custom_PropRadius(CapsuleCollider& self, float value)
{
    self.SetRadius(value);
}

float CapsuleCollider_Get_Custom_PropHeight(CapsuleCollider& self)
{
    return self.GetHeight();
}

void CapsuleCollider_Set_Custom_PropHeight(CapsuleCollider& self, float value)
{
    self.SetHeight(value);
}

int32_t CapsuleCollider_Get_Custom_PropDirection(CapsuleCollider& self)
{
    return self.GetDirection();
}

void CapsuleCollider_Set_Custom_PropDirection(CapsuleCollider& self, int32_t value)
{
    self.SetDirection(value);
}

ScriptingObject* MeshCollider_Get_Custom_PropSharedMesh(MeshCollider& self)
{
    return GetManagedWrapper(self.ResolveMesh());
}

void MeshCollider_Set_Custom_PropSharedMesh(MeshCollider& self, ScriptingObject* value)
{
    self.SetSharedMesh(GetInstanceIDOfManagedObject(value));
}

bool MeshCollider_Get_Custom_PropConvex(MeshCollider& self)
{
    return self.GetConvex();
}

void MeshCollider_Set_Custom_PropConvex(MeshCollider& self, uint8_t value)
{
    self.SetConvex(value != 0);
}

bool MeshCollider_Get_Custom_PropInflateMesh(MeshCollider& self)
{
    return self.GetInflateMesh();
}

void MeshCollider_Set_Custom_PropInflateMesh(MeshCollider& self, uint8_t value)
{
    self.SetInflateMesh(value != 0);
}

float MeshCollider_Get_Custom_PropSkinWidth(MeshCollider& self)
{
    return self.GetSkinWidth();
}

void MeshCollider_Set_Custom_PropSkinWidth(MeshCollider& self, float value)
{
    self.SetSkinWidth(value);
}
