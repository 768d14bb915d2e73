#include "Runtime/Mono/InputBindingFunctions.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// What the fake input library saw, and what it answers.
struct FakeInput
{
    std::vector<std::string> calls;
    bool keyAnswer = true;
    float axisAnswer = 0.25f;
    std::vector<std::string> joystickNames;
    float mousePosition[2] = {100.0f, 568.0f};
    float scrollDelta[2] = {-0.5f, 3.0f};
    const char* typed = "ab\n";
    const char* composition = "kana";
    int32_t imeMode = 1;
    float cursor[2] = {4.0f, 5.0f};
    bool flag = true;
    int32_t touchCount = 0;
    bool touchAnswer = true;
};
FakeInput* g_FakeInput = nullptr;

bool FakeKey(const char* kind, int32_t keyCode)
{
    g_FakeInput->calls.push_back(std::string(kind) + " " + std::to_string(keyCode));
    return g_FakeInput->keyAnswer;
}

InputBindingFunctions MakeFakeTable()
{
    InputBindingFunctions table = {};
    table.getKey = [](int32_t code) { return FakeKey("key", code); };
    table.getKeyDown = [](int32_t code) { return FakeKey("down", code); };
    table.getKeyUp = [](int32_t code) { return FakeKey("up", code); };
    // Only "a" (97) and "mouse 0" (323) are known to the fake.
    table.keyNameToCode = [](const char* name) -> int32_t {
        return strcmp(name, "a") == 0 ? 97 : strcmp(name, "mouse 0") == 0 ? 323 : 0;
    };
    table.getAnyKey = []() { return FakeKey("any", 0); };
    table.getAnyKeyDown = []() { return FakeKey("anydown", 0); };
    table.getButton = [](const char* name) {
        g_FakeInput->calls.push_back(std::string("button ") + name);
        return g_FakeInput->keyAnswer;
    };
    table.getButtonDown = [](const char* name) {
        g_FakeInput->calls.push_back(std::string("buttondown ") + name);
        return g_FakeInput->keyAnswer;
    };
    table.getButtonUp = [](const char* name) {
        g_FakeInput->calls.push_back(std::string("buttonup ") + name);
        return g_FakeInput->keyAnswer;
    };
    table.getAxis = [](const char* name) {
        g_FakeInput->calls.push_back(std::string("axis ") + name);
        return g_FakeInput->axisAnswer;
    };
    table.getAxisRaw = [](const char* name) {
        g_FakeInput->calls.push_back(std::string("axisraw ") + name);
        return -g_FakeInput->axisAnswer;
    };
    table.getJoystickNames = [](std::vector<std::string>& names) {
        g_FakeInput->calls.push_back("joysticks");
        names = g_FakeInput->joystickNames;
    };
    table.isJoystickPreconfigured = [](const char* name) {
        g_FakeInput->calls.push_back(std::string("preconfigured ") + name);
        return g_FakeInput->keyAnswer;
    };
    table.resetInputAxes = []() { g_FakeInput->calls.push_back("reset"); };
    table.getMousePosition = [](float position[2]) {
        position[0] = g_FakeInput->mousePosition[0];
        position[1] = g_FakeInput->mousePosition[1];
    };
    table.getMouseScrollDelta = [](float delta[2]) {
        delta[0] = g_FakeInput->scrollDelta[0];
        delta[1] = g_FakeInput->scrollDelta[1];
    };
    table.getInputString = []() { return g_FakeInput->typed; };
    table.isMousePresent = []() {
        g_FakeInput->calls.push_back("mouse present");
        return g_FakeInput->keyAnswer;
    };
    table.getCompositionString = []() { return g_FakeInput->composition; };
    table.getImeCompositionMode = []() { return g_FakeInput->imeMode; };
    table.setImeCompositionMode = [](int32_t mode) {
        g_FakeInput->calls.push_back("set mode " + std::to_string(mode));
        g_FakeInput->imeMode = mode;
    };
    table.getImeIsSelected = []() { return g_FakeInput->flag; };
    table.getCompositionCursorPos = [](float position[2]) {
        position[0] = g_FakeInput->cursor[0];
        position[1] = g_FakeInput->cursor[1];
    };
    table.setCompositionCursorPos = [](const float position[2]) {
        g_FakeInput->cursor[0] = position[0];
        g_FakeInput->cursor[1] = position[1];
    };
    table.getSimulateMouseWithTouches = []() { return g_FakeInput->flag; };
    table.setSimulateMouseWithTouches = [](bool simulate) {
        g_FakeInput->calls.push_back(std::string("simulate ") + (simulate ? "1" : "0"));
    };
    table.getEatKeyPressOnTextFieldFocus = []() { return !g_FakeInput->flag; };
    table.setEatKeyPressOnTextFieldFocus = [](bool eat) {
        g_FakeInput->calls.push_back(std::string("eat ") + (eat ? "1" : "0"));
    };
    table.getTouchCount = []() { return g_FakeInput->touchCount; };
    // Each touch's bytes count up from its index times 10, so that copies show where they came from.
    table.getTouch = [](int32_t index, void* touch) {
        g_FakeInput->calls.push_back("touch " + std::to_string(index));
        if (!g_FakeInput->touchAnswer)
            return false;
        unsigned char* bytes = static_cast<unsigned char*>(touch);
        for (int i = 0; i < kInputScriptTouchBytes; ++i)
            bytes[i] = static_cast<unsigned char>(index * 10 + i);
        return true;
    };
    return table;
}

// One call of a static member of ZanthEngine.Input, as a script makes it.
struct ScriptCall
{
    ScriptingObjectPtr result = nullptr;
    std::string exceptionClass; // empty when nothing was raised
    std::string message;
};

class InputScriptBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        const ScriptingEngineAssembly* engine = GetScriptingEngineAssembly();
        ASSERT_NE(nullptr, engine);
        m_Input = GetMonoRuntimeFunctions().mono_class_from_name(engine->image, "ZanthEngine", "Input");
        ASSERT_NE(nullptr, m_Input);
        // Area 40 of the engine's table (the test environment registers only the tests' own areas).
        GetEngineScriptingBindingArea(39).registerArea();
        g_FakeInput = &m_Fake;
        GetInputBindingFunctions() = MakeFakeTable();
    }
    void TearDown() override
    {
        GetInputBindingFunctions() = InputBindingFunctions{};
        g_FakeInput = nullptr;
    }

    ScriptCall CallInt(const char* member, int32_t value)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(m_Input, member, 1));
        call.arguments.AddInt(value);
        return Run(call);
    }
    ScriptCall CallString(const char* member, const char* text)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(m_Input, member, 1));
        call.arguments.AddString(text);
        return Run(call);
    }
    ScriptCall CallNone(const char* member)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(m_Input, member, 0));
        return Run(call);
    }
    // A member filling a managed Vector3 (three floats) or Vector2 through its out parameter.
    ScriptCall CallOut(const char* member, float* value)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(m_Input, member, 1));
        call.arguments.AddPointer(value);
        return Run(call);
    }
    ScriptCall CallBoolean(const char* member, bool value)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(m_Input, member, 1));
        call.arguments.AddBoolean(value);
        return Run(call);
    }
    // A member taking an index and filling a structure through its out parameter.
    ScriptCall CallIndexOut(const char* member, int32_t index, void* value)
    {
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(m_Input, member, 2));
        call.arguments.AddInt(index);
        call.arguments.AddPointer(value);
        return Run(call);
    }
    // A static member of another class of the area.
    ScriptCall CallOn(const char* className, const char* member, std::initializer_list<float*> out = {},
                      std::initializer_list<int32_t> ints = {})
    {
        ScriptingClassPtr klass =
            GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", className);
        EXPECT_NE(nullptr, klass);
        ManagedMethodCall call;
        call.Init(ScriptingFindMethod(klass, member, static_cast<int>(out.size() + ints.size())));
        for (int32_t value : ints)
            call.arguments.AddInt(value);
        for (float* value : out)
            call.arguments.AddPointer(value);
        return Run(call);
    }
    static double Double(const ScriptCall& call)
    {
        EXPECT_NE(nullptr, call.result);
        return call.result != nullptr ? *static_cast<double*>(GetMonoRuntimeFunctions().mono_object_unbox(call.result)) : -99.0;
    }
    static int32_t Int(const ScriptCall& call)
    {
        EXPECT_NE(nullptr, call.result);
        return call.result != nullptr ? *static_cast<int32_t*>(GetMonoRuntimeFunctions().mono_object_unbox(call.result)) : -99;
    }
    static std::string Text(const ScriptCall& call)
    {
        EXPECT_NE(nullptr, call.result);
        return call.result != nullptr ? ScriptingStringToUtf8(call.result) : std::string("(null)");
    }
    static ScriptCall Run(ManagedMethodCall& call)
    {
        EXPECT_TRUE(call.method.method != nullptr);
        call.logException = false;
        ScriptCall outcome;
        ScriptingObjectPtr exception = nullptr;
        outcome.result = call.Invoke(exception);
        if (exception != nullptr)
        {
            outcome.exceptionClass = ScriptingClassGetName(ScriptingObjectGetClass(exception));
            ManagedExceptionInfo info;
            ExtractExceptionInfo(exception, info);
            outcome.message = info.message;
        }
        return outcome;
    }
    static bool Boolean(const ScriptCall& call)
    {
        EXPECT_NE(nullptr, call.result);
        return call.result != nullptr && *static_cast<uint8_t*>(GetMonoRuntimeFunctions().mono_object_unbox(call.result)) != 0;
    }
    static std::vector<std::string> Strings(const ScriptCall& call)
    {
        EXPECT_NE(nullptr, call.result);
        std::vector<std::string> strings;
        for (uintptr_t i = 0; i < GetScriptingArraySize(call.result); ++i)
            strings.push_back(ScriptingStringToUtf8(GetScriptingArrayStringElement(call.result, i)));
        return strings;
    }
    static float Float(const ScriptCall& call)
    {
        EXPECT_NE(nullptr, call.result);
        return call.result != nullptr ? *static_cast<float*>(GetMonoRuntimeFunctions().mono_object_unbox(call.result)) : -99.0f;
    }

    FakeInput m_Fake;
    ScriptingClassPtr m_Input = nullptr;
};

TEST_F(InputScriptBindings, KeyCodesOutsideTheNumberingRaiseAndZeroIsFalseWithoutAsking)
{
    struct Case
    {
        const char* member;
        int32_t code;
        bool raises;
        const char* expectedCall; // what the input library is asked; null for nothing
    };
    const Case cases[] = {
        {"GetKeyInt", 570, true, nullptr},     {"GetKeyInt", -1, true, nullptr},
        {"GetKeyDownInt", 570, true, nullptr}, {"GetKeyUpInt", -1, true, nullptr},
        {"GetKeyInt", 0, false, nullptr},      {"GetKeyUpInt", 0, false, nullptr},
        {"GetKeyInt", 569, false, "key 569"},  {"GetKeyDownInt", 1, false, "down 1"},
        {"GetKeyUpInt", 323, false, "up 323"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.code));
        m_Fake.calls.clear();
        const ScriptCall call = CallInt(c.member, c.code);
        if (c.raises)
        {
            EXPECT_EQ("ArgumentException", call.exceptionClass);
            EXPECT_NE(std::string::npos, call.message.find("Invalid KeyCode enum.")) << call.message;
            EXPECT_TRUE(m_Fake.calls.empty());
            continue;
        }
        EXPECT_EQ("", call.exceptionClass) << call.message;
        EXPECT_EQ(c.expectedCall != nullptr, Boolean(call));
        EXPECT_EQ(c.expectedCall != nullptr ? std::vector<std::string>{c.expectedCall} : std::vector<std::string>{},
                  m_Fake.calls);
    }
}

