#include "Runtime/VR/Module/TrackingState.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Platform/Linux/Joysticks/VirtualJoystickRegistry.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const bool g_InputClassHooksForTests = (AddCoreClassHookInstallerForTests(&InputManager::InstallClassHooks), true);

// What the test plug-in reports: its nodes and controllers, and what the state told it.
struct ScriptedPlugin
{
    std::vector<NodeRecord> nodes;
    bool neverEnds = false;
    int queries = 0;
    int resets = 0;
    std::vector<int32_t> registered;
    std::vector<ControllerRecord> controllers;
};
ScriptedPlugin* g_Plugin = nullptr;

bool QueryNode(int32_t index, NodeRecord* record)
{
    ++g_Plugin->queries;
    if (g_Plugin->neverEnds)
    {
        std::snprintf(record->name, sizeof(record->name), "node%d", static_cast<int>(index));
        return true;
    }
    if (index < 0 || static_cast<size_t>(index) >= g_Plugin->nodes.size())
        return false;
    *record = g_Plugin->nodes[static_cast<size_t>(index)];
    return true;
}
void NodesReset()
{
    ++g_Plugin->resets;
}
void TransformRegistered(int32_t id, float, float, float, float, float, float, float)
{
    g_Plugin->registered.push_back(id);
}
void QueryControllers(ControllerRecord* records, int32_t capacity)
{
    for (size_t i = 0; i < g_Plugin->controllers.size() && static_cast<int32_t>(i) < capacity; ++i)
    {
        ControllerRecord& record = records[i];
        const ControllerRecord& source = g_Plugin->controllers[i];
        std::memcpy(record.name, source.name, sizeof(record.name));
        for (int b = 0; b < 20; ++b)
            if (source.buttons[b] != 0)
                record.buttons[b] = source.buttons[b] == 200 ? 0 : source.buttons[b];
        for (int a = 0; a < 28; ++a)
            if (source.axes[a] != 0.0f)
                record.axes[a] = source.axes[a];
    }
}

NodeRecord Node(const char* name, Vector3f position, Quaternionf rotation = Quaternionf::kIdentity)
{
    NodeRecord record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.name, name, sizeof(record.name));
    record.position[0] = position.x;
    record.position[1] = position.y;
    record.position[2] = position.z;
    record.rotation[0] = rotation.x;
    record.rotation[1] = rotation.y;
    record.rotation[2] = rotation.z;
    record.rotation[3] = rotation.w;
    return record;
}

// Button values of a scripted controller: 0 leaves the engine's "no value", 200 stands for 0 (up).
ControllerRecord Controller(const char* name)
{
    ControllerRecord record;
    std::memset(&record, 0, sizeof(record));
    std::strncpy(record.name, name, sizeof(record.name) - 1);
    return record;
}

std::vector<std::string> NamesOf(const TrackingState& state)
{
    std::vector<std::string> names;
    state.GetNodeNames(names);
    return names;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-6f);
    EXPECT_NEAR(expected.y, actual.y, 1e-6f);
    EXPECT_NEAR(expected.z, actual.z, 1e-6f);
}

class TrackingStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Plugin = &m_Plugin;
        std::memset(&m_Info, 0, sizeof(m_Info));
        m_Info.nodeQuery = &QueryNode;
        m_Info.nodesReset = &NodesReset;
        m_Info.transformRegistered = &TransformRegistered;
        m_Info.controllerQuery = &QueryControllers;
        m_State.Init(&m_Info);
    }
    void TearDown() override
    {
        for (Transform* transform : m_Transforms)
            DestroyObjectNow(transform);
        g_Plugin = nullptr;
    }

    Transform* MakeTransform(Vector3f position, Quaternionf rotation)
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation);
        transform->BuildHierarchy();
        m_Transforms.push_back(transform);
        return transform;
    }

    ScriptedPlugin m_Plugin;
    VRDeviceInfo m_Info;
    TrackingState m_State;
    std::vector<Transform*> m_Transforms;
};

TEST_F(TrackingStateTest, InitMakesTheThreeEyeNodesAndTellsThePlugin)
{
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"}), NamesOf(m_State));
    EXPECT_EQ(1, m_Plugin.resets);
    EXPECT_FLOAT_EQ(0.0f, m_State.GetEyeSeparation());
}

