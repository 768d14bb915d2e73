#include "Runtime/Camera/SceneCulling/RendererBase.h"

#include "Runtime/Allocator/Pools/PageAllocator.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"
#include "Runtime/Camera/SceneCulling/RendererMessages.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/SimdKernels.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/CountedReferenceRun.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>

#if ZANTH_MATH_SSE
#include <emmintrin.h>
#endif

static_assert(offsetof(RendererBlock, worldMatrix) == 0, "the node copy starts at the world matrix");
static_assert(offsetof(RenderNode, block) == 0, "a node begins with the renderer's block");

namespace
{
constexpr Vector4f kDefaultLightmapST(1.0f, 1.0f, 0.0f, 0.0f);
constexpr size_t kMinimumScratchPage = 32768;
// Installed by the node queue and the render manager; see RendererBase.h.
RenderNodeFillFunction g_DefaultRenderNodeFill = nullptr;
WillRenderCameraQuery g_WillRenderCameraQuery = nullptr;

void ReleaseNodeMaterials(RenderNode& node, int count, CountedReferenceTakeRun<SharedMaterialData>* run)
{
    for (int i = 0; i < count; ++i)
    {
        SharedMaterialData* data = node.materials[i].sharedMaterialData;
        if (data != nullptr && (run == nullptr || !run->Return(data)))
            data->Release();
    }
    node.materials = nullptr;
    node.materialCount = 0;
}

// Shared by both material fills; false only when allowLoadAndRebuild is off and a material is not
// ready.
bool FillMaterials(RendererBase& renderer, PageBlockWriter& scratch, RenderNode& node, bool allowLoadAndRebuild,
                   CountedReferenceTakeRun<SharedMaterialData>* run)
{
    const int count = renderer.GetMaterialCount();
    node.materialCount = count;
    node.materials = nullptr;
    if (count <= 0)
        return true;
    RenderNodeMaterial* materials =
        static_cast<RenderNodeMaterial*>(AllocateFromPageBlock(scratch, sizeof(RenderNodeMaterial) * static_cast<size_t>(count)));
    if (materials == nullptr)
    {
        node.materialCount = 0;
        return false;
    }
    node.materials = materials;
    for (int i = 0; i < count; ++i)
    {
        if (AcquireRenderNodeMaterial(renderer.GetMaterial(i), allowLoadAndRebuild, materials[i], run) ==
            kRenderNodeMaterialNotReady)
        {
            ReleaseNodeMaterials(node, i, run);
            return false;
        }
    }
    return true;
}
}

namespace
{
// Every renderer starts from the default block of its type: constant data, zeroed padding
// included, copied whole into each new renderer, which costs one-frame renderers much less than
// clearing the block and writing its defaults one by one. The type is part of the copied bytes, so
// the type byte's word is written once: a later narrow read of the type and flag bytes (the
// initialisation of intermediate renderers) is then served from that one store instead of waiting
// for two to reach the cache.
constexpr RendererBlock MakeDefaultRendererBlock(uint8_t type)
{
    RendererBlock block{};
    block.worldMatrix = Matrix4x4f::kIdentity;
    block.prevWorldMatrix = Matrix4x4f::kIdentity;
    block.sortingKey = 0x80008000u;
    block.lightmapST = kDefaultLightmapST;
    block.realtimeLightmapST = kDefaultLightmapST;
    block.lightmapIndex = kNoLightmapIndex;
    block.realtimeLightmapIndex = kNoLightmapIndex;
    block.lightProbeIndex = -1;
    block.rendererType = type;
    block.castShadows = 1;
    block.receiveShadows = 1;
    block.motionVectors = 1;
    return block;
}

struct DefaultRendererBlocks
{
    // Each block starts on 16 bytes for the copy's aligned loads.
    struct alignas(16) Block
    {
        RendererBlock block;
    };
    Block blocks[kRendererTypeCount];

    constexpr DefaultRendererBlocks() : blocks{}
    {
        for (int type = 0; type < kRendererTypeCount; ++type)
            blocks[type].block = MakeDefaultRendererBlock(static_cast<uint8_t>(type));
    }
    const unsigned char* Get(int type) const { return reinterpret_cast<const unsigned char*>(&blocks[type].block); }
};

// Constant-initialised: no start-up work and no first-use test in the constructor.
constexpr DefaultRendererBlocks kDefaultRendererBlocks;

// Bytes [begin, end) of the block from a default block.
inline void CopyRendererBlockRange(RendererBlock& target, const unsigned char* source, size_t begin, size_t end)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&target) + begin;
    source += begin;
    const size_t count = end - begin;
