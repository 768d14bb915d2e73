#include "Runtime/VR/Module/VRSplash.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Player/SceneUnloading/SceneUnloading.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>

const ColorRGBA kVRSplashBackgroundColor(0.3019608f, 0.3019608f, 0.3019608f, 1.0f);

namespace
{
const char* const kCameraObjectName = "camera";
const char* const kRootObjectName = "SplashRootObject";
const char* const kQuadObjectName = "Quad";
const char* const kQuadMeshName = "Quad.fbx";
const char* const kBuiltinSplashImageName = "ZanthSplash-cube.png";
const char* const kSplashShaderName = "Hidden/Internal-GUITexture";
const char* const kMainTexName = "_MainTex";

const uint32_t kClearSolidColor = 2;
const uint32_t kQuadMaterialHideFlags = 61;
// Where the headset runtime is told to show an image it draws itself.
const Vector3f kHeadsetImagePosition(0.0f, 0.0f, 3.0f);
// The lazy follow: within this many degrees the follow slows down, beyond it speeds up.
const float kFollowDeadZoneDegrees = 7.5f;
const float kFollowAcceleration = 0.05f;
const float kMaximumCatchUp = 0.05f;
const float kDegreesPerRadian = 57.2957763671875f;

double (*g_Clock)() = nullptr;

double Now()
{
    return g_Clock != nullptr ? g_Clock() : TimeSinceFirstCall();
}

GameObject* GameObjectOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord) ? static_cast<GameObject*>(object) : nullptr;
}

Transform* TransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

Camera* CameraOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentOfType(g_CameraClassRecord)) : nullptr;
}

Vector3f Forward(const Quaternionf& rotation)
{
    return TransformPoseMath::Rotate(rotation, Vector3f(0.0f, 0.0f, 1.0f));
}

// The image the splash shows: the player settings' own, else the built-in one.
Texture2D* ChooseSplashImage()
{
    if (Texture2D* image = ResolveVRSplashImage())
        return image;
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* builtin = resources != nullptr ? resources->GetResource(&g_Texture2DClassRecord, kBuiltinSplashImageName) : nullptr;
    return builtin != nullptr && builtin->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(builtin) : nullptr;
}

void NotifyFinished()
{
    if (VRDeviceInterface* vr = GetVRInterface())
        vr->NotifySplashFinished();
}
} // namespace

VRSplash::VRSplash(bool asyncLoad, float duration, const ColorRGBA& backgroundColor, int32_t followMode, float distance,
                   const Vector3f& cameraPosition)
    : m_AsyncLoad(asyncLoad), m_Duration(static_cast<double>(duration)), m_Distance(distance), m_Follow(followMode == 1)
{
    GameObject* cameraObject = CreateGameObjectWithComponents(kCameraObjectName, "Transform", "Camera", nullptr);
    m_CameraObject = cameraObject != nullptr ? cameraObject->GetInstanceID() : 0;
    Transform* cameraTransform = TransformOf(cameraObject);
    if (cameraTransform != nullptr)
        cameraTransform->SetPosition(cameraPosition);
    if (Camera* camera = CameraOf(cameraObject))
    {
        camera->SetClearFlags(kClearSolidColor);
        // An image of the game's own is shown over whatever the headset puts behind it.
        camera->SetBackgroundColor(ResolveVRSplashImage() != nullptr ? ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f) : backgroundColor);
    }
    GameObject* rootObject = CreateGameObjectWithComponents(kRootObjectName, "Transform", nullptr);
    m_RootObject = rootObject != nullptr ? rootObject->GetInstanceID() : 0;
    if (Transform* rootTransform = TransformOf(rootObject); rootTransform != nullptr && cameraTransform != nullptr)
        rootTransform->SetPosition(cameraTransform->GetPosition());
}

VRSplash::~VRSplash()
{
    // A splash taken away before its end (the device shut down while the scene loads) still holds
    // its reference of the background load.
    if (m_LoadOperation != nullptr)
        m_LoadOperation->Release();
}