TEST_F(InputScriptBindings, MouseButtonsAreKeyCodesFrom323AndOnlySevenExist)
{
    struct Case
    {
        const char* member;
        int32_t button;
        const char* expectedCall;
    };
    const Case cases[] = {
        {"GetMouseButton", 0, "key 323"},     {"GetMouseButton", 6, "key 329"},
        {"GetMouseButtonDown", 2, "down 325"}, {"GetMouseButtonUp", 1, "up 324"},
        {"GetMouseButton", 7, nullptr},       {"GetMouseButton", -1, nullptr},
        {"GetMouseButtonUp", 7, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.button));
        m_Fake.calls.clear();
        const ScriptCall call = CallInt(c.member, c.button);
        if (c.expectedCall == nullptr)
        {
            EXPECT_EQ("ArgumentException", call.exceptionClass);
            EXPECT_NE(std::string::npos, call.message.find("Invalid mouse button index.")) << call.message;
            EXPECT_TRUE(m_Fake.calls.empty());
            continue;
        }
        EXPECT_EQ("", call.exceptionClass) << call.message;
        EXPECT_TRUE(Boolean(call));
        EXPECT_EQ(std::vector<std::string>{c.expectedCall}, m_Fake.calls);
    }
}

TEST_F(InputScriptBindings, KeyNamesUnknownToTheInputLibraryRaiseWithTheNameAsText)
{
    m_Fake.keyAnswer = false;
    ScriptCall call = CallString("GetKeyDownString", "a");
    EXPECT_EQ("", call.exceptionClass) << call.message;
    EXPECT_FALSE(Boolean(call));
    EXPECT_EQ(std::vector<std::string>{"down 97"}, m_Fake.calls);

    m_Fake.keyAnswer = true;
    m_Fake.calls.clear();
    call = CallString("GetKeyString", "mouse 0");
    EXPECT_TRUE(Boolean(call));
    EXPECT_EQ(std::vector<std::string>{"key 323"}, m_Fake.calls);

    // The script's text is an argument of the message, never its format.
    for (const char* name : {"Space", "", "100%s%n"})
    {
        SCOPED_TRACE(name);
        m_Fake.calls.clear();
        for (const char* member : {"GetKeyString", "GetKeyUpString"})
        {
            call = CallString(member, name);
            EXPECT_EQ("ArgumentException", call.exceptionClass);
            EXPECT_NE(std::string::npos, call.message.find(std::string("Input Key named: ") + name + " is unknown"))
                << call.message;
        }
        EXPECT_TRUE(m_Fake.calls.empty());
    }
}

TEST_F(InputScriptBindings, ButtonsAxesAndAnyKeyForwardTheirNames)
{
    m_Fake.axisAnswer = 0.75f;
    EXPECT_FLOAT_EQ(0.75f, Float(CallString("GetAxis", "Horizontal")));
    EXPECT_FLOAT_EQ(-0.75f, Float(CallString("GetAxisRaw", "Vertical")));
    EXPECT_TRUE(Boolean(CallString("GetButton", "Fire1")));
    m_Fake.keyAnswer = false;
    EXPECT_FALSE(Boolean(CallString("GetButtonDown", "Jump")));
    EXPECT_FALSE(Boolean(CallString("GetButtonUp", "Submit")));
    EXPECT_FALSE(Boolean(CallNone("get_anyKey")));
    m_Fake.keyAnswer = true;
    EXPECT_TRUE(Boolean(CallNone("get_anyKeyDown")));
    EXPECT_EQ((std::vector<std::string>{"axis Horizontal", "axisraw Vertical", "button Fire1", "buttondown Jump",
                                        "buttonup Submit", "any 0", "anydown 0"}),
              m_Fake.calls);
}

TEST_F(InputScriptBindings, JoystickNamesComeAsAStringArrayInNumberOrder)
{
    // Two pads, then a disconnected virtual joystick.
    m_Fake.joystickNames = {"Pad One", "Pad Two", ""};
    ScriptCall call = CallNone("GetJoystickNames");
    EXPECT_EQ("", call.exceptionClass) << call.message;
    ASSERT_NE(nullptr, call.result);
    EXPECT_STREQ("String[]", ScriptingClassGetName(ScriptingObjectGetClass(call.result)));
    EXPECT_EQ((std::vector<std::string>{"Pad One", "Pad Two", ""}), Strings(call));

    m_Fake.joystickNames = {};
    EXPECT_EQ(std::vector<std::string>{}, Strings(CallNone("GetJoystickNames")));

    EXPECT_TRUE(Boolean(CallString("IsJoystickPreconfigured", "Pad One")));
    m_Fake.keyAnswer = false;
    EXPECT_FALSE(Boolean(CallString("IsJoystickPreconfigured", "Pad Two")));
    EXPECT_EQ((std::vector<std::string>{"joysticks", "joysticks", "preconfigured Pad One", "preconfigured Pad Two"}),
              m_Fake.calls);
}

TEST_F(InputScriptBindings, MouseTextAndResetForwardToTheInputLibrary)
{
    // The script's vector holds something else before the call; z comes back 0.
    float position[3] = {7.0f, 7.0f, 7.0f};
    ScriptCall call = CallOut("INTERNAL_get_mousePosition", position);
    EXPECT_EQ("", call.exceptionClass) << call.message;
    EXPECT_EQ(100.0f, position[0]);
    EXPECT_EQ(568.0f, position[1]);
    EXPECT_EQ(0.0f, position[2]);

    // Only two floats are written for the wheel: the third stays.
    float scroll[3] = {7.0f, 7.0f, 7.0f};
    call = CallOut("INTERNAL_get_mouseScrollDelta", scroll);
    EXPECT_EQ("", call.exceptionClass) << call.message;
    EXPECT_EQ(-0.5f, scroll[0]);
    EXPECT_EQ(3.0f, scroll[1]);
    EXPECT_EQ(7.0f, scroll[2]);

    EXPECT_EQ("ab\n", Text(CallNone("get_inputString")));
    m_Fake.typed = nullptr;
    EXPECT_EQ("", Text(CallNone("get_inputString")));

    EXPECT_TRUE(Boolean(CallNone("get_mousePresent")));
    EXPECT_EQ("", CallNone("ResetInputAxes").exceptionClass);
    EXPECT_EQ((std::vector<std::string>{"mouse present", "reset"}), m_Fake.calls);
}

