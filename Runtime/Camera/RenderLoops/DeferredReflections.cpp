#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/StencilTagging.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderLoops/LightVolumes.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
float HalfSizeSquared(const ReflectionProbe* probe)
{
    if (probe == nullptr)
        return 0.0f;
    const Vector3f half = probe->GetExtents();
    return Dot(half, half);
}

enum
{
    kReflectionsFormatARGB32 = 0,
    kReflectionsFormatARGBHalf = 2,
    kReflectionsFormatARGB2101010 = 8,
};
constexpr float kMinimumBlendDistance = 0.001f;
} // namespace

namespace
{
// The device's codes.
enum : uint8_t
{
    kReflectionsCompareGreater = 5,
    kReflectionsCompareAlways = 8,
    kReflectionsBlendZero = 0,
    kReflectionsBlendOne = 1,
    kReflectionsBlendDestColor = 2,
    kReflectionsBlendSourceAlpha = 5,
    kReflectionsBlendOneMinusSourceAlpha = 10,
};
constexpr int32_t kReflectionsCullFront = 1;
constexpr uint32_t kReflectionsClearColor = 1;
constexpr int kReflectionsProbePass = 0;
constexpr int kReflectionsCompositePass = 1;
constexpr int kCubemapDimension = 4;
constexpr int kBuiltinVectorSpecCube1ProbePosition = kBuiltinVectorSpecCube1HDR + 3;
const char* const kReflectionsTargetName = "Deferred Reflections";
const char* const kReflectionsTargetFailedMessage = "Failed to create RenderTexture with format %d";

struct ReflectionsFrame
{
    GfxDevice* device;
    Camera* camera;
    ShaderPassContext* state;
    Material* material;
    int subShader;
    float projectionFar;
    float nearDistance;
};

void WriteReflectionVector(BatchRenderer& batch, int slot, const Vector4f& value)
{
    batch.GetDevice()->GetBuiltinVector(slot) = value;
    AppendBuiltinVectorOverride(batch.GetOverrides(), BuiltinVectorPropertyId(slot), value);
}

// One column of the reflection parameters into the device's built-in values, recorded so that a
// threaded device gets them before the draw.
void WriteReflectionColumn(BatchRenderer& batch, const Texture* texture, const ReflectionDrawParameters& parameters)
{
    GfxDevice& device = *batch.GetDevice();
    const uint32_t textureID = texture != nullptr ? texture->GetTextureID() : 0;
    const int dimension = texture != nullptr ? texture->GetDimension() : kCubemapDimension;
    AssignBuiltinTexture(device, kBuiltinTextureSpecCube0, textureID, dimension);
    batch.GetOverrides().SetTextureWithDimension(static_cast<int32_t>(BuiltinTexturePropertyId(kBuiltinTextureSpecCube0)),
                                                 textureID, dimension, 0);
    WriteReflectionVector(batch, kBuiltinVectorSpecCube0HDR, parameters.hdrDecode);
    WriteReflectionVector(batch, kBuiltinVectorSpecCube0HDR + 2, parameters.boxMin);
    WriteReflectionVector(batch, kBuiltinVectorSpecCube0HDR + 1, parameters.boxMax);
    WriteReflectionVector(batch, kBuiltinVectorSpecCube0HDR + 3, parameters.probePosition);
    WriteReflectionVector(batch, kBuiltinVectorSpecCube1ProbePosition, parameters.blendPosition);
    batch.ApplyBuiltinOverrides();
}

void SetReflectionsFloat(ShaderPassContext& state, const char* name, float value)
{
    state.globalProperties.SetFloat(PropertyNameToIndex(name), value);
}

void SetReflectionsBlend(Material& material, float source, float destination)
{
    material.SetFloat(PropertyNameToIndex("_SrcBlend"), source);
    material.SetFloat(PropertyNameToIndex("_DstBlend"), destination);
}

const uint32_t* ApplyReflectionsPass(ReflectionsFrame& frame, int pass)
{
    return frame.material->SetPassWithShader(pass, *frame.state, frame.subShader, false);
}

// Full screen at the near distance under a 0..1 orthographic projection.
void DrawReflectionsQuad(ReflectionsFrame& frame, const DeviceDepthState* depth)
{
    SetupOrthoViewport(0.0f, frame.projectionFar, *frame.device);
    frame.device->SetWorldMatrix(Matrix4x4f::kIdentity);
    const uint32_t* channels = ApplyReflectionsPass(frame, kReflectionsProbePass);
    if (depth != nullptr)
        frame.device->SetDepthState(depth);
    if (channels != nullptr)
        DrawNearPlaneQuad(*frame.device, *frame.camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), frame.nearDistance);
}

void DrawReflectionsCube(Mesh& cube, const Matrix4x4f& matrix, const uint32_t* channels)
{
    if (channels != nullptr)
        DrawMeshNowMatrix(channels, cube, matrix, -1);
}

