#include "Tools/ShaderWriter/SampleShaders.h"

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"

#include <algorithm>
#include <string>
#include <vector>

// Every program here places its positions by the model-view-projection matrix the same way.
#define ZANTH_SAMPLE_MVP_POSITION                                                                                  \
    "    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx + "                                  \
    "hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy\n"                                                     \
    "        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];\n"
// A textured program tinted by the vertex colour: the fragment is TINT (an expression of vs_COLOR0)
// times _MainTex.
#define ZANTH_TINTED_TEXTURE_PROGRAM(TINT) \
    "#version 330 core\n" \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n" \
    "#ifdef VERTEX\n" \
    "in vec4 in_POSITION0;\n" \
    "in vec4 in_COLOR0;\n" \
    "in vec2 in_TEXCOORD0;\n" \
    "out vec4 vs_COLOR0;\n" \
    "out vec2 vs_TEXCOORD0;\n" \
    "void main()\n" \
    "{\n" ZANTH_SAMPLE_MVP_POSITION \
    "    vs_COLOR0 = in_COLOR0;\n" \
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n" \
    "}\n" \
    "#endif\n" \
    "#ifdef FRAGMENT\n" \
    "uniform sampler2D _MainTex;\n" \
    "in vec4 vs_COLOR0;\n" \
    "in vec2 vs_TEXCOORD0;\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    SV_Target0 = " TINT " * texture(_MainTex, vs_TEXCOORD0);\n" \
    "}\n" \
    "#endif\n"
// The object's normal in world space, through the rows of the world-to-object matrix (the inverse
// transpose of the object-to-world one).
#define ZANTH_SAMPLE_WORLD_NORMAL                                                                                  \
    "    vs_NORMAL0 = vec3(dot(hlslcc_mtx4x4zanth_WorldToObject[0].xyz, in_NORMAL0),\n"                             \
    "                      dot(hlslcc_mtx4x4zanth_WorldToObject[1].xyz, in_NORMAL0),\n"                             \
    "                      dot(hlslcc_mtx4x4zanth_WorldToObject[2].xyz, in_NORMAL0));\n"

// The fragment stage of the programs that draw their interpolated vertex colour.
#define ZANTH_SAMPLE_VERTEX_COLOR_FRAGMENT                                                                         \
    "#ifdef FRAGMENT\nin vec4 vs_COLOR0;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main()\n{\n"          \
    "    SV_Target0 = vs_COLOR0;\n}\n#endif\n"

// Fog, in the variants of the fog keywords RenderSettings enables (ZANTH_FOG stands for any of
// them): the uniforms, the vertex stage's output and its depth before the camera along the view
// (the model-view position's -z, which a perspective and an orthographic camera alike measure from
// the eye's plane), the fragment stage's input with the share of a surface's own colour that comes
// through the fog at that depth, and the mix toward TOWARD (the fog's colour, or black for a pass
// that adds light onto one already fogged). The share is linear from start to end, e^(-density d)
// and e^(-(density d)^2) in the parameters' exp2 forms, clamped to 0..1.
#define ZANTH_SAMPLE_FOG_UNIFORMS                                                                                 \
    "#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)\n"                                          \
    "#define ZANTH_FOG 1\n"                                                                                      \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_modelview0[4];\n"                                                  \
    "uniform vec4 zanth_FogColor;\n"                                                                             \
    "uniform vec4 zanth_FogParams;\n"                                                                            \
    "#endif\n"
#define ZANTH_SAMPLE_FOG_VERTEX_OUTPUT "#ifdef ZANTH_FOG\nout float vs_FOGDEPTH;\n#endif\n"
#define ZANTH_SAMPLE_FOG_DEPTH                                                                                    \
    "#ifdef ZANTH_FOG\n"                                                                                         \
    "    vs_FOGDEPTH = -(hlslcc_mtx4x4glstate_matrix_modelview0[0].z * in_POSITION0.x\n"                         \
    "        + hlslcc_mtx4x4glstate_matrix_modelview0[1].z * in_POSITION0.y\n"                                   \
    "        + hlslcc_mtx4x4glstate_matrix_modelview0[2].z * in_POSITION0.z + hlslcc_mtx4x4glstate_matrix_modelview0[3].z);\n" \
    "#endif\n"
#define ZANTH_SAMPLE_FOG_FRAGMENT_INPUT                                                                           \
    "#ifdef ZANTH_FOG\n"                                                                                         \
    "in float vs_FOGDEPTH;\n"                                                                                    \
    "float ZanthFogVisibility()\n"                                                                               \
    "{\n"                                                                                                        \
    "#if defined(FOG_LINEAR)\n"                                                                                  \
    "    float visible = vs_FOGDEPTH * zanth_FogParams.z + zanth_FogParams.w;\n"                                 \
    "#elif defined(FOG_EXP)\n"                                                                                   \
    "    float visible = exp2(-zanth_FogParams.y * vs_FOGDEPTH);\n"                                              \
    "#else\n"                                                                                                    \
    "    float scaled = zanth_FogParams.x * vs_FOGDEPTH;\n"                                                      \
    "    float visible = exp2(-scaled * scaled);\n"                                                              \
    "#endif\n"                                                                                                   \
    "    return clamp(visible, 0.0, 1.0);\n"                                                                     \
    "}\n"                                                                                                        \
    "#endif\n"
#define ZANTH_SAMPLE_APPLY_FOG(TOWARD)                                                                            \
    "#ifdef ZANTH_FOG\n"                                                                                         \
    "    SV_Target0.xyz = mix(" TOWARD ", SV_Target0.xyz, ZanthFogVisibility());\n"                              \
    "#endif\n"

const char* const kSampleLitShaderName = "Sample/Lit";

const char* const kSampleLitProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 zanth_AmbientSky;
)" ZANTH_SAMPLE_FOG_UNIFORMS R"(#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
)" ZANTH_SAMPLE_FOG_VERTEX_OUTPUT R"(void main()
{
)" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL R"(    vs_TEXCOORD0 = in_TEXCOORD0;
)" ZANTH_SAMPLE_FOG_DEPTH R"(}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
)" ZANTH_SAMPLE_FOG_FRAGMENT_INPUT R"(void main()
{
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * (_LightColor0.xyz * diffuse + zanth_AmbientSky.xyz), albedo.w);
)" ZANTH_SAMPLE_APPLY_FOG("zanth_FogColor.xyz") R"(}
#endif
)";

// The meta pass: the object laid out by its lightmap UVs (the static or the real-time placement, both
// over the one lightmap UV set the sample meshes carry), writing the albedo boosted and limited as
// the GI runtime asks, or no emission.
const char* const kSampleLitMetaProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 zanth_LightmapST;
uniform vec4 zanth_DynamicLightmapST;
uniform vec4 zanth_MetaVertexControl;
uniform vec4 zanth_MetaFragmentControl;
uniform vec4 _Color;
uniform float zanth_OneOverOutputBoost;
uniform float zanth_MaxOutputValue;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD1;
void main()
{
    vec4 st = zanth_MetaVertexControl.x > 0.0 ? zanth_LightmapST : zanth_DynamicLightmapST;
    vec4 position = vec4(in_TEXCOORD1 * st.xy + st.zw, in_POSITION0.z * 0.0, 1.0);
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * position.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * position.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * position.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 albedo = clamp(pow(_Color.xyz, vec3(zanth_OneOverOutputBoost)), vec3(0.0), vec3(zanth_MaxOutputValue));
    SV_Target0 = zanth_MetaFragmentControl.x > 0.0 ? vec4(albedo, 1.0) : vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
)";

namespace
{
const char* const kErrorShaderName = "Hidden/InternalErrorShader";
const char* const kClearShaderName = "Hidden/InternalClear";
const char* const kColoredShaderName = "Hidden/Internal-Colored";
const char* const kFontShaderName = "Hidden/Internal-Font";
const char* const kGUITextureShaderName = "Hidden/Internal-GUITexture";
const char* const kGUITextureClipShaderName = "Hidden/Internal-GUITextureClip";
const char* const kGUITextureClipTextShaderName = "Hidden/Internal-GUITextureClipText";
const char* const kGUITextureBlitShaderName = "Hidden/Internal-GUITextureBlit";
const char* const kHaloShaderName = "Hidden/Internal-Halo";
const char* const kFlareShaderName = "Hidden/Internal-Flare";
const char* const kGIDebugUV1sAsPositionsShaderName = "Hidden/GIDebug/UV1sAsPositions";
const char* const kGIDebugTextureUVShaderName = "Hidden/GIDebug/TextureUV";
const char* const kGIDebugVertexColorsShaderName = "Hidden/GIDebug/VertexColors";
const char* const kBlitCopyShaderName = "Hidden/BlitCopy";
const char* const kBlitCopyDepthShaderName = "Hidden/BlitCopyDepth";
const char* const kCubeBlendShaderName = "Hidden/CubeBlend";
const char* const kCubeCopyShaderName = "Hidden/CubeCopy";
const char* const kCubeBlurShaderName = "Hidden/CubeBlur";
const char* const kStencilWriteShaderName = "Hidden/Internal-StencilWrite";
const char* const kDepthNormalsShaderName = "Hidden/Internal-DepthNormalsTexture";
const char* const kCombineDepthNormalsShaderName = "Hidden/Internal-CombineDepthNormals";

const char* const kErrorProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
)";

const char* const kClearProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vs_COLOR0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_COLOR0 = in_COLOR0;
}
#endif
)" ZANTH_SAMPLE_VERTEX_COLOR_FRAGMENT;

const char* const kColoredProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _Color;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vs_COLOR0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_COLOR0 = in_COLOR0 * _Color;
}
#endif
)" ZANTH_SAMPLE_VERTEX_COLOR_FRAGMENT;

const char* const kBlitCopyProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _MainTex_ST;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = texture(_MainTex, vs_TEXCOORD0);
}
#endif
)";

const char* const kSampleInvertColorsProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _MainTex_ST;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0);
    SV_Target0 = vec4(vec3(1.0) - color.rgb, color.a);
}
#endif
)";

const char* const kBlitCopyDepthProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _MainTex_ST;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float depth = texture(_MainTex, vs_TEXCOORD0).x;
    gl_FragDepth = depth;
    SV_Target0 = vec4(depth);
}
#endif
)";

// The vertex stage every cube face pass shares: the direction passes through.
#define ZANTH_CUBE_FACE_VERTEX                                                                                     \
    "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec3 in_TEXCOORD0;\nout vec3 vs_TEXCOORD0;\nvoid main()\n{\n"         \
    ZANTH_SAMPLE_MVP_POSITION "    vs_TEXCOORD0 = in_TEXCOORD0;\n}\n#endif\n"

const char* const kCubeBlendProgramText = "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\nuniform float _Level;\nuniform float _value;\n"
    ZANTH_CUBE_FACE_VERTEX R"(#ifdef FRAGMENT
uniform samplerCube _TexA;
uniform samplerCube _TexB;
in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = mix(textureLod(_TexA, vs_TEXCOORD0, _Level), textureLod(_TexB, vs_TEXCOORD0, _Level), _value);
}
#endif
)";

const char* const kCubeCopyProgramText = "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\nuniform float _Level;\n"
    ZANTH_CUBE_FACE_VERTEX R"(#ifdef FRAGMENT
uniform samplerCube _MainTex;
in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Level);
}
#endif
)";

const char* const kCubeBlurProgramText = "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\nuniform float _Level;\nuniform float _Texel;\n"
    "uniform float _Scale;\nuniform float _Radius;\n"
    ZANTH_CUBE_FACE_VERTEX R"(#ifdef FRAGMENT
uniform samplerCube _MainTex;
in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 direction = normalize(vs_TEXCOORD0);
    vec3 helper = abs(direction.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(helper, direction));
    vec3 bitangent = cross(direction, tangent);
    int radius = int(_Radius);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -radius; i <= radius; ++i)
    {
        for (int j = -radius; j <= radius; ++j)
        {
            float weight = (_Radius + 1.0 - abs(float(i))) * (_Radius + 1.0 - abs(float(j)));
            vec3 sampleDirection = direction + (tangent * float(i) + bitangent * float(j)) * _Texel * _Scale;
            sum += textureLod(_MainTex, sampleDirection, _Level) * weight;
            weights += weight;
        }
    }
    SV_Target0 = sum / weights;
}
#endif
)";

// The GLSL program type, and the compiler platform of OpenGL Core devices.
constexpr int32_t kGLSLProgramType = 6;
constexpr uint32_t kOpenGLCorePlatform = 15;

enum VertexChannel : uint32_t
{
    kChannelPosition = 0,
    kChannelNormal = 1,
    kChannelColor = 2,
    kChannelTexCoord0 = 3,
    kChannelTexCoord1 = 4,
    kChannelTangent = 7,
};

// Render-state codes as the device reads them.
constexpr float kCompareAlways = 8;
constexpr float kCompareLessEqual = 4;
constexpr float kCullOff = 0;
constexpr float kCullBack = 2;
constexpr float kBlendSourceAlpha = 5;
constexpr float kBlendOneMinusSourceAlpha = 10;
constexpr float kBlendOne = 1;

struct PassProgram
{
    const char* text;
    std::vector<uint32_t> channels;
    std::vector<SubProgramBlobParameter> globals;
    std::vector<SubProgramBlobBinding> bindings;
};

SubProgramBlobParameter Matrix(const char* name, uint32_t index)
{
    return SubProgramBlobParameter{name, 0, 4, 4, true, 0, index};
}

SubProgramBlobParameter Vector(const char* name, uint32_t index)
{
    return SubProgramBlobParameter{name, 0, 1, 4, false, 0, index};
}

// A texture with its own sampler, in the blob's packing: the sampler above 8 bits, the dimension below.
SubProgramBlobBinding SampledTexture(const char* name, uint32_t unit, uint32_t dimension = 2)
{
    return SubProgramBlobBinding{name, kBlobBindingTexture, unit, (unit << 8) | dimension};
}

SubProgramBlobParameter Scalar(const char* name, uint32_t index)
{
    return SubProgramBlobParameter{name, 0, 1, 1, false, 0, index};
}

// What every pass of these shaders draws with unless it says otherwise: depth test less-or-equal,
// depth writes, back faces culled, and the stencil set the runtime assumes when a pass names none
// (always passing, all bits read and written).
void SetDrawingState(SerializedShaderState& state)
{
    state.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    state.zWrite = SerializedShaderFloatValue(1);
    state.culling = SerializedShaderFloatValue(kCullBack);
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kCompareAlways);
    state.stencilReadMask = SerializedShaderFloatValue(255);
    state.stencilWriteMask = SerializedShaderFloatValue(255);
}

SubProgramBlobDescription DescribeBlob(const PassProgram& program, const std::string& code,
                                       const std::vector<const char*>& keywords)
{
    SubProgramBlobDescription blob;
    blob.programType = kGLSLProgramType;
    blob.code = code;
    for (const char* keyword : keywords)
        blob.keywords.emplace_back(keyword);
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    globals.parameters = program.globals;
    blob.constantBuffers.push_back(globals);
    blob.bindings = program.bindings;
    for (uint32_t channel : program.channels)
        blob.channels.emplace_back(channel, channel);
    return blob;
}

SerializedPass& AddPass(SerializedSubShader& subShader, const char* lightMode)
{
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kSerializedPassNormal;
    SetDrawingState(pass.m_State);
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID(lightMode);
    // Each variant names a blob per stage; the device draws with the vertex stage's program alone.
    pass.m_ProgramMask = (1u << kSerializedStageVertex) | (1u << kSerializedStageFragment);
    return pass;
}

// One variant of the pass, selected by the keywords: two blobs appended to the shader's, the vertex
// stage's with the text and the fragment stage's without. The OpenGL device draws a GLSL pass with its
// vertex stage's program, yet every stage's first variant gets its device program as the pass is
// built: text in both would compile and link each GL program twice, the second never drawn with.
void AddVariant(SerializedPass& pass, std::vector<std::vector<uint8_t>>& blobs, const PassProgram& program,
                const std::string& code, const std::vector<const char*>& keywords)
{
    const uint32_t blobIndex = static_cast<uint32_t>(blobs.size());
    blobs.push_back(WriteSubProgramBlob(DescribeBlob(program, code, keywords)));
    blobs.push_back(WriteSubProgramBlob(DescribeBlob(program, std::string(), keywords)));
    for (int stage : {kSerializedStageVertex, kSerializedStageFragment})
    {
        SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        subProgram.m_BlobIndex = blobIndex + (stage == kSerializedStageFragment ? 1u : 0u);
        subProgram.m_GpuProgramType = kGLSLProgramType;
        for (uint32_t channel : program.channels)
            subProgram.m_Channels.Bind(static_cast<int32_t>(channel), static_cast<int32_t>(channel));
        for (const char* keyword : keywords)
        {
            int index = -1;
            if (ShaderKeyword::TryCreate(keyword, &index))
                subProgram.m_KeywordSet.Enable(index);
        }
    }
}

// The fog keywords RenderSettings enables, one at a time.
const char* const kFogKeywords[] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};

// The variant of the keywords, then one for each fog keyword beside them, whose code defines it
// after the version line and whose globals add the fog's after the program's own.
void AddFoggedVariants(SerializedPass& pass, std::vector<std::vector<uint8_t>>& blobs, const PassProgram& program,
                       const std::string& code, const std::vector<const char*>& keywords)
{
    AddVariant(pass, blobs, program, code, keywords);
    PassProgram fogged = program;
    uint32_t next = 0;
    for (const SubProgramBlobParameter& global : program.globals)
        next = std::max(next, global.index + (global.isMatrix ? 4u : 1u));
    fogged.globals.push_back(Matrix("glstate_matrix_modelview0", next));
    fogged.globals.push_back(Vector("zanth_FogColor", next + 4));
    fogged.globals.push_back(Vector("zanth_FogParams", next + 5));
    const size_t versionLineEnd = code.find('\n') + 1;
    for (const char* fog : kFogKeywords)
    {
        std::vector<const char*> foggedKeywords = keywords;
        foggedKeywords.push_back(fog);
        const std::string foggedCode = code.substr(0, versionLineEnd) + "#define " + fog + " 1\n" + code.substr(versionLineEnd);
        AddVariant(pass, blobs, fogged, foggedCode, foggedKeywords);
    }
}

// One pass of one variant, or with fogged its fog variants beside it.
SerializedPass& AddPassWithProgram(StoredShader& shader, const char* lightMode, const PassProgram& program,
                                   bool fogged = false)
{
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddPass(subShader, lightMode);
    std::vector<std::vector<uint8_t>> blobs;
    if (fogged)
        AddFoggedVariants(pass, blobs, program, program.text, {});
    else
        AddVariant(pass, blobs, program, program.text, {});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return pass;
}

StoredShader NamedShader(const char* name)
{
    StoredShader shader;
    shader.name.assign(name);
    shader.form.m_Name.assign(name);
    return shader;
}

dynamic_array<InlineString> NoAttributes()
{
    return dynamic_array<InlineString>(kMemTempAlloc);
}
} // namespace

StoredShader MakeErrorShader()
{
    StoredShader shader = NamedShader(kErrorShaderName);
    AddPassWithProgram(shader, "Always", PassProgram{kErrorProgramText, {kChannelPosition}, {Matrix("glstate_matrix_mvp", 0)}, {}});
    return shader;
}

