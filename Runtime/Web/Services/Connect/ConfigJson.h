#pragma once
// The lenient conversions by which the online services read values from configuration and values
// texts: a value of the wrong JSON kind never stops a read, it falls back to a fixed answer. Any
// thread; pure functions over a parsed document.

#include "Runtime/Serialize/JsonDocument.h"

#include <cstdint>
#include <string>

// The first member of exactly that name; null when the value is no object or has none.
const JsonValue* FindConfigMember(const JsonValue& object, const char* name);

// true, a non-zero number or the string "true" in any letter case; everything else false.
bool ConfigValueToBool(const JsonValue& value);
// A string as it is, booleans as "true"/"false", numbers as "%i", "%u", "%lli", "%llu" (the first
// kind that holds them) or "%f"; null, objects and arrays as empty text.
std::string ConfigValueToText(const JsonValue& value);
// Whether the value converts under the 32-bit rules: numbers and strings do, the rest do not.
bool ConfigValueIsNumeric(const JsonValue& value);
// The 32-bit pattern of a number (integers keep their low bits, doubles are truncated toward zero)
// or of a string's leading decimal number (white space and a sign accepted; no digits give 0);
// 0 for every other kind.
uint32_t ConfigValueToBits32(const JsonValue& value);
inline int32_t ConfigValueToInt(const JsonValue& value)
{
    return static_cast<int32_t>(ConfigValueToBits32(value));
}
inline uint32_t ConfigValueToUInt(const JsonValue& value)
{
    return ConfigValueToBits32(value);
}
// Sets field from the member of that name when there is one, converted as above; leaves it as it
// was when there is none.
inline void ReadConfigUInt(const JsonValue& object, const char* name, uint32_t& field)
{
    if (const JsonValue* value = FindConfigMember(object, name))
        field = ConfigValueToUInt(*value);
}
// An integer node's 64-bit value; false (nothing taken) for every other kind.
bool ConfigValueToUInt64(const JsonValue& value, uint64_t& result);

// The compact writer of the services' texts: members in the order written, no spaces.
typedef rapidjson::Writer<JsonStringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonTempAllocator> CompactJsonWriter;
inline void WriteJsonString(CompactJsonWriter& writer, const char* name, const std::string& text)
{
    writer.Key(name);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}