TEST_F(TrackingStateTest, CenterEyeFollowsTheTwoEyes)
{
    const float h = std::sqrt(0.5f);
    const Quaternionf turned(0.0f, h, 0.0f, h);
    struct Case
    {
        Quaternionf left, right;
        Vector3f leftPosition, rightPosition;
        Vector3f center;
        Quaternionf centerRotation;
        float separation;
    };
    const Case cases[] = {
        {Quaternionf::kIdentity, Quaternionf::kIdentity, {-0.032f, 0, 0}, {0.032f, 0, 0}, {0, 0, 0}, Quaternionf::kIdentity, 0.064f},
        // q and -q are one orientation: the centre is q, not a zero quaternion.
        {turned, -turned, {-0.032f, 1, 0}, {0.032f, 1, 0}, {0, 1, 0}, turned, 0.0f},
        // Rotations of length zero give the identity instead of a division by zero.
        {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0), {0, 0, 0}, {0.064f, 0, 0}, {0.032f, 0, 0}, Quaternionf::kIdentity, 0.064f},
    };
    for (const Case& c : cases)
    {
        m_Plugin.nodes = {Node("HMD1_LeftEye", c.leftPosition, c.left), Node("HMD1_RightEye", c.rightPosition, c.right),
                          Node("HMD1_CenterEye", {5, 5, 5})};
        m_State.UpdateNodes();
        const NodePose& center = m_State.GetNodes().at("HMD1_CenterEye");
        ExpectNear(c.center, center.position);
        EXPECT_TRUE(CompareApproximately(c.centerRotation, center.rotation, 1e-6f))
            << center.rotation.x << " " << center.rotation.y << " " << center.rotation.z << " " << center.rotation.w;
        if (c.separation > 0.0f)
        {
            EXPECT_NEAR(c.separation, m_State.GetEyeSeparation(), 1e-6f);
        }
    }
}

// Updates look a node up first where its index found it last time: nodes that move between
// indexes, leave and come back, or are reported twice in one update still get their own poses.
TEST_F(TrackingStateTest, NodesThatChangePlaceBetweenUpdatesKeepTheirOwnPoses)
{
    struct Step
    {
        std::vector<NodeRecord> reported;
        // Each kept tracker with the x of its pose; the three eye nodes are always there too.
        std::vector<std::pair<std::string, float>> expected;
    };
    const Step steps[] = {
        {{Node("A", {1, 0, 0}), Node("B", {2, 0, 0}), Node("C", {3, 0, 0})}, {{"A", 1}, {"B", 2}, {"C", 3}}},
        {{Node("C", {4, 0, 0}), Node("A", {5, 0, 0})}, {{"A", 5}, {"C", 4}}},
        {{Node("B", {6, 0, 0}), Node("A", {7, 0, 0}), Node("C", {8, 0, 0})}, {{"A", 7}, {"B", 6}, {"C", 8}}},
        {{Node("B", {9, 0, 0}), Node("A", {10, 0, 0}), Node("C", {11, 0, 0})}, {{"A", 10}, {"B", 9}, {"C", 11}}},
        // The same name twice: the later record's pose, one node.
        {{Node("B", {12, 0, 0}), Node("B", {13, 0, 0})}, {{"B", 13}}},
        {{Node("A", {14, 0, 0}), Node("B", {15, 0, 0})}, {{"A", 14}, {"B", 15}}},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        SCOPED_TRACE(i);
        m_Plugin.nodes = steps[i].reported;
        m_State.UpdateNodes();
        std::vector<std::string> names = {"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"};
        for (const auto& node : steps[i].expected)
        {
            names.push_back(node.first);
            EXPECT_FLOAT_EQ(node.second, m_State.GetNodePosition(node.first, 0).x) << node.first;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, NamesOf(m_State));
    }
}