// Eight passes in one sub-shader: pass n writes the buffers of clear flags n (1 colour, 2 depth,
// 4 stencil) and nothing else, always passing the depth test.
StoredShader MakeStencilWriteShader()
{
    StoredShader shader = NamedShader(kStencilWriteShaderName);
    SerializedPass& pass =
        AddPassWithProgram(shader, "Always", PassProgram{kErrorProgramText, {kChannelPosition}, {Matrix("glstate_matrix_mvp", 0)}, {}});
    pass.m_State.rtBlend[0].colMask = SerializedShaderFloatValue(0.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}

StoredShader MakeClearShader()
{
    constexpr float kStencilOpReplace = 2;
    StoredShader shader = NamedShader(kClearShaderName);
    SerializedPass& first = AddPassWithProgram(
        shader, "Always",
        PassProgram{kClearProgramText, {kChannelPosition, kChannelColor}, {Matrix("glstate_matrix_mvp", 0)}, {}});
    first.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    first.m_State.culling = SerializedShaderFloatValue(kCullOff);
    const SerializedPass model = first;
    SerializedSubShader& subShader = shader.form.m_SubShaders.back();
    subShader.m_Passes.clear();
    for (int flags = 0; flags < 8; ++flags)
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back(model);
        pass.m_State.rtBlend[0].colMask = SerializedShaderFloatValue((flags & 1) != 0 ? 15.0f : 0.0f);
        pass.m_State.zWrite = SerializedShaderFloatValue((flags & 2) != 0 ? 1.0f : 0.0f);
        pass.m_State.stencilWriteMask = SerializedShaderFloatValue((flags & 4) != 0 ? 255.0f : 0.0f);
        if ((flags & 4) != 0)
        {
            for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
                op->pass = SerializedShaderFloatValue(kStencilOpReplace);
        }
    }
    return shader;
}

StoredShader MakeColoredShader()
{
    StoredShader shader = NamedShader(kColoredShaderName);
    shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    SerializedPass& pass = AddPassWithProgram(
        shader, "Always",
        PassProgram{kColoredProgramText,
                    {kChannelPosition, kChannelColor},
                    {Matrix("glstate_matrix_mvp", 0), Vector("_Color", 4)},
                    {}});
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendSourceAlpha);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}

// Text: the vertex colour times _Color, its alpha times the coverage of _MainTex's alpha.
const char* const kFontProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _Color;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_COLOR0 = in_COLOR0 * _Color;
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_COLOR0.xyz, vs_COLOR0.w * texture(_MainTex, vs_TEXCOORD0).w);
}
#endif
)";

namespace
{
// One "Always" pass of a tinted-texture program over positions, colours and _MainTex: its colour
// alpha blended, no depth writes, no culling.
SerializedPass& AddTintedTexturePass(StoredShader& shader, const char* program)
{
    SerializedPass& pass = AddPassWithProgram(shader, "Always",
                                              PassProgram{program,
                                                          {kChannelPosition, kChannelColor, kChannelTexCoord0},
                                                          {Matrix("glstate_matrix_mvp", 0)},
                                                          {SampledTexture("_MainTex", 0)}});
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendSourceAlpha);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return pass;
}
} // namespace

const char* const kGUITextureProgramText = ZANTH_TINTED_TEXTURE_PROGRAM("2.0 * vs_COLOR0");

StoredShader MakeGUITextureShader()
{
    StoredShader shader = NamedShader(kGUITextureShaderName);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Texture", NoAttributes(), "white", 2);
    SerializedPass& pass = AddTintedTexturePass(shader, kGUITextureProgramText);
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    return shader;
}

namespace
{
// Vertex colour times a texture the draw sets globally, added to what lies below, no depth writes,
// no culling.
#define ZANTH_ADDITIVE_GLOW_PROGRAM(TEXTURE) \
    "#version 330 core\n" \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n" \
    "#ifdef VERTEX\n" \
    "in vec4 in_POSITION0;\n" \
    "in vec4 in_COLOR0;\n" \
    "in vec2 in_TEXCOORD0;\n" \
    "out vec4 vs_COLOR0;\n" \
    "out vec2 vs_TEXCOORD0;\n" \
    "void main()\n" \
    "{\n" ZANTH_SAMPLE_MVP_POSITION \
    "    vs_COLOR0 = in_COLOR0;\n" \
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n" \
    "}\n" \
    "#endif\n" \
    "#ifdef FRAGMENT\n" \
    "uniform sampler2D " TEXTURE ";\n" \
    "in vec4 vs_COLOR0;\n" \
    "in vec2 vs_TEXCOORD0;\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    SV_Target0 = vs_COLOR0 * texture(" TEXTURE ", vs_TEXCOORD0);\n" \
    "}\n" \
    "#endif\n"

// The texture is no material property: the material's default would hide the global value. The
// alpha adds as the colour does: left at its stored One Zero, a glow would write its texture's
// alpha into the frame and leave the frame part-transparent across its whole square.
StoredShader MakeAdditiveGlowShader(const char* name, const char* program, const char* texture, float zTest)
{
    StoredShader shader = NamedShader(name);
    SerializedPass& pass = AddPassWithProgram(shader, "Always",
                                              PassProgram{program,
                                                          {kChannelPosition, kChannelColor, kChannelTexCoord0},
                                                          {Matrix("glstate_matrix_mvp", 0)},
                                                          {SampledTexture(texture, 0)}});
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    for (SerializedShaderFloatValue* factor : {&blend.srcBlend, &blend.destBlend, &blend.srcBlendAlpha, &blend.destBlendAlpha})
        *factor = SerializedShaderFloatValue(kBlendOne);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.zTest = SerializedShaderFloatValue(zTest);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}
} // namespace

// Halos are hidden by what stands before them; flares shine over everything.
StoredShader MakeHaloShader()
{
    return MakeAdditiveGlowShader(kHaloShaderName, ZANTH_ADDITIVE_GLOW_PROGRAM("_HaloFalloff"), "_HaloFalloff",
                                  kCompareLessEqual);
}

StoredShader MakeFlareShader()
{
    return MakeAdditiveGlowShader(kFlareShaderName, ZANTH_ADDITIVE_GLOW_PROGRAM("_FlareTexture"), "_FlareTexture",
                                  kCompareAlways);
}

const char* const kUnlitColorShaderName = "Unlit/Color";

namespace
{
// The solid colour every debug program but two ends with.
#define ZANTH_GI_DEBUG_COLOUR_FRAGMENT \
    "#ifdef FRAGMENT\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    SV_Target0 = _Color;\n" \
    "}\n" \
    "#endif\n"

// Placed by the lightmap UVs in the 0..1 square the projection spans.
const char* const kGIDebugUV1sAsPositionsProgramText =
    "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 zanth_LightmapST;\n"
    "uniform vec4 zanth_DynamicLightmapST;\n"
    "uniform float _StaticUV1;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    vec4 st = _StaticUV1 > 0.5 ? zanth_LightmapST : zanth_DynamicLightmapST;\n"
    "    vec4 at = vec4(in_TEXCOORD1 * st.xy + st.zw, in_POSITION0.z * 0.0, 1.0);\n"
    "    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * at.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * at.yyyy\n"
    "        + hlslcc_mtx4x4glstate_matrix_mvp[2] * at.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];\n"
    "}\n"
    "#endif\n" ZANTH_GI_DEBUG_COLOUR_FRAGMENT;

const char* const kGIDebugTextureUVProgramText =
    "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n"
    "uniform vec4 _Decode_HDR;\n"
    "uniform float _ConvertToLinearSpace;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "void main()\n"
    "{\n" ZANTH_SAMPLE_MVP_POSITION
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "layout(location = 0) out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    vec4 texel = texture(_MainTex, vs_TEXCOORD0);\n"
    "    vec3 rgb = _Decode_HDR.w > 0.5 ? texel.rgb * (_Decode_HDR.x * pow(texel.a, _Decode_HDR.y)) : texel.rgb;\n"
    "    rgb = _ConvertToLinearSpace > 0.5 ? pow(max(rgb, vec3(0.0)), vec3(1.0 / 2.2)) : rgb;\n"
    "    SV_Target0 = vec4(rgb, 1.0);\n"
    "}\n"
    "#endif\n";

const char* const kGIDebugVertexColorsProgramText =
    "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 vs_COLOR0;\n"
    "void main()\n"
    "{\n" ZANTH_SAMPLE_MVP_POSITION
    "    vs_COLOR0 = in_COLOR0;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vs_COLOR0;\n"
    "layout(location = 0) out vec4 SV_Target0;\n"
    "void main()\n"
    "{\n"
    "    SV_Target0 = vs_COLOR0;\n"
    "}\n"
    "#endif\n";

// _Color, fogged in the fog keywords' variants.
const char* const kUnlitColorProgramText =
    "#version 330 core\n"
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n"
    "uniform vec4 _Color;\n" ZANTH_SAMPLE_FOG_UNIFORMS
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n" ZANTH_SAMPLE_FOG_VERTEX_OUTPUT
    "void main()\n"
    "{\n" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_FOG_DEPTH
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "layout(location = 0) out vec4 SV_Target0;\n" ZANTH_SAMPLE_FOG_FRAGMENT_INPUT
    "void main()\n"
    "{\n"
    "    SV_Target0 = _Color;\n" ZANTH_SAMPLE_APPLY_FOG("zanth_FogColor.xyz")
    "}\n"
    "#endif\n";

// The debug view draws over the finished picture: nothing of the scene hides it and it leaves
// the depth as it was; the translucent chart colour blends over what lies below.
StoredShader MakeOverlayShader(const char* name, const PassProgram& program, bool fogged = false)
{
    StoredShader shader = NamedShader(name);
    SerializedPass& pass = AddPassWithProgram(shader, "Always", program, fogged);
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendSourceAlpha);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    pass.m_State.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(kBlendSourceAlpha);
    pass.m_State.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}
} // namespace

namespace
{
// The GUI's clipped drawing: the vertex in GUI pixels (the model-view position) goes through the
// clip-texture matrix, and the clip texture's alpha (opaque inside the clip rectangle, clear outside)
// scales the fragment's. COLOR is the fragment before clipping, an expression of vs_COLOR0 and
// "sampled", _MainTex at the first texture coordinates.
#define ZANTH_GUI_CLIP_PROGRAM(COLOR) \
    "#version 330 core\n" \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n" \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_modelview0[4];\n" \
    "uniform vec4 hlslcc_mtx4x4zanth_GUIClipTextureMatrix[4];\n" \
    "uniform vec4 _Color;\n" \
    "#ifdef VERTEX\n" \
    "in vec4 in_POSITION0;\n" \
    "in vec4 in_COLOR0;\n" \
    "in vec2 in_TEXCOORD0;\n" \
    "out vec4 vs_COLOR0;\n" \
    "out vec2 vs_TEXCOORD0;\n" \
    "out vec2 vs_TEXCOORD1;\n" \
    "void main()\n" \
    "{\n" ZANTH_SAMPLE_MVP_POSITION \
    "    vec4 eye = hlslcc_mtx4x4glstate_matrix_modelview0[0] * in_POSITION0.xxxx + " \
    "hlslcc_mtx4x4glstate_matrix_modelview0[1] * in_POSITION0.yyyy\n" \
    "        + hlslcc_mtx4x4glstate_matrix_modelview0[2] * in_POSITION0.zzzz + " \
    "hlslcc_mtx4x4glstate_matrix_modelview0[3] * in_POSITION0.wwww;\n" \
    "    vs_TEXCOORD1 = (hlslcc_mtx4x4zanth_GUIClipTextureMatrix[0] * eye.xxxx + " \
    "hlslcc_mtx4x4zanth_GUIClipTextureMatrix[1] * eye.yyyy\n" \
    "        + hlslcc_mtx4x4zanth_GUIClipTextureMatrix[2] * eye.zzzz + " \
    "hlslcc_mtx4x4zanth_GUIClipTextureMatrix[3] * eye.wwww).xy;\n" \
    "    vs_COLOR0 = in_COLOR0;\n" \
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n" \
    "}\n" \
    "#endif\n" \
    "#ifdef FRAGMENT\n" \
    "uniform sampler2D _MainTex;\n" \
    "uniform sampler2D _GUIClipTexture;\n" \
    "in vec4 vs_COLOR0;\n" \
    "in vec2 vs_TEXCOORD0;\n" \
    "in vec2 vs_TEXCOORD1;\n" \
    "layout(location = 0) out vec4 SV_Target0;\n" \
    "void main()\n" \
    "{\n" \
    "    vec4 sampled = texture(_MainTex, vs_TEXCOORD0);\n" \
    "    vec4 color = " COLOR ";\n" \
    "    color.w *= texture(_GUIClipTexture, vs_TEXCOORD1).w;\n" \
    "    SV_Target0 = color;\n" \
    "}\n" \
    "#endif\n"

// The overlay pass over the GUI vertex. The clip texture is no material property: the material's
// default would hide the global one.
StoredShader MakeGUIDrawingShader(const char* name, const char* program, bool clipped)
{
    std::vector<SubProgramBlobParameter> globals = {Matrix("glstate_matrix_mvp", 0)};
    std::vector<SubProgramBlobBinding> bindings = {SampledTexture("_MainTex", 0)};
    if (clipped)
    {
        globals.push_back(Matrix("glstate_matrix_modelview0", 4));
        globals.push_back(Matrix("zanth_GUIClipTextureMatrix", 8));
        globals.push_back(Vector("_Color", 12));
        bindings.push_back(SampledTexture("_GUIClipTexture", 1));
    }
    StoredShader shader = MakeOverlayShader(
        name, PassProgram{program, {kChannelPosition, kChannelColor, kChannelTexCoord0}, globals, bindings});
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Texture", NoAttributes(), "white", 2);
    if (clipped)
        shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    return shader;
}

// Textures and images: _MainTex times the vertex colour. Text: the vertex colour (the style's text
// colour) with the glyph coverage of the font texture's alpha, times _Color.
const char* const kGUITextureClipProgramText = ZANTH_GUI_CLIP_PROGRAM("sampled * vs_COLOR0");
const char* const kGUITextureClipTextProgramText =
    ZANTH_GUI_CLIP_PROGRAM("vec4(vs_COLOR0.xyz, vs_COLOR0.w * sampled.w) * _Color");
} // namespace

StoredShader MakeGUITextureClipShader()
{
    return MakeGUIDrawingShader(kGUITextureClipShaderName, kGUITextureClipProgramText, true);
}

StoredShader MakeGUITextureClipTextShader()
{
    return MakeGUIDrawingShader(kGUITextureClipTextShaderName, kGUITextureClipTextProgramText, true);
}

StoredShader MakeGUITextureBlitShader()
{
    return MakeGUIDrawingShader(kGUITextureBlitShaderName, ZANTH_TINTED_TEXTURE_PROGRAM("vs_COLOR0"), false);
}

StoredShader MakeGIDebugUV1sAsPositionsShader()
{
    StoredShader shader = MakeOverlayShader(
        kGIDebugUV1sAsPositionsShaderName,
        PassProgram{kGIDebugUV1sAsPositionsProgramText,
                    {kChannelPosition, kChannelTexCoord1},
                    {Matrix("glstate_matrix_mvp", 0), Vector("_Color", 4), Vector("zanth_LightmapST", 5),
                     Vector("zanth_DynamicLightmapST", 6), Scalar("_StaticUV1", 7)},
                    {}});
    shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    shader.form.m_PropInfo.AddFloatProperty("_StaticUV1", "Static UVs", NoAttributes(), 0);
    return shader;
}

StoredShader MakeGIDebugTextureUVShader()
{
    StoredShader shader = MakeOverlayShader(
        kGIDebugTextureUVShaderName,
        PassProgram{kGIDebugTextureUVProgramText,
                    {kChannelPosition, kChannelTexCoord0},
                    {Matrix("glstate_matrix_mvp", 0), Vector("_Decode_HDR", 4), Scalar("_ConvertToLinearSpace", 5)},
                    {SampledTexture("_MainTex", 0)}});
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Texture", NoAttributes(), "white", 2);
    shader.form.m_PropInfo.AddFloatProperty("_StaticUV1", "Static UVs", NoAttributes(), 0);
    shader.form.m_PropInfo.AddVectorProperty("_Decode_HDR", "Decode", NoAttributes(), -1, 1, 0, 0);
    shader.form.m_PropInfo.AddFloatProperty("_ConvertToLinearSpace", "Convert", NoAttributes(), 0);
    return shader;
}

StoredShader MakeGIDebugVertexColorsShader()
{
    return MakeOverlayShader(kGIDebugVertexColorsShaderName,
                             PassProgram{kGIDebugVertexColorsProgramText,
                                         {kChannelPosition, kChannelColor},
                                         {Matrix("glstate_matrix_mvp", 0)},
                                         {}});
}

StoredShader MakeUnlitColorShader()
{
    StoredShader shader = MakeOverlayShader(kUnlitColorShaderName,
                                            PassProgram{kUnlitColorProgramText,
                                                        {kChannelPosition},
                                                        {Matrix("glstate_matrix_mvp", 0), Vector("_Color", 4)},
                                                        {}},
                                            true);
    shader.form.m_PropInfo.AddColorProperty("_Color", "Main Color", NoAttributes(), 1, 1, 1, 1);
    return shader;
}

StoredShader MakeFontShader()
{
    StoredShader shader = NamedShader(kFontShaderName);
    shader.form.m_PropInfo.AddColorProperty("_Color", "Text Color", NoAttributes(), 1, 1, 1, 1);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Font Texture", NoAttributes(), "white", 2);
    SerializedPass& pass = AddPassWithProgram(
        shader, "Always",
        PassProgram{kFontProgramText,
                    {kChannelPosition, kChannelColor, kChannelTexCoord0},
                    {Matrix("glstate_matrix_mvp", 0), Vector("_Color", 4)},
                    {SampledTexture("_MainTex", 0)}});
    pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendSourceAlpha);
    pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    // Alpha takes the colour's factors, so that a device without separate alpha blending (the null
    // device) keeps the pass: the sample scene's text loads it in every run.
    pass.m_State.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(kBlendSourceAlpha);
    pass.m_State.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    // Blended glyphs draw after the opaque geometry they lie over.
    shader.form.m_SubShaders[0].m_Tags.tags[kTagQueue] = ShaderTagNameToID("Transparent");
    return shader;
}

namespace
{
StoredShader MakeSampleLitFamilyShader(const char* name, const char* programText,
                                       const std::vector<SubProgramBlobParameter>& extraGlobals,
                                       const std::vector<SubProgramBlobBinding>& extraTextures);

// The albedo the real-time GI reads, drawn flat into the lightmap atlas.
void AddSampleLitMetaPass(SerializedSubShader& subShader, std::vector<std::vector<uint8_t>>& blobs)
{
    const PassProgram meta{kSampleLitMetaProgramText,
                           {kChannelPosition, kChannelTexCoord1},
                           {Matrix("glstate_matrix_mvp", 0), Vector("zanth_LightmapST", 4),
                            Vector("zanth_DynamicLightmapST", 5), Vector("zanth_MetaVertexControl", 6),
                            Vector("zanth_MetaFragmentControl", 7), Vector("_Color", 8),
                            Scalar("zanth_OneOverOutputBoost", 9), Scalar("zanth_MaxOutputValue", 10)},
                           {}};
    SerializedPass& metaPass = AddPass(subShader, "Meta");
    metaPass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    metaPass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    metaPass.m_State.zWrite = SerializedShaderFloatValue(0);
    metaPass.m_State.m_Name.assign("META");
    AddVariant(metaPass, blobs, meta, meta.text, {});
}
} // namespace

