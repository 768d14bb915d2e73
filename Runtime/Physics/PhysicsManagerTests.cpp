// The physics settings over the real kit: the kit objects made and released by the class
// callbacks (with every "Physics" byte back afterwards), the setters' rules with and without the
// kit, the layer matrix with its re-filtering, the stored form with its old names and its padded
// matrix, the pair filter's table, and the engine dispatcher stepping on a worker or inline.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
const char* const kLayerError = "layer numbers must be between 0 and 31";
const char* const kContactOffsetError = "The default contact offset must be greater than zero";

PhysicsKit::KitPose At(float x, float y, float z)
{
    return PhysicsKit::KitPose(Vector3f(x, y, z), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

// The kit objects made as at start-up, and a PhysicsManager at its defaults in slot 9.
class PhysicsManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreatePhysicsKitCallbacks();
        PhysicsManager::InitializeClass();
        ASSERT_NE(nullptr, GetPhysicsSDK());
        ASSERT_NE(nullptr, GetPhysicsScene());
        m_Manager = NewManager();
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kPhysicsManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        SetGlobalManager(kPhysicsManagerSlot, nullptr);
        if (m_Manager != nullptr)
            DestroyObjectNow(m_Manager);
        PhysicsManager::CleanupClass();
        EXPECT_EQ(nullptr, GetPhysicsSDK());
        EXPECT_EQ(0, GetPhysicsKitAllocatedBytes());
        DestroyPhysicsKitCallbacks();
    }
    static PhysicsManager* NewManager()
    {
        return static_cast<PhysicsManager*>(
            Object::CreateByFactory(&g_PhysicsManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    }
    static dynamic_array<uint8_t> Write(PhysicsManager& manager)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteSerializedDataToVector(
            &manager, [](StreamedBinaryWriter& writer, void* object) { static_cast<Object*>(object)->SerializeWrite(writer); },
            data, 0);
        return data;
    }
    static void Read(PhysicsManager& manager, const dynamic_array<uint8_t>& data)
    {
        ASSERT_TRUE(ReadSerializedDataFromVector(
            &manager, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            data, 0, kMemBaseObject));
    }
    // A dynamic box on the layer resting on a static ground on layer 0; one step made its pair.
    PhysicsKit::KitShape* BoxOnGround(uint32_t layer)
    {
        PhysicsKit::KitSdk& sdk = *GetPhysicsSDK();
        PhysicsKit::KitScene& scene = *GetPhysicsScene();
        PhysicsKit::KitRigidStatic* ground = sdk.createRigidStatic(At(0, 0, 0));
        ground->createShape(PhysicsKit::KitBoxGeometry(Vector3f(5, 0.5f, 5)), *GetDefaultKitMaterial(),
                            PhysicsKit::kShapeSimulation);
        scene.addActor(*ground);
        PhysicsKit::KitRigidDynamic* body = sdk.createRigidDynamic(At(0, 1, 0));
        PhysicsKit::KitShape* shape = body->createShape(PhysicsKit::KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)),
                                                        *GetDefaultKitMaterial(), PhysicsKit::kShapeSimulation);
        PhysicsKit::KitFilterData data;
        data.word0 = layer;
        shape->setSimulationFilterData(data);
        body->setMassAndUpdateInertia(1.0f);
        scene.addActor(*body);
        Step(1);
        return shape;
    }
    static void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            ASSERT_TRUE(GetPhysicsScene()->simulate(0.02f, nullptr));
            ASSERT_TRUE(GetPhysicsScene()->fetchResults(true));
        }
    }
    static uint64_t FilterRuns()
    {
        PhysicsKit::KitSimulationStatistics statistics;
        GetPhysicsScene()->getSimulationStatistics(statistics);
        return statistics.nbFilterShaderRuns;
    }

    PhysicsManager* m_Manager = nullptr;
};

