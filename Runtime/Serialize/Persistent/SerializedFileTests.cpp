#include "Runtime/Serialize/Persistent/SerializedFile.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/SerializedFileFormat.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace SerializedFileTestSupport;

namespace
{
void PatchBigEndian32(dynamic_array<uint8_t>& bytes, uint32_t position, uint32_t value)
{
    bytes[position] = uint8_t(value >> 24);
    bytes[position + 1] = uint8_t(value >> 16);
    bytes[position + 2] = uint8_t(value >> 8);
    bytes[position + 3] = uint8_t(value);
}

void PatchLittleEndian32(dynamic_array<uint8_t>& bytes, uint32_t position, uint32_t value)
{
    memcpy(&bytes[position], &value, 4);
}

// A serialized file opened from bytes on disk; released when it goes.
class OpenedFile
{
public:
    OpenedFile(const dynamic_array<uint8_t>& bytes, uint32_t options = 0, uint32_t start = 0,
               uint32_t end = 0xFFFFFFFFu, ResourceImageGroup images = ResourceImageGroup())
    {
        m_Path = m_Folder.File("file.assets");
        EXPECT_TRUE(WriteBytes(m_Path, bytes.data(), bytes.size()));
        m_File = ZANTH_NEW(SerializedFile, kMemSerialization)();
        result = m_File->Open(m_Path.c_str(), images, 7168, options, start, end);
    }
    ~OpenedFile() { m_File->Release(); }
    SerializedFile* operator->() { return m_File; }
    SerializedFile& operator*() { return *m_File; }
    const std::string& Path() const { return m_Path; }

    int result;

private:
    ScratchFolder m_Folder;
    std::string m_Path;
    SerializedFile* m_File;
};

// A TestItem with every field set from a seed.
TestItem* MakeItem(int seed)
{
    TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
    item->m_Value = 1000 + seed;
    item->m_Weight = 0.25f * float(seed);
    item->m_Flag = seed % 2 == 1;
    item->m_Name = ("item " + std::to_string(seed)).c_str();
    for (int i = 0; i < seed % 4; ++i)
        item->m_Numbers.push_back(seed * 10 + i);
    item->m_Big = (int64_t(seed) << 40) - 3;
    return item;
}

void ExpectItem(const TestItem& item, int seed)
{
    EXPECT_EQ(1000 + seed, item.m_Value);
    EXPECT_EQ(0.25f * float(seed), item.m_Weight);
    EXPECT_EQ(seed % 2 == 1, item.m_Flag);
    EXPECT_STREQ(("item " + std::to_string(seed)).c_str(), item.m_Name.c_str());
    ASSERT_EQ(size_t(seed % 4), item.m_Numbers.size());
    for (int i = 0; i < seed % 4; ++i)
        EXPECT_EQ(seed * 10 + i, item.m_Numbers[i]);
    EXPECT_EQ((int64_t(seed) << 40) - 3, item.m_Big);
}

// A writer holding TestItems with local ids 10, 20, 30, ... made from seeds 1, 2, 3, ...
void AddItems(SerializedFileWriter& writer, int count)
{
    for (int i = 1; i <= count; ++i)
    {
        TestItem* item = MakeItem(i);
        writer.AddObject(i * 10, kTestItemClassID, *item);
        DestroyObjectNow(item);
    }
}

dynamic_array<uint8_t> ItemFile(uint32_t version, bool bigEndian, int count = 3)
{
    SerializedFileWriter writer;
    writer.SetFormatVersion(version);
    writer.SetBigEndian(bigEndian);
    AddItems(writer, count);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(writer.WriteToBuffer(bytes));
    return bytes;
}

// A stored layout of nothing but the root field.
TypeTree RootOnlyTree()
{
    TypeTree tree(kMemTypeTree);
    tree.SetName(0, "Base");
    tree.SetType(0, "Stored");
    return tree;
}

const uint32_t kReadableVersions[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

TEST(SerializedFile, EveryReadableVersionInBothByteOrdersReadsBackItsObjects)
{
    for (uint32_t version : kReadableVersions)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big-endian" : " little-endian"));
            OpenedFile file(ItemFile(version, bigEndian));
            ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
            EXPECT_EQ(bigEndian, file->IsBigEndian());
            EXPECT_TRUE(file->HasTypeTrees());
            EXPECT_EQ(version >= 8 ? 19 : -2, file->GetBuildTarget());
            ASSERT_EQ(3u, file->GetObjects().size());
            EXPECT_EQ(30, file->GetHighestLocalID());
            ASSERT_EQ(1u, file->m_Types.size());
            EXPECT_EQ(kTestItemClassID, file->m_Types[0].m_ClassID);
            EXPECT_EQ(&g_TestItemClassRecord, file->m_Types[0].m_ClassRecord);
            if (version == 3)
            {
                // Trees of version 3 store neither indices nor meta flags, so the current layout with
                // its align marks never equals them: such files are read by name.
                const TypeTreeNode& root = file->m_Types[0].m_TypeTree->GetNode(0);
                EXPECT_EQ(-1, root.m_Index);
                EXPECT_EQ(0u, root.m_MetaFlag);
                continue;
            }
            for (int seed = 1; seed <= 3; ++seed)
            {
                TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
                bool readByName = true;
                const TypeTree* stored = nullptr;
                file->ReadObject(seed * 10, kSerializedFileReadOnLoadingThread, true, &stored, &readByName, *item);
                EXPECT_FALSE(readByName);
                EXPECT_EQ(file->m_Types[0].m_TypeTree, stored);
                EXPECT_TRUE(item->IsPersistent());
                EXPECT_EQ(bigEndian ? 0 : 1, item->counts.plainReads);
                EXPECT_EQ(bigEndian ? 1 : 0, item->counts.swappedReads);
                ExpectItem(*item, seed);
                DestroyObjectNow(item);
            }
            EXPECT_EQ(0, file->m_Types[0].m_LayoutState);
        }
    }
}

TEST(SerializedFile, HeaderChecksGiveTheOpenResults)
{
    QuietConsole quiet;
    struct Case
    {
        const char* what;
        uint32_t version;
        uint32_t position;
        uint32_t value;
        int result;
    };
    // Positions of the header words; 0xFFFFFFFF leaves the file as written.
    const Case cases[] = {
        {"version 1", 17, kSerializedFileHeaderVersionOffset, 1, kSerializedFileOpenInvalid},
        {"version 18", 17, kSerializedFileHeaderVersionOffset, 18, kSerializedFileOpenTooNew},
        {"version 0x7FFFFFFF", 17, kSerializedFileHeaderVersionOffset, 0x7FFFFFFF, kSerializedFileOpenTooNew},
        {"metadata size -1", 17, kSerializedFileHeaderMetadataSizeOffset, 0xFFFFFFFF, kSerializedFileOpenInvalid},
        {"metadata size -1 beats too new", 18, kSerializedFileHeaderMetadataSizeOffset, 0xFFFFFFFF,
         kSerializedFileOpenInvalid},
        {"file size 0", 17, kSerializedFileHeaderFileSizeOffset, 0, kSerializedFileOpenInvalid},
        {"file size -1", 17, kSerializedFileHeaderFileSizeOffset, 0xFFFFFFFF, kSerializedFileOpenInvalid},
        {"data offset past the file", 17, kSerializedFileHeaderDataOffsetOffset, 0x00100000, kSerializedFileOpenInvalid},
        {"endianness 2", 17, kSerializedFileHeaderEndiannessOffset, 0x02000000, kSerializedFileOpenInvalid},
        {"old metadata size 0", 8, kSerializedFileHeaderMetadataSizeOffset, 0, kSerializedFileOpenInvalid},
        {"old metadata larger than the file", 8, kSerializedFileHeaderMetadataSizeOffset, 0x10000,
         kSerializedFileOpenInvalid},
        {"old file size past the end", 8, kSerializedFileHeaderFileSizeOffset, 0x10000, kSerializedFileOpenInvalid},
        {"version 0 is readable", 0, 0xFFFFFFFF, 0, kSerializedFileOpenSuccess},
        {"version 2 is readable", 2, 0xFFFFFFFF, 0, kSerializedFileOpenSuccess},
        // Below version 9 header bytes 12 to 19 mean nothing.
        {"old data offset ignored", 8, kSerializedFileHeaderDataOffsetOffset, 0xDEADBEEF, kSerializedFileOpenSuccess},
        {"old endianness byte ignored", 8, kSerializedFileHeaderEndiannessOffset, 0x07070707, kSerializedFileOpenSuccess},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = ItemFile(c.version, false);
        if (c.position != 0xFFFFFFFF)
            PatchBigEndian32(bytes, c.position, c.value);
        OpenedFile file(bytes);
        EXPECT_EQ(c.result, file.result) << c.what;
    }
}