StoredShader MakeSampleLitShader()
{
    return MakeSampleLitFamilyShader(kSampleLitShaderName, kSampleLitProgramText, {Vector("zanth_AmbientSky", 11)}, {});
}

namespace
{
// A full-screen pass over _MainTex: every blit draws its quad whatever the depth buffer holds.
StoredShader MakeScreenCopyShader(const char* name, const char* programText, bool writesDepth)
{
    StoredShader shader = NamedShader(name);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Texture", NoAttributes(), "white", 2);
    SerializedPass& pass = AddPassWithProgram(
        shader, "Always",
        PassProgram{programText,
                    {kChannelPosition, kChannelTexCoord0},
                    {Matrix("glstate_matrix_mvp", 0), Vector("_MainTex_ST", 4)},
                    {SampledTexture("_MainTex", 0)}});
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    pass.m_State.zWrite = SerializedShaderFloatValue(writesDepth ? 1.0f : 0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}
} // namespace

const HiddenShaderEntry kHiddenShaders[] = {
    {kBlitCopyShaderName, kBlitCopyShaderLocalID, &MakeBlitCopyShader},
    {kBlitCopyDepthShaderName, kBlitCopyDepthShaderLocalID, &MakeBlitCopyDepthShader},
    {kCubeBlendShaderName, kCubeBlendShaderLocalID, &MakeCubeBlendShader},
    {kCubeCopyShaderName, kCubeCopyShaderLocalID, &MakeCubeCopyShader},
    {kCubeBlurShaderName, kCubeBlurShaderLocalID, &MakeCubeBlurShader},
    {kScreenSpaceShadowShaderName, kScreenSpaceShadowShaderLocalID, &MakeScreenSpaceShadowShader},
    {kStencilWriteShaderName, kStencilWriteShaderLocalID, &MakeStencilWriteShader},
    {kMotionVectorsShaderName, kMotionVectorsShaderLocalID, &MakeMotionVectorsShader},
    {kDepthNormalsShaderName, kDepthNormalsShaderLocalID, &MakeDepthNormalsShader},
    {kCombineDepthNormalsShaderName, kCombineDepthNormalsShaderLocalID, &MakeCombineDepthNormalsShader},
    {kPrePassLightingShaderName, kPrePassLightingShaderLocalID, &MakePrePassLightingShader},
    {kDeferredShadingShaderName, kDeferredShadingShaderLocalID, &MakeDeferredShadingShader},
    {kDeferredReflectionsShaderName, kDeferredReflectionsShaderLocalID, &MakeDeferredReflectionsShader},
    {kGUITextureShaderName, kGUITextureShaderLocalID, &MakeGUITextureShader},
    {kGUITextureClipShaderName, kGUITextureClipShaderLocalID, &MakeGUITextureClipShader},
    {kGUITextureClipTextShaderName, kGUITextureClipTextShaderLocalID, &MakeGUITextureClipTextShader},
    {kGUITextureBlitShaderName, kGUITextureBlitShaderLocalID, &MakeGUITextureBlitShader},
    {kHaloShaderName, kHaloShaderLocalID, &MakeHaloShader},
    {kFlareShaderName, kFlareShaderLocalID, &MakeFlareShader},
    {kGIDebugUV1sAsPositionsShaderName, kGIDebugUV1sAsPositionsShaderLocalID, &MakeGIDebugUV1sAsPositionsShader},
    {kGIDebugTextureUVShaderName, kGIDebugTextureUVShaderLocalID, &MakeGIDebugTextureUVShader},
    {kGIDebugVertexColorsShaderName, kGIDebugVertexColorsShaderLocalID, &MakeGIDebugVertexColorsShader},
    {kTreeBillboardShaderName, kTreeBillboardShaderLocalID, &MakeTreeBillboardShader},
};
const int kHiddenShaderCount = sizeof(kHiddenShaders) / sizeof(kHiddenShaders[0]);

namespace
{
constexpr uint32_t kTextureDimensionCube = 4;

StoredShader MakeCubeFaceShader(const char* name, const char* programText, std::vector<SubProgramBlobParameter> globals,
                                std::vector<SubProgramBlobBinding> bindings)
{
    StoredShader shader = NamedShader(name);
    globals.insert(globals.begin(), Matrix("glstate_matrix_mvp", 0));
    SerializedPass& pass = AddPassWithProgram(
        shader, "Always", PassProgram{programText, {kChannelPosition, kChannelTexCoord0}, globals, bindings});
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}
} // namespace

StoredShader MakeCubeBlendShader()
{
    return MakeCubeFaceShader(kCubeBlendShaderName, kCubeBlendProgramText, {Scalar("_Level", 4), Scalar("_value", 5)},
                              {SampledTexture("_TexA", 0, kTextureDimensionCube),
                               SampledTexture("_TexB", 1, kTextureDimensionCube)});
}

StoredShader MakeCubeCopyShader()
{
    return MakeCubeFaceShader(kCubeCopyShaderName, kCubeCopyProgramText, {Scalar("_Level", 4)},
                              {SampledTexture("_MainTex", 0, kTextureDimensionCube)});
}

StoredShader MakeCubeBlurShader()
{
    return MakeCubeFaceShader(kCubeBlurShaderName, kCubeBlurProgramText,
                              {Scalar("_Level", 4), Scalar("_Texel", 5), Scalar("_Scale", 6), Scalar("_Radius", 7)},
                              {SampledTexture("_MainTex", 0, kTextureDimensionCube)});
}

StoredShader MakeBlitCopyShader()
{
    return MakeScreenCopyShader(kBlitCopyShaderName, kBlitCopyProgramText, false);
}

const char* BlitCopyProgramText()
{
    return kBlitCopyProgramText;
}

StoredShader MakeBlitCopyDepthShader()
{
    return MakeScreenCopyShader(kBlitCopyDepthShaderName, kBlitCopyDepthProgramText, true);
}

const char* const kSampleInvertColorsShaderName = "Sample/InvertColors";

StoredShader MakeSampleInvertColorsShader()
{
    return MakeScreenCopyShader(kSampleInvertColorsShaderName, kSampleInvertColorsProgramText, false);
}

void AddSampleInvertColorsShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader invert = MakeSampleInvertColorsShader();
    writer.AddObject(localID, kStoredShaderClassID, invert);
}

bool WriteBuiltinResourceFile(const std::string& path)
{
    SerializedFileWriter writer;
    return WriteBuiltinResourceFile(path, writer);
}

bool WriteBuiltinResourceFile(const std::string& path, SerializedFileWriter& writer)
{
    StoredShader error = MakeErrorShader();
    StoredShader clear = MakeClearShader();
    StoredShader colored = MakeColoredShader();
    StoredShader font = MakeFontShader();
    writer.AddObject(kErrorShaderLocalID, kStoredShaderClassID, error);
    writer.AddObject(kClearShaderLocalID, kStoredShaderClassID, clear);
    writer.AddObject(kColoredShaderLocalID, kStoredShaderClassID, colored);
    writer.AddObject(kFontShaderLocalID, kStoredShaderClassID, font);
    for (int i = 0; i < kHiddenShaderCount; ++i)
    {
        StoredShader hidden = kHiddenShaders[i].make();
        writer.AddObject(kHiddenShaders[i].localID, kStoredShaderClassID, hidden);
    }
    for (int i = 0; i < kAlwaysIncludedShaderCount; ++i)
    {
        StoredShader included = kAlwaysIncludedShaders[i].make();
        writer.AddObject(kAlwaysIncludedShaders[i].localID, kStoredShaderClassID, included);
    }
    StoredShader sixSidedSky = MakeSixSidedSkyShader();
    writer.AddObject(kSixSidedSkyShaderLocalID, kStoredShaderClassID, sixSidedSky);
    return writer.WriteToPath(path.c_str());
}

void AddSampleLitShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader lit = MakeSampleLitShader();
    writer.AddObject(localID, kStoredShaderClassID, lit);
}

// The real-time GI scene's lit shaders: "Sample/Lit" with the GI runtime's indirect light as the
// ambient term, from the probes' harmonics or from the real-time lightmap.
const char* const kSampleLitGIProbesShaderName = "Sample/LitGIProbes";
const char* const kSampleLitGILightmapShaderName = "Sample/LitGILightmap";

namespace
{
#define ZANTH_SAMPLE_LIT_GI_HEADER(EXTRA_UNIFORMS)                                                                 \
    "#version 330 core\n"                                                                                         \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n"                                                          \
    "uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];\n"                                                         \
    "uniform vec4 _Color;\n"                                                                                      \
    "uniform vec4 _LightColor0;\n"                                                                                \
    "uniform vec4 _WorldSpaceLightPos0;\n" EXTRA_UNIFORMS ZANTH_SAMPLE_FOG_UNIFORMS                              \
    "#ifdef VERTEX\n"                                                                                             \
    "in vec4 in_POSITION0;\n"                                                                                     \
    "in vec3 in_NORMAL0;\n"                                                                                       \
    "in vec2 in_TEXCOORD0;\n"                                                                                     \
    "out vec2 vs_TEXCOORD0;\n"                                                                                    \
    "out vec3 vs_NORMAL0;\n" ZANTH_SAMPLE_FOG_VERTEX_OUTPUT                                                       \
    "void main()\n"                                                                                               \
    "{\n" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL "    vs_TEXCOORD0 = in_TEXCOORD0;\n"                \
    ZANTH_SAMPLE_FOG_DEPTH "}\n"                                                                                  \
    "#endif\n"                                                                                                    \
    "#ifdef FRAGMENT\n"                                                                                           \
    "uniform sampler2D _MainTex;\n"                                                                               \
    "in vec2 vs_TEXCOORD0;\n"                                                                                     \
    "in vec3 vs_NORMAL0;\n"                                                                                       \
    "layout(location = 0) out vec4 SV_Target0;\n" ZANTH_SAMPLE_FOG_FRAGMENT_INPUT

const char* const kSampleLitGIProbesProgramText = ZANTH_SAMPLE_LIT_GI_HEADER(
    "uniform vec4 zanth_SHAr;\nuniform vec4 zanth_SHAg;\nuniform vec4 zanth_SHAb;\nuniform vec4 zanth_SHBr;\n"
    "uniform vec4 zanth_SHBg;\nuniform vec4 zanth_SHBb;\nuniform vec4 zanth_SHC;\n") R"(void main()
{
    vec3 n = normalize(vs_NORMAL0);
    vec4 n1 = vec4(n, 1.0);
    vec4 n2 = n.xyzz * n.yzzx;
    vec3 sh = vec3(dot(zanth_SHAr, n1), dot(zanth_SHAg, n1), dot(zanth_SHAb, n1))
        + vec3(dot(zanth_SHBr, n2), dot(zanth_SHBg, n2), dot(zanth_SHBb, n2))
        + zanth_SHC.xyz * (n.x * n.x - n.y * n.y);
    float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * (_LightColor0.xyz * diffuse + max(sh, vec3(0.0))), albedo.w);
)" ZANTH_SAMPLE_APPLY_FOG("zanth_FogColor.xyz") R"(}
#endif
)";

const char* const kSampleLitGILightmapProgramText = ZANTH_SAMPLE_LIT_GI_HEADER(
    "uniform vec4 zanth_DynamicLightmapST;\nuniform vec4 zanth_DynamicLightmap_HDR;\n") R"(uniform sampler2D zanth_DynamicLightmap;
void main()
{
    vec4 encoded = texture(zanth_DynamicLightmap, vs_TEXCOORD0 * zanth_DynamicLightmapST.xy + zanth_DynamicLightmapST.zw);
    vec3 indirect = encoded.xyz * zanth_DynamicLightmap_HDR.x * pow(encoded.w, zanth_DynamicLightmap_HDR.y);
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * (_LightColor0.xyz * diffuse + indirect), albedo.w);
)" ZANTH_SAMPLE_APPLY_FOG("zanth_FogColor.xyz") R"(}
#endif
)";
#undef ZANTH_SAMPLE_LIT_GI_HEADER

// "Sample/Lit" and its GI forms: the forward pass over the common parameters and the given extra
// ones and textures, then the meta pass, so that the GI runtime reads the object's albedo.
StoredShader MakeSampleLitFamilyShader(const char* name, const char* programText,
                                       const std::vector<SubProgramBlobParameter>& extraGlobals,
                                       const std::vector<SubProgramBlobBinding>& extraTextures)
{
    StoredShader shader = NamedShader(name);
    shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Albedo", NoAttributes(), "white", 2);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    PassProgram forward{programText,
                        {kChannelPosition, kChannelNormal, kChannelTexCoord0},
                        {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToObject", 4), Vector("_Color", 8),
                         Vector("_LightColor0", 9), Vector("_WorldSpaceLightPos0", 10)},
                        {SampledTexture("_MainTex", 0)}};
    forward.globals.insert(forward.globals.end(), extraGlobals.begin(), extraGlobals.end());
    forward.bindings.insert(forward.bindings.end(), extraTextures.begin(), extraTextures.end());
    AddFoggedVariants(AddPass(subShader, "ForwardBase"), blobs, forward, forward.text, {});
    AddSampleLitMetaPass(subShader, blobs);
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    subShader.m_Passes[0].m_State.m_Name.assign("FORWARD");
    return shader;
}
} // namespace

StoredShader MakeSampleLitGIProbesShader()
{
    return MakeSampleLitFamilyShader(kSampleLitGIProbesShaderName, kSampleLitGIProbesProgramText,
                                     {Vector("zanth_SHAr", 11), Vector("zanth_SHAg", 12), Vector("zanth_SHAb", 13),
                                      Vector("zanth_SHBr", 14), Vector("zanth_SHBg", 15), Vector("zanth_SHBb", 16),
                                      Vector("zanth_SHC", 17)},
                                     {});
}

StoredShader MakeSampleLitGILightmapShader()
{
    return MakeSampleLitFamilyShader(kSampleLitGILightmapShaderName, kSampleLitGILightmapProgramText,
                                     {Vector("zanth_DynamicLightmapST", 11), Vector("zanth_DynamicLightmap_HDR", 12)},
                                     {SampledTexture("zanth_DynamicLightmap", 1)});
}

void AddSampleLitGIShaders(SerializedFileWriter& writer, int64_t probesLocalID, int64_t lightmapLocalID)
{
    StoredShader probes = MakeSampleLitGIProbesShader();
    StoredShader lightmap = MakeSampleLitGILightmapShader();
    writer.AddObject(probesLocalID, kStoredShaderClassID, probes);
    writer.AddObject(lightmapLocalID, kStoredShaderClassID, lightmap);
}

void EvaluateSampleSH(const float vectors[7][4], const float normal[3], float rgb[3])
{
    const float n1[4] = {normal[0], normal[1], normal[2], 1.0f};
    const float n2[4] = {normal[0] * normal[1], normal[1] * normal[2], normal[2] * normal[2], normal[2] * normal[0]};
    const float c = normal[0] * normal[0] - normal[1] * normal[1];
    for (int k = 0; k < 3; ++k)
    {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
            sum += vectors[k][i] * n1[i] + vectors[3 + k][i] * n2[i];
        rgb[k] = sum + vectors[6][k] * c;
    }
}

const char* const kSampleSpriteShaderName = "Sample/Sprite";

namespace
{
// Sprites: the vertex colour times _MainTex.
const char* const kSampleSpriteProgramText = ZANTH_TINTED_TEXTURE_PROGRAM("vs_COLOR0");
} // namespace

StoredShader MakeSampleSpriteShader()
{
    StoredShader shader = NamedShader(kSampleSpriteShaderName);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Sprite Texture", NoAttributes(), "white", 2);
    SerializedPass& pass = AddTintedTexturePass(shader, kSampleSpriteProgramText);
    // Alpha takes the colour's factors, so that a device without separate alpha blending (the null
    // device) keeps the pass.
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    blend.srcBlendAlpha = SerializedShaderFloatValue(kBlendSourceAlpha);
    blend.destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSourceAlpha);
    SerializedSubShader& subShader = shader.form.m_SubShaders[0];
    subShader.m_Tags.tags[kTagQueue] = ShaderTagNameToID("Transparent");
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Transparent");
    return shader;
}

void AddSampleSpriteShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader sprite = MakeSampleSpriteShader();
    writer.AddObject(localID, kStoredShaderClassID, sprite);
}

const char* const kSampleProjectorShaderName = "Sample/Projector";

namespace
{
// Projected: the receiver's vertex into the projector's texture space; outside its square the
// fragment is dropped, so only the projected square shows.
const char* const kSampleProjectorProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_Projector[4];
#ifdef VERTEX
in vec4 in_POSITION0;
out vec4 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = hlslcc_mtx4x4zanth_Projector[0] * in_POSITION0.xxxx + hlslcc_mtx4x4zanth_Projector[1] * in_POSITION0.yyyy
        + hlslcc_mtx4x4zanth_Projector[2] * in_POSITION0.zzzz + hlslcc_mtx4x4zanth_Projector[3] * in_POSITION0.wwww;
}
#endif
#ifdef FRAGMENT
in vec4 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)
        discard;
    SV_Target0 = vec4(0.0, 1.0, 0.0, 1.0);
}
#endif
)";
} // namespace

StoredShader MakeSampleProjectorShader()
{
    StoredShader shader = NamedShader(kSampleProjectorShaderName);
    AddPassWithProgram(shader, "Always",
                       PassProgram{kSampleProjectorProgramText,
                                   {kChannelPosition},
                                   {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_Projector", 4)},
                                   {}});
    return shader;
}

void AddSampleProjectorShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader projector = MakeSampleProjectorShader();
    writer.AddObject(localID, kStoredShaderClassID, projector);
}

const char* const kSampleBillboardShaderName = "Sample/Billboard";

namespace
{
// A billboard's outline (0 to 1 across, 0 to 1 up) spread along the camera's billboard tangent and
// the vertical by the asset's size and the instance's scales, around its origin; solid cyan.
const char* const kSampleBillboardProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 zanth_BillboardTangent;
uniform vec4 zanth_BillboardSize;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec4 in_TEXCOORD1;
void main()
{
    vec3 across = zanth_BillboardTangent.xyz * ((in_TEXCOORD0.x - 0.5) * zanth_BillboardSize.x * in_TEXCOORD1.x);
    vec3 up = vec3(0.0, (in_TEXCOORD0.y * zanth_BillboardSize.y + zanth_BillboardSize.z) * in_TEXCOORD1.y, 0.0);
    vec4 p = vec4(in_POSITION0.xyz + across + up, 1.0);
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * p.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * p.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * p.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0, 1.0, 1.0, 1.0);
}
#endif
)";
} // namespace

StoredShader MakeSampleBillboardShader()
{
    StoredShader shader = NamedShader(kSampleBillboardShaderName);
    SerializedPass& pass = AddPassWithProgram(
        shader, "Always",
        PassProgram{kSampleBillboardProgramText,
                    {kChannelPosition, kChannelTexCoord0, kChannelTexCoord1},
                    {Matrix("glstate_matrix_mvp", 0), Vector("zanth_BillboardTangent", 4), Vector("zanth_BillboardSize", 5)},
                    {}});
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}

void AddSampleBillboardShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader billboard = MakeSampleBillboardShader();
    writer.AddObject(localID, kStoredShaderClassID, billboard);
}

const char* const kSampleParticleShaderName = "Sample/Particle";

