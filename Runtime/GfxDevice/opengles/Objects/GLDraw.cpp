#include "Runtime/GfxDevice/opengles/Objects/GLDraw.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstring>

namespace
{
const char kIllegalWriteRangeMessage[] = "Illegal offset/size in BeginBufferWrite()";

constexpr int kUsageStatic = 0;
constexpr int kUsageDynamic = 1;
constexpr int kUsageStream = 2;
constexpr int kUsageGPUWritten = 3;
// The staging copy's label (the growable byte arrays').
constexpr MemoryLabel kStagingLabel = kMemDynamicArray;
static_assert(ToIndex(kStagingLabel) == 68, "staging copies carry label 68");

void LogIllegalWriteRange()
{
    EmitLogMessage(kIllegalWriteRangeMessage, 0, "", 0, kLogModeError, 0, 0, 0);
}
} // namespace

int GetGeometryBufferDataUsage(int bufferKind, int usage)
{
    if (bufferKind == kGfxBufferIndex)
    {
        if (usage == kUsageStatic)
            return kDataBufferStaticIndex;
        if (usage == kUsageStream)
            return kDataBufferStreamIndex;
        return kDataBufferDynamicIndex;
    }
    if (usage >= kUsageStatic && usage <= kUsageGPUWritten)
        return kDataBufferStaticVertex + usage;
    return kDataBufferDynamicVertex;
}

GeometryBufferGLES::GeometryBufferGLES(GfxBufferKind kind, BufferPoolGLES& pool)
    : GfxBuffer(kind), m_Pool(pool),
      m_DataUsage(kind == kGfxBufferIndex ? kDataBufferStaticIndex : kDataBufferStaticVertex), m_Staging(kStagingLabel)
{
}

GeometryBufferGLES::~GeometryBufferGLES()
{
    ReleaseData();
}

void GeometryBufferGLES::ReleaseData()
{
    if (m_Data == nullptr)
        return;
    m_Data->Release();
    m_Data = nullptr;
}

void GeometryBufferGLES::Update(int usage, uint32_t callerValue, int size, const void* data)
{
    if (size < 0)
        return;
    m_Mode = callerValue;
    if (static_cast<uint32_t>(usage) != m_Usage)
    {
        m_Usage = static_cast<uint32_t>(usage);
        m_DataUsage = GetGeometryBufferDataUsage(static_cast<int>(m_Kind), usage);
        ReleaseData();
    }
    m_Size = static_cast<uint32_t>(size);
    // A buffer the GPU may still read is orphaned into the pool, not re-specified.
    if (m_Data != nullptr && (m_Data->GetSize() < size || m_Data->IsInFlight()))
        ReleaseData();
    if (m_Data == nullptr)
    {
        m_Data = m_Pool.Acquire(size, m_DataUsage, false);
        if (m_Data == nullptr)
            return;
        if (m_DataUsage == kDataBufferGPUVertex)
            m_Data->Reserve(size);
    }
    m_Data->Upload(0, size, data);
}

void GeometryBufferGLES::EnsureWritable(int size)
{
    if (m_Data != nullptr && (m_Data->GetSize() < size || m_Data->IsInFlight()))
        ReleaseData();
    if (m_Data != nullptr)
        return;
    m_Data = m_Pool.Acquire(size, m_DataUsage, false);
    if (m_Data != nullptr && m_DataUsage == kDataBufferGPUVertex)
        m_Data->Reserve(size);
}

void* GeometryBufferGLES::BeginWrite(size_t offset, size_t size)
{
    const size_t stored = m_Size;
    // Callers compute ranges from script data: nothing outside the stored size is handed out.
    if (offset > stored || (size != 0 && size > stored - offset))
    {
        LogIllegalWriteRange();
        return nullptr;
    }
    if (size == 0)
        size = stored - offset;
    if (size == 0)
        return nullptr;
    const bool mapping = m_Pool.GetCache().GetDeviceCaps()->hasMapBufferRange;
    m_Mapped = mapping ? 1 : 0;
    m_Writing = 0;
    void* pointer = nullptr;
    if (mapping)
    {
        const int begin = static_cast<int>(offset);
        const int length = static_cast<int>(size);
        if (m_Usage == kUsageDynamic)
        {
            EnsureWritable(begin + length);
            if (m_Data == nullptr)
                return nullptr;
            pointer = m_Data->Map(begin, length,
                                  GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                                      GL_MAP_UNSYNCHRONIZED_BIT);
        }
        else if (m_Usage == kUsageStream)
        {
            // A write from the start renews the whole buffer; later pieces of the same frame
            // append to it.
            if (offset == 0)
                EnsureWritable(static_cast<int>(stored));
            else if (m_Data == nullptr || m_Data->GetSize() < begin + length)
                EnsureWritable(static_cast<int>(stored));
            if (m_Data == nullptr)
                return nullptr;
            pointer = m_Data->Map(begin, length, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        }
        else
        {
            m_Mapped = 0;
            return nullptr;
        }
        if (pointer == nullptr)
        {
            // Nothing mapped: close what GL may have opened.
            m_Data->Unmap();
            m_Mapped = 0;
            return nullptr;
        }
    }
    else
    {
        if (m_Staging.size() < stored)
            m_Staging.resize_uninitialized(stored);
        pointer = m_Staging.data() + offset;
    }
    m_WriteOffset = offset;
    m_WriteSize = size;
    m_Writing = 1;
    return pointer;
}

void GeometryBufferGLES::EndWrite(size_t written)
{
    if (m_Writing == 0)
        return;
    m_Writing = 0;
    const bool legal = written <= m_WriteSize;
    if (!legal)
        LogIllegalWriteRange();
    if (m_Mapped != 0)
    {
        if (legal && written > 0)
            m_Data->FlushMappedRange(0, static_cast<int>(written));
        m_Data->Unmap();
        m_Mapped = 0;
        return;
    }
    if (!legal)
        return;
    // The GL buffer keeps the whole stored size, not only up to the end of this write.
    const size_t end = m_WriteOffset + written;
    EnsureWritable(static_cast<int>(end > m_Size ? end : m_Size));
    if (m_Data != nullptr && written > 0)
        m_Data->Upload(static_cast<int>(m_WriteOffset), static_cast<int>(written), m_Staging.data() + m_WriteOffset);
    if (m_Usage == kUsageStatic)
    {
        m_Staging.free_memory();
    }
}

uint32_t GetDrawPrimitiveCount(int topology, uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return count >= 2 ? count - 2 : 0;
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return count >= 1 ? count - 1 : 0;
    case kPrimitivePoints: return count;
    default: return 0;
    }
}

GLVertexDeclarationCache::~GLVertexDeclarationCache()
{
    ReleaseAll();
}

VertexDeclaration* GLVertexDeclarationCache::CreateDeclaration(const Key& key)
{
    void* memory = ZANTH_MALLOC(kMemGfxDevice, kKeySize);
    if (memory == nullptr)
        return nullptr;
    memcpy(memory, key.bytes, kKeySize);
    return static_cast<VertexDeclaration*>(memory);
}

void GLVertexDeclarationCache::ReleaseDeclaration(VertexDeclaration* declaration)
{
    ZANTH_FREE(kMemGfxDevice, declaration);
}
