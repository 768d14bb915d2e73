// A compute shader of one GLSL kernel on the OpenGL device under a private X server, made as the
// player makes it: directly and through the device client's render thread ("-force-gfx-mt"), the
// kernel resolves from its linked program, takes a value and a buffer, dispatches, and its results
// read back; a kernel the driver refuses is refused at its dispatch on both. Last in the program's
// files: the X server support brings Xlib's macros.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/Asset/Testing/ComputeTestSupport.h"
#include "Tools/ShaderWriter/StoredComputeShader.h"
#include "Tools/Testing/LogCapture.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"

#include <atomic>
#include <string>
#include <vector>

namespace
{
const char kScaleKernel[] = "#version 430\n"
                            "layout(local_size_x = 64) in;\n"
                            "layout(std140, binding = 0) uniform Params { float _Scale; };\n"
                            "layout(std430, binding = 0) buffer Result { uint values[]; };\n"
                            "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * uint(_Scale); }\n";

GfxDeviceGLES* g_ComputeDevice = nullptr;
GfxDevice* MakeComputeOpenGLDevice(int type)
{
    GfxDevice* device = CoreDeviceDisplayTest::CreateDevice(type);
    g_ComputeDevice = static_cast<GfxDeviceGLES*>(device);
    return device;
}

// The bytes the driver is given to store into buffers, counted where the device runs.
std::atomic<uint64_t> g_StoredBytes{0};
PFNGLBUFFERSUBDATAPROC g_DriverBufferSubData = nullptr;
PFNGLBUFFERDATAPROC g_DriverBufferData = nullptr;
void CountingBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    g_StoredBytes += static_cast<uint64_t>(size);
    g_DriverBufferSubData(target, offset, size, data);
}
void CountingBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    if (data != nullptr)
        g_StoredBytes += static_cast<uint64_t>(size);
    g_DriverBufferData(target, size, data, usage);
}

const ComputeShaderResource* FindResource(const dynamic_array<ComputeShaderResource>& list, const char* name)
{
    for (const ComputeShaderResource& resource : list)
    {
        if (resource.name.index == Name(name).index)
            return &resource;
    }
    return nullptr;
}
} // namespace

class ThreadedComputeDispatchTest : public CoreDeviceDisplayTest
{
protected:
    ThreadedComputeDispatchTest() : CoreDeviceDisplayTest(false, false) {}

    void TearDown() override
    {
        DestroyGfxDevice();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        SetPlayerLoopHook(kPlayerLoopDeviceFrameEnd, nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        g_ComputeDevice = nullptr;
        CoreDeviceDisplayTest::TearDown();
    }

    // The device made with one threading switch; the kernel resolved, dispatched twice and read
    // back on it, the device destroyed again.
    void RunWithSwitch(const char* threadingSwitch, bool expectThreaded)
    {
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        GfxDevice* created = CreateDeviceWithThreadingSwitch(threadingSwitch, &MakeComputeOpenGLDevice);
        ASSERT_NE(nullptr, created);
        ASSERT_NE(nullptr, g_ComputeDevice);
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(created);
        ASSERT_EQ(expectThreaded, client != nullptr && client->IsThreaded());
        ASSERT_TRUE(GetGraphicsCaps()->hasComputeShaders);
        GLEntryPoints& gl = g_ComputeDevice->GetStateCache().gl;
        g_DriverBufferSubData = gl.glBufferSubData;
        g_DriverBufferData = gl.glBufferData;
        gl.glBufferSubData = &CountingBufferSubData;
        gl.glBufferData = &CountingBufferData;

        RunKernel(*created);
        RunBrokenKernel(*created);
        DestroyGfxDevice();
        g_ComputeDevice = nullptr;
    }

    void RunKernel(GfxDevice& device)
    {
        StoredComputeShader stored;
        stored.name.assign("Tested/Scale");
        stored.variants.push_back(MakeGLSLComputeVariant(device.GetContextLevel(), "CSMain", kScaleKernel));
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::CreateByFactory(&g_ComputeShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, shader);
        const std::vector<uint8_t> written = WriteValue(stored, true);
        const dynamic_array<uint8_t> bytes(written.begin(), written.end(), kMemTest);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*shader, true, bytes, kMemTest));
        LogCapture log;
        shader->AfterLoad(0);

        const ComputeShaderVariant& variant = shader->GetActiveVariant();
        ASSERT_EQ(1u, variant.kernels.size());
        const ComputeShaderKernel& kernel = variant.kernels[0];
        const ComputeShaderResource* result = FindResource(kernel.outBuffers, "Result");
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(0, result->bindPoint);
        ASSERT_NE(nullptr, FindResource(kernel.cbs, "Params"));
        ASSERT_EQ(1u, variant.constantBuffers.size());
        EXPECT_STREQ("Params", variant.constantBuffers[0].name.GetName());
        EXPECT_EQ(64u, kernel.threadGroupSize[0]);
        EXPECT_EQ(1u, kernel.threadGroupSize[1]);
        EXPECT_EQ(1u, kernel.threadGroupSize[2]);
        EXPECT_EQ(0, shader->FindKernel(Name("CSMain")));

        {
            ComputeBuffer buffer(256, 4, 0);
            const float scale = 3;
            EXPECT_TRUE(shader->SetValueParam(Name("_Scale"), sizeof(scale), &scale));
            EXPECT_TRUE(shader->SetBuffer(0, Name("Result"), buffer.GetBufferHandle()));
            g_StoredBytes = 0;
            EXPECT_TRUE(shader->Dispatch(0, 4, 1, 1));
            device.FinishRendering();
            EXPECT_LT(0u, g_StoredBytes.load());

            std::vector<uint32_t> values(256, 7);
            buffer.GetData(values.data(), values.size() * 4);
            for (uint32_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(i * 3, values[i]) << i;

            // No new value: nothing is stored again.
            g_StoredBytes = 0;
            EXPECT_TRUE(shader->Dispatch(0, 4, 1, 1));
            device.FinishRendering();
            EXPECT_EQ(0u, g_StoredBytes.load());
        }
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
        DestroyObjectNow(shader);
    }

    // GLSL the driver refuses leaves the kernel without a program, on the render thread as on the
    // direct device: its dispatch is refused with the kernel named.
    void RunBrokenKernel(GfxDevice& device)
    {
        ComputeShader* shader = static_cast<ComputeShader*>(
            Object::CreateByFactory(&g_ComputeShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, shader);
        shader->GetVariants().push_back(
            MakeGLSLComputeVariant(device.GetContextLevel(), "CSMain", "#version 430\nvoid main() { nonsense; }\n"));
        LogCapture log;
        // The driver's refusal of the source is this test's own doing.
        ProvokedGLMessages provoked;
        {
            QuietConsole quiet;
            shader->AfterLoad(0);
        }
        EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
        device.FinishRendering();
        EXPECT_LE(1, provoked.Count("nonsense"));
        EXPECT_EQ(1, log.Count("Kernel at index (0) is invalid"));
        DestroyObjectNow(shader);
    }
};

TEST_F(ThreadedComputeDispatchTest, AKernelResolvesDispatchesAndReadsBackDirectlyAndThreaded)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true));
}
