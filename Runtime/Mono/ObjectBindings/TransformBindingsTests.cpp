#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace TransformBindingTestSupport;

namespace
{
constexpr const char* kCalls = "TransformCalls";
constexpr float kTolerance = 1e-5f;
constexpr float kHalfSqrt2 = 0.70710678f;

class TransformBindings : public TransformBindingTest
{
protected:
    std::vector<float> Floats(const char* method, Transform* t) { return ArrayOf<float>(CallScript(kCalls, method, t)); }

    std::string TakeMessages() { return StringOf(CallScript(kCalls, "TakeMessages")); }

    void AddRecorder(Transform& t)
    {
        ScriptingClassPtr klass = ObjectBindingTestSupport::TestClass("HierarchyMessageRecorder");
        ASSERT_NE(nullptr, klass);
        if (FindMonoScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        std::string error;
        ASSERT_NE(nullptr, AddComponent(*t.GetGameObject(), g_MonoBehaviourClassRecord.classID, klass, &error)) << error;
        TakeMessages();
    }

    std::vector<Transform*> ChildrenOf(const Transform& t) { return {t.GetChildren().begin(), t.GetChildren().end()}; }

    // An active game object whose activation flags the test sets, with a transform below parent.
    typedef TransformTestFixtures::TransformTestGameObject FlaggableGameObject;
    Transform* MakeFlaggableTransform(const char* name, Transform* parent, FlaggableGameObject*& gameObject)
    {
        gameObject = TransformTestFixtures::NewObject<FlaggableGameObject>();
        gameObject->ResetToDefaults();
        gameObject->SetName(name);
        gameObject->SetSelfActiveFlag(true);
        gameObject->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        m_GameObjectIDs.push_back(gameObject->GetInstanceID());
        return AttachTransform(*gameObject, parent);
    }
};

TEST_F(TransformBindings, PositionsAndRotationsCrossByAddressInTheParentsSpace)
{
    // The parent turns a quarter about z and doubles: local (x, y, z) lies at (10 - 2y, 2x, 2z).
    Transform* parent = MakeTransform("Parent");
    parent->SetLocalPosition(Vector3f(10, 0, 0));
    parent->SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
    parent->SetLocalScale(Vector3f(2, 2, 2));
    Transform* child = MakeTransform("Child", parent);

    EXPECT_EQ("done", StringOf(CallScript(kCalls, "SetPosition", child, 10.0f, 2.0f, 0.0f)));
    ExpectNear({1, 0, 0}, FloatsOf(child->GetLocalPosition()), kTolerance, "local after world set");
    ExpectNear({10, 2, 0}, Floats("GetPosition", child), kTolerance, "world read back");

    EXPECT_EQ("done", StringOf(CallScript(kCalls, "SetLocalPosition", child, 0.0f, 1.0f, 0.0f)));
    ExpectNear({8, 0, 0}, FloatsOf(child->GetPosition()), kTolerance, "world after local set");
    ExpectNear({0, 1, 0}, Floats("GetLocalPosition", child), kTolerance, "local read back");

    // World rotation: a further quarter about z in world space is a quarter in the parent's.
    EXPECT_EQ("done", StringOf(CallScript(kCalls, "SetRotation", child, 0.0f, 0.0f, 1.0f, 0.0f)));
    ExpectSameRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2), child->GetLocalRotation(), kTolerance, "local rotation");
    std::vector<float> world = Floats("GetRotation", child);
    ExpectSameRotation(Quaternionf(0, 0, 1, 0), Quaternionf(world[0], world[1], world[2], world[3]), kTolerance, "world rotation");

    EXPECT_EQ("done", StringOf(CallScript(kCalls, "SetLocalScale", child, 1.0f, 3.0f, 0.5f)));
    ExpectNear({1, 3, 0.5f}, Floats("GetLocalScale", child), 0.0f, "local scale");
    ExpectNear({2, 6, 1}, Floats("GetLossyScale", child), kTolerance, "lossy scale");

    // The matrices, column by column: the parent maps (1, 0, 0) to (10, 2, 0).
    std::vector<float> toWorld = ArrayOf<float>(CallScript(kCalls, "GetLocalToWorld", parent));
    ExpectNear({0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}, toWorld, kTolerance, "local to world");
    std::vector<float> toLocal = ArrayOf<float>(CallScript(kCalls, "GetWorldToLocal", parent));
    ExpectNear({0, -0.5f, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 5, 0, 1}, toLocal, kTolerance, "world to local");
}