TEST_F(InputScriptBindings, WithoutTheInputLibraryValidCallsAnswerNothingAndBadOnesStillRaise)
{
    GetInputBindingFunctions() = InputBindingFunctions{};
    EXPECT_FALSE(Boolean(CallInt("GetKeyInt", 97)));
    EXPECT_FALSE(Boolean(CallInt("GetMouseButton", 0)));
    EXPECT_FALSE(Boolean(CallNone("get_anyKey")));
    EXPECT_FALSE(Boolean(CallString("GetButton", "Fire1")));
    EXPECT_FLOAT_EQ(0.0f, Float(CallString("GetAxis", "Horizontal")));
    // An empty array rather than null: scripts take its Length.
    const ScriptCall names = CallNone("GetJoystickNames");
    EXPECT_NE(nullptr, names.result);
    EXPECT_EQ(std::vector<std::string>{}, Strings(names));
    EXPECT_FALSE(Boolean(CallString("IsJoystickPreconfigured", "Pad One")));
    float position[3] = {7.0f, 7.0f, 7.0f};
    CallOut("INTERNAL_get_mousePosition", position);
    EXPECT_EQ(0.0f, position[0]);
    EXPECT_EQ(0.0f, position[1]);
    EXPECT_EQ(0.0f, position[2]);
    float scroll[2] = {7.0f, 7.0f};
    CallOut("INTERNAL_get_mouseScrollDelta", scroll);
    EXPECT_EQ(0.0f, scroll[0]);
    EXPECT_EQ(0.0f, scroll[1]);
    EXPECT_EQ("", Text(CallNone("get_inputString")));
    EXPECT_FALSE(Boolean(CallNone("get_mousePresent")));
    EXPECT_EQ("", CallNone("ResetInputAxes").exceptionClass);
    EXPECT_EQ("ArgumentException", CallInt("GetKeyInt", 570).exceptionClass);
    EXPECT_EQ("ArgumentException", CallInt("GetMouseButtonDown", 7).exceptionClass);
    // No name is known without the library.
    EXPECT_EQ("ArgumentException", CallString("GetKeyString", "a").exceptionClass);
}
TEST_F(InputScriptBindings, InputMethodStateAndTouchSimulationCrossBothWays)
{
    EXPECT_EQ("kana", Text(CallNone("get_compositionString")));
    m_Fake.composition = nullptr;
    EXPECT_EQ("", Text(CallNone("get_compositionString")));

    EXPECT_EQ(1, Int(CallNone("get_imeCompositionMode")));
    EXPECT_EQ("", CallInt("set_imeCompositionMode", 2).exceptionClass);
    EXPECT_EQ(2, Int(CallNone("get_imeCompositionMode")));
    // Not a mode the input method knows, stored as it comes all the same.
    CallInt("set_imeCompositionMode", -5);
    EXPECT_EQ(-5, Int(CallNone("get_imeCompositionMode")));

    float cursor[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_EQ("", CallOut("INTERNAL_get_compositionCursorPos", cursor).exceptionClass);
    EXPECT_EQ(4.0f, cursor[0]);
    EXPECT_EQ(5.0f, cursor[1]);
    EXPECT_EQ(7.0f, cursor[2]);
    float placed[2] = {-1.5f, 250.0f};
    EXPECT_EQ("", CallOut("INTERNAL_set_compositionCursorPos", placed).exceptionClass);
    EXPECT_EQ(-1.5f, m_Fake.cursor[0]);
    EXPECT_EQ(250.0f, m_Fake.cursor[1]);

    EXPECT_TRUE(Boolean(CallNone("get_imeIsSelected")));
    EXPECT_TRUE(Boolean(CallNone("get_simulateMouseWithTouches")));
    EXPECT_FALSE(Boolean(CallNone("get_eatKeyPressOnTextFieldFocus")));
    m_Fake.flag = false;
    EXPECT_FALSE(Boolean(CallNone("get_imeIsSelected")));
    EXPECT_FALSE(Boolean(CallNone("get_simulateMouseWithTouches")));
    EXPECT_TRUE(Boolean(CallNone("get_eatKeyPressOnTextFieldFocus")));
    CallBoolean("set_simulateMouseWithTouches", false);
    CallBoolean("set_simulateMouseWithTouches", true);
    CallBoolean("set_eatKeyPressOnTextFieldFocus", true);
    EXPECT_EQ((std::vector<std::string>{"set mode 2", "set mode -5", "simulate 0", "simulate 1", "eat 1"}),
              m_Fake.calls);

    // Without the input library: nothing composed, zeros, false, and stores go nowhere.
    GetInputBindingFunctions() = InputBindingFunctions{};
    EXPECT_EQ("", Text(CallNone("get_compositionString")));
    EXPECT_EQ(0, Int(CallNone("get_imeCompositionMode")));
    EXPECT_EQ("", CallInt("set_imeCompositionMode", 2).exceptionClass);
    CallOut("INTERNAL_get_compositionCursorPos", cursor);
    EXPECT_EQ(0.0f, cursor[0]);
    EXPECT_EQ(0.0f, cursor[1]);
    EXPECT_EQ("", CallOut("INTERNAL_set_compositionCursorPos", placed).exceptionClass);
    EXPECT_FALSE(Boolean(CallNone("get_imeIsSelected")));
    EXPECT_FALSE(Boolean(CallNone("get_simulateMouseWithTouches")));
    EXPECT_FALSE(Boolean(CallNone("get_eatKeyPressOnTextFieldFocus")));
    EXPECT_EQ("", CallBoolean("set_eatKeyPressOnTextFieldFocus", true).exceptionClass);
}

TEST_F(InputScriptBindings, DeviceMembersGiveTheDesktopsFixedAnswersWhateverIsSet)
{
    // Sets are dropped: each getter reads false after its setter was given true.
    const char* const fixedFlags[][2] = {
        {"get_multiTouchEnabled", "set_multiTouchEnabled"},
        {"get_backButtonLeavesApp", "set_backButtonLeavesApp"},
    };
    for (const auto& flag : fixedFlags)
    {
        SCOPED_TRACE(flag[0]);
        EXPECT_EQ("", CallBoolean(flag[1], true).exceptionClass);
        EXPECT_FALSE(Boolean(CallNone(flag[0])));
    }
    EXPECT_EQ(0, Int(CallNone("get_deviceOrientation")));
    EXPECT_EQ(0, Int(CallNone("get_accelerationEventCount")));

    float acceleration[3] = {7.0f, 7.0f, 7.0f};
    EXPECT_EQ("", CallOut("INTERNAL_get_acceleration", acceleration).exceptionClass);
    EXPECT_EQ(0.0f, acceleration[0]);
    EXPECT_EQ(0.0f, acceleration[1]);
    EXPECT_EQ(0.0f, acceleration[2]);

    // No event is ever recorded: every index is out of bounds and the script's record untouched.
    for (int32_t index : {0, -1, 1})
    {
        SCOPED_TRACE(index);
        float event[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        const ScriptCall call = CallIndexOut("INTERNAL_CALL_GetAccelerationEvent", index, event);
        EXPECT_EQ("ArgumentException", call.exceptionClass);
        EXPECT_NE(std::string::npos, call.message.find("Index out of bounds.")) << call.message;
        EXPECT_EQ(7.0f, event[0]);
        EXPECT_EQ(7.0f, event[3]);
    }
    EXPECT_TRUE(m_Fake.calls.empty());
}
TEST_F(InputScriptBindings, TouchesOutsideTheCountRaiseAndOthersCopyTheirWholeRecord)
{
    struct Case
    {
        int32_t count;
        int32_t index;
        bool platformAnswers;
        const char* exceptionClass; // empty: the touch is copied
        const char* message;
    };
    const Case cases[] = {
        {0, 0, true, "ArgumentException", "Index out of bounds."},
        {0, -1, true, "ArgumentException", "Index out of bounds."},
        {2, 2, true, "ArgumentException", "Index out of bounds."},
        {2, -1, true, "ArgumentException", "Index out of bounds."},
        {2, 1, true, "", ""},
        {2, 0, true, "", ""},
        {2, 1, false, "ZanthException", "Internal error."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " touches, index " + std::to_string(c.index));
        m_Fake.calls.clear();
        m_Fake.touchCount = c.count;
        m_Fake.touchAnswer = c.platformAnswers;
        EXPECT_EQ(c.count, Int(CallNone("get_touchCount")));
        // The script's structure and four bytes after it.
        unsigned char touch[kInputScriptTouchBytes + 4];
        memset(touch, 0xEE, sizeof(touch));
        const ScriptCall call = CallIndexOut("INTERNAL_CALL_GetTouch", c.index, touch);
        EXPECT_EQ(c.exceptionClass, call.exceptionClass);
        EXPECT_NE(std::string::npos, call.message.find(c.message)) << call.message;
        const bool inRange = c.index >= 0 && c.index < c.count;
        EXPECT_EQ(inRange ? std::vector<std::string>{"touch " + std::to_string(c.index)} : std::vector<std::string>{},
                  m_Fake.calls);
        const bool copied = inRange && c.platformAnswers;
        EXPECT_EQ(copied ? c.index * 10 : 0xEE, touch[0]);
        EXPECT_EQ(copied ? c.index * 10 + kInputScriptTouchBytes - 1 : 0xEE, touch[kInputScriptTouchBytes - 1]);
        EXPECT_EQ(0xEE, touch[kInputScriptTouchBytes]);
    }

    // Without the input library there is no touch, and nothing to ask.
    GetInputBindingFunctions() = InputBindingFunctions{};
    EXPECT_EQ(0, Int(CallNone("get_touchCount")));
    unsigned char touch[kInputScriptTouchBytes];
    EXPECT_EQ("ArgumentException", CallIndexOut("INTERNAL_CALL_GetTouch", 0, touch).exceptionClass);
    for (const char* member : {"get_touchSupported", "get_stylusTouchSupported", "get_touchPressureSupported"})
    {
        SCOPED_TRACE(member);
        EXPECT_FALSE(Boolean(CallNone(member)));
    }
}

TEST_F(InputScriptBindings, TheScriptTouchIsLaidOutAsTheNativeRecord)
{
    const MonoRuntimeFunctions& mono = GetMonoRuntimeFunctions();
    ScriptingClassPtr touch = mono.mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "Touch");
    ASSERT_NE(nullptr, touch);
    MonoClassField* first = mono.mono_class_get_field_from_name(touch, "m_FingerId");
    ASSERT_NE(nullptr, first);
    const int32_t start = static_cast<int32_t>(mono.mono_field_get_offset(first));
    // Offsets from the finger id: 4 + three Vector2, then time delta, tap count, phase, seven more.
    const struct
    {
        const char* field;
        int32_t offset;
    } fields[] = {{"m_Position", 4},  {"m_RawPosition", 12},  {"m_PositionDelta", 20}, {"m_TimeDelta", 28},
                  {"m_TapCount", 32}, {"m_Phase", 36},        {"m_ExtraInteger", 40},  {"m_ExtraFloat0", 44},
                  {"m_ExtraFloat5", 64}};
    for (const auto& f : fields)
    {
        SCOPED_TRACE(f.field);
        MonoClassField* field = mono.mono_class_get_field_from_name(touch, f.field);
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(f.offset, static_cast<int32_t>(mono.mono_field_get_offset(field)) - start);
    }
    EXPECT_EQ(kInputScriptTouchBytes, mono.mono_class_instance_size(touch) - start);
}
// What the bridge printed on the player console while a capture is installed.
std::string* g_ConsoleText = nullptr;

bool CaptureConsole(int channel, const char* format, va_list arguments)
{
    (void)channel;
    char line[512];
    vsnprintf(line, sizeof(line), format, arguments);
    *g_ConsoleText += line;
    return false;
}

TEST_F(InputScriptBindings, GyroscopeAndCompassReadStillAndCannotBeEnabled)
{
    const char* const stillVectors[] = {"INTERNAL_CALL_rotationRate_Internal", "INTERNAL_CALL_rotationRateUnbiased_Internal",
                                        "INTERNAL_CALL_gravity_Internal", "INTERNAL_CALL_userAcceleration_Internal"};
    for (const char* member : stillVectors)
    {
        SCOPED_TRACE(member);
        float value[4] = {7.0f, 7.0f, 7.0f, 7.0f};
        EXPECT_EQ("", CallOn("Gyroscope", member, {value}, {0}).exceptionClass);
        EXPECT_EQ(0.0f, value[0]);
        EXPECT_EQ(0.0f, value[1]);
        EXPECT_EQ(0.0f, value[2]);
        EXPECT_EQ(7.0f, value[3]);
    }
    float attitude[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    CallOn("Gyroscope", "INTERNAL_CALL_attitude_Internal", {attitude}, {3});
    EXPECT_EQ(0.0f, attitude[0]);
    EXPECT_EQ(0.0f, attitude[1]);
    EXPECT_EQ(0.0f, attitude[2]);
    EXPECT_EQ(1.0f, attitude[3]);

    EXPECT_EQ("", CallOn("Gyroscope", "setEnabled_Internal", {}, {0, 1}).exceptionClass);
    EXPECT_FALSE(Boolean(CallOn("Gyroscope", "getEnabled_Internal", {}, {0})));
    ScriptingClassPtr gyroscope =
        GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "Gyroscope");
    ManagedMethodCall setInterval;
    setInterval.Init(ScriptingFindMethod(gyroscope, "setUpdateInterval_Internal", 2));
    setInterval.arguments.AddInt(0);
    setInterval.arguments.AddFloat(0.5f);
    EXPECT_EQ("", Run(setInterval).exceptionClass);
    EXPECT_EQ(0.0f, Float(CallOn("Gyroscope", "getUpdateInterval_Internal", {}, {0})));

    EXPECT_FALSE(Boolean(CallNone("get_isGyroAvailable")));
    EXPECT_EQ("", CallBoolean("set_compensateSensors", true).exceptionClass);
    EXPECT_FALSE(Boolean(CallNone("get_compensateSensors")));
    EXPECT_EQ(0, Int(CallNone("mainGyroIndex_Internal")));

    for (const char* heading : {"get_magneticHeading", "get_trueHeading", "get_headingAccuracy"})
    {
        SCOPED_TRACE(heading);
        EXPECT_EQ(0.0f, Float(CallOn("Compass", heading)));
    }
    float raw[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    EXPECT_EQ("", CallOn("Compass", "INTERNAL_get_rawVector", {raw}).exceptionClass);
    EXPECT_EQ(0.0f, raw[0]);
    EXPECT_EQ(0.0f, raw[1]);
    EXPECT_EQ(0.0f, raw[2]);
    EXPECT_EQ(7.0f, raw[3]);
    EXPECT_EQ(0.0, Double(CallOn("Compass", "get_timestamp")));
    ScriptingClassPtr compass =
        GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "Compass");
    ManagedMethodCall enable;
    enable.Init(ScriptingFindMethod(compass, "set_enabled", 1));
    enable.arguments.AddBoolean(true);
    EXPECT_EQ("", Run(enable).exceptionClass);
    EXPECT_FALSE(Boolean(CallOn("Compass", "get_enabled")));
    EXPECT_TRUE(m_Fake.calls.empty());
}

TEST_F(InputScriptBindings, TheLocationServiceNeverRunsAndItsLastDataSaysSoEachTime)
{
    EXPECT_TRUE(Boolean(CallOn("LocationService", "get_isEnabledByUser")));
    ScriptingClassPtr service =
        GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "LocationService");
    ManagedMethodCall start;
    start.Init(ScriptingFindMethod(service, "Start", 2));
    start.arguments.AddFloat(10.0f);
    start.arguments.AddFloat(5.0f);
    EXPECT_EQ("", Run(start).exceptionClass);
    // Started or not, the service reports stopped.
    EXPECT_EQ(0, Int(CallOn("LocationService", "get_status")));
    EXPECT_EQ("", CallOn("LocationService", "Stop").exceptionClass);

    std::string console;
    g_ConsoleText = &console;
    const ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&CaptureConsole);
    const std::string message =
        "Location service updates are not enabled. Check LocationService.status before querying last location.\n";
    for (int i = 1; i <= 2; ++i)
    {
        SCOPED_TRACE(i);
        // A time stamp and five floats (28 bytes), then the structure's padding and a guard.
        unsigned char location[40];
        memset(location, 0xEE, sizeof(location));
        const ScriptCall call = CallOn("LocationService", "get_lastData", {reinterpret_cast<float*>(location)});
        EXPECT_EQ("", call.exceptionClass) << call.message;
        for (int b = 0; b < 28; ++b)
            EXPECT_EQ(0, location[b]) << "byte " << b;
        for (int b = 28; b < 40; ++b)
            EXPECT_EQ(0xEE, location[b]) << "byte " << b;
        std::string expected;
        for (int n = 0; n < i; ++n)
            expected += message;
        EXPECT_EQ(expected, console);
    }
    SetConsolePrintfOverride(previous);
    g_ConsoleText = nullptr;

    // The script's structure has the record's layout: the time stamp, then five floats.
    const MonoRuntimeFunctions& mono = GetMonoRuntimeFunctions();
    ScriptingClassPtr info = mono.mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "LocationInfo");
    ASSERT_NE(nullptr, info);
    MonoClassField* first = mono.mono_class_get_field_from_name(info, "m_Timestamp");
    ASSERT_NE(nullptr, first);
    const int32_t start0 = static_cast<int32_t>(mono.mono_field_get_offset(first));
    const struct
    {
        const char* field;
        int32_t offset;
    } fields[] = {{"m_Latitude", 8},  {"m_Longitude", 12},          {"m_Altitude", 16},
                  {"m_HorizontalAccuracy", 20}, {"m_VerticalAccuracy", 24}};
    for (const auto& f : fields)
    {
        SCOPED_TRACE(f.field);
        MonoClassField* field = mono.mono_class_get_field_from_name(info, f.field);
        ASSERT_NE(nullptr, field);
        EXPECT_EQ(f.offset, static_cast<int32_t>(mono.mono_field_get_offset(field)) - start0);
    }
}

