#include "Runtime/Utilities/StringUtilities.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Fixed output buffers: numbers format into 255 bytes, messages into 10240.
const size_t kNumberTextBufferSize = 255;
const size_t kFormatStringBufferSize = 10240;
const char kLowerCaseHexDigits[] = "0123456789abcdef";

inline unsigned char FoldAsciiCaseForCompare(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool IsDecimalDigitForNumberText(char c)
{
    return c >= '0' && c <= '9';
}

inline int HexNibbleValueOfDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c & 0xF;
}

bool IsNumberText(const char* text, size_t length)
{
    if (length == 0)
        return false;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    int digits = 0;
    int separators = 0;
    for (; i < length; ++i)
    {
        char c = text[i];
        if (IsDecimalDigitForNumberText(c))
            ++digits;
        else if ((c == '.' || c == ',') && ++separators == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

std::string FormatNumberText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatNumberText(const char* format, ...)
{
    char buffer[kNumberTextBufferSize];
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (written < 0)
        buffer[0] = '\0';
    return std::string(buffer);
}
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

int StrICmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y)
    {
        unsigned char fx = FoldAsciiCaseForCompare(*x);
        unsigned char fy = FoldAsciiCaseForCompare(*y);
        if (fx != fy || fx == 0)
            return static_cast<int>(fx) - static_cast<int>(fy);
    }
}

int StrNICmp(const char* a, const char* b, size_t count)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char fx = FoldAsciiCaseForCompare(x[i]);
        unsigned char fy = FoldAsciiCaseForCompare(y[i]);
        if (fx != fy || fx == 0)
            return static_cast<int>(fx) - static_cast<int>(fy);
    }
    return 0;
}

