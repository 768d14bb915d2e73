#include "Runtime/Shaders/GpuProgramUtilities.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <cstring>
#include <string_view>

namespace
{
constexpr uint32_t kUnsetValueBits = 0x7FC00000u;
// Records name positions in 16 signed bits, so the float4 table never needs more entries.
constexpr size_t kLargestFloat4Table = 32768;
constexpr uint8_t kMatrixParameterFlag = 1;
constexpr size_t kLargestSlot = 65535;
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

size_t CachedWordsOf(const GpuValueParameter& parameter)
{
    return CountOf(parameter.arraySize) * parameter.columns * parameter.rows;
}

void AddOffsets(const dynamic_array<GpuValueParameter>& values, dynamic_array<int32_t>& offsets, size_t& total)
{
    for (const GpuValueParameter& parameter : values)
    {
        offsets.push_back(static_cast<int32_t>(total));
        total += CachedWordsOf(parameter);
    }
}

// The steps of one list; total runs on from the lists before it, as the offsets did. A parameter
// is cached only when its words lie inside the values the cache holds: the values may have failed
// to grow, and a parameter without rows has no words of its own.
void AddSteps(const dynamic_array<GpuValueParameter>& values, size_t valueCount,
              dynamic_array<GpuUniformUploadStep>& steps, size_t& total)
{
    for (const GpuValueParameter& parameter : values)
    {
        const size_t words = CachedWordsOf(parameter);
        const bool covered = parameter.rows >= 1 && total <= static_cast<size_t>(INT32_MAX) && total <= valueCount &&
                             words <= valueCount - total;
        steps.push_back(MakeUniformUploadStep(parameter, covered ? static_cast<int32_t>(total) : -1));
        total += words;
    }
}

// The global list's float4 table (GpuUniformFloat4Entry) from its steps; empty without a float4.
void BuildFloat4Table(const GpuUniformUploadStep* steps, size_t count, dynamic_array<GpuUniformFloat4Entry>& table)
{
    table.clear();
    if (count > kLargestFloat4Table)
        count = kLargestFloat4Table;
    bool any = false;
    for (size_t position = 0; position < count; ++position)
        any = any || steps[position].form == kGpuUniformFloat4;
    if (!any)
        return;
    size_t size = 2;
    while (size < count)
        size *= 2;
    table.resize(size);
    for (size_t index = 0; index < size; ++index)
        table[index] = GpuUniformFloat4Entry{static_cast<uint32_t>(index ^ 1u), 0, -1, 0};
    for (size_t position = 0; position < count; ++position)
    {
        const GpuUniformUploadStep& step = steps[position];
        if (step.form == kGpuUniformFloat4)
            table[position] =
                GpuUniformFloat4Entry{static_cast<uint32_t>(position) | 1u << 16, step.cacheOffset, step.location, 0};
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
    // Steps made for the old count may reach past the new one: they are laid out again or not used.
    m_LaidOutFor = nullptr;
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

void GpuUniformValueCache::ForgetValues()
{
    for (size_t i = 0; i < m_ValueCount; ++i)
        memcpy(m_Values + i, &kUnsetValueBits, sizeof(float));
}

GpuUniformUploadStep MakeUniformUploadStep(const GpuValueParameter& parameter, int32_t cacheOffset)
{
    GpuUniformUploadStep step = {};
    step.location = parameter.index;
    const size_t slot = CountOf(parameter.arraySize);
    step.slot = static_cast<uint16_t>(slot < kLargestSlot ? slot : kLargestSlot);
    const bool matrix = (parameter.flags & kMatrixParameterFlag) != 0;
    step.elementBytes = matrix ? 64 : parameter.columns == 1 ? 4 : 16;
    step.rows = parameter.rows;
    step.columns = parameter.columns;
    step.flags = parameter.flags;
    step.integer = parameter.type != 0 ? 1 : 0;
    step.cacheOffset = -1;
    if (parameter.columns < 1 || parameter.columns > 4)
        step.form = kGpuUniformUnused;
    else if (matrix)
        step.form = kGpuUniformMatrix;
    else
    {
        step.cacheOffset = cacheOffset < 0 ? -1 : cacheOffset;
        if (parameter.columns == 1)
            step.form = kGpuUniformScalar;
        else if (parameter.columns == 4 && parameter.type == 0 && step.cacheOffset >= 0)
            step.form = kGpuUniformFloat4;
        else
            step.form = kGpuUniformVector;
    }
    return step;
}

bool GpuUniformValueCache::IsLaidOutFor(const GpuProgramParameters& parameters) const
{
    const int bufferCount = parameters.GetConstantBufferCount();
    if (m_LaidOutFor != &parameters || m_ListSizes.size() != static_cast<size_t>(bufferCount) + 1 ||
        m_ListSizes[0] != parameters.GetValueParameters().size())
        return false;
    for (int i = 0; i < bufferCount; ++i)
        if (m_ListSizes[static_cast<size_t>(i) + 1] != parameters.GetConstantBuffer(i).values.size())
            return false;
    return true;
}

bool BuildUniformValueCache(GpuUniformValueCache& cache, const GpuProgramParameters& parameters)
{
    const int bufferCount = parameters.GetConstantBufferCount();
    size_t count = parameters.GetValueParameters().size();
    for (int i = 0; i < bufferCount; ++i)
        count += parameters.GetConstantBuffer(i).values.size();
    cache.m_Offsets.clear();
    cache.m_Offsets.reserve(count);

    size_t total = 0;
    AddOffsets(parameters.GetValueParameters(), cache.m_Offsets, total);
    for (int i = 0; i < bufferCount; ++i)
        AddOffsets(parameters.GetConstantBuffer(i).values, cache.m_Offsets, total);
    const bool grown = cache.ResizeValues(total);

    cache.m_Steps.clear();
    cache.m_Steps.reserve(count);
    cache.m_ListSizes.clear();
    cache.m_ListSizes.reserve(static_cast<size_t>(bufferCount) + 1);
    size_t stepTotal = 0;
    AddSteps(parameters.GetValueParameters(), cache.m_ValueCount, cache.m_Steps, stepTotal);
    cache.m_ListSizes.push_back(parameters.GetValueParameters().size());
    for (int i = 0; i < bufferCount; ++i)
    {
        AddSteps(parameters.GetConstantBuffer(i).values, cache.m_ValueCount, cache.m_Steps, stepTotal);
        cache.m_ListSizes.push_back(parameters.GetConstantBuffer(i).values.size());
    }
    BuildFloat4Table(cache.m_Steps.data(), parameters.GetValueParameters().size(), cache.m_Float4Entries);
    cache.m_LaidOutFor = &parameters;
    return grown;
}
