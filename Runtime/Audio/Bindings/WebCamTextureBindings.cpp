// The natives of the camera texture's block of area 72: the camera list, creating the engine object
// for a new managed texture, the controls and requested settings, and reading the current image back
// as colours. The settings only take effect at the next opening of the device (the first Play after
// creation or Stop). The read-back calls refuse a texture that is not capturing.
//
// Main thread, like every script.
#include "Runtime/Audio/Core/AudioManagedClasses.h"
#include "Runtime/Audio/Video/WebCamTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixelAccess.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace webcam_bindings
{
const char* const kNotRunningMessage = "Cannot get pixels when webcam is not running";
const char* const kColorArrayLengthMessage = "Input color array length needs to match width * height, but %d != %d * %d";
// The managed camera record's two fields, in the order the engine's record has them.
const char* const kDeviceNameField = "m_Name";
const char* const kDeviceFlagsField = "m_Flags";

// Read-back errors name no object.
void LogReadBackError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// Where a field of a value type lies inside one array element: the runtime reports the offset
// of the boxed form, which starts with the object header.
bool ElementFieldOffset(ScriptingClassPtr klass, const char* name, size_t& offset)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return false;
    offset = ScriptingFieldGetOffset(field) - GetScriptingObjectLayout().headerSize;
    return true;
}

const uint8_t* ImageBytes(BaseWebCamTexture& texture)
{
    return reinterpret_cast<const uint8_t*>(texture.GetFrameBuffer());
}
} // namespace webcam_bindings

using namespace webcam_bindings;

ScriptingObject* WebCamTexture_Get_Custom_PropDevices()
{
    std::vector<CaptureDeviceRecord> devices;
    EnumerateCaptureDevices(devices, true);
    AppendRegisteredCaptureDevices(devices);
    const AudioManagedClasses* classes = GetAudioManagedClasses();
    ScriptingClassPtr klass = classes != nullptr ? classes->webCamDevice : nullptr;
    size_t nameOffset = 0;
    size_t flagsOffset = 0;
    if (klass == nullptr || !ElementFieldOffset(klass, kDeviceNameField, nameOffset) ||
        !ElementFieldOffset(klass, kDeviceFlagsField, flagsOffset))
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(klass, 2 * static_cast<int32_t>(sizeof(void*)), devices.size());
    if (array == nullptr)
        return nullptr;
    const size_t elementSize = static_cast<size_t>(ScriptingArrayElementSize(array));
    for (size_t i = 0; i < devices.size(); ++i)
    {
        char* element = static_cast<char*>(GetScriptingArrayElementPtr(array, i, elementSize));
        ScriptingStoreReference(element + nameOffset,
                                ScriptingStringNewLength(devices[i].name.data(), devices[i].name.size()));
        memcpy(element + flagsOffset, &devices[i].flags, sizeof(int32_t));
    }
    return array;
}

