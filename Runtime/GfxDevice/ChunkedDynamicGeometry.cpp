#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/PowerOfTwo.h"

#include <cstring>

namespace
{
// Main-thread handles use the list of their frame's parity, so the main thread can fill frame
// n + 1 while the render thread still draws frame n; render-thread handles have the third.
enum
{
    kEvenFrameRecords = 0,
    kOddFrameRecords = 1,
    kRenderThreadRecords = 2,
    kRecordListCount = 3,
};
typedef dynamic_array<ChunkedDynamicGeometryRecord> RecordList;
constinit RecordList* g_RecordLists[kRecordListCount] = {};

constexpr int kStreamCapacity = 4;
constexpr uint32_t kInitialChunkCapacity = 8;
constexpr uint32_t kReservedRecords = 64;

ChunkedDynamicGeometryRecord NewRecord()
{
    ChunkedDynamicGeometryRecord record;
    memset(&record, 0, sizeof(record));
    record.primitiveType = -1;
    return record;
}

RecordList& RecordListFor(const DynamicGeometryChunk& handle)
{
    if (handle.renderThread != 0)
        return *g_RecordLists[kRenderThreadRecords];
    return *g_RecordLists[(handle.frame & 1u) != 0 ? kOddFrameRecords : kEvenFrameRecords];
}

ChunkedDynamicGeometryRecord* FindRecord(const DynamicGeometryChunk& handle)
{
    if (handle.id < 0)
        return nullptr;
    RecordList& list = RecordListFor(handle);
    return static_cast<size_t>(handle.id) < list.size() ? &list[static_cast<size_t>(handle.id)] : nullptr;
}

uint32_t RoundUpToStride(uint32_t offset, uint32_t stride)
{
    if (stride == 0)
        return offset;
    const uint64_t rounded = (static_cast<uint64_t>(offset) + stride - 1) / stride * stride;
    return rounded > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
}

void CreateRecordListsEntry(void*)
{
    CreateDynamicGeometryRecordLists();
}

void DestroyRecordListsEntry(void*)
{
    for (RecordList*& list : g_RecordLists)
    {
        if (list != nullptr)
            ZANTH_DELETE(list, kMemDynamicArray);
        list = nullptr;
    }
}

RuntimeInitCleanupRegistrar g_DynamicGeometryRecordListsRegistrar(&CreateRecordListsEntry, &DestroyRecordListsEntry,
                                                                   0, nullptr);
} // namespace

void CreateDynamicGeometryRecordLists()
{
    for (RecordList*& list : g_RecordLists)
    {
        if (list == nullptr)
            list = ZANTH_NEW(RecordList, kMemDynamicArray)(kMemDynamicArray);
    }
}

ChunkedDynamicGeometry::ChunkedDynamicGeometry(GfxDevice* device, bool hasNativeQuads, int mode,
                                               uint32_t minimumVertexChunkSize, uint32_t minimumIndexChunkSize)
    : DynamicGeometry(hasNativeQuads), m_Device(device), m_Mode(mode), m_VertexChunks(kMemDefault),
      m_IndexChunks(kMemDefault), m_MinimumVertexChunkSize(minimumVertexChunkSize),
      m_MinimumIndexChunkSize(minimumIndexChunkSize)
{
    m_VertexChunks.reserve(kInitialChunkCapacity);
    m_IndexChunks.reserve(kInitialChunkCapacity);
    CreateDynamicGeometryRecordLists();
    for (RecordList* list : g_RecordLists)
    {
        list->set_memory_label(kMemRenderer);
        list->reserve(kReservedRecords);
    }
}

ChunkedDynamicGeometry::~ChunkedDynamicGeometry()
{
    for (GfxBuffer* chunk : m_VertexChunks)
        m_Device->DeleteBuffer(chunk);
    for (GfxBuffer* chunk : m_IndexChunks)
        m_Device->DeleteBuffer(chunk);
    for (RecordList* list : g_RecordLists)
    {
        if (list != nullptr)
            list->free_memory();
    }
}

void ChunkedDynamicGeometry::BeginFrame(uint32_t frame)
{
    DynamicGeometry::BeginFrame(frame);
    g_RecordLists[(frame & 1u) != 0 ? kOddFrameRecords : kEvenFrameRecords]->clear();
    g_RecordLists[kRenderThreadRecords]->clear();
    if (m_CurrentVertexChunk != -1)
        m_CurrentVertexChunk = 0;
    if (m_CurrentIndexChunk != -1)
        m_CurrentIndexChunk = 0;
    m_VertexWriteOffset = 0;
    m_IndexWriteOffset = 0;
}

DynamicGeometryChunkInfo* ChunkedDynamicGeometry::GetChunkInfo(const DynamicGeometryChunk& handle, bool create)
{
    if (handle.id < 0)
        return nullptr;
    RecordList& list = RecordListFor(handle);
    const size_t index = static_cast<size_t>(handle.id);
    if (create && index >= list.size())
    {
        if (index + 1 > list.capacity())
            list.reserve(index + 1 > 2 * list.capacity() ? index + 1 : 2 * list.capacity());
        list.resize(index + 1, NewRecord());
    }
    return index < list.size() ? &list[index] : nullptr;
}

void* ChunkedDynamicGeometry::AllocateVertices(uint32_t bytes, const DynamicGeometryChunk& handle)
{
    ChunkedDynamicGeometryRecord* record = FindRecord(handle);
    if (record == nullptr)
        return nullptr;
    const ChunkCursor cursor = {m_VertexChunks, m_VertexWriteOffset, m_CurrentVertexChunk, m_MinimumVertexChunkSize,
                                false};
    return Allocate(cursor, bytes, *record, record->vertexBuffer);
}

