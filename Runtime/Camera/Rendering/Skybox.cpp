#include "Runtime/Camera/Rendering/Skybox.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Lighting/SkyMeshes.h"
#include "Runtime/Camera/Rendering/ReflectionProbeFaceRendering.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mesh/DrawBuffersRange.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"
#include "Runtime/VR/VRDeviceInterface.h"

namespace
{
// Stored as "PPtr<Material>" (file id and path id); an instance id in memory.
struct SkyboxMaterialReference
{
    int32_t instanceID;
};

void NoSkyboxClassCallback() {}
} // namespace

template<>
struct SerializeTraits<SkyboxMaterialReference>
{
    static const char* GetTypeName() { return "PPtr<Material>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    // A 32-bit file id and a 64-bit path id.
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SkyboxMaterialReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

Skybox::Skybox(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

Skybox::~Skybox() = default;

const ClassRecord* Skybox::GetClassRecord() const
{
    return &g_SkyboxClassRecord;
}

void Skybox::InstallClassHooks()
{
    InstallCoreClassHooks(g_SkyboxClassRecord,
                          CoreClassHooks{&ObjectFactory<Skybox>, &NoSkyboxClassCallback, nullptr, &NoSkyboxClassCallback});
}

Material* Skybox::GetMaterial() const
{
    if (m_CustomSkybox == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_CustomSkybox);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_CustomSkybox);
    return object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord) ? static_cast<Material*>(object) : nullptr;
}

void Skybox::SetMaterial(const Material* material)
{
    m_CustomSkybox = material != nullptr ? material->GetInstanceID() : 0;
}

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Align();
    SkyboxMaterialReference material = {m_CustomSkybox};
    transfer.Transfer(material, "m_CustomSkybox");
    m_CustomSkybox = material.instanceID;
}

IMPLEMENT_OBJECT_SERIALIZE(Skybox);

// ---- The sky draw ----

namespace
{
constexpr uint32_t kSkyChannelMask =
    (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
constexpr int kStaticBufferUsage = 0;
constexpr float kSkyFarDepth = -0.999999f;

GfxBuffer* g_SixSidedSkyBuffer = nullptr;
GfxBuffer* g_SkySphereBuffer = nullptr;
uint32_t g_SkySphereVertexCount = 0;

VertexLayout* SkyLayout(int texCoordDimension)
{
    VertexChannelLayout channels[kVertexChannelCount] = {};
    channels[kVertexChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    channels[kVertexChannelColor] = {0, 12, kVertexFormatUNorm8, 4};
    channels[kVertexChannelTexCoord0] = {0, 16, kVertexFormatFloat, static_cast<uint8_t>(texCoordDimension)};
    return FindOrCreateVertexLayout(GetVertexLayoutRegistry(), channels);
}

bool IsLitLightMode(int passType)
{
    return passType == kPassVertex || passType == kPassForwardBase || passType == kPassForwardAdd ||
           passType == kPassLightPrePassBase || passType == kPassLightPrePassFinal;
}

bool ShaderHasLitPass(const Shader& shader)
{
    const ParsedShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr)
        return false;
    for (int s = 0; s < parsed->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = parsed->GetSubShader(s);
        for (Pass* pass : subShader.passes)
            if (pass != nullptr && IsLitLightMode(pass->state.passType))
                return true;
    }
    return false;
}

// The pass of the active sub-shader, null when the index is outside it.
Pass* ActivePass(Shader& shader, int passIndex)
{
    const ParsedShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr)
        return nullptr;
    const SubShader* subShader = parsed->GetActiveSubShader();
    if (subShader == nullptr || passIndex < 0 || passIndex >= static_cast<int>(subShader->passes.size()))
        return nullptr;
    return subShader->passes[passIndex];
}

void DrawSkyVertices(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, VertexLayout* layout, uint32_t first,
                     uint32_t count, const uint32_t* channels)
{
    if (buffer == nullptr || layout == nullptr)
        return;
    VertexStream streams[4] = {{buffer, stride}};
    uint32_t streamCount = 1;
    const uint32_t requested = channels != nullptr ? *channels : ~0u;
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    range.instanceCount = 1;
    AddDefaultChannelStreams(device, streams, streamCount, 4, first + count, requested, kSkyChannelMask);
    device.DrawBuffers(nullptr, streams, static_cast<int>(streamCount), &range, 1,
                       layout->GetDeviceDeclaration(requested, nullptr), channels);
}
} // namespace

GfxBuffer* GetSixSidedSkyBuffer()
{
    GfxDevice* device = GetGfxDevice();
    if (g_SixSidedSkyBuffer == nullptr && device != nullptr)
    {
        g_SixSidedSkyBuffer = device->CreateVertexBuffer();
        device->UpdateBuffer(g_SixSidedSkyBuffer, kStaticBufferUsage, 0,
                             static_cast<int>(sizeof(SixSidedSkyVertex) * kSixSidedSkyVertexCount),
                             GetSixSidedSkyVertices(), 1);
    }
    return g_SixSidedSkyBuffer;
}

GfxBuffer* GetSkySphereBuffer()
{
    GfxDevice* device = GetGfxDevice();
    if (g_SkySphereBuffer == nullptr && device != nullptr)
    {
        dynamic_array<SkySphereVertex> vertices(kMemTempAlloc);
        GenerateSkySphereVertices(vertices);
        g_SkySphereBuffer = device->CreateVertexBuffer();
        device->UpdateBuffer(g_SkySphereBuffer, kStaticBufferUsage, 0,
                             static_cast<int>(sizeof(SkySphereVertex) * vertices.size()), vertices.data(), 1);
        g_SkySphereVertexCount = static_cast<uint32_t>(vertices.size());
    }
    return g_SkySphereBuffer;
}

