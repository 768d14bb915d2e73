// The natives of the managed Camera's plain properties: projection parameters, clearing, layer
// masks, order, requested path and HDR, sort modes and camera type; then the rendering side. A null
// or destroyed self raises NullReferenceException in the generated entry before these run. Nothing
// is validated: scripts may store NaN, zero or meaningless enum values, and the camera reads them
// back as written.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferEventLists.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoRuntimeFunctions.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"

#include <cstdint>
#include <cstring>

float Camera_Get_Custom_PropFieldOfView(Camera& self)
{
    return self.GetFov();
}

void Camera_Set_Custom_PropFieldOfView(Camera& self, float value)
{
    self.SetFov(value);
}

float Camera_Get_Custom_PropNearClipPlane(Camera& self)
{
    return self.GetNear();
}

void Camera_Set_Custom_PropNearClipPlane(Camera& self, float value)
{
    self.SetNear(value);
}

float Camera_Get_Custom_PropFarClipPlane(Camera& self)
{
    return self.GetFar();
}

void Camera_Set_Custom_PropFarClipPlane(Camera& self, float value)
{
    self.SetFar(value);
}

int32_t Camera_Get_Custom_PropRenderingPath(Camera& self)
{
    return self.GetState().m_RenderingPath;
}

void Camera_Set_Custom_PropRenderingPath(Camera& self, int32_t value)
{
    self.GetState().m_RenderingPath = value;
}

// The effective path and HDR are worked out afresh on each call from the settings, caps and projection.
int32_t Camera_Get_Custom_PropActualRenderingPath(Camera& self)
{
    return self.CalculateRenderingPath();
}

bool Camera_Get_Custom_PropHdr(Camera& self)
{
    return self.CalculateUsingHDR();
}

void Camera_Set_Custom_PropHdr(Camera& self, uint8_t value)
{
    self.GetState().m_HDR = value != 0;
}

float Camera_Get_Custom_PropOrthographicSize(Camera& self)
{
    return self.GetState().m_OrthographicSize;
}

void Camera_Set_Custom_PropOrthographicSize(Camera& self, float value)
{
    self.SetOrthographicSize(value);
}

bool Camera_Get_Custom_PropOrthographic(Camera& self)
{
    return self.GetState().m_Orthographic;
}

void Camera_Set_Custom_PropOrthographic(Camera& self, uint8_t value)
{
    self.SetOrthographic(value != 0);
}

int32_t Camera_Get_Custom_PropOpaqueSortMode(Camera& self)
{
    return self.GetState().m_OpaqueSortMode;
}

void Camera_Set_Custom_PropOpaqueSortMode(Camera& self, int32_t value)
{
    self.GetState().m_OpaqueSortMode = value;
}

int32_t Camera_Get_Custom_PropTransparencySortMode(Camera& self)
{
    return self.GetState().m_TransparencySortMode;
}

void Camera_Set_Custom_PropTransparencySortMode(Camera& self, int32_t value)
{
    self.GetState().m_TransparencySortMode = value;
}

float Camera_Get_Custom_PropDepth(Camera& self)
{
    return self.GetState().m_Depth;
}

void Camera_Set_Custom_PropDepth(Camera& self, float value)
{
    self.SetDepth(value);
}

float Camera_Get_Custom_PropAspect(Camera& self)
{
    return self.GetAspect();
}

void Camera_Set_Custom_PropAspect(Camera& self, float value)
{
    self.SetAspect(value);
}

int32_t Camera_Get_Custom_PropCullingMask(Camera& self)
{
    return static_cast<int32_t>(self.GetState().m_CullingMask);
}

void Camera_Set_Custom_PropCullingMask(Camera& self, int32_t value)
{
    self.SetCullingMask(static_cast<uint32_t>(value));
}

int32_t Camera_Get_Custom_PropEventMask(Camera& self)
{
    return static_cast<int32_t>(self.GetState().m_EventMask);
}

void Camera_Set_Custom_PropEventMask(Camera& self, int32_t value)
{
    self.SetEventMask(static_cast<uint32_t>(value));
}

