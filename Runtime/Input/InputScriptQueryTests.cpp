#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/InputBindingFunctions.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/Joysticks/VirtualJoystickRegistry.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

// The queries the input class installs for the script bindings answer from the global input
// manager, and its clean-up takes them away again.
class InputScriptQueries : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetGlobalManager(kInputManagerSlot);
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        SetGlobalManager(kInputManagerSlot, m_Input);
        InputManager::InitializeClass();
    }
    void TearDown() override
    {
        SetGlobalManager(kInputManagerSlot, m_Previous);
        if (m_Input != nullptr)
            DestroyObjectNow(m_Input);
    }
    Object* m_Previous = nullptr;
    InputManager* m_Input = nullptr;
};

TEST_F(InputScriptQueries, KeysAndMouseButtonsComeFromTheGlobalManager)
{
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    ASSERT_NE(nullptr, functions.getKey);
    EXPECT_FALSE(functions.getAnyKey());
    m_Input->SetKeyState(97, true);  // "a" goes down this frame
    m_Input->SetKeyState(324, true); // mouse button 1
    EXPECT_TRUE(functions.getKey(97));
    EXPECT_TRUE(functions.getKeyDown(97));
    EXPECT_FALSE(functions.getKeyUp(97));
    EXPECT_TRUE(functions.getKey(324));
    EXPECT_FALSE(functions.getKey(323));
    EXPECT_TRUE(functions.getAnyKey());
    EXPECT_TRUE(functions.getAnyKeyDown());
    m_Input->InputEndFrame();
    m_Input->SetKeyState(97, false);
    EXPECT_FALSE(functions.getKey(97));
    EXPECT_FALSE(functions.getKeyDown(97));
    EXPECT_TRUE(functions.getKeyUp(97));
    EXPECT_FALSE(functions.getAnyKeyDown());

    EXPECT_EQ(32, functions.keyNameToCode("space"));
    EXPECT_EQ(323, functions.keyNameToCode("mouse 0"));
    EXPECT_EQ(0, functions.keyNameToCode("Space"));
    EXPECT_EQ(0, functions.keyNameToCode(""));
}

TEST_F(InputScriptQueries, ButtonsAndAxesAreTheManagersAndAnswerNothingWithoutIt)
{
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    ASSERT_NE(nullptr, functions.getAxis);
    m_Input->SetKeyState(275, true); // right arrow: positive Horizontal
    m_Input->SetKeyState(330, true); // joystick button 0: Fire1's alternative
    m_Input->ProcessInput(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(0.05f, functions.getAxis("Horizontal"));
    EXPECT_FLOAT_EQ(1.0f, functions.getAxisRaw("Horizontal"));
    EXPECT_FLOAT_EQ(0.0f, functions.getAxis("No such axis"));
    EXPECT_TRUE(functions.getButton("Fire1"));
    EXPECT_TRUE(functions.getButtonDown("Fire1"));
    EXPECT_FALSE(functions.getButtonUp("Fire1"));
    EXPECT_FALSE(functions.getButton("No such axis"));

    SetGlobalManager(kInputManagerSlot, nullptr);
    EXPECT_FALSE(functions.getKey(275));
    EXPECT_FALSE(functions.getAnyKey());
    EXPECT_FALSE(functions.getButton("Fire1"));
    EXPECT_FLOAT_EQ(0.0f, functions.getAxisRaw("Horizontal"));
}

TEST_F(InputScriptQueries, TheClassCleanUpRemovesEveryQuery)
{
    InputManager::CleanupClass();
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    const bool anySet = functions.getKey || functions.getKeyDown || functions.getKeyUp || functions.keyNameToCode ||
                        functions.getAnyKey || functions.getAnyKeyDown || functions.getButton ||
                        functions.getButtonDown || functions.getButtonUp || functions.getAxis || functions.getAxisRaw ||
                        functions.getJoystickNames || functions.isJoystickPreconfigured || functions.resetInputAxes ||
                        functions.getMousePosition || functions.getMouseScrollDelta || functions.getInputString ||
                        functions.isMousePresent || functions.getCompositionString ||
                        functions.getImeCompositionMode || functions.setImeCompositionMode ||
                        functions.getImeIsSelected || functions.getCompositionCursorPos ||
                        functions.setCompositionCursorPos || functions.getSimulateMouseWithTouches ||
                        functions.setSimulateMouseWithTouches || functions.getEatKeyPressOnTextFieldFocus ||
                        functions.setEatKeyPressOnTextFieldFocus || functions.getTouchCount || functions.getTouch;
    EXPECT_FALSE(anySet);
    InputManager::InitializeClass();
    EXPECT_NE(nullptr, functions.getKeyUp);
    EXPECT_NE(nullptr, functions.getAxisRaw);
    EXPECT_NE(nullptr, functions.getJoystickNames);
}

TEST_F(InputScriptQueries, JoystickNamesAreTheDevicesFollowedByTheVirtualJoysticks)
{
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    ASSERT_NE(nullptr, functions.getJoystickNames);
    ASSERT_NE(nullptr, functions.isJoystickPreconfigured);
    VirtualJoystickRegistry* registry = GetVirtualJoystickRegistry();
    ASSERT_NE(nullptr, registry);
    GetJoystickTable().joystickDevices.clear();
    *registry = VirtualJoystickRegistry();

    JoystickAt(1).name = "Pad One";
    JoystickAt(1).configured = 1;
    JoystickAt(2).name = "Pad Two";
    FindOrAddVirtualJoystick("Headset Left");
    SetVirtualJoystickConnected("Headset Left", false);
    std::vector<std::string> names = {"left over"};
    functions.getJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"Pad One", "Pad Two", ""}), names);

    // A connected one shows its name, in registration order after the others.
    FindOrAddVirtualJoystick("Headset Right");
    SetVirtualJoystickConnected("Headset Right", true);
    functions.getJoystickNames(names);
    EXPECT_EQ((std::vector<std::string>{"Pad One", "Pad Two", "", "Headset Right"}), names);

    EXPECT_TRUE(functions.isJoystickPreconfigured("Pad One"));
    EXPECT_FALSE(functions.isJoystickPreconfigured("Pad Two"));
    EXPECT_FALSE(functions.isJoystickPreconfigured("Headset Right"));
    EXPECT_FALSE(functions.isJoystickPreconfigured(""));

    GetJoystickTable().joystickDevices.clear();
    *registry = VirtualJoystickRegistry();
    functions.getJoystickNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(InputScriptQueries, MouseTextAndResetAreTheManagers)
{
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    ASSERT_NE(nullptr, functions.getMousePosition);
    ASSERT_NE(nullptr, functions.resetInputAxes);
    m_Input->mousePosition[0] = 100.0f;
    m_Input->mousePosition[1] = 568.0f;
    m_Input->mouseScrollDelta[0] = 0.0f;
    m_Input->mouseScrollDelta[1] = 1.0f;
    m_Input->inputString = "typed";
    float position[2] = {-1.0f, -1.0f};
    functions.getMousePosition(position);
    EXPECT_EQ(100.0f, position[0]);
    EXPECT_EQ(568.0f, position[1]);
    float scroll[2] = {-1.0f, -1.0f};
    functions.getMouseScrollDelta(scroll);
    EXPECT_EQ(0.0f, scroll[0]);
    EXPECT_EQ(1.0f, scroll[1]);
    EXPECT_STREQ("typed", functions.getInputString());
    EXPECT_TRUE(functions.isMousePresent());

    // No window here: only the manager's state is reset (axes, held keys, the wheel).
    m_Input->SetKeyState(275, true);
    m_Input->ProcessInput(1.0f / 60.0f);
    ASSERT_FLOAT_EQ(0.05f, functions.getAxis("Horizontal"));
    functions.resetInputAxes();
    EXPECT_FLOAT_EQ(0.0f, functions.getAxis("Horizontal"));
    EXPECT_FLOAT_EQ(0.0f, functions.getAxisRaw("Horizontal"));
    EXPECT_FALSE(functions.getKey(275));
    functions.getMouseScrollDelta(scroll);
    EXPECT_EQ(0.0f, scroll[1]);

    SetGlobalManager(kInputManagerSlot, nullptr);
    functions.getMousePosition(position);
    EXPECT_EQ(0.0f, position[0]);
    EXPECT_EQ(0.0f, position[1]);
    EXPECT_STREQ("", functions.getInputString());
    functions.resetInputAxes();
}

