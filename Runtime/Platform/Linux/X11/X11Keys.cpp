#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <X11/keysym.h>

#include <algorithm>

namespace
{
struct KeysymEntry
{
    uint32_t keysym;
    int32_t keyCode;
};

// In insertion order; a keysym met again keeps its first code (Up appears twice).
constexpr KeysymEntry kKeysymInsertions[] = {
    {XK_space, 32}, {XK_Escape, 27},
    {XK_F1, 282}, {XK_F2, 283}, {XK_F3, 284}, {XK_F4, 285}, {XK_F5, 286}, {XK_F6, 287}, {XK_F7, 288},
    {XK_F8, 289}, {XK_F9, 290}, {XK_F10, 291}, {XK_F11, 292}, {XK_F12, 293}, {XK_F13, 294}, {XK_F14, 295},
    {XK_F15, 296},
    {XK_grave, 96}, {XK_1, 49}, {XK_2, 50}, {XK_3, 51}, {XK_4, 52}, {XK_5, 53}, {XK_6, 54}, {XK_7, 55},
    {XK_8, 56}, {XK_9, 57}, {XK_0, 48},
    {XK_Tab, 9}, {XK_minus, 45}, {XK_equal, 61}, {XK_BackSpace, 8},
    {XK_Insert, 277}, {XK_Home, 278}, {XK_Prior, 280}, {XK_Next, 281}, {XK_Num_Lock, 300},
    {XK_Left, 276}, {XK_Right, 275}, {XK_Up, 273}, {XK_Down, 274},
    {XK_bracketleft, 91}, {XK_bracketright, 93}, {XK_backslash, 92}, {XK_Delete, 127}, {XK_End, 279},
    {XK_Caps_Lock, 301},
    {XK_semicolon, 59}, {XK_apostrophe, 39}, {XK_Return, 13}, {XK_comma, 44}, {XK_period, 46}, {XK_slash, 47},
    {XK_Shift_L, 304}, {XK_Shift_R, 303}, {XK_Control_L, 306}, {XK_Control_R, 305},
    {XK_Alt_L, 308}, {XK_Alt_R, 307}, {XK_Meta_L, 310}, {XK_Meta_R, 309}, {XK_Super_L, 311}, {XK_Super_R, 312},
    {XK_KP_1, 257}, {XK_KP_2, 258}, {XK_KP_3, 259}, {XK_KP_4, 260}, {XK_KP_5, 261}, {XK_KP_6, 262},
    {XK_KP_7, 263}, {XK_KP_8, 264}, {XK_KP_9, 265}, {XK_KP_0, 256}, {XK_KP_Decimal, 266},
    {XK_KP_Home, 278}, {XK_KP_Up, 273}, {XK_KP_Prior, 280}, {XK_KP_Left, 276}, {XK_KP_Begin, 261},
    {XK_KP_Right, 275}, {XK_KP_End, 279}, {XK_KP_Down, 274}, {XK_KP_Next, 281}, {XK_KP_Insert, 277},
    {XK_KP_Delete, 127},
    {XK_KP_Enter, 271}, {XK_KP_Add, 270}, {XK_KP_Subtract, 269}, {XK_KP_Equal, 272}, {XK_KP_Divide, 267},
    {XK_KP_Multiply, 268},
    {XK_a, 97}, {XK_b, 98}, {XK_c, 99}, {XK_d, 100}, {XK_e, 101}, {XK_f, 102}, {XK_g, 103}, {XK_h, 104},
    {XK_i, 105}, {XK_j, 106}, {XK_k, 107}, {XK_l, 108}, {XK_m, 109}, {XK_n, 110}, {XK_o, 111}, {XK_p, 112},
    {XK_q, 113}, {XK_r, 114}, {XK_s, 115}, {XK_t, 116}, {XK_u, 117}, {XK_v, 118}, {XK_w, 119}, {XK_y, 121},
    {XK_x, 120}, {XK_z, 122},
    // The second insertion of Up, which the first keeps.
    {XK_Up, 273},
};
constexpr int kKeysymInsertionCount = sizeof(kKeysymInsertions) / sizeof(kKeysymInsertions[0]);
static_assert(kKeysymInsertionCount == 118, "the keysym map is built from 118 insertions");

// The map: entries sorted by keysym, built once.
constinit KeysymEntry* g_KeysymMap = nullptr;
constinit int g_KeysymMapSize = 0;

// The character a keypad (or tab) key types, 0 for the others.
KeySym TypedCharacterOfKeyCode(int code)
{
    if (code == 9)
        return 9;
    if (code >= 256 && code <= 265)
        return '0' + (code - 256);
    switch (code)
    {
    case 266: return '.';
    case 267: return '/';
    case 268: return '*';
    case 269: return '-';
    case 270: return '+';
    case 271: return 10;
    case 272: return '=';
    default: return 0;
    }
}
} // namespace