void Camera_CUSTOM_INTERNAL_get_backgroundColor(Camera& self, ColorRGBA* value)
{
    *value = self.GetState().m_BackGroundColor;
}

void Camera_CUSTOM_INTERNAL_set_backgroundColor(Camera& self, const ColorRGBA* value)
{
    self.SetBackgroundColor(*value);
}

int32_t Camera_Get_Custom_PropClearFlags(Camera& self)
{
    return static_cast<int32_t>(self.GetState().m_ClearFlags);
}

void Camera_Set_Custom_PropClearFlags(Camera& self, int32_t value)
{
    self.SetClearFlags(static_cast<uint32_t>(value));
}

int32_t Camera_Get_Custom_PropCameraType(Camera& self)
{
    return self.GetState().m_CameraType;
}

void Camera_Set_Custom_PropCameraType(Camera& self, int32_t value)
{
    self.GetState().m_CameraType = value;
}

// --- The rendering side: current and main cameras, the oblique near plane, multiple targets, the
// command-buffer lists, depth textures, layer culling, the culling matrix, the replacement shader
// and the rays of picking. SetTargetBuffersMRTImpl checks its count before self. ---

namespace
{
const char kInvalidColorBufferCountMessage[] = "Invalid color buffer count for SetTargetBuffers";
constexpr int kInvalidColorBufferCountLine = 493;
constexpr int32_t kPreviewCullingLayer = 31;

// -1, 0 or +1; 0 also for NaN.
float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

// A script's byte: any non-zero value is true.
bool ScriptBool(uint8_t value)
{
    return value != 0;
}
} // namespace

int32_t Camera_Get_Custom_PropPreviewCullingLayer()
{
    return kPreviewCullingLayer;
}

bool Camera_CUSTOM_IsFiltered(ScriptingObject*)
{
    return true;
}

ScriptingObject* Camera_Get_Custom_PropCurrent()
{
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    return camera != nullptr ? GetManagedWrapper(camera) : nullptr;
}

ScriptingObject* Camera_Get_Custom_PropMain()
{
    Component* camera = FindMainCamera();
    return camera != nullptr ? GetManagedWrapper(camera) : nullptr;
}

void Camera_CUSTOM_SetTargetBuffersMRTImpl(ScriptingObject* self, ScriptingObject* colorBuffers,
                                           const RenderBuffer* depthBuffer)
{
    const uintptr_t count = colorBuffers != nullptr ? GetScriptingArraySize(colorBuffers) : 0;
    // The count is checked before self: a null camera with a bad count logs instead of raising.
    if (count == 0 || count > Camera::kMaxTargetBuffers)
    {
        EmitLogMessage(kInvalidColorBufferCountMessage, 0, "", kInvalidColorBufferCountLine, kLogModeError, 0, 0, 0);
        return;
    }
    const RenderBuffer* colors =
        static_cast<const RenderBuffer*>(GetScriptingArrayElementPtr(colorBuffers, 0, sizeof(RenderBuffer)));
    Camera& camera = NativeObjectOrRaise<Camera>(self);
    camera.SetTargetBuffersMRT(static_cast<int>(count), colors, *depthBuffer);
}

int32_t Camera_Get_Custom_PropAllCamerasCount()
{
    const RenderManager* cameras = GetCameraManager();
    if (cameras == nullptr)
        return 0;
    return static_cast<int32_t>(cameras->GetTextureCameras().size() + cameras->GetScreenCameras().size());
}

void Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix(Camera& self, const Vector4f* clipPlane, Matrix4x4f* value)
{
    const Matrix4x4f projection = self.GetProjectionMatrix();
    Matrix4x4f inverse;
    // A singular projection inverts to zeros; the result is then left non-finite, as asked.
    Matrix4x4f::InvertFull(projection, inverse);
    const float plane[4] = {clipPlane->x, clipPlane->y, clipPlane->z, clipPlane->w};
    const float corner[4] = {Sign(plane[0]), Sign(plane[1]), 1.0f, 1.0f};
    float q[4];
    for (int row = 0; row < 4; ++row)
    {
        q[row] = inverse.Get(row, 0) * corner[0] + inverse.Get(row, 1) * corner[1] + inverse.Get(row, 2) * corner[2] +
                 inverse.Get(row, 3) * corner[3];
    }
    const float k = 2.0f / (plane[0] * q[0] + plane[1] * q[1] + plane[2] * q[2] + plane[3] * q[3]);
    Matrix4x4f result = projection;
    for (int column = 0; column < 4; ++column)
        result.Get(2, column) = k * plane[column] - projection.Get(3, column);
    *value = result;
}

