#include "Runtime/Utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
int SignOf(int value)
{
    return (value > 0) - (value < 0);
}

std::string FormatThroughList(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string result = VFormatString(format, arguments);
    va_end(arguments);
    return result;
}

int LengthThroughList(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = FormattedLength(format, arguments);
    va_end(arguments);
    return result;
}
}

TEST(StringUtilities, CaseInsensitiveComparisonFoldsAsciiOnly)
{
    EXPECT_EQ(0, StrICmp("Batchmode", "batchMODE"));
    // U+00C9 and U+00E9 differ in their second UTF-8 byte, which no ASCII fold touches.
    EXPECT_NE(0, StrICmp("\xC3\x89", "\xC3\xA9"));
    // '[' (91) sits right after 'Z': folding only A-Z keeps it apart from '{' (123).
    EXPECT_NE(0, StrICmp("[", "{"));
    EXPECT_EQ('a' - 'b', StrICmp("A", "b"));
    EXPECT_EQ('b' - 'a', StrICmp("B", "a"));
    EXPECT_GT(StrICmp("abc", "ab"), 0);
    EXPECT_LT(StrICmp("ab", "ABC"), 0);
}

TEST(StringUtilities, ComparisonsTreatBytesAsUnsigned)
{
    EXPECT_GT(StrCmp("ab\x80", "ab\x7F"), 0);
    EXPECT_EQ(1, StrCmp("ab\x80", "ab\x7F"));
    EXPECT_GT(StrICmp("\xFF", "a"), 0);
    EXPECT_EQ(0, StrCmp("same", "same"));
    EXPECT_EQ('c' - 'd', StrCmp("abc", "abd"));
}

TEST(StringUtilities, CountedCaseInsensitiveComparisonStopsAfterCount)
{
    EXPECT_EQ(0, StrNICmp("HELLO world", "hello there", 6));
    EXPECT_NE(0, StrNICmp("HELLO world", "hello there", 7));
    EXPECT_EQ(0, StrNICmp("abc", "abd", 0));
    // A terminator inside the count ends the comparison.
    EXPECT_EQ(0, StrNICmp("ab", "AB", 10));
    EXPECT_LT(StrNICmp("ab", "abc", 10), 0);
}

TEST(StringUtilities, PrefixTests)
{
    struct Case
    {
        const char* text;
        const char* prefix;
        bool exact;
        bool folded;
    };
    const Case cases[] = {
        {"-batchmode", "-batch", true, true},
        {"-BatchMode", "-batch", false, true},
        {"abc", "", true, true},
        {"", "a", false, false},
        {"ab", "abc", false, false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.exact, BeginsWith(c.text, c.prefix)) << c.text << " / " << c.prefix;
        EXPECT_EQ(c.folded, BeginsWithCaseInsensitive(c.text, c.prefix)) << c.text << " / " << c.prefix;
    }
}

TEST(StringUtilities, SuffixTests)
{
    EXPECT_FALSE(EndsWith("abc", 3, "abcd", 4));
    EXPECT_TRUE(EndsWith("abc", 3, "", 0));
    EXPECT_TRUE(EndsWith("", 0, "", 0));
    EXPECT_TRUE(EndsWith("scene.zanth", 11, ".zanth", 6));
    EXPECT_FALSE(EndsWith("scene.ZANTH", 11, ".zanth", 6));
    EXPECT_TRUE(EndsWithCaseInsensitive("scene.ZANTH", 11, ".zanth", 6));
    EXPECT_FALSE(EndsWithCaseInsensitive("scene.ZANTX", 11, ".zanth", 6));
    EXPECT_FALSE(EndsWithCaseInsensitive("ab", 2, "xab", 3));
    // The lengths need not stop at a terminator: the compared range holds a pair of NULs, which
    // ends the comparison as a match.
    const char text[] = {'a', '\0', 'x'};
    const char suffix[] = {'a', '\0', 'y'};
    EXPECT_TRUE(EndsWithCaseInsensitive(text, 3, suffix, 3));
    EXPECT_FALSE(EndsWith(text, 3, suffix, 3));
}

