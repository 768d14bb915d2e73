#include "Tools/ShaderWriter/SampleShaders.h"

#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"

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

SerializedPass& AddPassWithProgram(StoredShader& shader, const char* lightMode, const PassProgram& program)
{
    SerializedSubShader& subShader = shader.form.m_SubShaders.emplace_back();
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kSerializedPassNormal;
    SetDrawingState(pass.m_State);
    pass.m_State.m_Tags.tags[kTagLightMode] = ShaderTagNameToID(lightMode);

    SubProgramBlobDescription blob;
    blob.programType = kGLSLProgramType;
    blob.code = program.text;
    SubProgramBlobConstantBuffer globals;
    globals.name = "$Globals";
    globals.parameters = program.globals;
    blob.constantBuffers.push_back(globals);
    blob.bindings = program.bindings;
    for (uint32_t channel : program.channels)
        blob.channels.emplace_back(channel, channel);

    // Both stages name the one blob; the device takes the vertex stage's program for both.
    pass.m_ProgramMask = (1u << kSerializedStageVertex) | (1u << kSerializedStageFragment);
    for (int stage : {kSerializedStageVertex, kSerializedStageFragment})
    {
        SerializedSubProgram& subProgram = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        subProgram.m_BlobIndex = 0;
        subProgram.m_GpuProgramType = kGLSLProgramType;
        for (uint32_t channel : program.channels)
            subProgram.m_Channels.Bind(static_cast<int32_t>(channel), static_cast<int32_t>(channel));
    }
    shader.AddPlatformPart(kOpenGLCorePlatform, WriteProgramData({WriteSubProgramBlob(blob)}));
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
    return writer.WriteToPath(path.c_str());
}

void AddSampleLitShader(SerializedFileWriter& writer, int64_t localID)
{
    StoredShader lit = MakeSampleLitShader();
    writer.AddObject(localID, kStoredShaderClassID, lit);
}
