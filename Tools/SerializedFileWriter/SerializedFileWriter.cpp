#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr bool kHostIsBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Objects start on multiples of 8 in the file, so that their 4-byte alignment steps match the ones
// the reader computes on absolute positions.
constexpr uint32_t kObjectAlignment = 8;
constexpr uint32_t kDataOffsetAlignment = 16;
// A class id no object class uses, for types not made by AddObject.
constexpr int64_t kNoGeneratedClassID = INT64_MIN;

uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Appends the metadata's fields in the file's byte order; alignment counts from its first byte.
class MetadataBuffer
{
public:
    MetadataBuffer(dynamic_array<uint8_t>& bytes, bool swap) : m_Bytes(bytes), m_Swap(swap) {}

    template<class T>
    void Put(T value)
    {
        if (m_Swap && sizeof(T) > 1)
            SwapEndianBytesInPlace(value);
        PutBytes(&value, sizeof(T));
    }
    void PutWords(const uint32_t words[4])
    {
        for (int i = 0; i < 4; ++i)
            Put(words[i]);
    }
    void PutString(const char* text)
    {
        PutBytes(text, strlen(text) + 1);
    }
    void PutBytes(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    void Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
    }
    uint32_t Size() const { return static_cast<uint32_t>(m_Bytes.size()); }

private:
    dynamic_array<uint8_t>& m_Bytes;
    bool m_Swap;
};

// The nested form: each node's names and fields, then its children.
void PutNestedNode(MetadataBuffer& out, TypeTreeIterator node, uint32_t version)
{
    const TypeTreeNode& record = node.GetNode();
    out.PutString(node.Type());
    out.PutString(node.Name());
    out.Put(int32_t(record.m_ByteSize));
    if (version == 2)
        out.Put(int32_t(0));
    if (version != 3)
        out.Put(int32_t(record.m_Index));
    out.Put(int32_t(record.m_IsArray));
    out.Put(int32_t(record.m_Version));
    if (version != 3)
        out.Put(uint32_t(record.m_MetaFlag));
    out.Put(int32_t(node.ChildCount()));
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        PutNestedNode(out, child, version);
}

void PutTypeTree(MetadataBuffer& out, const TypeTree& tree, uint32_t version, bool swap)
{
    if (version == 10 || version >= 12)
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        WriteTypeTreeBlob(tree, blob, swap);
        out.PutBytes(blob.data(), blob.size());
    }
    else
        PutNestedNode(out, tree.Root(), version);
}

Hash128 HashOfTree(const TypeTree& tree)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    WriteTypeTreeBlob(tree, blob, false);
    Hash128 hash;
    SpookyHash128(blob.data(), blob.size(), hash.hashData.u64[0], hash.hashData.u64[1]);
    return hash;
}

template<class Writer>
bool WriteWith(void (*routine)(Writer&, void*), void* object, uint32_t flags, dynamic_array<uint8_t>& data)
{
    data.free_memory();
    MemoryCacheWriter cache(data);
    Writer writer(flags);
    CachedWriter& cachedWriter = writer.GetCachedWriter();
    cachedWriter.InitWrite(cache);
    routine(writer, object);
    uint32_t written = cachedWriter.GetPosition();
    return cachedWriter.CompleteWriting() && written == data.size();
}

void PutBigEndian32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}
}

SerializedFileWriter::SerializedFileWriter()
    : m_Version(kSerializedFileNewestVersion), m_BigEndian(false), m_BuildTarget(19),
      m_EngineVersion(kSerializedFileExpectedEngineVersion, kMemSerialization), m_TypeTreesEnabled(true),
      m_KeepObjectOrder(false), m_TransferFlags(kTransferFlagFileReferences), m_Types(kMemSerialization),
      m_GeneratedTypeClassIDs(kMemSerialization), m_Objects(kMemSerialization), m_ScriptTypes(kMemSerialization),
      m_Externals(kMemSerialization)
{
}

SerializedFileWriter::~SerializedFileWriter()
{
    for (SerializedFileWriterType* type : m_Types)
        ZANTH_DELETE(type, kMemSerialization);
    for (SerializedFileWriterObject* object : m_Objects)
        ZANTH_DELETE(object, kMemSerialization);
    for (ExternalEntry* external : m_Externals)
        ZANTH_DELETE(external, kMemSerialization);
}

