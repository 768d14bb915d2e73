#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WeldJoint.h"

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
    if (def == nullptr || def->bodyA == nullptr || def->bodyB == nullptr)
        return nullptr;
    switch (def->type)
    {
    case e_revoluteJoint:
        return CreateJointOfType<b2RevoluteJoint, b2RevoluteJointDef>(def, allocator);
    case e_weldJoint:
        return CreateJointOfType<b2WeldJoint, b2WeldJointDef>(def, allocator);
    default:
        return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    b2JointType type = joint->m_type;
    joint->~b2Joint();
    switch (type)
    {
    case e_revoluteJoint:
        allocator->Free(joint, sizeof(b2RevoluteJoint));
        break;
    case e_weldJoint:
        allocator->Free(joint, sizeof(b2WeldJoint));
        break;
    default:
        break;
    }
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

b2Mat33 b2Joint::PointAngleMass(float mA, float mB, float iA, float iB, const b2Vec2& rA, const b2Vec2& rB)
{
    b2Mat33 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ex.z = -iA * rA.y - iB * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    K.ey.z = iA * rA.x + iB * rB.x;
    K.ez.x = K.ex.z;
    K.ez.y = K.ey.z;
    K.ez.z = iA + iB;
    return K;
}

b2Mat22 b2Joint::PointMass(float mA, float mB, float iA, float iB, const b2Vec2& rA, const b2Vec2& rB)
{
    b2Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return K;
}
