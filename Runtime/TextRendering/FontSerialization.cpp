// The stored form of a Font: one field sequence for every transfer kind, with what the checked read
// does to data of older versions (line spacing of version 1, the descent before version 5, grid
// fonts before version 4, advances of "CharacterInfo" version 1).
#include "Runtime/TextRendering/Font.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/TextRendering/FontImpl.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace font_serialization
{
enum ReferenceKind
{
    kMaterialReference,
    kTextureReference,
    kFontReference,
};

// An object reference stored under its class's type name.
template<int Kind>
struct StoredReference
{
    int32_t instanceID;
};

// The kerning entries stored as a "map" of "pair" elements.
struct StoredKerningMap
{
    std::vector<KerningEntry>& entries;
};

constexpr int kFontVersion = 5;
constexpr int kCharacterInfoVersion = 2;
// The grid of an old font addresses its cells with 16-bit coordinates.
constexpr int64_t kMaxGridCells = 65536;

// A stored size of any float value as an integer, truncated toward zero; NaN gives 0 and values
// beyond the integer's range its nearest end.
int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
} // namespace font_serialization

using namespace font_serialization;

template<int Kind>
struct SerializeTraits<StoredReference<Kind>>
{
    static const char* GetTypeName()
    {
        return Kind == kMaterialReference ? "PPtr<Material>" : Kind == kTextureReference ? "PPtr<Texture>" : "PPtr<Font>";
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(StoredReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<StoredKerningMap>
{
    static const char* GetTypeName() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(StoredKerningMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kCharacterInfoVersion);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    // Records of version 1 kept the advance as the quad's width, whatever else they stored.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (!transfer.IsStoredVersion(kCharacterInfoVersion))
            advance = vert.width;
    }
}

template<class TransferFunction>
void KerningEntry::Transfer(TransferFunction& transfer)
{
    std::pair<uint16_t, uint16_t> characters(first, second);
    transfer.Transfer(characters, "first");
    transfer.Transfer(adjustment, "second");
    if constexpr (TransferFunction::kIsReading)
    {
        first = characters.first;
        second = characters.second;
    }
}

ZANTH_INSTANTIATE_TRANSFER(CharacterInfo);
ZANTH_INSTANTIATE_TRANSFER(KerningEntry);

namespace font_serialization
{
template<int Kind, class TransferFunction>
void TransferReferenceField(int32_t& instanceID, const char* name, uint32_t metaFlags, TransferFunction& transfer)
{
    StoredReference<Kind> reference{instanceID};
    transfer.Transfer(reference, name, metaFlags);
    if constexpr (TransferFunction::kIsReading)
        instanceID = reference.instanceID;
}

// The fallback fonts as stored references. The stored array starts as the current one, so that a
// checked read of data without it keeps the references.
template<class TransferFunction>
void TransferFallbackFonts(dynamic_array<int32_t>& fonts, TransferFunction& transfer)
{
    dynamic_array<StoredReference<kFontReference>> references(kMemTempAlloc);
    references.reserve(fonts.size());
    for (int32_t id : fonts)
        references.push_back({id});
    transfer.Transfer(references, "m_FallbackFonts", 1);
    if constexpr (TransferFunction::kIsReading)
    {
        fonts.clear();
        fonts.reserve(references.size());
        for (const StoredReference<kFontReference>& reference : references)
            fonts.push_back(reference.instanceID);
    }
}

// A font stored before version 4 as a grid of equal cells: its records, appended after the stored
// ones, and minus its column count as the pixel scale, which the after-load step completes.
void ReadGridFont(FontImpl& font, SafeBinaryReader& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t columns = 0;
    int32_t rows = 0;
    transfer.Transfer(columns, "m_FontCountX");
    transfer.Transfer(rows, "m_FontCountY");
    font.m_PixelScale = -static_cast<float>(columns);
    dynamic_array<std::pair<int32_t, float>> perCharacterKerning(kMemFont);
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");

    const int64_t cells = int64_t(columns) * rows;
    if (columns <= 0 || rows <= 0 || cells > kMaxGridCells)
        return;
    // Each cell's advance: 1, or the last kerning pair that names the cell.
    dynamic_array<float> advances(static_cast<size_t>(cells), 1.0f, kMemTempAlloc);
    if (advances.size() != static_cast<size_t>(cells))
        return;
    for (const std::pair<int32_t, float>& pair : perCharacterKerning)
    {
        const int64_t cell = int64_t(pair.first) - font.m_AsciiStartOffset;
        if (cell >= 0 && cell < cells)
            advances[static_cast<size_t>(cell)] = pair.second;
    }
    const float cellWidth = 1.0f / static_cast<float>(columns);
    const float cellHeight = 1.0f / static_cast<float>(rows);
    for (int64_t i = 0; i < cells; ++i)
    {
        const int16_t column = static_cast<int16_t>(i % columns);
        const int16_t row = static_cast<int16_t>(i / columns);
        const float left = static_cast<float>(column) * cellWidth;
        const float top = 1.0f - static_cast<float>(row) * cellHeight;
        const float bottom = top - cellHeight;
        CharacterInfo info;
        info.index = static_cast<uint32_t>(i);
        info.uv = Rectf(left, bottom, (left + cellWidth) - left, top - bottom);
        info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        info.advance = advances[static_cast<size_t>(i)];
        font.m_CharacterRects.push_back(info);
    }
}
} // namespace font_serialization

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    constexpr bool kChecked = std::is_same_v<TransferFunction, SafeBinaryReader>;
    FontImpl& impl = *m_Impl;
    transfer.SetVersion(kFontVersion);
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    if constexpr (kChecked)
    {
        if (transfer.IsStoredVersion(1))
            m_LineSpacing += 1.0f;
    }
    TransferReferenceField<kMaterialReference>(m_DefaultMaterial, "m_DefaultMaterial", 0, transfer);
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    m_FontSize = TruncateToInt(fontSize);
    TransferReferenceField<kTextureReference>(m_Texture, "m_Texture", 1, transfer);
    transfer.Align();

    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
    // A dynamic font renders its glyphs at run time: it stores none and keeps none it reads.
    if (impl.IsDynamic())
    {
        dynamic_array<CharacterInfo> stored(kMemTempAlloc);
        transfer.Transfer(stored, "m_CharacterRects");
    }
    else
        transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
    StoredKerningMap kerning{impl.m_KerningValues};
    transfer.Transfer(kerning, "m_KerningValues", 1);
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", 1);
    transfer.Align();
    transfer.Transfer(impl.m_FontData, "m_FontData", 1);
    transfer.Align();
    transfer.Transfer(impl.m_Ascent, "m_Ascent", 1);
    bool descentStored = true;
    if constexpr (kChecked)
    {
        if (transfer.IsStoredVersionAtMost(4))
        {
            impl.m_Descent = impl.m_Ascent - m_LineSpacing;
            descentStored = false;
        }
    }
    if (descentStored)
        transfer.Transfer(impl.m_Descent, "m_Descent", 1);
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(impl.m_FontNames, "m_FontNames", 1);
    TransferFallbackFonts(impl.m_FallbackFonts, transfer);
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");
    if constexpr (kChecked)
    {
        if (transfer.IsStoredVersionAtMost(3))
            ReadGridFont(impl, transfer);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Font);

void Font::SerializeRemap(PPtrRemapper& transfer)
{
    NamedObject::SerializeRemap(transfer);
    m_FontSize = TruncateToInt(static_cast<float>(m_FontSize));
    transfer.TransferReference(m_DefaultMaterial);
    transfer.PushMetaFlags(1);
    transfer.TransferReference(m_Texture);
    for (int32_t& font : m_Impl->m_FallbackFonts)
        transfer.TransferReference(font);
    transfer.PopMetaFlags();
}
