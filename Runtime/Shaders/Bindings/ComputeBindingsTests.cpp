#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Bindings/Testing/ShaderBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Shaders/Asset/ComputeBuffer.h"
#include "Runtime/Shaders/Asset/ComputeShader.h"
#include "Runtime/Shaders/Asset/Testing/ComputeRecordingDevice.h"
#include "Runtime/Shaders/Asset/Testing/ComputeTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/ShaderWriter/StoredComputeShader.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_ComputeShaderClassForBindingTests = AddCoreClassHookInstallerForTests(&ComputeShader::InstallClassHooks);

ComputeShaderParam Param(const char* name, int32_t offset, int32_t columns)
{
    ComputeShaderParam param;
    param.name.Init(name);
    param.offset = offset;
    param.colCount = columns;
    param.rowCount = 1;
    param.arraySize = 0;
    return param;
}

class ComputeBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        (void)g_ComputeShaderClassForBindingTests;
        TransformBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_HadCompute = GetGraphicsCaps()->hasComputeShaders;
        GetGraphicsCaps()->hasComputeShaders = true;
    }
    void TearDown() override
    {
        TransformBindingTest::TearDown();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object::FindByInstanceID(it->second) == it->first)
                DestroyObjectNow(it->first);
        GetGraphicsCaps()->hasComputeShaders = m_HadCompute;
        SetGfxDevice(m_SavedDevice);
    }

    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back({object, object->GetInstanceID()});
        return object;
    }

    // Two kernels, "CSMain" of 8 x 4 x 2 threads and "Second", sharing one constant buffer whose
    // "_Vec" float4 is followed by "_After".
    ComputeShader* MakeShader()
    {
        StoredComputeShader stored;
        stored.name.assign("Tested/Bindings");
        ComputeShaderVariant& variant = stored.variants.emplace_back();
        variant.targetRenderer = kGfxRendererNull;
        for (const char* name : {"CSMain", "Second"})
        {
            ComputeShaderKernel kernel = MakeGLSLComputeKernel(name, "code");
            ComputeShaderResource used;
            used.name.Init("Values");
            used.bindPoint = 0;
            kernel.cbs.push_back(used);
            variant.kernels.push_back(kernel);
        }
        variant.kernels[0].threadGroupSize[0] = 8;
        variant.kernels[0].threadGroupSize[1] = 4;
        variant.kernels[0].threadGroupSize[2] = 2;
        ComputeShaderCB buffer;
        buffer.name.Init("Values");
        buffer.byteSize = 32;
        buffer.params.push_back(Param("_Vec", 0, 4));
        buffer.params.push_back(Param("_After", 16, 4));
        variant.constantBuffers.push_back(buffer);

        ComputeShader* shader = Keep(static_cast<ComputeShader*>(
            Object::CreateByFactory(&g_ComputeShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
        const std::vector<uint8_t> bytes = WriteValue(stored);
        const dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*shader, false, data, kMemTest));
        shader->AfterLoad(0);
        EXPECT_EQ(2, shader->GetKernelCount());
        return shader;
    }

    static const float* Floats(const ComputeShader& shader)
    {
        return reinterpret_cast<const float*>(shader.GetConstantBufferData() + shader.GetConstantBufferOffsets()[0]);
    }

    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("ComputeCalls", method, values...));
    }

    ComputeRecordingDevice m_Device{kGfxRendererNull, 0};
    GfxDevice* m_SavedDevice = nullptr;
    bool m_HadCompute = false;
    std::vector<std::pair<Object*, int32_t>> m_Objects;
};

TEST_F(ComputeBindingsTest, TheAreaRegistersTheShaderMembersFirstInTableOrder)
{
    const char* const expected[] = {
        "FindKernel", "HasKernel", "GetKernelThreadGroupSizes", "SetFloat", "SetInt", "INTERNAL_CALL_SetVector",
        "Internal_SetFloats", "Internal_SetInts", "SetTexture", "SetTextureFromGlobal", "SetBuffer", "Dispatch",
        "Internal_DispatchIndirect",
        // The buffer's nine.
        "InitBuffer", "DestroyBuffer", "get_count", "get_stride", "InternalSetData", "SetCounterValue",
        "InternalGetData", "CopyCount", "INTERNAL_CALL_GetNativeBufferPtr"};
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(26);
    ASSERT_NE(nullptr, area);
    for (int i = 0; i < 22; ++i)
    {
        ASSERT_NE(nullptr, area->names[i]) << i;
        const std::string name = std::string(i < 13 ? "ZanthEngine.ComputeShader::" : "ZanthEngine.ComputeBuffer::") + expected[i];
        EXPECT_EQ(name, area->names[i]);
        EXPECT_NE(nullptr, area->functions[i]) << name;
    }
    EXPECT_EQ(nullptr, area->names[22]);
}

