#include "Runtime/Utilities/UnicodeConversion.h"

#include "Runtime/Utilities/dynamic_array.h"

#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZANTH_UNICODE_SSE2 1
#else
#define ZANTH_UNICODE_SSE2 0
#endif

namespace
{
const UTF32 kUnicodeReplacementCharacter = 0xFFFD;
const UTF32 kUnicodeMaxBMP = 0xFFFF;
const UTF32 kUnicodeMaxLegalUTF32 = 0x10FFFF;
const UTF32 kUnicodeHighSurrogateStart = 0xD800;
const UTF32 kUnicodeHighSurrogateEnd = 0xDBFF;
const UTF32 kUnicodeLowSurrogateStart = 0xDC00;
const UTF32 kUnicodeLowSurrogateEnd = 0xDFFF;

// What the accumulation value * 64 + byte over a sequence of n + 1 bytes adds beyond the
// character's value: the sequence's prefix bits.
const UTF32 kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
// The first byte's prefix for sequences of 1 to 4 bytes, indexed by the byte count.
const UTF8 kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

inline int TrailingBytesForUTF8(UTF8 first)
{
    if (first < 0xC0)
        return 0;
    if (first < 0xE0)
        return 1;
    if (first < 0xF0)
        return 2;
    if (first < 0xF8)
        return 3;
    if (first < 0xFC)
        return 4;
    return 5;
}

// Reads one sequence; the caller has checked that it is complete and legal.
inline UTF32 DecodeUTF8Sequence(const UTF8*& source, int trailing)
{
    UTF32 value = 0;
    for (int i = 0; i <= trailing; ++i)
        value = (value << 6) + *source++;
    return value - kOffsetsFromUTF8[trailing];
}

// Writes value in byteCount bytes; the caller has checked the room.
inline void EncodeUTF8Bytes(UTF32 value, int byteCount, UTF8*& target)
{
    for (int i = byteCount - 1; i > 0; --i)
    {
        target[i] = static_cast<UTF8>((value | 0x80) & 0xBF);
        value >>= 6;
    }
    target[0] = static_cast<UTF8>(value | kFirstByteMark[byteCount]);
    target += byteCount;
}

inline ConversionResult ReadUTF8Sequence(const UTF8*& source, const UTF8* sourceEnd, UTF32& value)
{
    int trailing = TrailingBytesForUTF8(*source);
    if (trailing >= sourceEnd - source)
        return SourceExhausted;
    if (!IsLegalUTF8Sequence(source, trailing + 1))
        return SourceIllegal;
    value = DecodeUTF8Sequence(source, trailing);
    return ConversionOK;
}

inline bool IsContinuationByte(UTF8 byte)
{
    return static_cast<UTF8>(byte - 0x80) < 0x40;
}

// Converts what the common cases cover at the source position: a run of ASCII (sixteen bytes at a
// time where both sides have the room), or one legal two- or three-byte sequence. Answers false,
// having converted nothing, for anything else. The caller has checked that the source is not
// exhausted and that the output has room for one unit; nothing is written past the units it
// converts.
inline bool TryConvertCommonUTF8(const UTF8*& source, const UTF8* sourceEnd, UTF16*& target, UTF16* targetEnd)
{
    const UTF8 first = source[0];
    if (first < 0x80)
    {
#if ZANTH_UNICODE_SSE2
        if (sourceEnd - source >= 16 && targetEnd - target >= 16)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
            const unsigned nonAscii = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (nonAscii == 0)
            {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8), _mm_unpackhi_epi8(bytes, zero));
                source += 16;
                target += 16;
                return true;
            }
            // The ASCII bytes before the first other one; the rest of the block is not written.
            const int run = __builtin_ctz(nonAscii);
            for (int i = 0; i < run; ++i)
                target[i] = source[i];
            source += run;
            target += run;
            return true;
        }
