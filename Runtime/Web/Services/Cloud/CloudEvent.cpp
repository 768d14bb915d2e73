#include "Runtime/Web/Services/Cloud/CloudEvent.h"

#include "Runtime/Serialize/JsonWriter.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/QueuedEventList.h"

namespace CloudEventDetail
{
constinit bool g_CloudEventModuleRegistered = false;

void RegisterCloudEventBindings() {}
void InitializeCloudEventModule() {}
void CleanupCloudEventModule() {}
} // namespace CloudEventDetail

void CloudEvent::SerializeFields(JsonWriter& writer)
{
    writer.TransferValue(m_Timestamp, "ts");
}

void CloudEvent::SerializeInto(QueuedCloudEvent& event, uint32_t version, const char* prefix)
{
    JsonWriter writer(0);
    if (version != 0)
    {
        const std::string typeName = prefix != nullptr ? FormatString("%s.%s.v%u", prefix, m_Name.c_str(), version)
                                                       : FormatString("%s.v%u", m_Name.c_str(), version);
        writer.TransferValue(typeName, "type");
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
    InlineString text;
    writer.JsonWriterToString(text, false);
    event.text.assign(text.c_str(), text.size());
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
