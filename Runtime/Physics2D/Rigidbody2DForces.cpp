#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"

#include <vector>

namespace Rigidbody2DForcesDetail
{
float Cross2D(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

// The body's rotation applied to v, and its inverse.
Vector2f Rotate(const b2Rot& q, const Vector2f& v)
{
    return Vector2f(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}

Vector2f RotateBack(const b2Rot& q, const Vector2f& v)
{
    return Vector2f(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}

void WakeForForce(b2Body& body)
{
    if (!body.IsAwake())
    {
        body.m_flags |= b2Body::e_awakeFlag;
        body.m_sleepTime = 0.0f;
    }
}
} // namespace Rigidbody2DForcesDetail

using namespace Rigidbody2DForcesDetail;

void Rigidbody2D::AddForce(const Vector2f& force, int32_t kind)
{
    if (m_Body == nullptr || m_BodyType != kBodyTypeDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    WakeForForce(*m_Body);
    if (kind == 0)
    {
        m_Body->m_force.x += force.x;
        m_Body->m_force.y += force.y;
        return;
    }
    m_Body->m_linearVelocity.x += m_Body->m_invMass * force.x;
    m_Body->m_linearVelocity.y += m_Body->m_invMass * force.y;
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int32_t kind)
{
    if (m_Body == nullptr)
        return;
    AddForce(Rotate(m_Body->GetTransform().q, force), kind);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t kind)
{
    if (m_Body == nullptr || m_BodyType != kBodyTypeDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    const b2Vec2& centre = m_Body->GetWorldCenter();
    const float torque = Cross2D(Vector2f(position.x - centre.x, position.y - centre.y), force);
    AddForce(force, kind);
    if (kind == 0)
        m_Body->m_torque += torque;
    else
        m_Body->m_angularVelocity += m_Body->m_invI * torque;
}

void Rigidbody2D::AddTorque(float torque, int32_t kind)
{
    if (m_Body == nullptr || m_BodyType != kBodyTypeDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    WakeForForce(*m_Body);
    if (kind == 0)
        m_Body->m_torque += torque;
    else
        m_Body->m_angularVelocity += m_Body->m_invI * torque;
}

Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Transform& xf = m_Body->GetTransform();
    return RotateBack(xf.q, Vector2f(worldPoint.x - xf.p.x, worldPoint.y - xf.p.y));
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& bodyPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Transform& xf = m_Body->GetTransform();
    const Vector2f turned = Rotate(xf.q, bodyPoint);
    return Vector2f(turned.x + xf.p.x, turned.y + xf.p.y);
}

Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    return m_Body != nullptr ? RotateBack(m_Body->GetTransform().q, worldVector) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& bodyVector) const
{
    return m_Body != nullptr ? Rotate(m_Body->GetTransform().q, bodyVector) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic || m_Body->GetType() == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& v = m_Body->GetLinearVelocity();
    const float w = m_Body->GetAngularVelocity();
    const b2Vec2& c = m_Body->GetWorldCenter();
    return Vector2f(v.x - w * (worldPoint.y - c.y), v.y + w * (worldPoint.x - c.x));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& bodyPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0.0f, 0.0f);
    return GetPointVelocity(GetRelativePoint(bodyPoint));
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    std::vector<Collider2D*> colliders;
    if (m_Body == nullptr || GetAttachedColliders(colliders) == 0)
        return false;
    for (const Collider2D* collider : colliders)
    {
        if (collider->OverlapPoint(point))
            return true;
    }
    return false;
}

bool Rigidbody2D::IsTouching(const Collider2D* other) const
{
    std::vector<Collider2D*> colliders;
    if (other == nullptr || m_Body == nullptr || GetAttachedColliders(colliders) == 0)
        return false;
    for (const Collider2D* collider : colliders)
    {
        if (Physics2DIsTouching(collider, other))
            return true;
    }
    return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    std::vector<Collider2D*> colliders;
    if (m_Body == nullptr || GetAttachedColliders(colliders) == 0)
        return false;
    for (const Collider2D* collider : colliders)
    {
        if (Physics2DIsTouchingLayers(collider, layerMask))
            return true;
    }
    return false;
}
