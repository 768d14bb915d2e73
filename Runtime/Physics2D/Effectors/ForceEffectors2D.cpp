#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <type_traits>

constinit ClassRecord g_AreaEffector2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                     kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_PointEffector2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace ForceEffectors2DDetail
{
// Below this a source-to-target distance has no direction.
constexpr float kPointEffectorMinimumDistance = 1.1920929e-7f;
constexpr float kPointEffectorMinimumDistanceScale = 0.0001f;

Transform* EffectorTransformOf(const Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The turn about z of the Transform's world rotation, in radians.
float EffectorWorldAngle(const Component& component)
{
    Transform* transform = EffectorTransformOf(&component);
    if (transform == nullptr)
        return 0.0f;
    Quaternionf rotation = transform->GetRotation();
    if (rotation.w < 0.0f)
    {
        rotation.z = -rotation.z;
        rotation.w = -rotation.w;
    }
    return 2.0f * atan2f(rotation.z, rotation.w);
}

b2Vec2 EffectorBoxCentre(const b2AABB& box)
{
    return b2Vec2((box.lowerBound.x + box.upperBound.x) * 0.5f, (box.lowerBound.y + box.upperBound.y) * 0.5f);
}

b2Vec2 EffectorFixtureCentre(b2Fixture& fixture, int32_t childIndex)
{
    b2AABB box;
    GetEffector2DFixtureBox(fixture, childIndex, box);
    return EffectorBoxCentre(box);
}

// The centre of the union of the run's fixture boxes.
b2Vec2 EffectorRunCentre(const EffectorContact* first, const EffectorContact* last)
{
    b2AABB all;
    GetEffector2DFixtureBox(*first->otherFixture, first->otherChildIndex, all);
    for (const EffectorContact* record = first + 1; record <= last; ++record)
    {
        b2AABB box;
        GetEffector2DFixtureBox(*record->otherFixture, record->otherChildIndex, box);
        all.lowerBound = b2Vec2(fminf(all.lowerBound.x, box.lowerBound.x), fminf(all.lowerBound.y, box.lowerBound.y));
        all.upperBound = b2Vec2(fmaxf(all.upperBound.x, box.upperBound.x), fmaxf(all.upperBound.y, box.upperBound.y));
    }
    return EffectorBoxCentre(all);
}

bool IsDynamicForceTarget(const b2Body* body)
{
    return body != nullptr && body->GetType() == b2_dynamicBody;
}

// The point effector's fixed source: the first record's effector body origin, or its collider's
// Transform position when that body belongs to no Rigidbody2D.
b2Vec2 PointEffectorBodySource(const EffectorContact& first)
{
    if (first.effectorBody != nullptr && first.effectorBody->GetUserData() != nullptr)
        return first.effectorBody->GetPosition();
    Transform* transform = EffectorTransformOf(first.effectorCollider);
    if (transform == nullptr)
        return b2Vec2(0.0f, 0.0f);
    const Vector3f position = transform->GetPosition();
    return b2Vec2(position.x, position.y);
}

float PointEffectorForceOfMode(int32_t mode, float magnitude, float scaledDistance)
{
    if (mode <= kForceModeConstant)
        return magnitude;
    if (mode == kForceModeInverseLinear)
        return magnitude / scaledDistance;
    return magnitude / (scaledDistance * scaledDistance);
}
} // namespace ForceEffectors2DDetail

using namespace ForceEffectors2DDetail;

// ---- AreaEffector2D -----------------------------------------------------------------------------------

AreaEffector2D::AreaEffector2D(MemoryLabel label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_ForceAngle(0.0f), m_ForceMagnitude(10.0f), m_ForceVariation(0.0f), m_Drag(0.0f),
      m_AngularDrag(0.0f), m_ForceTarget(kForceTargetRigidbody), m_UseGlobalAngle(false)
{
}

const ClassRecord* AreaEffector2D::GetClassRecord() const
{
    return &g_AreaEffector2DClassRecord;
}

void AreaEffector2D::InitializeClass()
{
    RegisterRenamedField("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

void AreaEffector2D::ResetToDefaults()
{
    Effector2D::ResetToDefaults();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = kForceTargetRigidbody;
}

void AreaEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_ForceAngle = ClampEffector2DValue(m_ForceAngle, -kEffector2DMaximumAngle, kEffector2DMaximumAngle);
    m_ForceMagnitude = ClampEffector2DValue(m_ForceMagnitude, -kEffector2DLargest, kEffector2DLargest);
    m_ForceVariation = ClampEffector2DValue(m_ForceVariation, -kEffector2DLargest, kEffector2DLargest);
    m_Drag = ClampEffector2DValue(m_Drag, 0.0f, kEffector2DLargest);
    m_AngularDrag = ClampEffector2DValue(m_AngularDrag, 0.0f, kEffector2DLargest);
    if (m_ForceTarget > kForceTargetCollider)
        m_ForceTarget = kForceTargetRigidbody;
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Before the field existed the angle was a world-space one.
        if (transfer.IsStoredVersionAtMost(1))
            m_UseGlobalAngle = true;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D);

void AreaEffector2D::SetForceAngle(float degrees)
{
    m_ForceAngle = ClampEffector2DValue(degrees, -kEffector2DMaximumAngle, kEffector2DMaximumAngle);
}

void AreaEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = ClampEffector2DValue(magnitude, -kEffector2DLargest, kEffector2DLargest);
}

void AreaEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = ClampEffector2DValue(variation, -kEffector2DLargest, kEffector2DLargest);
}

void AreaEffector2D::SetDrag(float drag)
{
    m_Drag = ClampEffector2DValue(drag, 0.0f, kEffector2DLargest);
}

void AreaEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DLargest);
}