TEST(SerializedFile, TruncatedAndTinyFilesAreInvalid)
{
    QuietConsole quiet;
    dynamic_array<uint8_t> whole = ItemFile(17, false);
    for (size_t length : {size_t(0), size_t(19), size_t(20), size_t(64), whole.size() / 2, whole.size() - 1})
    {
        dynamic_array<uint8_t> cut(whole.begin(), whole.begin() + length, kMemTempAlloc);
        OpenedFile file(cut);
        EXPECT_EQ(kSerializedFileOpenInvalid, file.result) << length;
    }
    // The readable region may end before the file does.
    OpenedFile shortRegion(whole, 0, 0, static_cast<uint32_t>(whole.size() - 4));
    EXPECT_EQ(kSerializedFileOpenInvalid, shortRegion.result);
}

TEST(SerializedFile, FileInsideALargerFileReadsFromItsStartOffset)
{
    dynamic_array<uint8_t> inner = ItemFile(17, false);
    dynamic_array<uint8_t> container(kMemTempAlloc);
    container.resize(64, uint8_t(0xAB));
    container.insert(container.end(), inner.begin(), inner.end());
    container.resize(container.size() + 40, uint8_t(0xCD));
    OpenedFile file(container, 0, 64, static_cast<uint32_t>(64 + inner.size()));
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    EXPECT_EQ(64u, file->GetStartOffset());
    TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
    file->ReadObject(20, 0, false, nullptr, nullptr, *item);
    ExpectItem(*item, 2);
    DestroyObjectNow(item);
}

TEST(SerializedFile, MetadataThatDoesNotFitIsRejectedWithTheReason)
{
    QuietConsole quiet;
    SerializedFileWriter writer;
    AddItems(writer, 2);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(written));
    const SerializedFileWriterLayout layout = writer.GetLayout();

    struct Case
    {
        const char* what;
        uint32_t position;
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"metadata past the file", kSerializedFileHeaderMetadataSizeOffset, 0, "the metadata does not lie inside the file"},
        {"huge type count", layout.typeCountPosition, 0x7FFFFFFF, "a count is larger than the metadata can hold"},
        {"negative type count", layout.typeCountPosition, 0x80000000u, "a count is larger than the metadata can hold"},
        {"huge object count", layout.objectCountPosition, 0x01000000, "a count is larger than the metadata can hold"},
        {"huge script count", layout.scriptTypeCountPosition, 0x40000000, "a count is larger than the metadata can hold"},
        {"huge external count", layout.externalCountPosition, 0x00FFFFFF, "a count is larger than the metadata can hold"},
        {"type index past the types", layout.objectRecordPositions[1] + 16, 1, "an object names a type that does not exist"},
        {"negative type index", layout.objectRecordPositions[0] + 16, 0xFFFFFFFF, "an object names a type that does not exist"},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(written, kMemTempAlloc);
        if (c.position == kSerializedFileHeaderMetadataSizeOffset)
            PatchBigEndian32(bytes, c.position, layout.fileSize);
        else
            PatchLittleEndian32(bytes, c.position, c.value);
        LogCapture capture;
        OpenedFile file(bytes);
        EXPECT_EQ(kSerializedFileOpenInvalid, file.result) << c.what;
        std::string expected = FormatString("The serialized file \"%s\" has damaged metadata (%s).",
                                            file->GetCache()->GetPathName().c_str(), c.reason);
        EXPECT_EQ(1, capture.Count(expected)) << c.what;
    }
}

// The object count is bounded by the metadata after it over the stored size of one record at the
// file's version: the largest count that fits passes that test, one more is refused as too large.
TEST(SerializedFile, ObjectCountsAreBoundedByTheRecordSizeOfTheVersion)
{
    QuietConsole quiet;
    const struct
    {
        uint32_t version;
        uint32_t recordSize;
    } cases[] = {{13, 20}, {14, 24}, {15, 25}, {16, 23}, {17, 20}};
    for (const auto& c : cases)
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(c.version);
        AddItems(writer, 3);
        dynamic_array<uint8_t> written(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(written));
        const SerializedFileWriterLayout layout = writer.GetLayout();
        const uint32_t remaining = layout.metadataPosition + layout.metadataSize - (layout.objectCountPosition + 4);
        for (const uint32_t extra : {0u, 1u})
        {
            dynamic_array<uint8_t> bytes(written, kMemTempAlloc);
            PatchLittleEndian32(bytes, layout.objectCountPosition, remaining / c.recordSize + extra);
            LogCapture capture;
            OpenedFile file(bytes);
            if (extra != 0)
            {
                EXPECT_EQ(kSerializedFileOpenInvalid, file.result) << c.version;
            }
            const std::string tooLarge = FormatString("The serialized file \"%s\" has damaged metadata (%s).",
                                                      file->GetCache()->GetPathName().c_str(),
                                                      "a count is larger than the metadata can hold");
            EXPECT_EQ(int(extra), capture.Count(tooLarge)) << "version " << c.version << ", one more: " << extra;
        }
    }
}

TEST(SerializedFile, ObjectDataReachingOneBytePastTheFileMakesItUnreadable)
{
    for (uint32_t version : {8u, 17u})
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        AddItems(writer, 2);
        // The last object (stored last) reaches exactly the end of the data; one byte more passes it.
        SerializedFileWriterObject& last = writer.GetObject(1);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        uint32_t dataEnd = version < 9 ? writer.GetLayout().metadataPosition - 1 : writer.GetLayout().fileSize;
        uint32_t room = dataEnd - writer.GetLayout().objectDataPositions[1];
        last.overrideByteSize = true;
        last.storedByteSize = room;
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        if (version >= 9)
        {
            OpenedFile fits(bytes);
            EXPECT_EQ(kSerializedFileOpenSuccess, fits.result) << version;
        }
        last.storedByteSize = version < 9 ? writer.GetLayout().fileSize - writer.GetLayout().objectDataPositions[1] + 1
                                          : room + 1;
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        LogCapture capture;
        OpenedFile beyond(bytes);
        EXPECT_EQ(kSerializedFileOpenInvalid, beyond.result) << version;
        // Unlike damaged metadata, this refusal logs nothing itself: the file's load error names it.
        EXPECT_TRUE(capture.Entries().empty()) << version;

        // Byte start and size whose sum wraps around 32 bits.
        last.storedByteSize = 0xFFFFFFF0u;
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile wrapped(bytes);
        EXPECT_EQ(kSerializedFileOpenInvalid, wrapped.result) << version;
    }
}

