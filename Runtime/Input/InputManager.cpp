#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/TouchTracker.h"
#include "Runtime/Input/X11Input.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Mono/InputBindingFunctions.h"
#include "Runtime/Platform/Linux/Joysticks/JoystickTable.h"
#include "Runtime/Platform/Linux/Joysticks/VirtualJoystickRegistry.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// The key code of a stored button name.
int32_t CodeOfName(const InlineString& name)
{
    return KeyNameToCode(name.c_str(), name.size());
}

template<class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int32_t& code, const char* fieldName)
{
    char buffer[kKeyNameCapacity];
    const size_t length = WriteKeyCodeName(code < 0 ? static_cast<uint32_t>(kKeyCodeCount) : static_cast<uint32_t>(code), buffer);
    InlineString name(buffer, length, kMemInput);
    transfer.Transfer(name, fieldName);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // A field the stored data lacks keeps the button.
        if (transfer.DidReadLastField())
            code = CodeOfName(name);
    }
    else if constexpr (TransferFunction::kIsReading)
        code = CodeOfName(name);
}

struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t axis;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
};
const int kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
const int kSubmitCancelAxisCount = 3;

void AppendDefaultAxes(dynamic_array<InputAxis>& axes, int first, int last)
{
    for (int i = first; i < last; ++i)
    {
        const DefaultAxis& d = kDefaultAxes[i];
        InputAxis axis(d.name);
        axis.type = d.type;
        axis.positiveButton = KeyNameToCode(d.positive);
        axis.negativeButton = KeyNameToCode(d.negative);
        axis.altPositiveButton = KeyNameToCode(d.altPositive);
        axis.altNegativeButton = KeyNameToCode(d.altNegative);
        axis.gravity = d.gravity;
        axis.dead = d.dead;
        axis.sensitivity = d.sensitivity;
        axis.snap = d.snap;
        axis.invert = d.invert;
        axis.axis = d.axis;
        axes.push_back(axis);
    }
}
} // namespace

InputAxis::InputAxis() : InputAxis("")
{
}

InputAxis::InputAxis(const char* name)
    : m_Name(name, kMemInput), nameHash(0), descriptiveName(kMemInput), descriptiveNegativeName(kMemInput),
      positiveButton(0), negativeButton(0), altPositiveButton(0), altNegativeButton(0), joyNum(0), type(0),
      value(0.0f), rawValue(0.0f), axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f), snap(false),
      invert(false)
{
    UpdateNameHash();
}

void InputAxis::SetName(const char* name)
{
    m_Name = name;
    UpdateNameHash();
}

std::string InputAxis::GetDisplayName(bool negative) const
{
    const std::string name(m_Name.c_str(), m_Name.size());
    const std::string descriptive(descriptiveName.c_str(), descriptiveName.size());
    const std::string descriptiveNegative(descriptiveNegativeName.c_str(), descriptiveNegativeName.size());
    const bool hasNegativeButton = negativeButton != 0;
    if (negative)
    {
        if (!descriptiveNegative.empty())
            return descriptiveNegative;
        return (descriptive.empty() ? name : descriptive) + " (-)";
    }
    if (!descriptive.empty())
        return !hasNegativeButton || !descriptiveNegative.empty() ? descriptive : descriptive + " (+)";
    return hasNegativeButton ? name + " (+)" : name;
}

