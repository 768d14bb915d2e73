#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLRenderStateBlock.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>
#include <new>

namespace
{
constexpr const char kInvalidUsageFormat[] = "ERROR: Invalid DataBufferGLES usage: %d";
constexpr uint32_t kDeletedName = 0xFFFFFFFF;
constexpr int64_t kMaxBufferBytes = INT32_MAX;
constexpr uint32_t kCollectionPeriod = 10;
constexpr float kCollectionScore = 59.0f;
constexpr float kSizeScorePerByte = 1.0f / 6000.0f;
constexpr float kMaxSizeScore = 50.0f;

constinit BufferPoolGLES* g_BufferPool = nullptr;

enum TargetClass
{
    kTargetVertex,
    kTargetIndex,
    kTargetOther
};

struct UsageRow
{
    uint32_t hint;
    TargetClass targetClass;
};

constexpr UsageRow kUsageRows[kDataBufferUsageCount] = {
    {GL_STATIC_DRAW, kTargetVertex},  {GL_DYNAMIC_DRAW, kTargetVertex}, {GL_STREAM_DRAW, kTargetVertex},
    {GL_STATIC_COPY, kTargetOther},   {GL_STATIC_DRAW, kTargetIndex},   {GL_DYNAMIC_DRAW, kTargetIndex},
    {GL_STREAM_DRAW, kTargetIndex},   {GL_STATIC_DRAW, kTargetOther},   {GL_DYNAMIC_DRAW, kTargetOther},
    {GL_DYNAMIC_DRAW, kTargetOther},  {GL_DYNAMIC_DRAW, kTargetOther},
};

template <typename List>
size_t LowerBound(const List& list, int size)
{
    size_t low = 0;
    size_t high = list.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (list[middle].size < size)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool IsValidRange(int64_t offset, int64_t size)
{
    return offset >= 0 && size >= 0 && offset + size <= kMaxBufferBytes;
}
} // namespace

// --- GLStateCache buffer operations ---

uint32_t GLStateCache::CreateBuffer(int bufferTarget, int64_t size, const void* data, uint32_t usageHint)
{
    if (!IsValidRange(0, size))
        return 0;
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    BindBuffer(name, bufferTarget);
    gl.glBufferData(m_Tables->GetBufferTarget(bufferTarget), static_cast<GLsizeiptr>(size), data, usageHint);
    return name;
}

uint32_t GLStateCache::SetBufferData(uint32_t name, int bufferTarget, int64_t size, const void* data, uint32_t usageHint)
{
    if (!IsValidRange(0, size))
        return name;
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    BindBuffer(name, bufferTarget);
    gl.glBufferData(m_Tables->GetBufferTarget(bufferTarget), static_cast<GLsizeiptr>(size), data, usageHint);
    return name;
}

void GLStateCache::SetBufferSubData(uint32_t name, int bufferTarget, int64_t offset, int64_t size, const void* data)
{
    if (!IsValidRange(offset, size))
        return;
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    BindBuffer(name, bufferTarget);
    gl.glBufferSubData(m_Tables->GetBufferTarget(bufferTarget), static_cast<GLintptr>(offset),
                       static_cast<GLsizeiptr>(size), data);
}

void* GLStateCache::MapBufferRange(uint32_t name, int bufferTarget, int64_t offset, int64_t length, uint32_t access)
{
    if (!IsValidRange(offset, length))
        return nullptr;
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    BindBuffer(name, bufferTarget);
    return gl.glMapBufferRange(m_Tables->GetBufferTarget(bufferTarget), static_cast<GLintptr>(offset),
                               static_cast<GLsizeiptr>(length), access);
}

void GLStateCache::UnmapBuffer(uint32_t name, int bufferTarget)
{
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    BindBuffer(name, bufferTarget);
    gl.glUnmapBuffer(m_Tables->GetBufferTarget(bufferTarget));
}

void GLStateCache::FlushMappedBufferRange(uint32_t name, int bufferTarget, int64_t offset, int64_t length)
{
    if (!IsValidRange(offset, length))
        return;
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    BindBuffer(name, bufferTarget);
    gl.glFlushMappedBufferRange(m_Tables->GetBufferTarget(bufferTarget), static_cast<GLintptr>(offset),
                                static_cast<GLsizeiptr>(length));
}

void GLStateCache::CopyBufferSubData(uint32_t readName, uint32_t writeName, int64_t readOffset, int64_t writeOffset,
                                     int64_t size)
{
    if (!IsValidRange(readOffset, size) || !IsValidRange(writeOffset, size))
        return;
    BindBuffer(writeName, 2);
    BindCopyReadBuffer(readName);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(readOffset),
                           static_cast<GLintptr>(writeOffset), static_cast<GLsizeiptr>(size));
}

