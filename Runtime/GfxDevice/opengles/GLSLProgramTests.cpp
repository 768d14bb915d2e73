#include "Runtime/GfxDevice/opengles/GLSLProgram.h"

#include "Runtime/GfxDevice/opengles/Objects/GLSLReflection.h"
#include "Runtime/GfxDevice/opengles/Objects/GLSLSource.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Shader and program queries answered as a driver would, from what the calls handed over: a
// shader fails to compile when its source holds "#error"; programs link; the geometry input type
// and the uniforms are the test's.
class FakeShaderDriver
{
public:
    explicit FakeShaderDriver(GLDriverRecord& driver)
    {
        driver.observer = [this](const RecordedGLCall& call) { Observe(call); };
    }

    // A uniform as GL lists it: the name it writes, the length it reports (-1: the name's own),
    // its size, type and location; and the atomic counter buffer index GL answers for it.
    struct Uniform
    {
        std::string name;
        GLint reportedLength;
        GLint size;
        GLenum type;
        GLint location;
        GLint counterBuffer;
    };
    std::vector<Uniform> uniforms;
    GLint geometryInputType = GL_TRIANGLES;
    GLint tessellationVertices = 3;
    int compiledShaders = 0;
    std::map<GLuint, std::string> sources;

private:
    void Observe(const RecordedGLCall& call)
    {
        const std::vector<uint64_t>& a = call.args;
        if (call.name == "glCreateShader")
            m_PendingType = static_cast<GLint>(a[0]);
        else if (call.name == "glShaderSource")
        {
            const char* const* strings = reinterpret_cast<const char* const*>(a[2]);
            sources[static_cast<GLuint>(a[0])] = strings[0];
            m_Types[static_cast<GLuint>(a[0])] = m_PendingType;
        }
        else if (call.name == "glCompileShader")
            ++compiledShaders;
        else if (call.name == "glGetShaderiv")
        {
            const GLuint shader = static_cast<GLuint>(a[0]);
            GLint* out = reinterpret_cast<GLint*>(a[2]);
            const std::string& source = sources[shader];
            switch (a[1])
            {
                case GL_COMPILE_STATUS: *out = source.find("#error") == std::string::npos ? GL_TRUE : GL_FALSE; break;
                case GL_INFO_LOG_LENGTH: *out = static_cast<GLint>(LogOf(shader).size() + 1); break;
                case GL_SHADER_SOURCE_LENGTH: *out = static_cast<GLint>(source.size() + 1); break;
                case GL_SHADER_TYPE: *out = m_Types[shader]; break;
            }
        }
        else if (call.name == "glGetActiveUniform" || call.name == "glGetActiveUniformsiv" ||
                 call.name == "glGetProgramResourceiv")
            AnswerUniforms(call);
        else if (call.name == "glGetShaderInfoLog")
            CopyText(LogOf(static_cast<GLuint>(a[0])), static_cast<GLsizei>(a[1]), reinterpret_cast<char*>(a[3]));
        else if (call.name == "glGetShaderSource")
            CopyText(sources[static_cast<GLuint>(a[0])], static_cast<GLsizei>(a[1]), reinterpret_cast<char*>(a[3]));
        else if (call.name == "glGetProgramiv")
        {
            GLint* out = reinterpret_cast<GLint*>(a[2]);
            switch (a[1])
            {
                case GL_LINK_STATUS: *out = GL_TRUE; break;
                case GL_GEOMETRY_INPUT_TYPE: *out = geometryInputType; break;
                case GL_TESS_CONTROL_OUTPUT_VERTICES: *out = tessellationVertices; break;
                case GL_ACTIVE_UNIFORMS: *out = static_cast<GLint>(uniforms.size()); break;
                default: *out = 0; break;
            }
        }
    }
    void AnswerUniforms(const RecordedGLCall& call)
    {
        const std::vector<uint64_t>& a = call.args;
        if (call.name == "glGetActiveUniform" && a[1] < uniforms.size())
        {
            const Uniform& uniform = uniforms[a[1]];
            CopyText(uniform.name, static_cast<GLsizei>(a[2]), reinterpret_cast<char*>(a[6]));
            *reinterpret_cast<GLsizei*>(a[3]) =
                uniform.reportedLength >= 0 ? uniform.reportedLength : static_cast<GLsizei>(uniform.name.size());
            *reinterpret_cast<GLint*>(a[4]) = uniform.size;
            *reinterpret_cast<GLenum*>(a[5]) = uniform.type;
            m_LastUniform = a[1];
        }
        else if (call.name == "glGetActiveUniformsiv" && m_LastUniform < uniforms.size())
        {
            // Outside blocks: no offset, no block.
            *reinterpret_cast<GLint*>(a[4]) = a[3] == GL_UNIFORM_OFFSET ? 0 : -1;
        }
        else if (call.name == "glGetProgramResourceiv" && a[1] == GL_UNIFORM && a[2] < uniforms.size())
            *reinterpret_cast<GLint*>(a[7]) = uniforms[a[2]].counterBuffer;
    }
    static std::string LogOf(GLuint shader) { return "ERROR: shader " + std::to_string(shader) + " is broken"; }
    static void CopyText(const std::string& text, GLsizei size, char* destination)
    {
        const size_t count = text.size() + 1 < static_cast<size_t>(size) ? text.size() + 1 : static_cast<size_t>(size);
        memcpy(destination, text.c_str(), count);
    }

