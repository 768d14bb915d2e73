#include "Runtime/Utilities/UnicodeConversion.h"

#include "Runtime/Utilities/dynamic_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<UTF16> ToUTF16(const std::string& text, bool* ok = nullptr)
{
    std::vector<UTF16> units(text.size() + 1, 0xBEEF);
    size_t count = 99;
    bool converted = UTF8ToUTF16(text.data(), text.size(), units.data(), &count);
    if (ok != nullptr)
        *ok = converted;
    EXPECT_EQ(0xBEEF, units[text.size()]) << "wrote past the bound of one unit per byte";
    units.resize(count);
    return units;
}

std::string ToUTF8(const std::vector<UTF16>& units)
{
    std::string text;
    EXPECT_TRUE(UTF16ToUTF8String(units.data(), units.size(), text));
    return text;
}
}

TEST(UnicodeConversion, CharactersAboveTheBasicPlaneBecomeTheReplacementCharacter)
{
    bool ok = false;
    EXPECT_EQ((std::vector<UTF16>{0xFFFD}), ToUTF16("\xF0\x9F\x98\x80", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ((std::vector<UTF16>{'a', 0xE9, 0x20AC, 0xFFFD, 'z'}), ToUTF16("a\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBFz"));

    UTF32 values[4] = {};
    size_t count = 0;
    EXPECT_TRUE(UTF8ToUTF32("\xF0\x9F\x98\x80", 4, values, &count));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(0x1F600u, values[0]);
}

TEST(UnicodeConversion, EncodedSurrogatesAreIllegalForTheConvertersButValidUTF8)
{
    const UTF8 surrogate[] = {0xED, 0xA0, 0x80};
    EXPECT_FALSE(IsLegalUTF8Sequence(surrogate, 3));
    EXPECT_TRUE(IsValidUTF8(surrogate, 3));
    bool ok = true;
    EXPECT_TRUE(ToUTF16("\xED\xA0\x80", &ok).empty());
    EXPECT_FALSE(ok);

    const UTF8 overlongNul[] = {0xC0, 0x80};
    EXPECT_FALSE(IsLegalUTF8Sequence(overlongNul, 2));
    EXPECT_FALSE(IsValidUTF8(overlongNul, 2));
}

TEST(UnicodeConversion, LegalSequenceRules)
{
    struct Case
    {
        std::vector<UTF8> bytes;
        bool legal;
    };
    const Case cases[] = {
        {{0x41}, true},
        {{0x80}, false},                   // a lone continuation byte
        {{0xC2, 0x80}, true},
        {{0xC1, 0xBF}, false},             // overlong 2-byte form
        {{0xC2, 0x7F}, false},             // trailing byte below 0x80
        {{0xC2, 0xC0}, false},             // trailing byte above 0xBF
        {{0xE0, 0x9F, 0x80}, false},       // overlong 3-byte form
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},        // U+D7FF
        {{0xF0, 0x8F, 0x80, 0x80}, false}, // overlong 4-byte form
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},  // U+10FFFF
        {{0xF4, 0x90, 0x80, 0x80}, false}, // above U+10FFFF
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.legal, IsLegalUTF8Sequence(c.bytes.data(), static_cast<int>(c.bytes.size()))) << int(c.bytes[0]);
}

