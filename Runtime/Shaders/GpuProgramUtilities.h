#pragma once
// Services the OpenGL device calls while it turns a program variant's text into a linked program:
// splitting a combined program text into its stages, recognising array uniforms by the name the
// driver reports, and laying out the per-program shadow of uploaded uniform values that lets the
// device skip uploads of unchanged values. No shared state; any thread.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class GpuProgramParameters;
struct GpuValueParameter;

// The bodies of every section of `text` that opens with "#ifdef <stageName>" followed by white
// space and closes with its matching "#endif" (nested "#if..." blocks counted), concatenated. When
// rest is given it receives the text outside those sections (each section taken away up to and
// including the character after its "#endif"). An unterminated section ends the search. rest may
// be the same object as text.
LabelledString ExtractStageSection(const char* stageName, const LabelledString& text, LabelledString* rest);

// Whether a uniform the driver reports is an array: true when arraySize is 2 or more, else when the
// name (nameLength characters, at least 4) ends with "[0]"; endsWithBracket (when given) receives the
// latter test alone.
bool IsArrayUniformName(const char* name, size_t nameLength, int arraySize, bool* endsWithBracket);

// How an upload treats the records of one value parameter.
enum GpuUniformForm : uint8_t
{
    // Columns outside 1 to 4: the records are stepped over.
    kGpuUniformUnused = 0,
    kGpuUniformScalar = 1,
    kGpuUniformVector = 2,
    // A float vector of four columns whose slot the cached values cover: the commonest parameter.
    kGpuUniformFloat4 = 3,
    kGpuUniformMatrix = 4,
};

// One value parameter as uploads read it, fixed once for a table so that a record costs its
// header, one look-up by position and the work on its data.
struct GpuUniformUploadStep
{
    // The parameter's index: its location, or its byte offset inside its constant buffer.
    int32_t location;
    // The first cached float of the parameter; -1 when the cached values do not cover its slot (then
    // nothing is compared or cached). Matrices are never cached.
    int32_t cacheOffset;
    // The elements the parameter holds (its array size, at least 1), at most 65535: no record counts
    // more, so cutting a record's count to the slot gives the same result.
    uint16_t slot;
    // Bytes one element takes in a record: 4 for one column, 16 for a vector, 64 for a matrix.
    uint8_t elementBytes;
    uint8_t form;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;
    // 1 when the component type is not float.
    uint8_t integer;
};

// An entry of the global list's float4 table. The table has a power-of-two size of at least 2; the
// entry at the position of a kGpuUniformFloat4 parameter holds the header of that parameter's
// one-element record (position | 1 << 16), its cache offset and its location. Every other entry
// holds a header whose position bits differ from its own index (index ^ 1), which no record that
// indexes it can carry. So a record is one element of a cached float4 exactly when its header
// equals the entry at header & mask: one compare both bounds and recognises the commonest record.
struct GpuUniformFloat4Entry
{
    uint32_t header;
    int32_t cacheOffset;
    int32_t location;
    // Keeps entries 16 bytes apart, a shift away from their index.
    int32_t unused;
};

// The step of a parameter with the given cache offset (-1: none cached; only a cached four-column
// float vector takes kGpuUniformFloat4).
GpuUniformUploadStep MakeUniformUploadStep(const GpuValueParameter& parameter, int32_t cacheOffset);

// The last values a program uploaded for its value parameters: one offset (in floats) per value
// parameter, the global list first, then each constant buffer's list in order, and the values
// themselves in 16-byte aligned storage; beside them one upload step per value parameter, in the
// same order, for the table the cache was laid out from.
class GpuUniformValueCache
{
public:
    explicit GpuUniformValueCache(MemoryLabel label)
        : m_Offsets(label), m_Steps(label), m_Float4Entries(label), m_ListSizes(label), m_Label(label)
    {
    }
    ~GpuUniformValueCache();
    GpuUniformValueCache(const GpuUniformValueCache&) = delete;
    GpuUniformValueCache& operator=(const GpuUniformValueCache&) = delete;

    const dynamic_array<int32_t>& GetOffsets() const { return m_Offsets; }
    float* GetValues() { return m_Values; }
    const float* GetValues() const { return m_Values; }
    size_t GetValueCount() const { return m_ValueCount; }
    // The steps of every list in order: the global list's, then each constant buffer's.
    const GpuUniformUploadStep* GetUploadSteps() const { return m_Steps.data(); }
    // The global list's float4 table and its mask (its size - 1); null when the list has no cached
    // float4.
    const GpuUniformFloat4Entry* GetFloat4Entries() const
    {
        return m_Float4Entries.empty() ? nullptr : m_Float4Entries.data();
    }
    uint32_t GetFloat4Mask() const
    {
        return m_Float4Entries.empty() ? 0u : static_cast<uint32_t>(m_Float4Entries.size() - 1);
    }
    // Whether the cache was last laid out from this very table and its lists still have the sizes
    // they had then. Only then do the steps and offsets describe the table's parameters.
    bool IsLaidOutFor(const GpuProgramParameters& parameters) const;

    // Sizes the values to count floats; entries beyond the old count hold the quiet NaN 0x7FC00000.
    // A new count leaves the cache laid out for no table until it is built again. False when memory
    // runs out (the values unchanged).
    bool ResizeValues(size_t count);
    // Every value holds the quiet NaN 0x7FC00000 again, so that each is sent at its next upload.
    void ForgetValues();

private:
    friend bool BuildUniformValueCache(GpuUniformValueCache& cache, const GpuProgramParameters& parameters);
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<GpuUniformUploadStep> m_Steps;
    dynamic_array<GpuUniformFloat4Entry> m_Float4Entries;
    // The table the steps were made for (compared, never read) and the sizes of its lists then.
    const GpuProgramParameters* m_LaidOutFor = nullptr;
    dynamic_array<size_t> m_ListSizes;
    float* m_Values = nullptr;
    size_t m_ValueCount = 0;
    MemoryLabel m_Label;
};

// Fills the cache from a parameter table: every value parameter's offset is the running total of
// (array size, or 1 when it is 0 or less) x columns x rows of the parameters before it; the values
// grow to the total, so that the first upload of every value always happens; every parameter gets
// its upload step. False when the values could not grow (the offsets and steps are set, the values
// keep their old count and the steps cache only what they cover).
bool BuildUniformValueCache(GpuUniformValueCache& cache, const GpuProgramParameters& parameters);
