// 100,000 rays straight down onto a 513 x 513 terrain (scale (2, 600, 2), rolling hills) through
// the query context's closest-hit Raycast against its terrain collider, beside Bullet's rayTest
// over a height-field terrain shape of the same samples and scales in a collision world with a
// closest-hit callback (goal: within 1.2 times). Each iteration is the whole batch of rays, laid
// on a 316 x 316 grid over the terrain; Bullet appears here only as the anchor. The anchor answers
// what a query's hit holds (point, normal, distance, texture coordinate, the collider), and both
// report the means of its point's height, distance and coordinates, which must agree.

// goal BM_SceneQueryRaycast_Terrain513 <= 1.2 x BM_BulletRayTest_Terrain513

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Physics/SceneQueryContext.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Runtime/TerrainPhysics/TerrainPhysicsModule.h"
#include "Runtime/Transform/Transform.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace TerrainColliderBench
{
constexpr int kResolution = 513;
constexpr float kSampleSpacing = 2.0f;
constexpr float kTerrainHeight = 600.0f;
constexpr int kRaySide = 316;
constexpr float kRayStart = 700.0f;
constexpr float kRayLength = 1000.0f;

void RegisterTerrainColliderClasses(TypeRegistry& registry)
{
    TerrainData::RegisterClass(registry);
    RegisterTerrainPhysicsClasses(registry);
}

// The physics benchmark world with the terrain collider classes and the physics module's
// interface, which builds the height fields, made once for the program.
void StartWorldOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartPhysicsBenchmarkWorldOnce(&RegisterTerrainColliderClasses, &TerrainCollider::InitializeClass);
    CreatePhysicsModuleInterface();
}

// Rolling hills between a quarter and three quarters of the full height; sample (x, z) at
// x * resolution + z, as the heightmap stores them.
std::vector<int16_t> HillSamples()
{
    std::vector<int16_t> heights(size_t(kResolution) * size_t(kResolution));
    for (int x = 0; x < kResolution; ++x)
        for (int z = 0; z < kResolution; ++z)
            heights[size_t(x) * kResolution + size_t(z)] =
                int16_t(16383.0f + 8000.0f * std::sin(float(x) / 40.0f) * std::cos(float(z) / 30.0f));
    return heights;
}

// What each benchmark adds up over its hits, reported as means beside the share of rays that hit.
struct HitTotals
{
    int64_t hits = 0;
    double height = 0.0;
    double distance = 0.0;
    double coordinates = 0.0;

    void Add(const RaycastHit& hit)
    {
        ++hits;
        height += hit.point.y;
        distance += hit.distance;
        coordinates += hit.textureCoordinate.x + hit.textureCoordinate.y;
    }
    void Report(benchmark::State& state) const
    {
        const double count = double(hits > 0 ? hits : 1);
        state.counters["hit share"] = double(hits) / double(state.iterations() * kRaySide * kRaySide);
        state.counters["mean height"] = height / count;
        state.counters["mean distance"] = distance / count;
        state.counters["mean u+v"] = coordinates / count;
    }
};

// Ray i of the batch: straight down over a point of the grid, off the sample lines.
Vector3f RayOrigin(int i)
{
    const float step = float(kResolution - 1) * kSampleSpacing / float(kRaySide);
    return Vector3f((float(i % kRaySide) + 0.37f) * step, kRayStart, (float(i / kRaySide) + 0.61f) * step);
}

