#include "Runtime/Effects/Billboard.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/BillboardCamera.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Serialize/VectorArraySerialize.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
const float kTwoPi = 6.2831855f;
// Every 16-bit index of a batch must fit.
const uint32_t kMaxBatchVertices = 65535;
const uint32_t kRecordsPerJob = 512;
// How many nodes ahead the batch gather fetches.
const uint32_t kGatherLookAhead = 8;
const int32_t kBillboardAssetVersion = 2;
const uint32_t kBillboardChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelTexCoord0) |
                                    (1u << kVertexChannelTexCoord1);
static_assert(sizeof(BillboardVertex) == 36, "the billboard vertex is nine 32-bit words");

BillboardBatchManager* g_BillboardBatchManager = nullptr;

// The six billboard properties, by the names the shaders see.
struct BillboardPropertyNames
{
    FastPropertyName info, size, imageTexCoords, tangent, normal, cameraParams;
};

const BillboardPropertyNames& PropertyNames()
{
    static const BillboardPropertyNames names = []() {
        BillboardPropertyNames made;
        made.info.Init("zanth_BillboardInfo");
        made.size.Init("zanth_BillboardSize");
        made.imageTexCoords.Init("zanth_BillboardImageTexCoords");
        made.tangent.Init("zanth_BillboardTangent");
        made.normal.Init("zanth_BillboardNormal");
        made.cameraParams.Init("zanth_BillboardCameraParams");
        return made;
    }();
    return names;
}

template<class T>
void CopyInto(dynamic_array<T>& target, const T* source, int32_t count)
{
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    target.resize_uninitialized(n);
    if (n != 0)
        memcpy(target.data(), source, n * sizeof(T));
}

void NoBillboardClassCallback() {}

template<class T>
T* Resolve(int32_t instanceID, const ClassRecord& record)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}

// Stored as "PPtr<Material>" and "PPtr<BillboardAsset>"; instance ids in memory.
struct BillboardMaterialReference
{
    int32_t instanceID;
};
struct BillboardAssetReference
{
    int32_t instanceID;
};

SharedBillboardData* NewSharedBillboardData(MemoryLabel label)
{
    return new (ZANTH_MALLOC_ALIGNED(label, sizeof(SharedBillboardData), 16)) SharedBillboardData(label);
}

void CreateBillboardBatchManager(void*)
{
    InitializeBillboardBatchManager();
}

void DestroyBillboardBatchManager(void*)
{
    CleanupBillboardBatchManager();
}

RuntimeInitCleanupRegistrar g_BillboardBatchManagerRegistrar(&CreateBillboardBatchManager,
                                                              &DestroyBillboardBatchManager, 1, nullptr);

// The shared list of a batch's records, counted: the batcher and every job hold it.
struct BillboardInstanceList
{
    int32_t refCount;
    dynamic_array<BillboardInstance> instances;

    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    void Release()
    {
        if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) != 0)
            return;
        this->~BillboardInstanceList();
        ZANTH_FREE(kMemTempJobAlloc, this);
    }
};

struct BillboardJobRecord
{
    SharedBillboardData* data;
    BillboardInstanceList* list;
    uint32_t first;
    uint32_t end;
    uint32_t baseVertex;
};

struct BillboardJobData
{
    GeometryJobRecord* chunks;
    BillboardJobRecord* jobs;
    uint32_t jobHandle;
};

void BillboardGeometryJob(void* userData, unsigned index)
{
    BillboardJobData& data = *static_cast<BillboardJobData*>(userData);
    const GeometryJobRecord& chunk = data.chunks[index];
    BillboardJobRecord& job = data.jobs[index];
    if (chunk.vertices != nullptr && chunk.indices != nullptr)
        FillBillboardGeometry(static_cast<BillboardVertex*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices),
                              *job.data, job.list->instances.data(), job.first, job.end, job.baseVertex);
    job.data->Release();
    job.list->Release();
}

void FreeBillboardGeometryJobData(void* userData)
{
    ZANTH_FREE(kMemTempJobAlloc, userData);
}

