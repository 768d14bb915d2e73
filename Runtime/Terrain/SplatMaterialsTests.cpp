// The terrain's materials: one pass material per four layers with later passes one queue later,
// layer textures, tiling, specular and smoothness values, the normal-map keyword, the base-map
// material, the "Diffuse" fallback and its error, template copies, and the pass count following
// the data's alphamaps.
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Terrain/Testing/TerrainTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Testing/SerializeFileFixtures.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace TerrainTestSupport;

namespace
{
// The properties of a splat pass shader: the control map, four layers with their five values, the
// base map and the legacy specular pair.
std::vector<std::pair<std::string, int>> PassProperties()
{
    std::vector<std::pair<std::string, int>> properties = {{"_Control", kSerializedPropertyTexture},
                                                           {"_MainTex", kSerializedPropertyTexture},
                                                           {"_SpecColor", kSerializedPropertyColor},
                                                           {"_Shininess", kSerializedPropertyFloat}};
    for (int i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i);
        properties.push_back({"_Splat" + n, kSerializedPropertyTexture});
        properties.push_back({"_Normal" + n, kSerializedPropertyTexture});
        properties.push_back({"_Specular" + n, kSerializedPropertyVector});
        properties.push_back({"_Metallic" + n, kSerializedPropertyFloat});
        properties.push_back({"_Smoothness" + n, kSerializedPropertyFloat});
    }
    return properties;
}

class SplatMaterialsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        InitializeTerrainShaderProperties();
        m_SavedCaps = *GetGraphicsCaps();
        GetGraphicsCaps()->activeTier = 2;
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        m_PreviousMapper = GetGlobalManagerOrNull(kScriptMapperSlot);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Mapper);
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Data = NewTerrainData();
        HeightmapSetResolution(m_Data->m_Heightmap, 33);
        // 64 x 64 world units.
        m_Data->m_Heightmap.m_Scale = Vector3f(2.0f, 1.0f, 2.0f);
    }
    void TearDown() override
    {
        m_Materials.reset();
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        DestroyTerrainDataAndAlphamaps(m_Data);
        SetGlobalManager(kScriptMapperSlot, m_PreviousMapper);
        DestroyObjectNow(m_Mapper);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
    }
    Shader* AddShader(const char* name, const std::vector<std::pair<std::string, int>>& properties)
    {
        Shader* shader = NewOnePassShader(*m_Mapper, name, properties);
        m_Objects.push_back(shader);
        return shader;
    }
    // The diffuse set and "Diffuse".
    void AddDiffuseShaders()
    {
        m_FirstPass = AddShader("Nature/Terrain/Diffuse", PassProperties());
        m_AddPass = AddShader("Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", PassProperties());
        m_Diffuse = AddShader("Diffuse", {{"_MainTex", kSerializedPropertyTexture}, {"_SpecColor", kSerializedPropertyColor}});
    }
    Texture2D* Texture(TextureFormat format = kTexFormatRGB24)
    {
        Texture2D* texture = NewSolidTexture(4, ColorRGBA32(10, 20, 30, 255), false, format);
        m_Objects.push_back(texture);
        return texture;
    }
    void SetLayers(int count, Texture2D* texture, Texture2D* normalMap = nullptr)
    {
        dynamic_array<SplatPrototype> prototypes(kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            SplatPrototype prototype;
            prototype.texture.instanceID = texture->GetInstanceID();
            prototype.normalMap.instanceID = normalMap != nullptr ? normalMap->GetInstanceID() : 0;
            prototype.tileSize = Vector2f(8.0f, 16.0f);
            prototype.tileOffset = Vector2f(4.0f, 2.0f);
            prototype.specularMetallic = ColorRGBA(0.25f, 0.5f, 0.75f, 0.125f + 0.125f * float(i));
            prototype.smoothness = 0.375f;
            prototypes.push_back(prototype);
        }
        SplatDatabaseSetSplatPrototypes(m_Data->m_SplatDatabase, prototypes);
    }
    void Make(int32_t materialTemplate = 0, int32_t type = kTerrainMaterialLegacyDiffuse)
    {
        m_Materials.reset(new SplatMaterials(m_Data->GetInstanceID(), materialTemplate, GetTerrainShaderNames(type),
                                             ColorRGBA32(51, 102, 153, 255), 0.25f));
    }
    std::vector<Material*> Passes() const
    {
        dynamic_array<Material*> passes(kMemTempAlloc);
        m_Materials->GetSplatMaterials(passes);
        return std::vector<Material*>(passes.begin(), passes.end());
    }
    static std::vector<float> Vector(Material& material, const FastPropertyName& name)
    {
        const ColorRGBA value = material.GetColor(name.index);
        return {value.r, value.g, value.b, value.a};
    }
    static std::vector<float> ScaleOffset(Material& material, const FastPropertyName& name)
    {
        float value[4] = {};
        material.GetTextureScaleAndOffset(name.index, value);
        return std::vector<float>(value, value + 4);
    }

    NullGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    TerrainData* m_Data = nullptr;
    std::unique_ptr<SplatMaterials> m_Materials;
    std::vector<Object*> m_Objects;
    Shader* m_FirstPass = nullptr;
    Shader* m_AddPass = nullptr;
    Shader* m_Diffuse = nullptr;
};

