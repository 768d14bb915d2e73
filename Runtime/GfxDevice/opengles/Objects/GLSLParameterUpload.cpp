#include "Runtime/GfxDevice/opengles/Objects/GLSLParameterUpload.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
constexpr int32_t kLargestConstantBuffer = 65536;
constexpr uint8_t kColumnVectorsFlag = 2;
// Redundancy checks stay short so that large arrays are never scanned twice.
constexpr int kLongestComparedScalars = 64;
constexpr int kLongestComparedVectors = 16;
// Conversion arrays up to this size live on the stack.
constexpr size_t kStackScratchBytes = 2000;

// A scratch array on the stack when small, else from the temporary label.
class ScratchBytes
{
public:
    explicit ScratchBytes(size_t bytes)
    {
        if (bytes <= sizeof(m_Stack))
            m_Data = m_Stack;
        else
            m_Data = m_Heap = static_cast<uint8_t*>(ZANTH_MALLOC(kMemTempAlloc, bytes));
    }
    ~ScratchBytes()
    {
        if (m_Heap != nullptr)
            ZANTH_FREE(kMemTempAlloc, m_Heap);
    }
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;
    uint8_t* Data() const { return m_Data; }

private:
    alignas(16) uint8_t m_Stack[kStackScratchBytes];
    uint8_t* m_Data = nullptr;
    uint8_t* m_Heap = nullptr;
};

// Truncation toward zero; values no int holds saturate, NaN becomes 0 (prepared values come from
// scripts and assets).
int32_t FloatToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float ReadFloat(const uint8_t* data)
{
    float value;
    memcpy(&value, data, 4);
    return value;
}

struct ApplyContext
{
    const GLEntryPoints* gl;
    ConstantBufferState* constantBuffers;
    // The program's cached values, which the steps' cache offsets index.
    float* cache;
    // The device's constant-buffer entry, -1 for global uniforms.
    int constantBuffer;
};

// The cached words of a parameter's values: null when it has none.
inline float* CachedWords(const ApplyContext& context, const GpuUniformUploadStep& step)
{
    return step.cacheOffset >= 0 ? context.cache + step.cacheOffset : nullptr;
}

// True when the cache already holds the words (and so the upload is skipped); otherwise the cache
// takes them. Long runs are never compared, only stored. Word loops, not memcmp and memcpy: the runs
// are a few words, where the library calls cost more than the work.
inline bool SameAsCache(float* cached, const void* words, size_t count, size_t longestCompared)
{
    if (cached == nullptr)
        return false;
    uint32_t* held = reinterpret_cast<uint32_t*>(cached);
    const uint8_t* incoming = static_cast<const uint8_t*>(words);
    size_t i = 0;
    if (count <= longestCompared)
    {
        for (; i < count; ++i)
        {
            uint32_t word;
            memcpy(&word, incoming + i * 4, 4);
            if (word != held[i])
                break;
        }
        if (i == count)
            return true;
    }
    for (; i < count; ++i)
        memcpy(&held[i], incoming + i * 4, 4);
    return false;
}

void WriteConstantBuffer(const ApplyContext& context, const GpuUniformUploadStep& step, const void* data,
                         int32_t length)
{
    context.constantBuffers->Write(context.constantBuffer, step.location, data, length);
}

void SetScalarParameter(const ApplyContext& context, const GpuUniformUploadStep& step, const uint8_t* data, int count)
{
    if (count == 0)
        return;
    const bool isFloat = step.integer == 0;
    if (context.constantBuffer >= 0)
    {
        if (count < 2)
        {
            uint8_t word[4];
            if (isFloat)
                memcpy(word, data, 4);
            else
            {
                const int32_t converted = FloatToInt(ReadFloat(data));
                memcpy(word, &converted, 4);
            }
            WriteConstantBuffer(context, step, word, 4);
            return;
        }
        ScratchBytes slots(static_cast<size_t>(count) * 16);
        if (slots.Data() == nullptr)
            return;
        memset(slots.Data(), 0, static_cast<size_t>(count) * 16);
        for (int i = 0; i < count; ++i)
        {
            if (isFloat)
                memcpy(slots.Data() + i * 16, data + i * 4, 4);
            else
            {
                const int32_t converted = FloatToInt(ReadFloat(data + i * 4));
                memcpy(slots.Data() + i * 16, &converted, 4);
            }
        }
        WriteConstantBuffer(context, step, slots.Data(), count * 16);
        return;
    }

    if (SameAsCache(CachedWords(context, step), data, static_cast<size_t>(count), kLongestComparedScalars))
        return;
    const GLEntryPoints& gl = *context.gl;
    if (isFloat)
    {
        gl.glUniform1fv(step.location, count, reinterpret_cast<const GLfloat*>(data));
        return;
    }
    ScratchBytes integers(static_cast<size_t>(count) * 4);
    if (integers.Data() == nullptr)
        return;
    int32_t* values = reinterpret_cast<int32_t*>(integers.Data());
    for (int i = 0; i < count; ++i)
        values[i] = FloatToInt(ReadFloat(data + i * 4));
    gl.glUniform1iv(step.location, count, values);
}

