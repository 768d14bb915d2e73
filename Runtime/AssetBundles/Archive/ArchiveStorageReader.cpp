#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/DataStorage.h"
#include "Runtime/Files/FileStream.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>

// One decompressed block, or the current window of a streamed block.
struct CachedBlock
{
    int32_t blockIndex = -1;
    // Position inside the block of the first byte held.
    uint32_t windowStart = 0;
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    uint32_t dataCapacity = 0;
    std::atomic<int32_t> users{0};
    // 1 while the entry is filled, or while a streamed block's window is used and moved.
    std::atomic<int32_t> busy{0};
    int32_t useStamp = 0;
    // The stream of a streamed compressed block, begun by the decompressor of streamKind.
    void* streamState = nullptr;
    uint32_t streamKind = 0;
    uint8_t* input = nullptr;
    uint32_t inputLength = 0;
    uint32_t inputCapacity = 0;
    // Bytes of the input already fed to the decompressor.
    uint32_t inputPosition = 0;
    // Stored bytes of the block read so far.
    uint32_t inputConsumed = 0;
};

namespace
{
// Every text the reader can print.
const char kUnableToOpenArchiveFile[] = "Unable to open archive file: %s";
const char kUnableToReadArchiveHeader[] = "Unable to read header from archive file: %s";

// A thread that finds a block another thread is filling looks again after this long.
const double kBusyBlockPollSeconds = 0.010;
// The block size of the gather buffer of an old single stream's directory.
const uint32_t kGatherPieceSize = 8192;

void LogArchiveError(const char* format, const char* path)
{
    char message[1200];
    FormatBuffer(message, sizeof(message), format, path);
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

uint32_t BlockKind(const StorageBlock& block)
{
    return block.flags & kStorageBlockCompressionMask;
}

bool IsStreamed(const StorageBlock& block)
{
    return (block.flags & kStorageBlockStreamed) != 0;
}

// Buffers sized by stored sizes: memory that cannot be had is a failed load, never the
// out-of-memory stop.
bool EnsureBuffer(uint8_t*& buffer, uint32_t& capacity, uint32_t size)
{
    if (capacity >= size && buffer != nullptr)
        return true;
    uint8_t* grown = static_cast<uint8_t*>(MallocWithLabel(size != 0 ? size : 1, 16, kMemFile,
                                                           kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (grown == nullptr)
        return false;
    if (buffer != nullptr)
        FreeWithLabel(buffer, kMemFile);
    buffer = grown;
    capacity = size;
    return true;
}

void FreeCachedBlockBuffers(CachedBlock& entry)
{
    if (entry.data != nullptr)
        FreeWithLabel(entry.data, kMemFile);
    if (entry.input != nullptr)
        FreeWithLabel(entry.input, kMemFile);
    entry.data = nullptr;
    entry.input = nullptr;
    entry.dataCapacity = 0;
    entry.inputCapacity = 0;
}

void InstallArchiveOpenerAtStartup(void*)
{
    InstallArchiveStorageReaderOpener();
}

// The archive layer's start-up registration: the opener exists before the data archive mounts.
RuntimeInitCleanupRegistrar g_ArchiveStorageReaderRegistrar(&InstallArchiveOpenerAtStartup, nullptr, 0, nullptr);
} // namespace

ArchiveStorageReaderInterface* OpenArchiveStorageReader(const FileEntry& file)
{
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize(file, 0) != 0)
    {
        reader->Release();
        return nullptr;
    }
    return reader;
}

void InstallArchiveStorageReaderOpener()
{
    SetArchiveStorageReaderOpener(&OpenArchiveStorageReader);
}

ArchiveStorageReader::ArchiveStorageReader()
    : m_DirectoryKnown(false), m_BufferSizeEstimate(0), m_Usable(false), m_Stream(nullptr), m_OpenCount(0), m_KnownSourceSize(0),
      m_UseStamp(0),
      m_Decompressors(), m_GatherBuffer(nullptr), m_BlockDecodeCount(0), m_StreamStartCount(0)
{
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_GatherBuffer != nullptr)
        m_GatherBuffer->Release();
    FreePool();
    for (Decompressor*& decompressor : m_Decompressors)
    {
        if (decompressor != nullptr)
            ZANTH_DELETE(decompressor, kMemFile);
        decompressor = nullptr;
    }
    if (m_OpenCount > 0)
        m_File.Close();
}

// ---------------------------------------------------------------------------------------------
// Opening

int ArchiveStorageReader::Initialize(const char* path, uint64_t archiveStart)
{
    return Initialize(FileEntry(path != nullptr ? path : ""), archiveStart);
}

int ArchiveStorageReader::Initialize(const FileEntry& file, uint64_t archiveStart)
{
    m_Entry = file;
    m_Stream = nullptr;
    return InitializeOpened(archiveStart);
}

int ArchiveStorageReader::Initialize(FileStream* stream, uint64_t archiveStart)
{
    m_Entry = FileEntry();
    m_Stream = stream;
    return InitializeOpened(archiveStart);
}

int ArchiveStorageReader::InitializeOpened(uint64_t archiveStart)
{
    if (!OpenFile())
        return kArchiveParseRefused;
    ArchiveParseOutcome outcome;
    {
        Mutex::AutoLock lock(m_FileMutex);
        outcome = ReadArchiveStorageInfo(m_File, archiveStart, &DecodeBlocksInfo, this, m_Info);
    }
    if (outcome == kArchiveParseRefused)
        LogArchiveError(kUnableToReadArchiveHeader, GetPath());
    if (outcome != kArchiveParseOk)
    {
        CloseFile();
        m_Info = ArchiveStorageInfo();
        return outcome;
    }
    BuildTables();
    m_DirectoryKnown.store(m_Info.directoryKnown, std::memory_order_release);
    m_Usable = true;
    return kArchiveParseOk;
}

ArchiveParseOutcome ArchiveStorageReader::DecodeBlocksInfo(uint32_t kind, const void* source, uint32_t sourceSize,
                                                           void* destination, uint32_t destinationSize, void* userData)
{
    ArchiveStorageReader* reader = static_cast<ArchiveStorageReader*>(userData);
    Decompressor* decompressor;
    {
        Mutex::AutoLock lock(reader->m_PoolMutex);
        decompressor = reader->GetDecompressor(kind);
    }
    if (decompressor == nullptr)
        return kArchiveParseRefused;
    uint32_t consumed = sourceSize;
    uint32_t produced = destinationSize;
    if (!decompressor->Decompress(source, consumed, destination, produced) || produced != destinationSize)
        return kArchiveParseDamaged;
    return kArchiveParseOk;
}

void ArchiveStorageReader::BuildTables()
{
    const StorageBlockList& blocks = m_Info.blocks;
    m_UncompressedOffsets.assign(blocks.size() + 1, 0);
    m_StoredOffsets.assign(blocks.size() + 1, 0);
    uint32_t largestStored = 65536;
    float smallestRatio = 0.0f;
    bool anyRatio = false;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + blocks[i].uncompressedSize;
        m_StoredOffsets[i + 1] = m_StoredOffsets[i] + blocks[i].compressedSize;
        if (!IsStreamed(blocks[i]) && blocks[i].compressedSize > largestStored)
            largestStored = blocks[i].compressedSize;
        // A block without bytes has no ratio.
        if (blocks[i].uncompressedSize == 0)
            continue;
        float ratio = static_cast<float>(blocks[i].compressedSize) / static_cast<float>(blocks[i].uncompressedSize);
        if (!anyRatio || ratio < smallestRatio)
            smallestRatio = ratio;
        anyRatio = true;
    }
    m_BufferSizeEstimate = 0;
    if (blocks.empty())
        return;
    float estimate = static_cast<float>(largestStored);
    if (anyRatio && smallestRatio > 0.0f)
        estimate /= smallestRatio;
    else if (anyRatio)
        estimate = static_cast<float>(UINT32_MAX);
    // Saturated: a ratio near zero would carry the quotient past what a u32 holds.
    m_BufferSizeEstimate = estimate >= 4294967040.0f ? UINT32_MAX : static_cast<uint32_t>(estimate);
}