namespace
{
// Particles: the vertex colour, unlit and opaque, fogged in the fog keywords' variants.
const char* const kSampleParticleProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
)" ZANTH_SAMPLE_FOG_UNIFORMS R"(#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
out vec4 vs_COLOR0;
)" ZANTH_SAMPLE_FOG_VERTEX_OUTPUT R"(void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_COLOR0 = in_COLOR0;
)" ZANTH_SAMPLE_FOG_DEPTH R"(}
#endif
#ifdef FRAGMENT
in vec4 vs_COLOR0;
layout(location = 0) out vec4 SV_Target0;
)" ZANTH_SAMPLE_FOG_FRAGMENT_INPUT R"(void main()
{
    SV_Target0 = vs_COLOR0;
)" ZANTH_SAMPLE_APPLY_FOG("zanth_FogColor.xyz") R"(}
#endif
)";
} // namespace

StoredShader MakeSampleParticleShader()
{
    StoredShader shader = NamedShader(kSampleParticleShaderName);
    SerializedPass& pass = AddPassWithProgram(
        shader, "Always",
        PassProgram{kSampleParticleProgramText, {kChannelPosition, kChannelColor}, {Matrix("glstate_matrix_mvp", 0)}, {}},
        true);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}

void AddSampleParticleShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader particle = MakeSampleParticleShader();
    writer.AddObject(localID, kStoredShaderClassID, particle);
}

const char* const kSampleTimeShaderName = "Sample/Time";

namespace
{
// The time parameters as a colour, unlit.
const char* const kSampleTimeProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _Time;
uniform vec4 _SinTime;
uniform vec4 zanth_DeltaTime;
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(_Time.y * 0.25, _SinTime.z, zanth_DeltaTime.y / 255.0, 1.0);
}
#endif
)";
} // namespace

StoredShader MakeSampleTimeShader()
{
    StoredShader shader = NamedShader(kSampleTimeShaderName);
    SerializedPass& pass = AddPassWithProgram(shader, "Always",
                                              PassProgram{kSampleTimeProgramText,
                                                          {kChannelPosition},
                                                          {Matrix("glstate_matrix_mvp", 0), Vector("_Time", 4),
                                                           Vector("_SinTime", 5), Vector("zanth_DeltaTime", 6)},
                                                          {}});
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    return shader;
}

void AddSampleTimeShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader time = MakeSampleTimeShader();
    writer.AddObject(localID, kStoredShaderClassID, time);
}

const char* const kSampleLitShadowedShaderName = "Sample/LitShadowed";
const char* const kScreenSpaceShadowShaderName = "Hidden/Internal-ScreenSpaceShadows";
const char* const kMotionVectorsShaderName = "Hidden/Internal-MotionVectors";
const char* const kDeferredReflectionsShaderName = "Hidden/Internal-DeferredReflections";

namespace
{
const char* const kGLSLVersionLine = "#version 330 core\n";

// "Sample/Lit" with the sun's shadow term on its share: none by default, the shadow map compared at
// the fragment's shadow-space position (SHADOWS_DEPTH, four taps half a texel apart with
// SHADOWS_SOFT), or the screen-space shadow texture at the fragment (SHADOWS_SCREEN). The ambient
// stays unshadowed.
const char* const kSampleLitShadowedProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow0[4];
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 zanth_AmbientSky;
uniform vec4 _LightShadowData;
uniform vec4 _ShadowOffsets0;
uniform vec4 _ShadowOffsets1;
uniform vec4 _ShadowOffsets2;
uniform vec4 _ShadowOffsets3;
)" ZANTH_SAMPLE_FOG_UNIFORMS R"(#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
out vec4 vs_SHADOWCOORD;
)" ZANTH_SAMPLE_FOG_VERTEX_OUTPUT R"(void main()
{
)" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL R"(    vs_TEXCOORD0 = in_TEXCOORD0;
)" ZANTH_SAMPLE_FOG_DEPTH R"(#if defined(SHADOWS_DEPTH)
    vec4 world = hlslcc_mtx4x4zanth_ObjectToWorld[0] * in_POSITION0.x
        + hlslcc_mtx4x4zanth_ObjectToWorld[1] * in_POSITION0.y + hlslcc_mtx4x4zanth_ObjectToWorld[2] * in_POSITION0.z
        + hlslcc_mtx4x4zanth_ObjectToWorld[3];
    vs_SHADOWCOORD = hlslcc_mtx4x4zanth_WorldToShadow0[0] * world.x + hlslcc_mtx4x4zanth_WorldToShadow0[1] * world.y
        + hlslcc_mtx4x4zanth_WorldToShadow0[2] * world.z + hlslcc_mtx4x4zanth_WorldToShadow0[3] * world.w;
#elif defined(SHADOWS_SCREEN)
    vs_SHADOWCOORD = vec4((gl_Position.xy + gl_Position.ww) * 0.5, 0.0, gl_Position.w);
#else
    vs_SHADOWCOORD = vec4(0.0);
#endif
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
#if defined(SHADOWS_DEPTH)
uniform sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
#endif
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
in vec4 vs_SHADOWCOORD;
layout(location = 0) out vec4 SV_Target0;
)" ZANTH_SAMPLE_FOG_FRAGMENT_INPUT R"(void main()
{
    float shadow = 1.0;
#if defined(SHADOWS_DEPTH)
    vec3 coord = vs_SHADOWCOORD.xyz / vs_SHADOWCOORD.w;
#if defined(SHADOWS_SOFT)
    // Each tap compares against the receiver's own plane moved to the tap, not its centre's depth:
    // a surface sloped to the light would shadow itself in stripes half a texel wide.
    vec3 dx = dFdx(coord);
    vec3 dy = dFdy(coord);
    float det = dx.x * dy.y - dx.y * dy.x;
    vec2 slope = abs(det) > 1e-12 ? vec2(dy.y * dx.z - dx.y * dy.z, dx.x * dy.z - dy.x * dx.z) / det : vec2(0.0);
    shadow = 0.25 * (texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets0.xy, dot(slope, _ShadowOffsets0.xy)))
        + texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets1.xy, dot(slope, _ShadowOffsets1.xy)))
        + texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets2.xy, dot(slope, _ShadowOffsets2.xy)))
        + texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets3.xy, dot(slope, _ShadowOffsets3.xy))));
#else
    shadow = texture(_ShadowMapTexture, coord);
#endif
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#elif defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, vs_SHADOWCOORD.xy / vs_SHADOWCOORD.w).x;
#endif
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * (_LightColor0.xyz * (diffuse * shadow) + zanth_AmbientSky.xyz), albedo.w);
)" ZANTH_SAMPLE_APPLY_FOG("zanth_FogColor.xyz") R"(}
#endif
)";

// The caster pass writes depth only; the colour it leaves is never read.
const char* const kShadowCasterProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
)";

// The full-screen collection: the camera depth rebuilds each pixel's camera-space position along
// its far-plane ray (or through the inverse projection where the camera's own matrix is not a plain
// perspective one), the cascade whose split range holds its depth gives the shadow-space position,
// and the map is compared once (hard) or over 5 x 5 texels (PCF). The term goes to red.
const char* const kScreenSpaceShadowProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraInvProjection[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow0[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow1[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow2[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow3[4];
uniform vec4 _ZBufferParams;
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
uniform vec4 _LightShadowData;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_RAY;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_RAY = in_NORMAL0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2DShadow _ShadowMapTexture;
in vec2 vs_TEXCOORD0;
in vec3 vs_RAY;
layout(location = 0) out vec4 SV_Target0;
vec4 Transform(vec4 m[4], vec4 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
}
void main()
{
    float raw = texture(_CameraDepthTexture, vs_TEXCOORD0).x;
    // zanth_CameraToWorld takes camera space with z forward, as the rays are; the inverse
    // projection gives it with z backward.
#if defined(FORCE_INV_PROJECTION)
    vec4 clip = vec4(vs_TEXCOORD0 * 2.0 - 1.0, raw * 2.0 - 1.0, 1.0);
    vec4 view = Transform(hlslcc_mtx4x4zanth_CameraInvProjection, clip);
    vec3 cameraPosition = view.xyz / view.w;
    cameraPosition.z = -cameraPosition.z;
    float depth = cameraPosition.z;
#else
    float linear01 = 1.0 / (_ZBufferParams.x * raw + _ZBufferParams.y);
    vec3 cameraPosition = vs_RAY * linear01;
    float depth = cameraPosition.z;
#endif
    vec4 world = Transform(hlslcc_mtx4x4zanth_CameraToWorld, vec4(cameraPosition, 1.0));
    vec4 nearWeights = vec4(greaterThanEqual(vec4(depth), _LightSplitsNear));
    vec4 farWeights = vec4(lessThan(vec4(depth), _LightSplitsFar));
    vec4 weights = nearWeights * farWeights;
    vec4 coord = Transform(hlslcc_mtx4x4zanth_WorldToShadow0, world) * weights.x
        + Transform(hlslcc_mtx4x4zanth_WorldToShadow1, world) * weights.y
        + Transform(hlslcc_mtx4x4zanth_WorldToShadow2, world) * weights.z
        + Transform(hlslcc_mtx4x4zanth_WorldToShadow3, world) * weights.w;
#if defined(PCF_FILTER)
    vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
    float sum = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            sum += texture(_ShadowMapTexture, vec3(coord.xy + vec2(x, y) * texel, coord.z));
    float shadow = sum / 25.0;
#else
    float shadow = texture(_ShadowMapTexture, coord.xyz);
#endif
    SV_Target0 = vec4(_LightShadowData.x + shadow * (1.0 - _LightShadowData.x));
}
#endif
)";

// "Sample/LitShadowed"'s share of one spot or point light, added over the base pass: N.L towards
// the light times its attenuation (the spot's cookie and falloff through the light matrix, the
// point's falloff over the squared distance in range units) and its shadow term, the spot's from its
// depth map (SHADOWS_DEPTH), the point's from the distances in its cube map (SHADOWS_CUBE).
const char* const kSampleLitShadowedAddProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow0[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToLight[4];
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightShadowData;
uniform vec4 _LightPositionRange;
)" ZANTH_SAMPLE_FOG_UNIFORMS R"(#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
out vec3 vs_WORLD;
out vec4 vs_LIGHTCOORD;
out vec4 vs_SHADOWCOORD;
)" ZANTH_SAMPLE_FOG_VERTEX_OUTPUT R"(void main()
{
)" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL R"(    vs_TEXCOORD0 = in_TEXCOORD0;
)" ZANTH_SAMPLE_FOG_DEPTH R"(
    vec4 world = hlslcc_mtx4x4zanth_ObjectToWorld[0] * in_POSITION0.x
        + hlslcc_mtx4x4zanth_ObjectToWorld[1] * in_POSITION0.y + hlslcc_mtx4x4zanth_ObjectToWorld[2] * in_POSITION0.z
        + hlslcc_mtx4x4zanth_ObjectToWorld[3];
    vs_WORLD = world.xyz;
    vs_LIGHTCOORD = hlslcc_mtx4x4zanth_WorldToLight[0] * world.x + hlslcc_mtx4x4zanth_WorldToLight[1] * world.y
        + hlslcc_mtx4x4zanth_WorldToLight[2] * world.z + hlslcc_mtx4x4zanth_WorldToLight[3] * world.w;
    vs_SHADOWCOORD = hlslcc_mtx4x4zanth_WorldToShadow0[0] * world.x + hlslcc_mtx4x4zanth_WorldToShadow0[1] * world.y
        + hlslcc_mtx4x4zanth_WorldToShadow0[2] * world.z + hlslcc_mtx4x4zanth_WorldToShadow0[3] * world.w;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _LightTexture0;
#if defined(SPOT)
uniform sampler2D _LightTextureB0;
#endif
#if defined(SHADOWS_DEPTH)
uniform sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
#endif
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
in vec3 vs_WORLD;
in vec4 vs_LIGHTCOORD;
in vec4 vs_SHADOWCOORD;
layout(location = 0) out vec4 SV_Target0;
)" ZANTH_SAMPLE_FOG_FRAGMENT_INPUT R"(void main()
{
    float distanceSquared = dot(vs_LIGHTCOORD.xyz, vs_LIGHTCOORD.xyz);
#if defined(SPOT)
    float attenuation = (vs_LIGHTCOORD.z > 0.0 ? 1.0 : 0.0)
        * texture(_LightTexture0, vs_LIGHTCOORD.xy / vs_LIGHTCOORD.w + 0.5).w
        * texture(_LightTextureB0, vec2(distanceSquared)).w;
#else
    float attenuation = texture(_LightTexture0, vec2(distanceSquared)).w;
#endif
    float shadow = 1.0;
#if defined(SHADOWS_DEPTH)
    shadow = texture(_ShadowMapTexture, vs_SHADOWCOORD.xyz / vs_SHADOWCOORD.w);
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#elif defined(SHADOWS_CUBE)
    vec3 fromLight = vs_WORLD - _LightPositionRange.xyz;
    float stored = texture(_ShadowMapTexture, fromLight).x;
    // A few hundredths of the range keep lit faces from shadowing themselves.
    shadow = stored < length(fromLight) * _LightPositionRange.w - 0.03 ? _LightShadowData.x : 1.0;
#endif
    vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - vs_WORLD);
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), toLight));
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * _LightColor0.xyz * (diffuse * attenuation * shadow), 0.0);
)" ZANTH_SAMPLE_APPLY_FOG("vec3(0.0)") R"(}
#endif
)";

// The caster pass of a point light's cube map writes each fragment's distance from the light in
// range units, which the receivers compare with their own.
const char* const kShadowCasterCubeProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 _LightPositionRange;
#ifdef VERTEX
in vec4 in_POSITION0;
out vec3 vs_WORLD;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_WORLD = (hlslcc_mtx4x4zanth_ObjectToWorld[0] * in_POSITION0.x
        + hlslcc_mtx4x4zanth_ObjectToWorld[1] * in_POSITION0.y + hlslcc_mtx4x4zanth_ObjectToWorld[2] * in_POSITION0.z
        + hlslcc_mtx4x4zanth_ObjectToWorld[3]).xyz;
}
#endif
#ifdef FRAGMENT
in vec3 vs_WORLD;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(length(vs_WORLD - _LightPositionRange.xyz) * _LightPositionRange.w);
}
#endif
)";

// An object's motion: both frames' clip positions through the interpolators, divided per fragment.
// The mesh brings no last-frame positions here, so the previous position is the vertex under the
// previous matrix either way.
const char* const kObjectMotionProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];
uniform vec4 hlslcc_mtx4x4_PreviousVP[4];
uniform vec4 hlslcc_mtx4x4_PreviousM[4];
uniform float _ForceNoMotion;
uniform float _MotionVectorDepthBias;
vec4 Transform(vec4 m[4], vec4 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
}
#ifdef VERTEX
in vec4 in_POSITION0;
out vec4 vs_CURRENT;
out vec4 vs_PREVIOUS;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;
    vs_CURRENT = Transform(hlslcc_mtx4x4_NonJitteredVP, Transform(hlslcc_mtx4x4zanth_ObjectToWorld, in_POSITION0));
    vs_PREVIOUS = Transform(hlslcc_mtx4x4_PreviousVP, Transform(hlslcc_mtx4x4_PreviousM, in_POSITION0));
}
#endif
#ifdef FRAGMENT
in vec4 vs_CURRENT;
in vec4 vs_PREVIOUS;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 motion = (vs_CURRENT.xy / vs_CURRENT.w - vs_PREVIOUS.xy / vs_PREVIOUS.w) * 0.5;
    SV_Target0 = vec4(_ForceNoMotion > 0.5 ? vec2(0.0) : motion, 0.0, 1.0);
}
#endif
)";

// The camera's motion: each pixel's depth back to the world through this frame's view-projection,
// then into the last frame's. The quad's vertices are the viewport coordinates themselves.
const char* const kCameraMotionProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4_NonJitteredVP[4];
uniform vec4 hlslcc_mtx4x4_PreviousVP[4];
#ifdef VERTEX
in vec4 in_POSITION0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_POSITION0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float raw = texture(_CameraDepthTexture, vs_TEXCOORD0).x;
    vec4 clip = vec4(vs_TEXCOORD0 * 2.0 - 1.0, raw * 2.0 - 1.0, 1.0);
    mat4 current = mat4(hlslcc_mtx4x4_NonJitteredVP[0], hlslcc_mtx4x4_NonJitteredVP[1],
                        hlslcc_mtx4x4_NonJitteredVP[2], hlslcc_mtx4x4_NonJitteredVP[3]);
    mat4 previous = mat4(hlslcc_mtx4x4_PreviousVP[0], hlslcc_mtx4x4_PreviousVP[1],
                         hlslcc_mtx4x4_PreviousVP[2], hlslcc_mtx4x4_PreviousVP[3]);
    vec4 world = inverse(current) * clip;
    vec4 last = previous * (world / world.w);
    SV_Target0 = vec4((clip.xy - last.xy / last.w) * 0.5, 0.0, 1.0);
#if defined(WRITE_DEPTH)
    gl_FragDepth = raw;
#endif
}
#endif
)";

std::string ProgramWithDefines(const char* body, std::initializer_list<const char*> defines)
{
    std::string code = kGLSLVersionLine;
    for (const char* define : defines)
        code += std::string("#define ") + define + " 1\n";
    return code + body;
}
} // namespace

namespace
{
// "Sample/LitShadowed"'s one sub-shader: its forward base, forward add and caster passes, their
// variants appended to blobs.
SerializedSubShader& AddSampleLitShadowedSubShader(StoredShader& shader, std::vector<std::vector<uint8_t>>& blobs)
{
    shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Albedo", NoAttributes(), "white", 2);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");

