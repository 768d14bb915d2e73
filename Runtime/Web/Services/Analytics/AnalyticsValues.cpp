#include "Runtime/Web/Services/Analytics/AnalyticsValues.h"

#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"

#include <cstdio>
#include <cstring>

namespace
{
// A values file holds a few short members; a larger one is not ours, and reading it whole would
// let any file decide how much memory the lookup takes.
constexpr size_t kLegacyValuesReadLimit = 1024 * 1024;
const char kLegacyUserIdKey[] = "\"userid\":\"";

void ReadText(const JsonValue& root, const char* name, std::string& field)
{
    if (const JsonValue* value = FindConfigMember(root, name))
        field = ConfigValueToText(*value);
}

bool ReadFilePrefix(const std::string& path, std::string& text)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    text.resize(kLegacyValuesReadLimit);
    const size_t read = fread(text.data(), 1, text.size(), file);
    text.resize(read);
    fclose(file);
    return true;
}
} // namespace

void AnalyticsValues::Reset()
{
    app_info_hash = 0;
    app_installed = false;
    config_etag.clear();
}

void AnalyticsValues::ReadJson(const JsonValue& root)
{
    ReadText(root, "config_etag", config_etag);
    ReadText(root, "engine_ver", engine_ver);
    ReadText(root, "app_ver", app_ver);
    ReadConfigUInt(root, "app_info_hash", app_info_hash);
    if (const JsonValue* value = FindConfigMember(root, "app_installed"))
        app_installed = ConfigValueToBool(*value);
}

void AnalyticsValues::WriteJson(CompactJsonWriter& writer) const
{
    WriteJsonString(writer, "config_etag", config_etag);
    writer.Key("app_info_hash");
    writer.Uint(app_info_hash);
    writer.Key("app_installed");
    writer.Bool(app_installed);
    WriteJsonString(writer, "engine_ver", engine_ver);
    WriteJsonString(writer, "app_ver", app_ver);
}

bool AnalyticsValues::FromJsonString(const std::string& text)
{
    if (text.empty())
        return false;
    JsonDocument document;
    if (!JsonParse(document, text.c_str(), text.size()).IsError())
        ReadJson(document);
    return true;
}

void AnalyticsValues::ToJsonString(std::string& out) const
{
    JsonStringBuffer buffer;
    CompactJsonWriter writer(buffer);
    writer.StartObject();
    WriteJson(writer);
    writer.EndObject();
    out.assign(buffer.GetString(), buffer.GetSize());
}

void AnalyticsSessionValues::Reset()
{
    AnalyticsValues::Reset();
    custom_event_time = 0;
    custom_event_count = 0;
}

void AnalyticsSessionValues::ReadJson(const JsonValue& root)
{
    AnalyticsValues::ReadJson(root);
    if (const JsonValue* value = FindConfigMember(root, "custom_event_time"))
        ConfigValueToUInt64(*value, custom_event_time);
    ReadConfigUInt(root, "custom_event_count", custom_event_count);
}

void AnalyticsSessionValues::WriteJson(CompactJsonWriter& writer) const
{
    AnalyticsValues::WriteJson(writer);
    writer.Key("custom_event_time");
    writer.Uint64(custom_event_time);
    writer.Key("custom_event_count");
    writer.Uint(custom_event_count);
}

std::string ReadLegacyAnalyticsUserId()
{
    const std::string dataFolder = GetCloudPersistentDataPath();
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string projectId = settings != nullptr ? settings->cloudProjectId.c_str() : "";
    std::string text;
    if (!ReadFilePrefix(dataFolder + "/Zanth/" + projectId + "/Analytics/values", text) &&
        !ReadFilePrefix(dataFolder + "/Zanth/" + projectId + "/Cloud/Analytics/values", text))
        return std::string();
    const size_t key = text.find(kLegacyUserIdKey);
    if (key == std::string::npos)
        return std::string();
    const size_t start = key + strlen(kLegacyUserIdKey);
    const size_t end = text.find('"', start);
    if (end == std::string::npos)
        return std::string();
    return text.substr(start, end - start);
}
