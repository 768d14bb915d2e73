#pragma once
// The shaders the tools write into data folders: the built-in resource file's error, clear and
// coloured shaders, and the sample game's "Sample/Lit". Each is one sub-shader with one pass whose
// vertex program's GLSL blob holds the text (program type 6, the text split into VERTEX and FRAGMENT
// sections, the cross-compiler's names), compiled for OpenGL Core (platform 15); the fragment
// program's blob has the same keywords, parameters and channels and no text. The stored sub-programs
// hold no code: it travels in the blobs.

#include "Tools/ShaderWriter/StoredShader.h"

#include <string>
#include <vector>

class SerializedFileWriter;

// Local ids of the built-in resource file's shaders.
enum : int64_t
{
    kErrorShaderLocalID = 17,
    kClearShaderLocalID = 68,
    kColoredShaderLocalID = 69,
    kFontShaderLocalID = 10101,
    kBlitCopyShaderLocalID = 12101,
    kBlitCopyDepthShaderLocalID = 12102,
    kCubeBlendShaderLocalID = 12103,
    kCubeCopyShaderLocalID = 12104,
    kCubeBlurShaderLocalID = 12105,
    kScreenSpaceShadowShaderLocalID = 12106,
    kStencilWriteShaderLocalID = 12115,
    kSixSidedSkyShaderLocalID = 12118,
    kMotionVectorsShaderLocalID = 12110,
    kDepthNormalsShaderLocalID = 12107,
    kCombineDepthNormalsShaderLocalID = 12108,
    kPrePassLightingShaderLocalID = 12119,
    kDeferredReflectionsShaderLocalID = 12114,
    kDeferredShadingShaderLocalID = 12113,
    kGUITextureShaderLocalID = 12120,
    kDiffuseShaderLocalID = 12130,
    kTerrainDiffuseShaderLocalID = 12131,
    kTerrainDiffuseAddPassShaderLocalID = 12132,
    kTerrainStandardShaderLocalID = 12133,
    kTerrainStandardAddPassShaderLocalID = 12134,
    kTerrainSpecularShaderLocalID = 12135,
    kTerrainSpecularAddPassShaderLocalID = 12136,
    kTerrainSpecularBaseShaderLocalID = 12137,
    kDetailBillboardShaderLocalID = 12138,
    kDetailVertexLitShaderLocalID = 12139,
    kDetailWavingShaderLocalID = 12140,
    kHaloShaderLocalID = 12141,
    kFlareShaderLocalID = 12142,
    kGIDebugUV1sAsPositionsShaderLocalID = 12143,
    kGIDebugTextureUVShaderLocalID = 12144,
    kGIDebugVertexColorsShaderLocalID = 12145,
    kUnlitColorShaderLocalID = 12146,
    kTreeBillboardShaderLocalID = 12147,
    kSampleTreeShaderLocalID = 12148,
    kSampleTreeImposterShaderLocalID = 12149,
    kGUITextureClipShaderLocalID = 12150,
    kGUITextureClipTextShaderLocalID = 12151,
    kGUITextureBlitShaderLocalID = 12152,
    kStandardShaderLocalID = 12153,
};

// The hidden shaders the built-in resource file holds with the three above, by name and local id,
// in the order the file stores them, each with the routine that makes it under that name.
struct HiddenShaderEntry
{
    const char* name;
    int64_t localID;
    StoredShader (*make)();
};
extern const HiddenShaderEntry kHiddenShaders[];
extern const int kHiddenShaderCount;

// The shaders the built-in resource file holds for assets that ask for them by name at run time
// (a terrain's splat and base-map materials, the "Standard" material of created primitives), in the
// same form; a data folder maps each by name so that they are found as the hidden ones are.
extern const HiddenShaderEntry kAlwaysIncludedShaders[];
extern const int kAlwaysIncludedShaderCount;

