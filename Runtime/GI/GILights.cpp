#include "Runtime/GI/GILights.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/GIHashes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// Terrain lives above the GI runtime; its class is found by id.
const int32_t kGITerrainClassID = 218;

Object* ExactlyOf(Object* object, const ClassRecord* record)
{
    return object != nullptr && record != nullptr && object->GetClassRecord() == record ? object : nullptr;
}

template<class T>
void HashValueInto(Hash128& h, const T& value)
{
    HashBytesInto(h, &value, sizeof(value));
}
} // namespace

int32_t GetGILightBakeType(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    return data.m_Type == kLightArea ? 2 : data.m_Lightmapping;
}

int CollectGILights(dynamic_array<Light*>& out, int32_t bakeTypeMask, bool all)
{
    int count = 0;
    GetLightList().ForEach([&](Light& light) {
        if (light.IsPersistent() || !light.GetEnabled())
            return;
        const GameObject* gameObject = light.GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActive())
            return;
        const int32_t bakeType = GetGILightBakeType(light);
        if (!all && (bakeTypeMask & bakeType) != bakeType)
            return;
        out.push_back(&light);
        ++count;
    });
    return count;
}

int CollectGILightsByBakeType(dynamic_array<Light*>& out, int32_t bakeTypeMask)
{
    return CollectGILights(out, bakeTypeMask, false);
}

int CollectAllActiveLights(dynamic_array<Light*>& out)
{
    return CollectGILights(out, 7, true);
}

Hash128 ComputeGILightHash(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    Hash128 h;
    HashValueInto(h, data.m_Type);
    Matrix4x4f worldToLight = data.m_WorldToLight;
    if (data.m_Type == kLightDirectional)
    {
        // Only a directional light's rotation reaches the GI; moving it changes nothing.
        worldToLight.m_Data[12] = 0.0f;
        worldToLight.m_Data[13] = 0.0f;
        worldToLight.m_Data[14] = 0.0f;
        worldToLight.m_Data[15] = 1.0f;
    }
    const Hash128 matrixHash = QuantizedMatrixHash(worldToLight);
    HashBytesInto(h, matrixHash.hashData.bytes, sizeof(matrixHash.hashData.bytes));
    HashValueInto(h, data.GetRange());
    HashValueInto(h, data.m_SpotAngle);
    const float colour[4] = {data.m_Color.r, data.m_Color.g, data.m_Color.b, data.m_Color.a};
    HashBytesInto(h, colour, sizeof(colour));
    HashValueInto(h, data.m_Intensity);
    HashValueInto(h, light.GetBounceIntensity());
    HashValueInto(h, data.m_Shadows.m_Type);
    const uint32_t zero32 = 0;
    const uint64_t zero64 = 0;
    HashValueInto(h, zero32);
    HashValueInto(h, zero32);
    HashValueInto(h, zero64);
    return h;
}

Object* InstanceIDToObjectInMemory(int32_t instanceID)
{
    return Object::FindByInstanceID(instanceID);
}

MeshRenderer* InstanceIDToMeshRenderer(int32_t instanceID)
{
    return AsMeshRenderer(InstanceIDToObjectInMemory(instanceID));
}

Object* InstanceIDToTerrain(int32_t instanceID)
{
    return ExactlyOf(InstanceIDToObjectInMemory(instanceID), FindClassByID(kGITerrainClassID));
}

Light* InstanceIDToLight(int32_t instanceID)
{
    return static_cast<Light*>(ExactlyOf(InstanceIDToObjectInMemory(instanceID), &g_LightClassRecord));
}

LightProbeGroup* InstanceIDToLightProbeGroup(int32_t instanceID)
{
    return static_cast<LightProbeGroup*>(ExactlyOf(InstanceIDToObjectInMemory(instanceID), &g_LightProbeGroupClassRecord));
}

MeshRenderer* AsMeshRenderer(Object* object)
{
    return static_cast<MeshRenderer*>(ExactlyOf(object, &g_MeshRendererClassRecord));
}

Mesh* GetMeshRendererCachedMesh(Object* object)
{
    MeshRenderer* renderer = AsMeshRenderer(object);
    return renderer != nullptr ? renderer->GetMesh() : nullptr;
}

ColorRGBA BlendByteColor(uint8_t r, uint8_t g, uint8_t b, const ColorRGBA& base)
{
    return ColorRGBA((static_cast<float>(r) / 255.0f + base.r) / 2.0f, (static_cast<float>(g) / 255.0f + base.g) / 2.0f,
                     (static_cast<float>(b) / 255.0f + base.b) / 2.0f, 1.0f);
}

ColorRGBA RandomDebugColor(uint32_t state[4], const ColorRGBA* base)
{
    uint32_t values[3];
    uint32_t previous = state[3];
    for (int step = 0; step < 3; ++step)
    {
        const uint32_t a = state[step];
        const uint32_t t = a ^ (a << 11);
        previous = previous ^ (previous >> 19) ^ t ^ (t >> 8);
        values[step] = previous;
    }
    state[0] = state[3];
    state[1] = values[0];
    state[2] = values[1];
    state[3] = values[2];
    const auto unit = [](uint32_t v) { return static_cast<float>(v & 0x7FFFFFu) * (1.0f / 8388608.0f); };
    ColorRGBA colour(unit(values[2]), unit(values[1]), unit(values[0]), 1.0f);
    if (base != nullptr)
    {
        colour.r = (colour.r + base->r) * 0.5f;
        colour.g = (colour.g + base->g) * 0.5f;
        colour.b = (colour.b + base->b) * 0.5f;
    }
    return colour;
}

const char* GetSolverTypeNameNoDefault(uint32_t index)
{
    switch (index)
    {
    case 0:
        return "ref";
    case 1:
        return "sse";
    case 5:
        return "neo";
    default:
        return "nil";
    }
}