#endif
        *target++ = first;
        ++source;
        return true;
    }
    const ptrdiff_t available = sourceEnd - source;
    if (first < 0xE0)
    {
        // 0xC0 and 0xC1 start only overlong forms.
        if (first < 0xC2 || available < 2 || !IsContinuationByte(source[1]))
            return false;
        *target++ = static_cast<UTF16>(((first & 0x1Fu) << 6) | (source[1] & 0x3Fu));
        source += 2;
        return true;
    }
    if (first < 0xF0)
    {
        if (available < 3 || !IsContinuationByte(source[1]) || !IsContinuationByte(source[2]))
            return false;
        // After 0xE0 only overlong forms lie below 0xA0; after 0xED only surrogates lie above it.
        if ((first == 0xE0 && source[1] < 0xA0) || (first == 0xED && source[1] >= 0xA0))
            return false;
        *target++ = static_cast<UTF16>(((first & 0x0Fu) << 12) | ((source[1] & 0x3Fu) << 6) | (source[2] & 0x3Fu));
        source += 3;
        return true;
    }
    return false;
}

inline bool UnicodeCountFitsTimes(size_t count, size_t factor)
{
    return count <= size_t(-1) / factor;
}
}

ConversionResult ConvertUTF8ToUTF16(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF16*& targetStart,
                                    UTF16* targetEnd)
{
    return ConvertUTF8ToUTF16WithMode(sourceStart, sourceEnd, targetStart, targetEnd, false);
}

ConversionResult ConvertUTF8ToUTF16WithMode(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF16*& targetStart,
                                            UTF16* targetEnd, bool strict)
{
    ConversionResult result = ConversionOK;
    const UTF8* source = sourceStart;
    UTF16* target = targetStart;
    while (source < sourceEnd)
    {
        // The common characters first: ASCII runs, and legal two- and three-byte sequences, which
        // always lie in the Basic Multilingual Plane outside the surrogates, so that both modes
        // store their value as it is. Everything else, and a full output, takes the general step
        // below, which decides the result in the reference order.
        if (target < targetEnd && TryConvertCommonUTF8(source, sourceEnd, target, targetEnd))
            continue;

        const UTF8* sequenceStart = source;
        UTF32 value = 0;
        result = ReadUTF8Sequence(source, sourceEnd, value);
        if (result != ConversionOK)
            break;
        if (target >= targetEnd)
        {
            source = sequenceStart;
            result = TargetExhausted;
            break;
        }
        bool surrogate = value >= kUnicodeHighSurrogateStart && value <= kUnicodeLowSurrogateEnd;
        if (strict && (surrogate || value > kUnicodeMaxLegalUTF32))
        {
            source = sequenceStart;
            result = SourceIllegal;
            break;
        }
        *target++ = static_cast<UTF16>(value <= kUnicodeMaxBMP && !surrogate ? value : kUnicodeReplacementCharacter);
    }
    sourceStart = source;
    targetStart = target;
    return result;
}

ConversionResult ConvertUTF16ToUTF8(const UTF16*& sourceStart, const UTF16* sourceEnd, UTF8*& targetStart,
                                    UTF8* targetEnd)
{
    return ConvertUTF16ToUTF8WithMode(sourceStart, sourceEnd, targetStart, targetEnd, false);
}

ConversionResult ConvertUTF16ToUTF8WithMode(const UTF16*& sourceStart, const UTF16* sourceEnd, UTF8*& targetStart,
                                            UTF8* targetEnd, bool strict)
{
    ConversionResult result = ConversionOK;
    const UTF16* source = sourceStart;
    UTF8* target = targetStart;
    while (source < sourceEnd)
    {
        const UTF16* unitStart = source;
        UTF32 value = *source++;
        if (value >= kUnicodeHighSurrogateStart && value <= kUnicodeHighSurrogateEnd)
        {
            if (source < sourceEnd)
            {
                UTF32 next = *source;
                if (next >= kUnicodeLowSurrogateStart && next <= kUnicodeLowSurrogateEnd)
                {
                    value = ((value - kUnicodeHighSurrogateStart) << 10) + (next - kUnicodeLowSurrogateStart) + 0x10000;
                    ++source;
                }
                else if (strict)
                {
                    source = unitStart;
                    result = SourceIllegal;
                    break;
                }
            }
            else if (strict)
            {
                source = unitStart;
                result = SourceExhausted;
                break;
            }
        }
        else if (strict && value >= kUnicodeLowSurrogateStart && value <= kUnicodeLowSurrogateEnd)
        {
            source = unitStart;
            result = SourceIllegal;
            break;
        }

        int byteCount;
        if (value < 0x80)
            byteCount = 1;
        else if (value < 0x800)
            byteCount = 2;
        else if (value < 0x10000)
            byteCount = 3;
        else if (value <= kUnicodeMaxLegalUTF32)
            byteCount = 4;
        else
        {
            value = kUnicodeReplacementCharacter;
            byteCount = 3;
        }
        if (targetEnd - target < byteCount)
        {
            source = unitStart;
            result = TargetExhausted;
            break;
        }
        EncodeUTF8Bytes(value, byteCount, target);
    }
    sourceStart = source;
    targetStart = target;
    return result;
}