#if ZANTH_MATH_SSE
    // Sixteen bytes at a time: a library copy of this size starts slower than it runs.
#pragma GCC unroll 32
    for (size_t i = 0; i < count / 16; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16 * i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * i)));
    memcpy(bytes + count / 16 * 16, source + count / 16 * 16, count % 16);
#else
    memcpy(bytes, source, count);
#endif
}

// Type values no renderer kind uses take the first block and their own type bits.
inline const unsigned char* DefaultRendererBlockFor(uint8_t type)
{
    return kDefaultRendererBlocks.Get(type < kRendererTypeCount ? type : 0);
}
} // namespace

RendererBase::RendererBase(uint8_t rendererType) : m_TransformDirty(1), m_BoundsDirty(1), m_LightProbeVolumeOverride(0), m_ProbeAnchor(0)
{
    const uint8_t type = rendererType & 63;
    CopyRendererBlockRange(m_RendererData, DefaultRendererBlockFor(type), 0, sizeof(RendererBlock));
    if (type >= kRendererTypeCount)
        m_RendererData.rendererType = type;
}

// The constructor for kinds that write the transform skips the world matrix and, after the
// previous matrix, both boxes: the block must keep them in that order.
static_assert(offsetof(RendererBlock, prevWorldMatrix) == offsetof(RendererBlock, worldMatrix) + sizeof(Matrix4x4f) &&
                  offsetof(RendererBlock, worldAABB) == offsetof(RendererBlock, prevWorldMatrix) + sizeof(Matrix4x4f) &&
                  offsetof(RendererBlock, localAABB) == offsetof(RendererBlock, worldAABB) + sizeof(AABB) &&
                  offsetof(RendererBlock, transformType) == offsetof(RendererBlock, localAABB) + sizeof(AABB),
              "the world matrix, the previous matrix and the two boxes lead the block in that order");

RendererBase::RendererBase(uint8_t rendererType, TransformWrittenByKind)
    : m_TransformDirty(1), m_BoundsDirty(1), m_LightProbeVolumeOverride(0), m_ProbeAnchor(0)
{
    const uint8_t type = rendererType & 63;
    const unsigned char* source = DefaultRendererBlockFor(type);
    CopyRendererBlockRange(m_RendererData, source, offsetof(RendererBlock, prevWorldMatrix),
                           offsetof(RendererBlock, prevWorldMatrix) + sizeof(Matrix4x4f));
    CopyRendererBlockRange(m_RendererData, source, offsetof(RendererBlock, transformType), sizeof(RendererBlock));
    if (type >= kRendererTypeCount)
        m_RendererData.rendererType = type;
}

int RendererBase::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    const RenderNodeFillFunction fill = __atomic_load_n(&g_DefaultRenderNodeFill, __ATOMIC_RELAXED);
    return fill != nullptr ? fill(queue, request) : -1;
}

void SetDefaultRenderNodeFill(RenderNodeFillFunction fill)
{
    __atomic_store_n(&g_DefaultRenderNodeFill, fill, __ATOMIC_RELAXED);
}

void SetWillRenderCameraQuery(WillRenderCameraQuery query)
{
    g_WillRenderCameraQuery = query;
}

void RendererBase::InvokeWillRenderCallbacks()
{
    const auto& list = GetEngineCallbackLists().rendererTypeCallbacks[m_RendererData.rendererType % kRendererTypeCount];
    if (list.IsEmpty())
        return;
    const Matrix4x4f identity = Matrix4x4f::kIdentity;
    const Matrix4x4f* worldToCamera = &identity;
    Camera* camera = g_WillRenderCameraQuery != nullptr ? g_WillRenderCameraQuery(worldToCamera) : nullptr;
    if (camera == nullptr)
        worldToCamera = &identity;
    RendererBase* self = this;
    list.Invoke(&self, 1, camera, worldToCamera);
}

