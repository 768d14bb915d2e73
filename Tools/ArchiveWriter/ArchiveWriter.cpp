#include "Tools/ArchiveWriter/ArchiveWriter.h"

#include <LzmaEnc.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void Put64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void PutBytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void* AllocateForEncoder(void*, size_t size)
{
    return malloc(size);
}

void FreeForEncoder(void*, void* address)
{
    free(address);
}

std::vector<uint8_t> EncodeLzma(const uint8_t* bytes, size_t size, bool endMark)
{
    ISzAlloc allocator = {AllocateForEncoder, FreeForEncoder};
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    // The fast mode: the same stream format, several times quicker than the normal mode's optimal
    // parse, and the tests write many archives.
    properties.level = 1;
    properties.dictSize = 1u << 20;
    std::vector<uint8_t> block(LZMA_PROPS_SIZE + size + size / 3 + 256);
    SizeT propertiesSize = LZMA_PROPS_SIZE;
    SizeT codedSize = block.size() - LZMA_PROPS_SIZE;
    SRes result = LzmaEncode(block.data() + LZMA_PROPS_SIZE, &codedSize, bytes, size, &properties, block.data(),
                             &propertiesSize, endMark ? 1 : 0, nullptr, &allocator, &allocator);
    if (result != SZ_OK || propertiesSize != LZMA_PROPS_SIZE)
        return std::vector<uint8_t>();
    block.resize(LZMA_PROPS_SIZE + codedSize);
    return block;
}

// The blocks info: hash, block table, and the directory when asked.
std::vector<uint8_t> MakeBlocksInfo(const std::vector<ArchiveWriterBlock>& blocks, const std::vector<ArchiveWriterNode>& nodes,
                                    bool withDirectory, uint64_t& blockCountOffset, uint64_t& nodeCountOffset)
{
    std::vector<uint8_t> info(16, 0);
    blockCountOffset = info.size();
    Put32(info, static_cast<uint32_t>(blocks.size()));
    for (const ArchiveWriterBlock& block : blocks)
    {
        Put32(info, block.uncompressedSize);
        Put32(info, block.compressedSize);
        Put16(info, block.flags);
    }
    nodeCountOffset = 0;
    if (withDirectory)
    {
        nodeCountOffset = info.size();
        Put32(info, static_cast<uint32_t>(nodes.size()));
        for (const ArchiveWriterNode& node : nodes)
        {
            Put64(info, node.offset);
            Put64(info, node.size);
            Put32(info, node.flags);
            PutString(info, node.path);
        }
    }
    return info;
}
} // namespace

std::vector<uint8_t> EncodeArchiveTestBlock(uint32_t kind, const uint8_t* bytes, size_t size, bool lzmaEndMark)
{
    if (kind == 1)
        return EncodeLzma(bytes, size, lzmaEndMark);
    if (kind != 2 && kind != 3)
        return std::vector<uint8_t>(bytes, bytes + size);
    std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(size))));
    int written = kind == 2 ? LZ4_compress_default(reinterpret_cast<const char*>(bytes), reinterpret_cast<char*>(out.data()),
                                                   static_cast<int>(size), static_cast<int>(out.size()))
                            : LZ4_compress_HC(reinterpret_cast<const char*>(bytes), reinterpret_cast<char*>(out.data()),
                                              static_cast<int>(size), static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT);
    if (written <= 0)
        return std::vector<uint8_t>();
    out.resize(static_cast<size_t>(written));
    return out;
}

std::vector<uint8_t> MakeCompressibleArchiveTestData(size_t size, uint32_t seed)
{
    static const char* const kWords[] = {"archive ", "block ", "node ", "stream ", "zanth ", "level0 ",
                                         "sharedassets ", "the ", "of ", "0123456789 ", "\n"};
    std::vector<uint8_t> data;
    data.reserve(size);
    uint32_t state = seed;
    while (data.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        for (const char* c = word; *c != '\0' && data.size() < size; ++c)
            data.push_back(static_cast<uint8_t>(*c));
    }
    return data;
}

std::vector<uint8_t> MakeIncompressibleArchiveTestData(size_t size, uint32_t seed)
{
    std::vector<uint8_t> data(size);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& byte : data)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return data;
}

