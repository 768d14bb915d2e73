#include "Runtime/Input/X11Input.h"

#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Screen/Linux/ScreenManagerLinux.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

#include <cstring>

namespace
{
struct PointerState
{
    float position[2];
    float previousPosition[2];
    float accumulatedMotion[2];
    float accumulatedWheel[2];
};

struct X11InputState
{
    PointerState pointer;
    // Never reset: the next event's delta and the click counter start from them.
    float lastEventPosition[2];
    unsigned int lastClickTime;
    Display* display;
    Window window;
    X11InputScreen* screen;
    void (*onApplicationFocusChanged)(bool);
    void (*onWindowCloseRequested)();
};
constinit X11InputState g_Input = {};

// Configure events carry this size while the window manager has not decided it yet.
const int kUndecidedSize = 32767;
const unsigned int kDoubleClickMilliseconds = 250;
const float kWheelStep = 0.5f;
const float kWheelEventDelta = 3.0f;
const unsigned int kDragButtonMasks = Button1Mask | Button2Mask | Button3Mask;

// The Linux screen manager behind the input layer's questions.
class LinuxScreenForInput final : public X11InputScreen
{
public:
    Display* GetXDisplay() const override
    {
        const ScreenManagerLinux* screen = GetScreenManagerLinux();
        return screen != nullptr ? screen->GetXDisplay() : nullptr;
    }
    Window GetXWindow() const override
    {
        const ScreenManagerLinux* screen = GetScreenManagerLinux();
        return screen != nullptr ? screen->GetXWindow() : 0;
    }
    int GetWidth() const override
    {
        const ScreenManagerLinux* screen = GetScreenManagerLinux();
        return screen != nullptr ? screen->GetWidth() : 0;
    }
    int GetHeight() const override
    {
        const ScreenManagerLinux* screen = GetScreenManagerLinux();
        return screen != nullptr ? screen->GetHeight() : 0;
    }
    int GetLockCursor() const override
    {
        const ScreenManagerLinux* screen = GetScreenManagerLinux();
        return screen != nullptr ? screen->GetLockCursor() : 0;
    }
    Vector2f WindowToScreenPoint(Vector2f point) const override
    {
        const ScreenManagerLinux* screen = GetScreenManagerLinux();
        return screen != nullptr ? screen->WindowToScreenPoint(point) : point;
    }
    void WarpCursorToCenter() override
    {
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
            screen->WarpCursorToCenter();
    }
    void WindowSizeChanged(int width, int height, unsigned long serial) override
    {
        if (ScreenManagerLinux* screen = GetScreenManagerLinux())
            screen->WindowSizeChanged(width, height, serial);
    }
};
constinit LinuxScreenForInput g_LinuxScreen;

X11InputScreen& InputScreen()
{
    return g_Input.screen != nullptr ? *g_Input.screen : g_LinuxScreen;
}

uint32_t ModifiersOfState(unsigned int state)
{
    uint32_t modifiers = 0;
    if ((state & ShiftMask) != 0)
        modifiers |= InputEvent::Shift;
    if ((state & ControlMask) != 0)
        modifiers |= InputEvent::Control;
    if ((state & Mod1Mask) != 0)
        modifiers |= InputEvent::Alt;
    if ((state & Mod4Mask) != 0)
        modifiers |= InputEvent::Command;
    if ((state & LockMask) != 0)
        modifiers |= InputEvent::CapsLock;
    return modifiers;
}

void Push(InputEvent& event)
{
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->PushEvent(event);
    event.ReleaseBuffers();
}

InputEvent MakeKeyEvent(int32_t type, int keyCode, uint16_t character, uint32_t modifiers, const float* position)
{
    InputEvent event(0);
    event.type = type;
    event.keyCode = static_cast<uint16_t>(keyCode);
    event.character = character;
    event.modifiers = modifiers;
    event.mousePosition[0] = position[0];
    event.mousePosition[1] = position[1];
    switch (keyCode)
    {
    case 305:
    case 306: event.modifiers |= InputEvent::Control; break;
    case 303:
    case 304: event.modifiers |= InputEvent::Shift; break;
    case 301: event.modifiers |= InputEvent::CapsLock; break;
    case 307:
    case 308: event.modifiers |= InputEvent::Alt; break;
    case 311:
    case 312: event.modifiers |= InputEvent::Command; break;
    default: break;
    }
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 314))
    {
        event.modifiers |= InputEvent::FunctionKey;
        event.character = 0;
    }
    else if (event.character == 13)
        event.character = 10;
    return event;
}

