#pragma once
// A static font built in code for layout tests and benchmarks, whose metrics make every expected
// number plain: size 10, ascent 8, descent -2, line spacing 12; "a" advances 5, "b" 6, "V" 7, "F" 5
// (stored turned), the space 3, code 13 by 2; the pair (V, a) kerns by -2; at render scale 2 only,
// "h" advances 4.3 and the space 1.3.

#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/FontImpl.h"

namespace FontTestSupport
{
inline CharacterInfo StaticGlyph(uint32_t code, float advance, Rectf vert, Rectf uv, float scale = 1.0f, bool flipped = false)
{
    CharacterInfo info;
    info.index = code;
    info.advance = advance;
    info.vert = vert;
    info.uv = uv;
    info.scale = scale;
    info.flipped = flipped;
    return info;
}

// Gives a reset font the metrics and glyphs above.
inline void FillStaticTestFont(Font& font)
{
    font.m_FontSize = 10;
    font.m_LineSpacing = 12.0f;
    FontImpl& impl = *font.GetImpl();
    impl.m_Ascent = 8.0f;
    impl.m_Descent = -2.0f;
    impl.m_AsciiStartOffset = 0;
    const Rectf none(0.0f, 0.0f, 0.0f, 0.0f);
    impl.m_CharacterRects.push_back(StaticGlyph(13, 2.0f, Rectf(0.0f, 4.0f, 2.0f, -4.0f), none));
    impl.m_CharacterRects.push_back(StaticGlyph(' ', 3.0f, none, none));
    impl.m_CharacterRects.push_back(StaticGlyph('F', 5.0f, Rectf(0.0f, 8.0f, 5.0f, -8.0f),
                                          Rectf(0.5f, 0.25f, 0.125f, 0.25f), 1.0f, true));
    impl.m_CharacterRects.push_back(StaticGlyph('V', 7.0f, Rectf(0.0f, 8.0f, 7.0f, -8.0f), none));
    impl.m_CharacterRects.push_back(StaticGlyph('a', 5.0f, Rectf(0.0f, 6.0f, 4.0f, -6.0f), Rectf(0.0f, 0.0f, 0.25f, 0.5f)));
    impl.m_CharacterRects.push_back(StaticGlyph('b', 6.0f, Rectf(1.0f, 8.0f, 4.0f, -10.0f), none));
    // Asked for at render scale 2 only: fractional metrics that snapping rounds to halves.
    impl.m_CharacterRects.push_back(StaticGlyph(' ', 1.3f, none, none, 2.0f));
    impl.m_CharacterRects.push_back(StaticGlyph('h', 4.3f, Rectf(0.3f, 6.2f, 3.6f, -6.2f), none, 2.0f));
    impl.RebuildCharacterLookup();
    KerningEntry kerning;
    kerning.first = 'V';
    kerning.second = 'a';
    kerning.adjustment = -2.0f;
    impl.m_KerningValues.push_back(kerning);
}
} // namespace FontTestSupport
