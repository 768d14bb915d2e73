#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/StoredEnumerations.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/NamedFieldReads.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace
{
const char* const kTargetBuffersReleasedMessage =
    "Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!";
const char* const kTargetTextureReleasedMessage = "Releasing render texture that is set as Camera.targetTexture!";
const char* const kMixedColorBuffersMessage = "You're trying to mix color buffers from RenderTexture and from screen.";
const char* const kMixedColorAndDepthMessage =
    "You're trying to mix color and depth buffers from RenderTexture and from screen.";
const char* const kTargetBufferSizesMessage = "Camera.SetTargetBuffers can only accept RenderBuffers with same size.";
const char* const kStaleTargetBufferMessage =
    "Camera.SetTargetBuffers was given a RenderBuffer whose surface is not a current surface of its RenderTexture or of the screen.";

int32_t InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

RegisterImageEffectFunction g_RegisterImageEffect = nullptr;

RenderTexture* FindRenderTexture(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    if (object == nullptr)
        object = ReadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(g_RenderTextureClassRecord) ? static_cast<RenderTexture*>(object)
                                                                                 : nullptr;
}

// A script's buffer holds a raw surface pointer: one kept over its texture's release, or made up,
// would be read (its size) and bound. Only a surface that its texture has now, or one of the back
// buffer's for a screen buffer, is taken.
bool IsCurrentSurface(const RenderSurfaceBase* surface, const RenderTexture* texture, const RenderSurfaceBase* backColor,
                      const RenderSurfaceBase* backDepth)
{
    if (surface == nullptr)
        return true;
    if (texture != nullptr)
        return surface == texture->GetColorSurfaceHandle() || surface == texture->GetDepthSurfaceHandle();
    return surface == backColor || surface == backDepth;
}

bool SameSurfaceSize(const RenderSurfaceBase* a, const RenderSurfaceBase* b)
{
    // A device without back-buffer surfaces gives null ones, which have no size to compare.
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->width == b->width && a->height == b->height;
}

Transform* FindTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord))
                                 : nullptr;
}
} // namespace

void SetRegisterImageEffectFunction(RegisterImageEffectFunction function)
{
    g_RegisterImageEffect = function;
}

Camera::Camera(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ImageFilters(label), m_IntermediateRenderers(kMemDynamicArray)
{
    m_CommandBuffers.Init(kCameraCommandBufferEventCount);
    m_ShadowCache = ShadowMapCache::Create();
}

Camera::~Camera()
{
    ShadowMapCache::Destroy(m_ShadowCache);
}

const ClassRecord* Camera::GetClassRecord() const
{
    return &g_CameraClassRecord;
}

void Camera::InstallClassHooks()
{
    InstallCoreClassHooks(g_CameraClassRecord,
                          CoreClassHooks{&ObjectFactory<Camera>, &Camera::InitializeClass, nullptr, &Camera::CleanupClass});
}

void Camera::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_CameraClassRecord, kOnTransformChanged, &Camera::OnTransformChangedCallback,
                                       nullptr);
    RegisterRenamedField("Camera", "is ortho graphic", "orthographic");
}

void Camera::OnTransformChangedCallback(Object* receiver, int, MessageData*)
{
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

RenderTexture* Camera::ResolveTargetTexture() const
{
    const int32_t id = m_State.m_TargetTexture;
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    if (object == nullptr)
        object = ReadObjectByInstanceID(id);
    // Only a render texture is one: another texture class named by the id would be taken for one.
    if (object == nullptr || !object->IsDerivedFrom(g_RenderTextureClassRecord))
        return nullptr;
    return static_cast<RenderTexture*>(object);
}

// --- Life ---

namespace
{
// The stored target eye is a mask of the two eyes; the clear flags and the rendering path have rules
// of their own for other values.
const int32_t kCameraTargetEyes[] = {0, 1, 2, 3};
const int32_t kCameraTargetEyeAtReset = 3;
} // namespace

void Camera::AfterLoad(int32_t mode)
{
    KeepStoredValueInEnumeration(*this, "m_TargetEye", m_State.m_TargetEye, kCameraTargetEyes, kCameraTargetEyeAtReset);
    Behaviour::AfterLoad(mode);
    if ((mode & 1) == 0 && IsAddedToManager())
    {
        if (RenderManager* cameras = GetCameraManager())
        {
            cameras->EraseCamera(*this);
            cameras->InsertCamera(*this);
        }
    }
    if ((mode & 4) != 0 && g_RegisterImageEffect != nullptr)
    {
        if (GameObject* gameObject = GetGameObject())
        {
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                Component* component = gameObject->GetComponentAtIndex(i);
                if (component != nullptr && component->SupportsEnabled() && component->GetEnabled())
                    g_RegisterImageEffect(*component);
            }
        }
    }
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;
    UpdateImplicitAspect();
}

