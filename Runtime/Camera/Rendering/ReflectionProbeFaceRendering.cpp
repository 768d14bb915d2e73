#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/CubemapFiltering.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
int g_ProbeRenderNesting = 0;
constexpr float kMinimumFlatProbeSize = 0.01f;

// Each channel clamped to 0..1 and quantised to 8 bits; alpha 1.
ColorRGBA QuantisedBackground(const ColorRGBA& color)
{
    auto channel = [](float value) {
        const float clamped = std::clamp(value, 0.0f, 1.0f);
        return static_cast<float>(static_cast<int>(clamped * 255.0f + 0.5f)) / 255.0f;
    };
    return ColorRGBA(channel(color.r), channel(color.g), channel(color.b), 1.0f);
}

// The probe's camera settings, and the quality level's shadow distance, for one render; the
// shadow distance and the nesting count come back when it ends.
class ProbeRenderScope
{
public:
    ProbeRenderScope(ReflectionProbe& probe, Camera& camera, bool occlusionCulling)
    {
        ++g_ProbeRenderNesting;
        m_Quality = GetQualitySettingsOrNull();
        if (m_Quality != nullptr && m_Quality->GetLevelCount() > 0)
        {
            m_SavedShadowDistance = m_Quality->GetCurrent().shadowDistance;
            m_Quality->SetShadowDistance(probe.m_ShadowDistance);
        }
        else
            m_Quality = nullptr;
        camera.SetBackgroundColor(QuantisedBackground(probe.m_BackGroundColor));
        camera.SetNear(probe.m_NearClip);
        camera.SetFar(probe.m_FarClip);
        camera.SetClearFlags(probe.m_ClearFlags);
        camera.SetCullingMask(probe.m_CullingMask.m_Bits);
        camera.SetOcclusionCulling(occlusionCulling);
    }
    ~ProbeRenderScope()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_SavedShadowDistance);
        --g_ProbeRenderNesting;
    }

private:
    QualitySettings* m_Quality = nullptr;
    float m_SavedShadowDistance = 0.0f;
};

const char* const kProbeCameraName = "Reflection Probes Camera";
const uint32_t kProbeCameraHideFlags = 61;

// The registry's hidden camera, made (disabled) on first use.
Camera* GetProbeCamera(ReflectionProbeRegistry& registry)
{
    if (Object* object = Object::FindByInstanceID(registry.m_Camera))
        if (object->IsDerivedFrom(g_CameraClassRecord))
            return static_cast<Camera*>(object);
    GameObject* gameObject = CreateFlaggedGameObjectWithComponents(kProbeCameraName, true, kProbeCameraHideFlags, "Camera", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    Camera* camera = static_cast<Camera*>(gameObject->FindComponentOfType(g_CameraClassRecord));
    if (camera == nullptr)
        return nullptr;
    registry.m_Camera = camera->GetInstanceID();
    camera->SetEnabled(false);
    return camera;
}

Transform* ProbeCameraTransform(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}

class DrawingFaceRenderer : public ReflectionProbeFaceRenderer
{
public:
    void RenderCubeFaces(ReflectionProbe& probe, RenderTexture* target, int faceMask, bool occlusionCulling) override
    {
        ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
        Camera* camera = registry != nullptr ? GetProbeCamera(*registry) : nullptr;
        if (camera == nullptr || target == nullptr)
            return;
        DiscardRenderTargetContents(target, faceMask == 63, true);
        Transform* transform = ProbeCameraTransform(*camera);
        if (transform == nullptr)
            return;
        transform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        camera->SetOrthographic(false);
        ProbeRenderScope scope(probe, *camera, occlusionCulling);
        transform->SetPosition(probe.GetPosition());
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(target, faceMask, nullptr, nullptr);
    }

    void RenderFlat(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling) override
    {
        ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
        Camera* camera = registry != nullptr ? GetProbeCamera(*registry) : nullptr;
        const Transform* probeTransform = probe.FindTransform();
        if (camera == nullptr || target == nullptr || probeTransform == nullptr)
            return;
        Transform* transform = ProbeCameraTransform(*camera);
        if (transform == nullptr)
            return;
        const Matrix4x4f frame = probeTransform->GetLocalToWorldMatrixNoScale();
        const Vector3f position(frame.Get(0, 3), frame.Get(1, 3), frame.Get(2, 3));
        const Vector3f up(frame.Get(0, 1), frame.Get(1, 1), frame.Get(2, 1));
        const Vector3f forward(frame.Get(0, 2), frame.Get(1, 2), frame.Get(2, 2));
        const Vector3f scale = probeTransform->GetLossyScale();
        const float width = std::max(scale.x, kMinimumFlatProbeSize);
        const float height = std::max(scale.y, kMinimumFlatProbeSize);
        ProbeRenderScope scope(probe, *camera, occlusionCulling);
        transform->SetPosition(position + forward * probe.m_NearClip);
        Quaternionf rotation;
        if (LookRotationToQuaternion(-forward, -up, rotation))
            transform->SetRotation(rotation);
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(height);
        camera->SetAspect(width / height);
        camera->SetTargetBuffers(target);
        camera->RenderOnDemand(kRenderOnDemand, nullptr, nullptr);
        camera->SetTargetBuffers(nullptr);
    }

    void Convolve(RenderTexture* cube, RenderTexture* scratch, int firstLevel, uint32_t lastLevel, bool gather) override
    {
        FilterCubemap(cube, scratch, false, 63, firstLevel, lastLevel, gather);
    }

    void Copy(RenderTexture* source, Texture* target) override
    {
        if (target != nullptr && target->IsDerivedFrom(g_RenderTextureClassRecord))
            BlendCubemap(source, source, 1.0f, static_cast<RenderTexture*>(target));
    }
};

constinit DrawingFaceRenderer g_DrawingFaceRenderer;
} // namespace

ReflectionProbeFaceRenderer& GetCameraReflectionProbeFaceRenderer()
{
    return g_DrawingFaceRenderer;
}

int GetReflectionProbeRenderNesting()
{
    return g_ProbeRenderNesting;
}
