#include "Runtime/Input/InputConfiguration.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/X11Input.h"
#include "Runtime/Platform/Linux/PlayerPrefs.h"
#include "Runtime/Platform/Linux/X11/X11WindowServices.h"
#include "Runtime/Screen/Linux/ScreenSelector.h"
#include "Runtime/Screen/Linux/ScreenSelectorCallbacks.h"

#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
// The stored keys: the key prefixes run straight into the axis name, the joystick ones end in a
// blank.
const char kPrefKeyPositive[] = "__Input Key Pos";
const char kPrefKeyNegative[] = "__Input Key Neg";
const char kPrefKeyAltPositive[] = "__Input Key Alt Pos";
const char kPrefKeyAltNegative[] = "__Input Key Alt Neg";
const char kPrefJoystickNumber[] = "__Input Joystick Number ";
const char kPrefJoystickAxis[] = "__Input Joystick Axis ";
const char kJoystickAxisFormat[] = "joystick %d axis %d";
const char kJoystickPromptFormat[] = "Move the joystick axis for %s or press escape";
const char kKeyPromptFormat[] = "Press a button or key for %s";

constexpr int kEscapeKeyCode = 27;
constexpr int kFirstMouseButtonCode = 323;
constexpr float kJoystickMoveThreshold = 0.3f;
constexpr useconds_t kPromptPassMicroseconds = 20000;

bool IsConfigurable(const InputAxis& axis)
{
    return axis.type == kKeyOrMouseButton || axis.type == kJoystickAxis;
}

// The axis and direction of a row: the positive direction first, then the negative one when the
// axis has a negative button.
InputAxis* FindRow(InputManager& input, int row, bool& negative)
{
    if (row < 0)
        return nullptr;
    for (InputAxis& axis : input.GetAxes())
    {
        if (!IsConfigurable(axis))
            continue;
        if (row == 0)
        {
            negative = false;
            return &axis;
        }
        --row;
        if (axis.negativeButton == 0)
            continue;
        if (row == 0)
        {
            negative = true;
            return &axis;
        }
        --row;
    }
    return nullptr;
}

void CopyText(const std::string& text, char* out)
{
    const size_t length = text.size() < kScreenSelectorTextCapacity - 1 ? text.size() : kScreenSelectorTextCapacity - 1;
    memcpy(out, text.data(), length);
    out[length] = '\0';
}

std::string AxisKey(const char* prefix, const InputAxis& axis)
{
    return std::string(prefix) + axis.m_Name.c_str();
}

void ReadKeyPreference(const char* prefix, const InputAxis& axis, int32_t& button)
{
    const std::string key = AxisKey(prefix, axis);
    if (!PlayerPrefs::HasKey(key))
        return;
    const std::string name = PlayerPrefs::GetString(key);
    const int code = KeyNameToCode(name.c_str(), name.size());
    if (code != 0)
        button = code;
}

// A whole decimal number, as the dialog writes it.
void ReadNumberPreference(const char* prefix, const InputAxis& axis, int32_t& value)
{
    const std::string key = AxisKey(prefix, axis);
    if (!PlayerPrefs::HasKey(key))
        return;
    const std::string text = PlayerPrefs::GetString(key);
    char* end = nullptr;
    const long number = strtol(text.c_str(), &end, 10);
    if (!text.empty() && end != nullptr && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX)
        value = static_cast<int32_t>(number);
}

void WriteKeyPreferences(const InputAxis& axis)
{
    PlayerPrefs::SetString(AxisKey(kPrefKeyPositive, axis), KeyCodeToName(static_cast<uint32_t>(axis.positiveButton)));
    PlayerPrefs::SetString(AxisKey(kPrefKeyNegative, axis), KeyCodeToName(static_cast<uint32_t>(axis.negativeButton)));
    PlayerPrefs::SetString(AxisKey(kPrefKeyAltPositive, axis),
                           KeyCodeToName(static_cast<uint32_t>(axis.altPositiveButton)));
    PlayerPrefs::SetString(AxisKey(kPrefKeyAltNegative, axis),
                           KeyCodeToName(static_cast<uint32_t>(axis.altNegativeButton)));
}

