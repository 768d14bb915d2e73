#pragma once
// SerializedFileWriter: lays out serialized files for tests, benchmarks and sample data folders. The
// player only reads serialized files; this tool writes them, for any format version the reader
// accepts (0, 2 to 17, and the invalid ones for tests), in either byte order and for any build
// target, from objects written with the engine's own transfer routines: object data through the
// streamed writer (swapped for big-endian files) and type trees through the type-tree generator.
//
// Use: set the version, byte order and target, add types, objects, script types and external
// references, then write to a buffer or a path. Objects are serialized when they are added (both
// byte orders), so they need not outlive the call; their type is generated from the first object of a
// class. Everything stored can be adjusted before writing through GetType and GetObject, and the
// layout of the last write (where each field landed) lets tests damage chosen bytes.
//
// Records are written in ascending order of local id unless the order of adding is kept. A writer
// belongs to one thread.

#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// One stored type.
struct SerializedFileWriterType
{
    explicit SerializedFileWriterType(int32_t storedClassID)
        : classID(storedClassID), isStripped(0), scriptTypeIndex(-1), tree(kMemTypeTree), hasTree(true),
          hashFromTree(true)
    {
    }

    // As stored. Below version 16 a negative id stands for a type defined by a script and is the key
    // by which object records refer to the type.
    int32_t classID;
    // Stored from version 16.
    uint8_t isStripped;
    // Stored from version 17.
    int16_t scriptTypeIndex;
    // Stored from version 13, the script id only for class 114 and script-defined types.
    Hash128 scriptID;
    Hash128 typeHash;
    // Written when the file carries type trees; a type without one gets a bare root there.
    TypeTree tree;
    bool hasTree;
    // The hash is made from the tree's blob form when the file is written; clear to keep typeHash.
    bool hashFromTree;
};

// One object: its record's fields and its data in both byte orders.
struct SerializedFileWriterObject
{
    SerializedFileWriterObject()
        : localID(0), typeIndex(0), classID(0), scriptTypeIndex(-1), isStripped(0), nativeData(kMemSerialization),
          swappedData(kMemSerialization), overrideByteSize(false), storedByteSize(0)
    {
    }

    int64_t localID;
    // Index into the writer's types.
    int32_t typeIndex;
    // The record's class id (stored below version 16); set from the type when the object is added.
    int16_t classID;
    // Stored from version 11 to 16.
    int16_t scriptTypeIndex;
    // Stored in versions 15 and 16.
    uint8_t isStripped;
    dynamic_array<uint8_t> nativeData;
    dynamic_array<uint8_t> swappedData;
    // For damaged files: the record claims this size instead of the data's.
    bool overrideByteSize;
    uint32_t storedByteSize;
};

// Where the last write put things; positions are counted from the first byte of the written file.
struct SerializedFileWriterLayout
{
    SerializedFileWriterLayout()
        : fileSize(0), metadataPosition(0), metadataSize(0), dataOffset(0), typeCountPosition(0),
          objectCountPosition(0), scriptTypeCountPosition(0), externalCountPosition(0),
          objectRecordPositions(kMemSerialization), objectDataPositions(kMemSerialization),
          objectLocalIDs(kMemSerialization), objectClassIDs(kMemSerialization), objectDataSizes(kMemSerialization)
    {
    }

    uint32_t fileSize;
    // The first byte of the metadata proper (below version 9, the byte after the endianness byte).
    uint32_t metadataPosition;
    uint32_t metadataSize;
    uint32_t dataOffset;
    uint32_t typeCountPosition;
    uint32_t objectCountPosition;
    // 0 where the version stores none.
    uint32_t scriptTypeCountPosition;
    uint32_t externalCountPosition;
    // In stored record order: where each record starts (after its alignment) and where its data lies.
    dynamic_array<uint32_t> objectRecordPositions;
    dynamic_array<uint32_t> objectDataPositions;
    // In the same order: each object's local id, its type's class id and its data's byte count.
    dynamic_array<int64_t> objectLocalIDs;
    dynamic_array<int32_t> objectClassIDs;
    dynamic_array<uint32_t> objectDataSizes;
};

// The three routines that serialize a value of one class: data in the host's byte order, data in the
// other byte order, and its type tree under the root field "Base".
struct SerializedFileWriterRoutines
{
    void (*write)(StreamedBinaryWriter& writer, void* object);
    void (*writeSwapped)(StreamedBinaryWriterSwapped& writer, void* object);
    void (*describe)(TypeTreeGenerator& generator, void* object);
};

