// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The driver's glMemoryBarrier, passed through with every call's bits kept.
PFNGLMEMORYBARRIERPROC g_DriverMemoryBarrier = nullptr;
std::vector<uint32_t> g_Barriers;

void CountingMemoryBarrier(GLbitfield bits)
{
    g_Barriers.push_back(bits);
    g_DriverMemoryBarrier(bits);
}

const char kWriteKernel[] = "#version 430\n"
                            "layout(local_size_x = 64) in;\n"
                            "layout(std430, binding = 0) buffer Values { uint values[]; };\n"
                            "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u + 1u; }\n";

const char kCountKernel[] = "#version 430\n"
                            "layout(local_size_x = 32) in;\n"
                            "layout(binding = 0, offset = 0) uniform atomic_uint counted;\n"
                            "void main() { atomicCounterIncrement(counted); }\n";

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}
} // namespace

// A core 4.5 device on the private server's software rasteriser, its barriers counted on the way to
// the driver.
class GLComputeDisplayTest : public CoreDeviceDisplayTest
{
protected:
    GLComputeDisplayTest() : CoreDeviceDisplayTest(false) {}

    void SetUp() override
    {
        CoreDeviceDisplayTest::SetUp();
        if (device == nullptr)
            return;
        ASSERT_TRUE(device->GetComputeState().HasCompute());
        GLEntryPoints& gl = device->GetStateCache().gl;
        g_DriverMemoryBarrier = gl.glMemoryBarrier;
        gl.glMemoryBarrier = &CountingMemoryBarrier;
        g_Barriers.clear();
    }
};

// The kernel's writes reach the CPU after exactly one barrier: the buffer-update barrier the read
// issues because the buffer was bound for writing since the last one.
TEST_F(GLComputeDisplayTest, AKernelsWritesAreReadBackAfterOneBufferUpdateBarrier)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    const ComputeBufferID values = device->AllocComputeBufferID();
    device->CreateComputeBuffer(values, 128, 4, 0);
    ComputeProgramHandle kernel = device->CreateComputeProgram(Bytes(kWriteKernel), sizeof(kWriteKernel));
    ASSERT_TRUE(kernel.IsValid());
    device->GetComputeState().BindStorageBuffer(values, 0, -1, -1, true, true);
    device->DispatchComputeProgram(kernel, 2, 1, 1);
    std::vector<uint32_t> read(128, 0xCDCDCDCDu);
    device->GetComputeBufferData(values, read.data(), read.size() * 4);
    for (uint32_t i = 0; i < 128; ++i)
        ASSERT_EQ(i * 3 + 1, read[i]) << i;
    EXPECT_EQ(std::vector<uint32_t>{GL_BUFFER_UPDATE_BARRIER_BIT}, g_Barriers);

    // A second read needs none; a CPU write and a read of it, one more.
    device->GetComputeBufferData(values, read.data(), read.size() * 4);
    EXPECT_EQ(1u, g_Barriers.size());
    std::vector<uint32_t> written(128);
    for (uint32_t i = 0; i < 128; ++i)
        written[i] = 1000 + i;
    device->SetComputeBufferData(values, written.data(), written.size() * 4);
    device->GetComputeBufferData(values, read.data(), read.size() * 4);
    EXPECT_EQ(written, read);
    EXPECT_EQ(2u, g_Barriers.size());

    device->DestroyComputeProgram(kernel);
    EXPECT_FALSE(kernel.IsValid());
    device->DestroyComputeBuffer(values);
}

