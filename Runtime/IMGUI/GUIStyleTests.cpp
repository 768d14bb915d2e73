#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/JsonReader.h"
#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
uint32_t WordAt(const dynamic_array<uint8_t>& data, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, data.data() + offset, 4);
    return value;
}

float FloatAt(const dynamic_array<uint8_t>& data, size_t offset)
{
    float value = 0;
    memcpy(&value, data.data() + offset, 4);
    return value;
}

// Every member set to a value that differs from its default and from its neighbours'.
void FillStyle(GUIStyle& style)
{
    style.m_Name = "Box";
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        style.m_States[i].background.instanceID = 100 + i;
        style.m_States[i].textColor = ColorRGBA(0.25f * i, 0.5f, 0.75f, 0.125f);
    }
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        style.m_Offsets[i] = RectOffset{10 * i + 1, 10 * i + 2, 10 * i + 3, 10 * i + 4};
    style.m_Font.instanceID = 200;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(1.5f, -2.5f);
    style.m_FixedWidth = 64.0f;
    style.m_FixedHeight = 32.0f;
    style.m_FontSize = 13;
    style.m_FontStyle = 3;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
}

void ExpectStylesEqual(const GUIStyle& expected, const GUIStyle& actual)
{
    EXPECT_STREQ(expected.m_Name.c_str(), actual.m_Name.c_str());
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        EXPECT_EQ(expected.m_States[i].background.instanceID, actual.m_States[i].background.instanceID) << i;
        EXPECT_EQ(0, memcmp(&expected.m_States[i].textColor, &actual.m_States[i].textColor, sizeof(ColorRGBA))) << i;
    }
    EXPECT_EQ(0, memcmp(expected.m_Offsets, actual.m_Offsets, sizeof(expected.m_Offsets)));
    EXPECT_EQ(expected.m_Font.instanceID, actual.m_Font.instanceID);
    EXPECT_EQ(expected.m_Alignment, actual.m_Alignment);
    EXPECT_EQ(expected.m_WordWrap, actual.m_WordWrap);
    EXPECT_EQ(expected.m_RichText, actual.m_RichText);
    EXPECT_EQ(expected.m_TextClipping, actual.m_TextClipping);
    EXPECT_EQ(expected.m_ImagePosition, actual.m_ImagePosition);
    EXPECT_EQ(expected.m_ContentOffset.x, actual.m_ContentOffset.x);
    EXPECT_EQ(expected.m_ContentOffset.y, actual.m_ContentOffset.y);
    EXPECT_EQ(expected.m_FixedWidth, actual.m_FixedWidth);
    EXPECT_EQ(expected.m_FixedHeight, actual.m_FixedHeight);
    EXPECT_EQ(expected.m_FontSize, actual.m_FontSize);
    EXPECT_EQ(expected.m_FontStyle, actual.m_FontStyle);
    EXPECT_EQ(expected.m_StretchWidth, actual.m_StretchWidth);
    EXPECT_EQ(expected.m_StretchHeight, actual.m_StretchHeight);
}

std::string NodeLine(const TypeTree& tree, int i)
{
    TypeTreeIterator node(&tree, i);
    char flags[16];
    snprintf(flags, sizeof(flags), "%x", node.GetNode().m_MetaFlag);
    return std::string(node.GetNode().m_Depth, '.') + node.Name() + ":" + node.Type() + ":" +
           std::to_string(node.GetNode().m_ByteSize) + ":" + std::to_string(node.GetNode().m_Version) + ":" + flags;
}

int FindNode(const TypeTree& tree, const char* name, int from = 0)
{
    for (int i = from; i < tree.GetNodeCount(); ++i)
    {
        if (strcmp(TypeTreeIterator(&tree, i).Name(), name) == 0)
            return i;
    }
    return -1;
}

// A stored form of a style that an older layout wrote: no rich-text flag, the font size stored as
// a 16-bit number, and a member the current style no longer has.
struct OlderStoredStyle
{
    InlineString name{kMemTest};
    int16_t fontSize = 0;
    int32_t retired = 0;
    bool wordWrap = false;

