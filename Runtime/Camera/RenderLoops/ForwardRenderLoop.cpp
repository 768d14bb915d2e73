#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include "Runtime/Camera/RenderLoops/RenderPaths.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/Rendering/CameraShadowCulling.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/CountingSortPass.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The render path groups of the sub-shader choice.
constexpr int kPathGroupVertexLit = 0;
constexpr int kPathGroupVertexLitLightmapped = 1;
constexpr int kPathGroupForward = 2;
constexpr uint16_t kForwardNoLightmap = 0xFFFF;
constexpr uint16_t kForwardNoLightmapAlternate = 0xFFFE;
constexpr float kFadeTolerance = 1e-6f;
constexpr int kStackPassPointerBytes = 2000;
// How many passes ahead a render job asks for a pass's object, its node and light block, and its
// material slot.
constexpr int kPassObjectPrefetchDistance = 32;
constexpr int kPassNodePrefetchDistance = 16;
constexpr int kPassMaterialPrefetchDistance = 8;

bool IsLightmapped(const RenderNode& node)
{
    return node.block.lightmapIndex != kForwardNoLightmap && node.block.lightmapIndex != kForwardNoLightmapAlternate;
}

const ForwardLightsBlock& LightBlockOf(const ForwardRenderLoop& loop, int objectIndex)
{
    return *reinterpret_cast<const ForwardLightsBlock*>(loop.lightBlocks.data() + loop.lightBlockOffsets[objectIndex]);
}

// Asks for the lines of a node that a render job and the batch renderer read: from the transform
// type to the kind words, past the world matrices (which the batch's draws read much later). A
// node spans seven lines, and asking for all of them took a tenth of the job's time.
// Written out and inlined on purpose: a call of a function of prefetches alone would be dropped.
constexpr size_t kJobNodeBytesBegin = offsetof(RenderNode, block.transformType);
constexpr size_t kJobNodeBytesEnd = offsetof(RenderNode, kindWords) + sizeof(RenderNode::kindWords);
static_assert(kJobNodeBytesEnd - kJobNodeBytesBegin <= 4 * 64, "five addresses 64 bytes apart cover the bytes");
__attribute__((always_inline)) inline void PrefetchNodeReadByJob(const RenderNode& node)
{
    const char* bytes = reinterpret_cast<const char*>(&node);
    __builtin_prefetch(bytes + kJobNodeBytesBegin);
    __builtin_prefetch(bytes + kJobNodeBytesBegin + 64);
    __builtin_prefetch(bytes + kJobNodeBytesBegin + 128);
    __builtin_prefetch(bytes + kJobNodeBytesBegin + 192);
    __builtin_prefetch(bytes + kJobNodeBytesEnd - 1);
}

const RenderNode& NodeOf(const ForwardRenderLoop& loop, const ForwardPass& pass)
{
    return loop.context->mainQueue->GetNode(static_cast<int>(loop.objects[pass.objectIndex].nodeIndex));
}

// The loop's opaque orders go into the camera's room for them where it has one; the room grows to
// the frame's objects, one pass an object, and more passes move into job memory.
void TakeOpaqueOrderRoom(ForwardRenderLoop& loop, RenderLoop* camera, size_t objectCount)
{
    static_assert(sizeof(ForwardOpaqueOrder) == kForwardOpaqueOrderWords * sizeof(uint64_t) &&
                      alignof(ForwardOpaqueOrder) == alignof(uint64_t),
                  "an order is its words");
    const size_t words = objectCount * kForwardOpaqueOrderWords;
    dynamic_array<uint64_t>* room = camera != nullptr ? &camera->GetOpaqueOrderRoom() : nullptr;
    if (room != nullptr && room->size() < words)
        room->resize_uninitialized(words);
    if (room == nullptr || room->size() < words)
    {
        loop.opaqueOrders.reserve(objectCount);
        return;
    }
    loop.opaqueOrders.assign_external(reinterpret_cast<ForwardOpaqueOrder*>(room->data()), 0,
                                      room->size() / kForwardOpaqueOrderWords);
}

void ClearShadowKeywords(ShaderPassContext& state)
{
    ::ClearShadowKeywords(state.globalKeywords);
}

constexpr float kReceiverBoundsMargin = 0.01f;

bool CastsShadows(const ActiveLight& light)
{
    return light.shadowCullIndex >= 0 && light.lightData != nullptr && light.lightData->m_Shadows.m_Type != kShadowsNone;
}

// Whether a node's centre lies where shadows are drawn at all.
bool InShadowRange(const ForwardRenderLoop& loop, const RenderNode& node)
{
    return loop.cullData != nullptr && loop.shadowCull.IsInShadowRange(AABB(node.block.worldAABB.m_Center, Vector3f::kZero));
}

ForwardShadowedLight* FindShadowRecord(ForwardRenderLoop& loop, const ActiveLight* light)
{
    if (loop.mainLightShadow.light == light)
        return &loop.mainLightShadow;
    for (ForwardShadowedLight& record : loop.shadowedLights)
        if (record.light == light)
            return &record;
    return nullptr;
}

void GrowShadowReceivers(ForwardRenderLoop& loop, const ActiveLight& light, const AABB& bounds)
{
    if (ForwardShadowedLight* record = FindShadowRecord(loop, &light))
    {
        record->receiverBounds.Encapsulate(MinMaxAABB(bounds));
        return;
    }
    if (loop.mainLightShadow.light == nullptr)
    {
        loop.mainLightShadow = ForwardShadowedLight{};
        loop.mainLightShadow.light = &light;
        loop.mainLightShadow.worldToShadow = Matrix4x4f::kIdentity;
        loop.mainLightShadow.receiverBounds = MinMaxAABB(bounds);
        return;
    }
    AddShadowedLightJob(bounds.m_Center, bounds.m_Extent, light, loop.context->worldToCamera, loop.shadowDistance,
                        loop.shadowedLights);
}

ShaderTextureBinding DescribeShadowMap(const RenderTexture& map)
{
    ShaderTextureBinding binding = {};
    binding.textureID = static_cast<int32_t>(map.GetTextureID());
    binding.dimension = map.GetDimension();
    const float width = static_cast<float>(map.GetDataWidth());
    const float height = static_cast<float>(map.GetDataHeight());
    binding.texelSize[0] = 1.0f / width;
    binding.texelSize[1] = 1.0f / height;
    binding.texelSize[2] = width;
    binding.texelSize[3] = height;
    binding.hdrDecode[0] = 1.0f;
    binding.hdrDecode[1] = 1.0f;
    return binding;
}

constexpr int kSinglePassStereoMode = 1;

bool TierUsesScreenSpaceShadows()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return caps != nullptr && settings != nullptr && settings->GetTierSettings(caps->activeTier).useCascadedShadowMaps;
}

// A light found in the camera's cache takes that map; the others start their shadow job. The main
// light keeps its record only when it has one or the other.
void SetupShadowedLight(ForwardRenderLoop& loop, ForwardShadowedLight& record)
{
    ShadowMapCache* cache = loop.context->shadowCache;
    CachedShadowMap* cached = cache != nullptr ? cache->Find(record.light->lightData->m_LightInstanceID) : nullptr;
    if (cached != nullptr && cached->shadowMap != nullptr)
    {
        record.cached = cached;
        record.shadowMap = cached->shadowMap;
        record.texture = DescribeShadowMap(*cached->shadowMap);
        record.worldToShadow = cached->worldToShadow[0];
        // A directional light's cached map is the screen-space term its collection left.
        record.screenSpace = record.light->type == kLightDirectional && TierUsesScreenSpaceShadows();
        return;
    }
    const Vector3f margin(kReceiverBoundsMargin, kReceiverBoundsMargin, kReceiverBoundsMargin);
    record.receiverBounds.min -= margin;
    record.receiverBounds.max += margin;
    record.job = StartShadowMapJob(*loop.cullData, *record.light, record.receiverBounds);
}

void SetupShadowedLights(ForwardRenderLoop& loop)
{
    if (loop.mainLightShadow.light != nullptr)
    {
        SetupShadowedLight(loop, loop.mainLightShadow);
        if (loop.mainLightShadow.cached == nullptr && loop.mainLightShadow.job == nullptr)
            loop.mainLightShadow.light = nullptr;
    }
    for (ForwardShadowedLight& record : loop.shadowedLights)
        SetupShadowedLight(loop, record);
}

// The cascades of a directional light resolved against the camera's depth texture into a screen-sized
// shadow term; the cascaded map goes back to the pool outside stereo. Null when it cannot be made.
RenderTexture* CollectScreenSpaceShadows(ForwardRenderLoop& loop, ForwardShadowedLight& record, const ShadowMapJob& job,
                                         ShaderPassContext& state)
{
    Camera& camera = *loop.context->camera;
    GfxDevice& device = *GetGfxDevice();
    SharedLightData& light = *record.light->lightData;
    camera.SetupRenderWithParams(state, camera.GetRenderingParams(), 0);
    const int stereoMode = device.GetStereoMode();
    if (stereoMode == kSinglePassStereoMode)
        device.SetStereoMode(0);
    SetForwardShadowReceiverParams(device, loop.shadowFade, light, record.texture, record.worldToShadow, state);
    SetCascadeShaderParams(device, state.globalKeywords, job.worldToShadow, job.splitCount, job.splitDistances,
                           job.splitSpheres);
    RenderTexture* screenSpace = RenderScreenSpaceShadowMap(camera, light, record.shadowMap, light.m_Shadows.m_Type,
                                                            loop.shadowProjection, state);
    if (stereoMode == kSinglePassStereoMode)
        device.SetStereoMode(stereoMode);
    return screenSpace;
}

void RenderLightShadows(ForwardRenderLoop& loop, ForwardShadowedLight& record, ShaderPassContext& state)
{
    const SharedLightData& light = *record.light->lightData;
    const bool soft = (loop.flags & kForwardLoopSoftShadows) != 0;
    SetShadowKeywords(state.globalKeywords, light.m_Type, light.m_Shadows.m_Type, loop.shadowProjection, false, soft);
    if (record.cached != nullptr)
        return;
    RenderTexture* map =
        RenderShadowMapForCamera(*loop.context->camera, *loop.context, loop.context->stereo, *record.job, state);
    if (map == nullptr)
        return;
    const ShadowMapJob& job = *record.job;
    record.shadowMap = map;
    record.texture = DescribeShadowMap(*map);
    record.worldToShadow = job.worldToShadow[0];
    if (light.m_Type == kLightDirectional && TierUsesScreenSpaceShadows())
    {
        map = CollectScreenSpaceShadows(loop, record, job, state);
        record.shadowMap = map;
        record.screenSpace = map != nullptr;
        if (map == nullptr)
        {
            // The collection handed the cascaded map back: the light has no shadow texture.
            record.texture = ShaderTextureBinding{};
            return;
        }
        record.texture = DescribeShadowMap(*map);
    }
    ShadowMapCache* cache = loop.context->shadowCache;
    if (cache == nullptr || loop.context->stereo)
    {
        record.ownsTexture = true;
        return;
    }
    CachedShadowMap cached;
    cached.shadowMap = map;
    for (int i = 0; i < 4; ++i)
    {
        cached.worldToShadow[i] = job.worldToShadow[i];
        cached.splitSpheres[i][0] = job.splitSpheres[i].x;
        cached.splitSpheres[i][1] = job.splitSpheres[i].y;
        cached.splitSpheres[i][2] = job.splitSpheres[i].z;
        cached.splitSpheres[i][3] = job.splitSpheres[i].w;
    }
    for (int i = 0; i < 5; ++i)
        cached.splitDistances[i] = job.splitDistances[i];
    cached.cascadeCount = job.splitCount;
    CachedShadowMap& stored = cache->Insert(cached, light.m_LightInstanceID);
    if (stored.shadowMap != map)
        record.ownsTexture = true;
    else
        record.cached = &stored;
}