Mesh* GetReflectionsCube()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    Object* cube = resources != nullptr ? resources->GetResource(&g_MeshClassRecord, "Cube.fbx") : nullptr;
    return cube != nullptr ? static_cast<Mesh*>(cube) : nullptr;
}

RenderTexture* TakeReflectionsTarget(bool hdr)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int format = caps != nullptr ? ChooseDeferredReflectionsFormat(hdr, *caps) : kReflectionsFormatARGB32;
    RenderTexture* target = pool != nullptr ? pool->Get(-1, -1, 0, format, 0, 0, 0, 1) : nullptr;
    if (target != nullptr)
    {
        target->SetName(kReflectionsTargetName);
        target->SetFilterMode(0);
        // A target that cannot be made would be bound as nothing: it goes back like one never given.
        if (!target->Create())
        {
            pool->Release(target);
            target = nullptr;
        }
    }
    if (target == nullptr)
    {
        char message[128];
        std::snprintf(message, sizeof(message), kReflectionsTargetFailedMessage, format);
        EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
    }
    return target;
}
} // namespace

int ChooseDeferredReflectionsFormat(bool hdr, const GraphicsCaps& caps)
{
    if (hdr && caps.supportsRenderTextureFormat[kReflectionsFormatARGBHalf] != 0)
        return kReflectionsFormatARGBHalf;
    if (caps.supportsRenderTextureFormat[kReflectionsFormatARGB2101010] != 0)
        return kReflectionsFormatARGB2101010;
    return kReflectionsFormatARGB32;
}

bool IsLargerProbeBox(const ReflectionProbe* a, const ReflectionProbe* b)
{
    return HalfSizeSquared(a) > HalfSizeSquared(b);
}

bool ReflectionProbeDrawLess(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const int16_t importanceA = a != nullptr ? a->m_Importance : 1;
    const int16_t importanceB = b != nullptr ? b->m_Importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    return IsLargerProbeBox(a, b);
}

ReflectionProbeBoxDraw MakeReflectionProbeBoxDraw(const AABB& box, float blendDistance)
{
    ReflectionProbeBoxDraw draw;
    draw.box = box;
    const Vector3f reach = box.m_Extent + Vector3f(blendDistance, blendDistance, blendDistance);
    draw.matrix = Matrix4x4f::kIdentity;
    draw.matrix.Get(0, 0) = 2.0f * reach.x;
    draw.matrix.Get(1, 1) = 2.0f * reach.y;
    draw.matrix.Get(2, 2) = 2.0f * reach.z;
    draw.matrix.Get(0, 3) = box.m_Center.x;
    draw.matrix.Get(1, 3) = box.m_Center.y;
    draw.matrix.Get(2, 3) = box.m_Center.z;
    draw.radius = Magnitude(reach);
    return draw;
}

ReflectionProbeReach ClassifyReflectionProbeBox(const Vector3f& viewDirection, float viewOffset, const Vector3f& centre,
                                                float radius, float nearDistance, float farDistance)
{
    const float z = Dot(viewDirection, centre) - viewOffset;
    const bool reachesNear = nearDistance >= z - radius;
    const bool reachesFar = z + radius >= farDistance;
    return static_cast<ReflectionProbeReach>((reachesNear ? kProbeReachesNearPlane : 0) |
                                             (reachesFar ? kProbeReachesFarPlane : 0));
}

ReflectionDrawParameters DefaultReflectionParameters(const Vector4f& hdrDecode)
{
    const float infinity = std::numeric_limits<float>::infinity();
    ReflectionDrawParameters parameters;
    parameters.hdrDecode = hdrDecode;
    parameters.boxMin = Vector4f(-infinity, -infinity, -infinity, 1.0f);
    parameters.boxMax = Vector4f(infinity, infinity, infinity, 1.0f);
    parameters.probePosition = Vector4f(0, 0, 0, 0);
    parameters.blendPosition = Vector4f(0, 0, 0, 1);
    return parameters;
}

ReflectionDrawParameters ProbeReflectionParameters(const Vector4f& hdrDecode, const AABB& box, const Vector3f& position,
                                                   bool boxProjection, float blendDistance)
{
    const Vector3f minimum = box.GetMin();
    const Vector3f maximum = box.GetMax();
    ReflectionDrawParameters parameters;
    parameters.hdrDecode = hdrDecode;
    parameters.boxMin = Vector4f(minimum.x, minimum.y, minimum.z, 1.0f);
    parameters.boxMax = Vector4f(maximum.x, maximum.y, maximum.z, 1.0f);
    parameters.probePosition = Vector4f(position.x, position.y, position.z, boxProjection ? 1.0f : 0.0f);
    parameters.blendPosition = Vector4f(0, 0, 0, std::max(blendDistance, kMinimumBlendDistance));
    return parameters;
}