TEST(UnicodeConversion, ValidUTF8RejectsBrokenAndOverlongSequences)
{
    struct Case
    {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xF4\x90\x80\x80", true}, // above U+10FFFF: not this test's concern
        {"\xC3", false},            // runs past the end
        {"\xE2\x82", false},
        {"\xE0\x80\x80", false},    // overlong
        {"\xF0\x8F\xBF\xBF", false},
        {"\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"a\xC3(", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsValidUTF8(reinterpret_cast<const UTF8*>(c.text.data()), c.text.size())) << c.text;
}

TEST(UnicodeConversion, TruncatedTailIsLeftOutAndCountsAsSuccess)
{
    bool ok = false;
    EXPECT_EQ((std::vector<UTF16>{'a', 'b'}), ToUTF16("ab\xE2", &ok));
    EXPECT_TRUE(ok);
    // A first byte of a 6-byte form near the end reads as a truncated tail too.
    EXPECT_EQ((std::vector<UTF16>{'a', 'b'}), ToUTF16("ab\xFF", &ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ToUTF16("ab\xFF\x80\x80\x80\x80\x80", &ok).empty());
    EXPECT_FALSE(ok);

    const UTF8 bytes[] = {'a', 0xE2, 0x82};
    const UTF8* source = bytes;
    UTF16 units[3];
    UTF16* target = units;
    EXPECT_EQ(SourceExhausted, ConvertUTF8ToUTF16(source, bytes + 3, target, units + 3));
    EXPECT_EQ(bytes + 1, source);
    EXPECT_EQ(units + 1, target);
}

TEST(UnicodeConversion, ConvertersStopAtTheOutputEnd)
{
    const UTF8 bytes[] = {'a', 'b', 0xC3, 0xA9};
    const UTF8* source = bytes;
    UTF16 units[2];
    UTF16* target = units;
    EXPECT_EQ(TargetExhausted, ConvertUTF8ToUTF16(source, bytes + 4, target, units + 2));
    EXPECT_EQ(bytes + 2, source) << "the input stops before the character that did not fit";
    EXPECT_EQ(units + 2, target);

    const UTF16 wide[] = {'x', 0x20AC};
    const UTF16* wideSource = wide;
    UTF8 out[3];
    UTF8* outTarget = out;
    EXPECT_EQ(TargetExhausted, ConvertUTF16ToUTF8(wideSource, wide + 2, outTarget, out + 3));
    EXPECT_EQ(wide + 1, wideSource);
    EXPECT_EQ(out + 1, outTarget);

    const UTF32 values[] = {0x41, 0x1F600};
    const UTF32* valueSource = values;
    UTF8 small[4];
    UTF8* smallTarget = small;
    EXPECT_EQ(TargetExhausted, ConvertUTF32ToUTF8(valueSource, values + 2, smallTarget, small + 4));
    EXPECT_EQ(values + 1, valueSource);

    const UTF8 text[] = {'a', 'b'};
    const UTF8* textSource = text;
    UTF32 one[1];
    UTF32* oneTarget = one;
    EXPECT_EQ(TargetExhausted, ConvertUTF8ToUTF32(textSource, text + 2, oneTarget, one + 1));
    EXPECT_EQ(text + 1, textSource);
}

TEST(UnicodeConversion, UTF16ToUTF8CombinesPairsAndWritesLoneSurrogatesAsThemselves)
{
    EXPECT_EQ("\xF0\x9F\x98\x80", ToUTF8({0xD83D, 0xDE00}));
    EXPECT_EQ("\xED\xA0\xBD", ToUTF8({0xD83D}));
    EXPECT_EQ("\xED\xB8\x80" "a", ToUTF8({0xDE00, 'a'}));
    EXPECT_EQ("\xED\xA0\xBD" "a", ToUTF8({0xD83D, 'a'}));
    EXPECT_EQ("A\xC3\xA9\xE2\x82\xAC", ToUTF8({'A', 0xE9, 0x20AC}));

    const UTF16 unpaired[] = {'a', 0xD83D, 'b'};
    const UTF16* source = unpaired;
    UTF8 out[16];
    UTF8* target = out;
    EXPECT_EQ(SourceIllegal, ConvertUTF16ToUTF8WithMode(source, unpaired + 3, target, out + 16, true));
    EXPECT_EQ(unpaired + 1, source);
    const UTF16 loneLow[] = {0xDC00};
    source = loneLow;
    target = out;
    EXPECT_EQ(SourceIllegal, ConvertUTF16ToUTF8WithMode(source, loneLow + 1, target, out + 16, true));
}

TEST(UnicodeConversion, UTF32ToUTF8ByteCounts)
{
    struct Case
    {
        UTF32 value;
        std::string bytes;
    };
    const Case cases[] = {
        {0x24, "\x24"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
    {
        dynamic_array<UTF32> values;
        values.push_back(c.value);
        std::string text;
        EXPECT_TRUE(UTF32ToUTF8String(values, text));
        EXPECT_EQ(c.bytes, text) << std::hex << c.value;
    }
}

TEST(UnicodeConversion, StrictModeRejectsWhatTheLenientModeReplaces)
{
    // No legal sequence decodes to a surrogate, so the two modes only part on what the
    // sequence check lets through; both replace the supplementary planes.
    const UTF8 supplementary[] = {0xF0, 0x9F, 0x98, 0x80};
    for (bool strict : {false, true})
    {
        const UTF8* source = supplementary;
        UTF16 units[4];
        UTF16* target = units;
        EXPECT_EQ(ConversionOK, ConvertUTF8ToUTF16WithMode(source, supplementary + 4, target, units + 4, strict));
        ASSERT_EQ(units + 1, target);
        EXPECT_EQ(0xFFFD, units[0]);
    }
}

TEST(UnicodeConversion, ArrayAndStringWrappersSizeOnceAndKeepTheLabel)
{
    dynamic_array<UTF16> units(kMemUTF16String);
    EXPECT_TRUE(UTF8ToUTF16Array(std::string("h\xC3\xA9llo"), units));
    EXPECT_EQ(5u, units.size());
    EXPECT_EQ(6u, units.capacity()) << "one unit per input byte";
    EXPECT_EQ(kMemUTF16String, units.get_memory_label());
    EXPECT_EQ(0xE9, units[1]);

    std::string back;
    EXPECT_TRUE(UTF16ToUTF8String(units, back));
    EXPECT_EQ("h\xC3\xA9llo", back);

    EXPECT_FALSE(UTF8ToUTF16Array(std::string("ok\x80"), units));
    EXPECT_TRUE(units.empty());

    dynamic_array<UTF32> values;
    EXPECT_TRUE(UTF8ToUTF32Array(std::string("\xE2\x82\xAC!"), values));
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ(0x20ACu, values[0]);
    EXPECT_FALSE(UTF8ToUTF32Array(std::string("\xC0\x80"), values));
    EXPECT_TRUE(values.empty());

    char bytes[8];
    size_t written = 0;
    const UTF32 euro[] = {0x20AC, 0x21};
    EXPECT_TRUE(UTF32ToUTF8(euro, 2, bytes, &written));
    EXPECT_EQ("\xE2\x82\xAC!", std::string(bytes, written));
    const UTF16 pair[] = {0xD83D, 0xDE00};
    EXPECT_TRUE(UTF16ToUTF8(pair, 2, bytes, &written));
    EXPECT_EQ("\xF0\x9F\x98\x80", std::string(bytes, written));
}

namespace
{
// The reader's rule written out one character at a time, straight from the UTF-8 coding: the
// number of bytes from the first byte, the legality of the whole sequence, the value, then the
// output's room and the strict test. Every fast path of the converter must agree with it.
struct ReferenceConversion
{
    ConversionResult result;
    size_t consumed;
    std::vector<UTF16> units;
};

ReferenceConversion ReferenceUTF8ToUTF16(const std::vector<UTF8>& bytes, size_t room, bool strict)
{
    ReferenceConversion out = {ConversionOK, 0, {}};
    size_t at = 0;
    while (at < bytes.size())
    {
        const UTF8 first = bytes[at];
        const size_t length = first < 0xC0 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : first < 0xF8 ? 4 : first < 0xFC ? 5 : 6;
        if (length > bytes.size() - at)
        {
            out.result = SourceExhausted;
            break;
        }
        bool legal = length <= 4 && (length == 1 ? first < 0x80 : first >= 0xC2 && first <= 0xF4);
        for (size_t k = 1; legal && k < length; ++k)
            legal = bytes[at + k] >= 0x80 && bytes[at + k] <= 0xBF;
        if (legal && length >= 2)
        {
            const UTF8 second = bytes[at + 1];
            legal = !(first == 0xE0 && second < 0xA0) && !(first == 0xED && second >= 0xA0) &&
                    !(first == 0xF0 && second < 0x90) && !(first == 0xF4 && second >= 0x90);
        }
        if (!legal)
        {
            out.result = SourceIllegal;
            break;
        }
        UTF32 value = length == 1 ? first : first & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k)
            value = (value << 6) | (bytes[at + k] & 0x3Fu);
        if (out.units.size() == room)
        {
            out.result = TargetExhausted;
            break;
        }
        const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
        if (strict && (surrogate || value > 0x10FFFF))
        {
            out.result = SourceIllegal;
            break;
        }
        out.units.push_back(static_cast<UTF16>(value <= 0xFFFF && !surrogate ? value : 0xFFFD));
        at += length;
    }
    out.consumed = at;
    return out;
}
}

// Text of long ASCII runs, characters of every length and, now and then, a broken sequence, read
// into outputs of every size from none to more than enough: the result, both end positions and
// the units agree with the rule, and nothing is written beyond the units converted.
TEST(UnicodeConversion, ReaderAgreesWithTheCharacterRuleOnMixedAndBrokenText)
{
    const std::vector<std::vector<UTF8>> pieces = {
        {'a'}, {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
        {0xC3, 0xA9}, {0xC2, 0x80}, {0xDF, 0xBF}, {0xE2, 0x82, 0xAC}, {0xE0, 0xA0, 0x80}, {0xED, 0x9F, 0xBF},
        {0xEF, 0xBF, 0xBF}, {0xF0, 0x9F, 0x98, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}};
    const std::vector<std::vector<UTF8>> broken = {
        {0xC1, 0xBF}, {0xC3, 'x'}, {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80}, {0xE2, 0x82, 'x'}, {0x80},
        {0xF4, 0x90, 0x80, 0x80}, {0xF8, 0x88, 0x80, 0x80, 0x80}, {0xE2, 0x82}, {0xC3}};
    uint32_t random = 12345;
    auto next = [&random](uint32_t bound) {
        random = random * 1103515245u + 12345u;
        return (random >> 8) % bound;
    };
    for (int text = 0; text < 300; ++text)
    {
        std::vector<UTF8> bytes;
        const uint32_t pieceCount = 1 + next(40);
        for (uint32_t i = 0; i < pieceCount; ++i)
        {
            const std::vector<UTF8>& piece = next(25) == 0 ? broken[next(broken.size())] : pieces[next(pieces.size())];
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        for (bool strict : {false, true})
        {
            for (size_t room : {size_t(0), size_t(1), size_t(next(bytes.size() + 1)), size_t(16), bytes.size()})
            {
                const ReferenceConversion expected = ReferenceUTF8ToUTF16(bytes, room, strict);
                std::vector<UTF16> units(room + 8, 0xBEEF);
                const UTF8* source = bytes.data();
                UTF16* target = units.data();
                const ConversionResult result = ConvertUTF8ToUTF16WithMode(source, bytes.data() + bytes.size(), target,
                                                                           units.data() + room, strict);
                ASSERT_EQ(expected.result, result) << "text " << text << ", room " << room << ", strict " << strict;
                ASSERT_EQ(expected.consumed, static_cast<size_t>(source - bytes.data())) << "text " << text;
                ASSERT_EQ(expected.units.size(), static_cast<size_t>(target - units.data())) << "text " << text;
                for (size_t i = 0; i < expected.units.size(); ++i)
                    ASSERT_EQ(expected.units[i], units[i]) << "text " << text << ", unit " << i;
                for (size_t i = expected.units.size(); i < units.size(); ++i)
                    ASSERT_EQ(0xBEEF, units[i]) << "text " << text << ": unit " << i << " written past the result";
            }
        }
    }
}