bool VRSplash::Update(VRSplashObserver observer)
{
    if (m_CameraObject == 0)
        return false;
    if (!m_Started)
    {
        Texture2D* image = ChooseSplashImage();
        Transform* root = TransformOf(GameObjectOf(m_RootObject));
        if (image != nullptr && root != nullptr)
        {
            const float aspect = static_cast<float>(image->GetDataWidth()) / static_cast<float>(image->GetDataHeight());
            const float sx = aspect > 1.0f ? 1.0f : aspect;
            const float sy = aspect > 1.0f ? 1.0f / aspect : 1.0f;
            VRDeviceInterface* vr = GetVRInterface();
            const bool headsetShowsImage =
                vr != nullptr && vr->ShowSplashImage(image->GetInstanceID(), kHeadsetImagePosition, Vector3f(sx, sy, 1.0f));
            const Vector3f position(0.0f, 0.0f, m_Distance);
            if (headsetShowsImage)
            {
                CreateSplashQuad(*root, image->GetInstanceID(), position, Vector3f(sx * 0.5f, sy, 1.0f));
                // The headset draws the image itself: the engine's quad is for the screen only.
                if (Camera* camera = CameraOf(GameObjectOf(m_CameraObject)))
                    camera->SetTargetEye(0);
            }
            else
                CreateSplashQuad(*root, image->GetInstanceID(), position, Vector3f(sx, sy, 1.0f));
        }
        if (m_AsyncLoad)
        {
            m_LoadOperation = RequestFirstSceneLoad(true);
            if (m_LoadOperation != nullptr)
                m_LoadOperation->SetAllowSceneActivation(false);
        }
        m_Started = true;
        m_StartTime = Now();
        return true;
    }
    if (m_Visible && m_Follow)
        FollowHead(observer);
    if (Now() < m_StartTime + m_Duration)
        return true;
    if (m_Visible)
    {
        // Hidden once the scene waits only for its activation, a frame before it is allowed; a load
        // that could not be queued leaves nothing to wait for.
        if (!m_AsyncLoad || m_LoadOperation == nullptr || m_LoadOperation->GetState() == AsyncOperation::kStateExecuted)
        {
            if (GameObject* root = GameObjectOf(m_RootObject))
                root->Deactivate(0);
            m_Visible = false;
        }
        return true;
    }
    if (m_AsyncLoad)
    {
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->SetAllowSceneActivation(true);
            if (!m_LoadOperation->IsDone())
                return true;
        }
        m_CameraObject = 0;
        m_RootObject = 0;
        NotifyFinished();
        if (m_LoadOperation != nullptr)
        {
            m_LoadOperation->Release();
            m_LoadOperation = nullptr;
        }
        return false;
    }
    m_CameraObject = 0;
    m_RootObject = 0;
    NotifyFinished();
    UnloadPreviousSceneObjects();
    RequestFirstSceneLoad(false);
    return false;
}