// --- The values scripts read as properties and return values -------------------------------------

// The boxed value type a property or method returned, as floats.
std::vector<float> UnboxFloats(ScriptingObjectPtr boxed, size_t count)
{
    std::vector<float> values(count, -99.0f);
    if (boxed != nullptr)
        memcpy(values.data(), GetMonoRuntimeFunctions().mono_object_unbox(boxed), count * sizeof(float));
    return values;
}

TEST_F(InputScriptBindings, ThePropertiesOverTheFillingMembersReturnWhatTheyFill)
{
    EXPECT_EQ((std::vector<float>{100.0f, 568.0f, 0.0f}), UnboxFloats(CallNone("get_mousePosition").result, 3));
    EXPECT_EQ((std::vector<float>{-0.5f, 3.0f}), UnboxFloats(CallNone("get_mouseScrollDelta").result, 2));
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}), UnboxFloats(CallNone("get_acceleration").result, 3));

    // The input method's cursor goes in by value and comes back.
    float cursor[2] = {-3.0f, 12.5f};
    ManagedMethodCall store;
    store.Init(ScriptingFindMethod(m_Input, "set_compositionCursorPos", 1));
    store.arguments.AddPointer(cursor);
    EXPECT_EQ("", Run(store).exceptionClass);
    EXPECT_EQ(-3.0f, m_Fake.cursor[0]);
    EXPECT_EQ(12.5f, m_Fake.cursor[1]);
    m_Fake.cursor[1] = 2.0f;
    EXPECT_EQ((std::vector<float>{-3.0f, 2.0f}), UnboxFloats(CallNone("get_compositionCursorPos").result, 2));

    // The compass and the location service as scripts read them: zeros, the message each time.
    ScriptingClassPtr compass =
        GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "Compass");
    ManagedMethodCall raw;
    raw.Init(ScriptingFindMethod(compass, "get_rawVector", 0));
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}), UnboxFloats(Run(raw).result, 3));
    std::string console;
    g_ConsoleText = &console;
    const ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&CaptureConsole);
    ScriptingClassPtr service =
        GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "LocationService");
    ManagedMethodCall lastData;
    lastData.Init(ScriptingFindMethod(service, "get_lastData", 0));
    const ScriptCall location = Run(lastData);
    SetConsolePrintfOverride(previous);
    g_ConsoleText = nullptr;
    ASSERT_NE(nullptr, location.result);
    unsigned char zeros[28] = {};
    EXPECT_EQ(0, memcmp(zeros, GetMonoRuntimeFunctions().mono_object_unbox(location.result), sizeof(zeros)));
    EXPECT_EQ("Location service updates are not enabled. Check LocationService.status before querying last location.\n",
              console);
    EXPECT_TRUE(m_Fake.calls.empty());
}

