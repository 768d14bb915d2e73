// The natives of the managed class WWW: a script's download. The managed object's field m_Ptr
// holds the address of its native download (one reference, the script's), from its construction
// until it is disposed or collected; every query on an object without one raises
// NullReferenceException "WWW class has already been disposed.". A cached download's data is read
// only as an asset bundle, so its byte, texture, clip and movie reads are refused with a logged error.
//
// Main thread, like every script; DestroyWWW also runs on the runtime's finalizer thread, where it
// only takes the address and hands the reference on.

#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Web/AudioStreamSource.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWAudioStreamSource.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// The texts of the download bindings, kept together: scripts and tools match them.
namespace WWWBindingMessages
{
constexpr const char* kDisposed = "WWW class has already been disposed.";
} // namespace WWWBindingMessages

constexpr const char* kDownloadPointerFieldName = "m_Ptr";
// Textures made from downloads are woken as code-made objects are.
constexpr int32_t kDownloadTextureAfterLoadMode = 4;
constexpr int kKeepDecodedPixels = 0;
constexpr int kCompressToDXT = 2;

// The address of the managed object's native-pointer field; null when the class has none.
char* DownloadSlot(ScriptingObject* self)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(self), kDownloadPointerFieldName);
    return field != nullptr ? reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field) : nullptr;
}

WWW* DownloadOf(ScriptingObject* self)
{
    char* slot = self != nullptr ? DownloadSlot(self) : nullptr;
    WWW* download = nullptr;
    if (slot != nullptr)
        memcpy(&download, slot, sizeof(download));
    return download;
}

// A download made for an object that holds one already replaces it: the old reference is dropped
// rather than lost.
void StoreDownload(ScriptingObject* self, WWW* download)
{
    char* slot = self != nullptr ? DownloadSlot(self) : nullptr;
    if (slot == nullptr)
    {
        ReleaseWWW(download, false);
        return;
    }
    WWW* previous = nullptr;
    memcpy(&previous, slot, sizeof(previous));
    memcpy(slot, &download, sizeof(download));
    ReleaseWWW(previous, false);
}

WWW& DownloadOrRaise(ScriptingObject* self)
{
    WWW* download = DownloadOf(self);
    if (download == nullptr)
        RaiseNullReferenceException("%s", WWWBindingMessages::kDisposed);
    return *download;
}

// False, after the logged error, for a cached download.
bool DataMayBeRead(WWW& download)
{
    if (download.GetKind() != kWWWKindCached)
        return true;
    EmitLogMessage(WWWMessages::kCachedDataRead, 0, "", 0, kLogModeError, 0, 0, 0);
    return false;
}

ScriptingObject* NewStringOrNull(const char* text)
{
    return text != nullptr ? ScriptingStringNew(text) : nullptr;
}

ScriptingObject* NewByteArray(const uint8_t* bytes, uint32_t size)
{
    ScriptingClassPtr byteClass = GetMonoRuntimeFunctions().mono_get_byte_class();
    ScriptingArrayPtr array = CreateScriptingArray(byteClass, 1, bytes != nullptr ? size : 0);
    if (array != nullptr && bytes != nullptr && size != 0)
        memcpy(GetScriptingArrayFirstElementPtr(array), bytes, size);
    return array;
}

// Elements 2k and 2k+1 are key and value of every complete pair; a later key wins.
WWWHeaders ReadHeaders(ScriptingObject* headerArray)
{
    WWWHeaders headers;
    const uintptr_t count = GetScriptingArraySize(headerArray);
    for (uintptr_t k = 0; k + 1 < count; k += 2)
    {
        headers[ScriptingStringToUtf8(GetScriptingArrayStringElement(headerArray, k))] =
            ScriptingStringToUtf8(GetScriptingArrayStringElement(headerArray, k + 1));
    }
    return headers;
}

WWW* CreateDownload(ScriptingObject* url, ScriptingObject* postData, ScriptingObject* headerArray)
{
    const WWWHeaders headers = ReadHeaders(headerArray);
    const void* data = nullptr;
    int32_t length = -1;
    if (postData != nullptr)
    {
        data = GetScriptingArrayFirstElementPtr(postData);
        length = static_cast<int32_t>(GetScriptingArraySize(postData));
    }
    return CreateWWW(ScriptingStringToUtf8(url).c_str(), data, length, headers);
}
} // namespace

void WWW_CUSTOM_DestroyWWW(ScriptingObject* self, uint8_t cancel)
{
    char* slot = self != nullptr ? DownloadSlot(self) : nullptr;
    if (slot == nullptr)
        return;
    WWW* download = nullptr;
    memcpy(&download, slot, sizeof(download));
    memset(slot, 0, sizeof(download));
    ReleaseWWW(download, cancel != 0);
}

void WWW_CUSTOM_InitWWW(ScriptingObject* self, ScriptingObject* url, ScriptingObject* postData, ScriptingObject* iHeaders)
{
    StoreDownload(self, CreateDownload(url, postData, iHeaders));
}

// This player has no web security sandbox.
bool WWW_CUSTOM_enforceWebSecurityRestrictions()
{
    return false;
}

ScriptingObject* WWW_Get_Custom_PropResponseHeadersString(ScriptingObject* self)
{
    WWW& download = DownloadOrRaise(self);
    return ScriptingStringNewFromStdString(download.GetResponseHeaders());
}

// A failed download still shows what it received; an unfinished one shows nothing.
ScriptingObject* WWW_Get_Custom_PropBytes(ScriptingObject* self)
{
    WWW& download = DownloadOrRaise(self);
    if (!DataMayBeRead(download))
        return nullptr;
    if (download.GetError() != nullptr || download.CheckDataReady())
    {
        const uint32_t size = download.WaitAndGetSize();
        return NewByteArray(download.WaitAndGetData(), size);
    }
    return NewByteArray(nullptr, 0);
}

