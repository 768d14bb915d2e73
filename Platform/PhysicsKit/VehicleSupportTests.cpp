// The kit's vehicle support on the real kit: the sprung-mass balance, the suspension rays asking the
// pre-filter per candidate shape, the update's sub-steps calling the tire function once per wheel
// and sub-step, and a wheel on the ground carrying its sprung mass.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"
#include "Platform/PhysicsKit/VehicleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace VehicleSupportTesting
{
using namespace PhysicsKit;

int g_ShaderCalls = 0;
int g_PreFilterCalls = 0;
bool g_RefuseAll = false;

float g_RestLoad = 0.0f;
float g_NormalisedLoad = 0.0f;
float g_TireLoad = 0.0f;
float g_LongSlip = 0.0f;

void CountingTireShader(const void*, float, float longSlip, float, float, float, float, float, float restLoad,
                        float normalisedLoad, float tireLoad, float, float, float& torque, float& longitudinal,
                        float& lateral, float& aligning)
{
    ++g_ShaderCalls;
    g_LongSlip = longSlip;
    g_RestLoad = restLoad;
    g_NormalisedLoad = normalisedLoad;
    g_TireLoad = tireLoad;
    torque = longitudinal = lateral = aligning = 0.0f;
}

KitQueryHitType CountingPreFilter(KitFilterData, KitFilterData objectData, const void*, uint32_t, uint16_t&)
{
    ++g_PreFilterCalls;
    // The vehicle's own shape carries word 3 = 7.
    return g_RefuseAll || objectData.word3 == 7 ? kHitNone : kHitBlock;
}

class VehicleSupportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_ShaderCalls = 0;
        g_PreFilterCalls = 0;
        g_RefuseAll = false;
        m_Sdk = CreateSdk(kKitVersion, KitTolerancesScale(), m_Allocator, m_Errors);
        ASSERT_NE(nullptr, m_Sdk);
        ASSERT_TRUE(InitVehicleSDK(*m_Sdk));
        m_Material = m_Sdk->createMaterial(0.5f, 0.5f, 0.0f);
        KitSceneDesc desc(m_Sdk->getTolerancesScale());
        desc.gravity = Vector3f(0.0f, -9.81f, 0.0f);
        desc.filterShader = &PhysicsKitTesting::SolidPairs;
        desc.cpuDispatcher = &m_Dispatcher;
        m_Scene = m_Sdk->createScene(desc);
        KitRigidStatic* ground = m_Sdk->createRigidStatic(KitPose(Vector3f(0, -0.5f, 0), Quaternionf(0, 0, 0, 1)));
        ground->createShape(KitBoxGeometry(Vector3f(50, 0.5f, 50)), *m_Material, kShapeSimulation | kShapeSceneQuery);
        m_Scene->addActor(*ground);
        m_Body = m_Sdk->createRigidDynamic(KitPose(Vector3f(0, 0.5f, 0), Quaternionf(0, 0, 0, 1)));
        KitShape* shape = m_Body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.1f, 0.5f)), *m_Material,
                                              kShapeSimulation | kShapeSceneQuery);
        shape->setQueryFilterData(KitFilterData{0, 0, 0, 7});
        m_Body->setMassAndUpdateInertia(100.0f);
        m_Scene->addActor(*m_Body);

        m_Vehicle = KitVehicleNoDrive::allocate(1);
        ASSERT_NE(nullptr, m_Vehicle);
        KitVehicleWheelsSimData& sim = m_Vehicle->mWheelsSimData;
        KitVehicleWheelData wheel;
        wheel.mRadius = 0.3f;
        wheel.mMOI = 0.5f * 20.0f * 0.09f;
        sim.setWheelData(0, wheel);
        KitVehicleSuspensionData suspension;
        suspension.mSpringStrength = 20000.0f;
        suspension.mSpringDamperRate = 2000.0f;
        suspension.mMaxCompression = 0.2f;
        suspension.mMaxDroop = 0.2f;
        suspension.mSprungMass = 100.0f;
        sim.setSuspensionData(0, suspension);
        // Rest centre 0.3 below the centre of mass: the tire's bottom on the ground at y 0.
        sim.setWheelCentreOffset(0, Vector3f(0, -0.2f, 0));
        sim.setTireForceAppPointOffset(0, Vector3f(0, -0.5f, 0));
        sim.setSuspForceAppPointOffset(0, Vector3f(0, -0.5f, 0));
        sim.setSceneQueryFilterData(0, KitFilterData{0, 1, 0, 0});
        m_Vehicle->setup(m_Sdk, m_Body, sim);
        m_Vehicle->mWheelsDynData.setTireForceShaderFunction(&CountingTireShader);
        m_Friction = KitVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        m_Friction->setup(1, 1, nullptr, nullptr);

        m_Desc.preFilterShader = &CountingPreFilter;
        m_Desc.userRaycastResultBuffer = m_Results;
        m_Desc.userRaycastTouchBuffer = m_Hits;
        m_Desc.raycastResultBufferSize = 4;
        m_Desc.raycastTouchBufferSize = 4;
        m_Query = CreateBatchQuery(*m_Scene, m_Desc);
        ASSERT_NE(nullptr, m_Query);
    }
    void TearDown() override
    {
        m_Query->release();
        m_Friction->release();
        m_Vehicle->release();
        m_Scene->release();
        m_Sdk->release();
        CloseVehicleSDK();
        EXPECT_EQ(0, m_Allocator.m_Blocks);
    }
    void Update(float dt)
    {
        KitVehicleWheels* vehicles[1] = {m_Vehicle};
        VehicleSuspensionRaycasts(m_Query, 1, vehicles, 4, m_Results);
        KitVehicleWheelQueryResult results[1] = {{&m_Result, 1}};
        VehicleUpdates(dt, Vector3f(0, -9.81f, 0), *m_Friction, 1, vehicles, results);
    }

    PhysicsKitTesting::CountingAllocator m_Allocator;
    PhysicsKitTesting::QuietErrors m_Errors;
    PhysicsKitTesting::InlineDispatcher m_Dispatcher;
    KitSdk* m_Sdk = nullptr;
    KitMaterial* m_Material = nullptr;
    KitScene* m_Scene = nullptr;
    KitRigidDynamic* m_Body = nullptr;
    KitVehicleNoDrive* m_Vehicle = nullptr;
    KitVehicleDrivableSurfaceToTireFrictionPairs* m_Friction = nullptr;
    KitBatchQueryDesc m_Desc;
    KitBatchQuery* m_Query = nullptr;
    KitRaycastQueryResult m_Results[4];
    KitRaycastHit m_Hits[4];
    KitWheelQueryResult m_Result = {};
};

