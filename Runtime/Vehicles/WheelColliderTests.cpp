// The wheel collider over the real kit: slot set-up from the settings, offsets and sprung masses,
// attaching, growing and detaching, the refusals and their messages, the drive inputs and their
// units, the queries of a detached wheel, and the stored form.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Vehicles/Testing/VehicleWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using namespace PhysicsKit;

class WheelColliderTest : public VehicleWorldTest
{
protected:
    GameObject& Car(const Vector3f& position = Vector3f(0, 5, 0))
    {
        GameObject& car = MakeObject("Car", position, "BoxCollider", "Rigidbody");
        BodyOf(car).SetMass(100.0f);
        return car;
    }
    static KitVehicleNoDrive& VehicleOf(GameObject& car)
    {
        return *static_cast<KitVehicleNoDrive*>(BodyOf(car).vehicle);
    }
};

void ExpectVector(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(WheelColliderTest, SetUpFillsTheSlotFromTheSettings)
{
    GameObject& car = Car();
    WheelCollider& wheel = AddWheel(car, Vector3f(0, 0, 0));
    wheel.SetCenter(Vector3f(1, 0, 2));
    ASSERT_TRUE(wheel.IsAttachedToVehicle());
    ASSERT_EQ(0, wheel.GetWheelIndex());
    const KitVehicleWheelsSimData& sim = VehicleOf(car).mWheelsSimData;
    const KitVehicleWheelData& data = sim.getWheelData(0);
    EXPECT_FLOAT_EQ(0.5f, data.mRadius);
    EXPECT_FLOAT_EQ(0.1f, data.mWidth);
    EXPECT_FLOAT_EQ(20.0f, data.mMass);
    EXPECT_FLOAT_EQ(2.5f, data.mMOI);
    EXPECT_FLOAT_EQ(0.25f, data.mDampingRate);
    EXPECT_FLOAT_EQ(1500.0f, data.mMaxBrakeTorque);
    const KitVehicleSuspensionData& suspension = sim.getSuspensionData(0);
    EXPECT_FLOAT_EQ(0.15f, suspension.mMaxCompression);
    EXPECT_FLOAT_EQ(0.15f, suspension.mMaxDroop);
    EXPECT_FLOAT_EQ(35000.0f, suspension.mSpringStrength);
    EXPECT_FLOAT_EQ(4500.0f, suspension.mSpringDamperRate);
    EXPECT_FLOAT_EQ(100.0f, suspension.mSprungMass);
    EXPECT_FLOAT_EQ(17.904930114746094f, sim.getTireData(0).mLatStiffY);
    ExpectVector(Vector3f(1, -0.15f, 2), sim.getWheelCentreOffset(0));
    ExpectVector(Vector3f(1, -0.65f, 2), sim.getTireForceAppPointOffset(0));
    ExpectVector(Vector3f(1, -0.65f, 2), sim.getSuspForceAppPointOffset(0));
    EXPECT_EQ(5.0f, sim.getThresholdLongitudinalSpeed());
    EXPECT_EQ(5u, sim.getLowForwardSpeedSubStepCount());
    EXPECT_EQ(1u, sim.getHighForwardSpeedSubStepCount());
    EXPECT_EQ(4.0f, sim.getMinLongSlipDenominator());
    const KitFilterData filter = sim.getSceneQueryFilterData(0);
    EXPECT_EQ(wheel.GetIdentity(), filter.word1);
    EXPECT_EQ(0u, filter.word3);
    EXPECT_EQ(&BodyOf(car), wheel.GetAttachedRigidbody());
    EXPECT_EQ(&wheel, VehicleOf(car).mWheelsDynData.getUserData(0));
}

TEST_F(WheelColliderTest, SprungMassesFollowTheBodyAndFallBackToAnEvenShare)
{
    GameObject& car = Car();
    WheelCollider& front = AddWheel(car, Vector3f(0, 0, 1));
    WheelCollider& back = AddWheel(car, Vector3f(0, 0, -1));
    EXPECT_NEAR(50.0f, front.GetSprungMass(), 1e-3f);
    BodyOf(car).SetMass(300.0f);
    EXPECT_NEAR(150.0f, back.GetSprungMass(), 1e-3f);
    // Both wheels ahead of the centre of mass: the kit's balance needs a negative mass.
    float masses[2];
    const Vector3f ahead[2] = {Vector3f(0, 0, 1), Vector3f(0, 0, 2)};
    VehicleComputeSprungMasses(2, ahead, Vector3f(0, 0, 0), 300.0f, 1, masses);
    EXPECT_LT(masses[0] < masses[1] ? masses[0] : masses[1], 0.0f);
    back.SetCenter(Vector3f(0, 0, 3));
    EXPECT_NEAR(150.0f, front.GetSprungMass(), 1e-3f);
    EXPECT_NEAR(150.0f, back.GetSprungMass(), 1e-3f);
}

TEST_F(WheelColliderTest, AttachingRefusalsLogTheirMessages)
{
    LogCapture log;
    GameObject& lone = MakeObject("Lone", Vector3f(0, 0, 0), "WheelCollider");
    WheelCollider& orphan = *static_cast<WheelCollider*>(lone.FindComponentOfType(g_WheelColliderClassRecord));
    EXPECT_TRUE(log.Contains(VehicleMessages::kRequiresRigidbody));
    EXPECT_FALSE(orphan.IsAttachedToVehicle());
    EXPECT_EQ(nullptr, orphan.GetAttachedRigidbody());

    GameObject& car = Car();
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 20; ++i)
        wheels.push_back(&AddWheel(car, Vector3f(float(i) * 0.1f, 0, 0)));
    EXPECT_EQ(20u, VehicleOf(car).getNbWheelSlots());
    WheelCollider& extra = AddWheel(car, Vector3f(0, 0, 1));
    EXPECT_TRUE(log.Contains(VehicleMessages::kMaximumWheels));
    // Each attempt reports once.
    log.Clear();
    extra.CreateIfActive();
    EXPECT_EQ(1, log.Count(VehicleMessages::kMaximumWheels));
    EXPECT_EQ(-1, extra.GetWheelIndex());
    EXPECT_EQ(&BodyOf(car), extra.GetAttachedRigidbody());
    EXPECT_FALSE(extra.IsGrounded());
    EXPECT_EQ(0.0f, extra.GetRpm());
    EXPECT_EQ(20u, VehicleOf(car).getNbWheelSlots());

    log.Clear();
    wheels[0]->ConfigureVehicleSubsteps(0.0f, 5, 1);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(VehicleMessages::kInvalidSubsteps, entries[0].message);
    EXPECT_EQ(1234, entries[0].line);
    EXPECT_EQ(uint32_t(kLogModeError), entries[0].mode & 0xFFu);
    EXPECT_EQ(wheels[0]->GetInstanceID(), entries[0].instanceID);
    wheels[0]->ConfigureVehicleSubsteps(8.0f, 3, 2);
    EXPECT_EQ(8.0f, VehicleOf(car).mWheelsSimData.getThresholdLongitudinalSpeed());
    EXPECT_EQ(3u, VehicleOf(car).mWheelsSimData.getLowForwardSpeedSubStepCount());
}

