#pragma once
// The native values behind the immediate-mode GUI's managed style classes: `RectOffset`,
// `GUIStyleState` and `GUIStyle`. A managed shell keeps the address of its native value in its first
// field; the style hands out its eight states and four offsets as addresses inside itself, so a
// managed state or offset may point into a style it does not own.
//
// Each value has one `Transfer` routine, run by every transfer kind (streamed write and read in
// either byte order, the checked read by name, type-tree generation, reference remapping). The
// stored order of a style differs from its memory order: name, states, offsets, font, then the
// numbers. References (the state backgrounds and the font) are instance ids; in streams they take
// the file-reference form of the transfer.
//
// Plain values: copied by assignment (the name's text is shared by the string's own rules). Not
// locked; one thread at a time per value.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"

#include <cstdint>
#include <type_traits>

class JsonWriter;
class JsonReader;

enum GUIReferenceClass
{
    kGUIReferenceTexture2D,
    kGUIReferenceFont,
};

// An object reference held as an instance id (0 for none), stored as "PPtr<Texture2D>" or
// "PPtr<Font>" with "m_FileID" and "m_PathID"; in JSON always the object {"instanceID": id}.
template<GUIReferenceClass kClass>
struct GUIObjectReference
{
    int32_t instanceID;

    static const char* GetTypeName() { return kClass == kGUIReferenceTexture2D ? "PPtr<Texture2D>" : "PPtr<Font>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, JsonWriter> || std::is_same_v<TransferFunction, JsonReader>)
            transfer.Transfer(instanceID, "instanceID");
        else
            transfer.TransferReference(instanceID);
    }
};

struct RectOffset
{
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;

    // All four zero.
    void Construct() { left = right = top = bottom = 0; }

    int Horizontal() const { return left + right; }
    int Vertical() const { return top + bottom; }
    // The rectangle grown by the offset on every side, and shrunk by it.
    Rectf Add(const Rectf& rect) const
    {
        return Rectf(rect.x - static_cast<float>(left), rect.y - static_cast<float>(top),
                     rect.width + static_cast<float>(Horizontal()), rect.height + static_cast<float>(Vertical()));
    }
    Rectf Remove(const Rectf& rect) const
    {
        return Rectf(rect.x + static_cast<float>(left), rect.y + static_cast<float>(top),
                     rect.width - static_cast<float>(Horizontal()), rect.height - static_cast<float>(Vertical()));
    }

    static const char* GetTypeName() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

struct GUIStyleState
{
    GUIObjectReference<kGUIReferenceTexture2D> background;
    ColorRGBA textColor;

    // No background, opaque black text.
    void Construct()
    {
        background.instanceID = 0;
        textColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    }

    static const char* GetTypeName() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

class GUIStyle
{
public:
    enum
    {
        kStateCount = 8,
        kOffsetCount = 4,
    };

    // The defaults: empty name, default states, zero offsets, no font, word wrap off, rich text and
    // stretch width on, every number 0.
    GUIStyle();

    static const char* GetTypeName() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Offers the nine references (the eight backgrounds in state order, then the font) to the
    // remapper's functor; stores the answers when it writes back.
    void RemapReferences(PPtrRemapper& remapper) { Transfer(remapper); }

    // State 0 .. 7 (normal, hover, active, focused, onNormal, onHover, onActive, onFocused) and
    // offset 0 .. 3 (border, margin, padding, overflow), as handed out to scripts; null outside.
    GUIStyleState* GetState(int index) { return index >= 0 && index < kStateCount ? &m_States[index] : nullptr; }
    RectOffset* GetOffset(int index) { return index >= 0 && index < kOffsetCount ? &m_Offsets[index] : nullptr; }

    InlineString m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Offsets[kOffsetCount];
    GUIObjectReference<kGUIReferenceFont> m_Font;
    int32_t m_Alignment;
    bool m_WordWrap;
    bool m_RichText;
    int32_t m_TextClipping;
    int32_t m_ImagePosition;
    Vector2f m_ContentOffset;
    // Set while drawing; never stored.
    Vector2f m_ClipOffset;
    float m_FixedWidth;
    float m_FixedHeight;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_StretchWidth;
    bool m_StretchHeight;
};

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    static const char* const kOffsetNames[kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(m_States[i], kStateNames[i]);
    for (int i = 0; i < kOffsetCount; ++i)
        transfer.Transfer(m_Offsets[i], kOffsetNames[i]);
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}
