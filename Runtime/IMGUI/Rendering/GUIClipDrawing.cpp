#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <cstring>
#include <limits>

namespace
{
// "zanth_GUIClipTextureMatrix" among the device's built-in matrices.
constexpr int kBuiltinMatrixGUIClipTexture = 14;
// The clip texture's opaque inside starts one texel (1/16) in and spans 14 of its 16 texels.
constexpr float kClipInsideStart = 0.0625f;
constexpr float kClipInsideSpan = 0.875f;

constinit Rectf g_GUIClipRect(0.0f, 0.0f, 1.0f, 1.0f);
} // namespace

void MakeGUIClipTextureMatrix(const Rectf& rect, float* columnMajor)
{
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    const float infinity = std::numeric_limits<float>::infinity();
    const float scaleX = rect.width > 0.0f ? kClipInsideSpan / rect.width : infinity;
    const float scaleY = rect.height > 0.0f ? kClipInsideSpan / rect.height : infinity;
    matrix.Get(0, 0) = scaleX;
    matrix.Get(1, 1) = scaleY;
    matrix.Get(2, 2) = 0.0f;
    matrix.Get(0, 3) = kClipInsideStart - rect.x * scaleX;
    matrix.Get(1, 3) = kClipInsideStart - rect.y * scaleY;
    matrix.Get(2, 3) = 1.0f;
    matrix.Get(3, 3) = 1.0f;
    std::memcpy(columnMajor, matrix.GetPtr(), sizeof(matrix.m_Data));
}

void SetGUIClipRect(const Rectf& rect)
{
    g_GUIClipRect = rect;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        MakeGUIClipTextureMatrix(rect, device->GetBuiltinMatrix(kBuiltinMatrixGUIClipTexture).GetPtr());
}

Rectf GetGUIClipRect()
{
    return g_GUIClipRect;
}
