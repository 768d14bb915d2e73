// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Input/X11Input.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include "Runtime/Screen/Linux/GLXContexts.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <cstring>

class X11InputTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        ResetGLXState();
        InitScreenManager();
        QuietConsole quiet;
        ASSERT_TRUE(GetScreenManagerLinux()->InitializeOnDisplay(m_Display, false, 320, 240, false, -1, -1, false));
        m_Window = GetScreenManagerLinux()->GetXWindow();
        InitLinuxInput();
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        SetXInputReinitializer(nullptr);
        ReleaseScreenManager();
        InitXInput();
        CloseDisplay();
        ResetGLXState();
        ShutdownXInputMethod();
    }

    Window m_Window = 0;
};

TEST_F(X11InputTest, ResolutionChangesSelectTheGameWindowsEvents)
{
    XWindowAttributes attributes;
    ASSERT_NE(0, XGetWindowAttributes(m_Display, m_Window, &attributes));
    EXPECT_EQ(0x230000L, attributes.your_event_mask);
    {
        QuietConsole quiet;
        GetScreenManagerLinux()->SetResolutionImmediate(320, 240, false, 0);
    }
    EXPECT_EQ(m_Display, GetXInputDisplay());
    EXPECT_EQ(m_Window, GetXInputWindow());
    ASSERT_NE(0, XGetWindowAttributes(m_Display, m_Window, &attributes));
    EXPECT_EQ(0x22806FL, attributes.your_event_mask);
}

TEST_F(X11InputTest, PumpAnswersClipboardRequestsAndDrainsTheQueue)
{
    InitXInput();
    const char text[] = "pumped";
    SetClipboardText(m_Display, m_Window, text, strlen(text));
    XSync(m_Display, False);

    Display* other = SharedXvfbEnvironment::Server().Open();
    ASSERT_NE(nullptr, other);
    const Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    const Atom property = XInternAtom(other, "ZANTH_PUMP_TEST", False);
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    XConvertSelection(other, XInternAtom(other, "CLIPBOARD", False), utf8, property, requestor, CurrentTime);
    XSync(other, False);
    XSync(m_Display, False);

    PumpXEvents();
    EXPECT_EQ(0, XPending(m_Display));

    XEvent notify;
    do
        XNextEvent(other, &notify);
    while (notify.type != SelectionNotify);
    EXPECT_EQ(property, notify.xselection.property);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(Success, XGetWindowProperty(other, requestor, property, 0, 64, True, utf8, &type, &format, &items,
                                          &after, &data));
    EXPECT_EQ(std::string(text), std::string(reinterpret_cast<char*>(data), items));
    XFree(data);
    XCloseDisplay(other);
}

TEST_F(X11InputTest, WithoutAScreenManagerThePumpDoesNothing)
{
    ReleaseScreenManager();
    InitXInput();
    EXPECT_EQ(nullptr, GetXInputDisplay());
    PumpXEvents();
    float x = 1.0f, y = 1.0f;
    GetAccumulatedMotion(x, y);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
}

// A 1024 x 768 game in a window of the same size, on the test's connection.
class TestInputScreen final : public X11InputScreen
{
public:
    Display* GetXDisplay() const override { return display; }
    Window GetXWindow() const override { return window; }
    int GetWidth() const override { return 1024; }
    int GetHeight() const override { return 768; }
    int GetLockCursor() const override { return lockCursor; }
    Vector2f WindowToScreenPoint(Vector2f point) const override { return Vector2f(point.x * scale, point.y * scale); }
    void WarpCursorToCenter() override { ++warps; }
    void WindowSizeChanged(int width, int height, unsigned long serial) override
    {
        configured = width * 10000 + height;
        lastSerial = serial;
    }

    Display* display = nullptr;
    Window window = 0;
    int lockCursor = 0;
    float scale = 1.0f;
    int warps = 0;
    int configured = 0;
    unsigned long lastSerial = 0;
};