TEST_F(InputScriptBindings, GetTouchReturnsTheWholeTouchOrRaisesAsItsMember)
{
    struct Case
    {
        int32_t count;
        int32_t index;
        bool platformAnswers;
        const char* exceptionClass; // empty: the touch is returned
        const char* message;
    };
    const Case cases[] = {
        {0, 0, true, "ArgumentException", "Index out of bounds."},
        {2, 2, true, "ArgumentException", "Index out of bounds."},
        {2, -1, true, "ArgumentException", "Index out of bounds."},
        {2, 1, true, "", ""},
        {2, 1, false, "ZanthException", "Internal error."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " touches, index " + std::to_string(c.index));
        m_Fake.touchCount = c.count;
        m_Fake.touchAnswer = c.platformAnswers;
        const ScriptCall call = CallInt("GetTouch", c.index);
        EXPECT_EQ(c.exceptionClass, call.exceptionClass);
        EXPECT_NE(std::string::npos, call.message.find(c.message)) << call.message;
        if (*c.exceptionClass != 0)
            continue;
        ASSERT_NE(nullptr, call.result);
        // The fake's bytes count up from the index times 10.
        const unsigned char* bytes = static_cast<const unsigned char*>(GetMonoRuntimeFunctions().mono_object_unbox(call.result));
        for (int b = 0; b < kInputScriptTouchBytes; ++b)
            EXPECT_EQ(c.index * 10 + b, bytes[b]) << "byte " << b;
    }
    // Acceleration events never exist here.
    const ScriptCall sample = CallInt("GetAccelerationEvent", 0);
    EXPECT_EQ("ArgumentException", sample.exceptionClass);
    EXPECT_NE(std::string::npos, sample.message.find("Index out of bounds.")) << sample.message;
}

