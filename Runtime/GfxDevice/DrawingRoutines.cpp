#include "Runtime/GfxDevice/DrawingRoutines.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

namespace
{
// The depth range of every pixel-space set-up.
constexpr float kPixelNear = -1.0f;
constexpr float kPixelFar = 100.0f;

// The largest float below 1: taken off negative left edges so that truncation rounds them down.
constexpr float kJustBelowOne = 0.99999994f;
// 2^31 as a float: the first value past the largest int32.
constexpr float kTwoToThe31 = 2147483648.0f;

// Truncation toward zero into int32; NaN gives 0 and values past either end take that end.
int32_t TruncateTowardZero(float value)
{
    if (!(value == value))
        return 0;
    if (value >= kTwoToThe31)
        return INT32_MAX;
    if (value < -kTwoToThe31)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t RoundLowEdge(float edge)
{
    float shifted = edge + 0.5f;
    if (shifted < 0.0f)
        shifted -= kJustBelowOne;
    return TruncateTowardZero(shifted);
}
} // namespace

void SaveDeviceMatrices(DeviceMatrixState& state, GfxDevice& device)
{
    state.device = &device;
    state.world = device.GetWorldMatrix();
    state.view = device.GetViewMatrix();
    state.projection = device.GetProjectionMatrix();
}

void RestoreDeviceMatrices(const DeviceMatrixState& state)
{
    GfxDevice& device = *state.device;
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    UpdateCameraWorldClipPlanes(device);
}

void SaveDeviceViewProjection(DeviceViewProjectionState& state, GfxDevice& device)
{
    state.device = &device;
    state.view = device.GetViewMatrix();
    state.projection = device.GetProjectionMatrix();
}

void RestoreDeviceViewProjection(const DeviceViewProjectionState& state)
{
    GfxDevice& device = *state.device;
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    UpdateCameraWorldClipPlanes(device);
}

void SetupOrthoViewport(float zNear, float zFar, GfxDevice& device)
{
    Matrix4x4f projection;
    projection.MakeOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::kIdentity);
}

void MakePixelMatrix(const Rectf& rect, Matrix4x4f& out)
{
    out.MakeOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, kPixelNear, kPixelFar);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView)
{
    Matrix4x4f projection;
    MakePixelMatrix(rect, projection);
    device.SetProjectionMatrix(projection);
    if (setView)
        device.SetViewMatrix(Matrix4x4f::kIdentity);
}

void SetDeviceViewport(const Rectf& rect)
{
    GetGfxDevice()->SetViewport(RectToIntRect(rect));
}

void UpdateCameraWorldClipPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    Plane planes[kCameraWorldClipPlaneCount];
    PlanesFromMatrix(viewProjection, planes);
    for (int i = 0; i < kCameraWorldClipPlaneCount; ++i)
    {
        const Plane& plane = planes[i];
        device.GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + i) =
            Vector4f(plane.normal.x, plane.normal.y, plane.normal.z, plane.distance);
    }
}

GfxRectInt RectToIntRect(const Rectf& rect)
{
    const int32_t x = RoundLowEdge(rect.x);
    const int32_t y = RoundLowEdge(rect.y);
    const int32_t right = TruncateTowardZero((rect.x + rect.width) + 0.5f);
    const int32_t top = TruncateTowardZero((rect.y + rect.height) + 0.5f);
    // Differences in 32-bit unsigned arithmetic: edges at opposite ends wrap rather than overflow.
    return GfxRectInt{x, y, static_cast<int32_t>(static_cast<uint32_t>(right) - static_cast<uint32_t>(x)),
                      static_cast<int32_t>(static_cast<uint32_t>(top) - static_cast<uint32_t>(y))};
}