TEST_F(TransformBindings, SpaceConversionsMatchTheHierarchysOwnAnswers)
{
    Transform* parent = MakeTransform("Parent");
    parent->SetLocalPosition(Vector3f(10, 0, 0));
    parent->SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
    parent->SetLocalScale(Vector3f(2, 2, 2));
    struct Case
    {
        const char* method;
        std::vector<float> expected;
    };
    // (1, 2, 3) through the parent: rotated (-2, 1, 3), scaled (-4, 2, 6), moved (6, 2, 6).
    const Case cases[] = {
        {"TransformDirection", {-2, 1, 3}},
        {"InverseTransformDirection", {2, -1, 3}},
        {"TransformVector", {-4, 2, 6}},
        {"InverseTransformVector", {1, -0.5f, 1.5f}},
        {"TransformPoint", {6, 2, 6}},
        {"InverseTransformPoint", {1, 4.5f, 1.5f}},
    };
    for (const Case& c : cases)
        ExpectNear(c.expected, ArrayOf<float>(CallScript(kCalls, "Convert", parent, c.method, 1.0f, 2.0f, 3.0f)), kTolerance, c.method);
}

TEST_F(TransformBindings, EulerAnglesReadBackDescribeTheRotationTheyWereSetTo)
{
    Transform* t = MakeTransform("Turned");
    for (int order = 0; order < 6; ++order)
    {
        const std::string label = "order " + std::to_string(order);
        ASSERT_EQ("done", StringOf(CallScript(kCalls, "SetLocalEulerAngles", t, 30.0f, 60.0f, 100.0f, order)));
        const Quaternionf set = t->GetLocalRotation();
        std::vector<float> angles = ArrayOf<float>(CallScript(kCalls, "GetLocalEulerAngles", t, order));
        ASSERT_EQ(3u, angles.size());
        t->SetLocalRotation(Quaternionf(0, 0, 0, 1));
        ASSERT_EQ("done", StringOf(CallScript(kCalls, "SetLocalEulerAngles", t, angles[0], angles[1], angles[2], order)));
        ExpectSameRotation(set, t->GetLocalRotation(), 1e-5f, label);
    }
    // The order 4 angles of a quarter turn about y.
    t->SetLocalRotation(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2));
    ExpectNear({0, 90, 0}, ArrayOf<float>(CallScript(kCalls, "GetLocalEulerAngles", t, 4)), 1e-3f, "quarter about y");
}

