#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kInvalidHeader[] = "Fatal error while reading file. Header is invalid!";
const int32_t kCommon = int32_t(0x80000000u);

class TypeTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeCommonStringIndex(nullptr); }
};

int AddNode(TypeTree& tree, int parent, const char* type, const char* name, int32_t byteSize, uint32_t metaFlag = 0,
            bool isArray = false)
{
    int position = tree.AddChild(parent).GetPosition();
    tree.SetType(position, type);
    tree.SetName(position, name);
    TypeTreeNode& node = tree.GetNode(position);
    node.m_ByteSize = byteSize;
    node.m_MetaFlag = metaFlag;
    node.m_IsArray = isArray ? 1 : 0;
    node.m_Index = position;
    return position;
}

// A tree of the usual shapes: a struct, a string, an array, names common and private.
TypeTree MakeSampleTree()
{
    TypeTree tree(kMemTest);
    tree.SetType(0, "SampleComponent");
    tree.SetName(0, "Base");
    tree.GetNode(0).m_ByteSize = -1;
    tree.GetNode(0).m_Version = 3;
    tree.GetNode(0).m_MetaFlag = 0x8000;
    tree.GetNode(0).m_Index = 0;
    int position = AddNode(tree, 0, "Vector3f", "m_Offset", 12, 0x200000);
    AddNode(tree, position, "float", "x", 4, 0x200000);
    AddNode(tree, position, "float", "y", 4, 0x200000);
    AddNode(tree, position, "float", "z", 4, 0x200000);
    int name = AddNode(tree, 0, "string", "m_Name", -1, 0x8000);
    int array = AddNode(tree, name, "Array", "Array", -1, 0x4001, true);
    AddNode(tree, array, "int", "size", 4, 0x1);
    AddNode(tree, array, "char", "data", 1, 0x1);
    int list = AddNode(tree, 0, "vector", "m_CustomWeights", -1);
    int listArray = AddNode(tree, list, "Array", "Array", -1, 0, true);
    AddNode(tree, listArray, "int", "size", 4);
    AddNode(tree, listArray, "SampleWeight", "data", 8);
    tree.GetNode(tree.GetNodeCount() - 1).m_Version = 2;
    int weight = tree.GetNodeCount() - 1;
    AddNode(tree, weight, "float", "m_Weight", 4);
    AddNode(tree, weight, "SInt32", "m_Bone", 4);
    return tree;
}

void AppendInt32(std::vector<uint8_t>& out, int32_t value, bool swap)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
    {
        int shift = swap ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

void AppendText(std::vector<uint8_t>& out, const char* text)
{
    out.insert(out.end(), text, text + strlen(text) + 1);
}

// The nested form, encoded from the stored layout independently of the reader.
void EncodeNested(TypeTreeIterator node, int formatVersion, bool swap, std::vector<uint8_t>& out)
{
    const TypeTreeNode& record = node.GetNode();
    AppendText(out, node.Type());
    AppendText(out, node.Name());
    AppendInt32(out, record.m_ByteSize, swap);
    if (formatVersion == 2)
        AppendInt32(out, 0x5A5A5A5A, swap);
    if (formatVersion != 3)
        AppendInt32(out, record.m_Index, swap);
    AppendInt32(out, record.m_IsArray, swap);
    AppendInt32(out, record.m_Version, swap);
    if (formatVersion != 3)
        AppendInt32(out, static_cast<int32_t>(record.m_MetaFlag), swap);
    AppendInt32(out, node.ChildCount(), swap);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        EncodeNested(child, formatVersion, swap, out);
}

std::vector<uint8_t> Blob(const TypeTree& tree, bool swap = false)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    WriteTypeTreeBlob(tree, bytes, swap);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool Read(TypeTree& tree, const std::vector<uint8_t>& bytes, int formatVersion, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* cursor = bytes.data();
    bool read = ReadTypeTree(tree, cursor, bytes.data() + bytes.size(), formatVersion, swap);
    if (consumed != nullptr)
        *consumed = static_cast<size_t>(cursor - bytes.data());
    return read;
}

TEST_F(TypeTreeTest, NewTreeHasOneDefaultRoot)
{
    TypeTree tree(kMemTest);
    ASSERT_EQ(1, tree.GetNodeCount());
    const TypeTreeNode& root = tree.GetNode(0);
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0, root.m_Depth);
    EXPECT_EQ(0, root.m_IsArray);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(0u, root.m_MetaFlag);
    EXPECT_TRUE(tree.Root().FirstChild().IsNull());
    EXPECT_TRUE(tree.Root().Father().IsNull());
    EXPECT_EQ(-1, tree.Root().ByteOffset());
    EXPECT_EQ(kMemTest, tree.GetMemoryLabel());
}

