#include "Runtime/Web/Services/Connect/ConnectConfig.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Web/Services/Connect/ConfigJson.h"
#include "Runtime/Web/Services/Connect/ConfigSectionRegistry.h"

namespace
{
const char kConnectSection[] = "connect";
const char kUnexpectedNodeType[] = "Unexpected node type.";
const int32_t kDefaultRetrySchedule[] = {1, 2, 30, 60, 120, 300};

// The endpoints a build ships with. No service of the maker answers from here: a player that is
// not pointed elsewhere sends into a name that never resolves.
const ServiceEndpoints& BuiltInEndpoints()
{
    static const ServiceEndpoints* endpoints = new ServiceEndpoints{
        "https://events.services.zanth.invalid/v1/events", "https://cdp.services.zanth.invalid/v1/events",
        "https://config.services.zanth.invalid", "https://stats.services.zanth.invalid/HWStatsUpdate.cgi",
        "https://stats.services.zanth.invalid/HWStats.cgi"};
    return *endpoints;
}

ServiceEndpoints*& EndpointsOverride()
{
    static ServiceEndpoints* endpoints = nullptr;
    return endpoints;
}

} // namespace

const ServiceEndpoints& GetServiceEndpoints()
{
    return EndpointsOverride() != nullptr ? *EndpointsOverride() : BuiltInEndpoints();
}

void SetServiceEndpoints(const ServiceEndpoints& endpoints)
{
    if (EndpointsOverride() == nullptr)
        EndpointsOverride() = new ServiceEndpoints(endpoints);
    else
        *EndpointsOverride() = endpoints;
}

void ResetServiceEndpoints()
{
    delete EndpointsOverride();
    EndpointsOverride() = nullptr;
}

void GroupingConfig::Read(const JsonValue& value)
{
    if (!value.IsObject())
        return;
    ReadConfigUInt(value, "max_num_in_queue", max_num_in_queue);
    ReadConfigUInt(value, "max_num_in_group", max_num_in_group);
    ReadConfigUInt(value, "min_wait_num_in_group", min_wait_num_in_group);
    ReadConfigUInt(value, "max_timeout_in_sec", max_timeout_in_sec);
    ReadConfigUInt(value, "archived_session_expiry_time_in_sec", archived_session_expiry_time_in_sec);
    ReadConfigUInt(value, "max_continuous_request", max_continuous_request);
    ReadConfigUInt(value, "max_continuous_request_timeout_in_sec", max_continuous_request_timeout_in_sec);
}

SessionConfig::SessionConfig()
    : dispatch_retry_in_sec(std::begin(kDefaultRetrySchedule), std::end(kDefaultRetrySchedule))
{
}

void SessionConfig::Read(const JsonValue& value)
{
    if (!value.IsObject())
        return;
    if (const JsonValue* timeout = FindConfigMember(value, "resume_timeout_in_sec"))
    {
        // 0 is no timeout a session could use: it keeps the one in force.
        const int32_t seconds = ConfigValueIsNumeric(*timeout) ? ConfigValueToInt(*timeout) : 0;
        if (seconds != 0)
            resume_timeout_in_sec = seconds;
    }
    if (const JsonValue* retry = FindConfigMember(value, "dispatch_retry_in_sec"))
    {
        if (retry->IsArray())
        {
            std::vector<int32_t> values;
            values.reserve(retry->Size());
            for (const JsonValue& element : retry->GetArray())
                values.push_back(ConfigValueIsNumeric(element) ? ConfigValueToInt(element) : 0);
            SetRetrySchedule(values);
        }
        else if (!retry->IsNull())
            EmitLogMessage(kUnexpectedNodeType, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    if (const JsonValue* grouping_ = FindConfigMember(value, "grouping"))
        grouping.Read(*grouping_);
}

void SessionConfig::SetRetrySchedule(const std::vector<int32_t>& values)
{
    std::vector<int32_t> kept;
    for (size_t i = 0; i < values.size() && i < kMaxRetryEntries; ++i)
    {
        if (values[i] != 0)
            kept.push_back(values[i]);
    }
    if (!kept.empty())
        dispatch_retry_in_sec = std::move(kept);
}

ConfigValue::ConfigValue()
    : events_end_point(GetServiceEndpoints().eventsEndPoint),
      events_new_end_point(GetServiceEndpoints().eventsNewEndPoint),
      config_end_point(GetServiceEndpoints().configEndPoint)
{
}

void ConfigValue::Read(const JsonValue& value)
{
    if (!value.IsObject())
        return;
    if (const JsonValue* member = FindConfigMember(value, "enabled"))
        enabled = ConfigValueToBool(*member);
    if (const JsonValue* member = FindConfigMember(value, "events_end_point"))
        events_end_point = ConfigValueToText(*member);
    if (const JsonValue* member = FindConfigMember(value, "events_new_end_point"))
        events_new_end_point = ConfigValueToText(*member);
    if (const JsonValue* member = FindConfigMember(value, "protocol_version"))
        protocol_version = ConfigValueToInt(*member);
    ReadConfigUInt(value, "app_running_event_timeout_in_sec", app_running_event_timeout_in_sec);
    if (const JsonValue* member = FindConfigMember(value, "session"))
        session.Read(*member);
}

void ConnectConfigListener::Register(ConfigSectionRegistry& registry)
{
    if (m_Registered)
        return;
    registry.GetList(kConnectSection).Register(&OnConnectSection, this);
    m_Registered = true;
}

void ConnectConfigListener::Unregister(ConfigSectionRegistry& registry)
{
    if (!m_Registered)
        return;
    registry.GetList(kConnectSection).Unregister(&OnConnectSection, this);
    m_Registered = false;
}

void ConnectConfigListener::OnConnectSection(void* listener, const char* sectionName, const JsonValue& root)
{
    (void)sectionName;
    if (const JsonValue* connect = FindConfigMember(root, kConnectSection))
        static_cast<ConnectConfigListener*>(listener)->m_Config.Read(*connect);
}
