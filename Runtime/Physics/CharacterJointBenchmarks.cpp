// The character joint's speed: CharacterJoint::Create making 10,000 kit joints one after another
// (each released before the next), beside a loop that computes the same two frames with the same
// formulas and makes the kit's D6 joint with the same motions, limits, projection and set-up
// (goal: within 1.5 times).

// goal BM_CharacterJoint_Create <= 1.5 x BM_KitD6Joint_CreateTheSameJoints

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsBenchmarkWorld.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace CharacterBench
{
constexpr int kJoints = 10000;

GameObject* MakeRagdollLink(CharacterJoint** joint)
{
    StartPhysicsBenchmarkWorldOnce();
    GameObject* gameObject = CreateGameObjectWithComponents("Limb", "Transform", "BoxCollider", nullptr);
    Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
    transform->SetPosition(Vector3f(3.0f, 40.0f, -2.0f));
    transform->SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    std::string error;
    *joint = static_cast<CharacterJoint*>(AddComponentByName(*gameObject, "CharacterJoint", &error));
    (*joint)->SetAnchor(Vector3f(-0.5f, 0.0f, 0.0f));
    return gameObject;
}

void BM_CharacterJoint_Create(benchmark::State& state)
{
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    CharacterJoint* joint = nullptr;
    GameObject* gameObject = MakeRagdollLink(&joint);
    for (auto _ : state)
    {
        for (int i = 0; i < kJoints; ++i)
        {
            joint->ReleaseJoint();
            joint->Create();
        }
        benchmark::DoNotOptimize(joint->GetKitJoint());
    }
    DestroyObjectWithRules(gameObject, true);
}
BENCHMARK(BM_CharacterJoint_Create)->Unit(benchmark::kMillisecond);

// The rotation whose columns are x, y and x × y, as the joint frames are built.
Quaternionf BenchFrameRotation(const Vector3f& x, const Vector3f& y)
{
    const Vector3f z = Cross(x, y);
    Matrix3x3f basis;
    for (int row = 0; row < 3; ++row)
    {
        basis.Get(row, 0) = (&x.x)[row];
        basis.Get(row, 1) = (&y.x)[row];
        basis.Get(row, 2) = (&z.x)[row];
    }
    Quaternionf rotation;
    MatrixToQuaternion(basis, rotation);
    return rotation;
}

void BM_KitD6Joint_CreateTheSameJoints(benchmark::State& state)
{
    using namespace PhysicsKit;
    if (!StartPhysicsBenchmarkWorldOnce())
    {
        state.SkipWithError(kPhysicsWorldStartedTwice);
        return;
    }
    CharacterJoint* joint = nullptr;
    GameObject* gameObject = MakeRagdollLink(&joint);
    joint->ReleaseJoint();
    Transform& transform = *static_cast<Transform*>(gameObject->GetTransformComponent());
    Rigidbody& body = *static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    KitSdk& sdk = *GetPhysicsSDK();
    const float twistLow = JointDegreesToRadians(-20.0f);
    const float twistHigh = JointDegreesToRadians(70.0f);
    const float swing = JointDegreesToRadians(40.0f);
    for (auto _ : state)
    {
        for (int i = 0; i < kJoints; ++i)
        {
            body.WakeUp();
            // The frames: the anchor and the two axes in world space, then in the body's space.
            Vector3f axis(1.0f, 0.0f, 0.0f);
            Vector3f normal(0.0f, 1.0f, 0.0f);
            OrthoNormalizeVectors(axis, normal);
            const Vector3f anchor = transform.TransformPoint(Vector3f(-0.5f, 0.0f, 0.0f));
            const Vector3f worldAxis = transform.TransformDirection(axis);
            const Vector3f worldNormal = transform.TransformDirection(normal);
            KitPose frame0(transform.InverseTransformDirection(anchor - transform.GetPosition()),
                           BenchFrameRotation(transform.InverseTransformDirection(worldAxis),
                                              transform.InverseTransformDirection(worldNormal)));
            KitPose frame1(anchor, BenchFrameRotation(worldAxis, worldNormal));
            KitD6Joint* kit = KitD6JointCreate(sdk, body.GetActor(), KitPose(), nullptr, KitPose());
            kit->setMotion(kD6AxisX, kD6MotionLocked);
            kit->setMotion(kD6AxisY, kD6MotionLocked);
            kit->setMotion(kD6AxisZ, kD6MotionLocked);
            kit->setMotion(kD6AxisTwist, kD6MotionLimited);
            kit->setMotion(kD6AxisSwing1, kD6MotionLimited);
            kit->setMotion(kD6AxisSwing2, kD6MotionLimited);
            kit->setProjectionLinearTolerance(0.1f);
            kit->setProjectionAngularTolerance(JointDegreesToRadians(180.0f));
            kit->setConstraintFlag(kConstraintProjection, false);
            KitJointAngularLimitPair twist = kit->getTwistLimit();
            twist.lower = twistLow;
            twist.upper = twistHigh;
            twist.contactDistance = 0.2f;
            twist.restitution = 0.0f;
            kit->setTwistLimit(twist);
            KitJointLimitCone cone = kit->getSwingLimit();
            cone.yAngle = swing;
            cone.zAngle = swing;
            cone.contactDistance = 0.2f;
            cone.restitution = 0.0f;
            kit->setSwingLimit(cone);
            kit->setBreakForce(3.40282347e38f, 3.40282347e38f);
            kit->userData = joint;
            kit->setConstraintFlag(kConstraintDisablePreprocessing, false);
            kit->getConstraint()->setMinResponseThreshold(0.0f);
            kit->setConstraintFlag(kConstraintCollisionEnabled, false);
            kit->setLocalPose(kJointActor0, frame0);
            kit->setLocalPose(kJointActor1, frame1);
            benchmark::DoNotOptimize(kit);
            kit->release();
        }
    }
    DestroyObjectWithRules(gameObject, true);
}
BENCHMARK(BM_KitD6Joint_CreateTheSameJoints)->Unit(benchmark::kMillisecond);
} // namespace CharacterBench
