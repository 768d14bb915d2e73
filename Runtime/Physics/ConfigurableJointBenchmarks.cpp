// The configurable joint's speed: 10,000 ApplySettings calls beside the same values set on the
// kit's D6 joint directly (goal: within 1.2 times); and 100 chains of 10 boxes, each joined to the
// one before (the first to the world) by a configurable joint with locked linear axes, a swing cone
// and a twist range, swinging down for 200 steps through PhysicsFixedStep with the pose write-back,
// beside the same chains built in a plain Bullet world from the kit's own D6 rows, stepped with
// stepSimulation and every moved pose copied into an array (goal: within 1.25 times). Bullet
// appears here only as the anchor.

// goal BM_ConfigurableJoint_ApplySettings <= 1.2 x BM_KitD6Joint_SetTheSameValues
// goal BM_PhysicsFixedStep_JointChains <= 1.25 x BM_BulletStep_JointChains

#include "Platform/PhysicsKit/KitD6Rows.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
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

namespace JointBench
{
constexpr int kChains = 100;
constexpr int kLinks = 10;
constexpr int kSteps = 200;
constexpr float kStep = 0.02f;
// Boxes of 1 along x, 1.2 apart: the joints sit halfway between them.
constexpr float kSpacing = 1.2f;
constexpr float kSwingDegrees = 45.0f;
constexpr float kTwistDegrees = 30.0f;

Vector3f LinkPosition(int chain, int link)
{
    return Vector3f(float(chain % 10) * 16.0f + kSpacing * float(link + 1), 20.0f, float(chain / 10) * 3.0f);
}

void Configure(ConfigurableJoint& joint)
{
    joint.SetXMotion(kJointMotionLocked);
    joint.SetYMotion(kJointMotionLocked);
    joint.SetZMotion(kJointMotionLocked);
    joint.SetAngularXMotion(kJointMotionLimited);
    joint.SetAngularYMotion(kJointMotionLimited);
    joint.SetAngularZMotion(kJointMotionLimited);
    joint.SetHighAngularXLimit(SoftJointLimit{kTwistDegrees, 0.0f, 0.0f});
    joint.SetLowAngularXLimit(SoftJointLimit{-kTwistDegrees, 0.0f, 0.0f});
    joint.SetAngularYLimit(SoftJointLimit{kSwingDegrees, 0.0f, 0.0f});
    joint.SetAngularZLimit(SoftJointLimit{kSwingDegrees, 0.0f, 0.0f});
}

// What ApplySettings hands the kit for Configure's joint, as plain kit records.
PhysicsKit::KitD6Settings ConfiguredSettings()
{
    using namespace PhysicsKit;
    KitD6Settings settings;
    settings.motions[kD6AxisTwist] = kD6MotionLimited;
    settings.motions[kD6AxisSwing1] = kD6MotionLimited;
    settings.motions[kD6AxisSwing2] = kD6MotionLimited;
    settings.swingLimit.yAngle = JointDegreesToRadians(kSwingDegrees);
    settings.swingLimit.zAngle = JointDegreesToRadians(kSwingDegrees);
    settings.swingLimit.bounceThreshold = 0.5f;
    settings.swingLimit.contactDistance = 0.2f;
    settings.twistLimit.upper = JointDegreesToRadians(kTwistDegrees);
    settings.twistLimit.lower = JointDegreesToRadians(-kTwistDegrees);
    settings.twistLimit.bounceThreshold = 0.5f;
    settings.twistLimit.contactDistance = 0.2f;
    settings.projectionLinearTolerance = 0.1f;
    settings.projectionAngularTolerance = JointDegreesToRadians(180.0f);
    return settings;
}

GameObject* MakeLink(const Vector3f& position, ConfigurableJoint** joint)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Link", "Transform", "BoxCollider", nullptr);
    static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(position);
    std::string error;
    *joint = static_cast<ConfigurableJoint*>(AddComponentByName(*gameObject, "ConfigurableJoint", &error));
    return gameObject;
}

void BM_ConfigurableJoint_ApplySettings(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    ConfigurableJoint* joint = nullptr;
    GameObject* gameObject = MakeLink(Vector3f(0, 50, 0), &joint);
    Configure(*joint);
    for (auto _ : state)
    {
        for (int i = 0; i < 10000; ++i)
            joint->ApplySettings();
        benchmark::ClobberMemory();
    }
    DestroyObjectWithRules(gameObject, true);
}
BENCHMARK(BM_ConfigurableJoint_ApplySettings)->Unit(benchmark::kMillisecond);

void BM_KitD6Joint_SetTheSameValues(benchmark::State& state)
{
    using namespace PhysicsKit;
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    ConfigurableJoint* joint = nullptr;
    GameObject* gameObject = MakeLink(Vector3f(0, 50, 0), &joint);
    Configure(*joint);
    KitD6Joint& kit = *joint->GetD6();
    const KitD6Settings s = ConfiguredSettings();
    KitJointLinearLimit linear;
    linear.value = 0.0f;
    KitD6JointDrive drive;
    for (auto _ : state)
    {
        for (int i = 0; i < 10000; ++i)
        {
            for (uint32_t axis = 0; axis < kD6AxisCount; ++axis)
                kit.setMotion(static_cast<KitD6Axis>(axis), static_cast<KitD6Motion>(s.motions[axis]));
            kit.setSwingLimit(s.swingLimit);
            kit.setTwistLimit(s.twistLimit);
            kit.setDrive(kD6DriveX, drive);
            kit.setDrive(kD6DriveY, drive);
            kit.setDrive(kD6DriveZ, drive);
            kit.setDrive(kD6DriveTwist, drive);
            kit.setDrive(kD6DriveSwing, drive);
            kit.setDrivePosition(s.drivePose);
            kit.setDriveVelocity(s.driveLinearVelocity, s.driveAngularVelocity);
            kit.setProjectionLinearTolerance(s.projectionLinearTolerance);
            kit.setProjectionAngularTolerance(s.projectionAngularTolerance);
            kit.setConstraintFlag(kConstraintProjection, false);
        }
        benchmark::ClobberMemory();
    }
    DestroyObjectWithRules(gameObject, true);
}
BENCHMARK(BM_KitD6Joint_SetTheSameValues)->Unit(benchmark::kMillisecond);

void BM_PhysicsFixedStep_JointChains(benchmark::State& state)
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
                ConfigurableJoint* joint = nullptr;
                GameObject* gameObject = MakeLink(LinkPosition(chain, link), &joint);
                objects.push_back(gameObject);
                joint->SetAnchor(Vector3f(-kSpacing * 0.5f, 0.0f, 0.0f));
                joint->SetConnectedBody(previous != nullptr ? previous->GetInstanceID() : 0);
                Configure(*joint);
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
BENCHMARK(BM_PhysicsFixedStep_JointChains)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletStep_JointChains(benchmark::State& state)
{
    struct Pose
    {
        btVector3 position;
        btQuaternion rotation;
    };
    const PhysicsKit::KitD6Settings settings = ConfiguredSettings();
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
        std::vector<PhysicsKit::KitD6Rows*> rows;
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
                PhysicsKit::KitD6Rows* joint = new PhysicsKit::KitD6Rows(*body, half, *other, otherFrame, settings);
                rows.push_back(joint);
                world.addConstraint(joint, true);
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
        for (PhysicsKit::KitD6Rows* joint : rows)
        {
            world.removeConstraint(joint);
            delete joint;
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
BENCHMARK(BM_BulletStep_JointChains)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace JointBench