void RenderShadowMaps(ForwardRenderLoop& loop, ShaderPassContext& state, GfxDevice& device)
{
    ClearShadowKeywords(state);
    const QualitySettings* quality = GetQualitySettingsOrNull();
    if (quality != nullptr &&
        SoftCascadedShadowsAllowed(quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance))
        loop.flags |= kForwardLoopSoftShadows;
    if (loop.mainLightShadow.light != nullptr || !loop.shadowedLights.empty())
        loop.flags |= kForwardLoopShadows;
    Camera& camera = *loop.context->camera;
    Vector4f fadeCenter;
    float distance = 0.0f;
    float radius = 0.0f;
    GetShadowFadeCenterAndType(camera, fadeCenter, distance, radius);
    device.GetBuiltinVector(kBuiltinVectorShadowFadeCenterAndType) = fadeCenter;
    loop.shadowFade = ForwardShadowFade{camera.GetFar(), distance, radius};
    bool any = false;
    if (loop.mainLightShadow.light != nullptr)
    {
        RenderLightShadows(loop, loop.mainLightShadow, state);
        any = true;
    }
    for (ForwardShadowedLight& record : loop.shadowedLights)
        if (record.cached != nullptr || record.job != nullptr)
        {
            RenderLightShadows(loop, record, state);
            any = true;
        }
    if (any)
    {
        camera.SetupRenderWithParams(state, camera.GetRenderingParams(), kRenderBindTarget);
        ClearShadowKeywords(state);
    }
}

void ReleaseShadowRecord(ForwardShadowedLight& record)
{
    if (record.job != nullptr)
    {
        record.job->Release();
        record.job = nullptr;
    }
    if (record.ownsTexture && record.shadowMap != nullptr)
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->Release(record.shadowMap);
    record.ownsTexture = false;
    record.shadowMap = nullptr;
}

// The receiver values and keywords of a light whose shadows the object receives; the keywords
// cleared otherwise.
void SetupReceiverShadows(const ForwardRenderLoop& loop, const ActiveLight* light, bool receives,
                          ShaderPassContext& state, GfxDevice& device)
{
    const ForwardShadowedLight* record = receives ? FindForwardShadowTexture(loop, light) : nullptr;
    if (record == nullptr)
    {
        ClearShadowKeywords(state);
        return;
    }
    const SharedLightData& data = *light->lightData;
    SetForwardShadowReceiverParams(device, loop.shadowFade, data, record->texture, record->worldToShadow, state);
    SetShadowKeywords(state.globalKeywords, data.m_Type, data.m_Shadows.m_Type, loop.shadowProjection,
                      record->screenSpace, (loop.flags & kForwardLoopSoftShadows) != 0);
}

// The sub-shader an object draws with; -1 when it has none for its path. vertexLit is set when the
// vertex-lit sub-shader was taken.
int ChooseSubShader(const ParsedShader& parsed, int32_t path, bool lightmapped, bool& vertexLit)
{
    vertexLit = false;
    if (path != kRenderingPathVertexLit)
    {
        const int forward = parsed.pathSubShaders[kPathGroupForward];
        if (forward >= 0 && forward < parsed.GetSubShaderCount())
            return forward;
    }
    vertexLit = true;
    const int index = parsed.pathSubShaders[lightmapped ? kPathGroupVertexLitLightmapped : kPathGroupVertexLit];
    return index >= 0 && index < parsed.GetSubShaderCount() ? index : -1;
}

bool SelectsPass(int lightMode, bool vertexLit, bool lightmapped, bool rgbm, bool hasAdditionalLights)
{
    if (lightMode == kPassAlways)
        return true;
    if (!vertexLit)
        return lightMode == kPassForwardBase || (lightMode == kPassForwardAdd && hasAdditionalLights);
    if (!lightmapped)
        return lightMode == kPassVertex;
    return lightMode == (rgbm ? kPassVertexLMRGBM : kPassVertexLM);
}

// Spot lights without a cookie sample the scene's spot cookie, point lights the attenuation ramp.
void FillForwardLightTextures(ForwardLightTextures& out)
{
    out.spotCookie = nullptr;
    out.attenuation = nullptr;
    const RenderSettings* settings = GetRenderSettings();
    if (const Texture2D* cookie = settings != nullptr ? settings->GetSpotCookie() : nullptr)
    {
        DescribeTextureForShaderProperty(*cookie, false, out.spotCookieBinding);
        out.spotCookie = &out.spotCookieBinding;
    }
    if (const Texture2D* attenuation = GetAttenuationTexture())
    {
        DescribeTextureForShaderProperty(*attenuation, false, out.attenuationBinding);
        out.attenuation = &out.attenuationBinding;
    }
}

uint32_t LightmapPair(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.block.lightmapIndex) << 16) | node.block.realtimeLightmapIndex;
}

uint8_t DistanceByte(float distance)
{
    uint32_t bits;
    memcpy(&bits, &distance, sizeof(bits));
    return static_cast<uint8_t>(bits >> 24);
}

struct SortJobData
{
    ForwardRenderLoop* loop;
};

// What the two orders compare of one pass, read once per pass: comparing these instead of reaching
// through the object into its node at every comparison keeps the sort within a few cache lines.
// The pass rides along, so the sorted keys are the sorted passes.
struct ForwardPassSortKeys
{
    ForwardPass pass;
    uint32_t sortingKey;
    uint32_t materialSortKey;
    uint32_t batchingKey;
    uint32_t lightmapPair;
    uint32_t kindData;
    float sortingDistance;
    int16_t renderQueue;
    int16_t materialIndex;
    uint16_t sortValue;
    uint16_t staticBatchFirstSubMesh;
    uint8_t distanceByte;
    bool firstOfObject;
    bool staticBatch;
};

ForwardPassSortKeys MakeSortKeys(const ForwardRenderLoop& loop, const ForwardPass& pass);
bool TransparentKeysLess(bool frontToBack, const ForwardPassSortKeys& a, const ForwardPassSortKeys& b);

using OpaquePassOrder = ForwardOpaqueOrder;
constexpr int kOpaqueOrderWords = kForwardOpaqueOrderWords;

// Writes in place: the sort fills a whole array of them, which a returned copy would pass through
// the stack. The first form takes the pass's object and node at hand, as the selection has them.
void FillOpaqueOrderOf(bool frontToBack, const RenderObject& object, const RenderNode& node, const ForwardPass& pass,
                       OpaquePassOrder& order);
void FillOpaquePassOrder(const ForwardRenderLoop& loop, const ForwardPass& pass, OpaquePassOrder& order)
{
    FillOpaqueOrderOf(loop.frontToBack, loop.objects[pass.objectIndex], NodeOf(loop, pass), pass, order);
}

inline bool OpaqueOrderLess(const OpaquePassOrder& a, const OpaquePassOrder& b)
{
    for (int i = 0; i < kOpaqueOrderWords; ++i)
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i];
    return false;
}

// Whether a, selected at aPlace, goes before b, selected at bPlace, in the sorted passes: by the
// order, and where the order finds them alike by the place, as the stable sort leaves them. The
// first word that differs decides; it is found from the bytes of both orders compared at once,
// since a frame's neighbours mostly agree up to the distance words, which a walk word by word
// reached only after four compares.
inline bool OpaqueSortedBefore(const OpaquePassOrder& a, uint32_t aPlace, const OpaquePassOrder& b, uint32_t bPlace)
{
#if defined(__SSE2__)
    static_assert(sizeof(OpaquePassOrder) == 48, "three 16-byte halves of two words each");
    const __m128i* left = reinterpret_cast<const __m128i*>(a.words);
    const __m128i* right = reinterpret_cast<const __m128i*>(b.words);
    const uint64_t equal0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(left), _mm_loadu_si128(right))));
    const uint64_t equal1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(left + 1), _mm_loadu_si128(right + 1))));
    const uint64_t equal2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(left + 2), _mm_loadu_si128(right + 2))));
    const uint64_t differing = ~(equal0 | (equal1 << 16) | (equal2 << 32)) & ((uint64_t{1} << 48) - 1);
    if (differing == 0)
        return aPlace < bPlace;
    const int word = __builtin_ctzll(differing) >> 3;
    return a.words[word] < b.words[word];
#else
    for (int i = 0; i < kOpaqueOrderWords; ++i)
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i];
    return aPlace < bPlace;
#endif
}

void SortOpaquePasses(ForwardRenderLoop& loop);
// The radix sort of the selected passes by their orders; the places it gave into kept, when given.
void SortOpaqueOrders(ForwardRenderLoop& loop, dynamic_array<uint32_t>* kept);
void SortTransparentPasses(ForwardRenderLoop& loop);

void SortPasses(void* userData)
{
    SortForwardPasses(*static_cast<ForwardRenderLoop*>(userData));
}

void SelectPasses(ForwardRenderLoop& loop, const SharedRenderData& shared, int32_t path, int pixelLightCount, bool rgbm,
                  bool softVegetation);

// A light block made for one node and taken by the nodes after it that are alike in all the block
// is made from: the node's flags and its list of lights (each light's index and importance, to the
// bit), with nothing of where the node is. That holds while every active light is directional
// (what a directional light adds to the SH, and its importance, are the same everywhere), the
// node's layer is one that every light's culling mask takes (the main light is then the same) and
// the node takes no light probes (whose SH are the node's own).
struct SharedLightBlock
{
    uint32_t objectFlags;
    bool filterOffscreen;
    const PerObjectLightEntry* lights;
    int32_t lightCount;
    uint32_t offset;
};
// A frame's nodes mostly have one set of flags; a few more are kept, the rest make their own.
constexpr int kSharedLightBlocks = 4;

// The layers every active light's culling mask takes, when every active light is directional;
// 0 otherwise, and with no lights every layer.
uint32_t LayersSharingLightBlocks(const ActiveLights& lights)
{
    uint32_t layers = ~0u;
    for (const ActiveLight& light : lights.lights)
    {
        if (light.type != kLightDirectional)
            return 0;
        layers &= light.cullingMask;
    }
    return layers;
}

