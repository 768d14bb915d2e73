#include "Runtime/Platform/Linux/PrefsStore.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <tinyxml.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every text the file layout is made of.
const char kPrefsHeaderLine[] = "<zanth_prefs version_major=\"1\" version_minor=\"1\">\n";
const char kPrefsClosingTag[] = "</zanth_prefs>";
// One entry line: start, escaped name, type separator, type name, value start, value, end.
const char kPrefLineStart[] = "\t<pref name=\"";
const char kPrefLineType[] = "\" type=\"";
const char kPrefLineValue[] = "\">";
const char kPrefLineEnd[] = "</pref>\n";
const char kPrefElementName[] = "pref";
const char kPrefsVersionMajorAttribute[] = "version_major";
const char kPrefsVersionMinorAttribute[] = "version_minor";
const char kPrefNameAttribute[] = "name";
const char kPrefTypeAttribute[] = "type";
const char kPrefTypeNameInt[] = "int";
const char kPrefTypeNameFloat[] = "float";
const char kPrefTypeNameString[] = "string";

// What a failed save reports: the file, then the system's reason.
const char kPrefsSaveFailedFormat[] = "Unable to save preferences to %s: %s";
const char kPrefsNotRegularFileReason[] = "not a regular file";
// A temporary file name in the target's folder: the target, the process and an attempt number.
const char kPrefsTemporaryNameFormat[] = "%s.%d-%d.tmp";
// Attempts at a free temporary name before the save gives up (names left by an interrupted save of
// a process with the same id are taken).
const int kPrefsTemporaryNameAttempts = 16;

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The parser recurses once per nested element and overflows the stack at a few ten thousand
// levels; a preferences file nests two. Deeper documents are refused before they are parsed.
const int kMaxPrefsNestingDepth = 256;
// The parser's multi-byte character reader steps over up to three bytes after a truncated UTF-8
// lead byte before it looks for the terminator; this many terminators keep it inside the buffer.
const size_t kPrefsParsePadding = 4;

void AppendEscapedPrefName(std::string& out, std::string_view text);
const char* PrefTypeName(int type);
void AppendPrefValueText(std::string& out, const PrefValue& value);
bool ParsePrefsText(char* text, size_t length, TiXmlEncoding encoding, bool normalizeLineEnds,
                    TiXmlDocument& document);
TiXmlEncoding PrefsTextEncoding(std::string_view text);
bool ReadPrefsFileBytes(const char* path, char*& bytes, size_t& length);
bool ReportPrefsSaveFailure(const std::string& path, const char* reason);
bool ResolvePrefsSaveTarget(const char* path, std::string& target, mode_t& mode);
int CreatePrefsTemporaryFile(const std::string& target, mode_t mode, std::string& temporary);
bool WriteWholePrefsText(int descriptor, const std::string& text);
const TiXmlText* FirstPrefTextChild(const TiXmlElement& element);
bool IsPrefTypeName(const std::string& text, const char* word);
float ParsePrefFloatText(const std::string& text);
int Base64DigitValue(unsigned char c);
} // namespace

void PrefsStore::SetInt(std::string_view key, int32_t value)
{
    PrefValue& entry = FindOrInsert(key);
    entry.m_Type = PrefValue::kTypeInt;
    entry.m_StringValue.clear();
    entry.m_IntValue = value;
    m_Dirty = true;
}

void PrefsStore::SetFloat(std::string_view key, float value)
{
    PrefValue& entry = FindOrInsert(key);
    entry.m_Type = PrefValue::kTypeFloat;
    entry.m_StringValue.clear();
    entry.m_FloatValue = value;
    m_Dirty = true;
}

void PrefsStore::SetString(std::string_view key, std::string_view value)
{
    PrefValue& entry = FindOrInsert(key);
    entry.m_Type = PrefValue::kTypeString;
    entry.m_StringValue.assign(value.data(), value.size());
    m_Dirty = true;
}