    static const char* GetTypeName() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(retired, "m_Retired");
        transfer.Transfer(wordWrap, "m_WordWrap");
        transfer.Align();
        transfer.Transfer(fontSize, "m_FontSize");
        transfer.Align();
        transfer.Transfer(name, "m_Name");
        transfer.Align();
    }
};

class OfferRecorder final : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        offered.push_back(instanceID);
        flags.push_back(metaFlags);
        return instanceID + 1000;
    }
    std::vector<int32_t> offered;
    std::vector<uint32_t> flags;
};
} // namespace

TEST(GUIStyle, DefaultsFollowTheStyleTable)
{
    GUIStyle style;
    EXPECT_STREQ("", style.m_Name.c_str());
    for (const GUIStyleState& state : style.m_States)
    {
        EXPECT_EQ(0, state.background.instanceID);
        EXPECT_EQ(0.0f, state.textColor.r);
        EXPECT_EQ(0.0f, state.textColor.g);
        EXPECT_EQ(0.0f, state.textColor.b);
        EXPECT_EQ(1.0f, state.textColor.a);
    }
    for (const RectOffset& offset : style.m_Offsets)
        EXPECT_EQ(0, offset.left | offset.right | offset.top | offset.bottom);
    EXPECT_EQ(0, style.m_Font.instanceID);
    EXPECT_FALSE(style.m_WordWrap);
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_FALSE(style.m_StretchHeight);
    EXPECT_EQ(0, style.m_Alignment | style.m_TextClipping | style.m_ImagePosition | style.m_FontSize | style.m_FontStyle);
    EXPECT_EQ(0.0f, style.m_FixedWidth + style.m_FixedHeight + style.m_ContentOffset.x + style.m_ContentOffset.y);
    // Both ends of each range and one past them.
    EXPECT_EQ(&style.m_States[0], style.GetState(0));
    EXPECT_EQ(&style.m_States[7], style.GetState(7));
    EXPECT_EQ(nullptr, style.GetState(-1));
    EXPECT_EQ(nullptr, style.GetState(8));
    EXPECT_EQ(&style.m_Offsets[0], style.GetOffset(0));
    EXPECT_EQ(&style.m_Offsets[3], style.GetOffset(3));
    EXPECT_EQ(nullptr, style.GetOffset(-1));
    EXPECT_EQ(nullptr, style.GetOffset(4));
}

TEST(GUIStyle, StreamIsTheNameThen344FixedBytesInStoredOrder)
{
    GUIStyle style;
    style.m_Name = "Box";
    style.m_States[1].background.instanceID = 77;
    style.m_Offsets[2].top = -5;
    style.m_Font.instanceID = 9;
    style.m_FontSize = 21;
    style.m_Alignment = 6;
    style.m_ImagePosition = 3;
    style.m_FixedHeight = 8.0f;
    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteValueToVector(style, data));
    ASSERT_EQ(8u + 344u, data.size());
    EXPECT_EQ(3u, WordAt(data, 0));
    EXPECT_EQ(0, memcmp(data.data() + 4, "Box\0", 4));
    // State i at 8 + 28 i: file id, 8-byte path id, r g b a.
    EXPECT_EQ(77u, WordAt(data, 8 + 28));
    EXPECT_EQ(0u, WordAt(data, 8 + 28 + 4) | WordAt(data, 8 + 28 + 8));
    EXPECT_EQ(1.0f, FloatAt(data, 8 + 24));
    // Offsets from 232, 16 bytes each: left, right, top, bottom.
    EXPECT_EQ(uint32_t(-5), WordAt(data, 232 + 2 * 16 + 8));
    EXPECT_EQ(9u, WordAt(data, 296));
    EXPECT_EQ(21u, WordAt(data, 308));
    EXPECT_EQ(0u, WordAt(data, 312));
    EXPECT_EQ(6u, WordAt(data, 316));
    // Word wrap, rich text (on by default), padding.
    EXPECT_EQ(0x00000100u, WordAt(data, 320));
    EXPECT_EQ(0u, WordAt(data, 324));
    EXPECT_EQ(3u, WordAt(data, 328));
    EXPECT_EQ(8.0f, FloatAt(data, 344));
    // Stretch width (on by default), stretch height, padding.
    EXPECT_EQ(0x00000001u, WordAt(data, 348));
}

