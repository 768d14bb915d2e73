// The joint components on the real 2D solver: connection rules, break thresholds and the break
// check, anchors and their automatic placement, and the hinge.

#include "Runtime/Physics2D/Joints/DistanceJoints2D.h"
#include "Runtime/Physics2D/Joints/HingeJoint2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/Joints/SliderJoints2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Testing/Joint2DBreakCheck.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kStep = 0.02f;

struct HeardJointBreak
{
    Object* receiver;
    Joint2D* joint;
};

std::vector<HeardJointBreak>& HeardJointBreaks()
{
    static std::vector<HeardJointBreak> heard;
    return heard;
}

std::function<void(Joint2D*)>& OnJointBreakHeard()
{
    static std::function<void(Joint2D*)> action;
    return action;
}

void RecordJointBreak(Object* receiver, int messageID, MessageData* data)
{
    (void)messageID;
    Joint2D* joint = data->GetPointer<Joint2D>();
    HeardJointBreaks().push_back({receiver, joint});
    if (OnJointBreakHeard())
        OnJointBreakHeard()(joint);
}

class Joint2DTest : public Physics2DWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        Physics2DWorldTest::SetUpTestSuite();
        MessageTable& table = GetMessageTable();
        table.RegisterCallback(g_Rigidbody2DClassRecord, kOnJointBreak2D, &RecordJointBreak,
                               kOnJointBreak2D.parameterType);
        table.ResolveHandlers();
    }
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        HeardJointBreaks().clear();
        OnJointBreakHeard() = nullptr;
    }
    void TearDown() override
    {
        OnJointBreakHeard() = nullptr;
        Physics2DWorldTest::TearDown();
    }
    // A dynamic body with a box at the position.
    GameObject* MakeBody(const char* name, const Vector3f& position)
    {
        return MakeAt(name, position, "Rigidbody2D", "BoxCollider2D");
    }
    static Rigidbody2D* BodyOf(GameObject& gameObject)
    {
        return ComponentOf<Rigidbody2D>(gameObject, g_Rigidbody2DClassRecord);
    }
    static HingeJoint2D* AddHinge(GameObject& gameObject)
    {
        return static_cast<HingeJoint2D*>(AddComponentByName(gameObject, "HingeJoint2D", nullptr));
    }
    template<class T>
    static T* AddJoint(GameObject& gameObject, const char* kind)
    {
        return static_cast<T*>(AddComponentByName(gameObject, kind, nullptr));
    }
    static b2RevoluteJoint* SolverHinge(const HingeJoint2D& hinge)
    {
        return static_cast<b2RevoluteJoint*>(hinge.GetSolverJoint());
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->SimulateStep(kStep);
    }
};

