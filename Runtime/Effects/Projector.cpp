#include "Runtime/Effects/Projector.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cmath>
#include <cstring>

namespace
{
const float kResetNearClipPlane = 0.1f;
const float kResetFarClipPlane = 100.0f;
const float kResetFieldOfView = 60.0f;
const float kResetAspectRatio = 1.0f;
const float kResetOrthographicSize = 10.0f;
// The least gap between the planes, and the least magnitude of the three extents.
const float kMinimumPlaneGap = 0.01f;
const float kMinimumNearPlane = 0.01f;
const float kMinimumExtent = 1e-8f;
// A projector without a material sorts with the geometry.
const int32_t kNoMaterialQueueKey = 2501;

// Stored as "PPtr<Material>"; an instance id in memory.
struct ProjectorMaterialReference
{
    int32_t instanceID;
};

float AwayFromZero(float value)
{
    if (std::fabs(value) < kMinimumExtent)
        return value < 0.0f ? -kMinimumExtent : kMinimumExtent;
    return value;
}

void InitializeProjectorClass()
{
    RegisterRenamedField("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterRenamedField("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
    SetProjectorNodeProducer(&Projector::AddRenderNode);
}

void CleanupProjectorClass()
{
    SetProjectorNodeProducer(nullptr);
}
} // namespace

template<>
struct SerializeTraits<ProjectorMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<Material>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(ProjectorMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

Projector::Projector(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NearClipPlane(kResetNearClipPlane), m_FarClipPlane(kResetFarClipPlane),
      m_FieldOfView(kResetFieldOfView), m_AspectRatio(kResetAspectRatio), m_Orthographic(false),
      m_OrthographicSize(kResetOrthographicSize), m_IgnoreLayers(0), m_Material(0)
{
}

Projector::~Projector() = default;

const ClassRecord* Projector::GetClassRecord() const
{
    return &g_ProjectorClassRecord;
}

void Projector::InstallClassHooks()
{
    InstallCoreClassHooks(g_ProjectorClassRecord, CoreClassHooks{&ObjectFactory<Projector>, &InitializeProjectorClass,
                                                                 nullptr, &CleanupProjectorClass});
}

void Projector::ResetToDefaults()
{
    m_NearClipPlane = kResetNearClipPlane;
    m_FarClipPlane = kResetFarClipPlane;
    m_FieldOfView = kResetFieldOfView;
    m_AspectRatio = kResetAspectRatio;
    m_Orthographic = false;
    m_OrthographicSize = kResetOrthographicSize;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        const float gap = m_FarClipPlane - m_NearClipPlane;
        if (std::fabs(gap) < kMinimumPlaneGap)
            m_FarClipPlane = m_NearClipPlane + kMinimumPlaneGap * (gap < 0.0f ? -1.0f : 1.0f);
    }
    else
    {
        if (m_NearClipPlane < kMinimumNearPlane)
            m_NearClipPlane = kMinimumNearPlane;
        if (m_FarClipPlane < m_NearClipPlane + kMinimumPlaneGap)
            m_FarClipPlane = m_NearClipPlane + kMinimumPlaneGap;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

template<class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    ProjectorMaterialReference material = {m_Material};
    transfer.Transfer(material, "m_Material");
    m_Material = material.instanceID;
    BitField ignoreLayers(m_IgnoreLayers);
    transfer.Transfer(ignoreLayers, "m_IgnoreLayers");
    m_IgnoreLayers = ignoreLayers.m_Bits;
}

IMPLEMENT_OBJECT_SERIALIZE(Projector);

void Projector::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    int32_t material = m_Material;
    transfer.TransferReference(material);
    if (transfer.IsWritingBack())
        m_Material = material;
}

Material* Projector::GetMaterial() const
{
    if (m_Material == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_Material);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_Material);
    return object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord) ? static_cast<Material*>(object) : nullptr;
}

void Projector::SetMaterial(const Material* material)
{
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
}

