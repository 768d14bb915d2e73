#include "Runtime/GfxDevice/opengles/GLSLParameterUpload.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/GfxDevice/opengles/GLStateCache.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GpuProgramUtilities.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kLargestConstantBuffer = 65536;
constexpr uint8_t kMatrixFlag = 1;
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
    const GLSLUploadDevice& device;
    const int32_t* offsets;
    size_t offsetCount;
    float* cache;
    size_t cacheCount;
    // The walked list's first parameter among the value-cache offsets (0 for the global list).
    size_t firstOffset;
    // The device's constant-buffer entry, -1 for global uniforms.
    int constantBuffer;
};

// The cached words of a global parameter: null when the cache does not cover them.
inline float* CachedWords(const ApplyContext& context, size_t position, size_t words)
{
    const size_t index = context.firstOffset + position;
    if (context.cache == nullptr || index >= context.offsetCount || context.offsets[index] < 0)
        return nullptr;
    const size_t start = static_cast<size_t>(context.offsets[index]);
    if (start > context.cacheCount || words > context.cacheCount - start)
        return nullptr;
    return context.cache + start;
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

void WriteConstantBuffer(const ApplyContext& context, const GpuValueParameter& parameter, const void* data,
                         int32_t length)
{
    context.device.constantBuffers->Write(context.constantBuffer, parameter.index, data, length);
}

void SetScalarParameter(const ApplyContext& context, size_t position, const GpuValueParameter& parameter,
                        const uint8_t* data, int count)
{
    if (count == 0)
        return;
    const bool isFloat = parameter.type == 0;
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
            WriteConstantBuffer(context, parameter, word, 4);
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
        WriteConstantBuffer(context, parameter, slots.Data(), count * 16);
        return;
    }

    if (SameAsCache(CachedWords(context, position, static_cast<size_t>(count)), data, static_cast<size_t>(count),
                    kLongestComparedScalars))
        return;
    const GLEntryPoints& gl = *context.device.gl;
    if (isFloat)
    {
        gl.glUniform1fv(parameter.index, count, reinterpret_cast<const GLfloat*>(data));
        return;
    }
    ScratchBytes integers(static_cast<size_t>(count) * 4);
    if (integers.Data() == nullptr)
        return;
    int32_t* values = reinterpret_cast<int32_t*>(integers.Data());
    for (int i = 0; i < count; ++i)
        values[i] = FloatToInt(ReadFloat(data + i * 4));
    gl.glUniform1iv(parameter.index, count, values);
}

