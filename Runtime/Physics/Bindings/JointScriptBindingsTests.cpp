// The joints' script members under the real scripting runtime (the readers in Bindings/Testing,
// opened with the character controller's): a joint connected to its own body by a script is
// refused with the message, a configurable joint keeps a motion value past the enum's names and
// clamps a limit spring on the way in, a spring joint shows its clamps and unordered distances, a
// hinge's and a ragdoll joint's records keep their layout and clamps, a joint without a kit joint reads no torque, and a broken
// joint's wrapper raises an empty NullReferenceException.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Physics/Bindings/Testing/PhysicsScriptCalls.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class JointScriptTest : public PhysicsWorldTest
{
protected:
    // A box with a body at (0, 3, 0) and a joint of the class to the world.
    Joint* JointOnBox(const char* jointClass, GameObject** box = nullptr)
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents("Box", "Transform", "BoxCollider", nullptr));
        TransformOf(*gameObject)->SetPosition(Vector3f(0, 3, 0));
        std::string error;
        Component* joint = AddComponentByName(*gameObject, jointClass, &error);
        EXPECT_NE(nullptr, joint) << error;
        if (box != nullptr)
            *box = gameObject;
        return static_cast<Joint*>(joint);
    }
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects)
    {
        return CallPhysicsScript("JointCalls", method, objects);
    }
};

TEST_F(JointScriptTest, ScriptsSeeTheJointsRulesAndClamps)
{
    GameObject* box = nullptr;
    Joint* joint = JointOnBox("ConfigurableJoint", &box);
    ASSERT_NE(nullptr, joint);
    Rigidbody* own = static_cast<Rigidbody*>(box->FindComponentOfType(g_RigidbodyClassRecord));
    ASSERT_NE(nullptr, own);
    {
        LogCapture log;
        EXPECT_EQ("none", Call("ConnectToOwnBody", {GetManagedWrapper(joint), GetManagedWrapper(own)}));
        EXPECT_EQ(1, log.Count("A joint can't connect the body to itself.")) << log.Entries().size();
    }
    EXPECT_EQ("3", Call("Motion", {GetManagedWrapper(joint)}));
    // The damper stops one float below the largest, 3.4028233e38, which the runtime writes out in full.
    EXPECT_EQ("0 3.40282326E+38", Call("LinearLimitSpring", {GetManagedWrapper(joint)}));
    EXPECT_EQ(3.4028233e38f, static_cast<ConfigurableJoint*>(joint)->GetLinearLimitSpring().damper);

    // A spring joint's values read back with their clamps, the distances unordered.
    Joint* spring = JointOnBox("SpringJoint");
    ASSERT_NE(nullptr, spring);
    EXPECT_EQ("5 2 3.40282326E+38 1.00000005E-20 0", Call("SpringValues", {GetManagedWrapper(spring)}));

    // A hinge's records in their script layout, with the component's clamps.
    Joint* hinge = JointOnBox("HingeJoint");
    ASSERT_NE(nullptr, hinge);
    EXPECT_EQ("-20 40 0.2 -90 0 True 180 True False 0", Call("HingeValues", {GetManagedWrapper(hinge)}));
    EXPECT_EQ(1, static_cast<HingeJoint*>(hinge)->GetMotor().freeSpin);

    // A character joint's limits with their clamps: the low twist under the high one, the swings
    // into [3, 177], and projection clamped.
    Joint* ragdoll = JointOnBox("CharacterJoint");
    ASSERT_NE(nullptr, ragdoll);
    EXPECT_EQ("70/1/0 70/0/0 3/0.25/30 177/0.25/30 3.40282347E+38 180 True",
              Call("CharacterValues", {GetManagedWrapper(ragdoll)}));
}

TEST_F(JointScriptTest, WithoutAKitJointTheTorqueReadsZeroAndABrokenJointsWrapperRaises)
{
    GameObject* box = nullptr;
    Joint* joint = JointOnBox("FixedJoint", &box);
    ASSERT_NE(nullptr, joint);
    // An inactive game object has no kit joint.
    box->SetActive(false);
    ASSERT_EQ(nullptr, joint->GetKitJoint());
    EXPECT_EQ("0 0 0", Call("CurrentTorque", {GetManagedWrapper(joint)}));
    box->SetActive(true);
    ASSERT_NE(nullptr, joint->GetKitJoint());

    ScriptingObjectPtr wrapper = GetManagedWrapper(joint);
    ASSERT_NE(nullptr, wrapper);
    joint->SetBreakForce(5.0f);
    PhysicsFixedStep(0.02f);
    ASSERT_EQ(nullptr, box->FindComponentOfType(g_FixedJointClassRecord)) << "the box's weight breaks the joint";
    EXPECT_EQ("NullReferenceException:empty", Call("AfterBreak", {wrapper}));
}
} // namespace