// A global float vector of four columns: elements compared and stored 16 bytes at a time, the way
// the cache holds them, without the conversion frame of the general setter.
void SetFloat4Parameter(const ApplyContext& context, const GpuUniformUploadStep& step, const uint8_t* data, int count)
{
    if (count == 0)
        return;
    float* cached = CachedWords(context, step);
    if (cached != nullptr)
    {
        int i = 0;
        if (count <= kLongestComparedVectors)
        {
            while (i < count && memcmp(cached + i * 4, data + i * 16, 16) == 0)
                ++i;
            if (i == count)
                return;
        }
        for (; i < count; ++i)
            memcpy(cached + i * 4, data + i * 16, 16);
    }
    context.gl->glUniform4fv(step.location, count, reinterpret_cast<const GLfloat*>(data));
}

void SetVectorParameter(const ApplyContext& context, const GpuUniformUploadStep& step, const uint8_t* data, int count)
{
    if (count == 0)
        return;
    const bool isFloat = step.integer == 0;
    const int columns = step.columns;
    if (context.constantBuffer >= 0)
    {
        const int32_t length = count == 1 ? columns * 4 : count * 16;
        if (isFloat)
        {
            WriteConstantBuffer(context, step, data, length);
            return;
        }
        ScratchBytes converted(static_cast<size_t>(count) * 16);
        if (converted.Data() == nullptr)
            return;
        memset(converted.Data(), 0, static_cast<size_t>(count) * 16);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < columns; ++c)
            {
                const int32_t value = FloatToInt(ReadFloat(data + i * 16 + c * 4));
                memcpy(converted.Data() + i * 16 + c * 4, &value, 4);
            }
        WriteConstantBuffer(context, step, converted.Data(), length);
        return;
    }

    if (isFloat && columns == 4)
    {
        SetFloat4Parameter(context, step, data, count);
        return;
    }
    const GLEntryPoints& gl = *context.gl;
    const size_t words = static_cast<size_t>(count) * static_cast<size_t>(columns);
    ScratchBytes packed(words * 4);
    if (packed.Data() == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < columns; ++c)
        {
            uint8_t* destination = packed.Data() + (static_cast<size_t>(i) * columns + c) * 4;
            if (isFloat)
                memcpy(destination, data + i * 16 + c * 4, 4);
            else
            {
                const int32_t value = FloatToInt(ReadFloat(data + i * 16 + c * 4));
                memcpy(destination, &value, 4);
            }
        }
    if (SameAsCache(CachedWords(context, step), packed.Data(), words, kLongestComparedScalars))
        return;
    const GLfloat* floats = reinterpret_cast<const GLfloat*>(packed.Data());
    const GLint* integers = reinterpret_cast<const GLint*>(packed.Data());
    const GLint location = step.location;
    switch (columns)
    {
    case 2: isFloat ? gl.glUniform2fv(location, count, floats) : gl.glUniform2iv(location, count, integers); break;
    case 3: isFloat ? gl.glUniform3fv(location, count, floats) : gl.glUniform3iv(location, count, integers); break;
    default: gl.glUniform4iv(location, count, integers); break;
    }
}

