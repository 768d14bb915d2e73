#include "Runtime/AssetBundles/Archive/ThreadedPipeStorage.h"

#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>
#include <new>

ThreadedPipeStorage::ThreadedPipeStorage(MemoryLabel label)
    : DataStorage(label), m_AllocatedBlocks(0), m_BlockSize(kDefaultBlockSize), m_BlockLimit(kDefaultBlockLimit),
      m_Unlimited(true), m_WriteFill(0), m_CurrentWriteBlock(nullptr), m_WritingFinished(false), m_ReleasedBytes(0),
      m_QueuedBytes(0), m_ProducerDestroying(false), m_ProducerStop(false), m_ConsumerDestroying(false), m_ConsumerStop(false)
{
    m_Queue.reserve(kDefaultBlockLimit);
    m_FreeList.reserve(kDefaultBlockLimit);
}

ThreadedPipeStorage::~ThreadedPipeStorage()
{
    m_ProducerDestroying.store(true);
    m_ProducerStop.store(true);
    m_BlockFreed.Signal();
    m_ConsumerDestroying.store(true);
    m_ConsumerStop.store(true);
    m_DataQueued.Signal();
    if (m_CurrentWriteBlock != nullptr)
        FreeWithLabel(m_CurrentWriteBlock, m_Label);
    for (uint8_t* block : m_Queue)
        FreeWithLabel(block, m_Label);
    for (uint8_t* block : m_FreeList)
        FreeWithLabel(block, m_Label);
}

uint8_t* ThreadedPipeStorage::AllocateBlock()
{
    return static_cast<uint8_t*>(MallocWithLabel(m_BlockSize, 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

uint8_t* ThreadedPipeStorage::AcquireFreeBlock()
{
    m_FreeListMutex.Lock();
    if (m_FreeList.empty())
    {
        if (m_Unlimited || m_AllocatedBlocks < m_BlockLimit)
        {
            ++m_AllocatedBlocks;
            m_FreeListMutex.Unlock();
            return AllocateBlock();
        }
        if (m_ProducerStop.load())
        {
            m_FreeListMutex.Unlock();
            return nullptr;
        }
        for (;;)
        {
            m_FreeListMutex.Unlock();
            if (!m_ProducerStop.load())
                m_BlockFreed.WaitForSignal();
            m_FreeListMutex.Lock();
            if (!m_FreeList.empty())
                break;
            if (m_ProducerStop.load())
            {
                m_FreeListMutex.Unlock();
                return nullptr;
            }
        }
    }
    // The most recently freed block, still warm in the cache.
    uint8_t* block = m_FreeList.back();
    m_FreeList.pop_back();
    m_FreeListMutex.Unlock();
    return block;
}

void ThreadedPipeStorage::QueueCurrentBlock()
{
    Mutex::AutoLock lock(m_QueueMutex);
    m_Queue.push_back(m_CurrentWriteBlock);
    m_QueuedBytes += m_WriteFill;
}

uint64_t ThreadedPipeStorage::Write(uint64_t, uint64_t size, const void* source)
{
    if (m_WritingFinished.load())
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    while (written < size)
    {
        if (m_CurrentWriteBlock == nullptr)
        {
            m_CurrentWriteBlock = AcquireFreeBlock();
            m_WriteFill = 0;
            if (m_CurrentWriteBlock == nullptr)
                return written;
        }
        uint64_t piece = m_BlockSize - m_WriteFill;
        if (piece > size - written)
            piece = size - written;
        memcpy(m_CurrentWriteBlock + m_WriteFill, in + written, static_cast<size_t>(piece));
        m_WriteFill += static_cast<uint32_t>(piece);
        written += piece;
        if (m_WriteFill == m_BlockSize)
        {
            QueueCurrentBlock();
            m_CurrentWriteBlock = nullptr;
            m_WriteFill = 0;
            if (!m_ConsumerStop.load())
                m_DataQueued.Signal();
        }
    }
    return written;
}

uint64_t ThreadedPipeStorage::Read(uint64_t position, uint64_t size, void* destination)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    while (copied < size)
    {
        uint8_t* block = nullptr;
        uint64_t inBlock = 0;
        uint64_t count = 0;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            if (position + copied < m_ReleasedBytes)
                return copied;
            uint64_t offset = position + copied - m_ReleasedBytes;
            uint64_t index = offset / m_BlockSize;
            uint64_t available = offset < m_QueuedBytes ? m_QueuedBytes - offset : 0;
            count = size - copied < available ? size - copied : available;
            if (count != 0 && index < m_Queue.size())
            {
                block = m_Queue[static_cast<size_t>(index)];
                inBlock = offset - index * m_BlockSize;
            }
        }
        if (block != nullptr)
        {
            // Outside the lock: only this consumer releases blocks, so the block stays queued.
            uint64_t piece = m_BlockSize - inBlock < count ? m_BlockSize - inBlock : count;
            memcpy(out + copied, block + inBlock, static_cast<size_t>(piece));
            copied += piece;
            continue;
        }
        if (m_ConsumerStop.load())
            break;
        m_DataQueued.WaitForSignal();
    }
    return copied;
}

uint64_t ThreadedPipeStorage::GetSize()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_ReleasedBytes + m_QueuedBytes;
}