void DrawBillboardChunk(GfxDevice& device, const DynamicGeometryChunk& chunk, const SharedBillboardData& data,
                        const uint32_t* channels, uint32_t vertexCount, uint32_t indexCount)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardAssetProperties(sheet, data);
    device.SetShaderPropertiesCopied(sheet);
    BillboardBatchManager* manager = GetBillboardBatchManager();
    VertexLayout* layout = manager != nullptr ? manager->GetVertexLayout() : nullptr;
    VertexDeclaration* declaration =
        layout != nullptr ? layout->GetDeviceDeclaration(channels != nullptr ? *channels : ~0u, nullptr) : nullptr;
    const DynamicGeometryRange range = {static_cast<int32_t>(sizeof(BillboardVertex)), 0,
                                        static_cast<int32_t>(vertexCount), 0, static_cast<int32_t>(indexCount)};
    if (DynamicGeometry* geometry = device.GetDynamicGeometry())
        geometry->DrawChunk(chunk, channels, kBillboardChannels, declaration, &range, 1);
}

// A batch's drawable nodes read into instance records, in entry order; answers how many, and in
// oneAsset whether every record kept shares one asset.
uint32_t GatherBillboards(const RenderNodeQueue& nodes, const RenderNodeBatchEntry* entries, uint32_t count,
                          BillboardInstance* instances, bool& oneAsset)
{
    const SharedBillboardData* checked = nullptr;
    bool checkedDrawable = false;
    const SharedBillboardData* firstAsset = nullptr;
    oneAsset = true;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The nodes lie far apart: the ones a few steps ahead are fetched while this one is read.
        if (i + kGatherLookAhead < count)
        {
            const RenderNode& ahead = nodes.GetNode(entries[i + kGatherLookAhead].nodeIndex);
            __builtin_prefetch(&ahead.kindWords[kRenderNodeDataKindWord]);
            __builtin_prefetch(&ahead.block.worldMatrix.m_Data[12]);
        }
        const RenderNode& node = nodes.GetNode(entries[i].nodeIndex);
        const BillboardRenderData* data = reinterpret_cast<const BillboardRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
        if (data == nullptr || data->data == nullptr)
            continue;
        if (data->data != checked)
        {
            checked = data->data;
            checkedDrawable = checked->IsDrawable();
        }
        // A mirrored billboard, or one whose geometry cannot be drawn, takes no place.
        if (!checkedDrawable || !(data->widthScale > 0.0f) || !(data->heightScale > 0.0f))
            continue;
        if (kept == 0)
            firstAsset = data->data;
        else if (data->data != firstAsset)
            oneAsset = false;
        // Written field by field where it stays: a record built aside and copied in is read back
        // before its parts have left the store buffer, which stalls every copy.
        BillboardInstance& instance = instances[kept++];
        instance.data = data->data;
        instance.position.x = node.block.worldMatrix.m_Data[12];
        instance.position.y = node.block.worldMatrix.m_Data[13];
        instance.position.z = node.block.worldMatrix.m_Data[14];
        instance.widthScale = data->widthScale;
        instance.heightScale = data->heightScale;
        instance.rotation = data->rotation;
        instance.fourthValue = data->fourthValue;
    }
    return kept;
}
} // namespace

template<>
struct SerializeTraits<BillboardMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<Material>"; }
    static constexpr bool kIsBasicType = false;
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(BillboardMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<BillboardAssetReference>
{
    static const char* GetTypeName() { return "PPtr<BillboardAsset>"; }
    static constexpr bool kIsBasicType = false;
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(BillboardAssetReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// --- The shared block ---

SharedBillboardData::SharedBillboardData(MemoryLabel label)
    : width(0.0f), height(0.0f), bottom(0.0f), imageTexCoords(label), vertices(label), indices(label), m_RefCount(1),
      m_MemoryLabel(label), m_Drawable(0)
{
}

SharedBillboardData::SharedBillboardData(const SharedBillboardData& other)
    : width(other.width), height(other.height), bottom(other.bottom), imageTexCoords(other.imageTexCoords),
      vertices(other.vertices), indices(other.indices), m_RefCount(1), m_MemoryLabel(other.m_MemoryLabel),
      m_Drawable(0)
{
}

void SharedBillboardData::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
}

void SharedBillboardData::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    const MemoryLabel label = m_MemoryLabel;
    this->~SharedBillboardData();
    ZANTH_FREE(label, this);
}

int32_t SharedBillboardData::GetRefCount() const
{
    return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE);
}