int SerializedFileWriter::AddType(int32_t classID, const TypeTree* tree)
{
    SerializedFileWriterType* type = ZANTH_NEW(SerializedFileWriterType, kMemSerialization)(classID);
    if (tree != nullptr)
        type->tree = *tree;
    type->hasTree = tree != nullptr;
    m_Types.push_back(type);
    m_GeneratedTypeClassIDs.push_back(kNoGeneratedClassID);
    return static_cast<int>(m_Types.size()) - 1;
}

int SerializedFileWriter::AddTypeFrom(int32_t classID, void* object, const SerializedFileWriterRoutines& routines)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, m_TransferFlags, object);
    routines.describe(generator, object);
    return AddType(classID, &tree);
}

int SerializedFileWriter::AddObjectWithRoutines(int64_t localID, int32_t classID, void* object,
                                                const SerializedFileWriterRoutines& routines)
{
    int typeIndex = -1;
    for (size_t i = 0; i < m_GeneratedTypeClassIDs.size(); ++i)
    {
        if (m_GeneratedTypeClassIDs[i] == classID)
        {
            typeIndex = static_cast<int>(i);
            break;
        }
    }
    if (typeIndex < 0)
    {
        typeIndex = AddTypeFrom(classID, object, routines);
        m_GeneratedTypeClassIDs[typeIndex] = classID;
    }
    return AddObjectOfTypeWithRoutines(localID, typeIndex, object, routines);
}

int SerializedFileWriter::AddObjectOfTypeWithRoutines(int64_t localID, int typeIndex, void* object,
                                                      const SerializedFileWriterRoutines& routines)
{
    SerializedFileWriterObject* record = ZANTH_NEW(SerializedFileWriterObject, kMemSerialization)();
    record->localID = localID;
    record->typeIndex = typeIndex;
    if (typeIndex >= 0 && typeIndex < GetTypeCount())
    {
        record->classID = static_cast<int16_t>(m_Types[typeIndex]->classID);
        record->scriptTypeIndex = m_Types[typeIndex]->scriptTypeIndex;
        record->isStripped = m_Types[typeIndex]->isStripped;
    }
    SerializeObject(*record, object, routines);
    m_Objects.push_back(record);
    return static_cast<int>(m_Objects.size()) - 1;
}

