// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <GL/glx.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Test-only reads of what GL holds, straight from the driver.
template <typename F>
F DriverFunction(const char* name)
{
    return reinterpret_cast<F>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

int32_t PropertyIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

int16_t PositionOf(const dynamic_array<GpuValueParameter>& values, const char* name)
{
    const int32_t index = PropertyIndex(name);
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].nameIndex == index)
            return static_cast<int16_t>(i);
    return -1;
}

// Uniforms of every upload form, global and in a block, and the model-view-projection as the
// cross-compiler declares it.
const char* const kUploadSource = R"(#version 330 core
uniform float _Scalar;
uniform int _Count;
uniform vec3 _Direction;
uniform float _Weights[3];
uniform mat3 _Rotation;
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
layout(std140) uniform Globals { vec4 _Tint; mat3 _BlockRotation; };
#ifdef VERTEX
in vec4 in_POSITION0;
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[0] * in_POSITION0.x + hlslcc_mtx4x4glstate_matrix_mvp[3]
        + vec4(_Rotation * _Direction, _Scalar + float(_Count) + _Weights[2]) + _Tint
        + vec4(_BlockRotation[1], 0.0);
}
#endif
#ifdef FRAGMENT
out vec4 color;
void main() { color = vec4(1.0); }
#endif
)";

const char kComputeUniformKernel[] = "#version 430\n"
                                     "layout(local_size_x = 1) in;\n"
                                     "uniform vec4 _Settings;\n"
                                     "layout(std430, binding = 0) buffer Out { vec4 result; };\n"
                                     "void main() { result = _Settings; }\n";
} // namespace

// A core 4.5 device on the private server's software rasteriser.
class GLSLParameterDisplayTest : public CoreDeviceDisplayTest
{
protected:
    GLSLParameterDisplayTest() : CoreDeviceDisplayTest(false) {}

    const GLEntryPoints& GL() const { return device->GetStateCache().gl; }
    std::vector<float> UniformFloats(uint32_t program, const char* name, size_t count) const
    {
        std::vector<float> values(count, -99.0f);
        DriverFunction<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(program, GL().glGetUniformLocation(program, name),
                                                                 values.data());
        return values;
    }
};