bool ArchiveStorageReader::OpenFileHandle()
{
    if (m_Stream != nullptr)
        return m_File.Open(MakeStreamFileEntry(kMemFile, m_Stream, false), kFileOpenRead, 0);
    return m_File.Open(m_Entry, kFileOpenRead, 0);
}

bool ArchiveStorageReader::OpenFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (++m_OpenCount != 1)
        return true;
    if (OpenFileHandle())
    {
        m_KnownSourceSize.store(m_File.Size(), std::memory_order_release);
        return true;
    }
    // The count goes back down, so that the next open tries the file again.
    --m_OpenCount;
    m_File.Close();
    LogArchiveError(kUnableToOpenArchiveFile, GetPath());
    return false;
}

void ArchiveStorageReader::CloseFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount != 0)
        return;
    m_File.Close();
    Mutex::AutoLock poolLock(m_PoolMutex);
    FreePool();
}

void ArchiveStorageReader::FreePool()
{
    for (CachedBlock* entry : m_Pool)
    {
        EndCachedBlockStream(*entry);
        FreeCachedBlockBuffers(*entry);
        ZANTH_DELETE(entry, kMemFile);
    }
    m_Pool.clear();
}

// ---------------------------------------------------------------------------------------------
// Directory and queries

size_t ArchiveStorageReader::GetNodeCount()
{
    return IsDirectoryKnown() ? m_Info.nodes.size() : 0;
}