inline bool SameLightList(const SharedLightBlock& block, const PerObjectLightEntry* lights, int32_t count)
{
    if (block.lightCount != count)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (block.lights[i].lightIndex != lights[i].lightIndex ||
            std::memcmp(&block.lights[i].importance, &lights[i].importance, sizeof(float)) != 0)
            return false;
    return true;
}
inline bool TakesSharedBlock(const SharedLightBlock& block, uint32_t objectFlags, bool filterOffscreen,
                             const PerObjectLightEntry* lights, int32_t count)
{
    return block.objectFlags == objectFlags && block.filterOffscreen == filterOffscreen &&
           SameLightList(block, lights, count);
}
void AssignCustomNodeRanges(ForwardRenderLoop& loop, ForwardRenderJobData* const* jobs, int jobCount);
void DispatchRenderJobs(ForwardRenderLoop& loop, bool opaque);
ForwardPassSortKeys MakeSortKeys(const ForwardRenderLoop& loop, const ForwardPass& pass)
{
    const RenderObject& object = loop.objects[pass.objectIndex];
    const RenderNode& node = NodeOf(loop, pass);
    ForwardPassSortKeys keys;
    keys.pass = pass;
    keys.sortingKey = node.block.sortingKey;
    keys.materialSortKey = object.materialSortKey;
    keys.batchingKey = object.batchingKey;
    keys.lightmapPair = LightmapPair(node);
    keys.kindData = node.kindData;
    keys.sortingDistance = object.sortingDistance;
    keys.renderQueue = object.renderQueue;
    keys.materialIndex = object.materialIndex;
    keys.sortValue = node.sortValue;
    keys.staticBatchFirstSubMesh = node.block.staticBatchFirstSubMesh;
    keys.distanceByte = DistanceByte(object.sortingDistance);
    keys.firstOfObject = (pass.flags & kForwardPassFirstOfObject) != 0;
    keys.staticBatch = node.block.staticBatchSubMeshCount != 0;
    return keys;
}

// The keys both orders share after their own leading ones: an object's first pass, static batches
// together (decided there), then front to back where the device wants it, lightmaps, pass, material
// and pass index. Whether they decide; less then says whether a goes first.
bool DecideSharedPassKeys(bool frontToBack, const ForwardPassSortKeys& a, const ForwardPassSortKeys& b, bool& less)
{
    if (a.firstOfObject != b.firstOfObject)
        less = a.firstOfObject;
    else if (a.staticBatch != b.staticBatch)
        less = a.staticBatch;
    else if (a.staticBatch)
    {
        if (a.materialSortKey != b.materialSortKey)
            less = a.materialSortKey < b.materialSortKey;
        else if (a.kindData != b.kindData)
            less = a.kindData < b.kindData;
        else
            less = a.staticBatchFirstSubMesh < b.staticBatchFirstSubMesh;
    }
    else if (frontToBack && a.distanceByte != b.distanceByte)
        less = a.distanceByte < b.distanceByte;
    else if (a.lightmapPair != b.lightmapPair)
        less = a.lightmapPair < b.lightmapPair;
    else if (a.pass.pass != b.pass.pass)
        less = reinterpret_cast<uintptr_t>(a.pass.pass) < reinterpret_cast<uintptr_t>(b.pass.pass);
    else if (a.materialSortKey != b.materialSortKey)
        less = a.materialSortKey < b.materialSortKey;
    else if (a.pass.GetPassIndex() != b.pass.GetPassIndex())
        less = a.pass.GetPassIndex() < b.pass.GetPassIndex();
    else
        return false;
    return true;
}

// A float's bits as an unsigned key in the float's order; both zeros give the key of +0, as they
// compare equal. A NaN, which compares with nothing, takes a place of its own above +inf (a sign
// bit clear) or below -inf, so the order stays a strict weak one.
uint32_t FloatOrderKey(float value)
{
    const float canonical = value + 0.0f;
    uint32_t bits;
    memcpy(&bits, &canonical, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// What a pass gives its orders, alike for every object that takes the pass: worked out once for a
// run of objects that take the same passes.
struct OpaquePassPart
{
    uint64_t firstOfObjectBits;
    uint64_t pass;
    uint64_t passIndex;
};
inline OpaquePassPart OpaquePassPartOf(const ForwardPass& pass)
{
    const bool firstOfObject = (pass.flags & kForwardPassFirstOfObject) != 0;
    return OpaquePassPart{static_cast<uint64_t>(!firstOfObject) << 9, reinterpret_cast<uintptr_t>(pass.pass),
                          static_cast<uint32_t>(pass.GetPassIndex())};
}

// The opaque order: sorting key, queue, an object's first pass, static batches together (by
// material, batch and first submesh, and there decided), then front to back where the device wants
// it, lightmaps, pass, material, pass index; then the batching key, distance and the node's sort
// value, each highest first, and the object. Signed fields are biased so that they order as
// unsigned words; "highest first" fields are complemented.
inline void FillOpaqueOrderOf(bool frontToBack, const RenderObject& object, const RenderNode& node,
                              const OpaquePassPart& part, int32_t objectIndex, OpaquePassOrder& order)
{
    const bool staticBatch = node.block.staticBatchSubMeshCount != 0;
    const uint64_t queue = static_cast<uint16_t>(object.renderQueue) ^ 0x8000u;
    const uint64_t distanceByte = frontToBack && !staticBatch ? DistanceByte(object.sortingDistance) : 0u;
    order.words[0] = (static_cast<uint64_t>(static_cast<uint32_t>(node.block.sortingKey)) << 32) | (queue << 16) |
                     part.firstOfObjectBits | (static_cast<uint64_t>(!staticBatch) << 8) | distanceByte;
    if (staticBatch)
    {
        order.words[1] = (static_cast<uint64_t>(object.materialSortKey) << 32) | static_cast<uint32_t>(node.kindData);
        order.words[2] = node.block.staticBatchFirstSubMesh;
        order.words[3] = 0;
        order.words[4] = 0;
        order.words[5] = 0;
        return;
    }
    order.words[1] = LightmapPair(node);
    order.words[2] = part.pass;
    order.words[3] = (static_cast<uint64_t>(object.materialSortKey) << 32) | part.passIndex;
    order.words[4] = (static_cast<uint64_t>(~object.batchingKey) << 32) | ~FloatOrderKey(object.sortingDistance);
    order.words[5] = (static_cast<uint64_t>(static_cast<uint16_t>(~node.sortValue)) << 32) |
                     (static_cast<uint32_t>(objectIndex) ^ 0x80000000u);
}

inline void FillOpaqueOrderOf(bool frontToBack, const RenderObject& object, const RenderNode& node,
                              const ForwardPass& pass, OpaquePassOrder& order)
{
    FillOpaqueOrderOf(frontToBack, object, node, OpaquePassPartOf(pass), pass.objectIndex, order);
}

bool TransparentKeysLess(bool frontToBack, const ForwardPassSortKeys& a, const ForwardPassSortKeys& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (a.sortingDistance != b.sortingDistance)
        return a.sortingDistance < b.sortingDistance;
    if (a.sortValue != b.sortValue)
        return a.sortValue < b.sortValue;
    if (a.materialSortKey != b.materialSortKey && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    bool less = false;
    if (DecideSharedPassKeys(frontToBack, a, b, less))
        return less;
    return a.pass.objectIndex < b.pass.objectIndex;
}

// A run of order-word bits that differs between some passes of the frame, and where it sits in the
// packed key: bits [shift, shift + width) of the word land at keyShift of key word keyWord.
struct PackedOrderField
{
    int word;
    int shift;
    int width;
    int keyWord;
    int keyShift;
    // The width's low bits.
    uint64_t mask;
};

// The frame's opaque order squeezed to the bits that decide anything. Most frames draw one queue,
// one pass and one material, so only the distance and the object differ: a key word or two where
// the order has six.
struct PackedOrderLayout
{
    PackedOrderField fields[kOpaqueOrderWords];
    int fieldCount;
    // Per key word, the low bits in use.
    int keyBits[kOpaqueOrderWords];
    // 0 when every pass has the same order words.
    int keyWords;
};

// Bits that are alike in every pass compare equal in every comparison, so leaving them out keeps
// every answer. The fields go most significant first, none split between key words, each key word
// filled from its top field down to bit 0.
PackedOrderLayout LayOutPackedOrder(const uint64_t (&varying)[kOpaqueOrderWords])
{
    PackedOrderLayout layout = {};
    for (int w = 0; w < kOpaqueOrderWords; ++w)
    {
        if (varying[w] == 0)
            continue;
        const int shift = __builtin_ctzll(varying[w]);
        const int width = 64 - __builtin_clzll(varying[w]) - shift;
        if (layout.keyWords == 0 || layout.keyBits[layout.keyWords - 1] + width > 64)
            ++layout.keyWords;
        const uint64_t mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
        layout.fields[layout.fieldCount++] = PackedOrderField{w, shift, width, layout.keyWords - 1, 0, mask};
        layout.keyBits[layout.keyWords - 1] += width;
    }
    int below[kOpaqueOrderWords] = {};
    for (int f = layout.fieldCount - 1; f >= 0; --f)
    {
        PackedOrderField& field = layout.fields[f];
        field.keyShift = below[field.keyWord];
        below[field.keyWord] += field.width;
    }
    return layout;
}

// Every key word holds at least one field, and the fields come key word by key word: each word is
// gathered in a register and stored once, with no clear first (a clear of a few words was a call of
// its own for every pass).
void PackOrder(const OpaquePassOrder& order, const PackedOrderLayout& layout, uint64_t* key)
{
    int keyWord = 0;
    uint64_t value = 0;
    for (int f = 0; f < layout.fieldCount; ++f)
    {
        const PackedOrderField& field = layout.fields[f];
        if (field.keyWord != keyWord)
        {
            key[keyWord] = value;
            keyWord = field.keyWord;
            value = 0;
        }
        value |= ((order.words[field.word] >> field.shift) & field.mask) << field.keyShift;
    }
    key[keyWord] = value;
}

// Whether the kept order is the order the sort gives the passes: each pass going before the next
// one as OpaqueSortedBefore says. With the whole order and the places compared, a pass that was
// added, removed or changed since the order was kept is where a fresh sort puts it or fails the
// check; a place outside the passes or repeated fails it too (a repeated place is alike to itself,
// and goes before itself not). The passes are laid out in that order into sorted as they are
// checked, which holds them once the check has passed.
bool KeptOrderSortsPasses(const dynamic_array<OpaquePassOrder>& orders, const dynamic_array<uint32_t>& kept,
                          const dynamic_array<ForwardPass>& passes, ForwardPass* sorted)
{
    const size_t count = orders.size();
    uint32_t previous = kept[0];
    if (previous >= count)
        return false;
    sorted[0] = passes[previous];
    for (size_t i = 1; i < count; ++i)
    {
        const uint32_t place = kept[i];
        if (place >= count || !OpaqueSortedBefore(orders[previous], previous, orders[place], place))
            return false;
        sorted[i] = passes[place];
        previous = place;
    }
    return true;
}

// The passes in the order of the places given, each the place of a selected pass.
void TakePassOrder(ForwardRenderLoop& loop, const uint32_t* places)
{
    const size_t count = loop.passes.size();
    dynamic_array<ForwardPass> selected(kMemTempJobAlloc);
    selected.assign(loop.passes.begin(), loop.passes.end());
    for (size_t i = 0; i < count; ++i)
        loop.passes[i] = selected[places[i]];
}

// A radix sort, least significant byte first, over the packed keys: a frame's distances come in
// runs of equal values that give a comparison sort's pivots their worst case, and a radix sort
// does the same few passes whatever the input. Being stable, it leaves passes the order finds alike
// (later passes of one static batch) in selection order. Most frames draw what the frame before
// drew, from where it was drawn: the order kept from the last sort is checked first, in one walk
// over the orders the selection made.
void SortOpaquePasses(ForwardRenderLoop& loop)
{
    const size_t count = loop.passes.size();
    dynamic_array<OpaquePassOrder>& orders = loop.opaqueOrders;
    if (count < 2)
    {
        orders.clear();
        return;
    }
    if (orders.size() != count)
    {
        orders.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
            FillOpaquePassOrder(loop, loop.passes[i], orders[i]);
    }
    dynamic_array<uint32_t>* kept = loop.keptOpaqueOrder;
    if (kept != nullptr && kept->size() == count)
    {
        dynamic_array<ForwardPass> sorted(kMemTempJobAlloc);
        sorted.resize_uninitialized(count);
        if (sorted.size() == count && KeptOrderSortsPasses(orders, *kept, loop.passes, sorted.data()))
        {
            loop.passes.swap(sorted);
            orders.clear();
            return;
        }
    }
    SortOpaqueOrders(loop, kept);
    // Made for the selected passes, which are sorted now.
    orders.clear();
}

void SortOpaqueOrders(ForwardRenderLoop& loop, dynamic_array<uint32_t>* kept)
{
    const size_t count = loop.passes.size();
    const dynamic_array<OpaquePassOrder>& orders = loop.opaqueOrders;
    // Word by word, so that each word's bits gather in a register.
    uint64_t varying[kOpaqueOrderWords];
    for (int w = 0; w < kOpaqueOrderWords; ++w)
    {
        uint64_t bits = 0;
        for (size_t i = 1; i < count; ++i)
            bits |= orders[i].words[w] ^ orders[0].words[w];
        varying[w] = bits;
    }
    // The object is the order's last word: passes already in object order, as the selection makes
    // them, keep that order among equal keys through the stable sort, so it need not be a key bit.
    bool objectOrder = true;
    for (size_t i = 1; i < count; ++i)
        objectOrder &= loop.passes[i].objectIndex >= loop.passes[i - 1].objectIndex;
    if (objectOrder)
        varying[kOpaqueOrderWords - 1] &= ~uint64_t{0xFFFFFFFFu};
    const PackedOrderLayout layout = LayOutPackedOrder(varying);
    if (layout.keyWords == 0)
    {
        if (kept != nullptr)
        {
            kept->resize_uninitialized(count);
            for (size_t i = 0; i < count; ++i)
                (*kept)[i] = static_cast<uint32_t>(i);
        }
        return;
    }

    const size_t keyWords = static_cast<size_t>(layout.keyWords);
    dynamic_array<uint64_t> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(count * keyWords);
    dynamic_array<uint32_t> positions(kMemTempJobAlloc);
    dynamic_array<uint32_t> scratch(kMemTempJobAlloc);
    positions.resize_uninitialized(count);
    scratch.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        PackOrder(orders[i], layout, keys.data() + i * keyWords);
        positions[i] = static_cast<uint32_t>(i);
    }
    uint32_t* from = positions.data();
    uint32_t* to = scratch.data();
    const uint64_t* packed = keys.data();
    for (int k = layout.keyWords - 1; k >= 0; --k)
    {
        for (int shift = 0; shift < layout.keyBits[k]; shift += 8)
        {
            const auto byteOf = [packed, keyWords, k, shift](uint32_t position) {
                return static_cast<uint32_t>(packed[position * keyWords + static_cast<size_t>(k)] >> shift) & 0xFFu;
            };
            if (StableCountingSortPass<256>(from, to, count, byteOf))
                std::swap(from, to);
        }
    }
    TakePassOrder(loop, from);
    if (kept != nullptr)
        kept->assign(from, from + count);
}

// Positions are sorted with comparisons that answer as the order does for the passes, so the result
// is the order sorting the passes themselves gives; moving positions rather than keys keeps the
// sort's moves small. The keys carry their pass.
void SortTransparentPasses(ForwardRenderLoop& loop)
{
    const size_t count = loop.passes.size();
    dynamic_array<ForwardPassSortKeys> keys(kMemTempJobAlloc);
    dynamic_array<uint32_t> order(kMemTempJobAlloc);
    keys.resize_uninitialized(count);
    order.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        keys[i] = MakeSortKeys(loop, loop.passes[i]);
        order[i] = static_cast<uint32_t>(i);
    }
    const ForwardPassSortKeys* sorted = keys.data();
    const bool frontToBack = loop.frontToBack;
    std::sort(order.begin(), order.end(), [sorted, frontToBack](uint32_t a, uint32_t b) {
        return TransparentKeysLess(frontToBack, sorted[a], sorted[b]);
    });
    for (size_t i = 0; i < count; ++i)
        loop.passes[i] = keys[order[i]].pass;
}

// What a forward draw does before its render jobs that reaches the device and the camera's
// events: the view, the clear (or the bound surfaces' reset), the scene's ambient, the shadow
// keywords, the VR notification and the camera's event before the list.
void BeginForwardDrawing(RenderLoopContext& context, bool opaque, bool clearCamera, uint32_t flags)
{
    Camera& camera = *context.camera;
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetDefaultShaderPassContext();
    if (device != nullptr)
        device->SetViewMatrix(context.worldToCamera);
    if (clearCamera)
        camera.Clear(false);
    else if (device != nullptr)
        device->Flush();
    if (const RenderSettings* settings = GetRenderSettings())
        if (device != nullptr)
            settings->SetupAmbient(*device);
    if (global != nullptr)
        ClearShadowKeywords(*global);
    if (opaque && (flags & kForwardNoVRNotification) == 0)
    {
        if (VRDeviceInterface* vr = GetVRInterface())
        {
            const CameraState& state = camera.GetState();
            vr->NotifyOpaquePass(state.m_TargetEye, state.m_StereoSeparation, state.m_StereoConvergence,
                                 state.m_StereoMirrorMode);
        }
    }
    if (context.shadowQueue != nullptr)
        camera.RunCommandBufferEvent(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha,
                                     *context.shadowQueue);
}

// After the render jobs: the view again and the camera's event after the list.
void EndForwardDrawing(RenderLoopContext& context, bool opaque)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetViewMatrix(context.worldToCamera);
    if (context.shadowQueue != nullptr)
        context.camera->RunCommandBufferEvent(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha,
                                              *context.shadowQueue);
}
} // namespace