TEST_F(InputScriptBindings, TheMainGyroscopeReadsStillAndStaysDisabled)
{
    const ScriptCall gyro = CallNone("get_gyro");
    ASSERT_EQ("", gyro.exceptionClass) << gyro.message;
    ASSERT_NE(nullptr, gyro.result);
    ScriptingClassPtr gyroscope = ScriptingObjectGetClass(gyro.result);
    auto get = [&](const char* member) {
        ManagedMethodCall call;
        call.InitWithTarget(gyro.result, ScriptingFindMethod(gyroscope, member, 0));
        return Run(call);
    };
    for (const char* member : {"get_rotationRate", "get_rotationRateUnbiased", "get_gravity", "get_userAcceleration"})
    {
        SCOPED_TRACE(member);
        EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f}), UnboxFloats(get(member).result, 3));
    }
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}), UnboxFloats(get("get_attitude").result, 4));
    ManagedMethodCall enable;
    enable.InitWithTarget(gyro.result, ScriptingFindMethod(gyroscope, "set_enabled", 1));
    enable.arguments.AddBoolean(true);
    EXPECT_EQ("", Run(enable).exceptionClass);
    EXPECT_FALSE(Boolean(get("get_enabled")));
    ManagedMethodCall interval;
    interval.InitWithTarget(gyro.result, ScriptingFindMethod(gyroscope, "set_updateInterval", 1));
    interval.arguments.AddFloat(0.25f);
    EXPECT_EQ("", Run(interval).exceptionClass);
    EXPECT_EQ(0.0f, Float(get("get_updateInterval")));
}

// --- The key queries by KeyCode and by name --------------------------------------------------------

