// The lens flares' drawing: a snapshot per visible flare, one geometry job each writing its element
// quads into the frame's dynamic geometry, then one draw per run of flares sharing a texture.
#include "Runtime/Effects/LensFlare.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstring>

namespace
{
// Per-call arrays below this size live on the stack.
constexpr size_t kFlareStackLimit = 2000;

struct FlareDrawJobData
{
    FlareSnapshot* flares;
    GeometryJobRecord* records;
    uint32_t* firstVertex;
    uint32_t count;
};

int32_t FlareTextureName()
{
    static FastPropertyName s_Name;
    if (s_Name.index == -1)
        s_Name.Init("_FlareTexture");
    return s_Name.index;
}

Material* g_FlareMaterial = nullptr;
int32_t g_FlareMaterialID = 0;

Material* UpdateFlareMaterial()
{
    if (g_FlareMaterial != nullptr && Object::FindByInstanceID(g_FlareMaterialID) != g_FlareMaterial)
        g_FlareMaterial = nullptr;
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        UpdateBuiltinShaderMaterial(settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader,
                                    g_FlareMaterial, 1);
    g_FlareMaterialID = g_FlareMaterial != nullptr ? g_FlareMaterial->GetInstanceID() : 0;
    return g_FlareMaterial;
}

Object* ResolveFlareObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

void FlareGeometryJob(void* userData, unsigned index)
{
    FlareDrawJobData& data = *static_cast<FlareDrawJobData*>(userData);
    const GeometryJobRecord& record = data.records[index];
    if (record.vertices == nullptr || record.indices == nullptr)
        return;
    const FlareSnapshot& flare = data.flares[index];
    WriteFlareGeometry(flare, static_cast<HaloFlareVertex*>(record.vertices));
    // Indices count from the start of the chunk, so that one range draws a run of flares.
    uint16_t* indices = static_cast<uint16_t*>(record.indices);
    const uint32_t base = data.firstVertex[index];
    for (uint32_t e = 0; e < flare.elementCount; ++e)
    {
        const uint16_t v = static_cast<uint16_t>(base + 4 * e);
        const uint16_t quad[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                  v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)};
        memcpy(indices + 6 * e, quad, sizeof(quad));
    }
}

void FreeFlareJobData(void* userData)
{
    ZANTH_FREE(kMemTempJobAlloc, userData);
}

uint32_t ElementColor(const FlareSnapshot& flare, const FlareElement& element, float k)
{
    ColorRGBA c = element.m_Color;
    if (element.m_UseLightColor)
    {
        c = ColorRGBA(c.r * flare.color.r, c.g * flare.color.g, c.b * flare.color.b, c.a * flare.color.a);
        if (element.m_Fade)
            c = ColorRGBA(c.r * k, c.g * k, c.b * k, c.a * k);
    }
    else
        c = ColorRGBA(c.r * k, c.g * k, c.b * k, c.a * k);
    return PackHaloFlareVertexColor(HaloFlareChannelByte(c.r), HaloFlareChannelByte(c.g), HaloFlareChannelByte(c.b),
                                    HaloFlareChannelByte(c.a));
}

void WriteVertex(HaloFlareVertex*& out, const Vector3f& position, uint32_t color, float u, float v)
{
    out->position = position;
    out->color = color;
    out->u = u;
    out->v = v;
    ++out;
}
} // namespace

float FlareGammaBrightness(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * powf(b, 1.0f / 2.4f) - 0.055f;
    if (b == 1.0f)
        return 1.0f;
    return powf(b, 0.45454547f);
}