const StorageNode& ArchiveStorageReader::GetNode(size_t index)
{
    return m_Info.nodes[index];
}

const StorageNodeList& ArchiveStorageReader::GetNodes()
{
    return m_Info.nodes;
}

uint64_t ArchiveStorageReader::GetUncompressedSize() const
{
    return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back();
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const StorageBlock& block : m_Info.blocks)
    {
        if (IsStreamed(block) && BlockKind(block) != kCompressionNone)
            return true;
    }
    return false;
}

uint64_t ArchiveStorageReader::GetReleasablePosition(uint64_t uncompressedPosition)
{
    const StorageBlockList& blocks = m_Info.blocks;
    if (blocks.empty())
        return m_Info.dataStart;
    if (uncompressedPosition >= m_UncompressedOffsets.back())
        return m_Info.dataStart + m_StoredOffsets.back() + (m_Info.skipLzmaLength ? 8 : 0);
    size_t block = static_cast<size_t>(std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(),
                                                        uncompressedPosition) -
                                       m_UncompressedOffsets.begin() - 1);
    uint64_t taken = 0;
    if (IsStreamed(blocks[block]) && BlockKind(blocks[block]) != kCompressionNone)
    {
        Mutex::AutoLock lock(m_PoolMutex);
        for (CachedBlock* entry : m_Pool)
        {
            if (entry->blockIndex == static_cast<int32_t>(block) && entry->windowStart + entry->dataLength >=
                                                                         uncompressedPosition - m_UncompressedOffsets[block] &&
                entry->windowStart <= uncompressedPosition - m_UncompressedOffsets[block])
                taken = std::max<uint64_t>(taken, entry->inputConsumed);
        }
    }
    uint64_t stored = m_StoredOffsets[block] + taken;
    // The old single stream's length field lies after the properties and before the rest.
    if (m_Info.skipLzmaLength && stored > 4)
        stored += 8;
    return m_Info.dataStart + stored;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead)
{
    *bytesRead = 0;
    const StorageBlockList& blocks = m_Info.blocks;
    if (!m_Usable || blocks.empty() || offset >= m_UncompressedOffsets.back())
        return false;
    size_t block = static_cast<size_t>(
        std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), offset) - m_UncompressedOffsets.begin() - 1);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    bool first = true;
    for (; block < blocks.size() && done < size; ++block)
    {
        uint32_t position = first ? static_cast<uint32_t>(offset - m_UncompressedOffsets[block]) : 0;
        first = false;
        uint32_t left = blocks[block].uncompressedSize - position;
        uint64_t wanted = size - done;
        uint32_t count = wanted < left ? static_cast<uint32_t>(wanted) : left;
        uint32_t copied = 0;
        ArchiveBlockOutcome outcome = ReadFromBlock(static_cast<uint32_t>(block), position, count, out + done, copied);
        done += copied;
        if (outcome < 0)
        {
            *bytesRead = done;
            return false;
        }
        // A block that yields fewer bytes than asked ends the read: the next block's bytes belong
        // after the whole of this one, not after what it yielded.
        if (copied < count)
            break;
    }
    *bytesRead = done;
    if (done != 0 && !IsDirectoryKnown())
        GatherDirectory(offset, destination, done);
    return true;
}