// localEulerAngles reads each angle in 0..360 as eulerAngles does, where the native answers
// -180..180: a root turned -80 about x reads 280 both ways, and (30, -45, -170) reads (30, 315, 190).
// The identity reads 0, not 360, and so does an angle a hair (0.00005) below it. Under a parent turned
// 90 about y, a child at local (-30, 0, 0) reads 330 locally, and (330, 90, 0) in the world.
TEST_F(TransformBindings, LocalEulerAnglesReadInTheRangeOfTheWorldOnes)
{
    Transform* root = MakeTransform("Root");
    struct Case
    {
        const char* label;
        Vector3f degrees;
        std::vector<float> read;
    };
    const Case cases[] = {
        {"-80 about x", Vector3f(-80, 0, 0), {280, 0, 0, 280, 0, 0}},
        {"all three", Vector3f(30, -45, -170), {30, 315, 190, 30, 315, 190}},
        {"identity", Vector3f(0, 0, 0), {0, 0, 0, 0, 0, 0}},
        {"a hair below 0", Vector3f(-0.00005f, 0, 0), {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ("done", StringOf(CallScript(kCalls, "SetLocalEulerAngles", root, c.degrees.x, c.degrees.y, c.degrees.z, 4)));
        ExpectNear(c.read, ArrayOf<float>(CallScript(kCalls, "GetBothEulerAngles", root)), 1e-3f, c.label);
    }

    root->SetLocalRotation(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2));
    Transform* child = MakeTransform("Child", root);
    ASSERT_EQ("done", StringOf(CallScript(kCalls, "SetLocalEulerAngles", child, -30.0f, 0.0f, 0.0f, 4)));
    ExpectNear({330, 0, 0, 330, 90, 0}, ArrayOf<float>(CallScript(kCalls, "GetBothEulerAngles", child)), 1e-3f, "child");
}

TEST_F(TransformBindings, ReparentingKeepsTheWorldPoseOrTheLocalOneAsAsked)
{
    struct Case
    {
        const char* label;
        const char* method;
        bool worldPositionStays;
        std::vector<float> local;
        std::vector<float> world;
    };
    // The new parent sits at (10, 0, 0) and doubles; the child starts as a root at (1, 2, 3).
    const Case cases[] = {
        {"SetParent keeping the world pose", "SetParent", true, {-4.5f, 1, 1.5f}, {1, 2, 3}},
        {"SetParent keeping the local pose", "SetParent", false, {1, 2, 3}, {12, 4, 6}},
        {"parent property", "SetParentProperty", true, {-4.5f, 1, 1.5f}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        Transform* parent = MakeTransform("Parent");
        parent->SetLocalPosition(Vector3f(10, 0, 0));
        parent->SetLocalScale(Vector3f(2, 2, 2));
        Transform* child = MakeTransform("Child");
        child->SetLocalPosition(Vector3f(1, 2, 3));
        child->SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
        const std::string outcome = std::string(c.method) == "SetParent"
                                        ? StringOf(CallScript(kCalls, c.method, child, parent, c.worldPositionStays))
                                        : StringOf(CallScript(kCalls, c.method, child, parent));
        EXPECT_EQ("done", outcome) << c.label;
        EXPECT_EQ(parent, child->GetParent()) << c.label;
        ExpectNear(c.local, FloatsOf(child->GetLocalPosition()), kTolerance, c.label);
        ExpectNear(c.world, FloatsOf(child->GetPosition()), kTolerance, c.label);
        ExpectSameRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2), child->GetLocalRotation(), kTolerance, c.label);
        ExpectNear(c.worldPositionStays ? std::vector<float>{0.5f, 0.5f, 0.5f} : std::vector<float>{1, 1, 1},
                   FloatsOf(child->GetLocalScale()), kTolerance, c.label);
        EXPECT_EQ(GetManagedWrapper(parent), CallScript(kCalls, "GetParent", child)) << c.label;
    }
}

TEST_F(TransformBindings, ADestroyedOrNullParentMakesARootThatKeepsItsWorldPose)
{
    for (bool destroyedParent : {true, false})
    {
        Transform* parent = MakeTransform("Parent");
        parent->SetLocalPosition(Vector3f(5, 0, 0));
        Transform* child = MakeTransform("Child", parent);
        Transform* gone = MakeTransform("Gone");
        ScriptingObjectPtr goneWrapper = GetManagedWrapper(gone);
        DestroyObjectWithRules(gone->GetGameObject(), false);
        ScriptingObjectPtr newParent = destroyedParent ? goneWrapper : nullptr;
        for (const char* method : {"SetParent", "SetParentProperty"})
        {
            child->SetParent(parent, KeepLocalPose);
            child->SetLocalPosition(Vector3f(0, 1, 0));
            const std::string outcome = std::string(method) == "SetParent"
                                            ? StringOf(CallScript(kCalls, method, child, newParent, true))
                                            : StringOf(CallScript(kCalls, method, child, newParent));
            EXPECT_EQ("done", outcome) << method;
            EXPECT_EQ(nullptr, child->GetParent()) << method << " destroyed " << destroyedParent;
            ExpectNear({5, 1, 0}, FloatsOf(child->GetPosition()), kTolerance, method);
        }
    }
}

