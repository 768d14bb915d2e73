#include "Runtime/Platform/Linux/Joysticks/JoystickDevice.h"

#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace
{
const char kPath[] = "/dev/input/js0";

class JoystickDeviceTest : public testing::Test
{
protected:
    ScriptedInputDevices m_Devices;
    JoystickDevice m_Record;
};

TEST_F(JoystickDeviceTest, OpenReportsTheDeviceAndClampsAxesAndButtons)
{
    ScriptedInputDevice& device = m_Devices.Add(kPath);
    device.axes = 32;
    device.buttons = 24;
    device.name = "Big Stick";
    m_Record.axes[5] = 9.0f;
    m_Record.mappings.push_back(ControllerMappingRecord{4, 0, 'a', 4, 'a', true, 1, 0});
    ConsoleCapture console;
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    EXPECT_EQ("/dev/input/js0: driver version: 2.1.0 (20100)\n"
              "/dev/input/js0: Too many axes; using axes 0 - 27 and ignoring axes 28 - 31\n"
              "/dev/input/js0: Too many buttons; using buttons 0 - 19 and ignoring buttons 20 - 23\n"
              "/dev/input/js0: fd 100, buttons 20, axes 28, name Big Stick\n",
              console.Output());
    EXPECT_EQ(28, m_Record.axisCount);
    EXPECT_EQ(20, m_Record.buttonCount);
    EXPECT_EQ(100, m_Record.fd);
    EXPECT_EQ("Big Stick", m_Record.name);
    EXPECT_EQ(kPath, m_Record.devicePath);
    EXPECT_EQ(0, m_Record.configured);
    // State and old calibrations are gone.
    EXPECT_EQ(0.0f, m_Record.axes[5]);
    EXPECT_TRUE(m_Record.mappings.empty());

    // Axes 28 and above and buttons 20 and above change nothing.
    device.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS, 28, 1000), JoystickEvent(JS_EVENT_AXIS, 31, -1000),
                              JoystickEvent(JS_EVENT_BUTTON, 20, 1), JoystickEvent(JS_EVENT_BUTTON, 19, 1)});
    ReadJoystickEvents(m_Record);
    EXPECT_TRUE(m_Record.mappings.empty());
    for (float axis : m_Record.axes)
        EXPECT_EQ(0.0f, axis);
    EXPECT_EQ(1, m_Record.buttons[19]);
}

TEST_F(JoystickDeviceTest, CountsUpToTheLimitsOpenWithoutAWarningAndOnePastAreCut)
{
    const struct
    {
        int axes;
        int buttons;
        const char* warnings;
        int axisCount;
        int buttonCount;
    } cases[] = {
        {28, 20, "", 28, 20},
        {29, 21,
         "/dev/input/js0: Too many axes; using axes 0 - 27 and ignoring axes 28 - 28\n"
         "/dev/input/js0: Too many buttons; using buttons 0 - 19 and ignoring buttons 20 - 20\n",
         28, 20},
    };
    for (const auto& c : cases)
    {
        m_Devices.devices.clear();
        ScriptedInputDevice& device = m_Devices.Add(kPath);
        device.axes = c.axes;
        device.buttons = c.buttons;
        device.name = "Pad";
        JoystickDevice record;
        ConsoleCapture console;
        ASSERT_TRUE(OpenJoystickDevice(kPath, record)) << c.axes;
        EXPECT_EQ(std::string("/dev/input/js0: driver version: 2.1.0 (20100)\n") + c.warnings +
                      "/dev/input/js0: fd 100, buttons 20, axes 28, name Pad\n",
                  console.Output())
            << c.axes << " axes, " << c.buttons << " buttons";
        EXPECT_EQ(c.axisCount, record.axisCount);
        EXPECT_EQ(c.buttonCount, record.buttonCount);
    }
}