int32_t PrefsStore::GetInt(std::string_view key, int32_t defaultValue) const
{
    EntryMap::const_iterator found = m_Entries.find(key);
    if (found == m_Entries.end() || found->second.m_Type != PrefValue::kTypeInt)
        return defaultValue;
    return found->second.m_IntValue;
}

float PrefsStore::GetFloat(std::string_view key, float defaultValue) const
{
    EntryMap::const_iterator found = m_Entries.find(key);
    if (found == m_Entries.end() || found->second.m_Type != PrefValue::kTypeFloat)
        return defaultValue;
    return found->second.m_FloatValue;
}

std::string PrefsStore::GetString(std::string_view key, std::string_view defaultValue) const
{
    EntryMap::const_iterator found = m_Entries.find(key);
    if (found == m_Entries.end() || found->second.m_Type != PrefValue::kTypeString)
        return std::string(defaultValue);
    return std::string(found->second.m_StringValue.data(), found->second.m_StringValue.size());
}

bool PrefsStore::HasKey(std::string_view key) const
{
    return m_Entries.find(key) != m_Entries.end();
}

void PrefsStore::DeleteKey(std::string_view key)
{
    EntryMap::iterator found = m_Entries.find(key);
    if (found == m_Entries.end())
        return;
    m_Entries.erase(found);
    m_Dirty = true;
}

void PrefsStore::DeleteAll()
{
    if (m_Entries.empty())
        return;
    m_Entries.clear();
    m_Dirty = true;
}

std::string PrefsStore::ToXml() const
{
    std::string out(kPrefsHeaderLine);
    for (const EntryMap::value_type& entry : m_Entries)
    {
        const char* typeName = PrefTypeName(entry.second.m_Type);
        if (typeName == nullptr)
            continue;
        out += kPrefLineStart;
        AppendEscapedPrefName(out, entry.first);
        out += kPrefLineType;
        out += typeName;
        out += kPrefLineValue;
        AppendPrefValueText(out, entry.second);
        out += kPrefLineEnd;
    }
    out += kPrefsClosingTag;
    return out;
}

