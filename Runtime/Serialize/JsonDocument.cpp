#include "Runtime/Serialize/JsonDocument.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/SerializationMessages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>

#include <rapidjson/memorystream.h>

namespace
{
constexpr size_t kJsonBlockAlignment = 16;

// The whole text's parse hands every number over as its text; a number's own parse has no nesting
// to guard.
constexpr unsigned kJsonNumberTextFlags = kJsonParseFlags | rapidjson::kParseNumbersAsStringsFlag;
constexpr unsigned kJsonNumberFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseFullPrecisionFlag;

typedef rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator> JsonTextReader;

// The parser has checked the number's grammar: a minus, digits, then a fraction or an exponent or
// neither; or NaN or an infinity. True for the decimal forms with a fraction or an exponent, which
// the parser would read as doubles.
bool HasFractionOrExponent(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '.' || c == 'e' || c == 'E')
            return true;
        if (c == 'N' || c == 'I')
            return false;
    }
    return false;
}

// NaN, Inf or Infinity, with a minus or without, and nothing after it: the parser lets a fraction
// or an exponent follow those words, and then fails its own assertion on the digits it has not got.
bool IsNonFiniteWord(const char* text, size_t length, bool& wellFormed)
{
    const size_t first = length > 0 && text[0] == '-' ? 1 : 0;
    if (length <= first || (text[first] != 'N' && text[first] != 'I'))
        return false;
    const std::string_view word(text + first, length - first);
    wellFormed = word == "NaN" || word == "Inf" || word == "Infinity";
    return true;
}

// The fast path: a significand below 2^53 and a power of ten of at most 22 either way are exact
// doubles, so one multiplication or division rounds the value correctly. False when the decimal
// lies outside it.
bool ReadShortDecimal(const char* text, size_t length, double& value)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr uint64_t kExactSignificands = uint64_t(1) << 53;
    const bool negative = text[0] == '-';
    size_t i = negative ? 1 : 0;
    uint64_t significand = 0;
    int power = 0;
    bool fraction = false;
    for (; i < length && text[i] != 'e' && text[i] != 'E'; ++i)
    {
        if (text[i] == '.')
        {
            fraction = true;
            continue;
        }
        significand = significand * 10 + uint64_t(text[i] - '0');
        if (significand >= kExactSignificands)
            return false;
        power -= fraction ? 1 : 0;
    }
    if (i < length)
    {
        const bool below = i + 1 < length && text[i + 1] == '-';
        size_t digit = i + 1 + ((i + 1 < length && (text[i + 1] == '-' || text[i + 1] == '+')) ? 1 : 0);
        int exponent = 0;
        for (; digit < length; ++digit)
        {
            exponent = exponent * 10 + (text[digit] - '0');
            if (exponent > 1000)
                return false;
        }
        power += below ? -exponent : exponent;
    }
    if (power < -22 || power > 22)
        return false;
    const double magnitude =
        power >= 0 ? double(significand) * kPowersOfTen[power] : double(significand) / kPowersOfTen[-power];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The C library's conversion rounds every decimal correctly, zeros to a zero of their sign and
// values below half the smallest subnormal to zero too. False when it did not take the whole text
// (a locale that is not the C one, which it should never meet).
bool ReadDecimal(const char* text, size_t length, double& value)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
        return false;
    char* end = nullptr;
    value = strtod_l(text, &end, cLocale);
    return end == text + length;
}

// The document's own handler, with every number read from its text.
class JsonNumberReadingHandler
{
public:
    explicit JsonNumberReadingHandler(JsonDocument& document) : m_Document(document), m_NumberReader(&m_StackAllocator) {}

