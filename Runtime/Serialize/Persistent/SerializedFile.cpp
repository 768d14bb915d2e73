#include "Runtime/Serialize/Persistent/SerializedFile.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <string>

// The by-name reader's plan for the objects of one class under one stored type.
struct SerializedTypeReadPlan
{
    SerializedTypeReadPlan() : classRecord(nullptr), plan(kMemSerialization), next(nullptr) {}

    const ClassRecord* classRecord;
    SafeReadPlan plan;
    SerializedTypeReadPlan* next;
};

namespace
{
constexpr bool kHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Every object of a built-in resource file is marked with all of these hide flags.
constexpr uint32_t kBuiltinResourceHideFlags = 63;

// Why damaged metadata was refused; the stored format itself does not guard against these.
const char kMetadataOutsideFile[] = "the metadata does not lie inside the file";
const char kMetadataFieldPastEnd[] = "a field lies beyond the end of the metadata";
const char kMetadataCountTooLarge[] = "a count is larger than the metadata can hold";
const char kMetadataUnknownType[] = "an object names a type that does not exist";
const char kMetadataTooManyScripts[] = "more script references than a record can name";
const char kMetadataTooManyDerivedTypes[] = "objects derive more types than the file can justify";

// The least number of bytes one record of each list takes, so that a stored count is checked
// against the bytes that remain before anything is allocated.
enum : uint32_t
{
    kMinimumTypeRecordSize = 4,
    kMinimumExternalRecordSizeFrom6 = 1 + 16 + 4 + 1,
    kMinimumExternalRecordSizeFrom5 = 16 + 4 + 1,
    kMinimumExternalRecordSizeBefore5 = 1,
};

// A metadata region longer than this many cache blocks is read with one request of its own.
constexpr uint64_t kMetadataBlocksReadThroughCache = 2;

// Derived types copy their source's tree; all copies of one file may together take this many bytes,
// or this many times the metadata when that is more.
constexpr uint64_t kTreeCopyBudgetFloor = uint64_t(64) << 20;
constexpr uint64_t kTreeCopyBudgetFactor = 4;

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

SerializedType MakeDefaultType()
{
    SerializedType type;
    type.m_ClassID = kSerializedFileScriptTypeClassID;
    type.m_ClassRecord = FindClassByID(kSerializedFileScriptTypeClassID);
    type.m_IsStripped = 0;
    type.m_CheckLayout = true;
    type.m_ScriptTypeIndex = -1;
    type.m_TypeTree = nullptr;
    type.m_LayoutState = -1;
    type.m_ReadPlans = nullptr;
    return type;
}

bool IsZero(const Hash128& hash)
{
    return (hash.hashData.u64[0] | hash.hashData.u64[1]) == 0;
}

uint64_t TreeBytes(const TypeTree& tree)
{
    return uint64_t(tree.GetNodeCount()) * sizeof(TypeTreeNode) + tree.GetStringBuffer().size();
}
}

// The metadata reader's parts; a named namespace, since the reader is a friend of SerializedFile.
namespace SerializedFileDetail
{
// A cursor over the metadata buffer that never reads past its end: a fixed read that does not fit
// fails (and yields 0), a string without its NUL ends at the end of the buffer. kSwap reverses
// every integer.
template<bool kSwap>
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}

    template<class T>
    bool Read(T& value)
    {
        if (static_cast<size_t>(m_End - m_Cursor) < sizeof(T))
        {
            value = T();
            m_Cursor = m_End;
            return false;
        }
        memcpy(&value, m_Cursor, sizeof(T));
        if constexpr (kSwap && sizeof(T) > 1)
            SwapEndianBytesInPlace(value);
        m_Cursor += sizeof(T);
        return true;
    }
    // A 16-byte value stored as four 32-bit words in the file's byte order.
    bool ReadWords(uint32_t words[4])
    {
        bool ok = true;
        for (int i = 0; i < 4; ++i)
            ok = Read(words[i]) && ok;
        return ok;
    }
    bool Skip(size_t count)
    {
        if (static_cast<size_t>(m_End - m_Cursor) < count)
        {
            m_Cursor = m_End;
            return false;
        }
        m_Cursor += count;
        return true;
    }
    void ReadString(const char*& text, size_t& length)
    {
        text = reinterpret_cast<const char*>(m_Cursor);
        const void* terminator = memchr(m_Cursor, 0, static_cast<size_t>(m_End - m_Cursor));
        if (terminator == nullptr)
        {
            length = static_cast<size_t>(m_End - m_Cursor);
            m_Cursor = m_End;
            return;
        }
        length = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - m_Cursor);
        m_Cursor += length + 1;
    }
    void SkipString()
    {
        const char* text;
        size_t length;
        ReadString(text, length);
    }
    // To the next multiple of 4 counted from the first byte of the metadata.
    void Align()
    {
        size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        size_t aligned = (offset + 3) & ~size_t(3);
        m_Cursor = aligned <= static_cast<size_t>(m_End - m_Begin) ? m_Begin + aligned : m_End;
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

// What identifies a type when objects of the older versions look for one: class id, stripped flag
// and script type index.
struct TypeKey
{
    int32_t classID;
    int32_t isStripped;
    int32_t scriptTypeIndex;
    bool operator==(const TypeKey& other) const
    {
        return classID == other.classID && isStripped == other.isStripped && scriptTypeIndex == other.scriptTypeIndex;
    }
};
struct TypeKeyHash
{
    uint32_t operator()(const TypeKey& key) const
    {
        uint64_t mixed = (uint64_t(uint32_t(key.classID)) << 32) ^ (uint64_t(uint32_t(key.isStripped)) << 16) ^
                         uint64_t(uint32_t(key.scriptTypeIndex));
        mixed *= 0x9E3779B97F4A7C15ull;
        return static_cast<uint32_t>(mixed ^ (mixed >> 32));
    }
};
// A stripped flag is a byte, so values above 255 never occur in a real key.
const TypeKey kEmptyTypeKey = {0, 256, 0};
const TypeKey kDeletedTypeKey = {0, 257, 0};

TypeKey KeyOfType(const SerializedType& type)
{
    return TypeKey{type.m_ClassID, type.m_IsStripped, type.m_ScriptTypeIndex};
}

// The first type with a given key, in a map that holds, for every key, an index at or below every
// type with that key. Types change their key while objects are read (a script type learns its
// class, a stored type its first object's flags), so an entry is verified before it is trusted and
// looked up again by a scan when the type it names has moved on.
class FirstTypeIndex
{
public:
    FirstTypeIndex() : m_Map(kEmptyTypeKey, kDeletedTypeKey, kMemTempAlloc, 32, TypeKeyHash()) {}

    void Note(const dynamic_array<SerializedType>& types, int32_t index)
    {
        TypeKey key = KeyOfType(types[index]);
        auto found = m_Map.find(key);
        if (found == m_Map.end())
            m_Map.insert(key, index);
        else if (index < found->second)
            found->second = index;
    }
    int32_t Find(const dynamic_array<SerializedType>& types, const TypeKey& key)
    {
        auto found = m_Map.find(key);
        if (found == m_Map.end())
            return -1;
        if (KeyOfType(types[found->second]) == key)
            return found->second;
        for (size_t i = 0; i < types.size(); ++i)
        {
            if (KeyOfType(types[i]) == key)
            {
                found->second = static_cast<int32_t>(i);
                return found->second;
            }
        }
        m_Map.erase(found);
        return -1;
    }

private:
    OpenHashMap<TypeKey, int32_t, TypeKeyHash> m_Map;
};

// A derived type of the older versions' reconciliation, identified by its source and its values: an
// equal one is reused, since it would read every object with the same tree and hash.
struct DerivedTypeKey
{
    int32_t sourceIndex;
    TypeKey values;
    bool operator==(const DerivedTypeKey& other) const
    {
        return sourceIndex == other.sourceIndex && values == other.values;
    }
};
struct DerivedTypeKeyHash
{
    uint32_t operator()(const DerivedTypeKey& key) const
    {
        return TypeKeyHash()(key.values) ^ JenkinsIntHash32(static_cast<uint32_t>(key.sourceIndex));
    }
};
const DerivedTypeKey kEmptyDerivedKey = {-1, {0, 0, 0}};
const DerivedTypeKey kDeletedDerivedKey = {-2, {0, 0, 0}};
}