TEST_F(TrackingStateTest, NodesThatAreNoLongerReportedAreErasedButTheEyesStay)
{
    const std::string longName(63, 'h');
    m_Plugin.nodes = {Node("HMD1_LeftHand", {1, 0, 0}), Node(longName.c_str(), {0, 2, 0})};
    m_State.UpdateNodes();
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_LeftHand", "HMD1_RightEye", longName}),
              NamesOf(m_State));
    ExpectNear({0, 2, 0}, m_State.GetNodePosition(longName, 0));

    m_Plugin.nodes.clear();
    m_State.UpdateNodes();
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"}), NamesOf(m_State));

    // An update with nothing to erase, so that the centre eye is the only node the next sweep takes.
    m_State.UpdateNodes();
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"}), NamesOf(m_State));

    // Without a query the sweep still runs, and the eyes the device reads stay.
    const auto query = m_Info.nodeQuery;
    m_Info.nodeQuery = nullptr;
    m_State.UpdateNodes();
    m_State.UpdateNodes();
    EXPECT_EQ((std::vector<std::string>{"HMD1_LeftEye", "HMD1_RightEye"}), NamesOf(m_State));
    EXPECT_FLOAT_EQ(0.0f, m_State.GetEyeSeparation());

    // The erased centre eye comes back with the query, between the eyes again.
    m_Info.nodeQuery = query;
    m_Plugin.nodes = {Node("HMD1_LeftEye", {-0.032f, 1, 0}), Node("HMD1_RightEye", {0.032f, 1, 0})};
    m_State.UpdateNodes();
    ASSERT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"}), NamesOf(m_State));
    ExpectNear({0, 1, 0}, m_State.GetNodes().at("HMD1_CenterEye").position);
}

TEST_F(TrackingStateTest, RecordNamesAreReadAsAtMostSixtyFourBytes)
{
    NodeRecord unterminated = Node("", {0, 0, 3});
    std::memset(unterminated.name, 'x', sizeof(unterminated.name));
    m_Plugin.nodes = {unterminated};
    m_State.UpdateNodes();
    ExpectNear({0, 0, 3}, m_State.GetNodePosition(std::string(64, 'x'), 0));
}

TEST_F(TrackingStateTest, QueryThatNeverEndsStopsAfterTwoHundredFiftySixNodes)
{
    m_Plugin.neverEnds = true;
    m_State.UpdateNodes();
    EXPECT_EQ(TrackingState::kMaxNodes, m_Plugin.queries);
    EXPECT_EQ(static_cast<size_t>(TrackingState::kMaxNodes) + 3, m_State.GetNodes().size());
}

TEST_F(TrackingStateTest, NodePosesApplyOnTopOfTheRecordedTransformPose)
{
    const float h = std::sqrt(0.5f);
    Transform* head = MakeTransform({0, 1.8f, 0}, Quaternionf(0, h, 0, h));
    const int32_t id = head->GetInstanceID();
    m_Plugin.nodes = {Node("HMD1_LeftEye", {0, 0, 0.1f}), Node("HMD1_RightEye", {0, 0, 0.1f})};
    m_State.UpdateNodes();
    m_State.RegisterTransform(id);

    ExpectNear({0.1f, 1.8f, 0.0f}, m_State.GetNodePosition("HMD1_CenterEye", id));
    EXPECT_TRUE(CompareApproximately(Quaternionf(0, h, 0, h), m_State.GetNodeRotation("HMD1_CenterEye", id), 1e-6f));
    // A missing node gives zero and identity even for a registered transform.
    ExpectNear({0, 0, 0}, m_State.GetNodePosition("HMD1_Nothing", id));
    EXPECT_EQ(Quaternionf::kIdentity, m_State.GetNodeRotation("HMD1_Nothing", id));
    // Without a transform the node's own pose.
    ExpectNear({0, 0, 0.1f}, m_State.GetNodePosition("HMD1_CenterEye", 0));

    // The view matrix maps the tracked eye's world position to the origin, looking down -z.
    const Matrix4x4f view = m_State.GetNodeViewMatrix("HMD1_CenterEye", id);
    ExpectNear({0, 0, 0}, view.MultiplyPoint3(Vector3f(0.1f, 1.8f, 0.0f)));

    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1, 1, -1));
    EXPECT_TRUE(CompareApproximately(flip, m_State.GetNodeViewMatrix("HMD1_Nothing", 0), 0.0f));
}

