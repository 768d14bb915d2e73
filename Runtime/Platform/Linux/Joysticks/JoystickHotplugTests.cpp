#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"

#include "Runtime/Platform/Linux/Joysticks/Testing/FakeUdev.h"
#include "Runtime/Platform/Linux/Joysticks/Testing/JoystickSysfsTree.h"
#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Runtime/Platform/Linux/ProcessServices.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <linux/input.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The Logitech F310's identity: a built-in row with complete entries.
const input_id kHotplugF310Identity = {3, 0x046d, 0xc21d, 0x4014};

class JoystickHotplugTest : public testing::Test
{
protected:
    void TearDown() override { GetJoystickTable().joystickDevices.clear(); }

    // A plain pad: its joystick node is scripted and known to udev (listed at start-up or not).
    FakeUdevDeviceData& PlainPad(const std::string& pad, const std::string& js, const std::string& event,
                                 const std::string& name)
    {
        m_Tree.AddPad(pad, {js, event});
        ScriptedInputDevice& device = m_Devices.Add("/dev/input/" + js);
        device.name = name;
        ScriptedInputDevice& eventNode = m_Devices.Add("/dev/input/" + event);
        eventNode.identity.version = 0;
        m_EventData = FakeUdevDeviceData();
        m_EventData.syspath = m_Tree.ClassFolder(event);
        m_EventData.devnode = "/dev/input/" + event;
        m_EventData.properties["ID_INPUT_JOYSTICK"] = "1";
        FakeUdevDeviceData data;
        data.syspath = m_Tree.ClassFolder(js);
        data.devnode = "/dev/input/" + js;
        data.properties["ID_INPUT_JOYSTICK"] = "1";
        m_JsData = data;
        return m_JsData;
    }

    void Plug()
    {
        m_Udev.Queue(m_JsData, "add");
        m_Udev.Queue(m_EventData, "add");
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        GetJoystickNames(names);
        return names;
    }

    ScriptedInputDevices m_Devices;
    JoystickSysfsTree m_Tree;
    FakeUdev m_Udev;
    FakeUdevDeviceData m_JsData;
    FakeUdevDeviceData m_EventData;
};

TEST_F(JoystickHotplugTest, PlugAndUnplugKeepNumbersAndReuseTheFirstFreeOne)
{
    PlainPad("padA", "js0", "event0", "Pad A");
    m_Udev.AddJoystick(m_JsData.syspath, m_JsData.devnode);
    FakeUdevDeviceData padA = m_JsData;
    PlainPad("padB", "js1", "event1", "Pad B");
    m_Udev.AddJoystick(m_JsData.syspath, m_JsData.devnode);
    {
        ConsoleCapture console;
        InitJoystickTable();
        const std::string output = console.Output();
        EXPECT_EQ(0u, output.find("Using libudev for joystick management\n\n\nImporting game controller configs\n")) << output;
        EXPECT_NE(std::string::npos, output.find("Assigning joystick 2\n")) << output;
        // With libudev the nodes are enumerated, not probed by name.
        EXPECT_EQ(std::string::npos, output.find("Parsing config")) << output;
    }
    EXPECT_EQ((std::vector<std::string>{"Pad A", "Pad B"}), Names());
    EXPECT_EQ(std::filesystem::canonical(m_Tree.Root() + "/sys/devices/padA/input").string(),
              GetJoystickTable().joystickDevices.at(1).physicalPath);

    PlainPad("padC", "js2", "event2", "Pad C");
    Plug();
    {
        ConsoleCapture console;
        PollJoystickDevices();
        EXPECT_EQ(0u, console.Output().find("Connected new device /dev/input/js2\n")) << console.Output();
        EXPECT_NE(std::string::npos, console.Output().find("Assigning joystick 3\n")) << console.Output();
    }
    EXPECT_EQ((std::vector<std::string>{"Pad A", "Pad B", "Pad C"}), Names());
    EXPECT_TRUE(GetJoystickTable().pendingJsDevices.empty());

    JoystickAt(1).buttons[2] = 1;
    m_Udev.Queue(padA, "remove");
    {
        ConsoleCapture console;
        PollJoystickDevices();
        EXPECT_EQ("Disconnected device /dev/input/js0\nDisabling joystick 1\n", console.Output());
    }
    EXPECT_EQ(1, m_Devices.devices[0].closes);
    EXPECT_FALSE(JoystickAt(1).active);
    EXPECT_EQ(-1, JoystickAt(1).fd);
    EXPECT_EQ(1, JoystickAt(1).buttons[2]);
    EXPECT_EQ((std::vector<std::string>{"Pad A", "Pad B", "Pad C"}), Names());

    PlainPad("padD", "js3", "event3", "Pad D");
    Plug();
    {
        ConsoleCapture console;
        PollJoystickDevices();
        EXPECT_NE(std::string::npos, console.Output().find("Assigning joystick 1\n")) << console.Output();
    }
    EXPECT_EQ((std::vector<std::string>{"Pad D", "Pad B", "Pad C"}), Names());
    EXPECT_TRUE(JoystickAt(1).active);
    EXPECT_EQ(0, JoystickAt(1).buttons[2]);
    EXPECT_EQ(0, m_Udev.live);
}

