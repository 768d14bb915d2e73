// The kit controller's 1,000 moves of (0.05, 0, 0) along a ground lined with 100 boxes (filters
// as the engine sets them) beside Bullet's kinematic character controller moving the same capsule
// through the same world (both sweep up, sideways and down each move): goal within 1.5 times.

// goal BM_KitControllerMoves <= 1.5 x BM_BulletKinematicCharacterMoves

#include "Platform/PhysicsKit/KitController.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/KitTestCallbacks.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace PhysicsKit;

namespace KitControllerBench
{
constexpr int kMoves = 1000;
constexpr int kBoxes = 100;
constexpr float kMoveX = 0.05f;
constexpr float kRadius = 0.3f;
constexpr float kCylinder = 1.4f;
constexpr float kSkin = 0.08f;
constexpr float kStepOffset = 0.3f;
// The centre of a capsule standing on the ground's top (y 0).
constexpr float kStandY = kSkin + kRadius + 0.5f * kCylinder + 0.002f;

// Two rows of boxes beside the path, close enough to be candidates of every move.
btVector3 LiningBoxPosition(int i)
{
    return btVector3(static_cast<float>(i / 2), 0.4f, (i % 2) == 0 ? 1.2f : -1.2f);
}

// Lets every candidate through after reading its filter data, as the engine's filter does.
class ReadingPreFilter final : public QueryFilterCallback
{
public:
    KitQueryHitType preFilter(const KitFilterData& data, const KitShape* shape, const KitRigidActor*, uint16_t&) override
    {
        const KitFilterData other = shape->getSimulationFilterData();
        return (data.word0 & other.word0 & 0x80000000u) != 0 ? kHitNone : kHitBlock;
    }
    KitQueryHitType postFilter(const KitFilterData&, const KitQueryHit&) override { return kHitBlock; }
};

class CountingReport final : public KitUserControllerHitReport
{
public:
    void onShapeHit(const KitControllerShapeHit&) override { ++hits; }
    void onControllerHit(const KitControllersHit&) override { ++hits; }
    int hits = 0;
};
} // namespace KitControllerBench

using namespace KitControllerBench;

static void BM_KitControllerMoves(benchmark::State& state)
{
    PhysicsKitTesting::CountingAllocator allocator;
    PhysicsKitTesting::QuietErrors errors;
    PhysicsKitTesting::InlineDispatcher dispatcher;
    KitSdk* sdk = CreateSdk(kKitVersion, KitTolerancesScale(), allocator, errors);
    KitMaterial* material = sdk->createMaterial(0.5f, 0.5f, 0.0f);
    KitSceneDesc desc(sdk->getTolerancesScale());
    desc.filterShader = &PhysicsKitTesting::SolidPairs;
    desc.cpuDispatcher = &dispatcher;
    KitScene* scene = sdk->createScene(desc);
    KitRigidStatic* ground = sdk->createRigidStatic(KitPose(Vector3f(25.0f, -0.5f, 0.0f), Quaternionf(0, 0, 0, 1)));
    ground->createShape(KitBoxGeometry(Vector3f(60.0f, 0.5f, 10.0f)), *material, kShapeSimulation | kShapeSceneQuery);
    scene->addActor(*ground);
    for (int i = 0; i < kBoxes; ++i)
    {
        const btVector3 p = LiningBoxPosition(i);
        KitRigidStatic* box = sdk->createRigidStatic(KitPose(Vector3f(p.x(), p.y(), p.z()), Quaternionf(0, 0, 0, 1)));
        box->createShape(KitBoxGeometry(Vector3f(0.4f, 0.4f, 0.4f)), *material, kShapeSimulation | kShapeSceneQuery);
        scene->addActor(*box);
    }
    KitControllerManager* manager = KitCreateControllerManager(*scene);
    CountingReport report;
    KitCapsuleControllerDesc capsule;
    capsule.position[1] = kStandY;
    capsule.radius = kRadius;
    capsule.height = kCylinder;
    capsule.contactOffset = kSkin;
    capsule.stepOffset = kStepOffset;
    capsule.slopeLimit = 0.70710677f;
    capsule.material = material;
    capsule.reportCallback = &report;
    capsule.climbingMode = kClimbingConstrained;
    KitController* controller = manager->createController(capsule);
    ReadingPreFilter preFilter;
    KitFilterData data;
    KitControllerFilters filters;
    filters.filterData = &data;
    filters.filterCallback = &preFilter;
    filters.filterFlags = kQueryStatic | kQueryDynamic | kQueryPreFilter;
    double endX = 0.0;
    for (auto _ : state)
    {
        const double start[3] = {0.0, kStandY, 0.0};
        controller->setPosition(start);
        for (int i = 0; i < kMoves; ++i)
        {
            // The engine drops the cache before every move.
            controller->invalidateCache();
            benchmark::DoNotOptimize(controller->move(Vector3f(kMoveX, -0.001f, 0.0f), 0.001f, 0.02f, filters));
        }
        double end[3];
        controller->getPosition(end);
        endX = end[0];
    }
    state.counters["end_x"] = endX;
    state.counters["hits_per_move"] =
        static_cast<double>(report.hits) / (static_cast<double>(state.iterations()) * kMoves);
    manager->release();
    sdk->release();
}
BENCHMARK(BM_KitControllerMoves)->Unit(benchmark::kMillisecond);

static void BM_BulletKinematicCharacterMoves(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape groundShape(btVector3(60.0f, 0.5f, 10.0f));
    btBoxShape boxShape(btVector3(0.4f, 0.4f, 0.4f));
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    auto add = [&](btCollisionShape& shape, const btVector3& position) {
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(&shape);
        objects.back()->setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), position));
        world.addCollisionObject(objects.back().get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    };
    add(groundShape, btVector3(25.0f, -0.5f, 0.0f));
    for (int i = 0; i < kBoxes; ++i)
        add(boxShape, LiningBoxPosition(i));
    // Bullet's controller keeps its own margin as the skin: the same grown capsule.
    btCapsuleShape capsule(kRadius, kCylinder);
    btPairCachingGhostObject ghost;
    ghost.setCollisionShape(&capsule);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    ghost.setWorldTransform(btTransform(btQuaternion(0, 0, 0, 1), btVector3(0.0f, kStandY, 0.0f)));
    world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                             btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    btKinematicCharacterController character(&ghost, &capsule, kStepOffset, btVector3(0, 1, 0));
    character.setMaxSlope(0.785398f);
    double endX = 0.0;
    for (auto _ : state)
    {
        character.warp(btVector3(0.0f, kStandY, 0.0f));
        for (int i = 0; i < kMoves; ++i)
        {
            character.setWalkDirection(btVector3(kMoveX, 0.0f, 0.0f));
            character.updateAction(&world, 0.02f);
        }
        endX = ghost.getWorldTransform().getOrigin().x();
    }
    state.counters["end_x"] = endX;
    world.removeCollisionObject(&ghost);
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}
BENCHMARK(BM_BulletKinematicCharacterMoves)->Unit(benchmark::kMillisecond);