namespace
{
int g_FocusChanges = 0;
bool g_LastFocus = true;
void RecordFocus(bool hasFocus)
{
    ++g_FocusChanges;
    g_LastFocus = hasFocus;
}
} // namespace

// Synthetic events of chosen times, states and keycodes, straight into the dispatcher or through the
// connection's queue into the pump.
class X11InputEventTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        m_Screen.display = m_Display;
        m_Screen.window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 1024, 768, 0, 0, 0);
        m_PreviousInput = GetGlobalManager(kInputManagerSlot);
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        SetGlobalManager(kInputManagerSlot, m_Input);
        SetX11InputScreen(&m_Screen);
        InitLinuxInput();
        InitXInput();
        XSync(m_Display, False);
        // The window's own notifications are not part of the tests.
        XEvent drop;
        while (XPending(m_Display) > 0)
            XNextEvent(m_Display, &drop);
        ASSERT_NE(nullptr, GetInputEventQueue());
        GetInputEventQueue()->Clear();
        g_FocusChanges = 0;
        SetApplicationFocusHandler(&RecordFocus);
    }

    void TearDown() override
    {
        if (m_Display == nullptr)
            return;
        SetApplicationFocusHandler(nullptr);
        GetInputEventQueue()->Clear();
        SetGlobalManager(kInputManagerSlot, m_PreviousInput);
        DestroyObjectNow(m_Input);
        SetXInputReinitializer(nullptr);
        m_Screen.display = nullptr;
        InitXInput();
        SetX11InputScreen(nullptr);
        XDestroyWindow(m_Display, m_Screen.window);
        CloseDisplay();
    }

    XEvent Key(int type, KeySym keysym, unsigned int state = 0)
    {
        XEvent event = {};
        event.xkey.type = type;
        event.xkey.display = m_Display;
        event.xkey.window = m_Screen.window;
        event.xkey.keycode = XKeysymToKeycode(m_Display, keysym);
        event.xkey.state = state;
        event.xkey.time = 1000;
        return event;
    }
    XEvent Button(int type, unsigned int button, Time time, unsigned int state = 0)
    {
        XEvent event = {};
        event.xbutton.type = type;
        event.xbutton.display = m_Display;
        event.xbutton.window = m_Screen.window;
        event.xbutton.button = button;
        event.xbutton.time = time;
        event.xbutton.state = state;
        return event;
    }
    XEvent Motion(int x, int y, unsigned int state = 0)
    {
        XEvent event = {};
        event.xmotion.type = MotionNotify;
        event.xmotion.display = m_Display;
        event.xmotion.window = m_Screen.window;
        event.xmotion.x = x;
        event.xmotion.y = y;
        event.xmotion.state = state;
        event.xmotion.time = 5;
        return event;
    }
    // Through the connection's queue and the pump, in the given order.
    void Pump(std::initializer_list<XEvent> events)
    {
        std::vector<XEvent> reversed(events.begin(), events.end());
        for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
            XPutBackEvent(m_Display, &*it);
        PumpXEvents();
    }
    void Press(KeySym keysym)
    {
        XEvent press = Key(KeyPress, keysym);
        HandleXEvent(press);
    }
    void Release(KeySym keysym)
    {
        XEvent release = Key(KeyRelease, keysym);
        HandleXEvent(release);
    }
    InputEvent& Queued(int index) { return GetInputEventQueue()->GetEvent(index); }
    int QueuedCount() { return GetInputEventQueue()->Count(); }

    TestInputScreen m_Screen;
    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
};