bool SharedBillboardData::IsDrawable() const
{
    int32_t state = __atomic_load_n(&m_Drawable, __ATOMIC_ACQUIRE);
    if (state == 0)
    {
        const size_t count = vertices.size();
        bool drawable = count > 0 && count <= kMaxBatchVertices;
        for (size_t i = 0; drawable && i < indices.size(); ++i)
            drawable = indices[i] < count;
        state = drawable ? 1 : 2;
        __atomic_store_n(&m_Drawable, state, __ATOMIC_RELEASE);
    }
    return state == 1;
}

// --- Listener nodes ---

void BillboardAssetListenerNode::Unlink()
{
    if (!IsLinked())
        return;
    previous->next = next;
    if (next != nullptr)
        next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

// --- BillboardAsset ---

BillboardAsset::BillboardAsset(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Data(NewSharedBillboardData(label)), m_Material(0)
{
}

BillboardAsset::~BillboardAsset()
{
    // Normally released in PrepareForDestruction; an asset freed without it must not leak.
    if (m_Data != nullptr)
        m_Data->Release();
    m_Users.next = nullptr;
}

const ClassRecord* BillboardAsset::GetClassRecord() const
{
    return &g_BillboardAssetClassRecord;
}

void BillboardAsset::InstallClassHooks()
{
    InstallCoreClassHooks(g_BillboardAssetClassRecord, CoreClassHooks{&ObjectFactory<BillboardAsset>, &NoBillboardClassCallback,
                                                                      nullptr, &NoBillboardClassCallback});
}

void BillboardAsset::PrepareForDestruction()
{
    for (BillboardAssetListenerNode* node = m_Users.next; node != nullptr;)
    {
        BillboardAssetListenerNode* next = node->next;
        node->listener->OnBillboardAssetDestroyed();
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    m_Users.next = nullptr;
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    NamedObject::PrepareForDestruction();
}

void BillboardAsset::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    NotifyChanged();
}

void BillboardAsset::ResetToDefaults()
{
    SharedBillboardData& data = WritableData();
    data.width = 0.0f;
    data.height = 0.0f;
    data.bottom = 0.0f;
    data.imageTexCoords.free_memory();
    data.vertices.free_memory();
    data.indices.free_memory();
}

template<class TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kBillboardAssetVersion);
    SharedBillboardData& data = TransferFunction::kIsReading ? WritableData() : *m_Data;
    transfer.Transfer(data.width, "width");
    transfer.Transfer(data.bottom, "bottom");
    transfer.Transfer(data.height, "height");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        SerializeVector4Array(transfer, data.imageTexCoords, "imageTexCoords");
    else
        transfer.Transfer(data.imageTexCoords, "imageTexCoords");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Older assets kept one flag per image for images stored turned in the atlas; the sign of
        // z and w says so now.
        if (transfer.IsStoredVersionAtMost(1))
        {
            dynamic_array<uint8_t> rotated(kMemTempAlloc);
            transfer.Transfer(rotated, "rotated");
            const size_t count = rotated.size() < data.imageTexCoords.size() ? rotated.size() : data.imageTexCoords.size();
            for (size_t i = 0; i < count; ++i)
                if (rotated[i] != 0)
                {
                    data.imageTexCoords[i].z = -data.imageTexCoords[i].z;
                    data.imageTexCoords[i].w = -data.imageTexCoords[i].w;
                }
        }
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        SerializeVectorArray(transfer, data.vertices, "vertices");
    else
        transfer.Transfer(data.vertices, "vertices");
    transfer.Transfer(data.indices, "indices");
    transfer.Align();
    BillboardMaterialReference material = {m_Material};
    transfer.Transfer(material, "material");
    m_Material = material.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset);

