#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"

#include "Runtime/Serialize/Persistent/Testing/SerializedFileTestSupport.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

using namespace SerializedFileTestSupport;

namespace
{
struct ObjectMemoryTestItems
{
    TestItem* a = NewTestObject<TestItem>(g_TestItemClassRecord);
    TestItem* b = NewTestObject<TestItem>(g_TestItemClassRecord);
    ~ObjectMemoryTestItems()
    {
        DestroyObjectNow(a);
        DestroyObjectNow(b);
    }
};

void FillTestItem(TestItem& item)
{
    item.m_Value = 7;
    item.m_Weight = 1.5f;
    item.m_Flag = true;
    item.m_Name = "ab";
    item.m_Numbers.push_back(1);
    item.m_Numbers.push_back(2);
    item.m_Big = 9;
}
} // namespace

TEST(ObjectMemorySerialization, WrittenArrayHoldsExactlyTheObjectsBytesAndReadsBack)
{
    ObjectMemoryTestItems items;
    ASSERT_NE(nullptr, items.a);
    FillTestItem(*items.a);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.push_back(0xEE); // emptied first
    ASSERT_TRUE(WriteObjectToVector(*items.a, data));
    // value 4, weight 4, flag 1 aligned to 12, name 4+2 aligned to 20, numbers 4+8, big 8.
    EXPECT_EQ(40u, data.size());

    ASSERT_TRUE(ReadObjectFromVector(*items.b, data));
    EXPECT_EQ(7, items.b->m_Value);
    EXPECT_EQ(1.5f, items.b->m_Weight);
    EXPECT_TRUE(items.b->m_Flag);
    EXPECT_STREQ("ab", items.b->m_Name.c_str());
    ASSERT_EQ(2u, items.b->m_Numbers.size());
    EXPECT_EQ(2, items.b->m_Numbers[1]);
    EXPECT_EQ(9, items.b->m_Big);
}

TEST(ObjectMemorySerialization, ShortArrayLogsReadErrorAndYieldsZeros)
{
    ObjectMemoryTestItems items;
    FillTestItem(*items.a);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToVector(*items.a, data));
    data.resize_uninitialized(6); // the value and half the weight
    items.b->m_Big = 5;
    QuietConsole quiet;
    LogCapture capture;
    EXPECT_FALSE(ReadObjectFromVector(*items.b, data));
    EXPECT_EQ(1, capture.Count("Error while reading serialized data."));
    EXPECT_EQ(7, items.b->m_Value);
    EXPECT_EQ(0, items.b->m_Big);
}

TEST(ObjectMemorySerialization, CopyBetweenDifferentClassesChangesNothing)
{
    ObjectMemoryTestItems items;
    FillTestItem(*items.a);
    TestImageUser* other = NewTestObject<TestImageUser>(g_TestImageUserClassRecord);
    ASSERT_NE(nullptr, other);
    other->m_Offset = 3;
    QuietConsole quiet;
    LogCapture capture;
    EXPECT_FALSE(CopySerialized(*items.a, *other));
    EXPECT_EQ(1, capture.Count("Source and Destination Types do not match"));
    EXPECT_EQ(3u, other->m_Offset);
    DestroyObjectNow(other);
}

TEST(ObjectMemorySerialization, CopyIfChangedCopiesOnlyWhenTheBytesDiffer)
{
    ObjectMemoryTestItems items;
    FillTestItem(*items.a);
    EXPECT_TRUE(CopySerializedIfChanged(*items.a, *items.b));
    EXPECT_STREQ("ab", items.b->m_Name.c_str());
    int readsAfterCopy = items.b->counts.plainReads;
    EXPECT_FALSE(CopySerializedIfChanged(*items.a, *items.b));
    EXPECT_EQ(readsAfterCopy, items.b->counts.plainReads) << "equal objects are not read again";
}

TEST(ObjectMemorySerialization, TypeTreeOfAnObjectDescribesItsFieldsUnderBase)
{
    ObjectMemoryTestItems items;
    TypeTree tree;
    GenerateTypeTree(*items.a, tree);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("TestItem", root.Type());
    EXPECT_STREQ("m_Value", root.FirstChild().Name());
    // The object's own bytes are the block the fields are placed in.
    const ptrdiff_t valueOffset =
        reinterpret_cast<const char*>(&items.a->m_Value) - reinterpret_cast<const char*>(items.a);
    EXPECT_EQ(valueOffset, root.FirstChild().ByteOffset());
}
