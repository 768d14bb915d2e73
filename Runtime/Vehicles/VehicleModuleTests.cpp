// The vehicle module over the real kit: the registry's indices, stamps, slot counts and changed
// set, the raycast buffers growing with the wheel slots, the interface in the physics lifecycle,
// and a car of four wheels settling, driving and braking on a ground box.

#include "Platform/PhysicsKit/VehicleSupport.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Vehicles/Testing/VehicleWorldTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace PhysicsKit;

class VehicleModuleTest : public VehicleWorldTest
{
protected:
    void TearDown() override
    {
        // Vehicles made here directly leave before their bodies do.
        while (!m_Vehicles.empty())
        {
            RemoveVehicle(*m_Vehicles.back(), static_cast<uint32_t>(m_Vehicles.size() - 1));
            m_Vehicles.back()->release();
            m_Vehicles.pop_back();
        }
        VehicleWorldTest::TearDown();
    }
    KitVehicleNoDrive& Vehicle(uint32_t slots, Rigidbody* body = nullptr)
    {
        KitVehicleNoDrive* vehicle = KitVehicleNoDrive::allocate(slots);
        if (body != nullptr)
            vehicle->setup(GetPhysicsSDK(), body->GetActor(), vehicle->mWheelsSimData);
        m_Vehicles.push_back(vehicle);
        const uint32_t index = AddVehicle(*vehicle, 0, nullptr);
        EXPECT_EQ(m_Vehicles.size() - 1, index);
        if (body != nullptr)
            body->vehicleIndex = static_cast<int32_t>(index);
        return *vehicle;
    }
    std::vector<KitVehicleNoDrive*> m_Vehicles;
};

TEST_F(VehicleModuleTest, SceneCreationLeavesAnEmptyRegistryWithItsBuffers)
{
    const VehicleRegistry& registry = GetVehicleRegistry();
    ASSERT_NE(nullptr, GetPhysicsRuntimeInterface());
    EXPECT_EQ(256u, registry.m_ChangedSet->m_BitCount);
    EXPECT_EQ(8u, registry.m_ChangedSet->m_WordCount);
    EXPECT_EQ(0u, registry.m_WheelSlotCount);
    ASSERT_NE(nullptr, registry.m_RaycastBuffers);
    EXPECT_EQ(128u, registry.m_RaycastBuffers->m_Capacity);
    EXPECT_EQ(reinterpret_cast<char*>(registry.m_RaycastBuffers) + sizeof(WheelRaycastBuffers),
              reinterpret_cast<char*>(registry.m_RaycastBuffers->m_Results));
    EXPECT_EQ(reinterpret_cast<char*>(registry.m_RaycastBuffers->m_Results) + 128 * sizeof(KitRaycastQueryResult),
              reinterpret_cast<char*>(registry.m_RaycastBuffers->m_Hits));
    ASSERT_NE(nullptr, registry.m_FrictionTable);
    EXPECT_EQ(1.0f, registry.m_FrictionTable->getTypePairFriction(0, 0));
    EXPECT_FALSE(HasVehicles());
}

// A player whose start fails ends with its physics scene still made: the runtime clean-up that
// removes the registry releases the scene's wheel resources with it (the leak check sees any left).
TEST_F(VehicleModuleTest, RemovingTheRegistryBeforeTheSceneReleasesTheScenesWheelResources)
{
    ASSERT_NE(nullptr, GetVehicleRegistry().m_BatchQuery);
    ASSERT_NE(nullptr, GetVehicleRegistry().m_FrictionTable);
    DestroyVehicleRegistryContainers();
    const VehicleRegistry& registry = GetVehicleRegistry();
    EXPECT_EQ(nullptr, registry.m_Vehicles);
    EXPECT_EQ(nullptr, registry.m_RaycastBuffers);
    EXPECT_EQ(nullptr, registry.m_BatchQuery);
    EXPECT_EQ(nullptr, registry.m_FrictionTable);
    // The scene goes after it, as at a normal end, with nothing left to release twice.
    CreateVehicleRegistryContainers();
}

