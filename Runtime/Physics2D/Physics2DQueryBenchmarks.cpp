// The 2D queries over a world of 10,000 static unit boxes (game objects with a BoxCollider2D on a
// 100 by 100 grid, 2 units apart): PhysicsManager2D::RaycastAll along a row of 100 boxes beside
// b2World::RayCast with a callback that applies the same filter (trigger, collider, layer, depth),
// keeps each collider's nearest crossing and sorts by fraction (goal: within 1.3 times); and
// PhysicsManager2D::OverlapCircleAll beside b2World::QueryAABB with the same filter, b2TestOverlap
// per fixture and the same depth sort (goal: within 1.3 times).

// goal BM_PhysicsManager2D_RaycastAll <= 1.3 x BM_b2World_RayCastFilteredSorted
// goal BM_PhysicsManager2D_OverlapCircleAll <= 1.3 x BM_b2World_QueryAABBTestOverlapSorted

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Physics2DBench
{
// The module with its settings, made once per program (Physics2DBenchmarks.cpp).
void StartPhysics2DOnce();
} // namespace Physics2DBench

namespace Physics2DQueryBench
{
constexpr int kGridSide = 100;
constexpr float kSpacing = 2.0f;
// The row the rays follow and the circle's centre and radius.
constexpr float kRayRowY = 100.0f;
constexpr float kCircleRadius = 5.0f;

// The grid lives only as long as the row that queries it: the module's world is shared by every row
// of the program, and 10,000 colliders left in it would stand among the settling boxes of the step
// rows that run after it (and doubled their time).
class QueryGrid
{
public:
    QueryGrid()
    {
        Physics2DBench::StartPhysics2DOnce();
        m_Objects.reserve(kGridSide * kGridSide);
        for (int i = 0; i < kGridSide * kGridSide; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Box", "Transform", nullptr);
            static_cast<Transform*>(gameObject->GetTransformComponent())
                ->SetPosition(Vector3f(kSpacing * static_cast<float>(i % kGridSide),
                                       kSpacing * static_cast<float>(i / kGridSide), static_cast<float>(i % 7)));
            AddComponentByName(*gameObject, "BoxCollider2D", nullptr);
            m_Objects.push_back(gameObject);
        }
    }
    ~QueryGrid()
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
    }
    QueryGrid(const QueryGrid&) = delete;
    QueryGrid& operator=(const QueryGrid&) = delete;

private:
    std::vector<GameObject*> m_Objects;
};

bool HitsTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetQueriesHitTriggers();
}

float DepthOf(const Collider2D& collider)
{
    return static_cast<const Transform*>(collider.GetGameObject()->GetTransformComponent())->GetPosition().z;
}

// The filter every 2D query applies, written out for the anchors.
bool PassesFilter(const b2Fixture& fixture, uint32_t mask, float minDepth, float maxDepth)
{
    if (fixture.IsSensor() && !HitsTriggers())
        return false;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture.GetUserData());
    if (collider == nullptr || collider->GetGameObject() == nullptr)
        return false;
    if ((mask & (1u << (collider->GetGameObject()->GetLayer() & 31u))) == 0)
        return false;
    const float z = DepthOf(*collider);
    return !(minDepth > z || z > maxDepth);
}

class AnchorRayCallback : public b2RayCastCallback
{
public:
    AnchorRayCallback(const b2Vec2& start, dynamic_array<RaycastHit2D>& hits) : m_Start(start), m_Hits(&hits) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (!PassesFilter(*fixture, 0xFFFFFFFFu, -FLT_MAX, FLT_MAX))
            return -1.0f;
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
        const RaycastHit2D hit{Vector2f(point.x, point.y), Vector2f(point.x, point.y), Vector2f(normal.x, normal.y),
                               (point - m_Start).Length(), fraction, collider};
        for (RaycastHit2D& held : *m_Hits)
        {
            if (held.collider == collider)
            {
                if (held.fraction > fraction)
                    held = hit;
                return 1.0f;
            }
        }
        m_Hits->push_back(hit);
        return 1.0f;
    }

