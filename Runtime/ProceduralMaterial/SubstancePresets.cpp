// Presets: a material's input values as "sbspresets" text, written and read line by line with
// plain string operations. Nothing is escaped and nothing is parsed as XML, so the quirks of that
// are kept: a name with a quote cannot be read back, and an identifier that contains "type" hides
// the type attribute from the search.
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"

#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace SubstancePresetsDetail
{
// Components of a value by the kit's input type; none for images and the unsupported types.
int32_t PresetComponents(int32_t internalType)
{
    const int32_t count = SubstanceComponentCount(internalType);
    return count < 0 ? 0 : count;
}

// A line of the text; the last one needs no line feed, a carriage return stays in its line.
struct Line
{
    const char* start;
    size_t length;

    bool Contains(const char* needle) const
    {
        const size_t needleLength = strlen(needle);
        if (needleLength > length)
            return false;
        for (size_t i = 0; i + needleLength <= length; ++i)
        {
            if (memcmp(start + i, needle, needleLength) == 0)
                return true;
        }
        return false;
    }
};

// The line starting at cursor; false when the text has no line there.
bool NextLine(const char* text, size_t size, size_t& cursor, Line& line)
{
    if (cursor > size || (cursor == size && cursor != 0 && text[cursor - 1] == '\n') || (cursor == size && size == 0))
        return false;
    const void* feed = memchr(text + cursor, '\n', size - cursor);
    const size_t end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - text) : size;
    line = Line{text + cursor, end - cursor};
    cursor = feed != nullptr ? end + 1 : size + 1;
    return true;
}
} // namespace SubstancePresetsDetail

using namespace SubstancePresetsDetail;

// The values of one attribute of one line: the text after the first occurrence of the name, which
// must go on with =", up to the closing quote (or the line's end), split at commas.
int32_t ParsePresetAttribute(dynamic_array<InlineString>& out, const char* attribute, const char* line, size_t lineLength)
{
    out.clear();
    const size_t nameLength = strlen(attribute);
    size_t found = lineLength;
    for (size_t i = 0; nameLength <= lineLength && i + nameLength <= lineLength; ++i)
    {
        if (memcmp(line + i, attribute, nameLength) == 0)
        {
            found = i;
            break;
        }
    }
    if (found == lineLength)
        return 0;
    const char* rest = line + found + nameLength;
    const size_t restLength = lineLength - found - nameLength;
    if (restLength <= 2 || rest[0] != '=' || rest[1] != '"')
        return 0;
    InlineString piece(kMemTempAlloc);
    for (size_t i = 2; i < restLength && rest[i] != '"'; ++i)
    {
        if (rest[i] == ',')
        {
            out.push_back(piece);
            piece.clear();
        }
        else
            piece.push_back(rest[i]);
    }
    if (!piece.empty())
        out.push_back(piece);
    return static_cast<int32_t>(out.size());
}

InlineString ProceduralMaterial::GetPreset() const
{
    InlineString text(kMemTempAlloc);
    text.append(kPresetHead);
    text.append(kPresetOpen);
    text.append(GetName());
    text.append("/");
    text.append(GetName());
    text.append(kPresetOpenTail);
    char number[256];
    for (const SubstanceInput& input : m_SubstanceData.m_Inputs)
    {
        text.append(kPresetInputOpen);
        text.append(input.name);
        text.append(kPresetInputUid);
        snprintf(number, sizeof(number), "%u", input.internalIdentifier);
        text.append(number);
        text.append(kPresetInputType);
        snprintf(number, sizeof(number), "%d", input.internalType);
        text.append(number);
        text.append(kPresetInputValue);
        const int32_t components = PresetComponents(input.internalType);
        const bool integer = IsSubstanceIntegerType(input.internalType);
        for (int32_t i = 0; i < components; ++i)
        {
            if (i != 0)
                text.append(",");
            if (integer)
                snprintf(number, sizeof(number), "%d", TruncateSubstanceScalar(input.value.scalar[i]));
            else
                snprintf(number, sizeof(number), "%f", static_cast<double>(input.value.scalar[i]));
            text.append(number);
        }
        text.append(kPresetInputClose);
    }
    text.append(kPresetTail);
    return text;
}

bool ProceduralMaterial::SetPreset(const char* text)
{
    const size_t size = strlen(text);
    size_t cursor = 0;
    Line line;
    if (!NextLine(text, size, cursor, line) || !line.Contains(kPresetFormatVersion))
        return false;
    dynamic_array<InlineString> values(kMemTempAlloc);
    Line next;
    while (!line.Contains("/sbspreset") && NextLine(text, size, cursor, next))
    {
        line = next;
        if (!line.Contains("presetinput"))
            continue;
        InlineString current(line.start, line.length, kMemTempAlloc);
        if (ParsePresetAttribute(values, "identifier", current.c_str(), current.size()) != 1)
            continue;
        const InlineString identifier = values[0];
        const SubstanceInput* input = FindInput(identifier.c_str());
        if (input == nullptr || identifier.compare("$normalformat") == 0 || identifier.compare(kOutputSizeInputName) == 0)
            continue;
        if (ParsePresetAttribute(values, "type", current.c_str(), current.size()) != 1)
            continue;
        const long type = strtol(values[0].c_str(), nullptr, 10);
        if (type == kSubstanceInternalImage || type != input->internalType)
            continue;
        const int32_t components = PresetComponents(static_cast<int32_t>(type));
        if (components == 0 || ParsePresetAttribute(values, "value", current.c_str(), current.size()) != components)
            continue;
        float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int32_t i = 0; i < components; ++i)
            vector[i] = static_cast<float>(strtod(values[i].c_str(), nullptr));
        SetProceduralVector(identifier.c_str(), vector);
    }
    RebuildTextures();
    return true;
}
