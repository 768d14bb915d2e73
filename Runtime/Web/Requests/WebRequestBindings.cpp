// The natives of area 78: the managed ZanthWebRequest, UploadHandler and DownloadHandler classes of
// ZanthEngine.Networking. Each managed object keeps its native request or handler in its first
// field; every binding but the creators and InternalDestroy raises NullReferenceException with its
// class's message when that is null. The setters of a request refuse once it has been begun. A
// binding that raises lets go of what it holds first: the raise never returns.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/UploadHandler.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The texts of the bindings, kept together: scripts match them.
namespace WebRequestBindingMessages
{
constexpr const char* kRequestDestroyed = "ZanthWebRequest has already been destroyed";
constexpr const char* kUploadHandlerRawDestroyed = "UploadHandlerRaw has already been destroyed";
constexpr const char* kUploadHandlerDestroyed = "UploadHandler has already been destroyed";
constexpr const char* kDownloadHandlerDestroyed = "DownloadHandler has already been destroyed";
constexpr const char* kBufferDestroyed = "DownloadHandlerBuffer has already been destroyed";
constexpr const char* kTextureDestroyed = "DownloadHandlerTexture has already been destroyed";
constexpr const char* kAudioClipDestroyed = "DownloadHandlerAudioClip has already been destroyed";
constexpr const char* kAssetBundleDestroyed = "DownloadHandlerAssetBundle has already been destroyed";
constexpr const char* kScriptDestroyed = "DownloadHandlerScript has already been destroyed";
constexpr const char* kNoPayload = "Cannot create a data handler without payload data";
constexpr const char* kUnableToInitialize = "Unable to initialize ZanthWebRequest";
constexpr const char* kTextureNotFinished = "Texture has not yet finished downloading";
constexpr const char* kTextTooLargeFormat = "The downloaded text of %u bytes is too large for a string: the text reads empty";
constexpr const char* kAlreadySentBegin = "ZanthWebRequest has already been sent; cannot begin sending the request again";
constexpr const char* kAlreadySentMethod =
    "ZanthWebRequest has already been sent and its request method can no longer be altered";
constexpr const char* kAlreadySentContinue =
    "ZanthWebRequest has already been sent and its 100-Continue setting cannot be altered";
constexpr const char* kAlreadySentUrl = "ZanthWebRequest has already been sent and its URL cannot be altered";
constexpr const char* kAlreadySentRedirectLimit =
    "ZanthWebRequest has already been sent and its redirect limit cannot be altered";
constexpr const char* kRedirectLimitTooHighFormat = "Cannot set a redirect limit higher than %d redirects";
constexpr const char* kAlreadySentChunked =
    "ZanthWebRequest has already been sent and its chunked transfer encoding setting cannot be altered";
constexpr const char* kAlreadySentTimeout = "ZanthWebRequest has already been sent and its timeout cannot be altered";
constexpr const char* kAlreadySentHeaders =
    "ZanthWebRequest has already been sent and its request headers cannot be altered";
constexpr const char* kAlreadySentUploadHandler = "ZanthWebRequest has already been sent; cannot modify the upload handler";
constexpr const char* kAlreadySentDownloadHandler =
    "ZanthWebRequest has already been sent; cannot modify the download handler";
} // namespace WebRequestBindingMessages

using namespace WebRequestBindingMessages;

constexpr const char* kOperationPointerFieldName = "m_Ptr";

template<class T>
T* NativeOf(ScriptingObjectPtr self)
{
    return static_cast<T*>(GetScriptingRecordPointer(self));
}

template<class T>
T& NativeOrRaise(ScriptingObjectPtr self, const char* destroyed)
{
    T* native = NativeOf<T>(self);
    if (native == nullptr)
        RaiseNullReferenceException("%s", destroyed);
    return *native;
}

ZanthWebRequest& RequestOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<ZanthWebRequest>(self, kRequestDestroyed);
}

