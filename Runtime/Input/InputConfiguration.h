#pragma once
// The player's key configuration: the launcher dialog's input rows, one per direction of every key
// or joystick axis of the input manager, their texts, the capture prompt that rebinds a row, and
// the bindings stored in the player preferences ("__Input Key ..." and "__Input Joystick ...
// " keys) that every start reads back into the axes. InstallScreenSelectorInput hands the dialog
// these operations.
//
// Main thread only, before the game window exists.

#include <string>

struct InputAxis;

// "Left Mouse", "Right Mouse" and "Middle Mouse" for 323 to 325, else the key's name.
std::string GetKeyDisplayName(int code);
// "joystick <number> axis <index>".
std::string GetJoystickAxisText(int joystickNumber, int axisIndex);
// The row's name: the axis's display name for that direction.
std::string GetAxisRowDisplayName(const InputAxis& axis, bool negative);

// Every stored binding that names a known key (or, for joystick axes, a number) replaces the one
// of its axis; other axis kinds and unreadable values are left alone.
void LoadInputConfiguration();
// The row's name, primary and secondary binding, each cut to 8191 characters; a row past the
// last empties all three.
void GetInputRowText(int row, char* nameText, char* primaryText, char* secondaryText);
// Runs the capture prompt on the dialog's display: a key row takes the next key or mouse button
// (Escape included), a joystick row the joystick axis that moves most beyond 0.3 (a mouse click,
// Escape or any other event cancels it). The binding goes into the axis and the preferences; true
// when something was stored, false on a cancel, a closed prompt or without a display.
bool ConfigureInputRow(int row, bool alternative);

// Hands the dialog the three operations above.
void InstallScreenSelectorInput();