void PatchBigEndian32(std::vector<uint8_t>& bytes, uint64_t position, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(position) + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void PatchBigEndian64(std::vector<uint8_t>& bytes, uint64_t position, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(position) + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

// ---------------------------------------------------------------------------------------------

uint64_t ArchiveWriter::AddNode(const std::string& path, uint32_t flags, const void* bytes, uint64_t size)
{
    uint64_t offset = m_Data.size();
    AppendData(bytes, size);
    AddNodeRange(path, flags, offset, size);
    return offset;
}

uint64_t ArchiveWriter::AddNode(const std::string& path, uint32_t flags, const std::string& bytes)
{
    return AddNode(path, flags, bytes.data(), bytes.size());
}

void ArchiveWriter::AddNodeRange(const std::string& path, uint32_t flags, uint64_t offset, uint64_t size)
{
    ArchiveWriterNode node;
    node.path = path;
    node.flags = flags;
    node.offset = offset;
    node.size = size;
    m_Nodes.push_back(node);
}

void ArchiveWriter::AppendData(const void* bytes, uint64_t size)
{
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_Data.insert(m_Data.end(), begin, begin + size);
}

bool ArchiveWriter::EncodeBlocks(const std::vector<uint8_t>& stream, std::vector<ArchiveWriterBlock>& blocks,
                                 std::vector<uint8_t>& stored)
{
    std::vector<ArchiveWriterBlockRun> runs = m_Options.runs;
    if (runs.empty())
        runs.push_back(ArchiveWriterBlockRun());
    uint64_t position = 0;
    for (size_t r = 0; r < runs.size() && position < stream.size(); ++r)
    {
        const ArchiveWriterBlockRun& run = runs[r];
        uint64_t end = run.length == 0 || r + 1 == runs.size() ? stream.size() : position + run.length;
        if (end > stream.size())
            end = stream.size();
        if (run.streamed)
        {
            std::vector<uint8_t> coded = run.kind == 0 ? std::vector<uint8_t>(stream.begin() + position, stream.begin() + end)
                                                       : EncodeArchiveTestBlock(run.kind, stream.data() + position,
                                                                                static_cast<size_t>(end - position), true);
            if (coded.empty() && end > position)
                return false;
            blocks.push_back(ArchiveWriterBlock{static_cast<uint32_t>(end - position), static_cast<uint32_t>(coded.size()),
                                                static_cast<uint16_t>(run.kind | 0x40), 0});
            PutBytes(stored, coded);
            position = end;
            continue;
        }
        uint32_t chunk = run.chunkSize != 0 ? run.chunkSize : 128 * 1024;
        while (position < end)
        {
            uint64_t piece = end - position < chunk ? end - position : chunk;
            const uint8_t* bytes = stream.data() + position;
            std::vector<uint8_t> coded = EncodeArchiveTestBlock(run.kind, bytes, static_cast<size_t>(piece));
            uint32_t kind = run.kind;
            if (coded.empty() || (m_Options.storeIncompressibleChunksPlain && coded.size() >= piece))
            {
                coded.assign(bytes, bytes + piece);
                kind = 0;
            }
            blocks.push_back(ArchiveWriterBlock{static_cast<uint32_t>(piece), static_cast<uint32_t>(coded.size()),
                                                static_cast<uint16_t>(kind), 0});
            PutBytes(stored, coded);
            position += piece;
        }
    }
    return true;
}

std::vector<uint8_t> ArchiveWriter::Write()
{
    m_Layout = ArchiveWriterLayout();
    m_Layout.archiveStart = m_Options.archiveStart;
    std::vector<uint8_t> archive;
    switch (m_Options.layout)
    {
        case kArchiveWriterZanthFS:
        case kArchiveWriterZanthWebCurrent: archive = WriteCurrent(); break;
        case kArchiveWriterZanthWebStream:
        case kArchiveWriterZanthRaw: archive = WriteSingleStream(); break;
        case kArchiveWriterZanthArchive: archive = WriteZanthArchive(); break;
    }
    if (archive.empty())
        return archive;
    std::vector<uint8_t> file(static_cast<size_t>(m_Options.archiveStart), 0xA5);
    file.insert(file.end(), archive.begin(), archive.end());
    // Positions so far count from the archive start; the layout tells file positions.
    uint64_t start = m_Options.archiveStart;
    m_Layout.flagsPosition += start;
    m_Layout.totalSizePosition += start;
    m_Layout.blocksInfoPosition += start;
    if (m_Layout.blockCountPosition != 0)
        m_Layout.blockCountPosition += start;
    if (m_Layout.nodeCountPosition != 0)
        m_Layout.nodeCountPosition += start;
    if (m_Layout.levelCountPosition != 0)
        m_Layout.levelCountPosition += start;
    m_Layout.dataStart += start;
    for (ArchiveWriterBlock& block : m_Layout.blocks)
        block.storedPosition += start;
    return file;
}

bool ArchiveWriter::WriteToPath(const std::string& path)
{
    std::vector<uint8_t> bytes = Write();
    if (bytes.empty())
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

std::vector<uint8_t> ArchiveWriter::WriteCurrent()
{
    std::vector<ArchiveWriterBlock> blocks;
    std::vector<uint8_t> stored;
    if (!EncodeBlocks(m_Data, blocks, stored))
        return std::vector<uint8_t>();
    uint64_t blockCountOffset, nodeCountOffset;
    std::vector<uint8_t> info = MakeBlocksInfo(blocks, m_Nodes, m_Options.directoryInBlocksInfo, blockCountOffset, nodeCountOffset);
    std::vector<uint8_t> storedInfo = info;
    if (m_Options.blocksInfoKind != 0)
    {
        storedInfo = EncodeArchiveTestBlock(m_Options.blocksInfoKind, info.data(), info.size());
        if (storedInfo.empty())
            return std::vector<uint8_t>();
    }

    bool web = m_Options.layout == kArchiveWriterZanthWebCurrent;
    uint32_t flags = m_Options.blocksInfoKind | (m_Options.directoryInBlocksInfo ? 0x40u : 0u) |
                     (m_Options.blocksInfoAtTheEnd ? 0x80u : 0u) | (web ? 0x100u : 0u) | m_Options.extraHeaderFlags;
    std::string signature = web ? "ZanthWeb" : "ZanthFS";
    // The nine-byte signature of flag 0x100 makes the header the two versions plus 35 bytes.
    uint64_t headerSize = web ? m_Options.minimumPlayerVersion.size() + m_Options.engineVersion.size() + 35
                              : signature.size() + m_Options.minimumPlayerVersion.size() + m_Options.engineVersion.size() + 27;
    uint64_t totalSize = headerSize + storedInfo.size() + stored.size();

    std::vector<uint8_t> out;
    PutString(out, signature);
    Put32(out, web ? 6 : m_Options.formatVersion);
    PutString(out, m_Options.minimumPlayerVersion);
    PutString(out, m_Options.engineVersion);
    m_Layout.totalSizePosition = out.size();
    Put64(out, totalSize);
    Put32(out, static_cast<uint32_t>(storedInfo.size()));
    Put32(out, static_cast<uint32_t>(info.size()));
    m_Layout.flagsPosition = out.size();
    Put32(out, flags);
    m_Layout.headerSize = out.size();

    uint64_t dataStart;
    if (m_Options.blocksInfoAtTheEnd)
    {
        dataStart = out.size();
        PutBytes(out, stored);
        m_Layout.blocksInfoPosition = out.size();
        PutBytes(out, storedInfo);
    }
    else
    {
        m_Layout.blocksInfoPosition = out.size();
        PutBytes(out, storedInfo);
        dataStart = out.size();
        PutBytes(out, stored);
    }
    if (m_Options.blocksInfoKind == 0)
    {
        m_Layout.blockCountPosition = m_Layout.blocksInfoPosition + blockCountOffset;
        if (m_Options.directoryInBlocksInfo)
            m_Layout.nodeCountPosition = m_Layout.blocksInfoPosition + nodeCountOffset;
    }
    m_Layout.blocksInfoStoredSize = storedInfo.size();
    m_Layout.blocksInfoSize = info.size();
    m_Layout.dataStart = dataStart;
    m_Layout.totalSize = out.size();
    uint64_t storedPosition = dataStart;
    for (ArchiveWriterBlock& block : blocks)
    {
        block.storedPosition = storedPosition;
        storedPosition += block.compressedSize;
    }
    m_Layout.blocks = blocks;
    return out;
}

std::vector<uint8_t> ArchiveWriter::WriteSingleStream()
{
    bool web = m_Options.layout == kArchiveWriterZanthWebStream;
    // The stream begins with the old directory; node offsets count from the stream's start.
    std::vector<uint8_t> directory;
    Put32(directory, static_cast<uint32_t>(m_Nodes.size()));
    uint64_t directorySize = 4;
    for (const ArchiveWriterNode& node : m_Nodes)
        directorySize += node.path.size() + 1 + 8;
    for (const ArchiveWriterNode& node : m_Nodes)
    {
        PutString(directory, node.path);
        Put32(directory, static_cast<uint32_t>(directorySize + node.offset));
        Put32(directory, static_cast<uint32_t>(node.size));
    }
    std::vector<uint8_t> stream = directory;
    PutBytes(stream, m_Data);

    std::vector<uint8_t> stored;
    if (web)
    {
        std::vector<uint8_t> coded = EncodeLzma(stream.data(), stream.size(), true);
        if (coded.empty())
            return coded;
        // The properties, the 8-byte little-endian length, then the coded data.
        stored.assign(coded.begin(), coded.begin() + 5);
        for (int i = 0; i < 8; ++i)
            stored.push_back(static_cast<uint8_t>(static_cast<uint64_t>(stream.size()) >> (8 * i)));
        stored.insert(stored.end(), coded.begin() + 5, coded.end());
    }
    else
    {
        stored = stream;
    }

    uint32_t version = m_Options.oldVersion;
    std::vector<uint8_t> out;
    PutString(out, web ? "ZanthWeb" : "ZanthRaw");
    Put32(out, version);
    PutString(out, m_Options.minimumPlayerVersion);
    PutString(out, m_Options.engineVersion);
    if (version >= 4)
    {
        out.insert(out.end(), 16, 0);
        Put32(out, 0);
    }
    Put32(out, 0);
    uint64_t headerSizePosition = out.size();
    Put32(out, 0);
    Put32(out, 1);
    m_Layout.levelCountPosition = out.size();
    Put32(out, 1);
    Put32(out, static_cast<uint32_t>(stored.size()));
    Put32(out, static_cast<uint32_t>(stream.size()));
    uint64_t headerSize = out.size() + (version >= 2 ? 4 : 0) + (version >= 3 ? 4 : 0);
    uint64_t total = headerSize + stored.size();
    if (version >= 2)
    {
        m_Layout.totalSizePosition = out.size();
        Put32(out, static_cast<uint32_t>(total));
    }
    if (version >= 3)
        Put32(out, 0);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(headerSizePosition) + i] = static_cast<uint8_t>(static_cast<uint32_t>(headerSize) >> (24 - 8 * i));
    m_Layout.headerSize = headerSize;
    m_Layout.dataStart = headerSize;
    PutBytes(out, stored);
    m_Layout.totalSize = out.size();
    m_Layout.blocks.push_back(ArchiveWriterBlock{static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(stored.size()),
                                                 static_cast<uint16_t>(0x40 | (web ? 1 : 0)), headerSize});
    return out;
}

std::vector<uint8_t> ArchiveWriter::WriteZanthArchive()
{
    std::vector<ArchiveWriterBlock> blocks;
    std::vector<uint8_t> stored;
    if (!EncodeBlocks(m_Data, blocks, stored))
        return std::vector<uint8_t>();

    std::vector<uint8_t> out;
    PutString(out, "ZanthArchive");
    uint64_t bodyPositionField = out.size();
    Put64(out, 0);
    out.insert(out.end(), m_Options.zanthArchiveBodyGap, 0x5A);
    uint64_t body = out.size();
    Put32(out, m_Options.oldVersion == 3 ? 5 : m_Options.oldVersion);
    PutString(out, m_Options.minimumPlayerVersion);
    PutString(out, m_Options.engineVersion);
    out.insert(out.end(), 16, 0);
    Put32(out, 0);
    Put32(out, 0);
    uint64_t tablesOffsetField = out.size();
    Put32(out, 0);
    uint64_t tables = out.size();

    std::vector<uint8_t> table;
    uint64_t dataStartField = table.size();
    Put32(table, 0);
    m_Layout.nodeCountPosition = tables + table.size();
    Put32(table, static_cast<uint32_t>(m_Nodes.size()));
    for (const ArchiveWriterNode& node : m_Nodes)
    {
        Put64(table, node.offset);
        Put64(table, node.size);
        Put32(table, node.flags);
        PutString(table, node.path);
    }
    m_Layout.blockCountPosition = tables + table.size();
    Put32(table, static_cast<uint32_t>(blocks.size()));
    if (!blocks.empty())
    {
        uint64_t offset = 0;
        Put64(table, 0);
        for (const ArchiveWriterBlock& block : blocks)
            Put64(table, offset += block.uncompressedSize);
        offset = 0;
        for (size_t i = 0; i <= blocks.size(); ++i)
        {
            Put64(table, offset);
            uint32_t kind = i < blocks.size() ? (blocks[i].flags & 0x3F) : 0;
            uint32_t flagWord = i < blocks.size() && (blocks[i].flags & 0x40) != 0 ? 1 : 0;
            Put32(table, kind);
            Put32(table, flagWord);
            if (i < blocks.size())
                offset += blocks[i].compressedSize;
        }
    }
    uint64_t dataStart = tables + table.size();
    for (int i = 0; i < 4; ++i)
        table[static_cast<size_t>(dataStartField) + i] = static_cast<uint8_t>(static_cast<uint32_t>(dataStart) >> (24 - 8 * i));
    PutBytes(out, table);
    PutBytes(out, stored);
    for (int i = 0; i < 8; ++i)
        out[static_cast<size_t>(bodyPositionField) + i] = static_cast<uint8_t>(body >> (56 - 8 * i));
    uint32_t tablesOffset = static_cast<uint32_t>(tables - body);
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(tablesOffsetField) + i] = static_cast<uint8_t>(tablesOffset >> (24 - 8 * i));

    m_Layout.headerSize = tables;
    m_Layout.dataStart = dataStart;
    m_Layout.totalSize = out.size();
    uint64_t storedPosition = dataStart;
    for (ArchiveWriterBlock& block : blocks)
    {
        block.storedPosition = storedPosition;
        storedPosition += block.compressedSize;
    }
    m_Layout.blocks = blocks;
    return out;
}
