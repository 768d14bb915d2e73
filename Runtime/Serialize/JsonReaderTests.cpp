#include "Runtime/Serialize/JsonReader.h"

#include "Runtime/Logging/Log.h"

#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <gtest/gtest.h>

#include <cstring>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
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
        {"{\"a\":Infinitye+300}", 16},
        {"{\"a\":[-Inf.5]}", 16},
        {"{\"a\":NaNE-3}", 16},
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
// exactly that double back, however many digits it takes, in both parse modes. These are the
// doubles that leave the parser's fast path: the smallest normal and subnormal (in both their
// spellings), the largest, seventeen significant digits, digits past the seventeenth.
TEST(JsonReader, DoublesInShortestFormReadBackBitForBit)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.0000000000000002e-45", 1.0000000000000002e-45}, {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"2.2250738585072014e-308", 2.2250738585072014e-308}, {"-2.2250738585072014e-308", -2.2250738585072014e-308},
        {"5e-324", 5e-324},                                  {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308}, {"-1.7976931348623157E+308", -1.7976931348623157e308},
        {"0.30000000000000004", 0.30000000000000004},      {"1.2345678901234567e-300", 1.2345678901234567e-300},
        {"-9.8813129168249309e-324", -9.8813129168249309e-324}, {"123456789012345678e-320", 1.2345678901234567e-303},
        {"0.000000000000000000000000000001e-290", 1e-320},  {"9007199254740993.0", 9007199254740992.0},
        // Past the parser's own reach: below half the smallest subnormal is zero, above it the
        // subnormal; twenty-three digits with an exponent below -300.
        {"1e-324", 0.0},                                     {"2.4703282292062327e-324", 0.0},
        {"2.4703282292062328e-324", 5e-324},                {"3e-324", 5e-324},
        {"0.0000000000000000000000001e-300", 0.0},          {"-1e-400", -0.0},
        {"-92233720368547758049309e-324", -92233720368547758049309e-324},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        // The short decimals and both edges of the exact products: a significand below 2^53 with a
        // power of ten of at most 22 either way, then one past each.
        {"0.1", 0.1},                                         {"-123.456", -123.456},
        {"7.5e-3", 7.5e-3},                                   {"9007199254740991e-22", 9007199254740991e-22},
        {"9007199254740992e-22", 9007199254740992e-22},       {"1e22", 1e22},
        {"1e23", 1e23},                                       {"4.4e-23", 4.4e-23},
        {"-0.0e22", -0.0},                                    {"123456789012345.6789e-10", 123456789012345.6789e-10},
        {"0.000001E+5", 0.1},
    };
    for (bool inPlace : {false, true})
    {
        for (const Case& c : cases)
        {
            ParsedText parsed(std::string("{\"v\":") + c.text + "}", inPlace);
            double value = 0;
            parsed.reader.Transfer(value, "v");
            EXPECT_EQ(0, memcmp(&value, &c.value, sizeof(double)))
                << c.text << (inPlace ? " in place" : " copied") << " read as " << std::hexfloat << value;
        }
    }
}

// A zero is a zero whatever exponent it is written with, and keeps its sign: under full precision
// the parser itself reads a zero whose exponent leaves its fast path as some tiny nonzero number.
TEST(JsonReader, EveryFormOfZeroReadsAsAZeroOfItsSign)
{
    const struct
    {
        const char* text;
        bool negative;
    } cases[] = {
        {"0e300", false},    {"-0e300", true},      {"0.0e300", false},  {"0e-300", false},
        {"0E+300", false},   {"-0E-300", true},     {"0.000e5", false},  {"-0.0", true},
        {"0.0", false},      {"0e1", false},        {"0", false},        {"0e-400", false},
        {"-0.00000e308", true}, {"0.0000000000000000000000000000e-22", false}, {"0e22", false}, {"0e23", false},
        {"0e37", false},     {"0e38", false},       {"0.00000000000000000000000", false}, {"-0.0000000000000000000000", true},
    };
    for (bool inPlace : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.text) + (inPlace ? " in place" : " copied"));
            ParsedText parsed(std::string("{\"d\":") + c.text + ",\"f\":" + c.text + ",\"i\":" + c.text +
                                  ",\"a\":[" + c.text + ",1]}",
                              inPlace);
            ASSERT_TRUE(parsed.parsed);
            double d = 7;
            float f = 7;
            int32_t i = 7;
            std::vector<double> a;
            parsed.reader.Transfer(d, "d");
            parsed.reader.Transfer(f, "f");
            parsed.reader.Transfer(i, "i");
            parsed.reader.Transfer(a, "a");
            EXPECT_EQ(0.0, d);
            EXPECT_EQ(c.negative, std::signbit(d));
            EXPECT_EQ(0.0f, f);
            EXPECT_EQ(c.negative, std::signbit(f));
            EXPECT_EQ(0, i);
            ASSERT_EQ(2u, a.size());
            EXPECT_EQ(0.0, a[0]);
            EXPECT_EQ(1.0, a[1]);
        }
    }
}