void InputAxis::UpdateNameHash()
{
    nameHash = HashString(m_Name.c_str());
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    if (invert)
        value = -value;
    switch (type)
    {
    case kMouseMovement:
    {
        float d;
        switch (axis)
        {
        case 0: d = input.mouseDelta[0]; break;
        case 1: d = input.mouseDelta[1]; break;
        case 3: d = input.mouseScrollDelta[0]; break;
        default: d = input.mouseScrollDelta[1]; break;
        }
        rawValue = d;
        value = d * sensitivity;
        break;
    }
    case kJoystickAxis:
    {
        const float r = input.GetJoystickPosition(joyNum, axis);
        rawValue = r;
        const float v = sensitivity * r;
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else if (-dead < v && v < dead)
            value = 0.0f;
        else if (v > 0.0f)
            value = (v - dead) / (1.0f - dead);
        else
            value = -((-v - dead) / (1.0f - dead));
        break;
    }
    case kKeyOrMouseButton:
    {
        const bool pos = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool neg = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        if (pos && neg)
            break;
        if (pos)
        {
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += deltaTime * sensitivity;
                if (value < 0.0f)
                    value += deltaTime * gravity;
            }
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (neg)
        {
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
            }
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f || std::isnan(gravity))
        {
            const float g = deltaTime * gravity;
            if (value > 0.0f)
                value = std::max(value - g, 0.0f);
            else if (value < 0.0f)
                value = std::min(value + g, 0.0f);
        }
        break;
    }
    default:
        break;
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsWriting)
        UpdateNameHash();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, negativeButton, "negativeButton");
    TransferKeyName(transfer, positiveButton, "positiveButton");
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton");
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

ZANTH_INSTANTIATE_TRANSFER(InputAxis);

void AddSubmitCancelAxes(dynamic_array<InputAxis>& axes)
{
    AppendDefaultAxes(axes, kDefaultAxisCount - kSubmitCancelAxisCount, kDefaultAxisCount);
}

void InputKeyBits::ClearAll()
{
    memset(blocks, 0, sizeof(blocks));
}

bool InputKeyBits::Any() const
{
    uint32_t any = 0;
    for (uint32_t block : blocks)
        any |= block;
    return any != 0;
}

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), mouseDelta{0.0f, 0.0f}, mouseScrollDelta{0.0f, 0.0f},
      mousePosition{0.0f, 0.0f}, inputString(kMemInput), compositionString(kMemInput),
      compositionCursorPos{0.0f, 0.0f}, textFieldInput(false), eatKeyPressOnTextFieldFocus(true),
      imeCompositionMode(0), imeIsSelected(false), reservedWords{0, 0}, simulateMouseWithTouches(true),
      m_Axes(kMemInput), m_AxisNameGroups(kMemInput), m_AxisOrder(kMemInput), m_AxisNameSlots(kMemInput),
      m_AxisNameSlotShift(64), m_IndexedAxes(nullptr), m_IndexedAxisCount(0), m_AxisNamesValid(false), m_CurrentKeyState{}, m_ThisFrameKeyDown{}, m_ThisFrameKeyUp{},
      m_JoystickPositions(kMemInput), m_QuitRequested(false), m_ShouldQuit(false)
{
    MakeDefaultAxes();
    m_JoystickPositions.reserve(kJoystickRowCount);
    for (int row = 0; row < kJoystickRowCount; ++row)
        m_JoystickPositions.push_back(dynamic_array<float>(kJoystickAxisCount, 0.0f, kMemInput));
}

InputManager::~InputManager()
{
}

const ClassRecord* InputManager::GetClassRecord() const
{
    return &g_InputManagerClassRecord;
}

void InputManager::CheckConsistency()
{
    ResetAxes();
}

void InputManager::ResetToDefaults()
{
    m_AxisNamesValid = false;
    m_Axes.clear();
    compositionString.clear();
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    m_AxisNamesValid = false;
    AppendDefaultAxes(m_Axes, 0, kDefaultAxisCount);
}

void InputManager::InstallClassHooks()
{
    InstallCoreClassHooks(g_InputManagerClassRecord,
                          CoreClassHooks{&ObjectFactory<InputManager>, &InitializeClass, nullptr, &CleanupClass});
}

namespace
{
// The script bindings' queries: the bindings have checked the key codes (1 to 569) already; without
// an input manager every query answers false or 0.
template<bool (InputManager::*Query)(uint32_t) const>
bool ScriptKeyQuery(int32_t keyCode)
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr && (input->*Query)(static_cast<uint32_t>(keyCode));
}

template<bool (InputManager::*Query)() const>
bool ScriptAnyKeyQuery()
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr && (input->*Query)();
}

template<bool (InputManager::*Query)(const char*) const>
bool ScriptButtonQuery(const char* name)
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr && (input->*Query)(name);
}

