#include "Runtime/Vehicles/WheelCollider.h"

#include "Platform/PhysicsKit/VehicleSupport.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Vehicles/VehicleModule.h"

#include <cmath>
#include <new>

ClassRecord g_WheelColliderClassRecord;

namespace
{
using namespace PhysicsKit;

const char* const kWheelSource = "Runtime/Vehicles/WheelCollider";
constexpr float kLengthFloor = 0.00001f;
constexpr float kMassFloor = 1e-5f;
constexpr float kDampingFloor = 0.001f;
constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 6.2831854820251465f;
constexpr int kSubstepsLine = 1234;

void LogWheel(const char* message, uint32_t mode, const WheelCollider& wheel, const char* file = kWheelSource,
              int line = 0)
{
    EmitLogMessage(message, 0, file, line, mode, wheel.GetInstanceID(), 0, 0);
}

// At least the floor; a NaN stays NaN.
float AtLeast(float floor, float value)
{
    return value < floor ? floor : value;
}

// The store rule of the setters: everything is stored when any float differs (or is NaN).
template<size_t N>
bool DiffersFrom(const float (&stored)[N], const float (&value)[N])
{
    for (size_t i = 0; i < N; ++i)
    {
        if (!(stored[i] == value[i]))
            return true;
    }
    return false;
}

bool StoreCurve(WheelFrictionCurve& stored, const WheelFrictionCurve& value)
{
    const float old[5] = {stored.m_ExtremumSlip, stored.m_ExtremumValue, stored.m_AsymptoteSlip,
                          stored.m_AsymptoteValue, stored.m_Stiffness};
    const float next[5] = {value.m_ExtremumSlip, value.m_ExtremumValue, value.m_AsymptoteSlip, value.m_AsymptoteValue,
                           value.m_Stiffness};
    if (!DiffersFrom(old, next))
        return false;
    stored = value;
    return true;
}

bool StoreFloat(float& stored, float value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

Transform* TransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

Rigidbody* BodyOn(const GameObject* gameObject, const Rigidbody* ignoredBody)
{
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody* body = static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    return body != ignoredBody ? body : nullptr;
}

KitWheelQueryResult NewWheelQueryResult()
{
    KitWheelQueryResult result;
    result.suspLineStart = Vector3f(0.0f, 0.0f, 0.0f);
    result.suspLineDir = Vector3f(0.0f, 0.0f, 0.0f);
    result.suspLineLength = 0.0f;
    result.isInAir = true;
    result.tireContactActor = nullptr;
    result.tireContactShape = nullptr;
    result.tireSurfaceMaterial = nullptr;
    result.tireSurfaceType = 0xFFFFFFFFu;
    result.tireContactPoint = Vector3f(0.0f, 0.0f, 0.0f);
    result.tireContactNormal = Vector3f(0.0f, 0.0f, 0.0f);
    result.tireFriction = 0.0f;
    result.suspJounce = 0.0f;
    result.suspSpringForce = 0.0f;
    result.tireLongitudinalDir = Vector3f(0.0f, 0.0f, 0.0f);
    result.tireLateralDir = Vector3f(0.0f, 0.0f, 0.0f);
    result.longitudinalSlip = 0.0f;
    result.lateralSlip = 0.0f;
    result.steerAngle = 0.0f;
    result.localPose = KitPose();
    return result;
}

KitWheelQueryResult* ResultsOf(const Rigidbody& body)
{
    return reinterpret_cast<KitWheelQueryResult*>(body.vehicleWord);
}

void HandleLayersChanged(Object* receiver, int, MessageData*)
{
    static_cast<WheelCollider*>(receiver)->UpdateQueryFilterLayer();
}

void HandleForceRecreate(Object* receiver, int, MessageData*)
{
    static_cast<WheelCollider*>(receiver)->RecreateIfActive();
}

void HandleTransformChanged(Object* receiver, int, MessageData* data)
{
    // The fixed step writes poses back with the colliders' transform messages off.
    if (!Collider::GetTransformMessagesEnabled())
        return;
    const uint32_t flags = data != nullptr ? static_cast<uint32_t>(data->data) : kColliderChangeAll;
    static_cast<WheelCollider*>(receiver)->TransformChanged(flags);
}
} // namespace

// ---- The class -------------------------------------------------------------------------------

WheelCollider::WheelCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Radius(0.5f), m_SuspensionDistance(0.3f),
      m_ForceAppPointDistance(0.0f), m_Mass(20.0f), m_WheelDampingRate(0.25f), m_AttachedRigidbody(0), m_WheelIndex(-1)
{
    m_SuspensionSpring = JointSpring{0.0f, 0.0f, 0.0f};
    m_ForwardFriction.SetPreset(WheelFrictionCurve::kForwardPreset);
    m_SidewaysFriction.SetPreset(WheelFrictionCurve::kSidewaysPreset);
}

WheelCollider::~WheelCollider()
{
    // Destruction detaches first; this only guards a wheel destroyed without it.
    Detach();
}

Object* WheelCollider::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(WheelCollider), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) WheelCollider(label, mode);
}