TEST_F(TypeTreeTest, IteratorsWalkChildrenSiblingsAndFathers)
{
    TypeTree tree(kMemTest);
    int a = AddNode(tree, 0, "T", "a", 0);
    int a1 = AddNode(tree, a, "T", "a1", 0);
    int a2 = AddNode(tree, a, "T", "a2", 0);
    int a2x = AddNode(tree, a2, "T", "a2x", 0);
    int b = AddNode(tree, 0, "T", "b", 0);
    auto at = [&](int position) { return TypeTreeIterator(&tree, position); };

    EXPECT_EQ(at(a), tree.Root().FirstChild());
    EXPECT_EQ(at(a1), at(a).FirstChild());
    EXPECT_TRUE(at(a1).FirstChild().IsNull());
    EXPECT_EQ(at(a2), at(a1).NextSibling());
    // a2 is a's last child: the deeper a2x and the shallower b that follow are no siblings.
    EXPECT_TRUE(at(a2).NextSibling().IsNull());
    EXPECT_EQ(at(b), at(a).NextSibling());
    EXPECT_EQ(at(a2), at(a2x).Father());
    EXPECT_EQ(tree.Root(), at(b).Father());
    EXPECT_TRUE(tree.Root().Father().IsNull());
    EXPECT_EQ(at(b), at(a).LastSibling());
    EXPECT_EQ(at(b), at(b).LastSibling());
    EXPECT_EQ(2, tree.Root().ChildCount());
    EXPECT_EQ(2, at(a).ChildCount());
    EXPECT_EQ(0, at(b).ChildCount());
    // Iterators are equal only at the same node of the same tree.
    const TypeTree copy = tree;
    EXPECT_FALSE(at(a) == at(b));
    EXPECT_TRUE(at(a) != at(b));
    EXPECT_FALSE(tree.Root() == copy.Root());
    EXPECT_TRUE(tree.Root() != copy.Root());
    EXPECT_STREQ("a2x", at(a2x).Name());
}

TEST_F(TypeTreeTest, CommonNamesInternToTheirTableOffsets)
{
    struct Case
    {
        const char* text;
        int32_t offset;
    };
    const Case cases[] = {
        {"AABB", 0},        {"Array", 49},   {"Base", 55},          {"data", 106},          {"int", 222},
        {"m_Name", 427},    {"size", 795},   {"SInt32", 807},       {"string", 840},        {"TypelessData", 894},
        {"UInt32", 914},    {"UInt8", 928},  {"unsigned int", 934}, {"Gradient", 1042},     {"", 1051},
    };
    for (int pass = 0; pass < 2; ++pass)
    {
        // The second pass runs without the start-up lookup index.
        if (pass == 1)
            CleanupCommonStringIndex(nullptr);
        TypeTree tree(kMemTest);
        for (const Case& c : cases)
        {
            tree.SetName(0, c.text);
            EXPECT_EQ(c.offset | kCommon, tree.GetNode(0).m_Name) << c.text;
            EXPECT_EQ(GetSerializedFileCommonStringsBegin() + c.offset, tree.Root().Name()) << c.text;
        }
        EXPECT_TRUE(tree.GetStringBuffer().empty());
    }
    InitializeCommonStringIndex(nullptr);
}