TEST(GUIStyle, ReadsBackInEitherByteOrder)
{
    GUIStyle source;
    FillStyle(source);
    {
        dynamic_array<uint8_t> data(kMemTest);
        ASSERT_TRUE(WriteValueToVector(source, data));
        GUIStyle read;
        ASSERT_TRUE(ReadValueFromVector(read, data));
        ExpectStylesEqual(source, read);
    }
    dynamic_array<uint8_t> swapped(kMemTest);
    {
        MemoryCacheWriter memory(swapped);
        StreamedBinaryWriterSwapped writer(0);
        writer.GetCachedWriter().InitWrite(memory);
        source.Transfer(writer);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    ASSERT_EQ(8u + 344u, swapped.size());
    EXPECT_EQ(0x03000000u, WordAt(swapped, 0)) << "the name length reversed";
    EXPECT_EQ(0x0D000000u, WordAt(swapped, 308)) << "font size reversed";
    MemoryCacheReader memory(swapped);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(memory, 0, static_cast<uint32_t>(swapped.size()));
    GUIStyle read;
    read.Transfer(reader);
    EXPECT_EQ(swapped.size(), reader.GetCachedReader().End());
    ExpectStylesEqual(source, read);
}

TEST(GUIStyle, ANameLongerThanTheDataIsReportedAndReadsEmpty)
{
    GUIStyle source;
    source.m_Name = "Label";
    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteValueToVector(source, data));
    const uint32_t huge = 0x7FFFFFF0u;
    memcpy(data.data(), &huge, 4);
    GUIStyle read;
    read.m_Name = "kept?";
    EXPECT_FALSE(ReadValueFromVector(read, data));
    EXPECT_STREQ("", read.m_Name.c_str());
}

TEST(GUIStyle, TypeTreeNamesEveryStoredFieldWithItsFlags)
{
    GUIStyle style;
    TypeTree tree;
    GenerateValueTypeTree(style, tree);
    const struct
    {
        const char* name;
        const char* line;
    } expected[] = {
        {"m_Name", ".m_Name:string:-1:1:c000"},
        {"Array", "..Array:Array:-1:1:4001"},
        {"m_Normal", ".m_Normal:GUIStyleState:28:1:0"},
        {"m_Background", "..m_Background:PPtr<Texture2D>:12:1:0"},
        {"m_FileID", "...m_FileID:int:4:1:1"},
        {"m_PathID", "...m_PathID:SInt64:8:1:1"},
        {"m_TextColor", "..m_TextColor:ColorRGBA:16:1:200000"},
        {"m_OnFocused", ".m_OnFocused:GUIStyleState:28:1:0"},
        {"m_Overflow", ".m_Overflow:RectOffset:16:1:0"},
        {"m_Bottom", "..m_Bottom:int:4:1:0"},
        {"m_Font", ".m_Font:PPtr<Font>:12:1:0"},
        {"m_RichText", ".m_RichText:bool:1:1:4000"},
        {"m_ContentOffset", ".m_ContentOffset:Vector2f:8:1:200000"},
        {"m_StretchHeight", ".m_StretchHeight:bool:1:1:4000"},
    };
    for (const auto& item : expected)
    {
        const int node = FindNode(tree, item.name);
        ASSERT_GE(node, 0) << item.name;
        EXPECT_EQ(item.line, NodeLine(tree, node));
    }
    const char* const storedOrder[] = {"m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
                                       "m_OnHover", "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding",
                                       "m_Overflow", "m_Font", "m_FontSize", "m_FontStyle", "m_Alignment", "m_WordWrap",
                                       "m_RichText", "m_TextClipping", "m_ImagePosition", "m_ContentOffset",
                                       "m_FixedWidth", "m_FixedHeight", "m_StretchWidth", "m_StretchHeight"};
    std::vector<std::string> children;
    for (int i = 1; i < tree.GetNodeCount(); ++i)
    {
        if (TypeTreeIterator(&tree, i).GetNode().m_Depth == 1)
            children.push_back(TypeTreeIterator(&tree, i).Name());
    }
    EXPECT_EQ(std::vector<std::string>(std::begin(storedOrder), std::end(storedOrder)), children);
}