// Numbers other than zeros keep the kind the parser gives them: whole numbers stay integers of
// their width (a 64-bit field reads only those), others doubles, the non-finite ones included.
TEST(JsonReader, NumbersKeepTheirKindsThroughTheZeroCheck)
{
    ParsedText parsed("{\"u\":4294967295,\"n\":-2147483648,\"big\":-9223372036854775808,\"top\":18446744073709551615,"
                      "\"whole\":1e2,\"nan\":-NaN,\"zero\":0,\"negative\":-0,\"ten\":10}",
                      false);
    ASSERT_TRUE(parsed.parsed);
    const JsonValue& root = parsed.reader.GetRoot();
    EXPECT_TRUE(root["u"].IsUint());
    EXPECT_EQ(4294967295u, root["u"].GetUint());
    EXPECT_TRUE(root["n"].IsInt());
    EXPECT_EQ(INT32_MIN, root["n"].GetInt());
    EXPECT_TRUE(root["big"].IsInt64());
    EXPECT_EQ(INT64_MIN, root["big"].GetInt64());
    EXPECT_TRUE(root["top"].IsUint64());
    EXPECT_EQ(UINT64_MAX, root["top"].GetUint64());
    EXPECT_TRUE(root["whole"].IsDouble());
    EXPECT_EQ(100.0, root["whole"].GetDouble());
    EXPECT_TRUE(root["nan"].IsDouble());
    EXPECT_TRUE(std::isnan(root["nan"].GetDouble()));
    EXPECT_TRUE(root["zero"].IsUint());
    EXPECT_TRUE(root["negative"].IsInt());
    EXPECT_EQ(0, root["negative"].GetInt());
    EXPECT_TRUE(root["ten"].IsUint());
    int64_t big = 0;
    parsed.reader.Transfer(big, "big");
    EXPECT_EQ(INT64_MIN, big);
}

// The shared parse that the other readers of JSON use: a text of a given length ends there, and a
// failure comes back as the result's code and offset with the document as it was.
TEST(JsonReader, TheSharedParseEndsAtTheLengthAndReportsItsError)
{
    JsonTempAllocator base;
    JsonPoolAllocator pool(kJsonPoolChunkSize, &base);
    JsonDocument document(&pool, 1024, &base);
    const char text[] = "[0e300,-0.0e-300,2.5]garbage";
    const rapidjson::ParseResult parsed = JsonParse(document, text, 21);
    ASSERT_FALSE(parsed.IsError()) << parsed.Code();
    ASSERT_TRUE(document.IsArray());
    ASSERT_EQ(3u, document.Size());
    EXPECT_EQ(0.0, document[0].GetDouble());
    EXPECT_FALSE(std::signbit(document[0].GetDouble()));
    EXPECT_TRUE(std::signbit(document[1].GetDouble()));
    EXPECT_EQ(2.5, document[2].GetDouble());

    const rapidjson::ParseResult failed = JsonParse(document, text, sizeof(text) - 1);
    EXPECT_EQ(rapidjson::kParseErrorDocumentRootNotSingular, failed.Code());
    EXPECT_EQ(21u, failed.Offset());
    EXPECT_TRUE(document.IsArray()) << "a failed parse leaves the document's value";
    std::vector<char> unterminated = {'{', '"', 'a', '"', ':', '0', 'e', '3', '0', '0', '\0'};
    EXPECT_EQ(rapidjson::kParseErrorObjectMissCommaOrCurlyBracket, JsonParseInsitu(document, unterminated.data()).Code());
    EXPECT_EQ(rapidjson::kParseErrorNumberTooBig, JsonParse(document, "[1e309]").Code());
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
