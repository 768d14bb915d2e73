#pragma once
// SplatMaterials: the materials a terrain is drawn with, made by the engine from its TerrainData:
// one pass material per four splat layers (the first pass and up to seven add passes, each drawn
// one render queue later than the one before) and one base-map material for distant patches.
// It finds their shaders (a custom template material's, else a built-in name set, "Diffuse" when
// missing), creates and destroys the materials and keeps their textures, tiling, colours, numbers
// and the normal-map keyword in step with the data, the template and the legacy specular settings.
// Each Terrain in its manager owns one; the materials are hidden and never saved.
//
// Main thread.

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Material;
class Shader;

// The three shader names of a built-in set: first pass, add pass, base map.
struct TerrainShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};

// The name set a terrain material type uses; custom (3) uses the diffuse names where its template
// lacks a dependency, and so do unknown types.
const TerrainShaderNames& GetTerrainShaderNames(int32_t materialType);

class SplatMaterials
{
public:
    enum { kMaxPasses = 8 };

    // Finds the shaders and builds the materials at once.
    SplatMaterials(int32_t terrainData, int32_t materialTemplate, const TerrainShaderNames& shaderNames,
                   ColorRGBA32 legacySpecular, float legacyShininess);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    // Each changes only on a different value and then updates the materials.
    void SetTerrainData(int32_t terrainData);
    void SetTemplateAndShaderNames(int32_t materialTemplate, const TerrainShaderNames& shaderNames);
    void SetLegacySpecular(ColorRGBA32 legacySpecular, float legacyShininess);
    // Brings the materials in step; cheap when nothing changed (runs on every culling pass).
    void Update();
    // Appends the pass materials in order; nothing when there is none.
    void GetSplatMaterials(dynamic_array<Material*>& out) const;
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    void ClearMaterials();
    // Forgets shaders and references, then destroys the materials.
    void Cleanup();
    void FindShaders();

    Shader* GetFirstPassShader() const { return m_FirstPassShader; }
    Shader* GetAddPassShader() const { return m_AddPassShader; }
    Shader* GetBaseMapShader() const { return m_BaseMapShader; }

private:
    void UpdatePassMaterials(Material* copySource, bool legacy);
    void UpdateBaseMapMaterial(Material* copySource, bool legacy);
    void ApplyLegacySpecular(Material& material);
    bool AnyPassHas(int32_t property) const;

    int32_t m_TerrainData;
    int32_t m_MaterialTemplate;
    // All bits set: never applied.
    uint32_t m_TemplateHash;
    int32_t m_TemplateShader;
    const TerrainShaderNames* m_ShaderNames;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    Shader* m_BaseMapShader;
    Shader* m_FirstPassShader;
    Shader* m_AddPassShader;
    Material* m_SplatMaterials[kMaxPasses];
    Material* m_BaseMapMaterial;
};