TEST_F(TypeTreeTest, PrivateNamesAreStoredOnceInOrderOfFirstUse)
{
    TypeTree tree(kMemTest);
    EXPECT_EQ(0, tree.InternString("m_Custom"));
    EXPECT_EQ(9u, tree.GetStringBuffer().size());
    EXPECT_EQ(0, tree.InternString("m_Custom"));
    EXPECT_EQ(9u, tree.GetStringBuffer().size());
    EXPECT_EQ(9, tree.InternString("other"));
    // A name that is the tail of a stored one is a name of its own.
    EXPECT_EQ(15, tree.InternString("Custom"));
    EXPECT_EQ(22u, tree.GetStringBuffer().size());
    EXPECT_STREQ("other", tree.GetString(9));
    EXPECT_EQ(0, memcmp("m_Custom\0other\0Custom\0", tree.GetStringBuffer().data(), 22));
}

TEST_F(TypeTreeTest, ByteOffsetsBeyondTheArrayReadAsMinusOne)
{
    TypeTree tree(kMemTest);
    int child = AddNode(tree, 0, "int", "a", 4);
    int other = AddNode(tree, 0, "int", "b", 4);
    tree.SetByteOffset(child, 8);
    EXPECT_EQ(-1, tree.Root().ByteOffset());
    EXPECT_EQ(8, TypeTreeIterator(&tree, child).ByteOffset());
    EXPECT_EQ(-1, TypeTreeIterator(&tree, other).ByteOffset());
    EXPECT_EQ(2u, tree.GetByteOffsets().size());
}

// A reset tree is built anew: the byte offsets of the tree before it are gone, and offsets set on
// the new tree are its own.
TEST_F(TypeTreeTest, AResetTreeKeepsNoByteOffsetOfTheTreeBefore)
{
    TypeTree tree(kMemTest);
    for (int round = 0; round < 2; ++round)
    {
        const int child = tree.AddChild(0).GetPosition();
        EXPECT_EQ(-1, TypeTreeIterator(&tree, child).ByteOffset()) << round;
        tree.SetByteOffset(child, 40 + round);
        EXPECT_EQ(40 + round, TypeTreeIterator(&tree, child).ByteOffset()) << round;
        tree.Reset();
        EXPECT_EQ(1, tree.GetNodeCount()) << round;
        EXPECT_TRUE(tree.GetByteOffsets().empty()) << round;
    }
}

TEST_F(TypeTreeTest, BlobFormRoundTripsInBothByteOrdersAndFormats)
{
    const TypeTree original = MakeSampleTree();
    for (bool swap : {false, true})
    {
        std::vector<uint8_t> blob = Blob(original, swap);
        ASSERT_EQ(8u + 24u * original.GetNodeCount() + original.GetStringBuffer().size(), blob.size());
        uint32_t count;
        memcpy(&count, blob.data(), 4);
        EXPECT_EQ(static_cast<uint32_t>(original.GetNodeCount()), swap ? __builtin_bswap32(count) : count);
        for (int format : {10, 12, 17})
        {
            TypeTree read(kMemTest);
            size_t consumed = 0;
            ASSERT_TRUE(Read(read, blob, format, swap, &consumed)) << format;
            EXPECT_EQ(blob.size(), consumed);
            EXPECT_TRUE(TypeTreeEqualWithIndex(original.Root(), read.Root()));
            ASSERT_EQ(original.GetNodeCount(), read.GetNodeCount());
            EXPECT_EQ(0, memcmp(original.GetNodes().data(), read.GetNodes().data(), 24 * original.GetNodeCount()));
            EXPECT_EQ(std::string(original.GetStringBuffer().begin(), original.GetStringBuffer().end()),
                      std::string(read.GetStringBuffer().begin(), read.GetStringBuffer().end()));
        }
    }
}

