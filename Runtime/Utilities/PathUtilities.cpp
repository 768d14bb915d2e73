#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>

namespace
{
const char kPathSeparator = '/';
// Both kinds of separator of the platform; the alternative one is "/" as well on Linux.
const char kPathSeparatorsAnyKind[] = "//";
const char kInvalidFileNameChars[] = "/?<>\\:*|\"";
static_assert(sizeof(kInvalidFileNameChars) == 10, "nine invalid file name bytes and a NUL");

std::string PathSlashesFromBackslashes(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

char PathFoldToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool PathEqualsFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (PathFoldToLower(a[i]) != PathFoldToLower(b[i]))
            return false;
    return true;
}

std::string ParentPathWithSeparators(std::string_view path, std::string_view separators)
{
    size_t lastNameByte = path.find_last_not_of(separators);
    if (lastNameByte == std::string_view::npos)
        return std::string();
    size_t separator = path.find_last_of(separators, lastNameByte);
    if (separator == std::string_view::npos)
        return std::string();
    size_t parentEnd = path.find_last_not_of(separators, separator);
    if (parentEnd == std::string_view::npos)
        return std::string(1, kPathSeparator);
    return std::string(path.substr(0, parentEnd + 1));
}

// Position just past the component that starts at `from`, i.e. the next "/" or the end.
size_t PathEndOfName(std::string_view path, size_t from)
{
    size_t slash = path.find('/', from);
    return slash == std::string_view::npos ? path.size() : slash;
}

// Position of the "/" that ends the `count` names following `from`, or the end of the path when the
// names run out first.
size_t PathSkipNames(std::string_view path, size_t from, int count)
{
    size_t position = from;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
        {
            if (position >= path.size())
                return path.size();
            ++position;
        }
        position = PathEndOfName(path, position);
    }
    return position;
}

bool PathIsReservedDeviceName(std::string_view name)
{
    size_t firstDot = name.find('.');
    if (firstDot == 4 && (name.starts_with("com") || name.starts_with("lpt")) && name[3] >= '0' && name[3] <= '9')
        return true;
    if (firstDot == 3 && (name.starts_with("con") || name.starts_with("nul") || name.starts_with("prn")))
        return true;
    return false;
}
} // namespace

std::string JoinPath(std::string_view a, std::string_view b)
{
    std::string result;
    result.reserve(a.size() + b.size() + 1);
    if (a.empty())
    {
        result.append(b);
        return result;
    }
    result.append(a);
    if (b.empty())
        return result;
    bool aHasSeparator = a.back() == kPathSeparator;
    bool bHasSeparator = b.front() == kPathSeparator;
    if (aHasSeparator && bHasSeparator)
        result.append(b.substr(1));
    else if (aHasSeparator || bHasSeparator)
        result.append(b);
    else
    {
        result.push_back(kPathSeparator);
        result.append(b);
    }
    return result;
}

std::string AddPathExtension(std::string_view path, std::string_view extension)
{
    std::string result(path);
    if (extension.empty())
        return result;
    result.push_back('.');
    result.append(extension);
    return result;
}

const char* GetPathExtension(const char* text, size_t length)
{
    std::string_view path(text, length);
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.')
        return "";
    return text + dot + 1;
}

std::string GetPathExtension(std::string_view path)
{
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.')
        return std::string();
    return std::string(path.substr(dot + 1));
}

std::string StripPathExtension(std::string_view path)
{
    size_t dot = path.find_last_of("./");
    if (dot == std::string_view::npos || path[dot] != '.')
        return std::string(path);
    return std::string(path.substr(0, dot));
}

std::string GetParentPath(std::string_view path)
{
    return ParentPathWithSeparators(path, std::string_view(&kPathSeparator, 1));
}

std::string GetParentPathAnySeparator(std::string_view path)
{
    return ParentPathWithSeparators(path, kPathSeparatorsAnyKind);
}

const char* GetPathLastComponent(const char* text, size_t length)
{
    std::string_view path(text, length);
    size_t slash = path.rfind(kPathSeparator);
    return slash == std::string_view::npos ? text : text + slash + 1;
}

std::string GetPathLastComponent(std::string_view path)
{
    const char* last = GetPathLastComponent(path.data(), path.size());
    return std::string(last, path.data() + path.size() - last);
}

std::string GetPathAfterFirstComponent(std::string_view path)
{
    size_t slash = path.find(kPathSeparator);
    if (slash == std::string_view::npos)
        return std::string();
    return std::string(path.substr(slash + 1));
}

std::string StripLeadingSlash(std::string_view path)
{
    if (path.size() >= 2 && path[0] == kPathSeparator && path[1] != kPathSeparator)
        return std::string(path.substr(1));
    return std::string(path);
}

bool HasNoHiddenComponent(std::string_view path)
{
    if (path.empty() || path[0] == '.')
        return false;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == kPathSeparator && path[i + 1] == '.')
            return false;
    return true;
}

char* ConvertSeparatorsToSlash(char* text)
{
    for (; *text != '\0'; ++text)
        if (*text == '\\')
            *text = '/';
    return text;
}

void ConvertToPlatformPath(std::string& path)
{
    (void)path;
}

