#pragma once
// ArchiveStorageReader opens one archive (any layout of ArchiveStorageFormat.h) from a file, a file
// entry or a stream, parses its header, blocks info and directory, and then serves reads of any
// byte range of the uncompressed data stream, decompressing blocks on demand (LZ4 and LZMA through
// the codec registry) and keeping recently decompressed blocks in a pool shared by every thread
// that reads. Streamed blocks are decoded in windows of 64 KiB, so they never need their whole size
// in memory. The asset-bundle loaders, the archive handler of the file layer (through the opener
// this layer installs), the node streams and the converter read archives through it.
//
// Reference-counted from 1; the last release destroys it (allocate it with the label File). Reads
// need the file open: Initialize leaves it open, and callers pair OpenFile and CloseFile around
// their reads. Any thread may read at once: the file lock serialises the open count and every raw
// read, the pool lock guards block assignment and is never held while a block is decoded.

#include "Runtime/AssetBundles/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <atomic>
#include <cstdint>

class Decompressor;
class FileStream;
class BlockMemoryStorage;
struct CachedBlock;

// Block loading outcomes.
enum ArchiveBlockOutcome : int
{
    kArchiveBlockLoaded = 0,
    kArchiveBlockShort = 1,
    kArchiveBlockDecodeFailed = -1,
    kArchiveBlockReadFailed = -2,
};

class ArchiveStorageReader : public ArchiveStorageReaderInterface
{
public:
    // The decompressor slots: kinds 0-4; higher kinds have none.
    enum { kDecompressorSlotCount = 5, kStreamWindowSize = 65536, kStreamInputPieceSize = 65536 };

    ArchiveStorageReader();
    ~ArchiveStorageReader() override;

    // Opens the file and reads the header, blocks info and directory of the archive at
    // archiveStart: 0 with the file left open (open count 1); -1 for a refused archive ("Unable to
    // read header from archive file: %s") or a file that cannot be opened ("Unable to open archive
    // file: %s"); 1 for a damaged one. After a failure the file is closed and the reader unusable.
    int Initialize(const char* path, uint64_t archiveStart);
    int Initialize(const FileEntry& file, uint64_t archiveStart);
    // Reads through the stream, which stays the caller's, open, and must outlive the reader; each
    // open of the reader's file is a new entry over it.
    int Initialize(FileStream* stream, uint64_t archiveStart);

    // Raises the open count; the first open opens the file, logging "Unable to open archive file:
    // %s" and lowering the count again when it cannot.
    bool OpenFile() override;
    // Lowers the open count; at zero the file is closed and every pooled block freed.
    void CloseFile() override;
    // Copies uncompressed bytes from offset on: false at or beyond the end of the stream, without
    // blocks, or when a block cannot be read or decoded; otherwise true with the bytes copied, short
    // when a block yields fewer bytes than it claims or at the end of the stream.
    bool Read(uint64_t offset, uint64_t size, void* destination, uint64_t* bytesRead) override;

    size_t GetNodeCount() override;
    const StorageNode& GetNode(size_t index) override;

    // Any block streamed with a compression kind other than 0: the bundle needs converting first.
    bool HasStreamedCompressedBlocks() const;

    ArchiveLayout GetLayout() const { return m_Info.layout; }
    const ArchiveStorageHeader& GetHeader() const { return m_Info.header; }
    const uint8_t* GetBlocksInfoHash() const { return m_Info.hash; }
    const StorageBlockList& GetBlocks() const { return m_Info.blocks; }
    // Empty until the directory is known (an old "ZanthWeb" stream's after its first bytes are read).
    const StorageNodeList& GetNodes();
    bool IsDirectoryKnown() const { return m_DirectoryKnown.load(std::memory_order_acquire); }
    // The size of the whole uncompressed stream.
    uint64_t GetUncompressedSize() const;
    // File position of the first stored block byte.
    uint64_t GetDataStart() const { return m_Info.dataStart; }
    // The memory a streaming consumer should allow for one read ahead: the larger of 64 KiB and
    // the largest non-streamed stored block, divided by the smallest stored-to-uncompressed ratio;
    // blocks without bytes are left out, and the result saturates at the largest u32. 0 without
    // blocks.
    uint32_t GetBufferSizeEstimate() const { return m_BufferSizeEstimate; }
    const char* GetPath() const { return m_Entry.GetPath(); }
    // The file position before which no stored byte is needed any more to read on from the
    // uncompressed position: the start of its block's stored bytes, or, for a streamed block being
    // decoded, the end of the input already taken in. A consumer of a stream that is being fed
    // releases the bytes before it.
    uint64_t GetReleasablePosition(uint64_t uncompressedPosition);