TEST_F(Joint2DTest, AJointWithoutConnectedBodyHoldsItsBodyToTheGroundWhereItStood)
{
    GameObject* pendulum = MakeBody("Pendulum", Vector3f(3.5f, 0, 0));
    ComponentOf<BoxCollider2D>(*pendulum, g_BoxCollider2DClassRecord)->SetSize(Vector2f(1, 0.2f));
    HingeJoint2D* hinge = AddHinge(*pendulum);
    ASSERT_NE(nullptr, hinge);
    hinge->SetAnchor(Vector2f(-0.5f, 0));
    ASSERT_NE(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ(GetPhysics2DGroundBody(), hinge->GetSolverJoint()->GetBodyB());
    EXPECT_EQ(BodyOf(*pendulum)->GetBody(), hinge->GetSolverJoint()->GetBodyA());
    // The automatic connected anchor is the own anchor's world point, the ground's local point.
    EXPECT_NEAR(3.0f, hinge->GetConnectedAnchor().x, 1e-6f);
    EXPECT_NEAR(0.0f, hinge->GetConnectedAnchor().y, 1e-6f);

    const float startAngle = BodyOf(*pendulum)->GetBody()->GetAngle();
    Steps(100);
    b2Body* body = BodyOf(*pendulum)->GetBody();
    const float change = body->GetAngle() - startAngle;
    EXPECT_LT(change, -0.1f);
    // The pivot stayed put while the free end swung down.
    const b2Vec2 pivot = body->GetWorldPoint(b2Vec2(-0.5f, 0));
    EXPECT_NEAR(3.0f, pivot.x, 0.01f);
    EXPECT_NEAR(0.0f, pivot.y, 0.01f);
    // Measured as the ground's angle less the own body's, in degrees.
    EXPECT_NEAR(-change * 57.29578f, hinge->GetJointAngle(), 1e-3f);
    EXPECT_EQ(0.0f, hinge->GetReferenceAngle());
}

TEST_F(Joint2DTest, JointsThatCannotBeBuiltLeaveNoSolverJoint)
{
    struct Case
    {
        const char* name;
        int setup;
    };
    // 0: connects to its own body; 1: no Rigidbody2D on the game object (any more); 2: connected
    // game object inactive.
    const Case cases[] = {{"itself", 0}, {"no body", 1}, {"inactive connected", 2}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        GameObject* other = MakeBody("Other", Vector3f(5, 0, 0));
        GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
        HingeJoint2D* hinge = AddHinge(*own);
        ASSERT_NE(nullptr, hinge);
        // Joints require a body, but data can still lack one: taken past the dependency checks.
        if (test.setup == 1)
            DestroyObjectWithRules(BodyOf(*own), true);
        LogCapture log;
        if (test.setup == 0)
            hinge->SetConnectedBody(BodyOf(*own)->GetInstanceID());
        else if (test.setup == 2)
        {
            other->SetActive(false);
            hinge->SetConnectedBody(BodyOf(*other)->GetInstanceID());
        }
        else
            hinge->RecreateIfActive(false);
        EXPECT_EQ(nullptr, hinge->GetSolverJoint());
        EXPECT_EQ(test.setup == 0 ? 1 : 0, log.Count("Cannot create 2D joint on 'Own' as it connects to itself.\n"));
        EXPECT_EQ(Vector2f(0, 0), hinge->GetReactionForce(kStep));
        EXPECT_EQ(0.0f, hinge->GetReactionTorque(kStep));
        if (test.setup == 1)
        {
            // A body added later lets the next creation succeed.
            ASSERT_NE(nullptr, AddComponentByName(*own, "Rigidbody2D", nullptr));
            hinge->RecreateIfActive(false);
            EXPECT_NE(nullptr, hinge->GetSolverJoint());
        }
    }
}

TEST_F(Joint2DTest, AnUnresolvedConnectedIdAttachesToTheGround)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    hinge->SetConnectedBody(987654);
    ASSERT_NE(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ(GetPhysics2DGroundBody(), hinge->GetSolverJoint()->GetBodyB());
}

TEST_F(Joint2DTest, BreakThresholdsDecideListMembership)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    EXPECT_FALSE(hinge->IsListedForBreaking());
    hinge->SetBreakForce(-5);
    EXPECT_EQ(0.0f, hinge->GetBreakForce());
    EXPECT_TRUE(hinge->IsListedForBreaking());
    hinge->SetBreakTorque(3);
    hinge->SetBreakForce(kInfinity);
    EXPECT_TRUE(hinge->IsListedForBreaking());
    hinge->SetBreakTorque(kInfinity);
    EXPECT_FALSE(hinge->IsListedForBreaking());

    // A listed joint without a solver joint reads nothing and never breaks.
    hinge->SetBreakForce(0);
    hinge->SetEnabled(false);
    EXPECT_EQ(nullptr, hinge->GetSolverJoint());
    EXPECT_TRUE(hinge->IsListedForBreaking());
    EXPECT_FALSE(Joint2DShouldBreak(*hinge, kStep));
    Steps(1);
    EXPECT_EQ(hinge, ComponentOf<HingeJoint2D>(*own, g_HingeJoint2DClassRecord));
}

TEST_F(Joint2DTest, AJointPassingItsBreakForceIsDestroyedInTheStepAndItsBodyFalls)
{
    GameObject* weak = MakeBody("Weak", Vector3f(0, 0, 0));
    GameObject* strong = MakeBody("Strong", Vector3f(5, 0, 0));
    HingeJoint2D* weakHinge = AddHinge(*weak);
    HingeJoint2D* strongHinge = AddHinge(*strong);
    weakHinge->SetBreakForce(-5);
    strongHinge->SetBreakForce(1000000);
    // Both listed; the weak one, earliest, breaks first and the strong one is still tested.
    ASSERT_EQ(weakHinge, m_Manager->GetFirstListedJoint());
    // The game object hears of it with the joint, which still stands while it listens.
    bool jointStoodWhenHeard = false;
    OnJointBreakHeard() = [&](Joint2D* joint) {
        jointStoodWhenHeard = weak->FindComponentOfType(g_HingeJoint2DClassRecord) == joint;
    };
    Steps(1);
    ASSERT_EQ(1u, HeardJointBreaks().size());
    EXPECT_EQ(BodyOf(*weak), HeardJointBreaks()[0].receiver);
    EXPECT_EQ(weakHinge, HeardJointBreaks()[0].joint);
    EXPECT_TRUE(jointStoodWhenHeard);
    EXPECT_EQ(nullptr, weak->FindComponentOfType(g_HingeJoint2DClassRecord));
    EXPECT_EQ(strongHinge, strong->FindComponentOfType(g_HingeJoint2DClassRecord));
    EXPECT_EQ(strongHinge, m_Manager->GetFirstListedJoint());
    EXPECT_EQ(nullptr, BodyOf(*weak)->GetBody()->GetJointList());
    Steps(10);
    EXPECT_LT(BodyOf(*weak)->GetBody()->GetPosition().y, -0.05f);
    EXPECT_NEAR(0.0f, BodyOf(*strong)->GetBody()->GetPosition().y, 0.01f);
}