    bool Null() { return m_Document.Null(); }
    bool Bool(bool value) { return m_Document.Bool(value); }
    bool Int(int value) { return m_Document.Int(value); }
    bool Uint(unsigned value) { return m_Document.Uint(value); }
    bool Int64(int64_t value) { return m_Document.Int64(value); }
    bool Uint64(uint64_t value) { return m_Document.Uint64(value); }
    bool Double(double value) { return m_Document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        bool wellFormed = false;
        if (IsNonFiniteWord(text, length, wellFormed) && !wellFormed)
            return false;
        double value = 0.0;
        if (HasFractionOrExponent(text, length) &&
            (ReadShortDecimal(text, length, value) || ReadDecimal(text, length, value)))
            return m_Document.Double(value);
        // Whole numbers keep the parser's kinds, and NaN and the infinities its spellings. The text
        // of a number parsed in place ends in whatever follows it.
        rapidjson::MemoryStream number(text, length);
        return !m_NumberReader.Parse<kJsonNumberFlags>(number, m_Document).IsError();
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
    bool StartObject() { return m_Document.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool EndObject(rapidjson::SizeType members) { return m_Document.EndObject(members); }
    bool StartArray() { return m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return m_Document.EndArray(elements); }

private:
    JsonDocument& m_Document;
    JsonTempAllocator m_StackAllocator;
    // One for the whole text, so that its digit stack is allocated once.
    JsonTextReader m_NumberReader;
};

// Populate's generator: the whole text through the handler above.
template<unsigned parseFlags, class InputStream>
struct JsonTextParse
{
    InputStream& stream;
    rapidjson::ParseResult result;

    bool operator()(JsonDocument& document)
    {
        JsonNumberReadingHandler handler(document);
        JsonTempAllocator stackAllocator;
        JsonTextReader reader(&stackAllocator);
        result = reader.Parse<parseFlags>(stream, handler);
        return !result.IsError();
    }
};

template<unsigned parseFlags, class InputStream>
rapidjson::ParseResult ParseJsonStream(JsonDocument& document, InputStream& stream)
{
    JsonTextParse<parseFlags, InputStream> parse{stream, rapidjson::ParseResult()};
    document.Populate(parse);
    return parse.result;
}
} // namespace

rapidjson::ParseResult JsonParse(JsonDocument& document, const char* text)
{
    rapidjson::StringStream stream(text);
    return ParseJsonStream<kJsonNumberTextFlags>(document, stream);
}

rapidjson::ParseResult JsonParse(JsonDocument& document, const char* text, size_t length)
{
    rapidjson::MemoryStream bytes(text, length);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    return ParseJsonStream<kJsonNumberTextFlags>(document, stream);
}

rapidjson::ParseResult JsonParseInsitu(JsonDocument& document, char* text)
{
    rapidjson::InsituStringStream stream(text);
    return ParseJsonStream<kJsonNumberTextFlags | rapidjson::kParseInsituFlag>(document, stream);
}

void JsonAssertionFailed(const char* condition, const char* file, int line)
{
    char message[512];
    std::snprintf(message, sizeof(message), kJsonAssertionFormat, condition, file, line);
    EmitLogMessage(message, 0, file, line, kSerializeLogModeAssertion, 0, 0, 0);
    std::abort();
}

void* JsonTempAllocator::Malloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return AllocateOrEndProcess(size, kJsonBlockAlignment, kMemTempAlloc, __FILE__, __LINE__);
}

void* JsonTempAllocator::Realloc(void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        Free(block);
        return nullptr;
    }
    if (block == nullptr)
        return Malloc(newSize);
    if (void* grown = ReallocWithLabel(block, newSize, kJsonBlockAlignment, kMemTempAlloc, 0, __FILE__, __LINE__))
        return grown;
    // The old block is untouched: the last attempt either succeeds or ends with the memory report.
    void* moved = AllocateOrEndProcess(newSize, kJsonBlockAlignment, kMemTempAlloc, __FILE__, __LINE__);
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    Free(block);
    return moved;
}

void JsonTempAllocator::Free(void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, kMemTempAlloc);
}

void* JsonAllocateObjectStorage(size_t size, size_t alignment)
{
    return AllocateOrEndProcess(size, alignment > kJsonBlockAlignment ? alignment : kJsonBlockAlignment,
                                kMemTempAlloc, __FILE__, __LINE__);
}

void JsonFreeObjectStorage(void* storage)
{
    FreeWithLabel(storage, kMemTempAlloc);
}
