#include "Runtime/Utilities/StringSplitting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
typedef std::vector<std::string> SplitParts;

TEST(StringSplitting, TrimStringRemovesSetBytesAtBothEnds)
{
    EXPECT_EQ("x y", TrimString("  x y  ", " "));
    EXPECT_EQ("", TrimString("   ", " "));
    EXPECT_EQ("", TrimString("", " "));
    EXPECT_EQ("a\tb", TrimString("\r\n a\tb\t \n", " \t\r\n"));
    EXPECT_EQ("  ", TrimString("  x", "x"));
}

TEST(StringSplitting, RemoveWhitespaceDropsBytesNineToThirteenAndSpace)
{
    EXPECT_EQ("abc", RemoveWhitespace(" a\tb\nc\v\f\r "));
    EXPECT_EQ("plain", RemoveWhitespace("plain"));
    // Byte 8 and 14 are no white space.
    EXPECT_EQ(std::string("\x08x\x0e"), RemoveWhitespace("\x08 x\x0e"));
}

TEST(StringSplitting, SplitStringDropsEmptyPiecesAndHonoursTheMaximum)
{
    struct SplitCase
    {
        const char* text;
        int maxParts;
        SplitParts expected;
    };
    const SplitCase cases[] = {
        {",a,,b,", 0, {"a", "b"}},
        {",a,,b,", 2, {"a", ",b,"}},
        {",a,,b,", 1, {",a,,b,"}},
        {"a,b,c", 0, {"a", "b", "c"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"", 0, {}},
        {",,,", 0, {}},
        {"abc", 0, {"abc"}},
        {"", 1, {}},
    };
    for (const SplitCase& c : cases)
    {
        SplitParts parts;
        SplitString(c.text, ',', parts, c.maxParts);
        EXPECT_EQ(c.expected, parts) << "'" << c.text << "' max " << c.maxParts;
    }

    SplitParts appended = {"kept"};
    SplitString("x;y", ';', appended);
    EXPECT_EQ((SplitParts{"kept", "x", "y"}), appended);

    const char text[] = "/a//bc/";
    EXPECT_EQ((SplitParts{"a", "bc"}), SplitString(text, sizeof(text) - 1, '/'));
    EXPECT_EQ((SplitParts{"a"}), SplitString(text, 3, '/'));
}

TEST(StringSplitting, SplitStringByAnyEndsPiecesAtEverySeparatorOfTheSet)
{
    SplitParts parts;
    SplitStringByAny("a b,c;;d", " ,;", parts);
    EXPECT_EQ((SplitParts{"a", "b", "c", "d"}), parts);

    SplitParts limited;
    SplitStringByAny(";a b,c", " ,;", limited, 2);
    EXPECT_EQ((SplitParts{"a", "b,c"}), limited);
}

TEST(StringSplitting, SplitArgumentsGroupsQuotedTextAndRemovesQuotes)
{
    struct ArgumentsCase
    {
        const char* line;
        SplitParts expected;
    };
    const ArgumentsCase cases[] = {
        {" one \"two three\"  four", {"one", "two three", "four"}},
        {"a\"b c\"d", {"ab cd"}},
        {"x \"unclosed rest", {"x", "unclosed rest"}},
        {"\t\n", {}},
        {"", {}},
        {"\"\"", {""}},
        {"back\\slash \\\"q", {"back\\slash", "\\q"}},
    };
    for (const ArgumentsCase& c : cases)
    {
        SplitParts arguments;
        SplitArguments(c.line, arguments);
        EXPECT_EQ(c.expected, arguments) << "'" << c.line << "'";
    }
}

TEST(StringSplitting, ReplaceStringNeverSearchesItsReplacements)
{
    struct ReplaceCase
    {
        const char* text;
        const char* search;
        const char* replacement;
        size_t start;
        const char* expected;
    };
    const ReplaceCase cases[] = {
        {"aaa", "aa", "b", 0, "ba"},
        {"abab", "ab", "abab", 0, "abababab"},
        {"a.b.c", ".", "/", 0, "a/b/c"},
        {"a.b.c", ".", "/", 2, "a.b/c"},
        {"xyxy", "xy", "", 1, "xy"},
        {"hello", "", "X", 0, "hello"},
        {"hello", "l", "LL", 0, "heLLLLo"},
        {"abc", "b", "x", 10, "abc"},
        {"abc", "zz", "x", 0, "abc"},
    };
    for (const ReplaceCase& c : cases)
    {
        std::string text = c.text;
        ReplaceString(text, c.search, c.replacement, c.start);
        EXPECT_EQ(c.expected, text) << "'" << c.text << "' '" << c.search << "' -> '" << c.replacement << "'";

        LabelledString labelled = c.text;
        ReplaceString(labelled, c.search, c.replacement, c.start);
        EXPECT_EQ(c.expected, std::string(labelled.c_str()));

        TempLabelledString temporary = c.text;
        ReplaceString(temporary, c.search, c.replacement, c.start);
        EXPECT_EQ(c.expected, std::string(temporary.c_str()));
    }
}

TEST(StringSplitting, EscapeAndUnescapeLineBreaksAndBackslashes)
{
    std::string text = "a\r\nb\\c\td";
    EscapeString(text);
    EXPECT_EQ("a\\r\\nb\\\\c\td", text);
    UnescapeString(text);
    EXPECT_EQ("a\r\nb\\c\td", text);

    struct UnescapeCase
    {
        const char* input;
        const char* expected;
    };
    const UnescapeCase cases[] = {
        {"\\nx\\q", "\nxq"},
        {"end\\", "end\\"},
        {"\\\\n", "\\n"},
        {"\\r\\r", "\r\r"},
        {"none", "none"},
        {"\\", "\\"},
    };
    for (const UnescapeCase& c : cases)
    {
        std::string value = c.input;
        UnescapeString(value);
        EXPECT_EQ(c.expected, value) << "'" << c.input << "'";
    }
}

TEST(StringSplitting, FormatIndexedArgsExpandsNumberedPlaceholders)
{
    EXPECT_EQ("Hello A, B{!}", FormatIndexedArgs("Hello {0}, {1}{{!}}", "A", "B"));
    EXPECT_EQ("x", FormatIndexedArgs("{5}x", "only"));
    EXPECT_EQ("aZ", FormatIndexedArgs("a{0", "Z"));
    EXPECT_EQ("a", FormatIndexedArgs("a{x", "any"));
    EXPECT_EQ("B!", FormatIndexedArgs("{12}!", "A", "B"));
    EXPECT_EQ("} a", FormatIndexedArgs("} {0}", "a"));
    EXPECT_EQ("a{", FormatIndexedArgs("a{{", "x"));
    EXPECT_EQ("{0} stays", FormatIndexedArgs("{0} stays"));
    EXPECT_EQ("9", FormatIndexedArgs("{9}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"));
    // The argument list ends at the first missing argument.
    EXPECT_EQ("a-", FormatIndexedArgs("{0}-{2}", "a", nullptr, "c"));
}

TEST(StringSplitting, FormatIndexedArgsHoldsRepeatedLongArguments)
{
    // Format and argument together are far below 2000 bytes, the expansion far above it.
    std::string format;
    for (int i = 0; i < 300; ++i)
        format += "{0}";
    const std::string argument(100, 'q');
    std::string result = FormatIndexedArgs(format.c_str(), argument.c_str());
    ASSERT_EQ(30000u, result.size());
    EXPECT_EQ(std::string(30000, 'q'), result);

    // Just around the stack buffer's size.
    const std::string big(1999, 'z');
    EXPECT_EQ(big + "|" + big, FormatIndexedArgs("{0}|{0}", big.c_str()));
}

TEST(StringSplitting, HasUrlSchemeNeedsLettersThenSchemeSeparator)
{
    struct SchemeCase
    {
        const char* text;
        bool expected;
    };
    const SchemeCase cases[] = {
        {"abc://x", true}, {"c:/x", false}, {"file:///", true}, {"1ab://", false}, {"://x", false},
        {"http:/", false}, {"", false},      {"ht-tp://x", false}, {"HTTPS://x", true},
    };
    for (const SchemeCase& c : cases)
        EXPECT_EQ(c.expected, HasUrlScheme(c.text)) << "'" << c.text << "'";
}

TEST(StringSplitting, ScrambleBytesMixesIndexAndKey)
{
    const uint8_t key[] = {0x10, 0xFF};
    const uint8_t input[] = {0x00, 0x00, 0xAA, 0x01};
    uint8_t output[4] = {};
    ScrambleBytes(key, 2, input, 4, output);
    // ((i + key[i % 2]) & 0xFF) ^ input[i], worked out by hand.
    const uint8_t expected[] = {0x10, 0x00, 0xB8, 0x03};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], output[i]) << i;

    uint8_t roundTrip[4] = {};
    ScrambleBytes(key, 2, output, 4, roundTrip);
    EXPECT_EQ(0, memcmp(input, roundTrip, 4));

    // Without a key only the index is mixed in.
    uint8_t noKey[4] = {};
    ScrambleBytes(nullptr, 0, input, 4, noKey);
    const uint8_t expectedNoKey[] = {0x00, 0x01, 0xA8, 0x02};
    EXPECT_EQ(0, memcmp(expectedNoKey, noKey, 4));
}

