#pragma once
// The bytes of the archive container: the one place that fixes the header, the blocks info (block
// table and directory) and the older layouts. An archive holds one continuous uncompressed data
// stream cut into blocks stored compressed or plain one after the other, and a directory of nodes,
// each a byte range of that stream. The current layout, "ZanthFS", is read and written; the older
// "ZanthWeb", "ZanthRaw" and "ZanthArchive" layouts are only read. Every integer is big-endian,
// every string ends with one zero byte, and nothing is padded. Positions count from the archive
// start (which may lie inside a larger file) unless said otherwise.
//
// Parsing is outside input: every count, size and offset is checked against the bytes there are
// before anything is allocated, and a field that cannot be read whole is the damage outcome. No
// thread state: a parse belongs to its caller.

#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class FileHandle;

// The outcomes of parsing, shared with the reader's Initialize.
enum ArchiveParseOutcome : int
{
    kArchiveParseOk = 0,
    // A signature other than the four, a refused version, an undecodable blocks-info kind.
    kArchiveParseRefused = -1,
    // Short reads, failed seeks, counts or sizes the bytes cannot hold, failed decompression.
    kArchiveParseDamaged = 1,
};

// Header flags.
enum : uint32_t
{
    kArchiveBlocksInfoCompressionMask = 0x3F,
    kArchiveBlocksAndDirectoryInfoCombined = 0x40,
    kArchiveBlocksInfoAtTheEnd = 0x80,
    kArchiveOldWebPluginCompatibility = 0x100,
};

// Block flags: the compression kind in bits 0-5, the streamed bit.
enum : uint16_t
{
    kStorageBlockCompressionMask = 0x3F,
    kStorageBlockStreamed = 0x40,
};

// The layouts, told apart by the signature.
enum ArchiveLayout : int
{
    kArchiveLayoutUnknown = 0,
    kArchiveLayoutZanthFS,
    kArchiveLayoutZanthWeb,
    kArchiveLayoutZanthRaw,
    kArchiveLayoutZanthArchive,
};

// The texts of the format: signatures and the strings the writer stores.
extern const char kArchiveSignatureZanthFS[];
extern const char kArchiveSignatureZanthWeb[];
extern const char kArchiveSignatureZanthRaw[];
extern const char kArchiveSignatureZanthArchive[];
extern const char kArchiveMinimumPlayerVersion[];
extern const char kArchiveEngineVersion[];
enum : uint32_t
{
    kArchiveFormatVersion = 6,
    kArchiveBlocksInfoHashSize = 16,
    kStorageBlockEntrySize = 10,
    // Offset, size and flags of a node before its path.
    kStorageNodeFixedSize = 20,
};

struct ArchiveStorageHeader
{
    LabelledString signature = kArchiveSignatureZanthFS;
    uint32_t formatVersion = kArchiveFormatVersion;
    LabelledString minimumPlayerVersion = kArchiveMinimumPlayerVersion;
    LabelledString engineVersion = kArchiveEngineVersion;
    uint64_t totalSize = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;

    // The three string lengths plus 27; with flag 0x100 the signature counts as nine bytes.
    uint64_t GetHeaderSize() const;
    // With flag 0x80: totalSize - compressedBlocksInfoSize (all bits set when totalSize is 0, so
    // that the seek fails); otherwise the header size.
    uint64_t GetBlocksInfoPosition() const;
    // The leading bytes a streaming reader needs before it can parse the blocks info; 0 with flag
    // 0x80 and totalSize 0.
    uint64_t GetBlocksInfoEnd() const;
    // The header size, plus the blocks-info size when the blocks info precedes the data.
    uint64_t GetDataStart() const;
};

struct StorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

typedef std::vector<StorageBlock, StlAllocator<StorageBlock, kMemFile>> StorageBlockList;
typedef std::vector<StorageNode, StlAllocator<StorageNode, kMemFile>> StorageNodeList;

// Everything parsed from an archive's leading bytes.
struct ArchiveStorageInfo
{
    ArchiveLayout layout = kArchiveLayoutUnknown;
    ArchiveStorageHeader header;
    uint8_t hash[kArchiveBlocksInfoHashSize] = {};
    StorageBlockList blocks;
    StorageNodeList nodes;
    // The old "ZanthWeb" single stream keeps its directory at the start of the data stream, found
    // by reading it.
    bool directoryKnown = false;
    // Counted from the archive start.
    uint64_t dataStart = 0;
    // Old "ZanthWeb" streams carry an 8-byte length after the LZMA properties that no decoder takes.
    bool skipLzmaLength = false;
};

