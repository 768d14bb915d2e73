// The character lookup table of every font: whole records sorted by (index, size, style, scale),
// keys built from a request with the case conversion and the size and style rules of static and
// dynamic fonts, and binary searches over the table.
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/TextRendering/CharacterLookup.h"
#include "Runtime/TextRendering/FontImpl.h"

#include <algorithm>

int32_t GetCurrentFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

namespace character_lookup
{
// The key of a request; the record's other fields stay at their defaults.
CharacterInfo MakeKey(const FontImpl& font, int32_t character, int32_t size, uint32_t style, float scale,
                      uint32_t* warnings)
{
    if (font.m_ConvertCase == kFontConvertCaseUpper || font.m_ConvertCase == kFontConvertCaseLower)
    {
        const uint8_t low = static_cast<uint8_t>(character);
        if (font.m_ConvertCase == kFontConvertCaseUpper && static_cast<uint8_t>(low - 97) < 26)
            character -= 32;
        else if (font.m_ConvertCase == kFontConvertCaseLower && static_cast<uint8_t>(low - 65) < 26)
            character += 32;
        // Only the low byte is looked up, as a signed byte: codes from 128 become negative.
        character = static_cast<int8_t>(static_cast<uint8_t>(character));
    }
    CharacterInfo key;
    key.index = static_cast<uint32_t>(character) - static_cast<uint32_t>(font.m_AsciiStartOffset);
    const int32_t fontSize = font.m_Owner->m_FontSize;
    if (size == 0)
        size = fontSize;
    size = std::min(size, int32_t(kMaxDynamicFontSize));
    key.scale = scale;
    if (font.IsDynamic())
    {
        key.size = size;
        key.style = style;
        return key;
    }
    // A static font has one size and no styles.
    if (size != fontSize)
    {
        if (warnings != nullptr)
            *warnings |= kFontWarningSizeOnStaticFont;
        key.size = 0;
    }
    else
        key.size = size;
    if (style != 0 && warnings != nullptr)
        *warnings |= kFontWarningStyleOnStaticFont;
    key.style = 0;
    return key;
}

// The record of the key, or null.
template<class Table>
auto FindRecord(Table& table, const CharacterInfo& key) -> decltype(table.data())
{
    auto found = std::lower_bound(table.begin(), table.end(), key, CharacterKeyOrder());
    return found != table.end() && !CharacterKeyLess(key, *found) ? found : nullptr;
}
} // namespace character_lookup

using namespace character_lookup;

const CharacterInfo* FontImpl::FindCharacter(int32_t character, int32_t size, uint32_t style, float scale,
                                             uint32_t* warnings) const
{
    return FindRecord(m_CharacterLookup, MakeKey(*this, character, size, style, scale, warnings));
}

void FontImpl::GetCharacterRenderInfo(int32_t character, int32_t size, uint32_t style, float scale, Rectf& vert,
                                      Rectf& uv, bool& flipped, uint32_t* warnings) const
{
    const CharacterInfo* found = FindCharacter(character, size, style, scale, warnings);
    if (found == nullptr)
    {
        vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        flipped = false;
        return;
    }
    vert = found->vert;
    uv = found->uv;
    flipped = found->flipped;
}

float FontImpl::GetCharacterAdvance(int32_t character, int32_t size, uint32_t style, float scale, uint32_t* warnings) const
{
    const CharacterInfo* found = FindCharacter(character, size, style, scale, warnings);
    return found != nullptr ? found->advance * m_Tracking : 0.0f;
}

float FontImpl::GetCharacterAdvanceUnscaled(int32_t character, int32_t size, uint32_t style) const
{
    return GetCharacterAdvance(character, size, style, 1.0f, nullptr);
}

bool FontImpl::HasCharacterInTexture(int32_t character, int32_t size, uint32_t style, float scale, uint32_t* warnings)
{
    CharacterInfo* found = FindRecord(m_CharacterLookup, MakeKey(*this, character, size, style, scale, warnings));
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetCurrentFrameCount();
    return true;
}

bool FontImpl::HasCharacter(int32_t character, int32_t size)
{
    if (IsDynamic())
        return IsRenderableCharacter(*m_Owner, static_cast<uint32_t>(character));
    CharacterInfo* found = FindRecord(m_CharacterLookup, MakeKey(*this, character, size, 0, 1.0f, nullptr));
    if (found == nullptr)
        return false;
    found->lastUsedFrame = GetCurrentFrameCount();
    return true;
}

const CharacterInfo& FontImpl::InsertCharacterLookup(const CharacterInfo& info)
{
    CharacterInfo* position = std::lower_bound(m_CharacterLookup.begin(), m_CharacterLookup.end(), info, CharacterKeyOrder());
    if (position != m_CharacterLookup.end() && !CharacterKeyLess(info, *position))
        return *position;
    // An insertion that cannot grow the table leaves it as it was: the record is answered all the
    // same, from the caller's copy.
    const size_t before = m_CharacterLookup.size();
    CharacterInfo* inserted = m_CharacterLookup.insert(position, info);
    return m_CharacterLookup.size() != before ? *inserted : info;
}

void FontImpl::RebuildCharacterLookup()
{
    m_CharacterLookup.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        CharacterInfo& record = m_CharacterRects[i];
        if (record.index == 0xFFFFFFFFu)
            record.index = static_cast<uint32_t>(i);
        if (record.size == 0)
            record.size = m_Owner->m_FontSize;
        InsertCharacterLookup(record);
    }
}
