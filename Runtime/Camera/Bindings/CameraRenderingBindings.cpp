// The natives of where a camera draws and of what scripts make it draw: viewport and pixel
// rectangle, target texture, explicit buffers and display; on-demand renders with and without a
// replacement shader, the stored replacement shader, the current camera's set-up, cubemap renders,
// copies, the per-layer cull distances and the HDR warnings; the command-buffer lists; the lists of
// enabled cameras; and the rays that event code casts through a camera into the physics modules.
//
// A `Camera& self` parameter is resolved by the generated entry. The natives that take
// `ScriptingObject* self` check an argument first, so that a bad argument is reported even for a
// null camera, and resolve self after. Strings are converted only once self is known live: a raise
// leaves the frame without running destructors.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// Every text these natives log or raise, with the source line each logged record carries.
const char kCubemapMissingMessage[] = "Cubemap must not be null";
constexpr int kCubemapRenderTextureMissingLine = 1266;
constexpr int kCubemapTextureMissingLine = 1280;
const char kCopySourceMissingMessage[] = "Camera to copy from must not be null";
constexpr int kCopySourceMissingLine = 1302;
const char kLayerCullDistanceCountMessage[] = " Array needs to contain exactly 32 floats for layerCullDistances.";
const char kCameraArrayTooSmallMessage[] =
    "Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.";

// The standalone render's flags: the camera's target bound and its viewport set; 0x10 leaves the
// render's state in place afterwards.
constexpr uint32_t kScriptRenderFlags = 4;
constexpr uint32_t kScriptRenderDontRestoreFlags = 4 | 0x10;

// Below these a ray is not cast: a distance under one float epsilon, a direction too short to be
// normalised.
constexpr float kMinimumRayDistance = 1.1920929e-07f;
constexpr float kMinimumRayDirectionLength = 1e-5f;
// Layer 2 ignores raycasts whatever the masks say.
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

// The engine object behind a wrapper when it is of the class; null for a null wrapper, a gone
// object, or another class.
template <class T>
T* NativeArgumentOfClass(ScriptingObject* wrapper, const ClassRecord& record)
{
    Object* native = GetScriptingObjectNativePointer(wrapper);
    return native != nullptr && native->IsDerivedFrom(record) ? static_cast<T*>(native) : nullptr;
}

Camera* ResolveListedCamera(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_CameraClassRecord) ? static_cast<Camera*>(object) : nullptr;
}

// The screen cameras from index 0, then the texture cameras after them; every element behind
// each list's last camera is nulled, so that a caller's longer array ends in nulls.
void FillCameraArray(ScriptingArrayPtr array, const RenderManager& cameras)
{
    const uintptr_t length = GetScriptingArraySize(array);
    uintptr_t index = 0;
    for (const dynamic_array<int32_t>* list : {&cameras.GetScreenCameras(), &cameras.GetTextureCameras()})
    {
        for (const int32_t id : *list)
        {
            Camera* camera = ResolveListedCamera(id);
            SetScriptingArrayElementRef(array, index++, camera != nullptr ? GetManagedWrapper(camera) : nullptr);
        }
        for (uintptr_t rest = index; rest < length; ++rest)
            SetScriptingArrayElementRef(array, rest, nullptr);
    }
}

uintptr_t CountCameras(const RenderManager* cameras)
{
    return cameras != nullptr ? cameras->GetScreenCameras().size() + cameras->GetTextureCameras().size() : 0;
}

// The standalone render of the render bindings, with the shader (or none) and tag given.
void RenderForScript(Camera& camera, uint32_t flags, Shader* shader, const std::string& tag)
{
    camera.RenderOnDemand(flags, shader, tag.c_str());
}

bool RenderToCubemapForScript(ScriptingObject* self, Texture* cubemap, int32_t faceMask, int missingLine)
{
    if (cubemap == nullptr)
    {
        EmitLogMessage(kCubemapMissingMessage, 0, "", missingLine, kLogModeError, 0, 0, 0);
        return false;
    }
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    return camera.RenderToCubemap(cubemap, faceMask, nullptr, nullptr);
}

// The unit direction of a castable ray, or false: too short a distance or direction (NaN
// included) casts nothing.
bool NormalizedRay(const Ray& ray, float distance, Ray& out)
{
    if (!(distance >= kMinimumRayDistance))
        return false;
    const Vector3f& d = ray.m_Direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > kMinimumRayDirectionLength))
        return false;
    out = Ray(ray.m_Origin, Vector3f(d.x / length, d.y / length, d.z / length));
    return true;
}

uint32_t EventRaycastMask(const Camera& camera)
{
    return camera.GetState().m_CullingMask & camera.GetState().m_EventMask & ~kIgnoreRaycastLayerBit;
}

ScriptingObject* WrapperOrNull(GameObject* gameObject)
{
    return gameObject != nullptr ? GetManagedWrapper(gameObject) : nullptr;
}
} // namespace

// --- The HDR warnings ---

