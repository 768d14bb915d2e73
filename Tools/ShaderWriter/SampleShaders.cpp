#include "Tools/ShaderWriter/SampleShaders.h"

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"

#include <string>
#include <vector>

// Every program here places its positions by the model-view-projection matrix the same way.
#define ZANTH_SAMPLE_MVP_POSITION                                                                                  \
    "    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.xxxx + "                                  \
    "hlslcc_mtx4x4glstate_matrix_mvp[1] * in_POSITION0.yyyy\n"                                                     \
    "        + hlslcc_mtx4x4glstate_matrix_mvp[2] * in_POSITION0.zzzz + hlslcc_mtx4x4glstate_matrix_mvp[3];\n"

// The fragment stage of the programs that draw their interpolated vertex colour.
#define ZANTH_SAMPLE_VERTEX_COLOR_FRAGMENT                                                                         \
    "#ifdef FRAGMENT\nin vec4 vs_COLOR0;\nlayout(location = 0) out vec4 SV_Target0;\nvoid main()\n{\n"          \
    "    SV_Target0 = vs_COLOR0;\n}\n#endif\n"

const char* const kSampleLitShaderName = "Sample/Lit";

const char* const kSampleLitProgramText = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
uniform vec4 hlslcc_mtx4x4zanth_WorldToObject[4];
uniform vec4 _Color;
uniform vec4 _LightColor0;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 zanth_AmbientSky;
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_NORMAL0 = vec3(dot(hlslcc_mtx4x4zanth_WorldToObject[0].xyz, in_NORMAL0),
                      dot(hlslcc_mtx4x4zanth_WorldToObject[1].xyz, in_NORMAL0),
                      dot(hlslcc_mtx4x4zanth_WorldToObject[2].xyz, in_NORMAL0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 vs_TEXCOORD0;
in vec3 vs_NORMAL0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    float diffuse = max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz));
    vec4 albedo = texture(_MainTex, vs_TEXCOORD0) * _Color;
    SV_Target0 = vec4(albedo.xyz * (_LightColor0.xyz * diffuse + zanth_AmbientSky.xyz), albedo.w);
}
#endif
)";

namespace
{
const char* const kErrorShaderName = "Hidden/InternalErrorShader";
const char* const kClearShaderName = "Hidden/InternalClear";
const char* const kColoredShaderName = "Hidden/Internal-Colored";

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
};

// Render-state codes as the device reads them.
constexpr float kCompareAlways = 8;
constexpr float kCompareLessEqual = 4;
constexpr float kCullOff = 0;
constexpr float kCullBack = 2;
constexpr float kBlendSourceAlpha = 5;
constexpr float kBlendOneMinusSourceAlpha = 10;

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
    // Both stages name one blob per variant; the device takes the vertex stage's program for both.
    pass.m_ProgramMask = (1u << kSerializedStageVertex) | (1u << kSerializedStageFragment);
    return pass;
}

