#pragma once
// The records that the analytics service and the scripts describe events with: the custom event
// with its typed parameter set, the transaction, the user's properties and a scene load's
// durations. Each writes its own members after the base's "ts"; its kind number (custom 0,
// transaction 1, user info 2) stays with the record, since the queue's grouping is decided by the
// service that queues it. Built and written on the thread that sends them; not shared.

#include "Runtime/Web/Services/Cloud/CloudEvent.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CustomParamValue
{
    enum Type : int32_t { kInt32 = 0, kUInt32 = 1, kInteger64 = 2, kDouble = 3, kBool = 4, kString = 5 };

    int32_t type = kInt32;
    // Codes 0 to 4: 32-bit values in the low half, a bool in the lowest byte, a double as its bits.
    uint64_t number = 0;
    std::string text;
};

class UserCustomEvent : public CloudEvent
{
public:
    static constexpr int32_t kKind = 0;

    explicit UserCustomEvent(const std::string& name);
    // The insertion order points into the name map: a move keeps its nodes, a copy would not.
    UserCustomEvent(UserCustomEvent&&) = default;
    UserCustomEvent(const UserCustomEvent&) = delete;
    UserCustomEvent& operator=(const UserCustomEvent&) = delete;
    void SerializeFields(JsonWriter& writer) override;

    bool HasParam(const char* name) const;
    // Each is false, and changes nothing, when a parameter of that name exists.
    bool AddInt32(const char* name, int32_t value);
    bool AddUInt32(const char* name, uint32_t value);
    bool AddInteger64(const char* name, int64_t value);
    bool AddDouble(const char* name, double value);
    bool AddBool(const char* name, bool value);
    bool AddString(const char* name, const std::string& value);

    const std::string& GetEventName() const { return m_EventName; }
    uint32_t GetItemCount() const { return m_ItemCount; }
    uint32_t GetTotalSize() const { return m_TotalSize; }

private:
    bool Add(const char* name, const CustomParamValue& value, uint32_t valueSize);
    void InsertParam(const std::string& name, const CustomParamValue& value);

    typedef std::map<std::string, CustomParamValue> ParamsByName;

    std::string m_EventName;
    ParamsByName m_ParamsByName;
    // Insertion order: the parameter numbered n (1, 2, 3 ...) at n - 1, as its node in the name map,
    // so that writing the event walks it without looking each name up again.
    std::vector<const ParamsByName::value_type*> m_ParamsByNumber;
    uint32_t m_ItemCount = 0;
    uint32_t m_TotalSize = 0;
};

class TransactionEvent : public CloudEvent
{
public:
    static constexpr int32_t kKind = 1;

    TransactionEvent(const std::string& productId, double amount, const std::string& currency,
                     const std::string& receiptData, const std::string& signature, uint64_t transactionId,
                     bool iapService);
    void SerializeFields(JsonWriter& writer) override;

    std::string productid;
    double amount;
    std::string currency;
    uint64_t transactionid;
    bool iap_service;
    std::string receiptData;
    std::string signature;
};

class UserInfoEvent : public CloudEvent
{
public:
    static constexpr int32_t kKind = 2;

    UserInfoEvent() : CloudEvent("userInfo", 0) {}
    // Each member only when set.
    void SerializeFields(JsonWriter& writer) override;

    std::string custom_userid;
    std::string sex;
    int32_t birth_year = 0;
};

class SceneLoadingTimeEvent : public CloudEvent
{
public:
    static constexpr int32_t kKind = 0;

    SceneLoadingTimeEvent() : CloudEvent("sceneLoadingTime", 0) {}
    void Fill(const std::string& sceneName, uint64_t backgroundTime, uint64_t integrateTime,
              uint64_t tsIntegrateTime, uint64_t totalTime);
    void SerializeFields(JsonWriter& writer) override;

    std::string scene_name;
    // Nanoseconds.
    uint64_t background_time = 0;
    uint64_t integrate_time = 0;
    uint64_t ts_integrate_time = 0;
    uint64_t total_time = 0;
};