GfxStencilState MakeReflectionProbeStencilState(bool tagged)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = tagged ? 144 : 128;
    state.writeMask = tagged ? 16 : 255;
    GfxStencilFaceState face;
    face.func = 3; // equal
    const uint8_t op = tagged ? 1 : 0; // zero, keep
    face.pass = op;
    face.fail = op;
    face.depthFail = op;
    state.front = face;
    state.back = face;
    return state;
}

int GetReflectionProbeStencilRef(bool tagged)
{
    return tagged ? 144 : 128;
}

void RenderDeferredReflections(DeferredShadingLoop& loop, RenderTexture* cameraTarget, RenderTexture*& outTarget)
{
    outTarget = nullptr;
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* state = GetDefaultShaderPassContext();
    Camera* camera = loop.context != nullptr ? loop.context->camera : nullptr;
    Material* material = GetDeferredReflectionsMaterial();
    if (device == nullptr || state == nullptr || camera == nullptr || material == nullptr)
        return;

    RenderTexture* target = TakeReflectionsTarget(camera->GetUsingHDR());
    if (target == nullptr)
        return;
    outTarget = target;
    if (RenderLoop* renderLoop = loop.context->loop)
        renderLoop->SetRenderTexture(kDeferredReflectionsTextureSlot, target);
    RenderSurfaceBase* color = target->GetColorSurfaceHandle();
    RenderSurfaceBase* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device->GetBackBufferDepthSurface();
    SetRenderTargets(1, &color, depth, target, 0, -1, 0, 0);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(kReflectionsClearColor, black, 1.0f, 0);
    device->SetBackfaceMode(false);

    camera->RunCommandBufferEvent(21);

    const float nearDistance = camera->GetProjectionNear() * 1.001f;
    const float farDistance = camera->GetProjectionFar() * 0.999f;
    const Matrix4x4f cameraToWorld = camera->GetCameraToWorldMatrix();
    Vector3f viewDirection(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float length = Magnitude(viewDirection);
    viewDirection = length > 1e-5f ? viewDirection / length : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f cameraPosition(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    const float viewOffset = Dot(viewDirection, cameraPosition);

    GfxRasterState cullFront;
    cullFront.cullMode = kReflectionsCullFront;
    cullFront.depthBias = 0;
    cullFront.slopeScaledDepthBias = 0.0f;
    const DeviceRasterState* cullFrontState = device->CreateRasterState(cullFront);
    GfxDepthState greater;
    greater.depthWrite = 0;
    greater.depthFunc = kReflectionsCompareGreater;
    const DeviceDepthState* greaterState = device->CreateDepthState(greater);
    GfxDepthState always;
    always.depthWrite = 0;
    always.depthFunc = kReflectionsCompareAlways;
    const DeviceDepthState* alwaysState = device->CreateDepthState(always);
    const DeviceStencilState* stencilOff = device->CreateStencilState(MakeDeferredDefaultStencilState());
    device->SetStencilState(stencilOff, 0);
    Mesh* cube = GetReflectionsCube();

    BatchRenderer batch;
    batch.BindDevice(device);
    // Room for one column of the table (the cubemap and five vectors), which every draw rewrites.
    batch.GetOverrides().ReserveProperties(6);
    Shader* shader = material->GetShader();
    ReflectionsFrame frame = {device, camera, state, material, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0,
                              camera->GetProjectionFar(), nearDistance};

    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    bool usedFallback = true;
    Texture* defaultTexture = GetTextureOrBlackCube(registry != nullptr ? registry->m_DefaultTexture : 0, usedFallback);
    const Vector4f defaultDecode =
        registry != nullptr ? registry->GetDefaultHDRDecodeValues(defaultTexture) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    WriteReflectionColumn(batch, defaultTexture, DefaultReflectionParameters(defaultDecode));

    SetReflectionsFloat(*state, "_LightAsQuad", 1.0f);
    SetReflectionsBlend(*material, kReflectionsBlendOne, kReflectionsBlendZero);
    if (!usedFallback)
    {
        DeviceViewProjectionState saved;
        SaveDeviceViewProjection(saved, *device);
        DrawReflectionsQuad(frame, alwaysState);
        RestoreDeviceViewProjection(saved);
    }

    dynamic_array<ReflectionProbe*> probes(kMemTempAlloc);
    if (registry != nullptr)
        probes.assign(registry->GetProbes().begin(), registry->GetProbes().end());
    SetReflectionsBlend(*material, kReflectionsBlendSourceAlpha, kReflectionsBlendOneMinusSourceAlpha);
    std::sort(probes.begin(), probes.end(), ReflectionProbeDrawLess);
    for (ReflectionProbe* probe : probes)
    {
        if (probe == nullptr)
            continue;
        const AABB box = probe->GetBounds();
        const ReflectionProbeBoxDraw draw = MakeReflectionProbeBoxDraw(box, probe->m_BlendDistance);
        const ReflectionProbeReach reach =
            ClassifyReflectionProbeBox(viewDirection, viewOffset, box.m_Center, draw.radius, nearDistance, farDistance);
        // Without the cube only what needs no mesh is drawn.
        if (reach != kProbeReachesBothPlanes && cube == nullptr)
            continue;
        WriteReflectionColumn(batch, probe->GetTexture(),
                              ProbeReflectionParameters(probe->GetHDRDecodeValues(), box, probe->GetPosition(),
                                                        probe->m_BoxProjection, probe->m_BlendDistance));
        DeviceViewProjectionState saved;
        SaveDeviceViewProjection(saved, *device);
        const bool tagged = reach == kProbeReachesNeitherPlane;
        switch (reach)
        {
            case kProbeReachesBothPlanes:
                // The stencil state the previous probe left stays: the first one covers every pixel.
                SetReflectionsFloat(*state, "_LightAsQuad", 1.0f);
                DrawReflectionsQuad(frame, nullptr);
                break;
            case kProbeReachesNearPlane:
            {
                // The camera is inside: the back faces behind the surface bound the box.
                SetReflectionsFloat(*state, "_LightAsQuad", 0.0f);
                const uint32_t* channels = ApplyReflectionsPass(frame, kReflectionsProbePass);
                device->SetRasterState(cullFrontState);
                device->SetDepthState(greaterState);
                device->SetStencilState(device->CreateStencilState(MakeReflectionProbeStencilState(false)),
                                        GetReflectionProbeStencilRef(false));
                DrawReflectionsCube(*cube, draw.matrix, channels);
                break;
            }
            case kProbeReachesFarPlane:
            {
                SetReflectionsFloat(*state, "_LightAsQuad", 0.0f);
                const uint32_t* channels = ApplyReflectionsPass(frame, kReflectionsProbePass);
                device->SetStencilState(device->CreateStencilState(MakeReflectionProbeStencilState(false)),
                                        GetReflectionProbeStencilRef(false));
                DrawReflectionsCube(*cube, draw.matrix, channels);
                break;
            }
            case kProbeReachesNeitherPlane:
            {
                SetReflectionsFloat(*state, "_LightAsQuad", 0.0f);
                const uint32_t* tagChannels = ApplyStencilTaggingPass(*device, *state, 0, kDeferredStencilDrawn);
                DrawReflectionsCube(*cube, draw.matrix, tagChannels);
                device->SetBlendState(device->CreateBlendState(GfxBlendState{}));
                const uint32_t* channels = ApplyReflectionsPass(frame, kReflectionsProbePass);
                device->SetStencilState(device->CreateStencilState(MakeReflectionProbeStencilState(tagged)),
                                        GetReflectionProbeStencilRef(tagged));
                DrawReflectionsCube(*cube, draw.matrix, channels);
                break;
            }
        }
        RestoreDeviceViewProjection(saved);
    }
    device->SetStencilState(stencilOff, 0);
    camera->RunCommandBufferEvent(22);
}

void CompositeDeferredReflections(DeferredShadingLoop& loop, RenderTexture* reflectionsTarget, RenderTexture* lightTarget)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* state = GetDefaultShaderPassContext();
    Camera* camera = loop.context != nullptr ? loop.context->camera : nullptr;
    Material* material = GetDeferredReflectionsMaterial();
    if (reflectionsTarget == nullptr || device == nullptr || state == nullptr || camera == nullptr || material == nullptr)
        return;
    Shader* shader = material->GetShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0 || parsed->GetSubShader(0).passes.size() < 2)
        return;
    if (camera->GetUsingHDR())
        SetReflectionsBlend(*material, kReflectionsBlendOne, kReflectionsBlendOne);
    else
        SetReflectionsBlend(*material, kReflectionsBlendDestColor, kReflectionsBlendZero);
    state->globalProperties.SetTexture(PropertyNameToIndex("_CameraReflectionsTexture"), reflectionsTarget);
    SetReflectionsFloat(*state, "_LightAsQuad", 1.0f);
    RenderTexture::ActivateTarget(lightTarget, 0, -1, 0, 0);
    DeviceViewProjectionState saved;
    SaveDeviceViewProjection(saved, *device);
    SetupOrthoViewport(0.0f, camera->GetProjectionFar(), *device);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    const uint32_t* channels = material->SetPassWithShader(kReflectionsCompositePass, *state, shader->GetActiveSubShaderIndex(), false);
    if (channels != nullptr)
        DrawNearPlaneQuad(*device, *camera, channels, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera->GetProjectionNear() * 1.001f);
    RestoreDeviceViewProjection(saved);
}