void VRSplash::FollowHead(VRSplashObserver observer)
{
    Transform* camera = TransformOf(GameObjectOf(m_CameraObject));
    Transform* root = TransformOf(GameObjectOf(m_RootObject));
    if (camera == nullptr || root == nullptr)
        return;
    const Quaternionf c = camera->GetRotation();
    const Vector3f rootBefore = root->GetPosition();
    const Vector3f cameraBefore = camera->GetPosition();
    const double now = Now();
    const float dt = static_cast<float>(now - m_LastFollowTime);
    m_LastFollowTime = now;
    const bool firstStep = !m_FollowStarted;
    Quaternionf q = c;
    if (firstStep)
        m_FollowStarted = true;
    else
    {
        const Quaternionf r = root->GetRotation();
        const float cosine = std::clamp(Dot(Forward(c), Forward(r)), -1.0f, 1.0f);
        const float angle = std::acos(cosine) * kDegreesPerRadian;
        const float acceleration = angle < kFollowDeadZoneDegrees ? -kFollowAcceleration * angle : kFollowAcceleration;
        m_CatchUpSpeed = std::clamp(m_CatchUpSpeed + acceleration * dt, -kFollowAcceleration, kFollowAcceleration);
        m_CatchUp += m_CatchUpSpeed * dt;
        if (m_CatchUp < 0.0f)
        {
            m_CatchUp = 0.0f;
            m_CatchUpSpeed = 0.0f;
        }
        else if (m_CatchUp > kMaximumCatchUp)
            m_CatchUp = kMaximumCatchUp;
        q = QuaternionSlerp(r, c, m_CatchUp);
    }
    // The splash stays level however the head rolls.
    Vector3f euler = QuaternionToEuler(q, kOrderZXY);
    euler.z = 0.0f;
    q = EulerToQuaternion(euler, kOrderZXY);
    const Vector3f offset = Forward(q) * m_Distance;
    root->SetLocalPosition(camera->GetPosition() + offset);
    root->SetLocalRotation(q);
    if (observer == nullptr)
        return;
    if (firstStep)
    {
        const Vector3f still(0.0f, 0.0f, 0.0f);
        observer(&c, &offset, &still);
        return;
    }
    // Two steps at one clock reading have no velocity to report rather than an infinite one.
    const Vector3f velocity = dt > 0.0f ? (offset - (rootBefore - cameraBefore)) * (1.0f / dt) : Vector3f(0.0f, 0.0f, 0.0f);
    observer(&c, &offset, &velocity);
}

int32_t CreateSplashQuad(Transform& parent, int32_t texture, const Vector3f& localPosition, const Vector3f& localScale)
{
    GameObject* quad = CreateGameObjectWithComponents(kQuadObjectName, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (quad == nullptr)
        return 0;
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* meshObject = resources != nullptr ? resources->GetResource(&g_MeshClassRecord, kQuadMeshName) : nullptr;
    MeshFilter* filter = static_cast<MeshFilter*>(quad->FindComponentOfType(g_MeshFilterClassRecord));
    if (filter != nullptr)
    {
        filter->SetSharedMesh(meshObject != nullptr ? meshObject->GetInstanceID() : 0);
        Object* shown = filter->GetMeshReference() != 0 ? Object::FindByInstanceID(filter->GetMeshReference()) : nullptr;
        if (shown != nullptr && shown->IsDerivedFrom(g_MeshClassRecord))
        {
            Mesh* mesh = static_cast<Mesh*>(shown);
            dynamic_array<float> colors(kMemDynamicArray);
            colors.resize(static_cast<size_t>(mesh->GetVertexCount()) * 4, 0.5f);
            mesh->SetColors(colors.data(), mesh->GetVertexCount());
        }
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, kSplashShaderName) : nullptr;
    Material* material = Material::CreateMaterial(shader, kQuadMaterialHideFlags);
    if (material != nullptr)
    {
        FastPropertyName mainTex;
        mainTex.Init(kMainTexName);
        Object* textureObject = texture != 0 ? Object::FindByInstanceID(texture) : nullptr;
        material->SetTexture(mainTex.index, textureObject != nullptr && textureObject->IsDerivedFrom(g_TextureClassRecord)
                                                ? static_cast<Texture*>(textureObject)
                                                : nullptr);
    }
    if (Renderer* renderer = static_cast<Renderer*>(quad->FindComponentOfType(g_RendererClassRecord)))
    {
        // A new renderer has no material slot to store into.
        if (renderer->GetMaterialCount() < 1)
            renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material != nullptr ? material->GetInstanceID() : 0, 0);
    }
    if (Transform* transform = TransformOf(quad))
    {
        transform->SetParent(&parent, KeepWorldPose);
        transform->SetLocalPosition(localPosition);
        transform->SetLocalScale(localScale);
    }
    return material != nullptr ? material->GetInstanceID() : 0;
}

Texture2D* ResolveVRSplashImage()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int32_t instanceID = settings != nullptr ? settings->m_SplashScreen.m_VirtualRealitySplashScreen.instanceID : 0;
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

void SetVRSplashClock(double (*clock)())
{
    g_Clock = clock;
}