void SetVectorParameter(const ApplyContext& context, size_t position, const GpuValueParameter& parameter,
                        const uint8_t* data, int count)
{
    if (count == 0)
        return;
    const bool isFloat = parameter.type == 0;
    const int columns = parameter.columns;
    if (context.constantBuffer >= 0)
    {
        const int32_t length = count == 1 ? columns * 4 : count * 16;
        if (isFloat)
        {
            WriteConstantBuffer(context, parameter, data, length);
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
        WriteConstantBuffer(context, parameter, converted.Data(), length);
        return;
    }

    const GLEntryPoints& gl = *context.device.gl;
    if (isFloat && columns == 4)
    {
        if (SameAsCache(CachedWords(context, position, static_cast<size_t>(count) * 4), data,
                        static_cast<size_t>(count) * 4, static_cast<size_t>(kLongestComparedVectors) * 4))
            return;
        gl.glUniform4fv(parameter.index, count, reinterpret_cast<const GLfloat*>(data));
        return;
    }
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
    if (SameAsCache(CachedWords(context, position, words), packed.Data(), words, kLongestComparedScalars))
        return;
    const GLfloat* floats = reinterpret_cast<const GLfloat*>(packed.Data());
    const GLint* integers = reinterpret_cast<const GLint*>(packed.Data());
    switch (columns)
    {
    case 2: isFloat ? gl.glUniform2fv(parameter.index, count, floats) : gl.glUniform2iv(parameter.index, count, integers); break;
    case 3: isFloat ? gl.glUniform3fv(parameter.index, count, floats) : gl.glUniform3iv(parameter.index, count, integers); break;
    default: gl.glUniform4iv(parameter.index, count, integers); break;
    }
}

// The commonest record, a global float vector of four columns, without the conversion frame of
// the general setter: elements compared and stored 16 bytes at a time, the way the cache holds them.
inline void SetFloat4Parameter(const ApplyContext& context, size_t position, const GpuValueParameter& parameter,
                               const uint8_t* data, int count)
{
    if (count == 0)
        return;
    float* cached = CachedWords(context, position, static_cast<size_t>(count) * 4);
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
    context.device.gl->glUniform4fv(parameter.index, count, reinterpret_cast<const GLfloat*>(data));
}

void SetMatrixParameter(const ApplyContext& context, const GpuValueParameter& parameter, const uint8_t* data,
                        int count)
{
    if (count == 0)
        return;
    const GLEntryPoints& gl = *context.device.gl;
    const bool columnVectors = (parameter.flags & kColumnVectorsFlag) != 0;
    if (parameter.rows == 4 && parameter.columns == 4)
    {
        if (context.constantBuffer >= 0)
            WriteConstantBuffer(context, parameter, data, count * 64);
        else if (columnVectors)
            gl.glUniform4fv(parameter.index, 4 * count, reinterpret_cast<const GLfloat*>(data));
        else
            gl.glUniformMatrix4fv(parameter.index, count, GL_FALSE, reinterpret_cast<const GLfloat*>(data));
        return;
    }
    if (parameter.rows != 3 || parameter.columns != 3)
        return;
    ScratchBytes reduced(static_cast<size_t>(count) * 36);
    if (reduced.Data() == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        for (int column = 0; column < 3; ++column)
            memcpy(reduced.Data() + i * 36 + column * 12, data + i * 64 + column * 16, 12);
    const GLfloat* values = reinterpret_cast<const GLfloat*>(reduced.Data());
    if (context.constantBuffer >= 0)
        WriteConstantBuffer(context, parameter, reduced.Data(), count * 36);
    else if (columnVectors)
        gl.glUniform3fv(parameter.index, 3 * count, values);
    else
        gl.glUniformMatrix3fv(parameter.index, count, GL_FALSE, values);
}

// Walks one value list; false when the buffer is damaged (the caller stops). Without an apply
// context the records are only stepped over.
bool WalkValueList(const ApplyContext* context, const dynamic_array<GpuValueParameter>& values,
                   const uint8_t*& cursor, const uint8_t* end)
{
    const GpuValueParameter* parameters = values.data();
    const size_t parameterCount = values.size();
    const bool global = context != nullptr && context->constantBuffer < 0;
    for (;;)
    {
        if (end - cursor < 4)
            return false;
        int16_t position;
        uint16_t count;
        memcpy(&position, cursor, 2);
        memcpy(&count, cursor + 2, 2);
        cursor += 4;
        if (position == -1)
            return true;
        if (position < 0 || static_cast<size_t>(position) >= parameterCount)
            return false;
        const GpuValueParameter& parameter = parameters[position];
        const bool matrix = (parameter.flags & kMatrixFlag) != 0;
        const size_t elementBytes = matrix ? 64 : parameter.columns == 1 ? 4 : 16;
        const size_t bytes = elementBytes * count;
        if (static_cast<size_t>(end - cursor) < bytes)
            return false;
        const uint8_t* data = cursor;
        cursor += bytes;
        if (context == nullptr || parameter.columns < 1 || parameter.columns > 4)
            continue;
        // The parameter's slot bounds every write, whatever count the record claims.
        const int slot = parameter.arraySize > 0 ? parameter.arraySize : 1;
        const int used = count < slot ? count : slot;
        if (matrix)
            SetMatrixParameter(*context, parameter, data, used);
        else if (parameter.columns == 1)
            SetScalarParameter(*context, static_cast<size_t>(position), parameter, data, used);
        else if (global && parameter.columns == 4 && parameter.type == 0)
            SetFloat4Parameter(*context, static_cast<size_t>(position), parameter, data, used);
        else
            SetVectorParameter(*context, static_cast<size_t>(position), parameter, data, used);
    }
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
    const dynamic_array<int32_t>& offsets = valueCache.GetOffsets();
    ApplyContext context = {device,          offsets.data(), offsets.size(), valueCache.GetValues(),
                            valueCache.GetValueCount(), 0, -1};
    if (!WalkValueList(&context, parameters.GetValueParameters(), cursor, end))
        return;
    size_t firstOffset = parameters.GetValueParameters().size();
    for (int i = 0; i < parameters.GetConstantBufferCount(); ++i)
    {
        const GpuConstantBufferParameters& constantBuffer = parameters.GetConstantBuffer(i);
        const int entry = device.constantBuffers != nullptr
                              ? device.constantBuffers->Find(constantBuffer.nameIndex, constantBuffer.bindIndex,
                                                             constantBuffer.size)
                              : -1;
        context.firstOffset = firstOffset;
        context.constantBuffer = entry;
        // A buffer the device does not know has nowhere to go: its records are stepped over, never
        // sent as global uniforms.
        if (!WalkValueList(entry >= 0 ? &context : nullptr, constantBuffer.values, cursor, end))
            return;
        firstOffset += constantBuffer.values.size();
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
