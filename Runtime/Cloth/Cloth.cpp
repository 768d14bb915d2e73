#include "Runtime/Cloth/Cloth.h"

#include "Platform/PhysicsKit/ClothKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Cloth/ClothModule.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CollisionMeshExtraction.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>

constinit ClassRecord g_ClothClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                            kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace ClothMessages
{
const char* const kGreaterOrEqualZero = "value must be greater than or equal to 0";
const char* const kSmallerOrEqualOne = "value must be smaller than or equal to 1";
const char* const kGreaterThanZero = "value must be greater than 0";
const char* const kGreaterOrEqualOne = "value must be greater than or equal to 1";
const char* const kMissingRenderer = "Cannot initialize Cloth: Missing SkinnedMeshRenderer component";
const char* const kScaleIsZero = "Cannot initialise Cloth: scale is zero!";
const char* const kUnableToExtract = "Cannot initialize Cloth: Unable to extract collision mesh";
const char* const kAllParticlesFixed = "All cloth particles are fixed so the Cloth component is not initialized";
const char* const kCouldNotCreateFabric = "Cannot initialize Cloth: Could not create PhysX PxClothFabric";
} // namespace ClothMessages

namespace
{
using namespace PhysicsKit;

const char* const kClothSource = "Runtime/Cloth/Cloth";
const float kUnconstrained = 3.4028235e38f;
const float kMinimumRootScale = 1.1920929e-7f;
const float kDefaultFadeTime = 0.1f;

// One stored collider reference.
template<const char* const* TypeName>
struct ColliderReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return *TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};
const char* const kCapsuleReferenceType = "PPtr<CapsuleCollider>";
const char* const kSphereReferenceType = "PPtr<SphereCollider>";
typedef ColliderReference<&kCapsuleReferenceType> CapsuleReference;
typedef ColliderReference<&kSphereReferenceType> SphereReference;

struct SpherePairReference
{
    SphereReference first;
    SphereReference second;

    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

void LogRangeError(const char* message)
{
    EmitLogMessage(message, 0, kClothSource, 0, kLogModeError, 0, 0, 0);
}

void LogWithContext(const char* message, uint32_t mode, int32_t instanceID)
{
    EmitLogMessage(message, 0, kClothSource, 0, mode, instanceID, 0, 0);
}

// [0, 1] with the two messages; a NaN passes both ordinary comparisons.
float CheckUnitRange(float value)
{
    if (value < 0.0f)
    {
        LogRangeError(ClothMessages::kGreaterOrEqualZero);
        return 0.0f;
    }
    if (value > 1.0f)
    {
        LogRangeError(ClothMessages::kSmallerOrEqualOne);
        return 1.0f;
    }
    return value;
}

float CheckAtLeast(float value, float bound, const char* message)
{
    if (value < bound)
    {
        LogRangeError(message);
        return bound;
    }
    return value;
}

// Differs when any component compares unequal, so a NaN always does.
bool Differs(const Vector3f& a, const Vector3f& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

Object* ResolveReference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

template<class T>
T* ResolveCollider(int32_t instanceID, const ClassRecord& type)
{
    Object* object = ResolveReference(instanceID);
    return object != nullptr && object->IsDerivedFrom(type) ? static_cast<T*>(object) : nullptr;
}

const Vector3f& StreamEntry(const uint8_t* stream, uint32_t index, int stride)
{
    return *reinterpret_cast<const Vector3f*>(stream + static_cast<size_t>(index) * static_cast<size_t>(stride));
}

void WriteStreamEntry(uint8_t* stream, uint32_t index, int stride, const Vector3f& value)
{
    *reinterpret_cast<Vector3f*>(stream + static_cast<size_t>(index) * static_cast<size_t>(stride)) = value;
}

void ReadBounds(KitCloth& cloth, Vector3f& center, Vector3f& extents)
{
    const KitBounds bounds = cloth.getWorldBounds(1.0f);
    center = (bounds.minimum + bounds.maximum) * 0.5f;
    extents = (bounds.maximum - bounds.minimum) * 0.5f;
}
} // namespace

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_StretchingStiffness(1.0f), m_BendingStiffness(0.0f), m_UseTethers(true),
      m_UseGravity(true), m_Damping(0.0f), m_ExternalAcceleration(0.0f, 0.0f, 0.0f),
      m_RandomAcceleration(0.0f, 0.0f, 0.0f), m_WorldVelocityScale(0.5f), m_WorldAccelerationScale(1.0f),
      m_Friction(0.5f), m_CollisionMassScale(0.0f), m_UseContinuousCollision(true), m_UseVirtualParticles(true),
      m_SolverFrequency(120.0f), m_SleepThreshold(0.1f), m_Coefficients(kMemDynamicArray),
      m_CapsuleColliders(kMemDynamicArray), m_SphereColliders(kMemDynamicArray), m_BoundsCenter(0.0f, 0.0f, 0.0f),
      m_BoundsExtents(0.0f, 0.0f, 0.0f), m_SphereColliderInstances(kMemDynamicArray),
      m_CollisionSpheres(kMemDynamicArray), m_PhysicsCloth(nullptr), m_ClothScene(nullptr), m_MeshReference(0),
      m_ParticleCount(0), m_MeshVertexCount(0), m_VertexToParticle(kMemVertexData), m_Triangles(kMemVertexData),
      m_Vertices(kMemVertexData), m_Normals(kMemVertexData), m_SkinnedPositions(nullptr), m_SkinnedNormals(nullptr),
      m_SkinnedStride(0), m_CurrentBlend(0.0f), m_TargetBlend(1.0f), m_FadeTime(kDefaultFadeTime),
      m_SuspensionCount(0), m_SleptByComponent(false), m_WakeRequested(false), m_TeleportRequested(true),
      m_HasFixedParticles(false), m_LastRootPosition(0.0f, 0.0f, 0.0f), m_LateUpdateNode(this)
{
}

Cloth::~Cloth()
{
    Mutex::AutoLock lock(GetClothMutex());
    ReleasePhysicsCloth(false);
}

Object* Cloth::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(Cloth), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Cloth(label, mode);
}

