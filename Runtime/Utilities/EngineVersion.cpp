#include "Runtime/Utilities/EngineVersion.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
// Tools match these texts.
const char kVersionErrorFormat[] = "Invalid version provided - %s or end of string expected, got %c";
const char kVersionExpectDigit[] = "number digit(0 - 9)";
const char kVersionExpectSeparator[] = "separator (.)";
const char kVersionExpectReleaseType[] = "release type(a|b|f|p|x)";

struct VersionCursor
{
    const char* text;
    size_t length;
    size_t position;

    bool AtEnd() const { return position >= length; }
    char Peek() const { return text[position]; }
};

void ReportVersionError(const char* expected, char got)
{
    EmitLogMessage(FormatString(kVersionErrorFormat, expected, got).c_str(), 0, __FILE__, __LINE__, kLogModeError,
                   0, 0, 0);
}

bool IsVersionDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A run of digits, possibly empty at the end of the text; anything else first is an error.
bool ParseVersionNumber(VersionCursor& cursor, int32_t& value)
{
    value = 0;
    if (cursor.AtEnd())
        return true;
    if (!IsVersionDigit(cursor.Peek()))
    {
        ReportVersionError(kVersionExpectDigit, cursor.Peek());
        return false;
    }
    int64_t accumulated = 0;
    while (!cursor.AtEnd() && IsVersionDigit(cursor.Peek()))
    {
        accumulated = accumulated * 10 + (cursor.Peek() - '0');
        if (accumulated > INT32_MAX)
            accumulated = INT32_MAX;
        ++cursor.position;
    }
    value = static_cast<int32_t>(accumulated);
    return true;
}

bool ParseVersionSeparator(VersionCursor& cursor)
{
    if (cursor.AtEnd())
        return true;
    if (cursor.Peek() != '.')
    {
        ReportVersionError(kVersionExpectSeparator, cursor.Peek());
        return false;
    }
    ++cursor.position;
    return true;
}
}

bool EngineVersion::Parse(const char* text, size_t length)
{
    *this = EngineVersion();
    if (text == nullptr)
        length = 0;
    VersionCursor cursor = {text, length, 0};

    if (!ParseVersionNumber(cursor, major))
        return false;
    if (!ParseVersionSeparator(cursor) || !ParseVersionNumber(cursor, minor))
        return false;
    if (!ParseVersionSeparator(cursor) || !ParseVersionNumber(cursor, patch))
        return false;

    if (cursor.AtEnd())
    {
        releaseType = kFinal;
        return true;
    }
    const char letter = cursor.Peek();
    switch (letter >= 'A' && letter <= 'Z' ? letter + ('a' - 'A') : letter)
    {
        case 'a': releaseType = kAlpha; break;
        case 'b': releaseType = kBeta; break;
        case 'f': releaseType = kFinal; break;
        case 'p': releaseType = kPatch; break;
        case 'x': releaseType = kExperimental; return true;
        default: ReportVersionError(kVersionExpectReleaseType, letter); return false;
    }
    ++cursor.position;
    return ParseVersionNumber(cursor, releaseNumber);
}

bool EngineVersion::Parse(const char* text)
{
    return Parse(text, text != nullptr ? strlen(text) : 0);
}

bool EngineVersion::operator<(const EngineVersion& other) const
{
    const int32_t mine[5] = {major, minor, patch, releaseType, releaseNumber};
    const int32_t theirs[5] = {other.major, other.minor, other.patch, other.releaseType, other.releaseNumber};
    for (int i = 0; i < 5; ++i)
    {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i];
    }
    return false;
}