TEST_F(Joint2DTest, AJointDestroyedByItsOwnBreakHandlerIsDestroyedOnce)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    hinge->SetBreakForce(0);
    OnJointBreakHeard() = [](Joint2D* joint) { DestroyObjectWithRules(joint, true); };
    Steps(1);
    EXPECT_EQ(1u, HeardJointBreaks().size());
    EXPECT_EQ(nullptr, own->FindComponentOfType(g_HingeJoint2DClassRecord));
    EXPECT_EQ(nullptr, m_Manager->GetFirstListedJoint());
    Steps(1);
    EXPECT_EQ(1u, HeardJointBreaks().size());
}

TEST_F(Joint2DTest, TheSignedReactionTorqueIsComparedWithTheBreakTorque)
{
    // A hinge locked at its angle answers a turning body with a limit torque of the other sign.
    for (float applied : {100.0f, -100.0f})
    {
        SCOPED_TRACE(applied);
        GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
        HingeJoint2D* hinge = AddHinge(*own);
        hinge->SetLimits(JointAngleLimits2D{0, 0});
        BodyOf(*own)->AddTorque(applied, 0);
        m_Manager->SimulateStep(kStep);
        const float torque = hinge->GetReactionTorque(kStep);
        ASSERT_GT(std::fabs(torque), 10.0f);
        hinge->SetBreakTorque(10);
        EXPECT_EQ(torque > 10.0f, Joint2DShouldBreak(*hinge, kStep)) << torque;
        EXPECT_FALSE(Joint2DShouldBreak(*hinge, 0.00009f));
        DestroyObjectWithRules(hinge, true);
    }
}

TEST_F(Joint2DTest, ReactionsNeedATimeStepOfAtLeastATenThousandth)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    Steps(1);
    const b2Vec2 solver = hinge->GetSolverJoint()->GetReactionForce(10000.0f);
    ASSERT_NE(0.0f, solver.y);
    EXPECT_EQ(Vector2f(0, 0), hinge->GetReactionForce(0.00009f));
    EXPECT_EQ(Vector2f(solver.x, solver.y), hinge->GetReactionForce(0.0001f));
    EXPECT_EQ(0.0f, hinge->GetReactionTorque(0.00009f));
}

TEST_F(Joint2DTest, AnchorsAreScaledIntoTheBodiesAndTheAutomaticOneIsStoredUnscaled)
{
    GameObject* connected = MakeBody("Connected", Vector3f(2, 1, 0));
    TransformOf(*connected)->SetLocalScale(Vector3f(2, 4, 1));
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    TransformOf(*own)->SetLocalScale(Vector3f(0.5f, 0.5f, 1));
    HingeJoint2D* hinge = AddHinge(*own);
    hinge->SetAnchor(Vector2f(1, 0));
    hinge->SetConnectedBody(BodyOf(*connected)->GetInstanceID());
    b2RevoluteJoint* joint = SolverHinge(*hinge);
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(b2Vec2(0.5f, 0), joint->GetLocalAnchorA());
    // The own anchor's world point (0.5, 0) seen from the connected body at (2, 1).
    EXPECT_NEAR(-1.5f, joint->GetLocalAnchorB().x, 1e-6f);
    EXPECT_NEAR(-1.0f, joint->GetLocalAnchorB().y, 1e-6f);
    EXPECT_NEAR(-0.75f, hinge->GetConnectedAnchor().x, 1e-6f);
    EXPECT_NEAR(-0.25f, hinge->GetConnectedAnchor().y, 1e-6f);

    // Without automatic placement the stored anchor is scaled by the connected body's scale.
    hinge->SetAutoConfigureConnectedAnchor(false);
    hinge->SetConnectedAnchor(Vector2f(1, 1));
    EXPECT_EQ(b2Vec2(2, 4), SolverHinge(*hinge)->GetLocalAnchorB());

    // A zero scale component stores 0 where the division would give an infinity.
    TransformOf(*connected)->SetLocalScale(Vector3f(0, 4, 1));
    hinge->SetAutoConfigureConnectedAnchor(true);
    ASSERT_NE(nullptr, SolverHinge(*hinge));
    EXPECT_EQ(0.0f, hinge->GetConnectedAnchor().x);
    EXPECT_TRUE(std::isfinite(hinge->GetConnectedAnchor().y));
}