const ClassRecord* Cloth::GetClassRecord() const
{
    return &g_ClothClassRecord;
}

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency", kMetaFlagLightmapField);
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients", kMetaFlagHidden);
    transfer.Align();
    dynamic_array<CapsuleReference> capsules(kMemTempAlloc);
    dynamic_array<SpherePairReference> spheres(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
    {
        capsules.resize(m_CapsuleColliders.size());
        for (size_t i = 0; i < m_CapsuleColliders.size(); ++i)
            capsules[i].instanceID = m_CapsuleColliders[i];
        spheres.resize(m_SphereColliders.size());
        for (size_t i = 0; i < m_SphereColliders.size(); ++i)
        {
            spheres[i].first.instanceID = m_SphereColliders[i].first;
            spheres[i].second.instanceID = m_SphereColliders[i].second;
        }
    }
    transfer.Transfer(capsules, "m_CapsuleColliders");
    transfer.Transfer(spheres, "m_SphereColliders");
    if constexpr (TransferFunction::kIsReading)
    {
        m_CapsuleColliders.resize(capsules.size());
        for (size_t i = 0; i < capsules.size(); ++i)
            m_CapsuleColliders[i] = capsules[i].instanceID;
        m_SphereColliders.resize(spheres.size());
        for (size_t i = 0; i < spheres.size(); ++i)
            m_SphereColliders[i] = ClothSphereColliderPair{spheres[i].first.instanceID, spheres[i].second.instanceID};
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Cloth);

void Cloth::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    for (int32_t& capsule : m_CapsuleColliders)
    {
        CapsuleReference reference;
        reference.instanceID = capsule;
        transfer.Transfer(reference, "data");
        if (transfer.IsWritingBack())
            capsule = reference.instanceID;
    }
    for (ClothSphereColliderPair& pair : m_SphereColliders)
    {
        SphereReference first;
        first.instanceID = pair.first;
        transfer.Transfer(first, "first");
        SphereReference second;
        second.instanceID = pair.second;
        transfer.Transfer(second, "second");
        if (transfer.IsWritingBack())
            pair = ClothSphereColliderPair{first.instanceID, second.instanceID};
    }
}

void Cloth::ResetToDefaults()
{
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120.0f;
    m_SleepThreshold = 0.1f;
}

// ---- Life cycle ---------------------------------------------------------------------------------

void Cloth::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    ApplyParameters();
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        if (m_PhysicsCloth != nullptr)
            m_WakeRequested = true;
        else
            CreatePhysicsCloth();
    }
    else
    {
        ReleasePhysicsCloth(true);
    }
    m_SuspensionCount = 0;
    if (!GetEnabled())
        SetSuspended(true);
}