InputEvent MakeMouseEvent(int32_t type, const float* position, int button, uint32_t modifiers, unsigned int time)
{
    InputEvent event(0);
    event.mousePosition[0] = position[0];
    event.mousePosition[1] = position[1];
    event.modifiers = modifiers;
    const bool wheel = button >= 4 && button <= 7;
    bool fixedDelta = false;
    auto countClick = [&](int countedButton) {
        if (countedButton != 0)
        {
            event.clickCount = 1;
            return;
        }
        event.clickCount = time - g_Input.lastClickTime < kDoubleClickMilliseconds ? 2 : 1;
        g_Input.lastClickTime = time;
    };
    switch (type)
    {
    case InputEvent::kMouseDown:
        if (wheel)
        {
            event.type = InputEvent::kScrollWheel;
            event.button = 0;
            fixedDelta = true;
            countClick(0);
        }
        else
        {
            event.type = InputEvent::kMouseDown;
            event.button = button;
            countClick(button);
        }
        break;
    case InputEvent::kMouseUp:
        event.clickCount = 1;
        if (wheel)
        {
            event.type = InputEvent::kScrollWheel;
            event.button = 0;
            fixedDelta = true;
            const float deltas[4][2] = {{0.0f, -kWheelEventDelta},
                                        {0.0f, kWheelEventDelta},
                                        {-kWheelEventDelta, 0.0f},
                                        {kWheelEventDelta, 0.0f}};
            event.delta[0] = deltas[button - 4][0];
            event.delta[1] = deltas[button - 4][1];
        }
        else
        {
            event.type = InputEvent::kMouseUp;
            event.button = button;
        }
        break;
    case InputEvent::kMouseMove:
        event.type = InputEvent::kMouseMove;
        event.button = 0;
        break;
    case InputEvent::kMouseDrag:
    case InputEvent::kDragUpdated:
    case InputEvent::kDragPerform:
        event.type = type;
        event.button = button;
        break;
    default:
        event.type = InputEvent::kIgnore;
        break;
    }
    if (!fixedDelta)
    {
        event.delta[0] = position[0] - g_Input.lastEventPosition[0];
        event.delta[1] = position[1] - g_Input.lastEventPosition[1];
    }
    g_Input.lastEventPosition[0] = position[0];
    g_Input.lastEventPosition[1] = position[1];
    return event;
}

InputEvent MakeScrollEvent(const float* delta, const float* position, uint32_t modifiers)
{
    InputEvent event(0);
    event.type = InputEvent::kScrollWheel;
    event.delta[0] = delta[0];
    event.delta[1] = delta[1];
    event.mousePosition[0] = position[0];
    event.mousePosition[1] = position[1];
    event.modifiers = modifiers;
    g_Input.lastEventPosition[0] = position[0];
    g_Input.lastEventPosition[1] = position[1];
    return event;
}

void HandleKeyEvent(XKeyEvent& key)
{
    // Zeroed with room for a terminator: the lookup may fill all six bytes.
    char text[7] = {};
    unsigned int state = 0;
    KeySym keysym = NoSymbol;
    const int keyCode = TranslateKeyEvent(key.display, key, text, state, keysym);
    const bool press = key.type == KeyPress;
    const int32_t type = press ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    const uint32_t modifiers = ModifiersOfState(state);
    unsigned long character = static_cast<unsigned long>(keysym);

    InputManager* input = GetInputManagerOrNull();
    if (strcmp(text, "\r") == 0 || strcmp(text, "\n") == 0)
    {
        if (press && input != nullptr)
            input->inputString += "\n";
        character = 10;
    }
    else if (press && input != nullptr &&
             (character == 8 || character == 10 || character == 13 || character > 31))
        input->inputString.append(text, strnlen(text, 6));

    InputEvent event = MakeKeyEvent(type, keyCode, static_cast<uint16_t>(character), modifiers, g_Input.pointer.position);
    if (keyCode == 0)
    {
        if (event.character != 0)
            Push(event);
        return;
    }
    if (input != nullptr && !(input->GetEatKeyPressOnTextFieldFocus() && input->GetTextFieldInput()))
        input->SetKeyState(static_cast<uint32_t>(keyCode), press);
    Push(event);
}

