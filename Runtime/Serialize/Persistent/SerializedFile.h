#pragma once
// SerializedFile: one open serialized file (a scene, a shared asset file, the resources file, a
// built-in resource file, or a file inside an asset bundle). It owns the file cache the file is read
// through and the file's resource images, reads the header and the metadata into its type list,
// object table, script type list and external list when it is opened, and then fills objects that
// the caller has already created, on request and any number of times.
//
// An object is read plainly with the streamed reader when its class's current layout equals the
// layout stored for its type (or the file stores none), and by name through the safe reader
// otherwise; the comparison is made once per stored type, on the first object of that type.
//
// The persistent object manager is the only user: it creates the file (label Serialization), opens
// it, holds the one reference the file starts with and releases it. Everything except Release runs
// under the manager's file lock; the cache and the lazily computed layout states are not guarded by
// the file itself.

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Serialize/BlockArray.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>

namespace SerializedFileDetail
{
template<bool kSwap>
class MetadataReader;
}

class CacheReaderBase;
class FileCacheReader;
class Object;
class TypeTree;
struct ClassRecord;
struct SerializedTypeReadPlan;
class SafeReadPlan;

// A reference to the script asset of script-backed objects: file index 0 is this file, n >= 1 the
// n-th external reference; the local id names the script in that file.
struct ScriptReference
{
    int32_t fileIndex;
    int64_t localID;

    bool operator==(const ScriptReference& other) const
    {
        return fileIndex == other.fileIndex && localID == other.localID;
    }
};

// One file the objects of this file refer to.
struct ExternalReference
{
    ExternalReference() : m_PathName(kMemString), m_Type(0) {}

    InlineString m_PathName;
    int32_t m_Type;
    GUID m_GUID;
};

// One stored type. A plain record: the file owns the tree and frees it.
struct SerializedType
{
    // -1 for a script-defined type whose class is not yet known.
    int32_t m_ClassID;
    // Null when the class is not registered.
    const ClassRecord* m_ClassRecord;
    Hash128 m_ScriptID;
    Hash128 m_TypeHash;
    uint8_t m_IsStripped;
    // False for types whose class id was taken from an object record: their stored layout is never
    // compared, and they are read by name whenever they have one.
    bool m_CheckLayout;
    int16_t m_ScriptTypeIndex;
    // Label TypeTree; null when the file stores none for the type.
    TypeTree* m_TypeTree;
    // -1 not yet compared, 0 equal to the current layout, 1 different.
    int32_t m_LayoutState;
    // The by-name reader's plans for the objects of this type, one per class that read them; null
    // until the first object is read by name. Owned by the file.
    SerializedTypeReadPlan* m_ReadPlans;
};

// Open results.
enum : int
{
    kSerializedFileOpenSuccess = 0,
    kSerializedFileOpenInvalid = -1,
    kSerializedFileOpenTooNew = 1,
};

// Open options.
enum : uint32_t
{
    // Always added by Open; travels with every transfer of the file.
    kSerializedFileOptionReadingFile = 0x100,
    // The file is known to be big-endian before its header is read (the header overrides it).
    kSerializedFileOptionBigEndian = 0x200,
    // A built-in resource file: no engine-version check, and every object read gets hide flags 63.
    kSerializedFileOptionBuiltinResources = 0x1000000,
};

// Modes of ReadObject.
enum : int
{
    kSerializedFileReadOnCallingThread = 0,
    // The loading thread: the class transfers look referenced objects up without loading them.
    kSerializedFileReadOnLoadingThread = 1,
};

class SerializedFile
{
public:
    struct ObjectRecord
    {
        int64_t localID;
        // Relative to m_StartOffset, the data offset already added.
        uint32_t byteStart;
        uint32_t byteSize;
        int32_t typeIndex;
    };

    // Empty lists, one reference, no build target (-2), objects made with label BaseObject.
    SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Drops one reference; the caller that drops the last one destroys the file and frees its memory
    // (it must have been made with ZANTH_NEW(SerializedFile, kMemSerialization)). Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // Frees the cache, the images, the trees and the lists; only Release calls it for a file that
    // was handed out.
    ~SerializedFile();

    // Creates the file cache, takes ownership of the images (also on failure) and reads header and
    // metadata. startOffset and endOffset are absolute positions in the file at path; endOffset
    // 0xFFFFFFFF means the end of the file. Returns kSerializedFileOpenSuccess, ...Invalid or
    // ...TooNew; on anything but success the caller releases the file.
    int Open(const char* path, const ResourceImageGroup& resourceImages, uint32_t cacheBlockSize, uint32_t options,
             uint32_t startOffset = 0, uint32_t endOffset = 0xFFFFFFFFu);

    // Fills the object from the record of the local id. A missing id leaves the object as created and
    // storedTree unwritten. storedTree receives the type's stored tree (owned by the file; may be
    // null) and readByName whether the safe reader was used.
    void ReadObject(int64_t localID, int mode, bool persistent, const TypeTree** storedTree, bool* readByName,
                    Object& object);

