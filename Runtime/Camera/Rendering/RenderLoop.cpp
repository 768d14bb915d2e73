#include "Runtime/Camera/Rendering/RenderLoop.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"
#include "Runtime/Shaders/Asset/GrabPass.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cstring>
#include <new>

namespace
{
// Installed by the render loops (SetRenderPathFunction).
RenderPathFunction g_RenderPath = nullptr;
constexpr int kTransparencySortPerspective = 1;
constexpr int kTransparencySortOrthographic = 2;
// Type bytes at or above this are shadows-only renderers (casting mode 3).
constexpr uint8_t kShadowsOnlyTypeByte = 192;

Shader* ResolveShader(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindObjectInMemory(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

uint8_t TypeByte(const RendererBlock& block)
{
    return static_cast<uint8_t>(block.rendererType | (block.castShadows << 6));
}
} // namespace

int FindReplacementSubShader(const Shader& replacement, int32_t tag, const SharedMaterialData* material,
                             const Shader* shader)
{
    const ParsedShader* parsed = replacement.GetParsedShader();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return -1;
    if (tag < 0)
        return 0;
    int32_t value = material != nullptr ? material->FindOverrideTag(tag) : -1;
    if (value < 0)
    {
        const ParsedShader* own = shader != nullptr ? shader->GetParsedShader() : nullptr;
        value = own != nullptr ? own->GetTag(tag, true) : -1;
    }
    if (value < 0)
        return -1;
    return replacement.FindSubShaderWithTag(tag, value);
}

RenderLoopContext::RenderLoopContext(MemoryLabel label)
    : GfxSharedObject(label), sharedRenderData(nullptr), opaqueObjects(label), transparentObjects(label)
{
    Reset();
}

void RenderLoopContext::Reset()
{
    if (sharedRenderData != nullptr)
        sharedRenderData->Release();
    camera = nullptr;
    std::memset(static_cast<void*>(&cullingParameters), 0, sizeof(cullingParameters));
    shadowCache = nullptr;
    worldToCamera = Matrix4x4f::kIdentity;
    pixelRect = GfxRectInt{0, 0, 0, 0};
    cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    orthographicSort = false;
    stereo = false;
    hasReplacementShader = false;
    sharedRenderData = nullptr;
    mainQueue = nullptr;
    shadowQueue = nullptr;
    opaqueObjects.clear();
    transparentObjects.clear();
    depthPassState = nullptr;
    depthPassIndex = -1;
    loop = nullptr;
}

RenderLoopContext::~RenderLoopContext()
{
    if (sharedRenderData != nullptr)
        sharedRenderData->Release();
}

RenderLoop::~RenderLoop()
{
    EndFrame();
    if (m_KeptContext != nullptr)
        m_KeptContext->Release();
}

void RenderLoop::BeginFrame(Camera& camera, SharedRenderData* shared)
{
    EndFrame();
    RenderLoopContext* context = m_KeptContext;
    m_KeptContext = nullptr;
    if (context == nullptr)
    {
        void* memory = MallocWithLabel(sizeof(RenderLoopContext), 16, kMemRenderer, 0, __FILE__, __LINE__);
        context = new (memory) RenderLoopContext(kMemRenderer);
    }
    context->camera = &camera;
    context->loop = this;
    if (shared != nullptr)
    {
        shared->AddRef();
        context->sharedRenderData = shared;
        context->mainQueue = &shared->queues[0];
        context->shadowQueue = &shared->queues[1];
    }
    m_Context = context;
}

void RenderLoop::Render(int32_t renderingPath, CameraCullData& cullData, ShadowMapCache* shadowCache, bool stereo)
{
    if (m_Context == nullptr)
        return;
    Camera& camera = *m_Context->camera;
    m_Context->shadowCache = shadowCache;
    GfxDevice* device = GetGfxDevice();
    const bool wireframe = device != nullptr && device->GetWireframe();
    PrepareCamera(camera, cullData, stereo);
    BuildRenderObjects(cullData);
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == 1);

    if (g_RenderPath != nullptr)
        g_RenderPath(*m_Context, renderingPath, cullData);
    if (device != nullptr)
        device->SetWireframe(wireframe);
}

void RenderLoop::PrepareCamera(Camera& camera, CameraCullData& cullData, bool stereo)
{
    RenderLoopContext& context = *m_Context;
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    context.cameraPosition = GetComponentWorldPosition(camera);
    context.pixelRect = camera.GetRoundedRenderPixelViewport();
    const int sortMode = camera.GetState().m_TransparencySortMode;
    context.orthographicSort = sortMode == kTransparencySortPerspective   ? false
                               : sortMode == kTransparencySortOrthographic ? true
                                                                          : camera.GetOrthographic();
    context.stereo = stereo;
    context.cullingParameters = cullData.shadowCamera;
    context.hasReplacementShader = cullData.replacementShader != 0;
    for (uint32_t filled = m_FilledSlots; filled != 0; filled &= filled - 1)
        m_Textures[__builtin_ctz(filled)] = nullptr;
    m_FilledSlots = 0;
}

void RenderLoop::BuildRenderObjects(CameraCullData& cullData)
{
    RenderLoopContext& context = *m_Context;
    context.opaqueObjects.clear();
    context.transparentObjects.clear();
    if (context.mainQueue == nullptr)
        return;
    RenderNodeQueue& queue = *context.mainQueue;
    Shader* replacement = context.hasReplacementShader ? ResolveShader(cullData.replacementShader) : nullptr;
    if (context.hasReplacementShader && replacement == nullptr)
        return;
    const Matrix4x4f& view = context.worldToCamera;
    const int count = queue.GetRendererNodeCount();
    context.opaqueObjects.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        if (TypeByte(node.block) >= kShadowsOnlyTypeByte)
            continue;
        const Vector3f& centre = node.block.worldAABB.m_Center;
        const float depth = view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        const Vector3f offset = centre - context.cameraPosition;
        const float value = context.orthographicSort ? depth : -(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        for (int m = 0; m < node.materialCount; ++m)
        {
            const RenderNodeMaterial& slot = node.materials[m];
            const SharedMaterialData* material = slot.sharedMaterialData;
            Shader* shader = material != nullptr ? material->shader : nullptr;
            int subShader = -1;
            int32_t queueValue = slot.customRenderQueue;
            if (replacement != nullptr)
            {
                subShader = FindReplacementSubShader(*replacement, cullData.replacementTag, material, shader);
                if (subShader < 0)
                    continue;
                if (queueValue < 0)
                {
                    const ParsedShader* parsed = replacement->GetParsedShader();
                    queueValue = parsed->GetSubShaderQueue(subShader);
                    if (queueValue < 0)
                        queueValue = parsed->queue;
                }
                shader = replacement;
            }
            else if (queueValue < 0)
            {
                const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
                queueValue = parsed != nullptr ? parsed->queue : 2000;
            }
            if (shader == nullptr)
                continue;
            int sub = m;
            if (node.block.staticBatchSubMeshCount != 0 && sub > node.block.staticBatchSubMeshCount - 1)
                sub = node.block.staticBatchSubMeshCount - 1;
            RenderObject object;
            object.shader = shader;
            object.materialSortKey = material != nullptr ? static_cast<uint32_t>(material->builderInstanceID) : 0;
            object.nodeIndex = static_cast<uint32_t>(index);
            object.renderQueue = static_cast<int16_t>(queueValue);
            object.subMeshIndex = static_cast<uint16_t>(node.block.staticBatchFirstSubMesh + sub);
            object.subShaderIndex = static_cast<int16_t>(subShader);
            object.materialIndex = static_cast<int16_t>(m);
            object.sortingDistance = value - node.sortingDistanceBias;
            object.negatedViewDepth = -depth;
            object.batchingKey = (static_cast<uint32_t>(object.subMeshIndex) & 0xFFFFu) | (node.kindData << 16);
            (queueValue > kRenderQueueLastOpaque ? context.transparentObjects : context.opaqueObjects).push_back(object);
        }
    }
}

void SetRenderPathFunction(RenderPathFunction function)
{
    g_RenderPath = function;
}

void RenderLoop::RenderImageEffects(RenderTexture* target, bool opaque)
{
    if (m_Context != nullptr)
        m_Context->camera->RenderImageEffects(target, opaque);
}

void RenderLoop::EndFrame()
{
    // The passes took their slot textures from the temporary pool for this render.
    if (m_FilledSlots != 0)
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        for (uint32_t filled = m_FilledSlots; filled != 0; filled &= filled - 1)
        {
            RenderTexture*& texture = m_Textures[__builtin_ctz(filled)];
            if (pool != nullptr)
                pool->Release(texture);
            texture = nullptr;
        }
        m_FilledSlots = 0;
    }
    if (m_Context == nullptr)
        return;
    // Named grabs are shared by the passes of one camera only.
    ReleaseGrabTextures();
    RenderLoopContext* context = m_Context;
    m_Context = nullptr;
    // A render job that still holds the context frees it when it is done; a context held by no one
    // else waits for the next render, its shared render data let go now as a release would.
    if (m_KeptContext == nullptr && context->GetRefCount() == 1)
    {
        context->Reset();
        m_KeptContext = context;
    }
    else
        context->Release();
}

void RenderLoop::SetRenderTexture(int slot, RenderTexture* texture)
{
    // Slots 1 and 2 name the active target and the camera's own, which the camera answers; neither
    // is the loop's to hand back.
    if (slot >= 3 && slot < kRenderLoopBuiltinTargetCount)
    {
        m_Textures[slot] = texture;
        if (texture != nullptr)
            m_FilledSlots |= 1u << slot;
        else
            m_FilledSlots &= ~(1u << slot);
    }
}

RenderTexture* RenderLoop::GetRenderTexture(int slot) const
{
    return slot >= 0 && slot < kRenderLoopBuiltinTargetCount ? m_Textures[slot] : nullptr;
}

void ApplyCameraMatricesToDevice(Camera& camera, bool fullProjection)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetViewMatrix(camera.GetWorldToCameraMatrix());
    if (!fullProjection && camera.HasNonJitteredProjectionMatrix())
        device->SetProjectionMatrix(camera.GetNonJitteredProjectionMatrix());
    else
        device->SetProjectionMatrix(camera.GetProjectionMatrix());
}
