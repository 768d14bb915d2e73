#pragma once
// InputManager: the global manager of slot 1. It holds the game's input configuration, the list of
// named axes (m_Axes, its only stored field), and the polled input state of the current frame: the
// held keys and those that went down or up this frame (all by key code, KeyCodes.h), the mouse
// position and motion, the scroll motion, the joystick axis table, the text typed this frame, the
// input-method fields and the quit request. The platform layer writes the state before the player
// loop runs; ProcessInput updates the axes at loop position 24 and InputEndFrame clears what lasts
// one frame at position 90, so every reader between sees the same values.
//
// Main thread only; nothing here locks, and no frame operation allocates.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <string>

class InputManager;
class StreamedBinaryReader;
class StreamedBinaryWriter;

// Where an axis takes its input from.
enum InputAxisType : int32_t
{
    kKeyOrMouseButton = 0,
    kMouseMovement = 1,
    kJoystickAxis = 2,
};

struct InputAxis
{
    InputAxis();
    explicit InputAxis(const char* name);

    // Sets the name and its hash.
    void SetName(const char* name);
    void UpdateNameHash();
    // The text under which one direction of the axis is shown to the player (key-configuration
    // screen): the descriptive names when set, else the axis name, marked " (-)" or " (+)" when the
    // axis has two directions that share a name.
    std::string GetDisplayName(bool negative) const;
    // Same length, same bytes (and so the same hash). The length skips most other axes with one
    // integer comparison and costs the query no hashing.
    bool Matches(const char* name, size_t length) const
    {
        if (m_Name.size() != length)
            return false;
        const char* text = m_Name.c_str();
        return text[0] == name[0] && memcmp(text, name, length) == 0;
    }

    // One frame's evaluation over the manager's state and the frame's delta time in seconds.
    void Update(const InputManager& input, float deltaTime);
    // rawValue for key axes, value for the others.
    float GetRawValue() const { return type == kKeyOrMouseButton ? rawValue : value; }

    InlineString m_Name;
    uint32_t nameHash;
    InlineString descriptiveName;
    InlineString descriptiveNegativeName;
    // Key codes; stored as their key names.
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    // 0 all joysticks combined, n joystick n: the row of the joystick table.
    int32_t joyNum;
    // InputAxisType; other values are kept as stored and leave the values alone.
    int32_t type;
    float value;
    float rawValue;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

    static const char* GetTypeName() { return "InputAxis"; }
    // Version 3; the negative buttons are stored before the positive ones.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Appends "Submit", "Submit" and "Cancel", the last three default axes.
void AddSubmitCancelAxes(dynamic_array<InputAxis>& axes);

// 570 key bits in 18 32-bit blocks; the top bits of the last block stay clear, so any-key tests look
// at whole blocks.
struct InputKeyBits
{
    enum
    {
        kBitCount = kKeyCodeCount,
        kBlockCount = (kKeyCodeCount + 31) / 32,
    };
    uint32_t blocks[kBlockCount];

    bool Test(uint32_t bit) const { return bit < kBitCount && (blocks[bit >> 5] & (1u << (bit & 31))) != 0; }
    void Set(uint32_t bit) { blocks[bit >> 5] |= 1u << (bit & 31); }
    void Clear(uint32_t bit) { blocks[bit >> 5] &= ~(1u << (bit & 31)); }
    void ClearAll();
    bool Any() const;
};

class InputManager : public GlobalGameManager
{
public:
    enum
    {
        kJoystickRowCount = 12,
        kJoystickAxisCount = 28,
    };

    InputManager(MemoryLabel label, ObjectCreationMode mode);
    ~InputManager() override;
    const ClassRecord* GetClassRecord() const override;
    // Clears the run-time state (ResetAxes).
    void CheckConsistency() override;
    // The 18 default axes in place of the current ones; compositionString emptied.
    void ResetToDefaults() override;

    // Version 2: "m_Axes" and nothing else.
    DECLARE_OBJECT_SERIALIZE();
    // No references: only the name hashes are recomputed.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The factory and the class initialisation and clean-up (the key-name lookup) of class 13,
    // installed before the core classes register.
    static void InstallClassHooks();
    static void InitializeClass();
    static void CleanupClass();

    // The mutable list marks the named queries' index stale; edits made through a reference kept
    // across a named query need a fresh GetAxes() call first.
    dynamic_array<InputAxis>& GetAxes()
    {
        m_AxisNamesValid = false;
        return m_Axes;
    }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }
    // Appends the 18 default axes.
    void MakeDefaultAxes();

    // Keys, mouse buttons and joystick buttons by key code; codes of 570 and more have no bit.
    void SetKeyState(uint32_t key, bool down);
    bool GetKey(uint32_t key) const { return m_CurrentKeyState.Test(key) || m_ThisFrameKeyDown.Test(key); }
    bool GetKeyDown(uint32_t key) const { return m_ThisFrameKeyDown.Test(key); }
    bool GetKeyUp(uint32_t key) const { return m_ThisFrameKeyUp.Test(key); }
    bool GetMouseButton(int button) const { return GetKey(kFirstMouseButtonKeyCode + button); }
    bool GetMouseButtonDown(int button) const { return GetKeyDown(kFirstMouseButtonKeyCode + button); }
    bool GetMouseButtonUp(int button) const { return GetKeyUp(kFirstMouseButtonKeyCode + button); }
    bool GetAnyKey() const { return m_CurrentKeyState.Any() || m_ThisFrameKeyDown.Any(); }
    bool GetAnyKeyDown() const { return m_ThisFrameKeyDown.Any(); }
    // The lowest code that went down this frame, the any-joystick codes 330 to 349 skipped; false
    // (key untouched) when none did.
    bool FindKeyDownThisFrame(int& key) const;