TEST_F(PhysicsManagerTest, StartUpMakesTheSceneAndTheDefaultMaterialAndTheManagerSetsItsFallback)
{
    PhysicsKit::KitScene& scene = *GetPhysicsScene();
    EXPECT_EQ(PhysicsKit::kSceneEnableCCD | PhysicsKit::kSceneEnablePCM, scene.getFlags());
    EXPECT_EQ(-9.81f, scene.getGravity().y);
    // The manager found no material to copy: the fallback of 0.6, 0.6 and 0.
    PhysicsKit::KitMaterial* material = GetDefaultKitMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(0.6f, material->getStaticFriction());
    EXPECT_EQ(0.6f, material->getDynamicFriction());
    EXPECT_EQ(0.0f, material->getRestitution());
    EXPECT_NE(nullptr, GetPhysicsCooking());
    EXPECT_FALSE(IsVisualDebuggerConnected());
    EXPECT_EQ(m_Manager, GetPhysicsManager());
    EXPECT_EQ(32u, m_Manager->GetLayerCollisionMatrix().size());

    // A second scene on a scene that emptied: flags of the manager, friction 1 and restitution 0.01
    // until the replayed after-load gives the fallback again.
    RecreatePhysicsSceneIfEmpty();
    ASSERT_NE(nullptr, GetPhysicsScene());
    EXPECT_EQ(material, GetDefaultKitMaterial());
    EXPECT_EQ(0.6f, material->getStaticFriction());
}

TEST_F(PhysicsManagerTest, SetterRulesClampRefuseAndStoreOnlyWithTheKit)
{
    struct IterationCase
    {
        int32_t given;
        int32_t stored;
    };
    const IterationCase cases[] = {{0, 1}, {-7, 1}, {256, 255}, {1000, 255}, {255, 255}, {12, 12}};
    for (const IterationCase& c : cases)
    {
        m_Manager->SetDefaultSolverIterations(c.given);
        m_Manager->SetDefaultSolverVelocityIterations(c.given);
        EXPECT_EQ(c.stored, m_Manager->GetDefaultSolverIterations()) << c.given;
        EXPECT_EQ(c.stored, m_Manager->GetDefaultSolverVelocityIterations()) << c.given;
    }
    LogCapture log;
    m_Manager->SetDefaultContactOffset(0.0f);
    m_Manager->SetDefaultContactOffset(-1.0f);
    EXPECT_EQ(2, log.Count(kContactOffsetError));
    EXPECT_EQ(0.01f, m_Manager->GetDefaultContactOffset());
    m_Manager->SetDefaultContactOffset(0.05f);
    EXPECT_EQ(0.05f, m_Manager->GetDefaultContactOffset());
    m_Manager->SetBounceThreshold(3.5f);
    EXPECT_EQ(3.5f, GetPhysicsScene()->getBounceThresholdVelocity());
    m_Manager->SetGravity(Vector3f(0, -3, 0));
    EXPECT_EQ(-3.0f, GetPhysicsScene()->getGravity().y);

    // Without the kit: thresholds, offsets and counts store nothing; gravity and switches do.
    PhysicsManager::CleanupClass();
    m_Manager->SetDefaultSolverIterations(40);
    m_Manager->SetSleepThreshold(0.5f);
    m_Manager->SetDefaultContactOffset(0.2f);
    m_Manager->SetBounceThreshold(9.0f);
    m_Manager->SetGravity(Vector3f(1, 2, 3));
    m_Manager->SetQueriesHitTriggers(false);
    EXPECT_EQ(12, m_Manager->GetDefaultSolverIterations());
    EXPECT_EQ(0.005f, m_Manager->GetSleepThreshold());
    EXPECT_EQ(0.05f, m_Manager->GetDefaultContactOffset());
    EXPECT_EQ(3.5f, m_Manager->GetBounceThreshold());
    EXPECT_EQ(2.0f, m_Manager->GetGravity().y);
    EXPECT_FALSE(m_Manager->GetQueriesHitTriggers());
    m_Manager->IgnoreLayerCollision(3, 4, true);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(4, 3));
}

