#include "Runtime/GfxDevice/opengles/Objects/GLCompute.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderStateBlock.h"
#include "Runtime/GfxDevice/opengles/Objects/GLSLReflection.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char kRandomWriteIndexMessage[] = "Random write target index out of bounds";
const char kTooManyUniformElementsFormat[] = "ComputeShader: Trying to set uniform with %i elements whereas only %i "
                                             "were expected. The excess data is being discarded.";
const char kTooFewUniformElementsFormat[] =
    "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set uniform.";
const char kComputeLinkFailedMessage[] = "ERROR: Unable to link compute shader!";
const char kComputeBufferTooLargeFormat[] =
    "Compute buffer of %llu elements of %llu bytes is larger than a GL buffer can be; no buffer was created.";

constexpr ComputeBufferID kEmptyHandle = 0xFFFFFFFFu;
constexpr ComputeBufferID kDeletedHandle = 0xFFFFFFFEu;
constexpr int kCounterSlotCount = 256;
constexpr int kSharedCounterBytes = kCounterSlotCount * 4;
constexpr int kUniformTypeFloat = 0;
constexpr int kUniformTypeUnsigned = 5;

void LogWarning(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

void LogError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool InRange(uint64_t offset, uint64_t length, uint64_t total)
{
    return offset <= total && length <= total - offset;
}

ComputeShaderParam ParamOfReflectedValue(const GpuValueParameter& value)
{
    ComputeShaderParam param;
    param.name.index = value.nameIndex;
    param.type = value.type;
    param.offset = value.index;
    param.arraySize = value.arraySize;
    param.rowCount = value.rows;
    param.colCount = value.columns;
    return param;
}

void AppendResource(dynamic_array<ComputeShaderResource>& list, int32_t nameIndex, int32_t bindPoint,
                    ComputeBufferCounter counter)
{
    ComputeShaderResource& entry = list.emplace_back();
    entry.name.index = nameIndex;
    entry.bindPoint = bindPoint;
    entry.counter = counter;
}

int SectionLength(int count)
{
    return count < 0 ? 0 : (count > kComputeTableEntries ? static_cast<int>(kComputeTableEntries) : count);
}
} // namespace

GLComputeState::GLComputeState()
    : m_Buffers(kEmptyHandle, kDeletedHandle, kMemGfxDevice), m_UniformBuffers(kEmptyHandle, kDeletedHandle, kMemGfxDevice)
{
}

GLComputeState::~GLComputeState()
{
    Release();
}

void GLComputeState::Init(GLStateCache& cache, GLRenderStateBlock& block, bool hasCompute)
{
    m_Cache = &cache;
    m_Block = &block;
    m_HasCompute = hasCompute;
    m_RelevantBarriers = kGLRelevantBarriersAfterFlush;
    for (ComputeBufferGLES*& owner : m_CounterSlotOwners)
        owner = nullptr;
}

void GLComputeState::Release()
{
    for (auto& entry : m_Buffers)
    {
        ComputeBufferGLES* record = entry.second;
        if (record->data != nullptr)
            record->data->Release();
        if (record->counter != nullptr)
            record->counter->Release();
        FreeWithLabel(record, kMemGfxDevice);
    }
    m_Buffers.clear();
    for (auto& entry : m_UniformBuffers)
        entry.second->Release();
    m_UniformBuffers.clear();
    if (m_SharedCounters != nullptr)
        m_SharedCounters->Release();
    m_SharedCounters = nullptr;
    for (ComputeBufferGLES*& owner : m_CounterSlotOwners)
        owner = nullptr;
}

// --- Barriers ---

bool GLComputeState::IsNewer(int kind, uint64_t stamp) const
{
    return stamp > m_Block->barrierStamps[kind];
}

void GLComputeState::PendingCheck(int kind, uint64_t stamp)
{
    if (!IsNewer(kind, stamp))
        return;
    m_Block->pendingBarriers |= GLTranslationTables::GetBarrierBit(kind);
    m_Block->matrixDirtyFlags |= kGLDirtyPendingBarriers;
}

void GLComputeState::ImmediateBarrier(int kind, uint64_t stamp)
{
    if (!IsNewer(kind, stamp))
        return;
    const uint32_t bit = GLTranslationTables::GetBarrierBit(kind);
    m_Cache->gl.glMemoryBarrier(bit);
    m_Block->barrierStamps[kind] = m_Block->barrierCounter;
    ++m_Block->barrierCounter;
    m_Block->pendingBarriers &= ~bit;
}