int32_t Camera_Get_Custom_PropCommandBufferCount(Camera& self)
{
    return self.GetCommandBuffers().GetTotalCount();
}

void Camera_CUSTOM_RemoveAllCommandBuffers(Camera& self)
{
    self.GetCommandBuffers().ClearAll();
}

// An event outside the camera's lists changes nothing and logs the lists' message.
void Camera_CUSTOM_RemoveCommandBuffers(Camera& self, int32_t event)
{
    self.GetCommandBuffers().ClearEvent(event);
}

void Camera_Set_Custom_PropClearStencilAfterLightingPass(Camera& self, uint8_t value)
{
    self.GetState().m_ClearStencilAfterLightingPass = ScriptBool(value);
}

bool Camera_Get_Custom_PropClearStencilAfterLightingPass(Camera& self)
{
    return self.GetState().m_ClearStencilAfterLightingPass;
}

void Camera_Set_Custom_PropDepthTextureMode(Camera& self, int32_t value)
{
    self.SetDepthTextureMode(value);
}

int32_t Camera_Get_Custom_PropDepthTextureMode(Camera& self)
{
    return self.GetDepthTextureMode();
}

void Camera_Set_Custom_PropLayerCullSpherical(Camera& self, uint8_t value)
{
    self.SetLayerCullSpherical(ScriptBool(value));
}

bool Camera_Get_Custom_PropLayerCullSpherical(Camera& self)
{
    return self.GetState().m_LayerCullSpherical;
}

// A new array on each call: writing into it does not reach the camera.
ScriptingObject* Camera_Get_Custom_PropLayerCullDistances(Camera& self)
{
    ScriptingClassPtr floatClass = GetMonoRuntimeFunctions().mono_get_single_class();
    ScriptingArrayPtr array = CreateScriptingArray(floatClass, sizeof(float), kCameraLayerCount);
    if (array == nullptr)
        return nullptr;
    memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(float)), self.GetState().m_LayerCullDistances,
           sizeof(self.GetState().m_LayerCullDistances));
    return array;
}

void Camera_CUSTOM_INTERNAL_CALL_ResetCullingMatrix(Camera& self)
{
    self.ResetCullingMatrix();
}

void Camera_CUSTOM_INTERNAL_set_cullingMatrix(Camera& self, const Matrix4x4f* value)
{
    self.SetCullingMatrix(*value);
}

void Camera_CUSTOM_INTERNAL_get_cullingMatrix(Camera& self, Matrix4x4f* value)
{
    *value = self.GetCullingMatrix();
}

void Camera_Set_Custom_PropUseOcclusionCulling(Camera& self, uint8_t value)
{
    self.SetOcclusionCulling(ScriptBool(value));
}

bool Camera_Get_Custom_PropUseOcclusionCulling(Camera& self)
{
    return self.GetState().m_OcclusionCulling;
}

void Camera_CUSTOM_INTERNAL_CALL_ResetReplacementShader(Camera& self)
{
    self.ResetReplacementShader();
}

// The position's z is not passed on: a ray starts on the near plane.
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(Camera& self, const Vector3f* position, Ray* value)
{
    *value = self.ScreenPointToRay(Vector3f(position->x, position->y, 0.0f));
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportPointToRay(Camera& self, const Vector3f* position, Ray* value)
{
    *value = self.ViewportPointToRay(Vector3f(position->x, position->y, 0.0f));
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportToScreenPoint(Camera& self, const Vector3f* position, Vector3f* value)
{
    *value = self.ViewportToScreenPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(Camera& self, const Vector3f* position, Vector3f* value)
{
    *value = self.ScreenToViewportPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(Camera& self, const Vector3f* position, Vector3f* value)
{
    *value = self.ScreenToWorldPoint(*position);
}
