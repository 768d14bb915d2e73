#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The bytes of everything a workload computes, in the order it computes them.
struct WorkloadRecord
{
    template<typename T>
    void Add(const T& value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        data.insert(data.end(), bytes, bytes + sizeof(T));
    }
    void Add(const b2Vec2& v)
    {
        Add(v.x);
        Add(v.y);
    }
    std::vector<uint8_t> data;
};

struct WorkloadBody
{
    b2Shape* shape;
    b2Transform xf;
    b2Sweep sweep;
    int32_t proxyId;
};

b2PolygonShape CoreOf(const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2PolygonShape core;
    core.SetAsSegment(a, b);
    core.m_radius = radius;
    return core;
}

// The manifold of a pair the way its contact kind makes it; false for pairs without one.
bool CollideWorkloadPair(b2Manifold* m, const b2Shape* a, const b2Transform& xfA, const b2Shape* b,
                         const b2Transform& xfB)
{
    int32_t ta = a->m_type, tb = b->m_type;
    if (ta > tb || (ta == b2Shape::e_chain && tb == b2Shape::e_chain))
        return false;
    auto circle = [](const b2Shape* s) { return static_cast<const b2CircleShape*>(s); };
    auto polygon = [](const b2Shape* s) { return static_cast<const b2PolygonShape*>(s); };
    auto capsuleCore = [](const b2Shape* s) {
        const b2CapsuleShape* c = static_cast<const b2CapsuleShape*>(s);
        return CoreOf(c->m_vertex1, c->m_vertex2, c->m_radius);
    };
    if (ta == b2Shape::e_circle && tb == b2Shape::e_circle)
        b2CollideCircles(m, circle(a), xfA, circle(b), xfB);
    else if (ta == b2Shape::e_circle && tb == b2Shape::e_polygon)
        b2CollidePolygonAndCircle(m, polygon(b), xfB, circle(a), xfA);
    else if (ta == b2Shape::e_circle && tb == b2Shape::e_capsule)
    {
        b2PolygonShape core = capsuleCore(b);
        b2CollidePolygonAndCircle(m, &core, xfB, circle(a), xfA);
    }
    else if (ta == b2Shape::e_circle && tb == b2Shape::e_chain)
    {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(b)->GetChildEdge(&edge, 0);
        b2CollideEdgeAndCircle(m, &edge, xfB, circle(a), xfA);
    }
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_polygon)
        b2CollidePolygons(m, polygon(a), xfA, polygon(b), xfB);
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_chain)
    {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(b)->GetChildEdge(&edge, 0);
        b2CollideEdgeAndPolygon(m, &edge, xfB, polygon(a), xfA);
    }
    else if (ta == b2Shape::e_polygon && tb == b2Shape::e_capsule)
    {
        b2PolygonShape core = capsuleCore(b);
        b2CollideRoundedPolygons(m, polygon(a), xfA, &core, xfB);
    }
    else if (ta == b2Shape::e_chain && tb == b2Shape::e_capsule)
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(a);
        b2PolygonShape edgeCore = CoreOf(chain->m_vertices[0], chain->m_vertices[1], chain->m_radius);
        b2PolygonShape core = capsuleCore(b);
        b2CollideRoundedPolygons(m, &edgeCore, xfA, &core, xfB);
    }
    else if (ta == b2Shape::e_capsule && tb == b2Shape::e_capsule)
    {
        b2PolygonShape coreA = capsuleCore(a), coreB = capsuleCore(b);
        b2CollideRoundedPolygons(m, &coreA, xfA, &coreB, xfB);
    }
    else
        return false;
    return true;
}

struct WorkloadPairs
{
    void AddPair(void* userDataA, void* userDataB)
    {
        pairs.push_back(std::make_pair(static_cast<WorkloadBody*>(userDataA), static_cast<WorkloadBody*>(userDataB)));
    }
    std::vector<std::pair<WorkloadBody*, WorkloadBody*>> pairs;
};