void GLComputeState::FlushBarriers()
{
    const uint32_t bits = m_Block->pendingBarriers & m_RelevantBarriers;
    if (bits != 0)
    {
        m_Cache->gl.glMemoryBarrier(bits);
        for (int kind = 0; kind < kGLBarrierKindCount; ++kind)
        {
            if ((bits & GLTranslationTables::GetBarrierBit(kind)) != 0)
                m_Block->barrierStamps[kind] = m_Block->barrierCounter;
        }
        m_Block->pendingBarriers &= ~bits;
    }
    ++m_Block->barrierCounter;
    m_RelevantBarriers = kGLRelevantBarriersAfterFlush;
}

uint32_t GLComputeState::GetPendingBarriers() const
{
    return m_Block->pendingBarriers;
}

uint64_t GLComputeState::GetBarrierCounter() const
{
    return m_Block->barrierCounter;
}

// --- Compute buffers ---

bool GLComputeState::IsUsableHandle(ComputeBufferID handle)
{
    return handle != 0 && handle != kEmptyHandle && handle != kDeletedHandle;
}

ComputeBufferGLES* GLComputeState::Find(ComputeBufferID handle)
{
    if (!IsUsableHandle(handle))
        return nullptr;
    auto found = m_Buffers.find(handle);
    return found == m_Buffers.end() ? nullptr : found->second;
}

const ComputeBufferGLES* GLComputeState::FindComputeBuffer(ComputeBufferID handle) const
{
    return const_cast<GLComputeState*>(this)->Find(handle);
}

const ComputeBufferGLES* GLComputeState::GetCounterSlotOwner(int slot) const
{
    return slot >= 0 && slot < kCounterSlotCount ? m_CounterSlotOwners[slot] : nullptr;
}

