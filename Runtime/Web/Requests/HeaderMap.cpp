#include "Runtime/Web/Requests/HeaderMap.h"

#include <cstring>

namespace
{
// The names the system sets or forbids; a script's header of one of these is refused.
constexpr const char* kSystemHeaderNames[] = {
    "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection",
    "Content-Length", "Date",       "DNT",     "Expect",  "Host",       "Keep-Alive", "Origin",
    "Referer",        "TE",         "Trailer", "Transfer-Encoding",     "Upgrade",    "User-Agent",
    "Via",            "X-Zanth-Version",
};
// The separators of HTTP tokens, which a header name may not hold.
constexpr const char kTokenSeparators[] = "()<>@,;:\\\"/[]?={}";

constexpr int32_t kErrorHeaderName = 32;
constexpr int32_t kErrorHeaderValue = 33;
constexpr int32_t kErrorSystemHeader = 34;

unsigned char FoldedByte(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}
} // namespace

bool HeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i)
    {
        const unsigned char x = FoldedByte(a[i]);
        const unsigned char y = FoldedByte(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

const std::string* HeaderMap::Find(const std::string& name) const
{
    Entries::const_iterator found = m_Entries.find(name);
    return found != m_Entries.end() ? &found->second : nullptr;
}

void HeaderMap::Set(const std::string& name, const std::string& value, bool replace)
{
    Entries::iterator found = m_Entries.find(name);
    if (found == m_Entries.end())
    {
        m_Entries.emplace(name, value);
        return;
    }
    if (replace)
    {
        found->second = value;
        return;
    }
    found->second += ",";
    found->second += value;
}

int32_t HeaderMap::SetChecked(const std::string& name, const std::string& value)
{
    if (!IsValidHeaderName(name))
        return kErrorHeaderName;
    if (!IsValidHeaderValue(value))
        return kErrorHeaderValue;
    if (IsSystemHeaderName(name))
        return kErrorSystemHeader;
    Set(name, value, true);
    return 0;
}

bool IsValidHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || strchr(kTokenSeparators, c) != nullptr)
            return false;
    }
    return true;
}

bool IsValidHeaderValue(const std::string& value)
{
    bool inQuotes = false;
    for (size_t i = 0; i < value.size(); ++i)
    {
        const char c = value[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\\')
        {
            if (!inQuotes)
                return false;
            ++i;
            continue;
        }
        if ((c == '(' || c == ')') && !inQuotes)
            return false;
        if (c == '\r')
        {
            // A fold: CR, LF, then a blank or a tab, all within the value.
            if (i + 2 >= value.size() || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return !inQuotes;
}

bool IsSystemHeaderName(const std::string& name)
{
    for (const char* system : kSystemHeaderNames)
    {
        if (name == system)
            return true;
    }
    return false;
}

void ParseHeaderLine(HeaderMap& map, const char* bytes, size_t length)
{
    size_t at = 0;
    while (at < length)
    {
        while (at < length && IsLineBreak(bytes[at]))
            ++at;
        size_t end = at;
        while (end < length && !IsLineBreak(bytes[end]))
            ++end;
        const char* colon = static_cast<const char*>(memchr(bytes + at, ':', end - at));
        if (colon != nullptr)
        {
            const std::string name(bytes + at, colon);
            const char* value = colon + 1;
            while (value < bytes + end && (*value == ' ' || *value == '\t'))
                ++value;
            if (value < bytes + end)
                map.Set(name, std::string(value, bytes + end), false);
            else
                map.Set(name, std::string(), true);
        }
        at = end;
    }
}