void WheelCollider::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_WheelColliderClassRecord, kOnLayersChanged, &HandleLayersChanged, nullptr);
    table.RegisterCallback(g_WheelColliderClassRecord, kForceRecreateCollider, &HandleForceRecreate, nullptr);
    table.RegisterCallback(g_WheelColliderClassRecord, kOnTransformChanged, &HandleTransformChanged,
                           kOnTransformChanged.parameterType);
}

const ClassRecord* WheelCollider::GetClassRecord() const
{
    return &g_WheelColliderClassRecord;
}

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // The base's material and trigger flag are not stored; its enabled flag comes last.
    Component::Transfer(transfer);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring");
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance");
    transfer.Transfer(m_ForceAppPointDistance, "m_ForceAppPointDistance");
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_WheelDampingRate, "m_WheelDampingRate");
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHidden | kMetaFlagBoolean);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(WheelCollider);

void WheelCollider::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
}

void WheelCollider::ResetToDefaults()
{
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Radius = 0.5f;
    m_SuspensionSpring = JointSpring{35000.0f, 4500.0f, 0.5f};
    m_SuspensionDistance = 0.3f;
    m_ForceAppPointDistance = 0.0f;
    m_Mass = 20.0f;
    m_WheelDampingRate = 0.25f;
    m_ForwardFriction.SetPreset(WheelFrictionCurve::kForwardPreset);
    m_SidewaysFriction.SetPreset(WheelFrictionCurve::kSidewaysPreset);
}

void WheelCollider::PostReset()
{
    WheelFrictionCurve forward;
    forward.SetPreset(WheelFrictionCurve::kForwardPreset);
    WheelFrictionCurve sideways;
    sideways.SetPreset(WheelFrictionCurve::kSidewaysPreset);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    SetRadius(0.5f);
    SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.5f});
    SetSuspensionDistance(0.3f);
    SetForceAppPointDistance(0.0f);
    SetMass(20.0f);
    SetWheelDampingRate(0.25f);
    SetForwardFriction(forward);
    SetSidewaysFriction(sideways);
}

void WheelCollider::AfterLoad(int32_t mode)
{
    if (m_WheelIndex != -1)
    {
        // Copies: each setter compares with the field it writes.
        const Vector3f center = m_Center;
        const JointSpring spring = m_SuspensionSpring;
        const WheelFrictionCurve forward = m_ForwardFriction;
        const WheelFrictionCurve sideways = m_SidewaysFriction;
        SetCenter(center);
        SetRadius(m_Radius);
        SetSuspensionSpring(spring);
        SetSuspensionDistance(m_SuspensionDistance);
        SetForceAppPointDistance(m_ForceAppPointDistance);
        SetMass(m_Mass);
        SetWheelDampingRate(m_WheelDampingRate);
        SetForwardFriction(forward);
        SetSidewaysFriction(sideways);
    }
    Component::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
    {
        Detach();
        return;
    }
    CreateIfActive();
}

void WheelCollider::CheckConsistency()
{
    Component::CheckConsistency();
    const float target = m_SuspensionSpring.targetPosition;
    if (target < 0.0f)
        m_SuspensionSpring.targetPosition = 0.0f;
    else if (target > 1.0f)
        m_SuspensionSpring.targetPosition = 1.0f;
}

void WheelCollider::WillDestroyComponent()
{
    Detach();
    Collider::WillDestroyComponent();
}