TEST_F(VehicleModuleTest, AddedVehiclesTakeDenseIndicesStampsAndRoundedSlots)
{
    KitVehicleNoDrive& first = Vehicle(5);
    const VehicleRegistry& registry = GetVehicleRegistry();
    EXPECT_EQ(8u, registry.m_WheelSlotCount);
    EXPECT_TRUE(HasVehicles());
    ASSERT_EQ(1u, registry.m_ChangedIndices->size());
    FlagVehicleChanged(0);
    EXPECT_EQ(1u, registry.m_ChangedIndices->size());
    SimulateVehicles(0.02f);
    EXPECT_TRUE(registry.m_ChangedIndices->empty());
    for (uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(1u, first.mWheelsSimData.getSceneQueryFilterData(slot).word2 >> 16);
    RemoveVehicle(first, 0);
    m_Vehicles.clear();
    first.release();
    EXPECT_EQ(0u, registry.m_WheelSlotCount);
}

TEST_F(VehicleModuleTest, RemovingTheFirstOfThreeMovesTheLastIntoItsPlace)
{
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 3; ++i)
    {
        GameObject& object = MakeObject("Body", Vector3f(float(i) * 5.0f, 0, 0), "BoxCollider", "Rigidbody");
        bodies.push_back(&BodyOf(object));
        Vehicle(1, bodies.back());
    }
    SimulateVehicles(0.02f);
    KitVehicleNoDrive* removed = m_Vehicles[0];
    RemoveVehicle(*removed, 0);
    removed->release();
    m_Vehicles.erase(m_Vehicles.begin());
    std::swap(m_Vehicles[0], m_Vehicles[1]);

    const VehicleRegistry& registry = GetVehicleRegistry();
    ASSERT_EQ(2u, registry.m_Vehicles->size());
    EXPECT_EQ(m_Vehicles[0], (*registry.m_Vehicles)[0]);
    EXPECT_EQ(0, bodies[2]->vehicleIndex);
    ASSERT_EQ(1u, registry.m_ChangedIndices->size());
    EXPECT_EQ(0u, (*registry.m_ChangedIndices)[0]);
    EXPECT_FALSE(registry.m_ChangedSet->Test(2));
    // The moved vehicle's shapes carry its new stamp after the next step.
    SimulateVehicles(0.02f);
    KitShape* shape = nullptr;
    ASSERT_EQ(1u, bodies[2]->GetActor()->getShapes(&shape, 1));
    EXPECT_EQ(1u, shape->getQueryFilterData().word2 >> 16);
}

TEST_F(VehicleModuleTest, AChangeFlaggedPastTheLastVehicleStampsNothing)
{
    for (int i = 0; i < 4; ++i)
        Vehicle(1);
    SimulateVehicles(0.02f);
    KitVehicleNoDrive* second = m_Vehicles[1];
    KitVehicleNoDrive* third = m_Vehicles[2];
    KitVehicleNoDrive* fourth = m_Vehicles[3];
    // The fourth moves into the second's place and, before a step stamps it there, leaves from the
    // end: the slot past the last vehicle still names it, with its old stamp 4.
    RemoveVehicle(*second, 1);
    second->release();
    RemoveVehicle(*third, 2);
    third->release();
    RemoveVehicle(*fourth, 1);
    m_Vehicles.resize(1);
    ASSERT_EQ(1u, GetVehicleRegistry().m_Vehicles->size());
    FlagVehicleChanged(1);
    SimulateVehicles(0.02f);
    EXPECT_EQ(4u, fourth->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16);
    EXPECT_EQ(1u, m_Vehicles[0]->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16);
    fourth->release();
}

TEST_F(VehicleModuleTest, ChangedSetAndRaycastBuffersGrowPastTheirFirstSizes)
{
    for (int i = 0; i < 257; ++i)
        Vehicle(1);
    const VehicleRegistry& registry = GetVehicleRegistry();
    EXPECT_EQ(257u, registry.m_ChangedSet->m_BitCount);
    EXPECT_EQ(257u, registry.m_ChangedIndices->size());
    EXPECT_TRUE(registry.m_ChangedSet->Test(256));
    while (!m_Vehicles.empty())
    {
        RemoveVehicle(*m_Vehicles.back(), static_cast<uint32_t>(m_Vehicles.size() - 1));
        m_Vehicles.back()->release();
        m_Vehicles.pop_back();
    }
    // 6 x 20 + 12 = 132 slots: more than the 128 raycasts, so 132 + 32 are made.
    for (int i = 0; i < 6; ++i)
        Vehicle(20);
    Vehicle(12);
    EXPECT_EQ(132u, registry.m_WheelSlotCount);
    SimulateVehicles(0.02f);
    ASSERT_NE(nullptr, registry.m_RaycastBuffers);
    EXPECT_EQ(164u, registry.m_RaycastBuffers->m_Capacity);
    EXPECT_NE(nullptr, registry.m_BatchQuery);
}