template<float (InputManager::*Query)(const char*) const>
float ScriptAxisQuery(const char* name)
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr ? (input->*Query)(name) : 0.0f;
}

int32_t ScriptKeyNameToCode(const char* name)
{
    return KeyNameToCode(name);
}

// A script's joystick number n is entry n - 1: the devices come first, the virtual joysticks take
// the numbers after them.
void ScriptJoystickNames(std::vector<std::string>& names)
{
    GetJoystickNames(names);
    std::vector<std::string> virtualNames;
    GetVirtualJoystickNames(virtualNames);
    names.insert(names.end(), virtualNames.begin(), virtualNames.end());
}

void ScriptMousePosition(float position[2])
{
    const InputManager* input = GetInputManagerOrNull();
    position[0] = input != nullptr ? input->mousePosition[0] : 0.0f;
    position[1] = input != nullptr ? input->mousePosition[1] : 0.0f;
}

void ScriptMouseScrollDelta(float delta[2])
{
    const InputManager* input = GetInputManagerOrNull();
    delta[0] = input != nullptr ? input->mouseScrollDelta[0] : 0.0f;
    delta[1] = input != nullptr ? input->mouseScrollDelta[1] : 0.0f;
}

const char* ScriptInputString()
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr ? input->inputString.c_str() : "";
}

const char* ScriptCompositionString()
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr ? input->compositionString.c_str() : "";
}

// The plain fields scripts read and set; without the manager reads answer 0 and sets are dropped.
template<class Value, Value InputManager::*Field>
Value ScriptReadField()
{
    const InputManager* input = GetInputManagerOrNull();
    return input != nullptr ? input->*Field : Value();
}

template<class Value, Value InputManager::*Field>
void ScriptStoreField(Value value)
{
    InputManager* input = GetInputManagerOrNull();
    if (input != nullptr)
        input->*Field = value;
}

void ScriptCompositionCursorPos(float position[2])
{
    const InputManager* input = GetInputManagerOrNull();
    position[0] = input != nullptr ? input->compositionCursorPos[0] : 0.0f;
    position[1] = input != nullptr ? input->compositionCursorPos[1] : 0.0f;
}

static_assert(sizeof(Touch) == kInputScriptTouchBytes, "scripts read a touch as its 68 bytes");

int32_t ScriptTouchCount()
{
    return GetPlatformTouchCount();
}

bool ScriptTouch(int32_t index, void* touch)
{
    Touch platformTouch;
    if (!GetPlatformTouch(index, platformTouch))
        return false;
    memcpy(touch, &platformTouch, sizeof(platformTouch));
    return true;
}

void ScriptStoreCompositionCursorPos(const float position[2])
{
    InputManager* input = GetInputManagerOrNull();
    if (input == nullptr)
        return;
    input->compositionCursorPos[0] = position[0];
    input->compositionCursorPos[1] = position[1];
}
} // namespace

