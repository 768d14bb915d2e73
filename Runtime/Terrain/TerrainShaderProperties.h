#pragma once
// The shader property names the terrain's materials are filled through, given their indices once
// (InitializeTerrainShaderProperties, from the module's start and from the first material set; a
// second call changes nothing). Main thread.

#include "Runtime/Shaders/FastPropertyName.h"

namespace TerrainShaderProperties
{
extern FastPropertyName control;
extern FastPropertyName splat[4];
extern FastPropertyName normal[4];
extern FastPropertyName specular[4];
extern FastPropertyName metallic[4];
extern FastPropertyName smoothnessLayer[4];
extern FastPropertyName mainTex;
extern FastPropertyName metallicTex;
extern FastPropertyName specularTex;
extern FastPropertyName specColor;
extern FastPropertyName shininess;
extern FastPropertyName smoothness;
// The detail materials' and their draws' properties.
extern FastPropertyName cutoff;
extern FastPropertyName maxDistanceSqr;
extern FastPropertyName cameraPositionName;
extern FastPropertyName waveAndDistance;
extern FastPropertyName wavingTint;
extern FastPropertyName cameraRight;
extern FastPropertyName cameraUp;
// The tree prototypes' material copies.
extern FastPropertyName color;
extern FastPropertyName halfOverCutoff;
extern FastPropertyName terrainEngineBendTree;
} // namespace TerrainShaderProperties

void InitializeTerrainShaderProperties();