TEST_F(SplatMaterialsTest, SixLayersGiveTwoPassesTheSecondOneQueueLaterWithItsFreeSlotsCleared)
{
    using namespace TerrainShaderProperties;
    AddDiffuseShaders();
    Texture2D* texture = Texture();
    SetLayers(6, texture);
    ASSERT_EQ(2u, m_Data->m_SplatDatabase.m_AlphaTextures.size());
    LogCapture log;
    Make();
    EXPECT_EQ(0, log.Count(TerrainMessages::kMissingTerrainShaders));
    const std::vector<Material*> passes = Passes();
    ASSERT_EQ(2u, passes.size());
    EXPECT_EQ(m_FirstPass, passes[0]->GetShader());
    EXPECT_EQ(m_AddPass, passes[1]->GetShader());
    EXPECT_EQ(61u, passes[1]->GetHideFlags());
    EXPECT_EQ(2000, passes[0]->GetCustomRenderQueue());
    EXPECT_EQ(2001, passes[1]->GetCustomRenderQueue()) << "the add pass's queue plus its index";

    Material& second = *passes[1];
    EXPECT_EQ(SplatDatabaseGetAlphaTexture(m_Data->m_SplatDatabase, 1), second.GetTexture(control.index));
    for (int j = 0; j < 2; ++j)
    {
        EXPECT_EQ(texture, second.GetTexture(splat[j].index)) << j;
        // 64 / 8 and 64 / 16 repeats; offsets 4 / 64 x 8 and 2 / 64 x 4.
        EXPECT_EQ((std::vector<float>{8.0f, 4.0f, 0.5f, 0.125f}), ScaleOffset(second, splat[j])) << j;
        EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 0.0f}), Vector(second, specular[j])) << j;
        EXPECT_FLOAT_EQ(0.125f + 0.125f * float(4 + j), second.GetFloat(metallic[j].index)) << j;
        EXPECT_FLOAT_EQ(0.375f, second.GetFloat(smoothnessLayer[j].index)) << "no alpha in the texture";
    }
    for (int j = 2; j < 4; ++j)
    {
        EXPECT_EQ(nullptr, second.GetTexture(splat[j].index)) << j;
        EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}), Vector(second, specular[j])) << j;
        EXPECT_EQ(0.0f, second.GetFloat(metallic[j].index)) << j;
    }
    EXPECT_EQ((std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}), Vector(*passes[0], specColor)) << "the legacy colour over 255";
    EXPECT_FLOAT_EQ(0.25f, passes[0]->GetFloat(shininess.index));

    Material* baseMap = m_Materials->GetBaseMapMaterial();
    ASSERT_NE(nullptr, baseMap);
    EXPECT_EQ(m_Diffuse, baseMap->GetShader());
    EXPECT_EQ(SplatDatabaseGetBasemap(m_Data->m_SplatDatabase), baseMap->GetTexture(mainTex.index));
}
// Each of a pass's four layers reaches the shader through its own numbered names, looked up here
// by their texts.
TEST_F(SplatMaterialsTest, EachOfAPassesFourLayersFillsItsOwnNumberedProperties)
{
    AddDiffuseShaders();
    std::vector<Texture2D*> textures;
    std::vector<Texture2D*> normalMaps;
    dynamic_array<SplatPrototype> prototypes(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
    {
        textures.push_back(Texture());
        normalMaps.push_back(Texture());
        SplatPrototype prototype;
        prototype.texture.instanceID = textures.back()->GetInstanceID();
        prototype.normalMap.instanceID = normalMaps.back()->GetInstanceID();
        prototype.tileSize = Vector2f(8.0f, 16.0f);
        prototype.specularMetallic = ColorRGBA(0.25f * float(i), 0.5f, 0.75f, 0.125f * float(i + 1));
        prototype.smoothness = 0.25f * float(i);
        prototypes.push_back(prototype);
    }
    SplatDatabaseSetSplatPrototypes(m_Data->m_SplatDatabase, prototypes);
    Make();
    Material& pass = *Passes()[0];
    static const char* const kSplat[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
    static const char* const kNormal[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
    static const char* const kSpecular[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
    static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
    static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
    for (int i = 0; i < 4; ++i)
    {
        FastPropertyName splat, normal, specular, metallic, smoothness;
        splat.Init(kSplat[i]);
        normal.Init(kNormal[i]);
        specular.Init(kSpecular[i]);
        metallic.Init(kMetallic[i]);
        smoothness.Init(kSmoothness[i]);
        EXPECT_EQ(textures[i], pass.GetTexture(splat.index)) << i;
        EXPECT_EQ(normalMaps[i], pass.GetTexture(normal.index)) << i;
        EXPECT_EQ((std::vector<float>{0.25f * float(i), 0.5f, 0.75f, 0.0f}), Vector(pass, specular)) << i;
        EXPECT_FLOAT_EQ(0.125f * float(i + 1), pass.GetFloat(metallic.index)) << i;
        EXPECT_FLOAT_EQ(0.25f * float(i), pass.GetFloat(smoothness.index)) << i;
    }
}

TEST_F(SplatMaterialsTest, MissingShadersFallBackToDiffuseWithOneError)
{
    struct Case
    {
        bool standard, standardAddPass, diffuse;
        int errors;
        bool materials;
    };
    const Case cases[] = {
        {true, true, true, 0, true},
        {true, false, true, 1, true},   // the add passes use "Diffuse"
        {false, false, true, 1, true},  // every pass uses "Diffuse"
        {false, false, false, 1, false}, // nothing to make materials from
    };
    Texture2D* texture = Texture();
    SetLayers(8, texture);
    for (const Case& c : cases)
    {
        Shader* standard = c.standard ? AddShader("Nature/Terrain/Standard", PassProperties()) : nullptr;
        Shader* addPass = c.standardAddPass ? AddShader("Hidden/TerrainEngine/Splatmap/Standard-AddPass", PassProperties()) : nullptr;
        Shader* diffuse = c.diffuse ? AddShader("Diffuse", {{"_MainTex", kSerializedPropertyTexture}}) : nullptr;
        LogCapture log;
        Make(0, kTerrainMaterialStandard);
        EXPECT_EQ(c.errors, log.Count(TerrainMessages::kMissingTerrainShaders)) << c.standard << c.standardAddPass << c.diffuse;
        const std::vector<Material*> passes = Passes();
        if (!c.materials)
        {
            EXPECT_TRUE(passes.empty());
            EXPECT_EQ(nullptr, m_Materials->GetBaseMapMaterial());
        }
        else
        {
            ASSERT_EQ(2u, passes.size());
            EXPECT_EQ(standard != nullptr ? standard : diffuse, passes[0]->GetShader());
            EXPECT_EQ(addPass != nullptr ? addPass : diffuse, passes[1]->GetShader());
            EXPECT_EQ(diffuse, m_Materials->GetBaseMapMaterial()->GetShader()) << "the standard set's base map";
        }
        m_Materials.reset();
        for (Shader* shader : {standard, addPass, diffuse})
        {
            if (shader == nullptr)
                continue;
            m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), shader));
            DestroyObjectNow(shader);
        }
        m_Mapper->GetShaders() = NameToObjectMap();
    }
}

TEST_F(SplatMaterialsTest, ThePassCountFollowsTheAlphamapsAndAtLeastOnePassRemains)
{
    AddDiffuseShaders();
    Texture2D* texture = Texture();
    SetLayers(12, texture);
    Make();
    const std::vector<Material*> three = Passes();
    ASSERT_EQ(3u, three.size());
    const int32_t dropped[2] = {three[1]->GetInstanceID(), three[2]->GetInstanceID()};
    SetLayers(3, texture);
    m_Materials->Update();
    ASSERT_EQ(1u, Passes().size());
    EXPECT_EQ(three[0], Passes()[0]) << "the first pass is kept";
    for (int32_t id : dropped)
        EXPECT_EQ(nullptr, Object::FindByInstanceID(id));

    SetLayers(0, texture);
    m_Materials->Update();
    EXPECT_EQ(1u, Passes().size()) << "no alphamap still gives one pass";
    m_Materials->SetTerrainData(0);
    ASSERT_EQ(1u, Passes().size());
    EXPECT_EQ(nullptr, Passes()[0]->GetTexture(TerrainShaderProperties::splat[0].index)) << "without data the layers are cleared";
    EXPECT_EQ(nullptr, m_Materials->GetBaseMapMaterial());
}

TEST_F(SplatMaterialsTest, AlphaInTheLayerTextureMeansFullSmoothnessAndNormalMapsSwitchTheKeyword)
{
    using namespace TerrainShaderProperties;
    AddDiffuseShaders();
    Texture2D* withAlpha = Texture(kTexFormatRGBA32);
    Texture2D* normalMap = Texture();
    const int keyword = ShaderKeyword::Create("_TERRAIN_NORMAL_MAP");
    struct Case
    {
        Texture2D* normalMap;
        bool keywordOn;
    };
    for (const Case& c : {Case{normalMap, true}, Case{nullptr, false}})
    {
        SetLayers(2, withAlpha, c.normalMap);
        Make();
        Material& pass = *Passes()[0];
        EXPECT_FLOAT_EQ(1.0f, pass.GetFloat(smoothnessLayer[0].index)) << "not the stored 0.375";
        EXPECT_EQ(c.keywordOn, pass.GetShaderKeywordSet().IsEnabled(keyword));
        EXPECT_EQ(c.normalMap, pass.GetTexture(normal[0].index));
    }
    // A template that switches the keyword on gets it switched off when no layer has a normal map.
    Material* materialTemplate = Material::CreateMaterial(m_FirstPass, 0);
    m_Objects.push_back(materialTemplate);
    materialTemplate->EnableKeyword("_TERRAIN_NORMAL_MAP");
    Make(materialTemplate->GetInstanceID(), kTerrainMaterialCustom);
    EXPECT_FALSE(Passes()[0]->GetShaderKeywordSet().IsEnabled(keyword));
}

TEST_F(SplatMaterialsTest, ATemplateIsRecopiedWhenItChangesAndItsShaderRebuildsTheMaterials)
{
    using namespace TerrainShaderProperties;
    AddDiffuseShaders();
    SetLayers(2, Texture());
    Material* materialTemplate = Material::CreateMaterial(m_FirstPass, 0);
    m_Objects.push_back(materialTemplate);
    const ColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
    materialTemplate->SetColor(specColor.index, red);
    Make(materialTemplate->GetInstanceID(), kTerrainMaterialCustom);
    Material* pass = Passes()[0];
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}), Vector(*pass, specColor)) << "copied, no legacy colour";

    materialTemplate->SetColor(specColor.index, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    m_Materials->Update();
    EXPECT_EQ(pass, Passes()[0]) << "recopied in place";
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}), Vector(*pass, specColor));

    const int32_t oldID = pass->GetInstanceID();
    Shader* other = AddShader("Custom/Terrain", PassProperties());
    materialTemplate->SetShader(other);
    m_Materials->Update();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(oldID)) << "a new shader rebuilds every material";
    EXPECT_EQ(other, Passes()[0]->GetShader());

    // The custom type without a resolvable template is the diffuse set with the legacy values.
    Make(0x7FFFFF01, kTerrainMaterialCustom);
    EXPECT_EQ(m_FirstPass, Passes()[0]->GetShader());
    EXPECT_EQ((std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}), Vector(*Passes()[0], specColor));
}

