#include "Runtime/AssetBundles/Archive/ArchiveStorageCreator.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
// Every text the creator can print.
const char kBeginBlockFirst[] = "BeginBlock must be called before adding any data to the archive '%s'!";
const char kNodeExists[] = "Node '%s' already exists in the archive";
const char kNodeOverlaps[] = "Node '%s' overlaps with existing node '%s' in the archive";
const char kFailedToReadFile[] = "Failed to read data from file '%s' when adding to the archive '%s'!";
const char kFailedToWriteChunk[] = "Failed to write compressed chunk to the archive '%s'!";
const char kStreamedBlockBuffer[] = "Compression buffer must not be used for the streamed block!";
const char kFailedToCompressStream[] = "Failed to compress stream when creating archive '%s'!";
const char kFailedToWriteStream[] = "Failed to write compressed stream to the archive '%s'!";
const char kUnableToOpenForWriting[] = "Unable to open archive file for writing: '%s'";
const char kUnableToReserveHeader[] = "Unable to reserve header in the archive file: '%s'";
// The typo is kept: tools match this text.
const char kUnableToProcessFinalBlock[] = "Unable to process final block of to archive file: '%s'";
const char kFailedToCloseTemporary[] = "Failed to close temporary archive file: '%s'";
const char kUnableToOpenFinal[] = "Unable to open final archive file for writing: %s";
const char kUnableToWriteDirectory[] = "Unable to write directory to archive file: '%s'";
const char kUnableToOpenTemporary[] = "Unable to open temporary archive file for reading: '%s'";
const char kCopyingFailed[] = "Copying data failed when creating archive file: '%s'";
const char kUnableToSeek[] = "Unable to seek archive file: '%s'";
const char kUnableToWriteHeader[] = "Unable to write header to archive file: '%s'";
const char kMismatchingSize[] = "Mismatching archive size: '%s'. Expected %llu, got %llu";
const char kFailedToClose[] = "Failed to close archive file: '%s'";

const char kStagingSuffix[] = ".tmp";
const uint32_t kStreamedReadPieceSize = 128 * 1024;
const uint32_t kStreamOutputSize = 128 * 1024;
const uint32_t kStagingCopyPieceSize = 32 * 1024;
const int kDefaultCompressionLevel = 5;
const uint32_t kLargestBlockSize = 0xFFFFFFFFu;

void LogCreatorError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
} // namespace

ArchiveStorageCreator::ArchiveStorageCreator()
    : m_FileOpen(false), m_BlocksInfoAtStart(false), m_Hash(), m_UncompressedTotal(0), m_StoredTotal(0), m_Crc(0),
      m_BlockBegun(false), m_Streamed(false), m_Kind(0), m_Level(kDefaultCompressionLevel), m_ChunkSize(0),
      m_Compressor(nullptr), m_CompressorKind(0), m_StreamState(nullptr), m_EntryUncompressed(0), m_EntryStored(0)
{
}

ArchiveStorageCreator::~ArchiveStorageCreator()
{
    ReleaseCompressor();
    if (m_FileOpen)
        m_File.Close();
}

void ArchiveStorageCreator::ReleaseCompressor()
{
    if (m_Compressor != nullptr)
    {
        if (m_StreamState != nullptr)
            m_Compressor->ReleaseStream(m_StreamState);
        ZANTH_DELETE(m_Compressor, kMemFile);
    }
    m_Compressor = nullptr;
    m_StreamState = nullptr;
}

void ArchiveStorageCreator::LogError(const char* format)
{
    char message[1200];
    FormatBuffer(message, sizeof(message), format, m_Path.c_str());
    LogCreatorError(message);
}

// ---------------------------------------------------------------------------------------------
// Opening and blocks

bool ArchiveStorageCreator::Initialize(const char* path, bool blocksInfoAtStart)
{
    ReleaseCompressor();
    if (m_FileOpen)
        m_File.Close();
    m_FileOpen = false;
    m_Path = path != nullptr ? path : "";
    m_NodePaths.clear();
    m_Header = ArchiveStorageHeader();
    memset(m_Hash, 0, sizeof(m_Hash));
    m_Blocks.clear();
    m_Nodes.clear();
    m_UncompressedTotal = 0;
    m_StoredTotal = 0;
    m_BlockBegun = false;
    m_Level = kDefaultCompressionLevel;
    m_EntryUncompressed = 0;
    m_EntryStored = 0;
    m_Pending.clear();

    m_BlocksInfoAtStart = blocksInfoAtStart;
    m_Header.flags = blocksInfoAtStart ? 0u : uint32_t(kArchiveBlocksInfoAtTheEnd);
    m_Crc = blocksInfoAtStart ? Crc32Init() : 0;
    m_WrittenPath = m_Path;
    if (blocksInfoAtStart)
        m_WrittenPath += kStagingSuffix;

    if (!m_File.Open(m_WrittenPath.c_str(), kFileOpenWrite, 0))
    {
        char message[1200];
        FormatBuffer(message, sizeof(message), kUnableToOpenForWriting, m_WrittenPath.c_str());
        LogCreatorError(message);
        return false;
    }
    m_FileOpen = true;
    if (!blocksInfoAtStart && (!m_File.SetSize(m_Header.GetHeaderSize()) || !m_File.Seek(0, kFileSeekEnd)))
    {
        LogError(kUnableToReserveHeader);
        return false;
    }
    return true;
}

