#include "Runtime/AssetBundles/Archive/ArchiveStorageConverter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Archive/ArchiveStorageCreator.h"
#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Archive/ThreadedPipeStorage.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>

namespace
{
// Every text the converter can print.
const char kUnableToOpenOutput[] = "Unable to open archive file for writing: '%s'";
const char kFailedToCloseOutput[] = "Failed to close archive file after conversion";

// The header is tried once more than this many bytes have been fed.
const uint64_t kSmallestHeaderAttempt = 12;
const uint32_t kCopyPieceSize = 65536;
const int kRecompressionLevel = 1;

void LogConverterError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
} // namespace

ArchiveStorageConverter::ArchiveStorageConverter(ArchiveStorageConverterListener* listener, bool threaded)
    : m_Listener(listener), m_Threaded(threaded), m_Pipe(nullptr), m_Stream(nullptr), m_BytesFed(0), m_WorkerStarted(false),
      m_Finished(false), m_Failed(false), m_BlocksInfoEnd(0), m_Reader(nullptr), m_HeaderParsed(false), m_DirectoryReported(false),
      m_OutputFile(nullptr), m_Creator(nullptr), m_ChunkSize(0), m_BytesProcessed(0), m_BytesToProcess(0), m_InputPosition(0)
{
    m_Pipe = ZANTH_NEW(ThreadedPipeStorage, kMemFile)(kMemFile);
    m_Pipe->SetUnlimited(true);
    // Not threaded, the conversion runs on the feeding thread and must never wait.
    m_Pipe->Reset(threaded);
    m_Stream = ZANTH_NEW(MemoryFileStream, kMemFile)(m_Pipe, kFileOpenRead, kMemFile);
    m_Worker.SetName("ArchiveConverter");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Pipe->Reset(false);
    if (m_WorkerStarted)
        m_Worker.StopAndJoin(true);
    if (m_OutputFile != nullptr)
    {
        m_OutputFile->Close();
        ZANTH_DELETE(m_OutputFile, kMemFile);
    }
    if (m_Creator != nullptr)
        ZANTH_DELETE(m_Creator, kMemFile);
    if (m_Reader != nullptr)
    {
        m_Reader->CloseFile();
        m_Reader->Release();
    }
    ZANTH_DELETE(m_Stream, kMemFile);
}

// ---------------------------------------------------------------------------------------------
// Feeding and finishing

int ArchiveStorageConverter::FeedData(const void* bytes, uint64_t size)
{
    if (m_Threaded && m_Finished.load())
        return -1;
    if (m_Pipe->Write(m_BytesFed.load(std::memory_order_relaxed), size, bytes) != size)
        return -1;
    m_BytesFed.fetch_add(size, std::memory_order_release);
    if (!m_Threaded)
        return Process();
    if (!m_WorkerStarted)
        m_WorkerStarted = m_Worker.Start(&RunWorker, this);
    return m_WorkerStarted ? 0 : -1;
}

void* ArchiveStorageConverter::RunWorker(void* userData)
{
    ArchiveStorageConverter* converter = static_cast<ArchiveStorageConverter*>(userData);
    bool failed = false;
    while (!converter->m_Worker.IsQuitRequested())
    {
        if (converter->Process() == -1)
        {
            failed = true;
            break;
        }
        // Done or waiting: either way nothing more can happen before more bytes arrive.
        converter->WaitForInput();
    }
    converter->m_Finished.store(true);
    // A failed worker lets every block go and stops the pipe, so that a feed waiting for a block
    // does not wait for a worker that is gone. Asked to quit, it leaves the bytes to the finish.
    if (failed)
    {
        converter->m_Pipe->ReleaseUpTo(converter->m_Pipe->GetSize());
        converter->m_Pipe->Reset(false);
    }
    return nullptr;
}

// Blocks until the pipe holds more bytes than now, or is stopped.
void ArchiveStorageConverter::WaitForInput()
{
    uint8_t byte;
    m_Pipe->Read(m_Pipe->GetSize(), 1, &byte);
}

