#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"

#include "Runtime/Serialize/JsonWriter.h"

#include <cstring>

namespace
{
// Writes into a fresh object that becomes the member name of the current node.
template<class WriteMembers>
void WriteObjectMember(JsonWriter& writer, const char* name, WriteMembers writeMembers)
{
    JsonValue* parent = writer.GetCurrentNode();
    JsonValue object(rapidjson::kObjectType);
    writer.SetCurrentNode(&object);
    writeMembers();
    writer.SetCurrentNode(parent);
    writer.JsonWriteAppendValue(*parent, name, object);
}

void WriteParam(JsonWriter& writer, const char* name, const CustomParamValue& value)
{
    switch (value.type)
    {
    case CustomParamValue::kInt32:
        writer.TransferValue(static_cast<int32_t>(static_cast<uint32_t>(value.number)), name);
        break;
    case CustomParamValue::kUInt32:
        writer.TransferValue(static_cast<uint32_t>(value.number), name);
        break;
    case CustomParamValue::kInteger64:
        writer.TransferValue(value.number, name);
        break;
    case CustomParamValue::kDouble:
    {
        double number;
        memcpy(&number, &value.number, sizeof(number));
        writer.TransferValue(number, name);
        break;
    }
    case CustomParamValue::kBool:
        writer.TransferValue((value.number & 0xFF) != 0, name);
        break;
    default:
        writer.TransferValue(value.text, name);
        break;
    }
}
} // namespace

UserCustomEvent::UserCustomEvent(const std::string& name) : CloudEvent("custom", 0), m_EventName(name) {}

bool UserCustomEvent::HasParam(const char* name) const
{
    return m_ParamsByName.find(name) != m_ParamsByName.end();
}

bool UserCustomEvent::AddInt32(const char* name, int32_t value)
{
    CustomParamValue param;
    param.type = CustomParamValue::kInt32;
    param.number = static_cast<uint32_t>(value);
    return Add(name, param, 4);
}

bool UserCustomEvent::AddUInt32(const char* name, uint32_t value)
{
    CustomParamValue param;
    param.type = CustomParamValue::kUInt32;
    param.number = value;
    return Add(name, param, 4);
}

bool UserCustomEvent::AddInteger64(const char* name, int64_t value)
{
    CustomParamValue param;
    param.type = CustomParamValue::kInteger64;
    param.number = static_cast<uint64_t>(value);
    return Add(name, param, 8);
}

bool UserCustomEvent::AddDouble(const char* name, double value)
{
    CustomParamValue param;
    param.type = CustomParamValue::kDouble;
    memcpy(&param.number, &value, sizeof(value));
    return Add(name, param, 8);
}

bool UserCustomEvent::AddBool(const char* name, bool value)
{
    CustomParamValue param;
    param.type = CustomParamValue::kBool;
    param.number = value ? 1 : 0;
    return Add(name, param, 1);
}

bool UserCustomEvent::AddString(const char* name, const std::string& value)
{
    CustomParamValue param;
    param.type = CustomParamValue::kString;
    param.text = value;
    return Add(name, param, static_cast<uint32_t>(value.size()));
}

bool UserCustomEvent::Add(const char* name, const CustomParamValue& value, uint32_t valueSize)
{
    if (HasParam(name))
        return false;
    m_TotalSize += static_cast<uint32_t>(strlen(name)) + valueSize;
    InsertParam(name, value);
    return true;
}

void UserCustomEvent::InsertParam(const std::string& name, const CustomParamValue& value)
{
    ++m_ItemCount;
    // An existing entry of the name is kept, and the new number names it.
    const auto entry = m_ParamsByName.emplace(name, value).first;
    m_ParamsByNumber.push_back(&*entry);
}

void UserCustomEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    writer.TransferValue(m_EventName, "name");
    if (m_ParamsByName.empty())
        return;
    WriteObjectMember(writer, "custom_params", [&] {
        for (const ParamsByName::value_type* param : m_ParamsByNumber)
            WriteParam(writer, param->first.c_str(), param->second);
    });
}

TransactionEvent::TransactionEvent(const std::string& productId, double amount_, const std::string& currency_,
                                   const std::string& receiptData_, const std::string& signature_,
                                   uint64_t transactionId, bool iapService)
    : CloudEvent("transaction", 0), productid(productId), amount(amount_), currency(currency_),
      transactionid(transactionId), iap_service(iapService), receiptData(receiptData_), signature(signature_)
{
}

void TransactionEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    writer.TransferValue(productid, "productid");
    writer.TransferValue(amount, "amount");
    writer.TransferValue(currency, "currency");
    writer.TransferValue(transactionid, "transactionid");
    writer.TransferValue(iap_service, "iap_service");
    if (receiptData.empty() && signature.empty())
        return;
    WriteObjectMember(writer, "receipt", [&] {
        if (!receiptData.empty())
            writer.TransferValue(receiptData, "data");
        if (!signature.empty())
            writer.TransferValue(signature, "signature");
    });
}

void UserInfoEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    if (!custom_userid.empty())
        writer.TransferValue(custom_userid, "custom_userid");
    if (!sex.empty())
        writer.TransferValue(sex, "sex");
    if (birth_year != 0)
        writer.TransferValue(static_cast<uint32_t>(birth_year), "birth_year");
}

void SceneLoadingTimeEvent::Fill(const std::string& sceneName, uint64_t backgroundTime, uint64_t integrateTime,
                                 uint64_t tsIntegrateTime, uint64_t totalTime)
{
    scene_name = sceneName;
    background_time = backgroundTime;
    integrate_time = integrateTime;
    ts_integrate_time = tsIntegrateTime;
    total_time = totalTime;
}

void SceneLoadingTimeEvent::SerializeFields(JsonWriter& writer)
{
    CloudEvent::SerializeFields(writer);
    writer.TransferValue(scene_name, "scene_name");
    writer.TransferValue(background_time, "background_time");
    writer.TransferValue(integrate_time, "integrate_time");
    writer.TransferValue(ts_integrate_time, "ts_integrate_time");
    writer.TransferValue(total_time, "total_time");
}
