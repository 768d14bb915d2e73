#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Utilities/InternedString.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TypeTreeGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeCommonStringIndex(nullptr); }
};

struct ExpectedNode
{
    int depth;
    const char* type;
    const char* name;
    int32_t byteSize;
    uint32_t metaFlag;
    int isArray;
    int version;
};

void ExpectTree(const TypeTree& tree, const std::vector<ExpectedNode>& expected)
{
    ASSERT_EQ(static_cast<int>(expected.size()), tree.GetNodeCount());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        const ExpectedNode& e = expected[i];
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = node.GetNode();
        SCOPED_TRACE(std::string("node ") + std::to_string(i) + " " + e.name);
        EXPECT_EQ(e.depth, record.m_Depth);
        EXPECT_STREQ(e.type, node.Type());
        EXPECT_STREQ(e.name, node.Name());
        EXPECT_EQ(e.byteSize, record.m_ByteSize);
        EXPECT_EQ(e.metaFlag, record.m_MetaFlag);
        EXPECT_EQ(e.isArray, record.m_IsArray);
        EXPECT_EQ(e.version, record.m_Version);
    }
}

struct FloatAndBool
{
    float value = 0.0f;
    bool flag = false;
    static const char* GetTypeName() { return "FloatAndBool"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(flag, "flag");
        transfer.Align();
    }
};

TEST_F(TypeTreeGeneratorTest, AlignmentShowsOnlyInFlagsNotInTheByteSize)
{
    FloatAndBool value;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(value, tree, 0);
    ExpectTree(tree, {
                         {0, "FloatAndBool", "Base", 5, 0x8000, 0, 1},
                         {1, "float", "value", 4, 0, 0, 1},
                         {1, "bool", "flag", 1, 0x4000, 0, 1},
                     });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, tree.GetNode(i).m_Index);
}

