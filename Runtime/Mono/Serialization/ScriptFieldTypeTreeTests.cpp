#include "Runtime/Mono/Serialization/ScriptFieldTypeTree.h"
#include "Runtime/Mono/Serialization/ScriptFieldCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Mono/Serialization/Testing/ScriptSerializationTestSupport.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ScriptSerializationTesting;

namespace
{
// The tree of a behaviour's script fields under a "Base" root, the object registered as the second
// block so that value fields record their offsets.
struct ScriptFieldTree
{
    explicit ScriptFieldTree(ScriptingObjectPtr object, MonoScriptCache* cache = nullptr) : tree(kMemTest)
    {
        TypeTreeGenerator generator(tree, 0, nativeBlock, sizeof(nativeBlock), object,
                                    static_cast<size_t>(ScriptingClassInstanceSize(ScriptingObjectGetClass(object))));
        generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFieldsTypeTree(generator, object, ScriptingObjectGetClass(object), cache);
        generator.EndField();
    }

    // One line per node below the root: indentation by depth, name, type, size, version, flags.
    std::vector<std::string> Dump(int first = 1) const
    {
        std::vector<std::string> lines;
        for (int position = first; position < tree.GetNodeCount(); ++position)
            lines.push_back(Line(position));
        return lines;
    }

    std::string Line(int position) const
    {
        const TypeTreeNode& node = tree.GetNode(position);
        const TypeTreeIterator it(&tree, position);
        char text[256];
        snprintf(text, sizeof(text), "%s%s:%s:%d:v%d:0x%x%s", std::string(2 * (node.m_Depth - 1), ' ').c_str(),
                 it.Name(), it.Type(), node.m_ByteSize, node.m_Version, node.m_MetaFlag, node.m_IsArray ? ":array" : "");
        return text;
    }

    // The lines of the subtree of the named child of the root, without the child's own name.
    std::vector<std::string> Subtree(const char* name) const
    {
        std::vector<std::string> lines;
        const TypeTreeIterator field = tree.Root().FindChildByPath(name);
        if (field.IsNull())
            return lines;
        const int depth = field.GetNode().m_Depth;
        const std::string own = Line(field.GetPosition());
        lines.push_back(own.substr(own.find(':')));
        for (int position = field.GetPosition() + 1;
             position < tree.GetNodeCount() && tree.GetNode(position).m_Depth > depth; ++position)
            lines.push_back(Line(position));
        return lines;
    }

    char nativeBlock[16] = {};
    TypeTree tree;
};

// The recorded offset of the node at the path; -2 when there is no such node.
int32_t RecordedOffset(const TypeTree& tree, const char* path)
{
    const TypeTreeIterator node = tree.Root().FindChildByPath(path);
    return node.IsNull() ? -2 : node.ByteOffset();
}

int32_t OffsetOf(ScriptingObjectPtr object, const char* field)
{
    return ScriptingFieldGetOffset(ScriptingClassGetFieldByName(ScriptingObjectGetClass(object), field));
}

class ScriptFieldTypeTreeTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(nullptr, PrepareManager()); }
};

TEST_F(ScriptFieldTypeTreeTest, PrimitiveFieldsGiveLeavesWithTheirSizesAndOnlySmallOnesAligned)
{
    const std::vector<std::string> expected = {
        "flag:UInt8:1:v1:0x4100",
        "b:UInt8:1:v1:0x4000",
        "sb:SInt8:1:v1:0x4000",
        "sh:SInt16:2:v1:0x4000",
        "us:UInt16:2:v1:0x4000",
        "letter:UInt16:2:v1:0x2004000",
        "i:int:4:v1:0x0",
        "ui:unsigned int:4:v1:0x0",
        "l:SInt64:8:v1:0x0",
        "ul:UInt64:8:v1:0x0",
        "f:float:4:v1:0x0",
        "d:double:8:v1:0x0",
        "byteEnum:UInt8:1:v1:0x4000",
        "intEnum:int:4:v1:0x0",
        "s:string:-1:v1:0x8000",
        "  Array:Array:-1:v1:0x4001:array",
        "    size:int:4:v1:0x1",
        "    data:char:1:v1:0x1",
    };
    ScriptingObjectPtr object = NewConstructed(ScriptClass("TreeScalars"));
    ScriptFieldTree generated(object);
    EXPECT_EQ(expected, generated.Dump());
    // The root sums its children's sizes; the string makes it variable; the aligned children mark it.
    EXPECT_EQ(-1, generated.tree.GetNode(0).m_ByteSize);
    EXPECT_EQ(uint32_t(kMetaFlagChildAligns), generated.tree.GetNode(0).m_MetaFlag);
    // Value fields record where they lie in the script instance; strings record nothing.
    const struct
    {
        const char* path;
        int32_t offset;
    } offsets[] = {{"flag", OffsetOf(object, "flag")}, {"i", OffsetOf(object, "i")}, {"d", OffsetOf(object, "d")}};
    for (const auto& item : offsets)
    {
        EXPECT_EQ(int32_t(uint32_t(item.offset) | kTypeTreeSecondBlockFlag),
                  RecordedOffset(generated.tree, item.path))
            << item.path;
    }
    EXPECT_EQ(-1, RecordedOffset(generated.tree, "s"));
}