ScriptingObject* Camera_CUSTOM_GetHDRWarnings(Camera& self)
{
    dynamic_array<const char*> warnings(kMemTempAlloc);
    self.GetHDRWarnings(warnings);
    ScriptingClassPtr stringClass = GetMonoRuntimeFunctions().mono_get_string_class();
    ScriptingArrayPtr array = CreateScriptingArray(stringClass, ScriptingClassArrayElementSize(stringClass), warnings.size());
    for (size_t i = 0; i < warnings.size(); ++i)
        SetScriptingArrayElementRef(array, i, ScriptingStringNewLength(warnings[i], strlen(warnings[i])));
    return array;
}

// --- Viewport, pixel size and target ---

void Camera_CUSTOM_INTERNAL_get_rect(Camera& self, Rectf* value)
{
    *value = self.GetNormalizedViewportRect();
}

void Camera_CUSTOM_INTERNAL_set_rect(Camera& self, const Rectf* value)
{
    self.SetNormalizedViewportRect(*value);
}

void Camera_CUSTOM_INTERNAL_get_pixelRect(Camera& self, Rectf* value)
{
    *value = self.GetPixelViewport();
}

void Camera_CUSTOM_INTERNAL_set_pixelRect(Camera& self, const Rectf* value)
{
    self.SetPixelRect(*value);
}

ScriptingObject* Camera_Get_Custom_PropTargetTexture(Camera& self)
{
    RenderTexture* texture = self.ResolveTargetTexture();
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}

// A null or gone texture sets the screen; the texture raises nothing.
void Camera_Set_Custom_PropTargetTexture(ScriptingObject* self, ScriptingObject* value)
{
    RenderTexture* texture = NativeArgumentOfClass<RenderTexture>(value, g_RenderTextureClassRecord);
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    camera.SetTargetBuffers(texture);
}

// The single colour buffer of the multiple-target binding's step; refusals are logged there.
void Camera_CUSTOM_SetTargetBuffersImpl(Camera& self, const RenderBuffer* color, const RenderBuffer* depth)
{
    self.SetTargetBuffersMRT(1, color, *depth);
}

int32_t Camera_Get_Custom_PropPixelWidth(Camera& self)
{
    return self.GetRoundedPixelViewport().width;
}

int32_t Camera_Get_Custom_PropPixelHeight(Camera& self)
{
    return self.GetRoundedPixelViewport().height;
}

int32_t Camera_Get_Custom_PropTargetDisplay(Camera& self)
{
    return self.GetTargetDisplay();
}

void Camera_Set_Custom_PropTargetDisplay(Camera& self, int32_t value)
{
    self.SetTargetDisplay(value);
}

// --- The lists of enabled cameras ---

ScriptingObject* Camera_Get_Custom_PropAllCameras()
{
    const RenderManager* cameras = GetCameraManager();
    ScriptingClassPtr cameraClass = GetCoreManagedClasses().camera;
    ScriptingArrayPtr array =
        CreateScriptingArray(cameraClass, ScriptingClassArrayElementSize(cameraClass), CountCameras(cameras));
    if (array != nullptr && cameras != nullptr)
        FillCameraArray(array, *cameras);
    return array;
}

int32_t Camera_CUSTOM_GetAllCameras(ScriptingObject* array)
{
    RaiseNullReferenceIfNull(array);
    const RenderManager* cameras = GetCameraManager();
    const uintptr_t count = CountCameras(cameras);
    if (GetScriptingArraySize(array) < count)
        RaiseArgumentException("%s", kCameraArrayTooSmallMessage);
    if (cameras != nullptr)
        FillCameraArray(array, *cameras);
    else
        for (uintptr_t i = 0; i < GetScriptingArraySize(array); ++i)
            SetScriptingArrayElementRef(array, i, nullptr);
    return static_cast<int32_t>(count);
}

// --- On-demand renders, replacement shaders, the current camera ---

void Camera_CUSTOM_Render(Camera& self)
{
    RenderForScript(self, kScriptRenderFlags, nullptr, std::string());
}

void Camera_CUSTOM_RenderWithShader(ScriptingObject* self, ScriptingObject* shader, ScriptingObject* replacementTag)
{
    Shader* replacement = NativeArgumentOfClass<Shader>(shader, g_ShaderClassRecord);
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    RenderForScript(camera, kScriptRenderFlags, replacement, ScriptingStringToCpp(ScriptingObjectRef{replacementTag}));
}

void Camera_CUSTOM_SetReplacementShader(ScriptingObject* self, ScriptingObject* shader, ScriptingObject* replacementTag)
{
    Shader* replacement = NativeArgumentOfClass<Shader>(shader, g_ShaderClassRecord);
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    const std::string tag = ScriptingStringToCpp(ScriptingObjectRef{replacementTag});
    camera.SetReplacementShader(replacement, tag.c_str());
}

void Camera_CUSTOM_RenderDontRestore(Camera& self)
{
    RenderForScript(self, kScriptRenderDontRestoreFlags, nullptr, std::string());
}