void BillboardAsset::SerializeRemap(PPtrRemapper& transfer)
{
    NamedObject::SerializeRemap(transfer);
    int32_t material = m_Material;
    transfer.TransferReference(material);
    if (transfer.IsWritingBack())
        m_Material = material;
}

SharedBillboardData* BillboardAsset::AcquireData()
{
    m_Data->AddRef();
    return m_Data;
}

void BillboardAsset::UnshareData()
{
    WritableData();
}

SharedBillboardData& BillboardAsset::WritableData()
{
    if (m_Data->GetRefCount() != 1)
    {
        SharedBillboardData* old = m_Data;
        m_Data = new (ZANTH_MALLOC_ALIGNED(old->GetMemoryLabel(), sizeof(SharedBillboardData), 16))
            SharedBillboardData(*old);
        old->Release();
    }
    // Written now: the drawability is judged afresh.
    m_Data->ForgetChecks();
    return *m_Data;
}

void BillboardAsset::NotifyChanged()
{
    for (BillboardAssetListenerNode* node = m_Users.next; node != nullptr; node = node->next)
        node->listener->OnBillboardAssetChanged();
}

void BillboardAsset::SetWidth(float width)
{
    if (width == m_Data->width)
        return;
    WritableData().width = width;
    NotifyChanged();
}

void BillboardAsset::SetHeight(float height)
{
    if (height == m_Data->height)
        return;
    WritableData().height = height;
    NotifyChanged();
}

void BillboardAsset::SetBottom(float bottom)
{
    if (bottom == m_Data->bottom)
        return;
    WritableData().bottom = bottom;
    NotifyChanged();
}

void BillboardAsset::SetImageTexCoords(const Vector4f* texCoords, int32_t count)
{
    CopyInto(WritableData().imageTexCoords, texCoords, count);
}

void BillboardAsset::SetVertices(const Vector2f* vertices, int32_t count)
{
    CopyInto(WritableData().vertices, vertices, count);
}

void BillboardAsset::SetIndices(const uint16_t* indices, int32_t count)
{
    CopyInto(WritableData().indices, indices, count);
}

AABB BillboardAsset::GetBounds() const
{
    const SharedBillboardData& d = *m_Data;
    return AABB(Vector3f(0.0f, d.bottom + 0.5f * d.height, 0.0f), Vector3f(0.5f * d.width, 0.5f * d.height, 0.5f * d.width));
}

Material* BillboardAsset::GetMaterial() const
{
    return Resolve<Material>(m_Material, g_MaterialClassRecord);
}

void BillboardAsset::AddListener(BillboardAssetListenerNode& node)
{
    node.Unlink();
    node.previous = &m_Users;
    node.next = m_Users.next;
    if (m_Users.next != nullptr)
        m_Users.next->previous = &node;
    m_Users.next = &node;
}

int BillboardAsset::CountListeners() const
{
    int count = 0;
    for (const BillboardAssetListenerNode* node = m_Users.next; node != nullptr; node = node->next)
        ++count;
    return count;
}

// --- BillboardRenderer ---

BillboardRenderer::BillboardRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeBillboard), m_Billboard(0), m_CachedAsset(nullptr), m_WidthScale(1.0f),
      m_HeightScale(1.0f), m_Rotation(0.0f), m_FourthValue(0)
{
    m_ListenerNode.listener = this;
    // Billboards stand for distant objects: no shadows and no probes.
    m_RendererData.castShadows = 0;
    m_RendererData.receiveShadows = 0;
    m_RendererData.lightProbeUsage = 0;
    m_RendererData.reflectionProbeUsage = 0;
}

BillboardRenderer::~BillboardRenderer() = default;

