#pragma once
// Named preference values (integers, floats and strings) kept in memory and stored as a small XML
// document, the player preferences file. The player's own preferences use one process-wide store;
// the foundation's global preferences use another instance of the same class under its foundation
// name, `PrefsDocument`.
//
// Keys are arbitrary byte strings (the empty one included), ordered bytewise as unsigned values
// with the shorter key first when one is a prefix of the other. A key holds one value of one type:
// setting it replaces both. No locking: each store is used from one thread at a time (the main
// thread for the player's store).

#include "Runtime/Utilities/LabelledString.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class TiXmlDocument;

struct PrefValue
{
    enum Type
    {
        kTypeNone = 0,
        kTypeInt = 1,
        kTypeFloat = 2,
        kTypeString = 3,
    };

    PrefValue() = default;
    explicit PrefValue(int32_t value) : m_Type(kTypeInt), m_IntValue(value) {}
    explicit PrefValue(float value) : m_Type(kTypeFloat), m_FloatValue(value) {}
    explicit PrefValue(std::string_view value) : m_Type(kTypeString), m_StringValue(value) {}

    int m_Type = kTypeNone;
    // Used by strings only; empty for the other types.
    LabelledString m_StringValue;
    int32_t m_IntValue = 0;
    float m_FloatValue = 0.0f;
};

class PrefsStore
{
public:
    // Setters mark the store dirty even when the value does not change.
    void SetInt(std::string_view key, int32_t value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string_view value);

    // The default unless the key holds a value of the asked type.
    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = std::string_view()) const;

    bool HasKey(std::string_view key) const;
    // Marks the store dirty only when something was erased.
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Set by the first change and never cleared; reading and writing files leave it alone.
    bool IsDirty() const { return m_Dirty; }

    // The whole store in the file layout.
    std::string ToXml() const;
    // Replaces the file (or the file a link at the path leads to) with the whole store, or creates
    // it. False, with the reason and the path logged as an error and any old file left whole, when
    // the path is not a regular file or the new file cannot be written in full.
    bool WriteFile(const char* path) const;
    // Merges the file's entries into the store (keys the file does not name stay). False, with
    // the store unchanged, when the file is missing, not a regular file or not well-formed XML.
    bool ReadFile(const char* path);
    // Parses the text as UTF-8 (byte by byte when it is not UTF-8, as the file reader does for
    // files without a byte-order mark) and merges it the same way; false on a parse error.
    bool ReadXmlText(std::string_view text);
    // Merges the pref elements of a parsed document; false when it has no root element.
    bool ReadDocument(const TiXmlDocument& document);

    // The foundation's names for the same operations.
    bool Load(const char* path) { return ReadFile(path); }
    bool Save(const char* path) const { return WriteFile(path); }

private:
    struct KeyLess
    {
        typedef void is_transparent;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    typedef std::map<LabelledString, PrefValue, KeyLess, StlAllocator<std::pair<const LabelledString, PrefValue>, kMemSTL>>
        EntryMap;

    PrefValue& FindOrInsert(std::string_view key);

    EntryMap m_Entries;
    bool m_Dirty = false;
};

// The foundation layer names the store after the document it reads and writes.
typedef PrefsStore PrefsDocument;

// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string Base64Encode(std::string_view bytes);
// Decodes up to the first '=' or the first character outside the alphabet; a trailing group of
// 2 or 3 characters gives 1 or 2 bytes, a single trailing character nothing.
std::string Base64Decode(std::string_view text);
