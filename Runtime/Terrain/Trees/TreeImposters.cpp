#include "Runtime/Terrain/Trees/TreeImposters.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr uint32_t kImposterHideFlags = 61;
constexpr const char* kAtlasName = "Tree Imposter Texture";
constexpr const char* kCameraName = "Imposter Camera";
constexpr float kTurnThreshold = 0.0017453292f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kHalfTurn = 3.1415927f;
const ColorRGBA kAtlasBackground(0.2f, 0.2f, 0.2f, 0.0f);

float WrappedDifference(float from, float to);
bool PassEnabledForQuality(const Pass& pass);

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}
} // namespace

TreeImposters::TreeImposters()
    : m_Database(nullptr), m_AtlasRects(kMemTerrain), m_ImposterCamera(nullptr), m_ImposterCameraID(0), m_Atlas(nullptr),
      m_AtlasID(0), m_LastPitch(std::numeric_limits<float>::infinity()), m_LastYaw(std::numeric_limits<float>::infinity()),
      m_AtlasWidth(0)
{
    m_CameraMatrix.MakeIdentity();
}

TreeImposters::~TreeImposters()
{
    Cleanup();
}

int32_t TreeImposters::LayoutAtlas(const float* aspectRatios, size_t count, Rectf* rects)
{
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
        sum += std::min(aspectRatios[i], 1.0f) * float(kAtlasHeight) + 1.0f;
    const uint32_t wanted = static_cast<uint32_t>(sum + 0.5f);
    uint32_t power = 1;
    while (power < wanted)
        power <<= 1;
    const uint32_t candidate = wanted - power / 2 < power - wanted ? power / 2 : power;
    const int32_t width = static_cast<int32_t>(std::min<uint32_t>(candidate, kMaxAtlasWidth));
    const float texel = 1.0f / float(width);
    float u = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const float share = float(kAtlasHeight) * std::min(aspectRatios[i], 1.0f) / sum;
        rects[i] = Rectf(u + texel, 0.0f, share - 2.0f * texel, 1.0f);
        u += share;
    }
    return width;
}

bool TreeImposters::HasTurned(float lastPitch, float lastYaw, float pitch, float yaw)
{
    if (!std::isfinite(lastPitch) || !std::isfinite(lastYaw))
        return true;
    return !(std::fabs(WrappedDifference(lastPitch, pitch)) < kTurnThreshold &&
             std::fabs(WrappedDifference(lastYaw, yaw)) < kTurnThreshold);
}