extern const char* const kTerrainDiffuseShaderName;
extern const char* const kTerrainDiffuseAddPassShaderName;
extern const char* const kDiffuseShaderName;
extern const char* const kStandardShaderName;
extern const char* const kTerrainStandardShaderName;
extern const char* const kTerrainStandardAddPassShaderName;
extern const char* const kTerrainSpecularShaderName;
extern const char* const kTerrainSpecularAddPassShaderName;
extern const char* const kTerrainSpecularBaseShaderName;
// The GLSL both splat passes share: four layers _Splat0-3, each tiled by its _ST, weighed by the
// pass's _Control, times (_LightColor0 times max(0, N.L) plus zanth_AmbientSky), opaque alpha.
extern const char* const kTerrainSplatProgramText;
// "Nature/Terrain/Diffuse": the terrain's first pass ("ForwardBase", queue "Geometry-100"), with
// the dependencies "AddPassShader" and "BaseMapShader" on the two below.
StoredShader MakeTerrainDiffuseShader();
// "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass": the same program added onto what is drawn (one,
// one), without depth writes, in queue "Geometry-99".
StoredShader MakeTerrainDiffuseAddPassShader();
// "Nature/Terrain/Standard" and its "Hidden/TerrainEngine/Splatmap/Standard-AddPass" (queues and
// blending as the diffuse pair's, base map "Diffuse"): metallic and smoothness per layer, with a
// "_TERRAIN_NORMAL_MAP" variant that samples _Normal0-3.
StoredShader MakeTerrainStandardShader();
StoredShader MakeTerrainStandardAddPassShader();
// "Nature/Terrain/Specular", its "Hidden/TerrainEngine/Splatmap/Specular-AddPass" and its base-map
// shader "Hidden/TerrainEngine/Splatmap/Specular-Base": the layers (or the base map) under a
// _SpecColor highlight of exponent _Shininess x 128, glossed by their alpha.
StoredShader MakeTerrainSpecularShader();
StoredShader MakeTerrainSpecularAddPassShader();
StoredShader MakeTerrainSpecularBaseShader();
// The detail objects' shaders "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
// ".../Vertexlit" and ".../WavingDoublePass" (queue "Geometry+200", both faces): the atlas times
// the vertex colour under the sun and the ambient, cut out below _Cutoff; the billboard one spans
// its quads along _CameraRight and _CameraUp by the tangents' corner offsets.
extern const char* const kDetailBillboardShaderName;
extern const char* const kDetailVertexLitShaderName;
extern const char* const kDetailWavingShaderName;
StoredShader MakeDetailBillboardShader();
StoredShader MakeDetailVertexLitShader();
StoredShader MakeDetailWavingShader();
// "Hidden/TerrainEngine/BillboardTree": far trees' quads expanded from their corner offsets along
// _TreeBillboardCamera*, textured from the imposter atlas, its background cut out.
extern const char* const kTreeBillboardShaderName;
StoredShader MakeTreeBillboardShader();
// "Sample/Tree", a mesh tree's shader reading the tree renderer's instance properties, with the
// "BillboardShader" dependency "Hidden/Sample/TreeImposter" that draws it into the atlas.
extern const char* const kSampleTreeShaderName;
extern const char* const kSampleTreeImposterShaderName;
StoredShader MakeSampleTreeShader();
StoredShader MakeSampleTreeImposterShader();
// "Diffuse": "Sample/Lit" under the built-in name, which the base map and every missing terrain
// shader draw with.
StoredShader MakeDiffuseShader();
// "Standard": "Sample/Lit" under the name the engine's "Standard" material finds, so that the
// primitives scripts create are lit rather than drawn with the error shader.
StoredShader MakeStandardShader();

extern const char* const kSampleLitShaderName;
// The GLSL of "Sample/Lit": _MainTex times _Color times (_LightColor0 times max(0, N.L) plus
// zanth_AmbientSky), with no colour-space conversion. Its forward pass holds it without keywords,
// then once for each fog keyword ("FOG_LINEAR", "FOG_EXP", "FOG_EXP2", each defined after the version
// line): the colour mixed toward zanth_FogColor by what comes through the fog at the depth before
// the camera (the model-view position's -z), d: linear d x zanth_FogParams.z + zanth_FogParams.w,
// exp2(-zanth_FogParams.y d), exp2(-(zanth_FogParams.x d)^2), clamped to 0..1. The other shaders
// said to fog here do it alike.
extern const char* const kSampleLitProgramText;

