// The query context's closest-hit Raycast against 1,000 static box colliders (a 10 x 10 x 10 grid,
// every other column on a layer the mask turns away) beside Bullet's rayTest over the same boxes in
// a collision world with a closest-hit callback applying the same layer and trigger filter (goal:
// within 1.3 times). Each iteration is one ray of 100 that cycle over the grid's columns; Bullet
// appears here only as the anchor.

// goal BM_SceneQueryRaycast_1000Boxes <= 1.3 x BM_BulletRayTest_1000Boxes

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace SceneQueryBench
{
constexpr int kSide = 10;
constexpr int kRays = 100;
constexpr float kSpacing = 3.0f;

Vector3f GridPoint(int i)
{
    return Vector3f(kSpacing * float(i % kSide), kSpacing * float((i / kSide) % kSide), kSpacing * float(i / (kSide * kSide)));
}

// Whole columns along z share a layer: odd columns are on layer 1, which the mask turns away.
uint32_t GridLayer(int i)
{
    return uint32_t((i % (kSide * kSide)) & 1);
}

// Ray r runs along +z through column r, slightly off its centre line.
Ray RayOf(int r)
{
    const Vector3f column = GridPoint(r);
    return Ray(Vector3f(column.x + 0.1f, column.y - 0.2f, -10.0f), Vector3f(0, 0, 1));
}

void BM_SceneQueryRaycast_1000Boxes(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    std::vector<GameObject*> objects;
    for (int i = 0; i < kSide * kSide * kSide; ++i)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr);
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(GridPoint(i));
        gameObject->SetLayer(GridLayer(i));
        static_cast<Collider*>(gameObject->FindComponentOfType(g_ColliderClassRecord))->RefreshLayerFilter();
        objects.push_back(gameObject);
    }
    SceneQueryContext& queries = GetPhysicsManager()->GetSceneQueryContext();
    int r = 0;
    int64_t hits = 0;
    RaycastHit hit;
    for (auto _ : state)
    {
        hits += queries.Raycast(RayOf(r), 1000.0f, hit, 1u, kTriggerQueryIgnore) ? 1 : 0;
        r = r + 1 == kRays ? 0 : r + 1;
    }
    state.counters["hit share"] = double(hits) / double(state.iterations());
    for (GameObject* gameObject : objects)
        DestroyObjectWithRules(gameObject, true);
}
BENCHMARK(BM_SceneQueryRaycast_1000Boxes);

// The anchor's filter: the layer (user index) against the mask, and no trigger objects.
struct FilteredClosest : btCollisionWorld::ClosestRayResultCallback
{
    FilteredClosest(const btVector3& from, const btVector3& to, uint32_t mask)
        : btCollisionWorld::ClosestRayResultCallback(from, to), layerMask(mask)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return (layerMask & (1u << object->getUserIndex())) != 0 &&
               (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0;
    }
    uint32_t layerMask;
};

void BM_BulletRayTest_1000Boxes(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    btBoxShape shape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btCollisionObject> objects(size_t(kSide * kSide * kSide));
    for (int i = 0; i < kSide * kSide * kSide; ++i)
    {
        const Vector3f p = GridPoint(i);
        btCollisionObject& object = objects[size_t(i)];
        object.setCollisionShape(&shape);
        object.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        object.setUserIndex(int(GridLayer(i)));
        world.addCollisionObject(&object);
    }
    world.updateAabbs();
    int r = 0;
    int64_t hits = 0;
    for (auto _ : state)
    {
        const Ray ray = RayOf(r);
        const btVector3 from(ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z);
        const btVector3 to = from + btVector3(ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z) * 1000.0f;
        FilteredClosest callback(from, to, 1u);
        world.rayTest(from, to, callback);
        hits += callback.hasHit() ? 1 : 0;
        r = r + 1 == kRays ? 0 : r + 1;
    }
    state.counters["hit share"] = double(hits) / double(state.iterations());
    for (btCollisionObject& object : objects)
        world.removeCollisionObject(&object);
}
BENCHMARK(BM_BulletRayTest_1000Boxes);
} // namespace SceneQueryBench