// The request must still be modifiable.
ZanthWebRequest& ModifiableRequestOrRaise(ScriptingObjectPtr self, const char* alreadySent)
{
    ZanthWebRequest& request = RequestOrRaise(self);
    if (!request.IsModifiable())
        RaiseInvalidOperationException("%s", alreadySent);
    return request;
}

void RaiseIfRequestError(int32_t code)
{
    if (code == 0)
        return;
    const char* text = GetWebRequestErrorText(code);
    RaiseInvalidOperationException("%s", text != nullptr ? text : "");
}

ScriptingObjectPtr NewStringOrNull(const std::string* text)
{
    return text != nullptr ? ScriptingStringNewFromStdString(*text) : nullptr;
}

ScriptingArrayPtr NewByteArray(const uint8_t* bytes, uint32_t length)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_byte_class(), 1, length);
    if (array != nullptr && bytes != nullptr && length != 0)
        memcpy(GetScriptingArrayFirstElementPtr(array), bytes, length);
    return array;
}

// The bytes a handler received: an empty array for none.
ScriptingArrayPtr ReceivedBytes(DownloadHandler& handler)
{
    const uint32_t length = handler.GetDataLength();
    if (length == 0)
        return NewByteArray(nullptr, 0);
    const uint8_t* data = handler.GetData();
    return data != nullptr ? NewByteArray(data, length) : NewByteArray(nullptr, 0);
}

// A new handler becomes the managed object's native handler and is bound to it.
void AttachDownloadHandler(ScriptingObjectPtr self, DownloadHandler* handler)
{
    if (self == nullptr || handler == nullptr)
    {
        if (handler != nullptr)
            handler->Release();
        return;
    }
    SetScriptingRecordPointer(self, handler);
    handler->BindScriptingObject(self);
}

ScriptingObjectPtr NewManagedOperation(WebRequestAsyncOperation* operation)
{
    ScriptingClassPtr klass = GetCoreManagedClasses().asyncOperation;
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldByName(klass, kOperationPointerFieldName) : nullptr;
    ScriptingObjectPtr managed = field != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (managed == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    memcpy(reinterpret_cast<char*>(managed) + ScriptingFieldGetOffset(field), &operation, sizeof(operation));
    return managed;
}
} // namespace

// --- Upload handlers --------------------------------------------------------------------------------

void UploadHandler_CUSTOM_InternalCreateRaw(ScriptingObject* self, ScriptingObject* data)
{
    const void* bytes = nullptr;
    uint32_t size = 0;
    if (data != nullptr)
    {
        size = static_cast<uint32_t>(GetScriptingArraySize(data));
        if (size == 0)
            RaiseArgumentException("%s", kNoPayload);
        bytes = GetScriptingArrayFirstElementPtr(data);
    }
    UploadHandlerRaw* handler = ZANTH_NEW(UploadHandlerRaw, kMemWebRequest)(bytes, size);
    if (handler == nullptr || self == nullptr)
    {
        if (handler != nullptr)
            handler->Release();
        return;
    }
    SetScriptingRecordPointer(self, handler);
    handler->BindScriptingObject(self);
}

void UploadHandler_CUSTOM_InternalDestroy(ScriptingObject* self)
{
    UploadHandler* handler = NativeOf<UploadHandler>(self);
    if (handler == nullptr)
        return;
    handler->ReleaseScriptingObject();
    SetScriptingRecordPointer(self, nullptr);
    handler->Release();
}

ScriptingObject* UploadHandlerRaw_CUSTOM_InternalGetContentType(ScriptingObject* self)
{
    UploadHandler& handler = NativeOrRaise<UploadHandler>(self, kUploadHandlerRawDestroyed);
    return ScriptingStringNewFromStdString(handler.GetContentType());
}