// A node's view takes its rotation normalised: twice the quarter turn sees as the quarter turn, and
// a rotation of length zero as none.
TEST_F(TrackingStateTest, ANodesViewTakesItsRotationNormalisedAndAZeroOneAsNoTurn)
{
    const float h = std::sqrt(0.5f);
    const Quaternionf turned(0.0f, h, 0.0f, h);
    m_Plugin.nodes = {Node("Turned", {1, 2, 3}, turned), Node("Doubled", {1, 2, 3}, turned * 2.0f),
                      Node("Zero", {1, 2, 3}, Quaternionf(0, 0, 0, 0))};
    m_State.UpdateNodes();
    EXPECT_TRUE(CompareApproximately(m_State.GetNodeViewMatrix("Turned", 0), m_State.GetNodeViewMatrix("Doubled", 0), 1e-6f));
    // Unturned: the node's position goes to the origin and the view looks down -z.
    Matrix4x4f expected;
    expected.MakeScale(Vector3f(1, 1, -1));
    expected.Translate(Vector3f(-1, -2, -3));
    EXPECT_TRUE(CompareApproximately(expected, m_State.GetNodeViewMatrix("Zero", 0), 1e-6f));
}

TEST_F(TrackingStateTest, RegistrationIsKeptUntilTheTransformsAreRestored)
{
    Transform* camera = MakeTransform({1, 2, 3}, Quaternionf::kIdentity);
    const int32_t id = camera->GetInstanceID();
    m_State.RegisterTransform(id);
    camera->SetLocalPosition(Vector3f(7, 7, 7));
    m_State.RegisterTransform(id);
    m_State.RegisterTransform(0);
    EXPECT_EQ((std::vector<int32_t>{id}), m_Plugin.registered);
    ExpectNear({1, 2, 3}, m_State.GetTransformRecord(id).position);

    m_State.RestoreTransforms();
    ExpectNear({1, 2, 3}, camera->GetLocalPosition());
    // The registration is gone: the next one records the pose as it is now.
    ExpectNear({0, 0, 0}, m_State.GetTransformRecord(id).position);
    camera->SetLocalPosition(Vector3f(4, 5, 6));
    m_State.RegisterTransform(id);
    ExpectNear({4, 5, 6}, m_State.GetTransformRecord(id).position);
}

class TrackedControllersTest : public TrackingStateTest
{
protected:
    void SetUp() override
    {
        TrackingStateTest::SetUp();
        BindManagerSlotClasses();
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        SetGlobalManager(kInputManagerSlot, m_Input);
        BuildKeyNameMap();
    }
    void TearDown() override
    {
        SetGlobalManager(kInputManagerSlot, nullptr);
        DestroyObjectNow(m_Input);
        TrackingStateTest::TearDown();
    }

    bool Key(int joystick, int button) const
    {
        return m_Input->GetKey(static_cast<uint32_t>(JoystickButtonToKeyCode(joystick, button)));
    }

    InputManager* m_Input = nullptr;
};

TEST_F(TrackedControllersTest, ControllersFeedTheirJoysticksAndTheAnyJoystickButtons)
{
    ControllerRecord first = Controller("vr test left");
    first.buttons[1] = 1;
    first.axes[2] = 0.5f;
    ControllerRecord second = Controller("vr test right");
    second.buttons[1] = 200;
    m_Plugin.controllers = {first, second};
    m_State.UpdateControllers();

    const int left = FindVirtualJoystick("vr test left") + 1;
    const int right = FindVirtualJoystick("vr test right") + 1;
    ASSERT_GT(left, 0);
    ASSERT_EQ(left + 1, right);
    EXPECT_TRUE(Key(left, 1));
    EXPECT_FALSE(Key(right, 1));
    EXPECT_TRUE(Key(0, 1));
    EXPECT_FALSE(Key(left, 0));
    EXPECT_FLOAT_EQ(0.5f, m_Input->GetJoystickPosition(left, 2));
    EXPECT_FLOAT_EQ(0.0f, m_Input->GetJoystickPosition(right, 2));

    // A controller no longer reported stays known and is reported as not connected.
    m_Plugin.controllers = {Controller("vr test right")};
    m_State.UpdateControllers();
    EXPECT_EQ((std::map<std::string, bool>{{"vr test left", false}, {"vr test right", true}}), m_State.GetControllers());
    std::vector<std::string> connected;
    GetVirtualJoystickNames(connected);
    EXPECT_NE(connected.end(), std::find(connected.begin(), connected.end(), "vr test right"));
    EXPECT_EQ(connected.end(), std::find(connected.begin(), connected.end(), "vr test left"));

    // An empty first record touches nothing and reports every controller gone.
    m_Plugin.controllers.clear();
    m_State.UpdateControllers();
    EXPECT_EQ((std::map<std::string, bool>{{"vr test left", false}, {"vr test right", false}}), m_State.GetControllers());
    EXPECT_TRUE(Key(left, 1));
}
} // namespace