TEST_F(WheelColliderTest, ARefusedBodyReadsAsNoneOnceDestroyed)
{
    GameObject& car = Car();
    for (int i = 0; i < 20; ++i)
        AddWheel(car, Vector3f(0, 0, 0));
    WheelCollider& extra = AddWheel(car, Vector3f(0, 0, 0));
    ASSERT_EQ(-1, extra.GetWheelIndex());
    ASSERT_EQ(&BodyOf(car), extra.GetAttachedRigidbody());
    DestroyObjectWithRules(&BodyOf(car), true);
    EXPECT_EQ(nullptr, extra.GetAttachedRigidbody());
}

TEST_F(WheelColliderTest, RebuildKeepsSpinAndDropsDriveInputs)
{
    GameObject& car = Car();
    WheelCollider& first = AddWheel(car, Vector3f(0, 0, 1));
    VehicleOf(car).mWheelsDynData.setWheelRotationSpeed(0, 6.28318548f);
    first.SetMotorTorque(120.0f);
    first.SetBrakeTorque(30.0f);
    first.SetSteerAngle(400.0f);
    EXPECT_EQ(360.0f, first.GetSteerAngle());
    EXPECT_EQ(60.0f, first.GetRpm());
    AddWheel(car, Vector3f(0, 0, -1));
    EXPECT_EQ(2u, VehicleOf(car).getNbWheelSlots());
    EXPECT_EQ(60.0f, first.GetRpm());
    EXPECT_EQ(0.0f, first.GetMotorTorque());
    EXPECT_EQ(0.0f, first.GetBrakeTorque());
    EXPECT_EQ(0.0f, first.GetSteerAngle());

    struct Steer
    {
        float degrees;
        float reads;
    };
    const Steer steers[] = {{-1000.0f, -360.0f}, {std::nanf(""), 0.0f}, {0.000001f, 0.0f}, {90.0f, 90.0f}};
    for (const Steer& steer : steers)
    {
        first.SetSteerAngle(steer.degrees);
        EXPECT_NEAR(steer.reads, first.GetSteerAngle(), 1e-4f) << steer.degrees;
    }
    VehicleOf(car).mWheelsDynData.setWheelRotationSpeed(0, -6.28318548f);
    EXPECT_EQ(-60.0f, first.GetRpm());
}