    const PassProgram lit{nullptr,
                          {kChannelPosition, kChannelNormal, kChannelTexCoord0},
                          {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_ObjectToWorld", 4),
                           Matrix("zanth_WorldToObject", 8), Matrix("zanth_WorldToShadow0", 12), Vector("_Color", 16),
                           Vector("_LightColor0", 17), Vector("_WorldSpaceLightPos0", 18),
                           Vector("zanth_AmbientSky", 19), Vector("_LightShadowData", 20),
                           Vector("_ShadowOffsets0", 21), Vector("_ShadowOffsets1", 22), Vector("_ShadowOffsets2", 23),
                           Vector("_ShadowOffsets3", 24)},
                          {SampledTexture("_MainTex", 0), SampledTexture("_ShadowMapTexture", 1)}};
    SerializedPass& base = AddPass(subShader, "ForwardBase");
    base.m_State.m_Name.assign("FORWARD");
    AddFoggedVariants(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {}), {});
    AddFoggedVariants(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {"SHADOWS_DEPTH"}),
                      {"SHADOWS_DEPTH"});
    AddFoggedVariants(base, blobs, lit,
                      ProgramWithDefines(kSampleLitShadowedProgramBody, {"SHADOWS_DEPTH", "SHADOWS_SOFT"}),
                      {"SHADOWS_DEPTH", "SHADOWS_SOFT"});
    AddFoggedVariants(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {"SHADOWS_SCREEN"}),
                      {"SHADOWS_SCREEN"});

    // Spot and point lights add their share over the base pass.
    constexpr float kBlendOne = 1;
    constexpr uint32_t kCubeDimension = 4;
    const std::vector<SubProgramBlobParameter> addGlobals = {
        Matrix("glstate_matrix_mvp", 0),   Matrix("zanth_ObjectToWorld", 4), Matrix("zanth_WorldToObject", 8),
        Matrix("zanth_WorldToShadow0", 12), Matrix("zanth_WorldToLight", 16), Vector("_Color", 20),
        Vector("_LightColor0", 21),        Vector("_WorldSpaceLightPos0", 22), Vector("_LightShadowData", 23),
        Vector("_LightPositionRange", 24)};
    const std::vector<uint32_t> litChannels = {kChannelPosition, kChannelNormal, kChannelTexCoord0};
    SerializedPass& add = AddPass(subShader, "ForwardAdd");
    add.m_State.m_Name.assign("FORWARD_DELTA");
    add.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(kBlendOne);
    add.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(kBlendOne);
    add.m_State.zWrite = SerializedShaderFloatValue(0);
    const PassProgram spotAdd{nullptr, litChannels, addGlobals,
                              {SampledTexture("_MainTex", 0), SampledTexture("_LightTexture0", 1),
                               SampledTexture("_LightTextureB0", 2), SampledTexture("_ShadowMapTexture", 3)}};
    const PassProgram pointAdd{nullptr, litChannels, addGlobals,
                               {SampledTexture("_MainTex", 0), SampledTexture("_LightTexture0", 1)}};
    const PassProgram pointShadowedAdd{nullptr, litChannels, addGlobals,
                                       {SampledTexture("_MainTex", 0), SampledTexture("_LightTexture0", 1),
                                        SampledTexture("_ShadowMapTexture", 3, kCubeDimension)}};
    AddFoggedVariants(add, blobs, pointAdd, ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"POINT"}), {"POINT"});
    AddFoggedVariants(add, blobs, spotAdd, ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"SPOT"}), {"SPOT"});
    AddFoggedVariants(add, blobs, pointShadowedAdd,
                      ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"POINT", "SHADOWS_CUBE"}),
                      {"POINT", "SHADOWS_CUBE"});
    AddFoggedVariants(add, blobs, spotAdd, ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"SPOT", "SHADOWS_DEPTH"}),
                      {"SPOT", "SHADOWS_DEPTH"});

    const PassProgram caster{nullptr, {kChannelPosition}, {Matrix("glstate_matrix_mvp", 0)}, {}};
    const PassProgram cubeCaster{nullptr,
                                 {kChannelPosition},
                                 {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_ObjectToWorld", 4),
                                  Vector("_LightPositionRange", 8)},
                                 {}};
    SerializedPass& casterPass = AddPass(subShader, "ShadowCaster");
    casterPass.m_State.m_Name.assign("SHADOWCASTER");
    AddVariant(casterPass, blobs, caster, ProgramWithDefines(kShadowCasterProgramBody, {}), {});
    AddVariant(casterPass, blobs, cubeCaster, ProgramWithDefines(kShadowCasterCubeProgramBody, {"SHADOWS_CUBE"}),
               {"SHADOWS_CUBE"});
    return subShader;
}
} // namespace

StoredShader MakeSampleLitShadowedShader()
{
    StoredShader shader = NamedShader(kSampleLitShadowedShaderName);
    std::vector<std::vector<uint8_t>> blobs;
    AddSampleLitShadowedSubShader(shader, blobs);
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

StoredShader MakeScreenSpaceShadowShader()
{
    StoredShader shader = NamedShader(kScreenSpaceShadowShaderName);
    shader.form.m_PropInfo.AddTextureProperty("_ShadowMapTexture", "Shadow map", NoAttributes(), "white", 2);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    const PassProgram collect{nullptr,
                              {kChannelPosition, kChannelNormal, kChannelTexCoord0},
                              {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_CameraToWorld", 4),
                               Matrix("zanth_CameraInvProjection", 8), Matrix("zanth_WorldToShadow0", 12),
                               Matrix("zanth_WorldToShadow1", 16), Matrix("zanth_WorldToShadow2", 20),
                               Matrix("zanth_WorldToShadow3", 24), Vector("_ZBufferParams", 28),
                               Vector("_LightSplitsNear", 29), Vector("_LightSplitsFar", 30),
                               Vector("_LightShadowData", 31)},
                              {SampledTexture("_CameraDepthTexture", 0), SampledTexture("_ShadowMapTexture", 1)}};
    // Pass 0, untagged, is the hard filter every unmatched choice falls back to.
    const struct
    {
        const char* filter;
        std::initializer_list<const char*> defines;
    } passes[] = {
        {nullptr, {}},
        {"PCF_5x5", {"PCF_FILTER"}},
        {"PCF_5x5_FORCE_INV_PROJECTION_IN_PS", {"PCF_FILTER", "FORCE_INV_PROJECTION"}},
        {"HardShadow_FORCE_INV_PROJECTION_IN_PS", {"FORCE_INV_PROJECTION"}},
    };
    for (const auto& entry : passes)
    {
        SerializedPass& pass = AddPass(subShader, "Always");
        if (entry.filter != nullptr)
            pass.m_State.m_Tags.tags[ShaderTagNameToID("ShadowmapFilter")] = ShaderTagNameToID(entry.filter);
        pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
        pass.m_State.zWrite = SerializedShaderFloatValue(0);
        pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
        AddVariant(pass, blobs, collect, ProgramWithDefines(kScreenSpaceShadowProgramBody, entry.defines), {});
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

StoredShader MakeMotionVectorsShader()
{
    StoredShader shader = NamedShader(kMotionVectorsShaderName);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    const PassProgram objects{nullptr,
                              {kChannelPosition},
                              {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_ObjectToWorld", 4),
                               Matrix("_NonJitteredVP", 8), Matrix("_PreviousVP", 12), Matrix("_PreviousM", 16),
                               Scalar("_ForceNoMotion", 20), Scalar("_MotionVectorDepthBias", 21)},
                              {}};
    SerializedPass& objectPass = AddPass(subShader, "MotionVectors");
    objectPass.m_State.zWrite = SerializedShaderFloatValue(0);
    AddVariant(objectPass, blobs, objects, ProgramWithDefines(kObjectMotionProgramBody, {}), {});

    const PassProgram camera{nullptr,
                             {kChannelPosition},
                             {Matrix("glstate_matrix_mvp", 0), Matrix("_NonJitteredVP", 4), Matrix("_PreviousVP", 8)},
                             {SampledTexture("_CameraDepthTexture", 0)}};
    // Pass 1 shares the camera's depth, which already holds the scene; pass 2 fills its own.
    for (bool writesDepth : {false, true})
    {
        SerializedPass& pass = AddPass(subShader, "Always");
        pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
        pass.m_State.zWrite = SerializedShaderFloatValue(writesDepth ? 1.0f : 0.0f);
        pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
        AddVariant(pass, blobs, camera,
                   writesDepth ? ProgramWithDefines(kCameraMotionProgramBody, {"WRITE_DEPTH"})
                               : ProgramWithDefines(kCameraMotionProgramBody, {}),
                   {});
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

void AddSampleLitShadowedShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader shader = MakeSampleLitShadowedShader();
    writer.AddObject(localID, kStoredShaderClassID, shader);
}

const char* const kSixSidedSkyShaderName = "Skybox/6 Sided";
const char* const kSixSidedSkyFaceTextures[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};

namespace
{
// One face pass's program: the sky cube's texture coordinates over that face's texture.
std::string SkyFaceProgramText(const char* texture)
{
    std::string text = "#version 330 core\nuniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n"
                       "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 vs_TEXCOORD0;\n"
                       "void main()\n{\n" ZANTH_SAMPLE_MVP_POSITION "    vs_TEXCOORD0 = in_TEXCOORD0;\n}\n#endif\n"
                       "#ifdef FRAGMENT\nuniform sampler2D ";
    text += texture;
    text += ";\nin vec2 vs_TEXCOORD0;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main()\n{\n"
            "    SV_Target0 = texture(";
    text += texture;
    text += ", vs_TEXCOORD0);\n}\n#endif\n";
    return text;
}
} // namespace

StoredShader MakeSixSidedSkyShader()
{
    StoredShader shader = NamedShader(kSixSidedSkyShaderName);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    for (const char* texture : kSixSidedSkyFaceTextures)
    {
        shader.form.m_PropInfo.AddTextureProperty(texture, texture, NoAttributes(), "grey", 2);
        const std::string text = SkyFaceProgramText(texture);
        const PassProgram program{text.c_str(),
                                  {kChannelPosition, kChannelTexCoord0},
                                  {Matrix("glstate_matrix_mvp", 0)},
                                  {SampledTexture(texture, 0)}};
        SerializedPass& pass = AddPass(subShader, "Always");
        // The sky lies behind everything drawn before it and is seen from inside its cube.
        pass.m_State.zWrite = SerializedShaderFloatValue(0);
        pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
        AddVariant(pass, blobs, program, text, {});
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

namespace
{
// The encoding both depth-normals shaders share: the view normal's stereographic projection scaled
// into 0..1, and the 0..1 depth split over two bytes.
#define ZANTH_ENCODE_DEPTH_NORMAL                                                                                  \
    "vec4 EncodeDepthNormal(float depth, vec3 normal)\n"                                                           \
    "{\n"                                                                                                          \
    "    const float scale = 1.7777;\n"                                                                            \
    "    vec2 projected = normal.xy / (normal.z + 1.0) / scale * 0.5 + 0.5;\n"                                     \
    "    vec2 halves = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 0.999));\n"                                      \
    "    halves.x -= halves.y / 255.0;\n"                                                                          \
    "    return vec4(projected, halves);\n"                                                                        \
    "}\n"

const char* const kDepthNormalsProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4glstate_matrix_modelview0[4];
uniform vec4 hlslcc_mtx4x4glstate_matrix_invtrans_modelview0[4];
uniform vec4 _ProjectionParams;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec4 vs_NORMALDEPTH;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vec3 normal = hlslcc_mtx4x4glstate_matrix_invtrans_modelview0[0].xyz * in_NORMAL0.x
        + hlslcc_mtx4x4glstate_matrix_invtrans_modelview0[1].xyz * in_NORMAL0.y
        + hlslcc_mtx4x4glstate_matrix_invtrans_modelview0[2].xyz * in_NORMAL0.z;
    vec4 view = hlslcc_mtx4x4glstate_matrix_modelview0[0] * in_POSITION0.x
        + hlslcc_mtx4x4glstate_matrix_modelview0[1] * in_POSITION0.y
        + hlslcc_mtx4x4glstate_matrix_modelview0[2] * in_POSITION0.z + hlslcc_mtx4x4glstate_matrix_modelview0[3];
    vs_NORMALDEPTH = vec4(normal, -view.z * _ProjectionParams.w);
}
#endif
#ifdef FRAGMENT
in vec4 vs_NORMALDEPTH;
layout(location = 0) out vec4 SV_Target0;
)" ZANTH_ENCODE_DEPTH_NORMAL R"(void main()
{
    SV_Target0 = EncodeDepthNormal(vs_NORMALDEPTH.w, normalize(vs_NORMALDEPTH.xyz));
}
#endif
)";

const char* const kCombineDepthNormalsProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToCamera[4];
uniform vec4 _ZBufferParams;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
)" ZANTH_ENCODE_DEPTH_NORMAL R"(void main()
{
    float raw = texture(_CameraDepthTexture, vs_TEXCOORD0).x;
    float linear01 = 1.0 / (_ZBufferParams.x * raw + _ZBufferParams.y);
    vec3 world = texture(_CameraNormalsTexture, vs_TEXCOORD0).xyz * 2.0 - 1.0;
    vec3 view = hlslcc_mtx4x4zanth_WorldToCamera[0].xyz * world.x + hlslcc_mtx4x4zanth_WorldToCamera[1].xyz * world.y
        + hlslcc_mtx4x4zanth_WorldToCamera[2].xyz * world.z;
    // The camera looks down its negative z: a normal facing it has positive z in this encoding.
    view.z = -view.z;
    SV_Target0 = EncodeDepthNormal(linear01, normalize(view));
}
#endif
)";
} // namespace

StoredShader MakeDepthNormalsShader()
{
    StoredShader shader = NamedShader(kDepthNormalsShaderName);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    std::vector<std::vector<uint8_t>> blobs;
    const PassProgram encode{nullptr,
                             {kChannelPosition, kChannelNormal},
                             {Matrix("glstate_matrix_mvp", 0), Matrix("glstate_matrix_modelview0", 4),
                              Matrix("glstate_matrix_invtrans_modelview0", 8), Vector("_ProjectionParams", 12)},
                             {}};
    SerializedPass& pass = AddPass(subShader, "Always");
    AddVariant(pass, blobs, encode, kDepthNormalsProgramText, {});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

StoredShader MakeCombineDepthNormalsShader()
{
    StoredShader shader = NamedShader(kCombineDepthNormalsShaderName);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    const PassProgram combine{nullptr,
                              {kChannelPosition, kChannelTexCoord0},
                              {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToCamera", 4),
                               Vector("_ZBufferParams", 8)},
                              {SampledTexture("_CameraDepthTexture", 0), SampledTexture("_CameraNormalsTexture", 1)}};
    SerializedPass& pass = AddPass(subShader, "Always");
    pass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    pass.m_State.zWrite = SerializedShaderFloatValue(0);
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    AddVariant(pass, blobs, combine, kCombineDepthNormalsProgramText, {});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

const char* const kPrePassLightingShaderName = "Hidden/Internal-PrePassLighting";
const char* const kSampleLitPrePassShaderName = "Sample/LitPrePass";

namespace
{
// One light's share at the pixel under the fragment. The light buffer and the camera's depth and
// normals are all the camera's pixel size, so the fragment's window position finds the pixel in
// each; the camera-space position comes back through the inverse projection, as the screen-space
// shadows rebuild it. Spot and point lights fall off as the forward add pass has them, the
// directional light's shadow is the screen-space term the light pass collected, the spot's and
// the point's are compared here.
const char* const kPrePassLightingProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraInvProjection[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToLight[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow0[4];
uniform vec4 _ScreenParams;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _LightShadowData;
uniform vec4 _LightPositionRange;
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
#if defined(SHADOWS_DEPTH) && defined(SPOT)
uniform sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
#endif
layout(location = 0) out vec4 SV_Target0;
vec4 Transform(vec4 m[4], vec4 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
}
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float raw = texture(_CameraDepthTexture, uv).x;
    vec4 view = Transform(hlslcc_mtx4x4zanth_CameraInvProjection, vec4(uv * 2.0 - 1.0, raw * 2.0 - 1.0, 1.0));
    vec3 cameraPosition = view.xyz / view.w;
    // zanth_CameraToWorld takes camera space with z forward; the inverse projection gives z backward.
    cameraPosition.z = -cameraPosition.z;
    vec3 world = Transform(hlslcc_mtx4x4zanth_CameraToWorld, vec4(cameraPosition, 1.0)).xyz;
    vec3 normal = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
    float shadow = 1.0;
#if defined(DIRECTIONAL)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)
    shadow = texture(_ShadowMapTexture, uv).x;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    vec3 toLight = normalize(-fromLight);
#if defined(SPOT)
    vec4 lightCoord = Transform(hlslcc_mtx4x4zanth_WorldToLight, vec4(world, 1.0));
    float attenuation = (lightCoord.z > 0.0 ? 1.0 : 0.0) * texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).w
        * texture(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz))).w;
#if defined(SHADOWS_DEPTH)
    vec4 shadowCoord = Transform(hlslcc_mtx4x4zanth_WorldToShadow0, vec4(world, 1.0));
    shadow = texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w);
    shadow = _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#endif
#else
    float attenuation = texture(_LightTextureB0, vec2(dot(fromLight, fromLight) * _LightPos.w)).w;
#if defined(SHADOWS_CUBE)
    float stored = texture(_ShadowMapTexture, fromLight).x;
    // A few hundredths of the range keep lit faces from shadowing themselves.
    shadow = stored < length(fromLight) * _LightPositionRange.w - 0.03 ? _LightShadowData.x : 1.0;
#endif
#endif
#endif
    vec3 light = _LightColor.xyz * (max(0.0, dot(normal, toLight)) * attenuation * shadow);
#if defined(HDR_PASS)
    SV_Target0 = vec4(light, 0.0);
#else
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
#endif
)";

// The world normal, for the light pass to read back.
const char* const kSampleLitPrePassBaseProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_NORMAL0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL R"(}
#endif
#ifdef FRAGMENT
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);
}
#endif
)";

// The albedo under the light the buffer gathered at the fragment's pixel, with the ambient added
// as the forward base pass adds it. The ambient is the one the pre-pass loop sets before its passes
// (zanth_Ambient): the forward loop's own (zanth_AmbientSky) holds whatever the last forward loop
// set, nothing before the process's first.
const char* const kSampleLitPrePassFinalProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _Color;
uniform vec4 _ScreenParams;
uniform vec4 zanth_Ambient;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _LightBuffer;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 buffer = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy);
#if defined(ZANTH_HDR_ON)
    vec3 light = buffer.xyz;
#else
    vec3 light = -log2(max(buffer.xyz, vec3(1.0 / 65536.0)));
#endif
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * (light + zanth_Ambient.xyz), albedo.w);
}
#endif
)";
} // namespace