void Cloth::Deactivate(int mode)
{
    RemoveFromManagerIfAdded(mode);
}

void Cloth::WillDestroyComponent()
{
    Behaviour::WillDestroyComponent();
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        if (renderer->GetAttachedCloth() == this)
            renderer->SetAttachedCloth(nullptr);
}

void Cloth::SetEnabled(bool enabled)
{
    if (GetEnabled() == enabled)
        return;
    Behaviour::SetEnabled(enabled);
    SetSuspended(!enabled);
    if (!enabled)
        return;
    m_CurrentBlend = 0.0f;
    m_TargetBlend = 1.0f;
    m_FadeTime = kDefaultFadeTime;
    m_TeleportRequested = true;
    if (m_PhysicsCloth == nullptr)
        CreatePhysicsCloth();
}

void Cloth::AddToManager()
{
    if (BehaviourUpdateManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, -1);
    m_TeleportRequested = true;
}

void Cloth::RemoveFromManager()
{
    BehaviourUpdateManager::RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::SetSuspended(bool suspend)
{
    m_SuspensionCount += suspend ? 1 : -1;
    if (m_PhysicsCloth == nullptr)
        return;
    if (m_SuspensionCount != 0 && !m_PhysicsCloth->isSleeping())
    {
        m_SleptByComponent = true;
        m_PhysicsCloth->putToSleep();
    }
    else if (m_SleptByComponent)
    {
        m_SleptByComponent = false;
        m_PhysicsCloth->wakeUp();
    }
}

void Cloth::ReleasePhysicsCloth(bool clearRendererLink)
{
    if (m_PhysicsCloth != nullptr)
    {
        KitClothFabric* fabric = m_PhysicsCloth->getFabric();
        m_PhysicsCloth->release();
        fabric->release();
        m_PhysicsCloth = nullptr;
    }
    if (clearRendererLink)
        if (SkinnedMeshRenderer* renderer = FindRenderer())
            if (renderer->GetAttachedCloth() == this)
                renderer->SetAttachedCloth(nullptr);
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
}

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* gameObject = GetGameObject();
    Component* found = gameObject != nullptr ? gameObject->FindComponentOfType(g_SkinnedMeshRendererClassRecord) : nullptr;
    return static_cast<SkinnedMeshRenderer*>(found);
}

Transform* Cloth::FindRootBone() const
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    return renderer != nullptr ? GetSkinnedMeshRootTransform(*renderer) : nullptr;
}

