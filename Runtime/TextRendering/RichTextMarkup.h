#pragma once
// Rich-text markup: reads the HTML-like tags out of a displayed text into format records, which the
// text generator applies while it walks the text and a dynamic font reads to request glyphs. The
// tags stay in the text. Markup that does not nest yields no records at all, so the text is then
// shown literally, tags included. Pure functions over the caller's buffers; any thread.

#include "Runtime/Utilities/UnicodeConversion.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

struct TextFormatRecord;
class UTF16Buffer;

// Numbers of the names a tag or a quad attribute may carry (their position in the name table).
enum RichTextName : int32_t
{
    kRichTextNone = -1,
    kRichTextBold = 0,
    kRichTextItalic,
    kRichTextColor,
    kRichTextSize,
    kRichTextMaterial,
    kRichTextQuad,
    kRichTextX,
    kRichTextY,
    kRichTextWidth,
    kRichTextHeight,
    kRichTextNameCount
};

// Empties records and fills them with the tags of text, in text order; a quad adds its own closing
// record of length 0. Leaves records empty and freed when the tags do not nest. A tag the text ends
// inside covers one unit past the text's end, so readers of the records bound their walk by the text.
void ReadRichTextTags(const UTF16* text, int32_t length, dynamic_array<TextFormatRecord>& records);
void ReadRichTextTags(const UTF16Buffer& text, dynamic_array<TextFormatRecord>& records);

// The name of the tag whose "<" is at position, or kRichTextNone with position unchanged. On a
// match position moves right after the name and closing tells whether the tag began with "</".
int32_t MatchTag(const UTF16* text, int32_t length, int32_t& position, bool& closing);
// The attribute name at position followed by "=": position moves onto the "=". Else kRichTextNone.
int32_t MatchTagAttribute(const UTF16* text, int32_t length, int32_t& position);
// The value after the "=" at position, up to ">", a space (when stopAtSpace) or the text's end,
// where position ends; a value longer than two characters wrapped in matching ' or " loses them.
// Empty with position unchanged when position is not on "=". Code units are copied by their low
// 8 bits.
std::string ReadTagValue(const UTF16* text, int32_t length, int32_t& position, bool stopAtSpace);
// Whether every opening record is closed, innermost first, by a record of equal kind and attributes.
bool TagsAreBalanced(const dynamic_array<TextFormatRecord>& records);