bool ThreadedPipeStorage::LockContiguous(void** memory)
{
    *memory = nullptr;
    return false;
}

void ThreadedPipeStorage::UnlockContiguous(void*) {}

void ThreadedPipeStorage::SetSize(uint64_t) {}

DataStorage* ThreadedPipeStorage::Clone()
{
    return nullptr;
}

void ThreadedPipeStorage::FinishWriting()
{
    if (m_WriteFill != 0)
        QueueCurrentBlock();
    else if (m_CurrentWriteBlock != nullptr)
    {
        // An empty current block goes back to the free list rather than into the stream.
        Mutex::AutoLock lock(m_FreeListMutex);
        m_FreeList.push_back(m_CurrentWriteBlock);
    }
    m_CurrentWriteBlock = nullptr;
    m_WriteFill = 0;
    m_WritingFinished.store(true);
    if (!m_ConsumerStop.load())
        m_DataQueued.Signal();
}

void ThreadedPipeStorage::ReleaseUpTo(uint64_t position)
{
    BlockList taken;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (position < m_ReleasedBytes + m_BlockSize)
            return;
        size_t count = 0;
        // A partly filled last block counts as a whole block, so it is never released here.
        while (count < m_Queue.size() && position >= m_ReleasedBytes + m_BlockSize && m_QueuedBytes >= m_BlockSize)
        {
            taken.push_back(m_Queue[count]);
            ++count;
            m_ReleasedBytes += m_BlockSize;
            m_QueuedBytes -= m_BlockSize;
        }
        m_Queue.erase(m_Queue.begin(), m_Queue.begin() + static_cast<ptrdiff_t>(count));
    }
    if (taken.empty())
        return;
    {
        Mutex::AutoLock lock(m_FreeListMutex);
        m_FreeList.insert(m_FreeList.end(), taken.begin(), taken.end());
    }
    if (!m_ProducerStop.load())
        m_BlockFreed.Signal();
}

void ThreadedPipeStorage::SetBlockSize(uint32_t size)
{
    Mutex::AutoLock lock(m_FreeListMutex);
    if (m_AllocatedBlocks == 0 && size != 0)
        m_BlockSize = size;
}

void ThreadedPipeStorage::SetBlockLimit(uint32_t limit)
{
    Mutex::AutoLock lock(m_FreeListMutex);
    if (limit > m_BlockLimit)
        m_BlockLimit = limit;
}

void ThreadedPipeStorage::SetUnlimited(bool unlimited)
{
    Mutex::AutoLock lock(m_FreeListMutex);
    m_Unlimited = unlimited;
}

void ThreadedPipeStorage::Reset(bool restart)
{
    if (!restart)
    {
        m_ProducerStop.store(true);
        m_BlockFreed.Signal();
        m_ConsumerStop.store(true);
        m_DataQueued.Signal();
        return;
    }
    // Fresh semaphores drop the posts that the stopped sides left behind.
    m_BlockFreed.~Semaphore();
    new (&m_BlockFreed) Semaphore();
    if (!m_ProducerDestroying.load())
        m_ProducerStop.store(false);
    m_DataQueued.~Semaphore();
    new (&m_DataQueued) Semaphore();
    if (!m_ConsumerDestroying.load())
        m_ConsumerStop.store(false);
}

uint32_t ThreadedPipeStorage::GetAllocatedBlockCount()
{
    Mutex::AutoLock lock(m_FreeListMutex);
    return m_AllocatedBlocks;
}

uint32_t ThreadedPipeStorage::GetBlockLimit()
{
    Mutex::AutoLock lock(m_FreeListMutex);
    return m_BlockLimit;
}

uint64_t ThreadedPipeStorage::GetReleasedBytes()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_ReleasedBytes;
}
