#pragma once
// The Bullet worlds that the physics benchmarks set beside the kit and the engine: 1,000 boxes in
// layers of 10 x 10 falling onto a ground, stepped directly with the manifolds walked and every
// moved pose copied, and a broad phase of unit boxes on a 100 x 100 grid for box tests. Benchmarks
// only; the engine reaches Bullet through the kit alone.

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace BulletBenchAnchors
{
// Layers of 10 x 10 boxes above the ground, 1.2 apart.
inline btVector3 FallingBoxPosition(int i)
{
    const int layer = i / 100;
    const int cell = i % 100;
    return btVector3(float(cell % 10) * 1.2f - 6.0f, 1.0f + float(layer) * 1.2f, float(cell / 10) * 1.2f - 6.0f);
}

// Layers of 5 x 5 boxes 1.05 apart, every other layer shifted by half a box: the columns topple
// and the boxes settle into one pile, resting on each other.
inline btVector3 PileBoxPosition(int i)
{
    const int layer = i / 25;
    const int cell = i % 25;
    const float shift = (layer & 1) != 0 ? 0.5f : 0.0f;
    return btVector3(float(cell % 5) * 1.05f - 2.1f + shift, 1.0f + float(layer) * 1.05f,
                     float(cell / 5) * 1.05f - 2.1f + shift);
}

// 2 apart on a 100 x 100 grid at height 0.
inline btVector3 GridPosition(int i)
{
    return btVector3(float(i % 100) * 2.0f, 0.0f, float(i / 100) * 2.0f);
}

// The solver and material settings of the side measured against.
struct FallingBoxSettings
{
    int solverIterations;
    float friction;
    float restitution;
};

// Every iteration builds the world untimed, then times the steps with the manifold walk and the
// pose copies (each awake body's position and rotation, as the engine writes them into its
// transforms); the touching manifolds seen become the "contacts" counter.
inline void RunFallingBoxes(benchmark::State& state, int boxes, int steps, float dt, const FallingBoxSettings& settings,
                            btVector3 (*position)(int) = &FallingBoxPosition)
{
    // A pose as the engine's transforms keep it: a position and a rotation quaternion, which
    // the solver's basis must be turned into.
    struct Pose
    {
        btVector3 position;
        btQuaternion rotation;
    };
    std::vector<Pose> poses(boxes);
    uint64_t contacts = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        // The measured side's iteration count and the kit's bounce threshold.
        world.getSolverInfo().m_numIterations = settings.solverIterations;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        btBoxShape groundShape(btVector3(50, 0.5f, 50));
        btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, &groundShape));
        ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        ground.setFriction(settings.friction);
        world.addRigidBody(&ground);
        // One shape per body, as each collider of the engine holds its own size: a shared shape
        // would keep the narrow phase's shape reads in one cache line the engine cannot have.
        std::vector<btBoxShape*> boxShapes;
        std::vector<btRigidBody*> bodies;
        for (int i = 0; i < boxes; ++i)
        {
            btBoxShape* boxShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
            boxShapes.push_back(boxShape);
            btVector3 inertia;
            boxShape->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, boxShape, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), position(i));
            info.m_friction = settings.friction;
            info.m_restitution = settings.restitution;
            btRigidBody* body = new btRigidBody(info);
            // The kit's body settings: its sleep threshold (energy 0.005), angular damping 0.05.
            body->setSleepingThresholds(0.1f, 0.1f);
            body->setDamping(0.0f, 0.05f);
            world.addRigidBody(body);
            bodies.push_back(body);
        }
        state.ResumeTiming();
        for (int step = 0; step < steps; ++step)
        {
            world.stepSimulation(dt, 0, dt);
            // The engine's walk: every touching manifold, then every moved pose.
            const int manifolds = dispatcher.getNumManifolds();
            for (int m = 0; m < manifolds; ++m)
                contacts += dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0 ? 1 : 0;
            for (int i = 0; i < boxes; ++i)
            {
                if (bodies[i]->isActive())
                {
                    const btTransform& transform = bodies[i]->getWorldTransform();
                    poses[i] = {transform.getOrigin(), transform.getRotation()};
                }
            }
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(poses.data());
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        for (btBoxShape* boxShape : boxShapes)
            delete boxShape;
        world.removeRigidBody(&ground);
        state.ResumeTiming();
    }
    state.counters["contacts"] = double(contacts);
}

// The broad phase's box test with a filter on each candidate object, then each accepted
// candidate's bounds tested against the box; the hits counted into the "hits" counter.
template<class Accept>
void RunBoxTest(benchmark::State& state, btDbvtBroadphase& broadphase, const btVector3& queryMin,
                const btVector3& queryMax, Accept accept)
{
    struct Collector : btBroadphaseAabbCallback
    {
        std::vector<const btCollisionObject*>* hits;
        btVector3 queryMin, queryMax;
        Accept* accept;
        bool process(const btBroadphaseProxy* proxy) override
        {
            const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!(*accept)(*object))
                return true;
            btVector3 minimum, maximum;
            object->getCollisionShape()->getAabb(object->getWorldTransform(), minimum, maximum);
            if (TestAabbAgainstAabb2(minimum, maximum, queryMin, queryMax))
                hits->push_back(object);
            return true;
        }
    };
    std::vector<const btCollisionObject*> hits;
    uint64_t found = 0;
    for (auto _ : state)
    {
        hits.clear();
        Collector collector;
        collector.hits = &hits;
        collector.queryMin = queryMin;
        collector.queryMax = queryMax;
        collector.accept = &accept;
        broadphase.aabbTest(queryMin, queryMax, collector);
        found += hits.size();
    }
    state.counters["hits"] = double(found) / double(state.iterations());
}

// Unit boxes on the grid in a broad phase, user index the given layer of each.
class GridBroadphase
{
public:
    // Each object holds its own shape, as each of the engine's colliders does.
    GridBroadphase(int count, int (*layerOf)(int))
    {
        for (int i = 0; i < count; ++i)
        {
            btBoxShape* shape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
            btCollisionObject* object = new btCollisionObject();
            object->setCollisionShape(shape);
            object->setWorldTransform(btTransform(btQuaternion::getIdentity(), GridPosition(i)));
            object->setUserIndex(layerOf(i));
            btVector3 minimum, maximum;
            shape->getAabb(object->getWorldTransform(), minimum, maximum);
            object->setBroadphaseHandle(m_Broadphase.createProxy(minimum, maximum, BOX_SHAPE_PROXYTYPE, object, 1, -1, nullptr));
            m_Objects.push_back(object);
        }
    }
    ~GridBroadphase()
    {
        for (btCollisionObject* object : m_Objects)
        {
            m_Broadphase.destroyProxy(object->getBroadphaseHandle(), nullptr);
            delete object->getCollisionShape();
            delete object;
        }
    }
    GridBroadphase(const GridBroadphase&) = delete;
    GridBroadphase& operator=(const GridBroadphase&) = delete;
    btDbvtBroadphase& Broadphase() { return m_Broadphase; }

private:
    btDbvtBroadphase m_Broadphase;
    std::vector<btCollisionObject*> m_Objects;
};
} // namespace BulletBenchAnchors