namespace
{
// The class's current layout, for comparison with the stored one; byte offsets are not needed.
void GenerateCurrentLayout(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, flags);
    object.SerializeTypeTree(generator);
}

// The name of a behaviour's script for the mismatch report. A behaviour names its script through
// its script reference; until script behaviours exist in this player no script can be found.
std::string ScriptNameForMismatch(Object& object)
{
    (void)object;
    return kScriptUnknownOrNotLoaded;
}

// Reads by name through the safe reader, answered from the plan where it can be; the final position.
uint32_t ReadObjectByName(CacheReaderBase& cache, const TypeTree& storedTree, uint32_t position, uint32_t size,
                          uint32_t flags, const ResourceImageGroup* images, SafeReadPlan* plan, Object& object)
{
    SafeBinaryReader reader;
    CachedReader& cachedReader = reader.Setup(storedTree.Root(), position, size, flags, object.GetMemoryLabel());
    if (images != nullptr)
        cachedReader.SetActiveResourceImages(*images);
    cachedReader.InitRead(cache, position, size);
    reader.UseReadPlan(plan);
    object.ResetToDefaults();
    object.SerializeCheckedRead(reader);
    reader.FinishReadPlan();
    return cachedReader.End();
}

// Reads in stored order with the streamed reader of the file's byte order; the final position.
uint32_t ReadObjectPlainly(CacheReaderBase& cache, uint32_t position, uint32_t size, uint32_t flags, bool swap,
                           const ResourceImageGroup& images, Object& object)
{
    if (!swap)
    {
        StreamedBinaryReader reader(flags, object.GetMemoryLabel());
        CachedReader& cachedReader = reader.GetCachedReader();
        cachedReader.SetActiveResourceImages(images);
        cachedReader.InitRead(cache, position, size);
        object.SerializeRead(reader);
        return cachedReader.End();
    }
    // Resource images hold data in this host's order; files of the other order carry none.
    StreamedBinaryReaderSwapped reader(flags, object.GetMemoryLabel());
    CachedReader& cachedReader = reader.GetCachedReader();
    cachedReader.InitRead(cache, position, size);
    object.SerializeReadSwapped(reader);
    return cachedReader.End();
}
}

// ---------------------------------------------------------------------------------------------
// Lifetime

SerializedFile::SerializedFile()
    : m_Types(kMemDynamicArray), m_ScriptTypes(kMemDynamicArray), m_Externals(kMemSerialization), m_StartOffset(0),
      m_EndOffset(0), m_Objects(kMemSerialization), m_BigEndian(false), m_IsStream(false), m_Options(0),
      m_HasTypeTrees(false), m_BuildTarget(-2), m_ObjectMemoryLabel(kMemBaseObject), m_Reader(nullptr), m_RefCount(1),
      m_TreeCopyBudget(0), m_ObjectOrder(kObjectOrderUnsorted), m_LastFoundObject(0)
{
}

SerializedFile::~SerializedFile()
{
    ZANTH_DELETE(m_Reader, kMemFile);
    for (ResourceImage*& image : m_ResourceImages.resourceImages)
    {
        DestroyResourceImage(image);
        image = nullptr;
    }
    for (SerializedType& type : m_Types)
    {
        ZANTH_DELETE(type.m_TypeTree, kMemTypeTree);
        while (SerializedTypeReadPlan* plan = type.m_ReadPlans)
        {
            type.m_ReadPlans = plan->next;
            ZANTH_DELETE(plan, kMemSerialization);
        }
    }
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemSerialization);
}

CacheReaderBase* SerializedFile::GetCache() const
{
    return m_Reader;
}

// ---------------------------------------------------------------------------------------------
// Opening

int SerializedFile::Open(const char* path, const ResourceImageGroup& resourceImages, uint32_t cacheBlockSize,
                         uint32_t options, uint32_t startOffset, uint32_t endOffset)
{
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        DestroyResourceImage(m_ResourceImages.resourceImages[i]);
        m_ResourceImages.resourceImages[i] = resourceImages.resourceImages[i];
    }
    // A file is opened once; its lists would otherwise mix two files.
    if (m_Reader != nullptr)
        return kSerializedFileOpenInvalid;

    m_Reader = ZANTH_NEW(FileCacheReader, kMemFile)(path, cacheBlockSize);
    if (m_Reader == nullptr)
        return kSerializedFileOpenInvalid;
    m_StartOffset = startOffset;
    // The readable region never reaches past the file: nothing could be read there.
    uint32_t fileLength = m_Reader->GetFileLength();
    m_EndOffset = endOffset == 0xFFFFFFFFu || endOffset > fileLength ? fileLength : endOffset;
    m_BigEndian = (options & kSerializedFileOptionBigEndian) != 0;
    m_Options = options | kSerializedFileOptionReadingFile;
    return ReadHeader();
}