    GLint m_PendingType = 0;
    size_t m_LastUniform = 0;
    std::map<GLuint, GLint> m_Types;
};

// Program creation on the recording driver with the device's capabilities (a copy the test may
// change), the property-name registry live.
class GLSLProgramOnDriverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        GLDriverRecord driver = CoreTestDriver();
        m_Fake = std::make_unique<FakeShaderDriver>(driver);
        m_GL = std::make_unique<GLCacheOnDriver>(driver);
        caps = m_GL->DeviceCaps();
    }
    void TearDown() override
    {
        m_GL.reset();
        m_Fake.reset();
    }

    GLSLGpuProgram* Create(const std::string& source, GpuProgramCreateOutput& output)
    {
        const GLSLProgramContext context = {&m_GL->Cache(), &caps, 16, false, nullptr, nullptr, nullptr};
        return NewGLSLGpuProgram(6, source.c_str(), source.size(), output, context);
    }

    std::unique_ptr<FakeShaderDriver> m_Fake;
    std::unique_ptr<GLCacheOnDriver> m_GL;
    GLDeviceCaps caps = {};
};

TEST_F(GLSLProgramOnDriverTest, BothStagesFailingPrintTwoReportsAndOneNote)
{
    const std::string source = "#ifdef VERTEX\n#error v\nvoid main(){}\n#endif\n#ifdef FRAGMENT\n#error f\n#endif\n";
    ConsoleCapture console;
    LogCapture log;
    GpuProgramCreateOutput output;
    const char* name = "Hidden/Broken";
    output.programName = name;
    GLSLGpuProgram* program = Create(source, output);
    const std::string printed = console.Output();
    EXPECT_FALSE(program->IsSupported());
    EXPECT_EQ(2u, Occurrences(printed, "-------- Shader compilation failed\n")) << printed;
    EXPECT_EQ(2u, Occurrences(printed, "-------- failed compiling:\n")) << printed;
    EXPECT_EQ(1u, Occurrences(printed, "Note: Creation of internal variant of shader 'Hidden/Broken' failed.\n"));
    // The stage names and each shader's own info log follow the sources.
    EXPECT_NE(std::string::npos, printed.find("vertex")) << printed;
    EXPECT_NE(std::string::npos, printed.find("fragment")) << printed;
    EXPECT_EQ(2u, Occurrences(printed, " is broken\n")) << printed;
    // Both shaders were deleted and no program was made.
    EXPECT_EQ(2u, m_GL->CallsNamed("glDeleteShader").size());
    EXPECT_EQ(0u, m_GL->CallsNamed("glCreateProgram").size());
    EXPECT_EQ(0xFFFFFFFFu, program->GetShaderName(1));
    EXPECT_EQ(0xFFFFFFFFu, program->GetShaderName(2));
    EXPECT_EQ(nullptr, output.parameters);
    GpuProgram::Destroy(program);
    // The failed shaders are not deleted twice.
    EXPECT_EQ(2u, m_GL->CallsNamed("glDeleteShader").size());
}