// The GI debug view's shaders, drawn over the picture (depth test always, no depth writes, no
// culling): "Hidden/GIDebug/UV1sAsPositions" places each vertex at its lightmap UVs (static with
// _StaticUV1, else real-time) scaled and offset by zanth_LightmapST or zanth_DynamicLightmapST, in
// _Color; "Hidden/GIDebug/TextureUV" shows _MainTex, decoded from RGBM by _Decode_HDR when its w is
// set and gamma-encoded with _ConvertToLinearSpace; "Hidden/GIDebug/VertexColors" the vertex
// colour; "Unlit/Color" (found by name, so always included) _Color, alpha blended, fogged.
StoredShader MakeGIDebugUV1sAsPositionsShader();
StoredShader MakeGIDebugTextureUVShader();
StoredShader MakeGIDebugVertexColorsShader();
StoredShader MakeUnlitColorShader();
extern const char* const kUnlitColorShaderName;

// Magenta wherever it draws (one "Always" pass over positions).
StoredShader MakeErrorShader();
// The vertex colour, depth test always, no culling.
StoredShader MakeClearShader();
// The vertex colour times _Color, alpha blended.
StoredShader MakeColoredShader();
// "Font.shader" of the built-in resources: the vertex colour times _Color, its alpha times
// _MainTex's alpha (a font texture's coverage), alpha blended, without depth writes or culling.
StoredShader MakeFontShader();
// One "ForwardBase" pass over positions, normals and the first texture coordinates.
StoredShader MakeSampleLitShader();

extern const char* const kSampleSpriteShaderName;
// "Sample/Sprite": the vertex colour times _MainTex (white by default), alpha blended, without depth
// writes or culling, in the transparent queue (3000).
StoredShader MakeSampleSpriteShader();
// Adds "Sample/Sprite" to a file under the local id.
void AddSampleSpriteShader(SerializedFileWriter& writer, int64_t localID);

extern const char* const kSampleParticleShaderName;
// "Sample/Particle": the vertex colour, unlit, opaque, without culling, in the geometry queue,
// fogged; the legacy particles' sample material draws with it.
StoredShader MakeSampleParticleShader();
// Adds "Sample/Particle" to a file under the local id.
void AddSampleParticleShader(SerializedFileWriter& writer, int64_t localID);

extern const char* const kSampleTimeShaderName;
// "Sample/Time": the time parameters as an unlit colour, red _Time.y / 4 (a quarter of the time),
// green _SinTime.z (the sine of half of it), blue zanth_DeltaTime.y / 255 (one level for each frame
// a second), opaque, without culling.
StoredShader MakeSampleTimeShader();
// Adds "Sample/Time" to a file under the local id.
void AddSampleTimeShader(SerializedFileWriter& writer, int64_t localID);

extern const char* const kSampleProjectorShaderName;
// "Sample/Projector": green where the vertex lies inside the projector's 0..1 square (through
// "zanth_Projector" and the divide), nothing elsewhere; a projector draws it over its receivers.
StoredShader MakeSampleProjectorShader();
// Adds "Sample/Projector" to a file under the local id.
void AddSampleProjectorShader(SerializedFileWriter& writer, int64_t localID);
// "Sample/Billboard": the billboard outline turned by the camera's billboard tangent, sized by the
// asset and the instance, solid cyan, no culling.
StoredShader MakeSampleBillboardShader();
void AddSampleBillboardShader(SerializedFileWriter& writer, int64_t localID);

