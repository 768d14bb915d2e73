#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char* const kTargetBuffersReleasedMessage =
    "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!";
const char* const kTargetTextureReleasedMessage = "Releasing render texture that is set as Camera.targetTexture!";

bool SameFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.object == b.object && a.function == b.function;
}

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

Camera::Camera(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ImageFilters(label), m_IntermediateRenderers(kMemDynamicArray)
{
    m_CommandBuffers.Init(kCameraCommandBufferEventCount);
}

Camera::~Camera() = default;

const ClassRecord* Camera::GetClassRecord() const
{
    return &g_CameraClassRecord;
}

void Camera::InstallClassHooks()
{
    InstallCoreClassHooks(g_CameraClassRecord, CoreClassHooks{&ObjectFactory<Camera>, nullptr, nullptr, nullptr});
}

bool Camera::AddImageFilter(const ImageFilter& filter)
{
    for (const ImageFilter& existing : m_ImageFilters)
    {
        if (SameFilter(existing, filter))
            return false;
    }
    m_ImageFilters.push_back(filter);
    return true;
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    for (size_t i = 0; i < m_ImageFilters.size(); ++i)
    {
        if (SameFilter(m_ImageFilters[i], filter))
        {
            m_ImageFilters.erase(m_ImageFilters.begin() + i);
            return;
        }
    }
}

void Camera::ApplyImageFilters(bool opaque, Object* source, Object* destination)
{
    // A handler may add or remove filters (its behaviour being enabled or disabled): the walk goes
    // over a copy of the pairs and checks each is still listed before calling it.
    dynamic_array<ImageFilter> filters(m_ImageFilters, kMemTempAlloc);
    for (const ImageFilter& filter : filters)
    {
        if (filter.opaque != opaque)
            continue;
        bool listed = false;
        for (const ImageFilter& current : m_ImageFilters)
            listed = listed || SameFilter(current, filter);
        if (listed)
            filter.function(filter.object, source, destination);
    }
}

void Camera::AddToManager()
{
    if (RenderManager* cameras = GetCameraManager())
        cameras->InsertCamera(*this);
    UpdateImplicitAspect();
    // A camera that starts rendering has not moved yet.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    StorePreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    ClearIntermediateRenderers();
    if (RenderManager* cameras = GetCameraManager())
        cameras->EraseCamera(*this);
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    if (IsAddedToManager())
    {
        RemoveFromManager();
        AddToManager();
    }
}

Vector3f Camera::GetPosition() const
{
    const GameObject* gameObject = GetGameObject();
    const Component* transform = gameObject != nullptr ? gameObject->FindComponentOfType(g_TransformClassRecord) : nullptr;
    return transform != nullptr ? static_cast<const Transform*>(transform)->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManager();
    const float inverseDeltaTime = time != nullptr ? time->GetActiveTimeHolder().inverseDeltaTime : 0.0f;
    m_Velocity = (position - m_LastPosition) * inverseDeltaTime;
    m_LastPosition = position;
}

void Camera::UpdateImplicitAspect()
{
    if (!m_ImplicitAspect)
        return;
    m_Aspect = m_PixelRect.height != 0.0f ? m_PixelRect.width / m_PixelRect.height : 1.0f;
}

void Camera::SetTarget(const Object* texture, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                       RenderTexture* const* textures)
{
    if (count < 1)
        count = 1;
    else if (count > kMaxTargetBuffers)
        count = kMaxTargetBuffers;
    const int32_t id = InstanceIDOf(texture);
    if (id == m_TargetTexture)
    {
        // A texture that is the target already: its buffers are not compared.
        if (texture != nullptr)
            return;
        bool same = count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer;
        for (int i = 0; same && i < count; ++i)
            same = colors[i] == m_TargetColorBuffers[i];
        if (same)
            return;
    }
    m_TargetTexture = id;
    for (int i = 0; i < kMaxTargetBuffers; ++i)
    {
        m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_TargetColorTextures[i] = i < count && textures != nullptr ? textures[i] : nullptr;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    if (IsAddedToManager())
    {
        if (RenderManager* cameras = GetCameraManager())
        {
            cameras->EraseCamera(*this);
            cameras->InsertCamera(*this);
        }
    }
}

void Camera::OnRenderSurfaceReleased(RenderSurfaceBase* surface, const Object* texture)
{
    const bool textureMatch = texture != nullptr && texture->GetInstanceID() == m_TargetTexture;
    bool colorMatch = false;
    for (int i = 0; i < m_TargetColorBufferCount; ++i)
        colorMatch = colorMatch || m_TargetColorBuffers[i] == surface;
    const bool depthMatch = m_TargetDepthBuffer == surface;
    if (!textureMatch && !colorMatch && !depthMatch)
        return;
    // Only the first buffer is cleared: the count of 1 leaves the others unread.
    m_TargetColorBuffers[0] = nullptr;
    m_TargetDepthBuffer = nullptr;
    for (RenderTexture*& owner : m_TargetColorTextures)
        owner = nullptr;
    m_TargetColorBufferCount = 1;
    if (m_TargetTexture == 0 && (colorMatch || depthMatch))
        EmitLogMessage(kTargetBuffersReleasedMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

void Camera::OnTargetTextureReleased(const Object* texture)
{
    if (texture == nullptr || texture->GetInstanceID() != m_TargetTexture)
        return;
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    RenderSurfaceBase* depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    RenderTexture* none = nullptr;
    SetTarget(nullptr, 1, &color, depth, &none);
    EmitLogMessage(kTargetTextureReleasedMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

Rectf Camera::GetPixelViewport(int) const
{
    return m_PixelRect;
}