TEST_F(X11InputEventTest, AWheelNotchAddsOneAndQueuesFourScrollEvents)
{
    Pump({Button(ButtonPress, 4, 100), Button(ButtonRelease, 4, 110)});
    EXPECT_EQ(1.0f, m_Input->mouseScrollDelta[1]);
    EXPECT_EQ(0.0f, m_Input->mouseScrollDelta[0]);
    EXPECT_FALSE(m_Input->GetAnyKey());
    ASSERT_EQ(4, QueuedCount());
    const float deltas[4][2] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -3.0f}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(InputEvent::kScrollWheel, Queued(i).type);
        EXPECT_EQ(deltas[i][0], Queued(i).delta[0]);
        EXPECT_EQ(deltas[i][1], Queued(i).delta[1]);
        EXPECT_EQ(0, Queued(i).button);
    }
    EXPECT_EQ(1, Queued(1).clickCount);
    EXPECT_EQ(1, Queued(3).clickCount);
    // The next pass starts from zero; a horizontal notch to the left moves x by -1.
    Pump({Button(ButtonPress, 6, 200), Button(ButtonRelease, 6, 210)});
    EXPECT_EQ(-1.0f, m_Input->mouseScrollDelta[0]);
    EXPECT_EQ(0.0f, m_Input->mouseScrollDelta[1]);
}

TEST_F(X11InputEventTest, ClicksWithinAQuarterSecondCountDouble)
{
    const struct
    {
        unsigned int button;
        Time time;
        int clickCount;
    } presses[] = {{1, 10000, 1}, {1, 10249, 2}, {1, 10499, 1}, {3, 10500, 1}, {1, 10600, 2}, {2, 10610, 1}};
    for (const auto& p : presses)
    {
        SCOPED_TRACE(p.time);
        GetInputEventQueue()->Clear();
        XEvent press = Button(ButtonPress, p.button, p.time);
        HandleXEvent(press);
        ASSERT_EQ(1, QueuedCount());
        EXPECT_EQ(InputEvent::kMouseDown, Queued(0).type);
        EXPECT_EQ(p.clickCount, Queued(0).clickCount);
        XEvent release = Button(ButtonRelease, p.button, p.time + 1);
        HandleXEvent(release);
    }
    EXPECT_TRUE(m_Input->GetMouseButtonDown(0));
    EXPECT_TRUE(m_Input->GetMouseButtonUp(1));
    EXPECT_TRUE(m_Input->GetMouseButtonUp(2));
}

TEST_F(X11InputEventTest, ExtraButtonsFallOnTheJoystickButtonCodes)
{
    XEvent press = Button(ButtonPress, 8, 1);
    HandleXEvent(press);
    EXPECT_TRUE(m_Input->GetKey(331));
    XEvent far = Button(ButtonPress, 300, 2);
    HandleXEvent(far);
    EXPECT_EQ(2, QueuedCount());
}

TEST_F(X11InputEventTest, DragsCarryTheHeldButton)
{
    const struct
    {
        unsigned int state;
        int type;
        int button;
    } cases[] = {{Button3Mask, InputEvent::kMouseDrag, 2},
                 {Button2Mask, InputEvent::kMouseDrag, 1},
                 {Button1Mask, InputEvent::kMouseDrag, 0},
                 {Button2Mask | Button3Mask, InputEvent::kMouseDrag, 3},
                 {0, InputEvent::kMouseMove, 0}};
    int x = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        GetInputEventQueue()->Clear();
        x += 5;
        XEvent motion = Motion(x, 100, c.state);
        HandleXEvent(motion);
        ASSERT_EQ(1, QueuedCount());
        EXPECT_EQ(c.type, Queued(0).type);
        EXPECT_EQ(c.button, Queued(0).button);
        EXPECT_EQ(static_cast<float>(x), Queued(0).mousePosition[0]);
        EXPECT_EQ(100.0f, Queued(0).mousePosition[1]);
    }
    float px = 0.0f, py = 0.0f;
    GetPointerPosition(px, py);
    EXPECT_EQ(static_cast<float>(x), px);
    EXPECT_EQ(668.0f, py);
}

