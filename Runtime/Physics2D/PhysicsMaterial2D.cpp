#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeTraits.h"

constinit ClassRecord g_PhysicsMaterial2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                        kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace PhysicsMaterial2DDetail
{
constexpr float kMaximumSurfaceValue = 100000.0f;

float ClampSurfaceValue(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return value > kMaximumSurfaceValue ? kMaximumSurfaceValue : value;
}
} // namespace PhysicsMaterial2DDetail

PhysicsMaterial2D::PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Friction(0.4f), m_Bounciness(0.0f)
{
}

const ClassRecord* PhysicsMaterial2D::GetClassRecord() const
{
    return &g_PhysicsMaterial2DClassRecord;
}

void PhysicsMaterial2D::ResetToDefaults()
{
    NamedObject::ResetToDefaults();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = PhysicsMaterial2DDetail::ClampSurfaceValue(m_Friction);
    m_Bounciness = PhysicsMaterial2DDetail::ClampSurfaceValue(m_Bounciness);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D);

void PhysicsMaterial2D::SetFriction(float friction)
{
    m_Friction = PhysicsMaterial2DDetail::ClampSurfaceValue(friction);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = PhysicsMaterial2DDetail::ClampSurfaceValue(bounciness);
}

PhysicsMaterial2D* PhysicsMaterial2D::FromInstanceID(int32_t instanceID)
{
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_PhysicsMaterial2DClassRecord))
        return nullptr;
    return static_cast<PhysicsMaterial2D*>(object);
}