TEST_F(ComputeBindingsTest, KernelsAreFoundByNameAndAMissingOneLogsThenRaises)
{
    ComputeShader* shader = MakeShader();
    LogCapture log;
    EXPECT_EQ("0", Call("FindKernel", static_cast<Object*>(shader), "CSMain"));
    EXPECT_EQ("1", Call("FindKernel", static_cast<Object*>(shader), "Second"));
    EXPECT_EQ("true", Call("HasKernel", static_cast<Object*>(shader), "Second"));
    EXPECT_EQ(0u, log.Entries().size());

    EXPECT_EQ("false", Call("HasKernel", static_cast<Object*>(shader), "X"));
    EXPECT_EQ(0u, log.Entries().size());
    EXPECT_EQ("ZanthException: FindKernel failed", Call("FindKernel", static_cast<Object*>(shader), "X"));
    EXPECT_EQ(1, log.Count("Kernel 'X' not found"));
    // A null name is the id -1, which no kernel has.
    EXPECT_EQ("ZanthException: FindKernel failed", Call("FindKernel", static_cast<Object*>(shader), nullptr));
    EXPECT_EQ(2u, log.Entries().size());

    ScriptingObjectPtr wrapper = GetManagedWrapper(shader);
    DestroyObjectWithRules(shader, false);
    EXPECT_EQ("NullReferenceException: ", Call("FindKernel", wrapper, "CSMain"));
    EXPECT_EQ("NullReferenceException: ", Call("HasKernel", wrapper, "CSMain"));
}

TEST_F(ComputeBindingsTest, ThreadGroupSizesOrZerosAndARaiseForAnIndexOutsideTheKernels)
{
    ComputeShader* shader = MakeShader();
    struct Case
    {
        int kernel;
        const char* answer;
    };
    const Case cases[] = {{0, "8,4,2|"},
                          {-1, "0,0,0|ZanthException: Invalid kernel index passed."},
                          {2, "0,0,0|ZanthException: Invalid kernel index passed."}};
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Call("GroupSizes", static_cast<Object*>(shader), c.kernel)) << c.kernel;
}

TEST_F(ComputeBindingsTest, FloatArraysFillAtMostTheParameterAndANullArrayChangesNothing)
{
    ComputeShader* shader = MakeShader();
    EXPECT_EQ("", Call("SetFloats", static_cast<Object*>(shader), "_Vec", 6));
    const float* values = Floats(*shader);
    EXPECT_EQ(1.0f, values[0]);
    EXPECT_EQ(4.0f, values[3]);
    EXPECT_EQ(0.0f, values[4]);
    EXPECT_EQ("", Call("SetFloats", static_cast<Object*>(shader), "_Vec", -1));
    EXPECT_EQ(1.0f, Floats(*shader)[0]);
    // Fewer elements leave the rest of the parameter.
    EXPECT_EQ("", Call("SetFloats", static_cast<Object*>(shader), "_Vec", 0));
    EXPECT_EQ("", Call("SetFloats", static_cast<Object*>(shader), "_Vec", 1));
    EXPECT_EQ(1.0f, Floats(*shader)[0]);
    EXPECT_EQ(2.0f, Floats(*shader)[1]);
}

