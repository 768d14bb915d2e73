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
    SetProjectorNodeProducer(&ProjectorAddRenderNode);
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

bool ProjectorAddRenderNode(int renderQueue, int nodeIndex, Projector* projector, RenderNodeQueue& queue,
                            PageBlockWriter& scratch)
{
    Material* material = projector != nullptr ? projector->GetMaterial() : nullptr;
    if (material == nullptr)
        return false;
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(AllocateFromPageBlock(scratch, sizeof(ProjectorNodeData)));
    if (data == nullptr)
        return false;
    data->materialData = material->AcquireSharedMaterialData();
    data->material = material;
    RenderNode& node = queue.GetNode(nodeIndex);
    memset(static_cast<void*>(&node), 0, sizeof(node));
    node.nodeKind = kRenderNodeKindCustom;
    node.layer = renderQueue;
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    // No draw callback: the least form draws nothing where the node sorts.
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ProjectorNodeCleanup);
    return true;
}

// The count falls atomically: render jobs may hold the same shared data.
void ProjectorNodeCleanup(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    ProjectorNodeData* data = reinterpret_cast<ProjectorNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (data == nullptr || data->materialData == nullptr)
        return;
    SharedMaterialData* materialData = data->materialData;
    data->materialData = nullptr;
    materialData->Release();
}
