#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Web/Services/Connect/ConfigJson.h"

#include <cstring>

namespace
{
const char kPrefsSection[] = "prefs";

void RunCallOnUpdate(void*)
{
    RemoteSettingsStore::CallOnUpdate();
}

RemoteValue ToRemoteValue(const JsonValue& value)
{
    RemoteValue result;
    if (value.IsInt())
    {
        result.type = RemoteValue::kInteger;
        result.integer = value.GetInt();
    }
    else if (value.IsDouble())
    {
        result.type = RemoteValue::kFloating;
        result.floating = value.GetDouble();
    }
    else if (value.IsBool())
    {
        result.type = RemoteValue::kBoolean;
        result.boolean = value.GetBool();
    }
    else if (value.IsString())
    {
        result.type = RemoteValue::kText;
        result.text.assign(value.GetString(), value.GetStringLength());
    }
    // Null, objects, arrays and integers beyond 32 bits keep the key with no type: HasKey sees
    // them, no getter answers them.
    return result;
}
} // namespace

ConfigSectionRegistry* ConfigSectionRegistry::Create()
{
    return ZANTH_NEW(ConfigSectionRegistry, kMemManager)();
}

ConfigSectionList& ConfigSectionRegistry::GetList(const std::string& sectionName)
{
    return m_Sections[sectionName];
}

void ConfigSectionRegistry::Dispatch(const char* text, size_t length)
{
    JsonDocument document;
    if (JsonParse(document, text, length).IsError() || !document.IsObject())
        return;
    for (const auto& section : m_Sections)
    {
        const std::string name = section.first;
        if (section.second.IsEmpty() || FindConfigMember(document, name.c_str()) == nullptr)
            continue;
        section.second.Invoke(name.c_str(), document);
    }
}

void ConfigSectionRegistry::Retain()
{
    m_ReferenceCount.fetch_add(1);
}

void ConfigSectionRegistry::Release()
{
    if (m_ReferenceCount.fetch_sub(1) == 1)
        ZANTH_DELETE(this, kMemManager);
}

void RemoteSettingsStore::Register(ConfigSectionRegistry* registry)
{
    if (m_Registered || registry == nullptr)
        return;
    registry->GetList(kPrefsSection).Register(&OnPrefsSection, this);
    m_Registered = true;
}

void RemoteSettingsStore::Unregister(ConfigSectionRegistry* registry)
{
    if (!m_Registered || registry == nullptr)
        return;
    registry->GetList(kPrefsSection).Unregister(&OnPrefsSection, this);
    m_Registered = false;
}

void RemoteSettingsStore::OnPrefsSection(void* store, const char* sectionName, const JsonValue& root)
{
    if (store != nullptr && strcmp(sectionName, kPrefsSection) == 0)
        static_cast<RemoteSettingsStore*>(store)->Update(root);
}

void RemoteSettingsStore::Update(const JsonValue& root)
{
    const JsonValue* prefs = FindConfigMember(root, kPrefsSection);
    if (prefs == nullptr || !prefs->IsObject())
        return;
    Mutex::AutoLock lock(m_Mutex);
    m_Values.clear();
    for (auto member = prefs->MemberBegin(); member != prefs->MemberEnd(); ++member)
    {
        // The first of duplicate keys wins.
        m_Values.emplace(std::string(member->name.GetString(), member->name.GetStringLength()),
                         ToRemoteValue(member->value));
    }
    GetBackgroundWorker().QueueMainThreadCallback(&RunCallOnUpdate, nullptr);
}

int32_t RemoteSettingsStore::GetInt(const std::string& key, int32_t defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    return found != m_Values.end() && found->second.type == RemoteValue::kInteger ? found->second.integer
                                                                                   : defaultValue;
}

float RemoteSettingsStore::GetFloat(const std::string& key, float defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    return found != m_Values.end() && found->second.type == RemoteValue::kFloating
               ? static_cast<float>(found->second.floating)
               : defaultValue;
}

bool RemoteSettingsStore::GetBool(const std::string& key, bool defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    return found != m_Values.end() && found->second.type == RemoteValue::kBoolean ? found->second.boolean
                                                                                   : defaultValue;
}

std::string RemoteSettingsStore::GetString(const std::string& key, const std::string& defaultValue)
{
    Mutex::AutoLock lock(m_Mutex);
    const auto found = m_Values.find(key);
    return found != m_Values.end() && found->second.type == RemoteValue::kText ? found->second.text : defaultValue;
}

bool RemoteSettingsStore::HasKey(const std::string& key)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Values.find(key) != m_Values.end();
}

void RemoteSettingsStore::CallOnUpdate()
{
    ManagedMethodCall call;
    call.InitByFullName("ZanthEngine.dll", "ZanthEngine", "RemoteSettings", "CallOnUpdate");
    if (call.method.IsNull())
        return;
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}