TEST(StringUtilities, NumberStringRecognition)
{
    const char* numbers[] = {"12", "-1.5", "+3,25", "7.", ".5", "0", "-0"};
    const char* notNumbers[] = {"", "+", "-.", "1.2.3", "1-2", " 1", "1e5", "1,2.3", "12 ", "--1", "0x10"};
    for (const char* text : numbers)
    {
        EXPECT_TRUE(IsNumberString(text)) << text;
        EXPECT_TRUE(IsNumberString(std::string(text))) << text;
    }
    for (const char* text : notNumbers)
    {
        EXPECT_FALSE(IsNumberString(text)) << text;
        EXPECT_FALSE(IsNumberString(std::string(text))) << text;
    }
    // A standard string is judged by its whole length, embedded NUL included.
    EXPECT_FALSE(IsNumberString(std::string("12\0" "3", 4)));
}

TEST(StringUtilities, IsNotSpaceRejectsTheSixWhiteSpaceBytes)
{
    for (int c = 0; c < 256; ++c)
    {
        bool space = c == 32 || (c >= 9 && c <= 13);
        EXPECT_EQ(!space, IsNotSpace(static_cast<char>(c))) << c;
    }
}

TEST(StringUtilities, HashStringMatchesItsDefinition)
{
    // The empty text is the final mix applied to the offset basis alone.
    uint32_t h = 0x811C9DC5u;
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    EXPECT_EQ(h, HashString(""));

    // "a" (0x61): (0x811C9DC5 ^ 0x61) * 16777619 = 0xE40C292C, then the mix.
    uint32_t a = 0xE40C292Cu;
    a += a << 13;
    a ^= a >> 7;
    a += a << 3;
    a ^= a >> 17;
    a += a << 5;
    EXPECT_EQ(a, HashString("a"));

    // A byte of 0x80 or more enters sign-extended: 0x811C9DC5 ^ 0xFFFFFF80 = 0x7EE36245.
    uint32_t high = 0x7EE36245u * 16777619u;
    high += high << 13;
    high ^= high >> 7;
    high += high << 3;
    high ^= high >> 17;
    high += high << 5;
    EXPECT_EQ(high, HashString("\x80"));
    EXPECT_NE(HashString("Horizontal"), HashString("Vertical"));
}

TEST(StringUtilities, IntegerConversionsFollowThirtyTwoBitRules)
{
    EXPECT_EQ(42, StringToInt("42"));
    EXPECT_EQ(-17, StringToInt("  -17abc"));
    EXPECT_EQ(0, StringToInt("abc"));
    EXPECT_EQ(2147483647, StringToInt("3000000000"));
    EXPECT_EQ(-2147483647 - 1, StringToInt("-3000000000"));

    EXPECT_EQ(4000000000u, StringToUInt("4000000000"));
    EXPECT_EQ(0xFFFFFFFFu, StringToUInt("-1"));
    EXPECT_EQ(0xFFFFFFFFu, StringToUInt("4294967296"));
    EXPECT_EQ(1u, StringToUInt("-4294967295"));
    EXPECT_EQ(0u, StringToUInt("- 5"));
    EXPECT_EQ(7u, StringToUInt(" +7"));
    EXPECT_EQ(0u, StringToUInt(""));

    EXPECT_EQ(18446744073709551615ull, StringToUInt64("18446744073709551615"));
    EXPECT_EQ(0ull, StringToUInt64("x1"));
}

