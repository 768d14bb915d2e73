#include "Runtime/Utilities/StringSplitting.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

namespace
{
// Below this many bytes the scratch buffers of the formatter and the scrambler live on the stack.
const size_t kSplittingStackBufferSize = 2000;
const char kSplittingHexDigits[] = "0123456789abcdef";
const char kSafeNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";

// A scratch buffer on the stack when the size allows, else a temporary block freed at scope end.
class SplittingScratchBuffer
{
public:
    explicit SplittingScratchBuffer(size_t size) : m_Heap(nullptr), m_Data(m_Stack)
    {
        if (size > sizeof(m_Stack))
        {
            m_Heap = static_cast<char*>(MallocWithLabel(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__));
            m_Data = m_Heap;
        }
    }
    ~SplittingScratchBuffer()
    {
        if (m_Heap != nullptr)
            FreeWithLabel(m_Heap, kMemTempAlloc);
    }
    SplittingScratchBuffer(const SplittingScratchBuffer&) = delete;
    SplittingScratchBuffer& operator=(const SplittingScratchBuffer&) = delete;

    // Null when the temporary block could not be had.
    char* Data() { return m_Data; }

private:
    char m_Stack[kSplittingStackBufferSize];
    char* m_Heap;
    char* m_Data;
};

char SplittingFoldToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool SplittingIsWhitespace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool SplittingIsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The value of a hexadecimal digit, or -1.
int SplittingHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendSafeNameEscape(std::string& name, unsigned char byte)
{
    name.push_back('_');
    name.push_back(kSplittingHexDigits[byte >> 4]);
    name.push_back(kSplittingHexDigits[byte & 0xF]);
}

template<class FindSeparator>
void SplitStringWith(std::string_view text, std::vector<std::string>& parts, int maxParts, FindSeparator findSeparator)
{
    size_t position = 0;
    while (maxParts != 1)
    {
        size_t separator = findSeparator(position);
        if (separator == std::string_view::npos)
            break;
        if (separator > position)
        {
            parts.emplace_back(text.substr(position, separator - position));
            if (maxParts > 0)
                --maxParts;
        }
        position = separator + 1;
    }
    if (position < text.size())
        parts.emplace_back(text.substr(position));
}

template<class String>
void ReplaceStringIn(String& text, std::string_view search, std::string_view replacement, size_t start)
{
    if (search.empty() || start >= text.size())
        return;
    if (search.size() == 1 && replacement.size() == 1)
    {
        for (size_t i = start; i < text.size(); ++i)
            if (text[i] == search[0])
                text[i] = replacement[0];
        return;
    }
    std::string_view source(text.data(), text.size());
    size_t found = source.find(search, start);
    if (found == std::string_view::npos)
        return;
    String result;
    result.reserve(text.size());
    result.append(source.data(), start);
    size_t position = start;
    for (; found != std::string_view::npos; found = source.find(search, position))
    {
        result.append(source.data() + position, found - position);
        result.append(replacement.data(), replacement.size());
        position = found + search.size();
    }
    result.append(source.data() + position, source.size() - position);
    text.swap(result);
}

// Walks the format once; with a null output only counts, so the caller can size the output from the
// real expansion (an argument may be inserted any number of times).
size_t ExpandIndexedArgs(const char* format, const char* const* args, const size_t* argLengths, int argCount,
                         char* output)
{
    size_t written = 0;
    auto emit = [&](const char* bytes, size_t count) {
        if (output != nullptr)
            memcpy(output + written, bytes, count);
        written += count;
    };
    const char* p = format;
    while (*p != '\0')
    {
        if (*p == '{')
        {
            if (p[1] == '{')
            {
                emit(p, 1);
                p += 2;
                continue;
            }
            if (p[1] >= '0' && p[1] <= '9')
            {
                int index = p[1] - '0';
                if (index < argCount)
                    emit(args[index], argLengths[index]);
            }
            const char* close = strchr(p + 1, '}');
            if (close == nullptr)
                break;
            p = close + 1;
            continue;
        }
        if (*p == '}' && p[1] == '}')
        {
            emit(p, 1);
            p += 2;
            continue;
        }
        emit(p, 1);
        ++p;
    }
    return written;
}
} // namespace

std::string TrimString(std::string_view text, std::string_view set)
{
    size_t first = text.find_first_not_of(set);
    if (first == std::string_view::npos)
        return std::string();
    size_t last = text.find_last_not_of(set);
    return std::string(text.substr(first, last - first + 1));
}

std::string RemoveWhitespace(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (!SplittingIsWhitespace(c))
            result.push_back(c);
    return result;
}

void SplitString(std::string_view text, char separator, std::vector<std::string>& parts, int maxParts)
{
    SplitStringWith(text, parts, maxParts, [&](size_t from) { return text.find(separator, from); });
}

void SplitStringByAny(std::string_view text, std::string_view separators, std::vector<std::string>& parts,
                      int maxParts)
{
    SplitStringWith(text, parts, maxParts, [&](size_t from) { return text.find_first_of(separators, from); });
}

std::vector<std::string> SplitString(const char* text, size_t length, char separator)
{
    std::vector<std::string> parts;
    SplitString(std::string_view(text, length), separator, parts, 0);
    return parts;
}

void SplitArguments(std::string_view text, std::vector<std::string>& arguments)
{
    size_t position = 0;
    for (;;)
    {
        while (position < text.size() && SplittingIsWhitespace(text[position]))
            ++position;
        if (position >= text.size())
            return;
        std::string argument;
        bool insideQuotes = false;
        for (; position < text.size(); ++position)
        {
            char c = text[position];
            if (c == '"')
                insideQuotes = !insideQuotes;
            else if (SplittingIsWhitespace(c) && !insideQuotes)
                break;
            else
                argument.push_back(c);
        }
        arguments.push_back(std::move(argument));
    }
}