void InputManager::InitializeClass()
{
    BuildKeyNameMap();
    InputBindingFunctions& functions = GetInputBindingFunctions();
    functions.getKey = &ScriptKeyQuery<&InputManager::GetKey>;
    functions.getKeyDown = &ScriptKeyQuery<&InputManager::GetKeyDown>;
    functions.getKeyUp = &ScriptKeyQuery<&InputManager::GetKeyUp>;
    functions.keyNameToCode = &ScriptKeyNameToCode;
    functions.getAnyKey = &ScriptAnyKeyQuery<&InputManager::GetAnyKey>;
    functions.getAnyKeyDown = &ScriptAnyKeyQuery<&InputManager::GetAnyKeyDown>;
    functions.getButton = &ScriptButtonQuery<&InputManager::GetButton>;
    functions.getButtonDown = &ScriptButtonQuery<&InputManager::GetButtonDown>;
    functions.getButtonUp = &ScriptButtonQuery<&InputManager::GetButtonUp>;
    functions.getAxis = &ScriptAxisQuery<&InputManager::GetAxis>;
    functions.getAxisRaw = &ScriptAxisQuery<&InputManager::GetAxisRaw>;
    functions.getJoystickNames = &ScriptJoystickNames;
    functions.isJoystickPreconfigured = &IsJoystickPreconfigured;
    functions.resetInputAxes = &InitXInput;
    functions.getMousePosition = &ScriptMousePosition;
    functions.getMouseScrollDelta = &ScriptMouseScrollDelta;
    functions.getInputString = &ScriptInputString;
    functions.isMousePresent = &IsMousePresent;
    functions.getCompositionString = &ScriptCompositionString;
    functions.getImeCompositionMode = &ScriptReadField<int32_t, &InputManager::imeCompositionMode>;
    functions.setImeCompositionMode = &ScriptStoreField<int32_t, &InputManager::imeCompositionMode>;
    functions.getImeIsSelected = &ScriptReadField<bool, &InputManager::imeIsSelected>;
    functions.getCompositionCursorPos = &ScriptCompositionCursorPos;
    functions.setCompositionCursorPos = &ScriptStoreCompositionCursorPos;
    functions.getSimulateMouseWithTouches = &ScriptReadField<bool, &InputManager::simulateMouseWithTouches>;
    functions.setSimulateMouseWithTouches = &ScriptStoreField<bool, &InputManager::simulateMouseWithTouches>;
    functions.getEatKeyPressOnTextFieldFocus = &ScriptReadField<bool, &InputManager::eatKeyPressOnTextFieldFocus>;
    functions.setEatKeyPressOnTextFieldFocus = &ScriptStoreField<bool, &InputManager::eatKeyPressOnTextFieldFocus>;
    functions.getTouchCount = &ScriptTouchCount;
    functions.getTouch = &ScriptTouch;
    SetTextFieldInputHooks({&ScriptReadField<bool, &InputManager::textFieldInput>,
                            &ScriptStoreField<bool, &InputManager::textFieldInput>});
}

void InputManager::CleanupClass()
{
    GetInputBindingFunctions() = InputBindingFunctions{};
    SetTextFieldInputHooks({});
    ReleaseKeyNameMap();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    const bool storedBeforeSubmitAxes = transfer.IsStoredVersionAtMost(1);
    m_AxisNamesValid = false;
    transfer.Transfer(m_Axes, "m_Axes");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (storedBeforeSubmitAxes)
            AddSubmitCancelAxes(m_Axes);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager);

void InputManager::SerializeRemap(PPtrRemapper& transfer)
{
    (void)transfer;
    m_AxisNamesValid = false;
    for (InputAxis& axis : m_Axes)
        axis.UpdateNameHash();
}

void InputManager::SetKeyState(uint32_t key, bool down)
{
    if (key >= kKeyCodeCount)
        return;
    if (down)
    {
        if (!m_CurrentKeyState.Test(key))
            m_ThisFrameKeyDown.Set(key);
        m_CurrentKeyState.Set(key);
    }
    else
    {
        if (m_CurrentKeyState.Test(key))
            m_ThisFrameKeyUp.Set(key);
        m_CurrentKeyState.Clear(key);
    }
}

bool InputManager::FindKeyDownThisFrame(int& key) const
{
    for (uint32_t code = 0; code < kKeyCodeCount; ++code)
    {
        if (code == kFirstJoystickButtonKeyCode)
            code = kFirstNumberedJoystickButtonKeyCode;
        if (m_ThisFrameKeyDown.Test(code))
        {
            key = static_cast<int>(code);
            return true;
        }
    }
    return false;
}

float InputManager::GetJoystickPosition(int row, int axis) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_JoystickPositions.size())
        return 0.0f;
    const dynamic_array<float>& values = m_JoystickPositions[row];
    if (axis < 0 || static_cast<size_t>(axis) >= values.size())
        return 0.0f;
    return values[axis];
}

void InputManager::SetJoystickPosition(int row, int axis, float value)
{
    if (row < 0 || static_cast<size_t>(row) >= m_JoystickPositions.size())
        return;
    dynamic_array<float>& values = m_JoystickPositions[row];
    if (axis < 0 || static_cast<size_t>(axis) >= values.size())
        return;
    values[axis] = value;
}