ForwardRenderLoop::ForwardRenderLoop(RenderLoopContext& loopContext)
    : RenderJobObject(kMemTempJobAlloc), context(&loopContext), objects(kMemTempJobAlloc),
      lightBlockOffsets(kMemTempJobAlloc), lightBlocks(kMemTempJobAlloc), passes(kMemTempJobAlloc),
      opaqueOrders(kMemTempJobAlloc),
      lightmapData(nullptr), lightmapRenderData(), lightmapDecode{Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)},
      flags(kForwardLoopInstancing), opaque(true), frontToBack(true), keptOpaqueOrder(nullptr), cullData(nullptr),
      mainLightShadow{},
      shadowedLights(kMemTempJobAlloc), shadowProjection(0), shadowDistance(0.0f), shadowFade{0.0f, 0.0f, 0.0f}
{
    // The arrays live as long as the record, one frame: from the frame allocator, as the record is,
    // so that a frame takes nothing from the heaps.
    loopContext.AddRef();
    memset(&lightProbeContext, 0, sizeof(lightProbeContext));
    memset(&lightTextures, 0, sizeof(lightTextures));
}

ForwardRenderLoop::~ForwardRenderLoop()
{
    WaitJobToken(sortToken);
    ReleaseShadowRecord(mainLightShadow);
    for (ForwardShadowedLight& record : shadowedLights)
        ReleaseShadowRecord(record);
    if (lightmapData != nullptr)
        lightmapData->Release();
    context->Release();
}

ForwardRenderJobData::ForwardRenderJobData(const ShaderPassContext& globalState, RenderLoopContext& loopContext)
    : shaderState(globalState.graphicsJobs != 0, kMemTempJobAlloc), context(&loopContext), firstPass(0), endPass(0),
      firstCustomNode(0), currentQueue(-1), customQueueEnd(kForwardOpaqueCustomQueueEnd), rendererNodeCount(0),
      lastJob(false)
{
    // The job adds the two lightmap decode values to its copy (SetLightmapHDRDecode); with room for
    // them made first, adding them moves none of the copied arrays, which was a fifth of an empty
    // camera frame.
    const ShaderPropertySheet& global = globalState.globalProperties;
    shaderState.globalProperties.ReserveProperties(static_cast<uint32_t>(global.GetPropertyCount()) + 2);
    shaderState.globalProperties.ReserveValueBytes(static_cast<uint32_t>(global.GetValueByteSize()) + 2 * sizeof(Vector4f));
    shaderState.CopyFrom(globalState);
    loopContext.AddRef();
}

ForwardRenderJobData::~ForwardRenderJobData()
{
    context->Release();
}