TEST(SerializedFile, BuildTargetsOutsideTheListCannotBeLoaded)
{
    QuietConsole quiet;
    struct Case
    {
        int32_t target;
        bool accepted;
    };
    const Case cases[] = {{2, true}, {7, true}, {17, true}, {19, true}, {27, true}, {8, false}, {0, false},
                          {1, false}, {26, false}, {-2, false}};
    for (const Case& c : cases)
    {
        SerializedFileWriter writer;
        writer.SetBuildTarget(c.target);
        AddItems(writer, 1);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        LogCapture capture;
        OpenedFile file(bytes);
        EXPECT_EQ(c.accepted ? kSerializedFileOpenSuccess : kSerializedFileOpenInvalid, file.result) << c.target;
        std::string message = FormatString(
            "The file can not be loaded because it was created for another build target that is not compatible with "
            "this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used "
            "by.\nFile's Build target is: %d\n",
            c.target);
        EXPECT_EQ(c.accepted ? 0 : 1, capture.Count(message)) << c.target;
        EXPECT_EQ(c.target, file->GetBuildTarget());
    }
}

TEST(SerializedFile, FilesWithoutTypeTreesMustComeFromThisPlayer)
{
    QuietConsole quiet;
    struct Case
    {
        const char* engineVersion;
        uint32_t options;
        int objects;
        bool opens;
    };
    const Case cases[] = {
        {"5.5.2xf1Linux", 0, 2, true},
        {"5.5.2xf1", 0, 2, false},
        {"5.5.2xf1Linux ", 0, 2, false},
        {"anything\n2", 0, 2, true},
        {"5.5.2xf1Linux\n3", 0, 2, false},
        {"a\nb\n2", 0, 2, false},
        {"4.0.0", kSerializedFileOptionBuiltinResources, 2, true},
        {"4.0.0", 0, 0, true},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        writer.SetEngineVersion(c.engineVersion);
        AddItems(writer, c.objects);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        LogCapture capture;
        OpenedFile file(bytes, c.options);
        EXPECT_EQ(c.opens ? kSerializedFileOpenSuccess : kSerializedFileOpenInvalid, file.result) << c.engineVersion;
        std::string message =
            FormatString("Invalid serialized file version. File: \"%s\". Expected version: 5.5.2xf1Linux. Actual version: %s.",
                         file->GetCache()->GetPathName().c_str(), c.engineVersion);
        EXPECT_EQ(c.opens ? 0 : 1, capture.Count(message)) << c.engineVersion;
        if (c.opens && c.objects > 0)
        {
            EXPECT_FALSE(file->HasTypeTrees());
            EXPECT_EQ(nullptr, file->m_Types[0].m_TypeTree);
            // Without stored layouts everything is read plainly.
            TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
            bool readByName = true;
            file->ReadObject(20, 0, true, nullptr, &readByName, *item);
            EXPECT_FALSE(readByName);
            EXPECT_EQ(0, item->counts.typeTrees);
            ExpectItem(*item, 2);
            EXPECT_EQ(c.options != 0 ? 63u : 0u, item->GetHideFlags());
            DestroyObjectNow(item);
        }
    }
}

TEST(SerializedFile, BuiltinResourceObjectsGetAllHideFlags)
{
    OpenedFile file(ItemFile(17, false), kSerializedFileOptionBuiltinResources);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    EXPECT_EQ(kSerializedFileOptionBuiltinResources | kSerializedFileOptionReadingFile, file->GetOptions());
    TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
    file->ReadObject(10, 0, true, nullptr, nullptr, *item);
    EXPECT_EQ(63u, item->GetHideFlags());
    DestroyObjectNow(item);
}

TEST(SerializedFile, ChangedLayoutIsReadByNameAndComparedOnce)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        TestItemOldLayout old;
        int oldType = writer.AddTypeFrom(kTestItemClassID, &old, SerializedFileWriterRoutinesOf<TestItemOldLayout>());
        for (int i = 1; i <= 2; ++i)
        {
            old.m_Value = 70000 + i;
            old.m_Name = i == 1 ? "first" : "second";
            writer.AddObjectOfType(i, oldType, old);
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
        EXPECT_EQ(-1, file->m_Types[0].m_LayoutState);

        const char* names[] = {"first", "second"};
        for (int i = 1; i <= 2; ++i)
        {
            TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
            item->m_Weight = 9.5f;
            bool readByName = false;
            const TypeTree* stored = nullptr;
            LogCapture capture;
            file->ReadObject(i, 0, true, &stored, &readByName, *item);
            EXPECT_TRUE(readByName);
            // A read by name that ends inside its object, as every one does, reports no mismatch.
            EXPECT_TRUE(capture.Entries().empty());
            EXPECT_EQ(file->m_Types[0].m_TypeTree, stored);
            EXPECT_EQ(1, item->counts.checkedReads);
            EXPECT_EQ(0, item->counts.plainReads + item->counts.swappedReads);
            EXPECT_EQ(1, item->counts.resets);
            // Only the first object of the type generates the current layout.
            EXPECT_EQ(i == 1 ? 1 : 0, item->counts.typeTrees);
            EXPECT_EQ(70000 + i, item->m_Value);
            EXPECT_STREQ(names[i - 1], item->m_Name.c_str());
            // A field the stored layout lacks keeps its value.
            EXPECT_EQ(9.5f, item->m_Weight);
            DestroyObjectNow(item);
        }
        EXPECT_EQ(1, file->m_Types[0].m_LayoutState);
    }
}

// The conversions, as the persistent object manager registers them, for the life of a test.
class ConversionsRegistered
{
public:
    ConversionsRegistered() : m_WereRegistered(FindTypeConverter("int", "float") != nullptr)
    {
        if (!m_WereRegistered)
            RegisterSafeReadConversions();
    }
    ~ConversionsRegistered()
    {
        if (!m_WereRegistered)
            UnregisterSafeReadConversions();
    }

private:
    bool m_WereRegistered;
};

// Another older layout of TestItem: the name first, the weight stored as an int.
struct TestItemNameFirstLayout
{
    InlineString m_Name;
    int32_t m_Weight = 0;
    int32_t m_Value = 0;

    static const char* GetTypeName() { return "TestItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Value, "m_Value");
    }
};

// A writer with two stored layouts of TestItem unlike the class's own, whose objects are read by name.
struct TwoStoredLayouts
{
    SerializedFileWriter writer;
    TestItemOldLayout old;
    TestItemNameFirstLayout nameFirst;
    const int oldType = writer.AddTypeFrom(kTestItemClassID, &old, SerializedFileWriterRoutinesOf<TestItemOldLayout>());
    const int nameFirstType =
        writer.AddTypeFrom(kTestItemClassID, &nameFirst, SerializedFileWriterRoutinesOf<TestItemNameFirstLayout>());
};

