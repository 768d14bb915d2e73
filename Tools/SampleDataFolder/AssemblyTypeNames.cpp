#include "Tools/SampleDataFolder/AssemblyTypeNames.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace
{
// Every reason the reading gives, beside the system's own for a file it cannot open or read.
const char* const kNoProgramFile = "it is no program file (no MZ and PE headers)";
const char* const kNoAssembly = "it is a program file without an assembly's metadata (no CLI header)";
const char* const kCutShort = "its assembly metadata is cut short or points outside the file";
const char* const kNoTypeTables = "its assembly metadata has no type tables";

// The metadata tables read here and those whose row counts size their rows' indexes.
constexpr int kModuleTable = 0x00;
constexpr int kTypeRefTable = 0x01;
constexpr int kTypeDefTable = 0x02;
constexpr int kFieldTable = 0x04;
constexpr int kMethodDefTable = 0x06;
constexpr int kTypeSpecTable = 0x1B;
constexpr int kModuleRefTable = 0x1A;
constexpr int kAssemblyRefTable = 0x23;
constexpr int kTableCount = 64;
// A type's visibility: 0 and 1 are the top level, 2 to 7 the kinds of nested type.
constexpr uint32_t kVisibilityMask = 0x7;
constexpr uint32_t kLastTopLevelVisibility = 0x1;

// The file's bytes, every read checked against their end.
struct Bytes
{
    std::vector<uint8_t> data;

    bool Has(uint64_t at, uint64_t count) const { return at <= data.size() && count <= data.size() - at; }
    bool U8(uint64_t at, uint32_t& value) const
    {
        if (!Has(at, 1))
            return false;
        value = data[at];
        return true;
    }
    bool U16(uint64_t at, uint32_t& value) const
    {
        if (!Has(at, 2))
            return false;
        value = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8;
        return true;
    }
    bool U32(uint64_t at, uint32_t& value) const
    {
        if (!Has(at, 4))
            return false;
        value = static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
        return true;
    }
    // An index of 2 or 4 bytes.
    bool Index(uint64_t at, uint32_t size, uint32_t& value) const { return size == 2 ? U16(at, value) : U32(at, value); }
};

bool ReadWholeFile(const std::string& path, Bytes& bytes, std::string& reason)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        reason = strerror(errno);
        return false;
    }
    uint8_t block[65536];
    size_t got = 0;
    while ((got = fread(block, 1, sizeof(block), file)) > 0)
        bytes.data.insert(bytes.data.end(), block, block + got);
    const bool failed = ferror(file) != 0;
    const int error = errno;
    fclose(file);
    if (failed)
        reason = strerror(error);
    return !failed;
}

// Where a relative virtual address lies in the file, with length bytes from it inside its section.
struct Sections
{
    uint64_t table = 0;
    uint32_t count = 0;

    bool FileOffset(const Bytes& bytes, uint32_t rva, uint64_t length, uint64_t& offset) const
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint64_t header = table + 40ull * i;
            uint32_t address = 0, rawSize = 0, rawStart = 0;
            if (!bytes.U32(header + 12, address) || !bytes.U32(header + 16, rawSize) || !bytes.U32(header + 20, rawStart))
                return false;
            if (rva < address || rva - address >= rawSize)
                continue;
            const uint64_t into = rva - address;
            if (length > rawSize - into || !bytes.Has(rawStart + into, length))
                return false;
            offset = rawStart + into;
            return true;
        }
        return false;
    }
};