StoredShader MakePrePassLightingShader()
{
    constexpr float kBlendZero = 0;
    constexpr float kBlendOne = 1;
    constexpr float kBlendDestinationColor = 2;
    StoredShader shader = NamedShader(kPrePassLightingShaderName);
    shader.form.m_PropInfo.AddTextureProperty("_LightTexture0", "Cookie", NoAttributes(), "white", 2);
    shader.form.m_PropInfo.AddTextureProperty("_LightTextureB0", "Attenuation", NoAttributes(), "white", 2);
    shader.form.m_PropInfo.AddTextureProperty("_ShadowMapTexture", "Shadow map", NoAttributes(), "white", 2);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    const std::vector<SubProgramBlobParameter> globals = {
        Matrix("glstate_matrix_mvp", 0),  Matrix("zanth_CameraToWorld", 4),  Matrix("zanth_CameraInvProjection", 8),
        Matrix("zanth_WorldToLight", 12), Matrix("zanth_WorldToShadow0", 16), Vector("_ScreenParams", 20),
        Vector("_LightPos", 21),          Vector("_LightDir", 22),            Vector("_LightColor", 23),
        Vector("_LightShadowData", 24),   Vector("_LightPositionRange", 25)};
    const std::vector<SubProgramBlobBinding> common = {SampledTexture("_CameraDepthTexture", 0),
                                                       SampledTexture("_CameraNormalsTexture", 1),
                                                       SampledTexture("_LightTexture0", 2),
                                                       SampledTexture("_LightTextureB0", 3)};
    struct Variant
    {
        std::vector<const char*> keywords;
        uint32_t shadowDimension;
    };
    constexpr uint32_t kCubeDimension = 4;
    const Variant variants[] = {{{"DIRECTIONAL"}, 0},
                                {{"DIRECTIONAL", "SHADOWS_SCREEN"}, 2},
                                {{"DIRECTIONAL", "SHADOWS_DEPTH"}, 2},
                                {{"SPOT"}, 0},
                                {{"SPOT", "SHADOWS_DEPTH"}, 2},
                                {{"POINT"}, 0},
                                {{"POINT", "SHADOWS_CUBE"}, kCubeDimension}};
    for (int hdr = 0; hdr < 2; ++hdr)
    {
        SerializedPass& pass = AddPass(subShader, "Always");
        // The light pass sets the depth, cull and stencil states of each light itself.
        pass.m_State.zWrite = SerializedShaderFloatValue(0);
        pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(hdr != 0 ? kBlendOne : kBlendDestinationColor);
        pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(hdr != 0 ? kBlendOne : kBlendZero);
        for (const Variant& variant : variants)
        {
            PassProgram program{nullptr, {kChannelPosition}, globals, common};
            if (variant.shadowDimension != 0)
                program.bindings.push_back(SampledTexture("_ShadowMapTexture", 4, variant.shadowDimension));
            std::string code = kGLSLVersionLine;
            if (hdr != 0)
                code += "#define HDR_PASS 1\n";
            for (const char* keyword : variant.keywords)
                code += std::string("#define ") + keyword + " 1\n";
            AddVariant(pass, blobs, program, code + kPrePassLightingProgramBody, variant.keywords);
        }
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

StoredShader MakeSampleLitPrePassShader()
{
    StoredShader shader = NamedShader(kSampleLitPrePassShaderName);
    std::vector<std::vector<uint8_t>> blobs;
    SerializedSubShader& subShader = AddSampleLitShadowedSubShader(shader, blobs);
    const PassProgram base{nullptr,
                           {kChannelPosition, kChannelNormal},
                           {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToObject", 4)},
                           {}};
    SerializedPass& basePass = AddPass(subShader, "PrepassBase");
    basePass.m_State.m_Name.assign("PREPASS");
    AddVariant(basePass, blobs, base, ProgramWithDefines(kSampleLitPrePassBaseProgramBody, {}), {});
    const PassProgram finalProgram{nullptr,
                                   {kChannelPosition, kChannelTexCoord0},
                                   {Matrix("glstate_matrix_mvp", 0), Vector("_Color", 4), Vector("_ScreenParams", 5),
                                    Vector("zanth_Ambient", 6)},
                                   {SampledTexture("_MainTex", 0), SampledTexture("_LightBuffer", 1)}};
    SerializedPass& finalPass = AddPass(subShader, "PrepassFinal");
    finalPass.m_State.m_Name.assign("PREPASS_FINAL");
    AddVariant(finalPass, blobs, finalProgram, ProgramWithDefines(kSampleLitPrePassFinalProgramBody, {}), {});
    AddVariant(finalPass, blobs, finalProgram, ProgramWithDefines(kSampleLitPrePassFinalProgramBody, {"ZANTH_HDR_ON"}),
               {"ZANTH_HDR_ON"});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

void AddSampleLitPrePassShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader shader = MakeSampleLitPrePassShader();
    writer.AddObject(localID, kStoredShaderClassID, shader);
}

namespace
{
// What a G-buffer pixel reflects: its world position rebuilt from "_CameraDepthTexture" through
// the camera's inverse projection (as the deferred lights rebuild it, the pixel found by its
// window position), the view reflected about the world normal of the third target, box-projected
// when the probe asks, sampled at a level by the smoothness and decoded, times the specular colour
// of the second target and the occlusion in the first's alpha. The probe's share fades over its
// blend distance outside its box; the default reflection's box is unbounded.
const char* const kDeferredReflectionsProbeProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraInvProjection[4];
uniform vec4 _WorldSpaceCameraPos;
uniform vec4 zanth_SpecCube0_HDR;
uniform vec4 zanth_SpecCube0_BoxMin;
uniform vec4 zanth_SpecCube0_BoxMax;
uniform vec4 zanth_SpecCube0_ProbePosition;
uniform vec4 zanth_SpecCube1_ProbePosition;
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
uniform samplerCube zanth_SpecCube0;
layout(location = 0) out vec4 SV_Target0;
vec4 Transform(vec4 m[4], vec4 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
}
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture0, 0));
    float raw = texture(_CameraDepthTexture, uv).x;
    // The inverse projection gives camera space with z backward; zanth_CameraToWorld takes it forward.
    vec4 view = Transform(hlslcc_mtx4x4zanth_CameraInvProjection, vec4(uv * 2.0 - 1.0, raw * 2.0 - 1.0, 1.0));
    vec3 cameraPosition = view.xyz / view.w;
    cameraPosition.z = -cameraPosition.z;
    vec3 world = Transform(hlslcc_mtx4x4zanth_CameraToWorld, vec4(cameraPosition, 1.0)).xyz;
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    float occlusion = texture(_CameraGBufferTexture0, uv).w;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);
    if (zanth_SpecCube0_ProbePosition.w > 0.0)
    {
        vec3 toMax = (zanth_SpecCube0_BoxMax.xyz - world) / direction;
        vec3 toMin = (zanth_SpecCube0_BoxMin.xyz - world) / direction;
        vec3 exits = mix(toMin, toMax, greaterThan(direction, vec3(0.0)));
        float along = min(min(exits.x, exits.y), exits.z);
        direction = world + direction * along - zanth_SpecCube0_ProbePosition.xyz;
    }
    vec4 sampled = textureLod(zanth_SpecCube0, direction, (1.0 - specular.w) * 6.0);
    float decodeAlpha = zanth_SpecCube0_HDR.w * (sampled.w - 1.0) + 1.0;
    vec3 reflected = zanth_SpecCube0_HDR.x * pow(max(decodeAlpha, 0.0), zanth_SpecCube0_HDR.y) * sampled.xyz;
    vec3 outside = max(max(zanth_SpecCube0_BoxMin.xyz - world, world - zanth_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = 1.0 - clamp(max(max(outside.x, outside.y), outside.z) / zanth_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(reflected * specular.xyz * occlusion, weight);
}
#endif
)";

// The reflections target over the light target: as it is in HDR, where the blend adds it; encoded
// as the low dynamic range light is (exp2 of minus the light), where the blend multiplies it in.
const char* const kDeferredReflectionsCompositeProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraReflectionsTexture;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraReflectionsTexture, 0));
    vec3 reflections = texture(_CameraReflectionsTexture, uv).xyz;
#ifdef ZANTH_HDR_ON
    SV_Target0 = vec4(reflections, 0.0);
#else
    SV_Target0 = vec4(exp2(-reflections), 1.0);
#endif
}
#endif
)";

void SetNamedBlend(SerializedPass& pass)
{
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    for (SerializedShaderFloatValue* value : {&blend.srcBlend, &blend.srcBlendAlpha})
        value->name.Init("_SrcBlend");
    for (SerializedShaderFloatValue* value : {&blend.destBlend, &blend.destBlendAlpha})
        value->name.Init("_DstBlend");
}
} // namespace

StoredShader MakeDeferredReflectionsShader()
{
    StoredShader shader = NamedShader(kDeferredReflectionsShaderName);
    shader.form.m_PropInfo.AddFloatProperty("_SrcBlend", "Source blend", NoAttributes(), 1.0f);
    shader.form.m_PropInfo.AddFloatProperty("_DstBlend", "Destination blend", NoAttributes(), 0.0f);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;
    const PassProgram probe{nullptr,
                            {kChannelPosition},
                            {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_CameraToWorld", 4),
                             Matrix("zanth_CameraInvProjection", 8), Vector("_WorldSpaceCameraPos", 12),
                             Vector("zanth_SpecCube0_HDR", 13), Vector("zanth_SpecCube0_BoxMin", 14),
                             Vector("zanth_SpecCube0_BoxMax", 15), Vector("zanth_SpecCube0_ProbePosition", 16),
                             Vector("zanth_SpecCube1_ProbePosition", 17)},
                            {SampledTexture("_CameraDepthTexture", 0), SampledTexture("_CameraGBufferTexture0", 1),
                             SampledTexture("_CameraGBufferTexture1", 2), SampledTexture("_CameraGBufferTexture2", 3),
                             SampledTexture("zanth_SpecCube0", 4, kTextureDimensionCube)}};
    // The pass's own states serve the boxes that reach only the far plane; the loop replaces them
    // for the others.
    SerializedPass& probePass = AddPass(subShader, "Always");
    probePass.m_State.zWrite = SerializedShaderFloatValue(0);
    SetNamedBlend(probePass);
    AddVariant(probePass, blobs, probe, ProgramWithDefines(kDeferredReflectionsProbeProgramBody, {}), {});

    const PassProgram composite{nullptr,
                                {kChannelPosition},
                                {Matrix("glstate_matrix_mvp", 0)},
                                {SampledTexture("_CameraReflectionsTexture", 0)}};
    SerializedPass& compositePass = AddPass(subShader, "Always");
    compositePass.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    compositePass.m_State.zWrite = SerializedShaderFloatValue(0);
    compositePass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    SetNamedBlend(compositePass);
    AddVariant(compositePass, blobs, composite, ProgramWithDefines(kDeferredReflectionsCompositeProgramBody, {}), {});
    AddVariant(compositePass, blobs, composite, ProgramWithDefines(kDeferredReflectionsCompositeProgramBody, {"ZANTH_HDR_ON"}),
               {"ZANTH_HDR_ON"});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

const char* const kDeferredShadingShaderName = "Hidden/Internal-DeferredShading";
const char* const kSampleLitDeferredShaderName = "Sample/LitDeferred";

namespace
{
// One light over the G-buffer. The pixel's own texel of each target is read at its window
// position, so that the quads of directional lights and the volumes of local ones read alike.
const char* const kDeferredLightProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraToWorld[4];
uniform vec4 hlslcc_mtx4x4zanth_CameraInvProjection[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToLight[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToShadow0[4];
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
uniform vec4 _LightShadowData;
uniform vec4 _LightPositionRange;
uniform vec4 _ShadowOffsets0;
uniform vec4 _ShadowOffsets1;
uniform vec4 _ShadowOffsets2;
uniform vec4 _ShadowOffsets3;
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture2;
uniform sampler2D _LightTextureB0;
#if defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform sampler2D _LightTexture0;
#elif defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#endif
#if defined(SHADOWS_DEPTH)
uniform sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
#endif
layout(location = 0) out vec4 SV_Target0;
vec4 Transform(vec4 m[4], vec4 p)
{
    return m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3] * p.w;
}
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture0, 0));
    float raw = texture(_CameraDepthTexture, uv).x;
    // The inverse projection gives camera space with z backward; zanth_CameraToWorld takes it forward.
    vec4 view = Transform(hlslcc_mtx4x4zanth_CameraInvProjection, vec4(uv * 2.0 - 1.0, raw * 2.0 - 1.0, 1.0));
    vec3 cameraPosition = view.xyz / view.w;
    cameraPosition.z = -cameraPosition.z;
    vec3 world = Transform(hlslcc_mtx4x4zanth_CameraToWorld, vec4(cameraPosition, 1.0)).xyz;
    vec3 albedo = texture(_CameraGBufferTexture0, uv).xyz;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    float attenuation = 1.0;
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, Transform(hlslcc_mtx4x4zanth_WorldToLight, vec4(world, 1.0)).xy).w;
#endif
#if defined(SHADOWS_SCREEN)
    // The directional light's shadow was collected on the screen, strength and all.
    attenuation *= texture(_ShadowMapTexture, uv).x;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    vec3 toLight = -normalize(fromLight);
    attenuation *= texture(_LightTextureB0, vec2(dot(fromLight, fromLight) * _LightPos.w)).w;
#if defined(SPOT)
    // The light matrix the forward passes share: range units, w the cone's width at the depth.
    vec4 lightCoord = Transform(hlslcc_mtx4x4zanth_WorldToLight, vec4(world, 1.0));
    attenuation *= (lightCoord.z > 0.0 ? 1.0 : 0.0) * texture(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).w;
#if defined(SHADOWS_DEPTH)
    vec4 shadowCoord = Transform(hlslcc_mtx4x4zanth_WorldToShadow0, vec4(world, 1.0));
    vec3 coord = shadowCoord.xyz / shadowCoord.w;
#if defined(SHADOWS_SOFT)
    float shadow = 0.25 * (texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets0.xy, 0.0))
        + texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets1.xy, 0.0))
        + texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets2.xy, 0.0))
        + texture(_ShadowMapTexture, coord + vec3(_ShadowOffsets3.xy, 0.0)));
#else
    float shadow = texture(_ShadowMapTexture, coord);
#endif
    attenuation *= _LightShadowData.x + shadow * (1.0 - _LightShadowData.x);
#endif
#endif
#if defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, Transform(hlslcc_mtx4x4zanth_WorldToLight, vec4(world, 1.0)).xyz).w;
#endif
#if defined(SHADOWS_CUBE)
    float stored = texture(_ShadowMapTexture, fromLight).x;
    // A few hundredths of the range keep lit faces from shadowing themselves.
    attenuation *= stored < length(fromLight) * _LightPositionRange.w - 0.03 ? _LightShadowData.x : 1.0;
#endif
#endif
    vec3 light = albedo * _LightColor.xyz * (max(0.0, dot(normal, toLight)) * attenuation);
#if defined(ZANTH_HDR_ON)
    SV_Target0 = vec4(light, 1.0);
#else
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
#endif
)";

// The light buffer back into light: the low-dynamic-range buffer holds exp2(-light).
const char* const kDeferredFinalProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
#ifdef VERTEX
in vec4 in_POSITION0;
out vec2 vs_TEXCOORD0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_TEXCOORD0 = in_POSITION0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _LightBuffer;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 encoded = texture(_LightBuffer, vs_TEXCOORD0);
    SV_Target0 = vec4(-log2(max(encoded.xyz, vec3(1.0 / 65536.0))), 1.0);
}
#endif
)";

// What the lights read, from "Sample/LitShadowed"'s surface: the light target starts with the
// albedo under the ambient, which the forward base pass adds too: the one the deferred loop sets
// before its G-buffer (zanth_Ambient), not the forward loop's, which holds whatever the last
// forward loop set.
const char* const kLitDeferredProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 _Color;
uniform vec4 _SpecColor;
uniform vec4 zanth_Ambient;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL R"(    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
layout(location = 1) out vec4 SV_Target1;
layout(location = 2) out vec4 SV_Target2;
layout(location = 3) out vec4 SV_Target3;
void main()
{
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    vec3 ambient = albedo.xyz * zanth_Ambient.xyz;
    SV_Target0 = vec4(albedo.xyz, 1.0);
    SV_Target1 = _SpecColor;
    SV_Target2 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 1.0);
#if defined(ZANTH_HDR_ON)
    SV_Target3 = vec4(ambient, 1.0);
#else
    SV_Target3 = vec4(exp2(-ambient), 1.0);
#endif
}
#endif
)";

constexpr float kCompareEqual = 3;

SerializedShaderFloatValue NamedValue(float value, const char* name)
{
    SerializedShaderFloatValue stored(value);
    stored.name.Init(name);
    return stored;
}
} // namespace

