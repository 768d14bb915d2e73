#include "Runtime/Serialize/JsonReader.h"

#include "Runtime/Logging/Log.h"

#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Both parse modes accept the same texts; in place the reader works on a private copy.
struct ParsedText
{
    std::vector<char> buffer;
    JsonReader reader;
    bool parsed = false;

    ParsedText(const std::string& text, bool inPlace, uint32_t flags = 0) : buffer(text.begin(), text.end())
    {
        buffer.push_back('\0');
        if (inPlace)
            parsed = reader.JsonReaderInit(buffer.data(), flags, kMemTempAlloc, true);
        else
            parsed = reader.JsonReaderInit(text.c_str(), flags, kMemTempAlloc);
    }
};

// A struct whose field "speed" was once stored as "velocity" and, before that, as "pace".
struct JsonRenamedHolder
{
    int32_t speed = -1;

    static const char* GetTypeName() { return "JsonRenamedHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(speed, "speed");
    }
};

struct JsonVersionProbe
{
    int version = 0;

    static const char* GetTypeName() { return "JsonVersionProbe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        version = transfer.JsonReadGetVersion();
    }
};
}

TEST(JsonReader, ParseResultsMatchTheGrammarInBothModes)
{
    struct Case
    {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"{}", 0},
        {" \t\r\n{} \n", 0},
        {"[]", 0},
        {"", 1},
        {"   ", 1},
        {"{}x", 2},
        {"{} {}", 2},
        {"{", 4},
        {"{\"a\":1,}", 4},
        {"[1,]", 3},
        {"/* note */{}", 3},
        {"{\"a\":1}//", 2},
        {"{\"a\":NaN,\"b\":Inf,\"c\":Infinity,\"d\":-Inf,\"e\":-Infinity}", 0},
        {"{\"a\":Infin}", 3},
        {"{\"a\":nul}", 3},
        {"{\"a\":\"\x01\"}", 10},
        {"{\"a\":\"open", 11},
        {"{\"a\":\"\xFF\xFE\"}", 0},
    };
    for (bool inPlace : {false, true})
    {
        for (const Case& c : cases)
        {
            ParsedText parsed(c.text, inPlace);
            EXPECT_EQ(c.code == 0, parsed.parsed) << c.text;
            EXPECT_EQ(c.code, parsed.reader.GetParseErrorCode()) << c.text << (inPlace ? " in place" : " copied");
            if (c.code != 0)
            {
                EXPECT_TRUE(parsed.reader.GetRoot().IsNull()) << c.text;
            }
        }
    }
}

TEST(JsonReader, NonFiniteNumbersReadBack)
{
    ParsedText parsed("{\"a\":NaN,\"b\":Inf,\"c\":Infinity,\"d\":-Inf,\"e\":-Infinity}", false);
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    parsed.reader.Transfer(a, "a");
    parsed.reader.Transfer(b, "b");
    parsed.reader.Transfer(c, "c");
    parsed.reader.Transfer(d, "d");
    parsed.reader.Transfer(e, "e");
    EXPECT_TRUE(std::isnan(a));
    EXPECT_TRUE(std::isinf(b) && b > 0);
    EXPECT_TRUE(std::isinf(c) && c > 0);
    EXPECT_TRUE(std::isinf(d) && d < 0);
    EXPECT_TRUE(std::isinf(e) && e < 0);
}

// The writers print the shortest text that reads back as the same double: the reader must give
// exactly that double back, however many digits it takes.
TEST(JsonReader, DoublesInShortestFormReadBackBitForBit)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.0000000000000002e-45", 1.0000000000000002e-45}, {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"5e-324", 5e-324},                                  {"1.7976931348623157e308", 1.7976931348623157e308},
        {"0.30000000000000004", 0.30000000000000004},      {"1.2345678901234567e-300", 1.2345678901234567e-300},
        {"-9.8813129168249309e-324", -9.8813129168249309e-324},
    };
    for (const Case& c : cases)
    {
        ParsedText parsed(std::string("{\"v\":") + c.text + "}", false);
        double value = 0;
        parsed.reader.Transfer(value, "v");
        EXPECT_EQ(0, memcmp(&value, &c.value, sizeof(double))) << c.text << " read as " << std::hexfloat << value;
    }
}