// Either half of the pair, the template or the shader set, changing rebuilds the materials from
// it; the same pair again keeps them.
TEST_F(SplatMaterialsTest, ANewTemplateOrShaderSetAloneRebuildsTheMaterialsAndTheSamePairKeepsThem)
{
    AddDiffuseShaders();
    Shader* specular = AddShader("Nature/Terrain/Specular", PassProperties());
    AddShader("Hidden/TerrainEngine/Splatmap/Specular-AddPass", PassProperties());
    AddShader("Hidden/TerrainEngine/Splatmap/Specular-Base",
              {{"_MainTex", kSerializedPropertyTexture}, {"_SpecColor", kSerializedPropertyColor}});
    Shader* custom = AddShader("Custom/Terrain", PassProperties());
    Material* materialTemplate = Material::CreateMaterial(custom, 0);
    m_Objects.push_back(materialTemplate);
    SetLayers(1, Texture());
    Make(0, kTerrainMaterialLegacyDiffuse);
    ASSERT_EQ(m_FirstPass, Passes()[0]->GetShader());
    const TerrainShaderNames& diffuseNames = GetTerrainShaderNames(kTerrainMaterialLegacyDiffuse);
    const TerrainShaderNames& specularNames = GetTerrainShaderNames(kTerrainMaterialLegacySpecular);

    const int32_t diffusePass = Passes()[0]->GetInstanceID();
    m_Materials->SetTemplateAndShaderNames(0, diffuseNames);
    EXPECT_EQ(diffusePass, Passes()[0]->GetInstanceID()) << "the same pair";

    m_Materials->SetTemplateAndShaderNames(0, specularNames);
    EXPECT_EQ(specular, Passes()[0]->GetShader()) << "another shader set, the same template";

    m_Materials->SetTemplateAndShaderNames(materialTemplate->GetInstanceID(), specularNames);
    EXPECT_EQ(custom, Passes()[0]->GetShader()) << "another template, the same shader set";
    const int32_t templatedPass = Passes()[0]->GetInstanceID();
    m_Materials->SetTemplateAndShaderNames(materialTemplate->GetInstanceID(), specularNames);
    EXPECT_EQ(templatedPass, Passes()[0]->GetInstanceID()) << "the same pair";

    m_Materials->SetTemplateAndShaderNames(0, specularNames);
    EXPECT_EQ(specular, Passes()[0]->GetShader()) << "the template taken away";
}