// The bytes the source holds now: a stream being fed grows, and a block past its end is not there yet.
bool ArchiveStorageReader::SourceHolds(uint64_t end)
{
    // Without the file lock, which every raw read holds: the known size only grows while the file
    // is open, and a reader that finds it large enough is a caller that holds the file open.
    if (end <= m_KnownSourceSize.load(std::memory_order_acquire))
        return true;
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0)
        return false;
    // Only a source that is still growing (a stream being fed, a file being written) is asked
    // again: a file's size comes from its path, which may name another file by now, or none.
    uint64_t size = m_File.Size();
    if (size > m_KnownSourceSize.load(std::memory_order_relaxed))
        m_KnownSourceSize.store(size, std::memory_order_release);
    return end <= m_KnownSourceSize.load(std::memory_order_relaxed);
}

ArchiveBlockOutcome ArchiveStorageReader::RawRead(uint64_t position, uint64_t size, void* destination, uint64_t& done)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    done = 0;
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0)
        return kArchiveBlockReadFailed;
    while (done < size)
    {
        uint64_t at = position + done;
        uint64_t piece = size - done;
        // An old single stream: the 5 properties bytes, then the stream 8 bytes further on, past
        // the length no decoder takes.
        if (m_Info.skipLzmaLength)
        {
            if (at <= 4)
                piece = std::min<uint64_t>(piece, 5 - at);
            else
                at += 8;
        }
        uint64_t got = 0;
        if (!m_File.ReadAt(m_Info.dataStart + at, piece, out + done, &got))
            return kArchiveBlockReadFailed;
        done += got;
        if (got < piece)
            return kArchiveBlockShort;
    }
    return kArchiveBlockLoaded;
}

ArchiveBlockOutcome ArchiveStorageReader::ReadFromBlock(uint32_t block, uint32_t position, uint32_t count,
                                                        uint8_t* destination, uint32_t& copied)
{
    copied = 0;
    const StorageBlock& stored = m_Info.blocks[block];
    if (count == 0)
        return kArchiveBlockLoaded;
    if (BlockKind(stored) == kCompressionNone)
    {
        // Plain blocks bypass the pool. Bytes a plain block claims beyond what it stores belong to
        // the next block and are not read.
        if (position >= stored.compressedSize)
            return kArchiveBlockShort;
        uint32_t plain = std::min(count, stored.compressedSize - position);
        uint64_t got = 0;
        ArchiveBlockOutcome outcome = RawRead(m_StoredOffsets[block] + position, plain, destination, got);
        copied = static_cast<uint32_t>(got);
        return outcome;
    }

    ArchiveBlockOutcome outcome = kArchiveBlockLoaded;
    CachedBlock* entry = nullptr;
    for (;;)
    {
        entry = FindCachedBlock(block, position);
        if (entry != nullptr)
            break;
        bool foundMeanwhile = false;
        entry = AcquireCachedBlock(block, outcome, foundMeanwhile);
        if (entry != nullptr)
            break;
        // Another thread began loading the block between the search and the acquire: wait for it
        // rather than decode the block a second time.
        if (!foundMeanwhile)
            return outcome;
    }
    bool streamed = IsStreamed(stored);
    for (;;)
    {
        uint32_t at = position + copied;
        if (at >= entry->windowStart && at < entry->windowStart + entry->dataLength)
        {
            uint32_t offset = at - entry->windowStart;
            uint32_t piece = std::min(entry->dataLength - offset, count - copied);
            memcpy(destination + copied, entry->data + offset, piece);
            copied += piece;
        }
        if (copied == count || !streamed)
            break;
        outcome = LoadNextWindow(*entry, block);
        if (outcome != kArchiveBlockLoaded || entry->dataLength == 0)
            break;
    }
    ReleaseCachedBlock(*entry, streamed);
    return outcome < 0 ? outcome : kArchiveBlockLoaded;
}

CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t position)
{
    bool streamed = IsStreamed(m_Info.blocks[block]);
    m_PoolMutex.Lock();
    for (CachedBlock* entry : m_Pool)
    {
        if (entry->blockIndex != static_cast<int32_t>(block))
            continue;
        if (!streamed)
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            m_PoolMutex.Unlock();
            // Another thread is filling it: wait without the pool lock.
            while (entry->busy.load(std::memory_order_acquire) != 0)
                ThreadSleep(kBusyBlockPollSeconds);
            Mutex::AutoLock lock(m_PoolMutex);
            if (entry->blockIndex != static_cast<int32_t>(block))
            {
                // Its load failed: the entry holds no block now.
                entry->users.fetch_sub(1, std::memory_order_acq_rel);
                return nullptr;
            }
            entry->useStamp = ++m_UseStamp;
            return entry;
        }
        int32_t idle = 0;
        if (!entry->busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
            continue;
        // The window end counts: a read that continues right after it takes the next window.
        if (entry->windowStart <= position && position <= entry->windowStart + entry->dataLength)
        {
            entry->users.fetch_add(1, std::memory_order_acq_rel);
            entry->useStamp = ++m_UseStamp;
            m_PoolMutex.Unlock();
            return entry;
        }
        entry->busy.exchange(0, std::memory_order_acq_rel);
    }
    m_PoolMutex.Unlock();
    return nullptr;
}