TEST_F(PhysicsManagerTest, LayerMatrixKeepsBothBitsAndReportsLayersOutOfRange)
{
    m_Manager->IgnoreLayerCollision(5, 5, true);
    EXPECT_EQ(0xFFFFFFFFu & ~(1u << 5), m_Manager->GetLayerCollisionMatrix()[5]);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(5, 5));
    m_Manager->IgnoreLayerCollision(8, 9, true);
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(9, 8));
    EXPECT_EQ(0u, m_Manager->GetLayerCollisionMatrix()[9] & (1u << 8));
    m_Manager->IgnoreLayerCollision(9, 8, false);
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(8, 9));

    LogCapture log;
    const std::vector<uint32_t> before = m_Manager->GetLayerCollisionMatrix();
    m_Manager->IgnoreLayerCollision(0, 32, true);
    EXPECT_FALSE(m_Manager->GetIgnoreLayerCollision(-1, 0));
    EXPECT_EQ(2, log.Count(kLayerError));
    EXPECT_EQ(before, m_Manager->GetLayerCollisionMatrix());
}

TEST_F(PhysicsManagerTest, IgnoringALayerPairRefiltersItsShapesOnceAndAnUnchangedPairNot)
{
    PhysicsKit::KitShape* box = BoxOnGround(5);
    const uint64_t runs = FilterRuns();
    ASSERT_GT(runs, 0u);
    m_Manager->IgnoreLayerCollision(5, 0, true);
    Step(1);
    EXPECT_EQ(runs + 1, FilterRuns());
    // The pair is suppressed now: the box falls through its ground.
    GetPhysicsScene()->fetchResults(true);
    static_cast<PhysicsKit::KitRigidDynamic*>(box->getActor())->wakeUp();
    Step(40);
    EXPECT_LT(box->getActor()->getGlobalPose().p.y, 0.0f);
    // Ignoring what is ignored already re-filters nothing; a pair of other layers neither.
    const uint64_t later = FilterRuns();
    m_Manager->IgnoreLayerCollision(0, 5, true);
    m_Manager->IgnoreLayerCollision(7, 8, true);
    Step(1);
    EXPECT_EQ(later, FilterRuns());
}

TEST_F(PhysicsManagerTest, StoredFormReadsThroughTheRulesAndPadsTheMatrixTo32Rows)
{
    m_Manager->SetGravity(Vector3f(0, -20, 0));
    m_Manager->SetDefaultSolverIterations(9);
    m_Manager->IgnoreLayerCollision(8, 9, true);
    const dynamic_array<uint8_t> data = Write(*m_Manager);
    // Gravity, the material reference, six numbers, four bools and the 32 rows with their count.
    ASSERT_EQ(12u + 12u + 4u * 5u + 4u + 4u + 4u * 32u, data.size());

    PhysicsManager* read = NewManager();
    Read(*read, data);
    EXPECT_EQ(-20.0f, read->GetGravity().y);
    EXPECT_EQ(9, read->GetDefaultSolverIterations());
    EXPECT_TRUE(read->GetIgnoreLayerCollision(9, 8));

    // The matrix is the last field: a file of 3 rows and one of 40.
    struct RowCase
    {
        uint32_t rows;
    };
    for (const RowCase c : {RowCase{3}, RowCase{40}})
    {
        SCOPED_TRACE(c.rows);
        dynamic_array<uint8_t> edited(kMemTempAlloc);
        const size_t countAt = data.size() - 4u * 33u;
        for (size_t i = 0; i < countAt; ++i)
            edited.push_back(data[i]);
        const uint8_t* count = reinterpret_cast<const uint8_t*>(&c.rows);
        for (int i = 0; i < 4; ++i)
            edited.push_back(count[i]);
        for (uint32_t row = 0; row < c.rows; ++row)
        {
            const uint32_t value = row == 2 ? 0x1234u : 0u;
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
            for (int i = 0; i < 4; ++i)
                edited.push_back(bytes[i]);
        }
        Read(*read, edited);
        const std::vector<uint32_t>& matrix = read->GetLayerCollisionMatrix();
        ASSERT_EQ(32u, matrix.size());
        EXPECT_EQ(0x1234u, matrix[2]);
        EXPECT_EQ(c.rows == 3 ? 0xFFFFFFFFu : 0u, matrix[31]);
    }
    DestroyObjectNow(read);
    // The manager in the slot points the filter at its own matrix again.
    SetPhysicsLayerCollisionRows(m_Manager->GetLayerCollisionMatrix().data());
}

