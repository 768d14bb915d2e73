#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"

#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Runtime/Platform/Linux/Joysticks/BuiltinControllerMappings.h"
#include "Runtime/Platform/Linux/Joysticks/Testing/JoystickSysfsTree.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <linux/input.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class JoystickTableTest : public testing::Test
{
protected:
    void SetUp() override { SetJoystickUdevSource(kJoystickUdevNone); }
    void TearDown() override
    {
        // Leaves no scripted descriptor in the table for the next test.
        GetJoystickTable().joystickDevices.clear();
        SetJoystickUdevSource(kJoystickUdevSystem);
    }

    ScriptedInputDevices m_Devices;
};

TEST_F(JoystickTableTest, NodesWithoutLibudevAreNumberedInScanOrder)
{
    m_Devices.Add("/dev/input/js5").name = "Pad Five";
    m_Devices.Add("/dev/input/js0").name = "Pad Zero";
    m_Devices.Add("/dev/input/js2").openError = EACCES;
    ScriptedInputDevice& big = m_Devices.Add("/dev/input/js255");
    big.name = "Big";
    big.axes = 32;
    m_Devices.Add("/dev/input/js256").name = "Beyond the scan";

    ConsoleCapture console;
    InitJoystickTable();
    const std::string output = console.Output();
    EXPECT_EQ(std::string::npos, output.find("Using libudev")) << output;
    EXPECT_EQ(0u, output.find("\n\nImporting game controller configs\n")) << output;
    const size_t first = output.find("Assigning joystick 1\n");
    const size_t second = output.find("Assigning joystick 2\n");
    const size_t third = output.find("Assigning joystick 3\n");
    ASSERT_NE(std::string::npos, first) << output;
    ASSERT_NE(std::string::npos, second) << output;
    ASSERT_NE(std::string::npos, third) << output;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(std::string::npos, output.find("Assigning joystick 4")) << output;
    // The refused node got no number and moved no counter.
    EXPECT_NE(std::string::npos, output.find("/dev/input/js2")) << output;

    std::vector<std::string> names = {"stale"};
    GetJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"Pad Zero", "Pad Five", "Big"}), names);
    const JoystickTable& table = GetJoystickTable();
    ASSERT_EQ(3u, table.joystickDevices.size());
    const JoystickDevice& zero = table.joystickDevices.at(1);
    EXPECT_EQ(1, zero.number);
    EXPECT_TRUE(zero.active);
    EXPECT_EQ("/dev/input/js0", zero.devicePath);
    EXPECT_EQ("00000000000000000000000000000000", zero.guid);
    EXPECT_EQ(101, zero.fd);
    EXPECT_EQ(0, zero.configured);
    EXPECT_EQ(28, table.joystickDevices.at(3).axisCount);
    EXPECT_FALSE(IsJoystickPreconfigured("Pad Zero"));
    EXPECT_FALSE(IsJoystickPreconfigured("Nobody"));
}

TEST_F(JoystickTableTest, DiscoveryAgainClosesTheFirstOnesDevices)
{
    ScriptedInputDevice& pad = m_Devices.Add("/dev/input/js0");
    InitJoystickTable();
    EXPECT_EQ(0, pad.closes);
    InitJoystickTable();
    EXPECT_EQ(1, pad.closes);
    ASSERT_EQ(1u, GetJoystickTable().joystickDevices.size());
    EXPECT_EQ(100, GetJoystickTable().joystickDevices.at(1).fd);
}

TEST_F(JoystickTableTest, PassReadsActiveDevicesOnlyAndInactiveOnesKeepTheirValues)
{
    ScriptedInputDevice& first = m_Devices.Add("/dev/input/js0");
    ScriptedInputDevice& second = m_Devices.Add("/dev/input/js1");
    InitJoystickTable();
    JoystickDevice& one = JoystickAt(1);
    JoystickDevice& two = JoystickAt(2);
    two.active = false;
    two.buttons[1] = 1;
    first.AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON, 1, 1)});
    second.AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON, 0, 1)});
    const int secondReads = second.readCalls;
    PollJoystickDevices();
    EXPECT_EQ(1, one.buttons[1]);
    EXPECT_EQ(secondReads, second.readCalls);
    EXPECT_EQ(0, two.buttons[0]);
    EXPECT_EQ(1, two.buttons[1]);
}

TEST_F(JoystickTableTest, LookupOfAMissingNumberMakesAnEmptyInactiveRecord)
{
    JoystickDevice& device = JoystickAt(4);
    EXPECT_EQ(4, device.number);
    EXPECT_FALSE(device.active);
    EXPECT_EQ(-1, device.fd);
    EXPECT_EQ(1u, GetJoystickTable().joystickDevices.size());
}

const char kF310Guid[] = "030000006d0400001dc2000014400000";
const input_id kF310Identity = {3, 0x046d, 0xc21d, 0x4014};