void GLStateCache::ClearBuffer(uint32_t name, int bufferTarget, int64_t offset, int64_t length)
{
    if (!IsValidRange(offset, length))
        return;
    if (!m_Caps->isMaliCopy)
        bufferTarget = m_Caps->bufferUpdateTarget;
    const GLenum target = m_Tables->GetBufferTarget(bufferTarget);
    BindBuffer(name, bufferTarget);
    void* mapped = gl.glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length),
                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (mapped != nullptr)
        memset(mapped, 0, static_cast<size_t>(length / 4) * 4);
    BindBuffer(name, bufferTarget);
    gl.glUnmapBuffer(target);
}

void GLStateCache::DeleteBuffer(uint32_t& name)
{
    if (name == 0 || name == kDeletedName)
        return;
    const GLDeviceCaps& caps = *m_Caps;
    if (m_Buffers[1] == name)
        BindArrayBuffer(0);
    if (m_Buffers[0] == name)
        BindElementArrayBuffer(0);
    if (caps.hasCopyBuffer)
    {
        if (m_Buffers[3] == name)
            BindBufferSlot(3, GL_COPY_READ_BUFFER, 0);
        if (m_Buffers[2] == name)
            BindBufferSlot(2, GL_COPY_WRITE_BUFFER, 0);
    }
    if (m_GraphicsCaps != nullptr && m_GraphicsCaps->hasComputeShaders && m_Buffers[4] == name)
        BindBufferSlot(4, GL_DISPATCH_INDIRECT_BUFFER, 0);
    if (caps.hasDrawIndirect && m_Buffers[5] == name)
        BindBufferSlot(5, GL_DRAW_INDIRECT_BUFFER, 0);

    auto unbindIndexed = [this, name](uint32_t* slots, int count, GLenum target) {
        for (int index = 0; index < count; ++index)
        {
            if (slots[index] == name)
            {
                slots[index] = 0;
                gl.glBindBufferBase(target, static_cast<GLuint>(index), 0);
            }
        }
    };
    unbindIndexed(m_UniformBuffers, kGLMaxUniformBufferBindings, GL_UNIFORM_BUFFER);
    unbindIndexed(m_TransformFeedbackBuffers, kGLMaxTransformFeedbackBuffers, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindIndexed(m_StorageBuffers, kGLMaxShaderStorageBufferBindings, GL_SHADER_STORAGE_BUFFER);
    unbindIndexed(m_AtomicCounterBuffers, kGLMaxAtomicCounterBufferBindings, GL_ATOMIC_COUNTER_BUFFER);

    const GLuint deleted = name;
    gl.glDeleteBuffers(1, &deleted);
    name = kDeletedName;
}

// --- Usage kinds ---

uint32_t GetDataBufferUsageHint(int usage)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        ConsolePrintf(kInvalidUsageFormat, usage);
        return GL_DYNAMIC_DRAW;
    }
    return kUsageRows[usage].hint;
}

int GetDataBufferTarget(const GLStateCache& cache, int usage)
{
    const GLDeviceCaps& caps = *cache.GetDeviceCaps();
    const bool ownTargets = caps.isMaliCopy || !caps.hasCopyBuffer;
    switch (kUsageRows[usage].targetClass)
    {
        case kTargetVertex: return ownTargets ? 1 : 2;
        case kTargetIndex: return ownTargets ? 0 : 2;
        default: return caps.hasCopyBuffer ? 2 : 1;
    }
}

// --- DataBufferGLES ---

GLStateCache& DataBufferGLES::Cache() const
{
    return m_Pool->GetCache();
}

int DataBufferGLES::Target() const
{
    return GetDataBufferTarget(Cache(), m_Usage);
}

void DataBufferGLES::Init(BufferPoolGLES* pool, int size, int usage, bool zeroFill)
{
    m_Pool = pool;
    m_Name = 0;
    m_Size = size;
    m_Usage = usage;
    m_UsageHint = GetDataBufferUsageHint(usage);
    m_Allocated = false;
    m_MappedReadOnly = false;
    m_AllocationFrame = 0;
    m_WriteFrame = 0;
    m_UseFrame = 0;
    if (zeroFill)
    {
        AllocateStorage(size, nullptr);
        Cache().ClearBuffer(m_Name, Target(), 0, size);
    }
}

void DataBufferGLES::Reserve(int size)
{
    if (!m_Allocated || size > m_Size)
        AllocateStorage(size, nullptr);
}

void DataBufferGLES::AllocateStorage(int size, const void* data)
{
    if (size < 0)
        return;
    GLStateCache& cache = Cache();
    if (m_Name != 0)
        cache.SetBufferData(m_Name, Target(), size, data, m_UsageHint);
    else
        m_Name = cache.CreateBuffer(Target(), size, data, m_UsageHint);
    m_Size = size;
    m_Allocated = true;
    m_AllocationFrame = m_Pool->GetFrame();
}