TEST_F(TransformBindings, SiblingOrderMovesAndNotifiesTheParentOnlyOnAMove)
{
    Transform* parent = MakeTransform("Parent");
    AddRecorder(*parent);
    Transform* a = MakeTransform("A", parent);
    Transform* b = MakeTransform("B", parent);
    Transform* c = MakeTransform("C", parent);
    TakeMessages();
    struct Case
    {
        const char* label;
        Transform* moved;
        const char* which;
        int index;
        std::vector<Transform*> order;
        const char* messages;
    };
    const std::string notified = "OnTransformChildrenChanged";
    const Case cases[] = {
        {"first on the second child", b, "first", 0, {b, a, c}, "OnTransformChildrenChanged"},
        {"first on the first child", b, "first", 0, {b, a, c}, ""},
        {"last on the last child", c, "last", 0, {b, a, c}, "OnTransformChildrenChanged"},
        {"index -1", b, "index", -1, {a, c, b}, "OnTransformChildrenChanged"},
        {"index of the place it holds", c, "index", 1, {a, c, b}, ""},
        {"index beyond the count", a, "index", 7, {c, b, a}, "OnTransformChildrenChanged"},
        {"index 0", a, "index", 0, {a, c, b}, "OnTransformChildrenChanged"},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ("done", StringOf(CallScript(kCalls, "Sibling", k.moved, k.which, k.index))) << k.label;
        EXPECT_EQ(k.order, ChildrenOf(*parent)) << k.label;
        EXPECT_EQ(k.messages, TakeMessages()) << k.label;
    }
    EXPECT_EQ(1, ValueOf<int32_t>(CallScript(kCalls, "GetSiblingIndex", c)));

    // A root has no siblings: nothing moves and nothing is sent.
    EXPECT_EQ("done", StringOf(CallScript(kCalls, "Sibling", parent, "first", 0)));
    EXPECT_EQ(0, ValueOf<int32_t>(CallScript(kCalls, "GetSiblingIndex", parent)));
    EXPECT_EQ("", TakeMessages());
}

TEST_F(TransformBindings, LookAtTurnsTheForwardAxisOntoTheTargetAndIgnoresDegenerateTargets)
{
    Transform* t = MakeTransform("Looker");
    t->SetLocalPosition(Vector3f(1, 1, 1));
    const Quaternionf turned(0, kHalfSqrt2, 0, kHalfSqrt2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* label;
        Vector3f target;
        Vector3f up;
        bool changes;
        Vector3f forward;
    };
    const Case cases[] = {
        {"its own position", Vector3f(1, 1, 1), Vector3f(0, 1, 0), false, Vector3f()},
        {"within 1e-5 of it", Vector3f(1, 1, 1.000001f), Vector3f(1, 0, 0), false, Vector3f()},
        {"a target that is not a number", Vector3f(nan, 1, 1), Vector3f(0, 1, 0), false, Vector3f()},
        {"an infinite target", Vector3f(inf, 1, 1), Vector3f(0, 1, 0), false, Vector3f()},
        {"straight ahead", Vector3f(1, 1, 5), Vector3f(0, 1, 0), true, Vector3f(0, 0, 1)},
        {"up parallel to the direction", Vector3f(1, 5, 1), Vector3f(0, 1, 0), true, Vector3f(0, 1, 0)},
        {"a zero up", Vector3f(4, 1, 1), Vector3f(0, 0, 0), true, Vector3f(1, 0, 0)},
        {"to the left", Vector3f(-3, 1, 1), Vector3f(0, 1, 0), true, Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        t->SetLocalRotation(turned);
        const Quaternionf stored = t->GetLocalRotation();
        EXPECT_EQ("done", StringOf(CallScript(kCalls, "LookAt", t, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z)))
            << c.label;
        if (!c.changes)
        {
            ExpectNear(FloatsOf(stored), FloatsOf(t->GetLocalRotation()), 0.0f, c.label);
            continue;
        }
        ExpectNear(FloatsOf(c.forward), FloatsOf(t->TransformDirection(Vector3f(0, 0, 1))), kTolerance, c.label);
    }
    // With a usable up vector the turned transform's up axis stays in the plane of forward and up.
    t->SetLocalRotation(turned);
    CallScript(kCalls, "LookAt", t, 1.0f, 1.0f, 5.0f, 0.0f, 1.0f, 0.0f);
    ExpectSameRotation(Quaternionf(0, 0, 0, 1), t->GetLocalRotation(), kTolerance, "straight ahead, up kept");
}

TEST_F(TransformBindings, RotationsAboutAxesFollowTheirSpaceAndIgnoreShortAxes)
{
    Transform* parent = MakeTransform("Parent");
    parent->SetLocalRotation(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2));
    const float quarter = 1.57079633f;
    struct Case
    {
        const char* label;
        const char* which;
        Vector3f axis;
        Quaternionf local;
    };
    // The parent's quarter turn about y takes its -x onto world z: a quarter about world z is a quarter
    // about -x in the parent's space.
    const Case cases[] = {
        {"world axis", "RotateAround", Vector3f(0, 0, 1), Quaternionf(-kHalfSqrt2, 0, 0, kHalfSqrt2)},
        {"world axis, second name", "RotateAroundInternal", Vector3f(0, 0, 1), Quaternionf(-kHalfSqrt2, 0, 0, kHalfSqrt2)},
        {"parent-space axis", "RotateAroundLocal", Vector3f(0, 0, 1), Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2)},
        {"short parent-space axis", "RotateAroundLocal", Vector3f(0.001f, 0, 0), Quaternionf(0, 0, 0, 1)},
        {"zero world axis", "RotateAround", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        Transform* child = MakeTransform("Child", parent);
        child->SetLocalPosition(Vector3f(0, 0, 0));
        EXPECT_EQ("done", StringOf(CallScript(kCalls, "RotateAround", child, c.which, c.axis.x, c.axis.y, c.axis.z, quarter)))
            << c.label;
        ExpectSameRotation(c.local, child->GetLocalRotation(), kTolerance, c.label);
    }
}