TEST_F(JoystickHotplugTest, AConfiguredPadIsListedOnceAndItsJoystickNodeIsNeverOpened)
{
    m_Tree.AddPad("f310", {"js0", "event5"});
    ScriptedInputDevice& js = m_Devices.Add("/dev/input/js0");
    ScriptedInputDevice& event = m_Devices.Add("/dev/input/event5");
    event.identity = kHotplugF310Identity;
    event.name = "Logitech Gamepad F310";
    event.keyCodes = {BTN_A, BTN_B};
    event.absoluteAxes[ABS_X] = AbsoluteAxis(0, -32768, 32767);
    m_Udev.AddJoystick(m_Tree.ClassFolder("js0"), "/dev/input/js0");
    m_Udev.AddJoystick(m_Tree.ClassFolder("event5"), "/dev/input/event5");
    {
        ConsoleCapture console;
        InitJoystickTable();
        EXPECT_NE(std::string::npos, console.Output().find("Found /dev/input/event5\n")) << console.Output();
    }
    EXPECT_EQ((std::vector<std::string>{"Logitech Gamepad F310"}), Names());
    EXPECT_EQ(0, js.readCalls);
    EXPECT_EQ(0, js.closes);
    const JoystickDevice& pad = GetJoystickTable().joystickDevices.at(1);
    EXPECT_EQ(1, pad.configured);
    EXPECT_EQ("/dev/input/event5", pad.devicePath);
    EXPECT_EQ(std::filesystem::canonical(m_Tree.Root() + "/sys/devices/f310/input").string(), pad.physicalPath);
    EXPECT_TRUE(IsJoystickPreconfigured("Logitech Gamepad F310"));
    EXPECT_EQ(0, m_Udev.live);
}

TEST_F(JoystickHotplugTest, AHotPluggedConfiguredPadDropsItsPendingJoystickNode)
{
    InitJoystickTable();
    m_Tree.AddPad("f310", {"js4", "event7"});
    ScriptedInputDevice& js = m_Devices.Add("/dev/input/js4");
    ScriptedInputDevice& event = m_Devices.Add("/dev/input/event7");
    event.identity = kHotplugF310Identity;
    event.name = "Logitech Gamepad F310";
    event.keyCodes = {BTN_A};
    FakeUdevDeviceData jsData;
    jsData.syspath = m_Tree.ClassFolder("js4");
    jsData.devnode = "/dev/input/js4";
    jsData.properties["ID_INPUT_JOYSTICK"] = "1";
    FakeUdevDeviceData eventData = jsData;
    eventData.syspath = m_Tree.ClassFolder("event7");
    eventData.devnode = "/dev/input/event7";
    m_Udev.Queue(jsData, "add");
    PollJoystickDevices();
    ASSERT_EQ(1u, GetJoystickTable().pendingJsDevices.size());
    EXPECT_EQ("/dev/input/js4", GetJoystickTable().pendingJsDevices.begin()->second.name);
    m_Udev.Queue(eventData, "add");
    {
        ConsoleCapture console;
        PollJoystickDevices();
        EXPECT_EQ(0u, console.Output().find("Connected new device /dev/input/event7\nFound /dev/input/event7\n")) << console.Output();
        EXPECT_NE(std::string::npos, console.Output().find("Assigning joystick 1\n")) << console.Output();
    }
    EXPECT_TRUE(GetJoystickTable().pendingJsDevices.empty());
    EXPECT_EQ((std::vector<std::string>{"Logitech Gamepad F310"}), Names());
    EXPECT_EQ(0, js.readCalls);
}

TEST_F(JoystickHotplugTest, APlainPadWhoseEventNodeComesFirstStaysPending)
{
    InitJoystickTable();
    PlainPad("padE", "js6", "event6", "Pad E");
    m_Udev.Queue(m_EventData, "add");
    m_Udev.Queue(m_JsData, "add");
    ConsoleCapture console;
    PollJoystickDevices();
    EXPECT_EQ("", console.Output());
    EXPECT_EQ(1u, GetJoystickTable().pendingJsDevices.size());
    EXPECT_TRUE(Names().empty());
}

TEST_F(JoystickHotplugTest, EventsThatAreNotJoysticksOrLackActionOrNodeAreReleasedUnused)
{
    InitJoystickTable();
    PlainPad("padF", "js8", "event8", "Pad F");
    FakeUdevDeviceData keyboard = m_JsData;
    keyboard.properties.erase("ID_INPUT_JOYSTICK");
    m_Udev.Queue(keyboard, "add");
    FakeUdevDeviceData noNode = m_JsData;
    noNode.devnode.clear();
    m_Udev.Queue(noNode, "add");
    FakeUdevDeviceData otherAction = m_JsData;
    m_Udev.Queue(otherAction, "change");
    FakeUdevDeviceData noAction = m_JsData;
    m_Udev.Queue(noAction, "");
    ConsoleCapture console;
    PollJoystickDevices();
    EXPECT_EQ("", console.Output());
    EXPECT_TRUE(GetJoystickTable().pendingJsDevices.empty());
    EXPECT_TRUE(m_Udev.events.empty());
    EXPECT_EQ(0, m_Udev.live);
}