TEST_F(TypeTreeTest, BlobRecordsAreTheStoredFieldsInOrder)
{
    TypeTree tree(kMemTest);
    tree.SetType(0, "int");
    tree.SetName(0, "custom");
    TypeTreeNode& root = tree.GetNode(0);
    root.m_Version = 0x0102;
    root.m_ByteSize = 4;
    root.m_Index = 7;
    root.m_MetaFlag = 0x4001;
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 7, 0, 0, 0,                                      // one node, seven name bytes
        0x02, 0x01, 0, 0, 222, 0, 0, 0x80, 0, 0, 0, 0, 4, 0, 0, 0,    // version, depth, array, type, name, size
        7, 0, 0, 0, 0x01, 0x40, 0, 0,                                // index, meta flags
        'c', 'u', 's', 't', 'o', 'm', 0,
    };
    EXPECT_EQ(expected, Blob(tree));
    const std::vector<uint8_t> swapped = {
        0, 0, 0, 1, 0, 0, 0, 7,
        0x01, 0x02, 0, 0, 0x80, 0, 0, 222, 0, 0, 0, 0, 0, 0, 0, 4,
        0, 0, 0, 7, 0, 0, 0x40, 0x01,
        'c', 'u', 's', 't', 'o', 'm', 0,
    };
    EXPECT_EQ(swapped, Blob(tree, true));
}

TEST_F(TypeTreeTest, BlobThatDoesNotFitFailsAndLeavesTheTreeUntouched)
{
    TypeTree three(kMemTest);
    AddNode(three, 0, "abcd", "efgh", 4);
    AddNode(three, 0, "abcd", "data", 4);
    ASSERT_EQ(10u, three.GetStringBuffer().size());
    std::vector<uint8_t> blob = Blob(three);
    ASSERT_EQ(8u + 72u + 10u, blob.size());

    TypeTree target = MakeSampleTree();
    const std::vector<uint8_t> before = Blob(target);
    std::vector<uint8_t> short_ = blob;
    short_.pop_back();
    LogCapture log;
    size_t consumed = 0;
    EXPECT_FALSE(Read(target, short_, 17, false, &consumed));
    EXPECT_EQ(8u, consumed);
    EXPECT_EQ(before, Blob(target));
    EXPECT_EQ(0u, log.Entries().size());

    std::vector<uint8_t> counts(blob.begin(), blob.begin() + 7);
    EXPECT_FALSE(Read(target, counts, 17, false, &consumed));
    EXPECT_EQ(0u, consumed);

    EXPECT_TRUE(Read(target, blob, 17, false, &consumed));
    EXPECT_EQ(90u, consumed);
    EXPECT_TRUE(TypeTreeEqualWithIndex(three.Root(), target.Root()));
}

