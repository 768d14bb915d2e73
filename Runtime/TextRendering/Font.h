#pragma once
// Font (class 128, "TextRendering"): the asset that holds everything needed to lay out and draw text
// in one typeface. A static font places each character's glyph in a pre-built texture through its
// stored character table; a dynamic font (m_ConvertCase -2) renders glyphs on demand, from its own
// font file, its fallback fonts or the system's fonts, into a texture that grows as needed. The
// state beyond the five fields here lives in the font's FontImpl (FontImpl.h).
//
// Main thread only, like every object's own fields and the whole font runtime.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class FontImpl;
class TypeRegistry;

extern ClassRecord g_FontClassRecord;

enum : int32_t
{
    kFontClassID = 128,
    // The one value of m_ConvertCase that makes a font dynamic; any other value is a static font.
    kFontConvertCaseDynamic = -2,
    kFontConvertCaseNone = 0,
    kFontConvertCaseUpper = 1,
    kFontConvertCaseLower = 2,
};

// Font style bits: the style of a glyph request, of a FreeType face and of m_DefaultStyle.
enum : uint32_t
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleBoldAndItalic = 3,
};

// One glyph: where it lies in the texture, where its quad goes relative to the pen on the baseline
// and how far the pen moves. The members' initial values are the default element every bulk
// creation uses (resizing a table, building a type tree, reading a stored record).
struct CharacterInfo
{
    // Character code minus the font's m_AsciiStartOffset; all bits set until numbered.
    uint32_t index = 0xFFFFFFFFu;
    // In texture coordinates; the height may be negative.
    Rectf uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // x and y of the top-left corner from the pen, the width, and a height that is negative for a
    // quad that extends downward.
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;

    // Not stored: the key of a rendered glyph (size 0 means the font's size) and its last use.
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;

    // The glyph lies in the texture turned by a quarter turn (width and height exchanged).
    bool flipped = false;

    // "CharacterInfo" version 2: index, uv, vert, advance, flipped (then aligned), 44 bytes.
    static const char* GetTypeName() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One kerning adjustment; a font's entries stand in ascending order of (first, second).
struct KerningEntry
{
    uint16_t first = 0;
    uint16_t second = 0;
    float adjustment = 0.0f;

    // Stored as a "pair": "first" a pair of two "UInt16", "second" a "float"; 8 bytes.
    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Stored records have fixed sizes, which bound the counts a stream may claim before anything is
// allocated.
template<>
struct SerializeTraits<CharacterInfo>
{
    static const char* GetTypeName() { return CharacterInfo::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 44;
    template<class TransferFunction>
    static void Transfer(CharacterInfo& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
template<>
struct SerializeTraits<KerningEntry>
{
    static const char* GetTypeName() { return KerningEntry::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;
    template<class TransferFunction>
    static void Transfer(KerningEntry& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

class Font : public NamedObject
{
public:
    // Font size, material and texture 0 and a new FontImpl (same label, alignment 16) that owns the
    // rest; the line spacing is left to the reset.
    Font(MemoryLabel label, ObjectCreationMode mode);
    // Releases the FontImpl (its faces first) with the font's label.
    ~Font() override;

    const ClassRecord* GetClassRecord() const override;
    // The FontImpl's after-load step (completion of grid fonts, the lookup table, a dynamic font's
    // faces and texture).
    void AfterLoad(int32_t mode) override;
    // Tracking 1, ASCII start offset 0, case conversion 0, line spacing 0.1; nothing else.
    void ResetToDefaults() override;

    // Version 5: m_Name, then the twenty stored fields; the checked read converts versions 1 to 4.
    DECLARE_OBJECT_SERIALIZE();
    // The material under the current meta flags, then the texture and each fallback font with meta
    // flag 1 added.
    void SerializeRemap(PPtrRemapper& transfer) override;

    // The stored material reference (0 for none).
    int32_t GetMaterial() const { return m_DefaultMaterial; }
    // m_Texture when it resolves to an object (loading it when needed), else the "_MainTex" texture
    // of the material when that resolves, else 0.
    int32_t GetTexture() const;
    float GetAscent() const;
    bool IsDynamic() const;

    FontImpl* GetImpl() const { return m_Impl; }

    // The class callbacks: the font engine starts with the class registry's initialise pass (with
    // the stored "width" of "CharacterInfo" read as "advance") and stops in its clean-up pass.
    static void InitializeClass();
    static void CleanupClass();

    // Distance between consecutive baselines.
    float m_LineSpacing;
    // The nominal size; requests of size 0 use it. Stored as a float.
    int32_t m_FontSize;
    // Instance ids, 0 for none.
    int32_t m_DefaultMaterial;
    int32_t m_Texture;

private:
    FontImpl* m_Impl;
};

// Registers class 128 with the factory and the two class callbacks, unless the registry holds it.
void RegisterFontClass(TypeRegistry& registry);
