// The engine's fixed step of 1,000 boxes (BoxCollider and Rigidbody on game objects) falling onto
// a ground for 200 steps through PhysicsFixedStep, with its pose write-back into the transforms
// and its events, beside Bullet stepping the same world, walking its manifolds and copying each
// moved pose into an array (goal: within 1.5 times), and the same for 1,000 boxes that topple and
// settle into one pile resting on each other (goal: within 1.25 times); and CollectShapesInBox over 10,000 static
// box colliders beside Bullet's broad-phase box test with the same layer filter (goal: within 1.3
// times); and a body's mass distribution over 16 box shapes through Rigidbody::UpdateMassDistribution
// beside the kit's mass computation called directly on the same body (goal: within 1.1 times).
// Bullet appears here only as the anchor.

// goal BM_PhysicsFixedStep_FallingBoxes <= 1.5 x BM_BulletStep_FallingBoxes
// goal BM_PhysicsFixedStep_SettlingPile <= 1.25 x BM_BulletStep_SettlingPile
// goal BM_CollectShapesInBox_10000Boxes <= 1.3 x BM_BulletAabbTest_10000Boxes
// goal BM_UpdateMassDistribution_16Boxes <= 1.1 x BM_KitMassComputation_16Boxes

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/Testing/BulletBenchAnchors.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryFilter.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace PhysicsBench
{
constexpr int kFallingBoxes = 1000;
constexpr int kSteps = 200;
constexpr int kQueryBoxes = 10000;
constexpr float kStep = 0.02f;

Vector3f FromBullet(const btVector3& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}

// The grid's odd rows are on layer 1, which the query's mask turns away.
int GridLayer(int i)
{
    return (i / 100) & 1;
}

btVector3 ToBullet(const Vector3f& v)
{
    return btVector3(v.x, v.y, v.z);
}

GameObject* MakeBox(const Vector3f& position, const Vector3f& size, bool body)
{
    GameObject* gameObject =
        CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", body ? "Rigidbody" : nullptr, nullptr);
    static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(position);
    static_cast<BoxCollider*>(gameObject->FindComponentOfType(g_BoxColliderClassRecord))->SetSize(size);
    return gameObject;
}

void DestroyAll(std::vector<GameObject*>& objects)
{
    for (GameObject* gameObject : objects)
        DestroyObjectWithRules(gameObject, true);
    objects.clear();
}

void RunEngineBoxes(benchmark::State& state, btVector3 (*position)(int))
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    const uint64_t stepsBefore = GetPhysicsStepCount();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        objects.push_back(MakeBox(Vector3f(0, -0.5f, 0), Vector3f(100, 1, 100), false));
        for (int i = 0; i < kFallingBoxes; ++i)
            objects.push_back(MakeBox(FromBullet(position(i)), Vector3f(1, 1, 1), true));
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            PhysicsFixedStep(kStep);
        state.PauseTiming();
        benchmark::DoNotOptimize(static_cast<Transform*>(objects.back()->GetTransformComponent())->GetPosition());
        DestroyAll(objects);
        state.ResumeTiming();
    }
    state.counters["steps"] = double(GetPhysicsStepCount() - stepsBefore) / double(state.iterations());
}