TEST(VehicleSprungMasses, BalanceAboutTheCentreOfMass)
{
    const Vector3f square[4] = {Vector3f(-1, 0, 1), Vector3f(1, 0, 1), Vector3f(-1, 0, -1), Vector3f(1, 0, -1)};
    float masses[4];
    VehicleComputeSprungMasses(4, square, Vector3f(0, 0, 0), 1500.0f, 1, masses);
    for (float mass : masses)
        EXPECT_NEAR(375.0f, mass, 1e-3f);
    // Centre of mass nearer the front pair: the front carries more, the moments still cancel.
    const Vector3f shifted[4] = {Vector3f(-1, 0, 0.5f), Vector3f(1, 0, 0.5f), Vector3f(-1, 0, -1.5f),
                                 Vector3f(1, 0, -1.5f)};
    VehicleComputeSprungMasses(4, shifted, Vector3f(0, 0, 0), 1000.0f, 1, masses);
    EXPECT_NEAR(1000.0f, masses[0] + masses[1] + masses[2] + masses[3], 1e-2f);
    EXPECT_NEAR(0.0f, (masses[0] + masses[1]) * 0.5f - (masses[2] + masses[3]) * 1.5f, 1e-2f);
    EXPECT_GT(masses[0], masses[2]);
    // One wheel carries all; two in line ahead of the centre need a negative share.
    VehicleComputeSprungMasses(1, square, Vector3f(0, 0, 0), 80.0f, 1, masses);
    EXPECT_EQ(80.0f, masses[0]);
    const Vector3f ahead[2] = {Vector3f(0, 0, 1), Vector3f(0, 0, 3)};
    VehicleComputeSprungMasses(2, ahead, Vector3f(0, 0, 0), 100.0f, 1, masses);
    EXPECT_NEAR(100.0f, masses[0] + masses[1], 1e-3f);
    EXPECT_LT(masses[1], 0.0f);
}

// The balance is taken across the up axis, whichever it is: three wheels at (1, 0), (-1, 1) and
// (-1, -1) on the two other axes (in x, y, z order) carry a half and two quarters, the one ahead
// of the centre of mass the half, however high each wheel stands along the up axis.
TEST(VehicleSprungMasses, BalanceAcrossEachUpAxis)
{
    const float across[3][2] = {{1, 0}, {-1, 1}, {-1, -1}};
    const float up[3] = {0.3f, -0.7f, 0.2f};
    const Vector3f centre(0.5f, -2.0f, 4.0f);
    for (uint32_t gravityDirection = 0; gravityDirection < 3; ++gravityDirection)
    {
        SCOPED_TRACE(testing::Message() << "up axis " << gravityDirection);
        Vector3f wheels[3];
        for (int i = 0; i < 3; ++i)
        {
            float coordinates[3];
            coordinates[gravityDirection] = up[i];
            coordinates[gravityDirection == 0 ? 1 : 0] = across[i][0];
            coordinates[gravityDirection == 2 ? 1 : 2] = across[i][1];
            wheels[i] = centre + Vector3f(coordinates[0], coordinates[1], coordinates[2]);
        }
        float masses[3];
        VehicleComputeSprungMasses(3, wheels, centre, 1000.0f, gravityDirection, masses);
        EXPECT_NEAR(500.0f, masses[0], 1e-2f);
        EXPECT_NEAR(250.0f, masses[1], 1e-2f);
        EXPECT_NEAR(250.0f, masses[2], 1e-2f);
    }
}