// Two buffers bound in turn at the same counter offset keep their own counts: each bind hands the
// slot's count back to its holder before the newcomer's count moves in.
TEST_F(GLComputeDisplayTest, TwoBuffersAlternatingAtOneCounterOffsetKeepTheirCounts)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    GLComputeState& compute = device->GetComputeState();
    const ComputeBufferID first = device->AllocComputeBufferID();
    const ComputeBufferID second = device->AllocComputeBufferID();
    const ComputeBufferID counts = device->AllocComputeBufferID();
    device->CreateComputeBuffer(first, 8, 4, kComputeBufferAppend);
    device->CreateComputeBuffer(second, 8, 4, kComputeBufferCounter);
    device->CreateComputeBuffer(counts, 2, 4, 0);
    device->SetComputeBufferCounterValue(second, 5);
    ComputeProgramHandle kernel = device->CreateComputeProgram(Bytes(kCountKernel), sizeof(kCountKernel));
    ASSERT_TRUE(kernel.IsValid());

    struct Step
    {
        ComputeBufferID buffer;
        int groups;
    };
    const Step steps[] = {{first, 2}, {second, 1}, {first, 1}, {second, 3}, {first, 1}};
    for (const Step& step : steps)
    {
        compute.BindStorageBuffer(step.buffer, kGLNoStorageBinding, 0, 0, true, true);
        device->DispatchComputeProgram(kernel, step.groups, 1, 1);
    }
    device->CopyComputeBufferCount(first, counts, 0);
    device->CopyComputeBufferCount(second, counts, 4);
    uint32_t read[2] = {0, 0};
    device->GetComputeBufferData(counts, read, sizeof(read));
    EXPECT_EQ(32u * 4, read[0]);
    EXPECT_EQ(5u + 32u * 4, read[1]);

    device->DestroyComputeProgram(kernel);
    for (ComputeBufferID buffer : {first, second, counts})
        device->DestroyComputeBuffer(buffer);
}

TEST_F(GLComputeDisplayTest, ReflectionReadsTheWorkGroupSizeAndTheStorageBlock)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ComputeProgramHandle kernel = device->CreateComputeProgram(Bytes(kWriteKernel), sizeof(kWriteKernel));
    ASSERT_TRUE(kernel.IsValid());
    GLComputeProgram& program = *static_cast<GLComputeProgram*>(kernel.object);
    GpuProgramParameters parameters(kMemShader);
    device->GetComputeState().ReflectComputeProgram(program, parameters, true);
    EXPECT_EQ(64, program.threadGroupSize[0]);
    EXPECT_EQ(1, program.threadGroupSize[1]);
    EXPECT_EQ(1, program.threadGroupSize[2]);
    ASSERT_EQ(1u, parameters.GetBufferParameters().size());
    EXPECT_EQ(0, parameters.GetBufferParameters()[0].index);
    device->DestroyComputeProgram(kernel);

    // A kernel that does not compile gives no program (the compiler reports it).
    LogCapture log;
    QuietConsole quiet;
    ProvokedGLMessages provoked;
    const char broken[] = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() { undefined(); }\n";
    EXPECT_FALSE(device->CreateComputeProgram(Bytes(broken), sizeof(broken)).IsValid());
    EXPECT_EQ(1, provoked.Count("no function with name 'undefined'"));
}

namespace
{
const char kResourceKernel[] =
    "#version 430\n"
    "layout(local_size_x = 8, local_size_y = 4) in;\n"
    "layout(std140) uniform Params { float _Scale; vec4 _Tint; mat4 _Matrix; };\n"
    "uniform int _Count;\n"
    "uniform sampler2D _Input;\n"
    "layout(rgba8, binding = 2) writeonly uniform image2D _Output;\n"
    "layout(std430, binding = 1) buffer Result { uint values[]; };\n"
    "void main() {\n"
    "  vec4 c = _Matrix * (texelFetch(_Input, ivec2(gl_GlobalInvocationID.xy), 0) * _Tint * _Scale);\n"
    "  imageStore(_Output, ivec2(gl_GlobalInvocationID.xy), c);\n"
    "  values[gl_GlobalInvocationID.x] = uint(_Count);\n"
    "}\n";

int32_t NameIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

const ComputeShaderResource* FindResource(const dynamic_array<ComputeShaderResource>& list, const char* name)
{
    for (const ComputeShaderResource& entry : list)
    {
        if (entry.name.index == NameIndex(name))
            return &entry;
    }
    return nullptr;
}
} // namespace