// A buffered reader of the container's fields over a file handle or a block of memory: positioned
// reads, each checked for the whole width. `Remaining` is what lies between the position and the
// end of the source, against which every count is checked.
class ArchiveFieldReader
{
public:
    // The file's size at construction bounds every read.
    ArchiveFieldReader(FileHandle& file, uint64_t position);
    ArchiveFieldReader(const void* bytes, uint64_t size);

    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadU64(uint64_t& value);
    bool ReadBytes(void* destination, uint64_t count);
    // Up to the zero byte; false when the source ends first (the text read so far is kept).
    bool ReadString(LabelledString& text);
    bool Skip(uint64_t count);
    // Fails (and the next reads fail) when the position lies beyond the end.
    bool Seek(uint64_t position);

    uint64_t GetPosition() const { return m_Position; }
    uint64_t Remaining() const { return m_Size > m_Position ? m_Size - m_Position : 0; }
    uint64_t GetSourceSize() const { return m_Size; }

private:
    bool Fill();

    FileHandle* m_File;
    const uint8_t* m_Bytes;
    uint64_t m_Size;
    uint64_t m_Position;
    // The file's bytes [m_WindowStart, m_WindowStart + m_WindowLength).
    uint64_t m_WindowStart;
    uint32_t m_WindowLength;
    uint8_t m_Window[4096];
};

// The most bytes `storedSize` stored bytes of the kind can decode to: the formats' own ratio limits
// (LZ4 emits at least one byte per 255 bytes it restores; LZMA is given a generous 8192 to 1, plus
// room for small blocks). A stored block or blocks info that claims more is damaged: its memory is
// never asked for.
uint64_t MaximumDecodedSize(uint32_t kind, uint64_t storedSize);

// Reads the signature at the handle's position byte by byte and tells whether it is one of the
// four (case-sensitive); the web download uses it to tell whether downloaded bytes are an archive.
bool IsArchiveFile(FileHandle& file);
ArchiveLayout ArchiveLayoutFromSignature(const LabelledString& signature);
// True when the bytes begin with the zero-terminated signature of any layout, terminator included:
// what a download's first bytes are tested with before they are fed to a bundle load.
bool IsArchiveSignature(const void* bytes, size_t size);

// Decodes a compressed "ZanthFS" blocks info of the kind into exactly destinationSize bytes: Ok,
// Refused when the kind cannot be decoded, Damaged when the decoding fails or yields another size.
typedef ArchiveParseOutcome (*ArchiveBlocksInfoDecoder)(uint32_t kind, const void* source, uint32_t sourceSize,
                                                        void* destination, uint32_t destinationSize, void* userData);
// Parses the archive that starts at archiveStart of the file: header, blocks info and directory of
// any layout (the old "ZanthWeb" directory excepted, which lies in the data). A null decoder
// refuses compressed blocks info.
ArchiveParseOutcome ReadArchiveStorageInfo(FileHandle& file, uint64_t archiveStart, ArchiveBlocksInfoDecoder decoder,
                                           void* decoderUserData, ArchiveStorageInfo& info);
// Parses the signature and header only, from the reader's position (the converter's first step):
// Ok, Refused, or Damaged when the bytes end first. "ZanthFS" (and "ZanthWeb" 6) and the older
// single-stream headers are read; "ZanthArchive" is refused. `blocksInfoEnd` receives the leading
// bytes a reader needs: the end of the blocks info, or the data start of a single stream.
ArchiveParseOutcome ReadArchiveStorageHeaderOnly(ArchiveFieldReader& reader, ArchiveStorageInfo& info,
                                                 uint64_t& blocksInfoEnd);
// The block table and, with flag 0x40, the directory, from blocks-info bytes.
ArchiveParseOutcome ReadArchiveBlocksInfo(ArchiveFieldReader& reader, bool hasDirectory, ArchiveStorageInfo& info);
// The old directory form at the start of a single stream's data: a u32 count, then path, u32
// offset and u32 size per node. Damaged when the bytes end first.
ArchiveParseOutcome ReadOldArchiveDirectory(ArchiveFieldReader& reader, StorageNodeList& nodes);
// The flags an old-form node gets: 4 when its last path part has no extension or the extension
// "assets" or "sharedAssets", 0 otherwise.
uint32_t OldArchiveNodeFlags(const LabelledString& path);

// The written forms, appended to a byte buffer (the writer's and the tests').
typedef std::vector<uint8_t, StlAllocator<uint8_t, kMemFile>> ArchiveByteBuffer;
void AppendArchiveStorageHeader(const ArchiveStorageHeader& header, ArchiveByteBuffer& out);
// Hash, block count, blocks, node count and nodes.
void AppendArchiveBlocksInfo(const uint8_t* hash, const StorageBlock* blocks, size_t blockCount, const StorageNode* nodes,
                             size_t nodeCount, ArchiveByteBuffer& out);
