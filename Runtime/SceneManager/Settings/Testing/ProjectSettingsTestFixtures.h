#pragma once
// Test support for the project settings' tests: the object module started with the settings
// classes' factories and callbacks (as the engine's registration installs them), a reader of
// generated type trees as rows that tests compare with the stored-form tables written out, and
// memory round trips through the streamed kinds in both byte orders.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

inline void AddProjectSettingsClassesForTests()
{
    AddCoreClassHookInstallerForTests(&InstallProjectSettingsClassHooks);
    ObjectTestFixtures::RunClassCallbacksForTests();
}

namespace ProjectSettingsTestFixtures
{
// One node of a type tree as the stored-form tables describe it.
struct TreeRow
{
    int depth;
    std::string name;
    std::string type;
    int32_t byteSize;
    int version;
    uint32_t metaFlags;
    bool isArray;

    bool operator==(const TreeRow& other) const
    {
        return depth == other.depth && name == other.name && type == other.type && byteSize == other.byteSize &&
               version == other.version && metaFlags == other.metaFlags && isArray == other.isArray;
    }
};

inline std::ostream& operator<<(std::ostream& stream, const TreeRow& row)
{
    return stream << "{" << row.depth << " " << row.name << " " << row.type << " " << row.byteSize << " v"
                  << row.version << " 0x" << std::hex << row.metaFlags << std::dec << (row.isArray ? " array" : "")
                  << "}";
}

inline std::vector<TreeRow> RowsOf(const TypeTree& tree)
{
    std::vector<TreeRow> rows;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        rows.push_back(TreeRow{record.m_Depth, node.Name(), node.Type(), record.m_ByteSize, record.m_Version,
                               record.m_MetaFlag, record.m_IsArray != 0});
    }
    return rows;
}

// The object's own layout, as the serialized-file reader generates it for comparison.
inline std::vector<TreeRow> GeneratedRowsOf(Object& object)
{
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    object.SerializeTypeTree(generator);
    return RowsOf(tree);
}

// Builders of expected rows, in the generator's conventions: a field's size is the sum of its
// parts (-1 for anything holding an array), kMetaFlagAlignAfter (0x4000) marks a field followed by
// padding, kMetaFlagChildAligns (0x8000) every field holding such a field.
class ExpectedTree
{
public:
    ExpectedTree& Row(int depth, const char* name, const char* type, int32_t size, uint32_t flags = 0,
                      int version = 1, bool isArray = false)
    {
        rows.push_back(TreeRow{depth, name, type, size, version, flags, isArray});
        return *this;
    }
    // A string field: its characters are a hidden "Array" of "char" followed by padding.
    ExpectedTree& String(int depth, const char* name, uint32_t flags = 0)
    {
        Row(depth, name, "string", -1, flags | 0x8000);
        Row(depth + 1, "Array", "Array", -1, 0x4001, 1, true);
        Row(depth + 2, "size", "int", 4, 0x1);
        return Row(depth + 2, "data", "char", 1, 0x1);
    }
    // A reference field: "m_FileID" and "m_PathID", both hidden.
    ExpectedTree& Reference(int depth, const char* name, const char* type, uint32_t flags = 0)
    {
        Row(depth, name, type, 12, flags);
        Row(depth + 1, "m_FileID", "int", 4, flags | 0x1);
        return Row(depth + 1, "m_PathID", "SInt64", 8, flags | 0x1);
    }
    // The "Array" of a container with its "size"; the caller adds the element.
    ExpectedTree& ArrayOf(int depth, uint32_t flags = 0)
    {
        Row(depth, "Array", "Array", -1, flags, 1, true);
        return Row(depth + 1, "size", "int", 4, flags & ~0x8000u);
    }

    std::vector<TreeRow> rows;
};

// Both byte orders: written with the streamed writer of that order, read back with the matching
// streamed reader into the second object. True when the read used exactly the bytes written.
template<class T>
bool RoundTripThroughMemory(T& source, T& destination, bool swapped, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        if (swapped)
        {
            StreamedBinaryWriterSwapped writer(flags);
            writer.GetCachedWriter().InitWrite(cache);
            source.Transfer(writer);
            if (!writer.GetCachedWriter().CompleteWriting())
                return false;
        }
        else
        {
            StreamedBinaryWriter writer(flags);
            writer.GetCachedWriter().InitWrite(cache);
            source.SerializeWrite(writer);
            if (!writer.GetCachedWriter().CompleteWriting())
                return false;
        }
    }
    MemoryCacheReader cache(bytes);
    uint32_t end;
    if (swapped)
    {
        StreamedBinaryReaderSwapped reader(flags, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        destination.SerializeReadSwapped(reader);
        end = reader.GetCachedReader().End();
    }
    else
    {
        StreamedBinaryReader reader(flags, kMemTest);
        reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
        destination.SerializeRead(reader);
        end = reader.GetCachedReader().End();
    }
    return end == bytes.size();
}

// The bytes an object writes in the host's order.
inline dynamic_array<uint8_t> WrittenBytesOf(Object& object, uint32_t flags = 0)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().InitWrite(cache);
    object.SerializeWrite(writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Overstates the 32-bit count that stands right before the first place where the given words
// follow in the bytes: a count no data can hold. False when the words are not there.
inline bool OverstateCountBefore(dynamic_array<uint8_t>& bytes, const std::vector<int32_t>& words)
{
    const size_t patternSize = words.size() * sizeof(int32_t);
    for (size_t at = sizeof(int32_t); at + patternSize <= bytes.size(); ++at)
    {
        if (memcmp(bytes.data() + at, words.data(), patternSize) != 0)
            continue;
        const int32_t overstated = 0x7FFFFFFF;
        memcpy(bytes.data() + at - sizeof(int32_t), &overstated, sizeof(overstated));
        return true;
    }
    return false;
}

// The streamed read of bytes in the host's order.
inline void ReadStreamedFrom(Object& object, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    StreamedBinaryReader reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(bytes.size()));
    object.SerializeRead(reader);
}

// Reads an object by name from data stored under another layout (a struct of that layout with the
// class's type name and version), as the serialized-file reader does: reset, then the checked read.
template<class StoredLayout>
bool ReadByNameFrom(StoredLayout& stored, Object& object, bool swapped = false)
{
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTest);
    {
        MemoryCacheWriter cache(bytes);
        if (swapped)
        {
            StreamedBinaryWriterSwapped writer(0);
            writer.GetCachedWriter().InitWrite(cache);
            SerializeTraits<StoredLayout>::Transfer(stored, writer);
            EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        }
        else
        {
            StreamedBinaryWriter writer(0);
            writer.GetCachedWriter().InitWrite(cache);
            SerializeTraits<StoredLayout>::Transfer(stored, writer);
            EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        }
    }
    MemoryCacheReader cache(bytes);
    object.ResetToDefaults();
    return SafeReadObject(object, tree.Root(), cache, 0, static_cast<uint32_t>(bytes.size()),
                          swapped ? uint32_t(kTransferFlagSwapEndian) : 0u);
}

template<class T>
T* NewManager(const ClassRecord& record)
{
    return static_cast<T*>(Object::CreateByFactory(&record, 0, kMemBaseObject, kCreateAndRegister));
}

// Build settings register one preloading entry per construction; tests make many.
inline void ForgetPreloadingEntries()
{
    GetEngineCallbackLists().initializedEngineNoGraphics.Clear();
}

// The conversions of the checked reader, registered for the tests that read other stored types.
class ConversionsScope
{
public:
    ConversionsScope() { RegisterSafeReadConversions(); }
    ~ConversionsScope() { UnregisterSafeReadConversions(); }
};
}