void AreaEffector2D::UpdateForces(float timeStep)
{
    // One draw per step, whatever the list holds: every body of the step shares the magnitude.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.GetFloat();
    float angle = m_ForceAngle * kEffector2DDegreesToRadians;
    if (!m_UseGlobalAngle)
        angle += EffectorWorldAngle(*this);
    const b2Vec2 force(magnitude * cosf(angle), magnitude * sinf(angle));

    SortContactsByBody();
    if (m_Contacts.empty())
        return;
    EffectorContact* last = m_Contacts.data() + m_Contacts.size() - 1;
    for (EffectorContact* first = m_Contacts.data(); first <= last;)
    {
        EffectorContact* runEnd = FindBodyRunEnd(first);
        b2Body* body = first->otherBody;
        if (IsDynamicForceTarget(body))
        {
            const b2Vec2 point = m_ForceTarget == kForceTargetRigidbody ? body->GetWorldCenter() : EffectorRunCentre(first, runEnd);
            ApplyEffector2DForce(*body, force, point);
            ApplyEffector2DDrag(*body, m_Drag, m_AngularDrag, timeStep);
        }
        first = runEnd + 1;
    }
}

// ---- PointEffector2D ----------------------------------------------------------------------------------

PointEffector2D::PointEffector2D(MemoryLabel label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_ForceMagnitude(-10.0f), m_ForceVariation(0.0f), m_DistanceScale(1.0f), m_Drag(0.0f),
      m_AngularDrag(0.0f), m_ForceSource(kForceSourceRigidbody), m_ForceTarget(kForceTargetRigidbody),
      m_ForceMode(kForceModeConstant)
{
}

const ClassRecord* PointEffector2D::GetClassRecord() const
{
    return &g_PointEffector2DClassRecord;
}

void PointEffector2D::ResetToDefaults()
{
    Effector2D::ResetToDefaults();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = kForceSourceRigidbody;
    m_ForceTarget = kForceTargetRigidbody;
    m_ForceMode = kForceModeConstant;
}

void PointEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    SetForceMagnitude(m_ForceMagnitude);
    SetForceVariation(m_ForceVariation);
    SetDistanceScale(m_DistanceScale);
    SetDrag(m_Drag);
    SetAngularDrag(m_AngularDrag);
    if (m_ForceSource > kForceSourceCollider)
        m_ForceSource = kForceSourceRigidbody;
    if (m_ForceTarget > kForceTargetCollider)
        m_ForceTarget = kForceTargetRigidbody;
    if (m_ForceMode > kForceModeInverseSquared)
        m_ForceMode = kForceModeInverseSquared;
}

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
}

