// The kit's step of 1,000 boxes falling onto a ground (200 steps with every pose copied out) beside
// Bullet stepping the same world directly, walking its manifolds and copying each moved pose
// (goal: within 1.5 times); and a box overlap over 10,000 boxes through the kit's filter beside
// Bullet's broad-phase box test with the same filter (goal: within 1.3 times). Filling the
// material table (65,535) and releasing it oldest first, beside the same number of blocks of a
// material's size taken from and given back to the kit's allocator in that order (goal: within 4
// times; a release that searched and shifted the table made it quadratic).

// goal BM_KitStep_FallingBoxes <= 1.5 x BM_BulletStep_FallingBoxes
// goal BM_KitOverlap_BoxOver10000Boxes <= 1.3 x BM_BulletAabbTest_BoxOver10000Boxes
// goal BM_KitMaterials_FillAndReleaseOldestFirst <= 4 x BM_AllocatorBlocks_FillAndFreeOldestFirst

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/BulletBenchAnchors.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace PhysicsKit;

namespace
{
constexpr int kFallingBoxes = 1000;
constexpr int kSteps = 200;
constexpr int kQueryBoxes = 10000;
constexpr float kStep = 0.02f;
constexpr int kMaterialTable = 65535;

uint16_t SolidShader(uint32_t, KitFilterData, uint32_t, KitFilterData, uint16_t& flags, const void*, uint32_t)
{
    flags = kPairSolveContact | kPairDetectDiscreteContact | kPairNotifyTouchFound | kPairNotifyTouchLost;
    return kFilterDefault;
}

using BulletBenchAnchors::FallingBoxPosition;
using BulletBenchAnchors::GridPosition;

class CountingEvents final : public SimulationEventCallback
{
public:
    void onConstraintBreak(KitConstraintInfo*, uint32_t) override {}
    void onWake(KitRigidActor**, uint32_t) override {}
    void onSleep(KitRigidActor**, uint32_t) override {}
    void onContact(const KitContactPairHeader&, const KitContactPair*, uint32_t count) override { contacts += count; }
    void onTrigger(KitTriggerPair*, uint32_t) override {}
    uint64_t contacts = 0;
};

void BM_KitStep_FallingBoxes(benchmark::State& state)
{
    PhysicsKitTesting::CountingAllocator allocator;
    PhysicsKitTesting::QuietErrors errors;
    PhysicsKitTesting::InlineDispatcher dispatcher;
    CountingEvents events;
    std::vector<KitPose> poses(kFallingBoxes);
    for (auto _ : state)
    {
        state.PauseTiming();
        KitSdk* sdk = CreateSdk(kKitVersion, KitTolerancesScale(), allocator, errors);
        KitMaterial* material = sdk->createMaterial(0.6f, 0.6f, 0.0f);
        KitSceneDesc desc(sdk->getTolerancesScale());
        desc.gravity = Vector3f(0, -9.81f, 0);
        desc.filterShader = &SolidShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        KitScene* scene = sdk->createScene(desc);
        KitRigidStatic* ground = sdk->createRigidStatic(KitPose(Vector3f(0, -0.5f, 0), Quaternionf(0, 0, 0, 1)));
        ground->createShape(KitBoxGeometry(Vector3f(50, 0.5f, 50)), *material, kShapeSimulation);
        scene->addActor(*ground);
        std::vector<KitRigidDynamic*> bodies;
        for (int i = 0; i < kFallingBoxes; ++i)
        {
            const btVector3 p = FallingBoxPosition(i);
            KitRigidDynamic* body = sdk->createRigidDynamic(KitPose(Vector3f(p.x(), p.y(), p.z()), Quaternionf(0, 0, 0, 1)));
            body->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *material, kShapeSimulation);
            body->setMassAndUpdateInertia(1.0f);
            scene->addActor(*body);
            bodies.push_back(body);
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            scene->simulate(kStep, nullptr);
            scene->fetchResults(true);
            for (int i = 0; i < kFallingBoxes; ++i)
            {
                if (!bodies[i]->isSleeping())
                    poses[i] = bodies[i]->getGlobalPose();
            }
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(poses.data());
        sdk->release();
        state.ResumeTiming();
    }
    state.counters["contacts"] = double(events.contacts);
}
BENCHMARK(BM_KitStep_FallingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletStep_FallingBoxes(benchmark::State& state)
{
    // The kit's solver settings: 4 iterations, the kit material's friction.
    BulletBenchAnchors::RunFallingBoxes(state, kFallingBoxes, kSteps, kStep, {4, 0.6f, 0.0f});
}
BENCHMARK(BM_BulletStep_FallingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10,000 unit boxes on a 100 x 100 grid; the query box covers 20 x 20 of them. Odd rows are on a
// layer the filter turns away, so both sides do the same filter work.
int GridRow(int i)
{
    return i / 100;
}

class OddLayerFilter final : public QueryFilterCallback
{
public:
    KitQueryHitType preFilter(const KitFilterData&, const KitShape* shape, const KitRigidActor*, uint16_t&) override
    {
        return (shape->getQueryFilterData().word0 & 1) != 0 ? kHitNone : kHitTouch;
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit&) override { return kHitTouch; }
};

void BM_KitOverlap_BoxOver10000Boxes(benchmark::State& state)
{
    PhysicsKitTesting::CountingAllocator allocator;
    PhysicsKitTesting::QuietErrors errors;
    PhysicsKitTesting::InlineDispatcher dispatcher;
    KitSdk* sdk = CreateSdk(kKitVersion, KitTolerancesScale(), allocator, errors);
    KitMaterial* material = sdk->createMaterial(0.6f, 0.6f, 0.0f);
    KitSceneDesc desc(sdk->getTolerancesScale());
    desc.cpuDispatcher = &dispatcher;
    KitScene* scene = sdk->createScene(desc);
    for (int i = 0; i < kQueryBoxes; ++i)
    {
        const btVector3 p = GridPosition(i);
        KitRigidStatic* actor = sdk->createRigidStatic(KitPose(Vector3f(p.x(), p.y(), p.z()), Quaternionf(0, 0, 0, 1)));
        KitShape* shape = actor->createShape(KitBoxGeometry(Vector3f(0.5f, 0.5f, 0.5f)), *material, kShapeSceneQuery);
        KitFilterData data;
        data.word0 = uint32_t(i / 100);
        shape->setQueryFilterData(data);
        scene->addActor(*actor);
    }
    OddLayerFilter filter;
    KitQueryFilterData filterData;
    filterData.flags = kQueryStatic | kQueryDynamic | kQueryPreFilter | kQueryNoBlock;
    std::vector<KitOverlapHit> touches(1024);
    uint64_t found = 0;
    for (auto _ : state)
    {
        KitOverlapBuffer hits(touches.data(), uint32_t(touches.size()));
        scene->overlap(KitBoxGeometry(Vector3f(20.0f, 1.0f, 20.0f)), KitPose(Vector3f(99, 0, 99), Quaternionf(0, 0, 0, 1)),
                       hits, filterData, &filter);
        found += hits.nbTouches;
    }
    state.counters["hits"] = double(found) / double(state.iterations());
    sdk->release();
}
BENCHMARK(BM_KitOverlap_BoxOver10000Boxes);

// The broad phase's box test, the same filter, then the exact test of each candidate's box.
void BM_BulletAabbTest_BoxOver10000Boxes(benchmark::State& state)
{
    BulletBenchAnchors::GridBroadphase grid(kQueryBoxes, &GridRow);
    BulletBenchAnchors::RunBoxTest(state, grid.Broadphase(), btVector3(79, -1, 79), btVector3(119, 1, 119),
                                   [](const btCollisionObject& object) { return (object.getUserIndex() & 1) == 0; });
}
BENCHMARK(BM_BulletAabbTest_BoxOver10000Boxes);

void BM_KitMaterials_FillAndReleaseOldestFirst(benchmark::State& state)
{
    PhysicsKitTesting::CountingAllocator allocator;
    PhysicsKitTesting::QuietErrors errors;
    KitSdk* sdk = CreateSdk(kKitVersion, KitTolerancesScale(), allocator, errors);
    std::vector<KitMaterial*> materials(kMaterialTable);
    for (auto _ : state)
    {
        for (KitMaterial*& material : materials)
            material = sdk->createMaterial(0.5f, 0.5f, 0.0f);
        for (KitMaterial* material : materials)
            material->release();
    }
    sdk->release();
}
BENCHMARK(BM_KitMaterials_FillAndReleaseOldestFirst)->Unit(benchmark::kMillisecond);

void BM_AllocatorBlocks_FillAndFreeOldestFirst(benchmark::State& state)
{
    // A material's values and its place in the table: three frictions, two modes, two links.
    constexpr size_t kMaterialBytes = 5 * sizeof(float) + 2 * sizeof(void*);
    PhysicsKitTesting::CountingAllocator allocator;
    std::vector<void*> blocks(kMaterialTable);
    for (auto _ : state)
    {
        for (void*& block : blocks)
        {
            block = allocator.allocate(kMaterialBytes, "material", __FILE__, __LINE__);
            benchmark::DoNotOptimize(block);
        }
        for (void* block : blocks)
            allocator.deallocate(block);
    }
}
BENCHMARK(BM_AllocatorBlocks_FillAndFreeOldestFirst)->Unit(benchmark::kMillisecond);
} // namespace