TEST_F(VehicleModuleTest, PreFilterFollowsItsRulesInOrder)
{
    GameObject& trigger = MakeObject("Trigger", Vector3f(0, 0, 0), "BoxCollider");
    Collider& triggerCollider = *static_cast<Collider*>(trigger.FindComponentOfType(g_BoxColliderClassRecord));
    triggerCollider.SetIsTrigger(true);
    GameObject& solid = MakeObject("Solid", Vector3f(5, 0, 0), "BoxCollider");
    Collider& solidCollider = *static_cast<Collider*>(solid.FindComponentOfType(g_BoxColliderClassRecord));
    GameObject& wheelObject = MakeObject("WheelOwner", Vector3f(9, 0, 0), "BoxCollider");
    Collider& wheelCollider = *static_cast<Collider*>(wheelObject.FindComponentOfType(g_BoxColliderClassRecord));
    const KitFilterData wheel{0, wheelCollider.GetIdentity(), 3u << 16, 0};
    struct Case
    {
        KitFilterData object;
        KitQueryHitType expected;
    };
    m_Manager->IgnoreLayerCollision(0, 9, true);
    const Case cases[] = {
        {KitFilterData{0, solidCollider.GetIdentity(), 3u << 16, 0}, kHitNone},
        {KitFilterData{0, triggerCollider.GetIdentity(), 0, 0}, kHitNone},
        {KitFilterData{9, solidCollider.GetIdentity(), 0, 0}, kHitNone},
        {KitFilterData{0, solidCollider.GetIdentity(), 0x10, 0}, kHitNone},
        {KitFilterData{0, solidCollider.GetIdentity(), 4u << 16, 0}, kHitBlock},
        // A shape that names no collider is no trigger.
        {KitFilterData{0, 0, 0, 0}, kHitBlock},
    };
    uint16_t flags = 0;
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, WheelRaycastPreFilter(wheel, c.object, nullptr, 0, flags)) << c.object.word0;
    EXPECT_EQ(kHitNone, WheelRaycastPreFilter(KitFilterData{}, cases[4].object, nullptr, 0, flags));
    PhysicsManager::IgnoreCollision(wheelCollider, solidCollider, true);
    EXPECT_EQ(kHitNone, WheelRaycastPreFilter(wheel, cases[4].object, nullptr, 0, flags));
}

TEST_F(VehicleModuleTest, SceneRecreationReleasesTheVehiclesOfItsWheels)
{
    GameObject& car = MakeObject("Car", Vector3f(0, 2, 0), "BoxCollider", "Rigidbody");
    WheelCollider& wheel = AddWheel(car, Vector3f(0, -0.5f, 0));
    ASSERT_TRUE(wheel.IsAttachedToVehicle());
    ReleaseVehicleSceneData();
    EXPECT_EQ(nullptr, BodyOf(car).vehicle);
    EXPECT_EQ(-1, BodyOf(car).vehicleIndex);
    EXPECT_EQ(-1, wheel.GetWheelIndex());
    EXPECT_TRUE(GetVehicleRegistry().m_Vehicles->empty());
    EXPECT_EQ(nullptr, GetVehicleRegistry().m_ChangedSet->m_Words);
    CreateVehicleSceneData();
    EXPECT_EQ(256u, GetVehicleRegistry().m_ChangedSet->m_BitCount);
}

TEST_F(VehicleModuleTest, AVehicleBeyondTheLastStampIsRefused)
{
    // The registry only keeps the pointers: one vehicle stands in for 65534.
    KitVehicleNoDrive& filler = Vehicle(1);
    for (uint32_t i = 1; i < kMaxRegisteredVehicles; ++i)
        AddVehicle(filler, 0, nullptr);
    LogCapture log;
    GameObject& car = MakeObject("Car", Vector3f(0, 2, 0), "BoxCollider", "Rigidbody");
    WheelCollider& wheel = AddWheel(car, Vector3f(0, 0, 0));
    EXPECT_TRUE(log.Contains(VehicleMessages::kTooManyVehicles));
    EXPECT_EQ(-1, wheel.GetWheelIndex());
    EXPECT_EQ(nullptr, BodyOf(car).vehicle);
    EXPECT_EQ(size_t(kMaxRegisteredVehicles), GetVehicleRegistry().m_Vehicles->size());
    for (uint32_t i = kMaxRegisteredVehicles - 1; i > 0; --i)
        RemoveVehicle(filler, i);
}