TEST_F(Joint2DTest, ConsistencyRepairsAnchorsAndThresholds)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    hinge->SetAutoConfigureConnectedAnchor(false);
    hinge->SetAnchor(Vector2f(kNaN, 1));
    hinge->SetConnectedAnchor(Vector2f(2, kInfinity));
    hinge->SetMotor(JointMotor2D{-5000000, 2000000});
    hinge->CheckConsistency();
    EXPECT_EQ(Vector2f(0, 0), hinge->GetAnchor());
    EXPECT_EQ(Vector2f(0, 0), hinge->GetConnectedAnchor());
    EXPECT_EQ(-1000000.0f, hinge->GetMotor().m_MotorSpeed);
    EXPECT_EQ(1000000.0f, hinge->GetMotor().m_MaximumMotorForce);
}

TEST_F(Joint2DTest, HingeLimitsAreOrderedForTheSolverOnly)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    hinge->SetLimits(JointAngleLimits2D{30, -30});
    EXPECT_TRUE(hinge->GetUseLimits());
    EXPECT_EQ(30.0f, hinge->GetLimits().m_LowerAngle);
    EXPECT_EQ(-30.0f, hinge->GetLimits().m_UpperAngle);
    EXPECT_TRUE(SolverHinge(*hinge)->IsLimitEnabled());
    EXPECT_EQ(-30.0f * 0.017453292f, SolverHinge(*hinge)->GetLowerLimit());
    EXPECT_EQ(30.0f * 0.017453292f, SolverHinge(*hinge)->GetUpperLimit());
    // A rebuilt joint gets the same order.
    hinge->RecreateIfActive(false);
    EXPECT_EQ(-30.0f * 0.017453292f, SolverHinge(*hinge)->GetLowerLimit());
}

TEST_F(Joint2DTest, HingeMotorTorqueIsTheImpulseOverTheTimeStep)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    EXPECT_FALSE(hinge->GetUseMotor());
    hinge->SetMotor(JointMotor2D{90, 5});
    EXPECT_TRUE(hinge->GetUseMotor());
    EXPECT_NEAR(90.0f * 0.017453292f, SolverHinge(*hinge)->GetMotorSpeed(), 1e-7f);
    Steps(1);
    const float impulse = SolverHinge(*hinge)->GetMotorImpulse();
    ASSERT_NE(0.0f, impulse);
    EXPECT_FLOAT_EQ(50.0f * impulse, hinge->GetMotorTorque(0.02f));
    EXPECT_EQ(0.0f, hinge->GetMotorTorque(0.00009f));
    EXPECT_GT(hinge->GetJointSpeed(), 0.0f);
}

