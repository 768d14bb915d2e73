#pragma once
// What the analytics back end remembers between runs: the configuration answer's ETag, what it last
// reported of the device and the application, and the custom-event hourly window. The analytics
// session service keeps one record and saves and loads its JSON text. Also the lookup of the user
// id that earlier players left in their analytics "values" file. Main thread, except where the
// service's worker loads the values (the service keeps those apart).

#include "Runtime/Web/Services/Connect/ConfigJson.h"

#include <cstdint>
#include <string>

class AnalyticsValues
{
public:
    virtual ~AnalyticsValues() = default;
    // Empties the ETag, the hash and the install flag; the two versions stay.
    virtual void Reset();
    // Reads the members present in the root object; absent ones keep their values.
    virtual void ReadJson(const JsonValue& root);
    virtual void WriteJson(CompactJsonWriter& writer) const;

    // False for empty text; true otherwise, also when the text does not parse (nothing changes then).
    bool FromJsonString(const std::string& text);
    // Replaces out with the record's compact JSON object.
    void ToJsonString(std::string& out) const;

    std::string config_etag;
    std::string engine_ver;
    std::string app_ver;
    uint32_t app_info_hash = 0;
    bool app_installed = false;
};

class AnalyticsSessionValues : public AnalyticsValues
{
public:
    void Reset() override;
    void ReadJson(const JsonValue& root) override;
    void WriteJson(CompactJsonWriter& writer) const override;

    uint64_t custom_event_time = 0;
    uint32_t custom_event_count = 0;
};

// The "userid" an earlier player kept in "<persistent data>/Zanth/<cloud project id>/Analytics/values"
// (else ".../Cloud/Analytics/values"); empty when neither file opens, the key is missing or its value
// is unterminated. Only the first MiB of the file is searched.
std::string ReadLegacyAnalyticsUserId();
