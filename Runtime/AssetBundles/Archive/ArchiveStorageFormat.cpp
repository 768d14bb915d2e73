#include "Runtime/AssetBundles/Archive/ArchiveStorageFormat.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"

#include <cstring>

const char kArchiveSignatureZanthFS[] = "ZanthFS";
const char kArchiveSignatureZanthWeb[] = "ZanthWeb";
const char kArchiveSignatureZanthRaw[] = "ZanthRaw";
const char kArchiveSignatureZanthArchive[] = "ZanthArchive";
const char kArchiveMinimumPlayerVersion[] = "5.x.x";
const char kArchiveEngineVersion[] = "5.5.2xf1Linux";

namespace
{
// The three zero bytes, formatVersion, totalSize and the last three fields.
const uint64_t kArchiveHeaderFixedSize = 27;
// A signature stored as nine bytes ("ZanthWeb" and its zero byte), counted in place of the
// signature's own length and zero byte.
const uint64_t kArchiveWebSignatureHeaderFixedSize = 36 - 1;
// The version "ZanthArchive" must carry.
const uint32_t kZanthArchiveVersion = 5;
// The first "ZanthWeb" version that is the current layout under the old signature.
const uint32_t kZanthWebCurrentLayoutVersion = 6;
// A node's fixed fields and the zero byte of the shortest path.
const uint64_t kSmallestStorageNodeSize = kStorageNodeFixedSize + 1;
// An old-form node: the zero byte of the shortest path, the offset and the size.
const uint64_t kSmallestOldNodeSize = 1 + 4 + 4;

uint32_t BigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void AppendU16(ArchiveByteBuffer& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendU32(ArchiveByteBuffer& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendU64(ArchiveByteBuffer& out, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendString(ArchiveByteBuffer& out, const LabelledString& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

bool ReadStorageNode(ArchiveFieldReader& reader, StorageNode& node)
{
    if (!reader.ReadU64(node.offset) || !reader.ReadU64(node.size) || !reader.ReadU32(node.flags) || !reader.ReadString(node.path))
        return false;
    // A range that wraps past the largest position names no bytes of any stream.
    return node.size <= UINT64_MAX - node.offset;
}

// Node count and nodes in the current form.
ArchiveParseOutcome ReadStorageNodes(ArchiveFieldReader& reader, StorageNodeList& nodes)
{
    uint32_t count;
    if (!reader.ReadU32(count) || uint64_t(count) * kSmallestStorageNodeSize > reader.Remaining())
        return kArchiveParseDamaged;
    nodes.clear();
    nodes.resize(count);
    for (StorageNode& node : nodes)
    {
        if (!ReadStorageNode(reader, node))
            return kArchiveParseDamaged;
    }
    return kArchiveParseOk;
}

// From formatVersion on; the signature has been read.
ArchiveParseOutcome ReadZanthFSHeader(ArchiveFieldReader& reader, ArchiveStorageHeader& header)
{
    if (!reader.ReadU32(header.formatVersion))
        return kArchiveParseDamaged;
    if (header.formatVersion > kArchiveFormatVersion)
        return kArchiveParseRefused;
    if (!reader.ReadString(header.minimumPlayerVersion) || !reader.ReadString(header.engineVersion) ||
        !reader.ReadU64(header.totalSize) || !reader.ReadU32(header.compressedBlocksInfoSize) ||
        !reader.ReadU32(header.uncompressedBlocksInfoSize))
        return kArchiveParseDamaged;
    if (header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return kArchiveParseRefused;
    if (!reader.ReadU32(header.flags))
        return kArchiveParseDamaged;
    return kArchiveParseOk;
}

// The old single-stream header ("ZanthWeb" other than 6, "ZanthRaw"), from the version on. The
// data is one streamed block; positions count from the archive start.
ArchiveParseOutcome ReadSingleStreamHeader(ArchiveFieldReader& reader, ArchiveStorageInfo& info, uint64_t& headerSize)
{
    ArchiveStorageHeader& header = info.header;
    uint32_t version, ignored, storedHeaderSize, firstCount, levelCount;
    if (!reader.ReadU32(version) || !reader.ReadString(header.minimumPlayerVersion) || !reader.ReadString(header.engineVersion))
        return kArchiveParseDamaged;
    header.formatVersion = version;
    if (version >= 4 && (!reader.Skip(kArchiveBlocksInfoHashSize) || !reader.ReadU32(ignored)))
        return kArchiveParseDamaged;
    if (!reader.ReadU32(ignored) || !reader.ReadU32(storedHeaderSize) || !reader.ReadU32(firstCount) ||
        !reader.ReadU32(levelCount))
        return kArchiveParseDamaged;
    if (firstCount > levelCount || uint64_t(levelCount) * 8 > reader.Remaining())
        return kArchiveParseDamaged;
    uint32_t storedSize = 0, uncompressedSize = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        if (!reader.ReadU32(storedSize) || !reader.ReadU32(uncompressedSize))
            return kArchiveParseDamaged;
    }
    uint32_t totalSize = 0;
    if (version >= 2 && !reader.ReadU32(totalSize))
        return kArchiveParseDamaged;
    if (version >= 3 && !reader.ReadU32(ignored))
        return kArchiveParseDamaged;
    header.totalSize = totalSize;
    header.flags = 0;
    header.compressedBlocksInfoSize = 0;
    header.uncompressedBlocksInfoSize = 0;
    bool compressed = info.layout == kArchiveLayoutZanthWeb;
    StorageBlock block = {uncompressedSize, storedSize,
                          static_cast<uint16_t>(kStorageBlockStreamed | (compressed ? 1 : 0))};
    info.blocks.assign(1, block);
    headerSize = storedHeaderSize;
    return kArchiveParseOk;
}

// "ZanthArchive", from the header body position on.
ArchiveParseOutcome ReadZanthArchive(ArchiveFieldReader& reader, uint64_t archiveStart, ArchiveStorageInfo& info)
{
    ArchiveStorageHeader& header = info.header;
    uint64_t bodyPosition;
    if (!reader.ReadU64(bodyPosition) || bodyPosition > UINT64_MAX - archiveStart || !reader.Seek(archiveStart + bodyPosition))
        return kArchiveParseDamaged;
    if (!reader.ReadU32(header.formatVersion))
        return kArchiveParseDamaged;
    if (header.formatVersion != kZanthArchiveVersion)
        return kArchiveParseRefused;
    uint32_t ignored, tablesOffset;
    if (!reader.ReadString(header.minimumPlayerVersion) || !reader.ReadString(header.engineVersion) ||
        !reader.ReadBytes(info.hash, kArchiveBlocksInfoHashSize) || !reader.ReadU32(ignored) || !reader.ReadU32(ignored) ||
        !reader.ReadU32(tablesOffset))
        return kArchiveParseDamaged;
    uint64_t tables = archiveStart + bodyPosition;
    if (tablesOffset > UINT64_MAX - tables || !reader.Seek(tables + tablesOffset))
        return kArchiveParseDamaged;

    uint32_t dataStart;
    if (!reader.ReadU32(dataStart))
        return kArchiveParseDamaged;
    ArchiveParseOutcome nodes = ReadStorageNodes(reader, info.nodes);
    if (nodes != kArchiveParseOk)
        return nodes;
    uint32_t blockCount;
    if (!reader.ReadU32(blockCount))
        return kArchiveParseDamaged;
    info.blocks.clear();
    if (blockCount != 0)
    {
        // N + 1 entries of each table: 8 bytes, then 16; counted in 64 bits, where N + 1 cannot wrap.
        uint64_t entries = uint64_t(blockCount) + 1;
        if (entries * (8 + 16) > reader.Remaining())
            return kArchiveParseDamaged;
        info.blocks.resize(blockCount);
        uint64_t previous = 0;
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t offset;
            if (!reader.ReadU64(offset))
                return kArchiveParseDamaged;
            // A block is at most 4 GiB - 1 bytes: a step back or a larger step names no block.
            if (i != 0 && (offset < previous || offset - previous > UINT32_MAX))
                return kArchiveParseDamaged;
            if (i != 0)
                info.blocks[i - 1].uncompressedSize = static_cast<uint32_t>(offset - previous);
            previous = offset;
        }
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t offset;
            uint32_t kind, flagWord;
            if (!reader.ReadU64(offset) || !reader.ReadU32(kind) || !reader.ReadU32(flagWord))
                return kArchiveParseDamaged;
            if (i != 0 && (offset < previous || offset - previous > UINT32_MAX))
                return kArchiveParseDamaged;
            if (i != 0)
                info.blocks[i - 1].compressedSize = static_cast<uint32_t>(offset - previous);
            // The last entry's kind and flag word are read and not used.
            if (i < blockCount)
                info.blocks[i].flags = static_cast<uint16_t>((kind & kStorageBlockCompressionMask) |
                                                             ((flagWord & 1) != 0 ? kStorageBlockStreamed : 0));
            previous = offset;
        }
    }
    header.flags = kArchiveBlocksAndDirectoryInfoCombined;
    header.compressedBlocksInfoSize = dataStart;
    header.uncompressedBlocksInfoSize = dataStart;
    header.totalSize = 0;
    info.dataStart = archiveStart + dataStart;
    info.directoryKnown = true;
    return kArchiveParseOk;
}

// The signature, with "ZanthWeb" 6 taken as the current layout under its old name. The version
// is left unread either way, for the layout's own reader.
ArchiveParseOutcome ReadArchiveSignature(ArchiveFieldReader& reader, ArchiveStorageInfo& info)
{
    LabelledString signature;
    // A signature that runs to the end is compared as far as it was read.
    reader.ReadString(signature);
    info.layout = ArchiveLayoutFromSignature(signature);
    info.header.signature = signature;
    if (info.layout == kArchiveLayoutUnknown)
        return kArchiveParseRefused;
    if (info.layout == kArchiveLayoutZanthWeb)
    {
        uint64_t versionPosition = reader.GetPosition();
        uint32_t version;
        if (!reader.ReadU32(version))
            return kArchiveParseDamaged;
        if (version == kZanthWebCurrentLayoutVersion)
        {
            info.layout = kArchiveLayoutZanthFS;
            info.header.signature = kArchiveSignatureZanthFS;
        }
        reader.Seek(versionPosition);
    }
    return kArchiveParseOk;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Header positions

uint64_t ArchiveStorageHeader::GetHeaderSize() const
{
    if ((flags & kArchiveOldWebPluginCompatibility) != 0)
        return minimumPlayerVersion.size() + engineVersion.size() + kArchiveWebSignatureHeaderFixedSize;
    return signature.size() + minimumPlayerVersion.size() + engineVersion.size() + kArchiveHeaderFixedSize;
}

uint64_t ArchiveStorageHeader::GetBlocksInfoPosition() const
{
    if ((flags & kArchiveBlocksInfoAtTheEnd) != 0)
        return totalSize != 0 ? totalSize - compressedBlocksInfoSize : UINT64_MAX;
    return GetHeaderSize();
}

uint64_t ArchiveStorageHeader::GetBlocksInfoEnd() const
{
    if ((flags & kArchiveBlocksInfoAtTheEnd) != 0 && totalSize == 0)
        return 0;
    return GetBlocksInfoPosition() + compressedBlocksInfoSize;
}

uint64_t ArchiveStorageHeader::GetDataStart() const
{
    uint64_t start = GetHeaderSize();
    if ((flags & kArchiveBlocksInfoAtTheEnd) == 0)
        start += compressedBlocksInfoSize;
    return start;
}

// ---------------------------------------------------------------------------------------------
// Field reader

ArchiveFieldReader::ArchiveFieldReader(FileHandle& file, uint64_t position)
    : m_File(&file), m_Bytes(nullptr), m_Size(file.Size()), m_Position(position), m_WindowStart(0), m_WindowLength(0)
{
}

ArchiveFieldReader::ArchiveFieldReader(const void* bytes, uint64_t size)
    : m_File(nullptr), m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size), m_Position(0), m_WindowStart(0),
      m_WindowLength(0)
{
}

// Makes the window start at the position; false when nothing could be read there.
bool ArchiveFieldReader::Fill()
{
    if (m_Position >= m_Size)
        return false;
    uint64_t wanted = m_Size - m_Position < sizeof(m_Window) ? m_Size - m_Position : sizeof(m_Window);
    uint64_t got = 0;
    if (!m_File->ReadAt(m_Position, wanted, m_Window, &got) || got == 0)
    {
        m_WindowLength = 0;
        return false;
    }
    m_WindowStart = m_Position;
    m_WindowLength = static_cast<uint32_t>(got);
    return true;
}

bool ArchiveFieldReader::ReadBytes(void* destination, uint64_t count)
{
    if (count > Remaining())
    {
        m_Position = m_Size;
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_Bytes != nullptr)
    {
        memcpy(out, m_Bytes + m_Position, static_cast<size_t>(count));
        m_Position += count;
        return true;
    }
    while (count != 0)
    {
        if (m_Position < m_WindowStart || m_Position >= m_WindowStart + m_WindowLength)
        {
            if (!Fill())
                return false;
        }
        uint64_t offset = m_Position - m_WindowStart;
        uint64_t piece = m_WindowLength - offset < count ? m_WindowLength - offset : count;
        memcpy(out, m_Window + offset, static_cast<size_t>(piece));
        out += piece;
        count -= piece;
        m_Position += piece;
    }
    return true;
}

bool ArchiveFieldReader::ReadU16(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBytes(bytes, 2))
        return false;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ArchiveFieldReader::ReadU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadBytes(bytes, 4))
        return false;
    value = BigEndian32(bytes);
    return true;
}

bool ArchiveFieldReader::ReadU64(uint64_t& value)
{
    uint8_t bytes[8];
    if (!ReadBytes(bytes, 8))
        return false;
    value = (uint64_t(BigEndian32(bytes)) << 32) | BigEndian32(bytes + 4);
    return true;
}

bool ArchiveFieldReader::ReadString(LabelledString& text)
{
    text.clear();
    while (m_Position < m_Size)
    {
        const uint8_t* start;
        uint64_t available;
        if (m_Bytes != nullptr)
        {
            start = m_Bytes + m_Position;
            available = m_Size - m_Position;
        }
        else
        {
            if ((m_Position < m_WindowStart || m_Position >= m_WindowStart + m_WindowLength) && !Fill())
                return false;
            start = m_Window + (m_Position - m_WindowStart);
            available = m_WindowStart + m_WindowLength - m_Position;
        }
        const void* end = memchr(start, 0, static_cast<size_t>(available));
        uint64_t length = end != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(end) - start) : available;
        text.append(reinterpret_cast<const char*>(start), static_cast<size_t>(length));
        m_Position += length;
        if (end != nullptr)
        {
            ++m_Position;
            return true;
        }
    }
    return false;
}