const ClassRecord* BillboardRenderer::GetClassRecord() const
{
    return &g_BillboardRendererClassRecord;
}

void BillboardRenderer::InstallClassHooks()
{
    InstallCoreClassHooks(g_BillboardRendererClassRecord,
                          CoreClassHooks{&ObjectFactory<BillboardRenderer>, &NoBillboardClassCallback, nullptr,
                                         &NoBillboardClassCallback});
}

void BillboardRenderer::PrepareForDestruction()
{
    m_ListenerNode.Unlink();
    RemoveFromLODGroup();
    Renderer::PrepareForDestruction();
}

void BillboardRenderer::AfterLoad(int32_t mode)
{
    Renderer::AfterLoad(mode);
    RefreshBillboardAsset();
    MarkBoundsDirty();
}

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    BillboardAssetReference billboard = {m_Billboard};
    transfer.Transfer(billboard, "m_Billboard");
    m_Billboard = billboard.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(BillboardRenderer);

void BillboardRenderer::SerializeRemap(PPtrRemapper& transfer)
{
    Renderer::SerializeRemap(transfer);
    int32_t billboard = m_Billboard;
    transfer.TransferReference(billboard);
    if (transfer.IsWritingBack())
        m_Billboard = billboard;
}

void BillboardRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB =
        m_CachedAsset != nullptr ? m_CachedAsset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void BillboardRenderer::UpdateTransformInfo()
{
    const bool transformDirty = m_TransformDirty != 0;
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    const GameObject* gameObject = GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return;
    const Quaternionf rotation = transform->GetRotation();
    const Vector3f scale = transform->GetLossyScale();
    const Vector3f position = transform->GetPosition();
    m_WidthScale = scale.x;
    m_HeightScale = scale.y;
    // Order 4 is the order of the Euler angles scripts see.
    const float y = QuaternionToEuler(rotation, 4).y;
    m_Rotation = y - kTwoPi * std::floor(y / kTwoPi);
    m_RendererData.worldMatrix.MakeTRS(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(scale.x, scale.y, scale.x));
    TransformBounds(m_RendererData.localAABB, m_RendererData.worldMatrix, m_RendererData.worldAABB);
}

int BillboardRenderer::GetMaterialCount() const
{
    return m_CachedAsset != nullptr && m_CachedAsset->GetMaterialID() != 0 ? 1 : 0;
}

int32_t BillboardRenderer::GetMaterial(int) const
{
    return m_CachedAsset != nullptr ? m_CachedAsset->GetMaterialID() : 0;
}

int BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    const int32_t materialID = GetMaterial(0);
    if (materialID == 0 || Resolve<Material>(materialID, g_MaterialClassRecord) == nullptr || m_CachedAsset == nullptr)
        return -1;
    return AddBillboardRenderNode(queue, request, *m_CachedAsset, m_WidthScale, m_HeightScale, m_Rotation, m_FourthValue,
                                  GetInstanceID());
}

int AddBillboardRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request, BillboardAsset& asset, float widthScale,
                           float heightScale, float rotation, uint32_t fourthValue, int32_t rendererID)
{
    const int index = FillRenderNodeFromRenderer(queue, request);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(index);
    PageBlockWriter& pages = request.scratch != nullptr ? *request.scratch : queue.GetScratch();
    BillboardRenderData* data = static_cast<BillboardRenderData*>(AllocateFromPageBlock(pages, sizeof(BillboardRenderData)));
    if (data == nullptr)
        return index;
    *data = BillboardRenderData{asset.AcquireRenderData(), widthScale, heightScale, rotation, fourthValue, rendererID};
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderBillboardNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderBillboardNodes);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseBillboardNode);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = 1u;
    return index;
}

void BillboardRenderer::OnBillboardAssetDestroyed()
{
    m_CachedAsset = nullptr;
}

void BillboardRenderer::OnBillboardAssetChanged()
{
    SetTransformInfoDirty();
    MarkBoundsDirty();
}

void BillboardRenderer::SetBillboard(int32_t billboard)
{
    if (billboard == m_Billboard)
        return;
    m_Billboard = billboard;
    RefreshBillboardAsset();
}