void HandleButtonEvent(const XButtonEvent& xbutton, bool pressed)
{
    int button = static_cast<int>(xbutton.button);
    if (button == 1)
        button = 0;
    else if (button == 3)
        button = 1;
    const uint32_t modifiers = ModifiersOfState(xbutton.state);
    const int32_t type = pressed ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    const float position[2] = {g_Input.pointer.position[0],
                               static_cast<float>(InputScreen().GetHeight()) - g_Input.pointer.position[1]};
    if (button >= 4 && button <= 7)
    {
        float* wheel = g_Input.pointer.accumulatedWheel;
        switch (button)
        {
        case 4: wheel[1] += kWheelStep; break;
        case 5: wheel[1] -= kWheelStep; break;
        case 6: wheel[0] -= kWheelStep; break;
        default: wheel[0] += kWheelStep; break;
        }
        InputEvent scroll = MakeScrollEvent(wheel, position, modifiers);
        Push(scroll);
    }
    else if (InputManager* input = GetInputManagerOrNull())
        input->SetKeyState(static_cast<uint32_t>(kFirstMouseButtonKeyCode + button), pressed);
    InputEvent event = MakeMouseEvent(type, position, button, modifiers, static_cast<unsigned int>(xbutton.time));
    if (event.type != InputEvent::kIgnore)
        Push(event);
}

void HandlePointerMotion(const XMotionEvent& motion)
{
    X11InputScreen& screen = InputScreen();
    const Vector2f scaled =
        screen.WindowToScreenPoint(Vector2f(static_cast<float>(motion.x), static_cast<float>(motion.y)));
    const float flippedY = static_cast<float>(screen.GetHeight()) - scaled.y;
    PointerState& pointer = g_Input.pointer;
    pointer.accumulatedMotion[0] += scaled.x - pointer.previousPosition[0];
    pointer.accumulatedMotion[1] += flippedY - pointer.previousPosition[1];
    pointer.position[0] = pointer.previousPosition[0] = scaled.x;
    pointer.position[1] = pointer.previousPosition[1] = flippedY;
    if (static_cast<int>(pointer.accumulatedMotion[0]) == 0 && static_cast<int>(pointer.accumulatedMotion[1]) == 0)
        return;
    const bool drag = (motion.state & kDragButtonMasks) != 0;
    const int button = ((motion.state & Button2Mask) != 0 ? 1 : 0) + ((motion.state & Button3Mask) != 0 ? 2 : 0);
    const float position[2] = {scaled.x, scaled.y};
    InputEvent event = MakeMouseEvent(drag ? InputEvent::kMouseDrag : InputEvent::kMouseMove, position, button,
                                      ModifiersOfState(motion.state), static_cast<unsigned int>(motion.time));
    if (event.type != InputEvent::kIgnore)
        Push(event);
}