InputManager::AxisNameKey InputManager::MakeAxisNameKey(const char* name, size_t length)
{
    AxisNameKey key = {0, 0, static_cast<uint32_t>(length)};
    if (length >= sizeof(key.head))
    {
        // The two words overlap for names shorter than 16 bytes; both lie inside the name.
        memcpy(&key.head, name, sizeof(key.head));
        memcpy(&key.tail, name + length - sizeof(key.tail), sizeof(key.tail));
        return key;
    }
    // A short name is read byte by byte: the word past its end may not be readable.
    for (size_t i = 0; i < length; ++i)
        key.head |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

uint32_t InputManager::AxisNameSlot(const AxisNameKey& key, uint32_t shift)
{
    return static_cast<uint32_t>(((key.head ^ (key.tail * 31) ^ key.length) * 0x9E3779B97F4A7C15ull) >> shift);
}

namespace
{
bool SameAxisName(const InlineString& a, const InlineString& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}
} // namespace

void InputManager::BuildAxisNameIndex() const
{
    const uint32_t axisCount = static_cast<uint32_t>(m_Axes.size());
    // Each axis joins the group of the first axis with its name (`first` holds that axis until the
    // layout below); the groups' axes are then laid out one group after the other, in list order
    // within a group.
    dynamic_array<uint32_t> groupOfAxis(kMemTempAlloc);
    groupOfAxis.resize_uninitialized(axisCount);
    m_AxisNameGroups.clear();
    for (uint32_t i = 0; i < axisCount; ++i)
    {
        const InlineString& name = m_Axes[i].m_Name;
        uint32_t group = 0;
        while (group < m_AxisNameGroups.size() && !SameAxisName(m_Axes[m_AxisNameGroups[group].first].m_Name, name))
            ++group;
        if (group == m_AxisNameGroups.size())
            m_AxisNameGroups.push_back(AxisNameGroup{MakeAxisNameKey(name.c_str(), name.size()), i, 0});
        m_AxisNameGroups[group].count++;
        groupOfAxis[i] = group;
    }
    uint32_t next = 0;
    for (AxisNameGroup& group : m_AxisNameGroups)
    {
        group.first = next;
        next += group.count;
        group.count = 0;
    }
    m_AxisOrder.resize_uninitialized(axisCount);
    for (uint32_t i = 0; i < axisCount; ++i)
    {
        AxisNameGroup& group = m_AxisNameGroups[groupOfAxis[i]];
        m_AxisOrder[group.first + group.count++] = i;
    }

    uint32_t bits = 3;
    while ((1u << bits) < 2 * m_AxisNameGroups.size())
        ++bits;
    m_AxisNameSlotShift = 64 - bits;
    m_AxisNameSlots.assign(size_t(1) << bits, 0u);
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t group = 0; group < m_AxisNameGroups.size(); ++group)
    {
        uint32_t slot = AxisNameSlot(m_AxisNameGroups[group].key, m_AxisNameSlotShift);
        while (m_AxisNameSlots[slot] != 0)
            slot = (slot + 1) & mask;
        m_AxisNameSlots[slot] = group + 1;
    }
    m_IndexedAxes = m_Axes.data();
    m_IndexedAxisCount = m_Axes.size();
    m_AxisNamesValid = true;
}

const InputManager::AxisNameGroup* InputManager::FindAxisNameGroup(const char* name) const
{
    if (!AxisNameIndexIsCurrent())
        BuildAxisNameIndex();
    const size_t length = strlen(name);
    const AxisNameKey key = MakeAxisNameKey(name, length);
    const uint32_t mask = static_cast<uint32_t>(m_AxisNameSlots.size() - 1);
    for (uint32_t slot = AxisNameSlot(key, m_AxisNameSlotShift);; slot = (slot + 1) & mask)
    {
        const uint32_t entry = m_AxisNameSlots[slot];
        if (entry == 0)
            return nullptr;
        const AxisNameGroup& group = m_AxisNameGroups[entry - 1];
        if (group.key.head != key.head || group.key.tail != key.tail || group.key.length != key.length)
            continue;
        if (length <= 2 * sizeof(key.head) ||
            memcmp(m_Axes[m_AxisOrder[group.first]].m_Name.c_str() + sizeof(key.head), name + sizeof(key.head),
                   length - 2 * sizeof(key.head)) == 0)
            return &group;
    }
}