int SerializedFile::ReadHeader()
{
    if (m_EndOffset <= kSerializedFileHeaderSize - 1 || uint64_t(m_StartOffset) + kSerializedFileHeaderSize > m_EndOffset)
        return kSerializedFileOpenInvalid;
    uint8_t header[kSerializedFileHeaderSize];
    ReadThroughBlocks(*m_Reader, header, m_StartOffset, kSerializedFileHeaderSize);
    uint32_t metadataSize = ReadBigEndian32(header + kSerializedFileHeaderMetadataSizeOffset);
    uint32_t fileSize = ReadBigEndian32(header + kSerializedFileHeaderFileSizeOffset);
    uint32_t version = ReadBigEndian32(header + kSerializedFileHeaderVersionOffset);
    uint32_t dataOffset = ReadBigEndian32(header + kSerializedFileHeaderDataOffsetOffset);

    if (metadataSize == 0xFFFFFFFFu || version == kSerializedFileInvalidVersion)
        return kSerializedFileOpenInvalid;
    if (version > kSerializedFileNewestVersion)
        return kSerializedFileOpenTooNew;

    uint64_t fileEnd = uint64_t(m_StartOffset) + fileSize;
    uint8_t endianness;
    uint32_t metadataPosition;
    uint32_t metadataLength;
    if (version < kSerializedFileMetadataAfterHeaderVersion)
    {
        if (metadataSize == 0 || fileEnd > m_EndOffset || fileSize < metadataSize)
            return kSerializedFileOpenInvalid;
        uint32_t blockPosition = m_StartOffset + fileSize - metadataSize;
        ReadThroughBlocks(*m_Reader, &endianness, blockPosition, 1);
        metadataPosition = blockPosition + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
    }
    else
    {
        if (fileEnd > m_EndOffset || fileSize < dataOffset || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kSerializedFileOpenInvalid;
        if (uint64_t(kSerializedFileHeaderSize) + metadataSize > fileSize)
        {
            ReportDamagedMetadata(kMetadataOutsideFile);
            return kSerializedFileOpenInvalid;
        }
        endianness = header[kSerializedFileHeaderEndiannessOffset];
        metadataPosition = m_StartOffset + kSerializedFileHeaderSize;
        metadataLength = metadataSize;
    }
    if (endianness > 1)
        return kSerializedFileOpenInvalid;
    m_BigEndian = endianness == 1;

    // The metadata lies inside the file, which lies inside the readable region: its length is backed
    // by bytes on disk.
    uint8_t* metadata = static_cast<uint8_t*>(ZANTH_MALLOC(kMemSerialization, metadataLength != 0 ? metadataLength : 1));
    if (metadata == nullptr)
        return kSerializedFileOpenInvalid;
    ReadMetadataRegion(metadata, metadataPosition, metadataLength);
    m_TreeCopyBudget = kTreeCopyBudgetFactor * metadataLength;
    if (m_TreeCopyBudget < kTreeCopyBudgetFloor)
        m_TreeCopyBudget = kTreeCopyBudgetFloor;
    bool read = m_BigEndian ? ReadMetadataSwapped(version, dataOffset, metadata, metadataLength, fileSize)
                            : ReadMetadata(version, dataOffset, metadata, metadataLength, fileSize);
    ZANTH_FREE(kMemSerialization, metadata);
    if (!read || !RemapObsoleteClasses())
        return kSerializedFileOpenInvalid;
    IndexObjectTable();
    return kSerializedFileOpenSuccess;
}

void SerializedFile::ReadMetadataRegion(uint8_t* metadata, uint32_t position, uint32_t length)
{
    // Block by block, a large region costs one round trip to the read thread per block; in one
    // request it costs one. The blocks the header brought in serve a region that fits in them, and a
    // request that fails is read again through the blocks, which report what could not be read.
    const uint64_t blockSize = static_cast<uint32_t>(m_Reader->GetCacheBlockSize());
    if (length > kMetadataBlocksReadThroughCache * blockSize && m_Reader->ReadRangeDirect(metadata, position, length))
        return;
    ReadThroughBlocks(*m_Reader, metadata, position, length);
}

namespace SerializedFileDetail
{
// The metadata, read once from its first byte to its last in the order of the format, one step per
// section. Below version 17 the object records also refine the types they point at.
template<bool kSwap>
class MetadataReader
{
public:
    MetadataReader(SerializedFile& file, uint32_t version, uint32_t dataOffset, const uint8_t* metadata,
                                 uint32_t metadataSize, uint32_t fileSize)
        : m_File(file), m_In(metadata, metadata + metadataSize), m_Version(version), m_DataOffset(dataOffset),
          m_FileSize(fileSize), m_TypeCount(0), m_EngineVersion(""), m_EngineVersionLength(0),
          m_TypeOfStoredClassID(INT64_MIN, INT64_MIN + 1, kMemTempAlloc), m_TypeInitialised(kMemTempAlloc),
          m_DerivedTypes(kEmptyDerivedKey, kDeletedDerivedKey, kMemTempAlloc, 32, DerivedTypeKeyHash())
    {
    }

    bool Read()
    {
        return ReadFileFields() && ReadTypes() && SkipIgnoredInt() && ReadObjects() && CheckEngineVersion() &&
               ReadScriptTypes() && ReadExternals();
    }

private:
    // Below version 16 objects name their type by its raw stored class id.
    bool TypesByClassID() const { return m_Version < kSerializedFileTypeIndexVersion; }
    bool RecordsRefineTypes() const { return m_Version < kSerializedFileTypeScriptIndexVersion; }

    bool Damaged(const char* reason)
    {
        m_File.ReportDamagedMetadata(reason);
        return false;
    }
    // A count of records of at least minimumSize bytes each must fit in what remains.
    bool ReadCount(int32_t& count, uint32_t minimumSize)
    {
        if (!m_In.Read(count))
            return Damaged(kMetadataFieldPastEnd);
        if (count < 0 || uint64_t(count) > m_In.Remaining() / minimumSize)
            return Damaged(kMetadataCountTooLarge);
        return true;
    }

    bool ReadFileFields()
    {
        if (m_Version >= kSerializedFileEngineVersionVersion)
            m_In.ReadString(m_EngineVersion, m_EngineVersionLength);
        if (m_Version >= kSerializedFileBuildTargetVersion)
        {
            int32_t buildTarget;
            if (!m_In.Read(buildTarget))
                return Damaged(kMetadataFieldPastEnd);
            m_File.m_BuildTarget = buildTarget;
            if (!IsAcceptedBuildTarget(buildTarget))
            {
                EmitLogMessage(FormatString(kBuildTargetIncompatibleFormat, buildTarget).c_str(), 0, "", 0,
                               kSerializeLogModeError, 0, 0, 0);
                return false;
            }
        }
        m_File.m_HasTypeTrees = true;
        if (m_Version >= kSerializedFileTypeTreeFlagVersion)
        {
            uint8_t hasTypeTrees;
            if (!m_In.Read(hasTypeTrees))
                return Damaged(kMetadataFieldPastEnd);
            m_File.m_HasTypeTrees = hasTypeTrees != 0;
        }
        return true;
    }

    bool ReadTypes()
    {
        if (!ReadCount(m_TypeCount, kMinimumTypeRecordSize))
            return false;
        dynamic_array<SerializedType>& types = m_File.m_Types;
        types.resize(static_cast<size_t>(m_TypeCount), MakeDefaultType());
        if (types.size() != static_cast<size_t>(m_TypeCount))
            return false;
        for (int32_t i = 0; i < m_TypeCount; ++i)
        {
            if (!ReadType(types[i]))
                return false;
        }
        return true;
    }

    bool ReadType(SerializedType& type)
    {
        int32_t storedClassID;
        bool ok = m_In.Read(storedClassID);
        if (m_Version >= kSerializedFileTypeIndexVersion)
            ok = m_In.Read(type.m_IsStripped) && ok;
        if (m_Version >= kSerializedFileTypeScriptIndexVersion)
            ok = m_In.Read(type.m_ScriptTypeIndex) && ok;
        type.m_ClassID = TypesByClassID() && storedClassID < 0 ? kSerializedFileScriptTypeClassID : storedClassID;
        if (m_Version >= kSerializedFileTypeTreeFlagVersion)
        {
            bool definedByScript = TypesByClassID() ? storedClassID < 0 : storedClassID == kSerializedFileScriptTypeClassID;
            if (storedClassID == kMonoBehaviourClassID || definedByScript)
                ok = m_In.ReadWords(type.m_ScriptID.hashData.u32) && ok;
            ok = m_In.ReadWords(type.m_TypeHash.hashData.u32) && ok;
        }
        if (!ok)
            return Damaged(kMetadataFieldPastEnd);
        type.m_ClassRecord = FindClassByID(type.m_ClassID);
        if (m_File.m_HasTypeTrees)
        {
            type.m_TypeTree = ZANTH_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
            if (type.m_TypeTree == nullptr)
                return false;
            if (!ReadTypeTree(*type.m_TypeTree, m_In.Cursor(), m_In.End(), static_cast<int>(m_Version), kSwap))
                return false;
        }
        if (TypesByClassID())
        {
            // A later type with the same key replaces the earlier one.
            int32_t index = static_cast<int32_t>(&type - m_File.m_Types.data());
            auto found = m_TypeOfStoredClassID.find(storedClassID);
            if (found != m_TypeOfStoredClassID.end())
                found->second = index;
            else
                m_TypeOfStoredClassID.insert(storedClassID, index);
        }
        return true;
    }

    bool SkipIgnoredInt()
    {
        int32_t ignored;
        if (m_Version >= kSerializedFileEngineVersionVersion && m_Version <= kSerializedFileLastIgnoredIntVersion &&
            !m_In.Read(ignored))
            return Damaged(kMetadataFieldPastEnd);
        return true;
    }

    // One object record as stored.
    struct StoredRecord
    {
        int64_t localID;
        uint32_t byteStart;
        uint32_t byteSize;
        int32_t type;
        int16_t classID;
        int16_t scriptTypeIndex;
        uint8_t isStripped;
    };

    bool ReadObjects()
    {
        // Stored types start uninitialised where the records still refine them.
        m_TypeInitialised.resize(static_cast<size_t>(m_TypeCount), uint8_t(RecordsRefineTypes() ? 0 : 1));
        // Out of memory (reported): the records could not be told which types they refine.
        if (m_TypeInitialised.size() != static_cast<size_t>(m_TypeCount))
            return false;
        if (RecordsRefineTypes())
        {
            for (int32_t i = 0; i < m_TypeCount; ++i)
                m_FirstTypeWithKey.Note(m_File.m_Types, i);
        }
        int32_t objectCount;
        if (!ReadCount(objectCount, SerializedFileObjectRecordSize(m_Version)))
            return false;
        m_File.m_Objects.reserve(static_cast<size_t>(objectCount));
        if (!RecordsRefineTypes())
            return ReadCurrentObjectRecords(objectCount);
        for (int32_t i = 0; i < objectCount; ++i)
        {
            StoredRecord record;
            if (!ReadObjectRecord(record))
                return Damaged(kMetadataFieldPastEnd);
            int32_t typeIndex;
            if (!FindTypeOfRecord(record, typeIndex))
                return false;
            // The bounds come first, so that no record outside the file has its data read below.
            uint64_t dataEnd = uint64_t(m_DataOffset) + record.byteStart + record.byteSize;
            if (dataEnd > 0xFFFFFFFFu || dataEnd > m_FileSize)
                return false;
            if (TypesByClassID() && !TakeClassOfRecord(record, typeIndex))
                return false;
            if (m_Version < kSerializedFileScriptTypesVersion && !ExtractScriptOfRecord(record, typeIndex))
                return false;
            if (RecordsRefineTypes() && !RefineTypeWithRecord(record, typeIndex))
                return false;
            SerializedFile::ObjectRecord stored = {record.localID, m_DataOffset + record.byteStart, record.byteSize,
                                                   typeIndex};
            m_File.m_Objects.push_back(stored);
        }
        return true;
    }

    // The records of the newest version name their type by index and carry nothing that refines it:
    // each is an aligned (local id, byte start, byte size, type index), decoded here without the
    // general record's steps. The checks and their order are those of the general loop.
    bool ReadCurrentObjectRecords(int32_t objectCount)
    {
        constexpr size_t kRecordBytes = 8 + 4 + 4 + 4;
        dynamic_array<SerializedFile::ObjectRecord>& objects = m_File.m_Objects;
        // The records are written field by field into the table's room: a record built whole on the
        // stack and copied in waits for its own stores on every object. Where the table could not get
        // the room, records are appended one by one and the append reports the shortage.
        const size_t first = objects.size();
        objects.resize_uninitialized(first + static_cast<size_t>(objectCount));
        const bool inPlace = objects.size() == first + static_cast<size_t>(objectCount);
        // The cursor and the bounds are held in locals: the stores into the table could otherwise
        // reach them, and each record would wait for the cursor the previous one stored.
        MetadataCursor in = m_In;
        const uint32_t dataOffset = m_DataOffset;
        const uint64_t fileSize = m_FileSize;
        const int32_t typeCount = m_TypeCount;
        SerializedFile::ObjectRecord* out = inPlace ? objects.data() + first : nullptr;
        for (int32_t i = 0; i < objectCount; ++i)
        {
            in.Align();
            if (in.Remaining() < kRecordBytes)
            {
                m_In = in;
                if (inPlace)
                    objects.resize_uninitialized(first + static_cast<size_t>(i));
                return Damaged(kMetadataFieldPastEnd);
            }
            const uint8_t* bytes = in.Cursor();
            int64_t localID;
            uint32_t byteStart;
            uint32_t byteSize;
            int32_t type;
            memcpy(&localID, bytes, 8);
            memcpy(&byteStart, bytes + 8, 4);
            memcpy(&byteSize, bytes + 12, 4);
            memcpy(&type, bytes + 16, 4);
            if constexpr (kSwap)
            {
                SwapEndianBytesInPlace(localID);
                SwapEndianBytesInPlace(byteStart);
                SwapEndianBytesInPlace(byteSize);
                SwapEndianBytesInPlace(type);
            }
            in.Cursor() += kRecordBytes;
            uint64_t dataEnd = uint64_t(dataOffset) + byteStart + byteSize;
            if (type < 0 || type >= typeCount || dataEnd > 0xFFFFFFFFu || dataEnd > fileSize)
            {
                m_In = in;
                if (inPlace)
                    objects.resize_uninitialized(first + static_cast<size_t>(i));
                if (type < 0 || type >= typeCount)
                    return Damaged(kMetadataUnknownType);
                return false;
            }
            if (!inPlace)
            {
                objects.push_back(SerializedFile::ObjectRecord{localID, dataOffset + byteStart, byteSize, type});
                continue;
            }
            SerializedFile::ObjectRecord& stored = out[i];
            stored.localID = localID;
            stored.byteStart = dataOffset + byteStart;
            stored.byteSize = byteSize;
            stored.typeIndex = type;
        }
        m_In = in;
        return true;
    }

    bool ReadObjectRecord(StoredRecord& record)
    {
        const bool wideLocalID = m_Version >= kSerializedFileWideLocalIDVersion;
        if (wideLocalID)
            m_In.Align();
        bool ok;
        if (wideLocalID)
            ok = m_In.Read(record.localID);
        else
        {
            int32_t narrowLocalID;
            ok = m_In.Read(narrowLocalID);
            record.localID = narrowLocalID;
        }
        ok = m_In.Read(record.byteStart) && ok;
        ok = m_In.Read(record.byteSize) && ok;
        ok = m_In.Read(record.type) && ok;
        // What a version does not store: class 0, no script, not stripped.
        record.classID = 0;
        record.scriptTypeIndex = -1;
        record.isStripped = 0;
        if (TypesByClassID())
            ok = m_In.Read(record.classID) && ok;
        if (m_Version < kSerializedFileScriptTypesVersion)
            ok = m_In.Skip(2) && ok;
        else if (m_Version < kSerializedFileTypeScriptIndexVersion)
            ok = m_In.Read(record.scriptTypeIndex) && ok;
        if (m_Version == kSerializedFileObjectStrippedVersion || m_Version == kSerializedFileTypeIndexVersion)
            ok = m_In.Read(record.isStripped) && ok;
        return ok;
    }

    // a. From version 16 the stored index, below it the type of the stored key.
    bool FindTypeOfRecord(const StoredRecord& record, int32_t& typeIndex)
    {
        if (!TypesByClassID())
        {
            if (record.type < 0 || record.type >= m_TypeCount)
                return Damaged(kMetadataUnknownType);
            typeIndex = record.type;
            return true;
        }
        auto found = m_TypeOfStoredClassID.find(record.type);
        if (found != m_TypeOfStoredClassID.end())
        {
            typeIndex = found->second;
            return true;
        }
        // An unknown key means the first type, as stored files of these versions rely on; a file
        // without types has none to mean.
        if (m_TypeCount == 0)
            return Damaged(kMetadataUnknownType);
        typeIndex = 0;
        m_TypeOfStoredClassID.insert(record.type, 0);
        return true;
    }

    // b. A script type takes its class from its first object; an object of another class than its
    // type gets a type of its own (an equal one is reused: it reads with the same tree and hash).
    bool TakeClassOfRecord(const StoredRecord& record, int32_t& typeIndex)
    {
        dynamic_array<SerializedType>& types = m_File.m_Types;
        const int32_t classID = record.classID;
        if (types[typeIndex].m_ClassID == kSerializedFileScriptTypeClassID)
        {
            types[typeIndex].m_ClassID = classID;
            types[typeIndex].m_ClassRecord = FindClassByID(classID);
            types[typeIndex].m_CheckLayout = false;
            m_FirstTypeWithKey.Note(types, typeIndex);
            return true;
        }
        if (types[typeIndex].m_ClassID == classID)
            return true;
        DerivedTypeKey key = {typeIndex, {classID, record.isStripped, record.scriptTypeIndex}};
        auto found = m_DerivedTypes.find(key);
        if (found != m_DerivedTypes.end())
        {
            typeIndex = found->second;
            return true;
        }
        int32_t derived = m_File.AddType(classID, record.isStripped, record.scriptTypeIndex, typeIndex);
        if (derived < 0)
            return Damaged(kMetadataTooManyDerivedTypes);
        types[derived].m_CheckLayout = false;
        m_DerivedTypes.insert(key, derived);
        m_FirstTypeWithKey.Note(types, derived);
        typeIndex = derived;
        return true;
    }

    // c. Behaviours of the versions without script types name their script in their data.
    bool ExtractScriptOfRecord(StoredRecord& record, int32_t typeIndex)
    {
        const SerializedType& type = m_File.m_Types[typeIndex];
        if (type.m_ClassID != kMonoBehaviourClassID)
            return true;
        ScriptReference script;
        if (type.m_TypeTree == nullptr ||
            !m_File.ExtractScriptReference(*type.m_TypeTree, m_File.m_StartOffset + m_DataOffset + record.byteStart,
                                           record.byteSize, script))
        {
            EmitLogMessage(kScriptExtractionFailure, 0, "", 0, kSerializeLogModeError, 0, 0, 0);
            return false;
        }
        dynamic_array<ScriptReference>& scripts = m_File.m_ScriptTypes;
        size_t index = 0;
        while (index < scripts.size() && !(scripts[index] == script))
            ++index;
        if (index == scripts.size())
            scripts.push_back(script);
        if (index > 0x7FFF || index >= scripts.size())
            return Damaged(kMetadataTooManyScripts);
        record.scriptTypeIndex = static_cast<int16_t>(index);
        return true;
    }

    // d. A stored type takes the flags of its first object; a later object with another script uses
    // the first type of its class with that script, or a new one.
    bool RefineTypeWithRecord(const StoredRecord& record, int32_t& typeIndex)
    {
        dynamic_array<SerializedType>& types = m_File.m_Types;
        if (typeIndex < m_TypeCount && m_TypeInitialised[typeIndex] == 0)
        {
            types[typeIndex].m_IsStripped = record.isStripped;
            types[typeIndex].m_ScriptTypeIndex = record.scriptTypeIndex;
            m_TypeInitialised[typeIndex] = 1;
            m_FirstTypeWithKey.Note(types, typeIndex);
        }
        if (types[typeIndex].m_IsStripped != record.isStripped)
        {
            EmitLogMessage(FormatString(kInvalidSerializedFileFormat, m_File.m_Reader->GetPathName().c_str()).c_str(), 0,
                           "", 0, kSerializeLogModeError, 0, 0, 0);
            return false;
        }
        if (types[typeIndex].m_ScriptTypeIndex == record.scriptTypeIndex)
            return true;
        TypeKey key = {types[typeIndex].m_ClassID, record.isStripped, record.scriptTypeIndex};
        int32_t same = m_FirstTypeWithKey.Find(types, key);
        if (same < 0)
        {
            same = m_File.AddType(key.classID, record.isStripped, record.scriptTypeIndex, typeIndex);
            if (same < 0)
                return Damaged(kMetadataTooManyDerivedTypes);
            m_FirstTypeWithKey.Note(types, same);
        }
        typeIndex = same;
        return true;
    }

    // Without type trees nothing could read objects of another layout: the file must come from this
    // very player.
    bool CheckEngineVersion()
    {
        if (m_File.m_Objects.empty() || m_File.m_HasTypeTrees ||
            (m_File.m_Options & kSerializedFileOptionBuiltinResources) != 0)
            return true;
        std::string stored(m_EngineVersion, m_EngineVersionLength);
        size_t lineBreak = stored.find('\n');
        bool matches = lineBreak != std::string::npos
                           ? stored.compare(lineBreak + 1, std::string::npos, kSerializedFileExpectedVersionAfterLineBreak) == 0
                           : stored == kSerializedFileExpectedEngineVersion;
        if (matches)
            return true;
        EmitLogMessage(
            FormatString(kInvalidSerializedFileVersionFormat, m_File.m_Reader->GetPathName().c_str(), stored.c_str()).c_str(),
            0, "", 0, kSerializeLogModeError, 0, 0, 0);
        return false;
    }

    bool ReadScriptTypes()
    {
        if (m_Version < kSerializedFileScriptTypesVersion)
            return true;
        const bool wideLocalID = m_Version >= kSerializedFileWideLocalIDVersion;
        int32_t scriptCount;
        if (!ReadCount(scriptCount, wideLocalID ? 12 : 8))
            return false;
        dynamic_array<ScriptReference>& scripts = m_File.m_ScriptTypes;
        scripts.reserve(scripts.size() + static_cast<size_t>(scriptCount));
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            ScriptReference script;
            bool ok = m_In.Read(script.fileIndex);
            if (wideLocalID)
            {
                m_In.Align();
                ok = m_In.Read(script.localID) && ok;
            }
            else
            {
                int32_t narrowLocalID;
                ok = m_In.Read(narrowLocalID) && ok;
                script.localID = narrowLocalID;
            }
            if (!ok)
                return Damaged(kMetadataFieldPastEnd);
            scripts.push_back(script);
        }
        return true;
    }

    bool ReadExternals()
    {
        const bool leadingString = m_Version >= kSerializedFileExternalLeadingStringVersion;
        const bool guidAndType = m_Version >= kSerializedFileExternalStringAfterVersion;
        int32_t externalCount;
        if (!ReadCount(externalCount, leadingString ? kMinimumExternalRecordSizeFrom6
                                      : guidAndType  ? kMinimumExternalRecordSizeFrom5
                                                     : kMinimumExternalRecordSizeBefore5))
            return false;
        for (int32_t i = 0; i < externalCount; ++i)
        {
            ExternalReference external;
            if (leadingString)
                m_In.SkipString();
            if (guidAndType)
            {
                bool ok = m_In.ReadWords(external.m_GUID.data);
                ok = m_In.Read(external.m_Type) && ok;
                if (!ok)
                    return Damaged(kMetadataFieldPastEnd);
            }
            const char* path;
            size_t pathLength;
            m_In.ReadString(path, pathLength);
            external.m_PathName.assign(path, pathLength);
            if (!m_File.m_Externals.push_back(external))
                return false;
        }
        if (guidAndType)
            m_In.SkipString();
        return true;
    }

    SerializedFile& m_File;
    MetadataCursor<kSwap> m_In;
    const uint32_t m_Version;
    const uint32_t m_DataOffset;
    const uint32_t m_FileSize;
    int32_t m_TypeCount;
    const char* m_EngineVersion;
    size_t m_EngineVersionLength;
    OpenHashMap<int64_t, int32_t> m_TypeOfStoredClassID;
    // One byte per stored type: whether an object has given it its flags.
    dynamic_array<uint8_t> m_TypeInitialised;
    FirstTypeIndex m_FirstTypeWithKey;
    OpenHashMap<DerivedTypeKey, int32_t, DerivedTypeKeyHash> m_DerivedTypes;
};
}

