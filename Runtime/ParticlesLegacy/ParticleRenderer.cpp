#include "Runtime/ParticlesLegacy/ParticleRenderer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cmath>
#include <cstring>
#include <new>

constinit ClassRecord g_ParticleRendererClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                       kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace LegacyParticleRendering
{
// Bound when the device starts; until then the registry's layout of the same channels.
VertexLayout* g_LegacyParticleVertexLayout = nullptr;
const bool g_LegacyParticleVertexFormatRegistered = [] {
    RegisterStaticVertexFormat(&g_LegacyParticleVertexLayout, kLegacyParticleVertexChannels);
    return true;
}();

VertexDeclaration* ParticleDeclaration(const uint32_t* channels)
{
    VertexLayout* layout = g_LegacyParticleVertexLayout;
    if (layout == nullptr)
        layout = FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), kLegacyParticleVertexChannels);
    return layout != nullptr ? layout->GetDeviceDeclaration(channels != nullptr ? *channels : ~0u, nullptr) : nullptr;
}

ParticleEmitter* EmitterOf(const Renderer& renderer)
{
    GameObject* gameObject = renderer.GetGameObject();
    return gameObject != nullptr
               ? static_cast<ParticleEmitter*>(gameObject->FindComponentOfType(g_ParticleEmitterClassRecord))
               : nullptr;
}

// A node that will not be written after all gives back what the common fill took.
void ReleaseUnwrittenParticleNode(RenderNode& node)
{
    if (node.block.customProperties != nullptr)
        node.block.customProperties->Release();
    node.block.customProperties = nullptr;
    for (int m = 0; m < node.materialCount && node.materials != nullptr; ++m)
        if (node.materials[m].sharedMaterialData != nullptr)
            node.materials[m].sharedMaterialData->Release();
    node.materialCount = 0;
    node.materials = nullptr;
}

constexpr float kBoundsMarginFactor = 0.70710677f;
} // namespace LegacyParticleRendering

namespace
{
const char* const kSheetTooLarge =
    "ParticleRenderer: a sheet of %d x %d tiles has more than %d frames; its particles use the whole texture";
} // namespace

Rectf LegacyParticleFrameRect(int32_t index, int32_t xTile, int32_t yTile)
{
    const float fx = 1.0f / float(xTile);
    const float fy = 1.0f / float(yTile);
    return Rectf(float(index % xTile) * fx, 1.0f - fy - float(index / xTile) * fy, fx, fy);
}

int32_t LegacyParticleFrameCount(int32_t rectCount, float cycles)
{
    const float frames = float(rectCount) * cycles;
    if (!(frames > 0.0f))
        return 0;
    // 2147483647 is not a float: the largest float below 2^31 is the bound.
    return frames >= 2147483648.0f ? 2147483647 : int32_t(frames);
}

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTypeParticle), m_StretchParticles(kRenderCameraFacing), m_LengthScale(2.0f),
      m_VelocityScale(0.0f), m_MaxParticleSize(0.25f), m_CameraVelocityScale(0.0f), m_UVAnimation{1, 1, 1.0f},
      m_UVRectCount(0), m_UVRects(nullptr)
{
    SetVisibleFlag(false);
}

ParticleRenderer::~ParticleRenderer()
{
    FreeUVRects();
}

Object* ParticleRenderer::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(ParticleRenderer), label, 16, __FILE__, __LINE__);
    return storage != nullptr ? new (storage) ParticleRenderer(label, mode) : nullptr;
}

const ClassRecord* ParticleRenderer::GetClassRecord() const
{
    return &g_ParticleRendererClassRecord;
}

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    if (transfer.IsCurrentVersion())
        transfer.Transfer(m_UVAnimation, "UV Animation");
    else
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer);

void ParticleRenderer::ResetToDefaults()
{
    Renderer::ResetToDefaults();
    m_StretchParticles = kRenderCameraFacing;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation{1, 1, 1.0f};
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // NaN fails the comparison and becomes 0.
    m_MaxParticleSize = m_MaxParticleSize > 0.0f ? m_MaxParticleSize : 0.0f;
    m_UVAnimation.xTile = m_UVAnimation.xTile > 1 ? m_UVAnimation.xTile : 1;
    m_UVAnimation.yTile = m_UVAnimation.yTile > 1 ? m_UVAnimation.yTile : 1;
    m_UVAnimation.cycles = m_UVAnimation.cycles > 0.0f ? m_UVAnimation.cycles : 0.0f;
}

void ParticleRenderer::AfterLoad(int32_t mode)
{
    Renderer::AfterLoad(mode);
    RebuildUVRects();
}

void ParticleRenderer::FreeUVRects()
{
    FreeWithLabel(m_UVRects, kMemParticles);
    m_UVRects = nullptr;
    m_UVRectCount = 0;
}

