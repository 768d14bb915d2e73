#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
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

// The quality level's shadow distance set to the probe's for one capture and put back after it.
class ProbeShadowDistanceScope
{
public:
    explicit ProbeShadowDistanceScope(const ReflectionProbe& probe)
    {
        m_Quality = GetQualitySettingsOrNull();
        if (m_Quality != nullptr && m_Quality->GetLevelCount() > 0)
        {
            m_SavedShadowDistance = m_Quality->GetCurrent().shadowDistance;
            m_Quality->SetShadowDistance(probe.m_ShadowDistance);
        }
        else
            m_Quality = nullptr;
    }
    ~ProbeShadowDistanceScope()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_SavedShadowDistance);
    }
    ProbeShadowDistanceScope(const ProbeShadowDistanceScope&) = delete;
    ProbeShadowDistanceScope& operator=(const ProbeShadowDistanceScope&) = delete;

private:
    QualitySettings* m_Quality = nullptr;
    float m_SavedShadowDistance = 0.0f;
};

// The capture depth, one higher while a cube capture renders.
class CubeCaptureDepthScope
{
public:
    CubeCaptureDepthScope() { ++g_ProbeRenderNesting; }
    ~CubeCaptureDepthScope() { --g_ProbeRenderNesting; }
    CubeCaptureDepthScope(const CubeCaptureDepthScope&) = delete;
    CubeCaptureDepthScope& operator=(const CubeCaptureDepthScope&) = delete;
};

// The clip, clear, background and mask settings every capture of a probe sets.
void ApplyProbeCameraSettings(const ReflectionProbe& probe, Camera& camera)
{
    camera.SetNear(probe.m_NearClip);
    camera.SetFar(probe.m_FarClip);
    camera.SetClearFlags(probe.m_ClearFlags);
    camera.SetBackgroundColor(QuantisedBackground(probe.m_BackGroundColor));
    camera.SetCullingMask(probe.m_CullingMask.m_Bits);
}

const char* const kProbeCameraName = "Reflection Probes Camera";
const uint32_t kProbeCameraHideFlags = 61;
constexpr int kAllCubeFaces = 63;
constexpr uint32_t kClearWithSky = 1;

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

Camera* FindProbeCamera()
{
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    return registry != nullptr ? GetProbeCamera(*registry) : nullptr;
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
        RenderReflectionProbeCube(&probe, target, faceMask, occlusionCulling);
    }

    void RenderFlat(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling) override
    {
        RenderReflectionProbeCard(probe, target, occlusionCulling);
    }

    void Convolve(RenderTexture* cube, RenderTexture* scratch, int firstLevel, uint32_t lastLevel, bool gather) override
    {
        ReflectionProbeCaptureState state;
        state.captureTexture = cube;
        state.filteredTexture = scratch;
        FilterReflectionProbeMips(state, false, kAllCubeFaces, firstLevel, lastLevel, gather);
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

void RenderReflectionProbe(ReflectionProbeCaptureState& state, ReflectionProbe* probe, int faceMask,
                           bool occlusionCulling)
{
    if (probe == nullptr || probe->m_Type == kReflectionProbeTypeCube)
        RenderReflectionProbeCube(probe, state.captureTexture, faceMask, occlusionCulling);
    else if (probe->m_Type == kReflectionProbeTypeFlat)
        RenderReflectionProbeCard(*probe, state.captureTexture, occlusionCulling);
}

void RenderReflectionProbeCube(ReflectionProbe* probe, RenderTexture* target, int faceMask, bool occlusionCulling)
{
    if (target == nullptr)
        return;
    Camera* camera = FindProbeCamera();
    Transform* transform = camera != nullptr ? ProbeCameraTransform(*camera) : nullptr;
    if (transform == nullptr)
        return;
    // Faces outside the mask keep what an earlier frame rendered into them.
    DiscardRenderTargetContents(target, faceMask == kAllCubeFaces, true);
    transform->SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    camera->SetOrthographic(false);
    const CubeCaptureDepthScope depth;
    if (probe != nullptr)
    {
        transform->SetPosition(probe->GetPosition());
        const ProbeShadowDistanceScope shadows(*probe);
        ApplyProbeCameraSettings(*probe, *camera);
        camera->SetAspect(1.0f);
        camera->SetOcclusionCulling(occlusionCulling);
        camera->RenderToCubemap(target, faceMask, nullptr, nullptr);
    }
    else
    {
        // The default environment: the sky as seen from the origin, with nothing of the scene.
        transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        camera->SetClearFlags(kClearWithSky);
        camera->SetAspect(1.0f);
        camera->RenderToCubemap(target, faceMask, &CullNothingCallback, nullptr);
    }
}

void RenderReflectionProbeCard(ReflectionProbe& probe, RenderTexture* target, bool occlusionCulling)
{
    if (target == nullptr)
        return;
    Camera* camera = FindProbeCamera();
    const Transform* probeTransform = probe.FindTransform();
    Transform* transform = camera != nullptr ? ProbeCameraTransform(*camera) : nullptr;
    if (transform == nullptr || probeTransform == nullptr)
        return;
    const Matrix4x4f frame = probeTransform->GetLocalToWorldMatrixNoScale();
    const Vector3f position(frame.Get(0, 3), frame.Get(1, 3), frame.Get(2, 3));
    const Vector3f up(frame.Get(0, 1), frame.Get(1, 1), frame.Get(2, 1));
    const Vector3f forward(frame.Get(0, 2), frame.Get(1, 2), frame.Get(2, 2));
    const Vector3f scale = probeTransform->GetLossyScale();
    const float width = std::max(kMinimumFlatProbeSize, scale.x);
    const float height = std::max(kMinimumFlatProbeSize, scale.y);
    transform->SetPosition(position + forward * probe.m_NearClip);
    Quaternionf rotation;
    if (LookRotationToQuaternion(-forward, -up, rotation))
        transform->SetRotation(rotation);
    const ProbeShadowDistanceScope shadows(probe);
    ApplyProbeCameraSettings(probe, *camera);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(height);
    camera->SetAspect(width / height);
    camera->SetOcclusionCulling(occlusionCulling);
    camera->SetTargetBuffers(target);
    camera->RenderOnDemand(kRenderBindTarget, nullptr, "");
    camera->SetTargetBuffers(nullptr);
}

int FilterReflectionProbeMips(ReflectionProbeCaptureState& state, bool skipPrecopy, int faceMask, int firstLevel,
                              uint32_t lastLevel, bool convolve)
{
    if (state.captureTexture == nullptr || state.captureTexture->GetMipmapCount() <= 1)
        return -1;
    return FilterCubemap(state.captureTexture, state.filteredTexture, skipPrecopy, faceMask, firstLevel, lastLevel,
                         convolve);
}

void CullNothingCallback(void*, void* cullData, void*)
{
    if (cullData == nullptr)
        return;
    CameraCullData& data = *static_cast<CameraCullData*>(cullData);
    for (IndexList& list : data.visible)
        list.count = 0;
    data.willRender.clear();
    for (auto& list : data.perType)
        list.clear();
}