void SetMatrixParameter(const ApplyContext& context, const GpuUniformUploadStep& step, const uint8_t* data, int count)
{
    if (count == 0)
        return;
    const GLEntryPoints& gl = *context.gl;
    const bool columnVectors = (step.flags & kColumnVectorsFlag) != 0;
    if (step.rows == 4 && step.columns == 4)
    {
        if (context.constantBuffer >= 0)
            WriteConstantBuffer(context, step, data, count * 64);
        else if (columnVectors)
            gl.glUniform4fv(step.location, 4 * count, reinterpret_cast<const GLfloat*>(data));
        else
            gl.glUniformMatrix4fv(step.location, count, GL_FALSE, reinterpret_cast<const GLfloat*>(data));
        return;
    }
    if (step.rows != 3 || step.columns != 3)
        return;
    ScratchBytes reduced(static_cast<size_t>(count) * 36);
    if (reduced.Data() == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        for (int column = 0; column < 3; ++column)
            memcpy(reduced.Data() + i * 36 + column * 12, data + i * 64 + column * 16, 12);
    const GLfloat* values = reinterpret_cast<const GLfloat*>(reduced.Data());
    if (context.constantBuffer >= 0)
        WriteConstantBuffer(context, step, reduced.Data(), count * 36);
    else if (columnVectors)
        gl.glUniform3fv(step.location, 3 * count, values);
    else
        gl.glUniformMatrix3fv(step.location, count, GL_FALSE, values);
}

// Where a walk finds the step of each record's parameter: the cache's own steps when it was laid out
// from the applied table, else steps made from the table as the records come, none of them cached, so
// that every value is sent (cached words of another table say nothing about this one's values).
struct LaidOutSteps
{
    const GpuUniformUploadStep* steps;
    const GpuUniformUploadStep& operator[](size_t position) const { return steps[position]; }
};

struct UncachedSteps
{
    const GpuValueParameter* parameters;
    GpuUniformUploadStep operator[](size_t position) const
    {
        return MakeUniformUploadStep(parameters[position], -1);
    }
};

// The commonest records, one element each of a cached float4 of the global list, recognised by the
// header alone (GpuUniformFloat4Entry) and walked in a loop of their own; the cursor at the first
// record of another kind, or too near the end to hold a whole float4 record.
inline const uint8_t* WalkFloat4Records(const ApplyContext& context, const GpuUniformFloat4Entry* entries,
                                        uint32_t mask, const uint8_t* cursor, const uint8_t* end)
{
    // Record header, then one float4.
    constexpr uintptr_t kRecordBytes = 20;
    if (reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(cursor) < kRecordBytes)
        return cursor;
    const uintptr_t limit = reinterpret_cast<uintptr_t>(end) - kRecordBytes;
    float* cache = context.cache;
    // The table does not change while values are applied: the entry point is read once.
    const auto uniform4fv = context.gl->glUniform4fv;
    while (reinterpret_cast<uintptr_t>(cursor) <= limit)
    {
        uint32_t header;
        memcpy(&header, cursor, 4);
        const GpuUniformFloat4Entry& entry = entries[header & mask];
        if (header != entry.header)
            break;
        const uint8_t* data = cursor + 4;
        cursor += kRecordBytes;
        float* cached = cache + entry.cacheOffset;
        if (memcmp(cached, data, 16) == 0)
            continue;
        memcpy(cached, data, 16);
        uniform4fv(entry.location, 1, reinterpret_cast<const GLfloat*>(data));
    }
    return cursor;
}

// Walks one value list from the cursor: global values go to GL, a constant buffer's into its shadow,
// and without a context the records are only stepped over. The cursor after the list's end header,
// or null when the buffer is damaged (the caller stops).
template <bool Global, class Steps>
const uint8_t* WalkValueList(const ApplyContext* context, const Steps& steps, size_t stepCount, const uint8_t* cursor,
                             const uint8_t* end, const GpuUniformFloat4Entry* float4Entries, uint32_t float4Mask)
{
    for (;;)
    {
        uint32_t header;
        if constexpr (Global)
            if (float4Entries != nullptr && context != nullptr)
                cursor = WalkFloat4Records(*context, float4Entries, float4Mask, cursor, end);
        if (end - cursor < 4)
            return nullptr;
        memcpy(&header, cursor, 4);
        cursor += 4;
        const int16_t position = static_cast<int16_t>(header & 0xFFFFu);
        const uint32_t count = header >> 16;
        if (position == -1)
            return cursor;
        if (position < 0 || static_cast<size_t>(position) >= stepCount)
            return nullptr;
        const GpuUniformUploadStep& step = steps[static_cast<size_t>(position)];
        const size_t bytes = static_cast<size_t>(step.elementBytes) * count;
        if (static_cast<size_t>(end - cursor) < bytes)
            return nullptr;
        const uint8_t* data = cursor;
        cursor += bytes;
        if (context == nullptr)
            continue;
        // The parameter's slot bounds every write, whatever count the record claims.
        const int used = static_cast<int>(count < step.slot ? count : step.slot);
        switch (step.form)
        {
        case kGpuUniformScalar: SetScalarParameter(*context, step, data, used); break;
        case kGpuUniformVector: SetVectorParameter(*context, step, data, used); break;
        case kGpuUniformFloat4:
            if (Global)
                SetFloat4Parameter(*context, step, data, used);
            else
                SetVectorParameter(*context, step, data, used);
            break;
        case kGpuUniformMatrix: SetMatrixParameter(*context, step, data, used); break;
        default: break;
        }
    }
}

// One list walked with the cache's steps when they describe the table, else with uncached ones; the
// float4 table serves the global list only.
template <bool Global>
const uint8_t* WalkList(const ApplyContext* context, const GpuUniformValueCache* laidOut, size_t firstStep,
                        const dynamic_array<GpuValueParameter>& values, const uint8_t* cursor, const uint8_t* end)
{
    if (laidOut == nullptr)
        return WalkValueList<Global>(context, UncachedSteps{values.data()}, values.size(), cursor, end, nullptr, 0);
    return WalkValueList<Global>(context, LaidOutSteps{laidOut->GetUploadSteps() + firstStep}, values.size(), cursor,
                                 end, Global ? laidOut->GetFloat4Entries() : nullptr, laidOut->GetFloat4Mask());
}
} // namespace