bool ArchiveStorageConverter::Finish(uint32_t* crc)
{
    if (crc != nullptr)
        *crc = 0;
    m_Pipe->FinishWriting();
    m_Pipe->Reset(false);
    if (m_WorkerStarted)
    {
        m_Worker.StopAndJoin(true);
        m_WorkerStarted = false;
    }
    if (Process() != 0)
        return false;
    if (m_OutputFile != nullptr)
    {
        bool closed = m_OutputFile->Close();
        ZANTH_DELETE(m_OutputFile, kMemFile);
        m_OutputFile = nullptr;
        if (!closed)
        {
            LogConverterError(kFailedToCloseOutput);
            return false;
        }
        return true;
    }
    if (m_Creator != nullptr)
    {
        if (m_Reader == nullptr || !m_Reader->IsDirectoryKnown())
            return false;
        for (const StorageNode& node : m_Reader->GetNodes())
        {
            if (!m_Creator->AddNode(node.path.c_str(), node.flags, node.offset, node.size))
                return false;
        }
        return m_Creator->Finalize(crc);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Processing

int ArchiveStorageConverter::ParseHeader()
{
    while (m_BlocksInfoEnd == 0)
    {
        if (m_BytesFed.load(std::memory_order_acquire) <= kSmallestHeaderAttempt)
            return 1;
        FileHandle file;
        if (!file.Open(MakeStreamFileEntry(kMemFile, m_Stream, false), kFileOpenRead, 0))
            return -1;
        ArchiveFieldReader reader(file, 0);
        ArchiveStorageInfo info;
        uint64_t end = 0;
        ArchiveParseOutcome outcome = ReadArchiveStorageHeaderOnly(reader, info, end);
        file.Close();
        if (outcome == kArchiveParseRefused)
            return -1;
        if (outcome != kArchiveParseOk || end == 0)
            return 1;
        m_BlocksInfoEnd = end;
    }
    if (m_BlocksInfoEnd > m_BytesFed.load(std::memory_order_acquire))
        return 1;
    ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    int outcome = reader->Initialize(m_Stream, 0);
    if (outcome != 0)
    {
        reader->Release();
        return outcome;
    }
    m_Reader = reader;
    m_BytesProcessed = 0;
    m_BytesToProcess = reader->GetUncompressedSize();
    m_InputPosition = m_Stream->GetPosition();
    m_HeaderParsed = true;
    return 0;
}

int ArchiveStorageConverter::Process()
{
    // A failure is final: later feeds and the finish answer it again.
    if (m_Failed)
        return -1;
    int outcome = ProcessInput();
    if (outcome == -1)
        m_Failed = true;
    return outcome;
}

int ArchiveStorageConverter::ProcessInput()
{
    if (!m_HeaderParsed)
    {
        int outcome = ParseHeader();
        if (outcome != 0)
            return outcome;
        if (m_Listener != nullptr && !m_Listener->OnHeaderParsed(*this, *m_Reader))
            return -1;
    }
    if (!m_DirectoryReported && m_Reader->IsDirectoryKnown())
    {
        m_DirectoryReported = true;
        if (m_Listener != nullptr && !m_Listener->OnDirectoryParsed(*this, *m_Reader))
            return -1;
    }
    if (m_OutputFile != nullptr)
        return CopyInput();
    if (m_Creator != nullptr)
        return RecompressInput();
    // Without an output yet, an old single stream's directory is found by reading its first bytes.
    if (!m_DirectoryReported && m_BytesToProcess != 0)
    {
        m_Buffer.resize(kCopyPieceSize);
        uint64_t got = 0;
        m_Reader->Read(0, std::min<uint64_t>(kCopyPieceSize, m_BytesToProcess), m_Buffer.data(), &got);
        if (m_Reader->IsDirectoryKnown())
            return ProcessInput();
    }
    return m_DirectoryReported ? 0 : 1;
}

int ArchiveStorageConverter::CopyInput()
{
    m_Buffer.resize(kCopyPieceSize);
    while (m_BytesProcessed < m_BytesToProcess)
    {
        uint64_t wanted = std::min<uint64_t>(kCopyPieceSize, m_BytesToProcess - m_BytesProcessed);
        uint64_t got = 0;
        if (!m_Stream->ReadAt(m_BytesProcessed, wanted, m_Buffer.data(), &got))
            return -1;
        if (got == 0)
            return 1;
        uint64_t written = 0;
        if (!m_OutputFile->Write(got, m_Buffer.data(), &written) || written != got)
            return -1;
        m_BytesProcessed += got;
        m_Pipe->ReleaseUpTo(m_BytesProcessed);
    }
    return 0;
}

int ArchiveStorageConverter::RecompressInput()
{
    m_Buffer.resize(m_ChunkSize);
    while (m_BytesProcessed < m_BytesToProcess)
    {
        uint64_t wanted = std::min<uint64_t>(m_ChunkSize, m_BytesToProcess - m_BytesProcessed);
        uint64_t got = 0;
        if (!m_Reader->Read(m_BytesProcessed, wanted, m_Buffer.data(), &got))
        {
            return -1;
        }
        if (got == 0)
        {
            return 1;
        }
        if (!m_Creator->AddData(m_Buffer.data(), got))
        {
            return -1;
        }
        m_BytesProcessed += got;
        // Not the stream's position: a read that stopped short at the end of the fed bytes has
        // moved it past stored bytes that are still to be read.
        m_InputPosition = m_Reader->GetReleasablePosition(m_BytesProcessed);
        m_Pipe->ReleaseUpTo(m_InputPosition);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Output

bool ArchiveStorageConverter::RequiresRecompression(uint32_t kind) const
{
    if (m_Reader == nullptr)
        return false;
    for (const StorageBlock& block : m_Reader->GetBlocks())
    {
        uint32_t blockKind = block.flags & kStorageBlockCompressionMask;
        bool streamed = (block.flags & kStorageBlockStreamed) != 0;
        if (kind == kCompressionLZ4)
        {
            if (streamed || (blockKind != kCompressionLZ4 && blockKind != kCompressionLZ4HC))
                return true;
        }
        else if (blockKind != kind || (blockKind != kCompressionNone && streamed))
        {
            return true;
        }
    }
    return false;
}

bool ArchiveStorageConverter::BeginOutput(const char* path, uint32_t kind, uint32_t chunkSize)
{
    if (m_OutputFile != nullptr || m_Creator != nullptr || !m_HeaderParsed || path == nullptr)
        return false;
    m_OutputPath = path;
    if (RequiresRecompression(kind))
    {
        ArchiveStorageCreator* creator = ZANTH_NEW(ArchiveStorageCreator, kMemFile)();
        bool begun = creator->Initialize(path, false) &&
                     (kind == kCompressionNone ? creator->BeginBlock(kCompressionNone, kRecompressionLevel)
                                               : creator->BeginBlock(kind, kRecompressionLevel, chunkSize));
        if (!begun)
        {
            ZANTH_DELETE(creator, kMemFile);
            return false;
        }
        m_Creator = creator;
        m_ChunkSize = chunkSize != 0 ? chunkSize : ThreadedPipeStorage::kDefaultBlockSize;
        if (m_Threaded)
        {
            // The feed may run ahead of the worker by what one read of the reader needs, twice over.
            uint64_t window = std::max<uint64_t>(chunkSize, 3ull * m_Reader->GetBufferSizeEstimate());
            uint64_t limit = window * 2 / ThreadedPipeStorage::kDefaultBlockSize + 2;
            m_Pipe->SetUnlimited(false);
            m_Pipe->SetBlockLimit(static_cast<uint32_t>(std::min<uint64_t>(limit, UINT32_MAX)));
        }
        return true;
    }
    FileHandle* file = ZANTH_NEW(FileHandle, kMemFile)();
    if (!file->Open(path, kFileOpenWrite, 0))
    {
        char message[1200];
        FormatBuffer(message, sizeof(message), kUnableToOpenOutput, path);
        LogConverterError(message);
        ZANTH_DELETE(file, kMemFile);
        return false;
    }
    m_OutputFile = file;
    m_BytesToProcess = m_Reader->GetHeader().totalSize;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Queries

const StorageBlockList* ArchiveStorageConverter::GetBlocks() const
{
    return m_Reader != nullptr ? &m_Reader->GetBlocks() : nullptr;
}

const StorageNodeList* ArchiveStorageConverter::GetNodes() const
{
    return m_Reader != nullptr && m_Reader->IsDirectoryKnown() ? &m_Reader->GetNodes() : nullptr;
}

uint64_t ArchiveStorageConverter::GetTotalSize() const
{
    return m_Reader != nullptr ? m_Reader->GetHeader().totalSize : 0;
}

float ArchiveStorageConverter::GetProgress() const
{
    if (!m_HeaderParsed || m_BytesToProcess == 0)
        return 0.0f;
    return static_cast<float>(m_BytesProcessed) / static_cast<float>(m_BytesToProcess);
}

uint64_t ArchiveStorageConverter::GetOutputSizeEstimate() const
{
    if (m_Reader == nullptr)
        return 0;
    uint64_t size = m_Reader->GetHeader().GetHeaderSize() + 20 + 10 * m_Reader->GetBlocks().size() + 4 + m_BytesToProcess;
    if (m_Reader->IsDirectoryKnown())
    {
        for (const StorageNode& node : m_Reader->GetNodes())
            size += 21 + node.path.size();
    }
    return size;
}

void ArchiveStorageConverter::SetThreadPriority(int priority)
{
    m_Worker.SetPriority(priority);
}

uint32_t ArchiveStorageConverter::GetInputBlockLimit() const
{
    return m_Pipe->GetBlockLimit();
}