void WriteFlareGeometry(const FlareSnapshot& flare, HaloFlareVertex* out)
{
    const Matrix4x4f& m = flare.worldToCamera;
    Vector3f p;
    if (flare.directional)
        p = m.MultiplyVector3(flare.position * -flare.twiceNear);
    else
        p = m.MultiplyPoint3(flare.position);
    const float length = sqrtf(p.x * p.x + p.y * p.y);
    float dirX = 1.0f;
    float dirY = 0.0f;
    if (length > 0.00001f)
    {
        dirX = p.x / length;
        dirY = p.y / length;
    }
    float b = flare.brightness;
    if (flare.useFog)
    {
        const float f = flare.fogDensity * p.z;
        b *= expf(-(f * f));
    }
    const float k = FlareGammaBrightness(b);
    const Vector3f eye = flare.cameraToWorld.GetPosition();
    const Vector3f cameraUp = flare.cameraToWorld.GetAxisY();

    for (uint32_t i = 0; i < flare.elementCount; ++i)
    {
        const FlareElement& element = flare.elements[i];
        const FlareImageRect rect =
            CalculateFlareImageRect(flare.textureLayout, element.m_ImageIndex, flare.halfTexelX, flare.halfTexelY);
        float s = p.z * element.m_Size * 0.01f;
        if (element.m_Zoom)
            s *= b;
        float a = s;
        float bb = s;
        if (element.m_Rotate)
        {
            a = 1.4f * s * dirX;
            bb = 1.4f * s * dirY;
        }
        const uint32_t color = ElementColor(flare, element, k);
        const Vector3f q(p.x * (1.0f - element.m_Position), p.y * (1.0f - element.m_Position), p.z);
        const float vTop = 1.0f - rect.yTop;
        const float vBottom = 1.0f - rect.yBottom;
        if (!flare.stereo)
        {
            WriteVertex(out, Vector3f(q.x - a, q.y - bb, p.z), color, rect.uRight, vTop);
            WriteVertex(out, Vector3f(q.x + bb, q.y - a, p.z), color, rect.uLeft, vTop);
            WriteVertex(out, Vector3f(q.x + a, q.y + bb, p.z), color, rect.uLeft, vBottom);
            WriteVertex(out, Vector3f(q.x - bb, q.y + a, p.z), color, rect.uRight, vBottom);
            continue;
        }
        const Vector3f w = flare.cameraToWorld.MultiplyPoint3(q);
        const Vector3f hint = element.m_Rotate ? Vector3f(0.0f, 1.0f, 0.0f) : cameraUp;
        const Vector3f secondHint = element.m_Rotate ? Vector3f(1.0f, 0.0f, 0.0f) : cameraUp;
        Vector3f right, up;
        HaloFlareFacingBasis(eye - w, hint, secondHint, right, up);
        WriteVertex(out, w - right * a - up * bb, color, rect.uLeft, vTop);
        WriteVertex(out, w + right * bb - up * a, color, rect.uRight, vTop);
        WriteVertex(out, w + right * a + up * bb, color, rect.uRight, vBottom);
        WriteVertex(out, w - right * bb + up * a, color, rect.uLeft, vBottom);
    }
}