void ParticleRenderer::RebuildUVRects()
{
    m_UVAnimation.xTile = m_UVAnimation.xTile > 1 ? m_UVAnimation.xTile : 1;
    m_UVAnimation.yTile = m_UVAnimation.yTile > 1 ? m_UVAnimation.yTile : 1;
    FreeUVRects();
    // Two tile counts near 2^31 overflow a 32-bit product, so it is taken in 64 bits.
    const int64_t count = int64_t(m_UVAnimation.xTile) * int64_t(m_UVAnimation.yTile);
    if (count <= 1)
        return;
    // Stored or scripted tile counts alone size this array: without a bound of its own, counts whose
    // product lands just under a 32-bit byte size would allocate and fill 4 GB. Past the bound the
    // sheet keeps the full texture, as one too large to allocate does.
    if (count > int64_t(kLegacyParticleMaxFrames))
    {
        const std::string message =
            FormatString(kSheetTooLarge, m_UVAnimation.xTile, m_UVAnimation.yTile, kLegacyParticleMaxFrames);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    m_UVRects = static_cast<Rectf*>(
        MallocWithLabel(size_t(count) * sizeof(Rectf), 16, kMemParticles, 0, __FILE__, __LINE__));
    if (m_UVRects == nullptr)
        return;
    m_UVRectCount = int32_t(count);
    for (int32_t i = 0; i < m_UVRectCount; ++i)
        m_UVRects[i] = LegacyParticleFrameRect(i, m_UVAnimation.xTile, m_UVAnimation.yTile);
}

void ParticleRenderer::SetUVAnimationXTile(int32_t tiles)
{
    tiles = tiles > 1 ? tiles : 1;
    if (tiles == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = tiles;
    RebuildUVRects();
}

void ParticleRenderer::SetUVAnimationYTile(int32_t tiles)
{
    tiles = tiles > 1 ? tiles : 1;
    if (tiles == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = tiles;
    RebuildUVRects();
}

void ParticleRenderer::SetUVAnimationCycles(float cycles)
{
    if (cycles < 0.0f)
        cycles = 0.0f;
    if (cycles != m_UVAnimation.cycles)
        m_UVAnimation.cycles = cycles;
}

void ParticleRenderer::SetUVRects(const Rectf* rects, int32_t count)
{
    FreeUVRects();
    if (count <= 0 || rects == nullptr)
        return;
    m_UVRects = static_cast<Rectf*>(
        MallocWithLabel(size_t(count) * sizeof(Rectf), 16, kMemParticles, 0, __FILE__, __LINE__));
    if (m_UVRects == nullptr)
        return;
    memcpy(m_UVRects, rects, size_t(count) * sizeof(Rectf));
    m_UVRectCount = count;
}

void ParticleRenderer::UpdateSceneMembership()
{
    if (ParticleEmitter* emitter = LegacyParticleRendering::EmitterOf(*this))
    {
        const bool hasParticles = !emitter->GetParticles().empty();
        SetVisibleFlag(hasParticles);
        if (hasParticles)
            MarkBoundsDirty();
    }
    else
        SetInUpdateList(false);
    Renderer::UpdateSceneMembership();
}

void ParticleRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty && transform != nullptr)
    {
        m_RendererData.transformType = static_cast<uint32_t>(transform->GetCombinedScaleFlags());
        transform->CopyLocalToWorldMatrix(m_RendererData.worldMatrix);
    }
    if (!m_BoundsDirty)
        return;
    ParticleEmitter* emitter = LegacyParticleRendering::EmitterOf(*this);
    if (emitter == nullptr || emitter->GetParticles().empty())
    {
        m_RendererData.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_RendererData.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const ParticleEmitterInfo& info = emitter->GetInfo();
    MinMaxAABB box;
    box.min = info.boundsMin;
    box.max = info.boundsMax;
    if (m_StretchParticles == kRenderStretched)
    {
        const ParticleArray& particles = emitter->GetParticles();
        for (size_t i = 0; i < particles.size(); ++i)
        {
            const Particle& p = particles[i];
            const float speedSquared = Dot(p.velocity, p.velocity);
            if (speedSquared > 1e-5f)
            {
                const float s = p.size * m_LengthScale / sqrtf(speedSquared) + m_VelocityScale;
                box.Encapsulate(p.position - p.velocity * s);
            }
        }
    }
    const float margin = info.maxParticleSize * LegacyParticleRendering::kBoundsMarginFactor;
    box.min -= Vector3f(margin, margin, margin);
    box.max += Vector3f(margin, margin, margin);
    const AABB bounds((box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::kIdentity;
    if (info.useWorldSpace)
    {
        m_RendererData.worldAABB = bounds;
        InverseTransformAABBPositionRotation(bounds, position, rotation, m_RendererData.localAABB);
    }
    else
    {
        m_RendererData.localAABB = bounds;
        TransformAABBPositionRotation(bounds, position, rotation, m_RendererData.worldAABB);
    }
}

int ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    using namespace LegacyParticleRendering;
    ParticleEmitter* emitter = EmitterOf(*this);
    if (emitter == nullptr || emitter->GetParticles().empty())
        return -1;
    if (m_StretchParticles < kRenderCameraFacing || m_StretchParticles > kRenderVertical)
        return -1;
    RenderManager* manager = GetCameraManager();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr || request.scratch == nullptr)
        return -1;

    const int index = FillRenderNodeFromRenderer(queue, request);
    if (index < 0)
        return -1;
    RenderNode& node = queue.GetNode(index);
    const ParticleArray& particles = emitter->GetParticles();
    const size_t count = particles.size();
    ParticleRenderNodeData* data =
        static_cast<ParticleRenderNodeData*>(AllocateFromPageBlock(*request.scratch, sizeof(ParticleRenderNodeData)));
    Rectf* rects = m_UVRectCount > 0 ? static_cast<Rectf*>(AllocateFromPageBlock(
                                           *request.scratch, size_t(m_UVRectCount) * sizeof(Rectf)))
                                     : nullptr;
    Particle* copy =
        static_cast<Particle*>(MallocWithLabel(count * sizeof(Particle), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
    if (data == nullptr || copy == nullptr || (m_UVRectCount > 0 && rects == nullptr))
    {
        FreeWithLabel(copy, kMemTempJobAlloc);
        ReleaseUnwrittenParticleNode(node);
        return -1;
    }

    const ParticleEmitterInfo& info = emitter->GetInfo();
    Transform* transform = GetRenderTransform();
    data->emitterMatrix = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::kIdentity;
    data->viewMatrix = camera->GetWorldToCameraMatrix();
    const Vector3f cameraVelocity = camera->GetVelocity();
    data->cameraVelocity = info.useWorldSpace || transform == nullptr ? cameraVelocity
                                                                      : transform->InverseTransformDirection(cameraVelocity);
    GameObject* cameraObject = camera->GetGameObject();
    Transform* cameraTransform =
        cameraObject != nullptr ? static_cast<Transform*>(cameraObject->GetTransformComponent()) : nullptr;
    data->cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf::kIdentity;
    const float viewWidth = camera->GetFarPlaneWorldWidth();
    if (camera->GetOrthographic())
    {
        data->sizeLimitDepthFactor = 0.0f;
        data->sizeLimitConstant = viewWidth * m_MaxParticleSize;
    }
    else
    {
        data->sizeLimitDepthFactor = -(viewWidth * m_MaxParticleSize) / camera->GetFar();
        data->sizeLimitConstant = 0.0f;
    }
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->renderMode = m_StretchParticles;
    data->uvFrameCount = LegacyParticleFrameCount(m_UVRectCount, m_UVAnimation.cycles);
    data->useWorldSpace = info.useWorldSpace;
    data->particleCount = int32_t(count);
    data->particles = copy;
    memcpy(static_cast<void*>(copy), particles.data(), count * sizeof(Particle));
    data->uvRectCount = m_UVRectCount;
    data->uvRects = rects;
    if (rects != nullptr)
        memcpy(rects, m_UVRects, size_t(m_UVRectCount) * sizeof(Rectf));

    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(data);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawLegacyParticleNode);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseLegacyParticleNode);
    return index;
}

void DrawLegacyParticleNode(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int)
{
    GfxDevice* device = GetGfxDevice();
    const RenderNode& node = queue.GetNode(nodeIndex);
    const ParticleRenderNodeData* data =
        reinterpret_cast<const ParticleRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (device == nullptr || data == nullptr || data->particleCount <= 0)
        return;
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    const uint32_t vertexCount = uint32_t(data->particleCount) * 4u;
    DynamicGeometryChunk chunk = {};
    if (geometry == nullptr ||
        !geometry->BeginWrite(sizeof(LegacyParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk) ||
        chunk.vertices == nullptr)
        return;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool swapRedBlue = caps != nullptr && caps->hasBGRAVertexColors;
    const bool written = GenerateLegacyParticleGeometry(static_cast<LegacyParticleVertex*>(chunk.vertices), *data,
                                                        data->particles, data->uvRects, swapRedBlue);
    geometry->EndWrite(chunk, written ? vertexCount : 0, 0);
    if (!written)
        return;
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    if (node.block.customProperties != nullptr)
        device->SetShaderPropertiesShared(*node.block.customProperties);
    geometry->DrawChunk(chunk, channels, kLegacyParticleVertexChannels, LegacyParticleRendering::ParticleDeclaration(channels),
                        nullptr, 0);
}

void ReleaseLegacyParticleNode(RenderNodeQueue& queue, int nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    ParticleRenderNodeData* data = reinterpret_cast<ParticleRenderNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    if (data == nullptr)
        return;
    FreeWithLabel(data->particles, kMemTempJobAlloc);
    data->particles = nullptr;
    data->particleCount = 0;
}
