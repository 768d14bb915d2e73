// The debug view's drawing: immediate-mode quads and lines through four debug materials, with the
// device's viewport and matrices given back after each routine.
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kUV1sAsPositionsShaderName = "Hidden/GIDebug/UV1sAsPositions";
const char* const kTextureUVShaderName = "Hidden/GIDebug/TextureUV";
const char* const kUnlitColorShaderName = "Unlit/Color";
const char* const kVertexColorsShaderName = "Hidden/GIDebug/VertexColors";
const uint32_t kDebugMaterialHideFlags = 61;
// The built-in vectors "zanth_LightmapST" and "zanth_DynamicLightmapST".
constexpr int kDebugLightmapSTVector = 61;
constexpr int kDebugDynamicLightmapSTVector = 62;
const int32_t kDebugTerrainClassID = 218;

const ColorRGBA kChartColour(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBA kScaledFrameColour(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA kNativeFrameColour(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);
const Vector4f kDebugIdentityST(1.0f, 1.0f, 0.0f, 0.0f);

enum DebugMaterialKind
{
    kUV1sAsPositionsMaterial,
    kTextureUVMaterial,
    kUnlitColorMaterial,
    kVertexColorsMaterial,
    kDebugMaterialCount
};
const char* const kDebugShaderNames[kDebugMaterialCount] = {kUV1sAsPositionsShaderName, kTextureUVShaderName,
                                                            kUnlitColorShaderName, kVertexColorsShaderName};
// By instance id, so that a material destroyed with the object table is made anew.
int32_t g_DebugMaterials[kDebugMaterialCount] = {0, 0, 0, 0};

struct DebugPropertyNames
{
    int32_t color, staticUV1, mainTex, decodeHDR, convertToLinearSpace;
};
const DebugPropertyNames& PropertyNames()
{
    static const DebugPropertyNames names{PropertyNameToIndex("_Color"), PropertyNameToIndex("_StaticUV1"),
                                          PropertyNameToIndex("_MainTex"), PropertyNameToIndex("_Decode_HDR"),
                                          PropertyNameToIndex("_ConvertToLinearSpace")};
    return names;
}

Material* DebugMaterial(DebugMaterialKind kind)
{
    Object* existing = g_DebugMaterials[kind] != 0 ? InstanceIDToObjectInMemory(g_DebugMaterials[kind]) : nullptr;
    if (existing != nullptr && existing->IsDerivedFrom(g_MaterialClassRecord))
        return static_cast<Material*>(existing);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, kDebugShaderNames[kind]) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kDebugMaterialHideFlags);
    g_DebugMaterials[kind] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

const uint32_t* ApplyPass(Material& material)
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (context == nullptr)
        return nullptr;
    Shader* shader = material.GetShaderOrErrorShader();
    return material.SetPassWithShader(0, *context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, false);
}

void SetGIDebugLightmapST(GfxDevice& device, const Vector4f& st)
{
    device.GetBuiltinVector(kDebugLightmapSTVector) = st;
    device.GetBuiltinVector(kDebugDynamicLightmapSTVector) = st;
}

const uint32_t* SetupUV1sAsPositionsMaterialWithColor(const ColorRGBA& colour, const Vector4f& st, int uvSet)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = uvSet != -1 ? DebugMaterial(kUV1sAsPositionsMaterial) : nullptr;
    if (material == nullptr || device == nullptr)
        return nullptr;
    material->SetColor(PropertyNames().color, colour);
    material->SetFloat(PropertyNames().staticUV1, uvSet == kGIDebugStaticUVs ? 1.0f : 0.0f);
    SetGIDebugLightmapST(*device, st);
    return ApplyPass(*material);
}

const uint32_t* SetupUV1sAsPositionsMaterial(const Vector4f& st, int uvSet)
{
    return SetupUV1sAsPositionsMaterialWithColor(kChartColour, st, uvSet);
}

