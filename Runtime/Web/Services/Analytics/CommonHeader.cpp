#include "Runtime/Web/Services/Analytics/CommonHeader.h"

#include "Runtime/Web/Services/Connect/ConfigJson.h"

namespace
{
void WriteIfNotEmpty(CompactJsonWriter& writer, const char* name, const std::string& text)
{
    if (!text.empty())
        WriteJsonString(writer, name, text);
}
} // namespace

void CommonHeader::ToJson(std::string& out) const
{
    JsonStringBuffer buffer;
    CompactJsonWriter writer(buffer);
    writer.StartObject();
    WriteJsonString(writer, "appid", appid);
    WriteJsonString(writer, "userid", userid);
    writer.Key("sessionid");
    writer.Uint64(sessionid);
    WriteJsonString(writer, "platform", platform);
    writer.Key("platformid");
    writer.Uint(platformid);
    WriteJsonString(writer, "sdk_ver", sdk_ver);
    if (debug_device)
    {
        writer.Key("debug_device");
        writer.Bool(true);
    }
    WriteIfNotEmpty(writer, "clouduserid", clouduserid);
    WriteIfNotEmpty(writer, "cloudprojectid", cloudprojectid);
    WriteIfNotEmpty(writer, "organizationid", organizationid);
    WriteIfNotEmpty(writer, "localprojectid", localprojectid);
    WriteIfNotEmpty(writer, "machineid", machineid);
    WriteIfNotEmpty(writer, "deviceid", deviceid);
    WriteIfNotEmpty(writer, "license_hash", license_hash);
    writer.EndObject();
    out.assign(buffer.GetString(), buffer.GetSize());
}
