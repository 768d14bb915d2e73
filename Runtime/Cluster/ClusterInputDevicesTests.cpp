// The cluster input devices against the test tracker server on 127.0.0.1: devices made on first
// read and shared by key, the change reports landing in the records, the master-only polling and
// the connection check.

#include "Platform/VRPNKit/VRPNKit.h"
#include "Runtime/Cluster/ClusterInputDevices.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Cluster/ClusterModule.h"
#include "Runtime/Cluster/Testing/ClusterTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Transport/Testing/TransportTestSupport.h"
#include "Tools/Testing/VRPNServer/VRPNServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// A cluster interface of a fixed role.
class RoleInterface : public ClusterInterface
{
public:
    explicit RoleInterface(bool master) : m_Master(master) {}
    bool IsFrameSynchronised() override { return true; }
    bool SynchroniseFrame() override { return true; }
    bool IsMasterOfCluster() override { return m_Master; }

private:
    bool m_Master;
};

class ClusterInputDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Server.Start());
        m_Address = m_Server.Address();
        CreateClusterInputDeviceRegistry();
        m_PreviousInterface = GetClusterInterface();
        m_PreviousManager = GetGlobalManager(kClusterInputManagerSlot);
        SetClusterInterface(&m_Master);
        m_Manager = static_cast<ClusterInputManager*>(
            Object::CreateByFactory(&g_ClusterInputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Manager);
        SetGlobalManager(kClusterInputManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        DestroyClusterInputDeviceRegistry();
        SetGlobalManager(kClusterInputManagerSlot, m_PreviousManager);
        DestroyObjectNow(m_Manager);
        SetClusterInterface(m_PreviousInterface);
        m_Server.Stop();
    }
    ClusterInputDeviceRegistry& Registry() { return *GetClusterInputDeviceRegistry(); }
    // Waits until the server has `count` subscriptions to the device; false at once when the
    // registry holds no device record under `key`, since no remote exists to subscribe.
    bool UntilSubscribed(const char* device, const char* key, int count = 1)
    {
        return m_Server.WaitForSubscriptions(device, count, [&] { return Registry().Find(key) == nullptr; });
    }
    // Runs the frame's device update until the condition holds; false after an answer time, and at
    // once when two updates have run since every report the server sent lay at its client: the
    // first reads the reports into the device records, the second the records into the inputs, so a
    // condition still false then never holds.
    bool UpdateUntil(const std::function<bool()>& condition)
    {
        int updatesSinceDelivered = -1;
        return TransportTest::WaitUntil(
            condition,
            [&] {
                if (updatesSinceDelivered < 0 && m_Server.Delivered())
                    updatesSinceDelivered = 0;
                Registry().Update();
                if (updatesSinceDelivered >= 0)
                    ++updatesSinceDelivered;
            },
            [&] { return updatesSinceDelivered >= 2; });
    }

    VRPNServer m_Server;
    std::string m_Address;
    RoleInterface m_Master{true};
    ClusterInterface* m_PreviousInterface = nullptr;
    Object* m_PreviousManager = nullptr;
    ClusterInputManager* m_Manager = nullptr;
};

TEST_F(ClusterInputDevicesTest, AnAnalogReportOf40ChannelsFillsTheFirst32)
{
    ASSERT_TRUE(m_Manager->AddInput("Last", "Stick", m_Address.c_str(), 31, kClusterInputAxis));
    ASSERT_TRUE(m_Manager->AddInput("Beyond", "Stick", m_Address.c_str(), 35, kClusterInputAxis));
    Registry().Update();
    ASSERT_TRUE(UntilSubscribed("Stick", "axisStick"));
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->CheckConnectionToServer("Last"); }));
    std::vector<double> channels;
    for (int i = 0; i < 40; ++i)
        channels.push_back(i + 0.25);
    m_Server.SendAnalog("Stick", channels);
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->FindInput("Last")->GetAxis() == 31.25f; }));
    EXPECT_EQ(0.0f, m_Manager->FindInput("Beyond")->GetAxis()) << "an index past 31 reads the default";
    EXPECT_EQ(0.25f, Registry().ReadAxis("axisStick", "Stick", m_Address.c_str(), 0));

    // A shorter report changes only its channels.
    m_Server.SendAnalog("Stick", {5.0, 6.0, 7.0});
    ASSERT_TRUE(UpdateUntil([&] { return Registry().ReadAxis("axisStick", "Stick", m_Address.c_str(), 2) == 7.0f; }));
    EXPECT_EQ(31.25f, Registry().ReadAxis("axisStick", "Stick", m_Address.c_str(), 31));
    // A record is read only as its own kind, whatever key a caller reaches it under.
    EXPECT_FALSE(Registry().ReadButton("axisStick", "Stick", m_Address.c_str(), 3));
}

