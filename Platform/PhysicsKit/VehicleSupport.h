#pragma once
// The kit's vehicle support: vehicles without a drive train whose wheel slots take drive torque,
// brake torque and steer angle directly, on a dynamic actor of the kit. Each slot holds static
// wheel, suspension and tire data; the batched suspension raycasts find the ground under every
// wheel (asking the caller's pre-filter about every candidate shape), and the update turns the
// ray results, the slot data and the inputs into impulses on the actor, in sub-steps, calling the
// caller's tire force function for every wheel that touches the ground and filling one
// `KitWheelQueryResult` per slot.
//
// Setters store exactly what they are given and getters return the last stored value; nothing is
// range-checked. A slot whose radius, travel, spring or masses are not finite is simulated as in
// the air, so the actor stays finite. Main thread only, while the scene is not stepping.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdint>

namespace PhysicsKit
{
enum : uint32_t
{
    // The most wheel slots a vehicle can have.
    kMaxNbVehicleWheels = 20,
};

struct KitVehicleWheelData
{
    float mRadius = 0.0f;
    float mWidth = 0.0f;
    float mMass = 20.0f;
    float mMOI = 0.0f;
    // Torque per radian per second that slows a free wheel.
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 1.0471976f;
    float mToeAngle = 0.0f;
};

struct KitVehicleSuspensionData
{
    float mSpringStrength = 0.0f;
    float mSpringDamperRate = 0.0f;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
};

struct KitVehicleTireData
{
    float mLatStiffX = 2.0f;
    float mLatStiffY = 17.9049301f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 5.72957754f;
    // Friction against longitudinal slip: three (slip, friction) points.
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    uint32_t mType = 0;
};

// How the tire load (as a multiple of the rest load) is filtered before it reaches the tire model:
// below the minimum it reads the filtered minimum, above the maximum the filtered maximum, linear
// between.
struct KitVehicleTireLoadFilterData
{
    float mMinNormalisedLoad = 0.0f;
    float mMinFilteredNormalisedLoad = 0.0f;
    float mMaxNormalisedLoad = 3.0f;
    float mMaxFilteredNormalisedLoad = 3.0f;
};

// What the update leaves for one wheel slot.
struct KitWheelQueryResult
{
    Vector3f suspLineStart;
    Vector3f suspLineDir;
    float suspLineLength;
    bool isInAir;
    KitRigidActor* tireContactActor;
    KitShape* tireContactShape;
    const KitMaterial* tireSurfaceMaterial;
    uint32_t tireSurfaceType;
    Vector3f tireContactPoint;
    Vector3f tireContactNormal;
    float tireFriction;
    float suspJounce;
    float suspSpringForce;
    Vector3f tireLongitudinalDir;
    Vector3f tireLateralDir;
    float longitudinalSlip;
    float lateralSlip;
    float steerAngle;
    // In the frame of the actor's centre of mass.
    KitPose localPose;
};

// One vehicle's result records, as the update takes them.
struct KitVehicleWheelQueryResult
{
    KitWheelQueryResult* wheelQueryResults;
    uint32_t nbWheelQueryResults;
};

// The tire model the update calls for each wheel on the ground, once per sub-step. Outputs: the
// torque of the tire on the wheel, the longitudinal and lateral force magnitudes and the aligning
// moment.
typedef void (*KitTireForceShader)(const void* shaderData, float tireFriction, float longSlip, float latSlip,
                                   float camber, float wheelOmega, float wheelRadius, float recipWheelRadius,
                                   float restTireLoad, float normalisedTireLoad, float tireLoad, float gravity,
                                   float recipGravity, float& wheelTorque, float& tireLongForceMag,
                                   float& tireLatForceMag, float& tireAlignMoment);

// The static per-slot data of a vehicle and its vehicle-wide settings.
class KitVehicleWheelsSimData
{
public:
    explicit KitVehicleWheelsSimData(uint32_t nbWheels = 0);
    uint32_t getNbWheels() const { return mNbWheels; }