void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_State.m_RenderingPath > 3)
        m_State.m_RenderingPath = 3;
    else if (m_State.m_RenderingPath < 0)
        m_State.m_RenderingPath = -1;
    if (!m_State.m_Orthographic && m_State.m_NearClip < 0.01f)
        m_State.m_NearClip = 0.01f;
    if (m_State.m_FarClip < m_State.m_NearClip + 0.01f)
        m_State.m_FarClip = m_State.m_NearClip + 0.01f;
}

void Camera::PrepareForDestruction()
{
    m_CommandBuffers.ClearAll();
    if (RenderTexture* texture = ResolveTargetTexture())
        texture->Release();
}

void Camera::CopyFrom(Camera& other)
{
    Transform* mine = FindTransformOf(*this);
    const Transform* theirs = FindTransformOf(other);
    if (mine != nullptr && theirs != nullptr)
    {
        mine->SetLocalScale(theirs->GetLocalScale());
        mine->SetPosition(theirs->GetPosition());
        const Quaternionf q = theirs->GetRotation();
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        mine->SetRotation(Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length));
    }
    if (GetGameObject() != nullptr && other.GetGameObject() != nullptr)
        GetGameObject()->SetLayer(other.GetGameObject()->GetLayer());
    m_State = other.m_State;
}

Camera::ProjectionSnapshot Camera::GetProjectionSnapshot() const
{
    return ProjectionSnapshot{m_State.m_RenderingPath, m_State.m_FieldOfView, m_State.m_Aspect, m_State.m_ImplicitAspect,
                              m_State.m_ImplicitFieldOfView};
}

void Camera::SetProjectionSnapshot(const ProjectionSnapshot& snapshot)
{
    m_State.m_RenderingPath = snapshot.renderingPath;
    m_State.m_FieldOfView = snapshot.fieldOfView;
    m_State.m_Aspect = snapshot.aspect;
    m_State.m_ImplicitAspect = snapshot.implicitAspect;
    m_State.m_ImplicitFieldOfView = snapshot.implicitFieldOfView;
    InvalidateProjection();
}

// --- Stored form ---

namespace
{
// The reference as the streamed kinds store it: file index and local id under file references,
// else the instance id and a zero local id.
template<class TransferFunction>
void TransferTargetTexture(TransferFunction& transfer, int32_t& instanceID)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (transfer.BeginField("m_TargetTexture", "PPtr<RenderTexture>", nullptr, true) == kSafeReadNotFound)
            return;
        if (transfer.UsesFileReferences())
        {
            FileReference reference;
            reference.fileID = 0;
            reference.localID = 0;
            ReadNamedIntChecked(transfer, reference.fileID, "m_FileID");
            ReadPathIDChecked(transfer, reference.localID);
            FileReferenceToInstanceID(reference, instanceID);
        }
        else
        {
            ReadNamedIntChecked(transfer, instanceID, "m_FileID");
            int64_t dropped = 0;
            ReadPathIDChecked(transfer, dropped);
        }
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        transfer.BeginField("m_TargetTexture", "PPtr<RenderTexture>", &instanceID, 0);
        transfer.BeginField("m_FileID", "int", nullptr, kMetaFlagHidden);
        transfer.SetCurrentByteSize(4);
        transfer.EndField();
        transfer.BeginField("m_PathID", "SInt64", nullptr, kMetaFlagHidden);
        transfer.SetCurrentByteSize(8);
        transfer.EndField();
        transfer.EndField();
    }
    else
        transfer.TransferReference(instanceID);
}