void BillboardRenderer::RefreshBillboardAsset()
{
    BillboardAsset* asset = Resolve<BillboardAsset>(m_Billboard, g_BillboardAssetClassRecord);
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    OnBillboardAssetChanged();
    m_ListenerNode.Unlink();
    if (asset != nullptr)
        asset->AddListener(m_ListenerNode);
}

// --- The batcher ---

BillboardBatchManager::BillboardBatchManager() : m_Layout(nullptr), m_ChannelMask(kBillboardChannels)
{
    VertexChannelFormatInfo formats[kVertexChannelCount];
    memcpy(formats, GetDefaultVertexChannelFormats(), sizeof(formats));
    formats[kVertexChannelTexCoord1].dimension = 4;
    VertexChannelLayout channels[kVertexChannelCount] = {};
    BuildChannelLayout(kBillboardChannels, formats, channels);
    m_Layout = FindOrCreateVertexLayout(GetVertexLayoutRegistry(), channels);
}

BillboardBatchManager* GetBillboardBatchManager()
{
    return g_BillboardBatchManager;
}

void InitializeBillboardBatchManager()
{
    if (g_BillboardBatchManager == nullptr)
        g_BillboardBatchManager = ZANTH_NEW(BillboardBatchManager, kMemTerrain);
}

void CleanupBillboardBatchManager()
{
    if (g_BillboardBatchManager != nullptr)
        ZANTH_DELETE(g_BillboardBatchManager, kMemTerrain);
    g_BillboardBatchManager = nullptr;
}

void BillboardBatchManager::MakeMaterialProperties(ShaderPropertySheet& sheet, Camera& camera,
                                                   const SharedBillboardData& data)
{
    MakeBillboardMaterialProperties(sheet, camera, data);
}