TEST_F(SplatMaterialsTest, TheSameLegacyValuesTwiceUpdateNothing)
{
    using namespace TerrainShaderProperties;
    AddDiffuseShaders();
    SetLayers(1, Texture());
    Make();
    Material& pass = *Passes()[0];
    pass.SetFloat(shininess.index, 0.9f);
    m_Materials->SetLegacySpecular(ColorRGBA32(51, 102, 153, 255), 0.25f);
    EXPECT_FLOAT_EQ(0.9f, pass.GetFloat(shininess.index)) << "no update ran";
    m_Materials->SetLegacySpecular(ColorRGBA32(51, 102, 153, 255), 0.5f);
    EXPECT_FLOAT_EQ(0.5f, pass.GetFloat(shininess.index));
}
// The built-in resource file's terrain shaders, read back from the written file: mapping the first
// pass alone must be enough, since its two others come through its dependencies.
class BuiltinTerrainShaderTest : public SplatMaterialsTest
{
protected:
    // The written shaders carry programs for OpenGL Core only, and a pass samples five textures.
    class OpenGLCoreDevice : public NullGfxDevice
    {
    public:
        OpenGLCoreDevice() { m_Renderer = kGfxRendererOpenGLCore; }
    };
    void SetUp() override
    {
        SplatMaterialsTest::SetUp();
        SetGfxDevice(&m_OpenGLCore);
        SetRealGfxDevice(&m_OpenGLCore);
        GetGraphicsCaps()->maxTexImageUnits = 16;
    }
    void TearDown() override
    {
        m_Materials.reset();
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        m_Objects.clear();
        SplatMaterialsTest::TearDown();
    }
    // The built-in resource file written and its always-included shaders read back, by name.
    std::map<std::string, Shader*> ReadAlwaysIncludedShaders()
    {
        std::map<std::string, Shader*> read;
        const std::string path = m_Folder.File("zanth default resources");
        EXPECT_TRUE(WriteBuiltinResourceFile(path));
        PersistentObjectManager* manager = GetPersistentObjectManager();
        for (int i = 0; i < kAlwaysIncludedShaderCount; ++i)
        {
            Object* object = ReadObjectByInstanceID(manager->InstanceIDFromPathAndFileID(path, kAlwaysIncludedShaders[i].localID));
            Shader* shader = dynamic_cast<Shader*>(object);
            EXPECT_NE(nullptr, shader) << kAlwaysIncludedShaders[i].name;
            if (shader == nullptr)
                return {};
            shader->ParseIfNeeded();
            EXPECT_STREQ(kAlwaysIncludedShaders[i].name, shader->GetName());
            EXPECT_TRUE(shader->IsSupported()) << kAlwaysIncludedShaders[i].name;
            m_Objects.push_back(shader);
            read[kAlwaysIncludedShaders[i].name] = shader;
        }
        return read;
    }
    OpenGLCoreDevice m_OpenGLCore;
    SerializeFileFixtures::ScratchFolder m_Folder;
};

