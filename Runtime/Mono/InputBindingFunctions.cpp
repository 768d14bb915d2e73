#include "Runtime/Mono/InputBindingFunctions.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constinit InputBindingFunctions g_InputBindingFunctions = {};

// The compass every script reads. No compass delivers readings on this desktop, so it stays as
// it starts: all zeros.
struct CompassRecord
{
    float magneticHeading;
    float trueHeading;
    float headingAccuracy;
    float rawVector[3];
    double timestamp;
};
constinit CompassRecord g_Compass = {};

// The location a script's LocationInfo receives.
struct LocationRecord
{
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};

enum
{
    kLocationServiceRunning = 2
};

enum
{
    kInputKeyCodeCount = 570,
    kInputFirstMouseButtonKeyCode = 323,
    kInputMouseButtonCount = 7,
    // Longer key names are cut in the unknown-key message.
    kUnknownKeyNameBytes = 256
};

// 0 is no key: false without asking. Anything outside the key codes is refused.
bool QueryKey(bool (*query)(int32_t), int32_t keyCode)
{
    if (keyCode < 0 || keyCode >= kInputKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    if (keyCode == 0 || query == nullptr)
        return false;
    return query(keyCode);
}

bool QueryMouseButton(bool (*query)(int32_t), int32_t button)
{
    // Unsigned, so that negative buttons are refused with the large ones.
    if (static_cast<uint32_t>(button) >= kInputMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    return query != nullptr && query(kInputFirstMouseButtonKeyCode + button);
}

bool QueryNamedKey(bool (*query)(int32_t), ScriptingObject* name)
{
    // The raise below unwinds past this frame without running destructors: the name is copied
    // into the stack buffer and the string released before it.
    char unknownName[kUnknownKeyNameBytes];
    int32_t keyCode = 0;
    {
        const std::string text = ScriptingStringToUtf8(name);
        if (g_InputBindingFunctions.keyNameToCode != nullptr)
            keyCode = g_InputBindingFunctions.keyNameToCode(text.c_str());
        if (keyCode == 0)
            snprintf(unknownName, sizeof(unknownName), "%s", text.c_str());
    }
    if (keyCode == 0)
        RaiseArgumentException("Input Key named: %s is unknown", unknownName);
    return query != nullptr && query(keyCode);
}

bool QueryButton(bool (*query)(const char*), ScriptingObject* name)
{
    if (query == nullptr)
        return false;
    return query(ScriptingStringToUtf8(name).c_str());
}

float QueryAxis(float (*query)(const char*), ScriptingObject* name)
{
    if (query == nullptr)
        return 0.0f;
    return query(ScriptingStringToUtf8(name).c_str());
}
} // namespace

InputBindingFunctions& GetInputBindingFunctions()
{
    return g_InputBindingFunctions;
}

// The natives of area 40, as its manifest declares them.
bool Input_CUSTOM_GetKeyInt(int32_t key)
{
    return QueryKey(g_InputBindingFunctions.getKey, key);
}

bool Input_CUSTOM_GetKeyDownInt(int32_t key)
{
    return QueryKey(g_InputBindingFunctions.getKeyDown, key);
}

bool Input_CUSTOM_GetKeyUpInt(int32_t key)
{
    return QueryKey(g_InputBindingFunctions.getKeyUp, key);
}

bool Input_CUSTOM_GetKeyString(ScriptingObject* name)
{
    return QueryNamedKey(g_InputBindingFunctions.getKey, name);
}

bool Input_CUSTOM_GetKeyDownString(ScriptingObject* name)
{
    return QueryNamedKey(g_InputBindingFunctions.getKeyDown, name);
}

bool Input_CUSTOM_GetKeyUpString(ScriptingObject* name)
{
    return QueryNamedKey(g_InputBindingFunctions.getKeyUp, name);
}

bool Input_CUSTOM_GetMouseButton(int32_t button)
{
    return QueryMouseButton(g_InputBindingFunctions.getKey, button);
}

bool Input_CUSTOM_GetMouseButtonDown(int32_t button)
{
    return QueryMouseButton(g_InputBindingFunctions.getKeyDown, button);
}

bool Input_CUSTOM_GetMouseButtonUp(int32_t button)
{
    return QueryMouseButton(g_InputBindingFunctions.getKeyUp, button);
}

bool Input_Get_Custom_PropAnyKey()
{
    return g_InputBindingFunctions.getAnyKey != nullptr && g_InputBindingFunctions.getAnyKey();
}

bool Input_Get_Custom_PropAnyKeyDown()
{
    return g_InputBindingFunctions.getAnyKeyDown != nullptr && g_InputBindingFunctions.getAnyKeyDown();
}

bool Input_CUSTOM_GetButton(ScriptingObject* name)
{
    return QueryButton(g_InputBindingFunctions.getButton, name);
}

bool Input_CUSTOM_GetButtonDown(ScriptingObject* name)
{
    return QueryButton(g_InputBindingFunctions.getButtonDown, name);
}

bool Input_CUSTOM_GetButtonUp(ScriptingObject* name)
{
    return QueryButton(g_InputBindingFunctions.getButtonUp, name);
}

float Input_CUSTOM_GetAxis(ScriptingObject* name)
{
    return QueryAxis(g_InputBindingFunctions.getAxis, name);
}

float Input_CUSTOM_GetAxisRaw(ScriptingObject* name)
{
    return QueryAxis(g_InputBindingFunctions.getAxisRaw, name);
}

// Always an array, empty without the input library. Each name is stored into the array as soon as
// it is made, so that no managed string waits where the collector does not look.
ScriptingObject* Input_CUSTOM_GetJoystickNames()
{
    std::vector<std::string> names;
    if (g_InputBindingFunctions.getJoystickNames != nullptr)
        g_InputBindingFunctions.getJoystickNames(names);
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(),
                                                   static_cast<int32_t>(sizeof(void*)), names.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNew(names[i].c_str()));
    return array;
}