// Stops at the first axis of the name for which `visit` answers true; true then.
template<class Visit>
bool InputManager::VisitAxesNamed(const char* name, Visit visit) const
{
    const AxisNameGroup* group = FindAxisNameGroup(name);
    if (group == nullptr)
        return false;
    for (uint32_t i = 0; i < group->count; ++i)
    {
        if (visit(m_Axes[m_AxisOrder[group->first + i]]))
            return true;
    }
    return false;
}

template<bool kRaw>
float InputManager::LargestAxis(const char* name) const
{
    float result = 0.0f;
    VisitAxesNamed(name, [&result](const InputAxis& axis) {
        const float v = kRaw ? axis.GetRawValue() : axis.value;
        if (std::fabs(v) > std::fabs(result))
            result = v;
        return false;
    });
    return result;
}

template<class Combine>
bool InputManager::AnyMatchingAxis(const char* name, Combine combine) const
{
    return VisitAxesNamed(name, combine);
}

float InputManager::GetAxis(const char* name) const
{
    return LargestAxis<false>(name);
}

float InputManager::GetAxisRaw(const char* name) const
{
    return LargestAxis<true>(name);
}

bool InputManager::GetButton(const char* name) const
{
    return AnyMatchingAxis(name, [this](const InputAxis& axis) {
        return GetKey(axis.positiveButton) || GetKey(axis.negativeButton) || GetKey(axis.altPositiveButton) ||
               GetKey(axis.altNegativeButton);
    });
}

bool InputManager::GetButtonDown(const char* name) const
{
    return AnyMatchingAxis(name, [this](const InputAxis& axis) {
        return axis.type == kKeyOrMouseButton &&
               (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton));
    });
}

bool InputManager::GetButtonUp(const char* name) const
{
    return AnyMatchingAxis(name, [this](const InputAxis& axis) {
        return axis.type == kKeyOrMouseButton &&
               (GetKeyUp(axis.positiveButton) || GetKeyUp(axis.negativeButton) || GetKeyUp(axis.altPositiveButton) ||
                GetKeyUp(axis.altNegativeButton));
    });
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManager();
    ProcessInput(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    if (!m_JoystickPositions.empty())
    {
        dynamic_array<float>& combined = m_JoystickPositions[0];
        for (float& v : combined)
            v = 0.0f;
        for (size_t row = 1; row < m_JoystickPositions.size(); ++row)
        {
            const dynamic_array<float>& values = m_JoystickPositions[row];
            const size_t count = std::min(values.size(), combined.size());
            for (size_t i = 0; i < count; ++i)
            {
                if (std::fabs(values[i]) > std::fabs(combined[i]))
                    combined[i] = values[i];
            }
        }
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::InputEndFrame()
{
    m_ThisFrameKeyDown.ClearAll();
    m_ThisFrameKeyUp.ClearAll();
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    mouseScrollDelta[0] = mouseScrollDelta[1] = 0.0f;
    inputString.clear();
}

void InputManager::ResetAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    m_CurrentKeyState.ClearAll();
    m_ThisFrameKeyDown.ClearAll();
    m_ThisFrameKeyUp.ClearAll();
    for (dynamic_array<float>& row : m_JoystickPositions)
    {
        for (float& v : row)
            v = 0.0f;
    }
    mouseDelta[0] = mouseDelta[1] = 0.0f;
    mouseScrollDelta[0] = mouseScrollDelta[1] = 0.0f;
}

void InputManager::ResetKeyState()
{
    m_CurrentKeyState.ClearAll();
    m_ThisFrameKeyDown.ClearAll();
    m_ThisFrameKeyUp.ClearAll();
}

InputManager& GetInputManager()
{
    return *GetInputManagerOrNull();
}

InputManager* GetInputManagerOrNull()
{
    return static_cast<InputManager*>(GetGlobalManager(kInputManagerSlot));
}