// Under the pool lock: the least recently used entry that nobody uses, made busy, or a new one.
CachedBlock* ArchiveStorageReader::TakeIdleCachedBlock()
{
    CachedBlock* chosen = nullptr;
    for (CachedBlock* entry : m_Pool)
    {
        int32_t idle = 0;
        if (entry->users.load(std::memory_order_acquire) != 0 ||
            !entry->busy.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
            continue;
        if (entry->users.load(std::memory_order_acquire) != 0)
        {
            entry->busy.exchange(0, std::memory_order_acq_rel);
            continue;
        }
        if (chosen == nullptr || entry->useStamp < chosen->useStamp)
        {
            if (chosen != nullptr)
                chosen->busy.exchange(0, std::memory_order_acq_rel);
            chosen = entry;
        }
        else
        {
            entry->busy.exchange(0, std::memory_order_acq_rel);
        }
    }
    if (chosen == nullptr)
    {
        chosen = ZANTH_NEW(CachedBlock, kMemFile)();
        chosen->busy.store(1, std::memory_order_release);
        m_Pool.push_back(chosen);
    }
    return chosen;
}

CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, ArchiveBlockOutcome& outcome, bool& foundMeanwhile)
{
    CachedBlock* chosen = nullptr;
    foundMeanwhile = false;
    {
        Mutex::AutoLock lock(m_PoolMutex);
        if (!IsStreamed(m_Info.blocks[block]))
        {
            for (CachedBlock* entry : m_Pool)
            {
                if (entry->blockIndex == static_cast<int32_t>(block))
                {
                    foundMeanwhile = true;
                    return nullptr;
                }
            }
        }
        chosen = TakeIdleCachedBlock();
        AssignCachedBlock(*chosen, block);
        chosen->users.store(1, std::memory_order_release);
    }

    const StorageBlock& stored = m_Info.blocks[block];
    bool streamed = IsStreamed(stored);
    outcome = streamed ? LoadNextWindow(*chosen, block) : LoadWholeBlock(*chosen, block);
    if (outcome == kArchiveBlockLoaded && !streamed)
    {
        chosen->busy.exchange(0, std::memory_order_acq_rel);
        return chosen;
    }
    if (streamed && (outcome == kArchiveBlockLoaded || outcome == kArchiveBlockShort))
        return chosen;
    // A failed load leaves no stale block: threads waiting on the entry look again.
    {
        Mutex::AutoLock lock(m_PoolMutex);
        chosen->blockIndex = -1;
        chosen->dataLength = 0;
    }
    chosen->users.fetch_sub(1, std::memory_order_acq_rel);
    chosen->busy.exchange(0, std::memory_order_acq_rel);
    return nullptr;
}

// Under the pool lock; the entry is busy and unused.
void ArchiveStorageReader::AssignCachedBlock(CachedBlock& entry, uint32_t block)
{
    const StorageBlock& stored = m_Info.blocks[block];
    uint32_t kind = BlockKind(stored);
    bool newStream = IsStreamed(stored) && kind != kCompressionNone;
    if (entry.streamState != nullptr && newStream && entry.streamKind == kind)
    {
        // The same decoder restarts its state for the new stream.
        Decompressor* decompressor = GetDecompressor(kind);
        if (decompressor == nullptr || !decompressor->CreateStream(&entry.streamState))
            EndCachedBlockStream(entry);
        else
            m_StreamStartCount.fetch_add(1, std::memory_order_relaxed);
    }
    else
    {
        EndCachedBlockStream(entry);
        if (newStream)
        {
            Decompressor* decompressor = GetDecompressor(kind);
            if (decompressor != nullptr && decompressor->CreateStream(&entry.streamState))
            {
                entry.streamKind = kind;
                m_StreamStartCount.fetch_add(1, std::memory_order_relaxed);
            }
            else
            {
                entry.streamState = nullptr;
            }
        }
    }
    entry.blockIndex = static_cast<int32_t>(block);
    entry.windowStart = 0;
    entry.dataLength = 0;
    entry.inputLength = 0;
    entry.inputPosition = 0;
    entry.inputConsumed = 0;
    entry.useStamp = ++m_UseStamp;
}