TEST_F(Joint2DTest, HingeKeepsItsReferenceAngleUntilTheConnectionChanges)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    GameObject* connected = MakeBody("Connected", Vector3f(3, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    const int32_t connectedID = BodyOf(*connected)->GetInstanceID();
    hinge->SetConnectedBody(connectedID);
    EXPECT_EQ(0.0f, hinge->GetReferenceAngle());

    hinge->SetEnabled(false);
    EXPECT_EQ(0.0f, hinge->GetJointAngle());
    EXPECT_EQ(0, hinge->GetLimitState());
    BodyOf(*connected)->GetBody()->SetTransform(b2Vec2(3, 0), 0.5f);
    hinge->SetEnabled(true);
    EXPECT_EQ(0.0f, hinge->GetReferenceAngle());
    EXPECT_NEAR(0.5f * 57.29578f, hinge->GetJointAngle(), 1e-4f);

    // The same body again measures afresh.
    hinge->SetConnectedBody(connectedID);
    EXPECT_NEAR(0.5f * 57.29578f, hinge->GetReferenceAngle(), 1e-4f);
    EXPECT_NEAR(0.0f, hinge->GetJointAngle(), 1e-4f);
}

TEST_F(Joint2DTest, LosingASolverBodyTakesTheJointAndItsComingBackRebuildsIt)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    GameObject* connected = MakeBody("Connected", Vector3f(3, 0, 0));
    HingeJoint2D* hinge = AddHinge(*own);
    hinge->SetConnectedBody(BodyOf(*connected)->GetInstanceID());
    ASSERT_NE(nullptr, hinge->GetSolverJoint());

    connected->SetActive(false);
    EXPECT_EQ(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ(nullptr, BodyOf(*own)->GetBody()->GetJointList());
    connected->SetActive(true);
    hinge->RecreateIfActive(false);
    ASSERT_NE(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ(BodyOf(*connected)->GetBody(), hinge->GetSolverJoint()->GetBodyB());

    // The own game object going away and coming back builds the joint again on its new body.
    own->SetActive(false);
    EXPECT_EQ(nullptr, hinge->GetSolverJoint());
    own->SetActive(true);
    ASSERT_NE(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ(BodyOf(*own)->GetBody(), hinge->GetSolverJoint()->GetBodyA());
    Steps(5);
}

TEST_F(Joint2DTest, DistanceIsClampedAndMeasuredFromTheAnchorsAtCreation)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    GameObject* other = MakeBody("Other", Vector3f(3, 0, 0));
    DistanceJoint2D* joint = AddJoint<DistanceJoint2D>(*own, "DistanceJoint2D");
    ASSERT_NE(nullptr, joint);
    EXPECT_FALSE(joint->GetAutoConfigureConnectedAnchor());
    joint->SetConnectedBody(BodyOf(*other)->GetInstanceID());
    EXPECT_FLOAT_EQ(3.0f, joint->GetDistance());
    EXPECT_EQ(e_distanceJoint, joint->GetSolverJoint()->GetType());

    const struct
    {
        float set;
        float stored;
    } clamps[] = {{0.001f, 0.005f}, {2000000.0f, 1000000.0f}, {2.5f, 2.5f}};
    for (const auto& clamp : clamps)
    {
        joint->SetDistance(clamp.set);
        EXPECT_EQ(clamp.stored, joint->GetDistance());
        EXPECT_EQ(clamp.stored, static_cast<b2DistanceJoint*>(joint->GetSolverJoint())->GetLength());
    }
    EXPECT_TRUE(joint->GetAutoConfigureDistance());

    // The same value again keeps the joint; a change swaps the kind and measures again.
    const b2Joint* before = joint->GetSolverJoint();
    joint->SetMaxDistanceOnly(false);
    EXPECT_EQ(before, joint->GetSolverJoint());
    joint->SetMaxDistanceOnly(true);
    ASSERT_NE(nullptr, joint->GetSolverJoint());
    EXPECT_EQ(e_ropeJoint, joint->GetSolverJoint()->GetType());
    EXPECT_FLOAT_EQ(3.0f, static_cast<b2RopeJoint*>(joint->GetSolverJoint())->GetMaxLength());

    // Coincident anchors measure the least distance.
    joint->SetConnectedAnchor(Vector2f(-3, 0));
    EXPECT_EQ(0.005f, joint->GetDistance());
}

TEST_F(Joint2DTest, ARopeGoesSlackWhereADistanceJointHolds)
{
    for (bool rope : {false, true})
    {
        SCOPED_TRACE(rope);
        GameObject* own = MakeBody("Own", Vector3f(rope ? 10.0f : 0.0f, 1, 0));
        DistanceJoint2D* joint = AddJoint<DistanceJoint2D>(*own, "DistanceJoint2D");
        joint->SetConnectedAnchor(Vector2f(rope ? 10.0f : 0.0f, 0));
        joint->SetMaxDistanceOnly(rope);
        joint->RecreateIfActive(false);
        EXPECT_FLOAT_EQ(1.0f, joint->GetDistance());
        Steps(20);
        const float height = BodyOf(*own)->GetBody()->GetPosition().y;
        if (rope)
            EXPECT_LT(height, 0.5f);
        else
            EXPECT_NEAR(1.0f, height, 0.01f);
    }
}

TEST_F(Joint2DTest, RelativeJointHoldsTheStoredOffsetsAndReadsThemFromTheSolver)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    GameObject* other = MakeBody("Other", Vector3f(2, 0, 0));
    RelativeJoint2D* joint = AddJoint<RelativeJoint2D>(*own, "RelativeJoint2D");
    joint->SetEnabled(false);
    EXPECT_EQ(Vector2f(0, 0), joint->GetTarget());
    joint->SetAutoConfigureOffset(false);
    joint->SetLinearOffset(Vector2f(2, 0));
    joint->SetAngularOffset(90);
    joint->SetConnectedBody(BodyOf(*other)->GetInstanceID());
    joint->SetEnabled(true);
    ASSERT_NE(nullptr, joint->GetSolverJoint());
    EXPECT_NEAR(90.0f, joint->GetAngularOffset(), 1e-4f);
    m_Settings->SetGravity(Vector2f(0, 0));
    Steps(60);
    const float relative = BodyOf(*other)->GetBody()->GetAngle() - BodyOf(*own)->GetBody()->GetAngle();
    EXPECT_NEAR(1.5707964f, relative, 1e-2f);
    joint->SetCorrectionScale(3);
    EXPECT_EQ(1.0f, joint->GetCorrectionScale());

    // Automatic offsets are measured from the bodies as they stand.
    joint->SetAutoConfigureOffset(true);
    joint->RecreateIfActive(false);
    EXPECT_NEAR(relative * 57.29578f, joint->GetAngularOffset(), 1e-3f);
}

TEST_F(Joint2DTest, FixedJointKeepsItsFirstRelativeAngleUntilANewConnection)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    GameObject* other = MakeBody("Other", Vector3f(2, 0, 0));
    FixedJoint2D* joint = AddJoint<FixedJoint2D>(*own, "FixedJoint2D");
    const int32_t otherID = BodyOf(*other)->GetInstanceID();
    joint->SetConnectedBody(otherID);
    joint->SetEnabled(false);
    EXPECT_EQ(0.0f, joint->GetReferenceAngle());
    BodyOf(*other)->GetBody()->SetTransform(b2Vec2(2, 0), 1.0f);
    joint->SetEnabled(true);
    EXPECT_EQ(0.0f, joint->GetReferenceAngle());
    joint->SetConnectedBody(otherID);
    EXPECT_NEAR(57.29578f, joint->GetReferenceAngle(), 1e-4f);

    joint->SetFrequency(-1);
    joint->SetDampingRatio(2);
    EXPECT_EQ(0.0f, joint->GetFrequency());
    EXPECT_EQ(1.0f, joint->GetDampingRatio());

    FrictionJoint2D* friction = AddJoint<FrictionJoint2D>(*other, "FrictionJoint2D");
    friction->SetMaxForce(-1);
    EXPECT_EQ(0.0f, friction->GetMaxForce());
}