TEST_F(X11InputEventTest, ReturnTabBackspaceAndEscapeType)
{
    Press(XK_Return);
    Release(XK_Return);
    EXPECT_STREQ("\n", m_Input->inputString.c_str());
    ASSERT_EQ(2, QueuedCount());
    EXPECT_EQ(InputEvent::kKeyDown, Queued(0).type);
    EXPECT_EQ(InputEvent::kKeyUp, Queued(1).type);
    EXPECT_EQ(10, Queued(0).character);
    EXPECT_EQ(10, Queued(1).character);
    EXPECT_EQ(13, Queued(0).keyCode);
    EXPECT_TRUE(m_Input->GetKeyDown(13));
    EXPECT_TRUE(m_Input->GetKeyUp(13));

    m_Input->InputEndFrame();
    GetInputEventQueue()->Clear();
    Press(XK_Tab);
    EXPECT_TRUE(m_Input->inputString.empty());
    ASSERT_EQ(1, QueuedCount());
    EXPECT_EQ(9, Queued(0).character);

    GetInputEventQueue()->Clear();
    Press(XK_BackSpace);
    EXPECT_STREQ("\b", m_Input->inputString.c_str());
    ASSERT_EQ(1, QueuedCount());
    EXPECT_EQ(0, Queued(0).character);
    EXPECT_EQ(static_cast<uint32_t>(InputEvent::FunctionKey), Queued(0).modifiers);

    m_Input->InputEndFrame();
    GetInputEventQueue()->Clear();
    Press(XK_Escape);
    EXPECT_STREQ("\x1b", m_Input->inputString.c_str());
    ASSERT_EQ(1, QueuedCount());
    EXPECT_EQ(0xff1b, Queued(0).character);
    EXPECT_EQ(27, Queued(0).keyCode);

    // A shifted letter types its capital; the key is the letter's.
    m_Input->InputEndFrame();
    GetInputEventQueue()->Clear();
    XEvent shifted = Key(KeyPress, XK_a, ShiftMask | Mod1Mask);
    HandleXEvent(shifted);
    EXPECT_STREQ("A", m_Input->inputString.c_str());
    EXPECT_TRUE(m_Input->GetKeyDown(97));
    ASSERT_EQ(1, QueuedCount());
    EXPECT_EQ(static_cast<uint32_t>(InputEvent::Shift | InputEvent::Alt), Queued(0).modifiers);
}

TEST_F(X11InputEventTest, ModifierKeysAddTheirOwnBits)
{
    const struct
    {
        KeySym keysym;
        int keyCode;
        uint32_t modifiers;
    } cases[] = {{XK_Control_L, 306, InputEvent::Control | InputEvent::FunctionKey},
                 {XK_Shift_R, 303, InputEvent::Shift | InputEvent::FunctionKey},
                 {XK_Alt_L, 308, InputEvent::Alt | InputEvent::FunctionKey},
                 {XK_Super_L, 311, InputEvent::Command | InputEvent::FunctionKey},
                 {XK_F1, 282, InputEvent::FunctionKey},
                 {XK_KP_Enter, 271, 0}};
    for (const auto& c : cases)
    {
        if (XKeysymToKeycode(m_Display, c.keysym) == 0)
            continue;
        SCOPED_TRACE(c.keyCode);
        GetInputEventQueue()->Clear();
        Press(c.keysym);
        ASSERT_EQ(1, QueuedCount());
        EXPECT_EQ(c.keyCode, Queued(0).keyCode);
        EXPECT_EQ(c.modifiers, Queued(0).modifiers);
        EXPECT_TRUE(m_Input->GetKey(c.keyCode));
    }
}

TEST_F(X11InputEventTest, KeysEatenByAFocusedTextFieldStillQueueTheirEvents)
{
    m_Input->textFieldInput = true;
    Press(XK_space);
    EXPECT_FALSE(m_Input->GetKey(32));
    EXPECT_STREQ(" ", m_Input->inputString.c_str());
    ASSERT_EQ(1, QueuedCount());
    EXPECT_EQ(InputEvent::kKeyDown, Queued(0).type);
    m_Input->eatKeyPressOnTextFieldFocus = false;
    Press(XK_space);
    EXPECT_TRUE(m_Input->GetKey(32));
}

