#include "Runtime/GfxDevice/opengles/Objects/GLSLReflection.h"

#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr uint32_t kProgram = 21;
constexpr GLint kCounterOffset = 8;
const char kCounterUniform[] = "hits_counter";

// Atomic counters have no location: the reflection then asks for their block.
GLint NoLocation(GLuint, const GLchar*)
{
    return -1;
}
} // namespace

// A linked program on the recording driver with one atomic counter outside any storage block: the
// test sets the program's counter buffer bindings and which of them the counter reports as its own.
class GLSLReflectionOnDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        m_Device.Cache().gl.glGetUniformLocation = &NoLocation;
        m_Device.GL().Driver().observer = [this](const RecordedGLCall& call) { Answer(call); };
    }
    void TearDown() override { m_Device.GL().Driver().observer = nullptr; }

    void Answer(const RecordedGLCall& call)
    {
        const std::vector<uint64_t>& a = call.args;
        if (call.name == "glGetProgramiv" && a[1] == GL_ACTIVE_UNIFORMS)
            *reinterpret_cast<GLint*>(a[2]) = 1;
        else if (call.name == "glGetProgramInterfaceiv" && a[1] == GL_ATOMIC_COUNTER_BUFFER)
            *reinterpret_cast<GLint*>(a[3]) = static_cast<GLint>(bindings.size());
        else if (call.name == "glGetActiveUniform")
        {
            *reinterpret_cast<GLsizei*>(a[3]) = static_cast<GLsizei>(strlen(kCounterUniform));
            *reinterpret_cast<GLint*>(a[4]) = 1;
            *reinterpret_cast<GLenum*>(a[5]) = GL_UNSIGNED_INT_ATOMIC_COUNTER;
            memcpy(reinterpret_cast<char*>(a[6]), kCounterUniform, sizeof(kCounterUniform));
        }
        else if (call.name == "glGetActiveUniformsiv")
        {
            const uint64_t property = a[3];
            *reinterpret_cast<GLint*>(a[4]) = property == GL_UNIFORM_OFFSET ? kCounterOffset : -1;
        }
        else if (call.name == "glGetProgramResourceiv")
        {
            const GLenum property = *reinterpret_cast<const GLenum*>(a[4]);
            GLint* out = reinterpret_cast<GLint*>(a[7]);
            if (a[1] == GL_ATOMIC_COUNTER_BUFFER && property == GL_BUFFER_BINDING && a[2] < bindings.size())
                *out = bindings[a[2]];
            else if (a[1] == GL_UNIFORM && property == GL_ATOMIC_COUNTER_BUFFER_INDEX)
                *out = counterBuffer;
        }
    }

    GLCacheOnDriver m_Device{CoreTestDriver()};
    std::vector<GLint> bindings;
    GLint counterBuffer = 0;
};

// A counter's binding is that of the counter buffer it names; a buffer index GL does not list (none,
// or past the program's buffers) leaves the counter without one.
TEST_F(GLSLReflectionOnDriver, ACounterTakesTheBindingOfItsListedBufferOnly)
{
    struct Case
    {
        std::vector<GLint> bindings;
        GLint counterBuffer;
        int32_t binding;
    };
    // The longer list first: its second binding stays behind the shorter list's end, where a
    // lookup past the end would find it.
    const Case cases[] = {
        {{3, 5}, 1, 5}, {{3, 5}, 0, 3}, {{3, 5}, 2, -1}, {{3}, 1, -1}, {{3}, 0, 3}, {{3}, -1, -1},
    };
    FastPropertyName hits;
    hits.Init("hits");
    const GLSLReflectionCaps caps = {true, true};
    // One table for every case, as a program reflected again keeps its table.
    GpuProgramParameters parameters(kMemShader);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bindings.size() << " buffers, counter in buffer " << c.counterBuffer);
        bindings = c.bindings;
        counterBuffer = c.counterBuffer;
        const size_t before = parameters.GetBufferParameters().size();
        ReflectProgramParameters(m_Device.Cache(), caps, kProgram, parameters, nullptr);
        ASSERT_EQ(before + 1, parameters.GetBufferParameters().size());
        const GpuBufferParameter& counter = parameters.GetBufferParameters().back();
        EXPECT_EQ(hits.index, counter.nameIndex);
        EXPECT_EQ(-1, counter.index);
        EXPECT_EQ(c.binding, counter.extra0);
        EXPECT_EQ(kCounterOffset, counter.extra1);
    }
}