const uint32_t* SetupTextureUVMaterial(Texture* texture, bool staticUV1, bool convertToLinear, float decode,
                                       const Vector4f& st)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = DebugMaterial(kTextureUVMaterial);
    if (material == nullptr || device == nullptr)
        return nullptr;
    material->SetTexture(PropertyNames().mainTex, texture);
    material->SetFloat(PropertyNames().staticUV1, staticUV1 ? 1.0f : 0.0f);
    const float decodeHDR[4] = {decode, 1.0f, 0.0f, decode > 0.0f ? 1.0f : 0.0f};
    material->SetVector(PropertyNames().decodeHDR, decodeHDR);
    material->SetFloat(PropertyNames().convertToLinearSpace, convertToLinear ? 1.0f : 0.0f);
    SetGIDebugLightmapST(*device, st);
    return ApplyPass(*material);
}

const uint32_t* SetupTextureUVMaterialForType(Texture* texture, int32_t texType, const Vector4f& st)
{
    const bool gamma = GetActiveColorSpace() == 0;
    switch (texType)
    {
    case 2:
        return SetupTextureUVMaterial(texture, false, gamma, 97.0f, st);
    case 3:
        return SetupTextureUVMaterial(texture, false, gamma, 5.0f, st);
    case 5:
        return SetupTextureUVMaterial(texture, true, false, 5.0f, st);
    case 6:
        return SetupTextureUVMaterial(texture, true, false, -1.0f, st);
    default:
        return SetupTextureUVMaterial(texture, false, false, -1.0f, st);
    }
}

const uint32_t* SetupUnlitColorMaterial(const ColorRGBA& colour)
{
    Material* material = DebugMaterial(kUnlitColorMaterial);
    if (material == nullptr)
        return nullptr;
    material->SetColor(PropertyNames().color, colour);
    return ApplyPass(*material);
}

void DrawUnitQuad(GfxDevice& device, const uint32_t* channels)
{
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const float* corner : kCorners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// The viewport and the three matrices, put back when the routine ends.
class SavedDeviceView
{
public:
    explicit SavedDeviceView(GfxDevice& device)
        : m_Device(device),
          m_Viewport(device.GetViewport()),
          m_View(device.GetViewMatrix()),
          m_World(device.GetWorldMatrix()),
          m_Projection(device.GetProjectionMatrix())
    {
    }
    ~SavedDeviceView()
    {
        m_Device.SetViewport(m_Viewport);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    SavedDeviceView(const SavedDeviceView&) = delete;
    SavedDeviceView& operator=(const SavedDeviceView&) = delete;

private:
    GfxDevice& m_Device;
    GfxRectInt m_Viewport;
    Matrix4x4f m_View, m_World, m_Projection;
};

void SetOrthographicView(GfxDevice& device, float left, float right, float bottom, float top)
{
    Matrix4x4f projection;
    projection.MakeOrtho(left, right, bottom, top, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::kIdentity);
    device.SetWorldMatrix(Matrix4x4f::kIdentity);
}

bool IsTerrain(Object* object)
{
    const ClassRecord* terrainClass = FindClassByID(kDebugTerrainClassID);
    return object != nullptr && terrainClass != nullptr && object->IsDerivedFrom(*terrainClass);
}

const EnlightenRendererInformation* MappingEntryOf(int32_t instanceID)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetEnlightenSceneMapping().GetRendererInformation(instanceID) : nullptr;
}

void DrawChartsOf(int uvSet, Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(g_MeshRendererClassRecord))
        DrawRendererUVCharts(uvSet, object);
    if (IsTerrain(object))
        DrawTerrainUVCharts(uvSet, object);
}
} // namespace

bool UsesStaticLightmapUVs(int32_t texType)
{
    return texType == 5 || texType == 6;
}

bool UsesDynamicLightmapUVs(int32_t texType)
{
    return !UsesStaticLightmapUVs(texType);
}