// One variant of the pass: its blob appended to the shader's blobs, selected by the keywords.
void AddVariant(SerializedPass& pass, std::vector<std::vector<uint8_t>>& blobs, const PassProgram& program,
                const std::string& code, const std::vector<const char*>& keywords)
{
    const uint32_t blobIndex = static_cast<uint32_t>(blobs.size());
    blobs.push_back(WriteSubProgramBlob(DescribeBlob(program, code, keywords)));
    for (int stage : {kSerializedStageVertex, kSerializedStageFragment})
    {
        SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        subProgram.m_BlobIndex = blobIndex;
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

SerializedPass& AddPassWithProgram(StoredShader& shader, const char* lightMode, const PassProgram& program)
{
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddPass(subShader, lightMode);
    std::vector<std::vector<uint8_t>> blobs;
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
    StoredShader shader = NamedShader("Hidden/Internal-StencilWrite");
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

StoredShader MakeSampleLitShader()
{
    StoredShader shader = NamedShader(kSampleLitShaderName);
    shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Albedo", NoAttributes(), "white", 2);
    AddPassWithProgram(shader, "ForwardBase",
                       PassProgram{kSampleLitProgramText,
                                   {kChannelPosition, kChannelNormal, kChannelTexCoord0},
                                   {Matrix("glstate_matrix_mvp", 0), Matrix("zanth_WorldToObject", 4),
                                    Vector("_Color", 8), Vector("_LightColor0", 9),
                                    Vector("_WorldSpaceLightPos0", 10), Vector("zanth_AmbientSky", 11)},
                                   {SampledTexture("_MainTex", 0)}});
    SerializedSubShader& subShader = shader.form.m_SubShaders[0];
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    subShader.m_Passes[0].m_State.m_Name.assign("FORWARD");
    return shader;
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
    {"Hidden/BlitCopy", kBlitCopyShaderLocalID},
    {"Hidden/BlitCopyDepth", kBlitCopyDepthShaderLocalID},
    {"Hidden/CubeBlend", kCubeBlendShaderLocalID},
    {"Hidden/CubeCopy", kCubeCopyShaderLocalID},
    {"Hidden/CubeBlur", kCubeBlurShaderLocalID},
    {"Hidden/Internal-ScreenSpaceShadows", kScreenSpaceShadowShaderLocalID},
    {"Hidden/Internal-StencilWrite", kStencilWriteShaderLocalID},
    {"Hidden/Internal-MotionVectors", kMotionVectorsShaderLocalID},
    {"Hidden/Internal-DepthNormalsTexture", kDepthNormalsShaderLocalID},
    {"Hidden/Internal-CombineDepthNormals", kCombineDepthNormalsShaderLocalID},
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
    return MakeCubeFaceShader(kHiddenShaders[2].name, kCubeBlendProgramText, {Scalar("_Level", 4), Scalar("_value", 5)},
                              {SampledTexture("_TexA", 0, kTextureDimensionCube),
                               SampledTexture("_TexB", 1, kTextureDimensionCube)});
}

StoredShader MakeCubeCopyShader()
{
    return MakeCubeFaceShader(kHiddenShaders[3].name, kCubeCopyProgramText, {Scalar("_Level", 4)},
                              {SampledTexture("_MainTex", 0, kTextureDimensionCube)});
}

StoredShader MakeCubeBlurShader()
{
    return MakeCubeFaceShader(kHiddenShaders[4].name, kCubeBlurProgramText,
                              {Scalar("_Level", 4), Scalar("_Texel", 5), Scalar("_Scale", 6), Scalar("_Radius", 7)},
                              {SampledTexture("_MainTex", 0, kTextureDimensionCube)});
}

StoredShader MakeBlitCopyShader()
{
    return MakeScreenCopyShader(kHiddenShaders[0].name, kBlitCopyProgramText, false);
}

StoredShader MakeBlitCopyDepthShader()
{
    return MakeScreenCopyShader(kHiddenShaders[1].name, kBlitCopyDepthProgramText, true);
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
    StoredShader blitCopy = MakeBlitCopyShader();
    StoredShader blitCopyDepth = MakeBlitCopyDepthShader();
    StoredShader cubeBlend = MakeCubeBlendShader();
    StoredShader cubeCopy = MakeCubeCopyShader();
    StoredShader cubeBlur = MakeCubeBlurShader();
    writer.AddObject(kErrorShaderLocalID, kStoredShaderClassID, error);
    writer.AddObject(kClearShaderLocalID, kStoredShaderClassID, clear);
    writer.AddObject(kColoredShaderLocalID, kStoredShaderClassID, colored);
    writer.AddObject(kBlitCopyShaderLocalID, kStoredShaderClassID, blitCopy);
    writer.AddObject(kBlitCopyDepthShaderLocalID, kStoredShaderClassID, blitCopyDepth);
    writer.AddObject(kCubeBlendShaderLocalID, kStoredShaderClassID, cubeBlend);
    writer.AddObject(kCubeCopyShaderLocalID, kStoredShaderClassID, cubeCopy);
    writer.AddObject(kCubeBlurShaderLocalID, kStoredShaderClassID, cubeBlur);
    StoredShader screenSpaceShadows = MakeScreenSpaceShadowShader();
    writer.AddObject(kScreenSpaceShadowShaderLocalID, kStoredShaderClassID, screenSpaceShadows);
    StoredShader stencilWrite = MakeStencilWriteShader();
    writer.AddObject(kStencilWriteShaderLocalID, kStoredShaderClassID, stencilWrite);
    StoredShader sixSidedSky = MakeSixSidedSkyShader();
    writer.AddObject(kSixSidedSkyShaderLocalID, kStoredShaderClassID, sixSidedSky);
    StoredShader motionVectors = MakeMotionVectorsShader();
    writer.AddObject(kMotionVectorsShaderLocalID, kStoredShaderClassID, motionVectors);
    StoredShader depthNormals = MakeDepthNormalsShader();
    writer.AddObject(kDepthNormalsShaderLocalID, kStoredShaderClassID, depthNormals);
    StoredShader combineDepthNormals = MakeCombineDepthNormalsShader();
    writer.AddObject(kCombineDepthNormalsShaderLocalID, kStoredShaderClassID, combineDepthNormals);
    return writer.WriteToPath(path.c_str());
}

void AddSampleLitShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader lit = MakeSampleLitShader();
    writer.AddObject(localID, kStoredShaderClassID, lit);
}

const char* const kSampleLitShadowedShaderName = "Sample/LitShadowed";
const char* const kScreenSpaceShadowShaderName = "Hidden/Internal-ScreenSpaceShadows";
const char* const kMotionVectorsShaderName = "Hidden/Internal-MotionVectors";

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
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
out vec4 vs_SHADOWCOORD;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_NORMAL0 = vec3(dot(hlslcc_mtx4x4zanth_WorldToObject[0].xyz, in_NORMAL0),
                      dot(hlslcc_mtx4x4zanth_WorldToObject[1].xyz, in_NORMAL0),
                      dot(hlslcc_mtx4x4zanth_WorldToObject[2].xyz, in_NORMAL0));
    vs_TEXCOORD0 = in_TEXCOORD0;
#if defined(SHADOWS_DEPTH)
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
void main()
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
}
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
#ifdef VERTEX
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec2 in_TEXCOORD0;
out vec2 vs_TEXCOORD0;
out vec3 vs_NORMAL0;
out vec3 vs_WORLD;
out vec4 vs_LIGHTCOORD;
out vec4 vs_SHADOWCOORD;
void main()
{
)" ZANTH_SAMPLE_MVP_POSITION R"(    vs_NORMAL0 = vec3(dot(hlslcc_mtx4x4zanth_WorldToObject[0].xyz, in_NORMAL0),
                      dot(hlslcc_mtx4x4zanth_WorldToObject[1].xyz, in_NORMAL0),
                      dot(hlslcc_mtx4x4zanth_WorldToObject[2].xyz, in_NORMAL0));
    vs_TEXCOORD0 = in_TEXCOORD0;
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
void main()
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
}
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

StoredShader MakeSampleLitShadowedShader()
{
    StoredShader shader = NamedShader(kSampleLitShadowedShaderName);
    shader.form.m_PropInfo.AddColorProperty("_Color", "Color", NoAttributes(), 1, 1, 1, 1);
    shader.form.m_PropInfo.AddTextureProperty("_MainTex", "Albedo", NoAttributes(), "white", 2);
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    std::vector<std::vector<uint8_t>> blobs;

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
    AddVariant(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {}), {});
    AddVariant(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {"SHADOWS_DEPTH"}),
               {"SHADOWS_DEPTH"});
    AddVariant(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {"SHADOWS_DEPTH", "SHADOWS_SOFT"}),
               {"SHADOWS_DEPTH", "SHADOWS_SOFT"});
    AddVariant(base, blobs, lit, ProgramWithDefines(kSampleLitShadowedProgramBody, {"SHADOWS_SCREEN"}),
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
    AddVariant(add, blobs, pointAdd, ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"POINT"}), {"POINT"});
    AddVariant(add, blobs, spotAdd, ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"SPOT"}), {"SPOT"});
    AddVariant(add, blobs, pointShadowedAdd,
               ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"POINT", "SHADOWS_CUBE"}), {"POINT", "SHADOWS_CUBE"});
    AddVariant(add, blobs, spotAdd, ProgramWithDefines(kSampleLitShadowedAddProgramBody, {"SPOT", "SHADOWS_DEPTH"}),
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
    StoredShader shader = NamedShader(kHiddenShaders[6].name);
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
    StoredShader shader = NamedShader(kHiddenShaders[7].name);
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
