#pragma once
// The input bindings (area 40 of the binding tables) are registered by the bridge, so that its area
// table links in every program, but the key, button and axis state lives in the input library
// above the object model. That library installs the queries here when its manager class starts and
// clears them at its clean-up. The natives of the area check their managed arguments first (and
// raise for bad ones, installed or not); without the queries a valid call answers false or 0.
//
// Installed on the main thread at start-up, before any script runs; read by the bindings on the
// thread that runs scripts (the main thread).

#include <cstdint>
#include <string>
#include <vector>

struct InputBindingFunctions
{
    // Key codes 1 to 569 only; the bindings refuse the others. Mouse button i is key code 323 + i.
    bool (*getKey)(int32_t keyCode);
    bool (*getKeyDown)(int32_t keyCode);
    bool (*getKeyUp)(int32_t keyCode);
    // 0 for an empty or unknown name.
    int32_t (*keyNameToCode)(const char* name);
    bool (*getAnyKey)();
    bool (*getAnyKeyDown)();
    // Axis queries by name; an unknown name answers false or 0.
    bool (*getButton)(const char* name);
    bool (*getButtonDown)(const char* name);
    bool (*getButtonUp)(const char* name);
    float (*getAxis)(const char* name);
    float (*getAxisRaw)(const char* name);
    // Joystick names by number from 1 (the list is emptied first): the devices' names, inactive
    // ones included, then the registered virtual joysticks' (empty while one is disconnected).
    void (*getJoystickNames)(std::vector<std::string>& names);
    bool (*isJoystickPreconfigured)(const char* name);
    // Re-selects the window's input events and clears the axes and keys.
    void (*resetInputAxes)();
    // x and y in game-resolution pixels, and the wheel's x and y of this frame.
    void (*getMousePosition)(float position[2]);
    void (*getMouseScrollDelta)(float delta[2]);
    // The text typed this frame, never null; valid until the next input pass.
    const char* (*getInputString)();
    bool (*isMousePresent)();
    // The input method's state as the platform layer left it (the text never null, valid until
    // the next input pass); the mode and the cursor position are stored as scripts give them.
    const char* (*getCompositionString)();
    int32_t (*getImeCompositionMode)();
    void (*setImeCompositionMode)(int32_t mode);
    bool (*getImeIsSelected)();
    void (*getCompositionCursorPos)(float position[2]);
    void (*setCompositionCursorPos)(const float position[2]);
    bool (*getSimulateMouseWithTouches)();
    void (*setSimulateMouseWithTouches)(bool simulate);
    bool (*getEatKeyPressOnTextFieldFocus)();
    void (*setEatKeyPressOnTextFieldFocus)(bool eat);
    // The platform's touches this frame. getTouch fills the script-visible part of a touch slot
    // (kInputScriptTouchBytes) for an index below the count; false when the platform has none.
    int32_t (*getTouchCount)();
    bool (*getTouch)(int32_t index, void* touch);
};

// The bytes of a touch as scripts read it: finger id, three positions, time delta, tap count,
// phase and the seven fields after them.
constexpr int kInputScriptTouchBytes = 68;

// The one table; every entry null until the input library fills it.
InputBindingFunctions& GetInputBindingFunctions();