TEST_F(JoystickDeviceTest, FirstAxisValueBecomesItsRestPosition)
{
    ScriptedInputDevice& device = m_Devices.Add(kPath);
    device.axes = 6;
    // The initial state arrives with the open.
    device.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS | JS_EVENT_INIT, 3, -32767),
                              JoystickEvent(JS_EVENT_AXIS | JS_EVENT_INIT, 1, 0)});
    ConsoleCapture console;
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    EXPECT_NE(std::string::npos, console.Output().find("/dev/input/js0: axis  3: raw -32767, mapped 0.000000\n"));
    EXPECT_NE(std::string::npos, console.Output().find("/dev/input/js0: axis  1: raw      0, mapped 0.000000\n"));
    EXPECT_EQ(0.0f, m_Record.axes[3]);
    ASSERT_EQ(2u, m_Record.mappings.size());

    device.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS, 3, 32767), JoystickEvent(JS_EVENT_AXIS, 1, 16384)});
    ReadJoystickEvents(m_Record);
    // An axis resting at -32767 spans about 0 ... 1; one resting at 0 keeps its value.
    EXPECT_NEAR(1.0f, m_Record.axes[3], 1e-4f);
    EXPECT_FLOAT_EQ(0.5f, m_Record.axes[1]);
    device.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS, 3, -32767)});
    ReadJoystickEvents(m_Record);
    EXPECT_NEAR(0.0f, m_Record.axes[3], 1e-4f);
    EXPECT_EQ(2u, m_Record.mappings.size());
}

TEST_F(JoystickDeviceTest, XBox360TriggersMapToZeroOneWithoutCalibration)
{
    ScriptedInputDevice& device = m_Devices.Add(kPath);
    device.axes = 6;
    device.name = "Microsoft X-Box 360 pad";
    ConsoleCapture console;
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    EXPECT_NE(std::string::npos, console.Output().find("/dev/input/js0: using XBox 360 Controller mappings\n"));
    ASSERT_EQ(2u, m_Record.mappings.size());

    device.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS, 2, -32768), JoystickEvent(JS_EVENT_AXIS, 5, 32767)});
    ReadJoystickEvents(m_Record);
    EXPECT_EQ(0.0f, m_Record.axes[2]);
    EXPECT_NEAR(1.0f, m_Record.axes[5], 1e-4f);
    EXPECT_EQ(std::string::npos, console.Output().find("axis  2"));
    EXPECT_EQ(2u, m_Record.mappings.size());
}

TEST_F(JoystickDeviceTest, ButtonsInitialStatesPartialReadsAndUnknownEvents)
{
    ScriptedInputDevice& device = m_Devices.Add(kPath);
    device.AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON | JS_EVENT_INIT, 0, 1)});
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    EXPECT_EQ(1, m_Record.buttons[0]);

    // 12 bytes: one whole event, then 4 bytes of the next that are dropped.
    ScriptedRead twelve;
    const js_event pair[2] = {JoystickEvent(JS_EVENT_BUTTON, 1, 1), JoystickEvent(JS_EVENT_BUTTON, 2, 1)};
    twelve.bytes.assign(reinterpret_cast<const unsigned char*>(pair), reinterpret_cast<const unsigned char*>(pair) + 12);
    device.reads.push_back(twelve);
    // A short read is followed by another read.
    ScriptedRead four;
    four.bytes.assign(4, 0);
    device.reads.push_back(four);
    device.AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON, 0, 0), JoystickEvent(4, 7, -5)});
    ConsoleCapture console;
    ReadJoystickEvents(m_Record);
    EXPECT_EQ(1, m_Record.buttons[1]);
    EXPECT_EQ(0, m_Record.buttons[2]);
    EXPECT_EQ(0, m_Record.buttons[0]);
    EXPECT_EQ("/dev/input/js0: unknown event 7, -5\n", console.Output());
    EXPECT_TRUE(device.reads.empty());
}