    // Diagnostics for tests and benchmarks: whole blocks decoded, and streams begun (a streamed
    // block read backwards begins again).
    uint32_t GetBlockDecodeCount() const { return m_BlockDecodeCount.load(std::memory_order_relaxed); }
    uint32_t GetStreamStartCount() const { return m_StreamStartCount.load(std::memory_order_relaxed); }

private:
    int InitializeOpened(uint64_t archiveStart);
    bool OpenFileHandle();
    static ArchiveParseOutcome DecodeBlocksInfo(uint32_t kind, const void* source, uint32_t sourceSize, void* destination,
                                                uint32_t destinationSize, void* userData);
    void BuildTables();

    Decompressor* GetDecompressor(uint32_t kind);
    // Whether the source's bytes reach the file position end.
    bool SourceHolds(uint64_t end);
    // Stored bytes at a position counted from the data start; `done` receives the bytes read.
    ArchiveBlockOutcome RawRead(uint64_t position, uint64_t size, void* destination, uint64_t& done);
    ArchiveBlockOutcome ReadFromBlock(uint32_t block, uint32_t position, uint32_t count, uint8_t* destination,
                                      uint32_t& copied);
    CachedBlock* TakeIdleCachedBlock();
    CachedBlock* FindCachedBlock(uint32_t block, uint32_t position);
    CachedBlock* AcquireCachedBlock(uint32_t block, ArchiveBlockOutcome& outcome, bool& foundMeanwhile);
    void AssignCachedBlock(CachedBlock& entry, uint32_t block);
    ArchiveBlockOutcome LoadWholeBlock(CachedBlock& entry, uint32_t block);
    ArchiveBlockOutcome LoadNextWindow(CachedBlock& entry, uint32_t block);
    void ReleaseCachedBlock(CachedBlock& entry, bool streamed);
    void EndCachedBlockStream(CachedBlock& entry);
    void FreePool();
    void GatherDirectory(uint64_t offset, const void* bytes, uint64_t size);

    // What was parsed; fixed after Initialize, but for the directory of an old single stream.
    ArchiveStorageInfo m_Info;
    std::atomic<bool> m_DirectoryKnown;
    // Block count + 1 cumulative offsets each, from 0.
    std::vector<uint64_t, StlAllocator<uint64_t, kMemFile>> m_UncompressedOffsets;
    std::vector<uint64_t, StlAllocator<uint64_t, kMemFile>> m_StoredOffsets;
    uint32_t m_BufferSizeEstimate;
    bool m_Usable;

    // The file, its open count and the lock of both and of every raw read.
    FileEntry m_Entry;
    FileStream* m_Stream;
    FileHandle m_File;
    int32_t m_OpenCount;
    // The source's size when it was opened, or larger as a growing source was seen to grow.
    std::atomic<uint64_t> m_KnownSourceSize;
    Mutex m_FileMutex;

    // Decompressed blocks; the pool grows to the number of entries in use at once.
    std::vector<CachedBlock*, StlAllocator<CachedBlock*, kMemFile>> m_Pool;
    int32_t m_UseStamp;
    Decompressor* m_Decompressors[kDecompressorSlotCount];
    Mutex m_PoolMutex;

    // The leading bytes of an old single stream, gathered until its directory parses.
    BlockMemoryStorage* m_GatherBuffer;
    Mutex m_GatherMutex;

    std::atomic<uint32_t> m_BlockDecodeCount;
    std::atomic<uint32_t> m_StreamStartCount;
};

// The archive opener of the file layer: a reader on the entry at archive start 0, or null. The
// start-up registration of this layer installs it, so that "data.zanth3d" mounts; programs that
// run no start-up table install it themselves.
ArchiveStorageReaderInterface* OpenArchiveStorageReader(const FileEntry& file);
void InstallArchiveStorageReaderOpener();
