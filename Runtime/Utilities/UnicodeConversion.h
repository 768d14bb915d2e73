#pragma once
// Conversions between UTF-8 (the engine's text everywhere), UTF-16 (font and text-layout buffers,
// the managed runtime's strings) and UTF-32. The UTF-16 side holds only the Basic Multilingual
// Plane: every character above U+FFFF becomes U+FFFD, and no surrogate pairs are produced.
//
// The core converters take the input and output ranges by reference and advance both positions
// as they go; they never write at or past the output end. Stateless; safe on any thread.

#include <cstddef>
#include <cstdint>
#include <iosfwd>

template<class T>
class dynamic_array;

typedef uint8_t UTF8;
typedef uint16_t UTF16;
typedef uint32_t UTF32;

enum ConversionResult : uint32_t
{
    ConversionOK = 0,
    // The input ends inside a multi-byte sequence; the incomplete tail is not converted.
    SourceExhausted = 1,
    // The output is full; the input position stops before the character that did not fit.
    TargetExhausted = 2,
    // An illegal sequence; conversion stops at its start.
    SourceIllegal = 3,
};

ConversionResult ConvertUTF8ToUTF16(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF16*& targetStart,
                                    UTF16* targetEnd);
// With strict set, surrogate values and values above U+10FFFF are SourceIllegal; without it they
// become U+FFFD. U+10000..U+10FFFF become U+FFFD either way.
ConversionResult ConvertUTF8ToUTF16WithMode(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF16*& targetStart,
                                            UTF16* targetEnd, bool strict);
// A surrogate pair becomes one character; any other surrogate unit (a high one at the very end
// included) is written as the 3-byte form of its own value.
ConversionResult ConvertUTF16ToUTF8(const UTF16*& sourceStart, const UTF16* sourceEnd, UTF8*& targetStart,
                                    UTF8* targetEnd);
// With strict set, a high surrogate not followed by a low one, or a lone low one, is SourceIllegal
// (and a high surrogate as the last unit is SourceExhausted).
ConversionResult ConvertUTF16ToUTF8WithMode(const UTF16*& sourceStart, const UTF16* sourceEnd, UTF8*& targetStart,
                                            UTF8* targetEnd, bool strict);
ConversionResult ConvertUTF8ToUTF32(const UTF8*& sourceStart, const UTF8* sourceEnd, UTF32*& targetStart,
                                    UTF32* targetEnd);
// Values from 0x200000 up are written as U+FFFD.
ConversionResult ConvertUTF32ToUTF8(const UTF32*& sourceStart, const UTF32* sourceEnd, UTF8*& targetStart,
                                     UTF8* targetEnd);

// One sequence of length 1 to 4 as the converters accept it (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsLegalUTF8Sequence(const UTF8* bytes, int length);
// The whole text is well-formed 1- to 4-byte sequences without overlong forms; surrogate values
// and values above U+10FFFF are not rejected by this test.
bool IsValidUTF8(const UTF8* bytes, size_t length);

// Wrappers. True on success; an illegal sequence gives false and an empty result, a truncated
// tail or a full output counts as success with what was converted. Output buffers are sized by
// the caller for the worst case: one unit per UTF-8 byte, four bytes per UTF-16 unit or UTF-32
// value; the converters stop at that bound.
bool UTF8ToUTF16(const char* text, size_t byteLength, UTF16* output, size_t* outputCount);
// Raises the array's capacity to exactly byteLength (its label stays) and sets its size to the
// units written.
bool UTF8ToUTF16Array(const char* text, size_t byteLength, dynamic_array<UTF16>& output);
bool UTF8ToUTF16Array(const std::string& text, dynamic_array<UTF16>& output);
bool UTF16ToUTF8(const UTF16* units, size_t count, char* output, size_t* outputBytes);
bool UTF16ToUTF8String(const UTF16* units, size_t count, std::string& output);
bool UTF16ToUTF8String(const dynamic_array<UTF16>& units, std::string& output);
bool UTF8ToUTF32(const char* text, size_t byteLength, UTF32* output, size_t* outputCount);
bool UTF8ToUTF32Array(const std::string& text, dynamic_array<UTF32>& output);
bool UTF32ToUTF8(const UTF32* values, size_t count, char* output, size_t* outputBytes);
bool UTF32ToUTF8String(const dynamic_array<UTF32>& values, std::string& output);