TEST_F(ScriptFieldTypeTreeTest, MathStructsAndReferencesGiveTheirEngineShapes)
{
    std::vector<std::string> expected = {
        "v2:Vector2f:8:v1:0x200000", "  x:float:4:v1:0x200000", "  y:float:4:v1:0x200000",
        "v3:Vector3f:12:v1:0x200000", "  x:float:4:v1:0x200000", "  y:float:4:v1:0x200000", "  z:float:4:v1:0x200000",
        "v4:Vector4f:16:v1:0x200000", "  x:float:4:v1:0x200000", "  y:float:4:v1:0x200000", "  z:float:4:v1:0x200000",
        "  w:float:4:v1:0x200000",
        "q:Quaternionf:16:v1:0x200000", "  x:float:4:v1:0x200000", "  y:float:4:v1:0x200000", "  z:float:4:v1:0x200000",
        "  w:float:4:v1:0x200000",
        "r:Rectf:16:v2:0x0", "  x:float:4:v1:0x0", "  y:float:4:v1:0x0", "  width:float:4:v1:0x0", "  height:float:4:v1:0x0",
        "c:ColorRGBA:16:v1:0x200000", "  r:float:4:v1:0x200001", "  g:float:4:v1:0x200001", "  b:float:4:v1:0x200001",
        "  a:float:4:v1:0x200001",
        "c32:ColorRGBA:4:v2:0x0", "  rgba:unsigned int:4:v1:0x1",
        "mask:BitField:4:v2:0x0", "  m_Bits:unsigned int:4:v1:0x400001",
        "bounds:AABB:24:v1:0x0", "  m_Center:Vector3f:12:v1:0x200000", "    x:float:4:v1:0x200000",
        "    y:float:4:v1:0x200000", "    z:float:4:v1:0x200000", "  m_Extent:Vector3f:12:v1:0x200000",
        "    x:float:4:v1:0x200000", "    y:float:4:v1:0x200000", "    z:float:4:v1:0x200000",
        "m:Matrix4x4f:64:v1:0x0",
    };
    for (const char* element : {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23", "e30",
                                "e31", "e32", "e33"})
        expected.push_back(std::string("  ") + element + ":float:4:v1:0x0");
    for (const char* line : {"text:PPtr<$TextAsset>:12:v1:0x0", "  m_FileID:int:4:v1:0x1", "  m_PathID:SInt64:8:v1:0x1",
                             "texture:PPtr<$Texture2D>:12:v1:0x0", "  m_FileID:int:4:v1:0x1", "  m_PathID:SInt64:8:v1:0x1"})
        expected.push_back(line);
    ScriptingObjectPtr object = NewConstructed(ScriptClass("TreeMath"));
    ScriptFieldTree generated(object);
    EXPECT_EQ(expected, generated.Dump());
    // Members lie at their offsets in the value; the column-major matrix's row 0, column 1 is its
    // fifth float.
    const struct
    {
        const char* path;
        int32_t offset;
    } offsets[] = {
        {"v3.z", OffsetOf(object, "v3") + 8},       {"r.height", OffsetOf(object, "r") + 12},
        {"bounds.m_Extent.y", OffsetOf(object, "bounds") + 16}, {"m.e01", OffsetOf(object, "m") + 16},
        {"m.e10", OffsetOf(object, "m") + 4},       {"m.e32", OffsetOf(object, "m") + 44},
        {"mask.m_Bits", OffsetOf(object, "mask")},
    };
    for (const auto& item : offsets)
    {
        EXPECT_EQ(int32_t(uint32_t(item.offset) | kTypeTreeSecondBlockFlag),
                  RecordedOffset(generated.tree, item.path))
            << item.path;
    }
    EXPECT_EQ(-1, RecordedOffset(generated.tree, "text.m_FileID"));
}