TEST_F(X11InputEventTest, LockedMotionIsAQuarterOfTheMovementFromTheCentre)
{
    m_Screen.lockCursor = 1;
    XEvent echo = Motion(512, 384);
    HandleXEvent(echo);
    float x = 1.0f, y = 1.0f;
    GetAccumulatedMotion(x, y);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
    // A window twice the game's size: (1025, 769) lands half a pixel off the centre, still the echo.
    m_Screen.scale = 0.5f;
    XEvent nearCentre = Motion(1025, 769);
    HandleXEvent(nearCentre);
    GetAccumulatedMotion(x, y);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
    EXPECT_EQ(0, QueuedCount());
    m_Screen.scale = 1.0f;
    XEvent backToCentre = Motion(512, 384);
    HandleXEvent(backToCentre);
    XEvent right = Motion(520, 384);
    HandleXEvent(right);
    GetAccumulatedMotion(x, y);
    EXPECT_EQ(2.0f, x);
    EXPECT_EQ(0.0f, y);
    ASSERT_EQ(1, QueuedCount());
    EXPECT_EQ(InputEvent::kMouseMove, Queued(0).type);
    EXPECT_EQ(520.0f, Queued(0).mousePosition[0]);
    // Measured from the last position, y growing upwards; the pump hands the motion on and centres
    // the pointer again.
    Pump({Motion(520, 380)});
    EXPECT_EQ(2.0f, m_Input->mouseDelta[0]);
    EXPECT_EQ(1.0f, m_Input->mouseDelta[1]);
    GetAccumulatedMotion(x, y);
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(1, m_Screen.warps);
}

TEST_F(X11InputEventTest, APassWithoutEventsKeepsThePositionAndDoesNotCentre)
{
    m_Screen.lockCursor = 0;
    Pump({Motion(100, 200)});
    EXPECT_EQ(100.0f, m_Input->mousePosition[0]);
    EXPECT_EQ(568.0f, m_Input->mousePosition[1]);
    EXPECT_EQ(100.0f, m_Input->mouseDelta[0]);
    m_Input->InputEndFrame();
    m_Screen.lockCursor = 1;
    PumpXEvents();
    EXPECT_EQ(100.0f, m_Input->mousePosition[0]);
    EXPECT_EQ(568.0f, m_Input->mousePosition[1]);
    EXPECT_EQ(0.0f, m_Input->mouseDelta[0]);
    EXPECT_EQ(0, m_Screen.warps);
}

TEST_F(X11InputEventTest, LosingTheGameWindowsFocusDropsHeldKeysWithoutKeyUps)
{
    Press(XK_d);
    ASSERT_TRUE(m_Input->GetKey(100));
    GetInputEventQueue()->Clear();
    XEvent other = {};
    other.xfocus.type = FocusOut;
    other.xfocus.window = m_Screen.window + 1;
    HandleXEvent(other);
    EXPECT_EQ(0, g_FocusChanges);
    EXPECT_TRUE(m_Input->GetKey(100));
    XEvent lost = other;
    lost.xfocus.window = m_Screen.window;
    HandleXEvent(lost);
    EXPECT_EQ(1, g_FocusChanges);
    EXPECT_FALSE(g_LastFocus);
    EXPECT_FALSE(m_Input->GetKey(100));
    EXPECT_EQ(0, QueuedCount());
    XEvent gained = lost;
    gained.xfocus.type = FocusIn;
    HandleXEvent(gained);
    EXPECT_TRUE(g_LastFocus);
}

TEST_F(X11InputEventTest, ConfigureEventsResizeUnlessUndecided)
{
    XEvent configure = {};
    configure.xconfigure.type = ConfigureNotify;
    configure.xconfigure.width = 640;
    configure.xconfigure.height = 480;
    configure.xconfigure.serial = 77;
    HandleXEvent(configure);
    EXPECT_EQ(6400480, m_Screen.configured);
    EXPECT_EQ(77u, m_Screen.lastSerial);
    configure.xconfigure.width = 32767;
    HandleXEvent(configure);
    EXPECT_EQ(6400480, m_Screen.configured);
}

