// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GLSLProgram.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Testing/GLDebugOutput.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>

#include <string>
#include <vector>

namespace
{
bool NoGLXExtensionsForPrograms(const char*)
{
    return false;
}

int32_t ProgramPropertyIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

const GpuValueParameter* FindValue(const dynamic_array<GpuValueParameter>& values, const char* name)
{
    const int32_t index = ProgramPropertyIndex(name);
    for (const GpuValueParameter& value : values)
        if (value.nameIndex == index)
            return &value;
    return nullptr;
}

// Uniform names as the cross-compiler writes them: matrices as column vectors, samplers, inputs.
const char* const kCombinedSource = R"(#version 330 core
uniform vec4 hlslcc_mtx4x4zanth_ObjectToWorld[4];
uniform vec4 hlslcc_mtx4x4_Mats[8];
uniform vec4 _Tint;
uniform float _Weights[3];
#ifdef VERTEX
in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    vec4 world = hlslcc_mtx4x4zanth_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4zanth_ObjectToWorld[3];
    gl_Position = world + hlslcc_mtx4x4_Mats[7] + hlslcc_mtx4x4_Mats[0];
    uv = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _Second;
uniform samplerCube _Cube;
in vec2 uv;
out vec4 color;
void main()
{
    color = texture(_MainTex, uv) + texture(_Second, uv) + texture(_Cube, vec3(uv, 1.0)) + _Tint * _Weights[2];
}
#endif
)";

const char* const kBlockSource = R"(#version 430 core
layout(std140) uniform ZanthInstancingProps { vec4 _InstanceColor; };
layout(std140) uniform ZanthDrawCallInfo { vec4 _DrawInfo; };
layout(std140) uniform ZanthInstancin_ { vec4 _NotInstanced; };
layout(std430, binding = 0) buffer _Points { float points[]; };
layout(std430, binding = 2) buffer _Counts { uint counts[]; };
layout(binding = 1, offset = 4) uniform atomic_uint _Points_counter;
layout(binding = 1, offset = 8) uniform atomic_uint _Lonely_counter;
#ifdef VERTEX
void main() { gl_Position = _InstanceColor + _DrawInfo + _NotInstanced; }
#endif
#ifdef FRAGMENT
out vec4 color;
void main()
{
    uint a = atomicCounterIncrement(_Points_counter);
    uint b = atomicCounterIncrement(_Lonely_counter);
    color = vec4(points[a] + float(counts[b]));
}
#endif
)";
} // namespace

// A core device on a 4.5 master on the private server; programs are made on its state cache.
class GLSLProgramDisplayTest : public XvfbDisplayTest
{
protected:
    void SetUp() override
    {
        XvfbDisplayTest::SetUp();
        if (m_Display == nullptr)
            return;
        InitializeFastPropertyNames();
        ASSERT_TRUE(m_Surface.Open(m_Display, false));
        SetGLXContextHandleQuery(nullptr);
        SetGLProcLookup(nullptr);
        ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        GLDetectionOptions options = {};
        options.hasGLXExtension = &NoGLXExtensionsForPrograms;
        options.drmDeviceFolder = "/nonexistent";
        QuietConsole quiet;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLCore, options));
        ASSERT_NE(nullptr, m_Device);
        m_Context = {&m_Device->GetStateCache(), &m_Device->GetGLCaps(), GetGraphicsCaps()->maxTexImageUnits, true,
                     this, nullptr, &RecordConstantBuffer};
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
            ZANTH_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        if (m_Display == nullptr)
            return;
        m_Surface.Close();
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
        CloseDisplay();
    }

    // The driver's own answers, through the device's entry points.
    const GLEntryPoints& GL() const { return m_Device->GetStateCache().gl; }

    GLSLGpuProgram* Create(const char* source, GpuProgramCreateOutput& output)
    {
        return NewGLSLGpuProgram(6, source, strlen(source), output, m_Context);
    }

    static void RecordConstantBuffer(void* test, int32_t nameIndex, int32_t size, const void* data)
    {
        static_cast<GLSLProgramDisplayTest*>(test)->registered.push_back({nameIndex, size, data != nullptr});
    }

    struct Registered
    {
        int32_t nameIndex;
        int32_t size;
        bool withData;
    };
    std::vector<Registered> registered;
    GLXTestWindow m_Surface;
    GfxDeviceGLES* m_Device = nullptr;
    GLSLProgramContext m_Context = {};
};