ConversionResult ConvertUTF8ToUTF32(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF32*& targetStart,
                                    UTF32* targetEnd)
{
    ConversionResult result = ConversionOK;
    const UTF8* source = sourceStart;
    UTF32* target = targetStart;
    while (source < sourceEnd)
    {
        const UTF8* sequenceStart = source;
        UTF32 value = 0;
        result = ReadUTF8Sequence(source, sourceEnd, value);
        if (result != ConversionOK)
            break;
        if (target >= targetEnd)
        {
            source = sequenceStart;
            result = TargetExhausted;
            break;
        }
        *target++ = value;
    }
    sourceStart = source;
    targetStart = target;
    return result;
}

ConversionResult ConvertUTF32ToUTF8(const UTF32*& sourceStart, const UTF32* sourceEnd, UTF8*& targetStart,
                                     UTF8* targetEnd)
{
    ConversionResult result = ConversionOK;
    const UTF32* source = sourceStart;
    UTF8* target = targetStart;
    while (source < sourceEnd)
    {
        UTF32 value = *source;
        int byteCount;
        if (value < 0x80)
            byteCount = 1;
        else if (value < 0x800)
            byteCount = 2;
        else if (value < 0x10000)
            byteCount = 3;
        else if (value < 0x200000)
            byteCount = 4;
        else
        {
            value = kUnicodeReplacementCharacter;
            byteCount = 3;
        }
        if (targetEnd - target < byteCount)
        {
            result = TargetExhausted;
            break;
        }
        EncodeUTF8Bytes(value, byteCount, target);
        ++source;
    }
    sourceStart = source;
    targetStart = target;
    return result;
}

bool IsLegalUTF8Sequence(const UTF8* bytes, int length)
{
    if (length < 1 || length > 4)
        return false;
    for (int i = 1; i < length; ++i)
    {
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return false;
    }
    UTF8 first = bytes[0];
    if (length == 1)
        return first < 0x80 || (first >= 0xC2 && first <= 0xF4);
    if (first < 0xC2 || first > 0xF4)
        return false;
    UTF8 second = bytes[1];
    switch (first)
    {
        case 0xE0: return second >= 0xA0; // overlong 3-byte forms
        case 0xED: return second < 0xA0;  // surrogates
        case 0xF0: return second >= 0x90; // overlong 4-byte forms
        case 0xF4: return second < 0x90;  // above U+10FFFF
        default: return true;
    }
}

bool IsValidUTF8(const UTF8* bytes, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        UTF8 first = bytes[i];
        if (first < 0x80)
        {
            ++i;
            continue;
        }
        size_t trailing;
        UTF32 value;
        UTF32 smallest;
        if ((first & 0xE0) == 0xC0)
        {
            trailing = 1;
            value = first & 0x1F;
            smallest = 0x80;
        }
        else if ((first & 0xF0) == 0xE0)
        {
            trailing = 2;
            value = first & 0x0F;
            smallest = 0x800;
        }
        else if ((first & 0xF8) == 0xF0)
        {
            trailing = 3;
            value = first & 0x07;
            smallest = 0x10000;
        }
        else
        {
            return false;
        }
        if (trailing >= length - i)
            return false;
        for (size_t k = 1; k <= trailing; ++k)
        {
            UTF8 next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < smallest)
            return false;
        i += trailing + 1;
    }
    return true;
}