// Its camera is an argument, not self: none leaves no current camera and the back buffer bound.
void Camera_CUSTOM_SetupCurrent(ScriptingObject* cur)
{
    Camera* camera = NativeArgumentOfClass<Camera>(cur, g_CameraClassRecord);
    if (camera != nullptr)
    {
        if (ShaderPassContext* context = GetDefaultShaderPassContext())
            camera->SetupCurrent(*context);
        else if (RenderManager* cameras = GetCameraManager())
            cameras->SetCurrentCamera(camera);
        return;
    }
    if (RenderManager* cameras = GetCameraManager())
        cameras->SetCurrentCamera(nullptr);
    RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
}

bool Camera_CUSTOM_Internal_RenderToCubemapRT(ScriptingObject* self, ScriptingObject* cubemap, int32_t faceMask)
{
    return RenderToCubemapForScript(self, NativeArgumentOfClass<Texture>(cubemap, g_TextureClassRecord), faceMask,
                                    kCubemapRenderTextureMissingLine);
}

bool Camera_CUSTOM_Internal_RenderToCubemapTexture(ScriptingObject* self, ScriptingObject* cubemap, int32_t faceMask)
{
    return RenderToCubemapForScript(self, NativeArgumentOfClass<Texture>(cubemap, g_TextureClassRecord), faceMask,
                                    kCubemapTextureMissingLine);
}

void Camera_Set_Custom_PropLayerCullDistances(ScriptingObject* self, ScriptingObject* value)
{
    RaiseNullReferenceIfNull(value);
    if (GetScriptingArraySize(value) != kCameraLayerCount)
        RaiseZanthException("%s", kLayerCullDistanceCountMessage);
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    float distances[kCameraLayerCount];
    memcpy(distances, GetScriptingArrayElementPtr(value, 0, sizeof(float)), sizeof(distances));
    camera.SetLayerCullDistances(distances);
}

void Camera_CUSTOM_CopyFrom(ScriptingObject* self, ScriptingObject* other)
{
    Camera* source = NativeArgumentOfClass<Camera>(other, g_CameraClassRecord);
    if (source == nullptr)
    {
        EmitLogMessage(kCopySourceMissingMessage, 0, "", kCopySourceMissingLine, kLogModeError, 0, 0, 0);
        return;
    }
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    camera.CopyFrom(*source);
}

// --- Command buffers: the buffer is checked before the camera ---

void Camera_CUSTOM_AddCommandBuffer(ScriptingObject* self, int32_t evt, ScriptingObject* buffer)
{
    RenderingCommandBuffer& commands = NativeRecordOrRaise<RenderingCommandBuffer>(buffer);
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    camera.GetCommandBuffers().Add(evt, &commands);
}

void Camera_CUSTOM_RemoveCommandBuffer(ScriptingObject* self, int32_t evt, ScriptingObject* buffer)
{
    RenderingCommandBuffer& commands = NativeRecordOrRaise<RenderingCommandBuffer>(buffer);
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    camera.GetCommandBuffers().Remove(evt, &commands);
}

// New managed objects on each call, each holding a reference of its own; an event outside the
// camera's lists has no buffers.
ScriptingObject* Camera_CUSTOM_GetCommandBuffers(Camera& self, int32_t evt)
{
    const CommandBufferEventLists::List* list =
        evt >= 0 && evt < kCameraCommandBufferEventCount ? self.GetCommandBuffers().GetList(evt) : nullptr;
    const size_t count = list != nullptr ? list->size() : 0;
    ScriptingClassPtr bufferClass = GetCoreManagedClasses().commandBuffer;
    ScriptingArrayPtr array = CreateScriptingArray(bufferClass, ScriptingClassArrayElementSize(bufferClass), count);
    for (size_t i = 0; array != nullptr && i < count; ++i)
    {
        RenderingCommandBuffer* buffer = (*list)[i];
        ScriptingObjectPtr element = ScriptingObjectNew(bufferClass);
        if (element == nullptr)
            continue;
        SetScriptingRecordPointer(element, buffer);
        buffer->AddRef();
        SetScriptingArrayElementRef(array, i, element);
    }
    return array;
}

// --- Event raycasts: without a module, or with a ray that cannot be cast, nothing is hit and
// self is not looked at ---

ScriptingObject* Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObject* self, const Ray* ray, float distance, int32_t,
                                                        int32_t queryTriggerInteraction)
{
    PhysicsQueryInterface* physics = GetPhysicsQueryInterface();
    Ray normalized;
    if (physics == nullptr || !NormalizedRay(*ray, distance, normalized))
        return nullptr;
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    RaycastHit hit = {};
    if (!physics->Raycast(normalized, distance, EventRaycastMask(camera),
                          static_cast<TriggerQueryMode>(queryTriggerInteraction), hit))
        return nullptr;
    return WrapperOrNull(physics->GetHitGameObject(hit));
}

ScriptingObject* Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObject* self, const Ray* ray, float distance, int32_t)
{
    Physics2DInterface* physics = GetPhysics2DInterface();
    Ray normalized;
    if (physics == nullptr || !NormalizedRay(*ray, distance, normalized))
        return nullptr;
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    RaycastHit2D hit = {};
    if (!physics->GetRayIntersectionHit(normalized, distance, EventRaycastMask(camera), hit))
        return nullptr;
    return WrapperOrNull(physics->GetHitGameObject(hit));
}