// Prepared values reach the linked program: what GL answers for each uniform afterwards is what the
// buffer held, converted as the uniform's type asks; the block's values sit in its shadow, and the
// first draw sends the model-view-projection as four column vectors.
TEST_F(GLSLParameterDisplayTest, PreparedValuesReachALinkedProgram)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    GpuProgramCreateOutput output;
    GpuProgram* made = device->CreateGpuProgram(6, reinterpret_cast<const uint8_t*>(kUploadSource),
                                                strlen(kUploadSource), output);
    ASSERT_NE(nullptr, made);
    ASSERT_TRUE(made->IsSupported());
    GLSLGpuProgram* program = static_cast<GLSLGpuProgram*>(made);
    const GpuProgramParameters& parameters = *output.parameters;
    const dynamic_array<GpuValueParameter>& globals = parameters.GetValueParameters();
    ASSERT_EQ(1, parameters.GetConstantBufferCount());
    const GpuConstantBufferParameters& block = parameters.GetConstantBuffer(0);
    ASSERT_EQ(1, device->GetConstantBufferState().GetCount());

    float rotation[16] = {};
    float blockRotation[16] = {};
    for (int i = 0; i < 16; ++i)
    {
        rotation[i] = static_cast<float>(i + 1);
        blockRotation[i] = static_cast<float>(100 + i);
    }
    PreparedValuesWriter values;
    values.Scalars(PositionOf(globals, "_Scalar"), {0.5f});
    values.Scalars(PositionOf(globals, "_Count"), {-2.9f});
    values.Vectors(PositionOf(globals, "_Direction"), {1, 2, 3, 4});
    values.Scalars(PositionOf(globals, "_Weights"), {7, 8, 9});
    values.Matrices(PositionOf(globals, "_Rotation"), rotation, 1);
    values.EndList();
    values.Vectors(PositionOf(block.values, "_Tint"), {0.25f, 0.5f, 0.75f, 1});
    values.Matrices(PositionOf(block.values, "_BlockRotation"), blockRotation, 1);
    values.EndList().Textures({}).EndBuffers();
    device->BindPassPrograms(program, &parameters, values.Data(), values.Size());

    const uint32_t name = program->GetProgramName();
    EXPECT_EQ(std::vector<float>{0.5f}, UniformFloats(name, "_Scalar", 1));
    GLint count = 0;
    GL().glGetUniformiv(name, GL().glGetUniformLocation(name, "_Count"), &count);
    EXPECT_EQ(-2, count);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), UniformFloats(name, "_Direction", 3));
    EXPECT_EQ(std::vector<float>{9}, UniformFloats(name, "_Weights[2]", 1));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 5, 6, 7, 9, 10, 11}), UniformFloats(name, "_Rotation", 9));

    // The block's shadow: a vec4 at its offset and a mat3 as three 16-byte columns (std140) read
    // from where reflection placed it.
    const ConstantBufferState::Entry& entry = device->GetConstantBufferState().GetEntry(0);
    const GpuValueParameter& tint = block.values[static_cast<size_t>(PositionOf(block.values, "_Tint"))];
    float tintBytes[4];
    memcpy(tintBytes, entry.shadow + tint.index, 16);
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1}), std::vector<float>(tintBytes, tintBytes + 4));

    // The first draw sends the built-in matrix and uploads the block; GL holds what was sent.
    Matrix4x4f world = Matrix4x4f::kIdentity;
    world.Get(0, 3) = 5;
    device->SetWorldMatrix(world);
    device->PrepareDraw();
    const Matrix4x4f& projection = device->GetDeviceProjectionMatrix();
    Matrix4x4f mvp;
    MultiplyMatrices4x4(projection, device->GetWorldViewMatrix(), mvp);
    EXPECT_EQ(std::vector<float>(mvp.GetPtr() + 12, mvp.GetPtr() + 16),
              UniformFloats(name, "hlslcc_mtx4x4glstate_matrix_mvp[3]", 4));
    std::vector<float> uploaded(static_cast<size_t>(entry.size) / 4, 0);
    DriverFunction<PFNGLGETNAMEDBUFFERSUBDATAPROC>("glGetNamedBufferSubData")(entry.buffer->GetName(), 0, entry.size,
                                                                            uploaded.data());
    EXPECT_EQ(0, memcmp(uploaded.data(), entry.shadow, static_cast<size_t>(entry.size)));

    device->DestroyGpuProgram(made);
    EXPECT_EQ(nullptr, device->GetBoundProgram());
}

// A kernel's uniform set with too many floats takes the expected four (with a warning); with too
// few it keeps its value (and the error is logged).
TEST_F(GLSLParameterDisplayTest, ComputeUniformElementCountsOnTheRasteriser)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ComputeProgramHandle kernel = device->CreateComputeProgram(
        reinterpret_cast<const uint8_t*>(kComputeUniformKernel), sizeof(kComputeUniformKernel));
    ASSERT_TRUE(kernel.IsValid());
    const uint32_t name = static_cast<GLComputeProgram*>(kernel.object)->program;
    ComputeShaderParam uniform;
    uniform.name.index = PropertyIndex("_Settings");
    uniform.offset = GL().glGetUniformLocation(name, "_Settings");
    uniform.colCount = 4;
    uniform.rowCount = 1;
    const float five[5] = {1, 2, 3, 4, 5};
    const float three[3] = {9, 9, 9};
    LogCapture log;
    device->SetComputeUniform(kernel, uniform, sizeof(five), five);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), UniformFloats(name, "_Settings", 4));
    device->SetComputeUniform(kernel, uniform, sizeof(three), three);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), UniformFloats(name, "_Settings", 4));
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kLogTypeWarning, LogTypeForMode(entries[0].mode));
    EXPECT_EQ(kLogTypeError, LogTypeForMode(entries[1].mode));

    // And the kernel sees it.
    const ComputeBufferID out = device->AllocComputeBufferID();
    device->CreateComputeBuffer(out, 1, 16, 0);
    device->GetComputeState().BindStorageBuffer(out, 0, -1, -1, true, true);
    device->DispatchComputeProgram(kernel, 1, 1, 1);
    float result[4] = {};
    device->GetComputeBufferData(out, result, sizeof(result));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(result, result + 4));
    device->DestroyComputeBuffer(out);
    device->DestroyComputeProgram(kernel);
}