void ArchiveStorageReader::EndCachedBlockStream(CachedBlock& entry)
{
    if (entry.streamState == nullptr)
        return;
    Decompressor* decompressor = entry.streamKind < kDecompressorSlotCount ? m_Decompressors[entry.streamKind] : nullptr;
    if (decompressor != nullptr)
        decompressor->ReleaseStream(entry.streamState);
    entry.streamState = nullptr;
}

// Under the pool lock.
Decompressor* ArchiveStorageReader::GetDecompressor(uint32_t kind)
{
    if (kind == kCompressionNone || kind >= kDecompressorSlotCount)
        return nullptr;
    if (m_Decompressors[kind] == nullptr)
        m_Decompressors[kind] = MakeDecompressorForType(static_cast<int32_t>(kind), kMemFile);
    return m_Decompressors[kind];
}

ArchiveBlockOutcome ArchiveStorageReader::LoadWholeBlock(CachedBlock& entry, uint32_t block)
{
    const StorageBlock& stored = m_Info.blocks[block];
    Decompressor* decompressor;
    {
        Mutex::AutoLock lock(m_PoolMutex);
        decompressor = GetDecompressor(BlockKind(stored));
    }
    if (decompressor == nullptr)
        return kArchiveBlockDecodeFailed;
    // A block that claims more than its stored bytes can hold is damaged before any memory is asked
    // for it; so is one whose stored bytes lie past the end of a source of fixed size.
    if (stored.uncompressedSize > MaximumDecodedSize(BlockKind(stored), stored.compressedSize))
        return kArchiveBlockDecodeFailed;
    if (!SourceHolds(m_Info.dataStart + m_StoredOffsets[block] + stored.compressedSize))
        return kArchiveBlockShort;
    if (!EnsureBuffer(entry.data, entry.dataCapacity, stored.uncompressedSize))
        return kArchiveBlockDecodeFailed;
    entry.windowStart = 0;
    entry.dataLength = 0;
    if (stored.compressedSize == stored.uncompressedSize)
    {
        // A block that did not get smaller is stored plain whatever its kind says.
        uint64_t got = 0;
        ArchiveBlockOutcome outcome = RawRead(m_StoredOffsets[block], stored.compressedSize, entry.data, got);
        if (outcome != kArchiveBlockLoaded)
            return outcome;
    }
    else
    {
        if (!EnsureBuffer(entry.input, entry.inputCapacity, stored.compressedSize))
            return kArchiveBlockDecodeFailed;
        uint64_t got = 0;
        ArchiveBlockOutcome outcome = RawRead(m_StoredOffsets[block], stored.compressedSize, entry.input, got);
        if (outcome != kArchiveBlockLoaded)
            return outcome;
        uint32_t consumed = stored.compressedSize;
        uint32_t produced = stored.uncompressedSize;
        m_BlockDecodeCount.fetch_add(1, std::memory_order_relaxed);
        if (!decompressor->Decompress(entry.input, consumed, entry.data, produced) || produced != stored.uncompressedSize)
            return kArchiveBlockDecodeFailed;
    }
    entry.dataLength = stored.uncompressedSize;
    return kArchiveBlockLoaded;
}

