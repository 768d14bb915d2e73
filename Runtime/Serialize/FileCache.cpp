#include "Runtime/Serialize/FileCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
const char kMemoryBlockCachePathName[] = "none";

uint32_t RoundBlockSize(uint32_t blockSize)
{
    if (blockSize < 4)
        return 4;
    return blockSize > 0xFFFFFFFCu ? 0xFFFFFFFCu : (blockSize + 3) & ~3u;
}

void ReportFailedRead(const std::string& path, uint32_t size, uint32_t position)
{
    // A file opened before the read thread started would otherwise fail with no hint of the cause.
    const char* format = GetAsyncReadManager() != nullptr ? kFileCacheReadFailedFormat : kFileCacheNoReadThreadFormat;
    EmitLogMessage(FormatString(format, size, position, path.c_str()).c_str(), 0, "", 0, kSerializeLogModeError, 0, 0, 0);
}
}

// ---------------------------------------------------------------------------------------------
// FileCacheReader

FileCacheReader::FileCacheReader(const char* path, uint32_t blockSize)
    : m_BlockSize(RoundBlockSize(blockSize)), m_FileSize(0), m_Path(ResolveAbsolutePath(path != nullptr ? path : ""))
{
    FileEntry entry(m_Path.c_str());
    uint64_t size = entry.Size();
    if (size > 0xFFFFFFFFu)
        EmitLogMessage(FormatString(kFileCacheTooLargeFormat, m_Path.c_str()).c_str(), 0, "", 0,
                       kSerializeLogModeError, 0, 0, 0);
    else
        m_FileSize = static_cast<uint32_t>(size);

    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        m_Slots[slot].data = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemFile, m_BlockSize, 16));
        m_Slots[slot].block = -1;
        m_Slots[slot].locked = 0;
        m_SlotCommands[slot].path = m_Path.c_str();
    }
    m_DirectCommand.path = m_Path.c_str();
}

FileCacheReader::~FileCacheReader()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        Wait(m_SlotCommands[slot]);
        ZANTH_FREE(kMemFile, m_Slots[slot].data);
    }
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseFileSync(m_Path.c_str());
}

bool FileCacheReader::ReadBlockAsync(int block, AsyncReadCommand& command, int slot)
{
    uint64_t offset = uint64_t(static_cast<uint32_t>(block)) * m_BlockSize;
    if (block < 0 || offset >= m_FileSize || m_Slots[slot].data == nullptr)
        return false;
    uint32_t remaining = m_FileSize - static_cast<uint32_t>(offset);
    command.buffer = m_Slots[slot].data;
    command.size = remaining < m_BlockSize ? remaining : m_BlockSize;
    command.offset = static_cast<uint32_t>(offset);
    command.kind = kAsyncReadKindRead;
    m_Slots[slot].block = block;
    Queue(command);
    return true;
}

void FileCacheReader::LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end)
{
    *begin = nullptr;
    *end = nullptr;
    // Slots that hold nothing say -1; no block of that number exists to be found there.
    if (block < 0)
        return;
    int current;
    if (m_Slots[0].block == block)
        current = 0;
    else if (m_Slots[1].block == block)
        current = 1;
    else
    {
        current = ChooseSlotFor(block);
        if (!ReadBlockAsync(block, m_SlotCommands[current], current))
            return;
    }

    int other = 1 - current;
    if (!IsBusy(m_SlotCommands[other]) && m_Slots[other].block != block + 1)
        ReadBlockAsync(block + 1, m_SlotCommands[other], other);

    AsyncReadCommand& command = m_SlotCommands[current];
    Wait(command);
    CacheSlot& held = m_Slots[current];
    if (command.status.load(std::memory_order_acquire) != kAsyncReadDone)
    {
        // The buffer may hold part of this block or all of an earlier one: neither may be mistaken
        // for this block's bytes.
        ReportFailedRead(m_Path, command.size, command.offset);
        memset(held.data, 0, command.size);
    }
    held.locked = 1;
    *begin = held.data;
    *end = held.data + command.size;
}

void FileCacheReader::UnlockCacheBlock(int block)
{
    for (CacheSlot& slot : m_Slots)
    {
        if (slot.block == block && slot.locked == 1)
        {
            slot.locked = 0;
            return;
        }
    }
}

