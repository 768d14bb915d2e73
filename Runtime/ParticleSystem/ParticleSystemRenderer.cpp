#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mesh/TriangleStrips.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Transform/Transform.h"

#include <cstring>

constinit ClassRecord g_ParticleSystemRendererClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                             kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
constexpr int32_t kDefaultVertexStreamMask = 27;
constexpr int kParticleAndTrailMaterials = 2;
constexpr uint32_t kPivotMetaFlags = kMetaFlagVectorValue;
constexpr int32_t kMeshStreamMask = 9;
constexpr int32_t kMeshNormalStream = 2;
constexpr int32_t kMeshTangentStream = 4;
constexpr int kChannelVertex = 0;
constexpr int kChannelNormal = 1;
constexpr int kChannelColor = 2;
constexpr int kChannelTexCoord0 = 3;
constexpr int kChannelTangent = 7;
constexpr int kLastTexCoord = 3;

// One stream flag of the vertex layout: its components (floats, or bytes for the colour).
struct VertexStreamFlag
{
    int32_t flag;
    uint8_t components;
};
// The texture-coordinate streams after TEXCOORD0, in flag order.
const VertexStreamFlag kTexCoordStreams[] = {{32, 4},  {64, 4},   {128, 3},  {256, 3},  {512, 3},
                                             {1024, 2}, {2048, 4}, {4096, 4}, {8192, 4}};
const char* const kMeshFieldNames[ParticleSystemRenderer::kMaxMeshes] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};

// In memory under its id, else loaded from its file; 0 is none.
Mesh* ResolveParticleMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_MeshClassRecord) ? static_cast<Mesh*>(object) : nullptr;
}

// Particles draw one submesh; a strip needs its indices to become a triangle list.
bool IsUsableParticleMesh(const Mesh& mesh)
{
    if (mesh.GetSubMeshCount() != 1)
        return false;
    return mesh.GetSubMesh(0).topology != kTopologyTriangleStrip || mesh.GetSubMeshIndices(0) != nullptr;
}

// Empty handles, identity matrices, no layout, no particles.
void ResetParticleRenderData(ParticleSystemRenderData& data)
{
    memset(static_cast<void*>(&data), 0, sizeof(data));
    data.geometryHandle = DynamicGeometryChunk();
    data.trailGeometryHandle = DynamicGeometryChunk();
    data.meshMatrix = Matrix4x4f::kIdentity;
    data.cachedViewMatrix = Matrix4x4f::kIdentity;
    data.cachedWorldToClipMatrix = Matrix4x4f::kIdentity;
}

void HandleParticleMeshDeleted(Object* receiver, int, MessageData* data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(data != nullptr ? data->GetPointer<Mesh>() : nullptr);
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeParticleSystem), m_RenderMode(kParticleRenderModeBillboard), m_SortMode(0),
      m_MinParticleSize(0.0f), m_MaxParticleSize(0.5f), m_CameraVelocityScale(0.0f), m_VelocityScale(0.0f),
      m_LengthScale(2.0f), m_SortingFudge(0.0f), m_NormalDirection(1.0f), m_RenderAlignment(0), m_Pivot(0.0f, 0.0f, 0.0f),
      m_UseCustomVertexStreams(false), m_VertexStreamMask(kDefaultVertexStreamMask), cachedStreamMask(0),
      cachedUseCustomStreams(false), layoutStreamMask(0), vertexStride(0), texCoordChannelCount(0), channelDimensions{},
      maxMeshExtent(0.0f), cachedMeshes{},
      stripIndexCache{dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles),
                      dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles)},
      worldBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f))
{
    // Particles cast no shadows, receive none and use no reflection probes unless asked to.
    m_RendererData.castShadows = 0;
    m_RendererData.receiveShadows = 0;
    m_RendererData.reflectionProbeUsage = 0;
    for (MeshUserNode& node : meshUserNodes)
        node.object = this;
    ResetParticleRenderData(renderData);
    // Only a ParticleSystem beside it makes the renderer worth drawing (UpdateSceneMembership).
    SetVisibleFlag(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // The mesh references taken for the last frame's jobs, which have finished by now.
    ReleaseMeshBatches(renderData.meshBatches);
}

const ClassRecord* ParticleSystemRenderer::GetClassRecord() const
{
    return &g_ParticleSystemRendererClassRecord;
}

void ParticleSystemRenderer::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_ParticleSystemRendererClassRecord, kOnDidModifyMeshDelete,
                                       &HandleParticleMeshDeleted, &g_MeshClassRecord);
}

void ParticleSystemRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_RenderMode = kParticleRenderModeBillboard;
    m_SortMode = 0;
    m_MinParticleSize = 0.0f;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_RenderAlignment = 0;
    m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    m_UseCustomVertexStreams = false;
    m_VertexStreamMask = kDefaultVertexStreamMask;
    for (ParticleObjectReference<kParticleRefMesh>& mesh : m_Mesh)
        mesh.instanceID = 0;
    cachedStreamMask = 0;
    cachedUseCustomStreams = false;
    vertexStride = 0;
    maxMeshExtent = 0.0f;
    worldBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleSystemRenderer::AfterLoad(int32_t mode)
{
    Renderer::AfterLoad(mode);
    if (GetMaterialCount() < kParticleAndTrailMaterials)
        SetMaterialCount(kParticleAndTrailMaterials);
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::PrepareForDestruction()
{
    for (MeshUserNode& node : meshUserNodes)
        node.Unlink();
    Renderer::PrepareForDestruction();
}

int ParticleSystemRenderer::GetMeshCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxMeshes; ++i)
        count += ResolveParticleMesh(m_Mesh[i].instanceID) != nullptr ? 1 : 0;
    return count;
}

void ParticleSystemRenderer::UpdateCachedMeshes()
{
    // Every node leaves its old mesh first: a node kept linked from the last refresh could be
    // unlinked below while its mesh stays cached in another slot, whose deletion would then leave a
    // dangling entry.
    for (MeshUserNode& node : meshUserNodes)
        node.Unlink();
    maxMeshExtent = 0.0f;
    int j = 0;
    for (int i = 0; i < kMaxMeshes; ++i)
    {
        cachedMeshes[i] = nullptr;
        Mesh* mesh = ResolveParticleMesh(m_Mesh[i].instanceID);
        if (mesh == nullptr || !IsUsableParticleMesh(*mesh))
        {
            stripIndexCache[i].clear();
            continue;
        }
        cachedMeshes[j] = mesh;
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        if (subMesh.topology == kTopologyTriangleStrip)
        {
            const uint16_t* strip = mesh->GetSubMeshIndices(0);
            const size_t triangles = CountStripTriangles(strip, subMesh.indexCount);
            stripIndexCache[j].resize_uninitialized(triangles * 3);
            StripToTriangleList(strip, subMesh.indexCount, stripIndexCache[j].data());
        }
        else
        {
            stripIndexCache[j].clear();
        }
        // With every node unlinked above, the renderer is a user of the mesh exactly when an earlier
        // slot of this pass holds it.
        bool linked = false;
        for (int k = 0; k < j; ++k)
            linked = linked || cachedMeshes[k] == mesh;
        if (!linked)
            mesh->AddUser(meshUserNodes[j]);
        const float extent = Magnitude(mesh->GetLocalAABB().m_Extent);
        if (extent > maxMeshExtent)
            maxMeshExtent = extent;
        ++j;
    }
}

void ParticleSystemRenderer::OnMeshDeleted(Mesh* mesh)
{
    if (mesh == nullptr)
        return;
    for (int k = 0; k < kMaxMeshes; ++k)
    {
        if (cachedMeshes[k] != mesh)
            continue;
        cachedMeshes[k] = nullptr;
        meshUserNodes[k].Unlink();
    }
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    if (!(m_MinParticleSize > 0.0f))
        m_MinParticleSize = 0.0f;
    if (!(m_MaxParticleSize > m_MinParticleSize))
        m_MaxParticleSize = m_MinParticleSize;
    // A NaN bends nothing, as NaN sizes do.
    if (!(m_NormalDirection >= 0.0f))
        m_NormalDirection = 0.0f;
    else if (m_NormalDirection > 1.0f)
        m_NormalDirection = 1.0f;
}

void ParticleSystemRenderer::UpdateVertexLayout()
{
    const bool meshDefault = !m_UseCustomVertexStreams && m_RenderMode == kParticleRenderModeMesh;
    if (m_VertexStreamMask == cachedStreamMask && m_UseCustomVertexStreams == cachedUseCustomStreams && !meshDefault)
        return;
    cachedStreamMask = m_VertexStreamMask;
    cachedUseCustomStreams = m_UseCustomVertexStreams;
    vertexStride = 0;
    texCoordChannelCount = 0;
    for (uint8_t& dimension : channelDimensions)
        dimension = 0;

    // Mesh particles without custom streams take the first mesh's normals, tangents and UVs.
    const VertexData* meshVertices = meshDefault && cachedMeshes[0] != nullptr ? &cachedMeshes[0]->GetVertexData() : nullptr;
    int32_t F = kDefaultVertexStreamMask;
    // The vertex writers write the position whatever the set says: the layout always has it, so that
    // its stride is what they write (bits past the known streams count in neither).
    if (m_UseCustomVertexStreams)
        F = m_VertexStreamMask | 1;
    else if (m_RenderMode == kParticleRenderModeMesh)
    {
        F = kMeshStreamMask;
        if (meshVertices != nullptr && meshVertices->HasChannel(kVertexChannelNormal))
            F |= kMeshNormalStream;
        if (meshVertices != nullptr && meshVertices->HasChannel(kVertexChannelTangent))
            F |= kMeshTangentStream;
    }
    layoutStreamMask = F;

    auto add = [this](int channel, uint8_t components, uint16_t bytes) {
        channelDimensions[channel] = components;
        vertexStride = uint16_t(vertexStride + bytes);
    };
    if (F & 1)
        add(kChannelVertex, 3, 12);
    if (F & kMeshNormalStream)
        add(kChannelNormal, 3, 12);
    if (F & kMeshTangentStream)
        add(kChannelTangent, 4, 16);
    if (F & 8)
        add(kChannelColor, 4, 4);
    int t = 0;
    if (F & 16)
    {
        add(kChannelTexCoord0, 2, 8);
        t = 1;
    }
    for (const VertexStreamFlag& stream : kTexCoordStreams)
    {
        if ((F & stream.flag) == 0)
            continue;
        // From the fourth stream on every stream lands on TEXCOORD3; the last one describes it.
        const int channel = kChannelTexCoord0 + (t < kLastTexCoord ? t : kLastTexCoord);
        add(channel, stream.components, uint16_t(stream.components * sizeof(float)));
        ++t;
    }
    texCoordChannelCount = uint16_t(((F & 16) != 0 ? 1 : 0) + ((F & 32) != 0 ? 1 : 0));
    if (meshVertices != nullptr)
        AddMeshTexCoords(*meshVertices, F);
    BuildVertexLayout();
}