uint32_t GetSkySphereVertexCount()
{
    return g_SkySphereVertexCount;
}

void ReleaseSkyBuffers()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (g_SixSidedSkyBuffer != nullptr)
        device->DeleteBuffer(g_SixSidedSkyBuffer);
    if (g_SkySphereBuffer != nullptr)
        device->DeleteBuffer(g_SkySphereBuffer);
    g_SixSidedSkyBuffer = nullptr;
    g_SkySphereBuffer = nullptr;
    g_SkySphereVertexCount = 0;
}

void ComputeSkyboxDrawProjection(Camera& camera, Matrix4x4f& projection)
{
    const float n = camera.GetNear() * 0.01f;
    if (camera.GetOrthographic())
        projection = Matrix4x4f::kIdentity;
    else
        camera.GetSkyboxProjectionMatrix(n, projection);
    // Near plane at n and the far plane at infinity: the scaled sky never reaches the far plane.
    projection.Get(2, 2) = kSkyFarDepth;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = -1.999999f * n;
}

void SetupSkyLighting(GfxDevice& device)
{
    Vector3f direction(0.0f, 0.0f, -1.0f);
    ColorRGBA color(0.0f, 0.0f, 0.0f, 0.0f);
    const RenderSettings* settings = GetRenderSettings();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
    {
        if (const GameObject* gameObject = sun->GetGameObject())
            if (const Transform* transform =
                    static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)))
                direction = TransformPoseMath::Rotate(transform->GetRotation(), Vector3f(0.0f, 0.0f, -1.0f));
        // A probe renders without the sun's colour, so no probe shows it twice.
        if (GetReflectionProbeRenderNesting() == 0)
            color = sun->GetLightData().m_GpuLight.color;
    }
    device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    device.GetBuiltinVector(kBuiltinVectorLightColor0) = Vector4f(color.r, color.g, color.b, color.a);
    BatchRenderer batch;
    batch.BindDevice(&device);
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    batch.SetSHNoFlush(zero);
    batch.ApplyBuiltinOverrides();
}

void DrawSixSidedSkyFace(Material& material, int face)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    Shader* shader = material.GetShaderOrErrorShader();
    Pass* pass = shader != nullptr ? ActivePass(*shader, face) : nullptr;
    if (device == nullptr || context == nullptr || pass == nullptr || pass->kind != kPassKindNormal)
        return;
    const uint32_t* channels = material.SetPassWithContext(*pass, *context, shader, face, false);
    if (channels == nullptr)
        return;
    DrawSkyVertices(*device, GetSixSidedSkyBuffer(), sizeof(SixSidedSkyVertex), SkyLayout(2), 6 * face, 6, channels);
}

void DrawSkySphere(Material& material)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    Shader* shader = material.GetShaderOrErrorShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const SubShader* subShader = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
    if (device == nullptr || context == nullptr || subShader == nullptr)
        return;
    for (size_t i = 0; i < subShader->passes.size(); ++i)
    {
        Pass* pass = subShader->passes[i];
        const int type = pass != nullptr ? pass->state.passType : -1;
        if (pass == nullptr || pass->kind != kPassKindNormal ||
            (type != kPassAlways && type != kPassVertex && type != kPassForwardBase))
            continue;
        const uint32_t* channels = material.SetPassWithContext(*pass, *context, shader, static_cast<int>(i), false);
        if (channels == nullptr)
            continue;
        GfxBuffer* buffer = GetSkySphereBuffer();
        DrawSkyVertices(*device, buffer, sizeof(SkySphereVertex), SkyLayout(3), 0, GetSkySphereVertexCount(), channels);
    }
}

void DrawSkybox(Material& material, Camera& camera)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    const Vector3f position = GetComponentWorldPosition(camera);
    VRDeviceInterface* vr = GetVRInterface();
    if (camera.GetStereoEnabled() && vr != nullptr && !vr->IsDeviceActive())
    {
        // The eye's view and projection stay; the cube's corners lie at 0.99 of the far plane.
        const float scale = camera.GetFar() * 0.99f * 0.57735026f;
        Matrix4x4f world;
        world.MakeScale(Vector3f(scale, scale, scale));
        world.Get(0, 3) = position.x;
        world.Get(1, 3) = position.y;
        world.Get(2, 3) = position.z;
        device->SetWorldMatrix(world);
    }
    else
    {
        const float scale = camera.GetFar() * 10.0f;
        Matrix4x4f world;
        world.MakeScale(Vector3f(scale, scale, scale));
        world.Get(0, 3) = position.x;
        world.Get(1, 3) = position.y;
        world.Get(2, 3) = position.z;
        Matrix4x4f projection;
        ComputeSkyboxDrawProjection(camera, projection);
        device->SetProjectionMatrix(projection);
        device->UpdateViewProjectionMatrix();
        device->SetWorldMatrix(world);
    }
    SetupSkyLighting(*device);
    Shader* shader = material.GetShaderOrErrorShader();
    if (material.GetPassCount() == 6 && shader != nullptr && !ShaderHasLitPass(*shader))
    {
        for (int face = 0; face < 6; ++face)
            DrawSixSidedSkyFace(material, face);
    }
    else
        DrawSkySphere(material);
    RestoreDeviceMatrices(saved);
}