// A float, read by name in the checked kind.
template<class TransferFunction>
void TransferCameraFloat(TransferFunction& transfer, float& value, const char* name, uint32_t metaFlags = 0)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        ReadNamedFloatChecked(transfer, value, name, metaFlags);
    else
        transfer.Transfer(value, name, metaFlags);
}

// A 4-byte setting of the named type.
template<class TransferFunction, class T>
void TransferCameraWord(TransferFunction& transfer, T& value, const char* name)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        ReadNamedValueChecked(transfer, value, name, SerializeTraits<T>::GetTypeName());
    else
        transfer.Transfer(value, name);
}

template<class TransferFunction>
void TransferCameraBool(TransferFunction& transfer, bool& value, const char* name)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
        ReadNamedBoolChecked(transfer, value, name);
    else
        transfer.Transfer(value, name);
}

// Opens a record field; false when the checked kind finds it not stored (nothing to close then).
template<class TransferFunction>
bool BeginCameraRecord(TransferFunction& transfer, const char* name, const char* typeName, void* address,
                       uint32_t metaFlags)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        (void)address;
        (void)metaFlags;
        return transfer.BeginField(name, typeName, nullptr, true) != kSafeReadNotFound;
    }
    else if constexpr (TransferFunction::kGeneratesTypeTree)
    {
        transfer.BeginField(name, typeName, address, metaFlags);
        return true;
    }
    else
        return true;
}

template<class TransferFunction>
void EndCameraRecord(TransferFunction& transfer)
{
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value || TransferFunction::kGeneratesTypeTree)
        transfer.EndField();
}
} // namespace

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    CameraState& s = m_State;
    TransferCameraWord(transfer, s.m_ClearFlags, "m_ClearFlags");

    if (BeginCameraRecord(transfer, "m_BackGroundColor", "ColorRGBA", &s.m_BackGroundColor, 0))
    {
        if constexpr (TransferFunction::kGeneratesTypeTree)
            transfer.AddMetaFlag(kMetaFlagVectorValue);
        TransferCameraFloat(transfer, s.m_BackGroundColor.r, "r", kMetaFlagHidden);
        TransferCameraFloat(transfer, s.m_BackGroundColor.g, "g", kMetaFlagHidden);
        TransferCameraFloat(transfer, s.m_BackGroundColor.b, "b", kMetaFlagHidden);
        TransferCameraFloat(transfer, s.m_BackGroundColor.a, "a", kMetaFlagHidden);
        EndCameraRecord(transfer);
    }
    if (BeginCameraRecord(transfer, "m_NormalizedViewPortRect", "Rectf", &s.m_NormalizedViewPortRect, 0))
    {
        transfer.SetVersion(2);
        TransferCameraFloat(transfer, s.m_NormalizedViewPortRect.x, "x");
        TransferCameraFloat(transfer, s.m_NormalizedViewPortRect.y, "y");
        TransferCameraFloat(transfer, s.m_NormalizedViewPortRect.width, "width");
        TransferCameraFloat(transfer, s.m_NormalizedViewPortRect.height, "height");
        EndCameraRecord(transfer);
    }
    TransferCameraFloat(transfer, s.m_NearClip, "near clip plane");
    TransferCameraFloat(transfer, s.m_FarClip, "far clip plane");
    TransferCameraFloat(transfer, s.m_FieldOfView, "field of view");
    TransferCameraBool(transfer, s.m_Orthographic, "orthographic");
    transfer.Align();
    TransferCameraFloat(transfer, s.m_OrthographicSize, "orthographic size");
    TransferCameraFloat(transfer, s.m_Depth, "m_Depth");
    if (BeginCameraRecord(transfer, "m_CullingMask", "BitField", &s.m_CullingMask, 0))
    {
        transfer.SetVersion(2);
        if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
            ReadBitFieldBitsChecked(s.m_CullingMask, transfer, kMetaFlagBitMask | kMetaFlagHidden);
        else
            transfer.Transfer(s.m_CullingMask, "m_Bits", kMetaFlagBitMask | kMetaFlagHidden);
        EndCameraRecord(transfer);
    }
    TransferCameraWord(transfer, s.m_RenderingPath, "m_RenderingPath");
    TransferTargetTexture(transfer, s.m_TargetTexture);
    TransferCameraWord(transfer, s.m_TargetDisplay, "m_TargetDisplay");
    TransferCameraWord(transfer, s.m_TargetEye, "m_TargetEye");
    TransferCameraBool(transfer, s.m_HDR, "m_HDR");
    TransferCameraBool(transfer, s.m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    TransferCameraFloat(transfer, s.m_StereoConvergence, "m_StereoConvergence");
    TransferCameraFloat(transfer, s.m_StereoSeparation, "m_StereoSeparation");
    TransferCameraBool(transfer, s.m_StereoMirrorMode, "m_StereoMirrorMode");
}