class InputKeyCodeConveniences : public InputScriptBindings
{
protected:
    void SetUp() override
    {
        InputScriptBindings::SetUp();
        m_KeyCode = GetMonoRuntimeFunctions().mono_class_from_name(GetScriptingEngineAssembly()->image, "ZanthEngine", "KeyCode");
        ASSERT_NE(nullptr, m_KeyCode);
    }

    // The enum's members with their values.
    std::vector<std::pair<std::string, int32_t>> Members() const
    {
        const MonoRuntimeFunctions& mono = GetMonoRuntimeFunctions();
        MonoVTable* vtable = mono.mono_class_vtable(mono.mono_domain_get(), m_KeyCode);
        std::vector<std::pair<std::string, int32_t>> members;
        void* iterator = nullptr;
        while (MonoClassField* field = mono.mono_class_get_fields(m_KeyCode, &iterator))
        {
            // The instance field value__ holds the value of an enum object; the members are its constants.
            const uint32_t kStatic = 0x10;
            if ((mono.mono_field_get_flags(field) & kStatic) == 0)
                continue;
            int32_t value = -1;
            mono.mono_field_static_get_value(vtable, field, &value);
            members.emplace_back(mono.mono_field_get_name(field), value);
        }
        return members;
    }

    // The overload of the member whose one parameter has the class.
    ScriptCall CallWith(const char* member, ScriptingClassPtr parameterClass, const std::function<void(ManagedArgumentList&)>& add)
    {
        std::vector<ScriptingMethod> methods;
        ScriptingClassGetMethods(m_Input, methods);
        ManagedMethodCall call;
        for (const ScriptingMethod& method : methods)
        {
            if (strcmp(ScriptingMethodGetName(method), member) == 0 && ScriptingMethodParamCount(method) == 1 &&
                GetMonoRuntimeFunctions().mono_class_from_mono_type(ScriptingMethodGetParamType(method, 0)) == parameterClass)
                call.Init(method);
        }
        if (call.method.method == nullptr)
            return ScriptCall{};
        add(call.arguments);
        return Run(call);
    }

    ScriptingClassPtr m_KeyCode = nullptr;
};

TEST_F(InputKeyCodeConveniences, TheEnumHasAMemberForEveryNamedCodeWithTheTablesNumbers)
{
    const std::vector<std::pair<std::string, int32_t>> members = Members();
    // 0 and the 478 codes of the key-name table that have a name.
    EXPECT_EQ(479u, members.size());
    std::vector<int32_t> values;
    for (const auto& member : members)
        values.push_back(member.second);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values.end(), std::adjacent_find(values.begin(), values.end()));
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(0, values.front());
    EXPECT_EQ(569, values.back());

    const std::pair<const char*, int32_t> samples[] = {
        {"None", 0},         {"Backspace", 8},       {"Return", 13},        {"Space", 32},          {"DoubleQuote", 34},
        {"Quote", 39},       {"Alpha0", 48},         {"Alpha9", 57},        {"At", 64},             {"Backslash", 92},
        {"BackQuote", 96},   {"A", 97},              {"Z", 122},            {"Delete", 127},        {"World0", 160},
        {"World95", 255},    {"Keypad0", 256},       {"KeypadEnter", 271},  {"KeypadEquals", 272},  {"UpArrow", 273},
        {"PageDown", 281},   {"F1", 282},            {"F15", 296},          {"Numlock", 300},       {"LeftShift", 304},
        {"LeftSuper", 311},  {"RightSuper", 312},    {"AltGr", 313},        {"PrintScreen", 316},   {"Undo", 322},
        {"Mouse0", 323},     {"Mouse6", 329},        {"JoystickButton0", 330}, {"JoystickButton19", 349},
        {"Joystick1Button0", 350}, {"Joystick2Button5", 375}, {"Joystick11Button19", 569},
    };
    for (const auto& sample : samples)
    {
        SCOPED_TRACE(sample.first);
        const auto found = std::find_if(members.begin(), members.end(),
                                        [&](const std::pair<std::string, int32_t>& m) { return m.first == sample.first; });
        ASSERT_NE(members.end(), found);
        EXPECT_EQ(sample.second, found->second);
    }
}

TEST_F(InputKeyCodeConveniences, TheOverloadsAskTheBoundMembersWithTheirChecks)
{
    ScriptingClassPtr stringClass = GetMonoRuntimeFunctions().mono_get_string_class();
    struct Case
    {
        const char* member;
        bool byName;
        int32_t code;
        const char* name;
        const char* expectedCall; // null when it raises
        const char* raised;
    };
    const Case cases[] = {
        {"GetKey", false, 32, nullptr, "key 32", nullptr},
        {"GetKeyDown", false, 323, nullptr, "down 323", nullptr},
        {"GetKeyUp", false, 569, nullptr, "up 569", nullptr},
        {"GetKey", false, 570, nullptr, nullptr, "Invalid KeyCode enum."},
        {"GetKeyUp", false, -1, nullptr, nullptr, "Invalid KeyCode enum."},
        {"GetKey", true, 0, "a", "key 97", nullptr},
        {"GetKeyDown", true, 0, "mouse 0", "down 323", nullptr},
        {"GetKeyUp", true, 0, "a", "up 97", nullptr},
        {"GetKeyDown", true, 0, "Space", nullptr, "Input Key named: Space is unknown"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.member) + (c.byName ? std::string(" ") + c.name : " " + std::to_string(c.code)));
        m_Fake.calls.clear();
        const ScriptCall call = c.byName ? CallWith(c.member, stringClass, [&](ManagedArgumentList& a) { a.AddString(c.name); })
                                         : CallWith(c.member, m_KeyCode, [&](ManagedArgumentList& a) { a.AddEnum(c.code); });
        if (c.raised != nullptr)
        {
            EXPECT_EQ("ArgumentException", call.exceptionClass);
            EXPECT_NE(std::string::npos, call.message.find(c.raised)) << call.message;
            EXPECT_TRUE(m_Fake.calls.empty());
            continue;
        }
        EXPECT_EQ("", call.exceptionClass) << call.message;
        EXPECT_TRUE(Boolean(call));
        EXPECT_EQ(std::vector<std::string>{c.expectedCall}, m_Fake.calls);
    }
}
} // namespace