TEST_F(JoystickDeviceTest, ReadErrorLosesTheDevice)
{
    ScriptedInputDevice& device = m_Devices.Add(kPath);
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    device.AddReadError(ENODEV);
    ConsoleCapture console;
    ReadJoystickEvents(m_Record);
    EXPECT_EQ("/dev/input/js0: read: No such device\n", console.Output());
    EXPECT_EQ(-1, m_Record.fd);
    const int reads = device.readCalls;
    device.AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON, 0, 1)});
    ReadJoystickEvents(m_Record);
    EXPECT_EQ(reads, device.readCalls);
    EXPECT_EQ(0, m_Record.buttons[0]);
}

TEST_F(JoystickDeviceTest, ADeviceThatNeverStopsDeliveringDoesNotHoldTheDrain)
{
    ScriptedInputDevice& device = m_Devices.Add(kPath);
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    // More reads than one drain takes: what is left waits for the next pump.
    for (int i = 0; i < 1100; ++i)
        device.AddJoystickEvents({JoystickEvent(JS_EVENT_BUTTON, 0, static_cast<int16_t>(i % 2))});
    const int before = device.readCalls;
    ReadJoystickEvents(m_Record);
    EXPECT_EQ(1024, device.readCalls - before);
    EXPECT_EQ(76u, device.reads.size());
    EXPECT_EQ(1, m_Record.buttons[0]);
    ReadJoystickEvents(m_Record);
    EXPECT_TRUE(device.reads.empty());
    EXPECT_EQ(1, m_Record.buttons[0]);
}

TEST_F(JoystickDeviceTest, OpenFailuresPrintTheirReasonAndLeaveNoDescriptor)
{
    struct Case
    {
        const char* path;
        int openError;
        int versionError;
        int axesError;
        int buttonsError;
        const char* output;
    };
    const Case cases[] = {
        {"/dev/input/js1", EACCES, 0, 0, 0, "/dev/input/js1: open: Permission denied\n"},
        {"/dev/input/js2", 0, EINVAL, 0, 0, "/dev/input/js2: JSIOGVERSION: Invalid argument. Pre-version 1.0 driver?\n"},
        {"/dev/input/js3", 0, 0, EIO, 0, "/dev/input/js3: driver version: 2.1.0 (20100)\n/dev/input/js3: JSIOCGAXES: Input/output error\n"},
        {"/dev/input/js4", 0, 0, 0, EIO,
         "/dev/input/js4: driver version: 2.1.0 (20100)\n/dev/input/js4: JSIOCGBUTTONS: Input/output error\n"},
    };
    for (const Case& c : cases)
    {
        ScriptedInputDevice& device = m_Devices.Add(c.path);
        device.openError = c.openError;
        device.versionError = c.versionError;
        device.axesError = c.axesError;
        device.buttonsError = c.buttonsError;
        m_Record.fd = 55;
        ConsoleCapture console;
        EXPECT_FALSE(OpenJoystickDevice(c.path, m_Record)) << c.path;
        EXPECT_EQ(c.output, console.Output());
        EXPECT_EQ(-1, m_Record.fd);
        EXPECT_EQ(c.openError != 0 ? 0 : 1, device.closes) << c.path;
    }
    // A missing file is no message.
    ConsoleCapture console;
    EXPECT_FALSE(OpenJoystickDevice("/dev/input/js9", m_Record));
    EXPECT_EQ("", console.Output());
}

TEST_F(JoystickDeviceTest, NameFailureKeepsThePathAndLongNamesAreTerminated)
{
    ScriptedInputDevice& unnamed = m_Devices.Add(kPath);
    unnamed.nameError = EFAULT;
    ConsoleCapture console;
    ASSERT_TRUE(OpenJoystickDevice(kPath, m_Record));
    EXPECT_NE(std::string::npos, console.Output().find("/dev/input/js0: JSIOCGNAME: Bad address\n"));
    EXPECT_EQ(kPath, m_Record.name);

    ScriptedInputDevice& named = m_Devices.Add("/dev/input/js1");
    named.name = std::string(300, 'n');
    ASSERT_TRUE(OpenJoystickDevice("/dev/input/js1", m_Record));
    EXPECT_EQ(std::string(255, 'n'), m_Record.name);
}
} // namespace