void GLComputeState::CreateComputeBuffer(ComputeBufferID handle, uint64_t count, uint64_t stride, uint32_t flags)
{
    if (!m_HasCompute || !IsUsableHandle(handle) || Find(handle) != nullptr)
        return;
    // Sizes come from scripts: the product is checked before a GL buffer's int size holds it.
    if (stride != 0 && count > static_cast<uint64_t>(INT32_MAX) / stride)
    {
        char message[200];
        snprintf(message, sizeof(message), kComputeBufferTooLargeFormat, static_cast<unsigned long long>(count),
                 static_cast<unsigned long long>(stride));
        LogError(message);
        return;
    }
    BufferPoolGLES* pool = GetBufferPool();
    if (pool == nullptr)
        return;
    const int bytes = static_cast<int>(count * stride);
    DataBufferGLES* data = pool->Acquire(bytes, kDataBufferCompute, true);
    if (data == nullptr)
        return;
    DataBufferGLES* counter = nullptr;
    if ((flags & (kComputeBufferAppend | kComputeBufferCounter)) != 0)
    {
        counter = pool->Acquire(4, kDataBufferCompute, true);
        if (counter == nullptr)
        {
            data->Release();
            return;
        }
    }
    void* memory = NewWithLabel(sizeof(ComputeBufferGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        data->Release();
        if (counter != nullptr)
            counter->Release();
        return;
    }
    ComputeBufferGLES* record =
        new (memory) ComputeBufferGLES{data, count, stride, flags, 0, counter, -1, 0, -1, 0};
    if (!m_Buffers.insert(handle, record).second)
    {
        data->Release();
        if (counter != nullptr)
            counter->Release();
        FreeWithLabel(record, kMemGfxDevice);
    }
}

void GLComputeState::DestroyComputeBuffer(ComputeBufferID handle)
{
    ComputeBufferGLES* record = Find(handle);
    if (record == nullptr)
        return;
    if (record->data != nullptr)
        record->data->Release();
    if (record->counter != nullptr)
        record->counter->Release();
    if (record->counterSlot >= 0 && m_CounterSlotOwners[record->counterSlot] == record)
        m_CounterSlotOwners[record->counterSlot] = nullptr;
    m_Buffers.erase(handle);
    FreeWithLabel(record, kMemGfxDevice);
}

void GLComputeState::WriteComputeBuffer(ComputeBufferID handle, const void* data, uint64_t size)
{
    ComputeBufferGLES* record = Find(handle);
    if (record == nullptr || data == nullptr || size > static_cast<uint64_t>(INT32_MAX))
        return;
    const int bytes = static_cast<int>(size);
    if (record->data == nullptr || record->data->IsInFlight() || record->data->GetSize() < bytes)
    {
        DataBufferGLES* replacement = GetBufferPool() != nullptr
                                          ? GetBufferPool()->Acquire(bytes, kDataBufferCompute, false)
                                          : nullptr;
        if (replacement == nullptr)
            return;
        if (record->data != nullptr)
            record->data->Release();
        record->data = replacement;
    }
    else
    {
        ImmediateBarrier(kGLBarrierBufferUpdate, record->writeStamp);
    }
    record->data->Upload(0, bytes, data);
    record->writeStamp = m_Block->barrierCounter;
    PendingCheck(kGLBarrierBufferUpdate, record->writeStamp);
}

void GLComputeState::ReadComputeBuffer(ComputeBufferID handle, void* out, uint64_t size)
{
    ComputeBufferGLES* record = Find(handle);
    if (record == nullptr || record->data == nullptr || out == nullptr)
        return;
    ImmediateBarrier(kGLBarrierBufferUpdate, record->writeStamp);
    const uint64_t available = static_cast<uint64_t>(record->data->GetSize());
    const int bytes = static_cast<int>(size < available ? size : available);
    if (bytes <= 0)
        return;
    const void* mapped = record->data->Map(0, bytes, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    memcpy(out, mapped, static_cast<size_t>(bytes));
    record->data->Unmap();
}

void GLComputeState::SetBufferCounter(ComputeBufferID handle, uint32_t value)
{
    ComputeBufferGLES* record = Find(handle);
    if (record == nullptr || record->counter == nullptr)
        return;
    record->counter->Upload(0, 4, &value);
    if (record->counterSlot >= 0 && m_CounterSlotOwners[record->counterSlot] == record && m_SharedCounters != nullptr)
        m_SharedCounters->Upload(record->counterSlot * 4, 4, &value);
}

void GLComputeState::CopyBufferCounter(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ComputeBufferGLES* from = Find(source);
    ComputeBufferGLES* to = Find(destination);
    if (from == nullptr || to == nullptr || from->counterBinding < 0 || m_SharedCounters == nullptr ||
        to->data == nullptr)
        return;
    if (!InRange(offset, 4, static_cast<uint64_t>(to->data->GetSize())))
        return;
    ImmediateBarrier(kGLBarrierAtomicCounter, from->counterStamp);
    ImmediateBarrier(kGLBarrierBufferUpdate, to->writeStamp);
    const bool inSharedSlot = from->counterSlot >= 0 && m_CounterSlotOwners[from->counterSlot] == from;
    if (inSharedSlot)
        to->data->CopyFrom(*m_SharedCounters, from->counterSlot * 4, static_cast<int>(offset), 4);
    else if (from->counter != nullptr)
        to->data->CopyFrom(*from->counter, 0, static_cast<int>(offset), 4);
}

bool GLComputeState::EnsureSharedCounters()
{
    if (m_SharedCounters != nullptr)
        return true;
    BufferPoolGLES* pool = GetBufferPool();
    if (pool == nullptr)
        return false;
    m_SharedCounters = pool->Acquire(kSharedCounterBytes, kDataBufferAtomicCounter, true);
    return m_SharedCounters != nullptr;
}

void GLComputeState::BindStorageBuffer(ComputeBufferID handle, int32_t binding, int32_t counterBinding,
                                       int32_t counterOffset, bool markUsed, bool forWriting)
{
    ComputeBufferGLES* record = Find(handle);
    if (record == nullptr || record->data == nullptr)
        return;
    if (binding != kGLNoStorageBinding)
        m_Cache->BindShaderStorageBufferBase(binding, record->data->GetName());
    if (markUsed)
        record->data->RecordUse();
    ImmediateBarrier(kGLBarrierShaderStorage, record->writeStamp);
    if ((record->flags & kComputeBufferIndirectArguments) != 0)
        ImmediateBarrier(kGLBarrierCommand, record->writeStamp);
    if (forWriting)
    {
        record->writeStamp = m_Block->barrierCounter + 1;
        record->data->RecordWrite();
    }
    if (counterBinding < 0 || counterOffset < 0)
        return;
    // The offset comes from the kernel's data: a slot past the shared buffer binds no counter.
    const int slot = counterOffset / 4;
    if (slot >= kCounterSlotCount || record->counter == nullptr)
        return;
    record->counterBinding = counterBinding;
    record->counterOffset = counterOffset;
    if (!EnsureSharedCounters())
        return;

    ComputeBufferGLES* owner = m_CounterSlotOwners[slot];
    if (owner == record)
    {
        ImmediateBarrier(kGLBarrierAtomicCounter, record->counterStamp);
    }
    else
    {
        if (owner != nullptr)
        {
            // The slot's holder gets its count back into its own storage before the slot changes hands.
            ImmediateBarrier(kGLBarrierAtomicCounter, owner->counterStamp);
            if (owner->counter != nullptr)
                owner->counter->CopyFrom(*m_SharedCounters, slot * 4, 0, 4);
            owner->counterSlot = -1;
            m_CounterSlotOwners[slot] = nullptr;
        }
        ImmediateBarrier(kGLBarrierAtomicCounter, record->counterStamp);
        const int previous = record->counterSlot;
        if (previous >= 0 && m_CounterSlotOwners[previous] == record)
            m_SharedCounters->CopyFrom(*m_SharedCounters, previous * 4, slot * 4, 4);
        else
            m_SharedCounters->CopyFrom(*record->counter, 0, slot * 4, 4);
    }
    record->counterStamp = m_Block->barrierCounter;
    if (record->counterSlot >= 0 && record->counterSlot != slot && m_CounterSlotOwners[record->counterSlot] == record)
        m_CounterSlotOwners[record->counterSlot] = nullptr;
    m_CounterSlotOwners[slot] = record;
    record->counterSlot = slot;
    m_Cache->BindAtomicCounterBufferBase(counterBinding, m_SharedCounters->GetName());
}

uint32_t GLComputeState::GetNativeComputeBufferPointer(ComputeBufferID handle) const
{
    const ComputeBufferGLES* record = FindComputeBuffer(handle);
    return record != nullptr && record->data != nullptr ? record->data->GetName() : 0;
}

// --- Kernel uniform buffers ---

void GLComputeState::CreateUniformBuffer(ComputeBufferID handle, uint32_t size)
{
    if (!m_HasCompute || !IsUsableHandle(handle) || size > static_cast<uint32_t>(INT32_MAX) ||
        GetBufferPool() == nullptr || m_UniformBuffers.contains(handle))
        return;
    // Storage at once: a binding before the first upload must not bind name 0.
    DataBufferGLES* buffer = GetBufferPool()->Acquire(static_cast<int>(size), kDataBufferUniform, true);
    if (buffer == nullptr)
        return;
    if (!m_UniformBuffers.insert(handle, buffer).second)
        buffer->Release();
}

void GLComputeState::DestroyUniformBuffer(ComputeBufferID handle)
{
    if (!IsUsableHandle(handle))
        return;
    auto found = m_UniformBuffers.find(handle);
    if (found == m_UniformBuffers.end())
        return;
    found->second->Release();
    m_UniformBuffers.erase(found);
}

const DataBufferGLES* GLComputeState::FindUniformBuffer(ComputeBufferID handle) const
{
    if (!IsUsableHandle(handle))
        return nullptr;
    auto found = m_UniformBuffers.find(handle);
    return found == m_UniformBuffers.end() ? nullptr : found->second;
}

void GLComputeState::UploadUniformBuffers(int count, const ComputeBufferID* handles, uint32_t dirtyMask,
                                          size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                          const uint32_t* offsets, const int32_t* bindingPoints)
{
    for (int i = 0; i < count; ++i)
    {
        if (bindingPoints[i] < 0 || !IsUsableHandle(handles[i]))
            continue;
        auto found = m_UniformBuffers.find(handles[i]);
        if (found == m_UniformBuffers.end())
            continue;
        DataBufferGLES*& buffer = found->second;
        const bool dirty = i < 32 && (dirtyMask & (1u << i)) != 0;
        if (dirty && data != nullptr && InRange(offsets[i], sizes[i], dataSize) && sizes[i] <= INT32_MAX)
        {
            const int bytes = static_cast<int>(sizes[i]);
            if (buffer->IsInFlight())
            {
                DataBufferGLES* replacement = GetBufferPool()->Acquire(buffer->GetSize(), kDataBufferUniform, false);
                if (replacement != nullptr)
                {
                    buffer->Release();
                    buffer = replacement;
                }
            }
            if (bytes <= buffer->GetSize())
                buffer->Upload(0, bytes, data + offsets[i]);
        }
        m_Cache->BindUniformBufferBase(bindingPoints[i], buffer->GetName());
    }
}

// --- Kernels ---

void GLComputeState::SetComputeUniform(const GLComputeProgram& program, const ComputeShaderParam& uniform,
                                       size_t bytes, const void* data)
{
    if (data == nullptr || uniform.colCount < 1 || uniform.colCount > 4 || uniform.rowCount < 1 || uniform.rowCount > 4 ||
        uniform.arraySize < 0)
        return;
    const int arraySize = uniform.arraySize > 0 ? uniform.arraySize : 1;
    const int64_t expected = static_cast<int64_t>(uniform.colCount) * uniform.rowCount * arraySize;
    const int64_t given = static_cast<int64_t>(bytes / 4);
    char message[256];
    if (given > expected)
    {
        snprintf(message, sizeof(message), kTooManyUniformElementsFormat, static_cast<int>(given),
                 static_cast<int>(expected));
        LogWarning(message);
    }
    else if (given < expected)
    {
        snprintf(message, sizeof(message), kTooFewUniformElementsFormat, static_cast<int>(given),
                 static_cast<int>(expected));
        LogError(message);
        return;
    }
    const GLEntryPoints& gl = m_Cache->gl;
    const GLuint name = program.program;
    const GLint location = uniform.offset;
    const GLsizei count = arraySize;
    const int columns = uniform.colCount;
    if (uniform.type == kUniformTypeFloat)
    {
        const GLfloat* values = static_cast<const GLfloat*>(data);
        if (uniform.rowCount == 1)
        {
            switch (columns)
            {
            case 1: gl.glProgramUniform1fv(name, location, count, values); break;
            case 2: gl.glProgramUniform2fv(name, location, count, values); break;
            case 3: gl.glProgramUniform3fv(name, location, count, values); break;
            default: gl.glProgramUniform4fv(name, location, count, values); break;
            }
            return;
        }
        // Matrices arrive column-major, as GL takes them.
        switch (columns * 10 + uniform.rowCount)
        {
        case 22: gl.glProgramUniformMatrix2fv(name, location, count, GL_FALSE, values); break;
        case 33: gl.glProgramUniformMatrix3fv(name, location, count, GL_FALSE, values); break;
        case 44: gl.glProgramUniformMatrix4fv(name, location, count, GL_FALSE, values); break;
        case 23: gl.glProgramUniformMatrix2x3fv(name, location, count, GL_FALSE, values); break;
        case 32: gl.glProgramUniformMatrix3x2fv(name, location, count, GL_FALSE, values); break;
        case 24: gl.glProgramUniformMatrix2x4fv(name, location, count, GL_FALSE, values); break;
        case 42: gl.glProgramUniformMatrix4x2fv(name, location, count, GL_FALSE, values); break;
        case 34: gl.glProgramUniformMatrix3x4fv(name, location, count, GL_FALSE, values); break;
        case 43: gl.glProgramUniformMatrix4x3fv(name, location, count, GL_FALSE, values); break;
        default: break;
        }
        return;
    }
    // Integer vectors go by their column count; an integer matrix's rows ride in the count.
    const GLsizei elements = count * uniform.rowCount;
    if (uniform.type == kUniformTypeUnsigned)
    {
        const GLuint* values = static_cast<const GLuint*>(data);
        switch (columns)
        {
        case 1: gl.glProgramUniform1uiv(name, location, elements, values); break;
        case 2: gl.glProgramUniform2uiv(name, location, elements, values); break;
        case 3: gl.glProgramUniform3uiv(name, location, elements, values); break;
        default: gl.glProgramUniform4uiv(name, location, elements, values); break;
        }
        return;
    }
    const GLint* values = static_cast<const GLint*>(data);
    switch (columns)
    {
    case 1: gl.glProgramUniform1iv(name, location, elements, values); break;
    case 2: gl.glProgramUniform2iv(name, location, elements, values); break;
    case 3: gl.glProgramUniform3iv(name, location, elements, values); break;
    default: gl.glProgramUniform4iv(name, location, elements, values); break;
    }
}

GLComputeProgram* GLComputeState::CreateComputeProgram(const char* source, size_t length)
{
    if (!m_HasCompute || source == nullptr || length == 0)
        return nullptr;
    // GL takes the text terminated; the kernel's bytes need not be.
    char* text = static_cast<char*>(ZANTH_MALLOC(kMemTempAlloc, length + 1));
    if (text == nullptr)
        return nullptr;
    memcpy(text, source, length);
    text[length] = 0;
    uint32_t shader = m_Cache->CompileShader(5, text);
    ZANTH_FREE(kMemTempAlloc, text);
    if (!m_Cache->CheckShaderCompiled(shader))
        return nullptr;
    uint32_t program = m_Cache->CreateProgramFromShader(shader);
    m_Cache->DeleteShader(shader);
    GLint linked = GL_FALSE;
    m_Cache->gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE)
    {
        LogError(kComputeLinkFailedMessage);
        m_Cache->DeleteProgram(program);
        return nullptr;
    }
    void* memory = NewWithLabel(sizeof(GLComputeProgram), kMemGfxDevice, 16, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        m_Cache->DeleteProgram(program);
        return nullptr;
    }
    return new (memory) GLComputeProgram{program, {0, 0, 0}};
}

void GLComputeState::DestroyComputeProgram(GLComputeProgram*& program)
{
    if (program == nullptr)
        return;
    m_Cache->DeleteProgram(program->program);
    FreeWithLabel(program, kMemGfxDevice);
    program = nullptr;
}

void GLComputeState::ReflectComputeProgram(GLComputeProgram& program, GpuProgramParameters& parameters,
                                           bool hasUniformBuffers)
{
    Activate(program);
    GLint size[3] = {0, 0, 0};
    m_Cache->gl.glGetProgramiv(program.program, GL_COMPUTE_WORK_GROUP_SIZE, size);
    for (int i = 0; i < 3; ++i)
        program.threadGroupSize[i] = size[i];
    const GLSLReflectionCaps caps = {hasUniformBuffers, true};
    ReflectProgramParameters(*m_Cache, caps, program.program, parameters, nullptr);
}

void GLComputeState::ResolveKernelResources(GLComputeProgram& program, ComputeShaderKernel& kernel,
                                            dynamic_array<ComputeShaderCB>& constantBuffers,
                                            dynamic_array<ComputeShaderParam>& looseParams, bool resourcesResolved,
                                            bool hasUniformBuffers)
{
    GpuProgramParameters parameters(kMemTempAlloc);
    ReflectComputeProgram(program, parameters, hasUniformBuffers);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = static_cast<uint32_t>(program.threadGroupSize[i] > 0 ? program.threadGroupSize[i] : 0);

    kernel.cbs.clear();
    for (int block = 0; block < parameters.GetConstantBufferCount(); ++block)
    {
        const GpuConstantBufferParameters& reflected = parameters.GetConstantBuffer(block);
        ComputeShaderResource& entry = kernel.cbs.emplace_back();
        entry.name.index = reflected.nameIndex;
        entry.bindPoint = reflected.bindIndex;
        bool listed = false;
        for (const ComputeShaderCB& buffer : constantBuffers)
            listed = listed || buffer.name.index == reflected.nameIndex;
        if (listed)
            continue;
        ComputeShaderCB& added = constantBuffers.emplace_back();
        added.name.index = reflected.nameIndex;
        added.byteSize = reflected.size;
        for (const GpuValueParameter& value : reflected.values)
            added.params.push_back(ParamOfReflectedValue(value));
    }
    looseParams.clear();
    for (const GpuValueParameter& value : parameters.GetValueParameters())
        looseParams.push_back(ParamOfReflectedValue(value));
    if (resourcesResolved)
        return;

    kernel.textures.clear();
    kernel.builtinSamplers.clear();
    kernel.inBuffers.clear();
    kernel.outBuffers.clear();
    for (const GpuTextureParameter& texture : parameters.GetTextureParameters())
        AppendResource(kernel.textures, texture.nameIndex, texture.index, ComputeBufferCounter{});
    for (const GpuImageUnitParameter& image : parameters.GetImageUnits())
        AppendResource(kernel.outBuffers, image.nameIndex, image.unit, ComputeBufferCounter{-1, 0});
    // GL does not say which storage blocks a kernel only reads: each is a read-write entry. The
    // reflection's gaps between bindings (no name) and counters without a block bind nothing.
    for (const GpuBufferParameter& buffer : parameters.GetBufferParameters())
    {
        if (buffer.nameIndex != -1 && buffer.index >= 0)
            AppendResource(kernel.outBuffers, buffer.nameIndex, buffer.index, ComputeBufferCounter{buffer.extra0, buffer.extra1});
    }
}

void GLComputeState::BindKernelResources(const ComputeResourceSections& sections)
{
    GLComputeTextureBinding textures[kComputeTableEntries];
    GLComputeBufferBinding buffers[kComputeTableEntries];
    GLComputeImageBinding images[kComputeTableEntries];
    int textureCount = 0;
    for (int i = 0; i < SectionLength(sections.textureCount); ++i)
    {
        if (sections.textureIds[i] != 0)
            textures[textureCount++] = GLComputeTextureBinding{sections.textureIds[i], sections.textureBindPoints[i], -1};
    }
    const int bufferCount = SectionLength(sections.inBufferCount);
    for (int i = 0; i < bufferCount; ++i)
        buffers[i] = GLComputeBufferBinding{sections.inBufferIds[i], sections.inBufferBindPoints[i],
                                            sections.inBufferCounters[i].bindpoint, sections.inBufferCounters[i].offset};
    int imageCount = 0;
    for (int i = 0; i < SectionLength(sections.outCount); ++i)
    {
        const uint32_t bindPoint = sections.outBindPoints[i];
        if ((bindPoint & kComputeOutTextureBit) == 0)
        {
            const ComputeBufferCounter counter = sections.outBufferCounters[i];
            images[imageCount++] = GLComputeImageBinding{
                -1, 0, false,
                GLComputeBufferBinding{sections.outBufferIds[i], static_cast<int32_t>(bindPoint), counter.bindpoint,
                                       counter.offset}};
        }
        else if (sections.outTextureIds[i] != 0)
        {
            const int32_t dimension = sections.outTextureDimensions[i];
            const bool layered = dimension == kTexDim3D || dimension == kTexDimCube || dimension == kTexDim2DArray ||
                                 dimension == kTexDimCubeArray;
            images[imageCount++] = GLComputeImageBinding{static_cast<int32_t>(bindPoint & ~kComputeOutTextureBit),
                                                         sections.outTextureIds[i], layered, GLComputeBufferBinding{}};
        }
    }
    BindComputeResources(textureCount, textures, bufferCount, buffers, imageCount, images);
}

void GLComputeState::BindTextureForCompute(const GLComputeTextureBinding& binding)
{
    if (binding.unit < 0 || binding.unit >= kGLMaxTextureUnits)
        return;
    intptr_t native = 0;
    const GLTextureRecord* record = nullptr;
    if (FindNativeTexture(binding.texture, &native, nullptr))
        record = reinterpret_cast<const GLTextureRecord*>(native);
    m_Cache->SetActiveTextureUnit(binding.unit);
    if (record == nullptr)
    {
        m_Cache->BindTexture(0, 2);
        return;
    }
    PendingCheck(kGLBarrierTextureFetch, record->writeStamp);
    m_Cache->BindTexture(record->name, record->dimension);
}

void GLComputeState::BindImageTexture(int unit, TextureID texture, bool layered)
{
    intptr_t native = 0;
    if (!FindNativeTexture(texture, &native, nullptr) || native == 0)
        return;
    GLTextureRecord* record = reinterpret_cast<GLTextureRecord*>(native);
    PendingCheck(kGLBarrierShaderImageAccess, record->writeStamp);
    record->writeStamp = m_Block->barrierCounter + 1;
    m_Cache->gl.glBindImageTexture(static_cast<GLuint>(unit), record->name, 0, layered ? GL_TRUE : GL_FALSE, 0,
                                   GL_READ_WRITE, record->internalFormat);
}

void GLComputeState::BindComputeResources(int textureCount, const GLComputeTextureBinding* textures,
                                          int bufferCount, const GLComputeBufferBinding* buffers, int imageCount,
                                          const GLComputeImageBinding* images)
{
    if (!m_HasCompute)
        return;
    for (int i = 0; i < textureCount; ++i)
        BindTextureForCompute(textures[i]);
    for (int i = 0; i < bufferCount; ++i)
        BindStorageBuffer(buffers[i].buffer, buffers[i].binding, buffers[i].counterBinding, buffers[i].counterOffset,
                          true, false);
    for (int i = 0; i < imageCount; ++i)
    {
        const GLComputeImageBinding& image = images[i];
        if (image.imageUnit >= 0)
            BindImageTexture(image.imageUnit, image.texture, image.layered);
        else
            BindStorageBuffer(image.buffer.buffer, image.buffer.binding, image.buffer.counterBinding,
                              image.buffer.counterOffset, true, true);
    }
}

void GLComputeState::Activate(const GLComputeProgram& program)
{
    if (m_ActivateProgram != nullptr)
        m_ActivateProgram(m_ActivateProgramUser, program.program);
    else
    {
        m_Cache->SetCurrentProgram(program.program, false);
        m_Cache->gl.glUseProgram(program.program);
    }
}

void GLComputeState::DispatchCompute(const GLComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    if (program == nullptr || !m_HasCompute)
        return;
    Activate(*program);
    m_RelevantBarriers = kGLRelevantBarriersForDispatch;
    // Flushed even with nothing pending: the counter must move past the stamps of the buffers just
    // bound for writing, or a later barrier would not count as covering this dispatch's writes, and
    // the dispatch set must not stay relevant for the next draw's flush.
    FlushBarriers();
    m_Cache->DispatchCompute(x, y, z);
}

void GLComputeState::DispatchComputeIndirect(const GLComputeProgram* program, ComputeBufferID arguments,
                                             uint32_t offset)
{
    const ComputeBufferGLES* record = Find(arguments);
    if (program == nullptr || !m_HasCompute || record == nullptr || record->data == nullptr)
        return;
    Activate(*program);
    m_RelevantBarriers = kGLRelevantBarriersForDispatch;
    FlushBarriers();
    m_Cache->DispatchComputeIndirect(record->data->GetName(), offset);
}

// --- Random-write targets ---

void GLComputeState::SetRandomWriteTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kGLRandomWriteTargetCount)
    {
        LogWarning(kRandomWriteIndexMessage);
        return;
    }
    if (m_Block->highestRandomWriteIndex < index)
        m_Block->highestRandomWriteIndex = index;
    m_Block->randomWriteBuffers[index] = 0;
    m_Block->randomWriteTextures[index] = texture;
}