bool SerializedFile::ReadMetadata(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                                  uint32_t fileSize)
{
    return SerializedFileDetail::MetadataReader<kHostIsBigEndian>(*this, version, dataOffset, metadata, metadataSize, fileSize)
        .Read();
}

bool SerializedFile::ReadMetadataSwapped(uint32_t version, uint32_t dataOffset, const uint8_t* metadata,
                                         uint32_t metadataSize, uint32_t fileSize)
{
    return SerializedFileDetail::MetadataReader<!kHostIsBigEndian>(*this, version, dataOffset, metadata, metadataSize, fileSize)
        .Read();
}

int32_t SerializedFile::AddType(int32_t classID, uint8_t isStripped, int16_t scriptTypeIndex, int32_t sourceTypeIndex)
{
    SerializedType type = MakeDefaultType();
    type.m_ClassID = classID;
    type.m_ClassRecord = FindClassByID(classID);
    type.m_IsStripped = isStripped;
    type.m_ScriptTypeIndex = scriptTypeIndex;
    if (sourceTypeIndex >= 0 && static_cast<size_t>(sourceTypeIndex) < m_Types.size() &&
        !IsZero(m_Types[sourceTypeIndex].m_TypeHash))
    {
        const SerializedType& source = m_Types[sourceTypeIndex];
        if (source.m_TypeTree != nullptr)
        {
            uint64_t bytes = TreeBytes(*source.m_TypeTree);
            if (bytes > m_TreeCopyBudget)
                return -1;
            m_TreeCopyBudget -= bytes;
            type.m_TypeTree = ZANTH_NEW(TypeTree, kMemTypeTree)(*source.m_TypeTree);
            if (type.m_TypeTree == nullptr)
                return -1;
        }
        type.m_TypeHash = source.m_TypeHash;
    }
    size_t index = m_Types.size();
    m_Types.push_back(type);
    if (m_Types.size() == index)
    {
        ZANTH_DELETE(type.m_TypeTree, kMemTypeTree);
        return -1;
    }
    return static_cast<int32_t>(index);
}