// The exact tree of the record with every kind of field. Depth, type, name, byte size, meta flags,
// array mark and version of every node, in pre-order.
std::vector<ExpectedNode> ExpectedTestRecordTree()
{
    std::vector<ExpectedNode> nodes = {
        {0, "TestRecord", "Base", -1, 0x8000, 0, 2},
        {1, "bool", "m_Flag", 1, 0, 0, 1},
        {1, "UInt8", "m_Byte", 1, 0x4000, 0, 1},
        {1, "SInt16", "m_Short", 2, 0, 0, 1},
        {1, "UInt16", "m_UShort", 2, 0, 0, 1},
        {1, "int", "m_Int", 4, 0, 0, 1},
        {1, "unsigned int", "m_UInt", 4, 0, 0, 1},
        {1, "SInt64", "m_Long", 8, 0, 0, 1},
        {1, "UInt64", "m_ULong", 8, 0, 0, 1},
        {1, "float", "m_Float", 4, 0, 0, 1},
        {1, "double", "m_Double", 8, 0, 0, 1},
        {1, "char", "m_Char", 1, 0, 0, 1},
        {1, "SInt8", "m_SByte", 1, 0x4000, 0, 1},
        {1, "string", "m_Name", -1, 0x8000, 0, 1},
        {2, "Array", "Array", -1, 0x4001, 1, 1},
        {3, "int", "size", 4, 0x1, 0, 1},
        {3, "char", "data", 1, 0x1, 0, 1},
        {1, "vector", "m_Ints", -1, 0, 0, 1},
        {2, "Array", "Array", -1, 0, 1, 1},
        {3, "int", "size", 4, 0, 0, 1},
        {3, "int", "data", 4, 0, 0, 1},
        {1, "vector", "m_Elements", -1, 0x8000, 0, 1},
        {2, "Array", "Array", -1, 0x8000, 1, 1},
        {3, "int", "size", 4, 0, 0, 1},
        {3, "TestElement", "data", -1, 0x8000, 0, 1},
        {4, "int", "id", 4, 0, 0, 1},
        {4, "float", "weight", 4, 0, 0, 1},
        {4, "bool", "enabled", 1, 0x4000, 0, 1},
        {4, "string", "label", -1, 0x8000, 0, 1},
        {5, "Array", "Array", -1, 0x4001, 1, 1},
        {6, "int", "size", 4, 0x1, 0, 1},
        {6, "char", "data", 1, 0x1, 0, 1},
        {1, "vector", "m_Floats", -1, 0, 0, 1},
        {2, "Array", "Array", -1, 0, 1, 1},
        {3, "int", "size", 4, 0, 0, 1},
        {3, "float", "data", 4, 0, 0, 1},
        {1, "string", "m_StdName", -1, 0x8000, 0, 1},
        {2, "Array", "Array", -1, 0x4001, 1, 1},
        {3, "int", "size", 4, 0x1, 0, 1},
        {3, "char", "data", 1, 0x1, 0, 1},
        {1, "TestNested", "m_Nested", 32, 0, 0, 3},
        {2, "Vector3f", "position", 12, 0x200000, 0, 1},
        {3, "float", "x", 4, 0x200000, 0, 1},
        {3, "float", "y", 4, 0x200000, 0, 1},
        {3, "float", "z", 4, 0x200000, 0, 1},
        {2, "Quaternionf", "rotation", 16, 0x200000, 0, 1},
        {3, "float", "x", 4, 0x200000, 0, 1},
        {3, "float", "y", 4, 0x200000, 0, 1},
        {3, "float", "z", 4, 0x200000, 0, 1},
        {3, "float", "w", 4, 0x200000, 0, 1},
        {2, "ColorRGBA", "tint", 4, 0x200000, 0, 2},
        {3, "unsigned int", "rgba", 4, 0x200000, 0, 1},
        {1, "map", "m_Map", -1, 0x8000, 0, 1},
        {2, "Array", "Array", -1, 0x8000, 1, 1},
        {3, "int", "size", 4, 0, 0, 1},
        {3, "pair", "data", -1, 0x8000, 0, 1},
        {4, "string", "first", -1, 0x8000, 0, 1},
        {5, "Array", "Array", -1, 0x4001, 1, 1},
        {6, "int", "size", 4, 0x1, 0, 1},
        {6, "char", "data", 1, 0x1, 0, 1},
        {4, "int", "second", 4, 0, 0, 1},
        {1, "PPtr<GameObject>", "m_Reference", 12, 0x40, 0, 1},
        {2, "int", "m_FileID", 4, 0x41, 0, 1},
        {2, "SInt64", "m_PathID", 8, 0x41, 0, 1},
        {1, "Rectf", "m_Rect", 16, 0, 0, 2},
        {2, "float", "x", 4, 0, 0, 1},
        {2, "float", "y", 4, 0, 0, 1},
        {2, "float", "width", 4, 0, 0, 1},
        {2, "float", "height", 4, 0, 0, 1},
        {1, "AABB", "m_Bounds", 24, 0, 0, 1},
        {2, "Vector3f", "m_Center", 12, 0x200000, 0, 1},
        {3, "float", "x", 4, 0x200000, 0, 1},
        {3, "float", "y", 4, 0x200000, 0, 1},
        {3, "float", "z", 4, 0x200000, 0, 1},
        {2, "Vector3f", "m_Extent", 12, 0x200000, 0, 1},
        {3, "float", "x", 4, 0x200000, 0, 1},
        {3, "float", "y", 4, 0x200000, 0, 1},
        {3, "float", "z", 4, 0x200000, 0, 1},
        {1, "Matrix4x4f", "m_Matrix", 64, 0, 0, 1},
    };
    static const char* const kMatrixNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                 "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    for (const char* name : kMatrixNames)
        nodes.push_back({2, "float", name, 4, 0, 0, 1});
    nodes.insert(nodes.end(), {
                                  {1, "ColorRGBA", "m_Color", 16, 0x200000, 0, 1},
                                  {2, "float", "r", 4, 0x200000, 0, 1},
                                  {2, "float", "g", 4, 0x200000, 0, 1},
                                  {2, "float", "b", 4, 0x200000, 0, 1},
                                  {2, "float", "a", 4, 0x200000, 0, 1},
                                  {1, "BitField", "m_Mask", 4, 0, 0, 2},
                                  {2, "unsigned int", "m_Bits", 4, 0, 0, 1},
                                  {1, "Hash128", "m_Hash", 16, 0, 0, 1},
                              });
    static const char* const kHashNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                               "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (const char* name : kHashNames)
        nodes.push_back({2, "UInt8", name, 1, 0, 0, 1});
    nodes.insert(nodes.end(), {
                                  {1, "GUID", "m_Guid", 16, 0, 0, 1},
                                  {2, "unsigned int", "data[0]", 4, 0, 0, 1},
                                  {2, "unsigned int", "data[1]", 4, 0, 0, 1},
                                  {2, "unsigned int", "data[2]", 4, 0, 0, 1},
                                  {2, "unsigned int", "data[3]", 4, 0, 0, 1},
                                  {1, "Vector2f", "m_Vector2", 8, 0x200000, 0, 1},
                                  {2, "float", "x", 4, 0x200000, 0, 1},
                                  {2, "float", "y", 4, 0x200000, 0, 1},
                                  {1, "Vector4f", "m_Vector4", 16, 0x200000, 0, 1},
                                  {2, "float", "x", 4, 0x200000, 0, 1},
                                  {2, "float", "y", 4, 0x200000, 0, 1},
                                  {2, "float", "z", 4, 0x200000, 0, 1},
                                  {2, "float", "w", 4, 0x200000, 0, 1},
                                  {1, "TypelessData", "m_Raw", -1, 0x4001, 1, 1},
                                  {2, "int", "size", 4, 0x1, 0, 1},
                                  {2, "UInt8", "data", 1, 0x1, 0, 1},
                                  {1, "StreamingInfo", "m_Streaming", -1, 0x8000, 0, 1},
                                  {2, "unsigned int", "offset", 4, 0, 0, 1},
                                  {2, "unsigned int", "size", 4, 0, 0, 1},
                                  {2, "string", "path", -1, 0x8000, 0, 1},
                                  {3, "Array", "Array", -1, 0x4001, 1, 1},
                                  {4, "int", "size", 4, 0x1, 0, 1},
                                  {4, "char", "data", 1, 0x1, 0, 1},
                              });
    return nodes;
}

