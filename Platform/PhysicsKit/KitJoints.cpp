#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
bool IsFinitePose(const KitPose& pose)
{
    return IsFinite(pose.p) && IsFinite(pose.q.x) && IsFinite(pose.q.y) && IsFinite(pose.q.z) && IsFinite(pose.q.w);
}

void RemoveJointFrom(btAlignedObjectArray<JointImpl*>& joints, JointImpl* joint)
{
    joints.remove(joint);
}
} // namespace

JointImpl::JointImpl(KitJoint& owner, ActorCore* actor0, const KitPose& frame0, ActorCore* actor1,
                     const KitPose& frame1)
    : m_Owner(owner), m_Actors{actor0, actor1}, m_Frames{frame0, frame1}
{
    for (ActorCore* actor : m_Actors)
    {
        if (actor != nullptr)
            actor->m_Joints.push_back(this);
    }
    m_Feedback.m_appliedForceBodyA.setZero();
    m_Feedback.m_appliedTorqueBodyA.setZero();
    m_Feedback.m_appliedForceBodyB.setZero();
    m_Feedback.m_appliedTorqueBodyB.setZero();
}

JointImpl::~JointImpl()
{
    LeaveWorld();
    delete m_WorldBody;
    for (ActorCore*& actor : m_Actors)
    {
        if (actor != nullptr)
            RemoveJointFrom(actor->m_Joints, this);
        actor = nullptr;
    }
}

void JointImpl::getForce(Vector3f& linear, Vector3f& angular) const
{
    // The force on actor 0; with the world in slot 0 it is the reaction to actor 1's.
    if (m_Actors[0] == nullptr && m_Actors[1] != nullptr)
    {
        linear = FromBt(-m_Feedback.m_appliedForceBodyB);
        angular = FromBt(-m_Feedback.m_appliedTorqueBodyB);
        return;
    }
    linear = FromBt(m_Feedback.m_appliedForceBodyA);
    angular = FromBt(m_Feedback.m_appliedTorqueBodyA);
}

void JointImpl::Release()
{
    SdkImpl* sdk = static_cast<SdkImpl*>(GetSdk());
    if (sdk != nullptr && m_SdkIndex >= 0)
    {
        const int last = sdk->m_Joints.size() - 1;
        sdk->m_Joints[m_SdkIndex] = sdk->m_Joints[last];
        sdk->m_Joints[m_SdkIndex]->m_SdkIndex = m_SdkIndex;
        sdk->m_Joints.pop_back();
        m_SdkIndex = -1;
    }
}

void JointImpl::GetActors(KitRigidActor*& actor0, KitRigidActor*& actor1) const
{
    actor0 = m_Actors[0] != nullptr ? &m_Actors[0]->m_Owner : nullptr;
    actor1 = m_Actors[1] != nullptr ? &m_Actors[1]->m_Owner : nullptr;
}

void JointImpl::SetActors(ActorCore* actor0, ActorCore* actor1)
{
    LeaveWorld();
    for (ActorCore*& actor : m_Actors)
    {
        if (actor != nullptr)
            RemoveJointFrom(actor->m_Joints, this);
    }
    m_Actors[0] = actor0;
    m_Actors[1] = actor1 != actor0 ? actor1 : nullptr;
    for (ActorCore* actor : m_Actors)
    {
        if (actor != nullptr)
            actor->m_Joints.push_back(this);
    }
    m_ActorGone = false;
    Sync();
}

void JointImpl::SetLocalPose(KitJointActorIndex actor, const KitPose& pose)
{
    if (!IsFinitePose(pose))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitJoint::setLocalPose: the pose is not valid");
        return;
    }
    KitPose& frame = m_Frames[actor == kJointActor0 ? 0 : 1];
    frame.p = pose.p;
    frame.q = QuaternionNormalizeSafe(pose.q);
    if (m_Rows != nullptr)
        UpdateRowFrames(BodyFrame(0), BodyFrame(1));
}

void JointImpl::SetBreakForce(float force, float torque)
{
    m_BreakForce = force;
    m_BreakTorque = torque;
}

