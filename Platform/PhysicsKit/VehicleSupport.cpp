#include "Platform/PhysicsKit/VehicleSupport.h"

#include "Platform/PhysicsKit/KitInternal.h"

#include <cmath>
#include <cstring>
#include <new>

namespace PhysicsKit
{
namespace
{
constinit KitSdk* g_VehicleSdk = nullptr;

// Below this the lateral slip's denominator would make the slip angle of a resting wheel jump.
constexpr float kMinLatSlipDenominator = 1e-3f;

bool IsFiniteValue(float value)
{
    return std::isfinite(value);
}

// A slot the update may simulate: every quantity the forces come from is finite.
bool HasFiniteSettings(const KitVehicleWheelsSimData& data, uint32_t slot)
{
    const KitVehicleWheelData& wheel = data.getWheelData(slot);
    const KitVehicleSuspensionData& suspension = data.getSuspensionData(slot);
    const float values[] = {wheel.mRadius,
                            wheel.mMass,
                            wheel.mMOI,
                            wheel.mDampingRate,
                            suspension.mMaxCompression,
                            suspension.mMaxDroop,
                            suspension.mSpringStrength,
                            suspension.mSpringDamperRate,
                            suspension.mSprungMass};
    for (float value : values)
    {
        if (!IsFiniteValue(value))
            return false;
    }
    return wheel.mRadius > 0.0f && wheel.mMOI > 0.0f && IsFinite(data.getWheelCentreOffset(slot)) &&
           IsFinite(data.getSuspTravelDirection(slot)) && IsFinite(data.getSuspForceAppPointOffset(slot)) &&
           IsFinite(data.getTireForceAppPointOffset(slot)) &&
           SqrMagnitude(data.getSuspTravelDirection(slot)) > 0.0f;
}

// The frame the slot offsets are given in: the actor's axes at its centre of mass.
KitPose CentreOfMassFrame(const KitRigidDynamic& actor)
{
    const KitPose pose = actor.getGlobalPose();
    return KitPose(pose.transform(actor.getCMassLocalPose().p), pose.q);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // v + 2 w (u x v) + 2 u x (u x v), with u the vector part.
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// The pre-filter of a batch query as the scene's ray asks it, shape by shape.
class BatchPreFilter final : public QueryFilterCallback
{
public:
    BatchPreFilter(const KitBatchQueryDesc& desc, const KitFilterData& wheelData) : m_Desc(desc), m_WheelData(wheelData)
    {
    }
    KitQueryHitType preFilter(const KitFilterData&, const KitShape* shape, const KitRigidActor*,
                              uint16_t& queryFlags) override
    {
        const KitQueryHitType type = m_Desc.preFilterShader(m_WheelData, shape->getQueryFilterData(),
                                                            m_Desc.filterShaderData, m_Desc.filterShaderDataSize,
                                                            queryFlags);
        return type == kHitNone ? kHitNone : kHitBlock;
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit&) override { return kHitBlock; }

private:
    const KitBatchQueryDesc& m_Desc;
    KitFilterData m_WheelData;
};

void ClearRaycast(KitSuspensionRaycast& raycast)
{
    raycast = KitSuspensionRaycast();
}

float FilteredNormalisedLoad(const KitVehicleTireLoadFilterData& filter, float normalisedLoad)
{
    if (!(normalisedLoad > filter.mMinNormalisedLoad))
        return filter.mMinFilteredNormalisedLoad;
    if (normalisedLoad >= filter.mMaxNormalisedLoad)
        return filter.mMaxFilteredNormalisedLoad;
    const float span = filter.mMaxNormalisedLoad - filter.mMinNormalisedLoad;
    const float t = span > 0.0f ? (normalisedLoad - filter.mMinNormalisedLoad) / span : 1.0f;
    return filter.mMinFilteredNormalisedLoad +
           t * (filter.mMaxFilteredNormalisedLoad - filter.mMinFilteredNormalisedLoad);
}

Quaternionf WheelLocalRotation(float steer, float rotation)
{
    const Quaternionf steerRotation(0.0f, std::sin(steer * 0.5f), 0.0f, std::cos(steer * 0.5f));
    const Quaternionf roll(std::sin(rotation * 0.5f), 0.0f, 0.0f, std::cos(rotation * 0.5f));
    return steerRotation * roll;
}

// Everything one wheel learns in a sub-step, for its query record.
struct WheelStep
{
    bool inAir = true;
    float jounce = 0.0f;
    float springForce = 0.0f;
    Vector3f longitudinal = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f lateral = Vector3f(0.0f, 0.0f, 0.0f);
    float longSlip = 0.0f;
    float latSlip = 0.0f;
    float friction = 0.0f;
};

// The state of one vehicle's update that does not change between its sub-steps.
struct VehicleFrame
{
    KitRigidDynamic* actor;
    KitPose centreOfMass;
    float gravity;
};

// The wheel's spin over one sub-step: drive, tire and damping torques integrated implicitly (the
// tire's torque taken as linear in the spin about the rolling speed), so that a stiff tire on a
// light wheel stays stable at any step; the brake then takes out what it can without reversing.
float IntegrateWheelSpin(float omega, float inertia, float dt, float driveTorque, float brakeTorque,
                         float dampingRate, float tireTorque, float rollingOmega, bool grounded)
{
    float stiffness = 0.0f;
    const float offset = omega - rollingOmega;
    if (grounded && std::fabs(offset) > 1e-6f)
    {
        stiffness = -tireTorque / offset;
        if (!(stiffness > 0.0f))
            stiffness = 0.0f;
    }
    const float damping = dampingRate > 0.0f ? dampingRate : 0.0f;
    const float effectiveInertia = inertia + dt * (stiffness + damping);
    float next = (inertia * omega + dt * (driveTorque + stiffness * rollingOmega)) / effectiveInertia;
    const float brake = std::fabs(brakeTorque) * dt / effectiveInertia;
    if (std::fabs(next) <= brake)
        next = 0.0f;
    else
        next -= next > 0.0f ? brake : -brake;
    return next;
}

WheelStep SimulateWheel(KitVehicleNoDrive& vehicle, uint32_t slot, const VehicleFrame& frame,
                        const KitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, float dt)
{
    WheelStep step;
    const KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    KitVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;
    const KitVehicleWheelData& wheel = sim.getWheelData(slot);
    const KitVehicleSuspensionData& suspension = sim.getSuspensionData(slot);
    const KitSuspensionRaycast& ray = dyn.getSuspensionRaycast(slot);
    const float radius = wheel.mRadius;
    const float omega = dyn.getWheelRotationSpeed(slot);
    step.jounce = -suspension.mMaxDroop;

    float tireTorque = 0.0f;
    float rollingOmega = 0.0f;
    if (ray.hasHit)
    {
        // The ray starts at the top of the tire at full compression.
        float jounce = suspension.mMaxCompression + 2.0f * radius - ray.distance;
        if (jounce >= -suspension.mMaxDroop)
        {
            step.inAir = false;
            jounce = jounce > suspension.mMaxCompression ? suspension.mMaxCompression : jounce;
            step.jounce = jounce;
        }
    }
    if (!step.inAir)
    {
        KitRigidDynamic& actor = *frame.actor;
        const Vector3f down = ray.direction;
        const Vector3f suspensionPoint = frame.centreOfMass.transform(sim.getSuspForceAppPointOffset(slot));
        const Vector3f tirePoint = frame.centreOfMass.transform(sim.getTireForceAppPointOffset(slot));
        KitRigidDynamic* ground = ray.actor != nullptr && ray.actor->getType() == kActorRigidDynamic
                                      ? static_cast<KitRigidDynamic*>(ray.actor)
                                      : nullptr;
        const Vector3f groundVelocity =
            ground != nullptr ? GetVelocityAtPosition(*ground, ray.position) : Vector3f(0.0f, 0.0f, 0.0f);

        // Suspension: the spring carries the sprung mass at zero jounce.
        const float jounceSpeed = Dot(GetVelocityAtPosition(actor, suspensionPoint) - groundVelocity, down);
        float springForce = suspension.mSprungMass * frame.gravity + suspension.mSpringStrength * step.jounce +
                            suspension.mSpringDamperRate * jounceSpeed;
        springForce = springForce > 0.0f ? springForce : 0.0f;
        step.springForce = springForce;
        const Vector3f suspensionImpulse = down * (-springForce * dt);
        AddForceAtPosition(actor, suspensionImpulse, suspensionPoint, kForceModeImpulse, false);

        // Tire frame on the ground plane, turned by the steer angle.
        const float steer = vehicle.getSteerAngle(slot) + wheel.mToeAngle;
        const Vector3f forward = Rotate(frame.centreOfMass.q, Vector3f(std::sin(steer), 0.0f, std::cos(steer)));
        const Vector3f normal = ray.normal;
        step.longitudinal = NormalizeSafe(forward - normal * Dot(forward, normal));
        step.lateral = NormalizeSafe(Cross(normal, step.longitudinal));

        const Vector3f relative = GetVelocityAtPosition(actor, ray.position) - groundVelocity;
        const float longSpeed = Dot(relative, step.longitudinal);
        const float latSpeed = Dot(relative, step.lateral);
        const float wheelSpeed = omega * radius;
        float denominator = std::fabs(longSpeed) > std::fabs(wheelSpeed) ? std::fabs(longSpeed) : std::fabs(wheelSpeed);
        denominator = denominator > sim.getMinLongSlipDenominator() ? denominator : sim.getMinLongSlipDenominator();
        step.longSlip = denominator > 0.0f ? (wheelSpeed - longSpeed) / denominator : 0.0f;
        step.latSlip = std::atan2(latSpeed, std::fabs(longSpeed) + kMinLatSlipDenominator);

        const float restLoad = suspension.mSprungMass * frame.gravity;
        const float normalised = restLoad > 0.0f ? springForce / restLoad : 0.0f;
        const float filtered = FilteredNormalisedLoad(sim.getTireLoadFilterData(), normalised);
        const float tireLoad = restLoad > 0.0f ? filtered * restLoad : springForce;
        const uint32_t surfaceType = frictionPairs.getSurfaceType(nullptr);
        step.friction = frictionPairs.getTypePairFriction(surfaceType, sim.getTireData(slot).mType);

        float torque = 0.0f;
        float longForce = 0.0f;
        float latForce = 0.0f;
        float aligning = 0.0f;
        if (KitTireForceShader shader = dyn.getTireForceShaderFunction())
        {
            shader(dyn.getTireForceShaderData(slot), step.friction, step.longSlip, step.latSlip, 0.0f, omega, radius,
                   1.0f / radius, restLoad, filtered, tireLoad, frame.gravity,
                   frame.gravity > 0.0f ? 1.0f / frame.gravity : 0.0f, torque, longForce, latForce, aligning);
        }
        if (!IsFiniteValue(longForce) || !IsFiniteValue(latForce))
        {
            longForce = 0.0f;
            latForce = 0.0f;
        }
        // No impulse beyond the one that ends the slip at the contact in this sub-step: the body's
        // share is the sprung mass, the wheel's its inertia at the rim.
        const float bodyShare = suspension.mSprungMass > 0.0f ? suspension.mSprungMass : 0.0f;
        const float rimMass = wheel.mMOI / (radius * radius);
        const float longMass = bodyShare > 0.0f ? (bodyShare * rimMass) / (bodyShare + rimMass) : 0.0f;
        const float longLimit = longMass * std::fabs(wheelSpeed - longSpeed) / dt;
        const float latLimit = bodyShare * std::fabs(latSpeed) / dt;
        longForce = longForce > longLimit ? longLimit : (longForce < -longLimit ? -longLimit : longForce);
        latForce = latForce > latLimit ? latLimit : (latForce < -latLimit ? -latLimit : latForce);
        const Vector3f tireImpulse = (step.longitudinal * longForce + step.lateral * latForce) * dt;
        AddForceAtPosition(actor, tireImpulse, tirePoint, kForceModeImpulse, false);
        if (ground != nullptr)
        {
            AddForceAtPosition(*ground, -(tireImpulse + suspensionImpulse), ray.position, kForceModeImpulse, true);
        }
        tireTorque = -longForce * radius;
        rollingOmega = longSpeed / radius;
    }

    const float next = IntegrateWheelSpin(omega, wheel.mMOI, dt, vehicle.getDriveTorque(slot),
                                          vehicle.getBrakeTorque(slot), wheel.mDampingRate, tireTorque, rollingOmega,
                                          !step.inAir);
    dyn.setWheelRotationSpeed(slot, next);
    float angle = dyn.getWheelRotationAngle(slot) + next * dt;
    // Kept within a turn so that long runs keep their precision.
    angle = std::fmod(angle, 6.28318548f);
    dyn.setWheelRotationAngle(slot, angle);
    return step;
}

void WriteQueryResult(const KitVehicleNoDrive& vehicle, uint32_t slot, const WheelStep& step,
                      const KitSuspensionRaycast& ray, KitWheelQueryResult& result)
{
    const KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    result.suspLineStart = ray.start;
    result.suspLineDir = ray.direction;
    result.suspLineLength = ray.length;
    result.isInAir = step.inAir;
    result.tireContactActor = step.inAir ? nullptr : ray.actor;
    result.tireContactShape = step.inAir ? nullptr : ray.shape;
    result.tireSurfaceMaterial = nullptr;
    result.tireSurfaceType = step.inAir ? 0xFFFFFFFFu : 0u;
    result.tireContactPoint = step.inAir ? Vector3f(0.0f, 0.0f, 0.0f) : ray.position;
    result.tireContactNormal = step.inAir ? Vector3f(0.0f, 0.0f, 0.0f) : ray.normal;
    result.tireFriction = step.friction;
    result.suspJounce = step.jounce;
    result.suspSpringForce = step.springForce;
    result.tireLongitudinalDir = step.longitudinal;
    result.tireLateralDir = step.lateral;
    result.longitudinalSlip = step.longSlip;
    result.lateralSlip = step.latSlip;
    result.steerAngle = vehicle.getSteerAngle(slot);
    const Vector3f position =
        sim.getWheelCentreOffset(slot) - sim.getSuspTravelDirection(slot) * step.jounce;
    result.localPose = KitPose(position, WheelLocalRotation(result.steerAngle,
                                                            vehicle.mWheelsDynData.getWheelRotationAngle(slot)));
}

bool HasDriveTorque(const KitVehicleNoDrive& vehicle)
{
    for (uint32_t slot = 0; slot < vehicle.getNbWheelSlots(); ++slot)
    {
        if (vehicle.getDriveTorque(slot) != 0.0f && !vehicle.mWheelsSimData.getIsWheelDisabled(slot))
            return true;
    }
    return false;
}

void UpdateVehicle(float timestep, const Vector3f& gravity,
                   const KitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, KitVehicleNoDrive& vehicle,
                   KitVehicleWheelQueryResult* results)
{
    KitRigidDynamic* actor = vehicle.getRigidDynamicActor();
    if (actor == nullptr || actor->getScene() == nullptr || (actor->getRigidBodyFlags() & kRigidBodyKinematic) != 0)
        return;
    if (actor->isSleeping() && !HasDriveTorque(vehicle))
        return;
    const KitVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    const uint32_t slots = vehicle.getNbWheelSlots();
    VehicleFrame frame{actor, CentreOfMassFrame(*actor), Magnitude(gravity)};

    const Vector3f forward = Rotate(frame.centreOfMass.q, Vector3f(0.0f, 0.0f, 1.0f));
    const float forwardSpeed = std::fabs(Dot(actor->getLinearVelocity(), forward));
    uint32_t subSteps = forwardSpeed < sim.getThresholdLongitudinalSpeed() ? sim.getLowForwardSpeedSubStepCount()
                                                                          : sim.getHighForwardSpeedSubStepCount();
    subSteps = subSteps == 0 ? 1u : subSteps;
    const float dt = timestep / static_cast<float>(subSteps);

    WheelStep steps[kMaxNbVehicleWheels];
    bool simulated[kMaxNbVehicleWheels] = {};
    // The sub-steps see the body fall as the scene will make it fall; what they added of gravity is
    // taken back at the end, so the scene's step applies it once.
    const Vector3f gravityImpulse =
        actor->isGravityDisabled() ? Vector3f(0.0f, 0.0f, 0.0f) : gravity * (actor->getMass() * dt);
    for (uint32_t subStep = 0; subStep < subSteps; ++subStep)
    {
        for (uint32_t slot = 0; slot < slots; ++slot)
        {
            if (sim.getIsWheelDisabled(slot) || !HasFiniteSettings(sim, slot))
                continue;
            steps[slot] = SimulateWheel(vehicle, slot, frame, frictionPairs, dt);
            simulated[slot] = true;
        }
        actor->addForce(gravityImpulse, kForceModeImpulse, false);
    }
    actor->addForce(gravityImpulse * -static_cast<float>(subSteps), kForceModeImpulse, false);
    if (results == nullptr || results->wheelQueryResults == nullptr)
        return;
    const uint32_t count = results->nbWheelQueryResults < slots ? results->nbWheelQueryResults : slots;
    for (uint32_t slot = 0; slot < count; ++slot)
    {
        if (sim.getIsWheelDisabled(slot))
            continue;
        // A slot that could not be simulated reads as in the air.
        const WheelStep step = simulated[slot] ? steps[slot] : WheelStep();
        WriteQueryResult(vehicle, slot, step, vehicle.mWheelsDynData.getSuspensionRaycast(slot),
                         results->wheelQueryResults[slot]);
    }
}

// Solves the 3x3 system in place (Cramer's rule); false when it is singular.
bool Solve3(const double m[3][3], const double b[3], double x[3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-12))
        return false;
    for (int column = 0; column < 3; ++column)
    {
        double replaced[3][3];
        std::memcpy(replaced, m, sizeof(replaced));
        for (int row = 0; row < 3; ++row)
            replaced[row][column] = b[row];
        const double value = replaced[0][0] * (replaced[1][1] * replaced[2][2] - replaced[1][2] * replaced[2][1]) -
                             replaced[0][1] * (replaced[1][0] * replaced[2][2] - replaced[1][2] * replaced[2][0]) +
                             replaced[0][2] * (replaced[1][0] * replaced[2][1] - replaced[1][1] * replaced[2][0]);
        x[column] = value / det;
    }
    return true;
}
} // namespace

// ---- Slot data -------------------------------------------------------------------------------

KitVehicleWheelsSimData::KitVehicleWheelsSimData(uint32_t nbWheels)
    : mNbWheels(nbWheels > kMaxNbVehicleWheels ? kMaxNbVehicleWheels : nbWheels), mThresholdLongitudinalSpeed(5.0f),
      mLowForwardSpeedSubStepCount(3), mHighForwardSpeedSubStepCount(1), mMinLongSlipDenominator(4.0f)
{
    for (uint32_t slot = 0; slot < kMaxNbVehicleWheels; ++slot)
    {
        mTravelDirections[slot] = Vector3f(0.0f, -1.0f, 0.0f);
        mWheelCentreOffsets[slot] = Vector3f(0.0f, 0.0f, 0.0f);
        mSuspForceAppPoints[slot] = Vector3f(0.0f, 0.0f, 0.0f);
        mTireForceAppPoints[slot] = Vector3f(0.0f, 0.0f, 0.0f);
        mShapeMappings[slot] = -1;
        mDisabled[slot] = false;
    }
}

void KitVehicleWheelsSimData::copy(const KitVehicleWheelsSimData& source, uint32_t sourceWheel, uint32_t targetWheel)
{
    mSuspensions[targetWheel] = source.mSuspensions[sourceWheel];
    mWheels[targetWheel] = source.mWheels[sourceWheel];
    mTires[targetWheel] = source.mTires[sourceWheel];
    mTravelDirections[targetWheel] = source.mTravelDirections[sourceWheel];
    mWheelCentreOffsets[targetWheel] = source.mWheelCentreOffsets[sourceWheel];
    mSuspForceAppPoints[targetWheel] = source.mSuspForceAppPoints[sourceWheel];
    mTireForceAppPoints[targetWheel] = source.mTireForceAppPoints[sourceWheel];
    mShapeMappings[targetWheel] = source.mShapeMappings[sourceWheel];
    mQueryFilterData[targetWheel] = source.mQueryFilterData[sourceWheel];
    mDisabled[targetWheel] = source.mDisabled[sourceWheel];
}

void KitVehicleWheelsSimData::setSubStepCount(float thresholdLongitudinalSpeed, uint32_t lowForwardSpeedSubStepCount,
                                              uint32_t highForwardSpeedSubStepCount)
{
    mThresholdLongitudinalSpeed = thresholdLongitudinalSpeed;
    mLowForwardSpeedSubStepCount = lowForwardSpeedSubStepCount;
    mHighForwardSpeedSubStepCount = highForwardSpeedSubStepCount;
}

KitVehicleWheelsDynData::KitVehicleWheelsDynData() : mTireForceShader(nullptr)
{
    for (uint32_t slot = 0; slot < kMaxNbVehicleWheels; ++slot)
    {
        mUserDatas[slot] = nullptr;
        mRotationSpeeds[slot] = 0.0f;
        mRotationAngles[slot] = 0.0f;
        mShaderDatas[slot] = nullptr;
    }
}

// ---- Vehicles --------------------------------------------------------------------------------

KitVehicleNoDrive::KitVehicleNoDrive(uint32_t nbWheels)
{
    mWheelsSimData = KitVehicleWheelsSimData(nbWheels);
    for (uint32_t slot = 0; slot < kMaxNbVehicleWheels; ++slot)
    {
        mDriveTorques[slot] = 0.0f;
        mBrakeTorques[slot] = 0.0f;
        mSteerAngles[slot] = 0.0f;
    }
}

KitVehicleNoDrive* KitVehicleNoDrive::allocate(uint32_t nbWheels)
{
    if (nbWheels == 0 || nbWheels > kMaxNbVehicleWheels)
        return nullptr;
    void* block = Detail::Allocate(sizeof(KitVehicleNoDrive), "KitVehicleNoDrive", __FILE__, __LINE__);
    return block != nullptr ? new (block) KitVehicleNoDrive(nbWheels) : nullptr;
}

void KitVehicleNoDrive::release()
{
    this->~KitVehicleNoDrive();
    Detail::Free(this);
}

void KitVehicleNoDrive::setup(KitSdk*, KitRigidDynamic* actor, const KitVehicleWheelsSimData& wheelsData)
{
    if (&wheelsData != &mWheelsSimData)
        mWheelsSimData = wheelsData;
    mActor = actor;
}

void KitVehicleNoDrive::setToRestState()
{
    for (uint32_t slot = 0; slot < kMaxNbVehicleWheels; ++slot)
    {
        mDriveTorques[slot] = 0.0f;
        mBrakeTorques[slot] = 0.0f;
        mSteerAngles[slot] = 0.0f;
        mWheelsDynData.setWheelRotationSpeed(slot, 0.0f);
        mWheelsDynData.setWheelRotationAngle(slot, 0.0f);
        ClearRaycast(mWheelsDynData.getSuspensionRaycast(slot));
    }
}

// ---- Batch query and friction table -----------------------------------------------------------

KitBatchQuery* CreateBatchQuery(KitScene& scene, const KitBatchQueryDesc& desc)
{
    if (desc.preFilterShader == nullptr || desc.userRaycastResultBuffer == nullptr)
        return nullptr;
    void* block = Detail::Allocate(sizeof(KitBatchQuery), "KitBatchQuery", __FILE__, __LINE__);
    return block != nullptr ? new (block) KitBatchQuery(scene, desc) : nullptr;
}

void KitBatchQuery::release()
{
    this->~KitBatchQuery();
    Detail::Free(this);
}

KitVehicleDrivableSurfaceToTireFrictionPairs::KitVehicleDrivableSurfaceToTireFrictionPairs(
    uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes, float* frictions, const KitMaterial** materials,
    uint32_t* types)
    : mMaxNbTireTypes(maxNbTireTypes), mMaxNbSurfaceTypes(maxNbSurfaceTypes), mFrictions(frictions),
      mMaterials(materials), mTypes(types)
{
    for (uint32_t i = 0; i < maxNbTireTypes * maxNbSurfaceTypes; ++i)
        mFrictions[i] = 1.0f;
    for (uint32_t i = 0; i < maxNbSurfaceTypes; ++i)
    {
        mMaterials[i] = nullptr;
        mTypes[i] = 0;
    }
}

KitVehicleDrivableSurfaceToTireFrictionPairs*
KitVehicleDrivableSurfaceToTireFrictionPairs::allocate(uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes)
{
    if (maxNbTireTypes == 0 || maxNbSurfaceTypes == 0 || maxNbTireTypes > 0xFFFF || maxNbSurfaceTypes > 0xFFFF)
        return nullptr;
    // One block: the table, then the frictions, the materials and the surface types.
    const size_t head = (sizeof(KitVehicleDrivableSurfaceToTireFrictionPairs) + 15) & ~size_t(15);
    const size_t frictions = sizeof(float) * maxNbTireTypes * maxNbSurfaceTypes;
    const size_t materials = (sizeof(const KitMaterial*) * maxNbSurfaceTypes + 15) & ~size_t(15);
    const size_t frictionBytes = (frictions + 15) & ~size_t(15);
    char* block = static_cast<char*>(Detail::Allocate(head + frictionBytes + materials + sizeof(uint32_t) * maxNbSurfaceTypes,
                                                      "KitVehicleFrictionPairs", __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    float* frictionTable = reinterpret_cast<float*>(block + head);
    const KitMaterial** materialTable = reinterpret_cast<const KitMaterial**>(block + head + frictionBytes);
    uint32_t* typeTable = reinterpret_cast<uint32_t*>(block + head + frictionBytes + materials);
    return new (block) KitVehicleDrivableSurfaceToTireFrictionPairs(maxNbTireTypes, maxNbSurfaceTypes, frictionTable,
                                                                    materialTable, typeTable);
}

void KitVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    this->~KitVehicleDrivableSurfaceToTireFrictionPairs();
    Detail::Free(this);
}

void KitVehicleDrivableSurfaceToTireFrictionPairs::setup(uint32_t nbTireTypes, uint32_t nbSurfaceTypes,
                                                         const KitMaterial** drivableSurfaceMaterials,
                                                         const KitVehicleDrivableSurfaceType* drivableSurfaceTypes)
{
    mNbTireTypes = nbTireTypes < mMaxNbTireTypes ? nbTireTypes : mMaxNbTireTypes;
    mNbSurfaceTypes = nbSurfaceTypes < mMaxNbSurfaceTypes ? nbSurfaceTypes : mMaxNbSurfaceTypes;
    for (uint32_t i = 0; i < mMaxNbTireTypes * mMaxNbSurfaceTypes; ++i)
        mFrictions[i] = 1.0f;
    for (uint32_t i = 0; i < mNbSurfaceTypes; ++i)
    {
        mMaterials[i] = drivableSurfaceMaterials != nullptr ? drivableSurfaceMaterials[i] : nullptr;
        mTypes[i] = drivableSurfaceTypes != nullptr ? drivableSurfaceTypes[i].mType : 0u;
    }
}

float KitVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const
{
    if (surfaceType >= mMaxNbSurfaceTypes || tireType >= mMaxNbTireTypes)
        return 1.0f;
    return mFrictions[surfaceType * mMaxNbTireTypes + tireType];
}

uint32_t KitVehicleDrivableSurfaceToTireFrictionPairs::getSurfaceType(const KitMaterial* material) const
{
    for (uint32_t i = 0; i < mNbSurfaceTypes; ++i)
    {
        if (mMaterials[i] == material)
            return mTypes[i];
    }
    return 0;
}

// ---- Module ----------------------------------------------------------------------------------

bool InitVehicleSDK(KitSdk& sdk)
{
    g_VehicleSdk = &sdk;
    return true;
}

void CloseVehicleSDK()
{
    g_VehicleSdk = nullptr;
}

void VehicleComputeSprungMasses(uint32_t nbSprungMasses, const Vector3f* sprungMassCoordinates,
                                const Vector3f& centreOfMass, float totalMass, uint32_t gravityDirection,
                                float* sprungMasses)
{
    if (nbSprungMasses == 0)
        return;
    const uint32_t n = nbSprungMasses;
    if (n == 1)
    {
        sprungMasses[0] = totalMass;
        return;
    }
    // The two axes across the up axis.
    const uint32_t axisA = gravityDirection == 0 ? 1u : 0u;
    const uint32_t axisB = gravityDirection == 2 ? 1u : 2u;
    double a[kMaxNbVehicleWheels];
    double b[kMaxNbVehicleWheels];
    const uint32_t count = n > kMaxNbVehicleWheels ? kMaxNbVehicleWheels : n;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f p = sprungMassCoordinates[i] - centreOfMass;
        const float coordinates[3] = {p.x, p.y, p.z};
        a[i] = coordinates[axisA];
        b[i] = coordinates[axisB];
    }
    // The smallest masses (least squares) that sum to the total and have no moment about the
    // centre of mass: m = C^T (C C^T)^-1 (M, 0, 0), C's rows 1, a and b. A degenerate layout (all
    // wheels on one line) drops the axis along which nothing can be balanced.
    double products[3][3] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        const double row[3] = {1.0, a[i], b[i]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                products[r][c] += row[r] * row[c];
    }
    const double target[3] = {static_cast<double>(totalMass), 0.0, 0.0};
    double lambda[3] = {0.0, 0.0, 0.0};
    if (!Solve3(products, target, lambda))
    {
        // One line: balance along the axis with the larger spread only.
        double spreadA = 0.0;
        double spreadB = 0.0;
        for (uint32_t i = 0; i < count; ++i)
        {
            spreadA += a[i] * a[i];
            spreadB += b[i] * b[i];
        }
        const int keep = spreadA >= spreadB ? 1 : 2;
        const double p00 = products[0][0];
        const double p01 = products[0][keep];
        const double p11 = products[keep][keep];
        const double det = p00 * p11 - p01 * p01;
        lambda[0] = lambda[1] = lambda[2] = 0.0;
        if (std::fabs(det) > 1e-12)
        {
            lambda[0] = static_cast<double>(totalMass) * p11 / det;
            lambda[keep] = -static_cast<double>(totalMass) * p01 / det;
        }
        else
        {
            lambda[0] = static_cast<double>(totalMass) / static_cast<double>(count);
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        sprungMasses[i] = static_cast<float>(lambda[0] + lambda[1] * a[i] + lambda[2] * b[i]);
}

void VehicleSuspensionRaycasts(KitBatchQuery* batchQuery, uint32_t nbVehicles, KitVehicleWheels** vehicles,
                               uint32_t nbSceneQueryResults, KitRaycastQueryResult* sceneQueryResults,
                               const bool* vehiclesToRaycast)
{
    if (batchQuery == nullptr || vehicles == nullptr)
        return;
    const KitBatchQueryDesc& desc = batchQuery->getDesc();
    const KitScene& scene = batchQuery->getScene();
    uint32_t next = 0;
    for (uint32_t v = 0; v < nbVehicles; ++v)
    {
        KitVehicleWheels* vehicle = vehicles[v];
        if (vehicle == nullptr)
            continue;
        const uint32_t slots = vehicle->getNbWheelSlots();
        const uint32_t places = (slots + 3) & ~3u;
        const bool wanted = vehiclesToRaycast == nullptr || vehiclesToRaycast[v];
        KitRigidDynamic* actor = vehicle->getRigidDynamicActor();
        const KitPose frame = actor != nullptr ? CentreOfMassFrame(*actor) : KitPose();
        for (uint32_t slot = 0; slot < slots; ++slot)
        {
            KitSuspensionRaycast& raycast = vehicle->mWheelsDynData.getSuspensionRaycast(slot);
            const uint32_t index = next + slot;
            if (!wanted)
                continue;
            ClearRaycast(raycast);
            const KitVehicleWheelsSimData& sim = vehicle->mWheelsSimData;
            if (index >= nbSceneQueryResults || actor == nullptr || sim.getIsWheelDisabled(slot) ||
                !HasFiniteSettings(sim, slot))
                continue;
            KitRaycastQueryResult& result = sceneQueryResults[index];
            result = KitRaycastQueryResult();
            const KitVehicleWheelData& wheel = sim.getWheelData(slot);
            const KitVehicleSuspensionData& suspension = sim.getSuspensionData(slot);
            const Vector3f direction = NormalizeSafe(Rotate(frame.q, sim.getSuspTravelDirection(slot)));
            const Vector3f centre = frame.transform(sim.getWheelCentreOffset(slot));
            raycast.start = centre - direction * (suspension.mMaxCompression + wheel.mRadius);
            raycast.direction = direction;
            raycast.length = suspension.mMaxCompression + suspension.mMaxDroop + 2.0f * wheel.mRadius;
            if (!(raycast.length > 0.0f) || !IsFiniteValue(raycast.length))
                continue;
            KitQueryFilterData filter;
            filter.data = sim.getSceneQueryFilterData(slot);
            filter.flags = kQueryStatic | kQueryDynamic | kQueryPreFilter;
            BatchPreFilter preFilter(desc, filter.data);
            KitRaycastBuffer hits;
            if (!scene.raycast(raycast.start, direction, raycast.length, hits, kHitPosition | kHitNormal | kHitDistance,
                               filter, &preFilter) ||
                !hits.hasBlock)
                continue;
            result.block = hits.block;
            result.hasBlock = true;
            if (desc.userRaycastTouchBuffer != nullptr && index < desc.raycastTouchBufferSize)
                desc.userRaycastTouchBuffer[index] = hits.block;
            raycast.hasHit = true;
            raycast.distance = hits.block.distance;
            raycast.position = hits.block.position;
            raycast.normal = hits.block.normal;
            raycast.actor = hits.block.actor;
            raycast.shape = hits.block.shape;
        }
        next += places;
    }
}

void VehicleUpdates(float timestep, const Vector3f& gravity,
                    const KitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t nbVehicles,
                    KitVehicleWheels** vehicles, KitVehicleWheelQueryResult* vehicleWheelQueryResults, void*)
{
    if (vehicles == nullptr || !(timestep > 0.0f))
        return;
    for (uint32_t v = 0; v < nbVehicles; ++v)
    {
        if (vehicles[v] == nullptr)
            continue;
        // Every vehicle this kit makes is a no-drive vehicle.
        UpdateVehicle(timestep, gravity, frictionPairs, *static_cast<KitVehicleNoDrive*>(vehicles[v]),
                      vehicleWheelQueryResults != nullptr ? &vehicleWheelQueryResults[v] : nullptr);
    }
}
} // namespace PhysicsKit