void TreeImposters::Init(TreeDatabase& database)
{
    Cleanup();
    m_Database = &database;
    m_LastPitch = m_LastYaw = std::numeric_limits<float>::infinity();
    m_CameraMatrix.MakeIdentity();

    const dynamic_array<TreeDatabase::Prototype>& records = database.GetPrototypeRecords();
    dynamic_array<float> aspects(records.size(), 0.0f, kMemTempAlloc);
    for (size_t i = 0; i < records.size(); ++i)
        aspects[i] = records[i].treeAspectRatio;
    m_AtlasRects.resize(records.size(), Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    m_AtlasWidth = LayoutAtlas(aspects.data(), aspects.size(), m_AtlasRects.data());

    m_Atlas = static_cast<RenderTexture*>(Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (m_Atlas != nullptr)
    {
        m_AtlasID = m_Atlas->GetInstanceID();
        m_Atlas->ResetToDefaults();
        m_Atlas->SetHideFlags(kImposterHideFlags);
        m_Atlas->SetName(kAtlasName);
        m_Atlas->SetWidth(m_AtlasWidth);
        m_Atlas->SetHeight(kAtlasHeight);
        m_Atlas->SetColorFormat(0);
        m_Atlas->SetDepthFormat(1);
        m_Atlas->SetMipMap(true);
        m_Atlas->SetMipMapBias(-1.0f);
        m_Atlas->SetSRGB(false);
        m_Atlas->AfterLoad(kAfterLoadCreatedByCode);
    }

    GameObject* cameraObject = CreateFlaggedGameObjectWithComponents(kCameraName, true, kImposterHideFlags, "Transform", "Camera", nullptr);
    Component* component = cameraObject != nullptr ? cameraObject->FindComponentOfType(g_CameraClassRecord) : nullptr;
    if (component == nullptr)
        return;
    m_ImposterCamera = static_cast<Camera*>(component);
    m_ImposterCameraID = m_ImposterCamera->GetInstanceID();
    m_ImposterCamera->SetTargetBuffers(m_Atlas);
    m_ImposterCamera->SetClearFlags(2);
    m_ImposterCamera->SetBackgroundColor(kAtlasBackground);
    m_ImposterCamera->SetOrthographic(true);
    m_ImposterCamera->SetCullingMask(0);
    // It draws only when the trees ask it to.
    m_ImposterCamera->SetEnabled(false);
}

void TreeImposters::Cleanup()
{
    ForgetDestroyedTerrainObject(m_ImposterCamera, m_ImposterCameraID);
    if (m_ImposterCamera != nullptr)
        DestroyObjectWithRules(m_ImposterCamera->GetGameObject(), false);
    m_ImposterCamera = nullptr;
    m_ImposterCameraID = 0;
    ForgetDestroyedTerrainObject(m_Atlas, m_AtlasID);
    if (m_Atlas != nullptr)
        DestroyObjectNow(m_Atlas);
    m_Atlas = nullptr;
    m_AtlasID = 0;
    m_AtlasRects.free_memory();
    m_Database = nullptr;
}

bool TreeImposters::UpdateImposters(Camera& viewingCamera)
{
    ForgetDestroyedTerrainObject(m_ImposterCamera, m_ImposterCameraID);
    ForgetDestroyedTerrainObject(m_Atlas, m_AtlasID);
    Transform* viewingTransform = TransformOf(viewingCamera);
    if (m_Database == nullptr || m_ImposterCamera == nullptr || m_Atlas == nullptr || viewingTransform == nullptr)
        return false;
    const Vector3f angles = QuaternionToEuler(viewingTransform->GetRotation(), kOrderZXY);
    const float pitch = angles.x;
    const float yaw = angles.y;
    const bool hasSurfaces = m_Atlas->GetColorSurfaceHandle() != nullptr || m_Atlas->GetDepthSurfaceHandle() != nullptr;
    if (hasSurfaces && !HasTurned(m_LastPitch, m_LastYaw, pitch, yaw))
        return false;

    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    RenderManager* cameras = GetCameraManager();
    if (device == nullptr || context == nullptr)
        return false;
    if (!device->IsInsideFrame())
        device->BeginFrame();
    m_LastPitch = pitch;
    m_LastYaw = yaw;
    Transform* transform = TransformOf(*m_ImposterCamera);
    if (transform == nullptr)
        return false;
    transform->SetLocalEulerAngles(Vector3f(pitch * 57.295776f, yaw * 57.295776f, 0.0f), kOrderZXY);
    m_CameraMatrix = m_ImposterCamera->GetCameraToWorldMatrix();
    Camera* remembered = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;

    m_ImposterCamera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    m_ImposterCamera->SetClearFlags(2);
    if (cameras != nullptr)
        cameras->SetCurrentCamera(m_ImposterCamera);
    m_ImposterCamera->SetupRenderWithParams(*context, m_ImposterCamera->GetRenderingParams(), kRenderBindTarget);
    m_ImposterCamera->Clear(false);
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetupAmbient(*device);
    for (size_t i = 0; i < m_AtlasRects.size(); ++i)
        RenderImposter(m_AtlasRects[i], static_cast<int>(i));

    if (cameras != nullptr)
        cameras->SetCurrentCamera(remembered);
    if (remembered != nullptr)
        remembered->SetupRenderWithParams(*context, remembered->GetRenderingParams(), kRenderOnDemand | kRenderBindTarget);
    return false;
}

void TreeImposters::RenderImposter(const Rectf& rect, int prototypeIndex)
{
    const dynamic_array<TreeDatabase::Prototype>& records = m_Database->GetPrototypeRecords();
    if (prototypeIndex < 0 || static_cast<size_t>(prototypeIndex) >= records.size() || m_ImposterCamera == nullptr)
        return;
    const TreeDatabase::Prototype& record = records[prototypeIndex];
    Mesh* mesh = record.mesh != 0 ? ResolveTerrainReferenceAs<Mesh>(record.mesh, g_MeshClassRecord) : nullptr;
    if (record.imposterMaterials.empty() || mesh == nullptr)
        return;
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (context == nullptr)
        return;

    // Back along its own view axis far enough to hold the whole tree, aimed at its middle.
    Transform* transform = TransformOf(*m_ImposterCamera);
    if (transform == nullptr)
        return;
    const Vector3f target(0.0f, record.treeVisibleHeight - record.treeHeight / 2.0f, 0.0f);
    const Vector3f back = transform->GetLocalToWorldMatrixNoScale().MultiplyVector3(Vector3f(0.0f, 0.0f, -1.0f));
    transform->SetPosition(target + back * (2.0f * (record.treeHeight + record.treeWidth)));

    m_ImposterCamera->SetClearFlags(4);
    m_ImposterCamera->SetNormalizedViewportRect(rect);
    m_ImposterCamera->SetAspect(std::min(record.treeAspectRatio, 1.0f));
    m_ImposterCamera->SetOrthographicSize(0.5f * std::max(record.treeWidth, record.treeHeight));
    m_ImposterCamera->SetupRenderWithParams(*context, m_ImposterCamera->GetRenderingParams(), kRenderBindTarget);

    Matrix4x4f atOrigin;
    atOrigin.MakeIdentity();
    for (size_t i = 0; i < record.imposterMaterials.size(); ++i)
    {
        Material* material = ResolveTerrainReferenceAs<Material>(record.imposterMaterials[i], g_MaterialClassRecord);
        Shader* shader = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
        const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        const SubShader* subShader = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
        if (subShader == nullptr)
            continue;
        for (size_t p = 0; p < subShader->passes.size(); ++p)
        {
            Pass* pass = subShader->passes[p];
            if (pass == nullptr || !PassEnabledForQuality(*pass))
                continue;
            const uint32_t* channels = material->SetPassWithContext(*pass, *context, shader, static_cast<int>(p), false);
            if (channels != nullptr)
                DrawMeshNowMatrix(channels, *mesh, atOrigin, static_cast<int>(i));
        }
    }
}

void TreeImposters::GetBillboardParams(float& tilt, float& fade) const
{
    float degrees = m_LastPitch * 0.5f / 3.1415927f * 360.0f;
    if (degrees > 90.0f)
        degrees -= 360.0f;
    tilt = 1.0f - std::cos(degrees * 0.017453292f);
    const float magnitude = std::fabs(degrees);
    if (magnitude < 40.0f)
    {
        fade = 0.1f;
        return;
    }
    const float t = (magnitude - 40.0f) / 50.0f;
    if (t > 1.0f)
    {
        fade = 1.0f;
        return;
    }
    fade = std::max(3.0f * t * t - 2.0f * t * t * t, 0.1f);
}

namespace
{
float WrappedDifference(float from, float to)
{
    const float delta = to - from;
    float d = delta - std::floor(delta / kFullTurn) * kFullTurn;
    if (d > kHalfTurn)
        d -= kFullTurn;
    return d;
}

bool PassEnabledForQuality(const Pass& pass)
{
    if ((pass.passFlags & kPassFlagSoftVegetation) == 0)
        return true;
    QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}
} // namespace