TEST(SerializedFile, ObjectsOfEachStoredTypeAreReadByNameWithTheirTypesPlan)
{
    ConversionsRegistered conversions;
    TwoStoredLayouts layouts;
    SerializedFileWriter& writer = layouts.writer;
    TestItemOldLayout& old = layouts.old;
    TestItemNameFirstLayout& nameFirst = layouts.nameFirst;
    const int oldType = layouts.oldType;
    const int nameFirstType = layouts.nameFirstType;
    // Local ids 1 to 6, the two layouts taking turns.
    for (int i = 1; i <= 6; ++i)
    {
        if (i % 2 == 1)
        {
            old.m_Value = 100 + i;
            old.m_Name = std::string(size_t(i), 'o').c_str();
            writer.AddObjectOfType(i, oldType, old);
        }
        else
        {
            nameFirst.m_Value = 200 + i;
            nameFirst.m_Weight = 3 * i;
            nameFirst.m_Name = std::string(size_t(i), 'f').c_str();
            writer.AddObjectOfType(i, nameFirstType, nameFirst);
        }
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    for (int i = 1; i <= 6; ++i)
    {
        SCOPED_TRACE(i);
        TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
        item->m_Weight = 9.5f;
        bool readByName = false;
        file->ReadObject(i, 0, true, nullptr, &readByName, *item);
        EXPECT_TRUE(readByName);
        EXPECT_EQ(i % 2 == 1 ? 100 + i : 200 + i, item->m_Value);
        EXPECT_STREQ(std::string(size_t(i), i % 2 == 1 ? 'o' : 'f').c_str(), item->m_Name.c_str());
        // The old layout has no weight; the other stores it as an int, converted.
        EXPECT_EQ(i % 2 == 1 ? 9.5f : float(3 * i), item->m_Weight);
        DestroyObjectNow(item);
    }
    // Each type recorded its own plan from its first object and replayed it for the other two.
    for (int type : {oldType, nameFirstType})
    {
        const SafeReadPlan* plan = file->FindReadPlan(static_cast<size_t>(type), &g_TestItemClassRecord);
        ASSERT_NE(nullptr, plan);
        EXPECT_TRUE(plan->IsRecorded());
        EXPECT_EQ(2 * plan->GetReplayableStepCount(), plan->GetReplayedCount());
        EXPECT_EQ(2 * (plan->GetStepCount() - plan->GetReplayableStepCount()), plan->GetSearchedCount());
        EXPECT_GT(plan->GetReplayedCount(), 0u);
    }
    EXPECT_EQ(nullptr, file->FindReadPlan(static_cast<size_t>(oldType), &g_TestImageUserClassRecord));
}

TEST(SerializedFile, PlainReadOfOtherSizeReportsTheMismatch)
{
    QuietConsole quiet;
    TestItem* source = MakeItem(3);
    SerializedFileWriter probe;
    probe.AddObject(1, kTestItemClassID, *source);
    const dynamic_array<uint8_t>& exact = probe.GetObject(0).nativeData;
    const uint32_t exactSize = static_cast<uint32_t>(exact.size());
    DestroyObjectNow(source);

    struct Case
    {
        int32_t classID;
        uint32_t storedSize;
        const char* expected;
    };
    // Longer: the class reads fewer bytes than stored. Shorter: it runs past the object's end, where
    // the cached reader reports the damage and stops, so the sizes agree again and only the damage
    // is reported.
    const Case cases[] = {
        {kTestItemClassID, exactSize + 8,
         "Mismatched serialization in the builtin class 'TestItem'. (Read 48 bytes but expected 56 bytes)"},
        {kMonoBehaviourClassID, exactSize + 8,
         "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading. "
         "(Read 48 bytes but expected 56 bytes)\nDid you #ifdef ZANTH_EDITOR a section of your serialized properties "
         "in any of your scripts?"},
        {kTestItemClassID, exactSize - 8, nullptr},
    };
    ASSERT_EQ(48u, exactSize);
    for (const Case& c : cases)
    {
        SerializedFileWriter writer;
        int type = writer.AddType(c.classID, &probe.GetType(0).tree);
        dynamic_array<uint8_t> stored(exact, kMemTempAlloc);
        stored.resize(c.storedSize, uint8_t(0));
        writer.AddRawObject(5, type, stored.data(), c.storedSize);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
        LogCapture capture;
        TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
        file->ReadObject(5, 0, true, nullptr, nullptr, *item);
        EXPECT_EQ(1, item->counts.plainReads) << c.storedSize;
        std::string corrupted = std::string(kCorruptedFilePrefix) + file->GetCache()->GetPathName() + kCorruptedFileSuffix;
        if (c.expected != nullptr)
        {
            ASSERT_EQ(1u, capture.Entries().size()) << c.classID;
            EXPECT_EQ(c.expected, capture.Entries()[0].message);
            EXPECT_EQ(kLogModeError, capture.Entries()[0].mode);
            // The object keeps what was read.
            ExpectItem(*item, 3);
        }
        else
        {
            // The object ends the file, so the read past it passes both the window's end and the file's.
            EXPECT_EQ(2, capture.Count(corrupted));
            EXPECT_EQ(2u, capture.Entries().size());
        }
        DestroyObjectNow(item);
    }
}

TEST(SerializedFile, MissingObjectLeavesTheObjectAndTheOutputsAlone)
{
    OpenedFile file(ItemFile(17, false));
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
    item->m_Value = 5;
    const TypeTree* sentinel = reinterpret_cast<const TypeTree*>(&file);
    const TypeTree* stored = sentinel;
    bool readByName = true;
    LogCapture capture;
    file->ReadObject(15, 0, true, &stored, &readByName, *item);
    EXPECT_EQ(5, item->m_Value);
    EXPECT_EQ(sentinel, stored);
    EXPECT_FALSE(readByName);
    EXPECT_FALSE(item->IsPersistent());
    EXPECT_EQ(0, item->counts.typeTrees);
    EXPECT_TRUE(capture.Entries().empty());
    EXPECT_FALSE(file->HasObject(15));
    EXPECT_TRUE(file->HasObject(30));
    DestroyObjectNow(item);
}

TEST(SerializedFile, QueriesAnswerFromTheObjectTable)
{
    SerializedFileWriter writer;
    AddItems(writer, 2);
    TypeTree unknownTree = RootOnlyTree();
    int unknown = writer.AddType(4242, &unknownTree);
    uint8_t bytes4[4] = {};
    writer.AddRawObject(-7, unknown, bytes4, 4);
    int script = writer.AddType(kMonoBehaviourClassID, &unknownTree);
    writer.GetType(script).scriptTypeIndex = 0;
    writer.AddRawObject(99, script, bytes4, 4);
    writer.AddScriptType(1, 555);
    writer.AddExternal("library/other.assets", GUID(1, 2, 3, 4), 3);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);

    dynamic_array<int64_t> creatable(kMemTempAlloc);
    file->GetCreatableLocalIDs(creatable);
    // Records are stored by ascending local id; class 4242 is not registered and 114 cannot be made.
    ASSERT_EQ(2u, creatable.size());
    EXPECT_EQ(10, creatable[0]);
    EXPECT_EQ(20, creatable[1]);
    EXPECT_EQ(99, file->GetHighestLocalID());
    EXPECT_EQ(&g_TestItemClassRecord, file->GetClassOfObject(10));
    EXPECT_EQ(nullptr, file->GetClassOfObject(-7));
    EXPECT_EQ(nullptr, file->GetClassOfObject(11));

    int32_t classID = 0;
    ScriptReference reference = {7, 7};
    MemoryLabel label = kMemDefault;
    ASSERT_TRUE(file->GetObjectInfo(-7, classID, reference, label));
    EXPECT_EQ(4242, classID);
    EXPECT_EQ(-1, reference.fileIndex);
    EXPECT_EQ(0, reference.localID);
    EXPECT_EQ(kMemBaseObject, label);
    ASSERT_TRUE(file->GetObjectInfo(99, classID, reference, label));
    EXPECT_EQ(kMonoBehaviourClassID, classID);
    EXPECT_EQ(1, reference.fileIndex);
    EXPECT_EQ(555, reference.localID);
    EXPECT_FALSE(file->GetObjectInfo(98, classID, reference, label));

    ASSERT_EQ(1u, file->m_Externals.size());
    EXPECT_STREQ("library/other.assets", file->m_Externals[0].m_PathName.c_str());
    EXPECT_EQ(GUID(1, 2, 3, 4), file->m_Externals[0].m_GUID);
    EXPECT_EQ(3, file->m_Externals[0].m_Type);
    ExternalReference added;
    added.m_PathName = "added";
    file->AddExternal(added);
    EXPECT_EQ(2u, file->m_Externals.size());
}