bool ArchiveFieldReader::Skip(uint64_t count)
{
    if (count > Remaining())
    {
        m_Position = m_Size;
        return false;
    }
    m_Position += count;
    return true;
}

bool ArchiveFieldReader::Seek(uint64_t position)
{
    if (position > m_Size)
    {
        m_Position = m_Size;
        return false;
    }
    m_Position = position;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Layouts

uint64_t MaximumDecodedSize(uint32_t kind, uint64_t storedSize)
{
    const uint64_t kSmallBlockRoom = 1u << 20;
    switch (kind)
    {
        case 0: return storedSize;
        case 2:
        case 3: return storedSize * 256 + 64;
        default: return storedSize * 8192 + kSmallBlockRoom;
    }
}

bool IsArchiveSignature(const void* bytes, size_t size)
{
    if (bytes == nullptr)
        return false;
    for (const char* signature : {kArchiveSignatureZanthFS, kArchiveSignatureZanthWeb, kArchiveSignatureZanthRaw,
                                  kArchiveSignatureZanthArchive})
    {
        const size_t length = strlen(signature) + 1;
        if (size >= length && memcmp(bytes, signature, length) == 0)
            return true;
    }
    return false;
}

ArchiveLayout ArchiveLayoutFromSignature(const LabelledString& signature)
{
    if (signature == kArchiveSignatureZanthFS)
        return kArchiveLayoutZanthFS;
    if (signature == kArchiveSignatureZanthWeb)
        return kArchiveLayoutZanthWeb;
    if (signature == kArchiveSignatureZanthRaw)
        return kArchiveLayoutZanthRaw;
    if (signature == kArchiveSignatureZanthArchive)
        return kArchiveLayoutZanthArchive;
    return kArchiveLayoutUnknown;
}

bool IsArchiveFile(FileHandle& file)
{
    // The longest signature and its zero byte; anything longer is no signature.
    char signature[sizeof(kArchiveSignatureZanthArchive) + 1];
    size_t length = 0;
    while (length < sizeof(signature) - 1)
    {
        char c;
        uint64_t got = 0;
        if (!file.Read(1, &c, &got) || got != 1 || c == '\0')
            break;
        signature[length++] = c;
    }
    signature[length] = '\0';
    return ArchiveLayoutFromSignature(LabelledString(signature)) != kArchiveLayoutUnknown;
}

uint32_t OldArchiveNodeFlags(const LabelledString& path)
{
    size_t slash = path.rfind('/');
    size_t nameStart = slash == LabelledString::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == LabelledString::npos || dot < nameStart || dot + 1 == path.size())
        return kStorageNodeSerializedFile;
    const char* extension = path.c_str() + dot + 1;
    if (strcmp(extension, "assets") == 0 || strcmp(extension, "sharedAssets") == 0)
        return kStorageNodeSerializedFile;
    return 0;
}