TEST(JsonReader, DeeplyNestedTextParsesAndReleasesWithoutRecursion)
{
    const size_t depth = 200000;
    std::string text(depth, '[');
    text.append(depth, ']');
    for (bool inPlace : {false, true})
    {
        ParsedText parsed(text, inPlace);
        EXPECT_TRUE(parsed.parsed);
    }
}

TEST(JsonReader, LookupIsExactAndTakesTheFirstOfEqualNames)
{
    ParsedText parsed("{\"Value\":1,\"value\":2,\"value\":3}", true);
    int32_t value = 0;
    parsed.reader.Transfer(value, "value");
    EXPECT_EQ(2, value);
    int32_t absent = 9;
    parsed.reader.Transfer(absent, "VALUE");
    EXPECT_EQ(9, absent);
    EXPECT_FALSE(parsed.reader.DidReadLastProperty());
}

TEST(JsonReader, AbsentFieldsKeepTheirValueAndLeaveTheReadFlagClear)
{
    ParsedText parsed("{\"present\":5}", false);
    int32_t present = 0;
    int32_t absent = 7;
    parsed.reader.Transfer(present, "present");
    EXPECT_TRUE(parsed.reader.DidReadLastProperty());
    parsed.reader.Transfer(absent, "absent");
    EXPECT_FALSE(parsed.reader.DidReadLastProperty());
    EXPECT_EQ(5, present);
    EXPECT_EQ(7, absent);
}

TEST(JsonReader, FormerNamesAreConsultedOnlyBelowTheTopLevel)
{
    RegisterRenamedField("JsonRenamedHolder", "velocity", "speed");
    RegisterRenamedField("JsonRenamedHolder", "pace", "speed");
    struct Case
    {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"{\"h\":{\"velocity\":3}}", 3},
        {"{\"h\":{\"pace\":4}}", 4},
        // Former names in byte order: "pace" before "velocity".
        {"{\"h\":{\"velocity\":3,\"pace\":4}}", 4},
        // The current name always wins.
        {"{\"h\":{\"velocity\":3,\"speed\":5}}", 5},
        {"{\"h\":{\"other\":3}}", -1},
    };
    for (const Case& c : cases)
    {
        ParsedText parsed(c.text, true);
        JsonRenamedHolder holder;
        parsed.reader.Transfer(holder, "h");
        EXPECT_EQ(c.expected, holder.speed) << c.text;
    }
    // At the top level there is no current type name: the same field name finds no former name.
    ParsedText parsed("{\"velocity\":3}", true);
    int32_t speed = -1;
    parsed.reader.Transfer(speed, "speed");
    EXPECT_EQ(-1, speed);
    EXPECT_FALSE(parsed.reader.DidReadLastProperty());
}

TEST(JsonReader, VersionComesFromTheObjectsSerializedVersion)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"{\"p\":{\"serializedVersion\":\"2\"}}", 2},
        {"{\"p\":{\"serializedVersion\":2}}", 2},
        {"{\"p\":{\"serializedVersion\":\"-3\"}}", -3},
        {"{\"p\":{}}", 1},
        {"{\"p\":{\"serializedVersion\":\"two\"}}", 1},
        {"{\"p\":{\"serializedVersion\":2.5}}", 1},
        {"{\"p\":{\"serializedVersion\":\"\"}}", 1},
        {"{\"p\":{\"serializedVersion\":\"99999999999\"}}", 1},
        // The text's limits are the 32-bit range's, on both sides.
        {"{\"p\":{\"serializedVersion\":\"2147483647\"}}", 2147483647},
        {"{\"p\":{\"serializedVersion\":\"2147483648\"}}", 1},
        {"{\"p\":{\"serializedVersion\":\"-2147483648\"}}", -2147483647 - 1},
        {"{\"p\":{\"serializedVersion\":\"-2147483649\"}}", 1},
        {"{\"p\":{\"serializedVersion\":\"-\"}}", 1},
    };
    for (const Case& c : cases)
    {
        ParsedText parsed(c.text, false);
        JsonVersionProbe probe;
        parsed.reader.Transfer(probe, "p");
        EXPECT_EQ(c.expected, probe.version) << c.text;
    }
}