TEST_F(TypeTreeTest, DamagedBlobsAreRefusedAndLeaveTheTreeUntouched)
{
    TypeTree source(kMemTest);
    int first = AddNode(source, 0, "Thing", "first", 4);
    AddNode(source, first, "int", "inner", 4);
    AddNode(source, 0, "int", "second", 4);
    const std::vector<uint8_t> valid = Blob(source);
    const size_t nodes = 8;
    auto nodeField = [&](int node, int offset) { return nodes + 24 * node + offset; };
    auto setInt = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) { memcpy(bytes.data() + at, &value, 4); };

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = valid;
        bytes[nodeField(2, 2)] = 3;
        cases.push_back({"a depth that jumps by two", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        bytes[nodeField(1, 2)] = 0;
        cases.push_back({"a second root", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        bytes[nodeField(0, 2)] = 1;
        cases.push_back({"a root below depth 0", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        setInt(bytes, nodeField(1, 8), static_cast<uint32_t>(source.GetStringBuffer().size()));
        cases.push_back({"a private name past the buffer", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        setInt(bytes, nodeField(2, 4), 0x80000000u | 1052u);
        cases.push_back({"a common name past the table", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        bytes.back() = 'x';
        cases.push_back({"a last private name without its NUL", bytes});
    }
    {
        std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0};
        cases.push_back({"no nodes at all", bytes});
    }

    for (const Case& c : cases)
    {
        TypeTree target = MakeSampleTree();
        const std::vector<uint8_t> before = Blob(target);
        LogCapture log;
        EXPECT_FALSE(Read(target, c.bytes, 15, false)) << c.what;
        EXPECT_EQ(before, Blob(target)) << c.what;
        EXPECT_EQ(1, log.Count(kInvalidHeader)) << c.what;
    }
}

TEST_F(TypeTreeTest, NestedFormRoundTripsForEveryLayoutOfItsFields)
{
    TypeTree original = MakeSampleTree();
    // The nested form reads "SInt32" as "int" (tested below); this round trip starts from "int".
    original.SetType(original.Root().FindChildByPath("m_CustomWeights.Array.data.m_Bone").GetPosition(), "int");
    struct Case
    {
        int format;
        bool swap;
    };
    const Case cases[] = {{9, false}, {9, true}, {11, false}, {2, false}, {3, false}, {3, true}, {5, true}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        EncodeNested(original.Root(), c.format, c.swap, bytes);
        TypeTree read(kMemTest);
        size_t consumed = 0;
        ASSERT_TRUE(Read(read, bytes, c.format, c.swap, &consumed)) << c.format;
        EXPECT_EQ(bytes.size(), consumed) << c.format;
        ASSERT_EQ(original.GetNodeCount(), read.GetNodeCount()) << c.format;
        TypeTree expected = original;
        if (c.format == 3)
        {
            // Format 3 stores neither indices nor meta flags: the nodes keep -1 and 0.
            for (int i = 0; i < expected.GetNodeCount(); ++i)
            {
                expected.GetNode(i).m_Index = -1;
                expected.GetNode(i).m_MetaFlag = 0;
            }
        }
        EXPECT_TRUE(TypeTreeEqualWithIndex(expected.Root(), read.Root())) << c.format;
        for (int i = 0; i < read.GetNodeCount(); ++i)
            EXPECT_EQ(expected.GetNode(i).m_MetaFlag, read.GetNode(i).m_MetaFlag) << i;
        EXPECT_EQ(0, read.GetNode(2).m_IsArray);
        EXPECT_EQ(1, read.GetNode(6).m_IsArray);
        EXPECT_EQ(3, read.Root().GetNode().m_Version);
    }
}

TEST_F(TypeTreeTest, NestedFormReadsSInt32AsIntButTheBlobFormKeepsIt)
{
    const TypeTree original = MakeSampleTree();
    TypeTreeIterator bone = original.Root().FindChildByPath("m_CustomWeights.Array.data.m_Bone");
    ASSERT_FALSE(bone.IsNull());
    EXPECT_STREQ("SInt32", bone.Type());

    std::vector<uint8_t> nested;
    EncodeNested(original.Root(), 9, false, nested);
    TypeTree fromNested(kMemTest);
    ASSERT_TRUE(Read(fromNested, nested, 9, false));
    TypeTreeIterator readBone = fromNested.Root().FindChildByPath("m_CustomWeights.Array.data.m_Bone");
    EXPECT_STREQ("int", readBone.Type());
    EXPECT_EQ(222 | kCommon, readBone.GetNode().m_Type);

    TypeTree fromBlob(kMemTest);
    ASSERT_TRUE(Read(fromBlob, Blob(original), 17, false));
    EXPECT_STREQ("SInt32", fromBlob.Root().FindChildByPath("m_CustomWeights.Array.data.m_Bone").Type());

    // UInt32 likewise.
    TypeTree unsignedTree(kMemTest);
    unsignedTree.SetType(0, "UInt32");
    std::vector<uint8_t> bytes;
    EncodeNested(unsignedTree.Root(), 9, false, bytes);
    ASSERT_TRUE(Read(unsignedTree, bytes, 9, false));
    EXPECT_STREQ("unsigned int", unsignedTree.Root().Type());
}

TypeTree MakeChain(int levels)
{
    TypeTree tree(kMemTest);
    int parent = 0;
    for (int level = 2; level <= levels; ++level)
        parent = AddNode(tree, parent, "Link", "next", -1);
    return tree;
}

TEST_F(TypeTreeTest, NestedFormAcceptsFiftyLevelsAndRefusesAFiftyFirst)
{
    std::vector<uint8_t> fifty;
    EncodeNested(MakeChain(50).Root(), 9, false, fifty);
    TypeTree read(kMemTest);
    LogCapture log;
    EXPECT_TRUE(Read(read, fifty, 9, false));
    EXPECT_EQ(50, read.GetNodeCount());
    EXPECT_EQ(49, read.GetNode(49).m_Depth);
    EXPECT_EQ(0u, log.Entries().size());

    std::vector<uint8_t> fiftyOne;
    EncodeNested(MakeChain(51).Root(), 9, false, fiftyOne);
    EXPECT_FALSE(Read(read, fiftyOne, 9, false));
    EXPECT_EQ(1, log.Count(kInvalidHeader));
    EXPECT_EQ(1u, log.Entries()[0].mode);
    // The nodes read so far stay.
    EXPECT_EQ(51, read.GetNodeCount());
}

TEST_F(TypeTreeTest, DamagedNestedFormsFailAsAnInvalidHeader)
{
    TypeTree one(kMemTest);
    one.SetType(0, "int");
    one.SetName(0, "value");
    std::vector<uint8_t> valid;
    EncodeNested(one.Root(), 9, false, valid);
    const size_t childCountAt = valid.size() - 4;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> bytes = valid;
        uint32_t children = 5001;
        memcpy(bytes.data() + childCountAt, &children, 4);
        cases.push_back({"5001 children", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        uint32_t children = 0xFFFFFFFFu;
        memcpy(bytes.data() + childCountAt, &children, 4);
        cases.push_back({"a negative child count", bytes});
    }
    {
        std::vector<uint8_t> bytes = valid;
        uint32_t children = 2;
        memcpy(bytes.data() + childCountAt, &children, 4);
        cases.push_back({"children that are not there", bytes});
    }
    cases.push_back({"a type name without its NUL", std::vector<uint8_t>(valid.begin(), valid.begin() + 3)});
    cases.push_back({"an integer cut short", std::vector<uint8_t>(valid.begin(), valid.end() - 2)});
    cases.push_back({"no data", std::vector<uint8_t>()});

    for (const Case& c : cases)
    {
        TypeTree read(kMemTest);
        LogCapture log;
        EXPECT_FALSE(Read(read, c.bytes, 9, false)) << c.what;
        EXPECT_EQ(1, log.Count(kInvalidHeader)) << c.what;
    }

    // 5000 children is the limit and still reads.
    TypeTree wide(kMemTest);
    for (int i = 0; i < 5000; ++i)
        AddNode(wide, 0, "int", "size", 4);
    std::vector<uint8_t> bytes;
    EncodeNested(wide.Root(), 9, false, bytes);
    TypeTree read(kMemTest);
    EXPECT_TRUE(Read(read, bytes, 9, false));
    EXPECT_EQ(5001, read.GetNodeCount());
}

TEST_F(TypeTreeTest, EqualityComparesTheStoredLayoutOnly)
{
    const TypeTree base = MakeSampleTree();
    struct Case
    {
        const char* what;
        void (*change)(TypeTree& tree);
        bool equal;
    };
    const Case cases[] = {
        {"index", [](TypeTree& t) { t.GetNode(3).m_Index = 99; }, true},
        {"child-aligns flag", [](TypeTree& t) { t.GetNode(1).m_MetaFlag ^= 0x8000; }, true},
        {"array mark", [](TypeTree& t) { t.GetNode(1).m_IsArray = 1; }, true},
        {"other meta flag", [](TypeTree& t) { t.GetNode(2).m_MetaFlag |= 0x1; }, true},
        {"byte offsets", [](TypeTree& t) { t.SetByteOffset(2, 40); }, true},
        {"align-after flag", [](TypeTree& t) { t.GetNode(2).m_MetaFlag ^= 0x4000; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(2).m_ByteSize = 8; }, false},
        {"version", [](TypeTree& t) { t.GetNode(12).m_Version = 1; }, false},
        {"field name", [](TypeTree& t) { t.SetName(3, "q"); }, false},
        {"type name", [](TypeTree& t) { t.SetType(3, "int"); }, false},
        {"an extra child", [](TypeTree& t) { AddNode(t, 0, "int", "extra", 4); }, false},
    };
    for (const Case& c : cases)
    {
        TypeTree changed = base;
        c.change(changed);
        EXPECT_EQ(c.equal, TypeTreeEqual(base.Root(), changed.Root())) << c.what;
        EXPECT_EQ(c.equal, TypeTreeEqual(changed.Root(), base.Root())) << c.what;
    }
    TypeTree indexed = base;
    indexed.GetNode(3).m_Index = 99;
    EXPECT_FALSE(TypeTreeEqualWithIndex(base.Root(), indexed.Root()));
    EXPECT_TRUE(TypeTreeEqualWithIndex(base.Root(), base.Root()));

    // No tree equals only no tree, on either side.
    const TypeTreeIterator none;
    for (auto equal : {&TypeTreeEqual, &TypeTreeEqualWithIndex})
    {
        EXPECT_TRUE(equal(none, none));
        EXPECT_FALSE(equal(none, base.Root()));
        EXPECT_FALSE(equal(base.Root(), none));
    }
}

TEST_F(TypeTreeTest, EqualityComparesAPrivateAndACommonNameByContent)
{
    // A stored tree may hold a common name in its own buffer; the blob form keeps it there.
    TypeTree common(kMemTest);
    common.SetType(0, "int");
    common.SetName(0, "Base");
    std::vector<uint8_t> blob = Blob(common);
    const int32_t privateOffset = 0;
    memcpy(blob.data() + 8 + 4, &privateOffset, 4);
    blob[4] = 4;
    blob.insert(blob.end(), {'i', 'n', 't', 0});
    TypeTree stored(kMemTest);
    ASSERT_TRUE(Read(stored, blob, 17, false));
    EXPECT_EQ(0, stored.GetNode(0).m_Type);
    EXPECT_TRUE(TypeTreeEqual(common.Root(), stored.Root()));
}

TEST_F(TypeTreeTest, FindChildByPathMatchesWholeComponents)
{
    TypeTree tree(kMemTest);
    AddNode(tree, 0, "T", "ab", 0);
    AddNode(tree, 0, "T", "a.b", 0);
    int a = AddNode(tree, 0, "T", "a", 0);
    int b = AddNode(tree, a, "T", "b", 0);
    int localPosition = AddNode(tree, 0, "Vector3f", "m_LocalPosition", 12);
    int x = AddNode(tree, localPosition, "float", "x", 4);

    EXPECT_EQ(TypeTreeIterator(&tree, b), tree.Root().FindChildByPath("a.b"));
    EXPECT_EQ(TypeTreeIterator(&tree, a), tree.Root().FindChildByPath("a"));
    EXPECT_EQ(TypeTreeIterator(&tree, x), tree.Root().FindChildByPath("m_LocalPosition.x"));
    EXPECT_TRUE(tree.Root().FindChildByPath("a.c").IsNull());
    EXPECT_TRUE(tree.Root().FindChildByPath("m_LocalPosition.x.y").IsNull());
    EXPECT_TRUE(tree.Root().FindChildByPath("m_Local").IsNull());
    EXPECT_TRUE(tree.Root().FindChildByPath("").IsNull());
}

TEST_F(TypeTreeTest, CopyChildrenRenumbersAndSumsSizes)
{
    const TypeTree source = MakeSampleTree();
    TypeTree copy(kMemTest);
    copy.SetType(0, "Copy");
    copy.SetName(0, "Base");
    copy.CopyChildren(source.Root());
    ASSERT_EQ(source.GetNodeCount(), copy.GetNodeCount());
    for (int i = 0; i < copy.GetNodeCount(); ++i)
        EXPECT_EQ(i, copy.GetNode(i).m_Index) << i;
    EXPECT_STREQ("Copy", copy.Root().Type());
    // One child holds a string, so the root is variable.
    EXPECT_EQ(-1, copy.GetNode(0).m_ByteSize);
    for (int i = 1; i < copy.GetNodeCount(); ++i)
    {
        EXPECT_STREQ(TypeTreeIterator(&source, i).Name(), TypeTreeIterator(&copy, i).Name());
        EXPECT_STREQ(TypeTreeIterator(&source, i).Type(), TypeTreeIterator(&copy, i).Type());
        EXPECT_EQ(source.GetNode(i).m_Depth, copy.GetNode(i).m_Depth);
    }

    // Only the first child, a fixed-size struct, with the root's own fields copied too.
    TypeTree range(kMemTest);
    range.CopyChildRange(source.Root(), 0, 1, true);
    ASSERT_EQ(5, range.GetNodeCount());
    EXPECT_STREQ("SampleComponent", range.Root().Type());
    EXPECT_EQ(3, range.GetNode(0).m_Version);
    EXPECT_EQ(12, range.GetNode(0).m_ByteSize);
    EXPECT_EQ(4, range.GetNode(4).m_Index);

    // The array child of the third field: an array node's size is -1 even when its parts are fixed.
    TypeTree arrays(kMemTest);
    arrays.CopyChildRange(source.Root(), 2, 3, false);
    EXPECT_STREQ("m_CustomWeights", arrays.Root().FirstChild().Name());
    EXPECT_EQ(-1, arrays.GetNode(2).m_ByteSize);
    EXPECT_EQ(8, arrays.GetNode(4).m_ByteSize);

    // Names are interned again: the private ones live in the copy's own buffer.
    EXPECT_STREQ("SampleWeight", arrays.Root().FindChildByPath("m_CustomWeights.Array.data").Type());
    EXPECT_FALSE(arrays.GetStringBuffer().empty());
}

char g_ConsoleText[4096];

bool CaptureConsole(int, const char* format, va_list arguments)
{
    size_t used = strlen(g_ConsoleText);
    vsnprintf(g_ConsoleText + used, sizeof(g_ConsoleText) - used, format, arguments);
    return false;
}

TEST_F(TypeTreeTest, DebugPrintWritesOneIndentedLinePerNode)
{
    TypeTree tree(kMemTest);
    tree.SetType(0, "Thing");
    tree.SetName(0, "Base");
    tree.GetNode(0).m_ByteSize = -1;
    tree.GetNode(0).m_MetaFlag = 0x80008000u;
    int name = AddNode(tree, 0, "string", "m_Name", -1, 0x8000);
    AddNode(tree, name, "Array", "Array", -1, 0x4001, true);

    g_ConsoleText[0] = '\0';
    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(CaptureConsole);
    TypeTreeDebugPrint(tree.Root());
    SetConsolePrintfOverride(previous);
    EXPECT_EQ("Base Type:Thing ByteSize:-1 MetaFlag:-2147450880 (node index: 0)\n"
              "\tm_Name Type:string ByteSize:-1 MetaFlag:32768 (node index: 1)\n"
              "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 2)\n"
              "\n",
              std::string(g_ConsoleText));
}

TEST_F(TypeTreeTest, ReferenceTypeNamesGiveTheirClassNames)
{
    struct Case
    {
        const char* type;
        const char* className;
        const char* scriptClassName;
    };
    const Case cases[] = {
        {"PPtr<GameObject>", "GameObject", ""},
        {"PPtr<$>", "", ""},
        {"PPtr<$MyScript>", "", "MyScript"},
        {"PPtr<>", "", ""},
        {"int", "", ""},
        {"PPtr<Texture", "", ""},
    };
    TypeTree tree(kMemTest);
    for (const Case& c : cases)
    {
        tree.SetType(0, c.type);
        EXPECT_EQ(InlineString(c.className), GetPPtrClassName(tree.Root())) << c.type;
        EXPECT_EQ(InlineString(c.scriptClassName), GetPPtrScriptClassName(tree.Root())) << c.type;
    }
}

TEST_F(TypeTreeTest, AssignmentCopiesTheArraysAndKeepsTheTargetsLabel)
{
    const TypeTree source = MakeSampleTree();
    TypeTree target(kMemSerialization);
    target = source;
    EXPECT_EQ(kMemSerialization, target.GetMemoryLabel());
    EXPECT_TRUE(TypeTreeEqualWithIndex(source.Root(), target.Root()));
    target = TypeTree(kMemTest);
    EXPECT_EQ(1, target.GetNodeCount());
    EXPECT_EQ(kMemSerialization, target.GetMemoryLabel());
}
} // namespace
