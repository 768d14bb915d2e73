#include "Runtime/Platform/Linux/Joysticks/EventDeviceMapping.h"

#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const char kEventPath[] = "/dev/input/event5";

class EventDeviceMappingTest : public testing::Test
{
protected:
    ScriptedInputDevice& AddPad()
    {
        ScriptedInputDevice& device = m_Devices.Add(kEventPath);
        device.name = "Scripted Event Pad";
        return device;
    }

    bool Open(const std::vector<std::string>& entries)
    {
        std::vector<std::string> fields = {"030000005e0400008e02000014010000", "Scripted Event Pad"};
        fields.insert(fields.end(), entries.begin(), entries.end());
        return OpenEventDeviceWithMapping(kEventPath, fields, m_Record);
    }

    ScriptedInputDevices m_Devices;
    JoystickDevice m_Record;
};

TEST(EventDeviceGuid, ValuesAreWrittenLowByteFirstWithZeroDigitsBetween)
{
    EXPECT_EQ("030000005e0400008e02000014010000", FormatJoystickGuid(3, 0x045e, 0x028e, 0x0114));
    EXPECT_EQ("ffff0000010000000000000000ff0000", FormatJoystickGuid(0xffff, 1, 0, 0xff00));

    ScriptedInputDevices devices;
    devices.Add("/dev/input/event0");
    ScriptedInputDevice& versionless = devices.Add("/dev/input/event1");
    versionless.identity.version = 0;
    ScriptedInputDevice& unknown = devices.Add("/dev/input/event2");
    unknown.identityFails = true;
    EXPECT_EQ("030000005e0400008e02000014010000", GetEventDeviceGuid("/dev/input/event0"));
    EXPECT_EQ("", GetEventDeviceGuid("/dev/input/event1"));
    EXPECT_EQ("", GetEventDeviceGuid("/dev/input/event2"));
    EXPECT_EQ("", GetEventDeviceGuid("/dev/input/event9"));
    for (const ScriptedInputDevice& device : devices.devices)
        EXPECT_EQ(1, device.closes) << device.path;
}

TEST_F(EventDeviceMappingTest, ButtonsAndAxesAreNumberedInTheirOrder)
{
    ScriptedInputDevice& device = AddPad();
    // Pad buttons (288 and up) come before the buttons below them.
    device.keyCodes = {256, 300, 288, 30};
    device.absoluteAxes = {{0, AbsoluteAxis(0, -100, 100)}, {1, AbsoluteAxis(5, 5, 5)}, {3, AbsoluteAxis(0, 0, 255)},
                           {16, AbsoluteAxis(0, -1, 1)}, {40, AbsoluteAxis(0, 0, 1)}};
    ConsoleCapture console;
    EXPECT_FALSE(Open({}));
    EXPECT_EQ("Mapping raw axis 0 to 0\nMapping raw axis 3 to 1\n", console.Output());
    EXPECT_EQ((std::map<int, int>{{288, 0}, {300, 1}, {256, 2}}), m_Record.buttonCodeMap);
    EXPECT_EQ((std::map<int, int>{{0, 0}, {3, 1}}), m_Record.axisCodeMap);
    // Opened with only GUID and name: no record, but the device is open and named.
    EXPECT_EQ(100, m_Record.fd);
    EXPECT_EQ(1, m_Record.configured);
    EXPECT_EQ("Scripted Event Pad", m_Record.name);
    EXPECT_EQ("030000005e0400008e02000014010000", m_Record.guid);
    EXPECT_EQ(8, m_Record.axisCount);
    EXPECT_EQ(11, m_Record.buttonCount);

    // At most 20 buttons.
    device.keyCodes.clear();
    for (int code = 256; code < 300; ++code)
        device.keyCodes.push_back(code);
    Open({});
    EXPECT_EQ(20u, m_Record.buttonCodeMap.size());
    EXPECT_EQ(0, m_Record.buttonCodeMap[288]);
    EXPECT_EQ(19, m_Record.buttonCodeMap[263]);
}

