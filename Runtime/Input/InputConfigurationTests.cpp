// The key configuration: the stored bindings read into the axes at start, and the launcher dialog's
// input rows driven through the dialog library's callbacks: the rows shown, a binding captured in
// the prompt and written to the preferences, and a second start showing it again from them.
// GoogleTest and the settings fixtures come before Xlib, whose macros (None, Bool) would break them.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputConfiguration.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/Joysticks/Testing/ScriptedInputDevices.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Screen/Linux/ScreenSelector.h"

#include "Runtime/Screen/Linux/Testing/ScreenSelectorTestFolder.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
InputAxis* FindAxis(InputManager& input, const char* name, int type)
{
    for (InputAxis& axis : input.GetAxes())
        if (strcmp(axis.m_Name.c_str(), name) == 0 && axis.type == type)
            return &axis;
    return nullptr;
}
} // namespace

class InputConfigurationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        m_Input->ResetToDefaults();
        m_Previous = GetInputManagerOrNull();
        SetGlobalManager(kInputManagerSlot, m_Input);
        PlayerPrefs::DeleteAll();
    }
    void TearDown() override
    {
        PlayerPrefs::DeleteAll();
        SetGlobalManager(kInputManagerSlot, m_Previous);
        if (m_Input != nullptr)
            DestroyObjectNow(m_Input);
    }
    InputManager* m_Input = nullptr;
    InputManager* m_Previous = nullptr;
};