void RenderForward(RenderLoopContext& context, const dynamic_array<RenderObject>& objects, CameraCullData& cullData,
                   bool opaque, bool afterDeferred, bool clearCamera, uint32_t flags)
{
    if (context.camera == nullptr || context.mainQueue == nullptr || context.sharedRenderData == nullptr)
        return;
    Camera& camera = *context.camera;
    SharedRenderData& shared = *context.sharedRenderData;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    // A list without objects selects no pass, and zero jobs cover zero passes: without custom nodes
    // for a job to draw and without shadows to prepare, no loop is made, and only what reaches the
    // device and the camera's events runs. Most frames' transparent list is such a list; where
    // shadows cannot be, it leaves before the path is worked out.
    const bool nothingToDraw = objects.empty() && context.mainQueue->GetCustomNodeCount() == 0;
    const bool shadowsPossible = opaque && cullData.shadowCullData != nullptr && quality != nullptr;
    if (nothingToDraw && !shadowsPossible)
    {
        BeginForwardDrawing(context, opaque, clearCamera, flags);
        EndForwardDrawing(context, opaque);
        return;
    }
    int pixelLightCount = quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
    const bool softVegetation = quality != nullptr && quality->GetCurrent().softVegetation;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool rgbm = caps != nullptr && caps->hasRGBMLightmaps && caps->maxTexUnits > 2;
    int32_t path = camera.CalculateRenderingPath();
    if (path == kRenderingPathVertexLit)
        pixelLightCount = 0;
    const bool shadows = shadowsPossible && path != kRenderingPathVertexLit;
    if (nothingToDraw && !shadows)
    {
        BeginForwardDrawing(context, opaque, clearCamera, flags);
        EndForwardDrawing(context, opaque);
        return;
    }

    void* memory = MallocWithLabel(sizeof(ForwardRenderLoop), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    ForwardRenderLoop* loop = new (memory) ForwardRenderLoop(context);
    loop->opaque = opaque;
    if (shadows)
    {
        loop->cullData = &cullData;
        loop->shadowCull = *cullData.shadowCullData;
        loop->shadowProjection = quality->GetCurrent().shadowProjection;
        loop->shadowDistance = quality->GetCurrent().shadowDistance;
    }
    loop->objects.assign(objects.begin(), objects.end());
    loop->lightBlockOffsets.resize_uninitialized(objects.size());
    loop->lightBlocks.reserve(objects.size() * (sizeof(ForwardLightsBlock) + 4 * sizeof(void*)));
    // At least one pass an object, mostly exactly one.
    loop->passes.reserve(objects.size());
    if (opaque)
        TakeOpaqueOrderRoom(*loop, context.loop, objects.size());
    FillRenderNodeLighting(loop->lightProbeContext);
    if (LightmapSettings* lightmaps = GetLightmapSettingsPtr())
    {
        loop->lightmapData = lightmaps->AcquireSharedLightmapData();
        if (loop->lightmapData != nullptr)
            loop->lightmapData->GetRenderData(loop->lightmapRenderData);
        loop->lightmapDecode[0] = lightmaps->GetLightmapDecodeValues();
    }
    loop->lightmapDecode[1] = GetRealtimeLightmapDecodeValues();
    FillForwardLightTextures(loop->lightTextures);
    // Mode 1 sorts front to back, 2 does not, 0 asks the GPU: one that removes hidden surfaces
    // itself gains nothing from it.
    const int sortMode = camera.GetState().m_OpaqueSortMode;
    const bool removesHiddenSurfaces = caps != nullptr && caps->hasHiddenSurfaceRemovalGPU;
    loop->frontToBack = sortMode == 1 || (sortMode == 0 && !removesHiddenSurfaces);
    if (opaque && context.loop != nullptr)
        loop->keptOpaqueOrder = &context.loop->GetKeptOpaqueOrder();

    WaitJobToken(shared.perObjectLights.token);
    SelectPasses(*loop, shared, path, pixelLightCount, rgbm, softVegetation);
    if (loop->cullData != nullptr)
        SetupShadowedLights(*loop);

    // The sort runs as one job; the render jobs wait for it.
    if (HasJobWorkerPool())
        EnqueueJob(loop->sortToken, &SortPasses, loop);
    else
        SortPasses(loop);

    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetDefaultShaderPassContext();
    if (device != nullptr && global != nullptr && loop->cullData != nullptr)
        RenderShadowMaps(*loop, *global, *device);
    BeginForwardDrawing(context, opaque, clearCamera, flags);

    const BuildSettings* build = GetBuildSettingsPtr();
    const bool graphicsJobs = global != nullptr && global->graphicsJobs != 0;
    if (build != nullptr && build->enableDynamicBatching && !afterDeferred && !graphicsJobs)
        loop->flags |= kForwardLoopDynamicBatching;
    loop->flags |= kForwardLoopInstancing;
    if (device != nullptr && global != nullptr)
        DispatchRenderJobs(*loop, opaque);
    EndForwardDrawing(context, opaque);
    WaitJobToken(loop->sortToken);
    // On the main thread: the pool is not for the render thread, which may drop the loop last.
    ReleaseShadowRecord(loop->mainLightShadow);
    for (ForwardShadowedLight& record : loop->shadowedLights)
        ReleaseShadowRecord(record);
    if (device != nullptr)
        device->ReleaseSharedObject(loop);
    else
        loop->Release();
}

bool ForwardOpaqueLess(const ForwardRenderLoop& loop, const ForwardPass& a, const ForwardPass& b)
{
    OpaquePassOrder first;
    OpaquePassOrder second;
    FillOpaquePassOrder(loop, a, first);
    FillOpaquePassOrder(loop, b, second);
    return OpaqueOrderLess(first, second);
}

bool ForwardTransparentLess(const ForwardRenderLoop& loop, const ForwardPass& a, const ForwardPass& b)
{
    return TransparentKeysLess(loop.frontToBack, MakeSortKeys(loop, a), MakeSortKeys(loop, b));
}

void SortForwardPasses(ForwardRenderLoop& loop)
{
    if (loop.opaque)
        SortOpaquePasses(loop);
    else
        SortTransparentPasses(loop);
}

int ComputeForwardRenderJobCount(uint32_t loopFlags, bool graphicsJobs, int workerCount, int passCount, int* passesPerJob)
{
    int jobs = 1;
    if ((loopFlags & kForwardLoopGrabTaken) == 0 && graphicsJobs)
        jobs = workerCount > 0 ? workerCount : 1;
    const int perJob = std::max(passCount / jobs + 1, static_cast<int>(kForwardMinimumPassesPerJob));
    if (passesPerJob != nullptr)
        *passesPerJob = perJob;
    const int needed = passCount <= 0 ? 1 : (passCount + perJob - 1) / perJob;
    return std::min(jobs, needed);
}

namespace
{
// What the last object that chose a sub-shader and passes chose, which the objects after it with the
// same inputs take again: most objects of a frame draw one material, and the choice reads nothing
// else of them. The sub-shader follows from the shader, the index the object asks for and whether
// it is lightmapped; the passes from that and whether the object has additional lights.
constexpr int kKeptSelectedPasses = 4;
struct KeptSelection
{
    const Shader* shader;
    int16_t askedSubShader;
    bool lightmapped;
    bool valid;
    // -1 when the object draws nothing.
    int subShader;
    const SubShader* sub;
    bool vertexLit;
    uint32_t subShaderFlags;
    bool additional;
    // -1 when no passes are kept (more than kKeptSelectedPasses were selected). Their flags leave
    // out the object's own: its index and whether it takes lightmaps or probes.
    int passCount;
    Pass* passes[kKeptSelectedPasses];
    uint32_t passFlags[kKeptSelectedPasses];
};

// A selected pass, with its opaque order made while the object and its node are at hand.
inline void AddSelectedPass(ForwardRenderLoop& loop, const RenderObject& object, const RenderNode& node,
                            const ForwardPass& pass)
{
    loop.passes.push_back(pass);
    if (loop.opaque)
    {
        loop.opaqueOrders.resize_uninitialized(loop.opaqueOrders.size() + 1);
        FillOpaqueOrderOf(loop.frontToBack, object, node, pass, loop.opaqueOrders.back());
    }
}

// The sub-shader of an object, or -1 when it draws nothing; vertexLit and the light flags of the
// sub-shader with it.
int ChooseObjectSubShader(const ParsedShader& parsed, int asked, int32_t path, bool lightmapped, bool& vertexLit,
                          uint32_t& subShaderFlags)
{
    vertexLit = false;
    subShaderFlags = 0;
    int subShader = asked;
    if (subShader < 0)
    {
        subShader = ChooseSubShader(parsed, path, lightmapped, vertexLit);
        if (subShader < 0)
            return -1;
    }
    else
        vertexLit = path == kRenderingPathVertexLit;
    if (subShader >= parsed.GetSubShaderCount())
        return -1;
    const SubShader& sub = parsed.GetSubShader(subShader);
    if (vertexLit)
        subShaderFlags |= kForwardLightsVertexLit;
    else
    {
        if (sub.hasForwardAdd == 0)
            subShaderFlags |= kForwardLightsNoAdditionalPass;
        if (sub.forwardBaseOnlyDirectional != 0)
            subShaderFlags |= kForwardLightsNoPerObjectLights;
    }
    return subShader;
}

// The passes of the sub-shader an object selects, kept with their flags less the object's; when more
// than fit are selected none are kept (passCount -1) and they go to the loop's passes at once, with
// the flag of lightmaps or probes but no object yet.
void SelectSubShaderPasses(ForwardRenderLoop& loop, const SubShader& sub, bool vertexLit, bool lightmapped,
                           bool lightmapOrProbes, bool rgbm, bool additional, bool softVegetation, KeptSelection& kept)
{
    int selected = 0;
    for (int p = 0; p < sub.passCount; ++p)
    {
        Pass* pass = sub.GetPass(p);
        if ((pass->passFlags & kPassFlagSoftVegetation) != 0 && !softVegetation)
            continue;
        if (SelectsPass(pass->state.passType, vertexLit, lightmapped, rgbm, additional))
            ++selected;
    }
    kept.passCount = selected <= kKeptSelectedPasses ? 0 : -1;
    bool first = true;
    for (int p = 0; p < sub.passCount; ++p)
    {
        Pass* pass = sub.GetPass(p);
        if ((pass->passFlags & kPassFlagSoftVegetation) != 0 && !softVegetation)
            continue;
        if (!SelectsPass(pass->state.passType, vertexLit, lightmapped, rgbm, additional))
            continue;
        if (pass->kind == kPassKindGrab)
            loop.flags |= kForwardLoopGrabTaken;
        uint32_t flags = static_cast<uint32_t>(p) & kForwardPassIndexMask;
        flags |= (static_cast<uint32_t>(pass->state.passType) & 0xFFu) << kForwardPassLightModeShift;
        if (first)
            flags |= kForwardPassFirstOfObject;
        if (selected >= 2)
            flags |= kForwardPassMultiPass;
        if (kept.passCount >= 0)
        {
            kept.passes[kept.passCount] = pass;
            kept.passFlags[kept.passCount] = flags;
            ++kept.passCount;
        }
        else
            loop.passes.push_back(ForwardPass{pass, -1, flags | (lightmapOrProbes ? kForwardPassLightmapOrProbes : 0u)});
        first = false;
    }
}

// What the selection reads alike for every object of a call.
struct SelectionInputs
{
    const RenderNodeQueue* queue;
    const PerObjectLightOutput* perObject;
    bool hasOffsets;
    uint32_t sharingLayers;
    bool probesAllowed;
    bool fixedProbeAllowed;
};

// An object's list of lights: none without per-object lists.
struct ObjectLightList
{
    const PerObjectLightEntry* lights;
    int32_t count;
    bool filterOffscreen;
};

inline ObjectLightList LightListOf(const SelectionInputs& inputs, const RenderObject& object)
{
    ObjectLightList list = {nullptr, 0, false};
    if (!inputs.hasOffsets)
        return list;
    const PerObjectLightOutput& perObject = *inputs.perObject;
    const uint32_t start = static_cast<uint32_t>(perObject.offsets[object.nodeIndex]);
    const uint32_t end = static_cast<uint32_t>(perObject.offsets[object.nodeIndex + 1]) & ~kPerObjectLightsPresentBit;
    list.filterOffscreen = (start & kPerObjectLightsPresentBit) != 0;
    const uint32_t first = start & ~kPerObjectLightsPresentBit;
    if (end > first && end <= perObject.entries.size())
    {
        list.lights = perObject.entries.data() + first;
        list.count = static_cast<int32_t>(end - first);
    }
    return list;
}

inline bool UsesProbes(const SelectionInputs& inputs, const RenderNode& node)
{
    return (inputs.probesAllowed || inputs.fixedProbeAllowed) &&
           RenderNodeUsesLightProbes(node, inputs.probesAllowed, inputs.fixedProbeAllowed);
}

// From object i on, the objects whose selection would repeat the last one's (its shader and asked
// sub-shader, its lightmapping, no probes, a layer and list of lights that take the block it took,
// in a loop without shadows) take its sub-shader, block and passes; the first object that does
// not, or the end. Out of line, with what the run compares and writes read into locals once:
// inlined into the selection, its values outnumbered the registers, and the stores into the
// objects and passes made the compiler read the kept selection again for each object.
__attribute__((noinline)) size_t SelectForObjectsRepeatingLast(ForwardRenderLoop& loop, const SelectionInputs& inputs,
                                                               const KeptSelection& kept, const SharedLightBlock& block,
                                                               size_t i)
{
    const size_t objectCount = loop.objects.size();
    const uint32_t objectFlags = (kept.lightmapped ? kForwardLightsLightmapped : 0u) | kept.subShaderFlags;
    if (block.objectFlags != objectFlags)
        return i;
    // Room for every object left taking the kept passes, so that they are written in place without
    // a growth check each; where there is none, the objects go one by one.
    const size_t passCount = static_cast<size_t>(kept.passCount);
    size_t passEnd = loop.passes.size();
    const size_t room = passEnd + (objectCount - i) * passCount;
    if (!loop.passes.reserve(room) || (loop.opaque && !loop.opaqueOrders.reserve(room)))
        return i;
    ForwardPass* passes = loop.passes.data();
    OpaquePassOrder* orders = loop.opaqueOrders.data();
    RenderObject* objects = loop.objects.data();
    uint32_t* blockOffsets = loop.lightBlockOffsets.data();
    const RenderNodeQueue& queue = *inputs.queue;
    const Shader* const shader = kept.shader;
    const int16_t askedSubShader = kept.askedSubShader;
    const bool lightmapped = kept.lightmapped;
    const int16_t subShader = static_cast<int16_t>(kept.subShader);
    const uint32_t sharingLayers = inputs.sharingLayers;
    const bool opaque = loop.opaque;
    const bool frontToBack = loop.frontToBack;
    const uint32_t blockOffset = block.offset;
    const uint32_t lightmapFlag = lightmapped ? kForwardPassLightmapOrProbes : 0u;
    ForwardPass keptPasses[kKeptSelectedPasses];
    OpaquePassPart keptParts[kKeptSelectedPasses];
    for (size_t k = 0; k < passCount; ++k)
    {
        keptPasses[k] = ForwardPass{kept.passes[k], -1, kept.passFlags[k] | lightmapFlag};
        keptParts[k] = OpaquePassPartOf(keptPasses[k]);
    }
    // Whether object i repeats the selection, in which case its sub-shader and block are written.
    const auto takesKept = [&](size_t at) __attribute__((always_inline)) {
        RenderObject& object = objects[at];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        if (object.shader != shader || object.subShaderIndex != askedSubShader || IsLightmapped(node) != lightmapped ||
            (sharingLayers & (1u << (static_cast<uint32_t>(node.layer) & 31u))) == 0 || UsesProbes(inputs, node))
            return false;
        const ObjectLightList list = LightListOf(inputs, object);
        if (!TakesSharedBlock(block, objectFlags, list.filterOffscreen, list.lights, list.count))
            return false;
        object.subShaderIndex = subShader;
        blockOffsets[at] = blockOffset;
        return true;
    };
    // Mostly one pass an object: a loop of its own, without the walk over the kept passes.
    if (passCount == 1 && opaque)
    {
        const ForwardPass keptPass = keptPasses[0];
        const OpaquePassPart keptPart = keptParts[0];
        for (; i < objectCount && takesKept(i); ++i, ++passEnd)
        {
            passes[passEnd] = ForwardPass{keptPass.pass, static_cast<int32_t>(i), keptPass.flags};
            const RenderObject& object = objects[i];
            FillOpaqueOrderOf(frontToBack, object, queue.GetNode(static_cast<int>(object.nodeIndex)), keptPart,
                              static_cast<int32_t>(i), orders[passEnd]);
        }
    }
    for (; i < objectCount && takesKept(i); ++i)
    {
        const RenderObject& object = objects[i];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        for (size_t k = 0; k < passCount; ++k, ++passEnd)
        {
            passes[passEnd] = ForwardPass{keptPasses[k].pass, static_cast<int32_t>(i), keptPasses[k].flags};
            if (opaque)
                FillOpaqueOrderOf(frontToBack, object, node, keptParts[k], static_cast<int32_t>(i), orders[passEnd]);
        }
    }
    loop.passes.resize_uninitialized(passEnd);
    if (opaque)
        loop.opaqueOrders.resize_uninitialized(passEnd);
    return i;
}

void SelectPasses(ForwardRenderLoop& loop, const SharedRenderData& shared, int32_t path, int pixelLightCount, bool rgbm,
                  bool softVegetation)
{
    RenderNodeQueue& queue = *loop.context->mainQueue;
    const PerObjectLightOutput& perObject = shared.perObjectLights;
    SelectionInputs inputs;
    inputs.queue = &queue;
    inputs.perObject = &perObject;
    inputs.hasOffsets = perObject.offsets.size() > static_cast<size_t>(queue.GetRendererNodeCount());
    inputs.sharingLayers = LayersSharingLightBlocks(shared.activeLights);
    inputs.probesAllowed = (loop.lightProbeContext.flags & 2) != 0;
    inputs.fixedProbeAllowed = (loop.lightProbeContext.flags & 1) != 0;
    SharedLightBlock sharedBlocks[kSharedLightBlocks];
    int sharedBlockCount = 0;
    const SharedLightBlock* lastShared = nullptr;
    KeptSelection kept = {};
    kept.valid = false;
    const size_t objectCount = loop.objects.size();
    for (size_t i = 0; i < objectCount; ++i)
    {
        RenderObject& object = loop.objects[i];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        if (object.shader == nullptr || object.shader->GetParsedShader() == nullptr)
            continue;
        const bool lightmapped = IsLightmapped(node);
        const bool probes = UsesProbes(inputs, node);
        if (!kept.valid || kept.shader != object.shader || kept.askedSubShader != object.subShaderIndex ||
            kept.lightmapped != lightmapped)
        {
            kept.valid = true;
            kept.shader = object.shader;
            kept.askedSubShader = object.subShaderIndex;
            kept.lightmapped = lightmapped;
            const ParsedShader& parsed = *object.shader->GetParsedShader();
            kept.subShader = ChooseObjectSubShader(parsed, object.subShaderIndex, path, lightmapped, kept.vertexLit,
                                                   kept.subShaderFlags);
            kept.sub = kept.subShader >= 0 ? &parsed.GetSubShader(kept.subShader) : nullptr;
            kept.passCount = -1;
        }
        if (kept.subShader < 0)
            continue;
        object.subShaderIndex = static_cast<int16_t>(kept.subShader);
        const SubShader& sub = *kept.sub;
        const bool vertexLit = kept.vertexLit;
        const uint32_t objectFlags = (lightmapped ? kForwardLightsLightmapped : 0u) |
                                     (probes ? kForwardLightsUseProbes : 0u) | kept.subShaderFlags;

        loop.lightBlockOffsets[i] = static_cast<uint32_t>(loop.lightBlocks.size());
        const ObjectLightList list = LightListOf(inputs, object);
        const bool sharesBlock = (objectFlags & kForwardLightsUseProbes) == 0 &&
                                 (inputs.sharingLayers & (1u << (static_cast<uint32_t>(node.layer) & 31u))) != 0;
        const SharedLightBlock* sharedBlock = nullptr;
        if (sharesBlock)
        {
            // Mostly the block the object before took.
            if (lastShared != nullptr &&
                TakesSharedBlock(*lastShared, objectFlags, list.filterOffscreen, list.lights, list.count))
                sharedBlock = lastShared;
            for (int b = 0; b < sharedBlockCount && sharedBlock == nullptr; ++b)
                if (TakesSharedBlock(sharedBlocks[b], objectFlags, list.filterOffscreen, list.lights, list.count))
                    sharedBlock = &sharedBlocks[b];
            lastShared = sharedBlock;
        }
        if (sharedBlock != nullptr)
            loop.lightBlockOffsets[i] = sharedBlock->offset;
        else
        {
            const ForwardLightSettings settings = {objectFlags, pixelLightCount, &loop.lightProbeContext};
            AssignForwardLights(loop.lightBlocks, list.lights, list.count, shared.activeLights, node,
                                list.filterOffscreen, settings);
            if (sharesBlock && sharedBlockCount < kSharedLightBlocks)
            {
                sharedBlocks[sharedBlockCount] = SharedLightBlock{objectFlags, list.filterOffscreen, list.lights,
                                                                  list.count, loop.lightBlockOffsets[i]};
                sharedBlock = lastShared = &sharedBlocks[sharedBlockCount++];
            }
        }
        const ForwardLightsBlock& block = LightBlockOf(loop, static_cast<int>(i));
        if (loop.cullData != nullptr && !vertexLit && node.block.receiveShadows != 0 && InShadowRange(loop, node))
        {
            if (block.mainLight != nullptr && CastsShadows(*block.mainLight))
                GrowShadowReceivers(loop, *block.mainLight, node.block.worldAABB);
            if (sub.forwardAddShadows != 0)
                for (int l = 0; l < block.additionalLightCount; ++l)
                    if (CastsShadows(*block.GetLight(l)))
                        GrowShadowReceivers(loop, *block.GetLight(l), node.block.worldAABB);
        }

        const bool additional = block.additionalLightCount > 0;
        const bool lightmapOrProbes = lightmapped || probes;
        const size_t firstPass = loop.passes.size();
        if (kept.passCount < 0 || kept.additional != additional)
        {
            kept.additional = additional;
            SelectSubShaderPasses(loop, sub, vertexLit, lightmapped, lightmapOrProbes, rgbm, additional,
                                  softVegetation, kept);
        }
        if (kept.passCount < 0)
        {
            // More passes than are kept: selected straight into the loop's.
            for (size_t k = firstPass; k < loop.passes.size(); ++k)
            {
                ForwardPass& pass = loop.passes[k];
                pass.objectIndex = static_cast<int32_t>(i);
                if (loop.opaque)
                {
                    loop.opaqueOrders.resize_uninitialized(loop.opaqueOrders.size() + 1);
                    FillOpaqueOrderOf(loop.frontToBack, object, node, pass, loop.opaqueOrders.back());
                }
            }
            continue;
        }
        const uint32_t lightmapFlag = lightmapOrProbes ? kForwardPassLightmapOrProbes : 0u;
        for (int k = 0; k < kept.passCount; ++k)
            AddSelectedPass(loop, object, node,
                            ForwardPass{kept.passes[k], static_cast<int32_t>(i), kept.passFlags[k] | lightmapFlag});
        // The objects after it mostly repeat its selection; shadows receivers are grown object by object.
        if (sharedBlock != nullptr && loop.cullData == nullptr)
            i = SelectForObjectsRepeatingLast(loop, inputs, kept, *sharedBlock, i + 1) - 1;
    }
}

// Each job starts at the custom node and queue current at its first pass, so that no job draws a
// custom node another job draws too.
void AssignCustomNodeRanges(ForwardRenderLoop& loop, ForwardRenderJobData* const* jobs, int jobCount)
{
    const RenderNodeQueue& queue = *loop.context->mainQueue;
    const int firstCustom = queue.GetRendererNodeCount();
    const int endCustom = firstCustom + queue.GetCustomNodeCount();
    int cursor = firstCustom;
    int job = 0;
    for (int p = 0; p < static_cast<int>(loop.passes.size()) && job < jobCount; ++p)
    {
        const int queueValue = loop.objects[loop.passes[p].objectIndex].renderQueue;
        if (p == jobs[job]->firstPass)
        {
            jobs[job]->firstCustomNode = cursor;
            jobs[job]->currentQueue = queueValue;
            ++job;
        }
        if (!loop.context->stereo)
            while (cursor < endCustom && queue.GetNode(cursor).layer <= queueValue)
                ++cursor;
    }
}

void DispatchRenderJobs(ForwardRenderLoop& loop, bool opaque)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderPassContext& global = *GetDefaultShaderPassContext();
    const int passCount = static_cast<int>(loop.passes.size());
    const bool graphicsJobs = global.graphicsJobs != 0;
    const int workers = HasJobWorkerPool() ? static_cast<int>(GetJobWorkerCount()) : 0;
    int perJob = 0;
    const int jobCount = ComputeForwardRenderJobCount(loop.flags, graphicsJobs, workers, passCount, &perJob);
    const RenderNodeQueue& queue = *loop.context->mainQueue;

    // Small pointer arrays live on the stack.
    ForwardRenderJobData* stackJobs[kStackPassPointerBytes / sizeof(ForwardRenderJobData*)];
    dynamic_array<ForwardRenderJobData*> heapJobs(kMemTempAlloc);
    ForwardRenderJobData** jobs = stackJobs;
    if (static_cast<size_t>(jobCount) * sizeof(ForwardRenderJobData*) >= kStackPassPointerBytes)
    {
        heapJobs.resize_uninitialized(static_cast<size_t>(jobCount));
        jobs = heapJobs.data();
    }
    for (int j = 0; j < jobCount; ++j)
    {
        void* memory = MallocWithLabel(sizeof(ForwardRenderJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        ForwardRenderJobData* data = new (memory) ForwardRenderJobData(global, *loop.context);
        data->firstPass = std::min(j * perJob, passCount);
        data->endPass = std::min((j + 1) * perJob, passCount);
        data->rendererNodeCount = queue.GetRendererNodeCount();
        data->firstCustomNode = queue.GetRendererNodeCount();
        data->currentQueue = opaque ? 0 : kForwardOpaqueCustomQueueEnd;
        data->customQueueEnd = opaque ? kForwardOpaqueCustomQueueEnd : kForwardTransparentCustomQueueEnd;
        data->lastJob = j == jobCount - 1;
        jobs[j] = data;
    }
    if (queue.GetCustomNodeCount() > 0 && jobCount > 1 && passCount > 0)
    {
        WaitJobToken(loop.sortToken);
        AssignCustomNodeRanges(loop, jobs, jobCount);
    }
    device.ExecuteRenderJobs(jobCount, &ForwardRenderJob, reinterpret_cast<RenderJobData* const*>(jobs), &loop,
                             loop.sortToken);
    for (int j = 0; j < jobCount; ++j)
        jobs[j]->Release();
}

// What the job compares between consecutive passes.
struct ForwardStateKey
{
    DrawStateKey draw;
    bool receivesShadows;
    uintptr_t renderFlags;
    const ForwardLightsBlock* lights;
};

bool SameLights(const ForwardLightsBlock* a, const ForwardLightsBlock* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    if (a->mainLight != b->mainLight || a->additionalLightCount != b->additionalLightCount ||
        a->vertexLightCount != b->vertexLightCount)
        return false;
    const int count = a->additionalLightCount + a->vertexLightCount;
    if (count > 0 && memcmp(a->GetLights(), b->GetLights(), sizeof(const ActiveLight*) * static_cast<size_t>(count)) != 0)
        return false;
    return std::fabs(a->lastAdditionalLightFade - b->lastAdditionalLightFade) <= kFadeTolerance &&
           std::fabs(a->lastVertexLightFade - b->lastVertexLightFade) <= kFadeTolerance &&
           std::fabs(a->probeOcclusion - b->probeOcclusion) <= kFadeTolerance;
}

// A node's two lightmap indices as one word, the static one low, as the draw state packs them.
uint32_t LightmapIndicesWord(const RenderNode& node)
{
    return static_cast<uint32_t>(node.block.lightmapIndex) | (static_cast<uint32_t>(node.block.realtimeLightmapIndex) << 16);
}

// From pass p on, the passes whose set-up would repeat the last one's (the same queue window, light
// mode, state, flags, light block and property sheet; no lightmap of their own, no fade, the same
// SH source, the default probe binding) join the batch as the set-up would have left them to; the
// first pass that does not, or the end. Their state is compared field by field, which answers as
// the hashed comparison does.
__attribute__((noinline)) int JoinPassesRepeatingState(const ForwardRenderLoop& loop, const RenderNodeQueue& queue,
                                                       BatchRenderer& batch, int p, int end, const ForwardStateKey& last,
                                                       int lastQueue, int lastLightMode,
                                                       const SphericalHarmonicsL2* lastSHSource,
                                                       const LightmapSTState& lightmapST, const LodFadeState& lodFade,
                                                       bool lastBindingWasDefault)
{
    if (!lastBindingWasDefault || !lightmapST.identityApplied || lodFade.lastValue != 0.0f ||
        batch.UsesPerInstanceLODFade() || last.lights == nullptr || last.draw.GetLodCode() != 0)
        return p;
    // A forward base pass takes the SH of its light block, which is the last one's; the others the
    // ambient.
    const SphericalHarmonicsL2* shSource =
        lastLightMode == kPassForwardBase ? &last.lights->sh : &loop.lightProbeContext.ambient;
    if (shSource != lastSHSource)
        return p;
    // The last node took the identity scale-offsets; a node of the same lightmap indices takes them
    // too where the indices say no lightmap, else only when it is of a static batch.
    const uint16_t lastLightmap = last.draw.GetLightmapIndex();
    const uint16_t lastRealtimeLightmap = last.draw.GetRealtimeLightmapIndex();
    const bool identityByIndices = (lastLightmap & 0xFFFEu) == 0xFFFEu && (lastRealtimeLightmap & 0xFFFEu) == 0xFFFEu;
    const uint32_t lastLightmaps = static_cast<uint32_t>(lastLightmap) | (static_cast<uint32_t>(lastRealtimeLightmap) << 16);
    const uint16_t lastSubShaderInfo = last.draw.GetSubShaderInfo();
    const bool shadowsReceived = (loop.flags & kForwardLoopShadows) != 0;
    // Read into locals once, out of reach of the stores that append to the batch: out of line and
    // with these, the walk keeps them in registers rather than reading them again for each pass.
    const ForwardPass* const passes = loop.passes.data();
    const RenderObject* const objects = loop.objects.data();
    const Pass* const lastPass = last.draw.pass;
    const Shader* const lastShader = last.draw.shader;
    const SharedMaterialData* const lastMaterial = last.draw.material;
    const uintptr_t lastRenderFlags = last.renderFlags;
    const ForwardLightsBlock* const lastLights = last.lights;
    const bool lastReceivesShadows = last.receivesShadows;
    // An addition other than an append may draw the run and start another: what the run takes is
    // read again after one. The sheet hash it leaves is the node's, which the walk asks to be this.
    const uint32_t sheetHash = batch.GetLastPropertySheetHash();
    bool runTakesNodes = batch.PendingRunTakesNodes();
    BatchRenderer::PendingRunKey runKey = batch.GetPendingRunKey();
    for (; p < end; ++p)
    {
        const ForwardPass& pass = passes[p];
        const RenderObject& object = objects[pass.objectIndex];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        uintptr_t renderFlags = node.kindWords[kRenderNodeBatchFlagsKindWord];
        if ((pass.flags & kForwardPassLightmapOrProbes) != 0)
            renderFlags &= ~static_cast<uintptr_t>(2);
        const uint16_t subShaderInfo =
            static_cast<uint16_t>((object.subShaderIndex & 0x7FFF) | ((node.block.transformType & 4u) != 0 ? 0x8000 : 0));
        if (object.renderQueue > lastQueue || pass.GetLightMode() != lastLightMode || node.lodFade != 0.0f ||
            subShaderInfo != lastSubShaderInfo || LightmapIndicesWord(node) != lastLightmaps || pass.pass != lastPass ||
            object.shader != lastShader || renderFlags != lastRenderFlags ||
            &LightBlockOf(loop, pass.objectIndex) != lastLights || node.customPropertiesHash != sheetHash ||
            node.block.reflectionProbeUsage != 0 || (!identityByIndices && node.block.staticBatchSubMeshCount == 0) ||
            node.materials[object.materialIndex].sharedMaterialData != lastMaterial)
            return p;
        if (shadowsReceived && (node.block.receiveShadows != 0 && InShadowRange(loop, node)) != lastReceivesShadows)
            return p;
        // Nothing between two of these passes reaches the batch renderer but their additions.
        const BatchItem item = {static_cast<int32_t>(object.nodeIndex), object.subMeshIndex};
        if (runTakesNodes && runKey.Takes(node))
            batch.AppendToPendingRun(item);
        else
        {
            batch.Add(item);
            runTakesNodes = batch.PendingRunTakesNodes();
            runKey = batch.GetPendingRunKey();
        }
    }
    return p;
}

void DrawCustomNodes(RenderNodeQueue& queue, int& cursor, int end, int queueLimit, bool inclusive, const uint32_t* channels)
{
    while (cursor < end)
    {
        const RenderNode& node = queue.GetNode(cursor);
        if (inclusive ? node.layer > queueLimit : node.layer >= queueLimit)
            break;
        if (node.nodeKind == kRenderNodeKindCustom && node.kindWords[kRenderNodeDrawKindWord] != 0)
            reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(queue, cursor, channels, 0);
        ++cursor;
    }
}
} // namespace

void ForwardRenderJob(RenderJobData* data, RenderJobObject* userData)
{
    ForwardRenderJobData& job = *static_cast<ForwardRenderJobData*>(data);
    ForwardRenderLoop& loop = *static_cast<ForwardRenderLoop*>(userData);
    GfxDevice* device = job.m_Device.load(std::memory_order_acquire);
    if (device == nullptr)
        device = GetGfxDevice();
    RenderLoopContext& context = *loop.context;
    RenderNodeQueue& queue = *context.mainQueue;
    ShaderPassContext& state = job.shaderState;

    BatchRenderer batch;
    batch.Init(queue, (loop.flags & kForwardLoopDynamicBatching) != 0, (loop.flags & kForwardLoopInstancing) != 0);
    batch.BindDevice(device);
    // Most of a job's passes join one batch: room for all of them at once rather than grown by
    // doubling, a copy each time.
    batch.ReserveItems(static_cast<size_t>(std::max(job.endPass - job.firstPass, 0)));
    ObjectSHState sh;
    sh.Init(batch, nullptr);
    LodFadeState lodFade;
    lodFade.Init(batch);
    LightmapSTState lightmapST;
    lightmapST.Init(batch, nullptr);
    SetLightmapHDRDecode(loop.lightmapDecode[0], loop.lightmapDecode[1], state);
    // Probes come from the queue's copy of the probe context, fixed while the jobs read it.
    const ReflectionProbeContext& probes = queue.GetReflectionProbeContext();
    ReflectionProbeBinding lastReflections;
    ReflectionBindingState reflections;
    reflections.Init(lastReflections, batch, nullptr);
    const SphericalHarmonicsL2* lastSHSource = nullptr;
    bool lastBindingWasDefault = false;

    const int customEnd = queue.GetRendererNodeCount() + queue.GetCustomNodeCount();
    int cursor = job.firstCustomNode;
    while (cursor < customEnd && queue.GetNode(cursor).layer < job.currentQueue)
        ++cursor;
    int lastQueue = job.currentQueue;
    bool keyValid = false;
    ForwardStateKey last = {};
    int lastLightMode = -1;
    const Rectf viewport(static_cast<float>(context.pixelRect.x), static_cast<float>(context.pixelRect.y),
                         static_cast<float>(context.pixelRect.width), static_cast<float>(context.pixelRect.height));
    const ForwardLightTextures& lightTextures = loop.lightTextures;

    // Whether the last pass set up leaves the passes after it only their own lightmap, fade, SH and
    // probe steps (a forward-add pass draws each of its own, a lightmapped vertex-lit one sets its
    // lightmap matrix): then those that repeat its state only join its batch.
    bool repeatable = false;
    for (int p = job.firstPass; p < job.endPass; ++p)
    {
        if (repeatable)
        {
            p = JoinPassesRepeatingState(loop, queue, batch, p, job.endPass, last, lastQueue, lastLightMode,
                                         lastSHSource, lightmapST, lodFade, lastBindingWasDefault);
            if (p == job.endPass)
                break;
            repeatable = false;
        }
        // The sorted passes reach their objects, the objects' nodes and light blocks, and the nodes'
        // material slots, scattered: each is asked for ahead, once what leads to it has had time to
        // arrive.
        if (p + kPassObjectPrefetchDistance < job.endPass)
            __builtin_prefetch(&loop.objects[loop.passes[p + kPassObjectPrefetchDistance].objectIndex]);
        if (p + kPassNodePrefetchDistance < job.endPass)
        {
            const int32_t aheadObject = loop.passes[p + kPassNodePrefetchDistance].objectIndex;
            PrefetchNodeReadByJob(queue.GetNode(static_cast<int>(loop.objects[aheadObject].nodeIndex)));
            const uint8_t* aheadBlock = loop.lightBlocks.data() + loop.lightBlockOffsets[aheadObject];
            __builtin_prefetch(aheadBlock);
            __builtin_prefetch(aheadBlock + 64);
            __builtin_prefetch(aheadBlock + 128);
        }
        if (p + kPassMaterialPrefetchDistance < job.endPass)
        {
            const RenderObject& ahead = loop.objects[loop.passes[p + kPassMaterialPrefetchDistance].objectIndex];
            __builtin_prefetch(queue.GetNode(static_cast<int>(ahead.nodeIndex)).materials + ahead.materialIndex);
        }
        const ForwardPass& pass = loop.passes[p];
        const RenderObject& object = loop.objects[pass.objectIndex];
        const int nodeIndex = static_cast<int>(object.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);
        SharedMaterialData* material = node.materials[object.materialIndex].sharedMaterialData;
        const ForwardLightsBlock& block = LightBlockOf(loop, pass.objectIndex);

        if (object.renderQueue > lastQueue)
        {
            batch.Flush();
            lastQueue = object.renderQueue;
            if (!context.stereo)
            {
                DrawCustomNodes(queue, cursor, customEnd, lastQueue, true, nullptr);
                keyValid = false;
            }
        }

        const int lightMode = pass.GetLightMode();
        ForwardStateKey key;
        key.draw = DrawStateKey::Make(material, object.shader, pass.pass,
                                      static_cast<uint16_t>((object.subShaderIndex & 0x7FFF) |
                                                            ((node.block.transformType & 4u) != 0 ? 0x8000 : 0)),
                                      static_cast<int8_t>(LodFadeCode(node.lodFade)), node.block.lightmapIndex,
                                      node.block.realtimeLightmapIndex);
        key.receivesShadows =
            (loop.flags & kForwardLoopShadows) != 0 && node.block.receiveShadows != 0 && InShadowRange(loop, node);
        key.renderFlags = node.kindWords[kRenderNodeBatchFlagsKindWord];
        if ((pass.flags & kForwardPassLightmapOrProbes) != 0)
            key.renderFlags &= ~static_cast<uintptr_t>(2);
        key.lights = &block;

        const bool reapply = lightMode == kPassForwardAdd || lastLightMode == kPassForwardAdd || !keyValid ||
                             key.draw != last.draw || key.receivesShadows != last.receivesShadows ||
                             key.renderFlags != last.renderFlags || !SameLights(key.lights, last.lights) ||
                             node.customPropertiesHash != batch.GetLastPropertySheetHash();
        if (reapply)
        {
            batch.Flush();
            SetLodFadeKeywords(state, key.draw.GetLodCode());
            SetWorldTransformSign(*device, (node.block.transformType & 4u) != 0);
        }
        lightmapST.Apply(node);
        // The lightmapped vertex-lit passes read their lightmap through a matrix of the object's own;
        // the scale-offset step above flushed the draws before it.
        const bool vertexLitLightmapped = lightMode == kPassVertexLM || lightMode == kPassVertexLMRGBM;
        if (vertexLitLightmapped)
            SetLightmapMatrix(node, batch);
        lodFade.Apply(node.lodFade);
        // The SH and the probe binding come mostly from where the last pass's came from (a light
        // block nodes share, the ambient, the default binding), which nothing changes while the
        // jobs run: they are compared only when they come from elsewhere.
        const SphericalHarmonicsL2& shSource = lightMode == kPassForwardBase ? block.sh : loop.lightProbeContext.ambient;
        if (&shSource != lastSHSource)
        {
            sh.ApplyIfChanged(shSource);
            lastSHSource = &shSource;
        }
        // Written whole, as compared: no clear first. A node without probe usage takes the default
        // binding, as the choice would answer.
        ReflectionProbeBinding scratch;
        const ReflectionProbeBinding& binding =
            node.block.reflectionProbeUsage == 0
                ? probes.m_DefaultBinding
                : ChooseRenderNodeReflectionBinding(&probes, node, probes.m_DefaultBinding, scratch);
        const bool defaultBinding = &binding == &probes.m_DefaultBinding;
        if (!(defaultBinding && lastBindingWasDefault) && std::memcmp(&binding, reflections.last, sizeof(binding)) != 0)
        {
            *reflections.last = binding;
            batch.SetReflectionProbes(binding);
        }
        lastBindingWasDefault = defaultBinding;

        if (lightMode == kPassForwardAdd)
        {
            const int count = block.additionalLightCount;
            for (int l = 0; l < count; ++l)
            {
                const ActiveLight& light = *block.GetLight(l);
                const float fade = l == count - 1 ? block.lastAdditionalLightFade : 1.0f;
                SetupAdditionalLight(light, fade, state, lightTextures.spotCookie, lightTextures.attenuation, *device);
                const bool directional = light.type == kLightDirectional;
                if (!directional)
                    SetLightScissorRect(light.screenRects, light.stereo, viewport, false, *device);
                SetupReceiverShadows(loop, &light, key.receivesShadows, state, *device);
                batch.DrawSingle(state, material, object.shader, pass.pass, pass.GetPassIndex(), nullptr, nodeIndex,
                                 object.subMeshIndex, false);
                if (!directional)
                    device->DisableScissor();
            }
            last = key;
            keyValid = true;
            lastLightMode = lightMode;
            continue;
        }
        if (reapply)
        {
            if (lightMode == kPassVertex || vertexLitLightmapped)
            {
                device->SetWorldMatrix(Matrix4x4f::kIdentity);
                SetupVertexLitActiveLights(block.vertexLightCount, block.GetLights() + block.additionalLightCount,
                                           state.globalKeywords, *device);
            }
            else if (lightMode == kPassForwardBase)
            {
                SetupBaseLights(block, state, lightTextures.spotCookie, lightTextures.attenuation, *device);
                SetupReceiverShadows(loop, block.mainLight, key.receivesShadows && block.mainLight != nullptr, state,
                                     *device);
            }
            // Every pass set-up binds the object's lightmaps: the vertex-lit lightmapped passes sample
            // them as the base pass does.
            BindLightmaps(loop.lightmapRenderData, node.block.lightmapIndex, node.block.realtimeLightmapIndex, state,
                          *device);
            batch.ApplyPass(state, material, object.shader, pass.pass, pass.GetPassIndex(),
                            static_cast<uint32_t>(key.renderFlags), (pass.flags & kForwardPassMultiPass) != 0, nullptr);
            last = key;
            keyValid = true;
        }
        lastLightMode = lightMode;
        batch.Add(BatchItem{nodeIndex, object.subMeshIndex});
        repeatable = keyValid && !vertexLitLightmapped && lastBindingWasDefault;
    }
    batch.Flush();
    state.globalKeywords.Disable(kKeywordInstancingOn);
    ClearShadowKeywords(state);
    if (job.lastJob && !context.stereo)
        DrawCustomNodes(queue, cursor, customEnd, job.customQueueEnd, false, nullptr);
}

const ForwardShadowedLight* FindForwardShadowTexture(const ForwardRenderLoop& loop, const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    if (loop.mainLightShadow.light == light && loop.mainLightShadow.texture.textureID != 0)
        return &loop.mainLightShadow;
    for (const ForwardShadowedLight& record : loop.shadowedLights)
        if (record.light == light && record.texture.textureID != 0)
            return &record;
    return nullptr;
}