TEST_F(EventDeviceMappingTest, AxisResolvedFromItsRangeAndRestingValue)
{
    ScriptedInputDevice& device = AddPad();
    device.absoluteAxes = {{0, AbsoluteAxis(128, 0, 255)}};
    ConsoleCapture console;
    ASSERT_TRUE(Open({"leftx:a0"}));
    EXPECT_NE(std::string::npos, console.Output().find("Scripted Event Pad: Mapping a0.0 to a0\n"));
    ASSERT_EQ(1u, m_Record.mappings.size());
    EXPECT_TRUE(m_Record.mappings[0].calibrated);
    EXPECT_EQ(2.0f / 256.0f, m_Record.mappings[0].scale);
    EXPECT_EQ(-1.0f, m_Record.mappings[0].offset);

    device.AddInputEvents({KernelInputEvent(EV_ABS, 0, 0)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ(-1.0f, m_Record.axes[0]);
    device.AddInputEvents({KernelInputEvent(EV_ABS, 0, 255)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_FLOAT_EQ(0.9921875f, m_Record.axes[0]);
}

TEST_F(EventDeviceMappingTest, HatDirectionsDriveTheDpadAxis)
{
    ScriptedInputDevice& device = AddPad();
    device.absoluteAxes = {{16, AbsoluteAxis(0, -1, 1)}, {17, AbsoluteAxis(0, -1, 1)}};
    ASSERT_TRUE(Open({"dpleft:h0.8", "dpright:h0.2", "dpup:h0.1", "dpdown:h0.4"}));
    ASSERT_EQ(4u, m_Record.mappings.size());

    const struct
    {
        uint16_t code;
        int value;
        int axis;
        float expected;
    } steps[] = {
        {16, -1, 6, -1.0f}, {16, 1, 6, 1.0f}, {16, 0, 6, 0.0f},
        {17, -1, 7, -1.0f}, {17, 1, 7, 1.0f}, {17, 0, 7, 0.0f},
    };
    for (const auto& step : steps)
    {
        device.AddInputEvents({KernelInputEvent(EV_ABS, step.code, step.value)});
        ReadEventDeviceEvents(m_Record);
        EXPECT_EQ(step.expected, m_Record.axes[step.axis]) << step.code << " " << step.value;
    }
}

TEST_F(EventDeviceMappingTest, ButtonsDriveButtonsAndDpadAxes)
{
    ScriptedInputDevice& device = AddPad();
    // BTN_SOUTH (304) ... 317: buttons 0 ... 13.
    for (int code = 304; code <= 317; ++code)
        device.keyCodes.push_back(code);
    ASSERT_TRUE(Open({"dpup:b13", "a:b0"}));
    device.AddInputEvents({KernelInputEvent(EV_KEY, 317, 1), KernelInputEvent(EV_KEY, 304, 1)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ(-1.0f, m_Record.axes[7]);
    EXPECT_EQ(1, m_Record.buttons[0]);
    device.AddInputEvents({KernelInputEvent(EV_KEY, 317, 0), KernelInputEvent(EV_KEY, 304, 0)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ(0.0f, m_Record.axes[7]);
    EXPECT_EQ(0, m_Record.buttons[0]);

    // An input without a record is reported, buttons too.
    ConsoleCapture console;
    device.AddInputEvents({KernelInputEvent(EV_KEY, 305, 1), KernelInputEvent(EV_ABS, 2, 7), KernelInputEvent(EV_SYN, 0, 0)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ("Got value 1.00 on unmapped axis 1\nGot value 7.00 on unmapped axis 2\n", console.Output());
}

TEST_F(EventDeviceMappingTest, MalformedEntriesAreSkippedWithTheirMessage)
{
    ScriptedInputDevice& device = AddPad();
    device.absoluteAxes = {{0, AbsoluteAxis(0, -1, 1)}};
    const struct
    {
        const char* entry;
        const char* message;
    } cases[] = {
        {"leftx:x0", "Unknown input type 'x': skipping\n"},
        {"nosuch:b1", "Unknown mapping for 'nosuch': skipping\n"},
        {"LeftX:a0", "Unknown mapping for 'LeftX': skipping\n"},
        {"leftx", "Couldn't parse mapping 'leftx': skipping\n"},
        {"leftx:", "Couldn't parse mapping 'leftx:': skipping\n"},
        {"a:b:c", "Couldn't parse mapping 'a:b:c': skipping\n"},
        {"dpup:h01", "Error parsing hat index '01': skipping\n"},
        {"dpup:h0.1.2", "Error parsing hat index '0.1.2': skipping\n"},
        {"dpup:h4.1", "Error parsing index '4': skipping\n"},
        {"dpup:h-1.1", "Error parsing index '-1': skipping\n"},
        {"dpup:h0.99999999999999999999", "Error parsing index '99999999999999999999': skipping\n"},
        {"leftx:a99999999999999999999", "Error parsing index '99999999999999999999': skipping\n"},
        {"leftx:a64", "Error parsing index '64': skipping\n"},
        {"leftx:a-3", "Error parsing index '-3': skipping\n"},
        {"a:b99999999999999999999", "Error parsing index '99999999999999999999': skipping\n"},
    };
    for (const auto& c : cases)
    {
        device.absoluteQueries.clear();
        ConsoleCapture console;
        EXPECT_FALSE(Open({c.entry})) << c.entry;
        EXPECT_EQ(c.message, console.Output().substr(console.Output().find_last_of('\n', console.Output().size() - 2) + 1))
            << c.entry;
        EXPECT_NE(std::string::npos, console.Output().find(c.message)) << c.entry;
        EXPECT_TRUE(m_Record.mappings.empty()) << c.entry;
        // Axis queries only of the numbering pass (codes 0 ... 39 without the hats): none for the entry.
        for (int code : device.absoluteQueries)
            EXPECT_TRUE(code < 16 || (code > 23 && code < 40)) << c.entry << " asked axis " << code;
        EXPECT_EQ(32u, device.absoluteQueries.size()) << c.entry;
    }
    // Good entries beside bad ones are kept.
    EXPECT_TRUE(Open({"leftx:x0", "", "leftx:a0", "a:b0"}));
    EXPECT_EQ(2u, m_Record.mappings.size());
}

TEST_F(EventDeviceMappingTest, FailedCalibrationIsTriedAgainOnEachInput)
{
    ScriptedInputDevice& device = AddPad();
    // Axis 1 has no range when the mapping is read.
    device.absoluteAxes = {{0, AbsoluteAxis(0, -10, 10)}};
    ASSERT_TRUE(Open({"lefty:a1"}));
    ASSERT_EQ(1u, m_Record.mappings.size());
    EXPECT_FALSE(m_Record.mappings[0].calibrated);
    ConsoleCapture console;
    device.AddInputEvents({KernelInputEvent(EV_ABS, 1, 5)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ("Got value 5.00 on unmapped axis 1\n", console.Output());

    device.absoluteAxes[1] = AbsoluteAxis(0, -10, 10);
    device.AddInputEvents({KernelInputEvent(EV_ABS, 1, 5)});
    ReadEventDeviceEvents(m_Record);
    EXPECT_TRUE(m_Record.mappings[0].calibrated);
    EXPECT_FLOAT_EQ(0.5f, m_Record.axes[1]);
}

// Devices may report the widest ranges a 32-bit axis has: the calibration still maps the ends to
// -1 and 1 (its arithmetic overflowed an int there).
TEST_F(EventDeviceMappingTest, CalibrationOfTheWidestAxisRangesMapsTheirEndsToPlusAndMinusOne)
{
    const struct
    {
        int minimum;
        int maximum;
    } cases[] = {{INT32_MIN, INT32_MAX}, {INT32_MIN, 0}, {-1, INT32_MAX}, {-10, 10}};
    ScriptedInputDevice& device = AddPad();
    for (const auto& c : cases)
    {
        const int rest = static_cast<int>(c.minimum + (int64_t(c.maximum) - c.minimum) / 2);
        device.absoluteAxes = {{0, AbsoluteAxis(rest, c.minimum, c.maximum)}};
        m_Record = JoystickDevice();
        ASSERT_TRUE(Open({"leftx:a0"})) << c.minimum << ".." << c.maximum;
        ASSERT_EQ(1u, m_Record.mappings.size());
        EXPECT_TRUE(m_Record.mappings[0].calibrated);
        device.AddInputEvents({KernelInputEvent(EV_ABS, 0, c.maximum)});
        ReadEventDeviceEvents(m_Record);
        EXPECT_NEAR(1.0f, m_Record.axes[0], 1e-6f) << c.minimum << ".." << c.maximum;
        device.AddInputEvents({KernelInputEvent(EV_ABS, 0, c.minimum)});
        ReadEventDeviceEvents(m_Record);
        EXPECT_NEAR(-1.0f, m_Record.axes[0], 1e-6f) << c.minimum << ".." << c.maximum;
    }
}

// An axis that rests at the bottom of an int when it is opened: that value reads as the rest
// position, 0 (its negation overflowed an int).
TEST_F(EventDeviceMappingTest, AnAxisOpenedAtTheSmallestIntRestsThere)
{
    // Scale 2 / (range + |value - middle|); the middle of the widest range is -1.
    const struct
    {
        int minimum;
        int maximum;
        double top;
    } cases[] = {{INT32_MIN, INT32_MAX, 2.0 * 4294967295.0 / (4294967295.0 + 2147483647.0)},
                 {INT32_MIN, 0, 2.0 * 2147483648.0 / (2147483648.0 + 1073741824.0)}};
    ScriptedInputDevice& device = AddPad();
    for (const auto& c : cases)
    {
        device.absoluteAxes = {{0, AbsoluteAxis(INT32_MIN, c.minimum, c.maximum)}};
        m_Record = JoystickDevice();
        ASSERT_TRUE(Open({"leftx:a0"})) << c.maximum;
        ASSERT_EQ(1u, m_Record.mappings.size());
        EXPECT_TRUE(m_Record.mappings[0].calibrated);
        device.AddInputEvents({KernelInputEvent(EV_ABS, 0, INT32_MIN)});
        ReadEventDeviceEvents(m_Record);
        EXPECT_NEAR(0.0f, m_Record.axes[0], 1e-6f) << c.maximum;
        device.AddInputEvents({KernelInputEvent(EV_ABS, 0, c.maximum)});
        ReadEventDeviceEvents(m_Record);
        EXPECT_NEAR(c.top, m_Record.axes[0], 1e-6) << c.maximum;
    }
}

TEST_F(EventDeviceMappingTest, DrainReadsWholeEventsAndStopsAtErrors)
{
    ScriptedInputDevice& device = AddPad();
    device.keyCodes = {304, 305};
    ASSERT_TRUE(OpenEventDeviceWithMappingText(kEventPath, "guid,Scripted Event Pad,a:b0,b:b1", m_Record));
    EXPECT_EQ(2u, m_Record.mappings.size());

    // 64 events fit one read; a partial event at the end is dropped.
    std::vector<input_event> many(64, KernelInputEvent(EV_SYN, 0, 0));
    many[63] = KernelInputEvent(EV_KEY, 304, 1);
    device.AddInputEvents(many);
    ScriptedRead partial;
    const input_event press = KernelInputEvent(EV_KEY, 305, 1);
    partial.bytes.assign(reinterpret_cast<const unsigned char*>(&press),
                         reinterpret_cast<const unsigned char*>(&press) + sizeof(press) - 1);
    device.reads.push_back(partial);
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ(1, m_Record.buttons[0]);
    EXPECT_EQ(0, m_Record.buttons[1]);

    device.AddReadError(EIO);
    ConsoleCapture console;
    ReadEventDeviceEvents(m_Record);
    EXPECT_EQ("/dev/input/event5: read: Input/output error\n", console.Output());
    EXPECT_EQ(-1, m_Record.fd);

    // Unopenable or unnamed devices answer false.
    ScriptedInputDevice& unnamed = m_Devices.Add("/dev/input/event6");
    unnamed.nameError = EINVAL;
    EXPECT_FALSE(OpenEventDeviceWithMappingText("/dev/input/event6", "g,n,a:b0", m_Record));
    EXPECT_EQ(-1, m_Record.fd);
    EXPECT_EQ(1, unnamed.closes);
    EXPECT_FALSE(OpenEventDeviceWithMappingText("/dev/input/event7", "g,n,a:b0", m_Record));
}
} // namespace