TEST_F(WheelColliderTest, DetachingFreesSlotsAndTheLastReleasesTheVehicle)
{
    GameObject& car = Car();
    WheelCollider& a = AddWheel(car, Vector3f(0, 0, 1));
    WheelCollider& b = AddWheel(car, Vector3f(0, 0, 0));
    WheelCollider& c = AddWheel(car, Vector3f(0, 0, -1));
    b.SetEnabled(false);
    KitVehicleNoDrive& vehicle = VehicleOf(car);
    EXPECT_TRUE(vehicle.mWheelsSimData.getIsWheelDisabled(1));
    EXPECT_EQ(nullptr, vehicle.mWheelsDynData.getUserData(1));
    EXPECT_EQ(0u, vehicle.mWheelsSimData.getSceneQueryFilterData(1).word1);
    EXPECT_EQ(-1, b.GetWheelIndex());
    b.SetEnabled(true);
    EXPECT_EQ(1, b.GetWheelIndex());
    EXPECT_EQ(&vehicle, &VehicleOf(car));

    a.SetEnabled(false);
    b.SetEnabled(false);
    c.SetEnabled(false);
    EXPECT_EQ(nullptr, BodyOf(car).vehicle);
    EXPECT_EQ(-1, BodyOf(car).vehicleIndex);
    EXPECT_TRUE(GetVehicleRegistry().m_Vehicles->empty());
    // Detached: settings stay, inputs drop, queries answer nothing.
    c.SetMotorTorque(50.0f);
    EXPECT_EQ(0.0f, c.GetMotorTorque());
    EXPECT_EQ(0.0f, c.GetSprungMass());
    Vector3f position(7, 7, 7);
    Quaternionf rotation(0, 0, 0, 1);
    c.GetWorldPose(position, rotation);
    EXPECT_EQ(Vector3f(7, 7, 7), position);
    c.SetMass(0.0f);
    EXPECT_EQ(1e-5f, c.GetMass());
    c.SetWheelDampingRate(0.0f);
    EXPECT_EQ(0.001f, c.GetWheelDampingRate());
}