// The child sits at the parent's (10, 0, 0), turned with it a quarter about y (s = sqrt(1/2)): its own
// x is the world's -z and its own z the world's x. Each expected pose is worked out by hand from the
// product a * b (b first): a quarter about world x after the parent's turn is (s, 0, 0, s) * (0, s, 0, s)
// = (0.5, 0.5, 0.5, 0.5); a quarter about the child's own x is (0.5, 0.5, -0.5, 0.5).
TEST_F(TransformBindings, TranslateRotateAndTheAxesWorkInTheirSpace)
{
    Transform* parent = MakeTransform("Parent");
    parent->SetLocalPosition(Vector3f(10, 0, 0));
    parent->SetLocalRotation(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2));
    {
        Transform* child = MakeTransform("Child", parent);
        // forward (1, 0, 0), right (0, 0, -1), up (0, 1, 0); Euler (0, 90, 0).
        ExpectNear({1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 90, 0}, Floats("Axes", child), kTolerance, "axes");
    }
    struct Case
    {
        const char* which;
        Vector3f position;
        Quaternionf rotation;
    };
    const Quaternionf parentTurn(0, kHalfSqrt2, 0, kHalfSqrt2);
    const Case cases[] = {
        {"Translate self", Vector3f(12, 0, 0), parentTurn},
        {"Translate world", Vector3f(10, 0, 2), parentTurn},
        {"Translate relative to the parent", Vector3f(12, 0, 0), parentTurn},
        {"Translate relative to nothing", Vector3f(10, 0, 2), parentTurn},
        {"Rotate Euler self", Vector3f(10, 0, 0), Quaternionf(0.5f, 0.5f, -0.5f, 0.5f)},
        {"Rotate Euler world", Vector3f(10, 0, 0), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)},
        {"Rotate axis self", Vector3f(10, 0, 0), Quaternionf(0.5f, 0.5f, -0.5f, 0.5f)},
        {"Rotate axis world", Vector3f(10, 0, 0), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)},
        // From (10, 0, 5) the child lies at (0, 0, -5); a quarter about y takes that to (-5, 0, 0).
        {"RotateAround a point", Vector3f(5, 0, 5), Quaternionf(0, 1, 0, 0)},
        {"SetPositionAndRotation", Vector3f(1, 2, 3), Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2)},
        // Looking along -z is a half turn about y; x onto z is a quarter about -y; y onto x a
        // quarter about -z.
        {"set forward", Vector3f(10, 0, 0), Quaternionf(0, 1, 0, 0)},
        {"set right", Vector3f(10, 0, 0), Quaternionf(0, -kHalfSqrt2, 0, kHalfSqrt2)},
        {"set up", Vector3f(10, 0, 0), Quaternionf(0, 0, -kHalfSqrt2, kHalfSqrt2)},
        {"set eulerAngles", Vector3f(10, 0, 0), Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2)},
    };
    for (const Case& c : cases)
    {
        Transform* child = MakeTransform("Child", parent);
        std::vector<float> pose = ArrayOf<float>(CallScript(kCalls, "Convenience", child, c.which));
        ASSERT_EQ(7u, pose.size()) << c.which;
        ExpectNear({c.position.x, c.position.y, c.position.z}, {pose[0], pose[1], pose[2]}, 1e-4f, c.which);
        ExpectSameRotation(c.rotation, Quaternionf(pose[3], pose[4], pose[5], pose[6]), kTolerance, c.which);
        ExpectSameRotation(c.rotation, child->GetRotation(), kTolerance, c.which);
    }
}