// The routines of a class with a `Transfer` template: engine objects describe themselves through
// their type-tree slot (which names the root after the class), other values under their type name.
template<class T>
SerializedFileWriterRoutines SerializedFileWriterRoutinesOf()
{
    SerializedFileWriterRoutines routines;
    routines.write = [](StreamedBinaryWriter& writer, void* object) { static_cast<T*>(object)->Transfer(writer); };
    routines.writeSwapped = [](StreamedBinaryWriterSwapped& writer, void* object) {
        static_cast<T*>(object)->Transfer(writer);
    };
    routines.describe = [](TypeTreeGenerator& generator, void* object) {
        T& value = *static_cast<T*>(object);
        if constexpr (requires { value.SerializeTypeTree(generator); })
            value.SerializeTypeTree(generator);
        else
        {
            generator.BeginField("Base", T::GetTypeName(), object, 0);
            value.Transfer(generator);
            generator.EndField();
        }
    };
    return routines;
}

class SerializedFileWriter
{
public:
    // Version 17, little-endian, build target 19, type trees, engine version "5.5.2xf1Linux",
    // transfer flags kTransferFlagFileReferences.
    SerializedFileWriter();
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    // Any number: the invalid and too-new versions are written with the newest layout.
    void SetFormatVersion(uint32_t version) { m_Version = version; }
    uint32_t GetFormatVersion() const { return m_Version; }
    void SetBigEndian(bool bigEndian) { m_BigEndian = bigEndian; }
    void SetBuildTarget(int32_t target) { m_BuildTarget = target; }
    void SetEngineVersion(const char* text) { m_EngineVersion = text; }
    // Stored from version 13; older versions always carry type trees.
    void SetTypeTreesEnabled(bool enabled) { m_TypeTreesEnabled = enabled; }
    // Keeps records in the order they were added instead of sorting them by local id.
    void SetKeepObjectOrder(bool keep) { m_KeepObjectOrder = keep; }
    // The transfer flags objects are written with (and their trees generated with).
    void SetTransferFlags(uint32_t flags) { m_TransferFlags = flags; }

    // A type with the tree (copied; null for none). The index.
    int AddType(int32_t classID, const TypeTree* tree);
    // A type whose tree is generated from a value with the routines.
    int AddTypeFrom(int32_t classID, void* object, const SerializedFileWriterRoutines& routines);
    SerializedFileWriterType& GetType(int index) { return *m_Types[index]; }
    int GetTypeCount() const { return static_cast<int>(m_Types.size()); }

    // An object of a class with its data; the type is the first one made for the class id by
    // AddObject, generated from this object when there is none yet. The object's index.
    template<class T>
    int AddObject(int64_t localID, int32_t classID, T& object)
    {
        return AddObjectWithRoutines(localID, classID, &object, SerializedFileWriterRoutinesOf<T>());
    }
    // An object of a chosen type.
    template<class T>
    int AddObjectOfType(int64_t localID, int typeIndex, T& object)
    {
        return AddObjectOfTypeWithRoutines(localID, typeIndex, &object, SerializedFileWriterRoutinesOf<T>());
    }
    int AddObjectWithRoutines(int64_t localID, int32_t classID, void* object, const SerializedFileWriterRoutines& routines);
    int AddObjectOfTypeWithRoutines(int64_t localID, int typeIndex, void* object,
                                    const SerializedFileWriterRoutines& routines);
    // An object whose data is given as bytes (the same bytes in both byte orders).
    int AddRawObject(int64_t localID, int typeIndex, const void* data, uint32_t size);
    SerializedFileWriterObject& GetObject(int index) { return *m_Objects[index]; }
    int GetObjectCount() const { return static_cast<int>(m_Objects.size()); }

    // A script type record (stored from version 11); its index.
    int AddScriptType(int32_t fileIndex, int64_t localID);
    // An external file; the file id by which references name it (its position counting from 1).
    int AddExternal(const char* pathName, const GUID& guid, int32_t type = 0);

    // The whole file into the array (its previous contents are dropped). False when the objects do
    // not fit in 4 GiB.
    bool WriteToBuffer(dynamic_array<uint8_t>& file);
    // Through the file system; false when the file cannot be written.
    bool WriteToPath(const char* path);
    const SerializedFileWriterLayout& GetLayout() const { return m_Layout; }

private:
    struct ScriptTypeEntry
    {
        int32_t fileIndex;
        int64_t localID;
    };
    struct ExternalEntry
    {
        InlineString pathName;
        GUID guid;
        int32_t type;
    };

    bool SerializeObject(SerializedFileWriterObject& record, void* object, const SerializedFileWriterRoutines& routines);

    uint32_t m_Version;
    bool m_BigEndian;
    int32_t m_BuildTarget;
    InlineString m_EngineVersion;
    bool m_TypeTreesEnabled;
    bool m_KeepObjectOrder;
    uint32_t m_TransferFlags;

    dynamic_array<SerializedFileWriterType*> m_Types;
    // For each type made by AddObject, its class id; other types hold a value no lookup matches.
    dynamic_array<int64_t> m_GeneratedTypeClassIDs;
    dynamic_array<SerializedFileWriterObject*> m_Objects;
    dynamic_array<ScriptTypeEntry> m_ScriptTypes;
    dynamic_array<ExternalEntry*> m_Externals;
    SerializedFileWriterLayout m_Layout;
};
