// The checked reads of vector arrays: elements of the expected layout placed by index in either
// byte order, elements of another layout found part by part (a missing part kept), an array that
// is not stored left alone, an empty one emptied, and
// a count past the bytes left refused before the array grows.
#include "Runtime/Serialize/VectorArraySerialize.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// The reader over the stored object with its root open; the routine reads under it, then "m_After"
// is read to show that the walk ended where it should.
template<class Routine>
int32_t ReadUnderRoot(const StoredObject& stored, uint32_t flags, bool& damaged, Routine routine)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    SafeBinaryReader reader;
    reader.Setup(stored.tree.Root(), stored.start, stored.size, flags, kMemTest).InitRead(cache, stored.start, stored.size);
    int32_t after = -1;
    if (reader.BeginField("Base", "Root", nullptr, true) != kSafeReadNotFound)
    {
        routine(reader);
        reader.Transfer(after, "m_After");
        reader.EndField();
    }
    damaged = reader.IsDamaged();
    return after;
}

// "v", a vector of Vector4f of the expected layout, holding count elements (i, 2i, 3i, 4i) + 0.5.
StoredObject StoredVector4s(int32_t storedCount, int32_t written, bool swapped,
                            uint32_t elementFlags = kMetaFlagVectorValue)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Root");
    const int field = tree.Add(0, "v", "vector", -1);
    const int array = tree.Add(field, "Array", "Array", -1, 0, true);
    tree.Add(array, "size", "int", 4);
    const int element = tree.Add(array, "data", "Vector4f", 16, elementFlags);
    for (const char* component : {"x", "y", "z", "w"})
        tree.Add(element, component, "float", 4);
    tree.Add(0, "m_After", "int", 4);
    ByteWriter bytes(swapped);
    bytes.Put<int32_t>(storedCount);
    for (int i = 0; i < written; ++i)
        bytes.Put(0.5f + i).Put(0.5f + 2 * i).Put(0.5f + 3 * i).Put(0.5f + 4 * i);
    bytes.Put<int32_t>(77).Into(stored);
    return stored;
}

// Three elements and a single one, so that the last and the first element are also the only one.
TEST(VectorArraySerialize, ElementsOfTheExpectedLayoutAreReadInEitherByteOrder)
{
    for (const int count : {3, 1})
    {
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(count);
            const StoredObject stored = StoredVector4s(count, count, swapped);
            dynamic_array<Vector4f> data(kMemTest);
            data.resize(5);
            bool damaged = true;
            const int32_t after = ReadUnderRoot(stored, swapped ? uint32_t(kTransferFlagSwapEndian) : 0u, damaged,
                                                [&](SafeBinaryReader& reader) { SerializeVector4Array(reader, data, "v"); });
            EXPECT_FALSE(damaged) << swapped;
            EXPECT_EQ(77, after) << swapped;
            ASSERT_EQ(size_t(count), data.size()) << swapped;
            for (int i = 0; i < count; ++i)
            {
                EXPECT_EQ(0.5f + i, data[i].x) << swapped << " " << i;
                EXPECT_EQ(0.5f + 2 * i, data[i].y) << swapped << " " << i;
                EXPECT_EQ(0.5f + 3 * i, data[i].z) << swapped << " " << i;
                EXPECT_EQ(0.5f + 4 * i, data[i].w) << swapped << " " << i;
            }
        }
    }
}

// Vector2f elements stored with "y", "z" and "w" (12 bytes, not the expected layout): each part is
// found by name, the unknown ones skipped; the missing "x" keeps the value the element had.
TEST(VectorArraySerialize, ElementsOfAnotherLayoutAreReadPartByPart)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Root");
    const int field = tree.Add(0, "v", "vector", -1);
    const int array = tree.Add(field, "Array", "Array", -1, 0, true);
    tree.Add(array, "size", "int", 4);
    const int element = tree.Add(array, "data", "Vector2f", 12);
    tree.Add(element, "y", "float", 4);
    tree.Add(element, "z", "float", 4);
    tree.Add(element, "w", "float", 4);
    tree.Add(0, "m_After", "int", 4);
    ByteWriter bytes;
    bytes.Put<int32_t>(2);
    bytes.Put(1.5f).Put(9.0f).Put(9.0f);
    bytes.Put(2.5f).Put(9.0f).Put(9.0f);
    bytes.Put<int32_t>(77).Into(stored);

    dynamic_array<Vector2f> data(kMemTest);
    data.push_back(Vector2f{-4.0f, -4.0f});
    bool damaged = true;
    const int32_t after =
        ReadUnderRoot(stored, 0, damaged, [&](SafeBinaryReader& reader) { SerializeVectorArray(reader, data, "v"); });
    EXPECT_FALSE(damaged);
    EXPECT_EQ(77, after);
    ASSERT_EQ(2u, data.size());
    EXPECT_EQ(-4.0f, data[0].x) << "the missing part keeps the old element's value";
    EXPECT_EQ(1.5f, data[0].y);
    EXPECT_EQ(0.0f, data[1].x) << "a new element starts from zero";
    EXPECT_EQ(2.5f, data[1].y);
}

