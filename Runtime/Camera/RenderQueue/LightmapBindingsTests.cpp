// The built-in slots the per-object lighting writes, beside the lights' and the render settings',
// each named as the shaders see it.
#include "Runtime/Camera/RenderQueue/LightmapBindings.h"

#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"

#include <gtest/gtest.h>

namespace
{
TEST(LightingBuiltinSlots, EveryConstantNamesItsSlot)
{
    InitBuiltinShaderParamRegistry();
    struct Slot
    {
        int index;
        const char* name;
    };
    const Slot vectors[] = {
        {kBuiltinVectorLightColor0, "_LightColor0"},
        {kBuiltinVectorWorldSpaceLightPos0, "_WorldSpaceLightPos0"},
        {kBuiltinVectorLightModelAmbient, "glstate_lightmodel_ambient"},
        {kBuiltinVectorVertexLightParams, "zanth_VertexLightParams"},
        {kBuiltinVectorLightColorFirst, "zanth_LightColor0"},
        {kBuiltinVectorSpotDirectionFirst, "zanth_SpotDirection0"},
        {kBuiltinVectorLightAttenFirst, "zanth_LightAtten0"},
        {kBuiltinVector4LightPosX0, "zanth_4LightPosX0"},
        {kBuiltinVector4LightPosY0, "zanth_4LightPosY0"},
        {kBuiltinVector4LightPosZ0, "zanth_4LightPosZ0"},
        {kBuiltinVector4LightAtten0, "zanth_4LightAtten0"},
        {kBuiltinVectorFogStart, "zanth_FogStart"},
        {kBuiltinVectorFogEnd, "zanth_FogEnd"},
        {kBuiltinVectorFogDensity, "zanth_FogDensity"},
        {kBuiltinVectorFogColor, "zanth_FogColor"},
        {kBuiltinVectorFogParams, "zanth_FogParams"},
        {kBuiltinVectorAmbientSky, "zanth_AmbientSky"},
        {kBuiltinVectorAmbientEquator, "zanth_AmbientEquator"},
        {kBuiltinVectorAmbientGround, "zanth_AmbientGround"},
        {kBuiltinVectorIndirectSpecColor, "zanth_IndirectSpecColor"},
        {kBuiltinVectorLightmapST, "zanth_LightmapST"},
        {kBuiltinVectorDynamicLightmapST, "zanth_DynamicLightmapST"},
        {kBuiltinVectorSpecCube0HDR, "zanth_SpecCube0_HDR"},
        {kBuiltinVectorSpecCube0HDR + 1, "zanth_SpecCube0_BoxMax"},
        {kBuiltinVectorSpecCube0HDR + 2, "zanth_SpecCube0_BoxMin"},
        {kBuiltinVectorSpecCube1HDR, "zanth_SpecCube1_HDR"},
        {kBuiltinVectorSpecCube1HDR + 3, "zanth_SpecCube1_ProbePosition"},
        {kBuiltinVectorProbeVolumeMin, "zanth_ProbeVolumeMin"},
        {kBuiltinVectorProbeVolumeSizeInv, "zanth_ProbeVolumeSizeInv"},
        {kBuiltinVectorProbeVolumeParams, "zanth_ProbeVolumeParams"},
    };
    for (const Slot& slot : vectors)
        EXPECT_STREQ(slot.name, GetBuiltinVectorName(slot.index)) << slot.index;
    const Slot matrices[] = {{kBuiltinMatrixWorldToLight, "zanth_WorldToLight"},
                             {kBuiltinMatrixLightmapMatrix, "zanth_LightmapMatrix"},
                             {kBuiltinMatrixProbeVolumeWorldToObject, "zanth_ProbeVolumeWorldToObject"}};
    for (const Slot& slot : matrices)
        EXPECT_STREQ(slot.name, GetBuiltinMatrixName(slot.index)) << slot.index;
    const Slot textures[] = {{kBuiltinTextureLightmap, "zanth_Lightmap"},
                             {kBuiltinTextureLightmapInd, "zanth_LightmapInd"},
                             {kBuiltinTextureDynamicLightmap, "zanth_DynamicLightmap"},
                             {kBuiltinTextureDynamicDirectionality, "zanth_DynamicDirectionality"},
                             {kBuiltinTextureDynamicNormal, "zanth_DynamicNormal"},
                             {kBuiltinTextureSpecCube0, "zanth_SpecCube0"},
                             {kBuiltinTextureSpecCube1, "zanth_SpecCube1"},
                             {kBuiltinTextureProbeVolumeSH, "zanth_ProbeVolumeSH"}};
    for (const Slot& slot : textures)
        EXPECT_STREQ(slot.name, GetBuiltinTextureName(slot.index)) << slot.index;
}
} // namespace