TEST(StringSplitting, ScrambleHexRoundTripsAndWritesLowerCase)
{
    std::string hex;
    ScrambleToHexString("k", std::string("\x00\xF0", 2), hex);
    // byte 0: (0 + 'k') ^ 0 = 0x6b; byte 1: (1 + 'k') ^ 0xF0 = 0x6c ^ 0xF0 = 0x9c.
    EXPECT_EQ("6b9c", hex);

    std::string plain;
    UnscrambleFromHexString("k", "6B9C", plain);
    EXPECT_EQ(std::string("\x00\xF0", 2), plain);

    // Larger than the stack buffer in both directions.
    std::string data;
    for (int i = 0; i < 5000; ++i)
        data.push_back(static_cast<char>(i * 7));
    std::string longHex;
    ScrambleToHexString("secret key", data, longHex);
    ASSERT_EQ(10000u, longHex.size());
    std::string back;
    UnscrambleFromHexString("secret key", longHex, back);
    EXPECT_EQ(data, back);
}

TEST(StringSplitting, UnscrambleStopsAtTheEndOfOddOrEmptyInput)
{
    std::string plain = "stale";
    UnscrambleFromHexString("k", "6b9", plain);
    EXPECT_EQ(std::string("\x00", 1), plain);
    UnscrambleFromHexString("k", "6", plain);
    EXPECT_EQ("", plain);
    UnscrambleFromHexString("", "", plain);
    EXPECT_EQ("", plain);
}