std::vector<uint8_t> RunCollisionWorkload()
{
    std::mt19937 random(2024);
    auto uniform = [&random](float low, float high) {
        return low + (high - low) * static_cast<float>(random() % 100000) / 100000.0f;
    };

    b2BlockAllocator allocator;
    b2BroadPhase broadPhase;
    // Each body a block of its own, so that where the bodies lie follows the state of the heap.
    std::vector<WorkloadBody*> bodies;
    for (int32_t i = 0; i < 400; ++i)
        bodies.push_back(new WorkloadBody);
    auto indexOf = [&bodies](const WorkloadBody* body) {
        return static_cast<int32_t>(std::find(bodies.begin(), bodies.end(), body) - bodies.begin());
    };
    WorkloadRecord record;

    for (size_t i = 0; i < bodies.size(); ++i)
    {
        WorkloadBody& body = *bodies[i];
        switch (i % 5)
        {
        case 0:
        {
            b2CircleShape circle;
            circle.m_radius = uniform(0.1f, 1.0f);
            body.shape = circle.Clone(&allocator);
            break;
        }
        case 1:
        case 3:
        {
            b2Vec2 points[6];
            for (b2Vec2& p : points)
                p.Set(uniform(-1, 1), uniform(-1, 1));
            b2PolygonShape polygon;
            polygon.Set(points, 6);
            body.shape = polygon.Clone(&allocator);
            break;
        }
        case 2:
        {
            b2CapsuleShape capsule;
            capsule.SetVertical(uniform(0.1f, 0.5f), uniform(0.2f, 2.0f));
            body.shape = capsule.Clone(&allocator);
            break;
        }
        default:
        {
            const b2Vec2 points[] = {b2Vec2(-1.5f, 0), b2Vec2(1.5f, 0)};
            b2ChainShape chain;
            chain.CreateChain(points, 2);
            body.shape = chain.Clone(&allocator);
            break;
        }
        }
        body.xf.Set(b2Vec2(uniform(-15, 15), uniform(-15, 15)), uniform(-3, 3));
        body.sweep.localCenter.SetZero();
        body.sweep.c0 = body.xf.p;
        body.sweep.a0 = body.xf.q.GetAngle();
        body.sweep.c = body.xf.p + b2Vec2(uniform(-2, 2), uniform(-2, 2));
        body.sweep.a = body.sweep.a0 + uniform(-1, 1);
        body.sweep.alpha0 = 0.0f;

        b2AABB aabb;
        body.shape->ComputeAABB(&aabb, body.xf, 0, true);
        body.proxyId = broadPhase.CreateProxy(aabb, &body);
    }

    for (int32_t step = 0; step < 3; ++step)
    {
        WorkloadPairs found;
        broadPhase.UpdatePairs(&found);
        record.Add(static_cast<uint32_t>(found.pairs.size()));
        for (const auto& pair : found.pairs)
        {
            const WorkloadBody* a = pair.first;
            const WorkloadBody* b = pair.second;
            if (a->shape->m_type > b->shape->m_type)
                b2Swap(a, b);
            record.Add(indexOf(a));
            record.Add(indexOf(b));

            b2Manifold manifold;
            if (CollideWorkloadPair(&manifold, a->shape, a->xf, b->shape, b->xf))
            {
                record.Add(manifold.pointCount);
                if (manifold.pointCount > 0)
                {
                    b2WorldManifold world;
                    world.Initialize(&manifold, a->xf, a->shape->m_radius, b->xf, b->shape->m_radius);
                    record.Add(manifold.type);
                    record.Add(world.normal);
                    for (int32_t k = 0; k < manifold.pointCount; ++k)
                    {
                        record.Add(manifold.points[k].id.GetKey());
                        record.Add(world.points[k]);
                        record.Add(world.separations[k]);
                    }
                }
            }

            b2DistanceInput input;
            input.proxyA.Set(a->shape, 0);
            input.proxyB.Set(b->shape, 0);
            input.transformA = a->xf;
            input.transformB = b->xf;
            input.useRadii = true;
            b2SimplexCache cache;
            cache.count = 0;
            b2DistanceOutput distance;
            b2Distance(&distance, &cache, &input);
            record.Add(distance.distance);
            record.Add(distance.pointA);
            record.Add(distance.pointB);
            record.Add(distance.iterations);

            b2TOIInput toi;
            toi.proxyA = input.proxyA;
            toi.proxyB = input.proxyB;
            toi.sweepA = a->sweep;
            toi.sweepB = b->sweep;
            toi.tMax = 1.0f;
            b2TOIOutput impact;
            b2TimeOfImpact(&impact, &toi);
            record.Add(impact.state);
            record.Add(impact.t);
        }

        // Every body moves along its sweep, and the ray of the step crosses the whole field.
        for (WorkloadBody* moving : bodies)
        {
            WorkloadBody& body = *moving;
            b2Transform before = body.xf;
            body.sweep.GetTransform(&body.xf, 0.5f * static_cast<float>(step + 1));
            b2AABB aabb;
            body.shape->ComputeAABB(&aabb, body.xf, 0, true);
            broadPhase.MoveProxy(body.proxyId, aabb, body.xf.p - before.p);

            b2RayCastInput ray;
            ray.p1.Set(-20.0f, -20.0f + static_cast<float>(step));
            ray.p2.Set(20.0f, 20.0f - static_cast<float>(step));
            ray.maxFraction = 1.0f;
            b2RayCastOutput hit;
            if (body.shape->RayCast(&hit, ray, body.xf, 0))
            {
                record.Add(hit.fraction);
                record.Add(hit.normal);
            }
        }
        record.Add(broadPhase.GetTreeHeight());
        record.Add(broadPhase.GetTreeQuality());
    }

    for (WorkloadBody* owned : bodies)
    {
        WorkloadBody& body = *owned;
        int32_t size = 0;
        switch (body.shape->m_type)
        {
        case b2Shape::e_circle: size = sizeof(b2CircleShape); break;
        case b2Shape::e_polygon: size = sizeof(b2PolygonShape); break;
        case b2Shape::e_capsule: size = sizeof(b2CapsuleShape); break;
        default: size = sizeof(b2ChainShape); break;
        }
        body.shape->~b2Shape();
        allocator.Free(body.shape, size);
        delete owned;
    }
    return record.data;
}

TEST(CollisionDeterminism, TheSameWorkloadGivesTheSameBitsAfterUnrelatedAllocations)
{
    std::vector<uint8_t> first = RunCollisionWorkload();
    ASSERT_GT(first.size(), 20000u);

    // Unrelated blocks of many sizes, every third one freed again, so that the second run's blocks
    // land in other places and in another order.
    std::vector<void*> unrelated;
    b2BlockAllocator other;
    for (int32_t i = 0; i < 3000; ++i)
    {
        unrelated.push_back(MallocWithLabel(static_cast<size_t>(16 + (i * 37) % 900), 16, kMemPhysics2D, 0, "", 0));
        other.Allocate(16 + (i * 53) % 600);
    }
    for (size_t i = 0; i < unrelated.size(); i += 3)
    {
        FreeWithLabel(unrelated[i], kMemPhysics2D);
        unrelated[i] = nullptr;
    }
    std::vector<uint8_t> second = RunCollisionWorkload();
    for (void* block : unrelated)
    {
        if (block != nullptr)
            FreeWithLabel(block, kMemPhysics2D);
    }

    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(memcmp(first.data(), second.data(), first.size()), 0);
}
} // namespace