void WheelCollider::Deactivate(int mode)
{
    Collider::Deactivate(mode);
    Detach();
}

Rigidbody* WheelCollider::GetAttachedRigidbody() const
{
    if (m_AttachedRigidbody == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_AttachedRigidbody);
    return object != nullptr && object->IsDerivedFrom(g_RigidbodyClassRecord) ? static_cast<Rigidbody*>(object) : nullptr;
}

// ---- Attaching and detaching ---------------------------------------------------------------------

Rigidbody* WheelCollider::FindRigidbody(const Rigidbody* ignoredBody) const
{
    GameObject* gameObject = GetGameObject();
    if (Rigidbody* own = BodyOn(gameObject, ignoredBody))
        return own;
    Transform* transform = TransformOf(gameObject);
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        if (Rigidbody* body = BodyOn(parent->GetGameObject(), ignoredBody))
            return body;
    }
    return nullptr;
}

void WheelCollider::Create(Rigidbody* ignoredBody)
{
    if (m_WheelIndex != -1)
        Detach();
    if (FindRigidbody(ignoredBody) == nullptr)
    {
        LogWheel(VehicleMessages::kRequiresRigidbody, kLogModeWarning, *this);
        return;
    }
    AttachToRigidbody(ignoredBody);
}

void WheelCollider::AttachToRigidbody(Rigidbody* ignoredBody)
{
    Rigidbody* body = FindRigidbody(ignoredBody);
    if (body == nullptr)
        return;
    body->CreateBody(true);
    m_AttachedRigidbody = body->GetInstanceID();
    if (body->GetActor() == nullptr)
    {
        LogWheel(VehicleMessages::kCouldNotCreateActor, kLogModeError, *this);
        return;
    }
    if (body->vehicle != nullptr && body->vehicle->getNbWheelSlots() > 0)
    {
        KitVehicleNoDrive& vehicle = *static_cast<KitVehicleNoDrive*>(body->vehicle);
        for (uint32_t slot = 0; slot < vehicle.getNbWheelSlots(); ++slot)
        {
            if (!vehicle.mWheelsSimData.getIsWheelDisabled(slot))
                continue;
            SetupWheel(*body, vehicle, slot);
            FlagVehicleChanged(static_cast<uint32_t>(body->vehicleIndex));
            return;
        }
    }
    GrowVehicle(*body);
}