extern const char* const kSampleLitShadowedShaderName;
extern const char* const kScreenSpaceShadowShaderName;
// "Sample/Lit" that receives the sun's shadow: the "ForwardBase" pass in four variants (none,
// SHADOWS_DEPTH, SHADOWS_DEPTH with SHADOWS_SOFT, SHADOWS_SCREEN), a "ForwardAdd" pass for spot and
// point lights (POINT, SPOT, each alone and with its shadow keyword, SHADOWS_CUBE or SHADOWS_DEPTH),
// each of those fogged (the added light toward black) beside itself with each fog keyword, and a
// "ShadowCaster" pass (depth, and distances for point lights' cube maps with SHADOWS_CUBE).
StoredShader MakeSampleLitShadowedShader();
// "Hidden/Internal-ScreenSpaceShadows", the screen-space shadow setting's shader: pass 0 compares
// the map once, the others are tagged "ShadowmapFilter" with "PCF_5x5",
// "PCF_5x5_FORCE_INV_PROJECTION_IN_PS" and "HardShadow_FORCE_INV_PROJECTION_IN_PS".
StoredShader MakeScreenSpaceShadowShader();

// "Hidden/Internal-StencilWrite": positions only, no colour written, no culling; the passes that
// tag light volumes in the stencil set the rest of its states themselves.
StoredShader MakeStencilWriteShader();
extern const char* const kMotionVectorsShaderName;
// "Hidden/Internal-MotionVectors", the motion-vector setting's shader: pass 0 ("MotionVectors")
// draws an object's motion between _PreviousVP x _PreviousM and _NonJitteredVP x its own matrix
// (none with _ForceNoMotion), pulled toward the camera by _MotionVectorDepthBias; passes 1 and 2
// give the camera's motion from "_CameraDepthTexture" over the viewport quad, pass 2 also writing
// that depth into the target's own depth buffer. Motion is half the clip-space step, in red and
// green.
StoredShader MakeMotionVectorsShader();

// The depth-normals setting's shader, "Hidden/Internal-DepthNormalsTexture": for "Opaque" objects
// (by their "RenderType") the view-space normal, stereographically in red and green, and the linear
// depth over the far plane in blue and alpha (two 8-bit halves).
StoredShader MakeDepthNormalsShader();
// "Hidden/Internal-CombineDepthNormals": the same encoding from "_CameraDepthTexture" and the world
// normals of "_CameraNormalsTexture", full screen.
StoredShader MakeCombineDepthNormalsShader();

extern const char* const kPrePassLightingShaderName;
// "Hidden/Internal-PrePassLighting", the legacy deferred setting's shader: each light's share at a
// pixel, rebuilt from "_CameraDepthTexture" and the world normals of "_CameraNormalsTexture", N.L
// times the light colour, the attenuation and the shadow term. Pass 0 (cameras without HDR)
// multiplies exp2(-light) into the buffer, so that a white buffer holds no light; pass 1 (HDR)
// adds the light itself to a black one. One variant per light type (DIRECTIONAL, SPOT, POINT),
// alone and with the shadow keywords the light pass gives it: the directional light's screen-space
// term under SHADOWS_SCREEN (freshly collected) or SHADOWS_DEPTH (taken from the camera's cache),
// the spot's map under SHADOWS_DEPTH, the point's cube under SHADOWS_CUBE.
StoredShader MakePrePassLightingShader();

extern const char* const kSampleLitPrePassShaderName;
// "Sample/LitShadowed" with the light pre-pass passes beside its forward ones: "PrepassBase" writes
// the world normal (halved and raised to 0..1) and a specular power of 0; "PrepassFinal" draws
// _MainTex times _Color times ("_LightBuffer" decoded plus zanth_Ambient, which the loop sets
// before its passes): -log2 of the buffer without HDR, the buffer itself with ZANTH_HDR_ON.
StoredShader MakeSampleLitPrePassShader();
// Adds "Sample/LitPrePass" to a file under the local id.
void AddSampleLitPrePassShader(SerializedFileWriter& writer, int64_t localID);