bool Input_CUSTOM_IsJoystickPreconfigured(ScriptingObject* joystickName)
{
    if (g_InputBindingFunctions.isJoystickPreconfigured == nullptr)
        return false;
    return g_InputBindingFunctions.isJoystickPreconfigured(ScriptingStringToUtf8(joystickName).c_str());
}

void Input_CUSTOM_ResetInputAxes()
{
    if (g_InputBindingFunctions.resetInputAxes != nullptr)
        g_InputBindingFunctions.resetInputAxes();
}

// The managed Vector3 the script passes; z is always 0.
void Input_CUSTOM_INTERNAL_get_mousePosition(float* value)
{
    float position[2] = {0.0f, 0.0f};
    if (g_InputBindingFunctions.getMousePosition != nullptr)
        g_InputBindingFunctions.getMousePosition(position);
    value[0] = position[0];
    value[1] = position[1];
    value[2] = 0.0f;
}

// The managed Vector2 the script passes.
void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(float* value)
{
    float delta[2] = {0.0f, 0.0f};
    if (g_InputBindingFunctions.getMouseScrollDelta != nullptr)
        g_InputBindingFunctions.getMouseScrollDelta(delta);
    value[0] = delta[0];
    value[1] = delta[1];
}

ScriptingObject* Input_Get_Custom_PropInputString()
{
    const char* text = g_InputBindingFunctions.getInputString != nullptr ? g_InputBindingFunctions.getInputString() : "";
    return ScriptingStringNew(text != nullptr ? text : "");
}

bool Input_Get_Custom_PropMousePresent()
{
    return g_InputBindingFunctions.isMousePresent != nullptr && g_InputBindingFunctions.isMousePresent();
}

ScriptingObject* Input_Get_Custom_PropCompositionString()
{
    const char* text =
        g_InputBindingFunctions.getCompositionString != nullptr ? g_InputBindingFunctions.getCompositionString() : "";
    return ScriptingStringNew(text != nullptr ? text : "");
}

int32_t Input_Get_Custom_PropImeCompositionMode()
{
    return g_InputBindingFunctions.getImeCompositionMode != nullptr ? g_InputBindingFunctions.getImeCompositionMode() : 0;
}

void Input_Set_Custom_PropImeCompositionMode(int32_t mode)
{
    if (g_InputBindingFunctions.setImeCompositionMode != nullptr)
        g_InputBindingFunctions.setImeCompositionMode(mode);
}

