#include "Runtime/Terrain/TerrainShaderProperties.h"

namespace TerrainShaderProperties
{
constinit FastPropertyName control;
constinit FastPropertyName splat[4];
constinit FastPropertyName normal[4];
constinit FastPropertyName specular[4];
constinit FastPropertyName metallic[4];
constinit FastPropertyName smoothnessLayer[4];
constinit FastPropertyName mainTex;
constinit FastPropertyName metallicTex;
constinit FastPropertyName specularTex;
constinit FastPropertyName specColor;
constinit FastPropertyName shininess;
constinit FastPropertyName smoothness;
constinit FastPropertyName cutoff;
constinit FastPropertyName maxDistanceSqr;
constinit FastPropertyName cameraPositionName;
constinit FastPropertyName waveAndDistance;
constinit FastPropertyName wavingTint;
constinit FastPropertyName cameraRight;
constinit FastPropertyName cameraUp;
constinit FastPropertyName color;
constinit FastPropertyName halfOverCutoff;
constinit FastPropertyName terrainEngineBendTree;
} // namespace TerrainShaderProperties

namespace
{
constinit bool g_TerrainShaderPropertiesReady = false;
}

void InitializeTerrainShaderProperties()
{
    using namespace TerrainShaderProperties;
    if (g_TerrainShaderPropertiesReady)
        return;
    g_TerrainShaderPropertiesReady = true;
    static const char* const kSplat[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
    static const char* const kNormal[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
    static const char* const kSpecular[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
    static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
    static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
    control.Init("_Control");
    for (int i = 0; i < 4; ++i)
    {
        splat[i].Init(kSplat[i]);
        normal[i].Init(kNormal[i]);
        specular[i].Init(kSpecular[i]);
        metallic[i].Init(kMetallic[i]);
        smoothnessLayer[i].Init(kSmoothness[i]);
    }
    mainTex.Init("_MainTex");
    metallicTex.Init("_MetallicTex");
    specularTex.Init("_SpecularTex");
    specColor.Init("_SpecColor");
    shininess.Init("_Shininess");
    smoothness.Init("_Smoothness");
    cutoff.Init("_Cutoff");
    maxDistanceSqr.Init("_maxDistanceSqr");
    cameraPositionName.Init("_CameraPosition");
    waveAndDistance.Init("_WaveAndDistance");
    wavingTint.Init("_WavingTint");
    cameraRight.Init("_CameraRight");
    cameraUp.Init("_CameraUp");
    color.Init("_Color");
    halfOverCutoff.Init("_HalfOverCutoff");
    terrainEngineBendTree.Init("_TerrainEngineBendTree");
}
