// gtest before Xlib, whose macros break it.
#include <gtest/gtest.h>

#include "Runtime/Input/X11Input.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <cstdio>
#include <string>

namespace
{
class JoystickInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousInput = GetGlobalManager(kInputManagerSlot);
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        SetGlobalManager(kInputManagerSlot, m_Input);
        SetJoystickUdevSource(kJoystickUdevNone);
    }

    void TearDown() override
    {
        GetJoystickTable().joystickDevices.clear();
        SetJoystickUdevSource(kJoystickUdevSystem);
        SetGlobalManager(kInputManagerSlot, m_PreviousInput);
        DestroyObjectNow(m_Input);
    }

    // Pads js0 ... js<count - 1>, discovered as joysticks 1 ... count.
    void DiscoverPads(int count)
    {
        char node[32];
        for (int n = 0; n < count; ++n)
        {
            snprintf(node, sizeof(node), "/dev/input/js%d", n);
            m_Devices.Add(node);
        }
        QuietConsole quiet;
        InitJoysticks();
        ASSERT_EQ(count, GetJoystickCount());
    }

    static int CodeOf(const char* format, int first, int second = 0)
    {
        char name[64];
        snprintf(name, sizeof(name), format, first, second);
        return KeyNameToCode(name);
    }

    ScriptedInputDevices m_Devices;
    Object* m_PreviousInput = nullptr;
    InputManager* m_Input = nullptr;
};

TEST_F(JoystickInputTest, EachPassCopiesRowsAndNamedButtonsOfTheFirstElevenPads)
{
    DiscoverPads(11);
    for (int number = 1; number <= 11; ++number)
    {
        JoystickDevice& device = JoystickAt(number);
        device.axes[0] = 0.01f * number;
        device.axes[27] = -0.5f;
        device.buttons[number % 20] = 1;
    }
    JoystickAt(11).buttons[19] = 1;
    PollJoysticks();

    for (int number = 1; number <= 11; ++number)
    {
        EXPECT_FLOAT_EQ(0.01f * number, m_Input->GetJoystickPosition(number, 0)) << number;
        EXPECT_FLOAT_EQ(-0.5f, m_Input->GetJoystickPosition(number, 27)) << number;
        for (int button = 0; button < 20; ++button)
        {
            const bool down = button == number % 20 || (number == 11 && button == 19);
            EXPECT_EQ(down, m_Input->GetKey(CodeOf("joystick %d button %d", number, button))) << number << " " << button;
        }
    }
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(0, 0));
    // The first and last codes of the numbered range.
    EXPECT_EQ(350, CodeOf("joystick %d button %d", 1, 0));
    EXPECT_EQ(569, CodeOf("joystick %d button %d", 11, 19));
    EXPECT_TRUE(m_Input->GetKey(569));
    EXPECT_FALSE(m_Input->GetKey(350));

    // Any-joystick buttons: one pad holding a button is enough.
    for (int button = 0; button < 20; ++button)
    {
        const bool down = button >= 1 && button <= 11;
        const bool alsoNineteen = button == 19;
        EXPECT_EQ(down || alsoNineteen, m_Input->GetKey(CodeOf("joystick button %d", button))) << button;
    }
    EXPECT_EQ(330, CodeOf("joystick button %d", 0));

    // A released button is released in the next frame's pass.
    m_Input->InputEndFrame();
    JoystickAt(3).buttons[3] = 0;
    PollJoysticks();
    EXPECT_FALSE(m_Input->GetKey(CodeOf("joystick %d button %d", 3, 3)));
    EXPECT_FALSE(m_Input->GetKey(333));
}

TEST_F(JoystickInputTest, ATwelfthPadsButtonSetsTheAnyJoystickCodeAlone)
{
    DiscoverPads(12);
    JoystickAt(12).buttons[5] = 1;
    JoystickAt(12).axes[1] = 0.75f;
    PollJoysticks();
    EXPECT_TRUE(m_Input->GetKey(335));
    EXPECT_FALSE(m_Input->GetKey(0));
    EXPECT_FALSE(m_Input->GetButton("Jump"));
    EXPECT_FALSE(m_Input->GetButton("Fire1"));
    for (int number = 1; number <= 11; ++number)
        EXPECT_FALSE(m_Input->GetKey(CodeOf("joystick %d button %d", number, 5))) << number;
}

TEST_F(JoystickInputTest, AnUnpluggedPadsHeldButtonStaysHeld)
{
    DiscoverPads(2);
    JoystickAt(2).buttons[0] = 1;
    PollJoysticks();
    JoystickDevice& second = JoystickAt(2);
    second.active = false;
    second.fd = -1;
    PollJoysticks();
    EXPECT_TRUE(m_Input->GetKey(CodeOf("joystick %d button %d", 2, 0)));
    EXPECT_TRUE(m_Input->GetKey(330));
}

TEST_F(JoystickInputTest, WithoutPadsAPassLeavesJoystickStateAlone)
{
    DiscoverPads(0);
    m_Input->SetJoystickPosition(1, 0, 0.25f);
    ConsoleCapture console;
    PollJoysticks();
    EXPECT_EQ("", console.Output());
    EXPECT_EQ(0.25f, m_Input->GetJoystickPosition(1, 0));
    for (int code = 330; code < 570; ++code)
        EXPECT_FALSE(m_Input->GetKey(code)) << code;
}

TEST_F(JoystickInputTest, AfterAnInputManagerIsGoneThePassOnlyReadsDevices)
{
    DiscoverPads(1);
    JoystickAt(1).buttons[0] = 1;
    SetGlobalManager(kInputManagerSlot, nullptr);
    PollJoysticks();
    SetGlobalManager(kInputManagerSlot, m_Input);
    EXPECT_FALSE(m_Input->GetKey(350));
}
} // namespace