extern const char* const kDeferredReflectionsShaderName;
// "Hidden/Internal-DeferredReflections", the deferred reflections setting's shader. Pass 0 lights a
// G-buffer pixel with zanth_SpecCube0 (box-projected when the probe asks) times its specular colour
// and occlusion, its alpha the probe's weight over the blend distance; pass 1 puts
// "_CameraReflectionsTexture" over the light target, encoded like the light without ZANTH_HDR_ON.
// Both blend by the material's _SrcBlend and _DstBlend.
StoredShader MakeDeferredReflectionsShader();
// "Hidden/Internal-GUITexture", the screen-space texture drawing's shader: _MainTex times twice the
// vertex colour (its callers halve their tints), alpha blended, always in front, no culling.
StoredShader MakeGUITextureShader();
// "Hidden/Internal-GUITextureClip", "...ClipText" and "...Blit", the GUI's own drawing: the first two
// cut what they draw to the clip texture's inside through "zanth_GUIClipTextureMatrix" (the GUI
// pixel position of each vertex into the texture), the first tinting _MainTex by the vertex colour,
// the second taking glyph coverage from the font texture's alpha; the blit tints unclipped. All alpha
// blended, always in front, no depth writes, no culling.
StoredShader MakeGUITextureClipShader();
StoredShader MakeGUITextureClipTextShader();
StoredShader MakeGUITextureBlitShader();
// "Hidden/Internal-Halo" and "Hidden/Internal-Flare", the halo and lens-flare settings' shaders: the
// vertex colour times the global "_HaloFalloff" or "_FlareTexture", added in colour and in alpha,
// no depth writes, no culling; halos test depth, flares always pass.
StoredShader MakeHaloShader();
StoredShader MakeFlareShader();

// "Hidden/BlitCopy": _MainTex with its scale and offset over the first texture coordinates, depth
// test always, no depth writes, no culling.
StoredShader MakeBlitCopyShader();
// Its program text, both stages under VERTEX and FRAGMENT, for raw GL drawing beside it.
const char* BlitCopyProgramText();
// "Hidden/BlitCopyDepth": the red channel of the depth-format _MainTex written as depth and colour.
StoredShader MakeBlitCopyDepthShader();

// The cube filters' face passes: the cube direction in the first texture coordinates, depth test
// always. "Hidden/CubeBlend" mixes _TexA and _TexB at _Level by _value; "Hidden/CubeCopy" samples
// _MainTex at _Level; "Hidden/CubeBlur" averages _MainTex at _Level over a _Radius-texel tent of
// _Texel-sized steps scaled by _Scale.
StoredShader MakeCubeBlendShader();
StoredShader MakeCubeCopyShader();
StoredShader MakeCubeBlurShader();

extern const char* const kSixSidedSkyShaderName;
// The sky's face textures in pass order: pass n samples kSixSidedSkyFaceTextures[n] over the sky
// cube's face n (+z, -z, +x, -x, +y, -y).
extern const char* const kSixSidedSkyFaceTextures[6];
// "Skybox/6 Sided": six "Always" passes, one a cube face, each drawing its face texture without
// depth writes or culling.
StoredShader MakeSixSidedSkyShader();

extern const char* const kDeferredShadingShaderName;
// "Hidden/Internal-DeferredShading", the deferred shading setting's shader. Pass 0 lights one light
// from the G-buffer and "_CameraDepthTexture": the world position rebuilt through the camera's
// inverse projection, the albedo of "_CameraGBufferTexture0" times _LightColor times N.L with the
// world normal of "_CameraGBufferTexture2", attenuated by the light's falloff (_LightPos.w over
// "_LightTextureB0"), its cookie through zanth_WorldToLight and its shadow term, in variants for
// DIRECTIONAL, DIRECTIONAL_COOKIE, POINT, POINT_COOKIE and SPOT, each alone and with its shadow
// keyword (the directional light's SHADOWS_SCREEN reading the screen-space term, the spot's
// SHADOWS_DEPTH, also with SHADOWS_SOFT, the point's SHADOWS_CUBE), each again with ZANTH_HDR_ON. Without it the light goes out as
// exp2(-light), which the light buffer multiplies in; with it the light itself, added. Its blend
// comes from _SrcBlend and _DstBlend. Pass 1 decodes "_LightBuffer" (-log2) into the camera's
// target where the stencil holds _StencilNonBackground in bit 7.
StoredShader MakeDeferredShadingShader();