ArchiveParseOutcome ReadOldArchiveDirectory(ArchiveFieldReader& reader, StorageNodeList& nodes)
{
    uint32_t count;
    if (!reader.ReadU32(count) || uint64_t(count) * kSmallestOldNodeSize > reader.Remaining())
        return kArchiveParseDamaged;
    StorageNodeList parsed;
    parsed.resize(count);
    for (StorageNode& node : parsed)
    {
        uint32_t offset, size;
        if (!reader.ReadString(node.path) || !reader.ReadU32(offset) || !reader.ReadU32(size))
            return kArchiveParseDamaged;
        node.offset = offset;
        node.size = size;
        node.flags = OldArchiveNodeFlags(node.path);
    }
    nodes.swap(parsed);
    return kArchiveParseOk;
}

ArchiveParseOutcome ReadArchiveBlocksInfo(ArchiveFieldReader& reader, bool hasDirectory, ArchiveStorageInfo& info)
{
    uint32_t blockCount;
    if (!reader.ReadBytes(info.hash, kArchiveBlocksInfoHashSize) || !reader.ReadU32(blockCount) ||
        uint64_t(blockCount) * kStorageBlockEntrySize > reader.Remaining())
        return kArchiveParseDamaged;
    info.blocks.clear();
    info.blocks.resize(blockCount);
    for (StorageBlock& block : info.blocks)
    {
        if (!reader.ReadU32(block.uncompressedSize) || !reader.ReadU32(block.compressedSize) || !reader.ReadU16(block.flags))
            return kArchiveParseDamaged;
    }
    info.nodes.clear();
    if (hasDirectory)
        return ReadStorageNodes(reader, info.nodes);
    return kArchiveParseOk;
}