// Elements that align after themselves have no fixed stride to seek by: each one is begun in turn,
// and its parts are found by name as in any other layout.
TEST(VectorArraySerialize, ElementsThatAlignAfterThemselvesAreReadOneAfterAnother)
{
    StoredObject stored;
    TreeBuilder tree(stored.tree, "Root");
    const int field = tree.Add(0, "v", "vector", -1);
    const int array = tree.Add(field, "Array", "Array", -1, 0, true);
    tree.Add(array, "size", "int", 4);
    const int element = tree.Add(array, "data", "Vector2f", 8, kMetaFlagAlignAfter);
    tree.Add(element, "y", "float", 4);
    tree.Add(element, "x", "float", 4);
    tree.Add(0, "m_After", "int", 4);
    ByteWriter bytes;
    bytes.Put<int32_t>(3);
    for (int i = 0; i < 3; ++i)
        bytes.Put(10.0f + i).Put(-1.5f - i);
    bytes.Put<int32_t>(77).Into(stored);

    dynamic_array<Vector2f> data(kMemTest);
    bool damaged = true;
    const int32_t after =
        ReadUnderRoot(stored, 0, damaged, [&](SafeBinaryReader& reader) { SerializeVectorArray(reader, data, "v"); });
    EXPECT_FALSE(damaged);
    EXPECT_EQ(77, after);
    ASSERT_EQ(3u, data.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(-1.5f - i, data[i].x) << i;
        EXPECT_EQ(10.0f + i, data[i].y) << i;
    }
}

TEST(VectorArraySerialize, AMissingArrayStaysAndAnEmptyOneEmpties)
{
    StoredObject missing;
    TreeBuilder tree(missing.tree, "Root");
    tree.Add(0, "m_After", "int", 4);
    ByteWriter bytes;
    bytes.Put<int32_t>(77).Into(missing);
    struct Case
    {
        const char* what;
        StoredObject stored;
        size_t size;
    };
    const Case cases[] = {{"not stored", missing, 2}, {"stored empty", StoredVector4s(0, 0, false), 0}};
    for (const Case& c : cases)
    {
        dynamic_array<Vector4f> data(kMemTest);
        data.resize(2);
        data[1].w = 6.0f;
        bool damaged = true;
        EXPECT_EQ(77, ReadUnderRoot(c.stored, 0, damaged,
                                    [&](SafeBinaryReader& reader) { SerializeVector4Array(reader, data, "v"); }))
            << c.what;
        EXPECT_FALSE(damaged) << c.what;
        ASSERT_EQ(c.size, data.size()) << c.what;
        if (c.size == 2)
        {
            EXPECT_EQ(6.0f, data[1].w) << c.what;
        }
    }
}

// A count no remaining bytes could hold is damage: the array keeps its size.
TEST(VectorArraySerialize, ACountPastTheBytesLeftIsRefusedBeforeTheArrayGrows)
{
    const StoredObject stored = StoredVector4s(0x10000000, 1, false);
    dynamic_array<Vector4f> data(kMemTest);
    data.resize(1);
    bool damaged = false;
    ReadUnderRoot(stored, 0, damaged, [&](SafeBinaryReader& reader) { SerializeVector4Array(reader, data, "v"); });
    EXPECT_TRUE(damaged);
    EXPECT_EQ(1u, data.size());
}

// An array that cannot grow to the stored count (its block refused, which is reported) reads the
// elements it has room for and no more, by index or one after another, and the walk still ends past
// the array.
TEST(VectorArraySerialize, AnArrayThatCannotGrowReadsOnlyTheElementsItHolds)
{
    const struct
    {
        const char* what;
        StoredObject stored;
    } cases[] = {{"by index", StoredVector4s(3, 3, false)},
                 {"one after another", StoredVector4s(3, 3, false, kMetaFlagAlignAfter)}};
    for (const auto& c : cases)
    {
        // The array wraps two elements of a buffer of three, so that growing needs a block of its
        // own and an element read past the two would land in the third.
        Vector4f buffer[3] = {{}, {}, {-7.0f, -7.0f, -7.0f, -7.0f}};
        dynamic_array<Vector4f> data(kMemTest);
        data.assign_external(buffer, 2, 2);
        bool damaged = true;
        LogCapture log;
        int32_t after = -1;
        {
            RefusedTestBlocks refused(3 * sizeof(Vector4f));
            after = ReadUnderRoot(c.stored, 0, damaged,
                                  [&](SafeBinaryReader& reader) { SerializeVector4Array(reader, data, "v"); });
        }
        EXPECT_EQ(77, after) << c.what;
        EXPECT_FALSE(log.Entries().empty()) << c.what << ": the refused block is reported";
        ASSERT_EQ(2u, data.size()) << c.what;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(0.5f + i, data[i].x) << c.what << " " << i;
            EXPECT_EQ(0.5f + 4 * i, data[i].w) << c.what << " " << i;
        }
        EXPECT_EQ(-7.0f, buffer[2].x) << c.what << ": nothing is read past the elements held";
        EXPECT_EQ(-7.0f, buffer[2].w) << c.what;
    }
}
} // namespace