TEST(StringUtilities, StringToFloatParsesSignDigitsAndFraction)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    const Case cases[] = {
        {"-12.5x", -12.5f, 5}, {"3", 3.0f, 1},    {"abc", 0.0f, 0},   {"+0.25", 0.25f, 5},
        {"7.", 7.0f, 2},       {"1e5", 1.0f, 1},  {"2,5", 2.0f, 1},   {" 4", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        int consumed = -1;
        EXPECT_EQ(c.value, StringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    float negativeZero = StringToFloat("-");
    EXPECT_EQ(0.0f, negativeZero);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_EQ(0.1f, StringToFloat("0.1"));
}

TEST(StringUtilities, NumbersToText)
{
    EXPECT_EQ("-5", IntToString(-5));
    EXPECT_EQ("4294967295", UIntToString(0xFFFFFFFFu));
    EXPECT_EQ("-9223372036854775808", Int64ToString(INT64_MIN));
    EXPECT_EQ("18446744073709551615", UInt64ToString(UINT64_MAX));
    EXPECT_EQ("1.500000", DoubleToString(1.5));
    // The 255-byte buffer cuts very long output at 254 characters.
    EXPECT_EQ(254u, DoubleToString(1e300).size());
}

TEST(StringUtilities, FloatToStringNamesTheSpecialValues)
{
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ("Infinity", FloatToString(infinity, "%f"));
    EXPECT_EQ("Infinity", FloatToString(infinity, "%.3e"));
    EXPECT_EQ("-Infinity", FloatToString(-infinity, "%g"));
    EXPECT_EQ("NaN", FloatToString(std::numeric_limits<float>::quiet_NaN(), "%f"));
    EXPECT_EQ("0.25", FloatToString(0.25f, "%g"));
    EXPECT_EQ("3.40282e+38", FloatToString(std::numeric_limits<float>::max(), "%g"));
}

TEST(StringUtilities, FormatStringCutsOutputAt10239Bytes)
{
    std::string longText(20000, 'x');
    std::string formatted = FormatString("%s", longText.c_str());
    EXPECT_EQ(10239u, formatted.size());
    EXPECT_EQ(std::string(10239, 'x'), formatted);
    EXPECT_EQ("7 items in 'bag'", FormatString("%d items in '%s'", 7, "bag"));
    EXPECT_EQ("level3", FormatThroughList("level%d", 3));
}

TEST(StringUtilities, FormatBufferReportsTheFullLength)
{
    char buffer[8];
    EXPECT_EQ(11, FormatBuffer(buffer, sizeof(buffer), "%s", "hello world"));
    EXPECT_STREQ("hello w", buffer);
    EXPECT_EQ(11, LengthThroughList("%s %s", "hello", "world"));
    EXPECT_EQ(0, LengthThroughList("%s", ""));
}

TEST(StringUtilities, FormatBytesPicksTheUnit)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {-1, "Unknown"},          {0, "0 B"},
        {511, "511 B"},           {512, "0.5 KB"},
        {524287, "512.0 KB"},     {524288, "0.5 MB"},
        {536870911, "512.0 MB"},  {536870912, "0.50 GB"},
        {int64_t(3) << 40, "3072.00 GB"},
    };
    for (const Case& c : cases)
    {
        InlineString text = FormatBytes(c.bytes);
        EXPECT_EQ(c.text, std::string(text.c_str())) << c.bytes;
        EXPECT_EQ(kMemString, text.get_memory_label());
    }
}

TEST(StringUtilities, HexTextRoundTrips)
{
    const uint8_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF};
    EXPECT_EQ("00017f80abff", BytesToHexString(bytes, sizeof(bytes)));

    char output[6] = {'#', '#', '#', '#', '#', '#'};
    BytesToHexString(bytes + 4, 2, output);
    EXPECT_EQ(std::string("abff##"), std::string(output, 6));

    uint8_t parsed[6] = {};
    EXPECT_EQ(6u, HexStringToBytes("00017F80aBfF", 6, parsed));
    EXPECT_EQ(0, memcmp(bytes, parsed, sizeof(bytes)));

    uint8_t digest16[16];
    uint8_t digest20[20];
    for (int i = 0; i < 20; ++i)
    {
        if (i < 16)
            digest16[i] = static_cast<uint8_t>(i * 17);
        digest20[i] = static_cast<uint8_t>(255 - i);
    }
    EXPECT_EQ("00112233445566778899aabbccddeeff", DigestToHexString(digest16));
    EXPECT_EQ("fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0efeeedec", DigestToHexString(digest20));
}

TEST(StringUtilities, ConcatenationAndJoining)
{
    EXPECT_EQ("Default-Material (Instance)", ConcatCStrings("Default-Material", " (Instance)"));
    EXPECT_EQ("ab", ConcatCStrings(std::string("a"), "b"));
    EXPECT_EQ("ab", ConcatCStrings("a", std::string("b")));
    EXPECT_EQ("", ConcatCStrings("", ""));

    const TempLabelledString slash("/");
    EXPECT_EQ("Assets/Scenes", JoinWithSeparator("Assets", slash, "Scenes"));
    EXPECT_EQ("Scenes", JoinWithSeparator("", slash, "Scenes"));
    EXPECT_EQ("Assets", JoinWithSeparator("Assets", slash, ""));
    EXPECT_EQ("", JoinWithSeparator("", slash, ""));
}

TEST(StringUtilities, SignsOfComparisonsMatchStandardOrdering)
{
    const char* texts[] = {"", "a", "A", "ab", "b", "\x80", "Z", "z", "["};
    for (const char* a : texts)
    {
        for (const char* b : texts)
            EXPECT_EQ(SignOf(strcmp(a, b)), SignOf(StrCmp(a, b))) << a << " / " << b;
    }
}