TEST(GUIStyle, CheckedReadTakesStoredFieldsByNameAndKeepsTheOthers)
{
    RegisterSafeReadConversions();
    OlderStoredStyle stored;
    stored.name = "Old";
    stored.fontSize = -3;
    stored.retired = 55;
    stored.wordWrap = true;
    TypeTree tree;
    GenerateValueTypeTree(stored, tree);
    dynamic_array<uint8_t> data(kMemTest);
    ASSERT_TRUE(WriteValueToVector(stored, data));

    GUIStyle read;
    read.m_RichText = false;
    read.m_FontStyle = 2;
    MemoryCacheReader memory(data);
    ASSERT_TRUE(SafeReadValue(read, tree.Root(), memory, 0, static_cast<uint32_t>(data.size()), 0, kMemTest));
    EXPECT_STREQ("Old", read.m_Name.c_str());
    EXPECT_EQ(-3, read.m_FontSize) << "converted from the stored 16-bit number";
    EXPECT_TRUE(read.m_WordWrap);
    EXPECT_FALSE(read.m_RichText) << "not stored: the value stays";
    EXPECT_EQ(2, read.m_FontStyle);
    UnregisterSafeReadConversions();
}

TEST(GUIStyle, RemapOffersTheNineReferencesInStateOrderThenTheFont)
{
    GUIStyle style;
    FillStyle(style);
    for (const bool writeBack : {false, true})
    {
        GUIStyle copy = style;
        OfferRecorder recorder;
        PPtrRemapper remapper(0, writeBack);
        remapper.SetGenerateIDFunctor(&recorder);
        remapper.PushMetaFlags(0x40);
        copy.RemapReferences(remapper);
        remapper.PopMetaFlags();
        EXPECT_EQ((std::vector<int32_t>{100, 101, 102, 103, 104, 105, 106, 107, 200}), recorder.offered);
        EXPECT_EQ(std::vector<uint32_t>(9, 0x40u), recorder.flags);
        EXPECT_EQ(writeBack ? 1107 : 107, copy.m_States[7].background.instanceID);
        EXPECT_EQ(writeBack ? 1200 : 200, copy.m_Font.instanceID);
        EXPECT_EQ(13, copy.m_FontSize);
    }
}

TEST(GUIStyle, JsonGivesEveryReferenceAsAnInstanceIDObject)
{
    GUIStyle style;
    style.m_Name = "Box";
    style.m_States[1].background.instanceID = 42;
    style.m_Font.instanceID = 7;
    style.m_RichText = false;
    JsonWriter writer(0);
    writer.Transfer(style, "style");
    InlineString text(kMemTest);
    writer.JsonWriterToString(text, false);
    const std::string json(text.c_str(), text.size());
    EXPECT_EQ(0u, json.find("{\"style\":{\"m_Name\":\"Box\",\"m_Normal\":{\"m_Background\":{\"instanceID\":0},"
                            "\"m_TextColor\":{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}},"
                            "\"m_Hover\":{\"m_Background\":{\"instanceID\":42},"))
        << json;
    EXPECT_NE(std::string::npos, json.find("\"m_Font\":{\"instanceID\":7},\"m_FontSize\":0,")) << json;
    EXPECT_EQ(std::string::npos, json.find("m_FileID")) << json;

    JsonReader reader;
    ASSERT_TRUE(reader.JsonReaderInit(json.c_str(), 0, kMemTest));
    GUIStyle read;
    reader.Transfer(read, "style");
    EXPECT_EQ(42, read.m_States[1].background.instanceID);
    EXPECT_EQ(7, read.m_Font.instanceID);
    EXPECT_FALSE(read.m_RichText);
    EXPECT_STREQ("Box", read.m_Name.c_str());
}
