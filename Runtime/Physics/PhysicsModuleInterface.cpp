#include "Runtime/Physics/PhysicsModuleInterface.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
Vector3f ToVector(const float v[3])
{
    return Vector3f(v[0], v[1], v[2]);
}

void StoreVector(const Vector3f& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The capsule's axis turned onto y: the description gives a capsule's size along y.
Quaternionf CapsuleAxisFromY(int32_t direction)
{
    if (direction == 0)
        return QuaternionFromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    if (direction == 2)
        return QuaternionFromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// The engine's samples (two material bytes, the first with the tessellation flag) as the kit keeps
// them; the strided source is copied, so any stride of at least a sample works.
bool ToKitSamples(const PhysicsHeightFieldDescription& description, dynamic_array<PhysicsKit::KitHeightFieldSample>& out,
                  PhysicsKit::KitHeightFieldDesc& desc)
{
    if (description.rows <= 0 || description.columns <= 0 || description.samples == nullptr ||
        description.format != kPhysicsHeightFieldFormatS16TM ||
        description.sampleStride < sizeof(PhysicsHeightFieldSample))
        return false;
    const size_t count = size_t(description.rows) * size_t(description.columns);
    out.resize_uninitialized(count);
    const uint8_t* source = static_cast<const uint8_t*>(description.samples);
    for (size_t i = 0; i < count; ++i)
    {
        PhysicsHeightFieldSample sample;
        std::memcpy(&sample, source + i * description.sampleStride, sizeof(sample));
        out[i].height = sample.height;
        out[i].materialIndex = static_cast<uint8_t>(sample.materialIndex0 & 0x7F);
    }
    desc.nbRows = static_cast<uint32_t>(description.rows);
    desc.nbColumns = static_cast<uint32_t>(description.columns);
    desc.samples = out.data();
    desc.thickness = description.thickness;
    return true;
}

class PhysicsModuleInterface final : public PhysicsInterface
{
public:
    void VisitCollidersInBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                             uint32_t layerMask, TriggerQueryMode triggerMode, ColliderVisitor& visitor) override
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->GetSceneQueryContext().OverlapBoxVisit(center, halfExtents, rotation, layerMask, triggerMode,
                                                            visitor);
    }

    bool GetColliderShapeInfo(Collider* collider, ColliderShapeInfo& info) override;

    void GetCollidersInHierarchy(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                 dynamic_array<Collider*>& colliders) override
    {
        dynamic_array<Component*> found(kMemTempAlloc);
        CollectComponentsInHierarchy(gameObject, includeInactive, g_ColliderClassRecord, found);
        const size_t first = colliders.size();
        for (Component* component : found)
            colliders.push_back(static_cast<Collider*>(component));
        if (includeDisabled)
            return;
        // The last collider takes a disabled one's place and is looked at next.
        for (size_t i = first; i < colliders.size();)
        {
            if (colliders[i]->GetEnabled())
            {
                ++i;
                continue;
            }
            colliders[i] = colliders.back();
            colliders.pop_back();
        }
    }

    void SetRigidbodyState(Component& component, const RigidbodyState& state) override
    {
        Rigidbody& body = static_cast<Rigidbody&>(component);
        body.SetPosition(ToVector(state.position));
        body.SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
        body.SetVelocity(ToVector(state.velocity));
        body.SetAngularVelocity(ToVector(state.angularVelocity));
    }

    void GetRigidbodyState(Component& component, RigidbodyState& state) override
    {
        const Rigidbody& body = static_cast<const Rigidbody&>(component);
        StoreVector(body.GetPosition(), state.position);
        const Quaternionf rotation = body.GetRotation();
        state.rotation[0] = rotation.x;
        state.rotation[1] = rotation.y;
        state.rotation[2] = rotation.z;
        state.rotation[3] = rotation.w;
        StoreVector(body.GetVelocity(), state.velocity);
        StoreVector(body.GetAngularVelocity(), state.angularVelocity);
    }

    void GetRigidbodyVelocity(const Component& body, float velocity[3]) override
    {
        StoreVector(static_cast<const Rigidbody&>(body).GetVelocity(), velocity);
    }

    void GetGravity(float gravity[3]) override
    {
        if (const PhysicsManager* manager = GetPhysicsManager())
            StoreVector(manager->GetGravity(), gravity);
    }

    bool IsRigidbodyKinematic(const Component& body) override
    {
        return static_cast<const Rigidbody&>(body).IsKinematic();
    }

    void SetCapsuleHeight(Component& capsule, float height) override
    {
        static_cast<CapsuleCollider&>(capsule).SetHeight(height);
    }

    ScriptingObject* CreateManagedCollision(const Collision& collision) override
    {
        return ::CreateManagedCollision(collision);
    }

    int32_t GetColliderMaterial(Collider& collider) override { return collider.GetMaterial(); }
    int32_t GetMeshColliderMesh(Component& meshCollider) override
    {
        return meshCollider.IsDerivedFrom(g_MeshColliderClassRecord)
                   ? static_cast<const MeshCollider&>(meshCollider).GetSharedMesh()
                   : 0;
    }

    PhysicsMeshShape* CreateKitMeshFromMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                            int32_t scaleFlags, float skinWidth) override
    {
        return CreateCollisionMesh(mesh, convex, inflate, transform, scaleFlags, skinWidth);
    }

    bool CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool cookingOption,
                         dynamic_array<uint8_t>& bytes) override
    {
        if (BakeCollisionMeshData(mesh, convex, inflate, cookingOption, bytes))
            return true;
        bytes.free_memory();
        return false;
    }

    void ReleaseKitObject(PhysicsMeshShape* object) override
    {
        if (object != nullptr)
            object->release();
    }

    PhysicsMeshShape* CreateKitHeightField(const PhysicsHeightFieldDescription& description) override
    {
        PhysicsKit::KitSdk* sdk = PhysicsKit::GetSdk();
        dynamic_array<PhysicsKit::KitHeightFieldSample> samples(kMemTempAlloc);
        PhysicsKit::KitHeightFieldDesc desc;
        if (sdk == nullptr || !ToKitSamples(description, samples, desc))
            return nullptr;
        return sdk->createHeightField(desc);
    }

    void ReleaseKitTriangleMesh(PhysicsMeshShape* mesh) override { ReleaseKitObject(mesh); }
    void ReleaseKitConvexMesh(PhysicsMeshShape* mesh) override { ReleaseKitObject(mesh); }

    PhysicsMeshShape* CreateKitMeshFromBytes(bool convex, const void* bytes, uint32_t byteCount) override
    {
        if (bytes == nullptr || byteCount == 0)
            return nullptr;
        return ReadBakedCollisionMesh(static_cast<const uint8_t*>(bytes), byteCount, convex);
    }

    void FreeBlock(void* block) override { ::operator delete(block); }

    bool ModifyKitHeightField(PhysicsMeshShape& field, int32_t startRow, int32_t startColumn,
                              const PhysicsHeightFieldDescription& description) override
    {
        dynamic_array<PhysicsKit::KitHeightFieldSample> samples(kMemTempAlloc);
        PhysicsKit::KitHeightFieldDesc desc;
        if (startRow < 0 || startColumn < 0 || !ToKitSamples(description, samples, desc))
            return false;
        return static_cast<PhysicsKit::KitHeightField&>(field).modifySamples(
            static_cast<uint32_t>(startRow), static_cast<uint32_t>(startColumn), desc);
    }
};