void BM_SceneQueryRaycast_Terrain513(benchmark::State& state)
{
    StartWorldOnce();
    TerrainData* data =
        static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    HeightmapSetResolution(data->m_Heightmap, kResolution);
    data->m_Heightmap.m_Scale = Vector3f(kSampleSpacing, kTerrainHeight, kSampleSpacing);
    const std::vector<int16_t> heights = HillSamples();
    for (size_t i = 0; i < heights.size(); ++i)
        data->m_Heightmap.m_Heights[i] = heights[i];
    GameObject* gameObject = CreateGameObjectWithComponents("Terrain", "Transform", "TerrainCollider", nullptr);
    TerrainCollider* collider = static_cast<TerrainCollider*>(gameObject->FindComponentOfType(g_TerrainColliderClassRecord));
    collider->SetTerrainData(data->GetInstanceID());
    SceneQueryContext& queries = GetPhysicsManager()->GetSceneQueryContext();
    const Vector3f down(0.0f, -1.0f, 0.0f);
    HitTotals totals;
    RaycastHit hit;
    for (auto _ : state)
    {
        for (int i = 0; i < kRaySide * kRaySide; ++i)
        {
            if (queries.Raycast(Ray(RayOrigin(i), down), kRayLength, hit, ~0u, kTriggerQueryIgnore))
                totals.Add(hit);
        }
    }
    totals.Report(state);
    DestroyObjectWithRules(gameObject, true);
    DestroyObjectNow(data);
}
BENCHMARK(BM_SceneQueryRaycast_Terrain513)->Unit(benchmark::kMillisecond);

void BM_BulletRayTest_Terrain513(benchmark::State& state)
{
    const std::vector<int16_t> heights = HillSamples();
    int16_t lowest = heights[0];
    int16_t highest = heights[0];
    for (int16_t h : heights)
    {
        lowest = h < lowest ? h : lowest;
        highest = h > highest ? h : highest;
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // Bullet's fast axis is its x: with columns along the terrain's z it runs over the samples in
    // their stored order, and its z (up axis 2) is the height, as the kit lays its fields out.
    btHeightfieldTerrainShape shape(kResolution, kResolution, heights.data(), 1.0f, float(lowest), float(highest), 2,
                                    PHY_SHORT, false);
    const float heightScale = kTerrainHeight / 32766.0f;
    shape.setLocalScaling(btVector3(kSampleSpacing, kSampleSpacing, heightScale));
    const float half = 0.5f * float(kResolution - 1) * kSampleSpacing;
    // Bullet's (x, y, z) are the terrain's (z, x, y), centred on the shape's bounds.
    const btMatrix3x3 basis(0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    btCollisionObject object;
    object.setCollisionShape(&shape);
    // Stands for the collider a query's hit names.
    Collider* const collider = reinterpret_cast<Collider*>(&object);
    object.setUserPointer(collider);
    object.setWorldTransform(
        btTransform(basis, btVector3(half, 0.5f * (float(lowest) + float(highest)) * heightScale, half)));
    world.addCollisionObject(&object);
    world.updateAabbs();
    // The terrain's extent along x and z, which its texture coordinates span.
    const float extent = float(kResolution - 1) * kSampleSpacing;
    HitTotals totals;
    RaycastHit hit;
    for (auto _ : state)
    {
        for (int i = 0; i < kRaySide * kRaySide; ++i)
        {
            const Vector3f origin = RayOrigin(i);
            const btVector3 from(origin.x, origin.y, origin.z);
            const btVector3 to = from + btVector3(0.0f, -kRayLength, 0.0f);
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            if (callback.hasHit())
            {
                const btVector3& point = callback.m_hitPointWorld;
                const btVector3& normal = callback.m_hitNormalWorld;
                hit.point = Vector3f(point.x(), point.y(), point.z());
                hit.normal = Vector3f(normal.x(), normal.y(), normal.z());
                hit.faceIndex = 0xFFFFFFFFu;
                hit.distance = callback.m_closestHitFraction * kRayLength;
                // The terrain's corner sits at the world's origin.
                hit.textureCoordinate = Vector2f(point.x() / extent, point.z() / extent);
                hit.collider = static_cast<Collider*>(callback.m_collisionObject->getUserPointer());
                benchmark::DoNotOptimize(hit);
                totals.Add(hit);
            }
        }
    }
    totals.Report(state);
    world.removeCollisionObject(&object);
}
BENCHMARK(BM_BulletRayTest_Terrain513)->Unit(benchmark::kMillisecond);
} // namespace TerrainColliderBench
