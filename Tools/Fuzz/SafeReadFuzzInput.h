#pragma once
// What the safe-read fuzzer and its seed maker agree on: the layout of one fuzz input and the
// object class every stored object is read into.
//
// Byte 0 chooses the kind of input:
// - bit 0 clear, a whole serialized file: the bytes after byte 0 are the file. Bit 1 opens it with
//   the big-endian option, bit 2 as a built-in resource file (no engine-version check).
// - bit 0 set, a stored type tree and the data of one value: byte 1 is the format version the tree
//   is stored for (taken modulo 18: the blob form from 10 and 12 on, the nested form below). In
//   byte 2, bit 0 marks tree and data as byte-swapped and bit 1 reads the data in the other byte
//   order than the tree (as a file whose header lies about its byte order). Bytes 3 to 6 hold the
//   tree's length (little-endian); then come the tree and the value's data, from the first multiple
//   of 8 after the tree on (where a file would place an object).

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/EngineClasses/EngineCoreClasses.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdint>
#include <map>
#include <vector>

enum : uint8_t
{
    kSafeReadFuzzKindMask = 0x01,
    kSafeReadFuzzWholeFile = 0x00,
    kSafeReadFuzzTreeAndData = 0x01,
    kSafeReadFuzzFileBigEndian = 0x02,
    kSafeReadFuzzFileBuiltin = 0x04,
    kSafeReadFuzzSwapped = 0x01,
    kSafeReadFuzzDataOrderFlipped = 0x02,
};

enum : uint32_t
{
    kSafeReadFuzzTreeHeaderSize = 7,
    kSafeReadFuzzVersionCount = 18,
};

inline uint32_t SafeReadFuzzDataStart(uint32_t treeLength)
{
    return (kSafeReadFuzzTreeHeaderSize + treeLength + 7u) & ~7u;
}

// An id no engine class uses, small enough for the 16-bit class ids of the older object records.
enum : int32_t
{
    kSafeReadFuzzClassID = 30301,
    // The type of the older layout in the seed files; not registered.
    kSafeReadFuzzOldClassID = 30302,
};

inline ClassRecord g_SafeReadFuzzObjectClassRecord = {};

// Parts of fixed size, so that arrays of them are read as one open entry moved from element to
// element (the requests of the first element replayed for the others).
struct SafeReadFuzzFixedPart
{
    int32_t a = 0;
    float b = 0.0f;
    Vector2f c = Vector2f(0.0f, 0.0f);

    static const char* GetTypeName() { return "SafeReadFuzzFixedPart"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

struct SafeReadFuzzFixed
{
    int32_t id = 0;
    SafeReadFuzzFixedPart part;
    Vector3f direction = Vector3f(0.0f, 0.0f, 0.0f);

    static const char* GetTypeName() { return "SafeReadFuzzFixed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(part, "part");
        transfer.Transfer(direction, "direction");
    }
};

// The record with every kind of field (arrays of values and of structs, strings, nested structs, a
// reference, a map, a raw block, a streamed-data reference), then arrays of fixed-size structs,
// nested arrays and a map with struct values.
struct SafeReadFuzzValue
{
    TestRecord record;
    dynamic_array<Vector3f> m_Points;
    dynamic_array<SafeReadFuzzFixed> m_Fixed;
    std::vector<std::vector<int32_t>> m_Nested;
    std::vector<InlineString> m_Names;
    std::map<int32_t, SafeReadFuzzFixed> m_FixedMap;

    static const char* GetTypeName() { return "SafeReadFuzzValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        record.Transfer(transfer);
        transfer.Transfer(m_Points, "m_Points");
        transfer.Transfer(m_Fixed, "m_Fixed");
        transfer.Transfer(m_Nested, "m_Nested");
        transfer.Transfer(m_Names, "m_Names");
        transfer.Transfer(m_FixedMap, "m_FixedMap");
    }
};

// An engine object around the value.
class SafeReadFuzzObject : public Object
{
public:
    SafeReadFuzzObject(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_SafeReadFuzzObjectClassRecord; }

    void SerializeWrite(StreamedBinaryWriter& transfer) override { Transfer(transfer); }
    void SerializeRead(StreamedBinaryReader& transfer) override { Transfer(transfer); }
    void SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) override { Transfer(transfer); }
    void SerializeTypeTree(TypeTreeGenerator& transfer) override
    {
        transfer.BeginField("Base", "SafeReadFuzzObject", this, 0);
        Transfer(transfer);
        transfer.EndField();
    }
    void SerializeCheckedRead(SafeBinaryReader& transfer) override
    {
        SafeReadRootFields(transfer, *this, "SafeReadFuzzObject");
    }
    void ResetToDefaults() override { value = SafeReadFuzzValue(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        value.Transfer(transfer);
    }

    SafeReadFuzzValue value;
};

// A value with something in every field.
inline SafeReadFuzzValue MakeFilledSafeReadFuzzValue()
{
    SafeReadFuzzValue value;
    value.record = MakeFilledTestRecord();
    value.m_Points = {Vector3f(1.0f, 2.0f, 3.0f), Vector3f(-1.0f, 0.5f, 0.25f)};
    SafeReadFuzzFixed fixed;
    fixed.id = 7;
    fixed.part.a = -8;
    fixed.part.b = 1.5f;
    fixed.part.c = Vector2f(2.0f, 3.0f);
    fixed.direction = Vector3f(0.0f, 1.0f, 0.0f);
    value.m_Fixed = {fixed, fixed, fixed};
    value.m_Fixed[1].id = 8;
    value.m_Fixed[2].part.a = 9;
    value.m_Nested = {{1, 2}, {}, {3}};
    value.m_Names = {InlineString("one"), InlineString("two words")};
    value.m_FixedMap[4] = fixed;
    value.m_FixedMap[-4] = value.m_Fixed[1];
    return value;
}

inline void RegisterSafeReadFuzzClass(TypeRegistry& registry)
{
    if (registry.FindByID(kSafeReadFuzzClassID) != nullptr)
        return;
    RegisterClass(registry, ClassRegistration{&g_ObjectClassRecord, &ObjectFactory<SafeReadFuzzObject>,
                                              "SafeReadFuzzObject", "", kSafeReadFuzzClassID, 64,
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_SafeReadFuzzObjectClassRecord, nullptr, nullptr, nullptr});
}

// The engine as far as reading serialized files needs it, started as the player starts it: the file
// system, the runtime initialisation table, the persistent manager (which registers the type
// conversions), the core classes with the transform classes' hooks, and the fuzzed class.
inline void StartSafeReadFuzzEngine()
{
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    CreateFileSystem();
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    if (FindClassByID(4) == nullptr)
        RegisterEngineCoreClasses();
    RegisterSafeReadFuzzClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();
}