ArchiveBlockOutcome ArchiveStorageReader::LoadNextWindow(CachedBlock& entry, uint32_t block)
{
    const StorageBlock& stored = m_Info.blocks[block];
    entry.windowStart += entry.dataLength;
    entry.dataLength = 0;
    uint32_t left = stored.uncompressedSize - entry.windowStart;
    uint32_t windowLength = std::min<uint32_t>(kStreamWindowSize, left);
    if (windowLength == 0)
        return kArchiveBlockLoaded;
    Decompressor* decompressor;
    {
        Mutex::AutoLock lock(m_PoolMutex);
        decompressor = GetDecompressor(BlockKind(stored));
    }
    // LZ4 has no stream decoder: a streamed LZ4 block cannot be read.
    if (decompressor == nullptr || entry.streamState == nullptr)
        return kArchiveBlockDecodeFailed;
    if (!EnsureBuffer(entry.data, entry.dataCapacity, kStreamWindowSize) ||
        !EnsureBuffer(entry.input, entry.inputCapacity, kStreamInputPieceSize))
        return kArchiveBlockDecodeFailed;

    bool endsBlock = entry.windowStart + windowLength == stored.uncompressedSize;
    uint32_t produced = 0;
    ArchiveBlockOutcome outcome = kArchiveBlockLoaded;
    while (produced < windowLength)
    {
        if (entry.inputPosition == entry.inputLength && entry.inputConsumed < stored.compressedSize)
        {
            uint32_t piece = std::min<uint32_t>(kStreamInputPieceSize, stored.compressedSize - entry.inputConsumed);
            uint64_t got = 0;
            ArchiveBlockOutcome read = RawRead(m_StoredOffsets[block] + entry.inputConsumed, piece, entry.input, got);
            if (read == kArchiveBlockReadFailed)
                return read;
            entry.inputLength = static_cast<uint32_t>(got);
            entry.inputPosition = 0;
            entry.inputConsumed += static_cast<uint32_t>(got);
            if (got == 0)
            {
                // The stored bytes end early: the window holds what was decoded.
                outcome = kArchiveBlockShort;
                break;
            }
        }
        bool inputFinal = entry.inputConsumed == stored.compressedSize && endsBlock;
        uint32_t available = entry.inputLength - entry.inputPosition;
        if (available == 0 && !inputFinal)
        {
            outcome = kArchiveBlockShort;
            break;
        }
        uint32_t consumed = available;
        uint32_t made = windowLength - produced;
        if (!decompressor->DecompressStream(entry.streamState, entry.input + entry.inputPosition, consumed,
                                            entry.data + produced, made, inputFinal ? 1 : 0))
            return kArchiveBlockDecodeFailed;
        entry.inputPosition += consumed;
        produced += made;
        if (consumed == 0 && made == 0)
        {
            // Neither consumed nor produced: the stream ends here (the drain call included).
            outcome = kArchiveBlockShort;
            break;
        }
    }
    entry.dataLength = produced;
    return outcome;
}

void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock& entry, bool streamed)
{
    entry.users.fetch_sub(1, std::memory_order_acq_rel);
    if (streamed)
        entry.busy.exchange(0, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------
// The directory of an old single stream

void ArchiveStorageReader::GatherDirectory(uint64_t offset, const void* bytes, uint64_t size)
{
    Mutex::AutoLock lock(m_GatherMutex);
    if (IsDirectoryKnown())
        return;
    uint64_t gathered = m_GatherBuffer != nullptr ? m_GatherBuffer->GetSize() : 0;
    if (offset == 0 && gathered == 0)
    {
        ArchiveFieldReader whole(bytes, size);
        StorageNodeList nodes;
        if (ReadOldArchiveDirectory(whole, nodes) == kArchiveParseOk)
        {
            m_Info.nodes.swap(nodes);
            m_DirectoryKnown.store(true, std::memory_order_release);
            return;
        }
    }
    // Only bytes that continue what is gathered: a gap would read as zeros, and a zero count
    // parses. A read that starts inside the gathered bytes adds what lies past them.
    if (offset > gathered || offset + size <= gathered)
        return;
    uint64_t skipped = gathered - offset;
    if (m_GatherBuffer == nullptr)
        m_GatherBuffer = ZANTH_NEW(BlockMemoryStorage, kMemFile)(kMemFile, kGatherPieceSize);
    if (m_GatherBuffer->Write(gathered, size - skipped, static_cast<const uint8_t*>(bytes) + skipped) != size - skipped)
        return;
    void* contiguous = nullptr;
    if (!m_GatherBuffer->LockContiguous(&contiguous))
        return;
    ArchiveFieldReader all(contiguous, m_GatherBuffer->GetSize());
    StorageNodeList nodes;
    bool parsed = ReadOldArchiveDirectory(all, nodes) == kArchiveParseOk;
    m_GatherBuffer->UnlockContiguous(contiguous);
    if (!parsed)
        return;
    m_Info.nodes.swap(nodes);
    m_DirectoryKnown.store(true, std::memory_order_release);
    m_GatherBuffer->Release();
    m_GatherBuffer = nullptr;
}