TEST(SerializedFile, UnsortedRecordsAreKeptInStoredOrder)
{
    SerializedFileWriter writer;
    writer.SetKeepObjectOrder(true);
    for (int64_t id : {30, 10, 20})
    {
        TestItem* item = MakeItem(static_cast<int>(id / 10));
        writer.AddObject(id, kTestItemClassID, *item);
        DestroyObjectNow(item);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    ASSERT_EQ(3u, file->GetObjects().size());
    EXPECT_EQ(30, file->GetObjects()[0].localID);
    EXPECT_EQ(20, file->GetHighestLocalID());
    // The binary search assumes ascending ids: of 30, 10, 20 only 20 lies where the search looks.
    EXPECT_TRUE(file->HasObject(20));
    EXPECT_FALSE(file->HasObject(10));
    EXPECT_FALSE(file->HasObject(30));
}

// A file of TestItems under the given ids, item i made from seed i + 1.
dynamic_array<uint8_t> ItemFileWithIDs(const std::vector<int64_t>& ids)
{
    SerializedFileWriter writer;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        TestItem* item = MakeItem(static_cast<int>(i) + 1);
        writer.AddObject(ids[i], kTestItemClassID, *item);
        DestroyObjectNow(item);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    EXPECT_TRUE(writer.WriteToBuffer(bytes));
    return bytes;
}

TEST(SerializedFile, AscendingTablesFindEveryRecordInAnyOrderOfQuestions)
{
    // Tables of consecutive ids (found by their index) and of other ascending ids (found by the
    // search or next to the last record found), asked forwards, backwards and out of order.
    const std::vector<int64_t> tables[] = {
        {5, 6, 7, 8, 9, 10, 11, 12},
        {-3, -2, -1, 0, 1, 2, 3, 4},
        {-20, -3, 0, 7, 8, 1000, int64_t(1) << 40},
        {INT64_MIN + 2, -1, 1, INT64_MAX - 1},
        {42},
    };
    for (const std::vector<int64_t>& ids : tables)
    {
        SCOPED_TRACE(ids.front());
        OpenedFile file(ItemFileWithIDs(ids));
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
        std::vector<size_t> order;
        for (size_t i = 0; i < ids.size(); ++i)
            order.push_back(i);
        for (size_t i = ids.size(); i-- > 0;)
            order.push_back(i);
        for (size_t i = 0; i < ids.size(); ++i)
            order.push_back((i * 5 + 3) % ids.size());
        for (size_t index : order)
        {
            ASSERT_TRUE(file->HasObject(ids[index]));
            EXPECT_EQ(&g_TestItemClassRecord, file->GetClassOfObject(ids[index]));
            TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
            file->ReadObject(ids[index], 0, true, nullptr, nullptr, *item);
            ExpectItem(*item, static_cast<int>(index) + 1);
            DestroyObjectNow(item);
        }
        // Ids around and between the stored ones are absent, also right after a record was found.
        for (size_t i = 0; i < ids.size(); ++i)
        {
            EXPECT_TRUE(file->HasObject(ids[i]));
            for (int64_t step : {int64_t(-1), int64_t(1)})
            {
                if ((step < 0 && ids[i] == INT64_MIN) || (step > 0 && ids[i] == INT64_MAX))
                    continue;
                const int64_t near = ids[i] + step;
                const bool stored = std::find(ids.begin(), ids.end(), near) != ids.end();
                EXPECT_EQ(stored, file->HasObject(near)) << near;
            }
        }
        EXPECT_FALSE(file->HasObject(INT64_MIN));
        EXPECT_FALSE(file->HasObject(INT64_MAX));
    }
}

TEST(SerializedFile, LargeMetadataReadInOneRequestMatchesItsBlockByBlockRead)
{
    // 3000 records take 60000 bytes of metadata: far more than the two blocks of 7168 bytes the
    // header brings in, and less than one block of 1 MiB, which reads it through the cache.
    SerializedFileWriter writer;
    TypeTree tree = RootOnlyTree();
    const int type = writer.AddType(4242, &tree);
    for (int i = 0; i < 3000; ++i)
    {
        const uint32_t data = 0xA5000000u + static_cast<uint32_t>(i);
        writer.AddRawObject(3 * i + 1, type, &data, 4);
    }
    writer.AddExternal("library/other.assets", GUID(1, 2, 3, 4), 3);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    ScratchFolder folder;
    const std::string path = folder.File("large.assets");
    ASSERT_TRUE(WriteBytes(path, bytes.data(), bytes.size()));

    SerializedFile* inOneRequest = ZANTH_NEW(SerializedFile, kMemSerialization)();
    SerializedFile* throughBlocks = ZANTH_NEW(SerializedFile, kMemSerialization)();
    ASSERT_EQ(kSerializedFileOpenSuccess, inOneRequest->Open(path.c_str(), ResourceImageGroup(), 7168, 0));
    ASSERT_EQ(kSerializedFileOpenSuccess, throughBlocks->Open(path.c_str(), ResourceImageGroup(), 1 << 20, 0));
    const dynamic_array<SerializedFile::ObjectRecord>& objects = inOneRequest->GetObjects();
    ASSERT_EQ(3000u, objects.size());
    ASSERT_EQ(3000u, throughBlocks->GetObjects().size());
    for (size_t i = 0; i < objects.size(); ++i)
    {
        const SerializedFile::ObjectRecord& expected = throughBlocks->GetObjects()[i];
        EXPECT_EQ(int64_t(3 * i + 1), objects[i].localID);
        EXPECT_EQ(expected.localID, objects[i].localID);
        EXPECT_EQ(expected.byteStart, objects[i].byteStart);
        EXPECT_EQ(4u, objects[i].byteSize);
        EXPECT_EQ(0, objects[i].typeIndex);
    }
    // The last record's data is where its record says.
    uint32_t data = 0;
    ReadThroughBlocks(*inOneRequest->GetCache(), &data, objects.back().byteStart, 4);
    EXPECT_EQ(0xA5000000u + 2999u, data);
    ASSERT_EQ(1u, inOneRequest->m_Externals.size());
    EXPECT_STREQ("library/other.assets", inOneRequest->m_Externals[0].m_PathName.c_str());
    EXPECT_EQ(GUID(1, 2, 3, 4), inOneRequest->m_Externals[0].m_GUID);
    inOneRequest->Release();
    throughBlocks->Release();
}

TEST(SerializedFile, BigEndianMetadataStoresWordsMostSignificantFirst)
{
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriter writer;
        writer.SetBigEndian(bigEndian);
        writer.AddExternal("x", GUID(0, 0, 14, 0), 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        // The external record starts after the count and the empty leading string.
        uint32_t guidPosition = writer.GetLayout().externalCountPosition + 4 + 1;
        const uint8_t expectedBig[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0, 0};
        const uint8_t expectedLittle[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(0, memcmp(bigEndian ? expectedBig : expectedLittle, &bytes[guidPosition], 16)) << bigEndian;
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
        EXPECT_EQ(GUID(0, 0, 14, 0), file->m_Externals[0].m_GUID);
    }
}

TEST(SerializedFile, OldVersionReadsEndiannessFromTheTrailingBlock)
{
    dynamic_array<uint8_t> bytes = ItemFile(8, true);
    // The header's byte 16 says little-endian; the metadata block's first byte decides.
    bytes[kSerializedFileHeaderEndiannessOffset] = 0;
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    EXPECT_TRUE(file->IsBigEndian());
    TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
    file->ReadObject(30, 0, true, nullptr, nullptr, *item);
    ExpectItem(*item, 3);
    DestroyObjectNow(item);
}

TEST(SerializedFile, Version14AlignsRecordsToTheMetadataStart)
{
    SerializedFileWriter writer;
    writer.SetFormatVersion(14);
    // The engine version's length moves the end of the type list off a multiple of 4.
    writer.SetEngineVersion("5.5.2xf1Linux!");
    AddItems(writer, 2);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    const SerializedFileWriterLayout& layout = writer.GetLayout();
    // The count ends wherever the types end; the first record starts at the next multiple of 4.
    uint32_t afterCount = layout.objectCountPosition + 4 - layout.metadataPosition;
    uint32_t firstRecord = layout.objectRecordPositions[0] - layout.metadataPosition;
    EXPECT_EQ((afterCount + 3) & ~3u, firstRecord);
    EXPECT_NE(0u, afterCount % 4) << "the test wants a type list that ends off a multiple of 4";
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    EXPECT_EQ(10, file->GetObjects()[0].localID);
    EXPECT_EQ(20, file->GetObjects()[1].localID);
}

TEST(SerializedFile, ObsoleteClassesReadAsTheirReplacements)
{
    struct Case
    {
        int32_t stored;
        int32_t current;
    };
    const Case cases[] = {{241, 240}, {243, 273}, {245, 272}, {1012, 1011}};
    for (const Case& c : cases)
    {
        SerializedFileWriter writer;
        TypeTree tree(kMemTypeTree);
        tree.SetType(0, "OldClass");
        tree.SetName(0, "Base");
        int type = writer.AddType(c.stored, &tree);
        int zeroHash = writer.AddType(c.stored + 100000, &tree);
        writer.GetType(zeroHash).hashFromTree = false;
        uint8_t data[4] = {};
        writer.AddRawObject(1, type, data, 4);
        writer.AddRawObject(2, type, data, 4);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
        for (int64_t id : {1, 2})
        {
            int32_t classID = 0;
            ScriptReference script;
            MemoryLabel label;
            ASSERT_TRUE(file->GetObjectInfo(id, classID, script, label));
            EXPECT_EQ(c.current, classID) << c.stored;
            const SerializedType& derived = file->m_Types[file->GetObjects()[id - 1].typeIndex];
            // The derived type takes over the stored tree and hash.
            ASSERT_NE(nullptr, derived.m_TypeTree);
            EXPECT_STREQ("OldClass", derived.m_TypeTree->Root().Type());
            EXPECT_EQ(file->m_Types[0].m_TypeHash, derived.m_TypeHash);
            EXPECT_EQ(-1, derived.m_ScriptTypeIndex);
        }
        EXPECT_EQ(c.stored, file->m_Types[0].m_ClassID);
        // Every record of the stored type reads with the same derived tree and hash, so they share
        // one derived type instead of a copy each.
        EXPECT_EQ(2, file->GetObjects()[0].typeIndex);
        EXPECT_EQ(2, file->GetObjects()[1].typeIndex);
        EXPECT_EQ(3u, file->m_Types.size());
    }
}

TEST(SerializedFile, ObsoleteClassWithoutHashDerivesAnEmptyType)
{
    SerializedFileWriter writer;
    TypeTree tree = RootOnlyTree();
    int type = writer.AddType(241, &tree);
    writer.GetType(type).hashFromTree = false;
    uint8_t data[4] = {};
    writer.AddRawObject(1, type, data, 4);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    const SerializedType& derived = file->m_Types[file->GetObjects()[0].typeIndex];
    EXPECT_EQ(240, derived.m_ClassID);
    EXPECT_EQ(nullptr, derived.m_TypeTree);
    EXPECT_EQ(Hash128(), derived.m_TypeHash);
}

TEST(SerializedFile, BehavioursOfTheBuiltinTerrainScriptReadAsTerrain)
{
    struct Case
    {
        const char* what;
        const char* path;
        GUID guid;
        int64_t scriptLocalID;
        int32_t fileIndex;
        int32_t classID;
    };
    const Case cases[] = {
        {"by GUID", "whatever", GUID(0, 0, 14, 0), 12000, 1, kTerrainClassID},
        {"by path", "library/zanth default resources", GUID(5, 5, 5, 5), 12000, 1, kTerrainClassID},
        {"other script", "library/zanth default resources", GUID(0, 0, 14, 0), 12001, 1, kMonoBehaviourClassID},
        {"other file", "other", GUID(0, 0, 15, 0), 12000, 1, kMonoBehaviourClassID},
        {"this file", "library/zanth default resources", GUID(0, 0, 14, 0), 12000, 0, kMonoBehaviourClassID},
        {"external index past the list", "whatever", GUID(0, 0, 14, 0), 12000, 2, kMonoBehaviourClassID},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriter writer;
        TypeTree tree = RootOnlyTree();
        int type = writer.AddType(kMonoBehaviourClassID, &tree);
        writer.GetType(type).scriptTypeIndex = 0;
        uint8_t data[4] = {};
        writer.AddRawObject(1, type, data, 4);
        writer.AddScriptType(c.fileIndex, c.scriptLocalID);
        writer.AddExternal(c.path, c.guid, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result) << c.what;
        int32_t classID = 0;
        ScriptReference script;
        MemoryLabel label;
        ASSERT_TRUE(file->GetObjectInfo(1, classID, script, label));
        EXPECT_EQ(c.classID, classID) << c.what;
    }
}

TEST(SerializedFile, Version16ObjectsWithAnotherScriptSplitTheirType)
{
    SerializedFileWriter writer;
    writer.SetFormatVersion(16);
    TypeTree tree = RootOnlyTree();
    int type = writer.AddType(kMonoBehaviourClassID, &tree);
    uint8_t data[4] = {};
    const int16_t scripts[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        writer.GetObject(writer.AddRawObject(i + 1, type, data, 4)).scriptTypeIndex = scripts[i];
    writer.AddScriptType(0, 100);
    writer.AddScriptType(0, 200);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    OpenedFile file(bytes);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    ASSERT_EQ(2u, file->m_Types.size());
    // The stored type takes the first object's script; the second script gets a derived type that
    // the fourth object finds again.
    EXPECT_EQ(0, file->m_Types[0].m_ScriptTypeIndex);
    EXPECT_EQ(1, file->m_Types[1].m_ScriptTypeIndex);
    const int32_t expectedTypes[] = {0, 1, 0, 1};
    const int64_t expectedScripts[] = {100, 200, 100, 200};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedTypes[i], file->GetObjects()[i].typeIndex) << i;
        int32_t classID;
        ScriptReference script;
        MemoryLabel label;
        ASSERT_TRUE(file->GetObjectInfo(i + 1, classID, script, label));
        EXPECT_EQ(expectedScripts[i], script.localID) << i;
    }
}

TEST(SerializedFile, StrippedFlagDifferingFromTheTypeMakesTheFileInvalid)
{
    QuietConsole quiet;
    for (uint32_t version : {15u, 16u})
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        TypeTree tree = RootOnlyTree();
        int type = writer.AddType(kTestItemClassID, &tree);
        uint8_t data[4] = {};
        writer.AddRawObject(1, type, data, 4);
        writer.GetObject(writer.AddRawObject(2, type, data, 4)).isStripped = 1;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        LogCapture capture;
        OpenedFile file(bytes);
        EXPECT_EQ(kSerializedFileOpenInvalid, file.result) << version;
        EXPECT_EQ(1, capture.Count(FormatString("Invalid serialized file. File: \"%s\"",
                                                file->GetCache()->GetPathName().c_str())))
            << version;
    }
}