ScriptedInputDevice& AddF310(ScriptedInputDevices& devices, const std::string& node, const std::string& name)
{
    ScriptedInputDevice& device = devices.Add(node);
    device.identity = kF310Identity;
    device.name = name;
    device.keyCodes = {BTN_A, BTN_B};
    return device;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(JoystickTableTest, MappedEventNodesClaimTheirJoystickNodeOrAreClosed)
{
    JoystickSysfsTree tree;
    tree.AddPad("f310", {"js0", "event3"});
    ScriptedInputDevice& js = m_Devices.Add("/dev/input/js0");
    AddF310(m_Devices, "/dev/input/event3", "F310 A");
    // No sysfs folder: the pad cannot be told apart from its joystick node.
    ScriptedInputDevice& lost = AddF310(m_Devices, "/dev/input/event4", "F310 B");
    ConsoleCapture console;
    InitJoystickTable();
    const std::string output = console.Output();
    const std::string searching = std::string("Searching for joysticks with GUID ") + kF310Guid + "\n";
    const size_t search = output.find(searching);
    const size_t found = output.find("Found /dev/input/event3\n");
    const size_t marked = output.find("Marking /dev/input/js0 as configured\n");
    const size_t assigned = output.find("Assigning joystick 1\n");
    const size_t foundLost = output.find("Found /dev/input/event4\n");
    const size_t unable = output.find(std::string("Unable to open /sys/class/input/event4/device: no matching js device for ") +
                                      kF310Guid + "\n");
    ASSERT_NE(std::string::npos, search) << output;
    EXPECT_NE(std::string::npos, output.find(std::string("Parsing config ") + kF310Guid + ",Logitech F310 Gamepad,a:b0,"));
    EXPECT_LT(search, found);
    EXPECT_LT(found, marked);
    EXPECT_LT(marked, assigned);
    EXPECT_LT(assigned, foundLost);
    EXPECT_LT(foundLost, unable);
    ASSERT_NE(std::string::npos, unable) << output;
    EXPECT_EQ(1u, Count(output, "Assigning joystick"));
    // One close after the identity probe, one for the opened device that is not used.
    EXPECT_EQ(2, lost.closes);
    EXPECT_EQ(0, js.readCalls);

    std::vector<std::string> names;
    GetJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"F310 A"}), names);
    EXPECT_TRUE(IsJoystickPreconfigured("F310 A"));
    EXPECT_EQ((std::vector<std::string>{"/dev/input/js0"}), GetJoystickTable().configuredJsNodes);
    ASSERT_EQ(kBuiltinControllerMappingCount, static_cast<int>(GetJoystickTable().controllerConfigs.size()));
}

TEST_F(JoystickTableTest, ASecondEventNodeOfAClaimedJoystickNodeIsADuplicate)
{
    JoystickSysfsTree tree;
    tree.AddPad("f310", {"js0", "event3", "event4"});
    AddF310(m_Devices, "/dev/input/event3", "F310 A");
    ScriptedInputDevice& second = AddF310(m_Devices, "/dev/input/event4", "F310 A again");
    ConsoleCapture console;
    InitJoystickTable();
    EXPECT_EQ(1u, Count(console.Output(), "Duplicate configuration for /dev/input/js0, skipping\n")) << console.Output();
    EXPECT_EQ(2, second.closes);
    EXPECT_EQ(1u, GetJoystickTable().joystickDevices.size());
}

TEST_F(JoystickTableTest, EachEventNodeIsAskedForItsIdentityOncePerDiscovery)
{
    ScriptedInputDevice& event = m_Devices.Add("/dev/input/event9");
    event.identity.version = 0;
    QuietConsole quiet;
    InitJoystickTable();
    EXPECT_EQ(1, event.closes);
}

// The environment belongs to the process: these run in a child.
TEST(JoystickTableEnvironment, EnvironmentLinesComeFirstAndAreCutAt8191Characters)
{
    EXPECT_EXIT(
        {
            int faults = 0;
            {
            SetJoystickUdevSource(kJoystickUdevNone);
            ScriptedInputDevices devices;
            JoystickSysfsTree tree;
            tree.AddPad("f310", {"js0", "event3"});
            AddF310(devices, "/dev/input/event3", "Env Pad");
            const std::string line = std::string(kF310Guid) + ",Env F310,a:b1,platform:Linux,";
            setenv("SDL_GAMECONTROLLERCONFIG", ("\n" + line + "\n\n").c_str(), 1);
            std::string output;
            const JoystickTable& table = GetJoystickTable();
            {
                ConsoleCapture console;
                InitJoystickTable();
                output = console.Output();
            }
            faults += table.controllerConfigs.size() != 46u;
            faults += table.controllerConfigs.empty() || table.controllerConfigs[0] != line;
            faults += table.joystickDevices.size() != 1u;
            faults += Count(output, "Unknown mapping for 'platform': skipping\n") != 1u;
            faults += Count(output, "Duplicate configuration for /dev/input/js0, skipping\n") != 1u;
            if (table.joystickDevices.size() == 1u)
            {
                const JoystickDevice& pad = table.joystickDevices.at(1);
                faults += pad.mappings.size() != 1u || pad.mappings[0].inputIndex != 1 || pad.mappings[0].outputIndex != 0;
            }

            // A longer value is cut: the line after the cut is not read.
            setenv("SDL_GAMECONTROLLERCONFIG", (std::string(8191, 'x') + "\n" + line).c_str(), 1);
            {
                QuietConsole quiet;
                InitJoystickTable();
            }
            faults += table.controllerConfigs.size() != 46u;
            faults += table.controllerConfigs.empty() || table.controllerConfigs[0].size() != 8191u;
            GetJoystickTable().joystickDevices.clear();
            }
            _exit(faults);
        },
        testing::ExitedWithCode(0), "");
}

TEST(JoystickAxisDisplayName, NamesBothNumbers)
{
    EXPECT_EQ("joystick 3 axis 12", GetJoystickAxisDisplayName(3, 12));
    EXPECT_EQ("joystick 11 axis 0", GetJoystickAxisDisplayName(11, 0));
}
} // namespace