extern const char* const kSampleLitDeferredShaderName;
// "Sample/LitShadowed" with a "Deferred" pass ("DEFERRED") that writes what the deferred lights
// read: albedo with occlusion 1, the specular colour and smoothness _SpecColor (black unless set),
// the world normal scaled into 0..1, and the albedo under zanth_AmbientSky's colour as the loop
// sets it before the G-buffer (zanth_Ambient) as exp2(-ambient) (as it is with ZANTH_HDR_ON) into
// the light target.
StoredShader MakeSampleLitDeferredShader();
// Adds "Sample/LitDeferred" to a file under the local id.
void AddSampleLitDeferredShader(SerializedFileWriter& writer, int64_t localID);

// Writes the built-in resource file (the built-in and hidden shaders, the font shader among them,
// under their local ids) to path;
// false when it cannot be written. The second form adds the shaders to a writer that may hold other
// built-in resources already.
bool WriteBuiltinResourceFile(const std::string& path);
bool WriteBuiltinResourceFile(const std::string& path, SerializedFileWriter& writer);
// Adds "Sample/Lit" to a file under the local id.
void AddSampleLitShader(SerializedFileWriter& writer, int64_t localID);
// Adds "Sample/LitShadowed" to a file under the local id.
void AddSampleLitShadowedShader(SerializedFileWriter& writer, int64_t localID);

// The real-time GI scene's two lit shaders, "Sample/Lit" with the GI runtime's light added to the
// ambient term, each with "Sample/Lit"'s meta pass. "Sample/LitGIProbes": _MainTex times _Color times
// (_LightColor0 times max(0, N.L) plus the object's spherical harmonics at the world normal,
// zanth_SHAr to zanth_SHC evaluated as EvaluateSampleSH does). "Sample/LitGILightmap": the same with
// the real-time lightmap in place of the harmonics, "zanth_DynamicLightmap" read at uv0 placed by
// zanth_DynamicLightmapST and decoded as rgb * zanth_DynamicLightmap_HDR.x * a ^
// zanth_DynamicLightmap_HDR.y.
extern const char* const kSampleLitGIProbesShaderName;
extern const char* const kSampleLitGILightmapShaderName;
StoredShader MakeSampleLitGIProbesShader();
StoredShader MakeSampleLitGILightmapShader();
void AddSampleLitGIShaders(SerializedFileWriter& writer, int64_t probesLocalID, int64_t lightmapLocalID);
// The seven harmonics vectors (zanth_SHAr, Ag, Ab, Br, Bg, Bb, C, four floats each) evaluated at a
// unit normal, as the GI probe shader does.
void EvaluateSampleSH(const float vectors[7][4], const float normal[3], float rgb[3]);

extern const char* const kSampleInvertColorsShaderName;
// "Sample/InvertColors": one minus _MainTex's colour, its alpha kept, drawn as "Hidden/BlitCopy"
// draws, so that an image filter can blit a camera's picture through it.
StoredShader MakeSampleInvertColorsShader();
// Adds "Sample/InvertColors" to a file under the local id.
void AddSampleInvertColorsShader(SerializedFileWriter& writer, int64_t localID);

// One pass of a shader whose GLSL its caller brings (a benchmark that draws the same program through
// the engine and straight to the driver): its vertex channels (0 position, 1 normal, 2 colour, 3
// the first texture coordinates), the program's globals in order, the matrices first (four vectors
// each), then the vectors; its textures on units 0, 1, ... in order; one variant per entry of
// variantKeywords (null: the variant without keywords; none at all: that variant alone). With both
// blend properties named the pass blends by the material's floats of those names.
struct OwnProgramPass
{
    const char* lightMode;
    const char* text;
    std::vector<uint32_t> channels;
    std::vector<const char*> matrices;
    std::vector<const char*> vectors;
    std::vector<const char*> textures;
    std::vector<const char*> variantKeywords;
    bool depthWrite = true;
    const char* sourceBlendProperty = nullptr;
    const char* destinationBlendProperty = nullptr;
};
// The passes in one sub-shader ("RenderType" "Opaque"), with depth test less-or-equal and back faces
// culled as every pass here.
StoredShader MakeOwnProgramShader(const char* name, const std::vector<OwnProgramPass>& passes);