GIDebugOverlayRects ComputeGIDebugOverlayRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                               int32_t screenHeight, float scale)
{
    int32_t width = textureWidth, height = textureHeight;
    if (scale > 0.0f && textureWidth > 0)
    {
        const int32_t maxWidth = static_cast<int32_t>((static_cast<float>(screenWidth) - 10.0f + 0.5f) * scale);
        const int32_t maxHeight = static_cast<int32_t>((static_cast<float>(screenHeight) - 10.0f + 0.5f) * scale);
        const float aspect = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
        height = std::min(static_cast<int32_t>(static_cast<float>(maxWidth) * aspect), maxHeight);
        width = aspect > 0.0f ? static_cast<int32_t>(static_cast<float>(height) / aspect) : 0;
    }
    return GIDebugOverlayRects{{5, 5, width, height}, {4, 4, width + 2, height + 2}};
}

void DrawGITextureOverlay(Texture2D* texture, int uvSet, Object* object, int32_t texType, float scale)
{
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr)
        return;
    const SavedDeviceView saved(*device);
    ScreenManager* screen = GetScreenManager();
    const GIDebugOverlayRects rects =
        ComputeGIDebugOverlayRects(texture->GetDataWidth(), texture->GetDataHeight(),
                                   screen != nullptr ? screen->GetWidth() : 0, screen != nullptr ? screen->GetHeight() : 0,
                                   scale);
    // The vertical axis runs downwards, from the viewport's top.
    SetOrthographicView(*device, 0.0f, 1.0f, 1.0f, 0.0f);
    const uint32_t* frame = SetupUnlitColorMaterial(scale > 0.0f ? kScaledFrameColour : kNativeFrameColour);
    if (frame == nullptr)
        return;
    device->SetViewport(GfxRectInt{rects.frame[0], rects.frame[1], rects.frame[2], rects.frame[3]});
    DrawUnitQuad(*device, frame);
    const uint32_t* textured = SetupTextureUVMaterialForType(texture, texType, kDebugIdentityST);
    if (textured == nullptr)
        return;
    device->SetViewport(GfxRectInt{rects.texture[0], rects.texture[1], rects.texture[2], rects.texture[3]});
    DrawUnitQuad(*device, textured);
    // The charts land on the texture: the viewport and projection are still the texture's.
    if (scale > 0.0f)
        DrawChartsOf(uvSet, object);
}

void DrawGITextureInRect(Texture2D* texture, GameObject* gameObject, const Rectf& clip, const Rectf& t, int32_t texType)
{
    GfxDevice* device = GetGfxDevice();
    if (texture == nullptr || device == nullptr || t.width <= 0.0f || t.height <= 0.0f)
        return;
    Rectf v;
    v.x = std::max(clip.x, t.x);
    v.y = std::max(clip.y, t.y);
    v.width = std::max(0.0f, std::min(clip.x + clip.width, t.x + t.width) - v.x);
    v.height = std::max(0.0f, std::min(clip.y + clip.height, t.y + t.height) - v.y);
    if (v.width < 1.0f || v.height < 1.0f)
        return;
    const SavedDeviceView saved(*device);
    SetOrthographicView(*device, (v.x - t.x) / t.width, 1.0f - (t.x + t.width - (v.x + v.width)) / t.width,
                        1.0f - (t.y + t.height - (v.y + v.height)) / t.height, (v.y - t.y) / t.height);
    const uint32_t* channels = SetupTextureUVMaterialForType(texture, texType, kDebugIdentityST);
    if (channels == nullptr)
        return;
    device->SetViewport(RectToIntRect(v));
    DrawUnitQuad(*device, channels);
    if (gameObject == nullptr)
        return;
    const int uvSet = UsesStaticLightmapUVs(texType) ? kGIDebugStaticUVs : kGIDebugDynamicUVs;
    if (Object* renderer = gameObject->FindComponentOfType(g_MeshRendererClassRecord))
        DrawRendererUVCharts(uvSet, renderer);
    if (const ClassRecord* terrainClass = FindClassByID(kDebugTerrainClassID))
    {
        if (Object* terrain = gameObject->FindComponentOfType(*terrainClass))
            DrawTerrainUVCharts(uvSet, terrain);
    }
}