TEST_F(TransformBindings, ChildLookupRaisesOutsideTheChildrenAndFindsInactiveChildren)
{
    Transform* parent = MakeTransform("Parent");
    Transform* first = MakeTransform("First", parent);
    Transform* hidden = MakeTransform("Hidden", parent, false);
    Transform* leaf = MakeTransform("Leaf", first);
    struct Case
    {
        const char* label;
        Transform* t;
        int index;
        Transform* expected;
    };
    const Case cases[] = {
        {"index -1", parent, -1, nullptr}, {"index = count", parent, 2, nullptr}, {"leaf index 0", leaf, 0, nullptr},
        {"index 0", parent, 0, first},     {"index 1", parent, 1, hidden},
    };
    for (const Case& c : cases)
    {
        if (c.expected == nullptr)
        {
            EXPECT_EQ("ZanthException:Transform child out of bounds", StringOf(CallScript(kCalls, "GetChild", c.t, c.index))) << c.label;
            continue;
        }
        EXPECT_EQ(GetManagedWrapper(c.expected), CallScript(kCalls, "GetChildTransform", c.t, c.index)) << c.label;
    }

    EXPECT_EQ(GetManagedWrapper(hidden), CallScript(kCalls, "Find", parent, "Hidden"));
    EXPECT_EQ(GetManagedWrapper(leaf), CallScript(kCalls, "Find", parent, "First/Leaf"));
    EXPECT_EQ(GetManagedWrapper(parent), CallScript(kCalls, "Find", leaf, "../.."));
    EXPECT_EQ(nullptr, CallScript(kCalls, "Find", parent, "Missing"));
    EXPECT_EQ(nullptr, CallScript(kCalls, "Find", parent, ""));

    std::vector<ScriptingObjectPtr> walked = ArrayOf<ScriptingObjectPtr>(CallScript(kCalls, "Children", parent));
    EXPECT_EQ((std::vector<ScriptingObjectPtr>{GetManagedWrapper(first), GetManagedWrapper(hidden)}), walked);

    EXPECT_EQ("true", StringOf(CallScript(kCalls, "IsChildOf", leaf, parent)));
    EXPECT_EQ("true", StringOf(CallScript(kCalls, "IsChildOf", parent, parent)));
    EXPECT_EQ("false", StringOf(CallScript(kCalls, "IsChildOf", parent, leaf)));
    EXPECT_EQ("false", StringOf(CallScript(kCalls, "IsChildOf", hidden, first)));
}

TEST_F(TransformBindings, RootsParentsCountsAndSiblingIndicesOfATree)
{
    Transform* root = MakeTransform("Root");
    Transform* a = MakeTransform("A", root);
    Transform* b = MakeTransform("B", root);
    Transform* leaf = MakeTransform("Leaf", b);
    EXPECT_EQ(GetManagedWrapper(root), CallScript(kCalls, "GetRoot", root));
    EXPECT_EQ(GetManagedWrapper(root), CallScript(kCalls, "GetRoot", leaf));
    EXPECT_EQ(nullptr, CallScript(kCalls, "GetParent", root));
    EXPECT_EQ(GetManagedWrapper(b), CallScript(kCalls, "GetParent", leaf));
    EXPECT_EQ(0, ValueOf<int32_t>(CallScript(kCalls, "GetSiblingIndex", root)));
    EXPECT_EQ(1, ValueOf<int32_t>(CallScript(kCalls, "GetSiblingIndex", b)));
    // Child count twice, then the count of the whole hierarchy.
    EXPECT_EQ((std::vector<int32_t>{2, 2, 4}), ArrayOf<int32_t>(CallScript(kCalls, "Counts", root)));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 4}), ArrayOf<int32_t>(CallScript(kCalls, "Counts", a)));
    EXPECT_EQ((std::vector<int32_t>{0, 0, 4}), ArrayOf<int32_t>(CallScript(kCalls, "Counts", leaf)));
}