TEST(JsonReader, InPlaceParsingDecodesStringsIntoTheBuffer)
{
    ParsedText parsed("{\"s\":\"a\\nb\"}", true);
    const JsonValue& root = parsed.reader.GetRoot();
    ASSERT_TRUE(root.IsObject());
    const JsonValue* member = parsed.reader.JsonReadFindMemberInCurrent("s");
    ASSERT_NE(nullptr, member);
    ASSERT_TRUE(member->IsString());
    const char* text = member->GetString();
    EXPECT_GE(text, parsed.buffer.data());
    EXPECT_LT(text, parsed.buffer.data() + parsed.buffer.size());
    EXPECT_EQ(std::string("a\nb"), std::string(text, member->GetStringLength()));
}

TEST(JsonReader, UnnamedLookupsWalkTheElementsOfAnArray)
{
    ParsedText parsed("[10,20]", false);
    const JsonValue* first = parsed.reader.JsonReadFindMember(parsed.reader.GetCurrentNode(), nullptr);
    const JsonValue* second = parsed.reader.JsonReadFindMember(parsed.reader.GetCurrentNode(), nullptr);
    const JsonValue* past = parsed.reader.JsonReadFindMember(parsed.reader.GetCurrentNode(), nullptr);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(10, first->GetInt());
    EXPECT_EQ(20, second->GetInt());
    EXPECT_EQ(nullptr, past);
    // A named lookup on an array finds nothing.
    EXPECT_EQ(nullptr, parsed.reader.JsonReadFindMember(parsed.reader.GetCurrentNode(), "0"));
}

TEST(JsonReader, FieldsAreSkippedOnlyUnderTheSkipBit)
{
    for (uint32_t flags : {0u, uint32_t(kJsonTransferSkipOptional)})
    {
        ParsedText parsed("{\"o\":4}", false, flags);
        int32_t optional = 0;
        parsed.reader.Transfer(optional, "o", kMetaFlagJsonOptional);
        EXPECT_EQ(flags == 0 ? 4 : 0, optional);
        EXPECT_EQ(flags == 0, parsed.reader.DidReadLastProperty());
    }
}

TEST(JsonReader, AFailedParseFindsNothing)
{
    ParsedText parsed("{\"a\":1", false);
    EXPECT_FALSE(parsed.parsed);
    int32_t a = 6;
    parsed.reader.Transfer(a, "a");
    EXPECT_EQ(6, a);
    EXPECT_FALSE(parsed.reader.DidReadLastProperty());
}

TEST(JsonReader, ReadsLeaveTheStackAndCurrentNodeAsTheyWere)
{
    ParsedText parsed("{\"r\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},\"v\":[1,2]}", false);
    Rectf rect(0, 0, 0, 0);
    dynamic_array<int32_t> values(kMemTempAlloc);
    const JsonValue* root = parsed.reader.GetCurrentNode();
    parsed.reader.Transfer(rect, "r");
    parsed.reader.Transfer(values, "v");
    EXPECT_EQ(root, parsed.reader.GetCurrentNode());
    EXPECT_EQ(nullptr, parsed.reader.GetCurrentTypeName());
    EXPECT_EQ(0u, parsed.reader.GetMetaFlags());
    EXPECT_EQ(3.0f, rect.width);
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ(2, values[1]);
}

namespace
{
// The child's log entries go to its standard error, where the death test reads them.
bool CopyLogToStandardError(LogType, const char* format, va_list arguments)
{
    std::vfprintf(stderr, format, arguments);
    return true;
}
}

TEST(JsonReaderDeathTest, AGetterOnTheWrongKindStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            AddLogOutputCallback(CopyLogToStandardError);
            JsonValue text("not a number");
            (void)text.GetInt();
        },
        "JSON value misused");
}