void UploadHandlerRaw_CUSTOM_InternalSetContentType(ScriptingObject* self, ScriptingObject* newContentType)
{
    UploadHandler& handler = NativeOrRaise<UploadHandler>(self, kUploadHandlerRawDestroyed);
    handler.SetContentType(ScriptingStringToUtf8(newContentType));
}

ScriptingObject* UploadHandlerRaw_CUSTOM_InternalGetData(ScriptingObject* self)
{
    UploadHandlerRaw& handler = NativeOrRaise<UploadHandlerRaw>(self, kUploadHandlerRawDestroyed);
    return NewByteArray(handler.GetData(), handler.GetData() != nullptr ? handler.GetSize() : 0);
}

float UploadHandlerRaw_CUSTOM_InternalGetProgress(ScriptingObject* self)
{
    return NativeOrRaise<UploadHandler>(self, kUploadHandlerRawDestroyed).GetProgress();
}

// --- Download handlers ------------------------------------------------------------------------------

void DownloadHandler_CUSTOM_InternalCreateBuffer(ScriptingObject* self)
{
    AttachDownloadHandler(self, ZANTH_NEW(DownloadHandlerBuffer, kMemWebRequest)());
}

void DownloadHandler_CUSTOM_InternalCreateScript(ScriptingObject* self)
{
    AttachDownloadHandler(self, ZANTH_NEW(DownloadHandlerScript, kMemWebRequest)());
}

void DownloadHandler_CUSTOM_InternalCreateTexture(ScriptingObject* self, uint8_t readable)
{
    AttachDownloadHandler(self, ZANTH_NEW(DownloadHandlerTexture, kMemWebRequest)(readable != 0));
}

void DownloadHandler_CUSTOM_InternalCreateAssetBundle(ScriptingObject* self, ScriptingObject* url, uint32_t crc)
{
    DownloadHandler* handler = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(url);
        handler = ZANTH_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(text.c_str(), crc);
    }
    AttachDownloadHandler(self, handler);
}

void DownloadHandler_CUSTOM_INTERNAL_CALL_InternalCreateAssetBundle(ScriptingObject* self, ScriptingObject* url,
                                                                    const Hash128* hash, uint32_t crc)
{
    DownloadHandler* handler = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(url);
        handler = ZANTH_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(text.c_str(), hash != nullptr ? *hash : Hash128(), crc);
    }
    AttachDownloadHandler(self, handler);
}

void DownloadHandler_CUSTOM_InternalCreateAudioClip(ScriptingObject* self, ScriptingObject* url, int32_t audioType)
{
    DownloadHandler* handler = nullptr;
    {
        const std::string text = ScriptingStringToUtf8(url);
        handler = ZANTH_NEW(DownloadHandlerAudioClip, kMemWebRequest)(text.c_str(), audioType);
    }
    AttachDownloadHandler(self, handler);
}

void DownloadHandler_CUSTOM_InternalDestroy(ScriptingObject* self)
{
    DownloadHandler* handler = NativeOf<DownloadHandler>(self);
    if (handler == nullptr)
        return;
    handler->ReleaseScriptingObject();
    SetScriptingRecordPointer(self, nullptr);
    handler->Release();
}

bool DownloadHandler_Get_Custom_PropIsDone(ScriptingObject* self)
{
    return NativeOrRaise<DownloadHandler>(self, kDownloadHandlerDestroyed).IsDone();
}

ScriptingObject* DownloadHandlerBuffer_CUSTOM_InternalGetData(ScriptingObject* self)
{
    return ReceivedBytes(NativeOrRaise<DownloadHandler>(self, kBufferDestroyed));
}

ScriptingObject* DownloadHandlerBuffer_CUSTOM_InternalGetText(ScriptingObject* self)
{
    DownloadHandler& handler = NativeOrRaise<DownloadHandler>(self, kBufferDestroyed);
    const uint8_t* data = handler.GetData();
    const uint32_t length = handler.GetDataLength();
    if (data == nullptr || length == 0)
        return ScriptingStringNew("");
    if (ScriptingStringPtr text = ScriptingStringTryNewLength(reinterpret_cast<const char*>(data), length))
        return text;
    char message[128];
    snprintf(message, sizeof(message), kTextTooLargeFormat, length);
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    return ScriptingStringNew("");
}

