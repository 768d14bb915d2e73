#include "Runtime/Input/Events/InputEvent.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char* const kTypeNames[] = {
    "kMouseDown",   "kMouseUp",    "kMouseMove", "kMouseDrag", "kKeyDown",         "kKeyUp",
    "kScrollWheel", "kRepaint",    "kLayout",    "kDragUpdated", "kDragPerform",   "kIgnore",
    "kUsed",        "kValidateCommand", "kExecuteCommand", "kContextClick",
};

char* DuplicateName(const char* name, size_t length)
{
    char* copy = new char[length + 1];
    memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}

struct GUIEventManagerGlobal
{
    InputEventQueue* queue;
};
constinit GUIEventManagerGlobal g_GUIEventManager = {};
constinit TextFieldInputHooks g_TextFieldInputHooks = {};

void CreateInputEventQueue(void*)
{
    if (g_GUIEventManager.queue == nullptr)
        g_GUIEventManager.queue = ZANTH_NEW(InputEventQueue, kMemInput)();
}

void DestroyInputEventQueue(void*)
{
    if (g_GUIEventManager.queue == nullptr)
        return;
    g_GUIEventManager.queue->Clear();
    ZANTH_DELETE(g_GUIEventManager.queue, kMemInput);
    g_GUIEventManager.queue = nullptr;
}

RuntimeInitCleanupRegistrar g_GUIEventManagerRegistrar(&CreateInputEventQueue, &DestroyInputEventQueue, 0, nullptr);

void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& text, const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length > 0)
        text.append(buffer, static_cast<size_t>(length) < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer) - 1);
}
} // namespace

InputEvent::InputEvent(int32_t display)
    : type(kIgnore), mousePosition{0.0f, 0.0f}, delta{0.0f, 0.0f}, button(0), modifiers(0), pressure(0.0f),
      clickCount(0), character(0), keyCode(0), displayIndex(display), commandName(nullptr), keyRepeat(false)
{
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type), mousePosition{other.mousePosition[0], other.mousePosition[1]},
      delta{other.delta[0], other.delta[1]}, button(other.button), modifiers(other.modifiers),
      pressure(other.pressure), clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      displayIndex(other.displayIndex),
      commandName(other.commandName != nullptr ? DuplicateName(other.commandName, strlen(other.commandName)) : nullptr),
      keyRepeat(other.keyRepeat)
{
}

InputEvent::InputEvent(InputEvent&& other) noexcept : InputEvent(other.displayIndex)
{
    *this = static_cast<InputEvent&&>(other);
}

InputEvent& InputEvent::operator=(InputEvent&& other) noexcept
{
    if (this == &other)
        return *this;
    char* name = other.commandName;
    other.commandName = nullptr;
    CopyFrom(other);
    delete[] commandName;
    commandName = name;
    return *this;
}

void InputEvent::CopyFrom(const InputEvent& other)
{
    if (this == &other)
        return;
    type = other.type;
    mousePosition[0] = other.mousePosition[0];
    mousePosition[1] = other.mousePosition[1];
    delta[0] = other.delta[0];
    delta[1] = other.delta[1];
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    keyRepeat = other.keyRepeat;
    delete[] commandName;
    commandName = nullptr;
    if (other.commandName != nullptr)
        commandName = DuplicateName(other.commandName, strlen(other.commandName));
}

void InputEvent::SetCommandName(const char* name)
{
    char* const copy = name != nullptr ? DuplicateName(name, strlen(name)) : nullptr;
    ReleaseBuffers();
    commandName = copy;
}

void InputEvent::ReleaseBuffers()
{
    delete[] commandName;
    commandName = nullptr;
}

InputEvent InputEvent::MakeCommandEvent(const char* name, bool execute)
{
    InputEvent event(0);
    event.type = execute ? kExecuteCommand : kValidateCommand;
    event.commandName = DuplicateName(name, strlen(name));
    return event;
}

void InputEvent::NormalizeKeyEvent()
{
    if ((modifiers & Control) != 0)
        character = 0;
    if (keyCode >= 256 && keyCode <= 272)
        modifiers &= ~static_cast<uint32_t>(FunctionKey);
    if (keyCode == 8 || keyCode == 127 || (keyCode >= 273 && keyCode <= 276) || (keyCode >= 278 && keyCode <= 296))
    {
        modifiers |= FunctionKey;
        character = 0;
        return;
    }
    if (character == 13)
        character = 10;
}

const char* GetInputEventTypeName(int32_t type)
{
    const uint32_t index = static_cast<uint32_t>(type);
    return index < sizeof(kTypeNames) / sizeof(kTypeNames[0]) ? kTypeNames[index] : "<unknown>";
}

void InputEvent::DebugPrint() const
{
    std::string text;
    AppendFormat(text, "Event: %s for display %d\n", GetInputEventTypeName(type), displayIndex);
    if (type >= kMouseDown && type <= kMouseDrag)
    {
        AppendFormat(text, "  Pos (%f, %f) \t   Delta: (%f, %f)\n", mousePosition[0], mousePosition[1], delta[0], delta[1]);
        AppendFormat(text, "  Button: %d", button);
        AppendFormat(text, "  Click count: %d", clickCount);
    }
    else if (type >= kKeyDown && type <= kScrollWheel)
    {
        if (character >= 32 && character <= 127)
            AppendFormat(text, "  character: '%c'\n", static_cast<char>(character));
        else
            AppendFormat(text, "  character: code %d\n", character);
        AppendFormat(text, "  keycode: '%d'\n", keyCode);
        AppendFormat(text, "  keyRepeat: %s\n", keyRepeat ? "true" : "false");
    }
    text += "  Mod: ";
    const char* const words[] = {"shift ", "ctrl ", "alt ", "cmd ", "num ", "capslock ", "fkey "};
    for (int bit = 0; bit < 7; ++bit)
    {
        if ((modifiers & (1u << bit)) != 0)
            text += words[bit];
    }
    if (modifiers == 0)
        text += "none ";
    text += "\n";
    ConsolePrintf("%s", text.c_str());
}

InputEventQueue::~InputEventQueue()
{
    Clear();
}

void InputEventQueue::PushEvent(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kNeverQueued)
        return;
    m_Events.emplace_back(event);
}

bool InputEventQueue::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out.CopyFrom(m_Events.front());
    m_Events.front().ReleaseBuffers();
    m_Events.pop_front();
    return true;
}

void InputEventQueue::Clear()
{
    for (InputEvent& event : m_Events)
        event.ReleaseBuffers();
    m_Events.clear();
}

void InputEventQueue::DeleteEvent(int index)
{
    std::deque<InputEvent>::iterator at = m_Events.begin() + index;
    at->ReleaseBuffers();
    m_Events.erase(at);
}

InputEvent* InputEventQueue::FindLastEventForDisplay(int32_t displayIndex)
{
    for (std::deque<InputEvent>::reverse_iterator it = m_Events.rbegin(); it != m_Events.rend(); ++it)
    {
        if (it->displayIndex == displayIndex)
            return &*it;
    }
    return nullptr;
}

InputEventQueue* GetInputEventQueue()
{
    return g_GUIEventManager.queue;
}

void SetTextFieldInputHooks(const TextFieldInputHooks& hooks)
{
    g_TextFieldInputHooks = hooks;
}

bool GetTextFieldInput()
{
    return g_TextFieldInputHooks.get != nullptr && g_TextFieldInputHooks.get();
}

void SetTextFieldInput(bool value)
{
    if (g_TextFieldInputHooks.set != nullptr)
        g_TextFieldInputHooks.set(value);
}