void BillboardBatchManager::RenderBillboard(const BillboardRenderData& renderData, const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    const SharedBillboardData* data = renderData.data;
    if (device == nullptr || data == nullptr || !(renderData.widthScale > 0.0f) || !(renderData.heightScale > 0.0f) ||
        !data->IsDrawable())
        return;
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    if (geometry == nullptr)
        return;
    const uint32_t vertexCount = static_cast<uint32_t>(data->vertices.size());
    const uint32_t indexCount = static_cast<uint32_t>(data->indices.size());
    DynamicGeometryChunk chunk;
    if (!geometry->BeginWrite(sizeof(BillboardVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    if (chunk.vertices == nullptr || chunk.indices == nullptr)
    {
        geometry->EndWrite(chunk, 0, 0);
        return;
    }
    const BillboardInstance instance = {renderData.data, Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 1.0f, renderData.rotation,
                                        renderData.fourthValue};
    FillBillboardGeometry(static_cast<BillboardVertex*>(chunk.vertices), static_cast<uint16_t*>(chunk.indices), *data,
                          &instance, 0, 1, 0);
    geometry->EndWrite(chunk, vertexCount, indexCount);
    DrawBillboardChunk(*device, chunk, *data, channels, vertexCount, indexCount);
}

void BillboardBatchManager::RenderBillboardBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch,
                                                 const uint32_t* channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || batch.count <= 0)
        return;
    SetDeviceWorldMatrix(Matrix4x4f::kIdentity, 0);

    BillboardInstanceList* list =
        new (ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BillboardInstanceList), 16)) BillboardInstanceList{1, dynamic_array<BillboardInstance>(kMemTempJobAlloc)};
    const uint32_t count = static_cast<uint32_t>(batch.count);
    list->instances.resize_uninitialized(count);
    // Out of memory (already reported): nothing is gathered.
    bool oneAsset = true;
    const uint32_t kept = list->instances.size() == count
                              ? GatherBillboards(nodes, batch.entries, count, list->instances.data(), oneAsset)
                              : 0;
    list->instances.resize_uninitialized(kept);

    BillboardInstance* records = list->instances.data();
    const uint32_t total = static_cast<uint32_t>(list->instances.size());
    uint32_t start = 0;
    while (start < total)
    {
        SharedBillboardData* data = records[start].data;
        const uint32_t nv = static_cast<uint32_t>(data->vertices.size());
        const uint32_t ni = static_cast<uint32_t>(data->indices.size());
        const uint32_t limit = kMaxBatchVertices / nv;
        uint32_t end = start + 1;
        // With one asset every record already lies in place, and the scan would only count them.
        if (oneAsset)
            end = std::max(end, std::min(total, start + limit));
        for (uint32_t i = end; !oneAsset && i < total && end - start < limit; ++i)
        {
            if (records[i].data != data)
                continue;
            // Most batches hold one asset: its instances are already in place.
            if (i != end)
            {
                const BillboardInstance swapped = records[end];
                records[end] = records[i];
                records[i] = swapped;
            }
            ++end;
        }
        const uint32_t count = end - start;
        uint32_t jobCount = count / kRecordsPerJob;
        if (jobCount == 0)
            jobCount = 1;
        const uint32_t perJob = count / jobCount;

        const size_t headerBytes = (sizeof(BillboardJobData) + 15) & ~size_t(15);
        const size_t chunkBytes = (sizeof(GeometryJobRecord) * jobCount + 15) & ~size_t(15);
        uint8_t* block = static_cast<uint8_t*>(
            ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, headerBytes + chunkBytes + sizeof(BillboardJobRecord) * jobCount, 16));
        if (block == nullptr)
            break;
        BillboardJobData* jobData = reinterpret_cast<BillboardJobData*>(block);
        jobData->chunks = reinterpret_cast<GeometryJobRecord*>(block + headerBytes);
        jobData->jobs = reinterpret_cast<BillboardJobRecord*>(block + headerBytes + chunkBytes);
        for (uint32_t m = 0; m < jobCount; ++m)
        {
            const uint32_t first = start + m * perJob;
            const uint32_t last = m + 1 == jobCount ? end : first + perJob;
            jobData->chunks[m] = GeometryJobRecord{nullptr, nullptr, nv * (last - first), ni * (last - first),
                                                   static_cast<uint32_t>(sizeof(BillboardVertex))};
            data->AddRef();
            list->AddRef();
            jobData->jobs[m] = BillboardJobRecord{data, list, first, last, nv * (first - start)};
        }
        // The job data is the device's clean-up's once scheduled, which may have run by the return.
        const uint32_t handle = device->AllocateGeometryJobHandle();
        jobData->jobHandle = handle;
        DynamicGeometryChunk chunk;
        device->ScheduleGeometryJobs(handle, &BillboardGeometryJob, &FreeBillboardGeometryJobData, jobData,
                                     jobData->chunks, static_cast<int>(jobCount), kPrimitiveTriangles, chunk);
        device->EndGeometryJob(handle);
        DrawBillboardChunk(*device, chunk, *data, channels, nv * count, ni * count);
        start = end;
    }
    list->Release();
}

void FillBillboardGeometry(BillboardVertex* vertices, uint16_t* indices, const SharedBillboardData& data,
                           const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseVertex)
{
    const uint32_t nv = static_cast<uint32_t>(data.vertices.size());
    const uint32_t ni = static_cast<uint32_t>(data.indices.size());
    const uint16_t* source = data.indices.data();
    for (uint32_t m = first; m < end; ++m)
    {
        const uint32_t offset = baseVertex + (m - first) * nv;
        // Two indices at a time: the offset added to both halves of a word at once.
        const uint32_t pairOffset = offset | offset << 16;
        uint32_t k = 0;
        for (; k + 1 < ni; k += 2)
        {
            uint32_t pair;
            memcpy(&pair, source + k, sizeof(pair));
            pair += pairOffset;
            memcpy(indices, &pair, sizeof(pair));
            indices += 2;
        }
        if (k < ni)
            *indices++ = static_cast<uint16_t>(source[k] + offset);
    }
    for (uint32_t m = first; m < end; ++m)
    {
        const BillboardInstance& instance = instances[m];
        for (uint32_t v = 0; v < nv; ++v)
        {
            BillboardVertex& out = *vertices++;
            out.position = instance.position;
            out.outline = data.vertices[v];
            out.widthScale = instance.widthScale;
            out.heightScale = instance.heightScale;
            out.rotation = instance.rotation;
            out.fourthValue = instance.fourthValue;
        }
    }
}

void RenderBillboardNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int)
{
    BillboardBatchManager* manager = GetBillboardBatchManager();
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const BillboardRenderData* data = reinterpret_cast<const BillboardRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (manager == nullptr || device == nullptr || data == nullptr)
        return;
    if (node.block.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.block.customProperties);
    manager->RenderBillboard(*data, channels);
}

void RenderBillboardNodes(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels)
{
    BillboardBatchManager* manager = GetBillboardBatchManager();
    GfxDevice* device = GetGfxDevice();
    if (manager == nullptr || device == nullptr || batch.count <= 0 || batch.entries == nullptr)
        return;
    const RenderNode& first = nodes.GetNode(batch.entries[0].nodeIndex);
    if (first.block.customProperties != nullptr)
        device->SetShaderPropertiesShared(*first.block.customProperties);
    if (batch.count > 1)
    {
        manager->RenderBillboardBatch(nodes, batch, channels);
        return;
    }
    const BillboardRenderData* data = reinterpret_cast<const BillboardRenderData*>(first.kindWords[kRenderNodeDataKindWord]);
    if (data == nullptr)
        return;
    SetDeviceWorldMatrix(first.block.worldMatrix, static_cast<int>(first.block.transformType));
    manager->RenderBillboard(*data, channels);
}

void ReleaseBillboardNode(RenderNodeQueue& nodes, int nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    BillboardRenderData* data = reinterpret_cast<BillboardRenderData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (data != nullptr && data->data != nullptr)
    {
        data->data->Release();
        data->data = nullptr;
    }
}

// --- Shader values ---

void SetBillboardAssetProperties(ShaderPropertySheet& sheet, const SharedBillboardData& data)
{
    const BillboardPropertyNames& names = PropertyNames();
    const uint32_t images = static_cast<uint32_t>(data.imageTexCoords.size());
    sheet.ReserveProperties(images + 2);
    const float info[4] = {static_cast<float>(images), 1.0f / (kTwoPi / static_cast<float>(images)), 0.0f, 0.0f};
    sheet.SetVector(names.info.index, info);
    const float size[4] = {data.width, data.height, data.bottom, 0.0f};
    sheet.SetVector(names.size.index, size);
    if (images != 0)
        sheet.SetArrayProperty(names.imageTexCoords.index, kShaderPropertyVector, data.imageTexCoords.data(),
                               sizeof(Vector4f), images);
}

void MakeBillboardMaterialProperties(ShaderPropertySheet& sheet, Camera& camera, const SharedBillboardData& data)
{
    const BillboardPropertyNames& names = PropertyNames();
    sheet.Clear(true);
    SetBillboardAssetProperties(sheet, data);
    Vector3f tangent;
    Vector3f normal;
    float angle;
    CalculateBillboardCameraProperties(camera.GetWorldToCameraMatrix(), tangent, normal, angle);
    const float tangentValue[4] = {tangent.x, tangent.y, tangent.z, 0.0f};
    const float normalValue[4] = {normal.x, normal.y, normal.z, 0.0f};
    Vector3f position(0.0f, 0.0f, 0.0f);
    GameObject* gameObject = camera.GetGameObject();
    if (Component* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr)
        position = static_cast<Transform*>(transform)->GetPosition();
    const float cameraParams[4] = {position.x, position.y, position.z, angle};
    sheet.SetVector(names.tangent.index, tangentValue);
    sheet.SetVector(names.normal.index, normalValue);
    sheet.SetVector(names.cameraParams.index, cameraParams);
    sheet.ComputeHash();
}