void ParticleSystemRenderer::AddMeshTexCoords(const VertexData& meshVertices, int32_t F)
{
    // The particle vertex carries as many UV channels as the mesh's highest one, the second as 4
    // floats (its bytes counted as 8 more), the others as 2.
    cachedStreamMask = F;
    int meshTexCoords = 0;
    for (int k = 0; k <= kLastTexCoord; ++k)
        if (meshVertices.HasChannel(kVertexChannelTexCoord0 + k))
            meshTexCoords = k + 1;
    if (meshTexCoords > texCoordChannelCount)
        texCoordChannelCount = uint16_t(meshTexCoords);
    for (int k = 0; k < meshTexCoords; ++k)
        channelDimensions[kChannelTexCoord0 + k] = k == 1 ? 4 : 2;
    vertexStride = uint16_t(vertexStride + 8 * meshTexCoords + (meshTexCoords >= 2 ? 8 : 0));
}

void ParticleSystemRenderer::BuildVertexLayout()
{
    // Colour is four normalised bytes, every other channel floats.
    VertexChannelFormatInfo formats[kVertexChannelCount] = {};
    uint32_t channelMask = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        if (channelDimensions[channel] == 0)
            continue;
        formats[channel].format = uint8_t(channel == kChannelColor ? kVertexFormatUNorm8 : kVertexFormatFloat);
        formats[channel].dimension = channelDimensions[channel];
        channelMask |= 1u << channel;
    }
    VertexChannelLayout channels[kVertexChannelCount] = {};
    BuildChannelLayout(channelMask, formats, channels);
    renderData.vertexLayout = FindOrCreateVertexLayout(GetVertexLayoutRegistry(), channels);
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    Component* system = gameObject->FindComponentOfType(g_ParticleSystemClassRecord);
    if (system != nullptr)
        static_cast<ParticleSystem*>(system)->ResumeFromCulling();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    Component* system = gameObject->FindComponentOfType(g_ParticleSystemClassRecord);
    if (system != nullptr)
        static_cast<ParticleSystem*>(system)->BecameInvisible();
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    Renderer::UpdateTransformInfo();
    // The updater's bounds already enclose every particle in world space: culling uses them as they
    // are rather than a box grown around the transformed local one.
    m_RendererData.worldAABB = worldBounds;
}

AABB ParticleSystemRenderer::ComputeLocalBounds() const
{
    Transform* transform = GetRenderTransform();
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::kIdentity;
    AABB local;
    TransformAABBCorners(worldBounds, worldToLocal, local);
    return local;
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_RendererData.localAABB = ComputeLocalBounds();
}

void ParticleSystemRenderer::UpdateSceneMembership()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->FindComponentOfType(g_ParticleSystemClassRecord) != nullptr)
    {
        SetVisibleFlag(true);
        MarkBoundsDirty();
    }
    else
    {
        SetInUpdateList(false);
    }
    Renderer::UpdateSceneMembership();
}

void ParticleSystemRenderer::SetWorldBounds(const AABB& bounds)
{
    worldBounds = bounds;
    SetInUpdateList(true);
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    const uint16_t renderModeBefore = m_RenderMode;
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Pivot, "m_Pivot", kPivotMetaFlags);
    transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams");
    transfer.Align();
    transfer.Transfer(m_VertexStreamMask, "m_VertexStreamMask");
    for (int i = 0; i < kMaxMeshes; ++i)
        transfer.Transfer(m_Mesh[i], kMeshFieldNames[i]);
    // Before version 2 a stream set other than the default meant custom streams.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1) && m_VertexStreamMask != kDefaultVertexStreamMask)
            m_UseCustomVertexStreams = true;
    }
    // A changed render mode asks for a new vertex layout.
    if (m_RenderMode != renderModeBefore)
        cachedUseCustomStreams = !m_UseCustomVertexStreams;
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer);

void ParticleSystemRenderer::SerializeRemap(PPtrRemapper& transfer)
{
    Renderer::SerializeRemap(transfer);
    for (int i = 0; i < kMaxMeshes; ++i)
        transfer.Transfer(m_Mesh[i], kMeshFieldNames[i]);
}
