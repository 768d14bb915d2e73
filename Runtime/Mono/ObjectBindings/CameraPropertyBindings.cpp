// The natives of the managed Camera's plain properties: projection parameters, clearing, layer
// masks, order, requested path and HDR, sort modes and camera type. A null or destroyed self raises
// NullReferenceException in the generated entry before these run. Nothing is validated: scripts may
// store NaN, zero or meaningless enum values, and the camera reads them back as written.
//
// Main thread, like every script.

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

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