bool Input_Get_Custom_PropImeIsSelected()
{
    return g_InputBindingFunctions.getImeIsSelected != nullptr && g_InputBindingFunctions.getImeIsSelected();
}

// The managed Vector2 the script passes, both ways.
void Input_CUSTOM_INTERNAL_get_compositionCursorPos(float* value)
{
    float position[2] = {0.0f, 0.0f};
    if (g_InputBindingFunctions.getCompositionCursorPos != nullptr)
        g_InputBindingFunctions.getCompositionCursorPos(position);
    value[0] = position[0];
    value[1] = position[1];
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const float* value)
{
    if (g_InputBindingFunctions.setCompositionCursorPos != nullptr)
    {
        const float position[2] = {value[0], value[1]};
        g_InputBindingFunctions.setCompositionCursorPos(position);
    }
}

bool Input_Get_Custom_PropSimulateMouseWithTouches()
{
    return g_InputBindingFunctions.getSimulateMouseWithTouches != nullptr &&
           g_InputBindingFunctions.getSimulateMouseWithTouches();
}

// Managed booleans arrive as a byte that unsafe code may have set to anything: stored as 0 or 1.
void Input_Set_Custom_PropSimulateMouseWithTouches(uint8_t value)
{
    if (g_InputBindingFunctions.setSimulateMouseWithTouches != nullptr)
        g_InputBindingFunctions.setSimulateMouseWithTouches(value != 0);
}

bool Input_Get_Custom_PropEatKeyPressOnTextFieldFocus()
{
    return g_InputBindingFunctions.getEatKeyPressOnTextFieldFocus != nullptr &&
           g_InputBindingFunctions.getEatKeyPressOnTextFieldFocus();
}

void Input_Set_Custom_PropEatKeyPressOnTextFieldFocus(uint8_t value)
{
    if (g_InputBindingFunctions.setEatKeyPressOnTextFieldFocus != nullptr)
        g_InputBindingFunctions.setEatKeyPressOnTextFieldFocus(value != 0);
}

// This desktop has no multi-touch screen, back button, orientation or motion sensors: the answers
// are fixed and what scripts set is dropped.
bool Input_Get_Custom_PropMultiTouchEnabled()
{
    return false;
}

void Input_Set_Custom_PropMultiTouchEnabled(uint8_t value)
{
    (void)value;
}

bool Input_Get_Custom_PropBackButtonLeavesApp()
{
    return false;
}

void Input_Set_Custom_PropBackButtonLeavesApp(uint8_t value)
{
    (void)value;
}

int32_t Input_Get_Custom_PropDeviceOrientation()
{
    return 0;
}

// The managed Vector3 the script passes.
void Input_CUSTOM_INTERNAL_get_acceleration(float* value)
{
    value[0] = 0.0f;
    value[1] = 0.0f;
    value[2] = 0.0f;
}

int32_t Input_Get_Custom_PropAccelerationEventCount()
{
    return 0;
}

// No event is ever recorded, so every index is outside them.
void Input_CUSTOM_INTERNAL_CALL_GetAccelerationEvent(int32_t index, void* event)
{
    (void)event;
    const int32_t count = Input_Get_Custom_PropAccelerationEventCount();
    if (index < 0 || index >= count)
        RaiseArgumentException("Index out of bounds.");
}

int32_t Input_Get_Custom_PropTouchCount()
{
    return g_InputBindingFunctions.getTouchCount != nullptr ? g_InputBindingFunctions.getTouchCount() : 0;
}

// The touch is read into a record of its own first, so that a platform failing half-way leaves
// the script's structure as it was.
void Input_CUSTOM_INTERNAL_CALL_GetTouch(int32_t index, void* value)
{
    if (index < 0 || index >= Input_Get_Custom_PropTouchCount())
        RaiseArgumentException("Index out of bounds.");
    unsigned char touch[kInputScriptTouchBytes] = {};
    if (g_InputBindingFunctions.getTouch == nullptr || !g_InputBindingFunctions.getTouch(index, touch))
        RaiseZanthException("Internal error.");
    memcpy(value, touch, sizeof(touch));
}

// No touch screen, stylus or pressure sensing on this desktop.
bool Input_Get_Custom_PropTouchSupported()
{
    return false;
}