ScriptingObject* DownloadHandlerTexture_CUSTOM_InternalGetData(ScriptingObject* self)
{
    return ReceivedBytes(NativeOrRaise<DownloadHandler>(self, kTextureDestroyed));
}

ScriptingObject* DownloadHandlerTexture_CUSTOM_InternalGetTexture(ScriptingObject* self)
{
    DownloadHandlerTexture& handler = NativeOrRaise<DownloadHandlerTexture>(self, kTextureDestroyed);
    if (!handler.IsDone())
        RaiseInvalidOperationException("%s", kTextureNotFinished);
    return GetManagedWrapper(handler.GetTexture());
}

ScriptingObject* DownloadHandlerAudioClip_CUSTOM_InternalGetData(ScriptingObject* self)
{
    return ReceivedBytes(NativeOrRaise<DownloadHandler>(self, kAudioClipDestroyed));
}

ScriptingObject* DownloadHandlerAudioClip_Get_Custom_PropAudioClip(ScriptingObject* self)
{
    DownloadHandlerAudioClip& handler = NativeOrRaise<DownloadHandlerAudioClip>(self, kAudioClipDestroyed);
    return GetManagedWrapper(handler.GetAudioClip());
}

ScriptingObject* DownloadHandlerAssetBundle_Get_Custom_PropAssetBundle(ScriptingObject* self)
{
    DownloadHandlerAssetBundle& handler = NativeOrRaise<DownloadHandlerAssetBundle>(self, kAssetBundleDestroyed);
    return GetManagedWrapper(handler.GetAssetBundle());
}

void DownloadHandlerScript_CUSTOM_InternalSetPreallocatedBuffer(ScriptingObject* self, ScriptingObject* buffer)
{
    NativeOrRaise<DownloadHandlerScript>(self, kScriptDestroyed).SetPreallocatedBuffer(buffer);
}

// --- The request ------------------------------------------------------------------------------------

void ZanthWebRequest_CUSTOM_InternalCreate(ScriptingObject* self)
{
    ZanthWebRequest* request = ZanthWebRequest::Create();
    if (request == nullptr)
    {
        EmitLogMessage(kUnableToInitialize, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    if (self == nullptr)
    {
        request->Release();
        return;
    }
    SetScriptingRecordPointer(self, request);
}

void ZanthWebRequest_CUSTOM_InternalDestroy(ScriptingObject* self)
{
    ZanthWebRequest* request = NativeOf<ZanthWebRequest>(self);
    if (request == nullptr)
        return;
    request->Abort();
    SetScriptingRecordPointer(self, nullptr);
    request->Release();
}

ScriptingObject* ZanthWebRequest_CUSTOM_InternalBegin(ScriptingObject* self)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentBegin);
    WebRequestAsyncOperation* operation = nullptr;
    RaiseIfRequestError(request.Begin(&operation));
    return operation != nullptr ? NewManagedOperation(operation) : nullptr;
}

void ZanthWebRequest_CUSTOM_InternalAbort(ScriptingObject* self)
{
    RequestOrRaise(self).Abort();
}

void ZanthWebRequest_CUSTOM_InternalSetMethod(ScriptingObject* self, int32_t methodType)
{
    RaiseIfRequestError(ModifiableRequestOrRaise(self, kAlreadySentMethod).SetMethod(methodType));
}

void ZanthWebRequest_CUSTOM_InternalSetCustomMethod(ScriptingObject* self, ScriptingObject* customMethodName)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentMethod);
    int32_t code;
    {
        const std::string method = ScriptingStringToUtf8(customMethodName);
        code = request.SetCustomMethod(method);
    }
    RaiseIfRequestError(code);
}