StoredShader MakeDeferredShadingShader()
{
    constexpr uint32_t kCubeDimension = 4;
    StoredShader shader = NamedShader(kDeferredShadingShaderName);
    shader.form.m_PropInfo.AddTextureProperty("_LightTexture0", "Cookie", NoAttributes(), "white", 2);
    shader.form.m_PropInfo.AddTextureProperty("_LightTextureB0", "Falloff", NoAttributes(), "white", 2);
    shader.form.m_PropInfo.AddTextureProperty("_ShadowMapTexture", "Shadow map", NoAttributes(), "white", 2);
    shader.form.m_PropInfo.AddFloatProperty("_SrcBlend", "Source blend", NoAttributes(), 1);
    shader.form.m_PropInfo.AddFloatProperty("_DstBlend", "Destination blend", NoAttributes(), 1);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    std::vector<std::vector<uint8_t>> blobs;

    // The light pass leaves depth, culling and stencil to the loop, which sets them per light.
    SerializedPass& lights = AddPass(subShader, "Always");
    lights.m_State.zWrite = SerializedShaderFloatValue(0);
    lights.m_State.rtBlend[0].srcBlend = NamedValue(1, "_SrcBlend");
    lights.m_State.rtBlend[0].destBlend = NamedValue(1, "_DstBlend");
    const std::vector<SubProgramBlobParameter> globals = {
        Matrix("glstate_matrix_mvp", 0),     Matrix("zanth_CameraToWorld", 4), Matrix("zanth_CameraInvProjection", 8),
        Matrix("zanth_WorldToLight", 12),    Matrix("zanth_WorldToShadow0", 16), Vector("_LightPos", 20),
        Vector("_LightDir", 21),             Vector("_LightColor", 22),        Vector("_LightShadowData", 23),
        Vector("_LightPositionRange", 24),   Vector("_ShadowOffsets0", 25),    Vector("_ShadowOffsets1", 26),
        Vector("_ShadowOffsets2", 27),       Vector("_ShadowOffsets3", 28)};
    const struct
    {
        std::vector<const char*> keywords;
        uint32_t cookieDimension;
        uint32_t shadowDimension;
    } variants[] = {
        {{"DIRECTIONAL"}, 0, 0},
        {{"DIRECTIONAL", "SHADOWS_SCREEN"}, 0, 2},
        {{"DIRECTIONAL_COOKIE"}, 2, 0},
        {{"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"}, 2, 2},
        {{"POINT"}, 0, 0},
        {{"POINT", "SHADOWS_CUBE"}, 0, kCubeDimension},
        {{"POINT_COOKIE"}, kCubeDimension, 0},
        {{"POINT_COOKIE", "SHADOWS_CUBE"}, kCubeDimension, kCubeDimension},
        {{"SPOT"}, 2, 0},
        {{"SPOT", "SHADOWS_DEPTH"}, 2, 2},
        {{"SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"}, 2, 2},
    };
    for (bool hdr : {false, true})
        for (const auto& variant : variants)
        {
            std::vector<const char*> keywords = variant.keywords;
            if (hdr)
                keywords.push_back("ZANTH_HDR_ON");
            std::vector<SubProgramBlobBinding> bindings = {SampledTexture("_CameraDepthTexture", 0),
                                                           SampledTexture("_CameraGBufferTexture0", 1),
                                                           SampledTexture("_CameraGBufferTexture2", 2),
                                                           SampledTexture("_LightTextureB0", 3)};
            if (variant.cookieDimension != 0)
                bindings.push_back(SampledTexture("_LightTexture0", 4, variant.cookieDimension));
            if (variant.shadowDimension != 0)
                bindings.push_back(SampledTexture("_ShadowMapTexture", 5, variant.shadowDimension));
            std::string code = kGLSLVersionLine;
            for (const char* keyword : keywords)
                code += std::string("#define ") + keyword + " 1\n";
            code += kDeferredLightProgramBody;
            AddVariant(lights, blobs, PassProgram{nullptr, {kChannelPosition}, globals, bindings}, code, keywords);
        }

    // The final pass touches only what the G-buffer drew: the background keeps the camera's clear.
    SerializedPass& final = AddPass(subShader, "Always");
    final.m_State.zTest = SerializedShaderFloatValue(kCompareAlways);
    final.m_State.zWrite = SerializedShaderFloatValue(0);
    final.m_State.culling = SerializedShaderFloatValue(kCullOff);
    final.m_State.stencilRef = NamedValue(128, "_StencilNonBackground");
    final.m_State.stencilReadMask = SerializedShaderFloatValue(128);
    final.m_State.stencilWriteMask = SerializedShaderFloatValue(0);
    for (SerializedStencilOp* op : {&final.m_State.stencilOp, &final.m_State.stencilOpFront, &final.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kCompareEqual);
    AddVariant(final, blobs,
               PassProgram{nullptr, {kChannelPosition}, {Matrix("glstate_matrix_mvp", 0)}, {SampledTexture("_LightBuffer", 0)}},
               ProgramWithDefines(kDeferredFinalProgramBody, {}), {});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

StoredShader MakeSampleLitDeferredShader()
{
    StoredShader shader = NamedShader(kSampleLitDeferredShaderName);
    std::vector<std::vector<uint8_t>> blobs;
    SerializedSubShader& subShader = AddSampleLitShadowedSubShader(shader, blobs);
    // Black (no reflections) unless a material asks for them.
    shader.form.m_PropInfo.AddColorProperty("_SpecColor", "Specular", NoAttributes(), 0, 0, 0, 0);
    SerializedPass& deferred = AddPass(subShader, "Deferred");
    deferred.m_State.m_Name.assign("DEFERRED");
    const PassProgram surface{nullptr,
                              {kChannelPosition, kChannelNormal, kChannelTexCoord0},
                              {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToObject", 4), Vector("_Color", 8),
                               Vector("zanth_Ambient", 9), Vector("_SpecColor", 10)},
                              {SampledTexture("_MainTex", 0)}};
    AddVariant(deferred, blobs, surface, ProgramWithDefines(kLitDeferredProgramBody, {}), {});
    AddVariant(deferred, blobs, surface, ProgramWithDefines(kLitDeferredProgramBody, {"ZANTH_HDR_ON"}), {"ZANTH_HDR_ON"});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

void AddSampleLitDeferredShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader shader = MakeSampleLitDeferredShader();
    writer.AddObject(localID, kStoredShaderClassID, shader);
}

StoredShader MakeOwnProgramShader(const char* name, const std::vector<OwnProgramPass>& passes)
{
    StoredShader shader = NamedShader(name);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    std::vector<std::vector<uint8_t>> blobs;
    for (const OwnProgramPass& own : passes)
    {
        PassProgram program{own.text, own.channels, {}, {}};
        uint32_t index = 0;
        for (const char* matrix : own.matrices)
        {
            program.globals.push_back(Matrix(matrix, index));
            index += 4;
        }
        for (const char* vector : own.vectors)
            program.globals.push_back(Vector(vector, index++));
        uint32_t unit = 0;
        for (const char* texture : own.textures)
            program.bindings.push_back(SampledTexture(texture, unit++));
        SerializedPass& pass = AddPass(subShader, own.lightMode);
        pass.m_State.zWrite = SerializedShaderFloatValue(own.depthWrite ? 1.0f : 0.0f);
        if (own.sourceBlendProperty != nullptr && own.destinationBlendProperty != nullptr)
        {
            shader.form.m_PropInfo.AddFloatProperty(own.sourceBlendProperty, own.sourceBlendProperty, NoAttributes(), 1);
            shader.form.m_PropInfo.AddFloatProperty(own.destinationBlendProperty, own.destinationBlendProperty,
                                                    NoAttributes(), 0);
            pass.m_State.rtBlend[0].srcBlend.name.Init(own.sourceBlendProperty);
            pass.m_State.rtBlend[0].destBlend.name.Init(own.destinationBlendProperty);
        }
        for (const char* keyword : own.variantKeywords)
            AddVariant(pass, blobs, program, own.text,
                       keyword != nullptr ? std::vector<const char*>{keyword} : std::vector<const char*>{});
        if (own.variantKeywords.empty())
            AddVariant(pass, blobs, program, own.text, {});
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    return shader;
}

// ---- The terrain's built-in shaders ----

const char* const kTerrainDiffuseShaderName = "Nature/Terrain/Diffuse";
const char* const kTerrainDiffuseAddPassShaderName = "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass";
const char* const kDiffuseShaderName = "Diffuse";
const char* const kStandardShaderName = "Standard";
const char* const kTerrainStandardShaderName = "Nature/Terrain/Standard";
const char* const kTerrainStandardAddPassShaderName = "Hidden/TerrainEngine/Splatmap/Standard-AddPass";
const char* const kTerrainSpecularShaderName = "Nature/Terrain/Specular";
const char* const kTerrainSpecularAddPassShaderName = "Hidden/TerrainEngine/Splatmap/Specular-AddPass";
const char* const kTerrainSpecularBaseShaderName = "Hidden/TerrainEngine/Splatmap/Specular-Base";

const char* const kTerrainSplatProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 _Splat0_ST;
uniform vec4 _Splat1_ST;
uniform vec4 _Splat2_ST;
uniform vec4 _Splat3_ST;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 zanth_AmbientSky;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec4 vs_TEXCOORD1;
out vec4 vs_TEXCOORD2;
out vec3 vs_NORMAL0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL R"(    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = vec4(in_TEXCOORD0 * _Splat0_ST.xy + _Splat0_ST.zw, in_TEXCOORD0 * _Splat1_ST.xy + _Splat1_ST.zw);
    vs_TEXCOORD2 = vec4(in_TEXCOORD0 * _Splat2_ST.xy + _Splat2_ST.zw, in_TEXCOORD0 * _Splat3_ST.xy + _Splat3_ST.zw);
}
#endif
#ifdef FRAGMENT
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
in vec2 vs_TEXCOORD0;
in vec4 vs_TEXCOORD1;
in vec4 vs_TEXCOORD2;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 weights = texture(_Control, vs_TEXCOORD0);
    vec3 albedo = weights.x * texture(_Splat0, vs_TEXCOORD1.xy).xyz + weights.y * texture(_Splat1, vs_TEXCOORD1.zw).xyz
        + weights.z * texture(_Splat2, vs_TEXCOORD2.xy).xyz + weights.w * texture(_Splat3, vs_TEXCOORD2.zw).xyz;
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    SV_Target0 = vec4(albedo * (_LightColor0.xyz * diffuse + zanth_AmbientSky.xyz), 1.0);
}
#endif
)";

// The GLSL pieces the standard and specular terrain programs share: the uniforms both read, the
// vertex stage (the splat uvs and the world position beside the world normal), the normal bent by
// the layers' normal maps in the terrain's tangent frame (u along +x, v along +z), and the light
// and half vectors.
#define ZANTH_TERRAIN_LIT_UNIFORMS \
    "uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];\n" \
    "uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];\n" \
    "uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];\n" \
    "uniform vec4 _Splat0_ST;\n" \
    "uniform vec4 _Splat1_ST;\n" \
    "uniform vec4 _Splat2_ST;\n" \
    "uniform vec4 _Splat3_ST;\n" \
    "uniform vec4 _LightColor0;\n" \
    "uniform vec4 _WorldSpaceLightPos0;\n" \
    "uniform vec4 zanth_AmbientSky;\n" \
    "uniform vec4 _WorldSpaceCameraPos;\n"

#define ZANTH_TERRAIN_LIT_VERTEX_STAGE \
    "#ifdef VERTEX\n" \
    "in vec4 in_POSITION0;\n" \
    "in vec3 in_NORMAL0;\n" \
    "in vec2 in_TEXCOORD0;\n" \
    "out vec2 vs_TEXCOORD0;\n" \
    "out vec4 vs_TEXCOORD1;\n" \
    "out vec4 vs_TEXCOORD2;\n" \
    "out vec3 vs_TEXCOORD3;\n" \
    "out vec3 vs_NORMAL0;\n" \
    "void main()\n" \
    "{\n" \
    ZANTH_SAMPLE_MVP_POSITION ZANTH_SAMPLE_WORLD_NORMAL \
    "    vs_TEXCOORD0 = in_TEXCOORD0;\n" \
    "    vs_TEXCOORD1 = vec4(in_TEXCOORD0 * _Splat0_ST.xy + _Splat0_ST.zw, in_TEXCOORD0 * _Splat1_ST.xy + _Splat1_ST.zw);\n" \
    "    vs_TEXCOORD2 = vec4(in_TEXCOORD0 * _Splat2_ST.xy + _Splat2_ST.zw, in_TEXCOORD0 * _Splat3_ST.xy + _Splat3_ST.zw);\n" \
    "    vs_TEXCOORD3 = (hlslcc_mtx4x4zanth_ObjectToWorld[0] * in_POSITION0.xxxx + hlslcc_mtx4x4zanth_ObjectToWorld[1] * in_POSITION0.yyyy\n" \
    "        + hlslcc_mtx4x4zanth_ObjectToWorld[2] * in_POSITION0.zzzz + hlslcc_mtx4x4zanth_ObjectToWorld[3]).xyz;\n" \
    "}\n" \
    "#endif\n"

#define ZANTH_TERRAIN_NORMAL_MAP_BEND \
    "    vec3 bent = weights.x * (texture(_Normal0, vs_TEXCOORD1.xy).xyz * 2.0 - 1.0)\n" \
    "        + weights.y * (texture(_Normal1, vs_TEXCOORD1.zw).xyz * 2.0 - 1.0)\n" \
    "        + weights.z * (texture(_Normal2, vs_TEXCOORD2.xy).xyz * 2.0 - 1.0)\n" \
    "        + weights.w * (texture(_Normal3, vs_TEXCOORD2.zw).xyz * 2.0 - 1.0);\n" \
    "    vec3 tangent = normalize(cross(n, vec3(0.0, 0.0, 1.0)));\n" \
    "    n = normalize(tangent * bent.x + cross(tangent, n) * bent.y + n * bent.z);\n"

#define ZANTH_TERRAIN_LIGHT_AND_HALF_VECTORS \
    "    vec3 l = _WorldSpaceLightPos0.xyz;\n" \
    "    vec3 h = l + normalize(_WorldSpaceCameraPos.xyz - vs_TEXCOORD3);\n" \
    "    h = h / max(length(h), 0.0001);\n" \
    "    float nl = max(0.0, dot(n, l));\n"

// The standard set's program: the four layers' albedo, metallic and smoothness (each layer's
// texture alpha times its _Smoothness), weighed by _Control, lit by the sun with a normalised
// Blinn-Phong lobe whose reflectance runs from 0.04 to the albedo as the surface turns metallic, plus
// the ambient on the diffuse part. With _TERRAIN_NORMAL_MAP the layers' normal maps bend the normal
// in the terrain's own tangent frame (u along +x, v along +z).
const char* const kTerrainStandardProgramBody = ZANTH_TERRAIN_LIT_UNIFORMS R"(uniform float _Metallic0;
uniform float _Metallic1;
uniform float _Metallic2;
uniform float _Metallic3;
uniform float _Smoothness0;
uniform float _Smoothness1;
uniform float _Smoothness2;
uniform float _Smoothness3;
)" ZANTH_TERRAIN_LIT_VERTEX_STAGE R"(#ifdef FRAGMENT
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
#ifdef _TERRAIN_NORMAL_MAP
uniform sampler2D _Normal0;
uniform sampler2D _Normal1;
uniform sampler2D _Normal2;
uniform sampler2D _Normal3;
#endif
in vec2 vs_TEXCOORD0;
in vec4 vs_TEXCOORD1;
in vec4 vs_TEXCOORD2;
in vec3 vs_TEXCOORD3;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 weights = texture(_Control, vs_TEXCOORD0);
    vec4 layer0 = texture(_Splat0, vs_TEXCOORD1.xy);
    vec4 layer1 = texture(_Splat1, vs_TEXCOORD1.zw);
    vec4 layer2 = texture(_Splat2, vs_TEXCOORD2.xy);
    vec4 layer3 = texture(_Splat3, vs_TEXCOORD2.zw);
    vec3 albedo = weights.x * layer0.xyz + weights.y * layer1.xyz + weights.z * layer2.xyz + weights.w * layer3.xyz;
    float metallic = dot(weights, vec4(_Metallic0, _Metallic1, _Metallic2, _Metallic3));
    float smoothness = dot(weights, vec4(layer0.w * _Smoothness0, layer1.w * _Smoothness1, layer2.w * _Smoothness2,
                                         layer3.w * _Smoothness3));
    vec3 n = normalize(vs_NORMAL0);
#ifdef _TERRAIN_NORMAL_MAP
)" ZANTH_TERRAIN_NORMAL_MAP_BEND R"(#endif
)" ZANTH_TERRAIN_LIGHT_AND_HALF_VECTORS R"(    float power = exp2(10.0 * smoothness + 1.0);
    vec3 reflectance = mix(vec3(0.04), albedo, metallic);
    vec3 diffuse = albedo * (1.0 - metallic);
    vec3 specular = reflectance * ((power + 2.0) * 0.125 * pow(max(0.0, dot(n, h)), power));
    SV_Target0 = vec4((diffuse + specular) * _LightColor0.xyz * nl + (diffuse + reflectance * metallic) * zanth_AmbientSky.xyz, 1.0);
}
#endif
)";

// The specular set's program: the four layers' colour weighed by _Control, lit by the sun and the
// ambient, with a Blinn-Phong highlight of _SpecColor whose exponent is _Shininess times 128 and
// whose strength is the layers' weighed alpha (their gloss); normal maps as the standard set's.
// Without SPLAT the one texture _MainTex (the pre-blended base map, gloss in its alpha) stands for
// the four layers.
const char* const kTerrainSpecularProgramBody = ZANTH_TERRAIN_LIT_UNIFORMS R"(uniform vec4 _SpecColor;
uniform float _Shininess;
)" ZANTH_TERRAIN_LIT_VERTEX_STAGE R"(#ifdef FRAGMENT
#ifdef SPLAT
uniform sampler2D _Control;
uniform sampler2D _Splat0;
uniform sampler2D _Splat1;
uniform sampler2D _Splat2;
uniform sampler2D _Splat3;
#else
uniform sampler2D _MainTex;
#endif
#if defined(SPLAT) && defined(_TERRAIN_NORMAL_MAP)
uniform sampler2D _Normal0;
uniform sampler2D _Normal1;
uniform sampler2D _Normal2;
uniform sampler2D _Normal3;
#endif
in vec2 vs_TEXCOORD0;
in vec4 vs_TEXCOORD1;
in vec4 vs_TEXCOORD2;
in vec3 vs_TEXCOORD3;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMAL0);
#ifdef SPLAT
    vec4 weights = texture(_Control, vs_TEXCOORD0);
    vec4 colour = weights.x * texture(_Splat0, vs_TEXCOORD1.xy) + weights.y * texture(_Splat1, vs_TEXCOORD1.zw)
        + weights.z * texture(_Splat2, vs_TEXCOORD2.xy) + weights.w * texture(_Splat3, vs_TEXCOORD2.zw);
#ifdef _TERRAIN_NORMAL_MAP
)" ZANTH_TERRAIN_NORMAL_MAP_BEND R"(#endif
#else
    vec4 colour = texture(_MainTex, vs_TEXCOORD0);
#endif
)" ZANTH_TERRAIN_LIGHT_AND_HALF_VECTORS R"(    float highlight = nl > 0.0 ? pow(max(0.0, dot(n, h)), _Shininess * 128.0) * colour.w : 0.0;
    SV_Target0 = vec4(colour.xyz * (_LightColor0.xyz * nl + zanth_AmbientSky.xyz) + _LightColor0.xyz * _SpecColor.xyz * highlight, 1.0);
}
#endif
)";

