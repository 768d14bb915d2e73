// The natives of the managed Camera's matrices, stereo eyes and coordinate conversions. Matrices and
// points cross as the caller's storage: inputs are read where the script keeps them, results are
// copied once into its out storage. The array bindings do their work on the arrays before they look
// at self, so a bad array is reported even on a null camera, and the two-eye bindings read self again
// before the second eye, since the first eye's call may run code that destroys the camera.
//
// Main thread, like every script.

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>

namespace
{
// A new Matrix4x4[2] with each eye's matrix, the element layout taken from the runtime.
template <const Matrix4x4f& (Camera::*Get)(int)>
ScriptingObject* EyeMatrices(ScriptingObject* self)
{
    ScriptingClassPtr elementClass = GetCoreManagedClasses().matrix4x4;
    const int32_t elementSize = ScriptingClassArrayElementSize(elementClass);
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, elementSize, 2);
    for (int eye = 0; eye < 2; ++eye)
    {
        Camera& camera = NativeObjectOrRaise<Camera>(self);
        *static_cast<Matrix4x4f*>(GetScriptingArrayElementPtr(array, eye, elementSize)) = (camera.*Get)(eye);
    }
    return array;
}

template <void (Camera::*Set)(int, const Matrix4x4f&)>
void SetEyeMatrices(ScriptingObject* self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    (NativeObjectOrRaise<Camera>(self).*Set)(0, *left);
    (NativeObjectOrRaise<Camera>(self).*Set)(1, *right);
}
} // namespace

void Camera_CUSTOM_INTERNAL_get_cameraToWorldMatrix(Camera& self, Matrix4x4f* value)
{
    *value = self.GetCameraToWorldMatrix();
}

void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(Camera& self, Matrix4x4f* value)
{
    *value = self.GetWorldToCameraMatrix();
}

void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(Camera& self, const Matrix4x4f* value)
{
    self.SetWorldToCameraMatrix(*value);
}

void Camera_CUSTOM_INTERNAL_CALL_ResetWorldToCameraMatrix(Camera& self)
{
    self.ResetWorldToCameraMatrix();
}

void Camera_CUSTOM_INTERNAL_get_projectionMatrix(Camera& self, Matrix4x4f* value)
{
    *value = self.GetProjectionMatrix();
}

void Camera_CUSTOM_INTERNAL_set_projectionMatrix(Camera& self, const Matrix4x4f* value)
{
    self.SetProjectionMatrix(*value);
}

void Camera_CUSTOM_INTERNAL_get_nonJitteredProjectionMatrix(Camera& self, Matrix4x4f* value)
{
    *value = self.GetNonJitteredProjectionMatrix();
}

void Camera_CUSTOM_INTERNAL_set_nonJitteredProjectionMatrix(Camera& self, const Matrix4x4f* value)
{
    self.SetNonJitteredProjectionMatrix(*value);
}

bool Camera_Get_Custom_PropUseJitteredProjectionMatrixForTransparentRendering(Camera& self)
{
    return self.GetUseJitteredProjectionMatrixForTransparentRendering();
}

void Camera_Set_Custom_PropUseJitteredProjectionMatrixForTransparentRendering(Camera& self, uint8_t value)
{
    self.SetUseJitteredProjectionMatrixForTransparentRendering(value != 0);
}

void Camera_CUSTOM_INTERNAL_CALL_ResetProjectionMatrix(Camera& self)
{
    self.ResetProjectionMatrix();
}

void Camera_CUSTOM_INTERNAL_CALL_ResetAspect(Camera& self)
{
    self.ResetAspect();
}

void Camera_CUSTOM_INTERNAL_CALL_ResetFieldOfView(Camera& self)
{
    self.ResetFieldOfView();
}

void Camera_CUSTOM_INTERNAL_get_velocity(Camera& self, Vector3f* value)
{
    *value = self.GetVelocity();
}

bool Camera_Get_Custom_PropStereoEnabled(Camera& self)
{
    return self.GetStereoEnabled();
}

float Camera_Get_Custom_PropStereoSeparation(Camera& self)
{
    return self.GetStereoSeparation();
}

void Camera_Set_Custom_PropStereoSeparation(Camera& self, float value)
{
    self.GetState().m_StereoSeparation = value;
}

float Camera_Get_Custom_PropStereoConvergence(Camera& self)
{
    return self.GetState().m_StereoConvergence;
}

