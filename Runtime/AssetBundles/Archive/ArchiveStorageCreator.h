#pragma once
// ArchiveStorageCreator writes a "ZanthFS" archive to a file: the caller declares nodes and feeds
// their bytes as one uncompressed stream, grouped into blocks that the creator compresses as they
// fill, and Finalize writes the blocks info, the directory and the header. Chunked blocks cut the
// stream into chunks of exactly the chunk size (the last one before a block ends may be shorter),
// each its own block entry; a streamed block is one entry whose bytes pass through a stream
// compressor (none exists in this player, so streamed blocks are uncompressed). The archive
// converter uses it to rewrite downloaded bundles.
//
// Every failure logs one error naming the archive and returns false; the creator keeps no error
// state and removes no partial file. One thread at a time.

#include "Runtime/AssetBundles/Archive/ArchiveStorageFormat.h"
#include "Runtime/Files/FileSystem.h"

#include <cstdint>
#include <map>

class Compressor;

class ArchiveStorageCreator
{
public:
    ArchiveStorageCreator();
    // Ends an open compression stream and closes the file; an archive not finalized stays on disk
    // unfinished (a staging file included).
    ~ArchiveStorageCreator();
    ArchiveStorageCreator(const ArchiveStorageCreator&) = delete;
    ArchiveStorageCreator& operator=(const ArchiveStorageCreator&) = delete;

    // Resets everything and opens the output. With the blocks info at the start the data is staged
    // in the path with ".tmp" appended and copied behind the blocks info at the end; otherwise the
    // header is reserved and the blocks info ends the archive.
    bool Initialize(const char* path, bool blocksInfoAtStart);

    // Ends the current block as a final flush, then starts one: chunked, streamed, or either.
    // False when the compressor cannot be made (only LZ4 compresses here) or cannot stream.
    bool BeginBlock(uint32_t kind, int level, uint32_t chunkSize);
    bool BeginBlock(uint32_t kind, int level);
    bool BeginBlock(bool streamed, uint32_t kind, int level, uint32_t chunkSize);

    // Declares a node over a range of the stream; false (with the path kept, so that a second try
    // reports it as existing) for a repeated path or a range that overlaps an earlier node's.
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    // A node right after the end of the last one added.
    bool AddNode(const char* path, uint32_t flags, uint64_t size);
    // Such a node, with its bytes fed at once.
    bool AddNodeWithData(const char* path, uint32_t flags, const void* bytes, uint64_t size);
    // A file or folder of the virtual file system under a node path; a folder gets flag 1 and no
    // bytes, a file is fed in pieces of the chunk size (128 KiB for a streamed block).
    bool AddFile(const char* filePath, const char* nodePath, uint32_t flags);

    // Appends uncompressed bytes to the current block.
    bool AddData(const void* bytes, uint64_t size);
    // Flushes the current block without starting another.
    bool EndBlock(bool final);
    // Writes what remains and closes the archive; crc receives the CRC-32 of all uncompressed bytes
    // (0 with the blocks info at the end).
    bool Finalize(uint32_t* crc);

    const StorageBlockList& GetBlocks() const { return m_Blocks; }
    const StorageNodeList& GetNodes() const { return m_Nodes; }
    const ArchiveStorageHeader& GetHeader() const { return m_Header; }

private:
    bool RequireBlock();
    bool CompressChunk(const uint8_t* bytes, uint32_t size);
    bool StreamStep(const uint8_t* bytes, uint64_t size, bool final);
    bool StreamPiece(const uint8_t* bytes, uint32_t size, bool final);
    bool Flush(bool final);
    bool WriteStored(const void* bytes, uint64_t size, const char* failureFormat);
    void ReleaseCompressor();
    void LogError(const char* format);

    LabelledString m_Path;
    LabelledString m_WrittenPath;
    FileHandle m_File;
    bool m_FileOpen;
    bool m_BlocksInfoAtStart;

    std::map<LabelledString, size_t, std::less<>, StlAllocator<std::pair<const LabelledString, size_t>, kMemFile>> m_NodePaths;
    ArchiveStorageHeader m_Header;
    uint8_t m_Hash[kArchiveBlocksInfoHashSize];
    StorageBlockList m_Blocks;
    StorageNodeList m_Nodes;
    uint64_t m_UncompressedTotal;
    uint64_t m_StoredTotal;
    uint32_t m_Crc;

    // The current block.
    bool m_BlockBegun;
    bool m_Streamed;
    uint32_t m_Kind;
    int m_Level;
    uint32_t m_ChunkSize;
    Compressor* m_Compressor;
    uint32_t m_CompressorKind;
    void* m_StreamState;
    uint32_t m_EntryUncompressed;
    uint32_t m_EntryStored;

    // The bytes of the current chunk not yet compressed, and the compressed output.
    ArchiveByteBuffer m_Pending;
    ArchiveByteBuffer m_Output;
};