void GLComputeState::SetRandomWriteBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kGLRandomWriteTargetCount)
    {
        LogWarning(kRandomWriteIndexMessage);
        return;
    }
    if (m_Block->highestRandomWriteIndex < index)
        m_Block->highestRandomWriteIndex = index;
    m_Block->randomWriteTextures[index] = 0;
    m_Block->randomWriteBuffers[index] = buffer;
}

void GLComputeState::ClearRandomWriteTargets()
{
    for (int i = 0; i <= m_Block->highestRandomWriteIndex && i < kGLRandomWriteTargetCount; ++i)
    {
        m_Block->randomWriteTextures[i] = 0;
        m_Block->randomWriteBuffers[i] = 0;
    }
    m_Block->highestRandomWriteIndex = -1;
}

bool GLComputeState::HasRandomWriteTargets() const
{
    return m_Block->highestRandomWriteIndex != -1;
}

void GLComputeState::BindRandomWriteTargets(int programBufferCount, const GLComputeBufferBinding* programBuffers)
{
    for (int i = 0; i <= m_Block->highestRandomWriteIndex && i < kGLRandomWriteTargetCount; ++i)
    {
        if (m_Block->randomWriteTextures[i] != 0)
            BindImageTexture(i, m_Block->randomWriteTextures[i], false);
        else if (m_Block->randomWriteBuffers[i] != 0 && programBuffers != nullptr && i < programBufferCount)
            BindStorageBuffer(m_Block->randomWriteBuffers[i], programBuffers[i].binding,
                              programBuffers[i].counterBinding, programBuffers[i].counterOffset, true, true);
    }
    // Always: the draw's writes were stamped counter + 1, which only a later counter covers.
    FlushBarriers();
}