// A centre of mass off both axes of the layout, across each up axis. Three wheels have one
// balance: at (0, 0), (4, 0) and (0, 2) on the two axes across the up axis, carrying 500, 300 and
// 200 of 1000, they put the centre at (300 * 4 / 1000, 200 * 2 / 1000) = (1.2, 0.4). Four wheels
// at the corners (+-1, +-1.5) of a rectangle about (0, 0) share M = 1200 least: the masses that
// cancel the moments about a centre at (0.2, 0.3) and lie in the span of 1, a and b are
// M / 4 (1 + sa 0.2 / 1 + sb 0.3 / 1.5) for the corner (sa, sb): 420, 300, 300 and 180.
TEST(VehicleSprungMasses, BalanceAboutACentreOfMassOffBothAxes)
{
    const struct
    {
        const char* name;
        uint32_t count;
        float across[4][2];
        float centre[2];
        float total;
        float masses[4];
    } cases[] = {
        {"three wheels", 3, {{0, 0}, {4, 0}, {0, 2}}, {1.2f, 0.4f}, 1000.0f, {500.0f, 300.0f, 200.0f}},
        {"four wheels", 4, {{1, 1.5f}, {1, -1.5f}, {-1, 1.5f}, {-1, -1.5f}}, {0.2f, 0.3f}, 1200.0f,
         {420.0f, 300.0f, 300.0f, 180.0f}},
    };
    const float up[4] = {0.3f, -0.7f, 0.2f, 0.5f};
    for (const auto& c : cases)
    {
        for (uint32_t gravityDirection = 0; gravityDirection < 3; ++gravityDirection)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", up axis " << gravityDirection);
            const uint32_t axisA = gravityDirection == 0 ? 1 : 0;
            const uint32_t axisB = gravityDirection == 2 ? 1 : 2;
            Vector3f wheels[4];
            for (uint32_t i = 0; i < c.count; ++i)
            {
                float coordinates[3];
                coordinates[gravityDirection] = up[i];
                coordinates[axisA] = c.across[i][0];
                coordinates[axisB] = c.across[i][1];
                wheels[i] = Vector3f(coordinates[0], coordinates[1], coordinates[2]);
            }
            float centre[3] = {0, 0, 0};
            centre[axisA] = c.centre[0];
            centre[axisB] = c.centre[1];
            float masses[4] = {};
            VehicleComputeSprungMasses(c.count, wheels, Vector3f(centre[0], centre[1], centre[2]), c.total,
                                       gravityDirection, masses);
            for (uint32_t i = 0; i < c.count; ++i)
                EXPECT_NEAR(c.masses[i], masses[i], 1e-2f) << "wheel " << i;
        }
    }
}

TEST_F(VehicleSupportTest, RaysAskThePreFilterAndSkipRefusedShapes)
{
    Update(0.02f);
    EXPECT_GE(g_PreFilterCalls, 2);
    EXPECT_FALSE(m_Result.isInAir);
    EXPECT_NEAR(0.0f, m_Result.tireContactPoint.y, 1e-3f);
    EXPECT_NEAR(100.0f * 9.81f, m_Result.suspSpringForce, 60.0f);
    g_RefuseAll = true;
    Update(0.02f);
    EXPECT_TRUE(m_Result.isInAir);
    EXPECT_EQ(nullptr, m_Result.tireContactShape);
}

// The wheel turns by its spin after the update times the step, in the spin's sense, and its angle
// stays within a turn either way: 6.2 + 0.2 wraps round to about 0.117, -6.2 - 0.2 to about -0.117.
// The wheel's block goes into its scene query result, and into the touch buffer at the wheel's
// place when the buffer has one; nothing is written past the buffer's end: a buffer of none keeps
// what it had.
TEST_F(VehicleSupportTest, TheWheelsBlockReachesItsResultAndTheTouchBufferOnlyWithinItsSize)
{
    for (const uint32_t size : {1u, 0u})
    {
        SCOPED_TRACE(size);
        KitRaycastHit touches[2];
        for (KitRaycastHit& touch : touches)
            touch.distance = -7.0f;
        KitBatchQueryDesc desc = m_Desc;
        desc.userRaycastTouchBuffer = touches;
        desc.raycastTouchBufferSize = size;
        KitBatchQuery* query = CreateBatchQuery(*m_Scene, desc);
        ASSERT_NE(nullptr, query);
        KitVehicleWheels* vehicles[1] = {m_Vehicle};
        VehicleSuspensionRaycasts(query, 1, vehicles, 4, m_Results);
        query->release();
        const KitSuspensionRaycast& raycast = m_Vehicle->mWheelsDynData.getSuspensionRaycast(0);
        ASSERT_TRUE(raycast.hasHit);
        // The wheel's scene query result has the same block, whatever the touch buffer.
        EXPECT_TRUE(m_Results[0].hasBlock);
        EXPECT_EQ(raycast.distance, m_Results[0].block.distance);
        if (size == 1)
        {
            EXPECT_EQ(raycast.distance, touches[0].distance);
            EXPECT_EQ(raycast.shape, touches[0].shape);
        }
        else
        {
            EXPECT_EQ(-7.0f, touches[0].distance);
        }
        EXPECT_EQ(-7.0f, touches[1].distance);
    }
}

