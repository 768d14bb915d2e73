#pragma once
// The configuration answer of the services is one JSON object of sections. Services register a
// handler per section name; Dispatch hands a new answer to the handlers of every registered
// section it holds, sections in ascending byte order of their names, each section's handlers in
// registration order. Reference counted: the analytics session service makes it, the analytics
// manager retains it while it runs. Dispatch runs on the thread that delivers the answer;
// registration happens when services start and stop, never during a dispatch.
//
// Also the remote settings store, the client of the section "prefs" that scripts read through
// RemoteSettings.

#include "Runtime/Serialize/JsonDocument.h"
#include "Runtime/Startup/CallbackList.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

// A handler gets the section name and the root object of the answer.
typedef CallbackList<const char*, const JsonValue&> ConfigSectionList;

class ConfigSectionRegistry
{
public:
    // A new registry holding one reference.
    static ConfigSectionRegistry* Create();

    // The section's list, made empty when the name is new; it lives as long as the registry.
    ConfigSectionList& GetList(const std::string& sectionName);
    // Calls the handlers of every section the text's root object holds; a text that does not parse
    // to an object calls none.
    void Dispatch(const char* text, size_t length);
    void Dispatch(const std::string& text) { Dispatch(text.data(), text.size()); }

    void Retain();
    // The release that takes the count to 0 frees the registry.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(); }

    ConfigSectionRegistry() = default;

private:
    std::map<std::string, ConfigSectionList> m_Sections;
    std::atomic<int32_t> m_ReferenceCount{1};
};

// One value of the section "prefs".
struct RemoteValue
{
    enum Type : int32_t { kInteger = 0, kFloating = 1, kBoolean = 2, kText = 3, kUnset = -1 };

    int32_t type = kUnset;
    int32_t integer = 0;
    double floating = 0.0;
    bool boolean = false;
    std::string text;
};

class RemoteSettingsStore
{
public:
    // Adds the "prefs" handler once (nothing for a null registry).
    void Register(ConfigSectionRegistry* registry);
    void Unregister(ConfigSectionRegistry* registry);
    bool IsRegistered() const { return m_Registered; }

    // Replaces every value with the members of the root's "prefs" object and queues CallOnUpdate for
    // the main thread; a missing or non-object "prefs" changes nothing and tells nobody.
    void Update(const JsonValue& root);

    // The stored value when the key holds the getter's type, else the default. Any thread.
    int32_t GetInt(const std::string& key, int32_t defaultValue);
    float GetFloat(const std::string& key, float defaultValue);
    bool GetBool(const std::string& key, bool defaultValue);
    std::string GetString(const std::string& key, const std::string& defaultValue);
    // True for a key of any type, also one whose value had no usable type.
    bool HasKey(const std::string& key);

    // Calls the managed RemoteSettings.CallOnUpdate; an exception is logged there. Main thread.
    static void CallOnUpdate();

private:
    static void OnPrefsSection(void* store, const char* sectionName, const JsonValue& root);

    std::map<std::string, RemoteValue> m_Values;
    Mutex m_Mutex;
    bool m_Registered = false;
};