bool ArchiveStorageCreator::BeginBlock(uint32_t kind, int level, uint32_t chunkSize)
{
    return BeginBlock(false, kind, level, chunkSize);
}

bool ArchiveStorageCreator::BeginBlock(uint32_t kind, int level)
{
    return BeginBlock(true, kind, level, 0);
}

bool ArchiveStorageCreator::BeginBlock(bool streamed, uint32_t kind, int level, uint32_t chunkSize)
{
    if (m_BlockBegun && !Flush(true))
        return false;
    m_BlockBegun = false;
    if (m_StreamState != nullptr && m_Compressor != nullptr)
        m_Compressor->ReleaseStream(m_StreamState);
    m_StreamState = nullptr;
    // The compressor is kept while consecutive blocks use the same kind.
    if (m_Compressor != nullptr && (kind == kCompressionNone || m_CompressorKind != kind))
        ReleaseCompressor();
    if (kind != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = MakeCompressorForType(static_cast<int32_t>(kind), kMemFile);
        if (m_Compressor == nullptr)
            return false;
        m_CompressorKind = kind;
    }
    if (streamed && m_Compressor != nullptr && !m_Compressor->CreateStream(&m_StreamState, kStreamOutputSize))
    {
        m_StreamState = nullptr;
        return false;
    }
    m_Streamed = streamed;
    m_Kind = kind;
    m_Level = level;
    m_ChunkSize = chunkSize != 0 ? chunkSize : kStreamedReadPieceSize;
    m_EntryUncompressed = 0;
    m_EntryStored = 0;
    m_Pending.clear();
    m_BlockBegun = true;
    return true;
}

bool ArchiveStorageCreator::RequireBlock()
{
    if (m_BlockBegun)
        return true;
    LogError(kBeginBlockFirst);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Nodes

bool ArchiveStorageCreator::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    LabelledString key(path != nullptr ? path : "");
    char message[2400];
    if (!m_NodePaths.emplace(key, m_Nodes.size()).second)
    {
        FormatBuffer(message, sizeof(message), kNodeExists, key.c_str());
        LogCreatorError(message);
        return false;
    }
    // Two ranges overlap when each starts before the other ends, so an empty node strictly inside
    // another overlaps it.
    uint64_t end = size <= UINT64_MAX - offset ? offset + size : UINT64_MAX;
    for (const StorageNode& existing : m_Nodes)
    {
        uint64_t existingEnd = existing.offset + existing.size;
        if (offset < existingEnd && existing.offset < end)
        {
            // The path stays in the set: a second try reports it as existing.
            FormatBuffer(message, sizeof(message), kNodeOverlaps, key.c_str(), existing.path.c_str());
            LogCreatorError(message);
            return false;
        }
    }
    StorageNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = key;
    m_Nodes.push_back(node);
    return true;
}

bool ArchiveStorageCreator::AddNode(const char* path, uint32_t flags, uint64_t size)
{
    uint64_t offset = m_Nodes.empty() ? 0 : m_Nodes.back().offset + m_Nodes.back().size;
    return AddNode(path, flags, offset, size);
}

bool ArchiveStorageCreator::AddNodeWithData(const char* path, uint32_t flags, const void* bytes, uint64_t size)
{
    return AddNode(path, flags, size) && AddData(bytes, size);
}