    // The joystick table; 0 and no write outside it. Row 0 is rebuilt by ProcessInput.
    float GetJoystickPosition(int row, int axis) const;
    void SetJoystickPosition(int row, int axis, float value);

    // The named queries; a name that matches no axis gives 0 or false.
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    bool GetButton(const char* name) const;
    bool GetButtonDown(const char* name) const;
    bool GetButtonUp(const char* name) const;

    // Position 24: joystick row 0 from the others, then every axis over the time manager's delta.
    void ProcessInput();
    void ProcessInput(float deltaTime);
    // Position 90: the down and up bits, the motion and scroll, the typed text.
    void InputEndFrame();
    // Every axis value, every key bit, every joystick value, the motion and scroll to zero.
    void ResetAxes();
    // Every key and button bit (held, down and up this frame) to zero; the axes keep their values.
    void ResetKeyState();

    // The input section of the cluster frame message. The reader checks every count against the
    // bytes left and refuses (false, state kept) a section that is cut, or whose key arrays are not
    // 570 bits in 72 bytes.
    void WriteSyncState(StreamedBinaryWriter& writer);
    bool ReadSyncState(StreamedBinaryReader& reader);

    // Plain fields written by the platform layer and read by scripts and the GUI.
    float mouseDelta[2];
    float mouseScrollDelta[2];
    float mousePosition[2];
    InlineString inputString;
    InlineString compositionString;
    float compositionCursorPos[2];
    bool textFieldInput;
    bool eatKeyPressOnTextFieldFocus;
    int32_t imeCompositionMode;
    bool imeIsSelected;
    uint32_t reservedWords[2];
    bool simulateMouseWithTouches;

    bool GetTextFieldInput() const { return textFieldInput; }
    bool GetEatKeyPressOnTextFieldFocus() const { return eatKeyPressOnTextFieldFocus; }

    // Application.Quit sets the request and shouldQuit; Application.CancelQuit clears both.
    bool QuitRequested() const { return m_QuitRequested; }
    bool QuitCompanionRequested() const { return m_ShouldQuit; }
    bool ShouldQuit() const { return m_ShouldQuit; }
    void RequestQuit()
    {
        m_QuitRequested = true;
        m_ShouldQuit = true;
    }
    void CancelQuit()
    {
        m_QuitRequested = false;
        m_ShouldQuit = false;
    }

    const InputKeyBits& GetCurrentKeyState() const { return m_CurrentKeyState; }
    const InputKeyBits& GetThisFrameKeyDown() const { return m_ThisFrameKeyDown; }
    const InputKeyBits& GetThisFrameKeyUp() const { return m_ThisFrameKeyUp; }
    const dynamic_array<dynamic_array<float>>& GetJoystickRows() const { return m_JoystickPositions; }

private:
    template<class Visit>
    bool VisitAxesNamed(const char* name, Visit visit) const;
    template<class Combine>
    bool AnyMatchingAxis(const char* name, Combine combine) const;
    template<bool kRaw>
    float LargestAxis(const char* name) const;

    // The named queries find an axis name through a small open-addressing table over the distinct
    // names (keyed by the name's length, first eight and last eight bytes, which hold every byte of a
    // name up to 16 bytes; the middle of a longer one is compared in the axis's own name) and visit
    // its axes in list order. Rebuilt on the first query after the axes changed: marked by every
    // change the manager makes and by the mutable GetAxes(), and seen when the list moved or changed
    // its length.
    struct AxisNameKey
    {
        uint64_t head;
        uint64_t tail;
        uint32_t length;
    };
    struct AxisNameGroup
    {
        AxisNameKey key;
        // The group's axes: m_AxisOrder[first] onwards, `count` of them.
        uint32_t first;
        uint32_t count;
    };
    static AxisNameKey MakeAxisNameKey(const char* name, size_t length);
    static uint32_t AxisNameSlot(const AxisNameKey& key, uint32_t shift);
    void BuildAxisNameIndex() const;
    bool AxisNameIndexIsCurrent() const
    {
        return m_AxisNamesValid && m_IndexedAxes == m_Axes.data() && m_IndexedAxisCount == m_Axes.size();
    }
    // The group of that name, or null.
    const AxisNameGroup* FindAxisNameGroup(const char* name) const;

    dynamic_array<InputAxis> m_Axes;
    mutable dynamic_array<AxisNameGroup> m_AxisNameGroups;
    mutable dynamic_array<uint32_t> m_AxisOrder;
    // Group number + 1 per slot, 0 for an empty slot; a power of two at least twice the groups.
    mutable dynamic_array<uint32_t> m_AxisNameSlots;
    mutable uint32_t m_AxisNameSlotShift;
    mutable const InputAxis* m_IndexedAxes;
    mutable size_t m_IndexedAxisCount;
    mutable bool m_AxisNamesValid;
    InputKeyBits m_CurrentKeyState;
    InputKeyBits m_ThisFrameKeyDown;
    InputKeyBits m_ThisFrameKeyUp;
    dynamic_array<dynamic_array<float>> m_JoystickPositions;
    bool m_QuitRequested;
    bool m_ShouldQuit;
};

// The manager of slot 1; callers rely on it existing.
InputManager& GetInputManager();
// Null while no InputManager exists.
InputManager* GetInputManagerOrNull();