    void setSuspensionData(uint32_t id, const KitVehicleSuspensionData& data) { mSuspensions[id] = data; }
    const KitVehicleSuspensionData& getSuspensionData(uint32_t id) const { return mSuspensions[id]; }
    void setWheelData(uint32_t id, const KitVehicleWheelData& data) { mWheels[id] = data; }
    const KitVehicleWheelData& getWheelData(uint32_t id) const { return mWheels[id]; }
    void setTireData(uint32_t id, const KitVehicleTireData& data) { mTires[id] = data; }
    const KitVehicleTireData& getTireData(uint32_t id) const { return mTires[id]; }
    // In the actor's centre-of-mass frame, as the offsets below.
    void setSuspTravelDirection(uint32_t id, const Vector3f& direction) { mTravelDirections[id] = direction; }
    const Vector3f& getSuspTravelDirection(uint32_t id) const { return mTravelDirections[id]; }
    void setWheelCentreOffset(uint32_t id, const Vector3f& offset) { mWheelCentreOffsets[id] = offset; }
    const Vector3f& getWheelCentreOffset(uint32_t id) const { return mWheelCentreOffsets[id]; }
    void setSuspForceAppPointOffset(uint32_t id, const Vector3f& offset) { mSuspForceAppPoints[id] = offset; }
    const Vector3f& getSuspForceAppPointOffset(uint32_t id) const { return mSuspForceAppPoints[id]; }
    void setTireForceAppPointOffset(uint32_t id, const Vector3f& offset) { mTireForceAppPoints[id] = offset; }
    const Vector3f& getTireForceAppPointOffset(uint32_t id) const { return mTireForceAppPoints[id]; }
    // The actor's shape that stands for the wheel, -1 for none.
    void setWheelShapeMapping(uint32_t id, int32_t shapeIndex) { mShapeMappings[id] = shapeIndex; }
    int32_t getWheelShapeMapping(uint32_t id) const { return mShapeMappings[id]; }
    // The query side of the suspension raycast's pre-filter.
    void setSceneQueryFilterData(uint32_t id, const KitFilterData& data) { mQueryFilterData[id] = data; }
    const KitFilterData& getSceneQueryFilterData(uint32_t id) const { return mQueryFilterData[id]; }
    void enableWheel(uint32_t id) { mDisabled[id] = false; }
    void disableWheel(uint32_t id) { mDisabled[id] = true; }
    bool getIsWheelDisabled(uint32_t id) const { return mDisabled[id]; }
    // Every static datum of one slot of another vehicle, its filter data, shape mapping and
    // enabled state included.
    void copy(const KitVehicleWheelsSimData& source, uint32_t sourceWheel, uint32_t targetWheel);

    void setTireLoadFilterData(const KitVehicleTireLoadFilterData& data) { mTireLoadFilter = data; }
    const KitVehicleTireLoadFilterData& getTireLoadFilterData() const { return mTireLoadFilter; }
    // Sub-steps per update below and at or above the forward speed threshold.
    void setSubStepCount(float thresholdLongitudinalSpeed, uint32_t lowForwardSpeedSubStepCount,
                         uint32_t highForwardSpeedSubStepCount);
    float getThresholdLongitudinalSpeed() const { return mThresholdLongitudinalSpeed; }
    uint32_t getLowForwardSpeedSubStepCount() const { return mLowForwardSpeedSubStepCount; }
    uint32_t getHighForwardSpeedSubStepCount() const { return mHighForwardSpeedSubStepCount; }
    // The least denominator of the longitudinal slip, so that slow wheels do not slip wildly.
    void setMinLongSlipDenominator(float denominator) { mMinLongSlipDenominator = denominator; }
    float getMinLongSlipDenominator() const { return mMinLongSlipDenominator; }

private:
    uint32_t mNbWheels;
    KitVehicleSuspensionData mSuspensions[kMaxNbVehicleWheels];
    KitVehicleWheelData mWheels[kMaxNbVehicleWheels];
    KitVehicleTireData mTires[kMaxNbVehicleWheels];
    Vector3f mTravelDirections[kMaxNbVehicleWheels];
    Vector3f mWheelCentreOffsets[kMaxNbVehicleWheels];
    Vector3f mSuspForceAppPoints[kMaxNbVehicleWheels];
    Vector3f mTireForceAppPoints[kMaxNbVehicleWheels];
    int32_t mShapeMappings[kMaxNbVehicleWheels];
    KitFilterData mQueryFilterData[kMaxNbVehicleWheels];
    bool mDisabled[kMaxNbVehicleWheels];
    KitVehicleTireLoadFilterData mTireLoadFilter;
    float mThresholdLongitudinalSpeed;
    uint32_t mLowForwardSpeedSubStepCount;
    uint32_t mHighForwardSpeedSubStepCount;
    float mMinLongSlipDenominator;
};

// The ground a slot's last suspension raycast found, kept by the vehicle until the update.
struct KitSuspensionRaycast
{
    bool hasHit = false;
    float distance = 0.0f;
    Vector3f start = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f direction = Vector3f(0.0f, 0.0f, 0.0f);
    float length = 0.0f;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    KitRigidActor* actor = nullptr;
    KitShape* shape = nullptr;
};

// The moving per-slot state of a vehicle and its tire model.
class KitVehicleWheelsDynData
{
public:
    KitVehicleWheelsDynData();
    void setUserData(uint32_t id, void* userData) { mUserDatas[id] = userData; }
    void* getUserData(uint32_t id) const { return mUserDatas[id]; }
    // Radians per second and radians, as left by the last update.
    void setWheelRotationSpeed(uint32_t id, float speed) { mRotationSpeeds[id] = speed; }
    float getWheelRotationSpeed(uint32_t id) const { return mRotationSpeeds[id]; }
    void setWheelRotationAngle(uint32_t id, float angle) { mRotationAngles[id] = angle; }
    float getWheelRotationAngle(uint32_t id) const { return mRotationAngles[id]; }
    // Handed unchanged to the tire force shader of the slot.
    void setTireForceShaderData(uint32_t id, const void* data) { mShaderDatas[id] = data; }
    const void* getTireForceShaderData(uint32_t id) const { return mShaderDatas[id]; }
    void setTireForceShaderFunction(KitTireForceShader shader) { mTireForceShader = shader; }
    KitTireForceShader getTireForceShaderFunction() const { return mTireForceShader; }
    KitSuspensionRaycast& getSuspensionRaycast(uint32_t id) { return mRaycasts[id]; }
    const KitSuspensionRaycast& getSuspensionRaycast(uint32_t id) const { return mRaycasts[id]; }

private:
    void* mUserDatas[kMaxNbVehicleWheels];
    float mRotationSpeeds[kMaxNbVehicleWheels];
    float mRotationAngles[kMaxNbVehicleWheels];
    const void* mShaderDatas[kMaxNbVehicleWheels];
    KitSuspensionRaycast mRaycasts[kMaxNbVehicleWheels];
    KitTireForceShader mTireForceShader;
};

// A vehicle of wheel slots on one dynamic actor.
class KitVehicleWheels
{
public:
    // The slots the vehicle was made for, free ones included.
    virtual uint32_t getNbWheelSlots() const { return mWheelsSimData.getNbWheels(); }
    KitRigidDynamic* getRigidDynamicActor() const { return mActor; }

