#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/SavedMaterialProperties.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"

#include <cmath>
#include <cstring>

namespace SplatMaterialsDetail
{
constexpr TerrainShaderNames kDiffuseNames = {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
constexpr TerrainShaderNames kStandardNames = {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass",
                                               "Diffuse"};
constexpr TerrainShaderNames kSpecularNames = {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                               "Hidden/TerrainEngine/Splatmap/Specular-Base"};
constexpr const char* kFallbackShader = "Diffuse";
constexpr const char* kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";
// Made at run time, hidden and never saved.
constexpr uint32_t kRuntimeMaterialHideFlags = 61;
constexpr uint32_t kNeverApplied = 0xFFFFFFFFu;

template<class T>
T* ResolveAs(int32_t instanceID, const ClassRecord& record)
{
    return ResolveTerrainReferenceAs<T>(instanceID, record);
}

Shader* FindShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr && name != nullptr ? Shader::FindShaderByName(*mapper, name) : nullptr;
}

void Destroy(Material*& material)
{
    if (material != nullptr)
        DestroyObjectNow(material);
    material = nullptr;
}

bool Has(Material& material, const FastPropertyName& name)
{
    return material.PropertySheetLookup(name.index);
}

void SetVector(Material& material, const FastPropertyName& name, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    material.SetVector(name.index, value);
}

// A layer texture with alpha carries the smoothness itself.
bool TextureHasAlpha(Texture* texture)
{
    if (texture == nullptr || !texture->IsDerivedFrom(g_Texture2DClassRecord))
        return false;
    return TextureFormatHasAlpha(static_cast<Texture2D*>(texture)->GetTextureFormat());
}
} // namespace SplatMaterialsDetail

using namespace SplatMaterialsDetail;

const TerrainShaderNames& GetTerrainShaderNames(int32_t materialType)
{
    switch (materialType)
    {
    case 0: return kStandardNames;
    case 2: return kSpecularNames;
    default: return kDiffuseNames;
    }
}

SplatMaterials::SplatMaterials(int32_t terrainData, int32_t materialTemplate, const TerrainShaderNames& shaderNames,
                               ColorRGBA32 legacySpecular, float legacyShininess)
    : m_TerrainData(terrainData), m_MaterialTemplate(materialTemplate), m_TemplateHash(kNeverApplied), m_TemplateShader(0),
      m_ShaderNames(&shaderNames), m_LegacySpecular(legacySpecular), m_LegacyShininess(legacyShininess),
      m_BaseMapShader(nullptr), m_FirstPassShader(nullptr), m_AddPassShader(nullptr), m_BaseMapMaterial(nullptr)
{
    for (Material*& material : m_SplatMaterials)
        material = nullptr;
    InitializeTerrainShaderProperties();
    FindShaders();
    Update();
}

SplatMaterials::~SplatMaterials()
{
    Cleanup();
}

void SplatMaterials::SetTerrainData(int32_t terrainData)
{
    if (terrainData == m_TerrainData)
        return;
    m_TerrainData = terrainData;
    Update();
}

void SplatMaterials::SetTemplateAndShaderNames(int32_t materialTemplate, const TerrainShaderNames& shaderNames)
{
    if (materialTemplate == m_MaterialTemplate && &shaderNames == m_ShaderNames)
        return;
    m_MaterialTemplate = materialTemplate;
    m_ShaderNames = &shaderNames;
    ClearMaterials();
    FindShaders();
    Update();
}

void SplatMaterials::SetLegacySpecular(ColorRGBA32 legacySpecular, float legacyShininess)
{
    // A NaN shininess never compares equal, so it always updates.
    if (legacySpecular.GetUInt32() == m_LegacySpecular.GetUInt32() && legacyShininess == m_LegacyShininess)
        return;
    m_LegacySpecular = legacySpecular;
    m_LegacyShininess = legacyShininess;
    Update();
}

void SplatMaterials::GetSplatMaterials(dynamic_array<Material*>& out) const
{
    for (Material* material : m_SplatMaterials)
    {
        if (material == nullptr)
            break;
        out.push_back(material);
    }
}

void SplatMaterials::ClearMaterials()
{
    for (Material*& material : m_SplatMaterials)
        Destroy(material);
    Destroy(m_BaseMapMaterial);
    m_TemplateHash = kNeverApplied;
    m_TemplateShader = 0;
}

void SplatMaterials::Cleanup()
{
    m_BaseMapShader = m_FirstPassShader = m_AddPassShader = nullptr;
    m_TerrainData = 0;
    m_MaterialTemplate = 0;
    ClearMaterials();
}