void HandleLockedMotion(int x, int y, unsigned int state, Time time)
{
    X11InputScreen& screen = InputScreen();
    const Vector2f scaled = screen.WindowToScreenPoint(Vector2f(static_cast<float>(x), static_cast<float>(y)));
    PointerState& pointer = g_Input.pointer;
    pointer.previousPosition[0] = pointer.position[0];
    pointer.previousPosition[1] = pointer.position[1];
    pointer.position[0] = scaled.x;
    pointer.position[1] = scaled.y;
    const float halfWidth = static_cast<float>(screen.GetWidth() / 2);
    const float halfHeight = static_cast<float>(screen.GetHeight() / 2);
    if (static_cast<int>(scaled.x - halfWidth) == 0 && static_cast<int>(scaled.y - halfHeight) == 0)
    {
        // The echo of the pointer being centred.
        pointer.previousPosition[0] = scaled.x;
        pointer.previousPosition[1] = scaled.y;
        return;
    }
    pointer.accumulatedMotion[0] =
        static_cast<float>(pointer.accumulatedMotion[0] + (scaled.x - pointer.previousPosition[0]) * 0.25);
    pointer.accumulatedMotion[1] =
        static_cast<float>(pointer.accumulatedMotion[1] - (scaled.y - pointer.previousPosition[1]) * 0.25);
    if (static_cast<int>(pointer.accumulatedMotion[0]) == 0 && static_cast<int>(pointer.accumulatedMotion[1]) == 0)
        return;
    InputEvent event = MakeMouseEvent(InputEvent::kMouseMove, pointer.position, 0, ModifiersOfState(state),
                                      static_cast<unsigned int>(time));
    if (event.type != InputEvent::kIgnore)
        Push(event);
}
} // namespace

void SetX11InputScreen(X11InputScreen* screen)
{
    g_Input.screen = screen;
}

void InitLinuxInput()
{
    g_Input.pointer = PointerState{};
    BuildKeysymMap();
    InitJoysticks();
    SetXInputReinitializer(&InitXInput);
}

void InitXInput()
{
    X11InputScreen& screen = InputScreen();
    g_Input.display = screen.GetXDisplay();
    g_Input.window = screen.GetXWindow();
    g_Input.pointer.accumulatedMotion[0] = 0.0f;
    g_Input.pointer.accumulatedMotion[1] = 0.0f;
    if (g_Input.display != nullptr && g_Input.window != 0)
        SelectXInput(g_Input.display, g_Input.window, kGameWindowInputMask);
    if (InputManager* input = GetInputManagerOrNull())
        input->ResetAxes();
}

void PumpXEvents()
{
    Display* display = g_Input.display;
    if (display == nullptr)
        return;
    PollJoysticks();
    if (GetPendingXEventCount(display) == 0)
        return;
    XEvent event;
    while (GetPendingXEventCount(display) > 0)
    {
        NextXEvent(display, event);
        HandleXEvent(event);
    }
    PointerState& pointer = g_Input.pointer;
    InputManager* input = GetInputManagerOrNull();
    if (input != nullptr)
    {
        input->mouseDelta[0] = pointer.accumulatedMotion[0];
        input->mouseDelta[1] = pointer.accumulatedMotion[1];
        input->mouseScrollDelta[0] = pointer.accumulatedWheel[0];
        input->mouseScrollDelta[1] = pointer.accumulatedWheel[1];
    }
    pointer.accumulatedMotion[0] = pointer.accumulatedMotion[1] = 0.0f;
    pointer.accumulatedWheel[0] = pointer.accumulatedWheel[1] = 0.0f;
    if (InputScreen().GetLockCursor() == 1)
        InputScreen().WarpCursorToCenter();
    if (input != nullptr)
    {
        input->mousePosition[0] = pointer.previousPosition[0];
        input->mousePosition[1] = pointer.previousPosition[1];
    }
}

void HandleXEvent(XEvent& event)
{
    switch (event.type)
    {
    case KeyPress:
    case KeyRelease:
        HandleKeyEvent(event.xkey);
        break;
    case ButtonPress:
    case ButtonRelease:
        HandleButtonEvent(event.xbutton, event.type == ButtonPress);
        break;
    case MotionNotify:
        if (InputScreen().GetLockCursor() == 1)
            HandleLockedMotion(event.xmotion.x, event.xmotion.y, event.xmotion.state, event.xmotion.time);
        else
            HandlePointerMotion(event.xmotion);
        break;
    case LeaveNotify:
        if (InputScreen().GetLockCursor() == 1)
            HandleLockedMotion(event.xcrossing.x, event.xcrossing.y, event.xcrossing.state, event.xcrossing.time);
        break;
    case FocusIn:
    case FocusOut:
        if (event.xfocus.window == InputScreen().GetXWindow())
            OnApplicationFocusChanged(event.type == FocusIn);
        break;
    case ConfigureNotify:
        if (event.xconfigure.width != kUndecidedSize && event.xconfigure.height != kUndecidedSize)
            InputScreen().WindowSizeChanged(event.xconfigure.width, event.xconfigure.height, event.xconfigure.serial);
        break;
    case SelectionRequest:
        AnswerSelectionRequest(event.xselectionrequest);
        break;
    case ClientMessage:
        // The window pass takes one close request before the drain; one that arrives after its
        // check lands here and must still end the game.
        if (event.xclient.window == InputScreen().GetXWindow() && g_Input.onWindowCloseRequested != nullptr &&
            IsDeleteWindowMessage(event.xclient.display, event))
            g_Input.onWindowCloseRequested();
        break;
    default:
        break;
    }
}