// The capture prompt's window and what one pass of its loop saw.
class CapturePrompt
{
public:
    CapturePrompt(Display* display, const std::string& message) : m_Display(display)
    {
        m_Window = CreatePromptWindow(display, message.c_str());
        if (m_Window == 0)
            return;
        SetWindowNetName(display, m_Window, message.c_str());
        MapXWindow(display, m_Window);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, m_Window, &attributes))
        {
            const int screen = DefaultScreen(display);
            MoveXWindow(display, m_Window, DisplayWidth(display, screen) / 2 - attributes.width / 2,
                        DisplayHeight(display, screen) / 2 - attributes.height / 2);
        }
        XFlush(display);
    }
    ~CapturePrompt() { Close(); }

    bool IsOpen() const { return m_Window != 0; }

    // The next key or button press as a key code (0 for none or a key without a code); closed
    // answers whether a close request destroyed the window.
    int NextEvent(bool& closed)
    {
        closed = false;
        XEvent event;
        if (XCheckWindowEvent(m_Display, m_Window, KeyPressMask | ButtonPressMask, &event))
        {
            if (event.type == ButtonPress)
                return kFirstMouseButtonCode + XEventGetButton(event);
            char text[8] = {};
            unsigned int state = 0;
            KeySym keysym = 0;
            return TranslateKeyEvent(m_Display, event.xkey, text, state, keysym);
        }
        if (XCheckTypedWindowEvent(m_Display, m_Window, ClientMessage, &event))
        {
            const Atom deleteWindow = XInternAtom(m_Display, "WM_DELETE_WINDOW", False);
            if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
            {
                DestroyXWindow(m_Display, m_Window);
                m_Window = 0;
                closed = true;
            }
        }
        return 0;
    }

    // Unmapped and destroyed; the key state the prompt's keys left is cleared.
    void Close()
    {
        if (m_Window == 0)
            return;
        UnmapXWindow(m_Display, m_Window);
        DestroyXWindow(m_Display, m_Window);
        XFlush(m_Display);
        m_Window = 0;
        if (InputManager* input = GetInputManagerOrNull())
            input->ResetKeyState();
    }

private:
    Display* m_Display;
    Window m_Window;
};

std::vector<std::vector<float>> JoystickSnapshot(const InputManager& input)
{
    std::vector<std::vector<float>> rows;
    for (const dynamic_array<float>& row : input.GetJoystickRows())
        rows.emplace_back(row.begin(), row.end());
    return rows;
}

// The joystick axis, after the combined first row, that moved furthest from the snapshot beyond the
// threshold (the first of equals); false when none did.
bool FindMovedJoystickAxis(const InputManager& input, const std::vector<std::vector<float>>& snapshot, int& joystick,
                           int& axisIndex)
{
    float largest = 0.0f;
    bool found = false;
    const dynamic_array<dynamic_array<float>>& rows = input.GetJoystickRows();
    for (size_t j = 1; j < rows.size() && j < snapshot.size(); ++j)
    {
        for (size_t a = 0; a < rows[j].size() && a < snapshot[j].size(); ++a)
        {
            const float moved = std::fabs(rows[j][a] - snapshot[j][a]);
            if (moved > kJoystickMoveThreshold && moved > largest)
            {
                largest = moved;
                joystick = static_cast<int>(j);
                axisIndex = static_cast<int>(a);
                found = true;
            }
        }
    }
    return found;
}

const ScreenSelectorInputFunctions kScreenSelectorInput = {&LoadInputConfiguration, &GetInputRowText,
                                                           &ConfigureInputRow};
} // namespace

std::string GetKeyDisplayName(int code)
{
    return GetMouseButtonDisplayName(code);
}

std::string GetJoystickAxisText(int joystickNumber, int axisIndex)
{
    char text[64];
    snprintf(text, sizeof(text), kJoystickAxisFormat, joystickNumber, axisIndex);
    return text;
}

std::string GetAxisRowDisplayName(const InputAxis& axis, bool negative)
{
    return axis.GetDisplayName(negative);
}

