// The joints' script members under the real scripting runtime (the readers in
// Testing/Joint2DBindingScripts.cs): the hinge's motor and limits as stored and as the solver takes
// them, the live read-outs, the slider's translation, the connected body loaded when it is not in
// memory, the target joint's fixed connection, each kind's clamps, and the empty exception of every
// extern once the joints are gone.
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Physics2D/Joints/DistanceJoints2D.h"
#include "Runtime/Physics2D/Joints/HingeJoint2D.h"
#include "Runtime/Physics2D/Joints/SliderJoints2D.h"
#include "Runtime/Physics2D/Solver/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Testing/Physics2DBindingTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class Joint2DBindingTest : public Physics2DBindingTest
{
protected:
    void SetUp() override
    {
        Physics2DBindingTest::SetUp();
        m_Settings->SetGravity(Vector2f(0, 0));
        m_Other = MakeAt("Other", Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
    }

    // A joint of the kind on a boxed body at the origin, connected to the other boxed body there.
    template<class T>
    T* MakeJoint(const char* kind, const ClassRecord& record, bool connect = true)
    {
        GameObject* own = MakeAt(kind, Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
        AddComponentByName(*own, kind, nullptr);
        T* joint = ComponentOf<T>(*own, record);
        if (connect)
            joint->SetConnectedBody(OtherBody()->GetInstanceID());
        return joint;
    }

    Rigidbody2D* OtherBody() { return ComponentOf<Rigidbody2D>(*m_Other, g_Rigidbody2DClassRecord); }

    static std::string CallJoints(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                  std::initializer_list<float> numbers = {})
    {
        return Call("Joint2DCalls", method, objects, numbers);
    }

    GameObject* m_Other = nullptr;
};

TEST_F(Joint2DBindingTest, AHingeMotorWrittenWhileOffTurnsOnAndTheSolverRunsItInRadians)
{
    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord);
    ASSERT_NE(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ("False True 90 50", CallJoints("HingeMotor", {GetManagedWrapper(hinge)}, {90, 50}));
    const b2RevoluteJoint* solver = static_cast<const b2RevoluteJoint*>(hinge->GetSolverJoint());
    EXPECT_TRUE(solver->IsMotorEnabled());
    EXPECT_NEAR(90.0f, solver->GetMotorSpeed() * 57.29578f, 1e-4f);
    EXPECT_EQ(50.0f, solver->GetMaxMotorTorque());
    EXPECT_EQ("True True 1000000 0", CallJoints("HingeMotor", {GetManagedWrapper(hinge)}, {2000000, -5}));
}

TEST_F(Joint2DBindingTest, HingeLimitsKeepTheirOrderWhileTheSolverTakesThemSorted)
{
    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord);
    EXPECT_EQ("False True 30 -30", CallJoints("HingeLimits", {GetManagedWrapper(hinge)}, {30, -30}));
    const b2RevoluteJoint* solver = static_cast<const b2RevoluteJoint*>(hinge->GetSolverJoint());
    EXPECT_TRUE(solver->IsLimitEnabled());
    EXPECT_EQ(-30.0f * 0.017453292f, solver->GetLowerLimit());
    EXPECT_EQ(30.0f * 0.017453292f, solver->GetUpperLimit());
    EXPECT_EQ("True True -1000000 1000000", CallJoints("HingeLimits", {GetManagedWrapper(hinge)}, {-2000000, 2000000}));
}

TEST_F(Joint2DBindingTest, EqualHingeLimitsReadLimitState3AfterTheNextStep)
{
    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord);
    EXPECT_EQ("0 0 0 0", CallJoints("HingeState", {GetManagedWrapper(hinge)}));
    CallJoints("HingeLimits", {GetManagedWrapper(hinge)}, {30, 30});
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("3", CallJoints("HingeState", {GetManagedWrapper(hinge)}).substr(0, 1));
}