bool Input_Get_Custom_PropStylusTouchSupported()
{
    return false;
}

bool Input_Get_Custom_PropTouchPressureSupported()
{
    return false;
}

// No gyroscope either: every gyroscope index reads still, upright and disabled.
bool Input_Get_Custom_PropIsGyroAvailable()
{
    return false;
}

bool Input_Get_Custom_PropCompensateSensors()
{
    return false;
}

void Input_Set_Custom_PropCompensateSensors(uint8_t value)
{
    (void)value;
}

int32_t Input_CUSTOM_mainGyroIndex_Internal()
{
    return 0;
}

namespace
{
void WriteStillVector(float* value)
{
    value[0] = 0.0f;
    value[1] = 0.0f;
    value[2] = 0.0f;
}
} // namespace

void Gyroscope_CUSTOM_INTERNAL_CALL_rotationRate_Internal(int32_t index, float* value)
{
    (void)index;
    WriteStillVector(value);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_rotationRateUnbiased_Internal(int32_t index, float* value)
{
    (void)index;
    WriteStillVector(value);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_gravity_Internal(int32_t index, float* value)
{
    (void)index;
    WriteStillVector(value);
}

void Gyroscope_CUSTOM_INTERNAL_CALL_userAcceleration_Internal(int32_t index, float* value)
{
    (void)index;
    WriteStillVector(value);
}

// The managed Quaternion (x, y, z, w): the identity rotation.
void Gyroscope_CUSTOM_INTERNAL_CALL_attitude_Internal(int32_t index, float* value)
{
    (void)index;
    value[0] = 0.0f;
    value[1] = 0.0f;
    value[2] = 0.0f;
    value[3] = 1.0f;
}

bool Gyroscope_CUSTOM_getEnabled_Internal(int32_t index)
{
    (void)index;
    return false;
}

void Gyroscope_CUSTOM_setEnabled_Internal(int32_t index, uint8_t enabled)
{
    (void)index;
    (void)enabled;
}

float Gyroscope_CUSTOM_getUpdateInterval_Internal(int32_t index)
{
    (void)index;
    return 0.0f;
}

void Gyroscope_CUSTOM_setUpdateInterval_Internal(int32_t index, float interval)
{
    (void)index;
    (void)interval;
}

float Compass_Get_Custom_PropMagneticHeading()
{
    return g_Compass.magneticHeading;
}

float Compass_Get_Custom_PropTrueHeading()
{
    return g_Compass.trueHeading;
}

float Compass_Get_Custom_PropHeadingAccuracy()
{
    return g_Compass.headingAccuracy;
}

// The managed Vector3 the script passes.
void Compass_CUSTOM_INTERNAL_get_rawVector(float* value)
{
    value[0] = g_Compass.rawVector[0];
    value[1] = g_Compass.rawVector[1];
    value[2] = g_Compass.rawVector[2];
}

double Compass_Get_Custom_PropTimestamp()
{
    return g_Compass.timestamp;
}

bool Compass_Get_Custom_PropEnabled()
{
    return false;
}

void Compass_Set_Custom_PropEnabled(uint8_t value)
{
    (void)value;
}

// Location is never offered here: the user has not refused it, but the service never runs.
bool LocationService_Get_Custom_PropIsEnabledByUser()
{
    return true;
}

int32_t LocationService_Get_Custom_PropStatus()
{
    return 0;
}

void LocationService_CUSTOM_Start(float desiredAccuracyInMeters, float updateDistanceInMeters)
{
    (void)desiredAccuracyInMeters;
    (void)updateDistanceInMeters;
}

void LocationService_CUSTOM_Stop()
{
}

// The fields are written one by one: the padding after them in the script's structure is not
// ours to write.
void LocationService_Get_Custom_PropLastData(void* value)
{
    if (LocationService_Get_Custom_PropStatus() != kLocationServiceRunning)
        ConsolePrintf("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    LocationRecord* location = static_cast<LocationRecord*>(value);
    location->timestamp = 0.0;
    location->latitude = 0.0f;
    location->longitude = 0.0f;
    location->altitude = 0.0f;
    location->horizontalAccuracy = 0.0f;
    location->verticalAccuracy = 0.0f;
}