IMPLEMENT_OBJECT_SERIALIZE(PointEffector2D);

void PointEffector2D::SetForceMagnitude(float magnitude)
{
    m_ForceMagnitude = ClampEffector2DValue(magnitude, -kEffector2DLargest, kEffector2DLargest);
}

void PointEffector2D::SetForceVariation(float variation)
{
    m_ForceVariation = ClampEffector2DValue(variation, -kEffector2DLargest, kEffector2DLargest);
}

void PointEffector2D::SetDistanceScale(float scale)
{
    m_DistanceScale = ClampEffector2DValue(scale, kPointEffectorMinimumDistanceScale, kEffector2DLargest);
}

void PointEffector2D::SetDrag(float drag)
{
    m_Drag = ClampEffector2DValue(drag, 0.0f, kEffector2DLargest);
}

void PointEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DLargest);
}

void PointEffector2D::UpdateForces(float timeStep)
{
    const float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.GetFloat();
    SortContactsByBody();
    if (m_Contacts.empty())
        return;
    const b2Vec2 fixedSource = m_ForceSource == kForceSourceRigidbody ? PointEffectorBodySource(m_Contacts[0]) : b2Vec2(0.0f, 0.0f);

    EffectorContact* last = m_Contacts.data() + m_Contacts.size() - 1;
    for (EffectorContact* first = m_Contacts.data(); first <= last;)
    {
        EffectorContact* runStart = first;
        EffectorContact* runEnd = FindBodyRunEnd(first);
        b2Body* body = first->otherBody;
        first = runEnd + 1;
        if (!IsDynamicForceTarget(body))
            continue;
        b2Vec2 forceSum(0.0f, 0.0f);
        b2Vec2 pointSum(0.0f, 0.0f);
        float count = 0.0f;
        for (EffectorContact* record = runStart; record <= runEnd; ++record)
        {
            const b2Vec2 source = m_ForceSource == kForceSourceRigidbody
                                      ? fixedSource
                                      : EffectorFixtureCentre(*record->effectorFixture, record->effectorChildIndex);
            const b2Vec2 target = m_ForceTarget == kForceTargetRigidbody
                                      ? body->GetWorldCenter()
                                      : EffectorFixtureCentre(*record->otherFixture, record->otherChildIndex);
            b2Vec2 direction(target.x - source.x, target.y - source.y);
            float distance = sqrtf(direction.x * direction.x + direction.y * direction.y);
            if (distance >= kPointEffectorMinimumDistance)
                direction = b2Vec2(direction.x / distance, direction.y / distance);
            else
                distance = 0.0f;
            const float scaled = fmaxf(distance * m_DistanceScale, 1.0f);
            const float size = PointEffectorForceOfMode(m_ForceMode, magnitude, scaled);
            forceSum = b2Vec2(forceSum.x + direction.x * size, forceSum.y + direction.y * size);
            pointSum = b2Vec2(pointSum.x + target.x, pointSum.y + target.y);
            count += 1.0f;
        }
        const b2Vec2 force(forceSum.x / count, forceSum.y / count);
        const b2Vec2 point(pointSum.x / count, pointSum.y / count);
        ApplyEffector2DForce(*body, force, point);
        ApplyEffector2DDrag(*body, m_Drag, m_AngularDrag, timeStep);
    }
}