TEST_F(WheelColliderTest, LayerAndScaleChangesReachTheSlot)
{
    GameObject& car = Car();
    WheelCollider& wheel = AddWheel(car, Vector3f(0, 0, 0));
    KitVehicleNoDrive& vehicle = VehicleOf(car);
    const KitFilterData before = vehicle.mWheelsSimData.getSceneQueryFilterData(0);
    wheel.GetGameObject()->SetLayer(5);
    const KitFilterData after = vehicle.mWheelsSimData.getSceneQueryFilterData(0);
    EXPECT_EQ(5u, after.word0);
    EXPECT_EQ(before.word1, after.word1);
    EXPECT_EQ(before.word2, after.word2);
    // A scaled radius away from 1, where the inertia's r and r squared part (0.5 * 20 * 1.5 * 1.5),
    // and a target away from the middle, where droop and compression part (0.25 and 0.75 of 0.9).
    wheel.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.25f});
    TransformOf(*wheel.GetGameObject())->SetLocalScale(Vector3f(1, -3, 1));
    EXPECT_FLOAT_EQ(1.5f, vehicle.mWheelsSimData.getWheelData(0).mRadius);
    EXPECT_FLOAT_EQ(22.5f, vehicle.mWheelsSimData.getWheelData(0).mMOI);
    EXPECT_FLOAT_EQ(0.225f, vehicle.mWheelsSimData.getSuspensionData(0).mMaxDroop);
    EXPECT_FLOAT_EQ(0.675f, vehicle.mWheelsSimData.getSuspensionData(0).mMaxCompression);
    wheel.SetForceAppPointDistance(-0.1f);
    EXPECT_FLOAT_EQ(-0.3f, wheel.GetScaledForceAppPointDistance());
}

TEST_F(WheelColliderTest, NonFiniteSettingsLeaveTheBodyFinite)
{
    MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider");
    GameObject& car = Car(Vector3f(0, 1.2f, 0));
    WheelCollider& wheel = AddWheel(car, Vector3f(0, -0.2f, 0));
    wheel.SetRadius(std::nanf(""));
    wheel.SetSuspensionDistance(INFINITY);
    for (int i = 0; i < 20; ++i)
        PhysicsFixedStep(0.02f);
    const Vector3f position = BodyOf(car).GetPosition();
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
    EXPECT_FALSE(wheel.IsGrounded());
}

TEST_F(WheelColliderTest, StoredFormIsTheFloatsThenTheEnabledByte)
{
    GameObject& car = Car();
    WheelCollider& wheel = AddWheel(car, Vector3f(0, 0, 0));
    wheel.SetCenter(Vector3f(1, 2, 3));
    wheel.SetSuspensionSpring(JointSpring{100.0f, 20.0f, 2.0f});
    dynamic_array<uint8_t> data(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); };
    ASSERT_TRUE(WriteSerializedDataToVector(&wheel, write, data, 0));
    ASSERT_GE(data.size(), 88u);
    EXPECT_EQ(0u, data.size() % 4);
    const float expected[21] = {1, 2, 3, 0.5f, 100, 20, 2, 0.3f, 0, 20, 0.25f, 0.4f, 1, 0.8f, 0.5f, 1, 0.2f, 1, 0.5f, 0.75f, 1};
    float stored[21];
    std::memcpy(stored, data.data() + data.size() - 88, sizeof(stored));
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(expected[i], stored[i]) << i;
    EXPECT_EQ(1, data[data.size() - 4]);
    EXPECT_EQ(0, data[data.size() - 3] | data[data.size() - 2] | data[data.size() - 1]);

    WheelCollider* copy = static_cast<WheelCollider*>(
        Object::CreateByFactory(&g_WheelColliderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, data, 0, kMemBaseObject));
    EXPECT_EQ(Vector3f(1, 2, 3), copy->GetCenter());
    EXPECT_EQ(2.0f, copy->GetSuspensionSpring().targetPosition);
    EXPECT_EQ(0.75f, copy->GetSidewaysFriction().m_AsymptoteValue);
    DestroyObjectNow(copy);
    // Only the consistency check brings the target position into [0, 1].
    wheel.CheckConsistency();
    EXPECT_EQ(1.0f, wheel.GetSuspensionSpring().targetPosition);
}
} // namespace