void BM_PhysicsFixedStep_FallingBoxes(benchmark::State& state)
{
    RunEngineBoxes(state, &BulletBenchAnchors::FallingBoxPosition);
}
BENCHMARK(BM_PhysicsFixedStep_FallingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PhysicsFixedStep_SettlingPile(benchmark::State& state)
{
    RunEngineBoxes(state, &BulletBenchAnchors::PileBoxPosition);
}
BENCHMARK(BM_PhysicsFixedStep_SettlingPile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletStep_FallingBoxes(benchmark::State& state)
{
    // The engine's settings: 6 solver iterations, the default material's friction 1 and
    // restitution 0.01.
    BulletBenchAnchors::RunFallingBoxes(state, kFallingBoxes, kSteps, kStep, {6, 1.0f, 0.01f});
}
BENCHMARK(BM_BulletStep_FallingBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletStep_SettlingPile(benchmark::State& state)
{
    BulletBenchAnchors::RunFallingBoxes(state, kFallingBoxes, kSteps, kStep, {6, 1.0f, 0.01f},
                                        &BulletBenchAnchors::PileBoxPosition);
}
BENCHMARK(BM_BulletStep_SettlingPile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The query box covers 20 x 20 of the grid's boxes; half of them are on the masked-out layer.
const AABB kQueryBox(Vector3f(99, 0, 99), Vector3f(20, 1, 20));

void BM_CollectShapesInBox_10000Boxes(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    std::vector<GameObject*> objects;
    for (int i = 0; i < kQueryBoxes; ++i)
    {
        GameObject* gameObject = MakeBox(FromBullet(BulletBenchAnchors::GridPosition(i)), Vector3f(1, 1, 1), false);
        gameObject->SetLayer(uint32_t(GridLayer(i)));
        objects.push_back(gameObject);
    }
    std::vector<PhysicsKit::KitOverlapHit> output(1024);
    uint64_t found = 0;
    for (auto _ : state)
        found += CollectShapesInBox(kQueryBox, uint32_t(output.size()), output.data(), 1u, false, kTriggerQueryUseGlobal);
    state.counters["hits"] = double(found) / double(state.iterations());
    DestroyAll(objects);
}
BENCHMARK(BM_CollectShapesInBox_10000Boxes);

void BM_BulletAabbTest_10000Boxes(benchmark::State& state)
{
    BulletBenchAnchors::GridBroadphase grid(kQueryBoxes, &GridLayer);
    // The same filter as the engine's for these boxes: the layer against the mask, no triggers.
    const uint32_t layerMask = 1u;
    BulletBenchAnchors::RunBoxTest(state, grid.Broadphase(), ToBullet(kQueryBox.m_Center - kQueryBox.m_Extent),
                                   ToBullet(kQueryBox.m_Center + kQueryBox.m_Extent),
                                   [layerMask](const btCollisionObject& object) {
                                       return (layerMask & (1u << object.getUserIndex())) != 0 &&
                                              (object.getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0;
                                   });
}
BENCHMARK(BM_BulletAabbTest_10000Boxes);

// A body with 16 unit boxes on children spread over a 4 x 4 grid, some of them turned.
struct SixteenBoxBody
{
    std::vector<GameObject*> objects;
    Rigidbody* body = nullptr;

    SixteenBoxBody()
    {
        GameObject* root = CreateGameObjectWithComponents("Body", "Transform", "Rigidbody", nullptr);
        objects.push_back(root);
        body = static_cast<Rigidbody*>(root->FindComponentOfType(g_RigidbodyClassRecord));
        Transform* rootTransform = static_cast<Transform*>(root->GetTransformComponent());
        for (int i = 0; i < 16; ++i)
        {
            GameObject* child = MakeBox(Vector3f(float(i % 4), float(i / 4), 0.25f * float(i % 3)), Vector3f(1, 1, 1), false);
            Transform* transform = static_cast<Transform*>(child->GetTransformComponent());
            transform->SetParent(rootTransform, KeepWorldPose);
            if ((i & 1) != 0)
                transform->SetLocalRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
        }
        body->SetMass(12.0f);
    }
    ~SixteenBoxBody() { DestroyAll(objects); }
};

void BM_UpdateMassDistribution_16Boxes(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    SixteenBoxBody made;
    for (auto _ : state)
    {
        made.body->UpdateMassDistribution();
        benchmark::DoNotOptimize(made.body->GetActor()->getMass());
    }
}
BENCHMARK(BM_UpdateMassDistribution_16Boxes);

void BM_KitMassComputation_16Boxes(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    SixteenBoxBody made;
    PhysicsKit::KitRigidDynamic* actor = made.body->GetActor();
    for (auto _ : state)
    {
        actor->setMassAndUpdateInertia(12.0f);
        benchmark::DoNotOptimize(actor->getMass());
    }
}
BENCHMARK(BM_KitMassComputation_16Boxes);
} // namespace PhysicsBench