TEST_F(ClusterInputDevicesTest, AButtonReadsFalseUntilItsFirstReportAndDropsButtonsOutsideTheRecord)
{
    ASSERT_TRUE(m_Manager->AddInput("Fire", "Pad", m_Address.c_str(), 3, kClusterInputButton));
    Registry().Update();
    ASSERT_TRUE(UntilSubscribed("Pad", "buttonPad"));
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->CheckConnectionToServer("Fire"); }));
    for (int frame = 0; frame < 5; ++frame)
        Registry().Update();
    EXPECT_FALSE(m_Manager->FindInput("Fire")->GetButton());
    m_Server.SendButton("Pad", 40, 1);
    m_Server.SendButton("Pad", -1, 1);
    m_Server.SendRaw("Pad", "B Pad 3");
    m_Server.SendButton("Pad", 3, 2);
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->FindInput("Fire")->GetButton(); }));
    for (int button = 0; button < kClusterDeviceItemCount; ++button)
        EXPECT_EQ(button == 3, Registry().ReadButton("buttonPad", "Pad", m_Address.c_str(), button)) << button;
    EXPECT_EQ(0.0f, Registry().ReadAxis("buttonPad", "Pad", m_Address.c_str(), 0)) << "a button record is no axis";

    // Released, then pressed with the state 1 that servers send.
    m_Server.SendButton("Pad", 3, 0);
    EXPECT_TRUE(UpdateUntil([&] { return !m_Manager->FindInput("Fire")->GetButton(); }));
    m_Server.SendButton("Pad", 3, 1);
    EXPECT_TRUE(UpdateUntil([&] { return m_Manager->FindInput("Fire")->GetButton(); }));
}

TEST_F(ClusterInputDevicesTest, TrackerSensorsTakePositionAndRotation)
{
    ASSERT_TRUE(m_Manager->AddInput("Head", "Tracker0", m_Address.c_str(), 2, kClusterInputTracker));
    Registry().Update();
    EXPECT_EQ(1.0f, m_Manager->FindInput("Head")->GetTrackerRotation().w) << "the record starts at the identity";
    ASSERT_TRUE(UntilSubscribed("Tracker0", "trackerTracker0"));
    const double position[3] = {1.5, -2.0, 3.0};
    const double rotation[4] = {0.0, 0.6, 0.0, 0.8};
    m_Server.SendTracker("Tracker0", 2, position, rotation);
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->FindInput("Head")->GetTrackerPosition().x == 1.5f; }));
    const ClusterInput& head = *m_Manager->FindInput("Head");
    EXPECT_EQ(-2.0f, head.GetTrackerPosition().y);
    EXPECT_EQ(0.6f, head.GetTrackerRotation().y);
    EXPECT_EQ(0.8f, head.GetTrackerRotation().w);
}

TEST_F(ClusterInputDevicesTest, InputsOfOneTypeAndDeviceShareADeviceAndTypesDoNot)
{
    ASSERT_TRUE(m_Manager->AddInput("A", "Joy", m_Address.c_str(), 0, kClusterInputAxis));
    ASSERT_TRUE(m_Manager->AddInput("B", "Joy", "127.0.0.1:1", 1, kClusterInputAxis));
    ASSERT_TRUE(m_Manager->AddInput("C", "Joy", m_Address.c_str(), 0, kClusterInputButton));
    ASSERT_TRUE(m_Manager->AddInput("NoServer", "Joy", "", 0, kClusterInputAxis));
    ASSERT_TRUE(m_Manager->AddInput("Script", "Joy", m_Address.c_str(), 0, kClusterInputCustom));
    m_Manager->FindInput("Script")->SetAxis(6.0f);
    Registry().Update();
    EXPECT_NE(nullptr, Registry().Find("axisJoy"));
    EXPECT_NE(nullptr, Registry().Find("buttonJoy"));
    EXPECT_EQ(nullptr, Registry().Find("customJoy"));
    // Both remotes bear "Joy@<server>", made with the address of the input updated first.
    ASSERT_TRUE(UntilSubscribed("Joy", "buttonJoy", 2));
    m_Server.SendAnalog("Joy", {0.5, 0.75});
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->FindInput("B")->GetAxis() == 0.75f; }));
    EXPECT_EQ(0.5f, m_Manager->FindInput("A")->GetAxis());
    EXPECT_EQ(6.0f, m_Manager->FindInput("Script")->GetAxis()) << "updates never touch custom inputs";
    EXPECT_FALSE(m_Manager->CheckConnectionToServer("Script"));
    EXPECT_FALSE(m_Manager->CheckConnectionToServer("Missing"));
}

TEST_F(ClusterInputDevicesTest, ASlaveNeverPollsAndMakesNoDevice)
{
    RoleInterface slave(false);
    SetClusterInterface(&slave);
    ASSERT_TRUE(m_Manager->AddInput("A", "Joy", m_Address.c_str(), 0, kClusterInputAxis));
    m_Manager->FindInput("A")->SetAxis(2.0f);
    for (int frame = 0; frame < 10; ++frame)
        Registry().Update();
    EXPECT_EQ(nullptr, Registry().Find("axisJoy"));
    EXPECT_EQ(2.0f, m_Manager->FindInput("A")->GetAxis());
    EXPECT_EQ(0, m_Server.Subscriptions("Joy"));
    SetClusterInterface(&m_Master);
}

TEST_F(ClusterInputDevicesTest, ADeviceWhoseServerGoesAwayKeepsItsValuesAndReportsDisconnected)
{
    ASSERT_TRUE(m_Manager->AddInput("A", "Joy", m_Address.c_str(), 0, kClusterInputAxis));
    Registry().Update();
    ASSERT_TRUE(UntilSubscribed("Joy", "axisJoy"));
    m_Server.SendAnalog("Joy", {1.25});
    ASSERT_TRUE(UpdateUntil([&] { return m_Manager->FindInput("A")->GetAxis() == 1.25f; }));
    m_Server.Stop();
    ASSERT_TRUE(UpdateUntil([&] { return !m_Manager->CheckConnectionToServer("A"); }));
    EXPECT_EQ(1.25f, m_Manager->FindInput("A")->GetAxis());
}
