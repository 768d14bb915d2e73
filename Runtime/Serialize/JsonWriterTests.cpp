#include "Runtime/Serialize/JsonWriter.h"

#include "Runtime/Serialize/Testing/SerializeTestFixtures.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
std::string WriterText(const JsonWriter& writer, bool pretty)
{
    InlineString text;
    writer.JsonWriterToString(text, pretty);
    return std::string(text.c_str(), text.size());
}

// One member "v" holding the value, printed compactly.
template<class T>
std::string CompactTextOf(T value, uint32_t metaFlags = 0, uint32_t writerFlags = 0)
{
    JsonWriter writer(writerFlags);
    writer.Transfer(value, "v", metaFlags);
    return WriterText(writer, false);
}

struct JsonOptionalFieldHolder
{
    int32_t kept = 1;
    int32_t optional = 2;

    static const char* GetTypeName() { return "JsonOptionalFieldHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(kept, "kept");
        transfer.Transfer(optional, "optional", kMetaFlagJsonOptional);
    }
};
}

TEST(JsonWriter, EmptyWriterPrintsEmptyObjectInBothForms)
{
    JsonWriter writer(0);
    EXPECT_EQ("{}", WriterText(writer, false));
    EXPECT_EQ("{}", WriterText(writer, true));
}

TEST(JsonWriter, SingleIntegerMemberPrintsCompactAndOnThreeIndentedLines)
{
    JsonWriter writer(0);
    int32_t one = 1;
    writer.Transfer(one, "a");
    EXPECT_EQ("{\"a\":1}", WriterText(writer, false));
    EXPECT_EQ("{\n    \"a\": 1\n}", WriterText(writer, true));
    // Printing does not consume the document.
    EXPECT_EQ("{\"a\":1}", WriterText(writer, false));
}

TEST(JsonWriter, EmptyArrayAndObjectMembersStayOnTheirLineWhenIndented)
{
    JsonWriter writer(0);
    dynamic_array<int32_t> none(kMemTempAlloc);
    writer.Transfer(none, "list");
    JsonValue emptyObject(rapidjson::kObjectType);
    writer.JsonWriteAppendValue(writer.GetRoot(), "nested", emptyObject);
    EXPECT_EQ("{\"list\":[],\"nested\":{}}", WriterText(writer, false));
    EXPECT_EQ("{\n    \"list\": [],\n    \"nested\": {}\n}", WriterText(writer, true));
}

TEST(JsonWriter, NestedArraysIndentOneLevelPerDepth)
{
    JsonWriter writer(0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(1);
    values.push_back(-2);
    writer.Transfer(values, "v");
    EXPECT_EQ("{\"v\":[1,-2]}", WriterText(writer, false));
    EXPECT_EQ("{\n    \"v\": [\n        1,\n        -2\n    ]\n}", WriterText(writer, true));
}

TEST(JsonWriter, NumbersPrintInTheirShortestReadBackForm)
{
    struct Case
    {
        double value;
        bool asFloat;
        const char* expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.5, true, "{\"v\":0.5}"},
        {3.0, true, "{\"v\":3.0}"},
        {2.0, false, "{\"v\":2.0}"},
        {0.0, false, "{\"v\":0.0}"},
        {-0.0, false, "{\"v\":0.0}"},
        {-0.0, true, "{\"v\":0.0}"},
        {12.5, false, "{\"v\":12.5}"},
        {0.00125, false, "{\"v\":0.00125}"},
        {1e30, false, "{\"v\":1e30}"},
        {1.5e-7, false, "{\"v\":1.5e-7}"},
        {-1e30, true, "{\"v\":-1.0000000150474662e30}"},
        {std::nan(""), false, "{\"v\":NaN}"},
        {inf, false, "{\"v\":Infinity}"},
        {-inf, false, "{\"v\":-Infinity}"},
        {-inf, true, "{\"v\":-Infinity}"},
    };
    for (const Case& c : cases)
    {
        std::string text = c.asFloat ? CompactTextOf(static_cast<float>(c.value)) : CompactTextOf(c.value);
        EXPECT_EQ(c.expected, text) << c.value << (c.asFloat ? " as float" : " as double");
    }
    // A float holding 0.1 prints the double nearest to it, not 0.1.
    std::string tenth = CompactTextOf(0.1f);
    EXPECT_EQ(0u, tenth.find("{\"v\":0.100000001")) << tenth;
    EXPECT_GT(tenth.size(), std::string("{\"v\":0.100000001}").size()) << tenth;
}