void* ChunkedDynamicGeometry::AllocateIndices(uint32_t bytes, const DynamicGeometryChunk& handle)
{
    ChunkedDynamicGeometryRecord* record = FindRecord(handle);
    if (record == nullptr)
        return nullptr;
    const ChunkCursor cursor = {m_IndexChunks, m_IndexWriteOffset, m_CurrentIndexChunk, m_MinimumIndexChunkSize, true};
    return Allocate(cursor, bytes, *record, record->indexBuffer);
}

void* ChunkedDynamicGeometry::Allocate(const ChunkCursor& cursor, uint32_t bytes, ChunkedDynamicGeometryRecord& record,
                                       GfxBuffer*& placed)
{
    if (m_Mode == kModeAppend && cursor.current != -1)
    {
        // Index pieces are aligned to the vertex stride too: the record's offsets stay in step.
        cursor.writeOffset = RoundUpToStride(cursor.writeOffset, static_cast<uint32_t>(record.stride));
        const GfxBuffer* chunk = cursor.chunks[static_cast<size_t>(cursor.current)];
        if (static_cast<uint64_t>(cursor.writeOffset) + bytes >= chunk->m_Size)
        {
            ++cursor.current;
            cursor.writeOffset = 0;
        }
    }
    else
    {
        ++cursor.current;
        cursor.writeOffset = 0;
    }
    if (static_cast<size_t>(cursor.current) == cursor.chunks.size())
    {
        GfxBuffer* created = cursor.index ? m_Device->CreateIndexBuffer() : m_Device->CreateVertexBuffer();
        if (created == nullptr)
        {
            --cursor.current;
            return nullptr;
        }
        if (cursor.chunks.size() == cursor.chunks.capacity())
            cursor.chunks.reserve(cursor.chunks.capacity() != 0 ? 2 * cursor.chunks.capacity() : 1);
        cursor.chunks.push_back(created);
    }
    GfxBuffer* chunk = cursor.chunks[static_cast<size_t>(cursor.current)];
    const uint32_t need = bytes > cursor.minimumSize ? bytes : cursor.minimumSize;
    if (!FitChunk(chunk, need))
        return nullptr;
    placed = chunk;
    return m_Device->BeginBufferWrite(chunk, cursor.writeOffset, bytes);
}

bool ChunkedDynamicGeometry::FitChunk(GfxBuffer* chunk, uint32_t need)
{
    const bool exactSizes = m_Mode == kModeExact || m_Mode == 4;
    uint64_t size = chunk->m_Size;
    if (exactSizes ? size != need : size < need)
    {
        const uint64_t grown = exactSizes ? need : (need <= 1 ? need : NextPowerOfTwo(need));
        // A device buffer takes a signed 32-bit size.
        if (grown <= 0x7FFFFFFFu)
            m_Device->UpdateBuffer(chunk, m_Mode, 1, static_cast<int>(grown), nullptr, 0);
        size = chunk->m_Size;
    }
    return size >= need;
}

void ChunkedDynamicGeometry::CommitChunk(const DynamicGeometryChunk& handle, uint32_t vertexCount, uint32_t indexCount)
{
    ChunkedDynamicGeometryRecord* record = FindRecord(handle);
    if (record == nullptr)
        return;
    const uint32_t vertexBytes = vertexCount * static_cast<uint32_t>(record->stride);
    const uint32_t indexBytes = 2 * indexCount;
    record->vertexByteOffset = m_VertexWriteOffset;
    m_VertexWriteOffset += vertexBytes;
    record->indexByteOffset = m_IndexWriteOffset;
    m_IndexWriteOffset += indexBytes;
    if (record->vertexBuffer != nullptr)
        m_Device->EndBufferWrite(record->vertexBuffer, vertexBytes);
    if (record->indexBuffer != nullptr)
        m_Device->EndBufferWrite(record->indexBuffer, indexBytes);
}

void ChunkedDynamicGeometry::DrawRanges(const DynamicGeometryChunk& handle, const void* channelAssigns,
                                        uint32_t channelMask, VertexDeclaration* declaration,
                                        DrawBuffersRange* records, int recordCount, uint32_t stride)
{
    const ChunkedDynamicGeometryRecord* record = FindRecord(handle);
    if (record == nullptr)
        return;
    uint32_t largestVertex = 0;
    for (int i = 0; i < recordCount; ++i)
    {
        DrawBuffersRange& range = records[i];
        // A stride of 0 (every vertex read from one place) keeps the vertex numbers as given.
        if (record->indexBuffer != nullptr)
        {
            range.firstIndexByte += record->indexByteOffset;
            if (stride != 0)
                range.baseVertex = static_cast<uint32_t>(
                    (static_cast<uint64_t>(range.baseVertex) + record->vertexByteOffset + stride - 1) / stride);
        }
        else if (stride != 0)
        {
            range.firstVertex = static_cast<uint32_t>(
                (static_cast<uint64_t>(range.firstVertex) + record->vertexByteOffset + stride - 1) / stride);
        }
        const uint32_t end = range.firstVertex + range.baseVertex + range.vertexCount;
        if (end > largestVertex)
            largestVertex = end;
    }
    VertexStream streams[kStreamCapacity] = {{record->vertexBuffer, stride}};
    uint32_t streamCount = 1;
    uint32_t requiredChannels = 0;
    if (channelAssigns != nullptr)
        memcpy(&requiredChannels, channelAssigns, sizeof(requiredChannels));
    AddDefaultChannelStreams(*m_Device, streams, streamCount, kStreamCapacity, largestVertex, requiredChannels,
                             channelMask);
    m_Device->DrawBuffers(record->indexBuffer, streams, static_cast<int>(streamCount), records, recordCount,
                          declaration, channelAssigns);
}