namespace
{
constexpr const char* kSplatLayerTextures[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
constexpr const char* kSplatNormalTextures[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
constexpr const char* kSplatMetallics[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
constexpr const char* kSplatSmoothnesses[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};

enum class TerrainLighting
{
    kDiffuse,
    kStandard,
    kSpecular,
};

// The uniforms every terrain program reads, in its constant buffer's order.
std::vector<SubProgramBlobParameter> TerrainGlobals(TerrainLighting lighting)
{
    std::vector<SubProgramBlobParameter> globals{Matrix("glstate_matrix_mvp", 0),      Matrix("zanth_WorldToObject", 4),
                                                 Vector("_Splat0_ST", 8),             Vector("_Splat1_ST", 9),
                                                 Vector("_Splat2_ST", 10),            Vector("_Splat3_ST", 11),
                                                 Vector("_LightColor0", 12),          Vector("_WorldSpaceLightPos0", 13),
                                                 Vector("zanth_AmbientSky", 14)};
    if (lighting == TerrainLighting::kDiffuse)
        return globals;
    globals.push_back(Matrix("zanth_ObjectToWorld", 15));
    globals.push_back(Vector("_WorldSpaceCameraPos", 19));
    uint32_t index = 20;
    if (lighting == TerrainLighting::kStandard)
    {
        for (const char* const* names : {kSplatMetallics, kSplatSmoothnesses})
            for (int i = 0; i < 4; ++i)
                globals.push_back(Scalar(names[i], index++));
    }
    else
    {
        globals.push_back(Vector("_SpecColor", index++));
        globals.push_back(Scalar("_Shininess", index++));
    }
    return globals;
}

// The textures a splat variant samples, unit by unit: the control map, the four layers and, with
// the normal-map keyword, the four normal maps.
std::vector<SubProgramBlobBinding> SplatBindings(bool normalMaps)
{
    std::vector<SubProgramBlobBinding> bindings{SampledTexture("_Control", 0)};
    for (uint32_t i = 0; i < 4; ++i)
        bindings.push_back(SampledTexture(kSplatLayerTextures[i], i + 1));
    if (normalMaps)
        for (uint32_t i = 0; i < 4; ++i)
            bindings.push_back(SampledTexture(kSplatNormalTextures[i], i + 5));
    return bindings;
}

// Every splat shader draws four layers weighed by the pass's control map under the sun and the
// ambient; the add pass adds its share over the first pass's picture, so a texel's weights across
// all passes sum to one and the lighting stays linear in them. The standard and specular sets also
// carry a variant for layers with normal maps.
StoredShader MakeTerrainSplatShader(const char* name, const char* queue, bool additive, TerrainLighting lighting)
{
    StoredShader shader = NamedShader(name);
    SerializedProperties& properties = shader.form.m_PropInfo;
    properties.AddTextureProperty("_Control", "Control (RGBA)", NoAttributes(), "red", 2);
    for (const char* layer : kSplatLayerTextures)
        properties.AddTextureProperty(layer, layer, NoAttributes(), "white", 2);
    // The base map's texture, so that a first pass material carries it as the terrain asks.
    properties.AddTextureProperty("_MainTex", "BaseMap (RGB)", NoAttributes(), "white", 2);
    if (lighting != TerrainLighting::kDiffuse)
        for (const char* normal : kSplatNormalTextures)
            properties.AddTextureProperty(normal, normal, NoAttributes(), "bump", 2);
    if (lighting == TerrainLighting::kStandard)
    {
        for (const char* metallic : kSplatMetallics)
            properties.AddFloatProperty(metallic, metallic, NoAttributes(), 0.0f);
        for (const char* smoothness : kSplatSmoothnesses)
            properties.AddFloatProperty(smoothness, smoothness, NoAttributes(), 0.0f);
    }
    else if (lighting == TerrainLighting::kSpecular)
    {
        properties.AddColorProperty("_SpecColor", "Specular Color", NoAttributes(), 0.5f, 0.5f, 0.5f, 1.0f);
        properties.AddFloatProperty("_Shininess", "Shininess", NoAttributes(), 0.078125f);
    }
    const std::vector<uint32_t> channels{kChannelPosition, kChannelNormal, kChannelTexCoord0};
    SerializedPass* pass = nullptr;
    if (lighting == TerrainLighting::kDiffuse)
        pass = &AddPassWithProgram(shader, "ForwardBase",
                                   PassProgram{kTerrainSplatProgramText, channels, TerrainGlobals(lighting), SplatBindings(false)});
    else
    {
        const bool standard = lighting == TerrainLighting::kStandard;
        const char* body = standard ? kTerrainStandardProgramBody : kTerrainSpecularProgramBody;
        SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
        pass = &AddPass(subShader, "ForwardBase");
        std::vector<std::vector<uint8_t>> blobs;
        // The specular program also draws the base map; its splat variants say so.
        AddVariant(*pass, blobs, PassProgram{body, channels, TerrainGlobals(lighting), SplatBindings(false)},
                   standard ? ProgramWithDefines(body, {}) : ProgramWithDefines(body, {"SPLAT"}), {});
        AddVariant(*pass, blobs, PassProgram{body, channels, TerrainGlobals(lighting), SplatBindings(true)},
                   standard ? ProgramWithDefines(body, {"_TERRAIN_NORMAL_MAP"})
                            : ProgramWithDefines(body, {"SPLAT", "_TERRAIN_NORMAL_MAP"}),
                   {"_TERRAIN_NORMAL_MAP"});
        shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    }
    if (additive)
    {
        // Alpha blends as the colour does, so that a device without separate alpha blending keeps the pass.
        constexpr float kBlendOne = 1;
        SerializedShaderRTBlendState& blend = pass->m_State.rtBlend[0];
        for (SerializedShaderFloatValue* value : {&blend.srcBlend, &blend.destBlend, &blend.srcBlendAlpha, &blend.destBlendAlpha})
            *value = SerializedShaderFloatValue(kBlendOne);
        pass->m_State.zWrite = SerializedShaderFloatValue(0);
    }
    SerializedSubShader& subShader = shader.form.m_SubShaders[0];
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    subShader.m_Tags.tags[kTagQueue] = ShaderTagNameToID(queue);
    return shader;
}

SerializedShaderDependency NamedDependency(const char* from, const char* to)
{
    SerializedShaderDependency dependency;
    dependency.from.assign(from);
    dependency.to.assign(to);
    return dependency;
}

// A first pass that names its add pass and base-map shader, both beside it in the built-in resources.
StoredShader MakeTerrainFirstPassShader(const char* name, TerrainLighting lighting, const char* addPass,
                                        int64_t addPassLocalID, const char* baseMap, int64_t baseMapLocalID)
{
    // The terrain draws before the scene's other opaque geometry, each add pass after the first.
    StoredShader shader = MakeTerrainSplatShader(name, "Geometry-100", false, lighting);
    shader.form.m_Dependencies.push_back(NamedDependency("AddPassShader", addPass));
    shader.form.m_Dependencies.push_back(NamedDependency("BaseMapShader", baseMap));
    shader.dependencies.push_back(StoredShaderReference{0, addPassLocalID});
    shader.dependencies.push_back(StoredShaderReference{0, baseMapLocalID});
    return shader;
}
} // namespace

StoredShader MakeTerrainDiffuseShader()
{
    return MakeTerrainFirstPassShader(kTerrainDiffuseShaderName, TerrainLighting::kDiffuse, kTerrainDiffuseAddPassShaderName,
                                      kTerrainDiffuseAddPassShaderLocalID, kDiffuseShaderName, kDiffuseShaderLocalID);
}

StoredShader MakeTerrainDiffuseAddPassShader()
{
    return MakeTerrainSplatShader(kTerrainDiffuseAddPassShaderName, "Geometry-99", true, TerrainLighting::kDiffuse);
}

StoredShader MakeTerrainStandardShader()
{
    return MakeTerrainFirstPassShader(kTerrainStandardShaderName, TerrainLighting::kStandard,
                                      kTerrainStandardAddPassShaderName, kTerrainStandardAddPassShaderLocalID,
                                      kDiffuseShaderName, kDiffuseShaderLocalID);
}

StoredShader MakeTerrainStandardAddPassShader()
{
    return MakeTerrainSplatShader(kTerrainStandardAddPassShaderName, "Geometry-99", true, TerrainLighting::kStandard);
}

StoredShader MakeTerrainSpecularShader()
{
    return MakeTerrainFirstPassShader(kTerrainSpecularShaderName, TerrainLighting::kSpecular,
                                      kTerrainSpecularAddPassShaderName, kTerrainSpecularAddPassShaderLocalID,
                                      kTerrainSpecularBaseShaderName, kTerrainSpecularBaseShaderLocalID);
}

StoredShader MakeTerrainSpecularAddPassShader()
{
    return MakeTerrainSplatShader(kTerrainSpecularAddPassShaderName, "Geometry-99", true, TerrainLighting::kSpecular);
}

StoredShader MakeTerrainSpecularBaseShader()
{
    StoredShader shader = NamedShader(kTerrainSpecularBaseShaderName);
    SerializedProperties& properties = shader.form.m_PropInfo;
    properties.AddTextureProperty("_MainTex", "Base (RGB) Gloss (A)", NoAttributes(), "white", 2);
    properties.AddColorProperty("_SpecColor", "Specular Color", NoAttributes(), 0.5f, 0.5f, 0.5f, 1.0f);
    properties.AddFloatProperty("_Shininess", "Shininess", NoAttributes(), 0.078125f);
    SerializedPass& pass = AddPass(shader.form.m_SubShaders.emplace_back(), "ForwardBase");
    std::vector<std::vector<uint8_t>> blobs;
    const PassProgram program{kTerrainSpecularProgramBody,
                              {kChannelPosition, kChannelNormal, kChannelTexCoord0},
                              TerrainGlobals(TerrainLighting::kSpecular),
                              {SampledTexture("_MainTex", 0)}};
    AddVariant(pass, blobs, program, ProgramWithDefines(kTerrainSpecularProgramBody, {}), {});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    SerializedSubShader& subShader = shader.form.m_SubShaders[0];
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    return shader;
}

// ---- The terrain's detail shaders ----

const char* const kDetailBillboardShaderName = "Hidden/TerrainEngine/Details/BillboardWavingDoublePass";
const char* const kDetailVertexLitShaderName = "Hidden/TerrainEngine/Details/Vertexlit";
const char* const kDetailWavingShaderName = "Hidden/TerrainEngine/Details/WavingDoublePass";

// The detail objects' program: the atlas texture times the vertex colour, under the sun and the
// ambient, cut out below _Cutoff and faded out towards the detail distance. Vertices of weight
// (colour alpha) above 0 sway along x and z with the grass wave of _WaveAndDistance (time, speed,
// amount), tinted towards _WavingTint as they sway. With BILLBOARD the positions are ground points
// and the tangent's x and y span the quad along the camera's right and up.
const char* const kDetailProgramBody = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 _WaveAndDistance;
uniform vec4 _CameraPosition;
uniform vec4 _WavingTint;
uniform vec4 _CameraRight;
uniform vec4 _CameraUp;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 zanth_AmbientSky;
uniform float _Cutoff;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
#ifdef BILLBOARD
in vec4 in_TANGENT0;
#endif
out vec2 vs_TEXCOORD0;
out vec4 vs_COLOR0;
out vec3 vs_NORMAL0;
void main()
{
    vec4 position = in_POSITION0;
#ifdef BILLBOARD
    position.xyz += _CameraRight.xyz * in_TANGENT0.x + _CameraUp.xyz * in_TANGENT0.y;
#endif
    float sway = sin(_WaveAndDistance.x * _WaveAndDistance.y * 6.2831853 + (position.x + position.z) * 0.1);
    float weight = in_COLOR0.w * _WaveAndDistance.z;
    position.xz += vec2(sway, sway * 0.5) * weight * 0.1;
    vec3 offset = position.xyz - _CameraPosition.xyz;
    float fade = clamp(2.0 * (_WaveAndDistance.w - dot(offset, offset)) * _CameraPosition.w, 0.0, 1.0);
    vec3 tint = mix(vec3(1.0), _WavingTint.xyz, clamp(weight * (0.5 + 0.5 * sway), 0.0, 1.0) * _WavingTint.w);
    vs_COLOR0 = vec4(in_COLOR0.xyz * tint, fade);
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * position.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * position.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * position.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
)" ZANTH_SAMPLE_WORLD_NORMAL R"(}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
in vec4 vs_COLOR0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    if (texel.w * vs_COLOR0.w < _Cutoff)
        discard;
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    SV_Target0 = vec4(texel.xyz * vs_COLOR0.xyz * (_LightColor0.xyz * diffuse + zanth_AmbientSky.xyz), 1.0);
}
#endif
)";

namespace
{
// Both faces of every object are drawn: a grass quad or a turned mesh is seen from either side.
StoredShader MakeDetailShader(const char* name, bool billboard)
{
    StoredShader shader = NamedShader(name);
    SerializedProperties& properties = shader.form.m_PropInfo;
    properties.AddTextureProperty("_MainTex", "Base (RGB) Alpha (A)", NoAttributes(), "white", 2);
    properties.AddFloatProperty("_Cutoff", "Cutoff", NoAttributes(), 0.5f);
    std::vector<uint32_t> channels{kChannelPosition, kChannelNormal, kChannelColor, kChannelTexCoord0};
    if (billboard)
        channels.push_back(kChannelTangent);
    const PassProgram program{kDetailProgramBody,
                              channels,
                              {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToObject", 4),
                               Vector("_WaveAndDistance", 8), Vector("_CameraPosition", 9), Vector("_WavingTint", 10),
                               Vector("_CameraRight", 11), Vector("_CameraUp", 12), Vector("_LightColor0", 13),
                               Vector("_WorldSpaceLightPos0", 14), Vector("zanth_AmbientSky", 15), Scalar("_Cutoff", 16)},
                              {SampledTexture("_MainTex", 0)}};
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddPass(subShader, "ForwardBase");
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    std::vector<std::vector<uint8_t>> blobs;
    AddVariant(pass, blobs, program,
               billboard ? ProgramWithDefines(kDetailProgramBody, {"BILLBOARD"}) : ProgramWithDefines(kDetailProgramBody, {}), {});
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Grass");
    subShader.m_Tags.tags[kTagQueue] = ShaderTagNameToID("Geometry+200");
    return shader;
}
} // namespace

StoredShader MakeDetailBillboardShader()
{
    return MakeDetailShader(kDetailBillboardShaderName, true);
}

StoredShader MakeDetailVertexLitShader()
{
    return MakeDetailShader(kDetailVertexLitShaderName, false);
}

StoredShader MakeDetailWavingShader()
{
    return MakeDetailShader(kDetailWavingShaderName, false);
}

const char* const kTreeBillboardShaderName = "Hidden/TerrainEngine/BillboardTree";
const char* const kSampleTreeShaderName = "Sample/Tree";
const char* const kSampleTreeImposterShaderName = "Hidden/Sample/TreeImposter";

// Far trees: every vertex stands at its tree's position and moves out along the imposter camera's
// right and up by its corner's half width and height (second texture coordinates); the atlas
// column is the first coordinate's x, the row 0 below the tree and 1 above it (the sign of the
// square's half side). The atlas's background, alpha 0, is cut out.
const char* const kTreeBillboardProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 _TreeBillboardCameraRight;
uniform vec4 _TreeBillboardCameraUp;
uniform vec4 _TreeBillboardCameraFront;
uniform vec4 _TreeBillboardCameraPos;
uniform vec4 _TreeBillboardDistances;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
in vec2 in_TEXCOORD1;
out vec4 vs_COLOR0;
out vec2 vs_TEXCOORD0;
void main()
{
    vec4 position = in_POSITION0;
    position.xyz += _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y;
    vec3 offset = in_POSITION0.xyz - _TreeBillboardCameraPos.xyz;
    float visible = dot(offset.xz, offset.xz) <= _TreeBillboardDistances.x ? 1.0 : 0.0;
    vs_COLOR0 = vec4(in_COLOR0.xyz, in_COLOR0.w * visible);
    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0);
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * position.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * position.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * position.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec4 vs_COLOR0;
in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    if (texel.w * vs_COLOR0.w < 0.5)
        discard;
    SV_Target0 = vec4(texel.xyz * vs_COLOR0.xyz, 1.0);
}
#endif
)";

// Near mesh trees and their imposters: the mesh scaled by _TreeInstanceScale, bent by
// _TerrainEngineBendTree and pressed towards the plane of _SquashPlaneNormal as _SquashAmount
// falls, coloured _Color times _TreeInstanceColor under the sun and the ambient, opaque. The
// imposter pass runs with identity bend, unit scale and white instance colour.
// ProgramWithDefines puts the version line first, above the variant's defines.
const char* const kSampleTreeProgramText = R"(uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 hlslcc_mtx4x4_TerrainEngineBendTree[4];
uniform vec4 _TreeInstanceScale;
uniform vec4 _TreeInstanceColor;
uniform vec4 _SquashPlaneNormal;
uniform float _SquashAmount;
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 zanth_AmbientSky;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
out vec3 vs_NORMAL0;
void main()
{
#ifdef IMPOSTER
    vec4 position = in_POSITION0;
#else
    vec4 scaled = vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0);
    vec4 position = hlslcc_mtx4x4_TerrainEngineBendTree[0] * scaled.xxxx + hlslcc_mtx4x4_TerrainEngineBendTree[1] * scaled.yyyy
        + hlslcc_mtx4x4_TerrainEngineBendTree[2] * scaled.zzzz + hlslcc_mtx4x4_TerrainEngineBendTree[3] * scaled.wwww;
    float planeDistance = dot(_SquashPlaneNormal.xyz, position.xyz) + _SquashPlaneNormal.w;
    position.xyz -= _SquashPlaneNormal.xyz * planeDistance * (1.0 - _SquashAmount);
#endif
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * position.xxxx + hlslcc_mtx4x4glstate_matrix_mvp[1] * position.yyyy
        + hlslcc_mtx4x4glstate_matrix_mvp[2] * position.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];
)" ZANTH_SAMPLE_WORLD_NORMAL R"(}
#endif
#ifdef FRAGMENT
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
#ifdef IMPOSTER
    vec3 tint = _Color.xyz;
#else
    vec3 tint = _Color.xyz * _TreeInstanceColor.xyz;
#endif
    SV_Target0 = vec4(tint * (_LightColor0.xyz * diffuse + zanth_AmbientSky.xyz), 1.0);
}
#endif
)";

namespace
{
StoredShader MakeSampleTreeShaderNamed(const char* name, bool imposter)
{
    StoredShader shader = NamedShader(name);
    SerializedProperties& properties = shader.form.m_PropInfo;
    properties.AddColorProperty("_Color", "Main Color", NoAttributes(), 1, 1, 1, 1);
    properties.AddFloatProperty("_Cutoff", "Alpha cutoff", NoAttributes(), 0.5f);
    const PassProgram program{kSampleTreeProgramText,
                              {kChannelPosition, kChannelNormal},
                              {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToObject", 4),
                               Matrix("_TerrainEngineBendTree", 8), Vector("_TreeInstanceScale", 12),
                               Vector("_TreeInstanceColor", 13), Vector("_SquashPlaneNormal", 14), Scalar("_SquashAmount", 15),
                               Vector("_Color", 16), Vector("_LightColor0", 17), Vector("_WorldSpaceLightPos0", 18),
                               Vector("zanth_AmbientSky", 19)},
                              {}};
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddPass(subShader, "ForwardBase");
    std::vector<std::vector<uint8_t>> blobs;
    AddVariant(pass, blobs, program,
               imposter ? ProgramWithDefines(kSampleTreeProgramText, {"IMPOSTER"}) : ProgramWithDefines(kSampleTreeProgramText, {}),
               {});
    if (!imposter)
    {
        // Mesh trees cast their shadows from the same scaled, bent and squashed places they draw at;
        // the colour the caster leaves is never read.
        SerializedPass& caster = AddPass(subShader, "ShadowCaster");
        caster.m_State.m_Name.assign("SHADOWCASTER");
        AddVariant(caster, blobs, program, ProgramWithDefines(kSampleTreeProgramText, {}), {});
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData(blobs));
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    return shader;
}
} // namespace

StoredShader MakeTreeBillboardShader()
{
    StoredShader shader = NamedShader(kTreeBillboardShaderName);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Base (RGB) Alpha (A)", NoAttributes(), "white", 2);
    SerializedPass& pass = AddPassWithProgram(
        shader, "ForwardBase",
        PassProgram{kTreeBillboardProgramText,
                    {kChannelPosition, kChannelColor, kChannelTexCoord0, kChannelTexCoord1},
                    {Matrix("glstate_matrix_mvp", 0), Vector("_TreeBillboardCameraRight", 4), Vector("_TreeBillboardCameraUp", 5),
                     Vector("_TreeBillboardCameraFront", 6), Vector("_TreeBillboardCameraPos", 7),
                     Vector("_TreeBillboardDistances", 8)},
                    {SampledTexture("_MainTex", 0)}});
    pass.m_State.culling = SerializedShaderFloatValue(kCullOff);
    shader.form.m_SubShaders[0].m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("TreeBillboard");
    return shader;
}

StoredShader MakeSampleTreeShader()
{
    StoredShader shader = MakeSampleTreeShaderNamed(kSampleTreeShaderName, false);
    shader.form.m_Dependencies.push_back(NamedDependency("BillboardShader", kSampleTreeImposterShaderName));
    shader.dependencies.push_back(StoredShaderReference{0, kSampleTreeImposterShaderLocalID});
    return shader;
}

StoredShader MakeSampleTreeImposterShader()
{
    return MakeSampleTreeShaderNamed(kSampleTreeImposterShaderName, true);
}

namespace
{
StoredShader MakeSampleLitShaderNamed(const char* name)
{
    StoredShader shader = MakeSampleLitShader();
    shader.name.assign(name);
    shader.form.m_Name.assign(name);
    return shader;
}
} // namespace

StoredShader MakeDiffuseShader()
{
    return MakeSampleLitShaderNamed(kDiffuseShaderName);
}

StoredShader MakeStandardShader()
{
    return MakeSampleLitShaderNamed(kStandardShaderName);
}

const HiddenShaderEntry kAlwaysIncludedShaders[] = {
    {kDiffuseShaderName, kDiffuseShaderLocalID, &MakeDiffuseShader},
    {kTerrainDiffuseShaderName, kTerrainDiffuseShaderLocalID, &MakeTerrainDiffuseShader},
    {kTerrainDiffuseAddPassShaderName, kTerrainDiffuseAddPassShaderLocalID, &MakeTerrainDiffuseAddPassShader},
    {kTerrainStandardShaderName, kTerrainStandardShaderLocalID, &MakeTerrainStandardShader},
    {kTerrainStandardAddPassShaderName, kTerrainStandardAddPassShaderLocalID, &MakeTerrainStandardAddPassShader},
    {kTerrainSpecularShaderName, kTerrainSpecularShaderLocalID, &MakeTerrainSpecularShader},
    {kTerrainSpecularAddPassShaderName, kTerrainSpecularAddPassShaderLocalID, &MakeTerrainSpecularAddPassShader},
    {kTerrainSpecularBaseShaderName, kTerrainSpecularBaseShaderLocalID, &MakeTerrainSpecularBaseShader},
    {kDetailBillboardShaderName, kDetailBillboardShaderLocalID, &MakeDetailBillboardShader},
    {kDetailVertexLitShaderName, kDetailVertexLitShaderLocalID, &MakeDetailVertexLitShader},
    {kDetailWavingShaderName, kDetailWavingShaderLocalID, &MakeDetailWavingShader},
    {kUnlitColorShaderName, kUnlitColorShaderLocalID, &MakeUnlitColorShader},
    {kSampleTreeShaderName, kSampleTreeShaderLocalID, &MakeSampleTreeShader},
    {kSampleTreeImposterShaderName, kSampleTreeImposterShaderLocalID, &MakeSampleTreeImposterShader},
    {kStandardShaderName, kStandardShaderLocalID, &MakeStandardShader},
};
const int kAlwaysIncludedShaderCount = sizeof(kAlwaysIncludedShaders) / sizeof(kAlwaysIncludedShaders[0]);