void WheelCollider::GrowVehicle(Rigidbody& body)
{
    KitVehicleNoDrive* old = static_cast<KitVehicleNoDrive*>(body.vehicle);
    const uint32_t n = old != nullptr ? old->getNbWheelSlots() : 0u;
    if (n == kMaxNbVehicleWheels)
    {
        LogWheel(VehicleMessages::kMaximumWheels, kLogModeError, *this);
        return;
    }
    // Beyond this a new vehicle's stamp would repeat another's (a rebuild adds one and removes one).
    const VehicleRegistry& registry = GetVehicleRegistry();
    if (old == nullptr && registry.m_Vehicles != nullptr && registry.m_Vehicles->size() >= kMaxRegisteredVehicles)
    {
        LogWheel(VehicleMessages::kTooManyVehicles, kLogModeError, *this);
        return;
    }
    KitVehicleNoDrive* grown = KitVehicleNoDrive::allocate(n + 1);
    KitWheelQueryResult* results =
        static_cast<KitWheelQueryResult*>(ZANTH_MALLOC(kMemPhysics, sizeof(KitWheelQueryResult) * (n + 1)));
    if (grown == nullptr || results == nullptr)
    {
        if (grown != nullptr)
            grown->release();
        if (results != nullptr)
            ZANTH_FREE(kMemPhysics, results);
        LogWheel(VehicleMessages::kCouldNotCreateActor, kLogModeError, *this);
        return;
    }
    KitWheelQueryResult* oldResults = ResultsOf(body);
    for (uint32_t i = 0; i <= n; ++i)
        new (&results[i]) KitWheelQueryResult(i < n && oldResults != nullptr ? oldResults[i] : NewWheelQueryResult());
    if (oldResults != nullptr)
        ZANTH_FREE(kMemPhysics, oldResults);
    body.vehicleWord = reinterpret_cast<uintptr_t>(results);
    body.vehicle = grown;
    const int32_t oldIndex = body.vehicleIndex;
    body.vehicleIndex = static_cast<int32_t>(AddVehicle(*grown, n + 1, results));
    m_WheelIndex = static_cast<int32_t>(n);

    KitVehicleWheelsSimData& sim = grown->mWheelsSimData;
    sim.setMinLongSlipDenominator(4.0f);
    if (old != nullptr)
        sim.setTireLoadFilterData(old->mWheelsSimData.getTireLoadFilterData());
    for (uint32_t i = 0; i < n; ++i)
    {
        sim.copy(old->mWheelsSimData, i, i);
        grown->mWheelsDynData.setUserData(i, old->mWheelsDynData.getUserData(i));
        KitFilterData data = sim.getSceneQueryFilterData(i);
        StampVehicleIndex(data, static_cast<uint32_t>(body.vehicleIndex));
        sim.setSceneQueryFilterData(i, data);
    }
    SetupWheel(body, *grown, n);
    grown->setup(GetPhysicsSDK(), body.GetActor(), grown->mWheelsSimData);
    grown->setToRestState();
    for (uint32_t i = 0; i < n; ++i)
    {
        grown->mWheelsDynData.setWheelRotationSpeed(i, old->mWheelsDynData.getWheelRotationSpeed(i));
        grown->mWheelsDynData.setWheelRotationAngle(i, old->mWheelsDynData.getWheelRotationAngle(i));
        grown->mWheelsDynData.setTireForceShaderData(i, old->mWheelsDynData.getTireForceShaderData(i));
    }
    grown->mWheelsDynData.setTireForceShaderData(n, &m_ForwardFriction);
    grown->mWheelsDynData.setTireForceShaderFunction(&WheelColliderTireShader);
    if (old != nullptr)
    {
        RemoveVehicle(*old, static_cast<uint32_t>(oldIndex));
        old->release();
    }
}

void WheelCollider::Detach()
{
    if (m_WheelIndex == -1)
        return;
    Rigidbody* body = GetAttachedRigidbody();
    if (body != nullptr && body->vehicle != nullptr)
    {
        KitVehicleNoDrive& vehicle = *static_cast<KitVehicleNoDrive*>(body->vehicle);
        const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
        vehicle.mWheelsDynData.setUserData(slot, nullptr);
        vehicle.mWheelsSimData.disableWheel(slot);
        vehicle.mWheelsSimData.setSceneQueryFilterData(slot, KitFilterData());
        bool anyEnabled = false;
        for (uint32_t i = 0; i < vehicle.getNbWheelSlots() && !anyEnabled; ++i)
            anyEnabled = !vehicle.mWheelsSimData.getIsWheelDisabled(i);
        if (!anyEnabled)
        {
            RemoveVehicle(vehicle, static_cast<uint32_t>(body->vehicleIndex));
            vehicle.release();
            body->vehicleIndex = -1;
            body->vehicle = nullptr;
        }
    }
    m_WheelIndex = -1;
    m_AttachedRigidbody = 0;
}

void WheelCollider::CreateIfActive()
{
    if (m_WheelIndex != -1)
        return;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
        return;
    Create(nullptr);
}