TEST_F(TypeTreeGeneratorTest, RecordWithEveryKindOfFieldGivesTheExactTree)
{
    TestRecord record = MakeFilledTestRecord();
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(record, tree, 0);
    ExpectTree(tree, ExpectedTestRecordTree());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
        EXPECT_EQ(i, tree.GetNode(i).m_Index) << i;
}

TEST_F(TypeTreeGeneratorTest, GeneratedTreeIsTheSameForAnEmptyRecord)
{
    // The layout describes the class, not the values it holds.
    TestRecord filled = MakeFilledTestRecord();
    TestRecord empty;
    TypeTree filledTree(kMemTest);
    TypeTree emptyTree(kMemTest);
    GenerateValueTypeTree(filled, filledTree);
    GenerateValueTypeTree(empty, emptyTree);
    EXPECT_TRUE(TypeTreeEqualWithIndex(filledTree.Root(), emptyTree.Root()));
}

TEST_F(TypeTreeGeneratorTest, GeneratedTreeSurvivesTheBlobForm)
{
    TestRecord record;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(record, tree);
    dynamic_array<uint8_t> blob(kMemTest);
    WriteTypeTreeBlob(tree, blob, true);
    TypeTree read(kMemTest);
    const uint8_t* cursor = blob.data();
    ASSERT_TRUE(ReadTypeTree(read, cursor, blob.data() + blob.size(), 17, true));
    EXPECT_TRUE(TypeTreeEqualWithIndex(tree.Root(), read.Root()));
}

TEST_F(TypeTreeGeneratorTest, ByteOffsetsLocateFieldsInTheObject)
{
    TestRecord record;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(record, tree);
    auto offsetOf = [&](const void* field) {
        return static_cast<int32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&record));
    };
    struct Case
    {
        const char* path;
        int32_t offset;
    };
    const Case cases[] = {
        {"m_Flag", offsetOf(&record.m_Flag)},
        {"m_Int", offsetOf(&record.m_Int)},
        {"m_Name", offsetOf(&record.m_Name)},
        {"m_Nested.position.y", offsetOf(&record.m_Nested.position.y)},
        {"m_Nested.tint.rgba", offsetOf(&record.m_Nested.tint)},
        {"m_Reference.m_FileID", offsetOf(&record.m_Reference.instanceID)},
        {"m_Matrix.e01", offsetOf(&record.m_Matrix.m_Data[4])},
        {"m_Streaming.path", offsetOf(&record.m_Streaming.path)},
        // Containers' parts and elements do not lie in the object.
        {"m_Name.Array", -1},
        {"m_Ints.Array.data", -1},
        {"m_Reference.m_PathID", -1},
        {"m_Raw", -1},
    };
    EXPECT_EQ(0, tree.Root().ByteOffset());
    for (const Case& c : cases)
    {
        TypeTreeIterator node = tree.Root().FindChildByPath(c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_EQ(c.offset, node.ByteOffset()) << c.path;
    }
}

