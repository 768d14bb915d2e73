// The natives of area 82: ZanthEngine.Analytics.ZanthAnalyticsHandler and CustomEventData. The
// handler's first field holds the analytics service it keeps a reference to, the event data's its
// owned record. Argument checks raise before the handler is looked at; an unbound handler answers
// 1. Main thread.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Web/Services/Analytics/AnalyticsEventRecords.h"
#include "Runtime/Web/Services/Analytics/AnalyticsService.h"

#include <cstdint>
#include <string>

namespace
{
const char kUserIdIsNull[] = "userId is null";
const char kCustomEventNameIsNull[] = "customEventName is null";
const char kProductIdIsNull[] = "productId is null";
const char kCurrencyIsNull[] = "currency is null";
const char kUserCustomEventIsNull[] = "UserCustomEvent is null";
const char kUserCustomEventDestroyed[] = "UserCustomEvent has already been destroyed";

std::string ScriptTextOf(ScriptingObject* text)
{
    return text != nullptr ? ScriptingStringToUtf8(text) : std::string();
}

AnalyticsService* ServiceOf(ScriptingObject* handler)
{
    return static_cast<AnalyticsService*>(GetScriptingRecordPointer(handler));
}

UserCustomEvent& EventOrRaise(ScriptingObject* eventData)
{
    UserCustomEvent* event = static_cast<UserCustomEvent*>(GetScriptingRecordPointer(eventData));
    if (event == nullptr)
        RaiseNullReferenceException("%s", kUserCustomEventDestroyed);
    return *event;
}
} // namespace

void ZanthAnalyticsHandler_CUSTOM_InternalCreate(ScriptingObject* self)
{
    ZanthAnalyticsManager* manager = GetZanthAnalyticsManagerPtr();
    if (manager == nullptr || self == nullptr)
        return;
    if (AnalyticsService* service = manager->GetService())
    {
        service->AddRef();
        SetScriptingRecordPointer(self, service);
    }
}

void ZanthAnalyticsHandler_CUSTOM_InternalDestroy(ScriptingObject* self)
{
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr)
        return;
    SetScriptingRecordPointer(self, nullptr);
    service->Release();
}

int32_t ZanthAnalyticsHandler_CUSTOM_FlushEvents(ScriptingObject* self)
{
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr || !service->HasEventDispatcher())
        return kAnalyticsResultNotInitialized;
    return service->FlushEvents() ? kAnalyticsResultOk : kAnalyticsResultNotInitialized;
}

int32_t ZanthAnalyticsHandler_CUSTOM_SetUserId(ScriptingObject* self, ScriptingObject* userId)
{
    if (userId == nullptr)
        RaiseNullReferenceException("%s", kUserIdIsNull);
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SetUserId(ScriptTextOf(userId)) : kAnalyticsResultNotInitialized;
}

int32_t ZanthAnalyticsHandler_CUSTOM_SetUserGender(ScriptingObject* self, int32_t gender)
{
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SetUserGender(gender) : kAnalyticsResultNotInitialized;
}

int32_t ZanthAnalyticsHandler_CUSTOM_SetUserBirthYear(ScriptingObject* self, int32_t birthYear)
{
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SetUserBirthYear(birthYear) : kAnalyticsResultNotInitialized;
}

int32_t ZanthAnalyticsHandler_CUSTOM_Transaction(ScriptingObject* self, ScriptingObject* productId, double amount,
                                                 ScriptingObject* currency)
{
    if (productId == nullptr)
        RaiseNullReferenceException("%s", kProductIdIsNull);
    if (currency == nullptr)
        RaiseNullReferenceException("%s", kCurrencyIsNull);
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr)
        return kAnalyticsResultNotInitialized;
    return service->SendTransaction(ScriptTextOf(productId), amount, ScriptTextOf(currency));
}

int32_t ZanthAnalyticsHandler_CUSTOM_InternalTransaction(ScriptingObject* self, ScriptingObject* productId,
                                                         double amount, ScriptingObject* currency,
                                                         ScriptingObject* receiptPurchaseData,
                                                         ScriptingObject* signature, uint8_t usingIAPService)
{
    if (productId == nullptr)
        RaiseNullReferenceException("%s", kProductIdIsNull);
    if (currency == nullptr)
        RaiseNullReferenceException("%s", kCurrencyIsNull);
    AnalyticsService* service = ServiceOf(self);
    if (service == nullptr)
        return kAnalyticsResultNotInitialized;
    return service->SendTransactionWithReceipt(ScriptTextOf(productId), amount, ScriptTextOf(currency),
                                               ScriptTextOf(receiptPurchaseData), ScriptTextOf(signature), usingIAPService != 0);
}