const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool prefixAtStart)
{
    std::string_view view(text);
    std::string_view wanted(prefix, prefixLength);
    const char* position = text;
    if (prefixAtStart)
    {
        if (!view.starts_with(wanted))
            return text;
        position += prefixLength;
    }
    else
    {
        size_t found = view.find(wanted);
        if (found != std::string_view::npos)
            position += found + prefixLength;
    }
    while (*position == kPathSeparator)
        ++position;
    return position;
}

std::vector<std::string> SplitPath(const char* text, size_t length)
{
    std::vector<std::string> components;
    std::string_view path(text, length);
    size_t start = 0;
    while (start < path.size())
    {
        size_t end = PathEndOfName(path, start);
        if (end > start)
            components.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool PathHasComponent(std::string_view path, std::string_view name)
{
    size_t start = 0;
    for (;;)
    {
        size_t end = PathEndOfName(path, start);
        if (PathEqualsFolded(path.substr(start, end - start), name))
            return true;
        if (end >= path.size())
            return false;
        start = end + 1;
    }
}

std::string RebasePath(std::string_view path, std::string_view oldRoot, std::string_view newRoot)
{
    std::string rest = PathSlashesFromBackslashes(path);
    std::string root = PathSlashesFromBackslashes(newRoot);
    // Only the old root's length matters, so its separators need no conversion.
    rest.erase(0, oldRoot.size() < rest.size() ? oldRoot.size() : rest.size());
    return JoinPath(root, rest);
}

std::string NormalizePath(std::string_view path, bool relative)
{
    std::string text = PathSlashesFromBackslashes(path);
    for (size_t doubled = text.find("//"); doubled != std::string::npos; doubled = text.find("//", doubled))
        text.erase(doubled, 1);
    if (text.empty())
        return text;
    bool startsWithSlash = text.front() == kPathSeparator;
    bool endsWithSlash = text.back() == kPathSeparator;

    std::vector<std::string> components = SplitPath(text.data(), text.size());
    size_t index = 0;
    while (index < components.size())
    {
        const std::string& component = components[index];
        if (component == ".")
            components.erase(components.begin() + index);
        else if (component == "..")
        {
            if (index == 0)
            {
                if (relative)
                    components.erase(components.begin());
                else
                    ++index;
            }
            else
            {
                components.erase(components.begin() + (index - 1), components.begin() + (index + 1));
                --index;
            }
        }
        else
            ++index;
    }

    std::string result;
    if (components.empty())
        return result;
    result.reserve(text.size() + 1);
    if (startsWithSlash && !relative)
        result.push_back(kPathSeparator);
    for (const std::string& component : components)
    {
        result.append(component);
        result.push_back(kPathSeparator);
    }
    if (!endsWithSlash)
        result.pop_back();
    return result;
}

std::string StripPathRoot(std::string_view input)
{
    std::string path = PathSlashesFromBackslashes(input);

    if (path.starts_with("//?/"))
    {
        const size_t afterPrefix = 4;
        size_t stop;
        if (path.compare(afterPrefix, 4, "UNC/") == 0)
            stop = PathSkipNames(path, afterPrefix + 4, 2);
        else if (path.find(':', afterPrefix) == std::string::npos)
            stop = PathSkipNames(path, afterPrefix, 2);
        else
            stop = PathSkipNames(path, afterPrefix, 1);
        path.erase(0, stop);
    }

    if (path.starts_with("//./"))
    {
        size_t deviceEnd = path.find('/', 4);
        path.erase(0, deviceEnd == std::string::npos ? 4 : deviceEnd);
    }
    else if (path.starts_with("//"))
    {
        size_t serverEnd = path.find('/', 2);
        size_t shareEnd = serverEnd == std::string::npos ? std::string::npos : path.find('/', serverEnd + 1);
        if (shareEnd != std::string::npos)
            path.erase(0, shareEnd);
        else if (serverEnd != std::string::npos)
            path.erase(0, serverEnd);
        else
            path.erase(0, 2);
    }

    size_t drive = path.find(':');
    if (drive != std::string::npos)
        path.erase(0, drive + 1);
    return path;
}

const char* GetInvalidFileNameChars()
{
    return kInvalidFileNameChars;
}

bool IsValidFileNameChar(char c)
{
    return std::memchr(kInvalidFileNameChars, c, sizeof(kInvalidFileNameChars) - 1) == nullptr;
}

int CheckFileName(std::string_view name)
{
    if (name.find_first_of("/\\") != std::string_view::npos)
        return kFileNameInvalid;
    if (PathIsReservedDeviceName(name))
        return kFileNameInvalid;
    if (!name.empty() && (name.back() == '.' || name.back() == ' '))
        return kFileNameInvalid;
    if (!name.empty() && name.front() == ' ')
        return kFileNameRepairable;
    for (char c : name)
        if (!IsValidFileNameChar(c))
            return kFileNameRepairable;
    return kFileNameValid;
}

bool IsValidFileName(std::string_view name)
{
    return CheckFileName(name) == kFileNameValid;
}

std::string MakeValidFileName(std::string_view name)
{
    std::string result(name);
    if (result.empty())
        return result;
    size_t firstNonSpace = result.find_first_not_of(' ');
    result.erase(0, firstNonSpace == std::string::npos ? result.size() : firstNonSpace);
    if (result.empty())
        return result;
    if (result.back() == ' ' || result.back() == '.')
        result.back() = '_';
    for (char& c : result)
        if (!IsValidFileNameChar(c))
            c = '_';
    if (CheckFileName(result) != kFileNameValid)
        return std::string();
    return result;
}
