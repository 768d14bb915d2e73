#include "Runtime/GI/GIMetaPassRendering.h"

#include "Runtime/GI/GILights.h"
#include "Runtime/GI/GIMaterialQueries.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIMetaPassImage.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

const char* const kMetaPassNoDeviceError = "Error: Global Illumination requires a graphics device to render albedo.";
const char* const kMetaPassMissingPassFormat =
    "GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be "
    "affecting GI.\n";

namespace
{
constexpr int kMetaLightmapSTVector = 61;
constexpr int kMetaDynamicLightmapSTVector = 62;
constexpr int kMetaRenderTextureARGB32 = 0;
constexpr uint32_t kMetaClearEverything = 7;

struct MetaDrawItem
{
    Material* material;
    int subMeshIndex;
};

int ActiveSubShaderOf(Material& material)
{
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        shader = GetErrorShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

bool KeepsForEmission(Material& material, int flags)
{
    return ((flags & kMetaPassRealtimeEmission) != 0 && HasRealtimeEmission(material)) ||
           ((flags & kMetaPassBakedEmission) != 0 && HasBakedEmission(material));
}

const char* ObjectNameInMemory(int32_t instanceID)
{
    Object* object = InstanceIDToObjectInMemory(instanceID);
    return object != nullptr ? object->GetName() : "N/A";
}

void SetMainTexScaleOffset(Material& material, const float scale[2], const float offset[2])
{
    material.SetTextureScaleOffset(PropertyNameToIndex("_MainTex"), scale, offset);
}

void DrawEntry(GfxDevice& device, ShaderPassContext& context, const MetaPassEntry& entry, int flags, int kind,
               Material* defaultMaterial, int defaultPass)
{
    dynamic_array<MetaDrawItem> items(kMemTempAlloc);
    Mesh* mesh = nullptr;
    Mesh* streamsMesh = nullptr;
    const ShaderPropertySheet* customProperties = nullptr;
    bool terrain = false;
    if (MeshRenderer* renderer = InstanceIDToMeshRenderer(entry.instanceID))
    {
        for (int i = 0; i < renderer->GetMaterialCount(); ++i)
        {
            const int32_t reference = renderer->GetMaterial(i);
            Object* object = reference != 0 ? ResolveObject(reference) : nullptr;
            Material* material = object != nullptr && object->IsDerivedFrom(g_MaterialClassRecord)
                                     ? static_cast<Material*>(object)
                                     : nullptr;
            items.push_back(MetaDrawItem{material, renderer->GetSubsetIndex(i)});
        }
        mesh = renderer->GetMesh();
        streamsMesh = renderer->GetResolvedStreamsMesh();
        customProperties = renderer->GetCustomProperties();
    }
    else if (Object* terrainObject = InstanceIDToTerrain(entry.instanceID))
    {
        TerrainInterface* terrains = GetTerrainInterface();
        Material* material = terrains != nullptr ? terrains->GetTerrainBaseMapMaterial(*terrainObject) : nullptr;
        if (material != nullptr)
        {
            SetMainTexScaleOffset(*material, entry.terrainST, entry.terrainST + 2);
            items.push_back(MetaDrawItem{material, 0});
            mesh = terrains->GetTerrainQuadMesh(*terrainObject);
            terrain = true;
        }
    }
    if (items.empty() || mesh == nullptr)
        return;

    const Vector4f st(entry.lightmapST[0], entry.lightmapST[1], entry.lightmapST[2], entry.lightmapST[3]);
    device.GetBuiltinVector(kMetaLightmapSTVector) = st;
    device.GetBuiltinVector(kMetaDynamicLightmapSTVector) = st;

    for (const MetaDrawItem& item : items)
    {
        Material* material = item.material;
        int pass = FindMetaPassIndex(material);
        if (pass < 0 && defaultPass >= 0)
        {
            material = defaultMaterial;
            pass = defaultPass;
        }
        if (pass < 0)
        {
            ConsolePrintf(kMetaPassMissingPassFormat, defaultMaterial != nullptr ? defaultMaterial->GetName() : "N/A",
                          ObjectNameInMemory(entry.instanceID));
            continue;
        }
        // The material actually drawn decides, the default one included.
        if (kind == kMetaPassKindEmission && !KeepsForEmission(*material, flags))
            continue;
        const uint32_t* channels = material->SetPassWithShader(pass, context, ActiveSubShaderOf(*material), false);
        if (channels == nullptr)
            continue;
        if (customProperties != nullptr)
            device.SetShaderPropertiesCopied(*customProperties);
        DrawMeshWithStreams(channels, *mesh, item.subMeshIndex, streamsMesh);
    }
    if (terrain)
    {
        const float identityScale[2] = {1.0f, 1.0f};
        const float zeroOffset[2] = {0.0f, 0.0f};
        SetMainTexScaleOffset(*items[0].material, identityScale, zeroOffset);
    }
}
} // namespace

void RenderMetaPassEntries(int flags, const dynamic_array<MetaPassEntry>& entries, int kind)
{
    Material* defaultMaterial = GetDefaultMaterial();
    const int defaultPass = FindMetaPassIndex(defaultMaterial);
    SetMetaPassShaderGlobals(flags, kind);
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (device == nullptr || context == nullptr)
        return;
    for (const MetaPassEntry& entry : entries)
        DrawEntry(*device, *context, entry, flags, kind, defaultMaterial, defaultPass);
}

bool RenderMetaPassToImage(int kind, const dynamic_array<MetaPassEntry>& entries, int flags, PixelImage& image)
{
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (device == nullptr || pool == nullptr || !image.HasPixels())
        return false;
    const int width = image.GetWidth(), height = image.GetHeight();
    // Emission is read linearly so that the shader's values arrive unconverted.
    RenderTexture* target = pool->Get(width, height, 0, kMetaRenderTextureARGB32, 0,
                                      kind == kMetaPassKindEmission ? 1 : 0, 0, 1);
    if (target == nullptr)
        return false;

    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const bool sRGBWrite = device->GetSRGBWrite();
    device->SetSRGBWrite(target->GetSRGB());
    RenderTexture::ActivateTarget(target, 0, -1, 0, 0);
    const float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device->Clear(kMetaClearEverything, clearColor, 1.0f, 0);

    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f world = device->GetWorldMatrix();
    const Matrix4x4f projection = device->GetProjectionMatrix();
    const bool invertProjection = device->GetInvertProjectionMatrix();
    device->SetInvertProjectionMatrix(false);
    Matrix4x4f ortho;
    ortho.MakeOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::kIdentity);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);

    RenderMetaPassEntries(flags, entries, kind);
    // The wireframe pass covers the texels of triangles too thin for the filled one to reach.
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    RenderMetaPassEntries(flags, entries, kind);
    device->SetWireframe(wireframe);

    ImageReference reference(image);
    const bool readBack = device->ReadbackImage(reference, 0, 0, width, height, 0, 0);

    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->SetInvertProjectionMatrix(invertProjection);
    pool->Release(target);
    if (beganFrame)
        device->EndFrame();
    ConvertARGBToRGBA(image.GetPixels(), width, height);
    device->SetSRGBWrite(sRGBWrite);
    RenderTexture::SetActive(nullptr);
    return readBack;
}