void DataBufferGLES::Upload(int offset, int size, const void* data)
{
    if (!m_Allocated)
    {
        if (offset == 0 && size == m_Size)
        {
            AllocateStorage(size, data);
            return;
        }
        AllocateStorage(m_Size, nullptr);
    }
    if (data != nullptr)
        Cache().SetBufferSubData(m_Name, Target(), offset, size, data);
    RecordWrite();
}

void* DataBufferGLES::Map(int offset, int length, uint32_t access)
{
    if (!m_Allocated)
        AllocateStorage(m_Size, nullptr);
    void* mapped = Cache().MapBufferRange(m_Name, Target(), offset, length, access);
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return mapped;
}

void DataBufferGLES::FlushMappedRange(int offset, int length)
{
    GLStateCache& cache = Cache();
    if (!cache.GetDeviceCaps()->hasMapBufferRange)
        return;
    cache.FlushMappedBufferRange(m_Name, Target(), offset, length);
}

void DataBufferGLES::Unmap()
{
    Cache().UnmapBuffer(m_Name, Target());
    if (!m_MappedReadOnly)
        RecordWrite();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, int sourceOffset, int offset, int size)
{
    if (!m_Allocated)
        AllocateStorage(m_Size, nullptr);
    Cache().CopyBufferSubData(source.m_Name, m_Name, sourceOffset, offset, size);
    RecordWrite();
}

void DataBufferGLES::RecordWrite()
{
    m_WriteFrame = m_Pool->GetFrame();
}

bool DataBufferGLES::IsInFlight() const
{
    return m_Pool->GetFrame() >= m_UseFrame && m_Pool->GetCompletedFrame() < m_UseFrame;
}

void DataBufferGLES::Release()
{
    m_Pool->Release(this);
}

// --- BufferPoolGLES ---

BufferPoolGLES::BufferPoolGLES(GLStateCache& cache) : m_Cache(cache) {}

// A larger size never has a smaller class, so the classes after a request's own hold only larger
// sizes, in class order.
int BufferPoolGLES::SizeClassOf(int size)
{
    constexpr int kSubClassCount = 1 << kSubClassBits;
    if (size < kSubClassCount)
        return size > 0 ? size : 0;
    const int shift = 31 - __builtin_clz(static_cast<uint32_t>(size)) - kSubClassBits;
    return ((shift + 1) << kSubClassBits) + ((size >> shift) & (kSubClassCount - 1));
}

BufferPoolGLES::~BufferPoolGLES()
{
    Clear();
}

DataBufferGLES* BufferPoolGLES::Acquire(int size, int usage, bool zeroFill)
{
    if (size < 0 || usage < 0 || usage >= kDataBufferUsageCount)
        return nullptr;
    // The smallest free size at least as large (the earliest released among equals): in the
    // request's size class, else the first of the next class that holds any. Only classes up to
    // that of the largest size still served can hold it.
    const int64_t servedBelow = (3 * static_cast<int64_t>(size)) / 2;
    dynamic_array<FreeEntry>* classes = m_Free[usage];
    const int sizeClass = SizeClassOf(size);
    dynamic_array<FreeEntry>* list = &classes[sizeClass];
    size_t found = LowerBound(*list, size);
    if (found == list->size())
    {
        const int64_t largestServed = servedBelow - 1 < INT32_MAX ? servedBelow - 1 : INT32_MAX;
        const int lastClass = SizeClassOf(static_cast<int>(largestServed > size ? largestServed : size));
        found = 0;
        list = nullptr;
        for (int next = sizeClass + 1; next <= lastClass; ++next)
        {
            if (!classes[next].empty())
            {
                list = &classes[next];
                break;
            }
        }
    }
    if (list != nullptr && static_cast<int64_t>((*list)[found].size) < servedBelow)
    {
        DataBufferGLES* buffer = (*list)[found].buffer;
        list->erase(list->begin() + found);
        if (zeroFill)
        {
            // A reused buffer that never got storage gets it before it is cleared.
            if (!buffer->m_Allocated)
                buffer->AllocateStorage(buffer->m_Size, nullptr);
            m_Cache.ClearBuffer(buffer->m_Name, buffer->Target(), 0, buffer->m_Size);
        }
        return buffer;
    }
    void* memory = NewWithLabel(sizeof(DataBufferGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    DataBufferGLES* buffer = new (memory) DataBufferGLES();
    buffer->Init(this, size, usage, zeroFill);
    return buffer;
}

void BufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        InsertFree(buffer);
}

void BufferPoolGLES::InsertFree(DataBufferGLES* buffer)
{
    dynamic_array<FreeEntry>& list = m_Free[buffer->m_Usage][SizeClassOf(buffer->m_Size)];
    // Upper bound, so that equal sizes stay in release order.
    size_t low = 0;
    size_t high = list.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (list[middle].size <= buffer->m_Size)
            low = middle + 1;
        else
            high = middle;
    }
    list.insert(list.begin() + low, FreeEntry{buffer->m_Size, buffer});
}