void WebCamTexture_CUSTOM_Internal_CreateWebCamTexture(ScriptingObject* self, ScriptingObject* device,
                                                        int32_t requestedWidth, int32_t requestedHeight,
                                                        int32_t requestedFPS)
{
    const std::string name = ScriptingStringToUtf8(device);
    BaseWebCamTexture* texture = nullptr;
    if (IsRegisteredCaptureDevice(name.c_str()))
        texture = CreateRegisteredCaptureDevice(name.c_str());
    else
        texture = static_cast<BaseWebCamTexture*>(
            Object::CreateByFactory(&g_WebCamTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    // A factory that makes nothing leaves the wrapper unbound: its calls raise as on a destroyed one.
    if (texture == nullptr)
        return;
    texture->ResetToDefaults();
    BindManagedWrapper(self, texture);
    texture->AfterLoad(kAfterLoadCreatedByCode);
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedFPS(static_cast<float>(requestedFPS));
    texture->SetRequestedHeight(requestedHeight);
    texture->SetDeviceName(name.empty() ? texture->GetDeviceName() : name);
}

// The controls and the rotation and mirroring dispatch on the object's own class.
void WebCamTexture_CUSTOM_INTERNAL_CALL_Play(BaseWebCamTexture& self)
{
    static_cast<BaseVideoTexture&>(self).Play();
}

void WebCamTexture_CUSTOM_INTERNAL_CALL_Pause(BaseWebCamTexture& self)
{
    static_cast<BaseVideoTexture&>(self).Pause();
}

void WebCamTexture_CUSTOM_INTERNAL_CALL_Stop(BaseWebCamTexture& self)
{
    static_cast<BaseVideoTexture&>(self).Stop();
}

bool WebCamTexture_Get_Custom_PropIsPlaying(BaseWebCamTexture& self)
{
    return static_cast<BaseVideoTexture&>(self).IsPlaying();
}

ScriptingObject* WebCamTexture_Get_Custom_PropDeviceName(BaseWebCamTexture& self)
{
    const std::string name = self.GetDeviceName();
    return ScriptingStringNewLength(name.data(), name.size());
}

void WebCamTexture_Set_Custom_PropDeviceName(BaseWebCamTexture& self, ScriptingObject* value)
{
    self.SetDeviceName(ScriptingStringToUtf8(value));
}

float WebCamTexture_Get_Custom_PropRequestedFPS(BaseWebCamTexture& self)
{
    return self.GetRequestedFPS();
}

void WebCamTexture_Set_Custom_PropRequestedFPS(BaseWebCamTexture& self, float value)
{
    self.SetRequestedFPS(value);
}

int32_t WebCamTexture_Get_Custom_PropRequestedWidth(BaseWebCamTexture& self)
{
    return self.GetRequestedWidth();
}

void WebCamTexture_Set_Custom_PropRequestedWidth(BaseWebCamTexture& self, int32_t value)
{
    self.SetRequestedWidth(value);
}

int32_t WebCamTexture_Get_Custom_PropRequestedHeight(BaseWebCamTexture& self)
{
    return self.GetRequestedHeight();
}

void WebCamTexture_Set_Custom_PropRequestedHeight(BaseWebCamTexture& self, int32_t value)
{
    self.SetRequestedHeight(value);
}

void WebCamTexture_CUSTOM_INTERNAL_CALL_GetPixel(BaseWebCamTexture& self, int32_t x, int32_t y, ColorRGBA* value)
{
    if (!self.IsCapturing())
    {
        LogReadBackError(kNotRunningMessage);
        *value = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const uint8_t* image = ImageBytes(self);
    if (image == nullptr)
    {
        *value = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    *value = GetImagePixel(image, self.GetDataWidth(), self.GetDataHeight(), self.GetBufferTextureFormat(),
                           self.GetWrapMode() != 0, x, y);
}

ScriptingObject* WebCamTexture_CUSTOM_GetPixels(ScriptingObject* self, int32_t x, int32_t y, int32_t blockWidth,
                                                int32_t blockHeight)
{
    // A product beyond int32, and the negative one of exactly one negative side, make no array; both
    // come before the wrapper is looked at.
    const int64_t count = static_cast<int64_t>(blockWidth) * blockHeight;
    if (blockWidth != 0 && (count > INT_MAX || count < 0))
        return nullptr;
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreManagedClasses().color, static_cast<int32_t>(sizeof(ColorRGBA)),
                                                   static_cast<uintptr_t>(count));
    BaseWebCamTexture& texture = NativeObjectOrRaise<BaseWebCamTexture>(self);
    if (array == nullptr)
        return nullptr;
    if (!texture.IsCapturing())
    {
        LogReadBackError(kNotRunningMessage);
        return array;
    }
    const uint8_t* image = ImageBytes(texture);
    if (image == nullptr || blockWidth <= 0 || blockHeight <= 0)
        return array;
    // A rectangle outside the image is refused with the image service's own error; the zeros stay.
    GetImagePixelBlock(image, texture.GetDataWidth(), texture.GetDataHeight(), texture.GetBufferTextureFormat(), x, y,
                       blockWidth, blockHeight, static_cast<ColorRGBA*>(GetScriptingArrayFirstElementPtr(array)));
    return array;
}

ScriptingObject* WebCamTexture_CUSTOM_GetPixels32(BaseWebCamTexture& self, ScriptingObject* colors)
{
    const int32_t width = self.GetDataWidth();
    const int32_t height = self.GetDataHeight();
    const int64_t count = static_cast<int64_t>(width) * height;
    ScriptingArrayPtr array = colors;
    if (array == nullptr)
    {
        array = CreateScriptingArray(GetCoreManagedClasses().color32, static_cast<int32_t>(sizeof(ColorRGBA32)),
                                     static_cast<uintptr_t>(count));
        if (array == nullptr)
            return nullptr;
    }
    else if (static_cast<int64_t>(GetScriptingArraySize(array)) != count)
    {
        LogReadBackError(FormatString(kColorArrayLengthMessage, static_cast<int>(GetScriptingArraySize(array)), width,
                                      height)
                             .c_str());
        return nullptr;
    }
    if (!self.IsCapturing())
    {
        LogReadBackError(kNotRunningMessage);
        return array;
    }
    const TextureFormat format = self.GetBufferTextureFormat();
    ImageView source;
    source.Init(width, height, GetRowBytesForFormat(width, format), format, self.GetFrameBuffer());
    ImageView destination;
    destination.Init(width, height, GetRowBytesForFormat(width, kTexFormatRGBA32), kTexFormatRGBA32,
                     GetScriptingArrayFirstElementPtr(array));
    ImageView::Blit(destination, source, kImageBlitCopy);
    return array;
}

int32_t WebCamTexture_Get_Custom_PropVideoRotationAngle(BaseWebCamTexture& self)
{
    return static_cast<BaseVideoTexture&>(self).GetVideoRotationAngle();
}

bool WebCamTexture_Get_Custom_PropVideoVerticallyMirrored(BaseWebCamTexture& self)
{
    return static_cast<BaseVideoTexture&>(self).IsVideoVerticallyMirrored();
}

bool WebCamTexture_Get_Custom_PropDidUpdateThisFrame(BaseWebCamTexture& self)
{
    return self.DidUpdateThisFrame();
}