TEST(StringSplitting, UrlToSafeNameBuildsLowerCaseFileNames)
{
    struct SafeNameCase
    {
        const char* url;
        const char* expected;
    };
    const SafeNameCase cases[] = {
        {"Assets/My File.PNG?v=2", "assets-my file_2epng"},
        {"a%2Fb", "a-b"},
        {"a%41", "aa"},
        {"http://host//x", "http_3a-host-x"},
        {"a%", "a_25"},
        {"a%4", "a_254"},
        {"%zz", "_00"},
        {"%3a", "_3a"},
        {"?all gone", ""},
        {"\xC3\xA9", "_c3_a9"},
        {"%C3", "_c3"},
        {"%20%39", " 9"},
    };
    for (const SafeNameCase& c : cases)
        EXPECT_EQ(c.expected, UrlToSafeName(c.url)) << "'" << c.url << "'";
}

TEST(StringSplitting, UnescapeSafeNameDecodesEscapesAndStopsAtTheEnd)
{
    struct UnescapeCase
    {
        std::string input;
        std::string expected;
    };
    const UnescapeCase cases[] = {
        {"my file_2epng", "my file.png"},
        {"a_3a-b", "a:-b"},
        {"_41_4a", "AJ"},
        {"x_", "x "},
        {"x_4", std::string("x\x04")},
        {"x_zz", "x "},
        {"_4z!", std::string("\x04!")},
        {"plain", "plain"},
    };
    for (const UnescapeCase& c : cases)
        EXPECT_EQ(c.expected, UnescapeSafeName(c.input)) << "'" << c.input << "'";

    EXPECT_EQ("assets-my file.png", UnescapeSafeName(UrlToSafeName("Assets/My File.PNG")));
}
} // namespace
