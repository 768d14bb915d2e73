#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"

namespace Rigidbody2DMassDetail
{
// Every text the mass and constraint settings print.
const char* const kMassWithAutoMass = "Mass cannot be set on the rigid-body when it is using auto-mass.";
const char* const kConstraintsOnStatic = "Cannot use 'constraints' on a static body.";

constexpr float kMassSettingMinimum = 0.0001f;
constexpr float kMassSettingMaximum = 1000000.0f;

float ClampMassSetting(float value)
{
    if (!(value >= kMassSettingMinimum))
        return kMassSettingMinimum;
    return value > kMassSettingMaximum ? kMassSettingMaximum : value;
}

void WarnRigidbody(const char* message, const Rigidbody2D& rigidbody)
{
    EmitLogMessage(message, 0, nullptr, 0, kLogModeWarning, rigidbody.GetInstanceID(), 0, 0);
}

// A rigid wheel joint to the ground body: the body slides along the axis and turns freely but
// cannot leave the line through its centre of mass.
b2Joint* MakeFreezeJoint(b2Body& body, const b2Vec2& axis)
{
    b2WheelJointDef def;
    def.collideConnected = true;
    def.userData = nullptr;
    def.enableMotor = false;
    def.maxMotorTorque = 0.0f;
    def.motorSpeed = 0.0f;
    def.frequencyHz = 0.0f;
    def.dampingRatio = 0.7f;
    def.Initialize(GetPhysics2DGroundBody(), &body, body.GetWorldCenter(), axis);
    return GetPhysics2DWorld()->CreateJoint(&def);
}
} // namespace Rigidbody2DMassDetail

using namespace Rigidbody2DMassDetail;

void Rigidbody2D::SetUseAutoMass(bool useAutoMass)
{
    m_UseAutoMass = useAutoMass;
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        WarnRigidbody(kMassWithAutoMass, *this);
        return;
    }
    m_Mass = ClampMassSetting(mass);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->GetLocalCenter().x, m_Body->GetLocalCenter().y);
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->GetWorldCenter().x, m_Body->GetWorldCenter().y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    m_CustomCenterOfMass = center;
    m_HasCustomCenterOfMass = true;
    m_Body->ResetMassData();
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic)
        return 0.0f;
    return m_HasCustomInertia ? m_CustomInertia : m_Body->m_I;
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_CustomInertia = ClampMassSetting(inertia);
    m_HasCustomInertia = true;
    m_Body->ResetMassData();
}

void Rigidbody2D::UpdateConstraints(bool removeOnly)
{
    if (m_Body == nullptr)
        return;
    // A change of the flag resets the mass, which comes back here; this outer call then finishes.
    m_Body->SetFixedRotation((m_Constraints & kConstraintFreezeRotation) != 0);
    b2World* world = GetPhysics2DWorld();
    for (b2Joint** joint : {&m_FreezeXJoint, &m_FreezeYJoint})
    {
        if (*joint != nullptr)
            world->DestroyJoint(*joint);
        *joint = nullptr;
    }
    if (removeOnly || m_BodyType == kBodyTypeStatic)
        return;
    if ((m_Constraints & kConstraintFreezePositionX) != 0)
        m_FreezeXJoint = MakeFreezeJoint(*m_Body, b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kConstraintFreezePositionY) != 0)
        m_FreezeYJoint = MakeFreezeJoint(*m_Body, b2Vec2(1.0f, 0.0f));
}

void Rigidbody2D::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
        UpdateConstraints(false);
    if (constraints != 0 && m_BodyType == kBodyTypeStatic)
        WarnRigidbody(kConstraintsOnStatic, *this);
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kConstraintFreezeRotation) : (m_Constraints & ~kConstraintFreezeRotation));
}