bool PhysicsModuleInterface::GetColliderShapeInfo(Collider* collider, ColliderShapeInfo& info)
{
    if (collider == nullptr || !collider->IsDerivedFrom(g_ColliderClassRecord))
        return false;
    const Transform* transform = TransformOf(*collider);
    if (transform == nullptr)
        return false;
    info.collider = collider;
    info.mesh = nullptr;
    if (collider->IsDerivedFrom(g_BoxColliderClassRecord))
    {
        const BoxCollider& box = static_cast<const BoxCollider&>(*collider);
        info.kind = kColliderShapeBox;
        info.center = box.GetWorldCenter();
        info.rotation = transform->GetRotation();
        info.size = box.GetScaledHalfExtents() * 2.0f;
        return true;
    }
    if (collider->IsDerivedFrom(g_SphereColliderClassRecord))
    {
        const SphereCollider& sphere = static_cast<const SphereCollider&>(*collider);
        const Vector3f scale = Abs(transform->GetLossyScale());
        const float diameter = 2.0f * std::fabs(sphere.GetRadius()) * std::max({scale.x, scale.y, scale.z});
        info.kind = kColliderShapeSphere;
        info.center = sphere.GetWorldCenter();
        info.rotation = transform->GetRotation();
        info.size = Vector3f(diameter, diameter, diameter);
        return true;
    }
    if (collider->IsDerivedFrom(g_CapsuleColliderClassRecord))
    {
        const CapsuleCollider& capsule = static_cast<const CapsuleCollider&>(*collider);
        float radius = 0.0f, cylinder = 0.0f;
        capsule.ComputeShapeDimensions(radius, cylinder);
        info.kind = kColliderShapeCapsule;
        info.center = capsule.GetWorldCenter();
        info.rotation = transform->GetRotation() * CapsuleAxisFromY(capsule.GetDirection());
        info.size = Vector3f(2.0f * radius, cylinder + 2.0f * radius, 2.0f * radius);
        return true;
    }
    if (collider->IsDerivedFrom(g_MeshColliderClassRecord))
    {
        Mesh* mesh = static_cast<const MeshCollider&>(*collider).ResolveMesh();
        if (mesh == nullptr)
            return false;
        const Matrix3x3f rotationAndScale = transform->GetWorldRotationAndScale();
        info.kind = kColliderShapeMesh;
        transform->GetPositionAndRotation(info.center, info.rotation);
        info.size = Vector3f(rotationAndScale.Get(0, 0), rotationAndScale.Get(1, 1), rotationAndScale.Get(2, 2));
        info.mesh = mesh;
        return true;
    }
    // Other kinds have no description.
    return false;
}

