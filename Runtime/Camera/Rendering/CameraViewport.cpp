// The camera's rectangle on its target in pixels, the implicit aspect that follows it, the depth
// order, and the conversions of points between world, screen and viewport space.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ScreenProjection.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>

namespace
{
CameraDisplaySizeFunction g_DisplaySize = nullptr;

struct TargetRect
{
    float x, y, width, height;
};
} // namespace

void SetCameraDisplaySizeFunction(CameraDisplaySizeFunction function)
{
    g_DisplaySize = function;
}

Rectf GetScreenViewport()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    if (screen == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}

void SetupFullScreenOrthoMatrices()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Rectf screen = GetScreenViewport();
    device->SetViewport(RectToIntRect(screen));
    Matrix4x4f projection;
    projection.MakeOrtho(0.0f, screen.width, 0.0f, screen.height, -1.0f, 100.0f);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f::kIdentity);
}

Rectf GetCameraScreenRect(Camera* camera)
{
    return camera != nullptr ? camera->GetPixelViewport() : GetScreenViewport();
}

Rectf Camera::GetTargetRectangle() const
{
    if (const RenderTexture* texture = ResolveTargetTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(texture->GetDataWidth()), static_cast<float>(texture->GetDataHeight()));
    const RenderSurfaceBase* color = m_State.m_TargetColorBuffers[0];
    if (color != nullptr && !color->backBuffer)
        return Rectf(0.0f, 0.0f, static_cast<float>(static_cast<uint32_t>(color->width)),
                     static_cast<float>(static_cast<uint32_t>(color->height)));
    float displayWidth, displayHeight;
    if (m_State.m_TargetDisplay != 0 && g_DisplaySize != nullptr &&
        g_DisplaySize(m_State.m_TargetDisplay, displayWidth, displayHeight))
        return Rectf(0.0f, 0.0f, displayWidth, displayHeight);
    if (m_IsRenderingStereo)
    {
        const VRDeviceInterface* vr = GetVRInterface();
        if (vr != nullptr && vr->IsDeviceActive())
            return Rectf(0.0f, 0.0f, static_cast<float>(vr->GetEyeTextureWidth()),
                         static_cast<float>(vr->GetEyeTextureHeight()));
    }
    return GetScreenViewport();
}

Rectf Camera::GetPixelViewport() const
{
    const Rectf target = GetTargetRectangle();
    const Rectf& r = m_State.m_NormalizedViewPortRect;
    float left = r.x * target.width + target.x;
    float bottom = r.y * target.height + target.y;
    const float right = std::min(left + r.width * target.width, target.x + target.width);
    const float top = std::min(bottom + r.height * target.height, target.y + target.height);
    left = std::max(left, target.x);
    bottom = std::max(bottom, target.y);
    const float width = right - left;
    const float height = top - bottom;
    return Rectf(left, bottom, width < 0.0f ? 0.0f : width, height < 0.0f ? 0.0f : height);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_State.m_NormalizedViewPortRect = rect;
    UpdateImplicitAspect();
}

void Camera::SetPixelRect(const Rectf& pixels)
{
    const Rectf target = GetTargetRectangle();
    if (target.width > 0.0f && target.height > 0.0f)
    {
        const float inverseWidth = 1.0f / target.width;
        const float inverseHeight = 1.0f / target.height;
        m_State.m_NormalizedViewPortRect = Rectf((pixels.x - target.x) * inverseWidth, (pixels.y - target.y) * inverseHeight,
                                                 pixels.width * inverseWidth, pixels.height * inverseHeight);
    }
    else
        m_State.m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    UpdateImplicitAspect();
}

void Camera::SetTargetDisplay(int display)
{
    m_State.m_TargetDisplay = display;
    UpdateImplicitAspect();
}

void Camera::ResetAspect()
{
    const Rectf viewport = GetPixelViewport();
    m_State.m_Aspect = viewport.height == 0.0f ? 1.0f : viewport.width / viewport.height;
    InvalidateProjection();
    m_State.m_ImplicitAspect = true;
}