// --- ConstantBufferState ---

ConstantBufferState::ConstantBufferState() : m_Entries(kMemGfxDevice) {}

ConstantBufferState::~ConstantBufferState()
{
    Release();
}

void ConstantBufferState::Create(int32_t nameIndex, int32_t size, const void* data)
{
    if (size < 1 || size > kLargestConstantBuffer)
        return;
    for (Entry& entry : m_Entries)
    {
        if (entry.nameIndex != nameIndex || entry.size != size)
            continue;
        if (data != nullptr)
        {
            memcpy(entry.shadow, data, static_cast<size_t>(size));
            entry.dirty = 1;
        }
        return;
    }
    uint8_t* shadow = static_cast<uint8_t*>(ZANTH_MALLOC(kMemGfxDevice, static_cast<size_t>(size)));
    if (shadow == nullptr)
        return;
    if (data != nullptr)
        memcpy(shadow, data, static_cast<size_t>(size));
    else
        memset(shadow, 0, static_cast<size_t>(size));
    BufferPoolGLES* pool = GetBufferPool();
    DataBufferGLES* buffer = pool != nullptr ? pool->Acquire(size, kDataBufferUniform, false) : nullptr;
    m_Entries.push_back(Entry{nameIndex, size, shadow, buffer, -1, 1});
}

int ConstantBufferState::Find(int32_t nameIndex, int32_t bindPoint, int32_t size)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.nameIndex != nameIndex || entry.size != size)
            continue;
        if (bindPoint >= 0)
            entry.bindPoint = static_cast<int16_t>(bindPoint);
        return static_cast<int>(i);
    }
    return -1;
}

void ConstantBufferState::Write(int index, int32_t offset, const void* data, int32_t length)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size() || offset < 0 || length <= 0)
        return;
    Entry& entry = m_Entries[static_cast<size_t>(index)];
    if (offset > entry.size || length > entry.size - offset)
        return;
    uint8_t* destination = entry.shadow + offset;
    if (length == 4)
    {
        uint32_t word;
        uint32_t held;
        memcpy(&word, data, 4);
        memcpy(&held, destination, 4);
        if (word == held)
            return;
        memcpy(destination, &word, 4);
        entry.dirty = 1;
        return;
    }
    if (memcmp(destination, data, static_cast<size_t>(length)) == 0)
        return;
    memcpy(destination, data, static_cast<size_t>(length));
    entry.dirty = 1;
}

void ConstantBufferState::ResetBindings()
{
    for (Entry& entry : m_Entries)
        entry.bindPoint = -1;
}

void ConstantBufferState::UploadAndBind(GLStateCache& cache)
{
    for (Entry& entry : m_Entries)
    {
        if (entry.dirty != 0 && entry.buffer != nullptr)
        {
            if (entry.buffer->IsInFlight())
            {
                BufferPoolGLES* pool = GetBufferPool();
                DataBufferGLES* replacement =
                    pool != nullptr ? pool->Acquire(entry.size, kDataBufferUniform, false) : nullptr;
                if (replacement != nullptr)
                {
                    entry.buffer->Release();
                    entry.buffer = replacement;
                }
            }
            entry.buffer->Upload(0, entry.size, entry.shadow);
        }
        if (entry.bindPoint >= 0 && entry.buffer != nullptr)
            cache.BindUniformBufferBase(entry.bindPoint, entry.buffer->GetName());
        entry.dirty = 0;
    }
}