TEST(SerializedFile, OlderVersionsTakeTheClassOfScriptTypesFromTheirObjects)
{
    for (uint32_t version : {9u, 13u, 15u})
    {
        SCOPED_TRACE(testing::Message() << "version " << version);
        SerializedFileWriter writer;
        writer.SetFormatVersion(version);
        TestItem* item = MakeItem(2);
        // A script-defined type (negative stored id) whose objects say they are TestItems.
        int scriptType = writer.AddTypeFrom(-5, item, SerializedFileWriterRoutinesOf<TestItem>());
        int object = writer.AddObjectOfType(1, scriptType, *item);
        writer.GetObject(object).classID = kTestItemClassID;
        // A stored type of class 240 whose object claims class 241: the object gets a derived type.
        TypeTree tree = RootOnlyTree();
        int plain = writer.AddType(240, &tree);
        uint8_t data[4] = {};
        writer.GetObject(writer.AddRawObject(2, plain, data, 4)).classID = 241;
        DestroyObjectNow(item);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result);

        const SerializedType& first = file->m_Types[file->GetObjects()[0].typeIndex];
        EXPECT_EQ(0, file->GetObjects()[0].typeIndex);
        EXPECT_EQ(kTestItemClassID, first.m_ClassID);
        EXPECT_EQ(&g_TestItemClassRecord, first.m_ClassRecord);
        EXPECT_FALSE(first.m_CheckLayout);

        int32_t secondType = file->GetObjects()[1].typeIndex;
        ASSERT_GE(secondType, 2);
        // 241 is then remapped to 240 with yet another derived type.
        const SerializedType& second = file->m_Types[secondType];
        EXPECT_EQ(240, second.m_ClassID);
        EXPECT_EQ(240, file->m_Types[1].m_ClassID);
        EXPECT_EQ(4u, file->m_Types.size());
        EXPECT_EQ(241, file->m_Types[2].m_ClassID);
        EXPECT_FALSE(file->m_Types[2].m_CheckLayout);
    }
}