// The metadata's place in the file, from the PE headers and the CLI header.
bool FindMetadata(const Bytes& bytes, uint64_t& start, uint32_t& size, std::string& reason)
{
    uint32_t peStart = 0, signature = 0;
    if (!bytes.Has(0, 2) || bytes.data[0] != 'M' || bytes.data[1] != 'Z' || !bytes.U32(0x3C, peStart) ||
        !bytes.U32(peStart, signature) || signature != 0x00004550)
    {
        reason = kNoProgramFile;
        return false;
    }
    const uint64_t coff = peStart + 4ull;
    const uint64_t optional = coff + 20;
    uint32_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!bytes.U16(coff + 2, sectionCount) || !bytes.U16(coff + 16, optionalSize) || !bytes.U16(optional, magic) ||
        (magic != 0x10B && magic != 0x20B))
    {
        reason = kNoProgramFile;
        return false;
    }
    // The data directories follow the fields of PE32 or of PE32+; the CLI header's is the 15th.
    const uint64_t directoryCountAt = optional + (magic == 0x10B ? 92 : 108);
    const uint64_t cliDirectory = directoryCountAt + 4 + 14 * 8;
    uint32_t directoryCount = 0, cliRva = 0, cliSize = 0;
    if (!bytes.U32(directoryCountAt, directoryCount) || directoryCount < 15 || cliDirectory + 8 > optional + optionalSize ||
        !bytes.U32(cliDirectory, cliRva) || !bytes.U32(cliDirectory + 4, cliSize) || cliRva == 0 || cliSize < 16)
    {
        reason = kNoAssembly;
        return false;
    }
    const Sections sections{optional + optionalSize, sectionCount};
    uint64_t cli = 0;
    uint32_t metadataRva = 0;
    if (!sections.FileOffset(bytes, cliRva, 16, cli) || !bytes.U32(cli + 8, metadataRva) || !bytes.U32(cli + 12, size) ||
        !sections.FileOffset(bytes, metadataRva, size, start))
    {
        reason = kCutShort;
        return false;
    }
    return true;
}

// The tables stream and the strings heap, by their headers after the metadata root.
bool FindStreams(const Bytes& bytes, uint64_t metadata, uint32_t metadataSize, uint64_t& tables, uint32_t& tablesSize,
                 uint64_t& strings, uint32_t& stringsSize, std::string& reason)
{
    uint32_t signature = 0, versionLength = 0, streamCount = 0;
    if (!bytes.U32(metadata, signature) || signature != 0x424A5342 || !bytes.U32(metadata + 12, versionLength) ||
        versionLength > metadataSize || !bytes.U16(metadata + 18 + versionLength, streamCount))
    {
        reason = kCutShort;
        return false;
    }
    bool tablesFound = false, stringsFound = false;
    uint64_t header = metadata + 20 + versionLength;
    for (uint32_t i = 0; i < streamCount; ++i)
    {
        uint32_t offset = 0, size = 0;
        if (!bytes.U32(header, offset) || !bytes.U32(header + 4, size) || offset > metadataSize ||
            size > metadataSize - offset)
        {
            reason = kCutShort;
            return false;
        }
        // The name ends with its terminator, padded to four bytes, within 32 bytes.
        std::string name;
        uint64_t at = header + 8;
        for (; at < header + 8 + 32 && bytes.Has(at, 1) && bytes.data[at] != 0; ++at)
            name += static_cast<char>(bytes.data[at]);
        if (!bytes.Has(at, 1) || bytes.data[at] != 0)
        {
            reason = kCutShort;
            return false;
        }
        header = header + 8 + ((name.size() + 4) & ~static_cast<uint64_t>(3));
        if (name == "#~" || name == "#-")
        {
            tables = metadata + offset;
            tablesSize = size;
            tablesFound = true;
        }
        else if (name == "#Strings")
        {
            strings = metadata + offset;
            stringsSize = size;
            stringsFound = true;
        }
    }
    if (!tablesFound || !stringsFound)
    {
        reason = kNoTypeTables;
        return false;
    }
    return true;
}

// A string of the strings heap: its bytes up to their terminator, which must lie within the heap.
bool HeapString(const Bytes& bytes, uint64_t heap, uint32_t heapSize, uint32_t index, std::string& text)
{
    text.clear();
    for (uint64_t at = index; at < heapSize; ++at)
    {
        const uint8_t c = bytes.data[heap + at];
        if (c == 0)
            return true;
        text += static_cast<char>(c);
    }
    return false;
}