template<class T>
void WriteField(ScriptingObjectPtr object, int32_t offset, const T& value)
{
    if (offset >= 0)
        std::memcpy(reinterpret_cast<uint8_t*>(object) + offset, &value, sizeof(T));
}

void WriteReference(ScriptingObjectPtr object, int32_t offset, ScriptingObjectPtr value)
{
    if (offset >= 0)
        ScriptingStoreReference(reinterpret_cast<uint8_t*>(object) + offset, value);
}

// A managed "ContactPoint": all 32-bit fields, so the runtime lays it out without padding.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID;
    int32_t otherColliderInstanceID;
    float separation;
};
static_assert(sizeof(ManagedContactPoint) == 36, "a contact point is nine 4-byte fields");

int32_t InstanceIDOf(const Collider* collider)
{
    return collider != nullptr ? collider->GetInstanceID() : 0;
}

constinit PhysicsModuleInterface* g_Interface = nullptr;
} // namespace

void CreatePhysicsModuleInterface()
{
    if (g_Interface != nullptr)
        return;
    void* memory = NewWithLabel(sizeof(PhysicsModuleInterface), kMemPhysics, 16, __FILE__, __LINE__);
    g_Interface = new (memory) PhysicsModuleInterface();
    SetPhysicsInterface(g_Interface);
}

void DestroyPhysicsModuleInterface()
{
    if (g_Interface == nullptr)
        return;
    if (GetPhysicsInterface() == g_Interface)
        SetPhysicsInterface(nullptr);
    // The object holds nothing: freed without a destructor, as it was made.
    DeleteWithLabel(g_Interface, kMemPhysics);
    g_Interface = nullptr;
}

ScriptingObjectPtr CreateManagedCollision(const Collision& collision)
{
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    if (classes.collision == nullptr || classes.contactPoint == nullptr ||
        classes.contactPointElementSize != static_cast<int32_t>(sizeof(ManagedContactPoint)))
        return nullptr;
    // The second side sees the record as stored; the first sees it from the other end.
    const bool second = collision.side;
    Rigidbody* body = second ? collision.bodyA : collision.bodyB;
    Collider* collider = second ? collision.colliderA : collision.colliderB;
    const Vector3f relativeVelocity = second ? collision.relativeVelocity : collision.relativeVelocity * -1.0f;
    const Collider* thisCollider = second ? collision.colliderB : collision.colliderA;
    const Collider* otherCollider = second ? collision.colliderA : collision.colliderB;

    ScriptingArrayPtr contacts =
        CreateScriptingArray(classes.contactPoint, classes.contactPointElementSize, collision.contacts.size());
    if (contacts == nullptr)
        return nullptr;
    for (size_t i = 0; i < collision.contacts.size(); ++i)
    {
        const ContactRecord& record = collision.contacts[i];
        const ManagedContactPoint element{record.point, second ? record.normal * -1.0f : record.normal,
                                          InstanceIDOf(thisCollider), InstanceIDOf(otherCollider), record.separation};
        std::memcpy(GetScriptingArrayElementPtr(contacts, i, sizeof(ManagedContactPoint)), &element, sizeof(element));
    }
    ScriptingObjectPtr managed = ScriptingObjectNew(classes.collision);
    if (managed == nullptr)
        return nullptr;
    const CollisionLayout& layout = classes.collisionLayout;
    WriteField(managed, layout.impulse, collision.impulse);
    WriteField(managed, layout.relativeVelocity, relativeVelocity);
    WriteReference(managed, layout.rigidbody, GetManagedWrapper(body));
    WriteReference(managed, layout.collider, GetManagedWrapper(collider));
    WriteReference(managed, layout.contacts, contacts);
    return managed;
}