// A native object whose script fields live in a second block, as a script behaviour's do.
struct ScriptBacked
{
    int32_t native = 0;
    float* scriptFields = nullptr;
    float* elsewhere = nullptr;
    static const char* GetTypeName() { return "ScriptBacked"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(native, "native");
        transfer.Transfer(scriptFields[3], "scripted");
        transfer.Transfer(*elsewhere, "elsewhere");
    }
};

TEST_F(TypeTreeGeneratorTest, FieldsOfTheSecondBlockCarryBit31)
{
    float instance[4] = {};
    float other = 0.0f;
    ScriptBacked object;
    object.scriptFields = instance;
    object.elsewhere = &other;
    TypeTree tree(kMemTest);
    TypeTreeGenerator generator(tree, 0, &object, sizeof(object), instance, sizeof(instance));
    generator.Transfer(object, "Base");
    EXPECT_EQ(0, tree.Root().ByteOffset());
    EXPECT_EQ(0, tree.Root().FindChildByPath("native").ByteOffset());
    EXPECT_EQ(static_cast<int32_t>(0x80000000u | 12u), tree.Root().FindChildByPath("scripted").ByteOffset());
    EXPECT_EQ(-1, tree.Root().FindChildByPath("elsewhere").ByteOffset());

    // Without a first block nothing is located.
    TypeTree unplaced(kMemTest);
    TypeTreeGenerator noBlocks(unplaced, 0);
    noBlocks.Transfer(object, "Base");
    EXPECT_TRUE(unplaced.GetByteOffsets().empty());
}

struct WithUnnumbered
{
    int32_t first = 0;
    Vector3f skipped = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t last = 0;
    static const char* GetTypeName() { return "WithUnnumbered"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(skipped, "skipped", kMetaFlagUnnumbered);
        transfer.Transfer(last, "last");
    }
};

TEST_F(TypeTreeGeneratorTest, UnnumberedFieldsAndTheirPartsTakeNoNumberUnderFlag0x20)
{
    WithUnnumbered value;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(value, tree, kTransferFlagSkipUnnumberedFields);
    const int32_t expected[] = {0, 1, -1, -1, -1, -1, 2};
    ASSERT_EQ(7, tree.GetNodeCount());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], tree.GetNode(i).m_Index) << i;
    EXPECT_EQ(0x1000u | 0x200000u, tree.GetNode(3).m_MetaFlag);

    // Without the flag every field is numbered.
    GenerateValueTypeTree(value, tree, 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(i, tree.GetNode(i).m_Index) << i;
}

TEST_F(TypeTreeGeneratorTest, DirectCallsBuildNodesAsTheirCallersExpect)
{
    TypeTree tree(kMemTest);
    TypeTreeGenerator generator(tree, 0);
    generator.BeginField("Base", "Manual", nullptr, 0);
    // Align with no children changes nothing.
    generator.Align();
    EXPECT_EQ(0u, tree.GetNode(0).m_MetaFlag);
    generator.SetVersion(4);
    EXPECT_TRUE(generator.IsStoredVersion(4));
    EXPECT_TRUE(generator.IsStoredVersionAtMost(5));
    EXPECT_FALSE(generator.IsStoredVersionAtMost(3));

    generator.BeginField("m_Pivot", "Vector2f", nullptr, 0x1);
    generator.GetCurrentNode().GetNode().m_MetaFlag |= 0x200000;
    generator.BeginField("x", "float", nullptr, 0);
    generator.SetCurrentByteSize(4);
    generator.EndField();
    generator.EndField();

    generator.BeginArray("m_List", "vector", nullptr, 0x40);
    generator.BeginField("data", "UInt8", nullptr, 0);
    generator.SetCurrentByteSize(1);
    generator.EndField();
    generator.EndArray();
    generator.Align();
    generator.TypelessData("m_Bytes", 0);
    generator.EndField();
    EXPECT_TRUE(generator.GetCurrentNode().IsNull());

    ExpectTree(tree, {
                         {0, "Manual", "Base", -1, 0x8000, 0, 4},
                         {1, "Vector2f", "m_Pivot", 4, 0x200001, 0, 1},
                         {2, "float", "x", 4, 0x200001, 0, 1},
                         {1, "vector", "m_List", -1, 0x4040, 1, 1},
                         {2, "int", "size", 4, 0x40, 0, 1},
                         {2, "UInt8", "data", 1, 0x40, 0, 1},
                         {1, "TypelessData", "m_Bytes", -1, 0x4000, 1, 1},
                         {2, "int", "size", 4, 0, 0, 1},
                         {2, "UInt8", "data", 1, 0, 0, 1},
                     });
}