// ---- Settings -----------------------------------------------------------------------------------

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = CheckUnitRange(value);
    if (m_PhysicsCloth == nullptr)
        return;
    KitClothStretchConfig config = m_PhysicsCloth->getStretchConfig(KitClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_PhysicsCloth->setStretchConfig(KitClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0.0f)
    {
        LogRangeError(ClothMessages::kGreaterThanZero);
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        LogRangeError(ClothMessages::kSmallerOrEqualOne);
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_PhysicsCloth == nullptr)
        return;
    for (KitClothFabricPhaseType phase : {KitClothFabricPhaseType::eVERTICAL, KitClothFabricPhaseType::eHORIZONTAL})
    {
        KitClothStretchConfig config = m_PhysicsCloth->getStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_PhysicsCloth->setStretchConfig(phase, config);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    ApplyTethers();
}

void Cloth::ApplyTethers()
{
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setTetherConfig(KitClothTetherConfig{m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f});
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setGravityDisabled(!value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = CheckUnitRange(value);
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setDampingCoefficient(Vector3f(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (!Differs(value, m_ExternalAcceleration))
        return;
    m_ExternalAcceleration = value;
    m_WakeRequested = true;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (!Differs(value, m_RandomAcceleration))
        return;
    m_RandomAcceleration = value;
    m_WakeRequested = true;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (value == m_WorldVelocityScale)
        return;
    m_WorldVelocityScale = value;
    m_WakeRequested = true;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_PhysicsCloth == nullptr)
        return;
    m_PhysicsCloth->setLinearInertiaScale(Vector3f(value, value, value));
    m_PhysicsCloth->setAngularInertiaScale(Vector3f(value, value, value));
}

void Cloth::SetFriction(float value)
{
    m_Friction = CheckUnitRange(value);
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = CheckAtLeast(value, 0.0f, ClothMessages::kGreaterOrEqualZero);
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setClothFlag(kClothSweptContact, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_PhysicsCloth == nullptr)
        return;
    if (!value)
    {
        m_PhysicsCloth->setVirtualParticles(0, nullptr, 0, nullptr);
        return;
    }
    const Vector3f weights(0.33333334f, 0.33333334f, 0.33333334f);
    const size_t triangleCount = m_Triangles.size() / 3;
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(triangleCount * 4);
    for (size_t t = 0; t < triangleCount; ++t)
    {
        indices[t * 4] = m_Triangles[t * 3];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        indices[t * 4 + 3] = 0;
    }
    m_PhysicsCloth->setVirtualParticles(static_cast<uint32_t>(triangleCount), indices.data(), 1, &weights);
}

void Cloth::SetSolverFrequency(float value)
{
    m_SolverFrequency = CheckAtLeast(value, 1.0f, ClothMessages::kGreaterOrEqualOne);
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = CheckAtLeast(value, 0.0f, ClothMessages::kGreaterOrEqualZero);
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setSleepLinearVelocity(m_SleepThreshold);
}

void Cloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    if (coefficients != nullptr && !m_Coefficients.empty())
        std::copy(coefficients, coefficients + m_Coefficients.size(), m_Coefficients.data());
}

void Cloth::SetEnabledFading(bool enabled, float fadeTime)
{
    if (enabled && !GetEnabled())
        SetEnabled(true);
    m_TargetBlend = enabled ? 1.0f : 0.0f;
    m_FadeTime = fadeTime;
}

void Cloth::ApplyParameters()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    if (m_PhysicsCloth != nullptr)
    {
        ApplyTethers();
        m_PhysicsCloth->setGravityDisabled(!m_UseGravity);
    }
    SetDamping(m_Damping);
    if (m_PhysicsCloth != nullptr)
    {
        m_PhysicsCloth->setLinearInertiaScale(
            Vector3f(m_WorldAccelerationScale, m_WorldAccelerationScale, m_WorldAccelerationScale));
        m_PhysicsCloth->setAngularInertiaScale(
            Vector3f(m_WorldAccelerationScale, m_WorldAccelerationScale, m_WorldAccelerationScale));
    }
    SetFriction(m_Friction);
    m_CollisionMassScale = CheckAtLeast(m_CollisionMassScale, 0.0f, ClothMessages::kGreaterOrEqualZero);
    if (m_PhysicsCloth != nullptr)
    {
        m_PhysicsCloth->setCollisionMassScale(m_CollisionMassScale);
        m_PhysicsCloth->setClothFlag(kClothSweptContact, m_UseContinuousCollision);
    }
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// ---- Construction -------------------------------------------------------------------------------

void Cloth::RemoveDegenerateTriangles(dynamic_array<uint16_t>& triangles)
{
    size_t count = triangles.size() - triangles.size() % 3;
    size_t i = 0;
    while (i < count)
    {
        const uint16_t a = triangles[i];
        const uint16_t b = triangles[i + 1];
        const uint16_t c = triangles[i + 2];
        if (a == b || c == b || c == a)
        {
            triangles[i] = triangles[count - 3];
            triangles[i + 1] = triangles[count - 2];
            triangles[i + 2] = triangles[count - 1];
            count -= 3;
            continue;
        }
        i += 3;
    }
    triangles.resize(count);
}

void Cloth::ComputeParticleNormals(const dynamic_array<Vector3f>& positions, const dynamic_array<uint16_t>& triangles,
                                   dynamic_array<Vector3f>& normals)
{
    normals.resize(positions.size());
    std::fill(normals.begin(), normals.end(), Vector3f(0.0f, 0.0f, 0.0f));
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const uint16_t a = triangles[t];
        const uint16_t b = triangles[t + 1];
        const uint16_t c = triangles[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size())
            continue;
        const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] = normals[a] + n;
        normals[b] = normals[b] + n;
        normals[c] = normals[c] + n;
    }
    for (Vector3f& normal : normals)
    {
        const float length = Magnitude(normal);
        normal = length > 1e-5f ? normal / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

void Cloth::CreatePhysicsCloth()
{
    if (m_PhysicsCloth != nullptr)
    {
        KitClothFabric* fabric = m_PhysicsCloth->getFabric();
        m_PhysicsCloth->release();
        fabric->release();
        m_PhysicsCloth = nullptr;
    }
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer != nullptr && renderer->GetAttachedCloth() == this)
        renderer->SetAttachedCloth(nullptr);
    const uint32_t previousVertexCount = m_MeshVertexCount;
    m_ParticleCount = 0;
    m_MeshVertexCount = 0;
    if (renderer == nullptr)
    {
        LogWithContext(ClothMessages::kMissingRenderer, kLogModeError, GetInstanceID());
        return;
    }
    renderer->SetAttachedCloth(this);
    renderer->UpdateCachedMesh();
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform* root = GetSkinnedMeshRootTransform(*renderer);
    if (root == nullptr)
        return;
    if (Magnitude(root->GetLossyScale()) < kMinimumRootScale)
    {
        LogWithContext(ClothMessages::kScaleIsZero, kLogModeWarning, GetInstanceID());
        return;
    }
    m_LastRootPosition = root->GetPosition();
    Object* built = ResolveReference(m_MeshReference);
    if ((built != nullptr && built != mesh) ||
        (previousVertexCount != 0 && previousVertexCount != mesh->GetVertexCount()))
        m_Coefficients.free_memory();
    m_MeshReference = mesh->GetInstanceID();
    if (!ExtractCollisionMesh(*mesh, m_Vertices, m_Triangles, m_VertexToParticle))
    {
        LogWithContext(ClothMessages::kUnableToExtract, kLogModeError, GetInstanceID());
        return;
    }
    m_ParticleCount = static_cast<uint32_t>(m_Vertices.size());
    m_MeshVertexCount = static_cast<uint32_t>(m_VertexToParticle.size());
    RemoveDegenerateTriangles(m_Triangles);
    ComputeParticleNormals(m_Vertices, m_Triangles, m_Normals);
    BuildKitCloth(*renderer, *root);
}

bool Cloth::BuildKitCloth(SkinnedMeshRenderer&, Transform& root)
{
    ClothInterface* module = GetClothInterface();
    KitClothScene* scene = module != nullptr ? module->GetOrCreateClothScene() : nullptr;
    m_ClothScene = scene;
    if (scene == nullptr)
        return false;
    const Vector3f gravity = scene->getGravity();
    const Quaternionf rotation = root.GetRotation();
    m_Coefficients.resize(m_ParticleCount, ClothConstrainCoefficients{kUnconstrained, kUnconstrained});
    m_HasFixedParticles = false;
    const Matrix3x3f rotationScale = root.GetWorldRotationAndScale();
    for (Vector3f& position : m_Vertices)
        position = rotationScale.MultiplyVector3(position);
    dynamic_array<KitClothParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(m_ParticleCount);
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] = KitClothParticle{m_Vertices[i], free ? 1.0f : 0.0f};
        anyFree = anyFree || free;
        m_HasFixedParticles = m_HasFixedParticles || !free;
    }
    if (!anyFree)
    {
        LogWithContext(ClothMessages::kAllParticlesFixed, kLogModeLog, GetInstanceID());
        return false;
    }
    KitClothMeshDesc desc;
    desc.points = KitClothStridedData{&particles[0].pos, sizeof(KitClothParticle), m_ParticleCount};
    desc.invMasses = KitClothStridedData{&particles[0].invWeight, sizeof(KitClothParticle), m_ParticleCount};
    desc.triangles = KitClothStridedData{m_Triangles.data(), 6, static_cast<uint32_t>(m_Triangles.size() / 3)};
    desc.flags = kClothMesh16BitIndices;
    const Vector3f localGravity = RotateByQuaternion(Conjugate(rotation), gravity);
    KitClothFabric* fabric = KitClothFabricCreate(desc, localGravity, true);
    if (fabric == nullptr)
    {
        LogWithContext(ClothMessages::kCouldNotCreateFabric, kLogModeError, GetInstanceID());
        return false;
    }
    m_PhysicsCloth = KitCreateCloth(KitPose(), *fabric, particles.data(), 0);
    if (m_PhysicsCloth == nullptr)
    {
        fabric->release();
        LogWithContext(ClothMessages::kCouldNotCreateFabric, kLogModeError, GetInstanceID());
        return false;
    }
    UpdateColliders();
    m_PhysicsCloth->userData = this;
    scene->addActor(*m_PhysicsCloth);
    m_SkinnedPositions = nullptr;
    m_SkinnedNormals = nullptr;
    m_SkinnedStride = 0;
    ReadBounds(*m_PhysicsCloth, m_BoundsCenter, m_BoundsExtents);
    ApplyParameters();
    return true;
}