TEST_F(ComputeBindingsTest, TexturesAreTestedBeforeTheShaderAndGlobalsBeforeEither)
{
    ComputeShader* shader = MakeShader();
    Texture2D* texture = Keep(static_cast<Texture2D*>(Object::CreateByFactory(&g_Texture2DClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
    texture->ResetToDefaults();
    EXPECT_EQ("", Call("SetTexture", static_cast<Object*>(shader), 0, "_Tex", static_cast<Object*>(texture)));
    EXPECT_EQ("ZanthException: SetTexture failed", Call("SetTexture", static_cast<Object*>(shader), 2, "_Tex", static_cast<Object*>(texture)));

    ScriptingObjectPtr wrapper = GetManagedWrapper(shader);
    const bool ownsGlobals = GetGlobalShaderPropertySheet() == nullptr;
    if (ownsGlobals)
        CreateShaderPassContext(false);
    ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    ASSERT_NE(nullptr, globals);
    globals->SetTexture(PropertyNameToIndex("_ComputeGlobal"), texture);
    EXPECT_EQ("", Call("SetTextureFromGlobal", wrapper, 1, "_Tex", "_ComputeGlobal"));
    EXPECT_EQ("ZanthException: SetTexture failed", Call("SetTextureFromGlobal", wrapper, -1, "_Tex", "_ComputeGlobal"));

    DestroyObjectWithRules(shader, false);
    // A global that was never set fails before the shader is looked at.
    EXPECT_EQ("ZanthException: SetTexture failed", Call("SetTextureFromGlobal", wrapper, 0, "_Tex", "_NeverSetGlobal"));
    EXPECT_EQ("NullReferenceException: ", Call("SetTextureFromGlobal", wrapper, 0, "_Tex", "_ComputeGlobal"));
    if (ownsGlobals)
        DestroyShaderPassContext();
    // The texture first: a null one raises for itself, a good one reaches the destroyed shader.
    EXPECT_EQ("NullReferenceException: ", Call("SetTexture", wrapper, 0, "_Tex", nullptr));
    EXPECT_EQ("NullReferenceException: ", Call("SetTexture", wrapper, 0, "_Tex", static_cast<Object*>(texture)));
}

TEST_F(ComputeBindingsTest, BuffersReachTheKernelAndBadIndicesOnlyLog)
{
    ComputeShader* shader = MakeShader();
    LogCapture log;
    EXPECT_EQ("||", Call("SetBufferAndDispatch", static_cast<Object*>(shader), 0, "_Buf", true));
    ASSERT_EQ(1u, m_Device.dispatches.size());
    EXPECT_EQ((std::vector<int>{2, 3, 4}), m_Device.dispatches[0]);
    EXPECT_EQ(0u, log.Entries().size());

    EXPECT_EQ("||", Call("SetBufferAndDispatch", static_cast<Object*>(shader), 5, "_Buf", true));
    EXPECT_EQ(3, log.Count("Kernel index (5) out of range"));
    EXPECT_EQ(1u, m_Device.dispatches.size());

    // A missing buffer is refused before the shader is looked at: a null shader still says GetRef.
    EXPECT_EQ("NullReferenceException: GetRef||NullReferenceException: GetRef",
              Call("SetBufferAndDispatch", static_cast<Object*>(shader), 0, "_Buf", false));
    ScriptingObjectPtr wrapper = GetManagedWrapper(shader);
    DestroyObjectWithRules(shader, false);
    EXPECT_EQ("NullReferenceException: GetRef|NullReferenceException: |NullReferenceException: GetRef",
              Call("SetBufferAndDispatch", wrapper, 0, "_Buf", false));
    EXPECT_EQ("NullReferenceException: |NullReferenceException: |NullReferenceException: ",
              Call("SetBufferAndDispatch", wrapper, 0, "_Buf", true));
}

TEST_F(ComputeBindingsTest, TransfersNeverPassTheBufferNorTheManagedArray)
{
    struct Case
    {
        int count, stride, bytes;
        size_t moved;
    };
    // 200 bytes into 10 x 16 copy 160; 40 bytes copy 32, whole elements only.
    const Case cases[] = {{10, 16, 200, 160}, {10, 16, 40, 32}, {10, 16, 0, 0}};
    for (const Case& c : cases)
    {
        m_Device.dataSizes.clear();
        EXPECT_EQ("", Call("SetDataBytes", c.count, c.stride, c.bytes));
        const size_t moved = m_Device.dataSizes.empty() ? 0 : m_Device.dataSizes[0];
        EXPECT_EQ(c.moved, moved) << c.bytes;
    }

    // The caller's element size is believed only as far as the array's own bytes reach: 64 on a
    // float[10] moves 40 bytes (the device writes every byte it is given, so more would overrun).
    struct Inflated
    {
        int given;
        bool read;
        size_t moved;
    };
    const Inflated inflated[] = {{64, false, 40}, {64, true, 40}, {2, true, 20}, {-4, false, 0}, {-4, true, 0}};
    for (const Inflated& c : inflated)
    {
        m_Device.dataSizes.clear();
        EXPECT_EQ("", Call("TransferBytes", 100, 4, 10, c.given, c.read));
        const size_t moved = m_Device.dataSizes.empty() ? 0 : m_Device.dataSizes[0];
        EXPECT_EQ(c.moved, moved) << c.given << (c.read ? " read" : " write");
    }
    EXPECT_EQ("ABABABAB", Call("ReadBack", 3));
}

TEST_F(ComputeBindingsTest, ASecondReleaseDoesNothingAndEveryMemberThenRaisesGetRef)
{
    const size_t destroyedBefore = m_Device.destroyed.size();
    EXPECT_EQ("0x4||NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: GetRef|"
              "NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: (null)|",
              Call("ReleaseTwice", 0, 4));
    EXPECT_EQ("10x16||NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: GetRef|"
              "NullReferenceException: GetRef|NullReferenceException: GetRef|NullReferenceException: (null)|",
              Call("ReleaseTwice", 10, 16));
    // Each buffer's device buffer went once.
    EXPECT_EQ(destroyedBefore + 2, m_Device.destroyed.size());
}

TEST_F(ComputeBindingsTest, AFinalizedBufferIsDestroyedOnTheMainThread)
{
    BackgroundWorker& worker = GetBackgroundWorker();
    const bool wasStarted = worker.IsStarted();
    ASSERT_TRUE(wasStarted || worker.Start());
    worker.RunMainThreadCallbacks();
    const auto listed = [] {
        int count = 0;
        for (ComputeBuffer* buffer = ComputeBuffer::GetOldest(); buffer != nullptr; buffer = buffer->GetNewer())
            ++count;
        return count;
    };
    // The collector may keep a buffer of an earlier run alive past its collection (it scans
    // conservatively): the three are counted over what is listed already.
    const int listedBefore = listed();
    EXPECT_EQ("", Call("Forget", 3));
    // The finalizer thread only queued them: they stay listed until the main thread drains.
    const int queued = static_cast<int>(worker.GetQueuedMainThreadCallbackCount());
    EXPECT_GT(queued, 0);
    EXPECT_EQ(listedBefore + 3, listed());
    worker.RunMainThreadCallbacks();
    EXPECT_EQ(listedBefore + 3 - queued, listed());
    if (!wasStarted)
        worker.Stop();
}
} // namespace