TEST(JsonWriter, ScalarsTakeTheirJsonShape)
{
    struct Case
    {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {CompactTextOf(int8_t(-5)), "{\"v\":-5}"},
        {CompactTextOf(int16_t(-300)), "{\"v\":-300}"},
        {CompactTextOf(int32_t(-2147483647 - 1)), "{\"v\":-2147483648}"},
        {CompactTextOf(uint16_t(65535)), "{\"v\":65535}"},
        {CompactTextOf(uint32_t(4294967295u)), "{\"v\":4294967295}"},
        {CompactTextOf(uint8_t(200)), "{\"v\":200}"},
        {CompactTextOf(uint8_t(200), kMetaFlagBoolean), "{\"v\":true}"},
        {CompactTextOf(uint8_t(0), kMetaFlagBoolean), "{\"v\":false}"},
        {CompactTextOf(true), "{\"v\":true}"},
        {CompactTextOf(false), "{\"v\":false}"},
        {CompactTextOf(int64_t(-5000000000LL)), "{\"v\":-5000000000}"},
        {CompactTextOf(uint64_t(18446744073709551615ULL)), "{\"v\":18446744073709551615}"},
        {CompactTextOf(int64_t(0x0102030405060708LL), kMetaFlagHex64), "{\"v\":\"0807060504030201\"}"},
        {CompactTextOf(uint64_t(0xFEDCBA9876543210ULL), kMetaFlagHex64), "{\"v\":\"1032547698badcfe\"}"},
        {CompactTextOf(InlineString("text")), "{\"v\":\"text\"}"},
        {CompactTextOf(std::string("std")), "{\"v\":\"std\"}"},
        {CompactTextOf(ColorRGBA32(1, 2, 254, 255)), "{\"v\":{\"r\":1,\"g\":2,\"b\":254,\"a\":255}}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.text);
}

TEST(JsonWriter, FlagsOfAFieldHoldForEverythingInsideIt)
{
    JsonWriter writer(0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(1);
    bytes.push_back(0);
    dynamic_array<uint64_t> ids(kMemTempAlloc);
    ids.push_back(1);
    writer.Transfer(bytes, "bools", kMetaFlagBoolean);
    writer.Transfer(bytes, "numbers");
    writer.Transfer(ids, "ids", kMetaFlagHex64);
    EXPECT_EQ("{\"bools\":[true,false],\"numbers\":[1,0],\"ids\":[\"0100000000000000\"]}", WriterText(writer, false));
    // Every transfer leaves the stack at its single entry and the root current.
    EXPECT_EQ(0u, writer.GetMetaFlags());
    EXPECT_EQ(&writer.GetRoot(), writer.GetCurrentNode());
}

TEST(JsonWriter, FlagsHoldBeyondTheLevelsKeptInTheWriterAndUnwindToTheFirst)
{
    // Deeper than the writer's own levels, so that the flags go on in its array and come back.
    JsonWriter writer(0);
    const int depth = 70;
    for (int level = 0; level < depth; ++level)
        writer.JsonWriterPushMetaFlags(level == 3 ? kMetaFlagHex64 : (level == 66 ? kMetaFlagBoolean : 0u));
    EXPECT_EQ(kMetaFlagHex64 | kMetaFlagBoolean, writer.GetMetaFlags());
    for (int level = depth; level > 0; --level)
    {
        const uint32_t expected = (level > 3 ? kMetaFlagHex64 : 0u) | (level > 66 ? kMetaFlagBoolean : 0u);
        EXPECT_EQ(expected, writer.GetMetaFlags()) << level;
        writer.JsonWriterPopMetaFlags();
    }
    EXPECT_EQ(0u, writer.GetMetaFlags());
}

TEST(JsonWriter, ADocumentLargerThanTheFirstPoolBlockPrintsWhole)
{
    // Some hundred members with long names and texts take more pool blocks than the writer's own.
    JsonWriter writer(0);
    std::string expected = "{";
    for (int i = 0; i < 300; ++i)
    {
        const std::string name = "member number " + std::to_string(i) + " with a long name";
        const std::string text = std::string(40, static_cast<char>('a' + i % 26));
        writer.TransferValue(text, name.c_str());
        expected += (i == 0 ? "\"" : ",\"") + name + "\":\"" + text + "\"";
    }
    expected += "}";
    EXPECT_EQ(expected, WriterText(writer, false));
}

TEST(JsonWriter, VersionedValuesWriteTheirVersionFirstAsText)
{
    JsonWriter writer(0);
    Rectf rect(1.0f, 2.0f, 3.5f, 4.0f);
    Vector3f vector(1.0f, -2.0f, 0.25f);
    writer.Transfer(rect, "r");
    writer.Transfer(vector, "p");
    EXPECT_EQ("{\"r\":{\"serializedVersion\":\"2\",\"x\":1.0,\"y\":2.0,\"width\":3.5,\"height\":4.0},"
              "\"p\":{\"x\":1.0,\"y\":-2.0,\"z\":0.25}}",
              WriterText(writer, false));
}

TEST(JsonWriter, OptionalFieldsAreLeftOutOnlyUnderTheSkipBit)
{
    JsonOptionalFieldHolder holder;
    EXPECT_EQ("{\"v\":{\"kept\":1,\"optional\":2}}", CompactTextOf(holder));
    EXPECT_EQ("{\"v\":{\"kept\":1}}", CompactTextOf(holder, 0, kJsonTransferSkipOptional));
    // The array field itself obeys the rule.
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(3);
    EXPECT_EQ("{}", CompactTextOf(values, kMetaFlagJsonOptional, kJsonTransferSkipOptional));
    EXPECT_EQ("{\"v\":[3]}", CompactTextOf(values, kMetaFlagJsonOptional, 0));
}

TEST(JsonWriter, StringsAreEscapedOnlyWhereJsonRequires)
{
    struct Case
    {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"say \"hi\"", "{\"v\":\"say \\\"hi\\\"\"}"},
        {"back\\slash", "{\"v\":\"back\\\\slash\"}"},
        {"tab\there", "{\"v\":\"tab\\there\"}"},
        {"a/b", "{\"v\":\"a/b\"}"},
        {"\b\f\n\r", "{\"v\":\"\\b\\f\\n\\r\"}"},
        {"\x01\x1F", "{\"v\":\"\\u0001\\u001F\"}"},
        {"\xC3\xA9\xE2\x82\xAC", "{\"v\":\"\xC3\xA9\xE2\x82\xAC\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CompactTextOf(InlineString(c.value))) << c.value;
}

TEST(JsonWriter, AppendingUnderAnExistingNameAddsASecondMember)
{
    JsonWriter writer(0);
    int32_t first = 1;
    int32_t second = 2;
    writer.Transfer(first, "a");
    writer.Transfer(second, "a");
    EXPECT_EQ("{\"a\":1,\"a\":2}", WriterText(writer, false));
}

TEST(JsonWriter, AppendingToAStringNodeLogsAndDropsTheValue)
{
    JsonWriter writer(0);
    InlineString name("n");
    writer.Transfer(name, "s");
    JsonValue& stringNode = writer.GetRoot()["s"];
    JsonValue value(7);
    LogCapture capture;
    writer.JsonWriteAppendValue(stringNode, "x", value);
    EXPECT_EQ(1, capture.Count("Unexpected node type."));
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ("{\"s\":\"n\"}", WriterText(writer, false));
}

TEST(JsonWriter, NamesAndTextsAreCopiedIntoTheDocument)
{
    JsonWriter writer(0);
    {
        std::string name = "a long member name that the caller releases";
        InlineString text("a long text value that the caller releases too");
        writer.Transfer(text, name.c_str());
        name.assign(name.size(), 'x');
        text = "gone";
    }
    writer.JsonWriteSetString("root text");
    EXPECT_EQ("\"root text\"", WriterText(writer, false));
}

TEST(JsonWriter, ReferencesWriteTheInstanceIDAndZeroWithoutFileReferences)
{
    TestReference reference;
    reference.instanceID = -42;
    EXPECT_EQ("{\"v\":{\"m_FileID\":-42,\"m_PathID\":0}}", CompactTextOf(reference));
    JsonWriter writer(0);
    int32_t texture = 17;
    writer.TransferStyleReference(texture, "m_Background");
    EXPECT_EQ("{\"m_Background\":{\"instanceID\":17}}", WriterText(writer, false));
}

TEST(JsonWriter, MatrixMembersNameRowThenColumn)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = 0.0f;
    matrix.m_Data[0] = matrix.m_Data[5] = matrix.m_Data[10] = matrix.m_Data[15] = 1.0f;
    // The translation lies in the last column: indices 12, 13, 14.
    matrix.m_Data[12] = 7.0f;
    matrix.m_Data[13] = 8.0f;
    matrix.m_Data[14] = 9.0f;
    EXPECT_EQ("{\"v\":{\"e00\":1.0,\"e01\":0.0,\"e02\":0.0,\"e03\":7.0,\"e10\":0.0,\"e11\":1.0,\"e12\":0.0,"
              "\"e13\":8.0,\"e20\":0.0,\"e21\":0.0,\"e22\":1.0,\"e23\":9.0,\"e30\":0.0,\"e31\":0.0,\"e32\":0.0,"
              "\"e33\":1.0}}",
              CompactTextOf(matrix));
}

TEST(JsonWriter, IndentedFormPrintsNonFiniteNumbersToo)
{
    JsonWriter writer(0);
    double notANumber = std::nan("");
    double infinity = std::numeric_limits<double>::infinity();
    writer.Transfer(notANumber, "n");
    writer.Transfer(infinity, "i");
    EXPECT_EQ("{\n    \"n\": NaN,\n    \"i\": Infinity\n}", WriterText(writer, true));
}