    KitVehicleWheelsSimData mWheelsSimData;
    KitVehicleWheelsDynData mWheelsDynData;

protected:
    KitVehicleWheels() = default;
    ~KitVehicleWheels() = default;
    KitRigidDynamic* mActor = nullptr;
};

// The vehicle without a drive train: each slot's drive torque, brake torque and steer angle
// (radians) are inputs of their own.
class KitVehicleNoDrive final : public KitVehicleWheels
{
public:
    // Null for no slot or more than kMaxNbVehicleWheels; every datum at its default, inputs 0.
    static KitVehicleNoDrive* allocate(uint32_t nbWheels);
    void release();
    // Binds the vehicle to the actor and takes the slot data (which may be its own).
    void setup(KitSdk* sdk, KitRigidDynamic* actor, const KitVehicleWheelsSimData& wheelsData);
    // Inputs 0, wheels not turning, no ground found.
    void setToRestState();

    void setDriveTorque(uint32_t id, float torque) { mDriveTorques[id] = torque; }
    float getDriveTorque(uint32_t id) const { return mDriveTorques[id]; }
    void setBrakeTorque(uint32_t id, float torque) { mBrakeTorques[id] = torque; }
    float getBrakeTorque(uint32_t id) const { return mBrakeTorques[id]; }
    void setSteerAngle(uint32_t id, float angle) { mSteerAngles[id] = angle; }
    float getSteerAngle(uint32_t id) const { return mSteerAngles[id]; }

private:
    explicit KitVehicleNoDrive(uint32_t nbWheels);
    ~KitVehicleNoDrive() = default;