// The key is taken from the material now: a later material change does not move the projector.
void Projector::AddToManager()
{
    RenderManager* manager = GetCameraManager();
    if (manager == nullptr)
        return;
    manager->RemoveProjector(this);
    const Material* material = GetMaterial();
    const int32_t key = material != nullptr ? GetProjectorQueueKey(material->GetActualRenderQueue()) : kNoMaterialQueueKey;
    manager->AddProjector(this, key);
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetCameraManager())
        manager->RemoveProjector(this);
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f projection;
    if (m_Orthographic)
        projection.MakeOrtho(-m_OrthographicSize * m_AspectRatio, m_OrthographicSize * m_AspectRatio, -m_OrthographicSize,
                             m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    else
        projection.MakePerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return projection;
}

ProjectorMatrices Projector::ComputeMatrices(const Matrix4x4f& worldToLocal) const
{
    // The projection looks down -Z; the projector looks along its +Z.
    Matrix4x4f flipZ;
    flipZ.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f projectionFlipped;
    MultiplyMatrices4x4(GetProjectionMatrix(), flipZ, projectionFlipped);

    ProjectorMatrices m;
    MultiplyMatrices4x4(projectionFlipped, worldToLocal, m.culling);

    // Clip space -1..1 to texture space 0..1 (after the divide): halve x and y, then add half of w.
    Matrix4x4f toTexture;
    toTexture.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
    Matrix4x4f half;
    half.MakeScale(Vector3f(0.5f, 0.5f, 1.0f));
    Matrix4x4f a, b;
    MultiplyMatrices4x4(half, worldToLocal, a);
    MultiplyMatrices4x4(projectionFlipped, a, b);
    MultiplyMatrices4x4(toTexture, b, m.projector);

    // Local z into x: 0 at the projector, 1 at the far plane; and 0 at the near plane, 1 at the far.
    Matrix4x4f zIntoX = Matrix4x4f::kIdentity;
    zIntoX.Get(0, 0) = 0.0f;
    zIntoX.Get(0, 2) = 1.0f;
    const float inverseFar = 1.0f / m_FarClipPlane;
    Matrix4x4f overFar;
    overFar.MakeScale(Vector3f(inverseFar, inverseFar, inverseFar));
    MultiplyMatrices4x4(overFar, worldToLocal, a);
    MultiplyMatrices4x4(zIntoX, a, m.distance);

    const float inverseDepth = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    Matrix4x4f overDepth;
    overDepth.MakeScale(Vector3f(inverseDepth, inverseDepth, inverseDepth));
    Matrix4x4f fromNear;
    fromNear.MakeTranslation(Vector3f(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane));
    MultiplyMatrices4x4(fromNear, worldToLocal, a);
    MultiplyMatrices4x4(overDepth, a, b);
    MultiplyMatrices4x4(zIntoX, b, m.clip);
    return m;
}

bool Projector::AddRenderNode(int renderQueue, int nodeIndex, Projector* projector, RenderNodeQueue& queue,
                              PageBlockWriter& scratch)
{
    Material* material = projector != nullptr ? projector->GetMaterial() : nullptr;
    if (material == nullptr)
        return false;
    RenderManager* manager = GetCameraManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    GameObject* gameObject = projector->GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    if (camera == nullptr || (camera->GetCullingMask() & (1u << (layer & 31))) == 0 ||
        camera->GetState().m_ReplacementShader != 0)
        return false;

    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f::kIdentity;
    const ProjectorMatrices matrices = projector->ComputeMatrices(worldToLocal);
    Plane planes[6];
    PlanesFromMatrix(matrices.culling, planes);

    dynamic_array<int32_t> receivers(kMemTempJobAlloc);
    const int rendererNodes = nodeIndex < queue.GetNodeCount() ? nodeIndex : queue.GetNodeCount();
    for (int i = 0; i < rendererNodes; ++i)
    {
        const RenderNode& candidate = queue.GetNode(i);
        if (candidate.nodeKind != kRenderNodeKindRenderer)
            continue;
        if ((projector->m_IgnoreLayers & (1u << (static_cast<uint32_t>(candidate.layer) & 31))) != 0)
            continue;
        if (IntersectAABBFrustum(candidate.block.worldAABB, planes))
            receivers.push_back(i);
    }
    if (receivers.empty())
        return false;

    int32_t* list = static_cast<int32_t*>(AllocateFromPageBlock(scratch, sizeof(int32_t) * receivers.size()));
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(AllocateFromPageBlock(scratch, sizeof(ProjectorNodeData)));
    if (list == nullptr || data == nullptr)
        return false;
    memcpy(list, receivers.data(), sizeof(int32_t) * receivers.size());
    data->materialData = material->AcquireSharedMaterialData();
    data->projectorMatrix = matrices.projector;
    data->distanceMatrix = matrices.distance;
    data->clipMatrix = matrices.clip;
    data->cullingMatrix = matrices.culling;
    data->material = material;
    data->subShaderIndex = 0;
    const Shader* shader = material->GetShaderOrErrorShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    data->passCount = parsed != nullptr && parsed->GetSubShaderCount() > 0
                          ? static_cast<int32_t>(parsed->GetSubShader(0).passes.size())
                          : 0;
    data->receiverCount = static_cast<int32_t>(receivers.size());
    data->receivers = list;

    RenderNode& node = queue.GetNode(nodeIndex);
    memset(static_cast<void*>(&node), 0, sizeof(node));
    node.nodeKind = kRenderNodeKindCustom;
    node.layer = renderQueue;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&Projector::DrawNode);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&Projector::ReleaseNode);
    return true;
}