// A version-1 file's manager as far as the checked read needs it: the old name of the trigger switch.
struct StoredPhysicsManagerV1
{
    Vector3f m_Gravity = Vector3f(0, -3, 0);
    bool m_RaycastsHitTriggers = false;
    static const char* GetTypeName() { return "PhysicsManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    }
};
struct CheckedManagerRead
{
    PhysicsManager* manager;
    static const char* GetTypeName() { return "PhysicsManager"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        manager->Transfer(transfer);
    }
};

TEST_F(PhysicsManagerTest, AVersion1FileGivesItsRaycastsHitTriggersToTheTriggerSwitch)
{
    for (bool hits : {false, true})
    {
        SCOPED_TRACE(hits);
        StoredPhysicsManagerV1 old;
        old.m_RaycastsHitTriggers = hits;
        StoredObject stored = StoreLikeAFile(old);
        PhysicsManager* read = NewManager();
        read->SetQueriesHitTriggers(!hits);
        CheckedManagerRead target{read};
        EXPECT_TRUE(SafeReadStored(target, stored));
        EXPECT_EQ(hits, read->GetQueriesHitTriggers());
        EXPECT_EQ(-3.0f, read->GetGravity().y);
        DestroyObjectNow(read);
    }
    SetPhysicsLayerCollisionRows(m_Manager->GetLayerCollisionMatrix().data());
}

TEST_F(PhysicsManagerTest, ReadValuesThatNeedTheKitAreDroppedWithoutIt)
{
    m_Manager->SetDefaultSolverIterations(9);
    m_Manager->SetSleepThreshold(0.25f);
    m_Manager->SetGravity(Vector3f(0, -4, 0));
    const dynamic_array<uint8_t> data = Write(*m_Manager);
    PhysicsManager::CleanupClass();
    PhysicsManager* read = NewManager();
    Read(*read, data);
    EXPECT_EQ(6, read->GetDefaultSolverIterations());
    EXPECT_EQ(0.005f, read->GetSleepThreshold());
    EXPECT_EQ(-4.0f, read->GetGravity().y);
    DestroyObjectNow(read);
    SetPhysicsLayerCollisionRows(m_Manager->GetLayerCollisionMatrix().data());
}

TEST_F(PhysicsManagerTest, GravityWakesSleepingBodiesOnlyWhenItChanges)
{
    PhysicsKit::KitShape* box = BoxOnGround(0);
    PhysicsKit::KitRigidDynamic& body = *static_cast<PhysicsKit::KitRigidDynamic*>(box->getActor());
    body.putToSleep();
    ASSERT_TRUE(body.isSleeping());
    m_Manager->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_TRUE(body.isSleeping());
    m_Manager->SetGravity(Vector3f(0.0f, -5.0f, 0.0f));
    EXPECT_FALSE(body.isSleeping());
    EXPECT_EQ(-5.0f, GetPhysicsScene()->getGravity().y);
}

TEST_F(PhysicsManagerTest, AnUnloadRemakesTheSceneOnlyWhenNoActorIsLeft)
{
    PhysicsKit::KitScene* first = GetPhysicsScene();
    PhysicsKit::KitRigidStatic* wall = GetPhysicsSDK()->createRigidStatic(At(0, 0, 0));
    wall->createShape(PhysicsKit::KitSphereGeometry(1.0f), *GetDefaultKitMaterial(), PhysicsKit::kShapeSimulation);
    first->addActor(*wall);
    m_Manager->SetGravity(Vector3f(0.0f, -2.0f, 0.0f));
    RecreatePhysicsSceneIfEmpty();
    EXPECT_EQ(first, GetPhysicsScene());
    wall->release();
    RecreatePhysicsSceneIfEmpty();
    ASSERT_NE(nullptr, GetPhysicsScene());
    // The replayed after-load gives the new scene the manager's gravity.
    EXPECT_EQ(-2.0f, GetPhysicsScene()->getGravity().y);
    EXPECT_EQ(PhysicsKit::kSceneEnableCCD | PhysicsKit::kSceneEnablePCM, GetPhysicsScene()->getFlags());
}

TEST_F(PhysicsManagerTest, KitReportsDropWarningsAndLogDebugInformationTwice)
{
    PhysicsKit::ErrorCallback& errors = *GetPhysicsErrorCallback();
    LogCapture log;
    errors.reportError(PhysicsKit::kErrorDebugWarning, "warning", "Kit.cpp", 3);
    errors.reportError(PhysicsKit::kErrorPerformanceWarning, "slow", "Kit.cpp", 4);
    errors.reportError(PhysicsKit::kErrorDebugInfo, "info", "Kit.cpp", 5);
    errors.reportError(PhysicsKit::kErrorInvalidParameter, "bad", "Kit.cpp", 6);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("info", entries[0].message);
    EXPECT_EQ(static_cast<uint32_t>(kLogModeLog), entries[0].mode);
    EXPECT_EQ("info", entries[1].message);
    EXPECT_EQ(static_cast<uint32_t>(kLogModeError), entries[1].mode);
    EXPECT_EQ("Kit.cpp", entries[1].file);
    EXPECT_EQ(5, entries[1].line);
    EXPECT_EQ("bad", entries[2].message);
    EXPECT_EQ(6, entries[2].line);
}

PhysicsKit::KitFilterData Filter(uint32_t word0, uint32_t word1 = 0, uint32_t word2 = 0)
{
    PhysicsKit::KitFilterData data;
    data.word0 = word0;
    data.word1 = word1;
    data.word2 = word2;
    return data;
}

TEST(PhysicsFilter, ShaderTableOfLayersTriggersNeverCollideAndContinuousBits)
{
    uint32_t rows[32];
    for (uint32_t& row : rows)
        row = 0xFFFFFFFFu;
    rows[8] &= ~(1u << 9);
    rows[9] &= ~(1u << 8);
    SetPhysicsLayerCollisionRows(rows);
    const uint32_t solid = PhysicsKit::kFilterObjectDynamic;
    const uint32_t trigger = PhysicsKit::kFilterObjectStatic | PhysicsKit::kFilterObjectTrigger;
    struct Case
    {
        const char* name;
        uint32_t attributes0;
        PhysicsKit::KitFilterData data0;
        uint32_t attributes1;
        PhysicsKit::KitFilterData data1;
        uint16_t result;
        uint16_t flags;
    };
    const Case cases[] = {
        {"solid pair", solid, Filter(0), solid, Filter(1), PhysicsKit::kFilterDefault, 0x401},
        {"ignored layers", solid, Filter(8), solid, Filter(9), PhysicsKit::kFilterSuppress, 0},
        {"trigger with extra flags", trigger, Filter(2 | (0x8 << 8)), solid, Filter(3 | (0x200 << 8)),
         PhysicsKit::kFilterDefault, 0x414 | 0x8 | 0x200},
        {"never collide", trigger, Filter(2, 0, 1 << 4), solid, Filter(3), PhysicsKit::kFilterSuppress, 0},
        {"continuous 1 and 4", solid, Filter(0, 0, 1), solid, Filter(0, 0, 4), PhysicsKit::kFilterDefault, 0x401 | 0x801},
        {"not continuous 1 and 1", solid, Filter(0, 0, 1), solid, Filter(0, 0, 1), PhysicsKit::kFilterDefault, 0x401},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint16_t flags = 0;
        EXPECT_EQ(c.result, PhysicsFilterShader(c.attributes0, c.data0, c.attributes1, c.data1, flags, nullptr, 0));
        if (c.result == PhysicsKit::kFilterDefault)
        {
            EXPECT_EQ(c.flags, flags);
        }
    }
    SetPhysicsLayerCollisionRows(nullptr);
}

// A layer is reported once per process: the checks run in a child.
TEST(PhysicsFilter, ALayerAbove31CollidesAndIsReportedOnce)
{
    RunChecksInChildProcess([] {
        LogCapture log;
        uint16_t flags = 0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(PhysicsKit::kFilterDefault, PhysicsFilterShader(PhysicsKit::kFilterObjectDynamic, Filter(40), 0,
                                                                      Filter(0), flags, nullptr, 0));
        EXPECT_EQ(0x401, flags);
        EXPECT_EQ(1, log.Count(kLayerError));
    });
}

TEST(PhysicsFilter, CollidersIgnoringEachOtherAreSuppressedAndForgottenWhenOneGoes)
{
    // Any non-null address stands for a collider here: the table never reads through it.
    Collider* first = reinterpret_cast<Collider*>(uintptr_t(0x1000));
    Collider* second = reinterpret_cast<Collider*>(uintptr_t(0x2000));
    const uint32_t a = AllocateColliderIdentity(first);
    const uint32_t b = AllocateColliderIdentity(second);
    ASSERT_NE(0u, a);
    ASSERT_NE(a, b);
    EXPECT_EQ(first, GetColliderFromFilterIdentity(a, 0));
    EXPECT_EQ(nullptr, GetColliderFromFilterIdentity(0, 0));
    EXPECT_TRUE(SetIgnoringIdentity(a, b, true));
    uint16_t flags = 0;
    EXPECT_EQ(PhysicsKit::kFilterSuppress, PhysicsFilterShader(0, Filter(0, a), 0, Filter(0, b), flags, nullptr, 0));
    // Only the first one's list is asked.
    EXPECT_EQ(PhysicsKit::kFilterDefault, PhysicsFilterShader(0, Filter(0, b), 0, Filter(0, a), flags, nullptr, 0));

    // A collider made in the freed slot starts without the old ignores.
    ReleaseColliderIdentity(b);
    EXPECT_EQ(nullptr, GetColliderFromIdentity(b));
    const uint32_t reused = AllocateColliderIdentity(second);
    EXPECT_EQ(b, reused);
    EXPECT_FALSE(IsIgnoringIdentity(a, reused));
    EXPECT_FALSE(SetIgnoringIdentity(a, 999, true));
    ReleaseColliderIdentity(a);
    ReleaseColliderIdentity(reused);
    DestroyColliderIdentities();
}

// Records the thread of every filter call, the step's thread.
std::atomic<pthread_t> g_FilterThread{};
uint16_t RecordingShader(uint32_t, PhysicsKit::KitFilterData, uint32_t, PhysicsKit::KitFilterData, uint16_t& flags,
                         const void*, uint32_t)
{
    g_FilterThread.store(pthread_self());
    flags = 0x401;
    return PhysicsKit::kFilterDefault;
}

TEST_F(PhysicsManagerTest, TheEngineDispatcherStepsOnAJobWorkerWithWorkersAndInlineWithout)
{
    const bool ownPool = !HasJobWorkerPool();
    if (ownPool)
        CreateMainJobWorkerPool("Zanth Job System", "Worker", 4);
    struct Case
    {
        int32_t workers;
        bool onWorker;
    };
    for (const Case c : {Case{4, true}, Case{0, false}})
    {
        SCOPED_TRACE(c.workers);
        SetPhysicsDispatcherWorkerCountOverride(c.workers);
        PhysicsKit::KitSceneDesc desc(GetPhysicsSDK()->getTolerancesScale());
        desc.gravity = Vector3f(0, -9.81f, 0);
        desc.filterShader = &RecordingShader;
        desc.cpuDispatcher = GetPhysicsCpuDispatcher();
        PhysicsKit::KitScene* scene = GetPhysicsSDK()->createScene(desc);
        ASSERT_NE(nullptr, scene);
        PhysicsKit::KitRigidStatic* ground = GetPhysicsSDK()->createRigidStatic(At(0, 0, 0));
        ground->createShape(PhysicsKit::KitBoxGeometry(Vector3f(5, 0.5f, 5)), *GetDefaultKitMaterial(),
                            PhysicsKit::kShapeSimulation);
        scene->addActor(*ground);
        PhysicsKit::KitRigidDynamic* body = GetPhysicsSDK()->createRigidDynamic(At(0, 1, 0));
        body->createShape(PhysicsKit::KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *GetDefaultKitMaterial(),
                          PhysicsKit::kShapeSimulation);
        scene->addActor(*body);
        g_FilterThread.store(pthread_t{});
        ASSERT_TRUE(SimulateAndWait(*scene, 0.02f));
        EXPECT_EQ(!c.onWorker, pthread_equal(pthread_self(), g_FilterThread.load()) != 0);
        scene->release();
        ground->release();
        body->release();
    }
    SetPhysicsDispatcherWorkerCountOverride(-1);
    if (ownPool)
        DestroyMainJobWorkerPool();
}
} // namespace