void Camera_Set_Custom_PropStereoConvergence(Camera& self, float value)
{
    self.GetState().m_StereoConvergence = value;
}

bool Camera_Get_Custom_PropStereoMirrorMode(Camera& self)
{
    return self.GetState().m_StereoMirrorMode;
}

void Camera_Set_Custom_PropStereoMirrorMode(Camera& self, uint8_t value)
{
    self.GetState().m_StereoMirrorMode = value != 0;
}

ScriptingObject* Camera_CUSTOM_GetStereoViewMatrices(ScriptingObject* self)
{
    return EyeMatrices<&Camera::GetStereoViewMatrix>(self);
}

void Camera_CUSTOM_INTERNAL_CALL_GetStereoViewMatrix(Camera& self, int32_t eye, Matrix4x4f* value)
{
    *value = self.GetStereoViewMatrix(eye);
}

int32_t Camera_Get_Custom_PropStereoTargetEye(Camera& self)
{
    return self.GetTargetEye();
}

void Camera_Set_Custom_PropStereoTargetEye(Camera& self, int32_t value)
{
    self.SetTargetEye(value);
}

void Camera_CUSTOM_INTERNAL_CALL_SetStereoViewMatrices(ScriptingObject* self, const Matrix4x4f* leftMatrix,
                                                       const Matrix4x4f* rightMatrix)
{
    SetEyeMatrices<&Camera::SetStereoViewMatrix>(self, leftMatrix, rightMatrix);
}

void Camera_CUSTOM_INTERNAL_CALL_SetStereoViewMatrix(Camera& self, int32_t eye, const Matrix4x4f* matrix)
{
    self.SetStereoViewMatrix(eye, *matrix);
}

void Camera_CUSTOM_ResetStereoViewMatrices(Camera& self)
{
    self.ResetStereoViewMatrices();
}

ScriptingObject* Camera_CUSTOM_GetStereoProjectionMatrices(ScriptingObject* self)
{
    return EyeMatrices<&Camera::GetStereoProjectionMatrix>(self);
}

void Camera_CUSTOM_INTERNAL_CALL_GetStereoProjectionMatrix(Camera& self, int32_t eye, Matrix4x4f* value)
{
    *value = self.GetStereoProjectionMatrix(eye);
}

void Camera_CUSTOM_INTERNAL_CALL_SetStereoProjectionMatrix(Camera& self, int32_t eye, const Matrix4x4f* matrix)
{
    self.SetStereoProjectionMatrix(eye, *matrix);
}

void Camera_CUSTOM_INTERNAL_CALL_SetStereoProjectionMatrices(ScriptingObject* self, const Matrix4x4f* leftMatrix,
                                                             const Matrix4x4f* rightMatrix)
{
    SetEyeMatrices<&Camera::SetStereoProjectionMatrix>(self, leftMatrix, rightMatrix);
}

int32_t Camera_Get_Custom_PropStereoActiveEye(Camera& self)
{
    if (!self.GetStereoEnabled())
        return 2;
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetStereoActiveEye() : 0;
}

// The camera writes four corners wherever it is told: a missing or short array would have it write
// outside the script's storage, so both are refused before anything else happens.
void Camera_CUSTOM_INTERNAL_CALL_CalculateFrustumCornersInternal(ScriptingObject* self, const Rectf* viewport, float z,
                                                                 int32_t eye, ScriptingObject* outCorners)
{
    RaiseNullReferenceIfNull(outCorners);
    if (GetScriptingArraySize(outCorners) < 4)
        RaiseArgumentException("outCorners minimum size is 4");
    Vector3f* corners = static_cast<Vector3f*>(GetScriptingArrayElementPtr(outCorners, 0, sizeof(Vector3f)));
    NativeObjectOrRaise<Camera>(self).CalculateFrustumCorners(*viewport, z, eye, corners);
}

void Camera_CUSTOM_ResetStereoProjectionMatrices(Camera& self)
{
    self.ResetStereoProjectionMatrices();
}

void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(Camera& self, const Vector3f* position, Vector3f* value)
{
    *value = self.WorldToScreenPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(Camera& self, const Vector3f* position, Vector3f* value)
{
    *value = self.WorldToViewportPoint(*position);
}

void Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(Camera& self, const Vector3f* position, Vector3f* value)
{
    *value = self.ViewportToWorldPoint(*position);
}