// ---- Colliders ----------------------------------------------------------------------------------

void Cloth::UpdateColliders()
{
    if (m_PhysicsCloth == nullptr)
        return;
    m_SphereColliderInstances.clear();
    m_SphereColliderInstances.reserve(2 * (m_CapsuleColliders.size() + m_SphereColliders.size()));
    dynamic_array<std::pair<uint32_t, uint32_t>> capsules(kMemTempAlloc);
    auto indexOf = [this](int32_t id) {
        const int32_t* found = std::find(m_SphereColliderInstances.begin(), m_SphereColliderInstances.end(), id);
        return static_cast<uint32_t>(found - m_SphereColliderInstances.begin());
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        const bool firstResolves = ResolveCollider<SphereCollider>(pair.first, g_SphereColliderClassRecord) != nullptr;
        const uint32_t first = indexOf(pair.first);
        if (firstResolves && first == m_SphereColliderInstances.size())
            m_SphereColliderInstances.push_back(pair.first);
        const bool secondResolves = ResolveCollider<SphereCollider>(pair.second, g_SphereColliderClassRecord) != nullptr;
        const uint32_t second = indexOf(pair.second);
        if (secondResolves && second == m_SphereColliderInstances.size())
            m_SphereColliderInstances.push_back(pair.second);
        if (firstResolves && secondResolves && pair.first != pair.second)
            capsules.push_back({first, second});
    }
    uint32_t next = static_cast<uint32_t>(m_SphereColliderInstances.size());
    for (int32_t capsule : m_CapsuleColliders)
    {
        if (ResolveCollider<CapsuleCollider>(capsule, g_CapsuleColliderClassRecord) == nullptr)
            continue;
        capsules.push_back({next, next + 1});
        next += 2;
    }
    BuildCollisionSpheres();
    m_PhysicsCloth->setCollisionSpheres(m_CollisionSpheres.data(), static_cast<uint32_t>(m_CollisionSpheres.size()));
    for (const std::pair<uint32_t, uint32_t>& capsule : capsules)
        m_PhysicsCloth->addCollisionCapsule(capsule.first, capsule.second);
}