bool PrefsStore::WriteFile(const char* path) const
{
    const std::string text = ToXml();
    std::string target;
    mode_t mode = 0666;
    if (!ResolvePrefsSaveTarget(path, target, mode))
        return false;
    // The text goes to a new file beside the old one, which the rename replaces in one step: a save
    // that fails or is cut short leaves the old file as it was.
    std::string temporary;
    const int descriptor = CreatePrefsTemporaryFile(target, mode, temporary);
    if (descriptor < 0)
        return ReportPrefsSaveFailure(target, strerror(errno));
    bool written = WriteWholePrefsText(descriptor, text) && fsync(descriptor) == 0;
    int error = errno;
    if (close(descriptor) != 0 && written)
    {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    if (written)
        error = errno;
    unlink(temporary.c_str());
    return ReportPrefsSaveFailure(target, strerror(error));
}

bool PrefsStore::ReadFile(const char* path)
{
    char* bytes = nullptr;
    size_t length = 0;
    if (!ReadPrefsFileBytes(path, bytes, length))
        return false;
    TiXmlDocument document;
    // The library's own file loading normalises line ends and detects the encoding; the text
    // goes through the same steps here so that it can be checked and padded first.
    bool parsed = ParsePrefsText(bytes, length, TIXML_DEFAULT_ENCODING, true, document);
    FreeWithLabel(bytes, kMemFile);
    return parsed && ReadDocument(document);
}

bool PrefsStore::ReadXmlText(std::string_view text)
{
    // Option 1: a text too large for a copy is a failed read, not an out-of-memory stop.
    char* bytes = static_cast<char*>(
        MallocWithLabel(text.size() + kPrefsParsePadding, 16, kMemFile, 1, __FILE__, __LINE__));
    if (bytes == nullptr)
        return false;
    memcpy(bytes, text.data(), text.size());
    memset(bytes + text.size(), 0, kPrefsParsePadding);
    TiXmlDocument document;
    bool parsed = ParsePrefsText(bytes, text.size(), PrefsTextEncoding(text), false, document);
    FreeWithLabel(bytes, kMemFile);
    return parsed && ReadDocument(document);
}

bool PrefsStore::ReadDocument(const TiXmlDocument& document)
{
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return false;

    int versionMajor = 0;
    int versionMinor = 0;
    root->QueryIntAttribute(kPrefsVersionMajorAttribute, &versionMajor);
    root->QueryIntAttribute(kPrefsVersionMinorAttribute, &versionMinor);
    // Files of the first format kept string values as plain text.
    const bool stringsAreBase64 = versionMajor > 0 && versionMinor > 0;

    // Loading is no change of the store: a clean store stays clean, so that the next sync
    // reads the file again instead of overwriting it.
    const bool wasDirty = m_Dirty;
    const std::string nameAttribute(kPrefNameAttribute);
    const std::string typeAttribute(kPrefTypeAttribute);
    for (const TiXmlElement* pref = root->FirstChildElement(kPrefElementName); pref != nullptr;
         pref = pref->NextSiblingElement(kPrefElementName))
    {
        const std::string* name = pref->Attribute(nameAttribute);
        const std::string* type = pref->Attribute(typeAttribute);
        const TiXmlText* text = FirstPrefTextChild(*pref);
        // Without a name, a type or a value text there is nothing to store.
        if (name == nullptr || type == nullptr || text == nullptr)
            continue;
        const std::string& valueText = text->ValueStr();

        if (IsPrefTypeName(*type, kPrefTypeNameInt))
            SetInt(*name, StringToInt(valueText.c_str()));
        else if (IsPrefTypeName(*type, kPrefTypeNameFloat))
            SetFloat(*name, ParsePrefFloatText(valueText));
        else if (IsPrefTypeName(*type, kPrefTypeNameString))
            SetString(*name, stringsAreBase64 ? Base64Decode(valueText) : valueText);
    }
    m_Dirty = wasDirty;
    return true;
}

PrefValue& PrefsStore::FindOrInsert(std::string_view key)
{
    EntryMap::iterator position = m_Entries.lower_bound(key);
    if (position != m_Entries.end() && std::string_view(position->first) == key)
        return position->second;
    return m_Entries.emplace_hint(position, LabelledString(key.data(), key.size()), PrefValue())->second;
}

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t remaining = bytes.size();
    for (; remaining >= 3; p += 3, remaining -= 3)
    {
        uint32_t group = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
        out += kBase64Alphabet[(group >> 18) & 63];
        out += kBase64Alphabet[(group >> 12) & 63];
        out += kBase64Alphabet[(group >> 6) & 63];
        out += kBase64Alphabet[group & 63];
    }
    if (remaining == 0)
        return out;
    uint32_t group = uint32_t(p[0]) << 16;
    if (remaining == 2)
        group |= uint32_t(p[1]) << 8;
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += remaining == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += '=';
    return out;
}