TEST_F(InputScriptQueries, InputMethodAndTouchSimulationStateIsTheManagersBothWays)
{
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    ASSERT_NE(nullptr, functions.getCompositionString);
    ASSERT_NE(nullptr, functions.setEatKeyPressOnTextFieldFocus);
    // A fresh manager: nothing composed, touches simulate the mouse, key presses are eaten.
    EXPECT_STREQ("", functions.getCompositionString());
    EXPECT_EQ(0, functions.getImeCompositionMode());
    EXPECT_FALSE(functions.getImeIsSelected());
    EXPECT_TRUE(functions.getSimulateMouseWithTouches());
    EXPECT_TRUE(functions.getEatKeyPressOnTextFieldFocus());

    m_Input->compositionString = "kan";
    m_Input->imeIsSelected = true;
    EXPECT_STREQ("kan", functions.getCompositionString());
    EXPECT_TRUE(functions.getImeIsSelected());

    // Modes outside 0 to 2 are stored as they come.
    functions.setImeCompositionMode(7);
    EXPECT_EQ(7, m_Input->imeCompositionMode);
    EXPECT_EQ(7, functions.getImeCompositionMode());
    const float cursor[2] = {12.5f, -3.0f};
    functions.setCompositionCursorPos(cursor);
    EXPECT_EQ(12.5f, m_Input->compositionCursorPos[0]);
    EXPECT_EQ(-3.0f, m_Input->compositionCursorPos[1]);
    float read[2] = {0.0f, 0.0f};
    functions.getCompositionCursorPos(read);
    EXPECT_EQ(12.5f, read[0]);
    EXPECT_EQ(-3.0f, read[1]);
    functions.setSimulateMouseWithTouches(false);
    EXPECT_FALSE(m_Input->simulateMouseWithTouches);
    EXPECT_FALSE(functions.getSimulateMouseWithTouches());
    functions.setEatKeyPressOnTextFieldFocus(false);
    EXPECT_FALSE(m_Input->eatKeyPressOnTextFieldFocus);
    EXPECT_FALSE(functions.getEatKeyPressOnTextFieldFocus());

    // Without the manager reads answer nothing and stores are dropped.
    SetGlobalManager(kInputManagerSlot, nullptr);
    EXPECT_STREQ("", functions.getCompositionString());
    EXPECT_EQ(0, functions.getImeCompositionMode());
    EXPECT_FALSE(functions.getImeIsSelected());
    functions.getCompositionCursorPos(read);
    EXPECT_EQ(0.0f, read[0]);
    EXPECT_EQ(0.0f, read[1]);
    functions.setImeCompositionMode(1);
    functions.setSimulateMouseWithTouches(true);
    const float elsewhere[2] = {1.0f, 2.0f};
    functions.setCompositionCursorPos(elsewhere);
    SetGlobalManager(kInputManagerSlot, m_Input);
    EXPECT_EQ(7, m_Input->imeCompositionMode);
    EXPECT_EQ(12.5f, m_Input->compositionCursorPos[0]);
    EXPECT_FALSE(m_Input->simulateMouseWithTouches);
}

TEST_F(InputScriptQueries, TheDesktopReportsNoTouches)
{
    const InputBindingFunctions& functions = GetInputBindingFunctions();
    ASSERT_NE(nullptr, functions.getTouchCount);
    ASSERT_NE(nullptr, functions.getTouch);
    EXPECT_EQ(0, functions.getTouchCount());
    unsigned char touch[kInputScriptTouchBytes];
    memset(touch, 0xAB, sizeof(touch));
    EXPECT_FALSE(functions.getTouch(0, touch));
    // Nothing is copied for a touch the platform does not have.
    EXPECT_EQ(0xAB, touch[0]);
    EXPECT_EQ(0xAB, touch[kInputScriptTouchBytes - 1]);
}