IMPLEMENT_OBJECT_SERIALIZE(Camera);

void Camera::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    transfer.TransferReference(m_State.m_TargetTexture);
}

void Camera::AddToManager()
{
    if (RenderManager* cameras = GetCameraManager())
        cameras->InsertCamera(*this);
    UpdateImplicitAspect();
    m_State.m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (const Transform* transform = FindTransformOf(*this))
        m_State.m_LastPosition = transform->GetPosition();
    UpdatePreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    ClearIntermediateRenderers();
    if (RenderManager* cameras = GetCameraManager())
        cameras->EraseCamera(*this);
}

void Camera::SetTarget(const Object* texture, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                       RenderTexture* const* textures)
{
    if (count < 1)
        count = 1;
    else if (count > kMaxTargetBuffers)
        count = kMaxTargetBuffers;
    const int32_t id = InstanceIDOf(texture);
    if (id == m_State.m_TargetTexture)
    {
        // A texture that is the target already: its buffers are not compared.
        if (texture != nullptr)
            return;
        bool same = count == m_State.m_TargetColorBufferCount && depth == m_State.m_TargetDepthBuffer;
        for (int i = 0; same && i < count; ++i)
            same = colors[i] == m_State.m_TargetColorBuffers[i];
        if (same)
            return;
    }
    RenderManager* cameras = GetCameraManager();
    const bool wasCurrent = cameras != nullptr && cameras->GetCurrentCameraInstanceID() == GetInstanceID();
    const bool drewIntoTexture = ResolveTargetTexture() != nullptr || m_State.m_TargetColorTextures[0] != nullptr;
    m_State.m_TargetTexture = id;
    for (int i = 0; i < kMaxTargetBuffers; ++i)
    {
        m_State.m_TargetColorBuffers[i] = i < count ? colors[i] : nullptr;
        m_State.m_TargetColorTextures[i] = i < count && textures != nullptr ? textures[i] : nullptr;
    }
    m_State.m_TargetColorBufferCount = count;
    m_State.m_TargetDepthBuffer = depth;
    UpdateImplicitAspect();
    if (IsAddedToManager() && cameras != nullptr)
    {
        cameras->EraseCamera(*this);
        cameras->InsertCamera(*this);
        // Erasing hands "current" to the first screen camera; a texture camera that stays one
        // keeps it, so that a script's render into the texture still finds it current.
        const bool drawsIntoTexture = texture != nullptr || m_State.m_TargetColorTextures[0] != nullptr;
        if (wasCurrent && drewIntoTexture && drawsIntoTexture)
            cameras->SetCurrentCamera(this);
    }
}

void Camera::SetTargetBuffers(RenderTexture* texture)
{
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* color = texture != nullptr ? texture->GetColorSurfaceHandle()
                                                  : (device != nullptr ? device->GetBackBufferColorSurface() : nullptr);
    RenderSurfaceBase* depth = texture != nullptr ? texture->GetDepthSurfaceHandle()
                                                  : (device != nullptr ? device->GetBackBufferDepthSurface() : nullptr);
    SetTarget(texture, 1, &color, depth, &texture);
}