TEST_F(GLSLProgramOnDriverTest, GeometryInputTypesMapToTopologiesAndAdjacencyFails)
{
    struct Case
    {
        GLint type;
        int topology;
    };
    const Case cases[] = {{GL_POINTS, 5},        {GL_LINES, 3},
                          {GL_LINE_STRIP, 4},    {GL_TRIANGLES, 0},
                          {GL_TRIANGLE_STRIP, 1}, {GL_LINES_ADJACENCY, -1},
                          {GL_TRIANGLES_ADJACENCY, -1}};
    const std::string source = "#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n"
                               "#ifdef GEOMETRY\nvoid main(){}\n#endif\n";
    caps.hasGeometryShaders = true;
    for (const Case& c : cases)
    {
        m_Fake->geometryInputType = c.type;
        m_GL->GL().ClearCalls();
        ConsoleCapture console;
        LogCapture log;
        GpuProgramCreateOutput output;
        GLSLGpuProgram* program = Create(source, output);
        const bool fails = c.topology < 0;
        EXPECT_EQ(!fails, program->IsSupported()) << c.type;
        EXPECT_EQ(fails ? 1 : 0, log.Count("GLSL shader program has a geometry shader with unsupported primitive input type"))
            << c.type;
        EXPECT_EQ(fails ? 1u : 0u, Occurrences(console.Output(), "Note: Creation of internal variant of shader '<unknown>' failed.\n"));
        if (!fails)
        {
            EXPECT_EQ(c.topology, program->GetGeometryInputTopology()) << c.type;
            EXPECT_TRUE(program->HasGeometry());
        }
        else
        {
            EXPECT_EQ(1u, m_GL->CallsNamed("glDeleteProgram").size()) << c.type;
        }
        // Attachment order: vertex, then geometry, then fragment.
        const std::vector<std::string> attached = m_GL->CallsNamed("glAttachShader");
        ASSERT_EQ(3u, attached.size());
        GpuProgram::Destroy(program);
    }
}

TEST_F(GLSLProgramOnDriverTest, MissingStageCapabilitiesFailSilently)
{
    const std::string geometry = "#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nvoid main(){}\n#endif\n";
    const std::string hull = "#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef HULL\nvoid main(){}\n#endif\n";
    caps.hasGeometryShaders = false;
    caps.hasTessellation = false;
    for (const std::string& source : {geometry, hull})
    {
        m_GL->GL().ClearCalls();
        ConsoleCapture console;
        LogCapture log;
        GpuProgramCreateOutput output;
        GLSLGpuProgram* program = Create(source, output);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(0u, log.Entries().size());
        EXPECT_EQ("Note: Creation of internal variant of shader '<unknown>' failed.\n", console.Output());
        EXPECT_EQ(0u, m_GL->CallsNamed("glCreateShader").size());
        GpuProgram::Destroy(program);
    }
}

TEST_F(GLSLProgramOnDriverTest, ESLevelsAddTheVersionLineAndTheFragmentPrecision)
{
    caps.contextLevel = 4;
    caps.hasHighpFragment = true;
    caps.hasVertexTextures = true;
    const std::string source = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main(){}\n#endif\n"
                               "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    GpuProgramCreateOutput output;
    GLSLGpuProgram* program = Create(source, output);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ("#version 100\nattribute vec4 _glesVertex;\nvoid main(){}", m_Fake->sources[program->GetShaderName(1)]);
    EXPECT_EQ("#version 100\nprecision highp float;\nvoid main(){}", m_Fake->sources[program->GetShaderName(2)]);
    ASSERT_NE(nullptr, output.channelMask);
    EXPECT_EQ(0x1u, *output.channelMask);
    GpuProgram::Destroy(program);
}