// Key names replace their button, joystick numbers their joystick and axis; names that are no key,
// texts that are no whole number and missing keys leave the binding.
TEST_F(InputConfigurationTest, StoredBindingsReplaceTheAxesButtonsAndJoystickAxes)
{
    InputAxis* horizontal = FindAxis(*m_Input, "Horizontal", kKeyOrMouseButton);
    InputAxis* stick = FindAxis(*m_Input, "Horizontal", kJoystickAxis);
    ASSERT_NE(nullptr, horizontal);
    ASSERT_NE(nullptr, stick);
    const int32_t negative = horizontal->negativeButton;
    const int32_t altNegative = horizontal->altNegativeButton;
    PlayerPrefs::SetString("__Input Key PosHorizontal", "k");
    PlayerPrefs::SetString("__Input Key NegHorizontal", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosHorizontal", "mouse 1");
    PlayerPrefs::SetString("__Input Joystick Number Horizontal", "3");
    PlayerPrefs::SetString("__Input Joystick Axis Horizontal", "2x");
    LoadInputConfiguration();
    EXPECT_EQ(KeyNameToCode("k"), horizontal->positiveButton);
    EXPECT_EQ(negative, horizontal->negativeButton);
    EXPECT_EQ(KeyNameToCode("mouse 1"), horizontal->altPositiveButton);
    EXPECT_EQ(altNegative, horizontal->altNegativeButton);
    EXPECT_EQ(3, stick->joyNum);
    EXPECT_EQ(0, stick->axis);
}

// Rows run over every direction of the key and joystick axes in axis order; mouse axes have none.
TEST_F(InputConfigurationTest, EachDirectionOfAKeyOrJoystickAxisIsOneRow)
{
    dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    axes.clear();
    InputAxis keys("Fire");
    keys.type = kKeyOrMouseButton;
    keys.positiveButton = KeyNameToCode("space");
    keys.altPositiveButton = 323;
    InputAxis mouse("Mouse X");
    mouse.type = kMouseMovement;
    InputAxis turn("Turn");
    turn.type = kKeyOrMouseButton;
    turn.descriptiveName = "Right";
    turn.descriptiveNegativeName = "Left";
    turn.positiveButton = KeyNameToCode("d");
    turn.negativeButton = KeyNameToCode("a");
    turn.altNegativeButton = 325;
    InputAxis stick("Stick");
    stick.type = kJoystickAxis;
    stick.joyNum = 2;
    stick.axis = 4;
    axes.push_back(keys);
    axes.push_back(mouse);
    axes.push_back(turn);
    axes.push_back(stick);
    const struct
    {
        int row;
        const char* name;
        const char* primary;
        const char* secondary;
    } rows[] = {
        {0, "Fire", "space", "Left Mouse"},
        {1, "Right", "d", ""},
        {2, "Left", "a", "Middle Mouse"},
        {3, "Stick", "joystick 2 axis 4", ""},
        {4, "", "", ""},
        {-1, "", "", ""},
    };
    for (const auto& row : rows)
    {
        char name[8192] = "x", primary[8192] = "x", secondary[8192] = "x";
        GetInputRowText(row.row, name, primary, secondary);
        EXPECT_STREQ(row.name, name) << row.row;
        EXPECT_STREQ(row.primary, primary) << row.row;
        EXPECT_STREQ(row.secondary, secondary) << row.row;
    }
}

class InputConfigurationDialogTest : public InputConfigurationTest
{
protected:
    void SetUp() override
    {
        if (!SharedXvfbEnvironment::Server().Available())
            GTEST_SKIP() << kXvfbMissingMessage;
        InputConfigurationTest::SetUp();
        m_Settings = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->ResetToDefaults();
        m_Settings->productName = "Input Product";
        m_Settings->usePlayerLog = false;
        m_Settings->displayResolutionDialog = 1;
        SetGlobalManager(kPlayerSettingsSlot, m_Settings);
        m_Folder = MakeTemporaryFolderForTest();
        ASSERT_FALSE(m_Folder.empty());
        ASSERT_TRUE(ScreenSelectorTestFolder::ShipTestLibrary(m_Folder));
    }
    void TearDown() override
    {
        if (m_Settings == nullptr)
            return;
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DestroyObjectNow(m_Settings);
        ScreenSelectorTestFolder::Remove(m_Folder);
        InputConfigurationTest::TearDown();
    }
    // Two starts of the dialog in a child: the first in the library's mode, then `between` (which
    // prints what was stored and puts the axes back), the second only showing the rows.
    ChildProcessResult StartTwice(const char* firstMode, const std::function<void()>& between)
    {
        const std::string display = SharedXvfbEnvironment::Server().Name();
        const std::string folder = m_Folder;
        return RunInChildProcess([&] {
            // A prompt that never hears its key or sees its axis must not hold the test for good.
            alarm(480);
            setvbuf(stdout, nullptr, _IONBF, 0);
            setenv("DISPLAY", display.c_str(), 1);
            InstallScreenSelectorInput();
            setenv("ZANTH_SELECTOR_TEST_INPUT", firstMode, 1);
            ShowScreenSelectorInDataFolder(folder.c_str());
            between();
            setenv("ZANTH_SELECTOR_TEST_INPUT", "read", 1);
            printf("second start\n");
            ShowScreenSelectorInDataFolder(folder.c_str());
            SetScreenSelectorInputFunctions(nullptr);
        });
    }

    // Each line after the one before it.
    static void ExpectLinesInOrder(const std::string& output, const std::vector<std::string>& lines)
    {
        size_t at = 0;
        for (const std::string& line : lines)
        {
            const size_t found = output.find(line, at);
            ASSERT_NE(std::string::npos, found) << line << "in:\n" << output;
            at = found + line.size();
        }
    }

    PlayerSettings* m_Settings = nullptr;
    std::string m_Folder;
};

// The first start shows the default bindings of "Horizontal" and its press of "k" in the prompt
// rebinds the positive direction and writes all four key names; the axes then go back to their
// defaults, and the second start reads "k" back from the preferences before the rows are shown.
TEST_F(InputConfigurationDialogTest, ABindingCapturedInTheDialogIsStoredAndReadBackAtTheNextStart)
{
    InputManager* input = m_Input;
    const ChildProcessResult result = StartTwice("capture:k", [input] {
        printf("stored [%s] [%s] [%s] [%s]\n", PlayerPrefs::GetString("__Input Key PosHorizontal").c_str(),
               PlayerPrefs::GetString("__Input Key NegHorizontal").c_str(),
               PlayerPrefs::GetString("__Input Key Alt PosHorizontal").c_str(),
               PlayerPrefs::GetString("__Input Key Alt NegHorizontal").c_str());
        input->ResetToDefaults();
    });
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    ExpectLinesInOrder(result.standardOutput, {
                                                  "shown row 0 [Horizontal (+)] [right] [d]\n",
                                                  "shown row 1 [Horizontal (-)] [left] [a]\n",
                                                  "configured 1\n",
                                                  "after row 0 [Horizontal (+)] [k] [d]\n",
                                                  "stored [k] [left] [d] [a]\n",
                                                  "second start\nsetup 2 callbacks 11 handle 1\n",
                                                  "shown row 0 [Horizontal (+)] [k] [d]\n",
                                              });
}

// A close request on the prompt's window ends the prompt without a binding: the row keeps its keys,
// nothing is stored, and the dialog goes on to its next start. The prompt's title holds the row's
// whole name, also one as long as the dialog's rows show (8191 characters).
TEST_F(InputConfigurationDialogTest, AClosedPromptCancelsTheRowAndStoresNothing)
{
    const std::string longest = std::string(8187, 'x') + " (+)";
    struct Case
    {
        std::string descriptive;
        std::string shown;
    };
    const Case cases[] = {
        {"", "Horizontal (+)"},
        {std::string(8187, 'x'), longest},
    };
    for (const Case& c : cases)
    {
        m_Input->GetAxes()[0].descriptiveName = c.descriptive.c_str();
        const ChildProcessResult result = StartTwice("close", [] {
            printf("stored [%s] [%s]\n", PlayerPrefs::GetString("__Input Key PosHorizontal").c_str(),
                   PlayerPrefs::GetString("__Input Key Alt PosHorizontal").c_str());
        });
        ASSERT_TRUE(result.exited) << "the prompt ran on after its close:\n" << result.standardOutput << result.standardError;
        ExpectLinesInOrder(result.standardOutput, {
                                                      "shown row 0 [" + c.shown + "] [right] [d]\n",
                                                      "prompt [Press a button or key for " + c.shown + "]\n",
                                                      "configured 0\n",
                                                      "after row 0 [" + c.shown + "] [right] [d]\n",
                                                      "stored [] []\n",
                                                      "second start\n",
                                                      "shown row 0 [" + c.shown + "] [right] [d]\n",
                                                  });
    }
}

// A joystick row's prompt compares every pad with what it read on its first pass: the first pad's
// stick moves by 0.2, below the threshold, the second pad's trigger (axis 5) by 0.9, and the
// trigger is what the axis and the preferences keep; the next start shows it from them.
TEST_F(InputConfigurationDialogTest, AJoystickRowTakesTheAxisThatMovesBeyondTheThreshold)
{
    ScriptedInputDevices devices;
    ScriptedInputDevice& stick = devices.Add("/dev/input/js0");
    ScriptedInputDevice& trigger = devices.Add("/dev/input/js1");
    stick.axes = 8;
    trigger.axes = 8;
    // Nothing while the pads are opened; on the prompt's first pass the axes report their rest (the
    // first value of an axis), then they move.
    for (ScriptedInputDevice* pad : {&stick, &trigger})
        pad->AddReadError(EAGAIN);
    stick.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS | JS_EVENT_INIT, 0, 0)});
    trigger.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS | JS_EVENT_INIT, 5, 0)});
    for (ScriptedInputDevice* pad : {&stick, &trigger})
        pad->AddReadError(EAGAIN);
    stick.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS, 0, 6554)});
    trigger.AddJoystickEvents({JoystickEvent(JS_EVENT_AXIS, 5, 29491)});
    SetJoystickUdevSource(kJoystickUdevNone);
    {
        QuietConsole quiet;
        InitJoysticks();
    }
    ASSERT_EQ(2, GetJoystickCount());
    dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    axes.clear();
    InputAxis throttle("Throttle");
    throttle.type = kJoystickAxis;
    axes.push_back(throttle);

    InputManager* input = m_Input;
    const ChildProcessResult result = StartTwice("configure", [input] {
        printf("stored [%s] [%s]\n", PlayerPrefs::GetString("__Input Joystick Number Throttle").c_str(),
               PlayerPrefs::GetString("__Input Joystick Axis Throttle").c_str());
        input->GetAxes()[0].joyNum = 0;
        input->GetAxes()[0].axis = 0;
    });
    GetJoystickTable().joystickDevices.clear();
    SetJoystickUdevSource(kJoystickUdevSystem);
    ASSERT_TRUE(result.exited) << result.standardOutput << result.standardError;
    ExpectLinesInOrder(result.standardOutput, {
                                                  "shown row 0 [Throttle] [joystick 0 axis 0] []\n",
                                                  "configured 1\n",
                                                  "after row 0 [Throttle] [joystick 2 axis 5] []\n",
                                                  "stored [2] [5]\n",
                                                  "second start\n",
                                                  "shown row 0 [Throttle] [joystick 2 axis 5] []\n",
                                              });
}