    float mDriveTorques[kMaxNbVehicleWheels];
    float mBrakeTorques[kMaxNbVehicleWheels];
    float mSteerAngles[kMaxNbVehicleWheels];
};

// Whether the suspension ray may hit a shape: queryData is the wheel's filter data, objectData
// the shape's query filter data. kHitNone skips the shape; any other answer blocks the ray.
typedef KitQueryHitType (*KitBatchQueryPreFilterShader)(KitFilterData queryData, KitFilterData objectData,
                                                        const void* constantBlock, uint32_t constantBlockSize,
                                                        uint16_t& hitFlags);

// The answer to one suspension ray.
struct KitRaycastQueryResult
{
    KitRaycastHit block;
    const KitRaycastHit* touches = nullptr;
    uint32_t nbTouches = 0;
    void* userData = nullptr;
    bool hasBlock = false;
};

struct KitBatchQueryDesc
{
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    KitBatchQueryPreFilterShader preFilterShader = nullptr;
    void* postFilterShader = nullptr;
    uintptr_t reserved0 = 0;
    uintptr_t reserved1 = 0;
    uint32_t ownerClient = 0;
    KitRaycastQueryResult* userRaycastResultBuffer = nullptr;
    KitRaycastHit* userRaycastTouchBuffer = nullptr;
    uint32_t raycastResultBufferSize = 0;
    uint32_t raycastTouchBufferSize = 0;
};

// Rays through one scene with the descriptor's pre-filter and buffers.
class KitBatchQuery
{
public:
    void release();
    KitScene& getScene() const { return *mScene; }
    const KitBatchQueryDesc& getDesc() const { return mDesc; }

private:
    friend KitBatchQuery* CreateBatchQuery(KitScene& scene, const KitBatchQueryDesc& desc);
    KitBatchQuery(KitScene& scene, const KitBatchQueryDesc& desc) : mScene(&scene), mDesc(desc) {}
    ~KitBatchQuery() = default;
    KitScene* mScene;
    KitBatchQueryDesc mDesc;
};

// Null without a pre-filter or a result buffer.
KitBatchQuery* CreateBatchQuery(KitScene& scene, const KitBatchQueryDesc& desc);

// One surface type of the friction table.
struct KitVehicleDrivableSurfaceType
{
    uint32_t mType = 0;
};

// Friction per (surface type, tire type) pair.
class KitVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    // Null when either count is 0.
    static KitVehicleDrivableSurfaceToTireFrictionPairs* allocate(uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes);
    void release();
    // Every pair reads 1.0 afterwards; counts above the allocated ones are cut to them.
    void setup(uint32_t nbTireTypes, uint32_t nbSurfaceTypes, const KitMaterial** drivableSurfaceMaterials,
               const KitVehicleDrivableSurfaceType* drivableSurfaceTypes);
    // 1.0 for a pair outside the table.
    float getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const;
    uint32_t getNbTireTypes() const { return mNbTireTypes; }
    uint32_t getNbSurfaceTypes() const { return mNbSurfaceTypes; }
    // The surface type of a material, 0 when it is not in the table.
    uint32_t getSurfaceType(const KitMaterial* material) const;

private:
    KitVehicleDrivableSurfaceToTireFrictionPairs(uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes,
                                                 float* frictions, const KitMaterial** materials, uint32_t* types);
    ~KitVehicleDrivableSurfaceToTireFrictionPairs() = default;
    uint32_t mMaxNbTireTypes;
    uint32_t mMaxNbSurfaceTypes;
    uint32_t mNbTireTypes = 0;
    uint32_t mNbSurfaceTypes = 0;
    float* mFrictions;
    const KitMaterial** mMaterials;
    uint32_t* mTypes;
};

// Once per SDK before the first vehicle; closing forgets the SDK. False without an SDK.
bool InitVehicleSDK(KitSdk& sdk);
void CloseVehicleSDK();

// Masses carried by wheels at the given positions (relative to the centre of mass given) that sum
// to totalMass and balance about the centre of mass in the plane across the up axis (0, 1 or 2). A
// centre of mass outside the wheels' support gives negative masses; masses are written in order.
void VehicleComputeSprungMasses(uint32_t nbSprungMasses, const Vector3f* sprungMassCoordinates,
                                const Vector3f& centreOfMass, float totalMass, uint32_t gravityDirection,
                                float* sprungMasses);

// One ray per wheel slot (every slot of a vehicle uses its place, slot counts rounded up to 4)
// for the vehicles whose entry of vehiclesToRaycast is true (all without the list), into the
// results; slots past nbSceneQueryResults find no ground. Each vehicle keeps its slots' answers
// for the next update.
void VehicleSuspensionRaycasts(KitBatchQuery* batchQuery, uint32_t nbVehicles, KitVehicleWheels** vehicles,
                               uint32_t nbSceneQueryResults, KitRaycastQueryResult* sceneQueryResults,
                               const bool* vehiclesToRaycast = nullptr);

// One update of timestep seconds for each vehicle, one after the other on this thread: the
// suspension, tire and wheel work of every enabled slot in the vehicle's sub-steps, impulses on the
// actor (and on a dynamic actor under a wheel), then vehicleWheelQueryResults[i] filled for vehicle
// i where given (as many records as it holds, up to the slot count). A vehicle whose actor sleeps
// with no drive torque is left as it is.
void VehicleUpdates(float timestep, const Vector3f& gravity,
                    const KitVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t nbVehicles,
                    KitVehicleWheels** vehicles, KitVehicleWheelQueryResult* vehicleWheelQueryResults,
                    void* concurrentUpdateData = nullptr);
} // namespace PhysicsKit
