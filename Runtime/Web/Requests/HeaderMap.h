#pragma once
// The header maps of web requests: the request's own headers and each response's. Names compare
// byte by byte with ASCII letters folded to lower case, so names that differ only in case are one
// entry, which keeps the name as it was first inserted. The rules a script's header must pass live
// here too, with the parse of the response header lines the transfer receives.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

struct HeaderNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};

class HeaderMap
{
public:
    typedef std::map<std::string, std::string, HeaderNameLess> Entries;

    // The value of the name, or null.
    const std::string* Find(const std::string& name) const;
    // A new name is inserted; an existing one takes the value (replace) or gets "," and the value
    // appended to its own.
    void Set(const std::string& name, const std::string& value, bool replace);
    // 0 after Set with replace; 32 for an invalid name, 33 for an invalid value, 34 for one of the
    // names the system owns (compared exactly).
    int32_t SetChecked(const std::string& name, const std::string& value);

    const Entries& GetEntries() const { return m_Entries; }
    size_t GetCount() const { return m_Entries.size(); }

private:
    Entries m_Entries;
};

// Not empty, bytes 0x21 to 0x7E only, and none of the separators of HTTP tokens.
bool IsValidHeaderName(const std::string& name);
// Printable bytes, quoted strings with their escapes, and CR LF only as a fold before a blank or tab.
bool IsValidHeaderValue(const std::string& value);
// One of the 19 names a script may not set.
bool IsSystemHeaderName(const std::string& name);

// Adds the "Name: value" lines of the received bytes to the map (Set without replace; an empty value
// clears the entry); lines without ':' (the status line) and lines of only white space add nothing.
void ParseHeaderLine(HeaderMap& map, const char* bytes, size_t length);