TEST(X11InputQueries, TheDesktopsFixedAnswers)
{
    EXPECT_EQ("Left Mouse", GetMouseButtonDisplayName(323));
    EXPECT_EQ("Right Mouse", GetMouseButtonDisplayName(324));
    EXPECT_EQ("Middle Mouse", GetMouseButtonDisplayName(325));
    EXPECT_EQ("mouse 3", GetMouseButtonDisplayName(326));
    EXPECT_EQ("space", GetMouseButtonDisplayName(32));
    EXPECT_TRUE(IsMousePresent());
    EXPECT_EQ(0, GetPlatformTouchCount());
    EXPECT_FALSE(IsTouchPressureSupported());
    EXPECT_FALSE(IsStylusTouchSupported());
    EXPECT_FALSE(IsMultiTouchEnabled());
    EXPECT_EQ(0, GetJoystickCount());
    const Vector3f acceleration = GetPlatformAcceleration();
    EXPECT_EQ(0.0f, acceleration.x + acceleration.y + acceleration.z);
}

namespace
{
// The scripting runtime of the scripting tests with the engine's input bindings and the input
// tests' script, loaded the first time a test asks and kept until the program ends. Null when it
// cannot be loaded.
MonoImage* InputScriptImage()
{
    // Area 40: the input members.
    static MonoImage* const image = ScriptingTestData::LoadRuntimeWithScripts("InputScripts.dll", [] { GetEngineScriptingBindingArea(39).registerArea(); });
    return image;
}

// What the script's InputReader.ReadFrame read, by name.
struct ScriptFrame
{
    float key, keyByName, keyDown, keyUp, axis, axisRaw, button, buttonDown, buttonUp, x, y, z;
};

// Runs a static member of the script's InputReader; the exception's message when one escaped.
ScriptingObjectPtr CallInputReader(MonoImage* image, const char* member, std::string& exceptionMessage)
{
    ScriptingClassPtr reader = GetMonoRuntimeFunctions().mono_class_from_name(image, "ZanthInputTests", "InputReader");
    ManagedMethodCall call;
    call.Init(ScriptingFindMethod(reader, member, 0));
    if (call.method.method == nullptr)
    {
        exceptionMessage = std::string("no method ") + member;
        return nullptr;
    }
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    if (exception != nullptr)
    {
        ManagedExceptionInfo info;
        ExtractExceptionInfo(exception, info);
        exceptionMessage = info.message;
        return nullptr;
    }
    return result;
}

bool ReadScriptFrame(MonoImage* image, ScriptFrame& frame)
{
    std::string exceptionMessage;
    ScriptingObjectPtr values = CallInputReader(image, "ReadFrame", exceptionMessage);
    EXPECT_EQ("", exceptionMessage);
    constexpr uintptr_t kCount = sizeof(ScriptFrame) / sizeof(float);
    if (values == nullptr || GetScriptingArraySize(values) != kCount)
        return false;
    memcpy(&frame, GetScriptingArrayFirstElementPtr(values), sizeof(frame));
    return true;
}
} // namespace