TEST(SerializedFile, ScriptTypesOfTheOldestVersionsComeFromTheObjectData)
{
    QuietConsole quiet;
    // A behaviour whose stored layout puts its script reference after a 12-byte reference and an
    // aligned byte, in the 8-byte form of these versions.
    TypeTree tree(kMemTypeTree);
    tree.SetName(0, "Base");
    tree.SetType(0, "MonoBehaviour");
    const struct
    {
        const char* name;
        const char* type;
        int32_t size;
        uint32_t flags;
    } fields[] = {{"m_GameObject", "PPtr<GameObject>", 12, 0}, {"m_Enabled", "UInt8", 1, kMetaFlagAlignAfter},
                  {"m_Script", "PPtr<MonoScript>", 8, 0}};
    for (const auto& field : fields)
    {
        TypeTreeIterator child = tree.AddChild(0);
        tree.SetName(child.GetPosition(), field.name);
        tree.SetType(child.GetPosition(), field.type);
        child.GetNode().m_ByteSize = field.size;
        child.GetNode().m_MetaFlag = field.flags;
    }
    for (bool bigEndian : {false, true})
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(9);
        writer.SetBigEndian(bigEndian);
        int type = writer.AddType(kMonoBehaviourClassID, &tree);
        // The last two share one half each with the first two: scripts are told apart by both.
        const int32_t scripts[][2] = {{1, 300}, {0, 400}, {1, 300}, {1, 400}, {0, 300}};
        for (int i = 0; i < 5; ++i)
        {
            uint8_t data[24] = {};
            data[12] = 1;
            int32_t fileID = scripts[i][0];
            int32_t localID = scripts[i][1];
            if (bigEndian)
            {
                fileID = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(fileID)));
                localID = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(localID)));
            }
            memcpy(data + 16, &fileID, 4);
            memcpy(data + 20, &localID, 4);
            writer.AddRawObject(i + 1, type, data, sizeof(data));
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(writer.WriteToBuffer(bytes));
        OpenedFile file(bytes);
        ASSERT_EQ(kSerializedFileOpenSuccess, file.result) << bigEndian;
        const int32_t expectedScripts[][2] = {{1, 300}, {0, 400}, {1, 400}, {0, 300}};
        ASSERT_EQ(4u, file->m_ScriptTypes.size());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(expectedScripts[i][0], file->m_ScriptTypes[i].fileIndex) << i;
            EXPECT_EQ(expectedScripts[i][1], file->m_ScriptTypes[i].localID) << i;
        }
        ASSERT_EQ(4u, file->m_Types.size());
        const int expectedTypes[] = {0, 1, 0, 2, 3};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(expectedTypes[i], file->GetObjects()[i].typeIndex) << i;
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(t, file->m_Types[t].m_ScriptTypeIndex) << t;
    }

    // Without an "m_Script" of fixed position the script cannot be found.
    TypeTree noScript = RootOnlyTree();
    TypeTreeIterator variable = noScript.AddChild(0);
    noScript.SetName(variable.GetPosition(), "m_Name");
    noScript.SetType(variable.GetPosition(), "string");
    SerializedFileWriter writer;
    writer.SetFormatVersion(10);
    uint8_t data[8] = {};
    writer.AddRawObject(1, writer.AddType(kMonoBehaviourClassID, &noScript), data, sizeof(data));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    LogCapture capture;
    OpenedFile file(bytes);
    EXPECT_EQ(kSerializedFileOpenInvalid, file.result);
    EXPECT_EQ(1, capture.Count("Script extraction failure"));
}

TEST(SerializedFile, ResourceImagesReachPlainReadsOfLittleEndianFiles)
{
    ScratchFolder folder;
    std::string imagePath = folder.File("file.assets.res");
    const char imageText[] = "0123456789abcdefghij";
    ASSERT_TRUE(WriteBytes(imagePath, reinterpret_cast<const uint8_t*>(imageText), 20));

    SerializedFileWriter writer;
    TestImageUser* user = NewTestObject<TestImageUser>(g_TestImageUserClassRecord);
    user->m_Offset = 4;
    user->m_Size = 6;
    writer.AddObject(1, kTestImageUserClassID, *user);
    DestroyObjectNow(user);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(writer.WriteToBuffer(bytes));
    ResourceImageGroup images;
    images.resourceImages[kResourceImageResource] = LoadResourceImage(imagePath.c_str());
    ASSERT_NE(nullptr, images.resourceImages[kResourceImageResource]);
    OpenedFile file(bytes, 0, 0, 0xFFFFFFFFu, images);
    ASSERT_EQ(kSerializedFileOpenSuccess, file.result);
    EXPECT_EQ(images.resourceImages[kResourceImageResource], file->GetResourceImages().resourceImages[1]);

    TestImageUser* read = NewTestObject<TestImageUser>(g_TestImageUserClassRecord);
    file->ReadObject(1, 0, true, nullptr, nullptr, *read);
    EXPECT_TRUE(read->found);
    EXPECT_EQ("456789", read->imageBytes);
    DestroyObjectNow(read);
}