TEST_F(Joint2DBindingTest, ReadoutsAreZeroForShortStepsAndWithoutASolverJoint)
{
    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord);
    CallJoints("HingeMotor", {GetManagedWrapper(hinge)}, {90, 50});
    OtherBody()->SetAngularVelocity(360.0f);
    m_Manager->SimulateStep(0.02f);
    for (float timeStep : {0.0f, 0.00005f, -1.0f})
        EXPECT_EQ("(0 0) 0 0", CallJoints("Readouts", {GetManagedWrapper(hinge)}, {timeStep})) << timeStep;
    // A live joint's motor torque for the inverse step 50, as the joint itself gives it.
    const float torque = hinge->GetMotorTorque(0.02f);
    EXPECT_NE(0.0f, torque);
    const std::string live = CallJoints("Readouts", {GetManagedWrapper(hinge)}, {0.02f});
    EXPECT_FLOAT_EQ(torque, std::stof(live.substr(live.rfind(' ') + 1))) << live;
    hinge->SetEnabled(false);
    EXPECT_EQ(nullptr, hinge->GetSolverJoint());
    EXPECT_EQ("(0 0) 0 0", CallJoints("Readouts", {GetManagedWrapper(hinge)}, {0.02f}));
    EXPECT_EQ("0 0 0 0", CallJoints("HingeState", {GetManagedWrapper(hinge)}));
}

TEST_F(Joint2DBindingTest, ASliderReadsTheSlideAlongItsAxis)
{
    SliderJoint2D* slider = MakeJoint<SliderJoint2D>("SliderJoint2D", g_SliderJoint2DClassRecord);
    slider->SetAutoConfigureAngle(false);
    slider->SetAngle(0.0f);
    ASSERT_NE(nullptr, slider->GetSolverJoint());
    OtherBody()->SetPosition(Vector2f(1, 0));
    const std::string state = CallJoints("SliderState", {GetManagedWrapper(slider)});
    EXPECT_NEAR(1.0f, std::stof(state.substr(state.find(' ') + 1)), 1e-4f) << state;
    EXPECT_EQ("True 3 3", CallJoints("SliderLimits", {GetManagedWrapper(slider)}, {3, 1}));
    EXPECT_EQ("True -1000000 5", CallJoints("SliderLimits", {GetManagedWrapper(slider)}, {-2000000, 5}));
    const b2PrismaticJoint* solver = static_cast<const b2PrismaticJoint*>(slider->GetSolverJoint());
    EXPECT_EQ(-1000000.0f, solver->GetLowerLimit());
}

// Stands in for the persistent object manager: a body asked for by id is read back in as a new
// Rigidbody2D under that id.
class ReloadingPersistence : public ObjectPersistence
{
public:
    explicit ReloadingPersistence(bool canLoad) : m_CanLoad(canLoad) {}
    Object* LoadObjectByInstanceID(int32_t instanceID) override
    {
        ++loads;
        if (!m_CanLoad)
            return nullptr;
        loaded = Object::CreateByFactory(&g_Rigidbody2DClassRecord, instanceID, kMemBaseObject, kCreateAndRegister);
        return loaded;
    }
    Object* GetOrProduceObject(int32_t instanceID) override { return LoadObjectByInstanceID(instanceID); }
    Object* FindReadPendingObject(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return m_CanLoad; }
    void MakeObjectUnpersistent(int32_t, bool) override {}

    int loads = 0;
    Object* loaded = nullptr;

private:
    bool m_CanLoad;
};

TEST_F(Joint2DBindingTest, TheConnectedBodyIsLoadedWhenItIsNotInMemory)
{
    constexpr int32_t kStoredBodyID = 4001;
    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord, false);
    hinge->SetConnectedBody(kStoredBodyID);
    ASSERT_EQ(nullptr, Object::FindByInstanceID(kStoredBodyID));
    for (bool canLoad : {false, true})
    {
        ReloadingPersistence persistence(canLoad);
        SetObjectPersistence(&persistence);
        EXPECT_EQ(canLoad ? "Rigidbody2D" : "null", CallJoints("ConnectedBody", {GetManagedWrapper(hinge)}));
        SetObjectPersistence(nullptr);
        EXPECT_LE(1, persistence.loads);
        if (persistence.loaded != nullptr)
        {
            EXPECT_EQ(persistence.loaded, Object::FindByInstanceID(kStoredBodyID));
            DestroyObjectNow(persistence.loaded);
        }
    }
}

TEST_F(Joint2DBindingTest, ATargetJointKeepsItsConnectionAndWarnsWithItsClassName)
{
    TargetJoint2D* target = MakeJoint<TargetJoint2D>("TargetJoint2D", g_TargetJoint2DClassRecord, false);
    LogCapture log;
    // A target joint always collides with what it holds; scripts cannot turn that off either.
    EXPECT_EQ("null True", CallJoints("Connect", {GetManagedWrapper(target), GetManagedWrapper(OtherBody())}, {0}));
    EXPECT_EQ(1, log.Count("The connected body for the 'TargetJoint2D' type cannot be set."));
    EXPECT_EQ(1, log.Count("The enable collision flag for the 'TargetJoint2D' type cannot be changed."));
    EXPECT_EQ(0, target->GetConnectedBody());

    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord, false);
    EXPECT_EQ("Rigidbody2D True", CallJoints("Connect", {GetManagedWrapper(hinge), GetManagedWrapper(OtherBody())}, {1}));
    EXPECT_EQ(OtherBody()->GetInstanceID(), hinge->GetConnectedBody());
    EXPECT_EQ("null True", CallJoints("Connect", {GetManagedWrapper(hinge), nullptr}, {1}));
    EXPECT_EQ(0, hinge->GetConnectedBody());
}