int BufferPoolGLES::GetFreeCount(int usage) const
{
    size_t count = 0;
    for (const dynamic_array<FreeEntry>& list : m_Free[usage])
        count += list.size();
    return static_cast<int>(count);
}

void BufferPoolGLES::AdvanceFrame()
{
    const GLDeviceCaps& caps = *m_Cache.GetDeviceCaps();
    if (caps.hasFenceSync)
    {
        while (!m_Fences.empty())
        {
            const Fence fence = m_Fences[0];
            GLsync sync = static_cast<GLsync>(fence.sync);
            if (m_Cache.gl.glClientWaitSync(sync, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = fence.frame;
            m_Cache.gl.glDeleteSync(sync);
            m_Fences.erase(m_Fences.begin());
        }
        GLsync sync = m_Cache.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_Fences.push_back(Fence{sync, m_Frame});
    }
    else
        ++m_CompletedFrame;
    ++m_Frame;
    if (m_FrameFlags != nullptr)
        *m_FrameFlags |= kGLDirtyNewBufferFrame;

    for (size_t index = 0; index < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[index];
        if (buffer->IsInFlight())
        {
            ++index;
            continue;
        }
        InsertFree(buffer);
        m_Pending[index] = m_Pending.back();
        m_Pending.pop_back();
    }

    if (m_Frame % kCollectionPeriod == 0)
        Collect();
}

void BufferPoolGLES::Collect()
{
    for (auto& kind : m_Free)
    {
        for (dynamic_array<FreeEntry>& list : kind)
        {
            for (size_t index = 0; index < list.size();)
            {
                DataBufferGLES* buffer = list[index].buffer;
                const float age = static_cast<float>(m_Frame - buffer->m_UseFrame);
                const float sizeScore = static_cast<float>(buffer->m_Size) * kSizeScorePerByte;
                const float score = age + (sizeScore < kMaxSizeScore ? sizeScore : kMaxSizeScore);
                if (score >= kCollectionScore && !buffer->IsInFlight())
                {
                    list.erase(list.begin() + index);
                    DestroyBuffer(buffer, true);
                }
                else
                    ++index;
            }
        }
    }
}

void BufferPoolGLES::DestroyBuffer(DataBufferGLES* buffer, bool deleteName)
{
    if (deleteName && buffer->m_Name != 0)
        m_Cache.DeleteBuffer(buffer->m_Name);
    buffer->~DataBufferGLES();
    FreeWithLabel(buffer, kMemGfxDevice);
}

void BufferPoolGLES::Clear()
{
    for (DataBufferGLES* buffer : m_Pending)
        DestroyBuffer(buffer, false);
    m_Pending.clear();
    for (auto& kind : m_Free)
    {
        for (dynamic_array<FreeEntry>& list : kind)
        {
            for (const FreeEntry& entry : list)
                DestroyBuffer(entry.buffer, false);
            list.clear();
        }
    }
}

void BufferPoolGLES::DeleteAll()
{
    for (DataBufferGLES* buffer : m_Pending)
        DestroyBuffer(buffer, true);
    m_Pending.free_memory();
    for (auto& kind : m_Free)
    {
        for (dynamic_array<FreeEntry>& list : kind)
        {
            for (const FreeEntry& entry : list)
                DestroyBuffer(entry.buffer, true);
            list.free_memory();
        }
    }
    // The fence objects die with the context; only the list goes.
    m_Fences.free_memory();
}

// --- The process-wide pool ---

BufferPoolGLES* CreateBufferPool(GLStateCache& cache)
{
    if (g_BufferPool != nullptr)
        return g_BufferPool;
    void* memory = NewWithLabel(sizeof(BufferPoolGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    g_BufferPool = new (memory) BufferPoolGLES(cache);
    return g_BufferPool;
}

BufferPoolGLES* GetBufferPool()
{
    return g_BufferPool;
}

void DestroyBufferPool()
{
    if (g_BufferPool == nullptr)
        return;
    g_BufferPool->DeleteAll();
    g_BufferPool->~BufferPoolGLES();
    FreeWithLabel(g_BufferPool, kMemGfxDevice);
    g_BufferPool = nullptr;
}

void AdvanceBufferPoolFrame()
{
    if (g_BufferPool != nullptr)
        g_BufferPool->AdvanceFrame();
}