TEST_F(JoystickHotplugTest, VendorAndProductComeFromTheNearestAncestorThatHasThem)
{
    InitJoystickTable();
    FakeUdevDeviceData& usb = m_Udev.AddJoystick("/nowhere/usb", "");
    usb.attributes["idVendor"] = "046d";
    usb.attributes["idProduct"] = "c21d";
    FakeUdevDeviceData& middle = m_Udev.AddJoystick("/nowhere/usb/input", "");
    middle.attributes["idProduct"] = "0001";
    middle.parent = 0;
    FakeUdevDeviceData& node = m_Udev.AddJoystick("/nowhere/usb/input/js0", "/dev/input/js0");
    node.parent = 1;
    udev_device* device = FakeUdevCalls::MakeDevice(node);
    const JoystickDevice record = MakeUdevJoystickDevice(device, "/dev/input/js0");
    FakeUdevCalls::FreeDevice(device);
    EXPECT_EQ("000000006d0400000100000000000000", record.guid);
    EXPECT_EQ("/dev/input/js0", record.name);
    EXPECT_EQ("", record.physicalPath);
    EXPECT_FALSE(record.active);
    EXPECT_EQ(-1, record.fd);
}

TEST_F(JoystickHotplugTest, WithoutAContextNodesAreProbedAndNoMonitorIsMade)
{
    m_Udev.contextFails = true;
    PlainPad("padG", "js0", "event0", "Pad G");
    QuietConsole quiet;
    InitJoystickTable();
    EXPECT_EQ((std::vector<std::string>{"Pad G"}), Names());
    PollJoystickDevices();
    EXPECT_EQ(0, m_Udev.monitorsMade);
}

TEST_F(JoystickHotplugTest, WithoutAMonitorThePassStillReadsDevices)
{
    m_Udev.monitorFails = true;
    PlainPad("padH", "js0", "event0", "Pad H");
    m_Udev.AddJoystick(m_JsData.syspath, m_JsData.devnode);
    {
        QuietConsole quiet;
        InitJoystickTable();
    }
    Plug();
    m_Devices.devices[0].AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON, 1, 1)});
    PollJoystickDevices();
    PollJoystickDevices();
    EXPECT_EQ(1, m_Udev.monitorsMade);
    EXPECT_EQ(1, JoystickAt(1).buttons[1]);
    EXPECT_EQ(2u, m_Udev.events.size());
}
} // namespace

namespace
{
// The system's libudev1, where it is installed: machines that build the player have no input
// devices and no udev daemon, so discovery finds no pad and the monitor has nothing to report.
// In a child: the real library's context and monitor stay with the process that made them, as in
// the player, where a later test's switch of source would only forget them.
TEST(JoystickSystemUdev, DiscoveryAndAPassOverTheRealLibraryFindNothingAndReturn)
{
    const ChildProcessResult result = RunInChildProcess([] {
        SetJoystickUdevSource(kJoystickUdevSystem);
        std::string output;
        {
            ConsoleCapture console;
            InitJoystickTable();
            output = console.Output();
        }
        printf("loaded %d\n", IsUdevLoaded() ? 1 : 0);
        printf("announced %d\n", output.find("Using libudev for joystick management\n") == 0 ? 1 : 0);
        printf("mentioned %d\n", output.find("Using libudev") != std::string::npos ? 1 : 0);
        printf("input devices %d\n", access("/dev/input", F_OK) == 0 ? 1 : 0);
        printf("found %zu\n", GetJoystickTable().joystickDevices.size());
        ConsoleCapture console;
        PollJoystickDevices();
        PollJoystickDevices();
        printf("after polls %zu %zu\n", GetJoystickTable().joystickDevices.size(), GetJoystickTable().pendingJsDevices.size());
        printf("monitor error %d\n", console.Output().find("Error setting device monitor") != std::string::npos ? 1 : 0);
    });
    ASSERT_TRUE(result.exited) << result.standardError;
    ASSERT_EQ(0, result.exitStatus) << result.standardError;
    const std::string& out = result.standardOutput;
    if (out.find("loaded 1\n") == std::string::npos)
    {
        EXPECT_NE(std::string::npos, out.find("mentioned 0\n")) << out;
        GTEST_SKIP() << "libudev is not installed here";
    }
    EXPECT_NE(std::string::npos, out.find("announced 1\n")) << out;
    if (out.find("input devices 1\n") != std::string::npos)
        GTEST_SKIP() << "this machine has input devices";
    EXPECT_NE(std::string::npos, out.find("found 0\n")) << out;
    EXPECT_NE(std::string::npos, out.find("after polls 0 0\n")) << out;
    EXPECT_NE(std::string::npos, out.find("monitor error 0\n")) << out;
}
} // namespace
