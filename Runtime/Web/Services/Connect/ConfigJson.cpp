#include "Runtime/Web/Services/Connect/ConfigJson.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const JsonValue* FindConfigMember(const JsonValue& object, const char* name)
{
    if (!object.IsObject())
        return nullptr;
    const size_t length = strlen(name);
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
    {
        if (member->name.GetStringLength() == length && memcmp(member->name.GetString(), name, length) == 0)
            return &member->value;
    }
    return nullptr;
}

bool ConfigValueToBool(const JsonValue& value)
{
    if (value.IsBool())
        return value.GetBool();
    if (value.IsString())
        return value.GetStringLength() == 4 && strncasecmp(value.GetString(), "true", 4) == 0;
    if (value.IsInt64())
        return value.GetInt64() != 0;
    if (value.IsUint64())
        return value.GetUint64() != 0;
    if (value.IsNumber())
        return value.GetDouble() != 0.0;
    return false;
}

std::string ConfigValueToText(const JsonValue& value)
{
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    if (value.IsBool())
        return value.GetBool() ? "true" : "false";
    char text[512];
    if (value.IsInt())
        snprintf(text, sizeof(text), "%i", value.GetInt());
    else if (value.IsUint())
        snprintf(text, sizeof(text), "%u", value.GetUint());
    else if (value.IsInt64())
        snprintf(text, sizeof(text), "%lli", static_cast<long long>(value.GetInt64()));
    else if (value.IsUint64())
        snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value.GetUint64()));
    else if (value.IsNumber())
        snprintf(text, sizeof(text), "%f", value.GetDouble());
    else
        return std::string();
    return text;
}

bool ConfigValueIsNumeric(const JsonValue& value)
{
    return value.IsNumber() || value.IsString();
}

uint32_t ConfigValueToBits32(const JsonValue& value)
{
    if (value.IsInt64())
        return static_cast<uint32_t>(value.GetInt64());
    if (value.IsUint64())
        return static_cast<uint32_t>(value.GetUint64());
    if (value.IsNumber())
    {
        // Numbers beyond 64 bits are not expected here; they read as 0 rather than as undefined bits.
        const double truncated = std::trunc(value.GetDouble());
        if (!(truncated > -9.2e18 && truncated < 9.2e18))
            return 0;
        return static_cast<uint32_t>(static_cast<int64_t>(truncated));
    }
    if (value.IsString())
        return static_cast<uint32_t>(strtoll(value.GetString(), nullptr, 10));
    return 0;
}

bool ConfigValueToUInt64(const JsonValue& value, uint64_t& result)
{
    if (value.IsUint64())
        result = value.GetUint64();
    else if (value.IsInt64())
        result = static_cast<uint64_t>(value.GetInt64());
    else
        return false;
    return true;
}