TEST_F(TransformBindings, ACapacityBelowTheCountWarnsAndKeepsTheCount)
{
    Transform* root = MakeTransform("Root");
    for (const char* name : {"A", "B", "C", "D"})
        MakeTransform(name, root);
    ASSERT_EQ(5u, root->GetHierarchyCount());
    const std::string warning = "Changing desired transform hierarchy capacity (%d) to the current transform count (5)";
    struct Case
    {
        int requested;
        bool warns;
        uint32_t capacity;
    };
    const Case cases[] = {{12, false, 12}, {1, true, 5}, {5, false, 5}, {-3, true, 5}, {0, true, 5}, {6, false, 6}};
    for (const Case& c : cases)
    {
        const std::string label = "capacity " + std::to_string(c.requested);
        LogCapture log;
        EXPECT_EQ("done", StringOf(CallScript(kCalls, "SetHierarchyCapacity", root, c.requested))) << label;
        char expected[160];
        snprintf(expected, sizeof(expected), warning.c_str(), c.requested);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.warns)
        {
            ASSERT_EQ(1u, entries.size()) << label;
            EXPECT_EQ(expected, entries[0].message) << label;
            EXPECT_EQ(static_cast<uint32_t>(kLogModeWarning), entries[0].mode) << label;
        }
        else
        {
            EXPECT_TRUE(entries.empty()) << label << ": " << (entries.empty() ? "" : entries[0].message);
        }
        EXPECT_EQ(c.capacity, root->GetHierarchyCapacity()) << label;
        EXPECT_EQ(static_cast<int32_t>(c.capacity), ValueOf<int32_t>(CallScript(kCalls, "GetHierarchyCapacity", root))) << label;
        EXPECT_EQ(5u, root->GetHierarchyCount()) << label;
    }
}

TEST_F(TransformBindings, DetachChildrenLeavesRootsThatKeepTheirWorldPoses)
{
    Transform* parent = MakeTransform("Parent");
    parent->SetLocalPosition(Vector3f(5, 0, 0));
    parent->SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
    std::vector<Transform*> children;
    std::vector<Vector3f> world;
    for (int i = 0; i < 3; ++i)
    {
        Transform* child = MakeTransform("Child", parent);
        child->SetLocalPosition(Vector3f(static_cast<float>(i), 1, 0));
        children.push_back(child);
    }
    // (i, 1, 0) turned a quarter about z and moved: (4, i, 0).
    EXPECT_EQ("done", StringOf(CallScript(kCalls, "DetachChildren", parent)));
    EXPECT_EQ(0u, parent->GetChildrenCount());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(nullptr, children[i]->GetParent()) << i;
        ExpectNear({4, static_cast<float>(i), 0}, FloatsOf(children[i]->GetPosition()), kTolerance, "child " + std::to_string(i));
    }
}

TEST_F(TransformBindings, DetachChildrenStepsOverAChildThatCannotMoveAndEnds)
{
    Transform* parent = MakeTransform("Parent");
    // The first child's game object is being destroyed: the hierarchy refuses to move it.
    FlaggableGameObject* doomedObject = nullptr;
    Transform* doomed = MakeFlaggableTransform("Doomed", parent, doomedObject);
    Transform* second = MakeTransform("Second", parent);
    Transform* third = MakeTransform("Third", parent);
    const uint32_t before = doomedObject->GetActivationState();
    doomedObject->SetActivationState(before | kBeingDestroyed);

    {
        // A pass that does not step over the refused child never ends: this bounds it.
        TestWatchdog watchdog("DetachChildren over a child that cannot move", std::chrono::minutes(2));
        EXPECT_EQ("done", StringOf(CallScript(kCalls, "DetachChildren", parent)));
    }
    doomedObject->SetActivationState(before);
    EXPECT_EQ((std::vector<Transform*>{doomed}), ChildrenOf(*parent));
    EXPECT_EQ(nullptr, second->GetParent());
    EXPECT_EQ(nullptr, third->GetParent());
}