TEST_F(Joint2DBindingTest, EachKindReadsBackItsClampedSettings)
{
    DistanceJoint2D* distance = MakeJoint<DistanceJoint2D>("DistanceJoint2D", g_DistanceJoint2DClassRecord);
    FixedJoint2D* fixedJoint = MakeJoint<FixedJoint2D>("FixedJoint2D", g_FixedJoint2DClassRecord);
    FrictionJoint2D* friction = MakeJoint<FrictionJoint2D>("FrictionJoint2D", g_FrictionJoint2DClassRecord);
    RelativeJoint2D* relative = MakeJoint<RelativeJoint2D>("RelativeJoint2D", g_RelativeJoint2DClassRecord);
    TargetJoint2D* target = MakeJoint<TargetJoint2D>("TargetJoint2D", g_TargetJoint2DClassRecord, false);
    // Without a solver joint the relative joint's offsets read back as stored.
    relative->SetEnabled(false);
    EXPECT_EQ("0.005 0 0 1 0 1000000 1 90 (0.5 0) 1000000 (3 4)",
              CallJoints("Clamps", {GetManagedWrapper(distance), GetManagedWrapper(fixedJoint), GetManagedWrapper(friction),
                                    GetManagedWrapper(relative), GetManagedWrapper(target)}));
    EXPECT_TRUE(distance->IsListedForBreaking());

    WheelJoint2D* wheel = MakeJoint<WheelJoint2D>("WheelJoint2D", g_WheelJoint2DClassRecord);
    EXPECT_EQ("False True 0.5 -4 45 30", CallJoints("Wheel", {GetManagedWrapper(wheel)}));

    HingeJoint2D* hinge = MakeJoint<HingeJoint2D>("HingeJoint2D", g_HingeJoint2DClassRecord);
    SliderJoint2D* slider = MakeJoint<SliderJoint2D>("SliderJoint2D", g_SliderJoint2DClassRecord);
    EXPECT_EQ("1 1 1", CallJoints("Booleans", {GetManagedWrapper(hinge), GetManagedWrapper(slider)}, {2}));
    EXPECT_EQ("0 0 0", CallJoints("Booleans", {GetManagedWrapper(hinge), GetManagedWrapper(slider)}, {0}));
}

// Every extern each joint class declares, called on a destroyed joint of that class.
TEST_F(Joint2DBindingTest, EveryExternOfEachJointClassRaisesOnADestroyedJoint)
{
    ExpectEveryExternRaisesOnDestroyed(
        {
            {"Joint2D", "HingeJoint2D", g_HingeJoint2DClassRecord, "10"},
            {"AnchoredJoint2D", "HingeJoint2D", g_HingeJoint2DClassRecord, "6"},
            {"SpringJoint2D", "SpringJoint2D", g_SpringJoint2DClassRecord, "8"},
            {"DistanceJoint2D", "DistanceJoint2D", g_DistanceJoint2DClassRecord, "6"},
            {"FrictionJoint2D", "FrictionJoint2D", g_FrictionJoint2DClassRecord, "4"},
            {"HingeJoint2D", "HingeJoint2D", g_HingeJoint2DClassRecord, "13"},
            {"RelativeJoint2D", "RelativeJoint2D", g_RelativeJoint2DClassRecord, "13"},
            {"SliderJoint2D", "SliderJoint2D", g_SliderJoint2DClassRecord, "17"},
            {"TargetJoint2D", "TargetJoint2D", g_TargetJoint2DClassRecord, "12"},
            {"FixedJoint2D", "FixedJoint2D", g_FixedJoint2DClassRecord, "5"},
            {"WheelJoint2D", "WheelJoint2D", g_WheelJoint2DClassRecord, "9"},
        },
        [this](const char* kind, const ClassRecord& record) { return MakeJoint<Joint2D>(kind, record); });
}
} // namespace