// Each material type's first pass, mapped alone, brings its add pass and base-map shader through
// its dependencies; the passes carry what the set's shaders declare: layer metallic and smoothness
// for the standard set, the legacy colour and shininess for the specular one, the normal-map
// keyword wherever the shader samples normal maps.
TEST_F(BuiltinTerrainShaderTest, TheWrittenShaderSetsReadBackAndFindTheirDependencies)
{
    using namespace TerrainShaderProperties;
    std::map<std::string, Shader*> read = ReadAlwaysIncludedShaders();
    ASSERT_FALSE(read.empty());
    const int keyword = ShaderKeyword::Create("_TERRAIN_NORMAL_MAP");
    const struct
    {
        int32_t type;
        const char* firstPass;
        const char* addPass;
        const char* baseMap;
        bool metallic;
        bool legacySpecular;
        bool normalMaps;
    } cases[] = {
        {kTerrainMaterialLegacyDiffuse, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse",
         false, false, false},
        {kTerrainMaterialStandard, "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse",
         true, false, true},
        {kTerrainMaterialLegacySpecular, "Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
         "Hidden/TerrainEngine/Splatmap/Specular-Base", false, true, true},
    };
    Texture2D* texture = Texture();
    Texture2D* normalMap = Texture();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.firstPass);
        ASSERT_EQ(1u, read.count(c.firstPass));
        ASSERT_EQ(1u, read.count(c.addPass));
        ASSERT_EQ(1u, read.count(c.baseMap));
        m_Materials.reset();
        m_Mapper->GetShaders() = NameToObjectMap();
        m_Mapper->GetShaders().Add(*read[c.firstPass]);
        m_Mapper->GetShaders().RebuildNameIndex();
        SetLayers(6, texture, normalMap);
        LogCapture log;
        Make(0, c.type);
        EXPECT_EQ(0, log.Count(TerrainMessages::kMissingTerrainShaders));
        const std::vector<Material*> passes = Passes();
        ASSERT_EQ(2u, passes.size());
        EXPECT_EQ(read[c.firstPass], passes[0]->GetShader());
        EXPECT_EQ(read[c.addPass], passes[1]->GetShader()) << "the \"AddPassShader\" dependency";
        Material* baseMap = m_Materials->GetBaseMapMaterial();
        ASSERT_NE(nullptr, baseMap);
        EXPECT_EQ(read[c.baseMap], baseMap->GetShader()) << "the \"BaseMapShader\" dependency";
        // The terrain draws before the scene's opaque geometry, its add passes after its first.
        EXPECT_EQ(1900, passes[0]->GetCustomRenderQueue());
        EXPECT_EQ(1902, passes[1]->GetCustomRenderQueue());
        for (Material* pass : passes)
        {
            EXPECT_EQ(SplatDatabaseGetAlphaTexture(m_Data->m_SplatDatabase, pass == passes[0] ? 0 : 1), pass->GetTexture(control.index));
            EXPECT_EQ(texture, pass->GetTexture(splat[0].index));
            EXPECT_EQ((std::vector<float>{8.0f, 4.0f, 0.5f, 0.125f}), ScaleOffset(*pass, splat[0]));
            EXPECT_EQ(c.normalMaps, pass->GetShaderKeywordSet().IsEnabled(keyword));
            EXPECT_EQ(c.normalMaps ? normalMap : nullptr, pass->GetTexture(normal[0].index));
            EXPECT_EQ(c.metallic, pass->PropertySheetLookup(metallic[0].index));
            EXPECT_EQ(c.legacySpecular, pass->PropertySheetLookup(specColor.index));
        }
        EXPECT_EQ(SplatDatabaseGetBasemap(m_Data->m_SplatDatabase), baseMap->GetTexture(mainTex.index));
        EXPECT_EQ(c.metallic, m_Data->m_SplatDatabase.m_MaterialRequiresMetallic);
        EXPECT_EQ(c.metallic, m_Data->m_SplatDatabase.m_MaterialRequiresSmoothness);
        if (c.metallic)
        {
            // Layer 5 lands in the add pass's slot 1; the RGB layer keeps its stored smoothness.
            EXPECT_FLOAT_EQ(0.75f, passes[1]->GetFloat(metallic[1].index));
            EXPECT_FLOAT_EQ(0.375f, passes[1]->GetFloat(smoothnessLayer[1].index));
        }
        if (c.legacySpecular)
        {
            for (Material* material : {passes[0], passes[1], baseMap})
            {
                EXPECT_EQ((std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}), Vector(*material, specColor));
                EXPECT_FLOAT_EQ(0.25f, material->GetFloat(shininess.index));
            }
        }
    }
}
// The detail renderer finds its three shaders among the same built-in ones.
TEST_F(BuiltinTerrainShaderTest, TheWrittenDetailShadersServeTheDetailRenderer)
{
    std::map<std::string, Shader*> read = ReadAlwaysIncludedShaders();
    const char* const names[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                  "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"};
    m_Mapper->GetShaders() = NameToObjectMap();
    for (const char* name : names)
    {
        ASSERT_EQ(1u, read.count(name)) << name;
        m_Mapper->GetShaders().Add(*read[name]);
    }
    m_Mapper->GetShaders().RebuildNameIndex();
    LogCapture log;
    DetailRenderer renderer(m_Data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0, log.Count(TerrainMessages::kMissingTerrainShaders));
    for (int mode = 0; mode < 3; ++mode)
    {
        ASSERT_NE(nullptr, renderer.GetMaterial(mode));
        EXPECT_EQ(read[names[mode]], renderer.GetMaterial(mode)->GetShader());
        EXPECT_EQ(2200, renderer.GetMaterial(mode)->GetActualRenderQueue());
        EXPECT_TRUE(renderer.GetMaterial(mode)->PropertySheetLookup(TerrainShaderProperties::mainTex.index));
    }
}
} // namespace