bool SerializedFile::ExtractScriptReference(const TypeTree& tree, uint32_t objectPosition, uint32_t objectSize,
                                            ScriptReference& reference)
{
    uint64_t offset = 0;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
    {
        if (strcmp(child.Name(), "m_Script") == 0)
        {
            if (offset + 8 > objectSize)
                return false;
            uint8_t bytes[8];
            ReadThroughBlocks(*m_Reader, bytes, objectPosition + static_cast<uint32_t>(offset), 8);
            int32_t fileID;
            int32_t localID;
            memcpy(&fileID, bytes, 4);
            memcpy(&localID, bytes + 4, 4);
            if (m_BigEndian != kHostIsBigEndian)
            {
                SwapEndianBytesInPlace(fileID);
                SwapEndianBytesInPlace(localID);
            }
            reference.fileIndex = fileID;
            reference.localID = localID;
            return true;
        }
        const TypeTreeNode& node = child.GetNode();
        if (node.m_ByteSize < 0)
            return false;
        offset += static_cast<uint32_t>(node.m_ByteSize);
        if ((node.m_MetaFlag & kMetaFlagAlignAfter) != 0)
            offset = (offset + 3) & ~uint64_t(3);
    }
    return false;
}

bool SerializedFile::RemapObsoleteClasses()
{
    // No class has this id: the mark of a type whose records keep their class.
    constexpr int32_t kNoRemappedClass = INT32_MIN;
    // Every record of one type derives the same type, so each type derives at most once. The new
    // class depends on the type alone (its class and script, which nothing changes here), so it is
    // decided once per stored type rather than once per record.
    const size_t storedTypeCount = m_Types.size();
    dynamic_array<int32_t> newClassOf(kMemTempAlloc);
    newClassOf.resize_uninitialized(storedTypeCount);
    if (newClassOf.size() != storedTypeCount)
        return false;
    bool anyRemapped = false;
    for (size_t i = 0; i < storedTypeCount; ++i)
    {
        newClassOf[i] = RemappedClassOfType(m_Types[i]);
        anyRemapped = anyRemapped || newClassOf[i] != m_Types[i].m_ClassID;
    }
    if (!anyRemapped)
        return true;
    dynamic_array<int32_t> derivedOf(storedTypeCount, int32_t(-1), kMemTempAlloc);
    if (derivedOf.size() != storedTypeCount)
        return false;
    // The walk over the records looks at the small table of types that change, not at the types.
    for (size_t i = 0; i < storedTypeCount; ++i)
    {
        if (newClassOf[i] == m_Types[i].m_ClassID)
            newClassOf[i] = kNoRemappedClass;
    }
    for (ObjectRecord& record : m_Objects)
    {
        if (record.typeIndex < 0 || static_cast<size_t>(record.typeIndex) >= storedTypeCount)
            continue;
        const int32_t newClassID = newClassOf[record.typeIndex];
        if (newClassID == kNoRemappedClass)
            continue;
        const SerializedType& type = m_Types[record.typeIndex];
        int32_t& derived = derivedOf[record.typeIndex];
        if (derived < 0)
            derived = AddType(newClassID, type.m_IsStripped, -1, record.typeIndex);
        if (derived < 0)
        {
            ReportDamagedMetadata(kMetadataTooManyDerivedTypes);
            return false;
        }
        record.typeIndex = derived;
    }
    return true;
}

