#include "Runtime/GfxDevice/opengles/GLSLProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLSLReflection.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
const char* const kCreationFailedFormat = "Note: Creation of internal variant of shader '%s' failed.\n";
const char* const kTooManyTexturesFormat =
    "Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n";
const char* const kGeometryInputMessage = "GLSL shader program has a geometry shader with unsupported primitive input type";
const char* const kUnknownShaderName = "<unknown>";

constexpr int kMaxTextureImageUnits = 32;

enum
{
    kSlotVertex = 1,
    kSlotFragment = 2,
    kSlotGeometry = 3,
    kSlotHull = 4,
    kSlotDomain = 5,
};

void LogProgramError(const char* message, uint32_t extraMode = 0)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError | extraMode, 0, 0, 0);
}

// The topology a geometry stage's input type names; -1 for types the draws cannot feed.
int TopologyOfGeometryInput(GLint type)
{
    switch (type)
    {
        case GL_POINTS: return 5;
        case GL_LINES: return 3;
        case GL_LINE_STRIP: return 4;
        case GL_TRIANGLES: return 0;
        case GL_TRIANGLE_STRIP: return 1;
        default: return -1;
    }
}

} // namespace

// --- GLSLGpuProgram ---

GLSLGpuProgram::GLSLGpuProgram(int kind, const char* source, size_t length, GpuProgramCreateOutput& output,
                               const GLSLProgramContext& context)
    : GpuProgram(kMemGfxDevice), m_Context(context), m_Kind(kind), m_ValueCache(kMemShader)
{
    m_DeviceWord = kGLSLProgramKind;
    if (source == nullptr || length == 0)
        return;
    SetFailed(true);
    uint32_t& channelMask = output.CreateScratchWord();
    const char* shaderName = output.programName != nullptr ? output.programName : kUnknownShaderName;

    GLSLStageSources stages;
    SplitStageSources(source, length, stages);
    if (!CompileAndLinkStages(stages, channelMask))
    {
        ConsolePrintf(kCreationFailedFormat, shaderName);
        return;
    }
    m_ChannelMask = channelMask;

    GpuProgramParameters& parameters = output.CreateParameters();
    if (!PostLinkSetup(m_Program, parameters, output.usedNames))
        return;
    BuildUniformValueCache(m_ValueCache, parameters);

    int units = m_Context.textureImageUnits;
    if (units > kMaxTextureImageUnits)
        units = kMaxTextureImageUnits;
    if (static_cast<int>(parameters.GetTextureParameters().size()) > units)
    {
        ConsolePrintf(kTooManyTexturesFormat, shaderName);
        return;
    }
    SetFailed(false);
}

GLSLGpuProgram::~GLSLGpuProgram()
{
    GLStateCache* cache = m_Context.cache;
    if (cache == nullptr)
        return;
    for (uint32_t& shader : m_Shaders)
        cache->DeleteShader(shader);
    cache->DeleteProgram(m_Program);
}

bool GLSLGpuProgram::CompileAndLinkStages(const GLSLStageSources& stages, uint32_t& channelMask)
{
    GLStateCache& cache = *m_Context.cache;
    const GLDeviceCaps& caps = *m_Context.glCaps;
    LabelledString vertex = stages.vertex;
    LabelledString fragment = stages.fragment;
    AddESVersionLine(vertex, caps.contextLevel);
    AddESVersionLine(fragment, caps.contextLevel);

    if ((!stages.geometry.empty() && !caps.hasGeometryShaders) ||
        ((!stages.hull.empty() || !stages.domain.empty()) && !caps.hasTessellation))
        return false;

    if (!vertex.empty() && !RejectVertexTextures(vertex, caps))
        m_Shaders[kSlotVertex] = cache.CompileShader(0, vertex.c_str());
    if (!fragment.empty())
        m_Shaders[kSlotFragment] = PrepareAndCompileFragmentShader(cache, caps, fragment);
    if (!stages.geometry.empty())
        m_Shaders[kSlotGeometry] = cache.CompileShader(3, stages.geometry.c_str());
    if (!stages.hull.empty())
        m_Shaders[kSlotHull] = cache.CompileShader(1, stages.hull.c_str());
    if (!stages.domain.empty())
        m_Shaders[kSlotDomain] = cache.CompileShader(2, stages.domain.c_str());

    // Every stage is checked, so that every failing one is reported.
    bool compiled = true;
    for (uint32_t& shader : m_Shaders)
        if (shader != 0 && !cache.CheckShaderCompiled(shader))
            compiled = false;
    if (!compiled)
        return false;

    m_Program = cache.CreateProgramWithShaders(m_Shaders[kSlotVertex], m_Shaders[kSlotHull], m_Shaders[kSlotDomain],
                                               m_Shaders[kSlotGeometry], m_Shaders[kSlotFragment]);
    BindVertexAttributesFromSource(cache, vertex.c_str(), m_Program, caps.maxVertexAttributes, channelMask);
    cache.LinkProgram(m_Program);
    if (!cache.CheckProgramLinked(m_Program))
        return false;

    m_HasHull = !stages.hull.empty();
    m_HasDomain = !stages.domain.empty();
    m_HasGeometry = !stages.geometry.empty();
    if (m_HasHull)
    {
        GLint vertices = 0;
        cache.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchSize = vertices;
    }
    if (m_HasGeometry)
    {
        GLint inputType = 0;
        cache.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &inputType);
        const int topology = TopologyOfGeometryInput(inputType);
        if (topology < 0)
        {
            LogProgramError(kGeometryInputMessage, kLogModeDontExtractStacktrace);
            cache.DeleteProgram(m_Program);
            return false;
        }
        m_GeometryInputTopology = topology;
    }
    return true;
}

