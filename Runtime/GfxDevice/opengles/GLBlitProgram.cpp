#include "Runtime/GfxDevice/opengles/GLBlitProgram.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"

#include <cstdio>

namespace
{
const char kES2Defines[] = "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
                           "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
const char kDefines[] = "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
                        "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
                        "#define SAMPLE_TEXTURE_2D texture\n";
const char kVertexTemplate[] = "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                               "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                               "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
const char kFragmentTemplate[] = "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                                 "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                                 "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
const char kLinearToSRGB[] = "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                             "vec3(0.055), step(vec3(0.003130), c));\n}\n";
const char* const kColorExpressions[2][2] = {
    {"vec4(c.rgb, 1.0)", "vec4(LinearToSRGB(c.rgb), 1.0)"},
    {"c", "vec4(LinearToSRGB(c.rgb), c.a)"},
};

// One triangle covering the viewport: x, y, u, v.
const float kVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const uint16_t kIndices[3] = {0, 1, 2};

constexpr int kBufferTargetIndex = 0;
constexpr int kBufferTargetArray = 1;
constexpr int kStageVertex = 0;
constexpr int kStageFragment = 4;
constexpr int kTopologyTriangles = 0;
} // namespace

bool BuildBlitProgramSources(int contextLevel, int variant, bool toSRGB, char (&vertex)[kGLBlitSourceCapacity],
                             char (&fragment)[kGLBlitSourceCapacity])
{
    const bool es2 = contextLevel == kGLContextLevelES20;
    const bool es3 = contextLevel >= kGLContextLevelES30 && contextLevel <= kGLContextLevelES31AEP;
    const char* version = es2 ? "" : (es3 ? "#version 300 es" : "#version 150");
    const char* defines = es2 ? kES2Defines : kDefines;
    const char* expression = kColorExpressions[variant == 0 ? 0 : 1][toSRGB ? 1 : 0];
    const int vertexLength = snprintf(vertex, sizeof(vertex), kVertexTemplate, version, defines);
    const int fragmentLength =
        snprintf(fragment, sizeof(fragment), kFragmentTemplate, version, defines, toSRGB ? kLinearToSRGB : "", expression);
    return vertexLength > 0 && vertexLength < kGLBlitSourceCapacity && fragmentLength > 0 &&
           fragmentLength < kGLBlitSourceCapacity;
}

bool GLBlitProgram::Create(GfxDeviceGLES& device, int variant, bool toSRGB)
{
    if (m_Program != 0)
        return true;
    GLStateCache& cache = device.GetStateCache();
    char vertexSource[kGLBlitSourceCapacity];
    char fragmentSource[kGLBlitSourceCapacity];
    if (BuildBlitProgramSources(device.GetGLCaps().contextLevel, variant, toSRGB, vertexSource, fragmentSource))
    {
        uint32_t vertex = cache.CompileShader(kStageVertex, vertexSource);
        uint32_t fragment = cache.CompileShader(kStageFragment, fragmentSource);
        // Both are checked, so that each stage's compile log is reported.
        const bool vertexCompiled = cache.CheckShaderCompiled(vertex);
        const bool fragmentCompiled = cache.CheckShaderCompiled(fragment);
        const bool compiled = vertexCompiled && fragmentCompiled;
        if (compiled)
        {
            uint32_t program = cache.CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
            cache.gl.glBindAttribLocation(program, 0, "vertex");
            cache.LinkProgram(program);
            if (cache.CheckProgramLinked(program))
            {
                m_Program = program;
                m_TextureLocation = cache.gl.glGetUniformLocation(program, "tex");
                m_UVLocation = cache.gl.glGetUniformLocation(program, "uvOffsetAndScale");
            }
        }
        cache.DeleteShader(vertex);
        cache.DeleteShader(fragment);
    }
    if (m_Program != 0)
    {
        m_Variant = variant;
        m_VertexBuffer = cache.CreateBuffer(kBufferTargetArray, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
        m_IndexBuffer = cache.CreateBuffer(kBufferTargetIndex, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    }

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0;
    m_DepthState = device.CreateDepthState(depth);
    const GfxStencilState stencil;
    m_StencilState = device.CreateStencilState(stencil);
    const GfxBlendState blend;
    m_BlendState = device.CreateBlendState(blend);
    GfxRasterState raster;
    raster.cullMode = 0;
    m_RasterState = device.CreateRasterState(raster);
    return m_Program != 0;
}

void GLBlitProgram::Destroy(GLStateCache& cache)
{
    if (m_Program != 0)
        cache.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        cache.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        cache.DeleteBuffer(m_IndexBuffer);
    *this = GLBlitProgram();
}

void GLBlitProgram::Draw(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4])
{
    GLStateCache& cache = device.GetStateCache();
    device.ActivateProgram(m_Program, false, 0);
    cache.SetVertexAttribute(0, m_VertexBuffer, 0, 4, 0, 4 * sizeof(float), 0);
    cache.BindElementArrayBuffer(m_IndexBuffer);
    const GLTextureRecord* record = device.FindTextureRecord(texture);
    cache.SetActiveTextureUnit(0);
    cache.BindTexture(record != nullptr ? record->name : 0, kTexDim2D);
    cache.gl.glUniform1i(m_TextureLocation, 0);
    cache.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_BlendState);
    device.SetRasterState(m_RasterState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    cache.DrawElements(kTopologyTriangles, 0, 3, 0, 1);
    cache.BindElementArrayBuffer(0);
}

void GLBlitProgram::DrawRegion(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, TextureID texture, int x, int y,
                               int width, int height, int viewportX, int viewportY, int viewportWidth,
                               int viewportHeight)
{
    const float inverseWidth = sourceWidth != 0 ? 1.0f / static_cast<float>(sourceWidth) : 0.0f;
    const float inverseHeight = sourceHeight != 0 ? 1.0f / static_cast<float>(sourceHeight) : 0.0f;
    const float uvOffsetAndScale[4] = {static_cast<float>(x) * inverseWidth, static_cast<float>(y) * inverseHeight,
                                       static_cast<float>(width) * inverseWidth, static_cast<float>(height) * inverseHeight};
    const bool scissor = device.IsScissorEnabled();
    const GfxRectInt scissorRect = device.GetScissorRect();
    const GfxRectInt viewport = device.GetViewport();
    device.SetViewport(GfxRectInt{viewportX, viewportY, viewportWidth, viewportHeight});
    device.DisableScissor();
    Draw(device, texture, uvOffsetAndScale);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void GLBlitProgram::DrawWhole(GfxDeviceGLES& device, TextureID texture)
{
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, texture, whole);
}