void DrawLensFlares(FlareManager& manager, const HaloAndFlareCamera& view, const Matrix4x4f& worldToCamera)
{
    Material* material = UpdateFlareMaterial();
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    Camera* camera = const_cast<Camera*>(view.camera);
    if (camera == nullptr)
        return;

    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertFull(worldToCamera, cameraToWorld);
    const RenderSettings* settings = GetRenderSettings();
    const float fogDensity = settings != nullptr && settings->GetUseFog() ? settings->GetFogDensity() : 0.0f;
    const float twiceNear = 2.0f * view.nearClip;

    manager.UpdateVisibility(view);
    const dynamic_array<FlareEntry>& entries = manager.GetFlares();
    const float* visibility = manager.GetVisibility(view.camera);
    if (entries.empty() || visibility == nullptr)
        return;

    // The walk's per-entry arrays: the kept entries' flares and textures.
    const size_t count = entries.size();
    const size_t walkBytes = count * (sizeof(Flare*) + sizeof(Texture*) + sizeof(uint32_t));
    uint8_t stackWalk[kFlareStackLimit];
    uint8_t* walk = walkBytes < kFlareStackLimit ? stackWalk
                                                 : static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, walkBytes, 16));
    if (walk == nullptr)
        return;
    Flare** flares = reinterpret_cast<Flare**>(walk);
    Texture** textures = reinterpret_cast<Texture**>(walk + count * sizeof(Flare*));
    uint32_t* entryOf = reinterpret_cast<uint32_t*>(walk + count * (sizeof(Flare*) + sizeof(Texture*)));
    uint32_t kept = 0;
    uint32_t elementTotal = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const FlareEntry& entry = entries[i];
        if (!entry.used || !(visibility[i] > 0.0f))
            continue;
        Object* object = ResolveFlareObject(entry.flare);
        if (object == nullptr || !object->IsDerivedFrom(g_FlareClassRecord))
            continue;
        Flare* flare = static_cast<Flare*>(object);
        Object* texture = ResolveFlareObject(flare->m_FlareTexture);
        if (texture == nullptr || !texture->IsDerivedFrom(g_TextureClassRecord))
            continue;
        flares[kept] = flare;
        textures[kept] = static_cast<Texture*>(texture);
        entryOf[kept] = static_cast<uint32_t>(i);
        elementTotal += static_cast<uint32_t>(flare->m_Elements.size());
        ++kept;
    }
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    // Quads index 16-bit vertices from the chunk's start.
    if (kept == 0 || device == nullptr || context == nullptr || elementTotal * 4 > 65535u)
    {
        if (walk != stackWalk)
            ZANTH_FREE(kMemTempAlloc, walk);
        return;
    }

    // One block for the job: snapshots, device records, first vertices, element copies.
    const size_t snapshotBytes = (sizeof(FlareSnapshot) * kept + 15) & ~size_t(15);
    const size_t recordBytes = (sizeof(GeometryJobRecord) * kept + 15) & ~size_t(15);
    const size_t firstBytes = (sizeof(uint32_t) * kept + 15) & ~size_t(15);
    const size_t headerBytes = (sizeof(FlareDrawJobData) + 15) & ~size_t(15);
    const size_t blockBytes = headerBytes + snapshotBytes + recordBytes + firstBytes + sizeof(FlareElement) * elementTotal;
    uint8_t* block = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTempJobAlloc, blockBytes, 16));
    if (block == nullptr)
    {
        if (walk != stackWalk)
            ZANTH_FREE(kMemTempAlloc, walk);
        return;
    }
    FlareDrawJobData* data = reinterpret_cast<FlareDrawJobData*>(block);
    data->flares = reinterpret_cast<FlareSnapshot*>(block + headerBytes);
    data->records = reinterpret_cast<GeometryJobRecord*>(block + headerBytes + snapshotBytes);
    data->firstVertex = reinterpret_cast<uint32_t*>(block + headerBytes + snapshotBytes + recordBytes);
    FlareElement* elements = reinterpret_cast<FlareElement*>(block + headerBytes + snapshotBytes + recordBytes + firstBytes);
    data->count = kept;
    uint32_t firstVertex = 0;
    for (uint32_t f = 0; f < kept; ++f)
    {
        const FlareEntry& entry = entries[entryOf[f]];
        const Flare& flare = *flares[f];
        const uint32_t elementCount = static_cast<uint32_t>(flare.m_Elements.size());
        if (elementCount > 0)
            memcpy(elements, flare.m_Elements.data(), sizeof(FlareElement) * elementCount);
        const Vector2f texel = textures[f]->GetTexelSize();
        FlareSnapshot& snapshot = data->flares[f];
        snapshot.worldToCamera = worldToCamera;
        snapshot.cameraToWorld = cameraToWorld;
        snapshot.brightness = entry.brightness * visibility[entryOf[f]];
        snapshot.color = entry.color;
        snapshot.position = entry.position;
        snapshot.directional = entry.directional;
        snapshot.useFog = flare.m_UseFog;
        snapshot.stereo = view.stereo;
        snapshot.textureLayout = flare.m_TextureLayout;
        snapshot.fogDensity = fogDensity;
        snapshot.twiceNear = twiceNear;
        snapshot.halfTexelX = 0.5f * texel.x;
        snapshot.halfTexelY = 0.5f * texel.y;
        snapshot.elements = elements;
        snapshot.elementCount = elementCount;
        data->records[f] = GeometryJobRecord{nullptr, nullptr, 4 * elementCount, 6 * elementCount, kHaloFlareVertexStride};
        data->firstVertex[f] = firstVertex;
        firstVertex += 4 * elementCount;
        elements += elementCount;
    }

    const uint32_t jobHandle = device->AllocateGeometryJobHandle();
    DynamicGeometryChunk chunk;
    device->ScheduleGeometryJobs(jobHandle, &FlareGeometryJob, &FreeFlareJobData, data, data->records,
                                 static_cast<int>(kept), kPrimitiveTriangles, chunk);
    device->EndGeometryJob(jobHandle);

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    if (!view.stereo)
        device->SetViewMatrix(Matrix4x4f::kIdentity);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    VertexLayout* layout = FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), kHaloFlareVertexChannels);
    uint32_t runStart = 0;
    uint32_t runFirstElement = 0;
    uint32_t element = 0;
    for (uint32_t f = 0; f < kept; ++f)
    {
        element += static_cast<uint32_t>(flares[f]->m_Elements.size());
        if (f + 1 < kept && textures[f + 1] == textures[runStart])
            continue;
        const uint32_t runElements = element - runFirstElement;
        context->globalProperties.SetTexture(FlareTextureName(), textures[runStart]);
        const uint32_t* channels = material->SetPassWithShader(0, *context, subShader, false);
        if (channels != nullptr && geometry != nullptr && runElements > 0)
        {
            VertexDeclaration* declaration = layout != nullptr ? layout->GetDeviceDeclaration(*channels, nullptr) : nullptr;
            const DynamicGeometryRange range = {static_cast<int32_t>(kHaloFlareVertexStride), 0,
                                                static_cast<int32_t>(4 * element),
                                                static_cast<int32_t>(6 * 2 * runFirstElement),
                                                static_cast<int32_t>(6 * runElements)};
            geometry->DrawChunk(chunk, channels, kHaloFlareVertexChannels, declaration, &range, 1);
        }
        runStart = f + 1;
        runFirstElement = element;
    }
    if (!view.stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    if (walk != stackWalk)
        ZANTH_FREE(kMemTempAlloc, walk);
}