// A batch query needs both its pre-filter and its result buffer: without either it is refused.
TEST_F(VehicleSupportTest, ABatchQueryIsRefusedWithoutItsPreFilterOrItsResultBuffer)
{
    const struct
    {
        const char* name;
        bool preFilter;
        bool results;
    } cases[] = {
        {"both", true, true},
        {"no pre-filter", false, true},
        {"no result buffer", true, false},
        {"neither", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitBatchQueryDesc desc = m_Desc;
        desc.preFilterShader = c.preFilter ? m_Desc.preFilterShader : nullptr;
        desc.userRaycastResultBuffer = c.results ? m_Desc.userRaycastResultBuffer : nullptr;
        KitBatchQuery* query = CreateBatchQuery(*m_Scene, desc);
        EXPECT_EQ(c.preFilter && c.results, query != nullptr);
        if (query != nullptr)
            query->release();
    }
}

// The update fills a vehicle's results only where a record and its wheel results are given: none
// given, or a record without wheel results, is left alone and the update still runs (its tire
// function once, in one sub-step); a record with room for one wheel gets the wheel's result.
TEST_F(VehicleSupportTest, TheUpdateFillsOnlyTheWheelResultsItIsGiven)
{
    const struct
    {
        const char* name;
        bool record;
        bool wheels;
    } cases[] = {
        {"no record", false, false},
        {"a record without wheel results", true, false},
        {"a record with one wheel result", true, true},
    };
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 1, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitVehicleWheels* vehicles[1] = {m_Vehicle};
        VehicleSuspensionRaycasts(m_Query, 1, vehicles, 4, m_Results);
        KitWheelQueryResult wheel = {};
        wheel.suspLineLength = -1.0f;
        KitVehicleWheelQueryResult record = {c.wheels ? &wheel : nullptr, 1};
        g_ShaderCalls = 0;
        VehicleUpdates(0.02f, Vector3f(0, -9.81f, 0), *m_Friction, 1, vehicles, c.record ? &record : nullptr);
        EXPECT_EQ(1, g_ShaderCalls);
        if (c.wheels)
            EXPECT_LT(0.0f, wheel.suspLineLength);
        else
            EXPECT_EQ(-1.0f, wheel.suspLineLength);
    }
}

// The update leaves alone a wheel that is disabled, or enabled with a setting that is not finite:
// its spin stays as it was under a drive torque of 9 that spins the same wheel, enabled and whole,
// up in a step of 0.1 (in the air, every ray refused), and nothing it would have added reaches the
// body.
TEST_F(VehicleSupportTest, ADisabledWheelOrOneWithASettingNotFiniteIsLeftAsItWas)
{
    g_RefuseAll = true;
    const KitVehicleWheelData whole = m_Vehicle->mWheelsSimData.getWheelData(0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        bool disabled;
        float dampingRate;
        bool spins;
    } cases[] = {
        {"enabled and whole", false, whole.mDampingRate, true},
        {"disabled", true, whole.mDampingRate, false},
        {"a damping rate not a number", false, nan, false},
        {"an endless damping rate", false, std::numeric_limits<float>::infinity(), false},
        {"enabled and whole again", false, whole.mDampingRate, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.disabled)
            m_Vehicle->mWheelsSimData.disableWheel(0);
        else
            m_Vehicle->mWheelsSimData.enableWheel(0);
        KitVehicleWheelData wheel = whole;
        wheel.mDampingRate = c.dampingRate;
        m_Vehicle->mWheelsSimData.setWheelData(0, wheel);
        m_Vehicle->mWheelsDynData.setWheelRotationSpeed(0, 0.0f);
        m_Vehicle->setDriveTorque(0, 9.0f);
        Update(0.1f);
        const float spin = m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0);
        if (c.spins)
            EXPECT_GT(spin, 0.0f);
        else
            EXPECT_EQ(0.0f, spin);
        const Vector3f velocity = m_Body->getLinearVelocity();
        EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z));
    }
}

// Each wheel's ray answers at its own place: a vehicle's slots take places from the first free one,
// rounded up to a multiple of four per vehicle, so a vehicle of three wheels takes places 0 to 3
// (3 stays as it was) and a vehicle of two after it 4 and 5. The wheels stand at their own heights,
// so each place shows whose ray it holds: with their centres 0.5 above the body's centre at y 0.5
// plus their offsets, the rays that start 0.5 above the centres reach the ground at y 0 after 0.8,
// 0.85 and 0.9, and 0.95 and 0.75. A place past the results given gets no ray.
TEST_F(VehicleSupportTest, EachWheelsRayAnswersAtItsOwnPlaceOfTheResults)
{
    const float heights[2][3] = {{-0.2f, -0.15f, -0.1f}, {-0.05f, -0.25f}};
    const uint32_t wheels[2] = {3, 2};
    KitVehicleNoDrive* made[2] = {};
    for (int v = 0; v < 2; ++v)
    {
        KitRigidDynamic* body = m_Sdk->createRigidDynamic(KitPose(Vector3f(v == 0 ? 10.0f : -10.0f, 0.5f, 0),
                                                                  Quaternionf(0, 0, 0, 1)));
        KitShape* shape = body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.1f, 0.5f)), *m_Material,
                                            kShapeSimulation | kShapeSceneQuery);
        shape->setQueryFilterData(KitFilterData{0, 0, 0, 7});
        body->setMassAndUpdateInertia(100.0f);
        m_Scene->addActor(*body);
        made[v] = KitVehicleNoDrive::allocate(wheels[v]);
        ASSERT_NE(nullptr, made[v]);
        KitVehicleWheelsSimData& sim = made[v]->mWheelsSimData;
        for (uint32_t slot = 0; slot < wheels[v]; ++slot)
        {
            sim.copy(m_Vehicle->mWheelsSimData, 0, slot);
            sim.setWheelCentreOffset(slot, Vector3f(slot % 2 == 0 ? 0.3f : -0.3f, heights[v][slot], 0));
        }
        made[v]->setup(m_Sdk, body, sim);
    }
    const float expected[6] = {0.8f, 0.85f, 0.9f, 0.0f, 0.95f, 0.75f};
    for (const uint32_t given : {8u, 5u})
    {
        SCOPED_TRACE(testing::Message() << given << " results");
        KitRaycastQueryResult results[8];
        for (KitRaycastQueryResult& result : results)
            result.block.distance = -7.0f;
        KitVehicleWheels* vehicles[2] = {made[0], made[1]};
        VehicleSuspensionRaycasts(m_Query, 2, vehicles, given, results);
        for (uint32_t place = 0; place < 6; ++place)
        {
            SCOPED_TRACE(testing::Message() << "place " << place);
            const bool used = place != 3 && place < given;
            EXPECT_EQ(used, results[place].hasBlock);
            EXPECT_NEAR(used ? expected[place] : -7.0f, results[place].block.distance, 1e-4f);
        }
        for (uint32_t slot = 0; slot < 3; ++slot)
        {
            const KitSuspensionRaycast& raycast = made[0]->mWheelsDynData.getSuspensionRaycast(slot);
            ASSERT_TRUE(raycast.hasHit) << slot;
            EXPECT_NEAR(expected[slot], raycast.distance, 1e-4f) << slot;
            // The touch buffer holds four places: the first vehicle's.
            EXPECT_NEAR(expected[slot], m_Hits[slot].distance, 1e-4f) << slot;
        }
        for (uint32_t slot = 0; slot < 2; ++slot)
        {
            const KitSuspensionRaycast& raycast = made[1]->mWheelsDynData.getSuspensionRaycast(slot);
            EXPECT_EQ(4 + slot < given, raycast.hasHit) << slot;
            if (raycast.hasHit)
            {
                EXPECT_NEAR(expected[4 + slot], raycast.distance, 1e-4f) << slot;
            }
        }
    }
    for (KitVehicleNoDrive* vehicle : made)
        vehicle->release();
}

