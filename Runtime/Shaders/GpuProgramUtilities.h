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

// The last values a program uploaded for its value parameters: one offset (in floats) per value
// parameter, the global list first, then each constant buffer's list in order, and the values
// themselves in 16-byte aligned storage.
class GpuUniformValueCache
{
public:
    explicit GpuUniformValueCache(MemoryLabel label) : m_Offsets(label), m_Label(label) {}
    ~GpuUniformValueCache();
    GpuUniformValueCache(const GpuUniformValueCache&) = delete;
    GpuUniformValueCache& operator=(const GpuUniformValueCache&) = delete;

    const dynamic_array<int32_t>& GetOffsets() const { return m_Offsets; }
    float* GetValues() { return m_Values; }
    const float* GetValues() const { return m_Values; }
    size_t GetValueCount() const { return m_ValueCount; }

    // Sizes the values to count floats; entries beyond the old count hold the quiet NaN 0x7FC00000.
    // False (nothing changed) when memory runs out.
    bool ResizeValues(size_t count);

private:
    friend bool BuildUniformValueCache(GpuUniformValueCache& cache, const GpuProgramParameters& parameters);
    dynamic_array<int32_t> m_Offsets;
    float* m_Values = nullptr;
    size_t m_ValueCount = 0;
    MemoryLabel m_Label;
};

// Fills the cache from a parameter table: every value parameter's offset is the running total of
// (array size, or 1 when it is 0 or less) x columns x rows of the parameters before it; the values
// grow to the total, so that the first upload of every value always happens. False when the values
// could not grow (the offsets are set, the values keep their old count).
bool BuildUniformValueCache(GpuUniformValueCache& cache, const GpuProgramParameters& parameters);