void Camera::UpdateImplicitAspect()
{
    if (m_State.m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepth(float depth)
{
    m_State.m_Depth = depth;
    const GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

Rectf Camera::GetCameraTargetRect() const
{
    const RenderTexture* current = m_CurrentTargetTexture;
    if (current != nullptr && current != m_State.m_TargetColorTextures[0] && current != ResolveTargetTexture())
        return Rectf(0.0f, 0.0f, static_cast<float>(current->GetDataWidth()), static_cast<float>(current->GetDataHeight()));
    return m_HasRenderPixelViewport ? m_RenderPixelViewport : GetPixelViewport();
}

// --- Conversions ---

GfxRectInt Camera::GetRoundedPixelViewport() const
{
    return RectToIntRect(GetPixelViewport());
}

GfxRectInt Camera::GetRoundedRenderPixelViewport() const
{
    return m_HasRenderPixelViewport ? m_RenderPixelRect : RectToIntRect(GetPixelViewport());
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& v) const
{
    const Rectf r = GetPixelViewport();
    return Vector3f(v.x * r.width + r.x, v.y * r.height + r.y, v.z);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf r = GetPixelViewport();
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

bool Camera::UnprojectFromScreen(const Vector3f& screenPoint, Vector3f& out)
{
    const GfxRectInt viewport = GetRoundedPixelViewport();
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    const Matrix4x4f& cameraToWorld = GetCameraToWorldForConversions();
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(worldToClip, clipToWorld);
    return UnprojectScreenPoint(screenPoint, cameraToWorld, clipToWorld, viewport, out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screenPoint)
{
    Vector3f out;
    UnprojectFromScreen(screenPoint, out);
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewportPoint)
{
    return ScreenToWorldPoint(ViewportToScreenPoint(viewportPoint));
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& worldPoint, bool* projected)
{
    const GfxRectInt viewport = GetRoundedPixelViewport();
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    const Matrix4x4f& cameraToWorld = GetCameraToWorldForConversions();
    Vector3f out;
    const bool ok = ProjectPointToScreen(worldPoint, cameraToWorld, worldToClip, viewport, out);
    if (projected != nullptr)
        *projected = ok;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& worldPoint)
{
    const Vector3f s = WorldToScreenPoint(worldPoint, nullptr);
    return ScreenToViewportPoint(s);
}

Ray Camera::ScreenPointToRay(const Vector3f& screenPoint)
{
    const float zNear = m_State.m_NearClip;
    Vector3f nearPoint;
    if (UnprojectFromScreen(Vector3f(screenPoint.x, screenPoint.y, zNear), nearPoint))
    {
        Vector3f direction;
        bool ok = true;
        if (m_State.m_Orthographic)
            direction = -GetCameraToWorldMatrix().GetAxisZ();
        else
        {
            Vector3f farPoint;
            ok = UnprojectFromScreen(Vector3f(screenPoint.x, screenPoint.y, zNear + 1000.0f), farPoint);
            direction = farPoint - nearPoint;
        }
        if (ok)
        {
            const float length = std::sqrt(Dot(direction, direction));
            return Ray(nearPoint, direction * (1.0f / length));
        }
    }
    const GameObject* gameObject = GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)) : nullptr;
    return Ray(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
}

Ray Camera::ViewportPointToRay(const Vector3f& viewportPoint)
{
    const Rectf r = GetPixelViewport();
    return ScreenPointToRay(Vector3f(viewportPoint.x * r.width + r.x, viewportPoint.y * r.height + r.y, 0.0f));
}

float Camera::GetPlaneWorldWidth(float distance)
{
    const Rectf r = GetPixelViewport();
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, distance));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, distance));
    const Vector3f d = a - b;
    return std::sqrt(Dot(d, d));
}

float Camera::GetFarPlaneWorldWidth()
{
    return GetPlaneWorldWidth(m_State.m_FarClip);
}

float Camera::GetNearPlaneWorldWidth()
{
    return GetPlaneWorldWidth(m_State.m_NearClip);
}