void SetWindowCloseHandler(void (*onWindowCloseRequested)())
{
    g_Input.onWindowCloseRequested = onWindowCloseRequested;
}

void SetApplicationFocusHandler(void (*onApplicationFocusChanged)(bool hasFocus))
{
    g_Input.onApplicationFocusChanged = onApplicationFocusChanged;
}

void OnApplicationFocusChanged(bool hasFocus)
{
    if (!hasFocus && GetInputManagerOrNull() != nullptr)
        InitXInput();
    if (g_Input.onApplicationFocusChanged != nullptr)
        g_Input.onApplicationFocusChanged(hasFocus);
}

void InitJoysticks()
{
    InitJoystickTable();
}

void PollJoysticks()
{
    PollJoystickDevices();
    InputManager* input = GetInputManagerOrNull();
    if (input == nullptr)
        return;
    bool anyJoystick[kMaxJoystickButtons] = {};
    const int count = GetJoystickCount();
    for (int number = 1; number <= count; ++number)
    {
        // Inactive records keep writing the values they last had.
        const JoystickDevice& device = JoystickAt(number);
        for (int axis = 0; axis < kMaxJoystickAxes; ++axis)
            input->SetJoystickPosition(number, axis, device.axes[axis]);
        for (int button = 0; button < kMaxJoystickButtons; ++button)
        {
            const bool down = device.buttons[button] != 0;
            // Joysticks above 11 have no button names; their buttons would land on key code 0,
            // which every axis reads as "no key", so they only count for the any-joystick state.
            if (number <= kNumberedJoystickCount)
                input->SetKeyState(kFirstNumberedJoystickButtonKeyCode + (number - 1) * kJoystickButtonsPerJoystick + button, down);
            anyJoystick[button] = anyJoystick[button] || down;
        }
    }
    for (int button = 0; button < kMaxJoystickButtons; ++button)
        input->SetKeyState(kFirstJoystickButtonKeyCode + button, anyJoystick[button]);
}

int GetJoystickCount()
{
    return static_cast<int>(GetJoystickTable().joystickDevices.size());
}

std::string GetMouseButtonDisplayName(int keyCode)
{
    switch (keyCode)
    {
    case 323: return "Left Mouse";
    case 324: return "Right Mouse";
    case 325: return "Middle Mouse";
    default: return KeyCodeToName(static_cast<uint32_t>(keyCode));
    }
}

bool IsMousePresent()
{
    return true;
}

Vector3f GetPlatformAcceleration()
{
    return Vector3f(0.0f, 0.0f, 0.0f);
}

int GetPlatformTouchCount()
{
    return 0;
}

bool GetPlatformTouch(int index, Touch& touch)
{
    (void)index;
    (void)touch;
    return false;
}

bool IsTouchPressureSupported()
{
    return false;
}

bool IsStylusTouchSupported()
{
    return false;
}

bool IsMultiTouchEnabled()
{
    return false;
}

void InputPlatformHook()
{
}

Display* GetXInputDisplay()
{
    return g_Input.display;
}

Window GetXInputWindow()
{
    return g_Input.window;
}

void GetAccumulatedMotion(float& x, float& y)
{
    x = g_Input.pointer.accumulatedMotion[0];
    y = g_Input.pointer.accumulatedMotion[1];
}

void GetPointerPosition(float& x, float& y)
{
    x = g_Input.pointer.position[0];
    y = g_Input.pointer.position[1];
}
