#include "Runtime/Platform/Linux/Joysticks/VirtualJoystickRegistry.h"

#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
double g_RegistryNow = 0.0;
double RegistryNow()
{
    return g_RegistryNow;
}

class VirtualJoystickRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        ASSERT_NE(nullptr, GetVirtualJoystickRegistry());
        m_Registry = GetVirtualJoystickRegistry();
        *m_Registry = VirtualJoystickRegistry();
        g_RegistryNow = 10.0;
        SetVirtualJoystickClock(&RegistryNow);
        SetJoystickUdevSource(kJoystickUdevNone);
        m_Devices.Add("/dev/input/js0").name = "First";
        m_Devices.Add("/dev/input/js1").name = "Second";
        QuietConsole quiet;
        InitJoystickTable();
    }
    void TearDown() override
    {
        *m_Registry = VirtualJoystickRegistry();
        GetJoystickTable().joystickDevices.clear();
        SetJoystickUdevSource(kJoystickUdevSystem);
        SetVirtualJoystickClock(nullptr);
    }

    ScriptedInputDevices m_Devices;
    VirtualJoystickRegistry* m_Registry = nullptr;
};

TEST_F(VirtualJoystickRegistryTest, DevicesAreNumberedAfterThePhysicalJoysticks)
{
    EXPECT_EQ(2, FindOrAddVirtualJoystick("Left Hand"));
    EXPECT_EQ(2, FindOrAddVirtualJoystick("Left Hand"));
    EXPECT_EQ(2, FindVirtualJoystick("Left Hand"));
    EXPECT_EQ(3, FindOrAddVirtualJoystick("Right Hand"));
    EXPECT_EQ(2u, m_Registry->virtualJoysticks.size());
    EXPECT_EQ((std::vector<std::string>{"First", "Second"}), m_Registry->physicalNames);
    EXPECT_EQ(10.0, m_Registry->lastPhysicalRefresh);
    EXPECT_EQ(-1, m_Registry->GetIndex(nullptr, true));
    EXPECT_EQ(2u, m_Registry->virtualJoysticks.size());
}

TEST_F(VirtualJoystickRegistryTest, AnUnknownFindAddsNothingAndDoesNotRefresh)
{
    EXPECT_EQ(-1, FindVirtualJoystick("Left Hand"));
    EXPECT_TRUE(m_Registry->virtualJoysticks.empty());
    EXPECT_TRUE(m_Registry->physicalNames.empty());
    EXPECT_EQ(-2.0, m_Registry->lastPhysicalRefresh);
    EXPECT_EQ(2, FindOrAddVirtualJoystick("Left Hand"));
}

TEST_F(VirtualJoystickRegistryTest, PhysicalNamesAreRefreshedAtMostOnceASecond)
{
    EXPECT_EQ(2, FindOrAddVirtualJoystick("Left Hand"));
    m_Devices.Add("/dev/input/js2").name = "Third";
    {
        QuietConsole quiet;
        InitJoystickTable();
    }
    g_RegistryNow = 11.0;
    EXPECT_EQ(2, FindVirtualJoystick("Left Hand"));
    g_RegistryNow = 11.25;
    EXPECT_EQ(3, FindVirtualJoystick("Left Hand"));
    EXPECT_EQ(11.25, m_Registry->lastPhysicalRefresh);
}

TEST_F(VirtualJoystickRegistryTest, DisconnectedDevicesKeepTheirIndexAndListAnEmptyName)
{
    FindOrAddVirtualJoystick("Left Hand");
    FindOrAddVirtualJoystick("Right Hand");
    SetVirtualJoystickConnected("Left Hand", false);
    SetVirtualJoystickConnected("Nobody", false);
    std::vector<std::string> names = {"stale"};
    GetVirtualJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"", "Right Hand"}), names);
    EXPECT_EQ(2, FindVirtualJoystick("Left Hand"));
    SetVirtualJoystickConnected("Left Hand", true);
    GetVirtualJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"Left Hand", "Right Hand"}), names);
}
// The clean-up runs at the very end, but owners of virtual devices may still ask afterwards: they
// must find no registry rather than the freed one.
TEST_F(VirtualJoystickRegistryTest, AfterTheCleanUpNoRegistryIsLeftAndCallsFindNothing)
{
    RunChecksInChildProcess([] {
        EXPECT_EQ(2, FindOrAddVirtualJoystick("Left Hand"));
        ExecuteRuntimeCleanups();
        EXPECT_EQ(nullptr, GetVirtualJoystickRegistry());
        EXPECT_EQ(-1, FindOrAddVirtualJoystick("Left Hand"));
        EXPECT_EQ(-1, FindVirtualJoystick("Left Hand"));
        SetVirtualJoystickConnected("Left Hand", false);
        std::vector<std::string> names = {"stale"};
        GetVirtualJoystickNames(names);
        EXPECT_TRUE(names.empty());
    });
}
} // namespace