TEST_F(VehicleSupportTest, TheWheelTurnsByItsSpinInItsSenseAndStaysWithinATurn)
{
    const float turn = 6.28318548f;
    const struct
    {
        float angle;
        float spin;
    } cases[] = {{1.0f, 10.0f}, {1.0f, -10.0f}, {6.2f, 10.0f}, {-6.2f, -10.0f}};
    // One sub-step, so that the step's turn is the one spin it ends with.
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 1, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << ", spin " << c.spin);
        m_Vehicle->mWheelsDynData.setWheelRotationAngle(0, c.angle);
        m_Vehicle->mWheelsDynData.setWheelRotationSpeed(0, c.spin);
        Update(0.02f);
        const float spin = m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0);
        // The spin keeps its sense and most of its size over one step.
        EXPECT_GT(spin * c.spin, 0.5f * c.spin * c.spin);
        const float angle = m_Vehicle->mWheelsDynData.getWheelRotationAngle(0);
        EXPECT_NEAR(std::fmod(c.angle + spin * 0.02f, turn), angle, 1e-5f);
        EXPECT_LT(std::fabs(angle), turn);
    }
}

// A sub-step count of 0 runs as one sub-step, at either speed: the tire function runs once and the
// wheel comes out as one sub-step leaves it, its spring carrying the body's weight.
// An update of no time, or of negative time, does nothing: the tire function is not asked, the
// wheel's result keeps what it held and the wheel does not turn; one of 0.02 runs its sub-steps and
// writes the result. No vehicles at all is nothing to update, whatever the step.
TEST_F(VehicleSupportTest, AnUpdateRunsOnlyForAPositiveStep)
{
    KitVehicleWheels* vehicles[1] = {m_Vehicle};
    m_Vehicle->mWheelsDynData.setWheelRotationSpeed(0, 3.0f);
    for (const float step : {0.0f, -0.02f, 0.02f})
    {
        SCOPED_TRACE(step);
        VehicleSuspensionRaycasts(m_Query, 1, vehicles, 4, m_Results);
        g_ShaderCalls = 0;
        m_Result = {};
        m_Result.suspSpringForce = -7.0f;
        const float angle = m_Vehicle->mWheelsDynData.getWheelRotationAngle(0);
        KitWheelQueryResult* wheel = &m_Result;
        KitVehicleWheelQueryResult results[1] = {{wheel, 1}};
        VehicleUpdates(step, Vector3f(0, -9.81f, 0), *m_Friction, 1, vehicles, results);
        const bool runs = step > 0.0f;
        EXPECT_EQ(runs, g_ShaderCalls > 0) << g_ShaderCalls;
        if (runs)
        {
            EXPECT_NEAR(100.0f * 9.81f, m_Result.suspSpringForce, 60.0f);
            EXPECT_NE(angle, m_Vehicle->mWheelsDynData.getWheelRotationAngle(0));
        }
        else
        {
            EXPECT_EQ(-7.0f, m_Result.suspSpringForce);
            EXPECT_EQ(angle, m_Vehicle->mWheelsDynData.getWheelRotationAngle(0));
        }
    }
    g_ShaderCalls = 0;
    VehicleUpdates(0.02f, Vector3f(0, -9.81f, 0), *m_Friction, 1, nullptr, nullptr);
    EXPECT_EQ(0, g_ShaderCalls);
}