int32_t WWW_Get_Custom_PropSize(ScriptingObject* self)
{
    WWW& download = DownloadOrRaise(self);
    return download.CheckDataReady() ? static_cast<int32_t>(download.WaitAndGetSize()) : 0;
}

ScriptingObject* WWW_Get_Custom_PropError(ScriptingObject* self)
{
    WWW& download = DownloadOrRaise(self);
    return NewStringOrNull(download.GetError());
}

// A download that cannot be read still gives a texture: the fallback image.
ScriptingObject* WWW_CUSTOM_GetTexture(ScriptingObject* self, uint8_t markNonReadable)
{
    WWW& download = DownloadOrRaise(self);
    if (!DataMayBeRead(download))
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(
        Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->AfterLoad(kDownloadTextureAfterLoadMode);
    if (download.CheckDataReady())
    {
        const uint32_t size = download.WaitAndGetSize();
        LoadImage(*texture, download.WaitAndGetData(), size, kKeepDecodedPixels, markNonReadable != 0);
    }
    else
        LoadImage(*texture, nullptr, 0, kKeepDecodedPixels, markNonReadable != 0);
    return GetManagedWrapper(texture);
}

// Asked before the download: without an audio module even a disposed object answers null. The
// download remembers the clip (or that none was made).
ScriptingObject* WWW_CUSTOM_GetAudioClipInternal(ScriptingObject* self, uint8_t threeD, uint8_t stream, int32_t audioType)
{
    if (GetAudioInterface() == nullptr)
        return nullptr;
    WWW& download = DownloadOrRaise(self);
    if (!DataMayBeRead(download))
        return nullptr;
    AudioClip* clip = CreateAudioClipFromDownload(WWWAudioStreamSource::Create(download), download.GetUrl(), threeD != 0,
                                                  stream != 0, audioType);
    download.SetAttachedObject(clip);
    return GetManagedWrapper(clip);
}

ScriptingObject* WWW_Get_Custom_PropMovie(ScriptingObject* self)
{
    WWW& download = DownloadOrRaise(self);
    if (!DataMayBeRead(download))
        return nullptr;
    AudioInterface* audio = GetAudioInterface();
    if (audio == nullptr)
        return nullptr;
    return GetManagedWrapper(audio->CreateMovieTextureFromDownload(download));
}

// A compressed texture stays compressed.
void WWW_CUSTOM_LoadImageIntoTexture(ScriptingObject* self, ScriptingObject* tex)
{
    WWW& download = DownloadOrRaise(self);
    if (!DataMayBeRead(download) || !download.CheckDataReady())
        return;
    Texture2D& texture = NativeObjectOrRaise<Texture2D>(tex);
    const TextureFormat format = texture.GetTextureFormat();
    const bool compressed = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    const uint32_t size = download.WaitAndGetSize();
    LoadImage(texture, download.WaitAndGetData(), size, compressed ? kCompressToDXT : kKeepDecodedPixels, false);
}

bool WWW_Get_Custom_PropIsDone(ScriptingObject* self)
{
    return DownloadOrRaise(self).IsDone();
}

// Only a download that is complete at once (a local file) gives its text.
ScriptingObject* WWW_CUSTOM_GetURL(ScriptingObject* url)
{
    WWW* download = CreateWWW(ScriptingStringToUtf8(url).c_str(), nullptr, -1, WWWHeaders());
    if (download == nullptr)
        return ScriptingStringNew("");
    ScriptingObject* text = nullptr;
    if (download->CheckDataReady())
    {
        const uint32_t size = download->WaitAndGetSize();
        const uint8_t* data = download->WaitAndGetData();
        text = ScriptingStringNewLength(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    }
    else
    {
        text = ScriptingStringNew("");
    }
    download->Release();
    return text;
}

float WWW_Get_Custom_PropProgress(ScriptingObject* self)
{
    return DownloadOrRaise(self).GetProgress();
}

float WWW_Get_Custom_PropUploadProgress(ScriptingObject* self)
{
    return DownloadOrRaise(self).GetUploadProgress();
}

// A body past 2 GiB - 1 (up to 4 GiB - 1 arrive) reads as the largest count an int holds, not
// wrapped around to a negative one.
int32_t WWW_Get_Custom_PropBytesDownloaded(ScriptingObject* self)
{
    const uint32_t received = DownloadOrRaise(self).GetSizeSoFar();
    return received > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(received);
}

ScriptingObject* WWW_Get_Custom_PropUrl(ScriptingObject* self)
{
    WWW& download = DownloadOrRaise(self);
    return NewStringOrNull(download.GetUrl());
}

ScriptingObject* WWW_Get_Custom_PropAssetBundle(ScriptingObject* self)
{
    AssetBundle* bundle = GetWWWAssetBundle(DownloadOrRaise(self));
    return bundle != nullptr ? GetManagedWrapper(bundle) : nullptr;
}

int32_t WWW_Get_Custom_PropThreadPriority(ScriptingObject* self)
{
    return DownloadOrRaise(self).GetThreadPriority();
}

void WWW_Set_Custom_PropThreadPriority(ScriptingObject* self, int32_t value)
{
    DownloadOrRaise(self).SetThreadPriority(value);
}

void WWW_CUSTOM_INTERNAL_CALL_WWW(ScriptingObject* self, ScriptingObject* url, const Hash128* hash, uint32_t crc)
{
    StoreDownload(self, CreateCachedWWW(ScriptingStringToUtf8(url).c_str(), *hash, crc));
}