void LoadInputConfiguration()
{
    InputManager* input = GetInputManagerOrNull();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.type == kKeyOrMouseButton)
        {
            ReadKeyPreference(kPrefKeyPositive, axis, axis.positiveButton);
            ReadKeyPreference(kPrefKeyNegative, axis, axis.negativeButton);
            ReadKeyPreference(kPrefKeyAltPositive, axis, axis.altPositiveButton);
            ReadKeyPreference(kPrefKeyAltNegative, axis, axis.altNegativeButton);
        }
        else if (axis.type == kJoystickAxis)
        {
            ReadNumberPreference(kPrefJoystickNumber, axis, axis.joyNum);
            ReadNumberPreference(kPrefJoystickAxis, axis, axis.axis);
        }
    }
}

void GetInputRowText(int row, char* nameText, char* primaryText, char* secondaryText)
{
    nameText[0] = primaryText[0] = secondaryText[0] = '\0';
    InputManager* input = GetInputManagerOrNull();
    bool negative = false;
    const InputAxis* axis = input != nullptr ? FindRow(*input, row, negative) : nullptr;
    if (axis == nullptr)
        return;
    CopyText(GetAxisRowDisplayName(*axis, negative), nameText);
    if (axis->type == kJoystickAxis)
        CopyText(GetJoystickAxisText(axis->joyNum, axis->axis), primaryText);
    else
        CopyText(GetKeyDisplayName(negative ? axis->negativeButton : axis->positiveButton), primaryText);
    CopyText(GetKeyDisplayName(negative ? axis->altNegativeButton : axis->altPositiveButton), secondaryText);
}

bool ConfigureInputRow(int row, bool alternative)
{
    InputManager* input = GetInputManagerOrNull();
    Display* display = GetScreenSelectorDisplay();
    bool negative = false;
    InputAxis* axis = input != nullptr ? FindRow(*input, row, negative) : nullptr;
    if (axis == nullptr || display == nullptr)
        return false;
    const bool joystickRow = axis->type == kJoystickAxis;
    const std::string name = GetAxisRowDisplayName(*axis, negative);
    char message[kScreenSelectorTextCapacity + 64];
    snprintf(message, sizeof(message), joystickRow ? kJoystickPromptFormat : kKeyPromptFormat, name.c_str());
    // The dialog runs before the input layer starts: the prompt's keys need the keysym map now.
    BuildKeysymMap();
    CapturePrompt prompt(display, message);
    if (!prompt.IsOpen())
        return false;

    std::vector<std::vector<float>> snapshot;
    int code = 0;
    for (bool firstPass = true;; firstPass = false)
    {
        bool closed = false;
        const int eventCode = prompt.NextEvent(closed);
        if (closed)
            return false;
        PumpXEvents();
        PollJoysticks();
        if (firstPass)
            snapshot = JoystickSnapshot(*input);
        if (joystickRow)
        {
            int joystick = 0, axisIndex = 0;
            if (FindMovedJoystickAxis(*input, snapshot, joystick, axisIndex))
            {
                prompt.Close();
                // The row's axis again: the polls above may have rebuilt the list.
                axis = FindRow(*input, row, negative);
                if (axis == nullptr)
                    return false;
                axis->joyNum = joystick;
                axis->axis = axisIndex;
                PlayerPrefs::SetString(AxisKey(kPrefJoystickNumber, *axis), std::to_string(joystick));
                PlayerPrefs::SetString(AxisKey(kPrefJoystickAxis, *axis), std::to_string(axisIndex));
                return true;
            }
            if (eventCode == kFirstMouseButtonCode || eventCode == kEscapeKeyCode)
                return false;
        }
        else
        {
            int pressed = 0;
            if (input->FindKeyDownThisFrame(pressed))
            {
                code = pressed;
                break;
            }
        }
        if (eventCode != 0)
        {
            if (joystickRow)
                return false;
            code = eventCode;
            break;
        }
        usleep(kPromptPassMicroseconds);
    }
    prompt.Close();
    axis = FindRow(*input, row, negative);
    if (axis == nullptr || code == 0)
        return false;
    int32_t& button = alternative ? (negative ? axis->altNegativeButton : axis->altPositiveButton)
                                  : (negative ? axis->negativeButton : axis->positiveButton);
    button = code;
    WriteKeyPreferences(*axis);
    return true;
}

void InstallScreenSelectorInput()
{
    SetScreenSelectorInputFunctions(&kScreenSelectorInput);
}