void RendererBase::RefreshTransformInfoIfDirty()
{
    if (!HasDirtyTransformInfo())
        return;
    UpdateTransformInfo();
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

const AABB& RendererBase::GetWorldAABB()
{
    RefreshTransformInfoIfDirty();
    return m_RendererData.worldAABB;
}

const AABB& RendererBase::GetLocalAABB()
{
    RefreshTransformInfoIfDirty();
    return m_RendererData.localAABB;
}

const Matrix4x4f& RendererBase::GetWorldMatrix()
{
    RefreshTransformInfoIfDirty();
    return m_RendererData.worldMatrix;
}

int RendererBase::GetLightmapIndex(int which) const
{
    const uint16_t index = which == 0 ? m_RendererData.lightmapIndex : m_RendererData.realtimeLightmapIndex;
    return index == kNoLightmapIndex ? -1 : index;
}

void RendererBase::SetLightmapIndex(int value, int which)
{
    uint16_t stored = kNoLightmapIndex;
    if (value != -1)
    {
        if (static_cast<uint32_t>(value) > kMaxLightmapIndex)
        {
            const std::string message = FormatString(kLightmapIndexTooLargeMessage, static_cast<int>(kMaxLightmapIndex));
            EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetRendererInstanceID(), 0, 0);
        }
        else
            stored = static_cast<uint16_t>(value);
    }
    if (which == 0)
        m_RendererData.lightmapIndex = stored;
    else
        m_RendererData.realtimeLightmapIndex = stored;
}

void RendererBase::SetLightmapST(const Vector4f& scaleOffset, int which)
{
    (which == 0 ? m_RendererData.lightmapST : m_RendererData.realtimeLightmapST) = scaleOffset;
}

const Vector4f& RendererBase::GetLightmapST(int which) const
{
    return which == 0 ? m_RendererData.lightmapST : m_RendererData.realtimeLightmapST;
}

void* AllocateFromPageBlock(PageBlockWriter& scratch, size_t bytes)
{
    const size_t aligned = (scratch.m_Used + 15) & ~size_t(15);
    if (scratch.m_Data == nullptr || aligned + bytes > scratch.m_Capacity)
    {
        scratch.PageAllocatorReset(bytes > kMinimumScratchPage ? bytes : kMinimumScratchPage);
        if (scratch.m_Data == nullptr)
            return nullptr;
        scratch.m_Used = bytes;
        return scratch.m_Data;
    }
    scratch.m_Used = aligned + bytes;
    return scratch.m_Data + aligned;
}

void CopyRendererToRenderNode(RendererBase& renderer, float lodFade, RenderNode& node)
{
    node.kindData = 0;
    node.sortingDistanceBias = 0.0f;
    node.sortValue = 0;
    node.kindWords[5] = 0;
    node.lightProbeProxyVolumeIndex = -1;
    node.reflectionProbeAnchorIndex = -1;
    memcpy(static_cast<void*>(&node.block), &renderer.GetRendererData(), kRendererBlockCopySize);
    if (ShaderPropertySheet* sheet = renderer.GetRendererData().customProperties)
    {
        sheet->AddRef();
        node.customPropertiesHash = sheet->GetHash();
        node.customPropertiesLayoutHash = sheet->GetLayoutHash();
    }
    else
    {
        node.customPropertiesHash = 0;
        node.customPropertiesLayoutHash = 0;
    }
    node.nodeKind = kRenderNodeKindRenderer;
    node.lodFade = lodFade;
    node.layer = renderer.GetLayer();
    const uint8_t type = renderer.GetRendererType();
    node.instanceID = type >= kRendererTypeMesh && type <= kRendererTypeBillboard ? renderer.GetRendererInstanceID() : 0;
    node.renderer = &renderer;
}

void FillRenderNodeMaterials(RendererBase& renderer, PageBlockWriter& scratch, RenderNode& node)
{
    FillMaterials(renderer, scratch, node, true, nullptr);
}

bool FillRenderNodeMaterialsNoRebuild(RendererBase& renderer, PageBlockWriter& scratch, RenderNode& node,
                                      CountedReferenceTakeRun<SharedMaterialData>* run)
{
    return FillMaterials(renderer, scratch, node, false, run);
}

void DisableRenderNodeProbes(RenderNode& node)
{
    node.block.reflectionProbeUsage = 0;
    node.block.lightProbeUsage = 0;
    node.lightProbeProxyVolumeIndex = -1;
    node.reflectionProbeAnchorIndex = -1;
}