    bool HasObject(int64_t localID) const { return FindObject(localID) != nullptr; }
    // Null when the id is not in the file or its class is not registered.
    const ClassRecord* GetClassOfObject(int64_t localID) const;
    // False when the id is not in the file. A type without a script gives {-1, 0}.
    bool GetObjectInfo(int64_t localID, int32_t& classID, ScriptReference& script, MemoryLabel& label) const;
    // Local id of the last object record; 0 for a file without objects.
    int64_t GetHighestLocalID() const;
    // Appends, in record order, the local id of every object whose class is registered and can be made.
    void GetCreatableLocalIDs(dynamic_array<int64_t>& localIDs) const;
    void AddExternal(const ExternalReference& external);

    // The file's contents, read by the persistent object manager directly.
    dynamic_array<SerializedType> m_Types;
    dynamic_array<ScriptReference> m_ScriptTypes;
    block_array<ExternalReference, 1024> m_Externals;

    const dynamic_array<ObjectRecord>& GetObjects() const { return m_Objects; }
    bool IsBigEndian() const { return m_BigEndian; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetStartOffset() const { return m_StartOffset; }
    uint32_t GetEndOffset() const { return m_EndOffset; }
    bool IsStream() const { return m_IsStream; }
    void SetIsStream(bool isStream) { m_IsStream = isStream; }
    MemoryLabel GetObjectMemoryLabel() const { return m_ObjectMemoryLabel; }
    void SetObjectMemoryLabel(MemoryLabel label) { m_ObjectMemoryLabel = label; }
    const ResourceImageGroup& GetResourceImages() const { return m_ResourceImages; }
    // Null before Open.
    CacheReaderBase* GetCache() const;
    // The by-name reader's plan of a type for objects of a class; null until such an object was read
    // by name. For diagnostics and tests.
    const SafeReadPlan* FindReadPlan(size_t typeIndex, const ClassRecord* classRecord) const;

private:
    // Header and metadata; the open results above.
    int ReadHeader();
    void ReadMetadataRegion(uint8_t* metadata, uint32_t position, uint32_t length);
    bool ReadMetadata(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                      uint32_t fileSize);
    bool ReadMetadataSwapped(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, uint32_t metadataSize,
                             uint32_t fileSize);
    template<bool kSwap>
    friend class SerializedFileDetail::MetadataReader;
    // False when a replacement type cannot be added (reported as damaged metadata).
    bool RemapObsoleteClasses();
    // The class objects of the type are read as: its own, or the replacement of an obsolete class.
    int32_t RemappedClassOfType(const SerializedType& type) const;
    // Appends a type derived from the source (a copy of its tree and its hash when the source has a
    // hash); the new index, or -1 when the copy budget is spent or memory cannot be had.
    int32_t AddType(int32_t classID, uint8_t isStripped, int16_t scriptTypeIndex, int32_t sourceTypeIndex);
    bool ExtractScriptReference(const TypeTree& tree, uint32_t objectPosition, uint32_t objectSize,
                                ScriptReference& reference);

    const ObjectRecord* FindObject(int64_t localID) const;
    // The type's read plan for objects of the class, made on first use; null without memory.
    SafeReadPlan* ReadPlanFor(SerializedType& type, const ClassRecord* classRecord);
    // Notes how the object table is ordered, once it is complete.
    void IndexObjectTable();
    void ReportMismatch(const SerializedType& type, uint32_t expected, uint32_t read, Object& object) const;
    void ReportDamagedMetadata(const char* reason) const;

    uint32_t m_StartOffset;
    uint32_t m_EndOffset;
    dynamic_array<ObjectRecord> m_Objects;
    bool m_BigEndian;
    bool m_IsStream;
    uint32_t m_Options;
    bool m_HasTypeTrees;
    int32_t m_BuildTarget;
    MemoryLabel m_ObjectMemoryLabel;
    FileCacheReader* m_Reader;
    ResourceImageGroup m_ResourceImages;
    std::atomic<int32_t> m_RefCount;
    // Bytes of type trees that derived types may still copy while the metadata is read: every
    // object may derive a type, so without a bound a small file could ask for copies of one large
    // tree many thousand times.
    uint64_t m_TreeCopyBudget;
    // How the local ids of the object table run, so that the objects of a table in id order are
    // found without a search. Files are required to store ascending ids; a table that does not is
    // searched as it stands.
    enum ObjectOrder : uint8_t
    {
        kObjectOrderUnsorted,
        kObjectOrderAscending,
        kObjectOrderConsecutive,
    };
    ObjectOrder m_ObjectOrder;
    // The record FindObject found last in an ascending table: loading walks the table in order. A
    // hint only, so relaxed: concurrent queries at worst search.
    mutable std::atomic<size_t> m_LastFoundObject;
};