int32_t ZanthWebRequest_CUSTOM_InternalGetMethod(ScriptingObject* self)
{
    return RequestOrRaise(self).GetMethod();
}

ScriptingObject* ZanthWebRequest_CUSTOM_InternalGetCustomMethod(ScriptingObject* self)
{
    return ScriptingStringNewFromStdString(RequestOrRaise(self).GetCustomMethod());
}

int32_t ZanthWebRequest_CUSTOM_InternalGetError(ScriptingObject* self)
{
    return RequestOrRaise(self).GetError();
}

ScriptingObject* ZanthWebRequest_Get_Custom_PropError(ScriptingObject* self)
{
    const char* text = RequestOrRaise(self).GetErrorText();
    return text != nullptr ? ScriptingStringNew(text) : nullptr;
}

bool ZanthWebRequest_Get_Custom_PropUseHttpContinue(ScriptingObject* self)
{
    return RequestOrRaise(self).GetUseHttpContinue();
}

void ZanthWebRequest_Set_Custom_PropUseHttpContinue(ScriptingObject* self, uint8_t value)
{
    RaiseIfRequestError(ModifiableRequestOrRaise(self, kAlreadySentContinue).SetUseHttpContinue(value != 0));
}

ScriptingObject* ZanthWebRequest_CUSTOM_InternalGetUrl(ScriptingObject* self)
{
    return ScriptingStringNewFromStdString(RequestOrRaise(self).GetUrl());
}

void ZanthWebRequest_CUSTOM_InternalSetUrl(ScriptingObject* self, ScriptingObject* url)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentUrl);
    int32_t code;
    {
        const std::string text = ScriptingStringToUtf8(url);
        code = request.SetUrl(text);
    }
    RaiseIfRequestError(code);
}

int64_t ZanthWebRequest_Get_Custom_PropResponseCode(ScriptingObject* self)
{
    return RequestOrRaise(self).GetResponseCode();
}

float ZanthWebRequest_Get_Custom_PropUploadProgress(ScriptingObject* self)
{
    ZanthWebRequest& request = RequestOrRaise(self);
    return request.GetState() == kWebRequestCreated ? -1.0f : request.GetUploadProgress();
}

float ZanthWebRequest_Get_Custom_PropDownloadProgress(ScriptingObject* self)
{
    ZanthWebRequest& request = RequestOrRaise(self);
    return request.GetState() == kWebRequestCreated ? -1.0f : request.GetDownloadProgress();
}

bool ZanthWebRequest_Get_Custom_PropIsModifiable(ScriptingObject* self)
{
    return RequestOrRaise(self).IsModifiable();
}

bool ZanthWebRequest_Get_Custom_PropIsDone(ScriptingObject* self)
{
    return RequestOrRaise(self).IsDone();
}

bool ZanthWebRequest_Get_Custom_PropIsError(ScriptingObject* self)
{
    return RequestOrRaise(self).IsError();
}

uint64_t ZanthWebRequest_Get_Custom_PropUploadedBytes(ScriptingObject* self)
{
    return RequestOrRaise(self).GetUploadedBytes();
}

uint64_t ZanthWebRequest_Get_Custom_PropDownloadedBytes(ScriptingObject* self)
{
    return RequestOrRaise(self).GetDownloadedBytes();
}

int32_t ZanthWebRequest_Get_Custom_PropRedirectLimit(ScriptingObject* self)
{
    return RequestOrRaise(self).GetRedirectLimit();
}

void ZanthWebRequest_Set_Custom_PropRedirectLimit(ScriptingObject* self, int32_t value)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentRedirectLimit);
    if (value > kMaximumRedirectLimit)
        RaiseArgumentException(kRedirectLimitTooHighFormat, static_cast<int>(kMaximumRedirectLimit));
    RaiseIfRequestError(request.SetRedirectLimit(value));
}