void WheelCollider::TransformChanged(uint32_t flags)
{
    if ((flags & kColliderChangeParent) != 0)
    {
        if (FindRigidbody(nullptr) == GetAttachedRigidbody())
            return;
        GameObject* gameObject = GetGameObject();
        if (gameObject != nullptr && gameObject->IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    if (!IsAttachedToVehicle())
        return;
    Rigidbody& body = *GetAttachedRigidbody();
    KitVehicleNoDrive& vehicle = *AttachedVehicle();
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    const float radius = GetScaledRadius();
    const float travel = GetScaledSuspensionDistance();
    const float target = GetSuspensionTargetPosition();
    UpdateWheelOffsets();
    UpdateVehicleSprungMasses(vehicle, body.GetMass());
    if ((flags & kColliderChangeScale) != 0)
    {
        KitVehicleWheelData wheel = vehicle.mWheelsSimData.getWheelData(slot);
        wheel.mRadius = radius;
        wheel.mMOI = 0.5f * wheel.mMass * radius * radius;
        vehicle.mWheelsSimData.setWheelData(slot, wheel);
        KitVehicleSuspensionData suspension = vehicle.mWheelsSimData.getSuspensionData(slot);
        suspension.mMaxCompression = (1.0f - target) * travel;
        suspension.mMaxDroop = travel * target;
        vehicle.mWheelsSimData.setSuspensionData(slot, suspension);
    }
    WakeAttachedBody();
}

bool WheelCollider::IsAttachedToVehicle() const
{
    if (m_WheelIndex == -1)
        return false;
    const Rigidbody* body = GetAttachedRigidbody();
    return body != nullptr && body->GetActor() != nullptr && body->vehicle != nullptr &&
           static_cast<uint32_t>(m_WheelIndex) < body->vehicle->getNbWheelSlots();
}

KitVehicleNoDrive* WheelCollider::AttachedVehicle() const
{
    return IsAttachedToVehicle() ? static_cast<KitVehicleNoDrive*>(GetAttachedRigidbody()->vehicle) : nullptr;
}

const KitWheelQueryResult* WheelCollider::AttachedResult() const
{
    if (!IsAttachedToVehicle())
        return nullptr;
    const KitWheelQueryResult* results = ResultsOf(*GetAttachedRigidbody());
    return results != nullptr ? &results[m_WheelIndex] : nullptr;
}

void WheelCollider::WakeAttachedBody() const
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->WakeUp();
}

// ---- Set-up and offsets --------------------------------------------------------------------------

void WheelCollider::SetupWheel(Rigidbody& body, KitVehicleNoDrive& vehicle, uint32_t slot)
{
    KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    sim.enableWheel(slot);
    sim.setSubStepCount(5.0f, 5, 1);
    const float radius = GetScaledRadius();
    const float travel = GetScaledSuspensionDistance();
    const float target = GetSuspensionTargetPosition();
    m_WheelIndex = static_cast<int32_t>(slot);

    KitVehicleSuspensionData suspension;
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    suspension.mMaxCompression = (1.0f - target) * travel;
    suspension.mMaxDroop = travel * target;
    suspension.mSprungMass = body.GetMass();
    suspension.mCamberAtRest = 0.0f;
    suspension.mCamberAtMaxCompression = 0.0f;
    suspension.mCamberAtMaxDroop = 0.0f;
    sim.setSuspensionData(slot, suspension);

    const float mass = AtLeast(kLengthFloor, m_Mass);
    KitVehicleWheelData wheel;
    wheel.mRadius = radius;
    wheel.mWidth = 0.1f;
    wheel.mMass = mass;
    wheel.mMOI = 0.5f * mass * radius * radius;
    wheel.mDampingRate = 0.25f;
    wheel.mMaxBrakeTorque = 1500.0f;
    wheel.mMaxHandBrakeTorque = 0.0f;
    wheel.mMaxSteer = 0.0f;
    wheel.mToeAngle = 0.0f;
    sim.setWheelData(slot, wheel);

    const float degreesPerRadian = 180.0f / kPi;
    KitVehicleTireData tire;
    tire.mLatStiffX = 2.0f;
    tire.mLatStiffY = 0.3125f * degreesPerRadian;
    tire.mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    tire.mCamberStiffnessPerUnitGravity = 0.1f * degreesPerRadian;
    tire.mType = 0;
    sim.setTireData(slot, tire);

    sim.setSuspTravelDirection(slot, Vector3f(0.0f, -1.0f, 0.0f));
    UpdateWheelOffsets();
    vehicle.mWheelsDynData.setUserData(slot, static_cast<Collider*>(this));
    sim.setWheelShapeMapping(slot, -1);
    KitFilterData filter;
    const GameObject* gameObject = GetGameObject();
    filter.word0 = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    filter.word1 = GetIdentity();
    filter.word2 = static_cast<uint32_t>(body.vehicleIndex + 1) << 16;
    filter.word3 = 0;
    sim.setSceneQueryFilterData(slot, filter);
    UpdateVehicleSprungMasses(vehicle, body.GetMass());
    vehicle.mWheelsDynData.setTireForceShaderData(slot, &m_ForwardFriction);
}

void WheelCollider::UpdateWheelOffsets()
{
    Rigidbody* body = GetAttachedRigidbody();
    if (m_WheelIndex == -1 || body == nullptr || body->vehicle == nullptr)
        return;
    KitVehicleWheelsSimData& sim = body->vehicle->mWheelsSimData;
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    const float travel = GetScaledSuspensionDistance();
    const float target = GetSuspensionTargetPosition();
    const float forceDistance = GetScaledForceAppPointDistance();
    const float radius = GetScaledRadius();
    const Vector3f direction = sim.getSuspTravelDirection(slot);
    const Vector3f centre = GetWorldCenter();
    const Transform* bodyTransform = TransformOf(body->GetGameObject());
    Vector3f offset = centre;
    if (bodyTransform != nullptr)
    {
        const Vector3f massCentre = bodyTransform->GetLocalToWorldMatrixNoScale().MultiplyPoint3(body->GetCenterOfMass());
        offset = bodyTransform->GetWorldToLocalMatrixNoScale().MultiplyVector3(centre - massCentre);
    }
    // The wheel rests the fraction 1 - target of its travel below the centre.
    const Vector3f wheelCentre = offset + direction * ((1.0f - target) * travel);
    const Vector3f forcePoint = wheelCentre + direction * (radius - forceDistance);
    sim.setWheelCentreOffset(slot, wheelCentre);
    sim.setTireForceAppPointOffset(slot, forcePoint);
    sim.setSuspForceAppPointOffset(slot, forcePoint);
}

void WheelCollider::UpdateQueryFilterLayer()
{
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    KitFilterData data = vehicle->mWheelsSimData.getSceneQueryFilterData(slot);
    const GameObject* gameObject = GetGameObject();
    data.word0 = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    vehicle->mWheelsSimData.setSceneQueryFilterData(slot, data);
}

float WheelCollider::LossyScaleY() const
{
    const Transform* transform = TransformOf(GetGameObject());
    return transform != nullptr ? transform->GetLossyScale().y : 1.0f;
}

Vector3f WheelCollider::GetWorldCenter() const
{
    const Transform* transform = TransformOf(GetGameObject());
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

float WheelCollider::GetScaledRadius() const
{
    return AtLeast(kLengthFloor, std::fabs(m_Radius * LossyScaleY()));
}

float WheelCollider::GetScaledSuspensionDistance() const
{
    return AtLeast(kLengthFloor, std::fabs(m_SuspensionDistance * LossyScaleY()));
}

float WheelCollider::GetScaledForceAppPointDistance() const
{
    return m_ForceAppPointDistance * std::fabs(LossyScaleY());
}

void WheelCollider::SetForcePoints()
{
    KitVehicleNoDrive& vehicle = *AttachedVehicle();
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const float radius = GetScaledRadius();
    const float forceDistance = GetScaledForceAppPointDistance();
    const Vector3f point =
        sim.getWheelCentreOffset(slot) + sim.getSuspTravelDirection(slot) * (radius - forceDistance);
    sim.setTireForceAppPointOffset(slot, point);
    sim.setSuspForceAppPointOffset(slot, point);
}

// ---- Settings ------------------------------------------------------------------------------------

void WheelCollider::SetCenter(const Vector3f& center)
{
    const float old[3] = {m_Center.x, m_Center.y, m_Center.z};
    const float next[3] = {center.x, center.y, center.z};
    if (DiffersFrom(old, next))
        m_Center = center;
    if (!IsAttachedToVehicle())
        return;
    TransformChanged(kColliderChangePosition | kColliderChangeRotation);
    WakeAttachedBody();
}

void WheelCollider::SetRadius(float radius)
{
    StoreFloat(m_Radius, radius);
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    SetForcePoints();
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    const float scaled = GetScaledRadius();
    KitVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(slot);
    wheel.mRadius = scaled;
    wheel.mMOI = 0.5f * wheel.mMass * scaled * scaled;
    vehicle->mWheelsSimData.setWheelData(slot, wheel);
    WakeAttachedBody();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    const float old[3] = {m_SuspensionSpring.spring, m_SuspensionSpring.damper, m_SuspensionSpring.targetPosition};
    const float next[3] = {spring.spring, spring.damper, spring.targetPosition};
    if (DiffersFrom(old, next))
        m_SuspensionSpring = spring;
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    const float travel = GetScaledSuspensionDistance();
    UpdateWheelOffsets();
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    KitVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(slot);
    suspension.mSpringStrength = m_SuspensionSpring.spring;
    suspension.mSpringDamperRate = m_SuspensionSpring.damper;
    suspension.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * travel;
    suspension.mMaxDroop = m_SuspensionSpring.targetPosition * travel;
    vehicle->mWheelsSimData.setSuspensionData(slot, suspension);
    WakeAttachedBody();
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    StoreFloat(m_SuspensionDistance, distance);
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    const float travel = GetScaledSuspensionDistance();
    UpdateWheelOffsets();
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    KitVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(slot);
    suspension.mMaxCompression = (1.0f - m_SuspensionSpring.targetPosition) * travel;
    suspension.mMaxDroop = m_SuspensionSpring.targetPosition * travel;
    vehicle->mWheelsSimData.setSuspensionData(slot, suspension);
    WakeAttachedBody();
}

void WheelCollider::SetForceAppPointDistance(float distance)
{
    StoreFloat(m_ForceAppPointDistance, distance);
    if (!IsAttachedToVehicle())
        return;
    SetForcePoints();
    WakeAttachedBody();
}

void WheelCollider::SetMass(float mass)
{
    if (!(m_Mass == mass))
        m_Mass = AtLeast(kMassFloor, mass);
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    const float radius = GetScaledRadius();
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    KitVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(slot);
    wheel.mMass = m_Mass;
    wheel.mMOI = 0.5f * m_Mass * radius * radius;
    vehicle->mWheelsSimData.setWheelData(slot, wheel);
    WakeAttachedBody();
}

void WheelCollider::SetWheelDampingRate(float rate)
{
    if (!(m_WheelDampingRate == rate))
        m_WheelDampingRate = AtLeast(kDampingFloor, rate);
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    KitVehicleWheelData wheel = vehicle->mWheelsSimData.getWheelData(slot);
    wheel.mDampingRate = m_WheelDampingRate;
    vehicle->mWheelsSimData.setWheelData(slot, wheel);
    WakeAttachedBody();
}

void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    // The tire model reads the curve in place: nothing to hand to the kit.
    StoreCurve(m_ForwardFriction, curve);
    if (IsAttachedToVehicle())
        WakeAttachedBody();
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    StoreCurve(m_SidewaysFriction, curve);
    if (IsAttachedToVehicle())
        WakeAttachedBody();
}

// ---- Drive inputs ----------------------------------------------------------------------------

void WheelCollider::SetMotorTorque(float torque)
{
    if (KitVehicleNoDrive* vehicle = AttachedVehicle())
    {
        vehicle->setDriveTorque(static_cast<uint32_t>(m_WheelIndex), torque);
        WakeAttachedBody();
    }
}

float WheelCollider::GetMotorTorque() const
{
    const KitVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->getDriveTorque(static_cast<uint32_t>(m_WheelIndex)) : 0.0f;
}

void WheelCollider::SetBrakeTorque(float torque)
{
    if (KitVehicleNoDrive* vehicle = AttachedVehicle())
    {
        vehicle->setBrakeTorque(static_cast<uint32_t>(m_WheelIndex), torque);
        WakeAttachedBody();
    }
}

float WheelCollider::GetBrakeTorque() const
{
    const KitVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->getBrakeTorque(static_cast<uint32_t>(m_WheelIndex)) : 0.0f;
}

void WheelCollider::SetSteerAngle(float degrees)
{
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    float clamped = -360.0f > degrees ? -360.0f : (degrees > 360.0f ? 360.0f : degrees);
    if (!std::isfinite(clamped) || std::fabs(clamped) < 1e-5f)
        clamped = 0.0f;
    const float radians = ((clamped / 360.0f) * 2.0f) * kPi;
    vehicle->setSteerAngle(static_cast<uint32_t>(m_WheelIndex), radians);
    WakeAttachedBody();
}

float WheelCollider::GetSteerAngle() const
{
    const KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return 0.0f;
    const float radians = vehicle->getSteerAngle(static_cast<uint32_t>(m_WheelIndex));
    return ((radians * 0.5f) / kPi) * 360.0f;
}

void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int32_t stepsBelowThreshold,
                                             int32_t stepsAboveThreshold)
{
    KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return;
    if (stepsBelowThreshold > 0 && speedThreshold > 0.0f && stepsAboveThreshold > 0)
    {
        vehicle->mWheelsSimData.setSubStepCount(speedThreshold, static_cast<uint32_t>(stepsBelowThreshold),
                                                static_cast<uint32_t>(stepsAboveThreshold));
        return;
    }
    LogWheel(VehicleMessages::kInvalidSubsteps, kLogModeError, *this, "", kSubstepsLine);
}