TEST_F(Joint2DTest, DefaultsPutEverySettingBackAfterAChange)
{
    // On an inactive object, so that no solver joint answers in place of the fields.
    GameObject* inactive = Make("Reset");
    inactive->SetActive(false);
    ASSERT_NE(nullptr, AddComponentByName(*inactive, "Rigidbody2D", nullptr));

    DistanceJoint2D* distance = AddJoint<DistanceJoint2D>(*inactive, "DistanceJoint2D");
    distance->SetDistance(4.0f);
    distance->SetMaxDistanceOnly(true);
    distance->SetAutoConfigureDistance(false);
    distance->SetAutoConfigureConnectedAnchor(true);
    distance->ResetToDefaults();
    EXPECT_EQ(1.0f, distance->GetDistance());
    EXPECT_FALSE(distance->GetMaxDistanceOnly());
    EXPECT_TRUE(distance->GetAutoConfigureDistance());
    EXPECT_FALSE(distance->GetAutoConfigureConnectedAnchor());

    FrictionJoint2D* friction = AddJoint<FrictionJoint2D>(*inactive, "FrictionJoint2D");
    friction->SetMaxForce(7.0f);
    friction->SetMaxTorque(8.0f);
    friction->ResetToDefaults();
    EXPECT_EQ(1.0f, friction->GetMaxForce());
    EXPECT_EQ(1.0f, friction->GetMaxTorque());

    RelativeJoint2D* relative = AddJoint<RelativeJoint2D>(*inactive, "RelativeJoint2D");
    relative->SetMaxForce(7.0f);
    relative->SetMaxTorque(8.0f);
    relative->SetCorrectionScale(0.9f);
    relative->SetAutoConfigureOffset(false);
    relative->SetLinearOffset(Vector2f(2.0f, 3.0f));
    relative->SetAngularOffset(45.0f);
    relative->ResetToDefaults();
    EXPECT_EQ(10000.0f, relative->GetMaxForce());
    EXPECT_EQ(10000.0f, relative->GetMaxTorque());
    EXPECT_FLOAT_EQ(0.3f, relative->GetCorrectionScale());
    EXPECT_TRUE(relative->GetAutoConfigureOffset());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), relative->GetLinearOffset());
    EXPECT_EQ(0.0f, relative->GetAngularOffset());

    FixedJoint2D* fixed = AddJoint<FixedJoint2D>(*inactive, "FixedJoint2D");
    fixed->SetFrequency(5.0f);
    fixed->SetDampingRatio(0.5f);
    fixed->ResetToDefaults();
    EXPECT_EQ(0.0f, fixed->GetFrequency());
    EXPECT_EQ(0.0f, fixed->GetDampingRatio());
}