TEST_F(GLSLProgramDisplayTest, ACombinedProgramLinksBindsItsInputsAndReflectsItsUniforms)
{
    GpuProgramCreateOutput output;
    ShaderPropertyNameSet used;
    output.usedNames = &used;
    GLSLGpuProgram* program = Create(kCombinedSource, output);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(6, program->m_DeviceWord);
    const GLuint name = program->GetProgramName();
    ASSERT_NE(0u, name);
    EXPECT_EQ(0, GL().glGetAttribLocation(name, "in_POSITION0"));
    EXPECT_EQ(1, GL().glGetAttribLocation(name, "in_TEXCOORD0"));
    ASSERT_NE(nullptr, output.channelMask);
    EXPECT_EQ(0x9u, *output.channelMask);

    ASSERT_NE(nullptr, output.parameters);
    const GpuProgramParameters& parameters = *output.parameters;
    // The object-to-world matrix fills its built-in slot, uploaded as column vectors.
    const GpuBuiltinMatrixParameter& objectToWorld = parameters.GetBuiltinMatrix(kGpuBuiltinMatrixObjectToWorld);
    EXPECT_EQ(GL().glGetUniformLocation(name, "hlslcc_mtx4x4zanth_ObjectToWorld"), objectToWorld.index);
    EXPECT_EQ(4, objectToWorld.rows);
    EXPECT_EQ(4, objectToWorld.columns);
    EXPECT_EQ(1, objectToWorld.flag);
    EXPECT_EQ(0, objectToWorld.bufferKey);
    EXPECT_EQ(-1, parameters.GetBuiltinMatrix(kGpuBuiltinMatrixMVP).index);
    EXPECT_EQ(nullptr, FindValue(parameters.GetValueParameters(), "zanth_ObjectToWorld"));

    const GpuValueParameter* mats = FindValue(parameters.GetValueParameters(), "_Mats");
    ASSERT_NE(nullptr, mats);
    EXPECT_EQ(2, mats->arraySize);
    EXPECT_EQ(3, mats->flags);
    EXPECT_EQ(4, mats->rows);
    EXPECT_EQ(4, mats->columns);
    EXPECT_EQ(GL().glGetUniformLocation(name, "hlslcc_mtx4x4_Mats"), mats->index);
    const GpuValueParameter* tint = FindValue(parameters.GetValueParameters(), "_Tint");
    ASSERT_NE(nullptr, tint);
    EXPECT_EQ(0, tint->arraySize);
    EXPECT_EQ(4, tint->columns);
    const GpuValueParameter* weights = FindValue(parameters.GetValueParameters(), "_Weights");
    ASSERT_NE(nullptr, weights);
    EXPECT_EQ(3, weights->arraySize);
    EXPECT_EQ(1, weights->columns);
    EXPECT_EQ(1, parameters.GetScalarCount());
    EXPECT_EQ(1, parameters.GetVectorCount());
    EXPECT_EQ(1, parameters.GetMatrixCount());

    // Three samplers get units 0 to 2 in GL's order, and the program holds those units.
    const dynamic_array<GpuTextureParameter>& textures = parameters.GetTextureParameters();
    ASSERT_EQ(3u, textures.size());
    for (int unit = 0; unit < 3; ++unit)
    {
        EXPECT_EQ(unit, textures[unit].index);
        EXPECT_EQ(-1, textures[unit].samplerIndex);
        const char* uniform = FastPropertyName{textures[unit].nameIndex}.GetName();
        GLint held = -1;
        GL().glGetUniformiv(name, GL().glGetUniformLocation(name, uniform), &held);
        EXPECT_EQ(unit, held) << uniform;
        EXPECT_EQ(std::string(uniform) == "_Cube" ? 4 : 2, textures[unit].dimension) << uniform;
    }
    EXPECT_EQ(6u, used.names.size()); // _Mats, _Tint, _Weights, three samplers: not the built-in
    // The value cache covers 32 floats of _Mats, 4 of _Tint and 3 of _Weights.
    EXPECT_EQ(39u, program->GetValueCache().GetValueCount());
    GpuProgram::Destroy(program);
}