void DrawRendererUVCharts(int uvSet, Object* object)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || object == nullptr || !object->IsDerivedFrom(g_MeshRendererClassRecord))
        return;
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(object);
    Vector4f st = kDebugIdentityST;
    if (uvSet == kGIDebugStaticUVs)
    {
        // A statically batched renderer's UVs already carry its lightmap placement.
        if (renderer.GetRendererData().staticBatchSubMeshCount == 0)
            st = renderer.GetLightmapST(0);
    }
    else if (uvSet == kGIDebugDynamicUVs)
    {
        if (const EnlightenRendererInformation* entry = MappingEntryOf(renderer.GetInstanceID()))
            st = GetDynamicLightmapST(&renderer, *entry);
    }
    const uint32_t* channels = SetupUV1sAsPositionsMaterial(st, uvSet);
    Mesh* mesh = renderer.GetMesh();
    if (channels == nullptr || mesh == nullptr)
        return;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        DrawMeshWithStreams(channels, *mesh, renderer.GetSubsetIndex(i), renderer.GetResolvedStreamsMesh());
    device->SetWireframe(wireframe);
}

void DrawTerrainUVCharts(int uvSet, Object* terrain)
{
    GfxDevice* device = GetGfxDevice();
    TerrainInterface* terrains = GetTerrainInterface();
    if (device == nullptr || terrains == nullptr || !IsTerrain(terrain))
        return;
    // The terrain's own scale-offsets are the terrain module's; the real-time one is the mapping's
    // entry for the terrain, which the GI system's charts are laid out by.
    Vector4f st = kDebugIdentityST;
    if (uvSet == kGIDebugDynamicUVs)
    {
        if (const EnlightenRendererInformation* entry = MappingEntryOf(terrain->GetInstanceID()))
            st = entry->dynamicLightmapSTInSystem;
    }
    const uint32_t* channels = SetupUV1sAsPositionsMaterial(st, uvSet);
    Mesh* mesh = terrains->GetTerrainQuadMesh(*terrain);
    if (channels == nullptr || mesh == nullptr)
        return;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(true);
    DrawMeshWithStreams(channels, *mesh, 0, nullptr);
    device->SetWireframe(wireframe);
}

void DrawBoxLines(GfxDevice& device, const AABB& box)
{
    const Vector3f c = box.m_Center;
    const Vector3f e = box.m_Extent * 1.01f;
    const Vector3f lo = c - e, hi = c + e;
    // Bottom face corners (lowest y), then the top face's in the same order.
    const Vector3f corners[8] = {
        Vector3f(lo.x, lo.y, lo.z), Vector3f(hi.x, lo.y, lo.z), Vector3f(hi.x, lo.y, hi.z), Vector3f(lo.x, lo.y, hi.z),
        Vector3f(lo.x, hi.y, lo.z), Vector3f(hi.x, hi.y, lo.z), Vector3f(hi.x, hi.y, hi.z), Vector3f(lo.x, hi.y, hi.z),
    };
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    device.ImmediateBegin(kPrimitiveLines, nullptr);
    for (const int* edge : kEdges)
    {
        for (int end = 0; end < 2; ++end)
        {
            const Vector3f& p = corners[edge[end]];
            device.ImmediateVertex(p.x, p.y, p.z);
        }
    }
    device.ImmediateEnd();
}

void DrawGIBoundsBox(const AABB& box)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f world = device->GetWorldMatrix();
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    if (SetupUnlitColorMaterial(kChartColour) != nullptr)
        DrawBoxLines(*device, box);
    device->SetWorldMatrix(world);
}

void DestroyGIDebugMaterials()
{
    for (int32_t& id : g_DebugMaterials)
    {
        if (Object* material = id != 0 ? InstanceIDToObjectInMemory(id) : nullptr)
            DestroyObjectNow(material);
        id = 0;
    }
}
