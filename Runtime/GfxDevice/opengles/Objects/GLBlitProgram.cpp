#include "Runtime/GfxDevice/opengles/Objects/GLBlitProgram.h"

#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"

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