// The stored kernel is rebuilt from the linked program: the block as the kernel's constant buffer
// at its binding and, once, in the variant's list with its members by name; the loose uniform at
// its location; the texture at its unit; the image and the storage block as read-write entries.
TEST_F(GLComputeDisplayTest, ResolvingAKernelRebuildsItsListsFromTheLinkedProgram)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ComputeProgramHandle program = device->CreateComputeProgram(Bytes(kResourceKernel), sizeof(kResourceKernel));
    ASSERT_TRUE(program.IsValid());
    ComputeShaderKernel kernel;
    kernel.textures.emplace_back().name.Init("_Stale");
    kernel.builtinSamplers.emplace_back();
    dynamic_array<ComputeShaderCB> buffers(kMemTest);
    dynamic_array<ComputeShaderParam> loose(kMemTest);
    device->ResolveComputeProgramResources(program, kernel, buffers, loose, false);

    EXPECT_EQ(8u, kernel.threadGroupSize[0]);
    EXPECT_EQ(4u, kernel.threadGroupSize[1]);
    EXPECT_EQ(1u, kernel.threadGroupSize[2]);
    ASSERT_EQ(1u, kernel.cbs.size());
    EXPECT_EQ(NameIndex("Params"), kernel.cbs[0].name.index);
    EXPECT_EQ(0, kernel.cbs[0].bindPoint);
    ASSERT_EQ(1u, buffers.size());
    EXPECT_EQ(NameIndex("Params"), buffers[0].name.index);
    // std140: the float at 0, the vector at 16, the matrix's four columns from 32.
    EXPECT_EQ(96, buffers[0].byteSize);
    struct Member
    {
        const char* name;
        int32_t offset;
        int32_t rows;
        int32_t columns;
    };
    for (const Member& m : {Member{"_Scale", 0, 1, 1}, Member{"_Tint", 16, 1, 4}, Member{"_Matrix", 32, 4, 4}})
    {
        const ComputeShaderParam* found = nullptr;
        for (const ComputeShaderParam& param : buffers[0].params)
            found = param.name.index == NameIndex(m.name) ? &param : found;
        ASSERT_NE(nullptr, found) << m.name;
        EXPECT_EQ(m.offset, found->offset) << m.name;
        EXPECT_EQ(m.rows, found->rowCount) << m.name;
        EXPECT_EQ(m.columns, found->colCount) << m.name;
    }
    const uint32_t name = static_cast<GLComputeProgram*>(program.object)->program;
    ASSERT_EQ(1u, loose.size());
    EXPECT_EQ(NameIndex("_Count"), loose[0].name.index);
    EXPECT_EQ(device->GetStateCache().gl.glGetUniformLocation(name, "_Count"), loose[0].offset);

    EXPECT_TRUE(kernel.builtinSamplers.empty());
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(NameIndex("_Input"), kernel.textures[0].name.index);
    EXPECT_EQ(0, kernel.textures[0].bindPoint);
    ASSERT_EQ(2u, kernel.outBuffers.size());
    const ComputeShaderResource* image = FindResource(kernel.outBuffers, "_Output");
    const ComputeShaderResource* storage = FindResource(kernel.outBuffers, "Result");
    ASSERT_NE(nullptr, image);
    ASSERT_NE(nullptr, storage);
    EXPECT_EQ(2, image->bindPoint);
    EXPECT_EQ(1, storage->bindPoint);
    EXPECT_EQ(-1, storage->counter.bindpoint);
    EXPECT_TRUE(kernel.inBuffers.empty());

    // Resolved lists stay as stored; the block the variant already lists is not added again.
    kernel.textures.clear();
    kernel.textures.emplace_back().name.Init("_Kept");
    device->ResolveComputeProgramResources(program, kernel, buffers, loose, true);
    EXPECT_EQ(1u, buffers.size());
    EXPECT_EQ(1u, kernel.cbs.size());
    ASSERT_EQ(1u, kernel.textures.size());
    EXPECT_EQ(NameIndex("_Kept"), kernel.textures[0].name.index);
    device->DestroyComputeProgram(program);
}