TEST_F(GLSLProgramOnDriverTest, VertexTexturesWithoutVertexUnitsAreRejectedButTheProgramLinks)
{
    caps.hasVertexTextures = false;
    const std::string source = "#ifdef VERTEX\nuniform sampler2D t; void main(){ texture2D(t, vec2(0)); }\n#endif\n"
                               "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    LogCapture log;
    GpuProgramCreateOutput output;
    GLSLGpuProgram* program = Create(source, output);
    EXPECT_EQ(1, log.Count("GLES20: vprog textures are used, but not supported.\n"));
    EXPECT_EQ(0u, program->GetShaderName(1));
    EXPECT_NE(0u, program->GetProgramName());
    EXPECT_EQ(1u, m_GL->CallsNamed("glAttachShader").size());
    GpuProgram::Destroy(program);
}

TEST_F(GLSLProgramOnDriverTest, NineAttributeNamesWithAMaximumOfEightBindTheFirstEight)
{
    caps.maxVertexAttributes = 8;
    const std::string source = "#ifdef VERTEX\n_glesVertex in_POSITION0 _glesNormal in_NORMAL0 _glesColor in_COLOR0 "
                               "in_TEXCOORD0 in_TEXCOORD1 in_TANGENT0\n#endif\n";
    LogCapture log;
    GpuProgramCreateOutput output;
    GLSLGpuProgram* program = Create(source, output);
    EXPECT_EQ(1, log.Count("Shader uses too many vertex attributes for this platform (max is 8)"));
    const std::vector<std::string> expected = {"_glesVertex", "in_POSITION0", "_glesNormal",  "in_NORMAL0",
                                               "_glesColor",  "in_COLOR0",    "in_TEXCOORD0", "in_TEXCOORD1"};
    std::vector<RecordedGLCall> binds;
    for (const RecordedGLCall& call : m_GL->GL().Calls())
        if (call.name == "glBindAttribLocation")
            binds.push_back(call);
    ASSERT_EQ(expected.size(), binds.size());
    for (size_t i = 0; i < binds.size(); ++i)
    {
        EXPECT_EQ(program->GetProgramName(), binds[i].args[0]) << i;
        EXPECT_EQ(i, binds[i].args[1]) << i;
    }
    // Position, normal, colour, coordinates 0 and 1; the tangent found no location.
    EXPECT_EQ(0x1Fu, *output.channelMask);
    GpuProgram::Destroy(program);
}

int32_t ReflectedPropertyIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