void JointImpl::SetFlag(KitConstraintFlag flag, bool value)
{
    const uint16_t before = m_Flags;
    m_Flags = value ? static_cast<uint16_t>(m_Flags | flag) : static_cast<uint16_t>(m_Flags & ~flag);
    // The solver's pair filter between the two bodies is fixed when the rows join the world.
    if (((before ^ m_Flags) & kConstraintCollisionEnabled) != 0 && m_Rows != nullptr)
    {
        LeaveWorld();
        Sync();
    }
    if ((m_Flags & kConstraintBroken) != 0)
        LeaveWorld();
}

KitScene* JointImpl::GetScene() const
{
    for (ActorCore* actor : m_Actors)
    {
        if (actor != nullptr)
            return actor->m_Scene;
    }
    return nullptr;
}

btTransform JointImpl::BodyFrame(int slot) const
{
    const ActorCore* actor = m_Actors[slot];
    if (actor == nullptr)
        return ToBt(m_Frames[slot]);
    // The solver body sits at the centre of mass: the frame is carried into its space.
    return ToBt(actor->m_CMassLocalPose).inverse() * ToBt(m_Frames[slot]);
}

void JointImpl::ForgetActor(ActorCore& actor)
{
    LeaveWorld();
    for (ActorCore*& slot : m_Actors)
    {
        if (slot == &actor)
        {
            slot = nullptr;
            m_ActorGone = true;
        }
    }
}

void JointImpl::LeaveWorld()
{
    if (m_Rows == nullptr)
        return;
    if (m_WorldScene != nullptr)
    {
        m_WorldScene->m_World->removeConstraint(m_Rows);
        m_WorldScene->m_Joints.remove(this);
    }
    delete m_Rows;
    m_Rows = nullptr;
    m_WorldScene = nullptr;
}

void JointImpl::Sync()
{
    SceneImpl* scene = nullptr;
    bool usable = !m_ActorGone && (m_Flags & kConstraintBroken) == 0 && (m_Actors[0] != nullptr || m_Actors[1] != nullptr);
    for (ActorCore* actor : m_Actors)
    {
        if (actor == nullptr || !usable)
            continue;
        if (!actor->m_InWorld || actor->m_Scene == nullptr || (scene != nullptr && scene != actor->m_Scene))
            usable = false;
        else
            scene = actor->m_Scene;
    }
    if (!usable)
    {
        LeaveWorld();
        return;
    }
    if (m_Rows != nullptr && m_WorldScene == scene)
        return;
    LeaveWorld();
    Remake();
    if (m_Rows == nullptr)
        return;
    m_WorldScene = scene;
    scene->m_Joints.push_back(this);
    scene->m_World->addConstraint(m_Rows, (m_Flags & kConstraintCollisionEnabled) == 0);
}

void JointImpl::Remake()
{
    // The world side is a body of infinite mass at the origin, the joint's own: Bullet's shared
    // one would keep a list of every joint's rows in memory that outlives the SDK.
    if ((m_Actors[0] == nullptr || m_Actors[1] == nullptr) && m_WorldBody == nullptr)
    {
        m_WorldBody = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr));
        m_WorldBody->setMassProps(0.0f, btVector3(0, 0, 0));
    }
    btRigidBody& body0 = m_Actors[0] != nullptr ? *m_Actors[0]->m_Body : *m_WorldBody;
    btRigidBody& body1 = m_Actors[1] != nullptr ? *m_Actors[1]->m_Body : *m_WorldBody;
    m_Rows = MakeRows(body0, BodyFrame(0), body1, BodyFrame(1));
    if (m_Rows == nullptr)
        return;
    m_Feedback.m_appliedForceBodyA.setZero();
    m_Feedback.m_appliedTorqueBodyA.setZero();
    m_Feedback.m_appliedForceBodyB.setZero();
    m_Feedback.m_appliedTorqueBodyB.setZero();
    m_Rows->setJointFeedback(&m_Feedback);
    m_Rows->enableFeedback(true);
}