TEST_F(GLSLProgramDisplayTest, BlocksCountersAndStorageBuffersAreReflected)
{
    GpuProgramCreateOutput output;
    GLSLGpuProgram* program = Create(kBlockSource, output);
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& parameters = *output.parameters;
    ASSERT_EQ(3, parameters.GetConstantBufferCount());
    for (int i = 0; i < 3; ++i)
    {
        const GpuConstantBufferParameters& buffer = parameters.GetConstantBuffer(i);
        const std::string blockName = FastPropertyName{buffer.nameIndex}.GetName();
        EXPECT_EQ(i, buffer.bindIndex);
        EXPECT_EQ(16, buffer.size);
        EXPECT_EQ(blockName == "ZanthInstancin_" ? kGpuConstantBufferOrdinary : kGpuConstantBufferPerDraw,
                  buffer.kind)
            << blockName;
        GLint binding = -1;
        GL().glGetActiveUniformBlockiv(program->GetProgramName(), static_cast<GLuint>(i), GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(i, binding);
        ASSERT_EQ(1u, buffer.values.size()) << blockName;
        EXPECT_EQ(0, buffer.values[0].index) << blockName;
    }
    // Every buffer was registered with the device, without contents.
    ASSERT_EQ(3u, registered.size());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(parameters.GetConstantBuffer(i).nameIndex, registered[i].nameIndex);
        EXPECT_EQ(16, registered[i].size);
        EXPECT_FALSE(registered[i].withData);
    }

    // Storage blocks at 0 and 2 with the nameless entry between them, then the counter no block took.
    const dynamic_array<GpuBufferParameter>& buffers = parameters.GetBufferParameters();
    ASSERT_EQ(4u, buffers.size());
    EXPECT_EQ(ProgramPropertyIndex("_Points"), buffers[0].nameIndex);
    EXPECT_EQ(0, buffers[0].index);
    EXPECT_EQ(1, buffers[0].extra0);
    EXPECT_EQ(4, buffers[0].extra1);
    EXPECT_EQ(-1, buffers[1].nameIndex);
    EXPECT_EQ(0, buffers[1].index);
    EXPECT_EQ(-1, buffers[1].extra0);
    EXPECT_EQ(-1, buffers[1].extra1);
    EXPECT_EQ(ProgramPropertyIndex("_Counts"), buffers[2].nameIndex);
    EXPECT_EQ(2, buffers[2].index);
    EXPECT_EQ(-1, buffers[2].extra0);
    EXPECT_EQ(0, buffers[2].extra1);
    EXPECT_EQ(ProgramPropertyIndex("_Lonely"), buffers[3].nameIndex);
    EXPECT_EQ(-1, buffers[3].index);
    EXPECT_EQ(1, buffers[3].extra0);
    EXPECT_EQ(8, buffers[3].extra1);
    ASSERT_EQ(1u, parameters.GetAtomicCounterBindings().size());
    EXPECT_EQ(1, parameters.GetAtomicCounterBindings()[0]);
    GpuProgram::Destroy(program);
}

TEST_F(GLSLProgramDisplayTest, TooManyTexturesLeaveALinkedUnsupportedProgram)
{
    m_Context.textureImageUnits = 2;
    ConsoleCapture console;
    GpuProgramCreateOutput output;
    output.programName = "Custom/ThreeTextures";
    GLSLGpuProgram* program = Create(kCombinedSource, output);
    EXPECT_FALSE(program->IsSupported());
    EXPECT_NE(0u, program->GetProgramName());
    EXPECT_EQ(GL_TRUE, [&] {
        GLint linked = GL_FALSE;
        GL().glGetProgramiv(program->GetProgramName(), GL_LINK_STATUS, &linked);
        return linked;
    }());
    ASSERT_NE(nullptr, output.parameters);
    EXPECT_EQ(3u, output.parameters->GetTextureParameters().size());
    EXPECT_NE(std::string::npos,
              console.Output().find("Warning: Shader 'Custom/ThreeTextures' exceeds the number of texture image units, "
                                    "marking as unsupported.\n"));
    GpuProgram::Destroy(program);
}

TEST_F(GLSLProgramDisplayTest, ESVersionOneHundredSourcesCompileOnTheCoreContext)
{
    GLDeviceCaps caps = m_Device->GetGLCaps();
    caps.contextLevel = 4;
    m_Context.glCaps = &caps;
    const char* source = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
                         "#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n#endif\n";
    GpuProgramCreateOutput output;
    LogCapture log;
    QuietConsole quiet;
    GLSLGpuProgram* program = Create(source, output);
    EXPECT_TRUE(program->IsSupported()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    EXPECT_EQ(0, GL().glGetAttribLocation(program->GetProgramName(), "_glesVertex"));
    EXPECT_EQ(0x1u, *output.channelMask);
    ASSERT_NE(nullptr, output.parameters);
    EXPECT_NE(nullptr, FindValue(output.parameters->GetValueParameters(), "_Color"));
    GpuProgram::Destroy(program);
}

TEST_F(GLSLProgramDisplayTest, TheDeviceMakesGLSLProgramsOfTheTypesItListed)
{
    // The code bytes may end in a terminator.
    const std::string code = std::string(kCombinedSource) + '\0';
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(code.data());
    {
        GpuProgramCreateOutput output;
        GpuProgram* program = m_Device->CreateGpuProgram(6, bytes, code.size(), output);
        ASSERT_NE(nullptr, program);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(6, program->m_DeviceWord);
        ASSERT_NE(nullptr, output.parameters);
        EXPECT_EQ(3u, output.parameters->GetTextureParameters().size());
        GpuProgram::Destroy(program);
    }
    // The software rasteriser's core context lists 6 to 8: type 5 makes nothing, quietly.
    LogCapture log;
    GpuProgramCreateOutput output;
    EXPECT_EQ(nullptr, m_Device->CreateGpuProgram(5, bytes, code.size(), output));
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ(nullptr, output.parameters);
}