TEST_F(GLSLProgramOnDriverTest, ReflectionUndoesTheCrossCompilerNamesAndSurvivesOddOnes)
{
    using U = FakeShaderDriver::Uniform;
    m_Fake->uniforms = {
        U{"gl_ModelViewMatrix", -1, 1, GL_FLOAT_MAT4, 0, -1},
        // A column that is not a digit 1-9 leaves the uniform as it is (an array of vectors).
        U{"hlslcc_mtx4x0_Zero[0]", -1, 4, GL_FLOAT_VEC4, 1, -1},
        U{"hlslcc_mtx4xQ_Letter[0]", -1, 4, GL_FLOAT_VEC4, 2, -1},
        // 3x3 matrices split into three columns.
        U{"hlslcc_mtx3x3_Rotation[0]", -1, 3, GL_FLOAT_VEC3, 3, -1},
        U{"hlslcc_zcmp_ShadowMapTexture", -1, 1, GL_SAMPLER_2D_SHADOW, 4, -1},
        U{"_Floats[0]", -1, 4, GL_FLOAT, 5, -1},
        U{"_NoBracket", -1, 3, GL_FLOAT, 6, -1},
        U{"_Plain", -1, 1, GL_INT_VEC2, 7, -1},
        // GL writes more than it reports: the reported length holds.
        U{"_ShortXYZ", 6, 1, GL_FLOAT, 8, -1},
        U{"_Unsupported", -1, 1, GL_DOUBLE, 9, -1},
        U{"_Arrays", -1, 1, GL_SAMPLER_2D_ARRAY, 10, -1},
    };
    GpuProgramParameters parameters(kMemShader);
    ShaderPropertyNameSet used;
    LogCapture log;
    const GLSLReflectionCaps reflectionCaps = {false, false};
    EXPECT_TRUE(ReflectProgramParameters(m_GL->Cache(), reflectionCaps, 1, parameters, &used));

    EXPECT_EQ(1, log.Count("GLSL: unsupported array parameter '_NoBracket'"));
    EXPECT_EQ(1u, log.Entries().size());
    struct Expected
    {
        const char* name;
        int32_t location;
        int32_t arraySize;
        int type;
        int rows;
        int columns;
        int flags;
    };
    const Expected values[] = {
        {"hlslcc_mtx4x0_Zero", 1, 4, 0, 1, 4, 0},  {"hlslcc_mtx4xQ_Letter", 2, 4, 0, 1, 4, 0},
        {"_Rotation", 3, 0, 0, 3, 3, 3},            {"_Floats", 5, 4, 0, 1, 1, 0},
        {"_Plain", 7, 0, 1, 1, 2, 0},               {"_Short", 8, 0, 0, 1, 1, 0},
    };
    ASSERT_EQ(std::size(values), parameters.GetValueParameters().size());
    for (const Expected& e : values)
    {
        const GpuValueParameter* found = nullptr;
        for (const GpuValueParameter& value : parameters.GetValueParameters())
            if (value.nameIndex == ReflectedPropertyIndex(e.name))
                found = &value;
        ASSERT_NE(nullptr, found) << e.name;
        // The recording driver answers location 0 for every name.
        EXPECT_EQ(0, found->index) << e.name;
        EXPECT_EQ(e.arraySize, found->arraySize) << e.name;
        EXPECT_EQ(e.type, found->type) << e.name;
        EXPECT_EQ(e.rows, found->rows) << e.name;
        EXPECT_EQ(e.columns, found->columns) << e.name;
        EXPECT_EQ(e.flags, found->flags) << e.name;
    }
    const dynamic_array<GpuTextureParameter>& textures = parameters.GetTextureParameters();
    ASSERT_EQ(2u, textures.size());
    EXPECT_EQ(ReflectedPropertyIndex("_ShadowMapTexture"), textures[0].nameIndex);
    EXPECT_EQ(2, textures[0].dimension);
    EXPECT_EQ(0, textures[0].index);
    EXPECT_EQ(ReflectedPropertyIndex("_Arrays"), textures[1].nameIndex);
    EXPECT_EQ(5, textures[1].dimension);
    EXPECT_EQ(1, textures[1].index);
    // Sampler units are set in the program as they are given (at the location the driver gave).
    EXPECT_EQ((std::vector<std::string>{GLCallText("glUniform1i", {0, 0}), GLCallText("glUniform1i", {0, 1})}),
              m_GL->CallsNamed("glUniform1i"));
    // Made ready: scalars (_Floats, _Short), vectors (_Plain, the two unsplit arrays), the matrix.
    EXPECT_EQ(2, parameters.GetScalarCount());
    EXPECT_EQ(3, parameters.GetVectorCount());
    EXPECT_EQ(1, parameters.GetMatrixCount());
    EXPECT_EQ(8u, used.names.size());
}

TEST_F(GLSLProgramOnDriverTest, AnEmptySourceMakesAnEmptySupportedProgram)
{
    GpuProgramCreateOutput output;
    GLSLGpuProgram* program = Create("", output);
    EXPECT_TRUE(program->IsSupported());
    EXPECT_EQ(6, program->m_DeviceWord);
    EXPECT_EQ(0u, program->GetProgramName());
    EXPECT_EQ(nullptr, output.channelMask);
    EXPECT_EQ(nullptr, output.parameters);
    GpuProgram::Destroy(program);
    EXPECT_TRUE(m_GL->Calls().empty());
}

