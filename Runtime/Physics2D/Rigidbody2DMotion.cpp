#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"

#include <cmath>

namespace Rigidbody2DMotionDetail
{
// Every text the motion operations print.
const char* const kMovePositionOnStatic = "Cannot use 'MovePosition' on a static body.";
const char* const kMoveRotationOnStatic = "Cannot use 'MoveRotation' on a static body.";
const char* const kVelocityOnStatic = "Cannot use 'velocity' on a static body.";
const char* const kAngularVelocityOnStatic = "Cannot use 'angularVelocity' on a static body.";

constexpr float kMotionDegreesToRadians = 0.017453292f;
constexpr float kMaximumPoseValue = 1000000.0f;

// The Transform's change mask.
constexpr uint32_t kBodyChangePosition = 1;
constexpr uint32_t kBodyChangeRotation = 2;
constexpr uint32_t kBodyChangeScale = 8;
constexpr uint32_t kBodyChangeByPhysicsAnimation = 0x20;
constexpr uint32_t kBodyChangeParent = 0x40;
// How far an interpolated Transform may stand from the written pose and count as not moved.
constexpr float kInterpolatedPoseTolerance = 1e-4f;

float ClampPoseValue(float value)
{
    if (value < -kMaximumPoseValue)
        return -kMaximumPoseValue;
    return value > kMaximumPoseValue ? kMaximumPoseValue : value;
}
constexpr float kMotionRadiansToDegrees = 57.29578f;

void WarnOnStatic(const char* message, const Rigidbody2D& rigidbody)
{
    EmitLogMessage(message, 0, nullptr, 0, kLogModeWarning, rigidbody.GetInstanceID(), 0, 0);
}

void WakeMovingBody(b2Body& body)
{
    if (!body.IsAwake())
    {
        body.m_flags |= b2Body::e_awakeFlag;
        body.m_sleepTime = 0.0f;
    }
}

// The frame's inverse delta time, as the time manager keeps it (1 for a frame too short to divide).
float FrameRate()
{
    const TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    return deltaTime > 1e-5f ? 1.0f / deltaTime : 1.0f;
}

float FixedStepRate()
{
    const TimeManager* time = GetTimeManager();
    return 1.0f / (time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
}
} // namespace Rigidbody2DMotionDetail

using namespace Rigidbody2DMotionDetail;

void Rigidbody2DPoseRecord::SetMoveVelocity(const Vector2f& target)
{
    b2Body* body = owner->GetBody();
    if (body == nullptr)
        return;
    const float rate = FixedStepRate();
    if (!velocityPending)
        pendingVelocity = Vector2f(body->GetLinearVelocity().x, body->GetLinearVelocity().y);
    if (body->GetType() != b2_staticBody)
    {
        const b2Vec2 velocity((target.x - body->GetPosition().x) * rate, (target.y - body->GetPosition().y) * rate);
        if (velocity.x * velocity.x + velocity.y * velocity.y > 0.0f)
            WakeMovingBody(*body);
        body->m_linearVelocity = velocity;
    }
    body->m_linearDamping = 0.0f;
    velocityPending = true;
}

void Rigidbody2DPoseRecord::SetMoveAngularVelocity(float targetAngle)
{
    b2Body* body = owner->GetBody();
    if (body == nullptr)
        return;
    const float rate = FixedStepRate();
    const float difference = targetAngle - body->GetAngle();
    const float shortest = atan2f(sinf(difference), cosf(difference));
    if (!angularVelocityPending)
        pendingAngularVelocity = body->GetAngularVelocity();
    if (body->GetType() != b2_staticBody && !body->IsFixedRotation())
    {
        const float angularVelocity = shortest * rate;
        if (angularVelocity * angularVelocity > 0.0f)
            WakeMovingBody(*body);
        body->m_angularVelocity = angularVelocity;
    }
    body->m_angularDamping = 0.0f;
    angularVelocityPending = true;
}

Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    const Transform* transform = GetTransform();
    if (transform == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector3f position = transform->GetPosition();
    return Vector2f(position.x, position.y);
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(ClampPoseValue(position.x), ClampPoseValue(position.y)), m_Body->GetAngle());
    WakeBody();
    m_PoseRecord.ApplyPendingVelocity();
    // A teleport is no motion to interpolate across.
    m_PoseRecord.hasPreviousPose = false;
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kMotionRadiansToDegrees;
    const Transform* transform = GetTransform();
    return transform != nullptr ? Physics2DAngleOf(transform->GetRotation()) * kMotionRadiansToDegrees : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(m_Body->GetPosition(), ClampPoseValue(degrees) * kMotionDegreesToRadians);
    WakeBody();
    m_PoseRecord.ApplyPendingAngularVelocity();
    m_PoseRecord.hasPreviousPose = false;
}