TEST_F(TransformBindings, DetachChildrenEndsWhenTheParentIsBeingActivated)
{
    FlaggableGameObject* parentObject = nullptr;
    Transform* parent = MakeFlaggableTransform("Parent", nullptr, parentObject);
    MakeTransform("A", parent);
    MakeTransform("B", parent);
    // The flags an activation pass sets: every move is refused and logged.
    const uint32_t before = parentObject->GetActivationState();
    parentObject->SetActivationState(before | kActivatingChildren);
    LogCapture log;
    EXPECT_EQ("done", StringOf(CallScript(kCalls, "DetachChildren", parent)));
    parentObject->SetActivationState(before);
    EXPECT_EQ(2u, parent->GetChildrenCount());
    EXPECT_EQ(2, log.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."));
}

TEST_F(TransformBindings, HasChangedIsPerNodeUntilTheNextChange)
{
    Transform* parent = MakeTransform("Parent");
    Transform* child = MakeTransform("Child", parent);
    EXPECT_TRUE(ValueOf<bool>(CallScript(kCalls, "GetHasChanged", child)));
    CallScript(kCalls, "SetHasChanged", parent, false);
    EXPECT_FALSE(parent->GetHasChanged());
    EXPECT_TRUE(child->GetHasChanged());
    CallScript(kCalls, "SetHasChanged", child, false);
    EXPECT_FALSE(ValueOf<bool>(CallScript(kCalls, "GetHasChanged", child)));

    // Storing the value already there changes nothing; a zero quaternion stores the identity.
    CallScript(kCalls, "SetLocalRotation", child, 0.0f, 0.0f, 0.0f, 1.0f);
    CallScript(kCalls, "SetLocalPosition", parent, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(parent->GetHasChanged());
    EXPECT_FALSE(child->GetHasChanged());
    child->SetLocalRotation(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2));
    CallScript(kCalls, "SetHasChanged", child, false);
    CallScript(kCalls, "SetLocalRotation", child, 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectNear({0, 0, 0, 1}, FloatsOf(child->GetLocalRotation()), 0.0f, "zero quaternion");
    EXPECT_TRUE(child->GetHasChanged());

    CallScript(kCalls, "SetHasChanged", child, false);
    CallScript(kCalls, "SetPosition", parent, 3.0f, 0.0f, 0.0f);
    EXPECT_TRUE(parent->GetHasChanged());
    EXPECT_TRUE(child->GetHasChanged());
}

TEST_F(TransformBindings, EveryMemberOnADestroyedTransformRaisesTheEmptyNullReference)
{
    Transform* live = MakeTransform("Live");
    live->SetLocalPosition(Vector3f(1, 2, 3));
    Transform* gone = MakeTransform("Gone");
    MakeTransform("GoneChild", gone);
    ScriptingObjectPtr goneWrapper = GetManagedWrapper(gone);
    DestroyObjectWithRules(gone->GetGameObject(), false);

    EXPECT_EQ("", StringOf(CallScript(kCalls, "EveryMemberOnAMissingTransform", goneWrapper, live)));
    // Nothing reached the live transform the refused calls named.
    EXPECT_EQ(0u, live->GetChildrenCount());
    EXPECT_EQ(nullptr, live->GetParent());
    ExpectNear({1, 2, 3}, FloatsOf(live->GetPosition()), 0.0f, "live position");
}

TEST_F(TransformBindings, EveryInternalCallWithANullSelfRaisesTheEmptyNullReference)
{
    // All 44 Transform and 15 RectTransform members, found by reflection rather than listed.
    EXPECT_EQ("", StringOf(CallScript(kCalls, "EveryInternalCallWithANullSelf", "Transform", 44)));
    EXPECT_EQ("", StringOf(CallScript(kCalls, "EveryInternalCallWithANullSelf", "RectTransform", 15)));
}

TEST_F(TransformBindings, TransformResultsAreTheWrappersTheTransformsKeep)
{
    Transform* parent = MakeTransform("Parent");
    Transform* child = MakeTransform("Child", parent);
    // No wrapper yet: the first answer makes the one the transform keeps from then on.
    ASSERT_EQ(nullptr, parent->GetCachedScriptingObject());
    ScriptingObjectPtr made = CallScript(kCalls, "GetParent", child);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, parent->GetCachedScriptingObject());
    EXPECT_EQ(made, CallScript(kCalls, "GetRoot", child));
    EXPECT_EQ(made, CallScript(kCalls, "GetParent", child));
}
} // namespace
