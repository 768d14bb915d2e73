#include "Runtime/Input/KeyCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kSpecialNames[] = {
    // 266 to 322.
    "[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals", "up", "down", "right", "left", "insert", "home", "end",
    "page up", "page down", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13",
    "f14", "f15", "", "", "", "numlock", "caps lock", "scroll lock", "right shift", "left shift", "right ctrl",
    "left ctrl", "right alt", "left alt", "right cmd", "left cmd", "left super", "right super", "alt gr",
    "compose", "help", "print screen", "sys req", "break", "menu", "power", "euro", "undo",
};
static_assert(sizeof(kSpecialNames) / sizeof(kSpecialNames[0]) == 323 - 266, "names 266 to 322");

size_t CopyName(const char* name, char* buffer)
{
    const size_t length = strlen(name);
    memcpy(buffer, name, length + 1);
    return length;
}

size_t FormatName(char* buffer, const char* format, int a, int b = 0)
{
    const int length = snprintf(buffer, kKeyNameCapacity, format, a, b);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

// The lookup: the named codes sorted by name, bytes compared as unsigned, a prefix first.
struct KeyNameLookup
{
    char names[kKeyCodeCount][kKeyNameCapacity];
    uint8_t lengths[kKeyCodeCount];
    uint16_t sortedCodes[kKeyCodeCount];
    int sortedCount;
    bool built;
};
constinit KeyNameLookup g_Lookup = {};

int CompareNames(const char* a, size_t aLength, const char* b, size_t bLength)
{
    const int order = memcmp(a, b, std::min(aLength, bLength));
    if (order != 0)
        return order;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}
} // namespace

size_t WriteKeyCodeName(uint32_t code, char* buffer)
{
    buffer[0] = '\0';
    switch (code)
    {
    case 8: return CopyName("backspace", buffer);
    case 9: return CopyName("tab", buffer);
    case 12: return CopyName("clear", buffer);
    case 13: return CopyName("return", buffer);
    case 19: return CopyName("pause", buffer);
    case 27: return CopyName("escape", buffer);
    case 32: return CopyName("space", buffer);
    case 127: return CopyName("delete", buffer);
    default: break;
    }
    if (code >= 33 && code <= 126)
    {
        if (code == 37 || (code >= 65 && code <= 90) || code >= 123)
            return 0;
        buffer[0] = static_cast<char>(code);
        buffer[1] = '\0';
        return 1;
    }
    if (code >= 160 && code <= 255)
        return FormatName(buffer, "world %d", static_cast<int>(code - 160));
    if (code >= 256 && code <= 265)
        return FormatName(buffer, "[%d]", static_cast<int>(code - 256));
    if (code >= 266 && code <= 322)
        return CopyName(kSpecialNames[code - 266], buffer);
    if (code >= kFirstMouseButtonKeyCode && code < kFirstJoystickButtonKeyCode)
        return FormatName(buffer, "mouse %d", static_cast<int>(code - kFirstMouseButtonKeyCode));
    if (code >= kFirstJoystickButtonKeyCode && code < kFirstNumberedJoystickButtonKeyCode)
        return FormatName(buffer, "joystick button %d", static_cast<int>(code - kFirstJoystickButtonKeyCode));
    if (code >= kFirstNumberedJoystickButtonKeyCode && code < kKeyCodeCount)
    {
        const int index = static_cast<int>(code - kFirstNumberedJoystickButtonKeyCode);
        return FormatName(buffer, "joystick %d button %d", index / kJoystickButtonsPerJoystick + 1,
                          index % kJoystickButtonsPerJoystick);
    }
    return 0;
}

std::string KeyCodeToName(uint32_t code)
{
    char buffer[kKeyNameCapacity];
    const size_t length = WriteKeyCodeName(code, buffer);
    return std::string(buffer, length);
}

void BuildKeyNameMap()
{
    if (g_Lookup.built)
        return;
    g_Lookup.built = true;
    g_Lookup.sortedCount = 0;
    for (uint32_t code = 0; code < kKeyCodeCount; ++code)
    {
        g_Lookup.lengths[code] = static_cast<uint8_t>(WriteKeyCodeName(code, g_Lookup.names[code]));
        // The empty name repeats but is never looked up.
        if (g_Lookup.lengths[code] != 0)
            g_Lookup.sortedCodes[g_Lookup.sortedCount++] = static_cast<uint16_t>(code);
    }
    std::sort(g_Lookup.sortedCodes, g_Lookup.sortedCodes + g_Lookup.sortedCount, [](uint16_t a, uint16_t b) {
        return CompareNames(g_Lookup.names[a], g_Lookup.lengths[a], g_Lookup.names[b], g_Lookup.lengths[b]) < 0;
    });
}

void ReleaseKeyNameMap()
{
    g_Lookup.built = false;
    g_Lookup.sortedCount = 0;
}

bool IsKeyNameMapBuilt()
{
    return g_Lookup.built;
}

int KeyNameToCode(const char* name, size_t length)
{
    if (name == nullptr || length == 0 || length >= kKeyNameCapacity)
        return 0;
    BuildKeyNameMap();
    const uint16_t* begin = g_Lookup.sortedCodes;
    const uint16_t* end = begin + g_Lookup.sortedCount;
    const uint16_t* at = std::lower_bound(begin, end, 0, [&](uint16_t code, int) {
        return CompareNames(g_Lookup.names[code], g_Lookup.lengths[code], name, length) < 0;
    });
    if (at == end || CompareNames(g_Lookup.names[*at], g_Lookup.lengths[*at], name, length) != 0)
        return 0;
    return *at;
}

int JoystickButtonToKeyCode(int joystick, int button)
{
    char buffer[100];
    const int length = joystick == 0 ? snprintf(buffer, sizeof(buffer), "joystick button %d", button)
                                     : snprintf(buffer, sizeof(buffer), "joystick %d button %d", joystick, button);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer))
        return 0;
    return KeyNameToCode(buffer, static_cast<size_t>(length));
}