void ConstantBufferState::MarkBoundUsed()
{
    for (Entry& entry : m_Entries)
        if (entry.bindPoint >= 0 && entry.buffer != nullptr)
            entry.buffer->RecordUse();
}

void ConstantBufferState::Release()
{
    for (Entry& entry : m_Entries)
    {
        if (entry.buffer != nullptr)
            entry.buffer->Release();
        ZANTH_FREE(kMemGfxDevice, entry.shadow);
    }
    m_Entries.clear();
}

// --- The walk ---

void ApplyGLSLParameters(const GLSLUploadDevice& device, uint32_t program, bool hasTessellation, int patchSize,
                         const GpuProgramParameters& parameters, GpuUniformValueCache& valueCache,
                         const uint8_t* buffer, size_t size)
{
    if (program == 0 || buffer == nullptr)
        return;
    if (device.activateProgram != nullptr)
        device.activateProgram(device.device, program, hasTessellation, patchSize);
    if (device.constantBuffers != nullptr)
        device.constantBuffers->ResetBindings();

    const uint8_t* cursor = buffer;
    const uint8_t* end = buffer + size;
    const GpuUniformValueCache* laidOut = valueCache.IsLaidOutFor(parameters) ? &valueCache : nullptr;
    ApplyContext context = {device.gl, device.constantBuffers, valueCache.GetValues(), -1};
    const dynamic_array<GpuValueParameter>& globals = parameters.GetValueParameters();
    cursor = WalkList<true>(&context, laidOut, 0, globals, cursor, end);
    if (cursor == nullptr)
        return;
    size_t firstStep = globals.size();
    for (int i = 0; i < parameters.GetConstantBufferCount(); ++i)
    {
        const GpuConstantBufferParameters& constantBuffer = parameters.GetConstantBuffer(i);
        const int entry = device.constantBuffers != nullptr
                              ? device.constantBuffers->Find(constantBuffer.nameIndex, constantBuffer.bindIndex,
                                                             constantBuffer.size)
                              : -1;
        context.constantBuffer = entry;
        // A buffer the device does not know has nowhere to go: its records are stepped over, never
        // sent as global uniforms.
        cursor =
            WalkList<false>(entry >= 0 ? &context : nullptr, laidOut, firstStep, constantBuffer.values, cursor, end);
        if (cursor == nullptr)
            return;
        firstStep += constantBuffer.values.size();
    }

    if (end - cursor < 4)
        return;
    uint32_t textureCount;
    memcpy(&textureCount, cursor, 4);
    cursor += 4;
    if (static_cast<uint64_t>(end - cursor) < static_cast<uint64_t>(textureCount) * sizeof(GfxTextureBinding))
        return;
    if (textureCount != 0 && device.setTextures != nullptr)
    {
        // The prepared buffer holds the records at 4-byte alignment; a copy gives them their own.
        ScratchBytes textures(textureCount * sizeof(GfxTextureBinding));
        if (textures.Data() != nullptr)
        {
            memcpy(textures.Data(), cursor, textureCount * sizeof(GfxTextureBinding));
            device.setTextures(device.device, static_cast<int>(textureCount),
                               reinterpret_cast<const GfxTextureBinding*>(textures.Data()));
        }
    }
    cursor += textureCount * sizeof(GfxTextureBinding);

    const dynamic_array<GpuBufferParameter>& buffers = parameters.GetBufferParameters();
    while (end - cursor >= 4)
    {
        int32_t index;
        memcpy(&index, cursor, 4);
        cursor += 4;
        if (index == -1 || end - cursor < 4)
            return;
        uint32_t handle;
        memcpy(&handle, cursor, 4);
        cursor += 4;
        if (handle == 0 || index < 0 || static_cast<size_t>(index) >= buffers.size() ||
            device.bindRandomWriteBuffer == nullptr)
            continue;
        const GpuBufferParameter& parameter = buffers[static_cast<size_t>(index)];
        device.bindRandomWriteBuffer(device.device, handle, parameter.index, parameter.extra0, parameter.extra1);
    }
}