void Rigidbody2D::TransformChanged(uint32_t changeMask)
{
    if (m_Body == nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    const bool physicsWrites = manager != nullptr && !manager->GetColliderTransformMessages();
    // Physics writing Transforms moves the bodies it wrote and the awake Dynamic ones at their own
    // depth; a body it leaves where it is (Kinematic, asleep) follows its moved Transform.
    if (physicsWrites && (m_PoseRecord.writing || m_BodyType == kBodyTypeStatic ||
                          (m_BodyType == kBodyTypeDynamic && m_Body->IsAwake())))
        return;
    if ((changeMask & kBodyChangeParent) != 0 && manager != nullptr)
        manager->AddRigidbody(*this);
    const bool animated = (changeMask & kBodyChangeByPhysicsAnimation) != 0 && m_Body->GetType() != b2_staticBody;
    const bool positionChanged = (changeMask & kBodyChangePosition) != 0;
    const bool rotationChanged = (changeMask & kBodyChangeRotation) != 0;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    bool moved = false;
    b2Vec2 targetPosition = m_Body->GetPosition();
    float targetAngle = m_Body->GetAngle();
    if (positionChanged || rotationChanged)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        if (positionChanged)
        {
            // A Transform the interpolation placed has not been moved.
            const bool interpolated = m_PoseRecord.hasPreviousPose && m_Interpolate == kInterpolationInterpolate &&
                                      fabsf(position.x - m_PoseRecord.written.position.x) <= kInterpolatedPoseTolerance &&
                                      fabsf(position.y - m_PoseRecord.written.position.y) <= kInterpolatedPoseTolerance;
            moved = !interpolated;
            targetPosition = b2Vec2(position.x, position.y);
        }
        m_PoseRecord.written = {position, rotation};
        if (rotationChanged)
            targetAngle = Physics2DAngleOf(rotation);
    }
    else
    {
        if (animated)
            return;
        if ((changeMask & kBodyChangeScale) != 0)
            RecreateJoints();
        return;
    }

    if (moved || rotationChanged)
    {
        if (animated)
        {
            // An animation that animates physics moves the body over the next step instead.
            const Vector2f target(targetPosition.x, targetPosition.y);
            if (m_BodyType == kBodyTypeStatic)
                WarnOnStatic(kMovePositionOnStatic, *this);
            else
                m_PoseRecord.SetMoveVelocity(target);
            if (m_BodyType == kBodyTypeStatic)
                WarnOnStatic(kMoveRotationOnStatic, *this);
            else
                m_PoseRecord.SetMoveAngularVelocity(targetAngle);
            return;
        }
        m_Body->SetTransform(targetPosition, targetAngle);
        RefreshColliderContacts();
        // Frozen axes hold the new place.
        UpdateConstraints(false);
    }
    else if (animated)
    {
        return;
    }

    if (!physicsWrites)
    {
        // Moving the Transform cancels a pending one-step move.
        if (moved || rotationChanged)
            m_PoseRecord.ResetToWrittenPose();
        if (positionChanged)
            m_PoseRecord.ApplyPendingVelocity();
        if (rotationChanged)
            m_PoseRecord.ApplyPendingAngularVelocity();
    }
    RecreateJoints();
}