TEST_F(ScriptFieldTypeTreeTest, ArraysAndListsGiveVectorsWhoseAlignmentDependsOnTheElement)
{
    const std::vector<std::string> intVector = {":vector:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array",
                                                "    size:int:4:v1:0x0", "    data:int:4:v1:0x0"};
    const struct
    {
        const char* field;
        std::vector<std::string> expected;
    } cases[] = {
        {"ints", intVector},
        {"intList", intVector},
        {"bytes", {":vector:-1:v1:0xc000", "  Array:Array:-1:v1:0x4000:array", "    size:int:4:v1:0x0", "    data:UInt8:1:v1:0x0"}},
        {"bools",
         {":vector:-1:v1:0xc100", "  Array:Array:-1:v1:0x4100:array", "    size:int:4:v1:0x100", "    data:UInt8:1:v1:0x100"}},
        {"sbytes", {":vector:-1:v1:0x4000", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:SInt8:1:v1:0x0"}},
        {"shorts", {":vector:-1:v1:0x4000", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:SInt16:2:v1:0x0"}},
        {"chars",
         {":vector:-1:v1:0x2004000", "  Array:Array:-1:v1:0x2000000:array", "    size:int:4:v1:0x2000000",
          "    data:UInt16:2:v1:0x2000000"}},
        {"strings",
         {":vector:-1:v1:0x8000", "  Array:Array:-1:v1:0x8000:array", "    size:int:4:v1:0x0", "    data:string:-1:v1:0x8000",
          "      Array:Array:-1:v1:0x4001:array", "        size:int:4:v1:0x1", "        data:char:1:v1:0x1"}},
        {"points",
         {":vector:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:Vector3f:12:v1:0x200000",
          "      x:float:4:v1:0x200000", "      y:float:4:v1:0x200000", "      z:float:4:v1:0x200000"}},
        {"texts",
         {":vector:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:PPtr<$TextAsset>:12:v1:0x0",
          "      m_FileID:int:4:v1:0x1", "      m_PathID:SInt64:8:v1:0x1"}},
        {"xs",
         {":OnlyX:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:OnlyX:4:v1:0x0",
          "      x:int:4:v1:0x0"}},
        {"pairs",
         {":Pair:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:Pair:8:v1:0x0",
          "      x:int:4:v1:0x0", "      y:float:4:v1:0x0"}},
    };
    // The content plays no part: null, empty and filled arrays give one tree.
    ScriptingObjectPtr empty = NewConstructed(ScriptClass("TreeArrays"));
    ScriptingObjectPtr filled = NewConstructed(ScriptClass("TreeArrays"));
    CallMethod(filled, "Fill");
    for (ScriptingObjectPtr object : {empty, filled})
    {
        ScriptFieldTree generated(object);
        for (const auto& item : cases)
            EXPECT_EQ(item.expected, generated.Subtree(item.field)) << item.field;
        // The root and the twelve fields' subtrees.
        EXPECT_EQ(1 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 7 + 7 + 6 + 5 + 6, generated.tree.GetNodeCount());
    }
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(empty, "intList"));
}

TEST_F(ScriptFieldTypeTreeTest, NestedFieldsAreDescribedInPlaceAndANullClassFieldGetsItsObject)
{
    const std::vector<std::string> expected = {
        "plain:Plain:8:v1:0x0", "  a:int:4:v1:0x0", "  notStored:int:4:v1:0x0",
        "pair:Pair:8:v1:0x0", "  x:int:4:v1:0x0", "  y:float:4:v1:0x0",
        "plains:Plain:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "    size:int:4:v1:0x0", "    data:Plain:8:v1:0x0",
        "      a:int:4:v1:0x0", "      notStored:int:4:v1:0x0",
    };
    ScriptingObjectPtr object = NewConstructed(ScriptClass("TreeNested"));
    ASSERT_EQ(nullptr, GetField<ScriptingObjectPtr>(object, "plain"));
    ScriptFieldTree generated(object);
    EXPECT_EQ(expected, generated.Dump());
    // The null class field holds a constructed object now; its initializer ran.
    EXPECT_EQ(7, CallIntMethod(object, "PlainA"));
    EXPECT_EQ(nullptr, GetField<ScriptingObjectPtr>(object, "plains"));
    // The struct's members lie in place inside the behaviour.
    EXPECT_EQ(int32_t(uint32_t(OffsetOf(object, "pair") + 4) | kTypeTreeSecondBlockFlag),
              RecordedOffset(generated.tree, "pair.y"));

    // Cached and temporary lists give the same tree.
    MonoScriptCache* cache = GetOrCreateScriptCache(ScriptClass("TreeNested"), false, nullptr, 0);
    ASSERT_NE(nullptr, cache);
    cache->Retain();
    EXPECT_EQ(expected, ScriptFieldTree(object, cache).Dump());
    cache->Release();
}

TEST_F(ScriptFieldTypeTreeTest, ClassArrayCommandWithoutElementClassIsGenericMono)
{
    ScriptFieldCommand command = {};
    command.callback = &TransferManagedClassArrayTypeTree;
    command.fieldName = "items";
    const struct
    {
        ScriptingClassPtr klass;
        const char* elementClassName;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr,
         {"items:Generic Mono:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "  size:int:4:v1:0x0",
          "  data:Generic Mono:0:v1:0x0"}},
        {ScriptClass("OnlyX"), "OnlyX",
         {"items:OnlyX:-1:v1:0x0", "  Array:Array:-1:v1:0x0:array", "  size:int:4:v1:0x0", "  data:OnlyX:0:v1:0x0"}},
    };
    for (const auto& item : cases)
    {
        command.klass = item.klass;
        command.elementClassName = item.elementClassName;
        TypeTree tree(kMemTest);
        TypeTreeGenerator generator(tree, 0);
        generator.BeginField("Base", "MonoBehaviour", nullptr, 0);
        ScriptFieldTarget target = {};
        RunScriptFieldCommands(&command, 1, target, &generator);
        generator.EndField();
        std::vector<std::string> lines;
        for (int position = 1; position < tree.GetNodeCount(); ++position)
        {
            const TypeTreeNode& node = tree.GetNode(position);
            char text[128];
            snprintf(text, sizeof(text), "%s%s:%s:%d:v%d:0x%x%s", node.m_Depth > 1 ? "  " : "",
                     TypeTreeIterator(&tree, position).Name(), TypeTreeIterator(&tree, position).Type(), node.m_ByteSize,
                     node.m_Version, node.m_MetaFlag, node.m_IsArray ? ":array" : "");
            lines.push_back(text);
        }
        EXPECT_EQ(item.expected, lines) << (item.elementClassName != nullptr ? item.elementClassName : "null");
    }
}

TEST_F(ScriptFieldTypeTreeTest, ReferenceTypeNamesCutLongClassNamesToTheBuffer)
{
    char buffer[kScriptPPtrTypeNameBufferSize];
    EXPECT_STREQ("PPtr<$>", FormatScriptPPtrTypeName(nullptr, ScriptClass("TreeMath")));
    EXPECT_STREQ("PPtr<$TreeMath>", FormatScriptPPtrTypeName(buffer, ScriptClass("TreeMath")));
    const std::string longName = "N" + std::string(129, 'a');
    ScriptingClassPtr longClass = ScriptClass(longName.c_str());
    ASSERT_NE(nullptr, longClass);
    const std::string expected = "PPtr<$" + longName.substr(0, 120) + ">";
    EXPECT_EQ(expected, std::string(FormatScriptPPtrTypeName(buffer, longClass)));
    EXPECT_EQ(127u, expected.size());
}

TEST_F(ScriptFieldTypeTreeTest, GeneratingATreeCallsNoSerializationCallback)
{
    ScriptingClassPtr callLog = ScriptClass("CallLog");
    ASSERT_NE(nullptr, callLog);
    CallStaticMethod(callLog, "Clear", nullptr);
    ScriptingObjectPtr object = NewConstructed(ScriptClass("TreeNested"));
    ScriptFieldTree generated(object);
    EXPECT_EQ("", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));
    // The callbacks are reachable: a write calls the before-serialize one.
    WriteFields(object);
    EXPECT_EQ("before", ScriptingStringToUtf8(CallStaticMethod(callLog, "Joined", nullptr)));
}
} // namespace
