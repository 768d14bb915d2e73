#pragma once
// ArchiveWriter: lays out archive containers for tests, benchmarks and sample data, straight from
// the container's tables and independent of the player's own writer, so that the reader is tested
// against bytes it did not make. It writes the current layout ("ZanthFS", also under the old
// signature "ZanthWeb" with version 6 and flag 0x100), the old single-stream layouts ("ZanthWeb",
// "ZanthRaw") and "ZanthArchive"; blocks of kinds 0-3, chunked or streamed (LZMA by the SDK's
// encoder, LZ4 and LZ4HC by the library), the blocks info plain or compressed, at the start or at
// the end, and the archive at any offset inside the file. The layout of the last write tells where
// each field landed, so that tests can damage chosen bytes.
//
// Use: add nodes (appending their bytes to the data stream) or ranges of a stream given whole,
// plan the blocks, then write to a buffer or a path. Plain C++ and the codec libraries only; a
// writer belongs to one thread.

#include <cstdint>
#include <string>
#include <vector>

enum ArchiveWriterLayoutKind
{
    kArchiveWriterZanthFS,
    // The current layout under "ZanthWeb", version 6, with flag 0x100.
    kArchiveWriterZanthWebCurrent,
    // The old single LZMA stream with the directory at its start.
    kArchiveWriterZanthWebStream,
    // The old single uncompressed stream.
    kArchiveWriterZanthRaw,
    kArchiveWriterZanthArchive,
};

struct ArchiveWriterNode
{
    std::string path;
    uint32_t flags = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// A run of the data stream written as blocks of one kind: chunked blocks of chunkSize bytes (the
// last one shorter), or one streamed block. A length of 0 takes the rest of the stream.
struct ArchiveWriterBlockRun
{
    uint32_t kind = 0;
    bool streamed = false;
    uint32_t chunkSize = 128 * 1024;
    uint64_t length = 0;
};

struct ArchiveWriterOptions
{
    ArchiveWriterLayoutKind layout = kArchiveWriterZanthFS;
    std::vector<ArchiveWriterBlockRun> runs;
    bool blocksInfoAtTheEnd = false;
    uint32_t blocksInfoKind = 0;
    // Flag 0x40: the directory follows the block table.
    bool directoryInBlocksInfo = true;
    // Chunks whose compressed form is not smaller are stored plain with kind 0.
    bool storeIncompressibleChunksPlain = true;
    // Bytes of filler before the archive starts.
    uint64_t archiveStart = 0;
    uint32_t formatVersion = 6;
    // The version of the old layouts: "ZanthWeb" and "ZanthRaw" (3 by default), "ZanthArchive" (5).
    uint32_t oldVersion = 3;
    std::string minimumPlayerVersion = "5.x.x";
    std::string engineVersion = "5.5.2xf1Linux";
    // The header's flags are or-ed with these (bits 9-31 are stored unchanged).
    uint32_t extraHeaderFlags = 0;
    // "ZanthArchive": the header body at this position after the signature's end.
    uint32_t zanthArchiveBodyGap = 0;
};

// One written block.
struct ArchiveWriterBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
    // File position of its stored bytes.
    uint64_t storedPosition;
};

// Where the last write put things; file positions.
struct ArchiveWriterLayout
{
    uint64_t archiveStart = 0;
    uint64_t headerSize = 0;
    uint64_t flagsPosition = 0;
    uint64_t totalSizePosition = 0;
    uint64_t blocksInfoPosition = 0;
    uint64_t blocksInfoStoredSize = 0;
    uint64_t blocksInfoSize = 0;
    // Plain blocks info only (else 0): the block count and node count fields.
    uint64_t blockCountPosition = 0;
    uint64_t nodeCountPosition = 0;
    // Old layouts: the level count field and the position of the old directory's count in the file
    // (the raw stream only).
    uint64_t levelCountPosition = 0;
    uint64_t dataStart = 0;
    uint64_t totalSize = 0;
    std::vector<ArchiveWriterBlock> blocks;
};

class ArchiveWriter
{
public:
    // Appends the bytes to the data stream and a node over them; returns the node's offset.
    uint64_t AddNode(const std::string& path, uint32_t flags, const void* bytes, uint64_t size);
    uint64_t AddNode(const std::string& path, uint32_t flags, const std::string& bytes);
    // A node over any range of the stream, written as given (overlaps and repeats included).
    void AddNodeRange(const std::string& path, uint32_t flags, uint64_t offset, uint64_t size);
    // Appends bytes to the data stream that no node covers.
    void AppendData(const void* bytes, uint64_t size);

    ArchiveWriterOptions& Options() { return m_Options; }
    const std::vector<ArchiveWriterNode>& GetNodes() const { return m_Nodes; }
    const std::vector<uint8_t>& GetData() const { return m_Data; }

    // The whole file (filler, then the archive); empty when a codec fails.
    std::vector<uint8_t> Write();
    bool WriteToPath(const std::string& path);
    const ArchiveWriterLayout& GetLayout() const { return m_Layout; }

private:
    std::vector<uint8_t> WriteCurrent();
    std::vector<uint8_t> WriteSingleStream();
    std::vector<uint8_t> WriteZanthArchive();
    bool EncodeBlocks(const std::vector<uint8_t>& stream, std::vector<ArchiveWriterBlock>& blocks, std::vector<uint8_t>& stored);

    std::vector<uint8_t> m_Data;
    std::vector<ArchiveWriterNode> m_Nodes;
    ArchiveWriterOptions m_Options;
    ArchiveWriterLayout m_Layout;
};

// Codecs the fixtures and the tests share: a block of the kind (1: properties then data, without
// end mark unless asked; 2: LZ4; 3: LZ4HC). Empty on failure.
std::vector<uint8_t> EncodeArchiveTestBlock(uint32_t kind, const uint8_t* bytes, size_t size, bool lzmaEndMark = false);
// Text-like bytes that compress, and bytes that do not.
std::vector<uint8_t> MakeCompressibleArchiveTestData(size_t size, uint32_t seed);
std::vector<uint8_t> MakeIncompressibleArchiveTestData(size_t size, uint32_t seed);
// Big-endian fields, for tests that patch a written archive.
void PatchBigEndian32(std::vector<uint8_t>& bytes, uint64_t position, uint32_t value);
void PatchBigEndian64(std::vector<uint8_t>& bytes, uint64_t position, uint64_t value);