int32_t ZanthAnalyticsHandler_CUSTOM_SendCustomEventName(ScriptingObject* self, ScriptingObject* customEventName)
{
    if (customEventName == nullptr)
        RaiseNullReferenceException("%s", kCustomEventNameIsNull);
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SendCustomEventName(ScriptTextOf(customEventName))
                              : kAnalyticsResultNotInitialized;
}

int32_t ZanthAnalyticsHandler_CUSTOM_SendCustomEvent(ScriptingObject* self, ScriptingObject* eventData)
{
    UserCustomEvent* event = static_cast<UserCustomEvent*>(GetScriptingRecordPointer(eventData));
    if (event == nullptr)
        RaiseNullReferenceException("%s", kUserCustomEventIsNull);
    AnalyticsService* service = ServiceOf(self);
    return service != nullptr ? service->SendCustomEvent(*event) : kAnalyticsResultNotInitialized;
}

void CustomEventData_CUSTOM_InternalCreate(ScriptingObject* self, ScriptingObject* name)
{
    if (self == nullptr)
        return;
    UserCustomEvent* event = ZANTH_NEW(UserCustomEvent, kMemDefault)(ScriptTextOf(name));
    SetScriptingRecordPointer(self, event);
}

void CustomEventData_CUSTOM_InternalDestroy(ScriptingObject* self)
{
    UserCustomEvent* event = static_cast<UserCustomEvent*>(GetScriptingRecordPointer(self));
    if (event == nullptr)
        return;
    SetScriptingRecordPointer(self, nullptr);
    ZANTH_DELETE(event, kMemDefault);
}

bool CustomEventData_CUSTOM_AddString(ScriptingObject* self, ScriptingObject* key, ScriptingObject* value)
{
    UserCustomEvent& event = EventOrRaise(self);
    return event.AddString(ScriptTextOf(key).c_str(), ScriptTextOf(value));
}

bool CustomEventData_CUSTOM_AddBool(ScriptingObject* self, ScriptingObject* key, uint8_t value)
{
    return EventOrRaise(self).AddBool(ScriptTextOf(key).c_str(), value != 0);
}

bool CustomEventData_CUSTOM_AddChar(ScriptingObject* self, ScriptingObject* key, uint16_t value)
{
    return EventOrRaise(self).AddInt32(ScriptTextOf(key).c_str(), static_cast<int32_t>(value));
}

bool CustomEventData_CUSTOM_AddByte(ScriptingObject* self, ScriptingObject* key, uint8_t value)
{
    return EventOrRaise(self).AddInt32(ScriptTextOf(key).c_str(), static_cast<int32_t>(value));
}

bool CustomEventData_CUSTOM_AddSByte(ScriptingObject* self, ScriptingObject* key, int8_t value)
{
    return EventOrRaise(self).AddInt32(ScriptTextOf(key).c_str(), static_cast<int32_t>(value));
}

bool CustomEventData_CUSTOM_AddInt16(ScriptingObject* self, ScriptingObject* key, int16_t value)
{
    return EventOrRaise(self).AddInt32(ScriptTextOf(key).c_str(), static_cast<int32_t>(value));
}

bool CustomEventData_CUSTOM_AddUInt16(ScriptingObject* self, ScriptingObject* key, uint16_t value)
{
    return EventOrRaise(self).AddInt32(ScriptTextOf(key).c_str(), static_cast<int32_t>(value));
}

bool CustomEventData_CUSTOM_AddInt32(ScriptingObject* self, ScriptingObject* key, int32_t value)
{
    return EventOrRaise(self).AddInt32(ScriptTextOf(key).c_str(), value);
}

bool CustomEventData_CUSTOM_AddUInt32(ScriptingObject* self, ScriptingObject* key, uint32_t value)
{
    return EventOrRaise(self).AddUInt32(ScriptTextOf(key).c_str(), value);
}

bool CustomEventData_CUSTOM_AddInt64(ScriptingObject* self, ScriptingObject* key, int64_t value)
{
    return EventOrRaise(self).AddInteger64(ScriptTextOf(key).c_str(), value);
}

bool CustomEventData_CUSTOM_AddUInt64(ScriptingObject* self, ScriptingObject* key, uint64_t value)
{
    return EventOrRaise(self).AddInteger64(ScriptTextOf(key).c_str(), static_cast<int64_t>(value));
}

bool CustomEventData_CUSTOM_AddDouble(ScriptingObject* self, ScriptingObject* key, double value)
{
    return EventOrRaise(self).AddDouble(ScriptTextOf(key).c_str(), value);
}