bool BeginsWith(const char* text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
    {
        if (text[i] != prefix[i])
            return false;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
    {
        if (FoldAsciiCaseForCompare(static_cast<unsigned char>(text[i])) != FoldAsciiCaseForCompare(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    return suffixLength == 0 || memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (length < suffixLength)
        return false;
    return StrNICmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool IsNumberString(const char* text)
{
    return IsNumberText(text, strlen(text));
}

bool IsNumberString(const std::string& text)
{
    return IsNumberText(text.data(), text.size());
}

bool IsNotSpace(char c)
{
    return !(c == ' ' || (c >= 9 && c <= 13));
}

uint32_t HashString(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (const char* p = text; *p != '\0'; ++p)
    {
        // The byte enters sign-extended: 0x80 and above become 0xFFFFFF80 and above.
        uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
        h = (h ^ b) * 16777619u;
    }
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}

int32_t StringToInt(const char* text)
{
    // strtol saturates at the range of a 32-bit long; the host's long is wider.
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t StringToUInt(const char* text)
{
    // strtoul's rules for a 32-bit unsigned long: a magnitude above its range saturates, a '-'
    // negates modulo 2^32.
    const char* p = text;
    while (*p == ' ' || (*p >= 9 && *p <= 13))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    if (!IsDecimalDigitForNumberText(*p))
        return 0;
    errno = 0;
    unsigned long long magnitude = strtoull(p, nullptr, 10);
    if (errno == ERANGE || magnitude > UINT32_MAX)
        return UINT32_MAX;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

uint64_t StringToUInt64(const char* text)
{
    return strtoull(text, nullptr, 10);
}

float StringToFloat(const char* text, int* consumed)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    double value = 0.0;
    while (IsDecimalDigitForNumberText(*p))
    {
        value = value * 10.0 + static_cast<double>(*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double place = 0.1;
        while (IsDecimalDigitForNumberText(*p))
        {
            value += static_cast<double>(*p - '0') * place;
            place *= 0.1;
            ++p;
        }
    }
    if (consumed != nullptr)
        *consumed = static_cast<int>(p - text);
    if (negative)
        value = -value;
    return static_cast<float>(value);
}

std::string IntToString(int32_t value)
{
    return FormatNumberText("%i", value);
}

std::string UIntToString(uint32_t value)
{
    return FormatNumberText("%u", value);
}

std::string Int64ToString(int64_t value)
{
    return FormatNumberText("%lli", static_cast<long long>(value));
}

std::string UInt64ToString(uint64_t value)
{
    return FormatNumberText("%llu", static_cast<unsigned long long>(value));
}

std::string DoubleToString(double value)
{
    return FormatNumberText("%f", value);
}

std::string FloatToString(float value, const char* format)
{
    if (std::isnan(value))
        return "NaN";
    if (value < -FLT_MAX)
        return "-Infinity";
    if (value > FLT_MAX)
        return "Infinity";
    char buffer[kNumberTextBufferSize];
    int written = snprintf(buffer, sizeof(buffer), format, static_cast<double>(value));
    if (written < 0)
        buffer[0] = '\0';
    return std::string(buffer);
}

std::string FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string result = VFormatString(format, arguments);
    va_end(arguments);
    return result;
}

std::string VFormatString(const char* format, va_list arguments)
{
    char buffer[kFormatStringBufferSize];
    int written = vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (written < 0)
        buffer[0] = '\0';
    return std::string(buffer);
}

int FormatBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int result = VFormatBuffer(buffer, size, format, arguments);
    va_end(arguments);
    return result;
}

int VFormatBuffer(char* buffer, size_t size, const char* format, va_list arguments)
{
    return vsnprintf(buffer, size, format, arguments);
}

int FormattedLength(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    return length < 0 ? -1 : length;
}

InlineString FormatBytes(int64_t bytes)
{
    const double kOneOver1024 = 1.0 / 1024.0;
    char buffer[64];
    if (bytes < 0)
        return InlineString("Unknown", kMemString);
    if (bytes < 512)
        snprintf(buffer, sizeof(buffer), "%lld B", static_cast<long long>(bytes));
    else if (bytes < 512 * 1024)
        snprintf(buffer, sizeof(buffer), "%01.1f KB", static_cast<double>(bytes) * kOneOver1024);
    else if ((bytes >> 10) < 512 * 1024)
        snprintf(buffer, sizeof(buffer), "%01.1f MB", static_cast<double>(bytes >> 10) * kOneOver1024);
    else
        snprintf(buffer, sizeof(buffer), "%01.2f GB", static_cast<double>(bytes >> 20) * kOneOver1024);
    return InlineString(buffer, kMemString);
}

void BytesToHexString(const void* bytes, size_t count, char* output)
{
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        output[2 * i] = kLowerCaseHexDigits[input[i] >> 4];
        output[2 * i + 1] = kLowerCaseHexDigits[input[i] & 0xF];
    }
}

std::string BytesToHexString(const void* bytes, size_t count)
{
    std::string result(count * 2, '\0');
    BytesToHexString(bytes, count, result.data());
    return result;
}

std::string DigestToHexString(const uint8_t (&digest)[16])
{
    return BytesToHexString(digest, sizeof(digest));
}

std::string DigestToHexString(const uint8_t (&digest)[20])
{
    return BytesToHexString(digest, sizeof(digest));
}

size_t HexStringToBytes(const char* text, size_t count, void* output)
{
    uint8_t* out = static_cast<uint8_t*>(output);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((HexNibbleValueOfDigit(text[2 * i]) << 4) | HexNibbleValueOfDigit(text[2 * i + 1]));
    return count;
}

std::string ConcatCStrings(const char* first, const char* second)
{
    size_t firstLength = strlen(first);
    size_t secondLength = strlen(second);
    std::string result;
    result.reserve(firstLength + secondLength);
    result.append(first, firstLength);
    result.append(second, secondLength);
    return result;
}

std::string ConcatCStrings(const std::string& first, const char* second)
{
    size_t secondLength = strlen(second);
    std::string result;
    result.reserve(first.size() + secondLength);
    result.append(first);
    result.append(second, secondLength);
    return result;
}

std::string ConcatCStrings(const char* first, const std::string& second)
{
    size_t firstLength = strlen(first);
    std::string result;
    result.reserve(firstLength + second.size());
    result.append(first, firstLength);
    result.append(second);
    return result;
}

TempLabelledString JoinWithSeparator(const TempLabelledString& first, const TempLabelledString& separator,
                                     const TempLabelledString& second)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    TempLabelledString result;
    result.reserve(first.size() + separator.size() + second.size());
    result.append(first);
    result.append(separator);
    result.append(second);
    return result;
}
