#include "Runtime/GI/GIHashes.h"

#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/SavedMaterialProperties.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyHash.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

void HashBytesInto(Hash128& h, const void* data, size_t length)
{
    uint64_t first = h.hashData.u64[0], second = h.hashData.u64[1];
    SpookyHash128(data, length, first, second);
    h.hashData.u64[0] = first;
    h.hashData.u64[1] = second;
}

int32_t QuantizeForHash(float x)
{
    // Two single-precision steps: the product rounds before the half is added.
    const float scaled = x * 1000.0f;
    const float shifted = scaled + 0.5f;
    // A value no 32-bit integer holds (a broken transform) saturates instead of being undefined.
    if (!(shifted == shifted))
        return 0;
    if (shifted >= 2147483648.0f)
        return INT32_MAX;
    if (shifted <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(shifted);
}

Hash128 QuantizedVector3Hash(const Vector3f& v)
{
    const int32_t q[3] = {QuantizeForHash(v.x), QuantizeForHash(v.y), QuantizeForHash(v.z)};
    Hash128 h;
    HashBytesInto(h, q, sizeof(q));
    return h;
}

Hash128 QuantizedMatrixHash(const Matrix4x4f& m)
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = QuantizeForHash(m.m_Data[i]);
    Hash128 h;
    HashBytesInto(h, q, sizeof(q));
    return h;
}

namespace
{
Hash128 CombineList(const Hash128& seed, const Hash128* const* hashes, int count)
{
    Hash128 h = seed;
    for (int i = 0; i < count; ++i)
        HashBytesInto(h, hashes[i]->hashData.bytes, sizeof(hashes[i]->hashData.bytes));
    return h;
}
} // namespace

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b)
{
    const Hash128* list[] = {&a, &b};
    return CombineList(seed, list, 2);
}

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c)
{
    const Hash128* list[] = {&a, &b, &c};
    return CombineList(seed, list, 3);
}

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c, const Hash128& d)
{
    const Hash128* list[] = {&a, &b, &c, &d};
    return CombineList(seed, list, 4);
}

Hash128 CombineHashes(const Hash128& seed, const Hash128& a, const Hash128& b, const Hash128& c, const Hash128& d,
                      const Hash128& e)
{
    const Hash128* list[] = {&a, &b, &c, &d, &e};
    return CombineList(seed, list, 5);
}

Hash128 HashHash128Array(const dynamic_array<Hash128>& hashes)
{
    Hash128 h;
    for (const Hash128& element : hashes)
        HashBytesInto(h, element.hashData.bytes, sizeof(element.hashData.bytes));
    return h;
}

void SortHash128s(Hash128* hashes, size_t count)
{
    std::sort(hashes, hashes + count);
}

float GIGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// ---- Materials and the environment ----

namespace
{
const uint32_t kEnvironmentHashWord = 0x0C02D526u;

// `used` (the meta pass's sorted names, its read lock held by the caller) keeps only the names in it.
template<class T>
void AddPropertyHashes(dynamic_array<Hash128>& out, const SavedPropertyMap<T>& map,
                       void (*addValue)(Hash128&, const T&), const dynamic_array<int32_t>* used)
{
    for (const auto& entry : map)
    {
        if (used != nullptr && !std::binary_search(used->begin(), used->end(), entry.first.index))
            continue;
        Hash128 h;
        const char* name = entry.first.GetName();
        HashBytesInto(h, name, std::strlen(name));
        addValue(h, entry.second);
        out.push_back(h);
    }
}

void AddTexEnv(Hash128& h, const ZanthTexEnv& env)
{
    const float scale[2] = {env.m_Scale.x, env.m_Scale.y};
    const float offset[2] = {env.m_Offset.x, env.m_Offset.y};
    HashBytesInto(h, scale, sizeof(scale));
    HashBytesInto(h, offset, sizeof(offset));
}

void AddFloat(Hash128& h, const float& value)
{
    HashBytesInto(h, &value, sizeof(value));
}

void AddColor(Hash128& h, const ColorRGBA& value)
{
    const float rgba[4] = {value.r, value.g, value.b, value.a};
    HashBytesInto(h, rgba, sizeof(rgba));
}

void HashLinearColor(Hash128& h, const ColorRGBA& c)
{
    const float linear[4] = {GIGammaToLinear(c.r), GIGammaToLinear(c.g), GIGammaToLinear(c.b), c.a};
    HashBytesInto(h, linear, sizeof(linear));
}

} // namespace

Vector3f ComputeGISunDirection()
{
    Vector3f d(0.0f, 0.0f, -1.0f);
    RenderSettings* settings = GetRenderSettings();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    GameObject* gameObject = sun != nullptr ? sun->GetGameObject() : nullptr;
    Component* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    if (transform != nullptr)
        d = static_cast<Transform*>(transform)->TransformDirection(d);
    return d;
}