// ---- A car on the real kit ---------------------------------------------------------------------

class CarTest : public VehicleWorldTest
{
protected:
    void BuildCar()
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), "BoxCollider");
        static_cast<BoxCollider*>(ground.FindComponentOfType(g_BoxColliderClassRecord))->SetSize(Vector3f(200, 1, 200));
        m_Car = &MakeObject("Car", Vector3f(0, 1.7f, 0), "BoxCollider", "Rigidbody");
        static_cast<BoxCollider*>(m_Car->FindComponentOfType(g_BoxColliderClassRecord))->SetSize(Vector3f(2, 0.5f, 4));
        BodyOf(*m_Car).SetMass(1500.0f);
        const Vector3f places[4] = {Vector3f(-0.8f, -0.2f, 1.4f), Vector3f(0.8f, -0.2f, 1.4f),
                                    Vector3f(-0.8f, -0.2f, -1.4f), Vector3f(0.8f, -0.2f, -1.4f)};
        for (int i = 0; i < 4; ++i)
        {
            m_Wheels[i] = &AddWheel(*m_Car, places[i]);
            m_Wheels[i]->SetRadius(0.35f);
        }
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsFixedStep(0.02f);
    }
    Rigidbody& Body() { return BodyOf(*m_Car); }

    GameObject* m_Car = nullptr;
    WheelCollider* m_Wheels[4] = {};
};

TEST_F(CarTest, SettlesDrivesAndBrakesOnItsFourWheels)
{
    BuildCar();
    Steps(100);
    for (WheelCollider* wheel : m_Wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        EXPECT_NEAR(375.0f, wheel->GetSprungMass(), 1.0f);
    }
    EXPECT_LT(Magnitude(Body().GetVelocity()), 0.05f);
    EXPECT_LT(Magnitude(Body().GetAngularVelocity()), 0.05f);
    const Vector3f start = Body().GetPosition();

    m_Wheels[2]->SetMotorTorque(300.0f);
    m_Wheels[3]->SetMotorTorque(300.0f);
    Steps(100);
    const Vector3f driven = Body().GetPosition();
    EXPECT_GT(driven.z - start.z, 2.0f);
    EXPECT_LT(std::fabs(driven.x - start.x), 0.1f);
    const Quaternionf rotation = Body().GetRotation();
    const Vector3f up(2.0f * (rotation.x * rotation.y - rotation.w * rotation.z),
                      1.0f - 2.0f * (rotation.x * rotation.x + rotation.z * rotation.z),
                      2.0f * (rotation.y * rotation.z + rotation.w * rotation.x));
    EXPECT_GT(up.y, 0.99f);
    EXPECT_GT(m_Wheels[2]->GetRpm(), 0.0f);

    for (WheelCollider* wheel : m_Wheels)
    {
        wheel->SetMotorTorque(0.0f);
        wheel->SetBrakeTorque(1500.0f);
    }
    Steps(150);
    EXPECT_LT(Magnitude(Body().GetVelocity()), 0.1f);
}

TEST_F(CarTest, WheelsReadTheirGroundAndLoseItWithTheGroundShape)
{
    BuildCar();
    Steps(50);
    WheelHit hit{};
    ASSERT_TRUE(m_Wheels[0]->GetGroundHit(hit));
    EXPECT_NE(nullptr, hit.collider);
    EXPECT_NEAR(0.5f, hit.point.y, 0.05f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-3f);
    EXPECT_GT(hit.force, 0.0f);
    // The ground's shape goes: every wheel reads in the air until the next update.
    hit.collider->SetEnabled(false);
    for (WheelCollider* wheel : m_Wheels)
    {
        EXPECT_FALSE(wheel->IsGrounded());
        WheelHit untouched{};
        untouched.force = 7.0f;
        EXPECT_FALSE(wheel->GetGroundHit(untouched));
        EXPECT_EQ(7.0f, untouched.force);
    }
}

TEST_F(CarTest, WithoutThePublishedInterfaceTheStepMakesNoVehicleCall)
{
    BuildCar();
    PhysicsRuntimeInterface* module = GetPhysicsRuntimeInterface();
    SetPhysicsRuntimeInterface(nullptr);
    Steps(10);
    SetPhysicsRuntimeInterface(module);
    for (WheelCollider* wheel : m_Wheels)
        EXPECT_FALSE(wheel->IsGrounded());
}
} // namespace