TEST_F(GLSLProgramOnDriverTest, TessellationStagesAttachInOrderAndReadThePatchSize)
{
    caps.hasTessellation = true;
    m_Fake->tessellationVertices = 4;
    const std::string source = "#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n"
                               "#ifdef HULL\nvoid main(){}\n#endif\n#ifdef DOMAIN\nvoid main(){}\n#endif\n";
    GpuProgramCreateOutput output;
    GLSLGpuProgram* program = Create(source, output);
    ASSERT_TRUE(program->IsSupported());
    EXPECT_TRUE(program->HasHull());
    EXPECT_TRUE(program->HasDomain());
    EXPECT_FALSE(program->HasGeometry());
    EXPECT_EQ(4, program->GetPatchSize());
    const uint32_t p = program->GetProgramName();
    EXPECT_EQ((std::vector<std::string>{GLCallText("glAttachShader", {p, program->GetShaderName(1)}),
                                        GLCallText("glAttachShader", {p, program->GetShaderName(4)}),
                                        GLCallText("glAttachShader", {p, program->GetShaderName(5)}),
                                        GLCallText("glAttachShader", {p, program->GetShaderName(2)})}),
              m_GL->CallsNamed("glAttachShader"));
    // Made current with its patch size for reflection only: the program current before (none) is
    // current again after.
    EXPECT_EQ((std::vector<std::string>{GLCallText("glUseProgram", {p}), GLCallText("glUseProgram", {0})}),
              m_GL->CallsNamed("glUseProgram"));
    EXPECT_EQ(0u, m_GL->Cache().GetCurrentProgram());
    EXPECT_EQ((std::vector<std::string>{GLCallText("glPatchParameteri", {GL_PATCH_VERTICES, 4})}),
              m_GL->CallsNamed("glPatchParameteri"));
    GpuProgram::Destroy(program);
    // Destruction deletes the four shaders and the program.
    EXPECT_EQ(4u, m_GL->CallsNamed("glDeleteShader").size());
    EXPECT_EQ(1u, m_GL->CallsNamed("glDeleteProgram").size());
    EXPECT_EQ(0u, m_GL->Cache().GetCurrentProgram());
}

TEST_F(GLSLProgramOnDriverTest, StateCacheProgramCallsSkipKnownStateAndForgetDeletedPrograms)
{
    GLStateCache& cache = m_GL->Cache();
    uint32_t none = 0;
    uint32_t deleted = 0xFFFFFFFFu;
    cache.DeleteProgram(none);
    cache.DeleteProgram(deleted);
    cache.DeleteShader(none);
    cache.DeleteShader(deleted);
    EXPECT_TRUE(m_GL->Calls().empty());

    uint32_t program = cache.CreateProgram();
    const uint32_t name = program;
    cache.UseProgram(program, false);
    cache.UseProgram(program, false);
    EXPECT_EQ(1u, m_GL->CallsNamed("glUseProgram").size());
    m_GL->GL().ClearCalls();
    cache.DeleteProgram(program);
    EXPECT_EQ(0xFFFFFFFFu, program);
    EXPECT_EQ(0u, cache.GetCurrentProgram());
    EXPECT_EQ((std::vector<std::string>{GLCallText("glUseProgram", {0}), GLCallText("glDeleteProgram", {name})}),
              m_GL->Calls());
    // A new program that GL gives the recycled name is bound again.
    m_GL->GL().ClearCalls();
    cache.UseProgram(name, true);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glUseProgram", {name})}), m_GL->Calls());
    // Deleting a program that is not current leaves the current one alone.
    uint32_t other = cache.CreateProgram();
    const uint32_t otherName = other;
    m_GL->GL().ClearCalls();
    cache.DeleteProgram(other);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glDeleteProgram", {otherName})}), m_GL->Calls());
    EXPECT_EQ(name, cache.GetCurrentProgram());
}
} // namespace