void Projector::DrawNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t*, int)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* passState = GetDefaultShaderPassContext();
    const RenderNode& node = queue.GetNode(nodeIndex);
    const ProjectorNodeData* data = reinterpret_cast<const ProjectorNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || passState == nullptr || data == nullptr || data->materialData == nullptr)
        return;
    Shader* shader = data->material->GetShaderOrErrorShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() <= data->subShaderIndex)
        return;
    const SubShader& subShader = parsed->GetSubShader(data->subShaderIndex);
    const int passCount = data->passCount < static_cast<int>(subShader.passes.size()) ? data->passCount
                                                                                     : static_cast<int>(subShader.passes.size());
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    for (int32_t r = 0; r < data->receiverCount; ++r)
    {
        const int receiverIndex = data->receivers[r];
        const RenderNode& receiver = queue.GetNode(receiverIndex);
        const uintptr_t drawReceiver = receiver.kindWords[kRenderNodeDrawKindWord];
        const Matrix4x4f& world = receiver.block.worldMatrix;
        MultiplyMatrices4x4(data->projectorMatrix, world, device->GetBuiltinMatrix(kBuiltinMatrixProjector));
        MultiplyMatrices4x4(data->distanceMatrix, world, device->GetBuiltinMatrix(kBuiltinMatrixProjectorDistance));
        MultiplyMatrices4x4(data->clipMatrix, world, device->GetBuiltinMatrix(kBuiltinMatrixProjectorClip));
        device->SetWorldMatrixAndType(world, static_cast<int>(receiver.block.transformType));
        for (int p = 0; p < passCount; ++p)
        {
            Pass* pass = subShader.GetPass(p);
            const uint32_t* channels =
                pass != nullptr ? data->materialData->ApplyPassWithMaterialKeywords(*passState, shader, *pass, p, true,
                                                                                     nullptr, nullptr)
                                : nullptr;
            if (channels == nullptr || drawReceiver == 0)
                continue;
            const int subMeshCount = receiver.block.staticBatchSubMeshCount;
            for (int slot = 0; slot < receiver.materialCount && receiver.materials != nullptr; ++slot)
            {
                const SharedMaterialData* slotMaterial = receiver.materials[slot].sharedMaterialData;
                const Shader* slotShader = slotMaterial != nullptr ? slotMaterial->shader : nullptr;
                const ParsedShader* slotParsed = slotShader != nullptr ? slotShader->GetParsedShader() : nullptr;
                if (slotParsed != nullptr && slotParsed->ignoreProjector != 0)
                    continue;
                const int subMesh =
                    (subMeshCount != 0 && slot >= subMeshCount ? subMeshCount - 1 : slot) + receiver.block.staticBatchFirstSubMesh;
                reinterpret_cast<RenderNodeDrawFunction>(drawReceiver)(queue, receiverIndex, channels, subMesh);
            }
        }
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrixAndType(savedWorld, 0);
}

// The count falls atomically: render jobs may hold the same shared data.
void Projector::ReleaseNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    ProjectorNodeData* data = reinterpret_cast<ProjectorNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (data == nullptr || data->materialData == nullptr)
        return;
    SharedMaterialData* materialData = data->materialData;
    data->materialData = nullptr;
    materialData->Release();
}