namespace
{
// The tree shaders of the built-in resources: the far trees' quads read the atlas through
// "_MainTex", and the sample tree finds the shader that draws its imposter through its
// "BillboardShader" dependency, so its prototypes get working imposter materials.
TEST_F(BuiltinTerrainShaderTest, TheTreeShadersReadBackAndTheSampleTreeFindsItsImposterShader)
{
    std::map<std::string, Shader*> read = ReadAlwaysIncludedShaders();
    ASSERT_EQ(1u, read.count("Sample/Tree"));
    ASSERT_EQ(1u, read.count("Hidden/Sample/TreeImposter"));
    m_Mapper->GetShaders() = NameToObjectMap();
    m_Mapper->GetShaders().Add(*read["Sample/Tree"]);
    m_Mapper->GetShaders().RebuildNameIndex();
    EXPECT_EQ(read["Hidden/Sample/TreeImposter"], read["Sample/Tree"]->GetDependency("BillboardShader"));

    const std::string path = m_Folder.File("zanth default resources");
    Shader* billboard = dynamic_cast<Shader*>(
        ReadObjectByInstanceID(GetPersistentObjectManager()->InstanceIDFromPathAndFileID(path, kTreeBillboardShaderLocalID)));
    ASSERT_NE(nullptr, billboard);
    m_Objects.push_back(billboard);
    billboard->ParseIfNeeded();
    EXPECT_STREQ("Hidden/TerrainEngine/BillboardTree", billboard->GetName());
    EXPECT_TRUE(billboard->IsSupported());
    Material* material = Material::CreateMaterial(billboard, 0);
    m_Objects.push_back(material);
    EXPECT_TRUE(material->PropertySheetLookup(TerrainShaderProperties::mainTex.index));
}
} // namespace
