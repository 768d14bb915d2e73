#pragma once
// ArchiveStorageConverter takes the bytes of an archive as they arrive (a download, in pieces of any
// size), parses it as soon as enough bytes are there, and writes it to a file in a form whose
// blocks can be read at any position: an archive already in the wanted form is copied unchanged;
// otherwise its uncompressed stream is written anew through ArchiveStorageCreator in chunked blocks
// of the wanted kind. The asset-bundle cache stores downloaded bundles with it. The work runs on
// the feeding thread at each feed, or on a worker thread of its own.
//
// The fed bytes pass through a ThreadedPipeStorage read by way of a memory file stream: the reader
// sees them block by block (32 KiB) until the input ends. Not threaded, nothing ever waits. Threaded,
// the worker's reads wait for fed bytes, and once the output is being recompressed the pipe is
// bounded, so that a feed waits until the worker has released a block. The feeding thread and the
// worker share only the pipe and the progress (atomic); Finish joins the worker before it touches
// anything else.

#include "Runtime/AssetBundles/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

class ArchiveStorageConverter;
class ArchiveStorageCreator;
class ArchiveStorageReader;
class MemoryFileStream;
class ThreadedPipeStorage;

// Both callbacks run on the thread that processes (the worker, when threaded); false aborts the
// conversion.
class ArchiveStorageConverterListener
{
public:
    virtual ~ArchiveStorageConverterListener() {}
    virtual bool OnHeaderParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    virtual bool OnDirectoryParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

// The outcomes of processing: 0 done, 1 waiting for more bytes, -1 failure (or the reader's own
// non-zero outcome).
class ArchiveStorageConverter
{
public:
    ArchiveStorageConverter(ArchiveStorageConverterListener* listener, bool threaded);
    // Wakes the pipe's waiters, stops the worker and lets go of everything; an abandoned conversion
    // leaves its partial output on disk.
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // Appends the bytes. Not threaded: processes at once and answers the outcome. Threaded: -1 once
    // the worker has stopped, else 0 (the first feed starts the worker).
    int FeedData(const void* bytes, uint64_t size);
    // Chooses copy or recompression for the kind and opens the output; false when an output is open
    // already, the header is not parsed yet, or opening fails. Usually called from a callback.
    bool BeginOutput(const char* path, uint32_t kind, uint32_t chunkSize);
    // Ends the input, joins the worker, processes what remains and completes the output; crc receives
    // the creator's (0 for a copy, or with the blocks info at the end).
    bool Finish(uint32_t* crc);

    bool IsHeaderParsed() const { return m_HeaderParsed; }
    // Null until parsed (the directory: until known).
    const StorageBlockList* GetBlocks() const;
    const StorageNodeList* GetNodes() const;
    // The input's totalSize; 0 before parsing.
    uint64_t GetTotalSize() const;
    uint64_t GetBytesProcessed() const { return m_BytesProcessed; }
    float GetProgress() const;
    uint64_t GetOutputSizeEstimate() const;
    // A block breaks the rule for the kind: for LZ4 (2) it must not be streamed and be LZ4 or LZ4HC;
    // for any other kind it must be of that kind and, when compressed, not streamed.
    bool RequiresRecompression(uint32_t kind) const;
    void SetThreadPriority(int priority);

    // The pipe's block limit, for tests of the flow control.
    uint32_t GetInputBlockLimit() const;

private:
    int Process();
    int ProcessInput();
    int ParseHeader();
    int CopyInput();
    int RecompressInput();
    void WaitForInput();
    static void* RunWorker(void* converter);

    ArchiveStorageConverterListener* m_Listener;
    bool m_Threaded;

    // The input: the pipe (owned through the stream, which holds the pipe's reference).
    ThreadedPipeStorage* m_Pipe;
    MemoryFileStream* m_Stream;
    // Written by the feeding thread, read by the worker.
    std::atomic<uint64_t> m_BytesFed;

    Thread m_Worker;
    bool m_WorkerStarted;
    std::atomic<bool> m_Finished;
    bool m_Failed;

    uint64_t m_BlocksInfoEnd;
    ArchiveStorageReader* m_Reader;
    // Threaded, the feeding thread asks for the progress while the worker parses and converts.
    std::atomic<bool> m_HeaderParsed;
    bool m_DirectoryReported;

    // The output: a plain file when copying, a creator when recompressing, never both.
    FileHandle* m_OutputFile;
    ArchiveStorageCreator* m_Creator;
    LabelledString m_OutputPath;
    uint32_t m_ChunkSize;
    ArchiveByteBuffer m_Buffer;
    std::atomic<uint64_t> m_BytesProcessed;
    std::atomic<uint64_t> m_BytesToProcess;
    uint64_t m_InputPosition;
};