void Cloth::BuildCollisionSpheres()
{
    m_CollisionSpheres.clear();
    Transform* root = FindRootBone();
    const Matrix4x4f toFrame = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::kIdentity;
    for (int32_t id : m_SphereColliderInstances)
    {
        SphereCollider* sphere = ResolveCollider<SphereCollider>(id, g_SphereColliderClassRecord);
        if (sphere == nullptr)
            continue;
        m_CollisionSpheres.push_back(
            KitClothCollisionSphere{toFrame.MultiplyPoint3(sphere->GetWorldCenter()), sphere->GetScaledRadius()});
    }
    for (int32_t id : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = ResolveCollider<CapsuleCollider>(id, g_CapsuleColliderClassRecord);
        GameObject* owner = capsule != nullptr ? capsule->GetGameObject() : nullptr;
        Transform* transform = owner != nullptr ? static_cast<Transform*>(owner->GetTransformComponent()) : nullptr;
        if (transform == nullptr)
            continue;
        float radius = 0.0f;
        float length = 0.0f;
        capsule->ComputeShapeDimensions(radius, length);
        const KitPose pose = capsule->GetGlobalPose(*transform);
        Matrix4x4f world;
        world.MakeTRS(pose.p, pose.q, Vector3f(1.0f, 1.0f, 1.0f));
        Matrix4x4f frame;
        MultiplyMatrices4x4(toFrame, world, frame);
        m_CollisionSpheres.push_back(KitClothCollisionSphere{frame.MultiplyPoint3(Vector3f(length * 0.5f, 0.0f, 0.0f)), radius});
        m_CollisionSpheres.push_back(KitClothCollisionSphere{frame.MultiplyPoint3(Vector3f(-length * 0.5f, 0.0f, 0.0f)), radius});
    }
}

// ---- Frame update -------------------------------------------------------------------------------