TEST_F(VehicleSupportTest, ASubStepCountOfNoneRunsOneSubStep)
{
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 0, 0);
    Update(0.02f);
    EXPECT_EQ(1, g_ShaderCalls);
    EXPECT_TRUE(std::isfinite(m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0)));
    EXPECT_TRUE(std::isfinite(m_Vehicle->mWheelsDynData.getWheelRotationAngle(0)));
    EXPECT_NEAR(100.0f * 9.81f, m_Result.suspSpringForce, 60.0f);
    m_Body->setLinearVelocity(Vector3f(0, 0, 8.0f));
    g_ShaderCalls = 0;
    Update(0.02f);
    EXPECT_EQ(1, g_ShaderCalls);
    EXPECT_TRUE(std::isfinite(m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0)));
}

// The longitudinal slip of a wheel spinning on a body at rest is its rim speed over the larger of
// that speed and the least denominator, 4: a rim at 0.3 * 2 = 0.6 slips 0.6 / 4 = 0.15, one at
// 0.3 * 20 = 6 slips 6 / 6 = 1, either way round.
TEST_F(VehicleSupportTest, TheLongitudinalSlipIsOverTheLargerOfTheSpeedAndTheLeastDenominator)
{
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 1, 1);
    m_Vehicle->mWheelsSimData.setMinLongSlipDenominator(4.0f);
    const struct
    {
        float spin;
        float slip;
    } cases[] = {{2.0f, 0.15f}, {-2.0f, -0.15f}, {20.0f, 1.0f}, {-20.0f, -1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "spin " << c.spin);
        m_Body->setLinearVelocity(Vector3f(0, 0, 0));
        m_Body->setAngularVelocity(Vector3f(0, 0, 0));
        m_Vehicle->mWheelsDynData.setWheelRotationSpeed(0, c.spin);
        Update(0.02f);
        EXPECT_NEAR(c.slip, g_LongSlip, 1e-3f);
    }
}

TEST_F(VehicleSupportTest, UpdateRunsTheTireFunctionOncePerSubStep)
{
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 3, 2);
    Update(0.02f);
    EXPECT_EQ(3, g_ShaderCalls);
    // Above the threshold the high count applies.
    m_Body->setLinearVelocity(Vector3f(0, 0, 8.0f));
    g_ShaderCalls = 0;
    Update(0.02f);
    EXPECT_EQ(2, g_ShaderCalls);
    // A disabled slot is not simulated; a non-finite radius reads as in the air.
    m_Vehicle->mWheelsSimData.disableWheel(0);
    g_ShaderCalls = 0;
    Update(0.02f);
    EXPECT_EQ(0, g_ShaderCalls);
    m_Vehicle->mWheelsSimData.enableWheel(0);
    KitVehicleWheelData wheel = m_Vehicle->mWheelsSimData.getWheelData(0);
    wheel.mRadius = std::nanf("");
    m_Vehicle->mWheelsSimData.setWheelData(0, wheel);
    Update(0.02f);
    EXPECT_EQ(0, g_ShaderCalls);
    EXPECT_TRUE(m_Result.isInAir);
}

// The suspension's damper works on the speed of the wheel's suspension point against the ground
// beneath it: with the wheel resting at no jounce on a moving body's top, the spring's force is the
// same whenever the two move alike, grows with the speed at which they close along the suspension
// (by the damper's 2000 a unit, less what the update's sub-steps take off), and never pulls.
TEST_F(VehicleSupportTest, TheDamperTakesTheWheelsSpeedAgainstAMovingGround)
{
    KitRigidDynamic* platform = m_Sdk->createRigidDynamic(KitPose(Vector3f(100, -0.5f, 0), Quaternionf(0, 0, 0, 1)));
    platform->createShape(KitBoxGeometry(Vector3f(2, 0.5f, 2)), *m_Material, kShapeSimulation | kShapeSceneQuery);
    platform->setMassAndUpdateInertia(1000.0f);
    platform->setGravityDisabled(true);
    m_Scene->addActor(*platform);
    const auto force = [&](float groundSpeed, float bodySpeed) {
        m_Body->setGlobalPose(KitPose(Vector3f(100, 0.5f, 0), Quaternionf(0, 0, 0, 1)));
        platform->setLinearVelocity(Vector3f(0, groundSpeed, 0));
        m_Body->setLinearVelocity(Vector3f(0, bodySpeed, 0));
        m_Body->setAngularVelocity(Vector3f(0, 0, 0));
        Update(0.02f);
        EXPECT_FALSE(m_Result.isInAir);
        EXPECT_EQ(platform, m_Result.tireContactActor);
        return m_Result.suspSpringForce;
    };
    const float resting = force(0.0f, 0.0f);
    EXPECT_GT(resting, 900.0f);
    EXPECT_NEAR(resting, force(-1.0f, -1.0f), 0.01f);
    EXPECT_NEAR(resting, force(0.5f, 0.5f), 0.01f);
    const float closing = force(0.0f, -1.0f);
    EXPECT_GT(closing, resting + 1000.0f);
    EXPECT_NEAR(closing, force(1.0f, 0.0f), 0.01f);
    EXPECT_EQ(0.0f, force(-1.0f, 0.0f));
}

float g_TireLongitudinal = 0.0f;
float g_TireLateral = 0.0f;

void PushingTireShader(const void*, float, float, float, float, float, float, float, float, float, float, float, float,
                       float& torque, float& longitudinal, float& lateral, float& aligning)
{
    torque = aligning = 0.0f;
    longitudinal = g_TireLongitudinal;
    lateral = g_TireLateral;
}

