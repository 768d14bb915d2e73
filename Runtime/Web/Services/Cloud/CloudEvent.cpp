#include "Runtime/Web/Services/Cloud/CloudEvent.h"

#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

#include <charconv>
#include <cstring>

namespace CloudEventDetail
{
constinit bool g_CloudEventModuleRegistered = false;

void RegisterCloudEventBindings() {}
void InitializeCloudEventModule() {}
void CleanupCloudEventModule() {}
} // namespace CloudEventDetail

namespace
{
// "prefix.name.vN", or "name.vN" without a prefix. Every queued event makes one, so it is joined
// by hand rather than through a format.
std::string VersionedTypeName(const char* prefix, const std::string& name, uint32_t version)
{
    char digits[16];
    const std::to_chars_result printed = std::to_chars(digits, digits + sizeof(digits), version);
    const size_t prefixLength = prefix != nullptr ? strlen(prefix) : 0;
    std::string typeName;
    typeName.reserve(prefixLength + name.size() + 4 + static_cast<size_t>(printed.ptr - digits));
    if (prefix != nullptr)
    {
        typeName.append(prefix, prefixLength);
        typeName += '.';
    }
    typeName += name;
    typeName += ".v";
    typeName.append(digits, printed.ptr);
    return typeName;
}
} // namespace

void CloudEvent::SerializeFields(JsonWriter& writer)
{
    writer.TransferValue(m_Timestamp, "ts");
}

void CloudEvent::SerializeInto(QueuedCloudEvent& event, uint32_t version, const char* prefix)
{
    JsonWriter writer(0);
    if (version != 0)
    {
        writer.TransferValue(VersionedTypeName(prefix, m_Name, version), "type");
        JsonValue* root = writer.GetCurrentNode();
        JsonValue message(rapidjson::kObjectType);
        writer.SetCurrentNode(&message);
        SerializeFields(writer);
        writer.SetCurrentNode(root);
        writer.JsonWriteAppendValue(*root, "msg", message);
    }
    else
    {
        writer.TransferValue(m_Name, "type");
        SerializeFields(writer);
    }
    writer.JsonWriterToString(event.text, false);
}

void RegisterCloudEventModule()
{
    using namespace CloudEventDetail;
    if (g_CloudEventModuleRegistered)
        return;
    g_CloudEventModuleRegistered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleRegisterBindings.Register(&RegisterCloudEventBindings);
    callbacks.moduleInitialize.Register(&InitializeCloudEventModule);
    callbacks.moduleCleanup.Register(&CleanupCloudEventModule);
}