std::string Base64Decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int groupCount = 0;
    for (char c : text)
    {
        int value = Base64DigitValue(static_cast<unsigned char>(c));
        if (value < 0)
            break;
        group = (group << 6) | uint32_t(value);
        if (++groupCount == 4)
        {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            groupCount = 0;
        }
    }
    if (groupCount == 2)
    {
        out += static_cast<char>((group >> 4) & 0xFF);
    }
    else if (groupCount == 3)
    {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

namespace
{
// The library's attribute encoding, except that an ampersand is always escaped: passing "&#x"
// through as a character reference would read back a different key than the one written.
void AppendEscapedPrefName(std::string& out, std::string_view text)
{
    for (char c : text)
    {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (byte < 32)
            {
                char reference[8];
                snprintf(reference, sizeof(reference), "&#x%02X;", unsigned(byte));
                out += reference;
            }
            else
            {
                out += c;
            }
            break;
        }
    }
}

const char* PrefTypeName(int type)
{
    switch (type)
    {
    case PrefValue::kTypeInt: return kPrefTypeNameInt;
    case PrefValue::kTypeFloat: return kPrefTypeNameFloat;
    case PrefValue::kTypeString: return kPrefTypeNameString;
    default: return nullptr;
    }
}

void AppendPrefValueText(std::string& out, const PrefValue& value)
{
    if (value.m_Type == PrefValue::kTypeInt)
    {
        out += IntToString(value.m_IntValue);
    }
    else if (value.m_Type == PrefValue::kTypeFloat)
    {
        // printf's %g with precision 6, without the process locale's decimal separator.
        char digits[32];
        std::to_chars_result written =
            std::to_chars(digits, digits + sizeof(digits), value.m_FloatValue, std::chars_format::general, 6);
        out.append(digits, written.ptr);
    }
    else
    {
        out += Base64Encode(std::string_view(value.m_StringValue.data(), value.m_StringValue.size()));
    }
}

// An upper bound of the element nesting the parser will recurse through. Comments, CDATA
// sections, declarations and quoted attribute values are stepped over as the parser steps over
// them, so that a '<' or "</" inside them neither opens nor closes anything.
int MeasurePrefsNestingDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    size_t p = 0;
    while ((p = text.find('<', p)) != std::string_view::npos)
    {
        std::string_view rest = text.substr(p);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA["))
        {
            size_t end = text.find(rest[2] == '-' ? "-->" : "]]>", p);
            if (end == std::string_view::npos)
                break;
            p = end + 3;
            continue;
        }
        if (rest.starts_with("</"))
        {
            if (depth > 0)
                --depth;
            p += 2;
            continue;
        }
        // Other "<!" markup ends at the first '>'; element tags and declarations may hold a '>'
        // inside a quoted value after an '='.
        const char kind = rest.size() > 1 ? rest[1] : '\0';
        const bool isElement = kind != '!' && kind != '?';
        const bool quotesDelimitValues = kind != '!';
        char lastSignificant = 0;
        bool terminated = false;
        for (++p; p < text.size(); ++p)
        {
            const char c = text[p];
            if (c == '>')
            {
                terminated = true;
                break;
            }
            if (quotesDelimitValues && lastSignificant == '=' && (c == '"' || c == '\''))
            {
                p = text.find(c, p + 1);
                if (p == std::string_view::npos)
                    break;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                lastSignificant = c;
        }
        // An unterminated tag opens one more level for all the scan can tell.
        if (!terminated)
            return deepest > depth ? deepest : depth + 1;
        if (isElement && lastSignificant != '/')
        {
            ++depth;
            if (depth > deepest)
                deepest = depth;
        }
        ++p;
    }
    return deepest;
}

// The text must be followed by kPrefsParsePadding zero bytes; with normalizeLineEnds it is
// rewritten in place (CR LF and lone CR become LF) as the library's file loader does.
bool ParsePrefsText(char* text, size_t length, TiXmlEncoding encoding, bool normalizeLineEnds,
                    TiXmlDocument& document)
{
    if (length == 0 || text[0] == '\0')
        return false;
    if (normalizeLineEnds)
    {
        char* write = text;
        const char* read = text;
        while (*read != '\0')
        {
            if (*read == '\r')
            {
                *write++ = '\n';
                ++read;
                if (*read == '\n')
                    ++read;
            }
            else
            {
                *write++ = *read++;
            }
        }
        // The bytes freed by the rewrite become more padding.
        memset(write, 0, static_cast<size_t>(read - write));
    }
    // The parser reads up to the first zero byte.
    if (MeasurePrefsNestingDepth(std::string_view(text, strnlen(text, length))) > kMaxPrefsNestingDepth)
        return false;
    document.Parse(text, nullptr, encoding);
    return !document.Error();
}

// UTF-8 for UTF-8 text. The parser's UTF-8 reader takes a lead byte and as many bytes after it as
// the lead byte announces, whatever they are, so in a key such as "\xC3&lt;" it would swallow the
// ampersand and read the escape as text: a different key on every round trip. Keys are arbitrary
// bytes; text that is not UTF-8 is read byte by byte instead, as files without a byte-order mark
// are, so that both readers give back the key that was written.
TiXmlEncoding PrefsTextEncoding(std::string_view text)
{
    const UTF8* bytes = reinterpret_cast<const UTF8*>(text.data());
    return IsValidUTF8(bytes, text.size()) ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
}

// Refuses folders, devices and pipes (opening a pipe could block forever). The bytes are
// followed by kPrefsParsePadding zero bytes and freed by the caller with kMemFile.
bool ReadPrefsFileBytes(const char* path, char*& bytes, size_t& length)
{
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
    {
        close(descriptor);
        return false;
    }
    const size_t expected = static_cast<size_t>(status.st_size);
    // Option 1: a file too large for memory is a failed read, not an out-of-memory stop.
    bytes = static_cast<char*>(MallocWithLabel(expected + kPrefsParsePadding, 16, kMemFile, 1, __FILE__, __LINE__));
    if (bytes == nullptr)
    {
        close(descriptor);
        return false;
    }
    size_t got = 0;
    while (got < expected)
    {
        ssize_t chunk = read(descriptor, bytes + got, expected - got);
        if (chunk <= 0)
            break;
        got += static_cast<size_t>(chunk);
    }
    close(descriptor);
    memset(bytes + got, 0, kPrefsParsePadding);
    length = got;
    return true;
}

bool ReportPrefsSaveFailure(const std::string& path, const char* reason)
{
    const std::string message = FormatString(kPrefsSaveFailedFormat, path.c_str(), reason);
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    return false;
}

// The file the save replaces: the path itself, or the file a link at the path leads to, so that a
// linked preferences file stays linked. Only a regular file (or none yet) is replaced; mode is the
// old file's, for the new one to keep. False after the report.
bool ResolvePrefsSaveTarget(const char* path, std::string& target, mode_t& mode)
{
    target = path;
    struct stat status;
    if (lstat(path, &status) != 0)
        return errno == ENOENT ? true : ReportPrefsSaveFailure(target, strerror(errno));
    if (S_ISLNK(status.st_mode))
    {
        char resolved[PATH_MAX];
        if (realpath(path, resolved) == nullptr || stat(resolved, &status) != 0)
            return ReportPrefsSaveFailure(target, strerror(errno));
        target = resolved;
    }
    if (S_ISDIR(status.st_mode))
        return ReportPrefsSaveFailure(target, strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        return ReportPrefsSaveFailure(target, kPrefsNotRegularFileReason);
    mode = status.st_mode & 07777;
    return true;
}

// A descriptor of a new, empty regular file in the target's folder (the process's file creation
// mask applies as to any new file), or -1 with errno set.
int CreatePrefsTemporaryFile(const std::string& target, mode_t mode, std::string& temporary)
{
    for (int attempt = 0; attempt < kPrefsTemporaryNameAttempts; ++attempt)
    {
        temporary = FormatString(kPrefsTemporaryNameFormat, target.c_str(), static_cast<int>(getpid()), attempt);
        const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

bool WriteWholePrefsText(int descriptor, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t chunk = write(descriptor, text.data() + done, text.size() - done);
        if (chunk < 0 && errno == EINTR)
            continue;
        if (chunk <= 0)
        {
            if (chunk == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(chunk);
    }
    return true;
}

// Comments or other nodes may come before the value text.
const TiXmlText* FirstPrefTextChild(const TiXmlElement& element)
{
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling())
    {
        if (const TiXmlText* text = child->ToText())
            return text;
    }
    return nullptr;
}

bool IsPrefTypeName(const std::string& text, const char* word)
{
    const size_t wordLength = strlen(word);
    return text.size() == wordLength && StrNICmp(text.c_str(), word, wordLength) == 0;
}

// strtof's rules in the C locale, whatever locale the process has chosen.
float ParsePrefFloatText(const std::string& text)
{
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr))
        return strtof(text.c_str(), nullptr);
    return strtof_l(text.c_str(), nullptr, cLocale);
}

int Base64DigitValue(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace
