#pragma once
// Cutting strings into pieces, rebuilding them with substitutions, and converting text to and from
// escaped forms: trimming, splitting at separators and into command arguments, substring
// replacement, backslash escapes of line breaks, numbered placeholders in braces, a keyed byte
// scrambling with its hexadecimal transport form, URL schemes, and URL-like text turned into a
// lower-case name that is safe in file names. Stateless; safe on any thread. None of them reports:
// malformed escapes and placeholders are handled as documented on each function.
//
// White space is the bytes 9 to 13 and 32; case folding is ASCII only.

#include "Runtime/Utilities/LabelledString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text without the leading and trailing bytes that belong to the set.
std::string TrimString(std::string_view text, std::string_view set);
std::string RemoveWhitespace(std::string_view text);

// Appends the non-empty pieces between separators. A maximum part count of 0 means no limit; with
// a limit, the last piece is the whole rest of the text, separators included.
void SplitString(std::string_view text, char separator, std::vector<std::string>& parts, int maxParts = 0);
// As SplitString, a piece ending at any byte of the set.
void SplitStringByAny(std::string_view text, std::string_view separators, std::vector<std::string>& parts,
                      int maxParts = 0);
// The non-empty pieces between separators.
std::vector<std::string> SplitString(const char* text, size_t length, char separator);

// Appends the white-space separated arguments; double quotes group (an unclosed quote runs to the
// end) and are removed. There is no escape character.
void SplitArguments(std::string_view text, std::vector<std::string>& arguments);

// Replaces every occurrence of search at or after start; replacements are never searched again.
// An empty search changes nothing.
void ReplaceString(std::string& text, std::string_view search, std::string_view replacement, size_t start = 0);
void ReplaceString(LabelledString& text, std::string_view search, std::string_view replacement, size_t start = 0);
void ReplaceString(TempLabelledString& text, std::string_view search, std::string_view replacement,
                   size_t start = 0);

// Carriage return, line feed and backslash become \r, \n and \\.
void EscapeString(std::string& text);
// The inverse; a backslash before any other byte is dropped, a final backslash stays.
void UnescapeString(std::string& text);

// Copies the format, replacing "{d}" by argument d (only one digit is read; a missing argument
// inserts nothing), "{{" by "{" and "}}" by "}". The arguments end at the first null one; without
// any the format comes back unchanged. A "{" without a later "}" ends the result.
std::string FormatIndexedArgs(const char* format, const char* arg0 = nullptr, const char* arg1 = nullptr,
                              const char* arg2 = nullptr, const char* arg3 = nullptr, const char* arg4 = nullptr,
                              const char* arg5 = nullptr, const char* arg6 = nullptr, const char* arg7 = nullptr,
                              const char* arg8 = nullptr, const char* arg9 = nullptr);

// True when the text starts with one or more ASCII letters followed directly by "://".
bool HasUrlScheme(const char* text);

// output[i] = ((i + key[i mod keyLength]) mod 256) XOR input[i]; its own inverse. An empty key
// counts as a key of one zero byte. Output may be the input.
void ScrambleBytes(const uint8_t* key, size_t keyLength, const uint8_t* input, size_t count, uint8_t* output);
// ScrambleBytes of the data as lower-case hexadecimal text, two characters per byte.
void ScrambleToHexString(const std::string& key, const std::string& data, std::string& output);
// Reads two hexadecimal characters per byte (an odd last character is ignored; digits are not
// validated) and unscrambles them.
void UnscrambleFromHexString(const std::string& key, const std::string& hex, std::string& output);

// A lower-case name for URL-like text: letters, digits and spaces stay, "%XX" escapes are decoded,
// runs of "/" become "-", a "?" ends the name, any other byte becomes "_" and two hex digits.
std::string UrlToSafeName(std::string_view text);
// Turns "_" and up to two hexadecimal digits back into the byte (a space when no digit follows).
std::string UnescapeSafeName(std::string_view text);
