#pragma once
// InputEvent: one discrete input occurrence (a mouse button, a pointer move, a key, a scroll step, a
// command, a repaint or layout pass) as the immediate-mode GUI and the scripts' event objects take
// it, and the one process-wide queue the platform layer appends them to. The GUI removes what it
// consumed, scripts pop, and the queue is cleared at the end of the frame.
//
// A record owns its command name: every copy duplicates it, and ReleaseBuffers, the last operation
// on a record, frees it. Main thread only; the queue has no lock.

#include <cstddef>
#include <cstdint>
#include <deque>

struct InputEvent
{
    enum Type : int32_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11,
        kUsed = 12,
        kValidateCommand = 13,
        kExecuteCommand = 14,
        kContextClick = 15,
        // Never queued, like kIgnore.
        kNeverQueued = 16,
    };
    enum Modifiers : uint32_t
    {
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    };

    // kIgnore, everything else zero, on the display.
    explicit InputEvent(int32_t display = 0);
    // Every field, with a fresh copy of the command name.
    InputEvent(const InputEvent& other);
    // Every plain field; the own command name freed, then the source's duplicated.
    void CopyFrom(const InputEvent& other);
    InputEvent& operator=(const InputEvent&) = delete;
    // Moves take the command name along (the queue moves records when it deletes one).
    InputEvent(InputEvent&& other) noexcept;
    InputEvent& operator=(InputEvent&& other) noexcept;
    // Frees the old command name and keeps a copy of the new one (null: none).
    void SetCommandName(const char* name);
    // Frees the command name; the record is not used afterwards (or is filled anew by CopyFrom).
    void ReleaseBuffers();

    // A validate (13) or execute (14) command event carrying a copy of the name.
    static InputEvent MakeCommandEvent(const char* name, bool execute);
    // Control clears the character; keypad keys lose FunctionKey; backspace, delete, the arrows and
    // home to f15 gain it and lose the character; otherwise a carriage return becomes a line feed.
    void NormalizeKeyEvent();
    // One description on the player console.
    void DebugPrint() const;

    int32_t type;
    float mousePosition[2];
    float delta[2];
    int32_t button;
    uint32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;
    char* commandName;
    bool keyRepeat;
};

// The name DebugPrint prints for a type ("<unknown>" outside 0 to 15).
const char* GetInputEventTypeName(int32_t type);

class InputEventQueue
{
public:
    InputEventQueue() = default;
    ~InputEventQueue();
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // A copy at the back; records of type kIgnore or 16 are dropped.
    void PushEvent(const InputEvent& event);
    // False when empty; else the front record into out (CopyFrom), then released and removed.
    bool PopEvent(InputEvent& out);
    void Clear();
    int Count() const { return static_cast<int>(m_Events.size()); }
    // The caller keeps index below Count.
    InputEvent& GetEvent(int index) { return m_Events[static_cast<size_t>(index)]; }
    void DeleteEvent(int index);
    // The newest record of the display, or null.
    InputEvent* FindLastEventForDisplay(int32_t displayIndex);

private:
    std::deque<InputEvent> m_Events;
};

// The process's queue, made by the runtime initialisation ("GUIEventManager", label Input) and
// released by its clean-up; null outside that span.
InputEventQueue* GetInputEventQueue();

// The input manager's text-field-input flag (behind GUIUtility.textFieldInput), which the GUI clears
// before each repaint. The input manager sits above the GUI, so it installs the pair when its class
// initialises and clears it at clean-up; without them the flag reads false and stores nothing.
struct TextFieldInputHooks
{
    bool (*get)();
    void (*set)(bool value);
};
void SetTextFieldInputHooks(const TextFieldInputHooks& hooks);
bool GetTextFieldInput();
void SetTextFieldInput(bool value);