void GLSLGpuProgram::Activate(uint32_t program, bool hasTessellation, int patchSize)
{
    if (m_Context.activateProgram != nullptr)
    {
        m_Context.activateProgram(m_Context.device, program, hasTessellation, patchSize);
        return;
    }
    m_Context.cache->UseProgram(program, hasTessellation);
    if (hasTessellation)
        m_Context.cache->SetPatchVertices(patchSize);
}

bool GLSLGpuProgram::PostLinkSetup(uint32_t program, GpuProgramParameters& parameters,
                                   ShaderPropertyNameSet* usedNames)
{
    if (program == 0)
        return true;
    // Reflection sets the sampler units, which needs the program current; but programs are made
    // when a pass first asks for a variant, often after another pass was bound and before its draws
    // ran (the render thread replays them later). The bound pass's program is current again
    // afterwards: else its draws would run this program and send the other's matrices into it.
    GLStateCache& cache = *m_Context.cache;
    const bool restore = cache.IsValid() && cache.GetCurrentProgram() != program;
    const uint32_t previous = cache.GetCurrentProgram();
    const bool previousTessellation = cache.CurrentProgramHasTessellation();
    const int previousPatchSize = cache.GetPatchVertices();
    Activate(program, HasTessellation(), m_PatchSize);
    const GLSLReflectionCaps caps = {m_Context.glCaps->hasUniformBuffers, m_Context.hasCompute};
    const bool reflected = ReflectProgramParameters(cache, caps, program, parameters, usedNames);
    if (restore)
        Activate(previous, previousTessellation, previousPatchSize);
    if (!reflected)
        return false;
    if (m_Context.createConstantBuffer == nullptr)
        return true;
    for (int i = 0; i < parameters.GetConstantBufferCount(); ++i)
    {
        const GpuConstantBufferParameters& buffer = parameters.GetConstantBuffer(i);
        m_Context.createConstantBuffer(m_Context.device, buffer.nameIndex, buffer.size, nullptr);
    }
    return true;
}

GLSLGpuProgram* NewGLSLGpuProgram(int programType, const char* source, size_t length, GpuProgramCreateOutput& output,
                                  const GLSLProgramContext& context)
{
    void* storage =
        AllocateOrEndProcess(sizeof(GLSLGpuProgram), alignof(GLSLGpuProgram), kMemGfxDevice, __FILE__, __LINE__);
    return new (storage) GLSLGpuProgram(programType, source, length, output, context);
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                            GpuProgramCreateOutput& output)
{
    return GfxDevice::CreateGpuProgram(programType, code, codeSize, output);
}

GpuProgram* CreateGLSLGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                 GpuProgramCreateOutput& output)
{
    GfxDeviceGLES* device = GetGLESDevice();
    if (device == nullptr)
        return nullptr;
    const GLDeviceCaps& glCaps = device->GetGLCaps();
    bool listed = false;
    for (int i = 0; i < glCaps.supportedProgramTypeCount && i < kGLMaxSupportedProgramTypes; ++i)
        listed = listed || glCaps.supportedProgramTypes[i] == programType;
    if (!listed)
        return nullptr;
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const GLSLProgramContext context = {&device->GetStateCache(), &glCaps, caps.maxTexImageUnits,
                                        caps.hasComputeShaders, device, &GfxDeviceGLES::ActivateProgramHook,
                                        &GfxDeviceGLES::CreateConstantBufferHook};
    // Code bytes may carry a terminator; the text ends at the first zero.
    size_t length = 0;
    while (length < codeSize && code[length] != 0)
        ++length;
    return NewGLSLGpuProgram(programType, reinterpret_cast<const char*>(code), length, output, context);
}