ArchiveParseOutcome ReadArchiveStorageHeaderOnly(ArchiveFieldReader& reader, ArchiveStorageInfo& info,
                                                 uint64_t& blocksInfoEnd)
{
    // Bytes still arriving: a signature cut short by the end of what is there waits for more when
    // it may still become one of the four.
    uint64_t start = reader.GetPosition();
    LabelledString signature;
    if (!reader.ReadString(signature))
    {
        for (const char* known : {kArchiveSignatureZanthFS, kArchiveSignatureZanthWeb, kArchiveSignatureZanthRaw,
                                  kArchiveSignatureZanthArchive})
        {
            if (strncmp(known, signature.c_str(), signature.size()) == 0 && strlen(known) >= signature.size())
                return kArchiveParseDamaged;
        }
        return kArchiveParseRefused;
    }
    reader.Seek(start);
    ArchiveParseOutcome outcome = ReadArchiveSignature(reader, info);
    if (outcome != kArchiveParseOk)
        return outcome;
    if (info.layout == kArchiveLayoutZanthFS)
    {
        outcome = ReadZanthFSHeader(reader, info.header);
        blocksInfoEnd = info.header.GetBlocksInfoEnd();
        return outcome;
    }
    if (info.layout == kArchiveLayoutZanthArchive)
        return kArchiveParseRefused;
    uint64_t headerSize = 0;
    outcome = ReadSingleStreamHeader(reader, info, headerSize);
    blocksInfoEnd = headerSize;
    return outcome;
}

