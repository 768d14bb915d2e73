#include "Runtime/Physics2D/Effectors/BuoyancyEffector2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/Effectors/SubmergedArea2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

constinit ClassRecord g_BuoyancyEffector2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                         kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace BuoyancyEffector2DDetail
{
// Less submerged area than this floats nothing.
constexpr float kBuoyancyMinimumArea = 1.1920929e-07f;

b2Vec2 BuoyancyVelocityAt(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2& v = body.m_linearVelocity;
    const float w = body.m_angularVelocity;
    const b2Vec2& c = body.GetWorldCenter();
    return b2Vec2(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x));
}

// Whether the record's fixture takes part: a dynamic body, no trigger, a stored area, and not a
// zero-density collider of an auto-mass body.
bool BuoyancyFixtureFloats(const EffectorContact& record)
{
    const b2Body* body = record.otherBody;
    const b2Fixture* fixture = record.otherFixture;
    if (body == nullptr || body->GetType() != b2_dynamicBody || fixture->IsSensor() || fixture->m_massData.area == 0.0f)
        return false;
    const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body->GetUserData());
    return !(rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == kBodyTypeDynamic &&
             fixture->m_density == 0.0f);
}
} // namespace BuoyancyEffector2DDetail

using namespace BuoyancyEffector2DDetail;

BuoyancyEffector2D::BuoyancyEffector2D(MemoryLabel label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_SurfaceLevel(0.0f), m_Density(2.0f), m_LinearDrag(5.0f), m_AngularDrag(5.0f),
      m_FlowAngle(0.0f), m_FlowMagnitude(0.0f), m_FlowVariation(0.0f)
{
}

const ClassRecord* BuoyancyEffector2D::GetClassRecord() const
{
    return &g_BuoyancyEffector2DClassRecord;
}

void BuoyancyEffector2D::ResetToDefaults()
{
    Effector2D::ResetToDefaults();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceLevel = ClampEffector2DValue(m_SurfaceLevel, -kEffector2DLargest, kEffector2DLargest);
    m_Density = ClampEffector2DValue(m_Density, 0.0f, kEffector2DLargest);
    m_LinearDrag = ClampEffector2DValue(m_LinearDrag, 0.0f, kEffector2DLargest);
    m_AngularDrag = ClampEffector2DValue(m_AngularDrag, 0.0f, kEffector2DLargest);
    m_FlowAngle = ClampEffector2DValue(m_FlowAngle, -kEffector2DMaximumAngle, kEffector2DMaximumAngle);
    m_FlowMagnitude = ClampEffector2DValue(m_FlowMagnitude, -kEffector2DLargest, kEffector2DLargest);
    m_FlowVariation = ClampEffector2DValue(m_FlowVariation, -kEffector2DLargest, kEffector2DLargest);
}

template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
}

IMPLEMENT_OBJECT_SERIALIZE(BuoyancyEffector2D);

void BuoyancyEffector2D::SetSurfaceLevel(float level)
{
    m_SurfaceLevel = ClampEffector2DValue(level, -kEffector2DLargest, kEffector2DLargest);
}

void BuoyancyEffector2D::SetDensity(float density)
{
    m_Density = ClampEffector2DValue(density, 0.0f, kEffector2DLargest);
    WakeContactBodies();
}

void BuoyancyEffector2D::SetLinearDrag(float drag)
{
    m_LinearDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DLargest);
}

void BuoyancyEffector2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DLargest);
}

void BuoyancyEffector2D::SetFlowAngle(float degrees)
{
    m_FlowAngle = ClampEffector2DValue(degrees, -kEffector2DMaximumAngle, kEffector2DMaximumAngle);
}

void BuoyancyEffector2D::SetFlowMagnitude(float magnitude)
{
    m_FlowMagnitude = ClampEffector2DValue(magnitude, -kEffector2DLargest, kEffector2DLargest);
}

void BuoyancyEffector2D::SetFlowVariation(float variation)
{
    m_FlowVariation = ClampEffector2DValue(variation, -kEffector2DLargest, kEffector2DLargest);
}

float BuoyancyEffector2D::GetSurfaceHeight() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return m_SurfaceLevel;
    return transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel;
}

void BuoyancyEffector2D::UpdateForces(float timeStep)
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    const float inverseStep = 1.0f / timeStep;
    const float flow = m_FlowMagnitude + m_FlowVariation * m_Random.GetFloat();
    const float flowAngle = m_FlowAngle * kEffector2DDegreesToRadians;
    const b2Vec2 flowPerArea(flow * cosf(flowAngle), flow * sinf(flowAngle));
    const float surface = GetSurfaceHeight();
    const b2SolverSettings& tuning = b2GetSolverSettings();
    const float linearTolerance = tuning.linearSleepTolerance * tuning.linearSleepTolerance;
    const float angularTolerance = tuning.angularSleepTolerance * tuning.angularSleepTolerance;

    for (const EffectorContact& record : m_Contacts)
    {
        if (!BuoyancyFixtureFloats(record))
            continue;
        b2Body& body = *record.otherBody;
        SubmergedArea2D submerged;
        if (!MeasureSubmergedShape(*record.otherFixture, body.GetTransform(), surface, submerged) ||
            submerged.area < kBuoyancyMinimumArea)
            continue;
        const float area = submerged.area;
        const b2Vec2& centroid = submerged.centroid;
        const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body.GetUserData());
        const float gravityScale = rigidbody != nullptr ? rigidbody->GetGravityScale() : 1.0f;
        const b2Vec2 buoyancy(((-m_Density * area) * gravity.x) * gravityScale,
                              ((-m_Density * area) * gravity.y) * gravityScale);

        b2Vec2 relative = BuoyancyVelocityAt(body, centroid);
        if (record.effectorBody != nullptr)
        {
            const b2Vec2 fluid = BuoyancyVelocityAt(*record.effectorBody, centroid);
            relative = b2Vec2(relative.x - fluid.x, relative.y - fluid.y);
        }
        // One step of drag never more than cancels the relative velocity.
        const float drag = fminf(body.GetMass() * inverseStep, m_LinearDrag * area);
        const b2Vec2 force((flowPerArea.x * area + buoyancy.x) - relative.x * drag,
                           (flowPerArea.y * area + buoyancy.y) - relative.y * drag);
        if (force.x * force.x + force.y * force.y > linearTolerance)
            ApplyEffector2DForce(body, force, centroid);

        const float torque = -body.m_angularVelocity * fminf(body.m_I * inverseStep, m_AngularDrag * area);
        if (torque * torque > angularTolerance)
        {
            WakeEffector2DDynamicBody(body);
            body.m_torque += torque;
        }
    }
}
