#pragma once
// The "connect" section of the configuration answer: the services' endpoints, whether they run, the
// protocol version and the session, grouping and dispatch tuning, each with its default, read in
// place by lenient rules (a value of the wrong JSON kind falls back, it never stops the read).
// ConnectConfigListener registers for the section and keeps the record. The record is written on
// the thread that dispatches the answer and read on the main thread in the step posted after it.
//
// The endpoints are build settings kept in one table (ServiceEndpoints); tests point them at
// 127.0.0.1.

#include "Runtime/Serialize/JsonDocument.h"

#include <cstdint>
#include <string>
#include <vector>

class ConfigSectionRegistry;

struct ServiceEndpoints
{
    // https URLs whose path is "/v1/events".
    std::string eventsEndPoint;
    std::string eventsNewEndPoint;
    // An https base URL without a path; the configuration request appends its own.
    std::string configEndPoint;
    // The usage-statistics form goes here (path "/HWStatsUpdate.cgi").
    std::string usagePingEndPoint;
    // The hardware statistics report goes here (path "/HWStats.cgi").
    std::string hardwareStatisticsEndPoint;
};
const ServiceEndpoints& GetServiceEndpoints();
void SetServiceEndpoints(const ServiceEndpoints& endpoints);
// Back to the built-in table.
void ResetServiceEndpoints();

struct GroupingConfig
{
    uint32_t max_num_in_queue = 300;
    uint32_t max_num_in_group = 30;
    uint32_t min_wait_num_in_group = 1;
    uint32_t max_timeout_in_sec = 300;
    uint32_t archived_session_expiry_time_in_sec = 2592000;
    uint32_t max_continuous_request = 20;
    uint32_t max_continuous_request_timeout_in_sec = 60;

    // The members of a "grouping" object; nothing when the value is no object.
    void Read(const JsonValue& value);
};

struct SessionConfig
{
    enum { kMaxRetryEntries = 20 };

    SessionConfig();

    int32_t resume_timeout_in_sec = 1800;
    // 1 to 20 entries, none 0.
    std::vector<int32_t> dispatch_retry_in_sec;
    GroupingConfig grouping;

    // The members of a "session" object; nothing when the value is no object.
    void Read(const JsonValue& value);
    // The first 20 values without the zeros, when any is left; else the schedule stays.
    void SetRetrySchedule(const std::vector<int32_t>& values);
};

struct ConfigValue
{
    ConfigValue();

    bool enabled = true;
    std::string events_end_point;
    std::string events_new_end_point;
    // Never read from an answer.
    std::string config_end_point;
    int32_t protocol_version = -1;
    uint32_t app_running_event_timeout_in_sec = 3600;
    SessionConfig session;

    // The members of a "connect" object; nothing when the value is no object.
    void Read(const JsonValue& value);
};

class ConnectConfigListener
{
public:
    // Adds the "connect" handler once; a full list logs and adds nothing, but counts as registered.
    void Register(ConfigSectionRegistry& registry);
    // Removes this listener's entry; the entries behind it move up.
    void Unregister(ConfigSectionRegistry& registry);
    bool IsRegistered() const { return m_Registered; }

    static void OnConnectSection(void* listener, const char* sectionName, const JsonValue& root);

    bool m_Registered = false;
    ConfigValue m_Config;
};