// ---- State queries -----------------------------------------------------------------------------

bool WheelCollider::IsGrounded() const
{
    const KitWheelQueryResult* result = AttachedResult();
    return result != nullptr && !result->isInAir;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const
{
    const KitWheelQueryResult* result = AttachedResult();
    if (result == nullptr || result->tireContactShape == nullptr)
        return false;
    hit.point = result->tireContactPoint;
    hit.normal = result->tireContactNormal;
    hit.forwardDir = result->tireLongitudinalDir;
    hit.sidewaysDir = result->tireLateralDir;
    hit.force = result->suspSpringForce;
    hit.forwardSlip = result->longitudinalSlip;
    hit.sidewaysSlip = result->lateralSlip;
    hit.collider = static_cast<Collider*>(result->tireContactShape->userData);
    return true;
}

float WheelCollider::GetRpm() const
{
    const KitVehicleNoDrive* vehicle = AttachedVehicle();
    if (vehicle == nullptr)
        return 0.0f;
    const double speed = vehicle->mWheelsDynData.getWheelRotationSpeed(static_cast<uint32_t>(m_WheelIndex));
    return static_cast<float>((speed / static_cast<double>(kTwoPi)) * 60.0);
}

float WheelCollider::GetSprungMass() const
{
    const KitVehicleNoDrive* vehicle = AttachedVehicle();
    return vehicle != nullptr ? vehicle->mWheelsSimData.getSuspensionData(static_cast<uint32_t>(m_WheelIndex)).mSprungMass
                              : 0.0f;
}

void WheelCollider::GetLocalPose(Vector3f& position, Quaternionf& rotation) const
{
    const KitVehicleNoDrive* vehicle = AttachedVehicle();
    const KitWheelQueryResult* result = AttachedResult();
    if (vehicle == nullptr || result == nullptr)
        return;
    const uint32_t slot = static_cast<uint32_t>(m_WheelIndex);
    const KitVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
    position = sim.getWheelCentreOffset(slot) - sim.getSuspTravelDirection(slot) * result->suspJounce +
               GetAttachedRigidbody()->GetCenterOfMass();
    const float steer = result->steerAngle;
    const float roll = vehicle->mWheelsDynData.getWheelRotationAngle(slot);
    const Quaternionf s(0.0f, std::sin(steer * 0.5f), 0.0f, std::cos(steer * 0.5f));
    const Quaternionf r(std::sin(roll * 0.5f), 0.0f, 0.0f, std::cos(roll * 0.5f));
    rotation.w = s.w * r.w - s.x * r.x - s.y * r.y - s.z * r.z;
    rotation.x = s.w * r.x + s.x * r.w + s.y * r.z - s.z * r.y;
    rotation.y = s.w * r.y + s.y * r.w + s.z * r.x - s.x * r.z;
    rotation.z = s.w * r.z + s.z * r.w + s.x * r.y - s.y * r.x;
}

void WheelCollider::GetWorldPose(Vector3f& position, Quaternionf& rotation) const
{
    if (!IsAttachedToVehicle())
        return;
    Vector3f localPosition(0.0f, 0.0f, 0.0f);
    Quaternionf localRotation(0.0f, 0.0f, 0.0f, 1.0f);
    GetLocalPose(localPosition, localRotation);
    const Transform* bodyTransform = TransformOf(GetAttachedRigidbody()->GetGameObject());
    if (bodyTransform == nullptr)
        return;
    position = bodyTransform->GetLocalToWorldMatrixNoScale().MultiplyPoint3(localPosition);
    rotation = bodyTransform->GetRotation() * localRotation;
}