// The tire's longitudinal force reaches the body, bounded by the impulse that would end the slip:
// the wheel spinning at 10 on the still body has a rim speed of 3 against the ground, and the
// sub-step's bound is that slip times the mass shared by the body's 100 (its sprung mass) and the
// rim's 20 * 0.3^2 / 2 / 0.3^2 = 10, 100 * 10 / 110 = 9.1, over the sub-step. A force of 50 lies
// well under it and moves the 100 kg body by 50 * 0.02 / 100 = 0.01 along its forward axis in one
// update; a force of 10^6 is cut, so the body gains at most the slip's 9.1 * 3 / 100 = 0.27 in
// each of the three sub-steps, far less than the 200 it would take whole.
TEST_F(VehicleSupportTest, TheTiresForceMovesTheBodyWithinTheImpulseThatEndsTheSlip)
{
    m_Vehicle->mWheelsDynData.setTireForceShaderFunction(&PushingTireShader);
    for (const float force : {50.0f, 1e6f})
    {
        SCOPED_TRACE(force);
        g_TireLongitudinal = force;
        m_Body->setLinearVelocity(Vector3f(0, 0, 0));
        m_Body->setAngularVelocity(Vector3f(0, 0, 0));
        m_Vehicle->mWheelsDynData.setWheelRotationSpeed(0, 10.0f);
        Update(0.02f);
        const float forward = std::fabs(m_Body->getLinearVelocity().z);
        if (force < 100.0f)
        {
            EXPECT_NEAR(0.01f, forward, 1e-4f);
        }
        else
        {
            EXPECT_GT(forward, 0.01f);
            EXPECT_LT(forward, 3.0f * 0.28f);
        }
    }
}

// A tire force that is not finite in either direction is dropped whole: the body on its spinning
// wheel is not moved along the ground, where the same longitudinal force with a lateral one of 0
// moves it (as above).
TEST_F(VehicleSupportTest, ATireForceThatIsNotFiniteInEitherDirectionIsDropped)
{
    m_Vehicle->mWheelsDynData.setTireForceShaderFunction(&PushingTireShader);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        float longitudinal;
        float lateral;
        bool moves;
    } cases[] = {
        {"lateral not a number", 50.0f, nan, false},
        {"longitudinal not a number", nan, 0.0f, false},
        {"lateral endless", 50.0f, std::numeric_limits<float>::infinity(), false},
        {"both finite", 50.0f, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_TireLongitudinal = c.longitudinal;
        g_TireLateral = c.lateral;
        m_Body->setLinearVelocity(Vector3f(0, 0, 0));
        m_Body->setAngularVelocity(Vector3f(0, 0, 0));
        m_Vehicle->mWheelsDynData.setWheelRotationSpeed(0, 10.0f);
        Update(0.02f);
        const Vector3f velocity = m_Body->getLinearVelocity();
        ASSERT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z));
        EXPECT_EQ(0.0f, velocity.x);
        if (c.moves)
        {
            EXPECT_NEAR(0.01f, std::fabs(velocity.z), 1e-4f);
        }
        else
        {
            EXPECT_EQ(0.0f, velocity.z);
        }
    }
    g_TireLateral = 0.0f;
}