void FileCacheReader::DirectRead(void* buffer, uint32_t position, uint32_t size)
{
    if (m_FileSize - position < size)
        EmitLogMessage(kFileCacheDirectReadPastEnd, 0, "", 0, kSerializeLogModeAssertion, 0, 0, 0);
    m_DirectCommand.buffer = buffer;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    m_DirectCommand.kind = kAsyncReadKindRead;
    Queue(m_DirectCommand);
    Wait(m_DirectCommand);
    if (m_DirectCommand.status.load(std::memory_order_acquire) != kAsyncReadDone)
    {
        ReportFailedRead(m_Path, size, position);
        memset(buffer, 0, size);
    }
}

bool FileCacheReader::ReadRangeDirect(void* buffer, uint32_t position, uint32_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        return false;
    if (size == 0)
        return true;
    m_DirectCommand.buffer = buffer;
    m_DirectCommand.size = size;
    m_DirectCommand.offset = position;
    m_DirectCommand.kind = kAsyncReadKindRead;
    Queue(m_DirectCommand);
    Wait(m_DirectCommand);
    return m_DirectCommand.status.load(std::memory_order_acquire) == kAsyncReadDone;
}

bool FileCacheReader::IsBusy(const AsyncReadCommand& command)
{
    return command.status.load(std::memory_order_acquire) == kAsyncReadQueued;
}

void FileCacheReader::Queue(AsyncReadCommand& command)
{
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
    {
        // Nobody would ever serve it; it fails at once like a read the manager could not make.
        command.status.store(kAsyncReadFailed, std::memory_order_release);
        return;
    }
    manager->Request(command);
}

void FileCacheReader::Wait(AsyncReadCommand& command)
{
    if (!IsBusy(command))
        return;
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitDone(command);
}

int FileCacheReader::ChooseSlotFor(int block)
{
    (void)block;
    // Slot 1 first, so that the prefetch of the following block lands in slot 0; lock states are not
    // consulted, since one block is locked at a time.
    if (!IsBusy(m_SlotCommands[1]))
        return 1;
    if (!IsBusy(m_SlotCommands[0]))
        return 0;
    Wait(m_SlotCommands[0]);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// MemoryBlockCacheReader

MemoryBlockCacheReader::MemoryBlockCacheReader(uint8_t* const* blocks, uint32_t length, uint32_t blockSize)
    : m_Blocks(blocks), m_Length(blocks != nullptr ? length : 0), m_BlockSize(RoundBlockSize(blockSize))
{
}

void MemoryBlockCacheReader::DirectRead(void* buffer, uint32_t position, uint32_t size)
{
    ReadThroughBlocks(*this, buffer, position, size);
}

void MemoryBlockCacheReader::LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end)
{
    *begin = nullptr;
    *end = nullptr;
    uint64_t start = uint64_t(static_cast<uint32_t>(block)) * m_BlockSize;
    if (block < 0 || start >= m_Length)
        return;
    uint32_t remaining = m_Length - static_cast<uint32_t>(start);
    *begin = m_Blocks[block];
    *end = *begin + (remaining < m_BlockSize ? remaining : m_BlockSize);
}

std::string MemoryBlockCacheReader::GetPathName() const
{
    return kMemoryBlockCachePathName;
}

const void* MemoryBlockCacheReader::GetAddressOfMemory()
{
    return m_Length != 0 ? m_Blocks[0] : nullptr;
}

// ---------------------------------------------------------------------------------------------

bool ReadThroughBlocks(CacheReaderBase& cache, void* buffer, uint32_t position, uint32_t size)
{
    if (size == 0)
        return true;
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t blockSize = static_cast<uint32_t>(cache.GetCacheBlockSize());
    uint64_t first = position;
    uint64_t last = first + size;
    bool complete = true;
    for (uint64_t block = first / blockSize; block <= (last - 1) / blockSize; ++block)
    {
        uint64_t blockStart = block * blockSize;
        uint64_t from = first > blockStart ? first : blockStart;
        uint64_t to = last < blockStart + blockSize ? last : blockStart + blockSize;
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        cache.LockCacheBlock(static_cast<int>(block), &begin, &end);
        uint64_t available = begin != nullptr && end > begin ? uint64_t(end - begin) : 0;
        uint64_t inBlockFrom = from - blockStart;
        uint64_t inBlockTo = to - blockStart;
        uint64_t copyEnd = inBlockTo < available ? inBlockTo : available;
        if (copyEnd > inBlockFrom)
            memcpy(destination + (from - first), begin + inBlockFrom, static_cast<size_t>(copyEnd - inBlockFrom));
        else
            copyEnd = inBlockFrom;
        if (copyEnd < inBlockTo)
        {
            memset(destination + (copyEnd + blockStart - first), 0, static_cast<size_t>(inBlockTo - copyEnd));
            complete = false;
        }
        cache.UnlockCacheBlock(static_cast<int>(block));
    }
    return complete;
}
