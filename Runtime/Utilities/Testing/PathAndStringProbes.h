#pragma once
// Small reads of the foundation's paths and interned strings that only tests take: a path
// normalised without its drive or network root, and whether an interned string's text is one of the
// common strings.

#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/SerializedFileCommonStrings.h"

#include <string>
#include <string_view>

// NormalizePath after StripPathRoot.
inline std::string NormalizePathWithoutRoot(std::string_view path, bool relative)
{
    return NormalizePath(StripPathRoot(path), relative);
}

// True for a pointer into the common-string block (the built-in empty string included).
inline bool IsBuiltInInternedString(const InternedString& handle)
{
    return !handle.IsNull() && IsSerializedFileCommonString(handle.c_str());
}