bool RenderMetaPassToNewImage(int kind, int width, int height, const dynamic_array<MetaPassEntry>& entries, int flags,
                              PixelImage& image)
{
    image.Reformat(width, height, kTexFormatARGB32, true);
    return RenderMetaPassToImage(kind, entries, flags, image);
}

bool CopyOrPostProcessGIImage(const PixelImage& image, uint8_t* destination, int downsampleSteps, int dilationPasses,
                              bool postProcess, const EcmGrid* chartMap)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    if (!image.HasPixels() || destination == nullptr)
        return false;
    if (postProcess)
        return PostProcessGIImage(image.GetPixels(), width, height, downsampleSteps, dilationPasses, destination,
                                  chartMap);
    std::memcpy(destination, image.GetPixels(), static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
}

namespace
{
bool RenderGIImage(int kind, int width, int height, const dynamic_array<MetaPassEntry>& entries, uint8_t* destination,
                   int downsampleSteps, int dilationPasses, int flags, bool postProcess, const EcmGrid* chartMap)
{
    if (width <= 0 || height <= 0)
        return false;
    PixelImage image(width, height, kTexFormatARGB32);
    if (!RenderMetaPassToImage(kind, entries, flags, image))
        return false;
    return CopyOrPostProcessGIImage(image, destination, downsampleSteps, dilationPasses, postProcess, chartMap);
}
} // namespace

bool RenderGIAlbedo(int width, int height, const dynamic_array<MetaPassEntry>& entries, uint8_t* destination,
                    int downsampleSteps, int dilationPasses, int flags, bool postProcess, const EcmGrid* chartMap)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        EmitLogMessage(kMetaPassNoDeviceError, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return false;
    }
    return RenderGIImage(kMetaPassKindAlbedo, width, height, entries, destination, downsampleSteps, dilationPasses,
                         flags, postProcess, chartMap);
}

bool RenderGIEmission(int width, int height, const dynamic_array<MetaPassEntry>& entries, uint8_t* destination,
                      int downsampleSteps, int dilationPasses, int flags, bool postProcess, const EcmGrid* chartMap)
{
    return RenderGIImage(kMetaPassKindEmission, width, height, entries, destination, downsampleSteps, dilationPasses,
                         flags, postProcess, chartMap);
}