bool UTF8ToUTF16(const char* text, size_t byteLength, UTF16* output, size_t* outputCount)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    UTF16* target = output;
    ConversionResult result = ConvertUTF8ToUTF16(source, source + byteLength, target, output + byteLength);
    size_t written = result == SourceIllegal ? 0 : static_cast<size_t>(target - output);
    if (outputCount != nullptr)
        *outputCount = written;
    return result != SourceIllegal;
}

bool UTF8ToUTF16Array(const char* text, size_t byteLength, dynamic_array<UTF16>& output)
{
    output.resize_uninitialized(byteLength);
    if (output.size() != byteLength)
    {
        output.resize_uninitialized(0);
        return false;
    }
    size_t written = 0;
    bool converted = UTF8ToUTF16(text, byteLength, output.data(), &written);
    output.resize_uninitialized(written);
    return converted;
}

bool UTF8ToUTF16Array(const std::string& text, dynamic_array<UTF16>& output)
{
    return UTF8ToUTF16Array(text.data(), text.size(), output);
}

namespace
{
// Every unit takes at most four bytes of UTF-8, so the output is sized count * 4.
template<class Unit>
bool UnitsToUTF8(const Unit* units, size_t count, char* output, size_t* outputBytes,
                 ConversionResult (*convert)(const Unit*&, const Unit*, UTF8*&, UTF8*))
{
    if (!UnicodeCountFitsTimes(count, 4))
    {
        if (outputBytes != nullptr)
            *outputBytes = 0;
        return false;
    }
    const Unit* source = units;
    UTF8* start = reinterpret_cast<UTF8*>(output);
    UTF8* target = start;
    ConversionResult result = convert(source, units + count, target, start + count * 4);
    size_t written = result == SourceIllegal ? 0 : static_cast<size_t>(target - start);
    if (outputBytes != nullptr)
        *outputBytes = written;
    return result != SourceIllegal;
}

template<class Unit>
bool UnitsToUTF8String(const Unit* units, size_t count, std::string& output,
                       ConversionResult (*convert)(const Unit*&, const Unit*, UTF8*&, UTF8*))
{
    if (!UnicodeCountFitsTimes(count, 4))
    {
        output.clear();
        return false;
    }
    output.resize(count * 4);
    size_t written = 0;
    bool converted = UnitsToUTF8(units, count, output.data(), &written, convert);
    output.resize(written);
    return converted;
}
} // namespace

bool UTF16ToUTF8(const UTF16* units, size_t count, char* output, size_t* outputBytes)
{
    return UnitsToUTF8(units, count, output, outputBytes, &ConvertUTF16ToUTF8);
}

bool UTF16ToUTF8String(const UTF16* units, size_t count, std::string& output)
{
    return UnitsToUTF8String(units, count, output, &ConvertUTF16ToUTF8);
}

bool UTF16ToUTF8String(const dynamic_array<UTF16>& units, std::string& output)
{
    return UTF16ToUTF8String(units.data(), units.size(), output);
}

bool UTF8ToUTF32(const char* text, size_t byteLength, UTF32* output, size_t* outputCount)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    UTF32* target = output;
    ConversionResult result = ConvertUTF8ToUTF32(source, source + byteLength, target, output + byteLength);
    size_t written = result == SourceIllegal ? 0 : static_cast<size_t>(target - output);
    if (outputCount != nullptr)
        *outputCount = written;
    return result != SourceIllegal;
}

bool UTF8ToUTF32Array(const std::string& text, dynamic_array<UTF32>& output)
{
    output.resize_uninitialized(text.size());
    if (output.size() != text.size())
    {
        output.resize_uninitialized(0);
        return false;
    }
    size_t written = 0;
    bool converted = UTF8ToUTF32(text.data(), text.size(), output.data(), &written);
    output.resize_uninitialized(written);
    return converted;
}

bool UTF32ToUTF8(const UTF32* values, size_t count, char* output, size_t* outputBytes)
{
    return UnitsToUTF8(values, count, output, outputBytes, &ConvertUTF32ToUTF8);
}

bool UTF32ToUTF8String(const dynamic_array<UTF32>& values, std::string& output)
{
    return UnitsToUTF8String(values.data(), values.size(), output, &ConvertUTF32ToUTF8);
}