void SplatMaterials::FindShaders()
{
    Material* materialTemplate = ResolveAs<Material>(m_MaterialTemplate, g_MaterialClassRecord);
    m_FirstPassShader = materialTemplate != nullptr ? materialTemplate->GetShaderOrErrorShader() : FindShader(m_ShaderNames->firstPass);
    m_AddPassShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency("AddPassShader") : nullptr;
    m_BaseMapShader = m_FirstPassShader != nullptr ? m_FirstPassShader->GetDependency("BaseMapShader") : nullptr;
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindShader(m_ShaderNames->addPass);
    if (m_BaseMapShader == nullptr)
        m_BaseMapShader = FindShader(m_ShaderNames->baseMap);
    bool fellBack = false;
    for (Shader** shader : {&m_BaseMapShader, &m_FirstPassShader, &m_AddPassShader})
    {
        if (*shader == nullptr)
        {
            *shader = FindShader(kFallbackShader);
            fellBack = true;
        }
    }
    if (fellBack)
        EmitLogMessage(TerrainMessages::kMissingTerrainShaders, 0, "", 0, kLogModeError, 0, 0, 0);
}

void SplatMaterials::Update()
{
    Material* materialTemplate = ResolveAs<Material>(m_MaterialTemplate, g_MaterialClassRecord);
    uint32_t hash = 0;
    int32_t shader = 0;
    if (materialTemplate != nullptr)
    {
        hash = materialTemplate->ComputeContentCRC();
        shader = materialTemplate->GetShaderReference().instanceID;
    }
    Material* copySource = nullptr;
    if (shader == m_TemplateShader)
        copySource = hash != m_TemplateHash ? materialTemplate : nullptr;
    else
    {
        ClearMaterials();
        FindShaders();
        copySource = materialTemplate;
    }
    const bool legacy = materialTemplate == nullptr;
    UpdatePassMaterials(copySource, legacy);
    UpdateBaseMapMaterial(copySource, legacy);
    if (TerrainData* data = ResolveAs<TerrainData>(m_TerrainData, g_TerrainDataClassRecord))
    {
        SplatDatabaseSetMaterialRequiresSmoothness(data->m_SplatDatabase, AnyPassHas(TerrainShaderProperties::smoothnessLayer[0].index));
        SplatDatabaseSetMaterialRequiresMetallic(data->m_SplatDatabase, AnyPassHas(TerrainShaderProperties::metallic[0].index));
    }
    m_TemplateHash = hash;
    m_TemplateShader = shader;
}

bool SplatMaterials::AnyPassHas(int32_t property) const
{
    for (Material* material : m_SplatMaterials)
    {
        if (material != nullptr && material->PropertySheetLookup(property))
            return true;
    }
    return false;
}

