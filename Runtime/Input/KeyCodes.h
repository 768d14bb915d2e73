#pragma once
// Key codes: one numbering 0 to 569 for keyboard keys, mouse buttons (323 to 329) and joystick
// buttons (330 to 569), each with a fixed lower-case name. The names are what stored axis buttons,
// script calls taking key names and the key-configuration screen use; the codes index the input
// manager's key arrays.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

enum
{
    kKeyCodeCount = 570,
    kFirstMouseButtonKeyCode = 323,
    kMouseButtonCount = 7,
    kFirstJoystickButtonKeyCode = 330,
    kFirstNumberedJoystickButtonKeyCode = 350,
    kJoystickButtonsPerJoystick = 20,
    kNumberedJoystickCount = 11,
    // The longest name, "joystick 11 button 19", fits with its terminator.
    kKeyNameCapacity = 24,
};

// The name of a code (empty for a code without a name, and for 570 and above).
std::string KeyCodeToName(uint32_t code);
// The same into a caller's buffer of kKeyNameCapacity bytes; the name's length.
size_t WriteKeyCodeName(uint32_t code, char* buffer);
// The code of a name by exact byte comparison (no case folding, no trimming); 0 for the empty
// string and for every text that is not a key name.
int KeyNameToCode(const char* name, size_t length);
inline int KeyNameToCode(const char* name)
{
    return KeyNameToCode(name, std::char_traits<char>::length(name));
}
// "joystick button %d" for joystick 0, else "joystick %d button %d", looked up; 0 when it names no key.
int JoystickButtonToKeyCode(int joystick, int button);

// Fills the name-to-code lookup; only the first call after start-up (or after the release) does
// anything. The lookups build it themselves when nobody did, so tools that never run the class
// initialisation still convert names.
void BuildKeyNameMap();
// Forgets the lookup (the input manager's class clean-up).
void ReleaseKeyNameMap();
// Whether the lookup is built.
bool IsKeyNameMapBuilt();