int SerializedFileWriter::AddRawObject(int64_t localID, int typeIndex, const void* data, uint32_t size)
{
    SerializedFileWriterObject* record = ZANTH_NEW(SerializedFileWriterObject, kMemSerialization)();
    record->localID = localID;
    record->typeIndex = typeIndex;
    if (typeIndex >= 0 && typeIndex < GetTypeCount())
    {
        record->classID = static_cast<int16_t>(m_Types[typeIndex]->classID);
        record->scriptTypeIndex = m_Types[typeIndex]->scriptTypeIndex;
        record->isStripped = m_Types[typeIndex]->isStripped;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    record->nativeData.assign(bytes, bytes + size);
    record->swappedData.assign(bytes, bytes + size);
    m_Objects.push_back(record);
    return static_cast<int>(m_Objects.size()) - 1;
}

bool SerializedFileWriter::SerializeObject(SerializedFileWriterObject& record, void* object,
                                           const SerializedFileWriterRoutines& routines)
{
    bool native = WriteWith(routines.write, object, m_TransferFlags, record.nativeData);
    bool swapped = WriteWith(routines.writeSwapped, object, m_TransferFlags, record.swappedData);
    return native && swapped;
}

int SerializedFileWriter::AddScriptType(int32_t fileIndex, int64_t localID)
{
    m_ScriptTypes.push_back(ScriptTypeEntry{fileIndex, localID});
    return static_cast<int>(m_ScriptTypes.size()) - 1;
}

int SerializedFileWriter::AddExternal(const char* pathName, const GUID& guid, int32_t type)
{
    ExternalEntry* external = ZANTH_NEW(ExternalEntry, kMemSerialization)();
    external->pathName = pathName;
    external->guid = guid;
    external->type = type;
    m_Externals.push_back(external);
    return static_cast<int>(m_Externals.size());
}

bool SerializedFileWriter::WriteToBuffer(dynamic_array<uint8_t>& file)
{
    const uint32_t version = m_Version;
    const bool swap = m_BigEndian != kHostIsBigEndian;
    const bool dataFirst = version < kSerializedFileMetadataAfterHeaderVersion;
    const bool hasTypeTrees = version < kSerializedFileTypeTreeFlagVersion || m_TypeTreesEnabled;
    const bool typesByClassID = version < kSerializedFileTypeIndexVersion;

    // The stored record order.
    dynamic_array<SerializedFileWriterObject*> records(m_Objects, kMemTempAlloc);
    if (!m_KeepObjectOrder)
        std::stable_sort(records.begin(), records.end(), [](const SerializedFileWriterObject* a, const SerializedFileWriterObject* b) {
            return a->localID < b->localID;
        });

    // Object data, relative to the data region: below version 9 the region is the whole file, so the
    // first object follows the header.
    dynamic_array<uint32_t> byteStarts(kMemTempAlloc);
    uint64_t dataEnd = dataFirst ? uint64_t(kSerializedFileHeaderSize) : 0;
    for (SerializedFileWriterObject* record : records)
    {
        dataEnd = AlignUp(dataEnd, kObjectAlignment);
        byteStarts.push_back(static_cast<uint32_t>(dataEnd));
        dataEnd += (m_BigEndian ? record->swappedData : record->nativeData).size();
        if (dataEnd > 0xFFFFFFFFu)
            return false;
    }

    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    MetadataBuffer out(metadata, swap);
    dynamic_array<uint32_t> recordOffsets(kMemTempAlloc);
    uint32_t typeCountOffset, objectCountOffset, scriptCountOffset = 0, externalCountOffset;

    if (version >= kSerializedFileEngineVersionVersion)
        out.PutString(m_EngineVersion.c_str());
    if (version >= kSerializedFileBuildTargetVersion)
        out.Put(int32_t(m_BuildTarget));
    if (version >= kSerializedFileTypeTreeFlagVersion)
        out.Put(uint8_t(m_TypeTreesEnabled ? 1 : 0));

    typeCountOffset = out.Size();
    out.Put(int32_t(m_Types.size()));
    for (SerializedFileWriterType* type : m_Types)
    {
        out.Put(int32_t(type->classID));
        if (version >= kSerializedFileTypeIndexVersion)
            out.Put(uint8_t(type->isStripped));
        if (version >= kSerializedFileTypeScriptIndexVersion)
            out.Put(int16_t(type->scriptTypeIndex));
        if (version >= kSerializedFileTypeTreeFlagVersion)
        {
            bool definedByScript = typesByClassID ? type->classID < 0 : type->classID == kSerializedFileScriptTypeClassID;
            if (type->classID == kMonoBehaviourClassID || definedByScript)
                out.PutWords(type->scriptID.hashData.u32);
            Hash128 hash = type->hashFromTree && type->hasTree ? HashOfTree(type->tree) : type->typeHash;
            out.PutWords(hash.hashData.u32);
        }
        if (hasTypeTrees)
        {
            if (type->hasTree)
                PutTypeTree(out, type->tree, version, swap);
            else
            {
                TypeTree bare(kMemTypeTree);
                bare.SetName(0, "Base");
                bare.SetType(0, "");
                PutTypeTree(out, bare, version, swap);
            }
        }
    }
    if (version >= kSerializedFileEngineVersionVersion && version <= kSerializedFileLastIgnoredIntVersion)
        out.Put(int32_t(0));

    objectCountOffset = out.Size();
    out.Put(int32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        const SerializedFileWriterObject& record = *records[i];
        if (version >= kSerializedFileWideLocalIDVersion)
            out.Align();
        recordOffsets.push_back(out.Size());
        if (version >= kSerializedFileWideLocalIDVersion)
            out.Put(int64_t(record.localID));
        else
            out.Put(int32_t(record.localID));
        uint32_t byteSize = static_cast<uint32_t>((m_BigEndian ? record.swappedData : record.nativeData).size());
        out.Put(uint32_t(byteStarts[i]));
        out.Put(uint32_t(record.overrideByteSize ? record.storedByteSize : byteSize));
        bool typeExists = record.typeIndex >= 0 && record.typeIndex < GetTypeCount();
        if (typesByClassID)
            out.Put(int32_t(typeExists ? m_Types[record.typeIndex]->classID : record.typeIndex));
        else
            out.Put(int32_t(record.typeIndex));
        if (typesByClassID)
            out.Put(int16_t(record.classID));
        if (version < kSerializedFileScriptTypesVersion)
            out.Put(int16_t(0));
        else if (version < kSerializedFileTypeScriptIndexVersion)
            out.Put(int16_t(record.scriptTypeIndex));
        if (version == kSerializedFileObjectStrippedVersion || version == kSerializedFileTypeIndexVersion)
            out.Put(uint8_t(record.isStripped));
    }

    if (version >= kSerializedFileScriptTypesVersion)
    {
        scriptCountOffset = out.Size();
        out.Put(int32_t(m_ScriptTypes.size()));
        for (const ScriptTypeEntry& script : m_ScriptTypes)
        {
            out.Put(int32_t(script.fileIndex));
            if (version >= kSerializedFileWideLocalIDVersion)
            {
                out.Align();
                out.Put(int64_t(script.localID));
            }
            else
                out.Put(int32_t(script.localID));
        }
    }

    externalCountOffset = out.Size();
    out.Put(int32_t(m_Externals.size()));
    for (const ExternalEntry* external : m_Externals)
    {
        if (version >= kSerializedFileExternalLeadingStringVersion)
            out.PutString("");
        if (version >= kSerializedFileExternalStringAfterVersion)
        {
            out.PutWords(external->guid.data);
            out.Put(int32_t(external->type));
        }
        out.PutString(external->pathName.c_str());
    }
    if (version >= kSerializedFileExternalStringAfterVersion)
        out.PutString("");

    // Where the sections go.
    uint32_t metadataSize = out.Size();
    uint64_t metadataPosition;
    uint64_t dataOffset;
    uint64_t fileSize;
    uint32_t storedMetadataSize;
    if (dataFirst)
    {
        dataOffset = 0;
        // The endianness byte, then the metadata, end the file.
        metadataPosition = dataEnd + 1;
        fileSize = metadataPosition + metadataSize;
        storedMetadataSize = metadataSize + 1;
    }
    else
    {
        metadataPosition = kSerializedFileHeaderSize;
        dataOffset = AlignUp(metadataPosition + metadataSize, kDataOffsetAlignment);
        fileSize = dataOffset + dataEnd;
        storedMetadataSize = metadataSize;
    }
    if (fileSize > 0xFFFFFFFFu)
        return false;

    file.clear();
    file.resize(static_cast<size_t>(fileSize));
    if (file.size() != fileSize)
        return false;
    uint8_t* bytes = file.data();
    memset(bytes, 0, file.size());
    PutBigEndian32(bytes + kSerializedFileHeaderMetadataSizeOffset, storedMetadataSize);
    PutBigEndian32(bytes + kSerializedFileHeaderFileSizeOffset, static_cast<uint32_t>(fileSize));
    PutBigEndian32(bytes + kSerializedFileHeaderVersionOffset, version);
    PutBigEndian32(bytes + kSerializedFileHeaderDataOffsetOffset, static_cast<uint32_t>(dataOffset));
    bytes[kSerializedFileHeaderEndiannessOffset] = m_BigEndian ? 1 : 0;
    if (dataFirst)
        bytes[metadataPosition - 1] = m_BigEndian ? 1 : 0;
    if (metadataSize != 0)
        memcpy(bytes + metadataPosition, metadata.data(), metadataSize);

    SerializedFileWriterLayout& layout = m_Layout;
    layout.objectRecordPositions.clear();
    layout.objectDataPositions.clear();
    layout.objectLocalIDs.clear();
    layout.objectClassIDs.clear();
    layout.objectDataSizes.clear();
    layout.fileSize = static_cast<uint32_t>(fileSize);
    layout.metadataPosition = static_cast<uint32_t>(metadataPosition);
    layout.metadataSize = metadataSize;
    layout.dataOffset = static_cast<uint32_t>(dataOffset);
    layout.typeCountPosition = static_cast<uint32_t>(metadataPosition + typeCountOffset);
    layout.objectCountPosition = static_cast<uint32_t>(metadataPosition + objectCountOffset);
    layout.scriptTypeCountPosition = scriptCountOffset != 0 ? static_cast<uint32_t>(metadataPosition + scriptCountOffset) : 0;
    layout.externalCountPosition = static_cast<uint32_t>(metadataPosition + externalCountOffset);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const dynamic_array<uint8_t>& data = m_BigEndian ? records[i]->swappedData : records[i]->nativeData;
        uint32_t position = static_cast<uint32_t>(dataOffset + byteStarts[i]);
        if (!data.empty())
            memcpy(bytes + position, data.data(), data.size());
        layout.objectRecordPositions.push_back(static_cast<uint32_t>(metadataPosition + recordOffsets[i]));
        layout.objectDataPositions.push_back(position);
        layout.objectLocalIDs.push_back(records[i]->localID);
        layout.objectClassIDs.push_back(m_Types[static_cast<size_t>(records[i]->typeIndex)]->classID);
        layout.objectDataSizes.push_back(static_cast<uint32_t>(data.size()));
    }
    return true;
}

bool SerializedFileWriter::WriteToPath(const char* path)
{
    dynamic_array<uint8_t> file(kMemTempAlloc);
    if (!WriteToBuffer(file))
        return false;
    return WriteBytesToFile(file.data(), file.size(), path);
}