int32_t SerializedFile::RemappedClassOfType(const SerializedType& type) const
{
    int32_t newClassID = type.m_ClassID;
    for (const SerializedFileClassRemap& remap : kSerializedFileClassRemaps)
    {
        if (remap.storedClassID == type.m_ClassID)
            newClassID = remap.classID;
    }
    if (type.m_ClassID == kMonoBehaviourClassID && type.m_ScriptTypeIndex >= 0 &&
        static_cast<size_t>(type.m_ScriptTypeIndex) < m_ScriptTypes.size())
    {
        const ScriptReference& script = m_ScriptTypes[type.m_ScriptTypeIndex];
        if (script.fileIndex > 0 && script.localID == kBuiltinTerrainScriptLocalID &&
            static_cast<size_t>(script.fileIndex) <= m_Externals.size())
        {
            const ExternalReference& external = m_Externals[static_cast<size_t>(script.fileIndex) - 1];
            const GUID defaultResources(kDefaultResourcesGUIDWords[0], kDefaultResourcesGUIDWords[1],
                                        kDefaultResourcesGUIDWords[2], kDefaultResourcesGUIDWords[3]);
            if (external.m_GUID == defaultResources || strcmp(external.m_PathName.c_str(), kDefaultResourcesPath) == 0)
                newClassID = kTerrainClassID;
        }
    }
    return newClassID;
}