private:
    b2Vec2 m_Start;
    dynamic_array<RaycastHit2D>* m_Hits;
};

class AnchorOverlapCallback : public b2QueryCallback
{
public:
    AnchorOverlapCallback(const b2Shape& shape, dynamic_array<Collider2D*>& found) : m_Shape(&shape), m_Found(&found)
    {
        m_Identity.SetIdentity();
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!PassesFilter(*fixture, 0xFFFFFFFFu, -FLT_MAX, FLT_MAX))
            return true;
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
        if (std::find(m_Found->begin(), m_Found->end(), collider) != m_Found->end())
            return true;
        if (b2TestOverlap(m_Shape, 0, fixture->GetShape(), 0, m_Identity, fixture->GetBody()->GetTransform()))
            m_Found->push_back(collider);
        return true;
    }

private:
    const b2Shape* m_Shape;
    b2Transform m_Identity;
    dynamic_array<Collider2D*>* m_Found;
};

const Vector2f kRayOrigin(-3.0f, kRayRowY);
const Vector2f kRayDirection(1.0f, 0.0f);
constexpr float kRayLength = kSpacing * kGridSide + 4.0f;
const Vector2f kCircleCenter(kSpacing * kGridSide * 0.5f, kSpacing * kGridSide * 0.5f);

void BM_PhysicsManager2D_RaycastAll(benchmark::State& state)
{
    QueryGrid grid;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (auto _ : state)
    {
        hits.clear();
        manager->RaycastAll(kRayOrigin, kRayDirection, kRayLength, -1, -INFINITY, INFINITY, nullptr, false, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_PhysicsManager2D_RaycastAll);

void BM_b2World_RayCastFilteredSorted(benchmark::State& state)
{
    QueryGrid grid;
    b2World* world = GetPhysics2DWorld();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const b2Vec2 start(kRayOrigin.x, kRayOrigin.y);
    const b2Vec2 end(kRayOrigin.x + kRayLength, kRayOrigin.y);
    for (auto _ : state)
    {
        hits.clear();
        AnchorRayCallback callback(start, hits);
        world->RayCast(&callback, start, end);
        std::sort(hits.begin(), hits.end(),
                  [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}
BENCHMARK(BM_b2World_RayCastFilteredSorted);

void BM_PhysicsManager2D_OverlapCircleAll(benchmark::State& state)
{
    QueryGrid grid;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (auto _ : state)
    {
        manager->OverlapCircleAll(kCircleCenter, kCircleRadius, -1, -INFINITY, INFINITY, nullptr, found);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["colliders"] = static_cast<double>(found.size());
}
BENCHMARK(BM_PhysicsManager2D_OverlapCircleAll);

void BM_b2World_QueryAABBTestOverlapSorted(benchmark::State& state)
{
    QueryGrid grid;
    b2World* world = GetPhysics2DWorld();
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    b2CircleShape circle;
    circle.m_p.Set(kCircleCenter.x, kCircleCenter.y);
    circle.m_radius = kCircleRadius;
    b2AABB bounds;
    bounds.lowerBound.Set(kCircleCenter.x - kCircleRadius, kCircleCenter.y - kCircleRadius);
    bounds.upperBound.Set(kCircleCenter.x + kCircleRadius, kCircleCenter.y + kCircleRadius);
    for (auto _ : state)
    {
        found.free_memory();
        AnchorOverlapCallback callback(circle, found);
        world->QueryAABB(&callback, bounds);
        std::sort(found.begin(), found.end(),
                  [](const Collider2D* a, const Collider2D* b) { return DepthOf(*a) < DepthOf(*b); });
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["colliders"] = static_cast<double>(found.size());
}
BENCHMARK(BM_b2World_QueryAABBTestOverlapSorted);
} // namespace Physics2DQueryBench