bool Camera::SetTargetBuffersMRT(int count, const RenderBuffer* colorBuffers, const RenderBuffer& depthBuffer)
{
    // The bindings refuse other counts before they get here; a count past the arrays would read and
    // write outside them.
    if (count < 1 || count > kMaxTargetBuffers || colorBuffers == nullptr)
        return false;
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* backColor = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    RenderSurfaceBase* backDepth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    RenderSurfaceBase* surfaces[kMaxTargetBuffers];
    RenderTexture* textures[kMaxTargetBuffers];
    for (int i = 0; i < count; ++i)
    {
        surfaces[i] = colorBuffers[i].surface != nullptr ? colorBuffers[i].surface : backColor;
        textures[i] = FindRenderTexture(colorBuffers[i].textureInstanceID);
    }
    RenderSurfaceBase* depth = depthBuffer.surface != nullptr ? depthBuffer.surface : backDepth;
    const RenderTexture* depthTexture = FindRenderTexture(depthBuffer.textureInstanceID);
    bool current = IsCurrentSurface(depthBuffer.surface, depthTexture, backColor, backDepth);
    for (int i = 0; current && i < count; ++i)
        current = IsCurrentSurface(colorBuffers[i].surface, textures[i], backColor, backDepth);
    if (!current)
    {
        EmitLogMessage(kStaleTargetBufferMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    for (int i = 1; i < count; ++i)
    {
        if ((textures[i] == nullptr) != (textures[0] == nullptr))
        {
            EmitLogMessage(kMixedColorBuffersMessage, 0, "", 0, kLogModeError, 0, 0, 0);
            return false;
        }
    }
    if ((depthTexture == nullptr) != (textures[0] == nullptr))
    {
        EmitLogMessage(kMixedColorAndDepthMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    bool sameSize = SameSurfaceSize(surfaces[0], depth);
    for (int i = 1; sameSize && i < count; ++i)
        sameSize = SameSurfaceSize(surfaces[0], surfaces[i]);
    if (!sameSize)
    {
        EmitLogMessage(kTargetBufferSizesMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    SetTarget(nullptr, count, surfaces, depth, textures);
    return true;
}

void Camera::OnRenderSurfaceReleased(RenderSurfaceBase* surface, const Object* texture)
{
    const bool textureMatch = texture != nullptr && texture->GetInstanceID() == m_State.m_TargetTexture;
    bool colorMatch = false;
    for (int i = 0; i < m_State.m_TargetColorBufferCount; ++i)
        colorMatch = colorMatch || m_State.m_TargetColorBuffers[i] == surface;
    const bool depthMatch = m_State.m_TargetDepthBuffer == surface;
    if (!textureMatch && !colorMatch && !depthMatch)
        return;
    // Only the first buffer is cleared: the count of 1 leaves the others unread.
    m_State.m_TargetColorBuffers[0] = nullptr;
    m_State.m_TargetDepthBuffer = nullptr;
    for (RenderTexture*& owner : m_State.m_TargetColorTextures)
        owner = nullptr;
    m_State.m_TargetColorBufferCount = 1;
    if (m_State.m_TargetTexture == 0 && (colorMatch || depthMatch))
        EmitLogMessage(kTargetBuffersReleasedMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

void Camera::OnTargetTextureReleased(const Object* texture)
{
    if (texture == nullptr || texture->GetInstanceID() != m_State.m_TargetTexture)
        return;
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    RenderSurfaceBase* depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    RenderTexture* none = nullptr;
    SetTarget(nullptr, 1, &color, depth, &none);
    EmitLogMessage(kTargetTextureReleasedMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

void Camera::UpdateVelocity()
{
    const Vector3f position = GetComponentWorldPosition(*this);
    const TimeManager* time = GetTimeManager();
    const float inverseDeltaTime = time != nullptr ? time->GetActiveTimeHolder().inverseDeltaTime : 0.0f;
    m_State.m_Velocity = (position - m_State.m_LastPosition) * inverseDeltaTime;
    m_State.m_LastPosition = position;
}