TEST_F(TypeTreeGeneratorTest, FieldsNestedDeeperThanATreeHoldsAreLeftOutOnce)
{
    TypeTree tree(kMemTest);
    TypeTreeGenerator generator(tree, 0);
    LogCapture log;
    for (int i = 0; i < 300; ++i)
        generator.BeginField("level", "Level", nullptr, 0);
    for (int i = 0; i < 300; ++i)
        generator.EndField();
    EXPECT_EQ(255, tree.GetNodeCount());
    EXPECT_EQ(254, tree.GetNode(254).m_Depth);
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_TRUE(generator.GetCurrentNode().IsNull());
}

// Refuses the test trees' node arrays from 1024 nodes on, counting what it refuses.
int g_RefusedNodeArrays = 0;
bool RefuseLargeNodeArrays(size_t size, MemoryLabel label)
{
    const bool refused = label == kMemTest && size >= 1024 * sizeof(TypeTreeNode);
    g_RefusedNodeArrays += refused ? 1 : 0;
    return refused;
}

// A record of 2000 fields, each a struct of two.
struct TwoThousandFields
{
    FloatAndBool fields[2000];
    static const char* GetTypeName() { return "TwoThousandFields"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (FloatAndBool& field : fields)
            transfer.Transfer(field, "field");
    }
};

// A node array that cannot grow is asked for once: the fields after the refused node are left out
// and the generator says the tree is incomplete; with the memory there every field has its node.
TEST_F(TypeTreeGeneratorTest, ANodeThatCannotBeHadIsAskedForOnceAndLeavesTheTreeIncomplete)
{
    static TwoThousandFields record;
    for (const bool refused : {false, true})
    {
        SCOPED_TRACE(refused ? "refused" : "granted");
        TypeTree tree(kMemTest);
        TypeTreeGenerator generator(tree, 0);
        g_RefusedNodeArrays = 0;
        {
            QuietConsole quiet;
            LogCapture log;
            if (refused)
                SetAllocationFailureInjection(&RefuseLargeNodeArrays);
            generator.Transfer(record, "Base");
            SetAllocationFailureInjection(nullptr);
            EXPECT_EQ(refused, !log.Entries().empty()) << "a refusal is reported";
        }
        EXPECT_EQ(refused ? 1 : 0, g_RefusedNodeArrays);
        EXPECT_EQ(refused, generator.RanOutOfMemory());
        EXPECT_TRUE(generator.GetCurrentNode().IsNull()) << "every field closed";
        if (!refused)
        {
            EXPECT_EQ(1 + 2000 * 3, tree.GetNodeCount());
            continue;
        }
        // The nodes before the refused one stay as they were made, none of them overwritten.
        ASSERT_LT(tree.GetNodeCount(), 1024 + 1);
        for (int i = 1; i < tree.GetNodeCount(); ++i)
        {
            TypeTreeIterator node(&tree, i);
            EXPECT_STREQ(i % 3 == 1 ? "field" : (i % 3 == 2 ? "value" : "flag"), node.Name()) << i;
        }
    }
}

struct StringHolder
{
    InlineString text;
    static const char* GetTypeName() { return "StringHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(text, "text");
    }
};

struct ThreeFloats
{
    float a = 0.0f, b = 0.0f, c = 0.0f;
    static const char* GetTypeName() { return "ThreeFloats"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
    }
};

TEST_F(TypeTreeGeneratorTest, StructSizesAreTheirPartsOrVariable)
{
    ThreeFloats floats;
    TypeTree tree(kMemTest);
    GenerateValueTypeTree(floats, tree);
    EXPECT_EQ(12, tree.GetNode(0).m_ByteSize);
    EXPECT_EQ(0u, tree.GetNode(0).m_MetaFlag);

    StringHolder holder;
    GenerateValueTypeTree(holder, tree);
    EXPECT_EQ(-1, tree.GetNode(0).m_ByteSize);
    EXPECT_EQ(0x8000u, tree.GetNode(0).m_MetaFlag);
}
} // namespace