ArchiveParseOutcome ReadArchiveStorageInfo(FileHandle& file, uint64_t archiveStart, ArchiveBlocksInfoDecoder decoder,
                                           void* decoderUserData, ArchiveStorageInfo& info)
{
    ArchiveFieldReader reader(file, archiveStart);
    if (!reader.Seek(archiveStart))
        return kArchiveParseDamaged;
    ArchiveParseOutcome outcome = ReadArchiveSignature(reader, info);
    if (outcome != kArchiveParseOk)
        return outcome;

    if (info.layout == kArchiveLayoutZanthArchive)
        return ReadZanthArchive(reader, archiveStart, info);

    if (info.layout == kArchiveLayoutZanthWeb || info.layout == kArchiveLayoutZanthRaw)
    {
        uint64_t headerSize = 0;
        outcome = ReadSingleStreamHeader(reader, info, headerSize);
        if (outcome != kArchiveParseOk)
            return outcome;
        if (headerSize > UINT64_MAX - archiveStart || archiveStart + headerSize > reader.GetSourceSize())
            return kArchiveParseDamaged;
        info.dataStart = archiveStart + headerSize;
        if (info.layout == kArchiveLayoutZanthRaw)
        {
            // The uncompressed single stream begins with the old directory.
            reader.Seek(info.dataStart);
            outcome = ReadOldArchiveDirectory(reader, info.nodes);
            if (outcome != kArchiveParseOk)
                return outcome;
            info.directoryKnown = true;
        }
        else if (info.blocks[0].compressedSize > 8)
        {
            info.skipLzmaLength = true;
            info.blocks[0].compressedSize -= 8;
        }
        return kArchiveParseOk;
    }

    ArchiveStorageHeader& header = info.header;
    outcome = ReadZanthFSHeader(reader, header);
    if (outcome != kArchiveParseOk)
        return outcome;
    uint64_t blocksInfoPosition = header.GetBlocksInfoPosition();
    if (blocksInfoPosition > UINT64_MAX - archiveStart || !reader.Seek(archiveStart + blocksInfoPosition))
        return kArchiveParseDamaged;
    bool hasDirectory = (header.flags & kArchiveBlocksAndDirectoryInfoCombined) != 0;
    uint32_t kind = header.flags & kArchiveBlocksInfoCompressionMask;
    if (kind == 0)
    {
        outcome = ReadArchiveBlocksInfo(reader, hasDirectory, info);
    }
    else
    {
        if (decoder == nullptr)
            return kArchiveParseRefused;
        if (header.compressedBlocksInfoSize > reader.Remaining() ||
            header.uncompressedBlocksInfoSize > MaximumDecodedSize(kind, header.compressedBlocksInfoSize))
            return kArchiveParseDamaged;
        // Both sizes are stored: memory that cannot be had is damage, never the out-of-memory stop.
        uint8_t* stored = static_cast<uint8_t*>(MallocWithLabel(header.compressedBlocksInfoSize, 16, kMemFile,
                                                                kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        uint8_t* decoded = static_cast<uint8_t*>(MallocWithLabel(header.uncompressedBlocksInfoSize, 16, kMemFile,
                                                                 kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (stored == nullptr || decoded == nullptr)
            outcome = kArchiveParseDamaged;
        else if (!reader.ReadBytes(stored, header.compressedBlocksInfoSize))
            outcome = kArchiveParseDamaged;
        else
            outcome = decoder(kind, stored, header.compressedBlocksInfoSize, decoded, header.uncompressedBlocksInfoSize,
                              decoderUserData);
        if (outcome == kArchiveParseOk)
        {
            ArchiveFieldReader blocksInfo(decoded, header.uncompressedBlocksInfoSize);
            outcome = ReadArchiveBlocksInfo(blocksInfo, hasDirectory, info);
        }
        FreeWithLabel(stored, kMemFile);
        FreeWithLabel(decoded, kMemFile);
    }
    if (outcome != kArchiveParseOk)
        return outcome;
    info.directoryKnown = true;
    uint64_t dataStart = header.GetDataStart();
    if (dataStart > UINT64_MAX - archiveStart || archiveStart + dataStart > reader.GetSourceSize())
        return kArchiveParseDamaged;
    info.dataStart = archiveStart + dataStart;
    return kArchiveParseOk;
}

// ---------------------------------------------------------------------------------------------
// Written forms

void AppendArchiveStorageHeader(const ArchiveStorageHeader& header, ArchiveByteBuffer& out)
{
    AppendString(out, header.signature);
    AppendU32(out, header.formatVersion);
    AppendString(out, header.minimumPlayerVersion);
    AppendString(out, header.engineVersion);
    AppendU64(out, header.totalSize);
    AppendU32(out, header.compressedBlocksInfoSize);
    AppendU32(out, header.uncompressedBlocksInfoSize);
    AppendU32(out, header.flags);
}

void AppendArchiveBlocksInfo(const uint8_t* hash, const StorageBlock* blocks, size_t blockCount, const StorageNode* nodes,
                             size_t nodeCount, ArchiveByteBuffer& out)
{
    out.insert(out.end(), hash, hash + kArchiveBlocksInfoHashSize);
    AppendU32(out, static_cast<uint32_t>(blockCount));
    for (size_t i = 0; i < blockCount; ++i)
    {
        AppendU32(out, blocks[i].uncompressedSize);
        AppendU32(out, blocks[i].compressedSize);
        AppendU16(out, blocks[i].flags);
    }
    AppendU32(out, static_cast<uint32_t>(nodeCount));
    for (size_t i = 0; i < nodeCount; ++i)
    {
        AppendU64(out, nodes[i].offset);
        AppendU64(out, nodes[i].size);
        AppendU32(out, nodes[i].flags);
        AppendString(out, nodes[i].path);
    }
}