uint32_t IndexSize(const uint32_t rows[kTableCount], std::initializer_list<int> tables, uint32_t tagBits)
{
    uint32_t most = 0;
    for (int table : tables)
        most = rows[table] > most ? rows[table] : most;
    return most < (1u << (16 - tagBits)) ? 2 : 4;
}
} // namespace

bool ReadGlobalTypeNames(const std::string& path, std::vector<std::string>& names, std::string& reason)
{
    names.clear();
    Bytes bytes;
    uint64_t metadata = 0, tables = 0, strings = 0;
    uint32_t metadataSize = 0, tablesSize = 0, stringsSize = 0;
    if (!ReadWholeFile(path, bytes, reason) || !FindMetadata(bytes, metadata, metadataSize, reason) ||
        !FindStreams(bytes, metadata, metadataSize, tables, tablesSize, strings, stringsSize, reason))
        return false;
    const Bytes& b = bytes;
    const uint64_t tablesEnd = tables + tablesSize;
    uint32_t heapSizes = 0, validLow = 0, validHigh = 0;
    if (tablesSize < 24 || !b.U8(tables + 6, heapSizes) || !b.U32(tables + 8, validLow) || !b.U32(tables + 12, validHigh))
    {
        reason = kCutShort;
        return false;
    }
    // One row count for each table present, in table order.
    uint32_t rows[kTableCount] = {};
    uint64_t at = tables + 24;
    for (int table = 0; table < kTableCount; ++table)
    {
        const bool present = ((table < 32 ? validLow >> table : validHigh >> (table - 32)) & 1) != 0;
        if (present && (at + 4 > tablesEnd || !b.U32(at, rows[table])))
        {
            reason = kCutShort;
            return false;
        }
        at += present ? 4 : 0;
    }
    // An uncompressed stream may carry four more bytes before its rows.
    at += (heapSizes & 0x40) != 0 ? 4 : 0;
    const uint32_t stringIndex = (heapSizes & 0x01) != 0 ? 4 : 2;
    const uint32_t guidIndex = (heapSizes & 0x02) != 0 ? 4 : 2;
    const uint64_t moduleRow = 2 + stringIndex + 3ull * guidIndex;
    const uint64_t typeRefRow =
        IndexSize(rows, {kModuleTable, kModuleRefTable, kAssemblyRefTable, kTypeRefTable}, 2) + 2ull * stringIndex;
    const uint64_t typeDefRow = 4 + 2ull * stringIndex + IndexSize(rows, {kTypeDefTable, kTypeRefTable, kTypeSpecTable}, 2) +
                                IndexSize(rows, {kFieldTable}, 0) + IndexSize(rows, {kMethodDefTable}, 0);
    // The tables lie one after the other in table order: the module's rows, the type references',
    // then the type definitions'.
    const uint64_t typeDefs = at + rows[kModuleTable] * moduleRow + rows[kTypeRefTable] * typeRefRow;
    if (typeDefs > tablesEnd || rows[kTypeDefTable] > (tablesEnd - typeDefs) / typeDefRow)
    {
        reason = kCutShort;
        return false;
    }
    for (uint32_t row = 0; row < rows[kTypeDefTable]; ++row)
    {
        const uint64_t start = typeDefs + row * typeDefRow;
        uint32_t flags = 0, nameIndex = 0, namespaceIndex = 0;
        std::string name, space;
        if (!b.U32(start, flags) || !b.Index(start + 4, stringIndex, nameIndex) ||
            !b.Index(start + 4 + stringIndex, stringIndex, namespaceIndex) ||
            !HeapString(b, strings, stringsSize, nameIndex, name) || !HeapString(b, strings, stringsSize, namespaceIndex, space))
        {
            reason = kCutShort;
            return false;
        }
        if ((flags & kVisibilityMask) <= kLastTopLevelVisibility && space.empty())
            names.push_back(name);
    }
    return true;
}