void ReplaceString(std::string& text, std::string_view search, std::string_view replacement, size_t start)
{
    ReplaceStringIn(text, search, replacement, start);
}

void ReplaceString(LabelledString& text, std::string_view search, std::string_view replacement, size_t start)
{
    ReplaceStringIn(text, search, replacement, start);
}

void ReplaceString(TempLabelledString& text, std::string_view search, std::string_view replacement, size_t start)
{
    ReplaceStringIn(text, search, replacement, start);
}

void EscapeString(std::string& text)
{
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text)
    {
        if (c == '\r')
            result.append("\\r");
        else if (c == '\n')
            result.append("\\n");
        else if (c == '\\')
            result.append("\\\\");
        else
            result.push_back(c);
    }
    text.swap(result);
}

void UnescapeString(std::string& text)
{
    if (text.find('\\') == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c != '\\' || i + 1 == text.size())
        {
            result.push_back(c);
            continue;
        }
        char next = text[++i];
        if (next == 'n')
            result.push_back('\n');
        else if (next == 'r')
            result.push_back('\r');
        else
            result.push_back(next);
    }
    text.swap(result);
}

std::string FormatIndexedArgs(const char* format, const char* arg0, const char* arg1, const char* arg2,
                              const char* arg3, const char* arg4, const char* arg5, const char* arg6,
                              const char* arg7, const char* arg8, const char* arg9)
{
    const char* const args[10] = {arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9};
    size_t argLengths[10] = {};
    int argCount = 0;
    while (argCount < 10 && args[argCount] != nullptr)
    {
        argLengths[argCount] = strlen(args[argCount]);
        ++argCount;
    }
    if (argCount == 0)
        return format;

    size_t length = ExpandIndexedArgs(format, args, argLengths, argCount, nullptr);
    SplittingScratchBuffer buffer(length);
    if (buffer.Data() == nullptr)
        return std::string();
    ExpandIndexedArgs(format, args, argLengths, argCount, buffer.Data());
    return std::string(buffer.Data(), length);
}

bool HasUrlScheme(const char* text)
{
    const char* p = text;
    while (SplittingIsAsciiLetter(*p))
        ++p;
    return p != text && strncmp(p, "://", 3) == 0;
}

void ScrambleBytes(const uint8_t* key, size_t keyLength, const uint8_t* input, size_t count, uint8_t* output)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t keyByte = keyLength != 0 ? key[i % keyLength] : 0;
        output[i] = static_cast<uint8_t>((i + keyByte) & 0xFF) ^ input[i];
    }
}

void ScrambleToHexString(const std::string& key, const std::string& data, std::string& output)
{
    SplittingScratchBuffer scrambled(data.size());
    if (scrambled.Data() == nullptr)
    {
        output.clear();
        return;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(scrambled.Data());
    ScrambleBytes(reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                  reinterpret_cast<const uint8_t*>(data.data()), data.size(), bytes);
    output.resize(data.size() * 2);
    BytesToHexString(bytes, data.size(), output.data());
}

void UnscrambleFromHexString(const std::string& key, const std::string& hex, std::string& output)
{
    // Two characters make a byte; a dangling last character is never read past.
    size_t count = hex.size() / 2;
    SplittingScratchBuffer decoded(count);
    if (decoded.Data() == nullptr)
    {
        output.clear();
        return;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(decoded.Data());
    HexStringToBytes(hex.data(), count, bytes);
    output.resize(count);
    ScrambleBytes(reinterpret_cast<const uint8_t*>(key.data()), key.size(), bytes, count,
                  reinterpret_cast<uint8_t*>(output.data()));
}

std::string UrlToSafeName(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (std::memchr(kSafeNameCharacters, c, sizeof(kSafeNameCharacters) - 1) != nullptr)
        {
            name.push_back(SplittingFoldToLower(c));
            ++i;
        }
        else if (c == '%' && i + 2 < text.size())
        {
            int high = SplittingHexValue(text[i + 1]);
            int low = SplittingHexValue(text[i + 2]);
            char decoded = SplittingFoldToLower(static_cast<char>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low)));
            if (decoded == ' ' || (decoded >= '0' && decoded <= '9') || (decoded >= 'a' && decoded <= 'z'))
                name.push_back(decoded);
            else if (decoded == '/')
                name.push_back('-');
            else
                AppendSafeNameEscape(name, static_cast<unsigned char>(decoded));
            i += 3;
        }
        else if (c == '?')
            break;
        else if (c == '/')
        {
            name.push_back('-');
            while (i < text.size() && text[i] == '/')
                ++i;
        }
        else
        {
            AppendSafeNameEscape(name, static_cast<unsigned char>(c));
            ++i;
        }
    }
    return name;
}

std::string UnescapeSafeName(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] != '_')
        {
            result.push_back(text[i]);
            ++i;
            continue;
        }
        // The escape covers the "_" and the next two bytes, or what is left of the text.
        size_t escapeEnd = i + 3 < text.size() ? i + 3 : text.size();
        int value = 0;
        int digits = 0;
        for (size_t j = i + 1; j < escapeEnd; ++j)
        {
            int digit = SplittingHexValue(text[j]);
            if (digit < 0)
                break;
            value = value * 16 + digit;
            ++digits;
        }
        result.push_back(static_cast<char>(digits == 0 ? ' ' : value));
        i = escapeEnd;
    }
    return result;
}