// Real key presses and a click through the server, into the screen manager's window, as a script
// reads them.
TEST_F(X11InputTest, XTestKeysAndClicksReachTheInputManagerAndAScript)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_Display, &eventBase, &errorBase, &major, &minor))
        GTEST_SKIP() << "the X server has no XTest extension";
    MonoImage* script = InputScriptImage();
    ASSERT_NE(nullptr, script);
    {
        QuietConsole quiet;
        GetScreenManagerLinux()->SetResolutionImmediate(1024, 768, false, 0);
    }
    Object* previous = GetGlobalManager(kInputManagerSlot);
    InputManager* input = static_cast<InputManager*>(
        Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, input);
    SetGlobalManager(kInputManagerSlot, input);
    // The script's members reach the global manager through what the class installs.
    InputManager::InitializeClass();
    InitXInput();
    const Window window = GetScreenManagerLinux()->GetXWindow();
    XMapRaised(m_Display, window);
    XSync(m_Display, False);
    // No window manager: the test gives the window the focus itself.
    XSetInputFocus(m_Display, window, RevertToParent, CurrentTime);
    XWarpPointer(m_Display, None, window, 0, 0, 0, 0, 100, 200);
    XSync(m_Display, False);
    PumpXEvents();
    input->InputEndFrame();

    // One frame at 60 per second with "right" and the left button pressed.
    XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, XK_Right), True, CurrentTime);
    XTestFakeButtonEvent(m_Display, 1, True, CurrentTime);
    XSync(m_Display, False);
    PumpXEvents();
    input->ProcessInput(1.0f / 60.0f);
    EXPECT_TRUE(input->GetKey(275));
    EXPECT_FLOAT_EQ(0.05f, input->GetAxis("Horizontal"));
    EXPECT_TRUE(input->GetMouseButtonDown(0));
    EXPECT_EQ(100.0f, input->mousePosition[0]);
    EXPECT_EQ(568.0f, input->mousePosition[1]);
    ScriptFrame pressed = {};
    ASSERT_TRUE(ReadScriptFrame(script, pressed));
    EXPECT_EQ(1.0f, pressed.key);
    EXPECT_EQ(1.0f, pressed.keyByName);
    EXPECT_EQ(1.0f, pressed.keyDown);
    EXPECT_EQ(0.0f, pressed.keyUp);
    EXPECT_FLOAT_EQ(0.05f, pressed.axis);
    EXPECT_EQ(1.0f, pressed.axisRaw);
    EXPECT_EQ(1.0f, pressed.button);
    EXPECT_EQ(1.0f, pressed.buttonDown);
    EXPECT_EQ(0.0f, pressed.buttonUp);
    // (100, 200) from the top left of a 768 pixel high window is 568 from its bottom.
    EXPECT_EQ(100.0f, pressed.x);
    EXPECT_EQ(568.0f, pressed.y);
    EXPECT_EQ(0.0f, pressed.z);
    input->InputEndFrame();

    // The next frame, both let go: the script sees the ups and the axis on its way back.
    XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, XK_Right), False, CurrentTime);
    XTestFakeButtonEvent(m_Display, 1, False, CurrentTime);
    XSync(m_Display, False);
    PumpXEvents();
    input->ProcessInput(1.0f / 60.0f);
    ScriptFrame released = {};
    ASSERT_TRUE(ReadScriptFrame(script, released));
    EXPECT_EQ(0.0f, released.key);
    EXPECT_EQ(0.0f, released.keyByName);
    EXPECT_EQ(0.0f, released.keyDown);
    EXPECT_EQ(1.0f, released.keyUp);
    EXPECT_FLOAT_EQ(0.0f, released.axis);
    EXPECT_EQ(0.0f, released.axisRaw);
    EXPECT_EQ(0.0f, released.button);
    EXPECT_EQ(0.0f, released.buttonDown);
    EXPECT_EQ(1.0f, released.buttonUp);
    EXPECT_EQ(100.0f, released.x);
    EXPECT_EQ(568.0f, released.y);

    // A desktop has no touches: the first one is out of bounds.
    std::string exceptionMessage;
    ScriptingObjectPtr touch = CallInputReader(script, "ReadFirstTouch", exceptionMessage);
    EXPECT_EQ("", exceptionMessage);
    ASSERT_NE(nullptr, touch);
    EXPECT_EQ("0 Index out of bounds.", ScriptingStringToUtf8(touch));

    InputManager::CleanupClass();
    SetGlobalManager(kInputManagerSlot, previous);
    DestroyObjectNow(input);
}