void Rigidbody2D::OnAnimatorMoveBuiltin(RootMotionData& motion)
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic || motion.handled)
        return;
    const Quaternionf target(motion.targetRotation[0], motion.targetRotation[1], motion.targetRotation[2],
                             motion.targetRotation[3]);
    const float targetAngle = Physics2DAngleOf(target);
    if (m_BodyType == kBodyTypeKinematic)
    {
        const b2Vec2 position(m_Body->GetPosition().x + motion.deltaPosition[0],
                              m_Body->GetPosition().y + motion.deltaPosition[1]);
        m_Body->SetTransform(position, targetAngle);
    }
    else
    {
        using TransformPoseMath::Rotate;
        const Transform* transform = GetTransform();
        const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::kIdentity;
        const Vector2f velocity = GetVelocity();
        const float weight = motion.gravityWeight;
        if (m_GravityScale > 0.0f)
        {
            // The share of gravity the animation's vertical motion takes over is cancelled.
            const Physics2DSettings* settings = GetPhysics2DSettings();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
            const float scale = m_GravityScale * m_Mass * -(1.0f - weight);
            AddForce(Vector2f(gravity.x * scale, gravity.y * scale), 0);
        }
        if (m_Body->GetType() != b2_staticBody)
        {
            const Vector3f delta(motion.deltaPosition[0], motion.deltaPosition[1], motion.deltaPosition[2]);
            Vector3f animated = Rotate(Conjugate(rotation), delta * FrameRate());
            const Vector3f own = Rotate(Conjugate(rotation), Vector3f(velocity.x, velocity.y, 0.0f));
            animated.y = own.y * weight + animated.y * (1.0f - weight);
            const Vector3f world = Rotate(rotation, animated);
            if (world.x != 0.0f || world.y != 0.0f)
                WakeMovingBody(*m_Body);
            m_Body->m_linearVelocity = b2Vec2(world.x, world.y);
        }
        m_PoseRecord.SetMoveAngularVelocity(targetAngle);
    }
    WakeBody();
    motion.handled = true;
}

void Rigidbody2D::MovePosition(const Vector2f& position)
{
    if (m_BodyType == kBodyTypeStatic)
        WarnOnStatic(kMovePositionOnStatic, *this);
    else if (m_Body != nullptr)
        m_PoseRecord.SetMoveVelocity(position);
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_BodyType == kBodyTypeStatic)
        WarnOnStatic(kMoveRotationOnStatic, *this);
    else if (m_Body != nullptr)
        m_PoseRecord.SetMoveAngularVelocity(degrees * kMotionDegreesToRadians);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kBodyTypeStatic)
    {
        WarnOnStatic(kVelocityOnStatic, *this);
        return;
    }
    if (m_Body == nullptr)
        return;
    if (m_PoseRecord.velocityPending)
    {
        m_PoseRecord.pendingVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    if (velocity.x * velocity.x + velocity.y * velocity.y > 0.0f)
        WakeMovingBody(*m_Body);
    m_Body->m_linearVelocity = b2Vec2(velocity.x, velocity.y);
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_BodyType == kBodyTypeStatic)
    {
        WarnOnStatic(kAngularVelocityOnStatic, *this);
        return;
    }
    if (m_Body == nullptr)
        return;
    const float angularVelocity = degreesPerSecond * kMotionDegreesToRadians;
    if (m_PoseRecord.angularVelocityPending)
    {
        m_PoseRecord.pendingAngularVelocity = angularVelocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    if (angularVelocity * angularVelocity > 0.0f)
        WakeMovingBody(*m_Body);
    m_Body->m_angularVelocity = angularVelocity;
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic)
        return 0.0f;
    if (m_PoseRecord.angularVelocityPending)
        return m_PoseRecord.pendingAngularVelocity * kMotionRadiansToDegrees;
    return m_Body->GetAngularVelocity() * kMotionRadiansToDegrees;
}