namespace
{
// The material hash over the properties `used` names (all without it); `passWord` follows the keywords.
Hash128 HashMaterialProperties(const Material& material, const dynamic_array<int32_t>* used, const uint32_t* passWord)
{
    const SavedMaterialProperties& saved = material.GetSavedProperties();
    dynamic_array<Hash128> properties(kMemTempAlloc);
    properties.reserve(saved.m_TexEnvs.size() + saved.m_Floats.size() + saved.m_Colors.size());
    AddPropertyHashes<ZanthTexEnv>(properties, saved.m_TexEnvs, &AddTexEnv, used);
    AddPropertyHashes<float>(properties, saved.m_Floats, &AddFloat, used);
    AddPropertyHashes<ColorRGBA>(properties, saved.m_Colors, &AddColor, used);
    SortHash128s(properties.data(), properties.size());
    Hash128 h;
    // An empty list still hashes an empty buffer.
    const uint8_t none = 0;
    HashBytesInto(h, properties.empty() ? static_cast<const void*>(&none) : properties.data(), properties.size() * sizeof(Hash128));
    const uint32_t flags = material.GetLightmapFlags();
    HashBytesInto(h, &flags, sizeof(flags));
    const InlineString& keywords = material.GetShaderKeywordString();
    HashBytesInto(h, keywords.data(), keywords.size());
    if (passWord != nullptr)
        HashBytesInto(h, passWord, sizeof(*passWord));
    return h;
}
} // namespace

Hash128 ComputeMaterialHash(const Material* material)
{
    return material != nullptr ? HashMaterialProperties(*material, nullptr, nullptr) : Hash128();
}

Hash128 ComputeMetaPassMaterialHash(const Material* material)
{
    const Pass* pass = FindMetaPass(material, nullptr);
    if (pass == nullptr)
        return Hash128();
    // The pass's serial changes whenever the pass is rebuilt, so a reloaded shader hashes anew.
    const uint32_t serial = pass->serial;
    ReadWriteSpinLock::AutoReadLock guard(pass->usedNames.lock);
    return HashMaterialProperties(*material, &pass->usedNames.names, &serial);
}

Hash128 ComputeSunAndMaterialHash(const Material* material)
{
    const Hash128 sun = QuantizedVector3Hash(ComputeGISunDirection());
    Hash128 h = ComputeMaterialHash(material);
    HashBytesInto(h, sun.hashData.bytes, sizeof(sun.hashData.bytes));
    return h;
}

Hash128 ComputeSkyboxAmbientHash()
{
    RenderSettings* settings = GetRenderSettings();
    Hash128 h = ComputeSunAndMaterialHash(settings != nullptr ? settings->GetSkyboxMaterial() : nullptr);
    const float intensity = settings != nullptr ? settings->m_AmbientIntensity : 0.0f;
    HashBytesInto(h, &intensity, sizeof(intensity));
    return h;
}

Hash128 ComputeSkyboxReflectionHash()
{
    RenderSettings* settings = GetRenderSettings();
    Material* skybox = settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
    if (skybox == nullptr)
        return Hash128();
    Hash128 resolution;
    HashBytesInto(resolution, &settings->m_DefaultReflectionResolution, sizeof(settings->m_DefaultReflectionResolution));
    Hash128 h = ComputeSunAndMaterialHash(skybox);
    HashBytesInto(h, resolution.hashData.bytes, sizeof(resolution.hashData.bytes));
    return h;
}

Hash128 ComputeEnvironmentHash()
{
    Hash128 h;
    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return h;
    Material* skybox = settings->m_AmbientMode == 0 ? settings->GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr)
    {
        h = ComputeSunAndMaterialHash(skybox);
        HashBytesInto(h, &settings->m_AmbientIntensity, sizeof(settings->m_AmbientIntensity));
    }
    else if (settings->m_AmbientMode == 1)
    {
        HashLinearColor(h, settings->m_AmbientSkyColor);
        HashLinearColor(h, settings->m_AmbientEquatorColor);
        HashLinearColor(h, settings->m_AmbientGroundColor);
    }
    else
    {
        const ColorRGBA& sky = settings->m_AmbientSkyColor;
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            HashLinearColor(h, sky);
    }
    const float mode = static_cast<float>(static_cast<uint32_t>(settings->m_AmbientMode));
    HashBytesInto(h, &mode, sizeof(mode));
    HashBytesInto(h, &kEnvironmentHashWord, sizeof(kEnvironmentHashWord));
    return h;
}