bool ArchiveStorageCreator::AddFile(const char* filePath, const char* nodePath, uint32_t flags)
{
    if (!RequireBlock())
        return false;
    FileEntry entry(filePath);
    if (entry.IsDirectory())
        return AddNode(nodePath, flags | kStorageNodeDirectory, 0);
    FileHandle file;
    char message[2400];
    FormatBuffer(message, sizeof(message), kFailedToReadFile, filePath, m_Path.c_str());
    if (!file.Open(entry, kFileOpenRead, 0))
    {
        LogCreatorError(message);
        return false;
    }
    uint64_t size = file.Size();
    if (!AddNode(nodePath, flags, size))
        return false;
    uint32_t piece = m_Streamed ? kStreamedReadPieceSize : m_ChunkSize;
    ArchiveByteBuffer buffer(piece);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t wanted = size - done < piece ? size - done : piece;
        uint64_t got = 0;
        if (!file.Read(wanted, buffer.data(), &got) || got != wanted)
        {
            LogCreatorError(message);
            return false;
        }
        if (!AddData(buffer.data(), got))
            return false;
        done += got;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Data

bool ArchiveStorageCreator::AddData(const void* bytes, uint64_t size)
{
    if (!RequireBlock())
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    if (m_Streamed)
    {
        if (!m_Pending.empty())
        {
            LogCreatorError(kStreamedBlockBuffer);
            return false;
        }
        return StreamStep(in, size, false);
    }
    uint64_t taken = 0;
    while (taken < size)
    {
        uint64_t room = m_ChunkSize - m_Pending.size();
        uint64_t piece = size - taken < room ? size - taken : room;
        if (m_Pending.empty() && piece == m_ChunkSize)
        {
            // A whole chunk offered at once is compressed straight from the caller's bytes.
            if (!CompressChunk(in + taken, m_ChunkSize))
                return false;
        }
        else
        {
            m_Pending.insert(m_Pending.end(), in + taken, in + taken + piece);
            if (m_Pending.size() == m_ChunkSize)
            {
                bool compressed = CompressChunk(m_Pending.data(), m_ChunkSize);
                m_Pending.clear();
                if (!compressed)
                    return false;
            }
        }
        taken += piece;
    }
    return true;
}

bool ArchiveStorageCreator::WriteStored(const void* bytes, uint64_t size, const char* failureFormat)
{
    uint64_t written = 0;
    if (size != 0 && (!m_File.Write(size, bytes, &written) || written != size))
    {
        LogError(failureFormat);
        return false;
    }
    m_StoredTotal += size;
    return true;
}

bool ArchiveStorageCreator::CompressChunk(const uint8_t* bytes, uint32_t size)
{
    if (m_BlocksInfoAtStart)
        m_Crc = Crc32Update(m_Crc, bytes, size);
    const uint8_t* stored = bytes;
    uint32_t storedSize = size;
    uint32_t kind = kCompressionNone;
    if (m_Compressor != nullptr)
    {
        m_Output.resize(size);
        uint32_t compressedSize = size;
        // Kept only when strictly smaller: a chunk that does not shrink is stored plain.
        if (m_Compressor->Compress(bytes, size, m_Output.data(), compressedSize) && compressedSize < size)
        {
            stored = m_Output.data();
            storedSize = compressedSize;
            kind = m_Kind;
        }
    }
    if (!WriteStored(stored, storedSize, kFailedToWriteChunk))
        return false;
    m_UncompressedTotal += size;
    m_Blocks.push_back(StorageBlock{size, storedSize, static_cast<uint16_t>(kind)});
    return true;
}

// Splits the bytes so that no entry passes 4 GiB - 1 uncompressed bytes.
bool ArchiveStorageCreator::StreamStep(const uint8_t* bytes, uint64_t size, bool final)
{
    do
    {
        uint64_t room = kLargestBlockSize - m_EntryUncompressed;
        if (size > room)
        {
            if (!StreamPiece(bytes, static_cast<uint32_t>(room), true))
                return false;
            bytes += room;
            size -= room;
            continue;
        }
        return StreamPiece(bytes, static_cast<uint32_t>(size), final);
    } while (true);
}

bool ArchiveStorageCreator::StreamPiece(const uint8_t* bytes, uint32_t size, bool final)
{
    if (m_BlocksInfoAtStart && size != 0)
        m_Crc = Crc32Update(m_Crc, bytes, size);
    uint32_t stored = 0;
    if (m_Compressor != nullptr && m_StreamState != nullptr)
    {
        m_Output.resize(kStreamOutputSize);
        uint32_t consumedTotal = 0;
        for (;;)
        {
            uint32_t consumed = size - consumedTotal;
            uint32_t produced = kStreamOutputSize;
            if (!m_Compressor->CompressStream(m_StreamState, bytes + consumedTotal, consumed, m_Output.data(), produced,
                                              final ? 1 : 0))
            {
                LogError(kFailedToCompressStream);
                return false;
            }
            if (!WriteStored(m_Output.data(), produced, kFailedToWriteStream))
                return false;
            consumedTotal += consumed;
            stored += produced;
            if (consumedTotal == size && (!final || (consumed == 0 && produced == 0)))
                break;
        }
    }
    else
    {
        if (!WriteStored(bytes, size, kFailedToWriteStream))
            return false;
        stored = size;
    }
    m_UncompressedTotal += size;
    m_EntryUncompressed += size;
    m_EntryStored += stored;
    if (final && m_EntryUncompressed != 0)
    {
        m_Blocks.push_back(StorageBlock{m_EntryUncompressed, m_EntryStored,
                                        static_cast<uint16_t>(m_Kind | kStorageBlockStreamed)});
        m_EntryUncompressed = 0;
        m_EntryStored = 0;
    }
    return true;
}

bool ArchiveStorageCreator::Flush(bool final)
{
    if (m_Streamed)
        return StreamStep(nullptr, 0, final);
    if (m_Pending.empty())
        return true;
    bool compressed = CompressChunk(m_Pending.data(), static_cast<uint32_t>(m_Pending.size()));
    m_Pending.clear();
    return compressed;
}

bool ArchiveStorageCreator::EndBlock(bool final)
{
    return RequireBlock() && Flush(final);
}

// ---------------------------------------------------------------------------------------------
// Finishing

bool ArchiveStorageCreator::Finalize(uint32_t* crc)
{
    if (!RequireBlock())
        return false;
    if (!Flush(true))
    {
        LogError(kUnableToProcessFinalBlock);
        return false;
    }
    uint64_t headerSize = m_Header.GetHeaderSize();
    if (m_BlocksInfoAtStart)
    {
        m_FileOpen = false;
        if (!m_File.Close())
        {
            char message[1200];
            FormatBuffer(message, sizeof(message), kFailedToCloseTemporary, m_WrittenPath.c_str());
            LogCreatorError(message);
            return false;
        }
        if (!m_File.Open(m_Path.c_str(), kFileOpenWrite, 0))
        {
            LogError(kUnableToOpenFinal);
            return false;
        }
        m_FileOpen = true;
        if (!m_File.SetSize(headerSize) || !m_File.Seek(0, kFileSeekEnd))
        {
            LogError(kUnableToReserveHeader);
            return false;
        }
        m_Crc = Crc32Finish(m_Crc);
    }

    ArchiveByteBuffer info;
    info.reserve(kArchiveBlocksInfoHashSize + 4 + kStorageBlockEntrySize * m_Blocks.size() + 4);
    AppendArchiveBlocksInfo(m_Hash, m_Blocks.data(), m_Blocks.size(), m_Nodes.data(), m_Nodes.size(), info);
    uint64_t written = 0;
    if (!m_File.Write(info.size(), info.data(), &written) || written != info.size())
    {
        LogError(kUnableToWriteDirectory);
        return false;
    }
    m_Header.compressedBlocksInfoSize = static_cast<uint32_t>(info.size());
    m_Header.uncompressedBlocksInfoSize = static_cast<uint32_t>(info.size());
    m_Header.flags = (m_Header.flags & ~0x7Fu) | kArchiveBlocksAndDirectoryInfoCombined;
    m_Header.totalSize = info.size() + headerSize + m_StoredTotal;

    if (m_BlocksInfoAtStart)
    {
        FileHandle staging;
        if (!staging.Open(m_WrittenPath.c_str(), kFileOpenRead, 0))
        {
            char message[1200];
            FormatBuffer(message, sizeof(message), kUnableToOpenTemporary, m_WrittenPath.c_str());
            LogCreatorError(message);
            return false;
        }
        ArchiveByteBuffer piece(kStagingCopyPieceSize);
        uint64_t copied = 0;
        for (;;)
        {
            uint64_t got = 0;
            if (!staging.Read(piece.size(), piece.data(), &got) || got == 0)
                break;
            uint64_t put = 0;
            if (!m_File.Write(got, piece.data(), &put) || put != got)
                break;
            copied += got;
        }
        staging.Close();
        if (copied != m_StoredTotal)
        {
            LogError(kCopyingFailed);
            return false;
        }
        GetFileSystem()->Delete(m_WrittenPath.c_str(), false);
    }

    if (!m_File.Seek(0, kFileSeekBegin))
    {
        LogError(kUnableToSeek);
        return false;
    }
    ArchiveByteBuffer header;
    AppendArchiveStorageHeader(m_Header, header);
    if (!m_File.Write(header.size(), header.data(), &written) || written != header.size())
    {
        LogError(kUnableToWriteHeader);
        return false;
    }
    uint64_t expected = headerSize + info.size() + m_StoredTotal;
    uint64_t actual = m_File.Size();
    if (actual != expected)
    {
        char message[1400];
        FormatBuffer(message, sizeof(message), kMismatchingSize, m_Path.c_str(), static_cast<unsigned long long>(expected),
                     static_cast<unsigned long long>(actual));
        LogCreatorError(message);
        return false;
    }
    m_FileOpen = false;
    if (!m_File.Close())
    {
        LogError(kFailedToClose);
        return false;
    }
    if (crc != nullptr)
        *crc = m_Crc;
    return true;
}