void BuildKeysymMap()
{
    if (g_KeysymMap != nullptr)
        return;
    g_KeysymMap = static_cast<KeysymEntry*>(ZANTH_MALLOC(kMemInput, sizeof(KeysymEntry) * kKeysymInsertionCount));
    if (g_KeysymMap == nullptr)
        return;
    int size = 0;
    for (const KeysymEntry& insertion : kKeysymInsertions)
    {
        KeysymEntry* end = g_KeysymMap + size;
        KeysymEntry* at = std::lower_bound(g_KeysymMap, end, insertion.keysym,
                                           [](const KeysymEntry& e, uint32_t keysym) { return e.keysym < keysym; });
        if (at != end && at->keysym == insertion.keysym)
            continue;
        std::move_backward(at, end, end + 1);
        *at = insertion;
        ++size;
    }
    g_KeysymMapSize = size;
}

void FreeKeysymMap()
{
    ZANTH_FREE(kMemInput, g_KeysymMap);
    g_KeysymMap = nullptr;
    g_KeysymMapSize = 0;
}

int GetKeysymMapSize()
{
    return g_KeysymMapSize;
}

int LookupKeysym(uint32_t keysym)
{
    if (g_KeysymMap == nullptr)
        return 0;
    const KeysymEntry* begin = g_KeysymMap;
    const KeysymEntry* end = begin + g_KeysymMapSize;
    const KeysymEntry* at = std::lower_bound(begin, end, keysym,
                                             [](const KeysymEntry& e, uint32_t k) { return e.keysym < k; });
    return at != end && at->keysym == keysym ? at->keyCode : 0;
}

int TranslateKeyEvent(Display*, XKeyEvent& event, char* textBuffer, unsigned int& state, KeySym& keysym)
{
    // Releases resolve like presses: the input method only looks presses up.
    const int type = event.type;
    state = event.state;
    event.type = KeyPress;

    XIC context = GetXInputContext();
    Status status = XLookupNone;
    keysym = NoSymbol;
    bool looked = false;
    if (context != nullptr)
    {
        Xutf8LookupString(context, &event, textBuffer, 6, &keysym, &status);
        looked = status != XLookupNone && status != XBufferOverflow;
    }
    if (!looked)
        XLookupString(&event, textBuffer, 6, &keysym, nullptr);

    // The key itself is what the unshifted, unlocked key types.
    const unsigned int savedState = event.state;
    event.state &= ~(ShiftMask | LockMask);
    KeySym unshifted = NoSymbol;
    looked = false;
    if (context != nullptr)
    {
        char ignored[8];
        Xutf8LookupString(context, &event, ignored, 0, &unshifted, &status);
        looked = status == XLookupKeySym || status == XLookupBoth;
    }
    if (!looked)
        XLookupString(&event, nullptr, 0, &unshifted, nullptr);
    event.state = savedState;
    event.type = type;

    const int code = LookupKeysym(static_cast<uint32_t>(unshifted));
    if (code == 0)
        return 0;
    const KeySym typed = TypedCharacterOfKeyCode(code);
    if (typed != 0)
        keysym = typed;
    return code;
}