bool JointImpl::CheckBreak()
{
    if (m_Rows == nullptr || (m_Flags & kConstraintBroken) != 0)
        return false;
    Vector3f force, torque;
    getForce(force, torque);
    // Compared as lengths against the limits, each on its own; a NaN limit never breaks.
    if (!(Magnitude(force) > m_BreakForce) && !(Magnitude(torque) > m_BreakTorque))
        return false;
    m_Flags = static_cast<uint16_t>(m_Flags | kConstraintBroken);
    return true;
}

void ActorCore::JointsLeaveWorld()
{
    for (int i = 0; i < m_Joints.size(); ++i)
        m_Joints[i]->LeaveWorld();
}

void ActorCore::SyncJoints()
{
    for (int i = 0; i < m_Joints.size(); ++i)
        m_Joints[i]->Sync();
}

void SceneImpl::CheckJointBreaks()
{
    for (int i = 0; i < m_Joints.size();)
    {
        JointImpl* joint = m_Joints[i];
        joint->AfterSolve();
        if (!joint->CheckBreak())
        {
            ++i;
            continue;
        }
        KitConstraintInfo info = {static_cast<KitConstraint*>(joint), &joint->m_Owner, kConstraintTypeJoint};
        m_BrokenJoints.push_back(info);
        // Out of the world and of this list: the next entry moved into this place.
        joint->LeaveWorld();
    }
}

KitJoint* CreateJointChecked(const char* function, KitSdk& sdk, KitRigidActor* actor0, const KitPose& frame0,
                             KitRigidActor* actor1, const KitPose& frame1,
                             JointImpl* (*make)(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1,
                                                const KitPose& frame1))
{
    if (!IsFinitePose(frame0) || !IsFinitePose(frame1))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "%s: a frame is not valid", function);
        return nullptr;
    }
    if (actor0 != nullptr && actor0 == actor1)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "%s: both actors are the same", function);
        return nullptr;
    }
    SdkImpl& impl = static_cast<SdkImpl&>(sdk);
    KitPose normalized0 = frame0;
    KitPose normalized1 = frame1;
    normalized0.q = QuaternionNormalizeSafe(normalized0.q);
    normalized1.q = QuaternionNormalizeSafe(normalized1.q);
    JointImpl* core = make(actor0 != nullptr ? SceneImpl::CoreOf(*actor0) : nullptr, normalized0,
                           actor1 != nullptr ? SceneImpl::CoreOf(*actor1) : nullptr, normalized1);
    core->m_SdkIndex = impl.m_Joints.size();
    impl.m_Joints.push_back(core);
    core->Sync();
    return &core->m_Owner;
}

namespace
{
class FixedJointCore final : public JointImpl
{
public:
    using JointImpl::JointImpl;

protected:
    btTypedConstraint* MakeRows(btRigidBody& body0, const btTransform& frame0, btRigidBody& body1,
                                const btTransform& frame1) override
    {
        btFixedConstraint* rows = new btFixedConstraint(body0, body1, frame0, frame1);
        // A locked axis takes back most of its drift in each step, so that a joint holds
        // where it was made rather than sagging by the solver's leftover.
        for (int axis = 0; axis < 6; ++axis)
            rows->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
        return rows;
    }
    void UpdateRowFrames(const btTransform& frame0, const btTransform& frame1) override
    {
        static_cast<btFixedConstraint*>(m_Rows)->setFrames(frame0, frame1);
    }
};

using FixedJointImpl = JointFacade<KitFixedJoint, FixedJointCore>;

JointImpl* MakeFixedJoint(ActorCore* actor0, const KitPose& frame0, ActorCore* actor1, const KitPose& frame1)
{
    return &(new FixedJointImpl(actor0, frame0, actor1, frame1))->CoreImpl();
}
} // namespace
} // namespace Detail

KitFixedJoint* KitFixedJointCreate(KitSdk& sdk, KitRigidActor* actor0, const KitPose& localFrame0,
                                   KitRigidActor* actor1, const KitPose& localFrame1)
{
    return static_cast<KitFixedJoint*>(Detail::CreateJointChecked("KitFixedJointCreate", sdk, actor0, localFrame0,
                                                                   actor1, localFrame1, &Detail::MakeFixedJoint));
}
} // namespace PhysicsKit