TEST_F(VehicleSupportTest, DriveTorqueSpinsAFreeWheelAndBrakeStopsIt)
{
    g_RefuseAll = true;
    m_Vehicle->setDriveTorque(0, 9.0f);
    Update(0.1f);
    const float inertia = m_Vehicle->mWheelsSimData.getWheelData(0).mMOI;
    const float damping = m_Vehicle->mWheelsSimData.getWheelData(0).mDampingRate;
    const float spin = m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0);
    // Implicit damping: below the undamped 9 * 0.1 / I, above the fully damped bound.
    EXPECT_LT(spin, 9.0f * 0.1f / inertia);
    EXPECT_GT(spin, 9.0f * 0.1f / (inertia + 0.1f * damping) - 1e-3f);
    m_Vehicle->setDriveTorque(0, 0.0f);
    m_Vehicle->setBrakeTorque(0, 1000.0f);
    Update(0.1f);
    EXPECT_EQ(0.0f, m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0));
}
// A vehicle starts still: every slot of a fresh one (made in memory full of set bits) reads no
// spin, no roll, no inputs, no data and no ground, and its wheel in the air keeps the unturned
// pose. Driven, its wheel spins and rolls on; set to rest, it reads as fresh again and stays so.
TEST_F(VehicleSupportTest, AFreshVehicleAndOneSetToRestStandStill)
{
    KitVehicleNoDrive* fresh = KitVehicleNoDrive::allocate(kMaxNbVehicleWheels);
    ASSERT_NE(nullptr, fresh);
    const auto expectStill = [](const KitVehicleNoDrive& vehicle, uint32_t slots) {
        for (uint32_t slot = 0; slot < slots; ++slot)
        {
            SCOPED_TRACE(slot);
            EXPECT_EQ(0.0f, vehicle.mWheelsDynData.getWheelRotationSpeed(slot));
            EXPECT_EQ(0.0f, vehicle.mWheelsDynData.getWheelRotationAngle(slot));
            EXPECT_EQ(0.0f, vehicle.getDriveTorque(slot));
            EXPECT_EQ(0.0f, vehicle.getBrakeTorque(slot));
            EXPECT_EQ(0.0f, vehicle.getSteerAngle(slot));
            EXPECT_FALSE(vehicle.mWheelsDynData.getSuspensionRaycast(slot).hasHit);
        }
    };
    expectStill(*fresh, kMaxNbVehicleWheels);
    for (uint32_t slot = 0; slot < kMaxNbVehicleWheels; ++slot)
    {
        EXPECT_EQ(nullptr, fresh->mWheelsDynData.getUserData(slot));
        EXPECT_EQ(nullptr, fresh->mWheelsDynData.getTireForceShaderData(slot));
    }
    fresh->release();

    const auto expectUnturned = [&] {
        EXPECT_EQ(0.0f, m_Result.localPose.q.x);
        EXPECT_EQ(0.0f, m_Result.localPose.q.y);
        EXPECT_EQ(0.0f, m_Result.localPose.q.z);
        EXPECT_EQ(1.0f, m_Result.localPose.q.w);
    };
    g_RefuseAll = true;
    expectStill(*m_Vehicle, 1);
    Update(0.02f);
    EXPECT_TRUE(m_Result.isInAir);
    expectUnturned();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        m_Vehicle->setDriveTorque(0, 9.0f);
        m_Vehicle->setBrakeTorque(0, 1.0f);
        m_Vehicle->setSteerAngle(0, 0.3f);
        Update(0.1f);
        Update(0.1f);
        EXPECT_GT(m_Vehicle->mWheelsDynData.getWheelRotationSpeed(0), 0.0f);
        EXPECT_NE(0.0f, m_Vehicle->mWheelsDynData.getWheelRotationAngle(0));
        m_Vehicle->setToRestState();
        expectStill(*m_Vehicle, 1);
        Update(0.02f);
        expectStill(*m_Vehicle, 1);
        expectUnturned();
    }
}
// The tire model gets the load as a multiple of the rest load, filtered: below the filter's minimum
// the filtered minimum, above its maximum the filtered maximum, on the line between them in
// between; the load itself is that multiple of the rest load.
TEST_F(VehicleSupportTest, TheTireModelGetsTheLoadThroughTheLoadFilter)
{
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 1, 1);
    const float restLoad = 100.0f * 9.81f;
    const struct
    {
        const char* name;
        KitVehicleTireLoadFilterData filter;
    } cases[] = {
        {"the default, the load unchanged", KitVehicleTireLoadFilterData()},
        {"between the ends", KitVehicleTireLoadFilterData{0.5f, 0.2f, 2.0f, 4.0f}},
        {"under the minimum", KitVehicleTireLoadFilterData{2.0f, 0.7f, 3.0f, 3.0f}},
        {"over the maximum", KitVehicleTireLoadFilterData{0.0f, 0.0f, 0.5f, 1.5f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Vehicle->mWheelsSimData.setTireLoadFilterData(c.filter);
        // Each case from the same start: the body where it was made, still.
        m_Body->setGlobalPose(KitPose(Vector3f(0, 0.5f, 0), Quaternionf(0, 0, 0, 1)));
        m_Body->setLinearVelocity(Vector3f(0, 0, 0));
        m_Body->setAngularVelocity(Vector3f(0, 0, 0));
        g_ShaderCalls = 0;
        Update(0.02f);
        ASSERT_EQ(1, g_ShaderCalls);
        ASSERT_FALSE(m_Result.isInAir);
        const float load = m_Result.suspSpringForce / restLoad;
        // The wheel rests: the load is about the rest load, inside (0.5, 2) and outside the others.
        ASSERT_GT(load, 0.5f);
        ASSERT_LT(load, 2.0f);
        const KitVehicleTireLoadFilterData& f = c.filter;
        float expected = f.mMinFilteredNormalisedLoad + (load - f.mMinNormalisedLoad) /
                                                            (f.mMaxNormalisedLoad - f.mMinNormalisedLoad) *
                                                            (f.mMaxFilteredNormalisedLoad - f.mMinFilteredNormalisedLoad);
        if (load <= f.mMinNormalisedLoad)
            expected = f.mMinFilteredNormalisedLoad;
        if (load >= f.mMaxNormalisedLoad)
            expected = f.mMaxFilteredNormalisedLoad;
        EXPECT_NEAR(restLoad, g_RestLoad, 1e-2f);
        EXPECT_NEAR(expected, g_NormalisedLoad, 1e-4f);
        EXPECT_NEAR(expected * restLoad, g_TireLoad, 1e-1f);
    }
}

// A vehicle whose body sleeps is left alone by the update unless a wheel slot in use has a drive
// torque: none for no torque, none for a torque on a disabled slot, one update with it enabled.
TEST_F(VehicleSupportTest, ASleepingVehicleUpdatesOnlyForTheDriveTorqueOfAnEnabledWheel)
{
    const struct
    {
        const char* name;
        float torque;
        bool disabled;
        int calls;
    } cases[] = {
        {"no torque", 0.0f, false, 0},
        {"torque on a disabled wheel", 5.0f, true, 0},
        {"torque on the wheel", 5.0f, false, 1},
        {"no torque again", 0.0f, false, 0},
    };
    m_Vehicle->mWheelsSimData.setSubStepCount(5.0f, 1, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.disabled)
            m_Vehicle->mWheelsSimData.disableWheel(0);
        else
            m_Vehicle->mWheelsSimData.enableWheel(0);
        m_Vehicle->setDriveTorque(0, c.torque);
        m_Body->putToSleep();
        ASSERT_TRUE(m_Body->isSleeping());
        g_ShaderCalls = 0;
        Update(0.02f);
        EXPECT_EQ(c.calls, g_ShaderCalls);
    }
}

} // namespace VehicleSupportTesting