void SerializedFile::ReportDamagedMetadata(const char* reason) const
{
    std::string path = m_Reader != nullptr ? m_Reader->GetPathName() : std::string();
    EmitLogMessage(FormatString(kDamagedSerializedFileMetadataFormat, path.c_str(), reason).c_str(), 0, "", 0,
                   kSerializeLogModeError, 0, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Objects

void SerializedFile::IndexObjectTable()
{
    m_ObjectOrder = kObjectOrderUnsorted;
    m_LastFoundObject.store(0, std::memory_order_relaxed);
    for (size_t i = 1; i < m_Objects.size(); ++i)
    {
        if (!(m_Objects[i - 1].localID < m_Objects[i].localID))
            return;
    }
    m_ObjectOrder = kObjectOrderAscending;
    if (m_Objects.empty())
        return;
    // Strictly ascending ids whose span equals the count are consecutive: an id names its index.
    const uint64_t span = static_cast<uint64_t>(m_Objects.back().localID) - static_cast<uint64_t>(m_Objects[0].localID);
    if (span == m_Objects.size() - 1)
        m_ObjectOrder = kObjectOrderConsecutive;
}

const SerializedFile::ObjectRecord* SerializedFile::FindObject(int64_t localID) const
{
    // In a table of strictly ascending ids every id appears at most once, so any way of finding it
    // finds the record the search below finds: consecutive ids are indexed directly, and callers
    // that walk the table in order are answered by the record after the last one found.
    const size_t count = m_Objects.size();
    if (m_ObjectOrder == kObjectOrderConsecutive)
    {
        const uint64_t index = static_cast<uint64_t>(localID) - static_cast<uint64_t>(m_Objects[0].localID);
        return index < count ? &m_Objects[static_cast<size_t>(index)] : nullptr;
    }
    if (m_ObjectOrder == kObjectOrderAscending)
    {
        const size_t last = m_LastFoundObject.load(std::memory_order_relaxed);
        for (size_t candidate = last; candidate < last + 2 && candidate < count; ++candidate)
        {
            if (m_Objects[candidate].localID == localID)
            {
                m_LastFoundObject.store(candidate, std::memory_order_relaxed);
                return &m_Objects[candidate];
            }
        }
    }
    size_t low = 0;
    size_t high = m_Objects.size();
    while (low < high)
    {
        size_t middle = low + (high - low) / 2;
        if (m_Objects[middle].localID < localID)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < m_Objects.size() && m_Objects[low].localID == localID)
    {
        if (m_ObjectOrder == kObjectOrderAscending)
            m_LastFoundObject.store(low, std::memory_order_relaxed);
        return &m_Objects[low];
    }
    return nullptr;
}

void SerializedFile::ReadObject(int64_t localID, int mode, bool persistent, const TypeTree** storedTree,
                                bool* readByName, Object& object)
{
    if (readByName != nullptr)
        *readByName = false;
    const ObjectRecord* record = FindObject(localID);
    if (record == nullptr || m_Reader == nullptr)
        return;
    SerializedType& type = m_Types[record->typeIndex];

    if (m_HasTypeTrees && type.m_LayoutState == -1 && type.m_CheckLayout)
    {
        TypeTree current(kMemTypeTree);
        GenerateCurrentLayout(object, current, m_Options | kTransferFlagComparingLayout);
        type.m_LayoutState = type.m_TypeTree != nullptr && TypeTreeEqual(type.m_TypeTree->Root(), current.Root()) ? 0 : 1;
    }

    const bool swap = m_BigEndian != kHostIsBigEndian;
    uint32_t flags = m_Options | kTransferFlagFileReferences;
    if (swap)
        flags |= kTransferFlagSwapEndian;
    if (mode == kSerializedFileReadOnLoadingThread)
        flags |= kTransferFlagThreadedLoad;
    object.SetIsPersistent(persistent);

    uint32_t position = m_StartOffset + record->byteStart;
    uint32_t size = record->byteSize;
    if (type.m_TypeTree == nullptr || type.m_LayoutState == 0)
    {
        uint32_t end = ReadObjectPlainly(*m_Reader, position, size, flags, swap, m_ResourceImages, object);
        if (end - position != size)
            ReportMismatch(type, size, end - position, object);
    }
    else
    {
        uint32_t end = ReadObjectByName(*m_Reader, *type.m_TypeTree, position, size, flags,
                                        swap ? nullptr : &m_ResourceImages,
                                        ReadPlanFor(type, object.GetClassRecord()), object);
        if (end - position > size)
            ReportMismatch(type, size, end - position, object);
        if (readByName != nullptr)
            *readByName = true;
    }
    if (storedTree != nullptr)
        *storedTree = type.m_TypeTree;
    if ((m_Options & kSerializedFileOptionBuiltinResources) != 0)
        object.Object::SetHideFlags(kBuiltinResourceHideFlags);
}

const SafeReadPlan* SerializedFile::FindReadPlan(size_t typeIndex, const ClassRecord* classRecord) const
{
    if (typeIndex >= m_Types.size())
        return nullptr;
    for (const SerializedTypeReadPlan* plan = m_Types[typeIndex].m_ReadPlans; plan != nullptr; plan = plan->next)
    {
        if (plan->classRecord == classRecord)
            return &plan->plan;
    }
    return nullptr;
}

SafeReadPlan* SerializedFile::ReadPlanFor(SerializedType& type, const ClassRecord* classRecord)
{
    for (SerializedTypeReadPlan* plan = type.m_ReadPlans; plan != nullptr; plan = plan->next)
    {
        if (plan->classRecord == classRecord)
            return &plan->plan;
    }
    SerializedTypeReadPlan* plan = ZANTH_NEW(SerializedTypeReadPlan, kMemSerialization)();
    if (plan == nullptr)
        return nullptr;
    plan->classRecord = classRecord;
    plan->next = type.m_ReadPlans;
    type.m_ReadPlans = plan;
    return &plan->plan;
}

void SerializedFile::ReportMismatch(const SerializedType& type, uint32_t expected, uint32_t read, Object& object) const
{
    std::string message;
    if (type.m_ClassID != kMonoBehaviourClassID)
        message = FormatString(kMismatchedBuiltinClassFormat, ClassIDToName(type.m_ClassID), static_cast<int>(read),
                               static_cast<int>(expected));
    else
        message = FormatString(kMismatchedScriptBehaviourFormat, ScriptNameForMismatch(object).c_str(),
                               static_cast<int>(read), static_cast<int>(expected));
    EmitLogMessage(message.c_str(), 0, "", 0, kSerializeLogModeError, 0, 0, 0);
}

const ClassRecord* SerializedFile::GetClassOfObject(int64_t localID) const
{
    const ObjectRecord* record = FindObject(localID);
    return record != nullptr ? m_Types[record->typeIndex].m_ClassRecord : nullptr;
}

bool SerializedFile::GetObjectInfo(int64_t localID, int32_t& classID, ScriptReference& script, MemoryLabel& label) const
{
    const ObjectRecord* record = FindObject(localID);
    if (record == nullptr)
        return false;
    const SerializedType& type = m_Types[record->typeIndex];
    classID = type.m_ClassID;
    if (type.m_ScriptTypeIndex >= 0 && static_cast<size_t>(type.m_ScriptTypeIndex) < m_ScriptTypes.size())
        script = m_ScriptTypes[type.m_ScriptTypeIndex];
    else
        script = ScriptReference{-1, 0};
    label = m_ObjectMemoryLabel;
    return true;
}

int64_t SerializedFile::GetHighestLocalID() const
{
    return m_Objects.empty() ? 0 : m_Objects.back().localID;
}

void SerializedFile::GetCreatableLocalIDs(dynamic_array<int64_t>& localIDs) const
{
    for (const ObjectRecord& record : m_Objects)
    {
        const ClassRecord* classRecord = m_Types[record.typeIndex].m_ClassRecord;
        if (classRecord != nullptr && classRecord->factory != nullptr)
            localIDs.push_back(record.localID);
    }
}

void SerializedFile::AddExternal(const ExternalReference& external)
{
    m_Externals.push_back(external);
}
