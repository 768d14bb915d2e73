#include "Runtime/TextRendering/RichTextMarkup.h"

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/TextRendering/TextFormatRecord.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/UTF16Buffer.h"

#include <cstdio>

namespace rich_text_markup
{
// Table order is the names' numbers; the six first are tags, the rest only quad attributes
// (as are "color", "size" and "material").
constexpr const char* kNames[kRichTextNameCount] = {"b", "i", "color", "size", "material",
                                                     "quad", "x", "y", "width", "height"};
// The attribute names used as tags carry only the closing bit, so no record ever matches them and
// any such use leaves the text plain.
constexpr uint32_t kTagFlags[kRichTextNameCount] = {kTextFormatBold,    kTextFormatItalic,  kTextFormatColor,
                                                    kTextFormatSize,    kTextFormatMaterial, kTextFormatQuad,
                                                    kTextFormatClosing, kTextFormatClosing, kTextFormatClosing,
                                                    kTextFormatClosing};

// Names and values are read by the low 8 bits of each code unit; only ASCII letters fold.
char LowByte(UTF16 unit)
{
    return static_cast<char>(unit & 0xFF);
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether name stands at position and is followed by at least one more code unit.
bool NameAt(const UTF16* text, int32_t length, int32_t position, const char* name, int32_t& after)
{
    int32_t q = position;
    for (const char* c = name; *c != '\0'; ++c, ++q)
    {
        if (q >= length || FoldCase(LowByte(text[q])) != *c)
            return false;
    }
    if (q >= length)
        return false;
    after = q;
    return true;
}

ColorRGBA32 ColorOrWhite(const std::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!ParseHtmlColor(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

void ReadFloatInto(const std::string& value, float& target)
{
    float read = 0.0f;
    if (std::sscanf(value.c_str(), "%f", &read) == 1)
        target = read;
}

float& QuadCoordinate(TextFormatRecord& record, int32_t attribute)
{
    switch (attribute)
    {
    case kRichTextX:
        return record.quadX;
    case kRichTextY:
        return record.quadY;
    case kRichTextWidth:
        return record.quadWidth;
    default:
        return record.quadHeight;
    }
}

// The attributes of an opening quad tag, from position (right after "quad") to its ">" or the
// text's end; position ends there.
void ReadQuadAttributes(const UTF16* text, int32_t length, int32_t& position, TextFormatRecord& record)
{
    while (position < length && text[position] != '>')
    {
        const int32_t attribute = MatchTagAttribute(text, length, position);
        // Every value stops at a space, since spaces separate the attributes.
        switch (attribute)
        {
        case kRichTextNone:
            ++position;
            break;
        case kRichTextColor:
            record.flags |= kTextFormatColor;
            record.color = ColorOrWhite(ReadTagValue(text, length, position, true));
            break;
        case kRichTextSize:
            record.flags |= kTextFormatSize;
            record.size = StringToInt(ReadTagValue(text, length, position, true).c_str());
            break;
        case kRichTextMaterial:
            record.flags |= kTextFormatMaterial;
            record.material = StringToInt(ReadTagValue(text, length, position, true).c_str());
            break;
        case kRichTextX:
        case kRichTextY:
        case kRichTextWidth:
        case kRichTextHeight:
            ReadFloatInto(ReadTagValue(text, length, position, true), QuadCoordinate(record, attribute));
            break;
        default:
            // "b", "i" and "quad" carry nothing as attributes; the "=" they stop on is passed over
            // by the next round.
            break;
        }
    }
}
} // namespace rich_text_markup

using namespace rich_text_markup;

int32_t MatchTag(const UTF16* text, int32_t length, int32_t& position, bool& closing)
{
    const int32_t p = position;
    if (p < 0 || p >= length || text[p] != '<' || p + 1 >= length)
        return kRichTextNone;
    const bool isClosing = text[p + 1] == '/';
    const int32_t nameStart = isClosing ? p + 2 : p + 1;
    for (int32_t name = 0; name < kRichTextNameCount; ++name)
    {
        int32_t q = 0;
        if (!NameAt(text, length, nameStart, kNames[name], q))
            continue;
        const UTF16 next = text[q];
        if ((!isClosing && next == '=') || next == '>' || (next == ' ' && name == kRichTextQuad))
        {
            position = q;
            closing = isClosing;
            return name;
        }
    }
    return kRichTextNone;
}

int32_t MatchTagAttribute(const UTF16* text, int32_t length, int32_t& position)
{
    for (int32_t name = 0; name < kRichTextNameCount; ++name)
    {
        int32_t q = 0;
        if (NameAt(text, length, position, kNames[name], q) && text[q] == '=')
        {
            position = q;
            return name;
        }
    }
    return kRichTextNone;
}

std::string ReadTagValue(const UTF16* text, int32_t length, int32_t& position, bool stopAtSpace)
{
    std::string value;
    if (position < 0 || position >= length || text[position] != '=')
        return value;
    ++position;
    while (position < length && text[position] != '>' && !(stopAtSpace && text[position] == ' '))
    {
        value.push_back(LowByte(text[position]));
        ++position;
    }
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

bool TagsAreBalanced(const dynamic_array<TextFormatRecord>& records)
{
    dynamic_array<uint32_t> open(kMemTempAlloc);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const uint32_t flags = records[i].flags;
        if ((flags & kTextFormatClosing) == 0)
        {
            open.push_back(flags);
            continue;
        }
        if (open.empty() || open.back() != (flags & ~static_cast<uint32_t>(kTextFormatClosing)))
            return false;
        open.pop_back();
    }
    return open.empty();
}

void ReadRichTextTags(const UTF16* text, int32_t length, dynamic_array<TextFormatRecord>& records)
{
    records.clear();
    int32_t p = 0;
    while (p < length)
    {
        int32_t position = p;
        bool closing = false;
        const int32_t name = MatchTag(text, length, position, closing);
        if (name == kRichTextNone)
        {
            ++p;
            continue;
        }

        TextFormatRecord record;
        record.start = p;
        record.flags = kTagFlags[name];
        if (closing)
        {
            record.flags |= kTextFormatClosing;
        }
        else
        {
            switch (name)
            {
            case kRichTextSize:
                record.size = StringToInt(ReadTagValue(text, length, position, false).c_str());
                break;
            case kRichTextColor:
                record.color = ColorOrWhite(ReadTagValue(text, length, position, false));
                break;
            case kRichTextMaterial:
                record.material = StringToInt(ReadTagValue(text, length, position, false).c_str());
                break;
            case kRichTextQuad:
                ReadQuadAttributes(text, length, position, record);
                break;
            default:
                // The tag ends right after its name: a "=" and what follows stay ordinary text.
                break;
            }
        }

        record.length = position + 1 - record.start;
        records.push_back(record);
        if (name == kRichTextQuad && !closing)
        {
            // A quad opens and closes itself.
            TextFormatRecord closingRecord = record;
            closingRecord.length = 0;
            closingRecord.flags |= kTextFormatClosing;
            records.push_back(closingRecord);
        }
        p = position + 1;
    }

    if (!TagsAreBalanced(records))
        records.free_memory();
}

void ReadRichTextTags(const UTF16Buffer& text, dynamic_array<TextFormatRecord>& records)
{
    ReadRichTextTags(text.GetData(), static_cast<int32_t>(text.GetLength()), records);
}
