#include "Runtime/Web/Requests/WWWScripting.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/Behaviour/Coroutine.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Web/Requests/WWWCached.h"
#include "Runtime/Web/Requests/WWWCurl.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/Requests/WebRequestModule.h"

#include <cstring>

namespace
{
constexpr const char* kDownloadPointerFieldName = "m_Ptr";

struct WWWWaitRecord
{
    WWW* download;
    DelayedCallback continuation;
    Object* object;
    void* userData;
    DelayedCallCleanup cleanup;
};

bool SameUserData(void* userData, void* data)
{
    return userData == data;
}

int DestroyWWWWaitRecord(void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (record->download != nullptr)
        record->download->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    ZANTH_DELETE(record, kMemWebRequest);
    return 0;
}

// The native download of a managed WWW (its m_Ptr field); null when it has none.
WWW* DownloadOfManagedWWW(ScriptingObjectPtr www)
{
    if (www == nullptr)
        return nullptr;
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(www), kDownloadPointerFieldName);
    if (field == nullptr)
        return nullptr;
    WWW* download = nullptr;
    memcpy(&download, reinterpret_cast<const char*>(www) + ScriptingFieldGetOffset(field), sizeof(download));
    return download;
}

void CallWhenDownloadDone(WWW& download, DelayedCallback callback, Object& owner, void* userData, DelayedCallCleanup cleanup)
{
    WaitForWWW(download, callback, owner, userData, cleanup);
}
} // namespace

AssetBundle* GetWWWAssetBundle(WWW& download)
{
    if (download.GetKind() == kWWWKindCached)
    {
        WWWCached* cached = dynamic_cast<WWWCached*>(&download);
        return cached != nullptr ? cached->GetAssetBundle() : nullptr;
    }
    if (!download.CheckDataReady())
        return nullptr;
    download.WaitUntilDone();
    WWWBundleStream* stream = download.GetBundleStream();
    if (stream == nullptr)
        return nullptr;
    Object* object = FindOrLoadObjectByInstanceID(stream->GetAssetBundleID());
    return object != nullptr && object->IsDerivedFrom(g_AssetBundleClassRecord) ? static_cast<AssetBundle*>(object)
                                                                                : nullptr;
}

void WaitForWWW(WWW& download, DelayedCallback continuation, Object& object, void* userData, DelayedCallCleanup cleanup)
{
    WWWWaitRecord* record = ZANTH_NEW(WWWWaitRecord, kMemWebRequest)(
        WWWWaitRecord{&download, continuation, &object, userData, cleanup});
    if (record == nullptr)
    {
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    download.Retain();
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        DestroyWWWWaitRecord(record);
        return;
    }
    // A refused call runs the record's clean-up at once.
    manager->ScheduleCall(&PollWWWWait, object.GetInstanceID(), 0.0f, record, -1.0f, &DestroyWWWWaitRecord,
                          DelayedCallFramePass | DelayedCallNextFrameOnly);
}

int PollWWWWait(Object* object, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (record->download != nullptr && !record->download->IsDone())
        return 0;
    const int instanceID = object->GetInstanceID();
    record->continuation(object, record->userData);
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelCall(instanceID, &PollWWWWait, &SameUserData, record);
    return 0;
}

void InstallWWWFunctions()
{
    SetWWWTransport(WWWTransport{&CreateWWWCurl, &CreateWWWCached});
    SetCoroutineDownloadFunctions(CoroutineDownloadFunctions{&DownloadOfManagedWWW, &CallWhenDownloadDone, &PollWWWWait});
}

void UninstallWWWFunctions()
{
    SetWWWTransport(WWWTransport{nullptr, nullptr});
    SetCoroutineDownloadFunctions(CoroutineDownloadFunctions{nullptr, nullptr, nullptr});
}
