#pragma once
// The small text operations every subsystem calls: comparisons under the engine's ASCII-only case
// rule, prefix and suffix tests, numbers to and from text, printf-style formatting, byte counts for
// people, hexadecimal text and the name-lookup hash. Stateless; safe on any thread.
//
// Texts are bytes (normally UTF-8) and are never decoded here. Folding a byte means adding 32 to
// 'A'..'Z' only, so letters outside ASCII never match case-insensitively. Comparison results are
// differences of bytes taken as unsigned 8-bit values. No function accepts a null text.

#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/LabelledString.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Comparisons; each stops at the first difference.
int StrCmp(const char* a, const char* b);
// Matches command-line switches, among others.
int StrICmp(const char* a, const char* b);
// As StrICmp, but 0 once the first count bytes match.
int StrNICmp(const char* a, const char* b, size_t count);

// An empty prefix matches.
bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
// False when the text is shorter than the suffix; an empty suffix matches.
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
// A pair of NUL bytes inside the compared range ends the comparison as a match.
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);

// True for a non-empty text of an optional leading '+' or '-', decimal digits (at least one) and
// at most one decimal separator ('.' or ',').
bool IsNumberString(const char* text);
bool IsNumberString(const std::string& text);
// False for 9..13 and 32.
bool IsNotSpace(char c);

// The 32-bit hash the input manager keys its axes by.
uint32_t HashString(const char* text);

// Base-10 conversions with the platform's rules for a 32-bit long (out-of-range values saturate);
// 0 when no digits are found.
int32_t StringToInt(const char* text);
uint32_t StringToUInt(const char* text);
uint64_t StringToUInt64(const char* text);
// Sign, digits and an optional '.' with digits; no exponent, no ',' and no leading white space.
// consumed (when given) receives the number of bytes read.
float StringToFloat(const char* text, int* consumed = nullptr);

std::string IntToString(int32_t value);
std::string UIntToString(uint32_t value);
std::string Int64ToString(int64_t value);
std::string UInt64ToString(uint64_t value);
std::string DoubleToString(double value);
// "NaN", "Infinity" and "-Infinity" whatever the format; otherwise format applied to the value as
// a double.
std::string FloatToString(float value, const char* format);

// printf into a string of at most 10239 bytes; longer output is cut there.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list arguments);
// printf into the caller's buffer; the result is the length the whole output would have had.
int FormatBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int VFormatBuffer(char* buffer, size_t size, const char* format, va_list arguments);
// The bytes the output would need, or -1 when formatting fails.
int FormattedLength(const char* format, va_list arguments);

// "Unknown" for a negative count, else "511 B", "0.5 KB", "512.0 MB", "0.50 GB" and the like.
InlineString FormatBytes(int64_t bytes);

// Two lower-case digits per byte, most significant nibble first; no terminator is written.
void BytesToHexString(const void* bytes, size_t count, char* output);
std::string BytesToHexString(const void* bytes, size_t count);
std::string DigestToHexString(const uint8_t (&digest)[16]);
std::string DigestToHexString(const uint8_t (&digest)[20]);
// Reads 2 * count hexadecimal characters (either case) as count bytes; other characters are not
// detected and give unspecified nibbles. Returns count.
size_t HexStringToBytes(const char* text, size_t count, void* output);

std::string ConcatCStrings(const char* first, const char* second);
std::string ConcatCStrings(const std::string& first, const char* second);
std::string ConcatCStrings(const char* first, const std::string& second);
// first + separator + second; the separator is left out when either part is empty.
TempLabelledString JoinWithSeparator(const TempLabelledString& first, const TempLabelledString& separator,
                                     const TempLabelledString& second);
