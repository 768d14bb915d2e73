#include "Runtime/Shaders/GpuProgramUtilities.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <cstring>
#include <string_view>

namespace
{
constexpr uint32_t kUnsetValueBits = 0x7FC00000u;
constexpr std::string_view kEndTag = "#endif";
constexpr std::string_view kAnyIfTag = "#if";

bool IsSectionNameEnd(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Where the section whose body starts at bodyStart closes: the "#" of its matching "#endif"; npos
// when the text ends first.
size_t FindSectionEnd(std::string_view text, size_t bodyStart)
{
    int depth = 1;
    size_t position = bodyStart;
    for (;;)
    {
        const size_t end = text.find(kEndTag, position);
        if (end == std::string_view::npos)
            return std::string_view::npos;
        const size_t nested = text.find(kAnyIfTag, position);
        if (nested != std::string_view::npos && nested < end)
        {
            ++depth;
            position = nested + 1;
            continue;
        }
        --depth;
        position = end + 1;
        if (depth == 0)
            return end;
    }
}

void AppendRemainder(std::string_view text, size_t from, size_t to, LabelledString& rest)
{
    if (from < to)
        rest.append(text.data() + from, to - from);
}

size_t CountOf(int32_t arraySize)
{
    return arraySize > 0 ? static_cast<size_t>(arraySize) : 1u;
}

void AddOffsets(const dynamic_array<GpuValueParameter>& values, dynamic_array<int32_t>& offsets, size_t& total)
{
    for (const GpuValueParameter& parameter : values)
    {
        offsets.push_back(static_cast<int32_t>(total));
        total += CountOf(parameter.arraySize) * parameter.columns * parameter.rows;
    }
}
} // namespace

LabelledString ExtractStageSection(const char* stageName, const LabelledString& text, LabelledString* rest)
{
    if (rest == &text)
    {
        const LabelledString copy = text;
        return ExtractStageSection(stageName, copy, rest);
    }
    LabelledString result;
    if (rest != nullptr)
        rest->clear();
    LabelledString openTag = "#ifdef ";
    openTag += stageName;
    const std::string_view view(text.data(), text.size());

    size_t searchFrom = 0;
    size_t sectionCount = 0;
    // Where the text after the previous section starts (past its "#endif" and one character).
    size_t afterPrevious = 0;
    for (;;)
    {
        const size_t open = view.find(openTag, searchFrom);
        if (open == std::string_view::npos)
            break;
        const size_t bodyStart = open + openTag.size();
        if (bodyStart >= view.size() || !IsSectionNameEnd(view[bodyStart]))
        {
            searchFrom = open + 1;
            continue;
        }
        const size_t end = FindSectionEnd(view, bodyStart);
        if (end == std::string_view::npos)
            break;
        result.append(view.data() + bodyStart, end - bodyStart);
        if (rest != nullptr)
            AppendRemainder(view, sectionCount == 0 ? 0 : afterPrevious, open, *rest);
        ++sectionCount;
        afterPrevious = end + kEndTag.size() + 1;
        if (afterPrevious > view.size())
            afterPrevious = view.size();
        searchFrom = end + 1;
    }
    if (rest != nullptr)
    {
        if (result.empty())
            *rest = text;
        if (sectionCount != 0)
            AppendRemainder(view, afterPrevious, view.size(), *rest);
    }
    return result;
}

bool IsArrayUniformName(const char* name, size_t nameLength, int arraySize, bool* endsWithBracket)
{
    const bool bracket = nameLength >= 4 && memcmp(name + nameLength - 3, "[0]", 3) == 0;
    if (endsWithBracket != nullptr)
        *endsWithBracket = bracket;
    return arraySize >= 2 || bracket;
}

GpuUniformValueCache::~GpuUniformValueCache()
{
    if (m_Values != nullptr)
        FreeWithLabel(m_Values, m_Label);
}

bool GpuUniformValueCache::ResizeValues(size_t count)
{
    if (count == m_ValueCount)
        return true;
    if (count == 0)
    {
        if (m_Values != nullptr)
            FreeWithLabel(m_Values, m_Label);
        m_Values = nullptr;
        m_ValueCount = 0;
        return true;
    }
    if (count > SIZE_MAX / sizeof(float))
        return false;
    float* values = static_cast<float*>(ZANTH_REALLOC(m_Label, m_Values, count * sizeof(float)));
    if (values == nullptr)
        return false;
    for (size_t i = m_ValueCount; i < count; ++i)
        memcpy(values + i, &kUnsetValueBits, sizeof(float));
    m_Values = values;
    m_ValueCount = count;
    return true;
}

bool BuildUniformValueCache(GpuUniformValueCache& cache, const GpuProgramParameters& parameters)
{
    size_t count = parameters.GetValueParameters().size();
    for (int i = 0; i < parameters.GetConstantBufferCount(); ++i)
        count += parameters.GetConstantBuffer(i).values.size();
    cache.m_Offsets.clear();
    cache.m_Offsets.reserve(count);

    size_t total = 0;
    AddOffsets(parameters.GetValueParameters(), cache.m_Offsets, total);
    for (int i = 0; i < parameters.GetConstantBufferCount(); ++i)
        AddOffsets(parameters.GetConstantBuffer(i).values, cache.m_Offsets, total);
    return cache.ResizeValues(total);
}
