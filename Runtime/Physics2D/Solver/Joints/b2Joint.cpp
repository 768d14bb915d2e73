#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"

#include <new>

namespace
{
template<typename Joint, typename Def>
b2Joint* CreateJointOfType(const b2JointDef* def, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(Joint));
    if (memory == nullptr)
        return nullptr;
    return new (memory) Joint(static_cast<const Def*>(def));
}

bool IsGearableJoint(const b2Joint* joint)
{
    return joint != nullptr && (joint->GetType() == e_revoluteJoint || joint->GetType() == e_prismaticJoint);
}

// The record size a joint of the type was allocated with; 0 outside 1 to 11.
int32_t JointRecordSize(b2JointType type)
{
    switch (type)
    {
    case e_revoluteJoint:
        return static_cast<int32_t>(sizeof(b2RevoluteJoint));
    case e_prismaticJoint:
        return static_cast<int32_t>(sizeof(b2PrismaticJoint));
    case e_distanceJoint:
        return static_cast<int32_t>(sizeof(b2DistanceJoint));
    case e_pulleyJoint:
        return static_cast<int32_t>(sizeof(b2PulleyJoint));
    case e_mouseJoint:
        return static_cast<int32_t>(sizeof(b2MouseJoint));
    case e_gearJoint:
        return static_cast<int32_t>(sizeof(b2GearJoint));
    case e_wheelJoint:
        return static_cast<int32_t>(sizeof(b2WheelJoint));
    case e_weldJoint:
        return static_cast<int32_t>(sizeof(b2WeldJoint));
    case e_frictionJoint:
        return static_cast<int32_t>(sizeof(b2FrictionJoint));
    case e_ropeJoint:
        return static_cast<int32_t>(sizeof(b2RopeJoint));
    case e_motorJoint:
        return static_cast<int32_t>(sizeof(b2MotorJoint));
    default:
        return 0;
    }
}
} // namespace

void b2JointBodyCache::Load(const b2Body* bodyA, const b2Body* bodyB)
{
    indexA = bodyA->m_islandIndex;
    indexB = bodyB->m_islandIndex;
    localCenterA = bodyA->m_sweep.localCenter;
    localCenterB = bodyB->m_sweep.localCenter;
    invMassA = bodyA->m_invMass;
    invMassB = bodyB->m_invMass;
    invIA = bodyA->m_invI;
    invIB = bodyB->m_invI;
}

void b2LocalAnchorsOf(const b2Body* bodyA, const b2Body* bodyB, const b2Vec2& anchor, b2Vec2* localAnchorA,
                      b2Vec2* localAnchorB, float* referenceAngle)
{
    *localAnchorA = bodyA->GetLocalPoint(anchor);
    *localAnchorB = bodyB->GetLocalPoint(anchor);
    *referenceAngle = bodyB->m_sweep.a - bodyA->m_sweep.a;
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    if (def == nullptr)
        return nullptr;
    // The gear joint takes its bodies from the joints it couples and reads those as revolute or
    // prismatic records, so anything else there is refused rather than read past its end.
    if (def->type == e_gearJoint)
    {
        const b2GearJointDef* gear = static_cast<const b2GearJointDef*>(def);
        if (!IsGearableJoint(gear->joint1) || !IsGearableJoint(gear->joint2))
            return nullptr;
        return CreateJointOfType<b2GearJoint, b2GearJointDef>(def, allocator);
    }
    if (def->bodyA == nullptr || def->bodyB == nullptr)
        return nullptr;
    switch (def->type)
    {
    case e_revoluteJoint:
        return CreateJointOfType<b2RevoluteJoint, b2RevoluteJointDef>(def, allocator);
    case e_prismaticJoint:
        return CreateJointOfType<b2PrismaticJoint, b2PrismaticJointDef>(def, allocator);
    case e_distanceJoint:
        return CreateJointOfType<b2DistanceJoint, b2DistanceJointDef>(def, allocator);
    case e_pulleyJoint:
        return CreateJointOfType<b2PulleyJoint, b2PulleyJointDef>(def, allocator);
    case e_mouseJoint:
        return CreateJointOfType<b2MouseJoint, b2MouseJointDef>(def, allocator);
    case e_wheelJoint:
        return CreateJointOfType<b2WheelJoint, b2WheelJointDef>(def, allocator);
    case e_weldJoint:
        return CreateJointOfType<b2WeldJoint, b2WeldJointDef>(def, allocator);
    case e_frictionJoint:
        return CreateJointOfType<b2FrictionJoint, b2FrictionJointDef>(def, allocator);
    case e_ropeJoint:
        return CreateJointOfType<b2RopeJoint, b2RopeJointDef>(def, allocator);
    case e_motorJoint:
        return CreateJointOfType<b2MotorJoint, b2MotorJointDef>(def, allocator);
    default:
        return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    b2JointType type = joint->m_type;
    joint->~b2Joint();
    int32_t size = JointRecordSize(type);
    if (size > 0)
        allocator->Free(joint, size);
}

void b2Joint::WakeBodies()
{
    m_bodyA->SetAwake(true);
    m_bodyB->SetAwake(true);
}

b2Joint::b2Joint(const b2JointDef* def)
{
    m_type = def->type;
    m_prev = nullptr;
    m_next = nullptr;
    m_bodyA = def->bodyA;
    m_bodyB = def->bodyB;
    m_index = 0;
    m_collideConnected = def->collideConnected;
    m_islandFlag = false;
    m_userData = def->userData;

    m_edgeA = b2JointEdge{nullptr, nullptr, nullptr, nullptr};
    m_edgeB = b2JointEdge{nullptr, nullptr, nullptr, nullptr};
}

bool b2Joint::IsActive() const
{
    return m_bodyA->IsActive() && m_bodyB->IsActive();
}

void b2Joint::Dump()
{
    b2Log("// Dump is not supported for this joint type.\n");
}

void b2Joint::DumpHeader(const char* definitionLine) const
{
    b2Log("%s", definitionLine);
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", m_collideConnected ? 1 : 0);
}

void b2Joint::DumpLocalAnchors(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const
{
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", localAnchorA.x, localAnchorA.y);
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", localAnchorB.x, localAnchorB.y);
}

void b2Joint::DumpFooter() const
{
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