void SplatMaterials::UpdatePassMaterials(Material* copySource, bool legacy)
{
    using namespace TerrainShaderProperties;
    TerrainData* data = ResolveAs<TerrainData>(m_TerrainData, g_TerrainDataClassRecord);
    SplatDatabase* splats = data != nullptr ? &data->m_SplatDatabase : nullptr;
    const int alphaCount = splats != nullptr ? static_cast<int>(splats->m_AlphaTextures.size()) : 0;
    const int passCount = alphaCount > 1 ? (alphaCount < kMaxPasses ? alphaCount : kMaxPasses) : 1;
    int normalKeyword = -1;
    for (int i = 0; i < kMaxPasses; ++i)
    {
        Material*& slot = m_SplatMaterials[i];
        if (i >= passCount)
        {
            Destroy(slot);
            continue;
        }
        if (slot == nullptr)
        {
            Shader* shader = i == 0 ? m_FirstPassShader : m_AddPassShader;
            // Without even "Diffuse" no material can be made; the passes from here on are left out.
            if (shader == nullptr)
                break;
            slot = Material::CreateMaterial(shader, kRuntimeMaterialHideFlags);
            if (slot == nullptr)
                break;
            // Each add pass draws after the passes before it.
            slot->SetCustomRenderQueue(slot->GetActualRenderQueue() + i);
        }
        Material& material = *slot;
        if (copySource != nullptr)
        {
            const int32_t queue = material.GetCustomRenderQueue();
            Material::CopyPropertiesFromMaterial(material, *copySource);
            material.SetCustomRenderQueue(queue);
        }
        if (splats != nullptr)
        {
            if (Has(material, mainTex))
                material.SetTexture(mainTex.index, SplatDatabaseGetBasemap(*splats));
            const Vector3f size = HeightmapGetSize(data->m_Heightmap);
            const int layerCount = static_cast<int>(splats->m_Splats.size());
            if (Has(material, control))
                material.SetTexture(control.index, i < alphaCount ? SplatDatabaseGetAlphaTexture(*splats, i) : nullptr);
            if (normalKeyword < 0)
                normalKeyword = ShaderKeyword::Create(kNormalMapKeyword);
            ShaderKeywordSet keywords = material.GetShaderKeywordSet();
            keywords.Disable(normalKeyword);
            for (int j = 0; j < 4; ++j)
            {
                const int n = 4 * i + j;
                const bool hasSplat = Has(material, splat[j]);
                const bool hasNormal = Has(material, normal[j]);
                const bool hasSpecular = Has(material, specular[j]);
                const bool hasMetallic = Has(material, metallic[j]);
                const bool hasSmoothness = Has(material, smoothnessLayer[j]);
                if (n < layerCount)
                {
                    const SplatPrototype& prototype = splats->m_Splats[size_t(n)];
                    Texture* texture = ResolveAs<Texture>(prototype.texture.instanceID, g_TextureClassRecord);
                    if (hasSplat)
                    {
                        const float scale[2] = {size.x / prototype.tileSize.x, size.z / prototype.tileSize.y};
                        const float offset[2] = {(prototype.tileOffset.x / size.x) * scale[0],
                                                 (prototype.tileOffset.y / size.z) * scale[1]};
                        material.SetTexture(splat[j].index, texture);
                        material.SetTextureScaleOffset(splat[j].index, scale, offset);
                    }
                    Texture* normalMap = ResolveAs<Texture>(prototype.normalMap.instanceID, g_TextureClassRecord);
                    if (hasNormal)
                    {
                        if (normalMap != nullptr)
                            keywords.Enable(normalKeyword);
                        material.SetTexture(normal[j].index, normalMap);
                    }
                    if (hasSpecular)
                        SetVector(material, specular[j], prototype.specularMetallic.r, prototype.specularMetallic.g,
                                  prototype.specularMetallic.b, 0.0f);
                    if (hasMetallic)
                        material.SetFloat(metallic[j].index, prototype.specularMetallic.a);
                    if (hasSmoothness)
                        material.SetFloat(smoothnessLayer[j].index, TextureHasAlpha(texture) ? 1.0f : prototype.smoothness);
                }
                else
                {
                    if (hasSplat)
                        material.SetTexture(splat[j].index, nullptr);
                    if (hasNormal)
                        material.SetTexture(normal[j].index, nullptr);
                    if (hasSpecular)
                        SetVector(material, specular[j], 0.0f, 0.0f, 0.0f, 0.0f);
                    if (hasMetallic)
                        material.SetFloat(metallic[j].index, 0.0f);
                }
            }
            if (!(keywords == material.GetShaderKeywordSet()))
                material.SetShaderKeywordSet(keywords);
        }
        else
        {
            const FastPropertyName* cleared[] = {&mainTex,  &control,   &splat[0],  &normal[0], &splat[1],
                                                 &normal[1], &splat[2], &normal[2], &splat[3],  &normal[3]};
            for (const FastPropertyName* name : cleared)
            {
                if (Has(material, *name))
                    material.SetTexture(name->index, nullptr);
            }
        }
        if (legacy)
            ApplyLegacySpecular(material);
    }
}

void SplatMaterials::ApplyLegacySpecular(Material& material)
{
    using namespace TerrainShaderProperties;
    if (Has(material, specColor))
        SetVector(material, specColor, m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f, m_LegacySpecular.b / 255.0f,
                  m_LegacySpecular.a / 255.0f);
    if (Has(material, shininess))
        material.SetFloat(shininess.index, m_LegacyShininess);
}

void SplatMaterials::UpdateBaseMapMaterial(Material* copySource, bool legacy)
{
    using namespace TerrainShaderProperties;
    TerrainData* data = ResolveAs<TerrainData>(m_TerrainData, g_TerrainDataClassRecord);
    if (data == nullptr || m_BaseMapShader == nullptr)
    {
        Destroy(m_BaseMapMaterial);
        return;
    }
    if (m_BaseMapMaterial == nullptr)
        m_BaseMapMaterial = Material::CreateMaterial(m_BaseMapShader, kRuntimeMaterialHideFlags);
    if (m_BaseMapMaterial == nullptr)
        return;
    Material& material = *m_BaseMapMaterial;
    const FastPropertyName& second = AnyPassHas(metallic[0].index) ? metallicTex : specularTex;
    if (copySource != nullptr)
    {
        Material::CopyPropertiesFromMaterial(material, *copySource);
        // The two maps must land in the saved properties even when the copy brought no entry for them.
        SavedMaterialProperties& saved = material.GetSavedProperties();
        const FastPropertyName* const entries[2] = {&mainTex, &second};
        for (const FastPropertyName* name : entries)
        {
            if (!saved.m_TexEnvs.Contains(name->index))
                saved.m_TexEnvs.Insert(name->index, ZanthTexEnv());
        }
    }
    material.SetTexture(mainTex.index, SplatDatabaseGetBasemap(data->m_SplatDatabase));
    material.SetTexture(second.index, SplatDatabaseGetSpecularMetallicMap(data->m_SplatDatabase));
    if (legacy)
        ApplyLegacySpecular(material);
}