TEST(SerializedFile, EveryDamagedMetadataByteOpensOrFailsCleanly)
{
    QuietConsole quiet;
    // Each byte of the metadata in turn set to values that stress counts, signs and lengths; the
    // sanitizer build checks that nothing is read outside its buffer.
    for (uint32_t version : {5u, 9u, 11u, 14u, 17u})
    {
        for (bool bigEndian : {false, true})
        {
            SerializedFileWriter writer;
            writer.SetFormatVersion(version);
            writer.SetBigEndian(bigEndian);
            AddItems(writer, 2);
            writer.AddExternal("other", GUID(1, 2, 3, 4), 0);
            writer.AddScriptType(1, 9);
            dynamic_array<uint8_t> written(kMemTempAlloc);
            ASSERT_TRUE(writer.WriteToBuffer(written));
            const SerializedFileWriterLayout& layout = writer.GetLayout();
            int opened = 0;
            int refused = 0;
            for (uint32_t i = 0; i < layout.metadataSize; ++i)
            {
                for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x00)})
                {
                    dynamic_array<uint8_t> bytes(written, kMemTempAlloc);
                    if (bytes[layout.metadataPosition + i] == value)
                        continue;
                    bytes[layout.metadataPosition + i] = value;
                    OpenedFile file(bytes);
                    ASSERT_TRUE(file.result == kSerializedFileOpenSuccess || file.result == kSerializedFileOpenInvalid)
                        << version << " byte " << i;
                    if (file.result == kSerializedFileOpenSuccess)
                    {
                        ++opened;
                        TestItem* item = NewTestObject<TestItem>(g_TestItemClassRecord);
                        for (const SerializedFile::ObjectRecord& record : file->GetObjects())
                            file->ReadObject(record.localID, 0, true, nullptr, nullptr, *item);
                        DestroyObjectNow(item);
                    }
                    else
                        ++refused;
                }
            }
            // Damage in names and values opens; damage in counts and sizes does not.
            EXPECT_GT(opened, 0) << version;
            EXPECT_GT(refused, 0) << version;
        }
    }
}

// Counts the loading thread's allocations down to the one that fails; the global new's label stays
// out, since its requests end the process when they cannot be served.
std::atomic<int> g_AllocationsBeforeFailure{0};

bool FailTheCountedAllocation(size_t, MemoryLabel label)
{
    return label != kMemNewDelete && CurrentThreadIsMainThread() &&
           g_AllocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0;
}

// Opens the file and reads every object by the file's choice of reader and by name, once for each
// allocation of the loading thread, that allocation failing: each load must succeed or fail
// cleanly, and the one in which every allocation is served must read every object. The number of
// loads in which an allocation failed, and of those the file was refused in.
struct FailedAllocationSweep
{
    int failed = 0;
    int refused = 0;
};

FailedAllocationSweep SweepFailedAllocations(const dynamic_array<uint8_t>& bytes, const std::vector<int64_t>& localIDs,
                                             const std::vector<int>& values)
{
    FailedAllocationSweep sweep;
    ScratchFolder folder;
    const std::string path = folder.File("file.assets");
    EXPECT_TRUE(WriteBytes(path, bytes.data(), bytes.size()));
    for (int k = 0; k < 100000; ++k)
    {
        SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
        std::vector<TestItem*> items;
        for (size_t i = 0; i < localIDs.size(); ++i)
            items.push_back(NewTestObject<TestItem>(g_TestItemClassRecord));
        g_AllocationsBeforeFailure.store(k, std::memory_order_relaxed);
        SetAllocationFailureInjection(&FailTheCountedAllocation);
        const int result = file->Open(path.c_str(), ResourceImageGroup(), 7168, 0);
        if (result == kSerializedFileOpenSuccess)
        {
            for (size_t i = 0; i < localIDs.size(); ++i)
            {
                file->ReadObject(localIDs[i], 0, false, nullptr, nullptr, *items[i]);
                file->ReadObject(localIDs[i], 0, true, nullptr, nullptr, *items[i]);
            }
        }
        SetAllocationFailureInjection(nullptr);
        const bool failureHappened = g_AllocationsBeforeFailure.load(std::memory_order_relaxed) < 0;
        EXPECT_TRUE(result == kSerializedFileOpenSuccess || result == kSerializedFileOpenInvalid) << k;
        sweep.refused += result == kSerializedFileOpenInvalid ? 1 : 0;
        sweep.failed += failureHappened ? 1 : 0;
        if (!failureHappened)
        {
            EXPECT_EQ(kSerializedFileOpenSuccess, result);
            for (size_t i = 0; i < items.size(); ++i)
                EXPECT_EQ(values[i], items[i]->m_Value) << i;
        }
        for (TestItem* item : items)
            DestroyObjectNow(item);
        file->Release();
        if (!failureHappened)
            return sweep;
    }
    ADD_FAILURE() << "the load never ends without a failed allocation";
    return sweep;
}

TEST(SerializedFile, EachFailedAllocationWhileLoadingFailsTheLoadCleanly)
{
    QuietConsole quiet;
    ConversionsRegistered conversions;
    // The current version with two stored layouts: the objects are read by name, with a read plan
    // per type.
    TwoStoredLayouts layouts;
    layouts.old.m_Value = 101;
    layouts.old.m_Name = "old";
    layouts.writer.AddObjectOfType(1, layouts.oldType, layouts.old);
    layouts.nameFirst.m_Value = 202;
    layouts.nameFirst.m_Name = "name first";
    layouts.writer.AddObjectOfType(2, layouts.nameFirstType, layouts.nameFirst);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(layouts.writer.WriteToBuffer(bytes));
    const FailedAllocationSweep current = SweepFailedAllocations(bytes, {1, 2}, {101, 202});
    // The reader, the type trees and the metadata come before anything can be read: their failures
    // refuse the file.
    EXPECT_GT(current.failed, 10);
    EXPECT_GT(current.refused, 0);

    // Older versions, whose object records refine the stored types, in both byte orders.
    for (uint32_t version : {5u, 14u})
    {
        for (bool bigEndian : {false, true})
        {
            const FailedAllocationSweep older = SweepFailedAllocations(ItemFile(version, bigEndian), {10, 20, 30}, {1001, 1002, 1003});
            EXPECT_GT(older.refused, 0) << version << " " << bigEndian;
        }
    }
}

TEST(SerializedFile, ReleaseDestroysOnTheLastReference)
{
    SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
    EXPECT_EQ(1, file->GetRefCount());
    EXPECT_EQ(-2, file->GetBuildTarget());
    EXPECT_EQ(kMemBaseObject, file->GetObjectMemoryLabel());
    EXPECT_FALSE(file->IsStream());
    EXPECT_EQ(nullptr, file->GetCache());
    // Released without being opened: nothing to free but the file itself (the sanitizer sees a leak
    // or a double free otherwise).
    file->Release();
}
}