bool ZanthWebRequest_Get_Custom_PropChunkedTransfer(ScriptingObject* self)
{
    return RequestOrRaise(self).GetChunkedTransfer();
}

void ZanthWebRequest_Set_Custom_PropChunkedTransfer(ScriptingObject* self, uint8_t value)
{
    RaiseIfRequestError(ModifiableRequestOrRaise(self, kAlreadySentChunked).SetChunkedTransfer(value != 0));
}

int32_t ZanthWebRequest_Get_Custom_PropTimeout(ScriptingObject* self)
{
    return RequestOrRaise(self).GetTimeout();
}

void ZanthWebRequest_Set_Custom_PropTimeout(ScriptingObject* self, int32_t value)
{
    RaiseIfRequestError(ModifiableRequestOrRaise(self, kAlreadySentTimeout).SetTimeout(value));
}

ScriptingObject* ZanthWebRequest_CUSTOM_GetRequestHeader(ScriptingObject* self, ScriptingObject* name)
{
    ZanthWebRequest& request = RequestOrRaise(self);
    const std::string text = ScriptingStringToUtf8(name);
    return NewStringOrNull(request.GetRequestHeader(text));
}

void ZanthWebRequest_CUSTOM_InternalSetRequestHeader(ScriptingObject* self, ScriptingObject* name, ScriptingObject* value)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentHeaders);
    int32_t code;
    {
        const std::string headerName = ScriptingStringToUtf8(name);
        const std::string headerValue = ScriptingStringToUtf8(value);
        code = request.SetRequestHeader(headerName, headerValue);
    }
    RaiseIfRequestError(code);
}

ScriptingObject* ZanthWebRequest_CUSTOM_GetResponseHeader(ScriptingObject* self, ScriptingObject* name)
{
    ZanthWebRequest& request = RequestOrRaise(self);
    const std::string text = ScriptingStringToUtf8(name);
    return NewStringOrNull(request.GetResponseHeader(text));
}

ScriptingObject* ZanthWebRequest_CUSTOM_InternalGetResponseHeaderKeys(ScriptingObject* self)
{
    ZanthWebRequest& request = RequestOrRaise(self);
    const std::vector<std::string> keys = request.GetResponseHeaderKeys();
    if (keys.empty())
        return nullptr;
    ScriptingArrayPtr array =
        CreateScriptingArray(GetMonoRuntimeFunctions().mono_get_string_class(), sizeof(ScriptingObjectPtr), keys.size());
    for (size_t i = 0; array != nullptr && i < keys.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNewFromStdString(keys[i]));
    return array;
}

ScriptingObject* ZanthWebRequest_Get_Custom_PropUploadHandler(ScriptingObject* self)
{
    UploadHandler* handler = RequestOrRaise(self).GetUploadHandler();
    if (handler == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = handler->GetScriptingObject();
    if (managed == nullptr)
        RaiseNullReferenceException("%s", kUploadHandlerDestroyed);
    return managed;
}

void ZanthWebRequest_Set_Custom_PropUploadHandler(ScriptingObject* self, ScriptingObject* value)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentUploadHandler);
    RaiseIfRequestError(request.SetUploadHandler(NativeOf<UploadHandler>(value)));
}

ScriptingObject* ZanthWebRequest_Get_Custom_PropDownloadHandler(ScriptingObject* self)
{
    DownloadHandler* handler = RequestOrRaise(self).GetDownloadHandler();
    if (handler == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = handler->GetScriptingObject();
    if (managed == nullptr)
        RaiseNullReferenceException("%s", kDownloadHandlerDestroyed);
    return managed;
}

void ZanthWebRequest_Set_Custom_PropDownloadHandler(ScriptingObject* self, ScriptingObject* value)
{
    ZanthWebRequest& request = ModifiableRequestOrRaise(self, kAlreadySentDownloadHandler);
    RaiseIfRequestError(request.SetDownloadHandler(NativeOf<DownloadHandler>(value)));
}
