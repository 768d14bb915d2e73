#include "Runtime/Mono/InputBindingFunctions.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingEngineAssembly.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <cstring>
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
} // namespace
