// The hinge joint's speed: 100 chains of 10 boxes, each hinged about z to the one before (the
// first to the world), swinging down for 200 steps through PhysicsFixedStep with the pose
// write-back, beside the same chains on Bullet's btHingeConstraint in a plain Bullet world, stepped
// with stepSimulation and every moved pose copied into an array (goal: within 1.3 times). Bullet
// appears here only as the anchor.

// goal BM_PhysicsFixedStep_HingeChains <= 1.3 x BM_BulletStep_HingeChains

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <btBulletDynamicsCommon.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace HingeBench
{

constexpr int kChains = 100;
constexpr int kLinks = 10;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;
// Boxes of 1 along x, 1.2 apart: the hinges sit halfway between them.
constexpr float kSpacing = 1.2f;

Vector3f LinkPosition(int chain, int link)
{
    return Vector3f(float(chain % 10) * 16.0f + kSpacing * float(link + 1), 20.0f, float(chain / 10) * 3.0f);
}

void BM_PhysicsFixedStep_HingeChains(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        for (int chain = 0; chain < kChains; ++chain)
        {
            Rigidbody* previous = nullptr;
            for (int link = 0; link < kLinks; ++link)
            {
                GameObject* gameObject = CreateGameObjectWithComponents("Link", "Transform", "BoxCollider", nullptr);
                static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(LinkPosition(chain, link));
                std::string error;
                HingeJoint* joint = static_cast<HingeJoint*>(AddComponentByName(*gameObject, "HingeJoint", &error));
                objects.push_back(gameObject);
                joint->SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
                joint->SetAnchor(Vector3f(-kSpacing * 0.5f, 0.0f, 0.0f));
                joint->SetConnectedBody(previous != nullptr ? previous->GetInstanceID() : 0);
                previous = static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
            }
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            PhysicsFixedStep(kStep);
        state.PauseTiming();
        benchmark::DoNotOptimize(static_cast<Transform*>(objects.back()->GetTransformComponent())->GetPosition());
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PhysicsFixedStep_HingeChains)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletStep_HingeChains(benchmark::State& state)
{
    struct Pose
    {
        btVector3 position;
        btQuaternion rotation;
    };
    std::vector<Pose> poses(kChains * kLinks);
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        // The engine's iteration count.
        world.getSolverInfo().m_numIterations = 6;
        std::vector<btBoxShape*> shapes;
        std::vector<btRigidBody*> bodies;
        std::vector<btRigidBody*> anchors;
        std::vector<btHingeConstraint*> hinges;
        // Bullet's hinges turn about their frames' z axis: the hinge axis here.
        const btTransform half(btQuaternion::getIdentity(), btVector3(-kSpacing * 0.5f, 0, 0));
        const btTransform otherHalf(btQuaternion::getIdentity(), btVector3(kSpacing * 0.5f, 0, 0));
        for (int chain = 0; chain < kChains; ++chain)
        {
            btRigidBody* previous = nullptr;
            for (int link = 0; link < kLinks; ++link)
            {
                btBoxShape* shape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
                shapes.push_back(shape);
                btVector3 inertia;
                shape->calculateLocalInertia(1.0f, inertia);
                btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, inertia);
                const Vector3f p = LinkPosition(chain, link);
                info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z));
                btRigidBody* body = new btRigidBody(info);
                // The kit's body settings: its sleep threshold, angular damping 0.05.
                body->setSleepingThresholds(0.1f, 0.1f);
                body->setDamping(0.0f, 0.05f);
                world.addRigidBody(body);
                bodies.push_back(body);
                btRigidBody* other = previous;
                btTransform otherFrame = otherHalf;
                if (other == nullptr)
                {
                    // The world side: a body of infinite mass at the origin, as the kit makes.
                    other = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr));
                    anchors.push_back(other);
                    otherFrame = btTransform(btQuaternion::getIdentity(),
                                             btVector3(p.x - kSpacing * 0.5f, p.y, p.z));
                }
                btHingeConstraint* hinge = new btHingeConstraint(*body, *other, half, otherFrame, true);
                hinges.push_back(hinge);
                world.addConstraint(hinge, true);
                previous = body;
            }
        }
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            world.stepSimulation(kStep, 0, kStep);
            for (size_t i = 0; i < bodies.size(); ++i)
            {
                if (!bodies[i]->isActive())
                    continue;
                const btTransform& transform = bodies[i]->getWorldTransform();
                poses[i].position = transform.getOrigin();
                poses[i].rotation = transform.getRotation();
            }
        }
        state.PauseTiming();
        benchmark::DoNotOptimize(poses.back().position.y());
        for (btHingeConstraint* hinge : hinges)
        {
            world.removeConstraint(hinge);
            delete hinge;
        }
        for (btRigidBody* body : bodies)
        {
            world.removeRigidBody(body);
            delete body;
        }
        for (btRigidBody* anchor : anchors)
            delete anchor;
        for (btBoxShape* shape : shapes)
            delete shape;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BulletStep_HingeChains)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace HingeBench