// Older data as files held it: only the fields the upgrades look at.
struct StoredJoint2D
{
    int32_t version;
    float angle;
    float motorSpeed;
    bool autoFlag;
    static const char* GetTypeName() { return "Joint2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        bool autoAnchor = true;
        transfer.Transfer(autoAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Transfer(autoFlag, "m_AutoConfigureAngle");
        transfer.Transfer(autoFlag, "m_AutoConfigureDistance");
        transfer.Align();
        transfer.Transfer(angle, "m_Angle");
        JointMotor2D motor{motorSpeed, 5.0f};
        transfer.Transfer(motor, "m_Motor");
        bool collide = true;
        transfer.Transfer(collide, "m_CollideConnected");
    }
};
template<class T>
struct CheckedJointRead
{
    T* joint;
    static const char* GetTypeName() { return "Joint2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        joint->Transfer(transfer);
    }
};

TEST_F(Joint2DTest, OlderStoredJointsAreUpgradedByTheCheckedReader)
{
    struct Case
    {
        int32_t version;
        float angle, expectAngle;
        float expectSpeed;
        bool expectAutoAngle;
        bool expectAutoAnchor;
    };
    // Version 1 measured from the y axis; 2 and 3 stored degrees per second.
    const Case cases[] = {
        {1, 90.0f, 0.0f, 180.0f, true, false},
        {3, 90.0f, 90.0f, 3.1415927f, false, false},
        {4, 90.0f, 90.0f, 180.0f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        GameObject* inactive = Make("Stored");
        inactive->SetActive(false);
        ASSERT_NE(nullptr, AddComponentByName(*inactive, "Rigidbody2D", nullptr));
        SliderJoint2D* slider = AddJoint<SliderJoint2D>(*inactive, "SliderJoint2D");
        SpringJoint2D* spring = AddJoint<SpringJoint2D>(*inactive, "SpringJoint2D");
        StoredJoint2D stored{c.version, c.angle, 180.0f, true};
        CheckedJointRead<SliderJoint2D> sliderRead{slider};
        ASSERT_TRUE(SafeReadStored(sliderRead, StoreLikeAFile(stored)));
        EXPECT_FLOAT_EQ(c.expectAngle, slider->GetAngle());
        EXPECT_FLOAT_EQ(c.expectSpeed, slider->GetMotor().m_MotorSpeed);
        EXPECT_EQ(c.expectAutoAngle, slider->GetAutoConfigureAngle());
        EXPECT_EQ(c.expectAutoAnchor, slider->GetAutoConfigureConnectedAnchor());
        // The old collision field name lands in the new one.
        EXPECT_TRUE(slider->GetEnableCollision());
        CheckedJointRead<SpringJoint2D> springRead{spring};
        ASSERT_TRUE(SafeReadStored(springRead, StoreLikeAFile(stored)));
        EXPECT_EQ(c.version >= 4, spring->GetAutoConfigureDistance());
    }
}

TEST_F(Joint2DTest, SpringMeasuresItsDistanceToTheWorldPointOfTheConnectedAnchor)
{
    GameObject* own = MakeBody("Own", Vector3f(3, 4, 0));
    SpringJoint2D* spring = AddJoint<SpringJoint2D>(*own, "SpringJoint2D");
    ASSERT_NE(nullptr, spring->GetSolverJoint());
    EXPECT_FLOAT_EQ(5.0f, spring->GetDistance());
    EXPECT_FLOAT_EQ(1.0f, static_cast<b2DistanceJoint*>(spring->GetSolverJoint())->GetFrequency());

    spring->SetDistance(2);
    EXPECT_EQ(2.0f, static_cast<b2DistanceJoint*>(spring->GetSolverJoint())->GetLength());
    spring->SetEnabled(false);
    spring->SetEnabled(true);
    EXPECT_FLOAT_EQ(5.0f, spring->GetDistance());

    const struct
    {
        float distance, damping, frequency;
        float expectDistance, expectDamping, expectFrequency;
    } clamps[] = {{0, 1.5f, -3, 0.005f, 1, 0}, {3000000, -1, 2, 1000000, 0, 2}};
    for (const auto& clamp : clamps)
    {
        spring->SetDistance(clamp.distance);
        spring->SetDampingRatio(clamp.damping);
        spring->SetFrequency(clamp.frequency);
        EXPECT_EQ(clamp.expectDistance, spring->GetDistance());
        EXPECT_EQ(clamp.expectDamping, spring->GetDampingRatio());
        EXPECT_EQ(clamp.expectFrequency, static_cast<b2DistanceJoint*>(spring->GetSolverJoint())->GetFrequency());
    }
}

TEST_F(Joint2DTest, WheelAnchorsAreScaledAsStoredAndItsAxisFollowsTheAngle)
{
    GameObject* own = MakeBody("Own", Vector3f(0, 0, 0));
    TransformOf(*own)->SetLocalScale(Vector3f(2, 3, 1));
    WheelJoint2D* wheel = AddJoint<WheelJoint2D>(*own, "WheelJoint2D");
    wheel->SetAnchor(Vector2f(1, 1));
    wheel->SetConnectedAnchor(Vector2f(4, 5));
    b2WheelJoint* joint = static_cast<b2WheelJoint*>(wheel->GetSolverJoint());
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(b2Vec2(2, 3), joint->GetLocalAnchorA());
    // The ground's anchor is taken unscaled and never placed automatically.
    EXPECT_EQ(b2Vec2(4, 5), joint->GetLocalAnchorB());
    EXPECT_EQ(Vector2f(4, 5), wheel->GetConnectedAnchor());
    EXPECT_EQ(b2Vec2(cosf(1.5707964f), sinf(1.5707964f)), joint->GetLocalAxisA());

    wheel->SetSuspension(JointSuspension2D{0.5f, 3.0f, 0.0f});
    joint = static_cast<b2WheelJoint*>(wheel->GetSolverJoint());
    EXPECT_EQ(b2Vec2(1, 0), joint->GetLocalAxisA());
    EXPECT_FALSE(joint->IsMotorEnabled());
    wheel->SetMotor(JointMotor2D{90, 20});
    EXPECT_TRUE(wheel->GetUseMotor());
    EXPECT_TRUE(joint->IsMotorEnabled());
    EXPECT_FLOAT_EQ(90.0f * 0.017453292f, joint->GetMotorSpeed());
    wheel->SetUseMotor(false);
    EXPECT_EQ(90.0f, wheel->GetMotor().m_MotorSpeed);
    EXPECT_FALSE(joint->IsMotorEnabled());
}

TEST_F(Joint2DTest, SliderTakesTheWorldDirectionBetweenItsAnchorsAndOrdersItsLimits)
{
    GameObject* own = MakeBody("Own", Vector3f(3, 0, 0));
    SliderJoint2D* slider = AddJoint<SliderJoint2D>(*own, "SliderJoint2D");
    ASSERT_NE(nullptr, slider->GetSolverJoint());
    // From the own anchor at (3, 0) towards the ground's anchor at the origin.
    EXPECT_FLOAT_EQ(180.0f, slider->GetAngle());

    slider->SetLimits(JointTranslationLimits2D{2, -1});
    EXPECT_EQ(2.0f, slider->GetLimits().m_UpperTranslation);
    b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(slider->GetSolverJoint());
    EXPECT_TRUE(joint->IsLimitEnabled());
    EXPECT_EQ(2.0f, joint->GetLowerLimit());
    EXPECT_EQ(2.0f, joint->GetUpperLimit());
    slider->SetLimits(JointTranslationLimits2D{-5000000, 5000000});
    EXPECT_EQ(-1000000.0f, slider->GetLimits().m_LowerTranslation);
    EXPECT_EQ(1000000.0f, slider->GetLimits().m_UpperTranslation);
    slider->SetMotor(JointMotor2D{5000000, -1});
    EXPECT_TRUE(slider->GetUseMotor());
    EXPECT_EQ(1000000.0f, slider->GetMotor().m_MotorSpeed);
    EXPECT_EQ(0.0f, slider->GetMotor().m_MaximumMotorForce);

    // The reference angle survives a disable and enable with the body turned in between.
    slider->SetEnabled(false);
    EXPECT_EQ(0.0f, slider->GetJointTranslation());
    EXPECT_EQ(0.0f, slider->GetMotorForce(kStep));
    BodyOf(*own)->GetBody()->SetTransform(b2Vec2(3, 0), 0.5f);
    slider->SetEnabled(true);
    EXPECT_EQ(0.0f, slider->GetReferenceAngle());
    slider->SetConnectedBody(0);
    EXPECT_NEAR(-0.5f * 57.29578f, slider->GetReferenceAngle(), 1e-4f);
}

TEST_F(Joint2DTest, TargetJointHoldsItsBodyWhereItWasAddedAndRefusesAConnection)
{
    GameObject* own = MakeBody("Own", Vector3f(3, 4, 0));
    GameObject* other = MakeBody("Other", Vector3f(8, 0, 0));
    TransformOf(*own)->SetLocalScale(Vector3f(2, 2, 1));
    TargetJoint2D* target = AddJoint<TargetJoint2D>(*own, "TargetJoint2D");
    EXPECT_EQ(Vector2f(3, 4), target->GetTarget());
    b2MouseJoint* joint = static_cast<b2MouseJoint*>(target->GetSolverJoint());
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(GetPhysics2DGroundBody(), joint->GetBodyA());
    EXPECT_TRUE(target->GetEnableCollision());

    LogCapture log;
    target->SetConnectedBody(BodyOf(*other)->GetInstanceID());
    target->SetEnableCollision(false);
    EXPECT_EQ(1, log.Count("The connected body for the 'TargetJoint2D' type cannot be set."));
    EXPECT_EQ(1, log.Count("The enable collision flag for the 'TargetJoint2D' type cannot be changed."));
    EXPECT_EQ(0, target->GetConnectedBody());
    EXPECT_EQ(joint, target->GetSolverJoint());

    Steps(50);
    const b2Vec2& held = BodyOf(*own)->GetBody()->GetPosition();
    EXPECT_NEAR(3.0f, held.x, 0.01f);
    EXPECT_NEAR(4.0f, held.y, 0.05f);

    // The pulled point lies along the body's scaled x axis.
    target->SetAnchor(Vector2f(1, 0));
    EXPECT_EQ(b2Vec2(2, 0), static_cast<b2MouseJoint*>(target->GetSolverJoint())->GetLocalAnchorB());
    target->SetDampingRatio(4);
    EXPECT_EQ(1.0f, target->GetDampingRatio());
}
} // namespace