void Cloth::LateUpdate()
{
    TimeManager* time = GetTimeManager();
    AdvanceLateUpdate(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void Cloth::AdvanceLateUpdate(float dt)
{
    if (m_PhysicsCloth != nullptr)
    {
        const float u1 = DrawClothRandomUnit();
        const float u2 = DrawClothRandomUnit();
        const float u3 = DrawClothRandomUnit();
        const Vector3f& e = m_ExternalAcceleration;
        const Vector3f& r = m_RandomAcceleration;
        Vector3f a;
        a.z = e.z + r.z * (1.0f - u1) - r.z * u1;
        a.y = e.y + r.y * (1.0f - u2) - r.y * u2;
        a.x = e.x + r.x * (1.0f - u3) - r.x * u3;
        Transform* root = FindRootBone();
        const Vector3f p = root != nullptr ? root->GetPosition() : m_LastRootPosition;
        if (m_HasFixedParticles)
        {
            const float inverseDelta = dt > 1e-5f ? 1.0f / dt : 1.0f;
            const Vector3f v = (m_LastRootPosition - p) * inverseDelta;
            a = a + v * Magnitude(v) * m_WorldVelocityScale;
        }
        m_LastRootPosition = p;
        m_PhysicsCloth->setExternalAcceleration(a);
    }
    if (m_CurrentBlend == 0.0f && m_TargetBlend == 0.0f)
    {
        SetEnabled(false);
    }
    else if (m_CurrentBlend != m_TargetBlend)
    {
        if (m_FadeTime == 0.0f)
            m_CurrentBlend = m_TargetBlend;
        else if (m_CurrentBlend > m_TargetBlend)
            m_CurrentBlend = std::max(m_TargetBlend, m_CurrentBlend - dt / m_FadeTime);
        else
            m_CurrentBlend = std::min(m_TargetBlend, m_CurrentBlend + dt / m_FadeTime);
    }
    if (m_PhysicsCloth != nullptr && m_WakeRequested && !m_SleptByComponent)
        m_PhysicsCloth->wakeUp();
    m_WakeRequested = false;
}

void Cloth::ApplySkinnedPose(const void* positions, const void* normals, const void*, int stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr || positions == nullptr)
        return;
    // A mesh that changed under a live cloth would be read past its vertices: build again first.
    const bool meshChanged = ResolveReference(m_MeshReference) != mesh || mesh->GetVertexCount() != m_MeshVertexCount;
    if (meshChanged)
        CreatePhysicsCloth();
    if (m_PhysicsCloth == nullptr || mesh->GetVertexCount() != m_MeshVertexCount)
        return;
    Transform* root = GetSkinnedMeshRootTransform(*renderer);
    if (root == nullptr)
        return;
    // Data loaded over a live cloth may hold another number of coefficients than it has particles.
    if (m_Coefficients.size() != m_ParticleCount)
        m_Coefficients.resize(m_ParticleCount, ClothConstrainCoefficients{kUnconstrained, kUnconstrained});
    const uint8_t* P = static_cast<const uint8_t*>(positions);
    const uint8_t* N = static_cast<const uint8_t*>(normals);
    KitPose pose;
    root->GetPositionAndRotation(pose.p, pose.q);
    m_PhysicsCloth->setTargetPose(pose);
    if (m_TeleportRequested || !GetPlayingFlag())
    {
        m_TeleportRequested = false;
        dynamic_array<KitClothParticle> particles(kMemTempAlloc);
        KitClothParticleData* data = m_PhysicsCloth->lockParticleData(false);
        if (data != nullptr)
        {
            particles.assign(data->particles, data->particles + m_ParticleCount);
            data->unlock();
            for (uint32_t i = 0; i < m_MeshVertexCount; ++i)
                particles[m_VertexToParticle[i]].pos = StreamEntry(P, i, stride);
            m_PhysicsCloth->setParticles(particles.data(), particles.data());
        }
        m_PhysicsCloth->setGlobalPose(pose);
        m_PhysicsCloth->clearInterpolation();
    }
    const Vector3f lossy = root->GetLossyScale();
    const float k = (lossy.x + lossy.y + lossy.z) / 3.0f;
    dynamic_array<KitClothParticleMotionConstraint> constraints(kMemTempAlloc);
    constraints.resize_uninitialized(m_ParticleCount);
    bool constrained = false;
    for (uint32_t i = 0; i < m_MeshVertexCount; ++i)
    {
        const uint16_t j = m_VertexToParticle[i];
        const float m = m_Coefficients[j].maxDistance;
        constraints[j].pos = StreamEntry(P, i, stride);
        constraints[j].radius = m;
        if (m < kUnconstrained)
        {
            constraints[j].radius = m * k;
            constrained = true;
        }
    }
    if (constrained || m_CurrentBlend != 1.0f)
        m_PhysicsCloth->setMotionConstraints(constraints.data());
    else if (m_PhysicsCloth->getNbMotionConstraints() != 0)
        m_PhysicsCloth->setMotionConstraints(nullptr);

    bool separated = false;
    if (N != nullptr)
    {
        const float E = Magnitude(mesh->GetLocalAABB().m_Extent);
        for (uint32_t i = 0; i < m_MeshVertexCount; ++i)
        {
            const uint16_t j = m_VertexToParticle[i];
            const float r = std::min(E, 2.0f * m_Coefficients[j].maxDistance);
            constraints[j].radius = r;
            const float d = r + m_Coefficients[j].collisionSphereDistance;
            constraints[j].pos = constraints[j].pos - StreamEntry(N, i, stride) * d;
            if (d < kUnconstrained)
            {
                constraints[j].radius = r * k;
                separated = true;
            }
        }
    }
    static_assert(sizeof(KitClothParticleMotionConstraint) == sizeof(KitClothParticleSeparationConstraint),
                  "one temporary array serves both constraint kinds");
    if (separated)
        m_PhysicsCloth->setSeparationConstraints(
            reinterpret_cast<const KitClothParticleSeparationConstraint*>(constraints.data()));
    else if (m_PhysicsCloth->getNbSeparationConstraints() != 0)
        m_PhysicsCloth->setSeparationConstraints(nullptr);

    m_SkinnedPositions = const_cast<uint8_t*>(P);
    m_SkinnedNormals = const_cast<uint8_t*>(N);
    m_SkinnedStride = stride;
    BuildCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_PhysicsCloth->setCollisionSpheres(m_CollisionSpheres.data(), static_cast<uint32_t>(m_CollisionSpheres.size()));
}

void Cloth::WriteSimulatedVertices()
{
    if (m_SkinnedPositions == nullptr || m_PhysicsCloth == nullptr || !GetEnabled())
        return;
    KitClothParticleData* data = m_PhysicsCloth->lockParticleData(false);
    if (data == nullptr)
        return;
    const float t = m_CurrentBlend;
    if (t != 1.0f && m_PhysicsCloth->getNbMotionConstraints() != 0)
    {
        dynamic_array<KitClothParticleMotionConstraint> constraints(kMemTempAlloc);
        constraints.resize_uninitialized(m_ParticleCount);
        m_PhysicsCloth->getMotionConstraints(constraints.data());
        for (uint32_t i = 0; i < m_MeshVertexCount; ++i)
        {
            const uint16_t j = m_VertexToParticle[i];
            const Vector3f q = constraints[j].pos * (1.0f - t) + data->particles[j].pos * t;
            m_Vertices[j] = q;
            WriteStreamEntry(m_SkinnedPositions, i, m_SkinnedStride, q);
        }
    }
    else
    {
        for (uint32_t i = 0; i < m_MeshVertexCount; ++i)
        {
            const uint16_t j = m_VertexToParticle[i];
            m_Vertices[j] = data->particles[j].pos;
            WriteStreamEntry(m_SkinnedPositions, i, m_SkinnedStride, data->particles[j].pos);
        }
    }
    if (m_SkinnedNormals != nullptr)
    {
        ComputeParticleNormals(m_Vertices, m_Triangles, m_Normals);
        for (uint32_t i = 0; i < m_MeshVertexCount; ++i)
            WriteStreamEntry(m_SkinnedNormals, i, m_SkinnedStride, m_Normals[m_VertexToParticle[i]]);
    }
    data->unlock();
    ReadBounds(*m_PhysicsCloth, m_BoundsCenter, m_BoundsExtents);
}

void Cloth::ClearTransformMotion()
{
    Transform* root = FindRootBone();
    if (root == nullptr)
        return;
    KitPose pose;
    root->GetPositionAndRotation(pose.p, pose.q);
    if (m_PhysicsCloth != nullptr)
        m_PhysicsCloth->setGlobalPose(pose);
    m_LastRootPosition = pose.p;
}
